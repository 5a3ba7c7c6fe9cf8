// The document's table objects: the table-view manager and the table data, made on first
// request and kept (one reference each) until the document goes.
#include "document/doc/doc.h"
#include "foundation/containers.h"

#include "framework/registration/registered_types.h"
#include "tableview/manager/table_interfaces.h"
#include "tableview/manager/table_view_mgr.h"
#include "views/tabledata/bp_table_view_data.h"

namespace Pressora {

TVF_TableViewMgr* Doc::GetTableViewMgr() {
  if (!tableViewMgr && GetKymarDocument()) {
    TVF_TableViewMgr* made = nullptr;
    if (SUCCEEDED(TVF_TableViewMgr::Create(&made))) tableViewMgr = made;
  }
  return tableViewMgr;
}

void Doc::GetTableViewMgrRef(TVF_TableViewMgr** out) {
  if (!out) return;
  *out = GetTableViewMgr();
  if (*out) (*out)->AddRef();
}

BPTableViewData* Doc::GetTableViewData() {
  if (!tableData && GetKymarDocument()) {
    BPTableViewData* made = nullptr;
    if (SUCCEEDED(BPTableViewData::Create(this, detector, &made))) tableData = made;
  }
  return tableData;
}

void Doc::GetTableRowInfo(ITableStoredRowInfo** out) {
  if (!out) return;
  *out = nullptr;
  if (!GetKymarDocument() || !tableData) return;
  ITableStoredRowInfo* info = static_cast<ITableStoredRowInfo*>(tableData);
  info->AddRef();
  *out = info;
}

void Doc::SelectTableRow(uint64_t index) {
  auto* table = dynamic_cast<Registration::RegisteredTableView*>(views[kTableView].window);
  if (!table) return;
  // Row 0 is the header row: group i is row i + 1; the end row is exclusive.
  auto select = [&] {
    if (TVF_TableViewMgr* manager = GetTableViewMgr())
      manager->GetManager()->SelectCells(0, static_cast<int32_t>(index + 1), static_cast<int32_t>(index + 2));
  };
  // The table's selection notice that this selection sends back is not the user's choice.
  ORV::ReentryGuard guard(table->selectionGuard);
  select();
}

void Doc::ReleaseTableObjects() noexcept {
  if (tableViewMgr) {
    tableViewMgr->Release();
    tableViewMgr = nullptr;
  }
  if (tableData) {
    tableData->Release();
    tableData = nullptr;
  }
}

}  // namespace Pressora
