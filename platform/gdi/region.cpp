// Regions: the band algebra, rasterised shapes, the region calls and the DC's clip region.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "gdi_internal.h"
#include "pl/kernel.h"

namespace pl::gdi {

// ---- Band algebra -----------------------------------------------------------------------------

RegionData::RegionData(const RECT& r) {
  // An empty rectangle leaves no band at all, so being empty and having no bands are the same
  // thing; Box and Kind rely on that.
  if (!RectEmpty(r)) bands_.push_back(Band{r.top, r.bottom, {Span{r.left, r.right}}});
}

// The bands are sorted, so the first and last give top and bottom, while left and right need a
// look at the outermost spans of every band. Reading front and back of the spans requires that no
// stored band is without spans.
RECT RegionData::Box() const {
  if (bands_.empty()) return RECT{0, 0, 0, 0};
  RECT b{INT32_MAX, bands_.front().top, INT32_MIN, bands_.back().bottom};
  for (const Band& band : bands_) {
    b.left = std::min(b.left, band.spans.front().left);
    b.right = std::max(b.right, band.spans.back().right);
  }
  return b;
}

// Counting is enough because the form is canonical: a rectangle assembled from [0,5) and [5,10)
// with the same spans has been merged into one band and so reports SIMPLEREGION.
int RegionData::Kind() const {
  if (bands_.empty()) return NULLREGION;
  return bands_.size() == 1 && bands_[0].spans.size() == 1 ? SIMPLEREGION : COMPLEXREGION;
}

bool RegionData::Contains(int x, int y) const {
  // Finds the first band ending below y, the only one that can hold it, then does the same for x
  // among its spans. With bands [0,10) and [20,30), y = 10 selects the second band, whose top of
  // 20 then rejects it.
  auto it = std::upper_bound(bands_.begin(), bands_.end(), y, [](int v, const Band& b) { return v < b.bottom; });
  if (it == bands_.end() || y < it->top) return false;
  auto s = std::upper_bound(it->spans.begin(), it->spans.end(), x, [](int v, const Span& sp) { return v < sp.right; });
  return s != it->spans.end() && x >= s->left;
}

bool RegionData::Intersects(const RECT& r) const {
  if (RectEmpty(r)) return false;
  for (const Band& b : bands_) {
    // Edges are half-open, so a band that only touches the rectangle shares no pixel with it and
    // is passed over.
    if (b.bottom <= r.top || b.top >= r.bottom) continue;
    for (const Span& s : b.spans)
      if (s.right > r.left && s.left < r.right) return true;
  }
  return false;
}

bool RegionData::Offset(int64_t dx, int64_t dy) {
  if (bands_.empty()) return true;
  const RECT box = Box();
  if (box.left + dx < INT32_MIN || box.right + dx > INT32_MAX || box.top + dy < INT32_MIN ||
      box.bottom + dy > INT32_MAX)
    return false;
  // Summed in 64 bits: an offset past the int range (a wide region moved back across it) is
  // valid as long as the box it gives fits, and every edge lies within the box.
  for (Band& b : bands_) {
    b.top = static_cast<int>(b.top + dy);
    b.bottom = static_cast<int>(b.bottom + dy);
    for (Span& s : b.spans) s.left = static_cast<int>(s.left + dx), s.right = static_cast<int>(s.right + dx);
  }
  return true;
}

std::vector<RECT> RegionData::Rects() const {
  std::vector<RECT> out;
  for (const Band& b : bands_)
    for (const Span& s : b.spans) out.push_back(RECT{s.left, b.top, s.right, b.bottom});
  return out;
}

// Comparing edges one by one amounts to comparing pixel sets only while both sides are canonical,
// so code that fills bands_ has to end in that form.
bool RegionData::operator==(const RegionData& o) const {
  if (bands_.size() != o.bands_.size()) return false;
  for (size_t i = 0; i < bands_.size(); ++i)
    if (bands_[i].top != o.bands_[i].top || bands_[i].bottom != o.bands_[i].bottom ||
        bands_[i].spans != o.bands_[i].spans)
      return false;
  return true;
}

// Expects bands that are already sorted and disjoint, since it neither sorts nor splits; it drops
// empty bands and joins touching ones with equal spans. Combine may cut [0,10) at 5 because of the
// other operand, and this puts the two halves back together.
void RegionData::Normalize() {
  std::vector<Band> out;
  for (Band& b : bands_) {
    if (b.spans.empty() || b.bottom <= b.top) continue;
    if (!out.empty() && out.back().bottom == b.top && out.back().spans == b.spans) {
      out.back().bottom = b.bottom;
      continue;
    }
    out.push_back(std::move(b));
  }
  bands_ = std::move(out);
}

namespace {

// Spans of one band of `r` covering row y (empty when none).
const std::vector<Span>* SpansAt(const std::vector<Band>& bands, size_t& cursor, int y) {
  while (cursor < bands.size() && bands[cursor].bottom <= y) ++cursor;
  // The cursor only moves forward, so a caller has to ask for rows in ascending order, which makes
  // a whole sweep linear in the number of bands. A row in a gap between bands gives null, and the
  // returned pointer is valid only while the bands are unchanged.
  if (cursor < bands.size() && bands[cursor].top <= y) return &bands[cursor].spans;
  return nullptr;
}

// Decides one piece in which membership of a and b is constant. A mode without a case of its own,
// RGN_COPY among them, yields a alone.
bool Apply(int mode, bool a, bool b) {
  switch (mode) {
    case RGN_AND: return a && b;
    case RGN_OR: return a || b;
    case RGN_XOR: return a != b;
    case RGN_DIFF: return a && !b;
    default: return a;
  }
}

// Cuts the row at every edge of either operand, so that each piece lies wholly inside or outside
// each of them, and asks Apply once per piece. For [0,10) XOR [5,15) the cuts are 0, 5, 10 and 15,
// and the pieces kept are [0,5) and [10,15). A null operand counts as an empty row.
std::vector<Span> CombineSpans(const std::vector<Span>* a, const std::vector<Span>* b, int mode) {
  static const std::vector<Span> none;
  const std::vector<Span>& sa = a ? *a : none;
  const std::vector<Span>& sb = b ? *b : none;
  std::vector<int> xs;
  xs.reserve((sa.size() + sb.size()) * 2);
  for (const Span& s : sa) xs.push_back(s.left), xs.push_back(s.right);
  for (const Span& s : sb) xs.push_back(s.left), xs.push_back(s.right);
  std::sort(xs.begin(), xs.end());
  xs.erase(std::unique(xs.begin(), xs.end()), xs.end());
  std::vector<Span> out;
  size_t ia = 0, ib = 0;
  // Written as k + 1 < size because size() - 1 would wrap around when there are no edges.
  for (size_t k = 0; k + 1 < xs.size(); ++k) {
    int x = xs[k];
    while (ia < sa.size() && sa[ia].right <= x) ++ia;
    while (ib < sb.size() && sb[ib].right <= x) ++ib;
    bool inA = ia < sa.size() && sa[ia].left <= x;
    bool inB = ib < sb.size() && sb[ib].left <= x;
    if (!Apply(mode, inA, inB)) continue;
    // Joining pieces that meet keeps the rule that spans never touch: [0,10) OR [5,15) gives three
    // accepted pieces but the single span [0,15).
    if (!out.empty() && out.back().right == x)
      out.back().right = xs[k + 1];
    else
      out.push_back(Span{x, xs[k + 1]});
  }
  return out;
}

}  // namespace

// Does in y what CombineSpans does in x: the rows are cut at each band edge of either operand, and
// within one slab both operands have constant spans. The result is built apart from the inputs, so
// a caller may assign it back to one of them.
RegionData RegionData::Combine(const RegionData& a, const RegionData& b, int mode) {
  std::vector<int> ys;
  for (const Band& band : a.bands_) ys.push_back(band.top), ys.push_back(band.bottom);
  for (const Band& band : b.bands_) ys.push_back(band.top), ys.push_back(band.bottom);
  std::sort(ys.begin(), ys.end());
  ys.erase(std::unique(ys.begin(), ys.end()), ys.end());
  RegionData out;
  size_t ca = 0, cb = 0;
  for (size_t k = 0; k + 1 < ys.size(); ++k) {
    const std::vector<Span>* sa = SpansAt(a.bands_, ca, ys[k]);
    const std::vector<Span>* sb = SpansAt(b.bands_, cb, ys[k]);
    // None of the modes yields pixels where both operands have none, so a slab outside both can be
    // skipped.
    if (!sa && !sb) continue;
    std::vector<Span> spans = CombineSpans(sa, sb, mode);
    if (!spans.empty()) out.bands_.push_back(Band{ys[k], ys[k + 1], std::move(spans)});
  }
  // Slabs cut only by an edge of the other operand can come out with equal spans, and must be
  // joined again for equality and Kind to work.
  out.Normalize();
  return out;
}

// The spans of a row may come unsorted, overlapping, touching or empty; they are sorted by left
// edge and merged before the row becomes a band one pixel high.
RegionData RegionData::FromRows(int top, const std::vector<std::vector<Span>>& rows) {
  RegionData out;
  for (size_t k = 0; k < rows.size(); ++k) {
    std::vector<Span> spans = rows[k];
    std::sort(spans.begin(), spans.end(), [](const Span& p, const Span& q) { return p.left < q.left; });
    std::vector<Span> merged;
    for (const Span& s : spans) {
      if (s.right <= s.left) continue;
      // The maximum matters for a span nested in the previous one: [0,9) followed by [2,4) must
      // stay [0,9).
      if (!merged.empty() && s.left <= merged.back().right)
        merged.back().right = std::max(merged.back().right, s.right);
      else
        merged.push_back(s);
    }
    int y = top + static_cast<int>(k);
    // A row without spans is still pushed here and dropped by Normalize, which also folds runs of
    // equal rows into one band.
    out.bands_.push_back(Band{y, y + 1, std::move(merged)});
  }
  out.Normalize();
  return out;
}

// Adds the rectangles one at a time, so they may overlap and come in any order. Each step walks
// the whole region gathered so far, which makes long lists costly.
RegionData RegionData::FromRects(const std::vector<RECT>& rects) {
  RegionData out;
  for (const RECT& r : rects) out = Combine(out, RegionData(Normalized(r)), RGN_OR);
  return out;
}

// ---- Shapes ---------------------------------------------------------------------------------------

RegionData PolygonRegion(const std::vector<std::pair<double, double>>& pts, const std::vector<int>& counts,
                         int fillMode) {
  // Stored with y0 < y1 whichever way the side was drawn; dir keeps the drawn direction, 1 for
  // growing y and -1 for falling y, which the winding count needs.
  struct Edge {
    double x0, y0, x1, y1;
    int dir;
  };
  std::vector<Edge> edges;
  double miny = 1e300, maxy = -1e300;
  size_t start = 0;
  for (int n : counts) {
    // A count that would run past the points ends the reading, and the polygons before it are
    // still used.
    if (n < 0 || start + static_cast<size_t>(n) > pts.size()) break;
    for (int i = 0; i < n; ++i) {
      auto a = pts[start + static_cast<size_t>(i)];
      // The modulo closes each polygon by joining its last point to its first.
      auto b = pts[start + static_cast<size_t>((i + 1) % n)];
      miny = std::min(miny, a.second);
      maxy = std::max(maxy, a.second);
      // A horizontal side crosses no row centre and would divide by zero in the crossing formula,
      // so it only takes part in the vertical extent.
      if (a.second == b.second) continue;
      edges.push_back(a.second < b.second ? Edge{a.first, a.second, b.first, b.second, 1}
                                          : Edge{b.first, b.second, a.first, a.second, -1});
    }
    start += static_cast<size_t>(n);
  }
  if (edges.empty()) return RegionData();
  // ceil(v - 0.5) is the first row whose centre is not above v. An extent from 0.6 to 10 gives
  // rows 1 to 9: the centre of row 0, at 0.5, lies outside.
  int y0 = static_cast<int>(std::ceil(miny - 0.5)), y1 = static_cast<int>(std::ceil(maxy - 0.5));
  std::vector<std::vector<Span>> rows;
  // Has to come before the resize, where a negative difference cast to size_t would ask for an
  // enormous vector; shapes of more than 1048576 rows give an empty region.
  if (y1 <= y0 || y1 - y0 > (1 << 20)) return RegionData();
  rows.resize(static_cast<size_t>(y1 - y0));
  std::vector<std::pair<double, int>> xs;
  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    xs.clear();
    // The test includes an edge's upper end and excludes its lower one, so a row centre passing
    // exactly through a vertex between two descending sides counts one crossing, not two. The x
    // comes from linear interpolation along the edge.
    for (const Edge& e : edges)
      if (yc >= e.y0 && yc < e.y1) xs.emplace_back(e.x0 + (yc - e.y0) * (e.x1 - e.x0) / (e.y1 - e.y0), e.dir);
    std::sort(xs.begin(), xs.end());
    int winding = 0;
    for (size_t i = 0; i + 1 < xs.size(); ++i) {
      winding += xs[i].second;
      // ALTERNATE fills every second gap between crossings, WINDING each gap where the directions
      // so far do not cancel out. Two nested squares drawn the same way give running sums 1, 2, 1,
      // so WINDING fills the middle while ALTERNATE leaves it as a hole.
      bool inside = fillMode == WINDING ? winding != 0 : (i % 2) == 0;
      if (!inside) continue;
      // The same centre rule as for rows: crossings at 2.5 and 5.5 give [2,5), the pixels with
      // centres 2.5, 3.5 and 4.5. A gap that holds no centre gives no span.
      int xa = static_cast<int>(std::ceil(xs[i].first - 0.5));
      int xb = static_cast<int>(std::ceil(xs[i + 1].first - 0.5));
      if (xb > xa) rows[static_cast<size_t>(y - y0)].push_back(Span{xa, xb});
    }
  }
  return RegionData::FromRows(y0, rows);
}

namespace {
// Pixel columns [xa, xb) of row y whose centres lie inside the ellipse of centre (cx, cy) and
// half axes (a, b).
bool EllipseRow(double cx, double cy, double a, double b, int y, int* xa, int* xb) {
  if (a <= 0 || b <= 0) return false;
  double dy = (y + 0.5 - cy) / b;
  double q = 1 - dy * dy;
  // The row's centre lies above or below the ellipse, and the square root below needs a value that
  // is not negative.
  if (q < 0) return false;
  // For a circle of diameter 4 centred on (2, 2), row 0 has dy = -0.75 and half is about 1.32, so
  // the columns are [1,3).
  double half = a * std::sqrt(q);
  *xa = static_cast<int>(std::ceil(cx - half - 0.5));
  *xb = static_cast<int>(std::floor(cx + half - 0.5)) + 1;
  return *xb > *xa;
}
}  // namespace

// Shapes wider or taller than this many pixels are not rasterised (they give empty regions).
constexpr int64_t kMaxShapeSpan = int64_t{1} << 20;
// The differences are taken in 64 bits because edges such as -2000000000 and 2000000000 are
// further apart than an int can hold. The shapes below call this before they subtract edges as
// ints.
bool TooLarge(const RECT& r) {
  return int64_t{r.right} - r.left > kMaxShapeSpan || int64_t{r.bottom} - r.top > kMaxShapeSpan;
}

RegionData EllipseRegion(int left, int top, int right, int bottom, int rowFrom, int rowTo) {
  RECT r = Normalized(RECT{left, top, right, bottom});
  if (RectEmpty(r) || TooLarge(r)) return RegionData();
  // The centre in floating point: the edges' sum may lie outside an int.
  double cx = (static_cast<double>(r.left) + r.right) / 2.0, cy = (static_cast<double>(r.top) + r.bottom) / 2.0;
  double a = (r.right - r.left) / 2.0, b = (r.bottom - r.top) / 2.0;
  // The window only selects rows; centre and half axes come from the full rectangle, so pieces
  // built with different windows line up.
  const int y0 = std::max<int>(r.top, rowFrom), y1 = std::min<int>(r.bottom, rowTo);
  if (y1 <= y0) return RegionData();
  std::vector<std::vector<Span>> rows(static_cast<size_t>(y1 - y0));
  for (int y = y0; y < y1; ++y) {
    int xa, xb;
    if (EllipseRow(cx, cy, a, b, y, &xa, &xb)) rows[static_cast<size_t>(y - y0)].push_back(Span{xa, xb});
  }
  return RegionData::FromRows(y0, rows);
}

// Rows between the corners span the full width, and rows within a corner's height get their ends
// from the corner ellipses.
RegionData RoundRectRegion(int left, int top, int right, int bottom, int cw, int ch, int rowFrom, int rowTo) {
  RECT r = Normalized(RECT{left, top, right, bottom});
  if (RectEmpty(r) || TooLarge(r)) return RegionData();
  // Corners are limited to the rectangle's own size. When both limits are reached the two corner
  // ellipses coincide, and the shape is the ellipse that fills the rectangle.
  cw = std::min(std::abs(cw), static_cast<int>(r.right - r.left));
  ch = std::min(std::abs(ch), static_cast<int>(r.bottom - r.top));
  const int y0 = std::max<int>(r.top, rowFrom), y1 = std::min<int>(r.bottom, rowTo);
  if (y1 <= y0) return RegionData();
  // A corner less than two pixels wide or high is treated as square, leaving a plain rectangle cut
  // to the wanted rows.
  if (cw < 2 || ch < 2) return RegionData(RECT{r.left, y0, r.right, y1});
  double a = cw / 2.0, b = ch / 2.0;
  std::vector<std::vector<Span>> rows(static_cast<size_t>(y1 - y0));
  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    double cy;
    // Picks the corner centre for the row. With top 0, bottom 100 and ch 20, rows 0 to 9 use a
    // centre at 10, rows 90 to 99 use one at 90, and rows 10 to 89 take the full width.
    if (yc < r.top + b)
      cy = r.top + b;
    else if (yc > r.bottom - b)
      cy = r.bottom - b;
    else {
      rows[static_cast<size_t>(y - y0)].push_back(Span{r.left, r.right});
      continue;
    }
    int la, lb, ra, rb;
    // Of the two ellipses only the outer ends are used, la on the left and rb on the right; all
    // columns between them are filled.
    if (!EllipseRow(r.left + a, cy, a, b, y, &la, &lb)) continue;
    EllipseRow(r.right - a, cy, a, b, y, &ra, &rb);
    rows[static_cast<size_t>(y - y0)].push_back(Span{la, rb});
  }
  return RegionData::FromRows(y0, rows);
}

// ---- Region objects -----------------------------------------------------------------------------

Region* FindRegion(HRGN h) { return FindAs<Region>(h, OBJ_REGION); }

// Owns the new object until Register accepts it; on failure the object is deleted and the caller
// gets a null handle. The callers here take the GDI lock first.
HRGN NewRegion(RegionData data) {
  auto* r = new Region;
  r->type = OBJ_REGION;
  r->data = std::move(data);
  if (!Register(r)) {
    delete r;
    return nullptr;
  }
  return ToHandle<HRGN>(r);
}

// ---- The DC's clip --------------------------------------------------------------------------------

void SetClip(DC* dc, RegionData clip) { dc->state.clip = std::make_shared<const RegionData>(std::move(clip)); }

// A DC without a clip is limited only by its device, so the calls that combine with the present
// clip need the bounds as their first operand. The result is a copy that the caller may change.
RegionData CurrentClipOrBounds(const DC* dc) {
  if (dc->state.clip) return *dc->state.clip;
  return RegionData(DeviceBounds(dc));
}

// Reports what is left after device bounds, clip and system region are intersected, not the kind
// of the clip itself: an L-shaped clip with just one arm on the device counts as SIMPLEREGION.
int ClipKind(const DC* dc) {
  RECT c = EffectiveClip(dc);
  if (RectEmpty(c)) return NULLREGION;
  // With neither region set only the bounds rectangle remains, so no region has to be built.
  if (!dc->state.clip && !dc->systemRgn) return SIMPLEREGION;
  RegionData r(DeviceBounds(dc));
  if (dc->state.clip) r = RegionData::Combine(r, *dc->state.clip, RGN_AND);
  if (dc->systemRgn) r = RegionData::Combine(r, *dc->systemRgn, RGN_AND);
  return r.Kind();
}

}  // namespace pl::gdi

using namespace pl::gdi;

namespace {

RegionData LogicalToDevice(const DC* dc, const RegionData& logical) {
  // Regions given to the clip calls are in device units already (as GDI has it); only the
  // rectangle calls take logical coordinates.
  (void)dc;
  return logical;
}

// The count must not be negative, as it is cast to size_t for the reserve; the callers check this
// first.
std::vector<std::pair<double, double>> Points(const POINT* pts, int n) {
  std::vector<std::pair<double, double>> out;
  out.reserve(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) out.emplace_back(pts[i].x, pts[i].y);
  return out;
}

}  // namespace

HRGN CreateRectRgn(int left, int top, int right, int bottom) {
  Lock lock;
  return NewRegion(RegionData(Normalized(RECT{left, top, right, bottom})));
}

HRGN CreateRectRgnIndirect(const RECT* r) {
  if (!r) return nullptr;
  return CreateRectRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateEllipticRgn(int left, int top, int right, int bottom) {
  Lock lock;
  return NewRegion(EllipseRegion(left, top, right, bottom));
}

HRGN CreateEllipticRgnIndirect(const RECT* r) {
  if (!r) return nullptr;
  return CreateEllipticRgn(r->left, r->top, r->right, r->bottom);
}

HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int w, int h) {
  Lock lock;
  return NewRegion(RoundRectRegion(left, top, right, bottom, w, h));
}

HRGN CreatePolygonRgn(const POINT* pts, int count, int fillMode) {
  // A count of 0 is accepted: it produces no edges, so the caller gets a handle to an empty region
  // rather than null.
  if (!pts || count < 0 || (fillMode != ALTERNATE && fillMode != WINDING)) return nullptr;
  Lock lock;
  return NewRegion(PolygonRegion(Points(pts, count), {count}, fillMode));
}

HRGN CreatePolyPolygonRgn(const POINT* pts, const INT* counts, int polygons, int fillMode) {
  if (!pts || !counts || polygons < 0 || (fillMode != ALTERNATE && fillMode != WINDING)) return nullptr;
  Lock lock;
  int total = 0;
  std::vector<int> cs;
  for (int i = 0; i < polygons; ++i) {
    // One negative count fails the call before a region is made. The counts describe consecutive
    // runs in a single point array, so their sum is how many points are read.
    if (counts[i] < 0) return nullptr;
    cs.push_back(counts[i]);
    total += counts[i];
  }
  // All polygons go through one scan together, so the fill mode also decides what happens where
  // they overlap.
  return NewRegion(PolygonRegion(Points(pts, total), cs, fillMode));
}

BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom) {
  Lock lock;
  Region* r = FindRegion(rgn);
  if (!r) return FALSE;
  r->data = RegionData(Normalized(RECT{left, top, right, bottom}));
  return TRUE;
}

// dst must already be a region, though its old contents do not matter unless it is also a source.
// The range check works because the modes are consecutive numbers from RGN_AND to RGN_COPY.
int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode) {
  Lock lock;
  Region* d = FindRegion(dst);
  Region* ra = FindRegion(a);
  if (!d || !ra || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  if (mode == RGN_COPY) {
    d->data = ra->data;
    return d->data.Kind();
  }
  // Looked up only after the copy case, which ignores b and so accepts a null handle there.
  Region* rb = FindRegion(b);
  if (!rb) return ERROR;
  // The result is complete before it is assigned, so dst may be the same region as a or b.
  d->data = RegionData::Combine(ra->data, rb->data, mode);
  return d->data.Kind();
}

BOOL EqualRgn(HRGN a, HRGN b) {
  Lock lock;
  Region* ra = FindRegion(a);
  Region* rb = FindRegion(b);
  // ERROR is 0, the same value as FALSE, so a handle that is no region reads as not equal.
  if (!ra || !rb) return ERROR;
  return ra->data == rb->data ? TRUE : FALSE;
}

int OffsetRgn(HRGN rgn, int dx, int dy) {
  Lock lock;
  Region* r = FindRegion(rgn);
  if (!r) return ERROR;
  if (!r->data.Offset(dx, dy)) return ERROR;
  return r->data.Kind();
}

BOOL PtInRegion(HRGN rgn, int x, int y) {
  Lock lock;
  Region* r = FindRegion(rgn);
  return r && r->data.Contains(x, y) ? TRUE : FALSE;
}

BOOL RectInRegion(HRGN rgn, const RECT* rect) {
  Lock lock;
  Region* r = FindRegion(rgn);
  return r && rect && r->data.Intersects(Normalized(*rect)) ? TRUE : FALSE;
}

int GetRgnBox(HRGN rgn, LPRECT box) {
  Lock lock;
  Region* r = FindRegion(rgn);
  if (!r || !box) return ERROR;
  *box = r->data.Box();
  return r->data.Kind();
}

// Meant to be called twice: with null data it returns the size needed, then it fills a buffer of
// at least that size. Two rectangles need 32 + 2 * 16 = 64 bytes. A buffer that is too small gives
// 0 and is not written to.
DWORD GetRegionData(HRGN rgn, DWORD size, LPRGNDATA data) {
  Lock lock;
  Region* r = FindRegion(rgn);
  if (!r) return 0;
  std::vector<RECT> rects = r->data.Rects();
  DWORD need = static_cast<DWORD>(sizeof(RGNDATAHEADER) + rects.size() * sizeof(RECT));
  if (!data) return need;
  if (size < need) return 0;
  data->rdh.dwSize = sizeof(RGNDATAHEADER);
  data->rdh.iType = RDH_RECTANGLES;
  data->rdh.nCount = static_cast<DWORD>(rects.size());
  data->rdh.nRgnSize = static_cast<DWORD>(rects.size() * sizeof(RECT));
  data->rdh.rcBound = r->data.Box();
  // An empty region is still valid output, a header with a count of 0, and there is nothing to
  // copy.
  if (!rects.empty()) std::memcpy(data->Buffer, rects.data(), rects.size() * sizeof(RECT));
  return need;
}

// ---- Painting regions ------------------------------------------------------------------------------

namespace {
// Regions are painted in logical coordinates: each rectangle of the region goes through the
// DC's mapping, like FillRect.
BOOL PaintRegionWith(HDC handle, HRGN rgn, Brush* brush, int rop2, bool invert, MetaOp op) {
  DC* dc = FindDC(handle);
  Region* r = FindRegion(rgn);
  if (!dc || !r) return FALSE;
  // The rectangles are recorded before mapping, in logical units. Only FillRgn stores a brush,
  // since PaintRgn uses the one selected in the DC and InvertRgn needs none.
  if (dc->recorder) {
    std::vector<int32_t> ints;
    std::vector<uint8_t> blob;
    if (op == MetaOp::FillRgn) AppendBrush(ints, blob, brush);
    for (const RECT& e : r->data.Rects()) ints.insert(ints.end(), {e.left, e.top, e.right, e.bottom});
    Record(dc, op, std::move(ints), {}, std::move(blob));
  }
  Canvas cv(dc);
  // With no canvas to draw on the call still succeeds, as a recording has been made by then.
  if (!cv.valid()) return TRUE;
  for (const RECT& lr : r->data.Rects()) {
    RECT d = Normalized(ToDevice(dc, lr));
    // XOR with white flips every colour bit, so inverting the same region twice restores the
    // pixels; the brush and rop2 play no part in this branch.
    if (invert)
      FillDeviceRect(cv, d, RGB(255, 255, 255), R2_XORPEN);
    else if (brush && brush->style != BS_NULL)
      FillBrushRect(cv, dc, d, brush, rop2);
  }
  return TRUE;
}
}  // namespace

BOOL FillRgn(HDC handle, HRGN rgn, HBRUSH brush) {
  Lock lock;
  Brush* b = ResolveBrush(brush);
  if (!b) return FALSE;
  return PaintRegionWith(handle, rgn, b, R2_COPYPEN, false, MetaOp::FillRgn);
}

BOOL PaintRgn(HDC handle, HRGN rgn) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  // Unlike FillRgn, which always copies, this follows the raster operation set in the DC.
  return PaintRegionWith(handle, rgn, dc->state.brush, dc->state.rop2, false, MetaOp::PaintRgn);
}

BOOL InvertRgn(HDC handle, HRGN rgn) {
  Lock lock;
  return PaintRegionWith(handle, rgn, nullptr, R2_NOT, true, MetaOp::InvertRgn);
}

namespace {

// `r` eroded by `amount` pixels along x (horizontal) or y: what remains where every pixel up to
// `amount` away on both sides along that axis lies in `r` too. An erosion by e followed by the
// intersection with the copies shifted by s and -s (s <= 2e + 1) is one by e + s, so the amount
// is reached in steps that grow about threefold; each copy is cut first to where it can meet the
// region, so no coordinate leaves the int range. An amount the region cannot hold empties it.
RegionData Erode(const RegionData& r, int amount, bool horizontal) {
  if (amount <= 0 || r.empty()) return r;
  int64_t left = INT64_MAX, right = INT64_MIN, top = INT64_MAX, bottom = INT64_MIN;
  for (const Band& b : r.bands()) {
    top = std::min<int64_t>(top, b.top);
    bottom = std::max<int64_t>(bottom, b.bottom);
    for (const Span& s : b.spans) {
      left = std::min<int64_t>(left, s.left);
      right = std::max<int64_t>(right, s.right);
    }
  }
  const int64_t extent = horizontal ? right - left : bottom - top;
  // A surviving pixel needs `amount` neighbours on both sides, hence a run of at least 2 * amount
  // + 1: an amount of 5 needs 11 pixels and empties a region 10 wide.
  if (2 * int64_t{amount} + 1 > extent) return RegionData();
  auto rect = [](int64_t l, int64_t t, int64_t rr, int64_t b) {
    return RECT{static_cast<LONG>(l), static_cast<LONG>(t), static_cast<LONG>(rr), static_cast<LONG>(b)};
  };
  RegionData e = r;
  int64_t done = 0;
  while (done < amount && !e.empty()) {
    // The steps run 1, 3, 9 and so on, with the last one cut to what is left: an amount of 10
    // takes 1, 3 and 6, three rounds instead of ten.
    const int64_t s = std::min<int64_t>(2 * done + 1, amount - done);
    const int step = static_cast<int>(s);
    RegionData forward = RegionData::Combine(
        e, RegionData::FromRects({horizontal ? rect(left, top, right - s, bottom) : rect(left, top, right, bottom - s)}),
        RGN_AND);
    RegionData back = RegionData::Combine(
        e, RegionData::FromRects({horizontal ? rect(left + s, top, right, bottom) : rect(left, top + s, right, bottom)}),
        RGN_AND);
    forward.Offset(horizontal ? step : 0, horizontal ? 0 : step);
    back.Offset(horizontal ? -step : 0, horizontal ? 0 : -step);
    // For the row [0,10) and an amount of 2, the first round meets [1,10) and [0,9) and leaves
    // [1,9); the second meets [2,10) and [0,8) and leaves [2,8).
    e = RegionData::Combine(RegionData::Combine(e, forward, RGN_AND), back, RGN_AND);
    done += s;
  }
  return e;
}

}  // namespace

BOOL FrameRgn(HDC handle, HRGN rgn, HBRUSH brush, int w, int h) {
  Lock lock;
  DC* dc = FindDC(handle);
  Region* r = FindRegion(rgn);
  Brush* b = ResolveBrush(brush);
  if (!dc || !r || !b || w < 0 || h < 0) return FALSE;
  if (dc->recorder) {
    std::vector<int32_t> ints;
    std::vector<uint8_t> blob;
    AppendBrush(ints, blob, b);
    // The record holds the brush, then w and h, then the rectangles; whatever reads it depends on
    // this order.
    ints.push_back(w);
    ints.push_back(h);
    for (const RECT& e : r->data.Rects()) ints.insert(ints.end(), {e.left, e.top, e.right, e.bottom});
    Record(dc, MetaOp::FrameRgn, std::move(ints), {}, std::move(blob));
  }
  // The frame is the region less the region eroded by w columns and h rows: the pixels of the
  // region with a pixel outside it in the box of w columns and h rows around them.
  RegionData inner = Erode(Erode(r->data, w, true), h, false);
  // A 10 by 10 region with w = h = 1 keeps an inner 8 by 8 and gives a frame of 36 pixels. With
  // both 0 the inner region equals the whole and nothing is painted; with w = 6 it is empty and
  // the whole region is painted. The sizes are logical units, as mapping comes afterwards.
  RegionData frame = RegionData::Combine(r->data, inner, RGN_DIFF);
  Canvas cv(dc);
  if (!cv.valid() || b->style == BS_NULL) return TRUE;
  for (const RECT& lr : frame.Rects()) FillBrushRect(cv, dc, Normalized(ToDevice(dc, lr)), b, R2_COPYPEN);
  return TRUE;
}

// ---- Clipping -----------------------------------------------------------------------------------------

#define PL_DC_OR(fail)     \
  Lock lock;               \
  DC* dc = FindDC(handle); \
  if (!dc) return fail

int ExtSelectClipRgn(HDC handle, HRGN rgn, int mode) {
  PL_DC_OR(ERROR);
  if (dc->recorder) {
    // The flag after the mode tells a null handle, which removes the clip, from an empty region,
    // which hides everything; neither adds any rectangles.
    std::vector<int32_t> ints{mode, rgn ? 1 : 0};
    if (Region* r = FindRegion(rgn))
      for (const RECT& e : r->data.Rects()) ints.insert(ints.end(), {e.left, e.top, e.right, e.bottom});
    Record(dc, MetaOp::SelectClip, std::move(ints));
  }
  // Without a region only RGN_COPY has a meaning: the clip is removed and drawing is again limited
  // by the device and the system region alone.
  if (!rgn) {
    if (mode != RGN_COPY) return ERROR;
    dc->state.clip.reset();
    return ClipKind(dc);
  }
  Region* r = FindRegion(rgn);
  if (!r || mode < RGN_AND || mode > RGN_COPY) return ERROR;
  RegionData given = LogicalToDevice(dc, r->data);
  if (mode == RGN_COPY) {
    SetClip(dc, given);
  } else {
    // On a DC without a clip the device bounds are the first operand, so RGN_DIFF there leaves the
    // whole device less the given region.
    SetClip(dc, RegionData::Combine(CurrentClipOrBounds(dc), given, mode));
  }
  return ClipKind(dc);
}

int SelectClipRgn(HDC handle, HRGN rgn) { return ExtSelectClipRgn(handle, rgn, RGN_COPY); }

int IntersectClipRect(HDC handle, int left, int top, int right, int bottom) {
  PL_DC_OR(ERROR);
  if (dc->recorder) Record(dc, MetaOp::IntersectClip, {left, top, right, bottom});
  // The record above keeps logical coordinates, while the clip itself is stored in device units,
  // so later changes to the mapping do not move it.
  RegionData r(Normalized(ToDevice(dc, RECT{left, top, right, bottom})));
  SetClip(dc, RegionData::Combine(CurrentClipOrBounds(dc), r, RGN_AND));
  return ClipKind(dc);
}

int ExcludeClipRect(HDC handle, int left, int top, int right, int bottom) {
  PL_DC_OR(ERROR);
  if (dc->recorder) Record(dc, MetaOp::ExcludeClip, {left, top, right, bottom});
  RegionData r(Normalized(ToDevice(dc, RECT{left, top, right, bottom})));
  // The first exclusion on a DC without a clip starts from the device bounds, and from then on the
  // DC has an explicit clip.
  SetClip(dc, RegionData::Combine(CurrentClipOrBounds(dc), r, RGN_DIFF));
  return ClipKind(dc);
}

int OffsetClipRgn(HDC handle, int dx, int dy) {
  PL_DC_OR(ERROR);
  if (dc->recorder) Record(dc, MetaOp::OffsetClip, {dx, dy});
  if (dc->state.clip) {
    // The clip is shared and const, so a copy is moved and then installed; when the move would
    // leave the coordinate range, the old clip stays in force.
    RegionData moved = *dc->state.clip;
    // The offset is logical, and taking the difference of two mapped points cancels the origin. At
    // scale 2 with origin (100, 100), dx = 5 maps 100 to 110, a move of 10 device pixels.
    POINT a = ToDevice(dc, 0, 0), b = ToDevice(dc, dx, dy);
    if (!moved.Offset(int64_t{b.x} - a.x, int64_t{b.y} - a.y)) return ERROR;
    SetClip(dc, moved);
  }
  return ClipKind(dc);
}

// Returns 1 with the clip copied into rgn, 0 when the DC has no clip, leaving rgn untouched, and
// -1 on a bad handle. The copy is in device units and leaves out the system region.
int GetClipRgn(HDC handle, HRGN rgn) {
  PL_DC_OR(-1);
  Region* r = FindRegion(rgn);
  if (!r) return -1;
  if (!dc->state.clip) return 0;
  r->data = *dc->state.clip;
  return 1;
}

int GetClipBox(HDC handle, LPRECT rect) {
  PL_DC_OR(ERROR);
  if (!rect) return ERROR;
  RECT c = EffectiveClip(dc);
  int kind = ClipKind(dc);
  if (RectEmpty(c)) {
    *rect = RECT{0, 0, 0, 0};
    return NULLREGION;
  }
  // Both corners are mapped back separately; a mapping with a flipped axis swaps their order, so
  // the result is put in order before it is returned.
  POINT a = ToLogical(dc, c.left, c.top);
  POINT b = ToLogical(dc, c.right, c.bottom);
  *rect = Normalized(RECT{a.x, a.y, b.x, b.y});
  return kind;
}

BOOL PtVisible(HDC handle, int x, int y) {
  PL_DC_OR(FALSE);
  POINT p = ToDevice(dc, x, y);
  // While the pixels are still pending the answer comes from the clip alone, without creating a
  // Canvas for a mere question.
  if (dc->PixelsPending()) return InsideClip(dc, p) ? TRUE : FALSE;
  Canvas cv(dc);
  return cv.valid() && cv.Inside(p.x, p.y) ? TRUE : FALSE;
}

BOOL RectVisible(HDC handle, const RECT* rect) {
  PL_DC_OR(FALSE);
  if (!rect) return FALSE;
  RECT d = Intersect(Normalized(ToDevice(dc, *rect)), EffectiveClip(dc));
  if (RectEmpty(d)) return FALSE;
  // Overlapping the clip's bounding box is not enough: a rectangle in the notch of an L-shaped
  // clip passes the test above, and only the region intersection shows that none of it is visible.
  RegionData r(d);
  if (dc->state.clip) r = RegionData::Combine(r, *dc->state.clip, RGN_AND);
  if (dc->systemRgn) r = RegionData::Combine(r, *dc->systemRgn, RGN_AND);
  return r.empty() ? FALSE : TRUE;
}

namespace pl {

void SetSurfaceDCRegion(HDC handle, HRGN rgn) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return;
  Region* r = FindRegion(rgn);
  // A null or unknown region handle lifts the restriction instead of hiding everything.
  if (!r) {
    dc->systemRgn.reset();
    return;
  }
  // Works on a copy, so the caller's region keeps its surface coordinates. With the DC's origin at
  // (20, 30), the surface point (20, 30) becomes device (0, 0).
  RegionData d = r->data;
  d.Offset(-dc->origin.x, -dc->origin.y);  // surface to device coordinates
  dc->systemRgn = std::make_shared<const RegionData>(std::move(d));
}

// An unknown handle gives an empty list, which a caller cannot tell from an empty region.
std::vector<RECT> GetRegionRects(HRGN rgn) {
  Lock lock;
  Region* r = FindRegion(rgn);
  return r ? r->data.Rects() : std::vector<RECT>{};
}

}  // namespace pl
