#include "viewframes.h"

#include <cstdlib>

#include <pl/capture.h>

#include "framework_object.h"
#include "host.h"
#include "report.h"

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

}  // namespace

// ---------------------------------------------------------------------------------------------
// ViewFrame

POINT ViewFrame::CascadePosition(int index) {
  const int step = Scaled(kCascadeStep) * (index < 0 ? 0 : index % kCascadeCount);
  return POINT{step, step};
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
  HWND window = CreateWindowExW(0, kFrameClass, title.c_str(), style, at.x, at.y, Scaled(kWidth), Scaled(kHeight),
                                parent, child ? reinterpret_cast<HMENU>(static_cast<intptr_t>(kFrameId)) : nullptr,
                                nullptr, nullptr);
  if (!window) return nullptr;
  SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(frame.get()));
  frame->frame_ = window;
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
  auto print = [&](const std::string& line) { host.app().Print(line); };
  auto fail = [&](const std::string& why) {
    print("quellmar: view " + nameOrId + ": " + why);
    return false;
  };
  // The class: by name, else by id.
  LONG id = 0;
  std::wstring name;
  const std::wstring wanted = Widen(nameOrId);
  for (auto& c : host.framework().Classes())
    if (c.object.As<IDocViewClass>() && c.name == wanted) {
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
  bool ok = true;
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
  if (!pngPath.empty()) {
    std::wstring error;
    if (!frame || !CaptureViewPng(*frame, pngPath, &error)) {
      ok = fail(frame ? Narrow(error) : "the view has no window");
    } else {
      print("view picture: " + Narrow(pngPath));
    }
  }
  frame.Reset();
  if (host.workspace().CloseView(view) != S_OK) ok = fail("the view did not close");
  return ok;
}

}  // namespace quellmar
