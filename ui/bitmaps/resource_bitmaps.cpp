/*
 * Turns module resources into GDI+ bitmaps along two paths. A typed resource is copied into a
 * global block and decoded by GDI+ from a stream over that block, so block and bitmap have to live
 * together. An SVG resource is drawn through one shared Direct2D context into a target bitmap,
 * copied to a CPU-readable one, mapped, and copied row by row into a GDI+ bitmap. Neither Load
 * starts GDI+, so GdiplusStarter::Ensure has to come before them.
 */
#include "ui/bitmaps/resource_bitmaps.h"

#include <algorithm>
#include <cstring>

#include <pl/resource.h>
#include <pl/shlwapi.h>

namespace {

// The module's GDI+ holder (never destroyed: the module's statics have trivial destructors).
constinit GdiplusStarter* g_starter = nullptr;

// The shared SVG device context: set once, on the first successful creation, never released.
struct SharedSvgContext {
  bool made = false;
  ID2D1DeviceContext5* context = nullptr;
};
constinit SharedSvgContext g_svg;

// Takes the pointer by reference and nulls it, so releasing a slot that was never filled, or
// releasing it twice, does nothing.
template <class I>
void ReleaseAndClear(I*& p) noexcept {
  if (p) p->Release();
  p = nullptr;
}

}  // namespace

// ---- GdiplusStarter ---------------------------------------------------------------------------------

GdiplusStarter::GdiplusStarter() : input_(nullptr, FALSE, FALSE) {
  status_ = Gdiplus::GdiplusStartup(&token_, &input_, nullptr);
}

GdiplusStarter::~GdiplusStarter() {
  // Shutdown is paired with a successful start-up; after a failed one token_ names no session to
  // close.
  if (status_ == Gdiplus::Ok) Gdiplus::GdiplusShutdown(token_);
}

GdiplusStarter& GdiplusStarter::Ensure() {
  if (!g_starter) g_starter = new GdiplusStarter();
  return *g_starter;
}

GdiplusStarter* GdiplusStarter::Current() noexcept { return g_starter; }

void GdiplusStarter::ShutDown() noexcept {
  // The global is cleared before the delete, so Current answers null while the destructor runs,
  // and a second ShutDown deletes a null pointer, which does nothing.
  GdiplusStarter* starter = g_starter;
  g_starter = nullptr;
  delete starter;
}

// ---- Holders ----------------------------------------------------------------------------------------

TGdiPlusBitmap::~TGdiPlusBitmap() { DeleteBitmap(); }

void TGdiPlusBitmap::DeleteBitmap() noexcept {
  delete bitmap_;
  bitmap_ = nullptr;
}

TGdiPlusBitmapResource::~TGdiPlusBitmapResource() {
  DeleteBitmap();  // the bitmap reads the block: it goes first
  FreeBlock();
}

// The block is unlocked before it is freed, because Load leaves it locked for as long as it is
// held.
void TGdiPlusBitmapResource::FreeBlock() noexcept {
  if (!block_) return;
  GlobalUnlock(block_);
  GlobalFree(block_);
  block_ = nullptr;
}

bool TGdiPlusBitmapResource::Load(LPCWSTR resource, LPCWSTR type, HINSTANCE instance) {
  // The old bitmap may still read from the old block, so it is deleted first. Both go before the
  // lookup, so a failed Load leaves no earlier picture behind.
  DeleteBitmap();
  FreeBlock();

  HRSRC found = FindResourceW(instance, resource, type);
  if (!found) return false;
  const DWORD size = SizeofResource(instance, found);
  if (size == 0) return false;
  HGLOBAL loaded = LoadResource(instance, found);
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return false;

  // CreateStreamOnHGlobal needs a moveable block, and the resource's own memory is read-only
  // module data, so the bytes are copied.
  block_ = GlobalAlloc(GMEM_MOVEABLE, size);
  if (!block_) return false;
  void* copy = GlobalLock(block_);
  if (!copy) {
    GlobalFree(block_);
    block_ = nullptr;
    return false;
  }
  std::memcpy(copy, bytes, size);

  IStream* stream = nullptr;
  // FALSE keeps the block's ownership here: releasing the stream does not free it, and FreeBlock
  // does so later.
  if (FAILED(CreateStreamOnHGlobal(block_, FALSE, &stream)) || !stream) {
    FreeBlock();
    return false;
  }
  bitmap_ = Gdiplus::Bitmap::FromStream(stream);
  // This drops the local reference; GDI+ keeps its own on the stream for as long as the bitmap
  // needs it.
  stream->Release();
  if (bitmap_ && bitmap_->GetLastStatus() == Gdiplus::Ok) return true;
  // A bad status: the block goes, the failed bitmap object stays until the next Load.
  FreeBlock();
  return false;
}

TGdiPlusBitmapSVGResource::~TGdiPlusBitmapSVGResource() { DeleteBitmap(); }

bool TGdiPlusBitmapSVGResource::Load(LPCWSTR resource, SIZE pixelSize, HINSTANCE instance) {
  DeleteBitmap();
  // The sizes are signed, so zero and negative ones are turned away before the casts, where -1
  // would become a huge UINT.
  if (pixelSize.cx <= 0 || pixelSize.cy <= 0) return false;
  const auto width = static_cast<UINT>(pixelSize.cx);
  const auto height = static_cast<UINT>(pixelSize.cy);

  IStream* stream = nullptr;
  ID2D1Bitmap1* target = nullptr;
  ID2D1Bitmap1* cpu = nullptr;
  bool ok = false;
  if (SUCCEEDED(OpenSvgResourceStream(resource, instance, &stream))) {
    if (!g_svg.made) {
      ID2D1DeviceContext5* context = nullptr;
      if (SUCCEEDED(CreateSvgDeviceContext(&context)) && context) {
        g_svg.context = context;
        g_svg.made = true;
      }
    }
    // Each later step is nested in the success of the one before. Whatever stage fails, control
    // falls to the shared releases below with the unreached pointers still null.
    if (g_svg.made) {
      const D2D1_BITMAP_PROPERTIES1 targetProps = D2D1::BitmapProperties1(
          D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED),
          96.0f, 96.0f, nullptr);
      if (SUCCEEDED(RenderSvgDocument(g_svg.context, stream, width, height, targetProps, &target)) && target) {
        // A render target cannot be mapped for reading, so the pixels go through a second bitmap
        // made with CPU_READ. Direct2D accepts that option only together with CANNOT_DRAW.
        const D2D1_BITMAP_PROPERTIES1 cpuProps = D2D1::BitmapProperties1(
            D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
            D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED), 96.0f, 96.0f, nullptr);
        D2D1_MAPPED_RECT mapped{};
        if (SUCCEEDED(g_svg.context->CreateBitmap(D2D1::SizeU(width, height), nullptr, 0, &cpuProps, &cpu)) && cpu &&
            SUCCEEDED(cpu->CopyFromBitmap(nullptr, target, nullptr)) &&
            SUCCEEDED(cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped))) {
          // The mapped bits are valid only until Unmap, so the pixels are copied out first.
          bitmap_ = CopyMappedPixels(mapped, width, height);
          cpu->Unmap();
          // The copy counts as loaded only when GDI+ reports a good status; CopyMappedPixels may
          // also have answered null.
          ok = bitmap_ && bitmap_->GetLastStatus() == Gdiplus::Ok;
        }
      }
    }
  }
  ReleaseAndClear(stream);
  ReleaseAndClear(target);
  ReleaseAndClear(cpu);
  return ok;
}

// ---- The SVG path -----------------------------------------------------------------------------------

ID2D1DeviceContext5* SharedSvgDeviceContext() noexcept { return g_svg.made ? g_svg.context : nullptr; }

HRESULT CreateSvgDeviceContext(ID2D1DeviceContext5** out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  ID3D11Device* d3d = nullptr;
  IDXGIDevice* dxgi = nullptr;
  ID2D1Factory1* factory = nullptr;
  ID2D1Device* device = nullptr;
  ID2D1DeviceContext* plain = nullptr;
  // Direct2D can share a Direct3D 11 device only if it was created with BGRA support.
  HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT, nullptr,
                                 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = d3d->QueryInterface(iid_of<IDXGIDevice>::value, reinterpret_cast<void**>(&dxgi));
  if (SUCCEEDED(hr)) hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &factory);
  if (SUCCEEDED(hr)) hr = factory->CreateDevice(dxgi, &device);
  if (SUCCEEDED(hr)) hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &plain);
  // The SVG calls belong to the newer ID2D1DeviceContext5 interface. On a system without it this
  // query fails, and so does the whole creation.
  if (SUCCEEDED(hr))
    hr = plain->QueryInterface(iid_of<ID2D1DeviceContext5>::value, reinterpret_cast<void**>(out));
  // The returned context holds its own references to what it was built on, so the local ones are
  // dropped on success and failure alike.
  ReleaseAndClear(d3d);
  ReleaseAndClear(dxgi);
  ReleaseAndClear(factory);
  ReleaseAndClear(device);
  ReleaseAndClear(plain);
  if (FAILED(hr) && *out) ReleaseAndClear(*out);
  return hr;
}

HRESULT OpenSvgResourceStream(LPCWSTR resource, HINSTANCE instance, IStream** stream) {
  if (!stream) return E_POINTER;
  *stream = nullptr;
  HRSRC found = FindResourceW(instance, resource, L"SVG");
  if (!found) return E_FAIL;
  const DWORD size = SizeofResource(instance, found);
  // An empty resource skips loading and ends in the same E_FAIL as a missing one.
  HGLOBAL loaded = size ? LoadResource(instance, found) : nullptr;
  const void* bytes = loaded ? LockResource(loaded) : nullptr;
  if (!bytes) return E_FAIL;
  *stream = SHCreateMemStream(static_cast<const BYTE*>(bytes), size);
  return *stream ? S_OK : E_FAIL;
}

// On success the caller owns one reference to *bitmap; on failure *bitmap is null and the target
// is released here. The context comes back with no target set.
HRESULT RenderSvgDocument(ID2D1DeviceContext5* context, IStream* stream, UINT width, UINT height,
                          const D2D1_BITMAP_PROPERTIES1& targetProperties, ID2D1Bitmap1** bitmap) {
  if (!context || !bitmap) return E_POINTER;
  *bitmap = nullptr;
  ID2D1Bitmap1* target = nullptr;
  HRESULT hr = context->CreateBitmap(D2D1::SizeU(width, height), nullptr, 0, &targetProperties, &target);
  if (FAILED(hr)) return hr;
  context->SetTarget(target);
  // The context is shared between renders, so a transform left by earlier drawing must not carry
  // over.
  context->SetTransform(D2D1::Matrix3x2F::Identity());
  ID2D1SvgDocument* document = nullptr;
  const HRESULT parsed = context->CreateSvgDocument(
      stream, D2D1::SizeF(static_cast<float>(width), static_cast<float>(height)), &document);
  // BeginDraw and EndDraw run even when parsing failed, so the pair stays balanced; the document
  // is then simply not drawn.
  context->BeginDraw();
  context->Clear(D2D1::ColorF(0, 0, 0, 0));
  if (SUCCEEDED(parsed) && document) context->DrawSvgDocument(document);
  const HRESULT drawn = context->EndDraw();
  // The context holds a reference to its target; unsetting it keeps the shared context from
  // holding the bitmap after this render.
  context->SetTarget(nullptr);
  ReleaseAndClear(document);
  // A parse failure is reported ahead of a drawing failure, as it is the earlier cause.
  if (FAILED(parsed)) hr = parsed;
  else if (FAILED(drawn)) hr = drawn;
  if (FAILED(hr)) {
    target->Release();
    return hr;
  }
  *bitmap = target;  // the creation's reference goes to the caller
  return S_OK;
}

// Returns a bitmap the caller must delete. Each failure deletes the half-made bitmap and answers
// null.
Gdiplus::Bitmap* CopyMappedPixels(const D2D1_MAPPED_RECT& mapped, UINT width, UINT height) {
  auto* bitmap = new Gdiplus::Bitmap(static_cast<INT>(width), static_cast<INT>(height), Gdiplus::PixelFormat32bppPARGB);
  if (bitmap->GetLastStatus() != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  Gdiplus::Rect all(0, 0, static_cast<INT>(width), static_cast<INT>(height));
  Gdiplus::BitmapData data;
  if (bitmap->LockBits(&all, Gdiplus::ImageLockModeWrite, Gdiplus::PixelFormat32bppPARGB, &data) != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  const BYTE* src = mapped.bits;
  auto* dst = static_cast<BYTE*>(data.Scan0);
  // The two sides may pad their rows differently. With width 10, a pitch of 64 and a stride of 40,
  // 40 bytes are copied per row while each pointer advances by its own row length.
  const size_t row = std::min<size_t>(mapped.pitch, static_cast<size_t>(data.Stride > 0 ? data.Stride : 0));
  for (UINT y = 0; y < height && src && dst; ++y) {
    std::memcpy(dst, src, row);
    src += mapped.pitch;
    dst += data.Stride;
  }
  // The written pixels are committed to the bitmap here, so a failed unlock makes the copy
  // unusable.
  if (bitmap->UnlockBits(&data) != Gdiplus::Ok) {
    delete bitmap;
    return nullptr;
  }
  return bitmap;
}
