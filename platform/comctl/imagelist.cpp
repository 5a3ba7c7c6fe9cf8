// Image lists over premultiplied images; drawing goes through GDI+'s compositing.
#include <algorithm>
#include <mutex>
#include <set>

#include "../gdi/gdi_internal.h"
#include "../gdiplus/gdiplus_internal.h"
#include "icon_internal.h"
#include "pl/imagelist.h"
#include "pl/user.h"

// Holds lists of equally sized premultiplied images and draws them with masks, blends and
// background colours. Each public call first passes its handle through Find, which checks it
// against the set of live lists. Images come in from bitmaps or icons by way of the pl::icons
// helpers, and Store fits them to the list's colour format before they are kept. Drawing builds a
// temporary pixel array from a stored image and hands it to GDI+, so the stored image does not
// change.
struct _IMAGELIST {
  int cx = 0;
  int cy = 0;
  UINT flags = 0;
  COLORREF bk = CLR_NONE;
  std::vector<std::vector<uint32_t>> images;  // premultiplied, cx * cy each
};

namespace {

// Allocated once and never destroyed, as is the set below, so both can still be used while the
// process is shutting down.
std::mutex& ListsMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
std::set<_IMAGELIST*>& Lists() {
  static auto* s = new std::set<_IMAGELIST*>;
  return *s;
}

// The pointer is compared and not followed, so a null or destroyed handle gives null. The lock
// ends on return and does not cover the list's contents, so callers must not change or destroy a
// list while another thread uses it.
_IMAGELIST* Find(HIMAGELIST list) {
  std::lock_guard<std::mutex> lock(ListsMutex());
  return Lists().count(list) ? list : nullptr;
}

// 0xFE masks out the ILC_MASK bit, so ILC_COLOR32 counts with or without a mask: 0x21 & 0xFE is
// 0x20.
bool KeepsAlpha(const _IMAGELIST* l) { return (l->flags & 0xFE) == ILC_COLOR32; }

// The image as the list stores it: alpha kept, made one-bit, or dropped.
std::vector<uint32_t> Store(const _IMAGELIST* l, std::vector<uint32_t> px) {
  if (KeepsAlpha(l)) return px;
  for (uint32_t& p : px) {
    uint32_t a = p >> 24;
    // One-bit transparency is cut at half: alpha 127 disappears and alpha 128 becomes opaque.
    if ((l->flags & ILC_MASK) && a < 128) {
      p = 0;
    } else {
      // The colour is unpremultiplied before it is made opaque, as it would otherwise come out too
      // dark. Without a mask, pixels below half alpha become solid black.
      p = Gdiplus::detail::Unpremultiply(p) | 0xFF000000u;
      if (!(l->flags & ILC_MASK) && a < 128) p = 0xFF000000u;
    }
  }
  return px;
}

// A wide picture is cut into cells from the left: 50 pixels in a list of width 16 give three
// images, and the last 2 columns are dropped. Rows below the list's height are ignored. Returns
// the index of the first new image.
int AddStrips(_IMAGELIST* l, const pl::icons::Icon& pic) {
  if (pic.height < l->cy || pic.width < l->cx) return -1;
  int count = std::max(1, pic.width / l->cx);
  int first = static_cast<int>(l->images.size());
  for (int k = 0; k < count; ++k) {
    std::vector<uint32_t> img(static_cast<size_t>(l->cx) * l->cy);
    for (int y = 0; y < l->cy; ++y)
      for (int x = 0; x < l->cx; ++x) img[static_cast<size_t>(y) * l->cx + x] = pic.pargb[static_cast<size_t>(y) * pic.width + k * l->cx + x];
    l->images.push_back(Store(l, std::move(img)));
  }
  return first;
}

uint32_t Mix(uint32_t p, COLORREF fg, int percent) {
  uint32_t a = p >> 24;
  if (!a) return p;
  uint32_t straight = Gdiplus::detail::Unpremultiply(p);
  // Blending works on straight colour and leaves alpha alone. The 50 rounds to nearest: 255 mixed
  // half with 0 is (12750 + 50) / 100 = 128.
  auto mix = [&](uint32_t c, uint32_t f) { return (c * (100 - percent) + f * percent + 50) / 100; };
  uint32_t r = mix((straight >> 16) & 0xFF, GetRValue(fg)), g = mix((straight >> 8) & 0xFF, GetGValue(fg)),
           b = mix(straight & 0xFF, GetBValue(fg));
  return Gdiplus::detail::Premultiply((a << 24) | (r << 16) | (g << 8) | b);
}

}  // namespace

HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int, int) {
  if (cx <= 0 || cy <= 0 || cx > 4096 || cy > 4096) return nullptr;
  auto* l = new _IMAGELIST;
  l->cx = cx;
  l->cy = cy;
  l->flags = flags;
  std::lock_guard<std::mutex> lock(ListsMutex());
  Lists().insert(l);
  return l;
}

BOOL ImageList_Destroy(HIMAGELIST list) {
  {
    std::lock_guard<std::mutex> lock(ListsMutex());
    // Leaving the set first makes Find refuse the handle before the memory goes, and a second
    // destroy returns FALSE instead of deleting twice.
    if (!Lists().erase(list)) return FALSE;
  }
  delete list;
  return TRUE;
}

int ImageList_GetImageCount(HIMAGELIST list) {
  _IMAGELIST* l = Find(list);
  return l ? static_cast<int>(l->images.size()) : 0;
}

BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy) {
  _IMAGELIST* l = Find(list);
  if (!l || !cx || !cy) return FALSE;
  *cx = l->cx;
  *cy = l->cy;
  return TRUE;
}

int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask) {
  _IMAGELIST* l = Find(list);
  if (!l || !image) return -1;
  pl::icons::Icon pic;
  // The mask is passed on just for lists made with ILC_MASK; otherwise it is ignored and not an
  // error.
  if (!pl::icons::FromBitmaps(image, (l->flags & ILC_MASK) ? mask : nullptr, &pic)) return -1;
  return AddStrips(l, pic);
}

int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask) {
  _IMAGELIST* l = Find(list);
  if (!l || !image) return -1;
  pl::icons::Icon pic;
  if (!pl::icons::FromBitmaps(image, nullptr, &pic)) return -1;
  if (l->flags & ILC_MASK) {
    // The key is an opaque pixel in the icon's channel order, so RGB(255, 0, 128) becomes
    // 0xFFFF0080. The match is exact, and pixels with partial alpha do not match.
    uint32_t key = 0xFF000000u | (uint32_t{GetRValue(mask)} << 16) | (uint32_t{GetGValue(mask)} << 8) | GetBValue(mask);
    for (uint32_t& p : pic.pargb)
      if (p == key) p = 0;
  }
  return AddStrips(l, pic);
}

int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON handle) {
  _IMAGELIST* l = Find(list);
  pl::icons::Icon icon;
  if (!l || !pl::icons::Lookup(handle, &icon)) return -1;
  // An index of -1 appends; any other must name an existing image.
  if (i < -1 || i >= static_cast<int>(l->images.size())) return -1;
  std::vector<uint32_t> img(static_cast<size_t>(l->cx) * l->cy);
  if (icon.width == l->cx && icon.height == l->cy) {
    img = icon.pargb;
  } else {
    // Scale through a bitmap of the list's size.
    Gdiplus::GpBitmap* dst = Gdiplus::detail::NewBitmap(l->cx, l->cy, Gdiplus::PixelFormat32bppPARGB);
    Gdiplus::GpBitmap* src = Gdiplus::detail::NewBitmap(icon.width, icon.height, Gdiplus::PixelFormat32bppPARGB);
    if (!dst || !src) {
      delete dst;
      delete src;
      return -1;
    }
    src->pixels = icon.pargb;
    Gdiplus::GpGraphics g;
    g.image = dst;
    Gdiplus::Status s = Gdiplus::DllExports::GdipDrawImageRectRectI(&g, src, 0, 0, l->cx, l->cy, 0, 0, icon.width,
                                                                    icon.height, Gdiplus::UnitPixel, nullptr, nullptr,
                                                                    nullptr);
    // The pixels are taken before the bitmaps are deleted, and the status is tested after that, so
    // a failed draw frees both as well.
    img = dst->pixels;
    delete dst;
    delete src;
    if (s != Gdiplus::Ok) return -1;
  }
  img = Store(l, std::move(img));
  if (i == -1) {
    l->images.push_back(std::move(img));
    return static_cast<int>(l->images.size()) - 1;
  }
  l->images[static_cast<size_t>(i)] = std::move(img);
  return i;
}

BOOL ImageList_Remove(HIMAGELIST list, int i) {
  _IMAGELIST* l = Find(list);
  if (!l) return FALSE;
  if (i == -1) {
    l->images.clear();
    return TRUE;
  }
  if (i < 0 || i >= static_cast<int>(l->images.size())) return FALSE;
  // Later images move down by one, so indices above i that a caller has kept are no longer right.
  l->images.erase(l->images.begin() + i);
  return TRUE;
}

COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color) {
  _IMAGELIST* l = Find(list);
  if (!l) return CLR_NONE;
  COLORREF old = l->bk;
  l->bk = color;
  return old;
}

COLORREF ImageList_GetBkColor(HIMAGELIST list) {
  _IMAGELIST* l = Find(list);
  return l ? l->bk : CLR_NONE;
}

BOOL ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, COLORREF rgbBk, COLORREF rgbFg,
                      UINT style) {
  _IMAGELIST* l = Find(list);
  if (!l || i < 0 || i >= static_cast<int>(l->images.size())) return FALSE;
  // dx and dy clip and do not scale: in a 16-pixel list, 8 draws the left half, while 0 or 100
  // draws the full width.
  int w = dx > 0 ? std::min(dx, l->cx) : l->cx;
  int h = dy > 0 ? std::min(dy, l->cy) : l->cy;
  COLORREF bk = rgbBk == CLR_DEFAULT ? l->bk : rgbBk;
  // ILD_TRANSPARENT overrides both the caller's background and the list's own.
  if (style & ILD_TRANSPARENT) bk = CLR_NONE;
  COLORREF fg = rgbFg == CLR_DEFAULT || rgbFg == CLR_NONE ? GetSysColor(COLOR_HIGHLIGHT) : rgbFg;
  const std::vector<uint32_t>& img = l->images[static_cast<size_t>(i)];
  std::vector<uint32_t> px(static_cast<size_t>(w) * h);
  for (int yy = 0; yy < h; ++yy)
    for (int xx = 0; xx < w; ++xx) {
      uint32_t p = img[static_cast<size_t>(yy) * l->cx + xx];
      if (style & ILD_MASK) {
        p = (p >> 24) ? 0xFF000000u : 0xFFFFFFFFu;
      } else {
        // The steps build on each other: ILD_IMAGE makes the pixel opaque first, so the blend also
        // reaches transparent pixels and the background step is skipped.
        if (style & ILD_IMAGE) p |= 0xFF000000u;
        if (style & ILD_BLEND50)
          p = Mix(p, fg, 50);
        else if (style & ILD_BLEND25)
          p = Mix(p, fg, 25);
        if (bk != CLR_NONE && (p >> 24) != 255) {
          // Composed over the background colour, opaque.
          uint32_t a = p >> 24;
          // The image colour is already premultiplied, so just the background is weighted. With
          // alpha 128, colour 64 and background 255 this gives 64 + 127 = 191.
          auto over = [&](uint32_t c, uint32_t b) { return std::min<uint32_t>(255, c + (b * (255 - a) + 127) / 255); };
          p = 0xFF000000u | (over((p >> 16) & 0xFF, GetRValue(bk)) << 16) | (over((p >> 8) & 0xFF, GetGValue(bk)) << 8) |
              over(p & 0xFF, GetBValue(bk));
        }
      }
      px[static_cast<size_t>(yy) * w + xx] = p;
    }
  return Gdiplus::detail::DrawPremultiplied(dc, px.data(), w, h, x, y, w, h) == Gdiplus::Ok ? TRUE : FALSE;
}

BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style) {
  return ImageList_DrawEx(list, i, dc, x, y, 0, 0, CLR_DEFAULT, CLR_DEFAULT, style);
}

// The icon is an independent copy under its own handle; it survives changes to the list, and the
// caller releases it with DestroyIcon.
HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT) {
  _IMAGELIST* l = Find(list);
  if (!l || i < 0 || i >= static_cast<int>(l->images.size())) return nullptr;
  pl::icons::Icon icon;
  icon.width = l->cx;
  icon.height = l->cy;
  icon.pargb = l->images[static_cast<size_t>(i)];
  return pl::icons::Register(icon);
}

namespace pl {
size_t GetLiveImageListCount() {
  std::lock_guard<std::mutex> lock(ListsMutex());
  return Lists().size();
}
}  // namespace pl
