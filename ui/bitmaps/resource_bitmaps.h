#pragma once
// Resource bitmaps: "PNG" (or any typed) resources and "SVG" resources of a module turned into
// GDI+ bitmaps, the process-wide GDI+ start-up holder and the once-made Direct2D device context
// through which SVG icons are rendered.
//
// SVG icons are rendered at the asked size in device pixels into a B8G8R8A8 premultiplied
// Direct2D bitmap at 96 DPI and handed over as a PixelFormat32bppPARGB GDI+ bitmap; the two
// layouts are the same bytes, so rows are copied unchanged. Every failing step answers false (or
// a failing HRESULT) and holds no memory block; nothing is shown or thrown.
#include <pl/d2d.h>
#include <pl/gdiplus.h>
#include <pl/kernel.h>

// The GDI+ start-up of the module: version 1, no debug callback, background thread and external
// codecs not suppressed. At most one per process, made by the first caller of Ensure (the first
// sizable button gadget) and destroyed, shutting GDI+ down, when the module detaches from the
// process (ShutDown); a later Ensure starts GDI+ again.
class GdiplusStarter {
 public:
  GdiplusStarter();
  virtual ~GdiplusStarter();
  GdiplusStarter(const GdiplusStarter&) = delete;
  GdiplusStarter& operator=(const GdiplusStarter&) = delete;

  // The module's holder, made on the first call.
  static GdiplusStarter& Ensure();
  // The module's holder, or null before the first Ensure and after ShutDown.
  static GdiplusStarter* Current() noexcept;
  // Destroys the module's holder (GdiplusShutdown with its token), when there is one. The
  // module's GDI+ objects are all gone by then: the host has closed what holds them.
  static void ShutDown() noexcept;

  bool Started() const noexcept { return status_ == Gdiplus::Ok; }

 private:
  Gdiplus::GdiplusStartupInput input_;
  ULONG_PTR token_ = 0;
  Gdiplus::Status status_ = Gdiplus::GenericError;
};

// Owns one GDI+ bitmap (may be null).
class TGdiPlusBitmap {
 public:
  TGdiPlusBitmap() = default;
  virtual ~TGdiPlusBitmap();
  TGdiPlusBitmap(const TGdiPlusBitmap&) = delete;
  TGdiPlusBitmap& operator=(const TGdiPlusBitmap&) = delete;

  Gdiplus::Bitmap* Get() const noexcept { return bitmap_; }
  // Hands the bitmap to the caller; the holder then holds none.
  Gdiplus::Bitmap* Take() noexcept {
    Gdiplus::Bitmap* b = bitmap_;
    bitmap_ = nullptr;
    return b;
  }

  // The owned bitmap (public, as callers take it out of the holder).
  Gdiplus::Bitmap* bitmap_ = nullptr;

 protected:
  void DeleteBitmap() noexcept;
};

// A bitmap decoded from a typed resource ("PNG"). GDI+ keeps reading the stream a bitmap was made
// from, so a private copy of the resource's bytes stays in a locked moveable global block for as
// long as the bitmap lives; a taken bitmap is still bound to it.
class TGdiPlusBitmapResource : public TGdiPlusBitmap {
 public:
  TGdiPlusBitmapResource() = default;
  ~TGdiPlusBitmapResource() override;

  // `resource` is a numeric id (upper 16 bits zero) or a name; `type` a resource-type name.
  bool Load(LPCWSTR resource, LPCWSTR type, HINSTANCE instance);
  bool Load(UINT resource, LPCWSTR type, HINSTANCE instance) { return Load(MAKEINTRESOURCEW(resource), type, instance); }

  HGLOBAL Block() const noexcept { return block_; }

 private:
  void FreeBlock() noexcept;
  HGLOBAL block_ = nullptr;
};

// A bitmap rendered from an "SVG" resource at a size in device pixels.
class TGdiPlusBitmapSVGResource : public TGdiPlusBitmap {
 public:
  TGdiPlusBitmapSVGResource() = default;
  ~TGdiPlusBitmapSVGResource() override;

  bool Load(LPCWSTR resource, SIZE pixelSize, HINSTANCE instance);
  bool Load(UINT resource, SIZE pixelSize, HINSTANCE instance) {
    return Load(MAKEINTRESOURCEW(resource), pixelSize, instance);
  }
};

// The Direct2D device context behind every SVG load: made on the first successful creation and
// kept for the life of the process. A failed creation is not remembered.
HRESULT CreateSvgDeviceContext(ID2D1DeviceContext5** context);
// The shared context, or null while none has been made.
ID2D1DeviceContext5* SharedSvgDeviceContext() noexcept;

// An IStream over a copy of the "SVG" resource's bytes; E_FAIL when it is missing or empty.
HRESULT OpenSvgResourceStream(LPCWSTR resource, HINSTANCE instance, IStream** stream);
// Renders the SVG of `stream` into a new target bitmap of width x height (its view box scaled to
// that viewport).
HRESULT RenderSvgDocument(ID2D1DeviceContext5* context, IStream* stream, UINT width, UINT height,
                          const D2D1_BITMAP_PROPERTIES1& targetProperties, ID2D1Bitmap1** bitmap);
// A new 32-bpp premultiplied GDI+ bitmap of a mapped CPU-readable Direct2D bitmap, or null.
Gdiplus::Bitmap* CopyMappedPixels(const D2D1_MAPPED_RECT& mapped, UINT width, UINT height);
