#pragma once
// Late-bound visual styles (uxtheme.dll) and per-monitor DPI (shcore.dll), and the toolkit's
// way of drawing a themed part with the classic look as its fall-back.
//
// Every entry is bound by name on the first call that needs it, into one process-wide
// procedure shared by every caller, and never released. A library that cannot be loaded or an
// entry it lacks ends the call with the framework's owl::TXInvalidModule (and the next call
// tries again). The wrappers return the system's result unchanged.
#include <cstdint>
#include <string>

#include <owl/except.h>
#include <owl/module.h>
#include <pl/shellscaling.h>
#include <pl/uxtheme.h>

#include "foundation/xorv.h"

namespace ORVLinkingUtils {

// The visual-styles library. One instance per process, made at first use with the library
// loaded at once, a failed load an error, and not entered in the framework's module list; it is
// never destroyed (the module's statics have trivial destructors).
class UxThemeDLL : public owl::TModule {
 public:
  static UxThemeDLL& Instance();

  static HTHEME OpenThemeData(HWND window, LPCWSTR classList);
  static HRESULT CloseThemeData(HTHEME theme);
  // The clip rectangle is always null.
  static HRESULT DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect);
  static HRESULT GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect, THEMESIZE kind,
                                  SIZE* size);
  static BOOL IsAppThemed();
  static HRESULT DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect);

  // The entries the balloon window and the gadgets call; bound here once for all of them.
  static BOOL IsThemeActive();
  static HRESULT DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                               DWORD textFlags, DWORD textFlags2, const RECT* rect);
  static HRESULT GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                                    DWORD textFlags, const RECT* bounds, RECT* extent);
  static HRESULT GetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                          HRGN* region);

 private:
  UxThemeDLL();
};

// ---- Failing theme calls ------------------------------------------------------------------------
// A failing theme call is raised as the module's exception (XORV, code 0xA0048210, carrying its
// whole text, so that its line reaches the boot log) and caught at once by the drawing code,
// which then draws the classic look.

// "Error calling UxThemeDLL::<call>()."
std::wstring ThemeCallError(const wchar_t* call);
// Throws XORV(text, 0xA0048210).
[[noreturn]] void RaiseThemeError(const std::wstring& text);
// Throws XORV(text, 0xA0048210) when hr is a failure.
void CheckThemeCall(HRESULT hr, const std::wstring& text);

// Runs `themed`; an exception of the framework's (a missing uxtheme.dll or entry) becomes the
// module's exception first. When it raises, the exception is caught, `classic` runs, and the
// answer is false.
template <class Themed, class Classic>
bool ThemedOrClassic(Themed&& themed, Classic&& classic) {
  try {
    try {
      themed();
    } catch (const owl::TXOwl& x) {
      RaiseThemeError(L"Error calling UxThemeDLL: " + x.why());
    }
    return true;
  } catch (const XORV&) {
    classic();
    return false;
  }
}

// OpenThemeData through the wrapper; a missing library or entry gives null (after its boot-log
// line) instead of an exception.
HTHEME OpenThemeOrNull(HWND window, LPCWSTR classList);
// CloseThemeData of a non-null handle; a missing library or a failing close is logged and
// ignored. The handle is set to null.
void CloseThemeOrIgnore(HTHEME& theme);

// The classic look of a part of the "BUTTON" or "TOOLTIP" class (the same part and state
// numbers as the theme's), in the system colours, scaled by the DC's DPI like the theme.
// Text-only parts draw nothing.
void DrawClassicPart(HDC dc, LPCWSTR themeClass, int part, int state, const RECT& rect);
// The part drawn through the theme; without a theme, or when the theme call fails (raised and
// caught as above), the classic look. True when the theme drew it.
bool DrawPartBackground(HTHEME theme, LPCWSTR themeClass, HDC dc, int part, int state, const RECT& rect);

}  // namespace ORVLinkingUtils

// The shell-scaling library, made like UxThemeDLL.
class ShcoreDLL : public owl::TModule {
 public:
  static ShcoreDLL& Instance();
  static HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE kind, UINT* dpiX, UINT* dpiY);

 private:
  ShcoreDLL();
};

// The DPI pair of the monitor that shows the window.
struct MonitorDpi {
  int32_t x;
  int32_t y;
};

// One process-wide pair, 0 at load: on Windows 8.1 or later a window's monitor is asked for its
// effective DPI; otherwise (no window, older system) the pair is kept, and filled from the
// screen DC's LOGPIXELSX/Y while it is still 0. A query that fails (a window on no monitor, an
// absent shcore.dll) takes the screen's DPI instead, and 96 where that is 0, so the pair is
// never 0.
MonitorDpi GetMonitorDpi(HWND window);
