#pragma once
// The framework class object CLSID_ZELFrameWork: the class registry, the id registry, the
// subject registry, the message router and the factory of named message classes, in one
// object that lives for the whole run.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

class QMAPI Framework final : public IZELClassRegistry,
                              public IZELIdRegistry,
                              public IZELSubjectRegistry,
                              public IZELMessageRouter,
                              public IMessageFactory,
                              public Tracked {
 public:
  Framework();

  QM_IUNKNOWN_METHODS

  // IZELClassRegistry. CreateObject makes objects of registered classes and of the classes
  // offered as services (IGenericClassObject slot 7), among them the channel-calculation
  // message (quellmar/chancalc.h). Deliver carries out a channel-calculation message itself.
  HRESULT STDMETHODCALLTYPE CreateObject(IUnknown* outer, DWORD classId, REFIID iid, void** out) noexcept override;
  HRESULT STDMETHODCALLTYPE GetService(DWORD serviceId, REFIID iid, void** out) noexcept override;
  HRESULT STDMETHODCALLTYPE RegisterClassObject(IZELClassObject* classObject) noexcept override;
  // IZELIdRegistry
  HRESULT STDMETHODCALLTYPE GuidToId(const GUID* guid, WORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE IdToGuid(WORD id, GUID* guid) noexcept override;
  HRESULT STDMETHODCALLTYPE IdToName(LONG scope, DWORD id, IORVString** name) noexcept override;
  HRESULT STDMETHODCALLTYPE NameToId(LONG scope, IORVString* name, DWORD* id) noexcept override;
  // IZELSubjectRegistry
  HRESULT STDMETHODCALLTYPE Attach(ISubject* subject, IObserver* observer) noexcept override;
  HRESULT STDMETHODCALLTYPE Detach(ISubject* subject, IObserver* observer) noexcept override;
  HRESULT STDMETHODCALLTYPE Notify(ISubject* subject, DWORD value, const void* data) noexcept override;
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject* subject, IObserver* observer, DWORD value, DWORD flag) noexcept override;
  HRESULT STDMETHODCALLTYPE ForgetSubject(ISubject* subject) noexcept override;
  HRESULT STDMETHODCALLTYPE ForgetObserver(IObserver* observer) noexcept override;
  // IZELMessageRouter
  HRESULT STDMETHODCALLTYPE Deliver(IMessage* message, IUnknown* target) noexcept override;
  // IMessageFactory
  HRESULT STDMETHODCALLTYPE RegisterMessageClass(LONG reserved, IMsgIdMessageClassObject* messageClass) noexcept override;

  // Slots no caller uses.
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return E_NOTIMPL; }

  // --- The host's side ---

  // The 16-bit id of a GUID (assigned on first use; 0 when the id space is used up).
  WORD IdOf(const GUID& guid);
  DWORD MakeId(const GUID& guid, WORD subId) { return ZELMakeId(IdOf(guid), subId); }
  // Gives a 32-bit id a name (kept when the name or the id has one already; false then).
  bool NameId(DWORD id, const std::wstring& name);
  std::wstring NameOf(DWORD id);
  // 0 when the name is unknown.
  DWORD IdOfName(const std::wstring& name);

  // Makes a service available under `serviceId` (the framework holds a reference).
  void AddService(DWORD serviceId, IUnknown* service);

  struct ClassEntry {
    Ref<IZELClassObject> object;
    LONG id = 0;
    std::wstring name;
    GUID category{};
  };
  std::vector<ClassEntry> Classes();
  struct MessageClassEntry {
    Ref<IMsgIdMessageClassObject> object;
    DWORD id = 0;
    std::wstring name, group, description;
  };
  std::vector<MessageClassEntry> MessageClasses();
  // The message class with this name, or null.
  Ref<IMsgIdMessageClassObject> FindMessageClass(const std::wstring& name);

  // Observers registered now (attached or subscribed), for tests and reports.
  size_t ObserverEntryCount();
  // Messages delivered so far.
  size_t DeliveredCount();

  // Shutdown: releases the registered class objects, message classes and services.
  void ReleaseRegistrations();

  std::string Describe() const override { return "Framework"; }

 protected:
  void Dispose() noexcept override { ReleaseRegistrations(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  // The service under `id`, or the host's built-in class of that id (made on first use); null
  // when there is neither.
  Ref<IUnknown> ServiceOrBuiltin(DWORD id);
  // Installs the host's arithmetic calculation classes when `id` names one of them and they
  // are not offered yet (documents install them too, when they make their calculations).
  void OfferHostCalculations(DWORD id);

  std::mutex mutex_;
  // Id registry.
  std::map<GUID, WORD, GuidLess> ids_;
  bool offering_calculations_ = false;  // OfferHostCalculations is installing them
  std::vector<GUID> guids_;  // index = id - 1
  std::map<DWORD, std::wstring> names_;
  std::map<std::wstring, DWORD> name_ids_;
  // Class registry.
  std::map<DWORD, Ref<IUnknown>> services_;
  std::vector<ClassEntry> classes_;
  std::vector<MessageClassEntry> message_classes_;
  // Subject registry: one entry per attachment (all events) or subscription (one value), in the
  // order they were made.
  struct ObserverEntry {
    ISubject* subject;
    IObserver* observer;
    bool all;
    DWORD value;
    DWORD flag;
  };
  std::vector<ObserverEntry> observers_;
  size_t delivered_ = 0;
};

}  // namespace quellmar
