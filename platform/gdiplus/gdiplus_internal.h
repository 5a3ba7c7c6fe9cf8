#pragma once
// GDI+ internals: the objects behind the flat API's opaque pointers.
#include <cstdint>
#include <vector>

#include "pl/gdiplus.h"

namespace Gdiplus {

// Pixels are 0xAARRGGBB words in the bitmap's own format (see pl/gdiplus.h).
struct GpImage {
  INT width = 0;
  INT height = 0;
  PixelFormat format = PixelFormat32bppARGB;
  std::vector<uint32_t> pixels;  // width * height, rows top down
  // An active LockBits.
  bool locked = false;
  Rect lockRect;
  UINT lockFlags = 0;
  PixelFormat lockFormat = 0;
  std::vector<uint32_t> lockBuffer;  // unless the caller gave the buffer
  virtual ~GpImage() = default;
};
struct GpBitmap : GpImage {};

struct GpBrush {
  virtual ~GpBrush() = default;
};
struct GpSolidFill : GpBrush {
  ARGB color = 0;
};

struct GpImageAttributes {
  struct Category {
    bool hasMatrix = false;
    ColorMatrix matrix{};
    bool hasRemap = false;
    std::vector<ColorMap> remap;
  };
  Category categories[ColorAdjustTypeCount];
};

struct GpGraphics {
  HDC dc = nullptr;
  GpImage* image = nullptr;
};

namespace detail {
bool Started();
// A new bitmap of the size and format, every pixel 0 (transparent black).
GpBitmap* NewBitmap(INT width, INT height, PixelFormat format);
bool SupportedFormat(PixelFormat format);
// Pixel conversions between straight, premultiplied and a bitmap's own format.
uint32_t Premultiply(uint32_t argb);
uint32_t Unpremultiply(uint32_t pargb);
uint32_t ToFormat(uint32_t premultiplied, PixelFormat format);
uint32_t ToPremultiplied(uint32_t pixel, PixelFormat format);
// Decodes PNG or BMP bytes. Status UnknownImageFormat for anything else, InvalidParameter for a
// damaged image, OutOfMemory for an image too large.
Status DecodeImage(const uint8_t* data, size_t size, GpBitmap** out);
// Decodes a packed device-independent bitmap (header, colour table, bits).
Status DecodePackedDib(const uint8_t* data, size_t size, GpBitmap** out);
// Draws premultiplied pixels (w x h) into (dx, dy, dw, dh) of a DC, scaled and composed as
// DrawImage does; for the platform's own users (icons, image lists), with or without start-up.
Status DrawPremultiplied(HDC dc, const uint32_t* pargb, INT w, INT h, INT dx, INT dy, INT dw, INT dh);
}  // namespace detail

}  // namespace Gdiplus
