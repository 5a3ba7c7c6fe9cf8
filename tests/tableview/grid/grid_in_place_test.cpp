// Cell values and the opening of in-place controls.
#include <algorithm>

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
                        Case{L" 42", 42}, Case{L"7x", 7}, Case{L"abc", static_cast<int32_t>(0x80000001u)},
                        Case{L"-", static_cast<int32_t>(0x80000001u)}, Case{L"99999999999", static_cast<int32_t>(0x80000001u)},
                        Case{L"2147483647", 2147483647}}) {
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

// Drop-down cells of a grid whose choices are "low", "mid", "high" (keys 5, 7, 9).
class DropDownTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    Build(3, 60, 30);
    grid->ChoiceTexts() = {{9, ORV::String(L"high")}, {5, ORV::String(L"low")}, {7, ORV::String(L"mid")}};
    address = TableView::MakeCellAddress(2, 4);  // row index 3, column index 1
    client.kinds[address] = 0x8;
  }
  HWND Combo() const { return pane()->InPlaceControl() ? pane()->InPlaceControl()->Handle() : nullptr; }
  int64_t address = 0;
};

TEST_F(DropDownTest, TheListFitsTheCellAndOpensFiveRowsDeep) {
  client.texts[address] = L"2";
  ClickCell(3, 1);  // a press on a drop-down cell opens its list, editable or not
  const HWND combo = Combo();
  ASSERT_TRUE(combo);
  wchar_t name[32] = {};
  ::GetClassNameW(combo, name, 32);
  EXPECT_STREQ(name, L"ComboBox");
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(combo, GWL_STYLE)), 0x50230043u);
  EXPECT_EQ(static_cast<DWORD>(::GetWindowLongW(combo, GWL_EXSTYLE)) & WS_EX_CLIENTEDGE, 0u);
  EXPECT_EQ(::GetParent(combo), pane()->GetHandle());
  EXPECT_EQ(::GetFocus(), combo);
  // A 16-pixel row: a 15-pixel rectangle, item heights 11 (field) and 15 (list).
  EXPECT_EQ(::SendMessageW(combo, CB_GETITEMHEIGHT, static_cast<WPARAM>(-1), 0), 11);
  EXPECT_EQ(::SendMessageW(combo, CB_GETITEMHEIGHT, 0, 0), 15);
  RECT r{};
  ::GetWindowRect(combo, &r);
  POINT topLeft{r.left, r.top};
  ::ScreenToClient(pane()->GetHandle(), &topLeft);
  const GridColumn* column = pane()->Column(1);
  EXPECT_EQ(topLeft.x, column->x);
  EXPECT_EQ(topLeft.y, 3 * 16);
  EXPECT_EQ(r.right - r.left, column->width);
  // Reaching 75 pixels below the cell's top: the window's extent, or the dropped list's where
  // the combo box keeps its window the field's height.
  RECT dropped{};
  ::SendMessageW(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
  EXPECT_EQ(std::max(r.bottom, dropped.bottom) - r.top, 75);
  // The choices in key order, the cell's value selected.
  ASSERT_EQ(::SendMessageW(combo, CB_GETCOUNT, 0, 0), 3);
  const wchar_t* expected[] = {L"low", L"mid", L"high"};
  for (int i = 0; i < 3; ++i) {
    wchar_t item[16] = {};
    ::SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(item));
    EXPECT_STREQ(item, expected[i]) << i;
  }
  EXPECT_EQ(::SendMessageW(combo, CB_GETCURSEL, 0, 0), 2);
}

TEST_F(DropDownTest, EnterReportsTheChosenIndexAndNothingChosenIsMinusOne) {
  struct Case {
    const char* what;
    int pick;  // CB_SETCURSEL before Enter; -1: nothing selected
    const wchar_t* reported;
  };
  for (const Case& c : {Case{"the second choice", 1, L"1"}, Case{"the third choice", 2, L"2"},
                        Case{"nothing selected", -1, L"-1"}}) {
    client.edits.clear();
    ClickCell(3, 1);
    const HWND combo = Combo();
    ASSERT_TRUE(combo) << c.what;
    ::SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(c.pick), 0);
    ::SendMessageW(combo, WM_KEYDOWN, VK_RETURN, 0);
    pl::automation::RunUntilIdle();
    EXPECT_FALSE(pane()->IsEditing()) << c.what;
    ASSERT_EQ(client.edits.size(), 1u) << c.what;
    EXPECT_EQ(client.edits[0].first, address) << c.what;
    EXPECT_EQ(client.edits[0].second, c.reported) << c.what;
  }
}

// A cell whose text is no number (or none) opens its list with nothing selected, not the first
// choice; Enter then reports -1.
TEST_F(DropDownTest, ACellTextThatIsNoNumberSelectsNoChoice) {
  for (const wchar_t* text : {L"abc", L""}) {
    client.edits.clear();
    client.texts[address] = text;
    ClickCell(3, 1);
    ASSERT_TRUE(Combo()) << static_cast<const void*>(text);
    EXPECT_EQ(::SendMessageW(Combo(), CB_GETCURSEL, 0, 0), CB_ERR);
    ::SendMessageW(Combo(), WM_KEYDOWN, VK_RETURN, 0);
    pl::automation::RunUntilIdle();
    ASSERT_EQ(client.edits.size(), 1u);
    EXPECT_EQ(client.edits[0].second, L"-1");
  }
}

TEST_F(DropDownTest, EscapeReportsTheValueTheCellHad) {
  client.texts[address] = L"1";
  ClickCell(3, 1);
  ASSERT_TRUE(Combo());
  ::SendMessageW(Combo(), CB_SETCURSEL, 2, 0);
  ::SendMessageW(Combo(), WM_KEYDOWN, VK_ESCAPE, 0);
  pl::automation::RunUntilIdle();
  ASSERT_EQ(client.edits.size(), 1u);
  EXPECT_EQ(client.edits[0].second, L"1");
}

// DrawValue paints exactly what ExtTextOut of the expected text paints (clipped, opaque).
TEST(DrawValue, TextAndChoicesTable) {
  const std::map<int32_t, ORV::String> choices{{3, ORV::String(L"beta")}, {1, ORV::String(L"alpha")}};
  GridStringList list(choices);
  GridText text;
  struct Case {
    const char* what;
    GridControlClass* kind;
    std::unique_ptr<CellData> data;
    const wchar_t* shown;  // null: nothing drawn
  };
  auto index = [](int32_t v) {
    auto d = std::make_unique<TVF_CellUint32Data>();
    d->SetValue(v);
    return d;
  };
  Case cases[] = {
      {"text", &text, std::make_unique<TVF_CellStringData>(ORV::String(L"120/80 mmHg and more")), L"120/80 mmHg and more"},
      {"first choice", &list, index(0), L"alpha"},
      {"second choice", &list, index(1), L"beta"},
      {"past the choices", &list, index(2), L"alpha"},
      {"minus one", &list, index(-1), L"alpha"},
      {"a text value in a list", &list, std::make_unique<TVF_CellStringData>(ORV::String(L"beta")), nullptr},
  };
  const RECT cell{4, 3, 60, 19};  // narrower than the long text: it is clipped
  for (Case& c : cases) {
    owl::TScreenDC screen;
    auto draw = [&](bool byValue) {
      HDC dc = ::CreateCompatibleDC(screen);
      HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 80, 24);
      HGDIOBJ old = ::SelectObject(dc, bitmap);
      RECT all{0, 0, 80, 24};
      ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
      ::SetBkColor(dc, RGB(255, 255, 0));
      ::SetTextColor(dc, RGB(0, 0, 128));
      if (byValue) {
        c.kind->DrawValue(*c.data, dc, cell);
      } else if (c.shown) {
        ::ExtTextOutW(dc, cell.left, cell.top, ETO_CLIPPED | ETO_OPAQUE, &cell, c.shown,
                      static_cast<UINT>(std::wcslen(c.shown)), nullptr);
      }
      pl::Surface s;
      EXPECT_TRUE(pl::CopyDCPixels(dc, &s));
      ::SelectObject(dc, old);
      ::DeleteObject(bitmap);
      ::DeleteDC(dc);
      return s.pixels;
    };
    const std::vector<uint8_t> drawn = draw(true);
    EXPECT_EQ(drawn, draw(false)) << c.what;
    if (c.shown) {
      // The opaque background fills the cell, and nothing is drawn right of it.
      const size_t inside = (static_cast<size_t>(cell.top) * 80 + static_cast<size_t>(cell.right - 1)) * 3;
      const size_t outside = (static_cast<size_t>(cell.top + 5) * 80 + static_cast<size_t>(cell.right + 2)) * 3;
      EXPECT_EQ(drawn[inside + 2], 0) << c.what;  // yellow: no blue
      EXPECT_EQ(drawn[outside], 255) << c.what;
      EXPECT_EQ(drawn[outside + 2], 255) << c.what;  // white
    }
  }
}

TEST_F(InPlaceTest, CellDataFollowsTheCellKind) {
  Build(3, 50, 10);
  client.kinds[TableView::MakeCellAddress(2, 3)] = 0x8;
  std::unique_ptr<CellData> list(grid->CreateCellData(Cell(2, 1)));
  ASSERT_NE(dynamic_cast<CellUint32Data*>(list.get()), nullptr);
  // The client's text "x" is no number: no choice, not the first one.
  EXPECT_EQ(dynamic_cast<CellUint32Data*>(list.get())->GetValue(), static_cast<int32_t>(0x80000001u));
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

// A drop-down cell opens its list even in a read-only grid; the press it came from is forgotten.
TEST_F(InPlaceTest, ADropDownCellOpensItsListAndForgetsThePress) {
  Build(3, 50, 10);
  client.kinds[TableView::MakeCellAddress(2, 3)] = 0x8;
  selection()->Select(Cell(2, 1), 0);
  EXPECT_TRUE(pane()->OpenInPlaceControl(2, 1, 0));
  EXPECT_FALSE(selection()->PressCell().row.IsValid());
  EXPECT_TRUE(pane()->IsEditing());
  ASSERT_NE(pane()->InPlaceControl(), nullptr);
  EXPECT_TRUE(pane()->InPlaceControl()->IsComboBox());
  EXPECT_NE(dynamic_cast<const GridStringList*>(pane()->ControlClass()), nullptr);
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

// A double-click in the open edit commits it and opens the cell again from the alias's own
// handler; the alias that handled it stays alive until its message is done (twice: the second
// double-click reaches the alias the first one made).
TEST_F(EditTest, ADoubleClickInTheOpenEditCommitsItAndOpensItAgain) {
  pane()->StartEditAt(2, 1);
  ASSERT_TRUE(pane()->IsEditing());
  for (const wchar_t* typed : {L"12", L"34"}) {
    client.edits.clear();
    ::SetWindowTextW(Edit(), typed);
    ::SendMessageW(Edit(), WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(3, 3));
    au::RunUntilIdle();
    ASSERT_EQ(client.edits.size(), 1u) << typed;
    EXPECT_EQ(client.edits[0].first, TableView::MakeCellAddress(2, 3)) << typed;
    EXPECT_EQ(client.edits[0].second, typed);
    ASSERT_TRUE(pane()->IsEditing()) << typed;
    EXPECT_EQ(pane()->EditRow(), 2);
    EXPECT_EQ(pane()->EditColumn(), 1);
    EXPECT_EQ(EditText(), L"x") << typed;  // the client's text, read anew
  }
  EXPECT_TRUE(grid->OnKeyDown(VK_ESCAPE, 1, 0));
  EXPECT_FALSE(pane()->IsEditing());
}

TEST_F(EditTest, EditingNearTheBottomScrollsTheNextRowIntoView) {
  pane()->StartEditAt(19, 0);  // the last whole row
  ASSERT_TRUE(pane()->IsEditing());
  EXPECT_EQ(pane()->TopRow(), 1);
  EXPECT_TRUE(grid->IsRowVisible(GridIndex::FromIndex(20, 1)));
}

}  // namespace
}  // namespace gridtest
