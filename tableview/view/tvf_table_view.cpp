// The table view window: grids, renderers, layout, the grids' events and the table-wide
// commands.
#include "tableview/view/tvf_table_view.h"

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <sstream>
#include <system_error>

#include <owl/dc.h>
#include <pl/clipboard.h>
#include <pl/commdlg.h>
#include <pl/utf16.h>

#include "foundation/locale/localeinfo.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework/services/msgid.h"
#include "quellmar/clipboard.h"
#include "quellmar/docstore.h"
#include "quellmar/documents.h"
#include "quellmar/hostapp.h"
#include "quellmar/print.h"
#include "quellmar/tabulon.h"
#include "tableview/grid/grid_printout.h"
#include "tableview/renderer/tvf_renderer.h"

namespace TableView {

namespace {

using E = ZELEvents<TVF_TableView>;
using TVF_Grid::GridIndex;

constexpr DWORD kMsgCopy = 0x80010008;
constexpr DWORD kMsgPrint = 0x8001000B;
constexpr DWORD kMsgPrintPreview = 0x8001000C;

// The host document's notifications: {3A7D80F0-59D6-11D3-80AE-005004AD3C53} << 16, plus 4 for
// changed channel titles and plus 0 for one the view takes and ignores.
DWORD ChannelTitlesChanged() { return MsgIdClass<KYMAR_HOST_DOCUMENT_NOTIFY_GUID, 4>::Id(); }
DWORD HostDocNotification0() { return MsgIdClass<KYMAR_HOST_DOCUMENT_NOTIFY_GUID, 0>::Id(); }

// The face comes with its own reference, which the caller releases. A null object or an interface
// that is not offered gives null.
template <class I>
I* QueryFace(IUnknown* object) {
  if (!object) return nullptr;
  I* face = nullptr;
  if (FAILED(object->QueryInterface(iid_of<I>::value, reinterpret_cast<void**>(&face)))) return nullptr;
  return face;
}

// The host's recording document behind the host document interface, with a reference.
IKymarDocument* DocumentObject(IZELHostDocument* host) {
  if (!host) return nullptr;
  IKymarDocument* document = nullptr;
  if (FAILED(host->GetDocumentObject(&document, 0, 0))) return nullptr;
  return document;
}

// A missing screen context or a resolution that is not positive counts as 96, so the scaling in
// Layout never yields 0 or a negative allowance.
int ScreenDpi() {
  HDC screen = ::GetDC(nullptr);
  const int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::ReleaseDC(nullptr, screen);
  return dpi > 0 ? dpi : 96;
}

// Must be called straight after the failing call. An error code of 0 becomes E_FAIL, because
// HRESULT_FROM_WIN32(0) would be S_OK and report success.
HRESULT LastErrorResult() noexcept {
  const DWORD error = GetLastError();
  return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
}

// The file-system name of a path (the UTF-8 bytes the platform's file calls use).
bool NativeName(const std::wstring& path, std::string& out) {
  // The first call only measures. The length is passed explicitly, so no terminating zero is
  // counted, and text with an unpaired surrogate fails instead of being altered. An empty path
  // fails too.
  const int n = WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.c_str(), static_cast<int>(path.size()),
                                    nullptr, 0, nullptr, nullptr);
  if (n <= 0) return false;
  out.assign(static_cast<size_t>(n), '\0');
  return WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, path.c_str(), static_cast<int>(path.size()), out.data(),
                             n, nullptr, nullptr) == n;
}

// "~csv", 8 hex digits, ".tmp" in the folder of `target`.
std::wstring TemporaryName(const std::wstring& target, unsigned attempt) {
  // The counter gives two calls within the same clock tick different values, and the attempt
  // number changes the name again after a collision.
  static constinit std::atomic<unsigned> serial{0};
  const unsigned value =
      (GetTickCount() << 8) ^ (serial.fetch_add(1, std::memory_order_relaxed) * 0x9E3779B1u) ^ (attempt * 0x85EBCA6Bu);
  static const WCHAR kHex[] = L"0123456789ABCDEF";
  const size_t slash = target.find_last_of(L'/');
  // The folder is kept with its slash, so the temporary file lies next to the target. A target
  // without a slash gives a bare name in the current folder.
  std::wstring name = slash == std::wstring::npos ? std::wstring() : target.substr(0, slash + 1);
  name += L"~csv";
  // Takes four bits at a time from the top, so leading zeros are kept: 0x1F becomes 0000001F.
  for (int shift = 28; shift >= 0; shift -= 4) name.push_back(kHex[(value >> shift) & 0xF]);
  name += L".tmp";
  return name;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// The export file

std::string ToLatin1Bytes(std::wstring_view text) {
  // Code units up to 0xFF keep their value as one byte and anything else becomes a question mark.
  // "A" followed by the euro sign, U+20AC, gives "A?".
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    const auto c = static_cast<uint32_t>(text[i]);
    if (c <= 0xFF) {
      out.push_back(static_cast<char>(c));
      continue;
    }
    // A surrogate pair is one character and gives one question mark, so its low half is skipped. A
    // surrogate without its partner also gives one.
    if (pl::utf16::IsHighSurrogate(c) && i + 1 < text.size() &&
        pl::utf16::IsLowSurrogate(static_cast<uint32_t>(text[i + 1])))
      ++i;
    out.push_back('?');
  }
  return out;
}

// Writes everything to a new file in the target's folder and renames it over the target at the
// end. When a step before the rename fails, an existing target keeps its old contents and the
// temporary file is deleted.
HRESULT WriteFileReplacing(const std::wstring& path, const std::string& bytes) {
  if (path.empty()) return HRESULT_FROM_WIN32(ERROR_PATH_NOT_FOUND);
  HANDLE file = INVALID_HANDLE_VALUE;
  std::wstring temporary;
  // CREATE_NEW refuses a name that exists, so another file is never overwritten. Only that refusal
  // leads to a new name, up to 32 times; any other error ends the attempt at once.
  for (unsigned attempt = 0; attempt < 32 && file == INVALID_HANDLE_VALUE; ++attempt) {
    temporary = TemporaryName(path, attempt);
    file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error ? HRESULT_FROM_WIN32(error) : E_FAIL;
    }
  }
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(ERROR_FILE_EXISTS);
  HRESULT hr = S_OK;
  size_t done = 0;
  while (done < bytes.size()) {
    // Pieces of at most 1 GiB keep the length within a DWORD, even when the byte string is larger
    // than 4 GiB.
    const DWORD chunk = static_cast<DWORD>(std::min<size_t>(bytes.size() - done, 1u << 30));
    DWORD written = 0;
    // A successful write of 0 bytes counts as a failure, since the loop would otherwise never end.
    if (!WriteFile(file, bytes.data() + done, chunk, &written, nullptr) || written == 0) {
      hr = LastErrorResult();
      break;
    }
    done += written;
  }
  // Closing can report a failed write, so its result counts, but it does not replace an earlier
  // error. The file must be closed before it is renamed or deleted.
  if (!CloseHandle(file) && SUCCEEDED(hr)) hr = LastErrorResult();
  if (SUCCEEDED(hr)) {
    std::string from, to;
    if (!NativeName(temporary, from) || !NativeName(path, to)) {
      hr = HRESULT_FROM_WIN32(ERROR_INVALID_NAME);
    } else {
      std::error_code ec;
      // The rename replaces an existing target. Both names lie in one folder, so no contents have
      // to be copied across.
      std::filesystem::rename(std::filesystem::path(from), std::filesystem::path(to), ec);
      if (ec) hr = ec == std::errc::permission_denied ? E_ACCESSDENIED : E_FAIL;
    }
  }
  if (FAILED(hr)) DeleteFileW(temporary.c_str());
  return hr;
}

// ---------------------------------------------------------------------------------------------
// Tables

ZEL_EVENT_TABLE(TVF_TableView){
    ZELEventTableHeader(),
    E::Observer<&TVF_TableView::OnFirstColumn>(&ZELConstId<TVF_Grid::kEventFirstColumn>),
    E::Observer<&TVF_TableView::OnColumnResized>(&ZELConstId<TVF_Grid::kEventColumnResized>),
    E::Observer<&TVF_TableView::OnColumnMoved>(&ZELConstId<TVF_Grid::kEventColumnMoved>),
    E::Observer<&TVF_TableView::OnGridClicked>(&ZELConstId<TVF_Grid::kEventGridClicked>),
    E::Observer<&TVF_TableView::ReloadChannelTitles>(&ChannelTitlesChanged),
    E::Observer<&TVF_TableView::OnIgnored>(&HostDocNotification0),
    E::Message<&TVF_TableView::CopyToClipboard>(&ZELConstId<kMsgCopy>),
    E::Message<&TVF_TableView::Print>(&ZELConstId<kMsgPrint>),
    E::Message<&TVF_TableView::PrintPreview>(&ZELConstId<kMsgPrintPreview>),
    ZELEventTableEnd(),
};

DEFINE_RESPONSE_TABLE1(TVF_TableView, owl::TWindow)
  EV_WM_SIZE,
  EV_MESSAGE(WM_DPICHANGED_AFTERPARENT, EvDpiChangedAfterParent),
  EV_WM_ERASEBKGND,
  EV_WM_MOUSEWHEEL,
END_RESPONSE_TABLE;

// ---------------------------------------------------------------------------------------------
// Life cycle

void TVF_TableView::RegisterMaker() noexcept { SetManagedViewMaker(&TVF_TableView::MakeView); }

// Returns null on any failure, exceptions included. The window itself is created only if the
// parent already has a handle; otherwise the view is returned without one.
ManagedView* TVF_TableView::MakeView(HWND parent, ITableViewMgrInternal* manager, IZELHostDocument* hostDocument,
                                     IMessageHandler* messageHandler) {
  try {
    owl::TWindow* owner = parent ? owl::GetWindowPtr(parent) : nullptr;
    owl::TWindow* alias = nullptr;
    // A parent window that OWL does not know gets a wrapper object. The view keeps it in alias_
    // and deletes it in its destructor, which also covers the failed Create below.
    if (!owner && parent) owner = alias = new owl::TWindow(parent);
    auto* view = new TVF_TableView(owner, manager, hostDocument, messageHandler);
    view->alias_ = alias;
    if (owner && owner->GetHandle() && !view->Create()) {
      delete view;
      return nullptr;
    }
    return view;
  } catch (...) {
    return nullptr;
  }
}

// The grids are made here, but the renderers only in Bind, so mainRenderer_ and summaryRenderer_
// may be null in every other method.
TVF_TableView::TVF_TableView(owl::TWindow* parent, ITableViewMgrInternal* manager, IZELHostDocument* hostDocument,
                             IMessageHandler* messageHandler)
    : owl::TWindow(parent, L""), manager_(manager), hostDocument_(hostDocument), clientHandler_(messageHandler) {
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN;
  mainGrid_ = new TVF_Grid::EventGridControl(this);
  summaryGrid_ = new TVF_Grid::EventGridControl(this);
  mainGrid_->columnResize = true;
  summaryGrid_->columnResize = true;
  mainGrid_->SetRowNumberWidth(6 * mainGrid_->CellFontAverageWidth());
  mainGrid_->Layout();
  if (mainGrid_->GetHandle()) mainGrid_->Invalidate(true);
  if (clientHandler_ && Proxy()) {
    clientHandler_->AddHandler(Proxy());
    // The flag records that the handler was really added, so that Detach removes it only then.
    handlerRegistered_ = true;
  }
  // The host document's subject, once: the channel-titles notice comes from it. (Following the
  // chain of containing objects would subscribe the same subject again at every step.)
  if (Proxy()) {
    if (ISubject* subject = QueryFace<ISubject>(hostDocument_)) {
      // QueryFace handed over a reference, which this member keeps until Detach releases it.
      hostSubject_ = subject;
      Proxy()->Subscribe(subject, 0, 0);
    }
  }
}

TVF_TableView::~TVF_TableView() {
  // The order matters: first no more events arrive, then the panes let go of the renderers, and
  // only then are the windows destroyed. The wrapper around the parent goes last because it must
  // outlive its child.
  Detach();
  ReleaseRenderers();
  channelTitles_.clear();
  Destroy();
  // The grids are OWL children: TWindow's destructor deletes them.
  delete alias_;
  alias_ = nullptr;
}

HRESULT TVF_TableView::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  // Only the subject face is handed out, and it serves as the object's identity for IUnknown as
  // well.
  if (iid == IID_IUnknown || iid == iid_of<ISubject>::value) {
    AddRef();
    *out = static_cast<ISubject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG TVF_TableView::AddRef() noexcept { return static_cast<ULONG>(++refs_); }
// Reaching 0 does not delete the view; its lifetime is not governed by this count.
ULONG TVF_TableView::Release() noexcept { return static_cast<ULONG>(--refs_); }

void TVF_TableView::GetWindowClass(WNDCLASSEXW& wndClass) {
  owl::TWindow::GetWindowClass(wndClass);
  // A class brush given as a system colour must be that colour's index plus 1.
  wndClass.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_BTNFACE + 1));
}

void TVF_TableView::SetupWindow() {
  owl::TWindow::SetupWindow();
  for (TVF_Grid::EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    grid->rowHeadersFromRenderer = true;
    if (grid->RowNumbers() && grid->RowNumbers()->GetHandle()) grid->RowNumbers()->Invalidate(true);
  }
  // Guards against observing the grids twice if the window is set up again, which would deliver
  // each event twice.
  if (!gridsObserved_) {
    ObserveSubject(static_cast<ISubject*>(mainGrid_));
    ObserveSubject(static_cast<ISubject*>(summaryGrid_));
    gridsObserved_ = true;
  }
  Layout();
}

TVF_Renderer* TVF_TableView::CreateMainRenderer() { return new TVF_Renderer(mainGrid_); }
TVF_Renderer* TVF_TableView::CreateSummaryRenderer() { return new TVF_Renderer(summaryGrid_); }

// The renderers stay in place but lose their data, so a paint in between finds empty cells.
void TVF_TableView::DetachRenderers() noexcept {
  if (mainRenderer_) mainRenderer_->Detach();
  if (summaryRenderer_) summaryRenderer_->Detach();
}

void TVF_TableView::ReleaseRenderers() noexcept {
  // Each pane gets its own grid back as renderer before the references are released. Otherwise a
  // pane could go on drawing through a deleted object.
  if (mainGrid_ && mainGrid_->Pane()) mainGrid_->Pane()->SetRenderer(mainGrid_);
  if (summaryGrid_ && summaryGrid_->Pane()) summaryGrid_->Pane()->SetRenderer(summaryGrid_);
  if (mainRenderer_) mainRenderer_->Release();
  if (summaryRenderer_) summaryRenderer_->Release();
  mainRenderer_ = nullptr;
  summaryRenderer_ = nullptr;
}

// Connects the view to a client's data, and may be called again for another client. Without a host
// document nothing changes and the call still succeeds.
HRESULT TVF_TableView::Bind(DWORD options, ITableDataManager* dataProxy, IZELHostDocument* hostDocument,
                            ITableStoredRowInfo* rowInfo, ITableUserActionHandler* actionProxy,
                            ITableMenuSource* menuSource) noexcept {
  if (!hostDocument) return S_OK;
  try {
    hostDocument_ = hostDocument;
    channelTitles_ = ReadChannelTitles();
    mainGrid_->ChoiceTexts() = channelTitles_;
    summaryGrid_->ChoiceTexts() = channelTitles_;
    // The old renderers let go of the previous client even if no new data proxy follows.
    DetachRenderers();
    if (dataProxy) {
      dataProxy_ = dataProxy;
      const std::pair<TVF_Grid::EventGridControl*, int32_t> grids[] = {{mainGrid_, kMainGridId},
                                                                       {summaryGrid_, kSummaryGridId}};
      // Both grids get the same interfaces; the id alone tells the client which table is meant.
      for (const auto& [grid, id] : grids) {
        grid->dataManager = dataProxy;
        grid->rowInfo = rowInfo;
        grid->actionHandler = actionProxy;
        grid->menuSource = menuSource;
        grid->actionKind = id;
        grid->dataKind = id;
      }
      // The new renderer exists before the old one is released, so a failed allocation leaves the
      // old one in place.
      TVF_Renderer* made = CreateMainRenderer();
      if (mainRenderer_) mainRenderer_->Release();
      mainRenderer_ = made;
      mainRenderer_->Init(manager_, dataProxy, rowInfo, TableView::kMainGridId);
      mainGrid_->Pane()->SetRenderer(mainRenderer_);
      if (summaryShown_) {
        made = CreateSummaryRenderer();
        if (summaryRenderer_) summaryRenderer_->Release();
        summaryRenderer_ = made;
        summaryRenderer_->Init(manager_, dataProxy, rowInfo, TableView::kSummaryGridId);
        summaryGrid_->Pane()->SetRenderer(summaryRenderer_);
      }
    }
    // The options come after the renderers because SetViewOptions ends in Layout, which works on
    // the finished grids.
    SetViewOptions(options);
    mainGrid_->CreateSelection();
    summaryGrid_->CreateSelection();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void TVF_TableView::Detach() noexcept {
  // The destructor calls this too, so a second call must do nothing. The references given up below
  // would otherwise be released twice.
  if (detached_) return;
  detached_ = true;
  DetachRenderers();
  if (gridsObserved_) {
    StopObservingSubject(static_cast<ISubject*>(mainGrid_));
    StopObservingSubject(static_cast<ISubject*>(summaryGrid_));
    gridsObserved_ = false;
  }
  if (hostSubject_) {
    // Every subscription of this view to the host document goes with it.
    if (Proxy()) hostSubject_->Detach(Proxy()->ObserverFace());
    // The reference taken in the constructor ends here, after the subscription has been removed
    // through the same pointer.
    hostSubject_->Release();
    hostSubject_ = nullptr;
  }
  if (handlerRegistered_ && clientHandler_ && Proxy()) clientHandler_->RemoveHandler(Proxy());
  handlerRegistered_ = false;
}

// ---------------------------------------------------------------------------------------------
// Options, layout, refresh

HRESULT TVF_TableView::SetViewOptions(DWORD options) noexcept {
  // The whole set is replaced at each call, so an option bit that is missing turns its feature off
  // in both grids.
  options_ = options;
  for (TVF_Grid::EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    grid->rowSelection = (options & kOptionRowSelection) != 0;
    grid->columnReorder = (options & kOptionColumnReorder) != 0;
    grid->editable = (options & kOptionEditable) != 0;
    grid->SetHBarAllowed((options & kOptionNoSummaryHScroll) == 0);
    // The same bit goes to the grids and to printAll_. The renderers then ignore a selection when
    // printing, and PrintTables prints both tables.
    grid->rendererOption = (options & kOptionPrintAll) != 0;
  }
  if (options & kOptionSnapBar) mainGrid_->snapBarWanted = true;
  rowHeaders_ = (options & kOptionRowHeaders) != 0;
  columnHeaders_ = (options & kOptionColumnHeaders) != 0;
  printAll_ = (options & kOptionPrintAll) != 0;
  summaryShown_ = (options & kOptionShowSummary) != 0;
  // A hidden table keeps no selection, as the user could neither see nor remove it.
  if (!summaryShown_) ClearSelection(true);
  Layout();
  return S_OK;
}

void TVF_TableView::Layout() noexcept {
  // Before the window exists, the size last stored in Attr by MoveWindow is used.
  const owl::TRect client = GetHandle() ? GetClientRect() : owl::TRect(0, 0, Attr.W, Attr.H);
  const int32_t width = client.Width();
  const int32_t height = client.Height();
  // With the summary shown, the main table gives up its horizontal scroll bar to the one below it.
  // SetViewOptions calls Layout last, so for the main grid this setting is the one that holds.
  mainGrid_->SetHBarAllowed(!summaryShown_);
  const int32_t h = mainGrid_->CellFontHeight();
  for (TVF_Grid::EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    // Both grids use the main grid's font height, so their rows match. The extra pixel leaves room
    // for the line between rows.
    if (h > 0) grid->Pane()->SetRowHeight(h + 1);
    grid->Layout();
    if (grid->GetHandle()) grid->Invalidate(true);
  }
  // The 32 pixels (the title bar and the scroll bar) grow with the display as those do, so that
  // every summary row stays visible at higher resolutions.
  const int32_t extra = ::MulDiv(32, ScreenDpi(), 96);
  // With one header row, 5 data rows, a font height of 16 and 144 dpi this is 6 * 16 + 48 = 144
  // pixels. The main grid gets the rest of the height, but never less than 0.
  const int32_t summaryHeight =
      summaryShown_ ? (summaryGrid_->RowOrigin() + summaryGrid_->Pane()->RowCount()) * h + extra : 0;
  if (mainGrid_->GetHandle()) mainGrid_->MoveWindow(0, 0, width, std::max(height - summaryHeight, 0), true);
  if (summaryGrid_->GetHandle()) {
    summaryGrid_->ShowWindow(summaryShown_ ? SW_SHOW : SW_HIDE);
    if (summaryShown_) summaryGrid_->MoveWindow(0, height - summaryHeight, width, summaryHeight, true);
  }
}

// The argument only tells whether columns are going away; the new number itself is read from the
// client in RebuildColumns. Does nothing before Bind has made a renderer.
HRESULT TVF_TableView::RefreshColumnsAndRows(int32_t columns) noexcept {
  if (!mainRenderer_) return S_OK;
  try {
    refreshing_ = true;
    int position = 0;
    if (mainGrid_->HScrollBar() && mainGrid_->HScrollBar()->GetHandle())
      position = mainGrid_->HScrollBar()->GetPosition();
    // The summary's scroll bar, if there is one, overrides the main grid's, because it is the
    // visible one while both tables are shown.
    if (summaryShown_ && summaryGrid_->HScrollBar() && summaryGrid_->HScrollBar()->GetHandle())
      position = summaryGrid_->HScrollBar()->GetPosition();
    const GridIndex counted = mainRenderer_->ColumnCount();
    // Going from 12 columns to 8 counts as shrinking, while the initial count of -1 does not. The
    // old scroll position may then lie past the last column, so both grids return to the first
    // one.
    const bool shrinking = counted.number >= 0 && columns < counted.number;
    if (shrinking) {
      // The smaller count is set before anything is redrawn, so DrawColumn does not ask the client
      // for columns it no longer has.
      mainRenderer_->SetColumnCount({columns, counted.origin});
      if (summaryShown_ && summaryRenderer_) summaryRenderer_->SetColumnCount({columns, counted.origin});
      mainGrid_->SetFirstColumn({0, mainGrid_->ColumnOrigin()});
      summaryGrid_->SetFirstColumn({0, summaryGrid_->ColumnOrigin()});
    }
    mainRenderer_->RebuildColumns();
    mainGrid_->SetColumnTotal(mainRenderer_->ColumnCount());
    mainGrid_->InvalidateAll();
    // Rebuilding deletes and adds all columns, so the position read at the start is put back
    // afterwards.
    if (!shrinking && mainGrid_->HScrollBar()->GetHandle()) mainGrid_->HScrollBar()->SetPosition(position, true);
    if (summaryShown_ && summaryRenderer_) {
      summaryRenderer_->RebuildColumns();
      summaryGrid_->SetColumnTotal(mainRenderer_->ColumnCount());
      summaryGrid_->InvalidateAll();
      if (!shrinking && summaryGrid_->HScrollBar()->GetHandle()) summaryGrid_->HScrollBar()->SetPosition(position, true);
    }
    // The summary's height follows its row count.
    Layout();
  } catch (...) {
    // The flag must be cleared on this path as well, or the view would count as refreshing from
    // then on.
    refreshing_ = false;
    return E_OUTOFMEMORY;
  }
  refreshing_ = false;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// What the manager asks of the grids

void TVF_TableView::MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) noexcept {
  if (width < 0) width = 0;
  if (height < 0) height = 0;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = width;
  Attr.H = height;
  if (GetHandle()) owl::TWindow::MoveWindow(x, y, width, height, false);
}

// Gives the renderer's count including header columns, or -1 while there is no renderer.
// ColumnCount asks the pane for its own columns instead.
int32_t TVF_TableView::MainColumnCount() const noexcept {
  return mainRenderer_ ? mainRenderer_->ColumnCount().number : -1;
}

int32_t TVF_TableView::MainColumnOrigin() const noexcept {
  return mainRenderer_ ? mainRenderer_->ColumnCount().origin : -1;
}

void TVF_TableView::SetRowHeaderWidthIfUnset(bool summary, int32_t width) noexcept {
  TVF_Grid::RowNumbersPane* pane = Grid(summary)->RowNumbers();
  // A negative width means that none was chosen, so a width of 0 is respected.
  if (pane && pane->preferredWidth < 0) pane->preferredWidth = width;
}

void TVF_TableView::SetRendererDefaultWidth(bool summary, int32_t width) noexcept {
  // The width takes effect at the next RebuildColumns; columns that already exist keep theirs.
  if (TVF_Renderer* renderer = summary ? summaryRenderer_ : mainRenderer_) renderer->SetDefaultWidth(width);
}

void TVF_TableView::InvalidateCell(bool summary, int32_t row, int32_t column) noexcept {
  TVF_Grid::EventGridControl* grid = Grid(summary);
  grid->InvalidateCell({{row, grid->RowOrigin()}, {column, grid->ColumnOrigin()}});
}

int32_t TVF_TableView::RowOrigin(bool summary) const noexcept { return Grid(summary)->RowOrigin(); }

int32_t TVF_TableView::RowCount(bool summary) const noexcept {
  const TVF_Grid::EventGridControl* grid = Grid(summary);
  // The pane counts data rows only, so the header rows are added to give a count like the
  // client's.
  return grid->RowOrigin() + grid->Pane()->RowCount();
}

void TVF_TableView::ClearSelection(bool summary) noexcept {
  TVF_Grid::EventGridControl* grid = Grid(summary);
  if (grid->Selection()) grid->Selection()->Clear();
}

// Takes the client's numbers, header rows and columns included, and both ends lie one past the
// last selected item. Rows 3 and 4 are given as firstRow 3 and endRow 5.
void TVF_TableView::SetSelection(bool summary, int32_t firstRow, int32_t endRow, int32_t firstColumn,
                                 int32_t endColumn) noexcept {
  TVF_Grid::EventGridControl* grid = Grid(summary);
  if (!grid->Selection()) return;
  const int32_t r = grid->RowOrigin();
  const int32_t c = grid->ColumnOrigin();
  grid->Selection()->SetRange({{firstRow, r}, {endRow, r}, {firstColumn, c}, {endColumn, c}});
}

int32_t TVF_TableView::ColumnOrigin(bool summary) const noexcept { return Grid(summary)->ColumnOrigin(); }

int32_t TVF_TableView::ColumnCount(bool summary) const noexcept { return Grid(summary)->Pane()->ColumnCount(); }

void TVF_TableView::SetTopRow(bool summary, int32_t row) noexcept {
  TVF_Grid::EventGridControl* grid = Grid(summary);
  grid->ScrollToRow({row, grid->RowOrigin()});
}

bool TVF_TableView::IsRowVisible(bool summary, int32_t row) const noexcept {
  const TVF_Grid::EventGridControl* grid = Grid(summary);
  return grid->IsRowVisible({row, grid->RowOrigin()});
}

void TVF_TableView::ScrollRowIntoView(bool summary, int32_t row) noexcept {
  TVF_Grid::EventGridControl* grid = Grid(summary);
  grid->ScrollRowIntoView({row, grid->RowOrigin()});
}

void TVF_TableView::ScrollToLastRow(bool summary) noexcept {
  TVF_Grid::EventGridControl* grid = Grid(summary);
  // The pane's count gives an index from 0, which FromIndex turns into a row number. An empty
  // table gives -1 and nothing scrolls.
  const int32_t last = grid->Pane()->RowCount() - 1;
  if (last >= 0) grid->ScrollRowIntoView(GridIndex::FromIndex(last, grid->RowOrigin()));
}

void TVF_TableView::SetFirstVisibleColumn(bool summary, int32_t column) noexcept {
  TVF_Grid::EventGridControl* grid = Grid(summary);
  grid->SetFirstColumn({column, grid->ColumnOrigin()});
}

void TVF_TableView::SetFollowLatestButton(bool down) noexcept { mainGrid_->SetFollowLatestButton(down); }

// ---------------------------------------------------------------------------------------------
// The grids' events

void TVF_TableView::OnFirstColumn(int32_t column) {
  for (TVF_Grid::EventGridControl* grid : {mainGrid_, summaryGrid_}) {
    const int32_t first = grid->Pane()->FirstColumn() + grid->ColumnOrigin();
    if (first != column) grid->SetFirstColumn({column, grid->ColumnOrigin()});
  }
}

// Observers are told first. The manager must have the new width before the refresh, because
// RebuildColumns reads the widths back from it and would otherwise undo the user's change.
void TVF_TableView::OnColumnResized(int32_t column, int32_t width) {
  const int32_t payload[2] = {column, width};
  Notify(TVF_Grid::kEventColumnResized, payload);
  if (manager_) manager_->SetColumnWidth(0, column, width);
  // Passing the present count means that nothing shrinks, so the scroll position is kept.
  RefreshColumnsAndRows(mainRenderer_ ? mainRenderer_->ColumnCount().number : 0);
}

void TVF_TableView::OnColumnMoved(int32_t from, int32_t to) {
  const int32_t payload[2] = {from, to};
  Notify(TVF_Grid::kEventColumnMoved, payload);
  // Observers hear of the move even when reordering is off; only the manager's column order and
  // the refresh depend on the option.
  if (!(options_ & kOptionColumnReorder)) return;
  if (manager_) manager_->MoveColumn(0, from, to);
  RefreshColumnsAndRows(mainRenderer_ ? mainRenderer_->ColumnCount().number : 0);
}

void TVF_TableView::OnGridClicked() {
  // One click clears both selections, because the copies and printouts look at the two tables
  // together.
  ClearSelection(false);
  ClearSelection(true);
}

void TVF_TableView::OnIgnored() {}

// Gives an empty map when the document or its data document cannot be had. The keys are channel
// numbers from 0, the same numbers the renderers parse from channel cells.
std::map<int32_t, ORV::String> TVF_TableView::ReadChannelTitles() const {
  std::map<int32_t, ORV::String> titles;
  IKymarDocument* document = DocumentObject(hostDocument_);
  if (!document) return titles;
  // One entry per channel and at least channel 0's (an empty title without channels), as the
  // document's channel-title map with a minimum index of 0 gives them.
  LONG channels = 0;
  if (FAILED(document->GetChannelCount(0, &channels))) channels = 0;
  // A failed count has been set to 0 above, so it too leads to the single entry for channel 0.
  channels = std::max<LONG>(channels, 1);
  IKymarDataDocument* data = nullptr;
  if (SUCCEEDED(document->GetDataDocument(&data)) && data) {
    for (LONG i = 0; i < channels; ++i) {
      ORV::String title;
      IORVString* received = nullptr;
      // On success the title takes over the string. A string received along with a failure code is
      // released here, and the channel gets an empty title.
      if (SUCCEEDED(data->GetChannelTitle(KYMAR_CHANNEL_REF_DOCUMENT, i, KYMAR_CHANNEL_REF_DOCUMENT, &received)))
        title.Attach(received);
      else if (received)
        received->Release();
      titles.emplace(static_cast<int32_t>(i), std::move(title));
    }
    data->Release();
  }
  document->Release();
  return titles;
}

// Only the displayed texts change, so repainting is enough and the columns are not rebuilt.
void TVF_TableView::ReloadChannelTitles() {
  channelTitles_ = ReadChannelTitles();
  mainGrid_->ChoiceTexts() = channelTitles_;
  if (summaryShown_) summaryGrid_->ChoiceTexts() = channelTitles_;
  mainGrid_->InvalidateAll();
  if (summaryShown_) summaryGrid_->InvalidateAll();
}

// ---------------------------------------------------------------------------------------------
// Window messages

void TVF_TableView::Paint(owl::TDC&, bool, owl::TRect&) {}

// Reports the background as erased without painting it; the grids laid out over the client area
// draw themselves.
bool TVF_TableView::EvEraseBkgnd(HDC) { return true; }

void TVF_TableView::EvSize(owl::uint sizeType, const owl::TSize& size) {
  owl::TWindow::EvSize(sizeType, size);
  Layout();
}

owl::TResult TVF_TableView::EvDpiChangedAfterParent(owl::TParam1, owl::TParam2) {
  // The grids adapt first, since the header width and Layout below measure their cell font.
  for (TVF_Grid::EventGridControl* grid : {mainGrid_, summaryGrid_}) grid->DpiChanged();
  mainGrid_->SetRowNumberWidth(6 * mainGrid_->CellFontAverageWidth());
  Layout();
  RefreshColumnsAndRows(MainColumnCount());
  return 0;
}

void TVF_TableView::EvMouseWheel(owl::uint, int zDelta, const owl::TPoint&) {
  const int32_t origin = mainGrid_->RowOrigin();
  // The division comes before the addition: a turn of 240 gives -2, two rows up from the top row.
  // A turn that would lead above the first data row is ignored.
  const int32_t target = origin + mainGrid_->Pane()->TopRow() + zDelta / -120;
  if (target >= origin && origin >= 0) mainGrid_->ScrollToRow({target, origin});
}

// True means the message is used up, false passes it on to normal dispatch. The base class is
// asked first.
bool TVF_TableView::PreProcessMsg(MSG& msg) {
  if (owl::TWindow::PreProcessMsg(msg)) return true;
  if (msg.message >= WM_KEYDOWN && msg.message <= 0x109) {
    // Control combinations are left to normal dispatch and reach neither the grid nor the dialog
    // handling below.
    if (::GetKeyState(VK_CONTROL) < 0) return false;
    if (mainGrid_) {
      // Characters and key releases return here, so that IsDialogMessageW does not take them for
      // dialog navigation.
      if (msg.message == WM_CHAR) return false;
      if (msg.message == WM_KEYDOWN)
        return mainGrid_->OnKeyDown(static_cast<owl::uint>(msg.wParam), LOWORD(msg.lParam), HIWORD(msg.lParam));
      if (msg.message == WM_KEYUP) return false;
    }
  }
  return GetHandle() && ::IsDialogMessageW(GetHandle(), &msg);
}

// ---------------------------------------------------------------------------------------------
// Text of the tables, clipboard, CSV

void TVF_TableView::AppendBlock(std::wostream& out, bool summary, bool selectedOnly, const std::wstring& separator,
                                bool quote) {
  TVF_Renderer* renderer = summary ? summaryRenderer_ : mainRenderer_;
  if (!renderer) return;
  // Without selectedOnly the two indices stay at their defaults, which stand for the whole table.
  GridIndex first, end;
  if (selectedOnly) {
    const TVF_Grid::GridRange& range = Grid(summary)->Selection()->Range();
    first = range.rowStart;
    end = range.rowEnd;
  }
  renderer->WriteText(out, first, end, rowHeaders_, columnHeaders_, ORV::String(separator.c_str()), quote);
}

// A selection in either table limits the output to what is selected, so a table without one is
// left out. With no selection at all both tables are written, the summary only when it is shown.
void TVF_TableView::AppendTables(std::wostream& main, std::wostream& summary, const std::wstring& separator,
                                 bool quote) {
  auto selected = [&](bool summaryGrid) {
    const TVF_Grid::GridSelection* selection = Grid(summaryGrid)->Selection();
    return selection && selection->Range().IsValid();
  };
  const bool mainSelected = selected(false);
  const bool summarySelected = summaryShown_ && selected(true);
  if (mainSelected) {
    AppendBlock(main, false, true, separator, quote);
  } else if (!summarySelected) {
    AppendBlock(main, false, false, separator, quote);
    if (summaryShown_) AppendBlock(summary, true, false, separator, quote);
  }
  if (summarySelected) AppendBlock(summary, true, true, separator, quote);
}

std::wstring TVF_TableView::TablesText(const std::wstring& separator, bool quote) {
  std::wostringstream main, summary;
  AppendTables(main, summary, separator, quote);
  std::wstring text = main.str();
  const std::wstring second = summary.str();
  // The main text already ends its last line with a line break, so this one leaves an empty line
  // between the tables. It is left out when either text is empty.
  if (!text.empty() && !second.empty()) text += L"\n";
  text += second;
  return text;
}

namespace {

// A wide stream's text as ToLatin1Bytes gives it, appended to a byte string as it is written.
class Latin1Buffer : public std::wstreambuf {
 public:
  explicit Latin1Buffer(std::string& out) : out_(out) {}

 protected:
  // The buffer has no storage of its own, so each single character put into the stream arrives
  // here. The end-of-file value carries no character and is answered with success.
  int_type overflow(int_type c) override {
    if (traits_type::eq_int_type(c, traits_type::eof())) return traits_type::not_eof(c);
    Put(traits_type::to_char_type(c));
    return c;
  }
  // Reports all n characters as written, since replacing one by a question mark, or dropping a low
  // half, is no failure for the stream.
  std::streamsize xsputn(const wchar_t* text, std::streamsize n) override {
    for (std::streamsize i = 0; i < n; ++i) Put(text[i]);
    return n;
  }

 private:
  void Put(wchar_t w) {
    const auto c = static_cast<uint32_t>(w);
    // The low half of a pair whose high half was written as one '?'.
    if (afterHigh_ && pl::utf16::IsLowSurrogate(c)) {
      afterHigh_ = false;
      return;
    }
    // Anything other than a low half ends the pair, so a later low surrogate standing alone gets
    // its own question mark.
    afterHigh_ = false;
    if (c <= 0xFF) {
      out_.push_back(static_cast<char>(c));
      return;
    }
    afterHigh_ = pl::utf16::IsHighSurrogate(c);
    out_.push_back('?');
  }
  std::string& out_;
  // Kept between calls, because the two halves of a pair may arrive in separate writes.
  bool afterHigh_ = false;
};

}  // namespace

// The main table goes into the byte string as it is written, so its text is never held in full as
// wide characters. The summary is collected separately and added after the separating line.
std::string TVF_TableView::TablesLatin1(const std::wstring& separator, bool quote) {
  std::string bytes;
  // The buffer keeps a reference to the byte string, which must therefore be declared first and
  // live longer.
  Latin1Buffer buffer(bytes);
  std::wostream main(&buffer);
  std::wostringstream summary;
  AppendTables(main, summary, separator, quote);
  const std::wstring second = summary.str();
  if (!bytes.empty() && !second.empty()) bytes += '\n';
  bytes += ToLatin1Bytes(second);
  return bytes;
}

void TVF_TableView::ShowError(const std::wstring& text) {
  ::MessageBoxW(GetHandle(), text.c_str(), L"Error", MB_OK | MB_ICONSTOP);
}

HRESULT TVF_TableView::CopyToClipboard() {
  HCURSOR previous = ::SetCursor(::LoadCursorW(nullptr, IDC_WAIT));
  static constinit InterfaceCache<IZELClipboardService> cache;
  if (IZELClipboardService* service = CachedServiceInterface(cache, ZEL_SERVICE_CLIPBOARD)) service->PrepareClipboard(0);
  if (!::OpenClipboard(GetHandle())) {
    ::SetCursor(previous);
    ::MessageBoxW(GetHandle(), L"Unable to copy to clipboard at present", L"Error", MB_OK);
    return S_OK;
  }
  try {
    const std::wstring text = TablesText(L"\t", false);
    // One extra character for the terminating zero that CF_UNICODETEXT requires.
    const size_t bytes = (text.size() + 1) * sizeof(WCHAR);
    if (HGLOBAL block = ::GlobalAlloc(GMEM_MOVEABLE, bytes)) {
      if (auto* target = static_cast<WCHAR*>(::GlobalLock(block))) {
        std::copy(text.begin(), text.end(), target);
        target[text.size()] = 0;
        ::GlobalUnlock(block);
        // After a successful call the system owns the block, and freeing it would destroy the
        // clipboard's data. Only on failure does it still belong to this method.
        if (!::SetClipboardData(CF_UNICODETEXT, block)) ::GlobalFree(block);
      } else {
        ::GlobalFree(block);
      }
    }
  } catch (...) {
    // Out of memory: the clipboard is closed without new data.
  }
  ::CloseClipboard();
  ::SetCursor(::LoadCursorW(nullptr, IDC_ARROW));
  return S_OK;
}

// A missing or empty path opens the file dialog. When no name comes back from it, the method ends
// with E_FAIL and writes nothing.
HRESULT TVF_TableView::ExportCsv(const ORV::String* path) noexcept {
  try {
    std::wstring target = path ? std::wstring(path->c_str()) : std::wstring();
    if (target.empty()) {
      WCHAR name[256] = {};
      OPENFILENAMEW ofn{};
      ofn.lStructSize = sizeof ofn;
      ofn.hwndOwner = GetHandle();
      // The dialog expects the filter list to end with two zeros: the one written here and the
      // literal's own.
      ofn.lpstrFilter = L"CSV (Comma delimited) (*.csv)\0*.csv\0";
      ofn.nFilterIndex = 1;
      ofn.lpstrFile = name;
      ofn.nMaxFile = 256;
      ofn.lpstrTitle = L"Export to CSV file";
      ofn.lpstrInitialDir = L".";
      ofn.lpstrDefExt = L"csv";
      ofn.Flags = OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY;
      if (::GetSaveFileNameW(&ofn)) target = name;
    }
    if (target.empty()) return E_FAIL;
    std::wstring separator = LocaleInfo::Instance().listSeparator;
    // With an empty separator the cells of a line would run together and could not be told apart
    // again.
    if (separator.empty()) separator = L",";
    // A progress cancel ends the text where it stopped; what was built is written.
    const std::string bytes = TablesLatin1(separator, true);
    const HRESULT hr = WriteFileReplacing(target, bytes);
    if (FAILED(hr)) ShowError(L"Unable to write the file " + target);
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------------------------
// Printing

HRESULT TVF_TableView::CreatePrintout(bool summary, IUnknown** printout) noexcept {
  if (!printout) return E_POINTER;
  *printout = nullptr;
  try {
    ORV::String tableTitle;
    if (dataProxy_) dataProxy_->GetTableTitle(0, &tableTitle);
    std::wstring title;
    if (IKymarDocument* document = DocumentObject(hostDocument_)) {
      // The document's title is optional. Without it the printout's title starts with the colon,
      // followed by the table's name.
      if (ICustomDocument* custom = QueryFace<ICustomDocument>(document)) {
        BSTR text = nullptr;
        if (SUCCEEDED(custom->GetTitle(&text)) && text) title = text;
        // The string is freed even if the call that delivered it reported a failure.
        if (text) SysFreeString(text);
        custom->Release();
      }
      document->Release();
    }
    title += L": ";
    title += tableTitle.c_str();
    auto* made = new TVF_Grid::GridPrintout(hostDocument_, dataProxy_, summary ? TableView::kSummaryGridId : TableView::kMainGridId,
                                            Grid(summary), ORV::String(title.c_str()), rowHeaders_, columnHeaders_);
    *printout = static_cast<IZELPrintoutEx*>(made);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// Every interface obtained here is released before returning, whatever the outcome of the print.
HRESULT TVF_TableView::PrintGrid(bool summary, bool preview) {
  IZELHostApplication* application = GetHostApplication();
  if (!application) return E_FAIL;
  IUnknown* object = nullptr;
  if (FAILED(application->GetPrintService(&object)) || !object) return E_FAIL;
  // This result stands if the object received does not offer the print service interface.
  HRESULT hr = E_NOINTERFACE;
  if (IZELPrintService* service = QueryFace<IZELPrintService>(object)) {
    IUnknown* printout = nullptr;
    hr = CreatePrintout(summary, &printout);
    if (SUCCEEDED(hr) && printout) {
      hr = preview ? service->PrintPreview(printout) : service->Print(printout, 1);
      printout->Release();
    }
    service->Release();
  }
  object->Release();
  return hr;
}

HRESULT TVF_TableView::Print() { return PrintTables(false); }

HRESULT TVF_TableView::PrintPreview() { return PrintTables(true); }

// The main grid's selection prints it; the summary's selection prints the summary alone after
// it; without a selection (or with print all) both tables print, the summary when it is shown.
HRESULT TVF_TableView::PrintTables(bool preview) {
  auto selected = [&](bool summary) {
    const TVF_Grid::GridSelection* selection = Grid(summary)->Selection();
    return selection && selection->Range().IsValid();
  };
  // Remembers that the main selection went out. With rows selected only in the main table, the
  // last step is then skipped and the summary is not printed.
  bool printed = false;
  if (!printAll_ && selected(false)) {
    PrintGrid(false, preview);
    printed = true;
  }
  // Print all skips both selection checks, so the last step prints the tables in full.
  if (!printAll_ && summaryShown_ && selected(true)) {
    PrintGrid(true, preview);
    return S_OK;
  }
  if (!printed) {
    PrintGrid(false, preview);
    if (summaryShown_) PrintGrid(true, preview);
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Tabulon

HRESULT TVF_TableView::CopyToTabulon() noexcept {
  try {
    IKymarDocument* document = DocumentObject(hostDocument_);
    if (!document) return S_FALSE;
    IUnknown* object = nullptr;
    const DWORD classId = MsgIdClass<KYMAR_TABULON_CLASS_GUID, 0>::Id();
    if (FAILED(document->GetFrameworkObject(classId, 1, &object))) object = nullptr;
    // The document is needed only to find the object, so its reference is given back before the
    // result is checked.
    document->Release();
    if (!object) return S_FALSE;
    // An object that is no Tabulon counts as none.
    IKymarTabulon* tabulon = QueryFace<IKymarTabulon>(object);
    object->Release();
    if (!tabulon) return S_FALSE;
    // Leaves the two indices alone when there is no valid selection. That is why one pair of
    // variables can serve both tables.
    auto selectedRange = [&](bool summary, GridIndex& first, GridIndex& end) {
      const TVF_Grid::GridSelection* selection = Grid(summary)->Selection();
      if (!selection || !selection->Range().IsValid()) return false;
      first = selection->Range().rowStart;
      end = selection->Range().rowEnd;
      return true;
    };
    HRESULT hr = S_OK;
    GridIndex first, end;
    const bool mainSelected = mainRenderer_ && selectedRange(false, first, end);
    if (mainSelected) {
      hr = mainRenderer_->CopyToTabulon(tabulon, first, end, rowHeaders_, columnHeaders_);
      // When the main block did not fit, the summary is not started and the caller gets the
      // reason.
      if (hr != S_OK) {
        tabulon->Release();
        return hr;
      }
    }
    if (summaryShown_ && summaryRenderer_ && selectedRange(true, first, end)) {
      // The renderer looks for its start row anew, so this block lands below the main table's,
      // with one empty row between them.
      hr = summaryRenderer_->CopyToTabulon(tabulon, first, end, rowHeaders_, columnHeaders_);
      tabulon->Release();
      return hr;
    }
    if (!mainSelected && mainRenderer_) {
      hr = mainRenderer_->CopyToTabulon(tabulon, {}, {}, rowHeaders_, columnHeaders_);
      // The summary follows only after the main table reported S_OK, as in the case with
      // selections.
      if (hr == S_OK && summaryShown_ && summaryRenderer_)
        hr = summaryRenderer_->CopyToTabulon(tabulon, {}, {}, rowHeaders_, columnHeaders_);
    }
    tabulon->Release();
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace TableView
