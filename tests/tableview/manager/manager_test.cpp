// The table-view manager: faces, the column order and widths, the proxies, the view operations
// and the column-order record.
#include <gtest/gtest.h>

#include "tests/tableview/manager/manager_fakes.h"

using TableView::CellColumn;
using TableView::CellRow;
using TableView::MakeCellAddress;
using tvtest::FakeClient;
using tvtest::FakeView;
using tvtest::Load;
using tvtest::Record;
using tvtest::Save;

namespace {

using Ints = std::vector<int32_t>;

// A made-up nonzero handle, enough to get past CreateView's check for a null parent. It names no
// real window, so it must not reach a real windowing call.
const HWND kParent = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x1234));

// A fresh fixture is built for each test: one manager, whose views come from MakeFakeView, and one
// fake client that serves as data source, row info and action handler. The client is a member and
// so is destroyed after TearDown has released the manager, which keeps the pointers handed to
// CreateView valid for the manager's whole life.
class ManagerTest : public ::testing::Test {
 protected:
  // A failed ASSERT here makes gtest skip the test body but still run TearDown, which is why
  // TearDown tests the pointer before releasing it.
  void SetUp() override {
    TableView::SetManagedViewMaker(&tvtest::MakeFakeView);
    ASSERT_EQ(TVF_TableViewMgr::Create(&manager), S_OK);
  }
  void TearDown() override {
    if (manager) manager->Release();
    // The maker is set through a free function and outlives the fixture, so it is taken back here
    // to keep one test's setup from leaking into the next.
    TableView::SetManagedViewMaker(nullptr);
  }

  // CreateView over the fake client; the view has not counted its columns yet.
  FakeView* Open(int32_t columns = 5) {
    // The count has to be in place before CreateView, because the manager lists the client's
    // columns during that call: with 5 the order is already 0 to 4 when it returns.
    client.columns = columns;
    // EXPECT rather than ASSERT, since ASSERT returns without a value and would not compile in a
    // function that returns a pointer.
    EXPECT_EQ(manager->CreateView(0x27A, kParent, nullptr, nullptr, &client, &client, &client, nullptr), S_OK);
    return FakeView::current;
  }
  // CreateView, then the view's first column count.
  FakeView* OpenCounted(int32_t columns = 5) {
    FakeView* view = Open(columns);
    // The manager treats widths differently before and after this count. A column that was never
    // resized reads back as 100 before it and as 90 after it, so tests of widths and translation
    // start from the counted state.
    view->Counted(columns);
    return view;
  }
  // Index is the display position, value is the stored column. In 0, 2, 3, 1, 4 the fourth place
  // on screen shows stored column 1.
  std::vector<int32_t> Order() const { return manager->DisplayOrder(); }
  // Takes a display position, not a stored column, and returns the width as a caller reads it.
  // Once the columns are counted that is 10 less than the entry in Widths().
  int32_t Width(int32_t position) {
    int32_t width = 0;
    EXPECT_EQ(manager->GetColumnWidth(0, position, &width), S_OK);
    return width;
  }

  // Holds the one reference that Create gave, which TearDown releases. A test that adds references
  // has to give them back itself.
  TVF_TableViewMgr* manager = nullptr;
  // Remembers the last cell, flags and selection it was given, so a test can see which stored
  // column arrived after the proxies' translation.
  FakeClient client;
};



// ---------------------------------------------------------------------------------------------
// The object

TEST_F(ManagerTest, CreateGivesTheDocumentedDefaults) {
  // No client has been seen yet, so there are no columns to list. The default width of 100 is
  // already set, and the width checks in the later tests count on it.
  EXPECT_FALSE(manager->HasView());
  EXPECT_TRUE(manager->DisplayOrder().empty());
  EXPECT_TRUE(manager->Widths().empty());
  EXPECT_EQ(manager->DefaultWidth(), 100);
  EXPECT_FALSE(manager->FollowLatest());
  EXPECT_EQ(TVF_TableViewMgr::Create(nullptr), E_POINTER);
}

// Compares addresses, not just results: the manager has several interface bases, and a pointer to
// the wrong one would send calls through the wrong vtable. IUnknown has to come out as the
// ITableViewManager face, because COM identifies an object by its IUnknown address.
TEST_F(ManagerTest, QueryInterfaceHandsOutEachFaceOnOneCount) {
  struct Case {
    GUID iid;
    void* face;
  };
  const Case cases[] = {
      {IID_IUnknown, static_cast<ITableViewManager*>(manager)},
      {iid_of<ITableViewManager>::value, static_cast<ITableViewManager*>(manager)},
      {iid_of<ITableViewManagerMac>::value, static_cast<ITableViewManagerMac*>(manager)},
      {iid_of<ITableViewMgrInternal>::value, static_cast<ITableViewMgrInternal*>(manager)},
      {iid_of<ITableUserActionHandler>::value, static_cast<ITableUserActionHandler*>(manager)},
      {iid_of<ITableDataManager>::value, static_cast<ITableDataManager*>(manager)},
  };
  for (const auto& c : cases) {
    void* out = nullptr;
    ASSERT_EQ(manager->QueryInterface(c.iid, &out), S_OK);
    EXPECT_EQ(out, c.face);
    // QueryInterface raised the count from 1 to 2, and this Release brings it back to 1 whichever
    // face it goes through. A face with a count of its own would answer differently.
    EXPECT_EQ(static_cast<IUnknown*>(out)->Release(), 1u);  // Create's reference remains
  }
  // Starts non-null so that the check below proves the failing call cleared it.
  void* out = reinterpret_cast<void*>(1);
  EXPECT_EQ(manager->QueryInterface(iid_of<ITableStoredRowInfo>::value, &out), E_NOINTERFACE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(manager->GetManager(), static_cast<ITableViewManager*>(manager));
}

TEST_F(ManagerTest, TheLastReleaseDeletesTheManagerAndItsView) {
  Open();
  // The counter is static and may already stand above zero from other tests, so the checks use its
  // change from this value.
  const int before = FakeView::deleted;
  FakeView* view = FakeView::current;
  ASSERT_NE(view, nullptr);
  manager->AddRef();
  EXPECT_EQ(manager->Release(), 1u);
  EXPECT_EQ(FakeView::deleted, before);
  EXPECT_EQ(manager->Release(), 0u);
  // The object is gone. Without this line TearDown would call Release on freed memory.
  manager = nullptr;
  EXPECT_EQ(FakeView::deleted, before + 1);
  EXPECT_EQ(FakeView::current, nullptr);
}

// ---------------------------------------------------------------------------------------------
// Without the window

TEST_F(ManagerTest, WithoutAWindowClassCreateViewMakesNothingAndViewOperationsFail) {
  // Takes away the maker that SetUp installed. The arguments below would otherwise be accepted, so
  // the E_FAIL comes from having nothing to build the view with.
  TableView::SetManagedViewMaker(nullptr);
  EXPECT_EQ(manager->CreateView(0x27A, kParent, nullptr, nullptr, &client, &client, &client, nullptr), E_FAIL);
  EXPECT_FALSE(manager->HasView());
  EXPECT_TRUE(manager->DisplayOrder().empty());  // the client was not taken

  const int32_t range[3] = {1, 1, 2};
  int64_t cell = 0;
  // Non-null at the start, so the later check shows that CreatePrintout clears the result when it
  // fails.
  IUnknown* printout = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(manager->UpdateColumns(0), E_FAIL);
  EXPECT_EQ(manager->InvalidateCell(0, MakeCellAddress(1, 1)), E_FAIL);
  EXPECT_EQ(manager->SelectCells(8, 1, 2), E_FAIL);
  EXPECT_EQ(manager->SelectColumnRange(8, range), E_FAIL);
  EXPECT_EQ(manager->SetViewOptions(0x27A), E_FAIL);
  EXPECT_EQ(manager->CopyToTabulon(), E_FAIL);
  EXPECT_EQ(manager->ScrollToRow(0, -1), E_FAIL);
  EXPECT_EQ(manager->SetFollowLatest(0, VARIANT_TRUE), E_FAIL);
  EXPECT_EQ(manager->ExportCsv(0, nullptr), E_FAIL);
  EXPECT_EQ(manager->CreatePrintout(8, &printout), E_FAIL);
  EXPECT_EQ(printout, nullptr);
  // These two calls succeed without a view: there is nothing to destroy, and MoveView still has
  // the manager's own default width to take in.
  EXPECT_EQ(manager->DestroyView(), S_OK);
  EXPECT_EQ(manager->MoveView(0, 0, 0, 100, 100, 60, 100, 100), S_OK);
  EXPECT_EQ(manager->Reserved_14(), E_NOTIMPL);
  // No view: the table has no data columns.
  EXPECT_EQ(manager->DisplayToStoredColumn(0, MakeCellAddress(3, 2), &cell), S_OK);
  EXPECT_EQ(cell, MakeCellAddress(3, 2));
}

// The three refused calls pass null for the parent, the data source and the row info in turn. The
// last call passes null for the action handler alone and succeeds, so code that uses the handler
// has to cope with its absence.
TEST_F(ManagerTest, CreateViewChecksParentDataAndRowInfoButNotActions) {
  EXPECT_EQ(manager->CreateView(0, nullptr, nullptr, nullptr, &client, &client, &client, nullptr), E_FAIL);
  EXPECT_EQ(manager->CreateView(0, kParent, nullptr, nullptr, nullptr, &client, &client, nullptr), E_FAIL);
  EXPECT_EQ(manager->CreateView(0, kParent, nullptr, nullptr, &client, nullptr, &client, nullptr), E_FAIL);
  EXPECT_FALSE(manager->HasView());
  EXPECT_EQ(manager->CreateView(0, kParent, nullptr, nullptr, &client, &client, nullptr, nullptr), S_OK);
  EXPECT_TRUE(manager->HasView());
  EXPECT_EQ(FakeView::current->bindCalls, 1);
}

TEST_F(ManagerTest, ANewViewReplacesTheEarlierOneAndKeepsTheOrder) {
  FakeView* first = OpenCounted();
  // The column is taken out first and then put in at the target index: removing position 1 from 0,
  // 1, 2, 3, 4 leaves 0, 2, 3, 4, and inserting at index 3 gives 0, 2, 3, 1, 4. Many of the tests
  // below start from this order.
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  const int before = FakeView::deleted;
  // Open uses five columns again. The order belongs to the manager and not to the view, so it
  // survives both this replacement and the DestroyView below.
  Open();
  EXPECT_EQ(FakeView::deleted, before + 1);
  EXPECT_NE(FakeView::current, nullptr);
  (void)first;
  EXPECT_EQ(Order(), (Ints{0, 2, 3, 1, 4}));  // same column count: the order stays
  EXPECT_EQ(manager->DestroyView(), S_OK);
  EXPECT_FALSE(manager->HasView());
  EXPECT_EQ(Order(), (Ints{0, 2, 3, 1, 4}));
}

// ---------------------------------------------------------------------------------------------
// Order, widths and moves

TEST_F(ManagerTest, CreateViewListsTheClientsColumnsAndWidthsReadBackWithTheBias) {
  FakeView* view = Open(5);
  EXPECT_EQ(Order(), (Ints{0, 1, 2, 3, 4}));
  EXPECT_EQ(manager->Widths(), (Ints{100, 100, 100, 100, 100}));
  EXPECT_EQ(Width(2), 100);  // before the view counted its columns: the default
  view->Counted(5);
  EXPECT_EQ(Width(2), 90);  // a never-resized column reads back as default - 10
  // Setting adds the 10 that reading takes off: 120 is kept as 130 and reads back as 120. Widths()
  // shows the kept value, so the two numbers differ by design of this pair of calls.
  ASSERT_EQ(manager->SetColumnWidth(0, 2, 120), S_OK);
  EXPECT_EQ(Width(2), 120);
  EXPECT_EQ(manager->Widths()[2], 130);
}

// With five columns the valid positions are 0 to 4. A failing read still writes the default width,
// so a caller that ignores the result has a usable number, and a failing write leaves the kept
// widths as they were.
TEST_F(ManagerTest, WidthsOutsideTheArrayFailWithTheDefault) {
  OpenCounted(5);
  int32_t width = 0;
  EXPECT_EQ(manager->GetColumnWidth(0, 5, &width), E_FAIL);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(manager->GetColumnWidth(0, -1, &width), E_FAIL);
  EXPECT_EQ(manager->SetColumnWidth(0, 5, 50), E_FAIL);
  EXPECT_EQ(manager->SetColumnWidth(0, -1, 50), E_FAIL);
  EXPECT_EQ(manager->Widths(), (Ints{100, 100, 100, 100, 100}));
}

TEST_F(ManagerTest, WhileOnlyColumnZeroIsShownWidthsAreTheDefaultAndCannotBeSet) {
  FakeView* view = Open(5);
  // The client still has five columns, but the view reports one. In this state SetColumnWidth
  // answers S_OK and stores nothing, and GetColumnWidth does not check the position, so even 9
  // gets S_OK and 100.
  view->Counted(1);  // only column 0
  int32_t width = 0;
  EXPECT_EQ(manager->SetColumnWidth(0, 2, 120), S_OK);
  EXPECT_EQ(manager->Widths()[2], 100);
  EXPECT_EQ(manager->GetColumnWidth(0, 9, &width), S_OK);
  EXPECT_EQ(width, 100);
}

// The translation is tested on the order 0, 2, 3, 1, 4, where position 3 shows stored column 1:
// the cell in column 3, row 7 becomes column 1, row 7, and the reverse call undoes it. The row
// passes through unchanged.
TEST_F(ManagerTest, MoveColumnAndTheTranslationBothWays) {
  OpenCounted(5);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  EXPECT_EQ(Order(), (Ints{0, 2, 3, 1, 4}));
  int64_t out = 0;
  ASSERT_EQ(manager->DisplayToStoredColumn(0, MakeCellAddress(3, 7), &out), S_OK);
  EXPECT_EQ(out, MakeCellAddress(1, 7));
  ASSERT_EQ(manager->DisplayToStoredColumn(0, MakeCellAddress(9, 7), &out), S_OK);
  EXPECT_EQ(out, MakeCellAddress(9, 7));  // outside the order: unchanged
  ASSERT_EQ(manager->StoredToDisplayColumn(0, MakeCellAddress(1, 7), &out), S_OK);
  EXPECT_EQ(out, MakeCellAddress(3, 7));
  // The two directions differ for a column that is not in the order. Display to stored hands the
  // address back as it came, while stored to display writes 0 for the whole address, row included.
  // Both answer S_OK, so the caller has to look at the value.
  ASSERT_EQ(manager->StoredToDisplayColumn(0, MakeCellAddress(7, 7), &out), S_OK);
  EXPECT_EQ(out, 0);
  // The width follows its stored column through the move.
  ASSERT_EQ(manager->SetColumnWidth(0, 3, 55), S_OK);  // position 3 shows stored 1
  EXPECT_EQ(manager->Widths()[1], 65);
}

// The source position has to lie inside the order, or the call fails and changes nothing. The
// target is applied to the list after the removal, and a target past the end of that list means
// the last place.
TEST_F(ManagerTest, MoveColumnBounds) {
  OpenCounted(5);
  struct Case {
    int32_t from, to;
    HRESULT result;
    Ints order;
  };
  const Case cases[] = {
      {5, 0, E_FAIL, {0, 1, 2, 3, 4}},   // from outside the order
      {-1, 0, E_FAIL, {0, 1, 2, 3, 4}},  // negative from
      {1, 4, S_OK, {0, 2, 3, 4, 1}},     // to = length after removal: last
      {1, 99, S_OK, {0, 2, 3, 4, 1}},    // past the end: last
      {4, 1, S_OK, {0, 4, 1, 2, 3}},
      {2, 2, S_OK, {0, 1, 2, 3, 4}},
  };
  for (const auto& c : cases) {
    // An unchanged default width would keep the order, so one call with 100 would not reset
    // anything. Going to 101 forces the rebuild, and the second call brings the default back to
    // 100 for this case and the next.
    ASSERT_EQ(manager->MoveView(0, 0, 0, 10, 10, 60, 101, 100), S_OK);  // rebuild to 0..4
    ASSERT_EQ(manager->MoveView(0, 0, 0, 10, 10, 60, 100, 100), S_OK);
    EXPECT_EQ(manager->MoveColumn(0, c.from, c.to), c.result) << c.from << "->" << c.to;
    EXPECT_EQ(Order(), c.order) << c.from << "->" << c.to;
  }
}

TEST_F(ManagerTest, MoveViewWithANewDefaultWidthDiscardsOrderAndWidths) {
  FakeView* view = OpenCounted(5);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  ASSERT_EQ(manager->SetColumnWidth(0, 2, 120), S_OK);
  ASSERT_EQ(manager->MoveView(0, 0, 0, 400, 300, 60, 100, 100), S_OK);  // same default: kept
  EXPECT_EQ(Order(), (Ints{0, 2, 3, 1, 4}));
  // The default goes from 100 to 80, and that change alone causes the rebuild: the call before it,
  // with 100, kept the moved order. The width of 130 kept for a column is dropped as well, so all
  // five entries become 80.
  ASSERT_EQ(manager->MoveView(0, 1, 2, 400, 300, 60, 80, 100), S_OK);
  EXPECT_EQ(manager->DefaultWidth(), 80);
  EXPECT_EQ(Order(), (Ints{0, 1, 2, 3, 4}));
  EXPECT_EQ(manager->Widths(), (Ints{80, 80, 80, 80, 80}));
  // The layout has to come after the move and the row header width, since it works from both.
  // Those two are searched for anywhere in the log, as their order relative to each other is not
  // fixed here.
  EXPECT_EQ(view->log.back(), "layout");
  EXPECT_NE(std::find(view->log.begin(), view->log.end(), "move 1,2,400,300"), view->log.end());
  EXPECT_NE(std::find(view->log.begin(), view->log.end(), "rowheader S 60"), view->log.end());
  EXPECT_EQ(view->defaultWidthMain, 80);
  EXPECT_EQ(view->defaultWidthSummary, 80);
  EXPECT_EQ(view->refreshedColumns, 5);
}

TEST_F(ManagerTest, UpdateColumnsAppendsNewColumnsAndRebuildsWhenTheClientShrank) {
  FakeView* view = OpenCounted(5);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  ASSERT_EQ(manager->SetColumnWidth(0, 2, 120), S_OK);  // position 2 shows stored 3
  // Growth keeps what the user arranged. Stored columns 5 and 6 go to the end of 0, 2, 3, 1, 4
  // with the default width, and the 130 stays at index 3, its stored column.
  client.columns = 7;
  ASSERT_EQ(manager->UpdateColumns(0), S_OK);
  EXPECT_EQ(Order(), (Ints{0, 2, 3, 1, 4, 5, 6}));
  EXPECT_EQ(manager->Widths(), (Ints{100, 100, 100, 130, 100, 100, 100}));
  EXPECT_EQ(view->refreshedColumns, 7);
  // With four columns the old order would still name stored columns 4, 5 and 6, which the client
  // no longer has, so order and widths both start again.
  client.columns = 4;
  ASSERT_EQ(manager->UpdateColumns(0), S_OK);
  EXPECT_EQ(Order(), (Ints{0, 1, 2, 3}));
  EXPECT_EQ(manager->Widths(), (Ints{100, 100, 100, 100}));
  EXPECT_EQ(view->refreshedColumns, 4);
}

// ---------------------------------------------------------------------------------------------
// Proxies

TEST_F(ManagerTest, WhileOnlyColumnZeroIsShownTheProxiesDoNotCallTheClient) {
  // Although the client has five columns, the view counted one, so the proxies answer by
  // themselves: S_OK everywhere, an empty text and kind 1.
  FakeView* view = Open(5);
  view->Counted(1);
  // Filled beforehand so that the empty text below shows the proxy cleared it and did not just
  // leave it alone.
  ORV::String text(L"x");
  DWORD kind = 0;
  EXPECT_EQ(manager->DataProxy()->GetCellText(8, MakeCellAddress(2, 3), &text), S_OK);
  EXPECT_TRUE(text.IsEmpty());
  EXPECT_EQ(manager->DataProxy()->GetCellKind(8, MakeCellAddress(2, 3), &kind), S_OK);
  EXPECT_EQ(kind, 1u);
  const TableView::SelectionRange range{2, 1, 2};
  ITableUserActionHandler* actions = manager->ActionProxy();
  EXPECT_EQ(actions->SelectionChanged(8, &range, 1), S_OK);
  EXPECT_EQ(actions->CellActivated(8, MakeCellAddress(2, 3)), S_OK);
  EXPECT_EQ(actions->CellEdited(8, MakeCellAddress(2, 3), &text), S_OK);
  EXPECT_EQ(actions->ActionRequest(8, 1, MakeCellAddress(2, 3), 0), S_OK);
  EXPECT_EQ(actions->FollowLatestChanged(8, VARIANT_TRUE), S_OK);
  EXPECT_EQ(client.actionCalls, 0);
  // Still -1, so no cell address reached the client through either proxy.
  EXPECT_EQ(client.lastCell, -1);
}

// The grids speak in display positions and the client in stored columns, and the proxies translate
// in between. With the order 0, 2, 3, 1, 4, position 1 arrives as 2, position 2 as 3, position 3
// as 1, and position 4 stays 4. Rows and flags are passed on untouched.
TEST_F(ManagerTest, TheProxiesHandTheClientStoredColumns) {
  OpenCounted(5);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);  // 0, 2, 3, 1, 4
  ORV::String text;
  DWORD kind = 7;
  ASSERT_EQ(manager->DataProxy()->GetCellText(16, MakeCellAddress(3, 4), &text), S_OK);
  EXPECT_EQ(client.lastCell, MakeCellAddress(1, 4));
  EXPECT_EQ(client.lastFlags, 16u);
  EXPECT_STREQ(text.c_str(), L"cell");
  ASSERT_EQ(manager->DataProxy()->GetCellKind(8, MakeCellAddress(1, 0), &kind), S_OK);
  EXPECT_EQ(client.lastCell, MakeCellAddress(2, 0));
  ASSERT_EQ(manager->DataProxy()->GetCellText(8, MakeCellAddress(12, 4), &text), S_OK);
  EXPECT_EQ(client.lastCell, MakeCellAddress(12, 4));  // outside the order: unchanged

  ITableUserActionHandler* actions = manager->ActionProxy();
  ASSERT_EQ(actions->CellActivated(9, MakeCellAddress(4, 2)), S_OK);
  EXPECT_EQ(client.lastCell, MakeCellAddress(4, 2));
  EXPECT_EQ(client.lastFlags, 9u);
  ASSERT_EQ(actions->CellEdited(8, MakeCellAddress(2, 5), &text), S_OK);
  EXPECT_EQ(client.lastCell, MakeCellAddress(3, 5));
  EXPECT_EQ(actions->ActionRequest(8, 1, MakeCellAddress(3, 5), 0), 1);  // the client's answer
  EXPECT_EQ(client.lastCell, MakeCellAddress(1, 5));

  // The column of each record is translated on its own: 3 becomes 1, 0 stays 0, and 8 lies outside
  // the order and stays 8. The array belongs to the caller, so the proxy has to translate a copy.
  const TableView::SelectionRange ranges[3] = {{3, 1, 4}, {0, 2, 3}, {8, 1, 2}};
  ASSERT_EQ(actions->SelectionChanged(9, ranges, 3), S_OK);
  ASSERT_EQ(client.lastSelection.size(), 3u);
  EXPECT_EQ(client.lastSelection[0].column, 1);
  EXPECT_EQ(client.lastSelection[0].firstRow, 1);
  EXPECT_EQ(client.lastSelection[0].endRow, 4);
  EXPECT_EQ(client.lastSelection[1].column, 0);
  EXPECT_EQ(client.lastSelection[2].column, 8);
  EXPECT_EQ(ranges[0].column, 3);  // the grid's records are not changed

  int32_t columns = 0;
  // Column count and title carry no cell, so there is nothing to translate and the client's
  // answers come back as they are.
  ASSERT_EQ(manager->DataProxy()->GetColumns(8, &columns), S_OK);
  EXPECT_EQ(columns, 5);
  ASSERT_EQ(manager->DataProxy()->GetTableTitle(0, &text), S_OK);
  EXPECT_STREQ(text.c_str(), L"title");
}

TEST_F(ManagerTest, WithoutAClientActionHandlerActionsAnswerSOk) {
  ASSERT_EQ(manager->CreateView(0, kParent, nullptr, nullptr, &client, &client, nullptr, nullptr), S_OK);
  FakeView::current->Counted(5);
  // The fake client would have answered 1, so S_OK shows that the proxy gave this answer itself.
  EXPECT_EQ(manager->ActionProxy()->ActionRequest(8, 1, MakeCellAddress(1, 1), 0), S_OK);
  EXPECT_EQ(client.actionCalls, 0);
}

// ---------------------------------------------------------------------------------------------
// View operations

TEST_F(ManagerTest, InvalidateCellRepaintsTheDisplayedPositionInBothGrids) {
  FakeView* view = OpenCounted(5);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  // The caller names a stored column, and the repaint goes to where it is shown: stored 1 is at
  // position 3. The log gives row first, then column, hence 6,3. With the summary hidden, as
  // below, only the main grid is repainted.
  ASSERT_EQ(manager->InvalidateCell(0, MakeCellAddress(1, 6)), S_OK);
  EXPECT_EQ(view->log, (std::vector<std::string>{"invalidate M 6,3", "invalidate S 6,3"}));
  view->log.clear();
  view->summaryShown = false;
  ASSERT_EQ(manager->InvalidateCell(0, MakeCellAddress(2, 6)), S_OK);
  EXPECT_EQ(view->log, (std::vector<std::string>{"invalidate M 6,1"}));
  view->log.clear();
  ASSERT_EQ(manager->InvalidateCell(0, MakeCellAddress(9, 6)), S_OK);  // not displayed
  EXPECT_TRUE(view->log.empty());
}

TEST_F(ManagerTest, SelectCells) {
  FakeView* view = OpenCounted(5);
  struct Case {
    DWORD grid;
    int32_t first, end;
    bool summaryShown, endVisible;
    std::vector<std::string> log;
  };
  // Grid 8 logs as M and 16 as S. Row ranges exclude their end, so 3-3 is empty and 0-1 covers
  // just row 0, which lies before the first data row. Columns run from 1 up to but not including
  // the count of 5, which leaves column 0 out. The first row is scrolled to the top, and the end
  // is brought into view only when it is not visible yet.
  const Case cases[] = {
      {8, 2, 5, true, true, {"select M rows 2-5 cols 1-5", "top M 2"}},
      {8, 2, 5, true, false, {"select M rows 2-5 cols 1-5", "top M 2", "intoview M 5"}},
      {16, 1, 2, true, true, {"select S rows 1-2 cols 1-5", "top S 1"}},
      {16, 1, 2, false, true, {}},             // hidden summary: nothing
      {8, 0, 1, true, true, {"clear M"}},      // end not above the row origin
      {8, 3, 3, true, true, {"clear M"}},      // empty range
      {16, 0, 0, true, true, {"clear S"}},
      {8, -1, 4, true, true, {"clear M"}},     // first read unsigned: not below the end
  };
  for (const auto& c : cases) {
    view->log.clear();
    view->summaryShown = c.summaryShown;
    view->rowVisible = c.endVisible;
    EXPECT_EQ(manager->SelectCells(c.grid, c.first, c.end), S_OK);
    EXPECT_EQ(view->log, c.log) << c.grid << " " << c.first << "-" << c.end;
  }
}

TEST_F(ManagerTest, SelectColumnRangeUsesTheDisplayPosition) {
  FakeView* view = OpenCounted(5);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  // Stored column, first row, end row. Stored 1 is shown at position 3, so the selection covers
  // columns 3-4 with the end excluded, and the grid is scrolled to column 3.
  const int32_t range[3] = {1, 2, 4};
  ASSERT_EQ(manager->SelectColumnRange(8, range), S_OK);
  EXPECT_EQ(view->log, (std::vector<std::string>{"select M rows 2-4 cols 3-4", "firstcol M 3"}));
  view->log.clear();
  const int32_t empty[3] = {9, 4, 4};  // absent column: position 0; empty rows: cleared
  // Clearing the selection and scrolling to the column are separate steps: empty rows clear the
  // first but do not stop the second.
  ASSERT_EQ(manager->SelectColumnRange(16, empty), S_OK);
  EXPECT_EQ(view->log, (std::vector<std::string>{"clear S", "firstcol S 0"}));
  view->log.clear();
  view->summaryShown = false;
  ASSERT_EQ(manager->SelectColumnRange(16, range), S_OK);
  EXPECT_TRUE(view->log.empty());
}

TEST_F(ManagerTest, ScrollToRowFollowsTheLatestRowOnlyWhenFollowLatestIsSet) {
  FakeView* view = OpenCounted(5);
  // Ten rows make 9 the last valid row. Both -1 and 10 then ask for the latest row, a request that
  // is honoured while follow latest is on and ignored otherwise.
  view->rowCount = 10;
  ASSERT_EQ(manager->ScrollToRow(0, 4), S_OK);
  ASSERT_EQ(manager->ScrollToRow(0, -1), S_OK);   // follow latest off: stays
  ASSERT_EQ(manager->ScrollToRow(16, 10), S_OK);  // past the end, off: stays
  EXPECT_EQ(view->log, (std::vector<std::string>{"top M 4"}));
  ASSERT_EQ(manager->SetFollowLatest(0, VARIANT_TRUE), S_OK);
  EXPECT_TRUE(manager->FollowLatest());
  EXPECT_TRUE(view->followButton);
  view->log.clear();
  ASSERT_EQ(manager->ScrollToRow(0, -1), S_OK);
  ASSERT_EQ(manager->ScrollToRow(16, 10), S_OK);
  // Following does not override an explicit row: 3 is inside the range and goes to the top as
  // before.
  ASSERT_EQ(manager->ScrollToRow(16, 3), S_OK);
  EXPECT_EQ(view->log, (std::vector<std::string>{"last M", "last S", "top S 3"}));
  ASSERT_EQ(manager->SetFollowLatest(0, VARIANT_FALSE), S_OK);
  EXPECT_FALSE(view->followButton);
}

// ---------------------------------------------------------------------------------------------
// The column-order record

TEST_F(ManagerTest, AnEmptyManagerSavesThreeIntegersAndLoadsThemBack) {
  // The layout is version, column count, display order, widths and terminator, all as integers.
  // With no columns the two lists vanish and three integers remain.
  EXPECT_EQ(Save(manager), Record({2, 0, 1337}));
  ASSERT_EQ(manager->MoveView(0, 0, 0, 0, 0, 60, 100, 100), S_OK);
  EXPECT_EQ(Load(manager, Record({2, 0, 1337})), S_OK);
  EXPECT_TRUE(manager->DisplayOrder().empty());
  EXPECT_TRUE(manager->Widths().empty());
}

TEST_F(ManagerTest, TheRecordHoldsTheDisplayOrderAndTheKeptWidthsByStoredColumn) {
  OpenCounted(5);
  ASSERT_EQ(manager->SetColumnWidth(0, 2, 120), S_OK);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  // The order is written by position, the widths by stored column and with the added 10. Position
  // 2 still showed stored 2 when it was set to 120, so 130 is the third width, although the move
  // then brought that column to position 1.
  EXPECT_EQ(Save(manager), Record({2, 5, 0, 2, 3, 1, 4, 100, 100, 130, 100, 100, 1337}));
}

TEST_F(ManagerTest, ALoadedRecordGivesBackTheSameOrderWidthsAndBytes) {
  const std::string record = Record({2, 5, 0, 3, 1, 2, 4, 100, 75, 130, 90, 100, 1337});
  // Loading needs no view. The manager holds the order and widths until CreateView compares their
  // length with the client's column count.
  ASSERT_EQ(Load(manager, record), S_OK);
  EXPECT_EQ(Order(), (Ints{0, 3, 1, 2, 4}));
  EXPECT_EQ(Save(manager), record);
  FakeView* view = Open(5);  // same column count: the loaded order is kept
  view->Counted(5);
  EXPECT_EQ(Order(), (Ints{0, 3, 1, 2, 4}));
  EXPECT_EQ(Width(1), 80);   // stored 3: 90 - 10
  EXPECT_EQ(Width(2), 65);   // stored 1: 75 - 10
  EXPECT_EQ(Width(3), 120);  // stored 2: 130 - 10
}

TEST_F(ManagerTest, ALoadedOrderOfAnotherLengthIsRebuiltAtCreateView) {
  // Three columns are loaded but the client has five. CreateView does not extend a shorter order
  // as UpdateColumns does after growth; it starts again from 0 to 4.
  ASSERT_EQ(Load(manager, Record({2, 3, 0, 2, 1, 100, 100, 100, 1337})), S_OK);
  Open(5);
  EXPECT_EQ(Order(), (Ints{0, 1, 2, 3, 4}));
}

TEST_F(ManagerTest, AVersionOneRecordKeepsItsOrderWithoutWidths) {
  // Version 1 goes straight from the order to the terminator. The client below also has three
  // columns, so the order is kept and the widths stay empty, which makes every position fail the
  // range check of the width calls.
  ASSERT_EQ(Load(manager, Record({1, 3, 0, 2, 1, 1337})), S_OK);
  EXPECT_EQ(Order(), (Ints{0, 2, 1}));
  EXPECT_TRUE(manager->Widths().empty());
  OpenCounted(3);
  int32_t width = 0;
  EXPECT_EQ(manager->GetColumnWidth(0, 1, &width), E_FAIL);
  EXPECT_EQ(width, 100);
  EXPECT_EQ(manager->SetColumnWidth(0, 1, 50), E_FAIL);
  // Saved whole, with the default width for every column.
  EXPECT_EQ(Save(manager), Record({2, 3, 0, 2, 1, 100, 100, 100, 1337}));
}

TEST_F(ManagerTest, ATooNewRecordAnswersVersionTooNewAndChangesNothing) {
  OpenCounted(5);
  ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
  // A version that is not known is told apart from damage: it has its own code, and the present
  // order is kept instead of rebuilt. The negative version -1 is refused in the same way as 3.
  for (const int32_t version : {3, -1, 0x7FFFFFFF}) {
    EXPECT_EQ(Load(manager, Record({version, 2, 1, 0, 100, 100, 1337})), static_cast<HRESULT>(0xA0048205u))
        << version;
    EXPECT_EQ(Order(), (Ints{0, 2, 3, 1, 4})) << version;
  }
}

// A damaged record answers E_FAIL and the order is rebuilt from the client's columns.
TEST_F(ManagerTest, ADamagedRecordAnswersEFailAndTheOrderIsRebuilt) {
  struct Case {
    const char* what;
    std::string bytes;
  };
  const std::string good = Record({2, 3, 0, 2, 1, 100, 100, 100, 1337});
  // The good record is nine integers, 36 bytes. Dropping 4 bytes removes the terminator, 22 bytes
  // end two bytes into the first width, and 13 bytes end one byte into the second order entry. A
  // count of 0x7FFFFFFF would need almost 8 GiB for the order alone, so it has to be held against
  // the bytes left before anything is sized by it.
  const Case cases[] = {
      {"wrong terminator", Record({2, 3, 0, 2, 1, 100, 100, 100, 1338})},
      {"no terminator", good.substr(0, good.size() - 4)},
      {"cut inside the widths", good.substr(0, 22)},
      {"cut inside the order", good.substr(0, 13)},
      {"count larger than the bytes left", Record({2, 0x7FFFFFFF, 0, 1, 2})},
      {"negative count", Record({2, -3, 0, 1, 2, 1337})},
      {"repeated column", Record({2, 3, 0, 1, 1, 100, 100, 100, 1337})},
      {"column outside 0..n-1", Record({2, 3, 0, 1, 3, 100, 100, 100, 1337})},
      {"negative column", Record({2, 3, 0, -1, 1, 100, 100, 100, 1337})},
      {"only a version", Record({2})},
      {"nothing", std::string()},
      {"version 1, wrong terminator", Record({1, 3, 0, 2, 1, 100})},
  };
  FakeView* view = OpenCounted(5);
  for (const auto& c : cases) {
    // A moved order and a changed width come before every load, so that a load which failed but
    // left the old values in place would be noticed.
    ASSERT_EQ(manager->MoveColumn(0, 1, 3), S_OK);
    ASSERT_EQ(manager->SetColumnWidth(0, 1, 10), S_OK);
    EXPECT_EQ(Load(manager, c.bytes), E_FAIL) << c.what;
    EXPECT_EQ(Order(), (Ints{0, 1, 2, 3, 4})) << c.what;
    EXPECT_EQ(manager->Widths(), (Ints{100, 100, 100, 100, 100})) << c.what;
  }
  (void)view;
}

TEST_F(ManagerTest, ADamagedRecordBeforeAnyViewLeavesTheOrderForTheFirstViewToRebuild) {
  ASSERT_EQ(Load(manager, Record({2, 3, 0, 2, 1, 100, 100, 100, 1337})), S_OK);
  // The last width and the terminator are cut off. The order loaded just before is thrown away
  // too, and as no client is known yet there is no column count to rebuild from, so both lists
  // stay empty.
  EXPECT_EQ(Load(manager, Record({2, 3, 0, 2, 1, 100, 100})), E_FAIL);
  EXPECT_TRUE(manager->DisplayOrder().empty());
  EXPECT_TRUE(manager->Widths().empty());
  Open(3);  // the same length as the damaged record: still rebuilt
  EXPECT_EQ(Order(), (Ints{0, 1, 2}));
  EXPECT_EQ(manager->Widths(), (Ints{100, 100, 100}));
}

TEST_F(ManagerTest, AFailedStreamLoadsNothingAndSavesNothing) {
  // With no bytes to read, a single ReadLong is enough to fail the stream, so LoadColumnOrder
  // meets one that is already bad on entry. That gives E_FAIL, while a null stream is a separate
  // case with E_POINTER.
  std::stringbuf empty;
  ORV::BinIStream failed(&empty);
  int32_t dummy = 0;
  failed.ReadLong(&dummy);  // the stream is now in its failed state
  ASSERT_FALSE(failed.good());
  EXPECT_EQ(manager->LoadColumnOrder(0, &failed), E_FAIL);
  EXPECT_TRUE(manager->DisplayOrder().empty());
  EXPECT_EQ(manager->LoadColumnOrder(0, nullptr), E_POINTER);
  EXPECT_EQ(manager->SaveColumnOrder(0, nullptr), E_POINTER);
}

}  // namespace
