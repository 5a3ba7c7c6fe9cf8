#pragma once
// Child panes of a data pane (the channel lanes and the time scale) and their cached layers.
//
// A child pane owns its drawers in drawing order and sorts them into eight layers by z-order key
// (key / 256). A cached layer is drawn into an off-screen bitmap of its own (ScreenBitMapDC)
// over its dirty rectangle only; clean cached layers are composed onto layer 0's bitmap, which
// goes to the screen in one blit. While the data pane follows live data the bitmaps are a ring:
// the newest column sits at the pane's ring offset and older columns wrap round to the right.
// Scrolling moves each cached bitmap with one blit and leaves the uncovered strip dirty.
#include <memory>

#include <owl/dc.h>
#include <owl/geometry.h>
#include <windows.h>

#include "foundation/bitset/bitset.h"
#include "foundation/containers.h"
#include "quellmar/axis.h"
#include "tracedraw/drawer.h"

namespace KymarDraw {

// The memory DC of one cached layer, with a screen-compatible bitmap of its own.
class ScreenBitMapDC : public owl::TMemoryDC {
 public:
  // A memory DC compatible with the screen; with a positive width and height, a bitmap of that
  // size selected into it. A bitmap that cannot be made throws XORV ("ScreenBitMapDC:: ctor
  // fail") with the HRESULT of the last Win32 error (E_OUTOFMEMORY when there is none).
  ScreenBitMapDC(int width, int height);
  ~ScreenBitMapDC() override;
  ScreenBitMapDC(const ScreenBitMapDC&) = delete;
  ScreenBitMapDC& operator=(const ScreenBitMapDC&) = delete;

  int Width() const noexcept { return width_; }
  int Height() const noexcept { return height_; }
  HBITMAP Bitmap() const noexcept { return bitmap_; }

 private:
  int height_ = 0;
  int width_ = 0;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ previous_ = nullptr;
};

// Layer flags.
constexpr DWORD kLayerCached = 0x80000000u;
constexpr DWORD kLayerDirty = 0x40000000u;
constexpr DWORD kLayerTransparent = 0x20000000u;
constexpr DWORD kLayerDrawn = 0x10000000u;
constexpr DWORD kLayerOverlay = 0x08000000u;

struct PaneLayer {
  std::unique_ptr<owl::TRect> OverlayRect;  // blended over the finished picture (layer 7)
  owl::TRect DirtyRect;                     // what must be drawn again; all zero when nothing
  LONG FirstDrawer = -1;
  LONG EndDrawer = -1;
  DWORD Flags = kLayerTransparent;
  LONG Alpha = 255;
  std::shared_ptr<ScreenBitMapDC> Cache;
};

constexpr int kLayerCount = 8;

// What a child pane needs of the data pane that owns it.
class ChildPaneOwner {
 public:
  virtual void InvalidateRect(const owl::TRect& rect, bool erase) = 0;
  // Scrolls `rect` of the pane's window by dx pixels.
  virtual void ScrollWindow(const owl::TRect& rect, int dx) = 0;
  // Cached layers are enabled and the pane is not printing.
  virtual bool UseCachedLayers() const = 0;
  virtual bool AutoFollowEnabled() const = 0;
  virtual bool IsFollowingLatest() const = 0;
  virtual bool IsSampling() const = 0;
  // The column of the newest data inside the cached bitmaps.
  virtual int RingOffset() const = 0;
  virtual LONGLONG ColumnOrigin() const = 0;
  virtual LONGLONG FirstVisibleColumn() const = 0;
  // The newest column of the pane's online data source (0 without one).
  virtual LONGLONG NewestColumn() const = 0;
  virtual int GetBorderWidth() const = 0;
  virtual int GetBorderHeight() const = 0;
  virtual DWORD GeneralStyle() const = 0;
  virtual bool LayoutPending() const = 0;
  // Invalidates every child's rectangle and clears the layout-pending flag.
  virtual void InvalidateChildrenForLayout() = 0;
  // The pane's face for drawers (may be null).
  virtual IDrawerDataPane* DrawerPane() = 0;
  // The pane's position map (not counted; may be null).
  virtual IRecordDataPixMap* PositionMap() { return nullptr; }

 protected:
  ~ChildPaneOwner() = default;
};

// The plain-data part that the copy constructor copies.
struct ChildPaneBaseInit {
  LONG Position = 0;
  LONG Reserved = 0;
  LONG LeftMargin = 0;
  LONG RightMargin = 0;
  LONG PaneId = 0;
  WORD Painted = 0;
  POINT LayoutValue{0, 0};
  owl::TRect Rect;
  LONGLONG DerivedState[2] = {0, 0};
  bool RightUnitsFound = false;
  bool LeftUnitsFound = false;
  bool MarginsStale = true;
};

class ChildPaneBase : public IDragScaleObserver, public ChildPaneBaseInit {
 public:
  ChildPaneBase(LONG paneId, ChildPaneOwner* owner);
  // A copy for printing: the plain data and flags, no owner, no caches, and a clone (flag
  // 0x40000000) of every drawer that can be cloned.
  ChildPaneBase(const ChildPaneBase& other);
  ChildPaneBase& operator=(const ChildPaneBase&) = delete;

  // IUnknown: the object is deleted when the count reaches 0.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // IDragScaleObserver: E_NOTIMPL here (the channel lane answers them).
  HRESULT STDMETHODCALLTYPE OnBeginDrag(LONG strip) noexcept override;
  HRESULT STDMETHODCALLTYPE OnEndDrag(LONG strip, LONGLONG a, LONGLONG b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnScalingChanged(LONG strip, LONGLONG value, const ZELTransformPair* pair) noexcept override;
  HRESULT STDMETHODCALLTYPE OnAutoScale(LONG strip) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAutoScaleRange(LONG strip, double* range, VARIANT_BOOL* identity) noexcept override;
  void STDMETHODCALLTYPE DestroyObserver() noexcept override;

  virtual ~ChildPaneBase();
  virtual void DrawFrame(owl::TDC& dc);
  // Lays the pane out. A cache bitmap that cannot be made is reported in the result (its
  // XORV's log line written); the pane then draws without cached layers until the next layout.
  virtual HRESULT SetLayout(LONG position, POINT origin, const owl::TRect& rect);
  virtual HRESULT ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore, LONG channel);
  virtual HRESULT AddDrawer(DWORD flags, IKymarRecordDrawer* drawer, LONG alpha);
  virtual HRESULT RemoveDrawers(DWORD flagMask, LONGLONG key);
  virtual HRESULT OnViewChanged(DWORD mask);
  virtual HRESULT OnSamplingStart(DWORD a, LONG reserved, LONGLONG b);
  virtual HRESULT OnRecordStart(DWORD record, DWORD flag);
  virtual HRESULT OnNewData(LONGLONG firstColumn, LONGLONG count, LONGLONG lastValid);
  virtual HRESULT OnRecordEnd(DWORD a, LONGLONG b);
  virtual HRESULT OnSamplingStop(DWORD a);
  virtual HRESULT OnSamplingEvent(DWORD a, LONGLONG b);
  virtual void DrawBlock(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position,
                         LONG x, const owl::TRect& update, LONG flags, const TimeTickInfo* tickInfo,
                         const KymarRecordTiming* blockInfo, const ORV::Bitset& layers);
  virtual bool HasUnits() const;
  virtual HRESULT GetLeftStrip(IUnknown** strip);
  virtual HRESULT GetRightStrip(IUnknown** strip);
  virtual HRESULT OnDisplayChanged(DWORD mask);
  virtual void BlitCachedLayers(owl::TDC& dc, int ringX, bool drawRingLine);
  virtual bool HitTest(const POINT& p) const;

  // Asked by the data pane.
  void InvalidateColumns(int left, int right);
  void MarkAllLayersDirty();
  void MarkLayersDirty(int left, int right, unsigned first, unsigned end, bool all);
  void ScrollCached(int dx, bool cacheOn);
  void UpdateColumns(HRGN region, LONG flags, int& left, int& right, owl::TDC* dc);
  void EndPaint(DWORD flags);

  // Read access for the data pane and tests.
  const PaneLayer& Layer(int i) const { return layers_[i]; }
  PaneLayer& Layer(int i) { return layers_[i]; }
  const owl::TRect& CacheRect() const { return cacheRect_; }
  uint32_t DrawerCount() const { return drawers_.Count(); }
  IKymarRecordDrawer* DrawerAt(uint32_t i) const { return drawers_[i]; }
  ChildPaneOwner* Owner() const { return owner_; }
  void SetOwner(ChildPaneOwner* owner) { owner_ = owner; }

 protected:
  void RebuildCaches(const owl::TRect& rect);
  void ScrollLayers(int dx, bool scrollBitmaps);
  void ScrollOrInvalidate(LONGLONG count, LONGLONG x);
  void DrawLayer(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position, LONG x,
                 const owl::TRect& clip, LONG flags, const TimeTickInfo* tickInfo,
                 const KymarRecordTiming* blockInfo, LONG first, LONG end);
  void ComposeLayer(int layer, int ringX);
  void RecomputeLayerRanges();
  void HandlePendingLayout();
  bool RingMode() const;
  IDrawerDataPane* DataPane() const { return owner_ ? owner_->DrawerPane() : nullptr; }

  ChildPaneOwner* owner_ = nullptr;
  InterfaceArray<IKymarRecordDrawer> drawers_{8, 8};
  bool flagA_ = true;
  bool flagB_ = true;
  PaneLayer layers_[kLayerCount];
  owl::TRect cacheRect_;

 private:
  LONG refs_ = 0;
};

// A one-pixel frame round r in RGB(195, 195, 195), drawn with opaque text fills.
void FrameRect3D(owl::TDC& dc, const owl::TRect& r);

}  // namespace KymarDraw
