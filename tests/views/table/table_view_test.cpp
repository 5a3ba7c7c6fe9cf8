// The module's Table view on the real recordings through the host: the table and its buttons,
// a selected row making its group current, the header double-click opening the Format Column
// dialog (not for First Cycle, Last Cycle, Used), the case-sensitive ".csv" test of the export,
// time texts and the summary following changes while the view is open, the options dialog
// switching the summary, the help button, the window's own title, and pictures at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <pl/automation_ui.h>
#include <pl/clipboard.h>

#include "dialogs/table_options_dialog.h"
#include "tableview/manager/table_view_mgr.h"
#include "tabulon/tabulon.h"
#include "viewframes.h"
#include "tableview/view/tvf_table_view.h"
#include "hostapp.h"
#include "tests/views/views_support.h"
#include "views/table/bp_table_view.h"
#include "views/tabledata/bp_table_view_data.h"

namespace {

using Pressora::BPTableViewEx;
using quellmar::RecordingDocument;
using quellmar::Ref;
namespace au = pl::automation;
namespace fs = std::filesystem;
using testsupport::Keep;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TableViewTest : public testsupport::ViewHost<BPTableViewEx> {
 protected:
  BPTableViewEx* OpenAnalysed(Ref<RecordingDocument> recording, bool arterial) {
    Pressora::Doc* doc = Open(std::move(recording));
    if (!doc) return nullptr;
    if (arterial) {
      doc->Settings().pressureType = 1;
      doc->Settings().minPeakHeight = 8;
    }
    doc->RunAnalysis(false);
    // The class by its name: the module keeps the registry ids it was given by the first host
    // of the process, so the id made from the GUID by a later host can name another class.
    LONG id = 0;
    for (auto& c : host_.framework().Classes())
      if (c.name == L"Pressora Table View") id = c.id;
    EXPECT_EQ(host_.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(recording_.get())), S_OK);
    auto views = host_.workspace().Views();
    if (views.empty() || !views.back().frame) return nullptr;
    docView_ = views.back().view.get();
    au::RunUntilIdle();
    view_ = dynamic_cast<BPTableViewEx*>(owl::GetWindowPtr(views.back().frame->view_window()));
    if (!view_) ADD_FAILURE() << AllPrinted();
    return view_;
  }
  TableView::TVF_TableView* Table() {
    for (HWND child = GetWindow(view_->GetHandle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (auto* table = dynamic_cast<TableView::TVF_TableView*>(owl::GetWindowPtr(child))) return table;
    return nullptr;
  }
  // A click on the main table's row `row` (1-based), first data column.
  void ClickMainRow(int row) {
    TVF_Grid::GridPane* pane = Table()->MainGrid()->Pane();
    const TVF_Grid::GridColumn* column = pane->Column(0);
    au::AdvanceClock(1000);
    au::Click(pane->GetHandle(), {column->x + 5, (row - 1) * pane->RowHeight() + pane->RowHeight() / 2});
    au::RunUntilIdle();
  }
};

// The view holds the table above its four buttons; the table shows one row per group and the
// summary's four rows.
TEST_F(TableViewTest, TheTableAndItsButtons) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  TableView::TVF_TableView* table = Table();
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(table->RowCount(false), static_cast<int32_t>(doc_->detector->groups.size()) + 1);
  EXPECT_EQ(table->RowCount(true), 5);
  const owl::TRect client = view_->GetClientRect();
  const owl::TRect tableRect = table->GetWindowRect();
  EXPECT_EQ(tableRect.Height(), client.Height() - BPTableViewEx::kStripHeight);
  for (int id : {BPTableViewEx::kHelpId, BPTableViewEx::kExportId, BPTableViewEx::kOptionsId, BPTableViewEx::kTabulonId}) {
    HWND button = au::FindControl(view_->GetHandle(), id);
    ASSERT_NE(button, nullptr) << id;
    RECT r{};
    GetWindowRect(button, &r);
    POINT top{r.left, r.top};
    ScreenToClient(view_->GetHandle(), &top);
    EXPECT_EQ(top.y, client.Height() - 31) << id;
    EXPECT_EQ(r.bottom - r.top, 23) << id;
  }
  EXPECT_EQ(au::ControlText(au::FindControl(view_->GetHandle(), BPTableViewEx::kTabulonId)), L"Add to Tabulon");
}

// The host's channel-titles notice (its document notice 4) has the table view read the titles
// again into both grids' channel choices, whatever they held.
TEST_F(TableViewTest, TheHostsChannelTitlesNoticeReloadsTheGridsTitles) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  TableView::TVF_TableView* table = Table();
  ASSERT_NE(table, nullptr);
  const std::map<int32_t, ORV::String> stale{{0, ORV::String(L"old")}, {7, ORV::String(L"gone")}};
  table->MainGrid()->ChoiceTexts() = stale;
  table->SummaryGrid()->ChoiceTexts() = stale;
  const DWORD notice = host_.framework().MakeId(KYMAR_HOST_DOCUMENT_NOTIFY_GUID, 4);
  recording_->Notify(notice, nullptr);
  au::RunUntilIdle();
  for (TVF_Grid::EventGridControl* grid : {table->MainGrid(), table->SummaryGrid()}) {
    std::vector<std::pair<int32_t, std::wstring>> titles;
    for (const auto& [index, title] : grid->ChoiceTexts()) titles.emplace_back(index, title.c_str());
    const std::vector<std::pair<int32_t, std::wstring>> expected{{0, L"LVP"}, {1, L"AoP"}};
    EXPECT_EQ(titles, expected) << (grid == table->MainGrid() ? "main" : "summary");
  }
}

// One selected row makes its group current; two rows, or a summary row, leave the group and only
// clear the other table's selection.
TEST_F(TableViewTest, OneSelectedRowMakesItsGroupCurrent) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  ASSERT_NE(Table(), nullptr);
  ClickMainRow(6);
  EXPECT_EQ(doc_->currentGroup, 5u);
  ClickMainRow(3);
  EXPECT_EQ(doc_->currentGroup, 2u);
  // Rows 3 to 5 with Shift: the group stays.
  au::SetKeyState(VK_SHIFT, true);
  ClickMainRow(5);
  au::SetKeyState(VK_SHIFT, false);
  EXPECT_EQ(doc_->currentGroup, 2u);
  EXPECT_EQ(Table()->MainGrid()->Selection()->Range().rowEnd.number, 6);
  // A summary row clears the main selection and leaves the group.
  TVF_TableViewMgr* manager = doc_->GetTableViewMgr();
  manager->SelectCells(TableView::kSummaryGridFlag, 2, 3);
  au::RunUntilIdle();
  EXPECT_FALSE(Table()->MainGrid()->Selection()->Range().IsValid());
  EXPECT_EQ(doc_->currentGroup, 2u);
  // Back in the main table: its selection stays (the summary's cleared selection reports an
  // empty record, which must not clear the main table in turn).
  ClickMainRow(4);
  EXPECT_EQ(doc_->currentGroup, 3u);
  EXPECT_TRUE(Table()->MainGrid()->Selection()->Range().IsValid());
  EXPECT_FALSE(Table()->SummaryGrid()->Selection()->Range().IsValid());
}

// The keys reach the main table through the table view: Down moves the selected row (and the
// current group) on; with Ctrl held the key is left to others.
TEST_F(TableViewTest, KeysMoveTheSelectedRow) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  ASSERT_NE(Table(), nullptr);
  ClickMainRow(3);
  ASSERT_EQ(doc_->currentGroup, 2u);
  MSG down{Table()->GetHandle(), WM_KEYDOWN, VK_DOWN, 1, 0, {0, 0}};
  EXPECT_TRUE(Table()->PreProcessMsg(down));
  au::RunUntilIdle();
  EXPECT_EQ(doc_->currentGroup, 3u);
  au::SetKeyState(VK_CONTROL, true);
  EXPECT_FALSE(Table()->PreProcessMsg(down));
  au::SetKeyState(VK_CONTROL, false);
  EXPECT_EQ(doc_->currentGroup, 3u);
}

// The host's copy message to the view puts the table's text on the clipboard: with row 2
// selected, its header line and that row, tab-separated.
TEST_F(TableViewTest, TheCopyMessageCopiesTheSelectedRowsAsText) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  ClickMainRow(2);
  ASSERT_EQ(quellmar::SendViewMessage(host_.framework(), docView_, 0x80010008), S_OK);
  std::wstring text;
  ASSERT_TRUE(OpenClipboard(nullptr));
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    text = static_cast<const WCHAR*>(GlobalLock(data));
    GlobalUnlock(data);
  }
  CloseClipboard();
  const size_t firstEnd = text.find(L"\r\n");
  ASSERT_NE(firstEnd, std::wstring::npos) << quellmar::Narrow(text);
  EXPECT_EQ(text.substr(0, 9), L"\tTimeDate");
  EXPECT_EQ(text.substr(firstEnd + 2, 2), L"2\t");
  EXPECT_EQ(text.find(L"\r\n", firstEnd + 2) + 2, text.size()) << "one row only";
}

// "Add to Tabulon" with one main row selected: the worksheet gets, from its row 1, the header
// line and that row only (row headers in column 0); a second copy goes below the first, one
// empty row between. Without a selection every row of both tables is copied.
TEST_F(TableViewTest, AddToTabulonCopiesTheSelectedRows) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  ClickMainRow(4);
  view_->CmAddToTabulon();
  quellmar::tabulon::Tabulon* sheet = recording_->GetTabulon(false);
  ASSERT_NE(sheet, nullptr);
  auto cell = [&](LONG row, LONG column) {
    IORVString* text = nullptr;
    sheet->GetCellText(0, 0, row, column, &text);
    ORV::String value;
    value.Attach(text);
    return std::wstring(value.c_str());
  };
  EXPECT_EQ(cell(0, 1), L"");
  EXPECT_EQ(cell(1, 1), L"TimeDate");
  EXPECT_EQ(cell(2, 0), L"4");
  EXPECT_EQ(cell(3, 0), L"");
  EXPECT_EQ(sheet->UsedRange().lastRow, 2);
  ClickMainRow(7);
  view_->CmAddToTabulon();
  EXPECT_EQ(cell(4, 1), L"TimeDate");
  EXPECT_EQ(cell(5, 0), L"7");
  EXPECT_EQ(sheet->UsedRange().lastRow, 5);
}

// A double-clicked header opens the Format Column dialog, except for First Cycle, Last Cycle and
// Used; a single click opens nothing; OK with new figures changes the column's format.
TEST_F(TableViewTest, HeaderDoubleClickFormatsTheColumn) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  Pressora::BPTableViewData* data = doc_->tableData;
  ASSERT_NE(data, nullptr);
  int32_t timeColumn = -1, usedColumn = -1;
  for (int32_t c = 1; c < 25; ++c) {
    if (data->VisibleKind(c) == 0) timeColumn = c;
    if (data->VisibleKind(c) == 18) usedColumn = c;
  }
  ASSERT_GT(timeColumn, 0);
  ASSERT_GT(usedColumn, 0);
  au::ClearShownDialogs();
  view_->CellActivated(8 | 1, TableView::MakeCellAddress(timeColumn, 0));
  view_->CellActivated(8 | 2, TableView::MakeCellAddress(usedColumn, 0));
  EXPECT_TRUE(au::ShownDialogs().empty());
  au::PushDialogAnswer([](HWND dialog) {
    HWND edit = GetWindow(dialog, GW_CHILD);
    for (; edit; edit = GetWindow(edit, GW_HWNDNEXT)) {
      wchar_t name[16] = {};
      GetClassNameW(edit, name, 16);
      if (std::wstring(name) == L"Edit") break;
    }
    ASSERT_NE(edit, nullptr);
    au::SetEditText(edit, L"3");
    au::PressButton(dialog, IDOK);
  });
  view_->CellActivated(8 | 2, TableView::MakeCellAddress(timeColumn, 0));
  ASSERT_EQ(au::ShownDialogs().size(), 1u);
  ASSERT_NE(data->Formats().Find(0), nullptr);
  EXPECT_EQ(data->Formats().Find(0)->sigFigs, 3);
}

// The help button opens the Table view's topic of the module's help file through the host
// document's site; the window carries its own title, not the description the host shows.
TEST_F(TableViewTest, HelpOpensTheTableViewTopic) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  wchar_t title[64] = {};
  ::GetWindowTextW(view_->GetHandle(), title, 64);
  EXPECT_STREQ(title, L"Pressora TableViewEx");
  EXPECT_TRUE(host_.app().HelpTopics().empty());
  HWND help = au::FindControl(view_->GetHandle(), BPTableViewEx::kHelpId);
  ASSERT_NE(help, nullptr);
  RECT r{};
  ::GetClientRect(help, &r);
  au::Click(help, {r.right / 2, r.bottom / 2});
  au::RunUntilIdle();
  const auto topics = host_.app().HelpTopics();
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0].topic, L"bp_tableview");
  EXPECT_EQ(topics[0].file, L"PressoraHelp");
}

// ".csv" exactly goes to the CSV writer; "table.CSV" and ".txt" are tab-separated text.
TEST_F(TableViewTest, TheCsvExtensionTestIsCaseSensitive) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  const fs::path dir = testenv::TempDir();
  struct Case {
    const char* name;
    bool csv;
  } cases[] = {{"t.csv", true}, {"t.CSV", false}, {"t.txt", false}};
  for (const Case& c : cases) {
    ASSERT_EQ(view_->ExportTo((dir / c.name).wstring()), S_OK) << c.name;
    const std::string bytes = ReadBytes(dir / c.name);
    const std::string firstLine = bytes.substr(0, bytes.find('\r'));
    EXPECT_EQ(firstLine.find('\t') == std::string::npos, c.csv) << c.name << ": " << firstLine;
  }
}

// The cells' time texts follow the host's show-dates setting at once while the view is open, in
// the grid and in the export; the summary follows a changed analysis setting at the next refresh.
TEST_F(TableViewTest, TimeTextsAndTheSummaryFollowChangesWhileTheViewIsOpen) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  Pressora::BPTableViewData* data = doc_->tableData;
  ASSERT_NE(data, nullptr);
  const size_t groups = doc_->detector->groups.size();
  ASSERT_GT(groups, 2u);
  auto text = [&](DWORD flags, int32_t column, int32_t row) {
    ORV::String t;
    data->GetCellText(flags, TableView::MakeCellAddress(column, row), &t);
    return std::wstring(t.c_str() ? t.c_str() : L"");
  };
  int32_t timeColumn = -1, tauColumn = -1;
  for (int32_t c = 1; c < 25; ++c) {
    if (data->VisibleKind(c) == 0) timeColumn = c;
    if (text(0, c, 0).rfind(L"Tau", 0) == 0) tauColumn = c;
  }
  ASSERT_GT(timeColumn, 0);
  ASSERT_GT(tauColumn, 0);

  const std::wstring time = text(0, timeColumn, 2);
  ASSERT_FALSE(time.empty());
  recording_->SetShowDates(true);
  const std::wstring dated = text(0, timeColumn, 2);
  ASSERT_GT(dated.size(), time.size() + 1);
  EXPECT_EQ(dated.substr(dated.size() - time.size() - 1), L" " + time);
  const fs::path file = fs::path(testenv::TempDir()) / "dated.txt";
  ASSERT_EQ(view_->ExportTo(file.wstring()), S_OK);
  EXPECT_NE(ReadBytes(file).find("\t" + quellmar::Narrow(dated) + "\t"), std::string::npos);
  view_->Refresh();
  EXPECT_EQ(text(TableView::kSummaryGridFlag, timeColumn, 4), std::to_wstring(groups));
  recording_->SetShowDates(false);
  EXPECT_EQ(text(0, timeColumn, 2), time);

  // Each statistic as the column's cell texts give it.
  auto summaryOfCells = [&](int32_t column) {
    Pressora::SummaryAccumulator a;
    for (size_t r = 1; r <= groups; ++r) a.Add(text(0, column, static_cast<int32_t>(r)).c_str());
    return a.Result();
  };
  const std::wstring tauBefore = text(TableView::kSummaryGridFlag, tauColumn, 1);
  doc_->Settings().tauFitEnd = 2.0;
  view_->Refresh();
  EXPECT_EQ(doc_->detector->groups.size(), groups);
  const Pressora::SummaryStats cells = summaryOfCells(tauColumn);
  const Pressora::SummaryStats& shown = data->Summary()[static_cast<size_t>(tauColumn - 1)];
  EXPECT_EQ(shown.count, cells.count);
  EXPECT_EQ(shown.average, cells.average);
  EXPECT_NE(text(TableView::kSummaryGridFlag, tauColumn, 1), tauBefore);
}

// A view opened again shows the summary it showed; once the source data changed and the
// analysis ran again (as many groups), the summary is that of the new cells, not the one kept.
TEST_F(TableViewTest, TheSummaryFollowsANewRunOverChangedData) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  Pressora::BPTableViewData* data = doc_->tableData;
  ASSERT_NE(data, nullptr);
  auto text = [&](DWORD flags, int32_t column, int32_t row) {
    ORV::String t;
    data->GetCellText(flags, TableView::MakeCellAddress(column, row), &t);
    return std::wstring(t.c_str() ? t.c_str() : L"");
  };
  const int32_t column = 2;  // the first measurement after TimeDate
  ASSERT_NE(data->VisibleKind(column), 0);
  const size_t groups = doc_->detector->groups.size();
  const std::wstring before = text(TableView::kSummaryGridFlag, column, 1);

  view_->Refresh();
  EXPECT_EQ(text(TableView::kSummaryGridFlag, column, 1), before);

  const LONG channel = doc_->Settings().sourceChannel;
  std::vector<float> samples = recording_->Samples(0, channel);
  ASSERT_FALSE(samples.empty());
  for (float& v : samples) v = v * 1.25f + 3.0f;
  recording_->SetSamples(0, channel, std::move(samples));
  au::RunUntilIdle();
  doc_->RunAnalysis(false);
  au::RunUntilIdle();
  view_->Refresh();
  ASSERT_EQ(doc_->detector->groups.size(), groups);  // as many groups: only the run tells them apart
  Pressora::SummaryAccumulator cells;
  for (size_t r = 1; r <= groups; ++r) cells.Add(text(0, column, static_cast<int32_t>(r)).c_str());
  const Pressora::SummaryStats& shown = data->Summary()[static_cast<size_t>(column - 1)];
  EXPECT_EQ(shown.count, cells.Result().count);
  EXPECT_EQ(shown.average, cells.Result().average);
  EXPECT_NE(text(TableView::kSummaryGridFlag, column, 1), before);
}

// The options dialog's summary box switches the summary table off and on again.
TEST_F(TableViewTest, OptionsSwitchTheSummary) {
  REQUIRE_RECORDINGS();
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  ASSERT_TRUE(IsWindowVisible(Table()->SummaryGrid()->GetHandle()));
  for (bool shown : {false, true}) {
    au::PushDialogAnswer([shown](HWND dialog) {
      au::SetChecked(dialog, Pressora::TableViewOptionsDialog::kSummaryBox, shown);
      au::PressButton(dialog, IDOK);
    });
    view_->CmOptions();
    au::RunUntilIdle();
    EXPECT_EQ(doc_->Settings().showSummary, shown);
    EXPECT_EQ(IsWindowVisible(Table()->SummaryGrid()->GetHandle()) != FALSE, shown);
  }
}

// The view's picture of each recording at 96 and 144 DPI: rows of the main table, the summary's
// rows and the buttons, none overlapping.
class TablePictures : public TableViewTest, public ::testing::WithParamInterface<int> {};

TEST_P(TablePictures, PrimeLvAndArterial) {
  REQUIRE_RECORDINGS();
  const int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  for (bool arterial : {false, true}) {
    SCOPED_TRACE(arterial ? "03700181" : "prime_lv");
    Ref<RecordingDocument> recording =
        arterial ? Document(Import("arterial/03700181", {L"ABP"}), L"03700181") : PrimeLv();
    ASSERT_NE(OpenAnalysed(recording, arterial), nullptr);
    TableView::TVF_TableView* table = Table();
    ASSERT_NE(table, nullptr);
    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(view_->GetHandle(), &s));
    Keep(s, std::string("table_") + (arterial ? "03700181" : "prime_lv") + "_" + std::to_string(dpi));
    // The main grid sits above the summary grid, which ends above the buttons.
    const owl::TRect main = table->MainGrid()->GetWindowRect();
    const owl::TRect summary = table->SummaryGrid()->GetWindowRect();
    EXPECT_LE(main.bottom, summary.top);
    RECT button{};
    GetWindowRect(au::FindControl(view_->GetHandle(), BPTableViewEx::kExportId), &button);
    EXPECT_LE(summary.bottom, button.top);
    // The buttons are inside the view and below the table.
    RECT view{};
    GetWindowRect(view_->GetHandle(), &view);
    EXPECT_LE(button.bottom, view.bottom);
    EXPECT_EQ(button.bottom - button.top, MulDiv(23, dpi, 96));
    // The summary shows its header and all four rows.
    const int rowHeight = table->SummaryGrid()->Pane()->RowHeight();
    EXPECT_GE(table->SummaryGrid()->Pane()->Height(), 4 * rowHeight);
    // Rows are high enough for the cell font.
    EXPECT_GT(rowHeight, table->MainGrid()->CellFontHeight());
    host_.workspace().CloseView(docView_);
    view_ = nullptr;
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, TablePictures, ::testing::Values(96, 144));

// A view open while the display's DPI changes is laid out again as one opened at the new DPI:
// its frame, the buttons and their font, the table's fonts, rows, row numbers and columns.
TEST_F(TableViewTest, AViewOpenWhileTheDpiChangesLooksAsOneOpenedAtTheNewDpi) {
  REQUIRE_RECORDINGS();
  // Frame width and height; view width and height; the Export button's left, top and height
  // in the view; its font's height; the main table's header and cell font heights, row height,
  // row-number width and second column's width; the summary's top in the table.
  auto measure = [&] {
    RECT frame{}, view{}, button{};
    auto views = host_.workspace().Views();
    GetWindowRect(views.back().frame->frame_window(), &frame);
    GetWindowRect(view_->GetHandle(), &view);
    HWND exportButton = au::FindControl(view_->GetHandle(), BPTableViewEx::kExportId);
    GetWindowRect(exportButton, &button);
    LOGFONTW font{};
    GetObjectW(reinterpret_cast<HFONT>(SendMessageW(exportButton, WM_GETFONT, 0, 0)), sizeof font, &font);
    TVF_Grid::EventGridControl* grid = Table()->MainGrid();
    return std::vector<long>{frame.right - frame.left,
                             frame.bottom - frame.top,
                             view.right - view.left,
                             view.bottom - view.top,
                             button.left - view.left,
                             button.top - view.top,
                             button.bottom - button.top,
                             font.lfHeight,
                             grid->HeaderFontHeight(),
                             grid->CellFontHeight(),
                             grid->Pane()->RowHeight(),
                             grid->RowNumbers()->GetWindowRect().Width(),
                             grid->Pane()->Column(1)->width,
                             Table()->SummaryGrid()->GetWindowRect().top - Table()->GetWindowRect().top};
  };
  pl::SetDisplayDpi(144, 144);
  ASSERT_NE(OpenAnalysed(PrimeLv(), false), nullptr);
  const auto opened = measure();
  host_.workspace().CloseView(docView_);
  view_ = nullptr;
  pl::SetDisplayDpi(96, 96);
  au::RunUntilIdle();
  LONG id = 0;
  for (auto& c : host_.framework().Classes())
    if (c.name == L"Pressora Table View") id = c.id;
  ASSERT_EQ(host_.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(recording_.get())), S_OK);
  au::RunUntilIdle();
  view_ = dynamic_cast<BPTableViewEx*>(owl::GetWindowPtr(host_.workspace().Views().back().frame->view_window()));
  ASSERT_NE(view_, nullptr);
  const auto before = measure();
  EXPECT_NE(before[8], opened[8]) << "the fonts differ between the two DPIs";
  pl::SetDisplayDpi(144, 144);
  au::RunUntilIdle();
  EXPECT_EQ(measure(), opened) << "after the change, and opened at 144 DPI";
  pl::Surface s;
  ASSERT_TRUE(pl::CaptureWindow(view_->GetHandle(), &s));
  Keep(s, "table_dpi_change_144");
}

}  // namespace
