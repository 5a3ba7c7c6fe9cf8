/*
 * Runs the calculation functions (peaks of a signal, a centred mean, events turned into samples,
 * arithmetic formulas) as pull-driven COM enumerators, and provides the class objects that
 * describe and create the named ones. Parameters have to be set before BeginRecord, which drops
 * the previous record's state, takes the inputs and builds a PeakState or a ValueBuffer for the
 * new one. Nothing is read from a source until a reader asks through Next, Seek, Skip or Restart,
 * except that long resident records get their peaks detected ahead. The buffers append what they
 * compute and the enumerators keep only a cursor into it. Exceptions are turned into HRESULTs
 * before they reach the caller.
 */
#include "engine/functions.h"

#include <algorithm>
#include <cfloat>
#include <charconv>
#include <cmath>
#include <cstring>
#include <exception>
#include <string>

#include "builtins/eventinterp.h"
#include "builtins/peakcyc.h"
#include "builtins/peakcyc_ahead.h"
#include "builtins/smooth.h"
#include "comutil.h"
#include "quellmar/recording.h"

namespace quellmar::engine {

namespace {

// Serves both as the open end of a read and as the position reported once no further event can
// come. Peaks at or beyond it are dropped, so a stored event always lies below it.
constexpr LONG kNoLimit = CALC_NO_LIMIT;

// The tail of the simple getters. Callers passing a literal or a constant name T themselves: in
// Store(flags, 0) the pointer would give LONG and the value int, and deduction would fail.
template <class T>
HRESULT Store(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// The numbers of a numeric-parameter text: blank-separated, classic form. False when a token
// is not a number.
bool ReadNumbers(const std::wstring& text, std::vector<double>* numbers) {
  // An empty or blank text succeeds with no numbers, so how many are needed is for the caller to
  // check. After a false return the list may hold the numbers before the bad token.
  numbers->clear();
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && (text[i] == L' ' || text[i] == L'\t' || text[i] == L'\r' || text[i] == L'\n')) ++i;
    if (i >= text.size()) break;
    size_t j = i;
    std::string token;
    while (j < text.size() && !(text[j] == L' ' || text[j] == L'\t' || text[j] == L'\r' || text[j] == L'\n')) {
      // Tested before the narrowing cast, which would otherwise keep only the low byte: U+0131
      // would turn into 0x31, the digit 1.
      if (text[j] > 0x7F) return false;
      token.push_back(static_cast<char>(text[j]));
      ++j;
    }
    const char* first = token.data();
    // from_chars takes a leading minus but no plus, so the plus is stepped over here. A lone "+"
    // leaves an empty range and is refused below.
    if (!token.empty() && token[0] == '+') ++first;
    double v = 0;
    auto r = std::from_chars(first, token.data() + token.size(), v);
    // The whole token has to be used up: "1,5" stops at the comma after reading 1 and is refused.
    // The words inf and nan do parse, which is why callers that need a finite number test for it.
    if (r.ec != std::errc() || r.ptr != token.data() + token.size()) return false;
    numbers->push_back(v);
    i = j;
  }
  return true;
}

// The text of a parameter string (null: empty).
std::wstring TextOf(IORVString* s) { return s ? ReadString(s) : std::wstring(); }

// ---------------------------------------------------------------------------------------------
// PeakCyc

// Records at least this long are detected ahead of their reader on a thread of its own when
// their samples are resident (a short one costs less than starting the thread).
constexpr size_t kAheadMinimum = size_t{1} << 18;
// Samples the detector is fed at a time.
constexpr size_t kPeakBlock = 4096;
// The most cardiac cycles a second the event list of a record detected ahead is made room for
// at once (a small animal's heart beats up to about 10 times a second).
constexpr double kMostPeaksPerSecond = 12.0;

// The peaks of one record, detected as far as readers have asked and kept for all of them. The
// list only grows at its end, so an index into it stays valid while another reader moves on.
// Positions are expected to ascend, since IndexFor searches by halves.
struct PeakState {
  PeakState(Ref<IEnumFloatEx> src, LONG first, double interval, const builtins::PeakCycParams& params)
      : source(std::move(src)), base(first), detector(interval, params) {
    // A channel of a complete record, read in place, is detected ahead on a thread of its own:
    // the steps it hands over are those that reading the source here would make.
    auto* stream = dynamic_cast<ValueStream*>(source.get());
    LONG end = 0;
    // The work ahead reads the stored samples directly and not through the stream's cursor, so it
    // is used only when the stream stands exactly where the record is to begin.
    if (stream && stream->position() == first) resident = stream->Resident(&end);
    // 2^18 is 262144 samples, a little over four minutes at 1 ms a sample. The size test keeps the
    // range from first to end inside the vector before a raw pointer into it is handed out.
    if (resident && end > first && static_cast<size_t>(end - first) >= kAheadMinimum &&
        static_cast<size_t>(end) <= resident->size())
    {
      ahead = std::make_unique<builtins::PeakCycAhead>(resident->data() + first, static_cast<size_t>(end - first),
                                                      kPeakBlock, interval, params);
      // Room for the peaks of a heart beating up to 12 times a second, taken here: the events
      // are appended on the thread that reads them (the module may read them on a thread of its
      // own), and a list grown there by doubling would leave each room it outgrew in that
      // thread's allocator, where nothing else reuses it. Pages of the room that no peak
      // reaches are never touched.
      const double seconds = static_cast<double>(end - first) * interval;
      // A million samples at 1 ms are 1000 seconds, so room is made for 12000 + 64 events. With
      // long sample intervals the number of samples is the smaller figure and caps the request.
      events.reserve(static_cast<size_t>(std::min(seconds * kMostPeaksPerSecond, static_cast<double>(end - first))) + 64);
    } else
      resident.reset();
  }

  // Every peak at or after this position is still to come.
  int64_t Confirmed() {
    if (!ahead) return static_cast<int64_t>(base) + detector.confirmed_position();
    // A running maximum, so a position once reported as confirmed is never taken back, even if a
    // later step should carry a lower bound.
    reached = std::max(reached, bound);
    return static_cast<int64_t>(base) + reached;
  }

  // Reads the next block of the source into the detector. False when nothing was read: the
  // record is finished, or its source has no samples yet but may have later (a record being
  // sampled): then nothing is decided beyond what was read and a later call reads on.
  // What it throws (the detector or the work ahead out of memory) leaves the state failed: every
  // later call throws the same, since the steps after a lost one would not be the record's.
  bool Advance() {
    if (failure) std::rethrow_exception(failure);
    try {
      return AdvanceOnce();
    } catch (...) {
      failure = std::current_exception();
      throw;
    }
  }
  // Makes one step by whichever route is in use: a finished step from the work ahead, or one block
  // of the source fed to the detector. True means that something was processed, not that a peak
  // was found, so callers loop until they have what they need.
  bool AdvanceOnce() {
    if (finished) return false;
    if (ahead) {
      found.clear();
      builtins::PeakCycAhead::Step step;
      try {
        step = ahead->Take(found);
      } catch (...) {
        // Once a step has been taken, its peaks are already in `events`, and starting over from
        // the first sample would add them a second time. The failure then has to go to the caller.
        if (took_ahead) throw;
        // The threads could not start (or failed before their first step): the record is
        // detected here instead, from its start, with the same steps.
        ahead.reset();
        // The samples are let go of only after the work that reads them is gone. The source has
        // not been read so far, so the call below starts at the record's first sample, and with
        // `ahead` empty it cannot come back here.
        resident.reset();
        return AdvanceOnce();
      }
      took_ahead = true;
      bound = step.bound;
      finished = step.finished;
      Keep(found);
      return true;
    }
    ULONG count = 0;
    HRESULT hr = source ? source->Next(static_cast<ULONG>(block.size()), block.data(), &count) : E_FAIL;
    // A failed read or a missing source ends the record: the count becomes 0, the failed hr skips
    // the question for more samples, and the detector is finished with what it has.
    if (FAILED(hr)) count = 0;
    // Never feeds more than the block holds, whatever count the source reports.
    count = std::min<ULONG>(count, static_cast<ULONG>(block.size()));
    if (count == 0) {
      VARIANT_BOOL more = VARIANT_FALSE;
      if (SUCCEEDED(hr) && source && SUCCEEDED(source->HasMore(&more)) && more != VARIANT_FALSE) return false;
      detector.Finish();
      finished = true;
    } else {
      detector.Feed(block.data(), count);
    }
    // Runs after Feed and Finish alike, so that peaks settled by the end of the record are
    // collected too.
    Keep(detector.TakePeaks());
    return true;
  }
  // Turns positions counted from the first sample read into record positions: with base 1000, a
  // peak at 250 becomes an event at 1250. The sum is made in 64 bits, so it can be compared with
  // the limit before it is narrowed to LONG.
  void Keep(const std::vector<builtins::PeakEvent>& peaks) {
    for (const auto& p : peaks) {
      int64_t position = static_cast<int64_t>(base) + p.position;
      if (position >= kNoLimit) continue;
      events.push_back(CalcEvent{static_cast<LONG>(position), p.fraction, p.value});
    }
  }
  // Computes until no undiscovered peak can lie before `position`. It also stops when the source
  // has nothing for the moment, so on a record still being sampled the events may reach less far
  // than asked.
  void EnsureConfirmed(int64_t position) {
    while (!finished && Confirmed() < position && Advance()) {
    }
  }
  // True when event i exists (computing as needed).
  bool Have(size_t i) {
    while (events.size() <= i && !finished && Advance()) {
    }
    return i < events.size();
  }
  // Index of the first event at or after `position` (everything before it computed).
  size_t IndexFor(LONG position) {
    EnsureConfirmed(position);
    // With events at 100, 250 and 400, position 250 gives index 1, 251 gives 2 and 500 gives 3,
    // which is the size of the list and means that no such event is known.
    auto it = std::lower_bound(events.begin(), events.end(), position,
                               [](const CalcEvent& e, LONG p) { return e.position < p; });
    return static_cast<size_t>(it - events.begin());
  }
  // The position every further event lies at or after, once event `index` is not there.
  LONG Pending() {
    if (finished) return kNoLimit;
    // Capped in 64 bits first, since the confirmed position may not fit a LONG.
    return static_cast<LONG>(std::min<int64_t>(Confirmed(), kNoLimit));
  }

  Ref<IEnumFloatEx> source;
  LONG base;
  // Built even when the work is done ahead, because it takes over from the first sample if that
  // work cannot start.
  builtins::PeakDetector detector;
  // The parentheses matter: with braces the vector would hold a single float of value 4096 in
  // place of 4096 floats.
  std::vector<float> block = std::vector<float>(kPeakBlock);
  std::vector<CalcEvent> events;
  bool finished = false;
  // Detecting ahead: the samples (held while the thread reads them), the thread, the bound of
  // the last step taken and the running maximum of the bounds asked for (the detector's
  // confirmed_position() as it would stand here).
  std::shared_ptr<const std::vector<float>> resident;
  // Declared after `resident`, so it is destroyed first and the samples outlive the work that
  // reads them.
  std::unique_ptr<builtins::PeakCycAhead> ahead;
  std::vector<builtins::PeakEvent> found;
  int64_t bound = 0;
  int64_t reached = 0;
  bool took_ahead = false;  // a step was taken from the work ahead
  std::exception_ptr failure;
};

// A reader of PeakState's events. index_ counts events while reached_ is a sample position, and
// Next, Seek and Restart keep the two in step. Without a record (before BeginRecord, after
// EndRecord or after a failed start) there is no state, and reads report the end.
class PeakCycEnum final : public FunctionEnum, public IEnumEventEx {
 public:
  PeakCycEnum(ICalcEnumClass2* cls, IUnknown* doc) : FunctionEnum("PeakCyc", cls, doc) {}
  QM_IUNKNOWN_METHODS

  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override {
    if (flags) *flags = 0;
    try {
      std::wstring t = TextOf(text);
      std::vector<double> v;
      if (!ReadNumbers(t, &v) || v.empty() || v.size() > 2) return E_INVALIDARG;
      // Written as a negated comparison so that NaN is refused as well. The text "0.5 0.3" asks
      // for a height of 0.5 and a period of 0.3 seconds, "0.5" alone leaves the period at 0, and
      // "0 0.3" is refused.
      if (!(v[0] > 0) || !std::isfinite(v[0])) return E_INVALIDARG;
      double period = v.size() > 1 ? v[1] : 0.0;
      if (!(period >= 0) || !std::isfinite(period)) return E_INVALIDARG;
      // Nothing is changed until every number has passed, so a refused text leaves the former
      // parameters in force.
      params_ = t;
      peak_.minPeakHeight = v[0];
      peak_.minPeakPeriod = period;
      if (flags) *flags = CALC_PARAMS_NUMERIC;
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  // The copy takes over the record and the place in it, so it can read on without a BeginRecord of
  // its own. The document argument is ignored: the copy keeps this enumerator's document.
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    try {
      *copy = new PeakCycEnum(*this);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG) noexcept override {
    try {
      TakeRecord(record, inputCount, units, sampleInterval);
      // Dropped before the inputs are checked, so a failed start leaves no record behind instead
      // of the former one. A clone still reading the former record holds its own share of it.
      state_.reset();
      index_ = 0;
      reached_ = 0;
      Ref<IEnumFloatEx> source;
      if (inputCount > 0 && inputs && inputs[0]) source = QueryAs<IEnumFloatEx>(inputs[0]);
      if (!source) return E_INVALIDARG;
      if (!(sampleInterval > 0) || !std::isfinite(sampleInterval)) return E_INVALIDARG;
      LONG first = 0;
      // A source that cannot tell where it stands is taken to start at sample 0.
      if (FAILED(source->GetPosition(&first)) || first < 0) first = 0;
      state_ = std::make_shared<PeakState>(std::move(source), first, sampleInterval, peak_);
      reached_ = first;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_INVALIDARG;
    }
  }

  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override {
    return Guarded([&] {
      reached_ = position;
      // Finding the index means detecting all peaks before `position`, so a restart far into a
      // fresh record does the work of reading up to there.
      index_ = state_ ? state_->IndexFor(position) : 0;
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override {
    state_.reset();
    index_ = 0;
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override { return Store<DWORD>(id, CALC_TYPE_EVENTS); }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override { return Store(scaling, kRecordScaling); }

  // IEnumEventEx
  HRESULT STDMETHODCALLTYPE Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override {
    if (!count) return E_POINTER;
    *count = 0;
    return Guarded([&]() -> HRESULT {
      // Only whole events count; a size of zero or less gives no room at all. Such a call copies
      // nothing but still computes on and reports how far the events are known.
      size_t max = bufferBytes > 0 ? static_cast<size_t>(bufferBytes) / sizeof(CalcEvent) : 0;
      if (max > 0 && !buffer) return E_POINTER;
      if (!state_) {
        // Without a record there is nothing before `end`, so the whole range counts as covered.
        if (reached) *reached = end;
        return S_FALSE;
      }
      PeakState& s = *state_;
      ULONG n = 0;
      auto* out = static_cast<unsigned char*>(buffer);
      for (;;) {
        if (index_ < s.events.size()) {
          // The run of known events before `end` that fits, at once.
          size_t k = 0;
          // n never exceeds max, so the subtraction of these unsigned numbers cannot wrap.
          const size_t room = std::min(s.events.size() - index_, max - n);
          while (k < room && s.events[index_ + k].position < end) ++k;
          // Either the buffer is full or the next event lies at or after `end`. In both cases that
          // event stays for a later call.
          if (k == 0) break;
          std::memcpy(out + n * sizeof(CalcEvent), &s.events[index_], k * sizeof(CalcEvent));
          index_ += k;
          n += static_cast<ULONG>(k);
          continue;
        }
        // The next event is not known yet: compute as far as it can lie before `end`. A failure
        // after some events were copied hands those out; the next call fails.
        if (s.finished || s.Confirmed() >= end) break;
        bool advanced = false;
        try {
          advanced = s.Advance();
        } catch (...) {
          if (n == 0) throw;
        }
        // Reached when the source has no samples for now, and also after a failure held back
        // because events were already copied.
        if (!advanced) break;
      }
      // Tells the caller up to where the answer is complete. With end 1000, a next event at 1250
      // gives 1000, a full buffer with the next event at 700 gives 700, and no known event with
      // peaks confirmed up to 900 gives 900.
      LONG next = index_ < s.events.size() ? s.events[index_].position : s.Pending();
      reached_ = std::min(next, end);
      if (reached) *reached = reached_;
      *count = n;
      // S_FALSE is kept for the true end of the record. S_OK with no events means only that none
      // was found before `end`, that there was no room or that the source has to be asked again.
      return n == 0 && index_ >= s.events.size() && s.finished ? S_FALSE : S_OK;
    });
  }

  // Places the cursor on the first event at or after `target`, or backward on the last one before
  // it, if it lies in the window from `from` up to but not including `to`. With events at 100, 250
  // and 400 and a window of 0 to 500, target 250 finds 250 forward and 100 backward.
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept override {
    return Guarded([&]() -> HRESULT {
      reached_ = target;
      if (!state_) return S_FALSE;
      PeakState& s = *state_;
      index_ = s.IndexFor(target);
      auto inWindow = [&](size_t i) { return s.events[i].position >= from && s.events[i].position < to; };
      if (!backward) {
        // IndexFor has computed only up to the target. The first event after it may still be
        // unknown, so detection goes on until one turns up or none can lie before `to`.
        while (index_ >= s.events.size() && !s.finished && s.Confirmed() < to && s.Advance()) {
        }
        if (index_ >= s.events.size() || !inWindow(index_)) return S_FALSE;
      } else {
        // Nothing before the target, or too far back. The cursor has moved all the same: it stays
        // at the first event at or after the target.
        if (index_ == 0 || !inWindow(index_ - 1)) return S_FALSE;
        --index_;
      }
      LONG next = index_ < s.events.size() ? s.events[index_].position : s.Pending();
      reached_ = std::min(to, next);
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override { return Store(position, reached_); }

  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override {
    return Guarded([&]() -> HRESULT {
      if (skipped) *skipped = 0;
      if (n == 0) return S_OK;
      size_t old = index_;
      // Counts events, not samples, and may go backward. From index 3 a skip of -5 stops at 0 and
      // reports -3.
      int64_t target = std::max<int64_t>(0, static_cast<int64_t>(index_) + n);
      if (state_) {
        // Past the last event the cursor stops just behind it: with 10 events, a skip of 5 from
        // index 8 ends at 10 and reports 2.
        if (!state_->Have(static_cast<size_t>(target))) target = static_cast<int64_t>(state_->events.size());
      } else {
        target = 0;
      }
      index_ = static_cast<size_t>(target);
      if (skipped) *skipped = static_cast<LONG>(static_cast<int64_t>(index_) - static_cast<int64_t>(old));
      return S_OK;
    });
  }

  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx** copy) noexcept override {
    if (!copy) return E_POINTER;
    *copy = nullptr;
    try {
      *copy = new PeakCycEnum(*this);
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override {
    return Store<LONG>(bytes, static_cast<LONG>(sizeof(CalcEvent)));
  }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override { return Store<DWORD>(kind, 0); }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override {
    // The index is a size_t and is capped so that it fits the LONG handed out.
    return Store<LONG>(index, static_cast<LONG>(std::min<size_t>(index_, kNoLimit)));
  }

 protected:
  void Dispose() noexcept override {
    state_.reset();
    FunctionEnum::Dispose();
  }

 private:
  // The state is shared, not copied: peaks found through one enumerator are there for the other,
  // while index_ and reached_ belong to each alone.
  PeakCycEnum(const PeakCycEnum& o)
      : FunctionEnum(o), IEnumEventEx(), peak_(o.peak_), state_(o.state_), index_(o.index_), reached_(o.reached_) {}

  // IUnknown is answered through ICalcEnum each time, as COM tells objects apart by that pointer.
  // The casts are needed because the class holds one IUnknown for each interface it derives from.
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<ICalcEnum>::value) return static_cast<ICalcEnum*>(this);
    if (iid == iid_of<IEnumEventEx>::value) return static_cast<IEnumEventEx*>(this);
    return nullptr;
  }

  builtins::PeakCycParams peak_;
  std::shared_ptr<PeakState> state_;
  size_t index_ = 0;
  LONG reached_ = 0;
};

// ---------------------------------------------------------------------------------------------
// SmoothSec

class SmoothBuffer final : public ValueBuffer {
 public:
  // halfWidth is in samples. A centred mean needs samples after the one it is for, so Feed can
  // return fewer values than it takes, and Finish returns the remaining ones at the end.
  SmoothBuffer(Ref<IEnumFloatEx> source, LONG base, int64_t halfWidth)
      : ValueBuffer(base), source_(std::move(source)), mean_(halfWidth) {}
  // Its source's samples may follow (the smoothing of the record's end is then still to come).
  bool MayGrow() override { return !finished_ && SourceMayGrow(); }

 protected:
  void Produce(size_t want, std::vector<float>& out) override {
    size_t before = out.size();
    // Goes on until at least one value has come out, because adding nothing would look like the
    // end of the data. With a half width of 2000, a first block of 1024 samples is not enough for
    // even the first value.
    while (out.size() == before && !finished_) {
      // Small requests are raised to 1024 samples to keep the number of calls down, so `out` may
      // grow by more than `want`.
      size_t ask = std::max<size_t>(want, 1024);
      in_.resize(ask);
      ULONG count = 0;
      HRESULT hr = source_ ? source_->Next(static_cast<ULONG>(ask), in_.data(), &count) : E_FAIL;
      if (FAILED(hr)) count = 0;
      count = std::min<ULONG>(count, static_cast<ULONG>(ask));
      size_t at = out.size();
      if (count == 0 && SUCCEEDED(hr) && SourceMayGrow()) {
        // Nothing yet of a record being sampled: not its end.
        break;
      }
      if (count == 0) {
        // Finish returns at most half_width() values: room for all of them is made first and then
        // cut back to the number it reports.
        out.resize(at + static_cast<size_t>(mean_.half_width()));
        size_t m = mean_.Finish(out.data() + at);
        out.resize(at + m);
        finished_ = true;
        // Nothing is read after the end, so the source is released here and not only with the
        // buffer.
        source_.Reset();
      } else {
        out.resize(at + count);
        size_t m = mean_.Feed(in_.data(), count, out.data() + at);
        out.resize(at + m);
      }
    }
  }

 private:
  bool SourceMayGrow() {
    VARIANT_BOOL more = VARIANT_FALSE;
    return source_ && SUCCEEDED(source_->HasMore(&more)) && more != VARIANT_FALSE;
  }

  Ref<IEnumFloatEx> source_;
  builtins::CentredMean mean_;
  std::vector<float> in_;
  bool finished_ = false;
};

// Holds only the width in seconds and sets up a SmoothBuffer for each record; the reading itself
// is done by ValueFunctionEnum through cursor_.
class SmoothSecEnum final : public ValueFunctionEnum {
 public:
  SmoothSecEnum(ICalcEnumClass2* cls, IUnknown* doc) : ValueFunctionEnum("SmoothSec", cls, doc) {}

  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override {
    if (flags) *flags = 0;
    try {
      std::wstring t = TextOf(text);
      std::vector<double> v;
      // Exactly one number is needed. Zero is allowed, while negative numbers, NaN and infinity
      // are refused.
      if (!ReadNumbers(t, &v) || v.size() != 1 || !(v[0] >= 0) || !std::isfinite(v[0])) return E_INVALIDARG;
      params_ = t;
      seconds_ = v[0];
      if (flags) *flags = CALC_PARAMS_NUMERIC;
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG) noexcept override {
    try {
      TakeRecord(record, inputCount, units, sampleInterval);
      cursor_ = ValueCursor{};
      Ref<IEnumFloatEx> source;
      if (inputCount > 0 && inputs && inputs[0]) source = QueryAs<IEnumFloatEx>(inputs[0]);
      if (!source) return E_INVALIDARG;
      // Worked out anew for each record, since the same number of seconds covers a different
      // number of samples when the sample interval changes.
      int64_t k = builtins::SmoothHalfWidth(seconds_, sampleInterval);
      LONG first = 0;
      if (FAILED(source->GetPosition(&first)) || first < 0) first = 0;
      // The buffer starts at the position the source starts at, so each mean stands at the
      // position of the sample it is centred on.
      cursor_.buffer = std::make_shared<SmoothBuffer>(std::move(source), first, k);
      cursor_.position = first;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_INVALIDARG;
    }
  }

 protected:
  // Gives the shared Clone code in ValueFunctionEnum a copy of the right type; the copy
  // constructor itself is private.
  ValueFunctionEnum* Copy() const override { return new SmoothSecEnum(*this); }

 private:
  SmoothSecEnum(const SmoothSecEnum&) = default;
  double seconds_ = 0.0;
};

// ---------------------------------------------------------------------------------------------
// EventInterp

class InterpBuffer final : public ValueBuffer {
 public:
  // The values begin at sample 0 wherever the first event lies. A negative length means that the
  // length of the record is not known.
  InterpBuffer(Ref<IEnumEventEx> source, LONG recordSize, builtins::InterpMode mode, LONG length, bool forgetful)
      : ValueBuffer(0),
        source_(std::move(source)),
        record_size_(recordSize),
        interp_(mode),
        length_(length),
        forgetful_(forgetful) {}

 protected:
  void Produce(size_t want, std::vector<float>& out) override {
    // The record's length is known: the output is made in one piece, without regrowing
    // (unless it is let go of as it is read: then it never holds the whole record).
    if (!forgetful_ && length_ > 0 && out.capacity() < static_cast<size_t>(length_))
      out.reserve(static_cast<size_t>(length_));
    const size_t n = Ready(want);
    if (n == 0) return;
    size_t at = out.size();
    out.resize(at + n);
    size_t m = interp_.Produce(out.data() + at, n);
    out.resize(at + m);
  }
  // Steps hold over many samples; a line changes at every one and is read as values.
  bool ProducesRuns() const override { return interp_.mode() == builtins::InterpMode::Step; }
  size_t ProduceRuns(size_t want, RunSink sink, void* context) override {
    // Uses the same limit as Produce, so a record ends at the same sample whether it is read as
    // runs or as values.
    const size_t n = Ready(want);
    return n == 0 ? 0 : interp_.ProduceRuns(n, sink, context);
  }

 private:
  // How many of the next values (at most `want`) are final, reading events until some are;
  // 0 at the end.
  size_t Ready(size_t want) {
    for (;;) {
      // If values are settled up to 500 and the next one is at 400, a request for 1000 gets 100. A
      // record length of 450 cuts that to 50.
      int64_t limit = interp_.available();
      if (length_ >= 0) {
        limit = std::min<int64_t>(limit, length_);
      } else if (ended_) {
        // Without a known record length the channel ends after the last event.
        limit = std::min<int64_t>(limit, last_position_ + 1);
      }
      int64_t position = interp_.position();
      if (position < limit) return static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(want), limit - position));
      if (ended_) return 0;
      ReadEvents();
    }
  }
  void ReadEvents() {
    constexpr LONG kRecords = 64;
    block_.resize(static_cast<size_t>(record_size_) * kRecords);
    ULONG count = 0;
    LONG reached = 0;
    HRESULT hr = source_ ? source_->Next(record_size_ * kRecords, kNoLimit, block_.data(), &count, &reached) : E_FAIL;
    // A failed read counts as the end of the events; what was read before it still yields values.
    if (FAILED(hr)) {
      End();
      return;
    }
    count = std::min<ULONG>(count, static_cast<ULONG>(kRecords));
    interp_.AddRecords(block_.data(), count, static_cast<size_t>(record_size_));
    for (ULONG i = 0; i < count; ++i) {
      LONG p = 0;
      // Records lie record_size_ bytes apart in a byte block and begin with their position.
      // Copying the bytes avoids reading a LONG at an address that may not be aligned for it.
      std::memcpy(&p, block_.data() + static_cast<size_t>(i) * static_cast<size_t>(record_size_), sizeof p);
      last_position_ = std::max<int64_t>(last_position_, p);
    }
    // Comes after AddRecords on purpose: the interpolator has to know the events before a position
    // when it is told that the source has got there.
    interp_.SetSourceReached(reached);
    // The end of the events, or a source that neither hands out events nor moves on.
    if (count == 0 && (hr != S_OK || reached <= last_reached_)) End();
    last_reached_ = std::max(last_reached_, reached);
  }
  // The only place that sets ended_. Ready can then return 0 in place of asking a source that has
  // been released.
  void End() {
    interp_.EndOfEvents();
    ended_ = true;
    source_.Reset();
  }

  Ref<IEnumEventEx> source_;
  LONG record_size_;
  builtins::EventInterpolator interp_;
  LONG length_;
  // Taken from the enumerator when the record begins. Here it only decides whether room for the
  // whole record is reserved; the values are let go of by the enumerator's Next.
  bool forgetful_;
  std::vector<unsigned char> block_;
  bool ended_ = false;
  // Stays at -1 when there is no event. If the record's length is unknown too, the limit becomes 0
  // and the channel is empty; a last event at 900 gives 901 values, 0 to 900.
  int64_t last_position_ = -1;
  LONG last_reached_ = -1;
};

// Turns events into a channel of samples. It differs from the other value functions in its input,
// which has to offer IEnumEventEx, and in its values, which may be handed out as runs.
class EventInterpEnum final : public ValueFunctionEnum {
 public:
  EventInterpEnum(ICalcEnumClass2* cls, IUnknown* doc) : ValueFunctionEnum("EventInterp", cls, doc) {}

  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override {
    if (flags) *flags = 0;
    try {
      std::wstring t = TextOf(text);
      std::vector<double> v;
      // The number may be left out, and a blank text then means the same as 0.
      if (!ReadNumbers(t, &v) || v.size() > 1) return E_INVALIDARG;
      params_ = t;
      mode_ = builtins::InterpModeFromFlag(v.empty() ? 0.0 : v[0]);
      if (flags) *flags = CALC_PARAMS_NUMERIC;
      return S_OK;
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }

  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG) noexcept override {
    try {
      TakeRecord(record, inputCount, units, sampleInterval);
      cursor_ = ValueCursor{};
      Ref<IEnumEventEx> source;
      if (inputCount > 0 && inputs && inputs[0]) source = QueryAs<IEnumEventEx>(inputs[0]);
      if (!source) return E_INVALIDARG;
      LONG size = 0;
      // A record may be longer than a CalcEvent but not shorter, since its start is read as one.
      // The upper bound of 2^20 bytes keeps the 64 records of ReadEvents at 2^26 bytes, well
      // inside a LONG.
      if (FAILED(source->GetRecordSize(&size)) || size < static_cast<LONG>(sizeof(CalcEvent)) || size > 1 << 20)
        return E_INVALIDARG;
      // forward_only_ is passed as it stands now. A clone made later clears it in the enumerator
      // but does not change this buffer's choice about reserving room.
      cursor_.buffer = std::make_shared<InterpBuffer>(std::move(source), size, mode_, RecordLength(record), forward_only_);
      cursor_.position = 0;
      return S_OK;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_INVALIDARG;
    }
  }

 protected:
  ValueFunctionEnum* Copy() const override { return new EventInterpEnum(*this); }

 private:
  EventInterpEnum(const EventInterpEnum&) = default;
  builtins::InterpMode mode_ = builtins::InterpMode::Step;
};

// ---------------------------------------------------------------------------------------------
// Formulas

class FormulaBuffer final : public ValueBuffer {
 public:
  FormulaBuffer(std::shared_ptr<const FormulaProgram> program, std::vector<Ref<IEnumFloatEx>> inputs, LONG base,
                double interval, LONG length)
      : ValueBuffer(base),
        program_(std::move(program)),
        inputs_(std::move(inputs)),
        pending_(inputs_.size()),
        interval_(interval),
        length_(length) {}

 protected:
  void Produce(size_t want, std::vector<float>& out) override {
    const int64_t first = end();  // `out` is this buffer's own storage: take its end before it grows
    size_t n = want;
    // The length is a position in the record, as end() is. With length 1000 and end() at 900, a
    // request for 4096 becomes 100; at or beyond the length it becomes 0 and the channel ends.
    if (length_ >= 0) n = static_cast<size_t>(std::clamp<int64_t>(static_cast<int64_t>(length_) - end(), 0, static_cast<int64_t>(n)));
    // All inputs have to supply the same samples, so n shrinks to the shortest. If 1000 are wanted
    // and the second input has only 600, then 600 are computed and the first input's other 400
    // wait in pending_ for the next call.
    for (size_t k = 0; k < inputs_.size() && n > 0; ++k) {
      auto& p = pending_[k];
      if (p.size() < n && inputs_[k]) {
        size_t at = p.size();
        p.resize(n);
        ULONG count = 0;
        // A failed read adds nothing, so the formula can go only as far as the samples already
        // waiting for this input.
        if (FAILED(inputs_[k]->Next(static_cast<ULONG>(n - at), p.data() + at, &count))) count = 0;
        p.resize(at + std::min<size_t>(count, n - at));
      }
      n = std::min(n, p.size());
    }
    if (n == 0) return;
    // A formula without operands has no rows, and n is then limited by the record's length alone.
    std::vector<const float*> rows(inputs_.size());
    for (size_t k = 0; k < inputs_.size(); ++k) rows[k] = pending_[k].data();
    size_t at = out.size();
    out.resize(at + n);
    program_->Evaluate(n, first, interval_, rows.data(), out.data() + at);
    // Drops exactly the samples just used, which keeps the fronts of all queues at the same
    // position, the new end().
    for (auto& p : pending_) p.erase(p.begin(), p.begin() + static_cast<std::ptrdiff_t>(n));
  }

 private:
  std::shared_ptr<const FormulaProgram> program_;
  std::vector<Ref<IEnumFloatEx>> inputs_;
  // One queue for each input, with samples read but not yet used. Declared after inputs_, because
  // the constructor takes its size from there once the argument has been moved.
  std::vector<std::vector<float>> pending_;
  double interval_;
  LONG length_;
};

}  // namespace

// ---------------------------------------------------------------------------------------------
// Specs and class objects

const std::vector<BuiltinSpec>& BuiltinSpecs() {
  // Made on the first call and kept until the program ends. The input channels have to come first
  // in each parameter list, as AcceptsInput looks up input i under params[i].
  static const std::vector<BuiltinSpec> specs = {
      {L"PeakCyc", L"Finds one peak per cycle: events at the peaks of the source.", 1, 1,
       {{L"Source", 0, 0, CALC_KIND_SAMPLES},
        {L"MinPeakHeight", 0, DBL_MAX, 0},
        {L"MinPeakPeriod (seconds)", 0, DBL_MAX, 0}},
       [](BuiltinClass* cls, IUnknown* doc) -> ICalcEnum* { return new PeakCycEnum(cls, doc); }},
      {L"SmoothSec", L"Smooths the source with a centred moving average of the given seconds.", 2, 1,
       {{L"Source", 0, 0, CALC_KIND_SAMPLES}, {L"Seconds", 0, DBL_MAX, 0}},
       [](BuiltinClass* cls, IUnknown* doc) -> ICalcEnum* { return new SmoothSecEnum(cls, doc); }},
      {L"EventInterp", L"Makes a channel of the values of events, held (0) or interpolated (1).", 3, 1,
       {{L"Events", 0, 0, CALC_KIND_EVENTS}, {L"Linear", 0, 1, 0}},
       [](BuiltinClass* cls, IUnknown* doc) -> ICalcEnum* { return new EventInterpEnum(cls, doc); }},
  };
  return specs;
}

BuiltinClass::BuiltinClass(const BuiltinSpec& spec, LONG id) : Tracked("CalcFunctionClass"), spec_(spec), id_(id) {}

std::string BuiltinClass::Describe() const { return "CalcFunctionClass \"" + Narrow(spec_.name) + "\""; }

IUnknown* BuiltinClass::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalcEnumClass2>::value)
    return static_cast<ICalcEnumClass2*>(this);
  if (iid == iid_of<ICalcNumericParamsFuncClass>::value) return static_cast<ICalcNumericParamsFuncClass*>(this);
  return nullptr;
}

HRESULT BuiltinClass::GetId(LONG* id) noexcept { return Store(id, id_); }

HRESULT BuiltinClass::GetCategory(const GUID** category) noexcept {
  return Store<const GUID*>(category, &ZEL_CATEGORY_CALC_FUNCTION);
}

// Replaces the caller's string: the old one is freed, so *name has to be null or a valid BSTR on
// entry. A null pointer is accepted and does nothing.
HRESULT BuiltinClass::GetNameBstr(BSTR* name) noexcept {
  if (!name) return S_OK;
  SysFreeString(*name);
  *name = SysAllocString(spec_.name);
  return S_OK;
}

HRESULT BuiltinClass::IsCategory(const GUID* category) noexcept {
  return category && *category == ZEL_CATEGORY_CALC_FUNCTION ? S_OK : S_FALSE;
}

HRESULT BuiltinClass::GetName(IORVString** name) noexcept {
  // Making the string can throw, and an exception leaving a noexcept method would end the process,
  // so the work is done inside Guarded.
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = NewHostString(spec_.name);
    return S_OK;
  });
}

HRESULT BuiltinClass::GetDescription(IORVString** description) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!description) return E_POINTER;
    *description = NewHostString(spec_.description);
    return S_OK;
  });
}

HRESULT BuiltinClass::GetFlags(LONG* flags) noexcept { return Store<LONG>(flags, 0); }

// Not offered by the built-in functions; the output is still cleared, so a caller that ignores the
// result does not use a stale pointer.
HRESULT BuiltinClass::CreateEnumExtended(IUnknown*, IUnknown*, LPARAM, LPARAM, LPARAM, LPARAM, IUnknown** out) noexcept {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT BuiltinClass::CreateEnum(IUnknown* hostDocument, ICalcEnum** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    *out = spec_.create(this, hostDocument);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT BuiltinClass::CreateAggregatedEnum(IUnknown* outer, IUnknown* hostDocument, IUnknown** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // The enumerators cannot be part of an outer object, so only a null `outer` gets one, made by
  // CreateEnum.
  if (outer) return CLASS_E_NOAGGREGATION;
  ICalcEnum* e = nullptr;
  HRESULT hr = CreateEnum(hostDocument, &e);
  *out = e;
  return hr;
}

HRESULT BuiltinClass::GetAliasCount(LONG* count) noexcept { return Store<LONG>(count, 0); }

HRESULT BuiltinClass::GetAlias(LONG, IORVString** alias) noexcept {
  if (alias) *alias = nullptr;
  return E_INVALIDARG;
}

HRESULT BuiltinClass::GetFunctionInfo(IORVString** name, LONG* id, LONG* paramCount, LONG* inputCount,
                                      DWORD* firstKindMask, DWORD* secondKindMask) noexcept {
  return Guarded([&]() -> HRESULT {
    // All outputs are required and are checked before the first is written. In GetParamInfo, by
    // contrast, each output may be left out.
    if (!name || !id || !paramCount || !inputCount || !firstKindMask || !secondKindMask) return E_POINTER;
    *name = NewHostString(spec_.name);
    *id = id_;
    *paramCount = static_cast<LONG>(spec_.params.size());
    *inputCount = spec_.inputCount;
    *firstKindMask = 0;  // no name variants: the numeric text holds the numbers only
    *secondKindMask = 0;
    return S_OK;
  });
}

HRESULT BuiltinClass::GetParamInfo(LONG index, double* maximum, double* minimum, DWORD* kind,
                                   IORVString** name) noexcept {
  return Guarded([&]() -> HRESULT {
    // The cast covers negative indexes in the same comparison: -1 becomes 4294967295 and is
    // refused.
    if (static_cast<ULONG>(index) >= spec_.params.size()) return E_INVALIDARG;
    const BuiltinParam& p = spec_.params[static_cast<size_t>(index)];
    if (maximum) *maximum = p.maximum;
    if (minimum) *minimum = p.minimum;
    if (kind) *kind = p.kind;
    if (name) *name = NewHostString(p.name);
    return S_OK;
  });
}

// Kinds are bit masks, and one shared bit is enough to accept the input. S_FALSE says that the
// kind does not fit, an error that there is no such input.
HRESULT BuiltinClass::AcceptsInput(DWORD index, DWORD kindFlags) noexcept {
  if (index >= static_cast<DWORD>(spec_.inputCount)) return E_INVALIDARG;
  return (kindFlags & spec_.params[index].kind) ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// FunctionEnum

FunctionEnum::FunctionEnum(const char* className, ICalcEnumClass2* cls, IUnknown* hostDocument)
    : Tracked(className), cls_(Ref<ICalcEnumClass2>::Share(cls)), document_(hostDocument) {}

// The interface and Tracked bases are built anew for the copy. The class and the unit are held by
// further references, and the parameters and record data are taken over as they stand.
FunctionEnum::FunctionEnum(const FunctionEnum& o)
    : ICalcEnum(),
      Tracked(o.ClassName()),
      cls_(o.cls_),
      document_(o.document_),
      params_(o.params_),
      record_(o.record_),
      interval_(o.interval_),
      unit_(o.unit_) {}

// Derived classes let go of their own record state first and then call this.
void FunctionEnum::Dispose() noexcept {
  unit_.Reset();
  cls_.Reset();
}

void FunctionEnum::TakeRecord(LONG record, LONG inputCount, IZELUnit* const* units, double sampleInterval) {
  record_ = record;
  interval_ = sampleInterval;
  // The output carries the unit of the first input, or none when there is no input or no unit
  // list.
  unit_ = Ref<IZELUnit>::Share(inputCount > 0 && units ? units[0] : nullptr);
}

// Returns -1 for every way of not knowing the length: a document without record data, a failed
// call or a negative answer. Callers have to be ready to work without it.
LONG FunctionEnum::RecordLength(LONG record) const {
  auto info = QueryAs<IKymarRecordData>(document_);
  LONG length = -1;
  if (!info || FAILED(info->GetRecordLength(0, record, &length)) || length < 0) return -1;
  return length;
}

HRESULT FunctionEnum::GetFunctionId(LONG* id) noexcept {
  if (!id) return E_POINTER;
  *id = 0;
  if (cls_) cls_->GetId(id);
  return S_OK;
}

HRESULT FunctionEnum::GetFunctionClass(ICalcEnumClass2** cls) noexcept {
  if (!cls) return S_OK;
  *cls = cls_.get();
  // A formula has no function class, so this is its normal answer. Otherwise the caller gets a
  // reference of its own and has to release it.
  if (!*cls) return S_FALSE;
  (*cls)->AddRef();
  return S_OK;
}

HRESULT FunctionEnum::GetNumericParams(IORVString** text) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = NewHostString(params_);
    return S_OK;
  });
}

HRESULT FunctionEnum::GetParamFlags(LONG, LONG, LONG c, DWORD* flags) noexcept {
  return Store<DWORD>(flags, c != 0 ? CALC_PARAMS_NUMERIC : 0);
}

HRESULT FunctionEnum::GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept {
  if (sampleInterval) *sampleInterval = interval_;
  if (unit) {
    *unit = unit_.get();
    // The caller owns the reference it is given; a null unit is a valid answer.
    if (*unit) (*unit)->AddRef();
  }
  return S_OK;
}

HRESULT FunctionEnum::GetOutputFlags(DWORD* flags) noexcept { return Store<DWORD>(flags, 0); }

// ---------------------------------------------------------------------------------------------
// ValueFunctionEnum

IUnknown* ValueFunctionEnum::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<ICalcEnum>::value) return static_cast<ICalcEnum*>(this);
  if (iid == iid_of<IEnumFloatEx>::value || iid == IID_IEnumExBase) return static_cast<IEnumFloatEx*>(this);
  return nullptr;
}

void ValueFunctionEnum::Dispose() noexcept {
  cursor_.buffer.reset();
  FunctionEnum::Dispose();
}

HRESULT ValueFunctionEnum::Clone(IUnknown*, ICalcEnum** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    // Two readers of one buffer may stand at different places, so neither may go on discarding
    // values behind itself. Cleared before the copy is made, so that the copy starts out with it
    // cleared too.
    forward_only_ = false;
    *copy = Copy();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ValueFunctionEnum::Clone(IEnumFloatEx** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    // Needed here for the same reason as in the other Clone: a reader that forgets values could
    // take them from its copy.
    forward_only_ = false;
    *copy = Copy();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ValueFunctionEnum::Restart(LONG position) noexcept {
  // There are no values before the buffer's base: with base 100, a restart at 0 goes to 100.
  // Nothing is computed until the next read.
  cursor_.position = cursor_.buffer ? std::max(position, cursor_.buffer->base()) : position;
  return S_OK;
}

HRESULT ValueFunctionEnum::EndRecord() noexcept {
  cursor_.buffer.reset();
  return S_OK;
}

HRESULT ValueFunctionEnum::GetTypeId(DWORD* id) noexcept { return Store<DWORD>(id, CALC_TYPE_VALUES); }

HRESULT ValueFunctionEnum::GetScaling(CalcScaling* scaling) noexcept { return Store(scaling, kRecordScaling); }

HRESULT ValueFunctionEnum::Skip(LONG n, LONG* skipped) noexcept {
  try {
    return cursor_.Skip(n, skipped);
  } catch (...) {
    if (skipped) *skipped = 0;
    return E_FAIL;
  }
}

HRESULT ValueFunctionEnum::GetPosition(LONG* position) noexcept { return Store(position, cursor_.position); }

HRESULT ValueFunctionEnum::HasMore(VARIANT_BOOL* more) noexcept {
  try {
    return cursor_.HasMore(more);
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ValueFunctionEnum::Next(ULONG maxValues, float* values, ULONG* count) noexcept {
  try {
    HRESULT hr = cursor_.Next(maxValues, values, count);
    // With a single forward reader, the values behind the cursor are let go of, so a long record
    // need not be held whole. This comes after the read, when the cursor has already passed them.
    if (forward_only_ && cursor_.buffer) cursor_.buffer->ForgetBefore(cursor_.position);
    return hr;
  } catch (...) {
    if (count) *count = 0;
    return E_FAIL;
  }
}

HRESULT ValueFunctionEnum::NextRuns(ULONG maxValues, ValueBuffer::RunSink sink, void* context, ULONG* count) noexcept {
  if (!count || !sink) return E_POINTER;
  *count = 0;
  // Runs are offered only to a single forward reader. E_NOTIMPL leaves the cursor where it was, so
  // the caller can go on with Next.
  if (!forward_only_ || !cursor_.buffer) return E_NOTIMPL;
  try {
    const int64_t n = cursor_.buffer->TakeRuns(cursor_.position, maxValues, sink, context);
    if (n < 0) return E_NOTIMPL;
    // Runs do not pass through cursor_.Next, so the cursor is moved by hand; otherwise a following
    // Next would not continue where the runs ended.
    cursor_.position += static_cast<LONG>(n);
    *count = static_cast<ULONG>(n);
    // Fewer values than asked for give S_FALSE: 600 of 1000 set the count to 600 and move the
    // cursor by 600.
    return *count == maxValues ? S_OK : S_FALSE;
  } catch (...) {
    return E_FAIL;
  }
}

// ---------------------------------------------------------------------------------------------
// FormulaEnum

FormulaEnum::FormulaEnum(FormulaProgram program, std::wstring text, IUnknown* hostDocument)
    : ValueFunctionEnum("FormulaEnum", nullptr, hostDocument),
      program_(std::make_shared<const FormulaProgram>(std::move(program))) {
  // A member of the base class, so it cannot be set in the initializer list.
  params_ = std::move(text);
}

// The formula is compiled before the enumerator is made, and its text is kept for display only.
HRESULT FormulaEnum::SetNumericParams(IORVString*, DWORD* flags) noexcept {
  if (flags) *flags = 0;
  return E_NOTIMPL;
}

HRESULT FormulaEnum::BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                 double sampleInterval, LONG) noexcept {
  try {
    TakeRecord(record, inputCount, units, sampleInterval);
    cursor_ = ValueCursor{};
    // More inputs than the formula reads are allowed and ignored; fewer would leave an operand
    // without samples.
    if (inputCount < program_->input_count() || (inputCount > 0 && !inputs)) return E_INVALIDARG;
    std::vector<Ref<IEnumFloatEx>> sources;
    LONG first = 0;
    for (int k = 0; k < program_->input_count(); ++k) {
      auto s = inputs[k] ? QueryAs<IEnumFloatEx>(inputs[k]) : Ref<IEnumFloatEx>();
      if (!s) return E_INVALIDARG;
      LONG p = 0;
      if (FAILED(s->GetPosition(&p)) || p < 0) p = 0;
      // The latest start is used, as only from there on do all inputs have samples.
      first = std::max(first, p);
      sources.push_back(std::move(s));
    }
    // Line the inputs up on the latest start.
    for (auto& s : sources) {
      LONG p = 0;
      s->GetPosition(&p);
      // With inputs starting at 0 and 250, the first one skips 250 samples. Without this, the
      // formula would combine samples taken at different times.
      if (p < first) {
        LONG skipped = 0;
        s->Skip(first - p, &skipped);
      }
    }
    LONG length = RecordLength(record);
    // Falls back on the length held by the enumerator. If that is unknown too, a formula with
    // operands still ends where its shortest input does.
    if (length < 0) length = length_;
    if (length < 0 && sources.empty()) return E_FAIL;  // a formula of t alone needs the record's length
    cursor_.buffer = std::make_shared<FormulaBuffer>(program_, std::move(sources), first, sampleInterval, length);
    cursor_.position = first;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

}  // namespace quellmar::engine
