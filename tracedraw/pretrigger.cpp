/*
 * Paints slanted stripes behind a range of columns by repeating a monochrome tile. SetHeight
 * builds the tile for the lane height and has to run before Draw can paint anything. Draw selects
 * the tile into a memory device context shared by the whole process and takes it out again before
 * returning, since GDI allows a bitmap in only one context at a time.
 */
#include "tracedraw/pretrigger.h"

#include <algorithm>
#include <cmath>
#include <mutex>

namespace KymarDraw {

namespace {

// The stripes slant at 67 degrees.
constexpr double kStripeAngle = 1.1693705988362009;
// The brush colour where the source is black, the destination where it is white.
constexpr DWORD kRopBrushWhereBlack = 0xB8074A;

}  // namespace

HDC DrawPreTriggerBackground::SharedBlitDC() {
  // Made once and kept for the life of the process (the module is never unloaded).
  static HDC shared = ::CreateCompatibleDC(nullptr);
  return shared;
}

DrawPreTriggerBackground::~DrawPreTriggerBackground() {
  if (tile_) ::DeleteObject(tile_);
}

void DrawPreTriggerBackground::DeleteThis(bool freeMemory) {
  // With false only the destructor runs: the tile is freed, but the object's storage stays with
  // the caller.
  if (freeMemory)
    delete this;
  else
    this->~DrawPreTriggerBackground();
}

void DrawPreTriggerBackground::SetHeight(LONG, LONG h) {
  if (h == tileHeight_) return;
  tileHeight_ = h;
  // Rounds the height up to a multiple of the 20-pixel stripe spacing (100 stays 100, 101 gives
  // 120), so stripes continue across the seam between tiles.
  tileWidth_ = (h - 1) / 20 * 20 + 20;
  if (h <= 0) {
    // No pattern for a lane without height (Draw answers 1 then).
    if (tile_) ::DeleteObject(tile_);
    tile_ = nullptr;
    if (h < 0) tileHeight_ = 0;
    return;
  }
  HBITMAP tile = ::CreateBitmap(tileWidth_, h, 1, 1, nullptr);
  if (!tile) return;
  if (tile_) ::DeleteObject(tile_);
  tile_ = tile;
  HDC dc = ::CreateCompatibleDC(nullptr);
  HGDIOBJ oldBitmap = ::SelectObject(dc, tile_);
  RECT all{0, 0, tileWidth_, h};
  ::FillRect(dc, &all, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
  HPEN pen = ::CreatePen(PS_SOLID, 8, RGB(0, 0, 0));
  HGDIOBJ oldPen = ::SelectObject(dc, pen);
  const double c = std::cos(kStripeAngle);
  // Starts beyond the right edge are needed to fill the lower right corner: for a 100 by 100 tile
  // the line through it starts near 139.
  for (LONG off = 0; off < tileWidth_ + h; off += 20) {
    ::MoveToEx(dc, off, 0, nullptr);
    ::LineTo(dc, -1, static_cast<int>(std::trunc(off / c)) + 1);
  }
  ::SelectObject(dc, oldPen);
  ::DeleteObject(pen);
  ::SelectObject(dc, oldBitmap);
  ::DeleteDC(dc);
}

int DrawPreTriggerBackground::Draw(owl::TDC& dc, LONGLONG column, LONG left, LONG right) {
  if (!tile_) return 0;
  LONG w = right - left;
  if (w <= 0 || tileHeight_ == 0) return 1;
  HDC blit = SharedBlitDC();
  HGDIOBJ oldTile = ::SelectObject(blit, tile_);
  // Ties the pattern to the column number, so stripes move with the data. The second modulo
  // handles negative columns: -30 with width 100 gives 70.
  LONG s = static_cast<LONG>(((column % tileWidth_) + tileWidth_) % tileWidth_);
  HDC h = dc.GetHDC();
  HBRUSH brush = ::CreateSolidBrush(kPreTriggerTint);
  HGDIOBJ oldBrush = ::SelectObject(h, brush);
  // GDI turns the tile's black and white bits into the target's text and background colours, so
  // these must be pure black and white for the raster operation.
  const COLORREF oldText = ::SetTextColor(h, RGB(0, 0, 0));
  const COLORREF oldBack = ::SetBkColor(h, RGB(255, 255, 255));
  while (w > 0) {
    // Each piece ends at the tile's edge: 150 pixels from offset 70 of a 100-wide tile go out as
    // 30, 100 and 20.
    const LONG n = std::min(w, tileWidth_ - s);
    ::BitBlt(h, left, 0, n, tileHeight_, blit, s, 0, kRopBrushWhereBlack);
    s += n;
    if (s >= tileWidth_) s %= tileWidth_;
    w -= n;
    left += n;
  }
  ::SetBkColor(h, oldBack);
  ::SetTextColor(h, oldText);
  ::SelectObject(h, oldBrush);
  ::DeleteObject(brush);
  ::SelectObject(blit, oldTile);
  return 0;
}

}  // namespace KymarDraw
