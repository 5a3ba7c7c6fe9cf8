/*
 * Both readers stand between a source and its consumer: the source's own position is just after
 * the buffered block, while the consumer's lies somewhere inside it. Refill is the one place where
 * items are fetched; attaching, restarting or seeking empties the block first, so stale items are
 * never mixed with new ones. A failed or finished source shows as an empty block, with the reason
 * in lastResult_. Each reader holds one counted reference to its source, and a copy works on a
 * clone.
 */
#include "analysis/blocks/blockreaders.h"

#include <algorithm>
#include <cstring>

namespace BPEnums {

// ---- EventBlockBuffer -------------------------------------------------------------------------

EventBlockBuffer& EventBlockBuffer::operator=(const EventBlockBuffer& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void EventBlockBuffer::Attach(IEnumEventEx* source) noexcept {
  // Counted before the old source is released, so attaching the same source again cannot destroy
  // it.
  if (source) source->AddRef();
  IEnumEventEx* old = source_;
  source_ = source;
  if (old) old->Release();
  Init();
}

void EventBlockBuffer::Init() noexcept {
  limit_ = CALC_NO_LIMIT;
  EmptyBlock();
  lastResult_ = S_OK;
  position_ = 0;
  if (!source_) return;
  LONG size = 0;
  // A size outside the limits becomes 0, which leaves no block and makes Refill answer that
  // nothing is there.
  if (FAILED(source_->GetRecordSize(&size)) || size < kMinRecordSize || size > kMaxRecordSize) size = 0;
  const int64_t bytes = static_cast<int64_t>(size) * kRecordsPerBlock;
  recordSize_ = size;
  // A block of the right size is kept from one source to the next. For 24-byte records it has 24 x
  // 8 = 192 bytes.
  if (bytes != blockSize_ || (bytes && !block_)) {
    block_.reset();
    blockSize_ = 0;
    if (bytes) {
      // Init may not throw, so a failed allocation gives null; blockSize_ then stays 0 and the
      // reader reads nothing.
      block_.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
      if (block_) blockSize_ = bytes;
    }
  }
}

bool EventBlockBuffer::Refill() noexcept {
  // Drops records not yet read, so callers refill only when the block is used up or the source has
  // been moved.
  EmptyBlock();
  // Without a source, or with a record size the reader does not take (no block), nothing can
  // be read: the reader is exhausted rather than asking for nothing again and again.
  if (!source_ || blockSize_ <= 0) {
    lastResult_ = S_FALSE;
    return false;
  }
  ULONG got = 0;
  // Preset so that position_ keeps its value if the source does not write one.
  LONG reached = position_;
  lastResult_ = source_->Next(static_cast<LONG>(blockSize_), limit_, block_.get(), &got, &reached);
  position_ = reached;
  if (FAILED(lastResult_) || recordSize_ <= 0) got = 0;
  // A source never hands out more than fits; a count beyond that is not trusted.
  got = std::min<ULONG>(got, static_cast<ULONG>(recordSize_ > 0 ? blockSize_ / recordSize_ : 0));
  count_ = got;
  end_ = static_cast<size_t>(got) * static_cast<size_t>(recordSize_);
  return got > 0;
}

HRESULT EventBlockBuffer::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
  // The limit outlasts the seek: later refills also ask only for records before it, until
  // SetLimit, Init or another Seek changes it.
  limit_ = to;
  if (!source_) {
    EmptyBlock();
    return S_FALSE;
  }
  HRESULT r = source_->Seek(backward, target, from, to);
  LONG p = position_;
  if (SUCCEEDED(source_->GetPosition(&p))) position_ = p;
  Refill();
  return HasRecord() ? r : S_FALSE;
}

// Fetches nothing itself: the block stays empty until the next Refill or Advance. limit_ is kept.
HRESULT EventBlockBuffer::Restart(LONG position) noexcept {
  EmptyBlock();
  if (!source_) return S_OK;
  ICalcEnum* calc = nullptr;
  if (SUCCEEDED(source_->QueryInterface(iid_of<ICalcEnum>::value, reinterpret_cast<void**>(&calc))) && calc) {
    position_ = position;
    HRESULT hr = calc->Restart(position);
    calc->Release();
    return hr;
  }
  LONG p = position_;
  if (SUCCEEDED(source_->GetPosition(&p))) position_ = p;
  if (position_ != position) {
    // The window is one position wide. At CALC_NO_LIMIT the end is not raised by one, as that
    // could overflow.
    source_->Seek(FALSE, position, position, position == CALC_NO_LIMIT ? position : position + 1);
    if (SUCCEEDED(source_->GetPosition(&p))) position_ = p;
  }
  return S_OK;
}

bool EventBlockBuffer::Advance() noexcept {
  // On an empty block nothing is stepped over, so the first Advance after a restart lands on the
  // first record.
  if (cur_ < end_) cur_ += static_cast<size_t>(recordSize_);
  if (cur_ >= end_) return Refill();
  return true;
}

LONG EventBlockBuffer::RecordPosition() const noexcept {
  LONG p = 0;
  // Copied out bytewise, because the block is raw bytes and not an array of LONG. Needs a buffered
  // record.
  std::memcpy(&p, block_.get() + cur_, sizeof p);
  return p;
}

ULONG EventBlockBuffer::Buffered() const noexcept {
  // The offsets are in bytes: with 24-byte records, cur_ at 48 and end_ at 192, (192 - 48) / 24 =
  // 6 records are left.
  return recordSize_ > 0 && cur_ < end_ ? static_cast<ULONG>((end_ - cur_) / static_cast<size_t>(recordSize_)) : 0;
}

void EventBlockBuffer::CopyFrom(const EventBlockBuffer& other) {
  if (&other == this) return;
  // The reader is brought to its empty state first, so each early return below leaves it usable
  // but without a source.
  ReleaseSource();
  block_.reset();
  blockSize_ = 0;
  recordSize_ = 0;
  EmptyBlock();
  source_ = nullptr;
  lastResult_ = S_OK;
  position_ = 0;
  limit_ = CALC_NO_LIMIT;
  if (!other.source_) return;
  std::unique_ptr<uint8_t[]> block;
  // Allocated before the source is cloned: if new throws, there is no clone yet whose reference
  // could be lost.
  if (other.blockSize_ > 0) block.reset(new uint8_t[static_cast<size_t>(other.blockSize_)]);
  IEnumEventEx* clone = nullptr;
  if (FAILED(other.source_->Clone(&clone)) || !clone) return;
  source_ = clone;
  recordSize_ = other.recordSize_;
  block_ = std::move(block);
  blockSize_ = block_ ? other.blockSize_ : 0;
  cur_ = other.cur_;
  begin_ = other.begin_;
  end_ = other.end_;
  count_ = other.count_;
  lastResult_ = other.lastResult_;
  position_ = other.position_;
  limit_ = other.limit_;
  if (block_ && other.block_) std::memcpy(block_.get(), other.block_.get(), static_cast<size_t>(blockSize_));
}

void EventBlockBuffer::Free() noexcept {
  ReleaseSource();
  block_.reset();
  blockSize_ = 0;
  EmptyBlock();
}

void EventBlockBuffer::ReleaseSource() noexcept {
  // The member is cleared before Release, so code run by that call does not find the old source
  // here. Buffered records stay readable.
  IEnumEventEx* s = source_;
  source_ = nullptr;
  if (s) s->Release();
}

// ---- ChannelBlockReader -----------------------------------------------------------------------

ChannelBlockReader& ChannelBlockReader::operator=(const ChannelBlockReader& other) {
  if (this != &other) CopyFrom(other);
  return *this;
}

void ChannelBlockReader::Attach(IUnknown* input) noexcept {
  IEnumFloatEx* source = nullptr;
  // QueryInterface already counts the reference, so no AddRef follows. It also comes before the
  // old source's release, which keeps a source that is attached twice alive.
  if (input && FAILED(input->QueryInterface(iid_of<IEnumFloatEx>::value, reinterpret_cast<void**>(&source))))
    source = nullptr;
  ReleaseSource();
  source_ = source;
  EmptyBlock();
  total_ = 0;
  lastResult_ = S_OK;
  if (source_) {
    LONG p = 0;
    if (SUCCEEDED(source_->GetPosition(&p))) total_ = p;
  }
}

HRESULT ChannelBlockReader::Restart(LONG position) noexcept {
  EmptyBlock();
  // Set before the source is asked, so a restarted enumerator is taken to stand at position; for
  // other sources total_ is corrected below.
  total_ = position;
  if (!source_) return E_FAIL;
  ICalcEnum* calc = nullptr;
  if (SUCCEEDED(source_->QueryInterface(iid_of<ICalcEnum>::value, reinterpret_cast<void**>(&calc))) && calc) {
    HRESULT hr = calc->Restart(position);
    calc->Release();
    return hr;
  }
  LONG p = position;
  if (SUCCEEDED(source_->GetPosition(&p))) total_ = p;
  if (position == total_) return S_OK;
  const int64_t want = static_cast<int64_t>(position) - total_;
  if (want < INT32_MIN || want > INT32_MAX) return E_INVALIDARG;
  LONG skipped = 0;
  HRESULT hr = source_->Skip(static_cast<LONG>(want), &skipped);
  if (FAILED(hr)) skipped = 0;
  // Follows the distance really skipped. If a source at 100 is asked for 1000 and manages only 400
  // samples, total_ becomes 500.
  total_ += skipped;
  return hr;
}

bool ChannelBlockReader::Refill() noexcept {
  EmptyBlock();
  if (!source_) {
    lastResult_ = S_FALSE;
    return false;
  }
  ULONG got = 0;
  lastResult_ = source_->Next(kBlockSamples, samples_, &got);
  if (FAILED(lastResult_)) got = 0;
  got = std::min<ULONG>(got, kBlockSamples);
  count_ = got;
  // total_ is the index just after the block, and CurrentIndex subtracts what is still unread.
  // From 64, a block of 32 makes total_ 96 and the first sample's index 96 - 32 = 64.
  total_ += static_cast<LONG>(got);
  end_ = got;
  return got > 0;
}

HRESULT ChannelBlockReader::MoveBy(LONG n, LONG* moved) noexcept {
  LONG done = 0;
  HRESULT result = S_OK;
  const LONG left = static_cast<LONG>(end_ - cur_);
  const LONG back = -static_cast<LONG>(cur_ - begin_);
  // With 32 samples and cur_ at 10, left is 22 and back is -10, so moves from -10 to 21 stay in
  // the block. A move of exactly left goes to the source, because its target is the first sample
  // after the block.
  if (n >= back && n < left) {
    cur_ = static_cast<uint32_t>(static_cast<LONG>(cur_) + n);
    done = n;
  } else if (!source_) {
    result = E_FAIL;
  } else {
    // The source stands just after the block: the target is n - left samples from there.
    const int64_t want = static_cast<int64_t>(n) - left;
    LONG skipped = 0;
    if (want < INT32_MIN || want > INT32_MAX) {
      lastResult_ = E_INVALIDARG;
    } else {
      lastResult_ = source_->Skip(static_cast<LONG>(want), &skipped);
      if (FAILED(lastResult_)) skipped = 0;
    }
    total_ += skipped;
    // Counted from the old read position. With 22 samples left, a move of 50 skips 28 and gives 22
    // + 28 = 50; a move of -20 skips -42 and gives -20.
    done = left + skipped;
    EmptyBlock();
    if (skipped == want) {
      // The source stands exactly at the target: read on from there.
      Refill();
    } else {
      // The skip fell short (the data ended, or the source cannot skip back): the reader stands
      // where the source stands, with nothing buffered, and says so.
      result = FAILED(lastResult_) ? lastResult_ : S_FALSE;
    }
  }
  if (moved) *moved = done;
  // A complete move is S_OK even when it ends exactly at the end of the data and the refill found
  // no sample.
  if (done == n || HasSample()) return S_OK;
  return result;
}

LONG ChannelBlockReader::ReadRun(float* out, LONG n) noexcept {
  LONG done = 0;
  while (done < n) {
    // Starts with an empty block too, for instance right after a restart. The loop ends when the
    // source has nothing more, and done tells how far it came.
    if (cur_ >= end_ && (!source_ || !Refill())) break;
    const uint32_t take = static_cast<uint32_t>(std::min<LONG>(static_cast<LONG>(end_ - cur_), n - done));
    std::memcpy(out + done, samples_ + cur_, take * sizeof(float));
    cur_ += take;
    done += static_cast<LONG>(take);
    // Refills even when the request is already met, so the next sample is ready as after Advance.
    // With 5 samples left and full blocks following, a run of 40 copies 5, 32 and 3.
    if (cur_ >= end_) Refill();
  }
  return done;
}

void ChannelBlockReader::CopyFrom(const ChannelBlockReader& other) {
  if (&other == this) return;
  // Emptied before anything is cloned, so a failed clone leaves a reader without source or
  // samples.
  ReleaseSource();
  EmptyBlock();
  total_ = 0;
  lastResult_ = S_OK;
  if (!other.source_) return;
  IEnumFloatEx* clone = nullptr;
  if (FAILED(other.source_->Clone(&clone)) || !clone) return;
  source_ = clone;
  cur_ = other.cur_;
  begin_ = other.begin_;
  end_ = other.end_;
  count_ = other.count_;
  total_ = other.total_;
  lastResult_ = other.lastResult_;
  // The whole array is copied, so the offsets taken over above point at the same samples here.
  std::memcpy(samples_, other.samples_, sizeof samples_);
}

void ChannelBlockReader::ReleaseSource() noexcept {
  // Samples already buffered stay readable after this; only a further Refill finds nothing.
  IEnumFloatEx* s = source_;
  source_ = nullptr;
  if (s) s->Release();
}

}  // namespace BPEnums
