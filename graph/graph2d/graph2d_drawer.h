#pragma once
// Graph2DDrawer: the engine of a two-dimensional graph. It owns an x and a y axis (host axis
// objects), the grid, the plotters and overlays, and the cursor controller; it lays the plot
// out inside the rectangle it is given, keeps the visible windows and the transforms every
// drawer shares, paints through a cached bitmap, and tells receivers about redraws, window
// changes and the mouse through three senders.
#include <cstdint>
#include <string>
#include <vector>

#include <owl/dc.h>
#include <owl/window.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "graph/annotations/annotation.h"
#include "graph/cursors/queen_controller.h"
#include "graph/drawer/graph_drawer.h"
#include "graph/graticule/graticule.h"
#include "graph/messsys/graph_messages.h"
#include "graph/messsys/messsys.h"
#include "quellmar/axis.h"

namespace MGraph1 {

// Two doubles (lower, upper).
struct ValuePair {
  double Lower = 0;
  double Upper = 1;
  friend bool operator==(const ValuePair&, const ValuePair&) = default;
};

class Graph2DDrawer : public GraphBase, public MessSys::MessageReceiver {
 public:
  struct PlotterEntry {
    Plotter* plotter;
    bool owned;
  };
  struct OverlayEntry {
    Annotation* overlay;
    bool owned;
  };

  // Axes made with ids 0 and 0.
  Graph2DDrawer();
  // Axes made with the given ids (the graph window passes -1 and -1).
  Graph2DDrawer(LONG xAxisId, LONG yAxisId);
  ~Graph2DDrawer() override;

  // ---- layout and painting ----
  void SetRect(const RECT& whole) override;
  void OnFirstSetUp() override;
  virtual void Paint(owl::TDC& dc, bool erase, const RECT& rect);
  // Printing and metafiles: no cache, no messages.
  virtual void Render(owl::TDC& dc, owl::TDC& reference, const RECT& rect);
  virtual void DrawPlotters(owl::TDC& dc, owl::TDC& reference, const RECT& plot, const RECT& update);
  virtual void DrawOverlays(owl::TDC& dc, owl::TDC& reference, const RECT& plot, const RECT& update);
  virtual void DrawGraph(owl::TDC& dc, owl::TDC& reference, bool erase, const RECT& rect);
  virtual void OnChar(UINT character);
  virtual void SetDisplayInfo(const GraphDisplayInfo& info);
  virtual GraphDisplayInfo GetDisplayInfo();
  virtual void Invalidate();

  // ---- visible windows ----
  virtual void SetDomain(double lower, double upper);
  virtual void SetRange(double lower, double upper);
  virtual void GetDomain(double* lower, double* upper);
  virtual void GetRange(double* lower, double* upper);
  virtual void GetXExtent(double* lower, double* upper);
  virtual void GetYExtent(double* lower, double* upper);
  virtual void GetXLimits(double* lower, double* upper);
  virtual void GetYLimits(double* lower, double* upper);
  virtual std::wstring GetXUnits();
  virtual std::wstring GetYUnits();
  virtual std::wstring GetXTitle();
  virtual std::wstring GetYTitle();
  virtual void SetXAxisVisible(bool on);
  virtual void SetYAxisVisible(bool on);
  virtual void SetMinXSpan(double span);
  virtual void SetMinYSpan(double span);
  virtual void OnMouseLeave();
  // The plot rectangle inside `whole`: the left and bottom margins cut off, at least one pixel
  // wide and high.
  virtual void GetPlotRect(RECT* out, const RECT& whole);
  virtual void GetOuterRect(RECT* out, const RECT& whole);

  // ---- receivers and the mouse ----
  virtual void AttachMouseReceiver(MessSys::MessageReceiver* receiver);
  virtual void DetachMouseReceiver(MessSys::MessageReceiver* receiver);
  virtual bool OnMouseMove(int32_t x, int32_t y);
  virtual void CollectHits(int32_t x, int32_t y, HitList* list);
  virtual void AttachCursorReceiver(MessSys::MessageReceiver* receiver);
  virtual void DetachCursorReceiver(MessSys::MessageReceiver* receiver);
  virtual void AttachRedrawReceiver(MessSys::MessageReceiver* receiver);
  virtual void DetachRedrawReceiver(MessSys::MessageReceiver* receiver);
  virtual void AttachScaleReceiver(MessSys::MessageReceiver* receiver);
  virtual void DetachScaleReceiver(MessSys::MessageReceiver* receiver);
  virtual void BuildHitList(int32_t x, int32_t y, HitList* list);

  // ---- transforms ----
  virtual void SetXUnitConversion(const TransformPair& pair);
  virtual void SetYUnitConversion(const TransformPair& pair);
  virtual void SetYSecondary(const TransformPair& pair);
  virtual void SetXSecondary(const TransformPair& pair);
  virtual void SetXTransform(const TransformPair& pair);
  virtual void SetYTransform(const TransformPair& pair);

  // ---- drawer lists ----
  virtual bool AddPlotter(Plotter* plotter, bool owned);
  virtual bool RemovePlotter(Plotter* plotter);
  virtual bool ClearPlotters();
  virtual int32_t PlotterCount();
  virtual Plotter* PlotterAt(int32_t index);
  virtual void OnClick(UINT keys, POINT press, POINT point);
  virtual bool AddOverlay(Annotation* overlay, bool owned);
  virtual bool RemoveOverlay(Annotation* overlay);
  virtual bool ClearOverlays();
  virtual int32_t OverlayCount();
  virtual Annotation* OverlayAt(int32_t index);
  // Hooks of ApplyDomain and ApplyRange: they may adjust the pair they are given.
  virtual void OnDomainChanging(double& lower, double& upper);
  virtual void OnRangeChanging(double& lower, double& upper);
  virtual bool AddCursor(Queen* cursor, bool owned);
  virtual bool RemoveCursor(Queen* cursor);
  virtual bool ResetCursors();
  virtual void UpdateCursorFonts(HDC dc);

  // ---- non-virtual operations ----
  void Initialise(LONG xAxisId, LONG yAxisId);
  // Installs the axes (a reference is taken on each, the previous ones released) with the
  // flags that say whether each reports its window changes back.
  void SetAxes(IGraphAxis* xAxis, IGraphAxis* yAxis, bool xNotifies, bool yNotifies);
  void ApplyAxisSettings();
  void ApplyDomain(double lower, double upper);
  void ApplyRange(double lower, double upper);
  void SetXAxisUnits(const wchar_t* text);
  void SetYAxisUnits(const wchar_t* text);
  void SetXAxisTitle(const wchar_t* text);
  void SetYAxisTitle(const wchar_t* text);
  void SetXExtent(double lower, double upper);
  void SetYExtent(double lower, double upper);
  void SetXLimits(double lower, double upper);
  void SetYLimits(double lower, double upper);
  void SetXMinSpanSetting(double span, double origin, bool on);
  void SetYMinSpanSetting(double span, double origin, bool on);
  void SetXAxisStyleBit();
  void SetYAxisStyleBit();
  void AutoFitMargins(HDC dc, LONG yGap, LONG xGap);
  // The left-button release (client pixels).
  void OnButtonUp(UINT keys, POINT point);
  // The id messages carry: the owner window's id, 0 without one.
  int32_t WindowId() const;

  // The operations ForEachDrawer applies.
  enum class DrawerOperation { SetPlotSize, SetXWindow, SetYWindow };
  void ForEachDrawer(DrawerOperation operation, double a, double b);

  // The built-in debugging sequence of OnChar.
  static constexpr const char* kTriggerSequence = "00debug";

  bool SetUpDone = false;
  owl::TWindow* OwnerWindow = nullptr;
  RECT WholeRect{0, 0, 100, 100};
  bool OverlaysVisible = true;
  bool CursorsVisible = true;
  bool CursorShapesEnabled = false;
  int32_t CursorFontSize = 8;
  bool XAxisNotifies = false;
  bool YAxisNotifies = false;
  IGraphAxis* XAxis = nullptr;
  IGraphAxis* YAxis = nullptr;
  GraphGraticule* Graticule = nullptr;
  TransformPair* XTransform = nullptr;
  TransformPair* YTransform = nullptr;
  TransformPair* XSecondary = nullptr;
  TransformPair* YSecondary = nullptr;
  GraphDisplayInfo DisplayInfo;
  int32_t LeftMargin = 60;
  int32_t BottomMargin = 60;
  int32_t ClickSlop = 4;
  bool ClickPending = false;
  POINT PressPoint{0, 0};
  std::vector<PlotterEntry> Plotters;
  std::vector<OverlayEntry> Overlays;
  QueenController* Controller = nullptr;
  ValuePair Domain{0, 1};
  ValuePair Range{0, 1};
  bool CollectHintsAlways = false;
  bool XScaleFace = false;
  bool YScaleFace = false;
  ValuePair XExtent{0, 1};
  ValuePair YExtent{-1, 1};
  ValuePair XLimits{-1, 1};
  ValuePair YLimits{-1, 1};
  bool XMinSpanSet = false;
  bool YMinSpanSet = false;
  ValuePair XMinSpan{1, 0};  // (span, origin)
  ValuePair YMinSpan{1, 0};
  std::wstring XUnits = L"Units";
  std::wstring YUnits = L"Units";
  std::wstring XTitle;
  std::wstring YTitle;
  bool XAxisShown = false;
  bool YAxisShown = false;
  MessSys::MessageSender RedrawSender;
  MessSys::MessageSender MouseSender;
  MessSys::MessageSender ScaleSender;
  HBITMAP Cache = nullptr;
  SIZE CacheSize{0, 0};
  bool CacheDirty = true;
  std::string TypedKeys;
  bool GridShown = true;
  bool AxesShown = true;
  bool PlottersShown = true;
  double XMinimumSpan = 0;
  double YMinimumSpan = 0;
  double XUnitScale = 1.0;
  double YUnitScale = 1.0;
  int32_t YDragDepth = 0;
  int32_t XDragDepth = 0;
  IGraphAxis* XAxisDuringDrag = nullptr;
  IGraphAxis* YAxisDuringDrag = nullptr;
  bool AutoScaleBoth = false;

 private:
  void ConfigureController();
  // Draws each axis band (x first) into dc, whose origin shows `rect`; with `fill` the band is
  // filled white first. Only the axes `which` selects (bit 0 x, bit 1 y).
  void DrawAxisBands(HDC dc, const RECT& rect, bool fill, int which);
  bool AxesRepaintable();
  // The last rectangle SetRect laid the axes out in.
  RECT layout_{0, 0, 100, 100};
};

}  // namespace MGraph1
