/*
 * Answers the COM calls on the objects that a recording document hands out, mostly from values
 * each object holds itself. A data reader shares ownership of a sample vector and moves its own
 * cursor over it, while a record object holds just a key and asks the document for the record at
 * each call. Bit sets keep explicit words plus a fill word that stands for all numbers beyond
 * them. Required out pointers are checked before they are written, and S_FALSE marks an answer
 * that is short or has no data.
 */
#include "objects.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "recording_document.h"

namespace quellmar {

namespace {
// Backs the plain getters: the value is worked out before the call, and a null out pointer turns
// into E_POINTER with nothing written.
template <class T>
HRESULT Store(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}
HRESULT StoreString(IORVString** out, const std::wstring& text) {
  if (!out) return E_POINTER;
  *out = NewHostString(text);
  return S_OK;
}
}  // namespace

// ---------------------------------------------------------------------------------------------
// Comments

HRESULT HostComment::GetPosition(KymarRecordPosition* position) noexcept { return Store(position, position_); }
HRESULT HostComment::GetChannel(LONG* channel) noexcept { return Store(channel, channel_); }
HRESULT HostComment::GetOwner(DWORD* owner) noexcept { return Store(owner, owner_); }
HRESULT HostComment::GetColor(COLORREF* color) noexcept { return Store(color, color_); }
HRESULT HostComment::GetText(IORVString** text) noexcept { return StoreString(text, text_); }
HRESULT HostComment::GetId(LONG* id) noexcept { return Store(id, id_); }

HRESULT HostCommentArray::GetCount(LONG* count) noexcept { return Store(count, static_cast<LONG>(items_.size())); }

HRESULT HostCommentArray::GetItem(LONG index, IKymarComment** comment) noexcept {
  if (!comment) return E_POINTER;
  *comment = nullptr;
  // The out pointer is already null here, so a bad index leaves the caller nothing to release. On
  // success the caller gets a reference of its own, which outlives the array's.
  if (index < 0 || static_cast<size_t>(index) >= items_.size()) return E_INVALIDARG;
  *comment = items_[static_cast<size_t>(index)].get();
  (*comment)->AddRef();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Readers

HRESULT HostDataReader::Clone(IEnumFloatEx** copy) noexcept {
  // The copy starts at this reader's current position and shares the samples and the growing flag,
  // so no samples are copied; from then on the two cursors move independently.
  return Guarded([&]() -> HRESULT {
    if (!copy) return E_POINTER;
    *copy = new HostDataReader(samples_, next_, stop_, growing_);
    return S_OK;
  });
}

HRESULT HostDataReader::Skip(LONG n, LONG* skipped) noexcept {
  // The sum is formed in 64 bits so that a large n cannot overflow LONG. At position 90 with 100
  // samples readable, Skip(20) stops at 100, reports 10 and returns S_FALSE; Skip(-95) stops at 0
  // and reports -90.
  LONG target = static_cast<LONG>(std::clamp<int64_t>(static_cast<int64_t>(next_) + n, 0, End()));
  if (skipped) *skipped = target - next_;
  bool all = static_cast<int64_t>(target) - next_ == n;
  next_ = target;
  return all ? S_OK : S_FALSE;
}

HRESULT HostDataReader::GetPosition(LONG* position) noexcept { return Store(position, next_); }

HRESULT HostDataReader::HasMore(VARIANT_BOOL* more) noexcept {
  return Store(more, next_ < End() || MayGrow() ? VARIANT_TRUE : static_cast<VARIANT_BOOL>(VARIANT_FALSE));
}

HRESULT HostDataReader::GetScaling(CalcScaling* scaling) noexcept { return Store(scaling, CalcScaling{1, 1, 0.0}); }

HRESULT HostDataReader::Next(ULONG maxValues, float* values, ULONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = 0;
  if (maxValues > 0 && !values) return E_POINTER;
  // The cursor can lie beyond End(), which is 0 once the samples are released; without the floor
  // at zero, the negative difference would become a huge unsigned count.
  ULONG n = static_cast<ULONG>(std::max<LONG>(0, End() - next_));
  n = std::min(n, maxValues);
  if (n > 0) std::memcpy(values, samples_->data() + next_, static_cast<size_t>(n) * sizeof(float));
  next_ += static_cast<LONG>(n);
  *count = n;
  // S_FALSE is not a final end while the record grows: HasMore can still answer VARIANT_TRUE, and
  // a later call can deliver the samples appended since.
  return n == maxValues ? S_OK : S_FALSE;
}

// ---------------------------------------------------------------------------------------------
// Units and channels

HRESULT HostChannelUnits::GetScale(double* scale) noexcept { return Store(scale, scale_); }

HRESULT HostChannelUnits::GetUnitInfo(IORVString** text, KymarUnitInfo* info) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text || !info) return E_POINTER;
    *text = NewHostString(text_);
    info->valid = 1;
    info->prefix = prefix_;
    return S_OK;
  });
}

HRESULT HostChannel::GetIndex(LONG* channel) noexcept { return Store(channel, index_); }
HRESULT HostChannel::GetTitle(IORVString** title) noexcept { return StoreString(title, title_); }
HRESULT HostChannel::GetUnitsText(IORVString** units) noexcept { return StoreString(units, units_); }

// Builds a new set at each call, so a caller that changes or drops it does not touch the channel's
// own list. Detach passes the reference on to the caller instead of releasing it here.
HRESULT HostChannel::GetSources(IORVBitset** sources) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!sources) return E_POINTER;
    *sources = HostBitset::Of(sources_).Detach();
    return S_OK;
  });
}

// ---------------------------------------------------------------------------------------------
// Bit sets

HostBitset::HostBitset(std::vector<uint32_t> words, uint32_t fill)
    : Tracked("Bitset"), words_(std::move(words)), fill_(fill) {
  // Padding with the fill keeps the membership unchanged: given one word and a fill of all ones,
  // 32 to 63 were members through the fill and now are through the second word.
  if (words_.size() < 2) words_.resize(2, fill_);
}

// Member 37 sets bit 5 of word 1, and member 70 first grows the set to three words. Negative
// members are skipped, duplicates set the same bit again, and the zero fill keeps the set bounded.
Ref<HostBitset> HostBitset::Of(const std::vector<LONG>& members) {
  std::vector<uint32_t> words(2, 0);
  for (LONG m : members) {
    if (m < 0) continue;
    size_t w = static_cast<size_t>(m) / 32;
    if (w >= words.size()) words.resize(w + 1, 0);
    words[w] |= 1u << (static_cast<uint32_t>(m) % 32);
  }
  return Ref<HostBitset>::Adopt(new HostBitset(std::move(words), 0));
}

// Returns the members in ascending order; a null set, a failing call or a limit of zero or less
// gives an empty list.
std::vector<LONG> HostBitset::Members(IORVBitset* set, LONG limit) {
  std::vector<LONG> out;
  if (!set) return out;
  uint32_t count = 0;
  if (FAILED(set->GetWordCount(&count))) return out;
  // A set larger than any channel number the caller asks about is read only as far as needed.
  uint32_t needed = static_cast<uint32_t>((static_cast<int64_t>(std::max<LONG>(limit, 0)) + 31) / 32);
  uint32_t take = std::min(count, needed);
  // At least one word is allocated so that GetWords gets a real pointer even when no words are to
  // be read.
  std::vector<uint32_t> words(std::max<uint32_t>(take, 1), 0);
  uint32_t fill = 0;
  // S_FALSE passes this test, as it must: HostBitset returns it when asked for fewer words than it
  // has.
  if (FAILED(set->GetWords(take, words.data(), &fill))) return out;
  for (LONG i = 0; i < limit; ++i) {
    uint32_t w = static_cast<uint32_t>(i) / 32;
    // With limit 40 two words are needed; if the set has just one, 32 to 39 are decided by the
    // fill.
    uint32_t word = w < take ? words[w] : fill;
    if (word & (1u << (static_cast<uint32_t>(i) % 32))) out.push_back(i);
  }
  return out;
}

HRESULT HostBitset::DeleteIfUnshared() noexcept { return RefCount() == 0 ? S_OK : E_FAIL; }

HRESULT HostBitset::GetWordCount(uint32_t* count) noexcept { return Store(count, static_cast<uint32_t>(words_.size())); }

// A caller may pass a maximum of 0 with null words to fetch the fill alone. S_FALSE says that the
// set has more words than were copied.
HRESULT HostBitset::GetWords(uint32_t maximum, uint32_t* words, uint32_t* fill) noexcept {
  uint32_t n = std::min<uint32_t>(maximum, static_cast<uint32_t>(words_.size()));
  if (n > 0 && !words) return E_POINTER;
  if (n > 0) std::memcpy(words, words_.data(), n * sizeof(uint32_t));
  if (fill) *fill = fill_;
  return n < words_.size() ? S_FALSE : S_OK;
}

HRESULT HostBitset::Clone(IORVBitset** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return E_POINTER;
    *out = new HostBitset(words_, fill_);
    return S_OK;
  });
}

void HostBitset::Destroy() noexcept {
  // The host's sets are counted objects: destroying one drops the references still held.
  while (RefCount() > 0) ReleaseTracked();
}

// ---------------------------------------------------------------------------------------------
// Record objects

HRESULT HostRecordObject::GetIndex(LONG* record) noexcept {
  if (!record) return E_POINTER;
  if (!document_) return E_UNEXPECTED;
  *record = document_->IndexOfKey(key_);
  return *record < 0 ? E_UNEXPECTED : S_OK;
}

HRESULT HostRecordObject::GetLength(LONG* samples) noexcept {
  if (!samples) return E_POINTER;
  if (!document_) return E_UNEXPECTED;
  // The record's index is looked up from the key at each call, and a negative result means the
  // document no longer has that record.
  LONG r = document_->IndexOfKey(key_);
  if (r < 0) return E_UNEXPECTED;
  *samples = document_->RecordAt(r)->Length();
  return S_OK;
}

HRESULT HostRecordObject::GetChannelExtremes(LONG, LONG channel, LONG kind, KymarValueRange* range) noexcept {
  if (!range) return E_POINTER;
  if (!document_) return E_UNEXPECTED;
  LONG r = document_->IndexOfKey(key_);
  if (r < 0) return E_UNEXPECTED;
  if (channel < 0 || channel >= document_->channel_count()) return E_INVALIDARG;
  const RecordingDocument::Record* rec = document_->RecordAt(r);
  if (!rec->HasData(channel)) return S_FALSE;
  double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
  if (!rec->FiniteExtremes(channel, &lo, &hi)) return S_FALSE;
  // Kind 2: in the channel's raw steps, which its scaling turns back into values.
  KymarScaling scaling{1.0, 0.0};
  // This undoes value = (raw + offset) * factor: with factor 0.5 and offset 10, a high of 20
  // becomes 30. Without a scaling, or with a zero factor that cannot be divided by, the plain
  // values are returned.
  if (kind == KYMAR_EXTREMES_RAW && document_->ScalingOf(channel, &scaling) && scaling.factor != 0.0) {
    hi = hi / scaling.factor - scaling.offset;
    lo = lo / scaling.factor - scaling.offset;
  }
  // The highest value goes first and the lowest second.
  range->first = hi;
  range->second = lo;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// Memory streams

IUnknown* MemoryStream::QueryInterfaceImpl(REFIID iid) {
  // ISequentialStream is a base of IStream, so one pointer serves all three, and IUnknown gets the
  // same identity each time.
  if (iid == IID_IUnknown || iid == IID_IStream || iid == IID_ISequentialStream) return static_cast<IStream*>(this);
  return nullptr;
}

HRESULT MemoryStream::Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept {
  if (pcbRead) *pcbRead = 0;
  if (cb > 0 && !pv) return STG_E_INVALIDPOINTER;
  // Seek or a shrinking SetSize can leave the position past the end, where the unsigned
  // subtraction would wrap; such a read gets 0 bytes.
  uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  ULONG n = static_cast<ULONG>(std::min<uint64_t>(cb, left));
  if (n > 0) std::memcpy(pv, bytes_.data() + position_, n);
  position_ += n;
  if (pcbRead) *pcbRead = n;
  return n == cb ? S_OK : S_FALSE;
}

HRESULT MemoryStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept {
  if (pcbWritten) *pcbWritten = 0;
  if (cb == 0) return S_OK;
  if (!pv) return STG_E_INVALIDPOINTER;
  try {
    // Writing past the end fills the gap with zeros: 4 bytes at position 15 of a 10-byte stream
    // make it 19 long, with 10 to 14 zero. If memory runs out, the position stays put.
    if (position_ + cb > bytes_.size()) bytes_.resize(static_cast<size_t>(position_ + cb), 0);
  } catch (...) {
    return STG_E_MEDIUMFULL;
  }
  std::memcpy(bytes_.data() + position_, pv, cb);
  position_ += cb;
  if (pcbWritten) *pcbWritten = cb;
  return S_OK;
}

HRESULT MemoryStream::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept {
  int64_t base;
  switch (origin) {
    case STREAM_SEEK_SET: base = 0; break;
    case STREAM_SEEK_CUR: base = static_cast<int64_t>(position_); break;
    case STREAM_SEEK_END: base = static_cast<int64_t>(bytes_.size()); break;
    default: return STG_E_INVALIDFUNCTION;
  }
  int64_t target = base + move.QuadPart;
  // A target before the start is refused and the position kept. One past the end is accepted, and
  // the bytes grow only when something is written there.
  if (target < 0) return STG_E_INVALIDFUNCTION;
  position_ = static_cast<uint64_t>(target);
  if (position) position->QuadPart = position_;
  return S_OK;
}

HRESULT MemoryStream::SetSize(ULARGE_INTEGER size) noexcept {
  // Sizes above 2 GiB are refused before allocating. The position is not adjusted in either
  // direction.
  if (size.QuadPart > (1ull << 31)) return STG_E_MEDIUMFULL;
  try {
    bytes_.resize(static_cast<size_t>(size.QuadPart), 0);
  } catch (...) {
    return STG_E_MEDIUMFULL;
  }
  return S_OK;
}

HRESULT MemoryStream::CopyTo(IStream* stream, ULARGE_INTEGER cb, ULARGE_INTEGER* read, ULARGE_INTEGER* written) noexcept {
  if (!stream) return STG_E_INVALIDPOINTER;
  uint64_t left = position_ < bytes_.size() ? bytes_.size() - position_ : 0;
  uint64_t n = std::min<uint64_t>(cb.QuadPart, left);
  uint64_t done = 0;
  while (done < n) {
    // Goes out in pieces of at most 1 MiB, so 2.5 MiB takes three writes; a failed or short write
    // ends the copy.
    ULONG chunk = static_cast<ULONG>(std::min<uint64_t>(n - done, 1u << 20)), w = 0;
    HRESULT hr = stream->Write(bytes_.data() + position_ + done, chunk, &w);
    done += w;
    if (FAILED(hr) || w < chunk) break;
  }
  // The position advances by the full amount read, even if the target took less; the two counts
  // report the difference.
  position_ += n;
  if (read) read->QuadPart = n;
  if (written) written->QuadPart = done;
  return done == n ? S_OK : STG_E_MEDIUMFULL;
}

// Writes reach the bytes at once, so there is nothing to commit, and Revert leaves them as they
// are.
HRESULT MemoryStream::Commit(DWORD) noexcept { return S_OK; }
HRESULT MemoryStream::Revert() noexcept { return S_OK; }
HRESULT MemoryStream::LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return STG_E_INVALIDFUNCTION; }
HRESULT MemoryStream::UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept { return STG_E_INVALIDFUNCTION; }

HRESULT MemoryStream::Stat(STATSTG* stat, DWORD) noexcept {
  if (!stat) return STG_E_INVALIDPOINTER;
  *stat = STATSTG{};
  // The name stays null from the zeroed structure, whatever flags the caller passed.
  stat->type = STGTY_STREAM;
  stat->cbSize.QuadPart = bytes_.size();
  return S_OK;
}

HRESULT MemoryStream::Clone(IStream** out) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!out) return STG_E_INVALIDPOINTER;
    auto* copy = new MemoryStream(bytes_);
    // The copy has its own bytes and starts at the same position; later writes to one stream do
    // not show in the other.
    copy->position_ = position_;
    *out = copy;
    return S_OK;
  });
}

}  // namespace quellmar
