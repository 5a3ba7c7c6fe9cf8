#pragma once
// Block readers over the inputs of the module's calculation functions. Asking a source for one
// record or one sample at a time would cost an interface call each, so every input is read
// through a small reader that asks its source for a block at a time and hands out one item at a
// time: EventBlockBuffer reads event sources (IEnumEventEx) in blocks of 8 records,
// ChannelBlockReader value sources (IEnumFloatEx) in blocks of 32 samples held inside the
// reader. Both are plain members of the enumerators and are copied when an enumerator is
// cloned: a copy reads a clone of the source (the source's Clone) and holds the same buffered
// items in its own block.
//
// Positions inside the blocks are kept as offsets, so a copy is independent of the block it
// was copied from.
#include <cstdint>
#include <memory>

#include "quellmar/calc.h"

namespace BPEnums {

// Reads an event source in blocks of 8 records. Every event record type starts with the int32
// position; the reader looks at that field only.
class EventBlockBuffer {
 public:
  static constexpr LONG kRecordsPerBlock = 8;
  // Record sizes a source may answer; anything else leaves the reader without a block (it then
  // reads nothing).
  static constexpr LONG kMinRecordSize = 4;
  static constexpr LONG kMaxRecordSize = 1 << 16;

  EventBlockBuffer() noexcept = default;
  EventBlockBuffer(const EventBlockBuffer& other) { CopyFrom(other); }
  EventBlockBuffer& operator=(const EventBlockBuffer& other);
  ~EventBlockBuffer() { Free(); }

  // Holds `source` (a reference is taken; the one held before is released) and sets the reader
  // up over it (Init). Null leaves the reader without a source.
  void Attach(IEnumEventEx* source) noexcept;
  // limit = no limit; the block empty; count, last result and position 0; with a source, the
  // record size is asked for and the block (record size x 8 bytes) made anew when its size
  // changed.
  void Init() noexcept;
  // Asks the source for the next block before `limit`. True when it holds a record.
  bool Refill() noexcept;
  // limit = to; the source seeks; position = the source's position; one refill. The seek's
  // result when a record is buffered, else S_FALSE.
  HRESULT Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept;
  // Empties the block and puts the source at `position`: a source that is an enumerator is
  // restarted (its result returned), any other one seeks forward there when it stands
  // elsewhere (S_OK).
  HRESULT Restart(LONG position) noexcept;
  // Moves on to the next record, refilling when the block is used up. True when a record is
  // buffered then.
  bool Advance() noexcept;
  // Copies the other reader: a clone of its source, the same buffered records in a block of
  // its own, the same count, last result, position and limit. Without a source the copy is
  // empty (limit no limit).
  void CopyFrom(const EventBlockBuffer& other);
  // Releases the source and frees the block.
  void Free() noexcept;
  // Releases the source only (the end of a record).
  void ReleaseSource() noexcept;

  bool HasRecord() const noexcept { return cur_ < end_; }
  // The record at the read position (valid while HasRecord()).
  const uint8_t* Record() const noexcept { return block_.get() + cur_; }
  LONG RecordPosition() const noexcept;
  // The position field of the record at the read position when one is buffered, else the
  // position the source reported last.
  LONG PendingPosition() const noexcept { return HasRecord() ? RecordPosition() : position_; }
  bool UsedUp() const noexcept { return cur_ >= end_; }
  // The source has ended (S_FALSE and the like): nothing more will come.
  bool Exhausted() const noexcept { return UsedUp() && lastResult_ != S_OK && !FAILED(lastResult_); }
  // The source's last answer was a failure and nothing is buffered: the failure is kept in
  // lastResult() for the caller to pass on (a later Refill asks the source again).
  bool Failed() const noexcept { return UsedUp() && FAILED(lastResult_); }

  IEnumEventEx* source() const noexcept { return source_; }
  LONG recordSize() const noexcept { return recordSize_; }
  int64_t blockSize() const noexcept { return blockSize_; }
  ULONG count() const noexcept { return count_; }
  HRESULT lastResult() const noexcept { return lastResult_; }
  LONG position() const noexcept { return position_; }
  LONG limit() const noexcept { return limit_; }
  void SetLimit(LONG limit) noexcept { limit_ = limit; }
  // Records left in the block, the current one included.
  ULONG Buffered() const noexcept;

 private:
  void EmptyBlock() noexcept { cur_ = begin_ = end_ = 0; count_ = 0; }

  std::unique_ptr<uint8_t[]> block_;
  int64_t blockSize_ = 0;
  LONG recordSize_ = 0;
  // Byte offsets into the block: next record, first record, one past the last.
  size_t cur_ = 0;
  size_t begin_ = 0;
  size_t end_ = 0;
  IEnumEventEx* source_ = nullptr;
  ULONG count_ = 0;
  HRESULT lastResult_ = S_OK;
  LONG position_ = 0;
  LONG limit_ = CALC_NO_LIMIT;
};

// Reads a value source in blocks of 32 samples held inside the reader.
class ChannelBlockReader {
 public:
  static constexpr LONG kBlockSamples = 32;

  ChannelBlockReader() noexcept = default;
  ChannelBlockReader(const ChannelBlockReader& other) { CopyFrom(other); }
  ChannelBlockReader& operator=(const ChannelBlockReader& other);
  ~ChannelBlockReader() { ReleaseSource(); }

  // The source is `input` asked for IEnumFloatEx (the one held before is released). When it
  // answers, the block is emptied and total is the source's position.
  void Attach(IUnknown* input) noexcept;
  // Empties the block and puts the source at `position`: a source that is an enumerator is
  // restarted (its result returned); any other one skips there from its position (the skip's
  // result). Without a source E_FAIL.
  HRESULT Restart(LONG position) noexcept;
  // The next block of up to 32 samples. True when it holds a sample.
  bool Refill() noexcept;
  // Moves the read position by n samples (n may be negative): inside the block by moving the
  // read position, else by having the source skip from just after the block. *moved = the
  // samples actually moved. When the source's skip falls short (its data end, or it cannot
  // skip back), the reader stands where the source stands, with an empty block, and the result
  // is the skip's failure or S_FALSE. S_OK when the whole move was made.
  HRESULT MoveBy(LONG n, LONG* moved) noexcept;
  // Moves on by one sample, refilling when the block is used up. True when a sample is there.
  bool Advance() noexcept {
    if (cur_ < end_) ++cur_;
    if (cur_ >= end_) return Refill();
    return true;
  }
  // Moves on by n samples of the block (1 <= n <= Left()), as n calls of Advance do: the block
  // is refilled when it is used up. True when a sample is there.
  bool AdvanceInBlock(LONG n) noexcept {
    cur_ += static_cast<uint32_t>(n);
    if (cur_ >= end_) return Refill();
    return true;
  }
  // Copies up to n samples from the read position on into out and moves past them, exactly as
  // taking them one at a time would (refilling an empty block before a sample, when there is a
  // source, and refilling after the block's last sample, as Advance does). The number copied:
  // fewer than n only where the data ends.
  LONG ReadRun(float* out, LONG n) noexcept;
  // Copies the other reader: a clone of its source and the same buffered samples. Without a
  // source the copy is empty.
  void CopyFrom(const ChannelBlockReader& other);
  void ReleaseSource() noexcept;

  bool HasSample() const noexcept { return cur_ < end_; }
  float Current() const noexcept { return samples_[cur_]; }
  // The samples of the block from the read position on (Left() of them).
  const float* Pending() const noexcept { return samples_ + cur_; }
  // The index of the sample at the read position.
  LONG CurrentIndex() const noexcept { return total_ - static_cast<LONG>(end_ - cur_); }
  // Samples left in the block, the current one included.
  LONG Left() const noexcept { return static_cast<LONG>(end_ - cur_); }

  IEnumFloatEx* source() const noexcept { return source_; }
  ULONG count() const noexcept { return count_; }
  LONG total() const noexcept { return total_; }
  HRESULT lastResult() const noexcept { return lastResult_; }

 private:
  void EmptyBlock() noexcept { cur_ = begin_ = end_ = 0; count_ = 0; }

  // Sample offsets into samples_: next sample, first sample, one past the last.
  uint32_t cur_ = 0;
  uint32_t begin_ = 0;
  uint32_t end_ = 0;
  IEnumFloatEx* source_ = nullptr;
  ULONG count_ = 0;
  LONG total_ = 0;
  HRESULT lastResult_ = S_OK;
  float samples_[kBlockSamples] = {};
};

}  // namespace BPEnums
