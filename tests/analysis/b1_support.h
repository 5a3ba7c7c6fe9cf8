#pragma once
// Test inputs for the averaging and the measurements: an alignment stream and a channel reader
// over plain vectors, alignment records made from peak positions, a peak search, and the
// averaging of a whole record.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "analysis/average/average_state.h"

namespace b1 {

using BPEnums::AlignEntry;

// An alignment stream over a list of records.
class VectorAlign final : public BPEnums::AlignSource {
 public:
  explicit VectorAlign(std::vector<AlignEntry> records) : records_(std::move(records)) {}
  std::int32_t Index() override { return index_; }
  std::int32_t Skip(std::int32_t n) override {
    std::int32_t to = std::clamp<std::int32_t>(index_ + n, 0, static_cast<std::int32_t>(records_.size()));
    std::int32_t moved = to - index_;
    index_ = to;
    return moved;
  }
  bool Next(AlignEntry& out) override {
    ++reads;
    if (index_ >= static_cast<std::int32_t>(records_.size())) return false;
    out = records_[static_cast<std::size_t>(index_++)];
    return true;
  }
  std::int32_t Position() override {
    return index_ < static_cast<std::int32_t>(records_.size()) ? records_[static_cast<std::size_t>(index_)].position
                                                               : BPEnums::kNoLimit;
  }
  int reads = 0;

 private:
  std::vector<AlignEntry> records_;
  std::int32_t index_ = 0;
};

// A channel reader over a vector of samples that counts how it is moved.
class VectorChannel final : public BPEnums::ChannelCursor {
 public:
  explicit VectorChannel(const std::vector<float>& samples) : samples_(samples) {}
  std::int32_t Index() override { return index_; }
  bool MoveBy(std::int32_t n) override {
    if (n < 0) ++backwardMoves;
    std::int64_t to = static_cast<std::int64_t>(index_) + n;
    index_ = static_cast<std::int32_t>(std::clamp<std::int64_t>(to, 0, static_cast<std::int64_t>(samples_.size())));
    return index_ == to;
  }
  bool Current(float& v) override {
    if (index_ < 0 || index_ >= static_cast<std::int32_t>(samples_.size())) return false;
    v = samples_[static_cast<std::size_t>(index_)];
    ++samplesRead;
    return true;
  }
  void Advance() override { ++index_; }
  int backwardMoves = 0;
  long samplesRead = 0;

 private:
  const std::vector<float>& samples_;
  std::int32_t index_ = 0;
};

// Alignment records of the cycles between consecutive peaks: the trough is the lowest sample
// between them, the height the start peak minus the trough. `onFall` aligns each cycle on the
// mean of the times its fall crosses 50, 40, 25 and 15 % of the height above the trough;
// otherwise on the start peak.
inline std::vector<AlignEntry> AlignRecords(const std::vector<float>& x, const std::vector<std::int32_t>& peaks,
                                            bool onFall) {
  std::vector<AlignEntry> out;
  for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
    AlignEntry r{};
    r.cycleStart = peaks[i];
    r.cycleEnd = peaks[i + 1];
    r.trough = r.cycleStart;
    for (std::int32_t s = r.cycleStart; s < r.cycleEnd; ++s)
      if (x[static_cast<std::size_t>(s)] < x[static_cast<std::size_t>(r.trough)]) r.trough = s;
    r.peakValue = x[static_cast<std::size_t>(r.cycleStart)];
    const float lo = x[static_cast<std::size_t>(r.trough)];
    r.value = static_cast<double>(r.peakValue - lo);
    double t = r.cycleStart;
    if (onFall) {
      const double fractions[4] = {0.5, 0.4, 0.25, 0.15};
      double sum = 0;
      int found = 0;
      std::int32_t s = r.cycleStart;
      for (double f : fractions) {
        const double level = lo + f * (r.peakValue - lo);
        while (s + 1 < r.cycleEnd && x[static_cast<std::size_t>(s + 1)] > level) ++s;
        if (s + 1 >= r.cycleEnd) break;
        const double a = x[static_cast<std::size_t>(s)], b = x[static_cast<std::size_t>(s + 1)];
        sum += s + (a - level) / (a - b);
        ++found;
      }
      if (found < 4) continue;  // no alignment point inside the cycle
      t = sum / 4;
    }
    r.position = static_cast<std::int32_t>(std::trunc(t + 0.5));
    r.fraction = static_cast<float>(t - r.position);
    out.push_back(r);
  }
  return out;
}

// Peaks of cycles: in each excursion above `high` (ended by a fall below `low`) the largest
// sample; excursions open at either end are left out.
inline std::vector<std::int32_t> Peaks(const std::vector<float>& x, double high, double low) {
  std::vector<std::int32_t> peaks;
  bool above = !x.empty() && x[0] > low, whole = false;
  std::int32_t best = 0;
  for (std::int32_t i = 0; i < static_cast<std::int32_t>(x.size()); ++i) {
    const float v = x[static_cast<std::size_t>(i)];
    if (!above && v > high) {
      above = whole = true;
      best = i;
    } else if (above && v < low) {
      above = false;
      if (whole) peaks.push_back(best);
    }
    if (above && v > x[static_cast<std::size_t>(best)]) best = i;
  }
  return peaks;
}

// Every group of a record averaged in order, as the averaging stream hands them out.
struct Averaged {
  std::vector<BPEnums::AverageEventRef> events;
  BPEnums::BPAverageCacheEntry entry;
};

inline Averaged AverageRecord(const std::vector<float>& x, const std::vector<AlignEntry>& records,
                              const BPEnums::AverageParams& params, double dt) {
  Averaged out;
  VectorAlign align(records);
  VectorChannel channel(x);
  std::int32_t cursor = 0;
  BPEnums::AverageInputs in{&params, dt, &align, &channel, &cursor};
  out.entry.Reset();
  out.entry.minPeriod = params.minPeriod / dt;
  out.entry.maxPeriod = params.maxPeriod / dt;
  for (int g = 0;; ++g) {
    BPEnums::BPAverageEvent* e = BPEnums::BPAverageState::GetAverageEvent(out.entry, g, in);
    if (!e) break;
    out.events.emplace_back(e);
  }
  return out;
}

}  // namespace b1
