// Makes arbitrary bytes into an icon as CreateIconFromResourceEx: either an icon of a sane size
// that draws, or null with ERROR_INVALID_DATA; never a crash or a read past the bytes.
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "pl/gdi.h"
#include "pl/icon.h"
#include "pl/kernel.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<BYTE> bytes(data, data + size);  // exactly the input: reads past it are caught
  SetLastError(0);
  HICON icon = CreateIconFromResourceEx(bytes.data(), static_cast<DWORD>(bytes.size()), TRUE, 0x30000, 0, 0, 0);
  if (!icon) {
    if (GetLastError() != ERROR_INVALID_DATA) std::abort();
    return 0;
  }
  ICONINFO info{};
  if (!GetIconInfo(icon, &info)) std::abort();
  BITMAP bm{};
  GetObjectW(info.hbmColor, sizeof bm, &bm);
  if (bm.bmWidth <= 0 || bm.bmWidth > 1024 || bm.bmHeight <= 0 || bm.bmHeight > 1024) std::abort();
  DeleteObject(info.hbmColor);
  DeleteObject(info.hbmMask);
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP target = CreateBitmap(16, 16, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, target);
  DrawIconEx(dc, 0, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
  SelectObject(dc, old);
  DeleteObject(target);
  DeleteDC(dc);
  DestroyIcon(icon);
  return 0;
}
