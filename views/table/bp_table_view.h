#pragma once
// BPTableViewEx: the module's Table view. The table view window of the table-view framework
// (the main table above the summary table) fills the view above a strip of four buttons: help,
// "Export...", "Options..." and "Add to Tabulon". The view connects the document's table data
// and its own user-action handler to the document's table-view manager. Selecting one row of
// the main table makes that cycle group current; double-clicking a column header opens the
// Format Column dialog. Copying and printing the cells are the table view window's.
#include <cstdint>

#include <owl/button.h>

#include "framework/view/view_ids.h"
#include "tableview/manager/table_interfaces.h"
#include "ui/dialog/bmp_txt_button.h"
#include "views/base/bp_view_base.h"

class TVF_TableViewMgr;

namespace Pressora {

class BPTableViewEx final : public BPViewBase, public ITableUserActionHandler {
 public:
  static constexpr GUID kViewClassGuid = GUID_BPTableViewEx;
  static constexpr int kOptionsId = 1000;
  static constexpr int kExportId = 1001;
  static constexpr int kTabulonId = 1003;
  static constexpr int kHelpId = 9;
  // The view options with and without the summary table.
  static constexpr DWORD kOptionsWithSummary = 0x27A;
  static constexpr DWORD kOptionsWithoutSummary = 0x278;
  // The strip of buttons below the table (pixels at 96 DPI; scaled with the display).
  static constexpr int kStripHeight = 39;

  // "Pressora Table View".
  static const ORV::String& Description();
  // The window's own title (not shown; the host names the view by its description).
  static constexpr const wchar_t* kWindowTitle = L"Pressora TableViewEx";
  BPTableViewEx(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                owl::TModule* module, int);
  ~BPTableViewEx() override;

  ZEL_DECLARE_EVENT_TABLE(BPTableViewEx, BPViewBase)

  // ---- ITableUserActionHandler (counts only; the window owns the view)
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  // One row selected in the main table makes its group current (unless the document is moving
  // the selection itself); any selection clears the other table's.
  HRESULT STDMETHODCALLTYPE SelectionChanged(DWORD flags, const TableView::SelectionRange* ranges,
                                             int32_t count) noexcept override;
  // A double-clicked column header opens the Format Column dialog.
  HRESULT STDMETHODCALLTYPE CellActivated(DWORD flags, int64_t cell) noexcept override;
  HRESULT STDMETHODCALLTYPE CellEdited(DWORD flags, int64_t cell, const ORV::String* text) noexcept override;
  HRESULT STDMETHODCALLTYPE ActionRequest(DWORD flags, int32_t action, int64_t cell, int32_t item) noexcept override;
  HRESULT STDMETHODCALLTYPE FollowLatestChanged(DWORD flags, VARIANT_BOOL state) noexcept override;

  // "Copy Table View" (string 124).
  void GetCopyCommandText(ORV::String& text) override;
  // "Print Table View..." (string 125).
  void GetPrintCommandText(ORV::String& text) override;
  ORV::String ViewDescription() const override { return Description(); }
  // Options with or without the summary (computed when shown), follow latest, new columns.
  void Refresh() override;

  // Set by the document while it moves the table's selection to the current group.
  bool selectionGuard = false;

  // The buttons' commands.
  void CmOptions();
  void CmExport();
  void CmAddToTabulon();
  void CmHelp();
  // Writes the table to `path`: CSV when its extension is exactly "csv", else tab-separated
  // text. The export's result.
  HRESULT ExportTo(const std::wstring& path);
  // The Format Column dialog for the header of data column `column`.
  void FormatColumn(int32_t column);

  owl::TButton* ExportButton() const noexcept { return export_; }
  owl::TButton* OptionsButton() const noexcept { return options_; }
  owl::TButton* TabulonButton() const noexcept { return tabulon_; }
  ORVControls::TBmpTxtButton* HelpButton() const noexcept { return help_; }
  // The document's table-view manager (null without a host document).
  TVF_TableViewMgr* Manager() const;

 protected:
  LPCWSTR GetWindowClassName() override { return L"Pressora Table View"; }
  void SetupWindow() override;
  void CleanupWindow() override;
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  void EvSize(owl::uint type, const owl::TSize& size);
  // The display's DPI changed: the buttons' font and the layout at the new DPI.
  owl::TResult EvDpiChangedAfterParent(owl::TParam1, owl::TParam2);

  DECLARE_RESPONSE_TABLE(BPTableViewEx);

 private:
  // The host's copy, print and preview messages go to the table view window (through the
  // message handler it registered) while there is a table; without one, to the view base.
  HRESULT OnCopy();
  HRESULT OnPrint();
  HRESULT OnPrintPreview();
  bool HasTable() const;
  // The three text buttons get the buttons' font at the screen's DPI (redrawn).
  void GiveButtonsTheirFont();

  LONG refs_ = 0;
  owl::TButton* export_ = nullptr;
  owl::TButton* options_ = nullptr;
  owl::TButton* tabulon_ = nullptr;
  ORVControls::TBmpTxtButton* help_ = nullptr;
};

}  // namespace Pressora
