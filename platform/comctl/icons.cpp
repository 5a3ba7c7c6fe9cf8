// Icons: a table of premultiplied pictures behind HICON handles (never reused), made from
// bitmaps, drawn scaled and composed through GDI+'s drawing, and turned back into bitmaps.
#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "../gdi/gdi_internal.h"
#include "../gdiplus/gdiplus_internal.h"
#include "icon_internal.h"
#include "pl/kernel.h"
#include "pl/resource.h"
#include "pl/user.h"

namespace pl::icons {
namespace {

constexpr uintptr_t kBase = 0x7D000000u;

struct Table {
  std::mutex mutex;
  std::unordered_map<uintptr_t, Icon> icons;
  uintptr_t next = 0;
};

Table& T() {
  static Table* t = new Table;  // lives for the process; never destroyed
  return *t;
}

}  // namespace

HICON Register(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pargb.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
    return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  uintptr_t h = kBase + 4 * ++t.next;
  t.icons.emplace(h, icon);
  return reinterpret_cast<HICON>(h);
}

bool Lookup(HICON handle, Icon* out) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.icons.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool FromBitmaps(HBITMAP color, HBITMAP mask, Icon* out) {
  pl::gdi::Lock lock;
  auto* c = pl::gdi::FindAs<pl::gdi::Bitmap>(color, OBJ_BITMAP);
  auto* m = mask ? pl::gdi::FindAs<pl::gdi::Bitmap>(mask, OBJ_BITMAP) : nullptr;
  if (!c && m) {
    // A monochrome icon: the mask's upper half is the AND mask, the lower half the image.
    if (m->height < 2) return false;
    int h = m->height / 2;
    out->width = m->width;
    out->height = h;
    out->pargb.assign(static_cast<size_t>(m->width) * h, 0);
    pl::gdi::Canvas cv(m);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < m->width; ++x) {
        bool transparent = cv.Get(x, y) != RGB(0, 0, 0);
        bool white = cv.Get(x, y + h) != RGB(0, 0, 0);
        out->pargb[static_cast<size_t>(y) * m->width + x] = transparent ? 0u : (white ? 0xFFFFFFFFu : 0xFF000000u);
      }
    return true;
  }
  if (!c) return false;
  if (mask && (!m || m->width < c->width || m->height < c->height)) return false;
  out->width = c->width;
  out->height = c->height;
  out->pargb.assign(static_cast<size_t>(c->width) * c->height, 0);
  bool alpha = false;
  if (c->dib && c->bitsPixel == 32 && c->dibBits)
    for (int y = 0; y < c->height && !alpha; ++y)
      for (int x = 0; x < c->width && !alpha; ++x) alpha = c->DibRow(y)[x * 4 + 3] != 0;
  pl::gdi::Canvas cc(c);
  for (int y = 0; y < c->height; ++y)
    for (int x = 0; x < c->width; ++x) {
      uint32_t a = 255;
      if (alpha) {
        a = c->DibRow(y)[x * 4 + 3];
      } else if (m) {
        pl::gdi::Canvas cm(m);
        if (cm.Get(x, y) != RGB(0, 0, 0)) a = 0;
      }
      COLORREF v = cc.Get(x, y);
      uint32_t straight = (a << 24) | (uint32_t{GetRValue(v)} << 16) | (uint32_t{GetGValue(v)} << 8) | GetBValue(v);
      out->pargb[static_cast<size_t>(y) * c->width + x] = Gdiplus::detail::Premultiply(straight);
    }
  return true;
}

bool Draw(HDC dc, const Icon& icon, int x, int y, int cx, int cy, UINT flags) {
  if ((flags & DI_NORMAL) == DI_NORMAL)
    return Gdiplus::detail::DrawPremultiplied(dc, icon.pargb.data(), icon.width, icon.height, x, y, cx, cy) ==
           Gdiplus::Ok;
  std::vector<uint32_t> px(icon.pargb.size());
  for (size_t i = 0; i < px.size(); ++i) {
    uint32_t a = icon.pargb[i] >> 24;
    if (flags & DI_MASK)
      px[i] = a ? 0xFF000000u : 0xFFFFFFFFu;
    else
      px[i] = icon.pargb[i] | 0xFF000000u;  // the colour composed over black
  }
  return Gdiplus::detail::DrawPremultiplied(dc, px.data(), icon.width, icon.height, x, y, cx, cy) == Gdiplus::Ok;
}

}  // namespace pl::icons

HICON CreateIconIndirect(PICONINFO info) {
  if (!info || (!info->hbmColor && !info->hbmMask)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  pl::icons::Icon icon;
  if (!pl::icons::FromBitmaps(info->hbmColor, info->hbmMask, &icon)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  icon.isIcon = info->fIcon != FALSE;
  if (!icon.isIcon) icon.hotspot = POINT{static_cast<LONG>(info->xHotspot), static_cast<LONG>(info->yHotspot)};
  return pl::icons::Register(icon);
}

BOOL GetIconInfo(HICON handle, PICONINFO info) {
  pl::icons::Icon icon;
  if (!info || !pl::icons::Lookup(handle, &icon)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  std::vector<uint8_t> bits(icon.pargb.size() * 4);
  int maskStride = ((icon.width + 15) / 16) * 2;
  std::vector<uint8_t> mask(static_cast<size_t>(maskStride) * icon.height, 0);
  for (int y = 0; y < icon.height; ++y)
    for (int x = 0; x < icon.width; ++x) {
      uint32_t p = icon.pargb[static_cast<size_t>(y) * icon.width + x];
      size_t i = (static_cast<size_t>(y) * icon.width + x) * 4;
      bits[i] = static_cast<uint8_t>(p);
      bits[i + 1] = static_cast<uint8_t>(p >> 8);
      bits[i + 2] = static_cast<uint8_t>(p >> 16);
      bits[i + 3] = 0;
      if ((p >> 24) == 0) mask[static_cast<size_t>(y) * maskStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  info->fIcon = icon.isIcon ? TRUE : FALSE;
  info->xHotspot = icon.isIcon ? static_cast<DWORD>(icon.width / 2) : static_cast<DWORD>(icon.hotspot.x);
  info->yHotspot = icon.isIcon ? static_cast<DWORD>(icon.height / 2) : static_cast<DWORD>(icon.hotspot.y);
  info->hbmColor = CreateBitmap(icon.width, icon.height, 1, 32, bits.data());
  info->hbmMask = CreateBitmap(icon.width, icon.height, 1, 1, mask.data());
  return info->hbmColor && info->hbmMask ? TRUE : FALSE;
}

BOOL DestroyIcon(HICON handle) {
  auto& t = pl::icons::T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.icons.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (!it->second.shared) t.icons.erase(it);
  return TRUE;
}

HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  if (type == IMAGE_BITMAP) {
    HRSRC res = FindResourceW(instance, name, RT_BITMAP);
    const void* p = res ? LockResource(LoadResource(instance, res)) : nullptr;
    DWORD size = res ? SizeofResource(instance, res) : 0;
    Gdiplus::GpBitmap* bmp = nullptr;
    if (!p || !size || Gdiplus::detail::DecodePackedDib(static_cast<const uint8_t*>(p), size, &bmp) != Gdiplus::Ok) {
      SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
      return nullptr;
    }
    std::vector<uint8_t> bits(bmp->pixels.size() * 4);
    for (size_t i = 0; i < bmp->pixels.size(); ++i) {
      uint32_t v = bmp->pixels[i];
      bits[i * 4] = static_cast<uint8_t>(v);
      bits[i * 4 + 1] = static_cast<uint8_t>(v >> 8);
      bits[i * 4 + 2] = static_cast<uint8_t>(v >> 16);
    }
    HBITMAP h = CreateBitmap(bmp->width, bmp->height, 1, 32, bits.data());
    delete bmp;
    return h;
  }
  if (type != IMAGE_ICON) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  int picture = 0;
  if (!instance && IS_INTRESOURCE(name)) {
    switch (reinterpret_cast<uintptr_t>(name)) {
      case OIC_HAND: picture = pl::icons::kPictureError; break;
      case OIC_QUES: picture = pl::icons::kPictureHelp; break;
      case OIC_BANG: picture = pl::icons::kPictureWarning; break;
      case OIC_NOTE: picture = pl::icons::kPictureInfo; break;
      default: break;
    }
  }
  if (!picture) {
    SetLastError(instance ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
  if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
  int size = std::max(cx, cy);
  // Shared icons are made once per picture and size.
  static std::mutex sharedMutex;
  static auto* shared = new std::unordered_map<uint64_t, HICON>;
  uint64_t key = (uint64_t(picture) << 32) | uint32_t(size);
  if (flags & LR_SHARED) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (auto it = shared->find(key); it != shared->end()) return it->second;
  }
  pl::icons::Icon icon;
  if (!pl::icons::RenderSystemIcon(picture, size, &icon)) return nullptr;
  icon.shared = (flags & LR_SHARED) != 0;
  HICON h = pl::icons::Register(icon);
  if (h && icon.shared) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    shared->emplace(key, h);
  }
  return h;
}

HICON CopyIcon(HICON handle) {
  pl::icons::Icon icon;
  if (!pl::icons::Lookup(handle, &icon)) return nullptr;
  return pl::icons::Register(icon);
}

BOOL DrawIconEx(HDC dc, int x, int y, HICON handle, int cx, int cy, UINT, HBRUSH flickerFreeDraw, UINT flags) {
  pl::icons::Icon icon;
  if (!pl::icons::Lookup(handle, &icon)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  if (cx == 0) cx = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : icon.width;
  if (cy == 0) cy = (flags & DI_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : icon.height;
  if (cx < 0 || cy < 0) return FALSE;
  if (flickerFreeDraw) {
    RECT r{x, y, x + cx, y + cy};
    FillRect(dc, &r, flickerFreeDraw);
  }
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  return pl::icons::Draw(dc, icon, x, y, cx, cy, flags & DI_NORMAL) ? TRUE : FALSE;
}

BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }

namespace pl {
size_t GetLiveIconCount() {
  auto& t = pl::icons::T();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.icons.size();
}
}  // namespace pl
