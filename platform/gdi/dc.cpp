// Device contexts: creation, attributes, SaveDC/RestoreDC, coordinates and clipping, and the
// pixel canvas over a DC.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <cwchar>

#include "gdi_internal.h"
#include "printer_internal.h"
#include "pl/capture.h"

namespace pl::gdi {

namespace {
// Every DCState that is kept, current or saved, holds its own reference on each object it selects.
// A copy that is stored needs this call, and one that is dropped needs ReleaseState.
void RetainState(const DCState& s) {
  Retain(s.pen);
  Retain(s.brush);
  Retain(s.font);
  Retain(s.bitmap);
}
void ReleaseState(const DCState& s) {
  Release(s.pen);
  Release(s.brush);
  Release(s.font);
  Release(s.bitmap);
}

// The stock objects are put in place before RetainState, so the references taken belong to exactly
// the pointers ReleaseState gives back if registering fails. Callers get null in that case and
// nothing is left allocated.
DC* NewDC(DCKind kind) {
  DC* dc = new DC;
  dc->kind = kind;
  dc->type = kind == DCKind::Memory ? OBJ_MEMDC : OBJ_DC;
  dc->state.pen = StockPen(BLACK_PEN);
  dc->state.brush = StockBrush(WHITE_BRUSH);
  dc->state.font = StockFont(SYSTEM_FONT);
  if (kind == DCKind::Memory) {
    dc->state.bitmap = DefaultBitmap();
    dc->state.bitmap->owner = dc;
  }
  RetainState(dc->state);
  if (!Register(dc)) {
    ReleaseState(dc->state);
    delete dc;
    return nullptr;
  }
  return dc;
}
}  // namespace

// Finishes a DC that the caller allocated; kind and type are not set here. Ownership passes in
// with the call: on false the DC has already been deleted, and the caller must not touch it again.
bool RegisterWithStockObjects(DC* dc) {
  dc->state.pen = StockPen(BLACK_PEN);
  dc->state.brush = StockBrush(WHITE_BRUSH);
  dc->state.font = StockFont(SYSTEM_FONT);
  RetainState(dc->state);
  if (!Register(dc)) {
    ReleaseState(dc->state);
    delete dc;
    return false;
  }
  return true;
}

// The area with pixels behind it, in device coordinates. A memory DC has its bitmap's size, and a
// DC without a surface has its system clip when it records or only keeps state, and an empty area
// otherwise.
RECT DeviceBounds(const DC* dc) {
  if (dc->kind == DCKind::Memory) {
    const Bitmap* b = dc->state.bitmap;
    return b ? RECT{0, 0, b->width, b->height} : RECT{0, 0, 0, 0};
  }
  if (!dc->surface) return dc->recorder || dc->stateOnly ? dc->systemClip : RECT{0, 0, 0, 0};
  // The surface's own rectangle shifted into device space: an 800 x 600 surface with origin (100,
  // 50) gives {-100, -50, 700, 550}.
  RECT store{-dc->origin.x, -dc->origin.y, dc->surface->width - dc->origin.x, dc->surface->height - dc->origin.y};
  return Intersect(store, dc->systemClip);
}

// Only the bounding boxes of the regions are applied, so for a region of several rectangles the
// result is larger than what may be drawn. Canvas keeps such regions and tests them separately.
RECT EffectiveClip(const DC* dc) {
  RECT r = DeviceBounds(dc);
  if (dc->state.clip) r = Intersect(r, dc->state.clip->Box());
  if (dc->systemRgn) r = Intersect(r, dc->systemRgn->Box());
  return r;
}

// ---- Canvas --------------------------------------------------------------------------------------
Canvas::Canvas(DC* dc) {
  // One of dib_, mono_ and rgb_ is set to select how pixels are stored, and the drawing methods
  // branch on it. The early returns leave the canvas without a store.
  if (dc->kind == DCKind::Memory) {
    Bitmap* b = dc->state.bitmap;
    if (!b) return;
    bitmap_ = b;
    store_w_ = b->width;
    store_h_ = b->height;
    // Tested before the bit depth, so a DIB with one bit per pixel is reached through DibGet and
    // DibPut and not through the mono rows.
    if (b->dib) {
      dib_ = b;
    } else if (b->bitsPixel == 1) {
      mono_ = b;
    } else {
      rgb_ = b->color.pixels.data();
      rgb_stride_ = b->width * 3;
    }
  } else {
    if (!dc->surface) return;
    // The pixels have to exist before their address and size are read below; a surface that still
    // has none gives a canvas without a store.
    dc->surface->MakePixels();
    if (dc->surface->pixels.empty()) return;
    store_w_ = dc->surface->width;
    store_h_ = dc->surface->height;
    rgb_ = dc->surface->pixels.data();
    rgb_stride_ = store_w_ * 3;
    ox_ = dc->origin.x;
    oy_ = dc->origin.y;
  }
  clip_ = EffectiveClip(dc);
  // A region that is not complex is fully described by its box, which clip_ already includes.
  // Leaving the pointer null lets MixSpan write whole rows at once. The pointers are borrowed from
  // the DC, so its regions must not be replaced while the canvas is in use.
  clipRgn_ = dc->state.clip && dc->state.clip->Kind() == COMPLEXREGION ? dc->state.clip.get() : nullptr;
  sysRgn_ = dc->systemRgn && dc->systemRgn->Kind() == COMPLEXREGION ? dc->systemRgn.get() : nullptr;
}

// Drawing straight on a bitmap, with no DC to supply an origin or clip regions: the whole bitmap
// is writable.
Canvas::Canvas(Bitmap* b) {
  bitmap_ = b;
  store_w_ = b->width;
  store_h_ = b->height;
  if (b->dib) {
    dib_ = b;
  } else if (b->bitsPixel == 1) {
    mono_ = b;
  } else {
    rgb_ = b->color.pixels.data();
    rgb_stride_ = b->width * 3;
  }
  clip_ = RECT{0, 0, store_w_, store_h_};
}

// The weights add up to 1000, so the sum runs from 0 to 255000 and 127500 is the middle. Grey 128
// gives 128000 and turns white, grey 127 gives 127000 and turns black, and pure red gives 76245,
// also black.
COLORREF ToMonochrome(COLORREF c) {
  int r = GetRValue(c), g = GetGValue(c), b = GetBValue(c);
  // Rec. 601 luma; the midpoint goes to white.
  return (r * 299 + g * 587 + b * 114) >= 127500 ? RGB(255, 255, 255) : RGB(0, 0, 0);
}

// Reads are limited by the store and not by the clip, so a pixel that may not be drawn can still
// be read. Outside the store the result is CLR_INVALID, which is no real colour.
COLORREF Canvas::Get(int x, int y) const {
  int sx = x + ox_, sy = y + oy_;
  if (sx < 0 || sy < 0 || sx >= store_w_ || sy >= store_h_) return CLR_INVALID;
  if (dib_) return DibGet(dib_, sx, sy);
  if (mono_) {
    // The leftmost pixel is the highest bit of a byte: sx = 10 reads byte 1 with mask 0x80 >> 2 =
    // 0x20. A set bit is white.
    uint8_t byte = mono_->mono[static_cast<size_t>(sy) * mono_->monoStride + sx / 8];
    return (byte & (0x80 >> (sx & 7))) ? RGB(255, 255, 255) : RGB(0, 0, 0);
  }
  const uint8_t* p = rgb_ + static_cast<size_t>(sy) * rgb_stride_ + static_cast<size_t>(sx) * 3;
  return RGB(p[0], p[1], p[2]);
}

// Takes store coordinates, with the origin already added, and checks no bounds; the caller must
// have done both. MixOther, in contrast, takes device coordinates.
void Canvas::PutOther(int sx, int sy, COLORREF c) {
  if (dib_) {
    DibPut(dib_, sx, sy, c);
    return;
  }
  if (mono_) {
    uint8_t& byte = mono_->mono[static_cast<size_t>(sy) * mono_->monoStride + sx / 8];
    uint8_t bit = static_cast<uint8_t>(0x80 >> (sx & 7));
    if (ToMonochrome(c) == RGB(255, 255, 255))
      byte |= bit;
    else
      byte &= static_cast<uint8_t>(~bit);
  }
}

void Canvas::MixOther(int x, int y, COLORREF pen, int rop2) {
  if (!Inside(x, y) || rop2 == R2_NOP) return;
  // On a monochrome store the pen is reduced first, so that Rop2 combines two values that are each
  // pure black or pure white.
  COLORREF p = mono_ ? ToMonochrome(pen) : pen;
  Put(x, y, Rop2(rop2, p, Get(x, y)));
}

namespace {
// The spans of row y of a region (null when the region has no band there).
const std::vector<Span>* RowSpans(const RegionData& rgn, int y) {
  // Finds the first band that ends below y, which relies on the bands being sorted from top to
  // bottom. With bands 0..10 and 20..30, y = 25 finds the second; y = 10 also lands on the second,
  // but its top is past y, so the row is in a gap and the result is null.
  const std::vector<Band>& bands = rgn.bands();
  auto it = std::upper_bound(bands.begin(), bands.end(), y, [](int v, const Band& b) { return v < b.bottom; });
  return it != bands.end() && it->top <= y ? &it->spans : nullptr;
}
}  // namespace

// Writes a run on an RGB store only. It cuts the run to the store but knows nothing of clipping,
// which MixSpan must have applied before.
void Canvas::MixRow(int x0, int x1, int y, COLORREF pen, int rop2) {
  int sy = y + oy_;
  int sx0 = std::max(x0 + ox_, 0), sx1 = std::min(x1 + ox_, store_w_);
  if (sy < 0 || sy >= store_h_ || sx0 >= sx1) return;
  uint8_t* row = rgb_ + static_cast<size_t>(sy) * rgb_stride_ + static_cast<size_t>(sx0) * 3;
  const size_t bytes = static_cast<size_t>(sx1 - sx0) * 3;
  if (rop2 == R2_COPYPEN) {
    const uint8_t r = GetRValue(pen), g = GetGValue(pen), b = GetBValue(pen);
    // Equal components make every byte of the run the same, so one memset covers it.
    if (r == g && g == b) {
      std::memset(row, r, bytes);
      return;
    }
    row[0] = r;
    row[1] = g;
    row[2] = b;
    // The pixels written so far are copied after themselves, doubling each time.
    for (size_t done = 3; done < bytes;) {
      // Never copying more than is already written keeps source and target apart, as memcpy
      // requires. Five pixels are 15 bytes: after the first 3 come copies of 3, 6 and finally the
      // remaining 3.
      size_t n = std::min(done, bytes - done);
      std::memcpy(row + done, row, n);
      done += n;
    }
    return;
  }
  // Other raster operations may depend on the old pixel, so each one is read, combined and written
  // back.
  for (uint8_t* p = row; p < row + bytes; p += 3) {
    COLORREF c = Rop2(rop2, pen, RGB(p[0], p[1], p[2]));
    p[0] = GetRValue(c);
    p[1] = GetGValue(c);
    p[2] = GetBValue(c);
  }
}

// Draws the pixels x0 <= x < x1 of one row. The clip box is applied first, and then any complex
// regions split what is left into runs for MixRow.
void Canvas::MixSpan(int x0, int x1, int y, COLORREF pen, int rop2) {
  if (y < clip_.top || y >= clip_.bottom) return;
  if (x0 < clip_.left) x0 = clip_.left;
  if (x1 > clip_.right) x1 = clip_.right;
  if (x0 >= x1 || rop2 == R2_NOP) return;
  if (!rgb_) {
    for (int x = x0; x < x1; ++x) Mix(x, y, pen, rop2);
    return;
  }
  // An RGB store: the parts of the span inside the clip regions are written row-wise instead of
  // pixel by pixel.
  if (!clipRgn_ && !sysRgn_) {
    MixRow(x0, x1, y, pen, rop2);
    return;
  }
  const std::vector<Span>* a = clipRgn_ ? RowSpans(*clipRgn_, y) : nullptr;
  const std::vector<Span>* b = sysRgn_ ? RowSpans(*sysRgn_, y) : nullptr;
  // A region without a band on this row lets nothing through.
  if ((clipRgn_ && !a) || (sysRgn_ && !b)) return;
  // Stands in for a region that is absent, so the loops below handle one or two regions alike.
  // Span 0..100 with a clip region of 10..40 and 60..90 and a system region of 30..70 is drawn as
  // 30..40 and 60..70.
  const Span whole{x0, x1};
  const Span* aBegin = a ? a->data() : &whole;
  const Span* aEnd = a ? a->data() + a->size() : &whole + 1;
  const Span* bBegin = b ? b->data() : &whole;
  const Span* bEnd = b ? b->data() + b->size() : &whole + 1;
  for (const Span* sa = aBegin; sa != aEnd; ++sa) {
    int l = std::max(x0, sa->left), r = std::min(x1, sa->right);
    if (l >= r) continue;
    for (const Span* sb = bBegin; sb != bEnd; ++sb) {
      int bl = std::max(l, sb->left), br = std::min(r, sb->right);
      if (bl < br) MixRow(bl, br, y, pen, rop2);
    }
  }
}

// Coverage runs from 0, which leaves the pixel alone, to 255, which replaces it. A monochrome
// store has no shades in between, so there half coverage or more sets the pixel and less does
// nothing.
void Canvas::Blend(int x, int y, COLORREF c, int coverage) {
  if (coverage <= 0 || !Inside(x, y)) return;
  if (mono_) {
    if (coverage >= 128) Put(x, y, c);
    return;
  }
  if (coverage >= 255) {
    Put(x, y, c);
    return;
  }
  COLORREF d = Get(x, y);
  // Adding 127 rounds to the nearest value instead of down: 200 blended towards 0 at coverage 128
  // is 25400 / 255 = 99.6 and becomes 100.
  auto mix = [coverage](int dst, int src) { return static_cast<BYTE>((dst * (255 - coverage) + src * coverage + 127) / 255); };
  Put(x, y, RGB(mix(GetRValue(d), GetRValue(c)), mix(GetGValue(d), GetGValue(c)), mix(GetBValue(d), GetBValue(c))));
}

void FillDeviceRect(Canvas& cv, const RECT& r, COLORREF c, int rop2) {
  RECT a = Intersect(r, cv.clip());
  for (int y = a.top; y < a.bottom; ++y) cv.MixSpan(a.left, a.right, y, c, rop2);
}

// Each row is filled as a single run between its leftmost and rightmost edge crossing, which is
// right only for a convex outline. The points may go round in either direction.
void FillConvex(Canvas& cv, const double* xs, const double* ys, int n, COLORREF c) {
  if (n < 3) return;
  double miny = ys[0], maxy = ys[0];
  for (int i = 1; i < n; ++i) {
    miny = std::fmin(miny, ys[i]);
    maxy = std::fmax(maxy, ys[i]);
  }
  RECT clip = cv.clip();
  // A row belongs to the shape when its centre, y + 0.5, lies in [miny, maxy). From 2.5 to 4.5
  // that is rows 2 and 3, so shapes that share an edge do not both draw the row on it.
  int y0 = static_cast<int>(std::ceil(miny - 0.5));
  int y1 = static_cast<int>(std::ceil(maxy - 0.5));
  if (y0 < clip.top) y0 = clip.top;
  if (y1 > clip.bottom) y1 = clip.bottom;
  for (int y = y0; y < y1; ++y) {
    double yc = y + 0.5;
    double lo = 1e300, hi = -1e300;
    for (int i = 0; i < n; ++i) {
      int j = (i + 1) % n;
      double ya = ys[i], yb = ys[j];
      // Each edge includes its upper end and excludes its lower one. A horizontal edge can never
      // pass this test, so the division by yb - ya is never by zero.
      if ((yc >= ya && yc < yb) || (yc >= yb && yc < ya)) {
        double x = xs[i] + (yc - ya) * (xs[j] - xs[i]) / (yb - ya);
        lo = std::fmin(lo, x);
        hi = std::fmax(hi, x);
      }
    }
    // Still the starting values: no edge crosses this row.
    if (lo > hi) continue;
    // Pixel centres in [lo, hi).
    int xa = static_cast<int>(std::ceil(lo - 0.5));
    int xb = static_cast<int>(std::ceil(hi - 0.5));
    cv.MixSpan(xa, xb, y, c, R2_COPYPEN);
  }
}

}  // namespace pl::gdi

using namespace pl::gdi;

// ---- Exported: creating and deleting DCs ---------------------------------------------------------------

namespace pl {
HDC CreateSurfaceDC(Surface* surface, POINT origin, RECT clip, HWND window) {
  Lock lock;
  if (!surface) return nullptr;
  DC* dc = NewDC(DCKind::Surface);
  if (!dc) return nullptr;
  dc->surface = surface;
  dc->origin = origin;
  // The clip arrives in surface coordinates, while systemClip is kept in device coordinates, so
  // the origin is taken off. With origin (100, 50), the clip {100, 50, 300, 250} becomes {0, 0,
  // 200, 200}.
  RECT c = Normalized(clip);
  dc->systemClip = RECT{c.left - origin.x, c.top - origin.y, c.right - origin.x, c.bottom - origin.y};
  dc->window = window;
  return ToHandle<HDC>(dc);
}

// Copies everything within the device bounds, including pixels that the DC's clip regions keep
// from being drawn. `out` is resized to those bounds, and its first pixel is their top left
// corner.
bool CopyDCPixels(HDC handle, Surface* out) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || !out) return false;
  dc->MakePixels();
  RECT b = DeviceBounds(dc);
  Canvas cv(dc);
  cv.set_clip(b);
  out->Resize(b.right - b.left, b.bottom - b.top);
  for (int y = b.top; y < b.bottom; ++y)
    for (int x = b.left; x < b.right; ++x) {
      COLORREF c = cv.Get(x, y);
      uint8_t* p = out->pixels.data() + (static_cast<size_t>(y - b.top) * out->width + (x - b.left)) * 3;
      p[0] = GetRValue(c);
      p[1] = GetGValue(c);
      p[2] = GetBValue(c);
    }
  return true;
}
}  // namespace pl

HDC CreateCompatibleDC(HDC handle) {
  Lock lock;
  // The handle is only checked: null is accepted, a handle that is not a DC is refused, and the
  // new DC takes no settings from it.
  if (handle && !FindDC(handle)) return nullptr;
  return ToHandle<HDC>(NewDC(DCKind::Memory));
}

HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData) {
  // The device name counts only when no driver is given; a driver with another name goes to the
  // printer path even if the device is DISPLAY. The comparison is case-sensitive.
  bool display = (driver && std::wcscmp(driver, L"DISPLAY") == 0) ||
                 (!driver && device && std::wcscmp(device, L"DISPLAY") == 0);
  // Anything but the display is a printer (or fails as an unknown one).
  if (!display) return pl::CreatePrinterDC(driver, device, output, static_cast<const DEVMODEW*>(initData));
  Lock lock;
  DC* dc = NewDC(DCKind::Display);
  if (!dc) return nullptr;
  Display d = CurrentDisplay();
  dc->surface = DisplaySurface();
  dc->systemClip = RECT{0, 0, d.width, d.height};
  return ToHandle<HDC>(dc);
}

BOOL DeleteDC(HDC handle) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  // Each saved state holds its own references, so they are given back in addition to those of the
  // current state.
  for (const DCState& s : dc->saved) ReleaseState(s);
  dc->saved.clear();
  ReleaseState(dc->state);
  // Clears the released pointers before Destroy gets the DC.
  dc->state = DCState{};
  Destroy(dc);
  return TRUE;
}

HWND WindowFromDC(HDC handle) {
  Lock lock;
  DC* dc = FindDC(handle);
  return dc ? dc->window : nullptr;
}

// ---- Exported: selecting objects -------------------------------------------------------------------------

HGDIOBJ SelectObject(HDC handle, HGDIOBJ obj) {
  // Swaps the object into the current state and returns the handle of the one it replaces. The
  // DC's reference moves from the old object to the new one, and refused calls return before
  // anything has changed.
  Lock lock;
  DC* dc = FindDC(handle);
  Object* o = Find(obj);
  if (!dc || !o) return nullptr;
  DCState& s = dc->state;
  Object* old = nullptr;
  switch (o->type) {
    case OBJ_PEN:
      old = s.pen;
      s.pen = static_cast<Pen*>(o);
      break;
    case OBJ_BRUSH:
      old = s.brush;
      s.brush = static_cast<Brush*>(o);
      break;
    case OBJ_FONT:
      old = s.font;
      s.font = static_cast<Font*>(o);
      break;
    case OBJ_BITMAP: {
      if (dc->kind != DCKind::Memory) return nullptr;
      Bitmap* b = static_cast<Bitmap*>(o);
      // A bitmap lives in one memory DC at a time (the shared default bitmap excepted).
      if (!b->stock && b->owner && b->owner != dc) return nullptr;
      old = s.bitmap;
      s.bitmap = b;
      if (!b->stock) b->owner = dc;
      break;
    }
    case OBJ_REGION:
    default:
      return nullptr;
  }
  // Taken before the old object is released, so selecting the object that is already current does
  // not let its count drop to zero in between.
  Retain(o);
  // Recorded by value and not by handle, so the record does not depend on the object living on.
  if (dc->recorder) {
    if (o->type == OBJ_PEN) {
      const Pen* p = static_cast<Pen*>(o);
      Record(dc, MetaOp::SelectPen, {p->style, p->width, static_cast<int32_t>(p->color), p->geometric, p->cosmetic, p->endCap, p->join});
    } else if (o->type == OBJ_BRUSH) {
      std::vector<int32_t> ints;
      std::vector<uint8_t> blob;
      AppendBrush(ints, blob, static_cast<Brush*>(o));
      Record(dc, MetaOp::SelectBrush, std::move(ints), {}, std::move(blob));
    } else if (o->type == OBJ_FONT) {
      const LOGFONTW& lf = static_cast<Font*>(o)->lf;
      const auto* bytes = reinterpret_cast<const uint8_t*>(&lf);
      Record(dc, MetaOp::SelectFont, {}, {}, std::vector<uint8_t>(bytes, bytes + sizeof lf));
    }
  }
  // The handle is read first because the old object must not be touched once this DC has given up
  // its reference.
  HGDIOBJ result = reinterpret_cast<HGDIOBJ>(old->handle);
  Release(old);
  return result;
}

HGDIOBJ GetCurrentObject(HDC handle, UINT type) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: return ToHandle<HGDIOBJ>(dc->state.pen);
    case OBJ_BRUSH: return ToHandle<HGDIOBJ>(dc->state.brush);
    case OBJ_FONT: return ToHandle<HGDIOBJ>(dc->state.font);
    case OBJ_BITMAP: return ToHandle<HGDIOBJ>(dc->state.bitmap);
    default: return nullptr;
  }
}

// ---- Exported: SaveDC / RestoreDC ------------------------------------------------------------------------

int SaveDC(HDC handle) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return 0;
  if (dc->recorder) Record(dc, MetaOp::SaveDC, {});
  // The copy shares its objects with the current state, so it needs references of its own. The
  // number returned is the depth after the push, starting at 1, and is the level RestoreDC
  // accepts; 0 is left to mean failure.
  dc->saved.push_back(dc->state);
  RetainState(dc->state);
  return static_cast<int>(dc->saved.size());
}

BOOL RestoreDC(HDC handle, int which) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc) return FALSE;
  int n = static_cast<int>(dc->saved.size());
  // With three saved states, -1 gives level 3 and -3 gives level 1. Both -4 and 0 give level 0,
  // which the next line refuses before anything is recorded or released.
  int level = which < 0 ? n + 1 + which : which;  // -1 is the latest
  if (level < 1 || level > n) return FALSE;
  if (dc->recorder) Record(dc, MetaOp::RestoreDC, {which});
  // States above `level` are dropped; state `level` becomes current.
  while (static_cast<int>(dc->saved.size()) > level) {
    ReleaseState(dc->saved.back());
    dc->saved.pop_back();
  }
  DCState restored = dc->saved.back();
  dc->saved.pop_back();
  ReleaseState(dc->state);  // the references of `restored` move over to the current state
  dc->state = restored;
  // Marks the bitmap as held by this DC again, which is what SelectObject tests before another DC
  // may take it. Stock bitmaps are shared and carry no such claim.
  if (dc->state.bitmap && !dc->state.bitmap->stock) dc->state.bitmap->owner = dc;
  return TRUE;
}

// ---- Exported: attributes --------------------------------------------------------------------------------

#define PL_DC_OR(fail)        \
  Lock lock;                  \
  DC* dc = FindDC(handle);    \
  if (!dc) return fail

COLORREF SetTextColor(HDC handle, COLORREF c) {
  // The macro declares `lock` and `dc` in the function's own scope, so the lock is held until the
  // return. Its argument is the value returned for a bad handle.
  PL_DC_OR(CLR_INVALID);
  COLORREF old = dc->state.textColor;
  if (dc->recorder) Record(dc, MetaOp::TextColor, {static_cast<int32_t>(c & 0xFFFFFF)});
  // Only the low 24 bits are kept, so 0x02FF0000 is stored as 0xFF0000, the same value that was
  // recorded.
  dc->state.textColor = c & 0xFFFFFF;
  return old;
}
COLORREF GetTextColor(HDC handle) {
  PL_DC_OR(CLR_INVALID);
  return dc->state.textColor;
}
COLORREF SetBkColor(HDC handle, COLORREF c) {
  PL_DC_OR(CLR_INVALID);
  COLORREF old = dc->state.bkColor;
  if (dc->recorder) Record(dc, MetaOp::BkColor, {static_cast<int32_t>(c & 0xFFFFFF)});
  dc->state.bkColor = c & 0xFFFFFF;
  return old;
}
COLORREF GetBkColor(HDC handle) {
  PL_DC_OR(CLR_INVALID);
  return dc->state.bkColor;
}
int SetBkMode(HDC handle, int mode) {
  PL_DC_OR(0);
  // A refused mode leaves the state alone and records nothing. Since 0 is neither mode, it cannot
  // be confused with a previous value.
  if (mode != TRANSPARENT && mode != OPAQUE) return 0;
  int old = dc->state.bkMode;
  if (dc->recorder) Record(dc, MetaOp::BkMode, {mode});
  dc->state.bkMode = mode;
  return old;
}
int GetBkMode(HDC handle) {
  PL_DC_OR(0);
  return dc->state.bkMode;
}
UINT SetTextAlign(HDC handle, UINT align) {
  PL_DC_OR(GDI_ERROR);
  UINT old = dc->state.textAlign;
  if (dc->recorder) Record(dc, MetaOp::TextAlign, {static_cast<int32_t>(align)});
  // The mask also covers TA_RIGHT and TA_BOTTOM, whose bits are part of TA_CENTER and TA_BASELINE.
  // Other flags, such as TA_RTLREADING, are not stored, while the record holds the value as
  // passed.
  dc->state.textAlign = align & (TA_UPDATECP | TA_CENTER | TA_BASELINE);
  return old;
}
UINT GetTextAlign(HDC handle) {
  PL_DC_OR(GDI_ERROR);
  return dc->state.textAlign;
}
int SetROP2(HDC handle, int rop2) {
  PL_DC_OR(0);
  // The raster operations are numbered without gaps from R2_BLACK to R2_WHITE, so a range check is
  // enough, and 0 lies outside it and can signal failure.
  if (rop2 < R2_BLACK || rop2 > R2_WHITE) return 0;
  int old = dc->state.rop2;
  if (dc->recorder) Record(dc, MetaOp::Rop2, {rop2});
  dc->state.rop2 = rop2;
  return old;
}
int GetROP2(HDC handle) {
  PL_DC_OR(0);
  return dc->state.rop2;
}
int SetStretchBltMode(HDC handle, int mode) {
  PL_DC_OR(0);
  if (mode < BLACKONWHITE || mode > HALFTONE) return 0;
  int old = dc->state.stretchMode;
  if (dc->recorder) Record(dc, MetaOp::StretchMode, {mode});
  dc->state.stretchMode = mode;
  return old;
}
int GetStretchBltMode(HDC handle) {
  PL_DC_OR(0);
  return dc->state.stretchMode;
}
// ---- Exported: coordinates ---------------------------------------------------------------------------------

BOOL SetViewportOrgEx(HDC handle, int x, int y, LPPOINT old) {
  PL_DC_OR(FALSE);
  if (old) *old = dc->state.viewportOrg;
  if (dc->recorder) Record(dc, MetaOp::ViewportOrg, {x, y});
  dc->state.viewportOrg = POINT{x, y};
  return TRUE;
}
BOOL GetViewportOrgEx(HDC handle, LPPOINT org) {
  PL_DC_OR(FALSE);
  // Here the output is the whole purpose of the call, so null is a failure, whereas the setter
  // treats its `old` as optional.
  if (!org) return FALSE;
  *org = dc->state.viewportOrg;
  return TRUE;
}
BOOL SetWindowOrgEx(HDC handle, int x, int y, LPPOINT old) {
  PL_DC_OR(FALSE);
  if (old) *old = dc->state.windowOrg;
  if (dc->recorder) Record(dc, MetaOp::WindowOrg, {x, y});
  dc->state.windowOrg = POINT{x, y};
  return TRUE;
}
BOOL GetWindowOrgEx(HDC handle, LPPOINT org) {
  PL_DC_OR(FALSE);
  if (!org) return FALSE;
  *org = dc->state.windowOrg;
  return TRUE;
}
// ---- Exported: device capabilities ---------------------------------------------------------------------------

int GetDeviceCaps(HDC handle, int index) {
  PL_DC_OR(0);
  // The order decides who answers: first the printer code, then the stored values of recording and
  // state-only DCs, and last the display. Memory and surface DCs thus report the display's
  // figures.
  if (int printerValue = 0; PrinterDeviceCaps(dc, index, &printerValue)) return printerValue;
  if (dc->recorder || dc->stateOnly) {
    // A Windows-format metafile DC reports itself as a metafile; an enhanced one answers as its
    // reference device.
    if (dc->type == OBJ_METADC && index == TECHNOLOGY) return DT_METAFILE;
    // The first entry for the index wins, and one that is not listed reads as 0.
    for (auto [i, v] : dc->refCaps)
      if (i == index) return v;
    return 0;
  }
  Display d = CurrentDisplay();
  switch (index) {
    case TECHNOLOGY: return DT_RASDISPLAY;
    // Pixels to millimetres, rounded to the nearest: 1920 pixels at 96 dpi are 1920 * 25.4 / 96 =
    // 508.
    case HORZSIZE: return static_cast<int>(std::lround(d.width * 25.4 / d.dpiX));
    case VERTSIZE: return static_cast<int>(std::lround(d.height * 25.4 / d.dpiY));
    case HORZRES: return d.width;
    case VERTRES: return d.height;
    case BITSPIXEL: return d.bitsPixel;
    case PLANES: return 1;
    case NUMCOLORS: return -1;
    case LOGPIXELSX: return d.dpiX;
    case LOGPIXELSY: return d.dpiY;
    default: return 0;
  }
}
