#include "chancalc/table.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <utility>
#include <set>

#include "chancalc/calculator.h"
#include "chancalc/formula.h"
#include "chancalc/objects.h"
#include "framework_object.h"
#include "recording/recording_document.h"

namespace quellmar::chancalc {

namespace {

std::array<uint8_t, 16> GuidBytes(const GUID& g) {
  std::array<uint8_t, 16> b{};
  for (int i = 0; i < 4; ++i) b[static_cast<size_t>(i)] = static_cast<uint8_t>(g.Data1 >> (8 * i));
  b[4] = static_cast<uint8_t>(g.Data2);
  b[5] = static_cast<uint8_t>(g.Data2 >> 8);
  b[6] = static_cast<uint8_t>(g.Data3);
  b[7] = static_cast<uint8_t>(g.Data3 >> 8);
  for (size_t i = 0; i < 8; ++i) b[8 + i] = g.Data4[i];
  return b;
}

GUID GuidOf(const std::array<uint8_t, 16>& b) {
  GUID g{};
  for (int i = 0; i < 4; ++i) g.Data1 |= static_cast<uint32_t>(b[static_cast<size_t>(i)]) << (8 * i);
  g.Data2 = static_cast<uint16_t>(b[4] | (b[5] << 8));
  g.Data3 = static_cast<uint16_t>(b[6] | (b[7] << 8));
  for (size_t i = 0; i < 8; ++i) g.Data4[i] = b[8 + i];
  return g;
}

}  // namespace

ChannelCalculations::ChannelCalculations(RecordingDocument& doc) : doc_(doc) {
  // A document that closed computes nothing any more.
  closed_ = doc_.closed_;
  if (framework() && !closed_) InstallHostCalculations(*framework());
}

ChannelCalculations::~ChannelCalculations() { Close(); }

Framework* ChannelCalculations::framework() const { return doc_.framework_; }
LONG ChannelCalculations::channel_count() const { return doc_.channel_count(); }

// ---------------------------------------------------------------------------------------------
// The channel list's slots

HRESULT ChannelCalculations::CreateCalculator(IUnknown* outer, IUnknown** inner) {
  if (!inner) return E_POINTER;
  *inner = nullptr;
  try {
    *inner = HostCalculator::Create(outer);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ChannelCalculations::CreateUnits(const KymarOutputScaling* scaling, IORVString* units, IUnknown** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!scaling) return E_POINTER;
  try {
    *out = static_cast<IUnknown*>(new HostCalcUnits(*scaling, ReadString(units)));
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ChannelCalculations::BindOutput(LONG channel, DWORD kind, IUnknown* calculator) {
  if (closed_) return E_UNEXPECTED;
  if (channel < 0 || channel >= channel_count() || kind != KYMAR_CALC_OUTPUT_CHANNEL) return E_INVALIDARG;
  HostCalculator* calc = HostCalculator::From(calculator);
  if (!calc) return E_INVALIDARG;
  if (!calc->ready()) return E_UNEXPECTED;
  std::vector<LONG> sources;
  try {
    sources = calc->SourceChannels();
    for (LONG s : sources) {
      if (s < 0 || s >= channel_count() || s == channel) return E_INVALIDARG;
      auto deeper = doc_.SourcesOf(s);
      if (std::find(deeper.begin(), deeper.end(), channel) != deeper.end()) return E_INVALIDARG;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  Ref<ICalculation> replaced;
  auto found = entries_.find(channel);
  if (found == entries_.end() || HostCalculator::From(found->second.calculation.get()) != calc) {
    // A calculation the host did not put there (or a new one) takes the channel.
    Entry fresh;
    fresh.calculation = QueryAs<ICalculation>(calc->outer());
    fresh.class_id = calc->class_id();
    if (found != entries_.end()) {
      if (found->second.calculator && found->second.calculator != calc) {
        found->second.calculator->set_table(nullptr);
        found->second.calculator->DropEvaluator();
      }
      fresh.title_from_calculation = found->second.title_from_calculation;
      replaced = std::move(found->second.calculation);
      found->second = std::move(fresh);
    } else {
      entries_.emplace(channel, std::move(fresh));
    }
    dirty_ = true;
  }
  Entry& e = entries_[channel];
  e.calculator = calc;
  calc->set_table(this);
  if (!e.class_id) e.class_id = calc->class_id();
  if (!calc->class_id()) calc->set_class_id(e.class_id);
  doc_.sources_[static_cast<size_t>(channel)] = std::move(sources);
  Attach();
  replaced.Reset();
  pending_.push_back(channel);
  Drain();
  return S_OK;
}

void ChannelCalculations::Drain() {
  if (busy_ || closed_) return;
  ++busy_;
  // Every channel bound meanwhile is computed before anyone hears of one, so that each is
  // computed once even when several were bound under a hold.
  while (!pending_.empty() && !closed_) {
    std::vector<LONG> affected;
    for (LONG c : std::exchange(pending_, {})) {
      if (c >= channel_count()) continue;
      auto deps = doc_.DependentsOf(c);
      affected.insert(affected.end(), deps.begin(), deps.end());
      affected.push_back(c);
    }
    std::sort(affected.begin(), affected.end());
    affected.erase(std::unique(affected.begin(), affected.end()), affected.end());
    ComputeAndNotify(InOrder(std::move(affected)), 0, doc_.record_count(), true);
  }
  --busy_;
}

// ---------------------------------------------------------------------------------------------
// Computing

std::vector<LONG> ChannelCalculations::InOrder(std::vector<LONG> channels) const {
  std::set<LONG> todo;
  for (LONG c : channels) {
    auto it = entries_.find(c);
    if (it != entries_.end() && it->second.calculator) todo.insert(c);
  }
  std::vector<LONG> out;
  while (!todo.empty()) {
    bool progressed = false;
    for (auto it = todo.begin(); it != todo.end();) {
      auto sources = doc_.SourcesOf(*it);
      bool ready = std::none_of(sources.begin(), sources.end(), [&](LONG s) { return todo.count(s) != 0; });
      if (ready) {
        out.push_back(*it);
        it = todo.erase(it);
        progressed = true;
      } else {
        ++it;
      }
    }
    if (!progressed) {
      // Not possible while every binding is checked for cycles; compute the rest as they are.
      out.insert(out.end(), todo.begin(), todo.end());
      break;
    }
  }
  return out;
}

HRESULT ChannelCalculations::RecordValues(LONG channel, LONG r, bool describe, bool keepRaw, SampleRuns* values,
                                          bool* gone, std::shared_ptr<const std::vector<float>>* shared,
                                          FiniteRange* range) {
  *values = SampleRuns();
  if (shared) shared->reset();
  *gone = true;
  auto it = entries_.find(channel);
  if (it == entries_.end() || !it->second.calculator) return E_UNEXPECTED;
  // The calculation may call back into the document, even take itself off: hold it.
  Ref<ICalculation> keep = it->second.calculation;
  HostCalculator* calc = it->second.calculator;
  auto cc = keep.As<IChannelCalc>();
  auto* data = static_cast<IKymarRecordData*>(&doc_);
  // The record's length without the channel's own earlier samples.
  auto LengthWithout = [&] {
    size_t n = 0;
    const auto& rec = doc_.records_[static_cast<size_t>(r)];
    for (size_t c = 0; c < std::max(rec.channels.size(), rec.runs.size()); ++c)
      if (static_cast<LONG>(c) != channel) n = std::max(n, rec.ChannelLength(static_cast<LONG>(c)));
    return static_cast<LONG>(n);
  };
  LONG length = LengthWithout();
  // A preview record computes no more than it can show.
  if (doc_.calculated_length() >= 0) length = std::min(length, doc_.calculated_length());
  Ref<IUnknown> units;
  if (cc) {
    CalcScaling sampling{1, 1, 0.0};
    LONG prepared = -1;
    DWORD flags = 0;
    if (SUCCEEDED(cc->PrepareRecord(r, 0, units.Out(), &sampling, &prepared, &flags)) && prepared >= 0)
      length = std::min(length, prepared);
  }
  // The calculation ran code of its own: the calculator may have left the channel, records may
  // have gone.
  if (entries_.count(channel) == 0 || entries_[channel].calculator != calc || channel >= channel_count()) return E_UNEXPECTED;
  if (r >= doc_.record_count()) return E_UNEXPECTED;
  *gone = false;
  if (describe) {
    ChannelSpec& spec = doc_.channels_[static_cast<size_t>(channel)];
    auto* u = HostCalcUnits::From(units.get());
    if (u) spec.unit = u->units();
    if (calc->has_scaling()) {
      // The samples' range: raw -32000 and +32000 through the inverse of the inverse scaling.
      const double scale = 1.0 / calc->scaling().factor, offset = -calc->scaling().offset * calc->scaling().factor;
      spec.has_range = true;
      spec.range_min = (-32000.0 + offset) * scale;
      spec.range_max = (32000.0 + offset) * scale;
      const double display = u ? u->scaling().scale / scale : 1.0;
      spec.display_scale = std::isfinite(display) && display != 0 ? display : 1.0;
    } else {
      spec.has_range = false;
      spec.display_scale = 1.0;
    }
    if (cc) {
      IORVString* t = nullptr;
      std::wstring title;
      if (SUCCEEDED(cc->GetTitle(0, &t))) title = TakeString(t);
      else if (t) t->Release();
      Entry& e = entries_[channel];
      if (!title.empty() && (spec.title.empty() || e.title_from_calculation)) {
        doc_.channels_[static_cast<size_t>(channel)].title = title;
        e.title_from_calculation = true;
      }
    }
  }
  HRESULT hr = S_FALSE;
  SampleRuns raw;
  if (shared && length > 0) {
    // A calculation that gives a recorded channel unchanged shares its samples (they never
    // change once made) instead of holding a second copy of them.
    const LONG source = calc->CopiedChannel();
    const auto& rec = doc_.records_[static_cast<size_t>(r)];
    if (source >= 0 && static_cast<size_t>(source) < rec.channels.size() && rec.channels[static_cast<size_t>(source)] &&
        (static_cast<size_t>(source) >= rec.runs.size() || !rec.runs[static_cast<size_t>(source)]) &&
        rec.channels[static_cast<size_t>(source)]->size() == static_cast<size_t>(length)) {
      *shared = rec.channels[static_cast<size_t>(source)];
      return S_OK;
    }
  }
  if (length > 0 && TakeRaw(channel, *calc, r, length, &raw)) {
    // The expression's values of the range request, scaled run by run (as many runs at most).
    if (range) {
      raw.ForEachRun([&](float v, size_t) { range->Take(calc->ScaleOne(HostCalculator::Output::kChannel, v)); });
    } else if (raw.MapRuns([&](float v) { return calc->ScaleOne(HostCalculator::Output::kChannel, v); })) {
      // The kept runs are this computing's own: scaled where they lie, so that the record's
      // values are never held twice.
      *values = std::move(raw);
    } else {
      // Dense values (MapRuns takes every case kept as runs): scaled run by run into the record.
      raw.ForEachRun([&](float v, size_t n) { values->AppendRun(calc->ScaleOne(HostCalculator::Output::kChannel, v), n); });
    }
    hr = S_OK;
  } else if (length > 0) {
    // Block by block: as runs while the values hold over runs, one by one once they do not.
    struct Sink {
      const HostCalculator* calc;
      SampleRuns* raw;  // null: not kept
      SampleRuns* out;
      FiniteRange* range;        // not null: the values are only looked at (out stays empty)
      LONG length;               // the values the record gets
      std::vector<float> block;  // a dense block's scaled values
      // The range of runs' values found from the expression's values themselves: the
      // channel's value of v never falls as v grows (every step of the scaling keeps the
      // order; the factor's sign is undone by dividing by it) and is finite for every v but
      // NaN, so the extremes are those of the smallest and largest v. Not with an offset of
      // exactly +0, the one scaling that makes a -0 (which would stand beside +0 as the
      // first of two equal extremes).
      bool byExtremes = false;
      bool seen = false;
      float smallest = 0.0f, largest = 0.0f;
      void Put(float y, size_t n) {
        if (range)
          range->Take(y);
        else
          out->AppendRun(y, n);
      }
      void PutRun(float v, size_t n) {
        if (!byExtremes) {
          Put(calc->ScaleOne(HostCalculator::Output::kChannel, v), n);
          return;
        }
        if (std::isnan(v)) return;
        if (!seen) {
          smallest = largest = v;
          seen = true;
        }
        if (v < smallest) smallest = v;
        if (v > largest) largest = v;
      }
      void TakeExtremes() {
        if (!seen) return;
        range->Take(calc->ScaleOne(HostCalculator::Output::kChannel, smallest));
        range->Take(calc->ScaleOne(HostCalculator::Output::kChannel, largest));
      }
    } sink{calc, keepRaw ? &raw : nullptr, values, range, length, {}};
    const double offset = calc->scaling().offset;
    // Nor with a factor so small (or an offset so large) that a sample's value can pass the
    // largest float: an infinite value is not part of the range, and the largest finite one
    // may then lie anywhere.
    const double factor = calc->scaling().factor;
    const bool finiteSamples = 32768.0 / std::fabs(factor) + std::fabs(offset) < 0.5 * std::numeric_limits<float>::max();
    sink.byExtremes = range && calc->has_scaling() && !(offset == 0 && !std::signbit(offset)) && finiteSamples;
    // The values kept for the next computing usually come in as many runs as those another
    // channel kept in the record (the measurements of one analysis change at the same cycles):
    // room for a little more than that, instead of growing by doubling and giving the rest back.
    if (keepRaw) {
      const size_t like = KeptRunsIn(r);
      if (like > 0) raw.ReserveRuns(like + like / 32 + 16);
    }
    hr = calc->EvaluateBlocks(
        data, r, length,
        [](void* context, const float* v, size_t n) {
          auto* k = static_cast<Sink*>(context);
          if (k->raw) k->raw->Append(v, n);
          if (k->out->dense()) {
            k->out->Reserve(k->length);
            // Kept one by one (values that change from sample to sample, a smoothed trace say):
            // the block is scaled value by value and appended whole; no runs to look for.
            if (!k->calc->has_scaling()) {
              k->out->Append(v, n);
              return;
            }
            k->block.resize(n);
            for (size_t i = 0; i < n; ++i) k->block[i] = k->calc->ScaleOne(HostCalculator::Output::kChannel, v[i]);
            k->out->Append(k->block.data(), n);
            return;
          }
          // The values come in runs (a measurement holds over its cycle): each run of one value
          // (bit for bit) is scaled once, and runs that scale to one value join. The runs end at
          // the same places as when the block is scaled value by value and appended in pieces
          // of kPiece values.
          constexpr size_t kPiece = 4096;
          for (size_t at = 0; at < n;) {
            const size_t stop = at + std::min(n - at, kPiece);
            float pending = 0.0f;
            size_t count = 0;
            while (at < stop) {
              const float x = v[at];
              const size_t j = SampleRuns::RunEnd(v, at + 1, stop, x);
              const float y = k->calc->ScaleOne(HostCalculator::Output::kChannel, x);
              if (count > 0 && !SampleRuns::Same(y, pending)) {
                k->Put(pending, count);
                count = 0;
              }
              pending = y;
              count += j - at;
              at = j;
            }
            k->Put(pending, count);
          }
        },
        &sink,
        [](void* context, float v, size_t n) {
          // A run of one value as the expression gave it (a measurement over its cycle).
          auto* k = static_cast<Sink*>(context);
          if (k->raw) k->raw->AppendRun(v, n);
          if (k->out->dense()) k->out->Reserve(k->length);
          k->PutRun(v, n);
        });
    if (hr == S_OK && sink.byExtremes) sink.TakeExtremes();
    if (hr == S_OK && keepRaw) KeepRaw(channel, *calc, r, std::move(raw));
  }
  if (hr != S_OK) *values = SampleRuns();
  values->ShrinkToFit();
  if (r >= doc_.record_count()) *gone = true;
  return hr;
}

bool ChannelCalculations::Compute(LONG channel, LONG first, LONG end) {
  auto it = entries_.find(channel);
  if (it == entries_.end() || !it->second.calculator) return false;
  HostCalculator* calc = it->second.calculator;
  bool described = false;
  std::wstring error;
  for (LONG r = std::max<LONG>(first, 0); r < end && r < doc_.record_count(); ++r) {
    // A record being sampled is computed when it ends, except in a record made by a record
    // factory (a preview's scratch record, short by nature), whose calculated channels follow
    // it as it fills.
    if (doc_.records_[static_cast<size_t>(r)].live && !doc_.scratch_parent_) continue;
    SampleRuns values;
    std::shared_ptr<const std::vector<float>> shared;
    bool gone = false;
    // The channel's earlier values go before the new ones are computed (the calculation never
    // reads its own channel), so that a channel of changing values is never held twice.
    doc_.SamplesChanging(channel);
    doc_.records_[static_cast<size_t>(r)].SetSamples(static_cast<size_t>(channel), nullptr);
    // Values a range request kept that read this channel in this record were computed from the
    // values that just went: the channels that read it are computed from its new ones.
    ForgetKeptReading(channel, r);
    HRESULT hr = RecordValues(channel, r, !described, false, &values, &gone, &shared);
    if (gone) {
      if (entries_.count(channel) == 0 || entries_[channel].calculator != calc || channel >= channel_count()) return false;
      break;
    }
    described = true;
    if (FAILED(hr)) error = calc->error();
    // Kept as runs: a measurement's channel holds each value over a whole cycle.
    auto& rec = doc_.records_[static_cast<size_t>(r)];
    doc_.SamplesChanging(channel);
    if (hr == S_OK && shared)
      rec.SetSamples(static_cast<size_t>(channel), std::move(shared));
    else if (hr != S_OK || values.empty())
      rec.SetSamples(static_cast<size_t>(channel), nullptr);
    else if (values.dense())
      rec.SetSamples(static_cast<size_t>(channel), std::make_shared<const std::vector<float>>(values.TakeSamples()));
    else
      rec.SetRuns(static_cast<size_t>(channel), std::make_shared<const SampleRuns>(std::move(values)));
  }
  auto again = entries_.find(channel);
  if (again != entries_.end()) again->second.error = error;
  return true;
}

void ChannelCalculations::KeepRaw(LONG channel, const HostCalculator& calc, LONG r, SampleRuns values) {
  RawValues raw;
  raw.record_key = doc_.records_[static_cast<size_t>(r)].key;
  raw.length = static_cast<LONG>(values.size());
  raw.expression = calc.expression();
  raw.sources = calc.SourceChannels();
  // Only values that hold over runs are worth keeping (bit for bit, so that NaNs and -0 stay).
  if (values.dense() || values.run_count() > static_cast<size_t>(values.size()) / 8 + 16) return;
  values.ShrinkToFit();
  raw.runs = std::move(values);
  const LONG key = raw.record_key;
  raw_.emplace(std::pair{key, channel}, std::move(raw));
}

void ChannelCalculations::ForgetKeptReading(LONG channel, LONG r) {
  if (raw_.empty()) return;
  const LONG key = doc_.records_[static_cast<size_t>(r)].key;
  for (auto [it, last] = KeptIn(key); it != last;) {
    const RawValues& raw = it->second;
    if (std::find(raw.sources.begin(), raw.sources.end(), channel) != raw.sources.end())
      it = raw_.erase(it);
    else
      ++it;
  }
}

size_t ChannelCalculations::KeptRunsIn(LONG r) const {
  const LONG key = doc_.records_[static_cast<size_t>(r)].key;
  size_t most = 0;
  for (auto [it, last] = KeptIn(key); it != last; ++it) most = std::max(most, it->second.runs.run_count());
  return most;
}

bool ChannelCalculations::TakeRaw(LONG channel, const HostCalculator& calc, LONG r, LONG length, SampleRuns* values) {
  const LONG key = doc_.records_[static_cast<size_t>(r)].key;
  auto [first, last] = raw_.equal_range(std::pair{key, channel});
  for (auto it = first; it != last; ++it) {
    RawValues& raw = it->second;
    if (raw.length != length || raw.expression != calc.expression() || raw.sources != calc.SourceChannels())
      continue;
    *values = std::move(raw.runs);
    raw_.erase(it);
    return true;
  }
  return false;
}

HRESULT ChannelCalculations::ValueRange(LONG channel, double* lo, double* hi) {
  if (!lo || !hi) return E_POINTER;
  double a = std::numeric_limits<double>::infinity(), b = -a;
  *lo = a;
  *hi = b;
  if (closed_) return E_UNEXPECTED;
  auto it = entries_.find(channel);
  if (it == entries_.end() || !it->second.calculator) return E_UNEXPECTED;
  HostCalculator* calc = it->second.calculator;
  ++busy_;
  bool any = false;
  // The values are only looked at, never kept (the expression's values are, under a hold).
  SampleRuns values;
  for (LONG r = 0; r < doc_.record_count(); ++r) {
    if (doc_.records_[static_cast<size_t>(r)].live) continue;
    bool gone = false;
    FiniteRange range;
    HRESULT hr = RecordValues(channel, r, false, holds_ > 0, &values, &gone, nullptr, &range);
    if (gone) break;
    if (hr != S_OK || !range.any) continue;
    a = std::min(a, range.lo);
    b = std::max(b, range.hi);
    any = true;
  }
  --busy_;
  const bool bound = entries_.count(channel) != 0 && entries_[channel].calculator == calc;
  Drain();
  if (!bound) return E_UNEXPECTED;
  *lo = a;
  *hi = b;
  return any ? S_OK : S_FALSE;
}

void ChannelCalculations::ComputeAndNotify(const std::vector<LONG>& channels, LONG first, LONG end, bool notify) {
  // The comment generators hear before the computing (what they made from the old values goes
  // and the computing places it anew), every other child after it.
  using Hearers = RecordingDocument::Hearers;
  if (notify)
    for (LONG c : channels) doc_.NotifyChannelChanged(c, first, end, Hearers::kGenerators);
  for (LONG c : channels) Compute(c, first, end);
  if (notify)
    for (LONG c : channels) doc_.NotifyChannelChanged(c, first, end, Hearers::kOthers);
}

std::vector<LONG> ChannelCalculations::InputChanged(LONG channel, LONG first, LONG end) {
  raw_.clear();
  if (closed_ || entries_.empty()) return {};
  auto order = InOrder(doc_.DependentsOf(channel));
  ++busy_;
  for (LONG c : order) Compute(c, first, end);
  --busy_;
  Drain();
  return order;
}

void ChannelCalculations::RecordsChanged(LONG first, LONG end) {
  raw_.clear();
  if (closed_ || entries_.empty()) return;
  std::vector<LONG> all;
  for (auto& [c, e] : entries_) all.push_back(c);
  ++busy_;
  for (LONG c : InOrder(std::move(all))) Compute(c, first, end);
  --busy_;
  Drain();
}

// ---------------------------------------------------------------------------------------------
// The host's side

HRESULT ChannelCalculations::Set(LONG channel, DWORD classId, IUnknown* settings) {
  if (closed_) return E_UNEXPECTED;
  if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
  if (!settings) return E_POINTER;
  if (!framework()) return E_UNEXPECTED;
  Ref<ICalculationClass> cls;
  HRESULT hr = framework()->GetService(classId, iid_of<ICalculationClass>::value, reinterpret_cast<void**>(cls.Out()));
  if (FAILED(hr) || !cls) return REGDB_E_CLASSNOTREG;
  Ref<ICalculation> calc;
  hr = cls->CreateCalculation(KymarMakeChannelRef(channel), static_cast<IKymarChannelList*>(&doc_), calc.Out());
  if (FAILED(hr) || !calc) return FAILED(hr) ? hr : E_FAIL;
  if (auto* hc = HostCalculator::From(calc.get()))
    if (!hc->class_id()) hc->set_class_id(classId);
  // The channel's calculation steps aside while the new one sets itself up, and comes back when
  // the new one fails: a refused change leaves the channel as it was.
  Entry old;
  bool had = false;
  if (auto it = entries_.find(channel); it != entries_.end()) {
    old = std::move(it->second);
    entries_.erase(it);
    had = true;
    if (old.calculator) old.calculator->set_table(nullptr);
  }
  Entry e;
  e.class_id = classId;
  e.calculation = calc;
  e.title_from_calculation = old.title_from_calculation;
  entries_[channel] = std::move(e);
  Attach();
  hr = calc->ApplySettings(settings, KYMAR_CALC_ALL_SETTINGS);
  last_error_.clear();
  if (FAILED(hr)) {
    if (auto* hc = HostCalculator::From(calc.get())) last_error_ = hc->error();
    Drop(channel);
    if (had && !closed_) {
      if (old.calculator) old.calculator->set_table(this);
      entries_[channel] = std::move(old);
    }
    return hr;
  }
  dirty_ = true;
  if (had) {
    auto now = entries_.find(channel);
    if (old.calculator && (now == entries_.end() || now->second.calculator != old.calculator))
      old.calculator->DropEvaluator();
    old.calculation.Reset();
  }
  return hr;
}

HRESULT ChannelCalculations::Edit(LONG channel, DWORD classId, HWND parent, IUnknown* hostApplication, const LONG* range) {
  if (closed_) return E_UNEXPECTED;
  if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
  if (!framework()) return E_UNEXPECTED;
  Ref<ICalculationClass> cls;
  HRESULT hr = framework()->GetService(classId, iid_of<ICalculationClass>::value, reinterpret_cast<void**>(cls.Out()));
  if (FAILED(hr) || !cls) return REGDB_E_CLASSNOTREG;
  Ref<IPersistObject> current;
  if (ClassOf(channel) == classId) current = SettingsOf(channel);
  Ref<IUnknown> span;
  if (range) span = Ref<IUnknown>::Adopt(static_cast<IKymarTimeRange*>(new HostTimeRange(range[0], range[1])));
  Ref<IUnknown> fresh;
  hr = cls->EditSettings(parent, hostApplication, static_cast<IKymarDocument*>(&doc_), span.get(), channel,
                         current.get(), fresh.Out());
  if (hr != S_OK) return hr;
  if (!fresh) return E_FAIL;
  return Set(channel, classId, fresh.get());
}

void ChannelCalculations::Drop(LONG channel) {
  auto it = entries_.find(channel);
  if (it == entries_.end()) return;
  Entry old = std::move(it->second);
  entries_.erase(it);
  if (old.calculator) {
    old.calculator->set_table(nullptr);
    old.calculator->DropEvaluator();
  }
  old.calculation.Reset();
}

HRESULT ChannelCalculations::Remove(LONG channel) {
  if (channel < 0 || channel >= channel_count()) return E_INVALIDARG;
  if (entries_.count(channel) == 0) return S_FALSE;
  Drop(channel);
  doc_.sources_[static_cast<size_t>(channel)].clear();
  dirty_ = true;
  doc_.CalculatedChannelRemoved(channel);
  return S_OK;
}

Ref<ICalculation> ChannelCalculations::CalculationOn(LONG channel) const {
  auto it = entries_.find(channel);
  return it == entries_.end() ? nullptr : it->second.calculation;
}

DWORD ChannelCalculations::ClassOf(LONG channel) const {
  auto it = entries_.find(channel);
  return it == entries_.end() ? 0 : it->second.class_id;
}

Ref<IPersistObject> ChannelCalculations::SettingsOf(LONG channel) const {
  auto calc = CalculationOn(channel);
  auto cc = calc.As<IChannelCalc>();
  if (!cc) return nullptr;
  Ref<IUnknown> settings;
  if (FAILED(cc->GetSettings(settings.Out()))) return nullptr;
  return settings.As<IPersistObject>();
}

std::wstring ChannelCalculations::ErrorOf(LONG channel) const {
  auto it = entries_.find(channel);
  return it == entries_.end() ? std::wstring() : it->second.error;
}

std::vector<LONG> ChannelCalculations::Channels() const {
  std::vector<LONG> out;
  for (auto& [c, e] : entries_) out.push_back(c);
  return out;
}

// ---------------------------------------------------------------------------------------------
// Called by the calculators

void ChannelCalculations::Unbind(HostCalculator* calculator) {
  for (auto& [c, e] : entries_)
    if (e.calculator == calculator) e.calculator = nullptr;
}

HRESULT ChannelCalculations::Detach(HostCalculator* calculator) {
  for (auto& [c, e] : entries_)
    if (e.calculator == calculator || HostCalculator::From(e.calculation.get()) == calculator) return Remove(c);
  return S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Closing and persistence

void ChannelCalculations::Close() {
  if (closed_) return;
  closed_ = true;
  pending_.clear();
  raw_.clear();
  if (persistence_) persistence_->Orphan();
  persistence_.Reset();
  auto entries = std::move(entries_);
  entries_.clear();
  for (auto& [c, e] : entries)
    if (e.calculator) {
      e.calculator->set_table(nullptr);
      e.calculator->DropEvaluator();
    }
  // The calculations go last: they may call back into the document while they do.
  entries.clear();
}

void ChannelCalculations::Attach() {
  if (attached_ || closed_) return;
  attached_ = true;
  if (!persistence_) persistence_ = Ref<CalcPersistence>::Adopt(new CalcPersistence(this));
  // A stream the document loaded before reaches the object at once (Load).
  doc_.AttachStream(nullptr, 0, persistence_.get(), 0, 0, nullptr);
}

void ChannelCalculations::StreamsLoaded() {
  if (attached_ || closed_) return;
  for (auto& s : doc_.saved_)
    if (s.class_id == kCalculatedChannelsStream) {
      Attach();
      return;
    }
}

HRESULT ChannelCalculations::Describe(LONG channel, const Entry& entry, StoredCalculation* stored) const {
  if (!framework() || !entry.class_id) return E_UNEXPECTED;
  auto cc = entry.calculation.As<IChannelCalc>();
  if (!cc) return E_NOINTERFACE;
  Ref<IUnknown> object;
  HRESULT hr = cc->GetSettings(object.Out());
  if (FAILED(hr)) return hr;
  auto settings = object.As<IPersistObject>();
  if (!settings) return E_NOINTERFACE;
  LONG settingsId = 0;
  hr = settings->GetClassID(&settingsId);
  if (FAILED(hr)) return hr;
  auto text = Ref<HostTextAccessor>::Adopt(new HostTextAccessor());
  hr = settings->Save(text.get());
  if (FAILED(hr)) return hr;
  GUID calcGuid{}, settingsGuid{};
  if (FAILED(framework()->IdToGuid(static_cast<WORD>(entry.class_id >> 16), &calcGuid)) ||
      FAILED(framework()->IdToGuid(static_cast<WORD>(static_cast<DWORD>(settingsId) >> 16), &settingsGuid)))
    return E_UNEXPECTED;
  stored->channel = channel;
  stored->calculation_class = GuidBytes(calcGuid);
  stored->calculation_sub = static_cast<uint16_t>(entry.class_id & 0xFFFF);
  stored->settings_class = GuidBytes(settingsGuid);
  stored->settings_sub = static_cast<uint16_t>(static_cast<DWORD>(settingsId) & 0xFFFF);
  stored->settings = text->text();
  return S_OK;
}

HRESULT ChannelCalculations::Save(std::vector<uint8_t>* bytes) {
  if (!bytes) return E_POINTER;
  // The calculations run code of their own while they describe themselves: work on a copy.
  std::vector<std::pair<LONG, Entry>> entries;
  for (auto& [c, e] : entries_) entries.emplace_back(c, e);
  std::vector<StoredCalculation> list;
  for (auto& [c, e] : entries) {
    StoredCalculation s;
    HRESULT hr = Describe(c, e, &s);
    if (FAILED(hr)) return hr;
    list.push_back(std::move(s));
  }
  // Calculations that could not be built again go back as they came, unless the channel has
  // another calculation now.
  for (auto& u : unrestored_)
    if (entries_.count(u.channel) == 0) list.push_back(u);
  if (list.empty() && !undecodable_.empty()) {
    *bytes = undecodable_;
    return S_OK;
  }
  std::sort(list.begin(), list.end(), [](auto& a, auto& b) { return a.channel < b.channel; });
  *bytes = EncodeCalculations(list);
  return S_OK;
}

HRESULT ChannelCalculations::Restore(const StoredCalculation& stored) {
  if (stored.channel >= channel_count()) return E_INVALIDARG;
  Framework* fw = framework();
  if (!fw) return E_UNEXPECTED;
  const DWORD calcId = fw->MakeId(GuidOf(stored.calculation_class), stored.calculation_sub);
  const DWORD settingsId = fw->MakeId(GuidOf(stored.settings_class), stored.settings_sub);
  Ref<IPersistClassObject> settingsClass;
  if (FAILED(fw->GetService(settingsId, iid_of<IPersistClassObject>::value, reinterpret_cast<void**>(settingsClass.Out()))) ||
      !settingsClass)
    return REGDB_E_CLASSNOTREG;
  auto text = Ref<HostTextAccessor>::Adopt(new HostTextAccessor(stored.settings));
  Ref<IPersistObject> settings;
  HRESULT hr = settingsClass->CreateAndLoad(nullptr, text.get(), settings.Out());
  if (FAILED(hr) || !settings) return FAILED(hr) ? hr : E_FAIL;
  return Set(stored.channel, calcId, settings.get());
}

HRESULT ChannelCalculations::Load(const std::vector<uint8_t>& bytes) {
  if (closed_) return E_UNEXPECTED;
  std::vector<StoredCalculation> list;
  std::string why;
  unrestored_.clear();
  undecodable_.clear();
  if (!DecodeCalculations(bytes.data(), bytes.size(), &list, &why)) {
    // Kept as it came, so that saving the document again does not lose it.
    undecodable_ = bytes;
    last_error_ = Widen(why);
    return E_FAIL;
  }
  for (auto& s : list)
    if (FAILED(Restore(s))) unrestored_.push_back(s);
  dirty_ = false;
  return S_OK;
}

}  // namespace quellmar::chancalc
