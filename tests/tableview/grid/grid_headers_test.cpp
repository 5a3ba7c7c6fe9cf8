// The row-numbers pane and the title bar: row selection by drag with its timed auto-scroll,
// column resizing and reordering by mouse with their notifications, and their painting.
#include "support/test_env.h"
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

namespace au = pl::automation;

COLORREF PixelAt(const pl::Surface& s, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3;
  return RGB(s.pixels[i], s.pixels[i + 1], s.pixels[i + 2]);
}

class HeadersTest : public GridFixture {
 protected:
  // Puts the frame above any other top-level window, so that the injected mouse reaches it.
  void Raise() {
    ::SetWindowPos(frame.GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    au::RunUntilIdle();
    const POINT at = au::ClientToScreenPoint(grid->TitleBar()->GetHandle(), {5, 5});
    ASSERT_EQ(::WindowFromPoint(at), grid->TitleBar()->GetHandle());
  }
  POINT OnRows(int x, int y) const { return au::ClientToScreenPoint(grid->RowNumbers()->GetHandle(), {x, y}); }
  POINT OnBar(int x, int y) const { return au::ClientToScreenPoint(grid->TitleBar()->GetHandle(), {x, y}); }
  std::vector<std::vector<int32_t>> Events(DWORD kind) const {
    std::vector<std::vector<int32_t>> found;
    for (const auto& [value, payload] : grid->events)
      if (value == kind) found.push_back(payload);
    return found;
  }
};

// A drag from row 15 to the pane's top edge arms one step of auto-scroll per move; the step runs
// when the 25 ms timer fires on the virtual clock, and the selection takes whole rows.
TEST_F(HeadersTest, RowDragScrollsUpOneRowPerTimerStep) {
  Build(3, 50, 100);
  grid->ScrollToRow(GridIndex::FromIndex(10, 1));
  au::RunUntilIdle();
  ASSERT_EQ(pane()->TopRow(), 10);
  au::MouseMove(OnRows(10, 5 * 16 + 8));
  au::MouseDown(au::Button::Left, OnRows(10, 5 * 16 + 8));
  au::RunUntilIdle();
  EXPECT_EQ(Describe(selection()->Range()), "rows 16..17 columns 1..4");

  au::MouseMove(OnRows(10, 0));
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 10) << "the step waits for the timer";
  EXPECT_EQ(Describe(selection()->Range()), "rows 11..17 columns 1..4");
  au::AdvanceClock(25);
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 9);
  au::AdvanceClock(100);
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 9) << "one row per step: the timer is gone after it";

  au::MouseMove(OnRows(12, 0));
  au::RunUntilIdle();
  au::AdvanceClock(25);
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 8);
  EXPECT_EQ(Describe(selection()->Range()), "rows 10..17 columns 1..4");

  au::MouseUp(au::Button::Left, OnRows(12, 0));
  au::RunUntilIdle();
  ASSERT_FALSE(client.changes.empty());
  ASSERT_EQ(client.changes.back().ranges.size(), 3u);  // one range per column, whole rows
  EXPECT_EQ(client.changes.back().ranges[0].firstRow, 10);
  EXPECT_EQ(client.changes.back().ranges[0].endRow, 17);
  EXPECT_TRUE(client.activations.empty());
}

// At the top of the table the top edge has nowhere to scroll to.
TEST_F(HeadersTest, RowDragAtTheTopRowZeroDoesNotScroll) {
  Build(3, 50, 100);
  au::MouseMove(OnRows(10, 5 * 16 + 8));
  au::MouseDown(au::Button::Left, OnRows(10, 5 * 16 + 8));
  au::MouseMove(OnRows(10, 0));
  au::RunUntilIdle();
  au::AdvanceClock(25);
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 0);
  EXPECT_EQ(Describe(selection()->Range()), "rows 1..7 columns 1..4");
  au::MouseUp(au::Button::Left, OnRows(10, 0));
  au::RunUntilIdle();
}

// Dragging down to the last visible row scrolls down a step at a time.
TEST_F(HeadersTest, RowDragAtTheBottomScrollsDown) {
  Build(3, 50, 100, 10);
  au::MouseMove(OnRows(10, 8));
  au::MouseDown(au::Button::Left, OnRows(10, 8));
  au::MouseMove(OnRows(10, 9 * 16 + 8));
  au::RunUntilIdle();
  au::AdvanceClock(25);
  au::RunUntilIdle();
  EXPECT_EQ(pane()->TopRow(), 1);
  au::MouseUp(au::Button::Left, OnRows(10, 9 * 16 + 8));
  au::RunUntilIdle();
}

TEST_F(HeadersTest, APressBelowTheRowsClearsTheSelection) {
  Build(3, 50, 3);
  ClickCell(1, 1);
  ASSERT_TRUE(selection()->Range().IsValid());
  au::Click(grid->RowNumbers()->GetHandle(), {10, 3 * 16 + 5});
  au::RunUntilIdle();
  EXPECT_FALSE(selection()->Range().IsValid());
}

// A border drag resizes the column (later columns follow) and is reported at the release with
// the column's number and new width.
TEST_F(HeadersTest, BorderDragResizesAndNotifiesAtTheRelease) {
  Build(3, 50, 10);
  grid->columnResize = true;
  grid->events.clear();
  au::MouseMove(OnBar(50, 5));
  au::MouseDown(au::Button::Left, OnBar(50, 5));
  au::MouseMove(OnBar(70, 5));
  au::RunUntilIdle();
  EXPECT_TRUE(grid->TitleBar()->Resizing());
  EXPECT_EQ(pane()->Column(0)->width, 70);
  EXPECT_TRUE(Events(kEventColumnResized).empty()) << "only the release reports";
  au::MouseMove(OnBar(80, 5));
  au::MouseUp(au::Button::Left, OnBar(80, 5));
  au::RunUntilIdle();
  EXPECT_FALSE(grid->TitleBar()->Resizing());
  EXPECT_EQ(pane()->Column(0)->width, 80);
  EXPECT_EQ(pane()->Column(1)->x, 81);
  const auto resized = Events(kEventColumnResized);
  ASSERT_EQ(resized.size(), 1u);
  EXPECT_EQ(resized[0], (std::vector<int32_t>{1, 80}));
  EXPECT_TRUE(Events(kEventColumnMoved).empty());
}

// The border cannot be pushed left of the columns' minimum widths.
TEST_F(HeadersTest, BorderDragStopsAtTheMinimumWidths) {
  Build(3, 50, 10);
  grid->columnResize = true;
  au::MouseMove(OnBar(101, 5));
  au::MouseDown(au::Button::Left, OnBar(101, 5));
  au::MouseMove(OnBar(-40, 5));
  au::MouseUp(au::Button::Left, OnBar(-40, 5));
  au::RunUntilIdle();
  EXPECT_EQ(pane()->Column(0)->x, 0);
  EXPECT_GE(pane()->Column(0)->width, GridColumn::kMinimumWidth);
  EXPECT_GE(pane()->Column(1)->width, GridColumn::kMinimumWidth);
  EXPECT_EQ(pane()->Column(1)->x, pane()->Column(0)->Right() + 1);
}

// Header drags: dropped on another column they ask for the move; on their own column they act
// as a click; beyond the last column they do nothing. The columns themselves stay.
TEST_F(HeadersTest, HeaderDragTable) {
  struct Case {
    int dropX;
    std::vector<std::vector<int32_t>> moves;
    bool clicked;
  };
  const Case cases[] = {
      {130, {{1, 3}}, false},  // onto the third column
      {80, {{1, 2}}, false},   // onto the second
      {20, {}, true},          // its own column
      {300, {}, false},        // beyond the last column
  };
  for (const Case& c : cases) {
    Build(3, 50, 10);
    grid->columnReorder = true;
    grid->events.clear();
    client.Forget();
    Raise();
    au::AdvanceClock(1000);  // no double-click with the press before
    au::MouseMove(OnBar(25, 5));
    au::MouseDown(au::Button::Left, OnBar(25, 5));
    au::RunUntilIdle();
    EXPECT_TRUE(grid->TitleBar()->Dragging()) << c.dropX;
    au::MouseMove(OnBar(c.dropX, 5));
    au::MouseUp(au::Button::Left, OnBar(c.dropX, 5));
    au::RunUntilIdle();
    EXPECT_FALSE(grid->TitleBar()->Dragging()) << c.dropX;
    EXPECT_EQ(Events(kEventColumnMoved), c.moves) << c.dropX;
    EXPECT_EQ(!client.activations.empty(), c.clicked) << c.dropX;
    EXPECT_EQ(pane()->Column(0)->index, 0) << c.dropX;
    delete grid;
    grid = nullptr;
  }
}

// Without reordering or resizing a press selects the column and a drag extends it.
TEST_F(HeadersTest, HeaderPressAndDragSelectColumns) {
  Build(4, 50, 10);
  au::MouseMove(OnBar(25, 5));
  au::MouseDown(au::Button::Left, OnBar(25, 5));
  au::MouseMove(OnBar(120, 5));
  au::RunUntilIdle();  // the move is handled while the button is down
  au::MouseUp(au::Button::Left, OnBar(120, 5));
  au::RunUntilIdle();
  EXPECT_EQ(Describe(selection()->Range()), "rows 1..11 columns 1..4");
}

// The bar's resize cursor: from 3 pixels left to 3 pixels right of a border, not 4 away.
TEST_F(HeadersTest, ResizeCursorNearABorder) {
  Build(3, 50, 10);
  grid->columnResize = true;
  const HCURSOR sizing = ::LoadCursorW(nullptr, IDC_SIZEWE);
  for (int dx : {-4, -3, 0, 3, 4}) {
    au::MouseMove(OnBar(50 + dx, 5));
    au::RunUntilIdle();
    EXPECT_EQ(::GetCursor() == sizing, dx > -4 && dx < 4) << dx;
  }
}

// A double-click on a header selects the whole column and activates the header cell with bit 2;
// on a border it takes the column left of the border; right of the last column it clears.
TEST_F(HeadersTest, HeaderDoubleClickTable) {
  struct Case {
    int x;
    const char* range;
    int64_t activated;  // -1: none
  };
  const Case cases[] = {
      {75, "rows 1..11 columns 2..3", TableView::MakeCellAddress(2, 0)},   // inside the second column
      {52, "rows 1..11 columns 1..2", TableView::MakeCellAddress(1, 0)},   // on the first column's border
      {300, "empty", -1},                                                  // beyond the last column
  };
  for (const Case& c : cases) {
    Build(3, 50, 10);
    ClickCell(4, 0);
    client.Forget();
    grid->TitleBar()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(c.x, 5));
    au::RunUntilIdle();
    EXPECT_EQ(Describe(selection()->Range()), c.range) << c.x;
    if (c.activated < 0) {
      EXPECT_TRUE(client.activations.empty()) << c.x;
    } else {
      ASSERT_EQ(client.activations.size(), 1u) << c.x;
      EXPECT_EQ(client.activations[0].flags, TableView::kMainGridId + 2u) << c.x;
      EXPECT_EQ(client.activations[0].cell, c.activated) << c.x;
    }
    delete grid;
    grid = nullptr;
  }
}

// A double-click on a row number selects the whole row; below the rows it clears.
TEST_F(HeadersTest, RowNumberDoubleClickSelectsTheRow) {
  Build(3, 50, 5);
  ClickCell(1, 1);
  client.Forget();
  grid->RowNumbers()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 3 * 16 + 8));
  au::RunUntilIdle();
  EXPECT_EQ(Describe(selection()->Range()), "rows 4..5 columns 1..4");
  ASSERT_FALSE(client.changes.empty());
  EXPECT_EQ(client.changes.back().ranges.size(), 3u);  // one range per column
  grid->RowNumbers()->SendMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(10, 5 * 16 + 8));
  au::RunUntilIdle();
  EXPECT_FALSE(selection()->Range().IsValid());
}

// A right-button release on a column header selects the column and activates the header cell
// with bit 4; on a row number it selects the row; right of the last column it clears.
TEST_F(HeadersTest, RightReleaseOnHeaders) {
  Build(3, 50, 5);
  ClickCell(1, 1);
  client.Forget();
  grid->TitleBar()->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(120, 5));
  au::RunUntilIdle();
  EXPECT_EQ(Describe(selection()->Range()), "rows 1..6 columns 3..4");
  ASSERT_EQ(client.activations.size(), 1u);
  EXPECT_EQ(client.activations[0].flags, TableView::kMainGridId + 4u);
  EXPECT_EQ(client.activations[0].cell, TableView::MakeCellAddress(3, 0));
  client.Forget();
  grid->RowNumbers()->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(10, 2 * 16 + 8));
  au::RunUntilIdle();
  EXPECT_EQ(Describe(selection()->Range()), "rows 3..4 columns 1..4");
  EXPECT_TRUE(client.activations.empty());
  grid->TitleBar()->SendMessage(WM_RBUTTONUP, 0, MAKELPARAM(300, 5));
  au::RunUntilIdle();
  EXPECT_FALSE(selection()->Range().IsValid());
}

// The grid with its row numbers and title bar at 96 and 144 DPI: raised header boxes, the
// selected row's and column's headers shaded; the pictures are kept for a look.
TEST_F(HeadersTest, CaptureWithRowNumbersAndTitlesAtTwoDpis) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    Build(4, dpi == 96 ? 70 : 105, 30);
    Place(dpi == 96 ? 400 : 600, dpi == 96 ? 260 : 390);
    for (int i = 0; i < 4; ++i) pane()->Column(i)->title = ORV::String(i == 1 ? L"Systolic" : L"Beat");
    const int h = pane()->RowHeight();
    EXPECT_EQ(h, dpi == 96 ? 16 : 24) << "rows follow the display's resolution";
    au::AdvanceClock(1000);
    Raise();
    au::Click(pane()->GetHandle(), {pane()->Column(1)->x + 5, 2 * h + h / 2});
    au::RunUntilIdle();
    EXPECT_EQ(Describe(selection()->Range()), "rows 3..4 columns 2..3") << dpi;
    grid->InvalidateAll();
    au::RunUntilIdle();
    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(grid->GetHandle(), &s));
    const owl::TRect rows = grid->RowNumbers()->GetWindowRect();
    const owl::TRect frame = grid->GetWindowRect();
    const int rx = rows.left - frame.left;
    const int ry = rows.top - frame.top;
    const COLORREF shadow = ::GetSysColor(COLOR_BTNSHADOW);
    const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
    // Row 3's header is shaded; row 1's is a raised face box.
    EXPECT_EQ(PixelAt(s, rx + 2, ry + 2 * h + 2), shadow) << dpi;
    EXPECT_EQ(PixelAt(s, rx + 2, ry + 2), face) << dpi;
    EXPECT_EQ(PixelAt(s, rx, ry + 5), ::GetSysColor(COLOR_BTNHIGHLIGHT)) << dpi;
    // The second column's header is shaded, the first's is not.
    const owl::TRect bar = grid->TitleBar()->GetWindowRect();
    const int bx = bar.left - frame.left;
    const int by = bar.top - frame.top;
    const GridColumn* second = pane()->Column(1);
    EXPECT_EQ(PixelAt(s, bx + second->x + 3, by + 2), shadow) << dpi;
    EXPECT_EQ(PixelAt(s, bx + 3, by + 2), face) << dpi;
    std::wstring error;
    const std::string path = testenv::TempDir() + "/grid_headers_" + std::to_string(dpi) + ".png";
    EXPECT_TRUE(pl::WriteSurfacePng(s, std::wstring(path.begin(), path.end()).c_str(), &error));
    delete grid;
    grid = nullptr;
  }
  pl::SetDisplayDpi(96, 96);
}

}  // namespace
}  // namespace gridtest
