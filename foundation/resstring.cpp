#include "foundation/resstring.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <cwchar>
#include <new>

namespace ORV {

namespace {

constinit std::atomic<ApplicationLanguageSource> g_languageSource{nullptr};

// Locates entry `index` (0 to 15) of a string-table block: a sequence of 16 entries, each a
// 16-bit count c followed by c UTF-16 units, little-endian. Entries are skipped by their
// counts, never past the block's size. False when the block is too short for the entry.
bool LocateEntry(const uint8_t* data, size_t size, unsigned index, const uint8_t** units, size_t* count) {
  size_t pos = 0;
  for (unsigned i = 0;; ++i) {
    if (size - pos < 2) return false;
    const size_t c = static_cast<size_t>(data[pos]) | (static_cast<size_t>(data[pos + 1]) << 8);
    pos += 2;
    if (c > (size - pos) / 2) return false;
    if (i == index) {
      *units = data + pos;
      *count = c;
      return true;
    }
    pos += 2 * c;
  }
}

// The text of the entry in the block `found`, or false when there is none or it is empty.
bool ReadEntry(HMODULE module, HRSRC found, unsigned index, String* out) {
  if (!found) return false;
  HGLOBAL loaded = LoadResource(module, found);
  const auto* data = static_cast<const uint8_t*>(LockResource(loaded));
  const DWORD size = SizeofResource(module, found);
  if (!data || size == 0) return false;
  const uint8_t* units = nullptr;
  size_t count = 0;
  if (!LocateEntry(data, size, index, &units, &count) || count == 0) return false;
  const std::wstring text = pl::utf16::DecodeFrom(count, [&](size_t i) {
    return static_cast<uint32_t>(units[2 * i]) | (static_cast<uint32_t>(units[2 * i + 1]) << 8);
  });
  // A new string of capacity max(8, c + 1) holding the characters and a terminator.
  String s;
  s.ClearAndReserve(text.size() + 1);
  s.AppendText(text.c_str());
  *out = std::move(s);
  return true;
}

}  // namespace

void SetApplicationLanguageSource(ApplicationLanguageSource source) noexcept {
  g_languageSource.store(source, std::memory_order_release);
}

String LoadResString(HMODULE module, UINT id, bool brand) {
  if (id == 0) return String();
  LPWSTR block = MAKEINTRESOURCEW(id / 16 + 1);
  const unsigned index = id % 16;
  String text;
  bool found = false;
  LANGID language = 0;
  ApplicationLanguageSource source = g_languageSource.load(std::memory_order_acquire);
  if (source && source(&language)) {
    found = ReadEntry(module, FindResourceExW(module, RT_STRING, block, language), index, &text);
  }
  if (!found) found = ReadEntry(module, FindResourceW(module, block, RT_STRING), index, &text);
  if (!found) return String();
  if (brand) ApplyBranding(text);
  return text;
}

void ApplyBranding(String& text) {
  const BrandingTable& table = BrandingTable::Instance();
  for (uint32_t p = 0; p < table.Count(); ++p) {
    const String& pattern = table[p].pattern;
    const String& replacement = table[p].replacement;
    if (pattern.IsEmpty()) continue;
    size_t from = 0;
    for (;;) {
      const WCHAR* start = text.c_str();
      if (from > text.Length()) break;
      const WCHAR* hit = std::wcsstr(start + from, pattern.c_str());
      if (!hit) break;
      const size_t at = static_cast<size_t>(hit - start);
      text.Replace(at, pattern.Length(), replacement);
      from = at + replacement.Length();  // resume right after the inserted replacement
    }
  }
}

}  // namespace ORV

const BrandingTable& BrandingTable::Instance() {
  // Built on first use and kept for the life of the process (the module is never unloaded).
  static const BrandingTable* const table = [] {
    auto* t = new BrandingTable();
    t->Build(nullptr);
    return t;
  }();
  return *table;
}

void BrandingTable::Build(HMODULE) {
  Add(L"VEVIZIDAZIZORAV", L"Quellmar");
  Add(L"KYMAR", L"Quellmar");
  Add(L"VANTROCK", L"Vantrock");
  Add(L"OEM", L"Orvendaltrics");
}

void BrandingTable::Add(const ORV::String& pattern, const ORV::String& replacement) {
  if (count_ >= capacity_) {
    const uint32_t grown = std::max<uint32_t>(4, capacity_ + capacity_ / 2);
    auto* block = static_cast<Pair*>(::operator new(sizeof(Pair) * grown));
    for (uint32_t i = 0; i < count_; ++i) {
      new (&block[i]) Pair(std::move(pairs_[i]));
      pairs_[i].~Pair();
    }
    ::operator delete(pairs_);
    pairs_ = block;
    capacity_ = grown;
  }
  new (&pairs_[count_]) Pair{pattern, replacement};
  ++count_;
}
