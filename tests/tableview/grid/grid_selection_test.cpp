// Selection of cells, rows and columns by mouse and keys, and what the client hears of it.
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

namespace au = pl::automation;

// These tests drive the selection in two ways: simulated clicks and keys that reach it through the
// pane and grid, and direct calls of Select, DragTo and MouseUp. They then compare the resulting
// range and the calls the fake client recorded. Cell() and ClickCell() take zero-based indices,
// row first, while Describe() prints one-based numbers with an exclusive end, so Cell(2, 1) reads
// as "rows 3..4 columns 2..3". Direct calls must keep the order press, drags, release, because a
// drag after MouseUp is ignored.
class SelectionTest : public GridFixture {};

TEST_F(SelectionTest, PressOnACellReportsAtOnceAndReleaseActivates) {
  Build(3, 50, 10);
  ClickCell(2, 1);
  EXPECT_EQ(Describe(selection()->Range()), "rows 3..4 columns 2..3");
  ASSERT_EQ(client.changes.size(), 1u);
  EXPECT_EQ(client.changes[0].flags, 8u + 1u);
  ASSERT_EQ(client.changes[0].ranges.size(), 1u);
  EXPECT_EQ(client.changes[0].ranges[0].column, 2);
  EXPECT_EQ(client.changes[0].ranges[0].firstRow, 3);
  EXPECT_EQ(client.changes[0].ranges[0].endRow, 4);
  ASSERT_EQ(client.activations.size(), 1u);
  EXPECT_EQ(client.activations[0].flags, 8u + 1u);
  // MakeCellAddress takes the column before the row, the reverse of ClickCell: row index 2 and
  // column index 1 come back as column 2, row 3.
  EXPECT_EQ(client.activations[0].cell, TableView::MakeCellAddress(2, 3));
  // The same cell again (later than a double-click): no second change, but a second activation.
  ClickCell(2, 1);
  EXPECT_EQ(client.changes.size(), 1u);
  EXPECT_EQ(client.activations.size(), 2u);
}

// The right button selects the cell just as the left one does; the activation carries bit 4 where
// a left click has bit 1.
TEST_F(SelectionTest, RightButtonActivatesWithBitFour) {
  Build(3, 50, 10);
  ClickCell(1, 0, au::Button::Right);
  EXPECT_EQ(Describe(selection()->Range()), "rows 2..3 columns 1..2");
  ASSERT_EQ(client.activations.size(), 1u);
  EXPECT_EQ(client.activations[0].flags, 8u + 4u);
}

TEST_F(SelectionTest, ClickBesideTheCellsClearsTheSelection) {
  Build(3, 50, 10);
  ClickCell(2, 1);
  // Drops the calls recorded for the first click, so the counts below belong to the clicks beside
  // the cells alone.
  client.Forget();
  au::Click(pane()->GetHandle(), {300, 20});  // right of the last column
  au::RunUntilIdle();
  EXPECT_FALSE(selection()->Range().IsValid());
  ASSERT_EQ(client.changes.size(), 1u);
  EXPECT_EQ(client.changes[0].flags, 8u);  // an empty selection: one record of zeros, no click bit
  ASSERT_EQ(client.changes[0].ranges.size(), 1u);
  EXPECT_EQ(client.changes[0].ranges[0].column, 0);
  EXPECT_EQ(client.changes[0].ranges[0].endRow, 0);
  au::Click(pane()->GetHandle(), {20, 200});  // below the last row
  au::RunUntilIdle();
  EXPECT_EQ(client.changes.size(), 1u);  // nothing changed, nothing said
}

// Presses with the left Shift and Ctrl keys, from an anchor at row 2, column 1 (indices).
TEST_F(SelectionTest, ModifiedPressesTable) {
  struct Case {
    const char* what;
    int lshift;
    int lctrl;
    GridCell cell;
    const char* range;
  };
  // A GridCell holds the row and then the column, each as a number with its origin. Number 0 lies
  // before origin 1 and so stands for a header.
  const GridCell header{{0, 1}, {3, 1}};      // column 3's header
  const GridCell rowHeader{{6, 1}, {0, 1}};   // row 6's header
  // All cases start from row 3, column 2. Shift spans from that anchor, and on a header it also
  // takes the full width or height: row header 6 gives rows 3..7 with columns 1..4. Ctrl grows the
  // old range instead, so the same header gives rows 3..7 but keeps columns 2..3.
  const Case cases[] = {
      {"plain cell", 0, 0, Cell(4, 2), "rows 5..6 columns 3..4"},
      {"shift cell spans from the anchor", 1, 0, Cell(4, 2), "rows 3..6 columns 2..4"},
      {"shift cell above the anchor", 1, 0, Cell(0, 0), "rows 1..4 columns 1..3"},
      {"ctrl cell grows the old range", 0, 1, Cell(5, 2), "rows 3..7 columns 2..4"},
      {"column header takes all rows", 0, 0, header, "rows 1..11 columns 3..4"},
      {"shift column header spans columns", 1, 0, header, "rows 1..11 columns 2..4"},
      {"row header takes all columns", 0, 0, rowHeader, "rows 6..7 columns 1..4"},
      {"shift row header spans rows", 1, 0, rowHeader, "rows 3..7 columns 1..4"},
      {"ctrl row header grows the old rows", 0, 1, rowHeader, "rows 3..7 columns 2..3"},
  };
  for (const Case& c : cases) {
    Build(3, 50, 10);
    selection()->Select(Cell(2, 1), 0);
    // The release ends the plain press, so the next Select is a new press measured against a
    // finished selection.
    selection()->MouseUp(Cell(2, 1), 0);
    selection()->Select(c.cell, (c.lshift ? GridSelection::kShift : 0) | (c.lctrl ? GridSelection::kCtrl : 0));
    EXPECT_EQ(Describe(selection()->Range()), c.range) << c.what;
    // A new grid per case keeps the range and anchor of one case out of the next.
    delete grid;
    grid = nullptr;
  }
}

// With no range to grow, Ctrl on a row header is refused with 0 and selects nothing, while Ctrl on
// a cell works like a plain press and returns 1.
TEST_F(SelectionTest, CtrlWithoutASelection) {
  Build(3, 50, 10);
  EXPECT_EQ(selection()->Select({{4, 1}, {0, 1}}, GridSelection::kCtrl), 0);  // row header
  EXPECT_FALSE(selection()->Range().IsValid());
  EXPECT_EQ(selection()->Select(Cell(1, 1), GridSelection::kCtrl), 1);
  EXPECT_EQ(Describe(selection()->Range()), "rows 2..3 columns 2..3");
}

// Unlike a press on a cell, a header press changes the range at once but holds back the change
// report until MouseUp, which then sends the change and the activation together.
TEST_F(SelectionTest, HeaderPressReportsOnlyAtRelease) {
  Build(3, 50, 10);
  const GridCell header{{0, 1}, {2, 1}};
  EXPECT_EQ(selection()->Select(header, 0), 1);
  EXPECT_TRUE(client.changes.empty());
  selection()->MouseUp(header, 0);
  ASSERT_EQ(client.changes.size(), 1u);
  EXPECT_EQ(client.changes[0].flags, 8u + 1u);
  ASSERT_EQ(client.activations.size(), 1u);  // the header address
  // Row 0 in the address marks the header of column 2.
  EXPECT_EQ(client.activations[0].cell, TableView::MakeCellAddress(2, 0));
}

TEST_F(SelectionTest, RowSelectionIgnoresColumnHeaders) {
  Build(3, 50, 10, 20, 400, /*rowSelection=*/true);
  ClickCell(3, 1);
  EXPECT_EQ(Describe(selection()->Range()), "rows 4..5 columns 1..4");
  // Shift extends from row 4 to row 6, giving rows 4..7. The test needs more than one row here,
  // since the release on the header further down reports a change for such a range.
  selection()->Select(Cell(5, 0), GridSelection::kShift);
  selection()->MouseUp(Cell(5, 0), 0);
  client.Forget();
  const GridCell header{{0, 1}, {2, 1}};
  // In row selection a column header press returns 0 and leaves the rows as they were; the release
  // still activates the header's address.
  EXPECT_EQ(selection()->Select(header, 0), 0);
  EXPECT_EQ(Describe(selection()->Range()), "rows 4..7 columns 1..4");
  selection()->MouseUp(header, 0);
  EXPECT_EQ(client.changes.size(), 1u);  // the range spans more than one cell
  ASSERT_EQ(client.activations.size(), 1u);
  EXPECT_EQ(client.activations[0].cell, TableView::MakeCellAddress(2, 0));
}

TEST_F(SelectionTest, DraggingKeepsTheFarEnd) {
  Build(3, 50, 20);
  selection()->Select(Cell(4, 0), 0);  // row 5
  selection()->DragTo(Cell(7, 0), 0);  // row 8
  // The jump passes over the pressed row without a stop there, so the end reached at row 8 stays
  // in the range: 5..9 grows to 3..9.
  selection()->DragTo(Cell(2, 0), 0);  // straight to row 3
  EXPECT_EQ(Describe(selection()->Range()), "rows 3..9 columns 1..2");
  selection()->MouseUp(Cell(2, 0), 0);

  selection()->Select(Cell(4, 0), 0);
  selection()->DragTo(Cell(7, 0), 0);
  // Returning to the pressed row shrinks the range to 5..6, so the drag on to row 3 gives 3..6 and
  // no longer includes rows 6 to 8.
  selection()->DragTo(Cell(4, 0), 0);  // back through row 5 first
  selection()->DragTo(Cell(2, 0), 0);
  EXPECT_EQ(Describe(selection()->Range()), "rows 3..6 columns 1..2");
  selection()->MouseUp(Cell(2, 0), 0);
  EXPECT_EQ(selection()->DragTo(Cell(9, 0), 0), 0);  // no press pending
}

// The same drag through real mouse messages: from row 2, column 1 to row 5, column 3. The queue is
// run after the press, the move and the release so that the pane handles them as separate steps.
TEST_F(SelectionTest, MouseDragInThePaneSelectsARectangle) {
  Build(3, 50, 20);
  const HWND h = pane()->GetHandle();
  au::MouseMove(au::ClientToScreenPoint(h, PointOf(1, 0)));
  au::MouseDown(au::Button::Left, au::ClientToScreenPoint(h, PointOf(1, 0)));
  au::RunUntilIdle();
  au::MouseMove(au::ClientToScreenPoint(h, PointOf(4, 2)));
  au::RunUntilIdle();
  au::MouseUp(au::Button::Left, au::ClientToScreenPoint(h, PointOf(4, 2)));
  au::RunUntilIdle();
  EXPECT_EQ(Describe(selection()->Range()), "rows 2..6 columns 1..4");
  ASSERT_FALSE(client.changes.empty());
  // A rectangle is reported as one record per column, hence three for columns 1 to 3.
  EXPECT_EQ(client.changes.back().ranges.size(), 3u);
}

TEST_F(SelectionTest, DoubleClickActivatesWithBitTwo) {
  Build(3, 50, 10);
  client.kinds[TableView::MakeCellAddress(2, 3)] = 0x4;  // editable kind, but the grid is not editable
  const HWND h = pane()->GetHandle();
  // The double-click message is sent directly, with no press before it, so this one message must
  // both select the cell and activate it.
  pane()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(PointOf(2, 1).x, PointOf(2, 1).y));
  (void)h;
  EXPECT_EQ(Describe(selection()->Range()), "rows 3..4 columns 2..3");
  ASSERT_EQ(client.activations.size(), 1u);
  EXPECT_EQ(client.activations[0].flags, 8u + 2u);
}

// Keys from a single selected cell at row 5, column 2 (numbers) of a 3-column, 100-row grid.
TEST_F(SelectionTest, KeyTable) {
  struct Case {
    const char* what;
    int key;
    bool shift;
    const char* range;
  };
  // Tab moves like Right and Enter like Down. Shift keeps row 5, column 2 in the range and moves
  // the other end: Shift+End reaches row 100, printed as 5..101, and Shift+Page Down reaches row
  // 21, sixteen rows further.
  const Case cases[] = {
      {"right", VK_RIGHT, false, "rows 5..6 columns 3..4"},
      {"tab", VK_TAB, false, "rows 5..6 columns 3..4"},
      {"left", VK_LEFT, false, "rows 5..6 columns 1..2"},
      {"down", VK_DOWN, false, "rows 6..7 columns 2..3"},
      {"enter", VK_RETURN, false, "rows 6..7 columns 2..3"},
      {"up", VK_UP, false, "rows 4..5 columns 2..3"},
      {"shift right", VK_RIGHT, true, "rows 5..6 columns 2..4"},
      {"shift tab extends to the right", VK_TAB, true, "rows 5..6 columns 2..4"},
      {"shift left", VK_LEFT, true, "rows 5..6 columns 1..3"},
      {"shift down", VK_DOWN, true, "rows 5..7 columns 2..3"},
      {"shift up", VK_UP, true, "rows 4..6 columns 2..3"},
      {"shift home", VK_HOME, true, "rows 1..6 columns 2..3"},
      {"shift end", VK_END, true, "rows 5..101 columns 2..3"},
      {"shift page down", VK_NEXT, true, "rows 5..22 columns 2..3"},
      {"escape", VK_ESCAPE, false, "empty"},
      {"page down keeps the selection", VK_NEXT, false, "rows 5..6 columns 2..3"},
  };
  for (const Case& c : cases) {
    Build(3, 50, 100);
    // SetRange places the starting cell without a mouse press, so the key is the sole input being
    // tested.
    selection()->SetRange(GridRange::Single(Cell(4, 1)));
    Key(c.key, c.shift);
    EXPECT_EQ(Describe(selection()->Range()), c.range) << c.what;
    delete grid;
    grid = nullptr;
  }
}

// A move past the first or last row or column leaves the range unchanged instead of emptying or
// wrapping it, and Shift at the top left corner does not extend it either.
TEST_F(SelectionTest, KeysStopAtTheEdges) {
  Build(3, 50, 10);
  selection()->SetRange(GridRange::Single(Cell(0, 0)));
  Key(VK_UP);
  Key(VK_LEFT);
  EXPECT_EQ(Describe(selection()->Range()), "rows 1..2 columns 1..2");
  Key(VK_LEFT, true);
  Key(VK_UP, true);
  EXPECT_EQ(Describe(selection()->Range()), "rows 1..2 columns 1..2");
  selection()->SetRange(GridRange::Single(Cell(9, 2)));
  Key(VK_DOWN);
  Key(VK_RIGHT);
  EXPECT_EQ(Describe(selection()->Range()), "rows 10..11 columns 3..4");
}

TEST_F(SelectionTest, TabOnACellOfKind800MovesDown) {
  Build(3, 50, 10);
  // The kind belongs to column 2, row 3, the cell selected below; Tab there goes to row 4 in the
  // same column instead of to column 3.
  client.kinds[TableView::MakeCellAddress(2, 3)] = 0x800;
  selection()->SetRange(GridRange::Single(Cell(2, 1)));
  Key(VK_TAB);
  EXPECT_EQ(Describe(selection()->Range()), "rows 4..5 columns 2..3");
}

TEST_F(SelectionTest, RowSelectionKeys) {
  Build(3, 50, 10, 20, 400, true);
  // A whole row is one selection here, so Down and Up shift all three columns together: row 3 to
  // 4, then back up to 2.
  selection()->SetRange(Numbers(3, 4, 1, 4));
  Key(VK_DOWN);
  EXPECT_EQ(Describe(selection()->Range()), "rows 4..5 columns 1..4");
  Key(VK_UP);
  Key(VK_UP);
  EXPECT_EQ(Describe(selection()->Range()), "rows 2..3 columns 1..4");
  Key(VK_RIGHT);  // scrolls columns instead
  EXPECT_EQ(Describe(selection()->Range()), "rows 2..3 columns 1..4");
}

// Without a range, Down and Up scroll the pane by one row, 0 to 1 and back. Escape and Delete
// still count as handled though there is nothing to clear, while a letter key is passed back as
// not handled.
TEST_F(SelectionTest, KeysWithoutASelection) {
  Build(3, 50, 100);
  EXPECT_TRUE(grid->OnKeyDown(VK_ESCAPE, 1, 0));
  EXPECT_TRUE(client.changes.empty());
  EXPECT_TRUE(grid->OnKeyDown(VK_DOWN, 1, 0));
  EXPECT_EQ(pane()->TopRow(), 1);
  EXPECT_TRUE(grid->OnKeyDown(VK_UP, 1, 0));
  EXPECT_EQ(pane()->TopRow(), 0);
  EXPECT_TRUE(grid->OnKeyDown(VK_DELETE, 1, 0));
  EXPECT_FALSE(grid->OnKeyDown('A', 1, 0));
  EXPECT_FALSE(selection()->Range().IsValid());
}

TEST_F(SelectionTest, EmptyGridHandlesNavigationKeys) {
  // No columns and no rows: a key handler that computes a last row or column must cope with a
  // count of zero and still report the key as handled.
  Build(0, 50, 0);
  for (int key : {VK_LEFT, VK_RIGHT, VK_TAB, VK_RETURN, VK_ESCAPE, VK_PRIOR, VK_NEXT, VK_END, VK_HOME, VK_UP, VK_DOWN})
    EXPECT_TRUE(grid->OnKeyDown(static_cast<owl::uint>(key), 1, 0)) << key;
}

TEST_F(SelectionTest, DeleteClearsEachSelectedCell) {
  Build(3, 50, 10);
  selection()->SetRange(Numbers(2, 4, 1, 3));
  client.clearAnswer = 1;
  Key(VK_DELETE);
  // Cells are asked about row by row, columns from left to right within a row. Bit 2 marks the
  // first request and bit 4 the last, so a client can treat the four as one group.
  std::vector<std::pair<DWORD, int64_t>> expected = {
      {8 + 2, TableView::MakeCellAddress(1, 2)},
      {8, TableView::MakeCellAddress(2, 2)},
      {8, TableView::MakeCellAddress(1, 3)},
      {8 + 4, TableView::MakeCellAddress(2, 3)},
  };
  EXPECT_EQ(client.requests, expected);
  EXPECT_EQ(client.edits.size(), 4u);  // each approved clearing reports an empty text
  client.requests.clear();
  client.edits.clear();
  // An answer of 0 refuses the clearing, so no edit may be reported afterwards.
  client.clearAnswer = 0;
  selection()->SetRange(GridRange::Single(Cell(0, 0)));
  Key(VK_BACK);
  ASSERT_EQ(client.requests.size(), 1u);
  // A single cell is not framed as a group: its request has flags 1, without the 8, 2 and 4 of the
  // requests above.
  EXPECT_EQ(client.requests[0].first, 1u);
  EXPECT_TRUE(client.edits.empty());
}

}  // namespace
}  // namespace gridtest
