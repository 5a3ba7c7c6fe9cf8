#pragma once
// The dialog manager: dialogs built from templates (the extended template of our resources),
// modal and modeless, the dialog procedure and DefDlgProcW, keyboard navigation
// (IsDialogMessageW), dialog units and the dialog-item helpers. Modal dialogs are answered by
// the script of pl/automation_ui.h; one without an answer fails at once, quoting its caption.
#include "pl/user.h"

using DLGPROC = INT_PTR (*)(HWND, UINT, WPARAM, LPARAM);

// The fixed header of a template. A template is handed over as a pointer to its bytes (what
// LockResource gives); this layer reads extended templates (DLGTEMPLATEEX, signature 0xFFFF).
struct DLGTEMPLATE {
  DWORD style;
  DWORD dwExtendedStyle;
  WORD cdit;
  short x;
  short y;
  short cx;
  short cy;
};
using LPCDLGTEMPLATEW = const DLGTEMPLATE*;
using LPDLGTEMPLATEW = DLGTEMPLATE*;

// Dialog styles
constexpr DWORD DS_ABSALIGN = 0x0001;
constexpr DWORD DS_SYSMODAL = 0x0002;
constexpr DWORD DS_LOCALEDIT = 0x0020;
constexpr DWORD DS_SETFONT = 0x0040;
constexpr DWORD DS_MODALFRAME = 0x0080;
constexpr DWORD DS_NOIDLEMSG = 0x0100;
constexpr DWORD DS_SETFOREGROUND = 0x0200;
constexpr DWORD DS_3DLOOK = 0x0004;
constexpr DWORD DS_FIXEDSYS = 0x0008;
constexpr DWORD DS_NOFAILCREATE = 0x0010;
constexpr DWORD DS_CONTROL = 0x0400;
constexpr DWORD DS_CENTER = 0x0800;
constexpr DWORD DS_CENTERMOUSE = 0x1000;
constexpr DWORD DS_CONTEXTHELP = 0x2000;
constexpr DWORD DS_SHELLFONT = DS_SETFONT | DS_FIXEDSYS;

// Dialog messages
constexpr UINT DM_GETDEFID = WM_USER + 0;
constexpr UINT DM_SETDEFID = WM_USER + 1;
constexpr UINT DM_REPOSITION = WM_USER + 2;
constexpr WORD DC_HASDEFID = 0x534B;
constexpr UINT WM_NEXTDLGCTL = 0x0028;
constexpr UINT MSGF_DIALOGBOX = 0;
constexpr UINT MSGF_MENU = 2;

// Window extra bytes of the dialog class
constexpr int DWLP_MSGRESULT = 0;
constexpr int DWLP_DLGPROC = static_cast<int>(sizeof(LRESULT));
constexpr int DWLP_USER = DWLP_DLGPROC + static_cast<int>(sizeof(DLGPROC));
constexpr int DLGWINDOWEXTRA = 30;

// WM_GETDLGCODE answers
constexpr LRESULT DLGC_WANTARROWS = 0x0001;
constexpr LRESULT DLGC_WANTTAB = 0x0002;
constexpr LRESULT DLGC_WANTALLKEYS = 0x0004;
constexpr LRESULT DLGC_WANTMESSAGE = 0x0004;
constexpr LRESULT DLGC_HASSETSEL = 0x0008;
constexpr LRESULT DLGC_DEFPUSHBUTTON = 0x0010;
constexpr LRESULT DLGC_UNDEFPUSHBUTTON = 0x0020;
constexpr LRESULT DLGC_RADIOBUTTON = 0x0040;
constexpr LRESULT DLGC_WANTCHARS = 0x0080;
constexpr LRESULT DLGC_STATIC = 0x0100;
constexpr LRESULT DLGC_BUTTON = 0x2000;

// The class of dialog windows.
inline LPCWSTR const WC_DIALOG = MAKEINTRESOURCEW(0x8002);

// Creation
PLAPI HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                      LPARAM init);
PLAPI HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init);
// Modal: disables the owner, runs the dialog's loop until EndDialog and answers its result;
// -1 when the template cannot be used or the dialog has no scripted answer.
PLAPI INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc,
                                      LPARAM init);
PLAPI INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init);
PLAPI BOOL EndDialog(HWND dialog, INT_PTR result);
PLAPI LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam);

// Keyboard navigation
PLAPI BOOL IsDialogMessageW(HWND dialog, LPMSG msg);
PLAPI HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
PLAPI HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);

// Dialog units
PLAPI BOOL MapDialogRect(HWND dialog, LPRECT rect);
PLAPI LONG GetDialogBaseUnits();

// Items
PLAPI LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam);
PLAPI BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text);
PLAPI UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount);
PLAPI BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned);
PLAPI UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned);
PLAPI BOOL CheckDlgButton(HWND dialog, int id, UINT check);
PLAPI UINT IsDlgButtonChecked(HWND dialog, int id);
PLAPI BOOL CheckRadioButton(HWND dialog, int first, int last, int check);

