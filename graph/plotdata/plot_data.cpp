/*
 * Holds the base behaviour of the data a plotter draws: change flags, the windows last seen, and a
 * per-pixel index of drawn points that answers readouts. A drawing pass brackets its work with
 * BeginMap and EndMap and stores cells in between; GetReadout later searches those cells around
 * the pointer. Uniformly sampled data needs no index, because the sample number is computed from
 * the queried x. SetChanged ties the parts together by marking both the derived data and the
 * readout as out of date.
 */
#include "graph/plotdata/plot_data.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <string>

namespace MGraph1 {

PlotData::~PlotData() = default;

PlotDataBase::~PlotDataBase() = default;

bool PlotDataBase::GetReadout(int32_t, ReadoutInfo*) { return false; }

bool PlotDataBase::IsChanged() { return Changed; }

void PlotDataBase::SetChanged(bool changed) {
  Changed = changed;
  if (changed) {
    NeedsRebuild = true;
    ReadoutStale = true;
  }
}

void PlotDataBase::ClearChanged() { Changed = false; }

bool PlotDataBase::TakeWindows(const DataWindow& x, const DataWindow& aux, const DataWindow& y) {
  bool copied = false;
  auto take = [&copied](DataWindow& mine, const DataWindow& theirs) {
    // The inequality test matters because plotters push their windows on every draw: copying an
    // equal window would set NeedsRebuild again and force a full rebuild each time.
    if (theirs.IsValid() && !(theirs == mine)) {
      mine = theirs;
      copied = true;
    }
  };
  take(XWindow, x);
  take(AuxWindow, aux);
  take(YWindow, y);
  if (copied) SetChanged(true);
  return copied;
}

XYCPlotDataBase::~XYCPlotDataBase() = default;

bool XYCPlotDataBase::BeginMap(int32_t width, int32_t height, int32_t* zero) {
  if (zero) *zero = 0;
  if (width < 1 || height < 1 || MapOpen) return false;
  // Cell keys are x + y * MapWidth, so cells stored under another width would read back as other
  // pixels. Key 805 is (5, 1) at width 800 but (105, 1) at width 700.
  if (width != MapWidth || height != MapHeight) {
    ClearMap();
    MapWidth = width;
    MapHeight = height;
  }
  MapOpen = true;
  return true;
}

// The cells stay in place, so readouts work between passes.
void XYCPlotDataBase::EndMap() { MapOpen = false; }

void XYCPlotDataBase::ClearMap() { map_.clear(); }

bool XYCPlotDataBase::FindNearest(int32_t x, int32_t y, int32_t reach, PointCell* cell) {
  if (map_.empty() || reach <= 0) return false;
  const int64_t reach2 = static_cast<int64_t>(reach) * reach;
  const int64_t rowFirst = std::max<int64_t>(0, static_cast<int64_t>(y) - reach);
  // The exclusive end loses nothing, since a cell exactly `reach` away is rejected anyway. The
  // 64-bit sums cannot overflow, and the clamping keeps col + row * MapWidth a valid key.
  const int64_t rowEnd = std::min<int64_t>(MapHeight, static_cast<int64_t>(y) + reach);
  const int64_t colFirst = std::max<int64_t>(0, static_cast<int64_t>(x) - reach);
  const int64_t colEnd = std::min<int64_t>(MapWidth, static_cast<int64_t>(x) + reach);
  // Starts at the limit, so the strict comparison below also enforces the reach: with reach 20, an
  // offset of (12, 16) gives 400 and is rejected. Testing the distance first also saves hash
  // lookups.
  int64_t best = reach2;
  const PointCell* found = nullptr;
  for (int64_t row = rowFirst; row < rowEnd; ++row) {
    const int64_t dy = row - y;
    for (int64_t col = colFirst; col < colEnd; ++col) {
      const int64_t dx = col - x;
      const int64_t d2 = dx * dx + dy * dy;
      if (d2 >= best) continue;
      auto it = map_.find(col + row * MapWidth);
      if (it == map_.end()) continue;
      best = d2;
      found = &it->second;
    }
  }
  if (!found) return false;
  if (cell) *cell = *found;
  return true;
}

bool XYCPlotDataBase::GetCell(int32_t x, int32_t y, PointCell* cell) {
  if (!Inside(x, y)) return false;
  auto it = map_.find(Key(x, y));
  if (it == map_.end()) return false;
  if (cell) *cell = it->second;
  return true;
}

void XYCPlotDataBase::SetCell(int32_t x, int32_t y, double pointX, double pointY, int32_t index, int32_t pass,
                              COLORREF colour) {
  PointCell cell;
  cell.X = pointX;
  cell.Y = pointY;
  cell.Index = index;
  cell.Pass = pass;
  cell.Colour = colour;
  PutCell(x, y, cell);
}

void XYCPlotDataBase::PutCell(int32_t x, int32_t y, const PointCell& cell) {
  if (!Inside(x, y)) return;
  map_[Key(x, y)] = cell;
}

void XYCPlotDataBase::AddCell(int32_t x, int32_t y, const PointCell& cell) {
  if (!Inside(x, y)) return;
  map_.emplace(Key(x, y), cell);
}

bool XYCPlotDataBase::GetReadout(int32_t, ReadoutInfo* info) {
  if (!info) return false;
  info->Valid = false;
  // Cleared before the search, so a readout that finds no point counts as up to date too.
  ReadoutStale = false;
  PointCell cell;
  if (!FindNearest(info->Dx, info->Dy, kReadoutReach, &cell)) return false;
  info->FoundX = cell.X;
  info->FoundY = cell.Y;
  info->Index = cell.Index;
  info->Valid = true;
  return true;
}

XYCPlotData::~XYCPlotData() = default;

bool XYCPlotData::HasSeries(int32_t) { return true; }

GraphFloatIterator::~GraphFloatIterator() = default;
GraphColorrefIterator::~GraphColorrefIterator() = default;

XYCPlotData2::~XYCPlotData2() = default;

bool XYCPlotData2::HasSeries(int32_t) { return true; }

YCPlotData::~YCPlotData() = default;

bool YCPlotData::GetUniformSeries(int32_t, int32_t*, double*, double*, const float**, const COLORREF**,
                                  COLORREF*) {
  return false;
}

YCPlotDataEx::~YCPlotDataEx() = default;

namespace {
// floor(v) in the 32-bit range; NaN gives INT_MIN (no sample).
int32_t SaturatedFloor(double v) {
  // Converting a double outside the int32_t range is undefined behaviour, hence the explicit
  // limits before the cast.
  if (std::isnan(v)) return INT_MIN;
  v = std::floor(v);
  if (v >= 2147483647.0) return INT_MAX;
  if (v <= -2147483648.0) return INT_MIN;
  return static_cast<int32_t>(v);
}
}  // namespace

bool YCPlotDataEx::GetReadout(int32_t series, ReadoutInfo* info) {
  if (!info || IsChanged()) return false;
  int32_t count = 0;
  double first = 0, step = 0;
  const float* y = nullptr;
  const COLORREF* colours = nullptr;
  COLORREF colour = 0;
  if (!GetUniformSeries(series, &count, &first, &step, &y, &colours, &colour)) return false;
  ReadoutStale = false;
  const double q = info->QueryX;
  if (q >= XWindow.Lower && q <= XWindow.Upper) {
    // Adding half a step before the floor picks the nearest sample. With first 10 and step 2, q =
    // 12.9 gives floor(1.95) = 1, at x = 12, while q = 13 gives 2, at x = 14. A zero step yields
    // infinity or NaN, whose limits fail the index test below.
    const int32_t t = SaturatedFloor((q - first + step * 0.5) / step);
    info->FoundX = Snap ? t * step + first : q;
    if (y && t >= 0 && t < count) {
      info->FoundY = y[t];
      info->Valid = true;
    } else {
      info->FoundY = 0;
      info->Valid = false;
    }
  } else {
    info->Text = ORV::String::StringFromWString(L" Series " + std::to_wstring(series) + L" out of range");
    info->Valid = false;
  }
  // True means the readout was answered, even if no sample was found; callers must look at
  // info->Valid.
  return true;
}

EventPlotData::EventPlotData() : Events(5) {}

EventPlotData::~EventPlotData() = default;

bool EventPlotData::GetEvents(double lower, double upper, int32_t, int32_t* count, const EventItem** events) {
  if (Events.size() < 5) Events.resize(5);
  const double span = upper - lower;
  const struct {
    double at;
    COLORREF colour;
  } samples[] = {{lower + 0.25 * span, 0x0000FF}, {lower + 0.45 * span, 0x00FF00},
                 {lower + 0.5 * span, 0xFF0000}, {upper, 0xFF00FF}};
  for (size_t i = 0; i < 4; ++i) {
    Events[i].Time = samples[i].at;
    Events[i].Reserved = 0;
    Events[i].Colour = samples[i].colour;
  }
  if (count) *count = 4;
  // Points into Events, so it holds only until that vector is resized, and the next call
  // overwrites the four entries.
  if (events) *events = Events.data();
  return true;
}

}  // namespace MGraph1
