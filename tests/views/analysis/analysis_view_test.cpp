// The Analysis view on prime_lv (ventricular, 54 groups of one cycle) and 03700181 (arterial)
// through the host: its cycle text, the keys, the wheel and the thumb, the comment shown 400 ms
// after the wheel, the plotters and extents, the zoom in the settings, copies in both formats and
// the busy clipboard, printing and preview, and its picture at 96 and 144 DPI checked by probes:
// the waveform, the cycles, the markers and the tau curve inside the plot and nothing of them
// outside it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/automation_gdi.h>
#include <pl/capture.h>
#include <pl/clipboard.h>
#include <pl/gdiprint.h>
#include <pl/regional.h>

#include "document/commands/doc_ids.h"
#include "graph/graph2d/graph2d_drawer.h"
#include "support/module_host.h"
#include "viewframes.h"
#include "views/views_support.h"
#include "views/analysis/analysis_view.h"

namespace {

using Pressora::AnalysisView;
using quellmar::RecordingDocument;
using quellmar::Ref;
namespace automation = pl::automation;
using testsupport::Count;
using testsupport::Keep;
using testsupport::Pixel;

constexpr COLORREF kBlack = 0x000000;
constexpr COLORREF kAccepted = 0xA0FFA0;
constexpr COLORREF kTau = 0xFF0000;
constexpr COLORREF kMarker = 0x808080;

// Pixels of `colour` inside `outer` but outside `hole`.
int CountAround(const pl::Surface& s, COLORREF colour, const RECT& outer, const RECT& hole) {
  int n = 0;
  for (int y = std::max<int>(outer.top, 0); y < std::min<int>(outer.bottom, s.height); ++y)
    for (int x = std::max<int>(outer.left, 0); x < std::min<int>(outer.right, s.width); ++x) {
      const bool in = x >= hole.left && x < hole.right && y >= hole.top && y < hole.bottom;
      if (!in && Pixel(s, x, y) == colour) ++n;
    }
  return n;
}

class AnalysisViewTest : public testsupport::ViewHost<AnalysisView> {
 protected:

  // Opens `recording`, analyses it with `numToAvg` cycles per group and opens the Analysis view.
  AnalysisView* OpenAnalysed(Ref<RecordingDocument> recording, bool arterial, int32_t numToAvg = 1) {
    Pressora::Doc* doc = Open(std::move(recording));
    if (!doc) return nullptr;
    BPSettings& s = doc->Settings();
    s.numToAvg = numToAvg;
    if (arterial) {
      s.pressureType = 1;
      s.minPeakHeight = 8;
    }
    doc->RunAnalysis(false);
    return OpenView();
  }
  AnalysisView* OpenView() { return OpenViewOf(GUID_AnalysisView); }
  void Key(UINT message, WPARAM key) {
    MSG msg{view_->GetHandle(), message, key, 0, 0, {0, 0}};
    EXPECT_TRUE(view_->PreProcessMsg(msg));
    automation::RunUntilIdle();
  }
  void Wheel(int delta) {
    ::SendMessageW(view_->GetHandle(), WM_MOUSEWHEEL, static_cast<WPARAM>(static_cast<uint16_t>(delta)) << 16, 0);
  }
  // The plot rectangle in the view's client coordinates.
  RECT PlotInView() {
    MGraph1::Graph2DWindow* g = view_->Plot->Graph;
    RECT p;
    g->GetPlotRect(&p, g->WholeRect);
    POINT corners[2] = {{p.left, p.top}, {p.right, p.bottom}};
    MapWindowPoints(g->GetHandle(), view_->GetHandle(), corners, 2);
    return {corners[0].x, corners[0].y, corners[1].x, corners[1].y};
  }
  // The graph window in the view's client coordinates (the pane's border lies outside it).
  RECT GraphInView() {
    HWND g = view_->Plot->Graph->GetHandle();
    RECT r;
    ::GetClientRect(g, &r);
    MapWindowPoints(g, view_->GetHandle(), reinterpret_cast<POINT*>(&r), 2);
    return r;
  }
  pl::Surface Capture() {
    pl::Surface s;
    EXPECT_TRUE(pl::CaptureWindow(view_->GetHandle(), &s));
    return s;
  }
  uint64_t Current() const { return doc_->currentGroup; }

};

TEST(AnalysisViewText, CycleText) {
  struct Case {
    int64_t first;
    int32_t used, perGroup;
    const wchar_t* note;
    const wchar_t* text;
  } cases[] = {
      {6, 1, 1, L"", L"Cycle 7 (using 1 of 1). "},
      {3, 2, 3, L"", L"Cycles 4 - 6 (using 2 of 3). "},
      {0, 2, 3, L"Tau curve fit failed.", L"Cycles 1 - 3 (using 2 of 3). Tau curve fit failed."},
      {4, 1, 1, L"Dicrotic notch not found.", L"Cycle 5 (using 1 of 1). Dicrotic notch not found."},
      {9, 0, 0, L"ignored", L""},
  };
  for (const Case& c : cases)
    EXPECT_STREQ(Pressora::FormatCycleText(c.first, c.used, c.perGroup, ORV::String(c.note)).c_str(), c.text)
        << c.first << " " << c.perGroup;
}

TEST_F(AnalysisViewTest, KeysStepThroughTheGroupsAndTheTextFollows) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  ASSERT_EQ(doc_->detector->groups.size(), 54u);
  EXPECT_EQ(doc_->views[Pressora::Doc::kAnalysisView].window, view_) << "registered in its slot";
  struct Step {
    WPARAM key;
    uint64_t group;
  } steps[] = {{VK_RIGHT, 1}, {VK_DOWN, 2}, {VK_NEXT, 4}, {VK_LEFT, 3}, {VK_PRIOR, 1}, {VK_PRIOR, 0},
               {VK_UP, 0},    {VK_END, 53}, {VK_NEXT, 53}, {VK_RIGHT, 53}, {VK_HOME, 0}};
  for (const Step& s : steps) {
    Key(WM_KEYDOWN, s.key);
    Key(WM_KEYUP, s.key);
    EXPECT_EQ(Current(), s.group) << "key " << s.key;
  }
  // Other keys are not the view's.
  MSG other{view_->GetHandle(), WM_KEYDOWN, 'A', 0, 0, {0, 0}};
  EXPECT_FALSE(view_->PreProcessMsg(other));
  // Group 3 shows cycle 5 (the record's first cycle belongs to no group).
  for (int i = 0; i < 3; ++i) Key(WM_KEYDOWN, VK_RIGHT);
  automation::RunUntilIdle();
  EXPECT_STREQ(view_->Text->GetText(), L"Cycle 5 (using 1 of 1). Tau curve fit failed.");
}

TEST_F(AnalysisViewTest, TheWheelStepsAndTheCommentFollowsOncePerPause) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  doc_->SetCurrentCycle(3, false);
  struct Turn {
    int delta;
    uint64_t group;
  } turns[] = {{-120, 4}, {120, 3}, {240, 1}, {60, 1}, {-360, 4}};
  for (const Turn& t : turns) {
    Wheel(t.delta);
    EXPECT_EQ(Current(), t.group) << t.delta;
  }
  automation::AdvanceClock(500);
  // Three notches within 400 ms: the comment once, 400 ms after the last.
  const int before = recording_->show_comment_count();
  for (int i = 0; i < 3; ++i) {
    Wheel(-120);
    automation::AdvanceClock(100);
  }
  EXPECT_EQ(recording_->show_comment_count(), before);
  automation::AdvanceClock(299);
  EXPECT_EQ(recording_->show_comment_count(), before);
  automation::AdvanceClock(2);
  EXPECT_EQ(recording_->show_comment_count(), before + 1);
  automation::AdvanceClock(1000);
  EXPECT_EQ(recording_->show_comment_count(), before + 1);
  EXPECT_EQ(Current(), 7u);
}

TEST_F(AnalysisViewTest, TheScrollBarIsOneGroupAPageAndTheThumbChoosesGroups) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  doc_->SetCurrentCycle(2, false);
  view_->UpdateScrollRange();
  const int w = view_->GetClientRect().Width();
  ASSERT_GT(w, 0);
  EXPECT_EQ(view_->ScrollStep(), w);
  Pressora::AnalysisScrollBar* bar = view_->ScrollBar;
  EXPECT_EQ(bar->GetRangeMin(), 0);
  EXPECT_EQ(bar->GetRangeMax(), 54 * w);
  EXPECT_EQ(bar->GetPageSize(), w);
  EXPECT_EQ(bar->GetPosition(), 2 * w);
  // The thumb let go at 10.6 groups: group 10, the thumb snapped to it.
  bar->SetPosition(10 * w + w * 6 / 10);
  bar->SBThumbPosition(0);
  EXPECT_EQ(Current(), 10u);
  EXPECT_EQ(bar->GetPosition(), 10 * w);
  // The end of a scroll shows the comment of the group.
  const int before = recording_->show_comment_count();
  bar->SBEndScroll();
  EXPECT_EQ(recording_->show_comment_count(), before + 1);
  EXPECT_FALSE(bar->Tracking);
  // Dragged with the mouse: the group follows the thumb while it moves. The thumb of the bar
  // (arrows as long as the bar is high) at group 10, and 20 groups further along the track.
  RECT r;
  ::GetWindowRect(bar->GetHandle(), &r);
  const int arrow = r.bottom - r.top;
  const int track = (r.right - r.left) - 2 * arrow;
  const int thumb = std::max(MulDiv(track, w, 54 * w + 1), 6);
  const int span = 54 * w + 1 - w;
  const int thumbX = r.left + arrow + MulDiv(track - thumb, 10 * w, span) + thumb / 2;
  const int shift = MulDiv(track - thumb, 20 * w, span);
  const int y = (r.top + r.bottom) / 2;
  // (The bar follows the mouse in a loop of its own while messages are waiting: the whole
  // drag is queued before it runs.)
  const int shown = recording_->show_comment_count();
  automation::MouseMove({thumbX, y});
  automation::MouseDown(automation::Button::Left, {thumbX, y});
  automation::MouseMove({thumbX + shift / 2, y});
  automation::MouseMove({thumbX + shift, y});
  automation::MouseUp(automation::Button::Left, {thumbX + shift, y});
  automation::RunUntilIdle();
  EXPECT_FALSE(bar->Tracking);
  EXPECT_NEAR(static_cast<double>(Current()), 30.0, 1.0);
  EXPECT_EQ(recording_->show_comment_count(), shown + 1) << "the end of the drag shows the comment";
  EXPECT_EQ(bar->GetPosition(), static_cast<int>(Current()) * w) << "snapped to its group";
}

TEST_F(AnalysisViewTest, WithoutGroupsTheScrollBarIsOffAndTheStepsDoNothing) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(Open(PrimeLv()), nullptr);
  ASSERT_NE(OpenView(), nullptr);
  EXPECT_FALSE(::IsWindowEnabled(view_->ScrollBar->GetHandle()));
  Key(WM_KEYDOWN, VK_RIGHT);
  Wheel(-120);
  view_->ScrollBar->SBThumbPosition(0);
  EXPECT_EQ(Current(), 0u);
  EXPECT_STREQ(view_->Text->GetText(), L"");
  // The pane shows its axes only: no waveform in the plot.
  const pl::Surface s = Capture();
  const RECT p = PlotInView();
  EXPECT_EQ(Count(s, kTau, p, true), 0);
  EXPECT_EQ(Count(s, kMarker, p, true), 0);
}

TEST_F(AnalysisViewTest, PlottersFollowNumToAvgAndExtentsFollowTheAnalysis) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false, 3), nullptr);
  MGraph1::Graph2DDrawer* engine = view_->Plot->GetDrawer();
  ASSERT_NE(engine, nullptr);
  EXPECT_EQ(engine->PlotterCount(), 6);
  const MGraph1::Plotter* first = engine->PlotterAt(0);
  view_->Refresh();
  EXPECT_EQ(engine->PlotterAt(0), first) << "kept without a change";
  EXPECT_STREQ(view_->Text->GetText(), L"Cycles 2 - 4 (using 3 of 3). Tau curve fit failed.");

  // The extents: the detector's cycle offsets, the pressures floored and ceiled; fully zoomed
  // out, the windows are the extents.
  const Pressora::CycleDetector& d = *doc_->detector;
  double a = 0, b = 0;
  engine->GetXExtent(&a, &b);
  EXPECT_DOUBLE_EQ(a, d.earliestOffset);
  EXPECT_DOUBLE_EQ(b, d.latestOffset);
  engine->GetYExtent(&a, &b);
  EXPECT_EQ(a, std::floor(d.minPressure));
  EXPECT_EQ(b, std::ceil(d.maxPressure));
  engine->GetRange(&a, &b);
  EXPECT_EQ(a, std::floor(d.minPressure));

  // Zoomed in, the window is in the settings at once, and a new analysis keeps it.
  engine->SetDomain(-0.25, 0.5);
  engine->SetRange(0, 30);
  BPSettings& s = doc_->Settings();
  EXPECT_EQ(s.analysisXMin, -0.25);
  EXPECT_EQ(s.analysisXMax, 0.5);
  EXPECT_EQ(s.analysisYMin, 0);
  EXPECT_EQ(s.analysisYMax, 30);
  s.numToAvg = 1;
  doc_->RunAnalysis(false);
  view_->Refresh();
  EXPECT_EQ(engine->PlotterCount(), 4);
  engine->GetDomain(&a, &b);
  EXPECT_EQ(a, -0.25);
  EXPECT_EQ(b, 0.5);

  // Reopened, the view restores the zoom from the settings.
  ASSERT_EQ(host_.workspace().CloseView(docView_), S_OK);
  EXPECT_EQ(doc_->views[Pressora::Doc::kAnalysisView].window, nullptr) << "the slot is cleared";
  ASSERT_NE(OpenView(), nullptr);
  view_->Plot->GetDrawer()->GetRange(&a, &b);
  EXPECT_EQ(a, 0);
  EXPECT_EQ(b, 30);
}

TEST_F(AnalysisViewTest, TheHostsDisplaySettingsReachTheGraphOnItsNotification) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  MGraph1::Graph2DDrawer* engine = view_->Plot->GetDrawer();
  // At set-up: the host's defaults (grid shown, colour index 7, lines).
  EXPECT_EQ(engine->GetDisplayInfo().Colour, quellmar::HostApplication::TableColor(7));
  EXPECT_TRUE(engine->GetDisplayInfo().Visible);
  host_.graph_settings().Set(ZEL_KEY_GRAPH_GRID_COLOR, 3);
  host_.graph_settings().Set(ZEL_KEY_GRAPH_GRID_VISIBLE, 0);
  host_.graph_settings().Set(ZEL_KEY_GRAPH_GRID_MODE, 1);
  view_->DispatchNotify(Pressora::GetHostDocNotificationId(8), nullptr);
  const MGraph1::GraphDisplayInfo info = engine->GetDisplayInfo();
  EXPECT_EQ(info.Colour, quellmar::HostApplication::TableColor(3));
  EXPECT_FALSE(info.Visible);
  EXPECT_EQ(info.DrawMode, 1);
}

TEST(AnalysisPlotWindows, SameWindow) {
  struct Case {
    double a0, a1, b0, b1;
    bool same;
  } cases[] = {
      {-1, 1, -1, 1, true},          {-1, 1, -1 + 1e-9, 1, true}, {-1, 1, -1.001, 1, false},
      {0, 1e-31, -1e-31, 0, true},   {0, 1, 1e-29, 1, false},     {NAN, 1, NAN, 1, false},
      {62.4, 131.7, 62, 132, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Pressora::SameWindow(c.a0, c.a1, c.b0, c.b1), c.same) << c.a0 << " " << c.b0;
}

TEST_F(AnalysisViewTest, CopiesGoToTheClipboardInBothFormatsUnlessItIsBusy) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  automation::WriteClipboardText(L"before");
  EXPECT_EQ(quellmar::SendViewMessage(host_.framework(), docView_, quellmar::ZEL_FRAMEWORK_MSG_COPY), S_FALSE)
      << "done, answered as without a handler";
  EXPECT_EQ(automation::ClipboardFormats(), (std::vector<UINT>{CF_ENHMETAFILE, CF_METAFILEPICT}));
  // The picture has the view's size in 0.01 mm and shows the waveform.
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto* emf = static_cast<HENHMETAFILE>(GetClipboardData(CF_ENHMETAFILE));
  ENHMETAHEADER header{};
  ASSERT_TRUE(emf && GetEnhMetaFileHeader(emf, sizeof header, &header));
  HDC screen = GetDC(nullptr);
  const int mm = GetDeviceCaps(screen, HORZSIZE), res = GetDeviceCaps(screen, HORZRES);
  ReleaseDC(nullptr, screen);
  const owl::TRect client = view_->GetClientRect();
  EXPECT_EQ(header.rclFrame.right, client.Width() * mm * 100 / res);
  auto* pict = static_cast<METAFILEPICT*>(GlobalLock(GetClipboardData(CF_METAFILEPICT)));
  ASSERT_NE(pict, nullptr);
  EXPECT_EQ(pict->mm, MM_ANISOTROPIC);
  EXPECT_EQ(pict->xExt, header.rclFrame.right);
  EXPECT_EQ(pict->yExt, header.rclFrame.bottom);
  GlobalUnlock(GetClipboardData(CF_METAFILEPICT));
  CloseClipboard();
  pl::Surface picture;
  ASSERT_TRUE(automation::ReadClipboardPicture(&picture));
  Keep(picture, "analysis_copy");
  EXPECT_GT(Count(picture, kBlack, {picture.width / 8, picture.height / 10, picture.width * 7 / 8,
                                    picture.height * 6 / 10}, true), 100);
  EXPECT_GT(Count(picture, kMarker, {0, 0, picture.width, picture.height}, true), 50);

  // Busy: the message, nothing copied, the clipboard as it was.
  automation::ResetClipboard();
  automation::WriteClipboardText(L"kept");
  automation::SetClipboardBusy(true);
  automation::ClearMessageBoxes();
  automation::PushMessageBoxAnswer(IDOK, L"Unable to copy to the clipboard");
  quellmar::SendViewMessage(host_.framework(), docView_, quellmar::ZEL_FRAMEWORK_MSG_COPY);
  automation::SetClipboardBusy(false);
  ASSERT_EQ(automation::MessageBoxCount(), 1);
  EXPECT_STREQ(automation::MessageBoxAt(0).text, L"Unable to copy to the clipboard");
  EXPECT_STREQ(automation::MessageBoxAt(0).caption, L"Pressora");
  EXPECT_EQ(automation::MessageBoxAt(0).type & 0xF, static_cast<UINT>(MB_OK));
  std::wstring text;
  EXPECT_TRUE(automation::ReadClipboardText(&text));
  EXPECT_EQ(text, L"kept");
}

TEST_F(AnalysisViewTest, PrintedAndPreviewedAsOnePage) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  const std::wstring folder = quellmar::Widen(testenv::TempDir()) + L"/printed";
  std::filesystem::create_directories(folder);
  automation::SetPrintOutputFolder(folder);
  automation::TakePrintedFiles();
  automation::PushPrintDialogAnswer({});
  quellmar::SendViewMessage(host_.framework(), docView_, quellmar::ZEL_FRAMEWORK_MSG_PRINT);
  EXPECT_EQ(automation::PendingPrintDialogAnswers(), 0) << "printed through the dialog";
  const std::vector<std::wstring> files = automation::TakePrintedFiles();
  ASSERT_EQ(files.size(), 1u) << AllPrinted();
  EXPECT_EQ(std::filesystem::path(files[0]).filename().wstring(), L"Pressora Analysis View.pdf");
  std::ifstream in(std::filesystem::path(files[0]), std::ios::binary);
  const std::string pdf((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(pdf.rfind("%PDF", 0), 0u);
  EXPECT_NE(Printed("print: \"Pressora Analysis View\" 1 page(s)"), 0u) << AllPrinted();

  // The preview: one page, the plot drawn on it at the printer's proportions.
  quellmar::SendViewMessage(host_.framework(), docView_, quellmar::ZEL_FRAMEWORK_MSG_PRINT_PREVIEW);
  const std::vector<pl::Surface> pages = host_.print_service().PreviewPages();
  ASSERT_EQ(pages.size(), 1u);
  const pl::Surface& page = pages[0];
  Keep(page, "analysis_preview");
  EXPECT_GT(Count(page, kBlack, {page.width / 8, 0, page.width, page.height * 3 / 4}, true), 100) << "the waveform";
  EXPECT_GT(Count(page, kMarker, {0, 0, page.width, page.height}, true), 20) << "the markers";
}

// The view's picture of each recording at 96 and 144 DPI: the waveform in the plot, the
// cycles (NumToAvg 3), the grey markers, and the tau curve (only ventricular) inside, none of
// them outside.
class AnalysisPictures : public AnalysisViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(AnalysisPictures, PrimeLvAndArterialShowWhatMustBeWhere) {
  REQUIRE_RECORDINGS();
  const int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  struct Case {
    const char* name;
    bool arterial;
    uint64_t group;
  } cases[] = {{"prime_lv", false, 8}, {"03700181", true, 100}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Ref<RecordingDocument> recording =
        c.arterial ? Document(Import("arterial/03700181", {L"ABP"}), L"03700181") : PrimeLv();
    ASSERT_NE(OpenAnalysed(recording, c.arterial, 3), nullptr);
    doc_->SetCurrentCycle(c.group, false);
    automation::RunUntilIdle();
    const pl::Surface s = Capture();
    Keep(s, std::string("analysis_") + c.name + "_" + std::to_string(dpi));
    const RECT p = PlotInView();
    ASSERT_LT(p.left, p.right);
    // The averaged waveform (black), its cycles (light green), the markers (grey) inside.
    EXPECT_GT(Count(s, kBlack, {p.left + 1, p.top, p.right, p.bottom - 1}, true), 100 * dpi / 96);
    EXPECT_GT(Count(s, kAccepted, p, true), 50);
    EXPECT_GT(Count(s, kMarker, p, true), 50);
    EXPECT_EQ(Count(s, kAccepted, p, false), 0);
    // The marker lines stop at the plot: no grey above it, right of it, or just below it (the
    // pane's sunken border and the axes' smoothed label text share the grey, so only these
    // parts of the graph are looked at).
    const RECT g = GraphInView();
    EXPECT_EQ(CountAround(s, kMarker, {g.left, g.top, g.right, p.top}, p), 0);
    EXPECT_EQ(CountAround(s, kMarker, {p.right, g.top, g.right, g.bottom}, p), 0);
    EXPECT_EQ(CountAround(s, kMarker, {p.left, p.bottom, p.right, p.bottom + 3}, p), 0);
    // The tau curve: blue inside for ventricular pressure; none anywhere for arterial.
    if (c.arterial) {
      EXPECT_EQ(Count(s, kTau, {0, 0, s.width, s.height}, true), 0);
    } else {
      EXPECT_GT(Count(s, kTau, p, true), 3);
      EXPECT_EQ(Count(s, kTau, p, false), 0);
    }
    // The text below the scroll bar names the group.
    EXPECT_NE(std::wstring(view_->Text->GetText()).find(L"(using "), std::wstring::npos);
    ASSERT_EQ(host_.workspace().CloseView(docView_), S_OK);
    view_ = nullptr;
    ASSERT_EQ(host_.workspace().CloseDocument(recording_.get()), S_OK);
    recording_ = nullptr;
    doc_ = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, AnalysisPictures, ::testing::Values(96, 144));

}  // namespace

namespace {

// A view open while the display's DPI changes is laid out again as one opened at the new DPI:
// the plot, its plot rectangle, the scroll bar and the text line in the same places.
TEST_F(AnalysisViewTest, AViewOpenWhileTheDpiChangesIsLaidOutAsOneOpenedAtTheNewDpi) {
  REQUIRE_RECORDINGS();
  auto place = [](owl::TWindow* w, HWND view) {
    RECT r{};
    GetWindowRect(w->GetHandle(), &r);
    MapWindowPoints(nullptr, view, reinterpret_cast<POINT*>(&r), 2);
    return std::vector<long>{r.left, r.top, r.right, r.bottom};
  };
  auto measure = [&] {
    std::vector<long> all;
    for (owl::TWindow* w : {static_cast<owl::TWindow*>(view_->Plot), static_cast<owl::TWindow*>(view_->ScrollBar),
                            static_cast<owl::TWindow*>(view_->Gadgets)}) {
      const auto r = place(w, view_->GetHandle());
      all.insert(all.end(), r.begin(), r.end());
    }
    const RECT p = PlotInView();
    all.insert(all.end(), {p.left, p.top, p.right, p.bottom});
    return all;
  };
  pl::SetDisplayDpi(144, 144);
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  const auto opened = measure();
  const pl::Surface picture = Capture();
  host_.workspace().CloseView(docView_);
  view_ = nullptr;
  pl::SetDisplayDpi(96, 96);
  automation::RunUntilIdle();
  ASSERT_NE(OpenView(), nullptr);
  EXPECT_NE(measure(), opened);
  pl::SetDisplayDpi(144, 144);
  automation::RunUntilIdle();
  EXPECT_EQ(measure(), opened) << "after the change, and opened at 144 DPI";
  const pl::Surface changed = Capture();
  Keep(changed, "analysis_dpi_change_144");
  Keep(picture, "analysis_opened_144");
  // And the two pictures are the same to the last pixel, the text line's border included.
  ASSERT_EQ(changed.width, picture.width);
  ASSERT_EQ(changed.height, picture.height);
  size_t differ = 0;
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x) differ += Pixel(changed, x, y) != Pixel(picture, x, y);
  EXPECT_EQ(differ, 0u) << "pixels that differ from the view opened at 144 DPI";
  // The text line's frame is drawn: its top row is the border's colour.
  const auto line = place(view_->Gadgets, view_->GetHandle());
  EXPECT_EQ(Pixel(picture, static_cast<int>((line[0] + line[2]) / 2), static_cast<int>(line[1])),
            GetSysColor(COLOR_WINDOWFRAME));
}

}  // namespace
