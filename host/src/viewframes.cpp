#include "viewframes.h"

#include <algorithm>
#include <cstdlib>
#include <cwctype>
#include <filesystem>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/automation_gdi.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/clipboard.h>
#include <pl/commdlg.h>
#include <pl/controls.h>
#include <pl/gdiprint.h>
#include <pl/shlobj.h>

#include "framework_object.h"
#include "host.h"
#include "report.h"
#include "tabulon/tabulon.h"

namespace quellmar {

namespace {

constexpr wchar_t kFrameClass[] = L"QuellmarViewFrame";
constexpr wchar_t kClientClass[] = L"QuellmarViewClient";
constexpr int kClientId = 1;
constexpr int kFrameId = 1;

// A length at the system's DPI (the frame sizes are given at 96 DPI).
int Scaled(int length) { return MulDiv(length, static_cast<int>(GetDpiForSystem()), 96); }

bool RegisterFrameClasses(WNDPROC frameProc, WNDPROC clientProc) {
  static const bool registered = [&] {
    WNDCLASSW frame{};
    frame.lpfnWndProc = frameProc;
    frame.lpszClassName = kFrameClass;
    frame.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
    WNDCLASSW client{};
    client.lpfnWndProc = clientProc;
    client.lpszClassName = kClientClass;
    client.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_APPWORKSPACE + 1));
    bool ok = RegisterClassW(&frame) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
    return ok && (RegisterClassW(&client) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS);
  }();
  return registered;
}

// Sizes the first child of `window` to its client area.
void FitFirstChild(HWND window) {
  HWND child = window ? GetWindow(window, GW_CHILD) : nullptr;
  if (!child) return;
  RECT r{};
  GetClientRect(window, &r);
  MoveWindow(child, 0, 0, r.right - r.left, r.bottom - r.top, TRUE);
}

// `wanted` (in the client coordinates of `parent`) made to fit in the parent's client area:
// no larger than it, and moved back inside it when it would stick out.
RECT FitInParent(HWND parent, RECT wanted) {
  RECT area{};
  if (!parent || !GetClientRect(parent, &area) || area.right <= 0 || area.bottom <= 0) return wanted;
  const LONG width = std::min(wanted.right - wanted.left, area.right);
  const LONG height = std::min(wanted.bottom - wanted.top, area.bottom);
  const LONG left = std::clamp(wanted.left, LONG{0}, area.right - width);
  const LONG top = std::clamp(wanted.top, LONG{0}, area.bottom - height);
  return RECT{left, top, left + width, top + height};
}

// The view window in the client area of `frame` lays itself out again at its size (it is told
// even when the frame kept its size).
void LayOutViewAgain(HWND frame) {
  FitFirstChild(frame);
  HWND client = frame ? GetWindow(frame, GW_CHILD) : nullptr;
  FitFirstChild(client);
  HWND view = client ? GetWindow(client, GW_CHILD) : nullptr;
  if (!view) return;
  RECT r{};
  GetClientRect(view, &r);
  SendMessageW(view, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right - r.left, r.bottom - r.top));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// ViewFrame

POINT ViewFrame::CascadePosition(int index) {
  const int step = Scaled(kCascadeStep) * (index < 0 ? 0 : index % kCascadeCount);
  return POINT{step, step};
}

RECT ViewFrame::CascadePlace(int index, int count, SIZE area) {
  const LONG step = Scaled(kCascadeStep);
  const LONG width = Scaled(kWidth), height = Scaled(kHeight);
  if (area.cx <= 0 || area.cy <= 0) {
    const POINT at = CascadePosition(index);
    return RECT{at.x, at.y, at.x + width, at.y + height};
  }
  // The places the cascade steps through: as many as frames (at most the default count), fewer
  // while the last place would leave less than half the workspace for a frame.
  LONG places = std::clamp(count, 1, kCascadeCount);
  while (places > 1 && (area.cx - (places - 1) * step < area.cx / 2 || area.cy - (places - 1) * step < area.cy / 2))
    --places;
  const LONG offset = step * (index < 0 ? 0 : index % places);
  const LONG w = std::max<LONG>(1, std::min(width, area.cx - (places - 1) * step));
  const LONG h = std::max<LONG>(1, std::min(height, area.cy - (places - 1) * step));
  return RECT{offset, offset, offset + w, offset + h};
}

Ref<ViewFrame> ViewFrame::Make(HWND owner, const std::wstring& title, int index) {
  return MakeIn(owner, false, title, index);
}

Ref<ViewFrame> ViewFrame::MakeChild(HWND area, const std::wstring& title, int index) {
  if (!area) return nullptr;
  return MakeIn(area, true, title, index);
}

Ref<ViewFrame> ViewFrame::MakeIn(HWND parent, bool child, const std::wstring& title, int index) {
  if (!RegisterFrameClasses(&FrameProc, &ClientProc)) return nullptr;
  auto frame = Ref<ViewFrame>::Adopt(new ViewFrame);
  frame->title_ = title;
  const POINT at = CascadePosition(index);
  // A child frame clips its overlapping siblings and carries the frame controls of a top-level
  // one; it is not shown before it is on top of the others.
  const DWORD style = child ? WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME |
                                  WS_MINIMIZEBOX | WS_MAXIMIZEBOX
                            : WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN;
  RECT place{at.x, at.y, at.x + Scaled(kWidth), at.y + Scaled(kHeight)};
  // A child frame fits in the workspace (at a high DPI the scaled size can be larger).
  if (child) place = FitInParent(parent, place);
  HWND window = CreateWindowExW(0, kFrameClass, title.c_str(), style, place.left, place.top, place.right - place.left,
                                place.bottom - place.top, parent,
                                child ? reinterpret_cast<HMENU>(static_cast<intptr_t>(kFrameId)) : nullptr, nullptr,
                                nullptr);
  if (!window) return nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame.get()));
  frame->frame_ = window;
  frame->dpi_ = static_cast<int>(GetDpiForSystem());
  RECT r{};
  GetClientRect(window, &r);
  HWND client = CreateWindowExW(0, kClientClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, r.right - r.left,
                                r.bottom - r.top, window, reinterpret_cast<HMENU>(static_cast<intptr_t>(kClientId)),
                                nullptr, nullptr);
  if (!client) {
    frame->DestroyWindows();
    return nullptr;
  }
  frame->client_ = client;
  if (child) SetWindowPos(window, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
  ShowWindow(window, SW_SHOWNORMAL);
  return frame;
}

ViewFrame* ViewFrame::FromWindow(HWND hwnd) {
  return reinterpret_cast<ViewFrame*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
}

LRESULT CALLBACK ViewFrame::FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      FitFirstChild(hwnd);
      return 0;
    case WM_MOUSEACTIVATE:
    case WM_NCLBUTTONDOWN:
    case WM_NCRBUTTONDOWN:
      // A click on a child frame (its caption or edges, or anywhere while the main window is
      // not active) brings it in front of the other frames.
      if (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)
        SetWindowPos(hwnd, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
      break;
    case WM_DPICHANGED:
      // A top-level frame takes the rectangle offered for the new DPI; its view lays itself out
      // again.
      if (const RECT* offered = reinterpret_cast<const RECT*>(lp)) {
        SetWindowPos(hwnd, nullptr, offered->left, offered->top, offered->right - offered->left,
                     offered->bottom - offered->top, SWP_NOZORDER | SWP_NOACTIVATE);
      }
      if (ViewFrame* frame = FromWindow(hwnd)) frame->dpi_ = HIWORD(wp);
      LayOutViewAgain(hwnd);
      return 0;
    case WM_DPICHANGED_AFTERPARENT:
      // A child frame in the workspace is not offered a rectangle: it scales its own place and
      // size by the DPI's change (within the workspace), and its view lays itself out again.
      if (ViewFrame* frame = FromWindow(hwnd); frame && (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) {
        const int now = static_cast<int>(GetDpiForWindow(hwnd));
        const int before = frame->dpi_ > 0 ? frame->dpi_ : now;
        frame->dpi_ = now;
        if (now != before && !IsZoomed(hwnd) && !IsIconic(hwnd)) {
          HWND parent = GetParent(hwnd);
          RECT r{};
          GetWindowRect(hwnd, &r);
          MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
          RECT scaled{MulDiv(r.left, now, before), MulDiv(r.top, now, before), 0, 0};
          scaled.right = scaled.left + MulDiv(r.right - r.left, now, before);
          scaled.bottom = scaled.top + MulDiv(r.bottom - r.top, now, before);
          scaled = FitInParent(parent, scaled);
          SetWindowPos(hwnd, nullptr, scaled.left, scaled.top, scaled.right - scaled.left, scaled.bottom - scaled.top,
                       SWP_NOZORDER | SWP_NOACTIVATE);
        }
        LayOutViewAgain(hwnd);
        return 0;
      }
      break;
    case WM_CLOSE:
      if (ViewFrame* frame = FromWindow(hwnd)) {
        // The request may let go of the frame and destroy this window.
        Ref<ViewFrame> hold = Ref<ViewFrame>::Share(frame);
        if (hold->close_request_) {
          auto request = hold->close_request_;
          request();
        }
      }
      return 0;
    case WM_NCDESTROY:
      if (ViewFrame* frame = FromWindow(hwnd)) {
        SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
        if (frame->frame_ == hwnd) {
          frame->frame_ = nullptr;
          frame->client_ = nullptr;
        }
      }
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

LRESULT CALLBACK ViewFrame::ClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) {
    FitFirstChild(hwnd);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

HRESULT ViewFrame::GetParentWindow(HWND* parent) noexcept {
  if (!parent) return E_POINTER;
  *parent = client_;
  return client_ ? S_OK : E_FAIL;
}

HRESULT ViewFrame::Close(LPARAM, LPARAM) noexcept {
  ++close_calls_;
  return close_answer_;
}

HWND ViewFrame::view_window() const { return client_ ? GetWindow(client_, GW_CHILD) : nullptr; }

void ViewFrame::SetTitle(const std::wstring& title) {
  title_ = title;
  if (frame_) SetWindowTextW(frame_, title.c_str());
}

void ViewFrame::FitView() { FitFirstChild(client_); }

void ViewFrame::DestroyWindows() {
  HWND window = frame_;
  frame_ = nullptr;
  client_ = nullptr;
  if (window && IsWindow(window)) DestroyWindow(window);
}

void ViewFrame::Dispose() noexcept {
  close_request_ = nullptr;
  DestroyWindows();
}

// ---------------------------------------------------------------------------------------------
// Opening, commands, messages, pictures

Ref<ViewFrame> OpenViewFrame(IDocView2* view, HWND owner, HWND area, int index, std::wstring* error) {
  auto fail = [&](const std::wstring& why) -> Ref<ViewFrame> {
    if (error) *error = why;
    return nullptr;
  };
  if (!view) return fail(L"no view");
  auto client = QueryAs<IClientWindow>(view);
  if (!client) return fail(L"the view has no window");
  BSTR title = nullptr;
  view->GetTitle(&title);
  auto frame = area ? ViewFrame::MakeChild(area, TakeBstr(title), index) : ViewFrame::Make(owner, TakeBstr(title), index);
  if (!frame) return fail(L"the frame window cannot be made");
  HWND window = nullptr;
  HRESULT hr = client->Create(frame.get(), &window);
  if (FAILED(hr) || !window) {
    frame->DestroyWindows();
    return fail(L"the view made no window (" + Widen(HexId(static_cast<DWORD>(hr))) + L")");
  }
  frame->FitView();
  // The window's title now comes from the window.
  title = nullptr;
  view->GetTitle(&title);
  frame->SetTitle(TakeBstr(title));
  return frame;
}

CommandState QueryViewCommand(IDocView2* view, DWORD id) {
  CommandState state;
  auto handler = QueryAs<IZELCommandHandler>(view);
  if (!handler) return state;
  auto enabler = Ref<CommandEnabler>::Adopt(new CommandEnabler);
  state.answered = handler->HandleEnable(id, enabler.get()) == 0;
  // An answered query without a state counts as disabled.
  state.enabled = enabler->enabled.value_or(false);
  state.checked = enabler->checked.value_or(false);
  state.text = enabler->text.value_or(std::wstring());
  return state;
}

HRESULT InvokeViewCommand(IDocView2* view, DWORD id) {
  auto handler = QueryAs<IZELCommandHandler>(view);
  if (!handler) return E_NOINTERFACE;
  return handler->HandleCommand(id) == 0 ? S_OK : S_FALSE;
}

HRESULT SendViewMessage(Framework& framework, IDocView2* view, DWORD id, DWORD flags) {
  if (!view) return E_POINTER;
  Ref<IZELMessageService> service;
  if (FAILED(framework.GetService(ZEL_SERVICE_MESSAGES, iid_of<IZELMessageService>::value,
                                  reinterpret_cast<void**>(service.Out()))) ||
      !service)
    return E_FAIL;
  Ref<IMessage> message;
  HRESULT hr = service->CreateMessage(id, flags, 0, 0, nullptr, message.Out());
  if (FAILED(hr) || !message) return FAILED(hr) ? hr : E_FAIL;
  return framework.Deliver(message.get(), view);
}

bool CaptureViewPng(const ViewFrame& frame, const std::wstring& path, std::wstring* error) {
  HWND window = frame.view_window();
  if (!window) {
    if (error) *error = L"the frame holds no view window";
    return false;
  }
  return pl::CaptureWindowPng(window, path.c_str(), error);
}

bool RunView(Host& host, const std::string& nameOrId, const std::wstring& pngPath) {
  ViewOptions options;
  options.capture = pngPath;
  return RunView(host, nameOrId, options);
}

namespace {

// Ends with `suffix`, without regard to case.
bool EndsWithNoCase(const std::wstring& text, const std::wstring& suffix) {
  if (text.size() < suffix.size()) return false;
  for (size_t i = 0; i < suffix.size(); ++i)
    if (std::towlower(text[text.size() - suffix.size() + i]) != std::towlower(suffix[i])) return false;
  return true;
}

// The scroll bar control among the children of `window`, or null.
HWND FindScrollBar(HWND window) {
  HWND found = nullptr;
  EnumChildWindows(
      window,
      [](HWND child, LPARAM param) -> BOOL {
        wchar_t name[32] = {};
        const int n = GetClassNameW(child, name, 32);
        if (n != 9 || !EndsWithNoCase(std::wstring(name, static_cast<size_t>(n)), L"ScrollBar")) return TRUE;
        *reinterpret_cast<HWND*>(param) = child;
        return FALSE;
      },
      reinterpret_cast<LPARAM>(&found));
  return found;
}

// The view's group count and the group it shows, from its scroll bar; false when it shows none.
bool ReadGroups(HWND view, long* count, long* shown) {
  HWND bar = FindScrollBar(view);
  SCROLLINFO info{sizeof info, SIF_ALL, 0, 0, 0, 0, 0};
  if (!bar || !IsWindowEnabled(bar) || !GetScrollInfo(bar, SB_CTL, &info) || info.nPage == 0) return false;
  *count = static_cast<long>(info.nMax / static_cast<int>(info.nPage));
  *shown = static_cast<long>(info.nPos / static_cast<int>(info.nPage));
  return true;
}

// Steps the view to group `group` with the keyboard; false (with `why`) when it has no such group.
// The count is read before any step: each Right is a queued key press, so a group far beyond the
// view's last would otherwise queue that many messages.
bool ChooseGroup(HWND view, long group, std::string* why) {
  SetFocus(view);
  pl::automation::KeyPress(VK_HOME);
  pl::automation::RunUntilIdle();
  long count = 0, reached = 0;
  if (!ReadGroups(view, &count, &reached)) {
    *why = "the view shows no cycle groups";
    return false;
  }
  const auto no_group = [&] {
    *why = "there is no group " + std::to_string(group) + " (the view has " + std::to_string(count) + ")";
    return false;
  };
  if (group < 0 || group >= count) return no_group();
  for (long i = 0; i < group; ++i) pl::automation::KeyPress(VK_RIGHT);
  pl::automation::RunUntilIdle();
  if (!ReadGroups(view, &count, &reached)) {
    *why = "the view shows no cycle groups";
    return false;
  }
  if (reached != group) return no_group();
  return true;
}

// The view's copy on the clipboard (its enhanced metafile) as an SVG file.
bool CopyToSvg(Framework& framework, IDocView2* view, const std::wstring& path, std::string* why) {
  if (FAILED(SendViewMessage(framework, view, ZEL_FRAMEWORK_MSG_COPY))) {
    *why = "the view did not copy itself";
    return false;
  }
  if (!OpenClipboard(nullptr)) {
    *why = "the clipboard is busy";
    return false;
  }
  HANDLE picture = GetClipboardData(CF_ENHMETAFILE);
  std::wstring error;
  const bool ok = picture && pl::automation::WriteMetaFileSvg(picture, path.c_str(), &error);
  CloseClipboard();
  if (!ok) *why = picture ? Narrow(error) : "the view put no picture on the clipboard";
  return ok;
}

// The view printed to `path` (PDF) on the default printer.
bool PrintToPdf(Framework& framework, IDocView2* view, const std::wstring& path, std::string* why) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path target = fs::absolute(fs::path(path), ec);
  if (ec || target.filename().empty()) {
    *why = "bad file name " + Narrow(path);
    return false;
  }
  // The job is written in the target's folder (a temporary file renamed when the job ends), then
  // renamed to the target: the file appears complete or not at all.
  pl::automation::TakePrintedFiles();
  pl::automation::SetPrintOutputFolder(target.parent_path().wstring());
  // A view may print more than one job (the Table view prints its main and its summary table):
  // two answers are queued; one not taken is cleared below.
  pl::automation::PrintDialogAnswer answer;
  pl::automation::PushPrintDialogAnswer(answer);
  pl::automation::PushPrintDialogAnswer(answer);
  SendViewMessage(framework, view, ZEL_FRAMEWORK_MSG_PRINT);
  pl::automation::SetPrintOutputFolder(fs::current_path(ec).wstring());
  const int unanswered = pl::automation::PendingPrintDialogAnswers();
  if (unanswered > 0) {
    // The view did not print (no content, or no print service): the answer is not left for
    // a later dialog.
    while (pl::automation::PendingPrintDialogAnswers() > 0) {
      PRINTDLGW pd{};
      pd.lStructSize = sizeof pd;
      PrintDlgW(&pd);
      if (pd.hDevMode) GlobalFree(pd.hDevMode);
      if (pd.hDevNames) GlobalFree(pd.hDevNames);
      if (pd.hDC) DeleteDC(pd.hDC);
    }
  }
  std::vector<std::wstring> printed = pl::automation::TakePrintedFiles();
  // Jobs of the same name were written to the same file, the later over the earlier.
  std::vector<std::wstring> files;
  for (const std::wstring& file : printed)
    if (std::find(files.begin(), files.end(), file) == files.end()) files.push_back(file);
  printed = files;
  if (printed.empty()) {
    *why = "the view printed nothing";
    return false;
  }
  // The first job goes to the target; a second one beside it as "<name>-2.pdf", and so on.
  bool ok = true;
  for (size_t i = 0; i < printed.size(); ++i) {
    fs::path to = target;
    if (i > 0) to.replace_filename(target.stem().wstring() + L"-" + std::to_wstring(i + 1) + target.extension().wstring());
    fs::rename(printed[i], to, ec);
    if (ec) {
      fs::remove(printed[i], ec);
      if (ok) *why = "cannot write " + Narrow(to.wstring());
      ok = false;
    }
  }
  return ok;
}

}  // namespace

bool ExportTableView(HWND view, const std::wstring& path, std::string* why) {
  namespace fs = std::filesystem;
  namespace pa = pl::automation;
  std::string ignored;
  if (!why) why = &ignored;
  HWND button = view ? pa::FindControl(view, 1001) : nullptr;
  if (!button) {
    *why = "the view has no Export button";
    return false;
  }
  std::error_code ec;
  const fs::path target = fs::absolute(fs::path(path), ec);
  if (ec || !target.has_filename()) {
    *why = "bad file name " + Narrow(path);
    return false;
  }
  // The dialog starts in the user's documents folder; without one the view does not export, so
  // the target's folder stands in for it.
  const char* documents = std::getenv("XDG_DOCUMENTS_DIR");
  const std::string keptDocuments = documents ? documents : "";
  WCHAR folder[MAX_PATH] = {};
  const bool replaceDocuments = FAILED(SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, folder));
  if (replaceDocuments) setenv("XDG_DOCUMENTS_DIR", Narrow(target.parent_path().wstring()).c_str(), 1);
  // The answers in the order the boxes come: the replace prompt, then a failure.
  if (fs::exists(target, ec)) pa::PushMessageBoxAnswer(IDYES, L"already exists");
  pa::PushMessageBoxAnswer(IDOK, L"Unable to write");
  pa::PushFileDialogAnswer(target.wstring().c_str(), L"Export Pressora Table View Data");
  const int boxesBefore = pa::PendingMessageBoxAnswers();
  pa::PressButton(button);
  pa::RunUntilIdle();
  if (replaceDocuments) {
    if (documents) setenv("XDG_DOCUMENTS_DIR", keptDocuments.c_str(), 1);
    else unsetenv("XDG_DOCUMENTS_DIR");
  }
  const bool dialogShown = pa::PendingFileDialogAnswers() == 0;
  if (!dialogShown) pa::ClearFileDialogAnswers();
  // A failure box takes the last answer; answers left over are taken here.
  const int left = pa::PendingMessageBoxAnswers();
  const bool failed = dialogShown && left == 0 && boxesBefore > 0;
  for (int i = 0; i < left; ++i) MessageBoxW(nullptr, L"Unable to write", L"", MB_OK);
  if (!dialogShown) {
    *why = "the view did not export";
    return false;
  }
  if (failed || !fs::exists(target, ec)) {
    *why = "cannot write " + Narrow(target.wstring());
    return false;
  }
  return true;
}

bool CopyTableViewToTabulon(Host& host, HWND view, const std::wstring& path, std::string* why) {
  std::string ignored;
  if (!why) why = &ignored;
  HWND button = view ? pl::automation::FindControl(view, 1003) : nullptr;
  if (!button) {
    *why = "the view has no Add to Tabulon button";
    return false;
  }
  pl::automation::PressButton(button);
  pl::automation::RunUntilIdle();
  if (!tabulon::RunTabulonSave(host, Narrow(path))) {
    *why = "the worksheet was not saved";
    return false;
  }
  return true;
}

bool RunView(Host& host, const std::string& nameOrId, const ViewOptions& options) {
  auto print = [&](const std::string& line) { host.app().Print(line); };
  auto fail = [&](const std::string& why) {
    print("quellmar: view " + nameOrId + ": " + why);
    return false;
  };
  // The class: by name, by the last word of its name, else by id.
  LONG id = 0;
  std::wstring name;
  const std::wstring wanted = Widen(nameOrId);
  for (auto& c : host.framework().Classes())
    if (c.object.As<IDocViewClass>() && c.name == wanted) {
      id = c.id;
      name = c.name;
    }
  if (!id && !wanted.empty())
    for (auto& c : host.framework().Classes()) {
      if (!c.object.As<IDocViewClass>() || !EndsWithNoCase(c.name, L" " + wanted + L" View")) continue;
      id = c.id;
      name = c.name;
    }
  if (!id) {
    char* end = nullptr;
    const unsigned long number = std::strtoul(nameOrId.c_str(), &end, 0);
    if (!nameOrId.empty() && end && *end == '\0')
      for (auto& c : host.framework().Classes())
        if (c.object.As<IDocViewClass>() && static_cast<DWORD>(c.id) == number) {
          id = c.id;
          name = c.name;
        }
  }
  if (!id) return fail("no such view class");
  EnsureDocument(host);
  auto documents = host.workspace().Documents();
  if (documents.empty()) return fail("no document is open");
  IUnknown* document = static_cast<IKymarDocument*>(documents.back().host_object.get());
  documents.clear();
  if (FAILED(host.workspace().OpenViewOf(id, document))) return fail("the view did not open");
  IDocView2* view = nullptr;
  Ref<ViewFrame> frame;
  {
    auto views = host.workspace().Views();
    if (views.empty()) return fail("the view did not open");
    view = views.back().view.get();
    frame = views.back().frame;
  }
  pl::automation::RunUntilIdle();
  bool ok = true;
  if (options.group >= 0) {
    std::string why;
    if (!frame || !ChooseGroup(frame->view_window(), options.group, &why)) ok = fail(frame ? why : "the view has no window");
    else print("view group: " + std::to_string(options.group));
  }
  const std::pair<DWORD, const char*> commands[] = {
      {ZEL_FRAMEWORK_CMD_COPY, "copy"}, {ZEL_FRAMEWORK_CMD_PRINT, "print"}, {ZEL_FRAMEWORK_CMD_VIEW, "view command"}};
  for (const auto& [command, what] : commands) {
    CommandState state = QueryViewCommand(view, command);
    std::string line = "view \"" + Narrow(name) + "\": " + what + " (" + HexId(command) + ") ";
    if (!state.answered) {
      line += "(no handler)";
    } else {
      line += '"';
      line += Narrow(state.text);
      line += state.enabled ? "\" enabled" : "\" disabled";
    }
    print(line);
  }
  if (ok && !options.exportPath.empty()) {
    std::string why;
    if (frame && ExportTableView(frame->view_window(), options.exportPath, &why))
      print("view exported: " + Narrow(options.exportPath));
    else
      ok = fail(frame ? why : "the view has no window");
  }
  if (ok && !options.tabulonPath.empty()) {
    std::string why;
    if (frame && CopyTableViewToTabulon(host, frame->view_window(), options.tabulonPath, &why))
      print("view copied to the Tabulon: " + Narrow(options.tabulonPath));
    else
      ok = fail(frame ? why : "the view has no window");
  }
  if (ok && !options.capture.empty()) {
    std::string why;
    std::wstring error;
    bool made = false;
    if (!frame) {
      why = "the view has no window";
    } else if (EndsWithNoCase(options.capture, L".svg")) {
      made = CopyToSvg(host.framework(), view, options.capture, &why);
    } else {
      made = CaptureViewPng(*frame, options.capture, &error);
      if (!made) why = Narrow(error);
    }
    if (made) print("view picture: " + Narrow(options.capture));
    else ok = fail(why);
  }
  if (ok && !options.print.empty()) {
    std::string why;
    if (PrintToPdf(host.framework(), view, options.print, &why)) print("view printed: " + Narrow(options.print));
    else ok = fail(why);
  }
  frame.Reset();
  if (host.workspace().CloseView(view) != S_OK) ok = fail("the view did not close");
  return ok;
}

bool ChooseViewGroup(HWND view, long group, std::string* why) { return ChooseGroup(view, group, why); }

bool CopyViewToSvg(Framework& framework, IDocView2* view, const std::wstring& path, std::string* why) {
  return CopyToSvg(framework, view, path, why);
}

}  // namespace quellmar
