// Scrolling by rows and columns with the scroll bars in step, and the first-column, resize and
// move notifications.
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

namespace au = pl::automation;

// Drives the grid's scrolling calls, keys and mouse drags, then compares the pane's top row, first
// column and pixel offsets with the scroll bars' positions. Twenty rows of 16 pixels show whole,
// so with 100 rows the last page starts at row 80. ColumnScrollTest adds ten wide columns and
// starts with an empty event list, so notifications can be counted. A GridIndex in braces holds a
// number from one, while TopRow and FirstColumn count from zero.
class ScrollTest : public GridFixture {};

TEST_F(ScrollTest, TheLastPageIsAlwaysFull) {
  Build(3, 50, 100);
  ASSERT_EQ(pane()->VisibleRows(), 20);
  struct Case {
    int index;
    int top;
  };
  // The top row is clamped to 100 - 20 = 80, so 81, 99 and even 150, past the last row, all end
  // there.
  for (const Case& c : {Case{50, 50}, Case{79, 79}, Case{80, 80}, Case{81, 80}, Case{99, 80}, Case{100, 80},
                        Case{150, 80}, Case{0, 0}, Case{5, 5}}) {
    grid->ScrollToRow(GridIndex::FromIndex(c.index, 1));
    EXPECT_EQ(pane()->TopRow(), c.top) << c.index;
    EXPECT_EQ(pane()->VOffset(), c.top * 16) << c.index;
    EXPECT_EQ(grid->VScrollBar()->GetPosition(), c.top) << c.index;
  }
  grid->ScrollToRow({0, 1});  // below the origin: ignored
  // The loop's last case left row 5 on top, so 5 here means that nothing moved.
  EXPECT_EQ(pane()->TopRow(), 5);
}

TEST_F(ScrollTest, ScrollRowIntoViewPutsTheRowOnTheLastLine) {
  Build(3, 50, 100);
  grid->ScrollRowIntoView(GridIndex::FromIndex(5, 1));
  EXPECT_EQ(pane()->TopRow(), 0);
  grid->ScrollRowIntoView(GridIndex::FromIndex(50, 1));
  // Row 50 goes on the last of twenty lines: 50 - 20 + 1 = 31. Rows 31 to 50 are then visible,
  // which the checks below test at both ends.
  EXPECT_EQ(pane()->TopRow(), 31);
  EXPECT_TRUE(grid->IsRowVisible(GridIndex::FromIndex(50, 1)));
  EXPECT_FALSE(grid->IsRowVisible(GridIndex::FromIndex(51, 1)));
  EXPECT_FALSE(grid->IsRowVisible(GridIndex::FromIndex(30, 1)));
}

TEST_F(ScrollTest, ScrollRowsMovesByADelta) {
  Build(3, 50, 100);
  grid->ScrollRows(7);
  EXPECT_EQ(pane()->TopRow(), 7);
  grid->ScrollRows(-3);
  EXPECT_EQ(pane()->TopRow(), 4);
  // From row 4 this would give -6; the whole move is dropped, not clamped to row 0.
  grid->ScrollRows(-10);  // would go above the first row: ignored
  EXPECT_EQ(pane()->TopRow(), 4);
}

TEST_F(ScrollTest, WithoutColumnsOnlyTheBarPositionIsSet) {
  Build(0, 50, 100);
  grid->VScrollBar()->SetRange(0, 99, false);
  // The bar starts at a position other than 0, so the final 0 shows that the call did set it.
  grid->VScrollBar()->SetPosition(7, false);
  grid->ScrollToRow(GridIndex::FromIndex(40, 1));
  EXPECT_EQ(pane()->TopRow(), 0);
  EXPECT_EQ(grid->VScrollBar()->GetPosition(), 0);
}

TEST_F(ScrollTest, ShrinkingTheRowsScrollsUpAPage) {
  Build(3, 50, 100);
  grid->ScrollToRow(GridIndex::FromIndex(80, 1));
  grid->SetRowCount({90 + 1, 1});
  EXPECT_EQ(pane()->RowCount(), 90);
  // The top row goes back a whole page, 80 - 20 = 60, and not just to 70, where the last page of
  // 90 rows would start.
  EXPECT_EQ(pane()->TopRow(), 60);
  grid->SetRowCount({5 + 1, 1});
  EXPECT_EQ(pane()->TopRow(), 0);
  EXPECT_FALSE(grid->VBarShown());
}

TEST_F(ScrollTest, VerticalBarStaysWhileTheTopRowIsNotZero) {
  Build(3, 50, 30);
  grid->ScrollToRow(GridIndex::FromIndex(10, 1));
  ASSERT_EQ(pane()->TopRow(), 10);
  // All 30 rows would now fit, but rows 0 to 9 are still scrolled out above, so the bar has to
  // stay as the way back to them.
  Place(400, 60 * 16 + grid->HeaderFontHeight() + 4);  // room for every row
  EXPECT_EQ(pane()->TopRow(), 10);
  EXPECT_TRUE(grid->VBarShown());
  grid->ScrollToRow({1, 1});
  grid->UpdateScrollBars(true);
  EXPECT_FALSE(grid->VBarShown());
}

TEST_F(ScrollTest, VerticalRangeAndPage) {
  Build(3, 50, 100);
  int32_t min = -1, max = -1;
  grid->VScrollBar()->GetRange(min, max);
  EXPECT_EQ(min, 0);
  // The maximum is the last row's index. With a page of 20 the thumb can then reach 99 - 20 + 1 =
  // 80, the top row of the last page.
  EXPECT_EQ(max, 99);
  EXPECT_EQ(grid->VScrollBar()->GetPageMagnitude(), 20);
}

TEST_F(ScrollTest, PageKeysHomeAndEnd) {
  Build(3, 50, 100);
  // The selection starts on row 2, yet the top row goes to 20 and 40: the keys move the view by
  // whole pages.
  selection()->SetRange(GridRange::Single(Cell(2, 0)));
  Key(VK_NEXT);
  EXPECT_EQ(pane()->TopRow(), 20);  // row 21 on top
  Key(VK_NEXT);
  EXPECT_EQ(pane()->TopRow(), 40);
  Key(VK_PRIOR);
  EXPECT_EQ(pane()->TopRow(), 20);
  Key(VK_END);
  EXPECT_EQ(pane()->TopRow(), 80);
  Key(VK_HOME);
  EXPECT_EQ(pane()->TopRow(), 0);
}

TEST_F(ScrollTest, DownAtTheLastVisibleRowScrollsOneRow) {
  Build(3, 50, 100);
  // Row 19 is the last whole line while row 0 is on top; one step down needs row 20, so rows 1 to
  // 20 show. The second half does the same at the upper edge, with row 1 on top.
  selection()->SetRange(GridRange::Single(Cell(19, 0)));
  Key(VK_DOWN);
  EXPECT_EQ(pane()->TopRow(), 1);
  EXPECT_TRUE(grid->IsRowVisible(GridIndex::FromIndex(20, 1)));
  selection()->SetRange(GridRange::Single(Cell(1, 0)));
  Key(VK_UP);
  EXPECT_EQ(pane()->TopRow(), 0);
}

TEST_F(ScrollTest, DraggingScrollsDownButNeverUp) {
  Build(3, 50, 100);
  grid->ScrollToRow(GridIndex::FromIndex(10, 1));
  const HWND h = pane()->GetHandle();
  au::MouseMove(au::ClientToScreenPoint(h, PointOf(12, 0)));
  au::MouseDown(au::Button::Left, au::ClientToScreenPoint(h, PointOf(12, 0)));
  au::RunUntilIdle();
  // A point above the pane: the drag must leave the top row at 10.
  au::MouseMove(au::ClientToScreenPoint(h, {20, -10}));
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 10);
  // The partly shown row under the last whole one.
  ASSERT_GT(pane()->Height() % 16, 2);
  au::MouseMove(au::ClientToScreenPoint(h, {20, pane()->Height() - 2}));
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 11);
  // The end is exclusive: numbers 13 to 31 are the rows with indices 12 to 30, from the pressed
  // row to the partly shown one.
  EXPECT_EQ(Describe(selection()->Range()), "rows 13..32 columns 1..2");
  au::MouseUp(au::Button::Left, au::ClientToScreenPoint(h, {20, pane()->Height() - 2}));
  au::RunUntilIdle();
}

// Ten columns of 100 pixels (with their lines) in a pane 359 pixels wide.
class ColumnScrollTest : public ScrollTest {
 protected:
  // The expected values below rest on this width: three columns show whole and 59 pixels of a
  // fourth. Clearing the events drops whatever Build reported.
  void SetUp() override {
    ScrollTest::SetUp();
    Build(10, 99, 10);
    ASSERT_EQ(pane()->Width(), 359);
    grid->events.clear();
  }
};

TEST_F(ColumnScrollTest, SetFirstColumnClampsAndNotifies) {
  grid->SetFirstColumn({5, 1});
  EXPECT_EQ(pane()->FirstColumn(), 4);
  EXPECT_EQ(pane()->HOffset(), 400);
  EXPECT_EQ(grid->HScrollBar()->GetPosition(), 400);
  ASSERT_EQ(grid->events.size(), 1u);
  EXPECT_EQ(grid->events[0].first, kEventFirstColumn);
  EXPECT_EQ(grid->events[0].second, std::vector<int32_t>{5});
  // From index 7 the three columns left take 300 of the 359 pixels; one more would need 400.
  grid->SetFirstColumn({40, 1});  // past the end: the tail that fills the pane
  EXPECT_EQ(pane()->FirstColumn(), 7);
  EXPECT_EQ(grid->events.size(), 2u);
}

TEST_F(ColumnScrollTest, FirstColumnNotificationsOnlyOnChangeAndWithDataColumns) {
  grid->OnFirstColumnChanged({3, 1});
  grid->OnFirstColumnChanged({3, 1});
  EXPECT_EQ(grid->events.size(), 1u);
  // Column 4 differs from the last one reported, so it is the lack of data columns that keeps the
  // count at 1.
  grid->SetColumnTotal({1, 1});  // no data columns
  grid->OnFirstColumnChanged({4, 1});
  EXPECT_EQ(grid->events.size(), 1u);
}

TEST_F(ColumnScrollTest, ResizeIsReportedAlwaysAndMovesOnlyWithDataColumns) {
  grid->SetColumnTotal({1, 1});
  grid->OnColumnResized({2, 1}, 80);
  // This move adds no event while only the row-header column exists; the same call is reported
  // once the total is 11.
  grid->OnColumnMoved({2, 1}, {4, 1});
  ASSERT_EQ(grid->events.size(), 1u);
  EXPECT_EQ(grid->events[0].first, kEventColumnResized);
  EXPECT_EQ(grid->events[0].second, (std::vector<int32_t>{2, 80}));
  grid->SetColumnTotal({11, 1});
  grid->OnColumnMoved({2, 1}, {4, 1});
  ASSERT_EQ(grid->events.size(), 2u);
  EXPECT_EQ(grid->events[1].first, kEventColumnMoved);
  EXPECT_EQ(grid->events[1].second, (std::vector<int32_t>{2, 4}));
}

TEST_F(ColumnScrollTest, ScrollColumnsAnswersTheUnchangedColumn) {
  // The answer is 0 when the view moved, and the first column's index when it did not. From column
  // 0 both cases give 0, so only the last check, at index 3, tells them apart.
  EXPECT_EQ(grid->ScrollColumns(2), 0);
  EXPECT_EQ(pane()->FirstColumn(), 2);
  // Going past the start stops at column 0, unlike ScrollRows, which ignores such a step.
  EXPECT_EQ(grid->ScrollColumns(-5), 0);
  EXPECT_EQ(pane()->FirstColumn(), 0);
  EXPECT_EQ(grid->ScrollColumns(-1), 0);  // already the first: nothing moved
  grid->SetFirstColumn({4, 1});
  EXPECT_EQ(grid->ScrollColumns(0), 3);
}

TEST_F(ColumnScrollTest, HorizontalBarRangeAndThumbAtTheEnd) {
  EXPECT_TRUE(grid->HBarShown());
  EXPECT_EQ(grid->HScrollBar()->RangeMax(), 1000);
  EXPECT_EQ(grid->HScrollBar()->GetLineMagnitude(), 300);  // three whole columns
  grid->HScrollTo(950, true);
  EXPECT_EQ(pane()->FirstColumn(), 7);  // the shortest tail that fills the pane
  EXPECT_EQ(grid->HScrollBar()->GetPosition(), 700);
  // Pixel 250 lies in column 2, which becomes the first, but with false the bar keeps 250 and is
  // not set to that column's left edge, 200.
  grid->HScrollTo(250, false);
  EXPECT_EQ(pane()->FirstColumn(), 2);
  EXPECT_EQ(grid->HScrollBar()->GetPosition(), 250);
  EXPECT_DOUBLE_EQ(grid->HScrollFraction(), (250.0 + grid->HScrollBar()->GetLineMagnitude()) / 1000.0);
}

TEST_F(ColumnScrollTest, ShiftRightKeepsTheNewLastColumnInView) {
  selection()->SetRange(GridRange::Single(Cell(0, 2)));
  // Column 3 ends at pixel 399, 40 past the pane's width, so the view moves on by one column to
  // offset 100. The next step needs column 4, which ends at 499, and so offset 200.
  Key(VK_RIGHT, true);  // the range now ends in column 3 (index), partly visible before
  EXPECT_EQ(Describe(selection()->Range()), "rows 1..2 columns 3..5");
  EXPECT_EQ(pane()->FirstColumn(), 1);
  const GridColumn* last = pane()->Column(3);
  EXPECT_GE(last->x - pane()->HOffset(), 0);
  EXPECT_LE(last->x + last->width - pane()->HOffset(), pane()->Width());
  Key(VK_TAB, true);
  EXPECT_EQ(pane()->FirstColumn(), 2);
  EXPECT_LE(pane()->Column(4)->x + pane()->Column(4)->width - pane()->HOffset(), pane()->Width());
  EXPECT_GE(pane()->Column(4)->x - pane()->HOffset(), 0);
}

TEST_F(ColumnScrollTest, ScrollColumnIntoViewTable) {
  struct Case {
    int first;
    int column;
    int expectedFirst;
  };
  // A column left of the view becomes the first; one to the right moves the view just far enough
  // to show it whole. From 2, column 6 needs 4 as the first, since 4, 5 and 6 fit; from 4 it
  // already shows.
  for (const Case& c : {Case{0, 1, 0}, Case{0, 3, 1}, Case{0, 9, 7}, Case{5, 2, 2}, Case{4, 6, 4}, Case{2, 6, 4}}) {
    // Set directly on the pane, so each case starts from its own first column whatever the one
    // before left.
    pane()->SetFirstColumnIndex(c.first);
    grid->ScrollColumnIntoView(c.column);
    EXPECT_EQ(pane()->FirstColumn(), c.expectedFirst) << c.first << " " << c.column;
  }
}

TEST_F(ColumnScrollTest, RightMovesANewColumnOutOfSightToTheFirstPlace) {
  grid->SetFirstColumn({4, 1});
  selection()->SetRange(GridRange::Single(Cell(0, 3)));
  // Column 2 is left of the view, which starts at column 3, so it becomes the first. Columns 2 to
  // 4 then take 300 pixels, and the two steps right need no scrolling.
  Key(VK_LEFT);
  EXPECT_EQ(pane()->FirstColumn(), 2);
  Key(VK_RIGHT);
  Key(VK_RIGHT);
  EXPECT_EQ(pane()->FirstColumn(), 2);  // column 4 is visible (partly) from column 2
}

}  // namespace
}  // namespace gridtest
