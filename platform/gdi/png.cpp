// PNG files of surfaces, written and read through Cairo. Before Cairo decodes anything the
// signature and the image header are checked here, so that a damaged or hostile file is
// refused with a clear message and never makes us allocate more than kMaxPixels pixels.
#include <cairo.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "gdi_internal.h"
#include "picture_files.h"
#include "pl/capture.h"

namespace pl {
namespace {

// Converts between the packed three-byte pixels of a Surface and Cairo's 32-bit pixels, to write
// and to read PNG. ReadPngFile loads the whole file, up to a byte limit, and hands it to
// DecodePng, which checks the size stated in the header, lets Cairo pull the bytes through
// ReadBytes and lays the result over white. WriteSurfacePng goes the other way and writes straight
// to the name it is given. Messages go through SetError, which lets callers pass a null error.
constexpr uint64_t kMaxPixels = uint64_t{1} << 26;   // 64 M pixels
constexpr size_t kMaxFileBytes = size_t{1} << 28;   // 256 MiB

void SetError(std::wstring* error, const std::wstring& text) {
  if (error) *error = text;
}

// Assembled byte by byte, so neither alignment nor host byte order matters: 00 00 02 80 gives 640.
uint32_t BigEndian32(const uint8_t* p) {
  return (static_cast<uint32_t>(p[0]) << 24) | (static_cast<uint32_t>(p[1]) << 16) |
         (static_cast<uint32_t>(p[2]) << 8) | p[3];
}

// Borrows the bytes, which must outlive the decoding. pos stays at or below size.
struct Reader {
  const uint8_t* data;
  size_t size;
  size_t pos;
};

cairo_status_t ReadBytes(void* closure, unsigned char* out, unsigned int length) {
  Reader* r = static_cast<Reader*>(closure);
  // As pos does not pass size, the subtraction cannot wrap. A short read is an error because Cairo
  // expects the full length.
  if (length > r->size - r->pos) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->pos, length);
  r->pos += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

bool WriteSurfacePng(const Surface& surface, const wchar_t* path, std::wstring* error) {
  if (!path) {
    SetError(error, L"no file name given for the PNG");
    return false;
  }
  // The exact length match keeps the row loop below inside pixels; 640 x 480 needs 921600 bytes.
  // Widening to size_t first avoids an int overflow in the product.
  if (surface.width <= 0 || surface.height <= 0 ||
      surface.pixels.size() != static_cast<size_t>(surface.width) * surface.height * 3) {
    SetError(error, L"the surface to write as PNG is empty or malformed");
    return false;
  }
  std::string file;
  if (!gdi::Utf8Path(path, &file)) {
    SetError(error, L"the PNG file name is not valid text");
    return false;
  }
  cairo_surface_t* img = cairo_image_surface_create(CAIRO_FORMAT_RGB24, surface.width, surface.height);
  if (cairo_surface_status(img) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    SetError(error, L"out of memory for the PNG image");
    return false;
  }
  cairo_surface_flush(img);
  unsigned char* data = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  for (int y = 0; y < surface.height; ++y) {
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* src = surface.pixels.data() + static_cast<size_t>(y) * surface.width * 3;
    for (int x = 0; x < surface.width; ++x)
      row[x] = (uint32_t{src[x * 3]} << 16) | (uint32_t{src[x * 3 + 1]} << 8) | src[x * 3 + 2];
  }
  cairo_surface_mark_dirty(img);
  cairo_status_t st = cairo_surface_write_to_png(img, file.c_str());
  cairo_surface_destroy(img);
  if (st != CAIRO_STATUS_SUCCESS) {
    // The status text is plain ASCII, so widening it byte by byte is enough.
    std::string why = cairo_status_to_string(st);
    SetError(error, L"cannot write the PNG file " + std::wstring(path) + L": " + std::wstring(why.begin(), why.end()));
    return false;
  }
  return true;
}

bool DecodePng(const uint8_t* data, size_t size, Surface* out, std::wstring* error) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  if (!out) return false;
  if (!data || size < 8 || std::memcmp(data, kSignature, 8) != 0) {
    SetError(error, L"not a PNG image (bad signature)");
    return false;
  }
  // The first chunk must be a 13-byte IHDR.
  if (size < 8 + 8 + 13 + 4 || BigEndian32(data + 8) != 13 || std::memcmp(data + 12, "IHDR", 4) != 0) {
    SetError(error, L"damaged PNG image (no image header)");
    return false;
  }
  // Eight signature bytes, four of chunk length and four of chunk type put the width at offset 16
  // and the height at 20.
  uint32_t width = BigEndian32(data + 16), height = BigEndian32(data + 20);
  if (width == 0 || height == 0 || width > 0x7FFF || height > 0x7FFF) {
    SetError(error, L"PNG image size out of range");
    return false;
  }
  // The side limit alone would let 32767 x 32767 through, over a thousand million pixels. 8192 x
  // 8192 is exactly the most allowed.
  if (static_cast<uint64_t>(width) * height > kMaxPixels) {
    SetError(error, L"PNG image too large");
    return false;
  }
  Reader reader{data, size, 0};
  cairo_surface_t* img = cairo_image_surface_create_from_png_stream(ReadBytes, &reader);
  cairo_status_t st = cairo_surface_status(img);
  if (st != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(img);
    std::string why = cairo_status_to_string(st);
    SetError(error, L"damaged PNG image: " + std::wstring(why.begin(), why.end()));
    return false;
  }
  cairo_format_t fmt = cairo_image_surface_get_format(img);
  int w = cairo_image_surface_get_width(img), h = cairo_image_surface_get_height(img);
  // The loop below reads 32-bit pixels, so other formats are refused, and the decoded size must be
  // the one that was checked above.
  if ((fmt != CAIRO_FORMAT_ARGB32 && fmt != CAIRO_FORMAT_RGB24) || w <= 0 || h <= 0 ||
      static_cast<uint32_t>(w) != width || static_cast<uint32_t>(h) != height) {
    cairo_surface_destroy(img);
    SetError(error, L"unsupported PNG pixel format");
    return false;
  }
  cairo_surface_flush(img);
  const unsigned char* pix = cairo_image_surface_get_data(img);
  int stride = cairo_image_surface_get_stride(img);
  out->Resize(w, h);
  for (int y = 0; y < h; ++y) {
    const uint32_t* row = reinterpret_cast<const uint32_t*>(pix + static_cast<size_t>(y) * stride);
    uint8_t* dst = out->pixels.data() + static_cast<size_t>(y) * w * 3;
    for (int x = 0; x < w; ++x) {
      // Premultiplied components do not exceed alpha, so the sums below stay within 255:
      // half-transparent red, with alpha 128 and red 128, becomes 255, 127, 127.
      uint32_t v = row[x];
      // The top byte of an RGB24 pixel is undefined, so it must not be read as alpha.
      uint32_t a = fmt == CAIRO_FORMAT_ARGB32 ? (v >> 24) : 255;
      // Premultiplied colour over white.
      dst[x * 3 + 0] = static_cast<uint8_t>(((v >> 16) & 0xFF) + (255 - a));
      dst[x * 3 + 1] = static_cast<uint8_t>(((v >> 8) & 0xFF) + (255 - a));
      dst[x * 3 + 2] = static_cast<uint8_t>((v & 0xFF) + (255 - a));
    }
  }
  cairo_surface_destroy(img);
  return true;
}

bool ReadPngFile(const wchar_t* path, Surface* out, std::wstring* error) {
  std::string file;
  if (!path || !gdi::Utf8Path(path, &file)) {
    SetError(error, L"the PNG file name is not valid text");
    return false;
  }
  FILE* f = std::fopen(file.c_str(), "rb");
  if (!f) {
    SetError(error, L"cannot open the PNG file " + std::wstring(path));
    return false;
  }
  std::vector<uint8_t> bytes;
  uint8_t buf[65536];
  size_t got;
  bool tooBig = false;
  while ((got = std::fread(buf, 1, sizeof buf, f)) > 0) {
    // Tested before the append, so the buffer does not grow past the limit.
    if (bytes.size() + got > kMaxFileBytes) {
      tooBig = true;
      break;
    }
    bytes.insert(bytes.end(), buf, buf + got);
  }
  // The error flag has to be read before fclose, after which the stream is gone.
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (tooBig) {
    SetError(error, L"the PNG file is too large: " + std::wstring(path));
    return false;
  }
  if (failed) {
    SetError(error, L"cannot read the PNG file " + std::wstring(path));
    return false;
  }
  // An empty file arrives here with size 0 and is refused for its signature.
  return DecodePng(bytes.data(), bytes.size(), out, error);
}

}  // namespace pl
