// Mapping modes: point conversions, the isotropic adjustment, fixed modes at the device's DPI,
// and pens and fills under scaling.
#include <gtest/gtest.h>

#include "tests/platform/gdi_pixels.h"

using gdipix::kBlack;
using gdipix::kRed;
using gdipix::kWhite;
using gdipix::MemDC;
using gdipix::Rows;

namespace {

struct MapCase {
  const char* name;
  int mode;
  SIZE window, viewport;  // set in that order when the mode takes extents
  POINT windowOrg, viewportOrg;
  POINT logical, device;
};
void PrintTo(const MapCase& c, std::ostream* os) { *os << c.name; }
class Mapping : public testing::TestWithParam<MapCase> {};

TEST_P(Mapping, LogicalToDeviceAndBack) {
  const MapCase& c = GetParam();
  HDC dc = CreateCompatibleDC(nullptr);
  SetMapMode(dc, c.mode);
  SetWindowExtEx(dc, c.window.cx, c.window.cy, nullptr);
  SetViewportExtEx(dc, c.viewport.cx, c.viewport.cy, nullptr);
  SetWindowOrgEx(dc, c.windowOrg.x, c.windowOrg.y, nullptr);
  SetViewportOrgEx(dc, c.viewportOrg.x, c.viewportOrg.y, nullptr);
  POINT p = c.logical;
  ASSERT_TRUE(LPtoDP(dc, &p, 1));
  EXPECT_EQ(p.x, c.device.x) << c.name;
  EXPECT_EQ(p.y, c.device.y) << c.name;
  ASSERT_TRUE(DPtoLP(dc, &p, 1));
  // Back again within one device pixel's worth of logical units.
  SIZE w{}, v{};
  GetWindowExtEx(dc, &w);
  GetViewportExtEx(dc, &v);
  EXPECT_LE(std::abs(p.x - c.logical.x), std::max<LONG>(1, std::abs(w.cx / v.cx))) << c.name;
  EXPECT_LE(std::abs(p.y - c.logical.y), std::max<LONG>(1, std::abs(w.cy / v.cy))) << c.name;
  DeleteDC(dc);
}

INSTANTIATE_TEST_SUITE_P(
    Modes, Mapping,
    testing::Values(
        MapCase{"text_origins", MM_TEXT, {5, 5}, {9, 9}, {10, 20}, {3, 4}, {15, 25}, {8, 9}},
        MapCase{"anisotropic_double_x", MM_ANISOTROPIC, {100, 100}, {200, 50}, {0, 0}, {0, 0}, {7, 7}, {14, 4}},
        MapCase{"anisotropic_flip_y", MM_ANISOTROPIC, {10, 10}, {10, -10}, {0, 0}, {0, 100}, {3, 30}, {3, 70}},
        MapCase{"anisotropic_halves_round_away", MM_ANISOTROPIC, {2, 2}, {1, 1}, {0, 0}, {0, 0}, {3, -3}, {2, -2}},
        MapCase{"anisotropic_origins", MM_ANISOTROPIC, {1000, 1000}, {100, 100}, {500, 0}, {10, 10}, {1500, 250},
                {110, 35}},
        // The larger scale (x: 4) is brought down to the smaller (y: 2).
        MapCase{"isotropic_shrinks_x", MM_ISOTROPIC, {100, 100}, {400, 200}, {0, 0}, {0, 0}, {10, 10}, {20, 20}},
        MapCase{"isotropic_keeps_signs", MM_ISOTROPIC, {100, 100}, {100, -300}, {0, 0}, {0, 0}, {10, 10}, {10, -10}},
        MapCase{"lometric_inch", MM_LOMETRIC, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {254, -254}, {96, 96}},
        MapCase{"himetric_inch", MM_HIMETRIC, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {2540, -1270}, {96, 48}},
        MapCase{"twips", MM_TWIPS, {1, 1}, {1, 1}, {0, 0}, {0, 0}, {1440, 0}, {96, 0}}),
    [](const testing::TestParamInfo<MapCase>& i) { return std::string(i.param.name); });

// A point whose device coordinate lies beyond the 32-bit range stays at the end of the range: it
// must not wrap round into view (2^31 - 1 - (-(2^31 - 1)) + 10 wrapped to 8).
TEST(MappingModes, ADeviceCoordinateBeyondTheRangeStaysFarOutside) {
  for (int mode : {MM_TEXT, MM_ANISOTROPIC}) {
    HDC dc = CreateCompatibleDC(nullptr);
    SetMapMode(dc, mode);
    SetWindowOrgEx(dc, -2147483647, 2147483647, nullptr);
    SetViewportOrgEx(dc, 10, -10, nullptr);
    POINT p{2147483647, -2147483647};
    ASSERT_TRUE(LPtoDP(dc, &p, 1));
    EXPECT_EQ(p.x, 2147483647) << mode;
    EXPECT_EQ(p.y, -2147483647 - 1) << mode;
    DeleteDC(dc);
  }
}

// Origins moved past the ends of the range stay at the ends instead of wrapping round.
TEST(MappingModes, OriginsMovedPastTheRangeStayAtItsEnds) {
  HDC dc = CreateCompatibleDC(nullptr);
  for (int i = 0; i < 2; ++i) {
    OffsetViewportOrgEx(dc, 2000000000, -2000000000, nullptr);
    OffsetWindowOrgEx(dc, -2000000000, 2000000000, nullptr);
  }
  POINT vp{}, win{};
  GetViewportOrgEx(dc, &vp);
  GetWindowOrgEx(dc, &win);
  EXPECT_EQ(vp.x, 2147483647);
  EXPECT_EQ(vp.y, -2147483647 - 1);
  EXPECT_EQ(win.x, -2147483647 - 1);
  EXPECT_EQ(win.y, 2147483647);
  DeleteDC(dc);
}

TEST(MappingModes, ExtentsChangeOnlyInTheScalableModes) {
  HDC dc = CreateCompatibleDC(nullptr);
  SIZE s{};
  EXPECT_EQ(GetMapMode(dc), MM_TEXT);
  EXPECT_TRUE(SetWindowExtEx(dc, 50, 50, nullptr));
  GetWindowExtEx(dc, &s);
  EXPECT_EQ(s.cx, 1) << "ignored in MM_TEXT";
  EXPECT_EQ(SetMapMode(dc, MM_ANISOTROPIC), MM_TEXT);
  EXPECT_FALSE(SetWindowExtEx(dc, 0, 5, nullptr)) << "a zero extent is refused";
  EXPECT_TRUE(SetWindowExtEx(dc, 50, 40, nullptr));
  GetWindowExtEx(dc, &s);
  EXPECT_EQ(s.cx, 50);
  EXPECT_EQ(s.cy, 40);
  // SaveDC keeps the mapping.
  int saved = SaveDC(dc);
  SetMapMode(dc, MM_TEXT);
  RestoreDC(dc, saved);
  EXPECT_EQ(GetMapMode(dc), MM_ANISOTROPIC);
  POINT p{50, 40};
  OffsetViewportOrgEx(dc, 3, 4, nullptr);
  LPtoDP(dc, &p, 1);
  EXPECT_EQ(p.x, 4);
  EXPECT_EQ(p.y, 5);
  DeleteDC(dc);
}

TEST(MappingModes, PensAndFillsScaleButWidthZeroStaysOnePixel) {
  MemDC mem(12, 8, kWhite);
  SetMapMode(mem.dc(), MM_ANISOTROPIC);
  SetWindowExtEx(mem.dc(), 1, 1, nullptr);
  SetViewportExtEx(mem.dc(), 3, 2, nullptr);
  HBRUSH red = CreateSolidBrush(kRed);
  RECT r{1, 1, 3, 3};  // device (3, 2) - (9, 6)
  FillRect(mem.dc(), &r, red);
  HPEN thin = CreatePen(PS_SOLID, 0, kBlack);
  HGDIOBJ old = SelectObject(mem.dc(), thin);
  MoveToEx(mem.dc(), 0, 0, nullptr);
  LineTo(mem.dc(), 4, 0);  // device (0, 0) - (12, 0): one pixel high
  SelectObject(mem.dc(), old);
  EXPECT_EQ(mem.Picture(), Rows({"############",  //
                                 "............",  //
                                 "...rrrrrr...",  //
                                 "...rrrrrr...",  //
                                 "...rrrrrr...",  //
                                 "...rrrrrr...",  //
                                 "............",  //
                                 "............"}));
  // A geometric width of 2 logical units is 6 pixels along x's scale.
  HPEN wide = CreatePen(PS_SOLID, 2, kBlack);
  old = SelectObject(mem.dc(), wide);
  mem.Fill(kWhite);
  MoveToEx(mem.dc(), 2, 0, nullptr);
  LineTo(mem.dc(), 2, 4);
  int black = 0;
  for (int x = 0; x < 12; ++x) black += mem.At(x, 3) == kBlack;
  EXPECT_EQ(black, 6);
  SelectObject(mem.dc(), old);
  DeleteObject(thin);
  DeleteObject(wide);
  DeleteObject(red);
}

// Text under a mapping: the font's logical height scales to the device, positions are mapped,
// and measurements come back in logical units. The mapped drawing equals the same text drawn in
// MM_TEXT at the device size and position.
struct TextScaleCase {
  const char* name;
  int mode;
  SIZE window, viewport;
  int logicalHeight, deviceHeight;  // lfHeight (em) in logical units and in pixels
};

TEST(MappingModes, TextScalesWithTheMapping) {
  const TextScaleCase cases[] = {
      {"double", MM_ANISOTROPIC, {1, 1}, {2, 2}, -10, -20},
      {"triple_x_double_y", MM_ANISOTROPIC, {1, 1}, {3, 2}, -9, -18},
      {"half", MM_ANISOTROPIC, {2, 2}, {1, 1}, -30, -15},
      {"lometric_quarter_inch", MM_LOMETRIC, {1, 1}, {1, 1}, -64, -24},  // 64 / 254 inch at 96 DPI
  };
  for (const TextScaleCase& c : cases) {
    MemDC mapped(160, 80, kWhite), direct(160, 80, kWhite);
    SetMapMode(mapped.dc(), c.mode);
    SetWindowExtEx(mapped.dc(), c.window.cx, c.window.cy, nullptr);
    SetViewportExtEx(mapped.dc(), c.viewport.cx, c.viewport.cy, nullptr);
    if (c.mode == MM_LOMETRIC) SetViewportOrgEx(mapped.dc(), 0, 79, nullptr);
    LOGFONTW lf{};
    lf.lfHeight = c.logicalHeight;
    HFONT logical = CreateFontIndirectW(&lf);
    lf.lfHeight = c.deviceHeight;
    HFONT device = CreateFontIndirectW(&lf);
    HGDIOBJ oldMapped = SelectObject(mapped.dc(), logical);
    HGDIOBJ oldDirect = SelectObject(direct.dc(), device);
    POINT at{4, c.mode == MM_LOMETRIC ? -20 : 3};
    POINT deviceAt = at;
    LPtoDP(mapped.dc(), &deviceAt, 1);
    TextOutW(mapped.dc(), at.x, at.y, L"Hag 12", 6);
    TextOutW(direct.dc(), deviceAt.x, deviceAt.y, L"Hag 12", 6);
    EXPECT_EQ(mapped.Picture(), direct.Picture()) << c.name;

    SIZE logicalSize{}, deviceSize{};
    GetTextExtentPoint32W(mapped.dc(), L"Hag 12", 6, &logicalSize);
    GetTextExtentPoint32W(direct.dc(), L"Hag 12", 6, &deviceSize);
    POINT ends[2] = {{0, 0}, {logicalSize.cx, logicalSize.cy}};
    LPtoDP(mapped.dc(), ends, 2);
    EXPECT_LE(std::abs(std::abs(ends[1].x - ends[0].x) - deviceSize.cx), 1) << c.name << ": extent in logical units";
    EXPECT_LE(std::abs(std::abs(ends[1].y - ends[0].y) - deviceSize.cy), 1) << c.name;
    TEXTMETRICW tmLogical{}, tmDevice{};
    GetTextMetricsW(mapped.dc(), &tmLogical);
    GetTextMetricsW(direct.dc(), &tmDevice);
    EXPECT_NEAR(tmLogical.tmHeight * std::abs(static_cast<double>(ends[1].y - ends[0].y)) / std::max<LONG>(1, logicalSize.cy),
                tmDevice.tmHeight, 1.0)
        << c.name;

    // DrawTextW lays out in the mapped box; DT_CALCRECT answers in logical units.
    RECT calc{0, 0, 0, 0};
    DrawTextW(mapped.dc(), L"Hag 12", -1, &calc, DT_CALCRECT | DT_SINGLELINE);
    EXPECT_EQ(calc.right, logicalSize.cx) << c.name;
    EXPECT_EQ(std::abs(calc.bottom), logicalSize.cy) << c.name;
    SelectObject(mapped.dc(), oldMapped);
    SelectObject(direct.dc(), oldDirect);
    DeleteObject(logical);
    DeleteObject(device);
  }
}

}  // namespace
