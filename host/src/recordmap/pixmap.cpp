/*
 * Lays the records of a data source end to end on one axis of whole columns and converts between
 * columns, offsets within a record and sample numbers. Setters and notifications only mark the
 * layout dirty, and the next query that needs it has Update read the record lengths again. A
 * source that grows is therefore noticed only after a call that marks the map dirty. A record's
 * start is where its gap begins; its data begin at starts_[r] + Gap(r), and offsets within the gap
 * are negative. Change bits gather until ClearChangeFlags takes them away.
 */
#include "recordmap/pixmap.h"

#include <cmath>
#include <limits>

namespace quellmar::recordmap {

HostPixMap::HostPixMap(IUnknown* source, DWORD flags) : Tracked("PixMap"), flags_(flags) {
  // A source without IKymarRecordData leaves source_ empty, and the map then behaves as one with
  // no records.
  source_ = QueryAs<IKymarRecordData>(source);
}

void HostPixMap::Dispose() noexcept { source_.Reset(); }

// Rounds up so that a partly filled last column still counts: 10 samples at ratio 3/2 give (20 +
// 2) / 3 = 7 columns. The product is formed in 128 bits to keep long records from overflowing, and
// SetRatio keeps the divisor positive.
LONGLONG HostPixMap::Columns(LONG samples) const {
  if (samples <= 0) return 0;
  // Samples per column num / den: a record of n samples takes ceil(n * den / num) columns.
  const __int128 n = static_cast<__int128>(samples) * ratio_.denominator;
  return static_cast<LONGLONG>((n + ratio_.numerator - 1) / ratio_.numerator);
}

// The caller holds mutex_. The new layout is built in local vectors first, so it can be compared
// with the old one.
void HostPixMap::Update() {
  if (!dirty_) return;
  std::vector<LONGLONG> starts;
  std::vector<LONG> samples;
  LONG count = 0;
  // No source, a failing count or a count of 0 gives an empty layout, not an error.
  if (source_ && SUCCEEDED(source_->GetRecordCount(0, &count)) && count > 0) {
    starts.reserve(count);
    samples.reserve(count);
    LONGLONG at = 0;
    for (LONG r = 0; r < count; ++r) {
      LONG n = 0;
      // A record whose length cannot be read counts as empty but keeps its place, so the later
      // record numbers still agree with the source.
      if (FAILED(source_->GetRecordLength(0, r, &n)) || n < 0) n = 0;
      starts.push_back(at);
      samples.push_back(n);
      // With gaps of 0 and 5 and records of 10 and 20 samples at 1:1, the starts are 0 and 10, the
      // second record's data begin at 15 and the total length is 35.
      at += Gap(r) + Columns(n);
    }
  }
  // A recompute that gives the same values raises no flag. The lengths are compared too, because
  // the last record's length does not show in the starts.
  if (starts != starts_ || samples != samples_) changes_ |= kChangedLayout;
  starts_ = std::move(starts);
  samples_ = std::move(samples);
  dirty_ = false;
}

// Needs a valid record number and an up-to-date layout; neither is checked here.
LONGLONG HostPixMap::RecordEnd(LONG record) const {
  if (record + 1 < static_cast<LONG>(starts_.size())) return starts_[record + 1];
  return starts_[record] + Gap(record) + Columns(samples_[record]);
}

// `located` is filled even when the result is false: a negative position goes to record 0 and one
// past the end to the last record. A position in a gap counts as inside. In the layout with starts
// 0 and 10 and a gap of 5, position 12 is record 1 with offset -3.
bool HostPixMap::LocateIn(LONGLONG position, KymarMapPosition* located, LONGLONG* end) const {
  if (starts_.empty()) {
    *located = {position, 0};
    if (end) *end = 0;
    return false;
  }
  LONG record = 0;
  if (position >= 0) {
    // The last record whose start <= position.
    LONG lo = 0, hi = static_cast<LONG>(starts_.size()) - 1;
    // Where empty records share a start, the last of them is found.
    while (lo < hi) {
      // Rounded up on purpose: with lo = 0 and hi = 1, rounding down would give mid = 0, and `lo =
      // mid` would loop forever.
      const LONG mid = lo + (hi - lo + 1) / 2;
      if (starts_[mid] <= position)
        lo = mid;
      else
        hi = mid - 1;
    }
    record = lo;
  }
  *located = {position - starts_[record] - Gap(record), record};
  const LONGLONG e = RecordEnd(record);
  if (end) *end = e;
  return position >= 0 && position < e;
}

HRESULT HostPixMap::Reset(LONG mode) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  mode_ = mode;
  dirty_ = true;
  return S_OK;
}

HRESULT HostPixMap::Reserved_04() noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  dirty_ = true;
  return S_OK;
}

HRESULT HostPixMap::Reserved_10() noexcept { return Reserved_04(); }

HRESULT HostPixMap::SetGap(LONG kind, LONG width) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // A width of 0 is allowed. A refused call leaves the layout as it was and not dirty.
  if (width < 0) return E_INVALIDARG;
  switch (kind) {
    case KYMAR_GAP_FIRST: first_gap_ = width; break;
    case KYMAR_GAP_BETWEEN: between_gap_ = width; break;
    case KYMAR_GAP_ALTERNATIVE: alternative_gap_ = width; break;
    default: return E_INVALIDARG;
  }
  dirty_ = true;
  return S_OK;
}

HRESULT HostPixMap::SetRatio(const KymarRatio* ratio) noexcept {
  if (!ratio) return E_POINTER;
  // Both terms must be positive, since conversions divide by the one or the other. The ratio means
  // `numerator` samples in `denominator` columns: 4/1 puts four samples in a column.
  if (ratio->numerator <= 0 || ratio->denominator <= 0) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  ratio_ = *ratio;
  dirty_ = true;
  return S_OK;
}

HRESULT HostPixMap::GetRatio(KymarRatio* ratio) noexcept {
  if (!ratio) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *ratio = ratio_;
  return S_OK;
}

HRESULT HostPixMap::SetDataSource(DWORD, IUnknown* source) noexcept {
  auto data = QueryAs<IKymarRecordData>(source);
  // A null source is accepted and empties the map; an object without the interface is refused and
  // the old source stays.
  if (source && !data) return E_NOINTERFACE;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  source_ = data;
  dirty_ = true;
  return S_OK;
}

// Reads the source at once instead of waiting for the next query.
HRESULT HostPixMap::Recompute() noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  dirty_ = true;
  Update();
  return S_OK;
}

HRESULT HostPixMap::BeginAppend(LONG record, LPARAM, double, const KymarOnlineRecordInfo*, LONGLONG, LONG,
                                VARIANT_BOOL) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  dirty_ = true;
  Update();
  appending_ = true;
  // A negative record means the last one after the recompute. In an empty map that gives -1, which
  // GetLiveOrigin takes as no record.
  append_index_ = record >= 0 ? record : static_cast<LONG>(starts_.size()) - 1;
  changes_ |= kChangedAppended;
  return S_OK;
}

// The count does not enter the layout: the lengths are read from the source again, so the source
// must hold the new samples before this call for *length to include them.
HRESULT HostPixMap::AppendData(LONG, LONG count, LONGLONG* length) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  dirty_ = true;
  Update();
  if (count > 0) changes_ |= kChangedData;
  if (length) *length = starts_.empty() ? 0 : RecordEnd(static_cast<LONG>(starts_.size()) - 1);
  return S_OK;
}

HRESULT HostPixMap::EndAppend(LONG, LPARAM, LPARAM) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  appending_ = false;
  dirty_ = true;
  return S_OK;
}

// During an append this is the first data column of the record being written, with S_OK. Otherwise
// it is where the data of a next record would begin, with S_FALSE: a length of 35 and a gap of 5
// give 40.
HRESULT HostPixMap::GetLiveOrigin(LONG, LONGLONG* position) noexcept {
  if (!position) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  const LONG n = static_cast<LONG>(starts_.size());
  if (appending_ && append_index_ >= 0 && append_index_ < n) {
    *position = starts_[append_index_] + Gap(append_index_);
    return S_OK;
  }
  *position = n == 0 ? first_gap_ : RecordEnd(n - 1) + between_gap_;
  return S_FALSE;
}

HRESULT HostPixMap::GetDataSource(IUnknown** source) noexcept {
  if (!source) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *source = source_.get();
  if (!*source) return S_FALSE;
  (*source)->AddRef();
  return S_OK;
}

HRESULT HostPixMap::GetLength(LONGLONG* length) noexcept {
  if (!length) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  *length = starts_.empty() ? 0 : RecordEnd(static_cast<LONG>(starts_.size()) - 1);
  return S_OK;
}

HRESULT HostPixMap::GetRecordCount(LONG* count) noexcept {
  if (!count) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  *count = static_cast<LONG>(starts_.size());
  return S_OK;
}

// The record goes in the upper 32 bits and the sample in the lower: record 2, sample 5 is
// 0x200000005.
HRESULT HostPixMap::PositionAt(LONGLONG position, LONGLONG* packed) noexcept {
  if (!packed) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  KymarMapPosition at{};
  const bool inside = LocateIn(position, &at, nullptr);
  LONGLONG sample = 0;
  // Within a gap the offset is negative and the sample stays 0.
  if (at.offset > 0) {
    sample = static_cast<LONGLONG>(static_cast<__int128>(at.offset) * ratio_.numerator / ratio_.denominator);
    // Only a position behind the last record gets past its length. It is held at the length, one
    // after the last sample: offset 50 in a record of 20 samples at 1:1 gives 20.
    if (at.record < static_cast<LONG>(samples_.size()) && sample > samples_[at.record]) sample = samples_[at.record];
  }
  *packed = (static_cast<LONGLONG>(at.record) << 32) | static_cast<uint32_t>(sample);
  // Stricter than Locate, which answers S_OK for a position in a gap.
  return inside && at.offset >= 0 ? S_OK : S_FALSE;
}

HRESULT HostPixMap::Locate(LONGLONG position, KymarMapPosition* located, LONGLONG* end) noexcept {
  if (!located) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  return LocateIn(position, located, end) ? S_OK : S_FALSE;
}

// The inverse of Locate. The offset is not checked, so a negative one leads back into the gap:
// start 10, gap 5, offset -3 gives 12.
HRESULT HostPixMap::CoordinateOf(const KymarMapPosition* located, LONGLONG* position) noexcept {
  if (!located || !position) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  if (located->record < 0 || located->record >= static_cast<LONG>(starts_.size())) return E_INVALIDARG;
  *position = starts_[located->record] + Gap(located->record) + located->offset;
  return S_OK;
}

HRESULT HostPixMap::GetRecordExtent(LONG record, LONGLONG* from, LONGLONG* to) noexcept {
  if (!from || !to) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  if (record < 0 || record >= static_cast<LONG>(starts_.size())) {
    *from = *to = KYMAR_NO_MAP_POSITION;
    return S_FALSE;
  }
  *from = -Gap(record);
  *to = RecordEnd(record);
  return S_OK;
}

HRESULT HostPixMap::LocateSample(LONG mode, LONGLONG position, LONGLONG* offset, KymarRecordPosition* sample) noexcept {
  if (!offset || !sample) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  KymarMapPosition at{};
  const bool inside = LocateIn(position, &at, nullptr);
  *offset = at.offset;
  sample->record = at.record;
  // On data the column's first sample is given, rounded down: offset 3 at ratio 3/2 is sample 4.
  if (at.offset >= 0) {
    LONGLONG s = static_cast<LONGLONG>(static_cast<__int128>(at.offset) * ratio_.numerator / ratio_.denominator);
    if (at.record < static_cast<LONG>(samples_.size()) && s > samples_[at.record]) s = samples_[at.record];
    sample->sample = static_cast<LONG>(s);
    return inside ? S_OK : S_FALSE;
  }
  sample->sample = 0;
  // In a gap, mode 1 takes the record before and mode 0 the nearer edge. With a gap of 5, offset
  // -3 gives -0.5 and goes back, offset -2 gives 0.5 and stays at sample 0 of this record. Other
  // modes stay as well.
  const bool previous = mode == 1 || (mode == 0 && at.offset + Gap(at.record) / 2.0 < 0);
  if (previous && at.record > 0) {
    sample->record = at.record - 1;
    // The last sample of the record before, or 0 if that record is empty. *offset still refers to
    // the record after the gap.
    sample->sample = samples_[at.record - 1] > 0 ? samples_[at.record - 1] - 1 : 0;
  }
  return inside ? S_OK : S_FALSE;
}

// Keeps the fraction: at ratio 4/1 sample 10 lies 2.5 columns into the data. The sample is not
// held to the record's length, but NaN and infinity are refused.
HRESULT HostPixMap::CoordinateOfSample(LONG, LONG record, double sample, double* position) noexcept {
  if (!position) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  if (record < 0 || record >= static_cast<LONG>(starts_.size()) || !std::isfinite(sample)) return E_INVALIDARG;
  *position = static_cast<double>(starts_[record] + Gap(record)) +
              sample * static_cast<double>(ratio_.denominator) / static_cast<double>(ratio_.numerator);
  return S_OK;
}

HRESULT HostPixMap::GetRecordTiming(LONG, const KymarMapPosition* located, LONG size, KymarRecordTiming* timing,
                                    double* secondsPerColumn, double* timeOrigin) noexcept {
  if (!located) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  if (located->record < 0 || located->record >= static_cast<LONG>(starts_.size())) return E_INVALIDARG;
  // Stays NaN when the source offers no IKymarDataDocument. The NaN then runs through both
  // results, and the method answers S_FALSE.
  double interval = std::numeric_limits<double>::quiet_NaN();
  if (auto data = QueryAs<IKymarDataDocument>(source_.get())) data->GetSampleInterval(located->record, &interval);
  // At 0.001 s per sample and ratio 4/1 a column lasts 0.004 s, so offset 10 has the time origin
  // 0.04 s.
  const double perColumn = interval * static_cast<double>(ratio_.numerator) / static_cast<double>(ratio_.denominator);
  // A size too small for the structure leaves it unwritten without an error; the other results are
  // still given.
  if (timing && size >= static_cast<LONG>(sizeof(KymarRecordTiming))) {
    // Clock times from the recording's start time (universal time: no correction); unknown
    // (NaN) when the recording has none.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    double start = nan, first = nan;
    if (!source_ || FAILED(source_->GetRecordClock(0, located->record, &start))) start = nan;
    if (!source_ || FAILED(source_->GetRecordClock(0, 0, &first))) first = nan;
    *timing = {start, 0, first, 0, 0};
  }
  if (secondsPerColumn) *secondsPerColumn = perColumn;
  if (timeOrigin) *timeOrigin = static_cast<double>(located->offset) * perColumn;
  return std::isfinite(interval) ? S_OK : S_FALSE;
}

// The first data column, after the gap, and so not the bare value in starts_.
HRESULT HostPixMap::GetRecordStart(LONG, LONG record, LONGLONG* start) noexcept {
  if (!start) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  if (record < 0 || record >= static_cast<LONG>(starts_.size())) {
    *start = KYMAR_NO_MAP_POSITION;
    return S_FALSE;
  }
  *start = starts_[record] + Gap(record);
  return S_OK;
}

HRESULT HostPixMap::GetRecordRange(LONG, LONG record, KymarRecordRange* range) noexcept {
  if (!range) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  Update();
  if (record < 0 || record >= static_cast<LONG>(starts_.size())) return S_FALSE;
  // What a drawer reads of the record: the samples per column, `first` samples in `second` columns.
  *range = {ratio_.numerator, ratio_.denominator};
  return S_OK;
}

HRESULT HostPixMap::OnOnlineNotify(LONG, LPARAM, LPARAM) noexcept { return S_OK; }

HRESULT HostPixMap::OnSamplingStart(LONG, LPARAM, LPARAM) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  changes_ |= kChangedSampling;
  return S_OK;
}

HRESULT HostPixMap::OnSamplingStop(LONG, LPARAM, LPARAM) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  changes_ |= kChangedSampling;
  // Ends an append that had no EndAppend, so GetLiveOrigin gives the place of the next record
  // again.
  appending_ = false;
  dirty_ = true;
  return S_OK;
}

// Goes by the record and sample of the position; the time and the values do not enter. The lock is
// taken inside CoordinateOfSample.
HRESULT HostPixMap::CoordinateOfTime(LONG, KymarRecordPosition position, LPARAM, double, LONGLONG* coordinate) noexcept {
  if (!coordinate) return E_POINTER;
  double x = 0;
  HRESULT hr = CoordinateOfSample(0, position.record, position.sample, &x);
  if (FAILED(hr)) return hr;
  *coordinate = static_cast<LONGLONG>(std::floor(x));
  return S_OK;
}

HRESULT HostPixMap::GetChangeFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // Update runs first so that a pending change already shows as kChangedLayout. Reading does not
  // clear the flags.
  Update();
  *flags = changes_;
  return S_OK;
}

HRESULT HostPixMap::ClearChangeFlags(LONG, LONG, DWORD flags) noexcept {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  changes_ &= ~flags;
  return S_OK;
}

}  // namespace quellmar::recordmap
