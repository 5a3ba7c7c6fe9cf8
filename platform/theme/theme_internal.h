#pragma once
// Inside the theme: open theme handles, the classes and their parts, and the drawing of parts.
#include "pl/gdi.h"
#include "pl/uxtheme.h"

namespace pl::theme {

enum class ThemeClass { Button, Tooltip, TextStyle };

// What the drawing calls learn about an open handle. A handle opened before the last switch of
// SetThemeActive no longer resolves (E_HANDLE).
bool ResolveTheme(HTHEME theme, ThemeClass* cls, HRESULT* error);

// The part's state after the "0 is the first state" rule, or 0 when the class has no such part
// or state.
int CheckedState(ThemeClass cls, int part, int state);
// Parts that have no background of their own (titles, text styles).
bool IsTextOnlyPart(ThemeClass cls, int part);

// A device context the theme may draw into (window, screen, memory, printer or metafile DC).
bool IsDrawableDC(HDC dc);
// LOGPIXELSY of dc, or the display's vertical DPI without one; 96 when neither is known.
int DpiOf(HDC dc);
// v at 96 DPI scaled to dpi (MulDiv, halves rounded up), at least `least`.
int Scaled(int v, int dpi, int least = 0);

// Drawing of a checked (class, part, state) over rect; the caller has clipped dc to rect.
void PaintPart(HDC dc, ThemeClass cls, int part, int state, const RECT& rect, int dpi);
// The part's size of the given kind; false for a part without a size of its own.
bool PartSize(ThemeClass cls, int part, const RECT* rect, THEMESIZE kind, int dpi, SIZE* size);
// The text colour of the part in that state.
COLORREF TextColour(ThemeClass cls, int part, int state);
// The theme's colour for disabled text (DTT_GRAYED).
constexpr COLORREF kGrayedText = RGB(131, 131, 131);

}  // namespace pl::theme
