// Column geometry of the pane and the layout of the grid's children.
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

using Widths = std::vector<int32_t>;

std::vector<int32_t> Xs(GridPane* pane) {
  std::vector<int32_t> xs;
  for (int i = 0; i < pane->ColumnCount(); ++i) xs.push_back(pane->Column(i)->x);
  return xs;
}
// Widths without the line pixel that follows each column.
std::vector<int32_t> Ws(GridPane* pane) {
  std::vector<int32_t> ws;
  for (int i = 0; i < pane->ColumnCount(); ++i) ws.push_back(pane->Column(i)->width);
  return ws;
}

class GeometryTest : public GridFixture {};

TEST_F(GeometryTest, ColumnsArePlacedOneAfterAnotherWithALineBetween) {
  Build(3, 50, 10);
  // Each column takes its width and one pixel for the line: 0, 0 + 50 + 1 = 51, 51 + 50 + 1 = 102.
  EXPECT_EQ(Xs(pane()), (std::vector<int32_t>{0, 51, 102}));
}

TEST_F(GeometryTest, AutomaticWidthIsTheTitleExtentPlusTen) {
  Build(0, 50, 10);
  // A width of -1 asks for the automatic one. These columns live on the stack and are never added
  // to the grid, which serves to measure the title. With no title only the margin of 10 is left.
  UniformGridColumn empty(grid, 0, ORV::String(), -1);
  EXPECT_EQ(empty.width, 10);
  UniformGridColumn titled(grid, 0, ORV::String(L"Systolic"), -1);
  const owl::TSize extent = grid->CellFont()->GetTextExtent(L"Systolic");
  // Makes sure the font really measures the title; with an extent of 0 the next check would prove
  // nothing.
  EXPECT_GT(extent.cx, 20);
  EXPECT_EQ(titled.width, extent.cx + 10);
}

TEST_F(GeometryTest, ColumnAtXCountsABorderPixelToTheLeftColumn) {
  Build(3, 50, 10);
  struct Case {
    int x;
    int column;
  };
  // Column 0 covers 0 to 49 and its line is pixel 50, so 50 still gives 0 and 51 gives 1. The last
  // column ends at 152, yet 390 gives column 2: everything to its right counts as the last column.
  for (const Case& c : {Case{0, 0}, Case{50, 0}, Case{51, 1}, Case{101, 1}, Case{102, 2}, Case{390, 2}}) {
    EXPECT_EQ(pane()->ColumnAtX(c.x), c.column) << c.x;
  }
}

// Border drags: the requested right edge, the widths and positions that result. Later columns
// always follow the dragged one without a gap.
TEST_F(GeometryTest, ResizeColumnTable) {
  struct Case {
    const char* what;
    int column;
    int right;
    Widths widths;
    std::vector<int32_t> xs;
  };
  // The new width is the requested edge less the column's x: 121 - 51 = 70, and the next column
  // starts at 122. No width goes below 5. When the edge is dragged past the column's own left
  // side, the column to its left gives way: for 40 it shrinks to 35 and the dragged one keeps 5.
  // For 4 nothing would be left for that neighbour, so it stays at 50 and only the dragged column
  // shrinks.
  const Case cases[] = {
      {"grow the middle column", 1, 121, {50, 70, 50}, {0, 51, 122}},
      {"shrink the middle column", 1, 81, {50, 30, 50}, {0, 51, 82}},
      {"shrink the first column", 0, 20, {20, 50, 50}, {0, 21, 72}},
      {"first column below its minimum", 0, 3, {5, 50, 50}, {0, 6, 57}},
      {"first column to zero", 0, 0, {5, 50, 50}, {0, 6, 57}},
      {"middle column past its own left edge", 1, 40, {35, 5, 50}, {0, 36, 42}},
      {"middle column to the far left", 1, 4, {50, 5, 50}, {0, 51, 57}},
  };
  for (const Case& c : cases) {
    Build(3, 50, 10);
    pane()->ResetResizeBounds();
    pane()->ResizeColumn(c.column, c.right);
    EXPECT_EQ(Ws(pane()), c.widths) << c.what;
    EXPECT_EQ(Xs(pane()), c.xs) << c.what;
    // The frame outlives the case, so the old grid must go before the next Build makes another in
    // it.
    delete grid;
    grid = nullptr;
  }
}

TEST_F(GeometryTest, ResizeBoundsCoverTheChangedSpan) {
  Build(3, 50, 10);
  pane()->ResetResizeBounds();
  pane()->ResizeColumn(1, 81);
  EXPECT_EQ(pane()->LeftmostChangedX(), 51);
  // Column 2 now starts at 82 and ends at 82 + 50 = 132. The second drag, without a reset, moves
  // it to 142 and its end to 192.
  EXPECT_EQ(pane()->RightmostRightEdge(), 132);
  pane()->ResizeColumn(1, 141);
  EXPECT_EQ(pane()->RightmostRightEdge(), 192);
}

// Pane width 400 - 40 - 1 - vertical bar: which first column shows the shortest tail, how many
// columns are fully visible.
TEST_F(GeometryTest, TailAndVisibleCounts) {
  Build(6, 99, 10, 20, 400);  // columns of 100 pixels with their lines
  const int paneWidth = pane()->Width();
  // Between 300 and 400 pixels the pane holds three whole columns and part of a fourth, which the
  // counts below rely on.
  ASSERT_GT(paneWidth, 300);
  ASSERT_LT(paneWidth, 400);
  EXPECT_EQ(pane()->MaxFirstColumn(), 3);  // columns 3, 4, 5 fill the pane
  EXPECT_EQ(pane()->VisibleColumnCount(), 3);
  // Index 4 lies past MaxFirstColumn and is taken all the same; columns 4 and 5 are then the only
  // ones left to count.
  pane()->SetFirstColumnIndex(4);
  EXPECT_EQ(pane()->VisibleColumnCount(), 2);
}

TEST_F(GeometryTest, AWideFirstColumnStillCountsAsVisible) {
  Build(2, 1000, 10);
  EXPECT_EQ(pane()->VisibleColumnCount(), 1);
  EXPECT_EQ(pane()->MaxFirstColumn(), 1);
  // Neither column fits the pane. The first is counted anyway at index 0, but with the last one in
  // front the count is 0, so code using it must allow for zero.
  pane()->SetFirstColumnIndex(1);
  EXPECT_EQ(pane()->VisibleColumnCount(), 0);
}

TEST_F(GeometryTest, CellRectangleAndRowCursor) {
  Build(3, 50, 100);
  owl::TRect r;
  ASSERT_TRUE(pane()->CellRect(2, 1, r));
  // Row index 2 starts at 2 * 16 = 32. The bottom is 47 and not 48, and the right edge is 51 + 50
  // = 101: the line pixels are left out.
  EXPECT_EQ(r, owl::TRect(51, 32, 101, 47));
  EXPECT_FALSE(pane()->CellRect(22, 1, r));  // beyond the visible rows
  // The cursor takes one-based row numbers with the end excluded, so 3 to 6 gives rows 3, 4 and 5,
  // the first at 32. Its spans are the full 16 pixels, line included.
  std::unique_ptr<RowPosCursor> cursor(pane()->Column(0)->NewRowCursor({3, 1}, {6, 1}));
  std::vector<std::pair<int, int>> spans;
  for (; cursor->HasMore(); cursor->Next()) spans.emplace_back(cursor->top, cursor->bottom);
  EXPECT_EQ(spans, (std::vector<std::pair<int, int>>{{32, 48}, {48, 64}, {64, 80}}));
  EXPECT_EQ(cursor->Advance(3), 48);
}

TEST_F(GeometryTest, VisibleRowsFollowThePaneHeight) {
  Build(3, 50, 100);
  EXPECT_EQ(pane()->VisibleRows(), 20);
  Place(400, 300 + grid->HeaderFontHeight() + 4);  // pane 300 high
  EXPECT_EQ(pane()->Height(), 300);
  // 300 / 16 is 18.75, and the row cut off at the bottom does not count.
  EXPECT_EQ(pane()->VisibleRows(), 18);
}

// The children of a 400 x 300 grid tile it: the row numbers, the title bar, the pane and the
// two scroll bars touch without overlapping, one pixel in from the top and left frame.
TEST_F(GeometryTest, ChildrenTileTheGrid) {
  struct Case {
    const char* what;
    int columns;
    int rows;
    bool vbar;
    bool hbar;
  };
  // A column takes 151 pixels with its line. Two need 302 and fit beside the row numbers; three
  // need 453 and call for the horizontal bar.
  for (const Case& c : {Case{"both bars", 3, 100, true, true}, Case{"no bars", 2, 3, false, false},
                        Case{"vertical only", 2, 100, true, false}, Case{"horizontal only", 4, 3, false, true}}) {
    Build(c.columns, 150, c.rows);
    Place(400, 300);
    EXPECT_EQ(grid->VBarShown(), c.vbar) << c.what;
    EXPECT_EQ(grid->HBarShown(), c.hbar) << c.what;
    // Window rectangles are in screen coordinates; this moves them to the grid's client area so
    // that they can be compared with the layout.
    auto rectOf = [&](owl::TWindow* w) {
      owl::TRect r = w->GetWindowRect();
      owl::TPoint tl = r.TopLeft();
      grid->ScreenToClient(tl);
      return owl::TRect(tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height());
    };
    const owl::TRect p = rectOf(pane());
    const owl::TRect t = rectOf(grid->TitleBar());
    const owl::TRect n = rectOf(grid->RowNumbers());
    const int f = grid->HeaderFontHeight();
    EXPECT_EQ(t, owl::TRect(kRowNumberWidth + 1, 1, p.right, f + 4)) << c.what;
    EXPECT_EQ(p.left, kRowNumberWidth + 1) << c.what;
    EXPECT_EQ(p.top, t.bottom) << c.what;
    EXPECT_EQ(n, owl::TRect(1, p.top, kRowNumberWidth + 1, p.bottom)) << c.what;
    EXPECT_EQ(p.right, 400 - (c.vbar ? grid->VBarWidth() : 0)) << c.what;
    EXPECT_EQ(p.bottom, 300 - (c.hbar ? grid->HBarHeight() : 0)) << c.what;
    if (c.vbar) {
      // The vertical bar reaches two pixels below the pane. It does not meet the horizontal bar,
      // which ends at the pane's right edge.
      EXPECT_EQ(rectOf(grid->VScrollBar()), owl::TRect(p.right, p.top, 400, p.bottom + 2)) << c.what;
    }
    if (c.hbar) {
      EXPECT_EQ(rectOf(grid->HScrollBar()), owl::TRect(p.left, p.bottom, p.right, 300)) << c.what;
    }
    // Both bars exist as windows in each case; one that is not needed is hidden.
    EXPECT_EQ(grid->VScrollBar()->IsWindowVisible(), c.vbar) << c.what;
    EXPECT_EQ(grid->HScrollBar()->IsWindowVisible(), c.hbar) << c.what;
    delete grid;
    grid = nullptr;
  }
}

TEST_F(GeometryTest, FontsAndHeaderHeight) {
  Build(1, 50, 1);
  ASSERT_NE(grid->CellFont(), nullptr);
  ASSERT_NE(grid->HeaderFont(), nullptr);
  EXPECT_GT(grid->HeaderFontHeight(), 8);
  // The title bar runs from 1 to the font height + 4, which makes it the font height + 3 high.
  EXPECT_EQ(grid->HeaderHeight(), grid->HeaderFontHeight() + 3);
  EXPECT_EQ(grid->CellsWidth(), 400 - kRowNumberWidth - 1);
  LOGFONTW lf = grid->CellFont()->GetObject();
  EXPECT_EQ(lf.lfWeight, FW_NORMAL);
}

}  // namespace
}  // namespace gridtest
