// DIB sections: the memory layout GDI and the application share, for each supported format.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "pl/kernel.h"
#include "tests/platform/gdi_pixels.h"

using gdipix::kBlack;
using gdipix::kBlue;
using gdipix::kGreen;
using gdipix::kRed;
using gdipix::kWhite;
using gdipix::MemDC;

namespace {

// A BITMAPINFO with room for a full 256-entry colour table.
struct Info {
  // The colour table must follow the header directly, as it does in BITMAPINFO, because get()
  // hands the whole struct to GDI under that type. A member placed between the two would be read
  // as colours.
  BITMAPINFOHEADER header{};
  RGBQUAD colors[256]{};
  const BITMAPINFO* get() const { return reinterpret_cast<const BITMAPINFO*>(this); }
};

// A positive height describes a bottom-up bitmap and a negative one a top-down bitmap. The table
// may have at most 256 entries, the size of the array it is copied into.
Info MakeInfo(int w, int h, int bpp, std::vector<COLORREF> table = {}) {
  Info i;
  i.header.biSize = sizeof(BITMAPINFOHEADER);
  i.header.biWidth = w;
  i.header.biHeight = h;
  i.header.biPlanes = 1;
  i.header.biBitCount = static_cast<WORD>(bpp);
  i.header.biCompression = BI_RGB;
  i.header.biClrUsed = static_cast<DWORD>(table.size());
  // RGBQUAD stores blue first, the reverse of COLORREF, so the channels are taken out one by one.
  for (size_t k = 0; k < table.size(); ++k)
    i.colors[k] = RGBQUAD{GetBValue(table[k]), GetGValue(table[k]), GetRValue(table[k]), 0};
  return i;
}

// The stride is the row's bits rounded up to a multiple of four bytes. Ten pixels take 2 bytes at
// 1 bit, rounded to 4; 10 at 8 bits, rounded to 12; 30 at 24 bits, rounded to 32; and 40 at 32
// bits, which needs no padding.
struct FormatCase {
  const char* name;
  int bpp;
  bool topDown;
  std::vector<COLORREF> table;
  int stride;  // expected bytes per row for width 10
};

// GoogleTest finds this by argument lookup and prints the case's name in failures instead of its
// raw bytes.
void PrintTo(const FormatCase& c, std::ostream* os) { *os << c.name; }

class DibFormats : public testing::TestWithParam<FormatCase> {};

// Where pixel (x, y) of a 10 x 4 DIB is in memory, and the colour its bytes mean.
size_t RowOffset(const FormatCase& c, int y) { return static_cast<size_t>(c.topDown ? y : 3 - y) * c.stride; }

TEST_P(DibFormats, GdiAndTheApplicationSeeTheSamePixels) {
  const FormatCase& c = GetParam();
  Info info = MakeInfo(10, c.topDown ? -4 : 4, c.bpp, c.table);
  void* bits = nullptr;
  HBITMAP bmp = CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0);
  ASSERT_NE(bmp, nullptr);
  ASSERT_NE(bits, nullptr);
  auto* bytes = static_cast<uint8_t*>(bits);

  DIBSECTION ds{};
  // GDI fills as much as the buffer's size asks for. With the larger size a DIB section also
  // reports its header, and below with the size of a BITMAP only the first part.
  ASSERT_EQ(GetObjectW(bmp, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmWidth, 10);
  EXPECT_EQ(ds.dsBm.bmHeight, 4);
  EXPECT_EQ(ds.dsBm.bmBitsPixel, c.bpp);
  EXPECT_EQ(ds.dsBm.bmWidthBytes, c.stride);
  EXPECT_EQ(ds.dsBm.bmBits, bits);
  EXPECT_EQ(ds.dsBmih.biSizeImage, static_cast<DWORD>(c.stride * 4));
  BITMAP bm{};
  ASSERT_EQ(GetObjectW(bmp, sizeof bm, &bm), static_cast<int>(sizeof bm));
  EXPECT_EQ(bm.bmBits, bits);

  // The memory starts zero, which every format reads as its first table colour or black.
  MemDC mem(bmp);
  EXPECT_EQ(GetPixel(mem.dc(), 9, 3), c.table.empty() ? kBlack : c.table[0]);

  // GDI writes (3, 1) in white; the bytes of that pixel change where the layout says.
  SetPixel(mem.dc(), 3, 1, kWhite);
  // In a bottom-up bitmap row 1 is the third in memory, so at 24 bits it starts at byte 2 * 32 =
  // 64. In a top-down one it starts at byte 32.
  const uint8_t* row = bytes + RowOffset(c, 1);
  // The leftmost pixel of a 1-bit row is the highest bit, so x = 3 is 0x80 >> 3 = 0x10. At 24 bits
  // the pixel starts at byte 3 * 3 = 9 and at 32 bits at 3 * 4 = 12, where the fourth byte stays
  // zero.
  switch (c.bpp) {
    case 1: EXPECT_EQ(row[0], 0x10); break;
    case 8: EXPECT_EQ(row[3], 1); break;  // white is entry 1 of the table
    case 24: EXPECT_EQ(std::vector<uint8_t>(row + 9, row + 12), (std::vector<uint8_t>{255, 255, 255})); break;
    case 32:
      EXPECT_EQ(std::vector<uint8_t>(row + 12, row + 16), (std::vector<uint8_t>{255, 255, 255, 0}));
      break;
  }
  // Nothing else moved.
  size_t changed = 0;
  // Counting the bytes that are not zero works because the memory started zeroed. White sets three
  // bytes in the direct formats, and a single byte in the table formats, where it is entry 1.
  for (size_t k = 0; k < static_cast<size_t>(c.stride) * 4; ++k) changed += bytes[k] != 0;
  EXPECT_EQ(changed, c.bpp >= 24 ? static_cast<size_t>(3) : static_cast<size_t>(1));

  // The application writes pixel (0, 2) directly; GDI reads it at once and blits it.
  uint8_t* row2 = bytes + RowOffset(c, 2);
  COLORREF written = kRed;
  // Red is the third byte of a pixel, after blue and green. The 32-bit case also sets the fourth
  // byte, and GetPixel must still return plain red. The 8-bit case uses entry 2, so each 8-bit
  // table needs at least three colours.
  switch (c.bpp) {
    case 1: row2[0] |= 0x80; written = c.table[1]; break;
    case 8: row2[0] = 2; written = c.table[2]; break;
    case 24: row2[0] = 0, row2[1] = 0, row2[2] = 255; break;
    case 32: row2[0] = 0, row2[1] = 0, row2[2] = 255, row2[3] = 255; break;
  }
  EXPECT_EQ(GetPixel(mem.dc(), 0, 2), written);
  // Starts green, a colour that neither checked pixel has, so a blit that copied nothing would be
  // noticed.
  MemDC out(10, 4, kGreen);
  ASSERT_TRUE(BitBlt(out.dc(), 0, 0, 10, 4, mem.dc(), 0, 0, SRCCOPY));
  EXPECT_EQ(out.At(0, 2), written);
  EXPECT_EQ(out.At(3, 1), kWhite);
}

// Each depth appears in both row orders. The names become part of the test names, so they may
// contain only letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Formats, DibFormats,
    testing::Values(FormatCase{"mono_bottom_up", 1, false, {kBlack, kWhite}, 4},
                    FormatCase{"mono_top_down", 1, true, {kBlue, kWhite}, 4},
                    FormatCase{"palette8_bottom_up", 8, false, {kBlack, kWhite, kRed, kGreen}, 12},
                    FormatCase{"palette8_top_down", 8, true, {kBlack, kWhite, kBlue}, 12},
                    FormatCase{"rgb24_bottom_up", 24, false, {}, 32},
                    FormatCase{"rgb24_top_down", 24, true, {}, 32},
                    FormatCase{"rgb32_bottom_up", 32, false, {}, 40},
                    FormatCase{"rgb32_top_down", 32, true, {}, 40}),
    [](const testing::TestParamInfo<FormatCase>& i) { return std::string(i.param.name); });

TEST(DibSection, DrawingPicksTheNearestTableColour) {
  Info info = MakeInfo(4, -1, 8, {kBlack, kWhite, RGB(200, 0, 0), RGB(0, 0, 90)});
  void* bits = nullptr;
  MemDC mem(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
  // By squared channel differences, (10, 10, 60) is 1100 from the dark blue and 3800 from black,
  // so it becomes entry 3. The grey (40, 40, 40) is 4800 from black and 5700 from the dark blue,
  // so it becomes entry 0.
  const COLORREF asked[4] = {RGB(250, 10, 10), RGB(10, 10, 60), RGB(230, 230, 230), RGB(40, 40, 40)};
  for (int x = 0; x < 4; ++x) SetPixel(mem.dc(), x, 0, asked[x]);
  auto* b = static_cast<uint8_t*>(bits);
  EXPECT_EQ(std::vector<uint8_t>(b, b + 4), (std::vector<uint8_t>{2, 3, 1, 0}));
  EXPECT_EQ(GetPixel(mem.dc(), 0, 0), RGB(200, 0, 0));

  // Changing the table changes what the same bytes mean.
  RGBQUAD green{0, 255, 0, 0};
  EXPECT_EQ(SetDIBColorTable(mem.dc(), 2, 1, &green), 1u);
  EXPECT_EQ(GetPixel(mem.dc(), 0, 0), kGreen);
  RGBQUAD back[8]{};
  // Eight entries are requested but the table has four, and the return value is the number
  // actually copied.
  EXPECT_EQ(GetDIBColorTable(mem.dc(), 0, 8, back), 4u);
  EXPECT_EQ(back[2].rgbGreen, 255);
}

TEST(DibSection, FillsAndBlitsKeepTheAlphaByteAtZero) {
  Info info = MakeInfo(3, 2, 32);
  void* bits = nullptr;
  MemDC mem(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
  std::memset(bits, 0xFF, 3 * 2 * 4);  // opaque white
  HBRUSH red = CreateSolidBrush(kRed);
  // Covers columns 1 and 2 of both rows and leaves column 0 alone. As the rows are alike, the
  // bottom-up order does not matter to the checks.
  RECT r{1, 0, 3, 2};
  FillRect(mem.dc(), &r, red);
  DeleteObject(red);
  auto* b = static_cast<uint8_t*>(bits);
  // A row is 3 * 4 = 12 bytes. Offset 3 is the alpha byte of column 0, and offsets 7 and 6 are the
  // alpha and red bytes of column 1.
  for (int y = 0; y < 2; ++y) {
    EXPECT_EQ(b[y * 12 + 3], 255) << "untouched pixel keeps its alpha";
    EXPECT_EQ(b[y * 12 + 4 + 3], 0);
    EXPECT_EQ(b[y * 12 + 4 + 2], 255);
  }
}

TEST(DibSection, CompatibleBitmapOfADibDcIsADibOfTheSameFormat) {
  Info info = MakeInfo(5, -5, 8, {kBlack, kWhite, kRed});
  void* bits = nullptr;
  MemDC mem(CreateDIBSection(nullptr, info.get(), DIB_RGB_COLORS, &bits, nullptr, 0));
  HBITMAP twin = CreateCompatibleBitmap(mem.dc(), 7, 3);
  DIBSECTION ds{};
  // The full DIBSECTION size comes back only for a DIB section; an ordinary bitmap fills just a
  // BITMAP. The twin takes its depth, table size and top-down order from the source, hence the
  // height of -3.
  ASSERT_EQ(GetObjectW(twin, sizeof ds, &ds), static_cast<int>(sizeof ds));
  EXPECT_EQ(ds.dsBm.bmBitsPixel, 8);
  EXPECT_EQ(ds.dsBm.bmWidth, 7);
  EXPECT_EQ(ds.dsBmih.biHeight, -3);
  EXPECT_EQ(ds.dsBmih.biClrUsed, 3u);
  DeleteObject(twin);
}

struct BadCase {
  const char* name;
  int w, h, bpp;
  DWORD compression;
  UINT usage;
};
void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
class DibRefusals : public testing::TestWithParam<BadCase> {};

TEST_P(DibRefusals, GiveNoBitmapAndNoBits) {
  const BadCase& c = GetParam();
  Info info = MakeInfo(c.w, c.h, c.bpp);
  // MakeInfo always sets BI_RGB, so the case's own value has to be stored afterwards.
  info.header.biCompression = c.compression;
  // Starts as a non-null value that is never dereferenced, so the check below proves that a
  // refusal writes null and does not just leave the variable alone.
  void* bits = reinterpret_cast<void*>(1);
  // The count of live objects must be the same afterwards, so a refusal may not leave a half-made
  // bitmap behind.
  size_t before = pl::GetLiveGdiObjectCount();
  EXPECT_EQ(CreateDIBSection(nullptr, info.get(), c.usage, &bits, nullptr, 0), nullptr);
  EXPECT_EQ(bits, nullptr);
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);
}

// The huge case would need 100000 * 100000 * 4 = 40000000000 bytes, more than 32 bits can hold, so
// a size computed in 32 bits would wrap to a smaller number.
INSTANTIATE_TEST_SUITE_P(Refusals, DibRefusals,
                         testing::Values(BadCase{"sixteen_bpp", 4, 4, 16, BI_RGB, DIB_RGB_COLORS},
                                         BadCase{"four_bpp", 4, 4, 4, BI_RGB, DIB_RGB_COLORS},
                                         BadCase{"zero_width", 0, 4, 32, BI_RGB, DIB_RGB_COLORS},
                                         BadCase{"zero_height", 4, 0, 32, BI_RGB, DIB_RGB_COLORS},
                                         BadCase{"negative_width", -4, 4, 32, BI_RGB, DIB_RGB_COLORS},
                                         BadCase{"huge", 100000, 100000, 32, BI_RGB, DIB_RGB_COLORS},
                                         BadCase{"palette_indexes", 4, 4, 8, BI_RGB, DIB_PAL_COLORS},
                                         BadCase{"run_length", 4, 4, 8, 1, DIB_RGB_COLORS}),
                         [](const testing::TestParamInfo<BadCase>& i) { return std::string(i.param.name); });

}  // namespace
