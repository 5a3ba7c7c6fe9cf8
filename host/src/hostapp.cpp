/*
 * Answers a module's calls for dialogs, help, language, colours and options, and keeps a record of
 * what was shown so that the host can read it back. Requests from the module and settings from the
 * host meet in fields guarded by one mutex per object. That mutex is not recursive, and Print
 * locks it too, so each method that reports something stores its record in a short locked block,
 * leaves it, and only then prints. Host sets the main window and print service at start and sets
 * both to null at shutdown.
 */
#include "hostapp.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>

#include "message_boxes.h"

namespace quellmar {

namespace {
// Shared by all HostApplication objects in the process, and outside any object's mutex, hence
// atomic.
std::atomic<bool> g_interactive{false};
}  // namespace

void SetInteractiveMessageBoxes(bool interactive) { g_interactive.store(interactive); }

// An unknown path gives S_FALSE and leaves the caller's value untouched. SUCCEEDED is true for
// S_FALSE as well, so a caller that needs to know whether the option exists has to compare with
// S_OK. Paths match exactly, including case.
HRESULT OptionStore::GetBoolean(IORVString* path, VARIANT_BOOL* value) noexcept {
  if (!path || !value) return E_POINTER;
  std::wstring key = ReadString(path);
  std::lock_guard<std::mutex> lock(mutex_);
  auto it = booleans_.find(key);
  if (it == booleans_.end()) return S_FALSE;
  *value = it->second ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

void OptionStore::SetBoolean(const std::wstring& path, bool value) {
  std::lock_guard<std::mutex> lock(mutex_);
  booleans_[path] = value;
}

HostApplication::HostApplication()
    : Tracked("HostApplication"),
      language_(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US)),
      options_(Ref<OptionStore>::Adopt(new OptionStore)) {}

IUnknown* HostApplication::QueryInterfaceImpl(REFIID iid) {
  // IUnknown is answered through the IZELHostApplication base each time, because COM compares
  // IUnknown pointers to decide whether two interfaces belong to one object.
  if (iid == IID_IUnknown || iid == iid_of<IZELHostApplication>::value)
    return static_cast<IZELHostApplication*>(this);
  if (iid == iid_of<IZELColorProvider>::value) return static_cast<IZELColorProvider*>(this);
  return nullptr;
}

void HostApplication::SetOutput(std::function<void(const std::string&)> output) {
  std::lock_guard<std::mutex> lock(mutex_);
  output_ = std::move(output);
}

void HostApplication::Print(const std::string& line) {
  std::function<void(const std::string&)> out;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The callback is copied under the lock and run outside it, so it may call back into this
    // object, even SetOutput, without deadlock. An empty function selects standard output.
    out = output_;
  }
  if (out) {
    out(line);
  } else {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
  }
}

HRESULT HostApplication::GetMainWindow(HWND* window) noexcept {
  if (!window) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *window = main_window_;
  return S_OK;
}

void HostApplication::SetMainWindow(HWND window) {
  std::lock_guard<std::mutex> lock(mutex_);
  main_window_ = window;
}

void HostApplication::SetPrintService(IUnknown* service) {
  std::lock_guard<std::mutex> lock(mutex_);
  print_service_ = service;
}

HRESULT HostApplication::GetPrintService(IUnknown** service) noexcept {
  if (!service) return E_POINTER;
  // The lock covers both the read and the AddRef, so SetPrintService(nullptr) cannot slip in
  // between them. With no service set, the caller gets null and E_NOTIMPL.
  std::lock_guard<std::mutex> lock(mutex_);
  *service = print_service_;
  if (!*service) return E_NOTIMPL;
  (*service)->AddRef();
  return S_OK;
}

HRESULT HostApplication::ShowHelpTopic(IORVString* topic, IORVString* file) noexcept {
  HelpRecord r{ReadString(topic), ReadString(file)};
  {
    std::lock_guard<std::mutex> lock(mutex_);
    help_.push_back(r);
  }
  Print("help: topic \"" + Narrow(r.topic) + "\" of \"" + Narrow(r.file) + "\"");
  return S_OK;
}

HRESULT HostApplication::GetUILanguage(LANGID* language) noexcept {
  if (!language) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *language = language_;
  return S_OK;
}

void HostApplication::SetUILanguage(LANGID language) {
  std::lock_guard<std::mutex> lock(mutex_);
  language_ = language;
}

HRESULT HostApplication::GetOptionStore(IZELOptionStore** store) noexcept {
  if (!store) return E_POINTER;
  options_->AddRef();
  *store = options_.get();
  return S_OK;
}

namespace {
// The buttons of a message-box type, in their order on the box.
std::vector<int> Buttons(UINT style) {
  switch (style & MB_TYPEMASK) {
    case MB_OKCANCEL: return {IDOK, IDCANCEL};
    case MB_ABORTRETRYIGNORE: return {IDABORT, IDRETRY, IDIGNORE};
    case MB_YESNOCANCEL: return {IDYES, IDNO, IDCANCEL};
    case MB_YESNO: return {IDYES, IDNO};
    case MB_RETRYCANCEL: return {IDRETRY, IDCANCEL};
    case MB_CANCELTRYCONTINUE: return {IDCANCEL, IDTRYAGAIN, IDCONTINUE};
    // Covers MB_OK and any unrecognised type. The list is therefore never empty, which
    // DefaultButton relies on when it falls back to front().
    default: return {IDOK};
  }
}

struct ButtonNameEntry {
  int id;
  const char* name;
};
constexpr ButtonNameEntry kButtonNames[] = {
    {IDOK, "ok"},       {IDCANCEL, "cancel"}, {IDABORT, "abort"},       {IDRETRY, "retry"},
    {IDIGNORE, "ignore"}, {IDYES, "yes"},     {IDNO, "no"},             {IDCLOSE, "close"},
    {IDHELP, "help"},   {IDTRYAGAIN, "tryagain"}, {IDCONTINUE, "continue"},
};
}  // namespace

int HostApplication::DefaultButton(UINT style) {
  std::vector<int> buttons = Buttons(style);
  // MB_YESNOCANCEL | MB_DEFBUTTON2 is 0x103: type 3 lists yes, no, cancel, and index 1 picks IDNO.
  // MB_OK | MB_DEFBUTTON3 gives index 2 on a one-button box, so the first button, IDOK, is used.
  size_t index = (style >> 8) & 0xF;  // MB_DEFBUTTON1 .. MB_DEFBUTTON4
  return index < buttons.size() ? buttons[index] : buttons.front();
}

int HostApplication::ButtonFromName(const std::string& name) {
  for (auto& b : kButtonNames)
    if (name == b.name) return b.id;
  // 0 is no button's id, so it can mean "unknown". Names are matched in lower case only: "OK"
  // gives 0.
  return 0;
}

std::string HostApplication::ButtonName(int button) {
  for (auto& b : kButtonNames)
    if (button == b.id) return b.name;
  // An id outside the table is shown as its decimal number.
  return std::to_string(button);
}

void HostApplication::QueueAnswer(int button) {
  std::lock_guard<std::mutex> lock(mutex_);
  // Answers are used up first in, first out, one per box, and are not checked against the buttons
  // that box offers.
  answers_.push_back(button);
}

size_t HostApplication::PendingAnswers() {
  std::lock_guard<std::mutex> lock(mutex_);
  return answers_.size();
}

HRESULT HostApplication::MessageBox(HWND owner, LPCWSTR text, LPCWSTR caption, UINT style, DWORD context,
                                    INT* result, LPARAM, LPARAM, HRESULT error) noexcept {
  MessageBoxRecord r;
  bool interactive = false;
  r.text = text ? text : L"";
  r.caption = caption ? caption : L"";
  r.style = style;
  r.context = context;
  r.error = error;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // A box without an owner of its own belongs to the main window.
    r.owner = owner && IsWindow(owner) ? owner : main_window_;
    if (!answers_.empty()) {
      r.answer = answers_.front();
      answers_.pop_front();
      r.scripted = true;
    } else {
      r.answer = DefaultButton(style);
    }
    // A queued answer keeps the box off the screen even in interactive mode, so scripted runs do
    // not wait for a user.
    interactive = g_interactive.load() && !r.scripted;
  }
  if (interactive) {
    // Shown on the screen, outside the lock: its loop runs the program's messages.
    const int shown = ::MessageBoxW(r.owner, r.text.c_str(), r.caption.c_str(), style);
    // MessageBoxW returns 0 when it fails; the default button chosen above then stands.
    if (shown > 0) r.answer = shown;
  }
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Recorded once answered, so a box opened while another is on the screen can come before it in
    // the list.
    boxes_.push_back(r);
  }
  Print("message box [" + Narrow(r.caption) + "] " + Narrow(r.text) + " -> " + ButtonName(r.answer) +
        (r.scripted ? " (scripted)" : interactive ? " (user)" : " (default)"));
  if (result) *result = r.answer;
  return S_OK;
}

std::vector<HostApplication::MessageBoxRecord> HostApplication::MessageBoxes() {
  std::lock_guard<std::mutex> lock(mutex_);
  // Returns a copy, so the caller can walk it while further boxes are being recorded.
  return boxes_;
}

std::vector<HostApplication::HelpRecord> HostApplication::HelpTopics() {
  std::lock_guard<std::mutex> lock(mutex_);
  return help_;
}

HRESULT HostApplication::GetVersionPolicy(LONG, DWORD* skip, DWORD* second) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  // Both outputs are optional; a null pointer is skipped.
  if (skip) *skip = skip_announcements_ ? 1 : 0;
  if (second) *second = 0;
  return S_OK;
}

void HostApplication::SetSkipAnnouncements(bool skip) {
  std::lock_guard<std::mutex> lock(mutex_);
  skip_announcements_ = skip;
}

HRESULT HostApplication::AnnounceVersion(LONG, IORVString* text) noexcept {
  std::wstring t = ReadString(text);
  {
    std::lock_guard<std::mutex> lock(mutex_);
    announcements_.push_back(t);
  }
  Print("module version: " + Narrow(t));
  return S_OK;
}

std::vector<std::wstring> HostApplication::Announcements() {
  std::lock_guard<std::mutex> lock(mutex_);
  return announcements_;
}

COLORREF HostApplication::TableColor(LONG index) {
  // The host's colour table: the sixteen colours of its trace and grid palette.
  static constexpr COLORREF kTable[kColorCount] = {
      RGB(0, 0, 0),       RGB(128, 0, 0),   RGB(0, 128, 0),   RGB(128, 128, 0),
      RGB(0, 0, 128),     RGB(128, 0, 128), RGB(0, 128, 128), RGB(192, 192, 192),
      RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),   RGB(255, 255, 0),
      RGB(0, 0, 255),     RGB(255, 0, 255), RGB(0, 255, 255), RGB(255, 255, 255),
  };
  auto n = static_cast<LONG>(kColorCount);
  // Any index maps into the table, negative ones included. The remainder takes the sign of the
  // index, so n is added and the remainder taken again: -1 gives -1, then 15, white; 17 gives 1,
  // dark red.
  return kTable[((index % n) + n) % n];
}

HRESULT HostApplication::GetColor(LONG index, COLORREF* color) noexcept {
  if (!color) return E_POINTER;
  *color = TableColor(index);
  return S_OK;
}

// Reached from both Host::Shutdown and Dispose, so it may run when the reference is already empty.
void HostApplication::ReleaseResources() { options_.Reset(); }

}  // namespace quellmar
