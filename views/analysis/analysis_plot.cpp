/*
 * Connects the document to the graph engine. SetUpPlotters gives an engine plotters whose data
 * source is this object; they pull their data through GetSamples, GetSeries and GetEvents, which
 * read the document at that moment. Rebuild goes the other way: it renews titles and extents,
 * raises the changed flag and invalidates the pane. Window changes come back through Receive into
 * the document's settings, from which SetupWindow restores them. DrawTo builds a second,
 * short-lived engine over the same data source, so pane and print share the flag and the marker
 * copy.
 */
#include "views/analysis/analysis_plot.h"

#include <cfloat>
#include <cmath>
#include <memory>
#include <new>

#include "document/doc/doc.h"
#include "foundation/resstring.h"
#include "framework/services/host_wrappers.h"
#include "graph/graph2d/graph2d_drawer.h"
#include "graph/messsys/graph_messages.h"
#include "graph/plotters/xyc_plotter.h"
#include "graph/plotters/yc_plotter.h"

namespace Pressora {

namespace {

constexpr UINT IDS_CAPTION = 100;        // "Pressora"
constexpr UINT IDS_OUT_OF_MEMORY = 139;  // "Not enough memory for the whole analysis. ..."
constexpr COLORREF kTauColour = 0xFF0000;  // blue

// The tolerance is relative: 1000 and 1000.000001 differ by 1e-6, within 1e-5, and are equal,
// while 0 and 1e-9 are not. The 1e-30 test comes first to accept two ends that are both
// practically zero. NaN equals nothing, itself included, so a window with a NaN end counts as
// changed.
bool SameEnd(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return false;
  if (std::fabs(a) < 1e-30 && std::fabs(b) < 1e-30) return true;
  return std::fabs(a - b) <= 1e-8 * std::max(std::fabs(a), std::fabs(b));
}

}  // namespace

bool SameWindow(double a0, double a1, double b0, double b1) { return SameEnd(a0, b0) && SameEnd(a1, b1); }

DEFINE_RESPONSE_TABLE1(AnalysisPlot, GraphCore)
  EV_WM_SIZE,
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

AnalysisPlot::AnalysisPlot(owl::TWindow* parent, Doc* document, owl::TModule* module)
    : GraphCore(parent, L"Analysis Plot", module) {
  doc = document;
  Attr.Style |= WS_VISIBLE | WS_CLIPCHILDREN;
  Attr.ExStyle |= WS_EX_CLIENTEDGE;
  // The event data's sample events are not the document's.
  Events.clear();
  Graph = new MGraph1::Graph2DWindow(this, L"YC Plot of the Pressure waveform", module);
  Graph->SetYAxisUnits(L"???");
  Graph->SetYAxisTitle(L"???");
}

AnalysisPlot::~AnalysisPlot() {
  if (Graph) {
    // The graph holds this object as its receiver from SetupWindow on, so the tie is cut before
    // the graph is deleted.
    Graph->DetachScaleReceiver(this);
    DeleteOwlObject(Graph);
    Graph = nullptr;
  }
}

MGraph1::Graph2DDrawer* AnalysisPlot::GetDrawer() { return Graph; }

void AnalysisPlot::SetupWindow() {
  GraphCore::SetupWindow();
  if (Graph) {
    const BPSettings* s = doc ? &doc->Settings() : nullptr;
    SetUpPlotters(Graph, s ? s->numToAvg : 1);
    Graph->SetXAxisUnits(L"s");
    Graph->SetXAxisTitle(L"Time");
    Graph->SetXAxisVisible(true);
    Graph->SetYAxisVisible(true);
    // The limits are opened to the whole double range before the windows are set, so that the
    // saved windows are not cut to narrower limits. Without a document, -1 to 1 stands in on both
    // axes.
    Graph->SetXLimits(-DBL_MAX, DBL_MAX);
    Graph->SetXExtent(-1, 1);
    if (s) Graph->SetDomain(s->analysisXMin, s->analysisXMax);
    else Graph->SetDomain(-1, 1);
    Graph->SetYLimits(-DBL_MAX, DBL_MAX);
    Graph->SetYExtent(-1, 1);
    if (s) Graph->SetRange(s->analysisYMin, s->analysisYMax);
    else Graph->SetRange(-1, 1);
    Graph->SetXAxisStyleBit();
    Graph->SetYAxisStyleBit();
    // Attached after the saved windows are in place, so the changes made above do not reach
    // Receive and are not written back into the settings.
    Graph->AttachScaleReceiver(this);
  }
  ApplyHostSettings();
}

void AnalysisPlot::EvSize(owl::uint, const owl::TSize& size) {
  if (Graph && Graph->GetHandle()) Graph->MoveWindow(0, 0, size.cx, std::max<int>(size.cy, 0), true);
}

// Reports the background as erased: the graph child fills the whole client area, and erasing
// beneath it would only flicker.
bool AnalysisPlot::EvEraseBkgnd(HDC) { return true; }

void AnalysisPlot::SetUpPlotters(MGraph1::Graph2DDrawer* engine, int32_t n) {
  if (!engine) engine = Graph;
  if (!engine) return;
  if (n < 0) n = 0;
  // For n = 5 there are six waveform plotters (5 down to 0) plus markers and tau, eight in all,
  // which is n + 3. The test goes by number alone: a matching engine keeps its plotters, and a
  // changed cycle count replaces the whole set.
  if (engine->PlotterCount() == n + 3) return;
  engine->ClearPlotters();
  try {
    // Series N first, the average (series 0) last, so that it is drawn over the cycles.
    for (int32_t series = n; series >= 0; --series) {
      auto plotter = std::make_unique<MGraph1::YCPlotterEx>();
      plotter->SetStyleValue(255);
      // The cast picks the one base class this plotter reads from, since this object is a data
      // source of three kinds.
      plotter->SetPlotData(static_cast<MGraph1::YCPlotDataEx*>(this), series, false);
      // The engine owns a plotter once it has accepted it; one that is refused stays with the
      // unique_ptr and is deleted here.
      if (engine->AddPlotter(plotter.get(), true)) plotter.release();
    }
  } catch (const std::bad_alloc&) {
    // A half-built set of cycles is dropped rather than shown. The marker and tau plotters are
    // still added below, which leaves two plotters; that never equals n + 3, so the next call
    // tries the waveforms again.
    const HINSTANCE instance = GetModule() ? GetModule()->GetHandle() : nullptr;
    MessageBox(ORV::LoadResString(instance, IDS_OUT_OF_MEMORY, false).c_str(),
               ORV::LoadResString(instance, IDS_CAPTION, false).c_str(), MB_OK | MB_ICONHAND);
    engine->ClearPlotters();
  }
  auto events = std::make_unique<MGraph1::EventPlotter>();
  events->RopMode = R2_COPYPEN;
  events->SetPlotData(static_cast<MGraph1::EventPlotData*>(this), 0, false);
  if (engine->AddPlotter(events.get(), true)) events.release();
  auto tau = std::make_unique<MGraph1::XYCPlotter>();
  tau->MarkerWidthPt = 2.0;
  tau->MarkerHeightPt = 2.0;
  tau->SetLineWidth(2.0f);
  tau->SetPlotData(static_cast<MGraph1::XYCPlotData*>(this), 0, false);
  if (engine->AddPlotter(tau.get(), true)) tau.release();
}

void AnalysisPlot::Rebuild() {
  if (!Graph) return;
  UpdateAxes();
  // Raised after the axes are renewed and lowered by GetSamples once it has handed out samples.
  YCPlotDataEx::SetChanged(true);
  if (Graph->GetHandle()) ::InvalidateRect(Graph->GetHandle(), nullptr, FALSE);
  if (GetHandle()) Invalidate(true);
}

void AnalysisPlot::UpdateAxes() {
  if (!Graph || !doc) return;
  IKymarDataDocument* data = doc->GetDataDocument();
  const int32_t channel = doc->Settings().sourceChannel;
  if (data) {
    IORVString* received = nullptr;
    if (SUCCEEDED(data->GetChannelTitle(KYMAR_CHANNEL_REF_DOCUMENT, channel, KYMAR_CHANNEL_REF_DOCUMENT, &received))) {
      // On success the string object takes over the received reference; on failure a reference
      // that was handed out all the same is released directly.
      ORV::String title;
      title.Attach(received);
      Graph->SetYAxisTitle(title.c_str());
    } else if (received) {
      received->Release();
    }
    ORV::String units;
    if (GetPropertyStringAt(data, channel, units)) Graph->SetYAxisUnits(units.c_str());
  }
  const CycleDetector* detector = doc->detector;
  if (!detector || !detector->rangesValid) return;
  const double x0 = detector->earliestOffset, x1 = detector->latestOffset;
  // The pressure extent is widened outward to whole units: with YScale 1, 71.3 to 118.2 becomes 71
  // to 119.
  const double y0 = std::floor(YScale * detector->minPressure), y1 = std::ceil(YScale * detector->maxPressure);

  double e0 = 0, e1 = 0, w0 = 0, w1 = 0;
  Graph->GetXExtent(&e0, &e1);
  Graph->GetDomain(&w0, &w1);
  if (!SameWindow(x0, x1, e0, e1)) {
    // Decided against the old extent, before it is replaced. With extent and window both at -1 to
    // 1, a new extent of -0.2 to 0.8 takes the window along; a window zoomed to 0 to 0.3 stays
    // where the user put it.
    const bool zoomedOut = SameWindow(w0, w1, e0, e1);
    Graph->SetXExtent(x0, x1);
    if (zoomedOut) Graph->SetDomain(x0, x1);
  }
  Graph->GetYExtent(&e0, &e1);
  Graph->GetRange(&w0, &w1);
  if (!SameWindow(y0, y1, e0, e1)) {
    const bool zoomedOut = SameWindow(w0, w1, e0, e1);
    Graph->SetYExtent(y0, y1);
    if (zoomedOut) Graph->SetRange(y0, y1);
  }
}

// Output pointers may be null and are then skipped. The sample pointer is passed on as the
// document gave it, without a copy. Colours are null, so the series' single colour applies. The
// changed flag is one for the whole object, so a request for one series clears it for the others
// too.
bool AnalysisPlot::GetSamples(int32_t series, int32_t* count, double* firstX, double* step, const float** y,
                              const COLORREF** colours, COLORREF* defaultColour, uint32_t* styleFlags) {
  Doc::Series s;
  if (doc) doc->GetAverageWaveform(series, &s);
  if (count) *count = s.count;
  if (firstX) *firstX = s.xOrigin;
  if (step) *step = s.xStep;
  if (y) *y = s.samples;
  if (colours) *colours = nullptr;
  if (defaultColour) *defaultColour = s.colour;
  if (styleFlags) *styleFlags = 0;
  YCPlotDataEx::ClearChanged();
  return true;
}

bool AnalysisPlot::GetSeries(int32_t, int32_t* count, const float** x, const float** y, const COLORREF** colours,
                             bool* colourArray, COLORREF* defaultColour, uint32_t* styleFlags) {
  // Both arrays are read up to the length of tauY, so tauX must be at least as long; otherwise an
  // empty curve is reported. The pointers lead into the document's own vectors and hold until
  // those are changed.
  const bool any = doc && !doc->tauY.empty() && doc->tauX.size() >= doc->tauY.size();
  if (count) *count = any ? static_cast<int32_t>(doc->tauY.size()) : 0;
  if (x) *x = any ? doc->tauX.data() : nullptr;
  if (y) *y = any ? doc->tauY.data() : nullptr;
  if (colours) *colours = nullptr;
  if (colourArray) *colourArray = false;
  if (defaultColour) *defaultColour = kTauColour;
  if (styleFlags) *styleFlags = MGraph1::kXYCLines;
  return true;
}

bool AnalysisPlot::GetEvents(double, double, int32_t, int32_t* count, const MGraph1::EventItem** events) {
  // The list is rebuilt on each request, so the pointer given out by an earlier call ends here. It
  // is kept in a member because the caller reads the items after this method has returned.
  markers_.clear();
  if (doc) {
    std::vector<Doc::Marker> found;
    LONG n = 0;
    doc->GetAnalysisMarkers(&n, found);
    markers_.reserve(found.size());
    for (const Doc::Marker& m : found) {
      MGraph1::EventItem item;
      item.Time = m.x;
      item.Colour = m.colour;
      item.Label = ORV::String::StringFromWString(m.label);
      markers_.push_back(std::move(item));
    }
  }
  if (count) *count = static_cast<int32_t>(markers_.size());
  if (events) *events = markers_.empty() ? nullptr : markers_.data();
  return true;
}

// The messages serve as a signal; the values are read from the pane's graph. DrawTo's temporary
// engine has no receiver attached, so printing leaves the saved windows alone.
bool AnalysisPlot::Receive(MessSys::Message* message) {
  if (dynamic_cast<MGraph1::MsgGraph2DDrawerOnDomainChanged*>(message)) {
    if (Graph && doc) Graph->GetDomain(&doc->Settings().analysisXMin, &doc->Settings().analysisXMax);
    return true;
  }
  if (dynamic_cast<MGraph1::MsgGraph2DDrawerOnRangeChanged*>(message)) {
    if (Graph && doc) Graph->GetRange(&doc->Settings().analysisYMin, &doc->Settings().analysisYMax);
    return true;
  }
  return false;
}

void AnalysisPlot::DrawTo(HDC dc, HDC reference, const RECT& rect) {
  if (!Graph) return;
  {
    MGraph1::Graph2DDrawer engine;
    double lower = 0, upper = 1;
    // The pane's limits, so that its windows are taken as they are.
    engine.SetXLimits(-DBL_MAX, DBL_MAX);
    engine.SetYLimits(-DBL_MAX, DBL_MAX);
    Graph->GetDomain(&lower, &upper);
    engine.SetDomain(lower, upper);
    Graph->GetRange(&lower, &upper);
    engine.SetRange(lower, upper);
    if (rect.right - rect.left >= 0 && rect.bottom - rect.top >= 0) engine.SetRect(rect);
    // Margins and fonts are measured on the reference device when there is one, so that the layout
    // fits that device's text sizes rather than those of the DC drawn into.
    HDC measure = reference ? reference : dc;
    engine.AutoFitMargins(measure, 6, 6);
    engine.SetXAxisTitle(Graph->GetXTitle().c_str());
    engine.SetXAxisVisible(Graph->XAxisShown);
    engine.SetXAxisUnits(Graph->GetXUnits().c_str());
    engine.SetYAxisTitle(Graph->GetYTitle().c_str());
    engine.SetYAxisVisible(Graph->YAxisShown);
    engine.SetYAxisUnits(Graph->GetYUnits().c_str());
    engine.SetDisplayInfo(Graph->GetDisplayInfo());
    SetUpPlotters(&engine, doc ? doc->Settings().numToAvg : 1);
    engine.UpdateCursorFonts(measure);
    owl::TDC target(dc);
    owl::TDC referenceDC(measure);
    engine.Render(target, referenceDC, rect);
  }
  // The temporary engine and its plotters are gone by now. Its requests went through the same
  // GetSamples as the pane's and cleared the shared changed flag.
  if (doc) doc->RefreshViews();
}

}  // namespace Pressora
