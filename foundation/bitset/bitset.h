#pragma once
// ORV::Bitset: the module's copy-on-write set of non-negative integers (channel indices,
// lanes, layers, pages). Bit i of a channel set stands for channel i + 1. Its representation,
// ORV::BitsetRep, is also the IORVBitset object handed to the host (layout in orvbitset.h).
//
// A set has a fill value for every bit beyond its stored words, so that it can hold all bits:
// LowestBit and HighestBit describe the members as [LowestBit, HighestBit), with HighestBit
// -1 for such an unbounded set.
//
// Text form (Parse): channel numbers and ranges separated by the user's list separator, such
// as "1,3-5", or any text that contains the all-channels word.
#include <cstdint>

#include <windows.h>

#include "foundation/bitset/orvbitset.h"
#include "foundation/orvstring.h"

namespace ORV {

class BitsetRep final : public IORVBitset {
 public:
  // A new representation of max(2, words) words of the fill value, reference count 0.
  static BitsetRep* Allocate(uint32_t words, uint32_t fill);
  // A new representation of max(2, minimumWords, word count) words with the same fill: the
  // words are copied and the added ones take the fill value. Reference count 0.
  BitsetRep* Clone(uint32_t minimumWords) const;

  uint32_t WordCount() const noexcept { return wordCount_; }
  uint32_t Fill() const noexcept { return fill_; }
  uint32_t* Words() noexcept { return reinterpret_cast<uint32_t*>(reinterpret_cast<unsigned char*>(this) + ORVBITSET_HEADER_BYTES); }
  const uint32_t* Words() const noexcept {
    return reinterpret_cast<const uint32_t*>(reinterpret_cast<const unsigned char*>(this) + ORVBITSET_HEADER_BYTES);
  }
  void SetFill(uint32_t fill) noexcept { fill_ = fill; }
  LONG RefCount() const noexcept;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  int32_t STDMETHODCALLTYPE GetKind() noexcept override;
  HRESULT STDMETHODCALLTYPE DeleteIfUnshared() noexcept override;
  HRESULT STDMETHODCALLTYPE GetWordCount(uint32_t* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetWords(uint32_t maximum, uint32_t* words, uint32_t* fill) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IORVBitset** out) noexcept override;
  void STDMETHODCALLTYPE Destroy() noexcept override;

 private:
  BitsetRep(uint32_t words, uint32_t fill) noexcept : wordCount_(words), fill_(fill) {}
  ~BitsetRep() = default;

  LONG refCount_ = 0;
  uint32_t reserved_ = 0;
  uint32_t wordCount_;
  uint32_t fill_;
};
static_assert(sizeof(BitsetRep) == ORVBITSET_HEADER_BYTES);

class Bitset {
 public:
  // The largest number the channel-list text accepts (see Parse).
  static constexpr uint32_t kMaxListNumber = 65536;

  // An empty set of 2 words, fill 0.
  Bitset();
  // A copy of any set (the host's, say); null gives an empty set.
  explicit Bitset(IORVBitset* source);
  Bitset(const Bitset& other) noexcept;
  Bitset(Bitset&& other) noexcept;
  Bitset& operator=(const Bitset& other) noexcept;
  Bitset& operator=(Bitset&& other) noexcept;
  ~Bitset();

  // A new representation (reference count 0) with the contents of any set: null gives an
  // empty 2-word set; the module's layout is cloned word for word; any other object is asked
  // for its words.
  static BitsetRep* CopyRep(IORVBitset* source);

  // Gives the set a representation of its own: a copy of the current one, whatever its count,
  // or a new empty one when the set has none.
  void MakeUnique();
  // Drops the reference; the set then has no representation (it reads as empty).
  void Release() noexcept;

  // Sets or clears one bit, growing the set to bit / 32 + 1 words when the bit lies beyond the
  // stored words and the fill differs from the value. A shared representation is copied
  // first. Negative bits are ignored.
  void Set(int32_t bit, bool value);
  // A bit beyond the stored words reads as the fill value; negative bits read as clear.
  bool Test(int32_t bit) const noexcept;
  // Clears every bit (and the fill).
  void ClearAll();

  // The lowest member; when no stored word has a bit set: word count x 32 if the fill is set,
  // else -1.
  int32_t LowestBit() const noexcept;
  // One more than the highest member; 0 for the empty set, -1 when the fill is set.
  int32_t HighestBit() const noexcept;

  // Parses the text form. Any text containing the all-channels word (compared without regard
  // to case) gives the full set; an empty allWords stands for the host's string 22033. An
  // empty word (the host has none) matches no text. Otherwise the text is read as
  //   list   := item (separator item)*     the user's list separator (LocaleInfo)
  //   item   := number "-" number | number
  //   number := decimal digits, value 0 to kMaxListNumber
  // without blanks. Number n gives bit |n - 1|; a range gives both end bits and every bit
  // strictly between them (only the ends when the first is not below the second). Parsing
  // stops at the first character that does not fit, or at a number above kMaxListNumber; what
  // was read before stays in the set.
  static Bitset Parse(const WCHAR* text, const String& allWords);
  // The same with a given list separator.
  static Bitset ParseWithSeparator(const WCHAR* text, const String& allWords, const WCHAR* separator);

  // The representation, to hand to the host as an IORVBitset argument (no reference added);
  // null after Release.
  BitsetRep* Rep() const noexcept { return rep_; }
  uint32_t WordCount() const noexcept { return rep_ ? rep_->WordCount() : 0; }
  uint32_t Fill() const noexcept { return rep_ ? rep_->Fill() : 0; }
  uint32_t Word(uint32_t index) const noexcept;

 private:
  friend class BitsetParser;
  void Install(BitsetRep* rep) noexcept;  // adds a reference to rep, drops the old one
  void EnsureOwn();                       // a representation held by this set alone
  void GrowTo(uint32_t words);
  void SetRangeInStoredWords(uint32_t first, uint32_t last) noexcept;  // inclusive

  BitsetRep* rep_;
};

}  // namespace ORV
