#pragma once
// The time scale under the channel lanes: short tick marks along the top edge, a time text under
// each labelled tick, a small numbered box at the start of every record, and the caption "(ms)"
// at the right end when the texts are milliseconds. TimeScale is the child pane that owns the
// strip's font and height; TimeLabelDrawer is its one drawer.
#include <memory>
#include <optional>

#include <owl/dc.h>
#include <owl/gdiobjec.h>

#include "foundation/binstream/binstream.h"
#include "tracedraw/child_pane.h"
#include "tracedraw/drawer.h"
#include "tracedraw/time_ticks.h"
#include "ui/fonts.h"

namespace KymarDraw {

class TimeScale;

// The text the scale's height and label width are measured from.
inline constexpr const wchar_t* kTimeLabelSample = L"10:00:00.0000 a.m.";

// Whether record number n (1-based) gets a box when records are `average` columns long on
// average: every record above 50 columns, every second from 26, every fifth from 11, every
// hundredth below.
bool ShowsRecordLabel(LONGLONG average, LONG n);

class TimeLabelDrawer final : public DrawerBase {
 public:
  explicit TimeLabelDrawer(TimeScale* scale);

  HRESULT STDMETHODCALLTYPE GetExtent(LONG reserved, LONG* flags, LONG* leftMargin, LONG* rightMargin,
                                      owl::TDC* dc) noexcept override;
  HRESULT STDMETHODCALLTYPE Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn,
                                 const RecordPosition& position, LONG x, const owl::TRect& clip, LONG flags,
                                 const TimeTickInfo* tickInfo, const KymarRecordTiming* blockInfo) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(LONG flags, IKymarRecordDrawer** out) noexcept override;
  HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown*, IUnknown*, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnViewChanged(DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSamplingStart(DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSamplingStop(DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnSamplingEvent(DWORD, LONGLONG) noexcept override { return S_OK; }
  GraticuleStyle* STDMETHODCALLTYPE GetStyle() noexcept override { return nullptr; }
  HRESULT STDMETHODCALLTYPE GetUnits(LONG, LONG, ORV::String*, SHORT*) noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE SetScaling(LONG, LONG, const ZELTransformPair*, IUnknown*) noexcept override {
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetValidEnd(LONGLONG, LONGLONG, LONGLONG*) noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE FindData(DWORD, LONG, LONGLONG, LONGLONG, double*) noexcept override { return S_FALSE; }

  // The scale the drawer measures its labels with; null once that scale is gone.
  TimeScale* Scale() const noexcept { return scale_ ? *scale_ : nullptr; }
  void SetScale(TimeScale* scale) noexcept;
  const TimeTickInfo& Ticks() const noexcept { return TickInfo; }

  // The record box of a block: drawn when the records are long enough on average (see
  // ShowsRecordLabel), at the record's first column, or centred on the record's start when the
  // record is too narrow for it and not the last one.
  void DrawRecordLabel(owl::TDC& dc, const RecordPosition& position, LONG x);
  // Where that box goes (false: the block shows none).
  bool RecordLabelBox(owl::TDC& dc, const RecordPosition& position, LONG x, RECT* box);
  // A white number on a dark blue box.
  static void DrawLabelBox(owl::TDC* dc, const RECT& rect, const wchar_t* text);

 private:
  TimeLabelDrawer(const TimeLabelDrawer& other);
  double VerticalPrintScale() const;

  TimeTickInfo TickInfo;
  // Not counted (the scale owns the drawer): a link the scale clears when it goes, so that a
  // copy of the drawer that outlives the scale does not reach it.
  std::shared_ptr<TimeScale*> scale_;
};

class TimeScale final : public ChildPaneBase {
 public:
  // Pane id -1; the font is made at once.
  explicit TimeScale(ChildPaneOwner* owner);
  // A copy for printing: its label drawers are the copy's own.
  TimeScale(const TimeScale& other);
  ~TimeScale() override;

  HRESULT SetLayout(LONG position, POINT origin, const owl::TRect& rect) override;
  HRESULT RemoveDrawers(DWORD flagMask, LONGLONG key) override;
  HRESULT OnRecordStart(DWORD record, DWORD flag) override;
  void DrawBlock(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position, LONG x,
                 const owl::TRect& update, LONG flags, const TimeTickInfo* tickInfo,
                 const KymarRecordTiming* blockInfo, const ORV::Bitset& layers) override;
  void BlitCachedLayers(owl::TDC& dc, int ringX, bool drawRingLine) override;

  // Stored state: a version word (2), nothing else. A newer version throws XORV 0xA0048205.
  void LoadState(IBinInStream& in);
  void SaveState(IBinOutStream& out) const;
  HRESULT OnBeginPrint(owl::TDC* target);
  HRESULT OnEndPrint();

  // Adds a label drawer when the scale has no drawer.
  void EnsureLabelDrawer();
  // The print target's scaled font while printing, else the dialog font of the language's size.
  void RebuildFont();
  // The extent of kTimeLabelSample in the font (on dc, else on a screen context); height is
  // the strip's height for it.
  void MeasureLabel(LONG* width, LONG* height, owl::TDC* dc) const;

  HFONT FontHandle() const;
  double VerticalPrintScale() const;

  LONG Height = 0;      // the height the strip needs; 0 without a font
  LONG LabelWidth = 0;  // width of kTimeLabelSample; 0 = not measured yet
  DWORD FormatWord = 2;

 private:
  friend class TimeLabelDrawer;
  std::shared_ptr<TimeScale*> self_ = std::make_shared<TimeScale*>(this);
  std::optional<owl::TFont> dialogFont_;
  std::optional<FontWithMetrics> printFont_;
};

}  // namespace KymarDraw
