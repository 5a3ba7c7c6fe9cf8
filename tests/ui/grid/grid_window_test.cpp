// SorvelGrid::GridWindow over a small table: the column layout and its hit tests, editing in
// place (a click opens the cell's edit, Tab, Shift+Tab, Enter, Up and Down move and commit, Esc
// leaves without commit, a Tab never reaches the control, leaving commits), the row selection
// with Ctrl and Shift, a right click selecting its row before the owner's menu, the header's
// sort and protect menu and the column chooser, the top row with its scroll bar; a captured grid
// at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <owl/window.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/regional.h>

#include "support/test_env.h"
#include "ui/grid/grid_window.h"

namespace {

using namespace pl::automation;
using SorvelGrid::GridColumn;
using SorvelGrid::GridWindow;

constexpr int kRows = 12;

// The in-place edit of a cell: commits its text into the table when editing ends with commit.
struct EditFace : SorvelGrid::GridItemControl {
  EditFace(HWND edit, std::wstring* target, std::vector<std::string>* log) : edit(edit), target(target), log(log) {}
  void EditNotify(bool start) override {
    if (start) {
      log->push_back("start");
      return;
    }
    wchar_t text[256] = {};
    GetWindowTextW(edit, text, 256);
    *target = text;
    log->push_back("commit");
  }
  HWND edit;
  std::wstring* target;
  std::vector<std::string>* log;
};

struct TableGrid;

struct EditClass : SorvelGrid::GridCellControlClass {
  HWND MakeControl(HWND parent, const ORV::String& value, SorvelGrid::GridItemControl** face) override;
  TableGrid* grid = nullptr;
  std::wstring* target = nullptr;
};

struct TableGrid : GridWindow {
  TableGrid(owl::TWindow* parent) : GridWindow(parent, 500, 10, 10, 350, 200) {
    const wchar_t* titles[] = {L"Systolic pressure", L"Diastolic", L"Rate"};
    for (int c = 0; c < 3; ++c) {
      GridColumn col;
      col.id = 10 + c;
      col.title = titles[c];
      col.shortTitle = c == 0 ? L"Sys" : L"";
      col.width = 90;
      col.minWidth = 20;
      col.sortable = c == 0;
      col.protectable = c == 0;
      AddColumn(col);
    }
    for (int r = 0; r < kRows; ++r)
      cells.push_back({std::to_wstring(120 + r), std::to_wstring(80 + r), std::to_wstring(60 + r)});
    editClass.grid = this;
    SetRowCount(kRows);
  }
  SorvelGrid::GridCellControlClass* GetCellControl(int columnId, int row, ORV::String* value) override {
    std::wstring& cell = cells[static_cast<size_t>(row)][static_cast<size_t>(columnId - 10)];
    *value = ORV::String(cell.c_str());
    editClass.target = &cell;
    return &editClass;
  }
  std::wstring GetCellText(int columnId, int row) override {
    return cells[static_cast<size_t>(row)][static_cast<size_t>(columnId - 10)];
  }
  void SortRequest(int columnId, bool ascending) override { sorts.push_back({columnId, ascending}); }
  void ContextMenu(int columnId, int row, const owl::TPoint&) override { menus.push_back({columnId, row}); }
  void RowSelectionChanged() override { ++selectionChanges; }
  void TopRowChanged(int row) override { tops.push_back(row); }
  void RowMove(int to) override { rowMoves.push_back(to); }
  void ColumnMove(int from, int to) override { columnMoves.push_back({from, to}); }
  void ColumnClick(int columnId) override { columnClicks.push_back(columnId); }
  std::vector<int> columnClicks;
  std::vector<int> rowMoves;
  std::vector<std::pair<int, int>> columnMoves;

  std::vector<std::vector<std::wstring>> cells;
  EditClass editClass;
  std::vector<std::string> log;
  std::vector<std::pair<int, bool>> sorts;
  std::vector<std::pair<int, int>> menus;
  std::vector<int> tops;
  int selectionChanges = 0;
  std::vector<int> Selected() const {
    std::vector<int> v;
    for (int r = 0; r < RowCount(); ++r)
      if (IsRowSelected(r)) v.push_back(r);
    return v;
  }
};

HWND EditClass::MakeControl(HWND parent, const ORV::String& value, SorvelGrid::GridItemControl** face) {
  HWND edit = CreateWindowExW(0, L"Edit", value.c_str(), WS_CHILD | ES_AUTOHSCROLL, 0, 0, 90, 20, parent, nullptr,
                              nullptr, nullptr);
  *face = new EditFace(edit, target, &grid->log);
  return edit;
}

struct Frame {
  explicit Frame(int dpi = 96) {
    pl::SetDisplayDpi(dpi, dpi);
    window.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    window.Attr.X = 100;
    window.Attr.Y = 100;
    window.Attr.W = 400;
    window.Attr.H = 280;
    grid = new TableGrid(&window);
    EXPECT_TRUE(window.Create());
    RunUntilIdle();
  }
  ~Frame() {
    window.Destroy();
    pl::SetDisplayDpi(96, 96);
  }
  // A click in the middle of a cell of the cells pane.
  void ClickCell(int column, int row) {
    const owl::TRect r = grid->Cells()->CellRect(column, row);
    Click(grid->Cells()->GetHandle(), POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
    RunUntilIdle();
  }
  void ClickRow(int row) {
    Click(grid->Rows()->GetHandle(), POINT{10, row * grid->RowHeight() - grid->VerticalOffset() + 5});
    RunUntilIdle();
  }
  owl::TWindow window{nullptr, L"Grid"};
  TableGrid* grid;
};

void KeepCapture(HWND h, const std::string& name) {
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(pl::CaptureWindowPng(h, std::wstring(path.begin(), path.end()).c_str()));
}

TEST(GridColumns, LeftPositionsAndHitTestsAtTheEdgesAndBorders) {
  Frame f;
  auto& cols = f.grid->Columns();
  cols[1].hidden = true;
  f.grid->LayoutColumns();
  EXPECT_EQ(cols[0].left, 0);
  EXPECT_EQ(cols[1].left, 91);
  EXPECT_EQ(cols[2].left, 92) << "a hidden column has width 0";
  struct Case {
    int x, column, border;
  } cases[] = {{0, 0, -1},  {86, 0, -1}, {87, 0, 0},  {90, 0, 0},  {93, 2, 0},
               {94, 2, -1}, {182, 2, 2}, {185, -1, 2}, {186, -1, -1}};
  for (const Case& c : cases) {
    EXPECT_EQ(f.grid->ColumnAt(c.x), c.column) << c.x;
    EXPECT_EQ(f.grid->BorderAt(c.x), c.border) << c.x;
  }
}

TEST(GridEditing, AClickOpensTheCellAndTabEnterAndUpMoveWithCommit) {
  Frame f;
  f.ClickCell(0, 1);
  ASSERT_TRUE(f.grid->Cells()->Editing());
  HWND edit = f.grid->Cells()->Control();
  EXPECT_EQ(ControlText(edit), L"121");
  EXPECT_EQ(GetFocus(), edit);
  SendMessageW(edit, EM_SETSEL, 0, -1);
  TypeText(L"130");
  KeyPress(VK_TAB);
  RunUntilIdle();
  EXPECT_EQ(f.grid->cells[1][0], L"130") << "committed";
  EXPECT_EQ(f.grid->Cells()->EditColumn(), 1);
  EXPECT_EQ(f.grid->Cells()->EditRow(), 1);
  EXPECT_EQ(ControlText(f.grid->Cells()->Control()).find(L'\t'), std::wstring::npos) << "no Tab character";
  KeyDown(VK_SHIFT);
  KeyPress(VK_TAB);
  KeyUp(VK_SHIFT);
  RunUntilIdle();
  EXPECT_EQ(f.grid->Cells()->EditColumn(), 0);
  KeyPress(VK_RETURN);
  RunUntilIdle();
  EXPECT_EQ(f.grid->Cells()->EditRow(), 2);
  KeyPress(VK_DOWN);
  RunUntilIdle();
  EXPECT_EQ(f.grid->Cells()->EditRow(), 3);
  KeyPress(VK_UP);
  RunUntilIdle();
  EXPECT_EQ(f.grid->Cells()->EditRow(), 2);
  EXPECT_EQ(f.grid->log, (std::vector<std::string>{"start", "commit", "start", "commit", "start", "commit", "start",
                                                   "commit", "start", "commit", "start"}));
}

TEST(GridEditing, MovesOutOfTheGridEndEditingAndEscLeavesWithoutCommit) {
  struct Case {
    int column, row;
    int key;
    bool commit;
  } cases[] = {{2, 4, VK_TAB, true}, {1, kRows - 1, VK_RETURN, true}, {0, 0, VK_UP, true}, {1, 3, VK_ESCAPE, false}};
  for (const Case& c : cases) {
    Frame f;
    f.grid->SetGridTopRow(c.row);  // the cell is shown
    f.grid->SetGridTopRow(0);
    if (c.row >= f.grid->VisibleRows()) f.grid->SetGridTopRow(c.row);
    f.ClickCell(c.column, c.row);
    ASSERT_TRUE(f.grid->Cells()->Editing()) << c.key;
    SendMessageW(f.grid->Cells()->Control(), WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"7"));
    KeyPress(c.key);
    RunUntilIdle();
    EXPECT_FALSE(f.grid->Cells()->Editing()) << c.key;
    EXPECT_EQ(f.grid->cells[static_cast<size_t>(c.row)][static_cast<size_t>(c.column)] == L"7", c.commit) << c.key;
  }
}

TEST(GridEditing, LeavingTheControlCommitsAndClosesIt) {
  Frame f;
  f.ClickCell(2, 0);
  ASSERT_TRUE(f.grid->Cells()->Editing());
  HWND edit = f.grid->Cells()->Control();
  SendMessageW(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(L"99"));
  SetFocus(f.window.GetHandle());
  RunUntilIdle();
  EXPECT_FALSE(f.grid->Cells()->Editing());
  EXPECT_FALSE(IsWindow(edit));
  EXPECT_EQ(f.grid->cells[0][2], L"99");
}

TEST(GridRows, PlainCtrlAndShiftClicksSelectRows) {
  Frame f;
  f.ClickRow(2);
  EXPECT_EQ(f.grid->Selected(), std::vector<int>{2});
  SetKeyState(VK_LCONTROL, true);
  SetKeyState(VK_CONTROL, true);
  f.ClickRow(5);
  SetKeyState(VK_LCONTROL, false);
  SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(f.grid->Selected(), (std::vector<int>{2, 5}));
  SetKeyState(VK_LSHIFT, true);
  SetKeyState(VK_SHIFT, true);
  f.ClickRow(4);
  SetKeyState(VK_LSHIFT, false);
  SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(f.grid->Selected(), (std::vector<int>{2, 3, 4})) << "from the anchor";
  f.grid->SetMultipleSelection(true, true);
  f.ClickRow(7);
  SetKeyState(VK_LCONTROL, true);
  f.ClickRow(9);
  f.ClickRow(8);
  SetKeyState(VK_LCONTROL, false);
  EXPECT_EQ(f.grid->Selected(), (std::vector<int>{7, 8})) << "a contiguous grid takes only neighbours";
  // A click below the last row clears the selection.
  f.grid->SetRowCount(4);
  Click(f.grid->Rows()->GetHandle(), POINT{10, 4 * f.grid->RowHeight() + 5});
  RunUntilIdle();
  EXPECT_TRUE(f.grid->Selected().empty());
  EXPECT_GE(f.grid->selectionChanges, 5);
}

TEST(GridRows, ARightClickSelectsAnUnselectedRowBeforeTheOwnersMenuAndKeepsASelection) {
  Frame f;
  f.ClickRow(1);
  SetKeyState(VK_LCONTROL, true);
  f.ClickRow(3);
  SetKeyState(VK_LCONTROL, false);
  auto rightClick = [&](int row) {
    Click(f.grid->Cells()->GetHandle(), POINT{100, row * f.grid->RowHeight() + 5}, Button::Right);
    RunUntilIdle();
  };
  rightClick(3);
  EXPECT_EQ(f.grid->Selected(), (std::vector<int>{1, 3})) << "a selected row keeps the selection";
  rightClick(6);
  EXPECT_EQ(f.grid->Selected(), std::vector<int>{6});
  EXPECT_EQ(f.grid->menus, (std::vector<std::pair<int, int>>{{11, 3}, {11, 6}}));
}

TEST(GridHeader, TheSortAndProtectMenuAndTheColumnChooser) {
  Frame f;
  HWND header = f.grid->Header()->GetHandle();
  ClearShownMenus();
  PushMenuAnswer(SorvelGrid::HeaderBar::kSortDescending);
  Click(header, POINT{40, 5}, Button::Right);
  RunUntilIdle();
  EXPECT_EQ(f.grid->sorts, (std::vector<std::pair<int, bool>>{{10, false}}));
  EXPECT_FALSE(f.grid->Columns()[0].sortAscending);
  ASSERT_EQ(ShownMenus().size(), 1u);
  EXPECT_EQ(ShownMenus()[0].items, (std::vector<std::wstring>{L"Sort Ascending", L"Sort Desending", L"Protect"}));
  PushMenuAnswer(SorvelGrid::HeaderBar::kProtect);
  Click(header, POINT{40, 5}, Button::Right);
  RunUntilIdle();
  EXPECT_TRUE(f.grid->Columns()[0].isProtected);
  // A column that is neither sortable nor protectable shows no menu.
  ClearShownMenus();
  Click(header, POINT{130, 5}, Button::Right);
  RunUntilIdle();
  EXPECT_TRUE(ShownMenus().empty());
  // The column chooser (on a column without a menu of its own) lists every column; choosing one
  // hides it.
  f.grid->SetColumnChooser(true);
  PushMenuAnswerText(L"Diastolic");
  Click(header, POINT{130, 5}, Button::Right);
  RunUntilIdle();
  EXPECT_TRUE(f.grid->Columns()[1].hidden);
  EXPECT_EQ(f.grid->Columns()[2].left, 92);
}

TEST(GridHeader, DraggingABorderResizesWithinTheMinimum) {
  Frame f;
  HWND header = f.grid->Header()->GetHandle();
  MouseDown(Button::Left, ClientToScreenPoint(header, POINT{90, 5}));
  MouseMove(ClientToScreenPoint(header, POINT{120, 5}));
  MouseUp(Button::Left, ClientToScreenPoint(header, POINT{120, 5}));
  RunUntilIdle();
  EXPECT_EQ(f.grid->Columns()[0].width, 120);
  EXPECT_EQ(f.grid->Columns()[1].left, 121);
  // Below the minimum the column keeps its minimum width and the column before gives way.
  MouseDown(Button::Left, ClientToScreenPoint(header, POINT{211, 5}));
  MouseMove(ClientToScreenPoint(header, POINT{125, 5}));
  MouseUp(Button::Left, ClientToScreenPoint(header, POINT{125, 5}));
  RunUntilIdle();
  EXPECT_EQ(f.grid->Columns()[1].width, 20);
  EXPECT_LT(f.grid->Columns()[0].width, 120);
}

TEST(GridRows, DraggingSelectedRowsMarksABoundaryAndMovesThemThere) {
  Frame f;
  HWND pane = f.grid->Rows()->GetHandle();
  const int h = f.grid->RowHeight();
  f.ClickRow(1);
  // Less than 5 pixels is a click; the selection stays.
  MouseDown(Button::Left, ClientToScreenPoint(pane, POINT{10, h + 5}));
  MouseMove(ClientToScreenPoint(pane, POINT{10, h + 8}));
  MouseUp(Button::Left, ClientToScreenPoint(pane, POINT{10, h + 8}));
  RunUntilIdle();
  EXPECT_FALSE(f.grid->Rows()->Dragging());
  EXPECT_TRUE(f.grid->rowMoves.empty());
  EXPECT_EQ(f.grid->Selected(), std::vector<int>{1});
  MouseDown(Button::Left, ClientToScreenPoint(pane, POINT{10, h + 5}));
  MouseMove(ClientToScreenPoint(pane, POINT{10, 4 * h + 2}));
  RunUntilIdle();
  EXPECT_TRUE(f.grid->Rows()->Dragging());
  EXPECT_EQ(f.grid->Rows()->DropBoundary(), 4);
  MouseUp(Button::Left, ClientToScreenPoint(pane, POINT{10, 4 * h + 2}));
  RunUntilIdle();
  EXPECT_EQ(f.grid->rowMoves, std::vector<int>{4});
  EXPECT_FALSE(f.grid->Rows()->Dragging());
}

TEST(GridRows, BelowThePaneTheDragScrollsOneRowPerTick) {
  pl::SetVirtualClock(true);
  {
    Frame f;
    HWND pane = f.grid->Rows()->GetHandle();
    const int h = f.grid->RowHeight();
    f.ClickRow(0);
    pl::automation::AdvanceClock(1000);  // not a double click
    MouseDown(Button::Left, ClientToScreenPoint(pane, POINT{10, 5}));
    RECT r;
    GetClientRect(pane, &r);
    MouseMove(ClientToScreenPoint(pane, POINT{10, 2 * h}));  // the drag starts (and captures)
    RunUntilIdle();
    MouseMove(ClientToScreenPoint(pane, POINT{10, r.bottom + 10}));
    RunUntilIdle();
    pl::automation::AdvanceClock(300);
    EXPECT_EQ(f.grid->TopRow(), std::min(3, kRows - f.grid->VisibleRows()));
    MouseUp(Button::Left, ClientToScreenPoint(pane, POINT{10, r.bottom + 10}));
    RunUntilIdle();
    ASSERT_EQ(f.grid->rowMoves.size(), 1u);
    EXPECT_EQ(f.grid->rowMoves[0], std::min(kRows, (f.grid->VerticalOffset() + r.bottom + h / 2) / h))
        << "the boundary nearest the pane's bottom edge";
  }
  pl::SetVirtualClock(false);
}

TEST(GridHeader, DraggingATitleOntoAnotherColumnAsksTheOwnerToMoveIt) {
  Frame f;
  HWND header = f.grid->Header()->GetHandle();
  PaintNow(header, true);
  pl::Surface before, during, after;
  ASSERT_TRUE(pl::CaptureWindow(header, &before));
  MouseDown(Button::Left, ClientToScreenPoint(header, POINT{40, 5}));
  MouseMove(ClientToScreenPoint(header, POINT{220, 5}));
  RunUntilIdle();
  EXPECT_TRUE(f.grid->Header()->DragImageShown());
  ASSERT_TRUE(pl::CaptureWindow(header, &during));
  KeepCapture(f.window.GetHandle(), "grid_column_drag96");
  EXPECT_NE(during.pixels, before.pixels) << "the dragged column's image follows the mouse";
  MouseUp(Button::Left, ClientToScreenPoint(header, POINT{220, 5}));
  RunUntilIdle();
  EXPECT_FALSE(f.grid->Header()->DragImageShown());
  ASSERT_TRUE(pl::CaptureWindow(header, &after));
  EXPECT_EQ(after.pixels, before.pixels) << "and is gone after the drop";
  RunUntilIdle();
  EXPECT_EQ(f.grid->columnMoves, (std::vector<std::pair<int, int>>{{0, 2}}));
  MouseDown(Button::Left, ClientToScreenPoint(header, POINT{40, 5}));
  MouseUp(Button::Left, ClientToScreenPoint(header, POINT{45, 5}));
  RunUntilIdle();
  EXPECT_EQ(f.grid->columnMoves.size(), 1u) << "released over its own column";
}

TEST(GridHeader, ADoubleClickOnABorderSetsItsSizingModeAndOnATitleTellsTheOwner) {
  Frame f;
  HWND header = f.grid->Header()->GetHandle();
  SendMessageW(header, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(92, 5));  // column 1's left edge zone
  EXPECT_EQ(f.grid->Columns()[0].sizingMode, 3);
  EXPECT_TRUE(f.grid->columnClicks.empty());
  SendMessageW(header, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(130, 5));
  EXPECT_EQ(f.grid->columnClicks, std::vector<int>{11});
  EXPECT_EQ(f.grid->Columns()[1].sizingMode, 0);
}

TEST(GridScrolling, TheTopRowIsClampedAndTheLastPageStaysFull) {
  Frame f;
  const int visible = f.grid->VisibleRows();
  ASSERT_GT(visible, 0);
  ASSERT_LT(visible, kRows);
  EXPECT_TRUE(f.grid->VerticalBarShown()) << "the rows do not fit";
  EXPECT_FALSE(f.grid->HorizontalBarShown()) << "the columns fit";
  f.grid->SetGridTopRow(100);
  EXPECT_EQ(f.grid->TopRow(), kRows - visible);
  f.grid->SetGridTopRow(-5);
  EXPECT_EQ(f.grid->TopRow(), 0);
  f.grid->SetFreeScrolling(true);
  f.grid->SetGridTopRow(100);
  EXPECT_EQ(f.grid->TopRow(), kRows - 1);
  EXPECT_EQ(f.grid->VerticalBar()->GetPosition(), kRows - 1);
  EXPECT_EQ(f.grid->tops, (std::vector<int>{kRows - visible, 0, kRows - 1}));
}

// Set not to show the vertical bar for rows that do not fit, the grid shows it only while its
// top row is not the first.
TEST(GridScrolling, AGridSetSoShowsTheVerticalBarOnlyOffTheFirstRow) {
  Frame f;
  ASSERT_LT(f.grid->VisibleRows(), kRows);
  f.grid->SetVerticalBarForOverflow(false);
  f.grid->UpdateScrollBars();
  EXPECT_FALSE(f.grid->VerticalBarShown());
  f.grid->SetGridTopRow(3);
  EXPECT_TRUE(f.grid->VerticalBarShown());
  f.grid->SetGridTopRow(0);
  EXPECT_FALSE(f.grid->VerticalBarShown());
  f.grid->SetVerticalBarForOverflow(true);
  f.grid->UpdateScrollBars();
  EXPECT_TRUE(f.grid->VerticalBarShown());
}

TEST(GridCheckBoxCell, AClickTogglesTheCheckRepaintsAndCallsBack) {
  Frame f;
  int calls = 0;
  auto* box = new SorvelGrid::CheckBoxCellControl(
      &f.window, 700, false, [](SorvelGrid::CheckBoxCellControl&, void* n) { ++*static_cast<int*>(n); }, &calls);
  box->Attr.X = 10;
  box->Attr.Y = 220;
  box->Attr.W = 20;
  box->Attr.H = 20;
  ASSERT_TRUE(box->Create());
  auto dark = [&] {
    PaintNow(box->GetHandle(), true);
    pl::Surface s;
    EXPECT_TRUE(pl::CaptureWindow(box->GetHandle(), &s));
    int n = 0;
    for (size_t i = 0; i + 2 < s.pixels.size(); i += 3) n += s.pixels[i] < 100;
    return n;
  };
  const int unchecked = dark();
  Click(box->GetHandle(), POINT{10, 10});
  RunUntilIdle();
  EXPECT_TRUE(box->Checked());
  EXPECT_EQ(calls, 1);
  EXPECT_GT(dark(), unchecked + 4) << "the check mark";
  Click(box->GetHandle(), POINT{10, 10});
  RunUntilIdle();
  EXPECT_FALSE(box->Checked());
  EXPECT_EQ(calls, 2);
}

TEST(GridLook, AGridWithAnOpenCellAt96And144Dpi) {
  for (int dpi : {96, 144}) {
    Frame f(dpi);
    f.grid->SelectRow(2, true);
    f.ClickCell(1, 4);
    PaintNow(f.window.GetHandle(), true);
    PaintNow(f.grid->Cells()->Control(), true);
    KeepCapture(f.window.GetHandle(), "grid" + std::to_string(dpi));
    // The open cell shows its edit with the cell's value.
    EXPECT_EQ(ControlText(f.grid->Cells()->Control()), L"84");
    EXPECT_TRUE(f.grid->Cells()->Editing());
  }
}

}  // namespace
