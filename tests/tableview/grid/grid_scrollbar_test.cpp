// The grid's scroll bars: real scroll-bar controls whose actions (sent as the control sends them,
// or made by clicks and thumb drags) scroll the grid by rows and columns.
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

namespace au = pl::automation;

class ScrollBarTest : public GridFixture {
 protected:
  // The action as the control sends it to its parent.
  void Send(GridScrollBar* bar, WORD code) {
    ::SendMessageW(grid->GetHandle(), bar->IsVertical() ? WM_VSCROLL : WM_HSCROLL, MAKEWPARAM(code, 0),
                   reinterpret_cast<LPARAM>(bar->GetHandle()));
    au::RunUntilIdle();
  }
  SCROLLINFO Info(GridScrollBar* bar) {
    SCROLLINFO info{};
    info.cbSize = sizeof info;
    info.fMask = SIF_ALL;
    EXPECT_TRUE(::GetScrollInfo(bar->GetHandle(), SB_CTL, &info));
    return info;
  }
  // A point on a bar, `along` pixels from its start, in the middle across it.
  POINT OnBar(GridScrollBar* bar, int along) {
    const owl::TRect r = bar->GetClientRect();
    return bar->IsVertical() ? POINT{r.Width() / 2, along} : POINT{along, r.Height() / 2};
  }
  int Length(GridScrollBar* bar) {
    const owl::TRect r = bar->GetClientRect();
    return bar->IsVertical() ? r.Height() : r.Width();
  }
  // Presses at `from` on the bar, moves to `to` and releases there.
  void Drag(GridScrollBar* bar, int from, int to) {
    const HWND h = bar->GetHandle();
    au::MouseMove(au::ClientToScreenPoint(h, OnBar(bar, from)));
    au::MouseDown(au::Button::Left, au::ClientToScreenPoint(h, OnBar(bar, from)));
    au::MouseMove(au::ClientToScreenPoint(h, OnBar(bar, (from + to) / 2)));
    au::MouseMove(au::ClientToScreenPoint(h, OnBar(bar, to)));
    au::MouseUp(au::Button::Left, au::ClientToScreenPoint(h, OnBar(bar, to)));
    au::RunUntilIdle();
  }
  // Where the thumb of a bar starts and how long it is, from the bar's state as the control
  // draws it: arrows as long as the bar is thick, a thumb of track x page / range.
  std::pair<int, int> Thumb(GridScrollBar* bar) {
    const owl::TRect r = bar->GetClientRect();
    const int length = Length(bar);
    const int thick = bar->IsVertical() ? r.Width() : r.Height();
    const int arrow = std::min(thick, length / 2);
    const int track = length - 2 * arrow;
    const SCROLLINFO si = Info(bar);
    const int range = si.nMax - si.nMin + 1;
    const int thumb = ::MulDiv(track, static_cast<int>(si.nPage), range);
    const int span = si.nMax - si.nMin - (static_cast<int>(si.nPage) - 1);
    return {arrow + ::MulDiv(track - thumb, si.nPos - si.nMin, span), thumb};
  }
};

TEST_F(ScrollBarTest, TheBarsAreScrollBarControls) {
  Build(10, 99, 100);
  struct Case {
    GridScrollBar* bar;
    int id;
    DWORD direction;
  };
  for (const Case& c : {Case{grid->VScrollBar(), kVScrollId, SBS_VERT}, Case{grid->HScrollBar(), kHScrollId, SBS_HORZ}}) {
    ASSERT_TRUE(c.bar->GetHandle());
    wchar_t name[32] = {};
    ::GetClassNameW(c.bar->GetHandle(), name, 32);
    EXPECT_STREQ(name, L"ScrollBar");
    EXPECT_EQ(::GetDlgCtrlID(c.bar->GetHandle()), c.id);
    const DWORD style = static_cast<DWORD>(::GetWindowLongW(c.bar->GetHandle(), GWL_STYLE));
    EXPECT_EQ(style & WS_TABSTOP, 0u);
    EXPECT_EQ(style & SBS_VERT, c.direction);
    EXPECT_EQ(::GetParent(c.bar->GetHandle()), grid->GetHandle());
  }
}

TEST_F(ScrollBarTest, RangesAndPagesAreTheControlsOwn) {
  Build(10, 99, 100);
  const SCROLLINFO v = Info(grid->VScrollBar());
  EXPECT_EQ(v.nMin, 0);
  EXPECT_EQ(v.nMax, 99);  // rows
  EXPECT_EQ(v.nPage, 20u);  // visible rows
  const SCROLLINFO h = Info(grid->HScrollBar());
  EXPECT_EQ(h.nMin, 0);
  EXPECT_EQ(h.nMax, 1000);  // pixels: ten columns of 99 with their lines
  const int fullyVisible = 100 * (pane()->Width() / 100);
  EXPECT_EQ(h.nPage, static_cast<UINT>(fullyVisible));
  grid->ScrollToRow(GridIndex::FromIndex(37, 1));
  grid->SetFirstColumn({4, 1});
  EXPECT_EQ(Info(grid->VScrollBar()).nPos, 37);
  EXPECT_EQ(Info(grid->HScrollBar()).nPos, 300);
}

// With 100 rows of which 20 show: what each action of the vertical bar makes the top row.
TEST_F(ScrollBarTest, VerticalActionsTable) {
  Build(3, 50, 100);
  ASSERT_EQ(pane()->VisibleRows(), 20);
  struct Case {
    int top;
    WORD code;
    int expected;
  };
  const Case cases[] = {
      {10, SB_LINEUP, 9},       {10, SB_PAGEUP, 9},    {10, SB_LINEDOWN, 11}, {10, SB_PAGEDOWN, 12},
      {0, SB_LINEUP, 0},        {0, SB_PAGEUP, 0},     {79, SB_PAGEDOWN, 80}, {80, SB_LINEDOWN, 80},
      {10, SB_TOP, 0},          {10, SB_BOTTOM, 80},   {10, SB_ENDSCROLL, 10},
      {10, SB_THUMBPOSITION, 10},  // the thumb where the position already is
  };
  for (const Case& c : cases) {
    grid->ScrollToRow(GridIndex::FromIndex(c.top, 1));
    ASSERT_EQ(pane()->TopRow(), c.top);
    Send(grid->VScrollBar(), c.code);
    EXPECT_EQ(pane()->TopRow(), c.expected) << c.top << " code " << c.code;
    EXPECT_EQ(Info(grid->VScrollBar()).nPos, c.expected) << c.top << " code " << c.code;
  }
}

TEST_F(ScrollBarTest, VerticalThumbPositionTakesTheBarsPosition) {
  Build(3, 50, 100);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  si.nPos = 42;
  ::SetScrollInfo(grid->VScrollBar()->GetHandle(), SB_CTL, &si, FALSE);
  Send(grid->VScrollBar(), SB_THUMBPOSITION);
  EXPECT_EQ(pane()->TopRow(), 42);
  EXPECT_EQ(pane()->VOffset(), 42 * 16);
}

// With ten columns of 100 pixels (with their lines) in a pane 359 wide: three show whole.
TEST_F(ScrollBarTest, HorizontalActionsTable) {
  Build(10, 99, 10);
  ASSERT_EQ(pane()->Width(), 359);
  ASSERT_EQ(pane()->MaxFirstColumn(), 7);
  struct Case {
    int first;
    WORD code;
    int expected;
  };
  const Case cases[] = {
      {3, SB_LINELEFT, 2},  {3, SB_PAGELEFT, 2},  {0, SB_LINELEFT, 0},  {0, SB_PAGELEFT, 0},
      {3, SB_LINERIGHT, 4}, {3, SB_PAGERIGHT, 4}, {6, SB_LINERIGHT, 7}, {6, SB_PAGERIGHT, 7},
      {7, SB_LINERIGHT, 7},  // the last column shows whole: the arrow does nothing
      {7, SB_PAGERIGHT, 7},  // the tail that fills the pane is already shown
      {5, SB_LEFT, 0},      {0, SB_RIGHT, 7},     {4, SB_ENDSCROLL, 4},
  };
  for (const Case& c : cases) {
    grid->SetFirstColumn(GridIndex::FromIndex(c.first, 1));
    ASSERT_EQ(pane()->FirstColumn(), c.first);
    Send(grid->HScrollBar(), c.code);
    EXPECT_EQ(pane()->FirstColumn(), c.expected) << c.first << " code " << c.code;
    EXPECT_EQ(Info(grid->HScrollBar()).nPos, c.expected * 100) << c.first << " code " << c.code;
    EXPECT_EQ(pane()->HOffset(), c.expected * 100) << c.first << " code " << c.code;
  }
}

TEST_F(ScrollBarTest, HorizontalLineRightChecksTheBarsEnd) {
  // The right arrow tests the bar's position + page against its maximum; the page area does not.
  Build(10, 99, 10);
  SCROLLINFO si{};
  si.cbSize = sizeof si;
  si.fMask = SIF_POS;
  si.nPos = 800;  // the thumb at the end of the range while the first column shows
  ::SetScrollInfo(grid->HScrollBar()->GetHandle(), SB_CTL, &si, FALSE);
  ASSERT_GE(Info(grid->HScrollBar()).nPos + static_cast<int>(Info(grid->HScrollBar()).nPage), 1000);
  Send(grid->HScrollBar(), SB_LINERIGHT);
  EXPECT_EQ(pane()->FirstColumn(), 0);
  Send(grid->HScrollBar(), SB_PAGERIGHT);
  EXPECT_EQ(pane()->FirstColumn(), 1);
}

TEST_F(ScrollBarTest, ClicksOnTheVerticalBarsParts) {
  Build(3, 50, 100);
  grid->ScrollToRow(GridIndex::FromIndex(10, 1));
  GridScrollBar* bar = grid->VScrollBar();
  const auto [thumbStart, thumbLength] = Thumb(bar);
  const int length = Length(bar);
  const int arrow = bar->GetClientRect().Width();
  ASSERT_GT(thumbStart, arrow + 2);
  struct Case {
    const char* what;
    int along;
    int expected;
  };
  const Case cases[] = {
      {"page area below the thumb", thumbStart + thumbLength + 5, 12},
      {"down arrow", length - 3, 11},
      {"up arrow", 3, 9},
      {"page area above the thumb", arrow + 1, 9},
  };
  for (const Case& c : cases) {
    grid->ScrollToRow(GridIndex::FromIndex(10, 1));
    au::AdvanceClock(1000);
    au::Click(bar->GetHandle(), OnBar(bar, c.along));
    au::RunUntilIdle();
    EXPECT_EQ(pane()->TopRow(), c.expected) << c.what;
  }
}

TEST_F(ScrollBarTest, DraggingTheVerticalThumbScrollsTheRows) {
  Build(3, 50, 100);
  GridScrollBar* bar = grid->VScrollBar();
  auto [start, thumb] = Thumb(bar);
  // To the end of the track: the last page.
  Drag(bar, start + thumb / 2, Length(bar) - 1);
  EXPECT_EQ(pane()->TopRow(), 80);
  EXPECT_EQ(Info(bar).nPos, 80);
  // Back to the start of the track.
  std::tie(start, thumb) = Thumb(bar);
  Drag(bar, start + thumb / 2, 0);
  EXPECT_EQ(pane()->TopRow(), 0);
  // Halfway: the row under the thumb becomes the top row.
  std::tie(start, thumb) = Thumb(bar);
  const int arrow = bar->GetClientRect().Width();
  const int room = Length(bar) - 2 * arrow - thumb;
  Drag(bar, start + thumb / 2, start + thumb / 2 + room / 2);
  EXPECT_NEAR(pane()->TopRow(), 40, 1);
  EXPECT_EQ(Info(bar).nPos, pane()->TopRow());
  EXPECT_EQ(pane()->VOffset(), pane()->TopRow() * 16);
}

TEST_F(ScrollBarTest, ReleasingTheHorizontalThumbSnapsToAColumn) {
  Build(10, 99, 10);
  GridScrollBar* bar = grid->HScrollBar();
  auto [start, thumb] = Thumb(bar);
  const int arrow = bar->GetClientRect().Height();
  const int room = Length(bar) - 2 * arrow - thumb;
  Drag(bar, start + thumb / 2, start + thumb / 2 + room * 45 / 100);  // about pixel 315 of 701
  const int first = pane()->FirstColumn();
  EXPECT_GT(first, 1);
  EXPECT_LT(first, 5);
  EXPECT_EQ(Info(bar).nPos, pane()->Column(first)->x);  // the first column's left edge
  EXPECT_EQ(pane()->HOffset(), pane()->Column(first)->x);
  // To the end: the shortest tail of columns that fills the pane.
  std::tie(start, thumb) = Thumb(bar);
  Drag(bar, start + thumb / 2, Length(bar) - 1);
  EXPECT_EQ(pane()->FirstColumn(), 7);
  EXPECT_EQ(Info(bar).nPos, 700);
  EXPECT_EQ(grid->events.back().first, kEventFirstColumn);
  EXPECT_EQ(grid->events.back().second, std::vector<int32_t>{8});
}

TEST_F(ScrollBarTest, AnActionReevaluatesTheBars) {
  Build(3, 50, 30);
  grid->ScrollToRow(GridIndex::FromIndex(10, 1));
  Place(400, 60 * 16 + grid->HeaderFontHeight() + 4);  // room for every row
  ASSERT_TRUE(grid->VBarShown());                      // the top row is not 0
  Send(grid->VScrollBar(), SB_TOP);
  EXPECT_EQ(pane()->TopRow(), 0);
  EXPECT_FALSE(grid->VBarShown());
  EXPECT_FALSE(::IsWindowVisible(grid->VScrollBar()->GetHandle()));
  // The pane takes the bar's room.
  EXPECT_EQ(pane()->Width(), grid->CellsWidth());
}

}  // namespace
}  // namespace gridtest

namespace gridtest {
namespace {

// Thirty narrow columns and two wide ones: the page of the first columns is much wider than
// that of the last two, and the thumb still ends where the first visible column starts.
TEST_F(ScrollBarTest, TheThumbFollowsTheFirstColumnWhenThePageShrinks) {
  Build(0, 10, 10);
  for (int i = 0; i < 32; ++i)
    grid->AddColumn(new UniformGridColumn(grid, i, ORV::String(L"C"), i < 30 ? 10 : 200));
  grid->SetColumnTotal({33, 1});
  Place(400, 300);
  ASSERT_EQ(pane()->Width(), 359);
  struct Case {
    const char* what;
    WORD code;
  };
  for (const Case& c : {Case{"to the end", SB_RIGHT}, Case{"back to the start", SB_LEFT}, Case{"to the end again", SB_RIGHT}}) {
    Send(grid->HScrollBar(), c.code);
    const int first = pane()->FirstColumn();
    EXPECT_EQ(first, c.code == SB_RIGHT ? 31 : 0) << c.what;
    EXPECT_EQ(Info(grid->HScrollBar()).nPos, pane()->Column(first)->x) << c.what;
  }
}

}  // namespace
}  // namespace gridtest
