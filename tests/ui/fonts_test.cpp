// Dialog fonts, the rotated handle and the scaled GUI font: heights at 96, 144 and 192 DPI, the
// language's default size, weights, families and the output precision rule.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <owl/applicat.h>
#include <pl/capture.h>
#include <pl/gdiprint.h>

#include "ui/fonts.h"

namespace {

// A memory DC compatible with the display.
class MemoryDC {
 public:
  // A null reference DC makes the memory DC compatible with the screen, so its DPI comes from the
  // display. Tests that vary the DPI therefore call SetDisplayDpi before constructing one.
  MemoryDC() : dc_(CreateCompatibleDC(nullptr)) {}
  ~MemoryDC() { DeleteDC(dc_); }
  HDC get() const { return dc_; }

 private:
  HDC dc_;
};

// Reads back the LOGFONTW the font was created with. The heights, weights and precisions compared
// below are thus the requested values, not those of the face the font mapper finally picks.
LOGFONTW Describe(const owl::TFont& font) {
  LOGFONTW lf{};
  font.GetObject(lf);
  return lf;
}

TEST(Fonts, PointsBecomeCellHeightsAtTheDevicesDpi) {
  struct Case {
    int dpi, points, height;
  };
  // Expected heights are points * dpi / 72, rounded to the nearest integer: 10 points at 96 DPI is
  // 13.33 and gives 13, 10 points at 192 DPI is 26.67 and gives 27. They are positive, which GDI
  // reads as cell heights rather than character heights.
  const Case cases[] = {{96, 10, 13},  {96, 12, 16},  {96, 9, 12},  {144, 10, 20},
                        {144, 12, 24}, {192, 10, 27}, {192, 12, 32}, {192, 8, 21}};
  for (const Case& c : cases) {
    pl::SetDisplayDpi(c.dpi, c.dpi);
    MemoryDC dc;
    EXPECT_EQ(PointsToLogicalHeight(dc.get(), c.points), c.height) << c.dpi << " dpi, " << c.points << " pt";
    owl::TDC tdc(dc.get());
    std::optional<owl::TFont> font;
    MakeDialogFont(font, tdc, c.points);
    // A fatal check, because the next line dereferences the optional.
    ASSERT_TRUE(font.has_value());
    EXPECT_EQ(Describe(*font).lfHeight, c.height);
  }
}

TEST(Fonts, TheDialogFontIsShellDlgNormalSwiss) {
  MemoryDC dc;
  owl::TDC tdc(dc.get());
  std::optional<owl::TFont> font;
  // Zero points asks for the default size instead of a literal height of zero.
  MakeDialogFont(font, tdc, 0);
  LOGFONTW lf = Describe(*font);
  EXPECT_EQ(std::wstring(lf.lfFaceName), L"MS Shell Dlg 2");
  EXPECT_EQ(lf.lfHeight, 13);  // 10 points with no application
  EXPECT_EQ(lf.lfWidth, 0);
  EXPECT_EQ(lf.lfEscapement, 0);
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
  EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
  EXPECT_EQ(lf.lfCharSet, DEFAULT_CHARSET);
  EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);
  // The three style bytes are combined with OR, so a single comparison fails if one of them is
  // set.
  EXPECT_EQ(lf.lfItalic | lf.lfUnderline | lf.lfStrikeOut, 0);
  // Building again replaces the font.
  HGDIOBJ first = font->GetGdiHandle();
  MakeDialogFont(font, tdc, 12);
  EXPECT_EQ(Describe(*font).lfHeight, 16);
  // GetObjectType returns 0 for a handle that no longer names a GDI object. This proves that the
  // earlier font was deleted and not leaked when the optional was filled again.
  EXPECT_EQ(GetObjectType(first), 0u);
}

TEST(Fonts, TheLanguageOfTheApplicationChoosesTheDefaultSize) {
  // This check has to run before the TApplication below is constructed, since the default depends
  // on whether an application exists.
  EXPECT_EQ(DefaultDialogPoints(), 10);  // no application
  struct Case {
    LANGID lang;
    int points;
  };
  const Case cases[] = {{MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT), 12},
                        {MAKELANGID(LANG_CHINESE, 0x02), 12},
                        {MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), 10},
                        {MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT), 10}};
  owl::TApplication app(L"FontApp");
  MemoryDC dc;
  owl::TDC tdc(dc.get());
  for (const Case& c : cases) {
    app.SetLangId(c.lang);
    EXPECT_EQ(DefaultDialogPoints(), c.points) << c.lang;
    std::optional<owl::TFont> font;
    MakeDialogFont(font, tdc, 0);
    // The expected height is computed from the same DC rather than written as a number, so the
    // check isolates the choice of points from the DPI in effect.
    EXPECT_EQ(Describe(*font).lfHeight, PointsToLogicalHeight(dc.get(), c.points));
    // With a null DC the function finds a DC to measure on by itself and must still reach the same
    // default height.
    MakeStyledDialogFont(font, nullptr, 0, false, false);
    EXPECT_EQ(Describe(*font).lfHeight, PointsToLogicalHeight(dc.get(), c.points));
  }
}

TEST(Fonts, StyledFontsAreBoldOrUnderlinedAsAsked) {
  struct Case {
    bool bold, underline;
  };
  for (Case c : {Case{false, false}, Case{true, false}, Case{false, true}, Case{true, true}}) {
    std::optional<owl::TFont> font;
    // The count is taken anew in each pass, just before the call, so a screen DC that stays open
    // shows up in the very combination that leaked it.
    size_t dcs = pl::GetLiveGdiObjectCount(OBJ_DC);
    MakeStyledDialogFont(font, nullptr, 9, c.bold, c.underline);  // measured on the screen
    EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_DC), dcs) << "the screen DC is released";
    LOGFONTW lf = Describe(*font);
    EXPECT_EQ(lf.lfWeight, c.bold ? FW_BOLD : FW_NORMAL);
    EXPECT_EQ(lf.lfUnderline != 0, c.underline);
    EXPECT_EQ(lf.lfItalic | lf.lfStrikeOut, 0);
    EXPECT_EQ(lf.lfHeight, 12);
    EXPECT_EQ(lf.lfPitchAndFamily, 0x22);
    EXPECT_EQ(std::wstring(lf.lfFaceName), L"MS Shell Dlg 2");
  }
}

TEST(Fonts, RotatedHandlesUseTrueTypeOnlyPrecision) {
  // Without a place to store the handle the call reports failure, even though the other arguments
  // are usable.
  EXPECT_FALSE(CreateDialogFontHandle(nullptr, nullptr, 0, 900));
  struct Case {
    int angle;
    BYTE precision;
  };
  // Angles are in tenths of a degree: 900 is a quarter turn anticlockwise and -450 an eighth of a
  // turn clockwise. Only the unrotated case on the display keeps the default precision.
  for (Case c : {Case{0, OUT_DEFAULT_PRECIS}, Case{900, OUT_TT_ONLY_PRECIS}, Case{-450, OUT_TT_ONLY_PRECIS}}) {
    HFONT handle = nullptr;
    ASSERT_TRUE(CreateDialogFontHandle(nullptr, &handle, 0, c.angle));
    ASSERT_NE(handle, nullptr);
    LOGFONTW lf{};
    GetObjectW(handle, sizeof(lf), &lf);
    EXPECT_EQ(lf.lfEscapement, c.angle);
    EXPECT_EQ(lf.lfOrientation, c.angle);
    EXPECT_EQ(lf.lfOutPrecision, c.precision);
    EXPECT_EQ(lf.lfWeight, FW_NORMAL);
    EXPECT_EQ(lf.lfHeight, 13);
    // The function hands over a raw HFONT, so the caller has to delete it.
    DeleteObject(handle);
  }
}

TEST(Fonts, DevicesOtherThanTheDisplayGetTrueTypeOnlyPrecision) {
  // A metafile DC is not a raster display. The angle passed below is 0, so only the kind of device
  // can bring about the TrueType rule here.
  HDC metafile = CreateMetaFileW(nullptr);
  HFONT handle = nullptr;
  ASSERT_TRUE(CreateDialogFontHandle(metafile, &handle, 10, 0));
  LOGFONTW lf{};
  GetObjectW(handle, sizeof(lf), &lf);
  EXPECT_EQ(lf.lfOutPrecision, OUT_TT_ONLY_PRECIS);
  DeleteObject(handle);
  // CloseMetaFile ends the DC and yields a metafile handle, which needs its own deletion.
  DeleteMetaFile(CloseMetaFile(metafile));

  owl::TPrintDC printer(L"winspool", L"PDF Printer", nullptr, nullptr);
  if (GetDeviceCaps(printer, TECHNOLOGY) == DT_RASDISPLAY)
    GTEST_SKIP() << "GDI's GetDeviceCaps does not consult printer DCs yet (pl::gdi::PrinterDeviceCaps)";
  std::optional<owl::TFont> font;
  MakeDialogFont(font, printer, 10);
  EXPECT_EQ(Describe(*font).lfOutPrecision, OUT_TT_ONLY_PRECIS);
  EXPECT_EQ(Describe(*font).lfHeight, 83);  // 10 points at 600 DPI
}

TEST(Fonts, TheScaledGuiFontCarriesItsOwnMetrics) {
  for (int dpi : {96, 144, 192}) {
    pl::SetDisplayDpi(dpi, dpi);
    for (bool bold : {false, true}) {
      MemoryDC dc;
      owl::TDC tdc(dc.get());
      // Measuring a font requires selecting it into the DC. The current font is remembered here to
      // show that the call undoes its own selection.
      HGDIOBJ before = GetCurrentObject(dc.get(), OBJ_FONT);
      std::optional<FontWithMetrics> font;
      MakeScaledGuiFont(font, tdc, 0, 0, bold);
      ASSERT_TRUE(font.has_value());
      EXPECT_EQ(GetCurrentObject(dc.get(), OBJ_FONT), before) << "the DC's font is put back";
      LOGFONTW lf = Describe(font->font);
      EXPECT_EQ(std::wstring(lf.lfFaceName), owl::TDefaultGUIFont2().GetFaceName());
      // MulDiv rounds to nearest, so 10 points give 13, 20 and 27 at the three DPIs.
      EXPECT_EQ(lf.lfHeight, MulDiv(10, dpi, 72));
      EXPECT_EQ(lf.lfWeight, bold ? FW_BOLD : FW_NORMAL);
      EXPECT_EQ(lf.lfPitchAndFamily, 0x12);
      EXPECT_EQ(lf.lfOutPrecision, OUT_DEFAULT_PRECIS);
      TEXTMETRICW own{};
      // Measures the font a second time, independently, to compare with the stored metrics. The
      // old font is selected back before the optional goes out of scope, because a font should not
      // be deleted while a DC still holds it.
      HGDIOBJ old = SelectObject(dc.get(), font->font.GetHandle());
      GetTextMetricsW(dc.get(), &own);
      SelectObject(dc.get(), old);
      EXPECT_EQ(font->metrics.tmHeight, own.tmHeight);
      EXPECT_EQ(font->metrics.tmWeight, own.tmWeight);
      EXPECT_EQ(font->metrics.tmAveCharWidth, own.tmAveCharWidth);
    }
  }
}

}  // namespace
