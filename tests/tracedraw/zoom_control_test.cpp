// The zoom control of a data pane in a window: made with the pane's scroll bar when the pane
// attaches, its gadgets in order, the ratio menu refilled from the ratios with the current one
// checked and its choice reaching the pane, the compress and expand buttons stepping the ratio
// (and doing nothing at the ends), the tooltips' texts, the buttons following the pane's command
// states, the optional buttons, and its size at 96 and 144 DPI and after the DPI changes.
#include "tracedraw/zoom_control.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <owl/tooltip.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/menu.h>

#include "import/import.h"
#include "pane_window.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "support/test_env.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/graticule.h"
#include "tracedraw/scroll_bar_window.h"
#include "tracedraw/trace_drawer.h"
#include "tracedraw_support.h"

using namespace KymarDraw;
using namespace pl::automation;

namespace {

POINT CentreOf(HWND window, const owl::TGadget& g) {
  const owl::TRect b = g.GetBounds();
  return ClientToScreenPoint(window, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
}

void Click(HWND window, const owl::TGadget& g) {
  MouseDown(Button::Left, CentreOf(window, g));
  MouseUp(Button::Left, CentreOf(window, g));
  RunUntilIdle();
}

// The text a gadget's tooltip asks for.
std::wstring TipOf(ZoomControlWin& bar, int id) {
  std::wstring text;
  owl::TTooltipEnabler tip(static_cast<owl::uint>(id), bar.GetHandle(), text);
  bar.EvCommandEnable(tip);
  return text;
}

class ZoomControlTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(); }
  void TearDown() override {
    host_.reset();
    pl::SetDisplayDpi(96, 96);
  }
  void Open(DWORD controlStyle = 0) {
    host_ = std::make_unique<tracetest::HostWindow>(600, 300);
    ASSERT_TRUE(host_->Create());
    pane_ = new tracetest::PaneWindow(host_.get(), nullptr);
    pane_->SetControlStyle(controlStyle);
    ASSERT_TRUE(pane_->Create());
    pane_->Place(owl::TRect(10, 10, 410, 210));
    // Above the host's own windows, for the clicks.
    ::BringWindowToTop(host_->GetHandle());
    RunUntilIdle();
    bar_ = dynamic_cast<ZoomControlWin*>(pane_->ZoomControlWindow());
    ASSERT_TRUE(bar_) << "the pane's Attach makes the zoom control";
    ASSERT_TRUE(bar_->GetHandle());
  }
  KymarRatio Ratio() const { return pane_->Ratio(); }

  std::unique_ptr<tracetest::HostWindow> host_;
  tracetest::PaneWindow* pane_ = nullptr;  // a child of host_
  ZoomControlWin* bar_ = nullptr;          // owned by the pane
};

}  // namespace

TEST_F(ZoomControlTest, AttachMakesTheBarWithCompressRatioAndExpandShowingTheRatio) {
  EXPECT_EQ(::GetParent(bar_->GetHandle()), host_->GetHandle()) << "a child of the pane's parent";
  EXPECT_FALSE(bar_->GetStyle() & WS_BORDER);
  EXPECT_TRUE(bar_->IsWindowVisible());
  std::vector<int> ids;
  for (owl::TGadget* g = bar_->FirstGadget(); g; g = bar_->NextGadget(*g)) ids.push_back(g->GetId());
  EXPECT_EQ(ids, (std::vector<int>{109, 214, 103})) << "style 0: no latest-data or auto-scale button";
  EXPECT_EQ(bar_->RatioGadget()->GetText(), L"10:1") << "the pane's ratio, not the menu's first item";
  ASSERT_TRUE(bar_->CompressButton()->MainImage()) << "the compress image is in the module";
  ASSERT_TRUE(bar_->ExpandButton()->MainImage());
  EXPECT_TRUE(bar_->CompressButton()->MainIsSvg());
  // Tiled left to right without gaps.
  EXPECT_EQ(bar_->CompressButton()->GetBounds().right, bar_->RatioGadget()->GetBounds().left);
  EXPECT_EQ(bar_->RatioGadget()->GetBounds().right, bar_->ExpandButton()->GetBounds().left);
}

TEST_F(ZoomControlTest, TheBarKeepsTheSizeMeasuredWithTheWidestText) {
  owl::TSize before;
  bar_->GetSize(&before);
  const owl::TRect window = bar_->GetWindowRect();
  for (KymarRatio r : {KymarRatio{500000, 1}, KymarRatio{1, 10}, KymarRatio{5, 2}}) {
    pane_->SetRatio(r, nullptr, true);
    RunUntilIdle();
    owl::TSize after;
    bar_->GetSize(&after);
    EXPECT_EQ(after, before) << bar_->RatioGadget()->GetText();
    EXPECT_EQ(bar_->GetWindowRect(), window);
  }
  EXPECT_EQ(bar_->RatioGadget()->GetText(), L"2.5:1");
  EXPECT_EQ(before.cy, bar_->RatioGadget()->GetBounds().Height());
}

TEST_F(ZoomControlTest, TheMenuShowsTheRatiosWithTheCurrentOneCheckedAndItsChoiceGoesToThePane) {
  ClearShownMenus();
  PushMenuAnswer(1144);
  Click(bar_->GetHandle(), *bar_->RatioGadget());
  ASSERT_EQ(ShownMenus().size(), 1u);
  const std::vector<std::wstring> expected{L"x10",  L"x5",   L"x2",   L"1:1",   L"2:1",   L"5:1",   L"10:1",
                                           L"20:1", L"50:1", L"100:1", L"200:1", L"500:1", L"1k:1",  L"2k:1",
                                           L"5k:1", L"10k:1", L"20k:1", L"50k:1", L"100k:1", L"200k:1", L"500k:1"};
  EXPECT_EQ(ShownMenus()[0].items, expected) << "refilled from the ratios, not the template's padded texts";
  EXPECT_EQ(Ratio().numerator, 5000);
  EXPECT_EQ(Ratio().denominator, 1);
  EXPECT_EQ(bar_->RatioGadget()->GetText(), L"5k:1");

  // The menu was filled at 10:1: only that item is checked.
  HMENU popup = bar_->RatioGadget()->Popup().GetHandle();
  for (UINT id = kFirstRatioId; id < kEndRatioId; ++id)
    EXPECT_EQ((::GetMenuState(popup, id, MF_BYCOMMAND) & MF_CHECKED) != 0, id == 1136) << id;

  // A ratio between the menu's values checks none.
  pane_->SetRatio({3, 1}, nullptr, true);
  PushMenuCancel();
  Click(bar_->GetHandle(), *bar_->RatioGadget());
  for (UINT id = kFirstRatioId; id < kEndRatioId; ++id)
    EXPECT_FALSE(::GetMenuState(popup, id, MF_BYCOMMAND) & MF_CHECKED) << id;
  EXPECT_EQ(Ratio().numerator, 3) << "cancelled: no change";
}

TEST_F(ZoomControlTest, CompressAndExpandStepTheRatioAndStopAtTheEnds) {
  struct Case {
    KymarRatio start;
    bool expand;
    KymarRatio after;
  } cases[] = {
      {{10, 1}, false, {20, 1}},  {{20, 1}, false, {50, 1}},   {{10, 1}, true, {5, 1}},
      {{1, 1}, true, {1, 2}},     {{500000, 1}, false, {500000, 1}},  // compress at the end
      {{1, 10}, true, {1, 10}},                                        // expand at the end
  };
  for (const Case& c : cases) {
    pane_->SetRatio(c.start, nullptr, true);
    Click(bar_->GetHandle(), c.expand ? *bar_->ExpandButton() : *bar_->CompressButton());
    EXPECT_EQ(Ratio().numerator, c.after.numerator) << c.start.numerator << "/" << c.start.denominator;
    EXPECT_EQ(Ratio().denominator, c.after.denominator) << c.start.numerator << "/" << c.start.denominator;
    EXPECT_EQ(bar_->RatioGadget()->GetText(), std::wstring(RatioText(c.after).c_str()));
    EXPECT_EQ(::GetFocus(), pane_->GetHandle()) << "a click gives the pane's window the focus";
    ::SetFocus(host_->GetHandle());
  }
}

TEST_F(ZoomControlTest, TooltipsNameTheButtonsAndLeaveTheRatioTextAlone) {
  EXPECT_EQ(TipOf(*bar_, 109), L"Compress horizontal scaling");
  EXPECT_EQ(TipOf(*bar_, 103), L"Expand horizontal scaling");
  EXPECT_EQ(TipOf(*bar_, 214), L"Set horizontal scaling");
  // The gadgets' own enablers get no tip text: the ratio gadget keeps the ratio.
  bar_->IdleAction(0);
  EXPECT_EQ(bar_->RatioGadget()->GetText(), L"10:1");
  ASSERT_TRUE(bar_->GetTooltip()) << "the bar asks for tips";
  EXPECT_EQ(bar_->GetTooltip()->GetToolCount(), 3u);
}

TEST_F(ZoomControlTest, TheButtonsFollowThePanesCommandStates) {
  struct Case {
    unsigned enabled;  // bits 1 expand, 2 compress, 3 ratio menu
    bool compress, ratio, expand;
  } cases[] = {
      {~0u, true, true, true},
      {0u, false, false, false},
      {1u << 1, false, false, true},
      {1u << 2, true, false, false},
      {1u << 3, false, true, false},
  };
  for (const Case& c : cases) {
    pane_->enabledCommands = c.enabled;
    bar_->IdleAction(0);
    EXPECT_EQ(bar_->CompressButton()->GetEnabled(), c.compress) << c.enabled;
    EXPECT_EQ(bar_->RatioGadget()->GetEnabled(), c.ratio) << c.enabled;
    EXPECT_EQ(bar_->ExpandButton()->GetEnabled(), c.expand) << c.enabled;
  }
  // A disabled compress button refuses the click.
  pane_->enabledCommands = 1u << 1;
  bar_->IdleAction(0);
  Click(bar_->GetHandle(), *bar_->CompressButton());
  EXPECT_EQ(Ratio().numerator, 10);
}

TEST_F(ZoomControlTest, MovingToAnEmptyRectangleHidesTheBar) {
  bar_->MoveTo(owl::TRect(5, 5, 5, 25));
  EXPECT_FALSE(bar_->IsWindowVisible());
  bar_->MoveTo(owl::TRect(5, 5, 105, 25));
  EXPECT_TRUE(bar_->IsWindowVisible());
  EXPECT_EQ(bar_->GetWindowRect().Size(), owl::TSize(100, 20));
  bar_->Enable(false);
  EXPECT_FALSE(bar_->IsEnabled());
  bar_->Enable(true);
  EXPECT_TRUE(bar_->IsEnabled());
}

TEST_F(ZoomControlTest, StyleBitsAddTheLatestDataAndAutoScaleButtons) {
  host_.reset();
  Open(ZoomControlWin::kStyleLatest | ZoomControlWin::kStyleAutoScale | ZoomControlWin::kStyleClipSiblings);
  std::vector<int> ids;
  for (owl::TGadget* g = bar_->FirstGadget(); g; g = bar_->NextGadget(*g)) ids.push_back(g->GetId());
  EXPECT_EQ(ids, (std::vector<int>{2149, 213, 109, 214, 103}));
  EXPECT_TRUE(bar_->GetStyle() & WS_CLIPSIBLINGS);
  ASSERT_TRUE(bar_->LatestButton()->MainImage());
  ASSERT_TRUE(bar_->AutoScaleButton()->MainImage()) << "213 has a PNG only";
  EXPECT_FALSE(bar_->AutoScaleButton()->MainIsSvg());
  EXPECT_EQ(TipOf(*bar_, 2149), L"Show latest data");
  EXPECT_EQ(TipOf(*bar_, 213), L"Auto-scale horizontally to fit all traces in overlay");
  bar_->SetAutoScaleTooltip(ORV::String(L"Fit both traces"));
  EXPECT_EQ(TipOf(*bar_, 213), L"Fit both traces");

  // The latest-data button pulses while the pane samples without following.
  pane_->SetSampling(true);
  bar_->UpdateLatestButton(false);
  EXPECT_EQ(bar_->LatestButton()->pulse, 3);
  EXPECT_NE(bar_->LatestButton()->TimerId(), 0u);
  bar_->UpdateLatestButton(true);
  EXPECT_EQ(bar_->LatestButton()->pulse, 0);
  EXPECT_EQ(bar_->LatestButton()->TimerId(), 0u) << "the killed timer's id is forgotten";
  // Pulsing again starts a timer of its own.
  bar_->UpdateLatestButton(false);
  EXPECT_EQ(bar_->LatestButton()->pulse, 3);
  EXPECT_NE(bar_->LatestButton()->TimerId(), 0u);
  bar_->UpdateLatestButton(true);
  EXPECT_EQ(bar_->LatestButton()->TimerId(), 0u);
  pane_->SetSampling(false);
}

TEST_F(ZoomControlTest, TheBarAndTheScrollBarSitUnderThePaneAtBothDpis) {
  owl::TSize sizes[2];
  int widths[2] = {};
  int i = 0;
  for (int dpi : {96, 144}) {
    host_.reset();
    pl::SetDisplayDpi(dpi, dpi);
    Open();
    auto* scroll = dynamic_cast<ScrollBarWin*>(pane_->ScrollBarControl());
    ASSERT_TRUE(scroll);
    owl::TSize zoom;
    bar_->GetSize(&zoom);
    sizes[i] = zoom;
    widths[i] = bar_->CompressButton()->GetBounds().Width();
    const owl::TRect pane = pane_->GetWindowRect(), bar = bar_->GetWindowRect(), sb = scroll->GetWindowRect();
    // The scroll bar from the plot's left edge to the zoom control, both one pixel under the pane.
    EXPECT_EQ(sb.left, pane.left + 1) << dpi;
    EXPECT_EQ(sb.top, pane.bottom + 1) << dpi;
    EXPECT_EQ(sb.right, bar.left) << dpi;
    EXPECT_EQ(bar.right, pane.right - 1) << dpi;
    EXPECT_EQ(bar.top, sb.top) << dpi;
    EXPECT_EQ(bar.Height(), zoom.cy) << dpi;
    EXPECT_EQ(sb.Height(), zoom.cy) << dpi;
    EXPECT_EQ(bar.Width(), zoom.cx) << dpi;
    // The pane's window is the outer rectangle less the bar's height.
    EXPECT_EQ(pane.Height(), 200 - zoom.cy) << dpi;
    ++i;
  }
  // 18 + 4 logical pixels of image and extra room: 22 more at 96 DPI, 33 more at 144 DPI.
  EXPECT_EQ(widths[1] - widths[0], 11);
  EXPECT_GT(sizes[1].cx, sizes[0].cx * 13 / 10);
  EXPECT_GT(sizes[1].cy, sizes[0].cy * 13 / 10);
}

// A bar made at 96 DPI lives through changes to 144 DPI and back: placed again by its pane, it
// has the size, the font and the ratio gadget of a bar made at that DPI, and still shows the
// pane's ratio rather than the text it is measured with.
TEST_F(ZoomControlTest, AfterADpiChangeThePlacedBarIsMeasuredForTheNewDpi) {
  const owl::TRect outer(10, 10, 410, 210);
  for (int dpi : {144, 96}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    RunUntilIdle();
    pane_->Place(outer);
    RunUntilIdle();
    tracetest::HostWindow freshHost(600, 300);
    ASSERT_TRUE(freshHost.Create());
    auto* freshPane = new tracetest::PaneWindow(&freshHost, nullptr);  // a child of freshHost
    ASSERT_TRUE(freshPane->Create());
    freshPane->Place(outer);
    RunUntilIdle();
    auto* fresh = dynamic_cast<ZoomControlWin*>(freshPane->ZoomControlWindow());
    ASSERT_TRUE(fresh);
    owl::TSize want, got;
    fresh->GetSize(&want);
    bar_->GetSize(&got);
    EXPECT_EQ(got, want);
    EXPECT_EQ(bar_->GetFontHeight(), fresh->GetFontHeight());
    EXPECT_EQ(bar_->GetWindowRect().Size(), fresh->GetWindowRect().Size());
    EXPECT_EQ(bar_->RatioGadget()->GetBounds(), fresh->RatioGadget()->GetBounds());
    EXPECT_EQ(bar_->CompressButton()->GetBounds(), fresh->CompressButton()->GetBounds());
    EXPECT_EQ(bar_->ExpandButton()->GetBounds(), fresh->ExpandButton()->GetBounds());
    EXPECT_EQ(bar_->RatioGadget()->GetText(), L"10:1");
    // The pane below the new bar: the outer rectangle less the bar's height.
    EXPECT_EQ(pane_->GetWindowRect().Height(), outer.Height() - want.cy);
  }
}

// A pane over prime_lv in a window with its scroll bar and zoom control below the lanes, at 96
// and 144 DPI (PRESSORA_TRACE_CAPTURES keeps the pictures).
namespace {

class PaneControlsPicture : public testsupport::HostTest {
 protected:
  void TearDown() override {
    pl::SetDisplayDpi(96, 96);
    HostTest::TearDown();
  }
};

// Pixels of a picture inside a rectangle of window coordinates that are not the background.
int CountNot(const pl::Surface& s, const owl::TRect& r, COLORREF background) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(s.height, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(s.width, r.right); ++x) {
      const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
      if (RGB(p[0], p[1], p[2]) != background) ++n;
    }
  return n;
}

// Pixels near the images' blue (#1F6FB2).
int CountBlue(const pl::Surface& s, const owl::TRect& r) {
  int n = 0;
  for (int y = std::max(0, r.top); y < std::min(s.height, r.bottom); ++y)
    for (int x = std::max(0, r.left); x < std::min(s.width, r.right); ++x) {
      const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
      if (std::abs(p[0] - 0x1F) < 40 && std::abs(p[1] - 0x6F) < 40 && std::abs(p[2] - 0xB2) < 40) ++n;
    }
  return n;
}

// A rectangle of `child` in the client coordinates of `parent`.
owl::TRect InParent(HWND child, HWND parent) {
  RECT r{};
  ::GetWindowRect(child, &r);
  ::MapWindowPoints(nullptr, parent, reinterpret_cast<POINT*>(&r), 2);
  return owl::TRect(r);
}

}  // namespace

TEST_F(PaneControlsPicture, PrimeLvWithTheScrollBarAndZoomControlBelowTheLanes) {
  REQUIRE_RECORDINGS();
  namespace imp = quellmar::import;
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    const int w = 460 * dpi / 96, h = 220 * dpi / 96;
    auto doc = quellmar::DocumentFromImport(
        &host_.framework(), L"prime_lv",
        imp::ImportWfdb(std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv.hea",
                        {imp::SignalSelector::ByTitle(L"LVP")}));
    ASSERT_TRUE(doc);
    auto list = quellmar::QueryAs<IKymarCommentList>(static_cast<IKymarDataDocument*>(doc.get()));
    ASSERT_TRUE(list);
    list->AddComment(0, 0, {900, 0}, 7, 0, RGB(200, 0, 120), ORV::String(L"Occlusion").Rep());

    auto host = std::make_unique<tracetest::HostWindow>(w + 40, h + 80);
    ASSERT_TRUE(host->Create());
    auto* pane = new tracetest::PaneWindow(host.get(), static_cast<IKymarDataDocument*>(doc.get()));
    pane->SetLaneCount(1);
    auto grid = ComRef<GraticuleDrawer>::Share(new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0,
                                                                    RGB(255, 255, 255)));
    auto lvp = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    auto comments = ComRef<EventCommentDrawer>::Share(new EventCommentDrawer(0, 0));
    ASSERT_EQ(pane->AddDrawer(grid.get()), S_OK);
    ASSERT_EQ(pane->AddDrawer(lvp.get()), S_OK);
    ASSERT_EQ(pane->AddDrawer(comments.get()), S_OK);
    ASSERT_TRUE(pane->Create());
    const owl::TRect outer(8, 8, 8 + w, 8 + h);
    pane->Place(outer);
    // -10 to 100 mmHg over the lane, values upward, on the lane's axis.
    ComRef<IUnknown> axisObject;
    ASSERT_EQ(pane->GetLaneAxisByIndex(0, 1, axisObject.Out()), S_OK);
    auto axis = QueryFace<IGraphAxis>(axisObject.get());
    ASSERT_TRUE(axis);
    const ZELAxisWindow window{100.0, -10.0};
    axis->SetWindow(&window);
    const double laneHeight = pane->Lane(0)->Rect.Height();
    const ZELTransformPair scaling{-laneHeight / 110.0, -100.0};
    pane->Lane(0)->OnScalingChanged(1, 0, &scaling);
    grid->SetScaling(1, 0, &scaling, axis.get());
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
    pane->InvalidateLayers(kPendingAllLayers);
    pane->Invalidate(true);
    RunUntilIdle();

    auto* zoom = dynamic_cast<ZoomControlWin*>(pane->ZoomControlWindow());
    auto* scroll = dynamic_cast<ScrollBarWin*>(pane->ScrollBarControl());
    ASSERT_TRUE(zoom);
    ASSERT_TRUE(scroll);
    zoom->IdleAction(0);
    PaintNow(host->GetHandle(), true);
    if (const char* dir = std::getenv("PRESSORA_TRACE_CAPTURES")) {
      const std::string path = std::string(dir) + "/pane_controls_prime_lv_" + std::to_string(dpi) + ".png";
      EXPECT_TRUE(pl::CaptureWindowPng(host->GetHandle(), std::wstring(path.begin(), path.end()).c_str()));
    }
    pl::Surface picture;
    ASSERT_TRUE(pl::CaptureWindow(host->GetHandle(), &picture));
    // The picture holds the frame: client coordinates start at the client's screen offset.
    RECT frame{};
    ::GetWindowRect(host->GetHandle(), &frame);
    const POINT client = ClientToScreenPoint(host->GetHandle(), POINT{0, 0});
    const owl::TPoint offset(client.x - frame.left, client.y - frame.top);
    const owl::TRect paneRect = InParent(pane->GetHandle(), host->GetHandle()).OffsetBy(offset.x, offset.y);
    const owl::TRect zoomRect = InParent(zoom->GetHandle(), host->GetHandle()).OffsetBy(offset.x, offset.y);
    const owl::TRect barRect = InParent(scroll->GetHandle(), host->GetHandle()).OffsetBy(offset.x, offset.y);

    // Below the lanes and inside the outer rectangle: nothing clipped.
    EXPECT_EQ(zoomRect.top, paneRect.bottom + 1) << dpi;
    EXPECT_EQ(barRect.right, zoomRect.left) << dpi;
    EXPECT_LE(zoomRect.bottom, outer.bottom + offset.y + 1) << dpi;
    EXPECT_GT(CountNot(picture, paneRect, RGB(255, 255, 255)), paneRect.Width()) << "the trace and grid " << dpi;
    // Both zoom images drawn in their buttons, and the ratio's text between them.
    const owl::TRect compress = zoom->CompressButton()->GetBounds().OffsetBy(zoomRect.left, zoomRect.top);
    const owl::TRect expand = zoom->ExpandButton()->GetBounds().OffsetBy(zoomRect.left, zoomRect.top);
    const owl::TRect ratio = zoom->RatioGadget()->GetBounds().OffsetBy(zoomRect.left, zoomRect.top);
    EXPECT_GT(CountBlue(picture, compress), 5 * dpi / 96) << dpi;
    EXPECT_GT(CountBlue(picture, expand), 5 * dpi / 96) << dpi;
    const uint8_t* face = &picture.pixels[(static_cast<size_t>(ratio.top + 2) * picture.width + ratio.left + 2) * 3];
    EXPECT_GT(CountNot(picture, ratio, RGB(face[0], face[1], face[2])), 10) << "the ratio text " << dpi;
    EXPECT_EQ(zoom->RatioGadget()->GetText(), L"10:1");
    EXPECT_GT(CountNot(picture, barRect, RGB(255, 255, 255)), barRect.Width()) << "the scroll bar " << dpi;
    host.reset();
  }
}
