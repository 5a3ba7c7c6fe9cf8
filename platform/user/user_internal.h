#pragma once
// Internal state of the windows layer: classes, windows, queues, timers and input.
//
// Threading: windows, timers and input belong to the user-interface thread that made them and
// are used from it (as the callers guarantee). Only posting a message may come from another
// thread, so the queues alone are guarded by a lock.
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "pl/automation.h"
#include "pl/internal/live_display.h"
#include "pl/internal/surface.h"
#include "pl/user.h"

namespace pl::dialog {
void RegisterSystemClasses();  // the dialog class "#32770" (platform/dialog)
}
namespace pl::controls {
void RegisterSystemClasses();  // BUTTON, EDIT, STATIC, ... (platform/controls)
// Window scroll bars (platform/controls): drawn into the non-client area, tracked on a click.
void PaintWindowScrollBars(HWND hwnd, HDC windowDc);
bool ScrollBarMouse(HWND hwnd, UINT ncMsg, LRESULT hit, POINT screen);
}
namespace pl::menu {
// Menu bars (platform/menu): drawn into the non-client area (`bar` in window coordinates), and
// their menu loop for WM_SYSCOMMAND SC_MOUSEMENU (a click at a screen point) and SC_KEYMENU
// (a mnemonic character, or 0 for the whole bar).
void PaintMenuBar(HWND hwnd, HDC windowDc, const RECT& bar);
void MenuBarSysCommand(HWND hwnd, WPARAM command, LPARAM lParam);
}

namespace pl::user {

struct WndClass {
  std::wstring name;
  ATOM atom = 0;
  UINT style = 0;
  WNDPROC proc = nullptr;
  int clsExtra = 0;
  int wndExtra = 0;
  HINSTANCE instance = nullptr;
  HICON icon = nullptr;
  HICON iconSm = nullptr;
  HCURSOR cursor = nullptr;
  HBRUSH background = nullptr;
  std::wstring menuName;
  uintptr_t menuId = 0;  // when the menu name is a number
  std::vector<uint8_t> extra;
  bool system = false;
};

struct Window {
  HWND hwnd = nullptr;
  WndClass* cls = nullptr;
  DWORD style = 0;
  DWORD exStyle = 0;
  WNDPROC proc = nullptr;
  HINSTANCE instance = nullptr;
  LONG_PTR id = 0;       // child id, or the menu handle of a top-level window
  HWND parent = nullptr; // the desktop for a top-level window
  HWND owner = nullptr;
  std::vector<HWND> children;  // z-order, topmost first
  RECT rect{};    // window rectangle in the parent's client coordinates (screen for top-level)
  RECT client{};  // client rectangle in window coordinates
  std::wstring text;
  LONG_PTR userData = 0;
  std::vector<uint8_t> extra;
  DWORD thread = 0;

  // Painting
  std::vector<RECT> update;  // client coordinates
  bool erase = false;
  bool ncPaint = false;
  bool internalPaint = false;
  std::unique_ptr<Surface> surface;  // top-level windows only
  std::vector<RECT> windowRgn;       // SetWindowRgn's region (window coordinates); empty: none

  HWND lastActivePopup = nullptr;
  RECT normalRect{};  // the restored rectangle while minimised or maximised
  bool hasNormalRect = false;
  bool destroying = false;
  bool created = false;  // WM_NCCREATE answered
};
using WindowPtr = std::shared_ptr<Window>;

struct Timer {
  HWND hwnd;
  UINT_PTR id;
  UINT period;
  uint64_t due;
  TIMERPROC proc;
  DWORD thread;
  uint64_t seq;
};

enum class RawKind { Move, Down, Up, Wheel, KeyDown, KeyUp, Char };
struct RawInput {
  RawKind kind;
  int button = 0;  // 0 left, 1 right, 2 middle
  POINT pt{};
  int wheel = 0;
  int vk = 0;
  wchar_t ch = 0;
  UINT scan = 0;          // the display's scan code (0: the US layout's for vk)
  bool scanGiven = false;
  bool extended = false;  // with scanGiven: an extended key
  bool wasDown = false;  // key state before the event
  bool alt = false;      // Alt held at the event (keys)
  WPARAM mk = 0;         // MK_ flags at the event
  DWORD time = 0;
  bool converted = false;
  bool converting = false;
  bool dropped = false;
  uint64_t seq = 0;
  MSG msg{};
};

struct Queue {
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  MSG last{};
};

struct DcRecord {
  HWND hwnd;
  HWND root = nullptr;  // the top-level window whose surface the DC draws on
  RECT clip{};          // what the DC can draw on, in surface coordinates
  struct Saved {
    RECT rect;  // surface coordinates
    std::vector<uint8_t> pixels;
  };
  Surface* surface = nullptr;
  std::vector<Saved> saved;
};

struct State {
  std::vector<WindowPtr> slots;
  std::vector<uint16_t> gens;
  std::vector<uint32_t> freeSlots;
  int live = 0;
  HWND desktop = nullptr;

  std::vector<std::unique_ptr<WndClass>> classes;
  ATOM nextAtom = 0xC000;

  std::vector<Timer> timers;
  uint64_t timerSeq = 0;

  std::deque<RawInput> input;
  uint64_t inputSeq = 0;
  std::mutex queueLock;
  std::unordered_map<DWORD, Queue> queues;

  HWND focus = nullptr;
  HWND active = nullptr;
  HWND capture = nullptr;
  HWND tracked = nullptr;
  DWORD trackFlags = 0;
  // TME_HOVER: the window (client or non-client area), its hover time, when the hover is due
  // and the screen rectangle the pointer has to stay in until then.
  struct Hover {
    HWND hwnd = nullptr;
    bool nc = false;
    UINT time = 0;
    uint64_t due = 0;
    RECT rect{};
    DWORD thread = 0;
  } hover;

  POINT cursor{};
  HCURSOR cursorHandle = nullptr;
  int cursorCount = 0;
  BYTE asyncKeys[256]{};
  BYTE syncKeys[256]{};

  // Double clicks
  HWND lastDownHwnd = nullptr;
  UINT lastDownMsg = 0;
  DWORD lastDownTime = 0;
  POINT lastDownPt{};

  std::unordered_map<HDC, DcRecord> dcs;
  int taskBar = 40;
  int createCount = 0;

  // While a real screen shows the desktop: the parts of top-level windows' surfaces drawn on
  // since the display last took them (the window and surface coordinates).
  bool trackDamage = false;
  std::vector<std::pair<HWND, RECT>> damage;
};

State& S();

// Mouse hover (TME_HOVER): the system's hover time and hover rectangle (4 x 4 pixels around the
// pointer); the hover restarts where the pointer is now; PostDueHover posts WM_MOUSEHOVER or
// WM_NCMOUSEHOVER once it is due (called as the thread looks for messages).
constexpr UINT kHoverTime = 400;
constexpr int kHoverSize = 4;
void RestartHover(POINT screen);
void PostDueHover(DWORD thread);

// Kernel services used here.
DWORD ThreadId();
void SetError(DWORD error);
uint64_t Now();

// Handles
WindowPtr Get(HWND hwnd, bool setError = true);
inline Window* Raw(HWND hwnd) {
  WindowPtr p = Get(hwnd, false);
  return p.get();
}
bool IsTopLevel(const Window& w);
Window* RootOf(Window* w);
bool IsVisibleTree(const Window* w);

// Geometry
POINT WindowOrigin(const Window& w);  // screen position of the window's top-left corner
POINT ClientOrigin(const Window& w);  // screen position of the client area's top-left corner
RECT ScreenWindowRect(const Window& w);
RECT ScreenClientRect(const Window& w);
RECT NcInsets(DWORD style, DWORD exStyle, bool menu);  // frame widths (left, top, right, bottom)
void RecomputeClient(Window& w);                        // sends WM_NCCALCSIZE
void ResizeSurface(Window& w);
POINT SurfaceOffset(const Window& w);                   // window origin in the root surface
bool VisibleClientInSurface(const Window& w, RECT* out); // the client area clipped by ancestors
bool VisibleWindowInSurface(const Window& w, RECT* out);

void LinkAt(Window& parent, Window& w, HWND after);
HWND HitTestScreen(POINT pt, LRESULT* hit, bool sendHitTest);

// Messages
LRESULT Send(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
void PostTo(DWORD thread, const MSG& m);
Queue& CurrentQueue();

// Keyboard hooks of the calling thread (hooks.cpp): true when a hook swallowed the message.
bool CallKeyboardHooks(const MSG& m, bool remove);

// Focus and activation
void Activate(HWND hwnd, WORD how);
void FocusAfterHide(Window& w);
void ReleaseCaptureOf(HWND hwnd);
void ForgetWindow(HWND hwnd);  // focus, capture, tracking, queues and timers of a dead window

// Painting
void AddUpdate(Window& w, const RECT& r, bool erase);
void InvalidateTree(Window& w, const RECT* clientRect, bool erase, bool children);
bool NeedsPaint(const Window& w);
RECT UpdateBounds(const Window& w);
HWND FindPaintWindow(DWORD thread, HWND filter);
void ErasePending(Window& w, HDC hdc);
void PaintNonClient(Window& w);
// The menu bar of a top-level window with a menu, in window coordinates: below the frame and the
// caption, SM_CYMENU high. False for a child window or a window without a menu.
bool MenuBarRect(const Window& w, RECT* bar);
// The boxes at the right end of a caption with a window menu (WS_SYSMENU), in window
// coordinates, right to left: the close box, then the maximise and minimise boxes when the
// window has either (the one it lacks is shown disabled). Each is SM_CXSIZE wide (a tool
// window: one SM_CXSMSIZE close box) and as high as the caption. Returns how many there are.
struct CaptionButton {
  LRESULT hit;   // HTCLOSE, HTMAXBUTTON or HTMINBUTTON
  RECT rect;
  bool enabled;
};
int CaptionButtons(const Window& w, CaptionButton out[3]);
// A DC over the window (wholeWindow) or its client area, clipped to its visible part and to
// clipClient (client coordinates) when given. frameOnly (with wholeWindow) leaves the client
// area out of the DC: the frame is drawn without touching, or saving, what lies inside it.
HDC MakeDC(Window& w, bool wholeWindow, const RECT* clipClient, bool frameOnly = false);
void FreeDC(HDC hdc);
void UpdateNow(HWND hwnd, bool children);

// Timers
bool HasTimers(DWORD thread);
uint64_t NextTimerDue(DWORD thread, bool* any);
void KillWindowTimers(HWND hwnd);
bool TakeTimer(DWORD thread, HWND filter, bool remove, MSG* out);

// Input
bool TakeInput(DWORD thread, HWND filter, UINT fmin, UINT fmax, bool remove, MSG* out);

// Message filter
bool Matches(const MSG& m, HWND filter, UINT fmin, UINT fmax);

// System metrics for the current DPI.
int Metric(int index);
RECT ScreenRect();
RECT WorkRect();

int MulDivInt(int a, int b, int c);

// System classes: the dialog and control areas register theirs through AddSystemClass when the
// first class lookup runs (atom 0 takes the next free one).
ATOM AddSystemClass(const WNDCLASSEXW& wc, ATOM atom = 0);
void EnsureSystemClasses();

// Modal loops: the dialog manager's filter, called by RunUntilIdle before the pre-dispatch hook
// (IsDialogMessage for the active modal dialog); true when it handled the message.
using ModalFilter = bool (*)(MSG* msg);
extern ModalFilter g_modalFilter;

// Input typed ahead (a scripted dialog answer that acts before the dialog is first drawn): while
// this thread holds paints, RunUntilIdle takes posted and input messages only, as a queue that
// still has input waiting never goes idle, and so makes neither WM_PAINT nor WM_TIMER. Answers
// the previous state.
bool HoldPaints(bool held);

// Failure reporting
void FailText(const std::wstring& text);

// The real-screen message loop of a modal state (a dialog, a message box, a menu): takes and
// dispatches messages, blocking, until done(context) answers true. A WM_QUIT taken on the way
// is put back for the outer loop and ends the wait (false).
bool RunLiveLoop(bool (*done)(void* context), void* context);
// Injects a key with the scan code and extended flag the display reported.
void InjectKey(int vk, UINT scan, bool extended, bool down);
void InjectChar(wchar_t ch);

}  // namespace pl::user
