/*
 * Sends messages through the host's router, passes received ones down a chain of handlers, and
 * forwards observer calls to the host's subject registry. A sender stamps its identity on a
 * message only while the router delivers it, and a handler's accept test compares against that
 * same identity. Adding a handler to a chain calls back into its SetTarget, which points its
 * sender at whatever the adding handler itself targets, so sends from deep in a chain start at the
 * head. Closing undoes both directions: the link to the handler above first, then the chained
 * handlers below.
 */
#include "framework/events/message_handler.h"

#include <new>

#include "framework/services/host_services.h"

// ---------------------------------------------------------------------------------------------
// ZELMessageSender

ZELMessageSender::~ZELMessageSender() { ReleaseHeldTarget(); }

// The field is cleared before Release because that call can run foreign code; if it comes back
// here, it finds null and the reference is not dropped twice.
void ZELMessageSender::ReleaseHeldTarget() noexcept {
  IUnknown* held = heldTarget_;
  heldTarget_ = nullptr;
  if (held) held->Release();
}

void ZELMessageSender::Connect(IUnknown* target, bool hold) noexcept {
  // The new reference first: connecting to the object held already must not let it go.
  if (hold && target) target->AddRef();
  ReleaseHeldTarget();
  target_ = target;
  // Without `hold` only the plain pointer is stored, so the caller must make sure the target
  // outlives the connection.
  heldTarget_ = hold ? target : nullptr;
}

void ZELMessageSender::Disconnect() noexcept {
  ReleaseHeldTarget();
  target_ = nullptr;
}

HRESULT ZELMessageSender::SendMessage(IUnknown* target, IMessage* message) noexcept {
  // Tested before the message, so a disabled sender answers E_FAIL even for a null message.
  if (!enabled_) return E_FAIL;
  if (!message) return E_POINTER;
  // This reference keeps the message valid for the SetSender(nullptr) after delivery, even if the
  // receiver drops its own.
  message->AddRef();
  HRESULT hr = E_FAIL;
  IZELMessageRouter* router = nullptr;
  try {
    // An exception leaving this noexcept function would end the process, so a throwing lookup is
    // treated like an absent router and gives E_FAIL.
    router = GetMessageRouter();
  } catch (...) {
    router = nullptr;
  }
  if (router) {
    message->SetSender(SenderId());
    hr = router->Deliver(message, target);
    // Delivery is noexcept: the sender is cleared whatever the router answered.
    message->SetSender(nullptr);
  }
  message->Release();
  return hr;
}

// SendMessage is virtual; the reference taken here covers the message whatever an override does
// with it.
HRESULT ZELMessageSender::SendKeepingMessage(IUnknown* target, IMessage* message) noexcept {
  if (!message) return E_POINTER;
  message->AddRef();
  HRESULT hr = SendMessage(target, message);
  message->Release();
  return hr;
}

HRESULT ZELMessageSender::SendNewMessage(DWORD id, DWORD flags, const void* payload) noexcept {
  IZELMessageService* service = nullptr;
  try {
    service = GetMessageFactoryService();
  } catch (...) {
    service = nullptr;
  }
  if (!service) return E_FAIL;
  IMessage* message = nullptr;
  HRESULT hr = service->CreateMessage(id, flags, 0, 0, payload, &message);
  if (FAILED(hr)) return hr;
  // A service that reports success but hands back no message still counts as failure.
  if (!message) return E_FAIL;
  hr = SendKeepingMessage(target_, message);
  message->Release();
  return hr;
}

HRESULT ZELMessageSender::SendMessageFromDescriptor(const ZELMessageDescriptor& descriptor, DWORD extraFlags) noexcept {
  return SendNewMessage(descriptor.id, descriptor.flags | extraFlags, nullptr);
}

// ---------------------------------------------------------------------------------------------
// ZELMessageHandler

ZELMessageHandler::ZELMessageHandler() noexcept { target_ = Self(); }

ZELMessageHandler::~ZELMessageHandler() { Close(); }

void ZELMessageHandler::Disconnect() noexcept { Close(); }

// Not virtual, so the destructor can share it with Disconnect. A second call finds nothing left to
// undo.
void ZELMessageHandler::Close() noexcept {
  if (IMessageHandler* target = registeredTarget_) {
    // The target's RemoveHandler clears registeredTarget_ through SetTarget(null).
    target->RemoveHandler(this);
    registeredTarget_ = nullptr;
  }
  // Unchain from the last one down; each chained handler forgets this one first.
  while (chain_.Count() > 0) {
    const uint32_t last = chain_.Count() - 1;
    if (IMessageHandler* h = chain_[last]) h->SetTarget(nullptr);
    // SetTarget may itself change the chain, so the index is checked again. With 3 handlers `last`
    // is 2; if the call already took one out, the count is 2, nothing more is removed, and the
    // loop goes on with index 1.
    if (last < chain_.Count()) chain_.RemoveAt(last);
  }
  ReleaseHeldTarget();
  target_ = nullptr;
}

HRESULT ZELMessageHandler::OfferToChain(IMessage* message, LPARAM a, LPARAM b) noexcept {
  // A handler may unchain itself (or others) while it handles the message: the walk holds a
  // reference on the one it calls and checks the count each time.
  for (uint32_t i = 0; i < chain_.Count(); ++i) {
    IMessageHandler* h = chain_[i];
    if (!h) continue;
    h->AddRef();
    const HRESULT handled = h->HandleMessage(message, a, b);
    h->Release();
    // Any nonzero result ends the walk, failure codes included, and is reported as 1. Callers must
    // compare with 0, since SUCCEEDED is true for both answers.
    if (handled != 0) return 1;
  }
  return 0;
}

HRESULT ZELMessageHandler::HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept {
  return OfferToChain(message, a, b);
}

HRESULT ZELMessageHandler::AddHandler(IMessageHandler* handler) noexcept {
  if (!handler) return E_POINTER;
  try {
    // Appending comes first: if memory runs out, the handler's target has not been touched.
    chain_.Add(handler);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  handler->SetTarget(this);
  return S_OK;
}

HRESULT ZELMessageHandler::RemoveHandler(IMessageHandler* handler) noexcept {
  if (!handler) return 1;
  handler->SetTarget(nullptr);
  // Looked up only after SetTarget, which could have shifted the entries. The chain's reference
  // also lasts through that call.
  const uint32_t index = chain_.IndexOf(handler);
  if (index == 0xFFFFFFFFu) return E_FAIL;
  chain_.RemoveAt(index);
  return S_OK;
}

HRESULT ZELMessageHandler::SetTarget(IMessageHandler* target) noexcept {
  registeredTarget_ = target;
  if (target) {
    IUnknown* headTarget = nullptr;
    // Example: B added to A gets A back, the same object, and takes no reference. C added to B
    // also gets A, which is not B, so C holds A. The head is read only at this moment; a later
    // change of B's target does not reach C.
    target->GetTarget(&headTarget);
    // No reference on a target that is the head itself: the head holds this handler already.
    Connect(headTarget, headTarget != static_cast<IUnknown*>(target));
    if (headTarget) headTarget->Release();
  } else {
    ReleaseHeldTarget();
    // A detached handler is its own head again, as after construction. It takes no reference on
    // itself, which would keep it alive forever.
    target_ = Self();
  }
  return S_OK;
}

HRESULT ZELMessageHandler::GetTarget(IUnknown** target) noexcept {
  if (target) {
    *target = target_;
    if (target_) target_->AddRef();
  }
  return S_OK;
}

BOOL ZELMessageHandler::Accept(IMessage* message, LPARAM, LPARAM) noexcept {
  if (!message) return FALSE;
  DWORD flags = 0;
  message->GetFlags(&flags);
  if (!(flags & ZEL_MSG_NOT_TO_SENDER)) return TRUE;
  VARIANT_BOOL sentByMe = 0;
  // The sender is set only during delivery, so this test is meaningful only while the message is
  // being delivered.
  message->SentBy(SenderId(), &sentByMe);
  return sentByMe ? FALSE : TRUE;
}

// ---------------------------------------------------------------------------------------------
// ZELSubject

namespace {
// Turns a throwing lookup into null for the noexcept callers, which ask again on each call and
// keep no pointer.
IZELSubjectRegistry* SubjectRegistry() noexcept {
  try {
    return GetSubjectRegistry();
  } catch (...) {
    return nullptr;
  }
}
}  // namespace

// Derived parts are already destroyed here, so the registry can no longer reach their overrides
// through this pointer.
ZELSubject::~ZELSubject() {
  if (IZELSubjectRegistry* registry = SubjectRegistry()) registry->ForgetSubject(this);
}

HRESULT ZELSubject::Notify(DWORD value, const void* data) noexcept {
  IZELSubjectRegistry* registry = SubjectRegistry();
  return registry ? registry->Notify(this, value, data) : E_FAIL;
}

HRESULT ZELSubject::Attach(IObserver* observer) noexcept {
  IZELSubjectRegistry* registry = SubjectRegistry();
  return registry ? registry->Attach(this, observer) : E_FAIL;
}

HRESULT ZELSubject::Detach(IObserver* observer) noexcept {
  IZELSubjectRegistry* registry = SubjectRegistry();
  return registry ? registry->Detach(this, observer) : E_FAIL;
}

HRESULT ZELSubject::SubscribeEvent(IObserver* observer, DWORD value, DWORD flag) noexcept {
  IZELSubjectRegistry* registry = SubjectRegistry();
  return registry ? registry->Subscribe(this, observer, value, flag) : E_FAIL;
}
