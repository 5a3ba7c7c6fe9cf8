#pragma once
// TCelArray: a bitmap holding a row of equal-sized images ("cels"), drawn one at a time.
#include "owl/dc.h"
#include "owl/gdiobjec.h"

namespace owl {

class PLAPI TCelArray {
 public:
  // Cuts `bitmap` into `numCels` cels side by side (each bitmap width / numCels wide); takes
  // ownership of the bitmap with AutoDelete.
  TCelArray(TBitmap* bitmap, int numCels, TAutoDelete autoDelete = AutoDelete);
  // `numCels` blank cels of `celSize`, compatible with the display.
  TCelArray(const TSize& celSize, int numCels);
  ~TCelArray();
  TCelArray(const TCelArray&) = delete;
  TCelArray& operator=(const TCelArray&) = delete;

  operator TBitmap&() const { return *Bitmap; }
  TBitmap& GetBitmap() const { return *Bitmap; }
  int NumCels() const { return Count; }
  TSize CelSize() const { return Size; }
  TPoint CelOffset(int cel) const { return TPoint(cel * Size.cx, 0); }
  TRect CelRect(int cel) const { return TRect(CelOffset(cel), Size); }
  // Copies cel `cel` to (x, y) of dstDC with the raster operation; false for a cel out of range.
  bool BitBlt(int cel, TDC& dstDC, int x, int y, uint32 rop = SRCCOPY) const;
  // Copies `src`'s pixels into cel `cel` (src is cel-sized; larger parts are cut off).
  bool SetCel(int cel, const TBitmap& src);

 private:
  TBitmap* Bitmap;
  bool ShouldDelete;
  int Count;
  TSize Size;
};

}  // namespace owl
