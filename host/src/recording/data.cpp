// The data faces of the recording document: the data document (positions, channel texts,
// units, scaling, readers, time texts), the record information, the channel list, the
// selection and the recording view's position.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>

#include "chancalc/table.h"
#include "objects.h"
#include "recording_document.h"

namespace quellmar {

namespace {
// Days since 1970-01-01 to a civil date (proleptic Gregorian).
void CivilFromDays(int64_t z, int* year, unsigned* month, unsigned* day) {
  // Years are counted from 1 March here, so that a leap day is the last day of its year and moves
  // no month before it. The shift turns days since 1970-01-01 into days since 0000-03-01. Day 0
  // becomes 719468, which is era 4 with day of era 135080.
  z += 719468;
  // An era is 400 years, always 146097 days. Division truncates toward zero, so a negative count
  // is first lowered by 146096 to round down; day -1 then falls into era -1 and the day of era
  // stays within 0 to 146096.
  const int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  // Taking the leap days out before dividing by 365 gives a year of the era from 0 to 399. Day of
  // era 135080 gives (135080 - 92 + 3 - 0) / 365 = 369, so the year is 1969, still counted from
  // March.
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t y = static_cast<int64_t>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  // Months run from March = 0 to February = 11; every five of them from March hold 153 days. Day
  // of year 306 gives month 10 and day 1, which is 1 January, and because January and February
  // belong to the next civil year, 1969 becomes 1970.
  const unsigned mp = (5 * doy + 2) / 153;
  *day = doy - (153 * mp + 2) / 5 + 1;
  *month = mp < 10 ? mp + 3 : mp - 9;
  *year = static_cast<int>(y + (*month <= 2));
}
}  // namespace

// The shared argument check of the calls that take a record index and a channel.
// KYMAR_RECORD_DEFAULT passes without a record being looked up, so with it `needData` is not
// tested and the caller must not index records_ by that value.
bool RecordingDocument::ValidChannelRecord(LONG record, LONG channel, bool needData) const {
  if (channel < 0 || channel >= channel_count()) return false;
  if (record == KYMAR_RECORD_DEFAULT) return true;
  const Record* r = RecordAt(record);
  if (!r) return false;
  return !needData || r->HasData(channel);
}

// Fills `out` and returns it, or returns null when the channel has no finite range. The channel is
// not checked here: callers pass an index they have already validated. The range is the channel's
// own when it has one, else the extremes over all records.
KymarScaling* RecordingDocument::ScalingOf(LONG channel, KymarScaling* out) const {
  const ChannelSpec& spec = channels_[static_cast<size_t>(channel)];
  double lo, hi;
  if (spec.has_range) {
    lo = spec.range_min;
    hi = spec.range_max;
  } else {
    // The cache grows on demand, and the reference below is taken only after the resize, which may
    // move the entries. A valid entry is used without looking at the records again, so a change of
    // sample values has to make it invalid.
    if (scaling_cache_.size() <= static_cast<size_t>(channel)) scaling_cache_.resize(static_cast<size_t>(channel) + 1);
    RangeOverRecords& kept = scaling_cache_[static_cast<size_t>(channel)];
    if (!kept.valid) {
      // Starting from the inverted infinite range lets the first extremes found replace both
      // bounds; when no record has finite values hi stays below lo, which is kept as "no range".
      lo = std::numeric_limits<double>::infinity();
      hi = -lo;
      for (auto& r : records_) {
        double a, b;
        if (r.FiniteExtremes(channel, &a, &b)) {
          lo = std::min(lo, a);
          hi = std::max(hi, b);
        }
      }
      // A record being sampled grows with every block: its range is not kept.
      const bool growing = online_record_ >= 0 && !online_.open.empty();
      // While sampling runs the entry is stored as not valid: this call still reads its bounds
      // below, but the next one measures the records again.
      kept = RangeOverRecords{!growing, !(hi < lo), lo, hi};
    }
    if (!kept.any) return nullptr;
    lo = kept.lo;
    hi = kept.hi;
  }
  // This also covers a range given by the channel itself, which may be infinite or given with its
  // ends reversed.
  if (!std::isfinite(lo) || !std::isfinite(hi)) return nullptr;
  if (hi < lo) std::swap(lo, hi);
  // A flat range would give a factor of 0 and a division by it below. It is widened by one on both
  // sides: a constant 5 is scaled as 4 to 6.
  if (hi == lo) {
    lo -= 1;
    hi += 1;
  }
  // The range is divided into 64000 steps, and the offset is the middle of the range counted in
  // steps. For 0 to 64 the factor is 0.001 and the offset 32000; for -1 to 1 the offset is 0.
  out->factor = (hi - lo) / 64000.0;
  out->offset = lo / out->factor + 32000.0;
  return out;
}

std::vector<LONG> RecordingDocument::SourcesOf(LONG channel) const {
  // Direct and indirect sources, each once, in the order they are found.
  std::vector<LONG> out, todo{channel};
  // The channel itself is marked from the start, so it never appears among its own sources, and
  // the marks end the walk even if sources form a circle.
  std::vector<bool> seen(channels_.size(), false);
  seen[static_cast<size_t>(channel)] = true;
  while (!todo.empty()) {
    LONG c = todo.back();
    todo.pop_back();
    for (LONG s : sources_[static_cast<size_t>(c)])
      if (!seen[static_cast<size_t>(s)]) {
        seen[static_cast<size_t>(s)] = true;
        out.push_back(s);
        todo.push_back(s);
      }
  }
  // The walk takes the last channel added first, so its order means nothing to a caller; the
  // result is in ascending order. If 3 uses 1 and 2, and 2 uses 0, the walk finds 1, 2, 0 and
  // returns 0, 1, 2.
  std::sort(out.begin(), out.end());
  return out;
}

// The links are stored only from a channel to its sources, so the users are found by walking the
// sources of every other channel. Indirect users are included, in ascending order.
std::vector<LONG> RecordingDocument::DependentsOf(LONG channel) const {
  std::vector<LONG> out;
  for (LONG c = 0; c < channel_count(); ++c) {
    if (c == channel) continue;
    auto s = SourcesOf(c);
    if (std::find(s.begin(), s.end(), channel) != s.end()) out.push_back(c);
  }
  return out;
}

// ---------------------------------------------------------------------------------------------
// IKymarDataDocument

HRESULT RecordingDocument::GetOnlineRecordKey(LONG* key, LPARAM, LPARAM) noexcept {
  if (!key) return E_POINTER;
  const Record* r = RecordAt(online_record_);
  if (!r) return E_FAIL;
  *key = r->key;
  return S_OK;
}

HRESULT RecordingDocument::GetOnlineRecordIndex(LONG* record) noexcept {
  if (!record) return E_POINTER;
  if (!RecordAt(online_record_)) return E_FAIL;
  *record = online_record_;
  return S_OK;
}

HRESULT RecordingDocument::IsValidPosition(KymarDataPos position) noexcept {
  LONG r, s;
  // S_FALSE is a success code: a caller has to compare with S_OK, since SUCCEEDED holds for both
  // answers.
  return Resolve(position, &r, &s) ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::GetChannelText(DWORD property, LONG record, LONG channel, IORVString** text) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    // A record given by index must hold data of this channel, although the texts themselves come
    // from the channel's description and are the same for every record.
    if (!ValidChannelRecord(record, channel, true)) return E_INVALIDARG;
    const ChannelSpec& spec = channels_[static_cast<size_t>(channel)];
    switch (property) {
      case KYMAR_TEXT_UNITS:
      case KYMAR_TEXT_UNITS_AT: *text = NewHostString(spec.unit); return S_OK;
      case KYMAR_TEXT_TITLE: *text = NewHostString(spec.title); return S_OK;
      default: return E_INVALIDARG;
    }
  });
}

HRESULT RecordingDocument::GetSampleInterval(LONG record, double* seconds) noexcept {
  if (!seconds) return E_POINTER;
  // The default record is the one being sampled, else the last one. Without records this gives
  // index -1, for which no record is found.
  if (record == KYMAR_RECORD_DEFAULT) record = RecordAt(online_record_) ? online_record_ : record_count() - 1;
  const Record* r = RecordAt(record);
  // An empty recording answers E_FAIL whatever record was asked for, so callers can tell it from a
  // wrong index.
  if (!r) return record_count() == 0 ? E_FAIL : E_INVALIDARG;
  *seconds = r->interval;
  return S_OK;
}

HRESULT RecordingDocument::GetRecordKey(LONG record, LONG* key) noexcept {
  if (!key) return E_POINTER;
  const Record* r = RecordAt(record);
  if (!r) return E_INVALIDARG;
  *key = r->key;
  return S_OK;
}

HRESULT RecordingDocument::GetChannelScaling(DWORD kind, LONG record, LONG channel, KymarScaling* scaling) noexcept {
  if (!scaling) return E_POINTER;
  // Also the data accessor's slot 40: a record channel's kind bits with either units bit.
  const bool accessor = (kind & KYMAR_ACCESS_RECORD_CHANNEL) && (kind & 0x3000);
  if (kind != KYMAR_KIND_SCALING && kind != KYMAR_KIND_SCALING_UNITS && !accessor) return E_INVALIDARG;
  if (!ValidChannelRecord(record, channel, true)) return E_INVALIDARG;
  // The result is built in a local, so that the caller's structure stays untouched on failure. The
  // record only takes part in the check: one scaling serves all records of a channel.
  KymarScaling s;
  if (!ScalingOf(channel, &s)) return E_FAIL;
  *scaling = s;
  return S_OK;
}

HRESULT RecordingDocument::GetSampleCount(DWORD, LONG recordKey, LONG channel, LONG* count) noexcept {
  if (!count) return E_POINTER;
  // This call takes a record's key, not its index as most neighbours do. A valid channel without
  // data in the record is no error and counts 0 samples.
  LONG r = IndexOfKey(recordKey);
  if (r < 0 || channel < 0 || channel >= channel_count()) return E_INVALIDARG;
  const Record& rec = records_[static_cast<size_t>(r)];
  *count = rec.HasData(channel) ? static_cast<LONG>(rec.ChannelLength(channel)) : 0;
  return S_OK;
}

HRESULT RecordingDocument::ToDataPosition(KymarRecordPosition position, KymarDataPos* dataPosition) noexcept {
  if (!dataPosition) return E_POINTER;
  // The check must come first, as the record index is used on records_ unchecked. A data position
  // names its record by key, a record position by index.
  if (!ValidRecordPosition(position)) return E_INVALIDARG;
  *dataPosition = KymarMakeDataPos(records_[static_cast<size_t>(position.record)].key, position.sample);
  return S_OK;
}

HRESULT RecordingDocument::ToRecordPosition(KymarDataPos dataPosition, KymarRecordPosition* position) noexcept {
  if (!position) return E_POINTER;
  LONG r, s;
  // Resolve turns the key back into an index and a sample. In KymarRecordPosition the sample comes
  // first and the record second, the reverse of the order Resolve fills them in.
  if (!Resolve(dataPosition, &r, &s)) return E_INVALIDARG;
  *position = KymarRecordPosition{s, r};
  return S_OK;
}

HRESULT RecordingDocument::CreateReader(DWORD kind, KymarDataPos position, KymarLimits, LONG channel, LONG,
                                        IEnumFloatEx** reader) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!reader) return E_POINTER;
    *reader = nullptr;
    LONG r, s;
    if (kind != KYMAR_KIND_CHANNEL_VALUES || !Resolve(position, &r, &s) || channel < 0 || channel >= channel_count())
      return E_INVALIDARG;
    const Record& rec = records_[static_cast<size_t>(r)];
    auto samples = rec.Dense(channel);
    // No data for the channel is a success with a null reader, so callers must test the pointer
    // too. For a finished record the stop is read from the samples before they are moved into the
    // reader.
    if (!samples) return S_FALSE;
    // A reader of the record being sampled follows it as it grows.
    LONG stop = rec.live ? std::numeric_limits<LONG>::max() : static_cast<LONG>(samples->size());
    *reader = new HostDataReader(std::move(samples), s, stop, rec.live ? rec.growing : nullptr);
    return S_OK;
  });
}

HRESULT RecordingDocument::GetChannelTitle(DWORD, LONG channel, DWORD, IORVString** title) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!title) return E_POINTER;
    *title = nullptr;
    if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
    *title = NewHostString(channels_[static_cast<size_t>(channel)].title);
    return S_OK;
  });
}

HRESULT RecordingDocument::GetRecordingDocument(IKymarDocument** document) noexcept {
  if (!document) return E_POINTER;
  *document = static_cast<IKymarDocument*>(this);
  // The caller gets a reference of its own to this same object and has to release it.
  AddRef();
  return S_OK;
}

HRESULT RecordingDocument::GetTotalSamples(LONG, LONGLONG* samples) noexcept {
  if (!samples) return E_POINTER;
  // The sum is kept in 64 bits, since the records together may hold more samples than a LONG can
  // count.
  LONGLONG n = 0;
  for (auto& r : records_) n += r.Length();
  *samples = n;
  return S_OK;
}

HRESULT RecordingDocument::AbsoluteToDataPosition(LONGLONG absolute, KymarDataPos* dataPosition) noexcept {
  if (!dataPosition) return E_POINTER;
  if (absolute < 0 || records_.empty()) return E_INVALIDARG;
  for (size_t i = 0; i < records_.size(); ++i) {
    LONG len = records_[i].Length();
    bool last = i + 1 == records_.size();
    // A boundary between records belongs to the later one; only the end of the last record is
    // accepted as a position after its samples. With lengths 100 and 50, 100 gives sample 0 of the
    // second record, 150 its end, and 151 is refused.
    if (absolute < len || (last && absolute == len)) {
      *dataPosition = KymarMakeDataPos(records_[i].key, static_cast<LONG>(absolute));
      return S_OK;
    }
    absolute -= len;
  }
  return E_INVALIDARG;
}

HRESULT RecordingDocument::ToAbsoluteSample(KymarDataPos dataPosition, LONGLONG* absolute) noexcept {
  if (!absolute) return E_POINTER;
  LONG r, s;
  if (!Resolve(dataPosition, &r, &s)) return E_INVALIDARG;
  // The sample plus the lengths of all records before its own: with a first record of 100 samples,
  // sample 20 of the second is 120. Time between records does not count.
  LONGLONG n = s;
  for (LONG i = 0; i < r; ++i) n += records_[static_cast<size_t>(i)].Length();
  *absolute = n;
  return S_OK;
}

HRESULT RecordingDocument::FormatPosition(KymarDataPos dataPosition, DWORD flags, IORVString** text) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    LONG r, s;
    if (!Resolve(dataPosition, &r, &s)) return E_INVALIDARG;
    const Record& rec = records_[static_cast<size_t>(r)];
    double t = start_clock_s_ + rec.start_s + s * rec.interval;
    // A time whose milliseconds (and their days, and the days' years) do not fit the counts below
    // has no text: the documents the host opens and imports keep their times far within this.
    constexpr double kMostSeconds = 9.0e15;
    // Written as a negated comparison so that NaN is refused as well. At the limit the
    // milliseconds are 9.0e18, just below the largest 64-bit value of about 9.22e18.
    if (!(std::fabs(t) <= kMostSeconds)) return E_FAIL;
    // Whole milliseconds, rounded, so that 1.2495 s and 1.2505 s read as the clock would show them.
    int64_t ms = static_cast<int64_t>(std::llround(t * 1000.0));
    // The day is rounded down for times before the epoch too, which keeps the time of day between
    // 0 and 86399999. For -1 ms the day is -1 and the rest 86399999, shown as 23:59:59.999.
    int64_t day = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    int64_t in_day = ms - day * 86400000;
    wchar_t buf[64];
    // Only the date bits that are not also time bits are tested, so a plain time request does not
    // end up here. With both asked for, the date wins and no time is written.
    if (flags & (KYMAR_FORMAT_DATE & ~KYMAR_FORMAT_TIME)) {
      int y;
      unsigned m, d;
      CivilFromDays(day, &y, &m, &d);
      std::swprintf(buf, 64, L"%04d-%02u-%02u", y, m, d);
    } else if (flags & KYMAR_FORMAT_TIME) {
      std::swprintf(buf, 64, L"%d:%02d:%02d.%03d", static_cast<int>(in_day / 3600000), static_cast<int>(in_day / 60000 % 60),
                    static_cast<int>(in_day / 1000 % 60), static_cast<int>(in_day % 1000));
    } else {
      return E_INVALIDARG;
    }
    *text = NewHostString(buf);
    return S_OK;
  });
}

HRESULT RecordingDocument::GetChannelUnits(DWORD kind, LONG record, LONG channel, IKymarChannelUnits** units) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!units) return E_POINTER;
    *units = nullptr;
    if (kind != KYMAR_KIND_SCALING_UNITS && kind != KYMAR_KIND_SCALING) return E_INVALIDARG;
    if (!ValidChannelRecord(record, channel, true)) return E_INVALIDARG;
    const ChannelSpec& spec = channels_[static_cast<size_t>(channel)];
    *units = new HostChannelUnits(spec.unit, spec.display_scale, spec.prefix);
    return S_OK;
  });
}

HRESULT RecordingDocument::GetRecordStart(LONG record, KymarDataPos* start) noexcept {
  if (!start) return E_POINTER;
  const Record* r = RecordAt(record);
  if (!r) return E_INVALIDARG;
  *start = KymarMakeDataPos(r->key, 0);
  return S_OK;
}

HRESULT RecordingDocument::ToStreamPosition(KymarDataPos position, DWORD, LONG* sample) noexcept {
  if (!sample) return E_POINTER;
  LONG r, s;
  // The sample counts within its own record; ToAbsoluteSample gives the count over the whole
  // recording.
  if (!Resolve(position, &r, &s)) return E_INVALIDARG;
  *sample = s;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// IKymarRecordData

HRESULT RecordingDocument::GetRecordCount(LONG, LONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = record_count();
  return S_OK;
}

HRESULT RecordingDocument::GetRecordLength(DWORD, LONG record, LONG* samples) noexcept {
  if (!samples) return E_POINTER;
  const Record* r = RecordAt(record);
  // Unlike the neighbouring calls, a wrong index also sets the result to 0.
  if (!r) {
    *samples = 0;
    return E_INVALIDARG;
  }
  *samples = r->Length();
  return S_OK;
}

HRESULT RecordingDocument::GetDataPosition(DWORD which, KymarRecordPosition* position) noexcept {
  if (!position) return E_POINTER;
  if (which != KYMAR_END_OF_DATA) return E_INVALIDARG;
  // The end of an empty recording is reported as {0, 0}, although no record 0 exists. Otherwise
  // the end is one past the last sample: with three records, the last of 500 samples, it is sample
  // 500 of record 2.
  if (records_.empty()) {
    *position = KymarRecordPosition{0, 0};
    return S_OK;
  }
  *position = KymarRecordPosition{records_.back().Length(), record_count() - 1};
  return S_OK;
}

HRESULT RecordingDocument::GetChannelData(DWORD flags, LONG record, LONG channel, IUnknown** data) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!data) return E_POINTER;
    *data = nullptr;
    if (flags != KYMAR_CHANNEL_DATA || !RecordAt(record) || channel < 0 || channel >= channel_count()) return E_INVALIDARG;
    const Record& rec = records_[static_cast<size_t>(record)];
    auto samples = rec.Dense(channel);
    if (!samples) return S_FALSE;
    // The reader starts at sample 0 and covers the whole record; for a live one the stop is left
    // open, as in CreateReader.
    LONG stop = rec.live ? std::numeric_limits<LONG>::max() : static_cast<LONG>(samples->size());
    *data = static_cast<IEnumFloatEx*>(new HostDataReader(std::move(samples), 0, stop, rec.live ? rec.growing : nullptr));
    return S_OK;
  });
}

HRESULT RecordingDocument::GetRecordValue(DWORD kind, LONG record, double* value) noexcept {
  if (!value) return E_POINTER;
  const Record* r = RecordAt(record);
  if (kind != KYMAR_KIND_CHANNEL_VALUES || !r) return E_INVALIDARG;
  *value = r->interval;
  return S_OK;
}

HRESULT RecordingDocument::CreateDataSource(DWORD kind, LONG channel, KymarRecordPosition position, LONG count, LONG,
                                            IUnknown** source) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!source) return E_POINTER;
    *source = nullptr;
    if (kind != KYMAR_KIND_CHANNEL_VALUES || !ValidRecordPosition(position) || channel < 0 ||
        channel >= channel_count() || count < 0)
      return E_INVALIDARG;
    const Record& rec = records_[static_cast<size_t>(position.record)];
    auto samples = rec.Dense(channel);
    if (!samples) return S_FALSE;
    // Added in 64 bits, because sample and count may together exceed a LONG: 2000000000 +
    // 1000000000 would overflow.
    const int64_t end = static_cast<int64_t>(position.sample) + count;
    // A finished record cuts the window at its last sample: from 90, a count of 20 stops at 100
    // when there are 100 samples. For a live record the stop may lie beyond what has been sampled
    // so far.
    LONG stop = static_cast<LONG>(rec.live ? std::min<int64_t>(end, std::numeric_limits<LONG>::max())
                                           : std::min<int64_t>(end, static_cast<int64_t>(samples->size())));
    *source = static_cast<IEnumFloatEx*>(
        new HostDataReader(std::move(samples), position.sample, stop, rec.live ? rec.growing : nullptr));
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// IKymarChannelList

HRESULT RecordingDocument::GetChannel(KymarChannelRef channel, IKymarChannel** object) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!object) return E_POINTER;
    *object = nullptr;
    LONG c = KymarChannelRefIndex(channel);
    if (c < 0 || c >= channel_count()) return E_INVALIDARG;
    // The object is made anew for each call from the channel's present description, sources and
    // calculation; calcs_ may still be null, and then it gets no calculation.
    const ChannelSpec& spec = channels_[static_cast<size_t>(c)];
    *object = new HostChannel(c, spec.title, spec.unit, sources_[static_cast<size_t>(c)],
                              calcs_ ? calcs_->CalculationOn(c) : nullptr);
    return S_OK;
  });
}

HRESULT RecordingDocument::CreateCalculator(IUnknown* outer, IUnknown** inner) noexcept {
  if (!inner) return E_POINTER;
  *inner = nullptr;
  if (closed_) return E_UNEXPECTED;
  // The method is noexcept, so an exception leaving it would end the process; whatever is thrown
  // is reported as E_OUTOFMEMORY.
  try {
    return calculations().CreateCalculator(outer, inner);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::CreateCalcUnits(const KymarOutputScaling* scaling, IORVString* units, LONG, LONG,
                                           IUnknown** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (closed_) return E_UNEXPECTED;
  try {
    return calculations().CreateUnits(scaling, units, out);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::BindCalcOutput(LONG channel, DWORD kind, IUnknown* calculator) noexcept {
  if (closed_) return E_UNEXPECTED;
  try {
    return calculations().BindOutput(channel, kind, calculator);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::GetChannelCount(DWORD, LONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = channel_count();
  return S_OK;
}

HRESULT RecordingDocument::GetChannelDocument(LONG channel, IKymarDataDocument** data) noexcept {
  if (!data) return E_POINTER;
  *data = nullptr;
  if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
  *data = static_cast<IKymarDataDocument*>(this);
  AddRef();
  return S_OK;
}

HRESULT RecordingDocument::GetDependencies(LONG, KymarChannelRef channel, DWORD, IORVBitset** users,
                                           IORVBitset** sources) noexcept {
  return Guarded([&]() -> HRESULT {
    // Either result may be left out by passing null, and its walk is then skipped. Those asked for
    // are cleared before the channel is checked, so a refusal leaves null in them.
    if (users) *users = nullptr;
    if (sources) *sources = nullptr;
    LONG c = KymarChannelRefIndex(channel);
    if (c < 0 || c >= channel_count()) return E_INVALIDARG;
    // Both made before either is handed out: a failure hands out neither.
    Ref<HostBitset> dependents, inputs;
    if (users) dependents = HostBitset::Of(DependentsOf(c));
    if (sources) inputs = HostBitset::Of(SourcesOf(c));
    if (users) *users = dependents.Detach();
    if (sources) *sources = inputs.Detach();
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// IKymarSelection

HRESULT RecordingDocument::GetSelection(LONG, KymarRecordPosition* start, KymarRecordPosition* end) noexcept {
  return GetRange(start, end);
}

HRESULT RecordingDocument::SetSelection(LONG, KymarRecordPosition start, KymarRecordPosition end) noexcept {
  if (!ValidRecordPosition(start) || !ValidRecordPosition(end)) return E_INVALIDARG;
  // The ends may come in either order and are stored with the earlier first, by record and then by
  // sample. The selected channels stay as they are.
  if (end.record < start.record || (end.record == start.record && end.sample < start.sample)) std::swap(start, end);
  sel_start_ = start;
  sel_end_ = end;
  return S_OK;
}

HRESULT RecordingDocument::GetRange(KymarRecordPosition* start, KymarRecordPosition* end) noexcept {
  if (!start || !end) return E_POINTER;
  *start = sel_start_;
  *end = sel_end_;
  return S_OK;
}

HRESULT RecordingDocument::HasSelection(VARIANT_BOOL* selected) noexcept {
  // Only the range counts: equal ends mean no selection, even when channels have been added.
  if (!selected) return E_POINTER;
  *selected = sel_start_ != sel_end_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT RecordingDocument::Clear() noexcept {
  sel_start_ = sel_end_ = KymarRecordPosition{0, 0};
  sel_channels_.clear();
  return S_OK;
}

HRESULT RecordingDocument::AddChannel(LONG, LONG channel, KymarValueRange range) noexcept {
  return Guarded([&]() -> HRESULT {
    if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
    // Each channel is listed once; adding it again replaces its value range and keeps its place.
    for (auto& [c, r] : sel_channels_)
      if (c == channel) {
        r = range;
        return S_OK;
      }
    sel_channels_.emplace_back(channel, range);
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// IKymarViewPosition

HRESULT RecordingDocument::GetShownRange(KymarDataPos* start, KymarDataPos* end) noexcept {
  if (!start || !end) return E_POINTER;
  *start = view_start_;
  *end = view_end_;
  return S_OK;
}

HRESULT RecordingDocument::ShowPosition(const KymarDataPos* position, LONG) noexcept {
  if (!position) return E_POINTER;
  LONG r, s;
  if (!Resolve(*position, &r, &s)) return E_INVALIDARG;
  // The old range is measured in absolute samples, since it may span records, and before
  // view_start_ changes below.
  LONGLONG from = 0, to = 0, at = 0;
  // The shown range keeps its length, as far as the recording reaches.
  if (SUCCEEDED(ToAbsoluteSample(view_start_, &from)) && SUCCEEDED(ToAbsoluteSample(view_end_, &to)) &&
      SUCCEEDED(ToAbsoluteSample(*position, &at))) {
    LONGLONG total = 0;
    GetTotalSamples(0, &total);
    KymarDataPos end;
    // An end before the start counts as length 0, and the new end stops at the recording's end.
    // With 1000 samples and 200 to 500 shown, moving to 900 shows 900 to 1000; that shorter length
    // is what the next call starts from.
    if (SUCCEEDED(AbsoluteToDataPosition(std::min(total, at + std::max<LONGLONG>(0, to - from)), &end))) view_end_ = end;
  } else {
    // When an old end no longer resolves, for example because its record is gone, there is no
    // length to keep and the range shrinks to the position itself.
    view_end_ = *position;
  }
  view_start_ = *position;
  return S_OK;
}

HRESULT RecordingDocument::GetCompression(double* compression) noexcept {
  if (!compression) return E_POINTER;
  *compression = view_compression_;
  return S_OK;
}

}  // namespace quellmar
