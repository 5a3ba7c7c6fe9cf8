// Late-bound uxtheme and shcore entries, the monitor DPI, and the themed/classic part drawing.
#include "ui/theme.h"

#include <algorithm>
#include <cmath>

#include <pl/gdi.h>
#include <pl/kernel.h>
#include <pl/user.h>

namespace {

// The framework's bound-procedure type for a function type.
template <class F>
struct ProcOf;
// Takes a function pointer type apart into result and parameters, because decltype(&::entry)
// yields a pointer. The signature of each bound entry thus comes from the SDK's own declaration
// and need not be written out again.
template <class R, class... P>
struct ProcOf<R (*)(P...)> {
  using type = owl::TModuleProcT<R, P...>;
};

// One process-wide bound procedure per entry, bound on first use (a failed binding throws and
// leaves the static to be bound again by the next call).
#define ORV_BOUND_ENTRY(library, entry) \
  static ProcOf<decltype(&::entry)>::type proc(library::Instance(), #entry)

}  // namespace

namespace ORVLinkingUtils {

UxThemeDLL::UxThemeDLL() : owl::TModule(L"uxtheme.dll", true, true, false) {}

UxThemeDLL& UxThemeDLL::Instance() {
  // Never deleted, so the library is not released during static destruction while bound procedures
  // still point into it. If the constructor throws, the static stays unset and the next call tries
  // again.
  static UxThemeDLL* dll = new UxThemeDLL;
  return *dll;
}

HTHEME UxThemeDLL::OpenThemeData(HWND window, LPCWSTR classList) {
  // The leading :: in the macro matters: inside this class the plain name would find the wrapper
  // itself. The SDK function is used only for its type and its spelling, which creates no
  // link-time import.
  ORV_BOUND_ENTRY(UxThemeDLL, OpenThemeData);
  return proc(window, classList);
}

HRESULT UxThemeDLL::CloseThemeData(HTHEME theme) {
  ORV_BOUND_ENTRY(UxThemeDLL, CloseThemeData);
  return proc(theme);
}

HRESULT UxThemeDLL::DrawThemeBackground(HTHEME theme, HDC dc, int part, int state, const RECT* rect) {
  ORV_BOUND_ENTRY(UxThemeDLL, DrawThemeBackground);
  // The null is the clip rectangle: drawing is limited only by the clipping already set in the
  // device context.
  return proc(theme, dc, part, state, rect, nullptr);
}

HRESULT UxThemeDLL::GetThemePartSize(HTHEME theme, HDC dc, int part, int state, const RECT* rect, THEMESIZE kind,
                                     SIZE* size) {
  ORV_BOUND_ENTRY(UxThemeDLL, GetThemePartSize);
  return proc(theme, dc, part, state, rect, kind, size);
}

BOOL UxThemeDLL::IsAppThemed() {
  ORV_BOUND_ENTRY(UxThemeDLL, IsAppThemed);
  return proc();
}

HRESULT UxThemeDLL::DrawThemeParentBackground(HWND window, HDC dc, const RECT* rect) {
  ORV_BOUND_ENTRY(UxThemeDLL, DrawThemeParentBackground);
  return proc(window, dc, rect);
}

BOOL UxThemeDLL::IsThemeActive() {
  ORV_BOUND_ENTRY(UxThemeDLL, IsThemeActive);
  return proc();
}

HRESULT UxThemeDLL::DrawThemeText(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                                  DWORD textFlags, DWORD textFlags2, const RECT* rect) {
  ORV_BOUND_ENTRY(UxThemeDLL, DrawThemeText);
  return proc(theme, dc, part, state, text, count, textFlags, textFlags2, rect);
}

HRESULT UxThemeDLL::GetThemeTextExtent(HTHEME theme, HDC dc, int part, int state, LPCWSTR text, int count,
                                       DWORD textFlags, const RECT* bounds, RECT* extent) {
  ORV_BOUND_ENTRY(UxThemeDLL, GetThemeTextExtent);
  return proc(theme, dc, part, state, text, count, textFlags, bounds, extent);
}

HRESULT UxThemeDLL::GetThemeBackgroundRegion(HTHEME theme, HDC dc, int part, int state, const RECT* rect,
                                             HRGN* region) {
  ORV_BOUND_ENTRY(UxThemeDLL, GetThemeBackgroundRegion);
  return proc(theme, dc, part, state, rect, region);
}

// ---- Failing theme calls ------------------------------------------------------------------------

std::wstring ThemeCallError(const wchar_t* call) { return std::wstring(L"Error calling UxThemeDLL::") + call + L"()."; }

void RaiseThemeError(const std::wstring& text) {
  throw XORV(ORV::String::StringFromWString(text), ORV::XORV_E_OWNTEXT);
}

// Success codes other than S_OK, such as S_FALSE, pass without an exception. The exception carries
// the text but not the HRESULT, so the text has to say which call failed.
void CheckThemeCall(HRESULT hr, const std::wstring& text) {
  if (FAILED(hr)) RaiseThemeError(text);
}

// Null can come from the API itself, for instance when the class has no theme data, or from the
// fallback. DrawPartBackground takes such a null as the request for the classic look, so callers
// can pass the result straight on.
HTHEME OpenThemeOrNull(HWND window, LPCWSTR classList) {
  HTHEME theme = nullptr;
  ThemedOrClassic([&] { theme = UxThemeDLL::OpenThemeData(window, classList); }, [&] { theme = nullptr; });
  return theme;
}

// The variable is reset after the attempt, so a second call with it does nothing.
void CloseThemeOrIgnore(HTHEME& theme) {
  if (!theme) return;
  ThemedOrClassic([&] { CheckThemeCall(UxThemeDLL::CloseThemeData(theme), L"Failed to close theme data."); },
                  [] {});
  theme = nullptr;
}

// ---- The classic look -----------------------------------------------------------------------------

namespace {

// Paints with system colour indexes instead of RGB values, so the classic parts follow the user's
// colour scheme. It borrows the device context and does not release it. Rectangles exclude their
// right and bottom edges, as in GDI.
class ClassicPainter {
 public:
  explicit ClassicPainter(HDC dc) : dc_(dc) {}
  void Fill(LONG l, LONG t, LONG r, LONG b, int sysColour) {
    // Inset can turn a small rectangle inside out: a button 3 pixels wide, inset by 2, has a face
    // from 2 to 1. Such rectangles are skipped here, so callers need no size checks.
    if (l >= r || t >= b) return;
    RECT rect{l, t, r, b};
    // The brush belongs to the system and must not be deleted.
    FillRect(dc_, &rect, GetSysColorBrush(sysColour));
  }
  // The side strips run between the top and bottom strips, so the corners are not filled twice.
  void Frame(const RECT& r, int w, int sysColour) {
    Fill(r.left, r.top, r.right, r.top + w, sysColour);
    Fill(r.left, r.bottom - w, r.right, r.bottom, sysColour);
    Fill(r.left, r.top + w, r.left + w, r.bottom - w, sysColour);
    Fill(r.right - w, r.top + w, r.right, r.bottom - w, sysColour);
  }
  // A 3D edge of width w: `light` on the top and left, `dark` on the bottom and right.
  void Edge(const RECT& r, int w, int light, int dark) {
    // The light strips stop short of the far corners, which leaves the top-right and bottom-left
    // corners to the dark colour.
    Fill(r.left, r.top, r.right - w, r.top + w, light);
    Fill(r.left, r.top + w, r.left + w, r.bottom - w, light);
    Fill(r.left, r.bottom - w, r.right, r.bottom, dark);
    Fill(r.right - w, r.top, r.right, r.bottom - w, dark);
  }
  void Pixel(LONG x, LONG y, int sysColour) { SetPixel(dc_, x, y, GetSysColor(sysColour)); }
  HDC dc() const { return dc_; }

 private:
  HDC dc_;
};

// The vertical DPI scales both directions of a part. The fallback of 96 makes Scaled return sizes
// unchanged.
int DpiOf(HDC dc) {
  int dpi = GetDeviceCaps(dc, LOGPIXELSY);
  return dpi > 0 ? dpi : 96;
}

// MulDiv rounds to nearest, so at 144 DPI a line of 1 becomes 2 and a glyph of 13 becomes 20. The
// minimum of 1 keeps thin lines from vanishing at a low DPI.
int Scaled(int v, int dpi) { return std::max(1, MulDiv(v, dpi, 96)); }

RECT Inset(const RECT& r, int d) { return RECT{r.left + d, r.top + d, r.right - d, r.bottom - d}; }

// Centres a square of side g: in a height of 21, a glyph of 13 starts 4 pixels down. If g exceeds
// the rectangle, the square hangs over on both sides and the clipping in DrawClassicPart cuts it.
RECT GlyphSquare(const RECT& r, int g) {
  LONG x = r.left + (r.right - r.left - g) / 2, y = r.top + (r.bottom - r.top - g) / 2;
  return RECT{x, y, x + g, y + g};
}

// Takes the rectangle by value because the default button's outer frame uses up its rim and the
// rest is drawn inside that. States other than pressed, including hot and disabled, get the raised
// edge.
void ClassicPushButton(ClassicPainter& p, RECT r, int state, int dpi) {
  int w = Scaled(1, dpi);
  if (state == PBS_DEFAULTED || state == PBS_DEFAULTED_ANIMATING) {
    p.Frame(r, w, COLOR_WINDOWFRAME);
    r = Inset(r, w);
  }
  if (state == PBS_PRESSED) {
    p.Frame(r, w, COLOR_3DDKSHADOW);
    p.Frame(Inset(r, w), w, COLOR_BTNSHADOW);
  } else {
    p.Edge(r, w, COLOR_BTNHIGHLIGHT, COLOR_3DDKSHADOW);
    p.Edge(Inset(r, w), w, COLOR_3DLIGHT, COLOR_BTNSHADOW);
  }
  // Two borders of width w lie around the face in both branches, hence the inset of 2 * w.
  RECT face = Inset(r, 2 * w);
  p.Fill(face.left, face.top, face.right, face.bottom, COLOR_BTNFACE);
}

void ClassicRadio(ClassicPainter& p, const RECT& r, int state, int dpi) {
  int g = Scaled(13, dpi), w = Scaled(1, dpi);
  // States come in groups of four, unchecked 1 to 4 and checked 5 to 8. State 7 gives (7 - 1) % 4
  // = 2, a pressed button, and is at least RBS_CHECKEDNORMAL, so it also gets the dot.
  int variant = (state - 1) % 4;  // normal, hot, pressed, disabled
  bool checked = state >= RBS_CHECKEDNORMAL;
  RECT sq = GlyphSquare(r, g);
  double cx = sq.left + g / 2.0, cy = sq.top + g / 2.0, radius = g / 2.0, dot = g / 4.0;
  for (LONG y = sq.top; y < sq.bottom; ++y)
    for (LONG x = sq.left; x < sq.right; ++x) {
      // Distances are taken from pixel centres. At 96 DPI the radius is 6.5, so the outer ring
      // covers distances above 5.5, the inner ring 4.5 to 5.5, and the dot reaches to 3.25. A
      // negative dx + dy means the upper-left half, which gets the shadow colours.
      double dx = x + 0.5 - cx, dy = y + 0.5 - cy, d = std::hypot(dx, dy);
      // Pixels outside the circle are left alone, so the background already drawn shows in the
      // corners.
      if (d > radius) continue;
      int colour;
      if (d > radius - w)
        colour = dx + dy < 0 ? COLOR_BTNSHADOW : COLOR_BTNHIGHLIGHT;  // sunken ring
      else if (d > radius - 2 * w)
        colour = dx + dy < 0 ? COLOR_3DDKSHADOW : COLOR_3DLIGHT;
      else
        colour = variant >= 2 ? COLOR_BTNFACE : COLOR_WINDOW;
      // Comes last so that the dot replaces the field colour chosen above.
      if (checked && d <= dot) colour = variant == 3 ? COLOR_GRAYTEXT : COLOR_WINDOWTEXT;
      p.Pixel(x, y, colour);
    }
}

void ClassicCheckBox(ClassicPainter& p, const RECT& r, int state, int dpi) {
  int g = Scaled(13, dpi);
  // Kind 0 is unchecked, 1 checked and 2 mixed, each with four variants. State 11 gives kind 2 and
  // variant 2: checked, pushed and inactive together.
  int kind = (state - 1) / 4, variant = (state - 1) % 4;
  RECT sq = GlyphSquare(r, g);
  UINT flags = DFCS_BUTTONCHECK;
  if (kind >= 1) flags |= DFCS_CHECKED;
  if (variant == 2) flags |= DFCS_PUSHED;
  if (variant == 3 || kind == 2) flags |= DFCS_INACTIVE;  // a mixed box shows a grey mark
  DrawFrameControl(p.dc(), &sq, DFC_BUTTON, flags);
}

void ClassicGroupBox(ClassicPainter& p, const RECT& r, int dpi) {
  int w = Scaled(1, dpi);
  // Etched: a shadow frame with a highlight frame one step down and to the right.
  p.Frame(RECT{r.left + w, r.top + w, r.right, r.bottom}, w, COLOR_BTNHIGHLIGHT);
  // Drawn second, so the shadow wins where the two frames cross. The inside is not filled and
  // keeps whatever the caller has drawn there.
  p.Frame(RECT{r.left, r.top, r.right - w, r.bottom - w}, w, COLOR_BTNSHADOW);
}

void ClassicTip(ClassicPainter& p, const RECT& r, int dpi) {
  int w = Scaled(1, dpi);
  p.Frame(r, w, COLOR_INFOTEXT);
  RECT in = Inset(r, w);
  p.Fill(in.left, in.top, in.right, in.bottom, COLOR_INFOBK);
}

// The stem as the theme shapes it (tip at a corner or edge middle, base on the opposite edge),
// filled with the tooltip colour and outlined on its two sides from the tip.
void ClassicStem(ClassicPainter& p, const RECT& r, int state, int dpi) {
  double l = r.left, t = r.top, rr = r.right, b = r.bottom, mid = (l + rr) / 2;
  // Relies on the three upward states having the lowest values in the SDK's enumeration.
  bool up = state <= TTBSS_POINTINGUPRIGHTWALL;
  double tipX = (state == TTBSS_POINTINGUPLEFTWALL || state == TTBSS_POINTINGDOWNLEFTWALL) ? l
                : (state == TTBSS_POINTINGUPCENTERED || state == TTBSS_POINTINGDOWNCENTERED) ? mid
                                                                                               : rr;
  double tipY = up ? t : b, baseY = up ? b : t;
  double w = Scaled(1, dpi);
  for (LONG y = r.top; y < r.bottom; ++y) {
    // For an upward centred stem 20 wide and 10 high, row 4 has py 4.5 and f 0.45, so the span
    // runs from 5.5 to 14.5. For a downward stem both differences change sign and f still grows
    // from tip to base. A zero height cannot divide by zero, because the loop then has no rows.
    double py = y + 0.5, f = (py - tipY) / (baseY - tipY);  // 0 at the tip, 1 at the base
    double from = tipX + (l - tipX) * f, to = tipX + (rr - tipX) * f;
    for (LONG x = r.left; x < r.right; ++x) {
      double px = x + 0.5;
      if (px < from || px > to) continue;
      // The width is measured along the row from the two slanted sides. The base gets no line, so
      // the stem opens into the balloon's body.
      bool edge = px - from < w || to - px < w;
      p.Pixel(x, y, edge ? COLOR_INFOTEXT : COLOR_INFOBK);
    }
  }
}

// Only `a` is raised to upper case, so `b` must be given in capitals. The conversion covers ASCII
// letters alone and does not depend on the locale. The final test needs both strings to end
// together: "Button" matches "BUTTON", but "Buttons" does not.
bool SameClass(LPCWSTR a, const wchar_t* b) {
  if (!a) return false;
  for (; *a && *b; ++a, ++b) {
    wchar_t x = *a >= L'a' && *a <= L'z' ? static_cast<wchar_t>(*a - 32) : *a;
    if (x != *b) return false;
  }
  return *a == 0 && *b == 0;
}

}  // namespace

void DrawClassicPart(HDC dc, LPCWSTR themeClass, int part, int state, const RECT& rect) {
  // The painters compute with state - 1, so a 0, as used for parts without states, would give a
  // negative variant.
  if (state == 0) state = 1;
  ClassicPainter p(dc);
  int dpi = DpiOf(dc);
  // Saved before the clipping is narrowed, so that RestoreDC gives the caller's clip region back.
  // An unknown class or part draws nothing and still reaches the restore.
  int saved = SaveDC(dc);
  IntersectClipRect(dc, rect.left, rect.top, rect.right, rect.bottom);
  if (SameClass(themeClass, L"BUTTON")) {
    switch (part) {
      case BP_PUSHBUTTON: ClassicPushButton(p, rect, state, dpi); break;
      case BP_RADIOBUTTON: ClassicRadio(p, rect, state, dpi); break;
      case BP_CHECKBOX: ClassicCheckBox(p, rect, state, dpi); break;
      case BP_GROUPBOX: ClassicGroupBox(p, rect, dpi); break;
    }
  } else if (SameClass(themeClass, L"TOOLTIP")) {
    switch (part) {
      case TTP_STANDARD:
      // Both kinds share one square-cornered box in the classic look.
      case TTP_BALLOON: ClassicTip(p, rect, dpi); break;
      case TTP_BALLOONSTEM: ClassicStem(p, rect, state, dpi); break;
    }
  }
  RestoreDC(dc, saved);
}

// `themeClass` matters only to the classic drawing, so it must name the class that `theme` was
// opened for, or the two looks would show different parts. A null handle skips the themed attempt
// and returns false.
bool DrawPartBackground(HTHEME theme, LPCWSTR themeClass, HDC dc, int part, int state, const RECT& rect) {
  if (!theme) {
    DrawClassicPart(dc, themeClass, part, state, rect);
    return false;
  }
  return ThemedOrClassic(
      [&] {
        CheckThemeCall(UxThemeDLL::DrawThemeBackground(theme, dc, part, state, &rect),
                       L"Error calling UxThemeDLL::DrawThemeBackground()");
      },
      [&] { DrawClassicPart(dc, themeClass, part, state, rect); });
}

}  // namespace ORVLinkingUtils

// ---- Shell scaling and the monitor DPI --------------------------------------------------------------

ShcoreDLL::ShcoreDLL() : owl::TModule(L"shcore.dll", true, true, false) {}

ShcoreDLL& ShcoreDLL::Instance() {
  // Kept for the whole process like UxThemeDLL's instance.
  static ShcoreDLL* dll = new ShcoreDLL;
  return *dll;
}

HRESULT ShcoreDLL::GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE kind, UINT* dpiX, UINT* dpiY) {
  ORV_BOUND_ENTRY(ShcoreDLL, GetDpiForMonitor);
  return proc(monitor, kind, dpiX, dpiY);
}

namespace {

// The process-wide DPI pair; plain data, used on the user-interface thread only.
MonitorDpi g_dpi{0, 0};

bool IsWindows81OrLater() {
  OSVERSIONINFOEXW version{};
  version.dwOSVersionInfoSize = sizeof(version);
  version.dwMajorVersion = 6;
  version.dwMinorVersion = 3;
  version.wServicePackMajor = 0;
  // The three conditions are compared from the major number down, so version 10.0 passes although
  // its minor number is below 3.
  ULONGLONG mask = VerSetConditionMask(0, VER_MAJORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_MINORVERSION, VER_GREATER_EQUAL);
  mask = VerSetConditionMask(mask, VER_SERVICEPACKMAJOR, VER_GREATER_EQUAL);
  return VerifyVersionInfoW(&version, VER_MAJORVERSION | VER_MINORVERSION | VER_SERVICEPACKMAJOR, mask) != FALSE;
}

// The screen DC's DPI, 96 in a direction it reports as 0.
void TakeScreenDpi() {
  HDC screen = GetDC(nullptr);
  int x = screen ? GetDeviceCaps(screen, LOGPIXELSX) : 0;
  int y = screen ? GetDeviceCaps(screen, LOGPIXELSY) : 0;
  if (screen) ReleaseDC(nullptr, screen);
  g_dpi.x = x > 0 ? x : 96;
  g_dpi.y = y > 0 ? y : 96;
}

}  // namespace

// With a window on Windows 8.1 or later the monitor is asked on each call, so the answer follows a
// window that moves between monitors. Otherwise the stored pair is returned, which may be that of
// the last window asked about.
MonitorDpi GetMonitorDpi(HWND window) {
  HMONITOR monitor = MonitorFromWindow(window, MONITOR_DEFAULTTONULL);
  if (IsWindows81OrLater() && window) {
    UINT x = 0, y = 0;
    HRESULT hr = E_FAIL;
    try {
      hr = ShcoreDLL::GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, &y);
    } catch (const owl::TXOwl&) {
      hr = E_FAIL;  // no shcore.dll or no such entry: as a failed query
    }
    if (SUCCEEDED(hr) && x > 0 && y > 0) {
      g_dpi.x = static_cast<int32_t>(x);
      g_dpi.y = static_cast<int32_t>(y);
    } else {
      TakeScreenDpi();
    }
  } else if (g_dpi.x == 0) {
    // An x of 0 marks a pair not yet taken. TakeScreenDpi does not store 0, so this branch runs at
    // most once.
    TakeScreenDpi();
  }
  return g_dpi;
}
