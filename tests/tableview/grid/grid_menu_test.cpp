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
    ContextMenuAt(3, 2);  // an unanswered menu would fail the test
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

}  // namespace
}  // namespace gridtest
