#pragma once
// Static event tables: how a module class maps host events (commands, command-enable queries,
// observer notifications, messages) to its handler methods, and the lookup that walks a
// class's table and then its bases' tables.
//
// A table is constant-initialised data (constinit) of the declaring class: a header entry,
// the class's entries in the order they are tried, and an end entry. Each entry holds its kind,
// an id routine (ids are mostly worked out at run time from GUIDs), and template routines made
// from the handler method (&Class::Handler) that call it on the object; no member pointer is
// ever cast. The ids are resolved in place on the first lookup of the table and kept while the
// module stays attached (ForgetResolvedIds undoes the resolution).
//
// Declaring a table:
//
//   class MyDoc : public KymarChildDocument {
//     ZEL_DECLARE_EVENT_TABLE(MyDoc, KymarChildDocument)   // leaves the class in public access
//    private:
//     void OnAnalyze();
//     void UpdateAnalyze(ZELCommandEnabler& enabler);
//     void OnFirstUpdate(LONGLONG first, LONGLONG second);
//     HRESULT OnCopy();
//   };
//
//   ZEL_EVENT_TABLE(MyDoc) {
//       ZELEventTableHeader(),
//       ZELEvents<MyDoc>::Command<&MyDoc::OnAnalyze>(&AnalyzeCommandId),
//       ZELEvents<MyDoc>::Enabler<&MyDoc::UpdateAnalyze>(&AnalyzeCommandId),
//       ZELEvents<MyDoc>::Observer<&MyDoc::OnFirstUpdate>(&ZELConstId<0x80000000>),
//       ZELEvents<MyDoc>::Message<&MyDoc::OnCopy>(&ZELConstId<0x80010008>),
//       ZELEventTableEnd(),
//   };
//
// Handler shapes:
//   command            void (C::*)()                            (a result is ignored)
//   enabler            void (C::*)(ZELCommandEnabler&)          (a result is ignored)
//   observer           void (C::*)(A1, A2, ...)                 the values are read from the
//                      notification's data as if it were a struct {A1; A2; ...} (natural
//                      alignment); no values: the data is not read
//   message            HRESULT (C::*)()                         (no payload read), or
//                      HRESULT (C::*)(const P* payload)         the message's payload, or
//                      HRESULT (C::*)(A1, A2, ...)              values read from the payload
//                      S_OK means handled; any other answer lets the message go on
//   command event      HRESULT (C::*)(DWORD id, LPARAM a, LPARAM b)   (kinds 6 and 7)
//
// An exception a handler raises never leaves the dispatch: the event counts as taken by that
// handler (a command, enable query or notification), or as not handled (a message, whose
// handler then "answered" E_FAIL; a command event answers E_FAIL).
#include <cstdint>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include <windows.h>

#include "foundation/orvstring.h"
#include "quellmar/framework.h"

// Entry kinds.
enum ZELEventKind : uint8_t {
  ZEL_EVENT_END = 0,
  ZEL_EVENT_HEADER = 1,
  ZEL_EVENT_COMMAND = 2,
  ZEL_EVENT_ENABLER = 3,
  ZEL_EVENT_OBSERVER = 4,
  ZEL_EVENT_MESSAGE = 5,
  ZEL_EVENT_COMMAND_EVENT = 6,         // resolved like commands (single id or range)
  ZEL_EVENT_COMMAND_EVENT_ENABLER = 7, // resolved like enablers
};
// Header flag: the table's ids are not resolved yet.
constexpr uint8_t ZEL_TABLE_UNRESOLVED = 2;
// Command and enabler entries: aux 0 a single id, 1 the range [value, value2).
constexpr uint16_t ZEL_AUX_SINGLE = 0;
constexpr uint16_t ZEL_AUX_RANGE = 1;
// Message entries: aux is the mask of the low 16 bits of the id (0xFFFF: exact match).
constexpr uint16_t ZEL_MASK_EXACT = 0xFFFF;

// A routine that yields an entry's 32-bit id.
using ZELIdRoutine = DWORD (*)();
// The id routine of a constant id.
template <DWORD Id>
DWORD ZELConstId() {
  return Id;
}

// An entry's id: the routine until the table is resolved, the id (zero-extended) afterwards.
union ZELEventValue {
  ZELIdRoutine routine;
  uint64_t id;
};

// The host's enabler of one state query, as an enabler handler gets it.
class ZELCommandEnabler {
 public:
  explicit ZELCommandEnabler(IZELCommandEnabler* enabler) noexcept : enabler_(enabler) {}
  IZELCommandEnabler* get() const noexcept { return enabler_; }
  // The enabled state: 0xFFFF (VARIANT_TRUE) or 0.
  void Enable(bool enabled) const noexcept {
    if (enabler_) enabler_->SetEnabled(enabled ? VARIANT_TRUE : VARIANT_FALSE);
  }
  // The check state: 0 unchecked, 1 checked (mask 3).
  void SetCheck(LONG value) const noexcept {
    if (enabler_) enabler_->SetCheck(value, 3);
  }
  void SetText(const ORV::String& text) const noexcept {
    if (enabler_) enabler_->SetText(text.Rep());
  }

 private:
  IZELCommandEnabler* enabler_;
};

// What one event hands to an entry's routines.
struct ZELEventArgs {
  DWORD id = 0;                           // command id, event value or message id
  ZELCommandEnabler* enabler = nullptr;   // enable queries
  const void* data = nullptr;             // notification data; a message's payload
  IMessage* message = nullptr;            // messages
  LPARAM a = 0, b = 0;                    // command events
};

struct ZELEventEntry;
// Calls the handler for the entry's kind (reading what it needs of the event).
using ZELInvoker = HRESULT (*)(const ZELEventEntry& entry, void* object, const ZELEventArgs& args);
// Turns the event's data into the handler's arguments and calls it.
using ZELAdapter = HRESULT (*)(void* object, const void* data);
// Calls the handler method of the declaring class on the object.
using ZELHandlerRef = HRESULT (*)(void* object, const ZELEventArgs& args);

struct ZELEventEntry {
  uint8_t kind;
  uint8_t flags;          // header only
  uint16_t aux;           // commands and enablers: single or range; messages: the low-half mask
  ZELEventValue value;    // id routine, then the id
  ZELEventValue value2;   // range entries: the exclusive upper bound's routine, then the bound
  uint64_t reserved;      // 0
  ZELInvoker invoker;
  ZELAdapter adapter;     // observer entries and messages with a payload; null otherwise
  ZELHandlerRef handler;  // null where the adapter calls the method
};

// A trigger: what a lookup searches for.
class ZELEventTrigger {
 public:
  virtual uint8_t Kind() const noexcept = 0;
  virtual bool Matches(const ZELEventEntry& entry) const noexcept = 0;

 protected:
  ~ZELEventTrigger() = default;
};

// Commands (kind 2), enablers (kind 3) and command events (the kind the host names).
class CommandTrigger final : public ZELEventTrigger {
 public:
  CommandTrigger(DWORD id, DWORD kind) noexcept : id_(id), kind_(kind) {}
  uint8_t Kind() const noexcept override { return static_cast<uint8_t>(kind_ <= 0xFF ? kind_ : 0xFF); }
  bool Matches(const ZELEventEntry& entry) const noexcept override;

 private:
  DWORD id_;
  DWORD kind_;
};

// Observer notifications (kind 4): the event value.
class ObserverEventTrigger final : public ZELEventTrigger {
 public:
  explicit ObserverEventTrigger(DWORD value) noexcept : value_(value) {}
  uint8_t Kind() const noexcept override { return ZEL_EVENT_OBSERVER; }
  bool Matches(const ZELEventEntry& entry) const noexcept override {
    return static_cast<DWORD>(entry.value.id) == value_;
  }

 private:
  DWORD value_;
};

// Messages (kind 5): (id AND mask) equals (entry id AND mask), mask = 0xFFFF0000 | aux.
class MsgEventTrigger final : public ZELEventTrigger {
 public:
  MsgEventTrigger(DWORD id, DWORD flags) noexcept : id_(id), flags_(flags) {}
  uint8_t Kind() const noexcept override { return ZEL_EVENT_MESSAGE; }
  bool Matches(const ZELEventEntry& entry) const noexcept override {
    const DWORD mask = 0xFFFF0000u | entry.aux;
    return (id_ & mask) == (static_cast<DWORD>(entry.value.id) & mask);
  }
  DWORD Flags() const noexcept { return flags_; }

 private:
  DWORD id_;
  DWORD flags_;
};

// An action applied to every entry of a class's tables (ZELEventHandlerBase::ForEachEvent).
class TableEntryAction {
 public:
  virtual void Apply(const ZELEventEntry& entry) noexcept = 0;

 protected:
  ~TableEntryAction() = default;
};

// Subscribes an observer to every observer entry's event value of a subject (ISubject slot 6
// with the value and 0); every other entry is ignored.
class RegisterAction final : public TableEntryAction {
 public:
  RegisterAction(ISubject* subject, IObserver* observer) noexcept : subject_(subject), observer_(observer) {}
  void Apply(const ZELEventEntry& entry) noexcept override;

 private:
  ISubject* subject_;
  IObserver* observer_;
};

class ZELEventHandlerBase;

// The table operations.
struct ZELEventTable {
  // Resolves the ids of a table in place (once; later calls return at once).
  static void Resolve(const ZELEventHandlerBase* handler, ZELEventEntry* table) noexcept;
  // Puts every resolved table back as it was before resolution, so that its next lookup works
  // its ids out again. The module does it when it is detached: a host started next in the same
  // process may number the GUIDs behind the ids otherwise.
  static void ForgetResolvedIds() noexcept;
  // The first entry of the trigger's kind that the trigger matches, or null; resolves first.
  static const ZELEventEntry* Find(const ZELEventHandlerBase* handler, ZELEventEntry* table,
                                   const ZELEventTrigger& trigger) noexcept;
  // Hands the action every entry from the header up to the end entry; resolves first.
  static void ForEachEntry(const ZELEventHandlerBase* handler, ZELEventEntry* table, TableEntryAction& action) noexcept;
  // Calls the entry's invoker on the object; an exception from the handler is caught here.
  static HRESULT Invoke(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) noexcept;

  // The chained lookup of a class C with table C::s_zelEventTable and base class Base.
  template <class C, class Base>
  static const ZELEventEntry* FindChained(C* self, const ZELEventTrigger& trigger, void** object) noexcept {
    if (const ZELEventEntry* e = Find(self, C::s_zelEventTable, trigger)) {
      if (object) *object = static_cast<void*>(self);
      return e;
    }
    return self->Base::FindEvent(trigger, object);
  }
  template <class C, class Base>
  static void ForEachChained(C* self, TableEntryAction& action) noexcept {
    ForEachEntry(self, C::s_zelEventTable, action);
    self->Base::ForEachEvent(action);
  }
};

// The event-handling core of documents, panes and windows: the table lookups behind commands,
// enable queries, command events, subscriptions, notifications and messages.
class ZELEventHandlerBase {
 public:
  ZELEventHandlerBase() noexcept = default;
  ZELEventHandlerBase(const ZELEventHandlerBase&) = delete;
  ZELEventHandlerBase& operator=(const ZELEventHandlerBase&) = delete;

  // The matching entry of the class's tables (own table first, then its bases'), and in
  // *object the object to call it on. This class has no table: null. (Named apart from the
  // OWLNext response-table Find, which view windows carry as well.)
  virtual const ZELEventEntry* FindEvent(const ZELEventTrigger& trigger, void** object) noexcept;
  // Applies the action to every entry of the class's tables, own table first. Here: nothing.
  virtual void ForEachEvent(TableEntryAction& action) noexcept;
  // The message through the tables: 1 when an entry's handler answered S_OK, else 0. The
  // message's flags are kept as the current message flags.
  virtual HRESULT DispatchMessageEvent(IMessage* message) noexcept;

  // A command: 0 when a handler ran, 1 when there is none.
  HRESULT DispatchCommand(DWORD id) noexcept;
  // An enable query: the enabler entry; failing that a command entry for the id marks the
  // command enabled (0xFFFF); 0 when answered, 1 (enabler untouched) when neither exists.
  HRESULT DispatchEnable(DWORD id, IZELCommandEnabler* enabler) noexcept;
  // A command event of `kind`: the handler's answer, 1 when no entry exists. Only command-event
  // entries (kinds 6 and 7) take its arguments: every other kind answers 1.
  HRESULT DispatchCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept;
  // Subscribes `observer` to the event values of every observer entry with `subject`.
  void SubscribeTo(ISubject* subject, IObserver* observer) noexcept;
  // A notification: the entry of `value` gets the data; nothing without an entry.
  void DispatchNotify(DWORD value, const void* data) noexcept;

  // The flags of the message being dispatched (of the last one).
  DWORD CurrentMessageFlags() const noexcept { return messageFlags_; }

 protected:
  ~ZELEventHandlerBase() = default;

  DWORD messageFlags_ = 0;
};

// Declares the event table of `Class` and its lookups, chained to `Base`'s (a class derived
// from ZELEventHandlerBase or one that declares a table itself). Leaves the class in public
// access.
#define ZEL_DECLARE_EVENT_TABLE(Class, Base)                                                          \
 public:                                                                                              \
  static ZELEventEntry s_zelEventTable[];                                                             \
  const ZELEventEntry* FindEvent(const ZELEventTrigger& zelTrigger, void** zelObject) noexcept override { \
    return ZELEventTable::FindChained<Class, Base>(this, zelTrigger, zelObject);                           \
  }                                                                                                        \
  void ForEachEvent(TableEntryAction& zelAction) noexcept override {                                       \
    ZELEventTable::ForEachChained<Class, Base>(this, zelAction);                                           \
  }

// Defines the table declared with ZEL_DECLARE_EVENT_TABLE: follow it with the braced entries.
#define ZEL_EVENT_TABLE(Class) constinit ZELEventEntry Class::s_zelEventTable[] =

// ---------------------------------------------------------------------------------------------
// Entry routines

namespace zel_detail {

// The invokers, one per kind (and message form).
HRESULT InvokeCommand(const ZELEventEntry& entry, void* object, const ZELEventArgs& args);
HRESULT InvokeEnabler(const ZELEventEntry& entry, void* object, const ZELEventArgs& args);
HRESULT InvokeWithData(const ZELEventEntry& entry, void* object, const ZELEventArgs& args);
HRESULT InvokeMessagePayload(const ZELEventEntry& entry, void* object, const ZELEventArgs& args);
HRESULT InvokeMessage(const ZELEventEntry& entry, void* object, const ZELEventArgs& args);
HRESULT InvokeCommandEvent(const ZELEventEntry& entry, void* object, const ZELEventArgs& args);

template <class M>
struct MethodTraits;
template <class R, class K, class... A>
struct MethodTraits<R (K::*)(A...)> {
  using Result = R;
  using Args = std::tuple<std::decay_t<A>...>;
  static constexpr size_t kArity = sizeof...(A);
};
template <class R, class K, class... A>
struct MethodTraits<R (K::*)(A...) noexcept> : MethodTraits<R (K::*)(A...)> {};

template <class R>
HRESULT ResultOf(R&& r) {
  if constexpr (std::is_convertible_v<R, HRESULT>)
    return static_cast<HRESULT>(r);
  else
    return S_OK;
}

// The handler with no arguments.
template <class C, auto M>
HRESULT CallNoArgs(void* object, const ZELEventArgs&) {
  C* self = static_cast<C*>(object);
  if constexpr (std::is_void_v<typename MethodTraits<decltype(M)>::Result>) {
    (self->*M)();
    return S_OK;
  } else {
    return ResultOf((self->*M)());
  }
}

// The enabler handler.
template <class C, auto M>
HRESULT CallWithEnabler(void* object, const ZELEventArgs& args) {
  ZELCommandEnabler none(nullptr);
  ZELCommandEnabler& enabler = args.enabler ? *args.enabler : none;
  C* self = static_cast<C*>(object);
  if constexpr (std::is_void_v<typename MethodTraits<decltype(M)>::Result>) {
    (self->*M)(enabler);
    return S_OK;
  } else {
    return ResultOf((self->*M)(enabler));
  }
}

// The command-event handler (id, a, b).
template <class C, auto M>
HRESULT CallCommandEvent(void* object, const ZELEventArgs& args) {
  return ResultOf((static_cast<C*>(object)->*M)(args.id, args.a, args.b));
}

// Offsets of the values A... laid out as a struct {A1; A2; ...}.
template <class Tuple, size_t I>
constexpr size_t OffsetOf() {
  if constexpr (I == 0) {
    return 0;
  } else {
    using Prev = std::tuple_element_t<I - 1, Tuple>;
    using Cur = std::tuple_element_t<I, Tuple>;
    constexpr size_t end = OffsetOf<Tuple, I - 1>() + sizeof(Prev);
    return (end + alignof(Cur) - 1) / alignof(Cur) * alignof(Cur);
  }
}
template <class Tuple, size_t I>
std::tuple_element_t<I, Tuple> ReadValue(const void* data) {
  using T = std::tuple_element_t<I, Tuple>;
  static_assert(std::is_trivially_copyable_v<T>, "event values are plain values");
  T value;
  std::memcpy(static_cast<void*>(&value), static_cast<const char*>(data) + OffsetOf<Tuple, I>(), sizeof(T));
  return value;
}

// Reads the handler's arguments from the data and calls it. A handler whose one argument is a
// pointer gets the data pointer itself. Without data a handler that needs values is not called.
template <class C, auto M>
HRESULT CallWithData(void* object, const void* data) {
  using Traits = MethodTraits<decltype(M)>;
  using Args = typename Traits::Args;
  C* self = static_cast<C*>(object);
  if constexpr (Traits::kArity == 0) {
    return CallNoArgs<C, M>(object, ZELEventArgs{});
  } else if constexpr (Traits::kArity == 1 && std::is_pointer_v<std::tuple_element_t<0, Args>>) {
    using P = std::tuple_element_t<0, Args>;
    P payload = static_cast<P>(const_cast<void*>(data));
    if constexpr (std::is_void_v<typename Traits::Result>) {
      (self->*M)(payload);
      return S_OK;
    } else {
      return ResultOf((self->*M)(payload));
    }
  } else {
    if (!data) return S_FALSE;
    return [&]<size_t... I>(std::index_sequence<I...>) -> HRESULT {
      if constexpr (std::is_void_v<typename Traits::Result>) {
        (self->*M)(ReadValue<Args, I>(data)...);
        return S_OK;
      } else {
        return ResultOf((self->*M)(ReadValue<Args, I>(data)...));
      }
    }(std::make_index_sequence<Traits::kArity>{});
  }
}

constexpr ZELEventEntry MakeEntry(uint8_t kind, uint16_t aux, ZELIdRoutine id, ZELIdRoutine id2, ZELInvoker invoker,
                                  ZELAdapter adapter, ZELHandlerRef handler) {
  return ZELEventEntry{kind, 0, aux, ZELEventValue{id}, ZELEventValue{id2}, 0, invoker, adapter, handler};
}

}  // namespace zel_detail

// The entries of a class C's table. M is a method of C (or of a base of C).
template <class C>
struct ZELEvents {
  template <auto M>
  static constexpr ZELEventEntry Command(ZELIdRoutine id) {
    return zel_detail::MakeEntry(ZEL_EVENT_COMMAND, ZEL_AUX_SINGLE, id, nullptr, &zel_detail::InvokeCommand, nullptr,
                                 &zel_detail::CallNoArgs<C, M>);
  }
  // Commands first <= id < end.
  template <auto M>
  static constexpr ZELEventEntry CommandRange(ZELIdRoutine first, ZELIdRoutine end) {
    return zel_detail::MakeEntry(ZEL_EVENT_COMMAND, ZEL_AUX_RANGE, first, end, &zel_detail::InvokeCommand, nullptr,
                                 &zel_detail::CallNoArgs<C, M>);
  }
  template <auto M>
  static constexpr ZELEventEntry Enabler(ZELIdRoutine id) {
    return zel_detail::MakeEntry(ZEL_EVENT_ENABLER, ZEL_AUX_SINGLE, id, nullptr, &zel_detail::InvokeEnabler, nullptr,
                                 &zel_detail::CallWithEnabler<C, M>);
  }
  template <auto M>
  static constexpr ZELEventEntry EnablerRange(ZELIdRoutine first, ZELIdRoutine end) {
    return zel_detail::MakeEntry(ZEL_EVENT_ENABLER, ZEL_AUX_RANGE, first, end, &zel_detail::InvokeEnabler, nullptr,
                                 &zel_detail::CallWithEnabler<C, M>);
  }
  template <auto M>
  static constexpr ZELEventEntry Observer(ZELIdRoutine value) {
    return zel_detail::MakeEntry(ZEL_EVENT_OBSERVER, 0, value, nullptr, &zel_detail::InvokeWithData,
                                 &zel_detail::CallWithData<C, M>, nullptr);
  }
  // Messages whose id matches in the high half and in the bits of `mask` of the low half.
  template <auto M>
  static constexpr ZELEventEntry Message(ZELIdRoutine id, uint16_t mask = ZEL_MASK_EXACT) {
    if constexpr (zel_detail::MethodTraits<decltype(M)>::kArity == 0)
      return zel_detail::MakeEntry(ZEL_EVENT_MESSAGE, mask, id, nullptr, &zel_detail::InvokeMessage, nullptr,
                                   &zel_detail::CallNoArgs<C, M>);
    else
      return zel_detail::MakeEntry(ZEL_EVENT_MESSAGE, mask, id, nullptr, &zel_detail::InvokeMessagePayload,
                                   &zel_detail::CallWithData<C, M>, nullptr);
  }
  // Command events of kind 6 (or 7 with `enablerKind`), single id or range [id, end).
  template <auto M>
  static constexpr ZELEventEntry CommandEvent(ZELIdRoutine id, bool enablerKind = false) {
    return zel_detail::MakeEntry(enablerKind ? ZEL_EVENT_COMMAND_EVENT_ENABLER : ZEL_EVENT_COMMAND_EVENT,
                                 ZEL_AUX_SINGLE, id, nullptr, &zel_detail::InvokeCommandEvent, nullptr,
                                 &zel_detail::CallCommandEvent<C, M>);
  }
  template <auto M>
  static constexpr ZELEventEntry CommandEventRange(ZELIdRoutine first, ZELIdRoutine end, bool enablerKind = false) {
    return zel_detail::MakeEntry(enablerKind ? ZEL_EVENT_COMMAND_EVENT_ENABLER : ZEL_EVENT_COMMAND_EVENT,
                                 ZEL_AUX_RANGE, first, end, &zel_detail::InvokeCommandEvent, nullptr,
                                 &zel_detail::CallCommandEvent<C, M>);
  }
};

constexpr ZELEventEntry ZELEventTableHeader() {
  return ZELEventEntry{ZEL_EVENT_HEADER, ZEL_TABLE_UNRESOLVED, 0, ZELEventValue{nullptr}, ZELEventValue{nullptr}, 0,
                       nullptr, nullptr, nullptr};
}
constexpr ZELEventEntry ZELEventTableEnd() {
  return ZELEventEntry{ZEL_EVENT_END, 0, 0, ZELEventValue{nullptr}, ZELEventValue{nullptr}, 0, nullptr, nullptr,
                       nullptr};
}
