// Cell values and the opening of in-place controls.
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

TEST(InPlaceStart, KeysThatStartAnEditAndTheTextTheyGive) {
  struct Case {
    unsigned key;
    wchar_t text;
  };
  for (const Case& c : {Case{'0', L'0'}, Case{'9', L'9'}, Case{'A', L'a'}, Case{'Z', L'z'}, Case{0x60, L'0'},
                        Case{0x69, L'9'}, Case{0x6D, L'-'}, Case{0xBD, L'-'}, Case{0x6E, L'.'}, Case{0xBE, L'.'},
                        Case{0xBC, L','}, Case{0x20, L' '}, Case{VK_F2, 0}, Case{0x2F, 0}, Case{0x5B, 0},
                        Case{0x6A, 0}, Case{0}}) {
    EXPECT_EQ(InPlaceStartChar(c.key), c.text) << c.key;
  }
}

TEST(CellValues, IntegerReadingTable) {
  struct Case {
    const wchar_t* text;
    int32_t value;
  };
  for (const Case& c : {Case{L"", static_cast<int32_t>(0x80000001u)}, Case{L"12", 12}, Case{L"-1", -1},
                        Case{L" 42", 42}, Case{L"7x", 7}, Case{L"abc", 0}, Case{L"2147483647", 2147483647}}) {
    EXPECT_EQ(ParseCellInteger(ORV::String(c.text)), c.value) << static_cast<const void*>(c.text);
  }
}

TEST(CellValues, ListIndexWritesItsTextSigned) {
  TVF_CellUint32Data data;
  EXPECT_TRUE(data.GetText().IsEmpty());
  data.SetValue(static_cast<int32_t>(0xFFFFFFFFu));
  EXPECT_STREQ(data.GetText().c_str(), L"-1");
  EXPECT_EQ(data.GetValue(), -1);
  data.SetValue(3);
  EXPECT_STREQ(data.GetText().c_str(), L"3");
  TVF_CellStringData text(ORV::String(L"abc"));
  text.SetText(ORV::String(L"d"));
  EXPECT_STREQ(text.GetText().c_str(), L"d");
}

class InPlaceTest : public GridFixture {};

TEST_F(InPlaceTest, CellDataFollowsTheCellKind) {
  Build(3, 50, 10);
  client.kinds[TableView::MakeCellAddress(2, 3)] = 0x8;
  std::unique_ptr<CellData> list(grid->CreateCellData(Cell(2, 1)));
  ASSERT_NE(dynamic_cast<CellUint32Data*>(list.get()), nullptr);
  EXPECT_EQ(dynamic_cast<CellUint32Data*>(list.get())->GetValue(), 0);  // the client's text "x"
  std::unique_ptr<CellData> text(grid->CreateCellData(Cell(1, 1)));
  ASSERT_NE(dynamic_cast<CellStringData*>(text.get()), nullptr);
  EXPECT_STREQ(text->GetText().c_str(), L"x");
}

TEST_F(InPlaceTest, NothingOpensOutsideTheVisibleCellsOrInAReadOnlyGrid) {
  Build(3, 50, 100);
  grid->editable = true;
  EXPECT_FALSE(pane()->OpenInPlaceControl(40, 0, 0));  // below the visible rows
  EXPECT_FALSE(pane()->OpenInPlaceControl(2, 7, 0));   // no such column
  grid->editable = false;
  EXPECT_FALSE(pane()->OpenInPlaceControl(2, 0, 0));
  EXPECT_FALSE(pane()->IsEditing());
  EXPECT_EQ(pane()->ControlClass(), nullptr);
}

// A drop-down cell has no control to open yet: the pane stays idle and the press it came from
// is forgotten.
TEST_F(InPlaceTest, AControlThatCannotBeMadeLeavesThePaneIdle) {
  Build(3, 50, 10);
  client.kinds[TableView::MakeCellAddress(2, 3)] = 0x8;
  selection()->Select(Cell(2, 1), 0);
  EXPECT_FALSE(pane()->OpenInPlaceControl(2, 1, 0));
  EXPECT_FALSE(selection()->PressCell().row.IsValid());
  EXPECT_FALSE(pane()->IsEditing());
  EXPECT_EQ(pane()->ControlClass(), nullptr);
  EXPECT_EQ(pane()->EditedCellData(), nullptr);
  EXPECT_TRUE(client.edits.empty());
}

TEST_F(InPlaceTest, KeysAreNotHandledWhenNoControlOpens) {
  Build(3, 50, 10);
  grid->editable = true;
  client.kinds[TableView::MakeCellAddress(2, 3)] = 0x4;
  selection()->SetRange(GridRange::Single(Cell(2, 1)));
  EXPECT_FALSE(grid->OnKeyDown('A', 1, 0));
  EXPECT_EQ(Describe(selection()->Range()), "rows 3..4 columns 2..3");
}

}  // namespace
}  // namespace gridtest

namespace gridtest {
namespace {

namespace au = pl::automation;

// With the platform's edit control: opening, the starting key, commit and cancel.
class EditTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    WNDCLASSEXW edit{};
    if (!::GetClassInfoExW(nullptr, WC_EDITW, &edit)) GTEST_SKIP() << "the platform has no edit control";
    Build(3, 50, 100);
    grid->editable = true;
    client.kinds[TableView::MakeCellAddress(2, 3)] = 0x4;
  }
  HWND Edit() const { return pane()->InPlaceControl() ? pane()->InPlaceControl()->Handle() : nullptr; }
  std::wstring EditText() const {
    wchar_t buffer[64] = {};
    ::GetWindowTextW(Edit(), buffer, 64);
    return buffer;
  }
};

TEST_F(EditTest, ALetterKeyOpensTheEditWithThatLetter) {
  selection()->SetRange(GridRange::Single(Cell(2, 1)));
  EXPECT_FALSE(grid->OnKeyDown('A', 1, 0));
  ASSERT_TRUE(pane()->IsEditing());
  EXPECT_EQ(EditText(), L"a");
  const LRESULT selected = ::SendMessageW(Edit(), EM_GETSEL, 0, 0);
  EXPECT_EQ(LOWORD(selected), 1);
  EXPECT_EQ(HIWORD(selected), 1);
  // The control covers the cell: its row height less the line.
  RECT r{};
  ::GetWindowRect(Edit(), &r);
  POINT tl{r.left, r.top};
  ::ScreenToClient(pane()->GetHandle(), &tl);
  EXPECT_EQ(tl.x, 51);
  EXPECT_EQ(tl.y, 32);
  EXPECT_EQ(r.bottom - r.top, 15);
  EXPECT_EQ(r.right - r.left, 50);
  EXPECT_TRUE(grid->OnKeyDown(VK_TAB, 1, 0));  // commits
  EXPECT_FALSE(pane()->IsEditing());
  ASSERT_EQ(client.edits.size(), 1u);
  EXPECT_EQ(client.edits[0].first, TableView::MakeCellAddress(2, 3));
  EXPECT_EQ(client.edits[0].second, L"a");
}

TEST_F(EditTest, EscapeReportsTheTextTheCellHad) {
  pane()->StartEditAt(2, 1);
  ASSERT_TRUE(pane()->IsEditing());
  EXPECT_EQ(EditText(), L"x");
  ::SetWindowTextW(Edit(), L"changed");
  EXPECT_TRUE(grid->OnKeyDown(VK_ESCAPE, 1, 0));
  ASSERT_EQ(client.edits.size(), 1u);
  EXPECT_EQ(client.edits[0].second, L"x");
}

TEST_F(EditTest, TabInTheControlCommits) {
  pane()->StartEditAt(4, 0);
  ASSERT_TRUE(pane()->IsEditing());
  ::SetWindowTextW(Edit(), L"12");
  au::KeyPress(VK_TAB);
  au::RunUntilIdle();
  EXPECT_FALSE(pane()->IsEditing());
  ASSERT_EQ(client.edits.size(), 1u);
  EXPECT_EQ(client.edits[0].first, TableView::MakeCellAddress(1, 5));
  EXPECT_EQ(client.edits[0].second, L"12");
}

TEST_F(EditTest, ASelectionChangeDropsTheControlWithoutReport) {
  pane()->StartEditAt(2, 1);
  ASSERT_TRUE(pane()->IsEditing());
  selection()->SetRange(GridRange::Single(Cell(6, 0)));
  EXPECT_FALSE(pane()->IsEditing());
  EXPECT_TRUE(client.edits.empty());
}

TEST_F(EditTest, EditingNearTheBottomScrollsTheNextRowIntoView) {
  pane()->StartEditAt(19, 0);  // the last whole row
  ASSERT_TRUE(pane()->IsEditing());
  EXPECT_EQ(pane()->TopRow(), 1);
  EXPECT_TRUE(grid->IsRowVisible(GridIndex::FromIndex(20, 1)));
}

}  // namespace
}  // namespace gridtest
