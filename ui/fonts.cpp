// Dialog fonts, the rotated dialog-font handle and the scaled GUI font.
#include "ui/fonts.h"

#include <owl/applicat.h>
#include <pl/kernel.h>

namespace {

// Memory device contexts compatible with the screen also count as raster displays here.
BYTE OutputPrecision(HDC dc) {
  return GetDeviceCaps(dc, TECHNOLOGY) == DT_RASDISPLAY ? OUT_DEFAULT_PRECIS : OUT_TT_ONLY_PRECIS;
}

// Only 0 stands for the default; a negative size passes through unchanged.
int PointsOrDefault(int points) { return points != 0 ? points : DefaultDialogPoints(); }

// The dialog face's LOGFONT for dc (a device context that exists).
LOGFONTW DialogLogFont(HDC dc, int points, LONG weight) {
  LOGFONTW lf{};
  lf.lfHeight = PointsToLogicalHeight(dc, PointsOrDefault(points));
  lf.lfWeight = weight;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OutputPrecision(dc);
  lf.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  // lstrcpynW cuts a name that is too long and still terminates it within the array.
  lstrcpynW(lf.lfFaceName, kDialogFontFace, LF_FACESIZE);
  return lf;
}

// dc, or the screen's DC for as long as it lives.
class MeasuringDC {
 public:
  explicit MeasuringDC(HDC dc) : dc_(dc), screen_(dc ? nullptr : GetDC(nullptr)) {}
  // Only a device context obtained here is released; the caller's stays untouched.
  ~MeasuringDC() {
    if (screen_) ReleaseDC(nullptr, screen_);
  }
  // A copy would release the same screen device context twice.
  MeasuringDC(const MeasuringDC&) = delete;
  MeasuringDC& operator=(const MeasuringDC&) = delete;
  HDC get() const { return dc_ ? dc_ : screen_; }

 private:
  HDC dc_;
  HDC screen_;
};

}  // namespace

int DefaultDialogPoints() {
  owl::TApplication* app = owl::GetApplicationObject();
  if (!app) return 10;
  // The sublanguage is dropped, so Simplified and Traditional Chinese get the same size.
  WORD primary = PRIMARYLANGID(app->GetLangId());
  return primary == LANG_CHINESE || primary == LANG_JAPANESE ? 12 : 10;
}

int PointsToLogicalHeight(HDC dc, int points) {
  // 10 points at 96 DPI give 13 (13.33 rounded). A window extent of 200 over a viewport extent of
  // 100 then makes it 26.
  int height = MulDiv(points, GetDeviceCaps(dc, LOGPIXELSY), 72);
  // Starting from 1 keeps the ratio at 1 if an extent cannot be read.
  SIZE window{1, 1}, viewport{1, 1};
  GetWindowExtEx(dc, &window);
  GetViewportExtEx(dc, &viewport);
  return MulDiv(height, window.cx, viewport.cx);
}

void MakeDialogFont(std::optional<owl::TFont>& font, owl::TDC& dc, int points) {
  // The previous font is destroyed here, so it must no longer be selected into a device context.
  font.reset();
  font.emplace(kDialogFontFace, PointsToLogicalHeight(dc, PointsOrDefault(points)), 0, 0, 0, FW_NORMAL,
               static_cast<owl::uint8>(VARIABLE_PITCH | FF_SWISS), false, false, false, DEFAULT_CHARSET,
               OutputPrecision(dc), CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY);
}

void MakeStyledDialogFont(std::optional<owl::TFont>& font, HDC dc, int points, bool bold, bool underline) {
  // The device context is needed only while the LOGFONT is filled; the finished font does not
  // depend on it.
  MeasuringDC measuring(dc);
  LOGFONTW lf = DialogLogFont(measuring.get(), points, bold ? FW_BOLD : FW_NORMAL);
  lf.lfUnderline = underline ? 1 : 0;
  font.reset();
  font.emplace(lf);
}

bool CreateDialogFontHandle(HDC dc, HFONT* font, int points, int angle) {
  if (!font) return false;
  MeasuringDC measuring(dc);
  LOGFONTW lf = DialogLogFont(measuring.get(), points, FW_NORMAL);
  // In GDI's compatible graphics mode the two angles have to be equal.
  lf.lfEscapement = angle;
  lf.lfOrientation = angle;
  // Raster fonts cannot be turned to a free angle, so the mapper is held to TrueType.
  if (angle != 0) lf.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  *font = CreateFontIndirectW(&lf);
  // True means only that there was a place for the handle. Callers must look at the handle itself,
  // which is null when GDI could not create the font.
  return true;
}

void MakeScaledGuiFont(std::optional<FontWithMetrics>& font, owl::TDC& dc, bool bold) {
  LOGFONTW lf{};
  lf.lfHeight = PointsToLogicalHeight(dc, 10);
  lf.lfWeight = bold ? FW_BOLD : FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfOutPrecision = OutputPrecision(dc);
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_ROMAN;
  lstrcpynW(lf.lfFaceName, owl::TDefaultGUIFont2().GetFaceName().c_str(), LF_FACESIZE);
  // The old font and its metrics go together, so the pair never mixes two fonts.
  font.reset();
  font.emplace(lf);
  // The metrics are measured with the new font in the device context (and the font that was
  // there put back), so that they belong to the font they are stored with.
  HGDIOBJ old = SelectObject(dc, font->font.GetHandle());
  GetTextMetricsW(dc, &font->metrics);
  if (old) SelectObject(dc, old);
}

void MakeScaledGuiFont(std::optional<FontWithMetrics>& font, owl::TDC& dc, int, int, bool bold) {
  MakeScaledGuiFont(font, dc, bold);
}
