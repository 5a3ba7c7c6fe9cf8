/*
 * Declares two layers over one drawing library: flat functions that take opaque pointers and
 * return a Status, and C++ classes that each hold such a pointer together with the last failure.
 * GdiplusStartup comes first; after that bitmaps are made from streams, memory, resources or GDI
 * bitmaps, and a Graphics draws onto a device context or an image. Graphics is a friend of Image,
 * Brush and ImageAttributes, so a draw or fill call can take their native pointers directly.
 * Pixels are reached either one at a time or through a LockBits and UnlockBits pair that shares
 * one BitmapData.
 */
#pragma once
// GDI+ (namespace Gdiplus): start-up, bitmaps from streams, resources, GDI bitmaps and sizes,
// locking their pixels, graphics over a device context or a bitmap, drawing images through
// image attributes (colour matrix, remap table), solid fills, and the flat calls behind them.
//
// Pixels of a Bitmap are 32-bit words 0xAARRGGBB (bytes B, G, R, A in memory), kept in the
// bitmap's own format: straight alpha for PixelFormat32bppARGB, premultiplied for
// PixelFormat32bppPARGB, alpha 255 for the RGB formats. LockBits converts to the asked format.
// Drawing onto a device context composes the premultiplied colour over the DC's pixels (GDI
// pixels have no alpha). Scaling samples bilinearly between pixel centres, clamped at the edges.
#include "pl/objidl.h"
#include "pl/wintypes.h"

namespace Gdiplus {

using REAL = float;
using ARGB = DWORD;
using PixelFormat = INT;
using GraphicsState = UINT;

// Ok is zero and the only success value, so callers compare with Ok. The numbers are spelled out
// because they cross the exported flat interface, and renumbering would break callers already
// built.
enum Status {
  Ok = 0,
  GenericError = 1,
  InvalidParameter = 2,
  OutOfMemory = 3,
  ObjectBusy = 4,
  InsufficientBuffer = 5,
  NotImplemented = 6,
  Win32Error = 7,
  WrongState = 8,
  Aborted = 9,
  FileNotFound = 10,
  ValueOverflow = 11,
  AccessDenied = 12,
  UnknownImageFormat = 13,
  FontFamilyNotFound = 14,
  FontStyleNotFound = 15,
  NotTrueTypeFont = 16,
  UnsupportedGdiplusVersion = 17,
  GdiplusNotInitialized = 18,
  PropertyNotFound = 19,
  PropertyNotSupported = 20,
};

// Pixel formats: index in bits 0-7, bits per pixel in bits 8-15, flags above.
constexpr PixelFormat PixelFormatIndexed = 0x00010000;
constexpr PixelFormat PixelFormatGDI = 0x00020000;
constexpr PixelFormat PixelFormatAlpha = 0x00040000;
// Premultiplied formats set this together with PixelFormatAlpha, so a test of PixelFormatAlpha
// alone matches both kinds; test this bit to tell them apart.
constexpr PixelFormat PixelFormatPAlpha = 0x00080000;
constexpr PixelFormat PixelFormatCanonical = 0x00200000;
constexpr PixelFormat PixelFormatUndefined = 0;
// Shares the value 0 with PixelFormatUndefined, so the two cannot be told apart or both be cases
// of one switch.
constexpr PixelFormat PixelFormatDontCare = 0;
constexpr PixelFormat PixelFormat24bppRGB = 0x00021808;
constexpr PixelFormat PixelFormat32bppRGB = 0x00022009;
// Worked example of the layout: 0x0026200A has index 0x0A, 0x20 = 32 bits per pixel, and the flags
// 0x00200000 (canonical), 0x00040000 (alpha) and 0x00020000 (GDI). The depth of a format is
// (format >> 8) & 0xFF.
constexpr PixelFormat PixelFormat32bppARGB = 0x0026200A;
constexpr PixelFormat PixelFormat32bppPARGB = 0x000E200B;

// Bit flags, combined with | into the UINT that LockBits takes: read and write together is 1 | 2 =
// 3.
enum ImageLockMode { ImageLockModeRead = 1, ImageLockModeWrite = 2, ImageLockModeUserInputBuf = 4 };

enum Unit {
  UnitWorld = 0,
  UnitDisplay = 1,
  UnitPixel = 2,
  UnitPoint = 3,
  UnitInch = 4,
  UnitDocument = 5,
  UnitMillimeter = 6,
};

// Picks which kind of drawing an image attribute applies to. ColorAdjustTypeCount is the number of
// values before it (0 to 4), and ColorAdjustTypeAny lies outside that range, so an array sized by
// the count must not be indexed with it.
enum ColorAdjustType {
  ColorAdjustTypeDefault = 0,
  ColorAdjustTypeBitmap = 1,
  ColorAdjustTypeBrush = 2,
  ColorAdjustTypePen = 3,
  ColorAdjustTypeText = 4,
  ColorAdjustTypeCount = 5,
  ColorAdjustTypeAny = 6,
};

// AltGray makes grays use the separate gray matrix of the flat call;
// ImageAttributes::SetColorMatrix has no parameter for that matrix.
enum ColorMatrixFlags { ColorMatrixFlagsDefault = 0, ColorMatrixFlagsSkipGrays = 1, ColorMatrixFlagsAltGray = 2 };

enum DebugEventLevel { DebugEventLevelFatal, DebugEventLevelWarning };
using DebugEventProc = void (*)(DebugEventLevel level, char* message);
using NotificationHookProc = Status (*)(ULONG_PTR* token);
using NotificationUnhookProc = void (*)(ULONG_PTR token);
using DrawImageAbort = BOOL (*)(void* data);

struct Point {
  Point() : X(0), Y(0) {}
  Point(INT x, INT y) : X(x), Y(y) {}
  INT X, Y;
};

struct Size {
  Size() : Width(0), Height(0) {}
  Size(INT w, INT h) : Width(w), Height(h) {}
  INT Width, Height;
};

struct Rect {
  Rect() : X(0), Y(0), Width(0), Height(0) {}
  Rect(INT x, INT y, INT w, INT h) : X(x), Y(y), Width(w), Height(h) {}
  INT GetLeft() const { return X; }
  INT GetTop() const { return Y; }
  // The exclusive edge: X = 10 and Width = 5 give 15, while the last column covered is 14. X +
  // Width must fit in an INT.
  INT GetRight() const { return X + Width; }
  INT GetBottom() const { return Y + Height; }
  INT X, Y, Width, Height;
};

struct RectF {
  RectF() : X(0), Y(0), Width(0), Height(0) {}
  RectF(REAL x, REAL y, REAL w, REAL h) : X(x), Y(y), Width(w), Height(h) {}
  REAL X, Y, Width, Height;
};

// One colour packed as 0xAARRGGBB. This byte order differs from a GDI COLORREF, which is
// 0x00BBGGRR.
class Color {
 public:
  enum : ARGB { AlphaShift = 24, RedShift = 16, GreenShift = 8, BlueShift = 0 };
  // Opaque black, not transparent: a default Color drawn over something hides it.
  Color() : Argb(0xFF000000u) {}
  // COLORREF is a DWORD too, so passing one here compiles but swaps red and blue; use
  // SetFromCOLORREF for those.
  Color(ARGB argb) : Argb(argb) {}  // NOLINT: GDI+ converts ARGB values implicitly
  Color(BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(255, r, g, b)) {}
  Color(BYTE a, BYTE r, BYTE g, BYTE b) : Argb(MakeARGB(a, r, g, b)) {}
  BYTE GetA() const { return static_cast<BYTE>(Argb >> AlphaShift); }
  BYTE GetAlpha() const { return GetA(); }
  BYTE GetR() const { return static_cast<BYTE>(Argb >> RedShift); }
  BYTE GetRed() const { return GetR(); }
  BYTE GetG() const { return static_cast<BYTE>(Argb >> GreenShift); }
  BYTE GetGreen() const { return GetG(); }
  BYTE GetB() const { return static_cast<BYTE>(Argb >> BlueShift); }
  BYTE GetBlue() const { return GetB(); }
  ARGB GetValue() const { return Argb; }
  void SetValue(ARGB argb) { Argb = argb; }
  // Drops alpha and reorders the bytes: 0x80112233 becomes COLORREF 0x00332211. Passing that to
  // SetFromCOLORREF gives 0xFF112233, so the round trip does not keep transparency.
  COLORREF ToCOLORREF() const { return RGB(GetR(), GetG(), GetB()); }
  void SetFromCOLORREF(COLORREF c) { Argb = MakeARGB(255, GetRValue(c), GetGValue(c), GetBValue(c)); }
  static ARGB MakeARGB(BYTE a, BYTE r, BYTE g, BYTE b) {
    // Each byte is widened to ARGB before the shift; a BYTE would otherwise promote to signed int,
    // and 255 << 24 does not fit there. Example: a = 0x80, r = 0xFF, g = b = 0 give 0x80FF0000.
    return (ARGB{a} << AlphaShift) | (ARGB{r} << RedShift) | (ARGB{g} << GreenShift) | (ARGB{b} << BlueShift);
  }

 protected:
  ARGB Argb;
};

// Rows are input red, green, blue, alpha and the constant 1; columns are output red, green,
// blue, alpha and an ignored fifth. Colours are straight (not premultiplied) values in 0..1.
struct ColorMatrix {
  // Indexed [input row][output column]. With an otherwise identity matrix, m[3][3] = 0.5 halves
  // the alpha, and m[4][0] = 0.5 adds half of full scale to red because row 4 is multiplied by the
  // constant 1.
  REAL m[5][5];
};

struct ColorMap {
  Color oldColor;
  Color newColor;
};

// Describes a locked block of pixels. The same object goes to LockBits and then to UnlockBits, so
// it must stay alive and keep its values between the two calls.
class BitmapData {
 public:
  UINT Width = 0;
  UINT Height = 0;
  // Bytes from one row to the next, signed because rows may run upwards in memory. At 32 bits per
  // pixel with Stride 400, pixel (3, 2) starts at Scan0 + 2 * 400 + 3 * 4, which is 812 bytes in.
  // Step by Stride, not by Width times pixel size, since rows can be padded.
  INT Stride = 0;
  INT PixelFormat = 0;  // a Gdiplus::PixelFormat value
  void* Scan0 = nullptr;
  UINT_PTR Reserved = 0;
};

// Default construction asks for version 1, the one GdiplusStartup accepts, with no debug callback
// and nothing suppressed.
struct GdiplusStartupInput {
  GdiplusStartupInput(DebugEventProc debugEventCallback = nullptr, BOOL suppressBackgroundThread = FALSE,
                      BOOL suppressExternalCodecs = FALSE)
      : GdiplusVersion(1),
        DebugEventCallback(debugEventCallback),
        SuppressBackgroundThread(suppressBackgroundThread),
        SuppressExternalCodecs(suppressExternalCodecs) {}
  UINT GdiplusVersion;
  DebugEventProc DebugEventCallback;
  BOOL SuppressBackgroundThread;
  BOOL SuppressExternalCodecs;
};

// Used when the background thread is suppressed. NotificationHook writes a token of its own, which
// is later given to NotificationUnhook; it is not the start-up token.
struct GdiplusStartupOutput {
  NotificationHookProc NotificationHook;
  NotificationUnhookProc NotificationUnhook;
};

// Version 1 only. Start-ups nest: each successful one gives a token for one GdiplusShutdown.
// Objects may be made while at least one start-up is active (otherwise GdiplusNotInitialized).
PLAPI Status GdiplusStartup(ULONG_PTR* token, const GdiplusStartupInput* input, GdiplusStartupOutput* output);
// Takes the token of one successful start-up, so two start-ups need two calls. Destroy the
// library's objects before the last one; a local Bitmap in the same scope as this call would
// otherwise be destroyed after it.
PLAPI void GdiplusShutdown(ULONG_PTR token);

// ---- The flat API (opaque objects) -----------------------------------------------------------
struct GpImage;
// These structs are only declared, so the compiler knows no relation between GpBitmap and GpImage;
// passing a bitmap to a function that takes GpImage* needs an explicit cast.
struct GpBitmap;
struct GpGraphics;
struct GpBrush;
struct GpSolidFill;
struct GpImageAttributes;

namespace DllExports {
PLAPI Status GdipCreateBitmapFromStream(IStream* stream, GpBitmap** bitmap);
PLAPI Status GdipCreateBitmapFromScan0(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0,
                                       GpBitmap** bitmap);
PLAPI Status GdipCreateBitmapFromHBITMAP(HBITMAP hbm, HPALETTE hpal, GpBitmap** bitmap);
// A BITMAP resource (a device-independent bitmap of 1, 4, 8, 24 or 32 bits per pixel).
PLAPI Status GdipCreateBitmapFromResource(HINSTANCE instance, const WCHAR* name, GpBitmap** bitmap);
// The caller owns the returned HBITMAP and frees it with DeleteObject. Composing 0x80FF0000 over
// opaque white keeps red at 255 and leaves green and blue at 255 * (255 - 128) / 255 = 127.
PLAPI Status GdipCreateHBITMAPFromBitmap(GpBitmap* bitmap, HBITMAP* hbm, ARGB background);
PLAPI Status GdipCloneImage(GpImage* image, GpImage** clone);
PLAPI Status GdipDisposeImage(GpImage* image);
PLAPI Status GdipGetImageWidth(GpImage* image, UINT* width);
PLAPI Status GdipGetImageHeight(GpImage* image, UINT* height);
PLAPI Status GdipGetImagePixelFormat(GpImage* image, PixelFormat* format);
PLAPI Status GdipBitmapLockBits(GpBitmap* bitmap, const Rect* rect, UINT flags, PixelFormat format,
                                BitmapData* data);
PLAPI Status GdipBitmapUnlockBits(GpBitmap* bitmap, BitmapData* data);
PLAPI Status GdipBitmapGetPixel(GpBitmap* bitmap, INT x, INT y, ARGB* color);
PLAPI Status GdipBitmapSetPixel(GpBitmap* bitmap, INT x, INT y, ARGB color);

PLAPI Status GdipCreateFromHDC(HDC dc, GpGraphics** graphics);
PLAPI Status GdipGetImageGraphicsContext(GpImage* image, GpGraphics** graphics);
PLAPI Status GdipDeleteGraphics(GpGraphics* graphics);
PLAPI Status GdipGraphicsClear(GpGraphics* graphics, ARGB color);
// The destination rectangle comes before the source one, and their sizes set the scale. Drawing 10
// source columns into 20, destination column 1 has its centre at 1.5, which is 0.75 in the source,
// a quarter of the way from the centre of pixel 0 to that of pixel 1, so it mixes them 75% to 25%.
PLAPI Status GdipDrawImageRectRectI(GpGraphics* graphics, GpImage* image, INT dstx, INT dsty, INT dstwidth,
                                    INT dstheight, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                                    const GpImageAttributes* attributes, DrawImageAbort callback, void* data);
PLAPI Status GdipDrawImageRectRect(GpGraphics* graphics, GpImage* image, REAL dstx, REAL dsty, REAL dstwidth,
                                   REAL dstheight, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight, Unit srcUnit,
                                   const GpImageAttributes* attributes, DrawImageAbort callback, void* data);
PLAPI Status GdipFillRectangleI(GpGraphics* graphics, GpBrush* brush, INT x, INT y, INT width, INT height);
PLAPI Status GdipFillRectangle(GpGraphics* graphics, GpBrush* brush, REAL x, REAL y, REAL width, REAL height);

PLAPI Status GdipCreateSolidFill(ARGB color, GpSolidFill** brush);
PLAPI Status GdipGetSolidFillColor(GpSolidFill* brush, ARGB* color);
PLAPI Status GdipSetSolidFillColor(GpSolidFill* brush, ARGB color);
// Also releases solid fills: there is no separate delete for GpSolidFill, so its pointer is cast
// to GpBrush*.
PLAPI Status GdipDeleteBrush(GpBrush* brush);

PLAPI Status GdipCreateImageAttributes(GpImageAttributes** attributes);
PLAPI Status GdipDisposeImageAttributes(GpImageAttributes* attributes);
PLAPI Status GdipSetImageAttributesColorMatrix(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                               const ColorMatrix* matrix, const ColorMatrix* grayMatrix,
                                               ColorMatrixFlags flags);
// mapSize counts ColorMap entries, not bytes.
PLAPI Status GdipSetImageAttributesRemapTable(GpImageAttributes* attributes, ColorAdjustType type, BOOL enable,
                                              UINT mapSize, const ColorMap* map);
}  // namespace DllExports
using namespace DllExports;

// ---- The object classes ------------------------------------------------------------------------
class PLAPI Image {
 public:
  // Virtual because FromStream and Clone return Image*, and deleting a Bitmap through that pointer
  // must run the Bitmap destructor.
  virtual ~Image();
  static Image* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Image* Clone();
  UINT GetWidth();
  UINT GetHeight();
  PixelFormat GetPixelFormat();
  // Constructors cannot return a Status, so check this after making an object and before using it.
  Status GetLastStatus() const;

  // Copying is barred because two wrappers would then hold, and both release, the same native
  // image. Clone makes a separate one.
  Image(const Image&) = delete;
  Image& operator=(const Image&) = delete;

 protected:
  Image() = default;
  Image(GpImage* image, Status status) : nativeImage(image), lastResult(status) {}
  // Records failures only and passes the status through. After a failed call followed by a
  // successful one, lastResult still holds the failure, so the return value tells about one call
  // and lastResult about the earlier trouble.
  Status SetStatus(Status status) const {
    if (status != Ok) lastResult = status;
    return status;
  }

  GpImage* nativeImage = nullptr;
  // Mutable so that const methods can record a failure through SetStatus.
  mutable Status lastResult = Ok;

  friend class Graphics;
};

class PLAPI Bitmap : public Image {
 public:
  Bitmap(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  Bitmap(INT width, INT height, PixelFormat format = PixelFormat32bppARGB);
  // stride is in bytes and a multiple of 4: a 24-bit bitmap 5 pixels wide uses 15 bytes a row,
  // padded to 16.
  Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0);
  Bitmap(HBITMAP hbm, HPALETTE hpal);
  Bitmap(HINSTANCE instance, const WCHAR* bitmapName);
  ~Bitmap() override;

  // Hides Image::FromStream for calls through Bitmap and returns the derived type, so no cast is
  // needed before LockBits or GetPixel.
  static Bitmap* FromStream(IStream* stream, BOOL useEmbeddedColorManagement = FALSE);
  static Bitmap* FromHBITMAP(HBITMAP hbm, HPALETTE hpal);
  static Bitmap* FromResource(HINSTANCE instance, const WCHAR* bitmapName);

  // Pair each successful call with UnlockBits on the same data. Scan0 must not be used after the
  // unlock, and pixels written under a write lock are in the format asked for here, which may
  // differ from the bitmap's own.
  Status LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* lockedBitmapData);
  Status UnlockBits(BitmapData* lockedBitmapData);
  Status GetPixel(INT x, INT y, Color* color);
  Status SetPixel(INT x, INT y, const Color& color);
  // A new 32-bpp GDI bitmap of the pixels composed over `colorBackground`.
  Status GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn);

 protected:
  // Wraps an already made native bitmap along with the status of making it. Image is a friend so
  // that it can reach this constructor too.
  Bitmap(GpBitmap* bitmap, Status status);
  friend class Image;
};

class PLAPI Brush {
 public:
  virtual ~Brush();
  Status GetLastStatus() const { return lastResult; }
  Brush(const Brush&) = delete;
  Brush& operator=(const Brush&) = delete;

 protected:
  Brush() = default;
  GpBrush* nativeBrush = nullptr;
  mutable Status lastResult = Ok;
  friend class Graphics;
};

// Adds no field of its own, so the native solid fill is held in the base class's GpBrush pointer.
class PLAPI SolidBrush : public Brush {
 public:
  explicit SolidBrush(const Color& color);
  ~SolidBrush() override;
  Status GetColor(Color* color) const;
  Status SetColor(const Color& color);
};

// Collects colour adjustments kept per ColorAdjustType; they take effect when passed to a
// DrawImage overload that accepts attributes. A Clear call must name the same type as the Set call
// it undoes.
class PLAPI ImageAttributes {
 public:
  ImageAttributes();
  ~ImageAttributes();
  ImageAttributes(const ImageAttributes&) = delete;
  ImageAttributes& operator=(const ImageAttributes&) = delete;

  Status SetColorMatrix(const ColorMatrix* colorMatrix, ColorMatrixFlags mode = ColorMatrixFlagsDefault,
                        ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearColorMatrix(ColorAdjustType type = ColorAdjustTypeDefault);
  Status SetRemapTable(UINT mapSize, const ColorMap* map, ColorAdjustType type = ColorAdjustTypeDefault);
  Status ClearRemapTable(ColorAdjustType type = ColorAdjustTypeDefault);
  Status GetLastStatus() const { return lastResult; }

 private:
  GpImageAttributes* nativeImageAttr = nullptr;
  mutable Status lastResult = Ok;
  friend class Graphics;
};

class PLAPI Graphics {
 public:
  explicit Graphics(HDC hdc);
  explicit Graphics(Image* image);
  ~Graphics();
  Graphics(const Graphics&) = delete;
  Graphics& operator=(const Graphics&) = delete;

  static Graphics* FromHDC(HDC hdc);
  static Graphics* FromImage(Image* image);

  Status Clear(const Color& color);
  Status DrawImage(Image* image, INT x, INT y);
  Status DrawImage(Image* image, INT x, INT y, INT width, INT height);
  Status DrawImage(Image* image, const Rect& destRect);
  // All four numbers should be of one type. Mixing ints with floats, as in (0, 0, 10.5f, 20), or
  // passing double literals is ambiguous between this overload and the INT one and does not
  // compile.
  Status DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height);
  Status DrawImage(Image* image, const RectF& destRect);
  // The source rectangle is given as four loose numbers measured in srcUnit, UnitPixel for plain
  // pixel coordinates. The attributes, callback and its data may be left out.
  Status DrawImage(Image* image, const Rect& destRect, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit srcUnit,
                   const ImageAttributes* imageAttributes = nullptr, DrawImageAbort callback = nullptr,
                   void* callbackData = nullptr);
  Status DrawImage(Image* image, const RectF& destRect, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                   Unit srcUnit, const ImageAttributes* imageAttributes = nullptr, DrawImageAbort callback = nullptr,
                   void* callbackData = nullptr);
  // The brush can be const although the flat fill calls take a non-const GpBrush*: constness
  // covers the stored pointer, not what it points to.
  Status FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height);
  Status FillRectangle(const Brush* brush, const Rect& rect);
  Status FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height);
  Status FillRectangle(const Brush* brush, const RectF& rect);
  Status GetLastStatus() const { return lastResult; }

 private:
  // Same rule as in Image, repeated because Graphics does not derive from it: a later success does
  // not clear an earlier failure, and GetLastStatus here does not reset it.
  Status SetStatus(Status status) const {
    if (status != Ok) lastResult = status;
    return status;
  }
  GpGraphics* nativeGraphics = nullptr;
  mutable Status lastResult = Ok;
};

}  // namespace Gdiplus
