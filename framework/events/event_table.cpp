/*
 * Looks up host events in static entry tables and runs the handler found. A Dispatch method builds
 * a trigger, FindEvent searches the class's table and then its bases', and ZELEventTable::Invoke
 * calls the entry's invoker, which reaches the method through handler or adapter. Before its first
 * search a table is resolved: the id routines run and their results overwrite them in the same
 * union. g_resolveLock guards that step and the saved copies of the routines, from which
 * ForgetResolvedIds restores the tables. The header's flag tells which form a table is in, so ids
 * must be read after Resolve.
 */
#include "framework/events/event_table.h"

#include <atomic>
#include <mutex>
#include <type_traits>
#include <vector>

namespace {

// Tables are resolved on the first lookup. The host dispatches on its user-interface thread,
// but a lookup from another thread must not see a half-resolved table: resolution runs under
// one lock and the header flag is read and cleared atomically.
static_assert(std::is_trivially_destructible_v<std::mutex>, "statics of the module have trivial destructors");
constinit std::mutex g_resolveLock;

// The acquire load pairs with the release store that ends Resolve: a thread that sees the bit
// clear also sees the ids written before it.
bool IsResolved(const ZELEventEntry* table) noexcept {
  uint8_t& flags = const_cast<uint8_t&>(table[0].flags);
  return !(std::atomic_ref<uint8_t>(flags).load(std::memory_order_acquire) & ZEL_TABLE_UNRESOLVED);
}

// The id routines of every table resolved so far, so that ForgetResolvedIds can put them back:
// resolution writes the ids over them. Kept under g_resolveLock; allocated once and never freed
// (statics of the module have trivial destructors).
struct SavedRoutines {
  ZELEventEntry* entry;  // a table's header or one of its entries
  ZELIdRoutine value;
  ZELIdRoutine value2;
};
std::vector<SavedRoutines>& Saved() {
  static std::vector<SavedRoutines>* const saved = new std::vector<SavedRoutines>();
  return *saved;
}

bool HasIdRoutine(const ZELEventEntry& e) noexcept {
  switch (e.kind) {
    case ZEL_EVENT_COMMAND:
    case ZEL_EVENT_ENABLER:
    case ZEL_EVENT_COMMAND_EVENT:
    case ZEL_EVENT_COMMAND_EVENT_ENABLER:
    case ZEL_EVENT_OBSERVER:
    case ZEL_EVENT_MESSAGE:
      return true;
    default:
      return false;
  }
}
// Observer and message entries are left out because their aux is no range mark: a message mask of
// 1 would equal ZEL_AUX_RANGE though value2 holds no routine.
bool HasRangeRoutine(const ZELEventEntry& e) noexcept {
  return e.aux == ZEL_AUX_RANGE && e.kind != ZEL_EVENT_OBSERVER && e.kind != ZEL_EVENT_MESSAGE;
}

// Keeps the table's routines before they are overwritten: all of them, or (when memory runs
// out) none, and the table then keeps its ids.
void SaveRoutines(ZELEventEntry* table) noexcept {
  try {
    std::vector<SavedRoutines>& saved = Saved();
    // Starts at 1 for the header's own record. Reserving the full number first means the push_back
    // calls below need not allocate, so running out of memory leaves no partly saved table.
    size_t count = 1;
    for (ZELEventEntry* e = table + 1; e->kind != ZEL_EVENT_END; ++e)
      if (HasIdRoutine(*e)) ++count;
    saved.reserve(saved.size() + count);
    saved.push_back({table, nullptr, nullptr});
    for (ZELEventEntry* e = table + 1; e->kind != ZEL_EVENT_END; ++e)
      if (HasIdRoutine(*e)) saved.push_back({e, e->value.routine, HasRangeRoutine(*e) ? e->value2.routine : nullptr});
  } catch (...) {
  }
}

// A null or throwing routine yields 0. The id is widened to 64 bits with zeros, so storing it
// overwrites the whole routine pointer in the union.
uint64_t IdOf(ZELIdRoutine routine) noexcept {
  if (!routine) return 0;
  try {
    return static_cast<uint64_t>(static_cast<uint32_t>(routine()));
  } catch (...) {
    return 0;
  }
}

}  // namespace

bool CommandTrigger::Matches(const ZELEventEntry& entry) const noexcept {
  const uint32_t value = static_cast<uint32_t>(entry.value.id);
  switch (entry.aux) {
    case ZEL_AUX_SINGLE:
      return id_ == value;
    case ZEL_AUX_RANGE:
      // Lower bound included, upper bound excluded: for 100 and 105, id 104 matches and 105 does
      // not. An upper bound that resolved to 0 matches nothing.
      return value <= id_ && id_ < static_cast<uint32_t>(entry.value2.id);
    default:
      return false;
  }
}

void RegisterAction::Apply(const ZELEventEntry& entry) noexcept {
  // ForEachEntry also passes the header and entries of other kinds, so the kind is tested before
  // value is taken as an event value.
  if (entry.kind != ZEL_EVENT_OBSERVER || !subject_) return;
  subject_->SubscribeEvent(observer_, static_cast<DWORD>(entry.value.id), 0);
}

void ZELEventTable::Resolve(const ZELEventHandlerBase*, ZELEventEntry* table) noexcept {
  if (!table || IsResolved(table)) return;
  std::lock_guard<std::mutex> lock(g_resolveLock);
  // Checked again under the lock, because another thread may have resolved the table while this
  // one waited; a second pass would call an id as if it were a routine.
  if (IsResolved(table)) return;
  // Has to come before the loop, which writes over the routines. The id routines then run with the
  // lock held and must not look up an unresolved table, since the mutex is not recursive.
  SaveRoutines(table);
  for (ZELEventEntry* e = table + 1; e->kind != ZEL_EVENT_END; ++e) {
    switch (e->kind) {
      case ZEL_EVENT_COMMAND:
      case ZEL_EVENT_ENABLER:
      case ZEL_EVENT_COMMAND_EVENT:
      case ZEL_EVENT_COMMAND_EVENT_ENABLER: {
        const uint64_t id = IdOf(e->value.routine);
        e->value.id = id;
        if (e->aux == ZEL_AUX_RANGE) {
          const uint64_t end = IdOf(e->value2.routine);
          e->value2.id = end;
        }
        break;
      }
      case ZEL_EVENT_OBSERVER:
      case ZEL_EVENT_MESSAGE: {
        const uint64_t id = IdOf(e->value.routine);
        e->value.id = id;
        break;
      }
      default:
        break;
    }
  }
  // The bit is cleared last, so that lookups without the lock use the table only when all its ids
  // are in place.
  const uint8_t flags = static_cast<uint8_t>(table[0].flags & ~ZEL_TABLE_UNRESOLVED);
  std::atomic_ref<uint8_t>(table[0].flags).store(flags, std::memory_order_release);
}

void ZELEventTable::ForgetResolvedIds() noexcept {
  std::lock_guard<std::mutex> lock(g_resolveLock);
  std::vector<SavedRoutines>& saved = Saved();
  for (const SavedRoutines& s : saved) {
    // A table's header record precedes its entries, so the bit is set again before the table's
    // routines return; a lookup that sees it waits for the lock.
    if (s.entry->kind == ZEL_EVENT_HEADER) {
      const uint8_t flags = static_cast<uint8_t>(s.entry->flags | ZEL_TABLE_UNRESOLVED);
      std::atomic_ref<uint8_t>(s.entry->flags).store(flags, std::memory_order_release);
      continue;
    }
    s.entry->value.routine = s.value;
    if (HasRangeRoutine(*s.entry)) s.entry->value2.routine = s.value2;
  }
  saved.clear();
}

const ZELEventEntry* ZELEventTable::Find(const ZELEventHandlerBase* handler, ZELEventEntry* table,
                                         const ZELEventTrigger& trigger) noexcept {
  if (!table) return nullptr;
  Resolve(handler, table);
  const uint8_t kind = trigger.Kind();
  // The kind is compared first because Matches reads aux and the values by the meaning they have
  // for its own kind. The first match wins, so a single-id entry must stand before a range that
  // covers it to be reached.
  for (const ZELEventEntry* e = table + 1; e->kind != ZEL_EVENT_END; ++e)
    if (e->kind == kind && trigger.Matches(*e)) return e;
  return nullptr;
}

void ZELEventTable::ForEachEntry(const ZELEventHandlerBase* handler, ZELEventEntry* table,
                                 TableEntryAction& action) noexcept {
  if (!table) return;
  Resolve(handler, table);
  for (const ZELEventEntry* e = table; e->kind != ZEL_EVENT_END; ++e) action.Apply(*e);
}

HRESULT ZELEventTable::Invoke(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) noexcept {
  if (!entry.invoker) return E_FAIL;
  try {
    return entry.invoker(entry, object, args);
  } catch (...) {
    return E_FAIL;
  }
}

// ---------------------------------------------------------------------------------------------
// Invokers

namespace zel_detail {

HRESULT InvokeCommand(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) {
  return entry.handler ? entry.handler(object, args) : E_FAIL;
}

HRESULT InvokeEnabler(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) {
  return entry.handler ? entry.handler(object, args) : E_FAIL;
}

HRESULT InvokeWithData(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) {
  return entry.adapter ? entry.adapter(object, args.data) : E_FAIL;
}

HRESULT InvokeMessagePayload(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) {
  const void* payload = nullptr;
  // Without a message the payload stays null: a handler taking one pointer is called with null,
  // while one that needs values is skipped and S_FALSE comes back.
  if (args.message) args.message->GetPayload(&payload);
  return entry.adapter ? entry.adapter(object, payload) : E_FAIL;
}

HRESULT InvokeMessage(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) {
  return entry.handler ? entry.handler(object, args) : E_FAIL;
}

HRESULT InvokeCommandEvent(const ZELEventEntry& entry, void* object, const ZELEventArgs& args) {
  return entry.handler ? entry.handler(object, args) : E_FAIL;
}

}  // namespace zel_detail

// ---------------------------------------------------------------------------------------------
// ZELEventHandlerBase

const ZELEventEntry* ZELEventHandlerBase::FindEvent(const ZELEventTrigger&, void** object) noexcept {
  // End of the chain that FindChained walks through the base classes; the object is cleared so
  // that a failed lookup leaves no stale pointer.
  if (object) *object = nullptr;
  return nullptr;
}

void ZELEventHandlerBase::ForEachEvent(TableEntryAction&) noexcept {}

HRESULT ZELEventHandlerBase::DispatchCommand(DWORD id) noexcept {
  void* object = nullptr;
  const ZELEventEntry* entry = FindEvent(CommandTrigger(id, ZEL_EVENT_COMMAND), &object);
  if (!entry) return 1;
  ZELEventArgs args;
  args.id = id;
  ZELEventTable::Invoke(*entry, object, args);
  return 0;
}

HRESULT ZELEventHandlerBase::DispatchEnable(DWORD id, IZELCommandEnabler* enabler) noexcept {
  void* object = nullptr;
  if (const ZELEventEntry* entry = FindEvent(CommandTrigger(id, ZEL_EVENT_ENABLER), &object)) {
    ZELCommandEnabler wrapper(enabler);
    ZELEventArgs args;
    args.id = id;
    args.enabler = &wrapper;
    ZELEventTable::Invoke(*entry, object, args);
    return 0;
  }
  // A command with a handler and no enabler entry is enabled.
  if (FindEvent(CommandTrigger(id, ZEL_EVENT_COMMAND), &object)) {
    if (enabler) enabler->SetEnabled(VARIANT_TRUE);
    return 0;
  }
  return 1;
}

HRESULT ZELEventHandlerBase::DispatchCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept {
  // Only command-event entries take (id, a, b); the invokers of every other kind take other
  // arguments, so a command event naming such a kind is not handled.
  if (kind != ZEL_EVENT_COMMAND_EVENT && kind != ZEL_EVENT_COMMAND_EVENT_ENABLER) return 1;
  void* object = nullptr;
  const ZELEventEntry* entry = FindEvent(CommandTrigger(id, kind), &object);
  if (!entry) return 1;
  ZELEventArgs args;
  args.id = id;
  args.a = a;
  args.b = b;
  return ZELEventTable::Invoke(*entry, object, args);
}

void ZELEventHandlerBase::SubscribeTo(ISubject* subject, IObserver* observer) noexcept {
  RegisterAction action(subject, observer);
  ForEachEvent(action);
}

void ZELEventHandlerBase::DispatchNotify(DWORD value, const void* data) noexcept {
  void* object = nullptr;
  const ZELEventEntry* entry = FindEvent(ObserverEventTrigger(value), &object);
  if (!entry) return;
  ZELEventArgs args;
  args.id = value;
  args.data = data;
  ZELEventTable::Invoke(*entry, object, args);
}

HRESULT ZELEventHandlerBase::DispatchMessageEvent(IMessage* message) noexcept {
  if (!message) return 0;
  DWORD id = 0;
  DWORD flags = 0;
  message->GetId(&id);
  message->GetFlags(&flags);
  // Stored before the lookup, so the handler can read them through CurrentMessageFlags; a message
  // dispatched to the same object from inside a handler replaces them.
  messageFlags_ = flags;
  void* object = nullptr;
  const ZELEventEntry* entry = FindEvent(MsgEventTrigger(id, flags), &object);
  if (!entry) return 0;
  ZELEventArgs args;
  args.id = id;
  args.message = message;
  return ZELEventTable::Invoke(*entry, object, args) == S_OK ? 1 : 0;
}
