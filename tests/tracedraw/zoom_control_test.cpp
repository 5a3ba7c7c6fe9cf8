// The zoom control of a data pane in a window: made with the pane's scroll bar when the pane
// attaches, its gadgets in order, the ratio menu refilled from the ratios with the current one
// checked and its choice reaching the pane, the compress and expand buttons stepping the ratio
// (and doing nothing at the ends), the tooltips' texts, the buttons following the pane's command
// states, the optional buttons, and its size at 96 and 144 DPI.
#include "tracedraw/zoom_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <owl/tooltip.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/menu.h>

#include "pane_window.h"
#include "tracedraw/scroll_bar_window.h"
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
