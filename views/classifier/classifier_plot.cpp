/*
 * Plots one point per detected cycle, duration across and height up, with four draggable lines for
 * the limits. The plot object is at once the data source of its scatter plotter, the overlay that
 * takes clicks and the receiver of the graph's messages. Rebuild carries limits and extents from
 * the document to the graph; Receive carries zoom windows and dropped lines back into the
 * settings, and a moved limit starts a new analysis. A click on a point selects its group in the
 * document. Printing and copying draw with a temporary engine set up from the pane's.
 */
#include "views/classifier/classifier_plot.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <memory>
#include <string>

#include <owl/dc.h>
#include <owl/gadgetwi.h>

#include "document/doc/doc.h"
#include "foundation/locale/localeinfo.h"
#include "foundation/resstring.h"
#include "foundation/streams.h"
#include "framework/services/host_wrappers.h"
#include "graph/graph2d/graph2d_drawer.h"
#include "graph/messsys/graph_messages.h"
#include "views/analysis/analysis_plot.h"

// ---- ClickAnnotation -------------------------------------------------------------------------

namespace MGraph1 {

ClickAnnotation::~ClickAnnotation() = default;

// Passes the click on with the overlay's own item number, so a derived class reacts by overriding
// OnClickItem, whose default answers false.
bool ClickAnnotation::OnClick(const RECT& plot, UINT keys, POINT press, POINT point) {
  return OnClickItem(ItemNumber, plot, keys, press, point);
}
bool ClickAnnotation::OnMouseMove(int32_t, int32_t, const RECT&, const RECT&) { return false; }
bool ClickAnnotation::SetPosition(double, double, const RECT&) { return false; }
bool ClickAnnotation::GetHint(ORV::String*) { return false; }
void ClickAnnotation::OnPaintBegin() {}
bool ClickAnnotation::DrawsReversibly() { return true; }
bool ClickAnnotation::OnClickItem(int32_t, const RECT&, UINT, POINT, POINT) { return false; }
void ClickAnnotation::SetSource(PlotDataBase*, int32_t, bool) {}
void ClickAnnotation::OnDraw(owl::TDC&, owl::TDC&, RECT&, RECT&) {}

}  // namespace MGraph1

namespace Pressora {

namespace {

constexpr UINT IDS_HINT_FORMAT = 105;  // "Height = %1 %2%3 Duration = %4 s"
// Room right of the plot for the labels of the horizontal lines.
constexpr wchar_t kWidestLabel[] = L"-0.0000+e123";

// The width of kWidestLabel in `font`, measured on the screen.
int LabelWidth(HFONT font) {
  HDC screen = ::GetDC(nullptr);
  // Without a font the text is measured in the DC's default font.
  HGDIOBJ old = font ? ::SelectObject(screen, font) : nullptr;
  SIZE size{0, 0};
  ::GetTextExtentPoint32W(screen, kWidestLabel, static_cast<int>(std::wcslen(kWidestLabel)), &size);
  if (old) ::SelectObject(screen, old);
  ::ReleaseDC(nullptr, screen);
  return size.cx;
}

// Partners make each line a side of the box between the other pair.
void Partner(MGraph1::QueenLineVBoxSide* minP, MGraph1::QueenLineVBoxSide* maxP, MGraph1::QueenLineHBoxSide* maxH,
             MGraph1::QueenLineHBoxSide* minH) {
  minP->Partners[0] = maxH;
  minP->Partners[1] = minH;
  maxP->Partners[0] = maxH;
  maxP->Partners[1] = minH;
  maxH->Partners[0] = minP;
  maxH->Partners[1] = maxP;
  minH->Partners[0] = minP;
  minH->Partners[1] = maxP;
}

}  // namespace

// The range is widened by its own span around the centre, so the values fill the middle half. With
// lo 0.5, hi 2.5 and s 1 the span is 2 and the centre 1.5, which gives -0.5 to 3.5.
void ClassifierExtent(double lo, double hi, double s, double* lower, double* upper) {
  double span = s * hi - s * lo;
  // Equal values have no span, so a tenth of the value is used: 2 and 2 at scale 1 give 1.8 to
  // 2.2.
  if (span <= 0) span = 0.1 * s * hi;
  const double centre = (s * hi + s * lo) / 2;
  *lower = centre - span;
  *upper = centre + span;
}

// Takes the first group that ends after the cycle, which relies on ascending firstCycle values.
// With groups starting at 0, 3 and 6 and numToAvg 3, cycle 4 fails 0 + 3 > 4 and passes 3 + 3 > 4,
// giving group 1. Cycle 9 lies behind them all and gives 0.
uint64_t ClassifierGroupOfCycle(const std::vector<CycleGroup>& groups, int32_t numToAvg, uint64_t cycle) {
  for (size_t g = 0; g < groups.size(); ++g)
    if (groups[g].firstCycle + static_cast<int64_t>(numToAvg) > static_cast<int64_t>(cycle)) return g;
  return 0;
}

ORV::String ClassifierHint(const ORV::String& format, double height, const wchar_t* units, const wchar_t* separator,
                           double duration) {
  // The values go in by placeholder number: height for %1, units for %2, separator for %3 and
  // duration for %4.
  ORV::OFormatStringStream text(format);
  text << height << units << separator << duration;
  return text.str();
}

DEFINE_RESPONSE_TABLE1(ClassifierPlot, GraphCore)
  EV_WM_PAINT,
  EV_WM_SIZE,
  EV_WM_ERASEBKGND,
  EV_MESSAGE(WM_DPICHANGED_AFTERPARENT, EvDpiChangedAfterParent),
END_RESPONSE_TABLE;

ClassifierPlot::ClassifierPlot(owl::TWindow* parent, owl::TModule* module)
    : GraphCore(parent, L"Classifier Plot", module) {
  Attr.Style |= WS_VISIBLE | WS_CLIPCHILDREN;
  Attr.ExStyle |= WS_EX_CLIENTEDGE;
  Graph = new MGraph1::Graph2DWindow(this, L"XYC Plot of Noise", module);

  Scatter = new MGraph1::XYCPlotter();
  Scatter->MarkerWidthPt = 2.0;
  Scatter->MarkerHeightPt = 2.0;
  Scatter->SetStyleValue(255);
  // The plot passes itself as the source, so the plotter reads the document's points through
  // GetSeries.
  Scatter->SetPlotData(static_cast<MGraph1::XYCPlotData*>(this), 0, false);
  Graph->AddPlotter(Scatter, false);

  auto nearest = std::make_unique<MGraph1::BasicAnnotation>();
  nearest->RopMode = R2_COPYPEN;
  nearest->ArmLength = 3;
  nearest->MarkerKind = 1;
  nearest->SetSource(static_cast<MGraph1::XYCPlotData*>(this), 0, false);
  // The overlay is let go only once the graph has accepted it; otherwise the unique_ptr deletes
  // it.
  if (Graph->AddOverlay(nearest.get(), true)) nearest.release();
  Graph->AddOverlay(static_cast<MGraph1::ClickAnnotation*>(this), false);
  Graph->AttachCursorReceiver(this);
  Graph->AttachMouseReceiver(this);

  // Placeholders until the first Rebuild puts them on the settings' limits.
  MinPeriodLine = new MGraph1::QueenLineVBoxSide();
  MaxPeriodLine = new MGraph1::QueenLineVBoxSide();
  MaxHeightLine = new MGraph1::QueenLineHBoxSide();
  MinHeightLine = new MGraph1::QueenLineHBoxSide();
  MinPeriodLine->Id = kMinPeriodId;
  MinPeriodLine->SetPosition(0.5, 0);
  MaxPeriodLine->Id = kMaxPeriodId;
  MaxPeriodLine->SetPosition(2.5, 0);
  MaxHeightLine->Id = kMaxHeightId;
  MaxHeightLine->SetPosition(0, 2.5);
  MinHeightLine->Id = kMinHeightId;
  MinHeightLine->SetPosition(0, 0.5);
  for (MGraph1::Queen* line : {static_cast<MGraph1::Queen*>(MinPeriodLine), static_cast<MGraph1::Queen*>(MaxPeriodLine),
                               static_cast<MGraph1::Queen*>(MaxHeightLine), static_cast<MGraph1::Queen*>(MinHeightLine)}) {
    // Attached so that the end of a drag reaches Receive, which tells the lines apart by their Id.
    line->Attach(this);
    // Has to precede the insets below, which are computed from the lines' label font and label
    // height.
    line->RefreshFont();
  }

  // Room for the horizontal lines' labels right of the plot and the vertical ones' above it.
  Graph->Insets.right += LabelWidth(MinHeightLine->LabelFont);
  Graph->Insets.top += MinPeriodLine->LabelTextHeight;

  Partner(MinPeriodLine, MaxPeriodLine, MaxHeightLine, MinHeightLine);
  // The minimum of each pair stays at or below its maximum while dragged.
  MinPeriodLine->AddLimit(MaxPeriodLine, 0, MGraph1::kXAtMostOther);
  MaxPeriodLine->AddLimit(MinPeriodLine, 0, MGraph1::kXAtLeastOther);
  MinHeightLine->AddLimit(MaxHeightLine, 0, MGraph1::kYAtMostOther);
  MaxHeightLine->AddLimit(MinHeightLine, 0, MGraph1::kYAtLeastOther);

  Graph->AddCursor(MinPeriodLine, false);
  Graph->AddCursor(MaxPeriodLine, false);
  Graph->AddCursor(MaxHeightLine, false);
  Graph->AddCursor(MinHeightLine, false);
  if (!Graph->CursorsVisible) {
    Graph->CursorsVisible = true;
    if (Graph->GetHandle()) Graph->GraphWindowBase::Invalidate(true);
  }
  if (Graph->Controller) Graph->Controller->HitLimit = 25.0;
  Graph->CursorShapesEnabled = true;
}

ClassifierPlot::~ClassifierPlot() {
  // The graph window first: with it go the engine, its nearest-point overlay and the cursor
  // controller, which hold the lines and this plot's faces without owning them.
  if (Graph) {
    // Ends the scale messages first, so none can reach this plot while the graph window is being
    // destroyed.
    Graph->DetachScaleReceiver(this);
    DeleteOwlObject(Graph);
    Graph = nullptr;
  }
  delete MinPeriodLine;
  delete MaxPeriodLine;
  delete MaxHeightLine;
  delete MinHeightLine;
  MinPeriodLine = MaxPeriodLine = nullptr;
  MaxHeightLine = MinHeightLine = nullptr;
  // The plotter was added without handing over ownership, so it is deleted here, after the graph
  // that used it.
  delete Scatter;
  Scatter = nullptr;
}

MGraph1::Graph2DDrawer* ClassifierPlot::GetDrawer() { return Graph; }

void ClassifierPlot::SetupWindow() {
  GraphCore::SetupWindow();
  if (Graph) {
    const BPSettings* s = doc ? &doc->Settings() : nullptr;
    Graph->SetXLimits(-DBL_MAX, DBL_MAX);
    Graph->SetXExtent(0, 1);
    // Restores the stored zoom window. A stored -1 to 1 on both axes counts as never set, and
    // EvPaint then fits the axes.
    if (s) Graph->SetDomain(s->classifierDurationMin, s->classifierDurationMax);
    else Graph->SetDomain(-1, 1);
    Graph->SetYLimits(-DBL_MAX, DBL_MAX);
    Graph->SetYExtent(0, 1);
    if (s) Graph->SetRange(s->classifierHeightMin, s->classifierHeightMax);
    else Graph->SetRange(-1, 1);
    Graph->SetXAxisUnits(L"s");
    Graph->SetXAxisTitle(L"Cycle Duration");
    Graph->SetXAxisVisible(true);
    // Stands until UpdateAxes finds the units of the source channel.
    Graph->SetYAxisUnits(L"???");
    Graph->SetYAxisTitle(L"Cycle Height");
    Graph->SetYAxisVisible(true);
    Graph->SetXAxisStyleBit();
    Graph->SetYAxisStyleBit();
    // Attached after the windows are set; earlier, the starting values could come back through
    // Receive and be written into the settings.
    Graph->AttachScaleReceiver(this);
  }
  // Ends in Rebuild when there is a document, which puts the limit lines in place.
  ApplyHostSettings();
}

// The graph gets the client area below the hint strip; in a window lower than the strip its height
// is held at 0.
void ClassifierPlot::EvSize(owl::uint, const owl::TSize& size) {
  if (Graph && Graph->GetHandle())
    Graph->MoveWindow(0, kStripHeight, size.cx, std::max<int>(size.cy - kStripHeight, 0), true);
}

// The old label sizes have to leave the insets before the fonts change, and the new ones are added
// after. With a base of 10 and a label width going from 80 to 120, the right inset goes 90, 10,
// 130; in another order it would drift with each DPI change.
owl::TResult ClassifierPlot::EvDpiChangedAfterParent(owl::TParam1, owl::TParam2) {
  Graph->Insets.right -= LabelWidth(MinHeightLine->LabelFont);
  Graph->Insets.top -= MinPeriodLine->LabelTextHeight;
  for (MGraph1::Queen* line : {static_cast<MGraph1::Queen*>(MinPeriodLine), static_cast<MGraph1::Queen*>(MaxPeriodLine),
                               static_cast<MGraph1::Queen*>(MaxHeightLine), static_cast<MGraph1::Queen*>(MinHeightLine)})
    line->RefreshFont();
  Graph->Insets.right += LabelWidth(MinHeightLine->LabelFont);
  Graph->Insets.top += MinPeriodLine->LabelTextHeight;
  if (HWND graph = Graph->GetHandle()) {
    RECT client{};
    ::GetClientRect(graph, &client);
    Graph->Layout(client, true);
  }
  return 0;
}

// No erasing is needed: EvPaint copies the whole strip, and the graph window covers the area below
// it.
bool ClassifierPlot::EvEraseBkgnd(HDC) { return true; }

void ClassifierPlot::EvPaint() {
  if (FirstPaintPending) {
    // Windows never zoomed nor stored: fit the axes to the cycles and the limits.
    if (doc) {
      const BPSettings& s = doc->Settings();
      if (s.classifierDurationMin == -1.0 && s.classifierDurationMax == 1.0 && s.classifierHeightMin == -1.0 &&
          s.classifierHeightMax == 1.0)
        UpdateAxes(true);
    }
    FirstPaintPending = false;
  }
  // Made before the early returns, because beginning and ending the paint validates the region;
  // otherwise Windows would keep sending WM_PAINT.
  owl::TPaintDC dc(GetHandle());
  RECT client{};
  ::GetClientRect(GetHandle(), &client);
  const int w = client.right - client.left;
  if (w <= 0) return;
  HDC memory = ::CreateCompatibleDC(dc);
  if (!memory) return;
  // Made to match the paint DC, since a new memory DC holds a monochrome bitmap and would give one
  // of the same kind.
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, w, kStripHeight);
  if (!bitmap) {
    ::DeleteDC(memory);
    return;
  }
  HGDIOBJ previous = ::SelectObject(memory, bitmap);
  {
    // The wrapper lives in its own block, so it is gone before the memory DC is deleted.
    owl::TDC memoryDC(memory);
    owl::TRect rect(client);
    Paint(memoryDC, true, rect);
  }
  ::BitBlt(dc, 0, 0, w, kStripHeight, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, previous);
  ::DeleteObject(bitmap);
  ::DeleteDC(memory);
}

void ClassifierPlot::Paint(owl::TDC& dc, bool, owl::TRect& rect) {
  // The rectangle is the whole client area, but the bitmap behind the DC is as high as the strip
  // and cuts off the rest.
  const RECT fill{0, 0, rect.right, rect.bottom};
  HBRUSH white = ::CreateSolidBrush(0xFFFFFF);
  ::FillRect(dc, &fill, white);
  ::DeleteObject(white);
  owl::TGadgetWindowFont font(9, false, false);
  HGDIOBJ old = ::SelectObject(dc, static_cast<HGDIOBJ>(font));
  ::SetBkMode(dc, TRANSPARENT);
  ::TextOutW(dc, 2, 2, HintText.c_str(), static_cast<int>(HintText.Length()));
  ::SelectObject(dc, old);
}

// Hands out pointers into the detector's own arrays without copying, so they hold only until those
// arrays change. Each output is optional. With 10 durations, 10 heights and 9 colours the count is
// 9; without a detector it is 0 and the pointers are null.
bool ClassifierPlot::GetSeries(int32_t, int32_t* count, const float** x, const float** y, const COLORREF** colours,
                               bool* colourArray, COLORREF* defaultColour, uint32_t* styleFlags) {
  const CycleDetector* d = doc ? doc->detector : nullptr;
  // The three arrays are parallel; only as many points as all of them hold.
  const size_t n = d ? std::min({d->durations.size(), d->heights.size(), d->classColours.size()}) : 0;
  if (count) *count = static_cast<int32_t>(std::min<size_t>(n, 0x7FFFFFFF));
  if (x) *x = n > 0 ? d->durations.data() : nullptr;
  if (y) *y = n > 0 ? d->heights.data() : nullptr;
  if (colours) *colours = n > 0 ? d->classColours.data() : nullptr;
  // Every point has its own colour.
  if (colourArray) *colourArray = n > 0;
  if (defaultColour) *defaultColour = 0;
  if (styleFlags) *styleFlags = MGraph1::kXYCMarkers;
  // Takes back the mark that Rebuild sets with SetChanged.
  XYCPlotData::ClearChanged();
  return true;
}

// The base class finds the point and this method words the hint. For series 0 the answer is true
// even when no point was found; the text is then empty, so no earlier hint remains.
bool ClassifierPlot::GetReadout(int32_t series, MGraph1::ReadoutInfo* info) {
  if (series != 0 || !info) return false;
  if (XYCPlotDataBase::GetReadout(series, info) && info->Valid) {
    // The format and the list separator are read at the first valid hint and kept, so a later
    // change of the locale does not show.
    static const ORV::String* const format = new ORV::String(
        ORV::LoadResString(GetModule() ? GetModule()->GetHandle() : nullptr, IDS_HINT_FORMAT, false));
    static const std::wstring* const separator = new std::wstring(LocaleInfo::Instance().listSeparator);
    const std::wstring units = Graph ? Graph->GetYUnits() : std::wstring();
    info->Text = ClassifierHint(*format, info->FoundY * DisplayScale, units.c_str(), separator->c_str(),
                                info->FoundX * DisplayScale);
  } else {
    info->Text = ORV::String();
  }
  return true;
}

// The extent follows the data and the limits, while the visible window follows only if it showed
// the whole old extent or `forced` is set. When the extent grows from 0 to 4 to 0 to 6, a window
// of 0 to 4 grows with it, but one zoomed to 1 to 2 stays.
void ClassifierPlot::UpdateAxes(bool forced) {
  if (!Graph || !doc) return;
  const BPSettings& s = doc->Settings();
  if (IKymarDataDocument* data = doc->GetDataDocument()) {
    ORV::String units;
    if (GetPropertyStringAt(data, s.sourceChannel, units)) Graph->SetYAxisUnits(units.c_str());
  }
  double x0 = s.minPeriod, x1 = s.maxPeriod, y0 = s.minHeight, y1 = s.maxHeight;
  if (const CycleDetector* d = doc->detector; d && d->extremesValid) {
    // The limits are included so that their lines lie inside the extent. Durations of 0.8 to 2.0
    // with limits 0.5 and 2.5 give 0.5 to 2.5, which ClassifierExtent then widens.
    x0 = std::min(d->minDuration, s.minPeriod);
    x1 = std::max(d->maxDuration, s.maxPeriod);
    y0 = std::min(d->minHeight, s.minHeight);
    y1 = std::max(d->maxHeight, s.maxHeight);
  }
  double lower = 0, upper = 0;
  double e0 = 0, e1 = 0, w0 = 0, w1 = 0;
  ClassifierExtent(x0, x1, DisplayScale, &lower, &upper);
  Graph->GetXExtent(&e0, &e1);
  Graph->GetDomain(&w0, &w1);
  if (forced || !SameWindow(lower, upper, e0, e1)) {
    // e0 and e1 still hold the old extent here, which is the one the window has to be compared
    // with.
    const bool zoomedOut = SameWindow(w0, w1, e0, e1);
    Graph->SetXExtent(lower, upper);
    if (zoomedOut || forced) Graph->SetDomain(lower, upper);
  }
  ClassifierExtent(y0, y1, DisplayScale, &lower, &upper);
  Graph->GetYExtent(&e0, &e1);
  Graph->GetRange(&w0, &w1);
  if (forced || !SameWindow(lower, upper, e0, e1)) {
    const bool zoomedOut = SameWindow(w0, w1, e0, e1);
    Graph->SetYExtent(lower, upper);
    if (zoomedOut || forced) Graph->SetRange(lower, upper);
  }
}

// Keeps the user's zoom, as the axes are updated without force. The graph window and the hint
// strip are separate windows to Windows, so each is invalidated by itself.
void ClassifierPlot::Rebuild() {
  if (Graph) {
    UpdateAxes(false);
    XYCPlotData::SetChanged(true);
    if (Graph->GetHandle()) ::InvalidateRect(Graph->GetHandle(), nullptr, FALSE);
    if (GetHandle()) GraphCore::Invalidate(true);
  }
  if (!doc) return;
  const BPSettings& s = doc->Settings();
  // A line being dragged stays where it is (its drop may be what started this analysis).
  if (!MinPeriodLine->InDrag) MinPeriodLine->SetPosition(s.minPeriod, 0);
  if (!MaxPeriodLine->InDrag) MaxPeriodLine->SetPosition(s.maxPeriod, 0);
  if (!MaxHeightLine->InDrag) MaxHeightLine->SetPosition(0, s.maxHeight);
  if (!MinHeightLine->InDrag) MinHeightLine->SetPosition(0, s.minHeight);
}

// Hints of several hits are joined, so "A" and "B" become "A, B"; an empty list clears the text.
void ClassifierPlot::SetHintText(const MGraph1::HitList& hits) {
  std::wstring joined;
  for (size_t i = 0; i < hits.size(); ++i) {
    if (i > 0) joined += L", ";
    joined += hits[i].Hint.c_str();
  }
  // An unchanged text ends here, so mouse movement over the same point does not repaint the strip.
  if (joined == HintText.c_str()) return;
  HintText = ORV::String::StringFromWString(joined);
  if (GetHandle()) GraphCore::Invalidate(true);
}

// Answers true for a message it has dealt with. Changes of the visible window go straight into the
// settings and start no analysis; a dropped limit line does.
bool ClassifierPlot::Receive(MessSys::Message* message) {
  if (dynamic_cast<MGraph1::MsgGraph2DDrawerOnDomainChanged*>(message)) {
    if (Graph && doc) Graph->GetDomain(&doc->Settings().classifierDurationMin, &doc->Settings().classifierDurationMax);
    return true;
  }
  if (dynamic_cast<MGraph1::MsgGraph2DDrawerOnRangeChanged*>(message)) {
    if (Graph && doc) Graph->GetRange(&doc->Settings().classifierHeightMin, &doc->Settings().classifierHeightMax);
    return true;
  }
  if (auto* hint = dynamic_cast<MGraph1::MouseTrackHintMsg*>(message)) {
    if (hint->Hits) SetHintText(*hint->Hits);
    else SetHintText({});
    return true;
  }
  if (auto* drop = dynamic_cast<MGraph1::MessageQueenTrackEnd*>(message)) {
    const int32_t id = drop->SourceId;
    // The test relies on the four ids being consecutive, with kMinPeriodId lowest and kMaxHeightId
    // highest. The default case below then stands for kMaxHeightId.
    if (id < kMinPeriodId || id > kMaxHeightId || !doc) return false;
    BPSettings& s = doc->Settings();
    // No new limits while the analysis follows the sampling; the line goes back at the next
    // refresh.
    if (doc->sampling && s.analyseWhileSampling) return true;
    // Works on copies, so that the one dropped line replaces its limit and the result can be
    // compared with the settings.
    double minP = s.minPeriod, maxP = s.maxPeriod, minH = s.minHeight, maxH = s.maxHeight;
    switch (id) {
      case kMinPeriodId: minP = drop->Current.x; break;
      case kMaxPeriodId: maxP = drop->Current.x; break;
      case kMinHeightId: minH = drop->Current.y; break;
      default: maxH = drop->Current.y; break;
    }
    // A line dropped on its old value causes no new analysis.
    if (minP == s.minPeriod && maxP == s.maxPeriod && minH == s.minHeight && maxH == s.maxHeight) return true;
    s.minPeriod = minP;
    s.maxPeriod = maxP;
    s.minHeight = minH;
    s.maxHeight = maxH;
    s.classifyAllGood = false;
    // The limits are stored before this point, so whatever reacts to the notification or runs in
    // the analysis finds the new values.
    doc->NotifySettingsChanged();
    doc->RunAnalysis(true);
    doc->UpdateChannelCalcs(false);
    return true;
  }
  if (dynamic_cast<MGraph1::MessageQueenControllerTrackEnd*>(message)) {
    if (!doc) return false;
    doc->RefreshViews();
    return true;
  }
  return false;
}

bool ClassifierPlot::OnClickItem(int32_t, const RECT& plot, UINT, POINT, POINT point) {
  MGraph1::PointCell cell;
  // The position is taken relative to the plot rectangle. Without a point nearby the click is
  // reported as not handled.
  if (!FindNearest(point.x - plot.left, point.y - plot.top, 20, &cell)) return false;
  if (!doc) return true;
  // A negative index is treated as cycle 0, since the cast would otherwise turn it into a huge
  // number.
  const uint64_t cycle = cell.Index < 0 ? 0 : static_cast<uint64_t>(cell.Index);
  const CycleDetector* d = doc->detector;
  const uint64_t position = d && cycle < d->positions.size() ? d->positions[cycle] : 0;
  const uint64_t group = d ? ClassifierGroupOfCycle(d->groups, doc->Settings().numToAvg, cycle) : 0;
  // Passes the group's index, not the cycle's: in the example at ClassifierGroupOfCycle, a click
  // on cycle 4 selects group 1.
  doc->SetCurrentCycle(group, true);
  doc->SelectRangeInView(static_cast<KymarDataPos>(position));
  // These values are passed on unchanged when there is no data document.
  RecordPosition record{0x7FFFFFFF, 0x7FFFFFFF};
  if (IKymarDataDocument* data = doc->GetDataDocument())
    data->ToRecordPosition(static_cast<KymarDataPos>(position), &record);
  doc->ShowCycleComment(record);
  return true;
}

// Draws with an engine of its own, so the pane's rectangle, margins and fonts stay untouched. Zoom
// window, titles, units and display settings are copied from the pane, and the points come from
// the same source.
void ClassifierPlot::DrawTo(HDC dc, HDC reference, const RECT& rect) {
  {
    MGraph1::Graph2DDrawer engine;
    double lower = 0, upper = 1;
    engine.SetXLimits(-DBL_MAX, DBL_MAX);
    engine.SetYLimits(-DBL_MAX, DBL_MAX);
    if (Graph) {
      Graph->GetDomain(&lower, &upper);
      engine.SetDomain(lower, upper);
      Graph->GetRange(&lower, &upper);
      engine.SetRange(lower, upper);
    }
    if (rect.right - rect.left >= 0 && rect.bottom - rect.top >= 0) {
      engine.WholeRect = rect;
      engine.SetRect(rect);
    }
    // Without a reference device the target measures its own text.
    HDC measure = reference ? reference : dc;
    engine.AutoFitMargins(measure, 5, 5);
    if (Graph) {
      engine.SetXAxisTitle(Graph->GetXTitle().c_str());
      engine.SetXAxisVisible(Graph->XAxisShown);
      engine.SetXAxisUnits(Graph->GetXUnits().c_str());
      engine.SetYAxisTitle(Graph->GetYTitle().c_str());
      engine.SetYAxisVisible(Graph->YAxisShown);
      engine.SetYAxisUnits(Graph->GetYUnits().c_str());
      engine.SetDisplayInfo(Graph->GetDisplayInfo());
    }
    auto scatter = std::make_unique<MGraph1::XYCPlotter>();
    scatter->MarkerWidthPt = 2.0;
    scatter->MarkerHeightPt = 2.0;
    scatter->SetStyleValue(255);
    scatter->SetPlotData(static_cast<MGraph1::XYCPlotData*>(this), 0, false);
    if (engine.AddPlotter(scatter.get(), true)) scatter.release();

    // The limit lines where the pane's are committed; no limits, no receivers.
    MGraph1::QueenLineVBoxSide minP, maxP;
    MGraph1::QueenLineHBoxSide maxH, minH;
    minP.Id = kMinPeriodId;
    maxP.Id = kMaxPeriodId;
    maxH.Id = kMaxHeightId;
    minH.Id = kMinHeightId;
    // Uses the committed places, so a line that is being dragged is drawn where it was before the
    // drag.
    minP.SetPosition(MinPeriodLine->Committed.x, MinPeriodLine->Committed.y);
    maxP.SetPosition(MaxPeriodLine->Committed.x, MaxPeriodLine->Committed.y);
    maxH.SetPosition(MaxHeightLine->Committed.x, MaxHeightLine->Committed.y);
    minH.SetPosition(MinHeightLine->Committed.x, MinHeightLine->Committed.y);
    Partner(&minP, &maxP, &maxH, &minH);
    // The lines are locals declared after the engine and so are destroyed before it. They are
    // added without ownership and have to be taken out again at the end of the block.
    engine.AddCursor(&minP, false);
    engine.AddCursor(&maxP, false);
    engine.AddCursor(&maxH, false);
    engine.AddCursor(&minH, false);
    // Has to run before the label height and font are read below, so that the room matches the
    // measuring device.
    engine.UpdateCursorFonts(measure);

    // Room above for the vertical lines' labels and right for the horizontal ones'.
    RECT render = rect;
    // With a rectangle of 1000 x 800 at the origin, a label height of 20 and a label width of 90,
    // the graph is drawn from (0, 20) to (910, 800).
    render.top += minP.LabelTextHeight;
    render.right -= LabelWidth(maxH.LabelFont);
    if (render.right - render.left >= 0 && render.bottom - render.top >= 0) {
      engine.WholeRect = render;
      engine.SetRect(render);
    }
    owl::TDC target(dc);
    owl::TDC referenceDC(measure);
    engine.Render(target, referenceDC, render);
    // The cursors go before the engine lets go of its controller.
    engine.ResetCursors();
  }
  // Stands outside the block, so the temporary engine and its lines are gone before the views
  // refresh.
  if (doc) doc->RefreshViews();
}

}  // namespace Pressora
