/*
 * Draws a graph's grid from the two axes it holds references on. Draw asks both axes for a tick
 * face and, with two faces, draws at the ticks they report; if a face is missing or a tick list is
 * empty it uses the axes' tick spacing. The lines themselves come from the grid_lines functions,
 * which are handed Plot, DisplayInfo and the clip rectangle.
 */
#include "graph/graticule/graticule.h"

#include "graph/graticule/grid_lines.h"

namespace MGraph1 {

namespace {

// The tick face of an axis with one reference, or null.
IGraphAxisTicks* TickFace(IGraphAxis* axis) {
  IGraphAxisTicks* ticks = nullptr;
  if (!axis || FAILED(axis->QueryInterface(iid_of<IGraphAxisTicks>::value, reinterpret_cast<void**>(&ticks))))
    return nullptr;
  return ticks;
}

// Every tick the face reports (none when a call fails).
std::vector<ZELAxisTick> ReadTicks(IGraphAxisTicks* face) {
  LONG count = 0;
  if (FAILED(face->GetTickCount(&count)) || count <= 0) return {};
  std::vector<ZELAxisTick> ticks(static_cast<size_t>(count));
  LONG written = 0;
  if (FAILED(face->GetTicks(count, ticks.data(), &written)) || written <= 0) return {};
  // The face may write fewer ticks than it counted; the unwritten rest must not pass as ticks.
  if (written < count) ticks.resize(static_cast<size_t>(written));
  return ticks;
}

std::vector<int32_t> Offsets(const std::vector<ZELAxisTick>& ticks) {
  std::vector<int32_t> offsets;
  offsets.reserve(ticks.size());
  for (const ZELAxisTick& t : ticks) offsets.push_back(t.offset);
  return offsets;
}

}  // namespace

GraphGraticule::~GraphGraticule() { SetAxes(nullptr, nullptr); }

// The new references are taken before the old ones are released, so setting an axis that is
// already held cannot drop its last reference in between.
void GraphGraticule::SetAxes(IGraphAxis* xAxis, IGraphAxis* yAxis) {
  if (xAxis) xAxis->AddRef();
  if (yAxis) yAxis->AddRef();
  if (XAxis) XAxis->Release();
  if (YAxis) YAxis->Release();
  XAxis = xAxis;
  YAxis = yAxis;
}

void GraphGraticule::Draw(HDC dc, HDC, const RECT* clip) {
  IGraphAxisTicks* xFace = TickFace(XAxis);
  IGraphAxisTicks* yFace = TickFace(YAxis);
  if (xFace && yFace) {
    RECT xBand{}, yBand{};
    const bool bands = SUCCEEDED(xFace->GetRect(&xBand)) && SUCCEEDED(yFace->GetRect(&yBand));
    // A band that can't be read, or is at most one pixel across, means no grid at all, not even by
    // spacing.
    if (bands && xBand.right - xBand.left > 1 && yBand.bottom - yBand.top > 1) {
      const std::vector<ZELAxisTick> xTicks = ReadTicks(xFace);
      const std::vector<ZELAxisTick> yTicks = ReadTicks(yFace);
      if (!xTicks.empty() && !yTicks.empty())
        DrawAtTicks(dc, clip, yTicks, xTicks);
      else
        DrawBySpacing(dc, clip);
    }
  } else {
    DrawBySpacing(dc, clip);
  }
  // One face may be held without the other, so each is released on its own.
  if (xFace) xFace->Release();
  if (yFace) yFace->Release();
}

void GraphGraticule::DrawAtTicks(HDC dc, const RECT* clip, const std::vector<ZELAxisTick>& yTicks,
                                 const std::vector<ZELAxisTick>& xTicks) {
  DrawGridAtTicks(dc, Plot, DisplayInfo, clip, Offsets(yTicks), Offsets(xTicks));
}

void GraphGraticule::DrawBySpacing(HDC dc, const RECT* clip) {
  if (!XAxis || !YAxis) return;
  double xSpacing = 0, xFirst = 0, xStep = 0;
  double ySpacing = 0, yFirst = 0, yStep = 0;
  if (FAILED(XAxis->GetTickSpacing(&xSpacing, &xFirst, &xStep)) ||
      FAILED(YAxis->GetTickSpacing(&ySpacing, &yFirst, &yStep)))
    return;
  DrawGridBySpacing(dc, Plot, DisplayInfo, clip, xFirst, xStep, yFirst, yStep);
}

}  // namespace MGraph1
