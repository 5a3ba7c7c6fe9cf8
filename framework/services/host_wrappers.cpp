/*
 * Calls into the host made simple: a function fetches the service it needs, makes one call on it
 * and hands the outcome back. When the service cannot be reached, most callers see E_NOINTERFACE,
 * while the message box gives its preset answer and the command set builder comes back without a
 * set. The longer command creators end in CreateCommand, which makes a simple command first and
 * then fills in the shortcut, accelerator and help key. HostGraphSettings::Load reads its values
 * through ReadSetting and shares KymarDraw's palette selection with other users of it.
 */
#include "framework/services/host_wrappers.h"

#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "tracedraw/palette.h"

int HostMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, DWORD context, HRESULT error) {
  // Set before the call, so 1 is also the answer when the host call leaves the result untouched;
  // the call's own HRESULT is dropped.
  INT result = 1;
  if (IZELHostApplication* app = GetHostApplication())
    app->MessageBox(owner, text, caption, style, context, &result, 0, 0, error);
  return result;
}

int ShowMessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style) {
  return MessageBoxExW(owner, text, caption, style, 0);
}

HRESULT CreateProgressIndicator(IZELProgressIndicator** out, const ORV::String& caption, const ORV::String& text,
                                ORV::String thirdText) {
  if (!out) return E_POINTER;
  // *out must be null or hold a reference the caller owns, because whatever is there gets
  // released. It is cleared first, so that code run by that Release finds no stale pointer.
  if (IZELProgressIndicator* old = *out) {
    *out = nullptr;
    old->Release();
  }
  IZELClassRegistry* registry = GetClassRegistry();
  if (!registry) return E_NOINTERFACE;
  DWORD id = MsgIdClass<ZEL_PROGRESS_SERVICE_GUID, ZEL_PROGRESS_SERVICE_SUBID>::Id();
  ORV::COMPtr<IZELProgressService> service;
  HRESULT hr = registry->GetService(id, iid_of<IZELProgressService>::value, service.OutVoid());
  // A success code without a service object is turned into E_NOINTERFACE, so the call below has an
  // object to work on.
  if (FAILED(hr) || !service) return FAILED(hr) ? hr : E_NOINTERFACE;
  return service->CreateIndicator(1, caption.Rep(), text.Rep(), thirdText.Rep(), 1, out);
}

void RestoreCursor(HCURSOR cursor) {
  if (cursor) SetCursor(cursor);
  POINT p{};
  if (GetCursorPos(&p)) SetCursorPos(p.x, p.y);
}

// The match is case-sensitive: 'm' is milli and 'M' is mega, while 'K' is unknown. Micro is
// accepted as a plain 'u' or as the micro sign U+00B5; the Greek letter mu, U+03BC, is another
// character and counts as unknown.
LONG UnitSpec::PrefixCode(WCHAR prefix) noexcept {
  switch (prefix) {
    case 0: return ZEL_PREFIX_NONE;
    case L'a': return ZEL_PREFIX_ATTO;
    case L'f': return ZEL_PREFIX_FEMTO;
    case L'p': return ZEL_PREFIX_PICO;
    case L'n': return ZEL_PREFIX_NANO;
    case L'u':
    case L'\u00B5': return ZEL_PREFIX_MICRO;
    case L'm': return ZEL_PREFIX_MILLI;
    case L'k': return ZEL_PREFIX_KILO;
    case L'M': return ZEL_PREFIX_MEGA;
    case L'G': return ZEL_PREFIX_GIGA;
    default: return ZEL_PREFIX_UNKNOWN;
  }
}

HRESULT UnitSpec::MakeHostUnit(IZELUnit** out) const {
  if (!out) return E_POINTER;
  *out = nullptr;
  IZELUnitsService* units = GetUnitsService();
  if (!units) return E_NOINTERFACE;
  // An unknown prefix letter is not refused here: its code is passed on and the host's answer is
  // returned.
  return units->CreateUnit(PrefixCode(prefix), name.Rep(), 0, out);
}

HRESULT CommandListBuilder::Add(IZELCommand* command) {
  if (!command) return E_POINTER;
  if (commandSet) commandSet->AddCommand(command);
  DWORD value = 0;
  // The returned result speaks of the shortcut query, not of whether the command was added to the
  // set.
  HRESULT hr = command->GetShortcut(&value);
  // Nothing here lowers the flag again, so one command with a shortcut is enough for the whole
  // set.
  if (hr == S_OK && value != 0) flag = true;
  return hr;
}

CommandListBuilder RegisterCommandSet(REFGUID classGuid, IUnknown* first, IUnknown* second) {
  // With no service the set stays null, yet Add can still be called: it skips the set and goes on
  // checking shortcuts.
  CommandListBuilder builder;
  // The service is asked for once; its pointer is kept for the process.
  if (IZELCommandSetService* service = GetCommandSetService())
    service->RegisterOwner(classGuid, first, second, builder.commandSet.Out());
  return builder;
}

HRESULT CreateSimpleCommand(ORV::COMPtr<IZELCommand>& out, const ORV::String& text) {
  out.Reset();
  IZELMenuCommandService* service = GetMenuCommandService();
  if (!service) return E_NOINTERFACE;
  // Exactly one character counts: "-" is a separator, "--" is an ordinary menu path. The text goes
  // into one of two arguments and the other is null.
  const bool separator = text.Length() == 1 && text.c_str()[0] == L'-';
  return service->CreateCommand(0, separator ? nullptr : text.Rep(), separator ? text.Rep() : nullptr, nullptr, 0, 0,
                                nullptr, nullptr, nullptr, ZEL_COMMAND_STYLE_ITEM, 0, 0, 0, out.Out());
}

HRESULT CreateCommand(ORV::COMPtr<IZELCommand>& out, WORD subId, HINSTANCE module, DWORD stringId,
                      const ORV::String& menuText, ULONGLONG shortcut, DWORD style, DWORD iconId,
                      const ORV::String& helpKey, const ORV::String& text10, const ORV::String& text11) {
  // A plain command first, made for its effect on the host and not kept.
  {
    ORV::COMPtr<IZELCommand> first;
    // The result is ignored, so a failure here does not stop the real command from being made.
    CreateSimpleCommand(first, ORV::String());
  }
  out.Reset();
  IZELMenuCommandService* service = GetMenuCommandService();
  if (!service) return E_NOINTERFACE;
  HRESULT hr = service->CreateResourceCommand(subId, module, stringId, menuText.Rep(), iconId, text10.Rep(),
                                              text11.Rep(), style, 0, 0, out.Out());
  // Success without a command object becomes E_FAIL, since the steps below use the object
  // unchecked.
  if (FAILED(hr) || !out) return FAILED(hr) ? hr : E_FAIL;

  DWORD low = static_cast<DWORD>(shortcut);
  DWORD high = static_cast<DWORD>(shortcut >> 32);
  // For shortcut 0x0000000200000041, high is 2 and low is 0x41, which gives 0x00020041. The upper
  // 16 bits of the high half are shifted out.
  DWORD value = (high << 16) + low;
  if (value == 0) {
    DWORD own = 0;
    // Splitting the command's own shortcut and joining the halves again yields the same number.
    if (SUCCEEDED(out->GetShortcut(&own)) && own != 0) value = ((own >> 16) << 16) + (own & 0xFFFF);
  }
  out->SetShortcut(value);
  {
    ORV::COMPtr<IZELCommandAccelerator> accelerator;
    // The accelerator and help interfaces are optional; a command that lacks one skips that step.
    if (SUCCEEDED(out->QueryInterface(iid_of<IZELCommandAccelerator>::value, accelerator.OutVoid())) && accelerator)
      accelerator->SetAccelerator(0, value);
  }
  {
    ORV::COMPtr<IZELCommandHelp> help;
    if (SUCCEEDED(out->QueryInterface(iid_of<IZELCommandHelp>::value, help.OutVoid())) && help)
      help->SetHelpKey(helpKey.c_str());
  }
  // Still the result of CreateResourceCommand: failures in the shortcut, accelerator and help
  // steps do not reach the caller.
  return hr;
}

HRESULT CreateCommandF(ORV::COMPtr<IZELCommand>& out, HINSTANCE module, DWORD stringId, const ORV::String& menuText) {
  // Shortcut 0 makes CreateCommand fall back to the shortcut the command itself reports.
  return CreateCommand(out, 0, module, stringId, menuText, 0, ZEL_COMMAND_STYLE_ITEM, 0, ORV::String(), ORV::String(),
                       ORV::String());
}

HRESULT CreateCommandWithIdF(ORV::COMPtr<IZELCommand>& out, WORD subId, HINSTANCE module, DWORD stringId,
                             const ORV::String& menuText) {
  return CreateCommand(out, subId, module, stringId, menuText, 0, ZEL_COMMAND_STYLE_ITEM, 0, ORV::String(),
                       ORV::String(), ORV::String());
}

namespace {

using SettingsRead = HRESULT (STDMETHODCALLTYPE IZELSettingsStore::*)(IUnknown*, LONG*);

// Reads one setting through a key object of the object factory; false when no value was read.
bool ReadSetting(IZELSettingsStore* settings, DWORD keyId, SettingsRead read, LONG* value) {
  IZELObjectFactory* factory = GetObjectFactory();
  if (!factory || !settings) return false;
  ORV::COMPtr<IUnknown> key;
  if (FAILED(factory->CreateKey(keyId, 0, key.Out())) || !key) return false;
  // The getter comes in as a member pointer, so integers, booleans and enum values share this
  // path.
  return SUCCEEDED((settings->*read)(key.Get(), value));
}

}  // namespace

void HostGraphSettings::Load() {
  LONG v = 0;
  // 1. The trace count, never 0.
  v = 0;
  ReadSetting(settings, ZEL_KEY_GRAPH_TRACE_COUNT, &IZELSettingsStore::GetInteger, &v);
  // A setting that was not read and a stored 0 both end up as 1.
  countC = v == 0 ? 1 : v;

  // 2. The trace colour: an index into the trace palette, wrapping around it. A palette is
  //    selected first when none has been (the load-time default), so that the palette is
  //    never empty here.
  v = 0;
  ReadSetting(settings, ZEL_KEY_GRAPH_TRACE_COLOR, &IZELSettingsStore::GetInteger, &v);
  if (!KymarDraw::TracePaletteSelected()) KymarDraw::SelectTraceColorPalette(false);
  {
    KymarDraw::TracePaletteInfo palette = KymarDraw::CurrentTracePalette();
    // The cast keeps the index from being negative: -1 becomes 65535, which in a palette of 8
    // colours picks entry 7.
    WORD i = static_cast<WORD>(v);
    colourD = palette.size > 0 ? palette.colors[i % palette.size].GetRawValue() : RGB(0, 0, 0);
  }

  // 3. The grid colour: the host's colour table when it offers one, else the palette's second
  //    range.
  v = 0;
  ReadSetting(settings, ZEL_KEY_GRAPH_GRID_COLOR, &IZELSettingsStore::GetInteger, &v);
  WORD j = static_cast<WORD>(v);
  // The argument is true when there is no host colour table. This changes the shared selection, so
  // the trace colour has to be picked before it.
  KymarDraw::SelectTraceColorPalette(colors == nullptr);
  COLORREF a = 0;
  if (colors && SUCCEEDED(colors->GetColor(j, &a))) {
    colourA = a;
  } else {
    KymarDraw::TracePaletteInfo palette = KymarDraw::CurrentTracePalette();
    // With secondStart 8, secondSize 4 and j 6, this takes entry 8 + 6 % 4 = 10.
    colourA = palette.secondSize > 0 ? palette.colors[palette.secondStart + j % palette.secondSize].GetRawValue()
                                     : RGB(0, 0, 0);
  }

  // 4 to 6.
  v = 0;
  // v is cleared before each read because the result is not checked: a read that stores nothing
  // gives 0, not the previous setting's value.
  ReadSetting(settings, ZEL_KEY_GRAPH_VALUE_B, &IZELSettingsStore::GetBoolean, &v);
  valueB = v;
  v = 0;
  ReadSetting(settings, ZEL_KEY_GRAPH_GRID_MODE, &IZELSettingsStore::GetEnumValue, &v);
  valueE = v;
  v = 0;
  ReadSetting(settings, ZEL_KEY_GRAPH_GRID_VISIBLE, &IZELSettingsStore::GetBoolean, &v);
  value9 = v;
}
