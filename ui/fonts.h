#pragma once
// The toolkit's fonts: dialog fonts scaled to a device context and to the user-interface
// language, a rotated dialog-font handle, and a scaled copy of the default GUI font together
// with its text metrics.
//
// Heights are positive (cell heights) in the device context's logical units. The language's
// default size is 12 points when the primary language of the framework application's language
// id is Chinese (0x04) or Japanese (0x11), otherwise 10 points, and 10 points when the process
// has no framework application. Output precision: default (0) on a raster display, TrueType
// only (7) on every other device (printers, metafiles).
#include <optional>

#include <owl/dc.h>
#include <owl/gdiobjec.h>

// A font directly followed by the text metrics measured for it. Callers own it.
struct FontWithMetrics {
  explicit FontWithMetrics(const LOGFONTW& logFont) : font(logFont), metrics{} {}
  owl::TFont font;
  TEXTMETRICW metrics;
};

// The face name of the dialog fonts.
inline constexpr const wchar_t* kDialogFontFace = L"MS Shell Dlg 2";

// The language's default size in points.
int DefaultDialogPoints();

// MulDiv(points, LOGPIXELSY, 72), then scaled by the window extent's x over the viewport
// extent's x.
int PointsToLogicalHeight(HDC dc, int points);

// A "MS Shell Dlg 2" font for dc at `points` (0: the language's default), weight 400, variable
// pitch and Swiss family, default character set; built in `font`.
void MakeDialogFont(std::optional<owl::TFont>& font, owl::TDC& dc, int points);
// The same face, size rule, character set, pitch and precision, built from a LOGFONT: weight 700
// when bold, else 400, underlined as asked, never italic or struck out. Without a device
// context the screen's is used for the measurement.
void MakeStyledDialogFont(std::optional<owl::TFont>& font, HDC dc, int points, bool bold, bool underline);
// A font handle of the dialog face with weight 400 whose escapement and orientation are both
// `angle` (tenths of a degree); precision 7 for every non-zero angle. The caller deletes the
// handle. False, doing nothing, when `font` is null.
bool CreateDialogFontHandle(HDC dc, HFONT* font, int points, int angle);
// The face of the framework's default GUI font at 10 points for dc (no language rule), weight
// 700 when bold else 400, variable pitch and roman family (0x12), default character set; then the
// text metrics of that font on dc. The two middle numbers of the five-argument form are what
// callers pass as 0; they change nothing.
void MakeScaledGuiFont(std::optional<FontWithMetrics>& font, owl::TDC& dc, bool bold);
void MakeScaledGuiFont(std::optional<FontWithMetrics>& font, owl::TDC& dc, int unused1, int unused2, bool bold);
