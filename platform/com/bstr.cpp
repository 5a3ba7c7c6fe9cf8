// BSTRs: a block of [4 bytes tag][4 bytes byte count][text][one NUL WCHAR], handed out as a
// pointer to the text. The tag lets SysFreeString refuse pointers that are not BSTRs.
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "pl/oleauto.h"

namespace {

constexpr uint32_t kTag = 0x42535452u;  // "BSTR"
constexpr size_t kHeader = 8;

std::atomic<long> g_live{0};

struct Header {
  uint32_t tag;
  uint32_t bytes;
};

Header* HeaderOf(BSTR b) { return reinterpret_cast<Header*>(reinterpret_cast<char*>(b) - kHeader); }

// Allocates a BSTR of `bytes` bytes of text, copied from `src` when given, zero-filled
// otherwise; the text is followed by NULs up to and including one whole WCHAR.
BSTR Allocate(const void* src, uint64_t bytes) {
  if (bytes > 0xFFFFFFF0u) return nullptr;  // must fit the 32-bit prefix, with room to round up
  uint64_t text = (bytes + sizeof(WCHAR) - 1) / sizeof(WCHAR) * sizeof(WCHAR) + sizeof(WCHAR);
  char* block = static_cast<char*>(std::malloc(kHeader + text));
  if (block == nullptr) return nullptr;
  auto* h = reinterpret_cast<Header*>(block);
  h->tag = kTag;
  h->bytes = static_cast<uint32_t>(bytes);
  char* body = block + kHeader;
  if (src != nullptr && bytes > 0) std::memcpy(body, src, bytes);
  else std::memset(body, 0, bytes);
  std::memset(body + bytes, 0, text - bytes);
  g_live.fetch_add(1, std::memory_order_relaxed);
  return reinterpret_cast<BSTR>(body);
}

}  // namespace

BSTR SysAllocString(const OLECHAR* psz) noexcept {
  if (psz == nullptr) return nullptr;
  return Allocate(psz, static_cast<uint64_t>(std::wcslen(psz)) * sizeof(WCHAR));
}

BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept {
  return Allocate(strIn, static_cast<uint64_t>(ui) * sizeof(WCHAR));
}

BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) noexcept { return Allocate(psz, len); }

void SysFreeString(BSTR bstrString) noexcept {
  if (bstrString == nullptr) return;
  Header* h = HeaderOf(bstrString);
  if (h->tag != kTag) {
    std::fputs("platform: SysFreeString of a pointer that is not a live BSTR\n", stderr);
    std::abort();
  }
  h->tag = 0;
  g_live.fetch_sub(1, std::memory_order_relaxed);
  std::free(h);
}

UINT SysStringLen(BSTR pbstr) noexcept {
  if (pbstr == nullptr) return 0;
  return HeaderOf(pbstr)->bytes / sizeof(WCHAR);
}

UINT SysStringByteLen(BSTR bstr) noexcept {
  if (bstr == nullptr) return 0;
  return HeaderOf(bstr)->bytes;
}

namespace pl::com {
long LiveBstrs() noexcept { return g_live.load(std::memory_order_relaxed); }
}  // namespace pl::com
