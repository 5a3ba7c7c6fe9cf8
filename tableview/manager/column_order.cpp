// The column order and widths of the manager: rebuild, translation between display positions
// and stored columns, moves, widths with their bias, and the column-order record.
#include <algorithm>
#include <new>

#include "tableview/manager/table_view_mgr.h"

using TableView::CellColumn;
using TableView::CellRow;
using TableView::MakeCellAddress;

namespace {

// Kept width from a width the grid sets, and back. Wrapping, so that any stored value reads
// back without overflow.
int32_t Biased(int32_t width) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(width) + TVF_TableViewMgr::kWidthBias);
}
int32_t Unbiased(int32_t kept) noexcept {
  return static_cast<int32_t>(static_cast<uint32_t>(kept) - TVF_TableViewMgr::kWidthBias);
}

// Reads `count` 32-bit values, one at a time, so that memory grows only with values that
// arrived; false at the first failed read.
bool ReadValues(IBinInStream& in, uint32_t count, std::vector<int32_t>& values) {
  values.clear();
  values.reserve(std::min<uint32_t>(count, 1024));
  for (uint32_t i = 0; i < count; ++i) {
    int32_t value = 0;
    if (FAILED(in.ReadLong(&value))) return false;
    values.push_back(value);
  }
  return true;
}

// True when `order` holds each of 0 .. size - 1 exactly once.
bool IsPermutation(const std::vector<int32_t>& order) {
  std::vector<bool> seen(order.size(), false);
  for (const int32_t stored : order) {
    if (stored < 0 || static_cast<size_t>(stored) >= order.size() || seen[static_cast<size_t>(stored)]) return false;
    seen[static_cast<size_t>(stored)] = true;
  }
  return true;
}

}  // namespace

void TVF_TableViewMgr::RebuildColumnOrder() noexcept {
  if (!clientData_) return;
  displayOrder_.clear();
  widths_.clear();
  int32_t n = 0;
  clientData_->GetColumns(0, &n);
  try {
    for (int32_t stored = 0; stored < n; ++stored) {
      displayOrder_.push_back(stored);
      widths_.push_back(defaultWidth_);
    }
  } catch (const std::bad_alloc&) {
    displayOrder_.clear();
    widths_.clear();
  }
}

int64_t TVF_TableViewMgr::MapToStored(int64_t cell) const noexcept {
  const auto column = static_cast<uint32_t>(CellColumn(cell));
  if (column >= displayOrder_.size()) return cell;
  return MakeCellAddress(displayOrder_[column], CellRow(cell));
}

int32_t TVF_TableViewMgr::FindDisplayPosition(int32_t stored) const noexcept {
  const auto it = std::find(displayOrder_.begin(), displayOrder_.end(), stored);
  return it == displayOrder_.end() ? -1 : static_cast<int32_t>(it - displayOrder_.begin());
}

// ---------------------------------------------------------------------------------------------
// ITableViewManagerMac

HRESULT TVF_TableViewMgr::DisplayToStoredColumn(DWORD /*ignored*/, int64_t cell, int64_t* out) noexcept {
  if (!out) return E_POINTER;
  *out = HasNoDataColumns() ? cell : MapToStored(cell);
  return S_OK;
}

HRESULT TVF_TableViewMgr::StoredToDisplayColumn(DWORD /*ignored*/, int64_t cell, int64_t* out) noexcept {
  if (!out) return E_POINTER;
  const int32_t position = FindDisplayPosition(CellColumn(cell));
  *out = position < 0 ? 0 : MakeCellAddress(position, CellRow(cell));
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// ITableViewMgrInternal

HRESULT TVF_TableViewMgr::MoveColumn(DWORD /*ignored*/, int32_t from, int32_t to) noexcept {
  if (static_cast<uint32_t>(from) >= displayOrder_.size()) return E_FAIL;
  const int32_t stored = displayOrder_[static_cast<size_t>(from)];
  displayOrder_.erase(displayOrder_.begin() + from);
  // A target past the end (or negative, read as unsigned) puts the column last.
  const size_t target = std::min<size_t>(static_cast<uint32_t>(to), displayOrder_.size());
  displayOrder_.insert(displayOrder_.begin() + static_cast<ptrdiff_t>(target), stored);  // capacity kept: no allocation
  return S_OK;
}

HRESULT TVF_TableViewMgr::GetColumnWidth(DWORD /*ignored*/, int32_t position, int32_t* width) noexcept {
  if (!width) return E_POINTER;
  if (HasNoDataColumns()) {
    *width = defaultWidth_;
    return S_OK;
  }
  const auto p = static_cast<uint32_t>(position);
  if (p >= widths_.size() || p >= displayOrder_.size() ||
      static_cast<uint32_t>(displayOrder_[p]) >= widths_.size()) {
    *width = defaultWidth_;
    return E_FAIL;
  }
  *width = Unbiased(widths_[static_cast<size_t>(displayOrder_[p])]);
  return S_OK;
}

HRESULT TVF_TableViewMgr::SetColumnWidth(DWORD /*ignored*/, int32_t position, int32_t width) noexcept {
  if (HasNoDataColumns()) return S_OK;
  const auto p = static_cast<uint32_t>(position);
  if (p >= widths_.size() || p >= displayOrder_.size() ||
      static_cast<uint32_t>(displayOrder_[p]) >= widths_.size())
    return E_FAIL;
  widths_[static_cast<size_t>(displayOrder_[p])] = Biased(width);
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The column-order record

HRESULT TVF_TableViewMgr::SaveColumnOrder(DWORD /*ignored*/, IBinOutStream* out) noexcept {
  if (!out) return E_POINTER;
  const auto n = static_cast<int32_t>(displayOrder_.size());
  out->WriteLong(kRecordVersion);
  out->WriteLong(n);
  for (const int32_t stored : displayOrder_) out->WriteLong(stored);
  // Entry i is the width of stored column i. An order read from a version-1 record has no
  // widths; its columns are written with the default width, as a rebuild would list them.
  for (int32_t i = 0; i < n; ++i)
    out->WriteLong(static_cast<size_t>(i) < widths_.size() ? widths_[static_cast<size_t>(i)] : defaultWidth_);
  out->WriteLong(kRecordTerminator);
  return S_OK;
}

// A record newer than version 2 is refused with the version-too-new code before anything
// changes. Any other record that cannot be taken whole (the stream ends or fails inside it, a
// negative count, a terminator other than 1337, an order that does not list each column
// 0 .. n - 1 exactly once) is damaged: the order is rebuilt from the client's columns (or,
// before a view has named the client, left empty so that the next view rebuilds it) and the
// answer is E_FAIL. Values are read one at a time and reading stops at the stream's first
// failure, so a count larger than the bytes left allocates nothing for bytes that are not
// there.
HRESULT TVF_TableViewMgr::LoadColumnOrder(DWORD /*ignored*/, IBinInStream* in) noexcept {
  if (!in) return E_POINTER;
  int32_t version = 0;
  const bool versionRead = SUCCEEDED(in->ReadLong(&version));
  if (versionRead && static_cast<uint32_t>(version) > static_cast<uint32_t>(kRecordVersion)) return kVersionTooNew;

  bool whole = false;
  std::vector<int32_t> order;
  std::vector<int32_t> widths;
  try {
    int32_t n = 0;
    if (versionRead && SUCCEEDED(in->ReadLong(&n)) && n >= 0 && ReadValues(*in, static_cast<uint32_t>(n), order)) {
      const bool hasWidths = static_cast<uint32_t>(version) > 1 && n > 0;
      int32_t terminator = 0;
      whole = (!hasWidths || ReadValues(*in, static_cast<uint32_t>(n), widths)) && SUCCEEDED(in->ReadLong(&terminator)) &&
              terminator == kRecordTerminator && IsPermutation(order);
    }
  } catch (const std::bad_alloc&) {
    whole = false;
  }

  if (!whole) {
    displayOrder_.clear();
    widths_.clear();
    RebuildColumnOrder();
    return E_FAIL;
  }
  displayOrder_.swap(order);
  widths_.swap(widths);
  return S_OK;
}
