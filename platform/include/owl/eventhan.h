#pragma once
// Event handlers and static response tables.
//
// A response table is a constant array of entries {kind, message or notification code, id,
// invoker}, built at compile time (constinit) by the macros below. The invoker is an instance
// of a function template that knows the handler as a template argument
// (&TDispatch<WM_SIZE>::Invoke<C, &C::EvSize>), unpacks the message parameters and calls the
// handler; no member pointer is ever cast. Lookup (Find) searches the class's own table, then
// the tables of its bases in the order DEFINE_RESPONSE_TABLEn names them.
//
//   class TMyWindow : public owl::TWindow {
//     ...
//     void EvLButtonDown(owl::uint modKeys, const owl::TPoint& point);
//     void CmSave();
//     DECLARE_RESPONSE_TABLE(TMyWindow);
//   };
//   DEFINE_RESPONSE_TABLE1(TMyWindow, owl::TWindow)
//     EV_WM_LBUTTONDOWN,
//     EV_COMMAND(CM_SAVE, CmSave),
//   END_RESPONSE_TABLE;
#include <type_traits>

#include "owl/defs.h"

namespace owl {

// How an entry is matched.
enum class TEntryKind : uint8 {
  End = 0,
  Message,        // a window message (Msg)
  Command,        // WM_COMMAND from a menu or accelerator (Id)
  CommandEnable,  // a command-enable query (Id)
  ChildNotify,    // WM_COMMAND notification from child Id with code Msg, handled at the parent
  NotifyAtChild,  // WM_COMMAND notification with code Msg, handled at the child itself
  Notify,         // WM_NOTIFY from control Id with code Msg
};

using TAnyDispatcher = TResult (*)(void* object, TParam1 p1, TParam2 p2);

struct TResponseTableEntry {
  TEntryKind Kind;
  TMsgId Msg;
  uint Id;
  TAnyDispatcher Dispatcher;
};

class PLAPI TEventHandler {
 public:
  // What is looked for, and (after a successful Find) where it was found.
  class TEventInfo {
   public:
    TEventInfo(TEntryKind kind, TMsgId msg, uint id = 0) : Kind(kind), Msg(msg), Id(id) {}
    explicit TEventInfo(TMsgId msg, uint id = 0) : Kind(TEntryKind::Message), Msg(msg), Id(id) {}
    TEntryKind Kind;
    TMsgId Msg;
    uint Id;
    void* Object = nullptr;
    const TResponseTableEntry* Entry = nullptr;
  };
  using TEqualOperator = bool (*)(const TResponseTableEntry& entry, const TEventInfo& info);

  virtual ~TEventHandler();
  // Looks the event up in this object's response tables (the class's own first, then its bases').
  virtual bool Find(TEventInfo& info, TEqualOperator equal = nullptr);
  // Calls the handler Find found.
  TResult Dispatch(TEventInfo& info, TParam1 p1, TParam2 p2 = 0);

 protected:
  static bool SearchEntries(const TResponseTableEntry* entries, TEventInfo& info, TEqualOperator equal, void* object);
};

namespace detail {
template <class R>
TResult ToResult(R r) {
  if constexpr (std::is_same_v<R, bool>)
    return r ? TRUE : FALSE;
  else if constexpr (std::is_pointer_v<R>)
    return reinterpret_cast<TResult>(r);
  else
    return static_cast<TResult>(r);
}

// Calls handler M of the object as class T; a void handler answers 0.
template <class T, auto M, class... A>
TResult Call(void* object, A&&... args) {
  T* self = static_cast<T*>(object);
  using R = decltype((self->*M)(static_cast<A&&>(args)...));
  if constexpr (std::is_void_v<R>) {
    (self->*M)(static_cast<A&&>(args)...);
    return 0;
  } else {
    return ToResult((self->*M)(static_cast<A&&>(args)...));
  }
}
}  // namespace detail

}  // namespace owl

// Declares the response table of class `cls` (inside the class).
#define DECLARE_RESPONSE_TABLE(cls)                                                                    \
 private:                                                                                              \
  using TMyClass = cls;                                                                                \
  static const ::owl::TResponseTableEntry OwlResponseTable_[];                                         \
                                                                                                       \
 public:                                                                                               \
  bool Find(::owl::TEventHandler::TEventInfo& owlEventInfo,                                            \
            ::owl::TEventHandler::TEqualOperator owlEqual = nullptr) override

#define OWL_RESPONSE_TABLE_FIND_(cls, bases)                                                           \
  bool cls::Find(::owl::TEventHandler::TEventInfo& owlEventInfo, ::owl::TEventHandler::TEqualOperator owlEqual) { \
    return SearchEntries(OwlResponseTable_, owlEventInfo, owlEqual, static_cast<void*>(this)) bases;   \
  }                                                                                                    \
  constinit const ::owl::TResponseTableEntry cls::OwlResponseTable_[] = {

#define DEFINE_RESPONSE_TABLE(cls) OWL_RESPONSE_TABLE_FIND_(cls, )
#define DEFINE_RESPONSE_TABLE1(cls, base1) OWL_RESPONSE_TABLE_FIND_(cls, || base1::Find(owlEventInfo, owlEqual))
#define DEFINE_RESPONSE_TABLE2(cls, base1, base2) \
  OWL_RESPONSE_TABLE_FIND_(cls, || base1::Find(owlEventInfo, owlEqual) || base2::Find(owlEventInfo, owlEqual))
#define DEFINE_RESPONSE_TABLE3(cls, base1, base2, base3)                                               \
  OWL_RESPONSE_TABLE_FIND_(cls, || base1::Find(owlEventInfo, owlEqual) || base2::Find(owlEventInfo, owlEqual) || \
                                    base3::Find(owlEventInfo, owlEqual))

#define END_RESPONSE_TABLE \
  { ::owl::TEntryKind::End, 0, 0, nullptr } \
  }

// A generic entry: kind, message or code, id and invoker.
#define OWL_EV_ENTRY_(kind, msg, id, invoker) {::owl::TEntryKind::kind, static_cast<::owl::TMsgId>(msg), static_cast<::owl::uint>(id), invoker}
