#pragma once
// Visual styles (uxtheme): theme handles for a window class list, the theme's drawing of part
// backgrounds and texts, and part sizes, as the system's uxtheme.dll exports them.
//
// The program binds these by name from LoadLibraryW(L"uxtheme.dll") and GetProcAddress, so that
// an absent library or entry can be tested with the switches of pl/regional.h; they are declared
// here once so that the binding code can name their types (decltype(&::DrawThemeBackground)).
//
// The platform draws its own theme, the same on every machine (see platform/theme/README.md):
// the "BUTTON" class (push button, radio button, check box, group box), the "TOOLTIP" class
// (standard tip, balloon, their titles and the balloon stem) and the "TEXTSTYLE" class (text
// colours only). Sizes are given at 96 DPI and scaled by the device context's LOGPIXELSY.
#include "pl/export.h"
#include "pl/wintypes.h"
#include "pl/winerror.h"

// ---- Sizes --------------------------------------------------------------------------------------
enum THEMESIZE {
  TS_MIN = 0,   // the smallest size the part can be drawn in
  TS_TRUE = 1,  // the part's own size
  TS_DRAW = 2,  // the size the theme draws in the given rectangle
};

// DrawThemeText's second flag word.
constexpr DWORD DTT_GRAYED = 0x00000001;

// ---- "BUTTON" ------------------------------------------------------------------------------------
constexpr int BP_PUSHBUTTON = 1;
constexpr int BP_RADIOBUTTON = 2;
constexpr int BP_CHECKBOX = 3;
constexpr int BP_GROUPBOX = 4;

constexpr int PBS_NORMAL = 1;
constexpr int PBS_HOT = 2;
constexpr int PBS_PRESSED = 3;
constexpr int PBS_DISABLED = 4;
constexpr int PBS_DEFAULTED = 5;
constexpr int PBS_DEFAULTED_ANIMATING = 6;

constexpr int RBS_UNCHECKEDNORMAL = 1;
constexpr int RBS_UNCHECKEDHOT = 2;
constexpr int RBS_UNCHECKEDPRESSED = 3;
constexpr int RBS_UNCHECKEDDISABLED = 4;
constexpr int RBS_CHECKEDNORMAL = 5;
constexpr int RBS_CHECKEDHOT = 6;
constexpr int RBS_CHECKEDPRESSED = 7;
constexpr int RBS_CHECKEDDISABLED = 8;

constexpr int CBS_UNCHECKEDNORMAL = 1;
constexpr int CBS_UNCHECKEDHOT = 2;
constexpr int CBS_UNCHECKEDPRESSED = 3;
constexpr int CBS_UNCHECKEDDISABLED = 4;
constexpr int CBS_CHECKEDNORMAL = 5;
constexpr int CBS_CHECKEDHOT = 6;
constexpr int CBS_CHECKEDPRESSED = 7;
constexpr int CBS_CHECKEDDISABLED = 8;
constexpr int CBS_MIXEDNORMAL = 9;
constexpr int CBS_MIXEDHOT = 10;
constexpr int CBS_MIXEDPRESSED = 11;
constexpr int CBS_MIXEDDISABLED = 12;

constexpr int GBS_NORMAL = 1;
constexpr int GBS_DISABLED = 2;

// ---- "TOOLTIP" -----------------------------------------------------------------------------------
constexpr int TTP_STANDARD = 1;
constexpr int TTP_STANDARDTITLE = 2;
constexpr int TTP_BALLOON = 3;
constexpr int TTP_BALLOONTITLE = 4;
constexpr int TTP_BALLOONSTEM = 6;

constexpr int TTSS_NORMAL = 1;
constexpr int TTSS_LINK = 2;
constexpr int TTBS_NORMAL = 1;
constexpr int TTBS_LINK = 2;

// Where the stem's tip is and which side of it is the straight wall.
constexpr int TTBSS_POINTINGUPLEFTWALL = 1;
constexpr int TTBSS_POINTINGUPCENTERED = 2;
constexpr int TTBSS_POINTINGUPRIGHTWALL = 3;
constexpr int TTBSS_POINTINGDOWNRIGHTWALL = 4;
constexpr int TTBSS_POINTINGDOWNCENTERED = 5;
constexpr int TTBSS_POINTINGDOWNLEFTWALL = 6;

// ---- "TEXTSTYLE" ---------------------------------------------------------------------------------
constexpr int TEXT_MAININSTRUCTION = 1;
constexpr int TEXT_INSTRUCTION = 2;
constexpr int TEXT_BODYTITLE = 3;
constexpr int TEXT_BODYTEXT = 4;
constexpr int TEXT_SECONDARYTEXT = 5;
constexpr int TEXT_HYPERLINKTEXT = 6;
constexpr int TEXT_EXPANDED = 7;
constexpr int TEXT_LABEL = 8;
constexpr int TEXT_CONTROLLABEL = 9;

constexpr int TS_HYPERLINK_NORMAL = 1;
constexpr int TS_HYPERLINK_HOT = 2;
constexpr int TS_HYPERLINK_PRESSED = 3;
constexpr int TS_HYPERLINK_DISABLED = 4;
constexpr int TS_CONTROLLABEL_NORMAL = 1;
constexpr int TS_CONTROLLABEL_DISABLED = 2;

// ---- Functions -----------------------------------------------------------------------------------
// A state of 0 means the part's first state. A part or state the class does not have fails with
// E_INVALIDARG, a handle that is not open (or was opened before the theme was switched on or off)
// with E_HANDLE.

// The theme of the first class of the semicolon-separated list that the theme knows (without
// regard to case); null with the last error HRESULT_FROM_WIN32(ERROR_NOT_FOUND) when none is
// known or themes are off. The window may be null.
PLAPI HTHEME OpenThemeData(HWND window, LPCWSTR classList);
PLAPI HRESULT CloseThemeData(HTHEME theme);
// Draws the part's background over rect (clipped to clip when it is given). Parts that are
// text only ("TOOLTIP" titles, every "TEXTSTYLE" part) draw nothing and succeed.
PLAPI HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, LPCRECT clip);
// Has the parent of `window` paint its background (WM_ERASEBKGND, then WM_PRINTCLIENT) into dc
// as if dc were the parent's, limited to rect (the child's client coordinates) when given.
PLAPI HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect);
PLAPI HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, THEMESIZE kind,
                               SIZE* size);
// Region objects do not exist in this platform's GDI yet: answers E_NOTIMPL with a null region.
PLAPI HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state, LPCRECT rect, HRGN* region);
// Draws text with DrawTextW's formats in the part's text colour over a transparent background,
// in the font selected into dc; DTT_GRAYED uses the theme's disabled text colour.
PLAPI HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count, DWORD textFlags,
                            DWORD textFlags2, LPCRECT rect);
// The rectangle the text takes (DrawTextW with DT_CALCRECT), starting at bounds' top-left corner
// and wrapping at its width, or at (0, 0) without bounds.
PLAPI HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                                 DWORD textFlags, LPCRECT bounds, LPRECT extent);
PLAPI BOOL IsAppThemed();
PLAPI BOOL IsThemeActive();

// ---- Automation --------------------------------------------------------------------------------
namespace pl {

// Turns visual styles on (the default) or off. A change invalidates every open theme handle (its
// drawing calls fail with E_HANDLE; CloseThemeData still frees it) and sends WM_THEMECHANGED to
// every window, top-level windows and their descendants.
PLAPI void SetThemeActive(bool active);
// Theme handles opened and not yet closed, for leak checks.
PLAPI int LiveThemeHandleCount();

}  // namespace pl
