/*
 * Backs one COM object that is at once class registry, service locator, GUID and name table,
 * observer list and message router. Modules register class objects here, and later lookups by id
 * go through the class list and the service map, with some host classes made only when first asked
 * for. The tables share the non-recursive mutex_, so helpers that lock it must be called with it
 * free. Lookups copy what they need under the lock and then call observers, message handlers and
 * class factories with it released, because those may call back in.
 */
#include "framework_object.h"

#include <algorithm>

#include "chancalc/formula.h"
#include "chancalc/message.h"

namespace quellmar {

namespace {
// The id registry hands out 16-bit ids from 1 to 0x7FFF; ids with the top bit set belong to the
// framework's fixed constants.
constexpr size_t kMaxRegistryIds = 0x7FFF;
}  // namespace

Framework::Framework() : Tracked("Framework") {}

// IUnknown is answered through the IZELClassRegistry base, since COM compares objects by their
// IUnknown pointer and a different base would give a different address.
IUnknown* Framework::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IZELClassRegistry>::value) return static_cast<IZELClassRegistry*>(this);
  if (iid == iid_of<IZELIdRegistry>::value) return static_cast<IZELIdRegistry*>(this);
  if (iid == iid_of<IZELSubjectRegistry>::value) return static_cast<IZELSubjectRegistry*>(this);
  if (iid == iid_of<IZELMessageRouter>::value) return static_cast<IZELMessageRouter*>(this);
  if (iid == iid_of<IMessageFactory>::value) return static_cast<IMessageFactory*>(this);
  return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Class registry

HRESULT Framework::CreateObject(IUnknown* outer, DWORD classId, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // Must run before the lock below is taken, because it locks mutex_ itself and may add the very
  // service looked up further down.
  OfferHostCalculations(classId);
  Ref<IZELClassObject> cls;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Registered classes win over services here, and of several with the same id the one
    // registered first is used. The Ref copy keeps the object alive once the lock is gone.
    for (auto& c : classes_)
      if (static_cast<DWORD>(c.id) == classId) {
        cls = c.object;
        break;
      }
  }
  Ref<IGenericClassObject> generic;
  if (cls) {
    generic = cls.As<IGenericClassObject>();
    // A registered class that cannot create objects ends the call; the services are not tried in
    // its place.
    if (!generic) return E_NOINTERFACE;
  } else {
    // Classes the host offers as services (its arithmetic calculation's settings, the
    // channel-calculation message) are made the same way.
    Ref<IUnknown> service = ServiceOrBuiltin(classId);
    if (!service) return REGDB_E_CLASSNOTREG;
    generic = service.As<IGenericClassObject>();
    if (!generic) return E_NOINTERFACE;
  }
  return generic->CreateObject(nullptr, iid, out);
}

// Installs the host's own calculations the first time one of their two ids is requested. Those ids
// are built from the registry id of ZEL_FORMULA_CALC_GUID, so nothing can match until some caller
// has had that GUID numbered. An id already present in services_ needs no installation.
void Framework::OfferHostCalculations(DWORD classId) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto id = ids_.find(ZEL_FORMULA_CALC_GUID);
    if (offering_calculations_ || id == ids_.end() || services_.count(classId)) return;
    if (classId != ZELMakeId(id->second, ZEL_FORMULA_CALC_SUBID) &&
        classId != ZELMakeId(id->second, ZEL_FORMULA_SETTINGS_SUBID))
      return;
    // Set under the lock and kept during the installation, which runs unlocked because it may
    // register through this object. A lookup made from inside it returns early above instead of
    // installing again.
    offering_calculations_ = true;
  }
  chancalc::InstallHostCalculations(*this);
  std::lock_guard<std::mutex> lock(mutex_);
  offering_calculations_ = false;
}

// Looks up a service and, for the channel-calculation message id, makes and caches its class
// object. The lock is held from the lookup to the store, so two threads asking at once get the
// same object.
Ref<IUnknown> Framework::ServiceOrBuiltin(DWORD classId) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = services_.find(classId);
  if (it != services_.end()) return it->second;
  // The channel-calculation message class, made when a module first asks for it: its id
  // exists once the module has asked the id registry for its GUID.
  auto id = ids_.find(ZEL_CHANCALC_MESSAGE_GUID);
  if (id != ids_.end() && classId == ZELMakeId(id->second, ZEL_CHANCALC_MESSAGE_SUBID)) {
    auto cls = Ref<chancalc::ChanCalcMessageClass>::Adopt(new chancalc::ChanCalcMessageClass(classId));
    Ref<IUnknown> service = Ref<IUnknown>::Share(static_cast<IGenericClassObject*>(cls.get()));
    services_[classId] = service;
    return service;
  }
  return nullptr;
}

// Searches in the opposite order to CreateObject: services first, then registered classes. It does
// not make the message class itself, so that one is found here only once it is in services_. An
// unknown id gives E_NOINTERFACE, where CreateObject answers REGDB_E_CLASSNOTREG.
HRESULT Framework::GetService(DWORD serviceId, REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  OfferHostCalculations(serviceId);
  Ref<IUnknown> target;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = services_.find(serviceId);
    if (it != services_.end()) {
      target = it->second;
    } else {
      for (auto& c : classes_)
        if (static_cast<DWORD>(c.id) == serviceId) {
          target = Ref<IUnknown>::Share(c.object.get());
          break;
        }
    }
  }
  if (!target) return E_NOINTERFACE;
  HRESULT hr = target->QueryInterface(iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

// Registering the same object twice is recognised by its pointer and answers S_FALSE. The object
// is questioned about id, name and category between the two locked sections, so it may call the
// framework while answering.
HRESULT Framework::RegisterClassObject(IZELClassObject* classObject) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!classObject) return E_POINTER;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& c : classes_)
        if (c.object.get() == classObject) return S_FALSE;
    }
    // Keep the reference first: the module drops its own right after this call.
    ClassEntry entry;
    entry.object = Ref<IZELClassObject>::Share(classObject);
    classObject->GetId(&entry.id);
    BSTR name = nullptr;
    if (SUCCEEDED(classObject->GetNameBstr(&name))) entry.name = BstrText(name);
    // SysFreeString accepts null, so this also holds when no name was returned.
    SysFreeString(name);
    const GUID* category = nullptr;
    if (SUCCEEDED(classObject->GetCategory(&category)) && category) entry.category = *category;
    // The result is ignored on purpose of the table's rule: when the id or the name is already
    // taken, the earlier pairing stays and the class is registered all the same.
    if (entry.id != 0 && !entry.name.empty()) NameId(static_cast<DWORD>(entry.id), entry.name);
    std::lock_guard<std::mutex> lock(mutex_);
    classes_.push_back(std::move(entry));
    return S_OK;
  });
}

void Framework::AddService(DWORD serviceId, IUnknown* service) {
  std::lock_guard<std::mutex> lock(mutex_);
  services_[serviceId] = Ref<IUnknown>::Share(service);
}

// The caller gets a copy whose entries hold their own references, so it can walk the list without
// the lock while registrations change.
std::vector<Framework::ClassEntry> Framework::Classes() {
  std::lock_guard<std::mutex> lock(mutex_);
  return classes_;
}

std::vector<Framework::MessageClassEntry> Framework::MessageClasses() {
  std::lock_guard<std::mutex> lock(mutex_);
  return message_classes_;
}

Ref<IMsgIdMessageClassObject> Framework::FindMessageClass(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  for (auto& m : message_classes_)
    if (m.name == name) return m.object;
  return nullptr;
}

// Empties the tables by swapping them into locals, so a callback during the release finds no
// registrations left. Ids, names and observer entries are kept.
void Framework::ReleaseRegistrations() {
  std::vector<ClassEntry> classes;
  std::vector<MessageClassEntry> messages;
  std::map<DWORD, Ref<IUnknown>> services;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    classes.swap(classes_);
    messages.swap(message_classes_);
    services.swap(services_);
  }
  // Release in the reverse order of registration, outside the lock: a class object going away
  // may call back into the framework.
  while (!messages.empty()) messages.pop_back();
  while (!classes.empty()) classes.pop_back();
  services.clear();
}

// ---------------------------------------------------------------------------------------------
// Id registry

WORD Framework::IdOf(const GUID& guid) {
  // An id is the GUID's index in guids_ plus one: the first GUID makes the size 1 and gets id 1,
  // which IdToGuid reads back as guids_[0]. Entries must therefore never be removed or reordered.
  // Known GUIDs are found before the limit is checked, so a full table still answers for them; a
  // new one gets 0.
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = ids_.find(guid);
  if (it != ids_.end()) return it->second;
  if (guids_.size() >= kMaxRegistryIds) return 0;
  guids_.push_back(guid);
  auto id = static_cast<WORD>(guids_.size());
  ids_.emplace(guid, id);
  return id;
}

HRESULT Framework::GuidToId(const GUID* guid, WORD* id) noexcept {
  if (!guid || !id) return E_POINTER;
  WORD v = IdOf(*guid);
  *id = v;
  return v ? S_OK : E_OUTOFMEMORY;
}

HRESULT Framework::IdToGuid(WORD id, GUID* guid) noexcept {
  if (!guid) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (id == 0 || id > guids_.size()) {
    *guid = GUID_NULL;
    return E_INVALIDARG;
  }
  *guid = guids_[id - 1];
  return S_OK;
}

// Keeps ids and names paired one to one. After NameId(5, "A"), both NameId(5, "B") and NameId(6,
// "A") return false and change nothing.
bool Framework::NameId(DWORD id, const std::wstring& name) {
  if (name.empty()) return false;
  std::lock_guard<std::mutex> lock(mutex_);
  if (names_.count(id) || name_ids_.count(name)) return false;
  names_[id] = name;
  name_ids_[name] = id;
  return true;
}

std::wstring Framework::NameOf(DWORD id) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = names_.find(id);
  return it == names_.end() ? std::wstring() : it->second;
}

DWORD Framework::IdOfName(const std::wstring& name) {
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = name_ids_.find(name);
  return it == name_ids_.end() ? 0 : it->second;
}

HRESULT Framework::IdToName(LONG, DWORD id, IORVString** name) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = nullptr;
    std::wstring text = NameOf(id);
    // NameId refuses empty names, so an empty text can only mean that the id has none.
    if (text.empty()) return E_INVALIDARG;
    *name = NewHostString(text);
    return S_OK;
  });
}

HRESULT Framework::NameToId(LONG, IORVString* name, DWORD* id) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!id) return E_POINTER;
    *id = 0;
    if (!name) return E_POINTER;
    DWORD v = IdOfName(ReadString(name));
    if (!v) return E_INVALIDARG;
    *id = v;
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// Subject registry

HRESULT Framework::Attach(ISubject* subject, IObserver* observer) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!subject || !observer) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // Only an earlier entry for all values counts as a duplicate; a Subscribe entry of the same
    // pair stays beside the new one.
    for (auto& e : observers_)
      if (e.subject == subject && e.observer == observer && e.all) return S_FALSE;
    observers_.push_back({subject, observer, true, 0, 0});
    return S_OK;
  });
}

HRESULT Framework::Subscribe(ISubject* subject, IObserver* observer, DWORD value, DWORD flag) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!subject || !observer) return E_POINTER;
    std::lock_guard<std::mutex> lock(mutex_);
    // There is one entry per subject, observer and value: subscribing again replaces the flag and
    // answers S_FALSE.
    for (auto& e : observers_)
      if (e.subject == subject && e.observer == observer && !e.all && e.value == value) {
        e.flag = flag;
        return S_FALSE;
      }
    observers_.push_back({subject, observer, false, value, flag});
    return S_OK;
  });
}

// Removes the pair's entries of both kinds, from Attach and from Subscribe, whatever their values.
HRESULT Framework::Detach(ISubject* subject, IObserver* observer) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  auto before = observers_.size();
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [&](const ObserverEntry& e) { return e.subject == subject && e.observer == observer; }),
                   observers_.end());
  return observers_.size() < before ? S_OK : S_FALSE;
}

HRESULT Framework::ForgetSubject(ISubject* subject) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [&](const ObserverEntry& e) { return e.subject == subject; }),
                   observers_.end());
  return S_OK;
}

HRESULT Framework::ForgetObserver(IObserver* observer) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  observers_.erase(std::remove_if(observers_.begin(), observers_.end(),
                                  [&](const ObserverEntry& e) { return e.observer == observer; }),
                   observers_.end());
  return S_OK;
}

// Collects the matching observers first and calls them unlocked, so an observer may attach or
// detach during its call; one added meanwhile waits for the next notification. An observer both
// attached and subscribed to value 7 is called once for 7, and once for 8 through its attached
// entry.
HRESULT Framework::Notify(ISubject* subject, DWORD value, const void* data) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!subject) return E_POINTER;
    // The observers to call, each once, in the order of their first matching entry.
    std::vector<IObserver*> targets;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& e : observers_)
        if (e.subject == subject && (e.all || e.value == value) &&
            std::find(targets.begin(), targets.end(), e.observer) == targets.end())
          targets.push_back(e.observer);
    }
    for (IObserver* o : targets) {
      // An observer detached or forgotten by an earlier one is not called any more.
      bool still = false;
      {
        // Looked up afresh before each call because targets holds plain pointers, which keep no
        // observer alive.
        std::lock_guard<std::mutex> lock(mutex_);
        for (auto& e : observers_)
          if (e.subject == subject && e.observer == o && (e.all || e.value == value)) {
            still = true;
            break;
          }
      }
      if (still) o->Notify(subject, value, 0, data);
    }
    return S_OK;
  });
}

size_t Framework::ObserverEntryCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return observers_.size();
}

// ---------------------------------------------------------------------------------------------
// Message router and message factory

HRESULT Framework::Deliver(IMessage* message, IUnknown* target) noexcept {
  if (!message || !target) return E_POINTER;
  // The channel-calculation message is the host's own order to a recording.
  if (auto* order = chancalc::ChanCalcMessage::From(message)) {
    {
      std::lock_guard<std::mutex> lock(mutex_);
      // Counted before the delivery, so an order that then fails is included; a target without
      // IMessageHandler is turned away below before the count.
      ++delivered_;
    }
    try {
      return order->Deliver(target);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  auto handler = QueryAs<IMessageHandler>(target);
  if (!handler) return E_NOINTERFACE;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    ++delivered_;
  }
  // S_FALSE tells the sender that the handler was reached but returned zero.
  return handler->HandleMessage(message, 0, 0) != 0 ? S_OK : S_FALSE;
}

size_t Framework::DeliveredCount() {
  std::lock_guard<std::mutex> lock(mutex_);
  return delivered_;
}

// Works like RegisterClassObject: a repeated pointer gives S_FALSE, and the object is questioned
// outside the lock.
HRESULT Framework::RegisterMessageClass(LONG, IMsgIdMessageClassObject* messageClass) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!messageClass) return E_POINTER;
    {
      std::lock_guard<std::mutex> lock(mutex_);
      for (auto& m : message_classes_)
        if (m.object.get() == messageClass) return S_FALSE;
    }
    MessageClassEntry entry;
    entry.object = Ref<IMsgIdMessageClassObject>::Share(messageClass);
    LONG id = 0;
    messageClass->GetMessageId(0, &id);
    entry.id = static_cast<DWORD>(id);
    BSTR b = nullptr;
    if (SUCCEEDED(messageClass->GetNameBstr(0, &b))) entry.name = BstrText(b);
    SysFreeString(b);
    // Cleared because the string was just freed; if the next call failed without writing b, the
    // old pointer would be freed a second time.
    b = nullptr;
    if (SUCCEEDED(messageClass->GetGroupBstr(0, &b))) entry.group = BstrText(b);
    SysFreeString(b);
    IORVString* description = nullptr;
    if (SUCCEEDED(messageClass->GetDescription(0, &description))) entry.description = TakeString(description);
    // Takes mutex_ itself, so it has to come before the lock below. An empty or already used name
    // leaves the name table as it was.
    NameId(entry.id, entry.name);
    std::lock_guard<std::mutex> lock(mutex_);
    message_classes_.push_back(std::move(entry));
    return S_OK;
  });
}

}  // namespace quellmar
