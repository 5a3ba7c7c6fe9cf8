#pragma once
// TableView::TVF_TableView: the table view window the manager creates inside its client's view
// window. It holds the main grid (grid id 8) above the optional summary grid (grid id 16),
// binds both to the client's data through the manager's proxies, installs a TVF_Renderer in
// each, keeps them laid out, scrolled and refreshed together, and carries out the table-wide
// commands: copying as text to the clipboard, the CSV export, printing and preview, and the
// copy to the host's Tabulon.
//
// It observes both grids (first visible column, column resized or moved, frame clicked) and
// the host document's channel-titles notice; it handles the host's copy, print and
// print-preview messages through the message handler it registers with its client's.
#include <cstdint>
#include <map>
#include <string>
#include <string_view>

#include <owl/window.h>

#include "foundation/orvstring.h"
#include "framework/events/event_handlers.h"
#include "framework/events/message_handler.h"
#include "tableview/grid/grid_control.h"
#include "tableview/manager/managed_view.h"
#include "tableview/manager/table_interfaces.h"

namespace TableView {

class TVF_Renderer;

// View options (CreateView, SetViewOptions).
constexpr DWORD kOptionEditable = 0x1;
constexpr DWORD kOptionShowSummary = 0x2;
constexpr DWORD kOptionRowSelection = 0x8;
constexpr DWORD kOptionColumnReorder = 0x10;
constexpr DWORD kOptionRowHeaders = 0x20;
constexpr DWORD kOptionColumnHeaders = 0x40;
constexpr DWORD kOptionNoSummaryHScroll = 0x80;
constexpr DWORD kOptionPrintAll = 0x100;
constexpr DWORD kOptionSnapBar = 0x200;

// The bytes of the export: one byte per character, ISO 8859-1; a character beyond U+00FF (a
// surrogate pair counting as one character) becomes "?".
std::string ToLatin1Bytes(std::wstring_view text);

// Writes `bytes` to `path` all or nothing: into a new temporary file in the same folder that
// replaces `path` only once it is complete. The failure when the file cannot be created, written
// or put in place; the file at `path` is then left as it was.
HRESULT WriteFileReplacing(const std::wstring& path, const std::string& bytes);

class TVF_TableView final : public owl::TWindow,
                            public ManagedView,
                            public ZELSubject,
                            public ZELCppEventHandler {
 public:
  static constexpr int32_t kMainGridId = static_cast<int32_t>(TableView::kMainGridId);
  static constexpr int32_t kSummaryGridId = static_cast<int32_t>(TableView::kSummaryGridId);

  // The view over the OWL window `parent`; keeps the manager face, the host document and the
  // client's message handler (none counted). Subscribes to the host document's notifications
  // once and registers its message handler with the client's.
  TVF_TableView(owl::TWindow* parent, ITableViewMgrInternal* manager, IZELHostDocument* hostDocument,
                IMessageHandler* messageHandler);
  ~TVF_TableView() override;

  // Registers MakeView as the manager's view maker (done once; the module's Table view does it
  // before it asks for a view).
  static void RegisterMaker() noexcept;
  // The maker: a view over the OWL window of `parent` (an alias window when the handle has no
  // OWL object), created at once when the parent window exists.
  static ManagedView* MakeView(HWND parent, ITableViewMgrInternal* manager, IZELHostDocument* hostDocument,
                               IMessageHandler* messageHandler);

  ZEL_DECLARE_EVENT_TABLE(TVF_TableView, ZELCppEventHandler)

  // IUnknown of the subject face: counted, but the window owns the object.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // ---- ManagedView ----
  HRESULT Bind(DWORD options, ITableDataManager* dataProxy, IZELHostDocument* hostDocument, ITableStoredRowInfo* rowInfo,
               ITableUserActionHandler* actionProxy, ITableMenuSource* menuSource) noexcept override;
  void Detach() noexcept override;
  // The subject's own Detach (an observer) stays visible beside the view's.
  using ZELSubject::Detach;
  HRESULT SetViewOptions(DWORD options) noexcept override;
  void Layout() noexcept override;
  HRESULT RefreshColumnsAndRows(int32_t columns) noexcept override;
  // S_FALSE without a Tabulon; the renderer's result otherwise.
  HRESULT CopyToTabulon() noexcept override;
  // Writes the tables as CSV (the user picks the file when `path` is none or empty). E_FAIL when
  // no file was chosen; the failure (after telling the user) when the file cannot be written,
  // in which case a file already there is left as it was.
  HRESULT ExportCsv(const ORV::String* path) noexcept override;
  HRESULT CreatePrintout(bool summary, IUnknown** printout) noexcept override;
  void MoveWindow(int32_t x, int32_t y, int32_t width, int32_t height) noexcept override;
  int32_t MainColumnCount() const noexcept override;
  int32_t MainColumnOrigin() const noexcept override;
  bool SummaryShown() const noexcept override { return summaryShown_; }
  void SetRowHeaderWidthIfUnset(bool summary, int32_t width) noexcept override;
  void SetRendererDefaultWidth(bool summary, int32_t width) noexcept override;
  void InvalidateCell(bool summary, int32_t row, int32_t column) noexcept override;
  int32_t RowOrigin(bool summary) const noexcept override;
  int32_t RowCount(bool summary) const noexcept override;
  void ClearSelection(bool summary) noexcept override;
  void SetSelection(bool summary, int32_t firstRow, int32_t endRow, int32_t firstColumn,
                    int32_t endColumn) noexcept override;
  int32_t ColumnOrigin(bool summary) const noexcept override;
  int32_t ColumnCount(bool summary) const noexcept override;
  void SetTopRow(bool summary, int32_t row) noexcept override;
  bool IsRowVisible(bool summary, int32_t row) const noexcept override;
  void ScrollRowIntoView(bool summary, int32_t row) noexcept override;
  void ScrollToLastRow(bool summary) noexcept override;
  void SetFirstVisibleColumn(bool summary, int32_t column) noexcept override;
  void SetFollowLatestButton(bool down) noexcept override;

  // ---- The table-wide commands (also the handlers of the host's messages) ----
  // The text of the tables with `separator` between cells (see the README): the main block,
  // then, when both blocks hold lines, "\n" and the summary block. With `quote` the cells are
  // written as CSV cells (QuoteCsvCell).
  std::wstring TablesText(const std::wstring& separator, bool quote);
  // The same text as the CSV export's bytes (ToLatin1Bytes of it), made without the wide text.
  std::string TablesLatin1(const std::wstring& separator, bool quote);
  HRESULT CopyToClipboard();
  HRESULT Print();
  HRESULT PrintPreview();
  void ReloadChannelTitles();

  // ---- State ----
  TVF_Grid::EventGridControl* MainGrid() const noexcept { return mainGrid_; }
  TVF_Grid::EventGridControl* SummaryGrid() const noexcept { return summaryGrid_; }
  TVF_Grid::EventGridControl* Grid(bool summary) const noexcept { return summary ? summaryGrid_ : mainGrid_; }
  TVF_Renderer* MainRenderer() const noexcept { return mainRenderer_; }
  TVF_Renderer* SummaryRenderer() const noexcept { return summaryRenderer_; }
  DWORD Options() const noexcept { return options_; }
  bool RowHeadersInCopies() const noexcept { return rowHeaders_; }
  bool ColumnHeadersInCopies() const noexcept { return columnHeaders_; }
  const std::map<int32_t, ORV::String>& ChannelTitles() const noexcept { return channelTitles_; }
  // The host document's subject the view observes (null when it observes none).
  ISubject* ObservedHostSubject() const noexcept { return hostSubject_; }

  // OWL
  bool PreProcessMsg(MSG& msg) override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;

 protected:
  LPCWSTR GetWindowClassName() override { return L"TVF_TableView"; }
  void GetWindowClass(WNDCLASSEXW& wndClass) override;
  void SetupWindow() override;
  virtual TVF_Renderer* CreateMainRenderer();
  virtual TVF_Renderer* CreateSummaryRenderer();

  void EvSize(owl::uint sizeType, const owl::TSize& size);
  // The display's DPI changed: both grids take their fonts and sizes at the new DPI, the row
  // numbers their width, and the view is laid out and its columns built again.
  owl::TResult EvDpiChangedAfterParent(owl::TParam1, owl::TParam2);
  bool EvEraseBkgnd(HDC dc);
  void EvMouseWheel(owl::uint modKeys, int zDelta, const owl::TPoint& point);

  DECLARE_RESPONSE_TABLE(TVF_TableView);

 private:
  // The grid's observer entries.
  void OnFirstColumn(int32_t column);
  void OnColumnResized(int32_t column, int32_t width);
  void OnColumnMoved(int32_t from, int32_t to);
  void OnGridClicked();
  void OnIgnored();

  // Both renderers drop their data.
  void DetachRenderers() noexcept;
  void ReleaseRenderers() noexcept;
  // Appends one grid's block (all rows when it has no selection, or its selected rows).
  void AppendBlock(std::wostream& out, bool summary, bool selectedOnly, const std::wstring& separator, bool quote);
  // The blocks TablesText joins: the main grid's (or its selection) into `main`, the summary's
  // into `summary`.
  void AppendTables(std::wostream& main, std::wostream& summary, const std::wstring& separator, bool quote);
  // The channel titles of the host document.
  std::map<int32_t, ORV::String> ReadChannelTitles() const;
  HRESULT PrintGrid(bool summary, bool preview);
  HRESULT PrintTables(bool preview);
  void ShowError(const std::wstring& text);

  TVF_Grid::EventGridControl* mainGrid_ = nullptr;
  TVF_Grid::EventGridControl* summaryGrid_ = nullptr;
  bool summaryShown_ = true;
  bool refreshing_ = false;
  bool rowHeaders_ = false;
  bool columnHeaders_ = true;
  bool printAll_ = false;
  DWORD options_ = 0;
  int32_t keptValue_ = 100;
  std::map<int32_t, ORV::String> channelTitles_;
  TVF_Renderer* mainRenderer_ = nullptr;
  TVF_Renderer* summaryRenderer_ = nullptr;
  ITableViewMgrInternal* manager_;
  IZELHostDocument* hostDocument_;
  IMessageHandler* clientHandler_;
  ITableDataManager* dataProxy_ = nullptr;
  ISubject* hostSubject_ = nullptr;  // held while observed
  bool gridsObserved_ = false;
  bool handlerRegistered_ = false;
  bool detached_ = false;
  owl::TWindow* alias_ = nullptr;  // owned parent alias, when the parent had no OWL object
  LONG refs_ = 1;
};

}  // namespace TableView
