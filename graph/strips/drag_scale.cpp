/*
 * Wraps an axis band made by a host service in a framework window and passes the band's drag
 * callbacks on as messages. A callback reaches the nested observer, which forwards it to its
 * owner; the owner builds a message and broadcasts it to the attached receivers. HostObject and
 * Advised are the shared state: the counted axis reference, and whether the observer is registered
 * with it. The range and the axis object are there only after Create has succeeded.
 */
#include "graph/strips/drag_scale.h"

#include <cfloat>

#include "graph/axis/axis_service.h"

namespace MGraph1 {

// ---- GraphDragScale ------------------------------------------------------------------------------

GraphDragScale::~GraphDragScale() = default;

// The message is a local, so a receiver may use it only while Broadcast runs and must not keep its
// address.
HRESULT GraphDragScale::OnBeginDrag(LONG id) {
  MsgBeginDrag message(id);
  Broadcast(&message);
  return S_OK;
}

HRESULT GraphDragScale::OnEndDrag(LONG id) {
  MsgEndDrag message(id);
  Broadcast(&message);
  return S_OK;
}

HRESULT GraphDragScale::OnAutoScale(LONG) { return S_OK; }
HRESULT GraphDragScale::Query() { return S_OK; }

HRESULT GraphDragScale::GetRange(double* lower, double* upper) {
  if (lower) *lower = 0;
  if (upper) *upper = 1.0;
  return S_OK;
}

bool GraphDragScale::Notifies() { return false; }
IGraphAxis* GraphDragScale::GetAxisObject() { return nullptr; }

// ---- CDragScale ----------------------------------------------------------------------------------

CDragScale::CDragScale(owl::TWindow* parent, DWORD kindCode, LONG childId, LONG first, LONG second)
    : owl::TWindow(parent, nullptr, nullptr), KindCode(kindCode), First(first), Second(second), ChildId(childId) {
  // These flags hold until Create succeeds, which replaces the style with the one read from the
  // host's window.
  Attr.Style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  Attr.Id = childId;
  EnableAutoCreate();
}

CDragScale::~CDragScale() {
  if (HostObject) HostObject->Release();
  HostObject = nullptr;
}

// ---- GraphDragScaleWindow --------------------------------------------------------------------------

GraphDragScaleWindow::GraphDragScaleWindow(owl::TWindow* parent, DWORD kindCode, LONG childId, LONG first,
                                           LONG second)
    : CDragScale(parent, kindCode, childId, first, second) {}

GraphDragScaleWindow::~GraphDragScaleWindow() {
  // Unadvised first, then the window goes while this object is whole, then the host object: the
  // host's last release would otherwise destroy a window still bound to a half-destroyed object.
  if (Advised && HostObject) HostObject->Unadvise(&observer_, reinterpret_cast<LPARAM>(this));
  Advised = false;
  Destroy();
  if (HostObject) HostObject->Release();
  // Cleared because ~CDragScale runs next and would release the same reference again.
  HostObject = nullptr;
}

void CreateDragScaleWindow(GraphDragScaleWindow** out, owl::TWindow* parent, DWORD kindCode, LONG childId,
                           LONG first, LONG second) {
  if (out) *out = new GraphDragScaleWindow(parent, kindCode, childId, first, second);
}

// Returns at once when a window is already bound. HostObject is set only when both the window
// handle and the axis interface were obtained, so a failed attempt leaves it null and can be
// repeated.
bool GraphDragScaleWindow::Create() {
  if (GetHandle()) return true;
  if (Advised && HostObject) HostObject->Unadvise(&observer_, reinterpret_cast<LPARAM>(this));
  Advised = false;
  if (HostObject) HostObject->Release();
  HostObject = nullptr;
  IGraphAxisService* service = GetAxisService();
  owl::TWindow* parent = GetParentO();
  if (!service || !parent || !parent->GetHandle()) return false;
  IUnknown* object = nullptr;
  // Holds the service for the length of the call, whatever happens to other references meanwhile.
  service->AddRef();
  const HRESULT hr = service->CreateAxisWindow(parent->GetHandle(), First, Second, KindCode, ChildId, &object);
  service->Release();
  if (FAILED(hr) || !object) {
    if (object) object->Release();
    return false;
  }
  IOleWindow* ole = nullptr;
  HWND handle = nullptr;
  if (SUCCEEDED(object->QueryInterface(iid_of<IOleWindow>::value, reinterpret_cast<void**>(&ole))) && ole) {
    ole->GetWindow(&handle);
    ole->Release();
  }
  IGraphAxis* axis = nullptr;
  if (handle) object->QueryInterface(iid_of<IGraphAxis>::value, reinterpret_cast<void**>(&axis));
  // Gives back the creation reference; from here the axis pointer, if there is one, keeps the
  // object alive.
  object->Release();
  if (!handle || !axis) {
    if (axis) axis->Release();
    return false;
  }
  HostObject = axis;
  // The window is the host's (of a class the framework did not register): bound as an alias,
  // painted by its own procedure, never destroyed by this object.
  AttachWindow(handle);
  SetFlag(owl::wfAlias | owl::wfPredefinedClass | owl::wfFullyCreated);
  wchar_t text[256];
  // The count leaves out the terminator and is 0 for an untitled window or a failure, so Title
  // then becomes empty. The buffer holds at most 255 characters of a longer title.
  const int n = ::GetWindowTextW(handle, text, 256);
  Title.assign(text, static_cast<size_t>(n > 0 ? n : 0));
  Attr.Style = static_cast<owl::uint32>(::GetWindowLongPtrW(handle, GWL_STYLE));
  Attr.ExStyle = static_cast<owl::uint32>(::GetWindowLongPtrW(handle, GWL_EXSTYLE));
  // A refused registration does not fail Create: the strip keeps its window and axis, and Advised
  // stays false so that no Unadvise follows.
  Advised = SUCCEEDED(HostObject->Advise(&observer_, reinterpret_cast<LPARAM>(this)));
  return true;
}

// A missing pair, or units the axis cannot give, become the identity (scale 1, offset 0), so
// receivers get two usable transforms.
HRESULT GraphDragScaleWindow::OnScalingChanged(LONG id, LONGLONG, const ZELTransformPair* pair) {
  TransformPair transform{1.0, 0};
  if (pair) transform = {pair->Scale, pair->Offset};
  TransformPair units{1.0, 0};
  if (HostObject) {
    ZELTransformPair conversion{1.0, 0};
    if (SUCCEEDED(HostObject->GetUnits(&conversion, nullptr))) units = {conversion.Scale, conversion.Offset};
  }
  MsgScalingChanged message(&transform, &units, id);
  Broadcast(&message);
  return S_OK;
}

HRESULT GraphDragScaleWindow::OnAutoScale(LONG id) {
  MsgAutoScale message(id);
  Broadcast(&message);
  return S_OK;
}

HRESULT GraphDragScaleWindow::GetRange(double* lower, double* upper) {
  // Returns before either output is written, so values the caller preset stand.
  if (!HostObject) return E_FAIL;
  ZELAxisWindow window{DBL_MAX, -DBL_MAX};
  const HRESULT hr = HostObject->GetVisibleWindow(&window);
  if (lower) *lower = window.lower;
  if (upper) *upper = window.upper;
  return hr;
}

bool GraphDragScaleWindow::Notifies() { return true; }
// Borrowed, with no AddRef: a caller that keeps the pointer must take its own reference.
IGraphAxis* GraphDragScaleWindow::GetAxisObject() { return HostObject; }

// ---- the observer face ----------------------------------------------------------------------------

HRESULT GraphDragScaleWindow::Observer::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == iid_of<IUnknown>::value || iid == iid_of<IDragScaleObserver>::value) {
    *out = static_cast<IDragScaleObserver*>(this);
    // The observer is a member of the window and lives as long as it does, so handing it out needs
    // no AddRef.
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

HRESULT GraphDragScaleWindow::Observer::OnBeginDrag(LONG strip) noexcept { return owner_.OnBeginDrag(strip); }
HRESULT GraphDragScaleWindow::Observer::OnEndDrag(LONG strip, LONGLONG, LONGLONG) noexcept {
  return owner_.OnEndDrag(strip);
}
HRESULT GraphDragScaleWindow::Observer::OnScalingChanged(LONG strip, LONGLONG value,
                                                         const ZELTransformPair* pair) noexcept {
  return owner_.OnScalingChanged(strip, value, pair);
}
HRESULT GraphDragScaleWindow::Observer::OnAutoScale(LONG strip) noexcept { return owner_.OnAutoScale(strip); }
HRESULT GraphDragScaleWindow::Observer::GetAutoScaleRange(LONG, double*, VARIANT_BOOL*) noexcept { return S_OK; }

}  // namespace MGraph1
