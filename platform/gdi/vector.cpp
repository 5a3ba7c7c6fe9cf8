// Vector output: metafile records drawn on a Cairo context (SVG and PDF pictures, print pages).
//
// The records are replayed on a DC that follows the recorded device's state (mapping, objects,
// colours, clip, current position). Before a drawing record is played there, its shapes are
// drawn on Cairo from that state: lines and outlines stroked with the pen's width, dashes, caps
// and joins; fills with the brush (hatched and pattern brushes as tiles repeating from the brush
// origin); text as the glyphs of its font (handed over by the text calls); blits as images.
// Coordinates are device pixels, a pixel's centre at +0.5, as the rasteriser has them.
// Lines of one solid pen that follow one another under one clip are stroked as one path: a
// scatter plot's thousands of marks become one drawing operation instead of thousands. Text
// runs are clipped only where their glyphs or bands reach a clip's edge, and unclipped runs of
// one font and colour are shown together; on a printer's page white text boxes over paper that
// nothing has been drawn on are left out (a table's page: hundreds of boxed cells).
//
// What vector drawing cannot express is painted from pixels: when the records hold any such
// call, they are also played on a raster copy of the picture, and each such record paints the
// pixels it changed there as an image. Those records are: ROP2 other than R2_COPYPEN for lines,
// shapes and PaintRgn; blits other than SRCCOPY; PatBlt other than PATCOPY, BLACKNESS and
// WHITENESS; TransparentBlt, AlphaBlend and MaskBlt; InvertRect, InvertRgn, DrawFocusRect;
// FrameRgn; DrawFrameControl.
#include "vector.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "fontengine.h"
#include "gdi_internal.h"

namespace pl::gdi {
namespace {

// More dashes in one stroke than any picture shows: such a stroke is cut to the visible area.
constexpr double kMostDashes = 100000;

// A rectangle's width and height in doubles: a metafile's coordinates may lie anywhere in the
// int range, where the int differences overflow.
double Width(const RECT& r) { return static_cast<double>(r.right) - r.left; }
double Height(const RECT& r) { return static_cast<double>(r.bottom) - r.top; }

void SetColor(cairo_t* cr, COLORREF c) {
  cairo_set_source_rgb(cr, GetRValue(c) / 255.0, GetGValue(c) / 255.0, GetBValue(c) / 255.0);
}

int I(const MetaRecord& r, size_t i) { return i < r.ints.size() ? r.ints[i] : 0; }

bool IsDrawing(MetaOp op) {
  switch (op) {
    case MetaOp::LineTo:
    case MetaOp::Rectangle:
    case MetaOp::SetPixel:
    case MetaOp::Polyline:
    case MetaOp::PolylineTo:
    case MetaOp::PolyPolyline:
    case MetaOp::PolyPolygon:
    case MetaOp::Ellipse:
    case MetaOp::RoundRect:
    case MetaOp::FillRect:
    case MetaOp::FrameRect:
    case MetaOp::FillRgn:
    case MetaOp::PaintRgn:
    case MetaOp::Blt:
    case MetaOp::PatBlt: return true;
    default: return false;
  }
}

bool IsText(MetaOp op) { return op == MetaOp::TextOut || op == MetaOp::DrawText; }

bool VectorPatBlt(DWORD rop) { return rop == PATCOPY || rop == BLACKNESS || rop == WHITENESS; }

// Whether the record is painted from pixels, given the DC's ROP2 when it is played.
bool NeedsPixels(const MetaRecord& r, int rop2) {
  switch (r.op) {
    case MetaOp::InvertRect:
    case MetaOp::FocusRect:
    case MetaOp::InvertRgn:
    case MetaOp::FrameRgn:
    case MetaOp::FrameControl:
    case MetaOp::MaskBlt: return true;
    case MetaOp::LineTo:
    case MetaOp::Polyline:
    case MetaOp::PolylineTo:
    case MetaOp::PolyPolyline:
    case MetaOp::PolyPolygon:
    case MetaOp::Rectangle:
    case MetaOp::Ellipse:
    case MetaOp::RoundRect:
    case MetaOp::PaintRgn: return rop2 != R2_COPYPEN;
    case MetaOp::Blt: return I(r, 0) != 0 || static_cast<DWORD>(I(r, 9)) != SRCCOPY;
    case MetaOp::PatBlt: return !VectorPatBlt(static_cast<DWORD>(I(r, 4)));
    default: return false;
  }
}

bool AnyNeedsPixels(const std::vector<MetaRecord>& records) {
  for (const MetaRecord& r : records) {
    if (r.op == MetaOp::Rop2 && I(r, 0) != R2_COPYPEN) return true;
    if (NeedsPixels(r, R2_COPYPEN)) return true;
  }
  return false;
}

// A brush as a record carries it (style, colour, hatch, pattern size, monochrome; pixels in
// the blob from blobAt).
Brush RecordBrush(const MetaRecord& r, size_t at, size_t blobAt) {
  Brush b;
  b.type = OBJ_BRUSH;
  b.style = static_cast<UINT>(I(r, at));
  b.color = static_cast<COLORREF>(I(r, at + 1));
  b.hatch = I(r, at + 2);
  if (b.style == BS_PATTERN) {
    int w = I(r, at + 3), h = I(r, at + 4);
    if (w <= 0 || h <= 0 || w > 4096 || h > 4096 || blobAt + static_cast<size_t>(w) * h * 4 > r.blob.size()) {
      b.style = BS_NULL;
      return b;
    }
    b.patternWidth = w;
    b.patternHeight = h;
    b.patternMono = I(r, at + 5) != 0;
    b.pattern.resize(static_cast<size_t>(w) * h);
    for (size_t i = 0; i < b.pattern.size(); ++i) std::memcpy(&b.pattern[i], r.blob.data() + blobAt + i * 4, 4);
  } else if (b.style != BS_SOLID && b.style != BS_HATCHED) {
    b.style = BS_NULL;
  }
  return b;
}

class VectorPlayer final : public TextSink {
 public:
  VectorPlayer(cairo_t* cr, const std::vector<MetaRecord>& records, SIZE device, int dpiX, int dpiY, bool whitePage)
      : cr_(cr), records_(records), device_(device), painted_(whitePage, device) {
    if (AnyNeedsPixels(records)) {
      // The raster copy: a top-down 32-bpp DIB section on white.
      BITMAPINFO bi{};
      bi.bmiHeader = BITMAPINFOHEADER{sizeof(BITMAPINFOHEADER), device.cx, -device.cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
      void* bits = nullptr;
      bitmap_ = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (bitmap_) {
        state_ = CreateCompatibleDC(nullptr);
        oldBitmap_ = SelectObject(state_, bitmap_);
        PatBlt(state_, 0, 0, device.cx, device.cy, WHITENESS);
        pixels_ = static_cast<uint8_t*>(bits);
      }
    }
    if (!state_) state_ = NewStateDC(device, dpiX, dpiY);
    if (state_) player_ = std::make_unique<RecordPlayer>(state_, 0, 0);
  }
  ~VectorPlayer() {
    player_.reset();
    if (bitmap_) {
      SelectObject(state_, oldBitmap_);
      DeleteObject(bitmap_);
    }
    if (state_) DeleteDC(state_);
  }

  void Run() {
    if (!player_) return;
    Lock lock;
    for (const MetaRecord& r : records_) {
      DC* dc = FindDC(state_);
      if (!dc) return;
      if (pixels_ && NeedsPixels(r, dc->state.rop2)) {
        FlushGlyphs();
        FlushLines();
        PlayFromPixels(r);
        continue;
      }
      if (IsDrawing(r.op)) FlushGlyphs();
      if (IsDrawing(r.op) && !BatchLines(r, dc)) {
        FlushLines();
        cairo_save(cr_);
        ApplyClip(dc);
        Draw(r, dc);
        cairo_restore(cr_);
      }
      if (IsText(r.op)) {
        FlushLines();
        // The run's bands and glyphs are clipped each as it needs (see Clipped).
        textDC_ = dc;
        cover_.valid = false;
        CurrentTextSink() = this;
        player_->Play(r);
        CurrentTextSink() = nullptr;
        textDC_ = nullptr;
      } else {
        player_->Play(r);
      }
    }
    FlushGlyphs();
    FlushLines();
  }

  // ---- Text ----
  // A table's cells are many short runs, each with its own clip box and an opaque box behind it:
  // a run's band or glyphs that lie wholly inside every clip are drawn without one, a band that
  // paints over its run's opaque box in the box's colour is left out, and so is a white band on
  // a printer's untouched paper; unclipped glyphs wait to be shown with the runs after them
  // until something else is drawn. What is drawn is the same; what the output holds per run is
  // a fraction (every clip and colour is a state change of its own in a PDF or SVG file).
  void Band(const double* xs, const double* ys, COLORREF color) override {
    const Box b = QuadBox(xs, ys);
    if (cover_.valid && cover_.color == color && (Inside(b, cover_.box) || (clip && Inside(ToBox(*clip), cover_.box))))
      return;  // inside the run's box, painted in this colour already and not drawn over since
    // An upright band without a clip of its own (a run's opaque box) paints the box within the
    // DC's clips, which clip the run's later bands too.
    const bool upright = xs[0] == xs[3] && xs[1] == xs[2] && ys[0] == ys[1] && ys[2] == ys[3];
    if (painted_.Blank(b, color)) {
      // White on the page's paper where nothing has been drawn yet: a table's cell boxes.
      if (upright && !clip) cover_ = Cover{true, color, b};
      return;
    }
    FlushGlyphs();
    const bool clipped = Clipped(b);
    if (clipped) {
      cairo_save(cr_);
      ApplyClip(textDC_);
      OwnClip();
    }
    cairo_move_to(cr_, xs[0], ys[0]);
    for (int i = 1; i < 4; ++i) cairo_line_to(cr_, xs[i], ys[i]);
    cairo_close_path(cr_);
    SetColor(cr_, color);
    if (!IsWhite(color)) painted_.Add(b);
    cairo_fill(cr_);
    if (clipped) cairo_restore(cr_);
    if (upright && !clip) cover_ = Cover{true, color, b};
  }
  void Glyphs(const TextFont& font, int ox, int oy, const wchar_t* text, const int* pens, int n,
              COLORREF color) override {
    cover_.valid = false;
    double ink[4];
    if (!GlyphsInkBox(font, ox, oy, text, pens, n, ink)) return;
    // A pixel beyond the outlines' box: the edge pixels' coverage stays inside it. Glyphs
    // without outlines (blanks) paint nothing and need no clip.
    const bool blank = !(ink[0] < ink[2] || ink[1] < ink[3]);
    const bool clipped = !blank && Clipped(Box{ink[0] - 1, ink[1] - 1, ink[2] + 1, ink[3] + 1});
    if (!blank) painted_.Add(Box{ink[0] - 1, ink[1] - 1, ink[2] + 1, ink[3] + 1});
    if (!clipped) {
      // Unclipped runs of one font and colour that follow one another are shown together.
      if (!glyphs_.run.empty() && !(glyphs_.face == font.face && glyphs_.ppem == font.ppem &&
                                    glyphs_.escapement == font.escapement && glyphs_.color == color))
        FlushGlyphs();
      if (glyphs_.run.empty()) glyphs_.font = font, glyphs_.face = font.face, glyphs_.ppem = font.ppem,
                               glyphs_.escapement = font.escapement, glyphs_.color = color;
      AppendGlyphs(font, ox, oy, text, pens, n, &glyphs_.run);
      return;
    }
    FlushGlyphs();
    cairo_save(cr_);
    ApplyClip(textDC_);
    OwnClip();
    SetColor(cr_, color);
    ShowGlyphs(cr_, font, ox, oy, text, pens, n);
    cairo_restore(cr_);
  }

 private:
  struct Box {
    double left, top, right, bottom;
  };
  // The box a text run's band painted in `color`, when nothing has been drawn over it since.
  struct Cover {
    bool valid = false;
    COLORREF color = 0;
    Box box{};
  };

  // Text runs gathered to be shown as one: each glyph shown is an operation of its own in
  // Cairo's output (recorded, then played twice when the page is written), and a table's page
  // is hundreds of short runs of one font.
  struct GlyphBatch {
    TextFont font;
    const FaceData* face = nullptr;
    int ppem = 0, escapement = 0;
    COLORREF color = 0;
    std::vector<cairo_glyph_t> run;
  };

  void FlushGlyphs() {
    if (glyphs_.run.empty()) return;
    cairo_save(cr_);
    if (SetGlyphFont(cr_, glyphs_.font)) {
      SetColor(cr_, glyphs_.color);
      cairo_show_glyphs(cr_, glyphs_.run.data(), static_cast<int>(glyphs_.run.size()));
    }
    cairo_restore(cr_);
    glyphs_.run.clear();
  }

  static bool IsWhite(COLORREF c) { return (c & 0xFFFFFF) == 0xFFFFFF; }

  // On a printer's page, which starts as white paper: the boxes that hold everything drawn on
  // it in another colour than white, kept by bands of rows so that a box is checked against its
  // neighbours only. A white box that meets none of them paints nothing that shows.
  class Painted {
   public:
    Painted(bool whitePage, SIZE device)
        : on_(whitePage), rows_(whitePage ? static_cast<size_t>(device.cy) / kRows + 1 : 0), device_(device) {}

    void Add(const Box& b) {
      if (!on_ || !(b.left < b.right && b.top < b.bottom)) return;
      if (++boxes_ > kMostBoxes) {
        on_ = false;  // a page of that much drawing keeps its white boxes
        return;
      }
      const auto [first, last] = Rows(b);
      for (size_t i = first; i <= last; ++i) rows_[i].push_back(b);
    }
    // Whether a band of `color` within `b` would paint white on paper alone.
    bool Blank(const Box& b, COLORREF color) const {
      if (!on_ || !IsWhite(color)) return false;
      if (!(b.left >= 0 && b.top >= 0 && b.right <= device_.cx && b.bottom <= device_.cy)) return false;
      const auto [first, last] = Rows(b);
      for (size_t i = first; i <= last; ++i)
        for (const Box& p : rows_[i])
          if (p.left < b.right && b.left < p.right && p.top < b.bottom && b.top < p.bottom) return false;
      return true;
    }
    // What the next fill, stroke or paint of the current path on `cr` can reach: the path's
    // box widened by `margin` on each side, within the clip.
    void AddPath(cairo_t* cr, double margin) {
      if (!on_) return;
      double x0, y0, x1, y1, c0, d0, c1, d1;
      cairo_path_extents(cr, &x0, &y0, &x1, &y1);
      cairo_clip_extents(cr, &c0, &d0, &c1, &d1);
      Add(Box{std::fmax(x0 - margin, c0), std::fmax(y0 - margin, d0), std::fmin(x1 + margin, c1),
              std::fmin(y1 + margin, d1)});
    }

   private:
    static constexpr int kRows = 64;  // device rows per band
    static constexpr size_t kMostBoxes = 1 << 16;
    std::pair<size_t, size_t> Rows(const Box& b) const {
      const double last = static_cast<double>(rows_.size() - 1);
      auto row = [&](double y) { return static_cast<size_t>(std::clamp(std::floor(y / kRows), 0.0, last)); };
      return {row(b.top), row(b.bottom)};
    }
    bool on_;
    std::vector<std::vector<Box>> rows_;
    size_t boxes_ = 0;
    SIZE device_;
  };

  // A stroke's reach beyond its path: half the width, times the miter limit at sharp joins,
  // and a pixel for the edges' coverage.
  double StrokeMargin() const {
    const double half = cairo_get_line_width(cr_) / 2;
    const double joins = cairo_get_line_join(cr_) == CAIRO_LINE_JOIN_MITER ? std::max(cairo_get_miter_limit(cr_), 1.5)
                                                                             : 1.5;
    return half * joins + 1;
  }

  static Box ToBox(const RECT& r) {
    return Box{static_cast<double>(r.left), static_cast<double>(r.top), static_cast<double>(r.right),
               static_cast<double>(r.bottom)};
  }
  static Box QuadBox(const double* xs, const double* ys) {
    Box b{xs[0], ys[0], xs[0], ys[0]};
    for (int i = 1; i < 4; ++i) {
      b.left = std::fmin(b.left, xs[i]), b.right = std::fmax(b.right, xs[i]);
      b.top = std::fmin(b.top, ys[i]), b.bottom = std::fmax(b.bottom, ys[i]);
    }
    return b;
  }
  static bool Inside(const Box& a, const Box& b) {
    return a.left >= b.left && a.right <= b.right && a.top >= b.top && a.bottom <= b.bottom;
  }
  // Whether the region holds every pixel of the box: the rows it spans run through touching
  // bands, each with a span over the box's columns.
  static bool RegionHolds(const RegionData& region, const Box& b) {
    const double left = std::floor(b.left), right = std::ceil(b.right);
    double row = std::floor(b.top);
    const double end = std::ceil(b.bottom);
    for (const pl::gdi::Band& band : region.bands()) {
      if (row >= end) break;
      if (band.bottom <= row) continue;
      if (band.top > row) return false;
      bool spanned = false;
      for (const Span& s : band.spans)
        if (s.left <= left && s.right >= right) spanned = true;
      if (!spanned) return false;
      row = band.bottom;
    }
    return row >= end;
  }
  // Whether a text run's band or glyphs within `b` need the clips (the DC's drawable area, its
  // clip region and the run's own clip) set, that is: are not wholly inside them.
  bool Clipped(const Box& b) const {
    if (!textDC_) return false;
    if (!(b.left < b.right && b.top < b.bottom)) return false;  // nothing is painted
    if (!Inside(b, ToBox(DeviceBounds(textDC_)))) return true;
    if (clip && !Inside(b, ToBox(*clip))) return true;
    return textDC_->state.clip && !RegionHolds(*textDC_->state.clip, b);
  }

  void OwnClip() {
    if (!clip) return;
    RectPath(*clip);
    cairo_clip(cr_);
  }

  void ApplyClip(const DC* dc) { ClipTo(DeviceBounds(dc), dc->state.clip.get()); }

  // The device's drawable area `b` and the application's clip, when there is one.
  void ClipTo(const RECT& b, const RegionData* clip) {
    cairo_rectangle(cr_, b.left, b.top, b.right - b.left, b.bottom - b.top);
    cairo_clip(cr_);
    if (clip) {
      std::vector<RECT> rects = clip->Rects();
      if (rects.empty()) cairo_rectangle(cr_, 0, 0, 0, 0);
      for (const RECT& e : rects) RectPath(e);
      cairo_clip(cr_);
    }
  }

  // The record played on the raster copy; the pixels it changed are painted as an image.
  void PlayFromPixels(const MetaRecord& r) {
    size_t stride = static_cast<size_t>(device_.cx) * 4, size = stride * device_.cy;
    std::vector<uint8_t> before(pixels_, pixels_ + size);
    player_->Play(r);
    int x0 = device_.cx, y0 = device_.cy, x1 = -1, y1 = -1;
    for (int y = 0; y < device_.cy; ++y) {
      const uint8_t* a = before.data() + y * stride;
      const uint8_t* b = pixels_ + y * stride;
      if (std::memcmp(a, b, stride) == 0) continue;
      for (int x = 0; x < device_.cx; ++x)
        if (std::memcmp(a + x * 4, b + x * 4, 3) != 0) {
          x0 = std::min(x0, x), x1 = std::max(x1, x);
          y0 = std::min(y0, y), y1 = std::max(y1, y);
        }
    }
    if (x1 < x0) return;
    int w = x1 - x0 + 1, h = y1 - y0 + 1;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      return;
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    int istride = cairo_image_surface_get_stride(img);
    for (int y = 0; y < h; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * istride);
      const uint8_t* a = before.data() + (y0 + y) * stride + x0 * 4;
      const uint8_t* b = pixels_ + (y0 + y) * stride + x0 * 4;
      for (int x = 0; x < w; ++x) {
        bool changed = std::memcmp(a + x * 4, b + x * 4, 3) != 0;
        // Blue, green, red in the DIB; opaque where changed, clear elsewhere.
        row[x] = changed ? 0xFF000000u | uint32_t{b[x * 4 + 2]} << 16 | uint32_t{b[x * 4 + 1]} << 8 | b[x * 4] : 0;
      }
    }
    cairo_surface_mark_dirty(img);
    cairo_save(cr_);
    painted_.Add(Box{static_cast<double>(x0), static_cast<double>(y0), static_cast<double>(x0) + w,
                     static_cast<double>(y0) + h});
    cairo_set_source_surface(cr_, img, x0, y0);
    cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
    cairo_paint(cr_);
    cairo_restore(cr_);
    cairo_surface_destroy(img);
  }

  // ---- Pens and brushes ----
  struct Stroke {
    double width = 1;
    double offset = 0.5;  // where a line through a pixel's coordinate lies: its centre, or between rows
  };

  // A pen as Cairo strokes it on the DC's device.
  struct PenSpec {
    bool null = true;
    double width = 1;
    double offset = 0.5;
    bool cosmetic = true;
    cairo_line_cap_t cap = CAIRO_LINE_CAP_BUTT;
    cairo_line_join_t join = CAIRO_LINE_JOIN_MITER;
    std::vector<double> dashes;
    COLORREF color = 0;

    bool operator==(const PenSpec&) const = default;
  };

  static PenSpec PenOf(const DC* dc) {
    PenSpec spec;
    const Pen* p = dc->state.pen;
    int style = p->style & PS_STYLE_MASK;
    if (style == PS_NULL) return spec;
    spec.null = false;
    bool cosmetic = p->cosmetic || (!p->geometric && p->width <= 1);
    double w = cosmetic ? 1 : std::max(1, DeviceLengthX(dc, p->width));
    spec.width = w;
    spec.offset = static_cast<int>(w) % 2 ? 0.5 : 0.0;
    spec.cosmetic = cosmetic;
    if (cosmetic) {
      switch (style) {
        case PS_DOT:
        case PS_ALTERNATE: spec.dashes = {1, 1}; break;
        case PS_DASH: spec.dashes = {18, 6}; break;
        case PS_DASHDOT: spec.dashes = {9, 6, 3, 6}; break;
        case PS_DASHDOTDOT: spec.dashes = {9, 3, 3, 3, 3, 3}; break;
        default: break;
      }
    } else {
      switch (style) {
        case PS_DASH: spec.dashes = {3 * w, w}; break;
        case PS_DOT: spec.dashes = {w, w}; break;
        case PS_DASHDOT: spec.dashes = {3 * w, w, w, w}; break;
        case PS_DASHDOTDOT: spec.dashes = {3 * w, w, w, w, w, w}; break;
        default: break;
      }
      spec.cap = p->endCap == PS_ENDCAP_FLAT     ? CAIRO_LINE_CAP_BUTT
                 : p->endCap == PS_ENDCAP_SQUARE ? CAIRO_LINE_CAP_SQUARE
                                                 : CAIRO_LINE_CAP_ROUND;
      spec.join = p->join == PS_JOIN_BEVEL   ? CAIRO_LINE_JOIN_BEVEL
                  : p->join == PS_JOIN_MITER ? CAIRO_LINE_JOIN_MITER
                                             : CAIRO_LINE_JOIN_ROUND;
    }
    spec.color = p->color;
    return spec;
  }

  // Sets the pen as Cairo's stroke.
  void ApplyPen(const PenSpec& spec) {
    cairo_set_line_width(cr_, spec.width);
    cairo_set_line_cap(cr_, spec.cap);
    cairo_set_line_join(cr_, spec.join);
    if (!spec.cosmetic) cairo_set_miter_limit(cr_, 10);
    dashed_ = !spec.dashes.empty();
    dashes_ = spec.dashes;
    cairo_set_dash(cr_, spec.dashes.data(), static_cast<int>(spec.dashes.size()), 0);
    penColor_ = spec.color;
  }

  // Sets the DC's pen as Cairo's stroke; false for a null pen.
  bool SetPen(const DC* dc, Stroke* st) {
    PenSpec spec = PenOf(dc);
    if (spec.null) return false;
    st->width = spec.width;
    st->offset = spec.offset;
    ApplyPen(spec);
    return true;
  }

  // Strokes the current path with the pen set; in OPAQUE mode a dashed pen's gaps get the
  // background colour.
  void StrokePath(const DC* dc) {
    if (dashed_ && StrokeFarDashes(dc)) return;
    StrokeAsSet(dc);
  }

  // A dashed path of more dashes than any picture shows (a line millions of pixels long, from
  // a damaged metafile) makes Cairo work out every dash, in time and memory. Such a path is
  // stroked a segment at a time, each cut to the visible area with the dash pattern carried on
  // to where the cut begins, so the dashes fall where they would. True when stroked so.
  bool StrokeFarDashes(const DC* dc) {
    double period = 0;
    for (double d : dashes_) period += d;
    if (!(period > 0)) return false;
    cairo_path_t* path = cairo_copy_path_flat(cr_);
    if (path->status != CAIRO_STATUS_SUCCESS) {
      cairo_path_destroy(path);
      return false;
    }
    auto each = [&](auto&& segment) {
      double sx = 0, sy = 0, cx = 0, cy = 0;
      for (int i = 0; i < path->num_data; i += path->data[i].header.length) {
        const cairo_path_data_t& d = path->data[i];
        if (d.header.type == CAIRO_PATH_MOVE_TO) {
          sx = cx = path->data[i + 1].point.x, sy = cy = path->data[i + 1].point.y;
          segment(true, 0, 0, 0, 0);
        } else if (d.header.type == CAIRO_PATH_LINE_TO) {
          double x = path->data[i + 1].point.x, y = path->data[i + 1].point.y;
          segment(false, cx, cy, x, y);
          cx = x, cy = y;
        } else if (d.header.type == CAIRO_PATH_CLOSE_PATH) {
          segment(false, cx, cy, sx, sy);
          cx = sx, cy = sy;
        }
      }
    };
    double total = 0;
    each([&](bool, double ax, double ay, double bx, double by) { total += std::hypot(bx - ax, by - ay); });
    if (!(total / period > kMostDashes)) {
      cairo_path_destroy(path);
      return false;
    }
    // The visible area: the clip within the picture (paths are in the picture's pixels).
    double x0, y0, x1, y1;
    cairo_clip_extents(cr_, &x0, &y0, &x1, &y1);
    x0 = std::max(x0, 0.0), y0 = std::max(y0, 0.0);
    x1 = std::min(x1, static_cast<double>(device_.cx)), y1 = std::min(y1, static_cast<double>(device_.cy));
    const double margin = cairo_get_line_width(cr_) + 2;
    x0 -= margin, y0 -= margin, x1 += margin, y1 += margin;
    cairo_new_path(cr_);
    // Visible pieces that follow on from each other are stroked as one run, keeping their joins.
    double along = 0;  // the length of the subpath so far, where the dash pattern stands
    bool open = false, joined = false;
    double runOffset = 0;
    auto flush = [&] {
      if (!open) return;
      cairo_set_dash(cr_, dashes_.data(), static_cast<int>(dashes_.size()), runOffset);
      StrokeAsSet(dc);
      open = false;
    };
    each([&](bool start, double ax, double ay, double bx, double by) {
      if (start) {
        flush();
        along = 0;
        joined = false;
        return;
      }
      const double dx = bx - ax, dy = by - ay, len = std::hypot(dx, dy);
      // The part of the segment inside the box, as [t0, t1] along it.
      double t0 = 0, t1 = 1;
      auto cut = [&](double p, double q) {  // keeps where p * t <= q
        if (p == 0) return q >= 0;
        double t = q / p;
        if (p < 0) t0 = std::max(t0, t);
        else t1 = std::min(t1, t);
        return t0 <= t1;
      };
      if (len > 0 && cut(-dx, ax - x0) && cut(dx, x1 - ax) && cut(-dy, ay - y0) && cut(dy, y1 - ay) && t0 < t1) {
        if (open && joined && t0 == 0) {
          cairo_line_to(cr_, ax + t1 * dx, ay + t1 * dy);
        } else {
          flush();
          cairo_move_to(cr_, ax + t0 * dx, ay + t0 * dy);
          cairo_line_to(cr_, ax + t1 * dx, ay + t1 * dy);
          runOffset = std::fmod(along + t0 * len, period);
          open = true;
        }
        joined = t1 == 1;
      } else if (len > 0) {
        flush();
        joined = false;
      }
      along += len;
    });
    flush();
    cairo_set_dash(cr_, dashes_.data(), static_cast<int>(dashes_.size()), 0);
    cairo_path_destroy(path);
    return true;
  }

  void StrokeAsSet(const DC* dc) {
    if (dashed_ && dc->state.bkMode == OPAQUE) {
      cairo_save(cr_);
      cairo_set_dash(cr_, nullptr, 0, 0);
      SetColor(cr_, dc->state.bkColor);
      if (!IsWhite(dc->state.bkColor)) painted_.AddPath(cr_, StrokeMargin());
      cairo_stroke_preserve(cr_);
      cairo_restore(cr_);
    }
    SetColor(cr_, penColor_);
    if (!IsWhite(penColor_)) painted_.AddPath(cr_, StrokeMargin());
    cairo_stroke(cr_);
  }

  // Sets the brush as Cairo's source; false for a null brush.
  bool SetBrush(const DC* dc, const Brush* b) {
    if (!b || b->style == BS_NULL || (b->style != BS_SOLID && b->style != BS_HATCHED && b->style != BS_PATTERN))
      return false;
    if (b->style == BS_SOLID) {
      SetColor(cr_, b->color);
      return true;
    }
    int w = b->style == BS_HATCHED ? 8 : b->patternWidth, h = b->style == BS_HATCHED ? 8 : b->patternHeight;
    if (w <= 0 || h <= 0) return false;
    // The tile's pixel (x, y) is the brush's at org + (x, y); an origin congruent to the DC's modulo
    // the tile gives the same pixels without the sums leaving the int range (an origin near its end).
    const POINT dcOrg = dc->state.brushOrg;
    const POINT org{Mod(dcOrg.x, w), Mod(dcOrg.y, h)};
    cairo_surface_t* tile;
    if (cairo_surface_get_type(cairo_get_target(cr_)) == CAIRO_SURFACE_TYPE_SVG) {
      // SVG: the tile as an image (Cairo's SVG output does not free recorded tiles).
      tile = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
      if (cairo_surface_status(tile) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(tile);
        return false;
      }
      cairo_surface_flush(tile);
      unsigned char* data = cairo_image_surface_get_data(tile);
      int stride = cairo_image_surface_get_stride(tile);
      for (int y = 0; y < h; ++y) {
        auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
        for (int x = 0; x < w; ++x) {
          COLORREF c;
          row[x] = BrushColorAt(dc, b, org.x + x, org.y + y, &c)
                       ? 0xFF000000u | uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c)
                       : 0;
        }
      }
      cairo_surface_mark_dirty(tile);
    } else {
      // The tile as vector drawing: a run of equal pixels is one rectangle.
      cairo_rectangle_t extents{0, 0, static_cast<double>(w), static_cast<double>(h)};
      tile = cairo_recording_surface_create(CAIRO_CONTENT_COLOR_ALPHA, &extents);
      cairo_t* tc = cairo_create(tile);
      for (int y = 0; y < h; ++y)
        for (int x = 0; x < w;) {
          COLORREF c;
          if (!BrushColorAt(dc, b, org.x + x, org.y + y, &c)) {
            ++x;
            continue;
          }
          int run = 1;
          COLORREF next;
          while (x + run < w && BrushColorAt(dc, b, org.x + x + run, org.y + y, &next) && next == c) ++run;
          cairo_rectangle(tc, x, y, run, 1);
          SetColor(tc, c);
          cairo_fill(tc);
          x += run;
        }
      cairo_destroy(tc);
    }
    cairo_pattern_t* pat = cairo_pattern_create_for_surface(tile);
    cairo_surface_destroy(tile);
    cairo_pattern_set_extend(pat, CAIRO_EXTEND_REPEAT);
    cairo_pattern_set_filter(pat, CAIRO_FILTER_NEAREST);
    cairo_matrix_t m;
    cairo_matrix_init_translate(&m, -org.x, -org.y);
    cairo_pattern_set_matrix(pat, &m);
    cairo_set_source(cr_, pat);
    cairo_pattern_destroy(pat);
    return true;
  }

  void FillWith(const DC* dc, const Brush* b, bool preserve = false) {
    if (SetBrush(dc, b)) {
      if (!(b->style == BS_SOLID && IsWhite(b->color))) painted_.AddPath(cr_, 1);
      if (preserve)
        cairo_fill_preserve(cr_);
      else
        cairo_fill(cr_);
    } else if (!preserve) {
      cairo_new_path(cr_);
    }
  }

  POINT Dev(const DC* dc, int x, int y) const { return ToDevice(dc, x, y); }

  void RectPath(const RECT& r) { cairo_rectangle(cr_, r.left, r.top, Width(r), Height(r)); }

  void EllipsePath(double cx, double cy, double rx, double ry) {
    if (rx <= 0 || ry <= 0) return;
    cairo_save(cr_);
    cairo_translate(cr_, cx, cy);
    cairo_scale(cr_, rx, ry);
    cairo_new_sub_path(cr_);
    cairo_arc(cr_, 0, 0, 1, 0, 2 * M_PI);
    cairo_close_path(cr_);
    cairo_restore(cr_);
  }

  void RoundRectPath(double l, double t, double r, double b, double rx, double ry) {
    if (r <= l || b <= t) return;
    rx = std::min(rx, (r - l) / 2), ry = std::min(ry, (b - t) / 2);
    if (rx <= 0 || ry <= 0) {
      cairo_rectangle(cr_, l, t, r - l, b - t);
      return;
    }
    auto corner = [&](double cx, double cy, double a0) {
      cairo_save(cr_);
      cairo_translate(cr_, cx, cy);
      cairo_scale(cr_, rx, ry);
      cairo_arc(cr_, 0, 0, 1, a0, a0 + M_PI / 2);
      cairo_restore(cr_);
    };
    cairo_new_sub_path(cr_);
    corner(r - rx, t + ry, -M_PI / 2);
    corner(r - rx, b - ry, 0);
    corner(l + rx, b - ry, M_PI / 2);
    corner(l + rx, t + ry, M_PI);
    cairo_close_path(cr_);
  }

  // Lines through the points (device), stroked with the pen.
  void StrokeLine(const DC* dc, const std::vector<POINT>& pts) {
    Stroke st;
    if (pts.size() < 2 || !SetPen(dc, &st)) return;
    cairo_move_to(cr_, pts[0].x + st.offset, pts[0].y + st.offset);
    for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr_, pts[i].x + st.offset, pts[i].y + st.offset);
    StrokePath(dc);
  }

  std::vector<POINT> Points(const DC* dc, const MetaRecord& r, size_t from, size_t count) const {
    std::vector<POINT> p;
    p.reserve(count);
    for (size_t i = 0; i < count; ++i) p.push_back(Dev(dc, I(r, from + 2 * i), I(r, from + 2 * i + 1)));
    return p;
  }

  // Counts of a PolyPolyline/PolyPolygon record starting at `at` (n, counts...); false when
  // the record does not hold that many points.
  static bool Counts(const MetaRecord& r, size_t at, std::vector<size_t>* counts) {
    int64_t n = I(r, at);
    if (n < 0 || static_cast<size_t>(n) > r.ints.size()) return false;
    size_t total = 0;
    for (size_t i = 0; i < static_cast<size_t>(n); ++i) {
      int c = I(r, at + 1 + i);
      if (c < 0 || static_cast<size_t>(c) > r.ints.size()) return false;
      counts->push_back(static_cast<size_t>(c));
      total += static_cast<size_t>(c);
    }
    return total * 2 <= r.ints.size() - at - 1 - static_cast<size_t>(n);
  }

  void DrawRegionRects(const DC* dc, const MetaRecord& r, size_t from, const Brush* b) {
    for (size_t i = from; i + 3 < r.ints.size(); i += 4)
      RectPath(Normalized(ToDevice(dc, RECT{r.ints[i], r.ints[i + 1], r.ints[i + 2], r.ints[i + 3]})));
    FillWith(dc, b);
  }

  void DrawShape(const DC* dc, MetaOp op, const MetaRecord& r) {
    RECT d = Normalized(ToDevice(dc, RECT{I(r, 0), I(r, 1), I(r, 2), I(r, 3)}));
    Stroke st;
    cairo_save(cr_);
    bool pen = SetPen(dc, &st);
    cairo_restore(cr_);
    double w = pen ? st.width : 0;
    if (op == MetaOp::Rectangle) {
      // The brush fills the inside; without a pen one pixel less on the right and bottom.
      RECT fill = pen || RectEmpty(d) ? d : RECT{d.left, d.top, d.right - 1, d.bottom - 1};
      if (!RectEmpty(fill)) {
        RectPath(fill);
        FillWith(dc, dc->state.brush);
      }
      if (!pen) return;
      SetPen(dc, &st);
      bool inside = (dc->state.pen->style & PS_STYLE_MASK) == PS_INSIDEFRAME && w > 1;
      double in = inside ? w / 2 : 0.5;
      cairo_rectangle(cr_, d.left + in, d.top + in, Width(d) - 2 * in, Height(d) - 2 * in);
      StrokePath(dc);
      return;
    }
    double cx = (static_cast<double>(d.left) + d.right) / 2.0, cy = (static_cast<double>(d.top) + d.bottom) / 2.0;
    double rx = Width(d) / 2.0, ry = Height(d) / 2.0;
    double in = pen ? w / 2 : 0;
    auto path = [&](double inset) {
      if (op == MetaOp::Ellipse) {
        EllipsePath(cx, cy, rx - inset, ry - inset);
      } else {
        double crx = DeviceLengthX(dc, I(r, 4)) / 2.0, cry = DeviceLengthY(dc, I(r, 5)) / 2.0;
        RoundRectPath(d.left + inset, d.top + inset, d.right - inset, d.bottom - inset, crx - inset, cry - inset);
      }
    };
    path(0);
    FillWith(dc, dc->state.brush);
    if (!pen) return;
    SetPen(dc, &st);
    path(in);
    StrokePath(dc);
  }

  void DrawBlit(const DC* dc, const MetaRecord& r) {
    int sw = I(r, 11), sh = I(r, 12);
    if (sw <= 0 || sh <= 0 || r.blob.size() != static_cast<size_t>(sw) * sh * 4) return;
    bool mono = I(r, 13) != 0;
    cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, sw, sh);
    if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
      cairo_surface_destroy(img);
      return;
    }
    cairo_surface_flush(img);
    unsigned char* data = cairo_image_surface_get_data(img);
    int stride = cairo_image_surface_get_stride(img);
    COLORREF fore = dc->state.textColor, back = dc->state.bkColor;
    for (int y = 0; y < sh; ++y) {
      auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
      const uint8_t* p = r.blob.data() + static_cast<size_t>(y) * sw * 4;
      for (int x = 0; x < sw; ++x) {
        const uint8_t* q = p + x * 4;
        if (mono) {
          // Black takes the text colour, white the background colour.
          COLORREF c = q[0] ? back : fore;
          row[x] = uint32_t{GetRValue(c)} << 16 | uint32_t{GetGValue(c)} << 8 | GetBValue(c);
        } else {
          row[x] = uint32_t{q[2]} << 16 | uint32_t{q[1]} << 8 | q[0];
        }
      }
    }
    cairo_surface_mark_dirty(img);
    // The far corner in 64 bits, kept at the coordinate range's ends.
    POINT a = Dev(dc, I(r, 1), I(r, 2)), b = Dev(dc, SaturatedCoordinate(int64_t{I(r, 1)} + I(r, 3)),
                                                 SaturatedCoordinate(int64_t{I(r, 2)} + I(r, 4)));
    int srcW = I(r, 7), srcH = I(r, 8);
    if (a.x != b.x && a.y != b.y && srcW != 0 && srcH != 0) {
      RectPath(Normalized(RECT{a.x, a.y, b.x, b.y}));
      cairo_clip(cr_);
      cairo_translate(cr_, a.x, a.y);
      cairo_scale(cr_, (static_cast<double>(b.x) - a.x) / srcW, (static_cast<double>(b.y) - a.y) / srcH);
      cairo_set_source_surface(cr_, img, -I(r, 5), -I(r, 6));
      cairo_pattern_set_filter(cairo_get_source(cr_), CAIRO_FILTER_NEAREST);
      painted_.Add(ToBox(Normalized(RECT{a.x, a.y, b.x, b.y})));
      cairo_paint(cr_);
    }
    cairo_surface_destroy(img);
  }

  // ---- Lines stroked together ----
  // Lines of one solid pen that follow one another under one clip are stroked as one path:
  // each stroke is a drawing operation of its own in the output, and Cairo's SVG and PDF
  // surfaces take a time that grows with the square of a page's operations (a scatter plot of
  // thousands of marks took most of a picture's time). Each record's lines stay a subpath of
  // their own, with their own caps and no joins to the next, as when stroked one by one.
  struct LineBatch {
    bool open = false;
    PenSpec pen;
    RECT bounds{};
    std::shared_ptr<const RegionData> clip;
    std::vector<POINT> points;  // the subpaths one after another (device)
    std::vector<size_t> counts;  // the points of each subpath
  };

  static bool SameRect(const RECT& a, const RECT& b) {
    return a.left == b.left && a.top == b.top && a.right == b.right && a.bottom == b.bottom;
  }

  bool SameClip(const RECT& bounds, const std::shared_ptr<const RegionData>& clip) const {
    if (!SameRect(bounds, batch_.bounds)) return false;
    if (clip == batch_.clip) return true;
    if (!clip || !batch_.clip) return false;
    std::vector<RECT> a = clip->Rects(), b = batch_.clip->Rects();
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), SameRect);
  }

  void AddSubpath(std::vector<POINT>&& pts) {
    if (pts.size() < 2) return;
    batch_.counts.push_back(pts.size());
    batch_.points.insert(batch_.points.end(), pts.begin(), pts.end());
  }

  // Takes a line record of a solid pen into the batch (stroking what was gathered first when
  // its pen or clip differs); false for any other record, which is drawn on its own.
  bool BatchLines(const MetaRecord& r, const DC* dc) {
    switch (r.op) {
      case MetaOp::LineTo:
      case MetaOp::Polyline:
      case MetaOp::PolylineTo:
      case MetaOp::PolyPolyline: break;
      default: return false;
    }
    PenSpec pen = PenOf(dc);
    if (pen.null) return true;  // a null pen draws nothing
    if (!pen.dashes.empty()) return false;
    const RECT bounds = DeviceBounds(dc);
    if (!batch_.open || !(batch_.pen == pen) || !SameClip(bounds, dc->state.clip)) {
      FlushLines();
      batch_.open = true;
      batch_.pen = std::move(pen);
      batch_.bounds = bounds;
      batch_.clip = dc->state.clip;
    }
    switch (r.op) {
      case MetaOp::LineTo:
        AddSubpath({Dev(dc, dc->state.position.x, dc->state.position.y), Dev(dc, I(r, 0), I(r, 1))});
        break;
      case MetaOp::Polyline: AddSubpath(Points(dc, r, 0, r.ints.size() / 2)); break;
      case MetaOp::PolylineTo: {
        std::vector<POINT> p{Dev(dc, dc->state.position.x, dc->state.position.y)};
        std::vector<POINT> rest = Points(dc, r, 0, r.ints.size() / 2);
        p.insert(p.end(), rest.begin(), rest.end());
        AddSubpath(std::move(p));
        break;
      }
      default: {
        std::vector<size_t> counts;
        if (!Counts(r, 0, &counts)) break;
        size_t from = 1 + counts.size();
        for (size_t c : counts) {
          AddSubpath(Points(dc, r, from, c));
          from += 2 * c;
        }
        break;
      }
    }
    return true;
  }

  // Strokes the gathered lines, if any.
  void FlushLines() {
    if (!batch_.open) return;
    batch_.open = false;
    if (!batch_.counts.empty()) {
      cairo_save(cr_);
      ClipTo(batch_.bounds, batch_.clip.get());
      ApplyPen(batch_.pen);
      const double o = batch_.pen.offset;
      size_t at = 0;
      for (size_t n : batch_.counts) {
        cairo_move_to(cr_, batch_.points[at].x + o, batch_.points[at].y + o);
        for (size_t i = 1; i < n; ++i) cairo_line_to(cr_, batch_.points[at + i].x + o, batch_.points[at + i].y + o);
        at += n;
      }
      SetColor(cr_, batch_.pen.color);
      if (!IsWhite(batch_.pen.color)) painted_.AddPath(cr_, StrokeMargin());
      cairo_stroke(cr_);
      cairo_restore(cr_);
    }
    batch_.points.clear();
    batch_.counts.clear();
    batch_.clip.reset();
  }

  void Draw(const MetaRecord& r, const DC* dc) {
    switch (r.op) {
      case MetaOp::LineTo: {
        POINT a = Dev(dc, dc->state.position.x, dc->state.position.y);
        StrokeLine(dc, {a, Dev(dc, I(r, 0), I(r, 1))});
        break;
      }
      case MetaOp::Polyline: StrokeLine(dc, Points(dc, r, 0, r.ints.size() / 2)); break;
      case MetaOp::PolylineTo: {
        std::vector<POINT> p{Dev(dc, dc->state.position.x, dc->state.position.y)};
        std::vector<POINT> rest = Points(dc, r, 0, r.ints.size() / 2);
        p.insert(p.end(), rest.begin(), rest.end());
        StrokeLine(dc, p);
        break;
      }
      case MetaOp::PolyPolyline:
      case MetaOp::PolyPolygon: {
        bool polygons = r.op == MetaOp::PolyPolygon;
        size_t at = polygons ? 1 : 0;
        std::vector<size_t> counts;
        if (!Counts(r, at, &counts)) break;
        size_t from = at + 1 + counts.size();
        std::vector<std::vector<POINT>> parts;
        for (size_t c : counts) {
          parts.push_back(Points(dc, r, from, c));
          from += 2 * c;
        }
        if (!polygons) {
          for (const auto& p : parts) StrokeLine(dc, p);
          break;
        }
        // The fill takes pixels whose centres are inside: the outline through pixel centres.
        for (const auto& p : parts) {
          if (p.size() < 2) continue;
          cairo_move_to(cr_, p[0].x + 0.5, p[0].y + 0.5);
          for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr_, p[i].x + 0.5, p[i].y + 0.5);
          cairo_close_path(cr_);
        }
        cairo_set_fill_rule(cr_, I(r, 0) == WINDING ? CAIRO_FILL_RULE_WINDING : CAIRO_FILL_RULE_EVEN_ODD);
        FillWith(dc, dc->state.brush);
        Stroke st;
        if (!SetPen(dc, &st)) break;
        for (const auto& p : parts) {
          if (p.size() < 2) continue;
          cairo_move_to(cr_, p[0].x + st.offset, p[0].y + st.offset);
          for (size_t i = 1; i < p.size(); ++i) cairo_line_to(cr_, p[i].x + st.offset, p[i].y + st.offset);
          cairo_close_path(cr_);
        }
        StrokePath(dc);
        break;
      }
      case MetaOp::Rectangle:
      case MetaOp::Ellipse:
      case MetaOp::RoundRect: DrawShape(dc, r.op, r); break;
      case MetaOp::SetPixel: {
        POINT p = Dev(dc, I(r, 0), I(r, 1));
        cairo_rectangle(cr_, p.x, p.y, 1, 1);
        SetColor(cr_, static_cast<COLORREF>(I(r, 2)));
        if (!IsWhite(static_cast<COLORREF>(I(r, 2)))) painted_.AddPath(cr_, 1);
        cairo_fill(cr_);
        break;
      }
      case MetaOp::FillRect: {
        Brush b = RecordBrush(r, 4, 0);
        RectPath(Normalized(ToDevice(dc, RECT{I(r, 0), I(r, 1), I(r, 2), I(r, 3)})));
        FillWith(dc, &b);
        break;
      }
      case MetaOp::FrameRect: {
        Brush b = RecordBrush(r, 4, 0);
        RECT d = Normalized(ToDevice(dc, RECT{I(r, 0), I(r, 1), I(r, 2), I(r, 3)}));
        int wx = std::max(1, DeviceLengthX(dc, 1)), wy = std::max(1, DeviceLengthY(dc, 1));
        RectPath(d);
        if (Width(d) > 2.0 * wx && Height(d) > 2.0 * wy)
          RectPath(RECT{d.left + wx, d.top + wy, d.right - wx, d.bottom - wy});
        cairo_set_fill_rule(cr_, CAIRO_FILL_RULE_EVEN_ODD);
        FillWith(dc, &b);
        break;
      }
      case MetaOp::FillRgn: {
        Brush b = RecordBrush(r, 0, 0);
        DrawRegionRects(dc, r, 6, &b);
        break;
      }
      case MetaOp::PaintRgn: DrawRegionRects(dc, r, 0, dc->state.brush); break;
      case MetaOp::PatBlt: {
        DWORD rop = static_cast<DWORD>(I(r, 4));
        // The right and bottom edges in 64 bits, kept at the coordinate range's ends.
        RectPath(Normalized(ToDevice(dc, RECT{I(r, 0), I(r, 1), SaturatedCoordinate(int64_t{I(r, 0)} + I(r, 2)),
                                              SaturatedCoordinate(int64_t{I(r, 1)} + I(r, 3))})));
        if (rop == PATCOPY) {
          FillWith(dc, dc->state.brush);
        } else {
          SetColor(cr_, rop == BLACKNESS ? RGB(0, 0, 0) : RGB(255, 255, 255));
          if (rop == BLACKNESS) painted_.AddPath(cr_, 1);
          cairo_fill(cr_);
        }
        break;
      }
      case MetaOp::Blt: DrawBlit(dc, r); break;
      default: break;
    }
  }

  cairo_t* cr_;
  const std::vector<MetaRecord>& records_;
  SIZE device_;
  HDC state_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  uint8_t* pixels_ = nullptr;
  std::unique_ptr<RecordPlayer> player_;
  bool dashed_ = false;
  std::vector<double> dashes_;  // the pen's dash pattern, when dashed_
  COLORREF penColor_ = 0;
  LineBatch batch_;
  const DC* textDC_ = nullptr;  // the state of the text record being played
  Cover cover_;
  Painted painted_;
  GlyphBatch glyphs_;
};

}  // namespace

void PlayRecordsVector(cairo_t* cr, const std::vector<MetaRecord>& records, SIZE device, int dpiX, int dpiY,
                       bool whitePage) {
  if (!cr || device.cx <= 0 || device.cy <= 0) return;
  VectorPlayer p(cr, records, device, dpiX, dpiY, whitePage);
  p.Run();
}

void RecordState(DC* dc) {
  const DCState& s = dc->state;
  const Pen* p = s.pen;
  Record(dc, MetaOp::SelectPen, {p->style, p->width, static_cast<int32_t>(p->color), p->geometric, p->cosmetic, p->endCap, p->join});
  std::vector<int32_t> ints;
  std::vector<uint8_t> blob;
  AppendBrush(ints, blob, s.brush);
  Record(dc, MetaOp::SelectBrush, std::move(ints), {}, std::move(blob));
  const auto* bytes = reinterpret_cast<const uint8_t*>(&s.font->lf);
  Record(dc, MetaOp::SelectFont, {}, {}, std::vector<uint8_t>(bytes, bytes + sizeof(LOGFONTW)));
  Record(dc, MetaOp::TextColor, {static_cast<int32_t>(s.textColor & 0xFFFFFF)});
  Record(dc, MetaOp::BkColor, {static_cast<int32_t>(s.bkColor & 0xFFFFFF)});
  Record(dc, MetaOp::BkMode, {s.bkMode});
  Record(dc, MetaOp::TextAlign, {static_cast<int32_t>(s.textAlign)});
  Record(dc, MetaOp::Rop2, {s.rop2});
  Record(dc, MetaOp::StretchMode, {s.stretchMode});
  Record(dc, MetaOp::PolyFillMode, {s.polyFillMode});
  Record(dc, MetaOp::MapMode, {s.mapMode});
  if (s.mapMode == MM_ISOTROPIC || s.mapMode == MM_ANISOTROPIC) {
    Record(dc, MetaOp::WindowExt, {s.windowExt.cx, s.windowExt.cy});
    Record(dc, MetaOp::ViewportExt, {s.viewportExt.cx, s.viewportExt.cy});
  }
  Record(dc, MetaOp::WindowOrg, {s.windowOrg.x, s.windowOrg.y});
  Record(dc, MetaOp::ViewportOrg, {s.viewportOrg.x, s.viewportOrg.y});
  Record(dc, MetaOp::BrushOrg, {s.brushOrg.x, s.brushOrg.y});
  Record(dc, MetaOp::MoveTo, {s.position.x, s.position.y});
  if (s.clip) {
    std::vector<int32_t> clip{RGN_COPY, 1};
    for (const RECT& e : s.clip->Rects()) clip.insert(clip.end(), {e.left, e.top, e.right, e.bottom});
    Record(dc, MetaOp::SelectClip, std::move(clip));
  }
}

}  // namespace pl::gdi
