// Groups, acceptance and the averaged waveforms.
#include "analysis/average/average_state.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/measure/no_value.h"

namespace BPEnums {

namespace {

bool Unset(double v) { return v < 0.0 || v > DBL_MAX; }

bool SameLimit(double a, double b) {
  if (Unset(a) && Unset(b)) return true;
  return std::fabs(a - b) < 1e-10;
}

// Samples read from the channel at a time by the averaging.
constexpr std::int64_t kRunSamples = 4096;

// w[base + s] += v[s - s0] for s in [s0, s0 + n), where base + s lies inside [0, size).
void AddShifted(float* __restrict w, std::int64_t size, const float* __restrict v, std::int64_t s0, std::int64_t n,
                std::int64_t base) {
  const std::int64_t from = std::max<std::int64_t>(s0, -base), to = std::min<std::int64_t>(s0 + n, size - base);
  for (std::int64_t s = from; s < to; ++s) w[base + s] += v[s - s0];
}

// Adds a run of a cycle's samples (samples s0 to s0 + n - 1) to the waveform: at ownBase + s for
// its own alignment point, at nextBase + s for the next one's. Taken one sample at a time, a
// sum w[i] gets the own term of sample i - ownBase and the next term of sample i - nextBase in
// the order of those samples (own first when they are the same sample); so the pass with the
// larger base goes first, and every sum is formed in the same order as sample by sample. Runs
// are added in order, so a term in an earlier run stays earlier.
void AddRun(float* w, std::int64_t size, const float* v, std::int64_t s0, std::int64_t n, bool own,
            std::int64_t ownBase, bool next, std::int64_t nextBase) {
  if (n <= 0) return;
  if (own && next && nextBase > ownBase) {
    AddShifted(w, size, v, s0, n, nextBase);
    AddShifted(w, size, v, s0, n, ownBase);
    return;
  }
  if (own) AddShifted(w, size, v, s0, n, ownBase);
  if (next) AddShifted(w, size, v, s0, n, nextBase);
}

}  // namespace

bool AverageParams::SameAs(const AverageParams& o) const noexcept {
  return SameLimit(minPeriod, o.minPeriod) && SameLimit(maxPeriod, o.maxPeriod) && SameLimit(minHeight, o.minHeight) &&
         SameLimit(maxHeight, o.maxHeight) && numToAvg == o.numToAvg;
}

void BPAverageCacheEntry::Reset() {
  groups.clear();
  minPeriod = -1.0;
  maxPeriod = -1.0;
  nextGroupStart = 0;
  samplesCached = false;
  cachedSamples.clear();
  cachedFrom = 0;
  cachedTo = 0;
  currentPosition = 0;
  currentFraction = 0.0f;
  try {
    current.Reset(new BPAverageEvent());
  } catch (...) {
    current.Reset(nullptr);
  }
}

int BPAverageState::Accept(const AlignEntry* records, int count, const AverageParams& params, double minPeriodSamples,
                           double maxPeriodSamples, double dt, std::vector<std::uint8_t>& accepted,
                           float& averagePeriod) {
  accepted.clear();
  if (count > 0) accepted.reserve(static_cast<std::size_t>(count));
  int A = 0;
  for (int n = 0; n + 1 < count; ++n) {
    const double period = records[n + 1].Time() - records[n].Time();
    const float height = static_cast<float>(records[n].value);
    const bool ok = period > minPeriodSamples && (maxPeriodSamples < 0.0 || period < maxPeriodSamples) &&
                    height > params.minHeight && (params.maxHeight < 0.0 || height < params.maxHeight) && n > 0;
    accepted.push_back(ok ? 1 : 0);
    if (ok) ++A;
  }
  if (count > 0) accepted.push_back(0);
  averagePeriod = 0.0f;
  if (A > 0) {
    float sum = 0.0f;
    for (int n = 0; n + 1 < count; ++n)
      if (accepted[static_cast<std::size_t>(n)])
        sum = static_cast<float>(static_cast<double>(sum) + (records[n + 1].Time() - records[n].Time()));
    averagePeriod = static_cast<float>(static_cast<double>(sum) * dt / A);
  }
  return A;
}

bool BPAverageState::EnsureGroup(BPAverageCacheEntry& entry, int g, const AverageInputs& in) {
  if (g < 0) return false;
  const std::int32_t numToAvg = in.params->numToAvg;
  while (entry.groups.size() <= static_cast<std::size_t>(g)) {
    if (entry.nextGroupStart == kNoLimit) return false;
    const std::int32_t c = entry.groups.empty() ? 0 : entry.groups.back().last;
    bool ok = true;
    std::int32_t at = in.align->Index();
    if (at != c) {
      in.align->Skip(c - at);
      ok = in.align->Index() == c;
    }
    AlignEntry rec{};
    std::int32_t position = 0;
    if (ok && (ok = in.align->Next(rec))) position = rec.cycleStart;
    for (std::int32_t k = 0; ok && k < numToAvg + 1; ++k) ok = in.align->Next(rec);
    if (!ok) {
      // An alignment source at its end ends this record's groups for good.
      if (in.align->Position() == kNoLimit) entry.nextGroupStart = kNoLimit;
      return false;
    }
    entry.groups.push_back({c, c + numToAvg, position});
    entry.nextGroupStart = rec.cycleStart;
  }
  return true;
}

void BPAverageState::AverageCycles(BPAverageCacheEntry& entry, int g, const AverageInputs& in) {
  AverageGroupAt(entry, entry.groups[static_cast<std::size_t>(g)], g, in);
}

void BPAverageState::AverageGroupAt(BPAverageCacheEntry& entry, const AverageGroup& groupIn, int g,
                                    const AverageInputs& in, AverageRoom* room) {
  // A copy: the entry's group list may grow while the channel is read.
  const AverageGroup group = groupIn;
  BPAverageEvent* e = room ? entry.current.get() : nullptr;
  if (e && e->RefCount() == 1) {
    // Emptied to what a new event holds, keeping its rooms.
    e->waveform.clear();
    e->records.clear();
    e->accepted.clear();
    e->firstIndexPlusOne = -1;
    e->pre = -1;
    e->averagePeriod = -1.0f;
    e->groupIndex = -1;
  } else {
    e = new BPAverageEvent();
    entry.current.Reset(e);
  }
  entry.currentPosition = group.position;
  entry.currentFraction = 0.0f;

  // The records S to E + 1 (the last one only for the last period).
  const std::int32_t S = group.first, E = group.last;
  std::int32_t at = in.align->Index();
  if (at != S) in.align->Skip(S - at);
  if (E >= S && E - S < 1 << 20) e->records.reserve(static_cast<std::size_t>(E - S) + 2);
  for (std::int32_t k = S; k <= E + 1; ++k) {
    AlignEntry rec{};
    if (!in.align->Next(rec)) {
      e->records.clear();
      return;
    }
    e->records.push_back(rec);
  }

  const int count = static_cast<int>(e->records.size());
  const int A = Accept(e->records.data(), count, *in.params, entry.minPeriod, entry.maxPeriod, in.dt, e->accepted,
                       e->averagePeriod);
  e->records.pop_back();
  e->accepted.pop_back();
  e->firstIndexPlusOne = S + 1;
  e->groupIndex = g;
  e->pre = 0;
  if (A == 0) return;

  // The window: the shortest stretch before and after the alignment points of the accepted
  // cycles. An alignment point at or past its cycle's end (or before the cycle before it) gives
  // no window at all: the waveform stays empty.
  const int K = E - S;
  std::int64_t pre = INT32_MAX, post = INT32_MAX;
  for (int X = 1; X <= K; ++X) {
    if (!e->accepted[static_cast<std::size_t>(X)]) continue;
    const AlignEntry& r = e->records[static_cast<std::size_t>(X)];
    pre = std::min<std::int64_t>(pre, static_cast<std::int64_t>(r.position) - e->records[static_cast<std::size_t>(X - 1)].cycleStart);
    post = std::min<std::int64_t>(post, static_cast<std::int64_t>(r.cycleEnd) - r.position);
  }
  if (pre < 0 || post <= 0 || pre + post > INT32_MAX) return;
  e->pre = static_cast<std::int32_t>(pre);
  const std::int64_t size = pre + post;
  e->waveform.assign(static_cast<std::size_t>(size), 0.0f);

  // Each cycle's samples are read once and added to the alignment points it belongs to: its own
  // (record k) and the next one's (record k + 1, for which it is the cycle before). The samples
  // are read in runs; every sum gets its terms in the order of one sample at a time (see AddRun).
  float* w = e->waveform.data();
  // One buffer per call (reading the channel may run another averaging on this thread), unless
  // the caller lends one.
  std::vector<float> ownRun;
  std::vector<float>& run = room ? room->run : ownRun;
  run.reserve(static_cast<std::size_t>(std::min<std::int64_t>(size, kRunSamples)));
  for (int k = 0; k <= K; ++k) {
    const AlignEntry& r = e->records[static_cast<std::size_t>(k)];
    const std::int32_t s0 = r.cycleStart, s1 = r.cycleEnd;
    const bool ownAccepted = e->accepted[static_cast<std::size_t>(k)] != 0;
    const bool nextAccepted = k + 1 <= K && e->accepted[static_cast<std::size_t>(k + 1)] != 0;
    const std::int64_t ownBase = pre - r.position;
    const std::int64_t nextBase = k + 1 <= K ? pre - e->records[static_cast<std::size_t>(k + 1)].position : 0;

    // The last cycle of the group is kept, so that the next group (whose first cycle it is)
    // needs no step back in the channel.
    bool storing = false;
    if (k == K) {
      entry.cachedFrom = s0;
      entry.cachedTo = s1;
      entry.samplesCached = true;
      entry.cachedSamples.clear();
      storing = true;
    }
    bool fromCache = false;
    if (in.channel->Index() != s0) {
      const bool cacheUsable = entry.samplesCached && !storing &&
                               entry.cachedSamples.size() == static_cast<std::size_t>(entry.cachedTo - entry.cachedFrom) &&
                               in.channel->Index() == entry.cachedTo && s0 >= entry.cachedFrom && s0 < entry.cachedTo;
      if (cacheUsable) {
        fromCache = true;
      } else {
        in.channel->MoveBy(s0 - in.channel->Index());
      }
    }
    *in.cursor = fromCache ? s0 : in.channel->Index();
    if (!fromCache && *in.cursor != s0) {
      // The channel could not be placed on the cycle: its samples are left out.
      if (storing) entry.samplesCached = false;
      continue;
    }
    std::int32_t s = s0;
    bool ended = false;
    while (s < s1 && !ended) {
      const std::int32_t chunk = static_cast<std::int32_t>(std::min<std::int64_t>(static_cast<std::int64_t>(s1) - s, kRunSamples));
      std::int32_t got = 0;
      const float* samples = nullptr;
      if (fromCache) {
        // The cache up to cachedTo, where the reader stands; added from where it lies (nothing
        // is read from the channel meanwhile).
        got = static_cast<std::int32_t>(std::min<std::int64_t>(chunk, static_cast<std::int64_t>(entry.cachedTo) - s));
        samples = entry.cachedSamples.data() + (s - entry.cachedFrom);
        if (s + got >= entry.cachedTo) fromCache = false;
      } else {
        run.resize(static_cast<std::size_t>(chunk));
        got = in.channel->ReadRun(run.data(), chunk);
        if (got < chunk) ended = true;
        samples = run.data();
      }
      if (storing) entry.cachedSamples.insert(entry.cachedSamples.end(), samples, samples + got);
      AddRun(w, size, samples, s, got, ownAccepted, ownBase, nextAccepted, nextBase);
      s += got;
      *in.cursor = s;
    }
    if (ended && storing) entry.samplesCached = false;
  }

  if (A > 1) {
    const float divisor = static_cast<float>(A);
    for (float& v : e->waveform) v /= divisor;
  }
  // A sample that was not a number (or a sum that overflowed) is delivered as 0 (written on the
  // bits, without a branch, so that the loop is vectorised).
  for (float& v : e->waveform) {
    std::uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    bits = (bits & 0x7F800000u) == 0x7F800000u ? 0u : bits;
    std::memcpy(&v, &bits, sizeof bits);
  }
}

BPAverageEvent* BPAverageState::GetAverageEvent(BPAverageCacheEntry& entry, int i, const AverageInputs& in) {
  if (!EnsureGroup(entry, i, in)) return nullptr;
  const AverageGroup group = entry.groups[static_cast<std::size_t>(i)];
  if (!entry.current || entry.current->firstIndexPlusOne != group.first + 1) AverageCycles(entry, i, in);
  return entry.current.get();
}

int BPAverageState::IndexFor(BPAverageCacheEntry& entry, std::int32_t r, bool setUp, const AverageInputs& in) {
  if (!EnsureGroup(entry, 0, in) || entry.groups[0].position >= r) return 0;
  const int n = GroupCount(entry, setUp);
  if (n == 0 || entry.groups[static_cast<std::size_t>(n - 1)].position < r) {
    for (int g = n;; ++g) {
      if (!EnsureGroup(entry, g, in)) return GroupCount(entry, setUp);
      if (entry.groups[static_cast<std::size_t>(g)].position >= r) return g;
    }
  }
  int lower = 0, upper = n - 1;
  while (upper - lower > 1) {
    int middle = (lower + upper) / 2;
    if (entry.groups[static_cast<std::size_t>(middle)].position >= r)
      upper = middle;
    else
      lower = middle;
  }
  return upper;
}

}  // namespace BPEnums
