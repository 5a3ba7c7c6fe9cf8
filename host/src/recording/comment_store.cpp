#include "recording/comment_store.h"

#include <algorithm>
#include <limits>
#include <new>

namespace quellmar {

static_assert(sizeof(CommentStore::Entry) == 32, "a comment entry is 32 bytes");

namespace {

// Texts are packed into blocks of this size; a longer text gets a block of its own.
constexpr size_t kBlockBytes = size_t{1} << 20;
// The longest text a word can describe.
constexpr size_t kMaxLength = std::numeric_limits<uint32_t>::max() >> 1;

bool Before(const KymarRecordPosition& a, const KymarRecordPosition& b) {
  return a.record != b.record ? a.record < b.record : a.sample < b.sample;
}

}  // namespace

char* CommentStore::Room(size_t bytes) {
  if (blocks_.empty() || blocks_.back().size - used_ < bytes) {
    const size_t size = std::max(bytes, kBlockBytes);
    blocks_.push_back(Block{std::unique_ptr<char[]>(new char[size]), size});
    block_bytes_ += size;
    used_ = 0;
  }
  char* at = blocks_.back().bytes.get() + used_;
  used_ += bytes;
  return at;
}

std::pair<size_t, size_t> CommentStore::Within(LONG record, int64_t first, int64_t last) const {
  // Entries are in order of (record, sample); samples compared in 64 bits, so that bounds
  // beyond the LONG range need no clamping.
  auto below = [](const Entry& e, const std::pair<LONG, int64_t>& at) {
    return e.position.record != at.first ? e.position.record < at.first : int64_t{e.position.sample} < at.second;
  };
  auto atOrBelow = [](const std::pair<LONG, int64_t>& at, const Entry& e) {
    return at.first != e.position.record ? at.first < e.position.record : at.second < int64_t{e.position.sample};
  };
  if (last < first) return {0, 0};
  const auto b = std::lower_bound(entries_.begin(), entries_.end(), std::pair<LONG, int64_t>{record, first}, below);
  const auto e = std::upper_bound(b, entries_.end(), std::pair<LONG, int64_t>{record, last}, atOrBelow);
  return {static_cast<size_t>(b - entries_.begin()), static_cast<size_t>(e - entries_.begin())};
}

void CommentStore::Add(LONG id, LONG channel, KymarRecordPosition position, DWORD owner, COLORREF color,
                       std::wstring_view text, TextEnd end) {
  if (text.size() > kMaxLength) throw std::bad_alloc();
  // A character beyond ASCII has a bit above the seventh: one look at the bits of all of them
  // together (a loop without an early exit, which the compiler does many characters at a time),
  // which also sees whether there is a NUL among them.
  uint32_t bits = 0, nul = 0;
  for (wchar_t c : text) {
    bits |= static_cast<uint32_t>(c);
    nul |= c == L'\0' ? 1u : 0u;
  }
  if (nul && end == TextEnd::kFirstNul) {
    text = text.substr(0, text.find(L'\0'));
    bits = 0;
    for (wchar_t c : text) bits |= static_cast<uint32_t>(c);
  }
  const bool wide = bits >= 0x80;
  const uint32_t word = static_cast<uint32_t>(text.size()) << 1 | (wide ? 1u : 0u);
  const size_t bytes = sizeof word + (wide ? text.size() * sizeof(wchar_t) : text.size());
  // The entry's place first, so that a failure leaves no text behind.
  if (entries_.size() == entries_.capacity()) entries_.reserve(std::max<size_t>(64, entries_.size() * 2));
  char* at = Room(bytes);
  std::memcpy(at, &word, sizeof word);
  if (wide) {
    std::memcpy(at + sizeof word, text.data(), text.size() * sizeof(wchar_t));
  } else {
    char* out = at + sizeof word;
    for (wchar_t c : text) *out++ = static_cast<char>(c);
  }
  const Entry e{id, channel, position, owner, color, at};
  // Comments mostly come in position order: then the new one goes at the end.
  if (entries_.empty() || !Before(position, entries_.back().position)) {
    entries_.push_back(e);  // within the capacity reserved above: does not throw
  } else {
    auto place = std::upper_bound(entries_.begin(), entries_.end(), position,
                                  [](const KymarRecordPosition& p, const Entry& x) { return Before(p, x.position); });
    entries_.insert(place, e);  // within capacity: moves entries, does not allocate
  }
  live_bytes_ += bytes;
}

void CommentStore::TextOf(const Entry& e, std::wstring& out) {
  const char* p = e.text + sizeof(uint32_t);
  const uint32_t n = e.length();
  out.resize(n);
  if (e.wide()) {
    std::memcpy(out.data(), p, size_t{n} * sizeof(wchar_t));
  } else {
    wchar_t* w = out.data();
    for (uint32_t i = 0; i < n; ++i) w[i] = static_cast<unsigned char>(p[i]);
  }
}

void CommentStore::clear() {
  entries_.clear();
  entries_.shrink_to_fit();
  blocks_.clear();
  used_ = block_bytes_ = live_bytes_ = dead_bytes_ = 0;
}

void CommentStore::Compact() noexcept {
  if (entries_.empty()) {
    blocks_.clear();
    used_ = block_bytes_ = live_bytes_ = dead_bytes_ = 0;
    return;
  }
  if (dead_bytes_ <= live_bytes_) return;
  try {
    CommentStore kept;
    kept.entries_.reserve(entries_.size());
    for (const Entry& e : entries_) {
      const size_t bytes = BytesOf(e);
      char* at = kept.Room(bytes);
      std::memcpy(at, e.text, bytes);
      kept.entries_.push_back(Entry{e.id, e.channel, e.position, e.owner, e.color, at});
      kept.live_bytes_ += bytes;
    }
    *this = std::move(kept);
  } catch (const std::bad_alloc&) {
    // The room stays taken until a later removal.
  }
}

}  // namespace quellmar
