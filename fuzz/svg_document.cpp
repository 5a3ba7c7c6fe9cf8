// Parses arbitrary bytes as an SVG document and renders it, as the toolkit renders its SVG
// resources: creation either fails with an error and no document, or gives a document whose
// drawing ends with a result; the pixels drawn are premultiplied (no channel above alpha) and
// read back whole through a CPU-readable copy; never a crash.
//
// The first 8 bytes choose how (an input shorter than that is all SVG, drawn the plain way):
//   0, 1  the target's width and height (1 to 48 pixels)
//   2     the viewport the document is made with (among sizes that are refused, empty, tiny,
//         the target's, wide and huge), and whether it is set again on the document afterwards
//   3     the context's transform (identity, scales, rotation, skew, mirror, translation)
//   4     how the stream hands out its bytes: a few at a time or all at once, with S_FALSE on a
//         short read or not
//   5     the read (1 to 7) at which the stream fails, or none
//   6     whether the target is cleared first, and whether the document is drawn twice
//   7     reserved (kept so that the SVG text starts at a fixed place)
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>

#include "pl/d2d.h"
#include "pl/shlwapi.h"

// Text in an SVG goes through fontconfig, whose caches live until exit, and libxml2 keeps some
// entity values; both are the libraries' own allocations, not ours.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\nleak:libxml2.so\n";
}

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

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

// A read-only stream over the input that hands out at most `chunk` bytes a read, answers a
// short read with S_FALSE when asked to, and fails its `failAt`-th read (0: never).
class ChunkedStream final : public IStream {
 public:
  ChunkedStream(const uint8_t* data, size_t size, ULONG chunk, bool shortIsFalse, int failAt)
      : data_(data), size_(size), chunk_(chunk), shortIsFalse_(shortIsFalse), failAt_(failAt) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (riid == IID_IUnknown || riid == IID_ISequentialStream || riid == IID_IStream) {
      *ppv = static_cast<IStream*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs_; }  // lives on the caller's stack
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override {
    if (pcbRead) *pcbRead = 0;
    if (++reads_ == failAt_) return STG_E_READFAULT;
    ULONG n = cb < chunk_ ? cb : chunk_;
    if (n > size_ - at_) n = static_cast<ULONG>(size_ - at_);
    if (n) std::memcpy(pv, data_ + at_, n);
    at_ += n;
    if (pcbRead) *pcbRead = n;
    return n < cb && shortIsFalse_ ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Write(const void*, ULONG, ULONG*) noexcept override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER, DWORD, ULARGE_INTEGER*) noexcept override {
    return STG_E_INVALIDFUNCTION;
  }
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER) noexcept override { return STG_E_ACCESSDENIED; }
  HRESULT STDMETHODCALLTYPE CopyTo(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Commit(DWORD) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Revert() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Stat(STATSTG*, DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) noexcept override {
    *out = nullptr;
    return E_NOTIMPL;
  }

  int Reads() const { return reads_; }
  ULONG Refs() const { return refs_; }

 private:
  const uint8_t* data_;
  size_t size_;
  size_t at_ = 0;
  ULONG chunk_;
  bool shortIsFalse_;
  int failAt_;
  int reads_ = 0;
  ULONG refs_ = 1;
};

struct Options {
  UINT width = 16, height = 16;
  D2D1_SIZE_F viewport{16, 16};
  bool viewportAgain = false;
  D2D1_SIZE_F viewportAfter{16, 16};
  D2D1_MATRIX_3X2_F transform{1, 0, 0, 1, 0, 0};
  ULONG chunk = 1u << 30;
  bool shortIsFalse = false;
  int failAt = 0;
  bool clear = false;
  bool twice = false;
};

D2D1_SIZE_F Viewport(uint8_t b, UINT w, UINT h) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const D2D1_SIZE_F sizes[] = {{16, 16},    {0, 0},      {-1, 16},    {16, nan},    {0.25f, 0.25f},
                               {static_cast<float>(w), static_cast<float>(h)},     {1000, 3},
                               {3, 1000},   {1e6f, 1e6f}, {1e30f, 1e30f}, {std::numeric_limits<float>::infinity(), 16}};
  return sizes[b % (sizeof sizes / sizeof sizes[0])];
}

D2D1_MATRIX_3X2_F Transform(uint8_t b) {
  const float c = std::cos(0.5f), s = std::sin(0.5f);
  const D2D1_MATRIX_3X2_F transforms[] = {
      {1, 0, 0, 1, 0, 0},     {2, 0, 0, 2, 0, 0},        {0.5f, 0, 0, 0.25f, 0, 0}, {c, s, -s, c, 4, -2},
      {1, 0, 0.7f, 1, 0, 0},  {-1, 0, 0, 1, 16, 0},      {1, 0, 0, 1, -8, 5},       {1e5f, 0, 0, 1e5f, 0, 0},
      {0, 0, 0, 0, 0, 0},     {1, 0, 0, 1, 1e9f, -1e9f},
  };
  return transforms[b % (sizeof transforms / sizeof transforms[0])];
}

Options Choose(const uint8_t* h) {
  Options o;
  o.width = 1 + h[0] % 48;
  o.height = 1 + h[1] % 48;
  o.viewport = Viewport(h[2] & 0x0F, o.width, o.height);
  o.viewportAgain = (h[2] & 0x80) != 0;
  o.viewportAfter = Viewport(static_cast<uint8_t>((h[2] >> 4) & 0x07), o.width, o.height);
  o.transform = Transform(h[3]);
  const ULONG chunks[] = {1u << 30, 1, 7, 4096, 16385};
  o.chunk = chunks[(h[4] & 0x7F) % 5];
  o.shortIsFalse = (h[4] & 0x80) != 0;
  o.failAt = h[5] % 8;
  o.clear = (h[6] & 1) != 0;
  o.twice = (h[6] & 2) != 0;
  return o;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  ID2D1DeviceContext5* ctx = Context();
  Check(ctx != nullptr);
  if (size > (1u << 20)) return 0;
  Options o;
  if (size >= 8) {
    o = Choose(data);
    data += 8;
    size -= 8;
  }

  ChunkedStream stream(data, size, o.chunk, o.shortIsFalse, o.failAt);
  ID2D1SvgDocument* doc = nullptr;
  HRESULT hr = ctx->CreateSvgDocument(&stream, o.viewport, &doc);
  Check(stream.Refs() == 1);
  if (FAILED(hr)) {
    Check(doc == nullptr);
    return 0;
  }
  Check(doc != nullptr);
  // A document is made only from a whole stream and a viewport that is not refused.
  Check(o.failAt == 0 || o.failAt > stream.Reads());
  Check(o.viewport.width >= 0 && o.viewport.height >= 0);
  if (o.viewportAgain) {
    const D2D1_SIZE_F before = doc->GetViewportSize();
    if (SUCCEEDED(doc->SetViewportSize(o.viewportAfter))) {
      const D2D1_SIZE_F now = doc->GetViewportSize();
      Check(now.width == o.viewportAfter.width && now.height == o.viewportAfter.height);
    } else {
      const D2D1_SIZE_F now = doc->GetViewportSize();
      Check(now.width == before.width && now.height == before.height);
    }
  }

  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  ID2D1Bitmap1* target = nullptr;
  Check(SUCCEEDED(ctx->CreateBitmap(D2D1::SizeU(o.width, o.height), nullptr, 0, &props, &target)));
  ctx->SetTarget(target);
  ctx->SetTransform(o.transform);
  ctx->BeginDraw();
  if (o.clear) ctx->Clear(D2D1::ColorF(0.2f, 0.4f, 0.6f, 0.5f));
  ctx->DrawSvgDocument(doc);
  if (o.twice) ctx->DrawSvgDocument(doc);
  (void)ctx->EndDraw();
  ctx->SetTransform(D2D1::Matrix3x2F::Identity());
  ctx->SetTarget(nullptr);

  // The pixels read back through a CPU-readable copy: whole rows, premultiplied.
  D2D1_BITMAP_PROPERTIES1 readable = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW,
      D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  ID2D1Bitmap1* copy = nullptr;
  Check(SUCCEEDED(ctx->CreateBitmap(D2D1::SizeU(o.width, o.height), nullptr, 0, &readable, &copy)));
  Check(SUCCEEDED(copy->CopyFromBitmap(nullptr, target, nullptr)));
  D2D1_MAPPED_RECT mapped{};
  Check(SUCCEEDED(copy->Map(D2D1_MAP_OPTIONS_READ, &mapped)));
  Check(mapped.pitch >= o.width * 4);
  for (UINT y = 0; y < o.height; ++y) {
    const uint8_t* row = mapped.bits + static_cast<size_t>(y) * mapped.pitch;
    for (UINT x = 0; x < o.width; ++x) {
      const uint8_t* p = row + 4 * x;
      Check(p[0] <= p[3] && p[1] <= p[3] && p[2] <= p[3]);
    }
  }
  Check(SUCCEEDED(copy->Unmap()));
  copy->Release();
  target->Release();
  doc->Release();
  return 0;
}
