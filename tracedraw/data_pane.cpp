/*
 * Shows recorded or running data as a stack of lanes over one shared time scale, and keeps
 * painting, scrolling, zooming and sampling on the same pixel columns. position_ is the map
 * coordinate at the plot's right edge, so window column x shows coordinate position_ + border + x
 * - width. Paint applies pending changes first, asks the children for stale columns, draws those
 * record by record and, in cached mode, copies the layer caches to the screen. Changes of ratio,
 * settings or record meet in InvalidateLayers, which clamps the position before anything reads it.
 * During sampling the record calls the sink methods, which tell the map before the children.
 */
#include "tracedraw/data_pane.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <pl/menu.h>

#include "foundation/xorv.h"
#include "foundation/rational/rational.h"
#include "framework/services/msgid.h"
#include "quellmar/comments.h"
#include "quellmar/display.h"
#include "quellmar/recordmap.h"
#include "ui/scalestep.h"
#include "tracedraw/scroll_bar_window.h"
#include "tracedraw/time_ticks.h"
#include "tracedraw/zoom_control.h"

namespace KymarDraw {
namespace {

// Thrown by LoadState when either version number in the stream is above 2.
constexpr HRESULT kNewerStateVersion = static_cast<HRESULT>(0xA0048205u);
// The published id of the pane's drawer face (IDrawerDataPane also answers its own).
constexpr GUID kDrawerPaneId = pl::guid("{01959D7F-060B-4884-A857-24FF350948BB}");
// Flag of SetRecord: the children's drawers stay and are attached to the current map instead of
// being removed. It is masked out before the flags go to CreatePixMap.
constexpr DWORD kKeepDrawers = 0x80000000u;
// Flag of SetRecord: the present map and position stay, and the map only gets the new record as
// its data source.
constexpr DWORD kSameMap = 0x40000000u;
constexpr DWORD kPixMapSourceRecord = 0x8000u;
// 96 pixels an inch.
constexpr double kPixelsPerMm = 3.7795276158179276;
// The draw flags of a stored record's block.
constexpr LONG kBlockStored = 0x0A000000;
// ... and of the record being sampled (its drawers keep what they fetched).
constexpr LONG kBlockSampled = static_cast<LONG>(0x82000000u);
// Added to the block flags when the drawing goes into the layer caches and not straight to a
// device context.
constexpr LONG kBlockCached = 0x04000000;
// The bit of the time-format word that every record drawn clears.
constexpr DWORD kFormatDrawn = 0x10000000u;

// Turns a failed result into an exception, so saving or loading ends at the first stream error.
// Success codes other than S_OK, such as S_FALSE, pass.
void Check(HRESULT hr) {
  if (FAILED(hr)) throw XORV(hr);
}

// Holds the pane's lock for a scope (the ratio change may throw on the way).
class PaneLock {
 public:
  explicit PaneLock(ChannelPaneHost& pane) : pane_(pane) { pane_.Lock(); }
  ~PaneLock() { pane_.Unlock(); }
  PaneLock(const PaneLock&) = delete;
  PaneLock& operator=(const PaneLock&) = delete;

 private:
  ChannelPaneHost& pane_;
};

// Makes and deletes its own brush on each call, so no GDI object is left behind. FillRect leaves
// out the right and bottom edges, so rectangles that share an edge do not overlap.
void FillBackground(owl::TDC& dc, const owl::TRect& r, COLORREF colour) {
  HBRUSH brush = ::CreateSolidBrush(colour);
  RECT rc{r.left, r.top, r.right, r.bottom};
  ::FillRect(dc.GetHDC(), &rc, brush);
  ::DeleteObject(brush);
}

}  // namespace

// The record is set while timeScale_ is still null. SetRecord tests for that and then skips the
// work on the children's drawers and the call of InvalidateLayers, which have nothing to act on
// yet.
DataPane::DataPane(IUnknown* record) {
  ::InitializeCriticalSectionAndSpinCount(&lock_, 4000);
  lastWheelTick_ = ::GetTickCount();
  followLatest_ = true;
  if (record) SetRecord(0, record, nullptr);
  timeScale_ = ComRef<TimeScale>::Share(new TimeScale(this));
  timeScale_->RebuildFont();
  dpi_ = ::GetDpiForSystem();
  cachedLayers_ = true;
}

// The order matters: the lanes' strips are detached while everything they may use still exists,
// the sink is unregistered before lanes, time scale and map are released, and the lock goes last
// because the steps before it may still take it.
DataPane::~DataPane() {
  for (auto& lane : lanes_) lane->DetachStrips(0, 0);
  StopNotifications();
  lanes_.clear();
  zoom_.reset();
  scrollBar_.reset();
  timeScale_.Reset();
  map_.Reset();
  record_.Reset();
  ::DeleteCriticalSection(&lock_);
}

// The pane has several interface bases, each with its own pointer, so every face needs its own
// cast. IUnknown is answered through the IOnlineDataSink base each time, because COM callers
// compare that pointer to tell whether two faces belong to one object.
HRESULT DataPane::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid == IID_IUnknown || iid == iid_of<IOnlineDataSink>::value)
    *out = static_cast<IOnlineDataSink*>(this);
  else if (iid == iid_of<ICommentsObserver>::value)
    *out = static_cast<ICommentsObserver*>(this);
  else if (iid == iid_of<ISubject>::value)
    *out = static_cast<ISubject*>(this);
  else if (iid == iid_of<IDrawerDataPane>::value || iid == kDrawerPaneId)
    *out = static_cast<IDrawerDataPane*>(this);
  else
    return E_NOINTERFACE;
  return S_OK;
}

// Unregisters before the source is released, since the call needs the source. Cookie 0 stands for
// no registration, so a second call does nothing.
void DataPane::StopNotifications() {
  if (onlineSource_ && sinkCookie_) onlineSource_->UnregisterSink(sinkCookie_);
  onlineSource_.Reset();
  sinkCookie_ = 0;
}

// ---------------------------------------------------------------------------------------------
// Lanes

ChannelPane* DataPane::CreateLane(LONG index) {
  auto* lane = new ChannelPane(index, this, this, samplingStyle_, laneStyle_, laneValue_);
  lane->LeftChannelKey = kNoDrawerKey;
  lane->RightChannelKey = kNoDrawerKey;
  // Contains bit 0x40000000, which UpdateLaneScale tests: a new lane takes the extent of its left
  // axis from the channel's scaling.
  lane->UnitsFlags = 0xC0000000u;
  return lane;
}

// The objects hear of the lane first; then the lane registers as drag-scale observer with its left
// (1) and right (2) axis. A lane without a left axis registers with neither. Out() releases the
// left axis before the right one is received, so one pointer serves both.
void DataPane::AttachLane(LONG index) {
  ForEachObject([&](IInteractiveObject* o) { o->OnAttachLane(index); });
  ChannelPane* lane = Lane(index);
  if (!lane->LeftAxis()) return;
  ComRef<IUnknown> axis;
  if (SUCCEEDED(GetLaneAxis(index, 1, axis.Out())) && axis) {
    auto face = QueryFace<IGraphAxis>(axis.get());
    if (face) face->Advise(static_cast<IDragScaleObserver*>(lane), 0);
  }
  if (SUCCEEDED(GetLaneAxis(index, 2, axis.Out())) && axis) {
    auto face = QueryFace<IGraphAxis>(axis.get());
    if (face) face->Advise(static_cast<IDragScaleObserver*>(lane), 0);
  }
}

void DataPane::DetachLane(LONG index) {
  ForEachObject([&](IInteractiveObject* o) { o->OnDetachLane(index); });
}

// Lanes are removed from the end, so the indexes of the others stay valid: going from 4 to 2 drops
// lane 3, then lane 2. New lanes get windows here only when the pane is already attached;
// otherwise Attach gives them theirs later.
HRESULT DataPane::SetLaneCount(LONG count) {
  if (count < 0) return E_INVALIDARG;
  const LONG n = GetLaneCount();
  if (count == n) return S_OK;
  for (LONG i = n - 1; i >= count; --i) {
    // The lane is still in lanes_ while its strips detach and the objects are told, so they can
    // still look it up by its index. Only then is it removed.
    lanes_[static_cast<size_t>(i)]->DetachStrips(0, 0);
    DetachLane(i);
    lanes_.pop_back();
  }
  for (LONG i = n; i < count; ++i) {
    lanes_.push_back(ComRef<ChannelPane>::Share(CreateLane(i)));
    if (parent_ && own_) {
      Lane(i)->AttachWindows(parent_, reinterpret_cast<LONGLONG>(own_));
      AttachLane(i);
    }
  }
  LayoutLanes();
  ForEachObject([&](IInteractiveObject* o) { o->OnLaneCount(count); });
  pending_ |= kPendingAllLayers;
  return S_OK;
}

// The low 32 bits of the reference hold the channel; the high 32 bits hold the kind, which
// SetSource tests.
LONG DataPane::LaneChannel(LONG lane) {
  return static_cast<LONG>(static_cast<uint32_t>(LaneChannelReference(lane)));
}

LONGLONG DataPane::LaneChannelReference(LONG lane) {
  // Lane i shows channel i.
  return static_cast<LONGLONG>(KymarMakeChannelRef(ValidLane(lane) ? lane : static_cast<LONG>(0x80000000u)));
}

// Puts the drawer into lane 0, so at least one lane must exist. It gets the map before the lane
// takes it, and afterwards the whole lane is marked, since its cached layers do not contain the
// new drawer's output.
HRESULT DataPane::AddDrawer(IKymarRecordDrawer* drawer) {
  if (lanes_.empty()) return E_INVALIDARG;
  if (drawer) drawer->AttachPixMap(0, map_.get());
  const HRESULT hr = Lane(0)->AddDrawer(0, drawer, 255);
  // A drawer added while a record is being sampled hears of that record's start.
  if (drawer && inRecord_) drawer->OnRecordStart(recordIndex_, recordStartFlags_, 0);
  pending_ |= kPendingAllLayers;
  Lane(0)->MarkAllLayersDirty();
  InvalidateRect(Lane(0)->Rect, false);
  return hr;
}

// The window handles are stored first because the control factories look up parent_. When the
// parent has no owl window both factories return null, and the rest of the pane works without
// controls. The lanes are attached before the objects get the map and OnAttach, so an object finds
// the lanes complete.
HRESULT DataPane::Attach(HWND parent, HWND own) {
  if (lanes_.empty()) lanes_.push_back(ComRef<ChannelPane>::Share(CreateLane(0)));
  parent_ = parent;
  own_ = own;
  scrollBar_ = CreateScrollBarControl();
  zoom_ = CreateZoomControl(controlStyle_);
  // Passing the current value changes no state; it only brings the button of the new zoom control
  // in line.
  ChangeFollowLatest(followLatest_, true);
  timeScale_->EnsureLabelDrawer();
  for (LONG i = 0; i < GetLaneCount(); ++i) {
    Lane(i)->AttachWindows(parent, reinterpret_cast<LONGLONG>(own));
    AttachLane(i);
  }
  if (zoom_) zoom_->SetRatio(ratio_);
  ForEachObject([&](IInteractiveObject* o) { o->SetPixMap(map_.get()); });
  ForEachObject([](IInteractiveObject* o) { o->OnAttach(); });
  return S_OK;
}

std::unique_ptr<ScrollBar> DataPane::CreateScrollBarControl() {
  owl::TWindow* parent = parent_ ? owl::GetWindowPtr(parent_) : nullptr;
  return parent ? ScrollBarWin::Make(*parent, *this) : nullptr;
}

std::unique_ptr<ZoomControl> DataPane::CreateZoomControl(DWORD controlStyle) {
  owl::TWindow* parent = parent_ ? owl::GetWindowPtr(parent_) : nullptr;
  return parent ? ZoomControlWin::Make(*parent, *this, controlStyle) : nullptr;
}

// The control's window is already being deleted by its parent, so the pane only gives up
// ownership. A reset() here would delete the control a second time.
void DataPane::ControlGone(const ControlBase* control) {
  if (control && scrollBar_.get() == control) static_cast<void>(scrollBar_.release());
  if (control && zoom_.get() == control) static_cast<void>(zoom_.release());
}

// Detaches the lanes' strips only; controls, map and record stay with the pane until it is
// destroyed or they are replaced.
HRESULT DataPane::Detach() {
  for (auto& lane : lanes_) lane->DetachStrips(0, 0);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Record

HRESULT DataPane::SetRecord(DWORD flags, IUnknown* record, const LONGLONG* start) {
  // These belong to the old record: its running record, a scroll in progress and its data
  // notifications. They end before record_ is replaced, because the sink has to be unregistered
  // from the source it was registered with.
  inRecord_ = false;
  scrolling_ = false;
  StopNotifications();
  // The new reference is taken before the assignment releases the old one, so setting the same
  // record again cannot destroy it on the way.
  if (record) record->AddRef();
  record_ = ComRef<IUnknown>::Adopt(record);
  if (!record) {
    position_ = 0;
  } else if (!(flags & kSameMap)) {
    auto maps = QueryFace<IKymarRecordMaps>(record);
    if (!maps) return E_NOINTERFACE;
    // The map is received in a local and moved to map_ only on success, so a failure leaves the
    // old map in place. It gets the pane's ratio before it is asked for any coordinate, since
    // coordinates are columns at a ratio.
    ComRef<IRecordDataPixMap> map;
    const HRESULT hr = maps->CreatePixMap(flags & ~kKeepDrawers, map.Out());
    if (FAILED(hr)) return hr;
    map_ = std::move(map);
    map_->SetRatio(&ratio_);
    position_ = start ? *start : 0;
    // The record tells the pane of the data sampled into it.
    if (auto source = QueryFace<IKymarOnlineSource>(record)) {
      // Only a non-zero cookie is kept, because StopNotifications reads 0 as not registered.
      DWORD cookie = 0;
      if (SUCCEEDED(source->RegisterSink(static_cast<IOnlineDataSink*>(this), &cookie)) && cookie) {
        onlineSource_ = std::move(source);
        sinkCookie_ = cookie;
      }
    }
  } else if (map_) {
    map_->SetDataSource(kPixMapSourceRecord, record);
  }
  // Without a record the children keep their drawers.
  if (record && timeScale_) {
    std::vector<ChildPaneBase*> children{timeScale_.get()};
    for (auto& lane : lanes_) children.push_back(lane.get());
    for (ChildPaneBase* child : children) {
      // With kKeepDrawers each drawer is given the current map, so that none keeps working with
      // the replaced one. Without it the drawers are removed, and the time scale's label drawer is
      // provided again below.
      if (flags & kKeepDrawers) {
        for (uint32_t i = 0; i < child->DrawerCount(); ++i) child->DrawerAt(i)->AttachPixMap(flags, map_.get());
      } else {
        child->RemoveDrawers(0, kNoDrawerKey);
      }
    }
    if (!(flags & kKeepDrawers)) timeScale_->EnsureLabelDrawer();
  }
  ForEachObject([&](IInteractiveObject* o) { o->SetPixMap(map_.get()); });
  // The top bit makes InvalidateLayers refresh the lane titles as well, and its clamp brings a
  // start position beyond the new data back to their end.
  if (!(flags & kSameMap) && timeScale_) InvalidateLayers(0xFF000003u);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Layout

int DataPane::ScaleReserve() const {
  // The height kept free below the lanes: the time scale with a border above and below it, or 0
  // while there is no time scale.
  return timeScale_ ? 2 * GetBorderHeight() + timeScale_->Height : 0;
}

// The widest axis on each side sets the column for the whole pane, so the plots of the lanes line
// up. The print target's device context is used when there is one, otherwise null. An axis that
// cannot be measured does not widen the column.
void DataPane::MeasureAxisColumns(LONG* leftWidth, LONG* rightWidth) {
  owl::TDC* target = nullptr;
  GetPrintTarget(&target);
  HDC dc = target ? target->GetHDC() : nullptr;
  LONG left = 0, right = 0;
  for (auto& lane : lanes_) {
    LONG w = 0;
    if (lane->LeftAxis() && !(lane->LaneFlags & kLaneNoLeftPlacement) &&
        SUCCEEDED(lane->LeftAxis()->MeasureMargin(axisGap_, dc, 0, &w)))
      left = std::max(left, w);
    w = 0;
    if (lane->RightAxis() && SUCCEEDED(lane->RightAxis()->MeasureMargin(axisGap_, dc, 0, &w)))
      right = std::max(right, w);
  }
  *leftWidth = left;
  *rightWidth = right;
}

// Works from the outside in: the axis columns are measured, and the pane's window takes what
// remains between them and above the zoom control. With an outer rectangle from 0 to 800, columns
// of 50 and 30 and no minimum widths, the window runs from 50 to 770. The width is held at 0 when
// the columns need more than there is.
HRESULT DataPane::Place(const owl::TRect& outer) {
  outer_ = outer;
  const int zoomHeight = ZoomControlSize().cy;
  if (lanes_.empty()) return S_OK;
  // MoveWindow can lead back into Resize and AxisTextChanged. Both test placing_ and then do not
  // start another placement; the destructor clears it on every way out.
  struct Placing {
    bool& flag;
    explicit Placing(bool& f) : flag(f) { flag = true; }
    ~Placing() { flag = false; }
  } placing(placing_);
  LONG left = 0, right = 0;
  MeasureAxisColumns(&left, &right);
  leftColumn_ = left;
  rightColumn_ = right;
  const int width = std::max<LONG>(0, outer.right - std::max(leftMinimum_, left) - std::max(rightMinimum_, right) - outer.left);
  const owl::TRect window(outer.left + left, outer.top, outer.left + left + width, outer.bottom - zoomHeight);
  MoveWindow(window.left, window.top, window.Width(), window.Height(), true);
  // The controls move without drawing where they were: when the window moved or took another
  // size, the rectangles of the pane (before and now) are drawn again with what lies in them.
  if (parent_ && window != placedWindow_) {
    const RECT now = outer, before = placedOuter_;
    if (!placedOuter_.IsEmpty()) ::RedrawWindow(parent_, &before, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    ::RedrawWindow(parent_, &now, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
  }
  placedWindow_ = window;
  placedOuter_ = outer;
  return S_OK;
}

void DataPane::AxisTextChanged(LONG) {
  // Only a pane placed in a rectangle has columns to keep; the layout of a placement under way
  // changes no texts that matter to it.
  if (placing_ || lanes_.empty() || outer_.IsEmpty()) return;
  LONG left = 0, right = 0;
  MeasureAxisColumns(&left, &right);
  // A new text that leaves both columns as wide as before needs no move, so the window is placed
  // again only when a width differs.
  if (left != leftColumn_ || right != rightColumn_) Place(outer_);
}

HRESULT DataPane::GetPlacement(owl::TRect* outer) const {
  if (!outer) return E_POINTER;
  *outer = outer_;
  return S_OK;
}

HRESULT DataPane::Resize(const owl::TSize& size) {
  // Every window is sized again when the display's DPI changes: the time scale then takes the
  // font of the new DPI (and its height), and a placed pane measures its axis columns again.
  const UINT dpi = ::GetDpiForSystem();
  const bool dpiChanged = dpi != dpi_;
  dpi_ = dpi;
  if (dpiChanged && timeScale_) timeScale_->RebuildFont();
  // Stored before PlotWidth is asked for, and the ring offset is set to the full plot width
  // because the layers are marked for a complete redraw: the cached columns then start without a
  // wrap.
  layoutPending_ = true;
  size_ = size;
  ringOffset_ = PlotWidth();
  MarkAllLayersDirty();
  LayoutLanes();
  PlaceControls();
  // An object that lays the lanes out itself says so; otherwise they are laid out again with
  // the controls in place.
  if (!ObjectsSized(SIZE{size.cx, size.cy})) LayoutLanes();
  pending_ |= kPendingFullRedraw;
  // Not from inside a placement, whose MoveWindow may have caused this very call; Place and Resize
  // would otherwise call each other.
  if (dpiChanged && !placing_ && !outer_.IsEmpty() && !lanes_.empty()) Place(outer_);
  return S_OK;
}

// Rectangles given through SetLaneRects are used while their number equals the number of lanes.
// After a change of the lane count they no longer match, and the height is divided evenly.
void DataPane::LayoutLanes() {
  const LONG n = GetLaneCount();
  if (n == 0) return;
  if (laneTops_.size() == static_cast<size_t>(n)) {
    SetLaneRects(laneTops_, laneHeights_);
    return;
  }
  const int bx = GetBorderWidth(), by = GetBorderHeight();
  const int reserve = ScaleReserve();
  // For height 600, 2 lanes, border 2 and a reserve of 24, h is 284. Lane 0 runs from 2 to 286,
  // lane 1 from 290 to 574 and the time scale from 578 to 598. The last lane ends at a fixed
  // bottom, so it takes up the rounding of the others.
  const double h = static_cast<double>(size_.cy - n * 2 * by - reserve) / n;
  double top = by;
  for (LONG i = 0; i < n; ++i) {
    const double bottom = i == n - 1 ? size_.cy - by - reserve : top + h + 0.5;
    const owl::TRect r(bx, static_cast<int>(top), size_.cx - bx, static_cast<int>(bottom));
    Lane(i)->SetLayout(i == 0 ? static_cast<LONG>(0x80000000u) : 0, origin_, r, leftColumn_, rightColumn_, bx);
    top += static_cast<int>(h) + 2 * by;
  }
  if (timeScale_)
    timeScale_->SetLayout(0, origin_, owl::TRect(bx, static_cast<int>(top), size_.cx - bx, size_.cy - by));
}

HRESULT DataPane::SetLaneRects(const std::vector<LONG>& tops, const std::vector<LONG>& heights) {
  Lock();
  const int reserve = ScaleReserve();
  // LayoutLanes passes these members themselves. Assigning a vector to itself leaves it unchanged,
  // so both ways in can share this code, and the stored rectangles are applied again on the next
  // resize.
  laneTops_ = tops;
  laneHeights_ = heights;
  const LONG n = GetLaneCount();
  // When the lists are shorter than the number of lanes, the remaining lanes keep their layout.
  const size_t entries = std::min(tops.size(), heights.size());
  bool flagged = false;
  LONG lastBottom = 0;
  for (LONG i = 0; i < n && static_cast<size_t>(i) < entries; ++i) {
    const LONG top = tops[static_cast<size_t>(i)];
    const LONG height = heights[static_cast<size_t>(i)];
    // The last lane is stretched to just above the time scale whatever height was given, except
    // for height 0, which keeps it collapsed.
    const LONG bottom = i == n - 1 ? (height ? size_.cy - reserve - 1 : top)
                                   : static_cast<LONG>(top + height + 0.5);
    const owl::TRect r(1, top, size_.cx - GetBorderWidth(), bottom);
    LONG position = 0;
    // The first lane with a visible area gets the flag that LayoutLanes gives to lane 0, so a
    // collapsed lane is passed over.
    if (!flagged && r.Width() >= 1 && r.Height() >= 1) {
      position = static_cast<LONG>(0x80000000u);
      flagged = true;
    }
    Lane(i)->SetLayout(position, origin_, r, leftColumn_, rightColumn_, GetBorderWidth());
    TellLaneRect(i, r);
    lastBottom = bottom;
  }
  if (timeScale_)
    timeScale_->SetLayout(0, origin_,
                          owl::TRect(1, lastBottom + GetBorderHeight(), size_.cx - GetBorderWidth(),
                                     size_.cy - GetBorderHeight()));
  pending_ |= kPendingFullRedraw;
  InvalidateRect(owl::TRect(0, 0, size_.cx, size_.cy), false);
  Unlock();
  return S_OK;
}

// Gives a lane index, kHitTimeScale or kHitNone. The left and right borders hit nothing, and the
// time scale is asked before the lanes.
LONG DataPane::HitTest(POINT p) const {
  const int bx = GetBorderWidth();
  if (p.x < bx || p.x >= size_.cx - bx || p.y < 0 || p.y >= size_.cy) return kHitNone;
  if (timeScale_ && timeScale_->HitTest(p)) return kHitTimeScale;
  for (LONG i = 0; i < static_cast<LONG>(lanes_.size()); ++i)
    if (Lane(i)->HitTest(p)) return i;
  return kHitNone;
}

void DataPane::InvalidateChildrenForLayout() {
  // Only the screen areas are invalidated. Unlike MarkAllLayersDirty this leaves the layers' state
  // alone, so layers that are up to date are not drawn again.
  if (timeScale_) InvalidateRect(timeScale_->Rect, false);
  for (auto& lane : lanes_) InvalidateRect(lane->Rect, false);
  layoutPending_ = false;
}

// ---------------------------------------------------------------------------------------------
// Invalidation

void DataPane::MarkAllLayersDirty() {
  // Both steps are needed for each child: a dirty layer is drawn again only during a paint, and
  // the invalidated rectangle brings that paint about.
  Lock();
  if (timeScale_) {
    timeScale_->MarkAllLayersDirty();
    InvalidateRect(timeScale_->Rect, false);
  }
  for (auto& lane : lanes_) {
    lane->MarkAllLayersDirty();
    InvalidateRect(lane->Rect, false);
  }
  Unlock();
}

void DataPane::InvalidateAll() {
  if (zoom_) zoom_->Invalidate();
  if (scrollBar_) scrollBar_->Invalidate();
  MarkAllLayersDirty();
}

// Keeps the right edge between the plot width and the data's length. With a plot of 800 columns,
// position 200 in 5000 columns of data becomes 800, so the view starts at the data's start; with
// only 300 columns of data the result is 300 and the trace ends at the plot's right edge.
void DataPane::ClampPosition() {
  ringOffset_ = PlotWidth();
  MarkAllLayersDirty();
  const LONGLONG length = DataLength();
  const LONGLONG w = PlotWidth();
  if (length < position_)
    position_ = length;
  else if (position_ < w)
    position_ = std::min(w, length);
}

void DataPane::RefreshLaneTitles() {
  const LONGLONG right = position_, left = std::max<LONGLONG>(0, position_ - PlotWidth());
  LONGLONG first = 0, last = 0;
  // With no map, or no data at the left edge, the lanes are told kNoRecord and their axes keep the
  // scale they have.
  if (!map_ || map_->PositionAt(left, &first) != S_OK) {
    for (auto& lane : lanes_) lane->RefreshTitle(kNoRecord, kNoRecord);
    return;
  }
  // position_ is one past the last visible column, hence right - 1; the maximum keeps an empty
  // view from asking left of its start. The answer packs the record index into the high 32 bits,
  // which the loop below takes out.
  map_->PositionAt(std::max<LONGLONG>(left, right - 1), &last);
  ComRef<IUnknown> source;
  map_->GetDataSource(source.Out());
  auto accessor = QueryFace<IKymarRecordData>(source.get());
  for (LONG i = 0; i < GetLaneCount(); ++i) {
    // The record that RefreshTitle returns is the one whose scaling then sets the lane's axis, so
    // title and scale belong together.
    const LONG record = Lane(i)->RefreshTitle(static_cast<LONG>(first >> 32), static_cast<LONG>(last >> 32));
    UpdateLaneScale(accessor.get(), record, i);
  }
}

// True means there is nothing left to do, also for a lane that does not scale itself or an extent
// that is empty. False means the lane, the accessor or the channel's scaling was not available,
// and the axis is unchanged.
bool DataPane::UpdateLaneScale(IKymarRecordData* accessor, LONG record, LONG lane) {
  if (!ValidLane(lane)) return false;
  ChannelPane* p = Lane(lane);
  if (!(p->UnitsFlags & 0x40000000u)) return true;
  if (!accessor) return false;
  KymarScaling scaling{1.0, 0.0};
  if (FAILED(accessor->GetChannelScaling(KeyKind(p->LeftChannelKey) | 0x2000u, record, KeyChannel(p->LeftChannelKey),
                                         &scaling)))
    return false;
  // The full raw range, -32000 to 32000, in the channel's units.
  double top = (32000.0 + scaling.offset) * scaling.factor;
  // The offset is added to the raw value before the factor applies: factor 0.01 and offset 100
  // give 321 at the top and -319 at the bottom. A factor of 0 makes both ends equal, and such an
  // extent is not given to the axis.
  double bottom = (scaling.offset - 32000.0) * scaling.factor;
  if (top == bottom) return true;
  const LONG prefix = p->LeftPrefix.Index;
  // For prefix indexes 0, 1 and 8 the extent goes to the axis without the prefix factor.
  if (prefix != 0 && prefix != 1 && prefix != 8) {
    top *= p->LeftPrefix.Factor;
    bottom *= p->LeftPrefix.Factor;
  }
  if (p->LeftAxis()) {
    ComRef<IUnknown> strip;
    p->GetLeftStrip(strip.Out());
    if (auto axis = QueryFace<IGraphAxis>(strip.get())) {
      const ZELAxisWindow extent{top, bottom};
      axis->SetExtent(&extent);
    }
  }
  return true;
}

HRESULT DataPane::SetSource(IUnknown* source, IUnknown* settingsStore, LONG value) {
  if (auto settings = QueryFace<ILaneDisplaySettings>(source)) {
    COLORREF colour = background_;
    if (SUCCEEDED(settings->GetColour(ZEL_COLOUR_BACKGROUND, 0, &colour))) background_ = colour;
  }
  PaneLock lock(*this);
  for (ChildPaneBase* child : Children()) child->ApplySettings(source, settingsStore, value);
  // Cleared for every lane first, so a lane whose number the source does not give reports 0 and
  // not the number from earlier settings.
  channelNumbers_.assign(lanes_.size(), 0);
  auto settings = QueryFace<ILaneDisplaySettings>(source);
  for (LONG i = 0; i < GetLaneCount(); ++i) {
    const LONGLONG reference = LaneChannelReference(i);
    // A reference of kind 4 has number 0; the source is not asked.
    if (static_cast<DWORD>(static_cast<ULONGLONG>(reference) >> 32) == 4) continue;
    LONG number = 0;
    const auto channel = static_cast<LONG>(static_cast<uint32_t>(reference));
    if (settings && SUCCEEDED(settings->GetChannelNumber(ZEL_CHANNEL_NUMBER_SHOWN, channel, &number)))
      channelNumbers_[static_cast<size_t>(i)] = number;
  }
  ForEachObject([&](IInteractiveObject* o) { o->ApplySettings(source, settingsStore, value); });
  // The time at the centre column stays there (the settings may change the map's gaps).
  const int bx = GetBorderWidth();
  // The coordinate shown at window column cx / 2. With width 804, border 2, plot width 800 and
  // position 5000 it is 4600; adding half the plot width below gives 5000 again when the map has
  // not changed. A negative value lies left of the data and is not looked up.
  const LONGLONG centre = position_ + bx - size_.cx + size_.cx / 2;
  KymarMapPosition at{0, 0};
  if (centre >= 0 && map_ && map_->Locate(centre, &at, nullptr) == S_OK) {
    ApplyRatio(ratio_);
    if (IsFollowingLatest()) {
      position_ = DataLength();
    } else {
      LONGLONG v = 0;
      if (SUCCEEDED(map_->CoordinateOf(&at, &v))) position_ = v + (PlotWidth() + 1) / 2;
    }
    InvalidateLayers(kPendingAllLayers);
  }
  MarkAllLayersDirty();
  return S_OK;
}

// The event lives on this stack frame, so an observer that needs it after the call must copy it.
// When no id can be had for the notification, nothing is sent.
void DataPane::NotifyLaneEvent(LONG lane, LONG value, LONGLONG detail, IUnknown*) {
  struct LaneEvent {
    LONG channel;
    LONG value;
    LONGLONG detail;
  } const event{LaneChannel(lane), value, detail};
  if (const DWORD id = MakeRegistryId(kAutoScaleNotifyGuid, 46)) ZELSubject::Notify(id, &event);
}

void DataPane::NotifyScalingChanged(LONG lane) {
  ForEachObject([&](IInteractiveObject* o) { o->OnScalingChanged(lane); });
}

void DataPane::SetTimeFormatFlags(DWORD flags) {
  timeFormat_ = flags;
  ForEachObject([&](IInteractiveObject* o) { o->SetTimeFormat(0, flags); });
}

void DataPane::OnLButtonDblClk(UINT keys, POINT point) {
  ForEachObject([&](IInteractiveObject* o) { o->OnLButtonDblClk(point, keys); });
}

void DataPane::NotifyMouseLeave() {
  ForEachObject([](IInteractiveObject* o) { o->OnMouseLeave(); });
}

void DataPane::NotifyObjects(LPARAM a, LPARAM b, LPARAM c) {
  ForEachObject([&](IInteractiveObject* o) { o->Notify(a, b, c); });
}

void DataPane::Notify(const GUID& kind, WORD sub, const void* data, size_t) {
  if (const DWORD id = MakeRegistryId(kind, sub)) ZELSubject::Notify(id, data);
}

// Draws one layer of one lane, or of every lane with -1, outside the normal paint. Layer 0 is a
// special case: it draws nothing new and only copies the caches to dc. Without dc the drawing goes
// into the caches, so that works in cached mode only.
void DataPane::RedrawLayer(LONG layer, bool clear, LONG flags, owl::TDC* dc, LONG lane, bool markDirty) {
  PaneLock lock(*this);
  const bool cached = UseCachedLayers();
  if (layer == 0) {
    if (!dc || !cached) return;
    if (lane == -1)
      BlitCachedLayers(*dc);
    else if (ValidLane(lane))
      Lane(lane)->BlitCachedLayers(*dc, ringOffset_, autoFollow_ && IsFollowingLatest());
    return;
  }
  if (!dc && !cached) return;
  std::vector<ChannelPane*> targets;
  if (lane == -1)
    for (auto& l : lanes_) targets.push_back(l.get());
  else if (ValidLane(lane))
    targets.push_back(Lane(lane));
  if (targets.empty() || !map_) return;
  LONG drawFlags = flags;
  if (!dc) drawFlags |= kBlockCached;
  if (!clear) drawFlags |= 0x400000;
  const int bx = GetBorderWidth();
  // The coordinate at the plot's left edge. It is negative while the data do not fill the plot;
  // the start then moves right by the missing columns. With width 804, border 2 and position 300,
  // from is -500, so drawing starts at column 502 with coordinate 0.
  LONGLONG from = position_ + bx + bx - size_.cx;
  LONG x = bx;
  if (from < 0) {
    x += static_cast<LONG>(-from);
    from = 0;
  }
  KymarMapPosition located{0, 0};
  LONGLONG recordEnd = 0;
  if (map_->Locate(from, &located, &recordEnd) != S_OK) return;
  // The range ends with the record at the left edge, because the timing and ticks fetched below
  // hold for one record.
  const LONGLONG to = std::min(position_, recordEnd);
  if (to <= from) return;
  KymarRecordTiming timing{};
  double secondsPerColumn = 0, origin = 0;
  if (map_->GetRecordTiming(0, &located, sizeof timing, &timing, &secondsPerColumn, &origin) != S_OK) return;
  TimeTickInfo ticks;
  ticks.Init();
  ticks.FormatWord = timeFormat_ & ~kFormatDrawn;
  ticks.SetStep(secondsPerColumn, kPixelsPerMm);
  ticks.FirstTick(origin, timing, secondsPerColumn, nullptr);
  ORV::Bitset only;
  if (layer < kLayerCount) only.Set(static_cast<unsigned>(layer), true);
  for (ChannelPane* target : targets) {
    if (layer < kLayerCount) {
      PaneLayer& l = target->Layer(static_cast<int>(layer));
      l.DirtyRect = target->CacheRect();
      if (markDirty) l.Flags = (l.Flags & ~kLayerDrawn) | kLayerDirty;
    }
    int left = 0, right = 0;
    target->UpdateColumns(nullptr, drawFlags, left, right, dc);
    const owl::TRect update(x, target->Rect.top, x + static_cast<LONG>(to - from), target->Rect.bottom);
    target->DrawBlock(dc, from, to, {located.offset, located.record}, x, update, drawFlags, &ticks, &timing, only);
  }
}

// The order matters: the children learn of the change first, then the position is clamped, and
// only then do the scroll bar, the titles and the view handlers read it. The interactive objects
// come after the children, so they find the new state. The final InvalidateAll asks for the paint
// that shows it.
void DataPane::InvalidateLayers(DWORD flags) {
  if (timeScale_) timeScale_->OnDisplayChanged(flags);
  for (auto& lane : lanes_) lane->OnDisplayChanged(flags);
  ClampPosition();
  UpdateScrollBar();
  if (flags & 0x80000000u) RefreshLaneTitles();
  if (timeScale_) timeScale_->OnViewChanged(flags);
  for (auto& lane : lanes_) {
    // This reference keeps the lane alive through the call even if its handler takes the lane out
    // of lanes_.
    ComRef<ChannelPane> held = lane;
    held->OnViewChanged(flags);
  }
  ForEachObject([&](IInteractiveObject* o) { o->OnRefresh(flags); });
  InvalidateAll();
}

// Joins the pane's own pending flags with those of the map and says whether there were any. Paint
// calls this before it asks for stale columns, because the changes may move the view and mark
// layers.
bool DataPane::ApplyPendingChanges() {
  if (!map_) return false;
  DWORD mapFlags = 0;
  map_->GetChangeFlags(&mapFlags);
  const DWORD pending = pending_ | mapFlags;
  if (pending == 0) return false;
  if (pending & kPendingAllLayers) InvalidateLayers(pending);
  leftAxisRefresh_ = ORV::Bitset();
  rightAxisRefresh_ = ORV::Bitset();
  map_->ClearChangeFlags(0, 0, pending);
  // Only the bits handled here are cleared. A flag newly raised while InvalidateLayers ran, and
  // not among them, stays for the next paint.
  pending_ &= ~pending;
  return true;
}

// Marks for redraw the columns a comment covers. Place and channel come from the comment object,
// through either of its two faces; with a bare position the channel stays -1, which stands for
// every lane and the time scale.
void DataPane::InvalidateComment(const KymarRecordPosition* position, IUnknown* comment) {
  const LONG W = PlotWidth();
  if (W <= 0 || !map_) return;
  KymarRecordPosition at{0, 0};
  LONG channel = -1;
  if (auto host = QueryFace<IKymarComment>(comment)) {
    if (FAILED(host->GetPosition(&at)) || FAILED(host->GetChannel(&channel))) return;
  } else if (auto mark = QueryFace<IKymarCommentMark>(comment)) {
    if (FAILED(mark->GetPosition(&at)) || FAILED(mark->GetChannel(&channel))) return;
  } else if (position) {
    at = *position;
  } else {
    return;
  }
  LONG lane = -1;
  if (channel != -1) {
    for (LONG i = 0; i < GetLaneCount() && lane < 0; ++i)
      if (LaneChannel(i) == channel) lane = i;
    // The comment's channel is shown in no lane, so nothing on the screen changes.
    if (lane < 0) return;
  }
  LONGLONG coordinate = 0;
  if (FAILED(map_->CoordinateOfTime(0, at, 0, 0.0, &coordinate))) return;
  if (commentHalfWidth_ < 0) {
    // The widest left margin of the comment drawers (z-order keys 1025 to 1536). The marks are
    // drawn in the lanes, so the lanes' drawers count as well as the time scale's; without any
    // such drawer nothing is kept and the next call asks again.
    LONG widest = -1;
    for (ChildPaneBase* child : Children())
      for (uint32_t i = 0; i < child->DrawerCount(); ++i) {
        IKymarRecordDrawer* d = child->DrawerAt(i);
        LONG z = 0;
        if (FAILED(d->GetZOrder(&z)) || z < 1025 || z > 1536) continue;
        LONG flags = 0, left = 0, right = 0;
        if (SUCCEEDED(d->GetExtent(0, &flags, &left, &right, nullptr))) widest = std::max(widest, left);
      }
    if (widest < 0) return;
    commentHalfWidth_ = widest;
  }
  const LONG half = commentHalfWidth_;
  const int bx = GetBorderWidth();
  // From map coordinate to window column, with position_ falling on the right border. For width
  // 804, border 2 and position 5000, coordinate 4900 lies at column 702. A mark whose centre is
  // just outside the plot still counts, as half of it may reach in.
  const LONGLONG x = coordinate - position_ + size_.cx - bx;
  if (x < bx - half || x > W + half) return;
  // The mark's label runs to the right of the mark, wider than the half-width: everything from
  // the mark to the plot's right edge is drawn again, or the label would be cut off.
  const int left = static_cast<int>(x - half);
  const int right = static_cast<int>(std::max<LONGLONG>(x + half, size_.cx - bx));
  PaneLock lock(*this);
  if (lane >= 0) {
    Lane(lane)->InvalidateColumns(left, right);
  } else {
    for (ChildPaneBase* child : Children()) child->InvalidateColumns(left, right);
  }
}

// ---------------------------------------------------------------------------------------------
// Painting

void DataPane::Paint(owl::TDC& dc, const owl::TRect& paint, HRGN update) {
  // Runs under the pane's lock from the pending changes to the last copy, so the columns reported
  // by the children still fit position_ when they are drawn.
  if (!drawingEnabled_ || paint.IsEmpty()) return;
  Lock();
  ForEachObject([](IInteractiveObject* o) { o->BeforePaint(); });
  ApplyPendingChanges();
  const bool cached = UseCachedLayers();
  int first = 0, last = 0;
  bool any = false;
  std::vector<ChildPaneBase*> children;
  if (timeScale_) children.push_back(timeScale_.get());
  for (auto& lane : lanes_) children.push_back(lane.get());
  for (ChildPaneBase* child : children) {
    int l = 0, r = 0;
    // Each child reports its stale columns as l to r, with r excluded. Their union is drawn for
    // the whole pane in one pass, since the blocks and ticks are the same for every child.
    child->UpdateColumns(update, cached ? kBlockCached : 0, l, r, &dc);
    child->DrawFrame(dc);
    if (l >= r) continue;
    first = any ? std::min(first, l) : l;
    last = any ? std::max(last, r) : r;
    any = true;
  }
  if (!cached) {
    DrawRange(dc, paint, first, last);
  } else {
    bool dirty = false;
    for (ChildPaneBase* child : children)
      for (int i = 0; i < kLayerCount; ++i) dirty = dirty || !child->Layer(i).DirtyRect.IsEmpty();
    // When no layer is dirty, for example after the window was merely uncovered, copying the
    // caches is enough and no drawer runs.
    if (dirty)
      DrawRange(dc, owl::TRect(GetBorderWidth(), 0, size_.cx - GetBorderWidth(), size_.cy), first, last);
    BlitCachedLayers(dc);
  }
  // The objects draw last and directly on the target, so they lie over the lanes and leave no
  // trace in the caches.
  DrawObjects(dc.GetHDC(), RECT{paint.left, paint.top, paint.right, paint.bottom});
  layoutPending_ = false;
  Unlock();
}

void DataPane::BlitCachedLayers(owl::TDC& dc) {
  const bool ringLine = autoFollow_ && IsFollowingLatest();
  if (timeScale_) timeScale_->BlitCachedLayers(dc, ringOffset_, ringLine);
  for (auto& lane : lanes_) lane->BlitCachedLayers(dc, ringOffset_, ringLine);
}

// Draws the window columns from firstColumn up to, but without, lastColumn. The span is split
// where a record ends, because each record has its own timing and therefore its own ticks.
void DataPane::DrawRange(owl::TDC& dc, const owl::TRect& rect, LONG firstColumn, LONG lastColumn) {
  if (rect.IsEmpty()) return;
  const int bx = GetBorderWidth();
  LONGLONG from = position_ + bx + firstColumn - size_.cx;
  const LONGLONG to = position_ + bx + lastColumn - size_.cx;
  LONG x = firstColumn;
  if (from < 0) {
    x += static_cast<LONG>(-from);
    from = 0;
  }
  ORV::Bitset layers;
  for (int i = 0; i < kLayerCount; ++i) layers.Set(i, true);
  const bool cached = UseCachedLayers();
  std::vector<ChildPaneBase*> children;
  if (timeScale_) children.push_back(timeScale_.get());
  for (auto& lane : lanes_) children.push_back(lane.get());

  KymarMapPosition located{0, 0};
  LONGLONG recordEnd = 0;
  if (!lanes_.empty() && map_ && from < to && map_->Locate(from, &located, &recordEnd) == S_OK) {
    // Columns left of the data's start (a view that starts before the data, as while the first
    // data of a run grow in from the right edge) show the background.
    if (x > firstColumn) {
      for (ChildPaneBase* child : children) {
        const int right = std::min<int>(x, child->Rect.right);
        const int left = std::max<int>(firstColumn, child->Rect.left);
        if (left >= right || child->Rect.IsEmpty()) continue;
        // A cache has its own origin at the child's top, so its rectangle starts at 0, while on
        // the screen the child's own top applies.
        if (cached && child->Layer(0).Cache)
          FillBackground(*child->Layer(0).Cache, owl::TRect(left, 0, right, child->Rect.Height()), background_);
        else
          FillBackground(dc, owl::TRect(left, child->Rect.top, right, child->Rect.bottom), background_);
      }
    }
    double pixelsPerMm = kPixelsPerMm;
    GetPixelsPerMmX(&dc, &pixelsPerMm);
    LONGLONG pos = from;
    // The record being sampled, asked only while sampling.
    LONG sampled = -1;
    if (sampling_) {
      if (auto doc = QueryFace<IKymarDataDocument>(record_.get()))
        if (doc->GetOnlineRecordIndex(&sampled) != S_OK) sampled = -1;
    }
    // For a span from 300 to 800 and a record that ends at 500, the loop draws 300 to 500 and then
    // 500 to 800, and x moves on by 200 and 300. Locate supplies the next record and its end; when
    // it or the timing fails, the loop stops and the blocks already drawn stay.
    while (pos < to) {
      const LONGLONG blockEnd = std::min(to, recordEnd);
      LONG flags = (located.record == sampled ? kBlockSampled : kBlockStored) | static_cast<LONG>(extraDrawFlags_);
      if (cached) flags |= kBlockCached;
      KymarRecordTiming timing{};
      double secondsPerColumn = 0, origin = 0;
      if (map_->GetRecordTiming(0, &located, sizeof timing, &timing, &secondsPerColumn, &origin) != S_OK) break;
      TimeTickInfo ticks;
      ticks.Init();
      timeFormat_ &= ~kFormatDrawn;
      ticks.FormatWord = timeFormat_;
      ticks.SetStep(secondsPerColumn, pixelsPerMm);
      ticks.FirstTick(origin, timing, secondsPerColumn, nullptr);
      const LONG xEnd = x + static_cast<LONG>(blockEnd - pos);
      for (ChildPaneBase* child : children) {
        // Each block is drawn with its own columns as the update rectangle.
        const owl::TRect update(x, child->Rect.top, xEnd, child->Rect.bottom);
        child->DrawBlock(&dc, pos, blockEnd, {located.offset, located.record}, x, update, flags, &ticks, &timing,
                         layers);
      }
      x = xEnd;
      pos = blockEnd;
      if (pos >= to || map_->Locate(pos, &located, &recordEnd) != S_OK) break;
    }
    for (ChildPaneBase* child : children) child->EndPaint(sampling_ ? 0 : 0x80000000u);
    return;
  }
  // No lanes or no data: background only.
  for (ChildPaneBase* child : children) {
    if (child->Rect.IsEmpty()) continue;
    if (cached && child->Layer(0).Cache) {
      FillBackground(*child->Layer(0).Cache, owl::TRect(0, 0, child->Rect.Width(), child->Rect.Height()),
                     background_);
      // The background now stands for the child's whole content, so its layers count as drawn.
      // Left dirty, they would bring every following paint back here.
      for (int i = 0; i < kLayerCount; ++i) {
        child->Layer(i).DirtyRect = owl::TRect();
        child->Layer(i).Flags &= ~kLayerDirty;
      }
      child->Painted = 0;
    } else {
      FillBackground(dc, child->Rect, background_);
    }
  }
  // Without lanes no child covers the plot, so it is filled and framed here to keep its usual
  // look.
  if (lanes_.empty()) {
    const owl::TRect plot(bx, GetBorderHeight(), size_.cx - bx,
                          size_.cy - GetBorderHeight() - (timeScale_ ? timeScale_->Height : 0));
    FillBackground(dc, plot, background_);
    FrameRect3D(dc, plot);
  }
}

// ---------------------------------------------------------------------------------------------
// Queries

HRESULT DataPane::GetLaneAxisByIndex(LONG lane, LONG side, IUnknown** axis) { return GetLaneAxis(lane, side, axis); }

// Both results are packed positions as PositionAt gives them, and the right one is the last
// visible column itself, hence b - 1. S_FALSE means no data are in view, and the outputs are then
// not written.
HRESULT DataPane::GetVisibleRange(LONGLONG* left, LONGLONG* right) {
  if (!map_) return E_POINTER;
  if (!left || !right) return E_POINTER;
  LONGLONG length = 0;
  map_->GetLength(&length);
  const LONGLONG a = std::max<LONGLONG>(0, position_ - PlotWidth()), b = std::min(position_, length);
  if (length <= 0 || b <= a) return S_FALSE;
  map_->PositionAt(a, left);
  map_->PositionAt(b - 1, right);
  return S_OK;
}

// Answers from the numbers SetSource stored. A lane added since then has no entry yet, and its
// channel is refused like an unknown one.
HRESULT DataPane::GetChannelNumber(LONG channel, LONG* number) {
  if (!number) return E_POINTER;
  for (LONG i = 0; i < GetLaneCount(); ++i)
    if (LaneChannel(i) == channel && static_cast<size_t>(i) < channelNumbers_.size()) {
      *number = channelNumbers_[static_cast<size_t>(i)];
      return S_OK;
    }
  return E_INVALIDARG;
}

// Writes two version numbers, then the objects, then the lanes. No counts are written, so
// LoadState has to run on a pane with the same objects and lanes in the same order.
void DataPane::SaveState(IBinOutStream& out) const {
  Check(out.WriteLong(2));
  Check(out.WriteLong(2));
  ForEachObject([&](IInteractiveObject* o) { Check(o->SaveState(&out)); });
  for (const auto& lane : lanes_) lane->SaveState(out);
}

// A first version below 2 ends the reading with the pane unchanged; above 2, either number throws.
// The order after that has to match SaveState exactly, since nothing in the stream marks where one
// part ends.
void DataPane::LoadState(IBinInStream& in) {
  int32_t version = 0;
  Check(in.ReadLong(&version));
  if (version < 2) return;
  if (version > 2) throw XORV(kNewerStateVersion);
  Check(in.ReadLong(&version));
  if (version > 2) throw XORV(kNewerStateVersion);
  ForEachObject([&](IInteractiveObject* o) { Check(o->LoadState(&in)); });
  for (auto& lane : lanes_) lane->LoadState(in);
}

HRESULT DataPane::BeginPrint(owl::TDC* target) noexcept {
  DrawPrintableBase::BeginPrint(target);
  if (timeScale_) timeScale_->OnBeginPrint(target);
  return S_OK;
}

HRESULT DataPane::EndPrint() noexcept {
  DrawPrintableBase::EndPrint();
  if (timeScale_) timeScale_->OnEndPrint();
  return S_OK;
}

HRESULT DataPane::GetPrintTarget(owl::TDC** target) noexcept {
  if (!target) return E_POINTER;
  *target = PrintTarget();
  return S_OK;
}

HRESULT DataPane::GetPixelsPerMmX(owl::TDC*, double* pixels) noexcept {
  if (!pixels) return E_POINTER;
  *pixels = kPixelsPerMm;
  return S_OK;
}

HRESULT DataPane::GetPixelsPerMmY(owl::TDC*, double* pixels) noexcept {
  if (!pixels) return E_POINTER;
  *pixels = kPixelsPerMm;
  return S_OK;
}

HRESULT DataPane::GetPrintScale(double* x, double* y) noexcept {
  if (!x || !y) return E_POINTER;
  *x = *y = 1.0;
  // The scale relates the target's pixels per millimetre to those of the 96 dpi screen. With the
  // fixed values the pane itself answers, both results are 1.
  if (owl::TDC* target = PrintTarget()) {
    GetPixelsPerMmX(target, x);
    GetPixelsPerMmY(target, y);
    *x /= kPixelsPerMm;
    *y /= kPixelsPerMm;
  }
  return S_OK;
}

// Without an output pointer the answer is the result code, S_OK or S_FALSE. With one, the result
// is S_OK and the answer is -1 or 0, the automation form of true and false.
HRESULT DataPane::IsPrintMode(SHORT* printing) noexcept {
  const bool on = generalStyle_ & kPanePrinting;
  if (!printing) return on ? S_OK : S_FALSE;
  *printing = on ? -1 : 0;
  return S_OK;
}

HRESULT DataPane::SetLayerClip(LONG lane, LONG layerCode, const RECT* rect) noexcept {
  if (!ValidLane(lane)) return E_INVALIDARG;
  // The code carries the layer index times 256, so 512 names layer 2; the remainder is ignored.
  const LONG layer = layerCode / 256;
  if (layer < 0 || layer >= kLayerCount) return E_INVALIDARG;
  Lock();
  PaneLayer& l = Lane(lane)->Layer(layer);
  // The layer gets a copy of its own, so the caller's rectangle may go after the call. A null
  // pointer removes the clip.
  l.OverlayRect = rect ? std::make_unique<owl::TRect>(*rect) : nullptr;
  Unlock();
  return S_OK;
}

HRESULT DataPane::SetLayerAlpha(LONG lane, LONG layerCode, LONG alpha) noexcept {
  if (!ValidLane(lane)) return E_INVALIDARG;
  const LONG layer = layerCode / 256;
  if (layer < 0 || layer >= kLayerCount) return E_INVALIDARG;
  PaneLayer& l = Lane(lane)->Layer(layer);
  l.Alpha = alpha;
  // A layer with an alpha below full cannot count as transparent any more; with 255 the flag stays
  // as it is.
  if (alpha != 255) l.Flags &= ~kLayerTransparent;
  return S_OK;
}

// For an index of 0 or more the answer is the pane's full height between the side borders. A
// negative index gives the same columns down to the bottom of the lowest lane taller than 12
// pixels, or E_FAIL when there is none.
HRESULT DataPane::GetLaneRect(LONG lane, RECT* rect) noexcept {
  if (!rect) return E_POINTER;
  const int bx = GetBorderWidth();
  RECT plot{bx, 0, size_.cx - bx, size_.cy};
  if (lane >= 0) {
    *rect = plot;
    return S_OK;
  }
  for (LONG i = static_cast<LONG>(lanes_.size()) - 1; i >= 0; --i)
    if (Lane(i)->Rect.Height() > 12) {
      plot.bottom = Lane(i)->Rect.bottom;
      *rect = plot;
      return S_OK;
    }
  return E_FAIL;
}

HRESULT DataPane::InvalidatePane(LONG which, const RECT* rect) noexcept {
  // A negative selector or a missing rectangle redraws everything, including the two controls and
  // the cached layers; otherwise only the rectangle on the screen is invalidated.
  if (which < 0 || !rect)
    InvalidateAll();
  else
    InvalidateRect(owl::TRect(*rect), false);
  return S_OK;
}

HRESULT DataPane::QuerySampling() noexcept { return sampling_ ? S_OK : S_FALSE; }
HRESULT DataPane::QueryFollowing() noexcept { return IsFollowingLatest() ? S_OK : S_FALSE; }

HRESULT DataPane::GetBackgroundColour(COLORREF* colour) noexcept {
  if (!colour) return E_POINTER;
  *colour = background_;
  return S_OK;
}

HRESULT DataPane::AdjustColour(COLORREF colour, COLORREF* adjusted) noexcept {
  if (!adjusted) return E_POINTER;
  *adjusted = colour;
  if (background_ != RGB(0, 0, 0)) return S_OK;
  const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
  // Adds the same amount to the three parts so that their mean m moves to about 255 - m, which
  // lifts dark colours off a black background. RGB(0, 0, 128) has the sum 128, so raise is 169 and
  // the result RGB(169, 169, 255), the last part being clamped.
  const int raise = static_cast<int>(static_cast<float>(765 - 2 * (r + g + b)) / 255.0f / 3.0f * 255.0f);
  auto lift = [raise](int c) { return static_cast<BYTE>(std::clamp(c + raise, 0, 255)); };
  *adjusted = RGB(lift(r), lift(g), lift(b));
  return S_OK;
}

HRESULT DataPane::GetLaneChannel(LONG lane, LONGLONG* key) noexcept {
  if (!ValidLane(lane) || !key) return E_INVALIDARG;
  // The left channel is preferred. When the low 32 bits of its key are negative as a signed
  // number, the right one is given.
  const ChannelPane* p = Lane(lane);
  *key = static_cast<LONG>(p->LeftChannelKey & 0xFFFFFFFF) < 0 ? p->RightChannelKey : p->LeftChannelKey;
  return S_OK;
}

// A lane without an axis on that side is no error: the result is S_OK with a null axis, so callers
// have to test both. An axis that is returned carries a reference the caller releases.
HRESULT DataPane::GetLaneAxis(LONG lane, LONG side, IUnknown** axis) noexcept {
  if (!axis) return E_POINTER;
  *axis = nullptr;
  if (!ValidLane(lane) || (side != 1 && side != 2)) return E_INVALIDARG;
  IGraphAxis* a = side == 1 ? Lane(lane)->LeftAxis() : Lane(lane)->RightAxis();
  if (a) {
    a->AddRef();
    *axis = a;
  }
  return S_OK;
}

HRESULT DataPane::GetLaneTextInfo(LONG lane, LONG side, LONG laneValue, LONG record, IORVString** units,
                                  ZELTransformPair* conversion, KymarValueRange* range) noexcept {
  if (!ValidLane(lane)) return E_INVALIDARG;
  ORV::String text;
  KymarValueRange extent{0, 0};
  LONGLONG key = 0;
  double scale = 1.0;
  const bool found = Lane(lane)->GetUnitsText(side, laneValue, record, &text, range, &key, &extent, &scale);
  // The outputs are filled even when the answer is S_FALSE, from the values set up before the call
  // or by it. The extra reference keeps the string alive once the local text is gone, and the
  // caller releases it.
  if (units) {
    IORVString* rep = text.Rep();
    rep->AddRef();
    *units = rep;
  }
  if (conversion) *conversion = ZELTransformPair{scale, 0.0};
  return found ? S_OK : S_FALSE;
}

HRESULT DataPane::GetLaneValue(LONG lane, LONG* value) noexcept {
  if (!ValidLane(lane) || !value) return E_INVALIDARG;
  *value = Lane(lane)->LaneValue;
  return S_OK;
}

HRESULT DataPane::GetStyle(LONG* laneValue, DWORD* style) noexcept {
  if (laneValue) *laneValue = laneValue_;
  if (style) *style = generalStyle_;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Controls, scrolling and the ratio

namespace {


// Euclid's algorithm on the absolute values. The result is at least 1, also for two zeros, so
// callers can divide by it without a test.
LONGLONG Gcd(LONGLONG a, LONGLONG b) {
  a = a < 0 ? -a : a;
  b = b < 0 ? -b : b;
  while (b) {
    const LONGLONG t = a % b;
    a = b;
    b = t;
  }
  return a ? a : 1;
}

// Goes through the same steps as RatioFromIndex, so equal ratios have equal numerators and
// denominators and can be compared field by field.
KymarRatio Normalised(double x) {
  int64_t n = 0, d = 1;
  ORV::Rational::FromDouble(x, n, d);
  ORV::Rational r;
  r.Normalize(n, d);
  return {r.numerator, r.denominator};
}

double AsDouble(const KymarRatio& r) {
  return r.denominator ? static_cast<double>(r.numerator) / static_cast<double>(r.denominator) : 0.0;
}

}  // namespace

owl::TSize DataPane::ZoomControlSize() const {
  owl::TSize size(0, 0);
  if (zoom_) zoom_->GetSize(&size);
  return size;
}

LONGLONG DataPane::DataLength() const {
  LONGLONG length = 0;
  if (map_) map_->GetLength(&length);
  return length;
}

// The controls lie in the parent's coordinates directly below the pane's window, so origin_ is
// added. The scroll bar gets the plot width less the zoom control: with origin x 50, border 2,
// plot width 800 and a zoom control of 150, the bar runs from 52 to 702 and the zoom control from
// 702 to 852.
void DataPane::PlaceControls() {
  const owl::TSize zoom = ZoomControlSize();
  const int bx = GetBorderWidth();
  const int top = origin_.y + size_.cy + 1;
  const owl::TRect bar(origin_.x + bx, top, origin_.x + bx + PlotWidth() - zoom.cx, top + zoom.cy);
  const owl::TRect gadget(bar.right, top, bar.right + zoom.cx, top + zoom.cy);
  // The controls move without drawing: where one was is drawn again with what lies there, and
  // the control itself at its new place.
  auto place = [this](auto& control, owl::TRect& last, const owl::TRect& now) {
    control.MoveTo(now);
    if (now == last) return;
    if (parent_ && !last.IsEmpty()) {
      const RECT before = last;
      ::RedrawWindow(parent_, &before, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
    }
    control.Invalidate();
    last = now;
  };
  if (scrollBar_) place(*scrollBar_, placedBar_, bar);
  if (zoom_) place(*zoom_, placedZoom_, gadget);
}

void DataPane::UpdateScrollBar() {
  if (!scrollBar_) return;
  const LONGLONG L = DataLength(), W = PlotWidth();
  // There is something to scroll only when the data are longer than the plot; a time scale without
  // drawers also disables the bar.
  if (W < L && timeScale_ && timeScale_->DrawerCount() > 0) {
    scrollBar_->Enable(true);
    // U is the number of columns per scroll step. The bar counts in 32-bit integers, so long data
    // are divided down: 5000000000 columns give U 3 and a maximum of 1666666666, while lengths
    // below 2147483647 keep U 1.
    const LONGLONG U = (L + 1) / 2147483648LL + 1;
    // A page is five eighths of the plot and a line a sixteenth of a page, each at least 1: for
    // 800 columns and U 1 that makes 500 and 31.
    const int page = static_cast<int>(std::max<LONGLONG>(1, (W * 5 / U) / 8));
    scrollBar_->SetPageMagnitude(page);
    scrollBar_->SetLineMagnitude(std::max(1, page / 16));
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    info.nMin = 0;
    info.nMax = static_cast<int>(L / U);
    info.nPage = static_cast<UINT>(W / U);
    // The bar's position is the view's left edge, hence position_ less the plot width;
    // ScrollHandler adds it back.
    info.nPos = static_cast<int>((position_ - W) / U);
    info.nTrackPos = info.nPos;
    scrollBar_->SetScrollInfo(info, true);
  } else {
    scrollBar_->Enable(false);
  }
  if (zoom_) zoom_->SetFollowState(followLatest_);
  ForEachObject([](IInteractiveObject* o) { o->OnPositionChanged(); });
}

// Expects position_ to be changed already and dx to be old minus new, so a positive dx moves the
// picture right, towards earlier data. Up to one plot width the existing picture is shifted;
// beyond that none of it stays in view and everything is redrawn. The objects are told which of
// these happened.
void DataPane::ScrollBy(LONGLONG dx) {
  ForEachObject([](IInteractiveObject* o) { o->BeforeScroll(); });
  const LONGLONG W = PlotWidth();
  DWORD how = kScrollRedrawn;
  if (dx > W || dx < -W) {
    MarkAllLayersDirty();
  } else {
    const bool cached = UseCachedLayers();
    if (timeScale_) timeScale_->ScrollCached(static_cast<int>(dx), cached);
    for (auto& lane : lanes_) lane->ScrollCached(static_cast<int>(dx), cached);
    how = cached ? kScrollCached : kScrollScreen;
  }
  RefreshLaneTitles();
  ForEachObject([&](IInteractiveObject* o) { o->OnScroll(dx, how); });
}

void DataPane::OnScroll(int code, int) { ScrollHandler(code, 1.0); }

// Serves both the bar's own messages, with factor 1, and the mouse wheel, which passes a part or a
// multiple of a line.
void DataPane::ScrollHandler(int code, double factor) {
  if (!scrollBar_) return;
  const LONGLONG old = position_, L = DataLength(), W = PlotWidth();
  scrolling_ = true;
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  scrollBar_->GetScrollInfo(&info);
  // Has to be the same formula as in UpdateScrollBar, because the bar's numbers are in those
  // steps.
  const LONGLONG U = (L + 1) / 2147483648LL + 1;
  // The last position shows a full plot: with 5000 columns of data, a plot of 800 and U 1 it is
  // 4200, and 4200 + 800 gives the right edge 5000.
  const LONGLONG maxPos = info.nMax - W / U;
  LONGLONG n = info.nPos;
  const double line = scrollBar_->GetLineMagnitude() * factor, page = scrollBar_->GetPageMagnitude() * factor;
  switch (code) {
    case SB_LINELEFT: n = static_cast<LONGLONG>(info.nPos - line); break;
    case SB_LINERIGHT: n = static_cast<LONGLONG>(info.nPos + line); break;
    case SB_PAGELEFT: n = static_cast<LONGLONG>(info.nPos - page); break;
    case SB_PAGERIGHT: n = static_cast<LONGLONG>(info.nPos + page); break;
    case SB_THUMBPOSITION: n = info.nPos; break;
    case SB_THUMBTRACK: n = info.nTrackPos; break;
    case SB_TOP: n = info.nMin; break;
    case SB_BOTTOM: n = maxPos; break;
    case SB_ENDSCROLL:
      NotifyViewChanged(true);
      return;
    default: break;
  }
  n = std::max<LONGLONG>(std::min(n, maxPos), info.nMin);
  PaneLock lock(*this);
  // Reaching the end switches following on and leaving it switches following off, so during
  // sampling a user stops the moving view by scrolling back and resumes it by scrolling to the
  // end.
  if (n == maxPos)
    ChangeFollowLatest(true, false);
  else if (IsFollowingLatest())
    ChangeFollowLatest(false, false);
  scrollBar_->SetPosition(static_cast<int>(n), code != SB_THUMBTRACK);
  // With U above 1, whole steps may reach past the data, so the result is capped at their length.
  position_ = std::min(W + U * n, L);
  ScrollBy(old - position_);
  if (code != SB_THUMBTRACK) scrolling_ = false;
}

void DataPane::ScrollTo(const KymarRecordPosition& at, int mode) {
  if (!map_) return;
  double coordinate = 0;
  if (FAILED(map_->CoordinateOfSample(0, at.record, at.sample, &coordinate))) return;
  const LONGLONG x = static_cast<LONGLONG>(std::floor(coordinate));
  const LONGLONG W = PlotWidth(), old = position_;
  // The sample's present window column, which is then moved to the target column. Mode 0 leaves a
  // visible sample where it is and centres a hidden one, mode 2 puts it at the left, mode 3 at the
  // right, and any other mode centres it. With width 804, border 2, plot 800 and position 5000, a
  // sample at 6000 has c 1802; centring gives position 6402, where it falls on column 400.
  const LONGLONG c = (size_.cx - GetBorderWidth() - position_) + x;
  LONGLONG target = W / 2;
  switch (mode) {
    case 0:
      if (c > 0 && c < W) return;
      break;
    case 2: target = 0; break;
    case 3: target = W; break;
    default: break;
  }
  position_ = position_ - target + c;
  // The clamp comes before the bar and the scroll, so that the distance passed to ScrollBy is the
  // one the view really moves near the data's ends.
  ClampPosition();
  UpdateScrollBar();
  ScrollBy(old - position_);
}

void DataPane::ShowLatest() {
  const LONGLONG old = position_;
  followLatest_ = true;
  position_ = DataLength();
  ScrollBy(old - position_);
  UpdateScrollBar();
  ChangeFollowLatest(true, true);
}

void DataPane::ChangeFollowLatest(bool follow, bool notify) {
  if (follow != followLatest_) SetFollowLatest(follow, notify);
  if (zoom_) zoom_->SetFollowState(follow);
}

// Scrolls, or changes the ratio while Ctrl is held. A delta is counted in whole notches of 120; a
// smaller one does nothing.
void DataPane::OnMouseWheel(UINT keys, int delta, POINT screen) {
  const int notches = std::abs(delta) / 120;
  if (notches == 0) return;
  if (!(keys & MK_CONTROL)) {
    if (!scrollBar_ || !scrollBar_->IsEnabled()) return;
    const DWORD now = TickCount();
    // The difference is formed unsigned and then read as signed, so it stays right when the tick
    // counter wraps round. A negative result gets the lowest rate.
    const LONG elapsed = static_cast<LONG>(now - lastWheelTick_);
    // Two messages in the same millisecond wheel at the highest rate.
    const double rate = elapsed > 0 ? std::clamp(1000.0 / elapsed, 1.0, 100.0) : elapsed == 0 ? 100.0 : 1.0;
    lastWheelTick_ = now;
    // Quick turning scrolls further: 50 ms after the last message the rate is 20, so a notch moves
    // 20 x 0.25 x 0.125 = 0.625 lines; after 10 ms it is 3.125 lines.
    ScrollHandler(delta < 0 ? SB_LINERIGHT : SB_LINELEFT, rate * 0.25 * notches * 0.125);
    return;
  }
  double x = AsDouble(ratio_);
  if (x <= 0) return;
  POINT p = screen;
  if (own_) ::ScreenToClient(own_, &p);
  // Turning towards the user puts more samples into a column, turning away fewer. The limits are
  // the ends of the fixed ratio list, and at a limit nothing happens.
  if (delta < 0 && x < 500000)
    ScaleStepUp(x);
  else if (delta > 0 && x > 0.1)
    ScaleStepDown(x);
  else
    return;
  SetRatio(Normalised(x), &p, true);
}

// Keeps the pane, the map and the zoom control on one ratio. position_ is not touched although its
// columns mean other samples afterwards, so each caller has to set it again or restore it.
void DataPane::ApplyRatio(const KymarRatio& ratio) {
  ratio_ = ratio;
  if (map_) map_->SetRatio(&ratio_);
  if (zoom_) zoom_->SetRatio(ratio_);
}

void DataPane::GetRatio(KymarRatio* ratio) const {
  if (!ratio) return;
  *ratio = {10, 1};
  if (map_) map_->GetRatio(ratio);
}

void DataPane::SetRatio(const KymarRatio& requested, const POINT* anchor, bool) {
  // A zero numerator (a compression below one sample a column from the host) would make the
  // old-to-new factor infinite; it is shown as one sample a column.
  const KymarRatio ratio = requested.numerator == 0 || requested.denominator == 0 ? KymarRatio{1, 1} : requested;
  if (ratio.numerator == ratio_.numerator && ratio.denominator == ratio_.denominator) return;
  PaneLock lock(*this);
  // A following view keeps the data's end at the right edge, so an anchor has no say here.
  if (IsFollowingLatest()) {
    ApplyRatio(ratio);
    position_ = DataLength();
    InvalidateLayers(kPendingAllLayers);
    return;
  }
  const KymarRatio old = ratio_;
  // Above 1 when the trace is expanded: from 10:1 to 5:1 it is 2.
  const double f = AsDouble(old) / AsDouble(ratio);
  const int bx = GetBorderWidth();
  const double c0 = size_.cx / 2.0;
  // b is the column whose data will stand in the centre. For an anchor it is chosen so that the
  // data under the anchor stay put: with centre 402, anchor 602 and f 2, b is 502, and the 100
  // columns from there to the anchor become 200, back at 602. Expanding at the very start or end
  // of the data takes that edge instead, and the clamp in InvalidateLayers keeps the view there.
  double b = c0;
  if (anchor)
    b = anchor->x - (anchor->x - c0) / f;
  else if (f > 1 && position_ - PlotWidth() == 0)
    b = bx;
  else if (f > 1 && position_ >= DataLength())
    b = size_.cx - bx;
  const LONGLONG column = static_cast<LONGLONG>(std::floor(b + 0.5));
  const LONGLONG d = position_ + bx + column - size_.cx;
  KymarMapPosition at{0, 0};
  bool dropped = false;
  // A coordinate left of the data is not looked up and leaves record 0, offset 0. A failed lookup,
  // as beyond the data's end, sends the view to the end further down.
  if (d >= 0 && map_) dropped = map_->Locate(d, &at, nullptr) != S_OK;
  if (!dropped && at.offset > 0) {
    // offset x (old / new) on reduced fractions.
    const LONGLONG g1 = Gcd(old.numerator, ratio.numerator), g2 = Gcd(ratio.denominator, old.denominator);
    // Reducing crosswise before multiplying keeps the products small. From 10/1 to 5/1, g1 is 5
    // and the factor 2/1, so offset 300 becomes 600.
    const LONGLONG num = (old.numerator / g1) * (ratio.denominator / g2);
    const LONGLONG den = (old.denominator / g2) * (ratio.numerator / g1);
    at.offset = at.offset * num / den;
  }
  // Has to stand between the two map calls: Locate above worked in the old columns, and
  // CoordinateOf below must answer in the new ones.
  ApplyRatio(ratio);
  if (dropped || !map_) {
    position_ = DataLength();
  } else {
    LONGLONG v = 0;
    map_->CoordinateOf(&at, &v);
    position_ = v + (PlotWidth() + 1) / 2;
  }
  InvalidateLayers(kPendingAllLayers);
}

// Expanding means fewer samples a column, so it steps the value down. Without an anchor SetRatio
// keeps the centre of the view, or the edge when the view stands at one.
void DataPane::StepRatio(bool expand) {
  double x = AsDouble(ratio_);
  if (expand) {
    if (!(x > 0.1)) return;
    ScaleStepDown(x);
  } else {
    if (!(x < 500000)) return;
    ScaleStepUp(x);
  }
  SetRatio(Normalised(x), nullptr, true);
}

void DataPane::FillRatioMenu(HMENU menu, UINT firstId, UINT endId) {
  if (!menu) return;
  // Deleted from the last item to the first, because each deletion moves the positions of the
  // items after it.
  for (int i = ::GetMenuItemCount(menu) - 1; i >= 0; --i) ::DeleteMenu(menu, static_cast<UINT>(i), MF_BYPOSITION);
  for (UINT id = firstId; id < endId; ++id) {
    const KymarRatio r = zoom_ ? zoom_->RatioFromIndex(id) : RatioFromIndex(id);
    const ORV::String text = zoom_ ? zoom_->RatioText(r) : RatioText(r);
    // Compared field by field, so a ratio that is not among the fixed ones leaves every item
    // unchecked.
    const bool current = r.numerator == ratio_.numerator && r.denominator == ratio_.denominator;
    ::AppendMenuW(menu, MF_STRING | (current ? MF_CHECKED : MF_UNCHECKED), id, text.c_str());
  }
}

void DataPane::EnableRatioCommand(int kind, owl::TCommandEnabler& enabler) {
  if (kind != 1) return;
  const KymarRatio r = zoom_ ? zoom_->RatioFromIndex(enabler.GetId()) : RatioFromIndex(enabler.GetId());
  enabler.SetCheck(r.numerator == ratio_.numerator && r.denominator == ratio_.denominator);
}

void DataPane::DoRatioCommand(int kind, UINT id) {
  if (kind != 1) return;
  SetRatio(zoom_ ? zoom_->RatioFromIndex(id) : RatioFromIndex(id), nullptr, true);
}

// ---------------------------------------------------------------------------------------------
// Online data

namespace {

// Runs a sink notification; nothing is thrown back into the host.
template <class F>
HRESULT Guarded(F&& f) noexcept {
  // The sink methods are noexcept, so an exception that got past this would end the process. An
  // XORV keeps its own code, and whatever is not recognised becomes E_FAIL.
  try {
    f();
    return S_OK;
  } catch (const XORV& e) {
    return e.Code();
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace

// The time scale comes first, then the lanes from the top. The pointers are not counted, so the
// list is for use at once and not beyond a change of the lanes.
std::vector<ChildPaneBase*> DataPane::Children() const {
  std::vector<ChildPaneBase*> children;
  if (timeScale_) children.push_back(timeScale_.get());
  for (const auto& lane : lanes_) children.push_back(lane.get());
  return children;
}

HRESULT DataPane::CheckOnlineContinuity(IORVString** message, VARIANT_BOOL* mayAppend) noexcept {
  // Any new data are welcome.
  if (message) *message = nullptr;
  if (mayAppend) *mayAppend = VARIANT_TRUE;
  return S_OK;
}

HRESULT DataPane::OnSamplingStart(LONG channelCount, LPARAM a, LPARAM b) noexcept {
  return Guarded([&] {
    // The map hears first, so the length, position and titles asked for below already belong to
    // the new run.
    if (map_) map_->OnSamplingStart(channelCount, a, b);
    sampling_ = true;
    firstDataPending_ = true;
    MarkAllLayersDirty();
    samplingStartLength_ = DataLength();
    for (ChildPaneBase* child : Children()) child->OnSamplingStart(static_cast<DWORD>(channelCount), 0, 0);
    ForEachObject([](IInteractiveObject* o) { o->OnSamplingStart(); });
    // Every run starts with following switched on, whatever the user had chosen before.
    followLatest_ = true;
    if (zoom_) zoom_->SetFollowState(true);
    RefreshLaneTitles();
    if (samplingListener_) samplingListener_->SamplingChanged(1);
    if (autoFollow_ && IsFollowingLatest()) {
      const LONGLONG old = position_;
      position_ = DataLength();
      ScrollBy(old - position_);
      UpdateScrollBar();
    }
  });
}

HRESULT DataPane::OnOnlineRecordStart(LONG record, LPARAM recordKey, double startTime, const KymarOnlineRecordInfo* info,
                                      LONGLONG absoluteStart, LONG runRecord, VARIANT_BOOL analysable) noexcept {
  return Guarded([&] {
    const SHORT flags = analysable ? static_cast<SHORT>(-1) : 0;
    if (map_) map_->BeginAppend(record, recordKey, startTime, info, absoluteStart, runRecord, flags);
    // Kept beyond this call: AddDrawer repeats the start to a drawer added during the record, and
    // OnOnlineRecordEnd reads the flags.
    inRecord_ = true;
    recordStartFlags_ = flags;
    recordIndex_ = record;
    // The flags pass through WORD, so -1 reaches the children as 0xFFFF and not as 0xFFFFFFFF.
    for (ChildPaneBase* child : Children())
      child->OnRecordStart(static_cast<DWORD>(record), static_cast<DWORD>(static_cast<WORD>(flags)));
    lastTick_ = TickCount();
  });
}

HRESULT DataPane::OnOnlineData(LONG count) noexcept {
  return Guarded([&] {
    const LONGLONG before = DataLength();
    LONGLONG D = 0;
    if (map_) map_->AppendData(0, count, &D);
    const bool first = firstDataPending_;
    if (firstDataPending_) {
      firstDataPending_ = false;
      OnFirstData();
    }
    // Data that come outside a run still reach the map above, but do not move the view.
    if (!sampling_) return;
    const LONGLONG W = PlotWidth();
    const LONGLONG old = position_;
    // The trace grows until it fills the plot; then the view follows the newest data (or stays).
    if (D < W || followLatest_) position_ = D;
    LONGLONG e = position_ - old;
    // More new columns than the plot holds replace the whole picture, so the shift is limited to
    // the plot width and the ring starts again without a wrap.
    if (e > W) {
      ringOffset_ = static_cast<int>(W);
      e = W;
    } else {
      // The cached columns are used as a ring, and the offset stays between 1 and W. With W 800
      // and offset 790, 30 new columns give 820, which wraps to 20.
      LONGLONG ring = ringOffset_ + e;
      if (ring < 1) ring = 1;
      if (ring > W) ring -= W;
      ringOffset_ = static_cast<int>(ring);
    }
    LONGLONG lastValid = 0;
    for (ChildPaneBase* child : Children()) child->OnNewData(D, -e, lastValid);
    // The time scale's texts and record boxes depend on the data's extent (a text at the data's
    // end is kept inside it, a record's box shows once the records are long enough, the texts
    // keep clear of the box): while the data's end is in view the strip is drawn whole, so no
    // text drawn for an earlier end is left cut or beside its new place.
    if (timeScale_ && before <= old) {
      timeScale_->MarkAllLayersDirty();
      InvalidateRect(timeScale_->Rect, false);
    }
    const DWORD now = TickCount();
    // The objects are refreshed no more often than about every 300 ms, however small the portions
    // in which data arrive.
    if (static_cast<LONG>(now - lastTick_) > 300) {
      ForEachObject([](IInteractiveObject* o) { o->OnSamplingRefresh(); });
      lastTick_ = now;
    }
    UpdateScrollBar();
    // The run's first data give the lanes their units: a recording without data before has
    // none to show at the sampling start.
    if (first) RefreshLaneTitles();
    // A view that does not follow and does not yet fill the plot is drawn again as a whole.
    if (!followLatest_ && position_ < W) InvalidateLayers(kPendingAllLayers);
  });
}

HRESULT DataPane::OnOnlineRecordEnd(LONG record, LPARAM samples, LPARAM recordKey) noexcept {
  return Guarded([&] {
    if (map_) map_->EndAppend(record, samples, recordKey);
    for (ChildPaneBase* child : Children()) child->OnRecordEnd(static_cast<DWORD>(record), samples);
    inRecord_ = false;
    const LONGLONG L = DataLength();
    // The data may be shorter after EndAppend than the view assumed. For a record started with
    // flags 0 the right edge is then taken back to the new end.
    if (recordStartFlags_ == 0 && L < position_) {
      const LONGLONG old = position_;
      position_ = L;
      ScrollBy(old - position_);
      UpdateScrollBar();
    }
  });
}

HRESULT DataPane::OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept {
  return Guarded([&] {
    const WORD flag = failed ? 0xFFFF : 0;
    if (map_) map_->OnSamplingStop(flag, reason, samples);
    // The ring offset returns to the full width, so a picture that had wrapped would no longer be
    // read in the right order. The layers are therefore marked for redraw in the mode that shows
    // the ring.
    ringOffset_ = PlotWidth();
    if (autoFollow_ && IsFollowingLatest()) MarkAllLayersDirty();
    sampling_ = false;
    // The children are told after sampling_ is cleared, so one that asks QuerySampling from its
    // handler already gets S_FALSE.
    for (ChildPaneBase* child : Children()) child->OnSamplingStop(flag);
    ForEachObject([](IInteractiveObject* o) { o->OnSamplingStop(); });
    UpdateScrollBar();
    if (samplingListener_) samplingListener_->SamplingChanged(0);
  });
}

HRESULT DataPane::OnOnlineNotify(LONG record, LPARAM a, LPARAM b) noexcept {
  return Guarded([&] {
    if (map_) map_->OnOnlineNotify(record, a, b);
    for (ChildPaneBase* child : Children()) child->OnSamplingEvent(static_cast<DWORD>(record), a);
  });
}

HRESULT DataPane::GetOnlineValue(LONG* value) noexcept {
  if (!value) return E_POINTER;
  *value = 100;
  return S_OK;
}

HRESULT DataPane::GetOnlineValue2(LPARAM, LPARAM, LPARAM, LONG* value) noexcept {
  if (!value) return E_POINTER;
  *value = 100;
  return S_OK;
}

}  // namespace KymarDraw
