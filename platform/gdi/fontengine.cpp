// The font engine: DejaVu Sans through FreeType (metrics, advances) and Cairo (glyph drawing).
#include "fontengine.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_TRUETYPE_TABLES_H
#include FT_ADVANCES_H
#include FT_OUTLINE_H

#include <cmath>
#include <cstdio>
#include <unordered_map>
#include <vector>

namespace pl::gdi {

struct FaceData {
  FT_Face metrics = nullptr;  // used for tables and advances only
  cairo_font_face_t* cairo = nullptr;
  int upem = 2048;
  int winAscent = 0, winDescent = 0;
  int hheaAscent = 0, hheaDescent = 0, lineGap = 0;
  int avgWidth = 0, maxAdvance = 0;
  int underlinePosition = 0, underlineThickness = 0;
  int strikePosition = 0, strikeSize = 0;
  struct Glyph {
    unsigned index;
    int advance;  // font units
    // The outline's control box in font units from the glyph's origin, y up; it holds every
    // point the outline covers. `ink` is false for a glyph without an outline (a blank).
    bool ink = false;
    int xMin = 0, yMin = 0, xMax = 0, yMax = 0;
  };
  std::unordered_map<uint32_t, Glyph> glyphs;
  const Glyph* latin[256] = {};  // the first 256 characters' entries of `glyphs`, once looked up

  const Glyph& Lookup(wchar_t c) {
    uint32_t code = static_cast<uint32_t>(c);
    if (code < 256 && latin[code]) return *latin[code];
    auto it = glyphs.find(code);
    if (it != glyphs.end()) return it->second;
    Glyph g{FT_Get_Char_Index(metrics, code), 0};
    FT_Fixed adv = 0;
    if (FT_Get_Advance(metrics, g.index, FT_LOAD_NO_SCALE, &adv) == 0) g.advance = static_cast<int>(adv);
    if (FT_Load_Glyph(metrics, g.index, FT_LOAD_NO_SCALE) == 0 && metrics->glyph->format == FT_GLYPH_FORMAT_OUTLINE &&
        metrics->glyph->outline.n_points > 0) {
      FT_BBox box;
      FT_Outline_Get_CBox(&metrics->glyph->outline, &box);
      g.ink = true;
      g.xMin = static_cast<int>(box.xMin), g.yMin = static_cast<int>(box.yMin);
      g.xMax = static_cast<int>(box.xMax), g.yMax = static_cast<int>(box.yMax);
    }
    const Glyph& stored = glyphs.emplace(code, g).first->second;
    if (code < 256) latin[code] = &stored;
    return stored;
  }
};

namespace {

// The largest glyph, in output units per em, given to Cairo (half of what FreeType can make).
constexpr double kLargestGlyphSize = 32768;
constexpr const char* kRegularPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";

FT_Library Library() {
  static FT_Library lib = nullptr;
  static bool tried = false;
  if (!tried) {
    tried = true;
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
  }
  return lib;
}

FaceData* LoadFace(const char* path) {
  FT_Library lib = Library();
  if (!lib) return nullptr;
  FT_Face m = nullptr, c = nullptr;
  if (FT_New_Face(lib, path, 0, &m) != 0) {
    std::fprintf(stderr, "GDI: cannot load the font file %s (install fonts-dejavu-core)\n", path);
    return nullptr;
  }
  if (FT_New_Face(lib, path, 0, &c) != 0) {
    FT_Done_Face(m);
    return nullptr;
  }
  FaceData* f = new FaceData;
  f->metrics = m;
  f->cairo = cairo_ft_font_face_create_for_ft_face(c, FT_LOAD_NO_HINTING);
  f->upem = m->units_per_EM > 0 ? m->units_per_EM : 2048;
  const TT_OS2* os2 = static_cast<const TT_OS2*>(FT_Get_Sfnt_Table(m, FT_SFNT_OS2));
  const TT_HoriHeader* hhea = static_cast<const TT_HoriHeader*>(FT_Get_Sfnt_Table(m, FT_SFNT_HHEA));
  const TT_Postscript* post = static_cast<const TT_Postscript*>(FT_Get_Sfnt_Table(m, FT_SFNT_POST));
  if (hhea) {
    f->hheaAscent = hhea->Ascender;
    f->hheaDescent = hhea->Descender;
    f->lineGap = hhea->Line_Gap;
    f->maxAdvance = hhea->advance_Width_Max;
  }
  if (os2) {
    f->winAscent = os2->usWinAscent;
    f->winDescent = os2->usWinDescent;
    f->avgWidth = os2->xAvgCharWidth;
    f->strikePosition = os2->yStrikeoutPosition;
    f->strikeSize = os2->yStrikeoutSize;
  } else {
    f->winAscent = f->hheaAscent;
    f->winDescent = -f->hheaDescent;
  }
  if (post) {
    f->underlinePosition = static_cast<FT_Short>(post->underlinePosition);
    f->underlineThickness = static_cast<FT_Short>(post->underlineThickness);
  }
  return f;
}

FaceData* Face(bool bold) {
  static FaceData* faces[2] = {};
  static bool tried[2] = {};
  int i = bold ? 1 : 0;
  if (!tried[i]) {
    tried[i] = true;
    faces[i] = LoadFace(bold ? kBoldPath : kRegularPath);
  }
  return faces[i];
}

// units * ppem / upem rounded half up, for non-negative units.
int Scale(int units, int ppem, int upem) {
  int64_t v = static_cast<int64_t>(units) * ppem;
  if (v >= 0) return static_cast<int>((2 * v + upem) / (2 * static_cast<int64_t>(upem)));
  return -static_cast<int>((-2 * v + upem) / (2 * static_cast<int64_t>(upem)));
}

cairo_font_options_t* FontOptions() {
  static cairo_font_options_t* opts = nullptr;
  if (!opts) {
    opts = cairo_font_options_create();
    cairo_font_options_set_antialias(opts, CAIRO_ANTIALIAS_GRAY);
    cairo_font_options_set_hint_style(opts, CAIRO_HINT_STYLE_NONE);
    cairo_font_options_set_hint_metrics(opts, CAIRO_HINT_METRICS_OFF);
  }
  return opts;
}

}  // namespace

TextFont Realize(const LOGFONTW& lf) {
  TextFont t;
  bool bold = lf.lfWeight >= FW_SEMIBOLD;
  t.face = Face(bold);
  t.weight = bold ? FW_BOLD : FW_NORMAL;
  t.charSet = lf.lfCharSet == DEFAULT_CHARSET ? ANSI_CHARSET : lf.lfCharSet;
  t.underline = lf.lfUnderline != 0;
  t.strikeOut = lf.lfStrikeOut != 0;
  t.escapement = lf.lfEscapement % 3600;
  if (!t.face) return t;
  const FaceData& f = *t.face;
  int cell = f.winAscent + f.winDescent;
  if (cell <= 0) cell = f.upem;
  // A positive height asks for the cell, a negative one for the em; 0 means a 16-pixel cell.
  long long h = lf.lfHeight == 0 ? 16 : lf.lfHeight;
  int ppem;
  if (h > 0)
    ppem = static_cast<int>((2 * h * f.upem + cell) / (2LL * cell));
  else
    ppem = h < -4096 ? 4096 : static_cast<int>(-h);
  if (ppem < 1) ppem = 1;
  if (ppem > 4096) ppem = 4096;
  t.ppem = ppem;
  t.ascent = Scale(f.winAscent, ppem, f.upem);
  t.descent = Scale(f.winDescent, ppem, f.upem);
  t.height = t.ascent + t.descent;
  t.internalLeading = t.height - ppem;
  int ext = (f.hheaAscent - f.hheaDescent + f.lineGap) - (f.winAscent + f.winDescent);
  t.externalLeading = ext > 0 ? Scale(ext, ppem, f.upem) : 0;
  t.aveCharWidth = Scale(f.avgWidth, ppem, f.upem);
  t.maxCharWidth = Scale(f.maxAdvance, ppem, f.upem);
  int thick = Scale(f.underlineThickness, ppem, f.upem);
  t.underlineHeight = thick < 1 ? 1 : thick;
  int below = Scale(-f.underlinePosition, ppem, f.upem);
  // At least one row below the baseline, clear of the glyphs' overshoot.
  t.underlineTop = t.ascent + (below < 1 ? 1 : below);
  if (t.underlineTop + t.underlineHeight > t.height) t.underlineTop = t.height - t.underlineHeight;
  int sthick = Scale(f.strikeSize, ppem, f.upem);
  t.strikeHeight = sthick < 1 ? 1 : sthick;
  t.strikeTop = t.ascent - Scale(f.strikePosition, ppem, f.upem);
  return t;
}

int Advance(const TextFont& font, wchar_t c) {
  if (!font.face) return 0;
  return Scale(font.face->Lookup(c).advance, font.ppem, font.face->upem);
}

void FillTextMetrics(const TextFont& t, TEXTMETRICW* tm) {
  Display d = CurrentDisplay();
  *tm = TEXTMETRICW{};
  tm->tmHeight = t.height;
  tm->tmAscent = t.ascent;
  tm->tmDescent = t.descent;
  tm->tmInternalLeading = t.internalLeading;
  tm->tmExternalLeading = t.externalLeading;
  tm->tmAveCharWidth = t.aveCharWidth;
  tm->tmMaxCharWidth = t.maxCharWidth;
  tm->tmWeight = t.weight;
  tm->tmOverhang = 0;
  tm->tmDigitizedAspectX = d.dpiX;
  tm->tmDigitizedAspectY = d.dpiY;
  tm->tmFirstChar = 0x20;
  tm->tmLastChar = 0xFFFC;
  tm->tmDefaultChar = 0x1F;
  tm->tmBreakChar = 0x20;
  tm->tmItalic = 0;
  tm->tmUnderlined = t.underline ? 1 : 0;
  tm->tmStruckOut = t.strikeOut ? 1 : 0;
  tm->tmPitchAndFamily = TMPF_FIXED_PITCH | TMPF_VECTOR | TMPF_TRUETYPE | FF_SWISS;
  tm->tmCharSet = t.charSet;
}

void DrawGlyphs(Canvas& cv, const TextFont& font, int ox, int oy, const wchar_t* text, const int* pens, int n,
                COLORREF color) {
  if (!font.face || !font.face->cairo || n <= 0) return;
  double angle = font.escapement * M_PI / 1800.0;
  double ca = std::cos(angle), sa = std::sin(angle);
  int total = pens[n];
  int pad = font.ppem / 2 + 2;
  // The glyphs' box along the baseline, turned by the escapement, in device space.
  double bx[4] = {static_cast<double>(pens[0] < 0 ? pens[0] : 0) - pad, static_cast<double>(total) + pad,
                  static_cast<double>(total) + pad, static_cast<double>(pens[0] < 0 ? pens[0] : 0) - pad};
  double by[4] = {static_cast<double>(-font.ascent - pad), static_cast<double>(-font.ascent - pad),
                  static_cast<double>(font.descent + pad), static_cast<double>(font.descent + pad)};
  double minx = 1e300, miny = 1e300, maxx = -1e300, maxy = -1e300;
  for (int i = 0; i < 4; ++i) {
    double x = ox + bx[i] * ca + by[i] * sa;
    double y = oy - bx[i] * sa + by[i] * ca;
    minx = std::fmin(minx, x), maxx = std::fmax(maxx, x);
    miny = std::fmin(miny, y), maxy = std::fmax(maxy, y);
  }
  // Each edge is held within +-1e9 on both sides (a box far outside the device, or one of NaNs,
  // must not overflow the conversion).
  auto edge = [](double v) { return std::fmin(std::fmax(v, -1e9), 1e9); };
  RECT box{static_cast<LONG>(std::floor(edge(minx))), static_cast<LONG>(std::floor(edge(miny))),
           static_cast<LONG>(std::ceil(edge(maxx))), static_cast<LONG>(std::ceil(edge(maxy)))};
  RECT area = Intersect(box, cv.clip());
  if (RectEmpty(area)) return;
  int w = area.right - area.left, h = area.bottom - area.top;

  cairo_surface_t* mask = cairo_image_surface_create(CAIRO_FORMAT_A8, w, h);
  if (cairo_surface_status(mask) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(mask);
    return;
  }
  cairo_t* cr = cairo_create(mask);
  cairo_set_font_face(cr, font.face->cairo);
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, font.ppem, font.ppem);
  if (font.escapement != 0) cairo_matrix_rotate(&m, -angle);
  cairo_set_font_matrix(cr, &m);
  cairo_set_font_options(cr, FontOptions());
  cairo_set_source_rgba(cr, 0, 0, 0, 1);
  // Only the glyphs whose outline reaches the area: the rest draw nothing in it, and a run far
  // longer than what can be seen (a long title in a narrow box) costs what it shows.
  const double scale = static_cast<double>(font.ppem) / font.face->upem;
  const double margin = 2.0;  // anti-aliasing touches at most a pixel beyond the outline
  std::vector<cairo_glyph_t> glyphs;
  for (int k = 0; k < n; ++k) {
    const FaceData::Glyph& g = font.face->Lookup(text[k]);
    if (!g.ink) continue;
    const double gx = ox + pens[k] * ca - area.left, gy = oy - pens[k] * sa - area.top;
    // The outline's box turned with the baseline, relative to the area.
    double x0 = HUGE_VAL, y0 = HUGE_VAL, x1 = -HUGE_VAL, y1 = -HUGE_VAL;
    for (double u : {g.xMin * scale, g.xMax * scale})
      for (double v : {-g.yMax * scale, -g.yMin * scale}) {
        const double x = gx + u * ca + v * sa, y = gy - u * sa + v * ca;
        x0 = std::fmin(x0, x), x1 = std::fmax(x1, x), y0 = std::fmin(y0, y), y1 = std::fmax(y1, y);
      }
    if (x1 < -margin || y1 < -margin || x0 > w + margin || y0 > h + margin) continue;
    glyphs.push_back(cairo_glyph_t{g.index, gx, gy});
  }
  if (!glyphs.empty()) cairo_show_glyphs(cr, glyphs.data(), static_cast<int>(glyphs.size()));
  cairo_destroy(cr);
  cairo_surface_flush(mask);

  const unsigned char* data = cairo_image_surface_get_data(mask);
  int stride = cairo_image_surface_get_stride(mask);
  for (int y = 0; y < h; ++y) {
    const unsigned char* row = data + static_cast<size_t>(y) * stride;
    for (int x = 0; x < w; ++x)
      if (row[x]) cv.Blend(area.left + x, area.top + y, color, row[x]);
  }
  cairo_surface_destroy(mask);
}

bool SetGlyphFont(cairo_t* cr, const TextFont& font) {
  if (!font.face || !font.face->cairo) return false;
  const double angle = font.escapement * M_PI / 1800.0;
  cairo_matrix_t m;
  cairo_matrix_init_scale(&m, font.ppem, font.ppem);
  if (font.escapement != 0) cairo_matrix_rotate(&m, -angle);
  // The glyphs' size on the output: FreeType makes no glyph of 65536 units per em or more, and
  // Cairo then puts the font face into an error state for good (no text at all afterwards).
  // Such a run (a picture stretched over hundreds of metres) is left out.
  cairo_matrix_t ctm, onOutput;
  cairo_get_matrix(cr, &ctm);
  cairo_matrix_multiply(&onOutput, &m, &ctm);
  const double size = std::hypot(std::hypot(onOutput.xx, onOutput.xy), std::hypot(onOutput.yx, onOutput.yy));
  if (!std::isfinite(size) || size > kLargestGlyphSize) return false;
  cairo_set_font_face(cr, font.face->cairo);
  cairo_set_font_matrix(cr, &m);
  cairo_set_font_options(cr, FontOptions());
  return true;
}

void AppendGlyphs(const TextFont& font, double ox, double oy, const wchar_t* text, const int* pens, int n,
                  std::vector<cairo_glyph_t>* glyphs) {
  if (!font.face || n <= 0) return;
  const double angle = font.escapement * M_PI / 1800.0;
  const double ca = std::cos(angle), sa = std::sin(angle);
  for (int k = 0; k < n; ++k)
    glyphs->push_back(cairo_glyph_t{font.face->Lookup(text[k]).index, ox + pens[k] * ca, oy - pens[k] * sa});
}

void ShowGlyphs(cairo_t* cr, const TextFont& font, double ox, double oy, const wchar_t* text, const int* pens, int n) {
  if (n <= 0 || !SetGlyphFont(cr, font)) return;
  std::vector<cairo_glyph_t> glyphs;
  glyphs.reserve(static_cast<size_t>(n));
  AppendGlyphs(font, ox, oy, text, pens, n, &glyphs);
  cairo_show_glyphs(cr, glyphs.data(), n);
}

bool GlyphsInkBox(const TextFont& font, double ox, double oy, const wchar_t* text, const int* pens, int n,
                  double* box) {
  if (!font.face || n <= 0) return false;
  const double angle = font.escapement * M_PI / 1800.0;
  const double ca = std::cos(angle), sa = std::sin(angle);
  const double scale = static_cast<double>(font.ppem) / font.face->upem;
  double minx = HUGE_VAL, miny = HUGE_VAL, maxx = -HUGE_VAL, maxy = -HUGE_VAL;
  for (int k = 0; k < n; ++k) {
    const FaceData::Glyph& g = font.face->Lookup(text[k]);
    if (!g.ink) continue;
    // The box's corners along the turned baseline (u) and across it (v, down), in device pixels.
    const double us[2] = {pens[k] + g.xMin * scale, pens[k] + g.xMax * scale};
    const double vs[2] = {-g.yMax * scale, -g.yMin * scale};
    for (double u : us)
      for (double v : vs) {
        const double x = ox + u * ca + v * sa, y = oy - u * sa + v * ca;
        minx = std::fmin(minx, x), maxx = std::fmax(maxx, x);
        miny = std::fmin(miny, y), maxy = std::fmax(maxy, y);
      }
  }
  if (!(minx <= maxx && miny <= maxy)) {
    box[0] = box[1] = box[2] = box[3] = 0;
    return true;
  }
  box[0] = minx, box[1] = miny, box[2] = maxx, box[3] = maxy;
  return true;
}

TextSink*& CurrentTextSink() {
  thread_local TextSink* sink = nullptr;
  return sink;
}

}  // namespace pl::gdi
