#include "analysis/measure/bpanalysis.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstring>

#include "analysis/average/average_event.h"
#include "analysis/average/average_state.h"
#include "analysis/average/bpaverage.h"
#include "analysis/measure/no_value.h"
#include "analysis/measure/stretch_ahead.h"
#include "framework/calc/function_tables.h"

namespace BPEnums {

namespace {

constinit CalcEnums::CalcEnumNumericParamsClass<BPAnalysis> gBPAnalysisClass{&CalcEnums::Functions::BPAnalysisDescriptor,
                                                                             &CalcEnums::Functions::BPAnalysisParams};

// trunc(v + 0.5) within the int32 range (NaN gives `otherwise`).
std::int32_t RoundedInt(double v, std::int32_t otherwise) noexcept {
  const double r = std::trunc(v + 0.5);
  if (!(r > -2147483648.0 && r < 2147483647.0)) return std::isnan(r) ? otherwise : (r > 0 ? INT32_MAX : INT32_MIN);
  return static_cast<std::int32_t>(r);
}

// Averages measured one after the other before the rest are measured ahead: a reader of a few
// results (a view's window) starts no threads.
constexpr int kSerialBeforeAhead = 64;
// The shortest averaged waveform (in samples) worth measuring on another thread by itself:
// handing an average over to another core costs about as much as measuring a hundred samples,
// so at low sample rates (a cycle of 60 to 120 samples at 125 Hz) only stretches of groups pay.
constexpr std::size_t kAheadMinSamples = 256;

bool CloseEnough(double x, double y) noexcept {
  if (std::fabs(x) < 1e-10 && std::fabs(y) < 1e-10) return true;
  return std::fabs(x - y) / std::max(std::fabs(x), std::fabs(y)) < 1e-5;
}

}  // namespace

bool ResultsMatch(const BPAnalysisParams& cached, const BPAnalysisParams& wanted) noexcept {
  if (!cached.Matches(wanted)) return false;
  // The notch threshold changes every arterial result that depends on the notch.
  return !wanted.arterial || CloseEnough(cached.dicroticNotch, wanted.dicroticNotch);
}

ZELClassObject& BPAnalysisClassObject() noexcept { return gBPAnalysisClass; }
ICalcEnumClass2* BPAnalysisClass() noexcept { return &gBPAnalysisClass; }

// The ECG input as the EDP search reads it.
class BPAnalysis::EcgAdapter final : public EcgReader {
 public:
  explicit EcgAdapter(ChannelBlockReader& reader) : reader_(reader) {}
  bool Read(std::int32_t from, std::int32_t to, std::vector<float>& out) override {
    if (!reader_.source() || to < from) return false;
    const LONG at = reader_.CurrentIndex();
    if (at != from || !reader_.HasSample()) {
      LONG moved = 0;
      if (at != from) reader_.MoveBy(from - at, &moved);
      if (!reader_.HasSample()) reader_.Refill();
    }
    if (reader_.CurrentIndex() != from) return false;
    out.resize(static_cast<std::size_t>(to - from));
    for (std::int32_t s = from; s < to; ++s) {
      if (!reader_.HasSample()) return false;
      out[static_cast<std::size_t>(s - from)] = reader_.Current();
      reader_.Advance();
    }
    return true;
  }

 private:
  ChannelBlockReader& reader_;
};

BPAnalysis::BPAnalysis(ICalcEnumClass2* cls, IUnknown* hostDocument) noexcept : Base(cls, hostDocument) {
  coordinator_ = AcquireBPCoordinator(hostDocument, &owned_);
}

BPAnalysis::BPAnalysis(const BPAnalysis& other)
    : Base(other),
      coordinator_(other.coordinator_),
      owned_(other.owned_),
      record_(other.record_),
      sampleInterval_(other.sampleInterval_),
      params_(other.params_),
      ecgReader_(other.ecgReader_),
      index_(other.index_),
      reached_(other.reached_) {
  if (owned_ && coordinator_) coordinator_->AddRef();
  // The source is cloned where it stands: not while it is being read ahead.
  const_cast<BPAnalysis&>(other).StopAhead();
  if (other.averageSource_) {
    IEnumEventObjectEx* copy = nullptr;
    if (SUCCEEDED(other.averageSource_->Clone(&copy))) averageSource_ = copy;
  }
}

BPAnalysis::~BPAnalysis() {
  StopAhead();
  if (averageSource_) averageSource_->Release();
  if (owned_ && coordinator_) coordinator_->Release();
}

HRESULT BPAnalysis::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
  double v[8] = {-1.0, 1.0, 1.0, 1.0, 5.0, 0.0, 0.0, 0.05};
  StopAhead();
  ReadNumbers(text, v, 8);
  params_.arterial = IsAlternativeName(v[0]) ? 1 : 0;
  params_.outParamNum = RoundedInt(v[1], 1);
  params_.forceAtStart = v[2] > 0.5 ? 1 : 0;
  params_.useB = v[3] > 0.5 ? 1 : 0;
  params_.tauFitEnd = static_cast<float>(v[4]);
  params_.ecgMode = RoundedInt(v[5], 0);
  params_.useEorNan = v[6] > 0.5 ? 1 : 0;
  params_.dicroticNotch = v[7];
  record_ = -1;
  if (flags) *flags = CALC_PARAMS_NUMERIC;
  return S_OK;
}

HRESULT BPAnalysis::GetNumericParams(IORVString** text) noexcept {
  return HandOutNumbers({NameNumber(params_.arterial != 0), static_cast<double>(params_.outParamNum),
                         params_.forceAtStart ? 1.0 : 0.0, params_.useB ? 1.0 : 0.0,
                         static_cast<double>(params_.tauFitEnd), static_cast<double>(params_.ecgMode),
                         params_.useEorNan ? 1.0 : 0.0, params_.dicroticNotch},
                        text);
}

BPAnalysisCacheEntry& BPAnalysis::Entry() {
  return coordinator_->Cache<BPAnalysisCache>(CacheKind::Analysis).Touch(std::max<LONG>(record_, 0));
}

HRESULT BPAnalysis::BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                double sampleInterval, LONG) noexcept {
  StopAhead();
  HoldRecordUnits(inputCount, units, sampleInterval);
  IEnumEventObjectEx* source = nullptr;
  if (inputCount > 0 && inputs && inputs[0] &&
      FAILED(inputs[0]->QueryInterface(iid_of<IEnumEventObjectEx>::value, reinterpret_cast<void**>(&source))))
    source = nullptr;
  if (averageSource_) averageSource_->Release();
  averageSource_ = source;
  record_ = record;
  sampleInterval_ = sampleInterval;
  // The ECG input is read only for an EDP from the ECG; the literal 0 of an expression without
  // an ECG arrives as no input at all and leaves the reader without a source.
  if (params_.ecgMode != 0)
    ecgReader_.Attach(inputCount > 1 && inputs ? inputs[1] : nullptr);
  else
    ecgReader_.ReleaseSource();
  index_ = 0;
  reached_ = 0;
  if (!coordinator_ || record < 0) return E_FAIL;
  try {
    BPAnalysisCache& cache = coordinator_->Cache<BPAnalysisCache>(CacheKind::Analysis);
    BPAnalysisCacheEntry& e = cache.Touch(record);
    // Results from an ECG are not those without one (the expression's literal 0).
    const bool ecgInput = params_.ecgMode != 0 && ecgReader_.source() != nullptr;
    if (!ResultsMatch(e.params, params_) || (params_.ecgMode != 0 && e.ecgInput != ecgInput)) {
      cache.Invalidate(record, record);
      e.params = params_;
    }
    e.ecgInput = ecgInput;
    e.endPosition = 0;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT BPAnalysis::Restart(LONG position) noexcept {
  StopAhead();
  try {
    if (averageSource_) {
      ICalcEnum* calc = nullptr;
      if (SUCCEEDED(averageSource_->QueryInterface(iid_of<ICalcEnum>::value, reinterpret_cast<void**>(&calc))) &&
          calc) {
        calc->Restart(position);
        calc->Release();
      } else {
        LONG p = 0;
        if (SUCCEEDED(averageSource_->GetPosition(&p)) && p != position)
          averageSource_->Seek(FALSE, position, 0, position + 1);
      }
      LONG p = 0;
      if (coordinator_ && record_ >= 0 && SUCCEEDED(averageSource_->GetPosition(&p))) Entry().endPosition = p;
    }
    if (params_.ecgMode != 0 && ecgReader_.source()) {
      ecgReader_.Restart(position);
      if (!ecgReader_.HasSample()) ecgReader_.Refill();
    }
    reached_ = position;
    index_ = IndexFor(position);
  } catch (...) {
    index_ = 0;
  }
  return S_OK;
}

HRESULT BPAnalysis::EndRecord() noexcept {
  StopAhead();
  if (averageSource_) averageSource_->Release();
  averageSource_ = nullptr;
  ecgReader_.ReleaseSource();
  return S_OK;
}

BPAnalysisResult BPAnalysis::Measure(IUnknown* object) {
  if (params_.ecgMode == 0 || !ecgReader_.source()) return MeasureAverageObject(object, params_, sampleInterval_);
  BPAverageEvent* event = BPAverageEvent::From(object);
  if (!event) {
    // Not an average of this module: a result without accepted cycles.
    BPAnalysisResult r = BPAnalysisResult::Zero();
    r.arterial = params_.arterial;
    return r;
  }
  EcgAdapter ecg(ecgReader_);
  return AnalyzeCycle(event->View(), params_, sampleInterval_, &ecg);
}

void BPAnalysis::StartAhead(BPAnalysisCacheEntry& e, std::size_t samples) {
  const int threads = MeasureAhead::Threads();
  // The ECG is read on this thread, in the order of the measurements.
  if (threads == 0 || params_.ecgMode != 0 || !coordinator_ || !averageSource_) return;
  // A record being sampled grows while it is read, and the host appends to it before it tells
  // anyone: it is measured here only, never on other threads.
  if (RecordBeingSampled(hostDocument(), record_)) return;
  // The averages must be the module's own, over the caches of this enumerator's coordinator,
  // which stops the work whenever something else is about to use them.
  auto* average = dynamic_cast<BPAverage*>(averageSource_);
  if (!average || average->coordinator() != coordinator_) return;
  try {
    ahead_ = StretchAhead::Start(coordinator_, average, e.sourceIndex, params_, sampleInterval_, threads);
    if (!ahead_ && samples >= kAheadMinSamples)
      ahead_ = std::make_unique<MeasureAhead>(coordinator_, averageSource_, params_, sampleInterval_, threads);
    if (!ahead_) return;
  } catch (...) {
    ahead_.reset();
    return;
  }
  aheadEntry_ = &e;
  aheadIndex_ = e.sourceIndex;
  aheadSize_ = e.results.size();
}

void BPAnalysis::StopAhead() noexcept {
  serialRun_ = 0;
  if (!ahead_) return;
  ahead_.reset();
  aheadEntry_ = nullptr;
}

const BPAnalysisResult* BPAnalysis::Lookup(LONG i, int depth, bool raw) {
  if (i < 0 || !coordinator_ || record_ < 0) return nullptr;
  return Lookup(Entry(), i, depth, raw);
}

const BPAnalysisResult* BPAnalysis::Lookup(BPAnalysisCacheEntry& e, LONG i, int depth, bool raw) {
  if (i < 0) return nullptr;
  if (static_cast<std::size_t>(i) >= e.results.size() && averageSource_) {
    // Work measuring ahead goes on only while nothing else has read the source or changed the
    // entry since its last item was taken.
    if (ahead_ && (ahead_->stopped() || aheadEntry_ != &e || aheadIndex_ != e.sourceIndex ||
                   aheadSize_ != e.results.size()))
      StopAhead();
    bool placed = false;
    while (static_cast<std::size_t>(i) >= e.results.size()) {
      if (ahead_) {
        // The next read as the work made it, applied as the read itself would be below.
        AheadItem it;
        if (!ahead_->Take(it) || it.failed) {
          StopAhead();
          placed = false;
          continue;
        }
        if (it.indexKnown) e.sourceIndex = it.index;
        if (it.reachedEnd) e.endPosition = kNoLimit;
        if (!it.got) {
          StopAhead();
          placed = false;
          if (static_cast<std::size_t>(i) == e.results.size() && e.endPosition == kNoLimit && !e.results.empty() &&
              !e.results.back().endOfRecord) {
            e.results.push_back(EndOfRecordResult(e.results.back()));
            continue;
          }
          break;
        }
        if (it.hasEndPosition) e.endPosition = it.endPosition;
        e.results.push_back(it.result);
        aheadIndex_ = e.sourceIndex;
        aheadSize_ = e.results.size();
        continue;
      }
      if (!placed) {
        // The source where the entry's results end.
        LONG at = 0;
        if (SUCCEEDED(averageSource_->GetIndex(&at)) && at != e.sourceIndex) {
          LONG skipped = 0;
          averageSource_->Skip(e.sourceIndex - at, &skipped);
        }
        placed = true;
      }
      CalcEventObjectRecord rec{0, 0.0f, nullptr};
      ULONG count = 0;
      LONG reached = 0;
      HRESULT hr = averageSource_->Next(1, kNoLimit, &rec, &count, &reached);
      if (FAILED(hr)) count = 0;
      LONG index = 0;
      if (SUCCEEDED(averageSource_->GetIndex(&index))) e.sourceIndex = index;
      if (reached == kNoLimit) e.endPosition = kNoLimit;
      if (count == 0) {
        if (static_cast<std::size_t>(i) == e.results.size() && e.endPosition == kNoLimit && !e.results.empty() &&
            !e.results.back().endOfRecord) {
          e.results.push_back(EndOfRecordResult(e.results.back()));
          continue;
        }
        break;
      }
      // The event object's reference is the receiver's: released whatever happens.
      struct Holder {
        IUnknown* p;
        ~Holder() {
          if (p) p->Release();
        }
      } hold{rec.object};
      std::size_t samples = 0;
      if (BPAverageEvent* ev = BPAverageEvent::From(rec.object)) {
        samples = ev->waveform.size();
        if (!ev->records.empty()) e.endPosition = ev->records.back().cycleStart;
      }
      e.results.push_back(Measure(rec.object));
      // A reader going through many long averages has the next ones measured ahead.
      if (++serialRun_ == kSerialBeforeAhead) StartAhead(e, samples);
    }
  }
  if (static_cast<std::size_t>(i) >= e.results.size()) return nullptr;
  // The result is read into this enumerator's own record with the output fields it selects
  // (a reader going through the results in order may find them selected ahead); they are
  // written back, as every reader of the shared results finds them.
  BPAnalysisResult& r = current_;
  e.results.GetSelected(static_cast<std::size_t>(i), r, params_, sampleInterval_);
  if (r.endOfRecord) {
    if (params_.useEorNan || raw) return &r;
    return depth == 0 ? Lookup(e, i + 1, 1, false) : nullptr;
  }
  e.results.SetOutput(static_cast<std::size_t>(i), r);
  return &r;
}

const BPAnalysisResult* BPAnalysis::EvaluateCycle(LONG i) { return Lookup(i, 0, false); }

LONG BPAnalysis::IndexFor(LONG r) {
  // The records as they stand in the cache, the end-of-record record included (it has its own
  // position): an index that lands on it is past the last result when it does not count.
  const BPAnalysisResult* first = Lookup(0, 0, true);
  if (!first || first->position >= r) return 0;
  const LONG n = static_cast<LONG>(Entry().results.size());
  const BPAnalysisResult* last = Lookup(n - 1, 0, true);
  if (!last || last->position < r) {
    for (LONG k = n;; ++k) {
      const BPAnalysisResult* res = Lookup(k, 0, true);
      if (!res) return static_cast<LONG>(Entry().results.size());
      if (res->position >= r) return k;
    }
  }
  LONG lo = 0, hi = n - 1;
  while (hi - lo > 1) {
    const LONG mid = (lo + hi) / 2;
    const BPAnalysisResult* m = Lookup(mid, 0, true);
    if (m && m->position >= r)
      hi = mid;
    else
      lo = mid;
  }
  return hi;
}

HRESULT BPAnalysis::Next(LONG bufferBytes, LONG end, void* buffer, ULONG* countOut, LONG* reachedOut) noexcept {
  ULONG count = 0;
  HRESULT result = S_OK;
  try {
    const ULONG most = buffer && bufferBytes > 0 ? static_cast<ULONG>(bufferBytes / kAnalysisRecordBytes) : 0;
    auto* out = static_cast<std::uint8_t*>(buffer);
    // The record's cache entry, looked up once: computing on appends to it and leaves it in place.
    BPAnalysisCacheEntry* e = coordinator_ && record_ >= 0 ? &Entry() : nullptr;
    while (e && count < most) {
      // Results the entry holds, all but its last (an end of the record, once the record is
      // measured to its end): handed out a run at a time as Lookup hands each one out, up to an
      // end of the record or the first result at or after `end`, which Lookup takes below.
      if (static_cast<std::size_t>(index_) + 1 < e->results.size()) {
        const std::size_t n = std::min<std::size_t>(most - count, e->results.size() - 1 - static_cast<std::size_t>(index_));
        std::uint8_t* at = out + static_cast<std::size_t>(count) * kAnalysisRecordBytes;
        e->results.GetSelectedRun(static_cast<std::size_t>(index_), n, at, params_, sampleInterval_);
        std::size_t k = 0;
        for (; k < n; ++k) {
          const std::uint8_t* rec = at + k * kAnalysisRecordBytes;
          std::int32_t position;
          std::memcpy(&position, rec + offsetof(BPAnalysisResult, position), sizeof position);
          if (rec[offsetof(BPAnalysisResult, endOfRecord)] || position >= end) break;
        }
        e->results.SetOutputs(static_cast<std::size_t>(index_), k, at);
        index_ += static_cast<LONG>(k);
        count += static_cast<ULONG>(k);
        if (k == n) continue;
      }
      const BPAnalysisResult* r = Lookup(*e, index_, 0, false);
      if (!r || r->position >= end) break;
      std::memcpy(out + static_cast<std::size_t>(count) * kAnalysisRecordBytes, r, kAnalysisRecordBytes);
      ++index_;
      ++count;
    }
    if (e) {
      const BPAnalysisResult* next = Lookup(*e, index_, 0, false);
      const LONG endPosition = e->endPosition;
      reached_ = std::min(end, next ? next->position : endPosition);
      if (endPosition == kNoLimit && count == 0) result = S_FALSE;
    } else {
      reached_ = std::min<LONG>(end, 0);
    }
  } catch (...) {
    result = E_OUTOFMEMORY;
  }
  if (countOut) *countOut = count;
  if (reachedOut) *reachedOut = reached_;
  return result;
}

HRESULT BPAnalysis::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
  try {
    reached_ = target;
    index_ = IndexFor(reached_);
    auto inside = [&](const BPAnalysisResult* r) { return r && r->position >= from && r->position < to; };
    if (!backward) {
      if (!inside(EvaluateCycle(index_))) return S_FALSE;
    } else {
      if (index_ <= 0 || !inside(EvaluateCycle(index_ - 1))) return S_FALSE;
      --index_;
    }
    const BPAnalysisResult* r = EvaluateCycle(index_);
    reached_ = std::min(to, r ? r->position : (coordinator_ && record_ >= 0 ? Entry().endPosition : 0));
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT BPAnalysis::GetPosition(LONG* position) noexcept {
  if (!position) return E_POINTER;
  *position = reached_;
  return S_OK;
}

HRESULT BPAnalysis::Skip(LONG n, LONG* skipped) noexcept {
  const LONG old = index_;
  try {
    if (n != 0) {
      const std::int64_t want = std::max<std::int64_t>(0, static_cast<std::int64_t>(index_) + n);
      index_ = static_cast<LONG>(std::min<std::int64_t>(want, INT32_MAX));
      if (!EvaluateCycle(index_))
        index_ = coordinator_ && record_ >= 0 ? static_cast<LONG>(Entry().results.size()) : 0;
    }
  } catch (...) {
    if (skipped) *skipped = index_ - old;
    return E_OUTOFMEMORY;
  }
  if (skipped) *skipped = index_ - old;
  return S_OK;
}

HRESULT BPAnalysis::GetRecordSize(LONG* bytes) noexcept {
  if (!bytes) return E_POINTER;
  *bytes = kAnalysisRecordBytes;
  return S_OK;
}

HRESULT BPAnalysis::GetEventKind(DWORD* kind) noexcept {
  if (!kind) return E_POINTER;
  try {
    *kind = BPEventKind(kAnalysisEventSubId);
  } catch (...) {
    *kind = 0;
  }
  return S_OK;
}

HRESULT BPAnalysis::GetIndex(LONG* index) noexcept {
  if (!index) return E_POINTER;
  *index = index_;
  return S_OK;
}

}  // namespace BPEnums
