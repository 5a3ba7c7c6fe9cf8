// The grid control's default renderer operations, its own clicks and commands.
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

namespace au = pl::automation;

class ControlTest : public GridFixture {};

// The colours depend on the selection, the emphasis colour and the highlight switch. On a selected
// cell the emphasis becomes the background and the text keeps the highlight text colour; on a
// plain cell it colours the text. With highlighting off, the selected cell gets the text colour of
// a plain one and its background is not set.
TEST_F(ControlTest, CellColoursTable) {
  Build(3, 50, 10);
  selection()->SetRange(GridRange::Single(Cell(1, 1)));
  const COLORREF emphasis = RGB(200, 10, 10);
  const COLORREF white = RGB(255, 255, 255);
  const COLORREF black = RGB(0, 0, 0);
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF highlightText = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  // Put into the device context before each case, so that a colour the grid does not set reads
  // back as this one and not as the previous case's.
  const COLORREF untouched = RGB(1, 2, 3);
  struct Case {
    const char* what;
    GridCell cell;
    bool withEmphasis;
    bool noHighlight;
    COLORREF back;
    COLORREF text;
  };
  const Case cases[] = {
      {"selected", Cell(1, 1), false, false, highlight, highlightText},
      {"plain", Cell(0, 0), false, false, white, black},
      {"selected with emphasis", Cell(1, 1), true, false, emphasis, highlightText},
      {"plain with emphasis", Cell(0, 0), true, false, white, emphasis},
      {"selected, highlighting off", Cell(1, 1), false, true, untouched, black},
      {"emphasis, highlighting off", Cell(1, 1), true, true, untouched, emphasis},
  };
  owl::TMemoryDC dc;
  for (const Case& c : cases) {
    grid->noSelectionHighlight = c.noHighlight;
    dc.SetBkColor(owl::TColor(untouched));
    dc.SetTextColor(owl::TColor(untouched));
    grid->SetCellColors(dc, c.cell, 0, c.withEmphasis ? &emphasis : nullptr);
    EXPECT_EQ(dc.GetBkColor().GetValue(), c.back) << c.what;
    EXPECT_EQ(dc.GetTextColor().GetValue(), c.text) << c.what;
  }
}

// The cell at index 9 is row number 10, and the header shows the number.
TEST_F(ControlTest, RowHeadersAreOneBasedNumbers) {
  Build(1, 50, 120);
  std::wostringstream out;
  // The writer must replace what the stream holds, not append to it: the result is "10", not
  // "stale10".
  out << L"stale";
  grid->WriteRowHeader(GridIndex::FromIndex(9, 1), out);
  EXPECT_EQ(out.str(), L"10");
  std::wostringstream past;
  // With 120 rows the last index is 119, so index 120 is the first one past the end and its header
  // is empty.
  grid->WriteRowHeader(GridIndex::FromIndex(120, 1), past);
  EXPECT_EQ(past.str(), L"");
  // The longest header is that of row 120, three digits.
  EXPECT_EQ(grid->MaxRowHeaderLength(), 3);
  // The count is kept as one past the last row number, so 1 means no rows.
  grid->SetRowCount({1, 1});
  EXPECT_EQ(grid->MaxRowHeaderLength(), 0);
}

TEST_F(ControlTest, AClickOnTheGridsOwnAreaIsNotified) {
  Build(3, 50, 10);
  // Drops whatever the grid notified while it was built, so that the click's event is the only one
  // counted.
  grid->events.clear();
  // The title bar starts to the right of the row numbers and the row numbers start below it, so
  // this corner belongs to no child and the grid gets the click itself.
  au::Click(grid->GetHandle(), {kRowNumberWidth / 2, grid->HeaderHeight() / 2});  // the top-left box
  au::RunUntilIdle();
  ASSERT_EQ(grid->events.size(), 1u);
  EXPECT_EQ(grid->events[0].first, kEventGridClicked);
  EXPECT_EQ(grid->events[0].second, (std::vector<int32_t>{0, 0}));
}

TEST_F(ControlTest, FollowLatestCommandFlipsAndTellsTheClient) {
  // Records the follow-latest states alone; the other calls are accepted and ignored.
  struct Handler final : ITableUserActionHandler {
    std::vector<VARIANT_BOOL> states;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
    HRESULT STDMETHODCALLTYPE SelectionChanged(DWORD, const TableView::SelectionRange*, int32_t) noexcept override {
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CellActivated(DWORD, int64_t) noexcept override { return S_OK; }
    HRESULT STDMETHODCALLTYPE CellEdited(DWORD, int64_t, const ORV::String*) noexcept override { return S_OK; }
    HRESULT STDMETHODCALLTYPE ActionRequest(DWORD, int32_t, int64_t, int32_t) noexcept override { return 0; }
    HRESULT STDMETHODCALLTYPE FollowLatestChanged(DWORD, VARIANT_BOOL state) noexcept override {
      states.push_back(state);
      return S_OK;
    }
  } handler;
  Build(3, 50, 10);
  // Takes the place of the fixture's client, which Build has set as the action handler.
  grid->actionHandler = &handler;
  // SendMessage returns after the command is handled, so the flag can be checked at once.
  grid->SendMessage(WM_COMMAND, kCmToggleFollowLatest, 0);
  EXPECT_TRUE(grid->followLatest);
  grid->SendMessage(WM_COMMAND, kCmToggleFollowLatest, 0);
  EXPECT_FALSE(grid->followLatest);
  EXPECT_EQ(handler.states, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE}));
  // The total is one past the last column number: Build set 4 for three columns, and 1 leaves
  // none.
  grid->SetColumnTotal({1, 1});  // no data columns: flipped, not told
  grid->SendMessage(WM_COMMAND, kCmToggleFollowLatest, 0);
  EXPECT_TRUE(grid->followLatest);
  EXPECT_EQ(handler.states.size(), 2u);
}

TEST_F(ControlTest, SubjectFaceAnswersISubject) {
  Build(1, 50, 1);
  ISubject* subject = nullptr;
  ASSERT_EQ(grid->QueryInterface(iid_of<ISubject>::value, reinterpret_cast<void**>(&subject)), S_OK);
  // The cast finds the ISubject base, whose address need not be that of the grid object.
  EXPECT_EQ(subject, static_cast<ISubject*>(grid));
  // Gives back the reference that the successful QueryInterface took.
  subject->Release();
  void* other = nullptr;
  EXPECT_EQ(grid->QueryInterface(iid_of<IObserver>::value, &other), E_NOINTERFACE);
}

TEST_F(ControlTest, ScrollBarsHaveTheirIdsAndNoTabStop) {
  Build(3, 50, 100);
  EXPECT_EQ(grid->VScrollBar()->GetId(), kVScrollId);
  EXPECT_EQ(grid->HScrollBar()->GetId(), kHScrollId);
  // Tab must stop at the grid and not at its scroll bars. WS_CLIPCHILDREN keeps the grid's own
  // painting off its child windows.
  EXPECT_EQ(grid->VScrollBar()->GetStyle() & WS_TABSTOP, 0u);
  EXPECT_EQ(grid->HScrollBar()->GetStyle() & WS_TABSTOP, 0u);
  EXPECT_NE(grid->GetStyle() & WS_CLIPCHILDREN, 0u);
  EXPECT_NE(grid->GetStyle() & WS_TABSTOP, 0u);
}

}  // namespace
}  // namespace gridtest
