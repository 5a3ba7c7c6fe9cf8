// The GDI+ object classes over the flat API.
#include "gdiplus_internal.h"

namespace Gdiplus {

// ---- Image and Bitmap ------------------------------------------------------------------------

Image::~Image() { GdipDisposeImage(nativeImage); }

// Hands back a Bitmap, the class used here for decoded images. It comes from new, so the caller
// must delete it. A failed decode still returns an object, one with a null native image and the
// error kept as its last status, so callers have to check the status and not the pointer.
Image* Image::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return Bitmap::FromStream(stream, useEmbeddedColorManagement);
}

// The copy takes over the new native image and the status of the clone call. If cloning fails,
// clone stays null and the caller still gets an object to delete, carrying the error.
Image* Image::Clone() {
  GpImage* clone = nullptr;
  Status s = SetStatus(GdipCloneImage(nativeImage, &clone));
  return new Bitmap(static_cast<GpBitmap*>(clone), s);
}

// A failed query returns 0, because the flat call leaves w untouched when it refuses its
// arguments. The DrawImage overloads build on this and then describe an empty source.
UINT Image::GetWidth() {
  UINT w = 0;
  SetStatus(GdipGetImageWidth(nativeImage, &w));
  return w;
}

UINT Image::GetHeight() {
  UINT h = 0;
  SetStatus(GdipGetImageHeight(nativeImage, &h));
  return h;
}

// On failure the result is PixelFormatUndefined, the value f starts with.
PixelFormat Image::GetPixelFormat() {
  PixelFormat f = PixelFormatUndefined;
  SetStatus(GdipGetImagePixelFormat(nativeImage, &f));
  return f;
}

// Reading the status also resets it to Ok, so a second call in a row reports Ok even after a
// failure. Take the value once and keep it if it is needed twice.
Status Image::GetLastStatus() const {
  Status s = lastResult;
  lastResult = Ok;
  return s;
}

// Wraps a native bitmap that already exists, with the status of the call that made it. Clone uses
// this, and the base destructor later disposes of the bitmap.
Bitmap::Bitmap(GpBitmap* bitmap, Status status) : Image(bitmap, status) {}

// The flat call fills a GpBitmap pointer while nativeImage is the base type, hence the local b. It
// starts as null, so a failed call leaves a null native image beside the error; the other creating
// constructors follow the same pattern.
Bitmap::Bitmap(IStream* stream, BOOL) {
  GpBitmap* b = nullptr;
  lastResult = GdipCreateBitmapFromStream(stream, &b);
  nativeImage = b;
}

// With a null scan0 the stride of 0 is not examined, and the bitmap starts with the blank pixels
// of its format.
Bitmap::Bitmap(INT width, INT height, PixelFormat format) {
  GpBitmap* b = nullptr;
  lastResult = GdipCreateBitmapFromScan0(width, height, 0, format, nullptr, &b);
  nativeImage = b;
}

// The flat call copies the rows out of scan0, so the caller's buffer may go away once the
// constructor returns.
Bitmap::Bitmap(INT width, INT height, INT stride, PixelFormat format, BYTE* scan0) {
  GpBitmap* b = nullptr;
  lastResult = GdipCreateBitmapFromScan0(width, height, stride, format, scan0, &b);
  nativeImage = b;
}

Bitmap::Bitmap(HBITMAP hbm, HPALETTE hpal) {
  GpBitmap* b = nullptr;
  lastResult = GdipCreateBitmapFromHBITMAP(hbm, hpal, &b);
  nativeImage = b;
}

Bitmap::Bitmap(HINSTANCE instance, const WCHAR* bitmapName) {
  GpBitmap* b = nullptr;
  lastResult = GdipCreateBitmapFromResource(instance, bitmapName, &b);
  nativeImage = b;
}

// Nothing to release here: the Image destructor runs next and disposes of the native image.
Bitmap::~Bitmap() = default;

Bitmap* Bitmap::FromStream(IStream* stream, BOOL useEmbeddedColorManagement) {
  return new Bitmap(stream, useEmbeddedColorManagement);
}
Bitmap* Bitmap::FromHBITMAP(HBITMAP hbm, HPALETTE hpal) { return new Bitmap(hbm, hpal); }
Bitmap* Bitmap::FromResource(HINSTANCE instance, const WCHAR* bitmapName) { return new Bitmap(instance, bitmapName); }

// The downcast holds because the constructors of this class store a GpBitmap in nativeImage. A
// successful lock must be paired with UnlockBits, since drawing, cloning and pixel access are
// refused in between.
Status Bitmap::LockBits(const Rect* rect, UINT flags, PixelFormat format, BitmapData* data) {
  return SetStatus(GdipBitmapLockBits(static_cast<GpBitmap*>(nativeImage), rect, flags, format, data));
}

// Pass the same BitmapData that LockBits filled in: its Scan0 and Stride are used again to find
// the rows to write back.
Status Bitmap::UnlockBits(BitmapData* data) {
  return SetStatus(GdipBitmapUnlockBits(static_cast<GpBitmap*>(nativeImage), data));
}

// The colour is written just when the call succeeds, so a point outside the bitmap leaves the
// caller's value as it was.
Status Bitmap::GetPixel(INT x, INT y, Color* color) {
  if (!color) return SetStatus(InvalidParameter);
  ARGB v = 0;
  Status s = SetStatus(GdipBitmapGetPixel(static_cast<GpBitmap*>(nativeImage), x, y, &v));
  if (s == Ok) color->SetValue(v);
  return s;
}

Status Bitmap::SetPixel(INT x, INT y, const Color& color) {
  return SetStatus(GdipBitmapSetPixel(static_cast<GpBitmap*>(nativeImage), x, y, color.GetValue()));
}

// Transparent parts are composed over colorBackground, whose own alpha plays no part. The GDI
// bitmap belongs to the caller.
Status Bitmap::GetHBITMAP(const Color& colorBackground, HBITMAP* hbmReturn) {
  return SetStatus(GdipCreateHBITMAPFromBitmap(static_cast<GpBitmap*>(nativeImage), hbmReturn,
                                               colorBackground.GetValue()));
}

// ---- Brushes -------------------------------------------------------------------------------------

Brush::~Brush() { GdipDeleteBrush(nativeBrush); }

SolidBrush::SolidBrush(const Color& color) {
  GpSolidFill* b = nullptr;
  lastResult = GdipCreateSolidFill(color.GetValue(), &b);
  nativeBrush = b;
}

SolidBrush::~SolidBrush() = default;

// A null pointer is refused before the flat call, and the caller's colour stays unchanged when
// that call fails.
Status SolidBrush::GetColor(Color* color) const {
  if (!color) return lastResult = InvalidParameter;
  ARGB v = 0;
  Status s = GdipGetSolidFillColor(static_cast<GpSolidFill*>(nativeBrush), &v);
  if (s == Ok) color->SetValue(v);
  return s;
}

Status SolidBrush::SetColor(const Color& color) {
  return lastResult = GdipSetSolidFillColor(static_cast<GpSolidFill*>(nativeBrush), color.GetValue());
}

// ---- Image attributes ------------------------------------------------------------------------------

ImageAttributes::ImageAttributes() { lastResult = GdipCreateImageAttributes(&nativeImageAttr); }
ImageAttributes::~ImageAttributes() { GdipDisposeImageAttributes(nativeImageAttr); }

// The flat call wants the category first, then TRUE to switch the matrix on. The null is the
// separate matrix for greys.
Status ImageAttributes::SetColorMatrix(const ColorMatrix* matrix, ColorMatrixFlags mode, ColorAdjustType type) {
  return lastResult = GdipSetImageAttributesColorMatrix(nativeImageAttr, type, TRUE, matrix, nullptr, mode);
}

// Passing FALSE switches the matrix off for this category, so the matrix argument may be null; a
// remap table in the same category stays in force.
Status ImageAttributes::ClearColorMatrix(ColorAdjustType type) {
  return lastResult = GdipSetImageAttributesColorMatrix(nativeImageAttr, type, FALSE, nullptr, nullptr,
                                                        ColorMatrixFlagsDefault);
}

// The table is copied, so the caller's array need not outlive the call. It replaces an earlier
// table of that category and is not merged with it.
Status ImageAttributes::SetRemapTable(UINT mapSize, const ColorMap* map, ColorAdjustType type) {
  return lastResult = GdipSetImageAttributesRemapTable(nativeImageAttr, type, TRUE, mapSize, map);
}

Status ImageAttributes::ClearRemapTable(ColorAdjustType type) {
  return lastResult = GdipSetImageAttributesRemapTable(nativeImageAttr, type, FALSE, 0, nullptr);
}

// ---- Graphics ----------------------------------------------------------------------------------------

Graphics::Graphics(HDC hdc) { lastResult = GdipCreateFromHDC(hdc, &nativeGraphics); }
// Checks for null first because the native image is read through the pointer. The graphics keeps a
// plain pointer to that image, so the Image must outlive this object.
Graphics::Graphics(Image* image) {
  lastResult = image ? GdipGetImageGraphicsContext(image->nativeImage, &nativeGraphics) : InvalidParameter;
}
// Frees the drawing object alone; the DC or image it drew on still belongs to its owner.
Graphics::~Graphics() { GdipDeleteGraphics(nativeGraphics); }

Graphics* Graphics::FromHDC(HDC hdc) { return new Graphics(hdc); }
Graphics* Graphics::FromImage(Image* image) { return new Graphics(image); }

Status Graphics::Clear(const Color& color) { return SetStatus(GdipGraphicsClear(nativeGraphics, color.GetValue())); }

// Draws at one pixel per image pixel: source and destination sizes are equal, so no scaling takes
// place.
Status Graphics::DrawImage(Image* image, INT x, INT y) {
  if (!image) return SetStatus(InvalidParameter);
  INT w = static_cast<INT>(image->GetWidth()), h = static_cast<INT>(image->GetHeight());
  return DrawImage(image, Rect(x, y, w, h), 0, 0, w, h, UnitPixel);
}

Status Graphics::DrawImage(Image* image, INT x, INT y, INT width, INT height) {
  return DrawImage(image, Rect(x, y, width, height));
}

// Stretches the whole image into r. The null test has to come before GetWidth and GetHeight.
Status Graphics::DrawImage(Image* image, const Rect& r) {
  if (!image) return SetStatus(InvalidParameter);
  INT w = static_cast<INT>(image->GetWidth()), h = static_cast<INT>(image->GetHeight());
  return DrawImage(image, r, 0, 0, w, h, UnitPixel);
}

Status Graphics::DrawImage(Image* image, REAL x, REAL y, REAL width, REAL height) {
  return DrawImage(image, RectF(x, y, width, height));
}

Status Graphics::DrawImage(Image* image, const RectF& r) {
  if (!image) return SetStatus(InvalidParameter);
  REAL w = static_cast<REAL>(image->GetWidth()), h = static_cast<REAL>(image->GetHeight());
  return DrawImage(image, r, 0, 0, w, h, UnitPixel);
}

// The integer overloads end here, with the source rectangle spelled out. Null attributes are
// allowed and mean that the colours are drawn unchanged.
Status Graphics::DrawImage(Image* image, const Rect& r, INT srcx, INT srcy, INT srcwidth, INT srcheight, Unit unit,
                           const ImageAttributes* attributes, DrawImageAbort callback, void* data) {
  if (!image) return SetStatus(InvalidParameter);
  return SetStatus(GdipDrawImageRectRectI(nativeGraphics, image->nativeImage, r.X, r.Y, r.Width, r.Height, srcx,
                                          srcy, srcwidth, srcheight, unit,
                                          attributes ? attributes->nativeImageAttr : nullptr, callback, data));
}

Status Graphics::DrawImage(Image* image, const RectF& r, REAL srcx, REAL srcy, REAL srcwidth, REAL srcheight,
                           Unit unit, const ImageAttributes* attributes, DrawImageAbort callback, void* data) {
  if (!image) return SetStatus(InvalidParameter);
  return SetStatus(GdipDrawImageRectRect(nativeGraphics, image->nativeImage, r.X, r.Y, r.Width, r.Height, srcx, srcy,
                                         srcwidth, srcheight, unit,
                                         attributes ? attributes->nativeImageAttr : nullptr, callback, data));
}

// A null brush is passed on as null and comes back as InvalidParameter from the flat call, so no
// test is needed here.
Status Graphics::FillRectangle(const Brush* brush, INT x, INT y, INT width, INT height) {
  return SetStatus(GdipFillRectangleI(nativeGraphics, brush ? brush->nativeBrush : nullptr, x, y, width, height));
}
Status Graphics::FillRectangle(const Brush* brush, const Rect& r) {
  return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}
Status Graphics::FillRectangle(const Brush* brush, REAL x, REAL y, REAL width, REAL height) {
  return SetStatus(GdipFillRectangle(nativeGraphics, brush ? brush->nativeBrush : nullptr, x, y, width, height));
}
Status Graphics::FillRectangle(const Brush* brush, const RectF& r) {
  return FillRectangle(brush, r.X, r.Y, r.Width, r.Height);
}

}  // namespace Gdiplus
