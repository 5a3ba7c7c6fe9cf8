#pragma once
// The pre-trigger background: slanted stripes in a light tint over the part of a lane that
// holds data from before the trigger, while a record is sampled. The stripes are cut from one
// monochrome tile per lane height and laid by data column, so that blocks painted one after
// the other join without a seam.
#include <cstdint>

#include <owl/dc.h>
#include <windows.h>

namespace KymarDraw {

class DrawPreTriggerBackgroundBase {
 public:
  virtual void DeleteThis(bool freeMemory) = 0;
  virtual void SetHeight(LONG reserved, LONG height) = 0;
  virtual LONG Reserved() = 0;
  // Paints the pattern over the pixel columns [left, right) of dc; `column` is the data column
  // at `left`.
  virtual int Draw(owl::TDC& dc, LONGLONG column, LONG left, LONG right) = 0;

 protected:
  ~DrawPreTriggerBackgroundBase() = default;
};

// The tint of the stripes.
constexpr COLORREF kPreTriggerTint = RGB(255, 239, 210);

class DrawPreTriggerBackground final : public DrawPreTriggerBackgroundBase {
 public:
  DrawPreTriggerBackground() = default;
  ~DrawPreTriggerBackground();
  DrawPreTriggerBackground(const DrawPreTriggerBackground&) = delete;
  DrawPreTriggerBackground& operator=(const DrawPreTriggerBackground&) = delete;

  void DeleteThis(bool freeMemory) override;
  // Rebuilds the tile for a new lane height (nothing when the height is the tile's already).
  void SetHeight(LONG reserved, LONG height) override;
  LONG Reserved() override { return 0; }
  // 0 without a tile, 1 for an empty range or a zero height, else 0.
  int Draw(owl::TDC& dc, LONGLONG column, LONG left, LONG right) override;

  LONG TileHeight() const { return tileHeight_; }
  LONG TileWidth() const { return tileWidth_; }
  HBITMAP Tile() const { return tile_; }

  // The memory DC that all backgrounds blit their tiles from (made on first use).
  static HDC SharedBlitDC();

 private:
  LONG tileHeight_ = 0;
  LONG tileWidth_ = 20;
  HBITMAP tile_ = nullptr;
};

}  // namespace KymarDraw
