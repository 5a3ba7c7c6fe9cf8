#pragma once
// The framework classes that receive host events and dispatch them through a class's event
// tables (event_table.h):
//
//   ZELEventHandlerT<1>        commands, enable queries, command events, subscriptions,
//                              notifications and messages of a COM object (documents, the
//                              document class, data panes); its outermost class gives IUnknown
//   ZELCppEventHandler         the event handler of a C++ object that is no COM object itself
//                              (a view window): the host reaches it through an attached proxy
//   ZELProxyEventHandlerBase   stands in for such an object towards the host and forwards to
//                              its owner (embedded in the view objects)
//   ZELProxyEventHandler       a proxy that is a COM object of its own
#include <atomic>

#include <windows.h>
#include <pl/atl.h>

#include "foundation/containers.h"
#include "framework/com/object_root.h"
#include "framework/events/event_table.h"
#include "framework/events/message_handler.h"

namespace ORV {
// The count a framework COM object's Release leaves while it deletes the object: references
// taken and dropped during the destruction cannot bring it to 0 again.
constexpr LONG kReleasedRefCount = static_cast<LONG>(0xC0000001u);
}  // namespace ORV

// IUnknown of a framework COM object over its ORV::CComObjectRoot and its interface map:
// Release decrements and, at 0, sets the count to ORV::kReleasedRefCount and deletes the object
// through its (virtual, or final) destructor.
#define ZEL_COM_OBJECT_IUNKNOWN()                                                                \
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID zelIid, void** zelOut) noexcept override {     \
    return _InternalQueryInterface(zelIid, zelOut);                                              \
  }                                                                                              \
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return InternalAddRef(); }                \
  ULONG STDMETHODCALLTYPE Release() noexcept override {                                          \
    const ULONG zelLeft = InternalRelease();                                                     \
    if (zelLeft == 0) {                                                                          \
      std::atomic_ref<LONG>(m_dwRef).store(::ORV::kReleasedRefCount, std::memory_order_release); \
      delete this;                                                                               \
    }                                                                                            \
    return zelLeft;                                                                              \
  }

template <int N>
class ZELEventHandlerT;

// The event-handler stack of a module COM object.
template <>
class ZELEventHandlerT<1> : public IZELCommandHandler,
                            public IObserver,
                            public ZELEventHandlerBase,
                            public ZELMessageHandler {
 public:
  // Makes sure the host's subject registry is there (it is asked again when this goes).
  ZELEventHandlerT() noexcept;
  // The subject registry forgets this object's IObserver everywhere.
  ~ZELEventHandlerT() override;

  // IZELCommandHandler 3 to 5 through the tables.
  HRESULT STDMETHODCALLTYPE HandleCommand(DWORD id) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept override;
  // IObserver 3: subscribes this object to the event values of its observer entries; 0.
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject* subject, LPARAM a, LPARAM b) noexcept override;
  // IObserver 4: the entry of the event value gets the data; 0.
  HRESULT STDMETHODCALLTYPE Notify(ISubject* source, DWORD value, LPARAM reserved, const void* data) noexcept override;
  // IMessageHandler 3: 0 when Accept rejects; 1 when the tables handle it; else the chain.
  HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept override;
  // Passes the message to HandleMessage above.
  HRESULT DispatchMessageEvent(IMessage* message) noexcept override;

  IObserver* ObserverFace() noexcept { return static_cast<IObserver*>(this); }
};

class ZELCppEventHandler;

// Stands in for a ZELCppEventHandler (its owner) towards the host.
class ZELProxyEventHandlerBase : public IZELCommandHandler, public IObserver, public ZELMessageHandler {
 public:
  ZELProxyEventHandlerBase() noexcept = default;

  // IZELCommandHandler 3 to 5: the owner's answer; 0 without an owner.
  HRESULT STDMETHODCALLTYPE HandleCommand(DWORD id) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept override;
  HRESULT STDMETHODCALLTYPE HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept override;
  // IObserver 3: subscribes this proxy to the owner's observer entries; 1 without an owner.
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject* subject, LPARAM a, LPARAM b) noexcept override;
  // IObserver 4: the owner's entry of the value gets the data; ignored without an owner; 0.
  HRESULT STDMETHODCALLTYPE Notify(ISubject* source, DWORD value, LPARAM reserved, const void* data) noexcept override;
  // IMessageHandler 3: 0 when Accept rejects or when the message is flagged not-to-sender and
  // the owner's sender sent it; 1 when the owner's tables handle it; else the chain.
  HRESULT STDMETHODCALLTYPE HandleMessage(IMessage* message, LPARAM a, LPARAM b) noexcept override;

  ZELCppEventHandler* Owner() const noexcept { return owner_; }
  IObserver* ObserverFace() noexcept { return static_cast<IObserver*>(this); }

 protected:
  // An owner still attached forgets this proxy; the subject registry forgets its IObserver.
  ~ZELProxyEventHandlerBase() override;

 private:
  friend class ZELCppEventHandler;
  ZELCppEventHandler* owner_ = nullptr;
};

// A proxy that is a COM object of its own (what a ZELCppEventHandler starts with).
class ZELProxyEventHandler final : public ZELProxyEventHandlerBase, public ORV::CComObjectRoot {
 public:
  // A new proxy with a count of 0 and no owner.
  static ZELProxyEventHandler* Create() { return new ZELProxyEventHandler(); }

  BEGIN_COM_MAP(ZELProxyEventHandler)
  COM_INTERFACE_ENTRY(IZELCommandHandler)
  COM_INTERFACE_ENTRY(IObserver)
  COM_INTERFACE_ENTRY(IMessageHandler)
  END_COM_MAP()

  ZEL_COM_OBJECT_IUNKNOWN()

 private:
  ZELProxyEventHandler() noexcept = default;
  ~ZELProxyEventHandler() override = default;
};

// The event handler of a C++ object that the host reaches through a proxy.
class ZELCppEventHandler : public ZELEventHandlerBase, public ZELMessageSender {
 public:
  // Creates a proxy of its own and attaches it. Throws std::bad_alloc.
  ZELCppEventHandler();
  // Detaches the proxy, empties the observed-subject list and releases the sender's target.
  ~ZELCppEventHandler() override;

  // Makes `proxy` the one that stands in for this object: a proxy attached before is detached
  // (its owner cleared) and released; the new one is held, gets this object as owner, and this
  // object's sender is connected to the proxy's target (held). The subjects observed while no
  // proxy was attached get the new proxy as observer and leave the list.
  void AttachProxy(ZELProxyEventHandlerBase* proxy) noexcept;
  // Clears the attached proxy's owner and releases it.
  void DetachProxy() noexcept;
  // Attaches the proxy (when there is one) as observer of `subject` and lists the subject
  // (without a reference).
  void ObserveSubject(ISubject* subject) noexcept;
  // Detaches the proxy (when there is one) from `subject` and takes the subject's first slot
  // out of the list.
  void StopObservingSubject(ISubject* subject) noexcept;

  ZELProxyEventHandlerBase* Proxy() const noexcept { return proxy_; }
  uint32_t ObservedSubjectCount() const noexcept { return observed_.Count(); }

 private:
  friend class ZELProxyEventHandlerBase;
  ZELProxyEventHandlerBase* proxy_ = nullptr;  // held through its IObserver
  WeakInterfaceArray<ISubject> observed_{8, 8};
};
