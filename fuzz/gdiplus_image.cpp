// Decodes arbitrary bytes as an image through a memory stream: the bitmap either has a status
// other than Ok, or has a positive size whose every pixel can be read and locked; never a crash.
#include <cstdint>
#include <cstdlib>

#include "pl/gdiplus.h"
#include "pl/shlwapi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static ULONG_PTR token = [] {
    Gdiplus::GdiplusStartupInput input;
    ULONG_PTR t = 0;
    Gdiplus::GdiplusStartup(&t, &input, nullptr);
    return t;
  }();
  (void)token;
  if (size > (1u << 24)) return 0;
  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  if (!stream) return 0;
  Gdiplus::Bitmap bitmap(stream);
  stream->Release();
  if (bitmap.GetLastStatus() != Gdiplus::Ok) return 0;
  UINT w = bitmap.GetWidth(), h = bitmap.GetHeight();
  if (w == 0 || h == 0) std::abort();
  Gdiplus::BitmapData locked;
  Gdiplus::Rect all(0, 0, static_cast<INT>(w), static_cast<INT>(h));
  if (bitmap.LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &locked) != Gdiplus::Ok) std::abort();
  uint32_t sum = 0;
  for (UINT y = 0; y < h; ++y) sum += static_cast<const uint32_t*>(locked.Scan0)[y * static_cast<UINT>(locked.Stride) / 4];
  (void)sum;
  bitmap.UnlockBits(&locked);
  return 0;
}
