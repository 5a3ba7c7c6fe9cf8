#pragma once
// TImageList: an image list (ILC_ flags, images of one size) owned by the object or wrapped, and
// TIcon: an icon handle, destroyed with the object when it owns it.
#include "owl/color.h"
#include "owl/dc.h"
#include "owl/gdiobjec.h"
#include "owl/wsyscls.h"
#include "pl/imagelist.h"

namespace owl {

class PLAPI TIcon {
 public:
  using THandle = HICON;
  TIcon(HICON handle, TAutoDelete autoDelete = NoAutoDelete);
  // The module's icon resource or a system icon (LoadIcon): shared, never destroyed.
  TIcon(HINSTANCE instance, TResId resId);
  // A new icon with the pixels of `icon` (CopyIcon), owned.
  TIcon(const TIcon& icon);
  TIcon& operator=(const TIcon&) = delete;
  virtual ~TIcon();

  HICON GetHandle() const { return Handle; }
  operator HICON() const { return Handle; }
  // The icon's size in pixels (0 x 0 for a handle that is not an icon).
  TSize GetSize() const;

 private:
  HICON Handle;
  bool ShouldDelete;
};

class PLAPI TImageList {
 public:
  using THandle = HIMAGELIST;
  // A new list of images of `imageSize` (ILC_ flags), room for `initCount`, growing by `growBy`.
  // Throws TXGdi when the list cannot be made.
  TImageList(const TSize& imageSize, uint flags, int initCount, int growBy);
  TImageList(HIMAGELIST handle, TAutoDelete autoDelete = NoAutoDelete);
  TImageList(const TImageList&) = delete;
  TImageList& operator=(const TImageList&) = delete;
  virtual ~TImageList();

  HIMAGELIST GetHandle() const { return Handle; }
  operator HIMAGELIST() const { return Handle; }

  // Each returns the index of the first new image, or -1.
  int Add(const TBitmap& image);
  int Add(const TBitmap& image, const TBitmap& mask);
  int Add(const TBitmap& image, const TColor& maskColor);
  int Add(const TIcon& icon);
  int AddIcon(HICON icon);
  bool Remove(int index);
  bool RemoveAll() { return Remove(-1); }

  int GetImageCount() const;
  TSize GetImageSize() const;
  TColor GetBkColor() const;
  TColor SetBkColor(const TColor& color);
  // A new icon (DestroyIcon it) of image `index` drawn with ILD_ `flags`.
  HICON GetIcon(int index, uint flags) const;

  // Draws image `index` at (x, y) with ILD_ `style`.
  bool Draw(int index, TDC& dc, int x, int y, uint style = ILD_NORMAL);
  // Draws it into (x, y, dx, dy) (0: the image's own size) over background `bgColor` and blended
  // with `fgColor`; TColor::None means no colour (CLR_NONE).
  bool Draw(int index, TDC& dc, int x, int y, int dx, int dy, const TColor& bgColor, const TColor& fgColor,
            uint style = ILD_NORMAL);

 private:
  HIMAGELIST Handle;
  bool ShouldDelete;
};

}  // namespace owl
