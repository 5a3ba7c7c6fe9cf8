#pragma once
// A channel's samples in one record kept as runs of one value: calculated channels of
// measurements hold each value over a whole cycle, so a day of them is a few hundred thousand
// runs instead of millions of floats. Values are compared bit for bit (NaN payloads and -0 stay
// as they were given), so expanding the runs gives back exactly the samples that were appended.
// Samples that change too often for runs to pay (a formula over a recorded channel, say) are
// kept one by one instead, from the moment that shows: never more than about the floats' size.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

namespace quellmar {

class SampleRuns {
 public:
  // Appends n samples.
  void Append(const float* samples, size_t n) {
    if (dense_) {
      samples_.insert(samples_.end(), samples, samples + n);
      length_ += static_cast<int64_t>(n);
      return;
    }
    for (size_t i = 0; i < n;) {
      const float v = samples[i];
      size_t j = RunEnd(samples, i + 1, n, v);
      AppendRun(v, j - i);
      i = j;
    }
  }
  // Appends a run of `count` samples of `value`.
  void AppendRun(float value, size_t count) {
    if (count == 0) return;
    // Run ends are kept in 32 bits (a record's length is a LONG): a longer channel is kept one by
    // one.
    if (!dense_ && static_cast<uint64_t>(length_) + count > kMaxRunEnd) MakeDense();
    length_ += static_cast<int64_t>(count);
    if (dense_) {
      samples_.insert(samples_.end(), count, value);
      return;
    }
    if (!values_.empty() && Same(values_.back(), value)) {
      ends_.back() = static_cast<uint32_t>(length_);
      return;
    }
    values_.push_back(value);
    ends_.push_back(static_cast<uint32_t>(length_));
    // A run takes three floats' room: once they are shorter than that on average, the samples
    // are kept one by one.
    if (length_ >= kDenseCheck && static_cast<int64_t>(values_.size()) * 3 > length_) MakeDense();
  }

  // Room for `total` samples in all once they are kept one by one, so that a channel that turned
  // dense grows into its room without moving (and ShrinkToFit has nothing to give back).
  void Reserve(int64_t total) {
    if (dense_ && total > 0 && samples_.capacity() < static_cast<size_t>(total)) samples_.reserve(static_cast<size_t>(total));
  }

  // Room for `runs` runs, for a caller that knows how many it will append (no growing, nothing
  // for ShrinkToFit to give back).
  void ReserveRuns(size_t runs) {
    if (dense_) return;
    values_.reserve(runs);
    ends_.reserve(runs);
  }

  int64_t size() const { return length_; }
  bool empty() const { return length_ == 0; }
  // Kept one by one (samples()) rather than as runs.
  bool dense() const { return dense_; }
  const std::vector<float>& samples() const { return samples_; }
  std::vector<float> TakeSamples() {
    std::vector<float> out = std::move(samples_);
    *this = SampleRuns();
    return out;
  }
  // Calls f(value, count) for each run in order (one by one when dense).
  template <class F>
  void ForEachRun(F&& f) const {
    if (dense_) {
      for (float v : samples_) f(v, size_t{1});
      return;
    }
    int64_t at = 0;
    for (size_t k = 0; k < values_.size(); ++k) {
      f(values_[k], static_cast<size_t>(ends_[k] - at));
      at = ends_[k];
    }
  }
  size_t run_count() const { return dense_ ? samples_.size() : values_.size(); }
  // Replaces the value of every run by f(value) where it lies (nothing is allocated); runs that
  // come to hold one value (bit for bit) join, as AppendRun joins them, so the runs are those of
  // appending f(value) run by run. Kept as runs only (dense: nothing changes, false).
  template <class F>
  bool MapRuns(F&& f) {
    if (dense_) return false;
    size_t kept = 0;
    for (size_t k = 0; k < values_.size(); ++k) {
      const float y = f(values_[k]);
      if (kept > 0 && Same(values_[kept - 1], y)) {
        ends_[kept - 1] = ends_[k];
        continue;
      }
      values_[kept] = y;
      ends_[kept] = ends_[k];
      ++kept;
    }
    values_.resize(kept);
    ends_.resize(kept);
    return true;
  }
  // Sample i (0 <= i < size()).
  float At(int64_t i) const {
    if (dense_) return samples_[static_cast<size_t>(i)];
    return values_[RunAt(i)];
  }
  // Sample i, and the run that holds it: [*first, *end) (one sample when dense).
  float At(int64_t i, int64_t* first, int64_t* end) const {
    if (dense_) {
      *first = i;
      *end = i + 1;
      return samples_[static_cast<size_t>(i)];
    }
    const size_t k = RunAt(i);
    *first = k ? ends_[k - 1] : 0;
    *end = ends_[k];
    return values_[k];
  }
  // As At(i, first, end), looking at the run *hint and the one after it before searching (a
  // reader moving forward finds its sample there); *hint becomes the run that holds sample i.
  float AtFrom(int64_t i, size_t* hint, int64_t* first, int64_t* end) const {
    if (dense_) return At(i, first, end);
    size_t k = *hint;
    auto holds = [&](size_t r) { return r < ends_.size() && i < ends_[r] && (r == 0 || i >= ends_[r - 1]); };
    if (!holds(k)) k = holds(k + 1) ? k + 1 : RunAt(i);
    *hint = k;
    *first = k ? ends_[k - 1] : 0;
    *end = ends_[k];
    return values_[k];
  }
  // Writes samples [first, first + n) to out (the caller keeps them within size()).
  void Read(int64_t first, size_t n, float* out) const {
    if (n == 0) return;
    if (dense_) {
      std::copy_n(samples_.begin() + first, n, out);
      return;
    }
    size_t k = RunAt(first);
    const int64_t last = first + static_cast<int64_t>(n);
    for (int64_t at = first; at < last; ++k) {
      const int64_t stop = std::min<int64_t>(ends_[k], last);
      std::fill(out + (at - first), out + (stop - first), values_[k]);
      at = stop;
    }
  }
  // One past the last sample from i on that keeps sample i's value (bit for bit).
  int64_t RunEndFrom(int64_t i) const {
    if (!dense_) return ends_[RunAt(i)];
    int64_t j = i + 1;
    while (j < length_ && Same(samples_[static_cast<size_t>(j)], samples_[static_cast<size_t>(i)])) ++j;
    return j;
  }
  std::vector<float> Expand() const {
    std::vector<float> out(static_cast<size_t>(length_));
    Read(0, out.size(), out.data());
    return out;
  }
  // Gives back the unused room of a vector when it is more than a sixteenth of what it holds:
  // less is not worth the moment in which the old room and the new one are both held.
  void ShrinkToFit() {
    Shrink(values_);
    Shrink(ends_);
    Shrink(samples_);
  }

  static bool Same(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }
  // The first of samples[from, n) that differs from v (bit for bit); n when none does.
  static size_t RunEnd(const float* samples, size_t from, size_t n, float v) {
    const uint32_t bits = Bits(v);
    size_t j = from;
    // Eight at a time while all match, then one by one.
    while (j + 8 <= n) {
      uint32_t differ = 0;
      for (size_t q = 0; q < 8; ++q) differ |= Bits(samples[j + q]) ^ bits;
      if (differ != 0) break;
      j += 8;
    }
    while (j < n && Bits(samples[j]) == bits) ++j;
    return j;
  }
  static uint32_t Bits(float v) {
    uint32_t b;
    std::memcpy(&b, &v, sizeof b);
    return b;
  }

 private:
  static constexpr int64_t kDenseCheck = 1 << 16;
  static constexpr uint64_t kMaxRunEnd = UINT32_MAX;
  size_t RunAt(int64_t i) const {
    return static_cast<size_t>(std::upper_bound(ends_.begin(), ends_.end(), i) - ends_.begin());
  }
  template <class T>
  static void Shrink(std::vector<T>& v) {
    if (v.capacity() - v.size() > v.size() / 16) v.shrink_to_fit();
  }
  void MakeDense() {
    samples_ = Expand();
    dense_ = true;
    values_ = {};
    ends_ = {};
  }

  std::vector<float> values_;
  std::vector<uint32_t> ends_;  // one past each run's last sample
  std::vector<float> samples_;  // when dense
  int64_t length_ = 0;
  bool dense_ = false;
};

}  // namespace quellmar
