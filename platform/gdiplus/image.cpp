// GDI+ bitmaps: start-up, pixel formats, decoding PNG (through Cairo) and device-independent
// bitmaps, GDI bitmaps in and out, and pixel locks.
#include <cairo.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "../gdi/gdi_internal.h"
#include "gdiplus_internal.h"
#include "pl/resource.h"

namespace Gdiplus {
namespace {

// Counts start-ups that have not been matched by a shutdown. The creating calls of the flat API
// work while it is above zero.
std::atomic<int> g_started{0};
// Starts at 1 because GdiplusShutdown treats token 0 as no start-up at all.
std::atomic<ULONG_PTR> g_nextToken{1};

// At four bytes a pixel this caps a bitmap's pixel store at 256 MiB, the same figure as the limit
// on stream bytes.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;  // 64 M pixels
constexpr size_t kMaxStreamBytes = size_t{1} << 28;

// PNG stores numbers with the high byte first: 00 00 00 0D reads as 13. Reading byte by byte works
// at unaligned addresses, which chunk fields often have.
uint32_t Be32(const uint8_t* p) {
  return (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3];
}
// Device-independent bitmaps store the low byte first, and their fields may also be unaligned once
// the 14-byte file header has been skipped.
uint32_t Le32(const uint8_t* p) {
  return uint32_t{p[0]} | (uint32_t{p[1]} << 8) | (uint32_t{p[2]} << 16) | (uint32_t{p[3]} << 24);
}
uint16_t Le16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }

// A cursor over bytes owned by the caller. pos stays at or below size, which the subtraction in
// ReadPng depends on.
struct PngReader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

cairo_status_t ReadPng(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<PngReader*>(closure);
  // Cairo expects the full length or an error, so a short rest is a failure and nothing is copied.
  // Comparing with what is left avoids an overflow in pos + length.
  if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

Status DecodePng(const uint8_t* data, size_t size, GpBitmap** out) {
  // Signature, then a 13-byte IHDR; the chunks up to the first IDAT tell whether the image
  // has transparency (an alpha channel or a tRNS chunk).
  if (size < 8 + 8 + 13 + 4 || Be32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0)
    return InvalidParameter;
  // Size and colour type are read from the header before Cairo sees the data, so an oversized
  // image is refused without being decoded.
  uint32_t w = Be32(data + 16), h = Be32(data + 20);
  uint8_t colorType = data[25];
  if (w == 0 || h == 0 || w > 32767 || h > 32767) return InvalidParameter;
  if (uint64_t{w} * h > kMaxPixels) return OutOfMemory;
  // Colour types 4 and 6 are grey with alpha and RGB with alpha. Other types gain transparency
  // just through a tRNS chunk, searched for below.
  bool alpha = colorType == 4 || colorType == 6;
  size_t pos = 8;
  // A chunk is a 4-byte length, a 4-byte type, the data and a 4-byte checksum, hence the 12. The
  // loop condition guarantees those 12 bytes, so the subtraction in the length test cannot wrap.
  while (pos + 12 <= size) {
    uint32_t len = Be32(data + pos);
    if (len > size - pos - 12) return InvalidParameter;
    if (std::memcmp(data + pos + 4, "tRNS", 4) == 0) alpha = true;
    // PNG requires tRNS to come before the image data, so the search can end at the first IDAT.
    if (std::memcmp(data + pos + 4, "IDAT", 4) == 0) break;
    pos += 12 + static_cast<size_t>(len);
  }
  // Starts again at position 0, as Cairo checks the signature and chunks itself.
  PngReader reader{data, size, 0};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(&ReadPng, &reader);
  // Cairo returns a surface object even on failure, so its status has to be asked. The status is
  // read before the surface is destroyed.
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_status_t st = cairo_surface_status(img);
    cairo_surface_destroy(img);
    return st == CAIRO_STATUS_NO_MEMORY ? OutOfMemory : InvalidParameter;
  }
  int iw = cairo_image_surface_get_width(img), ih = cairo_image_surface_get_height(img);
  cairo_format_t fmt = cairo_image_surface_get_format(img);
  GpBitmap* b = detail::NewBitmap(iw, ih, alpha ? PixelFormat32bppARGB : PixelFormat24bppRGB);
  if (!b) {
    cairo_surface_destroy(img);
    return OutOfMemory;
  }
  // Cairo asks for a flush before the pixel memory is read directly.
  cairo_surface_flush(img);
  const unsigned char* px = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < ih; ++y) {
    // Rows are found by stride, which may be larger than the width times four.
    const uint32_t* row = reinterpret_cast<const uint32_t*>(px + static_cast<size_t>(y) * stride);
    for (int x = 0; x < iw; ++x) {
      uint32_t v = row[x];
      // Cairo leaves the top byte undefined in formats without alpha, so it is set here before the
      // value is used as alpha.
      if (fmt != CAIRO_FORMAT_ARGB32) v |= 0xFF000000u;
      // Cairo hands out premultiplied pixels; ARGB bitmaps keep straight colour.
      b->pixels[static_cast<size_t>(y) * iw + x] = alpha ? detail::Unpremultiply(v) : (v | 0xFF000000u);
    }
  }
  cairo_surface_destroy(img);
  *out = b;
  return Ok;
}

}  // namespace

// ---- Start-up ----------------------------------------------------------------------------------

Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output) {
  if (!token || !input) return InvalidParameter;
  if (input->GdiplusVersion != 1) return UnsupportedGdiplusVersion;
  if (input->SuppressBackgroundThread && !output) return InvalidParameter;
  if (output) {
    output->NotificationHook = nullptr;
    output->NotificationUnhook = nullptr;
  }
  *token = g_nextToken.fetch_add(1);
  // Each successful start-up adds one, so separate users can start and shut down independently,
  // and the first shutdown does not stop the others.
  g_started.fetch_add(1);
  return Ok;
}

void GdiplusShutdown(ULONG_PTR token) {
  if (token == 0) return;
  int n = g_started.load();
  // A failed exchange reloads n, so the test for a positive count is repeated with the current
  // value. Surplus shutdowns therefore cannot push the count below zero and spoil a later
  // start-up.
  while (n > 0 && !g_started.compare_exchange_weak(n, n - 1)) {
  }
}

namespace detail {

bool Started() { return g_started.load() > 0; }

bool SupportedFormat(PixelFormat f) {
  return f == PixelFormat24bppRGB || f == PixelFormat32bppRGB || f == PixelFormat32bppARGB ||
         f == PixelFormat32bppPARGB;
}

// Returns null both for an unusable size and for lack of memory; callers that must tell them apart
// have to check the size first. The format is not checked here.
GpBitmap* NewBitmap(INT width, INT height, PixelFormat format) {
  if (width <= 0 || height <= 0 || uint64_t(width) * uint64_t(height) > kMaxPixels) return nullptr;
  auto* b = new (std::nothrow) GpBitmap;
  if (!b) return nullptr;
  b->width = width;
  b->height = height;
  b->format = format;
  try {
    // Formats without alpha start as opaque black, because their words are kept with a top byte of
    // 255. Formats with alpha start fully transparent.
    b->pixels.assign(static_cast<size_t>(width) * height, (format & PixelFormatAlpha) ? 0u : 0xFF000000u);
  } catch (const std::bad_alloc&) {
    // Turns the exception into a null result, so the callers can answer with a status.
    delete b;
    return nullptr;
  }
  return b;
}

// Adding 127 rounds to the nearest value: straight 0x80FF0000 has (255 * 128 + 127) / 255 = 128
// and becomes 0x80800000. Alpha 0 drops the colour entirely.
uint32_t Premultiply(uint32_t v) {
  uint32_t a = v >> 24;
  if (a == 255) return v;
  if (a == 0) return 0;
  auto m = [a](uint32_t c) { return (c * a + 127) / 255; };
  return (a << 24) | (m((v >> 16) & 0xFF) << 16) | (m((v >> 8) & 0xFF) << 8) | m(v & 0xFF);
}

// The inverse, rounded by adding half the alpha: 0x80800000 has (128 * 255 + 64) / 128 = 255 and
// becomes 0x80FF0000. Alpha 0 is handled first to avoid a division by zero, and the cap at 255
// covers input whose channel exceeds its alpha. With low alpha the original colour cannot be
// recovered exactly.
uint32_t Unpremultiply(uint32_t v) {
  uint32_t a = v >> 24;
  if (a == 255) return v;
  if (a == 0) return 0;
  auto d = [a](uint32_t c) { return std::min<uint32_t>(255, (c * 255 + a / 2) / a); };
  return (a << 24) | (d((v >> 16) & 0xFF) << 16) | (d((v >> 8) & 0xFF) << 8) | d(v & 0xFF);
}

// Expects premultiplied input; a straight colour has to go through Premultiply first.
uint32_t ToFormat(uint32_t p, PixelFormat f) {
  if (f == PixelFormat32bppPARGB) return p;
  if (f == PixelFormat32bppARGB) return Unpremultiply(p);
  // No alpha: the colour as composed over black.
  return p | 0xFF000000u;
}

// For formats without alpha the top byte is forced to 255, which makes straight and premultiplied
// the same.
uint32_t ToPremultiplied(uint32_t v, PixelFormat f) {
  if (f == PixelFormat32bppPARGB) return v;
  if (f == PixelFormat32bppARGB) return Premultiply(v);
  return v | 0xFF000000u;
}

Status DecodeImage(const uint8_t* data, size_t size, GpBitmap** out) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  *out = nullptr;
  if (!data) return InvalidParameter;
  // The format is recognised by its leading bytes, not by a file name or a declared type.
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) return DecodePng(data, size, out);
  // A .bmp file: the file header, then the packed bitmap (which locates its own bits).
  if (size >= 14 + 12 && data[0] == 'B' && data[1] == 'M') return DecodePackedDib(data + 14, size - 14, out);
  return UnknownImageFormat;
}

Status DecodePackedDib(const uint8_t* data, size_t size, GpBitmap** out) {
  *out = nullptr;
  if (!data || size < 12) return InvalidParameter;
  uint32_t headerSize = Le32(data);
  int64_t w = 0, h = 0;
  uint32_t bpp = 0, compression = 0, used = 0;
  size_t paletteEntry = 4;
  // The 12-byte header has 16-bit sizes and palette entries of three bytes, not four. Its height
  // is read as signed here, so a negative value also means rows from the top down.
  if (headerSize == 12) {
    w = Le16(data + 4);
    h = static_cast<int16_t>(Le16(data + 6));
    if (Le16(data + 8) != 1) return InvalidParameter;
    bpp = Le16(data + 10);
    paletteEntry = 3;
  } else if (headerSize >= 40 && headerSize <= size) {
    w = static_cast<int32_t>(Le32(data + 4));
    // Widened to 64 bits, so that negating the smallest 32-bit height further down cannot
    // overflow.
    h = static_cast<int32_t>(Le32(data + 8));
    if (Le16(data + 12) != 1) return InvalidParameter;
    bpp = Le16(data + 14);
    compression = Le32(data + 16);
    used = Le32(data + 32);
  } else {
    return InvalidParameter;
  }
  if (headerSize > size) return InvalidParameter;
  bool topDown = h < 0;
  if (topDown) h = -h;
  // These limits, checked after the sign has been removed, keep the stride and size calculations
  // below small enough not to overflow.
  if (w <= 0 || h <= 0 || w > 32767 || h > 32767) return InvalidParameter;
  if (uint64_t(w) * uint64_t(h) > kMaxPixels) return OutOfMemory;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return InvalidParameter;
  size_t masksSize = 0;
  // The layout of plain 32-bit pixels: red in bits 16 to 23, green in 8 to 15, blue in 0 to 7. A
  // bit-field header replaces these.
  uint32_t masks[3] = {0x00FF0000u, 0x0000FF00u, 0x000000FFu};
  if (compression == 3 /* BI_BITFIELDS */) {
    if (bpp != 32) return InvalidParameter;
    // With the 40-byte header the three masks follow it and push the palette and pixels back by 12
    // bytes. Headers of 52 bytes or more contain the masks themselves, at offset 40.
    if (headerSize == 40) {
      masksSize = 12;
      if (size < headerSize + masksSize) return InvalidParameter;
    } else if (headerSize < 52) {
      return InvalidParameter;
    }
    const uint8_t* m = data + (headerSize == 40 ? headerSize : 40);
    masks[0] = Le32(m);
    masks[1] = Le32(m + 4);
    masks[2] = Le32(m + 8);
  } else if (compression != 0) {
    return InvalidParameter;  // run-length and other compressed bitmaps are not read
  }
  size_t colors = 0;
  if (bpp <= 8) {
    // A count of 0 stands for the full palette, 16 entries at 4 bits per pixel. More entries than
    // the pixels can index are refused.
    colors = used ? used : (size_t{1} << bpp);
    if (colors > (size_t{1} << bpp)) return InvalidParameter;
  }
  size_t paletteOffset = headerSize + masksSize;
  // Dividing the remaining bytes avoids an overflow that multiplying an untested count could
  // cause. paletteOffset is already known to lie within size.
  if (colors > (size - paletteOffset) / paletteEntry) return InvalidParameter;
  size_t bitsOffset = paletteOffset + colors * paletteEntry;
  // Rows are padded to four bytes: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 words, so
  // 16 bytes for 15 of data.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  // This one test covers the row reads in the loop below, so it has to precede them.
  if (size - bitsOffset < stride * static_cast<size_t>(h)) return InvalidParameter;
  GpBitmap* b = NewBitmap(static_cast<INT>(w), static_cast<INT>(h), PixelFormat32bppRGB);
  if (!b) return OutOfMemory;
  const uint8_t* pal = data + paletteOffset;
  auto paletteColor = [&](size_t i) -> uint32_t {
    // A pixel may hold an index beyond a shortened palette; it becomes opaque black instead of
    // reading past the table.
    if (i >= colors) return 0xFF000000u;
    const uint8_t* e = pal + i * paletteEntry;
    return 0xFF000000u | (uint32_t{e[2]} << 16) | (uint32_t{e[1]} << 8) | e[0];
  };
  auto channel = [](uint32_t v, uint32_t mask) -> uint32_t {
    if (!mask) return 0;
    // Counting trailing zeros is undefined for 0, hence the early return above. The field is then
    // scaled to 0 to 255: mask 0x3FF00000 has shift 20 and max 1023, so a field of 1023 gives 255.
    int shift = __builtin_ctz(mask);
    uint32_t max = mask >> shift;
    return ((v & mask) >> shift) * 255 / max;
  };
  for (int64_t y = 0; y < h; ++y) {
    // Rows are normally stored bottom up, so for y = 0 the last stored row is read. The result is
    // top down in either case.
    const uint8_t* row = data + bitsOffset + stride * static_cast<size_t>(topDown ? y : h - 1 - y);
    uint32_t* dst = b->pixels.data() + static_cast<size_t>(y) * static_cast<size_t>(w);
    for (int64_t x = 0; x < w; ++x) {
      uint32_t v;
      switch (bpp) {
        // The leftmost pixel is in the highest bit: x = 0 needs a shift of 7, x = 7 a shift of 0.
        // In the 4-bit case the high half of the byte comes first.
        case 1: v = paletteColor((row[x / 8] >> (7 - x % 8)) & 1); break;
        case 4: v = paletteColor((row[x / 2] >> (x % 2 ? 0 : 4)) & 0xF); break;
        case 8: v = paletteColor(row[x]); break;
        case 24: v = 0xFF000000u | (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3]; break;
        default: {
          // The fourth byte of a 32-bit pixel is not taken as alpha; the result is opaque.
          uint32_t p = Le32(row + x * 4);
          v = 0xFF000000u | (channel(p, masks[0]) << 16) | (channel(p, masks[1]) << 8) | channel(p, masks[2]);
        }
      }
      dst[x] = v;
    }
  }
  *out = b;
  return Ok;
}

}  // namespace detail

// ---- Flat API: images ------------------------------------------------------------------------

namespace DllExports {

Status GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!stream) return InvalidParameter;
  if (!detail::Started()) return GdiplusNotInitialized;
  std::vector<uint8_t> bytes;
  // Reads from the stream's current position to its end in blocks, as the stream is not asked for
  // its length. Nothing rewinds it before or after.
  uint8_t chunk[65536];
  for (;;) {
    ULONG got = 0;
    HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
    if (FAILED(hr)) return Win32Error;
    // The count comes from the caller's stream object, so it is checked before it is used as a
    // range in chunk.
    if (got > sizeof chunk) return InvalidParameter;
    if (bytes.size() + got > kMaxStreamBytes) return OutOfMemory;
    bytes.insert(bytes.end(), chunk, chunk + got);
    // Tested after the insert, since a final read may return S_FALSE together with some bytes. A
    // short read that returns S_OK does not end the loop.
    if (got == 0 || hr == S_FALSE) break;
  }
  return detail::DecodeImage(bytes.data(), bytes.size(), bitmap);
}

Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                 GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!detail::Started()) return GdiplusNotInitialized;
  if (!detail::SupportedFormat(format) || width <= 0 || height <= 0) return InvalidParameter;
  int bytes = format == PixelFormat24bppRGB ? 3 : 4;
  // The stride may be negative for rows stored bottom up, so its size is compared: 5 pixels at 24
  // bits need at least 15 bytes. Without scan0 it is ignored.
  if (scan0 && std::abs(static_cast<int64_t>(stride)) < static_cast<int64_t>(width) * bytes) return InvalidParameter;
  GpBitmap* b = detail::NewBitmap(width, height, format);
  if (!b) return OutOfMemory;
  if (scan0) {
    for (INT y = 0; y < height; ++y) {
      // The signed multiplication lets a negative stride walk backwards; scan0 then points at the
      // top row, which lies last in memory.
      const BYTE* row = scan0 + static_cast<ptrdiff_t>(stride) * y;
      for (INT x = 0; x < width; ++x) {
        uint32_t v;
        if (bytes == 3)
          v = 0xFF000000u | (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3];
        else
          v = Le32(row + x * 4);
        // In 32-bit RGB the fourth byte is filler with any value, so it is overwritten to keep the
        // stored word opaque.
        if (!(format & PixelFormatAlpha)) v |= 0xFF000000u;
        b->pixels[static_cast<size_t>(y) * width + x] = v;
      }
    }
  }
  *bitmap = b;
  return Ok;
}

Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!detail::Started()) return GdiplusNotInitialized;
  // Held until the return, because src points into GDI's objects and the canvas reads its pixels.
  pl::gdi::Lock lock;
  auto* src = pl::gdi::FindAs<pl::gdi::Bitmap>(hbm, OBJ_BITMAP);
  if (!src) return InvalidParameter;
  GpBitmap* b = detail::NewBitmap(src->width, src->height, PixelFormat32bppRGB);
  if (!b) return OutOfMemory;
  pl::gdi::Canvas cv(src);
  for (int y = 0; y < src->height; ++y)
    for (int x = 0; x < src->width; ++x) {
      COLORREF c = cv.Get(x, y);
      // A COLORREF has no alpha and keeps red in the low byte, so the word is rebuilt channel by
      // channel with alpha 255.
      b->pixels[static_cast<size_t>(y) * src->width + x] =
          Color::MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c));
    }
  *bitmap = b;
  return Ok;
}

Status GdipCreateBitmapFromResource(HINSTANCE instance, const WCHAR* name, GpBitmap** bitmap) {
  if (!bitmap) return InvalidParameter;
  *bitmap = nullptr;
  if (!name) return InvalidParameter;
  if (!detail::Started()) return GdiplusNotInitialized;
  HRSRC res = FindResourceW(instance, name, RT_BITMAP);
  if (!res) return InvalidParameter;
  HGLOBAL g = LoadResource(instance, res);
  const void* p = g ? LockResource(g) : nullptr;
  DWORD size = SizeofResource(instance, res);
  if (!p || size == 0) return InvalidParameter;
  // A bitmap resource is stored without the 14-byte file header, so it goes straight to the packed
  // decoder. The pixels are converted into the new bitmap, and the resource memory is not kept.
  return detail::DecodePackedDib(static_cast<const uint8_t*>(p), size, bitmap);
}

Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background) {
  if (!bitmap || !hbm) return InvalidParameter;
  *hbm = nullptr;
  if (bitmap->locked) return ObjectBusy;
  // Four bytes a pixel leave no padding between rows, which suits the layout CreateBitmap expects.
  std::vector<uint8_t> bits(static_cast<size_t>(bitmap->width) * bitmap->height * 4);
  uint32_t bg[3] = {(background >> 16) & 0xFF, (background >> 8) & 0xFF, background & 0xFF};
  for (size_t i = 0; i < bitmap->pixels.size(); ++i) {
    uint32_t p = detail::ToPremultiplied(bitmap->pixels[i], bitmap->format);
    uint32_t a = p >> 24;
    uint32_t c[3] = {(p >> 16) & 0xFF, (p >> 8) & 0xFF, p & 0xFF};
    // The pixel is premultiplied, so the background is scaled by 255 - a and added. Half red
    // 0x80800000 over white gives red 128 + 127 = 255 and green 0 + 127 = 127.
    for (int k = 0; k < 3; ++k) c[k] = std::min<uint32_t>(255, c[k] + (bg[k] * (255 - a) + 127) / 255);
    // GDI's 32-bit layout is blue, green, red, then a fourth byte, so the channels are written in
    // reverse order.
    bits[i * 4 + 0] = static_cast<uint8_t>(c[2]);
    bits[i * 4 + 1] = static_cast<uint8_t>(c[1]);
    bits[i * 4 + 2] = static_cast<uint8_t>(c[0]);
    bits[i * 4 + 3] = 0xFF;
  }
  HBITMAP h = CreateBitmap(bitmap->width, bitmap->height, 1, 32, bits.data());
  if (!h) return OutOfMemory;
  *hbm = h;
  return Ok;
}

Status GdipCloneImage(GpImage* image, GpImage** clone) {
  if (!image || !clone) return InvalidParameter;
  *clone = nullptr;
  if (image->locked) return ObjectBusy;
  GpBitmap* b = detail::NewBitmap(image->width, image->height, image->format);
  if (!b) return OutOfMemory;
  // Copies pixels alone. The lock fields of the clone keep their defaults, and since a locked
  // source is refused there is no pending buffer to lose.
  b->pixels = image->pixels;
  *clone = b;
  return Ok;
}

Status GdipDisposeImage(GpImage* image) {
  // The virtual destructor makes deletion through GpImage correct, and null is harmless. A buffer
  // handed out by an open lock dies with the image.
  delete image;
  return Ok;
}

Status GdipGetImageWidth(GpImage* image, UINT* width) {
  if (!image || !width) return InvalidParameter;
  *width = static_cast<UINT>(image->width);
  return Ok;
}

Status GdipGetImageHeight(GpImage* image, UINT* height) {
  if (!image || !height) return InvalidParameter;
  *height = static_cast<UINT>(image->height);
  return Ok;
}

Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format) {
  if (!image || !format) return InvalidParameter;
  *format = image->format;
  return Ok;
}

Status GdipBitmapLockBits(GpBitmap* b, const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  if (!b || !data) return InvalidParameter;
  if (b->locked) return WrongState;
  if (!(flags & (ImageLockModeRead | ImageLockModeWrite))) return InvalidParameter;
  if (!detail::SupportedFormat(format)) return InvalidParameter;
  Rect r = rect ? *rect : Rect(0, 0, b->width, b->height);
  // Compares against the width minus the rectangle's width rather than adding, so large
  // coordinates cannot overflow. The rectangle must lie wholly inside the bitmap; it is not
  // clipped.
  if (r.X < 0 || r.Y < 0 || r.Width <= 0 || r.Height <= 0 || r.X > b->width - r.Width || r.Y > b->height - r.Height)
    return InvalidParameter;
  int bytes = format == PixelFormat24bppRGB ? 3 : 4;
  bool user = (flags & ImageLockModeUserInputBuf) != 0;
  if (user && (!data->Scan0 || std::abs(static_cast<int64_t>(data->Stride)) < int64_t{r.Width} * bytes))
    return InvalidParameter;
  if (!user) {
    INT stride = ((r.Width * bytes + 3) / 4) * 4;
    // Held as 32-bit words so that Scan0 is aligned for them, with the byte count rounded up. It
    // starts as zeros, and a write-only lock gets no pixels copied in: the caller then has to fill
    // the whole rectangle, since unlocking writes all of it back.
    b->lockBuffer.assign((static_cast<size_t>(stride) * r.Height + 3) / 4, 0u);
    data->Stride = stride;
    data->Scan0 = b->lockBuffer.data();
  }
  data->Width = static_cast<UINT>(r.Width);
  data->Height = static_cast<UINT>(r.Height);
  data->PixelFormat = format;
  data->Reserved = 0;
  if (flags & ImageLockModeRead) {
    for (INT y = 0; y < r.Height; ++y) {
      BYTE* row = static_cast<BYTE*>(data->Scan0) + static_cast<ptrdiff_t>(data->Stride) * y;
      for (INT x = 0; x < r.Width; ++x) {
        uint32_t v = b->pixels[static_cast<size_t>(r.Y + y) * b->width + r.X + x];
        uint32_t out = detail::ToFormat(detail::ToPremultiplied(v, b->format), format);
        // With equal formats the stored word is used as it is, because converting can lose colour
        // at low alpha: 0x01800000 premultiplies to 0x01010000 and comes back as 0x01FF0000.
        if (format == b->format) out = v;
        if (bytes == 3) {
          row[x * 3] = static_cast<BYTE>(out);
          row[x * 3 + 1] = static_cast<BYTE>(out >> 8);
          row[x * 3 + 2] = static_cast<BYTE>(out >> 16);
        } else {
          std::memcpy(row + x * 4, &out, 4);
        }
      }
    }
  }
  // Rectangle, mode and format are remembered here, and unlocking uses these rather than the
  // copies in data, which the caller could have altered.
  b->locked = true;
  b->lockRect = r;
  b->lockFlags = flags;
  b->lockFormat = format;
  return Ok;
}

Status GdipBitmapUnlockBits(GpBitmap* b, BitmapData* data) {
  if (!b || !data) return InvalidParameter;
  if (!b->locked) return WrongState;
  const Rect r = b->lockRect;
  // A read-only lock discards whatever the caller changed in the buffer.
  if (b->lockFlags & ImageLockModeWrite) {
    PixelFormat format = b->lockFormat;
    int bytes = format == PixelFormat24bppRGB ? 3 : 4;
    for (INT y = 0; y < r.Height; ++y) {
      const BYTE* row = static_cast<const BYTE*>(data->Scan0) + static_cast<ptrdiff_t>(data->Stride) * y;
      for (INT x = 0; x < r.Width; ++x) {
        uint32_t v;
        if (bytes == 3)
          v = 0xFF000000u | (uint32_t{row[x * 3 + 2]} << 16) | (uint32_t{row[x * 3 + 1]} << 8) | row[x * 3];
        else
          std::memcpy(&v, row + x * 4, 4);
        if (!(format & PixelFormatAlpha)) v |= 0xFF000000u;
        // The same shortcut as when locking: equal formats store the word unconverted, so an
        // unchanged pixel returns exactly as it was.
        uint32_t stored = format == b->format ? v : detail::ToFormat(detail::ToPremultiplied(v, format), b->format);
        b->pixels[static_cast<size_t>(r.Y + y) * b->width + r.X + x] = stored;
      }
    }
  }
  b->locked = false;
  // The pixels have to be copied back before this. After it, the Scan0 of a lock without a user
  // buffer no longer points at valid memory.
  b->lockBuffer.clear();
  b->lockBuffer.shrink_to_fit();
  return Ok;
}

Status GdipBitmapGetPixel(GpBitmap* b, INT x, INT y, ARGB* color) {
  if (!b || !color) return InvalidParameter;
  if (b->locked) return WrongState;
  if (x < 0 || y < 0 || x >= b->width || y >= b->height) return InvalidParameter;
  uint32_t v = b->pixels[static_cast<size_t>(y) * b->width + x];
  // GetPixel answers straight colour whatever the bitmap keeps.
  *color = b->format == PixelFormat32bppPARGB ? detail::Unpremultiply(v) : v;
  return Ok;
}

Status GdipBitmapSetPixel(GpBitmap* b, INT x, INT y, ARGB color) {
  if (!b) return InvalidParameter;
  if (b->locked) return WrongState;
  if (x < 0 || y < 0 || x >= b->width || y >= b->height) return InvalidParameter;
  // Formats without alpha get the colour composed over black: 0x80FF0000 is stored as 0xFF800000.
  b->pixels[static_cast<size_t>(y) * b->width + x] = detail::ToFormat(detail::Premultiply(color), b->format);
  // An ARGB bitmap keeps the colour exactly as given, replacing the rounded value from the
  // conversion above. GetPixel then returns the same word.
  if (b->format == PixelFormat32bppARGB) b->pixels[static_cast<size_t>(y) * b->width + x] = color;
  return Ok;
}

}  // namespace DllExports
}  // namespace Gdiplus
