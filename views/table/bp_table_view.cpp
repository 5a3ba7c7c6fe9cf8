/*
 * Shows the document's table as a grid above a strip of four buttons, and acts on what the user
 * does in either. SetupWindow has the document's table manager create the grid, and CleanupWindow
 * destroys it; in between, the manager is looked up through the document at each use, so a missing
 * document or manager has to be allowed for. Settings are the shared state: the options dialog
 * writes them and Refresh carries them to the grid. In the other direction the grid calls the
 * ITableUserActionHandler methods, which turn a selected row into the current cycle and an
 * activated header cell into a number-format dialog.
 */
#include "views/table/bp_table_view.h"

#include <algorithm>
#include <map>
#include <memory>
#include <string>

#include <owl/uimetric.h>
#include <pl/commdlg.h>
#include <pl/shlobj.h>

#include "dialogs/sigfig_dialog.h"
#include "dialogs/table_options_dialog.h"
#include "document/doc/doc.h"
#include "foundation/resstring.h"
#include "framework/messages/message_ids.h"
#include "framework/services/host_wrappers.h"
#include "framework/view/view_strings.h"
#include "quellmar/print.h"
#include "tableview/manager/table_view_mgr.h"
#include "tableview/view/tvf_table_view.h"
#include "views/tabledata/bp_table_view_data.h"

namespace Pressora {

namespace {

using E = ZELEvents<BPTableViewEx>;

constexpr DWORD kMsgCopy = 0x80010008;
constexpr DWORD kMsgPrint = 0x8001000B;
constexpr DWORD kMsgPrintPreview = 0x8001000C;
constexpr UINT IDS_TABLE_HELP_HOVER = 3317;  // "Get Table View help"
constexpr UINT kHelpGlyph = 118;

HMODULE InstanceOf(owl::TModule* module) { return module ? module->GetHandle() : nullptr; }

// The result is always positive: 96 stands in when there is no screen device context or it reports
// nothing usable, so lengths scaled by it never collapse to zero or change sign.
int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// A length given at 96 DPI on the screen's resolution: the strip, the buttons, their font and
// the table's default widths grow with the display, as its fonts do.
int Scaled(int length) { return ::MulDiv(length, ScreenDpi(), 96); }

// The buttons' font at the screen's DPI, made on first use at that DPI and kept for the life of
// the process (the map is never destroyed: the module's statics have trivial destructors).
HFONT ButtonFont() {
  static auto* const fonts = new std::map<int, HFONT>;
  const int dpi = ScreenDpi();
  auto it = fonts->find(dpi);
  if (it == fonts->end()) {
    // The height grows with the resolution: 13 at 96 DPI, and at 144 DPI 13 x 144 / 96 = 19.5,
    // which MulDiv rounds to 20.
    const HFONT font = ::CreateFontW(::MulDiv(13, dpi, 96), 0, 0, 0, FW_NORMAL, FALSE, FALSE, FALSE, DEFAULT_CHARSET,
                                     OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY,
                                     DEFAULT_PITCH | FF_DONTCARE, L"Tahoma");
    // A failure is not stored in the map, so the next call tries again.
    if (!font) return nullptr;
    it = fonts->emplace(dpi, font).first;
  }
  return it->second;
}

// The button starts as a single pixel at the origin; EvSize gives it its real place and size.
owl::TButton* MakeButton(owl::TWindow* parent, int id, LPCWSTR text) {
  auto* button = new owl::TButton(parent, id, text, 0, 0, 1, 1, false);
  button->Attr.Style |= WS_CHILD | WS_VISIBLE | WS_TABSTOP | BS_CENTER;
  return button;
}

}  // namespace

ZEL_EVENT_TABLE(BPTableViewEx){
    ZELEventTableHeader(),
    E::Message<&BPTableViewEx::OnCopy>(&ZELConstId<kMsgCopy>),
    E::Message<&BPTableViewEx::OnPrint>(&ZELConstId<kMsgPrint>),
    E::Message<&BPTableViewEx::OnPrintPreview>(&ZELConstId<kMsgPrintPreview>),
    ZELEventTableEnd(),
};

DEFINE_RESPONSE_TABLE1(BPTableViewEx, BPViewBase)
  EV_WM_SIZE,
  EV_MESSAGE(WM_DPICHANGED_AFTERPARENT, EvDpiChangedAfterParent),
  EV_BN_CLICKED(BPTableViewEx::kOptionsId, CmOptions),
  EV_BN_CLICKED(BPTableViewEx::kExportId, CmExport),
  EV_BN_CLICKED(BPTableViewEx::kTabulonId, CmAddToTabulon),
  EV_BN_CLICKED(BPTableViewEx::kHelpId, CmHelp),
END_RESPONSE_TABLE;

const ORV::String& BPTableViewEx::Description() {
  static const ORV::String* const text = new ORV::String(L"Pressora Table View");
  return *text;
}

BPTableViewEx::BPTableViewEx(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                             IZELViewSite* site, owl::TModule* module, int)
    : BPViewBase(parent, viewClass, docView, site, kWindowTitle, module) {
  Attr.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
  export_ = MakeButton(this, kExportId, L"Export...");
  options_ = MakeButton(this, kOptionsId, L"Options...");
  tabulon_ = MakeButton(this, kTabulonId, L"Add to Tabulon");
  help_ = new ORVControls::TBmpTxtButton(this, ORV::String());
}

// Destroy is called while the object is still a BPTableViewEx, so this class's CleanupWindow runs
// and takes the grid down before the handler face it was given disappears.
BPTableViewEx::~BPTableViewEx() { Destroy(); }

// ---------------------------------------------------------------------------------------------
// The user-action face

HRESULT BPTableViewEx::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  // IUnknown is answered with the same pointer as the handler interface, which keeps the COM
  // identity stable. The cast matters because the class has several bases and the caller needs the
  // address of this one.
  if (iid == IID_IUnknown || iid == iid_of<ITableUserActionHandler>::value) {
    *out = static_cast<ITableUserActionHandler*>(this);
    AddRef();
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The count is kept but decides nothing: reaching zero in Release does not delete the view, whose
// lifetime belongs to its window.
ULONG BPTableViewEx::AddRef() noexcept { return static_cast<ULONG>(++refs_); }
ULONG BPTableViewEx::Release() noexcept { return static_cast<ULONG>(--refs_); }

HRESULT BPTableViewEx::SelectionChanged(DWORD flags, const TableView::SelectionRange* ranges, int32_t count) noexcept {
  // No selection: nothing to do. A grid whose selection was cleared reports one empty record;
  // taking that as a selection would clear the other grid's selection as well, so that
  // selecting in one table after the other left neither selected.
  if (count == 0 || !ranges || ranges[0].endRow <= ranges[0].firstRow) return 0;
  const bool fromMain = (flags & TableView::kMainGridId) != 0;
  if (TVF_TableViewMgr* manager = Manager())
    manager->GetManager()->SelectCells(fromMain ? TableView::kSummaryGridId : TableView::kMainGridId, 0, 0);
  // Only a single row of the main grid moves the current cycle, and only while selectionGuard is
  // off. Rows are half-open ranges and row 0 is the header, so firstRow 5 with endRow 6 means
  // cycle 4; a selection over several rows leaves the current cycle alone.
  if (fromMain && !selectionGuard && ranges[0].endRow == ranges[0].firstRow + 1 && ranges[0].firstRow >= 1) {
    if (Doc* doc = GetDoc()) {
      doc->SetCurrentCycle(static_cast<uint64_t>(ranges[0].firstRow - 1), false);
      doc->SelectCurrentCycle();
    }
  }
  return 0;
}

HRESULT BPTableViewEx::CellActivated(DWORD flags, int64_t cell) noexcept {
  if ((flags & 2) && TableView::CellRow(cell) == 0 && TableView::CellColumn(cell) >= 1) {
    // The method is noexcept, so an exception that got out of the dialog or the format lookup
    // would end the process. It is dropped here and the column keeps whatever format it has.
    try {
      FormatColumn(TableView::CellColumn(cell));
    } catch (...) {
    }
  }
  return 0;
}

HRESULT BPTableViewEx::CellEdited(DWORD, int64_t, const ORV::String*) noexcept { return E_NOTIMPL; }

HRESULT BPTableViewEx::ActionRequest(DWORD, int32_t, int64_t, int32_t) noexcept { return 0; }

// VARIANT_TRUE is -1, not 1, so the state is compared with zero.
HRESULT BPTableViewEx::FollowLatestChanged(DWORD, VARIANT_BOOL state) noexcept {
  if (Doc* doc = GetDoc()) doc->Settings().followLatestRow = state != 0;
  return 0;
}

// ---------------------------------------------------------------------------------------------
// Texts

void BPTableViewEx::GetCopyCommandText(ORV::String& text) {
  // The text is loaded on the first call and reused from then on. The string is never freed, so no
  // destructor has to run when the module unloads.
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_COPY_TABLE_VIEW, false));
  text = *loaded;
}

void BPTableViewEx::GetPrintCommandText(ORV::String& text) {
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_PRINT_TABLE_VIEW, false));
  text = *loaded;
}

// ---------------------------------------------------------------------------------------------
// Life cycle

TVF_TableViewMgr* BPTableViewEx::Manager() const {
  Doc* doc = GetDoc();
  return doc ? doc->GetTableViewMgr() : nullptr;
}

// The order matters: the grid is created first, then the base setup runs, then the view registers
// with the document, and only then are settings and button looks applied. Without a Kymar document
// no grid is made, but the window and its buttons still come up.
void BPTableViewEx::SetupWindow() {
  const HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  Doc* doc = GetDoc();
  if (doc && doc->GetKymarDocument()) {
    IZELHostDocument* hostDocument = doc->GetHostDocument();
    IMessageHandler* handler = nullptr;
    if (IUnknown* target = Target())
      if (FAILED(target->QueryInterface(iid_of<IMessageHandler>::value, reinterpret_cast<void**>(&handler))))
        handler = nullptr;
    BPTableViewData* data = doc->GetTableViewData();
    ITableStoredRowInfo* rowInfo = nullptr;
    doc->GetTableRowInfo(&rowInfo);
    TableView::TVF_TableView::RegisterMaker();
    if (TVF_TableViewMgr* manager = doc->GetTableViewMgr(); manager && data)
      manager->GetManager()->CreateView(kOptionsWithSummary, GetHandle(), hostDocument, handler, data->DataFace(),
                                        rowInfo, static_cast<ITableUserActionHandler*>(this), nullptr);
    // GetTableRowInfo hands out a reference, which is given back once CreateView has returned; the
    // pointer stays null if there was nothing to hand out.
    if (rowInfo) rowInfo->Release();
    // The table view keeps the handler without a reference: the view's own proxy outlives it.
    if (handler) handler->Release();
  }
  BPViewBase::SetupWindow();
  if (doc && doc->GetViewKind(this) == Doc::kTableView) doc->views[Doc::kTableView] = {true, this};
  // The grid was created with the summary whatever the settings say, so this call is what hides it
  // when showSummary is off.
  Refresh();
  GiveButtonsTheirFont();
  if (help_->GetHandle()) {
    help_->SetGlyphResource(InstanceOf(GetViewModule()), kHelpGlyph);
    help_->SetHoverText(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_TABLE_HELP_HOVER, false));
  }
  RestoreCursor(previous);
}

// The font belongs to the shared cache, and WM_SETFONT does not pass ownership, so neither the
// buttons nor this view may delete it. Buttons without a window yet are passed over.
void BPTableViewEx::GiveButtonsTheirFont() {
  for (owl::TButton* button : {export_, options_, tabulon_})
    if (button->GetHandle()) button->SendMessage(WM_SETFONT, reinterpret_cast<WPARAM>(ButtonFont()), TRUE);
}

owl::TResult BPTableViewEx::EvDpiChangedAfterParent(owl::TParam1, owl::TParam2) {
  // The buttons take the font at the new DPI and the strip and the table are placed again.
  GiveButtonsTheirFont();
  if (GetHandle()) {
    const owl::TRect client = GetClientRect();
    // The client size may be the same as before, in which case no WM_SIZE follows. Calling the
    // handler directly recomputes every scaled position.
    EvSize(SIZE_RESTORED, client.Size());
  }
  return 0;
}

void BPTableViewEx::CleanupWindow() {
  // The grid goes first, while its parent window still exists and this object can still answer its
  // callbacks.
  if (TVF_TableViewMgr* manager = Manager()) manager->GetManager()->DestroyView();
  if (Doc* doc = GetDoc(); doc && doc->views[Doc::kTableView].window == this) doc->views[Doc::kTableView] = {false, nullptr};
  BPViewBase::CleanupWindow();
}

void BPTableViewEx::EvSize(owl::uint type, const owl::TSize& size) {
  BPViewBase::EvSize(type, size);
  TVF_TableViewMgr* manager = Manager();
  const int rowHeaderWidth = Scaled(60);
  const int columnWidth = Scaled(100);
  if (size.cx > 0 && size.cy > 0) {
    // The offsets are for 96 DPI. In a client area 600 high the buttons start at 569 and end at
    // 592, leaving 8 below; across, help ends at 38, export runs from 44 to 119, options from 125
    // to 200 and tabulon from 206 to 318, with gaps of 6.
    const int y = size.cy - Scaled(31);
    const int h = Scaled(23);
    if (help_->GetHandle()) help_->MoveWindow(Scaled(8), y, Scaled(30), h, true);
    if (export_->GetHandle()) export_->MoveWindow(Scaled(44), y, Scaled(75), h, true);
    if (options_->GetHandle()) options_->MoveWindow(Scaled(125), y, Scaled(75), h, true);
    if (tabulon_->GetHandle()) tabulon_->MoveWindow(Scaled(206), y, Scaled(112), h, true);
    if (manager)
      manager->GetManager()->MoveView(0, 0, 0, size.cx, size.cy - Scaled(kStripHeight), rowHeaderWidth, columnWidth, 100);
  } else if (manager) {
    // An empty client area shrinks the grid to nothing, while the buttons stay where they were.
    manager->GetManager()->MoveView(0, 0, 0, 0, 0, rowHeaderWidth, columnWidth, 100);
  }
}

void BPTableViewEx::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  owl::TBrush face(owl::TColor(::GetSysColor(COLOR_BTNFACE)));
  dc.FillRect(rect, face);
  if (DrawsSizeGrip()) {
    // The larger of the two scroll bar measures is used for both sides, so the grip is a square in
    // the bottom right corner.
    const int side = std::max(::GetSystemMetrics(SM_CYVSCROLL), ::GetSystemMetrics(SM_CXHSCROLL));
    const owl::TRect client = GetClientRect();
    RECT grip{client.right - side, client.bottom - side, client.right, client.bottom};
    // A maximized frame cannot be dragged larger, so the corner is painted plain instead of
    // showing a grip.
    if (IsGrandparentMaximized())
      dc.FillRect(owl::TRect(grip), face);
    else
      ::DrawFrameControl(dc.GetHDC(), &grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  owl::TWindow::Paint(dc, erase, rect);
}

void BPTableViewEx::Refresh() {
  Doc* doc = GetDoc();
  TVF_TableViewMgr* manager = doc && doc->GetKymarDocument() ? doc->tableViewMgr : nullptr;
  if (!manager) return;
  ITableViewManager* face = manager->GetManager();
  if (doc->Settings().showSummary) {
    face->SetViewOptions(kOptionsWithSummary);
    if (doc->tableData) doc->tableData->ScheduleSummary();
  } else {
    face->SetViewOptions(kOptionsWithoutSummary);
  }
  face->SetFollowLatest(0, doc->Settings().followLatestRow ? VARIANT_TRUE : VARIANT_FALSE);
  // The columns are updated last, after the view options. CmOptions depends on this step, as it
  // only writes the column choices to the settings and then calls Refresh.
  face->UpdateColumns(0);
}

bool BPTableViewEx::HasTable() const {
  TVF_TableViewMgr* manager = Manager();
  return manager && manager->HasView();
}

// While the manager has a view this answers S_FALSE and does nothing itself; the view's own
// copying runs only when there is no table. OnPrint and OnPrintPreview follow the same rule.
HRESULT BPTableViewEx::OnCopy() { return HasTable() ? S_FALSE : CopyToClipboard(); }
HRESULT BPTableViewEx::OnPrint() { return HasTable() ? S_FALSE : Print(); }
HRESULT BPTableViewEx::OnPrintPreview() { return HasTable() ? S_FALSE : PrintPreview(); }

// ---------------------------------------------------------------------------------------------
// Commands

void BPTableViewEx::CmOptions() {
  Doc* doc = GetDoc();
  if (!doc) return;
  BPSettings& settings = doc->Settings();
  auto dialog = std::make_unique<TableViewOptionsDialog>(this);
  // The columns fill the slots from 0 up, and slots 15 and 16 hold the two switches.
  // kTableColumnCount must therefore not exceed 15, or the switches would overwrite column
  // choices.
  for (int i = 0; i < BPSettings::kTableColumnCount; ++i) dialog->options[static_cast<size_t>(i)] = settings.tableColumns[i];
  dialog->options[15] = settings.followLatestRow;
  dialog->options[16] = settings.showSummary;
  // The pressure type is only passed in; nothing reads it back after the dialog closes.
  dialog->pressureType = settings.pressureType;
  // Nothing is written before OK, so cancelling leaves both the settings and the dirty flag
  // untouched.
  if (dialog->Execute() == IDOK) {
    doc->AttachSettingsToDocument();
    doc->persist.dirty = true;
    for (int i = 0; i < BPSettings::kTableColumnCount; ++i)
      settings.tableColumns[i] = dialog->options[static_cast<size_t>(i)] != 0;
    settings.followLatestRow = dialog->options[15] != 0;
    settings.showSummary = dialog->options[16] != 0;
    Refresh();
  }
}

HRESULT BPTableViewEx::ExportTo(const std::wstring& path) {
  // Only the part after the last dot counts: "run.2.csv" gives "csv", and a name without a dot
  // gives an empty extension and so the text format.
  const size_t dot = path.find_last_of(L'.');
  const std::wstring extension = dot == std::wstring::npos ? std::wstring() : path.substr(dot + 1);
  // The two formats come from different places: CSV is written by the grid's manager, and the text
  // file by the document's table data, which needs no manager.
  if (extension == L"csv") {
    TVF_TableViewMgr* manager = Manager();
    if (!manager) return E_FAIL;
    const ORV::String target(path.c_str());
    return manager->GetManager()->ExportCsv(0, &target);
  }
  Doc* doc = GetDoc();
  BPTableViewData* data = doc ? doc->tableData : nullptr;
  if (!data) return E_FAIL;
  const HRESULT hr = data->ExportText(path.c_str());
  // A failed export is told to the user (the file already there is kept).
  if (FAILED(hr)) ::MessageBoxW(GetHandle(), (L"Unable to write the file " + path).c_str(), L"Error", MB_OK | MB_ICONSTOP);
  return hr;
}

void BPTableViewEx::CmExport() {
  WCHAR documents[MAX_PATH] = {};
  if (FAILED(::SHGetFolderPathW(nullptr, CSIDL_PERSONAL, nullptr, 0, documents))) return;
  // The dialog reads this buffer for a suggested name before writing the chosen one into it, so it
  // has to start out empty. Its length must agree with nMaxFile.
  WCHAR name[260] = {};
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = GetHandle();
  // The filter is a list of label and pattern pairs, each ended by a null, with one more null to
  // close the list. The literal's own terminator supplies that last one.
  ofn.lpstrFilter = L"Pressora Table View Text File (*.txt)\0*.txt\0CSV (Comma delimited) (*.csv)\0*.csv\0";
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = name;
  ofn.nMaxFile = 260;
  ofn.lpstrTitle = L"Export Pressora Table View Data";
  ofn.lpstrInitialDir = documents;
  ofn.lpstrDefExt = L"txt";
  ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
  // Zero means cancelled or failed, for instance with a path too long for the buffer; either way
  // no file is written.
  if (!::GetSaveFileNameW(&ofn)) return;
  ExportTo(name);
}

void BPTableViewEx::CmAddToTabulon() {
  Doc* doc = GetDoc();
  if (!doc) return;
  IMessageHandler* handler = nullptr;
  if (IUnknown* host = GetDocumentObject())
    if (FAILED(host->QueryInterface(iid_of<IMessageHandler>::value, reinterpret_cast<void**>(&handler)))) handler = nullptr;
  // The handler is null when there is no document object or it does not offer the interface, and
  // then no message is sent.
  if (!handler) return;
  // The view's own sender targets the view's handler; the message is the document's, so it is
  // sent to the handler the document object answers.
  ZELMessageSender sender;
  sender.Connect(handler, false);
  sender.SendMessageFromDescriptor(ZELMessageDescriptor{GetCopyToTabulonMsgId(), 0});
  // The sender lets go of the handler before the reference is released, so it never points at an
  // object that may already be gone.
  sender.Disconnect();
  handler->Release();
}

void BPTableViewEx::CmHelp() {
  // The site is held for the call: the document's cached site pointer holds no reference, and
  // the host's site object lives only while referenced.
  IZELHostDocumentSite* site = HostDocumentSite();
  if (!site) return;
  static const ORV::String* const topic = new ORV::String(L"bp_tableview");
  static const ORV::String* const file = new ORV::String(L"PressoraHelp");
  site->ShowHelpTopic(topic->Rep(), file->Rep());
  site->Release();
}

void BPTableViewEx::FormatColumn(int32_t column) {
  Doc* doc = GetDoc();
  BPTableViewData* data = doc ? doc->tableData : nullptr;
  if (!data) return;
  // The column is a position among the visible ones, so it is first translated to the kind of
  // value it shows, which is what formats are stored under.
  const int32_t kind = data->VisibleKind(column);
  if (kind < 0 || kind > 18) return;
  ColumnFormat& format = data->FindOrInsertFormat(kind);
  // Kinds 16 to 18 get a format entry but no dialog, so their significant figures cannot be set
  // one by one here.
  if (kind >= 16) return;
  TableView::SigFigDialog dialog(this);
  dialog.significantFigures = format.sigFigs;
  dialog.applyToAll = data->Formats().applyToAll != 0;
  if (dialog.Execute() == IDCANCEL) return;
  data->Formats().applyToAll = dialog.applyToAll ? 1 : 0;
  if (dialog.applyToAll) {
    // This reaches the entries that exist so far, including this column's own, which the lookup
    // before the dialog made sure of.
    for (auto& [entryKind, entry] : data->Formats().Entries()) entry.sigFigs = dialog.significantFigures;
  } else {
    // The entry is looked up again, so nothing depends on the earlier reference outliving the
    // dialog's message loop.
    data->FindOrInsertFormat(kind).sigFigs = dialog.significantFigures;
  }
  if (TVF_TableViewMgr* manager = Manager()) manager->GetManager()->UpdateColumns(0);
}

}  // namespace Pressora
