#pragma once
// The comments of a recording document, kept compactly: one 32-byte entry per comment and the
// texts packed one after another in large blocks that never move (so adding comments copies no
// text twice and leaves no half-empty buffer behind). A text of ASCII characters only (all the
// analysis writes) takes one byte a character; any other text keeps its characters as they are
// (4 bytes each), so that every text, whatever it holds, comes back exactly. Each text starts
// with a 4-byte word: its length and whether it is wide. Entries are kept in order of position
// (record, then sample), entries at one position in the order they were added.
//
// The COM comment objects the document hands out are made from entries when they are asked for;
// the store itself holds no object per comment.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "quellmar/kymartypes.h"

namespace quellmar {

class CommentStore {
 public:
  struct Entry {
    LONG id;
    LONG channel;
    KymarRecordPosition position;
    DWORD owner;
    COLORREF color;
    const char* text;  // the text's word, then its characters

    uint32_t length() const { return Word() >> 1; }
    // The text is kept as wchar_t units, else as ASCII bytes.
    bool wide() const { return (Word() & 1) != 0; }
    uint32_t Word() const {
      uint32_t w;
      std::memcpy(&w, text, sizeof w);
      return w;
    }
  };

  size_t size() const { return entries_.size(); }
  bool empty() const { return entries_.empty(); }
  const Entry& operator[](size_t i) const { return entries_[i]; }
  const Entry* begin() const { return entries_.begin(); }
  const Entry* end() const { return entries_.end(); }

  // The entries of `record` whose sample lies in [first, last], as the index range [begin, end).
  std::pair<size_t, size_t> Within(LONG record, int64_t first, int64_t last) const;

  // How a text handed to Add ends: where its view ends, or at its first NUL if it holds one.
  enum class TextEnd { kView, kFirstNul };
  // Adds a comment after every one at or before its position.
  void Add(LONG id, LONG channel, KymarRecordPosition position, DWORD owner, COLORREF color, std::wstring_view text,
           TextEnd end = TextEnd::kView);

  // The text of an entry, into `out` (replacing what it held).
  static void TextOf(const Entry& e, std::wstring& out);
  static std::wstring TextOf(const Entry& e) {
    std::wstring out;
    TextOf(e, out);
    return out;
  }
  // The text as bytes when it is ASCII (then also its UTF-8 form); empty for a wide text.
  static std::string_view AsciiOf(const Entry& e) {
    return e.wide() ? std::string_view() : std::string_view(e.text + sizeof(uint32_t), e.length());
  }

  // Removes the entries `match` answers true for; how many went.
  template <class Match>
  size_t RemoveIf(Match&& match) {
    const size_t before = entries_.size();
    size_t kept = 0;
    for (size_t i = 0; i < entries_.size(); ++i) {
      if (match(entries_[i])) {
        const size_t bytes = BytesOf(entries_[i]);
        live_bytes_ -= bytes;
        dead_bytes_ += bytes;
        continue;
      }
      if (kept != i) entries_[kept] = entries_[i];
      ++kept;
    }
    entries_.resize(kept);
    if (kept != before) Compact();
    return before - kept;
  }

  // Moves the comments of records at or after `first` by `by` records (their order stays).
  void ShiftRecords(LONG first, LONG by) {
    for (Entry& e : entries_)
      if (e.position.record >= first) e.position.record += by;
  }

  void clear();

  // Gives back the room of the entry list beyond its entries when that is more than a quarter of
  // them (the list grows by doubling; after a bulk of additions up to half of it is unused).
  void ShrinkToFit() noexcept {
    if (entries_.capacity() - entries_.size() <= entries_.size() / 4) return;
    entries_.shrink_to_fit();
  }
  size_t entry_capacity() const { return entries_.capacity(); }

  // Bytes of the text blocks (live texts and the room of removed ones not yet given back).
  size_t text_bytes() const { return block_bytes_; }

 private:
  // The entries, in one block of the C heap. Entries are plain values, so the block grows and
  // shrinks by reallocation: the allocator may move a large block's pages instead of copying
  // them, and gives back the end of a block in place, so that giving back the room left by a
  // batch of additions copies nothing.
  class EntryList {
    static_assert(std::is_trivially_copyable_v<Entry>, "entries are moved with memmove and realloc");

   public:
    EntryList() = default;
    EntryList(EntryList&& other) noexcept
        : data_(std::exchange(other.data_, nullptr)),
          size_(std::exchange(other.size_, 0)),
          capacity_(std::exchange(other.capacity_, 0)) {}
    EntryList& operator=(EntryList&& other) noexcept {
      if (this != &other) {
        std::free(data_);
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
      }
      return *this;
    }
    EntryList(const EntryList&) = delete;
    EntryList& operator=(const EntryList&) = delete;
    ~EntryList() { std::free(data_); }

    size_t size() const noexcept { return size_; }
    size_t capacity() const noexcept { return capacity_; }
    bool empty() const noexcept { return size_ == 0; }
    Entry& operator[](size_t i) noexcept { return data_[i]; }
    const Entry& operator[](size_t i) const noexcept { return data_[i]; }
    Entry* begin() noexcept { return data_; }
    Entry* end() noexcept { return data_ + size_; }
    const Entry* begin() const noexcept { return data_; }
    const Entry* end() const noexcept { return data_ + size_; }
    const Entry& back() const noexcept { return data_[size_ - 1]; }

    // Room for `count` entries; std::bad_alloc when there is none (the list stays as it was).
    void reserve(size_t count) {
      if (count <= capacity_) return;
      Resize(count);
    }
    // Within the capacity: neither allocates nor throws.
    void push_back(const Entry& e) noexcept { data_[size_++] = e; }
    void insert(Entry* at, const Entry& e) noexcept {
      std::memmove(at + 1, at, static_cast<size_t>(end() - at) * sizeof(Entry));
      *at = e;
      ++size_;
    }
    // Keeps the first `count` entries (no more than it holds).
    void resize(size_t count) noexcept { size_ = count < size_ ? count : size_; }
    void clear() noexcept { size_ = 0; }
    // Gives back the room beyond the entries; without memory for that, the room stays.
    void shrink_to_fit() noexcept {
      if (capacity_ == size_) return;
      if (size_ == 0) {
        std::free(data_);
        data_ = nullptr;
        capacity_ = 0;
        return;
      }
      try {
        Resize(size_);
      } catch (const std::bad_alloc&) {
      }
    }

   private:
    void Resize(size_t count) {
      if (count > SIZE_MAX / sizeof(Entry)) throw std::bad_alloc();
      void* moved = std::realloc(data_, count * sizeof(Entry));
      if (!moved) throw std::bad_alloc();
      data_ = static_cast<Entry*>(moved);
      capacity_ = count;
    }
    Entry* data_ = nullptr;
    size_t size_ = 0;
    size_t capacity_ = 0;
  };

  struct Block {
    std::unique_ptr<char[]> bytes;
    size_t size;
  };
  static size_t BytesOf(const Entry& e) {
    return sizeof(uint32_t) + (e.wide() ? size_t{e.length()} * sizeof(wchar_t) : e.length());
  }
  // Room for `bytes` more at the end of the last block (a new block when it is full).
  char* Room(size_t bytes);
  // Gives back the room of removed texts once it is more than the room of the kept ones.
  void Compact() noexcept;

  EntryList entries_;
  std::vector<Block> blocks_;
  size_t used_ = 0;         // bytes used of the last block
  size_t block_bytes_ = 0;  // bytes of all blocks
  size_t live_bytes_ = 0;   // bytes of the texts of entries_
  size_t dead_bytes_ = 0;   // bytes of the texts of removed entries, not yet given back
};

}  // namespace quellmar
