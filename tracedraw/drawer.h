#pragma once
// The drawers of the trace panes and what they share.
//
// Everything a child pane draws (grid, traces, comment marks, time labels) is drawn by a
// drawer: a reference-counted object behind IKymarRecordDrawer. The child pane keeps its
// drawers sorted by z-order key (layer x 256 + order in the layer), tells them where they sit,
// passes the data pane's notifications on and calls Draw for the columns that must be painted.
// DrawerBase holds what every drawer shares and gives each operation a default, so that a
// concrete drawer overrides only what it needs. IDrawerDataPane is the data pane as its drawers
// and child panes see it; IDrawPrintable hands a data pane its printing target.
#include <cstdint>

#include <owl/dc.h>
#include <owl/geometry.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "quellmar/accessor.h"
#include "quellmar/axis.h"
#include "quellmar/pixmap.h"
#include "quellmar/recording.h"

namespace KymarDraw {

struct GraticuleStyle;
struct TimeTickInfo;

// The first column of a block: its column offset inside the record and the record.
struct RecordPosition {
  LONGLONG column;
  LONG record;
};

// Extent flags (GetExtent).
constexpr LONG kExtentFillsArea = static_cast<LONG>(0x80000000u);  // paints its whole area (the grid)
constexpr LONG kExtentSkippable = 0x40000000;                      // skipped under kPaintSkipSkippable
constexpr LONG kExtentNeedsClip = 0x20000000;                      // draws only with a non-empty clip

// Paint flags handed through DrawBlock to every drawer's Draw.
constexpr LONG kPaintLiveRecord = static_cast<LONG>(0x80000000u);  // the sampled record: keep fetched data
constexpr LONG kPaintNoErase = 0x10000000;          // transparent layers are not erased to white
constexpr LONG kPaintRefetch = 0x08000000;          // drawers fetch their data again
constexpr LONG kPaintCaching = 0x04000000;          // cached layers are drawn into their bitmaps
constexpr LONG kPaintAlways = 0x02000000;           // always set by the data pane
constexpr LONG kPaintWholeRect = 0x01000000;        // UpdateColumns takes the pane rectangle as it is
constexpr LONG kPaintSkipSkippable = 0x00200000;    // skip drawers with kExtentSkippable
constexpr LONG kPaintNoCompose = 0x00100000;        // cached layers are not composed onto layer 0
constexpr LONG kPaintEraseLayer = 0x00080000;       // erase the layer's area to white first
constexpr LONG kPaintNoRecordMark = 0x00040000;     // the grid draws no record boundary mark

// Channel kind bits of a channel of the record (the high half of a channel key).
constexpr DWORD kChannelOfRecord = 0x40000000;
// A channel key: the channel in the low 32 bits, the kind bits in the high 32 bits.
constexpr LONGLONG MakeChannelKey(LONG channel, DWORD kind) {
  return static_cast<LONGLONG>((static_cast<uint64_t>(kind) << 32) | static_cast<uint32_t>(channel));
}
constexpr LONG KeyChannel(LONGLONG key) { return static_cast<LONG>(static_cast<uint32_t>(key)); }
constexpr DWORD KeyKind(LONGLONG key) { return static_cast<DWORD>(static_cast<uint64_t>(key) >> 32); }
// The drawer key that stands for none: {0x80000000, 0xC0000000}.
constexpr LONGLONG kNoDrawerKey = MakeChannelKey(static_cast<LONG>(0x80000000u), 0xC0000000u);

// The data pane as its drawers and child panes see it (AddRef and Release count nothing).
struct IDrawerDataPane : IUnknown {
  // 3: the printing target set through IDrawPrintable (null outside printing).
  virtual HRESULT STDMETHODCALLTYPE GetPrintTarget(owl::TDC** target) noexcept = 0;
  // 4, 5: pixels per millimetre of dc.
  virtual HRESULT STDMETHODCALLTYPE GetPixelsPerMmX(owl::TDC* dc, double* pixels) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPixelsPerMmY(owl::TDC* dc, double* pixels) noexcept = 0;
  // 6: the print scale (1 and 1 on screen).
  virtual HRESULT STDMETHODCALLTYPE GetPrintScale(double* x, double* y) noexcept = 0;
  // 7: printing: -1 in *printing (result 0); not: 0. Without an out-argument the result is 0
  //    when printing and 1 when not.
  virtual HRESULT STDMETHODCALLTYPE IsPrintMode(SHORT* printing) noexcept = 0;
  // 8, 9: a lane's layer (code / 256) overlay rectangle and opacity.
  virtual HRESULT STDMETHODCALLTYPE SetLayerClip(LONG lane, LONG layerCode, const RECT* rect) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetLayerAlpha(LONG lane, LONG layerCode, LONG alpha) noexcept = 0;
  // 10: the plot rectangle of a lane.
  virtual HRESULT STDMETHODCALLTYPE GetLaneRect(LONG lane, RECT* rect) noexcept = 0;
  // 11: a negative `which` invalidates the whole pane, else the rectangle.
  virtual HRESULT STDMETHODCALLTYPE InvalidatePane(LONG which, const RECT* rect) noexcept = 0;
  // 12: S_OK while the pane samples; 13: S_OK while it samples and follows the latest data.
  virtual HRESULT STDMETHODCALLTYPE QuerySampling() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE QueryFollowing() noexcept = 0;
  // 14: the background colour.
  virtual HRESULT STDMETHODCALLTYPE GetBackgroundColour(COLORREF* colour) noexcept = 0;
  // 15: a colour as it must be drawn over the background.
  virtual HRESULT STDMETHODCALLTYPE AdjustColour(COLORREF colour, COLORREF* adjusted) noexcept = 0;
  // 16: the channel key of a lane.
  virtual HRESULT STDMETHODCALLTYPE GetLaneChannel(LONG lane, LONGLONG* key) noexcept = 0;
  // 17: the axis of a lane's side (1 left, 2 right), with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetLaneAxis(LONG lane, LONG side, IUnknown** axis) noexcept = 0;
  // 18: a lane's units, unit conversion and value range for a side, lane value and record;
  //     S_OK when the lane has them, S_FALSE when not.
  virtual HRESULT STDMETHODCALLTYPE GetLaneTextInfo(LONG lane, LONG side, LONG laneValue, LONG record,
                                                    IORVString** units, ZELTransformPair* conversion,
                                                    KymarValueRange* range) noexcept = 0;
  // 19: a lane's lane value.
  virtual HRESULT STDMETHODCALLTYPE GetLaneValue(LONG lane, LONG* value) noexcept = 0;
  // 20: the pane's lane value and general style word.
  virtual HRESULT STDMETHODCALLTYPE GetStyle(LONG* laneValue, DWORD* style) noexcept = 0;

 protected:
  ~IDrawerDataPane() = default;
};
}  // namespace KymarDraw
PL_INTERFACE_ID(KymarDraw::IDrawerDataPane, "{5E2C7B90-3A41-4D8E-9F16-0B7D2C4E8A53}");
namespace KymarDraw {

// The pane's general style bit of printing.
constexpr DWORD kPanePrinting = 0x800000;

struct IKymarRecordDrawer : IUnknown {
  // 3: attaches the data pane's position map and, through it, the data accessor.
  virtual HRESULT STDMETHODCALLTYPE AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept = 0;
  // 4: the child pane's layout position and rectangle.
  virtual HRESULT STDMETHODCALLTYPE SetPlacement(LONG position, const owl::TRect& rect) noexcept = 0;
  // 5: the z-order key.
  virtual HRESULT STDMETHODCALLTYPE GetZOrder(LONG* key) noexcept = 0;
  // 6: extent flags (kExtent...) and the pixels the drawer must see left and right of a clip.
  virtual HRESULT STDMETHODCALLTYPE GetExtent(LONG reserved, LONG* flags, LONG* leftMargin, LONG* rightMargin,
                                              owl::TDC* dc) noexcept = 0;
  // 7: the channel key.
  virtual HRESULT STDMETHODCALLTYPE GetChannelKey(LONGLONG* key) noexcept = 0;
  // 8: the units of a side (1 left, 2 right) in a record.
  virtual HRESULT STDMETHODCALLTYPE GetUnits(LONG side, LONG record, ORV::String* units, SHORT* valid) noexcept = 0;
  // 9: the accessor's channel information for the drawer's channel in record `which`.
  virtual HRESULT STDMETHODCALLTYPE QueryChannelInfo(DWORD which, IUnknown** info) noexcept = 0;
  // 10: the value-to-row scaling {scale, offset} of a side, with its axis object.
  virtual HRESULT STDMETHODCALLTYPE SetScaling(LONG side, LONG which, const ZELTransformPair* pair,
                                               IUnknown* axis) noexcept = 0;
  // 11: the view changed (the mask says what).
  virtual HRESULT STDMETHODCALLTYPE OnViewChanged(DWORD mask) noexcept = 0;
  // 12: draws the columns [firstColumn, endColumn) of position.record, firstColumn lying at x;
  //     clip has y relative to the pane's top; flags are the paint flags.
  virtual HRESULT STDMETHODCALLTYPE Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn,
                                         const RecordPosition& position, LONG x, const owl::TRect& clip, LONG flags,
                                         const TimeTickInfo* tickInfo, const KymarRecordTiming* blockInfo) noexcept = 0;
  // 13 to 18: the online notifications.
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStart(DWORD a) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnRecordStart(LONG record, SHORT flag, LONGLONG a) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValidEnd(LONGLONG firstColumn, LONGLONG count, LONGLONG* end) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnRecordEnd(DWORD a, LONGLONG b) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStop(DWORD a) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSamplingEvent(DWORD a, LONGLONG b) noexcept = 0;
  // 19: the extremes of the data of a side between two positions.
  virtual HRESULT STDMETHODCALLTYPE FindData(DWORD flags, LONG side, LONGLONG from, LONGLONG to,
                                             double* found) noexcept = 0;
  // 20: the lane side the drawer belongs to.
  virtual HRESULT STDMETHODCALLTYPE GetAxisSide(LONG* side) noexcept = 0;
  // 21: drops what was fetched for painting.
  virtual HRESULT STDMETHODCALLTYPE ReleasePaintCache() noexcept = 0;
  // 22: the drawer key, or the channel key when the drawer has none.
  virtual HRESULT STDMETHODCALLTYPE GetDrawerKey(LONGLONG* key) noexcept = 0;
  // 23: the child pane's id.
  virtual HRESULT STDMETHODCALLTYPE SetPaneId(LONG reserved, LONG id) noexcept = 0;
  // 24: the host's display settings and settings store (either may be null) for a channel
  //     (-1: every channel).
  virtual HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore,
                                                  LONG channel) noexcept = 0;
  // 25: GetUnits with the channel's range, extent and scale.
  virtual HRESULT STDMETHODCALLTYPE GetUnitsAndRange(LONG side, LONG record, ORV::String* units, SHORT* valid,
                                                     KymarValueRange* range, KymarValueRange* extent,
                                                     double* scale) noexcept = 0;
  // 26: the data pane (not counted).
  virtual HRESULT STDMETHODCALLTYPE AttachDataPane(IDrawerDataPane* pane) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_27() noexcept = 0;
  // 28: the display changed.
  virtual HRESULT STDMETHODCALLTYPE OnDisplayChanged(DWORD mask) noexcept = 0;
  // 29: an independent copy (one reference for the caller).
  virtual HRESULT STDMETHODCALLTYPE Clone(LONG flags, IKymarRecordDrawer** out) noexcept = 0;
  // 30: the units mode (non-zero: the units request bits are dropped).
  virtual HRESULT STDMETHODCALLTYPE SetUnitsMode(LONG mode) noexcept = 0;
  // 31: the graticule style record of a grid drawer, else null.
  virtual GraticuleStyle* STDMETHODCALLTYPE GetStyle() noexcept = 0;
  // 32: the deleting destructor (bit 0 of flags: free the object).
  virtual void STDMETHODCALLTYPE DeleteThis(LONG flags) noexcept = 0;

 protected:
  ~IKymarRecordDrawer() = default;
};
}  // namespace KymarDraw
PL_INTERFACE_ID(KymarDraw::IKymarRecordDrawer, "{77F7C5B5-1189-4785-AEA1-2D33A6AD18F0}");
namespace KymarDraw {

// The plain-data part of every drawer, copied by the Clone operations.
struct DrawerBaseInit {
  owl::TRect Placement;
  LONG ZOrder = 0;
  DWORD DataFlags = 0x1000;
  LONG PanePosition = 0;
  LONG PaneId = -2;
  LONGLONG ChannelKey = MakeChannelKey(-1, 0);
  LONGLONG DrawerKey = kNoDrawerKey;
  LONG OnlineState = -1;
  LONG UnitsMode = 0;
  LONG LiveRecord = 0;
  bool LiveFlag = false;
  bool IsLive = false;
};

class DrawerBase : public IKymarRecordDrawer, public DrawerBaseInit {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  HRESULT STDMETHODCALLTYPE AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept override;
  HRESULT STDMETHODCALLTYPE SetPlacement(LONG position, const owl::TRect& rect) noexcept override;
  HRESULT STDMETHODCALLTYPE GetZOrder(LONG* key) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelKey(LONGLONG* key) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnits(LONG side, LONG record, ORV::String* units, SHORT* valid) noexcept override;
  HRESULT STDMETHODCALLTYPE QueryChannelInfo(DWORD which, IUnknown** info) noexcept override;
  HRESULT STDMETHODCALLTYPE SetScaling(LONG side, LONG which, const ZELTransformPair* pair,
                                       IUnknown* axis) noexcept override;
  HRESULT STDMETHODCALLTYPE OnViewChanged(DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStart(DWORD a) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordStart(LONG record, SHORT flag, LONGLONG a) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValidEnd(LONGLONG firstColumn, LONGLONG count, LONGLONG* end) noexcept override;
  HRESULT STDMETHODCALLTYPE OnRecordEnd(DWORD a, LONGLONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStop(DWORD a) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingEvent(DWORD a, LONGLONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE FindData(DWORD flags, LONG side, LONGLONG from, LONGLONG to,
                                     double* found) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAxisSide(LONG* side) noexcept override;
  HRESULT STDMETHODCALLTYPE ReleasePaintCache() noexcept override;
  HRESULT STDMETHODCALLTYPE GetDrawerKey(LONGLONG* key) noexcept override;
  HRESULT STDMETHODCALLTYPE SetPaneId(LONG reserved, LONG id) noexcept override;
  HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore,
                                          LONG channel) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnitsAndRange(LONG side, LONG record, ORV::String* units, SHORT* valid,
                                             KymarValueRange* range, KymarValueRange* extent,
                                             double* scale) noexcept override;
  HRESULT STDMETHODCALLTYPE AttachDataPane(IDrawerDataPane* pane) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_27() noexcept override;
  HRESULT STDMETHODCALLTYPE OnDisplayChanged(DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE SetUnitsMode(LONG mode) noexcept override;
  GraticuleStyle* STDMETHODCALLTYPE GetStyle() noexcept override;
  void STDMETHODCALLTYPE DeleteThis(LONG flags) noexcept override;

  // The colour as the pane wants it drawn (unchanged without a pane).
  COLORREF AdjustColour(COLORREF colour) const noexcept;
  LONG RefCount() const noexcept { return refs_; }
  IRecordDataPixMap* PixMap() const noexcept { return pixMap_; }
  IKymarRecordData* Accessor() const noexcept { return accessor_; }
  IDrawerDataPane* Pane() const noexcept { return pane_; }

 protected:
  DrawerBase() noexcept = default;
  // A copy of the plain-data part; no map, accessor or pane.
  explicit DrawerBase(const DrawerBaseInit& init) noexcept : DrawerBaseInit(init) {}
  DrawerBase(const DrawerBase&) = delete;
  DrawerBase& operator=(const DrawerBase&) = delete;
  virtual ~DrawerBase();

 private:
  LONG refs_ = 0;
  IRecordDataPixMap* pixMap_ = nullptr;  // counted
  IKymarRecordData* accessor_ = nullptr;  // counted
  IDrawerDataPane* pane_ = nullptr;       // not counted
};

// Hands a data pane its printing target.
struct IDrawPrintable {
  virtual HRESULT BeginPrint(owl::TDC* target) noexcept = 0;
  virtual HRESULT EndPrint() noexcept = 0;
  // -1 in *printing while a target is set (S_OK), else 0 (S_FALSE).
  virtual HRESULT IsPrinting(SHORT* printing) noexcept = 0;

 protected:
  ~IDrawPrintable() = default;
};

class DrawPrintableBase : public IDrawPrintable {
 public:
  HRESULT BeginPrint(owl::TDC* target) noexcept override;
  HRESULT EndPrint() noexcept override;
  HRESULT IsPrinting(SHORT* printing) noexcept override;
  owl::TDC* PrintTarget() const noexcept { return target_; }

 protected:
  ~DrawPrintableBase() = default;

 private:
  owl::TDC* target_ = nullptr;
};

}  // namespace KymarDraw
