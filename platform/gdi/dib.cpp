// DIB sections: bitmaps whose pixels live in the application's memory in the DIB layout.
#include <cstdlib>
#include <cstring>

#include "gdi_internal.h"
#include "pl/kernel.h"

namespace pl::gdi {

// Creates DIB sections and gives access to their pixels and colour tables. CreateDIBSection checks
// the request, then NewDibSection validates the header and allocates one zeroed block that the
// Bitmap owns and this destructor frees. The application receives the block's address, so its own
// writes and those of DibPut meet in the same memory. The colour table functions work on the DIB
// selected into a memory DC, under the lock.
Bitmap::~Bitmap() { std::free(dibBits); }

namespace {

constexpr int64_t kMaxDibBytes = int64_t{1} << 28;  // 256 MB of pixels

int Distance(const RGBQUAD& q, COLORREF c) {
  int dr = q.rgbRed - GetRValue(c), dg = q.rgbGreen - GetGValue(c), db = q.rgbBlue - GetBValue(c);
  return dr * dr + dg * dg + db * db;
}

// Ties keep the lowest index, and an empty palette yields 0.
int NearestIndex(const std::vector<RGBQUAD>& palette, COLORREF c) {
  int best = 0, bestDistance = 1 << 30;
  for (size_t i = 0; i < palette.size(); ++i) {
    int d = Distance(palette[i], c);
    if (d < bestDistance) {
      best = static_cast<int>(i);
      bestDistance = d;
      if (d == 0) break;
    }
  }
  return best;
}

COLORREF FromQuad(const RGBQUAD& q) { return RGB(q.rgbRed, q.rgbGreen, q.rgbBlue); }

}  // namespace

COLORREF DibGet(const Bitmap* b, int x, int y) {
  const uint8_t* row = b->DibRow(y);
  switch (b->bitsPixel) {
    case 1: {
      // The leftmost pixel is the top bit of its byte: x = 10 reads byte 1 shifted right by 5.
      size_t index = (row[x / 8] >> (7 - (x & 7))) & 1;
      // A palette may hold fewer entries than the depth allows, so an index past its end reads as
      // black.
      return index < b->palette.size() ? FromQuad(b->palette[index]) : RGB(0, 0, 0);
    }
    case 8: {
      size_t index = row[x];
      return index < b->palette.size() ? FromQuad(b->palette[index]) : RGB(0, 0, 0);
    }
    case 24: return RGB(row[x * 3 + 2], row[x * 3 + 1], row[x * 3]);
    default: return RGB(row[x * 4 + 2], row[x * 4 + 1], row[x * 4]);
  }
}

void DibPut(Bitmap* b, int x, int y, COLORREF c) {
  uint8_t* row = b->DibRow(y);
  switch (b->bitsPixel) {
    case 1: {
      uint8_t bit = static_cast<uint8_t>(0x80 >> (x & 7));
      // A 1-bit palette has at most two entries, so the index is itself the bit to store.
      if (NearestIndex(b->palette, c))
        row[x / 8] |= bit;
      else
        row[x / 8] &= static_cast<uint8_t>(~bit);
      break;
    }
    case 8: row[x] = static_cast<uint8_t>(NearestIndex(b->palette, c)); break;
    case 24:
      row[x * 3] = GetBValue(c);
      row[x * 3 + 1] = GetGValue(c);
      row[x * 3 + 2] = GetRValue(c);
      break;
    default:
      row[x * 4] = GetBValue(c);
      row[x * 4 + 1] = GetGValue(c);
      row[x * 4 + 2] = GetRValue(c);
      row[x * 4 + 3] = 0;
      break;
  }
}

Bitmap* NewDibSection(const BITMAPINFOHEADER& h, const RGBQUAD* colors, int colorCount) {
  int bpp = h.biBitCount;
  if (h.biSize < sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return nullptr;
  if (bpp != 1 && bpp != 8 && bpp != 24 && bpp != 32) return nullptr;
  if (h.biCompression != BI_RGB && !(h.biCompression == BI_BITFIELDS && bpp == 32)) return nullptr;
  // INT32_MIN has no positive counterpart, so the negation below could not represent it.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return nullptr;
  int width = h.biWidth, height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  // Rows are padded to 32 bits: 10 pixels at 24 bpp need 30 bytes and take 32.
  int64_t stride = ((static_cast<int64_t>(width) * bpp + 31) / 32) * 4;
  if (stride * height > kMaxDibBytes) return nullptr;
  auto* b = new Bitmap;
  b->type = OBJ_BITMAP;
  b->width = width;
  b->height = height;
  b->bitsPixel = bpp;
  b->dib = true;
  b->topDown = h.biHeight < 0;
  b->dibStride = static_cast<int>(stride);
  b->header = h;
  b->header.biSize = sizeof(BITMAPINFOHEADER);
  b->header.biSizeImage = static_cast<DWORD>(stride * height);
  if (bpp <= 8) {
    int full = 1 << bpp;
    // A count that is zero, negative or too large means a full table: at 8 bpp, 16 stays 16 but 0
    // or 300 becomes 256. The caller's array must hold that many entries.
    int n = colorCount > 0 && colorCount < full ? colorCount : full;
    b->palette.assign(static_cast<size_t>(n), RGBQUAD{0, 0, 0, 0});
    if (colors) std::memcpy(b->palette.data(), colors, sizeof(RGBQUAD) * static_cast<size_t>(n));
    b->header.biClrUsed = static_cast<DWORD>(n);
  }
  b->dibBits = static_cast<uint8_t*>(std::calloc(static_cast<size_t>(stride * height), 1));
  // Deleting the bitmap also frees the pixels when only the registration failed.
  if (!b->dibBits || !Register(b)) {
    delete b;
    return nullptr;
  }
  return b;
}

}  // namespace pl::gdi

using namespace pl::gdi;

HBITMAP CreateDIBSection(HDC handle, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section, DWORD offset) {
  // Cleared first so that every failure below leaves the caller a null pointer.
  if (bits) *bits = nullptr;
  (void)offset;
  if (!bmi || usage != DIB_RGB_COLORS || section) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  Lock lock;
  if (handle && !FindDC(handle)) return nullptr;
  const BITMAPINFOHEADER& h = bmi->bmiHeader;
  if (h.biCompression == BI_BITFIELDS) {
    // The three masks follow the header.
    const auto* masks = reinterpret_cast<const DWORD*>(&bmi->bmiColors[0]);
    // Only the layout that DibGet and DibPut use is accepted: blue in the lowest byte, then green,
    // then red.
    if (masks[0] != 0xFF0000 || masks[1] != 0xFF00 || masks[2] != 0xFF) return nullptr;
  }
  // Masks are never taken for colours, since BI_BITFIELDS passes only at 32 bpp, which has no
  // palette.
  Bitmap* b = NewDibSection(h, bmi->bmiColors, static_cast<int>(h.biClrUsed));
  if (!b) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (bits) *bits = b->dibBits;
  return ToHandle<HBITMAP>(b);
}

namespace {
// Callers hold the lock while they use the returned pointer.
Bitmap* SelectedDib(HDC handle) {
  DC* dc = FindDC(handle);
  if (!dc || dc->kind != DCKind::Memory || !dc->state.bitmap || !dc->state.bitmap->dib) return nullptr;
  return dc->state.bitmap;
}
}  // namespace

UINT GetDIBColorTable(HDC handle, UINT start, UINT count, RGBQUAD* colors) {
  Lock lock;
  Bitmap* b = SelectedDib(handle);
  // This also rejects 24 and 32 bpp DIBs, whose palette is empty, and keeps the subtraction below
  // from wrapping.
  if (!b || !colors || start >= b->palette.size()) return 0;
  UINT n = static_cast<UINT>(b->palette.size()) - start;
  // With 256 entries, start 250 and count 10 give 6.
  if (count < n) n = count;
  std::memcpy(colors, b->palette.data() + start, sizeof(RGBQUAD) * n);
  return n;
}

UINT SetDIBColorTable(HDC handle, UINT start, UINT count, const RGBQUAD* colors) {
  Lock lock;
  Bitmap* b = SelectedDib(handle);
  if (!b || !colors || start >= b->palette.size()) return 0;
  UINT n = static_cast<UINT>(b->palette.size()) - start;
  if (count < n) n = count;
  // Pixels hold indices, so existing ones take on the new colours without being rewritten.
  std::memcpy(b->palette.data() + start, colors, sizeof(RGBQUAD) * n);
  return n;
}

BOOL GdiFlush() { return TRUE; }
