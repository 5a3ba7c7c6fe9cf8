/*
 * Declares the Win32-style window interface of the platform: structures, message numbers, flag
 * values and the functions that take them. A program registers a class, creates windows from it,
 * then loops over GetMessageW, TranslateMessage and DispatchMessageW, which leads to the class's
 * window procedure; what that procedure does not handle goes to DefWindowProcW. Invalidation
 * collects an update region per window, and BeginPaint and EndPaint bracket the drawing that
 * answers it. Many constants share the same number, so a value has a meaning only together with
 * the message or function it is used with.
 */
#pragma once
// Windows, messages, timers, input and the desktop: the user-interface part of the platform.
// Headless: windows are real objects with geometry, styles, focus, capture, a message queue
// and timers on the virtual clock; nothing is shown. Tests drive them through pl/automation.h.
#include "pl/gdi.h"
#include "pl/wintypes.h"

// ---------------------------------------------------------------------------------------------
// Callback and structure types

using WNDENUMPROC = BOOL (*)(HWND, LPARAM);
using MONITORENUMPROC = BOOL (*)(HMONITOR, HDC, LPRECT, LPARAM);

// A null hwnd marks a message for the thread itself, as PostThreadMessageW queues it; no window
// procedure receives it on dispatch, so the loop has to handle it.
struct MSG {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  DWORD time;
  POINT pt;
};
using LPMSG = MSG*;

// The caller sets cbSize to sizeof(WNDCLASSEXW) before passing the structure. lpszClassName may be
// a name or an atom.
struct WNDCLASSEXW {
  UINT cbSize;
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
  HICON hIconSm;
};
// The fields of WNDCLASSEXW without the leading size and the trailing small icon. The two cannot
// be cast to each other, since every shared field sits at a different place or follows a different
// start.
struct WNDCLASSW {
  UINT style;
  WNDPROC lpfnWndProc;
  int cbClsExtra;
  int cbWndExtra;
  HINSTANCE hInstance;
  HICON hIcon;
  HCURSOR hCursor;
  HBRUSH hbrBackground;
  LPCWSTR lpszMenuName;
  LPCWSTR lpszClassName;
};

// What lParam points to in WM_NCCREATE and WM_CREATE; lpCreateParams carries the last argument of
// CreateWindowExW. Height comes before width and y before x, the reverse of that function's
// parameters, so initialise by name rather than by position.
struct CREATESTRUCTW {
  LPVOID lpCreateParams;
  HINSTANCE hInstance;
  HMENU hMenu;
  HWND hwndParent;
  int cy;
  int cx;
  int y;
  int x;
  LONG style;
  LPCWSTR lpszName;
  LPCWSTR lpszClass;
  DWORD dwExStyle;
};
using LPCREATESTRUCTW = CREATESTRUCTW*;

// Filled by BeginPaint and handed back unchanged to EndPaint. A program reads hdc, fErase and
// rcPaint; the remaining fields belong to the system.
struct PAINTSTRUCT {
  HDC hdc;
  BOOL fErase;
  RECT rcPaint;
  BOOL fRestore;
  BOOL fIncUpdate;
  BYTE rgbReserved[32];
};
using LPPAINTSTRUCT = PAINTSTRUCT*;

// lParam of WM_WINDOWPOSCHANGING and WM_WINDOWPOSCHANGED. A handler of the first may edit it to
// alter the coming move. cx and cy are a size, not a right and bottom edge, and flags are SWP_
// values that tell which fields count.
struct WINDOWPOS {
  HWND hwnd;
  HWND hwndInsertAfter;
  int x;
  int y;
  int cx;
  int cy;
  UINT flags;
};
using LPWINDOWPOS = WINDOWPOS*;

// lParam of WM_NCCALCSIZE when wParam is TRUE. On entry rgrc holds the new window rectangle, the
// old window rectangle and the old client rectangle; on return rgrc[0] is the new client
// rectangle.
struct NCCALCSIZE_PARAMS {
  RECT rgrc[3];
  WINDOWPOS* lppos;
};

// lParam of WM_GETMINMAXINFO. It arrives filled with the defaults, so a handler overwrites only
// the limits it wants to change.
struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};

// Set cbSize before calling GetMonitorInfoW. rcWork is the part of rcMonitor left for application
// windows.
struct MONITORINFO {
  DWORD cbSize;
  RECT rcMonitor;
  RECT rcWork;
  DWORD dwFlags;
};
using LPMONITORINFO = MONITORINFO*;

// dwHoverTime is in milliseconds, or HOVER_DEFAULT for the system's time. A request ends once its
// leave or hover message is produced, so a window that wants the next one calls TrackMouseEvent
// again.
struct TRACKMOUSEEVENT {
  DWORD cbSize;
  DWORD dwFlags;
  HWND hwndTrack;
  DWORD dwHoverTime;
};
using LPTRACKMOUSEEVENT = TRACKMOUSEEVENT*;

// Header of every WM_NOTIFY message.
struct NMHDR {
  // Larger notification structures put an NMHDR first, so a receiver can read lParam as NMHDR,
  // look at code, and then cast to the larger type.
  HWND hwndFrom;
  UINT_PTR idFrom;
  UINT code;
};
using LPNMHDR = NMHDR*;

// ---------------------------------------------------------------------------------------------
// Window messages

constexpr UINT WM_NULL = 0x0000;
// Numbers do not follow order of arrival: WM_NCCREATE (0x0081) comes before WM_CREATE, and
// WM_DESTROY comes before WM_NCDESTROY (0x0082), the last message a window gets and so the place
// to free its per-window data.
constexpr UINT WM_CREATE = 0x0001;
constexpr UINT WM_DESTROY = 0x0002;
constexpr UINT WM_MOVE = 0x0003;
constexpr UINT WM_SIZE = 0x0005;
constexpr UINT WM_ACTIVATE = 0x0006;
constexpr UINT WM_SETFOCUS = 0x0007;
constexpr UINT WM_KILLFOCUS = 0x0008;
constexpr UINT WM_ENABLE = 0x000A;
constexpr UINT WM_SETREDRAW = 0x000B;
constexpr UINT WM_SETTEXT = 0x000C;
constexpr UINT WM_GETTEXT = 0x000D;
constexpr UINT WM_GETTEXTLENGTH = 0x000E;
constexpr UINT WM_PAINT = 0x000F;
constexpr UINT WM_CLOSE = 0x0010;
constexpr UINT WM_QUERYENDSESSION = 0x0011;
// Ends the message loop: GetMessageW returns 0 for it. PostQuitMessage requests it, with the exit
// code in wParam; it is not meant for a window procedure.
constexpr UINT WM_QUIT = 0x0012;
constexpr UINT WM_ERASEBKGND = 0x0014;
constexpr UINT WM_SYSCOLORCHANGE = 0x0015;
constexpr UINT WM_SHOWWINDOW = 0x0018;
constexpr UINT WM_SETTINGCHANGE = 0x001A;
constexpr UINT WM_ACTIVATEAPP = 0x001C;
constexpr UINT WM_CANCELMODE = 0x001F;
constexpr UINT WM_SETCURSOR = 0x0020;
constexpr UINT WM_MOUSEACTIVATE = 0x0021;
constexpr UINT WM_GETMINMAXINFO = 0x0024;
constexpr UINT WM_DRAWITEM = 0x002B;
constexpr UINT WM_MEASUREITEM = 0x002C;
constexpr UINT WM_SETFONT = 0x0030;
constexpr UINT WM_GETFONT = 0x0031;
constexpr UINT WM_WINDOWPOSCHANGING = 0x0046;
// DefWindowProcW derives WM_SIZE and WM_MOVE from this message, so a procedure that handles it
// without passing it on stops getting those two.
constexpr UINT WM_WINDOWPOSCHANGED = 0x0047;
constexpr UINT WM_NOTIFY = 0x004E;
constexpr UINT WM_CONTEXTMENU = 0x007B;
constexpr UINT WM_GETICON = 0x007F;
constexpr UINT WM_NCCREATE = 0x0081;
constexpr UINT WM_NCDESTROY = 0x0082;
constexpr UINT WM_NCCALCSIZE = 0x0083;
// lParam is in screen coordinates. The HT code returned decides whether the mouse event goes on as
// a client message or as one of the WM_NC mouse messages.
constexpr UINT WM_NCHITTEST = 0x0084;
constexpr UINT WM_NCPAINT = 0x0085;
constexpr UINT WM_NCACTIVATE = 0x0086;
constexpr UINT WM_GETDLGCODE = 0x0087;
// These ten run parallel to the client messages, 0x0160 lower: WM_NCLBUTTONDOWN 0x00A1 matches
// WM_LBUTTONDOWN 0x0201. Here wParam is a hit-test code and lParam a screen position, not key
// flags and a client position.
constexpr UINT WM_NCMOUSEMOVE = 0x00A0;
constexpr UINT WM_NCLBUTTONDOWN = 0x00A1;
constexpr UINT WM_NCLBUTTONUP = 0x00A2;
constexpr UINT WM_NCLBUTTONDBLCLK = 0x00A3;
constexpr UINT WM_NCRBUTTONDOWN = 0x00A4;
constexpr UINT WM_NCRBUTTONUP = 0x00A5;
constexpr UINT WM_NCRBUTTONDBLCLK = 0x00A6;
constexpr UINT WM_NCMBUTTONDOWN = 0x00A7;
constexpr UINT WM_NCMBUTTONUP = 0x00A8;
constexpr UINT WM_NCMBUTTONDBLCLK = 0x00A9;
// WM_KEYFIRST and WM_KEYLAST are bounds for the message filter of PeekMessageW and GetMessageW.
// The range reaches beyond WM_SYSCHAR, the highest keyboard message named here.
constexpr UINT WM_KEYFIRST = 0x0100;
constexpr UINT WM_KEYDOWN = 0x0100;
constexpr UINT WM_KEYUP = 0x0101;
// Queued by TranslateMessage from a WM_KEYDOWN; a WM_SYSKEYDOWN gives WM_SYSCHAR instead. A loop
// that skips TranslateMessage gets no characters.
constexpr UINT WM_CHAR = 0x0102;
constexpr UINT WM_DEADCHAR = 0x0103;
constexpr UINT WM_SYSKEYDOWN = 0x0104;
constexpr UINT WM_SYSKEYUP = 0x0105;
constexpr UINT WM_SYSCHAR = 0x0106;
constexpr UINT WM_KEYLAST = 0x0109;
constexpr UINT WM_INITDIALOG = 0x0110;
// The low word of wParam is the control or menu id, the high word the notification code. lParam is
// the control's handle, or 0 when the command comes from a menu.
constexpr UINT WM_COMMAND = 0x0111;
constexpr UINT WM_SYSCOMMAND = 0x0112;
constexpr UINT WM_TIMER = 0x0113;
constexpr UINT WM_HSCROLL = 0x0114;
constexpr UINT WM_VSCROLL = 0x0115;
constexpr UINT WM_INITMENU = 0x0116;
constexpr UINT WM_INITMENUPOPUP = 0x0117;
constexpr UINT WM_MENUSELECT = 0x011F;
constexpr UINT WM_ENTERIDLE = 0x0121;
constexpr UINT WM_UNINITMENUPOPUP = 0x0125;
// Seven consecutive numbers, 0x0132 to 0x0138. The answer to each is a brush for the background,
// with wParam the DC whose text colours the handler may set.
constexpr UINT WM_CTLCOLORMSGBOX = 0x0132;
constexpr UINT WM_CTLCOLOREDIT = 0x0133;
constexpr UINT WM_CTLCOLORLISTBOX = 0x0134;
constexpr UINT WM_CTLCOLORBTN = 0x0135;
constexpr UINT WM_CTLCOLORDLG = 0x0136;
constexpr UINT WM_CTLCOLORSCROLLBAR = 0x0137;
constexpr UINT WM_CTLCOLORSTATIC = 0x0138;
// Filter bounds, as with the keyboard. Leave, hover and capture messages lie above WM_MOUSELAST
// (0x020E), so a mouse filter does not fetch them.
constexpr UINT WM_MOUSEFIRST = 0x0200;
constexpr UINT WM_MOUSEMOVE = 0x0200;
constexpr UINT WM_LBUTTONDOWN = 0x0201;
constexpr UINT WM_LBUTTONUP = 0x0202;
constexpr UINT WM_LBUTTONDBLCLK = 0x0203;
constexpr UINT WM_RBUTTONDOWN = 0x0204;
constexpr UINT WM_RBUTTONUP = 0x0205;
constexpr UINT WM_RBUTTONDBLCLK = 0x0206;
constexpr UINT WM_MBUTTONDOWN = 0x0207;
constexpr UINT WM_MBUTTONUP = 0x0208;
constexpr UINT WM_MBUTTONDBLCLK = 0x0209;
// Unlike the button and move messages, lParam holds screen coordinates here. The signed rotation
// is in the high word of wParam; read it with GET_WHEEL_DELTA_WPARAM.
constexpr UINT WM_MOUSEWHEEL = 0x020A;
constexpr UINT WM_MOUSELAST = 0x020E;
constexpr UINT WM_PARENTNOTIFY = 0x0210;
constexpr UINT WM_ENTERMENULOOP = 0x0211;
constexpr UINT WM_EXITMENULOOP = 0x0212;
constexpr UINT WM_CAPTURECHANGED = 0x0215;
constexpr UINT WM_MOVING = 0x0216;
constexpr UINT WM_ENTERSIZEMOVE = 0x0231;
constexpr UINT WM_EXITSIZEMOVE = 0x0232;
constexpr UINT WM_NCMOUSEHOVER = 0x02A0;
constexpr UINT WM_MOUSEHOVER = 0x02A1;
constexpr UINT WM_MOUSELEAVE = 0x02A3;
constexpr UINT WM_NCMOUSELEAVE = 0x02A2;
// wParam holds the new DPI in both words and lParam points to a suggested window rectangle for it.
constexpr UINT WM_DPICHANGED = 0x02E0;
constexpr UINT WM_DPICHANGED_AFTERPARENT = 0x02E3;
constexpr UINT WM_CUT = 0x0300;
constexpr UINT WM_COPY = 0x0301;
constexpr UINT WM_PASTE = 0x0302;
constexpr UINT WM_CLEAR = 0x0303;
constexpr UINT WM_UNDO = 0x0304;
constexpr UINT WM_PRINT = 0x0317;
constexpr UINT WM_PRINTCLIENT = 0x0318;
constexpr UINT WM_THEMECHANGED = 0x031A;
// WM_USER + n is private to a window class, so two classes may give one number different meanings.
// Messages with an application-wide meaning start at WM_APP instead.
constexpr UINT WM_USER = 0x0400;
constexpr UINT WM_APP = 0x8000;

// WM_SIZE kinds
constexpr WPARAM SIZE_RESTORED = 0;
constexpr WPARAM SIZE_MINIMIZED = 1;
constexpr WPARAM SIZE_MAXIMIZED = 2;
// SIZE_MAXSHOW and SIZE_MAXHIDE tell a pop-up that some other window was restored or maximised;
// its own size has not changed.
constexpr WPARAM SIZE_MAXSHOW = 3;
constexpr WPARAM SIZE_MAXHIDE = 4;

// WM_ACTIVATE states
constexpr WORD WA_INACTIVE = 0;
constexpr WORD WA_ACTIVE = 1;
constexpr WORD WA_CLICKACTIVE = 2;

// WM_MOUSEACTIVATE answers
constexpr LRESULT MA_ACTIVATE = 1;
// The "EAT" answers also discard the mouse message that caused the activation, so the click does
// not reach the window.
constexpr LRESULT MA_ACTIVATEANDEAT = 2;
constexpr LRESULT MA_NOACTIVATE = 3;
constexpr LRESULT MA_NOACTIVATEANDEAT = 4;

// WM_NCHITTEST answers
constexpr LRESULT HTERROR = -2;
// Negative answers need the signed LRESULT. This one sends the search on to windows beneath in the
// same thread.
constexpr LRESULT HTTRANSPARENT = -1;
constexpr LRESULT HTNOWHERE = 0;
constexpr LRESULT HTCLIENT = 1;
constexpr LRESULT HTCAPTION = 2;
constexpr LRESULT HTSYSMENU = 3;
constexpr LRESULT HTGROWBOX = 4;
// Same value as HTGROWBOX, so a switch that lists both does not compile.
constexpr LRESULT HTSIZE = 4;
constexpr LRESULT HTMENU = 5;
constexpr LRESULT HTHSCROLL = 6;
constexpr LRESULT HTVSCROLL = 7;
constexpr LRESULT HTMINBUTTON = 8;
constexpr LRESULT HTMAXBUTTON = 9;
// The eight sizing edges and corners run from 10 to 17 and can be tested as a range. HTBORDER (18)
// lies outside it because it is a border that does not size.
constexpr LRESULT HTLEFT = 10;
constexpr LRESULT HTRIGHT = 11;
constexpr LRESULT HTTOP = 12;
constexpr LRESULT HTTOPLEFT = 13;
constexpr LRESULT HTTOPRIGHT = 14;
constexpr LRESULT HTBOTTOM = 15;
constexpr LRESULT HTBOTTOMLEFT = 16;
constexpr LRESULT HTBOTTOMRIGHT = 17;
constexpr LRESULT HTBORDER = 18;
constexpr LRESULT HTCLOSE = 20;
constexpr LRESULT HTHELP = 21;

// Mouse key flags (wParam of mouse messages)
constexpr WPARAM MK_LBUTTON = 0x0001;
constexpr WPARAM MK_RBUTTON = 0x0002;
constexpr WPARAM MK_SHIFT = 0x0004;
constexpr WPARAM MK_CONTROL = 0x0008;
constexpr WPARAM MK_MBUTTON = 0x0010;
constexpr int WHEEL_DELTA = 120;
// The cast to short restores the sign: a high word of 0xFF88 is 65416 unsigned but -120 as a
// short, one notch (WHEEL_DELTA) backwards.
constexpr short GET_WHEEL_DELTA_WPARAM(WPARAM w) { return static_cast<short>(HIWORD(w)); }
constexpr WORD GET_KEYSTATE_WPARAM(WPARAM w) { return LOWORD(w); }
// Coordinates are signed 16-bit values: a low word of 0xFFF6 gives -10, not 65526. Negative values
// occur while the mouse is captured outside the client area, so plain LOWORD is not enough.
constexpr int GET_X_LPARAM(LPARAM l) { return static_cast<short>(LOWORD(static_cast<uintptr_t>(l))); }
constexpr int GET_Y_LPARAM(LPARAM l) { return static_cast<short>(HIWORD(static_cast<uintptr_t>(l))); }

// WM_SYSCOMMAND commands
constexpr WPARAM SC_SIZE = 0xF000;
// The system uses the low four bits of wParam itself, so mask with 0xFFF0 before comparing: 0xF012
// & 0xFFF0 is 0xF010, SC_MOVE.
constexpr WPARAM SC_MOVE = 0xF010;
constexpr WPARAM SC_MINIMIZE = 0xF020;
constexpr WPARAM SC_MAXIMIZE = 0xF030;
constexpr WPARAM SC_CLOSE = 0xF060;
constexpr WPARAM SC_MOUSEMENU = 0xF090;
constexpr WPARAM SC_KEYMENU = 0xF100;
constexpr WPARAM SC_RESTORE = 0xF120;

// ---------------------------------------------------------------------------------------------
// Styles

constexpr DWORD WS_OVERLAPPED = 0x00000000;
constexpr DWORD WS_POPUP = 0x80000000;
constexpr DWORD WS_CHILD = 0x40000000;
constexpr DWORD WS_MINIMIZE = 0x20000000;
constexpr DWORD WS_VISIBLE = 0x10000000;
constexpr DWORD WS_DISABLED = 0x08000000;
constexpr DWORD WS_CLIPSIBLINGS = 0x04000000;
constexpr DWORD WS_CLIPCHILDREN = 0x02000000;
constexpr DWORD WS_MAXIMIZE = 0x01000000;
// WS_BORDER and WS_DLGFRAME together (0x00800000 | 0x00400000). Test with (style & WS_CAPTION) ==
// WS_CAPTION, or a plain border passes for a caption.
constexpr DWORD WS_CAPTION = 0x00C00000;
constexpr DWORD WS_BORDER = 0x00800000;
constexpr DWORD WS_DLGFRAME = 0x00400000;
constexpr DWORD WS_VSCROLL = 0x00200000;
constexpr DWORD WS_HSCROLL = 0x00100000;
constexpr DWORD WS_SYSMENU = 0x00080000;
constexpr DWORD WS_THICKFRAME = 0x00040000;
// WS_GROUP and WS_TABSTOP use the same bits as WS_MINIMIZEBOX and WS_MAXIMIZEBOX. They apply to
// controls in a dialog, the box styles to windows with a caption.
constexpr DWORD WS_GROUP = 0x00020000;
constexpr DWORD WS_TABSTOP = 0x00010000;
constexpr DWORD WS_MINIMIZEBOX = 0x00020000;
constexpr DWORD WS_MAXIMIZEBOX = 0x00010000;
constexpr DWORD WS_SIZEBOX = WS_THICKFRAME;
constexpr DWORD WS_CHILDWINDOW = WS_CHILD;
// Comes to 0x00CF0000. WS_OVERLAPPED adds nothing, being 0, so it cannot be tested for with a bit
// mask.
constexpr DWORD WS_OVERLAPPEDWINDOW =
    WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX;
constexpr DWORD WS_POPUPWINDOW = WS_POPUP | WS_BORDER | WS_SYSMENU;

constexpr DWORD WS_EX_DLGMODALFRAME = 0x00000001;
constexpr DWORD WS_EX_NOPARENTNOTIFY = 0x00000004;
constexpr DWORD WS_EX_TOPMOST = 0x00000008;
constexpr DWORD WS_EX_ACCEPTFILES = 0x00000010;
constexpr DWORD WS_EX_TRANSPARENT = 0x00000020;
constexpr DWORD WS_EX_MDICHILD = 0x00000040;
constexpr DWORD WS_EX_TOOLWINDOW = 0x00000080;
constexpr DWORD WS_EX_WINDOWEDGE = 0x00000100;
constexpr DWORD WS_EX_CLIENTEDGE = 0x00000200;
constexpr DWORD WS_EX_CONTEXTHELP = 0x00000400;
constexpr DWORD WS_EX_RIGHT = 0x00001000;
// Zero, the default when WS_EX_RIGHT is absent; it exists for readability and cannot be tested
// with a mask.
constexpr DWORD WS_EX_LEFT = 0x00000000;
constexpr DWORD WS_EX_CONTROLPARENT = 0x00010000;
constexpr DWORD WS_EX_STATICEDGE = 0x00020000;
constexpr DWORD WS_EX_APPWINDOW = 0x00040000;
constexpr DWORD WS_EX_LAYERED = 0x00080000;
constexpr DWORD WS_EX_NOACTIVATE = 0x08000000;
constexpr DWORD WS_EX_OVERLAPPEDWINDOW = WS_EX_WINDOWEDGE | WS_EX_CLIENTEDGE;

// Class styles
constexpr UINT CS_VREDRAW = 0x0001;
constexpr UINT CS_HREDRAW = 0x0002;
// Without this class style a window gets a second WM_LBUTTONDOWN for a quick second click rather
// than WM_LBUTTONDBLCLK.
constexpr UINT CS_DBLCLKS = 0x0008;
constexpr UINT CS_OWNDC = 0x0020;
constexpr UINT CS_CLASSDC = 0x0040;
constexpr UINT CS_PARENTDC = 0x0080;
constexpr UINT CS_NOCLOSE = 0x0200;
constexpr UINT CS_SAVEBITS = 0x0800;
constexpr UINT CS_GLOBALCLASS = 0x4000;
constexpr UINT CS_DROPSHADOW = 0x00020000;

// The cast yields the lowest int, -2147483648, which no real position uses. As x it lets the
// system choose the position and as width the size, for overlapped windows.
constexpr int CW_USEDEFAULT = static_cast<int>(0x80000000u);

// Get/SetWindowLong(Ptr) indices
constexpr int GWL_STYLE = -16;
// Built-in window fields have negative indices; indices from 0 up address the cbWndExtra bytes
// reserved by the class.
constexpr int GWL_EXSTYLE = -20;
// Replacing the procedure returns the old one. A subclass keeps that value and forwards through
// CallWindowProcW, otherwise the window loses its former behaviour.
constexpr int GWLP_WNDPROC = -4;
constexpr int GWLP_HINSTANCE = -6;
constexpr int GWLP_HWNDPARENT = -8;
constexpr int GWLP_USERDATA = -21;
constexpr int GWLP_ID = -12;
constexpr int GWL_ID = -12;
constexpr int GWL_USERDATA = -21;
// Indices for the class functions. A change reaches every window of the class. The numbers overlap
// the window indices: -12 is GWLP_ID there and GCLP_HCURSOR here.
constexpr int GCLP_HCURSOR = -12;
constexpr int GCLP_HBRBACKGROUND = -10;
constexpr int GCL_STYLE = -26;
constexpr int GCLP_WNDPROC = -24;

// GetWindow relations
constexpr UINT GW_HWNDFIRST = 0;
constexpr UINT GW_HWNDLAST = 1;
// Siblings are linked in Z order from the top, so GW_HWNDNEXT is the window just below and
// GW_HWNDPREV the one just above.
constexpr UINT GW_HWNDNEXT = 2;
constexpr UINT GW_HWNDPREV = 3;
constexpr UINT GW_OWNER = 4;
constexpr UINT GW_CHILD = 5;
constexpr UINT GW_ENABLEDPOPUP = 6;

// GetAncestor
constexpr UINT GA_PARENT = 1;
// GA_ROOT follows parents only, GA_ROOTOWNER follows owners as well, so for an owned dialog the
// first gives the dialog and the second its owner's root.
constexpr UINT GA_ROOT = 2;
constexpr UINT GA_ROOTOWNER = 3;

// ShowWindow commands
constexpr int SW_HIDE = 0;
constexpr int SW_SHOWNORMAL = 1;
constexpr int SW_NORMAL = 1;
constexpr int SW_SHOWMINIMIZED = 2;
constexpr int SW_SHOWMAXIMIZED = 3;
constexpr int SW_MAXIMIZE = 3;
// Neither this nor SW_SHOWNA activates the window; this one also restores a minimised or maximised
// window, while SW_SHOWNA keeps its current state.
constexpr int SW_SHOWNOACTIVATE = 4;
constexpr int SW_SHOW = 5;
constexpr int SW_MINIMIZE = 6;
constexpr int SW_SHOWMINNOACTIVE = 7;
constexpr int SW_SHOWNA = 8;
constexpr int SW_RESTORE = 9;
constexpr int SW_SHOWDEFAULT = 10;
// ScrollWindowEx flags share the SW_ prefix.
constexpr UINT SW_SCROLLCHILDREN = 0x0001;
// Bit flags, unlike the ShowWindow commands: the same 2 means SW_SHOWMINIMIZED there, and
// SW_OTHERZOOM in WM_SHOWWINDOW.
constexpr UINT SW_INVALIDATE = 0x0002;
constexpr UINT SW_ERASE = 0x0004;

// SetWindowPos
inline HWND const HWND_TOP = nullptr;
// Markers in place of a handle, not windows. They are inline constants rather than constexpr
// because reinterpret_cast is not allowed in a constant expression. HWND_TOP and HWND_DESKTOP are
// both null, so only the parameter they are passed for tells them apart.
inline HWND const HWND_BOTTOM = reinterpret_cast<HWND>(static_cast<intptr_t>(1));
inline HWND const HWND_TOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-1));
inline HWND const HWND_NOTOPMOST = reinterpret_cast<HWND>(static_cast<intptr_t>(-2));
inline HWND const HWND_MESSAGE = reinterpret_cast<HWND>(static_cast<intptr_t>(-3));
inline HWND const HWND_DESKTOP = nullptr;
inline HWND const HWND_BROADCAST = reinterpret_cast<HWND>(static_cast<intptr_t>(0xFFFF));
// The SWP_NO flags switch parts of the call off, so with flags 0 the position, size and Z order
// arguments all take effect.
constexpr UINT SWP_NOSIZE = 0x0001;
constexpr UINT SWP_NOMOVE = 0x0002;
constexpr UINT SWP_NOZORDER = 0x0004;
constexpr UINT SWP_NOREDRAW = 0x0008;
constexpr UINT SWP_NOACTIVATE = 0x0010;
// Forces WM_NCCALCSIZE even when the size stays the same. Needed after a frame style is changed
// with SetWindowLongW, or the old frame metrics remain in use.
constexpr UINT SWP_FRAMECHANGED = 0x0020;
constexpr UINT SWP_DRAWFRAME = SWP_FRAMECHANGED;
constexpr UINT SWP_SHOWWINDOW = 0x0040;
constexpr UINT SWP_HIDEWINDOW = 0x0080;
constexpr UINT SWP_NOCOPYBITS = 0x0100;
constexpr UINT SWP_NOOWNERZORDER = 0x0200;
constexpr UINT SWP_NOREPOSITION = SWP_NOOWNERZORDER;
constexpr UINT SWP_NOSENDCHANGING = 0x0400;
constexpr UINT SWP_DEFERERASE = 0x2000;
constexpr UINT SWP_ASYNCWINDOWPOS = 0x4000;

// RedrawWindow
constexpr UINT RDW_INVALIDATE = 0x0001;
constexpr UINT RDW_INTERNALPAINT = 0x0002;
constexpr UINT RDW_ERASE = 0x0004;
constexpr UINT RDW_VALIDATE = 0x0008;
constexpr UINT RDW_NOINTERNALPAINT = 0x0010;
constexpr UINT RDW_NOERASE = 0x0020;
constexpr UINT RDW_NOCHILDREN = 0x0040;
constexpr UINT RDW_ALLCHILDREN = 0x0080;
// Paints before RedrawWindow returns; without it the area is only marked, and WM_PAINT comes later
// through the queue.
constexpr UINT RDW_UPDATENOW = 0x0100;
constexpr UINT RDW_ERASENOW = 0x0200;
constexpr UINT RDW_FRAME = 0x0400;
constexpr UINT RDW_NOFRAME = 0x0800;

// PeekMessage
constexpr UINT PM_NOREMOVE = 0x0000;
// WM_PAINT is an exception to removal: it keeps coming back until the update region is empty.
constexpr UINT PM_REMOVE = 0x0001;
constexpr UINT PM_NOYIELD = 0x0002;

// Timers
constexpr UINT USER_TIMER_MINIMUM = 0x0000000A;
// Timer periods are in milliseconds, so the two bounds span 10 ms to nearly 25 days.
constexpr UINT USER_TIMER_MAXIMUM = 0x7FFFFFFF;

// TrackMouseEvent
constexpr DWORD TME_HOVER = 0x00000001;
constexpr DWORD TME_LEAVE = 0x00000002;
constexpr DWORD TME_NONCLIENT = 0x00000010;
// With TME_QUERY the call fills the structure with the current request instead of making one.
// TME_CANCEL is combined with the flag of the request to be cancelled.
constexpr DWORD TME_QUERY = 0x40000000;
constexpr DWORD TME_CANCEL = 0x80000000;
constexpr DWORD HOVER_DEFAULT = 0xFFFFFFFF;

// WM_PARENTNOTIFY, WM_SHOWWINDOW
constexpr LPARAM SW_PARENTCLOSING = 1;
// lParam of WM_SHOWWINDOW. It is 0 when the message comes from a ShowWindow call on the window
// itself.
constexpr LPARAM SW_OTHERZOOM = 2;
constexpr LPARAM SW_PARENTOPENING = 3;
constexpr LPARAM SW_OTHERUNZOOM = 4;

// ---------------------------------------------------------------------------------------------
// Virtual keys

constexpr int VK_LBUTTON = 0x01;
constexpr int VK_RBUTTON = 0x02;
constexpr int VK_CANCEL = 0x03;
constexpr int VK_MBUTTON = 0x04;
constexpr int VK_BACK = 0x08;
constexpr int VK_TAB = 0x09;
constexpr int VK_CLEAR = 0x0C;
constexpr int VK_RETURN = 0x0D;
constexpr int VK_SHIFT = 0x10;
constexpr int VK_CONTROL = 0x11;
constexpr int VK_MENU = 0x12;
constexpr int VK_PAUSE = 0x13;
constexpr int VK_CAPITAL = 0x14;
constexpr int VK_ESCAPE = 0x1B;
constexpr int VK_SPACE = 0x20;
constexpr int VK_PRIOR = 0x21;
constexpr int VK_NEXT = 0x22;
constexpr int VK_END = 0x23;
constexpr int VK_HOME = 0x24;
constexpr int VK_LEFT = 0x25;
constexpr int VK_UP = 0x26;
constexpr int VK_RIGHT = 0x27;
constexpr int VK_DOWN = 0x28;
constexpr int VK_SELECT = 0x29;
constexpr int VK_PRINT = 0x2A;
constexpr int VK_SNAPSHOT = 0x2C;
constexpr int VK_INSERT = 0x2D;
constexpr int VK_DELETE = 0x2E;
constexpr int VK_HELP = 0x2F;
// Digits and letters have no constants: their codes are the ASCII values '0' to '9' (0x30 to 0x39)
// and 'A' to 'Z' (0x41 to 0x5A), the gap before this key. Letters use the upper-case code whatever
// the shift state.
constexpr int VK_LWIN = 0x5B;
constexpr int VK_RWIN = 0x5C;
constexpr int VK_APPS = 0x5D;
constexpr int VK_NUMPAD0 = 0x60;
// The codes between are consecutive, so keypad digit d is VK_NUMPAD0 + d; 5 is 0x65.
constexpr int VK_NUMPAD9 = 0x69;
constexpr int VK_MULTIPLY = 0x6A;
constexpr int VK_ADD = 0x6B;
constexpr int VK_SEPARATOR = 0x6C;
constexpr int VK_SUBTRACT = 0x6D;
constexpr int VK_DECIMAL = 0x6E;
constexpr int VK_DIVIDE = 0x6F;
constexpr int VK_F1 = 0x70;
constexpr int VK_F2 = 0x71;
constexpr int VK_F3 = 0x72;
constexpr int VK_F4 = 0x73;
constexpr int VK_F5 = 0x74;
constexpr int VK_F6 = 0x75;
constexpr int VK_F7 = 0x76;
constexpr int VK_F8 = 0x77;
constexpr int VK_F9 = 0x78;
constexpr int VK_F10 = 0x79;
constexpr int VK_F11 = 0x7A;
constexpr int VK_F12 = 0x7B;
constexpr int VK_NUMLOCK = 0x90;
constexpr int VK_SCROLL = 0x91;
// Key messages carry the plain VK_SHIFT, VK_CONTROL or VK_MENU in wParam; the sided codes are for
// asking GetKeyState or GetAsyncKeyState which of the two keys is down.
constexpr int VK_LSHIFT = 0xA0;
constexpr int VK_RSHIFT = 0xA1;
constexpr int VK_LCONTROL = 0xA2;
constexpr int VK_RCONTROL = 0xA3;
constexpr int VK_LMENU = 0xA4;
constexpr int VK_RMENU = 0xA5;
// The numbered OEM keys produce different characters on different keyboard layouts, so take text
// from WM_CHAR and not from these codes.
constexpr int VK_OEM_1 = 0xBA;
constexpr int VK_OEM_PLUS = 0xBB;
constexpr int VK_OEM_COMMA = 0xBC;
constexpr int VK_OEM_MINUS = 0xBD;
constexpr int VK_OEM_PERIOD = 0xBE;
constexpr int VK_OEM_2 = 0xBF;
constexpr int VK_OEM_3 = 0xC0;
constexpr int VK_OEM_4 = 0xDB;
constexpr int VK_OEM_5 = 0xDC;
constexpr int VK_OEM_6 = 0xDD;
constexpr int VK_OEM_7 = 0xDE;

// ---------------------------------------------------------------------------------------------
// System metrics and parameters

constexpr int SM_CXSCREEN = 0;
constexpr int SM_CYSCREEN = 1;
constexpr int SM_CXVSCROLL = 2;
constexpr int SM_CYHSCROLL = 3;
constexpr int SM_CYCAPTION = 4;
constexpr int SM_CXBORDER = 5;
constexpr int SM_CYBORDER = 6;
constexpr int SM_CXDLGFRAME = 7;
// Several metrics have two names for one index: FIXEDFRAME equals DLGFRAME, and SIZEFRAME equals
// FRAME further down. They cannot both be cases of one switch.
constexpr int SM_CXFIXEDFRAME = 7;
constexpr int SM_CYDLGFRAME = 8;
constexpr int SM_CYFIXEDFRAME = 8;
constexpr int SM_CYVTHUMB = 9;
constexpr int SM_CXHTHUMB = 10;
constexpr int SM_CXICON = 11;
constexpr int SM_CYICON = 12;
constexpr int SM_CXCURSOR = 13;
constexpr int SM_CYCURSOR = 14;
constexpr int SM_CYMENU = 15;
constexpr int SM_CXFULLSCREEN = 16;
constexpr int SM_CYFULLSCREEN = 17;
constexpr int SM_CYKANJIWINDOW = 18;
constexpr int SM_MOUSEPRESENT = 19;
constexpr int SM_CYVSCROLL = 20;
constexpr int SM_CXHSCROLL = 21;
constexpr int SM_DEBUG = 22;
constexpr int SM_SWAPBUTTON = 23;
constexpr int SM_CXMIN = 28;
constexpr int SM_CYMIN = 29;
constexpr int SM_CXSIZE = 30;
constexpr int SM_CYSIZE = 31;
constexpr int SM_CXFRAME = 32;
constexpr int SM_CXSIZEFRAME = 32;
constexpr int SM_CYFRAME = 33;
constexpr int SM_CYSIZEFRAME = 33;
constexpr int SM_CXMINTRACK = 34;
constexpr int SM_CYMINTRACK = 35;
constexpr int SM_CXDOUBLECLK = 36;
constexpr int SM_CYDOUBLECLK = 37;
constexpr int SM_CXICONSPACING = 38;
constexpr int SM_CYICONSPACING = 39;
constexpr int SM_MENUDROPALIGNMENT = 40;
constexpr int SM_CMOUSEBUTTONS = 43;
constexpr int SM_CXEDGE = 45;
constexpr int SM_CYEDGE = 46;
constexpr int SM_CXMINSPACING = 47;
constexpr int SM_CYMINSPACING = 48;
constexpr int SM_CXSMICON = 49;
constexpr int SM_CYSMICON = 50;
constexpr int SM_CYSMCAPTION = 51;
constexpr int SM_CXSMSIZE = 52;
constexpr int SM_CYSMSIZE = 53;
constexpr int SM_CXMENUSIZE = 54;
constexpr int SM_CYMENUSIZE = 55;
constexpr int SM_ARRANGE = 56;
constexpr int SM_CXMINIMIZED = 57;
constexpr int SM_CYMINIMIZED = 58;
constexpr int SM_CXMAXTRACK = 59;
constexpr int SM_CYMAXTRACK = 60;
constexpr int SM_CXMAXIMIZED = 61;
constexpr int SM_CYMAXIMIZED = 62;
constexpr int SM_NETWORK = 63;
constexpr int SM_CLEANBOOT = 67;
constexpr int SM_CXDRAG = 68;
constexpr int SM_CYDRAG = 69;
constexpr int SM_SHOWSOUNDS = 70;
constexpr int SM_CXMENUCHECK = 71;
constexpr int SM_CYMENUCHECK = 72;
constexpr int SM_SLOWMACHINE = 73;
constexpr int SM_MIDEASTENABLED = 74;
constexpr int SM_MOUSEWHEELPRESENT = 75;
// The virtual screen's origin may be negative when a monitor lies left of or above the primary
// one, so do not take 0 as its smallest coordinate.
constexpr int SM_XVIRTUALSCREEN = 76;
constexpr int SM_YVIRTUALSCREEN = 77;
constexpr int SM_CXVIRTUALSCREEN = 78;
constexpr int SM_CYVIRTUALSCREEN = 79;
constexpr int SM_CMONITORS = 80;
constexpr int SM_SAMEDISPLAYFORMAT = 81;
constexpr int SM_CXFOCUSBORDER = 83;
constexpr int SM_CYFOCUSBORDER = 84;
constexpr int SM_CXPADDEDBORDER = 92;
constexpr int SM_REMOTESESSION = 0x1000;

// System colours (COLOR_*), GetSysColor and GetSysColorBrush are declared in pl/gdi.h.

constexpr UINT SPI_GETWORKAREA = 0x0030;
// pvParam points to a UINT for this and the hover time, but to a RECT for SPI_GETWORKAREA. The
// parameter is an untyped pointer, so the compiler does not catch a mismatch.
constexpr UINT SPI_GETWHEELSCROLLLINES = 0x0068;
constexpr UINT SPI_GETMOUSEHOVERTIME = 0x0066;

// ---------------------------------------------------------------------------------------------
// Monitors, cursors, message boxes, misc

constexpr DWORD MONITOR_DEFAULTTONULL = 0;
constexpr DWORD MONITOR_DEFAULTTOPRIMARY = 1;
constexpr DWORD MONITOR_DEFAULTTONEAREST = 2;
constexpr DWORD MONITORINFOF_PRIMARY = 1;
// The DPI of 100 % scaling. A length scales as value * dpi / 96: 16 pixels become 24 at 144 DPI.
constexpr UINT USER_DEFAULT_SCREEN_DPI = 96;

// System cursors (LoadCursorW with a null instance).
inline LPCWSTR const IDC_ARROW = MAKEINTRESOURCEW(32512);
// Resource ids in the form of string pointers. Compare or pass them on, but do not dereference
// them as text.
inline LPCWSTR const IDC_IBEAM = MAKEINTRESOURCEW(32513);
inline LPCWSTR const IDC_WAIT = MAKEINTRESOURCEW(32514);
inline LPCWSTR const IDC_CROSS = MAKEINTRESOURCEW(32515);
inline LPCWSTR const IDC_UPARROW = MAKEINTRESOURCEW(32516);
inline LPCWSTR const IDC_SIZENWSE = MAKEINTRESOURCEW(32642);
inline LPCWSTR const IDC_SIZENESW = MAKEINTRESOURCEW(32643);
inline LPCWSTR const IDC_SIZEWE = MAKEINTRESOURCEW(32644);
inline LPCWSTR const IDC_SIZENS = MAKEINTRESOURCEW(32645);
inline LPCWSTR const IDC_SIZEALL = MAKEINTRESOURCEW(32646);
inline LPCWSTR const IDC_NO = MAKEINTRESOURCEW(32648);
inline LPCWSTR const IDC_HAND = MAKEINTRESOURCEW(32649);
inline LPCWSTR const IDC_APPSTARTING = MAKEINTRESOURCEW(32650);
inline LPCWSTR const IDC_HELP = MAKEINTRESOURCEW(32651);
// Icon ids reuse the cursor numbers: 32512 is also IDC_ARROW. Whether it goes to LoadIconW or
// LoadCursorW decides which is meant.
inline LPCWSTR const IDI_APPLICATION = MAKEINTRESOURCEW(32512);
inline LPCWSTR const IDI_HAND = MAKEINTRESOURCEW(32513);
inline LPCWSTR const IDI_QUESTION = MAKEINTRESOURCEW(32514);
inline LPCWSTR const IDI_EXCLAMATION = MAKEINTRESOURCEW(32515);
inline LPCWSTR const IDI_ASTERISK = MAKEINTRESOURCEW(32516);
inline LPCWSTR const IDI_WINLOGO = MAKEINTRESOURCEW(32517);
inline LPCWSTR const IDI_WARNING = IDI_EXCLAMATION;
inline LPCWSTR const IDI_ERROR = IDI_HAND;
inline LPCWSTR const IDI_INFORMATION = IDI_ASTERISK;

constexpr UINT MB_OK = 0x00000000;
constexpr UINT MB_OKCANCEL = 0x00000001;
constexpr UINT MB_ABORTRETRYIGNORE = 0x00000002;
constexpr UINT MB_YESNOCANCEL = 0x00000003;
constexpr UINT MB_YESNO = 0x00000004;
constexpr UINT MB_RETRYCANCEL = 0x00000005;
constexpr UINT MB_CANCELTRYCONTINUE = 0x00000006;
// The type word is made of numeric fields, not single bits. MB_YESNO | MB_ICONWARNING |
// MB_DEFBUTTON2 is 0x134; this mask gives 4 and MB_ICONMASK gives 0x30. Compare after masking:
// 0x30 contains the bits of both MB_ICONHAND and MB_ICONQUESTION.
constexpr UINT MB_TYPEMASK = 0x0000000F;
constexpr UINT MB_ICONHAND = 0x00000010;
constexpr UINT MB_ICONERROR = MB_ICONHAND;
constexpr UINT MB_ICONSTOP = MB_ICONHAND;
constexpr UINT MB_ICONQUESTION = 0x00000020;
constexpr UINT MB_ICONEXCLAMATION = 0x00000030;
constexpr UINT MB_ICONWARNING = MB_ICONEXCLAMATION;
constexpr UINT MB_ICONASTERISK = 0x00000040;
constexpr UINT MB_ICONINFORMATION = MB_ICONASTERISK;
constexpr UINT MB_ICONMASK = 0x000000F0;
constexpr UINT MB_DEFBUTTON1 = 0x00000000;
constexpr UINT MB_DEFBUTTON2 = 0x00000100;
constexpr UINT MB_DEFBUTTON3 = 0x00000200;
constexpr UINT MB_APPLMODAL = 0x00000000;
constexpr UINT MB_SYSTEMMODAL = 0x00001000;
constexpr UINT MB_TASKMODAL = 0x00002000;
constexpr UINT MB_HELP = 0x00004000;
constexpr UINT MB_SETFOREGROUND = 0x00010000;
constexpr UINT MB_TOPMOST = 0x00040000;

// Message boxes return these values and dialogs use them as button ids. All are nonzero, leaving 0
// for failure.
constexpr int IDOK = 1;
constexpr int IDCANCEL = 2;
constexpr int IDABORT = 3;
constexpr int IDRETRY = 4;
constexpr int IDIGNORE = 5;
constexpr int IDYES = 6;
constexpr int IDNO = 7;
constexpr int IDCLOSE = 8;
constexpr int IDHELP = 9;
constexpr int IDTRYAGAIN = 10;
constexpr int IDCONTINUE = 11;

// Notification codes carried in WM_COMMAND that this layer's callers test.
constexpr WORD BN_CLICKED = 0;

// ---------------------------------------------------------------------------------------------
// Functions

// Classes
PLAPI ATOM RegisterClassExW(const WNDCLASSEXW* wc);
PLAPI ATOM RegisterClassW(const WNDCLASSW* wc);
PLAPI BOOL UnregisterClassW(LPCWSTR className, HINSTANCE instance);
PLAPI BOOL GetClassInfoExW(HINSTANCE instance, LPCWSTR className, WNDCLASSEXW* out);
PLAPI BOOL GetClassInfoW(HINSTANCE instance, LPCWSTR className, WNDCLASSW* out);
PLAPI int GetClassNameW(HWND hwnd, LPWSTR buffer, int maxCount);
PLAPI ULONG_PTR GetClassLongPtrW(HWND hwnd, int index);
PLAPI ULONG_PTR SetClassLongPtrW(HWND hwnd, int index, LONG_PTR value);

// Creation and destruction
PLAPI HWND CreateWindowExW(DWORD exStyle, LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y,
                           int width, int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param);
inline HWND CreateWindowW(LPCWSTR className, LPCWSTR windowName, DWORD style, int x, int y, int width,
                          int height, HWND parent, HMENU menu, HINSTANCE instance, LPVOID param) {
  // No extended styles are passed. Being a function and not a macro, it can be qualified and its
  // arguments are type-checked.
  return CreateWindowExW(0, className, windowName, style, x, y, width, height, parent, menu, instance, param);
}
PLAPI BOOL DestroyWindow(HWND hwnd);
PLAPI BOOL IsWindow(HWND hwnd);

// Relations
PLAPI HWND GetParent(HWND hwnd);
// Changes the parent only: WS_CHILD and WS_POPUP stay as they were, and the caller adjusts them to
// suit.
PLAPI HWND SetParent(HWND child, HWND newParent);
PLAPI HWND GetAncestor(HWND hwnd, UINT flags);
PLAPI HWND GetWindow(HWND hwnd, UINT relation);
PLAPI HWND GetTopWindow(HWND hwnd);
PLAPI BOOL IsChild(HWND parent, HWND hwnd);
PLAPI HWND GetDesktopWindow();
// The enumeration goes on while the callback returns nonzero; returning FALSE stops it early.
// param is passed through untouched.
PLAPI BOOL EnumWindows(WNDENUMPROC proc, LPARAM param);
PLAPI BOOL EnumChildWindows(HWND parent, WNDENUMPROC proc, LPARAM param);
PLAPI BOOL EnumThreadWindows(DWORD threadId, WNDENUMPROC proc, LPARAM param);
PLAPI DWORD GetWindowThreadProcessId(HWND hwnd, LPDWORD processId);
PLAPI HWND GetDlgItem(HWND parent, int id);
PLAPI int GetDlgCtrlID(HWND hwnd);

// Window data
PLAPI LONG GetWindowLongW(HWND hwnd, int index);
// LONG cannot hold a 64-bit pointer, so procedures and user data pointers go through
// SetWindowLongPtrW. Both return the previous value, which may rightly be 0, so clear the last
// error first to tell that from a failure.
PLAPI LONG SetWindowLongW(HWND hwnd, int index, LONG value);
PLAPI LONG_PTR GetWindowLongPtrW(HWND hwnd, int index);
PLAPI LONG_PTR SetWindowLongPtrW(HWND hwnd, int index, LONG_PTR value);
// maxCount includes the terminator while the returned length does not, so allocate
// GetWindowTextLengthW + 1.
PLAPI int GetWindowTextW(HWND hwnd, LPWSTR buffer, int maxCount);
PLAPI int GetWindowTextLengthW(HWND hwnd);
PLAPI BOOL SetWindowTextW(HWND hwnd, LPCWSTR text);

// Window procedures and messages
PLAPI LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLAPI LRESULT CallWindowProcW(WNDPROC proc, HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLAPI LRESULT SendMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
// Returns before the message is handled, so pointers in wParam or lParam must stay valid until
// then. SendMessageW waits for the answer, and stack data will do.
PLAPI BOOL PostMessageW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam);
PLAPI BOOL PostThreadMessageW(DWORD threadId, UINT msg, WPARAM wParam, LPARAM lParam);
PLAPI void PostQuitMessage(int exitCode);
PLAPI BOOL PeekMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax, UINT removeFlags);
// Returns 0 for WM_QUIT and -1 on error, so a loop should test for a value above 0. A filter of 0,
// 0 lets every message through.
PLAPI BOOL GetMessageW(LPMSG msg, HWND hwnd, UINT filterMin, UINT filterMax);
PLAPI LRESULT DispatchMessageW(const MSG* msg);
PLAPI BOOL TranslateMessage(const MSG* msg);
PLAPI BOOL WaitMessage();
PLAPI DWORD GetMessagePos();
PLAPI LONG GetMessageTime();
PLAPI BOOL InSendMessage();

// Geometry
PLAPI BOOL GetWindowRect(HWND hwnd, LPRECT rect);
// The rectangle is in client coordinates, so left and top are 0 and right and bottom are the size.
// GetWindowRect gives screen coordinates.
PLAPI BOOL GetClientRect(HWND hwnd, LPRECT rect);
PLAPI BOOL ClientToScreen(HWND hwnd, LPPOINT point);
PLAPI BOOL ScreenToClient(HWND hwnd, LPPOINT point);
// A null window stands for the screen. A RECT is converted by passing it as two points with count
// 2.
PLAPI int MapWindowPoints(HWND from, HWND to, LPPOINT points, UINT count);
PLAPI BOOL MoveWindow(HWND hwnd, int x, int y, int width, int height, BOOL repaint);
PLAPI BOOL SetWindowPos(HWND hwnd, HWND insertAfter, int x, int y, int cx, int cy, UINT flags);
// Turns a wanted client rectangle into the window rectangle around it. The menu flag adds one menu
// row, and scroll bars are not counted.
PLAPI BOOL AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu, DWORD exStyle);
PLAPI BOOL AdjustWindowRect(LPRECT rect, DWORD style, BOOL menu);
PLAPI BOOL BringWindowToTop(HWND hwnd);
PLAPI HWND WindowFromPoint(POINT point);
PLAPI HWND ChildWindowFromPoint(HWND parent, POINT point);

// State
PLAPI BOOL ShowWindow(HWND hwnd, int cmdShow);
PLAPI BOOL IsWindowVisible(HWND hwnd);
// The result is the earlier state, nonzero when the window was disabled before, not success.
// ShowWindow likewise reports earlier visibility.
PLAPI BOOL EnableWindow(HWND hwnd, BOOL enable);
PLAPI BOOL IsWindowEnabled(HWND hwnd);
PLAPI BOOL IsZoomed(HWND hwnd);
PLAPI BOOL IsIconic(HWND hwnd);

// Focus, activation, capture
PLAPI HWND SetFocus(HWND hwnd);
PLAPI HWND GetFocus();
PLAPI HWND SetActiveWindow(HWND hwnd);
PLAPI HWND GetActiveWindow();
PLAPI HWND GetForegroundWindow();
PLAPI BOOL SetForegroundWindow(HWND hwnd);
PLAPI HWND GetLastActivePopup(HWND hwnd);
PLAPI HWND SetCapture(HWND hwnd);
// The window losing the mouse gets WM_CAPTURECHANGED, here as well as when another window takes
// the capture, so drag state is best cleaned up in that message.
PLAPI BOOL ReleaseCapture();
PLAPI HWND GetCapture();

// Painting. Update regions are kept here; region handles (HRGN) belong to GDI.
PLAPI BOOL InvalidateRect(HWND hwnd, const RECT* rect, BOOL erase);
PLAPI BOOL ValidateRect(HWND hwnd, const RECT* rect);
PLAPI BOOL GetUpdateRect(HWND hwnd, LPRECT rect, BOOL erase);
// Delivers WM_PAINT straight to the procedure, past the queue, and does nothing when the update
// region is empty.
PLAPI BOOL UpdateWindow(HWND hwnd);
PLAPI BOOL RedrawWindow(HWND hwnd, const RECT* rect, HRGN region, UINT flags);
// Update regions are exact (the union of what was invalidated less what was validated, client
// coordinates); BeginPaint's DC draws only inside it.
PLAPI BOOL InvalidateRgn(HWND hwnd, HRGN rgn, BOOL erase);
PLAPI BOOL ValidateRgn(HWND hwnd, HRGN rgn);
// Copies the update region into rgn; its kind (NULLREGION when there is none), ERROR on failure.
PLAPI int GetUpdateRgn(HWND hwnd, HRGN rgn, BOOL erase);
// Scrolling (scrollwin.cpp): the uncovered area is returned in update/updateRect.
PLAPI int ScrollWindowEx(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update,
                         LPRECT updateRect, UINT flags);
PLAPI BOOL ScrollWindow(HWND hwnd, int dx, int dy, const RECT* scroll, const RECT* clip);
PLAPI BOOL ScrollDC(HDC dc, int dx, int dy, const RECT* scroll, const RECT* clip, HRGN update, LPRECT updateRect);
// The window draws only inside rgn (window coordinates); the system owns rgn afterwards (it is
// freed here). Hit testing is not shaped by it.
PLAPI int SetWindowRgn(HWND hwnd, HRGN rgn, BOOL redraw);
PLAPI int GetWindowRgn(HWND hwnd, HRGN rgn);

// Hooks (hooks.cpp): thread keyboard hooks only.
constexpr int WH_KEYBOARD = 2;
// A hook procedure acts on codes from 0 up; a negative code is passed to CallNextHookEx without
// further work.
constexpr int HC_ACTION = 0;
constexpr int HC_NOREMOVE = 3;
using HOOKPROC = LRESULT (*)(int code, WPARAM wParam, LPARAM lParam);
PLAPI HHOOK SetWindowsHookExW(int idHook, HOOKPROC proc, HINSTANCE instance, DWORD threadId);
PLAPI BOOL UnhookWindowsHookEx(HHOOK hook);
PLAPI LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam);
// Validates the update region and pairs with EndPaint. A WM_PAINT handler that neither calls it
// nor validates leaves the region in place, and the message keeps returning.
PLAPI HDC BeginPaint(HWND hwnd, LPPAINTSTRUCT paint);
PLAPI BOOL EndPaint(HWND hwnd, const PAINTSTRUCT* paint);
PLAPI HDC GetDC(HWND hwnd);
PLAPI HDC GetWindowDC(HWND hwnd);
// Pairs with GetDC and GetWindowDC; a DC from BeginPaint goes back through EndPaint.
PLAPI int ReleaseDC(HWND hwnd, HDC hdc);

// Timers
PLAPI UINT_PTR SetTimer(HWND hwnd, UINT_PTR id, UINT elapse, TIMERPROC proc);
// A WM_TIMER already in the queue is not withdrawn, so a handler may still see one after this
// call.
PLAPI BOOL KillTimer(HWND hwnd, UINT_PTR id);

// Keyboard and mouse
PLAPI SHORT GetKeyState(int virtKey);
// Reads the key as it is now, while GetKeyState follows the messages the thread has taken from its
// queue. In both the top bit means down, so the SHORT is negative for a pressed key.
PLAPI SHORT GetAsyncKeyState(int virtKey);
PLAPI BOOL GetKeyboardState(BYTE* keyState);
PLAPI BOOL GetCursorPos(LPPOINT point);
PLAPI BOOL SetCursorPos(int x, int y);
PLAPI HCURSOR SetCursor(HCURSOR cursor);
PLAPI HCURSOR GetCursor();
PLAPI HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name);
PLAPI HICON LoadIconW(HINSTANCE instance, LPCWSTR name);
// Changes a counter instead of a flag: the cursor shows while the count is 0 or more, so each hide
// needs a matching show.
PLAPI int ShowCursor(BOOL show);
PLAPI BOOL TrackMouseEvent(LPTRACKMOUSEEVENT track);
PLAPI UINT GetDoubleClickTime();

// System information
PLAPI int GetSystemMetrics(int index);
PLAPI int GetSystemMetricsForDpi(int index, UINT dpi);
PLAPI BOOL SystemParametersInfoW(UINT action, UINT uiParam, PVOID pvParam, UINT winIni);
PLAPI UINT GetDpiForWindow(HWND hwnd);
PLAPI UINT GetDpiForSystem();

// Monitors
PLAPI HMONITOR MonitorFromWindow(HWND hwnd, DWORD flags);
PLAPI HMONITOR MonitorFromPoint(POINT point, DWORD flags);
PLAPI HMONITOR MonitorFromRect(LPCRECT rect, DWORD flags);
PLAPI BOOL GetMonitorInfoW(HMONITOR monitor, LPMONITORINFO info);
PLAPI BOOL EnumDisplayMonitors(HDC hdc, LPCRECT clip, MONITORENUMPROC proc, LPARAM data);

// Message boxes: answered by the script of pl/automation.h.
PLAPI int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type);
PLAPI int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD languageId);
PLAPI BOOL MessageBeep(UINT type);

// Rectangles and points
PLAPI BOOL SetRect(LPRECT rect, int left, int top, int right, int bottom);
PLAPI BOOL SetRectEmpty(LPRECT rect);
PLAPI BOOL CopyRect(LPRECT dst, const RECT* src);
PLAPI BOOL IsRectEmpty(const RECT* rect);
PLAPI BOOL EqualRect(const RECT* a, const RECT* b);
// The right and bottom edges lie outside: for (0, 0, 10, 10) the point (9, 9) is in and (10, 10)
// is not.
PLAPI BOOL PtInRect(const RECT* rect, POINT point);
PLAPI BOOL OffsetRect(LPRECT rect, int dx, int dy);
// Moves each edge outwards, so the size grows by twice the amount: (0, 0, 10, 10) inflated by 2, 2
// is (-2, -2, 12, 12), 14 wide. Negative values shrink it.
PLAPI BOOL InflateRect(LPRECT rect, int dx, int dy);
// FALSE, with dst set empty, when the two do not overlap; sharing only an edge is no overlap.
PLAPI BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
PLAPI BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
// The result must be a rectangle, so b is cut away only where it covers a over its full width or
// height; otherwise dst is a copy of a.
PLAPI BOOL SubtractRect(LPRECT dst, const RECT* a, const RECT* b);
