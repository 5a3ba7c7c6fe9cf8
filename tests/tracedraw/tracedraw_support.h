#pragma once
// What the trace-drawing tests share: a white canvas to draw into and read pixels from, a data
// pane stand-in that child panes and drawers talk to (the data pane itself comes later), and a
// drawer that paints its clip in one colour and records its calls.
#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <owl/dc.h>
#include <pl/capture.h>
#include <windows.h>

#include "framework/services/framework_loader.h"
#include "framework/services/host_services.h"
#include "tracedraw/child_pane.h"
#include "tracedraw/drawer.h"
#include "tracedraw/time_scale.h"

namespace owl {
// Rectangles in test messages.
inline void PrintTo(const TRect& r, std::ostream* os) {
  *os << "{" << r.left << ", " << r.top << ", " << r.right << ", " << r.bottom << "}";
}
}  // namespace owl

namespace tracetest {

// The library caches the host objects it asks for (subject and id registries); they belong to
// the host of one test, which shuts down at the test's end. After each test they are forgotten,
// so the next test's host is asked anew instead of a freed one being used. A test without a
// host that made the library load the framework on its own gives up that framework's class
// registration, which would keep the next test's host from registering its own.
class ForgetHostServicesAfterEachTest final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestEnd(const ::testing::TestInfo&) override {
    ForgetHostServices();
    UnloadFrameworkLibrary();
  }
};
inline const bool kHostServicesForgottenAfterEachTest =
    (::testing::UnitTest::GetInstance()->listeners().Append(new ForgetHostServicesAfterEachTest), true);

class Canvas {
 public:
  Canvas(int width, int height, COLORREF colour = RGB(255, 255, 255))
      : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(width, height, 1, 24, nullptr)), width_(width),
        height_(height) {
    previous_ = SelectObject(dc_, bitmap_);
    tdc_ = new owl::TDC(dc_);
    Clear(colour);
  }
  ~Canvas() {
    delete tdc_;
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Clear(COLORREF colour = RGB(255, 255, 255)) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{0, 0, width_, height_};
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  HDC hdc() const { return dc_; }
  owl::TDC& dc() { return *tdc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  int Width() const { return width_; }
  int Height() const { return height_; }
  // The rows of column x that have `colour`.
  std::vector<int> RowsOf(int x, COLORREF colour) const {
    std::vector<int> rows;
    for (int y = 0; y < height_; ++y)
      if (At(x, y) == colour) rows.push_back(y);
    return rows;
  }
  int CountColour(COLORREF colour, RECT r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) == colour) ++n;
    return n;
  }
  // Writes the canvas as <name>.png into the folder named by PRESSORA_TRACE_CAPTURES (nothing
  // without it), for looking at it.
  bool Save(const std::string& name) const {
    const char* dir = std::getenv("PRESSORA_TRACE_CAPTURES");
    if (!dir || !*dir) return true;
    pl::Surface surface;
    const std::string path = std::string(dir) + "/" + name + ".png";
    return pl::CopyDCPixels(dc_, &surface) &&
           pl::WriteSurfacePng(surface, std::wstring(path.begin(), path.end()).c_str());
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  owl::TDC* tdc_;
  int width_, height_;
};

// The data pane as child panes and drawers see it, with every answer settable and the
// invalidations it was asked for kept.
class PaneStandIn final : public KymarDraw::ChildPaneOwner, public KymarDraw::IDrawerDataPane {
 public:
  // ChildPaneOwner
  void InvalidateRect(const owl::TRect& rect, bool) override { invalidated.push_back(rect); }
  void ScrollWindow(const owl::TRect& rect, int dx) override { scrolled.push_back({rect, dx}); }
  bool UseCachedLayers() const override { return caching; }
  bool AutoFollowEnabled() const override { return autoFollow; }
  bool IsFollowingLatest() const override { return following; }
  bool IsSampling() const override { return sampling; }
  int RingOffset() const override { return ringOffset; }
  LONGLONG ColumnOrigin() const override { return columnOrigin; }
  LONGLONG FirstVisibleColumn() const override { return firstVisible; }
  LONGLONG NewestColumn() const override { return newest; }
  int GetBorderWidth() const override { return 1; }
  int GetBorderHeight() const override { return 1; }
  DWORD GeneralStyle() const override { return style; }
  bool LayoutPending() const override { return layoutPending; }
  void InvalidateChildrenForLayout() override {
    ++childrenInvalidated;
    layoutPending = false;
  }
  KymarDraw::IDrawerDataPane* DrawerPane() override { return this; }
  IRecordDataPixMap* PositionMap() override { return map; }

  // IDrawerDataPane (counts nothing)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<KymarDraw::IDrawerDataPane>::value) return E_NOINTERFACE;
    *out = static_cast<KymarDraw::IDrawerDataPane*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetPrintTarget(owl::TDC** target) noexcept override {
    *target = printTarget;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerMmX(owl::TDC*, double* p) noexcept override {
    *p = pixelsPerMm;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPixelsPerMmY(owl::TDC*, double* p) noexcept override {
    *p = pixelsPerMm;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetPrintScale(double* x, double* y) noexcept override {
    *x = *y = printScale;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsPrintMode(SHORT* printing) noexcept override {
    const bool on = style & KymarDraw::kPanePrinting;
    if (!printing) return on ? S_OK : S_FALSE;
    *printing = on ? -1 : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetLayerClip(LONG, LONG, const RECT*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetLayerAlpha(LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLaneRect(LONG lane, RECT* rect) noexcept override {
    if (lane >= 0) return E_NOTIMPL;
    *rect = lanes;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE InvalidatePane(LONG, const RECT*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE QuerySampling() noexcept override { return sampling ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE QueryFollowing() noexcept override { return sampling && following ? S_OK : S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetBackgroundColour(COLORREF* c) noexcept override {
    *c = background;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AdjustColour(COLORREF c, COLORREF* out) noexcept override {
    *out = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLaneChannel(LONG, LONGLONG* key) noexcept override {
    *key = laneChannel;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLaneAxis(LONG, LONG, IUnknown** axis) noexcept override {
    *axis = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetLaneTextInfo(LONG, LONG, LONG, LONG, IORVString**, ZELTransformPair*,
                                            KymarValueRange*) noexcept override {
    return S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetLaneValue(LONG, LONG* value) noexcept override {
    *value = laneValue;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetStyle(LONG* laneValueOut, DWORD* styleOut) noexcept override {
    *laneValueOut = 0;
    *styleOut = style;
    return S_OK;
  }

  bool caching = true;
  IRecordDataPixMap* map = nullptr;
  owl::TDC* printTarget = nullptr;
  RECT lanes{0, 0, 0, 0};
  bool autoFollow = false;
  bool following = false;
  bool sampling = false;
  bool layoutPending = false;
  int ringOffset = 0;
  LONGLONG columnOrigin = 0;
  LONGLONG firstVisible = 0;
  LONGLONG newest = 0;
  DWORD style = 0;
  double pixelsPerMm = 3.7795276158179276;
  double printScale = 1.0;
  COLORREF background = RGB(255, 255, 255);
  LONGLONG laneChannel = KymarDraw::MakeChannelKey(0, KymarDraw::kChannelOfRecord);
  LONG laneValue = 0;
  std::vector<owl::TRect> invalidated;
  struct Scroll {
    owl::TRect rect;
    int dx;
  };
  std::vector<Scroll> scrolled;
  int childrenInvalidated = 0;
};

// A drawer with a chosen z-order key and extent flags that fills the columns of its clip from
// max(clip.left, x) in its colour over rows [top, bottom) (the whole pane when bottom is 0), and
// records each Draw call. With `columnColours` it paints each column in a colour made from its
// record column instead.
class PaintDrawer final : public KymarDraw::DrawerBase {
 public:
  PaintDrawer(LONG key, COLORREF colour, LONG extentFlags = 0) : colour_(colour), extentFlags_(extentFlags) {
    ZOrder = key;
  }
  struct Call {
    LONGLONG first, end;
    KymarDraw::RecordPosition position;
    LONG x;
    owl::TRect clip;
    LONG flags;
  };
  HRESULT STDMETHODCALLTYPE GetExtent(LONG, LONG* flags, LONG* l, LONG* r, owl::TDC*) noexcept override {
    *flags = extentFlags_;
    *l = leftMargin;
    *r = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Draw(owl::TDC* dc, LONGLONG first, LONGLONG end, const KymarDraw::RecordPosition& position,
                                 LONG x, const owl::TRect& clip, LONG flags, const KymarDraw::TimeTickInfo*,
                                 const KymarRecordTiming*) noexcept override {
    calls.push_back({first, end, position, x, clip, flags});
    const LONG from = std::max<LONG>(clip.left, x);
    const LONG to = std::min<LONGLONG>(clip.right, x + (end - first));
    const LONG b = bottom ? bottom : Placement.Height();
    for (LONG px = from; px < to; ++px) {
      COLORREF c = colour_;
      if (columnColours) {
        const LONGLONG column = position.column + (px - x);
        c = RGB(static_cast<int>(column % 256), 100, 50);
      }
      HBRUSH brush = CreateSolidBrush(c);
      RECT r{px, top, px + 1, b};
      FillRect(dc->GetHDC(), &r, brush);
      DeleteObject(brush);
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(LONG, IKymarRecordDrawer** out) noexcept override {
    if (!out) return E_INVALIDARG;
    auto* copy = new PaintDrawer(ZOrder, colour_, extentFlags_);
    copy->AddRef();
    *out = copy;
    return S_OK;
  }
  void SetDrawerKey(LONGLONG key) { DrawerKey = key; }

  std::vector<Call> calls;
  LONG leftMargin = 0;
  LONG top = 0;
  LONG bottom = 0;
  bool columnColours = false;

 private:
  COLORREF colour_;
  LONG extentFlags_;
};

// Layers 0 to 7 as a set.
inline ORV::Bitset AllLayers() {
  ORV::Bitset b;
  for (int i = 0; i < KymarDraw::kLayerCount; ++i) b.Set(i, true);
  return b;
}

// Paints a time scale as the data pane does: one block per record from map column `first` on,
// each with its own columns as the update rectangle and the tick record set for its record;
// the blocks start at the scale's left edge.
inline void PaintTimeScale(KymarDraw::TimeScale& scale, IRecordDataPixMap* map, owl::TDC& dc, LONGLONG first,
                           int width, double pixelsPerMm, DWORD format = 2) {
  using namespace KymarDraw;
  scale.InvalidateColumns(scale.Rect.left, scale.Rect.left + width);
  LONGLONG pos = first;
  while (pos < first + width) {
    KymarMapPosition located{0, 0};
    LONGLONG end = 0;
    if (map->Locate(pos, &located, &end) != S_OK) break;
    const LONGLONG blockEnd = std::min<LONGLONG>(end, first + width);
    KymarRecordTiming timing{};
    double secondsPerColumn = 0, origin = 0;
    if (map->GetRecordTiming(0, &located, sizeof timing, &timing, &secondsPerColumn, &origin) != S_OK) break;
    TimeTickInfo ticks;
    ticks.Init();
    ticks.FormatWord = format;
    ticks.SetStep(secondsPerColumn, pixelsPerMm);
    ticks.FirstTick(origin, timing, secondsPerColumn, nullptr);
    const LONG x = scale.Rect.left + static_cast<LONG>(pos - first);
    const owl::TRect update(x, scale.Rect.top, scale.Rect.left + static_cast<LONG>(blockEnd - first),
                            scale.Rect.bottom);
    scale.DrawBlock(&dc, pos, blockEnd, {located.offset, located.record}, x, update, kPaintAlways, &ticks, &timing,
                    AllLayers());
    pos = blockEnd;
  }
  scale.EndPaint(0);
  scale.BlitCachedLayers(dc, 0, false);
}

}  // namespace tracetest
