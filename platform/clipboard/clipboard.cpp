// The clipboard: one process-wide table of formats and their handles, its opener and owner.
#include <algorithm>
#include <cstring>
#include <cwctype>
#include <mutex>
#include <string>
#include <vector>

#include "pl/automation_gdi.h"
#include "pl/clipboard.h"
#include "pl/gdiprint.h"
#include "pl/internal/clipboard_bridge.h"
#include "pl/kernel.h"
#include "pl/user.h"

namespace {

// Implements the Win32 clipboard calls over a single table inside the process. A thread opens the
// table, empties or fills it, then closes it; EmptyClipboard, SetClipboardData, GetClipboardData
// and EnumClipboardFormats fail on a thread that has not opened it. One kind of text is enough,
// since the other is converted and stored on first request. An optional bridge supplies desktop
// text at opening and receives changed text at closing. The automation functions work on the same
// table without opening it.
struct Entry {
  UINT format;
  HANDLE data;
};

// The mutex guards all fields and g_bridge too. It stays held while the bridge is called; being
// recursive, it lets the same thread re-enter the clipboard from there.
struct Board {
  std::recursive_mutex mutex;
  bool open = false;
  HWND opener = nullptr;
  // Opening belongs to a thread, not a window, because opener may be null. The value is stale
  // after closing and counts only while open is true.
  DWORD openerThread = 0;
  HWND owner = nullptr;
  bool busy = false;  // held open by another owner (automation)
  // At most one entry per format, in the order added, which EnumClipboardFormats follows. The
  // table owns the handles.
  std::vector<Entry> entries;
  std::vector<std::wstring> names;  // registered formats, id 0xC000 + index
  bool changed = false;  // emptied or set since it was opened (the desktop is offered the text)
};

const pl::clipboard::Bridge* g_bridge = nullptr;

// Never destroyed, so calls made while the process exits still find a live mutex and table.
Board& B() {
  static auto* b = new Board;
  return *b;
}

constexpr DWORD kErrorClipboardNotOpen = 1418;
constexpr DWORD kErrorAccessDenied = 5;

// An enhanced metafile is a GDI handle, not global memory, so it needs its own delete call. A
// CF_METAFILEPICT block holds a further metafile handle, which must be deleted before the block
// that names it is freed.
void Free(const Entry& e) {
  if (!e.data) return;
  if (e.format == CF_ENHMETAFILE) {
    DeleteEnhMetaFile(static_cast<HENHMETAFILE>(e.data));
    return;
  }
  if (e.format == CF_METAFILEPICT) {
    if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(e.data))) {
      if (pict->hMF) DeleteMetaFile(pict->hMF);
      GlobalUnlock(e.data);
    }
  }
  GlobalFree(e.data);
}

// The pointer is good only until entries is next changed, as a push_back or erase can move the
// elements.
Entry* FindEntry(Board& b, UINT format) {
  for (Entry& e : b.entries)
    if (e.format == format) return &e;
  return nullptr;
}

void EmptyLocked(Board& b) {
  for (const Entry& e : b.entries) Free(e);
  b.entries.clear();
}

bool OpenedHere(Board& b) { return b.open && b.openerThread == GetCurrentThreadId(); }

HGLOBAL TextBlock(const void* bytes, size_t size) {
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!h) return nullptr;
  std::memcpy(GlobalLock(h), bytes, size);
  GlobalUnlock(h);
  return h;
}

// CF_TEXT from CF_UNICODETEXT and the other way round (code page 1252).
HANDLE Convert(Board& b, UINT wanted) {
  if (wanted == CF_TEXT) {
    Entry* u = FindEntry(b, CF_UNICODETEXT);
    if (!u) return nullptr;
    const auto* w = static_cast<const wchar_t*>(GlobalLock(u->data));
    if (!w) return nullptr;
    // The scan stops at the block's end as well as at a NUL, so text stored without a terminator
    // is not read past its memory.
    size_t units = GlobalSize(u->data) / sizeof(wchar_t);
    size_t len = 0;
    while (len < units && w[len]) ++len;
    int n = WideCharToMultiByte(1252, 0, w, static_cast<int>(len), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<size_t>(n > 0 ? n : 0), '\0');
    if (n > 0) WideCharToMultiByte(1252, 0, w, static_cast<int>(len), narrow.data(), n, nullptr, nullptr);
    GlobalUnlock(u->data);
    // The extra element carries the terminator: "Hi" gives n = 2 and a block of 3 bytes. Empty
    // text still yields a one-byte block, so it counts as present.
    HGLOBAL h = TextBlock(narrow.c_str(), narrow.size() + 1);
    // Storing the result gives the table ownership, and later requests get the same handle.
    // Callers convert only after FindEntry fails, which keeps formats unique.
    if (h) b.entries.push_back(Entry{CF_TEXT, h});
    return h;
  }
  if (wanted == CF_UNICODETEXT) {
    Entry* t = FindEntry(b, CF_TEXT);
    if (!t) return nullptr;
    const auto* s = static_cast<const char*>(GlobalLock(t->data));
    if (!s) return nullptr;
    size_t size = GlobalSize(t->data);
    size_t len = 0;
    while (len < size && s[len]) ++len;
    int n = MultiByteToWideChar(1252, 0, s, static_cast<int>(len), nullptr, 0);
    std::wstring wide(static_cast<size_t>(n > 0 ? n : 0), L'\0');
    if (n > 0) MultiByteToWideChar(1252, 0, s, static_cast<int>(len), wide.data(), n);
    GlobalUnlock(t->data);
    HGLOBAL h = TextBlock(wide.c_str(), (wide.size() + 1) * sizeof(wchar_t));
    if (h) b.entries.push_back(Entry{CF_UNICODETEXT, h});
    return h;
  }
  return nullptr;
}

}  // namespace

BOOL OpenClipboard(HWND owner) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  // Opening again on the same thread succeeds, but opens are not counted: a single CloseClipboard
  // ends them all. The busy flag refuses even the thread that has it open.
  if (b.busy || (b.open && !OpenedHere(b))) {
    SetLastError(kErrorAccessDenied);
    return FALSE;
  }
  if (owner && !IsWindow(owner)) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  b.open = true;
  b.opener = owner;
  b.openerThread = GetCurrentThreadId();
  b.changed = false;
  // Text copied on the desktop since comes in as the clipboard's content.
  std::wstring text;
  // Desktop text replaces the whole table and leaves no owner. Since changed stays false, closing
  // without an edit does not offer the same text back.
  if (g_bridge && g_bridge->take(&text)) {
    EmptyLocked(b);
    b.owner = nullptr;
    if (HGLOBAL h = TextBlock(text.c_str(), (text.size() + 1) * sizeof(wchar_t))) b.entries.push_back(Entry{CF_UNICODETEXT, h});
  }
  return TRUE;
}

BOOL CloseClipboard() {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (!OpenedHere(b)) {
    SetLastError(kErrorClipboardNotOpen);
    return FALSE;
  }
  b.open = false;
  b.opener = nullptr;
  if (b.changed && g_bridge) {
    b.changed = false;
    // The text goes to the desktop's clipboard as well.
    Entry* u = FindEntry(b, CF_UNICODETEXT);
    // When just CF_TEXT was set, the wide form is made here and stays in the table. With no text
    // of either kind h is null and nothing is offered.
    HANDLE h = u ? u->data : Convert(b, CF_UNICODETEXT);
    if (const auto* w = h ? static_cast<const wchar_t*>(GlobalLock(h)) : nullptr) {
      const size_t units = GlobalSize(h) / sizeof(wchar_t);
      size_t len = 0;
      while (len < units && w[len]) ++len;
      const std::wstring text(w, len);
      GlobalUnlock(h);
      g_bridge->offer(text);
    }
  }
  return TRUE;
}

BOOL EmptyClipboard() {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (!OpenedHere(b)) {
    SetLastError(kErrorClipboardNotOpen);
    return FALSE;
  }
  EmptyLocked(b);
  // Ownership is taken here, not on opening, and outlasts CloseClipboard. Opening with a null
  // window leaves the owner null.
  b.owner = b.opener;
  b.changed = true;
  return TRUE;
}

HANDLE SetClipboardData(UINT format, HANDLE data) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (!OpenedHere(b)) {
    SetLastError(kErrorClipboardNotOpen);
    return nullptr;
  }
  if (!data || format == 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  // Metafile handles are checked by object type because GlobalSize applies only to global memory.
  // On any failure the handle stays with the caller; on success it passes to the table.
  if (format == CF_ENHMETAFILE ? GetObjectType(data) != OBJ_ENHMETAFILE : GlobalSize(data) == 0) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  if (Entry* e = FindEntry(b, format)) {
    // Setting the handle already stored must not free it, or the entry would keep a dead handle.
    if (e->data != data) Free(*e);
    e->data = data;
  } else {
    b.entries.push_back(Entry{format, data});
  }
  b.changed = true;
  // A converted text of the other kind no longer matches.
  UINT other = format == CF_TEXT ? CF_UNICODETEXT : format == CF_UNICODETEXT ? CF_TEXT : 0;
  // Example: CF_UNICODETEXT "a" is read as CF_TEXT, which stores a converted "a". Setting
  // CF_UNICODETEXT "b" drops that entry, and the next CF_TEXT request converts "b".
  if (other) {
    auto it = std::find_if(b.entries.begin(), b.entries.end(), [&](const Entry& e) { return e.format == other; });
    if (it != b.entries.end()) {
      Free(*it);
      b.entries.erase(it);
    }
  }
  return data;
}

HANDLE GetClipboardData(UINT format) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (!OpenedHere(b)) {
    SetLastError(kErrorClipboardNotOpen);
    return nullptr;
  }
  // The table keeps ownership, so the caller must not free the handle.
  if (Entry* e = FindEntry(b, format)) return e->data;
  return Convert(b, format);
}

BOOL IsClipboardFormatAvailable(UINT format) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  // Answers without the clipboard being open, and reports convertible text without converting it.
  if (FindEntry(b, format)) return TRUE;
  if (format == CF_TEXT) return FindEntry(b, CF_UNICODETEXT) ? TRUE : FALSE;
  if (format == CF_UNICODETEXT) return FindEntry(b, CF_TEXT) ? TRUE : FALSE;
  return FALSE;
}

UINT EnumClipboardFormats(UINT format) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (!OpenedHere(b)) {
    SetLastError(kErrorClipboardNotOpen);
    return 0;
  }
  // Clears the error so a caller can tell the end of the list from a failure, as both return 0.
  SetLastError(NO_ERROR);
  if (format == 0) return b.entries.empty() ? 0 : b.entries.front().format;
  // With entries 13 and 1, passing 0 gives 13, 13 gives 1, and 1 gives 0.
  for (size_t i = 0; i + 1 < b.entries.size(); ++i)
    if (b.entries[i].format == format) return b.entries[i + 1].format;
  return 0;
}

int CountClipboardFormats() {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  return static_cast<int>(b.entries.size());
}

UINT RegisterClipboardFormatW(LPCWSTR name) {
  if (!name || !*name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  std::wstring n(name);
  auto same = [&](const std::wstring& a) {
    if (a.size() != n.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (std::towlower(static_cast<wint_t>(a[i])) != std::towlower(static_cast<wint_t>(n[i]))) return false;
    return true;
  };
  // Names match regardless of case, so registering one again returns its first id. Names are never
  // removed, which keeps ids stable.
  for (size_t i = 0; i < b.names.size(); ++i)
    if (same(b.names[i])) return static_cast<UINT>(0xC000 + i);
  if (b.names.size() >= 0x3FFF) return 0;
  b.names.push_back(n);
  return static_cast<UINT>(0xC000 + b.names.size() - 1);
}

int GetClipboardFormatNameW(UINT format, LPWSTR name, int size) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (format < 0xC000 || format - 0xC000 >= b.names.size() || !name || size <= 0) return 0;
  const std::wstring& s = b.names[format - 0xC000];
  // One place is kept for the terminator: size 4 copies at most 3 characters and returns 3.
  int n = std::min(static_cast<int>(s.size()), size - 1);
  std::wmemcpy(name, s.c_str(), static_cast<size_t>(n));
  name[n] = 0;
  return n;
}

HWND GetClipboardOwner() {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  return b.owner;
}

HWND GetOpenClipboardWindow() {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  return b.open ? b.opener : nullptr;
}

namespace pl::automation {

bool ReadClipboardText(std::wstring* text) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (b.open || !text) return false;
  HANDLE h = nullptr;
  if (Entry* e = FindEntry(b, CF_UNICODETEXT))
    h = e->data;
  else
    h = Convert(b, CF_UNICODETEXT);
  if (!h) return false;
  const auto* w = static_cast<const wchar_t*>(GlobalLock(h));
  if (!w) return false;
  size_t units = GlobalSize(h) / sizeof(wchar_t), len = 0;
  while (len < units && w[len]) ++len;
  text->assign(w, len);
  GlobalUnlock(h);
  return true;
}

bool WriteClipboardText(const std::wstring& text) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  if (b.open || b.busy) return false;
  // Allocated before emptying, so a failed allocation leaves the old content in place.
  HGLOBAL h = TextBlock(text.c_str(), (text.size() + 1) * sizeof(wchar_t));
  if (!h) return false;
  EmptyLocked(b);
  b.owner = nullptr;
  b.entries.push_back(Entry{CF_UNICODETEXT, h});
  return true;
}

std::vector<UINT> ClipboardFormats() {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  std::vector<UINT> out;
  for (const Entry& e : b.entries) out.push_back(e.format);
  return out;
}

bool ReadClipboardPicture(Surface* out, std::wstring* error) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  // An enhanced metafile is preferred when both kinds are present.
  if (Entry* e = FindEntry(b, CF_ENHMETAFILE)) return RenderMetaFile(e->data, out, error);
  if (Entry* e = FindEntry(b, CF_METAFILEPICT)) {
    auto* pict = static_cast<METAFILEPICT*>(GlobalLock(e->data));
    bool ok = pict && RenderMetaFile(pict->hMF, out, error);
    if (pict) GlobalUnlock(e->data);
    return ok;
  }
  if (error) *error = L"no picture on the clipboard";
  return false;
}

void SetClipboardBusy(bool busy) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  b.busy = busy;
}

void ResetClipboard() {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  // Registered names and the bridge are kept, so ids handed out earlier still resolve.
  EmptyLocked(b);
  b.open = false;
  b.opener = nullptr;
  b.owner = nullptr;
  b.busy = false;
}

}  // namespace pl::automation

namespace pl::clipboard {
void SetBridge(const Bridge* bridge) {
  Board& b = B();
  std::lock_guard<std::recursive_mutex> lock(b.mutex);
  g_bridge = bridge;
}
}  // namespace pl::clipboard
