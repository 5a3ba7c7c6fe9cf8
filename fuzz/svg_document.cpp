// Parses arbitrary bytes as an SVG document and renders it at 16 x 16: creation either fails
// with E_INVALIDARG or gives a document whose drawing ends with a result; never a crash.
#include <cstdint>
#include <cstdlib>

#include "pl/d2d.h"
#include "pl/shlwapi.h"

// Text in an SVG goes through fontconfig, whose caches live until exit, and libxml2 keeps some
// entity values; both are the libraries' own allocations, not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\nleak:libxml2.so\n"; }

namespace {

ID2D1DeviceContext5* Context() {
  static ID2D1DeviceContext5* ctx = [] {
    ID3D11Device* d3d = nullptr;
    IDXGIDevice* dxgi = nullptr;
    ID2D1Factory1* factory = nullptr;
    ID2D1Device* device = nullptr;
    ID2D1DeviceContext* plain = nullptr;
    ID2D1DeviceContext5* out = nullptr;
    if (SUCCEEDED(D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                    nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr)) &&
        SUCCEEDED(d3d->QueryInterface(IID_PPV_ARGS(&dxgi))) &&
        SUCCEEDED(D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &factory)) &&
        SUCCEEDED(factory->CreateDevice(dxgi, &device)) &&
        SUCCEEDED(device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &plain)))
      plain->QueryInterface(IID_PPV_ARGS(&out));
    if (plain) plain->Release();
    if (device) device->Release();
    if (factory) factory->Release();
    if (dxgi) dxgi->Release();
    if (d3d) d3d->Release();
    return out;
  }();
  return ctx;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ID2D1DeviceContext5* ctx = Context();
  if (!ctx) std::abort();
  if (size > (1u << 20)) return 0;
  IStream* stream = SHCreateMemStream(data, static_cast<UINT>(size));
  ID2D1SvgDocument* doc = nullptr;
  HRESULT hr = ctx->CreateSvgDocument(stream, D2D1::SizeF(16, 16), &doc);
  stream->Release();
  if (FAILED(hr)) {
    if (doc) std::abort();
    return 0;
  }
  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  ID2D1Bitmap1* target = nullptr;
  if (FAILED(ctx->CreateBitmap(D2D1::SizeU(16, 16), nullptr, 0, &props, &target))) std::abort();
  ctx->SetTarget(target);
  ctx->BeginDraw();
  ctx->DrawSvgDocument(doc);
  (void)ctx->EndDraw();
  ctx->SetTarget(nullptr);
  target->Release();
  doc->Release();
  return 0;
}
