#include "engine/value_stream.h"

#include <algorithm>
#include <cstring>

#include "recording/objects.h"

namespace quellmar::engine {

namespace {
// Values asked of a producer at once.
constexpr size_t kProduceBlock = 16384;
constexpr int64_t kMaxPosition = 0x7FFFFFFF;
}  // namespace

ValueBuffer::~ValueBuffer() = default;

LONG ValueBuffer::FillTo(int64_t position) {
  position = std::min<int64_t>(position, kMaxPosition);
  if (static_cast<int64_t>(end_) >= position) return end_;
  if (values_ != &data_) {
    // In place nothing is produced: the buffer covers at once every value there is now, so that
    // the reads that follow, a block at a time, find them covered without asking again.
    end_ = static_cast<LONG>(std::clamp<int64_t>(Available(), end_, kMaxPosition));
    return end_;
  }
  while (static_cast<int64_t>(end_) < position) {
    size_t want = static_cast<size_t>(std::min<int64_t>(position - end_, static_cast<int64_t>(kProduceBlock)));
    size_t before = data_.size();
    Produce(want, data_);
    if (data_.size() == before) break;
    if (data_.size() > static_cast<size_t>(kMaxPosition - base_)) data_.resize(static_cast<size_t>(kMaxPosition - base_));
    end_ = base_ + static_cast<LONG>(data_.size());
  }
  return end_;
}

void ValueBuffer::ForgetBefore(LONG position) {
  if (values_ != &data_ || position <= base_) return;
  const size_t drop = static_cast<size_t>(std::min<int64_t>(static_cast<int64_t>(position) - base_, static_cast<int64_t>(data_.size())));
  // In steps of at least a few blocks and half of what is kept, so that moving the rest costs
  // no more than producing it did.
  if (drop < 4 * kProduceBlock || drop < data_.size() / 2) return;
  data_.erase(data_.begin(), data_.begin() + static_cast<ptrdiff_t>(drop));
  base_ += static_cast<LONG>(drop);
  offset_ = -static_cast<ptrdiff_t>(base_);
}

int64_t ValueBuffer::TakeRuns(LONG position, size_t want, RunSink sink, void* context) {
  if (values_ != &data_ || !ProducesRuns() || position < base_ || position > end_) return -1;
  size_t given = 0;
  // Values made already (none, when the reader reads this way only): as they are.
  LONG p = position;
  for (; p < end_ && given < want; ++p, ++given) sink(context, At(p), 1);
  if (p < end_) {
    data_.erase(data_.begin(), data_.begin() + (p - base_));
    base_ = p;
    offset_ = -static_cast<ptrdiff_t>(base_);
    return static_cast<int64_t>(given);
  }
  // As FillTo does: until `want` are out or none come.
  const size_t room = static_cast<size_t>(kMaxPosition - end_);
  while (given < want && given < room) {
    const size_t got = ProduceRuns(std::min(want, room) - given, sink, context);
    if (got == 0) break;
    given += got;
  }
  // Nothing is kept: the buffer starts where the reader now stands.
  data_.clear();
  base_ = end_ = static_cast<LONG>(static_cast<int64_t>(position) + static_cast<int64_t>(given));
  offset_ = -static_cast<ptrdiff_t>(base_);
  return static_cast<int64_t>(given);
}

std::shared_ptr<SourceBuffer> SourceBuffer::Over(Ref<IEnumFloatEx> source) {
  LONG base = 0;
  if (source && FAILED(source->GetPosition(&base))) base = 0;
  if (base < 0) base = 0;
  return std::make_shared<SourceBuffer>(std::move(source), base);
}

SourceBuffer::SourceBuffer(Ref<IEnumFloatEx> source, LONG base) : ValueBuffer(base), source_(std::move(source)) {
  // The host's reader hands out its samples vector's values from its position on; a reader
  // positioned elsewhere than `base` is read through its interface.
  auto* reader = dynamic_cast<HostDataReader*>(source_.get());
  LONG at = -1;
  if (reader && reader->samples() && SUCCEEDED(reader->GetPosition(&at)) && at == base) {
    reader_ = reader;
    samples_ = reader->samples();  // held here too: what has been read stays readable
    ReadInPlace(samples_.get());
  }
}

LONG SourceBuffer::Available() { return reader_ ? reader_->ReadableEnd() : end(); }

std::shared_ptr<const std::vector<float>> SourceBuffer::Resident(LONG* end) const {
  if (!reader_ || reader_->Growing()) return nullptr;
  *end = reader_->ReadableEnd();
  return samples_;
}

void SourceBuffer::Produce(size_t want, std::vector<float>& out) {
  if (!source_ || reader_) return;
  size_t before = out.size();
  out.resize(before + want);
  ULONG count = 0;
  HRESULT hr = source_->Next(static_cast<ULONG>(want), out.data() + before, &count);
  if (FAILED(hr)) count = 0;
  count = std::min<ULONG>(count, static_cast<ULONG>(want));
  out.resize(before + count);
}

bool SourceBuffer::MayGrow() {
  // In place, the reader stands where the buffer ends: what its HasMore would answer there.
  if (reader_) return end() < reader_->ReadableEnd() || reader_->MayGrow();
  VARIANT_BOOL more = VARIANT_FALSE;
  return source_ && SUCCEEDED(source_->HasMore(&more)) && more != VARIANT_FALSE;
}

HRESULT ValueCursor::Next(ULONG maxValues, float* values, ULONG* count) {
  if (!count) return E_POINTER;
  *count = 0;
  if (maxValues == 0) return S_OK;
  if (!values) return E_POINTER;
  if (!buffer) return S_FALSE;
  LONG end = buffer->FillTo(static_cast<int64_t>(position) + maxValues);
  LONG from = std::max(position, buffer->base());
  ULONG n = end > from ? std::min<ULONG>(maxValues, static_cast<ULONG>(end - from)) : 0;
  if (from != position) n = 0;  // a position before the first value: nothing to hand out
  if (n) std::memcpy(values, buffer->Data(position), n * sizeof(float));
  position += static_cast<LONG>(n);
  *count = n;
  return n == maxValues ? S_OK : S_FALSE;
}

void ValueCursor::MoveTo(LONG target) {
  if (!buffer) {
    position = target;
    return;
  }
  if (target < buffer->base()) target = buffer->base();
  if (target > buffer->end()) target = std::min(target, buffer->FillTo(target));
  position = target;
}

HRESULT ValueCursor::Skip(LONG n, LONG* skipped) {
  LONG old = position;
  int64_t target = static_cast<int64_t>(position) + n;
  target = std::clamp<int64_t>(target, 0, kMaxPosition);
  MoveTo(static_cast<LONG>(target));
  LONG moved = position - old;
  if (skipped) *skipped = moved;
  return moved == n ? S_OK : S_FALSE;
}

HRESULT ValueCursor::HasMore(VARIANT_BOOL* more) {
  if (!more) return E_POINTER;
  bool any = buffer && position >= buffer->base() && buffer->FillTo(static_cast<int64_t>(position) + 1) > position;
  // At the end of what has come so far, more may still come.
  if (!any && buffer && position == buffer->end()) any = buffer->MayGrow();
  *more = any ? VARIANT_TRUE : static_cast<VARIANT_BOOL>(VARIANT_FALSE);
  return S_OK;
}

ValueStream::ValueStream(std::shared_ptr<ValueBuffer> buffer, LONG position) : Tracked("ChannelStream") {
  cursor_.buffer = std::move(buffer);
  cursor_.position = position;
}

HRESULT ValueStream::Clone(IEnumFloatEx** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    *copy = new ValueStream(cursor_.buffer, cursor_.position);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT ValueStream::Skip(LONG n, LONG* skipped) noexcept {
  try {
    return cursor_.Skip(n, skipped);
  } catch (...) {
    if (skipped) *skipped = 0;
    return E_OUTOFMEMORY;
  }
}

HRESULT ValueStream::GetPosition(LONG* position) noexcept {
  if (!position) return E_POINTER;
  *position = cursor_.position;
  return S_OK;
}

HRESULT ValueStream::HasMore(VARIANT_BOOL* more) noexcept {
  try {
    return cursor_.HasMore(more);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT ValueStream::GetScaling(CalcScaling* scaling) noexcept {
  if (!scaling) return E_POINTER;
  *scaling = kRecordScaling;
  return S_OK;
}

HRESULT ValueStream::Next(ULONG maxValues, float* values, ULONG* count) noexcept {
  try {
    return cursor_.Next(maxValues, values, count);
  } catch (...) {
    if (count) *count = 0;
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar::engine
