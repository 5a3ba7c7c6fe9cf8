#pragma once
// The interactive objects of a data pane: objects that take the pane window's mouse, timer and
// cursor events and draw on top of the traces (draggable marks and the like). The data pane
// derives from the container, which keeps them in two ordered maps: every object by its order
// key, and those that answer the lane-geometry face. Objects are visited in key order.
//
// Broadcast events go to every object. Left-button down, mouse move and drawing go to the
// objects in order with the group rule: when some object (the first in key order) does not let
// that kind of event pass through to other groups, only the objects of its group get it.
#include <map>
#include <vector>

#include <windows.h>

#include "foundation/binstream/binstream.h"
#include "quellmar/pixmap.h"
#include "tracedraw/comref.h"

namespace KymarDraw {

// The kinds of event the pass-through test is asked for.
constexpr LONG kPassButton = 1;
constexpr LONG kPassMove = 2;
constexpr LONG kPassDraw = 3;

// How ScrollBy moved the picture, told to the objects with the shift: redrawn whole (the shift
// exceeded the plot width), scrolled in the cached layers, or scrolled on the screen.
constexpr DWORD kScrollRedrawn = 0x80000000u;
constexpr DWORD kScrollCached = 0x40000000u;
constexpr DWORD kScrollScreen = 0x20000000u;

// An interactive object as the data pane sees it. Operations are numbered after IUnknown's; the
// time-format word is operation 42.
struct IInteractiveObject : IUnknown {
  // 1: S_OK when events of `kind` (kPassButton, kPassMove, kPassDraw) may go on to objects of
  //    other groups, S_FALSE when they keep to this object's group.
  virtual HRESULT STDMETHODCALLTYPE PassesThrough(LONG kind) noexcept = 0;
  // 2: the object's group.
  virtual LONG STDMETHODCALLTYPE GetGroup() noexcept = 0;
  // 3 to 10: the pane window's mouse and timer events (client coordinates, the key flags).
  virtual HRESULT STDMETHODCALLTYPE OnLButtonDown(POINT point, UINT keys) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnLButtonUp(POINT point, UINT keys) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnLButtonDblClk(POINT point, UINT keys) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnRButtonDown(POINT point, UINT keys) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnRButtonUp(POINT point, UINT keys) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnMouseMove(POINT point, UINT keys) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnMouseLeave() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnTimer(UINT id) noexcept = 0;
  // 11: S_OK when the object set the cursor; *more true asks that later objects be asked too.
  virtual HRESULT STDMETHODCALLTYPE OnSetCursor(HWND window, UINT hitTest, UINT mouseMessage,
                                                bool* more) noexcept = 0;
  // 12: S_OK when the object handled the notification.
  virtual HRESULT STDMETHODCALLTYPE OnNotify(UINT id, const NMHDR* info) noexcept = 0;
  // 13: the pane's new size; an object that lays the lanes out itself sets *laidOut.
  virtual HRESULT STDMETHODCALLTYPE OnSize(SIZE size, bool* laidOut) noexcept = 0;
  // 14, 15: the object's part of the pane's view state.
  virtual HRESULT STDMETHODCALLTYPE LoadState(IBinInStream* in) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SaveState(IBinOutStream* out) noexcept = 0;
  // 16: the pane's position map (null: none).
  virtual HRESULT STDMETHODCALLTYPE SetPixMap(IRecordDataPixMap* map) noexcept = 0;
  // 17: the pane was attached to its window.
  virtual HRESULT STDMETHODCALLTYPE OnAttach() noexcept = 0;
  // 18 to 20: a lane came, a lane goes, the new lane count.
  virtual HRESULT STDMETHODCALLTYPE OnAttachLane(LONG lane) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnDetachLane(LONG lane) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnLaneCount(LONG count) noexcept = 0;
  // 21: the view's source of settings with the settings store and the value.
  virtual HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* source, IUnknown* store, LONG value) noexcept = 0;
  // 22: the pane's layers are invalidated with `flags`.
  virtual HRESULT STDMETHODCALLTYPE OnRefresh(DWORD flags) noexcept = 0;
  // 23, 24: a paint begins; the object draws on top of the traces (the paint rectangle).
  virtual HRESULT STDMETHODCALLTYPE BeforePaint() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Draw(HDC dc, const RECT* paint) noexcept = 0;
  // 25 to 27: sampling starts; while sampling, at most every 300 ms; sampling stops.
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStart() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSamplingRefresh() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStop() noexcept = 0;
  // 28: the pane's position (and scroll bar) changed.
  virtual HRESULT STDMETHODCALLTYPE OnPositionChanged() noexcept = 0;
  // 29, 30: the picture is about to move; it moved by dx columns (kScroll... how).
  virtual HRESULT STDMETHODCALLTYPE BeforeScroll() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnScroll(LONGLONG dx, DWORD how) noexcept = 0;
  // 31: the scaling of a lane changed.
  virtual HRESULT STDMETHODCALLTYPE OnScalingChanged(LONG lane) noexcept = 0;
  // 32: values the pane's owner passes to every object (NotifyObjects).
  virtual HRESULT STDMETHODCALLTYPE Notify(LPARAM a, LPARAM b, LPARAM c) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_33() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_34() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_35() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_36() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_37() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_38() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_39() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_40() noexcept { return E_NOTIMPL; }
  virtual HRESULT STDMETHODCALLTYPE Reserved_41() noexcept { return E_NOTIMPL; }
  // 42: the time-format flags word the pane's time texts follow (which is 0).
  virtual HRESULT STDMETHODCALLTYPE SetTimeFormat(LONG which, DWORD flags) noexcept = 0;

 protected:
  ~IInteractiveObject() = default;
};

// The lane-geometry face of an interactive object: the rectangle of each lane when the lanes
// are laid out at given tops and heights.
struct IInteractiveLaneGeometry : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE SetLaneRect(LONG lane, const RECT* rect) noexcept = 0;

 protected:
  ~IInteractiveLaneGeometry() = default;
};

}  // namespace KymarDraw

PL_INTERFACE_ID(KymarDraw::IInteractiveObject, "{69AB2370-0FDA-4C67-B9B7-7ADED294ED2A}");
PL_INTERFACE_ID(KymarDraw::IInteractiveLaneGeometry, "{81598368-E0C7-4B4F-BF3F-9E84580D34C0}");

namespace KymarDraw {

class InteractiveObjectContainer {
 public:
  InteractiveObjectContainer() = default;
  InteractiveObjectContainer(const InteractiveObjectContainer&) = delete;
  InteractiveObjectContainer& operator=(const InteractiveObjectContainer&) = delete;

  // Takes `object` (with a reference) under `key`, and into the lane-geometry map when it
  // answers that face. E_POINTER for null, E_INVALIDARG when the key is taken.
  HRESULT Add(IInteractiveObject* object, LONG key);
  size_t ObjectCount() const { return objects_.size(); }
  size_t LaneGeometryObjectCount() const { return laneGeometry_.size(); }

  // Calls f(object) for every object in key order. The objects are those of the call's start:
  // one added meanwhile hears the next event.
  template <class F>
  void ForEachObject(F&& f) const {
    for (const auto& object : Snapshot()) f(object.get());
  }
  // Calls f(object) in key order with the group rule for events of `kind`.
  template <class F>
  void ForEachObjectOfGroup(LONG kind, F&& f) const {
    const auto objects = Snapshot();
    bool restricted = false;
    LONG group = 0;
    for (const auto& object : objects)
      if (object->PassesThrough(kind) == S_FALSE) {
        restricted = true;
        group = object->GetGroup();
        break;
      }
    for (const auto& object : objects)
      if (!restricted || object->GetGroup() == group) f(object.get());
  }
  // Every object of the lane-geometry map gets the lane's rectangle.
  void TellLaneRect(LONG lane, const RECT& rect) const;
  // Asks the objects in turn; one that sets the cursor without asking for more ends the search
  // (true); otherwise whether any object set it.
  bool ObjectsSetCursor(HWND window, UINT hitTest, UINT mouseMessage) const;
  // Offers the notification to every object; whether any handled it.
  bool ObjectsNotify(UINT id, const NMHDR* info) const;
  // Every object gets the size; whether one of them laid the lanes out.
  bool ObjectsSized(SIZE size) const;
  // The objects draw with the group rule (drawing kind), given the paint rectangle.
  void DrawObjects(HDC dc, const RECT& paint) const;

 protected:
  ~InteractiveObjectContainer() = default;

 private:
  std::vector<ComRef<IInteractiveObject>> Snapshot() const;

  std::map<LONG, ComRef<IInteractiveObject>> objects_;
  std::map<LONG, ComRef<IInteractiveLaneGeometry>> laneGeometry_;
};

}  // namespace KymarDraw
