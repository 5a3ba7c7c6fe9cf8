#pragma once
// Regions inside GDI: sets of pixels kept as y-x bands (GDI's own form), so that equal pixel
// sets have equal representations.
#include <climits>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "pl/wintypes.h"

namespace pl::gdi {

struct Span {
  int left, right;  // [left, right)
  bool operator==(const Span& o) const { return left == o.left && right == o.right; }
};

struct Band {
  int top, bottom;          // [top, bottom)
  std::vector<Span> spans;  // sorted, disjoint, never touching
};

// The canonical form: bands sorted top to bottom, without empty bands, and two touching bands
// never have the same spans.
class RegionData {
 public:
  RegionData() = default;
  explicit RegionData(const RECT& r);

  bool empty() const { return bands_.empty(); }
  RECT Box() const;
  // NULLREGION, SIMPLEREGION or COMPLEXREGION.
  int Kind() const;
  bool Contains(int x, int y) const;
  bool Intersects(const RECT& r) const;
  // Moves every pixel by (dx, dy); false, leaving the region as it was, when a pixel would
  // leave the coordinate range.
  bool Offset(int64_t dx, int64_t dy);
  std::vector<RECT> Rects() const;
  const std::vector<Band>& bands() const { return bands_; }
  bool operator==(const RegionData& o) const;

  // RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF (a and not b).
  static RegionData Combine(const RegionData& a, const RegionData& b, int mode);
  // One row of spans per y from top (rows[k] is row top + k), merged into bands.
  static RegionData FromRows(int top, const std::vector<std::vector<Span>>& rows);
  static RegionData FromRects(const std::vector<RECT>& rects);

 private:
  void Normalize();
  std::vector<Band> bands_;
};

// Rasterised shapes (pixel centres inside, left and top edges in, right and bottom out).
// fillMode is ALTERNATE or WINDING.
RegionData PolygonRegion(const std::vector<std::pair<double, double>>& points, const std::vector<int>& counts,
                         int fillMode);
// With rows [rowFrom, rowTo) only those rows of the shape are built (a shape drawn into a canvas
// needs no rows outside its clip; each row depends on nothing but its own y).
RegionData EllipseRegion(int left, int top, int right, int bottom, int rowFrom = INT_MIN, int rowTo = INT_MAX);
RegionData RoundRectRegion(int left, int top, int right, int bottom, int cornerWidth, int cornerHeight,
                           int rowFrom = INT_MIN, int rowTo = INT_MAX);

}  // namespace pl::gdi
