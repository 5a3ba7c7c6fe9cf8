#pragma once
// GDI internals: the object table, device contexts and the pixel canvas every drawing call
// writes through. All of it runs under one process-wide lock taken by each exported call.
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "pl/gdi.h"
#include "pl/internal/surface.h"
#include "metafile.h"
#include "region.h"

namespace pl::gdi {

std::recursive_mutex& Mutex();
struct Lock {
  std::lock_guard<std::recursive_mutex> guard{Mutex()};
};

// ---- Objects -------------------------------------------------------------------------------
struct DC;

struct Object {
  DWORD type = 0;
  uintptr_t handle = 0;
  bool stock = false;        // stock and system objects are never freed
  int selections = 0;        // DC states (current or saved) that hold this object
  bool deletePending = false;
  virtual ~Object() = default;
};

struct Pen : Object {
  int style = PS_SOLID;  // PS_SOLID, PS_DOT, ... as stored (wide dashed pens become PS_SOLID)
  int width = 0;         // 0 and 1 are cosmetic one-pixel pens (unless geometric)
  COLORREF color = 0;
  bool geometric = false;          // ExtCreatePen(PS_GEOMETRIC)
  bool cosmetic = false;           // ExtCreatePen(PS_COSMETIC): one pixel under any mapping
  int endCap = PS_ENDCAP_ROUND;    // PS_ENDCAP_*
  int join = PS_JOIN_ROUND;        // PS_JOIN_*
};

struct Brush : Object {
  UINT style = BS_SOLID;  // BS_SOLID, BS_NULL, BS_HATCHED, BS_PATTERN (BS_DIBPATTERN is kept as a pattern)
  COLORREF color = 0;
  int hatch = 0;  // HS_* of a hatched brush
  // Pattern brushes: the bitmap's pixels (copied when the brush is made), and whether they are
  // monochrome (0 takes the DC's text colour, 1 its background colour, when drawn).
  int patternWidth = 0, patternHeight = 0;
  bool patternMono = false;
  std::vector<COLORREF> pattern;
};

struct Region : Object {
  RegionData data;
};

struct Font : Object {
  LOGFONTW lf{};
};

struct Bitmap : Object {
  int width = 0;
  int height = 0;
  int bitsPixel = 1;             // 1 (monochrome), 24 or 32
  int monoStride = 0;            // bytes per monochrome row, a multiple of 2
  std::vector<uint8_t> mono;     // monochrome: bit set = white, most significant bit first
  pl::Surface color;             // colour bitmaps, whatever bitsPixel says (not DIB sections)
  DC* owner = nullptr;           // the memory DC whose states hold it

  // DIB sections: the pixels are the application's, in the DIB layout (rows DWORD-aligned,
  // bottom-up unless the header's height is negative; 1 and 8 bpp index the colour table,
  // 24 bpp is blue-green-red, 32 bpp blue-green-red-alpha).
  bool dib = false;
  bool topDown = false;
  int dibStride = 0;
  uint8_t* dibBits = nullptr;    // owned (freed with the bitmap)
  std::vector<RGBQUAD> palette;  // 1 and 8 bpp
  BITMAPINFOHEADER header{};
  ~Bitmap() override;
  uint8_t* DibRow(int y) const { return dibBits + static_cast<size_t>(topDown ? y : height - 1 - y) * dibStride; }
};

// Pixel access of a DIB section (x, y inside the bitmap, y = 0 the top row). Writes set the
// alpha byte of 32-bpp pixels to 0 and pick the nearest colour-table entry for 1 and 8 bpp.
COLORREF DibGet(const Bitmap* b, int x, int y);
void DibPut(Bitmap* b, int x, int y, COLORREF c);
// A DIB section with the given header (biHeight negative for top-down) and colour table; null
// when the format is not one of 1, 8, 24, 32 bpp (BI_RGB, or BI_BITFIELDS with the 8-8-8 masks
// at 32 bpp) or too large.
Bitmap* NewDibSection(const BITMAPINFOHEADER& h, const RGBQUAD* colors, int colorCount);

enum class DCKind { Memory, Surface, Display };

// Attributes saved and restored by SaveDC/RestoreDC.
struct DCState {
  Pen* pen = nullptr;
  Brush* brush = nullptr;
  Font* font = nullptr;
  Bitmap* bitmap = nullptr;  // memory DCs only
  COLORREF textColor = RGB(0, 0, 0);
  COLORREF bkColor = RGB(255, 255, 255);
  int bkMode = OPAQUE;
  UINT textAlign = TA_LEFT | TA_TOP | TA_NOUPDATECP;
  int rop2 = R2_COPYPEN;
  int stretchMode = BLACKONWHITE;
  POINT viewportOrg{0, 0};
  POINT windowOrg{0, 0};
  POINT position{0, 0};
  POINT brushOrg{0, 0};
  int mapMode = MM_TEXT;
  SIZE windowExt{1, 1};
  SIZE viewportExt{1, 1};
  int polyFillMode = ALTERNATE;
  int arcDirection = AD_COUNTERCLOCKWISE;
  // The application's clip region in device coordinates; null when there is none.
  std::shared_ptr<const RegionData> clip;
};

struct DC : Object {
  DCKind kind = DCKind::Memory;
  pl::Surface* surface = nullptr;  // surface and display DCs
  POINT origin{0, 0};              // device (0, 0) in surface coordinates
  RECT systemClip{0, 0, 0, 0};     // device coordinates; surface and display DCs
  std::shared_ptr<const RegionData> systemRgn;  // device coordinates; set by the windows layer
  HWND window = nullptr;
  DCState state;
  std::vector<DCState> saved;
  // Metafile DCs: the records, the reference device's capabilities and the frame (0.01 mm).
  std::unique_ptr<MetaRecorder> recorder;
  // A DC that only keeps state (a metafile player's view of the recorded device): it answers
  // with refCaps, its bounds are systemClip, and it neither draws nor records.
  bool stateOnly = false;
  std::vector<std::pair<int, int>> refCaps;
  RECT frame{0, 0, 0, 0};

  // A DC may keep its drawing as records only and make its pixels the first time something
  // reads them (a printer's page, which is written out as vector drawing). PixelsPending is
  // true while the pixels are not made; MakePixels makes them (before a read of the DC's
  // pixels; caller holds the GDI lock).
  virtual bool PixelsPending() const { return false; }
  virtual void MakePixels() {}
};

// Handle table with generation numbers: a stale or forged handle finds nothing.
uintptr_t Register(Object* obj);
Object* Find(const void* handle);
template <class T>
T* FindAs(const void* handle, DWORD type) {
  Object* o = Find(handle);
  return o && o->type == type ? static_cast<T*>(o) : nullptr;
}
DC* FindDC(HDC dc);
// The picture of an enhanced or Windows metafile handle (null for anything else).
const MetaPicture* FindPicture(const void* handle);
HENHMETAFILE NewEnhMetaFile(MetaPicture pic);
// Drops a selection reference; frees the object when a delete was waiting for it.
void Release(Object* obj);
void Retain(Object* obj);
// Removes the object from the table and frees it.
void Destroy(Object* obj);

template <class H>
H ToHandle(const Object* obj) {
  return obj ? reinterpret_cast<H>(obj->handle) : nullptr;
}

Pen* StockPen(int index);
Brush* StockBrush(int index);
Font* StockFont(int index);
Bitmap* DefaultBitmap();  // the 1 x 1 monochrome bitmap of a new memory DC

// ---- Display ---------------------------------------------------------------------------------
struct Display {
  int width;
  int height;
  int dpiX;
  int dpiY;
  int bitsPixel;
};
Display CurrentDisplay();
pl::Surface* DisplaySurface();
LOGFONTW StockLogFont(int index);

// ---- Coordinates ---------------------------------------------------------------------------------
// device = (logical - window origin) x viewport extent / window extent + viewport origin, rounded
// to the nearest pixel (halves away from zero), as GDI maps points.
int64_t MapRound(int64_t num, int64_t den);
inline bool IdentityMapping(const DCState& s) {
  return s.windowExt.cx == s.viewportExt.cx && s.windowExt.cy == s.viewportExt.cy;
}
// A device coordinate beyond the 32-bit range stays at its end of the range (far outside any
// surface) instead of wrapping round into view.
// a mod m in [0, m) (m > 0), for a pixel's distance from a brush origin worked out in 64 bits (the
// origin may be anywhere in the 32-bit range).
inline int Mod(int64_t a, int m) {
  const int r = static_cast<int>(a % m);
  return r < 0 ? r + m : r;
}

inline LONG SaturatedCoordinate(int64_t v) {
  return static_cast<LONG>(v < INT32_MIN ? INT32_MIN : v > INT32_MAX ? INT32_MAX : v);
}
// A device rectangle from edges worked out in 64 bits, each kept at its end of the range.
inline RECT SaturatedRect(int64_t l, int64_t t, int64_t r, int64_t b) {
  return RECT{SaturatedCoordinate(l), SaturatedCoordinate(t), SaturatedCoordinate(r), SaturatedCoordinate(b)};
}
inline POINT ToDevice(const DC* dc, int x, int y) {
  const DCState& s = dc->state;
  if (IdentityMapping(s))
    return POINT{SaturatedCoordinate(int64_t{x} - s.windowOrg.x + s.viewportOrg.x),
                 SaturatedCoordinate(int64_t{y} - s.windowOrg.y + s.viewportOrg.y)};
  return POINT{SaturatedCoordinate(MapRound((int64_t{x} - s.windowOrg.x) * s.viewportExt.cx, s.windowExt.cx) + s.viewportOrg.x),
               SaturatedCoordinate(MapRound((int64_t{y} - s.windowOrg.y) * s.viewportExt.cy, s.windowExt.cy) + s.viewportOrg.y)};
}
inline RECT ToDevice(const DC* dc, const RECT& r) {
  POINT a = ToDevice(dc, r.left, r.top);
  POINT b = ToDevice(dc, r.right, r.bottom);
  return RECT{a.x, a.y, b.x, b.y};
}
inline POINT ToLogical(const DC* dc, int x, int y) {
  const DCState& s = dc->state;
  if (IdentityMapping(s)) return POINT{x + s.windowOrg.x - s.viewportOrg.x, y + s.windowOrg.y - s.viewportOrg.y};
  return POINT{static_cast<LONG>(MapRound((int64_t{x} - s.viewportOrg.x) * s.windowExt.cx, s.viewportExt.cx) + s.windowOrg.x),
               static_cast<LONG>(MapRound((int64_t{y} - s.viewportOrg.y) * s.windowExt.cy, s.viewportExt.cy) + s.windowOrg.y)};
}
// A length along x or y in device units (pen widths, font heights), at least 0.
int DeviceLengthX(const DC* dc, int length);
int DeviceLengthY(const DC* dc, int length);
// A device length (text extents, metrics) back in logical units, at least 0.
int LogicalLengthX(const DC* dc, int length);
int LogicalLengthY(const DC* dc, int length);

inline bool RectEmpty(const RECT& r) { return r.left >= r.right || r.top >= r.bottom; }
inline RECT Intersect(const RECT& a, const RECT& b) {
  RECT r{a.left > b.left ? a.left : b.left, a.top > b.top ? a.top : b.top,
         a.right < b.right ? a.right : b.right, a.bottom < b.bottom ? a.bottom : b.bottom};
  if (RectEmpty(r)) r = RECT{0, 0, 0, 0};
  return r;
}
inline RECT Normalized(const RECT& r) {
  return RECT{r.left < r.right ? r.left : r.right, r.top < r.bottom ? r.top : r.bottom,
              r.left < r.right ? r.right : r.left, r.top < r.bottom ? r.bottom : r.top};
}

// The drawable area of the DC in device coordinates (bitmap or system clip, no app clip).
// Gives a new DC the stock pen, brush and font and registers it; when it cannot be registered the
// DC is deleted and false returned.
bool RegisterWithStockObjects(DC* dc);
RECT DeviceBounds(const DC* dc);
// DeviceBounds intersected with the application's clip.
RECT EffectiveClip(const DC* dc);
// Whether device pixel p lies inside the DC's drawable area and its clip (what a canvas over
// the DC would let through, also for a DC whose pixels are not made yet).
inline bool InsideClip(const DC* dc, POINT p) {
  RECT c = EffectiveClip(dc);
  return p.x >= c.left && p.x < c.right && p.y >= c.top && p.y < c.bottom &&
         (!dc->state.clip || dc->state.clip->Contains(p.x, p.y)) && (!dc->systemRgn || dc->systemRgn->Contains(p.x, p.y));
}

// ---- Canvas ------------------------------------------------------------------------------------
// A view of a DC's pixels in device coordinates, clipped. Colours are COLORREF values
// (red in the low byte); a monochrome store keeps black or white.
class Canvas {
 public:
  explicit Canvas(DC* dc);
  Canvas(Bitmap* bmp);  // a whole bitmap, unclipped

  bool valid() const { return store_w_ > 0 && store_h_ > 0; }
  const RECT& clip() const { return clip_; }
  void set_clip(const RECT& r) { clip_ = r; }
  bool monochrome() const { return mono_ != nullptr; }
  bool Inside(int x, int y) const {
    return x >= clip_.left && x < clip_.right && y >= clip_.top && y < clip_.bottom &&
           (!clipRgn_ || clipRgn_->Contains(x, y)) && (!sysRgn_ || sysRgn_->Contains(x, y));
  }
  // The store's bitmap when the canvas draws into one (null for surfaces).
  Bitmap* bitmap() const { return bitmap_; }
  // Reads a pixel inside the store (ignores the clip); CLR_INVALID outside.
  COLORREF Get(int x, int y) const;
  // Writes a colour (mapped to black or white on a monochrome store) if inside the clip. Inline
  // for the RGB store, which lines and glyphs write pixel by pixel.
  void Put(int x, int y, COLORREF c) {
    if (!Inside(x, y)) return;
    if (dib_ || mono_) {
      PutOther(x + ox_, y + oy_, c);
      return;
    }
    uint8_t* p = rgb_ + static_cast<size_t>(y + oy_) * rgb_stride_ + static_cast<size_t>(x + ox_) * 3;
    p[0] = GetRValue(c);
    p[1] = GetGValue(c);
    p[2] = GetBValue(c);
  }
  // Combines the pen colour with the pixel by a binary raster operation (R2_*).
  void Mix(int x, int y, COLORREF pen, int rop2) {
    if (rop2 == R2_COPYPEN) {
      Put(x, y, pen);
      return;
    }
    MixOther(x, y, pen, rop2);
  }
  void MixSpan(int x0, int x1, int y, COLORREF pen, int rop2);
  // Blends `c` over the pixel with coverage 0..255.
  void Blend(int x, int y, COLORREF c, int coverage);

 private:
  // MixSpan over an RGB store for pixels known to be inside the clip (store bounds still apply).
  void MixRow(int x0, int x1, int y, COLORREF pen, int rop2);
  // Put on a DIB or monochrome store, at store coordinates inside the clip.
  void PutOther(int sx, int sy, COLORREF c);
  // Mix for every operation but R2_COPYPEN.
  void MixOther(int x, int y, COLORREF pen, int rop2);
  uint8_t* rgb_ = nullptr;
  int rgb_stride_ = 0;
  Bitmap* mono_ = nullptr;
  Bitmap* dib_ = nullptr;
  Bitmap* bitmap_ = nullptr;
  const RegionData* clipRgn_ = nullptr;
  const RegionData* sysRgn_ = nullptr;
  int store_w_ = 0, store_h_ = 0;
  int ox_ = 0, oy_ = 0;  // store coordinate = device coordinate + offset
  RECT clip_{0, 0, 0, 0};
};

// Nearest of black and white.
COLORREF ToMonochrome(COLORREF c);
inline COLORREF Rop2(int rop2, COLORREF pen, COLORREF dst) {
  uint32_t f = static_cast<uint32_t>(rop2 - 1) & 0xF;
  uint32_t p = pen & 0xFFFFFF, d = dst & 0xFFFFFF, r = 0;
  if (f & 1) r |= ~p & ~d;
  if (f & 2) r |= ~p & d;
  if (f & 4) r |= p & ~d;
  if (f & 8) r |= p & d;
  return r & 0xFFFFFF;
}
inline COLORREF Rop3(DWORD rop, COLORREF pat, COLORREF src, COLORREF dst) {
  uint32_t table = (rop >> 16) & 0xFF;
  uint32_t p = pat & 0xFFFFFF, s = src & 0xFFFFFF, d = dst & 0xFFFFFF, r = 0;
  for (uint32_t i = 0; i < 8; ++i) {
    if (!(table & (1u << i))) continue;
    uint32_t term = ((i & 4) ? p : ~p) & ((i & 2) ? s : ~s) & ((i & 1) ? d : ~d);
    r |= term;
  }
  return r & 0xFFFFFF;
}

// The binary raster operation (R2_*) a ternary one without a source (PatBlt's) amounts to: the
// operation's results for a source of 0, as a function of pattern and destination.
inline int Rop3AsRop2(DWORD rop) {
  uint32_t table = (rop >> 16) & 0xFF;
  // Rop3's term index is pattern * 4 + source * 2 + destination; Rop2's bit is pattern * 2 +
  // destination.
  int f = static_cast<int>((table & 1) | ((table >> 1) & 1) << 1 | ((table >> 4) & 1) << 2 | ((table >> 5) & 1) << 3);
  return f + 1;
}

// ---- Shared drawing helpers -------------------------------------------------------------------
// Fills a device rectangle (clipped) with a solid colour through a binary raster operation.
void FillDeviceRect(Canvas& cv, const RECT& r, COLORREF c, int rop2);
// Fills a convex polygon in device coordinates (pixel centres inside, half-open edges).
void FillConvex(Canvas& cv, const double* xs, const double* ys, int n, COLORREF c);
// Fills a device rectangle with a brush (solid, hatched or pattern, aligned to the DC's brush
// origin) through a binary raster operation.
void FillBrushRect(Canvas& cv, const DC* dc, const RECT& r, const Brush* brush, int rop2);
void FillBrushSpan(Canvas& cv, const DC* dc, int x0, int x1, int y, const Brush* brush, int rop2);
// Fills a region (device coordinates) with a brush.
void FillBrushRegion(Canvas& cv, const DC* dc, const RegionData& rgn, const Brush* brush, int rop2);
// The brush's colour at device pixel (x, y); false where a hatched brush in TRANSPARENT mode
// leaves the pixel alone.
bool BrushColorAt(const DC* dc, const Brush* brush, int x, int y, COLORREF* c);
// Region objects.
Region* FindRegion(HRGN h);
HRGN NewRegion(RegionData data);
// Colour of a system colour index (unknown indexes give 0).
COLORREF SysColor(int index);
// A brush handle or a system colour index plus one, as FillRect accepts.
Brush* ResolveBrush(HBRUSH brush);

}  // namespace pl::gdi
