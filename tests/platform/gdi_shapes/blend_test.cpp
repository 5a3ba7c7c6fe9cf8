// AlphaBlend's arithmetic and MaskBlt's per-pixel choice of raster operation.
#include <gtest/gtest.h>

#include <cstring>

#include "tests/platform/gdi_pixels.h"

using gdipix::kBlack;
using gdipix::kBlue;
using gdipix::kGreen;
using gdipix::kRed;
using gdipix::kWhite;
using gdipix::MemDC;
using gdipix::Rows;

namespace {

// Adds half the divisor before dividing, with both terms doubled so the half stays an integer: 127
// gives 509 / 510 = 0 and 128 gives 511 / 510 = 1. The numerator must not be negative, because
// integer division truncates towards zero.
int Round255(int num) { return static_cast<int>((2 * num + 255) / 510); }  // num / 255 rounded

struct ConstantCase {
  int alpha;
  COLORREF src, dst;
};
class ConstantAlpha : public testing::TestWithParam<ConstantCase> {};

TEST_P(ConstantAlpha, RoundsEachProductToTheNearest) {
  const ConstantCase& c = GetParam();
  MemDC in(3, 2, c.src), out(3, 2, c.dst);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, static_cast<BYTE>(c.alpha), 0};
  ASSERT_TRUE(AlphaBlend(out.dc(), 0, 0, 3, 2, in.dc(), 0, 0, 3, 2, bf));
  // The source and destination products are rounded separately and then added, which can differ
  // from rounding their sum. With alpha 191 and red 17 over 250, 3247 / 255 rounds to 13 and 16000
  // / 255 to 63, giving 76; rounding 19247 / 255 once would give 75.
  auto ch = [&](int s, int d) { return Round255(s * c.alpha) + Round255(d * (255 - c.alpha)); };
  COLORREF want = RGB(ch(GetRValue(c.src), GetRValue(c.dst)), ch(GetGValue(c.src), GetGValue(c.dst)),
                      ch(GetBValue(c.src), GetBValue(c.dst)));
  EXPECT_EQ(out.At(2, 1), want);
}

INSTANTIATE_TEST_SUITE_P(Values, ConstantAlpha,
                         testing::Values(ConstantCase{0, kRed, kBlue}, ConstantCase{255, kRed, kBlue},
                                         ConstantCase{128, kWhite, kBlack}, ConstantCase{127, kWhite, kBlack},
                                         ConstantCase{1, RGB(200, 100, 50), RGB(10, 20, 30)},
                                         ConstantCase{191, RGB(17, 129, 254), RGB(250, 3, 77)}));

TEST(AlphaBlend, PremultipliedSourceAlphaWithConstantAlpha) {
  BITMAPINFO bi{};
  // The negative height makes the rows run top-down; each pixel is four bytes in the order blue,
  // green, red, alpha.
  bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), 2, -1, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
  void* bits = nullptr;
  MemDC in(CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0));
  // Pixel 0: red at half coverage, premultiplied (128, 0, 0, 128); pixel 1: fully transparent.
  const uint8_t px[8] = {0, 0, 128, 128, 0, 0, 0, 0};
  std::memcpy(bits, px, sizeof px);
  MemDC out(2, 1, kWhite);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  ASSERT_TRUE(AlphaBlend(out.dc(), 0, 0, 2, 1, in.dc(), 0, 0, 2, 1, bf));
  // A premultiplied source is added as it stands; only the destination is scaled, by 255 - 128 =
  // 127.
  EXPECT_EQ(out.At(0, 0), RGB(128 + 127, 127, 127));
  EXPECT_EQ(out.At(1, 0), kWhite);
  // Constant alpha 128 halves the source and its alpha: 64 + 255 x (255 - 64) / 255.
  out.Fill(kWhite);
  bf.SourceConstantAlpha = 128;
  ASSERT_TRUE(AlphaBlend(out.dc(), 0, 0, 2, 1, in.dc(), 0, 0, 2, 1, bf));
  EXPECT_EQ(out.At(0, 0), RGB(64 + 191, 191, 191));
}

TEST(AlphaBlend, RefusesBadArguments) {
  MemDC in(4, 4, kRed), out(4, 4, kBlue);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 100, 0};
  EXPECT_FALSE(AlphaBlend(out.dc(), 0, 0, -1, 4, in.dc(), 0, 0, 4, 4, bf));
  EXPECT_FALSE(AlphaBlend(out.dc(), 0, 0, 4, 4, in.dc(), 1, 0, 4, 4, bf)) << "source outside its bitmap";
  EXPECT_FALSE(AlphaBlend(out.dc(), 0, 0, 4, 4, in.dc(), 0, 0, 4, 4, BLENDFUNCTION{1, 0, 100, 0}));
  // The source square from (1, 1) and the destination square from (0, 0) share pixel (1, 1).
  EXPECT_FALSE(AlphaBlend(out.dc(), 0, 0, 2, 2, out.dc(), 1, 1, 2, 2, bf)) << "overlap in one DC";
  HBITMAP mono = CreateBitmap(4, 4, 1, 1, nullptr);
  MemDC m(mono);
  // Per-pixel alpha needs a 32-bit source, so a one-bit bitmap is refused.
  EXPECT_FALSE(AlphaBlend(out.dc(), 0, 0, 4, 4, m.dc(), 0, 0, 4, 4, BLENDFUNCTION{0, 0, 255, AC_SRC_ALPHA}));
  EXPECT_EQ(out.At(0, 0), kBlue) << "nothing drawn";
}

TEST(AlphaBlend, StretchesBySamplingPixelCentres) {
  MemDC in(2, 1, kRed);
  SetPixel(in.dc(), 1, 0, kBlue);
  MemDC out(4, 1, kWhite);
  BLENDFUNCTION bf{AC_SRC_OVER, 0, 255, 0};
  // Destination centres map to (x + 0.5) x 2 / 4 = 0.25, 0.75, 1.25 and 1.75, which pick source
  // pixels 0, 0, 1, 1 with no averaging.
  ASSERT_TRUE(AlphaBlend(out.dc(), 0, 0, 4, 1, in.dc(), 0, 0, 2, 1, bf));
  EXPECT_EQ(out.Picture(), Rows({"rrbb"}));
}

TEST(MaskBlt, ForegroundWhereTheMaskIsWhiteBackgroundWhereBlack) {
  HBITMAP mask = CreateBitmap(4, 1, 1, 1, nullptr);
  {
    MemDC m(CreateBitmap(1, 1, 1, 1, nullptr));
    HGDIOBJ old = SelectObject(m.dc(), mask);
    SetPixel(m.dc(), 1, 0, kWhite);
    SetPixel(m.dc(), 3, 0, kWhite);
    // Takes the mask out of the DC again before MaskBlt uses it as a plain bitmap handle.
    SelectObject(m.dc(), old);
  }
  MemDC in(4, 1, kRed), out(4, 1, kGreen);
  ASSERT_TRUE(MaskBlt(out.dc(), 0, 0, 4, 1, in.dc(), 0, 0, mask, 0, 0, MAKEROP4(SRCCOPY, 0x00AA0029)));
  EXPECT_EQ(out.Picture(), Rows({"grgr"})) << "background ROP 0xAA keeps the destination";
  HBRUSH blue = CreateSolidBrush(kBlue);
  HGDIOBJ old = SelectObject(out.dc(), blue);
  // The operations swap places: pixels 1 and 3, white in the mask, keep the red left by the first
  // call, and pixels 0 and 2 take the brush.
  ASSERT_TRUE(MaskBlt(out.dc(), 0, 0, 4, 1, in.dc(), 0, 0, mask, 0, 0, MAKEROP4(0x00AA0029, PATCOPY)));
  EXPECT_EQ(out.Picture(), Rows({"brbr"}));
  SelectObject(out.dc(), old);
  DeleteObject(blue);
  DeleteObject(mask);
}

}  // namespace
