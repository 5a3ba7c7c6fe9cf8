// The scroll bar window of a data pane over a recording of 20000 samples (2000 columns at the
// default ratio) in a pane 200 columns wide: made by the pane's Attach, its range, page and
// position following the pane, scroll codes and clicks reaching the pane, the calls before the
// window exists, and the controls' lifetime whichever of the pane and the parent goes first.
#include "tracedraw/scroll_bar_window.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <pl/automation_ui.h>

#include "pane_window.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "tracedraw/zoom_control.h"
#include "tracedraw_support.h"

using namespace KymarDraw;
using namespace pl::automation;

namespace {

SCROLLINFO InfoOf(HWND bar) {
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  ::GetScrollInfo(bar, SB_CTL, &info);
  return info;
}

class ScrollBarWindowTest : public testsupport::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Long");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    std::vector<float> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i % 100);
    doc_->AppendRecord({0.001, NAN, {samples}});
    window_ = std::make_unique<tracetest::HostWindow>(400, 300);
    ASSERT_TRUE(window_->Create());
    pane_ = new tracetest::PaneWindow(window_.get(), static_cast<IKymarDataDocument*>(doc_.get()));
    ASSERT_TRUE(pane_->Create());
    pane_->Place(owl::TRect(10, 10, 212, 160));
    // The first paint gives the lane its units, and the axis column its final width.
    RunUntilIdle();
    // Room for the lane's axis columns beside a pane 202 pixels wide.
    const int columns = pane_->LeftColumnWidth() + pane_->RightColumnWidth();
    pane_->Place(owl::TRect(10, 10, 212 + columns, 160));
    ASSERT_EQ(pane_->PlotWidth(), 200);
    // Above the host's own windows, for the clicks.
    ::BringWindowToTop(window_->GetHandle());
    RunUntilIdle();
    bar_ = dynamic_cast<ScrollBarWin*>(pane_->ScrollBarControl());
    ASSERT_TRUE(bar_) << "the pane's Attach makes the scroll bar";
    ASSERT_TRUE(bar_->GetHandle());
  }
  void TearDown() override {
    window_.reset();
    doc_.Reset();
    HostTest::TearDown();
  }
  // A scroll code as the control sends it to its parent.
  void Scroll(int code) {
    window_->SendMessage(WM_HSCROLL, MAKEWPARAM(code, 0), reinterpret_cast<LPARAM>(bar_->GetHandle()));
  }

  quellmar::Ref<quellmar::RecordingDocument> doc_;
  std::unique_ptr<tracetest::HostWindow> window_;
  tracetest::PaneWindow* pane_ = nullptr;  // a child of window_
  ScrollBarWin* bar_ = nullptr;            // owned by the pane
};

}  // namespace

TEST_F(ScrollBarWindowTest, AHorizontalBarInTheParentWithoutTabStop) {
  HWND h = bar_->GetHandle();
  EXPECT_EQ(::GetParent(h), window_->GetHandle());
  EXPECT_EQ(::GetDlgCtrlID(h), 100);
  const LONG style = ::GetWindowLongW(h, GWL_STYLE);
  EXPECT_FALSE(style & WS_TABSTOP);
  EXPECT_FALSE(style & WS_GROUP);
  EXPECT_EQ(style & SBS_VERT, 0);
}

TEST_F(ScrollBarWindowTest, RangePageAndPositionFollowThePane) {
  SCROLLINFO info = InfoOf(bar_->GetHandle());
  EXPECT_TRUE(bar_->IsEnabled());
  EXPECT_EQ(info.nMax, 2000);
  EXPECT_EQ(info.nPage, 200u);
  EXPECT_EQ(info.nPos, 0);
  EXPECT_EQ(bar_->GetPageMagnitude(), 125);
  EXPECT_EQ(bar_->GetLineMagnitude(), 7);

  // The pane scrolls to sample 15000 (column 1500): the thumb follows the plot's left edge.
  pane_->ScrollTo({15000, 0}, 1);
  ASSERT_GT(pane_->Position(), 1500);
  ASSERT_LT(pane_->Position(), 1800);
  EXPECT_EQ(InfoOf(bar_->GetHandle()).nPos, pane_->Position() - 200);
  EXPECT_EQ(bar_->GetPosition(), pane_->Position() - 200);

  // A ratio that fits the whole record into the plot: nothing to scroll.
  pane_->SetRatio({200, 1}, nullptr, true);
  pane_->UpdateScrollBar();
  EXPECT_FALSE(bar_->IsEnabled());
}

TEST_F(ScrollBarWindowTest, ScrollCodesReachThePane) {
  struct Step {
    int code;
    int thumb;           // the scroll bar's position after it
    LONGLONG position;   // the pane's position (the coordinate at the plot's right edge)
    bool following;
  } steps[] = {
      {SB_PAGERIGHT, 125, 325, false}, {SB_LINERIGHT, 132, 332, false}, {SB_BOTTOM, 1800, 2000, true},
      {SB_LINELEFT, 1793, 1993, false}, {SB_TOP, 0, 200, false},
  };
  pane_->SetSampling(true);  // following is only reported while sampling
  for (const Step& s : steps) {
    Scroll(s.code);
    EXPECT_EQ(InfoOf(bar_->GetHandle()).nPos, s.thumb) << s.code;
    EXPECT_EQ(pane_->Position(), s.position) << s.code;
    EXPECT_EQ(pane_->IsFollowingLatest(), s.following) << s.code;
  }
  pane_->SetSampling(false);
}

TEST_F(ScrollBarWindowTest, AClickRightOfTheThumbPagesThePaneRight) {
  const owl::TRect r = bar_->GetWindowRect();
  // Just left of the right arrow (as long as the bar is thick): right of the thumb.
  const POINT at{r.right - r.Height() - 2, (r.top + r.bottom) / 2};
  MouseDown(Button::Left, at);
  MouseUp(Button::Left, at);
  RunUntilIdle();
  EXPECT_EQ(InfoOf(bar_->GetHandle()).nPos, 125);
  EXPECT_EQ(pane_->Position(), 325);
}

TEST_F(ScrollBarWindowTest, CallsBeforeTheWindowExistsDoNothing) {
  tracetest::HostWindow parent(100, 100);  // not created
  ScrollBarWin bar(&parent, pane_);
  SCROLLINFO info{};
  info.cbSize = sizeof info;
  info.fMask = SIF_ALL;
  info.nMax = 50;
  bar.SetScrollInfo(info, true);
  bar.SetPosition(10, true);
  bar.Invalidate();
  bar.Enable(true);
  EXPECT_FALSE(bar.IsEnabled());
  EXPECT_EQ(bar.GetPosition(), 0);
  bar.SetLineMagnitude(3);
  bar.SetPageMagnitude(40);
  EXPECT_EQ(bar.GetLineMagnitude(), 3) << "stored";
  EXPECT_EQ(bar.GetPageMagnitude(), 10) << "needs the window";
  EXPECT_EQ(pane_->ScrollBarControl(), bar_) << "the pane's own bar is untouched";
}

// A pane without a window of its own, attached to a parent window.
namespace {

class WindowlessPane final : public DataPane {
 public:
  void InvalidateRect(const owl::TRect&, bool) override {}
  void ScrollWindow(const owl::TRect&, int) override {}
  void MoveWindow(int, int, int, int, bool) override {}
};

}  // namespace

TEST_F(ScrollBarWindowTest, TheControlsGoWithWhicheverOfPaneAndParentGoesFirst) {
  // The parent goes first: it deletes the controls, and the pane forgets them.
  {
    auto pane = std::make_unique<WindowlessPane>();
    auto parent = std::make_unique<tracetest::HostWindow>(300, 200);
    ASSERT_TRUE(parent->Create());
    pane->Attach(parent->GetHandle(), nullptr);
    ASSERT_TRUE(pane->ScrollBarControl());
    ASSERT_TRUE(pane->ZoomControlWindow());
    parent.reset();
    EXPECT_EQ(pane->ScrollBarControl(), nullptr);
    EXPECT_EQ(pane->ZoomControlWindow(), nullptr);
  }
  // The pane goes first (as a data window, a child that owns its siblings): the parent then
  // deletes only what is left.
  {
    auto parent = std::make_unique<tracetest::HostWindow>(300, 200);
    ASSERT_TRUE(parent->Create());
    auto* pane = new tracetest::PaneWindow(parent.get(), nullptr);
    ASSERT_TRUE(pane->Create());
    ASSERT_TRUE(pane->ScrollBarControl());
    HWND bar = dynamic_cast<ScrollBarWin*>(pane->ScrollBarControl())->GetHandle();
    parent.reset();
    EXPECT_FALSE(::IsWindow(bar));
  }
  // Without a framework window as parent no controls are made.
  {
    WindowlessPane pane;
    pane.Attach(nullptr, nullptr);
    EXPECT_EQ(pane.ScrollBarControl(), nullptr);
    EXPECT_EQ(pane.ZoomControlWindow(), nullptr);
  }
}
