#pragma once
// The host's menus: commands made by the menu-command service, command sets made by the
// command-set service, and the menu tree the sets' commands are placed in, which the host lists
// and invokes by name or id with the state the owners' enablers report.
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

class Framework;
class CommandSet;

// A host-private interface id under which a host command answers with its own object.
inline constexpr IID IID_HostCommandSelf = pl::guid("{BA5F187F-22FE-455E-A002-E60EB7A20D9F}");

class QMAPI HostCommand final : public IZELCommand,
                                public IZELCommandAccelerator,
                                public IZELCommandHelp,
                                public Tracked {
 public:
  HostCommand();
  QM_IUNKNOWN_METHODS

  HRESULT STDMETHODCALLTYPE SetShortcut(DWORD shortcut) noexcept override;
  HRESULT STDMETHODCALLTYPE GetShortcut(DWORD* shortcut) noexcept override;
  HRESULT STDMETHODCALLTYPE SetAccelerator(DWORD table, DWORD accelerator) noexcept override;
  HRESULT STDMETHODCALLTYPE SetHelpKey(LPCWSTR key) noexcept override;
  QM_RESERVED(03) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07)

  enum class Kind { Item, Separator, Group, MenuRoot };
  Kind kind = Kind::Item;
  WORD sub_id = 0;
  DWORD id = 0;  // set when the command joins a set
  std::wstring path;   // as given ("Pressure|&Settings...")
  std::wstring menu;   // the menu the item goes into ("Pressure")
  std::wstring item;   // the last path element ("&Settings...")
  std::wstring anchor; // MenuRoot: the host menu it goes under ("EXTENSION")
  std::wstring name;   // Group: its name
  std::wstring key;    // Group: its key; items: their group key
  std::wstring help_key;
  std::wstring text;   // a further text
  std::wstring label;  // menu text from the string table (else the item)
  std::wstring status; // status text from the string table
  std::wstring short_name;
  HINSTANCE module = nullptr;
  DWORD string_id = 0;
  DWORD icon_id = 0;
  DWORD style = 0;
  DWORD order = 0;
  DWORD shortcut = 0;
  DWORD accelerator = 0;

  // Fills kind, menu, item and anchor from the path and name, and the texts from the string
  // table of `module`.
  void Resolve();
  // The label without '&' and trailing dots or blanks: what a user types to name the command.
  static std::wstring Plain(const std::wstring& label);
  std::string Describe() const override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
};

class MenuTree;

class QMAPI CommandSet final : public IZELCommandSet, public Tracked {
 public:
  CommandSet(MenuTree* tree, const GUID& ownerClass, DWORD classId, IUnknown* first, IUnknown* second);
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE AddCommand(IZELCommand* command) noexcept override;

  const GUID& owner_class() const { return owner_class_; }
  IUnknown* first() const { return first_.get(); }
  IUnknown* second() const { return second_.get(); }
  Ref<IZELCommandHandler> handler() const { return handler_; }
  std::vector<Ref<HostCommand>> commands();
  // Lets go of the owner and the commands (the host shuts down, or the owner replaced the set).
  void Clear();
  std::string Describe() const override;

 protected:
  void Dispose() noexcept override { Clear(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELCommandSet>::value) return static_cast<IZELCommandSet*>(this);
    return nullptr;
  }
  MenuTree* tree_;
  GUID owner_class_;
  DWORD class_id_;  // registry id of the owner class << 16
  std::mutex mutex_;
  Ref<IUnknown> first_, second_;
  Ref<IZELCommandHandler> handler_;
  std::vector<Ref<HostCommand>> commands_;
};

// The state of a command as its owner's enabler reported it.
struct CommandState {
  bool answered = false;  // an enabler or handler answered the query
  bool enabled = false;
  bool checked = false;
  std::wstring text;      // set by the enabler, else the label
};

class QMAPI MenuTree {
 public:
  explicit MenuTree(Framework* framework) : framework_(framework) {}
  ~MenuTree();

  // Makes a set for an owner, replacing an earlier set of the same owner class and objects.
  Ref<CommandSet> NewSet(const GUID& ownerClass, IUnknown* first, IUnknown* second);
  // Called by a set when it takes a command.
  void Place(CommandSet* set, HostCommand* command);

  struct Entry {
    Ref<CommandSet> set;
    Ref<HostCommand> command;
  };
  // Every placed command in the order the sets received them.
  std::vector<Entry> Entries();
  // Finds a command by id ("0x00030002", decimal) or by name (its label, item, short name or
  // group name compared with Plain and without regard to ASCII case). Empty when none; more
  // than one entry when the name is ambiguous.
  std::vector<Entry> Find(const std::string& nameOrId);
  // Asks the command's owner for its state.
  static CommandState QueryState(const Entry& entry);
  // Runs the command through its owner: S_OK when a handler ran, S_FALSE when none exists,
  // E_ACCESSDENIED when the owner reports it disabled, E_INVALIDARG for a separator or group.
  static HRESULT Invoke(const Entry& entry);

  // Shutdown: every set lets go of its owner and commands.
  void Clear();

 private:
  Framework* framework_;
  std::mutex mutex_;
  std::vector<Ref<CommandSet>> sets_;
  std::vector<Entry> entries_;
};

// Service ZEL_SERVICE_MENU_COMMANDS.
class QMAPI MenuCommandService final : public IZELMenuCommandService, public Tracked {
 public:
  MenuCommandService() : Tracked("MenuCommandService") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE CreateCommand(DWORD subId, IORVString* path, IORVString* name, HINSTANCE module,
                                          DWORD stringId, DWORD iconId, IORVString* key, IORVString* helpKey,
                                          IORVString* text, DWORD style, DWORD shortcut, DWORD reserved, DWORD order,
                                          IZELCommand** out) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateResourceCommand(DWORD subId, HINSTANCE module, DWORD stringId, IORVString* path,
                                                  DWORD iconId, IORVString* group, IORVString* text, DWORD style,
                                                  DWORD reserved1, DWORD reserved2, IZELCommand** out) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELMenuCommandService>::value)
      return static_cast<IZELMenuCommandService*>(this);
    return nullptr;
  }
};

// Service ZEL_SERVICE_COMMAND_SETS.
class QMAPI CommandSetService final : public IZELCommandSetService, public Tracked {
 public:
  explicit CommandSetService(MenuTree* tree) : Tracked("CommandSetService"), tree_(tree) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE RegisterOwner(REFGUID classGuid, IUnknown* first, IUnknown* second,
                                          IZELCommandSet** out) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELCommandSetService>::value)
      return static_cast<IZELCommandSetService*>(this);
    return nullptr;
  }
  MenuTree* tree_;
};

// The host's answer slot of a state query.
class QMAPI CommandEnabler final : public IZELCommandEnabler, public Tracked {
 public:
  CommandEnabler() : Tracked("CommandEnabler") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept override;
  HRESULT STDMETHODCALLTYPE SetEnabled(VARIANT_BOOL enabled) noexcept override;
  HRESULT STDMETHODCALLTYPE SetCheck(LONG value, LONG mask) noexcept override;

  std::optional<std::wstring> text;
  std::optional<bool> enabled;
  std::optional<bool> checked;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELCommandEnabler>::value) return static_cast<IZELCommandEnabler*>(this);
    return nullptr;
  }
};

}  // namespace quellmar
