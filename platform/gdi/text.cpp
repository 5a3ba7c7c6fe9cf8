// Text: metrics, measuring, TextOutW, ExtTextOutW and DrawTextW.
//
// A run of text is laid out once as integer pen positions (the per-glyph advances of
// fontengine, or the caller's dx array) and that layout serves both the extent and the drawing.
// The reference point is placed by the DC's text alignment; in OPAQUE background mode the text
// cell (extent by tmHeight) is filled with the background colour first.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cwchar>
#include <string>
#include <vector>

#include "fontengine.h"
#include "gdi_internal.h"

namespace pl::gdi {
namespace {

// A logical length along x (signed) in device units.
int ToDeviceX(const DC* dc, int64_t v) {
  int64_t m = v < 0 ? -v : v;
  if (m > 0x7FFFFFFF) m = 0x7FFFFFFF;
  int d = DeviceLengthX(dc, static_cast<int>(m));
  return v < 0 ? -d : d;
}

// The DC's font at its device size: a height or width in logical units scales with the
// mapping, as GDI realises fonts (a scaled font keeps at least one pixel).
TextFont RealizeFor(const DC* dc) {
  LOGFONTW lf = dc->state.font->lf;
  if (!IdentityMapping(dc->state)) {
    auto scale = [](LONG v, int (*len)(const DC*, int), const DC* d) -> LONG {
      if (v == 0) return 0;
      int64_t m = v < 0 ? -int64_t{v} : int64_t{v};
      if (m > 0x7FFFFFFF) m = 0x7FFFFFFF;
      int s = len(d, static_cast<int>(m));
      if (s < 1) s = 1;
      return v < 0 ? -s : s;
    };
    lf.lfHeight = scale(lf.lfHeight, DeviceLengthY, dc);
    lf.lfWidth = scale(lf.lfWidth, DeviceLengthX, dc);
  }
  return Realize(lf);
}

std::vector<int> Layout(const TextFont& f, const wchar_t* text, int n, const INT* dx, const DC* dc = nullptr) {
  std::vector<int> pens(static_cast<size_t>(n) + 1, 0);
  if (dx && dc && !IdentityMapping(dc->state)) {
    // Logical spacing: each pen position is mapped from the running logical sum.
    int64_t sum = 0;
    for (int i = 0; i < n; ++i) pens[i + 1] = ToDeviceX(dc, sum += dx[i]);
    return pens;
  }
  // Summed in 64 bits: spacing from outside may run past the coordinate range, whose end it keeps.
  int64_t pen = 0;
  for (int i = 0; i < n; ++i) pens[i + 1] = SaturatedCoordinate(pen += dx ? dx[i] : Advance(f, text[i]));
  return pens;
}

int Width(const TextFont& f, const wchar_t* text, int n) {
  int64_t w = 0;  // a long text may be wider than the coordinate range, whose end it keeps
  for (int i = 0; i < n; ++i) w += Advance(f, text[i]);
  return SaturatedCoordinate(w);
}

// A band across the text at rows [top, top + height) of the cell (measured from the cell's
// top) and pens [u0, u1), turned with the baseline.
void FillBand(Canvas& cv, const TextFont& f, int ox, int oy, int u0, int u1, int top, int height, COLORREF c) {
  if (u1 <= u0 || height <= 0) return;
  int v0 = top - f.ascent, v1 = v0 + height;  // relative to the baseline
  if (TextSink* sink = CurrentTextSink()) {
    double a = f.escapement * M_PI / 1800.0, ca = std::cos(a), sa = std::sin(a);
    double us[4] = {static_cast<double>(u0), static_cast<double>(u1), static_cast<double>(u1), static_cast<double>(u0)};
    double vs[4] = {static_cast<double>(v0), static_cast<double>(v0), static_cast<double>(v1), static_cast<double>(v1)};
    double xs[4], ys[4];
    for (int i = 0; i < 4; ++i) {
      xs[i] = ox + us[i] * ca + vs[i] * sa;
      ys[i] = oy - us[i] * sa + vs[i] * ca;
    }
    sink->Band(xs, ys, c);
  }
  if (f.escapement == 0) {
    FillDeviceRect(cv, SaturatedRect(int64_t{ox} + u0, int64_t{oy} + v0, int64_t{ox} + u1, int64_t{oy} + v1), c,
                   R2_COPYPEN);
    return;
  }
  double a = f.escapement * M_PI / 1800.0, ca = std::cos(a), sa = std::sin(a);
  double us[4] = {static_cast<double>(u0), static_cast<double>(u1), static_cast<double>(u1), static_cast<double>(u0)};
  double vs[4] = {static_cast<double>(v0), static_cast<double>(v0), static_cast<double>(v1), static_cast<double>(v1)};
  double xs[4], ys[4];
  for (int i = 0; i < 4; ++i) {
    xs[i] = ox + us[i] * ca + vs[i] * sa;
    ys[i] = oy - us[i] * sa + vs[i] * ca;
  }
  FillConvex(cv, xs, ys, 4, c);
}

// Draws one run with its reference point at device (rx, ry), aligned by `align`. `underlineAt`
// (or -1) marks a character whose mnemonic underline is drawn.
void DrawRun(Canvas& cv, const DCState& st, const TextFont& f, int rx, int ry, UINT align, const wchar_t* text,
             int n, const std::vector<int>& pens, int underlineAt) {
  int width = pens[n];
  int64_t du = 0;
  if ((align & TA_CENTER) == TA_CENTER)
    du = -int64_t{width} / 2;
  else if (align & TA_RIGHT)
    du = -int64_t{width};
  int64_t dv;
  if ((align & TA_BASELINE) == TA_BASELINE)
    dv = 0;
  else if (align & TA_BOTTOM)
    dv = -f.descent;
  else
    dv = f.ascent;
  // Baseline start in device space: the offsets are taken along the turned baseline.
  // In 64 bits, kept at the coordinate range's ends: a run may start far outside.
  int64_t bx = rx, by = ry;
  if (f.escapement == 0) {
    bx += du;
    by += dv;
  } else {
    double a = f.escapement * M_PI / 1800.0, ca = std::cos(a), sa = std::sin(a);
    bx += std::llround(static_cast<double>(du) * ca + static_cast<double>(dv) * sa);
    by += std::llround(-static_cast<double>(du) * sa + static_cast<double>(dv) * ca);
  }
  const int ox = SaturatedCoordinate(bx), oy = SaturatedCoordinate(by);
  if (st.bkMode == OPAQUE) FillBand(cv, f, ox, oy, 0, width, 0, f.height, st.bkColor);
  if (TextSink* sink = CurrentTextSink()) sink->Glyphs(f, ox, oy, text, pens.data(), n, st.textColor);
  DrawGlyphs(cv, f, ox, oy, text, pens.data(), n, st.textColor);
  if (f.underline) FillBand(cv, f, ox, oy, 0, width, f.underlineTop, f.underlineHeight, st.textColor);
  if (f.strikeOut) FillBand(cv, f, ox, oy, 0, width, f.strikeTop, f.strikeHeight, st.textColor);
  if (underlineAt >= 0 && underlineAt < n)
    FillBand(cv, f, ox, oy, pens[underlineAt], pens[underlineAt + 1], f.underlineTop, 1, st.textColor);
}

BOOL TextOutImpl(DC* dc, int x, int y, UINT options, const RECT* rect, const wchar_t* text, int n, const INT* dx) {
  TextFont f = RealizeFor(dc);
  if (!f.face) return FALSE;
  Canvas cv(dc);
  TextSink* sink = CurrentTextSink();
  if (rect && (options & ETO_OPAQUE) && sink) {
    RECT o = Normalized(ToDevice(dc, *rect));
    double xs[4] = {static_cast<double>(o.left), static_cast<double>(o.right), static_cast<double>(o.right),
                    static_cast<double>(o.left)};
    double ys[4] = {static_cast<double>(o.top), static_cast<double>(o.top), static_cast<double>(o.bottom),
                    static_cast<double>(o.bottom)};
    sink->Band(xs, ys, dc->state.bkColor);
  }
  if (rect && (options & ETO_OPAQUE) && cv.valid())
    FillDeviceRect(cv, Normalized(ToDevice(dc, *rect)), dc->state.bkColor, R2_COPYPEN);
  if (n <= 0) return TRUE;
  std::vector<int> pens = Layout(f, text, n, dx, dc);
  UINT align = dc->state.textAlign;
  bool updateCP = (align & TA_UPDATECP) != 0;
  if (updateCP) {
    x = dc->state.position.x;
    y = dc->state.position.y;
  }
  if (cv.valid() || sink) {
    RECT own{};
    if (rect && (options & ETO_CLIPPED)) {
      own = Normalized(ToDevice(dc, *rect));
      cv.set_clip(Intersect(cv.clip(), own));
      if (sink) sink->clip = &own;
    }
    POINT r = ToDevice(dc, x, y);
    DrawRun(cv, dc->state, f, r.x, r.y, align, text, n, pens, -1);
    if (sink) sink->clip = nullptr;
  }
  if (updateCP) {
    const int64_t run = pens[n] < 0 ? -int64_t{pens[n]} : int64_t{pens[n]};
    const int64_t width = LogicalLengthX(dc, static_cast<int>(std::min<int64_t>(run, INT32_MAX)));
    if ((align & TA_CENTER) == TA_CENTER) {
    } else if (align & TA_RIGHT) {
      dc->state.position.x = SaturatedCoordinate(x - width);
    } else {
      dc->state.position.x = SaturatedCoordinate(x + width);
    }
  }
  return TRUE;
}

// ---- DrawTextW ------------------------------------------------------------------------------

struct Line {
  std::wstring text;
  int underlineAt = -1;  // index in text of the mnemonic character
};

// Removes mnemonic prefixes: "&x" shows x underlined, "&&" shows one ampersand.
std::wstring StripPrefixes(const wchar_t* text, int n, std::vector<bool>* marked) {
  std::wstring out;
  marked->clear();
  for (int i = 0; i < n; ++i) {
    if (text[i] == L'&' && i + 1 < n) {
      ++i;
      out.push_back(text[i]);
      marked->push_back(text[i] != L'&');
      continue;
    }
    if (text[i] == L'&') continue;  // a trailing ampersand shows nothing
    out.push_back(text[i]);
    marked->push_back(false);
  }
  return out;
}

// Greedy word wrapping at blanks: a line breaks at the last blank run before the character
// that would cross the width; the blanks at a break are dropped; a word wider than the width
// keeps a line of its own. Lines are [begin, end) ranges offset by `base`.
void Wrap(const TextFont& f, const std::wstring& para, size_t base, int maxWidth,
          std::vector<std::pair<size_t, size_t>>* out) {
  const size_t n = para.size();
  if (n == 0) {
    out->push_back({base, base});
    return;
  }
  size_t start = 0;
  while (start < n) {
    size_t i = start, lastBlank = std::wstring::npos;
    int64_t w = 0;
    bool wrapped = false;
    while (i < n) {
      int adv = Advance(f, para[i]);
      if (para[i] == L' ') {
        if (i > start && para[i - 1] != L' ') lastBlank = i;
      } else if (w + adv > maxWidth && lastBlank != std::wstring::npos) {
        wrapped = true;
        break;
      }
      w += adv;
      ++i;
    }
    if (!wrapped) {
      out->push_back({base + start, base + n});
      return;
    }
    out->push_back({base + start, base + lastBlank});
    size_t next = lastBlank;
    while (next < n && para[next] == L' ') ++next;
    start = next;
  }
}

}  // namespace
}  // namespace pl::gdi

using namespace pl::gdi;

BOOL GetTextMetricsW(HDC handle, LPTEXTMETRICW tm) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !tm) return FALSE;
  TextFont f = RealizeFor(dc);
  if (!f.face) return FALSE;
  FillTextMetrics(f, tm);
  if (!IdentityMapping(dc->state)) {
    // Metrics in logical units.
    tm->tmHeight = LogicalLengthY(dc, tm->tmHeight);
    tm->tmAscent = LogicalLengthY(dc, tm->tmAscent);
    tm->tmDescent = LogicalLengthY(dc, tm->tmDescent);
    tm->tmInternalLeading = LogicalLengthY(dc, tm->tmInternalLeading);
    tm->tmExternalLeading = LogicalLengthY(dc, tm->tmExternalLeading);
    tm->tmAveCharWidth = LogicalLengthX(dc, tm->tmAveCharWidth);
    tm->tmMaxCharWidth = LogicalLengthX(dc, tm->tmMaxCharWidth);
  }
  return TRUE;
}

BOOL GetTextExtentPoint32W(HDC handle, LPCWSTR text, int count, LPSIZE size) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !size || count < 0 || (count > 0 && !text)) return FALSE;
  TextFont f = RealizeFor(dc);
  if (!f.face) return FALSE;
  size->cx = LogicalLengthX(dc, Width(f, text, count));
  size->cy = LogicalLengthY(dc, f.height);
  return TRUE;
}

BOOL TextOutW(HDC handle, int x, int y, LPCWSTR text, int count) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || count < 0 || (count > 0 && !text)) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::TextOut, {x, y, 0, 0, 0, 0, 0, 0, 0}, std::wstring(text ? text : L"", static_cast<size_t>(count)));
  return TextOutImpl(dc, x, y, 0, nullptr, text, count, nullptr);
}

BOOL ExtTextOutW(HDC handle, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count, const INT* dx) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || (count > 0 && !text) || count > 0x7FFFFFFF) return FALSE;
  if (dc->recorder) {
    std::vector<int32_t> ints{x, y, static_cast<int32_t>(options), rect ? 1 : 0};
    RECT r = rect ? *rect : RECT{0, 0, 0, 0};
    ints.insert(ints.end(), {r.left, r.top, r.right, r.bottom, dx ? 1 : 0});
    if (dx)
      for (UINT i = 0; i < count; ++i) ints.push_back(dx[i]);
    Record(dc, MetaOp::TextOut, std::move(ints), std::wstring(text ? text : L"", count));
  }
  return TextOutImpl(dc, x, y, options, rect, text, static_cast<int>(count), dx);
}

int DrawTextW(HDC handle, LPCWSTR text, int count, LPRECT rect, UINT format) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !rect || (!text && count != 0)) return 0;
  int n = count < 0 ? (text ? static_cast<int>(std::wcslen(text)) : 0) : count;
  if (dc->recorder && !(format & DT_CALCRECT))
    Record(dc, MetaOp::DrawText, {rect->left, rect->top, rect->right, rect->bottom, static_cast<int32_t>(format)},
           std::wstring(text ? text : L"", static_cast<size_t>(n)));
  TextFont f = RealizeFor(dc);
  if (!f.face) return 0;
  // The layout runs in device units: the box's corners mapped.
  POINT topLeft = ToDevice(dc, rect->left, rect->top), bottomRight = ToDevice(dc, rect->right, rect->bottom);
  bool yUp = int64_t{dc->state.viewportExt.cy} * dc->state.windowExt.cy < 0;  // logical y grows upwards

  std::vector<bool> marked;
  std::wstring shown;
  if (format & DT_NOPREFIX) {
    shown.assign(text ? text : L"", static_cast<size_t>(n));
    marked.assign(shown.size(), false);
  } else {
    shown = StripPrefixes(text ? text : L"", n, &marked);
  }

  // The box's geometry in 64 bits: its corners may lie at the coordinate range's ends.
  const int boxWidth = SaturatedCoordinate(int64_t{bottomRight.x} - topLeft.x);
  bool single = (format & DT_SINGLELINE) != 0;
  // Lines as [begin, end) ranges of `shown`.
  std::vector<std::pair<size_t, size_t>> ranges;
  if (single) {
    ranges.push_back({0, shown.size()});
  } else {
    size_t start = 0;
    for (size_t i = 0; i <= shown.size(); ++i) {
      bool end = i == shown.size();
      bool br = !end && (shown[i] == L'\n' || shown[i] == L'\r');
      if (!end && !br) continue;
      std::wstring para = shown.substr(start, i - start);
      if (format & DT_WORDBREAK)
        Wrap(f, para, start, boxWidth, &ranges);
      else
        ranges.push_back({start, i});
      if (end) break;
      if (shown[i] == L'\r' && i + 1 < shown.size() && shown[i + 1] == L'\n') ++i;
      start = i + 1;
    }
  }

  std::vector<Line> lines;
  static constexpr wchar_t kEllipsis[] = L"...";
  int ellipsisWidth = Width(f, kEllipsis, 3);
  int maxWidth = 0;
  for (auto [b, e] : ranges) {
    Line line;
    line.text = shown.substr(b, e - b);
    for (size_t k = b; k < e; ++k)
      if (marked[k]) {
        line.underlineAt = static_cast<int>(k - b);
      }
    int w = Width(f, line.text.c_str(), static_cast<int>(line.text.size()));
    if ((format & DT_END_ELLIPSIS) && w > boxWidth) {
      // The longest start that fits beside the ellipsis, read off the line's pen positions
      // (pens[k] is the width of the first k characters): one pass over the line.
      const std::vector<int> pens = Layout(f, line.text.c_str(), static_cast<int>(line.text.size()), nullptr);
      size_t keep = line.text.size();
      while (keep > 0 && int64_t{pens[keep]} + ellipsisWidth > boxWidth) --keep;
      line.text = line.text.substr(0, keep) + kEllipsis;
      if (line.underlineAt >= static_cast<int>(keep)) line.underlineAt = -1;
      w = Width(f, line.text.c_str(), static_cast<int>(line.text.size()));
    }
    if (w > maxWidth) maxWidth = w;
    lines.push_back(std::move(line));
  }

  const int lineHeight = f.height + ((format & DT_EXTERNALLEADING) ? f.externalLeading : 0);
  const int total = SaturatedCoordinate(int64_t{lineHeight} * static_cast<int64_t>(lines.size()));
  if (format & DT_CALCRECT) {
    rect->right = SaturatedCoordinate(int64_t{rect->left} + LogicalLengthX(dc, maxWidth));
    const int64_t height = LogicalLengthY(dc, total);
    rect->bottom = SaturatedCoordinate(yUp ? rect->top - height : rect->top + height);
    return LogicalLengthY(dc, total);
  }

  int64_t y = topLeft.y;
  if (single) {
    if (format & DT_BOTTOM)
      y = int64_t{bottomRight.y} - lineHeight;
    else if (format & DT_VCENTER)
      y = topLeft.y + (int64_t{bottomRight.y} - topLeft.y - lineHeight) / 2;
  }
  Canvas cv(dc);
  TextSink* sink = CurrentTextSink();
  RECT own = Normalized(ToDevice(dc, *rect));
  if (sink && !(format & DT_NOCLIP)) sink->clip = &own;
  if (cv.valid() || sink) {
    if (!(format & DT_NOCLIP)) cv.set_clip(Intersect(cv.clip(), own));
    int64_t ly = y;
    const RECT seen = cv.clip();
    for (const Line& line : lines) {
      // A line whose cell (with a cell's room above and below for the glyphs' ink) lies outside
      // the clip draws nothing: a long text's lines past the box cost nothing to draw. Vector
      // output keeps every line.
      if (!sink && (ly + 2 * int64_t{f.height} <= seen.top || ly - f.height >= seen.bottom)) {
        ly += lineHeight;
        continue;
      }
      int ln = static_cast<int>(line.text.size());
      std::vector<int> pens = Layout(f, line.text.c_str(), ln, nullptr);
      int64_t x = topLeft.x;
      if (format & DT_CENTER)
        x = topLeft.x + (int64_t{boxWidth} - pens[ln]) / 2;
      else if (format & DT_RIGHT)
        x = int64_t{bottomRight.x} - pens[ln];
      POINT r{SaturatedCoordinate(x), SaturatedCoordinate(ly)};
      if (ln > 0) {
        TextFont upright = f;
        upright.escapement = 0;
        DrawRun(cv, dc->state, upright, r.x, r.y, TA_LEFT | TA_TOP, line.text.c_str(), ln, pens, line.underlineAt);
      }
      ly += lineHeight;
    }
  }
  if (sink) sink->clip = nullptr;
  if (single && (format & (DT_VCENTER | DT_BOTTOM)))
    return LogicalLengthY(dc, SaturatedCoordinate(y + lineHeight - topLeft.y));
  return LogicalLengthY(dc, total);
}
