/*
 * Puts the data panes in real OWL windows: one response table routes Windows messages to virtual
 * handlers, and thin services move, scroll and invalidate the window. The data windows share one
 * state record: keyboard hook, pointer flag, saved cursor and live count. Constructing the first
 * window installs the hook and destroying the last removes it. In between, mouse moves set the
 * flag, mouse leave clears it, and the hook reads it on key messages to swap the cursor.
 */
#include "tracedraw/data_window.h"

#include <pl/menu.h>

#include "framework/entry/module_object.h"
#include "tracedraw/preview_control.h"
#include "tracedraw/scroll_bar_window.h"
#include "tracedraw/zoom_control.h"

namespace KymarDraw {

namespace {

// Process-wide state of the data windows (all on the user-interface thread).
struct DataWindowState {
  HHOOK hook = nullptr;
  bool pointerOver = false;
  HCURSOR savedCursor = nullptr;
  int live = 0;
};

DataWindowState& State() {
  static DataWindowState state;
  return state;
}

}  // namespace

int ScrollCodeOfCommand(UINT id) {
  switch (id) {
    case kCmScrollLineLeft: return SB_LINELEFT;
    case kCmScrollLineRight: return SB_LINERIGHT;
    case kCmScrollPageLeft: return SB_PAGELEFT;
    case kCmScrollPageRight: return SB_PAGERIGHT;
    // SB_LINELEFT is 0, so 0 cannot mean no match and callers must test for a negative result. For
    // example, 16803 gives SB_LINERIGHT (1) and 16806 gives -1.
    default: return -1;
  }
}

DEFINE_RESPONSE_TABLE1(DataWinBase, owl::TWindow)
  EV_WM_ERASEBKGND,
  EV_WM_PAINT,
  EV_WM_MOVE,
  EV_WM_SIZE,
  EV_WM_MOUSEWHEEL,
  EV_WM_MOUSEMOVE,
  EV_WM_MOUSELEAVE,
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONDBLCLK,
  EV_WM_LBUTTONUP,
  EV_WM_RBUTTONDOWN,
  EV_WM_RBUTTONUP,
  EV_WM_TIMER,
  EV_WM_SETCURSOR,
  EV_WM_INITMENUPOPUP,
  EV_WM_UNINITMENUPOPUP,
  EV_WM_MENUSELECT,
END_RESPONSE_TABLE;

DataWinBase::DataWinBase(owl::TWindow* parent) : owl::TWindow(parent, L"", nullptr) {
  // Only the name is stored here; PreProcessMsg loads the table once the window has a handle.
  Attr.AccelTable = owl::TResId(L"KYMARDRAWACCELS");
  DataWindowState& s = State();
  ++s.live;
  // One hook for the thread that makes the first data window. If it cannot be installed the
  // windows work without the size-all cursor.
  if (!s.hook) s.hook = ::SetWindowsHookExW(WH_KEYBOARD, &KeyboardHookProc, OwnModuleInstance(), ::GetCurrentThreadId());
}

DataWinBase::~DataWinBase() {
  if (accelerators_) ::DestroyAcceleratorTable(accelerators_);
  DataWindowState& s = State();
  // The hook goes with the last data window: a hook left behind would keep changing the
  // cursor of a thread that shows no data window. The next data window installs it again.
  if (--s.live == 0) {
    if (s.hook) ::UnhookWindowsHookEx(s.hook);
    s.hook = nullptr;
    s.pointerOver = false;
    s.savedCursor = nullptr;
  }
}

HHOOK DataWinBase::KeyboardHook() { return State().hook; }
bool DataWinBase::PointerOverDataWindow() { return State().pointerOver; }
int DataWinBase::LiveDataWindows() { return State().live; }
void DataWinBase::SetPointerOverDataWindow(bool over) { State().pointerOver = over; }

// Runs for key presses and releases alike, so both ends of a Ctrl hold are seen. It changes
// nothing but the cursor and passes each message on.
LRESULT CALLBACK DataWinBase::KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam) {
  DataWindowState& s = State();
  if (s.pointerOver) {
    // A system cursor loaded with a null instance is shared: each load gives the same handle, so
    // it can be compared with the current cursor and must not be destroyed.
    HCURSOR sizeAll = ::LoadCursorW(nullptr, IDC_SIZEALL);
    HCURSOR current = ::GetCursor();
    const bool ctrl = ::GetAsyncKeyState(VK_CONTROL) != 0;
    if (ctrl && current != sizeAll) {
      // Saved only on the change to size-all. While Ctrl repeats, the current cursor is already
      // size-all, so the earlier one is not overwritten.
      s.savedCursor = current;
      ::SetCursor(sizeAll);
    } else if (!ctrl && current == sizeAll) {
      ::SetCursor(s.savedCursor);
    }
  }
  return ::CallNextHookEx(s.hook, code, wParam, lParam);
}

// True means the message became a command and must not be dispatched as well. A loaded table is
// kept until the destructor; if loading fails, the next message tries again.
bool DataWinBase::PreProcessMsg(MSG& msg) {
  if (!GetHandle()) return false;
  const LPCWSTR table = Attr.AccelTable;
  if (!accelerators_ && table) accelerators_ = ::LoadAcceleratorsW(OwnModuleInstance(), table);
  return accelerators_ && ::TranslateAcceleratorW(GetHandle(), accelerators_, &msg) != 0;
}

std::unique_ptr<ScrollBar> DataWinBase::MakeScrollBarControl(DataPane* owner) {
  owl::TWindow* parent = GetParentO();
  return parent && owner ? ScrollBarWin::Make(*parent, *owner) : nullptr;
}

std::unique_ptr<ZoomControl> DataWinBase::MakeZoomControl(DataPane* owner, DWORD style) {
  owl::TWindow* parent = GetParentO();
  return parent && owner ? ZoomControlWin::Make(*parent, *owner, style) : nullptr;
}

std::unique_ptr<PreviewControl> PreviewDataWin::MakePreviewControl(PreviewDataPane* owner, DWORD style) {
  owl::TWindow* parent = GetParentO();
  return parent && owner ? PreviewControlWin::Make(*parent, *owner, style) : nullptr;
}

void DataWinBase::MoveWindow(int x, int y, int width, int height, bool repaint) {
  owl::TWindow::MoveWindow(x, y, width, height, repaint);
}

void DataWinBase::ScrollWindow(const owl::TRect& rect, int dx) {
  if (!GetHandle()) return;
  // The same rectangle serves as scroll area and clip, so pixels outside it stay put. With dx -10
  // and a rectangle from 0 to 500, columns 490 to 500 are uncovered and invalidated for the next
  // paint.
  const RECT r{rect.left, rect.top, rect.right, rect.bottom};
  ::ScrollWindowEx(GetHandle(), dx, 0, &r, &r, nullptr, nullptr, SW_INVALIDATE);
}

void DataWinBase::Invalidate(bool erase) {
  if (GetHandle()) owl::TWindow::Invalidate(erase);
}

void DataWinBase::InvalidateRect(const owl::TRect& rect, bool erase) {
  if (GetHandle()) owl::TWindow::InvalidateRect(rect, erase);
}

// Without a handle the rectangle keeps what the caller put in it, so callers must initialise it.
void DataWinBase::GetClientRect(owl::TRect& rect) const {
  if (GetHandle()) rect = owl::TWindow::GetClientRect();
}

void DataWinBase::EvMove(const owl::TPoint& position) { owl::TWindow::EvMove(position); }
void DataWinBase::EvSize(owl::uint sizeType, const owl::TSize& size) { owl::TWindow::EvSize(sizeType, size); }
// True tells Windows the background is done, which avoids a flash of the brush before EvPaint.
bool DataWinBase::EvEraseBkgnd(HDC) { return true; }
void DataWinBase::EvLButtonDown(owl::uint keys, const owl::TPoint& point) { owl::TWindow::EvLButtonDown(keys, point); }
void DataWinBase::EvLButtonDblClk(owl::uint keys, const owl::TPoint& point) {
  owl::TWindow::EvLButtonDblClk(keys, point);
}
void DataWinBase::EvLButtonUp(owl::uint keys, const owl::TPoint& point) {
  SetFocus();
  owl::TWindow::EvLButtonUp(keys, point);
}
void DataWinBase::EvRButtonDown(owl::uint keys, const owl::TPoint& point) { owl::TWindow::EvRButtonDown(keys, point); }
void DataWinBase::EvRButtonUp(owl::uint keys, const owl::TPoint& point) { owl::TWindow::EvRButtonUp(keys, point); }
void DataWinBase::EvTimer(owl::uint timerId) { owl::TWindow::EvTimer(timerId); }
bool DataWinBase::EvMouseWheel(owl::uint, int, const owl::TPoint&) { return false; }
void DataWinBase::EvMouseMove(owl::uint keys, const owl::TPoint& point) {
  SetPointerOverDataWindow(true);
  owl::TWindow::EvMouseMove(keys, point);
}
void DataWinBase::EvMouseLeave() {
  SetPointerOverDataWindow(false);
  owl::TWindow::EvMouseLeave();
}
bool DataWinBase::EvSetCursor(HWND window, owl::uint hitTest, owl::TMsgId mouseMessage) {
  // DefWindowProc offers WM_SETCURSOR to the parent first, so the handle can be a child's; true
  // ends the processing there.
  if (window != GetHandle()) return true;
  return owl::TWindow::EvSetCursor(window, hitTest, mouseMessage);
}
void DataWinBase::EvInitMenuPopup(HMENU popup, owl::uint index, bool isSysMenu) {
  owl::TWindow::EvInitMenuPopup(popup, index, isSysMenu);
}
void DataWinBase::EvUnInitMenuPopup(HMENU, owl::uint) {}
void DataWinBase::EvMenuSelect(owl::uint itemId, owl::uint flags, HMENU menu) {
  owl::TWindow::EvMenuSelect(itemId, flags, menu);
}

}  // namespace KymarDraw
