#pragma once
// Framework messages: the message object, message handlers, the message router, the service
// that creates messages and the factory of named message classes.
//
// A message carries a 32-bit id, 32-bit flags, a 64-bit target word and a payload pointer. The
// payload is the caller's data, read by handlers that know the message id (for example the
// view-open message ZEL_MSG_OPEN_VIEW); the message does not copy it, so it is valid while the
// message is being delivered. Delivery is synchronous.
#include "quellmar/classes.h"
#include "quellmar/script.h"

// Message flag: the message is not handed back to the handler whose sender sent it.
constexpr DWORD ZEL_MSG_NOT_TO_SENDER = 8;

// The framework's view-open message: payload {32-bit 4, 32-bit view class id}. The host opens a
// view of that class for the document the message is sent to.
constexpr DWORD ZEL_MSG_OPEN_VIEW = 0x80010000;
constexpr DWORD ZEL_OPEN_VIEW_PAYLOAD_KIND = 4;

// A sender identifies itself by an opaque address (the module's message-sender object).
using ZELSenderId = const void*;

struct IMessage : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the message's kind: a message of a class of its own (a module's, like the show-comment
  //    message) gives its id; the host's messages answer E_NOTIMPL with 0.
  virtual HRESULT STDMETHODCALLTYPE GetKind(DWORD* kind) noexcept = 0;
  // 6: the message id.
  virtual HRESULT STDMETHODCALLTYPE GetId(DWORD* id) noexcept = 0;
  // 7: the flags (ZEL_MSG_NOT_TO_SENDER, ...). A message without flags may answer S_FALSE
  //    with 0.
  virtual HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept = 0;
  // 8: a new message with the same content and one reference for the caller; E_NOTIMPL
  //    (null) for a message that cannot be copied.
  virtual HRESULT STDMETHODCALLTYPE Clone(IMessage** copy) noexcept = 0;
  // 9: the payload pointer given at creation (null when there is none; a message that carries
  //    its content behind a further interface answers E_NOTIMPL with null).
  virtual HRESULT STDMETHODCALLTYPE GetPayload(const void** payload) noexcept = 0;
  // 10: the sender of the delivery under way, or null after it.
  virtual HRESULT STDMETHODCALLTYPE SetSender(ZELSenderId sender) noexcept = 0;
  // 11: *answer = VARIANT_TRUE when `sender` is the message's current sender, else 0. A null
  //     `sender` never matches.
  virtual HRESULT STDMETHODCALLTYPE SentBy(ZELSenderId sender, VARIANT_BOOL* answer) noexcept = 0;

 protected:
  ~IMessage() = default;
};
PL_INTERFACE_ID(IMessage, "{D0C7F633-2902-11CF-8E78-00C0DF48DF77}");

struct IMessageHandler : IUnknown {
  // 3: offers a message; returns 1 when handled, 0 when not handled or rejected (a count, not an
  //    HRESULT). The two further arguments are 0.
  virtual HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept = 0;
  // 4: chains a further handler (held); 0.
  virtual HRESULT STDMETHODCALLTYPE AddHandler(IMessageHandler* handler) noexcept = 0;
  // 5: unchains a handler: 0, 1 for a null handler, E_FAIL when it is not chained.
  virtual HRESULT STDMETHODCALLTYPE RemoveHandler(IMessageHandler* handler) noexcept = 0;
  // 6: the handler this one was chained to, or null.
  virtual HRESULT STDMETHODCALLTYPE SetTarget(IMessageHandler* target) noexcept = 0;
  // 7: the object this handler's messages are sent to, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetTarget(IUnknown** target) noexcept = 0;
  // 8: whether the handler takes the message at all.
  virtual BOOL STDMETHODCALLTYPE Accept(IMessage* message, LPARAM a, LPARAM b) noexcept = 0;

 protected:
  ~IMessageHandler() = default;
};
PL_INTERFACE_ID(IMessageHandler, "{35D41FE2-B563-11D2-B801-008048C36FE8}");

// The message router.
struct IZELMessageRouter : IUnknown {
  // 3: delivers `message` to the IMessageHandler of `target`: S_OK when a handler took it,
  //    S_FALSE when none did, E_POINTER for a null message or target, E_NOINTERFACE when the
  //    target has no message handler.
  virtual HRESULT STDMETHODCALLTYPE Deliver(IMessage* message, IUnknown* target) noexcept = 0;

 protected:
  ~IZELMessageRouter() = default;
};
PL_INTERFACE_ID(IZELMessageRouter, "{3AEB28D1-CF32-11D1-B2EC-00600894D72A}");

// The message-creation service (service id ZEL_SERVICE_MESSAGES).
struct IZELMessageService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  // 9: a new message with one reference for the caller. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE CreateMessage(DWORD id, DWORD flags, ULONGLONG target, DWORD reserved,
                                                  const void* payload, IMessage** out) noexcept = 0;

 protected:
  ~IZELMessageService() = default;
};
PL_INTERFACE_ID(IZELMessageService, "{3AEB28D2-CF32-11D1-B2EC-00600894D72A}");

// A named message's class object. Every operation after the first three takes a first argument
// that is not used (0).
struct IMsgIdMessageClassObject : IUnknown {
  // 3: the message id.
  virtual HRESULT STDMETHODCALLTYPE GetMessageId(LONG reserved, LONG* id) noexcept = 0;
  // 4, 5: the name and the group as new BSTRs (an old BSTR in the slot is freed first).
  virtual HRESULT STDMETHODCALLTYPE GetNameBstr(LONG reserved, BSTR* name) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetGroupBstr(LONG reserved, BSTR* group) noexcept = 0;
  // 6: the description.
  virtual HRESULT STDMETHODCALLTYPE GetDescription(LONG reserved, IORVString** description) noexcept = 0;
  // 7, 8: two flags the module answers with fixed values.
  virtual HRESULT STDMETHODCALLTYPE GetBoolean1(LONG reserved, VARIANT_BOOL* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetBoolean2(LONG reserved, VARIANT_BOOL* value) noexcept = 0;
  // 9: a message for automation arguments: none, or one positional argument naming a target
  //    id (by its registered name).
  virtual HRESULT STDMETHODCALLTYPE CreateMessage(LONG reserved, DISPPARAMS* args, IMessage** out) noexcept = 0;
  // 10: writes the script call that sends the message from `source` (or null).
  virtual HRESULT STDMETHODCALLTYPE WriteScript(LONG reserved, IZELScriptSource* source, IScriptSink* sink,
                                                LONG flags) noexcept = 0;
  // 11: writes the message's script text.
  virtual HRESULT STDMETHODCALLTYPE WriteScriptText(LONG reserved, IScriptSink* sink, LONG flags) noexcept = 0;
  // 12: writes the message's help text.
  virtual HRESULT STDMETHODCALLTYPE WriteHelp(LONG reserved, IScriptSink* sink, LONG flags) noexcept = 0;

 protected:
  ~IMsgIdMessageClassObject() = default;
};
PL_INTERFACE_ID(IMsgIdMessageClassObject, "{B08F5EBD-A5F1-428D-8EF6-1543888F973F}");

// The factory of named message classes, answered by CLSID_ZELFrameWork.
struct IMessageFactory : IUnknown {
  // 3: registers a message class (held until the host shuts down); its name becomes a name of
  //    its message id in the id registry. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE RegisterMessageClass(LONG reserved,
                                                         IMsgIdMessageClassObject* messageClass) noexcept = 0;

 protected:
  ~IMessageFactory() = default;
};
PL_INTERFACE_ID(IMessageFactory, "{C7482421-F548-4440-909D-C8E9FAFEEA10}");
