// The data accessor: the recording document's IKymarRecordData slots 33 to 43 and its
// ICommentSource, with the column buffer, channel information and comment marks they make.
#include "accessor/accessor.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "recording/objects.h"
#include "recording/recording_document.h"

namespace quellmar {

namespace accessor {

namespace {

// Clamping to this value on both sides keeps the lowest LONGLONG out of SampleOfColumn's results,
// so a result can be negated without overflow.
constexpr LONGLONG kMaxColumn = std::numeric_limits<LONGLONG>::max();

// Adds the offset before scaling, then rounds to the nearest row: value 1.5 with offset 0.5 and
// factor 2 gives row 4. The clamp to 2^30 either way keeps the cast to LONG defined and leaves
// ColumnRows room to add 1 to the upper row. NaN would pass through the clamp, so the value,
// factor and offset must be finite.
LONG ToRow(double value, const KymarScaling& scaling) {
  const double row = std::floor((value + scaling.offset) * scaling.factor + 0.5);
  constexpr double kLimit = 1 << 30;
  return static_cast<LONG>(std::clamp(row, -kLimit, kLimit));
}

}  // namespace

// The product is taken in 128 bits, since column times samples can exceed 64. Division truncates
// towards zero, so a negative quotient with a remainder is lowered by one to get the floor: column
// -1 at 3 samples per 2 columns gives -3 / 2 = -1, corrected to -2.
LONGLONG SampleOfColumn(LONGLONG column, const ColumnRatio& ratio) {
  const __int128 s = static_cast<__int128>(column) * ratio.samples;
  __int128 q = s / ratio.columns;
  if (s % ratio.columns != 0 && s < 0) --q;
  if (q > kMaxColumn) return kMaxColumn;
  if (q < -kMaxColumn) return -kMaxColumn;
  return static_cast<LONGLONG>(q);
}

// Seven samples at 3 samples per 2 columns make 14 / 3, which is 4 complete columns with a
// remainder. The count is 4 when complete is true and 5 otherwise, as the begun column then counts
// too.
LONGLONG ColumnsOfSamples(LONGLONG n, const ColumnRatio& ratio, bool complete) {
  if (n <= 0) return 0;
  const __int128 c = static_cast<__int128>(n) * ratio.columns;
  __int128 q = c / ratio.samples;
  if (!complete && c % ratio.samples != 0) ++q;
  return q > kMaxColumn ? kMaxColumn : static_cast<LONGLONG>(q);
}

// The column limit saturates instead of overflowing when maxColumns is very large. The test
// subtracts first from the maximum, so first must not be negative; GetColumns sees to that.
ColumnBuffer::ColumnBuffer(std::shared_ptr<const std::vector<float>> samples, std::shared_ptr<const bool> growing,
                           ColumnRatio ratio, LONGLONG first, LONGLONG maxColumns, KymarScaling scaling)
    : Tracked("ColumnBuffer"),
      samples_(std::move(samples)),
      growing_(std::move(growing)),
      ratio_(ratio),
      first_(first),
      limit_(maxColumns > kMaxColumn - first ? kMaxColumn : first + maxColumns),
      cursor_(first),
      scaling_(scaling) {}

// samples_ stays null here, and that null is what makes Samples and ColumnRows read the runs
// instead.
ColumnBuffer::ColumnBuffer(std::shared_ptr<const SampleRuns> runs, std::shared_ptr<const bool> growing,
                           ColumnRatio ratio, LONGLONG first, LONGLONG maxColumns, KymarScaling scaling)
    : Tracked("ColumnBuffer"),
      runs_(std::move(runs)),
      growing_(std::move(growing)),
      ratio_(ratio),
      first_(first),
      limit_(maxColumns > kMaxColumn - first ? kMaxColumn : first + maxColumns),
      cursor_(first),
      scaling_(scaling) {}

LONGLONG ColumnBuffer::Samples() const {
  // samples_ is tested first because Dispose points it at an empty vector and clears runs_; a
  // disposed buffer then counts zero samples instead of reaching through a null pointer.
  return samples_ ? static_cast<LONGLONG>(samples_->size()) : static_cast<LONGLONG>(runs_->size());
}

LONGLONG ColumnBuffer::End() const {
  // While the record is growing, a column counts once its samples are in, so a half-filled column
  // is not handed out and passed over before its extremes are known. A null flag is taken as a
  // finished record.
  const bool live = growing_ && *growing_;
  const LONGLONG there = ColumnsOfSamples(Samples(), ratio_, live);
  // The result is at least first_, even when the data ends earlier: first 10, limit 20 and 4
  // columns of data give 10, an empty buffer. SeekTo relies on this, as std::clamp needs its lower
  // bound not to exceed its upper one.
  return std::max(first_, std::min(limit_, there));
}

bool ColumnBuffer::ColumnRows(LONGLONG column, LONG* low, LONG* high) const {
  const LONGLONG n = Samples();
  LONGLONG s0 = SampleOfColumn(column, ratio_);
  LONGLONG s1 = SampleOfColumn(column + 1, ratio_);
  // With more columns than samples, neighbouring columns can map to the same sample. At 1 sample
  // per 4 columns, column 5 gives s0 = 1 and s1 = 1, so s1 becomes 2 and the column still shows
  // sample 1.
  if (s1 <= s0) s1 = s0 + 1;
  // The last sample of the column before joins the trace up.
  if (s0 > 0) --s0;
  s1 = std::min(s1, n);
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  auto take = [&](float x) {
    // NaN and infinite samples are left out, since they would spoil the extremes and cannot be
    // turned into a row.
    if (!std::isfinite(x)) return;
    lo = std::min(lo, x);
    hi = std::max(hi, x);
  };
  if (samples_) {
    for (LONGLONG s = s0; s < s1; ++s) take((*samples_)[static_cast<size_t>(s)]);
  } else {
    // One value per run that meets the column's samples.
    for (LONGLONG s = std::max<LONGLONG>(0, s0); s < s1;) {
      // At also reports the bounds of the run holding s, so the loop jumps to the run's end and a
      // long run costs one lookup. Taking at least s + 1 guarantees that the loop moves forward.
      int64_t runFirst = 0, runEnd = 0;
      take(runs_->At(s, &runFirst, &runEnd));
      s = std::max<LONGLONG>(s + 1, runEnd);
    }
  }
  // The extremes start at plus and minus infinity, so they are still crossed if no finite sample
  // was taken.
  if (lo > hi) return false;
  LONG a = ToRow(lo, scaling_), b = ToRow(hi, scaling_);
  // A negative factor turns the order of the rows round. After the swap the result is half-open,
  // so a flat column at row 4 gives [4, 5) and keeps a height of one pixel.
  if (a > b) std::swap(a, b);
  *low = a;
  *high = b + 1;
  return true;
}

HRESULT ColumnBuffer::GetStart(LONGLONG* start) noexcept {
  if (!start) return E_POINTER;
  *start = cursor_;
  return S_OK;
}

// Moves the cursor by n columns, stopping at first_ or End(). The step is compared with the
// distance left, so cursor_ + n is computed when it is known to fit. With the cursor at 90 and the
// end at 100, a step of 25 lands on 100, reports 10 moved and returns S_FALSE.
HRESULT ColumnBuffer::Advance(LONGLONG n, LONGLONG* moved) noexcept {
  const LONGLONG end = End();
  LONGLONG target;
  if (n >= 0)
    target = n > end - cursor_ ? end : cursor_ + n;
  else
    target = n < first_ - cursor_ ? first_ : cursor_ + n;
  const LONGLONG by = target - cursor_;
  cursor_ = target;
  if (moved) *moved = by;
  return by == n ? S_OK : S_FALSE;
}

HRESULT ColumnBuffer::SeekTo(LONGLONG target, LONGLONG* column) noexcept {
  // End() itself is a permitted position, from which GetPoints returns nothing until more columns
  // arrive. S_FALSE tells the caller that the target was clamped, and column tells where the
  // cursor landed.
  cursor_ = std::clamp(target, first_, End());
  if (column) *column = cursor_;
  return cursor_ == target ? S_OK : S_FALSE;
}

// Writes two points per column, its low and high row at the same x, and moves the cursor past the
// columns written so that the next call continues there. S_FALSE means that no column was written.
HRESULT ColumnBuffer::GetPoints(LONG x, LONG count, LONG maxPoints, POINT* points, LONG* pointCount,
                                LONG* columnsUsed) noexcept {
  if (pointCount) *pointCount = 0;
  if (columnsUsed) *columnsUsed = 0;
  if (!points && maxPoints > 0) return E_POINTER;
  const LONGLONG available = End() - cursor_;
  // A pair is not split: with count 100, maxPoints 51 and 200 columns available, 25 columns give
  // 50 points. Negative counts end up as zero columns.
  const LONGLONG columns = std::max<LONGLONG>(0, std::min<LONGLONG>({count, maxPoints / 2, available}));
  for (LONGLONG i = 0; i < columns; ++i) {
    LONG low = 0, high = 0;
    // A column without a finite sample is a pair that draws nothing.
    if (!ColumnRows(cursor_ + i, &low, &high)) low = high = 0;
    const LONG cx = x + static_cast<LONG>(i);
    points[2 * i] = {cx, low};
    points[2 * i + 1] = {cx, high};
  }
  cursor_ += columns;
  if (pointCount) *pointCount = static_cast<LONG>(2 * columns);
  if (columnsUsed) *columnsUsed = static_cast<LONG>(columns);
  return columns > 0 ? S_OK : S_FALSE;
}

HRESULT ColumnBuffer::Locate(LONG, double position, LONG, LONG, LONGLONG* column) noexcept {
  if (!column) return E_POINTER;
  if (!std::isfinite(position)) return E_INVALIDARG;
  // The inverse of SampleOfColumn: position 7 at 3 samples per 2 columns is 14 / 3, so column 4.
  // Neither the cursor nor the buffer's limits are applied, so the answer may lie outside the
  // buffer; the clamp that follows keeps the cast within LONGLONG.
  const double c = std::floor(position * static_cast<double>(ratio_.columns) / static_cast<double>(ratio_.samples));
  *column = static_cast<LONGLONG>(std::clamp(c, -9.0e18, 9.0e18));
  return S_OK;
}

HRESULT ChannelInfo::GetRange(KymarValueRange* range) noexcept { return GetRangeFor(0, range); }

HRESULT ChannelInfo::GetRangeFor(DWORD, KymarValueRange* range) noexcept {
  if (!range) return E_POINTER;
  // The range is found by putting 32000 and -32000 through the channel's scaling, offset first:
  // factor 0.5 and offset 100 give 16050 and -15950. A negative factor makes the first value the
  // smaller one.
  KymarScaling s{1.0, 0.0};
  HRESULT hr = document_->GetChannelScaling(KYMAR_KIND_SCALING, record_, channel_, &s);
  if (FAILED(hr)) return hr;
  *range = {(32000.0 + s.offset) * s.factor, (s.offset - 32000.0) * s.factor};
  return S_OK;
}

HRESULT ChannelInfo::GetExtent(DWORD, double* largest, double* smallest) noexcept {
  if (!largest || !smallest) return E_POINTER;
  // The outputs are left untouched here, so the caller must look at the result before reading
  // them.
  if (!any_) return S_FALSE;
  *largest = hi_;
  *smallest = lo_;
  return S_OK;
}

CommentMark::CommentMark(Ref<HostComment> comment) : Tracked("CommentMark"), comment_(std::move(comment)) {}

void CommentMark::Dispose() noexcept { comment_.Reset(); }

HRESULT CommentMark::GetPosition(KymarRecordPosition* position) noexcept { return comment_->GetPosition(position); }
HRESULT CommentMark::GetId(LONG* id) noexcept { return comment_->GetId(id); }
HRESULT CommentMark::GetChannel(LONG* channel) noexcept { return comment_->GetChannel(channel); }

HRESULT CommentMark::GetFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = 0;
  return S_OK;
}

HRESULT CommentMark::Draw(HDC dc, HDC, const KymarCommentDrawInfo* info, LONG) noexcept {
  if (!dc || !info) return E_POINTER;
  const COLORREF colour = comment_->color();
  // The pen is 2 wide for a mark on its own channel and 1 for others.
  HPEN pen = CreatePen(PS_SOLID, (info->flags & KYMAR_MARK_OWN_CHANNEL) ? 2 : 1, colour);
  if (!pen) return E_OUTOFMEMORY;
  HGDIOBJ old = SelectObject(dc, pen);
  MoveToEx(dc, info->x, info->top, nullptr);
  LineTo(dc, info->x, info->bottom);
  // The pen has to be out of the device context before it is deleted, as GDI does not delete a
  // selected object.
  SelectObject(dc, old);
  DeleteObject(pen);
  const std::wstring& text = comment_->text();
  if (!(info->flags & KYMAR_MARK_NO_TEXT) && !text.empty()) {
    const int mode = SetBkMode(dc, TRANSPARENT);
    const COLORREF textColour = SetTextColor(dc, colour);
    TextOutW(dc, info->x + 3, info->top + 1, text.c_str(), static_cast<int>(text.size()));
    SetTextColor(dc, textColour);
    SetBkMode(dc, mode);
  }
  return S_OK;
}

// Continues where the last call stopped: of five comments, two calls for three give 3 with S_OK,
// then 2 with S_FALSE. A count of 0 succeeds with nothing written. The marks come with a reference
// that the caller must release.
HRESULT CommentEnum::Next(LONG count, LONG, IKymarCommentMark** items, LONG* fetched) noexcept {
  if (fetched) *fetched = 0;
  if (count < 0) return E_INVALIDARG;
  if (count > 0 && !items) return E_POINTER;
  LONG n = 0;
  try {
    while (n < count && next_ < comments_.size()) {
      items[n] = new CommentMark(comments_[next_]);
      ++n;
      ++next_;
    }
  } catch (...) {
    for (LONG i = 0; i < n; ++i) items[i]->Release();
    if (fetched) *fetched = 0;
    return E_OUTOFMEMORY;
  }
  if (fetched) *fetched = n;
  return n == count ? S_OK : S_FALSE;
}

}  // namespace accessor

// --- The recording document's accessor slots ---

HRESULT RecordingDocument::GetColumns(DWORD, LONG channel, const KymarRecordRange* range,
                                      const KymarColumnStart* start, LONGLONG maxColumns, const KymarScaling* scaling,
                                      LONG, IColumnBuffer** columns) noexcept {
  if (!columns || !start) return E_POINTER;
  *columns = nullptr;
  // The default record is refused separately because start->record is used below as an index into
  // records_.
  if (!ValidChannelRecord(start->record, channel, false) || start->record == KYMAR_RECORD_DEFAULT)
    return E_INVALIDARG;
  if (maxColumns < 0) return E_INVALIDARG;
  const Record& rec = records_[static_cast<size_t>(start->record)];
  // A channel kept as runs is read run by run: a day's calculated channel is not expanded to
  // draw a screen of it.
  const auto runs = rec.Runs(channel) ? rec.runs[static_cast<size_t>(channel)] : nullptr;
  const auto samples = runs ? nullptr
                       : rec.channels.size() > static_cast<size_t>(channel) ? rec.channels[static_cast<size_t>(channel)]
                                                                            : nullptr;
  if (!samples && !runs) return S_FALSE;
  accessor::ColumnRatio ratio;
  // Without a range, or with one that has a value of zero or less, the ratio stays at one sample
  // per column; ColumnRatio must be positive because both members are used as divisors.
  if (range && range->first > 0 && range->second > 0) ratio = {range->first, range->second};
  const KymarScaling rows = scaling ? *scaling : KymarScaling{1.0, 0.0};
  // ToRow depends on this check: a NaN would get past its clamp and into an undefined cast.
  if (!std::isfinite(rows.factor) || !std::isfinite(rows.offset)) return E_INVALIDARG;
  try {
    // A negative start is raised to 0 without shortening maxColumns: start -5 with 100 columns
    // gives columns 0 to 99. The buffer shares ownership of the samples and the growing flag, so
    // it notices when sampling ends.
    const LONGLONG first = std::max<LONGLONG>(0, start->column);
    *columns = runs ? new accessor::ColumnBuffer(runs, rec.growing, ratio, first, maxColumns, rows)
                    : new accessor::ColumnBuffer(samples, rec.growing, ratio, first, maxColumns, rows);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::GetUnitsText(DWORD, LONG record, LONG channel, IORVString** units) noexcept {
  return GetChannelText(KYMAR_TEXT_UNITS, record, channel, units);
}

HRESULT RecordingDocument::IsUnitsValid(DWORD, LONG record, LONG channel, SHORT* valid) noexcept {
  if (!valid) return E_POINTER;
  *valid = VARIANT_FALSE;
  if (!ValidChannelRecord(record, channel, false)) return E_INVALIDARG;
  // The same check with true in place of false: failing the first form is a bad argument, failing
  // this one means there are no units to show.
  if (!ValidChannelRecord(record, channel, true) || channels_[static_cast<size_t>(channel)].unit.empty())
    return S_FALSE;
  *valid = VARIANT_TRUE;
  return S_OK;
}

HRESULT RecordingDocument::GetChannelInfo(DWORD, LONG record, LONG channel, IUnknown** info) noexcept {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (!ValidChannelRecord(record, channel, false) || record == KYMAR_RECORD_DEFAULT) return E_INVALIDARG;
  const Record& rec = records_[static_cast<size_t>(record)];
  // The channel's extremes as the record keeps them (runs are not expanded for them).
  double lo = 0, hi = 0;
  // When there is no finite sample, lo and hi are passed on as well, but GetExtent tests `any`
  // before giving them out.
  const bool any = rec.FiniteExtremes(channel, &lo, &hi);
  try {
    *info = static_cast<IKymarChannelInfo*>(
        new accessor::ChannelInfo(static_cast<IKymarDataDocument*>(this), record, channel, any, lo, hi));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::Find(DWORD, LONG channel, LONGLONG from, LONGLONG to, LONG, LONG, LONG,
                                double* found) noexcept {
  if (!found) return E_POINTER;
  if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
  // The low 32 bits become the first member of the position and the high 32 bits the second:
  // 0x0000000500000002 gives {2, 5}.
  auto unpack = [](LONGLONG p) {
    return KymarRecordPosition{static_cast<LONG>(static_cast<uint32_t>(static_cast<uint64_t>(p))),
                               static_cast<LONG>(static_cast<uint64_t>(p) >> 32)};
  };
  KymarRecordPosition a = unpack(from), b = unpack(to);
  if (b.record < a.record || (b.record == a.record && b.sample < a.sample)) std::swap(a, b);
  float lo = std::numeric_limits<float>::infinity(), hi = -lo;
  const LONG lastRecord = std::min(b.record, record_count() - 1);
  // The first record is read from a.sample and the last up to, but not including, b.sample. From
  // record 0 sample 90 to record 2 sample 10, with 100 samples in each, that is samples 90 to 99,
  // the whole of record 1, then 0 to 9.
  for (LONG r = std::max(a.record, 0); r <= lastRecord; ++r) {
    const std::vector<float>* s = records_[static_cast<size_t>(r)].Channel(channel);
    if (!s) continue;
    const LONGLONG n = static_cast<LONGLONG>(s->size());
    const LONGLONG first = r == a.record ? std::clamp<LONGLONG>(a.sample, 0, n) : 0;
    const LONGLONG end = r == b.record ? std::clamp<LONGLONG>(b.sample, 0, n) : n;
    for (LONGLONG i = first; i < end; ++i) {
      const float v = (*s)[static_cast<size_t>(i)];
      if (!std::isfinite(v)) continue;
      lo = std::min(lo, v);
      hi = std::max(hi, v);
    }
  }
  if (lo > hi) return S_FALSE;
  // found must have room for two doubles, the largest value first. It is not written when the span
  // holds no finite sample.
  found[0] = hi;
  found[1] = lo;
  return S_OK;
}

HRESULT RecordingDocument::GetOnlineState(LONG, LONG* state) noexcept {
  if (!state) return E_POINTER;
  *state = RecordAt(online_record_) ? online_record_ : -1;
  return *state >= 0 ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::GetTitleText(LONG, LONG channel, IORVString** title) noexcept {
  if (!title) return E_POINTER;
  *title = nullptr;
  if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
  try {
    *title = NewHostString(channels_[static_cast<size_t>(channel)].title);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT RecordingDocument::HasChannelData(DWORD, LONG record, LONG channel) noexcept {
  if (!ValidChannelRecord(record, channel, false) || record == KYMAR_RECORD_DEFAULT) return E_INVALIDARG;
  const Record& rec = records_[static_cast<size_t>(record)];
  return rec.HasData(channel) && rec.ChannelLength(channel) > 0 ? S_OK : S_FALSE;
}

HRESULT RecordingDocument::GetLength(LONG, LONG record, LONG* samples) noexcept {
  return GetRecordLength(0, record, samples);
}

HRESULT RecordingDocument::GetRecordClock(LONG, LONG record, double* seconds) noexcept {
  if (!seconds) return E_POINTER;
  *seconds = std::numeric_limits<double>::quiet_NaN();
  const Record* r = RecordAt(record);
  if (!r) return E_INVALIDARG;
  // The output already holds NaN, so a caller that ignores the result does not read a plausible
  // time. A start clock of 36000 and a record start of 12.5 give 36012.5.
  if (!has_start_clock_ || !std::isfinite(start_clock_s_ + r->start_s)) return S_FALSE;
  *seconds = start_clock_s_ + r->start_s;
  return S_OK;
}

// Collects the comments of one record from the given position up to, but not including, endSample.
// The list is built here, so comments added later do not appear in an enumerator already handed
// out.
HRESULT RecordingDocument::CreateEnumerator(DWORD, LONG channel, KymarRecordPosition from, LONG endSample, DWORD,
                                            IKymarCommentEnum** enumerator) noexcept {
  if (!enumerator) return E_POINTER;
  *enumerator = nullptr;
  if (channel < -1 || channel >= channel_count() || !RecordAt(from.record)) return E_INVALIDARG;
  try {
    // The list is in order of position: the record's comments from `from` on are in sample order.
    auto first = std::lower_bound(comments_.begin(), comments_.end(), from,
                                  [](const CommentStore::Entry& c, const KymarRecordPosition& p) {
                                    return c.position.record != p.record ? c.position.record < p.record
                                                                         : c.position.sample < p.sample;
                                  });
    std::vector<Ref<HostComment>> items;
    for (auto it = first; it != comments_.end(); ++it) {
      const KymarRecordPosition p = it->position;
      // Because the list is ordered by position, the first comment of another record or at
      // endSample ends the search.
      if (p.record != from.record || p.sample >= endSample) break;
      // Channel -1 works both ways: asked for, it selects comments of any channel; on a comment,
      // it makes the comment appear for whichever channel is asked.
      if (channel != -1 && it->channel != channel && it->channel != -1) continue;
      items.push_back(MakeComment(*it));
    }
    *enumerator = new accessor::CommentEnum(std::move(items));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar
