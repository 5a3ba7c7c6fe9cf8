/*
 * Turns calls on an interactive object into lines of text, so that a test can compare what
 * happened with a literal list. A call goes through one of the private Log overloads, and its
 * answer comes from public fields that the test sets beforehand. A test adds objects with
 * AddRecordingObject, drives the container or pane, and compares the shared vector, often after
 * Only has cut it down to the events of interest. The questions PassesThrough and GetGroup leave
 * no entry. The vector is held by raw pointer and must outlive the objects.
 */
#pragma once
// An interactive object of the tests' own: it writes down every call it gets, in order, as
// "name:event(arguments)" into a log shared by the objects of a test, and answers as it is set up
// (its group, which kinds it lets pass to other groups, whether it sets the cursor, handles
// notifications, lays the lanes out itself, and what it keeps in the view state).
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "tracedraw/interactive_objects.h"

namespace tracetest {

class RecordingObject : public KymarDraw::IInteractiveObject, public KymarDraw::IInteractiveLaneGeometry {
 public:
  RecordingObject(std::string name, std::vector<std::string>* log, bool laneGeometry = false)
      : name_(std::move(name)), log_(log), laneGeometry_(laneGeometry) {}
  // Virtual because Release deletes through this class, which must also destroy a derived object
  // fully.
  virtual ~RecordingObject() = default;

  // How the object answers.
  LONG group = 0;
  // A true flag makes PassesThrough answer S_FALSE for that kind, which limits the event to
  // objects with the same `group`.
  bool keepsButtons = false, keepsMoves = false, keepsDrawing = false;
  // With both true the cursor counts as set, yet the search goes on to the next object; with
  // setsCursor alone it ends here.
  bool setsCursor = false, wantsMore = false;
  bool handlesNotify = false;
  // When set, the pane does not lay the lanes out a second time after OnSize, so no further rect
  // entries follow the size entry.
  bool laysOutLanes = false;
  LONG state = 0;  // written and read by the view state
  // Called after each logged event (with its text), e.g. to start a timer.
  std::function<void(const std::string&)> after;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    // The null check must come before the line that clears *out, which leaves a null pointer for
    // an unknown interface.
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the same base whichever interface is asked, since COM compares
    // IUnknown pointers to tell whether two interfaces belong to one object.
    if (iid == IID_IUnknown || iid == iid_of<KymarDraw::IInteractiveObject>::value)
      *out = static_cast<KymarDraw::IInteractiveObject*>(this);
    else if (laneGeometry_ && iid == iid_of<KymarDraw::IInteractiveLaneGeometry>::value)
      *out = static_cast<KymarDraw::IInteractiveLaneGeometry*>(this);
    else
      return E_NOINTERFACE;
    // The pointer handed out carries its own reference, which the caller has to release.
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The count is copied first because refs_ is gone once `delete this` has run.
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }

  // A kind that is neither button nor move reads keepsDrawing. S_FALSE is also a success code, so
  // SUCCEEDED cannot tell the two answers apart.
  HRESULT STDMETHODCALLTYPE PassesThrough(LONG kind) noexcept override {
    const bool keeps = kind == KymarDraw::kPassButton ? keepsButtons : kind == KymarDraw::kPassMove ? keepsMoves
                                                                                                   : keepsDrawing;
    return keeps ? S_FALSE : S_OK;
  }
  LONG STDMETHODCALLTYPE GetGroup() noexcept override { return group; }
  HRESULT STDMETHODCALLTYPE OnLButtonDown(POINT p, UINT keys) noexcept override { return Log("ldown", p, keys); }
  HRESULT STDMETHODCALLTYPE OnLButtonUp(POINT p, UINT keys) noexcept override { return Log("lup", p, keys); }
  HRESULT STDMETHODCALLTYPE OnLButtonDblClk(POINT p, UINT keys) noexcept override { return Log("ldbl", p, keys); }
  HRESULT STDMETHODCALLTYPE OnRButtonDown(POINT p, UINT keys) noexcept override { return Log("rdown", p, keys); }
  HRESULT STDMETHODCALLTYPE OnRButtonUp(POINT p, UINT keys) noexcept override { return Log("rup", p, keys); }
  HRESULT STDMETHODCALLTYPE OnMouseMove(POINT p, UINT keys) noexcept override { return Log("move", p, keys); }
  HRESULT STDMETHODCALLTYPE OnMouseLeave() noexcept override { return Log("leave()"); }
  HRESULT STDMETHODCALLTYPE OnTimer(UINT id) noexcept override { return Log("timer(" + std::to_string(id) + ")"); }
  HRESULT STDMETHODCALLTYPE OnSetCursor(HWND, UINT hitTest, UINT message, bool* more) noexcept override {
    // The call is logged whatever the answer, so the number of entries shows how many objects the
    // search asked.
    Log("cursor(" + std::to_string(hitTest) + "," + std::to_string(message) + ")");
    *more = wantsMore;
    return setsCursor ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE OnNotify(UINT id, const NMHDR* info) noexcept override {
    // A null `info` is logged with code 0; id 7 with code 42 gives "notify(7,42)".
    Log("notify(" + std::to_string(id) + "," + std::to_string(info ? info->code : 0) + ")");
    return handlesNotify ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE OnSize(SIZE size, bool* laidOut) noexcept override {
    Log("size(" + std::to_string(size.cx) + "," + std::to_string(size.cy) + ")");
    // *laidOut is written only to say yes; otherwise the value the caller put there stands.
    if (laysOutLanes) *laidOut = true;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE LoadState(IBinInStream* in) noexcept override {
    int32_t value = 0;
    const HRESULT hr = in->ReadLong(&value);
    // A failed read leaves `state` as it was, and the stream's error goes back to the caller; the
    // pane's LoadState then throws.
    if (SUCCEEDED(hr)) state = value;
    Log("load(" + std::to_string(value) + ")");
    return hr;
  }
  HRESULT STDMETHODCALLTYPE SaveState(IBinOutStream* out) noexcept override {
    Log("save(" + std::to_string(state) + ")");
    // Written as four bytes, low byte first: state 4 becomes 04 00 00 00, which the view state
    // test compares byte for byte.
    return out->WriteLong(state);
  }
  HRESULT STDMETHODCALLTYPE SetPixMap(IRecordDataPixMap* map) noexcept override {
    // Kept without AddRef, so Map() serves to compare pointers and does not keep the map alive.
    map_ = map;
    return Log(map ? "map()" : "map(null)");
  }
  HRESULT STDMETHODCALLTYPE OnAttach() noexcept override { return Log("attach()"); }
  HRESULT STDMETHODCALLTYPE OnAttachLane(LONG lane) noexcept override { return Log("lane+(" + std::to_string(lane) + ")"); }
  HRESULT STDMETHODCALLTYPE OnDetachLane(LONG lane) noexcept override { return Log("lane-(" + std::to_string(lane) + ")"); }
  HRESULT STDMETHODCALLTYPE OnLaneCount(LONG count) noexcept override {
    return Log("lanes(" + std::to_string(count) + ")");
  }
  HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* source, IUnknown*, LONG value) noexcept override {
    // Only whether `source` is null is logged, as an address would differ from run to run.
    return Log(std::string("settings(") + (source ? "source" : "null") + "," + std::to_string(value) + ")");
  }
  HRESULT STDMETHODCALLTYPE OnRefresh(DWORD flags) noexcept override { return Log("refresh(" + Hex(flags) + ")"); }
  HRESULT STDMETHODCALLTYPE BeforePaint() noexcept override { return Log("prepaint()"); }
  HRESULT STDMETHODCALLTYPE Draw(HDC, const RECT* r) noexcept override {
    return Log("draw(" + std::to_string(r->left) + "," + std::to_string(r->top) + "," + std::to_string(r->right) + "," +
               std::to_string(r->bottom) + ")");
  }
  HRESULT STDMETHODCALLTYPE OnSamplingStart() noexcept override { return Log("samplingstart()"); }
  HRESULT STDMETHODCALLTYPE OnSamplingRefresh() noexcept override { return Log("samplingrefresh()"); }
  HRESULT STDMETHODCALLTYPE OnSamplingStop() noexcept override { return Log("samplingstop()"); }
  HRESULT STDMETHODCALLTYPE OnPositionChanged() noexcept override { return Log("position()"); }
  HRESULT STDMETHODCALLTYPE BeforeScroll() noexcept override { return Log("prescroll()"); }
  HRESULT STDMETHODCALLTYPE OnScroll(LONGLONG dx, DWORD how) noexcept override {
    return Log("scroll(" + std::to_string(dx) + "," + Hex(how) + ")");
  }
  HRESULT STDMETHODCALLTYPE OnScalingChanged(LONG lane) noexcept override {
    return Log("scaling(" + std::to_string(lane) + ")");
  }
  HRESULT STDMETHODCALLTYPE Notify(LPARAM a, LPARAM b, LPARAM c) noexcept override {
    return Log("values(" + std::to_string(a) + "," + std::to_string(b) + "," + std::to_string(c) + ")");
  }
  HRESULT STDMETHODCALLTYPE SetTimeFormat(LONG which, DWORD flags) noexcept override {
    return Log("format(" + std::to_string(which) + "," + Hex(flags) + ")");
  }
  HRESULT STDMETHODCALLTYPE SetLaneRect(LONG lane, const RECT* r) noexcept override {
    // Left and right are left out: lane 3 with RECT{0, 10, 50, 40} gives "rect(3:10-40)".
    return Log("rect(" + std::to_string(lane) + ":" + std::to_string(r->top) + "-" + std::to_string(r->bottom) + ")");
  }

  IRecordDataPixMap* Map() const { return map_; }

  // Upper case without prefix or padding, so 0x20000002 gives "20000002" and 0 gives "0".
  static std::string Hex(DWORD v) {
    char text[16];
    std::snprintf(text, sizeof text, "%X", static_cast<unsigned>(v));
    return text;
  }

 private:
  // The entry is in the log before `after` runs, so calls made by the callback are logged behind
  // it. `after` gets the text without the object's name. The S_OK lets a handler return the result
  // directly.
  HRESULT Log(const std::string& event) {
    log_->push_back(name_ + ":" + event);
    if (after) after(event);
    return S_OK;
  }
  HRESULT Log(const char* event, POINT p, UINT keys) {
    return Log(std::string(event) + "(" + std::to_string(p.x) + "," + std::to_string(p.y) + "," + std::to_string(keys) +
               ")");
  }

  std::string name_;
  std::vector<std::string>* log_;
  bool laneGeometry_;
  IRecordDataPixMap* map_ = nullptr;
  // Starts at 0, so whoever creates the object must AddRef before passing it on.
  ULONG refs_ = 0;
};

// Makes an object and adds it to `container` under `key`; the container holds the one reference.
template <class Container>
RecordingObject* AddRecordingObject(Container& container, LONG key, const std::string& name,
                                    std::vector<std::string>* log, bool laneGeometry = false) {
  auto* object = new RecordingObject(name, log, laneGeometry);
  // This reference keeps the object alive during Add. After Release the container's reference is
  // the only one left; if Add refused the key, Release deletes the object, hence the null result
  // below.
  object->AddRef();
  const bool added = container.Add(object, key) == S_OK;
  object->Release();
  return added ? object : nullptr;
}

// The entries of `log` that begin with one of `prefixes` (an object's name and an event), in
// order.
inline std::vector<std::string> Only(const std::vector<std::string>& log, std::initializer_list<const char*> prefixes) {
  std::vector<std::string> out;
  for (const std::string& e : log)
    for (const char* p : prefixes)
      if (e.rfind(p, 0) == 0) {
        out.push_back(e);
        // Without the break, an entry that matches two prefixes would be copied twice.
        break;
      }
  return out;
}

}  // namespace tracetest
