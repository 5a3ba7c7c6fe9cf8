#pragma once
// The icon table shared by icons, image lists and the stock icons.
#include <cstdint>
#include <vector>

#include "pl/icon.h"

namespace pl::icons {

struct Icon {
  int width = 0;
  int height = 0;
  std::vector<uint32_t> pargb;  // premultiplied 0xAARRGGBB, rows top down
  bool isIcon = true;
  bool shared = false;  // LR_SHARED: DestroyIcon leaves it
  POINT hotspot{0, 0};
};

// The platform's drawing of a system icon (OIC_ or SIID_ picture ids, see stockicons.cpp) at
// size x size; false for an unknown id. Provided by the shell.
bool RenderSystemIcon(int picture, int size, Icon* out);
// Picture ids for RenderSystemIcon.
enum Picture { kPictureError = 1, kPictureWarning = 2, kPictureInfo = 3, kPictureHelp = 4, kPictureApplication = 5 };

// Enters a copy of the icon in the table; null when it is empty.
HICON Register(const Icon& icon);
// A copy of the icon behind a handle; false for a handle that is not a live icon.
bool Lookup(HICON handle, Icon* out);
// Reads a colour bitmap (and an optional mask) into premultiplied pixels: a 32-bpp DIB section
// with any non-zero alpha gives its alpha, else set mask bits (or, without a mask, nothing)
// are transparent. False for bitmaps that are not there or masks smaller than the colour.
bool FromBitmaps(HBITMAP color, HBITMAP mask, Icon* out);
// Draws premultiplied pixels into (x, y, cx, cy) as DI_NORMAL / DI_IMAGE / DI_MASK draw.
bool Draw(HDC dc, const Icon& icon, int x, int y, int cx, int cy, UINT flags);

}  // namespace pl::icons
