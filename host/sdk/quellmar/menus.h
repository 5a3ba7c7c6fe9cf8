#pragma once
// Menus and commands: the command handler a command owner implements, the enabler through which
// it states a command's text and state, the host's command objects, command sets and the two
// services that make them.
//
// A command's 32-bit id is the id registry's id of its owner's class GUID << 16 | its sub-id.
// Menu paths name where a command goes: "Menu|Item" puts Item into Menu, an item "-" is a
// separator, and "Menu^ANCHOR|" creates the menu Menu under the host menu ANCHOR (EXTENSION:
// the host's extension menu).
#include "quellmar/classes.h"

struct IZELCommandEnabler;

struct IZELCommandHandler : IUnknown {
  // 3: runs command `id`: 0 when a handler ran, 1 when there is none.
  virtual HRESULT STDMETHODCALLTYPE HandleCommand(DWORD id) noexcept = 0;
  // 4: answers the state query of command `id` through `enabler`: 0 when answered, 1 when
  //    neither an enabler nor a command handler exists.
  virtual HRESULT STDMETHODCALLTYPE HandleEnable(DWORD id, IZELCommandEnabler* enabler) noexcept = 0;
  // 5: a command event of kind `kind` with two arguments: the handler's answer, 1 when none.
  virtual HRESULT STDMETHODCALLTYPE HandleCommandEvent(DWORD id, DWORD kind, LPARAM a, LPARAM b) noexcept = 0;

 protected:
  ~IZELCommandHandler() = default;
};
PL_INTERFACE_ID(IZELCommandHandler, "{812082B5-B7F0-11D3-80C8-005004AD3C53}");

// The host's answer slot of a state query.
struct IZELCommandEnabler : IUnknown {
  // 3: the item's text.
  virtual HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept = 0;
  // 4: enabled: VARIANT_TRUE (0xFFFF) or 0.
  virtual HRESULT STDMETHODCALLTYPE SetEnabled(VARIANT_BOOL enabled) noexcept = 0;
  // 5: the check state: the bits of `value` selected by `mask` (0 unchecked, 1 checked).
  virtual HRESULT STDMETHODCALLTYPE SetCheck(LONG value, LONG mask) noexcept = 0;

 protected:
  ~IZELCommandEnabler() = default;
};
PL_INTERFACE_ID(IZELCommandEnabler, "{DA6409DE-CEC5-4ACF-99FC-DA3F72B69B84}");

// A host command made by the menu-command service.
struct IZELCommand : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  // 4: the keyboard shortcut, (modifier flags << 16) | virtual key; 0 for none.
  virtual HRESULT STDMETHODCALLTYPE SetShortcut(DWORD shortcut) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: the shortcut the host assigns the command (0 when none).
  virtual HRESULT STDMETHODCALLTYPE GetShortcut(DWORD* shortcut) noexcept = 0;

 protected:
  ~IZELCommand() = default;
};
PL_INTERFACE_ID(IZELCommand, "{0F389E71-CAE3-48EC-91A5-A14C41ED0E1A}");

// The accelerator face of a command.
struct IZELCommandAccelerator : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  // 4: the accelerator of table `table` (0).
  virtual HRESULT STDMETHODCALLTYPE SetAccelerator(DWORD table, DWORD accelerator) noexcept = 0;

 protected:
  ~IZELCommandAccelerator() = default;
};
PL_INTERFACE_ID(IZELCommandAccelerator, "{5F2C4030-33A3-49D6-AC57-2548895C5F7F}");

// The help face of a command.
struct IZELCommandHelp : IUnknown {
  // 3: the command's help key, as the text itself (not a host string).
  virtual HRESULT STDMETHODCALLTYPE SetHelpKey(LPCWSTR key) noexcept = 0;

 protected:
  ~IZELCommandHelp() = default;
};
PL_INTERFACE_ID(IZELCommandHelp, "{2F2D19E9-687A-4664-BAC6-92610BD87F45}");

// The commands of one owner.
struct IZELCommandSet : IUnknown {
  // 3: adds a command (held): its id becomes the owner's class id << 16 | its sub-id and it
  //    takes its place in the host's menus.
  virtual HRESULT STDMETHODCALLTYPE AddCommand(IZELCommand* command) noexcept = 0;

 protected:
  ~IZELCommandSet() = default;
};
PL_INTERFACE_ID(IZELCommandSet, "{87DD9565-F120-4361-9FCC-D3A9DFCFA981}");

// Command styles.
constexpr DWORD ZEL_COMMAND_STYLE_ITEM = 2;    // a plain menu item (or separator)
constexpr DWORD ZEL_COMMAND_STYLE_ICON = 10;   // an item with an icon and a toolbar button
constexpr DWORD ZEL_COMMAND_STYLE_GROUP = 56;  // a command group

// The menu-command service (service id ZEL_SERVICE_MENU_COMMANDS).
struct IZELMenuCommandService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: makes a command from texts. A command with a `path` is a menu item at that path (a
  //    separator when its last element, or `name`, is "-"); without a path and with a `name` and
  //    `key` it is a command group. `text` is a further text; `shortcut` as in SetShortcut;
  //    `order` sorts groups; `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE CreateCommand(DWORD subId, IORVString* path, IORVString* name,
                                                  HINSTANCE module, DWORD stringId, DWORD iconId,
                                                  IORVString* key, IORVString* helpKey, IORVString* text,
                                                  DWORD style, DWORD shortcut, DWORD reserved, DWORD order,
                                                  IZELCommand** out) noexcept = 0;
  // 8: makes a menu command whose texts are strings of `module`'s string table: the menu text
  //    at `stringId`, its status text at stringId + 1 and its short name at stringId + 2.
  //    `group` names the command group (its key), `text` is a further text; the icon is the
  //    module's image resource `iconId` (0: none). `reserved1`, `reserved2` are 0.
  virtual HRESULT STDMETHODCALLTYPE CreateResourceCommand(DWORD subId, HINSTANCE module, DWORD stringId,
                                                          IORVString* path, DWORD iconId, IORVString* group,
                                                          IORVString* text, DWORD style, DWORD reserved1,
                                                          DWORD reserved2, IZELCommand** out) noexcept = 0;

 protected:
  ~IZELMenuCommandService() = default;
};
PL_INTERFACE_ID(IZELMenuCommandService, "{812082B1-B7F0-11D3-80C8-005004AD3C53}");

// The command-set service (service id ZEL_SERVICE_COMMAND_SETS).
struct IZELCommandSetService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: registers a command owner of class `classGuid` and gives out its command set. The first
  //    of `first` and `second` that answers IZELCommandHandler handles the owner's commands;
  //    the set holds both until the host shuts down.
  virtual HRESULT STDMETHODCALLTYPE RegisterOwner(REFGUID classGuid, IUnknown* first, IUnknown* second,
                                                  IZELCommandSet** out) noexcept = 0;

 protected:
  ~IZELCommandSetService() = default;
};
PL_INTERFACE_ID(IZELCommandSetService, "{812082B6-B7F0-11D3-80C8-005004AD3C53}");
