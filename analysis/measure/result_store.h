#pragma once
// The measurement results of one recording record as the measurement cache keeps them: a day of
// cycles is a few hundred thousand 168-byte results, so they are kept compactly and handed out
// as whole results on request.
//
// A result's output fields (position, fraction, value: the event the stream hands out, set
// anew on every lookup) are kept as they are. Its measurement fields (the 38 four-byte words
// after them) are kept per block of 16 results, against the same words of the result before it
// in the block (the first one is compared with zeros). Consecutive cycles share many words
// (counts, the no-value codes of what the pressure type does not measure) and many others move
// by a little (positions and indices a few steps on), so a result records two 38-bit masks:
// the words that differ, and those of them whose difference is not a small number (-128 to 127).
// Those words follow whole, then the small differences in one byte each. A result takes about
// 80 bytes instead of 168, and is read back with two loops over set bits, as fast as whole
// words. Reading results in order decodes each one once (the store remembers where the last reads
// ended, for a few readers going through the results side by side, as the calculated channels
// of a document do); reading at random decodes up to 15 results before it.
//
// A reader going through many results in order has the blocks ahead of it decoded on a thread
// of the store's own (when the machine has a core to spare): it finds each result's words there
// instead of decoding them. That thread reads nothing but the encoded blocks; anything that
// changes them (push_back, clear, Replace, moving or destroying the store) stops it first. A
// reader that hands the results out with their output fields selected (GetSelected) has the
// thread select them too, when the selection sets every output field itself (events forced to
// the start of the cycle): what it gives then does not depend on what was set before.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <vector>

#include "analysis/measure/analysis_result.h"
#include "analysis/measure/measure.h"

namespace BPEnums {

class AnalysisResultStore {
 public:
  AnalysisResultStore() noexcept;
  ~AnalysisResultStore();
  // Moving takes the results; decoding ahead stops on both sides.
  AnalysisResultStore(AnalysisResultStore&& other) noexcept;
  AnalysisResultStore& operator=(AnalysisResultStore&& other) noexcept;
  AnalysisResultStore(const AnalysisResultStore&) = delete;
  AnalysisResultStore& operator=(const AnalysisResultStore&) = delete;

  std::size_t size() const noexcept { return outputs_.size(); }
  bool empty() const noexcept { return outputs_.empty(); }
  void clear() noexcept;
  // Appends a result. On an exception nothing is appended.
  void push_back(const BPAnalysisResult& r);
  // The last result (not empty()).
  const BPAnalysisResult& back() const noexcept { return last_; }
  // Result i (below size()): its measurements and its output fields as last set.
  void Get(std::size_t i, BPAnalysisResult& out) const;
  // Result i (below size()) as a reader with `params` and sample interval `dt` hands it out:
  // Get, and then, for a result that is not the end of the record, SelectOutput.
  void GetSelected(std::size_t i, BPAnalysisResult& out, const BPAnalysisParams& params, double dt) const;
  // Results i to i + n - 1 (i + n below size()) as GetSelected gives them, one after the other
  // into `out` (n records of sizeof(BPAnalysisResult) bytes, any alignment).
  void GetSelectedRun(std::size_t i, std::size_t n, void* out, const BPAnalysisParams& params, double dt) const;
  // Sets the output fields (position, fraction, value) of result i (below size()) from r.
  void SetOutput(std::size_t i, const BPAnalysisResult& r) noexcept;
  // Sets the output fields of results i to i + n - 1 (i + n at most size()) from n records of
  // sizeof(BPAnalysisResult) bytes one after the other at `records` (any alignment).
  void SetOutputs(std::size_t i, std::size_t n, const void* records) noexcept;
  // Replaces result i (below size()) whole; every result is encoded again.
  void Replace(std::size_t i, const BPAnalysisResult& r);

  // Whether blocks are decoded ahead of a reader (on by default; only with a core to spare). For
  // tests that compare reading with and without it.
  static void AllowDecodingAhead(bool allow) noexcept;
  // Whether a thread is decoding ahead now (for tests).
  bool decodingAhead() const noexcept { return ahead_ != nullptr; }

 private:
  static constexpr std::size_t kWords = sizeof(BPAnalysisResult) / 4;  // 42
  static constexpr std::size_t kOutputWords = 4;                        // position, fraction, value
  static constexpr std::size_t kMeasured = kWords - kOutputWords;       // 38
  static constexpr std::size_t kBlock = 16;
  // A result's record: the two masks, five bytes each, then at most every word whole.
  static constexpr std::size_t kMaskBytes = 5;
  static constexpr std::size_t kMaxRecord = 2 * kMaskBytes + 4 * kMeasured;
  // Room for the small steps, copied as one piece.
  static constexpr std::size_t kSmallRoom = 40;

  struct Output {
    std::int32_t position;
    float fraction;
    double value;
  };
  // Where the last read ended: the results before `next` of its block decoded (the last one's
  // words in `words`), the next one's record at byte `offset`. No result decoded: next 0.
  struct Cursor {
    std::size_t next;
    std::size_t offset;
    std::uint64_t used;  // when it was last read from (the store's read count)
    std::uint32_t words[kMeasured];
  };
  static constexpr std::size_t kCursors = 8;

  // How a reader selects the output fields of the results it reads.
  struct Selection {
    BPAnalysisParams params;
    double dt;
  };

  static void MeasuredWords(const BPAnalysisResult& r, std::uint32_t* words) noexcept;
  // Decodes the record at `p` into `words` (the result before it, zeros at a block's start);
  // the byte after the record.
  static const std::uint8_t* DecodeRecord(const std::uint8_t* p, std::uint32_t* words) noexcept;
  // Hands result i's output fields and `words` to `out`.
  void Assemble(std::size_t i, const std::uint32_t* words, BPAnalysisResult& out) const noexcept;
  // Get, and SelectOutput with `selection` (when not null) for a result that is not the end of
  // the record.
  void Read(std::size_t i, BPAnalysisResult& out, const Selection* selection) const;
  // Starts decoding the blocks after `block`, the one a reader going through them in order
  // reads; with `selection` (not null) the results are selected there too.
  void MaybeDecodeAhead(std::size_t block, const Selection* selection) const;
  void StopDecodingAhead() const noexcept;

  class Ahead;

  std::deque<Output> outputs_;
  std::deque<std::vector<std::uint8_t>> blocks_;
  BPAnalysisResult last_;
  static constexpr std::size_t kLanes = 40;  // the measured words and two zeros, four at a time
  std::uint32_t lastWords_[kLanes];
  // The cursor of each reader reads on where it ended; a new reader takes the one read from
  // longest ago.
  mutable Cursor cursors_[kCursors];
  mutable std::uint64_t reads_ = 0;
  mutable std::size_t lastCursor_ = 0;  // the cursor read from last
  // Reading in order: the block read last and how many blocks were read one after the other up
  // to it.
  mutable std::size_t lastBlock_ = 0;
  mutable std::size_t blocksInOrder_ = 0;
  mutable std::size_t inOrderBeforeAhead_ = 16;  // blocks read in order before decoding ahead
  mutable std::unique_ptr<Ahead> ahead_;
};

}  // namespace BPEnums
