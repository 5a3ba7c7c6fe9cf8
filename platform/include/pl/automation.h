#pragma once
// The automation API of the headless platform: what a test (or the quellmar command) uses to
// drive windows as a user would. Input is injected into the system input queue and reaches the
// windows when the message loop runs; the virtual clock moves only when told; every modal
// question (message boxes here, dialogs, pickers and menus elsewhere) is answered by script,
// and one without an answer fails at once, quoting its text.
#include "pl/user.h"

namespace pl {
struct Surface;

namespace automation {

// ---- Failures ---------------------------------------------------------------------------------
// Called when something would wait for a user that is not there (an unanswered message box, a
// message loop that never goes idle, a GetMessage that would block forever). The default
// handler writes the message to stderr and aborts the process, so the test fails at once with
// the text. A test may install its own (null restores the default); when it returns, the call
// that failed returns its failure value.
using FailureHandler = void (*)(const wchar_t* message);
PLAPI FailureHandler SetFailureHandler(FailureHandler handler);
PLAPI void Fail(const wchar_t* message);

// ---- Message loop -------------------------------------------------------------------------------
// Pre-translation hook of the application's message loop (an application framework installs
// its message pre-processing here); returns true when it handled the message.
using PreDispatchHook = bool (*)(MSG* msg);
PLAPI PreDispatchHook SetPreDispatchHook(PreDispatchHook hook);

// Runs this thread's message loop until no message is waiting (posted, input, paint or due
// timer). Returns the number of messages dispatched. Stops at WM_QUIT (see TakeQuit). When more
// than maxMessages would be dispatched the loop stops and Fail() is called.
PLAPI int RunUntilIdle(int maxMessages = 100000);
// True (and the exit code) once a WM_QUIT has been taken by RunUntilIdle; clears it.
PLAPI bool TakeQuit(int* exitCode);

// ---- Virtual clock ------------------------------------------------------------------------------
// Milliseconds since the platform started (what GetTickCount reports).
PLAPI ULONGLONG Now();
// Moves the clock forward by ms, stopping at every timer due on the way, in due-time order,
// and running the loop until idle at each stop; finally runs the loop at the end time.
PLAPI void AdvanceClock(ULONGLONG ms);
// Number of live timers (window and thread timers of every thread).
PLAPI int TimerCount();

// ---- Mouse ----------------------------------------------------------------------------------------
enum class Button { Left, Right, Middle };
// Screen coordinates. Each call queues one input event (no loop runs).
PLAPI void MouseMove(POINT screen);
PLAPI void MouseDown(Button button, POINT screen);
PLAPI void MouseUp(Button button, POINT screen);
PLAPI void MouseWheel(int delta, POINT screen);
// Client coordinates of hwnd: move there, press and release.
PLAPI void Click(HWND hwnd, POINT client, Button button = Button::Left);
PLAPI POINT ClientToScreenPoint(HWND hwnd, POINT client);

// ---- Keyboard -------------------------------------------------------------------------------------
PLAPI void KeyDown(int virtKey);
PLAPI void KeyUp(int virtKey);
PLAPI void KeyPress(int virtKey);
// Types text as key strokes (with Shift where the US layout needs it); characters without a
// key are delivered as WM_CHAR alone.
PLAPI void TypeText(const wchar_t* text);
// Sets the state of a key without any message (both GetKeyState and GetAsyncKeyState).
PLAPI void SetKeyState(int virtKey, bool down, bool toggled = false);

// ---- Cursor ---------------------------------------------------------------------------------------
// What SetCursor last set: the instance (null for a system cursor) and the resource id
// (0 when the id is a name, or when the cursor is null).
struct CursorInfo {
  HINSTANCE instance;
  UINT_PTR id;
  bool isNull;
};
PLAPI CursorInfo CurrentCursor();

// ---- Message boxes --------------------------------------------------------------------------------
// Queues the answer of the next message box. When expectedText is given, the box's text must
// contain it, or the box fails as unanswered.
PLAPI void PushMessageBoxAnswer(int id, const wchar_t* expectedText = nullptr);
PLAPI int PendingMessageBoxAnswers();
struct MessageBoxRecord {
  HWND owner;
  const wchar_t* caption;  // valid until ClearMessageBoxes
  const wchar_t* text;
  UINT type;
  WORD language;
  int answer;
};
PLAPI int MessageBoxCount();
PLAPI MessageBoxRecord MessageBoxAt(int index);
PLAPI void ClearMessageBoxes();

// ---- Desktop --------------------------------------------------------------------------------------
// The screen is the display of pl/capture.h (its size and DPI, 1920 x 1080 at 96 DPI unless a
// test sets another); the work area leaves out a task bar at the bottom, 40 pixels high at
// 96 DPI unless set here.
PLAPI void SetTaskBarHeight(int pixels);

// ---- Windows and their pixels ----------------------------------------------------------------
PLAPI int LiveWindowCount();
// The backing surface of the top-level window that holds hwnd (null for a bad handle), its
// pixels made (white where nothing has drawn).
PLAPI Surface* WindowSurface(HWND hwnd);
// Whether the pixels of hwnd's top-level window have been made: they are made the first time
// something draws on the window or reads it (a paint, a capture, WindowSurface), not when the
// window is made, moved or sized.
PLAPI bool WindowPixelsMade(HWND hwnd);
// Where hwnd's window rectangle lies in that surface.
PLAPI RECT WindowRectInSurface(HWND hwnd);
// Paints what is waiting to be painted in hwnd's top-level window tree, now; with
// invalidateAll the whole tree is invalidated (and erased) first.
PLAPI void PaintNow(HWND hwnd, bool invalidateAll = false);

}  // namespace automation
}  // namespace pl
