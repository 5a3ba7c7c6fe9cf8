// The pane's context menu: the menu source's items for the selected cell, tracked as a pop-up
// menu that automation answers; a chosen item is reported to the client as an action request.
#include <pl/automation_ui.h>

#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

namespace au = pl::automation;

// A client's menu source: the same items for every cell; it records the cells it is asked about.
struct MenuSource final : ITableMenuSource {
  std::vector<std::wstring> items;
  std::vector<std::pair<DWORD, int64_t>> asked;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetItemCount(DWORD kind, int64_t cell, int32_t* count) noexcept override {
    asked.emplace_back(kind, cell);
    *count = static_cast<int32_t>(items.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetItemText(DWORD, int64_t, int32_t item, ORV::String* text) noexcept override {
    *text = ORV::String(items.at(static_cast<size_t>(item)).c_str());
    return S_OK;
  }
};

class MenuTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    au::ClearMenuAnswers();
    au::ClearShownMenus();
    source.items = {L"Copy value", L"Mark as artefact", L"Show in trace"};
  }
  void TearDown() override {
    au::ClearMenuAnswers();
    GridFixture::TearDown();
  }
  // A right click on the cell: its release asks for the context menu.
  void ContextMenuAt(int row, int column) {
    au::Click(pane()->GetHandle(), PointOf(row, column), au::Button::Right);
    au::RunUntilIdle();
  }
  MenuSource source;
};

TEST_F(MenuTest, AChosenItemIsReportedForTheSelectedCell) {
  Build(4, 60, 30);
  grid->menuSource = &source;
  ClickCell(3, 2);
  client.Forget();
  au::PushMenuAnswerText(L"Mark as artefact");
  ContextMenuAt(3, 2);
  const int64_t address = TableView::MakeCellAddress(3, 4);  // column number 3, row number 4
  ASSERT_EQ(source.asked.size(), 1u);
  EXPECT_EQ(source.asked[0], (std::pair<DWORD, int64_t>{0, address}));
  const auto shown = au::ShownMenus();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].items, source.items);
  EXPECT_EQ(shown[0].chosen, 2u);  // command ids 1 .. count
  const POINT cursor = au::ClientToScreenPoint(pane()->GetHandle(), PointOf(3, 2));
  EXPECT_EQ(shown[0].at.x, cursor.x);
  EXPECT_EQ(shown[0].at.y, cursor.y);
  ASSERT_EQ(client.actionRequests.size(), 1u);
  EXPECT_EQ(client.actionRequests[0].flags, TableView::kMainGridId);  // the grid's action kind
  EXPECT_EQ(client.actionRequests[0].action, 2);                       // a menu item
  EXPECT_EQ(client.actionRequests[0].cell, address);
  EXPECT_EQ(client.actionRequests[0].item, 1);  // the item's index
  EXPECT_EQ(Describe(selection()->Range()), "rows 4..5 columns 3..4");
}

TEST_F(MenuTest, TheMenuShowsOnlyForASingleCellWithAHandlerAndASource) {
  struct Case {
    const char* what;
    bool source;
    bool handler;
    bool rectangle;
  };
  for (const Case& c : {Case{"no menu source", false, true, false}, Case{"no action handler", true, false, false},
                        Case{"several cells selected", true, true, true}}) {
    Build(4, 60, 30);
    grid->menuSource = c.source ? &source : nullptr;
    ClickCell(3, 2);
    if (c.rectangle) selection()->SetRange(Numbers(2, 6, 2, 4));
    if (!c.handler) grid->actionHandler = nullptr;
    client.Forget();
    au::ClearShownMenus();
    source.asked.clear();
    // An unanswered menu would fail the test. A right press on a cell selects that one cell, so
    // the several cells are asked for their menu with the menu key, which keeps the selection.
    if (c.rectangle) {
      SendMessageW(pane()->GetHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(pane()->GetHandle()),
                   static_cast<LPARAM>(-1));
      au::RunUntilIdle();
      EXPECT_FALSE(selection()->Range().IsSingleCell()) << c.what;
    } else {
      ContextMenuAt(3, 2);
    }
    EXPECT_TRUE(au::ShownMenus().empty()) << c.what;
    EXPECT_TRUE(source.asked.empty()) << c.what;
    EXPECT_TRUE(client.actionRequests.empty()) << c.what;
    delete grid;
    grid = nullptr;
  }
}

TEST_F(MenuTest, ClosingTheMenuOrASourceWithoutItemsReportsNothing) {
  Build(4, 60, 30);
  grid->menuSource = &source;
  ClickCell(1, 1);
  client.Forget();
  au::PushMenuCancel();
  ContextMenuAt(1, 1);
  ASSERT_EQ(au::ShownMenus().size(), 1u);
  EXPECT_EQ(au::ShownMenus()[0].chosen, 0u);
  EXPECT_TRUE(client.actionRequests.empty());
  // A source that offers no items for the cell shows no menu.
  source.items.clear();
  au::ClearShownMenus();
  ContextMenuAt(1, 1);
  EXPECT_TRUE(au::ShownMenus().empty());
  EXPECT_TRUE(client.actionRequests.empty());
}

TEST_F(MenuTest, AMenuItemNeedsAClientWithDataColumns) {
  Build(4, 60, 30);
  grid->menuSource = &source;
  grid->SetColumnTotal({1, 1});  // only the row-header column
  ClickCell(1, 1);
  client.Forget();
  au::PushMenuAnswer(1);
  ContextMenuAt(1, 1);
  EXPECT_EQ(au::ShownMenus().size(), 1u);
  EXPECT_TRUE(client.actionRequests.empty());
}

// What a right-button release on a header window leads to: WM_CONTEXTMENU with the cursor at the
// given client point of that window.
void HeaderContextMenu(owl::TWindow* window, POINT client) {
  const POINT screen = au::ClientToScreenPoint(window->GetHandle(), client);
  au::MouseMove(screen);
  au::RunUntilIdle();
  ::SendMessageW(window->GetHandle(), WM_CONTEXTMENU, reinterpret_cast<WPARAM>(window->GetHandle()),
                 MAKELPARAM(screen.x, screen.y));
  au::RunUntilIdle();
}

// The row numbers' menu is asked for the selection's first row (row 0 without a selection),
// whatever row the cursor is on; the choice is reported for that row's header cell.
TEST_F(MenuTest, TheRowNumbersMenuIsForTheSelectedRow) {
  struct Case {
    const char* what;
    int selectedRow;  // -1: no selection
    int64_t address;
  };
  for (const Case& c : {Case{"row 3 selected", 3, TableView::MakeCellAddress(0, 4)},
                        Case{"nothing selected", -1, TableView::MakeCellAddress(0, 1)}}) {
    Build(4, 60, 30);
    grid->menuSource = &source;
    if (c.selectedRow >= 0)
      ClickCell(c.selectedRow, 1);
    else
      selection()->Clear();
    client.Forget();
    source.asked.clear();
    au::ClearShownMenus();
    au::PushMenuAnswerText(L"Show in trace");
    HeaderContextMenu(grid->RowNumbers(), {10, 7 * 16 + 8});
    ASSERT_EQ(source.asked.size(), 1u) << c.what;
    EXPECT_EQ(source.asked[0], (std::pair<DWORD, int64_t>{0, c.address})) << c.what;
    ASSERT_EQ(au::ShownMenus().size(), 1u) << c.what;
    EXPECT_EQ(au::ShownMenus()[0].items, source.items) << c.what;
    ASSERT_EQ(client.actionRequests.size(), 1u) << c.what;
    EXPECT_EQ(client.actionRequests[0].action, 2) << c.what;
    EXPECT_EQ(client.actionRequests[0].cell, c.address) << c.what;
    EXPECT_EQ(client.actionRequests[0].item, 2) << c.what;
    delete grid;
    grid = nullptr;
  }
}

// The title bar's menu is for the column under the cursor, counted with the horizontal scroll,
// or for the last column when the cursor is right of them all.
TEST_F(MenuTest, TheTitleBarMenuIsForTheColumnUnderTheCursor) {
  struct Case {
    const char* what;
    int firstColumn;  // number of the first visible column
    int x;            // on the bar
    int64_t address;
  };
  const Case cases[] = {
      {"the second column", 1, 60 + 30, TableView::MakeCellAddress(2, 0)},
      {"scrolled by three columns, the first visible", 4, 10, TableView::MakeCellAddress(4, 0)},
      {"right of the last column", 1, 300, TableView::MakeCellAddress(4, 0)},
  };
  for (const Case& c : cases) {
    Build(c.firstColumn > 1 ? 10 : 4, c.firstColumn > 1 ? 70 : 60, 30);
    grid->menuSource = &source;
    grid->SetFirstColumn({c.firstColumn, 1});
    au::RunUntilIdle();
    client.Forget();
    source.asked.clear();
    au::PushMenuAnswer(1);
    HeaderContextMenu(grid->TitleBar(), {c.x, 5});
    ASSERT_EQ(source.asked.size(), 1u) << c.what;
    EXPECT_EQ(source.asked[0], (std::pair<DWORD, int64_t>{0, c.address})) << c.what;
    ASSERT_EQ(client.actionRequests.size(), 1u) << c.what;
    EXPECT_EQ(client.actionRequests[0].cell, c.address) << c.what;
    EXPECT_EQ(client.actionRequests[0].item, 0) << c.what;
    delete grid;
    grid = nullptr;
  }
}

// Neither header menu shows without a menu source; a cancelled one reports nothing.
TEST_F(MenuTest, HeaderMenusNeedASourceAndACancelReportsNothing) {
  Build(4, 60, 30);
  ClickCell(2, 1);
  client.Forget();
  HeaderContextMenu(grid->RowNumbers(), {10, 2 * 16 + 8});
  HeaderContextMenu(grid->TitleBar(), {30, 5});
  EXPECT_TRUE(au::ShownMenus().empty());
  grid->menuSource = &source;
  au::PushMenuCancel();
  HeaderContextMenu(grid->RowNumbers(), {10, 2 * 16 + 8});
  au::PushMenuCancel();
  HeaderContextMenu(grid->TitleBar(), {30, 5});
  EXPECT_EQ(au::ShownMenus().size(), 2u);
  EXPECT_TRUE(client.actionRequests.empty());
}

}  // namespace
}  // namespace gridtest
