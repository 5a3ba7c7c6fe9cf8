#pragma once
// The averaging of cardiac cycles: the alignment records of a recording record are divided into
// groups of NumToAvg cycles; each cycle is accepted or rejected by its duration and height; the
// accepted cycles of a group are lined up on their alignment points and averaged sample by
// sample into one BPAverageEvent, with the average cycle duration.
//
// Group g holds the alignment records g x NumToAvg to (g + 1) x NumToAvg (consecutive groups
// share their boundary record) and reads one record more for the last period. Cycle n of a
// group (n >= 1) is the one aligned on record n: it receives the samples of record n - 1's cycle
// and of its own, trimmed to [a_n - pre, a_n + post).
//
// The state lives in the averaging cache of the document's coordinator (one entry per
// recording record, shared by every averaging enumerator of the document). The enumerator reads
// its two inputs through the two small interfaces below, so that everything here works on any
// alignment stream and any channel reader.
#include <cstdint>
#include <deque>
#include <vector>

#include "analysis/average/align_entry.h"
#include "analysis/average/average_event.h"
#include "analysis/coord/bpcoordinator.h"

namespace BPEnums {

// The averaging parameters, in the enumerator's order. Periods in seconds, heights in the
// channel's units; a negative maximum means no upper limit.
struct AverageParams {
  double minPeriod = 0.0;
  double maxPeriod = -1.0;
  double minHeight = 0.0;
  double maxHeight = -1.0;
  std::int32_t numToAvg = 1;

  // Equal parameters give equal groups and averages: two periods or heights are equal when both
  // are unset (below 0 or above the largest finite double) or differ by less than 1e-10, and
  // NumToAvg is equal.
  bool SameAs(const AverageParams& other) const noexcept;
};

// One group: the indices of its first and last alignment records and the cycle start of the
// first.
struct AverageGroup {
  std::int32_t first;
  std::int32_t last;
  std::int32_t position;
};
static_assert(sizeof(AverageGroup) == 12);

// The groups of a record in order. Groups are formed one after the other, each starting at the
// last record of the one before (the first at record 0) and spanning NumToAvg records, so group
// i is records i x NumToAvg to (i + 1) x NumToAvg: only the positions are kept (4 bytes a group
// instead of 12; a day at 125 Hz has a group per cycle). Groups that do not follow that pattern
// (averaging enumerators of another NumToAvg forming groups in the same entry without resetting
// it) are kept whole from then on.
class AverageGroupList {
 public:
  std::size_t size() const noexcept { return whole_ ? groups_.size() : positions_.size(); }
  bool empty() const noexcept { return size() == 0; }
  void clear() noexcept {
    positions_.clear();
    groups_.clear();
    whole_ = false;
  }
  // Group i (below size()).
  AverageGroup operator[](std::size_t i) const noexcept {
    if (whole_) return groups_[i];
    const std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(i) * span_);
    return {first, first + span_, positions_[i]};
  }
  AverageGroup back() const noexcept { return (*this)[size() - 1]; }
  void push_back(const AverageGroup& g) {
    if (!whole_) {
      const std::size_t n = positions_.size();
      const std::int32_t span = n == 0 ? g.last - g.first : span_;
      if (g.last - g.first == span && static_cast<std::int64_t>(g.first) == static_cast<std::int64_t>(n) * span) {
        positions_.push_back(g.position);
        span_ = span;
        return;
      }
      std::deque<AverageGroup> whole;
      for (std::size_t i = 0; i < n; ++i) whole.push_back((*this)[i]);
      groups_.swap(whole);
      positions_.clear();
      whole_ = true;
    }
    groups_.push_back(g);
  }
  // Appends the groups size() to size() + count - 1 of `span` records each (group i is records
  // i x span to (i + 1) x span) at the positions positionAt(0) to positionAt(count - 1) (asked
  // for once each, in order), as many push_backs would: in one step where the list follows the
  // pattern (nothing is appended when room runs out), else one by one.
  template <class PositionAt>
  void AppendFollowing(std::int32_t span, std::size_t count, PositionAt positionAt) {
    if (whole_ || (!positions_.empty() && span != span_)) {
      for (std::size_t k = 0; k < count; ++k) {
        const std::int32_t first = static_cast<std::int32_t>(static_cast<std::int64_t>(size()) * span);
        push_back({first, first + span, positionAt(k)});
      }
      return;
    }
    if (count == 0) return;
    const std::size_t was = positions_.size();
    positions_.resize(was + count);
    auto at = positions_.begin() + static_cast<std::ptrdiff_t>(was);
    for (std::size_t k = 0; k < count; ++k, ++at) *at = positionAt(k);
    span_ = span;
  }

 private:
  // Deques: a day of groups grows without copies and without up to half of its room unused.
  std::deque<std::int32_t> positions_;
  std::int32_t span_ = 0;
  bool whole_ = false;
  std::deque<AverageGroup> groups_;
};

inline constexpr std::int32_t kNoLimit = 2147483647;

// The averaging cache entry of one recording record.
struct BPAverageCacheEntry {
  AverageGroupList groups;
  double minPeriod = -1.0;  // samples
  double maxPeriod = -1.0;  // samples
  // The average computed last: what Next hands out.
  std::int32_t currentPosition = 0;
  float currentFraction = 0.0f;
  AverageEventRef current;
  // Cycle start of the last alignment record read; kNoLimit when the source is exhausted.
  std::int32_t nextGroupStart = 0;
  // The samples of the last cycle of the last averaged group, [cachedFrom, cachedTo).
  bool samplesCached = false;
  std::vector<float> cachedSamples;
  std::int32_t cachedFrom = 0;
  std::int32_t cachedTo = 0;
  // The parameters the entry was computed with (none yet: NumToAvg 0).
  AverageParams snapshot{0.0, 0.0, 0.0, 0.0, 0};

  // Whether the entry stays as it is when samples are appended to its record: a group is formed
  // only once the alignment records after it are there; an entry that found the alignment's
  // end is formed again.
  bool KeepsAppended() const noexcept { return nextGroupStart != kNoLimit; }
  // Forgets the groups, the periods, the cached samples and the current average (a new empty
  // event at position 0); the parameter snapshot stays.
  void Reset();
};

using BPAverageCache = PerRecordCache<BPAverageCacheEntry>;


// The alignment stream as the averaging reads it.
class AlignSource {
 public:
  virtual std::int32_t Index() = 0;
  // Moves the index of the next record by n; returns the actual move.
  virtual std::int32_t Skip(std::int32_t n) = 0;
  // Reads the next record (one 32-byte record before kNoLimit); false unless exactly one came
  // with S_OK.
  virtual bool Next(AlignEntry& out) = 0;
  // The position reached.
  virtual std::int32_t Position() = 0;

 protected:
  ~AlignSource() = default;
};

// The channel as the averaging reads it: a reader with a read position.
class ChannelCursor {
 public:
  // The index of the sample at the read position.
  virtual std::int32_t Index() = 0;
  // Moves the read position by n samples; false when the move fell short.
  virtual bool MoveBy(std::int32_t n) = 0;
  // The sample at the read position; false when there is none (the end of the data).
  virtual bool Current(float& value) = 0;
  // Moves on by one sample.
  virtual void Advance() = 0;
  // Reads up to n samples from the read position on into out, moving past each one (Current
  // then Advance, sample by sample); the number read, fewer than n only where there are no more.
  virtual std::int32_t ReadRun(float* out, std::int32_t n) {
    std::int32_t i = 0;
    for (; i < n; ++i) {
      if (!Current(out[i])) break;
      Advance();
    }
    return i;
  }

 protected:
  ~ChannelCursor() = default;
};

// What an averaging enumerator brings to the shared entry: its parameters, the sample interval
// and its inputs. `cursor` is the enumerator's sample cursor (the index of the sample at the
// channel reader's position, kept across calls).
struct AverageInputs {
  const AverageParams* params;
  double dt;
  AlignSource* align;
  ChannelCursor* channel;
  std::int32_t* cursor;
};

// What averaging group after group into an entry of the caller's own needs room for: with it,
// the entry's current event, when the entry is the only holder, is filled anew in place of a new
// one, and the channel is read through the caller's buffer (no other averaging may run on the
// thread meanwhile).
struct AverageRoom {
  std::vector<float> run;
};

class BPAverageState {
 public:
  // Per-cycle acceptance over records[0..count-1]: flags (one per record, the last 0) and the
  // number accepted; the average period (seconds) of the accepted cycles.
  static int Accept(const AlignEntry* records, int count, const AverageParams& params, double minPeriodSamples,
                    double maxPeriodSamples, double dt, std::vector<std::uint8_t>& accepted, float& averagePeriod);

  // Makes sure group g exists (groups are formed in order); false when it cannot be formed.
  static bool EnsureGroup(BPAverageCacheEntry& entry, int g, const AverageInputs& in);
  // Averages group g into a new current event of the entry.
  static void AverageCycles(BPAverageCacheEntry& entry, int g, const AverageInputs& in);
  // The same for `group`, the entry's group g or that group as the alignment records give it,
  // over an entry that need not hold the group list (work averaging a stretch of groups on
  // another thread keeps an entry of its own).
  static void AverageGroupAt(BPAverageCacheEntry& entry, const AverageGroup& group, int g, const AverageInputs& in,
                             AverageRoom* room = nullptr);
  // The average of group i (formed and averaged as needed), or null.
  static BPAverageEvent* GetAverageEvent(BPAverageCacheEntry& entry, int i, const AverageInputs& in);
  // The first group whose position lies at or after r (groups formed as needed); the group
  // count when there is none. `setUp` false (no record, no coordinator or Min Period unset)
  // counts the groups formed as 0.
  static int IndexFor(BPAverageCacheEntry& entry, std::int32_t r, bool setUp, const AverageInputs& in);
  // The number of groups formed, as Skip and the index search count them.
  static int GroupCount(const BPAverageCacheEntry& entry, bool setUp) {
    return setUp ? static_cast<int>(entry.groups.size()) : 0;
  }
};

}  // namespace BPEnums
