// Icons: a table of premultiplied pictures behind HICON handles (never reused), made from
// bitmaps, drawn scaled and composed through GDI+'s drawing, and turned back into bitmaps.
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <unordered_map>

#include "../gdi/gdi_internal.h"
#include "../gdiplus/gdiplus_internal.h"
#include "icon_internal.h"
#include "pl/kernel.h"
#include "pl/resource.h"
#include "pl/user.h"

namespace pl::icons {
namespace {

// Keeps icons as premultiplied pixel arrays in one process-wide table and hands out numeric
// handles to them. The creating calls decode resource data, read GDI bitmaps or have a stock
// picture rendered, fill an Icon and pass it to Register. The calls that draw, copy or query take
// a private copy through Lookup and work on it without the table's mutex. Shared icons are also
// remembered in two caches inside the loaders, so their table entries have to outlive DestroyIcon.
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

// The size check makes width * height == pargb.size() hold for every icon entered here, and the
// drawing and export code indexes pixels on that strength without checking again.
HICON Register(const Icon& icon) {
  if (icon.width <= 0 || icon.height <= 0 ||
      icon.pargb.size() != static_cast<size_t>(icon.width) * static_cast<size_t>(icon.height))
    return nullptr;
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  // The counter is raised before use, so the first handle is 0x7D000004 and the next 0x7D000008.
  // It never goes back, which means a destroyed icon's handle cannot match a later icon.
  uintptr_t h = kBase + 4 * ++t.next;
  t.icons.emplace(h, icon);
  return reinterpret_cast<HICON>(h);
}

// The copy is made while the mutex is held, so the caller's pixels stay valid even if another
// thread destroys the icon straight afterwards. Pass a null out to test only whether the handle is
// live.
bool Lookup(HICON handle, Icon* out) {
  Table& t = T();
  std::lock_guard<std::mutex> lock(t.mutex);
  auto it = t.icons.find(reinterpret_cast<uintptr_t>(handle));
  if (it == t.icons.end()) return false;
  if (out) *out = it->second;
  return true;
}

bool FromBitmaps(HBITMAP color, HBITMAP mask, Icon* out) {
  // Held until return, because the bitmap pointers found below are used throughout the pixel
  // loops.
  pl::gdi::Lock lock;
  auto* c = pl::gdi::FindAs<pl::gdi::Bitmap>(color, OBJ_BITMAP);
  auto* m = mask ? pl::gdi::FindAs<pl::gdi::Bitmap>(mask, OBJ_BITMAP) : nullptr;
  if (!c && m) {
    // A monochrome icon: the mask's upper half is the AND mask, the lower half the image.
    if (m->height < 2) return false;
    // A 32x64 mask gives a 32x32 icon in which row 0 pairs with row 32. With an odd height the
    // division drops the last row.
    int h = m->height / 2;
    out->width = m->width;
    out->height = h;
    out->pargb.assign(static_cast<size_t>(m->width) * h, 0);
    pl::gdi::Canvas cv(m);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < m->width; ++x) {
        // A set AND bit wins over the image half, so a pixel set in both halves becomes
        // transparent and not white.
        bool transparent = cv.Get(x, y) != RGB(0, 0, 0);
        bool white = cv.Get(x, y + h) != RGB(0, 0, 0);
        out->pargb[static_cast<size_t>(y) * m->width + x] = transparent ? 0u : (white ? 0xFFFFFFFFu : 0xFF000000u);
      }
    return true;
  }
  if (!c) return false;
  // A mask handle that was passed but names no bitmap is a failure, not the same as having no
  // mask. A larger mask is accepted and its top left part is used.
  if (mask && (!m || m->width < c->width || m->height < c->height)) return false;
  out->width = c->width;
  out->height = c->height;
  out->pargb.assign(static_cast<size_t>(c->width) * c->height, 0);
  // The fourth byte of a 32-bpp DIB is often unused and zero, and reading that as alpha would make
  // the whole picture invisible. One non-zero byte is enough to trust the channel for all pixels,
  // and the mask is then ignored.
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
      // COLORREF keeps red in the low byte while the icon format keeps it in bits 16 to 23, so the
      // channels are put together one by one. The value is still straight here and is
      // premultiplied when stored.
      uint32_t straight = (a << 24) | (uint32_t{GetRValue(v)} << 16) | (uint32_t{GetGValue(v)} << 8) | GetBValue(v);
      out->pargb[static_cast<size_t>(y) * c->width + x] = Gdiplus::detail::Premultiply(straight);
    }
  return true;
}

// DI_NORMAL is DI_MASK and DI_IMAGE together, so both bits must be set for the blended path. With
// one of them, an opaque picture is built first and drawn in the same way, and it replaces what
// lies beneath.
bool Draw(HDC dc, const Icon& icon, int x, int y, int cx, int cy, UINT flags) {
  if ((flags & DI_NORMAL) == DI_NORMAL)
    return Gdiplus::detail::DrawPremultiplied(dc, icon.pargb.data(), icon.width, icon.height, x, y, cx, cy) ==
           Gdiplus::Ok;
  std::vector<uint32_t> px(icon.pargb.size());
  for (size_t i = 0; i < px.size(); ++i) {
    uint32_t a = icon.pargb[i] >> 24;
    // The mask picture is black wherever the icon has any alpha and white where it has none. In
    // the other branch, setting the alpha bits is enough, since a premultiplied colour already
    // equals that colour over black: 0x80402010 becomes 0xFF402010.
    if (flags & DI_MASK)
      px[i] = a ? 0xFF000000u : 0xFFFFFFFFu;
    else
      px[i] = icon.pargb[i] | 0xFF000000u;  // the colour composed over black
  }
  return Gdiplus::detail::DrawPremultiplied(dc, px.data(), icon.width, icon.height, x, y, cx, cy) == Gdiplus::Ok;
}

namespace {

// Built from single bytes, so resource data may lie at any alignment and the host's byte order
// does not matter.
uint32_t Le16(const uint8_t* p) { return uint32_t{p[0]} | (uint32_t{p[1]} << 8); }
uint32_t Le32(const uint8_t* p) { return Le16(p) | (Le16(p + 2) << 16); }

// An RT_ICON image (PNG, or a DIB with its AND mask) as premultiplied pixels.
bool DecodeIconImage(const uint8_t* data, size_t size, Icon* out) {
  static constexpr uint8_t kPng[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  Gdiplus::GpBitmap* bmp = nullptr;
  if (size >= 8 && std::memcmp(data, kPng, 8) == 0) {
    // Icons are at most 1024 pixels a side: the header's size is checked before decoding.
    auto be32 = [&](size_t at) { return (uint32_t{data[at]} << 24) | (uint32_t{data[at + 1]} << 16) | (uint32_t{data[at + 2]} << 8) | data[at + 3]; };
    // Width and height are big-endian at offsets 16 and 20 of a PNG, so 24 bytes must be present
    // before they are read.
    if (size < 24 || be32(16) == 0 || be32(16) > 1024 || be32(20) == 0 || be32(20) > 1024) return false;
    if (Gdiplus::detail::DecodeImage(data, size, &bmp) != Gdiplus::Ok || !bmp) return false;
    out->width = bmp->width;
    out->height = bmp->height;
    out->pargb.resize(bmp->pixels.size());
    // The decoder may deliver another pixel format, so each pixel is converted according to the
    // bitmap's own format.
    for (size_t i = 0; i < bmp->pixels.size(); ++i)
      out->pargb[i] = Gdiplus::detail::ToPremultiplied(bmp->pixels[i], bmp->format);
    delete bmp;
    return true;
  }
  if (size < 40) return false;
  uint32_t header = Le32(data);
  if (header < 40 || header > size) return false;
  // The height field of an icon DIB is twice the picture's height: a 32x32 icon says 64. That is
  // why the limit below is 2048 and odd values are refused.
  auto w = static_cast<int32_t>(Le32(data + 4)), h2 = static_cast<int32_t>(Le32(data + 8));
  uint32_t bpp = Le16(data + 14), compression = Le32(data + 16), used = Le32(data + 32);
  // The height counts the colour and the mask bitmaps; both are bottom-up.
  if (w <= 0 || w > 1024 || h2 <= 0 || h2 > 2048 || (h2 & 1) || compression != 0) return false;
  if (bpp != 1 && bpp != 4 && bpp != 8 && bpp != 24 && bpp != 32) return false;
  int32_t h = h2 / 2;
  // The DIB decoder would take the doubled height literally and read the mask as colour rows. It
  // gets a copy whose height field is halved, and the caller's data stays untouched. Half the
  // height is at most 1024, so two bytes hold it and the upper two are zero.
  std::vector<uint8_t> colour(data, data + size);
  colour[8] = static_cast<uint8_t>(h);
  colour[9] = static_cast<uint8_t>(h >> 8);
  colour[10] = colour[11] = 0;
  if (Gdiplus::detail::DecodePackedDib(colour.data(), colour.size(), &bmp) != Gdiplus::Ok || !bmp) return false;
  // A zero count in the header means a full palette, for example 16 entries at 4 bpp. Entries take
  // 4 bytes each, and the pixels start right after them.
  size_t colors = bpp <= 8 ? (used ? used : (size_t{1} << bpp)) : 0;
  size_t bits = header + colors * 4;
  // DIB rows are padded to 4 bytes: 33 pixels at 24 bpp are 792 bits, or 99 bytes, and take 100.
  // The one-bit mask rows follow the same rule, so 48 pixels need 6 bytes and take 8.
  size_t stride = ((static_cast<size_t>(w) * bpp + 31) / 32) * 4;
  size_t maskAt = bits + stride * static_cast<size_t>(h);
  size_t maskStride = ((static_cast<size_t>(w) + 31) / 32) * 4;
  // A mask that is cut short counts as absent, and the pixels are then opaque unless the colour
  // data carries alpha.
  bool mask = maskAt <= size && size - maskAt >= maskStride * static_cast<size_t>(h);
  // As in FromBitmaps, an all-zero alpha channel is taken as unused, and the mask decides instead.
  bool alpha = false;
  if (bpp == 32)
    for (int32_t y = 0; y < h && !alpha; ++y)
      for (int32_t x = 0; x < w && !alpha; ++x) alpha = data[bits + stride * static_cast<size_t>(y) + x * 4 + 3] != 0;
  out->width = w;
  out->height = h;
  out->pargb.resize(static_cast<size_t>(w) * static_cast<size_t>(h));
  for (int32_t y = 0; y < h; ++y) {
    // The raw alpha and mask rows are addressed through this flipped index, while the decoded
    // bitmap below is addressed by y because its rows already run top down.
    size_t row = static_cast<size_t>(h - 1 - y);  // bottom-up
    for (int32_t x = 0; x < w; ++x) {
      uint32_t a = 255;
      // Real alpha comes before the mask, and the mask before plain opaque. In the mask the
      // leftmost pixel is the highest bit of its byte.
      if (alpha) a = data[bits + stride * row + static_cast<size_t>(x) * 4 + 3];
      else if (mask && (data[maskAt + maskStride * row + static_cast<size_t>(x) / 8] & (0x80 >> (x % 8)))) a = 0;
      uint32_t rgb = bmp->pixels[static_cast<size_t>(y) * static_cast<size_t>(w) + x] & 0x00FFFFFFu;
      out->pargb[static_cast<size_t>(y) * static_cast<size_t>(w) + x] = Gdiplus::detail::Premultiply((a << 24) | rgb);
    }
  }
  delete bmp;
  return true;
}

// The icon at cx x cy, nearest pixels.
void Resize(Icon* icon, int cx, int cy) {
  // The size must be positive, since cx and cy are divisors below; CreateIconFromResourceEx checks
  // this before calling.
  if (cx == icon->width && cy == icon->height) return;
  std::vector<uint32_t> px(static_cast<size_t>(cx) * static_cast<size_t>(cy));
  // The source index is truncated, so it stays below the old size. Going from 48 to 32 pixels,
  // columns 0, 1, 2 and 31 read source columns 0, 1, 3 and 46.
  for (int y = 0; y < cy; ++y)
    for (int x = 0; x < cx; ++x)
      px[static_cast<size_t>(y) * cx + x] =
          icon->pargb[static_cast<size_t>(y * icon->height / cy) * icon->width + static_cast<size_t>(x * icon->width / cx)];
  icon->pargb.swap(px);
  icon->width = cx;
  icon->height = cy;
}

// The id of the RT_ICON image of a group directory nearest `want` pixels (ties: more bits).
int PickIcon(const uint8_t* dir, size_t size, int want, int* width) {
  // Type 1 marks an icon directory. The 6-byte header and all the 14-byte entries must fit before
  // any entry is read.
  if (size < 6 || Le16(dir) != 0 || Le16(dir + 2) != 1) return -1;
  size_t count = Le16(dir + 4);
  if (count == 0 || 6 + 14 * count > size) return -1;
  int best = -1, bestDiff = 0, bestBits = 0;
  for (size_t i = 0; i < count; ++i) {
    const uint8_t* e = dir + 6 + 14 * i;
    // The width is a single byte, in which 0 stands for 256.
    int w = e[0] ? e[0] : 256;
    int bits = static_cast<int>(Le16(e + 6));
    // With no wanted size all differences are 0 and the entry with the most bits wins. For 40
    // pixels, entries of 32 and 48 both differ by 8, so bit depth decides, and if that is equal
    // too the earlier entry stays.
    int diff = want > 0 ? std::abs(w - want) : 0;
    if (best < 0 || diff < bestDiff || (diff == bestDiff && bits > bestBits)) {
      best = static_cast<int>(Le16(e + 12));
      bestDiff = diff;
      bestBits = bits;
      *width = w;
    }
  }
  return best;
}

}  // namespace

}  // namespace pl::icons

HICON CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL icon, DWORD, int cx, int cy, UINT flags) {
  pl::icons::Icon out;
  if (!bits || !pl::icons::DecodeIconImage(bits, size, &out)) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  // A zero size means the system icon size with LR_DEFAULTSIZE and the picture's own size
  // otherwise. Each side is settled on its own.
  if (cx == 0) cx = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : out.width;
  if (cy == 0) cy = (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : out.height;
  // Checked after the defaults are filled in, because Resize divides by these values and allocates
  // cx * cy pixels.
  if (cx <= 0 || cy <= 0 || cx > 1024 || cy > 1024) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  pl::icons::Resize(&out, cx, cy);
  out.isIcon = icon != FALSE;
  return pl::icons::Register(out);
}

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
  // A hotspot is kept for cursors alone; GetIconInfo reports the centre for icons.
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
  // CreateBitmap expects rows padded to 2 bytes, unlike the 4 of a DIB: 17 pixels take 4 bytes
  // here.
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
      // The mask has one bit per pixel, so just the fully transparent pixels are set in it. A
      // pixel such as 0x80402010 counts as opaque and keeps its premultiplied colour.
      if ((p >> 24) == 0) mask[static_cast<size_t>(y) * maskStride + x / 8] |= static_cast<uint8_t>(0x80 >> (x % 8));
    }
  info->fIcon = icon.isIcon ? TRUE : FALSE;
  info->xHotspot = icon.isIcon ? static_cast<DWORD>(icon.width / 2) : static_cast<DWORD>(icon.hotspot.x);
  info->yHotspot = icon.isIcon ? static_cast<DWORD>(icon.height / 2) : static_cast<DWORD>(icon.hotspot.y);
  // Both bitmaps are new on each call and belong to the caller, who frees them with DeleteObject.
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
  // Destroying a shared icon reports success but keeps the entry, because the loaders' caches will
  // hand out the same handle again.
  if (!it->second.shared) t.icons.erase(it);
  return TRUE;
}

namespace {

// A module's ICON resource: its directory, the nearest image, scaled to the asked size.
HICON LoadModuleIcon(HINSTANCE instance, LPCWSTR name, int cx, int cy, UINT flags) {
  HRSRC group = FindResourceW(instance, name, RT_GROUP_ICON);
  if (!group) return nullptr;  // FindResourceW has set the error
  const auto* dir = static_cast<const uint8_t*>(LockResource(LoadResource(instance, group)));
  DWORD dirSize = SizeofResource(instance, group);
  // Zero means that no size was asked for; the width of the chosen image then takes its place
  // below.
  int want = cx ? cx : (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CXICON) : 0;
  int width = 0;
  int id = dir ? pl::icons::PickIcon(dir, dirSize, want, &width) : -1;
  HRSRC image = id > 0 ? FindResourceW(instance, MAKEINTRESOURCEW(id), RT_ICON) : nullptr;
  const auto* bits = image ? static_cast<const BYTE*>(LockResource(LoadResource(instance, image))) : nullptr;
  if (!bits) {
    SetLastError(ERROR_INVALID_DATA);
    return nullptr;
  }
  if (!want) want = width;
  int wantY = cy ? cy : (flags & LR_DEFAULTSIZE) ? GetSystemMetrics(SM_CYICON) : want;
  // Shared icons are made once per module, name and size.
  static std::mutex sharedMutex;
  static auto* shared = new std::unordered_map<std::wstring, HICON>;
  // Id 101 at 32x32 in a module at 0x400000 gives "4194304/#101/32x32". The # keeps id 101 apart
  // from a resource whose name is the text 101.
  std::wstring key = std::to_wstring(reinterpret_cast<uintptr_t>(instance)) + L"/" +
                     (IS_INTRESOURCE(name) ? L"#" + std::to_wstring(reinterpret_cast<uintptr_t>(name)) : std::wstring(name)) +
                     L"/" + std::to_wstring(want) + L"x" + std::to_wstring(wantY);
  if (flags & LR_SHARED) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (auto it = shared->find(key); it != shared->end()) return it->second;
  }
  // The flags are 0 because both sizes are already settled here.
  HICON h = CreateIconFromResourceEx(bits, SizeofResource(instance, image), TRUE, 0x00030000, want, wantY, 0);
  if (!h || !(flags & LR_SHARED)) return h;
  {
    // The entry is marked shared before the handle enters the cache, so no caller can get a cached
    // handle that DestroyIcon would still remove. The table's mutex is released before the cache's
    // is taken, and the two are never held together here.
    auto& t = pl::icons::T();
    std::lock_guard<std::mutex> lock(t.mutex);
    t.icons[reinterpret_cast<uintptr_t>(h)].shared = true;
  }
  std::lock_guard<std::mutex> lock(sharedMutex);
  shared->emplace(key, h);
  return h;
}

}  // namespace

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
    // The vector starts zeroed and the fourth byte of each pixel is not written, so the bitmap
    // gets colour without alpha.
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
  // Stock pictures need a null instance and an integer name; with an instance, the same number is
  // looked up in that module's resources.
  if (!instance && IS_INTRESOURCE(name)) {
    switch (reinterpret_cast<uintptr_t>(name)) {
      case OIC_HAND: picture = pl::icons::kPictureError; break;
      case OIC_QUES: picture = pl::icons::kPictureHelp; break;
      case OIC_BANG: picture = pl::icons::kPictureWarning; break;
      case OIC_NOTE: picture = pl::icons::kPictureInfo; break;
      case OIC_SAMPLE: case OIC_WINLOGO: picture = pl::icons::kPictureApplication; break;
      default: break;
    }
  }
  if (!picture && instance) return LoadModuleIcon(instance, name, cx, cy, flags);
  if (!picture) {
    SetLastError(ERROR_RESOURCE_NAME_NOT_FOUND);
    return nullptr;
  }
  if (cx == 0) cx = GetSystemMetrics(SM_CXICON);
  if (cy == 0) cy = GetSystemMetrics(SM_CYICON);
  // Stock pictures are square, so the larger side counts: a request for 16x32 gives 32x32.
  int size = std::max(cx, cy);
  // Shared icons are made once per picture and size.
  static std::mutex sharedMutex;
  static auto* shared = new std::unordered_map<uint64_t, HICON>;
  // The picture id fills the upper half and the size the lower, so picture 2 at 32 pixels is
  // 0x0000000200000020.
  uint64_t key = (uint64_t(picture) << 32) | uint32_t(size);
  if (flags & LR_SHARED) {
    std::lock_guard<std::mutex> lock(sharedMutex);
    if (auto it = shared->find(key); it != shared->end()) return it->second;
  }
  pl::icons::Icon icon;
  if (!pl::icons::RenderSystemIcon(picture, size, &icon)) return nullptr;
  // Set before Register, so the entry is shared from the moment it exists.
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
  // The background is painted first, so it shows through the transparent pixels drawn over it.
  if (flickerFreeDraw) {
    RECT r{x, y, x + cx, y + cy};
    FillRect(dc, &r, flickerFreeDraw);
  }
  // Flags that name neither mask nor image draw the icon normally.
  if ((flags & DI_NORMAL) == 0) flags |= DI_NORMAL;
  return pl::icons::Draw(dc, icon, x, y, cx, cy, flags & DI_NORMAL) ? TRUE : FALSE;
}

// The zero sizes together with DI_DEFAULTSIZE draw at the system icon size, whatever the icon's
// own size is.
BOOL DrawIcon(HDC dc, int x, int y, HICON icon) { return DrawIconEx(dc, x, y, icon, 0, 0, 0, nullptr, DI_NORMAL | DI_DEFAULTSIZE); }

namespace pl {
// Shared icons count too, since they stay in the table after DestroyIcon.
size_t GetLiveIconCount() {
  auto& t = pl::icons::T();
  std::lock_guard<std::mutex> lock(t.mutex);
  return t.icons.size();
}
}  // namespace pl
