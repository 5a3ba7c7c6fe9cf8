/*
 * Takes the calls a host makes on the command, observer and message interfaces and passes them to
 * the Dispatch methods of the event tables. A COM object does this for itself through
 * ZELEventHandlerT<1>; a plain C++ object does it through a proxy with a back pointer to its
 * owner. The handler holds a reference on the proxy, while the proxy's owner_ is a bare pointer,
 * so AttachProxy and DetachProxy must change both ends together. The destructors of both
 * COM-facing classes also take their observer pointer out of the subject registry.
 */
#include "framework/events/event_handlers.h"

#include "framework/services/host_services.h"

namespace {
// Turns a failing lookup into null, since the callers are a noexcept constructor and destructors,
// where an escaping exception would end the process.
IZELSubjectRegistry* SubjectRegistry() noexcept {
  try {
    return GetSubjectRegistry();
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// ZELEventHandlerT<1>

ZELEventHandlerT<1>::ZELEventHandlerT() noexcept { SubjectRegistry(); }

ZELEventHandlerT<1>::~ZELEventHandlerT() {
  if (IZELSubjectRegistry* registry = SubjectRegistry()) registry->ForgetObserver(ObserverFace());
}

HRESULT ZELEventHandlerT<1>::HandleCommand(DWORD id) noexcept { return DispatchCommand(id); }

HRESULT ZELEventHandlerT<1>::HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept {
  return DispatchEnable(id, enabler);
}

HRESULT ZELEventHandlerT<1>::HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept {
  return DispatchCommandEvent(id, kind, a, b);
}

HRESULT ZELEventHandlerT<1>::Subscribe(ISubject* subject, LPARAM, LPARAM) noexcept {
  SubscribeTo(subject, ObserverFace());
  return S_OK;
}

HRESULT ZELEventHandlerT<1>::Notify(ISubject*, DWORD value, LPARAM, const void* data) noexcept {
  DispatchNotify(value, data);
  return S_OK;
}

HRESULT ZELEventHandlerT<1>::HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept {
  if (!Accept(message, a, b)) return 0;
  // The qualified name bypasses virtual dispatch. This class's own DispatchMessageEvent calls
  // HandleMessage, so a virtual call here would recurse without end.
  if (ZELEventHandlerBase::DispatchMessageEvent(message)) return 1;
  return OfferToChain(message, a, b);
}

HRESULT ZELEventHandlerT<1>::DispatchMessageEvent(IMessage* message) noexcept { return HandleMessage(message, 0, 0); }

// ---------------------------------------------------------------------------------------------
// ZELProxyEventHandlerBase

ZELProxyEventHandlerBase::~ZELProxyEventHandlerBase() {
  // The owner holds a reference, so normally it detached first; should it still point here,
  // it forgets this proxy (a reference of a proxy being destroyed is not released again).
  if (owner_) {
    if (owner_->proxy_ == this) owner_->proxy_ = nullptr;
    owner_ = nullptr;
  }
  if (IZELSubjectRegistry* registry = SubjectRegistry()) registry->ForgetObserver(ObserverFace());
}

HRESULT ZELProxyEventHandlerBase::HandleCommand(DWORD id) noexcept {
  return owner_ ? owner_->DispatchCommand(id) : 0;
}

HRESULT ZELProxyEventHandlerBase::HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept {
  return owner_ ? owner_->DispatchEnable(id, enabler) : 0;
}

HRESULT ZELProxyEventHandlerBase::HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept {
  return owner_ ? owner_->DispatchCommandEvent(id, kind, a, b) : 0;
}

HRESULT ZELProxyEventHandlerBase::Subscribe(ISubject* subject, LPARAM, LPARAM) noexcept {
  if (!owner_) return 1;
  owner_->SubscribeTo(subject, ObserverFace());
  return S_OK;
}

HRESULT ZELProxyEventHandlerBase::Notify(ISubject*, DWORD value, LPARAM, const void* data) noexcept {
  if (owner_) owner_->DispatchNotify(value, data);
  return S_OK;
}

HRESULT ZELProxyEventHandlerBase::HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept {
  if (!Accept(message, a, b)) return 0;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if (flags & ZEL_MSG_NOT_TO_SENDER) {
    VARIANT_BOOL sentByOwner = 0;
    message->SentBy(owner_ ? owner_->SenderId() : nullptr, &sentByOwner);
    if (sentByOwner) return 0;
  }
  // This call is virtual, so an owner class that overrides DispatchMessageEvent gets its own
  // version run; an answer of 0 lets the message go on to the chain.
  if (owner_ && owner_->DispatchMessageEvent(message)) return 1;
  return OfferToChain(message, a, b);
}

// ---------------------------------------------------------------------------------------------
// ZELCppEventHandler

ZELCppEventHandler::ZELCppEventHandler() { AttachProxy(ZELProxyEventHandler::Create()); }

ZELCppEventHandler::~ZELCppEventHandler() {
  // The proxy can outlive this object while the host still holds references, so its owner_ has to
  // be cleared here; from then on it answers as a proxy without an owner.
  DetachProxy();
  observed_.RemoveRange(0, observed_.Count(), false);
  ReleaseHeldTarget();
  target_ = nullptr;
}

void ZELCppEventHandler::AttachProxy(ZELProxyEventHandlerBase* proxy) noexcept {
  if (!proxy) {
    DetachProxy();
    return;
  }
  // The new proxy is held before the old one goes: attaching the attached proxy again must not
  // let it be destroyed in between.
  proxy->ObserverFace()->AddRef();
  // Also clears owner_ when the same proxy is attached again, which is why owner_ is set after
  // this call.
  DetachProxy();
  proxy_ = proxy;
  proxy->owner_ = this;
  IUnknown* target = nullptr;
  proxy->GetTarget(&target);
  Connect(target, true);
  // Drops the reference GetTarget handed out; the sender keeps its own from Connect.
  if (target) target->Release();
  if (observed_.Count() > 0) {
    for (uint32_t i = 0; i < observed_.Count(); ++i)
      if (ISubject* subject = observed_[i]) subject->Attach(proxy->ObserverFace());
    observed_.RemoveRange(0, observed_.Count(), false);
  }
}

void ZELCppEventHandler::DetachProxy() noexcept {
  ZELProxyEventHandlerBase* proxy = proxy_;
  if (!proxy) return;
  // Both pointers are cleared before Release, because that call can destroy the proxy, and its
  // destructor would otherwise reach back into this object.
  proxy_ = nullptr;
  if (proxy->owner_ == this) proxy->owner_ = nullptr;
  proxy->ObserverFace()->Release();
}

void ZELCppEventHandler::ObserveSubject(ISubject* subject) noexcept {
  if (!subject) return;
  if (proxy_) subject->Attach(proxy_->ObserverFace());
  try {
    observed_.Add(subject);
  } catch (...) {
    // The list only serves a proxy attached later; without room the subject keeps the current
    // proxy as its observer.
  }
}

void ZELCppEventHandler::StopObservingSubject(ISubject* subject) noexcept {
  if (!subject) return;
  if (proxy_) subject->Detach(proxy_->ObserverFace());
  // The end of the range is exclusive, so index 3 removes slot 3 alone; a subject listed twice
  // keeps its later slot.
  const uint32_t index = observed_.IndexOf(subject);
  if (index != 0xFFFFFFFFu) observed_.RemoveRange(index, index + 1, false);
}
