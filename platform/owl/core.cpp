// Event handlers, exceptions, command enablers, modules and the application object.
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "owl/applicat.h"
#include "owl/eventhan.h"
#include "owl/except.h"
#include "owl/module.h"
#include "owl/window.h"
#include "pl/kernel.h"
#include "pl/resource.h"

namespace owl {

// ---- Event handlers ---------------------------------------------------------------------------

TEventHandler::~TEventHandler() = default;

bool TEventHandler::Find(TEventInfo&, TEqualOperator) { return false; }

// Expects info as a successful search left it, with Entry and Object filled in. Without an entry
// or dispatcher the result is 0, which a caller cannot tell from a handler that returned 0.
TResult TEventHandler::Dispatch(TEventInfo& info, TParam1 p1, TParam2 p2) {
  if (!info.Entry || !info.Entry->Dispatcher) return 0;
  return info.Entry->Dispatcher(info.Object, p1, p2);
}

bool TEventHandler::SearchEntries(const TResponseTableEntry* entries, TEventInfo& info, TEqualOperator equal,
                                  void* object) {
  // The table has no length, so it must close with an End entry. A null table simply finds
  // nothing.
  for (const TResponseTableEntry* e = entries; e && e->Kind != TEntryKind::End; ++e) {
    // A supplied comparison replaces the default test completely. Otherwise kind, message and id
    // must all be equal, and the first match in table order wins. On failure info is left
    // untouched.
    bool match = equal ? equal(*e, info) : (e->Kind == info.Kind && e->Msg == info.Msg && e->Id == info.Id);
    if (match) {
      info.Entry = e;
      info.Object = object;
      return true;
    }
  }
  return false;
}

TStreamableBase::~TStreamableBase() = default;

// ---- Exceptions ----------------------------------------------------------------------------------

namespace {
std::string ToUtf8(const tstring& text) {
  std::string out;
  for (wchar_t c : text) {
    auto u = static_cast<uint32_t>(c);
    // Surrogates and values above the Unicode range have no UTF-8 form, so each becomes U+FFFD and
    // the output stays well formed.
    if (u > 0x10FFFF || (u >= 0xD800 && u <= 0xDFFF)) u = 0xFFFD;
    if (u < 0x80) {
      out += static_cast<char>(u);
    } else if (u < 0x800) {
      // Two bytes carry 5 and 6 bits: U+00E9 gives 0xC3 0xA9.
      out += static_cast<char>(0xC0 | (u >> 6));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else if (u < 0x10000) {
      // Three bytes carry 4, 6 and 6 bits: U+20AC gives 0xE2 0x82 0xAC.
      out += static_cast<char>(0xE0 | (u >> 12));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // Four bytes carry 3, 6, 6 and 6 bits: U+1F600 gives 0xF0 0x9F 0x98 0x80.
      out += static_cast<char>(0xF0 | (u >> 18));
      out += static_cast<char>(0x80 | ((u >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return out;
}
}  // namespace

// The UTF-8 text is built here so that what() can be noexcept and return a pointer that stays
// valid as long as the exception object.
TXBase::TXBase(const tstring& message) : Message(message), Narrow(ToUtf8(message)) {}
TXBase::~TXBase() = default;
const char* TXBase::what() const noexcept { return Narrow.c_str(); }
// The caller owns the copy. Each derived class overrides Clone, since copying through the base
// type would slice off its fields.
TXBase* TXBase::Clone() const { return new TXBase(*this); }
// A throw uses the static type of its expression, so each class needs its own override to be
// caught as itself.
void TXBase::Throw() { throw *this; }

TXOwl::TXOwl(const tstring& message, uint resId) : TXBase(message), ResId(resId) {}
TXOwl::~TXOwl() = default;
TXOwl* TXOwl::Clone() const { return new TXOwl(*this); }
void TXOwl::Throw() { throw *this; }

TXInvalidModule::TXInvalidModule(const tstring& name) : TXOwl(L"Invalid module specified for window: " + name) {}
TXInvalidModule::~TXInvalidModule() = default;
TXInvalidModule* TXInvalidModule::Clone() const { return new TXInvalidModule(*this); }
void TXInvalidModule::Throw() { throw *this; }

TXWindow::TXWindow(TWindow* window, const tstring& message) : TXOwl(message), Window(window) {}
TXWindow::~TXWindow() = default;
TXWindow* TXWindow::Clone() const { return new TXWindow(*this); }
void TXWindow::Throw() { throw *this; }

// ---- Command enablers -------------------------------------------------------------------------------

TCommandEnabler::TCommandEnabler(uint id, HWND hWndReceiver) : Id(id), HWndReceiver(hWndReceiver) {}
TCommandEnabler::~TCommandEnabler() = default;
void TCommandEnabler::Enable(bool enable) {
  Handled = true;
  Enabled = enable;
}

// ---- Modules ----------------------------------------------------------------------------------------

namespace {
struct ModuleList {
  std::mutex lock;
  std::vector<TModule*> modules;
};
ModuleList& Modules() {
  // Allocated once and never deleted, so a module destroyed during program exit can still lock the
  // list and remove itself.
  static auto* l = new ModuleList();
  return *l;
}
}  // namespace

TModule::TModule(LPCWSTR name, bool shouldLoad, bool mustLoad, bool addToList) : Name(name ? name : L"") {
  if (shouldLoad) {
    Handle = ::LoadLibraryW(Name.c_str());
    // Throwing before the module is listed matters: the destructor does not run for a failed
    // constructor, and the list would keep a dangling pointer.
    if (!Handle && mustLoad) throw TXInvalidModule(Name);
    // Only a library loaded here is freed by the destructor. A handle passed to the other
    // constructors stays the caller's.
    ShouldFree = Handle != nullptr;
  }
  if (addToList) {
    std::lock_guard<std::mutex> l(Modules().lock);
    Modules().modules.push_back(this);
    Listed = true;
  }
}

TModule::TModule(const tstring& name, bool shouldLoad, bool mustLoad, bool addToList)
    : TModule(name.c_str(), shouldLoad, mustLoad, addToList) {}

TModule::TModule(LPCWSTR name, THandle handle, bool addToList) : Name(name ? name : L""), Handle(handle) {
  if (addToList) {
    std::lock_guard<std::mutex> l(Modules().lock);
    Modules().modules.push_back(this);
    Listed = true;
  }
}

TModule::TModule(LPCWSTR name, THandle handle, const tstring& cmdLine, bool addToList)
    : TModule(name, handle, addToList) {
  CmdLine = cmdLine;
}

TModule::~TModule() {
  if (Listed) {
    std::lock_guard<std::mutex> l(Modules().lock);
    auto& v = Modules().modules;
    // The entry is removed before the library is freed, so FindResModule cannot search a module
    // whose handle is already gone.
    for (auto it = v.begin(); it != v.end(); ++it)
      if (*it == this) {
        v.erase(it);
        break;
      }
  }
  if (ShouldFree && Handle) ::FreeLibrary(Handle);
}

int TModule::Error(TXBase& x, uint captionResId, uint promptResId) {
  tstring caption = captionResId ? LoadString(captionResId) : tstring();
  // A missing or empty caption string falls back to the module name.
  if (caption.empty()) caption = Name;
  tstring text = x.why();
  if (promptResId) {
    tstring prompt = LoadString(promptResId);
    if (!prompt.empty()) text += L"\n\n" + prompt;
  }
  int r = ::MessageBoxW(nullptr, text.c_str(), caption.c_str(),
                        MB_ICONSTOP | (promptResId ? MB_OKCANCEL : MB_OK) | MB_TASKMODAL);
  // Anything but OK counts as cancel, including the 0 that MessageBoxW returns on failure.
  return r == IDOK ? IDOK : IDCANCEL;
}

int TModule::LoadString(uint id, LPWSTR buffer, int maxChars) const {
  return ::LoadStringW(Handle, id, buffer, maxChars);
}

tstring TModule::LoadString(uint id) const {
  LPCWSTR p = nullptr;
  // With a buffer size of 0, LoadStringW stores a pointer to the resource text itself and returns
  // its length. That text need not end in a null, so the string is built from pointer and count.
  int n = ::LoadStringW(Handle, id, reinterpret_cast<LPWSTR>(&p), 0);
  return (n > 0 && p) ? tstring(p, static_cast<size_t>(n)) : tstring();
}

HCURSOR TModule::LoadCursor(TResId id) const { return ::LoadCursorW(Handle, id); }
HICON TModule::LoadIcon(TResId id) const { return ::LoadIconW(Handle, id); }
HRSRC TModule::FindResource(TResId id, TResId type) const { return ::FindResourceW(Handle, id, type); }
HRSRC TModule::FindResourceEx(TResId id, TResId type, TLangId langId) const {
  // The Ex call takes the type before the name, the reverse of FindResourceW.
  return ::FindResourceExW(Handle, type, id, langId);
}
HGLOBAL TModule::LoadResource(HRSRC resource) const { return ::LoadResource(Handle, resource); }
DWORD TModule::SizeofResource(HRSRC resource) const { return ::SizeofResource(Handle, resource); }
FARPROC TModule::GetProcAddress(TNarrowResId name) const { return Handle ? ::GetProcAddress(Handle, name) : nullptr; }

tstring TModule::GetModuleFileName() const {
  wchar_t buf[MAX_PATH * 4];
  // The buffer holds 1040 characters, and a longer path is cut. On failure n is 0 and the result
  // is empty.
  DWORD n = ::GetModuleFileNameW(Handle, buf, static_cast<DWORD>(sizeof buf / sizeof buf[0]));
  return tstring(buf, n);
}

TModule* TModule::FindResModule(TResId id, TResId type) {
  std::lock_guard<std::mutex> l(Modules().lock);
  // Modules are tried in the order they were listed, so the earliest one holding the resource
  // wins.
  for (TModule* m : Modules().modules)
    if (m->FindResource(id, type)) return m;
  return nullptr;
}

TModuleProc::TModuleProc(const TModule& module, TNarrowResId id) : Proc(module.GetProcAddress(id)) {
  if (!Proc) {
    tstring name = module.GetName();
    if (id.IsString()) {
      name += L"!";
      // The name is narrow, and going through unsigned char keeps bytes above 0x7F from being
      // sign-extended. The message then reads like "user32.dll!MessageBeep"; for an ordinal it has
      // the module name alone.
      for (const char* p = id; *p; ++p) name += static_cast<wchar_t>(static_cast<unsigned char>(*p));
    }
    throw TXInvalidModule(name);
  }
}

// ---- Application ------------------------------------------------------------------------------------

namespace {
TApplication*& CurrentApp() {
  static TApplication* app = nullptr;
  return app;
}
}  // namespace

TApplication::TApplication(LPCWSTR name, HINSTANCE instance)
    : TModule(name, instance, true), LangId(::GetUserDefaultLangID()) {
  // The application that was current is remembered, so applications can nest and the outer one
  // returns when the inner one ends.
  Previous = CurrentApp();
  CurrentApp() = this;
}

TApplication::~TApplication() {
  // An application that is no longer current leaves the pointer alone, so destroying an outer one
  // first does not displace the inner one.
  if (CurrentApp() == this) CurrentApp() = Previous;
}

TWindow* TApplication::SetMainWindow(TWindow* window) {
  TWindow* old = MainWindow;
  // The old flag is cleared before the new one is set, so passing the current main window again
  // leaves it flagged. The old window is returned, not deleted.
  if (old) old->ClearFlag(wfMainWindow);
  MainWindow = window;
  if (window) window->SetFlag(wfMainWindow);
  return old;
}

bool TApplication::CanClose() { return !MainWindow || MainWindow->CanClose(); }

bool TApplication::ProcessAppMsg(MSG& msg) {
  // Climbs from the target window to its top-level window, offering the message to each bound
  // object. It stops at the first window without WS_CHILD, because GetParent would return the
  // owner of a popup. Thread messages have no window, so the loop does not run.
  for (HWND h = msg.hwnd; h; h = (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr)
    if (TWindow* w = GetWindowPtr(h))
      if (w->PreProcessMsg(msg)) return true;
  return false;
}

TApplication* GetApplicationObject(uint) { return CurrentApp(); }

}  // namespace owl
