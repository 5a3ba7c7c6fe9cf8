#pragma once
// Everything that paints inside a two-dimensional graph is a GraphDrawer: it knows the visible
// data windows, the transforms from data units to pixels, the size of the inner plot
// rectangle, and draws itself into a device context. A Plotter is the drawer of one series of
// a plot-data object. GraphBase is the empty base of the graph engine; GraphDisplayInfo is the
// grid's style record.
#include <cfloat>
#include <cstdint>

#include <owl/dc.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "graph/drawer/transform.h"

namespace MGraph1 {

class PlotData;

// A visible window in data units.
struct DataWindow {
  double Lower = -DBL_MAX;
  double Upper = DBL_MAX;
  // Usable for mapping: upper above lower.
  bool IsValid() const noexcept { return Upper > Lower; }
  friend bool operator==(const DataWindow&, const DataWindow&) = default;
};

// The grid's style, copied by value.
class GraphDisplayInfo {
 public:
  GraphDisplayInfo() = default;
  GraphDisplayInfo(const GraphDisplayInfo&) = default;
  GraphDisplayInfo& operator=(const GraphDisplayInfo&) = default;
  virtual ~GraphDisplayInfo();

  // Two values carried with the record for its users; the library does not read them.
  int32_t UserValue1 = 1;
  int32_t UserValue2 = 175;
  COLORREF Colour = 0xFFAFAF;  // grid colour
  int32_t DrawMode = 0;        // 0: dotted lines; otherwise single pixels at the crossings
  BOOL Visible = 1;
};

// The empty abstract base of the graph engine.
class GraphBase {
 public:
  GraphBase() = default;
  GraphBase(const GraphBase&) = delete;
  GraphBase& operator=(const GraphBase&) = delete;
  virtual ~GraphBase();
  // Lays the graph out in `whole` (client pixels).
  virtual void SetRect(const RECT& whole) = 0;
  // Called once before the first drawing or when the graph window is set up.
  virtual void OnFirstSetUp();
};

class GraphDrawer {
 public:
  GraphDrawer() = default;
  GraphDrawer(const GraphDrawer&) = delete;
  GraphDrawer& operator=(const GraphDrawer&) = delete;
  virtual ~GraphDrawer();

  virtual void SetXWindow(double lower, double upper);
  virtual void SetAuxWindow(double lower, double upper);
  virtual void SetYWindow(double lower, double upper);

  // Change hooks, called after the transform pointer was replaced.
  virtual void OnXTransformChanged();
  virtual void OnMiddleTransformChanged();
  virtual void OnYTransformChanged();
  virtual void OnXSecondaryChanged();
  virtual void OnMiddleSecondaryChanged();
  virtual void OnYSecondaryChanged();

  // Draws into dc; the engine passes the inner plot rectangle as both rectangles, and each call
  // gets its own copies, which the drawer may change. The default writes
  // "You forgot the OnDraw handler" centred in the plot rectangle.
  virtual void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update);
  // After the drawer and its chain have drawn; empty by default.
  virtual void OnDrawAfter(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update);

  virtual void OnXWindowChanged();
  virtual void OnAuxWindowChanged();
  virtual void OnYWindowChanged();
  virtual void OnHook16();
  virtual void OnHook17();
  virtual void OnHook18();
  // Called after PlotWidth and PlotHeight were set.
  virtual void OnPlotSizeChanged();

  // OnDraw, then ChainDraw of Next, then OnDrawAfter; each call with fresh copies of the
  // rectangles. Only the head's Visible flag is the caller's business.
  void ChainDraw(owl::TDC& dc, owl::TDC& reference, const RECT& plot, const RECT& update);
  void SetPlotSize(int32_t width, int32_t height);

  // Transform pointers: a cell whose owned flag is set is deleted when its pointer is replaced
  // by another one or when the drawer is destroyed; a cell not owned never is.
  void SetXTransform(TransformPair* pair, bool owned = false);
  void SetMiddleTransform(TransformPair* pair, bool owned = false);
  void SetYTransform(TransformPair* pair, bool owned = false);
  void SetXSecondary(TransformPair* pair, bool owned = false);
  void SetMiddleSecondary(TransformPair* pair, bool owned = false);
  void SetYSecondary(TransformPair* pair, bool owned = false);

  // Both primary transforms are there.
  bool HasTransforms() const noexcept { return XTransform && YTransform; }

  GraphDrawer* Next = nullptr;  // drawn in the same pass, not owned
  DataWindow XWindow;
  DataWindow AuxWindow;
  DataWindow YWindow;
  TransformPair* XTransform = nullptr;
  TransformPair* MiddleTransform = nullptr;
  TransformPair* YTransform = nullptr;
  TransformPair* XSecondary = nullptr;
  TransformPair* MiddleSecondary = nullptr;
  TransformPair* YSecondary = nullptr;
  bool XTransformOwned = false;
  bool MiddleTransformOwned = false;
  bool YTransformOwned = false;
  bool XSecondaryOwned = false;
  bool MiddleSecondaryOwned = false;
  bool YSecondaryOwned = false;
  int32_t PlotWidth = 0;
  int32_t PlotHeight = 0;
  bool Visible = true;

 private:
  static void Replace(TransformPair*& slot, bool& owned, TransformPair* pair, bool newOwned);
};

class Plotter : public GraphDrawer {
 public:
  Plotter() = default;
  ~Plotter() override;

  virtual void SetStyleValue(int32_t value);
  virtual void SetColour(COLORREF colour);
  virtual void SetLineWidth(float width);
  // Returns the previous pen style.
  virtual int32_t SetPenStyle(int32_t style);
  // Deletes owned current data when the new pointer differs; then stores flag, series and
  // pointer and calls OnDataChanged.
  virtual void SetPlotData(PlotData* data, int32_t series, bool owned);
  // The hint for the pointer position: false for a null text; the base writes "Dummy hint".
  virtual bool GetHint(ORV::String* text);
  virtual void OnDataChanged();
  // True makes the engine repaint its cached graph on this paint; the base answers true.
  virtual bool NeedsFullRedraw();
  // True also makes the engine repaint; the base answers Dirty.
  virtual bool NeedsRedraw();

  int32_t Series = 0;
  int32_t StyleValue = 255;
  COLORREF Colour = 0xFFFF;
  float LineWidth = 1.0f;
  int32_t PenStyle = PS_SOLID;
  bool Dirty = true;
  bool OwnsData = false;
  PlotData* Data = nullptr;
};

}  // namespace MGraph1
