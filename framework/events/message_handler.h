#pragma once
// Framework message traffic on the module's side: the sender that delivers messages through the
// host's router, the message handler that accepts messages and passes them along a chain of
// further handlers, and the subject base that leaves its observer bookkeeping to the host's
// subject registry.
//
// None of these classes implements IUnknown: the outermost COM class of each object supplies
// QueryInterface, AddRef and Release (and with them the reference count).
#include <windows.h>

#include "foundation/containers.h"
#include "quellmar/framework.h"

// A message to send: id and flags, no payload (ZELMessageSender::SendMessageFromDescriptor).
struct ZELMessageDescriptor {
  DWORD id;
  DWORD flags;
};

// A message to send with payload words after the id and flags; the payload is handed to the
// message as a pointer and must stay valid while the message is delivered (delivery is
// synchronous).
template <class Payload>
struct ZELPayloadDescriptor {
  DWORD id;
  DWORD flags;
  Payload payload;
};

// Sends messages to a target through the host's message router.
class ZELMessageSender {
 public:
  ZELMessageSender() noexcept = default;
  ZELMessageSender(const ZELMessageSender&) = delete;
  ZELMessageSender& operator=(const ZELMessageSender&) = delete;
  // Releases the held target.
  virtual ~ZELMessageSender();

  // Delivers `message` to `target`: E_FAIL while the sender is disabled or when the host has no
  // message router, else the router's answer (S_OK taken, S_FALSE not taken). The message
  // carries this sender as its sender for the time of the delivery.
  virtual HRESULT SendMessage(IUnknown* target, IMessage* message) noexcept;
  // Releases the held target and clears the target. A message handler closes itself here.
  virtual void Disconnect() noexcept;

  // Makes `target` the object messages go to; `hold` keeps a reference on it.
  void Connect(IUnknown* target, bool hold) noexcept;
  // SendMessage with a reference on the message held for the time of the call.
  HRESULT SendKeepingMessage(IUnknown* target, IMessage* message) noexcept;
  // Makes a message with the host's message-creation service (id, the descriptor's flags OR
  // `extraFlags`) and sends it to this sender's target. E_FAIL when the host has no such service.
  HRESULT SendMessageFromDescriptor(const ZELMessageDescriptor& descriptor, DWORD extraFlags = 0) noexcept;
  template <class Payload>
  HRESULT SendMessageFromDescriptor(const ZELPayloadDescriptor<Payload>& descriptor, DWORD extraFlags = 0) noexcept {
    return SendNewMessage(descriptor.id, descriptor.flags | extraFlags, &descriptor.payload);
  }

  IUnknown* Target() const noexcept { return target_; }
  IUnknown* HeldTarget() const noexcept { return heldTarget_; }
  bool Enabled() const noexcept { return enabled_; }
  void SetEnabled(bool enabled) noexcept { enabled_ = enabled; }
  // The identity a message's sender test (IMessage slot 11) is asked with.
  ZELSenderId SenderId() const noexcept { return static_cast<const ZELMessageSender*>(this); }

 protected:
  // Releases the held target and clears it (the target stays).
  void ReleaseHeldTarget() noexcept;
  HRESULT SendNewMessage(DWORD id, DWORD flags, const void* payload) noexcept;

  IUnknown* target_ = nullptr;      // where messages go (plain pointer)
  IUnknown* heldTarget_ = nullptr;  // the same object when the connection holds a reference
  bool enabled_ = true;
};

// The module's IMessageHandler: a chain of further handlers, a registered target (the handler
// this one was added to) and its own sender, which targets the head of the chain.
class ZELMessageHandler : public IMessageHandler, public ZELMessageSender {
 public:
  // Empty chain, no registered target, the sender targeting this handler.
  ZELMessageHandler() noexcept;
  // Closes the handler (see Disconnect).
  ~ZELMessageHandler() override;

  // 3: the plain form offers the message to the chained handlers in order: 1 as soon as one
  //    handles it, else 0. Derived handlers add the accept test and their tables.
  HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept override;
  // 4: appends `handler` to the chain (with a reference) and makes this its target; 0.
  //    E_POINTER for a null handler.
  HRESULT STDMETHODCALLTYPE AddHandler(IMessageHandler* handler) noexcept override;
  // 5: clears `handler`'s target and takes it out of the chain: 0; 1 for a null handler;
  //    E_FAIL when it was not chained.
  HRESULT STDMETHODCALLTYPE RemoveHandler(IMessageHandler* handler) noexcept override;
  // 6: the handler this one was added to (or null): this handler's sender then targets that
  //    handler's own target, so that messages of a chained handler go to the head of the chain.
  HRESULT STDMETHODCALLTYPE SetTarget(IMessageHandler* target) noexcept override;
  // 7: the sender's target with a reference added (null when there is none); 0.
  HRESULT STDMETHODCALLTYPE GetTarget(IUnknown** target) noexcept override;
  // 8: false for a message flagged ZEL_MSG_NOT_TO_SENDER that this handler's sender sent.
  BOOL STDMETHODCALLTYPE Accept(IMessage* message, LPARAM a, LPARAM b) noexcept override;

  // Closing: leaves the registered target, unchains every handler (clearing their targets),
  // releases the held target and clears the target.
  void Disconnect() noexcept override;

  IMessageHandler* RegisteredTarget() const noexcept { return registeredTarget_; }
  uint32_t ChainCount() const noexcept { return chain_.Count(); }

 protected:
  // Offers the message to the chained handlers in order; 1 when one handled it.
  HRESULT OfferToChain(IMessage* message, LPARAM a, LPARAM b) noexcept;
  IUnknown* Self() noexcept { return static_cast<IMessageHandler*>(this); }

 private:
  void Close() noexcept;

  InterfaceArray<IMessageHandler> chain_{8, 8, true, true};
  IMessageHandler* registeredTarget_ = nullptr;
};

// The base of module objects others observe. Every operation forwards to the host's subject
// registry with this subject as first argument; the registry forgets the subject when it goes.
class ZELSubject : public ISubject {
 public:
  ZELSubject() noexcept = default;
  ZELSubject(const ZELSubject&) = delete;
  ZELSubject& operator=(const ZELSubject&) = delete;

  // 3: every observer of the subject (or of `value`) hears of event `value` with `data`.
  HRESULT STDMETHODCALLTYPE Notify(DWORD value, const void* data) noexcept override;
  // 4, 5: attaches or detaches an observer of every event.
  HRESULT STDMETHODCALLTYPE Attach(IObserver* observer) noexcept override;
  HRESULT STDMETHODCALLTYPE Detach(IObserver* observer) noexcept override;
  // 6: subscribes an observer to one event value.
  HRESULT STDMETHODCALLTYPE SubscribeEvent(IObserver* observer, DWORD value, DWORD flag) noexcept override;

 protected:
  ~ZELSubject();
};
