#pragma once
// Signal traces. PolyLineTraceDrawer draws one channel of a record as one vertical segment per
// pixel column, from the minimum to the maximum of the samples behind it, as the host's data
// accessor gives them (a min/max column buffer), in batches of at most 128 segments per
// PolyPolyline. For the record being sampled it keeps the buffer between paints so that new
// data only adds columns at the right. IgnoreUnitsPolyLineTraceDrawer draws the same way and
// gives its lane no units; NullTraceDrawer walks the columns and draws nothing.
#include <climits>

#include "quellmar/recordposition.h"
#include "tracedraw/comref.h"
#include "tracedraw/drawer.h"

namespace KymarDraw {

// No colour given: the trace takes the palette colour of its channel.
constexpr COLORREF kPaletteColour = 0xFFFFFFFFu;

class PolyLineTraceDrawer : public DrawerBase {
 public:
  PolyLineTraceDrawer(LONG reserved, LONGLONG channelKey, LONG side, COLORREF colour = kPaletteColour,
                      LONGLONG drawerKey = kNoDrawerKey);

  HRESULT STDMETHODCALLTYPE AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept override;
  HRESULT STDMETHODCALLTYPE GetExtent(LONG reserved, LONG* flags, LONG* leftMargin, LONG* rightMargin,
                                      owl::TDC* dc) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnits(LONG side, LONG record, ORV::String* units, SHORT* valid) noexcept override;
  HRESULT STDMETHODCALLTYPE SetScaling(LONG side, LONG which, const ZELTransformPair* pair,
                                       IUnknown* axis) noexcept override;
  HRESULT STDMETHODCALLTYPE OnViewChanged(DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn,
                                 const RecordPosition& position, LONG x, const owl::TRect& clip, LONG flags,
                                 const TimeTickInfo* tickInfo, const KymarRecordTiming* blockInfo) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValidEnd(LONGLONG firstColumn, LONGLONG count, LONGLONG* end) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordEnd(DWORD a, LONGLONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE FindData(DWORD flags, LONG side, LONGLONG from, LONGLONG to,
                                     double* found) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAxisSide(LONG* side) noexcept override;
  HRESULT STDMETHODCALLTYPE ReleasePaintCache() noexcept override;
  HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore,
                                          LONG channel) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnitsAndRange(LONG side, LONG record, ORV::String* units, SHORT* valid,
                                             KymarValueRange* range, KymarValueRange* extent,
                                             double* scale) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(LONG flags, IKymarRecordDrawer** out) noexcept override;

  // Hooks of the variants, in this order.
  virtual void BeginColumns(owl::TDC* dc, const RecordPosition& position);
  virtual void EndColumns(owl::TDC* dc);
  virtual void GetColumnShift(const RecordPosition& position, LONGLONG* shift);
  // Draws `count` columns of the buffer from x; the number of columns drawn.
  virtual LONG DrawColumns(owl::TDC* dc, LONG count, LONG x, LONG kind, LONG record);
  virtual void MapRecordColour(COLORREF* out, LONG record, COLORREF colour);
  virtual bool DrawExcluded();

  COLORREF Colour() const { return colour_; }
  LONG LineStyle() const { return lineStyle_; }
  LONG LineWidth() const { return lineWidth_; }
  LONG TraceEnd() const { return traceEnd_; }
  IColumnBuffer* Columns() const { return columns_.get(); }

 protected:
  // The request flags of a fetch: DataFlags (without the units bits in units mode), low byte
  // cleared, with the channel kind bits.
  DWORD RequestFlags() const;

  LONGLONG origin_ = 0;
  ZELTransformPair scaling_{1.0, 0.0};
  ComRef<IColumnBuffer> columns_;
  ComRef<IRecordPositionMap> positionMap_;
  LONG lineStyle_ = 0;
  COLORREF colour_ = 0;
  LONG axisSide_ = 0;
  LONG columnLimit_ = INT_MAX;
  LONG reserved1_ = 0;
  LONG traceEnd_ = 0;
  LONG reserved2_ = 0;
  LONG lineWidth_ = 1;
};

// The same trace without units for its lane.
class IgnoreUnitsPolyLineTraceDrawer : public PolyLineTraceDrawer {
 public:
  using PolyLineTraceDrawer::PolyLineTraceDrawer;
  HRESULT STDMETHODCALLTYPE GetUnits(LONG side, LONG record, ORV::String* units, SHORT* valid) noexcept override;
};

// Walks the columns of a channel without drawing them; reports its valid end `Lag` columns
// early so that the pane redraws those columns as new data come.
class NullTraceDrawer : public PolyLineTraceDrawer {
 public:
  using PolyLineTraceDrawer::PolyLineTraceDrawer;
  HRESULT STDMETHODCALLTYPE GetExtent(LONG reserved, LONG* flags, LONG* leftMargin, LONG* rightMargin,
                                      owl::TDC* dc) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnits(LONG side, LONG record, ORV::String* units, SHORT* valid) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValidEnd(LONGLONG firstColumn, LONGLONG count, LONGLONG* end) noexcept override;
  HRESULT STDMETHODCALLTYPE FindData(DWORD flags, LONG side, LONGLONG from, LONGLONG to,
                                     double* found) noexcept override;
  LONG DrawColumns(owl::TDC* dc, LONG count, LONG x, LONG kind, LONG record) override;

  LONG Lag = 0;
};

}  // namespace KymarDraw
