/*
 * Builds and runs the host's main window: a menu bar, a workspace whose child windows are the view
 * and worksheet frames, and a status line. Create makes the three windows and then the menu bar;
 * messages then pass through Proc to Handle, which refreshes a popup before it opens and hands a
 * chosen item to RunItem. The active frame is not stored anywhere: it is the topmost child of the
 * workspace, so raising a frame is what activates it. Menu item numbers are offsets into
 * command_items_ and frame_items_, so a number holds only until that list is next rebuilt.
 */
#include "mainwindow/main_window.h"

#include <algorithm>
#include <functional>
#include <map>

#include <pl/capture.h>
#include <pl/menu.h>

#include "framework_object.h"
#include "mainwindow/sheet_window.h"
#include "recording/recording_document.h"
#include "tabulon/tabulon.h"
#include "workspace.h"

namespace quellmar {

namespace {

constexpr wchar_t kMainClass[] = L"QuellmarMainWindow";
constexpr wchar_t kAreaClass[] = L"QuellmarWorkspace";
constexpr wchar_t kStatusClass[] = L"QuellmarStatusLine";
constexpr wchar_t kTitle[] = L"Quellmar";
constexpr int kWidth = 1024;  // at 96 DPI
constexpr int kHeight = 768;
constexpr int kStatusPadding = 3;
constexpr int kStatusIndent = 6;
constexpr int kAreaId = 1;
constexpr int kStatusId = 2;

// Messages the host sends a view for the framework's print, copy and print preview commands,
// and the command whose enabler gives the text and state of each.
constexpr DWORD kMessagePrint = 0x8001000B;
constexpr DWORD kMessageCopy = 0x80010008;
constexpr DWORD kMessagePrintPreview = 0x8001000C;

// Converts a length at 96 DPI to the system DPI, rounded to the nearest pixel: at 144 DPI, 1024
// gives 1536 and 3 gives 5 (from 4.5).
int Scaled(int length) { return MulDiv(length, static_cast<int>(GetDpiForSystem()), 96); }

// Registers a window class with a system colour index as its background, or a negative value for
// no background brush. A class that already exists counts as success.
template <class Proc>
bool RegisterOnce(const wchar_t* name, Proc proc, int background) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = proc;
  wc.lpszClassName = name;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  // Windows takes a system colour as a brush handle of index + 1, so that index 0 is not mistaken
  // for "no brush".
  wc.hbrBackground = background < 0 ? nullptr : reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(background + 1));
  return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
}

// The screen's work area.
RECT WorkArea() {
  // The whole screen is the starting value, and it stays in use if the work area cannot be read.
  RECT work{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  return work;
}

// `wanted` made to fit the work area: no larger than it, moved inside it.
RECT FitWorkArea(const RECT& wanted) {
  const RECT work = WorkArea();
  // The size is cut down before the position is clamped, so work.right - width is never left of
  // work.left and std::clamp gets its bounds in order. In a work area of 1920 x 1040 at 0,0, a
  // wanted 1536 x 1152 at 0,0 becomes 1536 x 1040 and its top can only be 0.
  const LONG width = std::min(wanted.right - wanted.left, work.right - work.left);
  const LONG height = std::min(wanted.bottom - wanted.top, work.bottom - work.top);
  const LONG left = std::clamp(wanted.left, work.left, work.right - width);
  const LONG top = std::clamp(wanted.top, work.top, work.bottom - height);
  return RECT{left, top, left + width, top + height};
}

// Null for a window whose user data is not set, which is the case until Create stores the pointer
// and again once Destroy clears it.
MainWindow* FromWindow(HWND hwnd) { return reinterpret_cast<MainWindow*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA)); }

std::wstring WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  // One character more than the length, because GetWindowTextW also writes the terminating null;
  // the resize below drops it again.
  std::wstring text(static_cast<size_t>(n) + 1, L'\0');
  GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(0, n)));
  return text;
}

// The status text of a host item.
const wchar_t* HostItemStatus(UINT item) {
  switch (item) {
    case MainWindow::kItemPrint: return L"Print the active view";
    case MainWindow::kItemPrintPreview: return L"Show the pages of the active view as they will print";
    case MainWindow::kItemExit: return L"Quit Quellmar";
    case MainWindow::kItemCopy: return L"Copy the active view to the clipboard";
    case MainWindow::kItemTabulon: return L"Show the Tabulon worksheet of the active document";
    case MainWindow::kItemCascade: return L"Arrange the windows so that they overlap";
    default: return nullptr;
  }
}

}  // namespace

// Only stores the pointers, which this class uses but does not delete. No window exists until
// Create succeeds.
MainWindow::MainWindow(Framework* framework, MenuTree* menus, Workspace* workspace)
    : framework_(framework), menus_(menus), workspace_(workspace) {}

MainWindow::~MainWindow() { Destroy(); }

// Makes the window once; a second call while it is open returns true at once. On failure nothing
// is left behind, so a later call starts afresh, except that the result of registering the classes
// is kept for the whole process.
bool MainWindow::Create() {
  if (window_) return true;
  static const bool registered = RegisterOnce(kMainClass, &Proc, COLOR_BTNFACE) &&
                                 RegisterOnce(kAreaClass, &AreaProc, COLOR_APPWORKSPACE) &&
                                 RegisterOnce(kStatusClass, &StatusProc, -1);
  if (!registered) return false;
  // The window fits the screen's work area at any DPI.
  const RECT work = WorkArea();
  const RECT r = FitWorkArea(RECT{work.left, work.top, work.left + Scaled(kWidth), work.top + Scaled(kHeight)});
  window_ = CreateWindowExW(0, kMainClass, kTitle, WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN, r.left, r.top,
                            r.right - r.left, r.bottom - r.top, nullptr, nullptr, nullptr, nullptr);
  if (!window_) return false;
  // Set only after CreateWindowExW has returned, so messages sent during creation find no object
  // and get the default handling.
  SetWindowLongPtrW(window_, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  area_ = CreateWindowExW(WS_EX_CLIENTEDGE, kAreaClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                          0, 0, 0, 0, window_, reinterpret_cast<HMENU>(static_cast<intptr_t>(kAreaId)), nullptr,
                          nullptr);
  status_ = CreateWindowExW(0, kStatusClass, kReady, WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, window_,
                            reinterpret_cast<HMENU>(static_cast<intptr_t>(kStatusId)), nullptr, nullptr);
  if (!area_ || !status_) {
    // Whichever child was made goes with its parent window.
    Destroy();
    return false;
  }
  // Both children must exist by now, since building the menu bar ends in Layout, which sizes the
  // workspace and the status line.
  RebuildMenuBar();
  Layout();
  ShowWindow(window_, SW_SHOWNORMAL);
  UpdateWindow(window_);
  return true;
}

// Closes the worksheet frames first, then the window with its children, then the menu bar. The
// members are emptied before the windows they named are destroyed, so a call arriving in between
// finds nothing to act on, and calling Destroy again does no harm.
void MainWindow::Destroy() {
  std::vector<SheetFrame> sheets;
  // The list is moved to a local one because destroying a frame may call back into this object;
  // CloseSheet and TabulonFrame then see an empty list instead of one being walked.
  sheets.swap(sheets_);
  for (auto& s : sheets)
    if (s.frame) s.frame->DestroyWindows();
  sheets.clear();
  HWND window = window_;
  window_ = area_ = status_ = nullptr;
  window_menu_ = nullptr;
  if (window && IsWindow(window)) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    // DestroyWindow also destroys the menu attached to the window. Detaching it leaves bar_ to the
    // single DestroyMenu below.
    SetMenu(window, nullptr);
    DestroyWindow(window);
  }
  if (bar_) DestroyMenu(bar_);
  bar_ = nullptr;
}

// ---------------------------------------------------------------------------------------------
// Layout and the status line

int MainWindow::StatusHeight() const {
  // The fallback when the font cannot be measured. Otherwise the height is the font's, plus
  // padding above and below, plus 1 pixel for the sunken line: a 16 pixel font at 96 DPI gives 16
  // + 2 * 3 + 1 = 23.
  int text = Scaled(16);
  if (HDC dc = GetDC(status_)) {
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    if (GetTextMetricsW(dc, &tm)) text = tm.tmHeight;
    SelectObject(dc, old);
    ReleaseDC(status_, dc);
  }
  return text + 2 * Scaled(kStatusPadding) + 1;
}

// Puts the status line along the bottom edge and gives the workspace the rest. It runs on each
// size or DPI change and after the menu bar is rebuilt.
void MainWindow::Layout() {
  if (!window_) return;
  RECT r{};
  GetClientRect(window_, &r);
  // Limited to the client height so the workspace never gets a negative one: with a client area 10
  // pixels high, the status line takes 10 and the workspace 0.
  const int status = std::min<int>(StatusHeight(), r.bottom);
  MoveWindow(area_, 0, 0, r.right, r.bottom - status, TRUE);
  MoveWindow(status_, 0, r.bottom - status, r.right, status, TRUE);
}

// The text is kept as the status window's own window text, which StatusProc reads back when it
// paints. Equal text returns early and so causes no repaint.
void MainWindow::SetStatusText(const std::wstring& text) {
  if (!status_ || WindowText(status_) == text) return;
  SetWindowTextW(status_, text.c_str());
  // Setting the text does not repaint this window class by itself; WM_PAINT has to be asked for.
  InvalidateRect(status_, nullptr, TRUE);
}

std::wstring MainWindow::status_text() const { return status_ ? WindowText(status_) : std::wstring(); }

LRESULT CALLBACK MainWindow::StatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Reported as erased because WM_PAINT fills the whole client area itself; the class has no
  // background brush.
  if (msg == WM_ERASEBKGND) return 1;
  if (msg != WM_PAINT) return DefWindowProcW(hwnd, msg, wp, lp);
  PAINTSTRUCT ps;
  HDC dc = BeginPaint(hwnd, &ps);
  if (dc) {
    RECT r{};
    GetClientRect(hwnd, &r);
    FillRect(dc, &r, GetSysColorBrush(COLOR_BTNFACE));
    // A sunken line above the text separates the line from the workspace.
    RECT line{0, 0, r.right, 1};
    FillRect(dc, &line, GetSysColorBrush(COLOR_BTNSHADOW));
    const std::wstring text = WindowText(hwnd);
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    const int mode = SetBkMode(dc, TRANSPARENT);
    SetTextColor(dc, GetSysColor(COLOR_BTNTEXT));
    // Starts at 1 to leave the sunken line uncovered. DT_NOPREFIX below shows an ampersand in the
    // text as it is.
    RECT t{Scaled(kStatusIndent), 1, r.right - Scaled(kStatusIndent), r.bottom};
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, DT_SINGLELINE | DT_VCENTER | DT_NOPREFIX);
    SetBkMode(dc, mode);
    SelectObject(dc, old);
  }
  EndPaint(hwnd, &ps);
  return 0;
}

// ---------------------------------------------------------------------------------------------
// The workspace and its frames

LRESULT CALLBACK MainWindow::AreaProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_SIZE) {
    // A maximised frame keeps filling the workspace.
    RECT r{};
    GetClientRect(hwnd, &r);
    for (HWND child = GetWindow(hwnd, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (IsZoomed(child)) {
        // A frame that is already maximised keeps its old size when maximised again, so it is
        // restored first to take the new size of the workspace.
        ShowWindow(child, SW_RESTORE);
        ShowWindow(child, SW_SHOWMAXIMIZED);
      }
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// The frames in Z order, the front one first. Cascade, OpenTabulon and the Window menu depend on
// this order. The result is a snapshot, so callers can move or restore frames while walking it.
std::vector<HWND> MainWindow::Frames() const {
  std::vector<HWND> frames;
  if (!area_) return frames;
  for (HWND child = GetWindow(area_, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) frames.push_back(child);
  return frames;
}

HWND MainWindow::ActiveFrame() const { return area_ ? GetWindow(area_, GW_CHILD) : nullptr; }

// Raises a frame that is a child of the workspace and ignores other handles. A minimised frame is
// restored first. SWP_NOACTIVATE means only the Z order is changed by the raise, which is all that
// ActiveFrame looks at.
void MainWindow::ActivateFrame(HWND frame) {
  if (!frame || GetParent(frame) != area_) return;
  if (IsIconic(frame)) ShowWindow(frame, SW_RESTORE);
  SetWindowPos(frame, HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void MainWindow::Cascade() {
  std::vector<HWND> frames = Frames();
  RECT area{};
  if (area_) GetClientRect(area_, &area);
  const SIZE size{area.right - area.left, area.bottom - area.top};
  // The back frame goes to the corner, the front one furthest in; every frame stays inside the
  // workspace.
  int index = 0;
  // Walks from back to front: with frames A (front), B and C, C gets index 0, B 1 and A 2.
  // SWP_NOZORDER keeps the placing itself from restacking them.
  for (auto it = frames.rbegin(); it != frames.rend(); ++it, ++index) {
    // A maximised or minimised frame has to return to its normal state before it is given a
    // cascade position.
    if (IsZoomed(*it) || IsIconic(*it)) ShowWindow(*it, SW_RESTORE);
    const RECT place = ViewFrame::CascadePlace(index, static_cast<int>(frames.size()), size);
    SetWindowPos(*it, nullptr, place.left, place.top, place.right - place.left, place.bottom - place.top,
                 SWP_NOZORDER | SWP_NOACTIVATE);
  }
}

// Finds the view whose frame is in front. Null when there is no frame, or when the front frame
// belongs to no view of the workspace, as with a worksheet in front; Print, Print Preview and Copy
// are then grayed.
Ref<IDocView2> MainWindow::ActiveView() const {
  HWND front = ActiveFrame();
  if (!front || !workspace_) return nullptr;
  for (auto& v : workspace_->Views())
    if (v.frame && v.frame->frame_window() == front) return v.view;
  return nullptr;
}

bool MainWindow::SendToActiveView(DWORD messageId) {
  Ref<IDocView2> view = ActiveView();
  if (!view || !framework_) return false;
  // Only S_OK counts as done; another success code such as S_FALSE gives false.
  return SendViewMessage(*framework_, view.get(), messageId) == S_OK;
}

// ---------------------------------------------------------------------------------------------
// The worksheet frames

HWND MainWindow::TabulonFrame(RecordingDocument* document) const {
  for (auto& s : sheets_)
    if (s.document == document && s.frame) return s.frame->frame_window();
  return nullptr;
}

// Shows the worksheet of `document`, raising its frame when one is open and making one otherwise.
// Without a document it tries the active view's, then that of the frontmost worksheet, then the
// last in the workspace's list. Null on failure, with the reason in `error` when the caller gave
// one.
HWND MainWindow::OpenTabulon(RecordingDocument* document, std::wstring* error) {
  auto fail = [&](const std::wstring& why) -> HWND {
    if (error) *error = why;
    return nullptr;
  };
  if (!area_ || !workspace_) return fail(L"the main window is not open");
  if (!document) {
    // The active view's document, else the last opened one.
    HWND front = ActiveFrame();
    // Documents are matched with the view's host object by address. The cast goes through
    // IKymarDocument because an object with several interfaces can have a different IUnknown
    // address for each.
    for (auto& v : workspace_->Views())
      if (v.frame && v.frame->frame_window() == front)
        for (auto& d : workspace_->Documents())
          if (d.host_object && static_cast<IUnknown*>(static_cast<IKymarDocument*>(d.host_object.get())) ==
                                   v.host_object)
            document = d.host_object.get();
    if (!document) {
      // The frames are the outer loop so that the frontmost worksheet decides; the !document test
      // keeps one further back from replacing it.
      for (HWND frame : Frames())
        for (auto& s : sheets_)
          if (!document && s.frame && s.frame->frame_window() == frame) document = s.document;
    }
    if (!document) {
      auto documents = workspace_->Documents();
      if (!documents.empty()) document = documents.back().host_object.get();
    }
  }
  if (!document) return fail(L"no document is open");
  // Keeps to one worksheet frame per document, which is what lets TabulonFrame look a frame up by
  // its document.
  if (HWND open = TabulonFrame(document)) {
    ActivateFrame(open);
    return open;
  }
  tabulon::Tabulon* sheet = document->GetTabulon(true);
  if (!sheet) return fail(L"the document has no worksheet");
  auto frame = ViewFrame::MakeChild(area_, L"Tabulon - " + document->title(), static_cast<int>(Frames().size()));
  if (!frame) return fail(L"the worksheet's frame cannot be made");
  if (!mainwindow::CreateSheetWindow(frame->client_window(), sheet)) {
    // The frame is not yet in sheets_, so it is destroyed here; the list only receives frames
    // whose sheet window was made.
    frame->DestroyWindows();
    return fail(L"the worksheet's window cannot be made");
  }
  HWND window = frame->frame_window();
  // The callback holds the window handle and not the frame, as a frame holding a reference to
  // itself would never be released. CloseSheet finds the entry again by that handle.
  frame->SetCloseRequest([this, window] { CloseSheet(window); });
  sheets_.push_back({frame, document});
  return window;
}

void MainWindow::CloseSheet(HWND frameWindow) {
  auto it = std::find_if(sheets_.begin(), sheets_.end(),
                         [&](const SheetFrame& s) { return s.frame && s.frame->frame_window() == frameWindow; });
  if (it == sheets_.end()) return;
  // This reference keeps the frame alive once its entry is erased, which matters when the call
  // comes from the frame's own close request. The entry goes first so that no lookup finds a frame
  // that is being destroyed. An unknown handle was already ignored above.
  Ref<ViewFrame> frame = it->frame;
  sheets_.erase(it);
  frame->DestroyWindows();
}

// Each CloseSheet erases the entry TabulonFrame just found, so the loop ends when the document has
// none left.
void MainWindow::CloseWindowsOf(RecordingDocument* document) {
  while (HWND frame = TabulonFrame(document)) CloseSheet(frame);
}

// ---------------------------------------------------------------------------------------------
// The menu bar

void MainWindow::RebuildMenuBar() {
  // Builds a complete new bar beside the old one and swaps them at the end. The commands are
  // numbered anew here, so item numbers taken before a rebuild must be asked for again with
  // ItemOfCommand.
  if (!window_) return;
  HMENU bar = CreateMenu();
  // The position in this list is the item number: the command at index 2 has item
  // kFirstCommandItem + 2.
  command_items_.clear();

  HMENU file = CreatePopupMenu();
  AppendMenuW(file, MF_STRING, kItemPrint, L"&Print...");
  AppendMenuW(file, MF_STRING, kItemPrintPreview, L"Print Pre&view");
  AppendMenuW(file, MF_SEPARATOR, 0, nullptr);
  AppendMenuW(file, MF_STRING, kItemExit, L"E&xit");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(file), L"&File");
  HMENU edit = CreatePopupMenu();
  AppendMenuW(edit, MF_STRING, kItemCopy, L"&Copy");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(edit), L"&Edit");

  // The module's menus: a menu root names a menu and gives its label; the items of a menu path
  // ("Menu|Item", "Menu|Sub|Item") go into it, a separator where the path's item is "-".
  std::vector<MenuTree::Entry> entries = menus_ ? menus_->Entries() : std::vector<MenuTree::Entry>{};
  std::map<std::wstring, std::wstring> rootLabels;
  std::vector<std::wstring> order;  // menus in the order they first appear
  // Menu roots are collected in a pass of their own, so their menus come before those known only
  // from an item's path, whatever the order of the entries. For a root named twice the first label
  // counts.
  for (auto& e : entries) {
    const HostCommand& c = *e.command;
    if (c.kind == HostCommand::Kind::MenuRoot) {
      if (!rootLabels.count(c.menu)) rootLabels[c.menu] = c.label;
      if (std::find(order.begin(), order.end(), c.menu) == order.end()) order.push_back(c.menu);
    }
  }
  for (auto& e : entries) {
    const HostCommand& c = *e.command;
    if (c.kind != HostCommand::Kind::Item && c.kind != HostCommand::Kind::Separator) continue;
    // The part before the first bar, or the whole path without one: "Tools|Filters" and "Tools"
    // both give "Tools".
    const std::wstring top = c.menu.substr(0, c.menu.find(L'|'));
    if (!top.empty() && std::find(order.begin(), order.end(), top) == order.end()) order.push_back(top);
  }
  std::map<std::wstring, HMENU> popups;  // by menu path
  // Gives the popup of a menu path, making it and its missing parents on first use.
  // "Tools|Filters" makes a popup, calls itself for "Tools" and appends the new popup there as
  // "Filters", so a submenu stands where its first item came up. A path without a bar is only
  // created here; the loop over `order` attaches it to the menu bar.
  std::function<HMENU(const std::wstring&)> popupOf = [&](const std::wstring& path) -> HMENU {
    auto found = popups.find(path);
    if (found != popups.end()) return found->second;
    HMENU popup = CreatePopupMenu();
    popups[path] = popup;
    const size_t bar_at = path.rfind(L'|');
    if (bar_at != std::wstring::npos) {
      HMENU parent = popupOf(path.substr(0, bar_at));
      AppendMenuW(parent, MF_POPUP, reinterpret_cast<UINT_PTR>(popup), path.substr(bar_at + 1).c_str());
    }
    return popup;
  };
  for (auto& e : entries) {
    const HostCommand& c = *e.command;
    // An entry without a menu path is not shown and gets no number, so ItemOfCommand gives 0 for
    // its command.
    if (c.menu.empty()) continue;
    if (c.kind == HostCommand::Kind::Separator) {
      AppendMenuW(popupOf(c.menu), MF_SEPARATOR, 0, nullptr);
    } else if (c.kind == HostCommand::Kind::Item) {
      const UINT item = kFirstCommandItem + static_cast<UINT>(command_items_.size());
      // WM_COMMAND carries the item number in 16 bits; a larger one would arrive as a different
      // item.
      if (item > 0xFFFF) break;
      command_items_.push_back(c.id);
      AppendMenuW(popupOf(c.menu), MF_STRING, item, c.label.c_str());
    }
  }
  for (const std::wstring& name : order) {
    // Makes an empty popup for a root that has no items, so that its menu still appears.
    HMENU popup = popupOf(name);
    auto label = rootLabels.find(name);
    AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(popup),
                (label != rootLabels.end() && !label->second.empty() ? label->second : name).c_str());
  }

  HMENU windowMenu = CreatePopupMenu();
  AppendMenuW(windowMenu, MF_STRING, kItemTabulon, L"&Tabulon");
  AppendMenuW(windowMenu, MF_STRING, kItemCascade, L"&Cascade");
  AppendMenuW(bar, MF_POPUP, reinterpret_cast<UINT_PTR>(windowMenu), L"&Window");
  window_menu_ = windowMenu;
  // Counted before any frame is listed; UpdateWindowMenu deletes everything from this position on.
  window_menu_fixed_ = static_cast<UINT>(GetMenuItemCount(windowMenu));
  frame_items_.clear();

  // SetMenu does not destroy the menu it replaces, so the old bar is destroyed here, after the
  // window has stopped using it.
  HMENU old = GetMenu(window_);
  SetMenu(window_, bar);
  bar_ = bar;
  if (old && old != bar) DestroyMenu(old);
  DrawMenuBar(window_);
  // The new bar may take a different number of rows, which changes the client area.
  Layout();
}

// The menu item of a command, the first if it appears more than once, or 0 if it has none.
UINT MainWindow::ItemOfCommand(DWORD commandId) const {
  for (size_t i = 0; i < command_items_.size(); ++i)
    if (command_items_[i] == commandId) return kFirstCommandItem + static_cast<UINT>(i);
  return 0;
}

// Tells whether an item can be used now. UpdatePopup grays items by it and RunItem checks it
// again, so both follow the same rule.
bool MainWindow::ItemEnabled(UINT item) {
  switch (item) {
    case kItemPrint:
    case kItemPrintPreview:
    case kItemCopy: {
      Ref<IDocView2> view = ActiveView();
      if (!view) return false;
      // Print Preview has no query of its own and follows the Print command. A view that does not
      // answer leaves the item enabled.
      const CommandState state = QueryViewCommand(view.get(), item == kItemCopy ? ZEL_FRAMEWORK_CMD_COPY
                                                                                 : ZEL_FRAMEWORK_CMD_PRINT);
      return !state.answered || state.enabled;
    }
    case kItemExit:
    case kItemCascade:
      return true;
    case kItemTabulon:
      return workspace_ && !workspace_->Documents().empty();
    default:
      break;
  }
  if (item >= kFirstFrameItem && item < kFirstFrameItem + frame_items_.size())
    return IsWindow(frame_items_[item - kFirstFrameItem]) != FALSE;
  if (item >= kFirstCommandItem && item < kFirstCommandItem + command_items_.size() && menus_) {
    // The first entry found decides, the same one that RunItem invokes.
    for (auto& e : menus_->Find(HexId(command_items_[item - kFirstCommandItem]))) {
      const CommandState state = MenuTree::QueryState(e);
      return !state.answered || state.enabled;
    }
  }
  return false;
}

// Brings a popup up to date just before Windows shows it: its state, text and check marks. The
// Window menu gets its frame list first, because the loop's item count is taken after that.
void MainWindow::UpdatePopup(HMENU popup) {
  if (popup == window_menu_) UpdateWindowMenu(popup);
  Ref<IDocView2> view = ActiveView();
  const int count = GetMenuItemCount(popup);
  for (int i = 0; i < count; ++i) {
    const UINT item = GetMenuItemID(popup, i);
    if (item == static_cast<UINT>(-1) || item == 0) continue;  // a submenu or a separator
    const bool enabled = ItemEnabled(item);
    EnableMenuItem(popup, item, MF_BYCOMMAND | (enabled ? MF_ENABLED : MF_GRAYED));
    std::wstring text;
    bool checked = false;
    if ((item == kItemPrint || item == kItemCopy) && view) {
      // The view names what it prints and copies.
      const CommandState state = QueryViewCommand(view.get(), item == kItemCopy ? ZEL_FRAMEWORK_CMD_COPY
                                                                                 : ZEL_FRAMEWORK_CMD_PRINT);
      text = state.text;
    }
    // Without a view, or when it gives no text, the standard label is put back; otherwise the
    // label of a view that was active earlier would remain.
    if ((item == kItemPrint || item == kItemCopy) && text.empty()) {
      text = item == kItemPrint ? L"&Print..." : L"&Copy";
    }
    if (item >= kFirstCommandItem && item < kFirstCommandItem + command_items_.size() && menus_) {
      for (auto& e : menus_->Find(HexId(command_items_[item - kFirstCommandItem]))) {
        const CommandState state = MenuTree::QueryState(e);
        text = state.text;
        checked = state.checked;
        break;
      }
    } else if (item >= kFirstFrameItem && item < kFirstFrameItem + frame_items_.size()) {
      checked = frame_items_[item - kFirstFrameItem] == ActiveFrame();
    }
    // An empty text leaves the item's present label alone.
    if (!text.empty()) {
      MENUITEMINFOW info{};
      info.cbSize = sizeof info;
      info.fMask = MIIM_STRING;
      info.dwTypeData = text.data();
      SetMenuItemInfoW(popup, item, FALSE, &info);
    }
    CheckMenuItem(popup, item, MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
  }
}

// Rebuilds the frame list at each opening. With 2 fixed items, a separator and 3 frames, the menu
// holds 6 items, and the loop deletes the one at position 2 four times, since the rest move up.
void MainWindow::UpdateWindowMenu(HMENU popup) {
  // The open frames follow the fixed items, the front one first.
  while (static_cast<UINT>(GetMenuItemCount(popup)) > window_menu_fixed_)
    DeleteMenu(popup, window_menu_fixed_, MF_BYPOSITION);
  frame_items_.clear();
  std::vector<HWND> frames = Frames();
  if (frames.empty()) return;
  AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
  for (HWND frame : frames) {
    // Keeps the frame items within their own range of numbers. The frames come front first, so the
    // ones left out are those furthest back.
    if (frame_items_.size() >= kMaxFrameItems) break;
    const UINT item = kFirstFrameItem + static_cast<UINT>(frame_items_.size());
    frame_items_.push_back(frame);
    const std::wstring text = L"&" + std::to_wstring(frame_items_.size()) + L" " + WindowText(frame);
    AppendMenuW(popup, MF_STRING, item, text.c_str());
  }
}

void MainWindow::ShowItemStatus(UINT item, UINT flags) {
  // Tested first because for a submenu the low word of WM_MENUSELECT is a position in the menu and
  // could be taken for an item number.
  if (flags & MF_POPUP) {
    SetStatusText(L"");
    return;
  }
  if (const wchar_t* text = HostItemStatus(item)) {
    SetStatusText(text);
    return;
  }
  if (item >= kFirstFrameItem && item < kFirstFrameItem + frame_items_.size()) {
    SetStatusText(L"Bring this window to the front");
    return;
  }
  if (item >= kFirstCommandItem && item < kFirstCommandItem + command_items_.size() && menus_) {
    for (auto& e : menus_->Find(HexId(command_items_[item - kFirstCommandItem]))) {
      SetStatusText(e.command->status);
      return;
    }
  }
  SetStatusText(L"");
}

// Runs a menu item and tells whether it was carried out. The state is checked again because it can
// have changed since the popup was drawn, or no popup was opened at all.
bool MainWindow::RunItem(UINT item) {
  if (!ItemEnabled(item)) return false;
  switch (item) {
    case kItemPrint: return SendToActiveView(kMessagePrint);
    case kItemPrintPreview: return SendToActiveView(kMessagePrintPreview);
    case kItemCopy: return SendToActiveView(kMessageCopy);
    case kItemExit:
      // Posted, not sent, so this command returns before the window handles the close.
      PostMessageW(window_, WM_CLOSE, 0, 0);
      return true;
    case kItemTabulon: return OpenTabulon(nullptr, nullptr) != nullptr;
    case kItemCascade:
      Cascade();
      return true;
    default:
      break;
  }
  if (item >= kFirstFrameItem && item < kFirstFrameItem + frame_items_.size()) {
    ActivateFrame(frame_items_[item - kFirstFrameItem]);
    return true;
  }
  if (item >= kFirstCommandItem && item < kFirstCommandItem + command_items_.size() && menus_) {
    auto found = menus_->Find(HexId(command_items_[item - kFirstCommandItem]));
    return !found.empty() && MenuTree::Invoke(found.front()) == S_OK;
  }
  return false;
}

// ---------------------------------------------------------------------------------------------
// The window procedure

LRESULT CALLBACK MainWindow::Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  MainWindow* self = FromWindow(hwnd);
  // Besides a missing object this catches the time in Destroy when window_ is already cleared but
  // the window still exists.
  if (!self || self->window_ != hwnd) return DefWindowProcW(hwnd, msg, wp, lp);
  return self->Handle(msg, wp, lp);
}

LRESULT MainWindow::Handle(UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_SIZE:
      Layout();
      return 0;
    case WM_DPICHANGED: {
      // The window takes the size the system suggests for the new DPI (within the work area),
      // and the status line its new height even when the size stays.
      if (const RECT* suggested = reinterpret_cast<const RECT*>(lp)) {
        const RECT r = FitWorkArea(*suggested);
        SetWindowPos(window_, nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
      }
      Layout();
      return 0;
    }
    case WM_INITMENU:
      return 0;
    case WM_INITMENUPOPUP:
      UpdatePopup(reinterpret_cast<HMENU>(wp));
      return 0;
    case WM_MENUSELECT: {
      const UINT flags = HIWORD(wp);
      // Flags of 0xFFFF with no menu handle mean that the menu has closed, so the ready text
      // returns.
      if (flags == 0xFFFF && lp == 0) {
        SetStatusText(kReady);
      } else {
        ShowItemStatus(LOWORD(wp), flags);
      }
      return 0;
    }
    case WM_EXITMENULOOP:
      SetStatusText(kReady);
      return 0;
    case WM_COMMAND:
      // A zero lp marks a menu or accelerator command; notifications from controls carry their
      // window there and get the default handling.
      if (lp == 0) {
        RunItem(LOWORD(wp));
        return 0;
      }
      break;
    case WM_CLOSE:
      // The host ends its run; the window itself goes when the host shuts down.
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, msg, wp, lp);
}

// Writes a PNG picture of the main window to `path`. It fails with a reason when the window has
// not been created or is already destroyed.
bool MainWindow::CapturePng(const std::wstring& path, std::wstring* error) const {
  if (!window_) {
    if (error) *error = L"the main window is not open";
    return false;
  }
  return pl::CaptureWindowPng(window_, path.c_str(), error);
}

}  // namespace quellmar
