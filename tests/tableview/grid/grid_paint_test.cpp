// The pane's painting through the renderer into its back buffer, checked as pixels.
#include "tests/tableview/grid/grid_fixture.h"

#include "support/test_env.h"

namespace gridtest {
namespace {

// Checks the pane's drawing by capturing its window and comparing single pixels with expected
// colours. A test builds a grid through the fixture, may put in CellRenderer so that a cell's
// place decides its colour, and then captures the repainted window. The renderer lives on the
// test's stack, so those tests hand the pane back to the grid at the end. Columns are 50 or 60
// pixels wide plus a one-pixel line, and rows are 16 high.
COLORREF PixelAt(const pl::Surface& s, int x, int y) {
  // Rows lie back to back with three bytes per pixel: in a surface 100 wide, pixel (2, 1) starts
  // at byte (1 * 100 + 2) * 3 = 306.
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3;
  return RGB(s.pixels[i], s.pixels[i + 1], s.pixels[i + 2]);
}

// A renderer that draws every cell one by one: the selection's colours from the grid, and a
// colour of its own per row and column elsewhere.
class CellRenderer final : public GridRenderer {
 public:
  explicit CellRenderer(GridControl* grid) : grid_(grid) {}
  // Row 3, column 1 gives RGB(40, 21, 200), so a cell drawn in the wrong place shows a different
  // colour. The green part repeats only after 256 rows.
  static COLORREF Own(int row, int column) { return RGB(40 * column, (row * 7) % 256, 200); }

  void BeginPaint() override { ++paints; }
  void BeginColumn(const GridCell&) override {}
  bool DrawColumn(owl::TDC&, const GridColumnExtent& extent, RowPosCursor&, GridIndex, int32_t*, int32_t*) override {
    extents.push_back(extent);
    return true;
  }
  void BeginRow(const GridIndex&) override {}
  // Passes the choice to the grid, which leaves its colours in the device context for DrawCell to
  // pick up.
  void SetCellColors(owl::TDC& dc, const GridCell& cell, int32_t kind, const COLORREF* emphasis) override {
    grid_->SetCellColors(dc, cell, kind, emphasis);
  }
  void DrawCell(owl::TDC& dc, const GridCell& cell, const owl::TRect& rect, bool selected) override {
    // A selected cell reads the background colour back from the device context, so SetCellColors
    // must have run for this cell first.
    const COLORREF colour = selected ? dc.GetBkColor().GetValue() : Own(cell.row.Index(), cell.column.Index());
    owl::TBrush brush{owl::TColor(colour)};
    dc.FillRect(rect, brush);
  }
  void EndPaint() override {}
  void WriteRowHeader(const GridIndex&, std::wostringstream&) override {}
  void BeginPrint() override {}
  void EndPrint() override {}

  int paints = 0;
  // Grows over all paints and is not cleared, so element 0 is the first column of the first paint.
  std::vector<GridColumnExtent> extents;

 private:
  // Borrowed from the fixture; it must outlive the renderer.
  GridControl* grid_;
};

class PaintTest : public GridFixture {
 protected:
  // Invalidate and UpdateWindow make the pane paint at once, before the pixels are read. The
  // checks are EXPECTs because an ASSERT cannot be used in a function that returns a value.
  pl::Surface Capture() {
    pane()->Invalidate(true);
    pane()->UpdateWindow();
    pl::Surface s;
    EXPECT_TRUE(pl::CaptureWindow(pane()->GetHandle(), &s));
    EXPECT_EQ(s.width, pane()->Width());
    EXPECT_EQ(s.height, pane()->Height());
    return s;
  }
};

TEST_F(PaintTest, DefaultRendererDrawsGridLinesOnWhite) {
  Build(3, 50, 10);
  const pl::Surface s = Capture();
  const COLORREF line = ::GetSysColor(COLOR_3DLIGHT);
  const COLORREF white = RGB(255, 255, 255);
  struct Probe {
    int x;
    int y;
    COLORREF colour;
  };
  // Column lines fall at 50, 50 + 51 = 101 and 152, row lines at 15, 31 and so on up to 95. The
  // probes at x 300 are right of the last column, where row lines still go on.
  for (const Probe& p : {Probe{50, 5, line}, Probe{101, 40, line}, Probe{152, 100, line}, Probe{10, 15, line},
                         Probe{10, 31, line}, Probe{25, 8, white}, Probe{75, 24, white}, Probe{300, 95, line},
                         Probe{300, 100, white}}) {
    EXPECT_EQ(PixelAt(s, p.x, p.y), p.colour) << p.x << "," << p.y;
  }
}

TEST_F(PaintTest, CellsDrawnOneByOneShowTheSelection) {
  Build(3, 50, 30);
  CellRenderer renderer(grid);
  pane()->SetRenderer(&renderer);
  // The upper bounds are exclusive, so the probe in row 3 below must find an unselected cell.
  selection()->SetRange(Numbers(2, 4, 2, 3));  // rows 1..2, column 1 (indices)
  const pl::Surface s = Capture();
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  EXPECT_EQ(PixelAt(s, 75, 16 + 8), highlight);
  EXPECT_EQ(PixelAt(s, 75, 32 + 8), highlight);
  EXPECT_EQ(PixelAt(s, 75, 48 + 8), CellRenderer::Own(3, 1));
  EXPECT_EQ(PixelAt(s, 25, 16 + 8), CellRenderer::Own(1, 0));
  EXPECT_EQ(PixelAt(s, 125, 8), CellRenderer::Own(0, 2));
  EXPECT_EQ(PixelAt(s, 50, 8), ::GetSysColor(COLOR_3DLIGHT));  // the line right of column 0
  ASSERT_FALSE(renderer.extents.empty());
  EXPECT_EQ(renderer.extents[0].left, 0);
  EXPECT_EQ(renderer.extents[0].right, 50);
  EXPECT_EQ(renderer.extents[0].clientRight, pane()->Width());
  pane()->SetRenderer(grid);
}

TEST_F(PaintTest, ScrolledPaneShowsTheRowsFromTheTopRow) {
  Build(10, 50, 100);
  CellRenderer renderer(grid);
  pane()->SetRenderer(&renderer);
  // Rows here are given as an index from zero, while the column below is a number from one: {2, 1}
  // is index 1.
  grid->ScrollToRow(GridIndex::FromIndex(37, 1));
  grid->SetFirstColumn({2, 1});
  pl::automation::RunUntilIdle();
  const pl::Surface s = Capture();
  // Column 1 is the first one shown now.
  EXPECT_EQ(PixelAt(s, 25, 8), CellRenderer::Own(37, 1));
  EXPECT_EQ(PixelAt(s, 25, 16 * 5 + 8), CellRenderer::Own(42, 1));
  pane()->SetRenderer(grid);
}

TEST_F(PaintTest, RowsPastTheEndAreLeftWhite) {
  Build(3, 50, 4);
  CellRenderer renderer(grid);
  pane()->SetRenderer(&renderer);
  const pl::Surface s = Capture();
  EXPECT_EQ(PixelAt(s, 25, 16 * 3 + 8), CellRenderer::Own(3, 0));
  // This point would belong to row 4, which does not exist; CellRenderer would have given it a
  // bluish colour.
  EXPECT_EQ(PixelAt(s, 25, 16 * 4 + 8), RGB(255, 255, 255));
  pane()->SetRenderer(grid);
}

TEST_F(PaintTest, TheBackBufferOnlyGrows) {
  Build(3, 50, 100);
  Capture();
  ASSERT_NE(pane()->BackBuffer(), nullptr);
  const int w = pane()->BackBuffer()->Width();
  const int h = pane()->BackBuffer()->Height();
  EXPECT_GE(w, pane()->Width());
  EXPECT_GE(h, pane()->Height());
  // A smaller pane must keep the buffer it has. Each Place is followed by Capture so that a paint
  // at the new size has happened before the buffer is measured.
  Place(300, 200);
  Capture();
  EXPECT_EQ(pane()->BackBuffer()->Width(), w);
  EXPECT_EQ(pane()->BackBuffer()->Height(), h);
  Place(600, 450);
  Capture();
  EXPECT_GE(pane()->BackBuffer()->Width(), pane()->Width());
  EXPECT_GT(pane()->BackBuffer()->Height(), h);
}

// The whole grid: frame, corner boxes and children, at the test's DPI; the picture is kept in
// the test's folder for a look.
TEST_F(PaintTest, WholeGridCapture) {
  Build(6, 60, 100);
  CellRenderer renderer(grid);
  pane()->SetRenderer(&renderer);
  selection()->SetRange(Numbers(3, 6, 2, 4));
  Place(400, 300);
  grid->Invalidate(true);
  pl::automation::RunUntilIdle();
  pl::Surface s;
  ASSERT_TRUE(pl::CaptureWindow(grid->GetHandle(), &s));
  ASSERT_EQ(s.width, 400);
  ASSERT_EQ(s.height, 300);
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
  EXPECT_EQ(PixelAt(s, 0, 150), shadow);  // the left border line
  EXPECT_EQ(PixelAt(s, 200, 0), shadow);  // the top border line
  EXPECT_EQ(PixelAt(s, kRowNumberWidth / 2, grid->HeaderHeight() / 2), face);  // the top-left box
  // The box where the two bars would meet is probed half a bar in from the right and bottom edges:
  // with a bar 17 wide, x is 398 - 8 + 1 = 391.
  EXPECT_EQ(PixelAt(s, 398 - grid->VBarWidth() / 2 + 1, 298 - grid->HBarHeight() / 2 + 1), face);  // bottom-right
  std::wstring error;
  const std::string path = testenv::TempDir() + "/grid.png";
  EXPECT_TRUE(pl::WriteSurfacePng(s, std::wstring(path.begin(), path.end()).c_str(), &error));
  pane()->SetRenderer(grid);
}

}  // namespace
}  // namespace gridtest
