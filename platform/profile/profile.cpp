// The user's profile: sections of entries kept in the process, in the order they were made.
// Names are compared without regard to ASCII case.
#include <mutex>
#include <string>
#include <vector>

#include "pl/profile.h"

namespace {

// Serves profile lookups from a table held in memory, and lets the process change or reset that
// table. Each entry point takes the profile's mutex before it touches the table, finds a section
// and then an entry by a linear scan, and copies any answer out before the lock goes. The helpers
// take no lock themselves, so they count on their caller to hold it.
struct Entry {
  std::wstring key;
  std::wstring value;
};

struct Section {
  std::wstring name;
  std::vector<Entry> entries;
};

struct Profile {
  std::mutex mutex;
  std::vector<Section> sections;
};

// Pointers from FindSection are dead after this call.
void Reset(Profile& p) {
  p.sections.clear();
  p.sections.push_back(Section{L"windows", {Entry{L"device", L"PDF Printer,winspool,PDF:"}}});
}

Profile& TheProfile() {
  // The initialiser runs once, even when threads race to it. The profile is never deleted, so code
  // that runs during exit can still use it.
  static Profile* profile = [] {
    auto* p = new Profile;
    Reset(*p);
    return p;
  }();
  return *profile;
}

wchar_t Fold(wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; }

bool SameName(const std::wstring& a, const wchar_t* b) {
  size_t i = 0;
  // A shorter b ends the loop at its NUL, before anything past it is read; a longer one fails the
  // check after the loop.
  for (; i < a.size(); ++i)
    if (!b[i] || Fold(a[i]) != Fold(b[i])) return false;
  return b[i] == 0;
}

Section* FindSection(Profile& p, const wchar_t* name) {
  for (Section& s : p.sections)
    if (SameName(s.name, name)) return &s;
  return nullptr;
}

// Copies one text, cut to the buffer; returns what the call reports.
DWORD CopyText(const std::wstring& text, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  // A text of 5 units in a buffer of 5 gives 4 units and a NUL, and returns 4.
  DWORD n = text.size() < size ? static_cast<DWORD>(text.size()) : size - 1;
  text.copy(buffer, n);
  buffer[n] = 0;
  return n;
}

// Copies a list of names, each NUL-terminated, with one more NUL at the end.
DWORD CopyList(const std::vector<std::wstring>& names, LPWSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = 0;
    return 0;
  }
  std::wstring all;
  for (const std::wstring& n : names) {
    all += n;
    all += L'\0';
  }
  // Each name already brought its NUL, so "a" and "bc" make 5 units, need a buffer of 6 and return
  // 5.
  if (all.size() + 1 <= size) {
    all.copy(buffer, all.size());
    buffer[all.size()] = 0;
    return static_cast<DWORD>(all.size());
  }
  // Cut: keep size - 2 units and end with two NULs.
  all.copy(buffer, size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

}  // namespace

DWORD GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size) {
  Profile& p = TheProfile();
  std::lock_guard<std::mutex> lock(p.mutex);
  if (!section) {
    std::vector<std::wstring> names;
    for (const Section& s : p.sections) names.push_back(s.name);
    return CopyList(names, buffer, size);
  }
  Section* s = FindSection(p, section);
  if (!key) {
    std::vector<std::wstring> names;
    if (s)
      for (const Entry& e : s->entries) names.push_back(e.key);
    return CopyList(names, buffer, size);
  }
  if (s)
    for (const Entry& e : s->entries)
      if (SameName(e.key, key)) return CopyText(e.value, buffer, size);
  // A null default counts as empty. Trailing spaces are cut from the default but not from stored
  // values.
  std::wstring fallback = defaultValue ? defaultValue : L"";
  while (!fallback.empty() && fallback.back() == L' ') fallback.pop_back();
  return CopyText(fallback, buffer, size);
}

namespace pl {

// A null value deletes the entry; its section stays, even when empty.
void SetProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* value) {
  if (!section || !key) return;
  Profile& p = TheProfile();
  std::lock_guard<std::mutex> lock(p.mutex);
  Section* s = FindSection(p, section);
  if (!s) {
    if (!value) return;
    p.sections.push_back(Section{section, {}});
    // Taken after push_back, which may move the sections.
    s = &p.sections.back();
  }
  for (auto it = s->entries.begin(); it != s->entries.end(); ++it)
    if (SameName(it->key, key)) {
      if (value)
        it->value = value;
      else
        s->entries.erase(it);
      return;
    }
  if (value) s->entries.push_back(Entry{key, value});
}

void ResetProfile() {
  Profile& p = TheProfile();
  std::lock_guard<std::mutex> lock(p.mutex);
  Reset(p);
}

}  // namespace pl
