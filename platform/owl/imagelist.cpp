// TIcon and TImageList: thin owners of icon and image-list handles.
#include "owl/imagelst.h"

namespace owl {

namespace {
// TColor::None (no colour) is CLR_NONE for the image list; other colours pass as they are.
COLORREF ListColor(const TColor& c) { return c == TColor::None ? CLR_NONE : c.GetValue(); }
}  // namespace

// ---- TIcon -----------------------------------------------------------------------------------------

TIcon::TIcon(HICON handle, TAutoDelete autoDelete) : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}

// LoadIconW returns a shared icon that the system owns, so ShouldDelete stays false and the
// destructor leaves it alone.
TIcon::TIcon(HINSTANCE instance, TResId resId) : Handle(::LoadIconW(instance, resId)), ShouldDelete(false) {
  if (!Handle) throw TXGdi(0, nullptr);
}

// CopyIcon makes a separate icon, so this object must destroy it whether or not the source owned
// its handle. Sharing the source's handle instead could destroy it twice.
TIcon::TIcon(const TIcon& icon) : Handle(::CopyIcon(icon.Handle)), ShouldDelete(true) {
  if (!Handle) throw TXGdi(0, nullptr);
}

TIcon::~TIcon() {
  if (ShouldDelete && Handle) ::DestroyIcon(Handle);
}

TSize TIcon::GetSize() const {
  ICONINFO info{};
  // GetIconInfo creates two new bitmaps that the caller owns. Both are deleted before returning,
  // or each call would leak GDI objects. If it fails there are none to free and the size is 0 by
  // 0.
  if (!::GetIconInfo(Handle, &info)) return TSize(0, 0);
  BITMAP bm{};
  ::GetObjectW(info.hbmColor, sizeof bm, &bm);
  ::DeleteObject(info.hbmColor);
  ::DeleteObject(info.hbmMask);
  return TSize(bm.bmWidth, bm.bmHeight);
}

// ---- TImageList ------------------------------------------------------------------------------------

TImageList::TImageList(const TSize& imageSize, uint flags, int initCount, int growBy)
    : Handle(::ImageList_Create(imageSize.cx, imageSize.cy, flags, initCount, growBy)), ShouldDelete(true) {
  if (!Handle) throw TXGdi(0, nullptr);
}

// Wraps an existing list. Pass AutoDelete only when no other owner will destroy the handle.
TImageList::TImageList(HIMAGELIST handle, TAutoDelete autoDelete)
    : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}

TImageList::~TImageList() {
  if (ShouldDelete && Handle) ::ImageList_Destroy(Handle);
}

// The image list copies the pixels, so the caller keeps its bitmap. The result is the index of the
// first new image, or -1 on failure.
int TImageList::Add(const TBitmap& image) { return ::ImageList_Add(Handle, image, nullptr); }
int TImageList::Add(const TBitmap& image, const TBitmap& mask) { return ::ImageList_Add(Handle, image, mask); }
int TImageList::Add(const TBitmap& image, const TColor& maskColor) {
  // Pixels of maskColor become the transparent part of the image, so no separate mask bitmap is
  // needed.
  return ::ImageList_AddMasked(Handle, image, maskColor.GetValue());
}
int TImageList::Add(const TIcon& icon) { return AddIcon(icon); }
// Index -1 makes ImageList_ReplaceIcon append the icon instead of replacing an image.
int TImageList::AddIcon(HICON icon) { return ::ImageList_ReplaceIcon(Handle, -1, icon); }
// Later images move down by one: after removing 2, the old image 3 is found at 2. Indexes kept
// elsewhere must be adjusted. Index -1 removes every image.
bool TImageList::Remove(int index) { return ::ImageList_Remove(Handle, index) != 0; }
int TImageList::GetImageCount() const { return ::ImageList_GetImageCount(Handle); }

TSize TImageList::GetImageSize() const {
  int cx = 0, cy = 0;
  ::ImageList_GetIconSize(Handle, &cx, &cy);
  return TSize(cx, cy);
}

TColor TImageList::GetBkColor() const {
  COLORREF c = ::ImageList_GetBkColor(Handle);
  // CLR_NONE is turned back into TColor::None, the reverse of ListColor, so a colour read here can
  // be given to SetBkColor again.
  return c == CLR_NONE ? TColor::None : TColor(c);
}

TColor TImageList::SetBkColor(const TColor& color) {
  COLORREF old = ::ImageList_SetBkColor(Handle, ListColor(color));
  return old == CLR_NONE ? TColor::None : TColor(old);
}

// Each call creates a new icon, which the caller must release with DestroyIcon.
HICON TImageList::GetIcon(int index, uint flags) const { return ::ImageList_GetIcon(Handle, index, flags); }

bool TImageList::Draw(int index, TDC& dc, int x, int y, uint style) {
  return ::ImageList_Draw(Handle, index, dc, x, y, style) != 0;
}

bool TImageList::Draw(int index, TDC& dc, int x, int y, int dx, int dy, const TColor& bgColor, const TColor& fgColor,
                      uint style) {
  // Zero for dx and dy draws the image at its full size. A bgColor of TColor::None becomes
  // CLR_NONE, which leaves the background undrawn.
  return ::ImageList_DrawEx(Handle, index, dc, x, y, dx, dy, ListColor(bgColor), ListColor(fgColor),
                            style) != 0;
}

}  // namespace owl
