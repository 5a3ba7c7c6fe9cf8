/*
 * Keeps the commands a module registers and passes state queries and clicks on to their owners.
 * MenuCommandService builds a HostCommand and resolves its path and texts; CommandSetService has
 * the MenuTree make a CommandSet for an owner; adding the command to that set gives it its id and
 * places it in the tree. Find, QueryState and Invoke then work on the tree's entries and reach the
 * owner through the set's handler. The tree and each set have their own mutex, and sets are
 * cleared with the tree's lock released, because letting go of an owner can call back in.
 */
#include "menus.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>

#include "framework_object.h"

namespace quellmar {

namespace {

// With a buffer size of 0 LoadStringW stores a pointer to the resource text itself. That text need
// not end in a null, so the returned length decides how much is copied.
std::wstring LoadText(HINSTANCE module, DWORD id) {
  if (!module || !id) return {};
  const wchar_t* p = nullptr;
  int n = LoadStringW(module, id, reinterpret_cast<LPWSTR>(&p), 0);
  return n > 0 && p ? std::wstring(p, static_cast<size_t>(n)) : std::wstring();
}

// Changes A to Z only; other letters keep their case and must match exactly.
std::wstring Lower(std::wstring s) {
  for (auto& c : s)
    if (c >= L'A' && c <= L'Z') c = static_cast<wchar_t>(c - L'A' + L'a');
  return s;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Commands

HostCommand::HostCommand() : Tracked("Command") {}

// The private id answers with the IZELCommand pointer, and AddCommand casts exactly that base back
// to HostCommand. Returning another base here would break the cast.
IUnknown* HostCommand::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IZELCommand>::value || iid == IID_HostCommandSelf)
    return static_cast<IZELCommand*>(this);
  if (iid == iid_of<IZELCommandAccelerator>::value) return static_cast<IZELCommandAccelerator*>(this);
  if (iid == iid_of<IZELCommandHelp>::value) return static_cast<IZELCommandHelp*>(this);
  return nullptr;
}

HRESULT HostCommand::SetShortcut(DWORD value) noexcept {
  shortcut = value;
  return S_OK;
}

HRESULT HostCommand::GetShortcut(DWORD* value) noexcept {
  if (!value) return E_POINTER;
  *value = shortcut;
  return S_OK;
}

HRESULT HostCommand::SetAccelerator(DWORD, DWORD value) noexcept {
  accelerator = value;
  return S_OK;
}

HRESULT HostCommand::SetHelpKey(LPCWSTR value) noexcept {
  // Null clears the key.
  help_key = value ? value : L"";
  return S_OK;
}

// Reads path, name, module and string_id, so these must be set before the call.
void HostCommand::Resolve() {
  // "Menu^ANCHOR|" makes a menu under a host menu; "Menu|Item" an item; an item "-" or the
  // name "-" a separator; no path but a name: a command group.
  auto bar = path.rfind(L'|');
  // The last bar splits the path: "A|B|C" gives menu "A|B" and item "C".
  if (bar != std::wstring::npos) {
    menu = path.substr(0, bar);
    item = path.substr(bar + 1);
    auto caret = menu.find(L'^');
    // "Tools^EXTENSION|" becomes a root with menu "Tools" and anchor "EXTENSION". Both the empty
    // item and the caret are needed; "Tools|" alone stays an Item.
    if (item.empty() && caret != std::wstring::npos) {
      kind = Kind::MenuRoot;
      anchor = menu.substr(caret + 1);
      menu = menu.substr(0, caret);
    } else if (item == L"-") {
      kind = Kind::Separator;
    }
  } else if (name == L"-" || path == L"-") {
    kind = Kind::Separator;
  } else if (path.empty() && !name.empty()) {
    kind = Kind::Group;
  } else {
    item = path;
  }
  // Three consecutive string ids hold the label, the status text and the short name. A missing
  // label is replaced below by the name, menu or item, depending on the kind.
  if (module && string_id) {
    label = LoadText(module, string_id);
    status = LoadText(module, string_id + 1);
    short_name = LoadText(module, string_id + 2);
  }
  if (label.empty()) label = kind == Kind::Group ? name : kind == Kind::MenuRoot ? menu : item;
}

// "&Settings..." becomes "Settings". Each '&' goes, even a doubled one, while dots and blanks
// inside the text stay.
std::wstring HostCommand::Plain(const std::wstring& label) {
  std::wstring out;
  for (wchar_t c : label)
    if (c != L'&') out += c;
  while (!out.empty() && (out.back() == L'.' || out.back() == L' ')) out.pop_back();
  size_t start = 0;
  while (start < out.size() && out[start] == L' ') ++start;
  return out.substr(start);
}

std::string HostCommand::Describe() const {
  std::string what = kind == Kind::Group ? Narrow(name) : Narrow(path);
  return std::string(ClassName()) + " \"" + what + "\"";
}

// ---------------------------------------------------------------------------------------------
// Command sets

CommandSet::CommandSet(MenuTree* tree, const GUID& ownerClass, DWORD classId, IUnknown* first, IUnknown* second)
    : Tracked("CommandSet"),
      tree_(tree),
      owner_class_(ownerClass),
      class_id_(classId),
      first_(Ref<IUnknown>::Share(first)),
      second_(Ref<IUnknown>::Share(second)) {
  // The first object is asked for a handler before the second; the second counts only when the
  // first has none.
  handler_ = QueryAs<IZELCommandHandler>(first);
  if (!handler_) handler_ = QueryAs<IZELCommandHandler>(second);
}

HRESULT CommandSet::AddCommand(IZELCommand* command) noexcept {
  if (!command) return E_POINTER;
  // Only the host's own commands can join a set.
  Ref<HostCommand> cmd;
  {
    IZELCommand* self = nullptr;
    if (FAILED(command->QueryInterface(IID_HostCommandSelf, reinterpret_cast<void**>(&self))) || !self)
      return E_INVALIDARG;
    // The query already added a reference, so it is adopted rather than counted again.
    cmd = Ref<HostCommand>::Adopt(static_cast<HostCommand*>(self));
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A command already in the set is neither stored nor placed a second time.
    for (auto& c : commands_)
      if (c.get() == cmd.get()) return S_FALSE;
    // The class id fills the upper 16 bits and the sub id the lower: 0x00030000 and 2 give
    // 0x00030002.
    cmd->id = class_id_ | cmd->sub_id;
    commands_.push_back(cmd);
  }
  // Called after the set's lock is released, so this path doesn't hold it while the tree takes its
  // own.
  if (tree_) tree_->Place(this, cmd.get());
  return S_OK;
}

std::vector<Ref<HostCommand>> CommandSet::commands() {
  std::lock_guard<std::mutex> lock(mutex_);
  return commands_;
}

// May run more than once, as a later call finds nothing left to release. Afterwards the set has no
// handler, so invoking an entry still held by a caller returns S_FALSE.
void CommandSet::Clear() {
  Ref<IUnknown> first, second;
  Ref<IZELCommandHandler> handler;
  std::vector<Ref<HostCommand>> commands;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    first = std::move(first_);
    second = std::move(second_);
    handler = std::move(handler_);
    commands.swap(commands_);
    tree_ = nullptr;
  }
  // Released outside the lock: an owner going away may release its set.
}

std::string CommandSet::Describe() const { return std::string(ClassName()) + " " + GuidText(owner_class_); }

// ---------------------------------------------------------------------------------------------
// The menu tree

MenuTree::~MenuTree() { Clear(); }

// An owner is recognised by its class and both object pointers together, so two instances of one
// class keep separate sets.
Ref<CommandSet> MenuTree::NewSet(const GUID& ownerClass, IUnknown* first, IUnknown* second) {
  DWORD classId = framework_ ? ZELMakeId(framework_->IdOf(ownerClass), 0) : 0;
  auto set = Ref<CommandSet>::Adopt(new CommandSet(this, ownerClass, classId, first, second));
  std::vector<Ref<CommandSet>> replaced;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto it = sets_.begin(); it != sets_.end();) {
      if ((*it)->owner_class() == ownerClass && (*it)->first() == first && (*it)->second() == second) {
        // Holding the old set here keeps it alive past the erase, so that its owner is released
        // only after the lock is gone.
        replaced.push_back(*it);
        CommandSet* old = it->get();
        // The old set's entries go too, or Find would still return commands that have lost their
        // handler.
        entries_.erase(std::remove_if(entries_.begin(), entries_.end(),
                                      [old](const Entry& e) { return e.set.get() == old; }),
                       entries_.end());
        it = sets_.erase(it);
      } else {
        ++it;
      }
    }
    sets_.push_back(set);
  }
  for (auto& r : replaced) r->Clear();
  return set;
}

void MenuTree::Place(CommandSet* set, HostCommand* command) {
  std::lock_guard<std::mutex> lock(mutex_);
  entries_.push_back({Ref<CommandSet>::Share(set), Ref<HostCommand>::Share(command)});
}

std::vector<MenuTree::Entry> MenuTree::Entries() {
  std::lock_guard<std::mutex> lock(mutex_);
  return entries_;
}

std::vector<MenuTree::Entry> MenuTree::Find(const std::string& nameOrId) {
  std::vector<Entry> all = Entries();
  std::vector<Entry> found;
  if (nameOrId.empty()) return found;
  char* end = nullptr;
  // Base 0 accepts "0x00030002" and "196610" for the same id, and reads a leading 0 as octal. The
  // whole text must be a number: "3D View" is looked up by name, while a pure number is never
  // tried as a name.
  unsigned long number = std::strtoul(nameOrId.c_str(), &end, 0);
  if (end && *end == '\0') {
    for (auto& e : all)
      if (e.command->id == number && e.command->kind == HostCommand::Kind::Item) found.push_back(e);
    return found;
  }
  std::wstring wanted = Lower(HostCommand::Plain(Widen(nameOrId)));
  for (auto& e : all) {
    const HostCommand& c = *e.command;
    if (c.kind == HostCommand::Kind::Separator) continue;
    for (const std::wstring* t : {&c.label, &c.item, &c.short_name, &c.name}) {
      if (!t->empty() && Lower(HostCommand::Plain(*t)) == wanted) {
        found.push_back(e);
        // One match is enough, so a command whose label and item agree is listed once.
        break;
      }
    }
  }
  return found;
}

// Without a handler, or for anything but an Item, the state carries just the label and stays
// unanswered.
CommandState MenuTree::QueryState(const Entry& entry) {
  CommandState state;
  state.text = entry.command->label;
  auto handler = entry.set->handler();
  if (!handler || entry.command->kind != HostCommand::Kind::Item) return state;
  auto enabler = Ref<CommandEnabler>::Adopt(new CommandEnabler);
  HRESULT hr = handler->HandleEnable(entry.command->id, enabler.get());
  // Only S_OK counts as an answer; S_FALSE does not.
  state.answered = hr == 0;
  if (state.answered) {
    // An owner that answers without calling SetEnabled leaves the command disabled.
    state.enabled = enabler->enabled.value_or(false);
    state.checked = enabler->checked.value_or(false);
    if (enabler->text) state.text = *enabler->text;
  }
  return state;
}

// Asks for the state anew, so a command disabled since the menu was drawn is refused. An
// unanswered query does not block it.
HRESULT MenuTree::Invoke(const Entry& entry) {
  if (entry.command->kind != HostCommand::Kind::Item) return E_INVALIDARG;
  auto handler = entry.set->handler();
  if (!handler) return S_FALSE;
  CommandState state = QueryState(entry);
  if (state.answered && !state.enabled) return E_ACCESSDENIED;
  // Any result other than S_OK, failure codes included, is reported as S_FALSE.
  return handler->HandleCommand(entry.command->id) == 0 ? S_OK : S_FALSE;
}

void MenuTree::Clear() {
  std::vector<Ref<CommandSet>> sets;
  std::vector<Entry> entries;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Both lists are swapped out under the lock, and the sets let go of their owners after it is
    // released.
    sets.swap(sets_);
    entries.swap(entries_);
  }
  for (auto& s : sets) s->Clear();
}

// ---------------------------------------------------------------------------------------------
// Services

HRESULT MenuCommandService::CreateCommand(DWORD subId, IORVString* path, IORVString* name, HINSTANCE module,
                                          DWORD stringId, DWORD iconId, IORVString* key, IORVString* helpKey,
                                          IORVString* text, DWORD style, DWORD shortcut, DWORD, DWORD order,
                                          IZELCommand** out) noexcept {
  if (!out) return E_POINTER;
  auto* c = new HostCommand;
  // Cut to 16 bits to fit below the class id: 0x00010002 becomes 2.
  c->sub_id = static_cast<WORD>(subId);
  c->path = ReadString(path);
  c->name = ReadString(name);
  c->module = module;
  c->string_id = stringId;
  c->icon_id = iconId;
  c->key = ReadString(key);
  c->help_key = ReadString(helpKey);
  c->text = ReadString(text);
  c->style = style;
  c->shortcut = shortcut;
  c->order = order;
  // Must come after the fields above, since it derives the kind and texts from them.
  c->Resolve();
  *out = c;
  return S_OK;
}

// Takes no name, so Resolve cannot make a Group here; `group` is kept as the key. With an empty
// path the command is an Item whose label can come only from the string table.
HRESULT MenuCommandService::CreateResourceCommand(DWORD subId, HINSTANCE module, DWORD stringId, IORVString* path,
                                                  DWORD iconId, IORVString* group, IORVString* text, DWORD style,
                                                  DWORD, DWORD, IZELCommand** out) noexcept {
  if (!out) return E_POINTER;
  auto* c = new HostCommand;
  c->sub_id = static_cast<WORD>(subId);
  c->module = module;
  c->string_id = stringId;
  c->path = ReadString(path);
  c->icon_id = iconId;
  c->key = ReadString(group);
  c->text = ReadString(text);
  c->style = style;
  c->Resolve();
  *out = c;
  return S_OK;
}

// The caller gets a reference of its own through Detach, while the tree keeps another, so the set
// lives on after the caller releases it.
HRESULT CommandSetService::RegisterOwner(REFGUID classGuid, IUnknown* first, IUnknown* second,
                                         IZELCommandSet** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!tree_) return E_UNEXPECTED;
  *out = tree_->NewSet(classGuid, first, second).Detach();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Enabler

HRESULT CommandEnabler::SetText(IORVString* value) noexcept {
  text = ReadString(value);
  return S_OK;
}

HRESULT CommandEnabler::SetEnabled(VARIANT_BOOL value) noexcept {
  // Any non-zero value enables, which covers VARIANT_TRUE (-1) as well as 1.
  enabled = value != 0;
  return S_OK;
}

HRESULT CommandEnabler::SetCheck(LONG value, LONG mask) noexcept {
  // Only the bits in the mask count: value 3 with mask 2 is checked, value 1 with mask 2 is not.
  checked = (value & mask) != 0;
  return S_OK;
}

}  // namespace quellmar
