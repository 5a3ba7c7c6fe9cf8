// FindResourceW, FindResourceExW, LoadResource, LockResource, SizeofResource, FreeResource,
// LoadStringW and the thread's user-interface language.
#include "pl/resource.h"

#include "pl/kernel.h"
#include "registry.h"

namespace {

using pl::res::Entry;

// 0: not set on this thread; the user's user-interface language applies.
thread_local LANGID t_ui_language = 0;
constexpr LANGID kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

HRSRC Handle(const Entry* e) { return reinterpret_cast<HRSRC>(const_cast<Entry*>(e)); }

HRSRC Lookup(HMODULE module, LPCWSTR type, LPCWSTR name, const LANGID* langs, int count) {
  DWORD why = 0;
  // Passing true for `any` lets a resource found in none of `langs` still come back in its lowest
  // language, so a valid type and name fail only when no entry has both.
  const Entry* e = pl::res::Find(pl::res::ResolveModule(module), pl::res::MakeKey(type), pl::res::MakeKey(name), langs,
                                 count, true, &why);
  if (!e) SetLastError(why);
  return Handle(e);
}

// The fall-back order of a lookup in the thread's language: the language, its primary language
// with SUBLANG_NEUTRAL, LANG_NEUTRAL, English (United States); then any language.
HRSRC FindInThreadLanguage(HMODULE module, LPCWSTR type, LPCWSTR name) {
  LANGID ui = GetThreadUILanguage();
  const LANGID langs[] = {ui, MAKELANGID(PRIMARYLANGID(ui), SUBLANG_NEUTRAL),
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL), kEnglishUs};
  return Lookup(module, type, name, langs, 4);
}

}  // namespace

LANGID SetThreadUILanguage(LANGID language) {
  t_ui_language = language;
  // Returns the language now in effect; after setting 0 that is the user's language again.
  return GetThreadUILanguage();
}

LANGID GetThreadUILanguage() { return t_ui_language ? t_ui_language : GetUserDefaultUILanguage(); }

HRSRC FindResourceW(HMODULE module, LPCWSTR name, LPCWSTR type) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return FindInThreadLanguage(module, type, name);
}

HRSRC FindResourceExW(HMODULE module, LPCWSTR type, LPCWSTR name, WORD language) {
  if (!name || !type) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // A neutral language makes no choice, so the thread's order applies. The list for an explicit
  // language does not try English (United States) before the lowest language.
  if (language == MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)) return FindInThreadLanguage(module, type, name);
  const LANGID langs[] = {language, MAKELANGID(PRIMARYLANGID(language), SUBLANG_NEUTRAL),
                          MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL)};
  return Lookup(module, type, name, langs, 3);
}

HGLOBAL LoadResource(HMODULE module, HRSRC resource) {
  (void)module;  // the handle alone names the resource
  // The handle is looked up in the registered tables before it is dereferenced, so a value that is
  // no entry's address gives ERROR_INVALID_HANDLE.
  const Entry* e = pl::res::EntryOf(resource);
  if (!e) SetLastError(ERROR_INVALID_HANDLE);
  return e ? const_cast<unsigned char*>(e->data) : nullptr;
}

// LoadResource already returns the address of the data, so there is nothing left to map.
LPVOID LockResource(HGLOBAL data) { return data; }

DWORD SizeofResource(HMODULE module, HRSRC resource) {
  (void)module;
  const Entry* e = pl::res::EntryOf(resource);
  if (!e) SetLastError(ERROR_INVALID_HANDLE);
  return e ? e->size : 0;
}

BOOL FreeResource(HGLOBAL data) {
  (void)data;
  return FALSE;
}

int LoadStringW(HINSTANCE instance, UINT id, LPWSTR buffer, int size) {
  if (!buffer || size < 0) return 0;
  const Entry* e = nullptr;
  // Strings are stored in blocks of 16, numbered from 1: id 100 is entry 4 of block 7, as 100 >> 4
  // is 6 and 100 & 15 is 4.
  if (id <= 0xFFFF) e = pl::res::EntryOf(FindResourceW(instance, MAKEINTRESOURCEW((id >> 4) + 1), RT_STRING));
  if (!e || !e->wide || !e->wideIndex) {
    if (size > 0) buffer[0] = 0;
    return 0;
  }
  const wchar_t* text = e->wide + e->wideIndex[id & 15];
  // An entry runs up to the start of the next one, less its terminator: offsets 10 and 16 give
  // length 5. Entry 15 therefore needs a 17th offset in the index.
  int length = static_cast<int>(e->wideIndex[(id & 15) + 1] - e->wideIndex[id & 15] - 1);
  // With size 0 nothing is copied: `buffer` must have room for a pointer, which is set to the
  // image's own text.
  if (size == 0) {
    *reinterpret_cast<LPCWSTR*>(buffer) = text;
    return length;
  }
  // One place is kept for the terminator: size 4 and length 10 copy 3 characters and return 3.
  int n = length < size - 1 ? length : size - 1;
  for (int i = 0; i < n; ++i) buffer[i] = text[i];
  buffer[n] = 0;
  return n;
}
