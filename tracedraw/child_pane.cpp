/*
 * Keeps a pane's drawers sorted by z-order key and paints them through eight layers, each of which
 * may have an off-screen bitmap. Changes only grow dirty rectangles and set flags; painting
 * consumes them. UpdateColumns turns the damage into a column span, DrawBlock redraws dirty layers
 * and composes the upper ones onto layer 0, BlitCachedLayers copies layer 0 to the screen, and
 * EndPaint clears the damage. While the view follows new data the bitmaps can act as a ring,
 * addressed through an offset instead of being moved.
 */
#include "tracedraw/child_pane.h"

#include <algorithm>
#include <atomic>
#include <vector>

#include "foundation/xorv.h"

namespace KymarDraw {

namespace {

// The HRESULT of a Win32 error code: n > 0 becomes 0x80070000 | (n & 0xFFFF); others as they are.
HRESULT HResultFromError(DWORD error) {
  const LONG n = static_cast<LONG>(error);
  // Error 8 becomes 0x80070008. Error 0 stays 0, which reads as S_OK, so callers have to handle
  // that case themselves.
  if (n > 0) return static_cast<HRESULT>(0x80070000u | (static_cast<DWORD>(n) & 0xFFFFu));
  return static_cast<HRESULT>(n);
}

bool EmptyHorizontally(const owl::TRect& r) { return r.left >= r.right; }

// The intersection of two rectangles with its coordinates kept (empty when they do not meet).
owl::TRect Intersect(const owl::TRect& a, const owl::TRect& b) {
  // When the inputs do not meet, right may be less than left. Callers test for emptiness before
  // using the size.
  return owl::TRect(std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
                    std::min(a.bottom, b.bottom));
}

// Each layer owns 256 consecutive keys: key 255 belongs to layer 0, key 256 to layer 1 and key 700
// to layer 2.
int LayerOfKey(LONG key) { return key / 256; }

}  // namespace

// ---------------------------------------------------------------------------------------------
// ScreenBitMapDC

ScreenBitMapDC::ScreenBitMapDC(int width, int height) : owl::TMemoryDC() {
  // A zero or negative size makes a DC without a bitmap of its own and is not an error, so a
  // collapsed pane can still be laid out.
  if (width > 0 && height > 0) {
    HBITMAP bitmap = nullptr;
    {
      // The bitmap is made compatible with the screen, not with this new memory DC, whose initial
      // bitmap is monochrome and would give a monochrome result.
      owl::TScreenDC screen;
      // Clears an error left by an earlier call, so that the code read after a failure belongs to
      // this creation.
      SetLastError(0);
      bitmap = CreateCompatibleBitmap(screen.GetHDC(), width, height);
    }
    if (!bitmap) {
      HRESULT hr = HResultFromError(GetLastError());
      // A failure without an error code must not read as success.
      if (hr == S_OK) hr = E_OUTOFMEMORY;
      throw XORV(ORV::String(L"ScreenBitMapDC:: ctor fail"), hr);
    }
    bitmap_ = bitmap;
    width_ = width;
    height_ = height;
    previous_ = ::SelectObject(GetHDC(), bitmap_);
  }
}

ScreenBitMapDC::~ScreenBitMapDC() {
  HDC dc = GetHDC();
  ::SetViewportOrgEx(dc, 0, 0, nullptr);
  ::SetWindowOrgEx(dc, 0, 0, nullptr);
  // GDI does not delete a bitmap while it is selected into a DC, so the previous one goes back
  // first.
  if (previous_) ::SelectObject(dc, previous_);
  if (bitmap_) ::DeleteObject(bitmap_);
}

// ---------------------------------------------------------------------------------------------
// ChildPaneBase: identity, drawers and layers

ChildPaneBase::ChildPaneBase(LONG paneId, ChildPaneOwner* owner) : owner_(owner) { PaneId = paneId; }

// Drawers are cloned, not shared. A drawer that cannot be cloned is left out without an error.
// Each clone is released after AddDrawer because the array holds its own reference, and flags of 0
// mean that adding it requests no cached layer.
ChildPaneBase::ChildPaneBase(const ChildPaneBase& other)
    : IDragScaleObserver(), ChildPaneBaseInit(other), flagA_(other.flagA_), flagB_(other.flagB_) {
  for (uint32_t i = 0; i < other.drawers_.Count(); ++i) {
    IKymarRecordDrawer* clone = nullptr;
    if (other.drawers_[i] && SUCCEEDED(other.drawers_[i]->Clone(0x40000000, &clone)) && clone) {
      AddDrawer(0, clone, 255);
      clone->Release();
    }
  }
}

ChildPaneBase::~ChildPaneBase() = default;  // the drawer array releases its drawers

HRESULT ChildPaneBase::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != iid_of<IDragScaleObserver>::value) return E_NOINTERFACE;
  *out = static_cast<IDragScaleObserver*>(this);
  AddRef();
  return S_OK;
}

ULONG ChildPaneBase::AddRef() noexcept { return static_cast<ULONG>(std::atomic_ref<LONG>(refs_).fetch_add(1) + 1); }

ULONG ChildPaneBase::Release() noexcept {
  // The count is kept in a local because the object, and refs_ with it, is gone after the delete.
  const LONG n = std::atomic_ref<LONG>(refs_).fetch_sub(1) - 1;
  if (n == 0) delete this;
  return static_cast<ULONG>(n);
}

// Base answers for panes without drag-scale strips; ChannelPane overrides all five.
HRESULT ChildPaneBase::OnBeginDrag(LONG) noexcept { return E_NOTIMPL; }
HRESULT ChildPaneBase::OnEndDrag(LONG, LONGLONG, LONGLONG) noexcept { return E_NOTIMPL; }
HRESULT ChildPaneBase::OnScalingChanged(LONG, LONGLONG, const ZELTransformPair*) noexcept { return E_NOTIMPL; }
HRESULT ChildPaneBase::OnAutoScale(LONG) noexcept { return E_NOTIMPL; }
HRESULT ChildPaneBase::GetAutoScaleRange(LONG, double*, VARIANT_BOOL*) noexcept { return E_NOTIMPL; }
void ChildPaneBase::DestroyObserver() noexcept {}

// Gives each layer a half-open index range into drawers_. This works only while the array is
// sorted by key, so that a layer's drawers are adjacent: keys 10, 20 and 520 give layer 0 the
// range [0, 2) and layer 2 the range [2, 3). An empty layer has both ends at -1, which is how the
// painting code recognises it. Run it after each change to the array.
void ChildPaneBase::RecomputeLayerRanges() {
  for (PaneLayer& l : layers_) l.FirstDrawer = l.EndDrawer = -1;
  for (uint32_t i = 0; i < drawers_.Count(); ++i) {
    LONG key = 0;
    drawers_[i]->GetZOrder(&key);
    const int layer = LayerOfKey(key);
    if (layer < 0 || layer >= kLayerCount) continue;  // a key outside the eight layers is not drawn
    PaneLayer& l = layers_[layer];
    if (l.FirstDrawer < 0) l.FirstDrawer = static_cast<LONG>(i);
    l.EndDrawer = static_cast<LONG>(i) + 1;
  }
}

HRESULT ChildPaneBase::AddDrawer(DWORD flags, IKymarRecordDrawer* drawer, LONG alpha) {
  if (!drawer) return E_POINTER;
  // The drawer learns its pane, id and place before it joins the list, so it is ready for the
  // first painting or notification that reaches it.
  drawer->AttachDataPane(DataPane());
  drawer->SetPaneId(0, PaneId);
  drawer->SetPlacement(Position, Rect);
  try {
    drawers_.Add(drawer);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }

  // A stable sort by z-order key: equal keys keep their insertion order.
  // The new drawer goes after every drawer whose key is not greater: the same order a stable
  // sort of the whole list gives, without a second list.
  LONG key = 0;
  drawer->GetZOrder(&key);
  CArrayVoidP& slots = drawers_;
  // The new drawer starts at the last index and moves down past greater keys. Adding key 300 to
  // 10, 300, 700 puts it behind the existing 300 and before 700.
  for (uint32_t i = drawers_.Count() - 1; i > 0; --i) {
    LONG before = 0;
    drawers_[i - 1]->GetZOrder(&before);
    if (before <= key) break;
    std::swap(slots[i - 1], slots[i]);
  }

  // Caching is granted only if the owner uses cached layers as well. Alpha belongs to the whole
  // layer, so the drawer added last decides it. An overlay layer is kept out of layer 0 and
  // blended in when the pane is copied to the screen.
  if ((flags & 0x80000000u) && owner_ && owner_->UseCachedLayers()) {
    const int layer = LayerOfKey(key);
    if (layer >= 0 && layer < kLayerCount) {
      PaneLayer& l = layers_[layer];
      l.Flags = (l.Flags | kLayerCached | kLayerDirty) & ~kLayerDrawn;
      l.Alpha = alpha;
      if (alpha != 255) l.Flags &= ~kLayerTransparent;
      if (flags & 0x08000000u) l.Flags |= kLayerOverlay;
    }
  }
  RecomputeLayerRanges();
  // The new drawer may reach further beyond its columns than the others, so UpdateColumns has to
  // measure the margins again.
  MarginsStale = true;
  return S_OK;
}

// With a mask of 0 and no key, every drawer goes. Otherwise a drawer must meet each criterion that
// is given: a mask together with a key removes only drawers that match both.
HRESULT ChildPaneBase::RemoveDrawers(DWORD flagMask, LONGLONG key) {
  const bool noKey = key == kNoDrawerKey;
  if (flagMask == 0 && noKey) {
    drawers_.RemoveRange(0, drawers_.Count(), true);
  } else {
    // Runs backwards because RemoveAt closes the gap: the indices still to be visited do not
    // change.
    for (uint32_t i = drawers_.Count(); i-- > 0;) {
      IKymarRecordDrawer* d = drawers_[i];
      bool match = true;
      if (flagMask) {
        LONG f = 0, l = 0, r = 0;
        d->GetExtent(0, &f, &l, &r, nullptr);
        match = (flagMask & static_cast<DWORD>(f)) != 0;
      }
      if (match && !noKey) {
        LONGLONG k = 0;
        d->GetDrawerKey(&k);
        match = k == key;
      }
      if (match) drawers_.RemoveAt(i);
    }
  }
  RecomputeLayerRanges();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Notifications

HRESULT ChildPaneBase::ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore, LONG channel) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->ApplySettings(displaySettings, settingsStore, channel);
  return S_OK;
}

HRESULT ChildPaneBase::OnViewChanged(DWORD mask) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->OnViewChanged(mask);
  return S_OK;
}

HRESULT ChildPaneBase::OnSamplingStart(DWORD a, LONG, LONGLONG) {
  if (owner_ && owner_->IsSampling()) owner_->InvalidateRect(Rect, false);
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->OnSamplingStart(a);
  return S_OK;
}

HRESULT ChildPaneBase::OnRecordStart(DWORD record, DWORD flag) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i)
    drawers_[i]->OnRecordStart(static_cast<LONG>(record), static_cast<SHORT>(flag), 0);
  return S_OK;
}

HRESULT ChildPaneBase::OnRecordEnd(DWORD a, LONGLONG b) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->OnRecordEnd(a, b);
  return S_OK;
}

HRESULT ChildPaneBase::OnSamplingStop(DWORD a) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->OnSamplingStop(static_cast<WORD>(a));
  return S_OK;
}

HRESULT ChildPaneBase::OnSamplingEvent(DWORD a, LONGLONG b) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->OnSamplingEvent(a, b);
  return S_OK;
}

HRESULT ChildPaneBase::OnDisplayChanged(DWORD mask) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->OnDisplayChanged(mask);
  return S_OK;
}

bool ChildPaneBase::HasUnits() const { return LeftUnitsFound || RightUnitsFound; }

HRESULT ChildPaneBase::GetLeftStrip(IUnknown** strip) {
  if (strip) *strip = nullptr;
  return S_FALSE;
}

HRESULT ChildPaneBase::GetRightStrip(IUnknown** strip) {
  if (strip) *strip = nullptr;
  return S_FALSE;
}

// Left and top belong to the pane, right and bottom do not, so two adjoining panes never both
// claim a pixel.
bool ChildPaneBase::HitTest(const POINT& p) const {
  return Rect.left <= p.x && p.x < Rect.right && Rect.top <= p.y && p.y < Rect.bottom;
}

// Ring addressing needs both automatic following and a view that stands at the newest data;
// otherwise the bitmaps are in plain left-to-right order.
bool ChildPaneBase::RingMode() const {
  return owner_ && owner_->AutoFollowEnabled() && owner_->IsFollowingLatest();
}

// Finds the leftmost column that has to be redrawn and turns it into a window x. A drawer may have
// valid output only up to a column before the new data, which moves the start further left.
HRESULT ChildPaneBase::OnNewData(LONGLONG firstColumn, LONGLONG count, LONGLONG lastValid) {
  LONGLONG end = firstColumn + count;
  const LONGLONG newest = owner_ ? owner_->NewestColumn() : 0;
  for (uint32_t i = 0; i < drawers_.Count(); ++i) {
    LONGLONG v = 0;
    if (drawers_[i]->GetValidEnd(firstColumn, count, &v) != S_OK) continue;
    lastValid = std::max(lastValid, v);
    if (v < end) {
      end = v;
      if (v < newest) {
        LONG f = 0, l = 0, r = 0;
        drawers_[i]->GetExtent(0, &f, &l, &r, nullptr);
        // A drawer that lags far behind does not force a redraw from its own end: the start is
        // held within its left margin of the newest column. With v 900, newest 1000 and margin 20,
        // end becomes 980.
        end = std::max(v, newest - l);
      }
    }
  }
  if (!owner_) return S_OK;
  // From column to window x: with end 1000, origin 0, border 1 and first visible column 600, x is
  // 399.
  const LONGLONG x = end + owner_->ColumnOrigin() - owner_->GetBorderWidth() - owner_->FirstVisibleColumn();
  // Layers 0, 2 and 3 are flagged for redrawing. The other layers only have their rectangles
  // extended, so that they are composed again over the new layer 0. The clamp keeps a column far
  // to the left from wrapping round in the int.
  if (x < Rect.right) MarkLayersDirty(static_cast<int>(std::max<LONGLONG>(x, INT_MIN)), Rect.right, 2, 4, true);
  // The last branch is reached with count 0 only; ScrollOrInvalidate then skips the scroll and
  // just invalidates.
  if (owner_->IsFollowingLatest() && count != 0)
    ScrollOrInvalidate(count, x);
  else if (owner_->UseCachedLayers())
    owner_->InvalidateRect(Rect, false);
  else if (owner_->IsFollowingLatest())
    ScrollOrInvalidate(count, x);
  return S_OK;
}

// Callers must have checked owner_. If x is at or left of the pane's edge, no old column remains
// worth keeping, so the whole pane is redrawn instead of scrolled.
void ChildPaneBase::ScrollOrInvalidate(LONGLONG count, LONGLONG x) {
  if (owner_->UseCachedLayers()) {
    if (Rect.left < x) {
      ScrollCached(static_cast<int>(count), true);
      return;
    }
    MarkAllLayersDirty();
    owner_->InvalidateRect(Rect, false);
    return;
  }
  if (Rect.left < x) {
    if (count != 0) owner_->ScrollWindow(Rect, static_cast<int>(count));
    owner_->InvalidateRect(owl::TRect(Rect.left, Rect.top, static_cast<int>(std::min<LONGLONG>(x, INT_MAX)), Rect.bottom),
                           false);
  } else {
    owner_->InvalidateRect(Rect, false);
  }
}

// ---------------------------------------------------------------------------------------------
// Layout and dirty rectangles

HRESULT ChildPaneBase::SetLayout(LONG position, POINT origin, const owl::TRect& rect) {
  Position = position;
  LayoutValue = origin;
  // Layer 0 is the ground the other layers are composed on, so it is never left transparent. Its
  // cached flag must be settled before RebuildCaches, which makes or drops bitmaps by that flag.
  PaneLayer& base = layers_[0];
  base.Flags &= ~kLayerTransparent;
  if (owner_ && owner_->UseCachedLayers())
    base.Flags = (base.Flags | kLayerCached | kLayerDirty) & ~kLayerDrawn;
  else
    base.Flags &= ~kLayerCached;
  Rect = rect;
  HRESULT result = S_OK;
  try {
    RebuildCaches(rect);
  } catch (const XORV& e) {
    // The layout goes on without cached layers (drawn straight to the screen) until the next
    // layout succeeds; the failure was logged when the XORV was made and is reported here.
    result = e.Code();
    for (PaneLayer& l : layers_) {
      l.Flags &= ~kLayerCached;
      l.Cache.reset();
    }
    // RebuildCaches stores the rectangle only after its loop succeeds, so it is set here as well:
    // MarkAllLayersDirty below takes its dirty area from it.
    cacheRect_ = rect;
  } catch (const std::bad_alloc&) {
    result = E_OUTOFMEMORY;
    for (PaneLayer& l : layers_) {
      l.Flags &= ~kLayerCached;
      l.Cache.reset();
    }
    cacheRect_ = rect;
  }
  MarkAllLayersDirty();
  if (owner_) owner_->InvalidateRect(Rect, false);
  return result;
}

void ChildPaneBase::RebuildCaches(const owl::TRect& rect) {
  for (PaneLayer& l : layers_) {
    l.DirtyRect = rect;
    if (!(l.Flags & kLayerCached)) {
      l.Cache.reset();
      continue;
    }
    // A bitmap of the right size is reused, and a move of the pane changes only its viewport
    // origin. That origin lets drawers use window x: with rect.left at 60, x 60 lands on bitmap
    // column 0. Vertically the bitmap starts at 0, so painting has to subtract Rect.top.
    if (!l.Cache || rect.Width() != cacheRect_.Width() || rect.Height() != cacheRect_.Height()) {
      auto cache = std::make_shared<ScreenBitMapDC>(rect.Width(), rect.Height());
      l.Cache = std::move(cache);
      ::SetViewportOrgEx(l.Cache->GetHDC(), -rect.left, 0, nullptr);
    } else {
      ::SetViewportOrgEx(l.Cache->GetHDC(), -rect.left, 0, nullptr);
    }
  }
  // Stored after the loop, because each layer compares the new size with the old one kept here.
  cacheRect_ = rect;
}

void ChildPaneBase::HandlePendingLayout() {
  if (owner_ && owner_->LayoutPending()) owner_->InvalidateChildrenForLayout();
}

void ChildPaneBase::MarkAllLayersDirty() {
  for (PaneLayer& l : layers_) {
    l.DirtyRect = cacheRect_;
    l.Flags = (l.Flags & ~kLayerDrawn) | kLayerDirty;
  }
  HandlePendingLayout();
}

// Separates two effects: extending a layer's dirty rectangle and flagging the layer for redrawing.
// Layers in [first, end) get both, later layers only the extension. With all set, layer 0 gets
// both too; without it, layers below first are untouched. The call with 5, 6 and all therefore
// flags layers 0 and 5 and extends all eight.
void ChildPaneBase::MarkLayersDirty(int left, int right, unsigned first, unsigned end, bool all) {
  auto grow = [&](PaneLayer& l) {
    if (left == right) return;
    // An empty rectangle is replaced, not joined: joining one at 0, 0 with columns 300 to 310
    // would mark everything from 0 on.
    if (EmptyHorizontally(l.DirtyRect)) {
      l.DirtyRect.left = left;
      l.DirtyRect.right = right;
    } else {
      l.DirtyRect.left = std::min<LONG>(l.DirtyRect.left, left);
      l.DirtyRect.right = std::max<LONG>(l.DirtyRect.right, right);
    }
    l.DirtyRect.top = cacheRect_.top;
    l.DirtyRect.bottom = cacheRect_.bottom;
  };
  auto mark = [](PaneLayer& l) { l.Flags = (l.Flags & ~kLayerDrawn) | kLayerDirty; };
  unsigned start = first;
  if (all || first >= kLayerCount) {
    grow(layers_[0]);
    mark(layers_[0]);
    start = 1;
  }
  for (unsigned i = start; i < kLayerCount; ++i) {
    // An extended but unflagged cached layer is not drawn again, yet DrawBlock still composes it.
    // Without the extension it would vanish from the columns where layer 0 was just redrawn.
    grow(layers_[i]);
    if (first <= i && i < end) mark(layers_[i]);
  }
}

void ChildPaneBase::InvalidateColumns(int left, int right) {
  if (owner_) owner_->InvalidateRect(owl::TRect(left, Rect.top, right, Rect.bottom), false);
  MarkLayersDirty(left, right, 5, 6, true);
  HandlePendingLayout();
}

// Yields the column span to paint: the whole pane, the union of the layers' dirty rectangles when
// filling caches, or the bounding box of the update region within the pane. In the last case the
// damage comes from outside, so the layers are marked here.
void ChildPaneBase::UpdateColumns(HRGN region, LONG flags, int& left, int& right, owl::TDC* dc) {
  owl::TRect r = Rect;
  if (flags & kPaintWholeRect) {
    // the pane rectangle as it is
  } else if (flags & kPaintCaching) {
    r = owl::TRect();
    bool any = false;
    for (const PaneLayer& l : layers_) {
      if (l.DirtyRect.IsEmpty()) continue;
      r = any ? (r | l.DirtyRect) : l.DirtyRect;
      any = true;
    }
  } else {
    r = owl::TRect();
    if (region) {
      HRGN pane = ::CreateRectRgn(Rect.left, Rect.top, Rect.right, Rect.bottom);
      HRGN both = ::CreateRectRgn(0, 0, 0, 0);
      if (::CombineRgn(both, region, pane, RGN_AND) != NULLREGION) {
        RECT box{};
        ::GetRgnBox(both, &box);
        r = box;
      }
      ::DeleteObject(both);
      ::DeleteObject(pane);
    }
    MarkLayersDirty(r.left, r.right, 0, kLayerCount, false);
  }
  left = r.left;
  right = r.right;
  // Margins are the furthest any drawer of the eight layers (keys 0 to 2047) reaches beyond its
  // columns. Without a DC the values are used but stay stale, so they are measured again once a DC
  // is available.
  if (MarginsStale) {
    LONG leftMargin = 0, rightMargin = 0;
    for (uint32_t i = 0; i < drawers_.Count(); ++i) {
      LONG key = 0;
      drawers_[i]->GetZOrder(&key);
      if (key < 0 || key >= 2048) continue;
      LONG f = 0, l = 0, rm = 0;
      drawers_[i]->GetExtent(0, &f, &l, &rm, dc);
      leftMargin = std::max(leftMargin, l);
      rightMargin = std::max(rightMargin, rm);
    }
    LeftMargin = leftMargin;
    RightMargin = rightMargin;
    if (dc) MarginsStale = false;
  }
  // The span grows after the marking, so neighbours that reach into the damage are included while
  // the dirty rectangles stay as they were. Columns 100 to 200 with margins 5 and 10 give 95 to
  // 210.
  left -= LeftMargin;
  right += RightMargin;
}

void ChildPaneBase::EndPaint(DWORD flags) {
  // If nothing was painted, the damage is kept for the next pass, unless bit 0x40000000 forces it
  // to be cleared.
  if (Painted || (flags & 0x40000000u)) {
    for (PaneLayer& l : layers_) {
      l.DirtyRect = owl::TRect();
      l.Flags &= ~kLayerDirty;
    }
  }
  Painted = 0;
  if (flags & 0x80000000u)
    for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->ReleasePaintCache();
}

// ---------------------------------------------------------------------------------------------
// Painting

void ChildPaneBase::DrawLayer(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position,
                              LONG x, const owl::TRect& clip, LONG flags, const TimeTickInfo* tickInfo,
                              const KymarRecordTiming* blockInfo, LONG first, LONG end) {
  if (!dc) return;
  if (flags & kPaintEraseLayer) {
    // In a record other than 0 the erasing starts no further left than the block itself, because
    // the pixels before x belong to the preceding record. White is also the colour that
    // ComposeLayer treats as transparent.
    const LONGLONG from = position.record != 0 ? std::max<LONGLONG>(clip.left, x) : clip.left;
    const LONGLONG to = std::min<LONGLONG>(x + (endColumn - firstColumn), clip.right);
    if (from < to) {
      RECT r{static_cast<LONG>(from), 0, static_cast<LONG>(to), Rect.Height()};
      HBRUSH white = ::CreateSolidBrush(RGB(255, 255, 255));
      ::FillRect(dc->GetHDC(), &r, white);
      ::DeleteObject(white);
    }
  }
  for (LONG i = first; i < end && i < static_cast<LONG>(drawers_.Count()); ++i) {
    IKymarRecordDrawer* d = drawers_[static_cast<uint32_t>(i)];
    LONG dflags = 0, leftMargin = 0, rightMargin = 0;
    d->GetExtent(0, &dflags, &leftMargin, &rightMargin, nullptr);
    if ((flags & kPaintSkipSkippable) && (dflags & kExtentSkippable)) continue;
    // With an empty clip a drawer may still have something to draw, as its margins can reach over
    // the edge. Drawers that need a real clip are skipped.
    if ((dflags & kExtentNeedsClip) && EmptyHorizontally(clip)) continue;
    // x is where firstColumn lies, so a pixel converts to a column by its distance from x. With
    // firstColumn 1000, x 50, clip 80 to 120 and margins 5 and 10, the drawer gets pixels 75 to
    // 130 and columns 1025 to 1080. The position within the record moves by the same 25.
    const LONG a = clip.left - leftMargin;
    const LONG b = clip.right + rightMargin;
    if (a >= b) continue;
    const RecordPosition at{position.column + (a - x), position.record};
    d->Draw(dc, firstColumn + (a - x), firstColumn + (b - x), at, a, clip, flags, tickInfo, blockInfo);
  }
}

// Paints one block of consecutive columns, bottom layer first. The order matters: layer 0 must be
// finished before an upper layer is composed onto it. Layers without a bitmap draw into the
// target, which is layer 0's bitmap while caching and the given DC otherwise.
void ChildPaneBase::DrawBlock(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position,
                              LONG x, const owl::TRect& update, LONG flags, const TimeTickInfo* tickInfo,
                              const KymarRecordTiming* blockInfo, const ORV::Bitset& layers) {
  if (Rect.Height() <= 0) return;
  if (dc && !::RectVisible(dc->GetHDC(), &Rect)) return;
  const bool ringMode = RingMode();
  const int ringX = owner_ ? owner_->RingOffset() : 0;
  const int W = Rect.Width();

  owl::TDC* target = dc;
  bool direct = true;
  if ((layers_[0].Flags & kLayerCached) && layers_[0].Cache && (flags & kPaintCaching)) {
    target = layers_[0].Cache.get();
    direct = false;
  }

  const int low = std::max(0, layers.LowestBit());
  const int high = std::min(layers.HighestBit() < 0 ? kLayerCount : layers.HighestBit(), kLayerCount);
  for (int li = low; li < high; ++li) {
    if (!layers.Test(li)) continue;
    PaneLayer& layer = layers_[li];
    // A layer without drawers or damage is settled here, so that its dirty flag does not linger.
    if (layer.FirstDrawer == layer.EndDrawer || EmptyHorizontally(layer.DirtyRect)) {
      layer.DirtyRect = owl::TRect();
      layer.Flags &= ~kLayerDirty;
      continue;
    }
    const bool cached = (layer.Flags & kLayerCached) && layer.Cache;
    const bool needsDrawing = !cached || ((layer.Flags & kLayerDirty) && !layer.DirtyRect.IsEmpty());
    if (needsDrawing) {
      owl::TDC* into = cached ? layer.Cache.get() : target;
      bool intoDirect = cached ? false : direct;
      LONG lflags = flags & ~kPaintEraseLayer;
      // Only transparent cached layers are wiped first; otherwise their old traces would remain
      // where the new ones leave the background free.
      if (cached && (layer.Flags & kLayerTransparent) && !(flags & kPaintNoErase)) lflags |= kPaintEraseLayer;

      owl::TRect clip = Intersect(layer.DirtyRect, update);
      // The block misses the damage, but a drawer's margin may still reach into it. The clip
      // collapses onto the nearer edge: with damage 100 to 200 and a block 200 to 300 it becomes
      // 200 to 200, and DrawLayer widens it by the margins. The layer's own clip keeps the output
      // inside the damage.
      if (clip.IsEmpty()) {
        clip.top = layer.DirtyRect.top;
        clip.bottom = layer.DirtyRect.bottom;
        if (update.left >= layer.DirtyRect.right)
          clip.left = clip.right = layer.DirtyRect.right;
        else if (update.right <= layer.DirtyRect.left)
          clip.left = clip.right = layer.DirtyRect.left;
        else
          clip.right = clip.left;
      }
      // From here on y counts from the top of the pane, as it does in the bitmaps. The direct
      // branch moves its window origin to match.
      clip.top -= Rect.top;
      clip.bottom -= Rect.top;
      owl::TRect layerClip = layer.DirtyRect;
      layerClip.top -= Rect.top;
      layerClip.bottom -= Rect.top;

      if (!intoDirect && !ringMode) {
        HDC h = into->GetHDC();
        ::SaveDC(h);
        ::IntersectClipRect(h, layerClip.left, layerClip.top, layerClip.right, layerClip.bottom);
        DrawLayer(into, firstColumn, endColumn, position, x, clip, lflags, tickInfo, blockInfo, layer.FirstDrawer,
                  layer.EndDrawer);
        ::RestoreDC(h, -1);
      } else if (!intoDirect && ringMode) {
        // The bitmaps are a ring: column c of the block lies at x + ringX + (c - firstColumn),
        // wrapped round by the pane width.
        HDC h = into->GetHDC();
        const int C = W - ringX;
        // part2 is the clip after wrapping, part1 the clip before it. With the pane at 0 to 400,
        // ringX 100 and a clip of 250 to 350, part1 is 350 to 450 and part2 is -50 to 50. The
        // block is then cut at the pane's edge into 350 to 400 and 0 to 50.
        owl::TRect part2 = clip.OffsetBy(-C, 0);
        auto drawPart = [&](const owl::TRect& part, LONGLONG first, LONGLONG endCol, const RecordPosition& at,
                            LONG px) {
          ::SaveDC(h);
          ::IntersectClipRect(h, part.left, part.top, part.right, part.bottom);
          DrawLayer(into, first, endCol, at, px, part, lflags, tickInfo, blockInfo, layer.FirstDrawer,
                    layer.EndDrawer);
          ::RestoreDC(h, -1);
        };
        if (part2.left < Rect.left) {
          owl::TRect part1 = part2.OffsetBy(W, 0);
          LONGLONG end1 = endColumn;
          const bool cut = part1.right > Rect.right;
          if (cut) {
            part1.right = Rect.right;
            end1 = firstColumn + (Rect.left + C - x);
          }
          drawPart(part1, firstColumn, end1, position, x + ringX);
          if (cut) {
            // The number of block columns that fit before the wrap. With x at 250 and C at 300 it
            // is 50, so the second part begins 50 columns into the block and is placed at 250 + 50
            // - 300 = 0.
            const LONG width = Rect.left + C - x;
            part2.left = Rect.left;
            const RecordPosition rest{position.column + width, position.record};
            drawPart(part2, firstColumn + width, endColumn, rest, x + width - C);
          }
        } else {
          drawPart(part2, firstColumn, endColumn, position, x - C);
        }
      } else if (into) {
        HDC h = into->GetHDC();
        ::SaveDC(h);
        POINT old{};
        ::OffsetWindowOrgEx(h, 0, -Rect.top, &old);
        const bool unclipped = (PaneId & static_cast<LONG>(0x80000000u)) && owner_ &&
                               (owner_->GeneralStyle() & kPanePrinting);
        // The clip is set after the origin has moved, since its coordinates are relative to the
        // pane. A pane whose id has the top bit set prints without it.
        if (!unclipped) ::IntersectClipRect(h, layerClip.left, layerClip.top, layerClip.right, layerClip.bottom);
        DrawLayer(into, firstColumn, endColumn, position, x, clip, lflags, tickInfo, blockInfo, layer.FirstDrawer,
                  layer.EndDrawer);
        ::SetWindowOrgEx(h, old.x, old.y, nullptr);
        ::SelectClipRgn(h, nullptr);
        ::RestoreDC(h, -1);
      }
      layer.Flags |= kLayerDrawn;
      // Tells EndPaint that the damage was dealt with and may be cleared.
      Painted = 0xFFFF;
      // A cached layer above layer 0 that was just drawn is finished: it is composed below in
      // this same pass, so that the screen never shows layer 0 without it.
      if (cached && li != 0) layer.Flags &= ~kLayerDirty;
    }
    // Overlay layers are left out, because blending them into layer 0 would make them part of the
    // stored picture. Layer 0 keeps its dirty rectangle after the loop: ComposeLayer reads it to
    // know which columns to cover.
    if (cached && li != 0 && !(flags & kPaintNoCompose) &&
        (!(layer.Flags & kLayerDirty) || layer.DirtyRect.IsEmpty()) && !(layer.Flags & kLayerOverlay)) {
      ComposeLayer(li, ringMode ? ringX : 0);
      layer.DirtyRect = owl::TRect();
      layer.Flags &= ~kLayerDirty;
    }
  }
}

// Copies the columns that are dirty in layer 0, not those of the upper layer, since that is where
// the redrawing wiped earlier compositions. Transparent layers leave out their white pixels.
void ChildPaneBase::ComposeLayer(int index, int ringX) {
  PaneLayer& layer = layers_[index];
  PaneLayer& base = layers_[0];
  if (!layer.Cache || !base.Cache) return;
  const int W = Rect.Width();
  const int H = Rect.Height();
  const int l = base.DirtyRect.left;
  const int r = base.DirtyRect.right;
  HDC dst = base.Cache->GetHDC();
  HDC src = layer.Cache->GetHDC();
  auto copy = [&](int from, int to) {
    if (from >= to) return;
    if (layer.Flags & kLayerTransparent) {
      if (!::TransparentBlt(dst, from, 0, to - from, H, src, from, 0, to - from, H, RGB(255, 255, 255))) {
        XORV logged(HResultFromError(::GetLastError()));  // writes its log line; painting goes on
      }
    } else if (base.Alpha == 255) {
      ::BitBlt(dst, from, 0, to - from, H, src, from, 0, SRCCOPY);
    }
  };
  // The span shifted by ringX is copied up to the pane's edge; whatever passes the edge is copied
  // again one pane width further left. With width 400, ringX 100 and dirty columns 250 to 350 this
  // gives 350 to 400 and 0 to 50. With ringX 0 the first copy covers everything.
  if (l + ringX - W < Rect.left) {
    copy(std::max<int>(Rect.left, l + ringX), std::min<int>(Rect.right, r + ringX));
    if (r + ringX <= Rect.right) return;
  }
  copy(std::max<int>(Rect.left, l + ringX - W), std::min<int>(Rect.right, r + ringX - W));
}

void ChildPaneBase::BlitCachedLayers(owl::TDC& dc, int ringX, bool drawRingLine) {
  PaneLayer& base = layers_[0];
  if (!base.Cache) return;
  // A base layer that still has damage is not shown; the screen keeps its picture until the layer
  // has been drawn.
  if ((base.Flags & kLayerDirty) && !base.DirtyRect.IsEmpty()) return;
  if (!::RectVisible(dc.GetHDC(), &Rect)) return;
  const int W = Rect.Width();
  const int H = Rect.Height();
  if (W <= 0 || H <= 0) return;

  bool blend = false;
  for (const PaneLayer& l : layers_)
    if ((l.Flags & kLayerOverlay) && l.Alpha < 255 && l.OverlayRect && !l.OverlayRect->IsEmpty()) blend = true;
  HDC tempDC = nullptr;
  HBITMAP tempBitmap = nullptr;
  HGDIOBJ tempOld = nullptr;
  // The overlay is blended in a temporary bitmap, which keeps it out of the cache and brings the
  // finished picture to the screen in one copy. If the bitmap or its DC cannot be made, the pane
  // is shown without the overlay.
  if (blend) {
    tempDC = ::CreateCompatibleDC(dc.GetHDC());
    tempBitmap = ::CreateCompatibleBitmap(dc.GetHDC(), W, H);
    if (tempDC && tempBitmap) {
      tempOld = ::SelectObject(tempDC, tempBitmap);
    } else {
      if (tempBitmap) ::DeleteObject(tempBitmap);
      if (tempDC) ::DeleteDC(tempDC);
      tempDC = nullptr;
      tempBitmap = nullptr;
    }
  }

  HDC cache = base.Cache->GetHDC();
  // Source coordinates must be plain bitmap pixels for the copies below, so the viewport shift is
  // removed here and restored at the end.
  POINT oldOrigin{};
  ::SetViewportOrgEx(cache, 0, 0, &oldOrigin);
  if (drawRingLine) {
    COLORREF colour = RGB(0, 0, 0);
    if (IDrawerDataPane* pane = DataPane()) pane->AdjustColour(RGB(0, 0, 0), &colour);
    HPEN pen = ::CreatePen(PS_SOLID, 1, colour);
    HGDIOBJ oldPen = ::SelectObject(cache, pen);
    ::MoveToEx(cache, ringX, 0, nullptr);
    ::LineTo(cache, ringX, H);
    ::SelectObject(cache, oldPen);
    ::DeleteObject(pen);
  }
  HDC source = cache;
  if (tempDC) {
    ::BitBlt(tempDC, 0, 0, W, H, cache, 0, 0, SRCCOPY);
    POINT oldWindow{};
    ::OffsetWindowOrgEx(tempDC, Rect.left, 0, &oldWindow);
    // Blending takes place for layer 7 alone, limited to the part of its overlay rectangle inside
    // the cache. The layer's alpha applies evenly to all its pixels.
    const PaneLayer& top = layers_[7];
    if (top.OverlayRect && !top.OverlayRect->IsEmpty() && top.Alpha < 255 && top.Cache) {
      const owl::TRect part = Intersect(*top.OverlayRect, cacheRect_);
      if (!part.IsEmpty()) {
        BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(top.Alpha), 0};
        HDC overlay = top.Cache->GetHDC();
        // The overlay's bitmap has the pane's x coordinates through its viewport origin.
        ::AlphaBlend(tempDC, part.left, part.top - Rect.top, part.Width(), part.Height(), overlay, part.left,
                     part.top - Rect.top, part.Width(), part.Height(), bf);
      }
    }
    ::SetWindowOrgEx(tempDC, oldWindow.x, oldWindow.y, nullptr);
    source = tempDC;
  }
  ::BitBlt(dc.GetHDC(), Rect.left, Rect.top, W, H, source, 0, 0, SRCCOPY);
  ::SetViewportOrgEx(cache, oldOrigin.x, oldOrigin.y, nullptr);
  if (tempDC) {
    ::SelectObject(tempDC, tempOld);
    ::DeleteObject(tempBitmap);
    ::DeleteDC(tempDC);
  }
}

// ---------------------------------------------------------------------------------------------
// Scrolling

void ChildPaneBase::ScrollLayers(int dx, bool scrollBitmaps) {
  // With width 400 and dx 30, 370 columns move from 0 to 30 and the left 30 become dirty; with -30
  // they move the other way and the right 30 do. If dx is at least the width, nothing is copied.
  const int W = cacheRect_.Width();
  for (PaneLayer& l : layers_) {
    if (l.FirstDrawer == l.EndDrawer) continue;
    if (scrollBitmaps && l.Alpha == 255 && l.Cache) {
      HDC h = l.Cache->GetHDC();
      POINT old{};
      ::SetViewportOrgEx(h, 0, 0, &old);
      const int H = l.Cache->Height();
      if (dx > 0) {
        if (W - dx > 0) ::BitBlt(h, dx, 0, W - dx, H, h, 0, 0, SRCCOPY);
      } else {
        if (W + dx > 0) ::BitBlt(h, 0, 0, W + dx, H, h, -dx, 0, SRCCOPY);
      }
      ::SetViewportOrgEx(h, old.x, old.y, nullptr);
    }
    // Old damage travels with the picture it belongs to and is cut off at the cache's edges. A
    // translucent layer's bitmap is not moved, only its overlay rectangle.
    auto shift = [&](owl::TRect& r) {
      r.left = std::clamp<LONG>(r.left + dx, cacheRect_.left, cacheRect_.right);
      r.right = std::clamp<LONG>(r.right + dx, cacheRect_.left, cacheRect_.right);
    };
    if (!EmptyHorizontally(l.DirtyRect)) shift(l.DirtyRect);
    if (l.Alpha != 255 && l.OverlayRect) shift(*l.OverlayRect);
    owl::TRect strip = dx > 0 ? owl::TRect(cacheRect_.left, cacheRect_.top, cacheRect_.left + dx, cacheRect_.bottom)
                              : owl::TRect(cacheRect_.right + dx, cacheRect_.top, cacheRect_.right, cacheRect_.bottom);
    if (EmptyHorizontally(l.DirtyRect)) {
      l.DirtyRect = strip;
    } else {
      l.DirtyRect.left = std::min(l.DirtyRect.left, strip.left);
      l.DirtyRect.right = std::max(l.DirtyRect.right, strip.right);
      l.DirtyRect.top = cacheRect_.top;
      l.DirtyRect.bottom = cacheRect_.bottom;
    }
    if (l.Flags & kLayerCached) l.Flags = (l.Flags & ~kLayerDrawn) | kLayerDirty;
  }
}

void ChildPaneBase::ScrollCached(int dx, bool cacheOn) {
  if (dx == 0) return;
  if (cacheOn) {
    // In ring mode the bitmaps stay put, because the changing ring offset does the shifting; only
    // the dirty rectangles move.
    ScrollLayers(dx, !RingMode());
    HandlePendingLayout();
    if (owner_) owner_->InvalidateRect(Rect, false);
  } else if (owner_) {
    owner_->ScrollWindow(Rect, dx);
  }
}

// ---------------------------------------------------------------------------------------------
// Frames

void ChildPaneBase::DrawFrame(owl::TDC& dc) {
  HDC h = dc.GetHDC();
  if (owner_ && (owner_->GeneralStyle() & kPanePrinting)) {
    if (Rect.Height() <= 0 || PaneId < 0) return;
    double p = 3.7795276158179276;
    if (IDrawerDataPane* pane = DataPane()) pane->GetPixelsPerMmX(&dc, &p);
    // The pen is 0.3 mm wide, rounded to whole pixels. The preset of about 3.78 pixels per mm
    // gives 1.63, so 1 pixel; a printer with 23.6 pixels per mm gets 7.
    const int width = static_cast<int>(p * 0.3 + 0.5);
    owl::TRect r = Rect.InflatedBy(owner_->GetBorderWidth(), owner_->GetBorderHeight());
    if (!::RectVisible(h, &r)) return;
    HPEN pen = ::CreatePen(PS_SOLID, width, RGB(0, 0, 0));
    HGDIOBJ old = ::SelectObject(h, pen);
    ::MoveToEx(h, r.left, r.top, nullptr);
    ::LineTo(h, r.left, r.bottom);
    ::MoveToEx(h, r.left, r.bottom, nullptr);
    ::LineTo(h, r.right, r.bottom);
    ::SelectObject(h, old);
    ::DeleteObject(pen);
    return;
  }
  owl::TRect r = Rect.InflatedBy(1, 1);
  if (Rect.Height() > 0) {
    if (::RectVisible(h, &r)) FrameRect3D(dc, r);
  } else {
    // A pane without height has no room for a frame. Its inflated rectangle is filled as a bar in
    // the button colour; opaque text output with no characters does the filling without a brush.
    const COLORREF old = ::SetBkColor(h, ::GetSysColor(COLOR_BTNFACE));
    ::ExtTextOutW(h, r.left, r.top, ETO_OPAQUE, &r, nullptr, 0, nullptr);
    ::SetBkColor(h, old);
  }
}

void FrameRect3D(owl::TDC& dc, const owl::TRect& r) {
  HDC h = dc.GetHDC();
  const COLORREF old = ::SetBkColor(h, RGB(195, 195, 195));
  // Four strips one pixel wide, inside the rectangle: right and bottom are exclusive, so the last
  // column and row start at right - 1 and bottom - 1.
  const RECT parts[] = {
      {r.left, r.top, r.right, r.top + 1},
      {r.left, r.top, r.left + 1, r.bottom},
      {r.right - 1, r.top, r.right, r.bottom},
      {r.left, r.bottom - 1, r.right, r.bottom},
  };
  for (const RECT& p : parts) ::ExtTextOutW(h, p.left, p.top, ETO_OPAQUE, &p, nullptr, 0, nullptr);
  ::SetBkColor(h, old);
}

}  // namespace KymarDraw
