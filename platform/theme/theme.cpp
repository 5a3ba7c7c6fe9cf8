// Theme handles, the on/off switch, and the registration of the theme's entries (and shcore's)
// in the kernel's table of stand-in system libraries.
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

#include "pl/kernel.h"
#include "pl/regional.h"
#include "pl/shellscaling.h"
#include "pl/user.h"
#include "theme_internal.h"

namespace pl::theme {
namespace {

// HRESULT_FROM_WIN32(ERROR_NOT_FOUND): what OpenThemeData leaves as the last error when it
// finds no theme for the class list.
constexpr DWORD kNoThemeForClass = 0x80070490u;

// A handle is a number, not a pointer: the low 20 bits are the slot index and the next 12 the
// slot's generation. Slot 1 in its first use gives 0x100001, and in its second 0x200001.
constexpr uintptr_t kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
constexpr uintptr_t kGenMask = 0xFFF;

// gen tells successive uses of one slot apart, and epoch records which on/off period the handle
// was opened in. Both outlive a close, as only used is cleared then.
struct Slot {
  bool used = false;
  uint32_t gen = 0;
  ThemeClass cls = ThemeClass::Button;
  uint32_t epoch = 0;
};

struct Table {
  std::mutex mutex;
  std::vector<Slot> slots{Slot{}};  // index 0 is never handed out
  // Works as a queue: closed slots go in at the front and are taken from the back, so the slot
  // closed longest ago is reused first and an old handle value takes longer to come round again.
  std::vector<uint32_t> freeList;
  bool active = true;
  uint32_t epoch = 1;  // moves with every switch of SetThemeActive
  int live = 0;
};

// Built on first use, so static initialisers elsewhere can call in, and not destroyed, so it still
// works while the process shuts down.
Table& Themes() {
  static auto* t = new Table;
  return *t;
}

wchar_t Fold(wchar_t c) { return c >= L'a' && c <= L'z' ? static_cast<wchar_t>(c - L'a' + L'A') : c; }

bool ClassByName(const std::wstring& name, ThemeClass* cls) {
  std::wstring n;
  for (wchar_t c : name) n += Fold(c);
  if (n == L"BUTTON") *cls = ThemeClass::Button;
  else if (n == L"TOOLTIP") *cls = ThemeClass::Tooltip;
  else if (n == L"TEXTSTYLE") *cls = ThemeClass::TextStyle;
  else return false;
  return true;
}

// Tries the semicolon-separated names from left to right and stops at the first match. For "Foo;
// button", "Foo" fails and " button" is trimmed and matches Button. Empty items are skipped, and
// cls is written only on a match.
bool FirstKnownClass(LPCWSTR list, ThemeClass* cls) {
  std::wstring item;
  for (const wchar_t* p = list;; ++p) {
    if (*p == L';' || *p == 0) {
      size_t b = item.find_first_not_of(L' '), e = item.find_last_not_of(L' ');
      if (b != std::wstring::npos && ClassByName(item.substr(b, e - b + 1), cls)) return true;
      item.clear();
      if (*p == 0) return false;
    } else {
      item += *p;
    }
  }
}

// The caller must hold the mutex, and the pointer holds good only until slots grows. The epoch is
// not checked here, so a handle from before a switch is still found and can be closed.
Slot* FindLocked(Table& t, HTHEME theme) {
  uintptr_t h = reinterpret_cast<uintptr_t>(theme);
  uintptr_t index = h & kIndexMask;
  if (index == 0 || index >= t.slots.size()) return nullptr;
  Slot& s = t.slots[index];
  if (!s.used || s.gen != ((h >> kIndexBits) & kGenMask) || (h >> 32) != 0) return nullptr;
  return &s;
}

BOOL CALLBACK CollectWindow(HWND hwnd, LPARAM list) {
  reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
  return TRUE;
}

}  // namespace

// Copies the class out under the lock instead of handing out the slot, which another thread could
// close or move.
bool ResolveTheme(HTHEME theme, ThemeClass* cls, HRESULT* error) {
  Table& t = Themes();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = FindLocked(t, theme);
  if (!s || s->epoch != t.epoch) {
    *error = E_HANDLE;
    return false;
  }
  *cls = s->cls;
  return true;
}

}  // namespace pl::theme

using namespace pl::theme;

HTHEME OpenThemeData(HWND window, LPCWSTR classList) {
  if (!classList) {
    SetLastError(static_cast<DWORD>(E_POINTER));
    return nullptr;
  }
  ThemeClass cls;
  Table& t = Themes();
  std::lock_guard<std::mutex> lock(t.mutex);
  if (!t.active || !FirstKnownClass(classList, &cls)) {
    SetLastError(kNoThemeForClass);
    return nullptr;
  }
  uint32_t index;
  if (!t.freeList.empty()) {
    index = t.freeList.back();
    t.freeList.pop_back();
  } else {
    // kIndexMask is the largest index that fits in a handle, so the table stops growing at that
    // many slots besides slot 0.
    if (t.slots.size() > kIndexMask) {
      SetLastError(static_cast<DWORD>(E_OUTOFMEMORY));
      return nullptr;
    }
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back(Slot{});
  }
  Slot& s = t.slots[index];
  s.used = true;
  // The generation wraps within its 12 bits: after 0xFFF comes 0. Without the mask it would no
  // longer match the bits FindLocked takes from the handle.
  s.gen = (s.gen + 1) & kGenMask;
  s.cls = cls;
  s.epoch = t.epoch;
  ++t.live;
  return reinterpret_cast<HTHEME>(index | (static_cast<uintptr_t>(s.gen) << kIndexBits));
}

HRESULT CloseThemeData(HTHEME theme) {
  Table& t = Themes();
  std::lock_guard<std::mutex> lock(t.mutex);
  Slot* s = FindLocked(t, theme);
  if (!s) return E_HANDLE;
  s->used = false;
  // The slot's distance from the start of the vector is its index.
  t.freeList.insert(t.freeList.begin(), static_cast<uint32_t>(s - t.slots.data()));
  --t.live;
  return S_OK;
}

BOOL IsAppThemed() {
  Table& t = Themes();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.active ? TRUE : FALSE;
}

BOOL IsThemeActive() { return IsAppThemed(); }

namespace pl {

void SetThemeActive(bool active) {
  {
    Table& t = Themes();
    std::lock_guard<std::mutex> lock(t.mutex);
    if (t.active == active) return;
    t.active = active;
    // Handles opened before this point stop resolving, even if the theme is later switched back to
    // its former setting, because the epoch only moves forward.
    ++t.epoch;
  }
  // The mutex is released by now: a WM_THEMECHANGED handler will often close and reopen its theme
  // handles, which takes the same non-recursive mutex. The windows are listed before anything is
  // sent, so handlers can create or destroy windows without disturbing the walk.
  std::vector<HWND> windows, all;
  EnumWindows(CollectWindow, reinterpret_cast<LPARAM>(&windows));
  for (HWND top : windows) {
    all.push_back(top);
    EnumChildWindows(top, CollectWindow, reinterpret_cast<LPARAM>(&all));
  }
  for (HWND hwnd : all)
    if (IsWindow(hwnd)) SendMessageW(hwnd, WM_THEMECHANGED, 0, 0);
}

int LiveThemeHandleCount() {
  Table& t = Themes();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.live;
}

}  // namespace pl

namespace {

// The entries of the stand-in uxtheme.dll and shcore.dll, registered when libplatform loads.
struct Registrar {
  Registrar() {
    const wchar_t* ux = L"uxtheme.dll";
    pl::RegisterSystemProc(ux, "OpenThemeData", &::OpenThemeData);
    pl::RegisterSystemProc(ux, "CloseThemeData", &::CloseThemeData);
    pl::RegisterSystemProc(ux, "DrawThemeBackground", &::DrawThemeBackground);
    pl::RegisterSystemProc(ux, "DrawThemeParentBackground", &::DrawThemeParentBackground);
    pl::RegisterSystemProc(ux, "GetThemePartSize", &::GetThemePartSize);
    pl::RegisterSystemProc(ux, "GetThemeBackgroundRegion", &::GetThemeBackgroundRegion);
    pl::RegisterSystemProc(ux, "DrawThemeText", &::DrawThemeText);
    pl::RegisterSystemProc(ux, "GetThemeTextExtent", &::GetThemeTextExtent);
    pl::RegisterSystemProc(ux, "IsAppThemed", &::IsAppThemed);
    pl::RegisterSystemProc(ux, "IsThemeActive", &::IsThemeActive);
    pl::RegisterSystemProc(L"shcore.dll", "GetDpiForMonitor", &::GetDpiForMonitor);
  }
};
// Constructing this object is what performs the registration.
Registrar registrar;

}  // namespace
