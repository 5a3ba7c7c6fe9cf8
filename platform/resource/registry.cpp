/*
 * Keeps a linked list of the process's resource images and answers lookups over it. RegisterImage
 * finds an image's load base and appends the image, and lookups then match it by that base.
 * ResolveModule turns a module handle into a base, MakeKey turns a type or name argument into a
 * Key, and Find takes both to pick an entry by language. EntryOf goes the other way, from a
 * resource handle back to an entry, by checking the address against the registered tables.
 */
#include "registry.h"

#include <dlfcn.h>

#include <mutex>

#include "pl/resource.h"
#include "pl/winerror.h"

namespace pl::res {
namespace {

// Images in registration order. Registration appends under the lock and publishes with a
// release store; lookups walk the list without the lock. Images are never removed (libraries
// are never unloaded). All of this is constant-initialised, so registration works from the
// first static constructor of any image.
std::atomic<Image*> g_head{nullptr};
std::mutex g_lock;
std::atomic<uintptr_t> g_default_override{0};

bool NameEquals(const wchar_t* stored, const std::wstring& wanted) {
  size_t i = 0;
  for (; stored[i]; ++i)
    if (i >= wanted.size() || stored[i] != wanted[i]) return false;
  return i == wanted.size();
}

bool Matches(const Key& k, const wchar_t* name, WORD id) {
  if (k.isName) return name && NameEquals(name, k.name);
  return !name && id == k.id;
}

}  // namespace

uintptr_t ResolveModule(HMODULE module) {
  if (module) return reinterpret_cast<uintptr_t>(module);
  // An override wins over any flagged image. A null override loads as 0, so the search of the list
  // applies again.
  if (uintptr_t o = g_default_override.load(std::memory_order_acquire)) return o;
  for (Image* p = g_head.load(std::memory_order_acquire); p; p = p->next.load(std::memory_order_acquire))
    if (p->flags & resimage::kDefaultImage) return p->base.load(std::memory_order_relaxed);
  return 0;
}

Key MakeKey(LPCWSTR p) {
  Key k;
  if (IS_INTRESOURCE(p)) {
    k.id = static_cast<WORD>(reinterpret_cast<uintptr_t>(p));
    k.valid = k.id != 0;
    return k;
  }
  if (p[0] == L'#') {  // "#123" is the id 123
    uint32_t v = 0;
    size_t i = 1;
    // Stopping once v passes 0xFFFF keeps it at 655359 or less, so it cannot overflow. "#70000"
    // then fails the range test, and "#12x" fails because its digits do not reach the terminator.
    for (; p[i] >= L'0' && p[i] <= L'9' && v <= 0xFFFF; ++i) v = v * 10 + static_cast<uint32_t>(p[i] - L'0');
    k.valid = p[i] == 0 && i > 1 && v >= 1 && v <= 0xFFFF;
    k.id = static_cast<WORD>(v);
    return k;
  }
  // Names are stored in upper case; ASCII letters are matched without regard to case.
  for (size_t i = 0; p[i]; ++i) {
    wchar_t c = p[i];
    k.name.push_back(c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - 32) : c);
  }
  k.isName = true;
  k.valid = !k.name.empty();
  return k;
}

const Entry* Find(uintptr_t base, const Key& type, const Key& name, const LANGID* langs, int count, bool any,
                  DWORD* why) {
  DWORD error = ERROR_RESOURCE_DATA_NOT_FOUND;
  const Entry* best = nullptr;  // lowest language, for `any`
  const Entry* found[16] = {};  // first match per language of `langs`
  if (count > 16) count = 16;
  for (Image* p = g_head.load(std::memory_order_acquire); base && p; p = p->next.load(std::memory_order_acquire)) {
    if (p->base.load(std::memory_order_relaxed) != base) continue;
    // The error only moves forward, from base to type to name to language, so a later image with
    // the same base cannot set it back to a vaguer one.
    if (error == ERROR_RESOURCE_DATA_NOT_FOUND) error = ERROR_RESOURCE_TYPE_NOT_FOUND;
    for (uint32_t i = 0; i < p->count && type.valid; ++i) {
      const Entry& e = p->entries[i];
      if (!Matches(type, e.typeName, e.typeId)) continue;
      if (error == ERROR_RESOURCE_TYPE_NOT_FOUND) error = ERROR_RESOURCE_NAME_NOT_FOUND;
      if (!name.valid || !Matches(name, e.name, e.nameId)) continue;
      error = ERROR_RESOURCE_LANG_NOT_FOUND;
      for (int l = 0; l < count; ++l)
        if (!found[l] && e.lang == langs[l]) found[l] = &e;
      if (!best || e.lang < best->lang) best = &e;
    }
  }
  // Chosen after the whole walk, so that preference follows `langs` and not the order of the
  // tables: with `langs` {0x0407, 0} and entries stored as 0, then 0x0407, the second is returned.
  for (int l = 0; l < count; ++l)
    if (found[l]) return found[l];
  if (any && best) return best;
  if (why) *why = error;
  return nullptr;
}

const Entry* EntryOf(HRSRC resource) {
  auto addr = reinterpret_cast<uintptr_t>(resource);
  if (!addr) return nullptr;
  for (Image* p = g_head.load(std::memory_order_acquire); p; p = p->next.load(std::memory_order_acquire)) {
    auto first = reinterpret_cast<uintptr_t>(p->entries);
    auto end = first + p->count * sizeof(Entry);
    // The remainder test refuses an address that lies inside a table but not at the start of an
    // entry.
    if (addr >= first && addr < end && (addr - first) % sizeof(Entry) == 0) return reinterpret_cast<const Entry*>(addr);
  }
  return nullptr;
}

}  // namespace pl::res

namespace pl::resimage {

void RegisterImage(Image* image) noexcept {
  if (!image || image->version != kImageVersion) return;
  Dl_info info{};
  // dladdr gives the load base of the library that contains `image`, so the Image must be a static
  // object of that library.
  if (!dladdr(image, &info) || !info.dli_fbase) return;
  // Relaxed order is enough here: the release store that links the image comes later, so a lookup
  // that reaches the image also sees its base.
  image->base.store(reinterpret_cast<uintptr_t>(info.dli_fbase), std::memory_order_relaxed);
  image->next.store(nullptr, std::memory_order_relaxed);
  std::lock_guard<std::mutex> hold(pl::res::g_lock);
  std::atomic<Image*>* link = &pl::res::g_head;
  while (Image* p = link->load(std::memory_order_acquire)) {
    if (p == image) return;
    link = &p->next;
  }
  link->store(image, std::memory_order_release);
}

}  // namespace pl::resimage

namespace pl {

void SetDefaultResourceModule(HMODULE module) {
  res::g_default_override.store(reinterpret_cast<uintptr_t>(module), std::memory_order_release);
}

}  // namespace pl
