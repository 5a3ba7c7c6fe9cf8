#pragma once
// The data pane: the data of one host record as channel lanes stacked above a time scale. It
// owns the lanes and the time scale, hands them their drawers, lays them out, and paints dirty
// column ranges record by record through the children's cached layers. It has no window of its
// own: the data window it is a base of implements the window services (the pure operations).
#include <memory>
#include <vector>

#include <owl/dc.h>
#include <owl/geometry.h>
#include <owl/window.h>
#include <windows.h>

#include "foundation/binstream/binstream.h"
#include "foundation/bitset/bitset.h"
#include "framework/events/message_handler.h"
#include "quellmar/online.h"
#include "quellmar/pixmap.h"
#include "tracedraw/channel_pane.h"
#include "tracedraw/comref.h"
#include "tracedraw/controls.h"
#include "tracedraw/drawer.h"
#include "tracedraw/interactive_objects.h"
#include "tracedraw/time_scale.h"

namespace KymarDraw {

// Comment changes of the host's recording. The data pane takes no notice of them (its comment
// marks are redrawn with the layers).
struct ICommentsObserver : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE OnCommentsChanged(LONG what, LPARAM a, LPARAM b) noexcept = 0;

 protected:
  ~ICommentsObserver() = default;
};

// Told when the pane's sampling starts (1) and stops (0).
class SamplingListener {
 public:
  virtual void SamplingChanged(int on) = 0;

 protected:
  ~SamplingListener() = default;
};

// The lane count and the lane axes of a data pane.
class IORVKymarLanes {
 public:
  virtual LONG GetLaneCount() = 0;
  virtual HRESULT SetLaneCount(LONG count) = 0;
  virtual HRESULT Reserved_1() { return S_OK; }
  virtual HRESULT Reserved_2() { return S_OK; }
  virtual HRESULT GetLaneAxis(LONG lane, LONG side, IUnknown** axis) = 0;

 protected:
  ~IORVKymarLanes() = default;
};

// Pending invalidation flags: every layer (the high byte) and a full redraw.
constexpr DWORD kPendingAllLayers = 0xFF000000u;
constexpr DWORD kPendingFullRedraw = 0x80000000u;
// HitTest: outside the plot (and not on a lane); -1 is the time scale.
constexpr LONG kHitNone = static_cast<LONG>(0x80000000u);
constexpr LONG kHitTimeScale = -1;

class DataPane : public IOnlineDataSink,
                 public ICommentsObserver,
                 public ZELSubject,
                 public ChildPaneOwner,
                 public ChannelPaneHost,
                 public IDrawerDataPane,
                 public InteractiveObjectContainer,
                 public DrawPrintableBase,
                 public IORVKymarLanes {
 public:
  // With a record (an object answering IKymarRecordMaps), bound at once (SetRecord (0, record)).
  explicit DataPane(IUnknown* record = nullptr);
  virtual ~DataPane();
  DataPane(const DataPane&) = delete;
  DataPane& operator=(const DataPane&) = delete;

  // IOnlineDataSink: the record the pane shows tells it of the data sampled into it. Each
  // notification goes to the position map first.
  HRESULT STDMETHODCALLTYPE CheckOnlineContinuity(IORVString** message, VARIANT_BOOL* mayAppend) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStart(LONG channelCount, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineRecordStart(LONG record, LPARAM recordKey, double startTime,
                                                const KymarOnlineRecordInfo* info, LONGLONG absoluteStart,
                                                LONG runRecord, VARIANT_BOOL analysable) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineData(LONG count) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineRecordEnd(LONG record, LPARAM samples, LPARAM recordKey) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineNotify(LONG record, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetOnlineDataSource(IUnknown*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetOnlineValue(LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOnlineValue2(LPARAM, LPARAM, LPARAM, LONG* value) noexcept override;
  // ICommentsObserver
  HRESULT STDMETHODCALLTYPE OnCommentsChanged(LONG, LPARAM, LPARAM) noexcept override { return S_OK; }

  // The object told when sampling starts and stops (not owned; null: none).
  virtual void SetSamplingListener(SamplingListener* listener) { samplingListener_ = listener; }
  bool InRecord() const { return inRecord_; }

  // Window services, implemented by the data window.
  virtual void MoveWindow(int x, int y, int width, int height, bool repaint) = 0;
  virtual void UpdateWindow() {}
  // A timer of the pane's window (its WM_TIMER reaches the interactive objects with the id);
  // false when none could be started, and always in a pane without a window.
  virtual bool StartTimer(UINT id, UINT milliseconds) { return false; }
  virtual bool StopTimer(UINT id) { return false; }
  // The scroll bar and the zoom control, made in the parent window when it has a framework
  // window object (none otherwise); a data window may make its own.
  virtual std::unique_ptr<ScrollBar> CreateScrollBarControl();
  virtual std::unique_ptr<ZoomControl> CreateZoomControl(DWORD controlStyle);
  // Whether the controls' commands are enabled (1 expand, 2 compress, 3 the ratio menu, 4
  // auto-scale, 5 latest data): always in the pane, the data window answers its enabled state.
  virtual bool IsCommandEnabled(int) const { return true; }
  // The zoom control's auto-scale command: nothing to do in a data pane.
  virtual HRESULT AutoScaleCommand() { return E_NOTIMPL; }
  // A control window deleted by its parent window before the pane: the pane forgets it.
  void ControlGone(const ControlBase* control);

  // Scrolling. P, the position, is the coordinate at the plot's right edge; W the plot width;
  // L the data length in coordinates.
  void UpdateScrollBar();
  // Moves the content dx columns to the right (towards earlier data).
  void ScrollBy(LONGLONG dx);
  virtual void OnScroll(int code, int position);
  void ScrollHandler(int code, double factor);
  // Modes: 0 into view (centred when outside), 1 centred, 2 at the left edge, 3 at the right.
  virtual void ScrollTo(const KymarRecordPosition& position, int mode);
  virtual void ShowLatest();
  virtual void SetFollowLatest(bool follow, bool) { followLatest_ = follow; }
  virtual void ChangeFollowLatest(bool follow, bool notify);
  virtual void SetAutoFollow(bool on) { autoFollow_ = on; }
  virtual void OnMouseWheel(UINT keys, int delta, POINT screen);
  // The ratio: samples a pixel column. A ratio with a zero numerator is taken as 1:1.
  virtual void SetRatio(const KymarRatio& ratio, const POINT* anchor, bool notify);
  virtual void ApplyRatio(const KymarRatio& ratio);
  virtual void GetRatio(KymarRatio* ratio) const;
  virtual void StepRatio(bool expand);
  virtual void FillRatioMenu(HMENU menu, UINT firstId, UINT endId);
  virtual void EnableRatioCommand(int kind, owl::TCommandEnabler& enabler);
  virtual void DoRatioCommand(int kind, UINT id);
  virtual void NotifyViewChanged(bool) { scrolling_ = false; }
  ScrollBar* ScrollBarControl() const { return scrollBar_.get(); }
  ZoomControl* ZoomControlWindow() const { return zoom_.get(); }

  // The subject's operations stay visible beside the pane's own of the same names.
  using ZELSubject::Attach;
  using ZELSubject::Detach;
  using ZELSubject::Notify;
  // Creates lane 0 when there is none and attaches every lane to the windows.
  virtual HRESULT Attach(HWND parent, HWND own);
  virtual HRESULT Detach();
  // Places the pane's window in its parent (the lanes' axis columns left and right of it).
  virtual HRESULT Place(const owl::TRect& outer);
  virtual HRESULT GetPlacement(owl::TRect* outer) const;
  virtual HRESULT Resize(const owl::TSize& size);
  // Binds the pane to a record: a fresh position map at the pane's ratio (flag 0x40000000: the
  // existing map takes the record); flag 0x80000000 keeps the children's drawers.
  virtual HRESULT SetRecord(DWORD flags, IUnknown* record, const LONGLONG* start);
  virtual HRESULT GetLaneAxisByIndex(LONG lane, LONG side, IUnknown** axis);
  virtual HRESULT GetVisibleRange(LONGLONG* left, LONGLONG* right) override;
  virtual HRESULT GetChannelNumber(LONG channel, LONG* number);
  // View state: 2, 2, then every interactive object's and every lane's state. A first value
  // below 2 is no state; a newer version throws XORV 0xA0048205.
  virtual void LoadState(IBinInStream& in);
  virtual void SaveState(IBinOutStream& out) const;
  virtual bool ApplyPendingChanges();
  virtual void Paint(owl::TDC& dc, const owl::TRect& paint, HRGN update);
  virtual void BlitCachedLayers(owl::TDC& dc);
  virtual void DrawRange(owl::TDC& dc, const owl::TRect& rect, LONG firstColumn, LONG lastColumn);
  virtual void InvalidateLayers(DWORD flags);
  virtual void LayoutLanes();
  virtual void PlaceControls();
  virtual void ClampPosition();
  virtual ChannelPane* CreateLane(LONG index);
  virtual void AttachLane(LONG index);
  virtual void DetachLane(LONG index);
  virtual LONG HitTest(POINT p) const;
  void MarkAllLayersDirty();
  void InvalidateAll();
  // Marks the columns of a comment's mark for drawing again: in the lane of its channel, or in
  // every lane and the time scale for a comment of all channels. The comment (the host's
  // IKymarComment or a comment mark) gives its position and channel; without either face the
  // position given is taken, for all channels.
  virtual void InvalidateComment(const KymarRecordPosition* position, IUnknown* comment);
  void RefreshLaneTitles();
  // The view's source of settings: its background colour (ILaneDisplaySettings), the settings
  // every child and drawer takes, and the channel numbers. The time at the centre stays there.
  virtual HRESULT SetSource(IUnknown* source, IUnknown* settingsStore, LONG value);
  // A lane with automatic scaling (units flag 0x40000000) gives its left strip the channel's
  // full raw range in the record `record` (the lane's title refresh answer). False for a bad
  // lane or when the scaling cannot be read.
  virtual bool UpdateLaneScale(IKymarRecordData* accessor, LONG record, LONG lane);
  // Draws one layer (0 to 7) of a lane (-1: every lane) again at once over the visible part of
  // the first record shown, into the cached layers when dc is null. Layer 0 with a dc copies the
  // cached layers to it.
  virtual void RedrawLayer(LONG layer, bool clear, LONG flags, owl::TDC* dc, LONG lane, bool markDirty);
  // Adds a drawer to lane 0 (attached to the position map first); E_INVALIDARG without lanes.
  HRESULT AddDrawer(IKymarRecordDrawer* drawer);
  // Lays the lanes out at the given tops and heights (the time scale under the last).
  HRESULT SetLaneRects(const std::vector<LONG>& tops, const std::vector<LONG>& heights);
  void SetBackgroundColour(COLORREF colour) { background_ = colour; }
  // The time-format flags word of the time texts (the owner's, from its host document; 2 at
  // the start): kept and passed to every interactive object (their SetTimeFormat (0, flags)).
  void SetTimeFormatFlags(DWORD flags);
  DWORD TimeFormatFlags() const { return timeFormat_; }
  // The interactive objects' double click, mouse leave and the owner's values for them.
  virtual void OnLButtonDblClk(UINT keys, POINT point);
  virtual void NotifyMouseLeave();
  virtual void NotifyObjects(LPARAM a, LPARAM b, LPARAM c);
  void SetSampling(bool on) { sampling_ = on; }
  void SetPosition(LONGLONG position) { position_ = position; }
  LONGLONG Position() const { return position_; }
  const KymarRatio& Ratio() const { return ratio_; }
  DWORD PendingFlags() const { return pending_; }

  // IDrawPrintable: the print target, told to the time scale (its printing font).
  HRESULT BeginPrint(owl::TDC* target) noexcept override;
  HRESULT EndPrint() noexcept override;

  // IORVKymarLanes
  LONG GetLaneCount() override { return static_cast<LONG>(lanes_.size()); }
  HRESULT SetLaneCount(LONG count) override;

  // ChildPaneOwner (InvalidateRect and ScrollWindow are window services)
  bool UseCachedLayers() const override { return cachedLayers_ && !(generalStyle_ & kPanePrinting); }
  bool AutoFollowEnabled() const override { return autoFollow_; }
  bool IsFollowingLatest() const override { return sampling_ && followLatest_; }
  bool IsSampling() const override { return sampling_; }
  int RingOffset() const override { return ringOffset_; }
  // A child marks the columns from the window column of its drawers' valid end (in the shifted
  // view) for drawing again before it moves its picture by the shift: the newest columns and
  // as many before them are drawn again, which mends what was drawn past the data's end.
  LONGLONG ColumnOrigin() const override { return 0; }
  LONGLONG FirstVisibleColumn() const override { return position_ - PlotWidth(); }
  LONGLONG NewestColumn() const override { return 0; }
  int GetBorderWidth() const override { return 1; }
  int GetBorderHeight() const override { return 1; }
  DWORD GeneralStyle() const override { return generalStyle_; }
  bool LayoutPending() const override { return layoutPending_; }
  void InvalidateChildrenForLayout() override;
  IDrawerDataPane* DrawerPane() override { return this; }
  IRecordDataPixMap* PositionMap() override { return map_.get(); }

  // ChannelPaneHost
  void Lock() override { ::EnterCriticalSection(&lock_); }
  void Unlock() override { ::LeaveCriticalSection(&lock_); }
  void SetOptionFlag(bool on, LONGLONG, LONGLONG) override { optionFlag_ = on ? -1 : 0; }
  // A lane's event (the end of an axis drag) goes to the pane's observers as the framework
  // message of the lane events: the lane's channel, the value and the detail.
  void NotifyLaneEvent(LONG lane, LONG value, LONGLONG detail, IUnknown* extra) override;
  LONG LaneChannel(LONG lane) override;
  bool AutoScaleToListener(LONG, LONG) override { return false; }
  void Notify(const GUID& kind, WORD sub, const void* data, size_t size) override;
  void NotifyScalingChanged(LONG lane) override;
  // A placed pane whose axis columns now measure otherwise is placed again in its rectangle.
  void AxisTextChanged(LONG lane) override;
  IUnknown* LaneMessageTarget(LONG, LONG, LONG) override { return nullptr; }
  DWORD ViewState() override { return 0; }

  // IDrawerDataPane (counts nothing: the pane lives as long as its window)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetPrintTarget(owl::TDC** target) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPixelsPerMmX(owl::TDC* dc, double* pixels) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPixelsPerMmY(owl::TDC* dc, double* pixels) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPrintScale(double* x, double* y) noexcept override;
  HRESULT STDMETHODCALLTYPE IsPrintMode(SHORT* printing) noexcept override;
  HRESULT STDMETHODCALLTYPE SetLayerClip(LONG lane, LONG layerCode, const RECT* rect) noexcept override;
  HRESULT STDMETHODCALLTYPE SetLayerAlpha(LONG lane, LONG layerCode, LONG alpha) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLaneRect(LONG lane, RECT* rect) noexcept override;
  HRESULT STDMETHODCALLTYPE InvalidatePane(LONG which, const RECT* rect) noexcept override;
  HRESULT STDMETHODCALLTYPE QuerySampling() noexcept override;
  HRESULT STDMETHODCALLTYPE QueryFollowing() noexcept override;
  HRESULT STDMETHODCALLTYPE GetBackgroundColour(COLORREF* colour) noexcept override;
  HRESULT STDMETHODCALLTYPE AdjustColour(COLORREF colour, COLORREF* adjusted) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLaneChannel(LONG lane, LONGLONG* key) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLaneAxis(LONG lane, LONG side, IUnknown** axis) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLaneTextInfo(LONG lane, LONG side, LONG laneValue, LONG record, IORVString** units,
                                            ZELTransformPair* conversion, KymarValueRange* range) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLaneValue(LONG lane, LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetStyle(LONG* laneValue, DWORD* style) noexcept override;

  // Read access for the data window and tests.
  ChannelPane* Lane(LONG i) const { return lanes_[static_cast<size_t>(i)].get(); }
  TimeScale* Scale() const { return timeScale_.get(); }
  int Width() const { return size_.cx; }
  int Height() const { return size_.cy; }
  int PlotWidth() const { return size_.cx - 2 * GetBorderWidth(); }
  LONG LeftColumnWidth() const { return leftColumn_; }
  LONG RightColumnWidth() const { return rightColumn_; }

 protected:
  bool ValidLane(LONG lane) const { return lane >= 0 && lane < static_cast<LONG>(lanes_.size()); }
  // The bottom reserve of the time scale (0 without one).
  int ScaleReserve() const;
  // The channel reference a lane shows, the pane's channel policy: lane i shows channel i of
  // the channel list (kind 0xC0000000); none for any other lane. A lane whose reference has
  // kind 4 has channel number 0.
  virtual LONGLONG LaneChannelReference(LONG lane);
  // The zoom control's size (0 by 0 without one).
  owl::TSize ZoomControlSize() const;
  // Called once when the first data of a sampling run arrive; nothing here.
  virtual void OnFirstData() {}
  // Milliseconds of the system clock (the wheel's rate, the objects' refresh while sampling).
  virtual DWORD TickCount() const { return ::GetTickCount(); }
  // The data length in coordinates (0 without a map).
  LONGLONG DataLength() const;
  // The time scale and then every lane.
  std::vector<ChildPaneBase*> Children() const;
  // The widths the lanes' left and right axes ask for (Place's axis columns).
  void MeasureAxisColumns(LONG* left, LONG* right);
  // Tells the record to stop notifying the pane.
  void StopNotifications();

  std::unique_ptr<ScrollBar> scrollBar_;
  std::unique_ptr<ZoomControl> zoom_;
  bool scrolling_ = false;
  DWORD controlStyle_ = 0;

  std::vector<ComRef<ChannelPane>> lanes_;
  std::vector<LONG> channelNumbers_;
  ComRef<TimeScale> timeScale_;
  ComRef<IUnknown> record_;
  ComRef<IRecordDataPixMap> map_;
  HWND parent_ = nullptr;
  HWND own_ = nullptr;

  DWORD extraDrawFlags_ = 0;
  // The time-format flags word of the time-label settings.
  DWORD timeFormat_ = 2;
  DWORD laneStyle_ = 12080;
  LONG axisGap_ = 10;
  LONG leftColumn_ = 0;
  LONG rightColumn_ = 0;
  LONG leftMinimum_ = 0;
  LONG rightMinimum_ = 0;
  owl::TRect outer_;
  // Place is running (a placement it causes does not start another).
  bool placing_ = false;
  // The window's rectangle the last placement gave, and the rectangle it was placed in.
  owl::TRect placedWindow_;
  owl::TRect placedOuter_;
  // The rectangles the controls were last given.
  owl::TRect placedBar_;
  owl::TRect placedZoom_;
  // The display's DPI the time scale's font and the axis columns were made for.
  UINT dpi_ = 0;
  POINT origin_{0, 0};
  owl::TSize size_{0, 0};
  KymarRatio ratio_{10, 1};
  int ringOffset_ = 0;
  DWORD generalStyle_ = 0x80000000u;
  DWORD samplingStyle_ = 0x80000000u;
  LONG laneValue_ = 0;
  ORV::Bitset leftAxisRefresh_;
  ORV::Bitset rightAxisRefresh_;
  DWORD pending_ = 0;
  std::vector<LONG> laneTops_;
  std::vector<LONG> laneHeights_;
  COLORREF background_ = RGB(255, 255, 255);
  bool drawingEnabled_ = true;
  bool layoutPending_ = false;
  LONGLONG position_ = 0;
  bool sampling_ = false;
  bool followLatest_ = true;
  bool autoFollow_ = false;
  bool firstDataPending_ = true;
  bool inRecord_ = false;
  LONG recordIndex_ = 0;
  SHORT recordStartFlags_ = 0;
  DWORD lastTick_ = 0;
  // Half the width of a comment mark (-1: not asked yet).
  LONG commentHalfWidth_ = -1;
  LONGLONG samplingStartLength_ = 0;
  SamplingListener* samplingListener_ = nullptr;
  // The registration with the record's online source (0: none).
  ComRef<IKymarOnlineSource> onlineSource_;
  DWORD sinkCookie_ = 0;
  bool cachedLayers_ = false;
  SHORT optionFlag_ = 0;
  DWORD lastWheelTick_ = 0;
  CRITICAL_SECTION lock_;
};

}  // namespace KymarDraw

PL_INTERFACE_ID(KymarDraw::ICommentsObserver, "{23DF2022-2D41-4B34-821B-5A53D11F1E08}");
