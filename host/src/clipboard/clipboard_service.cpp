/*
 * Moves text between the host's string objects and the Windows clipboard, and empties the
 * clipboard when a view prepares a copy. Its methods open the clipboard for owner_ and close it
 * within the same call, so it is not held between calls. Text travels as CF_UNICODETEXT in a
 * global memory block.
 */
#include "clipboard/clipboard_service.h"

#include <cstring>
#include <string>

#include <pl/clipboard.h>

#include "framework_object.h"

namespace quellmar::clipboard {

HRESULT ClipboardService::PrepareClipboard(LONG) noexcept {
  ++prepared_;
  if (!OpenClipboard(owner_)) return E_ACCESSDENIED;
  const BOOL emptied = EmptyClipboard();
  CloseClipboard();
  return emptied ? S_OK : E_FAIL;
}

HRESULT ClipboardService::SetText(IORVString* text) noexcept {
  std::wstring value;
  try {
    value = text ? ReadString(text) : std::wstring();
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // Counts the terminator too: "abc" takes 4 WCHARs, 8 bytes.
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, (value.size() + 1) * sizeof(WCHAR));
  if (!block) return E_OUTOFMEMORY;
  if (auto* p = static_cast<WCHAR*>(GlobalLock(block))) {
    std::memcpy(p, value.c_str(), (value.size() + 1) * sizeof(WCHAR));
    GlobalUnlock(block);
  }
  if (!OpenClipboard(owner_)) {
    // The clipboard has not taken the block, so it is still ours to free.
    GlobalFree(block);
    return E_ACCESSDENIED;
  }
  EmptyClipboard();
  // The clipboard owns the block once it took it.
  const bool taken = SetClipboardData(CF_UNICODETEXT, block) != nullptr;
  CloseClipboard();
  if (!taken) {
    GlobalFree(block);
    return E_FAIL;
  }
  return S_OK;
}

HRESULT ClipboardService::GetText(IORVString** text) noexcept {
  if (!text) return E_POINTER;
  *text = nullptr;
  if (!OpenClipboard(owner_)) return E_ACCESSDENIED;
  HRESULT hr = S_FALSE;
  if (HANDLE data = GetClipboardData(CF_UNICODETEXT)) {
    if (auto* p = static_cast<const WCHAR*>(GlobalLock(data))) {
      // The block may be larger than its text, so the scan ends at the first null or, without one,
      // at the block's end. The clipboard owns the block: the text is copied before closing and
      // the handle is not freed.
      const size_t capacity = GlobalSize(data) / sizeof(WCHAR);
      size_t n = 0;
      while (n < capacity && p[n]) ++n;
      try {
        *text = NewHostString(std::wstring_view(p, n));
        hr = S_OK;
      } catch (...) {
        hr = E_OUTOFMEMORY;
      }
      GlobalUnlock(data);
    }
  }
  CloseClipboard();
  return hr;
}

void InstallClipboardService(Framework& framework, HWND owner) {
  auto service = Ref<ClipboardService>::Adopt(new ClipboardService(owner));
  framework.AddService(ZEL_SERVICE_CLIPBOARD, static_cast<IZELClipboardService*>(service.get()));
}

}  // namespace quellmar::clipboard
