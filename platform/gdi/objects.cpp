// GDI objects: the handle table, stock objects, creation, selection and deletion.
#include <algorithm>
#include <cstring>
#include <cwchar>

#include "gdi_internal.h"
#include "pl/automation_gdi.h"
#include "pl/capture.h"
#include "pl/display.h"

namespace pl::gdi {

// The mutex is recursive, so a thread that already holds it may take it again. It is allocated
// once and not freed, so code running during process exit can still use it.
std::recursive_mutex& Mutex() {
  static std::recursive_mutex* m = new std::recursive_mutex;
  return *m;
}

// ---- Handle table ---------------------------------------------------------------------------
// A handle is index (bits 0-19) | generation (bits 20-26) | type (bits 27-31). The generation
// of a slot moves on each time the slot is reused, so an old handle no longer matches.
namespace {
constexpr uintptr_t kIndexBits = 20;
constexpr uintptr_t kIndexMask = (uintptr_t{1} << kIndexBits) - 1;
constexpr uintptr_t kGenMask = 0x7F;

struct Slot {
  Object* obj = nullptr;
  // Freeing a slot leaves this value alone, so the next Register on the slot continues from it.
  uint8_t gen = 0;
};
struct Table {
  std::vector<Slot> slots{Slot{}};  // index 0 is never used
  std::vector<uint32_t> free_list;
};
// Callers hold the GDI lock: neither the slots nor the free list has a lock of its own.
Table& table() {
  static Table* t = new Table;
  return *t;
}
}  // namespace

// Puts obj in the most recently freed slot, or in a new one, and stores the handle in it.
// obj->type must be set before the call, because it becomes part of the handle. For index 5,
// generation 1 and type 1 the handle is 0x08100005. Returns 0 when the table is full; the caller
// then still owns obj and must delete it.
uintptr_t Register(Object* obj) {
  Table& t = table();
  uint32_t index;
  if (!t.free_list.empty()) {
    index = t.free_list.back();
    t.free_list.pop_back();
  } else {
    // The size is also the next index, so this stops before an index would need a 21st bit and run
    // into the generation.
    if (t.slots.size() > kIndexMask) return 0;
    index = static_cast<uint32_t>(t.slots.size());
    t.slots.push_back(Slot{});
  }
  Slot& s = t.slots[index];
  s.obj = obj;
  // The mask wraps 127 to 0, which keeps the generation within its seven bits and out of the type.
  s.gen = static_cast<uint8_t>((s.gen + 1) & kGenMask);
  obj->handle = index | (static_cast<uintptr_t>(s.gen) << kIndexBits) |
                (static_cast<uintptr_t>(obj->type & 0x1F) << 27);
  return obj->handle;
}

// Turns a handle value into its object, or null. The index only picks the slot; the whole value
// must then equal the handle stored in the object, so a wrong generation or type fails as well.
Object* Find(const void* handle) {
  uintptr_t h = reinterpret_cast<uintptr_t>(handle);
  // Handles fit in 32 bits, so a value with higher bits set cannot come from Register.
  if (h == 0 || (h >> 32) != 0) return nullptr;
  uintptr_t index = h & kIndexMask;
  Table& t = table();
  if (index == 0 || index >= t.slots.size()) return nullptr;
  Slot& s = t.slots[index];
  if (!s.obj || s.obj->handle != h) return nullptr;
  return s.obj;
}

DC* FindDC(HDC handle) {
  Object* o = Find(handle);
  if (!o || (o->type != OBJ_DC && o->type != OBJ_MEMDC && o->type != 12 /* OBJ_ENHMETADC */ &&
             o->type != 4 /* OBJ_METADC */))
    return nullptr;
  return static_cast<DC*>(o);
}

// Frees the object and its slot at once, without looking at the selection count: DeleteObject and
// Release check that first. Null and stock objects are left alone.
void Destroy(Object* obj) {
  if (!obj || obj->stock) return;
  Table& t = table();
  uintptr_t index = obj->handle & kIndexMask;
  // The slot is given back only if it still holds this very object, so another object's entry is
  // not cleared by mistake.
  if (index > 0 && index < t.slots.size() && t.slots[index].obj == obj) {
    t.slots[index].obj = nullptr;
    t.free_list.push_back(static_cast<uint32_t>(index));
  }
  delete obj;
}

// Counts one more selection of the object. While the count is above zero DeleteObject does not
// free it. Pair each call with a Release.
void Retain(Object* obj) {
  if (obj) ++obj->selections;
}

// Undoes one Retain. When the last selection goes, a bitmap loses its owner, and an object that
// DeleteObject marked earlier is destroyed here, so the pointer may be dead after the call.
void Release(Object* obj) {
  if (!obj) return;
  if (obj->selections > 0) --obj->selections;
  if (obj->selections == 0) {
    // This comes before the deletePending test because Destroy may free the object.
    if (obj->type == OBJ_BITMAP) static_cast<Bitmap*>(obj)->owner = nullptr;
    if (obj->deletePending) Destroy(obj);
  }
}

// ---- Display ----------------------------------------------------------------------------------
namespace {
constexpr int kDisplayWidth = 1920;
constexpr int kDisplayHeight = 1080;
struct DisplaySettings {
  int dpiX = 96;
  int dpiY = 96;
  // The screen's size: fixed headless, the native window's on a real screen.
  int width = kDisplayWidth;
  int height = kDisplayHeight;
};
DisplaySettings& settings() {
  static DisplaySettings* s = new DisplaySettings;
  return *s;
}
}  // namespace

// Reads the settings afresh on each call, so a change of DPI or size shows in the next result. The
// depth is fixed at 32 bits.
Display CurrentDisplay() {
  return Display{settings().width, settings().height, settings().dpiX, settings().dpiY, 32};
}

pl::Surface* DisplaySurface() {
  static pl::Surface* s = nullptr;
  if (!s) {
    // Display DCs are mostly taken to measure text and ask for capabilities; the screen's
    // pixels are made when something first draws on it or reads it.
    s = new pl::Surface;
    s->ResizeDeferred(kDisplayWidth, kDisplayHeight);
  }
  return s;
}
}  // namespace pl::gdi

// Asking may create the surface object, but that only sets a deferred size.
bool pl::automation::DisplayPixelsMade() {
  pl::gdi::Lock lock;
  return pl::gdi::DisplaySurface()->PixelsMade();
}

namespace pl::gdi {

// ---- Stock objects -------------------------------------------------------------------------------
namespace {
// The stock flag makes Destroy skip the object, lets DeleteObject report success without doing
// anything, and keeps it out of GetLiveGdiObjectCount. The callers below keep the pointer in a
// static, so each object is made once, on first use.
template <class T>
T* MakeStock(DWORD type) {
  T* o = new T;
  o->type = type;
  o->stock = true;
  Register(o);
  return o;
}

// Copies at most 31 characters. wcsncpy writes no terminator when the source fills that space, so
// the last element is set by hand.
void SetFace(LOGFONTW& lf, const wchar_t* face) {
  std::wcsncpy(lf.lfFaceName, face, LF_FACESIZE - 1);
  lf.lfFaceName[LF_FACESIZE - 1] = 0;
}
}  // namespace

// Builds the description from the current vertical DPI. Adding half the divisor rounds to the
// nearest pixel: the 16-pixel system font becomes (16 * 120 + 48) / 96 = 20 at 120 DPI.
// SetDisplayDpi calls this again to refresh fonts that exist already.
LOGFONTW StockLogFont(int index) {
  LOGFONTW lf{};
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = ANSI_CHARSET;
  int dpi = settings().dpiY;
  switch (index) {
    case SYSTEM_FONT:
    case DEVICE_DEFAULT_FONT:
      lf.lfHeight = (16 * dpi + 48) / 96;
      lf.lfWeight = FW_BOLD;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      SetFace(lf, L"System");
      break;
    case SYSTEM_FIXED_FONT:
    case OEM_FIXED_FONT:
    case ANSI_FIXED_FONT:
      lf.lfHeight = (12 * dpi + 48) / 96;
      lf.lfPitchAndFamily = FIXED_PITCH | FF_MODERN;
      SetFace(lf, L"Courier");
      break;
    case ANSI_VAR_FONT:
      lf.lfHeight = (12 * dpi + 48) / 96;
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      SetFace(lf, L"MS Sans Serif");
      break;
    case DEFAULT_GUI_FONT:
    default:
      // 8 points at the display's DPI, given as a character height.
      lf.lfHeight = -((8 * dpi + 36) / 72);
      lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
      lf.lfCharSet = DEFAULT_CHARSET;
      SetFace(lf, L"MS Shell Dlg");
      break;
  }
  return lf;
}

// The three stock pens have consecutive indexes from WHITE_PEN to NULL_PEN, which map to 0 to 2
// here; other indexes give null.
Pen* StockPen(int index) {
  static Pen* pens[3] = {};
  int i = index - WHITE_PEN;
  if (i < 0 || i > 2) return nullptr;
  if (!pens[i]) {
    Pen* p = MakeStock<Pen>(OBJ_PEN);
    p->style = index == NULL_PEN ? PS_NULL : PS_SOLID;
    p->color = index == WHITE_PEN ? RGB(255, 255, 255) : RGB(0, 0, 0);
    pens[i] = p;
  }
  return pens[i];
}

Brush* StockBrush(int index) {
  static Brush* brushes[6] = {};
  if (index < WHITE_BRUSH || index > NULL_BRUSH) return nullptr;
  if (!brushes[index]) {
    // Five colours are enough for six brushes: NULL_BRUSH takes the other branch below and never
    // indexes this table.
    static constexpr COLORREF colours[5] = {RGB(255, 255, 255), RGB(192, 192, 192), RGB(128, 128, 128),
                                            RGB(64, 64, 64), RGB(0, 0, 0)};
    Brush* b = MakeStock<Brush>(OBJ_BRUSH);
    if (index == NULL_BRUSH) {
      b->style = BS_NULL;
    } else {
      b->color = colours[index];
    }
    brushes[index] = b;
  }
  return brushes[index];
}

Font* StockFont(int index) {
  static Font* fonts[18] = {};
  // Index 15 lies inside the font range but is the stock palette, so it gives null. Callers that
  // loop over the range must expect that.
  if (index < OEM_FIXED_FONT || index > DEFAULT_GUI_FONT || index == 15) return nullptr;
  if (!fonts[index]) {
    Font* f = MakeStock<Font>(OBJ_FONT);
    f->lf = StockLogFont(index);
    fonts[index] = f;
  }
  return fonts[index];
}

// The shared 1 x 1 monochrome bitmap, also returned by CreateBitmap and CreateCompatibleBitmap for
// a zero width or height. Its single row takes two bytes because monochrome rows are padded to 16
// bits.
Bitmap* DefaultBitmap() {
  static Bitmap* b = nullptr;
  if (!b) {
    b = MakeStock<Bitmap>(OBJ_BITMAP);
    b->width = 1;
    b->height = 1;
    b->bitsPixel = 1;
    b->monoStride = 2;
    b->mono.assign(2, 0);  // black
  }
  return b;
}

// ---- System colours ---------------------------------------------------------------------------------
COLORREF SysColor(int index) {
  static constexpr COLORREF table[31] = {
      RGB(200, 200, 200),  // COLOR_SCROLLBAR
      RGB(0, 0, 0),        // COLOR_BACKGROUND
      RGB(153, 180, 209),  // COLOR_ACTIVECAPTION
      RGB(191, 205, 219),  // COLOR_INACTIVECAPTION
      RGB(240, 240, 240),  // COLOR_MENU
      RGB(255, 255, 255),  // COLOR_WINDOW
      RGB(100, 100, 100),  // COLOR_WINDOWFRAME
      RGB(0, 0, 0),        // COLOR_MENUTEXT
      RGB(0, 0, 0),        // COLOR_WINDOWTEXT
      RGB(0, 0, 0),        // COLOR_CAPTIONTEXT
      RGB(180, 180, 180),  // COLOR_ACTIVEBORDER
      RGB(244, 247, 252),  // COLOR_INACTIVEBORDER
      RGB(171, 171, 171),  // COLOR_APPWORKSPACE
      RGB(0, 120, 215),    // COLOR_HIGHLIGHT
      RGB(255, 255, 255),  // COLOR_HIGHLIGHTTEXT
      RGB(240, 240, 240),  // COLOR_BTNFACE
      RGB(160, 160, 160),  // COLOR_BTNSHADOW
      RGB(109, 109, 109),  // COLOR_GRAYTEXT
      RGB(0, 0, 0),        // COLOR_BTNTEXT
      RGB(0, 0, 0),        // COLOR_INACTIVECAPTIONTEXT
      RGB(255, 255, 255),  // COLOR_BTNHIGHLIGHT
      RGB(105, 105, 105),  // COLOR_3DDKSHADOW
      RGB(227, 227, 227),  // COLOR_3DLIGHT
      RGB(0, 0, 0),        // COLOR_INFOTEXT
      RGB(255, 255, 225),  // COLOR_INFOBK
      RGB(0, 0, 0),        // (unused)
      RGB(0, 102, 204),    // COLOR_HOTLIGHT
      RGB(185, 209, 234),  // COLOR_GRADIENTACTIVECAPTION
      RGB(215, 228, 242),  // COLOR_GRADIENTINACTIVECAPTION
      RGB(51, 153, 255),   // COLOR_MENUHILIGHT
      RGB(240, 240, 240),  // COLOR_MENUBAR
  };
  // An index out of range gives 0, the same value as black, so a caller cannot tell the two apart
  // by the result.
  if (index < 0 || index > 30) return 0;
  return table[index];
}

namespace {
Brush* SysBrush(int index) {
  static Brush* brushes[31] = {};
  // Index 25 has an entry in the colour table only to keep the later ones in place; it gets no
  // brush.
  if (index < 0 || index > 30 || index == 25) return nullptr;
  if (!brushes[index]) {
    Brush* b = MakeStock<Brush>(OBJ_BRUSH);
    b->color = SysColor(index);
    brushes[index] = b;
  }
  return brushes[index];
}
}  // namespace

// Accepts either a brush handle or a system colour index plus one, as window classes give it: 6
// means COLOR_WINDOW (5) and gives the white brush. The two cannot collide, since a brush handle
// has its type in bits 27 and up and so is far above 31.
Brush* ResolveBrush(HBRUSH brush) {
  uintptr_t v = reinterpret_cast<uintptr_t>(brush);
  if (v >= 1 && v <= 31) return SysBrush(static_cast<int>(v) - 1);
  return FindAs<Brush>(brush, OBJ_BRUSH);
}

namespace {
constexpr int64_t kMaxBitmapPixels = int64_t{1} << 26;  // 64 M pixels

// Makes a registered bitmap filled with zeros, or returns null for an empty or too large size or a
// full table. Colour bitmaps take three bytes a pixel here whether bpp is 24 or 32; bitsPixel just
// remembers what was asked for.
Bitmap* NewBitmap(int w, int h, int bpp) {
  // The product is taken in 64 bits, because two large int sides would overflow before the limit
  // could be tested. The largest square allowed is 8192 x 8192.
  if (w <= 0 || h <= 0 || static_cast<int64_t>(w) * h > kMaxBitmapPixels) return nullptr;
  Bitmap* b = new Bitmap;
  b->type = OBJ_BITMAP;
  b->width = w;
  b->height = h;
  b->bitsPixel = bpp;
  if (bpp == 1) {
    // Rows are rounded up to whole 16-bit words: 16 pixels take 2 bytes, 17 take 4.
    b->monoStride = ((w + 15) / 16) * 2;
    b->mono.assign(static_cast<size_t>(b->monoStride) * h, 0);
  } else {
    b->color.width = w;
    b->color.height = h;
    b->color.pixels.assign(static_cast<size_t>(w) * h * 3, 0);
  }
  if (!Register(b)) {
    delete b;
    return nullptr;
  }
  return b;
}

// Limits DeleteObject to these types, so a DC or metafile handle passed to it is refused.
bool IsDrawingObject(DWORD type) {
  return type == OBJ_PEN || type == OBJ_BRUSH || type == OBJ_FONT || type == OBJ_BITMAP || type == OBJ_REGION;
}
}  // namespace

}  // namespace pl::gdi

using namespace pl::gdi;

// ---- Exported: objects ------------------------------------------------------------------------------

HGDIOBJ GetStockObject(int index) {
  Lock lock;
  if (index >= WHITE_BRUSH && index <= NULL_BRUSH) return ToHandle<HGDIOBJ>(StockBrush(index));
  if (index >= WHITE_PEN && index <= NULL_PEN) return ToHandle<HGDIOBJ>(StockPen(index));
  return ToHandle<HGDIOBJ>(StockFont(index));
}

DWORD GetSysColor(int index) { return SysColor(index); }

HBRUSH GetSysColorBrush(int index) {
  Lock lock;
  return ToHandle<HBRUSH>(SysBrush(index));
}

// Frees an object now, or later if it is in use. A selected bitmap is refused and stays as it was;
// a selected pen, brush, font or region is marked, and the Release that ends its last selection
// destroys it. Stock objects report success and live on.
BOOL DeleteObject(HGDIOBJ handle) {
  Lock lock;
  Object* o = Find(handle);
  if (!o || !IsDrawingObject(o->type)) return FALSE;
  if (o->stock) return TRUE;
  if (o->selections > 0) {
    if (o->type == OBJ_BITMAP) return FALSE;
    o->deletePending = true;
    return TRUE;
  }
  Destroy(o);
  return TRUE;
}

DWORD GetObjectType(HGDIOBJ handle) {
  Lock lock;
  Object* o = Find(handle);
  return o ? o->type : 0;
}

HPEN CreatePen(int style, int width, COLORREF color) {
  Lock lock;
  if (style < PS_SOLID || style > PS_INSIDEFRAME) return nullptr;
  Pen* p = new Pen;
  p->type = OBJ_PEN;
  // Negative widths are stored as 0. The dash rule below tests for more than 1, so widths 0 and 1
  // keep their dashed style.
  if (width < 0) width = 0;
  // Dashed and dotted styles exist only for one-pixel pens; wider ones are solid.
  if (width > 1 && style >= PS_DASH && style <= PS_DASHDOTDOT) style = PS_SOLID;
  p->style = style;
  p->width = width;
  // Only the three colour bytes are kept; flag bits in the top byte are dropped.
  p->color = color & 0xFFFFFF;
  if (!Register(p)) {
    delete p;
    return nullptr;
  }
  return ToHandle<HPEN>(p);
}

// Accepts solid-colour pens only. Any custom dash array is refused through styleCount, so `styles`
// is never read. The checks run before the lock and the allocation, so a refusal leaves nothing to
// undo.
HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles) {
  (void)styles;
  if (!brush || styleCount != 0) return nullptr;
  int kind = static_cast<int>(style) & PS_TYPE_MASK, line = static_cast<int>(style) & PS_STYLE_MASK;
  int cap = static_cast<int>(style) & PS_ENDCAP_MASK, join = static_cast<int>(style) & PS_JOIN_MASK;
  if (line == PS_USERSTYLE || line > PS_ALTERNATE || cap > PS_ENDCAP_FLAT || join > PS_JOIN_MITER) return nullptr;
  if (kind == PS_COSMETIC && width != 1) return nullptr;
  if (kind == PS_GEOMETRIC && line == PS_ALTERNATE) return nullptr;
  // A null brush is allowed only together with the null line style, where no colour is needed.
  if (brush->lbStyle != BS_SOLID && !(brush->lbStyle == BS_NULL && line == PS_NULL)) return nullptr;
  Lock lock;
  Pen* p = new Pen;
  p->type = OBJ_PEN;
  p->style = line;
  // The clamp to 32767 also keeps a large unsigned width from turning negative as an int.
  p->width = static_cast<int>(width > 0x7FFF ? 0x7FFF : width);
  p->color = brush->lbColor & 0xFFFFFF;
  p->geometric = kind == PS_GEOMETRIC;
  p->cosmetic = kind == PS_COSMETIC;
  p->endCap = cap;
  p->join = join;
  if (!Register(p)) {
    delete p;
    return nullptr;
  }
  return ToHandle<HPEN>(p);
}

// Uses only the x part of the width. GetObjectW likewise returns the width in x, with y as 0.
HPEN CreatePenIndirect(const LOGPEN* lp) {
  if (!lp) return nullptr;
  return CreatePen(static_cast<int>(lp->lopnStyle), lp->lopnWidth.x, lp->lopnColor);
}

HBRUSH CreateSolidBrush(COLORREF color) {
  Lock lock;
  Brush* b = new Brush;
  b->type = OBJ_BRUSH;
  b->color = color & 0xFFFFFF;
  if (!Register(b)) {
    delete b;
    return nullptr;
  }
  return ToHandle<HBRUSH>(b);
}

HFONT CreateFontIndirectW(const LOGFONTW* lf) {
  if (!lf) return nullptr;
  Lock lock;
  Font* f = new Font;
  f->type = OBJ_FONT;
  f->lf = *lf;
  // The caller's array may lack a terminator, so the copy gets one before anything reads the name
  // as a string.
  f->lf.lfFaceName[LF_FACESIZE - 1] = 0;
  if (!Register(f)) {
    delete f;
    return nullptr;
  }
  return ToHandle<HFONT>(f);
}

HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                  DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision, DWORD clipPrecision,
                  DWORD quality, DWORD pitchAndFamily, LPCWSTR face) {
  // Starting from zeros means a null face leaves the name empty.
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = static_cast<BYTE>(italic);
  lf.lfUnderline = static_cast<BYTE>(underline);
  lf.lfStrikeOut = static_cast<BYTE>(strikeOut);
  lf.lfCharSet = static_cast<BYTE>(charSet);
  lf.lfOutPrecision = static_cast<BYTE>(outPrecision);
  lf.lfClipPrecision = static_cast<BYTE>(clipPrecision);
  lf.lfQuality = static_cast<BYTE>(quality);
  lf.lfPitchAndFamily = static_cast<BYTE>(pitchAndFamily);
  if (face) SetFace(lf, face);
  return CreateFontIndirectW(&lf);
}

HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits) {
  Lock lock;
  if (width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return ToHandle<HBITMAP>(DefaultBitmap());
  // Only the product counts, so 1 plane of 24 bits and 3 planes of 8 bits are both taken as
  // 24-bit, with the same packed source layout.
  UINT bpp = planes * bitsPerPixel;
  if (bpp != 1 && bpp != 24 && bpp != 32) return nullptr;
  Bitmap* b = NewBitmap(width, height, static_cast<int>(bpp));
  if (!b) return nullptr;
  if (bits) {
    const uint8_t* src = static_cast<const uint8_t*>(bits);
    if (bpp == 1) {
      // The source rows have the same 16-bit padding as monoStride, so one copy covers the image.
      // The caller must supply monoStride * height bytes.
      std::memcpy(b->mono.data(), src, b->mono.size());
    } else {
      // Device-dependent layout: rows top down, blue-green-red(-unused), rows padded to 16 bits.
      int bytes = static_cast<int>(bpp / 8);
      // Three pixels at 24 bits take 9 bytes, padded to 10.
      size_t stride = ((static_cast<size_t>(width) * bytes + 1) / 2) * 2;
      for (int y = 0; y < height; ++y) {
        const uint8_t* row = src + stride * y;
        uint8_t* out = b->color.pixels.data() + static_cast<size_t>(y) * width * 3;
        for (int x = 0; x < width; ++x) {
          // Red and blue change places because storage is red-green-blue; the fourth byte of a
          // 32-bit pixel is not kept.
          out[x * 3 + 0] = row[x * bytes + 2];
          out[x * 3 + 1] = row[x * bytes + 1];
          out[x * 3 + 2] = row[x * bytes + 0];
        }
      }
    }
  }
  return ToHandle<HBITMAP>(b);
}

HBITMAP CreateCompatibleBitmap(HDC handle, int width, int height) {
  Lock lock;
  DC* dc = FindDC(handle);
  if (!dc || width < 0 || height < 0) return nullptr;
  if (width == 0 || height == 0) return ToHandle<HBITMAP>(DefaultBitmap());
  if (dc->kind == DCKind::Memory && dc->state.bitmap && dc->state.bitmap->dib) {
    // With a DIB section selected the new bitmap is a DIB section of the same format.
    const Bitmap* sel = dc->state.bitmap;
    BITMAPINFOHEADER h = sel->header;
    h.biWidth = width;
    // A negative biHeight marks a top-down DIB, so the row order of the selected one carries over.
    h.biHeight = sel->topDown ? -height : height;
    return ToHandle<HBITMAP>(NewDibSection(h, sel->palette.data(), static_cast<int>(sel->palette.size())));
  }
  // The display's depth applies unless a memory DC has a bitmap selected, in which case that
  // bitmap's depth wins. With a monochrome bitmap selected the result is monochrome too.
  int bpp = CurrentDisplay().bitsPixel;
  if (dc->kind == DCKind::Memory && dc->state.bitmap && dc->state.bitmap->bitsPixel == 1) bpp = 1;
  if (dc->kind == DCKind::Memory && dc->state.bitmap && dc->state.bitmap->bitsPixel != 1)
    bpp = dc->state.bitmap->bitsPixel;
  Bitmap* b = NewBitmap(width, height, bpp);
  return ToHandle<HBITMAP>(b);
}

int GetObjectW(HGDIOBJ handle, int size, LPVOID buf) {
  Lock lock;
  Object* o = Find(handle);
  if (!o) return 0;
  // A null buffer asks for the size needed. Otherwise at most `size` bytes are copied, so a short
  // buffer gets a cut-off structure and the count tells how much was written.
  auto give = [&](const void* data, int n) -> int {
    if (!buf) return n;
    int m = size < n ? size : n;
    if (m <= 0) return 0;
    std::memcpy(buf, data, static_cast<size_t>(m));
    return m;
  };
  switch (o->type) {
    case OBJ_PEN: {
      Pen* p = static_cast<Pen*>(o);
      LOGPEN lp{static_cast<UINT>(p->style), POINT{p->width, 0}, p->color};
      return give(&lp, sizeof lp);
    }
    case OBJ_BRUSH: {
      Brush* b = static_cast<Brush*>(o);
      LOGBRUSH lb{b->style, b->color, static_cast<ULONG_PTR>(b->hatch)};
      return give(&lb, sizeof lb);
    }
    case OBJ_FONT:
      return give(&static_cast<Font*>(o)->lf, sizeof(LOGFONTW));
    case OBJ_BITMAP: {
      Bitmap* b = static_cast<Bitmap*>(o);
      BITMAP bm{};
      bm.bmWidth = b->width;
      bm.bmHeight = b->height;
      bm.bmPlanes = 1;
      bm.bmBitsPixel = static_cast<WORD>(b->bitsPixel);
      // Describes rows in the padded device layout that CreateBitmap reads, not the three-byte
      // storage: 3 pixels at 32 bits give 12.
      bm.bmWidthBytes = b->bitsPixel == 1 ? b->monoStride : ((b->width * (b->bitsPixel / 8) + 1) / 2) * 2;
      if (b->dib) {
        bm.bmWidthBytes = b->dibStride;
        bm.bmBits = b->dibBits;
        // A DIB section gives the longer DIBSECTION when the buffer has room for it or when only
        // the size is asked; a smaller buffer gets the plain BITMAP, with bmBits set.
        if (size >= static_cast<int>(sizeof(DIBSECTION)) || !buf) {
          DIBSECTION ds{};
          ds.dsBm = bm;
          ds.dsBmih = b->header;
          if (b->header.biCompression == BI_BITFIELDS) {
            ds.dsBitfields[0] = 0xFF0000;
            ds.dsBitfields[1] = 0xFF00;
            ds.dsBitfields[2] = 0xFF;
          }
          return give(&ds, sizeof ds);
        }
      }
      return give(&bm, sizeof bm);
    }
    default:
      return 0;
  }
}

// ---- Exported: automation ------------------------------------------------------------------------------

namespace pl {

DisplayInfo GetDisplayInfo() {
  Lock lock;
  Display d = CurrentDisplay();
  return DisplayInfo{d.width, d.height, d.dpiX, d.dpiY, d.bitsPixel};
}

// Stores the new DPI and refits the stock fonts, then tells the windows if a value really changed.
// Zero or negative values are ignored.
void SetDisplayDpi(int dpiX, int dpiY) {
  if (dpiX <= 0 || dpiY <= 0) return;
  int oldX, oldY;
  {
    Lock lock;
    oldX = settings().dpiX;
    oldY = settings().dpiY;
    // Must be stored before the loop, since StockLogFont reads the DPI from the settings.
    settings().dpiX = dpiX;
    settings().dpiY = dpiY;
    // The fonts are changed in place, so handles already given out stay valid and describe the new
    // size.
    for (int i = OEM_FIXED_FONT; i <= DEFAULT_GUI_FONT; ++i)
      if (Font* f = StockFont(i)) f->lf = StockLogFont(i);
  }
  // The windows follow outside the lock: their handlers draw and measure.
  if (oldX != dpiX || oldY != dpiY) DisplayDpiChanged(oldX, oldY, dpiX, dpiY);
}

void SetDisplaySize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  Lock lock;
  settings().width = width;
  settings().height = height;
}

// Counts registered objects of one type, or of any type for 0, without the stock ones. A deleted
// object that is still selected counts until its last Release.
size_t GetLiveGdiObjectCount(DWORD type) {
  Lock lock;
  size_t n = 0;
  for (const Slot& s : table().slots)
    if (s.obj && !s.obj->stock && (type == 0 || s.obj->type == type)) ++n;
  return n;
}

}  // namespace pl
