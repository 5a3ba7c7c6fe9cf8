// The table view window over the real manager and a client table in a headless frame: the
// text of the tables for each combination of selections, the CSV bytes (separators, quoting,
// Latin-1 with "?"), the all-or-nothing file, a failed export, the wheel, column moves, the
// summary switched off, and the subscriptions to the host document.
#include <gtest/gtest.h>

#include <cwchar>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/automation_gdi.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/regional.h>
#include <pl/clipboard.h>

#include "foundation/locale/localeinfo.h"
#include "framework/services/host_services.h"
#include "support/host_test.h"
#include "support/test_env.h"
#include "tableview/manager/table_view_mgr.h"
#include "tableview/renderer/tvf_renderer.h"
#include "tableview/view/tvf_table_view.h"
#include "workspace.h"

namespace {

using TableView::TVF_TableView;
namespace au = pl::automation;
namespace fs = std::filesystem;

// The client: a main table of `mainRows` rows (row 0 included) and a summary of 3 rows, over
// `columns` columns; texts "m<row>.<column>" and "s<row>.<column>", headers "H<column>", row
// headers "R<row>"; single cells can be given other texts.
struct Client final : ITableDataManager, ITableStoredRowInfo, ITableUserActionHandler {
  int32_t columns = 3;
  int32_t mainRows = 4;
  std::map<int64_t, std::wstring> texts;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == iid_of<ITableStoredRowInfo>::value) {
      *out = static_cast<ITableStoredRowInfo*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetCellText(DWORD flags, int64_t cell, ORV::String* text) noexcept override {
    const int32_t c = TableView::CellColumn(cell);
    const int32_t r = TableView::CellRow(cell);
    const bool summary = (flags & TableView::kSummaryGridFlag) != 0;
    std::wstring t;
    const auto it = texts.find(cell);
    if (!summary && it != texts.end())
      t = it->second;
    else if (r == 0)
      t = c == 0 ? L"" : L"H" + std::to_wstring(c);
    else if (c == 0)
      t = L"R" + std::to_wstring(r);
    else
      t = (summary ? L"s" : L"m") + std::to_wstring(r) + L"." + std::to_wstring(c);
    *text = ORV::String::StringFromWString(t);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCellKind(DWORD, int64_t cell, DWORD* kind) noexcept override {
    *kind = TableView::CellRow(cell) == 0 && TableView::CellColumn(cell) > 0 ? TableView::kCellKindColumnHeader : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetColumns(DWORD, int32_t* count) noexcept override {
    *count = columns;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAuxText(DWORD, ORV::String*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetTableTitle(DWORD, ORV::String*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetRowCount(DWORD flags, int32_t* count) noexcept override {
    *count = (flags & TableView::kSummaryGridFlag) ? 3 : mainRows;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SelectionChanged(DWORD, const TableView::SelectionRange*, int32_t) noexcept override {
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CellActivated(DWORD, int64_t) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE CellEdited(DWORD, int64_t, const ORV::String*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE ActionRequest(DWORD, int32_t, int64_t, int32_t) noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE FollowLatestChanged(DWORD, VARIANT_BOOL) noexcept override { return S_OK; }
};

// A host document whose subject records who subscribes to it and who detaches; its containing
// object answers another host document (a chain of two).
struct HostDocument final : IZELHostDocument, ISubject {
  std::multiset<std::pair<IObserver*, DWORD>> subscriptions;
  std::vector<IObserver*> detached;
  HostDocument* parent = nullptr;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == iid_of<ISubject>::value) {
      *out = static_cast<ISubject*>(this);
      return S_OK;
    }
    if (iid == IID_IUnknown || iid == iid_of<IZELHostDocument>::value) {
      *out = static_cast<IZELHostDocument*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
#define T48_RESERVED(n) \
  HRESULT STDMETHODCALLTYPE Reserved_##n() noexcept override { return E_NOTIMPL; }
  T48_RESERVED(03) T48_RESERVED(04) T48_RESERVED(08) T48_RESERVED(09) T48_RESERVED(10) T48_RESERVED(11)
  T48_RESERVED(12) T48_RESERVED(13) T48_RESERVED(14) T48_RESERVED(15) T48_RESERVED(16) T48_RESERVED(17)
  T48_RESERVED(18)
#undef T48_RESERVED
  HRESULT STDMETHODCALLTYPE GetDocumentSite(IUnknown** site) noexcept override {
    *site = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetParentObject(IUnknown** object) noexcept override {
    *object = parent ? static_cast<IZELHostDocument*>(parent) : nullptr;
    return parent ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentObject(IKymarDocument** out, LPARAM, LPARAM) noexcept override {
    *out = document;
    if (!document) return E_NOTIMPL;
    document->AddRef();
    return S_OK;
  }
  IKymarDocument* document = nullptr;  // the recording it stands for (not held), or none
  HRESULT STDMETHODCALLTYPE CreateHostObject(DWORD, IUnknown** object) noexcept override {
    *object = nullptr;
    return E_INVALIDARG;
  }
  // ISubject
  HRESULT STDMETHODCALLTYPE Notify(DWORD, const void*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Attach(IObserver*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Detach(IObserver* observer) noexcept override {
    detached.push_back(observer);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SubscribeEvent(IObserver* observer, DWORD value, DWORD) noexcept override {
    subscriptions.insert({observer, value});
    return S_OK;
  }
};

class Frame final : public owl::TWindow {
 public:
  Frame() : owl::TWindow(static_cast<owl::TWindow*>(nullptr), L"table frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.W = 700;
    Attr.H = 500;
  }
};

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

class TableViewTest : public testsupport::HostTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    pl::SetVirtualClock(true);
    TVF_TableView::RegisterMaker();
    host.parent = &outer;
    ASSERT_TRUE(frame.Create());
    ASSERT_EQ(TVF_TableViewMgr::Create(&manager), S_OK);
    ASSERT_EQ(manager->CreateView(0x27A, frame.GetHandle(), &host, nullptr, &client, &client, &client, nullptr), S_OK);
    manager->MoveView(0, 0, 0, 680, 460, 60, 100, 100);
    au::RunUntilIdle();
    std::wcscpy(separatorKept, LocaleInfo::Instance().listSeparator);
  }
  void TearDown() override {
    std::wcscpy(LocaleInfo::Instance().listSeparator, separatorKept);
    if (manager) manager->Release();
    manager = nullptr;
    au::ResetClipboard();
    HostTest::TearDown();
    // The module's cached host services belong to this host.
    ForgetHostServices();
  }
  TVF_TableView* View() { return view ? view : view = FindView(); }
  TVF_TableView* FindView() {
    for (HWND child = GetWindow(frame.GetHandle(), GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT))
      if (auto* v = dynamic_cast<TVF_TableView*>(owl::GetWindowPtr(child))) return v;
    return nullptr;
  }
  // Selects main (or summary) rows [first, end).
  void SelectRows(bool summary, int32_t first, int32_t end) {
    manager->SelectCells(summary ? TableView::kSummaryGridFlag : 0, first, end);
  }
  std::wstring Clipboard() {
    EXPECT_EQ(View()->CopyToClipboard(), S_OK);
    std::wstring text;
    if (OpenClipboard(nullptr)) {
      if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
        text = static_cast<const WCHAR*>(GlobalLock(data));
        GlobalUnlock(data);
      }
      CloseClipboard();
    }
    return text;
  }
  HRESULT Export(const fs::path& path) {
    const ORV::String target(path.wstring().c_str());
    return manager->ExportCsv(0, &target);
  }

  Client client;
  HostDocument host;
  HostDocument outer;
  Frame frame;
  TVF_TableViewMgr* manager = nullptr;
  TVF_TableView* view = nullptr;
  WCHAR separatorKept[8] = {};
};

const std::wstring kMainBlock = L"\tH1\tH2\r\nR1\tm1.1\tm1.2\r\nR2\tm2.1\tm2.2\r\nR3\tm3.1\tm3.2\r\n";
const std::wstring kSummaryBlock = L"\tH1\tH2\r\nR1\ts1.1\ts1.2\r\nR2\ts2.1\ts2.2\r\n";

// The clipboard text for each combination of selections (0x27A: whole rows, row and column
// headers): every main row and then "\n" and the summary; a main selection alone; a summary
// selection alone, without the "\n"; both selections.
TEST_F(TableViewTest, ClipboardTextForEachCombinationOfSelections) {
  ASSERT_NE(View(), nullptr);
  struct Case {
    int32_t mainFirst, mainEnd, summaryFirst, summaryEnd;
    std::wstring text;
  };
  const Case cases[] = {
      {0, 0, 0, 0, kMainBlock + L"\n" + kSummaryBlock},
      {2, 4, 0, 0, L"\tH1\tH2\r\nR2\tm2.1\tm2.2\r\nR3\tm3.1\tm3.2\r\n"},
      {0, 0, 2, 3, L"\tH1\tH2\r\nR2\ts2.1\ts2.2\r\n"},
      {1, 2, 1, 2, L"\tH1\tH2\r\nR1\tm1.1\tm1.2\r\n\n\tH1\tH2\r\nR1\ts1.1\ts1.2\r\n"},
  };
  for (const Case& c : cases) {
    View()->ClearSelection(false);
    View()->ClearSelection(true);
    if (c.mainEnd) SelectRows(false, c.mainFirst, c.mainEnd);
    if (c.summaryEnd) SelectRows(true, c.summaryFirst, c.summaryEnd);
    EXPECT_EQ(Clipboard(), c.text) << c.mainFirst << " " << c.summaryFirst;
  }
}

// A selection that reaches past the last row copies the data rows and no line beyond them.
TEST_F(TableViewTest, SelectionPastTheEndCopiesNoExtraRow) {
  ASSERT_NE(View(), nullptr);
  View()->SetSelection(false, 2, 40, 1, 3);
  EXPECT_EQ(Clipboard(), L"\tH1\tH2\r\nR2\tm2.1\tm2.2\r\nR3\tm3.1\tm3.2\r\n");
}

// A busy clipboard: the message, and the clipboard keeps what it held.
TEST_F(TableViewTest, BusyClipboardIsReportedAndLeftAlone) {
  ASSERT_NE(View(), nullptr);
  au::SetClipboardBusy(true);
  au::PushMessageBoxAnswer(IDOK, L"Unable to copy to clipboard at present");
  EXPECT_EQ(View()->CopyToClipboard(), S_OK);
  EXPECT_EQ(au::PendingMessageBoxAnswers(), 0);
  au::SetClipboardBusy(false);
}

// CSV bytes with "," and with ";": cells holding the separator, a quote or a line break are
// quoted (quotes doubled), every other cell stays as it is; ISO 8859-1 without a byte-order
// mark, and a character beyond U+00FF (a UTF-16 pair: one character) becomes "?" instead of
// ending the file.
TEST_F(TableViewTest, CsvBytesForBothSeparators) {
  ASSERT_NE(View(), nullptr);
  client.texts[TableView::MakeCellAddress(1, 1)] = L"a,b";
  client.texts[TableView::MakeCellAddress(2, 1)] = L"x;y";
  client.texts[TableView::MakeCellAddress(1, 2)] = L"say \"hi\"";
  client.texts[TableView::MakeCellAddress(2, 2)] = L"two\nlines";
  client.texts[TableView::MakeCellAddress(1, 3)] = L"\u00B5mol \u03A9 end";
  // A UTF-16 pair is one character ("?"), a lone half one as well.
  client.texts[TableView::MakeCellAddress(2, 3)] = std::wstring(L"p\xD83D\xDE00q") + static_cast<wchar_t>(0xDC00);
  struct Case {
    const wchar_t* separator;
    std::string bytes;
  };
  const std::string summary = "\n,H1,H2\r\nR1,s1.1,s1.2\r\nR2,s2.1,s2.2\r\n";
  std::string semicolonSummary = summary;
  for (char& ch : semicolonSummary)
    if (ch == ',') ch = ';';
  const Case cases[] = {
      {L",", ",H1,H2\r\nR1,\"a,b\",x;y\r\nR2,\"say \"\"hi\"\"\",\"two\nlines\"\r\nR3,\xB5mol ? end,p?q?\r\n" + summary},
      {L";", ";H1;H2\r\nR1;a,b;\"x;y\"\r\nR2;\"say \"\"hi\"\"\";\"two\nlines\"\r\nR3;\xB5mol ? end;p?q?\r\n" +
                 semicolonSummary},
  };
  for (const Case& c : cases) {
    std::wcscpy(LocaleInfo::Instance().listSeparator, c.separator);
    const fs::path file = fs::path(testenv::TempDir()) / "table.csv";
    ASSERT_EQ(Export(file), S_OK);
    EXPECT_EQ(ReadBytes(file), c.bytes);
  }
}

// A failed export is told to the user and leaves what is at the chosen name as it was (here a
// folder of that name, which the finished file cannot replace); no temporary file is left
// behind. A missing file name (cancelled dialog) gives E_FAIL and writes nothing.
TEST_F(TableViewTest, FailedExportIsReportedAndKeepsWhatWasThere) {
  ASSERT_NE(View(), nullptr);
  const fs::path folder = fs::path(testenv::TempDir()) / "out";
  const fs::path taken = folder / "table.csv";
  fs::create_directories(taken);
  { std::ofstream(taken / "inside.txt", std::ios::binary) << "old contents"; }
  au::PushMessageBoxAnswer(IDOK, L"Unable to write the file");
  EXPECT_TRUE(FAILED(Export(taken)));
  EXPECT_EQ(au::PendingMessageBoxAnswers(), 0) << "the failure was not shown";
  EXPECT_EQ(ReadBytes(taken / "inside.txt"), "old contents");
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1) << "a temporary file was left";

  au::PushFileDialogCancel(L"Export to CSV file");
  EXPECT_EQ(manager->ExportCsv(0, nullptr), E_FAIL);
  EXPECT_EQ(std::distance(fs::directory_iterator(folder), fs::directory_iterator()), 1);
}

// The all-or-nothing writer: a new file and a replaced one hold exactly the bytes; a folder
// that does not exist is a failure.
TEST(TableExportFile, WritesWholeFilesOrNothing) {
  const fs::path dir = testenv::TempDir();
  EXPECT_EQ(TableView::WriteFileReplacing((dir / "a.csv").wstring(), std::string("x\0y", 3)), S_OK);
  EXPECT_EQ(ReadBytes(dir / "a.csv"), std::string("x\0y", 3));
  EXPECT_EQ(TableView::WriteFileReplacing((dir / "a.csv").wstring(), "second"), S_OK);
  EXPECT_EQ(ReadBytes(dir / "a.csv"), "second");
  EXPECT_TRUE(FAILED(TableView::WriteFileReplacing((dir / "no" / "b.csv").wstring(), "z")));
  EXPECT_FALSE(fs::exists(dir / "no"));
}

TEST(TableExportFile, CsvCellsAndLatin1) {
  struct Case {
    std::wstring cell, separator, quoted;
  };
  const Case cases[] = {
      {L"12.5", L",", L"12.5"},        {L"a,b", L",", L"\"a,b\""},   {L"a,b", L";", L"a,b"},
      {L"a;b", L";", L"\"a;b\""},      {L"q\"", L",", L"\"q\"\"\""}, {L"r\rs", L",", L"\"r\rs\""},
      {L"", L",", L""},                {L"a\tb", L"\t", L"\"a\tb\""},
  };
  for (const Case& c : cases) EXPECT_EQ(TableView::QuoteCsvCell(c.cell, c.separator), c.quoted) << c.cell.size();
  EXPECT_EQ(TableView::ToLatin1Bytes(L"\u00E9\u00FF\u0100x\U0001F600y"), "\xE9\xFF?x?y");
}

// A wheel step of +120 scrolls the main table up one row, -120 down one; 60 does not scroll.
TEST_F(TableViewTest, WheelScrollsTheMainTableByRows) {
  client.mainRows = 200;
  manager->UpdateColumns(0);
  au::RunUntilIdle();
  ASSERT_NE(View(), nullptr);
  TVF_Grid::GridPane* pane = View()->MainGrid()->Pane();
  ASSERT_EQ(pane->RowCount(), 199);
  ASSERT_GT(pane->VisibleRows(), 5);
  View()->SetTopRow(false, 10);
  ASSERT_EQ(pane->TopRow(), 9);
  const struct {
    int delta;
    int top;
  } steps[] = {{120, 8}, {60, 8}, {-120, 9}, {-240, 11}};
  for (const auto& s : steps) {
    SendMessageW(View()->GetHandle(), WM_MOUSEWHEEL, MAKEWPARAM(0, static_cast<WORD>(s.delta)), MAKELPARAM(10, 10));
    EXPECT_EQ(pane->TopRow(), s.top) << s.delta;
  }
}

// Print and Print Preview choose the grids by their selections: a main selection prints only
// its rows, a summary selection prints the summary alone (after the main selection when both
// have one), no selection or print all (0x100) prints both, and a hidden summary never prints.
// The printouts are told apart by their pages: the main table's 300 rows, its 150 selected
// rows and the summary's rows take three different numbers of pages.
TEST_F(TableViewTest, PrintAndPreviewChooseTheGridsBySelection) {
  pl::automation::SetPrintOutputFolder(fs::path(testenv::TempDir()).wstring());
  client.mainRows = 300;
  manager->UpdateColumns(0);
  au::RunUntilIdle();
  ASSERT_NE(View(), nullptr);
  auto& service = host_.print_service();
  auto select = [&](DWORD options, bool mainSelected, bool summarySelected) {
    manager->SetViewOptions(options);
    View()->ClearSelection(false);
    View()->ClearSelection(true);
    if (mainSelected) SelectRows(false, 100, 250);
    if (summarySelected) SelectRows(true, 1, 2);
    au::RunUntilIdle();
  };
  // The pages of each printout of one Print that is to make `printouts` of them (each asks
  // the print dialog once).
  auto print = [&](size_t printouts) {
    const size_t before = service.Jobs().size();
    for (size_t i = 0; i < printouts; ++i) au::PushPrintDialogAnswer({});
    EXPECT_EQ(View()->Print(), S_OK);
    EXPECT_EQ(au::PendingPrintDialogAnswers(), 0);
    std::vector<int> pages;
    const auto jobs = service.Jobs();
    for (size_t i = before; i < jobs.size(); ++i) pages.push_back(jobs[i].pages);
    return pages;
  };
  select(0x278, false, false);
  const std::vector<int> whole = print(1);
  select(0x278, true, false);
  const std::vector<int> selected = print(1);
  ASSERT_EQ(whole.size(), 1u);
  ASSERT_EQ(selected.size(), 1u);
  const int w = whole[0], m = selected[0], s = 1;
  ASSERT_GT(w, m);
  ASSERT_GT(m, s);

  struct Case {
    const char* what;
    DWORD options;
    bool mainSelected;
    bool summarySelected;
    std::vector<int> printed;  // pages of each printout
  };
  const Case cases[] = {
      {"no selection", 0x27A, false, false, {w, s}},
      {"a main selection", 0x27A, true, false, {m}},
      {"a summary selection", 0x27A, false, true, {s}},
      {"both selections", 0x27A, true, true, {m, s}},
      {"print all", 0x27A | TableView::kOptionPrintAll, true, true, {w, s}},
      {"the summary hidden", 0x278, false, false, {w}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    select(c.options, c.mainSelected, c.summarySelected);
    EXPECT_EQ(print(c.printed.size()), c.printed);
    // The preview shows the same printouts; it keeps the pages of the last one.
    EXPECT_EQ(View()->PrintPreview(), S_OK);
    EXPECT_EQ(static_cast<int>(service.PreviewPages().size()), c.printed.back());
  }
}

// Without the summary option the summary grid is hidden and its selection cleared; a copy then
// holds the main block only.
TEST_F(TableViewTest, OptionsWithoutTheSummaryHideIt) {
  ASSERT_NE(View(), nullptr);
  SelectRows(true, 1, 2);
  manager->SetViewOptions(0x278);
  au::RunUntilIdle();
  EXPECT_FALSE(IsWindowVisible(View()->SummaryGrid()->GetHandle()));
  EXPECT_FALSE(View()->SummaryGrid()->Selection()->Range().IsValid());
  EXPECT_EQ(Clipboard(), kMainBlock);
}

// A column header dropped on another column moves the column only with option 0x10.
TEST_F(TableViewTest, ColumnDragMovesOnlyWithReorderOption) {
  ASSERT_NE(View(), nullptr);
  manager->SetViewOptions(0x27A & ~TableView::kOptionColumnReorder);
  const std::vector<int32_t> order = manager->DisplayOrder();
  View()->MainGrid()->OnColumnMoved({1, 1}, {3, 1});
  au::RunUntilIdle();
  EXPECT_EQ(manager->DisplayOrder(), order);
  manager->SetViewOptions(0x27A | TableView::kOptionColumnReorder);
  View()->MainGrid()->OnColumnMoved({1, 1}, {3, 1});
  au::RunUntilIdle();
  EXPECT_NE(manager->DisplayOrder(), order);
}

// The view subscribes to the host document once, however long the chain of containing objects
// is, and every subscription goes when the view is destroyed.
TEST_F(TableViewTest, SubscribesToTheHostDocumentOnceAndLeavesAtTheEnd) {
  ASSERT_NE(View(), nullptr);
  ASSERT_FALSE(host.subscriptions.empty());
  std::set<IObserver*> observers;
  for (const auto& [observer, value] : host.subscriptions) {
    observers.insert(observer);
    EXPECT_EQ(host.subscriptions.count({observer, value}), 1u) << "value " << value << " subscribed twice";
  }
  EXPECT_EQ(observers.size(), 1u);
  EXPECT_TRUE(outer.subscriptions.empty());
  manager->DestroyView();
  view = nullptr;
  ASSERT_EQ(host.detached.size(), 1u);
  EXPECT_EQ(host.detached[0], *observers.begin());
}

}  // namespace

namespace {

// The channel titles the grids choose from: one per channel of the host's recording, and channel
// 0's empty title when it has none.
TEST_F(TableViewTest, ChannelTitlesOnePerChannelAndChannelZerosWithoutChannels) {
  ASSERT_NE(View(), nullptr);
  quellmar::Ref<quellmar::RecordingDocument> recording = host_.workspace().MakeRecording(L"titles");
  host.document = static_cast<IKymarDocument*>(recording.get());
  auto titles = [&](bool summary) {
    std::vector<std::pair<int32_t, std::wstring>> all;
    for (const auto& [index, title] : (summary ? View()->SummaryGrid() : View()->MainGrid())->ChoiceTexts())
      all.emplace_back(index, title.c_str());
    return all;
  };
  using Titles = std::vector<std::pair<int32_t, std::wstring>>;
  View()->ReloadChannelTitles();
  EXPECT_EQ(titles(false), (Titles{{0, L""}}));
  EXPECT_EQ(titles(true), (Titles{{0, L""}}));
  recording->AddChannel(quellmar::ChannelSpec{L"LVP", L"mmHg"});
  recording->AddChannel(quellmar::ChannelSpec{L"ECG", L"mV"});
  View()->ReloadChannelTitles();
  EXPECT_EQ(titles(false), (Titles{{0, L"LVP"}, {1, L"ECG"}}));
  EXPECT_EQ(titles(true), (Titles{{0, L"LVP"}, {1, L"ECG"}}));
  host.document = nullptr;
}

// Making and destroying the view leaves no window and no GDI object behind, with the snap bar
// (0x200) and without it.
TEST_F(TableViewTest, DestroyingTheViewLeavesNothingBehind) {
  for (DWORD options : {0x07Au, 0x27Au}) {
    SCOPED_TRACE(options);
    manager->DestroyView();
    view = nullptr;
    au::RunUntilIdle();
    const int windows = au::LiveWindowCount();
    const size_t gdi = pl::GetLiveGdiObjectCount();
    ASSERT_EQ(manager->CreateView(options, frame.GetHandle(), &host, nullptr, &client, &client, &client, nullptr), S_OK);
    manager->MoveView(0, 0, 0, 680, 460, 60, 100, 100);
    au::RunUntilIdle();
    manager->DestroyView();
    au::RunUntilIdle();
    EXPECT_EQ(au::LiveWindowCount(), windows);
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), gdi);
  }
}

}  // namespace
