/*
 * Gives graph drawers their default behaviour: storing windows, transforms and plot size, drawing
 * along a chain, and, for Plotter, holding a data object and its style. The window, transform,
 * size and data setters store the new value first and then call a change hook, so an override can
 * read the new state from the members. Transform cells and plot data are deleted here only when
 * their owned flag is set; otherwise they must outlive their use by the drawer.
 */
#include "graph/drawer/graph_drawer.h"

#include "graph/plotdata/plot_data.h"

namespace MGraph1 {

GraphDisplayInfo::~GraphDisplayInfo() = default;

GraphBase::~GraphBase() = default;

void GraphBase::OnFirstSetUp() {}

// Uses Replace rather than the setters, so owned cells are deleted without change hooks running
// during destruction.
GraphDrawer::~GraphDrawer() {
  Replace(XTransform, XTransformOwned, nullptr, false);
  Replace(MiddleTransform, MiddleTransformOwned, nullptr, false);
  Replace(YTransform, YTransformOwned, nullptr, false);
  Replace(XSecondary, XSecondaryOwned, nullptr, false);
  Replace(MiddleSecondary, MiddleSecondaryOwned, nullptr, false);
  Replace(YSecondary, YSecondaryOwned, nullptr, false);
}

// Deletes the old cell only if it was owned and differs from pair. Passing the current pointer
// again keeps the cell and just updates the flag; a null pair clears the flag whatever newOwned
// says.
void GraphDrawer::Replace(TransformPair*& slot, bool& owned, TransformPair* pair, bool newOwned) {
  if (slot != pair && owned) delete slot;
  slot = pair;
  owned = pair ? newOwned : false;
}

void GraphDrawer::SetXWindow(double lower, double upper) {
  XWindow = {lower, upper};
  OnXWindowChanged();
}

void GraphDrawer::SetAuxWindow(double lower, double upper) {
  AuxWindow = {lower, upper};
  OnAuxWindowChanged();
}

void GraphDrawer::SetYWindow(double lower, double upper) {
  YWindow = {lower, upper};
  OnYWindowChanged();
}

void GraphDrawer::OnXTransformChanged() {}
void GraphDrawer::OnMiddleTransformChanged() {}
void GraphDrawer::OnYTransformChanged() {}
void GraphDrawer::OnXSecondaryChanged() {}
void GraphDrawer::OnMiddleSecondaryChanged() {}
void GraphDrawer::OnYSecondaryChanged() {}

void GraphDrawer::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  static const wchar_t kText[] = L"You forgot the OnDraw handler";
  // The previous alignment is put back below because other drawers use the same device context.
  uint previous = dc.SetTextAlign(TA_CENTER);
  dc.TextOut((plot.left + plot.right) / 2, (plot.top + plot.bottom) / 2, kText,
             static_cast<int>(sizeof(kText) / sizeof(kText[0]) - 1));
  dc.SetTextAlign(previous);
}

void GraphDrawer::OnDrawAfter(owl::TDC&, owl::TDC&, RECT&, RECT&) {}

void GraphDrawer::OnXWindowChanged() {}
void GraphDrawer::OnAuxWindowChanged() {}
void GraphDrawer::OnYWindowChanged() {}
void GraphDrawer::OnHook16() {}
void GraphDrawer::OnHook17() {}
void GraphDrawer::OnHook18() {}
void GraphDrawer::OnPlotSizeChanged() {}

// Recursion nests the calls: for A with Next B the order is A.OnDraw, B.OnDraw, B.OnDrawAfter,
// A.OnDrawAfter. The Next chain must end in null, since a ring would never return.
void GraphDrawer::ChainDraw(owl::TDC& dc, owl::TDC& reference, const RECT& plot, const RECT& update) {
  {
    RECT p = plot, u = update;
    OnDraw(dc, reference, p, u);
  }
  if (Next) Next->ChainDraw(dc, reference, plot, update);
  RECT p = plot, u = update;
  OnDrawAfter(dc, reference, p, u);
}

void GraphDrawer::SetPlotSize(int32_t width, int32_t height) {
  PlotWidth = width;
  PlotHeight = height;
  OnPlotSizeChanged();
}

void GraphDrawer::SetXTransform(TransformPair* pair, bool owned) {
  Replace(XTransform, XTransformOwned, pair, owned);
  OnXTransformChanged();
}

void GraphDrawer::SetMiddleTransform(TransformPair* pair, bool owned) {
  Replace(MiddleTransform, MiddleTransformOwned, pair, owned);
  OnMiddleTransformChanged();
}

void GraphDrawer::SetYTransform(TransformPair* pair, bool owned) {
  Replace(YTransform, YTransformOwned, pair, owned);
  OnYTransformChanged();
}

void GraphDrawer::SetXSecondary(TransformPair* pair, bool owned) {
  Replace(XSecondary, XSecondaryOwned, pair, owned);
  OnXSecondaryChanged();
}

void GraphDrawer::SetMiddleSecondary(TransformPair* pair, bool owned) {
  Replace(MiddleSecondary, MiddleSecondaryOwned, pair, owned);
  OnMiddleSecondaryChanged();
}

void GraphDrawer::SetYSecondary(TransformPair* pair, bool owned) {
  Replace(YSecondary, YSecondaryOwned, pair, owned);
  OnYSecondaryChanged();
}

Plotter::~Plotter() {
  if (OwnsData) delete Data;
  Data = nullptr;
}

void Plotter::SetStyleValue(int32_t value) { StyleValue = value; }

void Plotter::SetColour(COLORREF colour) { Colour = colour; }

void Plotter::SetLineWidth(float width) { LineWidth = width; }

int32_t Plotter::SetPenStyle(int32_t style) {
  int32_t previous = PenStyle;
  PenStyle = style;
  return previous;
}

void Plotter::SetPlotData(PlotData* data, int32_t series, bool owned) {
  // Setting the same pointer again must not delete it, as it stays in use; only flag and series
  // change then.
  if (OwnsData && data != Data) delete Data;
  OwnsData = owned;
  Series = series;
  Data = data;
  OnDataChanged();
}

bool Plotter::GetHint(ORV::String* text) {
  if (!text) return false;
  *text = L"Dummy hint";
  return true;
}

void Plotter::OnDataChanged() {}

// Graph2DDrawer::Paint redraws its bitmap for a visible plotter that answers true, so a plotter
// must override this to have the cached picture reused.
bool Plotter::NeedsFullRedraw() { return true; }

bool Plotter::NeedsRedraw() { return Dirty; }

}  // namespace MGraph1
