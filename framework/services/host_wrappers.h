#pragma once
// Wrappers around the host calls the whole module makes: message boxes, progress indicators,
// unit objects, menu commands and command sets, the host's trace display settings, channel
// text attributes and the host child object a record keeps for the settings preview.
#include <windows.h>

#include "foundation/orvstring.h"
#include "framework/com/object_root.h"
#include "quellmar/framework.h"

struct IKymarDataDocument;

// A message box shown by the host application (IZELHostApplication slot 35): returns the button
// pressed, 1 (IDOK) when there is no host application. `context` is a help context or message
// id, `error` the error code the box reports.
int HostMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, DWORD context, HRESULT error);

// The Win32 message box (language 0).
int ShowMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style);

// A new host progress indicator in *out (what *out held is released first; null when the host
// has no progress service). The third text is taken by value.
HRESULT CreateProgressIndicator(IZELProgressIndicator** out, const ORV::String& caption, const ORV::String& text,
                                ORV::String thirdText);

// Sets `cursor` (when given) and moves the mouse pointer to where it is, so that the cursor
// shape updates at once.
void RestoreCursor(HCURSOR cursor);

// Shows the wait cursor while it lives and puts the previous cursor back afterwards.
class WaitCursor {
 public:
  WaitCursor() noexcept : previous_(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~WaitCursor() { RestoreCursor(previous_); }
  WaitCursor(const WaitCursor&) = delete;
  WaitCursor& operator=(const WaitCursor&) = delete;

 private:
  HCURSOR previous_;
};

// A unit: its name and SI prefix letter (0 for none).
struct UnitSpec {
  ORV::String name;
  WCHAR prefix = 0;

  // The host's prefix code of a prefix letter (ZEL_PREFIX_..., 0 for an unknown letter).
  static LONG PrefixCode(WCHAR prefix) noexcept;
  // A host unit object for the name and prefix in *out (null when the units service is
  // missing).
  HRESULT MakeHostUnit(IZELUnit** out) const;
};

// A command set of a command owner and the flag raised while commands are added
// (RegisterCommandSet's result).
class CommandListBuilder {
 public:
  // Adds a command to the set (IZELCommandSet slot 3) and raises the flag when the command's
  // slot 8 answers S_OK with a nonzero value; returns that slot's result.
  HRESULT Add(IZELCommand* command);

  bool flag = false;
  ORV::COMPtr<IZELCommandSet> commandSet;
};

// Registers a command owner of class `classGuid` with the command-set service; `first` and
// `second` are the owner's two objects (the first that answers IZELCommandHandler handles its
// commands). The builder holds no set when the service is missing.
CommandListBuilder RegisterCommandSet(REFGUID classGuid, IUnknown* first, IUnknown* second);

// A menu command at menu path `text`, or a separator when the text is "-".
HRESULT CreateSimpleCommand(ORV::COMPtr<IZELCommand>& out, const ORV::String& text);

// A full menu command: texts from `module`'s string table at `stringId` (and the ids after
// it), a menu path, a shortcut given as two 32-bit halves (high half in the upper 32 bits; the
// value used is (high << 16) + low, or the command's own one when that is 0), a style, an icon
// id, a help key and two further texts.
HRESULT CreateCommand(ORV::COMPtr<IZELCommand>& out, WORD subId, HINSTANCE module, DWORD stringId,
                      const ORV::String& menuText, ULONGLONG shortcut, DWORD style, DWORD iconId,
                      const ORV::String& helpKey, const ORV::String& text10, const ORV::String& text11);
HRESULT CreateCommandF(ORV::COMPtr<IZELCommand>& out, HINSTANCE module, DWORD stringId, const ORV::String& menuText);
HRESULT CreateCommandWithIdF(ORV::COMPtr<IZELCommand>& out, WORD subId, HINSTANCE module, DWORD stringId,
                             const ORV::String& menuText);

// The host's display settings of traces, read from a host settings object.
struct HostGraphSettings {
  IZELSettingsStore* settings = nullptr;  // not owned
  IZELColorProvider* colors = nullptr;    // optional, not owned
  LONG valueB = 0;                        // key 0x800C000B
  COLORREF colourD = 0;                   // key 0x800C000D: trace colour from the trace palette
  COLORREF colourA = 0;                   // key 0x800C000A: grid colour
  LONG countC = 1;                        // key 0x800C000C, never 0
  LONG valueE = 0;                        // key 0x800C000E
  LONG value9 = 0;                        // key 0x800C0009

  // Reads every value through key objects of the object factory.
  void Load();
  // The same after taking `settings` and `colors` as the record's objects.
  void Load(IZELSettingsStore* settingsObject, IZELColorProvider* colorProvider) {
    settings = settingsObject;
    colors = colorProvider;
    Load();
  }
};

// A text attribute of channel `channel` in record `record` of a data document (its slot 16):
// the title when `title` is set, else the units text; when that fails, the recording's own
// setting (record -2). True when either read succeeded.
bool GetPropertyStringWithFallback(IKymarDataDocument* document, LONG channel, LONG record, bool title,
                                   ORV::String& text);
// The channel's units text (property 0xC0001000 at 0, then at -2).
bool GetPropertyStringAt(IKymarDataDocument* document, LONG channel, ORV::String& text);

// The host child object kept with a record (its channel list, IKymarChannelList) under the id
// of ZEL_PREVIEW_CHANNEL_SOURCE_GUID: the one already kept there, or a new one from the host's
// child service that is attached to the record. *child gets its IZELPreviewChannelSource face
// with a reference (when `child` is given) and *created (when given) whether it was made now.
// Fails, leaving the record as it was, when the record has no channel list, the object kept
// under the id is no host child, or the host cannot make or attach one.
HRESULT GetOrCreateHostChild(IUnknown* hostObject, IZELPreviewChannelSource** child, bool* created);
// The same without the flag: makes sure the record holds the preview's channel source.
HRESULT GetPreviewChannelSource(IZELPreviewChannelSource** child, IUnknown* hostObject);
