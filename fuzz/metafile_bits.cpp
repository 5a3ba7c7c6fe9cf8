// Metafile bytes from outside: refused with a clear failure, or played into a small bitmap.
#include <cstddef>
#include <cstdint>

#include "pl/gdi.h"
#include "pl/gdiprint.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(size), data);
  if (!emf) return 0;
  HDC dc = CreateCompatibleDC(nullptr);
  HBITMAP bmp = CreateBitmap(32, 24, 1, 32, nullptr);
  HGDIOBJ old = SelectObject(dc, bmp);
  RECT same{0, 0, 32, 24};
  PlayEnhMetaFile(dc, emf, &same);
  SelectObject(dc, old);
  DeleteObject(bmp);
  DeleteDC(dc);
  DeleteEnhMetaFile(emf);
  return 0;
}
