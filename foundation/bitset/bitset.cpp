/*
 * Stores a set of bits as 32-bit words plus a fill that answers for the bits past the stored
 * words, so a set may have endless ones. Bitset is a handle on a reference-counted BitsetRep:
 * copying a handle shares the representation, and Set and ClearAll first call EnsureOwn, which
 * copies a shared one. Growth replaces the representation by a longer clone. Whoever allocates a
 * representation must add the first reference, directly or through Install. A moved-from handle
 * has no representation and reads as empty.
 */
#include "foundation/bitset/bitset.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

namespace ORV {

// ---------------------------------------------------------------------------------------------
// BitsetRep

namespace {

// The header fields of any representation of the module's layout (GetKind 1), read without
// treating another implementation's object as this class.
struct LayoutFields {
  LONG refCount;
  uint32_t reserved;
  uint32_t wordCount;
  uint32_t fill;
};
// The fields are taken to follow a single vtable pointer, so this holds only for sets whose
// GetKind is ORVBITSET_KIND_MODULE.
const LayoutFields* FieldsOf(const IORVBitset* set) noexcept {
  return reinterpret_cast<const LayoutFields*>(reinterpret_cast<const unsigned char*>(set) + sizeof(void*));
}
const uint32_t* WordsOf(const IORVBitset* set) noexcept {
  return reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(set) + ORVBITSET_HEADER_BYTES);
}

}  // namespace

// Header and words share one block, with at least two words (64 bits) even when fewer are asked
// for.
BitsetRep* BitsetRep::Allocate(uint32_t words, uint32_t fill) {
  words = std::max<uint32_t>(words, 2);
  void* block = ::operator new(ORVBITSET_HEADER_BYTES + size_t{4} * words);
  BitsetRep* rep = new (block) BitsetRep(words, fill);
  std::fill_n(rep->Words(), words, fill);
  return rep;
}

// Allocate has already filled the whole block, so copying the old words leaves the added ones
// equal to the fill. Two words with fill 0xFFFFFFFF cloned to four gain two words of ones, and
// each bit reads as before.
BitsetRep* BitsetRep::Clone(uint32_t minimumWords) const {
  BitsetRep* rep = Allocate(std::max(minimumWords, wordCount_), fill_);
  std::memcpy(rep->Words(), Words(), size_t{4} * wordCount_);
  return rep;
}

// The count is a plain LONG in the fixed layout, so atomic_ref supplies the atomic access.
LONG BitsetRep::RefCount() const noexcept {
  return std::atomic_ref<const LONG>(refCount_).load(std::memory_order_acquire);
}

HRESULT BitsetRep::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (ppv == nullptr) return E_POINTER;
  if (riid == IID_IUnknown || riid == IID_IORVBitset) {
    *ppv = static_cast<IORVBitset*>(this);
    AddRef();
    return S_OK;
  }
  *ppv = nullptr;
  return E_NOINTERFACE;
}

ULONG BitsetRep::AddRef() noexcept {
  return static_cast<ULONG>(std::atomic_ref<LONG>(refCount_).fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG BitsetRep::Release() noexcept {
  // The result is kept in a local because the object is gone after Destroy.
  const LONG n = std::atomic_ref<LONG>(refCount_).fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) Destroy();
  return static_cast<ULONG>(n);
}

int32_t BitsetRep::GetKind() noexcept { return ORVBITSET_KIND_MODULE; }

// Serves a representation that nobody holds a reference to; a counted one is left to Release.
HRESULT BitsetRep::DeleteIfUnshared() noexcept {
  if (RefCount() != 0) return E_FAIL;
  Destroy();
  return S_OK;
}

HRESULT BitsetRep::GetWordCount(uint32_t* count) noexcept {
  if (count == nullptr) return E_POINTER;
  *count = wordCount_;
  return S_OK;
}

// Copies at most `maximum` words and answers S_FALSE when some were left out. With `maximum` 0,
// `words` may be null, so a caller can ask for the fill alone.
HRESULT BitsetRep::GetWords(uint32_t maximum, uint32_t* words, uint32_t* fill) noexcept {
  const uint32_t n = std::min(maximum, wordCount_);
  if (n > 0) {
    if (words == nullptr) return E_POINTER;
    std::memcpy(words, Words(), size_t{4} * n);
  }
  if (fill != nullptr) *fill = fill_;
  return n < wordCount_ ? S_FALSE : S_OK;
}

HRESULT BitsetRep::Clone(IORVBitset** out) noexcept {
  if (out == nullptr) return E_POINTER;
  *out = nullptr;
  try {
    // The const reference selects the word-count overload, since the interface's Clone is not
    // const.
    const BitsetRep& self = *this;
    BitsetRep* rep = self.Clone(uint32_t{0});
    rep->AddRef();
    *out = rep;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

// The block came from plain operator new with the words behind the object, so destructor and
// deallocation are called separately to match Allocate.
void BitsetRep::Destroy() noexcept {
  this->~BitsetRep();
  ::operator delete(static_cast<void*>(this));
}

// ---------------------------------------------------------------------------------------------
// Bitset

Bitset::Bitset() : rep_(BitsetRep::Allocate(2, 0)) { rep_->AddRef(); }

Bitset::Bitset(IORVBitset* source) : rep_(CopyRep(source)) { rep_->AddRef(); }

Bitset::Bitset(const Bitset& other) noexcept : rep_(other.rep_) {
  if (rep_) rep_->AddRef();
}

Bitset::Bitset(Bitset&& other) noexcept : rep_(other.rep_) { other.rep_ = nullptr; }

Bitset& Bitset::operator=(const Bitset& other) noexcept {
  Install(other.rep_);
  return *this;
}

Bitset& Bitset::operator=(Bitset&& other) noexcept {
  if (this != &other) {
    Release();
    rep_ = other.rep_;
    other.rep_ = nullptr;
  }
  return *this;
}

Bitset::~Bitset() { Release(); }

// Makes a new representation without adding a reference. A module set is copied straight from its
// memory; another kind goes through the interface, and if its words cannot be had the result is an
// empty set.
BitsetRep* Bitset::CopyRep(IORVBitset* source) {
  if (source == nullptr) return BitsetRep::Allocate(2, 0);
  if (source->GetKind() == ORVBITSET_KIND_MODULE) {
    const LayoutFields* f = FieldsOf(source);
    BitsetRep* rep = BitsetRep::Allocate(f->wordCount, f->fill);
    std::memcpy(rep->Words(), WordsOf(source), size_t{4} * f->wordCount);
    return rep;
  }
  uint32_t count = 0;
  // A count of zero still gives a usable representation, since Allocate raises it to two words.
  if (FAILED(source->GetWordCount(&count))) count = 0;
  BitsetRep* rep = BitsetRep::Allocate(count, 0);
  uint32_t fill = 0;
  if (FAILED(source->GetWords(count, rep->Words(), &fill))) {
    // A failed call may have written some of the words, so all are cleared.
    std::fill_n(rep->Words(), rep->WordCount(), 0u);
    fill = 0;
  }
  // Words a short answer left out take the fill, as bits beyond the stored words do.
  rep->SetFill(fill != 0 ? 0xFFFFFFFFu : 0u);
  return rep;
}

// The new reference is taken before the old one is dropped, so installing the representation
// already held cannot destroy it.
void Bitset::Install(BitsetRep* rep) noexcept {
  if (rep) rep->AddRef();
  BitsetRep* old = rep_;
  rep_ = rep;
  if (old) old->Release();
}

void Bitset::MakeUnique() {
  BitsetRep* copy = rep_ ? CopyRep(rep_) : BitsetRep::Allocate(2, 0);
  Install(copy);
}

void Bitset::Release() noexcept {
  BitsetRep* old = rep_;
  rep_ = nullptr;
  if (old) old->Release();
}

// Must run before words or fill are changed: a count above 1 means another holder would see the
// change. It also gives a moved-from handle a new empty representation.
void Bitset::EnsureOwn() {
  if (rep_ == nullptr || rep_->RefCount() > 1) MakeUnique();
}

// Needs a non-null rep_, which EnsureOwn provides in Set.
void Bitset::GrowTo(uint32_t words) { Install(rep_->Clone(words)); }

uint32_t Bitset::Word(uint32_t index) const noexcept {
  if (rep_ == nullptr) return 0;
  return index < rep_->WordCount() ? rep_->Words()[index] : rep_->Fill();
}

void Bitset::Set(int32_t bit, bool value) {
  if (bit < 0) return;
  EnsureOwn();
  const uint32_t word = static_cast<uint32_t>(bit) / 32;
  if (word >= rep_->WordCount()) {
    // A bit past the stored words already has the fill's value, so storing that value needs no
    // growth. With two words and fill 0, clearing bit 70 stops here, while setting it grows to
    // three words and sets bit 6 of word 2.
    if ((rep_->Fill() != 0) == value) return;
    GrowTo(word + 1);
  }
  const uint32_t mask = 1u << (static_cast<uint32_t>(bit) % 32);
  if (value)
    rep_->Words()[word] |= mask;
  else
    rep_->Words()[word] &= ~mask;
}

bool Bitset::Test(int32_t bit) const noexcept {
  if (bit < 0 || rep_ == nullptr) return false;
  return (Word(static_cast<uint32_t>(bit) / 32) >> (static_cast<uint32_t>(bit) % 32)) & 1u;
}

void Bitset::ClearAll() {
  EnsureOwn();
  std::fill_n(rep_->Words(), rep_->WordCount(), 0u);
  // The fill must go too, or the bits past the stored words would stay set.
  rep_->SetFill(0);
}

int32_t Bitset::LowestBit() const noexcept {
  if (rep_ == nullptr) return -1;
  const uint32_t* w = rep_->Words();
  for (uint32_t i = 0; i < rep_->WordCount(); ++i)
    if (w[i] != 0) return static_cast<int32_t>(i * 32 + static_cast<uint32_t>(__builtin_ctz(w[i])));
  // With no stored bit set, the first bit covered by the fill is the lowest: 64 for two zero
  // words.
  return rep_->Fill() != 0 ? static_cast<int32_t>(rep_->WordCount() * 32) : -1;
}

// Answers one past the highest set bit: a lone bit 5 has 26 leading zeros, giving 32 - 26 = 6. 0
// means empty, and -1 means the fill sets bits without end.
int32_t Bitset::HighestBit() const noexcept {
  if (rep_ == nullptr) return 0;
  if (rep_->Fill() != 0) return -1;
  const uint32_t* w = rep_->Words();
  for (uint32_t i = rep_->WordCount(); i-- > 0;)
    if (w[i] != 0) return static_cast<int32_t>(i * 32 + 32 - static_cast<uint32_t>(__builtin_clz(w[i])));
  return 0;
}

// Sets the bits from first to last inclusive, clipped to the stored words without growing. The
// caller must already hold an unshared representation, as EnsureOwn is not called here. Bits 30 to
// 33 give mask 0xC0000000 in word 0 and 0x3 in word 1.
void Bitset::SetRangeInStoredWords(uint32_t first, uint32_t last) noexcept {
  const uint32_t limit = rep_->WordCount() * 32;
  if (first >= limit) return;
  last = std::min(last, limit - 1);
  uint32_t* w = rep_->Words();
  while (first <= last) {
    const uint32_t word = first / 32;
    const uint32_t lo = first % 32;
    const uint32_t hi = (word == last / 32) ? last % 32 : 31;
    // Shifting a 32-bit value by 32 is undefined, so hi 31 takes the full mask directly.
    const uint32_t mask = (hi == 31 ? 0xFFFFFFFFu : ((1u << (hi + 1)) - 1)) & ~((1u << lo) - 1);
    w[word] |= mask;
    if (word == last / 32) break;
    first = (word + 1) * 32;
  }
}

}  // namespace ORV
