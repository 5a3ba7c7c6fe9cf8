#pragma once
// The framework's registries, all answered by the framework class object CLSID_ZELFrameWork:
// the class registry (class objects and services by id), the id registry (GUIDs to 16-bit ids,
// names both ways) and the subject registry (observers of subjects).
#include "quellmar/classes.h"

// The class registry.
struct IZELClassRegistry : IUnknown {
  // 3: creates an object of the registered class whose id is `classId` (a class object that
  //    answers IGenericClassObject) and asks it for `iid`. Aggregation is not offered: a
  //    non-null `outer` gives CLASS_E_NOAGGREGATION.
  virtual HRESULT STDMETHODCALLTYPE CreateObject(IUnknown* outer, DWORD classId, REFIID iid,
                                                 void** out) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the framework service with id `serviceId`, or else the registered class object with that
  //    id, asked for `iid`; the caller holds the reference. E_NOINTERFACE (out null) when there
  //    is no such service or class or it does not answer `iid`.
  virtual HRESULT STDMETHODCALLTYPE GetService(DWORD serviceId, REFIID iid, void** out) noexcept = 0;
  // 6: registers a class object; the registry keeps a reference until the host shuts down.
  //    Registering the same object twice keeps it once (S_FALSE).
  virtual HRESULT STDMETHODCALLTYPE RegisterClassObject(IZELClassObject* classObject) noexcept = 0;

 protected:
  ~IZELClassRegistry() = default;
};
PL_INTERFACE_ID(IZELClassRegistry, "{3CAD4551-2F23-11D1-8CE9-00C0D1570D74}");

// The id registry. A GUID keeps its 16-bit id (1 to 0x7FFF) for the life of the process; 32-bit
// ids (messages, commands, classes) can carry names, looked up both ways.
struct IZELIdRegistry : IUnknown {
  // 3: the 16-bit id of *guid, assigned on first request.
  virtual HRESULT STDMETHODCALLTYPE GuidToId(const GUID* guid, WORD* id) noexcept = 0;
  // 4: the GUID of a 16-bit id; E_INVALIDARG (GUID_NULL stored) for an id never assigned.
  virtual HRESULT STDMETHODCALLTYPE IdToGuid(WORD id, GUID* guid) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  // 6: the name of a 32-bit id as a new host string; E_INVALIDARG (null stored) when the id has
  //    no name. `scope` is 0.
  virtual HRESULT STDMETHODCALLTYPE IdToName(LONG scope, DWORD id, IORVString** name) noexcept = 0;
  // 7: the 32-bit id of a name (exact, case-sensitive); E_INVALIDARG (0 stored) for an unknown
  //    name. `scope` is 0.
  virtual HRESULT STDMETHODCALLTYPE NameToId(LONG scope, IORVString* name, DWORD* id) noexcept = 0;

 protected:
  ~IZELIdRegistry() = default;
};
PL_INTERFACE_ID(IZELIdRegistry, "{E5140871-1524-11D1-8CCE-00C0D1570D74}");

struct ISubject;

// An observer of subjects.
struct IObserver : IUnknown {
  // 3: subscribes this observer to the events of `subject` it wants; the two further arguments
  //    are not read.
  virtual HRESULT STDMETHODCALLTYPE Subscribe(ISubject* subject, LPARAM a, LPARAM b) noexcept = 0;
  // 4: `source` notifies event `value` with `data` (the event's payload, often 32-bit values;
  //    valid during the call). `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE Notify(ISubject* source, DWORD value, LPARAM reserved,
                                           const void* data) noexcept = 0;

 protected:
  ~IObserver() = default;
};
PL_INTERFACE_ID(IObserver, "{F7D6C0D2-331F-11D1-8CEC-00C0D1570D74}");

// A subject others observe. Module subjects leave the bookkeeping to the subject registry.
struct ISubject : IUnknown {
  // 3: notifies the subject's observers of event `value`.
  virtual HRESULT STDMETHODCALLTYPE Notify(DWORD value, const void* data) noexcept = 0;
  // 4: attaches an observer to every event of the subject.
  virtual HRESULT STDMETHODCALLTYPE Attach(IObserver* observer) noexcept = 0;
  // 5: detaches an observer.
  virtual HRESULT STDMETHODCALLTYPE Detach(IObserver* observer) noexcept = 0;
  // 6: subscribes an observer to one event value.
  virtual HRESULT STDMETHODCALLTYPE SubscribeEvent(IObserver* observer, DWORD value, DWORD flag) noexcept = 0;

 protected:
  ~ISubject() = default;
};
PL_INTERFACE_ID(ISubject, "{F7D6C0D1-331F-11D1-8CEC-00C0D1570D74}");

// The subject registry. It holds no references: a subject calls ForgetSubject when it goes, an
// observer ForgetObserver. Observers are notified in the order they were attached or
// subscribed; an observer attached and subscribed is notified once per event.
struct IZELSubjectRegistry : IUnknown {
  // 3: attaches `observer` to every event of `subject` (S_FALSE when attached already).
  virtual HRESULT STDMETHODCALLTYPE Attach(ISubject* subject, IObserver* observer) noexcept = 0;
  // 4: detaches `observer` from `subject`, its subscriptions by value included (S_FALSE when
  //    it was neither attached nor subscribed).
  virtual HRESULT STDMETHODCALLTYPE Detach(ISubject* subject, IObserver* observer) noexcept = 0;
  // 5: calls Notify(subject, value, 0, data) on every observer attached to `subject` or
  //    subscribed to `value` of it. An observer detached during the walk is not called after.
  virtual HRESULT STDMETHODCALLTYPE Notify(ISubject* subject, DWORD value, const void* data) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: subscribes `observer` to event `value` of `subject`; `flag` is kept and not interpreted.
  virtual HRESULT STDMETHODCALLTYPE Subscribe(ISubject* subject, IObserver* observer, DWORD value,
                                              DWORD flag) noexcept = 0;
  // 9: forgets a subject and all its observers.
  virtual HRESULT STDMETHODCALLTYPE ForgetSubject(ISubject* subject) noexcept = 0;
  // 10: forgets an observer everywhere.
  virtual HRESULT STDMETHODCALLTYPE ForgetObserver(IObserver* observer) noexcept = 0;

 protected:
  ~IZELSubjectRegistry() = default;
};
PL_INTERFACE_ID(IZELSubjectRegistry, "{2B389B80-64B6-11D3-80B1-005004AD3C53}");
