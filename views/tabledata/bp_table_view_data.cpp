/*
 * Supplies the cell texts of a table of cycle groups and of its summary grid, and writes both
 * grids to a text file. Settings, groups, labels and measurement streams come from the
 * TableDataSource the object owns; both the cell calls and the export go through CellText.
 * ColumnCount refreshes the list of visible kinds that maps a column number to its content, so it
 * has to run after the settings change and before cells are read. ScheduleSummary then sizes the
 * statistics and marks them due, and each column is computed when first asked for. Finished
 * columns are kept by kind, so unchanged data is not read twice and a growing record is read only
 * from where its settled groups end.
 */
#include "views/tabledata/bp_table_view_data.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <string>

#include "views/tabledata/cell_format.h"
#include "views/tabledata/table_columns.h"
#include "views/tabledata/text_export.h"

namespace Pressora {

namespace {

namespace Cols = TableColumns;

// Fields of the BPAnalysis event that the table reads.
constexpr size_t kValueOffset = 8;       // double: the selected measurement
constexpr size_t kUsedOffset = 84;       // int32: cycles used for the group's average
// The end of the last field read: offset 84 plus the four bytes of an int32. Both readers compare
// the stream's record size with this before they copy fields, so reading a field further on means
// raising it.
constexpr size_t kEventBytesNeeded = 88;

constexpr bool IsSummary(DWORD flags) noexcept { return (flags & TableView::kSummaryGridFlag) != 0; }

// Indexed by summary row minus 1. The order has to match SummaryCellText, which takes row 1 as
// average, 2 as minimum, 3 as maximum and 4 as count.
const WCHAR* const kSummaryRowNames[] = {L"Avg", L"Min", L"Max", L"Count"};

}  // namespace

// ---- Creation and COM

HRESULT BPTableViewData::CreateOver(std::unique_ptr<TableDataSource> source, BPTableViewData** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!source) return E_INVALIDARG;
  auto* data = new (std::nothrow) BPTableViewData(std::move(source));
  if (!data) return E_OUTOFMEMORY;
  // The caller gets this reference and gives it up with Release. On every failure above, a
  // non-null `out` has already been set to null.
  data->AddRef();
  *out = data;
  return S_OK;
}

BPTableViewData::BPTableViewData(std::unique_ptr<TableDataSource> source) : source_(std::move(source)) {}

BPTableViewData::~BPTableViewData() { DropCachedStreams(); }

HRESULT BPTableViewData::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown is answered through the ITableDataManager base, so every query for it yields the same
  // pointer, as COM identity requires; the class has two interface bases to choose from.
  if (iid == IID_IUnknown || iid == iid_of<ITableDataManager>::value)
    *out = static_cast<ITableDataManager*>(this);
  else if (iid == iid_of<ITableStoredRowInfo>::value)
    *out = static_cast<ITableStoredRowInfo*>(this);
  else
    return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

ULONG BPTableViewData::AddRef() noexcept { return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_acq_rel) + 1); }

ULONG BPTableViewData::Release() noexcept {
  // The new count is worked out from fetch_sub's result and held in a local, because refs_ no
  // longer exists once the object has deleted itself.
  const LONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return static_cast<ULONG>(left);
}

// ---- Columns and rows

int32_t BPTableViewData::ColumnCount() {
  // Rebuilds visibleKinds_ from the current settings on each call, so asking for the count also
  // changes what VisibleKind answers. The extra column is column 0, the row numbers: three visible
  // kinds give 4 columns.
  Cols::VisibleKinds(source_->Settings(), visibleKinds_);
  return static_cast<int32_t>(visibleKinds_.size()) + 1;
}

int32_t BPTableViewData::RowCount(DWORD flags) {
  // Both grids count their header as row 0. The summary has four named rows under it, hence 5; the
  // main grid with 12 groups has 13 rows.
  if (IsSummary(flags)) return ColumnCount() > 0 ? 5 : 1;
  return static_cast<int32_t>(source_->Groups().size()) + 1;
}

// Table columns start at 1 for the first visible kind, since column 0 holds row numbers. Column 0,
// negative columns and columns past the end give kNoKind, which callers test before they look up a
// format.
int32_t BPTableViewData::VisibleKind(int32_t column) const noexcept {
  if (column < 1 || static_cast<size_t>(column) > visibleKinds_.size()) return Cols::kNoKind;
  return visibleKinds_[static_cast<size_t>(column) - 1];
}

HRESULT BPTableViewData::GetColumns(DWORD, int32_t* count) noexcept {
  if (!count) return E_POINTER;
  // The method is noexcept, so an allocation failure while the kinds are rebuilt has to be caught
  // here or it would end the process. The caller is then told of one column, the row numbers.
  try {
    *count = ColumnCount();
    return S_OK;
  } catch (const std::bad_alloc&) {
    *count = 1;
    return E_OUTOFMEMORY;
  }
}

HRESULT BPTableViewData::GetRowCount(DWORD flags, int32_t* rows) noexcept {
  if (!rows) return E_POINTER;
  try {
    *rows = RowCount(flags);
    return S_OK;
  } catch (const std::bad_alloc&) {
    *rows = 1;
    return E_OUTOFMEMORY;
  }
}

HRESULT BPTableViewData::GetCellKind(DWORD, int64_t cell, DWORD* kind) noexcept {
  if (!kind) return E_POINTER;
  const int32_t column = TableView::CellColumn(cell);
  const int32_t row = TableView::CellRow(cell);
  // The corner, row 0 and column 0, meets neither of the first two tests and gets 0, just as the
  // body cells do.
  if (row == 0 && column != 0)
    *kind = TableView::kCellKindColumnHeader;
  else if (column == 0 && row != 0)
    *kind = 0x20;
  else
    *kind = 0;
  return S_OK;
}

HRESULT BPTableViewData::GetAuxText(DWORD, ORV::String* text) noexcept {
  if (!text) return E_POINTER;
  *text = ORV::String();
  return S_OK;
}

HRESULT BPTableViewData::GetTableTitle(DWORD, ORV::String* text) noexcept {
  if (!text) return E_POINTER;
  *text = ORV::String();
  return S_OK;
}

void BPTableViewData::GetColumnInfo(int32_t kind, ORV::String& name, ORV::String& units, int32_t& outParamNum) {
  const bool arterial = Arterial();
  name = Cols::Name(kind, arterial);
  // These three kinds have no measurement behind them, so the source is not asked for units and
  // the caller receives kNoMeasurement.
  if (kind == Cols::kTimeDate || kind == Cols::kFirstCycle || kind == Cols::kLastCycle) {
    units = ORV::String();
    outParamNum = Cols::kNoMeasurement;
    return;
  }
  outParamNum = Cols::OutParamNum(kind, arterial);
  units = source_->MeasurementUnits(outParamNum);
}

// ---- Cell texts

HRESULT BPTableViewData::GetCellText(DWORD flags, int64_t cell, ORV::String* text) noexcept {
  if (!text) return E_POINTER;
  try {
    return CellText(flags, TableView::CellColumn(cell), TableView::CellRow(cell), *text);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT BPTableViewData::CellText(DWORD flags, int32_t column, int32_t row, ORV::String& text) {
  const bool summary = IsSummary(flags);
  // Row 0 is handled before the grids part ways, so both show the same column titles. Measurement
  // columns add their units, as in "Name (units)". The corner fails the column test and is left to
  // the column 0 branch.
  if (row == 0 && column >= 1) {
    const int32_t kind = VisibleKind(column);
    ORV::String name, units;
    int32_t outParamNum = Cols::kNoMeasurement;
    if (kind == Cols::kNoKind) {
      text = ORV::String();
      return S_OK;
    }
    GetColumnInfo(kind, name, units, outParamNum);
    if (Cols::IsMeasurement(kind)) {
      name.AppendText(L" (");
      name.AppendString(units);
      name.AppendText(L")");
    }
    text = name;
    return S_OK;
  }
  if (column == 0) {
    if (row >= 1 && summary)
      text = row <= 4 ? ORV::String(kSummaryRowNames[row - 1]) : ORV::String();
    else if (row >= 1)
      text = FormatInteger(row);
    else
      text = ORV::String();  // the corner
    return S_OK;
  }
  const int32_t kind = VisibleKind(column);
  if (kind == Cols::kNoKind || row < 0) {
    // Outside the table: no text, and no format entry for a kind the record cannot hold.
    text = ORV::String();
    return S_OK;
  }
  // FindOrInsert may add an entry for the kind, which is why kNoKind has been turned away above.
  const ColumnFormat& format = formats_.FindOrInsert(kind);
  if (summary) return SummaryCellText(kind, column, row, format, text);
  text = MainCellText(kind, row, format);
  return S_OK;
}

HRESULT BPTableViewData::SummaryCellText(int32_t kind, int32_t column, int32_t row, const ColumnFormat& format,
                                         ORV::String& text) {
  // No statistics slot exists for this column, either because no summary has been scheduled yet or
  // because columns were added since. S_FALSE is returned and `text` is left as the caller passed
  // it.
  if (static_cast<size_t>(column - 1) >= summary_.size()) return S_FALSE;
  // The count is tested before the measurement check because columns of every kind show one, while
  // average, minimum and maximum appear only for measurement kinds. A count of zero is shown as
  // blank.
  if (row == 4) {
    const SummaryStats& s = ColumnStats(static_cast<size_t>(column - 1));
    text = s.count > 0 ? FormatInteger(s.count) : ORV::String();
    return S_OK;
  }
  if (!Cols::IsMeasurement(kind) || row < 1 || row > 4) {
    text = ORV::String();
    return S_OK;
  }
  const SummaryStats& s = ColumnStats(static_cast<size_t>(column - 1));
  const double value = row == 1 ? s.average : (row == 2 ? s.minimum : s.maximum);
  text = FormatCellValue(format, value);
  return S_OK;
}

ORV::String BPTableViewData::MainCellText(int32_t kind, int32_t row, const ColumnFormat& format) {
  const std::vector<CycleGroup>& groups = source_->Groups();
  if (row < 1 || static_cast<size_t>(row) > groups.size()) return ORV::String();
  const CycleGroup group = groups[static_cast<size_t>(row) - 1];
  const bool arterial = Arterial();
  const int32_t outParamNum =
      (kind == Cols::kTimeDate || kind == Cols::kFirstCycle || kind == Cols::kLastCycle)
          ? Cols::kNoMeasurement
          : Cols::OutParamNum(kind, arterial);
  if (outParamNum != Cols::kNoMeasurement) {
    double value = 0.0;
    // A failed read does not end the method. It goes on to the switch, where the Used column still
    // shows numToAvg and other measurement columns come out blank. ColumnSummary counts by the
    // same rule, so the two have to change together.
    if (ReadMeasurement(group, outParamNum, value)) return FormatCellValue(format, value);
  }
  const int32_t numToAvg = source_->Settings().numToAvg;
  switch (kind) {
    case Cols::kFirstCycle:
      // firstCycle is zero-based and the cells are one-based. With firstCycle 20 and numToAvg 10,
      // the first cycle shows 21 and the last shows 20 + 10 = 30.
      return FormatInteger(group.firstCycle + 1);
    case Cols::kLastCycle:
      return FormatInteger(group.firstCycle + numToAvg);
    case Cols::kUsed:
      return FormatInteger(numToAvg);
    case Cols::kTimeDate:
      return source_->CycleLabel(group.firstCycle);
    default:
      return ORV::String();
  }
}

// Returns a borrowed stream: the cache owns the reference, and callers must not release it or hold
// it past the next call, which may drop it. Null means the evaluation gave no stream; the slot
// then stays empty and the next call tries again.
IEnumEventEx* BPTableViewData::StreamFor(LONG record, int32_t outParamNum, LONG& limit) {
  // Slots are indexed by measurement alone, so they can serve one record at a time. Without this
  // drop, a slot would hand out the stream of the previous record.
  if (record != cachedRecord_) {
    DropCachedStreams();
    cachedRecord_ = record;
  }
  const bool inCache = outParamNum >= 0 && outParamNum < kCachedMeasurements;
  // Measurements outside the array share one slot, which is emptied whenever a different one is
  // asked for. Alternating between two of them therefore evaluates again on each switch.
  if (!inCache && otherMeasurement_ != outParamNum) {
    if (other_.stream) other_.stream->Release();
    other_ = CachedStream{};
    otherMeasurement_ = outParamNum;
  }
  CachedStream& c = inCache ? cached_[outParamNum] : other_;
  if (!c.stream) {
    c.limit = 0;
    source_->EvaluateAnalysis(record, outParamNum, &c.limit, &c.stream);
  }
  limit = c.limit;
  return c.stream;
}

bool BPTableViewData::ReadMeasurement(const CycleGroup& group, int32_t outParamNum, double& value) {
  LONG limit = 0;
  IEnumEventEx* stream = StreamFor(group.record, outParamNum, limit);
  if (!stream) return false;
  LONG size = 0;
  if (FAILED(stream->GetRecordSize(&size)) || size < static_cast<LONG>(kEventBytesNeeded)) return false;
  // The buffer is zeroed first, so bytes that Next does not fill read as a used count of 0, which
  // means no value.
  event_.assign(static_cast<size_t>(size), 0);
  LONG index = 0;
  stream->GetIndex(&index);
  LONG skipped = 0;
  // Skip takes a distance from the current position, not an event number. The stream is shared
  // between cells and may stand anywhere: at index 7 with group 5 wanted, the distance is -2.
  stream->Skip(group.groupInRecord - index, &skipped);
  ULONG count = 0;
  LONG reached = 0;
  stream->Next(size, limit, event_.data(), &count, &reached);
  if (count < 1) return false;
  int32_t used = 0;
  std::memcpy(&used, event_.data() + kUsedOffset, sizeof used);
  // An event that used no cycles has no average to show. `value` is written only after this test,
  // so on false the caller's variable is unchanged.
  if (used <= 0) return false;
  std::memcpy(&value, event_.data() + kValueOffset, sizeof value);
  return true;
}

// Releases each stream held and empties its slot. cachedRecord_ may stay as it is, because an
// empty slot makes StreamFor evaluate again even for the same record.
void BPTableViewData::DropCachedStreams() noexcept {
  for (CachedStream& c : cached_) {
    if (c.stream) c.stream->Release();
    c = CachedStream{};
  }
  if (other_.stream) other_.stream->Release();
  other_ = CachedStream{};
  otherMeasurement_ = Cols::kNoMeasurement;
}

// ---- Summary

template <class Take>
void BPTableViewData::ReadColumn(const std::vector<CycleGroup>& groups, int32_t outParamNum, Take&& take,
                                 size_t from) {
  // A batch reads the events of groups i .. end-1 (one record, consecutive numbers) with one
  // Skip to the first and one Next: the same events the cells read one at a time, since each
  // cell skips to its group's number and reads one event to the same limit. Where a batch
  // stops short, the group it stopped at is read as its cell reads it, and batching goes on
  // after it.
  constexpr size_t kBatch = 256;
  // `take` is called with a group's index and value, in ascending order, and only for groups that
  // have a value. ColumnSummary relies on that order to find the groups in between.
  const size_t n = groups.size();
  size_t i = from;
  while (i < n) {
    const CycleGroup& first = groups[i];
    size_t end = i + 1;
    // A batch ends at a change of record, at a gap in the numbers or at 256 groups. Numbers 4, 5,
    // 6, 9 in one record give a batch of three, and 9 starts the next.
    while (end < n && end - i < kBatch && groups[end].record == first.record &&
           groups[end].groupInRecord == groups[end - 1].groupInRecord + 1)
      ++end;
    LONG limit = 0;
    IEnumEventEx* stream = StreamFor(first.record, outParamNum, limit);
    LONG size = 0;
    if (!stream || FAILED(stream->GetRecordSize(&size)) || size < static_cast<LONG>(kEventBytesNeeded)) {
      // No stream for the record, or events too short: none of its groups has a value.
      while (i < n && groups[i].record == first.record) ++i;
      continue;
    }
    const size_t bytes = static_cast<size_t>(size);
    // The buffer is not cleared between batches and may hold older events, so only the `done`
    // events that Next reports are looked at below.
    event_.resize(bytes * (end - i));
    LONG index = 0;
    stream->GetIndex(&index);
    LONG skipped = 0;
    stream->Skip(first.groupInRecord - index, &skipped);
    ULONG count = 0;
    LONG reached = 0;
    stream->Next(static_cast<LONG>(event_.size()), limit, event_.data(), &count, &reached);
    // Caps the reported count at the batch size, so neither the buffer nor the group indexes can
    // be overrun.
    const size_t done = std::min<size_t>(count, end - i);
    for (size_t k = 0; k < done; ++k) {
      const unsigned char* event = event_.data() + k * bytes;
      int32_t used = 0;
      std::memcpy(&used, event + kUsedOffset, sizeof used);
      if (used <= 0) continue;
      double value = 0.0;
      std::memcpy(&value, event + kValueOffset, sizeof value);
      take(i + k, value);
    }
    i += done;
    // Reading the group singly reuses event_, so it has to come after the batch's events have been
    // consumed. It also moves i on by one even when the batch returned nothing, which keeps the
    // outer loop from standing still.
    if (i < end) {
      double value = 0.0;
      if (ReadMeasurement(groups[i], outParamNum, value)) take(i, value);
      ++i;
    }
  }
}

void TableDataSource::CycleLabels(const int64_t* cycles, size_t count, std::vector<std::wstring>& out) {
  // Appends to `out` without clearing it, one text per cycle in the order given. A label whose
  // c_str is null becomes an empty string, since a std::wstring cannot be built from null.
  out.reserve(out.size() + count);
  for (size_t i = 0; i < count; ++i) {
    const ORV::String text = CycleLabel(cycles[i]);
    out.emplace_back(text.c_str() ? text.c_str() : L"");
  }
}

int32_t BPTableViewData::MeasurementOf(int32_t kind) {
  return (kind == Cols::kTimeDate || kind == Cols::kFirstCycle || kind == Cols::kLastCycle)
             ? Cols::kNoMeasurement
             : Cols::OutParamNum(kind, Arterial());
}

void BPTableViewData::CountLabels(const std::vector<CycleGroup>& groups, SummaryAccumulator& column, size_t from,
                                  size_t to) {
  constexpr size_t kBatch = 4096;
  std::vector<int64_t> cycles;
  std::vector<std::wstring> labels;
  for (size_t i = from; i < to; i += kBatch) {
    const size_t n = std::min(kBatch, to - i);
    cycles.clear();
    for (size_t k = 0; k < n; ++k) cycles.push_back(groups[i + k].firstCycle);
    labels.clear();
    source_->CycleLabels(cycles.data(), n, labels);
    // Forces exactly one entry per group whatever number the source delivered; missing labels
    // become empty strings. The last batch may be short: 10,000 groups are read as 4096, 4096 and
    // 1808.
    labels.resize(n);
    for (const std::wstring& label : labels) column.Add(label.c_str());
  }
}

SummaryStats BPTableViewData::ColumnSummary(int32_t kind, size_t from, SummaryAccumulator column, size_t settleAt,
                                            SummaryAccumulator* settled) {
  const std::vector<CycleGroup>& groups = source_->Groups();
  // Needs `from` to be no greater than the number of groups, since std::clamp is undefined when
  // its lower bound exceeds the upper. `column` comes in already holding the groups before `from`,
  // and `*settled` goes out holding those before settleAt.
  settleAt = std::clamp(settleAt, from, groups.size());
  *settled = column;
  if (groups.empty()) return column.Result();  // no cells, and no format entry made for them
  const ColumnFormat& format = formats_.FindOrInsert(kind);
  const int32_t outParamNum = MeasurementOf(kind);
  const int32_t numToAvg = source_->Settings().numToAvg;
  if (outParamNum != Cols::kNoMeasurement) {
    // A group without a value shows nothing, except in the Used column (NumToAvg).
    size_t next = from;
    bool settledTaken = false;
    // Accounts for the groups from `next` up to `end` that delivered no value. Take ten groups
    // with settleAt 8 and values for 0 to 5 and 9. The call for index 9 adds numToAvg for 6 and 7
    // if the column is Used, copies the column into `*settled`, then adds numToAvg for 8. The
    // value of group 9 is added only afterwards, so the copy never includes an unsettled group.
    auto noValuesUpTo = [&](size_t end) {
      // The column after the groups before settleAt is taken on the way.
      if (!settledTaken && end >= settleAt) {
        if (kind == Cols::kUsed)
          for (; next < settleAt; ++next) column.AddValue(static_cast<double>(numToAvg));
        next = std::max(next, settleAt);
        *settled = column;
        settledTaken = true;
      }
      if (kind == Cols::kUsed)
        for (; next < end; ++next) column.AddValue(static_cast<double>(numToAvg));
      next = std::max(next, end);
    };
    ReadColumn(
        groups, outParamNum,
        [&](size_t index, double value) {
          noValuesUpTo(index);
          column.AddValue(CellValue(format, value));
          next = index + 1;
        },
        from);
    // Covers the groups after the last value. It also takes the settled copy when no value came at
    // or after settleAt.
    noValuesUpTo(groups.size());
    return column.Result();
  }
  // The cells of groups [a, b).
  auto add = [&](size_t a, size_t b) {
    switch (kind) {
      case Cols::kFirstCycle:
        for (size_t i = a; i < b; ++i) column.AddValue(static_cast<double>(groups[i].firstCycle + 1));
        break;
      case Cols::kLastCycle:
        for (size_t i = a; i < b; ++i) column.AddValue(static_cast<double>(groups[i].firstCycle + numToAvg));
        break;
      case Cols::kTimeDate:
        // The host's time texts, counted by the number at their start.
        CountLabels(groups, column, a, b);
        break;
      default:
        break;
    }
  };
  // The range is added in two parts so that the column can be copied between them, when it holds
  // exactly the groups before settleAt. If settleAt equals `from`, the first part adds nothing.
  add(from, settleAt);
  *settled = column;
  add(settleAt, groups.size());
  return column.Result();
}

// Reads no column itself; it only marks them all due. It has to follow a change of columns or
// data, since statistics already computed are otherwise returned as they are. kept_ survives, so a
// column whose key is unchanged is not read again.
void BPTableViewData::ScheduleSummary() {
  const size_t columns = static_cast<size_t>(ColumnCount() - 1);
  summary_.assign(columns, SummaryStats{});
  due_.assign(columns, 1);
  DropCachedStreams();
}

void BPTableViewData::ComputeSummary() {
  ScheduleSummary();
  for (size_t c = 0; c < summary_.size(); ++c) ColumnStats(c);
}

const std::vector<SummaryStats>& BPTableViewData::Summary() {
  for (size_t c = 0; c < summary_.size(); ++c) ColumnStats(c);
  return summary_;
}

const SummaryStats& BPTableViewData::ColumnStats(size_t c) {
  if (due_[c]) {
    summary_[c] = KeptOrRead(VisibleKind(static_cast<int32_t>(c) + 1));
    // Cleared only after the statistics have been stored. If reading runs out of memory, the
    // column stays due and the next request tries again.
    due_[c] = 0;
  }
  return summary_[c];
}

SummaryStats BPTableViewData::KeptOrRead(int32_t kind) {
  const size_t groups = source_->Groups().size();
  std::wstring key;
  // The key stays empty when there are no groups or when the source gives none. In either case
  // nothing is looked up or kept, and the column is read in full.
  if (groups > 0) key = kind == Cols::kTimeDate ? source_->LabelKey() : source_->AnalysisKey(MeasurementOf(kind));
  if (!key.empty()) {
    const ColumnFormat& format = formats_.FindOrInsert(kind);
    const auto it = kept_.find(kind);
    // The number format is part of the match because values pass through CellValue with that
    // format before they are added, so a change of digits or format kind can change the
    // statistics.
    if (it != kept_.end() && it->second.key == key && it->second.groups == groups &&
        it->second.format.sigFigs == format.sigFigs && it->second.format.formatKind == format.formatKind)
      return it->second.stats;
  }
  // Over groups that only grew since (a record being sampled), the column takes up the groups it
  // had read before and reads the others; else every group is read afresh. The last two groups
  // are never taken up: their cells may still change (a group's measurement can be read only
  // once the cycle after it is complete).
  constexpr size_t kUnsettled = 2;
  std::wstring growth =
      key.empty() ? std::wstring() : source_->GrowthKey(kind == Cols::kTimeDate ? -1 : MeasurementOf(kind));
  size_t from = 0;
  SummaryAccumulator column;
  if (!growth.empty()) {
    const ColumnFormat& format = formats_.FindOrInsert(kind);
    const auto it = kept_.find(kind);
    if (it != kept_.end() && it->second.growthKey == growth && it->second.settledGroups <= groups &&
        it->second.format.sigFigs == format.sigFigs && it->second.format.formatKind == format.formatKind) {
      // Resumes after the settled groups. If 100 groups were read before, 98 are settled; at 105
      // groups only indexes 98 to 104 are read, and the new settled count is 103.
      from = it->second.settledGroups;
      column = it->second.settled;
    }
  }
  DropCachedStreams();  // each column is read afresh
  // Never goes below `from`, because the accumulator already holds those groups and cannot give
  // them back. With 98 taken up and 99 groups now, 99 - 2 = 97 would be too few, so 98 stays.
  const size_t settleAt = std::max(from, groups > kUnsettled ? groups - kUnsettled : size_t{0});
  SummaryAccumulator settled;
  const SummaryStats stats = ColumnSummary(kind, from, column, settleAt, &settled);
  // One entry per kind, replacing the earlier one. It stores both the finished statistics, for an
  // exact match, and the settled accumulator, for a later continuation.
  if (!key.empty())
    kept_[kind] = KeptSummary{std::move(key), groups, formats_.FindOrInsert(kind), stats, std::move(growth), settleAt,
                              settled};
  return stats;
}

// ---- Text export

HRESULT BPTableViewData::ExportText(const WCHAR* path) {
  try {
    return WriteText(path);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;  // the temporary file is gone with the writer; the chosen file is untouched
  }
}

HRESULT BPTableViewData::WriteText(const WCHAR* path) {
  static const ORV::String* const caption = new ORV::String(L"Exporting Table View");
  IZELProgressIndicator* progress = nullptr;
  source_->CreateProgress(*caption, &progress);
  // Releases the progress indicator on every way out, including an exception. It is declared
  // before `file`, so the file is closed down first.
  struct Releaser {
    IZELProgressIndicator*& p;
    ~Releaser() {
      if (p) p->Release();
    }
  } releaser{progress};

  TextExportFile file;
  HRESULT hr = file.Open(path);
  if (FAILED(hr)) return hr;

  // Has to come before any CellText call, because it refreshes the visible kinds that the cells
  // and the column titles are looked up by.
  const int32_t columns = ColumnCount();
  const int32_t mainRows = RowCount(0);
  const int32_t summaryRows = RowCount(TableView::kSummaryGridFlag);
  const bool summaryShown = source_->Settings().showSummary;
  // At least 1, because the main grid always has its header row, so the percentage never divides
  // by zero. With 50 groups and the summary shown, the total is 51 + 5 = 56, and 14 rows done make
  // 25 percent.
  const int64_t total = mainRows + (summaryShown ? summaryRows : 0);

  int64_t done = 0;
  int64_t shownPercent = -1;
  std::wstring line;
  ORV::String cell;
  // Writes one row of a grid; false when the export stops (cancel or a failed write).
  auto writeRow = [&](DWORD flags, int32_t row) -> bool {
    line.clear();
    for (int32_t c = 0; c < columns; ++c) {
      // Emptied for each cell because CellText can return S_FALSE without touching its text. The
      // previous cell's text would otherwise be written again.
      cell = ORV::String();
      CellText(flags, c, row, cell);
      line.append(cell.c_str(), cell.Length());
      line.append(c + 1 < columns ? L"\t" : L"\r\n");
    }
    hr = file.Write(line);
    if (FAILED(hr)) return false;
    ++done;
    const int64_t percent = done * 100 / total;
    if (!progress) {
      hr = S_FALSE;
      return false;
    }
    // The label is set only when the whole percentage changes, not for each row. Starting from -1
    // makes the first row set it, even at 0 percent.
    if (percent != shownPercent) {
      shownPercent = percent;
      ORV::String label = FormatInteger(percent);
      label.AppendText(L" %");
      progress->SetText(label.Rep());
    }
    // Any answer other than S_OK stops the export with S_FALSE. That code passes SUCCEEDED, so a
    // caller has to compare with S_OK to know that the file was written.
    if (progress->SetPosition(static_cast<LONG>(percent)) != S_OK) {
      hr = S_FALSE;
      return false;
    }
    return true;
  };

  for (int32_t row = 0; row < mainRows; ++row)
    if (!writeRow(0, row)) return hr;  // the file abandons its temporary copy
  if (summaryShown) {
    // A blank line separates the two grids. It is not part of `total`, so it does not move the
    // progress.
    hr = file.Write(L"\r\n");
    if (FAILED(hr)) return hr;
    for (int32_t row = 0; row < summaryRows; ++row)
      if (!writeRow(TableView::kSummaryGridFlag, row)) return hr;
  }
  // Reached only when every row has been written; each earlier return leaves without committing.
  return file.Commit();
}

}  // namespace Pressora
