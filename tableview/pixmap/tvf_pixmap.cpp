// The table renderer's position map: one record, the grid's data rows.
#include "tableview/pixmap/tvf_pixmap.h"

#include <atomic>
#include <new>

// Translates between a continuous coordinate and the data rows of a grid, treated as one record
// that may have a gap in front. Setters only store values and set dirty_; the next query rebuilds
// starts_ through ComputeIfDirty. The row count is not cached, so a query sees new rows without
// any reset. Find does the central lookup, and Locate and LocateSample shape its result for the
// caller. S_FALSE marks an answer outside the record, or a live origin asked for while no append
// is running.
HRESULT TVF_PixMap::Create(IUnknown* rowInfo, int32_t rowOrigin, int32_t columnOrigin, DWORD gridId,
                           TVF_PixMap** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  ITableStoredRowInfo* info = nullptr;
  // A successful query hands over a counted reference, which the map then owns. Any other result
  // leaves info null, and RowCount reports 0 from then on.
  if (rowInfo &&
      rowInfo->QueryInterface(iid_of<ITableStoredRowInfo>::value, reinterpret_cast<void**>(&info)) != S_OK)
    info = nullptr;
  auto* map = new (std::nothrow) TVF_PixMap(info, rowOrigin, columnOrigin, gridId);
  if (!map) {
    // No map exists to take over the reference, so it must be given back here.
    if (info) info->Release();
    return E_OUTOFMEMORY;
  }
  map->AddRef();
  *out = map;
  return S_OK;
}

TVF_PixMap::TVF_PixMap(ITableStoredRowInfo* rowInfo, int32_t rowOrigin, int32_t columnOrigin, DWORD gridId) noexcept
    : rowInfo_(rowInfo), rowOrigin_(rowOrigin), columnOrigin_(columnOrigin), gridId_(gridId) {}

TVF_PixMap::~TVF_PixMap() {
  // Balances the reference that Create obtained through QueryInterface.
  if (rowInfo_) rowInfo_->Release();
}

// ---------------------------------------------------------------------------------------------
// IUnknown

HRESULT TVF_PixMap::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IRecordDataPixMap>::value) {
    AddRef();
    *out = static_cast<IRecordDataPixMap*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG TVF_PixMap::AddRef() noexcept {
  return static_cast<ULONG>(std::atomic_ref<LONG>(refs_).fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG TVF_PixMap::Release() noexcept {
  const LONG n = std::atomic_ref<LONG>(refs_).fetch_sub(1, std::memory_order_acq_rel) - 1;
  // After DeleteThis the members are gone, so only the local n is used for the result.
  if (n == 0) DeleteThis();
  return static_cast<ULONG>(n);
}

void TVF_PixMap::DeleteThis() noexcept { delete this; }

// ---------------------------------------------------------------------------------------------
// Arithmetic

int64_t TVF_PixMap::RowCount() const noexcept {
  int32_t count = 0;
  // A failing client call counts as an empty grid, so the position arithmetic needs no error path.
  if (!rowInfo_ || rowInfo_->GetRowCount(gridId_, &count) < 0) return 0;
  return count;
}

int64_t TVF_PixMap::RecordLength() const noexcept {
  // With 11 rows and a row origin of 1 the length is 10. With 0 rows the difference is -1, which
  // the next line raises to 0.
  const int64_t length = RowCount() - rowOrigin_;
  return length > 0 ? length : 0;
}

int64_t TVF_PixMap::Gap(size_t record) const noexcept { return record == 0 ? firstGap_ : betweenGap_; }

int64_t TVF_PixMap::RecordEnd(size_t record) const noexcept {
  // A record reaches up to the start of its successor; the last one has none, so its end is start
  // plus gap plus current length. With a first gap of 5 and 10 rows that is 0 + 5 + 10 = 15.
  if (record + 1 < starts_.size()) return starts_[record + 1];
  return starts_[record] + Gap(record) + RecordLength();
}

void TVF_PixMap::ComputeIfDirty() noexcept {
  if (dirty_) Recompute();
}

HRESULT TVF_PixMap::Find(int64_t position, size_t* record, int64_t* offset, int64_t* end) noexcept {
  ComputeIfDirty();
  *record = 0;
  if (starts_.empty()) {
    *offset = position;
    *end = 0;
    return S_FALSE;
  }
  // Stops at the last record whose start is not beyond the position. The offset counts from the
  // first data row, so it is negative inside the gap: with a gap of 5, position 3 gives -2 and
  // position 7 gives 2.
  for (size_t i = 1; i < starts_.size() && starts_[i] <= position; ++i) *record = i;
  *offset = position - starts_[*record] - Gap(*record);
  *end = RecordEnd(*record);
  // The outputs are filled in either case. With an end of 15, position 15 yields offset 10 and
  // S_FALSE, because the end is exclusive.
  return (position < 0 || position >= *end) ? S_FALSE : S_OK;
}

// ---------------------------------------------------------------------------------------------
// IRecordDataPixMap

HRESULT TVF_PixMap::Reset(LONG mode) noexcept {
  mode_ = mode;
  // Only the record starts are rebuilt on the next query; gaps and ratio keep their values.
  dirty_ = true;
  return S_OK;
}

HRESULT TVF_PixMap::Reserved_04() noexcept {
  dirty_ = true;
  return E_NOTIMPL;
}

HRESULT TVF_PixMap::Reserved_05() noexcept { return E_NOTIMPL; }

HRESULT TVF_PixMap::SetGap(LONG kind, LONG width) noexcept {
  switch (kind) {
    case KYMAR_GAP_FIRST: firstGap_ = width; break;
    case KYMAR_GAP_BETWEEN: betweenGap_ = width; break;
    case KYMAR_GAP_ALTERNATIVE: alternativeGap_ = width; break;
    // An unknown kind returns before the dirty mark, so the map stays as it was.
    default: return E_INVALIDARG;
  }
  dirty_ = true;
  return S_OK;
}

HRESULT TVF_PixMap::Reserved_07() noexcept { return E_NOTIMPL; }

HRESULT TVF_PixMap::SetRatio(const KymarRatio* ratio) noexcept {
  if (!ratio) return E_POINTER;
  ratio_ = *ratio;
  // Converted before dividing, since integer division would turn a ratio of 1/2 into 0 instead of
  // 0.5.
  ratioValue_ = static_cast<double>(ratio->numerator) / static_cast<double>(ratio->denominator);
  dirty_ = true;
  return S_OK;
}

HRESULT TVF_PixMap::GetRatio(KymarRatio* ratio) noexcept {
  if (!ratio) return E_POINTER;
  *ratio = ratio_;
  return S_OK;
}

HRESULT TVF_PixMap::Reserved_10() noexcept {
  dirty_ = true;
  return E_NOTIMPL;
}

HRESULT TVF_PixMap::SetDataSource(DWORD, IUnknown*) noexcept {
  dirty_ = true;
  return E_NOTIMPL;
}

HRESULT TVF_PixMap::Recompute() noexcept {
  starts_.clear();
  // One record starting at 0 is entered even for an empty grid, so the record count is 1 while the
  // length may be 0.
  starts_.push_back(0);
  dirty_ = false;
  return S_OK;
}

HRESULT TVF_PixMap::BeginAppend(LONG, LPARAM, double, const KymarOnlineRecordInfo*, LONGLONG, LONG,
                                VARIANT_BOOL) noexcept {
  // Settles starts_ first, because GetLiveOrigin checks appendIndex_ against its size while an
  // append runs.
  ComputeIfDirty();
  appending_ = true;
  appendIndex_ = 0;
  if (starts_.empty()) starts_.push_back(0);
  return S_OK;
}

// Rows are not pushed into the map; the record grows when the client's GetRowCount returns more.
HRESULT TVF_PixMap::AppendData(LONG, LONG, LONGLONG*) noexcept { return E_NOTIMPL; }

HRESULT TVF_PixMap::EndAppend(LONG, LPARAM, LPARAM) noexcept {
  // Nothing has to be recomputed, since the record length is read from the client at each query.
  appending_ = false;
  return S_OK;
}

HRESULT TVF_PixMap::GetLiveOrigin(LONG, LONGLONG* position) noexcept {
  if (!position) return E_POINTER;
  ComputeIfDirty();
  // During an append the answer is the first data row of the open record, thus just behind its
  // gap.
  if (appending_ && static_cast<size_t>(appendIndex_) < starts_.size()) {
    const auto i = static_cast<size_t>(appendIndex_);
    *position = starts_[i] + Gap(i);
    return S_OK;
  }
  if (starts_.empty()) {
    *position = firstGap_;
    return S_FALSE;
  }
  // Without an append the answer is where the data of a following record would begin: a first gap
  // of 5, 10 rows and a between gap of 3 give 0 + 10 + 5 + 3 = 18. S_FALSE tells the caller that
  // this is a projection.
  const size_t last = starts_.size() - 1;
  *position = starts_[last] + RecordLength() + Gap(last) + betweenGap_;
  return S_FALSE;
}

HRESULT TVF_PixMap::GetDataSource(IUnknown** source) noexcept {
  // Cleared despite the failure, so the caller is not left with a stale pointer.
  if (source) *source = nullptr;
  return E_NOTIMPL;
}

HRESULT TVF_PixMap::GetLength(LONGLONG* length) noexcept {
  if (!length) return E_POINTER;
  ComputeIfDirty();
  *length = starts_.empty() ? 0 : RecordEnd(starts_.size() - 1);
  return S_OK;
}

HRESULT TVF_PixMap::GetRecordCount(LONG* count) noexcept {
  if (!count) return E_POINTER;
  ComputeIfDirty();
  *count = static_cast<LONG>(starts_.size());
  return S_OK;
}

HRESULT TVF_PixMap::PositionAt(LONGLONG, LONGLONG*) noexcept { return E_NOTIMPL; }

HRESULT TVF_PixMap::Locate(LONGLONG position, KymarMapPosition* located, LONGLONG* end) noexcept {
  if (!located) return E_POINTER;
  size_t record = 0;
  int64_t offset = 0;
  int64_t recordEnd = 0;
  const HRESULT hr = Find(position, &record, &offset, &recordEnd);
  // Written for S_FALSE too, so a caller must check the result before using the offset as a row:
  // it may be negative or past the last row.
  located->offset = offset;
  located->record = static_cast<LONG>(record);
  if (end) *end = recordEnd;
  return hr;
}

HRESULT TVF_PixMap::CoordinateOf(const KymarMapPosition*, LONGLONG*) noexcept { return E_NOTIMPL; }

HRESULT TVF_PixMap::GetRecordExtent(LONG record, LONGLONG* from, LONGLONG* to) noexcept {
  if (!from || !to) return E_POINTER;
  ComputeIfDirty();
  // The cast to size_t is sound only because negative records are rejected first.
  if (record < 0 || static_cast<size_t>(record) >= starts_.size()) {
    *from = KYMAR_NO_MAP_POSITION;
    *to = KYMAR_NO_MAP_POSITION;
    return S_FALSE;
  }
  const auto i = static_cast<size_t>(record);
  *from = -Gap(i);
  *to = RecordEnd(i);
  return S_OK;
}

HRESULT TVF_PixMap::LocateSample(LONG mode, LONGLONG position, LONGLONG* offset, KymarRecordPosition* sample) noexcept {
  if (!offset || !sample) return E_POINTER;
  size_t record = 0;
  int64_t at = 0;
  int64_t end = 0;
  const HRESULT hr = Find(position, &record, &at, &end);
  *offset = at;
  sample->record = static_cast<LONG>(record);
  // A position on or behind the first data row needs no choice between records. It is not clamped:
  // offset 12 in a record of 10 rows is returned as sample 12 with S_FALSE.
  if (at >= 0) {
    sample->sample = static_cast<LONG>(at);
    return hr;
  }
  sample->sample = 0;
  // In a gap, mode 1 picks the record before it and mode 0 the nearer side. With a gap of 6,
  // offset -4 gives -4 + 3 = -1 and goes back, while -3 gives 0 and stays with the record ahead.
  const bool previous = mode == 1 || (mode == 0 && at + Gap(record) / 2 < 0);
  // Record 0 has no predecessor, so its gap resolves to sample 0 in either mode.
  if (previous && record > 0) {
    sample->record = static_cast<LONG>(record - 1);
    sample->sample = static_cast<LONG>(RowCount() - 1);
  }
  return hr;
}

// This and the following E_NOTIMPL slots leave their output arguments untouched, so callers must
// test the result before reading them.
HRESULT TVF_PixMap::CoordinateOfSample(LONG, LONG, double, double*) noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::GetRecordTiming(LONG, const KymarMapPosition*, LONG, KymarRecordTiming*, double*, double*) noexcept {
  return E_NOTIMPL;
}
HRESULT TVF_PixMap::GetRecordStart(LONG, LONG, LONGLONG*) noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::GetRecordRange(LONG, LONG, KymarRecordRange*) noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::Reserved_29() noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::Reserved_30() noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::Reserved_31() noexcept { return E_NOTIMPL; }
// The three notifications accept the event without marking the map dirty; the rows that sampling
// adds show up through the live row count.
HRESULT TVF_PixMap::OnOnlineNotify(LONG, LPARAM, LPARAM) noexcept { return S_OK; }
HRESULT TVF_PixMap::OnSamplingStart(LONG, LPARAM, LPARAM) noexcept { return S_OK; }
HRESULT TVF_PixMap::OnSamplingStop(LONG, LPARAM, LPARAM) noexcept { return S_OK; }
HRESULT TVF_PixMap::CoordinateOfTime(LONG, KymarRecordPosition, LPARAM, double, LONGLONG*) noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::Reserved_36() noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::GetChangeFlags(DWORD*) noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::ClearChangeFlags(LONG, LONG, DWORD) noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::Reserved_39() noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::Reserved_40() noexcept { return E_NOTIMPL; }
HRESULT TVF_PixMap::Reserved_41() noexcept { return E_NOTIMPL; }
