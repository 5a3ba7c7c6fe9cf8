// GDI+: pixel-format round trips through LockBits, PNG and BITMAP decoding from streams and
// resources, drawing through image attributes (the disabled look, remapping), scaling, and
// bitmaps to and from GDI.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <fstream>
#include <iterator>
#include <vector>

#include "pl/capture.h"
#include "pl/gdi.h"
#include "pl/gdiplus.h"
#include "pl/resource.h"
#include "pl/shlwapi.h"
#include "support/test_env.h"

using namespace Gdiplus;

namespace {

// Starts GDI+ before each test body and shuts it down afterwards. Bitmap and Graphics objects
// local to a test body are gone by the time TearDown runs, and heap bitmaps have to be deleted
// inside the test for the same reason.
class GdiplusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    GdiplusStartupInput input;
    // A fatal failure here makes gtest skip the test body, so no test draws with a library that
    // failed to start.
    ASSERT_EQ(GdiplusStartup(&token_, &input, nullptr), Ok);
  }
  void TearDown() override { GdiplusShutdown(token_); }
  ULONG_PTR token_ = 0;
};

// A memory DC over a w x h 32-bpp bitmap filled with one colour.
struct Dc {
  // CreateBitmap with null bits leaves the pixels undefined, so the fill is what gives tests a
  // known background. The DC's original bitmap is kept in old for the destructor.
  Dc(int w, int h, COLORREF fill) {
    dc = CreateCompatibleDC(nullptr);
    bmp = CreateBitmap(w, h, 1, 32, nullptr);
    old = SelectObject(dc, bmp);
    HBRUSH b = CreateSolidBrush(fill);
    RECT r{0, 0, w, h};
    FillRect(dc, &r, b);
    DeleteObject(b);
  }
  ~Dc() {
    // The order matters: GDI won't delete a bitmap that is still selected into a DC, so the
    // original goes back first.
    SelectObject(dc, old);
    DeleteObject(bmp);
    DeleteDC(dc);
  }
  // GetPixel takes logical coordinates, so a viewport origin shifts what this reads. The result is
  // a COLORREF, with red in the low byte and no alpha, unlike ARGB.
  COLORREF At(int x, int y) const { return GetPixel(dc, x, y); }
  HDC dc;
  HBITMAP bmp;
  HGDIOBJ old;
};

// A file that can't be opened yields an empty vector rather than an error.
std::vector<uint8_t> ReadFileBytes(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

// The caller owns the returned bitmap and must delete it. Decoding failures are reported through
// GetLastStatus, which is why callers check the status and not the pointer. The local stream
// reference is dropped here, so the bitmap has to hold its own if it still needs the stream.
Bitmap* FromBytes(const std::vector<uint8_t>& bytes) {
  IStream* s = SHCreateMemStream(bytes.data(), static_cast<UINT>(bytes.size()));
  Bitmap* b = Bitmap::FromStream(s);
  s->Release();
  return b;
}

// Uses EXPECT because gtest's ASSERT macros can't be used in a function that returns a value.
ARGB PixelOf(Bitmap& b, int x, int y) {
  Color c;
  EXPECT_EQ(b.GetPixel(x, y, &c), Ok);
  return c.GetValue();
}

// Shift 24 selects alpha, 16 red, 8 green and 0 blue.
int Channel(ARGB v, int shift) { return static_cast<int>((v >> shift) & 0xFF); }

// The disabled-glyph matrix of the toolkit: every output colour is 0.4 plus the sum of the
// input's red, green and blue times (A, A, C); alpha passes.
ColorMatrix DisabledMatrix() {
  // Widening 0.4f keeps the float's rounding in the double arithmetic. The results are about
  // 0.2229 for A and 0.2463 for C, so pure red becomes roughly (0.623, 0.623, 0.646).
  const double f = static_cast<double>(0.4f);
  const float a = static_cast<float>(f * std::cos(0.6632251157578453) * std::cos(0.7853981633974483));
  const float c = static_cast<float>(f * std::sin(0.6632251157578453));
  ColorMatrix m{};
  // Rows are input channels and columns are outputs. Three identical rows make the output depend
  // on the sum of red, green and blue, not on which channel it came from.
  for (int row = 0; row < 3; ++row) {
    m.m[row][0] = a;
    m.m[row][1] = a;
    m.m[row][2] = c;
  }
  m.m[3][3] = 1;
  // Row 4 is the constant added after the multiplication. White reaches 0.4 + 3 * 0.2229 = 1.07,
  // which is clamped to 1.
  m.m[4][0] = m.m[4][1] = m.m[4][2] = 0.4f;
  m.m[4][4] = 1;
  return m;
}

TEST_F(GdiplusTest, LockBitsConvertsBetweenStraightAndPremultipliedAlpha) {
  // Each premultiplied channel is colour * alpha / 255, rounded to nearest. In the last case alpha
  // is 204, so 0x33 gives 40.8 and becomes 0x29, 0x66 gives 81.6 and becomes 0x52, and 0x99 gives
  // 122.4 and becomes 0x7A.
  struct Case {
    ARGB straight;
    ARGB premultiplied;
  } cases[] = {
      {0xFF102030u, 0xFF102030u},  // opaque: the same bytes
      {0x80FF8040u, 0x80804020u},  // half alpha halves the colour (rounded)
      {0x00FFFFFFu, 0x00000000u},  // transparent colour is lost in premultiplied form
      {0x01FF0000u, 0x01010000u},
      {0xCC336699u, 0xCC29527Au},
  };
  Bitmap b(static_cast<INT>(std::size(cases)), 1, PixelFormat32bppARGB);
  ASSERT_EQ(b.GetLastStatus(), Ok);
  for (size_t i = 0; i < std::size(cases); ++i) ASSERT_EQ(b.SetPixel(static_cast<INT>(i), 0, Color(cases[i].straight)), Ok);

  BitmapData data;
  Rect all(0, 0, static_cast<INT>(std::size(cases)), 1);
  // The requested format differs from the bitmap's own, so the lock itself has to do the
  // premultiplying.
  ASSERT_EQ(b.LockBits(&all, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
  EXPECT_EQ(data.PixelFormat, PixelFormat32bppPARGB);
  // A lower bound, since rows may be padded. With a single row, the indexing below never needs the
  // stride.
  EXPECT_GE(data.Stride, static_cast<INT>(4 * std::size(cases)));
  const auto* row = static_cast<const uint32_t*>(data.Scan0);
  for (size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(row[i], cases[i].premultiplied) << "case " << i;
  // A second lock while one is held is refused.
  BitmapData again;
  EXPECT_NE(b.LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &again), Ok);
  ASSERT_EQ(b.UnlockBits(&data), Ok);

  // Writing premultiplied pixels back gives the straight colours again (within rounding).
  Bitmap p(static_cast<INT>(std::size(cases)), 1, PixelFormat32bppPARGB);
  // Writing in the bitmap's own format stores the values as they are; the conversion under test
  // happens in the read lock that follows.
  ASSERT_EQ(p.LockBits(&all, ImageLockModeWrite, PixelFormat32bppPARGB, &data), Ok);
  auto* out = static_cast<uint32_t*>(data.Scan0);
  for (size_t i = 0; i < std::size(cases); ++i) out[i] = cases[i].premultiplied;
  ASSERT_EQ(p.UnlockBits(&data), Ok);
  ASSERT_EQ(p.LockBits(&all, ImageLockModeRead, PixelFormat32bppARGB, &data), Ok);
  const auto* back = static_cast<const uint32_t*>(data.Scan0);
  for (size_t i = 0; i < std::size(cases); ++i) {
    ARGB want = cases[i].straight;
    // With alpha 0 the stored colour is gone, so the expected result is transparent black, not the
    // original 0x00FFFFFF.
    if ((want >> 24) == 0) want = 0;
    EXPECT_EQ(Channel(back[i], 24), Channel(want, 24)) << "case " << i;
    // One step in a premultiplied channel spans 255 / alpha steps in the straight one. Alpha 128
    // allows 2, while alpha 1 allows 256 because a single step covers the full range. Opaque
    // pixels must match exactly, and max avoids dividing by zero.
    int tolerance = (want >> 24) == 255 ? 0 : 255 / std::max(1, Channel(want, 24)) + 1;
    for (int shift : {16, 8, 0}) EXPECT_NEAR(Channel(back[i], shift), Channel(want, shift), tolerance) << "case " << i;
  }
  ASSERT_EQ(p.UnlockBits(&data), Ok);
}

TEST_F(GdiplusTest, LockBitsRejectsRectanglesOutsideTheBitmap) {
  Bitmap b(4, 3, PixelFormat32bppPARGB);
  BitmapData data;
  // In order: a negative left edge, a right edge at 5 in a width of 4, a bottom edge at 4 in a
  // height of 3, and an empty width.
  for (Rect r : {Rect(-1, 0, 2, 2), Rect(3, 0, 2, 1), Rect(0, 2, 1, 2), Rect(0, 0, 0, 1)})
    EXPECT_EQ(b.LockBits(&r, ImageLockModeRead, PixelFormat32bppPARGB, &data), InvalidParameter)
        << r.X << "," << r.Y << " " << r.Width << "x" << r.Height;
  // Ends exactly on the bitmap's edges (1 + 3 = 4, 1 + 2 = 3), so this is the largest rectangle
  // from (1, 1) that must still be accepted.
  Rect inner(1, 1, 3, 2);
  EXPECT_EQ(b.LockBits(&inner, ImageLockModeRead, PixelFormat32bppPARGB, &data), Ok);
  EXPECT_EQ(data.Width, 3u);
  EXPECT_EQ(data.Height, 2u);
  EXPECT_EQ(b.UnlockBits(&data), Ok);
  // The first unlock ended the lock, so a repeated one has nothing to release and must say so.
  EXPECT_EQ(b.UnlockBits(&data), WrongState);
}

TEST_F(GdiplusTest, PngFromAStreamKeepsItsColoursAndAlpha) {
  std::vector<uint8_t> png = ReadFileBytes(testenv::SourceDir() + "/resources/images/cmd_settings.png");
  ASSERT_FALSE(png.empty());
  Bitmap* b = FromBytes(png);
  ASSERT_EQ(b->GetLastStatus(), Ok);
  EXPECT_EQ(b->GetWidth(), 32u);
  EXPECT_EQ(b->GetHeight(), 32u);
  EXPECT_EQ(b->GetPixelFormat(), PixelFormat32bppARGB);
  // Values as the PNG file holds them (decoded independently of Cairo).
  EXPECT_EQ(PixelOf(*b, 11, 8), 0xFF1F6FB2u);
  EXPECT_EQ(PixelOf(*b, 5, 16), 0xFF8A96A3u);
  // Compares alpha alone, since the colour under a fully transparent pixel has no visible meaning.
  EXPECT_EQ(PixelOf(*b, 0, 0) >> 24, 0u);
  // A partly transparent pixel of the same colour as (5, 16), 0x8A96A3. Alpha must be exact, while
  // the colours may be off by one from a trip through premultiplied form.
  ARGB edge = PixelOf(*b, 27, 8);
  EXPECT_EQ(Channel(edge, 24), 207);
  EXPECT_NEAR(Channel(edge, 16), 138, 1);
  EXPECT_NEAR(Channel(edge, 8), 150, 1);
  EXPECT_NEAR(Channel(edge, 0), 163, 1);
  delete b;
}

TEST_F(GdiplusTest, DamagedOrForeignBytesGiveABadStatus) {
  std::vector<uint8_t> png = ReadFileBytes(testenv::SourceDir() + "/resources/images/cmd_settings.png");
  // Also guards the 60-byte copy and the write to byte 16 below.
  ASSERT_GT(png.size(), 100u);
  // Sixty bytes keep the PNG signature and the header chunk, 33 bytes together, and cut the file
  // off soon after.
  std::vector<uint8_t> truncated(png.begin(), png.begin() + 60);
  std::vector<uint8_t> huge = png;
  // Byte 16 is the top byte of the big-endian width: 8 bytes of signature, 4 of chunk length and 4
  // of chunk type come before it. The chunk's checksum is left as it was, so it no longer matches
  // either.
  huge[16] = 0x7F;  // width 0x7F000020
  std::vector<uint8_t> text = {'h', 'e', 'l', 'l', 'o'};
  // A bitmap header declaring 65535 x 1 pixels at 24 bits, which ends after 30 bytes, inside the
  // 40-byte info header that starts at offset 14.
  std::vector<uint8_t> badBmp = {'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 40, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0, 0, 1, 0, 24, 0};
  for (const auto* bytes : {&truncated, &huge, &text, &badBmp}) {
    Bitmap* b = FromBytes(*bytes);
    EXPECT_NE(b->GetLastStatus(), Ok) << bytes->size() << " bytes";
    delete b;
  }
}

TEST_F(GdiplusTest, BitmapResourceDecodesBottomUpRows) {
  Bitmap* b = Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(2));
  ASSERT_EQ(b->GetLastStatus(), Ok);
  ASSERT_EQ(b->GetWidth(), 4u);
  ASSERT_EQ(b->GetHeight(), 2u);
  EXPECT_NE(b->GetPixelFormat(), PixelFormat32bppPARGB);
  // Listed top row first. The two rows differ, so a decoder that forgot to flip the stored order
  // would fail.
  const ARGB want[2][4] = {{0xFFFF0000u, 0xFFC0C0C0u, 0xFF00FF00u, 0xFF0000FFu},
                           {0xFFFFFFFFu, 0xFF000000u, 0xFFC0C0C0u, 0xFFFF0000u}};
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(PixelOf(*b, x, y), want[y][x]) << x << "," << y;
  delete b;
  // An absent resource still gives an object to query and delete, with the failure in its status.
  Bitmap* missing = Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(77));
  EXPECT_NE(missing->GetLastStatus(), Ok);
  delete missing;
}

TEST_F(GdiplusTest, DisabledMatrixTurnsColoursIntoBluishGreyAndKeepsAlpha) {
  ColorMatrix m = DisabledMatrix();
  struct Case {
    ARGB in;
  } cases[] = {{0xFFFF0000u}, {0xFF000000u}, {0xFFFFFFFFu}, {0xFF1F6FB2u}, {0x80000000u}, {0x00FF00FFu}};
  for (const Case& c : cases) {
    Bitmap src(1, 1, PixelFormat32bppARGB);
    src.SetPixel(0, 0, Color(c.in));
    // A fresh white DC per colour keeps one case's result from showing through the next
    // translucent one.
    Dc dc(1, 1, RGB(255, 255, 255));
    ImageAttributes attr;
    ASSERT_EQ(attr.SetColorMatrix(&m), Ok);
    Graphics g(dc.dc);
    ASSERT_EQ(g.DrawImage(&src, Rect(0, 0, 1, 1), 0, 0, 1, 1, UnitPixel, &attr), Ok);
    double r = ((c.in >> 16) & 0xFF) / 255.0, gr = ((c.in >> 8) & 0xFF) / 255.0, b = (c.in & 0xFF) / 255.0;
    double sum = r + gr + b, alpha = (c.in >> 24) / 255.0;
    // Repeats the matrix arithmetic on straight 0 to 1 values, clamped at 1. For 0x80000000 the
    // sum is 0, so the colour is 0.4 * 255 = 102, and at alpha 128/255 over white the DC should
    // hold about 178.
    double outRG = std::min(1.0, 0.4 + sum * m.m[0][0]), outB = std::min(1.0, 0.4 + sum * m.m[0][2]);
    // Composed over the white DC.
    auto over = [&](double v) { return v * 255 * alpha + 255 * (1 - alpha); };
    COLORREF got = dc.At(0, 0);
    EXPECT_NEAR(GetRValue(got), over(outRG), 1.5) << std::hex << c.in;
    EXPECT_NEAR(GetGValue(got), over(outRG), 1.5) << std::hex << c.in;
    EXPECT_NEAR(GetBValue(got), over(outB), 1.5) << std::hex << c.in;
    // Limited to opaque inputs, where the DC holds the matrix output itself. Black and white give
    // equal channels, hence the test for greater or equal.
    if ((c.in >> 24) == 255) {
      EXPECT_GE(GetBValue(got), GetRValue(got)) << "bluish";
    }
  }
}

TEST_F(GdiplusTest, RemapTableMakesLightGreyTransparent) {
  Bitmap* glyph = Bitmap::FromResource(nullptr, MAKEINTRESOURCEW(2));
  ASSERT_EQ(glyph->GetLastStatus(), Ok);
  // A background colour that doesn't occur in the glyph, so an untouched pixel can't be mistaken
  // for a drawn one.
  Dc dc(4, 2, RGB(10, 20, 30));
  ImageAttributes attr;
  // The first colour is replaced by the second. Its alpha of 0 is what makes the grey vanish; the
  // opaque black pixel checked below has the same RGB and must stay.
  ColorMap map{Color(0xFFC0C0C0u), Color(0x00000000u)};
  ASSERT_EQ(attr.SetRemapTable(1, &map), Ok);
  Graphics g(dc.dc);
  ASSERT_EQ(g.DrawImage(glyph, Rect(0, 0, 4, 2), 0, 0, 4, 2, UnitPixel, &attr), Ok);
  EXPECT_EQ(dc.At(0, 0), RGB(255, 0, 0));
  EXPECT_EQ(dc.At(1, 0), RGB(10, 20, 30)) << "grey shows the background";
  EXPECT_EQ(dc.At(2, 1), RGB(10, 20, 30));
  EXPECT_EQ(dc.At(1, 1), RGB(0, 0, 0));
  delete glyph;
}

TEST_F(GdiplusTest, DrawImageScalesAndHonoursTheDcOrigin) {
  // 2 x 2 image drawn at 3 x 3 size offset by the viewport: corners keep the corner colours,
  // the centre is their average, and nothing is drawn outside the destination.
  Bitmap src(2, 2, PixelFormat32bppARGB);
  src.SetPixel(0, 0, Color(0xFFFF0000u));
  src.SetPixel(1, 0, Color(0xFF00FF00u));
  src.SetPixel(0, 1, Color(0xFF0000FFu));
  src.SetPixel(1, 1, Color(0xFFFFFFFFu));
  Dc dc(8, 8, RGB(0, 0, 0));
  // Moves logical (1, 1) to device (3, 2), so the 3 x 3 image covers device pixels (3, 2) to (5,
  // 4).
  SetViewportOrgEx(dc.dc, 2, 1, nullptr);
  {
    // The inner scope destroys the Graphics before the DC's origin is changed and its pixels are
    // read.
    Graphics g(dc.dc);
    ASSERT_EQ(g.DrawImage(&src, 1, 1, 3, 3), Ok);
  }
  // Reset so that At reads device positions; otherwise the probes would be shifted by the same
  // offset as the drawing.
  SetViewportOrgEx(dc.dc, 0, 0, nullptr);
  EXPECT_EQ(dc.At(3, 2), RGB(255, 0, 0));
  EXPECT_EQ(dc.At(5, 2), RGB(0, 255, 0));
  EXPECT_EQ(dc.At(3, 4), RGB(0, 0, 255));
  EXPECT_EQ(dc.At(5, 4), RGB(255, 255, 255));
  // Each channel is 255 in two of the four source pixels, so the average is 127.5.
  COLORREF mid = dc.At(4, 3);
  EXPECT_NEAR(GetRValue(mid), 128, 2);
  EXPECT_NEAR(GetGValue(mid), 128, 2);
  EXPECT_NEAR(GetBValue(mid), 128, 2);
  // One pixel just outside each side of the destination: left, right, above and below.
  for (POINT p : {POINT{2, 2}, POINT{6, 2}, POINT{3, 1}, POINT{3, 5}}) EXPECT_EQ(dc.At(p.x, p.y), RGB(0, 0, 0)) << p.x << "," << p.y;
}

TEST_F(GdiplusTest, FillRectangleComposesTranslucentBrushes) {
  Dc dc(4, 4, RGB(255, 255, 255));
  Graphics g(dc.dc);
  SolidBrush pressed(Color(0x14007ED2u));
  ASSERT_EQ(g.FillRectangle(&pressed, 1, 1, 2, 2), Ok);
  COLORREF in = dc.At(1, 1);
  // alpha 20: 255 * (1 - 20/255) + colour * 20/255
  EXPECT_NEAR(GetRValue(in), 235, 1);
  // Integer division truncates 9.88 to 9 here and 16.47 to 16 for blue, which the tolerance of 1
  // absorbs.
  EXPECT_NEAR(GetGValue(in), 235 + 126 * 20 / 255, 1);
  EXPECT_NEAR(GetBValue(in), 235 + 210 * 20 / 255, 1);
  EXPECT_EQ(dc.At(0, 0), RGB(255, 255, 255));
  EXPECT_EQ(dc.At(3, 3), RGB(255, 255, 255));
}

TEST_F(GdiplusTest, PngRedrawnIntoPremultipliedBitmapAndBackToGdi) {
  std::vector<uint8_t> png = ReadFileBytes(testenv::SourceDir() + "/resources/images/cmd_settings.png");
  Bitmap* loaded = FromBytes(png);
  ASSERT_EQ(loaded->GetLastStatus(), Ok);
  Bitmap copy(32, 32, PixelFormat32bppPARGB);
  {
    Graphics g(&copy);
    ASSERT_EQ(g.DrawImage(loaded, 0, 0, 32, 32), Ok);
  }
  delete loaded;
  EXPECT_EQ(copy.GetPixelFormat(), PixelFormat32bppPARGB);
  // Exact equality holds because the pixel is opaque, and premultiplying by 255/255 changes
  // nothing.
  EXPECT_EQ(PixelOf(copy, 11, 8), 0xFF1F6FB2u);
  HBITMAP hbm = nullptr;
  // Flattens the bitmap over opaque white into a new GDI bitmap, which the test owns and must
  // release with DeleteObject.
  ASSERT_EQ(copy.GetHBITMAP(Color(0xFFFFFFFFu), &hbm), Ok);
  Bitmap back(hbm, nullptr);
  EXPECT_EQ(PixelOf(back, 11, 8), 0xFF1F6FB2u);
  EXPECT_EQ(PixelOf(back, 0, 0), 0xFFFFFFFFu) << "transparency composed over the background";
  DeleteObject(hbm);
}

TEST_F(GdiplusTest, PngResourceDrawnAtThreeSizesKeepsItsShapesInPlace) {
  HRSRC res = FindResourceW(nullptr, MAKEINTRESOURCEW(1), L"PNG");
  ASSERT_NE(res, nullptr);
  // The pointer refers to the module's own resource data, so there is nothing to free.
  const auto* bytes = static_cast<const BYTE*>(LockResource(LoadResource(nullptr, res)));
  IStream* s = SHCreateMemStream(bytes, SizeofResource(nullptr, res));
  Bitmap png(s);
  s->Release();
  ASSERT_EQ(png.GetLastStatus(), Ok);
  // Positions are on the image's 32 x 32 grid, inside areas of flat colour so that scaling doesn't
  // blend them with a neighbour.
  struct Probe {
    double x, y;
    COLORREF color;
  } probes[] = {{11, 8, RGB(0x1F, 0x6F, 0xB2)}, {21, 16, RGB(0x1F, 0x6F, 0xB2)}, {1, 1, RGB(255, 255, 255)},
                {30, 30, RGB(255, 255, 255)}};
  for (int size : {16, 24, 48}) {
    Dc dc(size, size, RGB(255, 255, 255));
    {
      Graphics g(dc.dc);
      ASSERT_EQ(g.DrawImage(&png, 0, 0, size, size), Ok);
    }
    for (const Probe& p : probes) {
      // Scales the probe to the drawn size and truncates: (21, 16) becomes (10, 8) at 16 pixels
      // and (31, 24) at 48.
      int x = static_cast<int>(p.x * size / 32), y = static_cast<int>(p.y * size / 32);
      COLORREF got = dc.At(x, y);
      EXPECT_NEAR(GetRValue(got), GetRValue(p.color), 2) << size << " px at " << x << "," << y;
      EXPECT_NEAR(GetGValue(got), GetGValue(p.color), 2) << size << " px at " << x << "," << y;
      EXPECT_NEAR(GetBValue(got), GetBValue(p.color), 2) << size << " px at " << x << "," << y;
    }
    pl::Surface shot;
    pl::CopyDCPixels(dc.dc, &shot);
    // An unset or empty variable falls back to the temporary directory. The size in the file name
    // keeps the three captures apart.
    const char* keep = std::getenv("PRESSORA_CAPTURE_DIR");
    std::string path = (keep && *keep ? std::string(keep) : testenv::TempDir()) + "/png_" + std::to_string(size) + ".png";
    std::wstring wpath(path.begin(), path.end());
    EXPECT_TRUE(pl::WriteSurfacePng(shot, wpath.c_str()));
  }
}

// A plain TEST, because the fixture would start the library and the constructor could then
// succeed.
TEST(GdiplusStartupTest, ObjectsNeedAStartedLibrary) {
  Bitmap b(2, 2, PixelFormat32bppARGB);
  EXPECT_EQ(b.GetLastStatus(), GdiplusNotInitialized);
  ULONG_PTR token = 0;
  GdiplusStartupInput v2;
  // Startup is expected to refuse this version, so there is no matching shutdown.
  v2.GdiplusVersion = 2;
  EXPECT_EQ(GdiplusStartup(&token, &v2, nullptr), UnsupportedGdiplusVersion);
}

}  // namespace
