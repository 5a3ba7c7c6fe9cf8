// Metafiles written as SVG and PDF are vector drawing: rasterised back (librsvg for SVG,
// poppler's pdftoppm for PDF where it is installed) they equal the same calls drawn directly,
// within the anti-aliasing of edges; what vector drawing cannot express (XOR, inverting,
// region frames) comes as images of just the pixels it changed.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <limits>
#include <string>
#include <vector>

#include "pl/automation_gdi.h"
#include "pl/capture.h"
#include "pl/gdiprint.h"
#include "tests/platform/gdi_pixels.h"
// After the platform's headers: glib defines TRUE and FALSE as macros.
#include <librsvg/rsvg.h>

using gdipix::kBlack;
using gdipix::kBlue;
using gdipix::kRed;
using gdipix::kWhite;
using gdipix::MemDC;

namespace {

// The frame (0.01 mm) that covers w x h pixels of the display, rounded up so that the
// metafile DC's integer arithmetic gives back w x h.
RECT FrameFor(int w, int h) {
  HDC screen = CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  int hs = GetDeviceCaps(screen, HORZSIZE), vs = GetDeviceCaps(screen, VERTSIZE);
  int hr = GetDeviceCaps(screen, HORZRES), vr = GetDeviceCaps(screen, VERTRES);
  DeleteDC(screen);
  return RECT{0, 0, (w * hs * 100 + hr - 1) / hr, (h * vs * 100 + vr - 1) / vr};
}

HENHMETAFILE Record(int w, int h, const std::function<void(HDC)>& draw) {
  RECT frame = FrameFor(w, h);
  HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
  draw(mdc);
  return CloseEnhMetaFile(mdc);
}

std::string ReadAll(const char* path) {
  std::ifstream f(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

// An SVG file rendered by librsvg into w x h pixels on white.
bool RasteriseSvg(const char* path, int w, int h, pl::Surface* out) {
  GError* error = nullptr;
  RsvgHandle* handle = rsvg_handle_new_from_file(path, &error);
  if (!handle) {
    if (error) g_error_free(error);
    return false;
  }
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, w, h);
  cairo_t* cr = cairo_create(img);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  RsvgRectangle viewport{0, 0, static_cast<double>(w), static_cast<double>(h)};
  bool ok = rsvg_handle_render_document(handle, cr, &viewport, &error);
  if (error) g_error_free(error);
  cairo_destroy(cr);
  cairo_surface_flush(img);
  out->Resize(w, h);
  const unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t p = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride)[x];
      uint8_t* q = out->pixels.data() + (static_cast<size_t>(y) * w + x) * 3;
      q[0] = static_cast<uint8_t>(p >> 16);
      q[1] = static_cast<uint8_t>(p >> 8);
      q[2] = static_cast<uint8_t>(p);
    }
  cairo_surface_destroy(img);
  g_object_unref(handle);
  return ok;
}

// A PDF's first page rasterised into w x h pixels by pdftoppm, where it is installed.
bool RasterisePdf(const char* path, int w, int h, pl::Surface* out) {
  if (std::system("command -v pdftoppm >/dev/null 2>&1") != 0) return false;
  std::string cmd = "pdftoppm -scale-to-x " + std::to_string(w) + " -scale-to-y " + std::to_string(h) +
                    " -singlefile -png " + path + " pdfpage";
  return std::system(cmd.c_str()) == 0 && pl::ReadPngFile(L"pdfpage.png", out);
}

// The share of 4 x 4 blocks whose average colour differs by more than a fifth of the range in
// a channel: edges and one-pixel hatch lines anti-aliased one way or another by the renderer
// stay close on average, shapes misplaced or missing do not.
double Mismatch(const pl::Surface& a, const pl::Surface& b) {
  if (a.width != b.width || a.height != b.height) return 1.0;
  constexpr int kBlock = 4;
  size_t bad = 0, blocks = 0;
  for (int by = 0; by + kBlock <= a.height; by += kBlock)
    for (int bx = 0; bx + kBlock <= a.width; bx += kBlock) {
      ++blocks;
      int sum[2][3] = {};
      for (int y = by; y < by + kBlock; ++y)
        for (int x = bx; x < bx + kBlock; ++x)
          for (int c = 0; c < 3; ++c) {
            size_t i = (static_cast<size_t>(y) * a.width + x) * 3 + c;
            sum[0][c] += a.pixels[i];
            sum[1][c] += b.pixels[i];
          }
      for (int c = 0; c < 3; ++c)
        if (std::abs(sum[0][c] - sum[1][c]) > 51 * kBlock * kBlock) {
          ++bad;
          break;
        }
    }
  return blocks ? static_cast<double>(bad) / static_cast<double>(blocks) : 1.0;
}

pl::Surface Pixels(HDC dc) {
  pl::Surface s;
  pl::CopyDCPixels(dc, &s);
  return s;
}

// The test picture: a star, an ellipse, a round rectangle, an XOR region filled and framed, a
// dashed line, an inverted band and text, scaled by k (the DPI over 96).
void TestPicture(HDC dc, double k) {
  auto s = [k](double v) { return static_cast<int>(v * k + 0.5); };
  HBRUSH yellow = CreateSolidBrush(RGB(240, 200, 0));
  HPEN outline = CreatePen(PS_SOLID, s(2), RGB(120, 60, 0));
  HGDIOBJ oldBrush = SelectObject(dc, yellow);
  HGDIOBJ oldPen = SelectObject(dc, outline);
  POINT star[5] = {{s(40), s(8)}, {s(62), s(70)}, {s(8), s(30)}, {s(72), s(30)}, {s(18), s(70)}};
  SetPolyFillMode(dc, WINDING);
  Polygon(dc, star, 5);
  HBRUSH blue = CreateSolidBrush(kBlue);
  SelectObject(dc, blue);
  SelectObject(dc, GetStockObject(BLACK_PEN));
  Ellipse(dc, s(84), s(8), s(150), s(52));
  HBRUSH hatch = CreateHatchBrush(HS_DIAGCROSS, RGB(0, 140, 0));
  SelectObject(dc, hatch);
  RoundRect(dc, s(160), s(8), s(230), s(52), s(16), s(16));
  HRGN a = CreateEllipticRgn(s(90), s(60), s(160), s(110));
  HRGN b = CreateRectRgn(s(120), s(70), s(190), s(100));
  CombineRgn(a, a, b, RGN_XOR);
  HBRUSH red = CreateSolidBrush(kRed);
  FillRgn(dc, a, red);
  HBRUSH black = CreateSolidBrush(kBlack);
  FrameRgn(dc, a, black, 1, 1);
  HPEN dashed = CreatePen(PS_DASH, 1, RGB(0, 0, 160));
  SelectObject(dc, dashed);
  SetBkMode(dc, TRANSPARENT);
  MoveToEx(dc, s(8), s(80), nullptr);
  LineTo(dc, s(84), s(112));
  RECT band{s(200), s(60), s(230), s(110)};
  InvertRect(dc, &band);
  LOGFONTW lf{};
  lf.lfHeight = -s(13);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = SelectObject(dc, font);
  SetTextColor(dc, RGB(40, 40, 40));
  TextOutW(dc, s(8), s(114), L"Pa 120/80 mmHg", 14);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldBrush);
  SelectObject(dc, oldPen);
  for (HGDIOBJ o : std::initializer_list<HGDIOBJ>{yellow, outline, blue, hatch, a, b, red, black, dashed, font})
    DeleteObject(o);
}

class TestPictureAtDpi : public testing::TestWithParam<int> {
 protected:
  void TearDown() override { pl::SetDisplayDpi(96, 96); }
};

TEST_P(TestPictureAtDpi, SvgAndPdfEqualTheDirectDrawing) {
  int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  double k = dpi / 96.0;
  int w = static_cast<int>(240 * k), h = static_cast<int>(136 * k);
  std::string tag = std::to_string(dpi);
  MemDC direct(w, h, kWhite);
  TestPicture(direct.dc(), k);
  pl::Surface drawn = Pixels(direct.dc());
  HENHMETAFILE emf = Record(w, h, [k](HDC dc) { TestPicture(dc, k); });
  ASSERT_NE(emf, nullptr);

  // Into a frame of twice the size: drawn at that size.
  MemDC twice(2 * w, 2 * h, kWhite);
  RECT big{0, 0, 2 * w, 2 * h};
  ASSERT_TRUE(PlayEnhMetaFile(twice.dc(), emf, &big));
  EXPECT_EQ(twice.At(static_cast<int>(2 * 117 * k), static_cast<int>(2 * 30 * k)), kBlue);
  pl::WriteSurfacePng(drawn, (L"picture_" + std::wstring(tag.begin(), tag.end()) + L"_direct.png").c_str());
  pl::WriteSurfacePng(Pixels(twice.dc()), (L"picture_" + std::wstring(tag.begin(), tag.end()) + L"_twice.png").c_str());

  std::string svg = "picture_" + tag + ".svg", pdf = "picture_" + tag + ".pdf";
  std::wstring wsvg(svg.begin(), svg.end()), wpdf(pdf.begin(), pdf.end());
  ASSERT_TRUE(pl::automation::WriteMetaFileSvg(emf, wsvg.c_str()));
  ASSERT_TRUE(pl::automation::WriteMetaFilePdf(emf, wpdf.c_str()));
  pl::Surface fromSvg;
  ASSERT_TRUE(RasteriseSvg(svg.c_str(), w, h, &fromSvg));
  pl::WriteSurfacePng(fromSvg, (L"picture_" + std::wstring(tag.begin(), tag.end()) + L"_svg.png").c_str());
  EXPECT_LT(Mismatch(fromSvg, drawn), 0.03) << "SVG at " << dpi << " DPI";
  // The images are the hatch's tile, the inverted band and the region's frame, each of its
  // own area only.
  std::string text = ReadAll(svg.c_str());
  EXPECT_NE(text.find("<path"), std::string::npos);
  std::vector<long> areas;
  for (size_t at = 0; (at = text.find("<image", at)) != std::string::npos; ++at) {
    size_t wa = text.find("width=\"", at), ha = text.find("height=\"", at);
    ASSERT_NE(wa, std::string::npos);
    ASSERT_NE(ha, std::string::npos);
    areas.push_back(std::strtol(text.c_str() + wa + 7, nullptr, 10) * std::strtol(text.c_str() + ha + 8, nullptr, 10));
  }
  EXPECT_EQ(areas.size(), 3u);
  for (long a : areas) EXPECT_LT(a, static_cast<long>(w) * h / 4) << "an image of a record's area, not of the page";

  pl::Surface fromPdf;
  if (RasterisePdf(pdf.c_str(), w, h, &fromPdf)) {
    pl::WriteSurfacePng(fromPdf, (L"picture_" + std::wstring(tag.begin(), tag.end()) + L"_pdf.png").c_str());
    EXPECT_LT(Mismatch(fromPdf, drawn), 0.03) << "PDF at " << dpi << " DPI";
  }
  DeleteEnhMetaFile(emf);
}

INSTANTIATE_TEST_SUITE_P(Dpi, TestPictureAtDpi, testing::Values(96, 144));

struct ShapeCase {
  const char* name;
  std::function<void(HDC)> draw;
  int images;  // <image> elements in the SVG: blits, brush tiles and what vector drawing cannot express
};
void PrintTo(const ShapeCase& c, std::ostream* os) { *os << c.name; }
class Shapes : public testing::TestWithParam<ShapeCase> {};

TEST_P(Shapes, SvgEqualsTheDirectDrawing) {
  const ShapeCase& c = GetParam();
  constexpr int kW = 120, kH = 80;
  MemDC direct(kW, kH, kWhite);
  c.draw(direct.dc());
  HENHMETAFILE emf = Record(kW, kH, c.draw);
  ASSERT_NE(emf, nullptr);
  std::string svg = std::string(c.name) + ".svg";
  std::wstring wsvg(svg.begin(), svg.end());
  ASSERT_TRUE(pl::automation::WriteMetaFileSvg(emf, wsvg.c_str()));
  pl::Surface back;
  ASSERT_TRUE(RasteriseSvg(svg.c_str(), kW, kH, &back));
  EXPECT_LT(Mismatch(back, Pixels(direct.dc())), 0.03) << c.name;
  std::string text = ReadAll(svg.c_str());
  int images = 0;
  for (size_t at = 0; (at = text.find("<image", at)) != std::string::npos; ++at) ++images;
  EXPECT_EQ(images, c.images) << c.name;
  DeleteEnhMetaFile(emf);
}

void With(HDC dc, HGDIOBJ obj, const std::function<void()>& f) {
  HGDIOBJ old = SelectObject(dc, obj);
  f();
  SelectObject(dc, old);
  DeleteObject(obj);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, Shapes,
    testing::Values(
        ShapeCase{"wide_polyline_caps_and_joins",
                  [](HDC dc) {
                    LOGBRUSH lb{BS_SOLID, kRed, 0};
                    With(dc, ExtCreatePen(PS_GEOMETRIC | PS_ENDCAP_FLAT | PS_JOIN_MITER, 7, &lb, 0, nullptr), [&] {
                      POINT p[4] = {{10, 70}, {40, 10}, {70, 70}, {110, 20}};
                      Polyline(dc, p, 4);
                    });
                  },
                  0},
        ShapeCase{"mapped_rectangles_and_text",
                  [](HDC dc) {
                    SetMapMode(dc, MM_ANISOTROPIC);
                    SetWindowExtEx(dc, 10, 10, nullptr);
                    SetViewportExtEx(dc, 20, 20, nullptr);
                    With(dc, CreateSolidBrush(kBlue), [&] { Rectangle(dc, 2, 2, 30, 20); });
                    LOGFONTW lf{};
                    lf.lfHeight = -7;
                    With(dc, CreateFontIndirectW(&lf), [&] { TextOutW(dc, 2, 22, L"SYS 120", 7); });
                  },
                  0},
        ShapeCase{"clipped_blit_and_pattern",
                  [](HDC dc) {
                    HRGN clip = CreateRectRgn(0, 0, 60, 80);
                    SelectClipRgn(dc, clip);
                    DeleteObject(clip);
                    MemDC src(16, 16, kRed);
                    SetPixel(src.dc(), 3, 3, kBlue);
                    StretchBlt(dc, 10, 10, 64, 64, src.dc(), 0, 0, 16, 16, SRCCOPY);
                    SelectClipRgn(dc, nullptr);
                    With(dc, CreateHatchBrush(HS_CROSS, kBlack), [&] { PatBlt(dc, 80, 0, 40, 80, PATCOPY); });
                  },
                  2},
        // Brush origins near the ends of the int range (a metafile from outside may set any):
        // the tiles lie where the direct drawing lays them.
        ShapeCase{"hatch_and_pattern_from_far_brush_origins",
                  [](HDC dc) {
                    SetBrushOrgEx(dc, std::numeric_limits<int>::max() - 2, std::numeric_limits<int>::min() + 3,
                                  nullptr);
                    With(dc, CreateHatchBrush(HS_DIAGCROSS, kBlue), [&] { PatBlt(dc, 4, 4, 50, 70, PATCOPY); });
                    SetBrushOrgEx(dc, std::numeric_limits<int>::min() + 1, std::numeric_limits<int>::max(), nullptr);
                    With(dc, CreateHatchBrush(HS_FDIAGONAL, kRed), [&] { PatBlt(dc, 64, 4, 50, 70, PATCOPY); });
                  },
                  2},
        ShapeCase{"xor_pen_over_a_fill",
                  [](HDC dc) {
                    With(dc, CreateSolidBrush(kBlue), [&] { PatBlt(dc, 0, 0, 120, 40, PATCOPY); });
                    SetROP2(dc, R2_XORPEN);
                    With(dc, CreatePen(PS_SOLID, 5, RGB(255, 255, 0)), [&] {
                      MoveToEx(dc, 10, 10, nullptr);
                      LineTo(dc, 110, 70);
                    });
                  },
                  1}),
    [](const testing::TestParamInfo<ShapeCase>& i) { return std::string(i.param.name); });

// Lines drawn one after another with one solid pen under one clip are written as one stroked
// path (a scatter plot's marks are one drawing operation each otherwise, and the vector
// library's time grows with the square of their number); a new pen, a new clip, a dashed pen
// or anything else drawn between them starts another. Rasterised, each picture equals the
// direct drawing.
struct LineRunCase {
  const char* name;
  std::function<void(HDC)> draw;
  int strokes;  // stroked <path> elements in the SVG
};
void PrintTo(const LineRunCase& c, std::ostream* os) { *os << c.name; }
class LineRuns : public testing::TestWithParam<LineRunCase> {};

int StrokedPaths(const std::string& svg) {
  int n = 0;
  for (size_t at = 0; (at = svg.find("<path style=\"fill:none;", at)) != std::string::npos; ++at) ++n;
  return n;
}

TEST_P(LineRuns, AreStrokedAsOnePathPerPenAndClip) {
  const LineRunCase& c = GetParam();
  constexpr int kW = 160, kH = 100;
  MemDC direct(kW, kH, kWhite);
  c.draw(direct.dc());
  HENHMETAFILE emf = Record(kW, kH, c.draw);
  ASSERT_NE(emf, nullptr);
  std::string svg = std::string("runs_") + c.name + ".svg";
  std::wstring wsvg(svg.begin(), svg.end());
  ASSERT_TRUE(pl::automation::WriteMetaFileSvg(emf, wsvg.c_str()));
  DeleteEnhMetaFile(emf);
  EXPECT_EQ(StrokedPaths(ReadAll(svg.c_str())), c.strokes) << c.name;
  pl::Surface back;
  ASSERT_TRUE(RasteriseSvg(svg.c_str(), kW, kH, &back));
  EXPECT_LT(Mismatch(back, Pixels(direct.dc())), 0.03) << c.name;
}

// Small Xs on a grid, as a scatter plot draws its points.
void Marks(HDC dc, int count, int left, int top) {
  for (int i = 0; i < count; ++i) {
    int x = left + (i % 15) * 9, y = top + (i / 15) * 9;
    MoveToEx(dc, x - 3, y + 3, nullptr);
    LineTo(dc, x + 4, y - 4);
    MoveToEx(dc, x - 3, y - 3, nullptr);
    LineTo(dc, x + 4, y + 4);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LineRuns,
    testing::Values(
        LineRunCase{"marks_of_one_pen",
                    [](HDC dc) { With(dc, CreatePen(PS_SOLID, 1, RGB(0, 160, 0)), [&] { Marks(dc, 150, 8, 8); }); }, 1},
        LineRunCase{"polylines_of_one_wide_pen",
                    [](HDC dc) {
                      With(dc, CreatePen(PS_SOLID, 3, kBlue), [&] {
                        POINT a[3] = {{10, 10}, {60, 40}, {110, 10}};
                        Polyline(dc, a, 3);
                        MoveToEx(dc, 10, 60, nullptr);
                        POINT b[2] = {{60, 90}, {110, 60}};
                        PolylineTo(dc, b, 2);
                        POINT c[5] = {{120, 10}, {150, 10}, {150, 40}, {120, 50}, {150, 90}};
                        DWORD counts[2] = {3, 2};
                        PolyPolyline(dc, c, counts, 2);
                      });
                    },
                    1},
        LineRunCase{"each_pen_its_own_run",
                    [](HDC dc) {
                      With(dc, CreatePen(PS_SOLID, 1, RGB(0, 160, 0)), [&] { Marks(dc, 30, 8, 8); });
                      With(dc, CreatePen(PS_SOLID, 1, kRed), [&] { Marks(dc, 30, 8, 30); });
                      With(dc, CreatePen(PS_SOLID, 1, RGB(0, 160, 0)), [&] { Marks(dc, 30, 8, 52); });
                    },
                    3},
        LineRunCase{"a_new_clip_starts_a_run",
                    [](HDC dc) {
                      With(dc, CreatePen(PS_SOLID, 1, kBlack), [&] {
                        Marks(dc, 45, 8, 8);
                        HRGN clip = CreateRectRgn(0, 0, 70, 100);
                        SelectClipRgn(dc, clip);
                        DeleteObject(clip);
                        Marks(dc, 45, 8, 50);
                        SelectClipRgn(dc, nullptr);
                      });
                    },
                    2},
        LineRunCase{"a_fill_between_lines_splits_them",
                    [](HDC dc) {
                      With(dc, CreatePen(PS_SOLID, 5, kBlue), [&] {
                        MoveToEx(dc, 10, 50, nullptr);
                        LineTo(dc, 150, 50);
                        RECT box{60, 20, 100, 80};
                        FillRect(dc, &box, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
                        MoveToEx(dc, 80, 10, nullptr);
                        LineTo(dc, 80, 90);
                      });
                    },
                    2},
        LineRunCase{"dashed_lines_each_their_own",
                    [](HDC dc) {
                      With(dc, CreatePen(PS_DASH, 1, kBlue), [&] {
                        SetBkMode(dc, TRANSPARENT);
                        for (int y = 20; y < 90; y += 30) {
                          MoveToEx(dc, 10 + y / 3, y, nullptr);
                          LineTo(dc, 150, y);
                        }
                      });
                    },
                    3}),
    [](const testing::TestParamInfo<LineRunCase>& i) { return std::string(i.param.name); });

// Lines of one pen gathered into a run keep their place among other pens' lines: where a
// later line crosses an earlier one of another colour, the later one shows on top, as drawn.
TEST(VectorSvg, LinesOfOnePenStayInTheirPlaceAmongOthers) {
  auto draw = [](HDC dc) {
    With(dc, CreatePen(PS_SOLID, 7, RGB(0, 160, 0)), [&] {
      MoveToEx(dc, 10, 30, nullptr);
      LineTo(dc, 110, 30);  // green across
    });
    With(dc, CreatePen(PS_SOLID, 7, kRed), [&] {
      MoveToEx(dc, 40, 5, nullptr);
      LineTo(dc, 40, 55);  // red over it
      MoveToEx(dc, 80, 5, nullptr);
      LineTo(dc, 80, 55);
    });
    With(dc, CreatePen(PS_SOLID, 7, RGB(0, 160, 0)), [&] {
      MoveToEx(dc, 60, 45, nullptr);
      LineTo(dc, 110, 45);  // green over the second red line
    });
  };
  HENHMETAFILE emf = Record(120, 60, draw);
  ASSERT_NE(emf, nullptr);
  ASSERT_TRUE(pl::automation::WriteMetaFileSvg(emf, L"runs_order.svg"));
  DeleteEnhMetaFile(emf);
  pl::Surface back;
  ASSERT_TRUE(RasteriseSvg("runs_order.svg", 120, 60, &back));
  auto at = [&](int x, int y) {
    const uint8_t* q = &back.pixels[(static_cast<size_t>(y) * back.width + x) * 3];
    return RGB(q[0], q[1], q[2]);
  };
  EXPECT_EQ(at(40, 30), kRed) << "the red line over the first green one";
  EXPECT_EQ(at(80, 30), kRed);
  EXPECT_EQ(at(80, 45), RGB(0, 160, 0)) << "the last green line over the red one";
  EXPECT_EQ(at(20, 30), RGB(0, 160, 0));
  EXPECT_EQ(at(80, 15), kRed);
}

// Shapes, a pattern fill, clipped text, a clip region and a blit whose corners lie at the ends
// of the int range (a metafile from outside may hold any coordinates) render as SVG: their
// sizes are worked out without overflowing.
TEST(VectorSvg, ShapesAtTheEndsOfTheCoordinateRangeRender) {
  constexpr int kMin = std::numeric_limits<int>::min(), kMax = std::numeric_limits<int>::max();
  HENHMETAFILE emf = Record(40, 30, [](HDC dc) {
    Rectangle(dc, kMin, 0, 2, 5);
    Ellipse(dc, kMin, kMin, kMax, 20);
    HGDIOBJ old = SelectObject(dc, GetStockObject(NULL_PEN));
    Rectangle(dc, kMin, kMin, kMin, 4);
    Rectangle(dc, 1, kMin, kMax, kMax);
    SelectObject(dc, old);
    RECT frame{kMin, 0, kMax, 10};
    FrameRect(dc, &frame, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    PatBlt(dc, kMax - 1, 0, kMax, 10, PATCOPY);
    RECT all{kMin, kMin, kMax, kMax};
    ExtTextOutW(dc, 2, 2, ETO_CLIPPED, &all, L"ABP", 3, nullptr);
    HRGN everywhere = CreateRectRgn(kMin, kMin, kMax, kMax);
    SelectClipRgn(dc, everywhere);
    DeleteObject(everywhere);
    Rectangle(dc, 1, 1, 5, 5);
    MemDC src(2, 2, kRed);
    StretchBlt(dc, 3, 3, kMax, kMax, src.dc(), 0, 0, 2, 2, SRCCOPY);
  });
  ASSERT_NE(emf, nullptr);
  EXPECT_TRUE(pl::automation::WriteMetaFileSvg(emf, L"ends_of_range.svg"));
  DeleteEnhMetaFile(emf);
}

// A dashed outline millions of pixels long (a damaged metafile's) is written cut to the picture:
// rasterised, its dashes and gaps fall where those of the same outline only a few periods
// long fall (the pattern's period is 24 pixels), along the segments, across the corner and where
// the line comes back into the picture.
// (Two segments of 2.4 million pixels: more dashes than a picture shows, within the range the
// vector library keeps coordinates exactly.)
TEST(VectorSvg, AVeryLongDashedLineHasItsDashesWhereTheyFall) {
  auto picture = [](int far) {
    return Record(60, 30, [far](HDC dc) {
      HPEN dashed = CreatePen(PS_DASH, 1, kBlue);
      HGDIOBJ old = SelectObject(dc, dashed);
      SetBkMode(dc, OPAQUE);
      SetBkColor(dc, kRed);
      // Across, down out of the picture, along below it, and back up into it.
      POINT pts[5] = {{-6 - 24 * far, 10}, {55, 10}, {55, 20 + 24 * far}, {40, 20 + 24 * far}, {40, 15}};
      Polyline(dc, pts, 5);
      SelectObject(dc, old);
      DeleteObject(dashed);
    });
  };
  HENHMETAFILE longOne = picture(100000), shortOne = picture(2);
  ASSERT_NE(longOne, nullptr);
  ASSERT_NE(shortOne, nullptr);
  ASSERT_TRUE(pl::automation::WriteMetaFileSvg(longOne, L"long_dashes.svg"));
  ASSERT_TRUE(pl::automation::WriteMetaFileSvg(shortOne, L"short_dashes.svg"));
  DeleteEnhMetaFile(longOne);
  DeleteEnhMetaFile(shortOne);
  pl::Surface l, s;
  ASSERT_TRUE(RasteriseSvg("long_dashes.svg", 60, 30, &l));
  ASSERT_TRUE(RasteriseSvg("short_dashes.svg", 60, 30, &s));
  auto map = [](const pl::Surface& x) {
    std::string o;
    for (int y = 0; y < x.height; ++y) {
      for (int i = 0; i < x.width; ++i) {
        const uint8_t* q = &x.pixels[(static_cast<size_t>(y) * x.width + i) * 3];
        o += q[2] > 200 && q[0] < 80 ? 'b' : q[0] > 200 && q[2] < 80 ? 'r' : q[0] > 200 && q[2] > 200 ? '.' : '?';
      }
      o += '\n';
    }
    return o;
  };
  EXPECT_EQ(map(l), map(s));
  // Both carry dashes and gaps: a wrong phase would show.
  size_t blue = 0, red = 0;
  for (size_t i = 0; i + 2 < l.pixels.size(); i += 3) {
    blue += l.pixels[i] < 80 && l.pixels[i + 2] > 200;
    red += l.pixels[i] > 200 && l.pixels[i + 2] < 80;
  }
  EXPECT_GT(blue, 30u);
  EXPECT_GT(red, 8u);
}

// A metafile whose frame stretches its few pixels over hundreds of metres asks for glyphs far
// larger than the font engine can make: the SVG is written without them, and text drawn
// afterwards in the same process still shows (the font stays usable).
// Text runs keep their clips and their order: a run cut by its own box or the DC's clip shows
// nothing beyond it, whether the SVG clips it or, for a run wholly inside, draws it unclipped;
// a run's background band shows where it runs past its opaque box; a fill drawn after text
// covers it.
// Rasterised, each picture equals the direct drawing, and the area the clips keep clear is
// white.
struct TextRunCase {
  const char* name;
  std::function<void(HDC)> draw;
  RECT clear;  // must stay white (may be empty)
};
void PrintTo(const TextRunCase& c, std::ostream* os) { *os << c.name; }
class TextRuns : public testing::TestWithParam<TextRunCase> {};

HFONT TextFontOf(int height, int escapement = 0) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfEscapement = escapement;
  return CreateFontIndirectW(&lf);
}

TEST_P(TextRuns, KeepTheirClipsAndOrder) {
  const TextRunCase& c = GetParam();
  constexpr int kW = 120, kH = 60;
  MemDC direct(kW, kH, kWhite);
  c.draw(direct.dc());
  HENHMETAFILE emf = Record(kW, kH, c.draw);
  ASSERT_NE(emf, nullptr);
  std::string svg = std::string("text_") + c.name + ".svg";
  std::wstring wsvg(svg.begin(), svg.end());
  ASSERT_TRUE(pl::automation::WriteMetaFileSvg(emf, wsvg.c_str()));
  DeleteEnhMetaFile(emf);
  pl::Surface back;
  ASSERT_TRUE(RasteriseSvg(svg.c_str(), kW, kH, &back));
  const pl::Surface drawn = Pixels(direct.dc());
  EXPECT_LT(Mismatch(back, drawn), 0.03) << c.name;
  int inked = 0, stray = 0;
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const uint8_t* p = back.pixels.data() + (static_cast<size_t>(y) * kW + x) * 3;
      const bool white = p[0] > 250 && p[1] > 250 && p[2] > 250;
      if (!white) ++inked;
      if (!white && x >= c.clear.left && x < c.clear.right && y >= c.clear.top && y < c.clear.bottom) ++stray;
    }
  EXPECT_GT(inked, 20) << c.name << ": the text shows";
  EXPECT_EQ(stray, 0) << c.name << ": nothing beyond the clips";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, TextRuns,
    testing::Values(
        TextRunCase{"cut_by_its_box",
                    [](HDC dc) {
                      SetBkColor(dc, RGB(255, 255, 200));
                      With(dc, TextFontOf(-14), [&] {
                        RECT box{10, 10, 40, 30};
                        ExtTextOutW(dc, 10, 12, ETO_CLIPPED | ETO_OPAQUE, &box, L"1234567890", 10, nullptr);
                      });
                    },
                    RECT{41, 0, 120, 60}},
        TextRunCase{"cut_by_the_clip_region",
                    [](HDC dc) {
                      SetBkMode(dc, TRANSPARENT);
                      IntersectClipRect(dc, 0, 0, 120, 18);
                      With(dc, TextFontOf(-16), [&] { TextOutW(dc, 8, 8, L"Pa 120/80", 9); });
                    },
                    RECT{0, 19, 120, 60}},
        TextRunCase{"cells_inside_their_boxes",
                    [](HDC dc) {
                      With(dc, TextFontOf(-11), [&] {
                        for (int row = 0; row < 4; ++row) {
                          RECT box{6, 4 + row * 13, 70, 16 + row * 13};
                          ExtTextOutW(dc, box.left, box.top, ETO_CLIPPED | ETO_OPAQUE, &box, L"0.3280", 6, nullptr);
                        }
                      });
                    },
                    RECT{72, 0, 120, 60}},
        TextRunCase{"turned_and_cut_by_its_box",
                    [](HDC dc) {
                      SetBkMode(dc, TRANSPARENT);
                      With(dc, TextFontOf(-14, 450), [&] {
                        RECT box{10, 5, 50, 55};
                        ExtTextOutW(dc, 12, 50, ETO_CLIPPED, &box, L"ABCDEFGHIJ", 10, nullptr);
                      });
                    },
                    RECT{51, 0, 120, 60}},
        TextRunCase{"a_band_past_its_opaque_box",
                    [](HDC dc) {
                      With(dc, TextFontOf(-14), [&] {
                        SetBkColor(dc, RGB(255, 255, 0));
                        RECT box{4, 4, 30, 24};
                        ExtTextOutW(dc, 4, 6, ETO_OPAQUE, &box, L"SYS 120", 7, nullptr);
                      });
                    },
                    RECT{0, 30, 120, 60}},
        TextRunCase{"a_fill_after_the_text_covers_it",
                    [](HDC dc) {
                      SetBkMode(dc, TRANSPARENT);
                      With(dc, TextFontOf(-16), [&] {
                        TextOutW(dc, 6, 6, L"8888", 4);
                        TextOutW(dc, 6, 30, L"8888", 4);
                        RECT cover{0, 0, 120, 26};
                        HBRUSH blue = CreateSolidBrush(kBlue);
                        FillRect(dc, &cover, blue);
                        DeleteObject(blue);
                        TextOutW(dc, 60, 30, L"88", 2);
                      });
                    },
                    RECT{0, 52, 120, 60}}),
    [](const testing::TestParamInfo<TextRunCase>& i) { return std::string(i.param.name); });

TEST(VectorSvg, TextTooLargeForTheFontEngineLeavesTheFontUsable) {
  auto draw = [](HDC dc) {
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 3, 2, L"Hi", 2);
  };
  MemDC before(40, 20, kWhite);
  draw(before.dc());
  ASSERT_NE(before.Picture().find('#'), std::string::npos);

  HENHMETAFILE recorded = Record(40, 20, draw);
  ASSERT_NE(recorded, nullptr);
  std::vector<BYTE> bits(GetEnhMetaFileBits(recorded, 0, nullptr));
  ASSERT_EQ(GetEnhMetaFileBits(recorded, static_cast<UINT>(bits.size()), bits.data()), bits.size());
  DeleteEnhMetaFile(recorded);
  // The frame's right and bottom edges (0.01 mm), after the eight bytes of the magic.
  const int32_t right = 33554432, bottom = 838861848;
  std::memcpy(&bits[16], &right, 4);
  std::memcpy(&bits[20], &bottom, 4);
  HENHMETAFILE huge = SetEnhMetaFileBits(static_cast<UINT>(bits.size()), bits.data());
  ASSERT_NE(huge, nullptr);
  // A frame that large is no page at all: refused before any glyph is made.
  EXPECT_FALSE(pl::automation::WriteMetaFileSvg(huge, L"huge_text.svg"));
  DeleteEnhMetaFile(huge);
  // Glyphs as large from the font itself, in a frame of the picture's size: the run is left out.
  HENHMETAFILE bigFont = Record(40, 20, [](HDC dc) {
    LOGFONTW lf{};
    lf.lfHeight = -60000;
    std::wcscpy(lf.lfFaceName, L"MS Shell Dlg 2");
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(dc, font);
    SetBkMode(dc, TRANSPARENT);
    TextOutW(dc, 3, 2, L"Hi", 2);
    SelectObject(dc, old);
    DeleteObject(font);
  });
  ASSERT_NE(bigFont, nullptr);
  EXPECT_TRUE(pl::automation::WriteMetaFileSvg(bigFont, L"huge_text.svg"));
  DeleteEnhMetaFile(bigFont);

  MemDC after(40, 20, kWhite);
  draw(after.dc());
  EXPECT_EQ(after.Picture(), before.Picture());
}

TEST(VectorPdf, MetafilePdfIsVectorDrawingOfTheFrameSize) {
  HENHMETAFILE emf = Record(96, 48, [](HDC dc) {
    With(dc, CreateSolidBrush(kRed), [&] { Ellipse(dc, 10, 10, 80, 40); });
  });
  ASSERT_TRUE(pl::automation::WriteMetaFilePdf(emf, L"ellipse.pdf"));
  std::string pdf = ReadAll("ellipse.pdf");
  EXPECT_EQ(pdf.find("/Subtype /Image"), std::string::npos) << "no picture of pixels";
  // 96 x 48 pixels at 96 DPI: one inch by half an inch.
  size_t box = pdf.find("/MediaBox [ 0 0 ");
  ASSERT_NE(box, std::string::npos);
  char* end = nullptr;
  double wpt = std::strtod(pdf.c_str() + box + 16, &end);
  double hpt = std::strtod(end, nullptr);
  EXPECT_NEAR(wpt, 72, 0.1);
  EXPECT_NEAR(hpt, 36, 0.1);
  DeleteEnhMetaFile(emf);
}

// The page a metafile's frame asks for is bounded before it is made: wider or taller than a PDF
// page may be, or more pixels at the fallback resolution (300 per inch) than a bitmap may have,
// and the file is refused, whatever the pixels are (a damaged frame of a small picture).
TEST(VectorFiles, AFrameTooLargeForAPageIsRefused) {
  struct Case {
    LONG width, height;  // the frame, 0.01 mm
    bool written;
  } const cases[] = {
      {2540, 1270, true},        // an inch by half an inch
      {50000, 50000, true},      // 50 cm square: 35 M pixels at 300 per inch
      {100000, 100000, false},   // a metre square: 139 M pixels
      {600000, 100, false},      // six metres wide: past 14400 pt
      {100, 40000000, false},    // 400 m tall
  };
  for (const Case& c : cases) {
    RECT frame{0, 0, c.width, c.height};
    HDC mdc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    With(mdc, CreateSolidBrush(kRed), [&] { Ellipse(mdc, 10, 10, 80, 40); });
    HENHMETAFILE emf = CloseEnhMetaFile(mdc);
    for (const wchar_t* path : {L"framed.svg", L"framed.pdf"}) {
      std::remove("framed.svg");
      std::remove("framed.pdf");
      std::wstring error;
      const bool pdf = path[7] == L'p';
      const bool ok = pdf ? pl::automation::WriteMetaFilePdf(emf, path, &error)
                          : pl::automation::WriteMetaFileSvg(emf, path, &error);
      EXPECT_EQ(ok, c.written) << c.width << " x " << c.height << (pdf ? " pdf" : " svg");
      if (!c.written) {
        EXPECT_EQ(error, L"the metafile's picture is too large");
        EXPECT_FALSE(std::ifstream(pdf ? "framed.pdf" : "framed.svg").good()) << "no file left";
      }
    }
    DeleteEnhMetaFile(emf);
  }
}

}  // namespace
