// Direct3D device, Direct2D factory, device, device context, bitmaps and SVG documents.
// Bitmaps are B8G8R8A8 premultiplied rows (Cairo's ARGB32 layout on a little-endian machine),
// so an SVG document is rendered by librsvg straight into the target bitmap's pixels. Nothing
// here touches a graphics card; the objects only keep what the SVG path needs.
//
// librsvg is loaded when the first device context is asked for its SVG interface (or ahead, by
// PrepareSvgRendering), not with the process: with its own dependencies it is about twenty
// libraries, whose loading and binding took longer than anything else in starting a process
// that never draws an SVG document.
// pl/d2d.h comes first: glib defines TRUE and FALSE as macros.
#include "pl/d2d.h"
#include "pl/kernel.h"
#include "pl/svg_loading.h"

#include <cmath>
#include <cairo.h>
#include <dlfcn.h>
#include <librsvg/rsvg.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <cstring>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

namespace {

// Read when a device context is asked for ID2D1DeviceContext5 and set by
// SetSvgDeviceContextSupport; atomic because those calls may come from different threads.
std::atomic<bool> g_svgSupported{true};
// Number of device contexts constructed so far in the process.
std::atomic<int> g_contexts{0};

// The librsvg calls the SVG path makes, bound when the library is first needed. The library
// stays loaded for the life of the process (documents made from it may live as long).
struct SvgLibrary {
  // True only when all four functions below were found, so a caller that sees it set may call each
  // without a null check.
  bool loaded = false;
  // decltype takes the pointer types from the headers without using the functions themselves, so
  // the program needs no link to librsvg.
  decltype(&rsvg_handle_new_from_data) newFromData = nullptr;
  decltype(&rsvg_handle_render_document) renderDocument = nullptr;
  decltype(&g_object_unref) unref = nullptr;
  decltype(&g_error_free) freeError = nullptr;
};

// Returns a table with loaded false when the library or one of its functions is absent; callers
// test that flag and get no error text.
SvgLibrary LoadSvgLibrary() {
  SvgLibrary lib;
  // RTLD_NOW resolves the symbols here, so an incomplete installation fails at load and not in the
  // middle of a drawing. RTLD_LOCAL keeps them out of the global scope, which is why each function
  // is looked up through the handle.
  void* handle = dlopen("librsvg-2.so.2", RTLD_NOW | RTLD_LOCAL);
  if (!handle) return lib;
  // The GLib calls come from librsvg's own dependencies, which the handle's lookup searches.
  lib.newFromData = reinterpret_cast<decltype(lib.newFromData)>(dlsym(handle, "rsvg_handle_new_from_data"));
  lib.renderDocument = reinterpret_cast<decltype(lib.renderDocument)>(dlsym(handle, "rsvg_handle_render_document"));
  lib.unref = reinterpret_cast<decltype(lib.unref)>(dlsym(handle, "g_object_unref"));
  lib.freeError = reinterpret_cast<decltype(lib.freeError)>(dlsym(handle, "g_error_free"));
  lib.loaded = lib.newFromData && lib.renderDocument && lib.unref && lib.freeError;
  return lib;
}

// Loaded once; a caller that comes while another thread loads it waits for that load.
const SvgLibrary& Svg() {
  // The result is kept whether or not the load succeeded, so a failed load is not tried again in
  // this process.
  static const SvgLibrary lib = LoadSvgLibrary();
  return lib;
}

// The thread that loads the library ahead of its first use; joined at the process' end, so that
// no load is cut off half way.
struct SvgPreparation {
  // Lets PrepareSvgRendering be called repeatedly while at most one attempt is made to start the
  // thread.
  std::once_flag once;
  std::thread thread;
  ~SvgPreparation() {
    // Destroying a std::thread that is still joinable would terminate the process. When no thread
    // was started there is nothing to join.
    if (thread.joinable()) thread.join();
  }
};
SvgPreparation g_svgPreparation;

// 16 MiB, the largest SVG source that CreateSvgDocument will collect from a stream.
constexpr size_t kMaxSvgBytes = size_t{1} << 24;
// Longest side of a bitmap in pixels. It keeps a row at 65536 bytes or less and the whole bitmap
// at 1 GiB or less, so the UINT and int arithmetic on rows cannot overflow.
constexpr UINT kMaxSide = 16384;

// Reference counting and QueryInterface over a list of interfaces (the first is the identity).
template <class Self, class... Is>
class ComObject : public Is... {
 public:
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The new count is kept in a local because refs_ is gone once the object is deleted.
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Self*>(this);
    return n;
  }

 protected:
  virtual ~ComObject() = default;

 private:
  // Starts at 1 for the creator. The Create functions pass that first reference on to their
  // caller, so they don't call AddRef on a new object.
  std::atomic<ULONG> refs_{1};
};

template <class T, class I>
bool Answer(T* self, REFIID riid, void** ppv) {
  if (riid != iid_of<I>::value) return false;
  *ppv = static_cast<I*>(self);
  self->AddRef();
  return true;
}

// ---- Direct3D ----------------------------------------------------------------------------------

class D3DContext final : public ComObject<D3DContext, ID3D11DeviceContext> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    if (Answer<D3DContext, ID3D11DeviceContext>(this, riid, ppv) || Answer<D3DContext, IUnknown>(this, riid, ppv))
      return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
};

// Has two interface bases and so two IUnknown parts. A plain conversion to IUnknown would be
// ambiguous, which is why QueryInterface is written out here and does not use Answer.
class D3DDevice final : public ComObject<D3DDevice, ID3D11Device, IDXGIDevice> {
 public:
  explicit D3DDevice(D3D_FEATURE_LEVEL level) : level_(level) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    // IUnknown is answered with the ID3D11Device part whichever interface was asked, since COM
    // compares IUnknown pointers to tell whether two interfaces belong to one object.
    if (riid == IID_IUnknown || riid == iid_of<ID3D11Device>::value) {
      *ppv = static_cast<ID3D11Device*>(this);
    } else if (riid == iid_of<IDXGIDevice>::value || riid == iid_of<IDXGIObject>::value) {
      *ppv = static_cast<IDXGIDevice*>(this);
    } else {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    AddRef();
    return S_OK;
  }
  D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() noexcept override { return level_; }

 private:
  D3D_FEATURE_LEVEL level_;
};

// ---- Direct2D ----------------------------------------------------------------------------------

class Factory;

// Pixels in ordinary memory, rows packed with no padding, so a row is width * 4 bytes. The
// constructor allocates nothing: Allocate must succeed before the bitmap is handed out, as
// CreateBitmap ensures.
class Bitmap final : public ComObject<Bitmap, ID2D1Bitmap1> {
 public:
  Bitmap(ID2D1Factory* factory, D2D1_SIZE_U size, const D2D1_BITMAP_PROPERTIES1& props)
      : factory_(factory), size_(size), props_(props) {
    factory_->AddRef();
  }
  ~Bitmap() override { factory_->Release(); }
  // Kept apart from the constructor so that lack of memory comes back as false; an exception
  // leaving a noexcept COM method would end the process. The zero fill makes a new bitmap
  // transparent black.
  bool Allocate() {
    try {
      pixels.assign(static_cast<size_t>(size_.width) * size_.height * 4, 0);
    } catch (const std::bad_alloc&) {
      return false;
    }
    return true;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    if (Answer<Bitmap, ID2D1Bitmap1>(this, riid, ppv) || Answer<Bitmap, ID2D1Bitmap>(this, riid, ppv) ||
        Answer<Bitmap, ID2D1Image>(this, riid, ppv) || Answer<Bitmap, ID2D1Resource>(this, riid, ppv) ||
        Answer<Bitmap, IUnknown>(this, riid, ppv))
      return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) noexcept override {
    if (!factory) return;
    *factory = factory_;
    factory_->AddRef();
  }
  D2D1_SIZE_U STDMETHODCALLTYPE GetPixelSize() noexcept override { return size_; }
  D2D1_PIXEL_FORMAT STDMETHODCALLTYPE GetPixelFormat() noexcept override { return props_.pixelFormat; }
  // Copies a rectangle row by row. A null srcRect means the whole source and a null destPoint the
  // top left corner. Nothing is clipped: a rectangle that doesn't fit is refused before any pixel
  // is written.
  HRESULT STDMETHODCALLTYPE CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap,
                                           const D2D1_RECT_U* srcRect) noexcept override {
    // The cast yields null for a null argument and for bitmaps of another implementation, whose
    // pixels cannot be reached. Copying onto itself is refused too, as memcpy must not be given
    // overlapping ranges.
    auto* src = dynamic_cast<Bitmap*>(bitmap);
    if (!src || src == this) return E_INVALIDARG;
    if (mapped_ || src->mapped_) return D2DERR_WRONG_STATE;
    D2D1_RECT_U r = srcRect ? *srcRect : D2D1_RECT_U{0, 0, src->size_.width, src->size_.height};
    D2D1_POINT_2U d = destPoint ? *destPoint : D2D1_POINT_2U{0, 0};
    // Checking the order of the edges first keeps the unsigned subtractions below from wrapping.
    if (r.left > r.right || r.top > r.bottom || r.right > src->size_.width || r.bottom > src->size_.height)
      return E_INVALIDARG;
    UINT w = r.right - r.left, h = r.bottom - r.top;
    // Compares with the room left instead of adding, because d.x + w could wrap. In a bitmap 100
    // wide with d.x at 90, a width of 20 exceeds the remaining 10 and is refused.
    if (d.x > size_.width || d.y > size_.height || w > size_.width - d.x || h > size_.height - d.y) return E_INVALIDARG;
    // Offsets are (row * width + column) * 4: in a bitmap 100 wide, row 2 and column 3 start at
    // byte 812. An empty rectangle copies nothing and still succeeds.
    for (UINT y = 0; y < h; ++y)
      std::memcpy(pixels.data() + (static_cast<size_t>(d.y + y) * size_.width + d.x) * 4,
                  src->pixels.data() + (static_cast<size_t>(r.top + y) * src->size_.width + r.left) * 4,
                  static_cast<size_t>(w) * 4);
    return S_OK;
  }
  D2D1_BITMAP_OPTIONS STDMETHODCALLTYPE GetOptions() noexcept override { return props_.bitmapOptions; }
  // Gives the caller a direct pointer to the pixels, not a copy. Only reading is offered, only for
  // bitmaps created with CPU_READ, and one mapping at a time. The result is zeroed first, so a
  // failed call leaves no stale pointer.
  HRESULT STDMETHODCALLTYPE Map(D2D1_MAP_OPTIONS options, D2D1_MAPPED_RECT* mapped) noexcept override {
    if (!mapped) return E_INVALIDARG;
    mapped->pitch = 0;
    mapped->bits = nullptr;
    if (!(props_.bitmapOptions & D2D1_BITMAP_OPTIONS_CPU_READ) || options != D2D1_MAP_OPTIONS_READ) return E_INVALIDARG;
    if (mapped_) return D2DERR_WRONG_STATE;
    // While this is set, CopyFromBitmap refuses the bitmap as source and as destination, so mapped
    // pixels don't change through it under the reader.
    mapped_ = true;
    mapped->pitch = size_.width * 4;
    mapped->bits = pixels.data();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Unmap() noexcept override {
    if (!mapped_) return D2DERR_WRONG_STATE;
    mapped_ = false;
    return S_OK;
  }

  bool IsTarget() const { return (props_.bitmapOptions & D2D1_BITMAP_OPTIONS_TARGET) != 0; }
  D2D1_SIZE_U Size() const { return size_; }
  // Public because the device context clears and draws into it directly. Its size must stay as
  // Allocate set it, since a mapping or a cairo surface may point at the data.
  std::vector<uint8_t> pixels;

 private:
  // Counted reference, taken in the constructor and released in the destructor, so the factory
  // outlives the bitmap.
  ID2D1Factory* factory_;
  D2D1_SIZE_U size_;
  D2D1_BITMAP_PROPERTIES1 props_;
  bool mapped_ = false;
};

// Owns one reference to the parsed librsvg handle and one to the factory. The viewport is kept
// beside the handle and read at each draw, so SetViewportSize takes effect without parsing again.
class SvgDocument final : public ComObject<SvgDocument, ID2D1SvgDocument> {
 public:
  SvgDocument(ID2D1Factory* factory, RsvgHandle* handle, D2D1_SIZE_F viewport)
      : factory_(factory), handle_(handle), viewport_(viewport) {
    factory_->AddRef();
  }
  ~SvgDocument() override {
    // The handle is a GObject, so it is given back through the library's g_object_unref. A handle
    // exists only if the library was loaded, so the pointer is bound here.
    Svg().unref(handle_);
    factory_->Release();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    if (Answer<SvgDocument, ID2D1SvgDocument>(this, riid, ppv) || Answer<SvgDocument, ID2D1Resource>(this, riid, ppv) ||
        Answer<SvgDocument, IUnknown>(this, riid, ppv))
      return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) noexcept override {
    if (!factory) return;
    *factory = factory_;
    factory_->AddRef();
  }
  HRESULT STDMETHODCALLTYPE SetViewportSize(D2D1_SIZE_F size) noexcept override {
    // Written as a negated comparison so that NaN is refused along with negative sizes. Zero is
    // accepted, and such a document draws nothing.
    if (!(size.width >= 0) || !(size.height >= 0)) return E_INVALIDARG;
    viewport_ = size;
    return S_OK;
  }
  D2D1_SIZE_F STDMETHODCALLTYPE GetViewportSize() noexcept override { return viewport_; }

  // Borrowed pointer: the document keeps its reference, so the caller must not unref it.
  RsvgHandle* handle() const { return handle_; }

 private:
  ID2D1Factory* factory_;
  RsvgHandle* handle_;
  D2D1_SIZE_F viewport_;
};

// Holds the target, the transform and the state of one drawing. The drawing calls return nothing,
// so they record a failure through Fail and EndDraw hands it to the caller.
class DeviceContext final : public ComObject<DeviceContext, ID2D1DeviceContext5> {
 public:
  explicit DeviceContext(ID2D1Factory* factory) : factory_(factory) {
    factory_->AddRef();
    ++g_contexts;
  }
  ~DeviceContext() override {
    if (target_) target_->Release();
    factory_->Release();
  }
  // Asking for ID2D1DeviceContext5 is how a caller finds out whether SVG works. This may load the
  // library, or wait for the thread that is loading it; with support switched off, the test stops
  // before that. The older interfaces are answered either way.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    // Without librsvg the system has no SVG support.
    if (riid == iid_of<ID2D1DeviceContext5>::value && (!g_svgSupported || !Svg().loaded)) {
      *ppv = nullptr;
      return E_NOINTERFACE;
    }
    if (Answer<DeviceContext, ID2D1DeviceContext5>(this, riid, ppv) ||
        Answer<DeviceContext, ID2D1DeviceContext4>(this, riid, ppv) ||
        Answer<DeviceContext, ID2D1DeviceContext3>(this, riid, ppv) ||
        Answer<DeviceContext, ID2D1DeviceContext2>(this, riid, ppv) ||
        Answer<DeviceContext, ID2D1DeviceContext1>(this, riid, ppv) ||
        Answer<DeviceContext, ID2D1DeviceContext>(this, riid, ppv) ||
        Answer<DeviceContext, ID2D1RenderTarget>(this, riid, ppv) ||
        Answer<DeviceContext, ID2D1Resource>(this, riid, ppv) || Answer<DeviceContext, IUnknown>(this, riid, ppv))
      return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) noexcept override {
    if (!factory) return;
    *factory = factory_;
    factory_->AddRef();
  }
  void STDMETHODCALLTYPE SetTransform(const D2D1_MATRIX_3X2_F* t) noexcept override {
    if (t) transform_ = *t;
  }
  void STDMETHODCALLTYPE GetTransform(D2D1_MATRIX_3X2_F* t) noexcept override {
    if (t) *t = transform_;
  }
  // Fills the whole target, whatever the transform. A null colour means transparent black.
  void STDMETHODCALLTYPE Clear(const D2D1_COLOR_F* c) noexcept override {
    if (!Drawing()) return;
    D2D1_COLOR_F color = c ? *c : D2D1_COLOR_F{0, 0, 0, 0};
    // Limits the value to 0 to 1 and rounds to the nearest byte: 0.5 gives 127.5, plus 0.5 is 128.
    auto byte = [](float v) { return static_cast<uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); };
    uint8_t a = byte(color.a);
    // Byte order is blue, green, red, alpha, with the colours multiplied by alpha. Red at half
    // opacity becomes 0, 0, 128, 128.
    uint8_t px[4] = {byte(color.b * color.a), byte(color.g * color.a), byte(color.r * color.a), a};
    for (size_t i = 0; i + 4 <= target_->pixels.size(); i += 4) std::memcpy(&target_->pixels[i], px, 4);
  }
  void STDMETHODCALLTYPE BeginDraw() noexcept override {
    // A second BeginDraw leaves the open drawing running but makes its EndDraw report the error.
    if (drawing_) {
      Fail(D2DERR_WRONG_STATE);
      return;
    }
    drawing_ = true;
    error_ = S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) noexcept override {
    if (tag1) *tag1 = 0;
    if (tag2) *tag2 = 0;
    if (!drawing_) return D2DERR_WRONG_STATE;
    drawing_ = false;
    // The first recorded error is taken out before the reset, so the next drawing starts clean.
    HRESULT hr = error_;
    error_ = S_OK;
    return hr;
  }
  // Checks everything before allocating, then copies the initial pixels if data is given. Only
  // premultiplied B8G8R8A8 is accepted, since the drawing code assumes that layout.
  HRESULT STDMETHODCALLTYPE CreateBitmap(D2D1_SIZE_U size, const void* data, UINT pitch,
                                         const D2D1_BITMAP_PROPERTIES1* props, ID2D1Bitmap1** bitmap) noexcept override {
    if (!bitmap) return E_POINTER;
    *bitmap = nullptr;
    if (!props || props->pixelFormat.format != DXGI_FORMAT_B8G8R8A8_UNORM ||
        props->pixelFormat.alphaMode != D2D1_ALPHA_MODE_PREMULTIPLIED)
      return E_INVALIDARG;
    if (size.width == 0 || size.height == 0 || size.width > kMaxSide || size.height > kMaxSide) return E_INVALIDARG;
    UINT opts = props->bitmapOptions;
    // A CPU-readable bitmap cannot be drawn; a target must be drawable.
    if ((opts & D2D1_BITMAP_OPTIONS_CPU_READ) && !(opts & D2D1_BITMAP_OPTIONS_CANNOT_DRAW)) return E_INVALIDARG;
    if ((opts & D2D1_BITMAP_OPTIONS_TARGET) && (opts & D2D1_BITMAP_OPTIONS_CANNOT_DRAW)) return E_INVALIDARG;
    // A shorter pitch would make rows overlap and the last one read past the caller's data.
    if (data && pitch < size.width * 4) return E_INVALIDARG;
    auto* b = new (std::nothrow) Bitmap(factory_, size, *props);
    if (!b) return E_OUTOFMEMORY;
    if (!b->Allocate()) {
      // Drops the only reference, which deletes the bitmap and releases its hold on the factory.
      b->Release();
      return E_OUTOFMEMORY;
    }
    // Goes from the caller's pitch to packed rows: at width 10 and pitch 64, 40 bytes of every 64
    // are copied and the padding is skipped.
    if (data)
      for (UINT y = 0; y < size.height; ++y)
        std::memcpy(b->pixels.data() + static_cast<size_t>(y) * size.width * 4,
                    static_cast<const uint8_t*>(data) + static_cast<size_t>(y) * pitch, size.width * 4);
    *bitmap = b;
    return S_OK;
  }
  // Null detaches the current target. An image that is not a bitmap of this implementation, or
  // lacks the TARGET option, is recorded as an error and the old target stays.
  void STDMETHODCALLTYPE SetTarget(ID2D1Image* image) noexcept override {
    Bitmap* b = image ? dynamic_cast<Bitmap*>(image) : nullptr;
    if (image && (!b || !b->IsTarget())) {
      Fail(D2DERR_WRONG_STATE);
      return;
    }
    // The new bitmap is referenced before the old one is released. If both are the same bitmap and
    // the context holds its last reference, the other order would delete it.
    if (b) b->AddRef();
    if (target_) target_->Release();
    target_ = b;
  }
  void STDMETHODCALLTYPE GetTarget(ID2D1Image** image) noexcept override {
    if (!image) return;
    *image = target_;
    if (target_) target_->AddRef();
  }
  // Reads the stream from its present position to its end, parses the bytes and wraps the result.
  // The stream is not kept after the call.
  HRESULT STDMETHODCALLTYPE CreateSvgDocument(IStream* stream, D2D1_SIZE_F viewport,
                                              ID2D1SvgDocument** document) noexcept override {
    if (!document) return E_POINTER;
    *document = nullptr;
    if (!stream || !(viewport.width >= 0) || !(viewport.height >= 0)) return E_INVALIDARG;
    std::vector<uint8_t> bytes;
    uint8_t chunk[16384];
    for (;;) {
      ULONG got = 0;
      HRESULT hr = stream->Read(chunk, sizeof chunk, &got);
      if (FAILED(hr)) return hr;
      // The first test rejects a stream that claims to have read more than the buffer holds,
      // before that count is used to copy. The second stops an endless stream at the size limit.
      if (got > sizeof chunk || bytes.size() + got > kMaxSvgBytes) return E_INVALIDARG;
      try {
        bytes.insert(bytes.end(), chunk, chunk + got);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      // S_FALSE marks a read cut short by the end of the stream. It is tested after the insert so
      // that those last bytes are kept.
      if (got == 0 || hr == S_FALSE) break;
    }
    if (bytes.empty()) return E_INVALIDARG;
    // No base file: the document cannot reach other files.
    GError* error = nullptr;
    // The functions are bound here, because this method belongs to ID2D1DeviceContext5 and
    // QueryInterface refuses that interface when the library did not load.
    const SvgLibrary& svg = Svg();
    RsvgHandle* handle = svg.newFromData(bytes.data(), bytes.size(), &error);
    if (!handle) {
      if (error) svg.freeError(error);
      return E_INVALIDARG;
    }
    // From here the document owns the handle and unrefs it in its destructor. Only if the document
    // cannot be allocated must it be released here.
    auto* doc = new (std::nothrow) SvgDocument(factory_, handle, viewport);
    if (!doc) {
      svg.unref(handle);
      return E_OUTOFMEMORY;
    }
    *document = doc;
    return S_OK;
  }
  // Renders the document over what the target already holds, under the current transform. Failures
  // are recorded for EndDraw.
  void STDMETHODCALLTYPE DrawSvgDocument(ID2D1SvgDocument* document) noexcept override {
    if (!Drawing()) return;
    auto* doc = dynamic_cast<SvgDocument*>(document);
    if (!doc) {
      Fail(E_INVALIDARG);
      return;
    }
    // An empty viewport shows nothing, and librsvg is not asked to render one: its filters then
    // assert an intermediate surface of at least a pixel each way, and a failed assertion (a
    // panic, which cannot be caught across the library's boundary) ends the process.
    const D2D1_SIZE_F shown = doc->GetViewportSize();
    if (!(shown.width > 0 && shown.height > 0)) return;
    // librsvg sizes a filter's intermediate surfaces by the viewport under the transform, however
    // small the target: a viewport whose device box exceeds 64 M pixels (or a side of 32767, the
    // image limit) is not drawn and the drawing fails as out of memory.
    {
      // Transforms the four corners of the viewport and takes their bounding box. All four are
      // needed because a rotation or skew can make any corner the outermost: a 100 by 100 viewport
      // turned by 45 degrees needs a box of about 141 by 141.
      const double xs[2] = {0.0, static_cast<double>(shown.width)}, ys[2] = {0.0, static_cast<double>(shown.height)};
      double minx = HUGE_VAL, maxx = -HUGE_VAL, miny = HUGE_VAL, maxy = -HUGE_VAL;
      for (double x : xs)
        for (double y : ys) {
          const double dx = x * transform_._11 + y * transform_._21 + transform_._31;
          const double dy = x * transform_._12 + y * transform_._22 + transform_._32;
          minx = std::fmin(minx, dx), maxx = std::fmax(maxx, dx);
          miny = std::fmin(miny, dy), maxy = std::fmax(maxy, dy);
        }
      const double w = maxx - minx, h = maxy - miny;
      // The limit is 67108864 pixels: 8192 by 8192 just passes and 8193 by 8192 does not. The
      // condition is stated as what is allowed and then negated, so a NaN width, height or area
      // also fails.
      if (!(w <= 32767.0 && h <= 32767.0 && w * h <= 64.0 * 1024 * 1024)) {
        Fail(E_OUTOFMEMORY);
        return;
      }
    }
    D2D1_SIZE_U size = target_->Size();
    // The surface uses the bitmap's memory without copying it, so pixels must neither move nor be
    // freed until the surface is destroyed. The stride equals the packed row length.
    cairo_surface_t* surface = cairo_image_surface_create_for_data(
        target_->pixels.data(), CAIRO_FORMAT_ARGB32, static_cast<int>(size.width), static_cast<int>(size.height),
        static_cast<int>(size.width * 4));
    cairo_t* cr = cairo_create(surface);
    cairo_matrix_t m;
    // Both matrices list the x and y parts of the first axis, then of the second, then the offset,
    // so the members pass over in order.
    cairo_matrix_init(&m, transform_._11, transform_._12, transform_._21, transform_._22, transform_._31,
                      transform_._32);
    cairo_set_matrix(cr, &m);
    D2D1_SIZE_F vp = doc->GetViewportSize();
    RsvgRectangle viewport{0, 0, vp.width, vp.height};
    GError* error = nullptr;
    const SvgLibrary& svg = Svg();
    // A failed render only records the error and carries on, so that the cairo objects below are
    // released in either case.
    if (!svg.renderDocument(doc->handle(), cr, &viewport, &error)) {
      if (error) svg.freeError(error);
      Fail(E_FAIL);
    }
    // The context goes first because it draws on the surface; the flush then makes sure that
    // pending drawing has reached the bitmap's pixels.
    cairo_destroy(cr);
    cairo_surface_flush(surface);
    cairo_surface_destroy(surface);
  }

 private:
  // Guard for the drawing calls: true only between BeginDraw and EndDraw with a target set, so
  // callers may use target_ without a null check. It records the error itself when it returns
  // false.
  bool Drawing() {
    if (!drawing_ || !target_) {
      Fail(D2DERR_WRONG_STATE);
      return false;
    }
    return true;
  }
  // Keeps the first error, as later ones are often just its consequences.
  void Fail(HRESULT hr) {
    if (SUCCEEDED(error_)) error_ = hr;
  }

  ID2D1Factory* factory_;
  // Counted reference, or null when no target is set.
  Bitmap* target_ = nullptr;
  D2D1_MATRIX_3X2_F transform_{1, 0, 0, 1, 0, 0};
  bool drawing_ = false;
  HRESULT error_ = S_OK;
};

class Device final : public ComObject<Device, ID2D1Device> {
 public:
  explicit Device(ID2D1Factory* factory) : factory_(factory) { factory_->AddRef(); }
  ~Device() override { factory_->Release(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    if (Answer<Device, ID2D1Device>(this, riid, ppv) || Answer<Device, ID2D1Resource>(this, riid, ppv) ||
        Answer<Device, IUnknown>(this, riid, ppv))
      return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) noexcept override {
    if (!factory) return;
    *factory = factory_;
    factory_->AddRef();
  }
  HRESULT STDMETHODCALLTYPE CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS options,
                                                ID2D1DeviceContext** context) noexcept override {
    if (!context) return E_POINTER;
    *context = nullptr;
    // No other option is supported, so a request for one is refused instead of being ignored.
    if (options != D2D1_DEVICE_CONTEXT_OPTIONS_NONE) return E_INVALIDARG;
    auto* c = new (std::nothrow) DeviceContext(factory_);
    if (!c) return E_OUTOFMEMORY;
    *context = c;
    return S_OK;
  }

 private:
  ID2D1Factory* factory_;
};

// Has no state of its own. Devices, contexts, bitmaps and documents each hold a reference to it,
// so it lives until the last of them is released, even if the caller lets go earlier.
class Factory final : public ComObject<Factory, ID2D1Factory1> {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (!ppv) return E_POINTER;
    if (Answer<Factory, ID2D1Factory1>(this, riid, ppv) || Answer<Factory, ID2D1Factory>(this, riid, ppv) ||
        Answer<Factory, IUnknown>(this, riid, ppv))
      return S_OK;
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE CreateDevice(IDXGIDevice* dxgi, ID2D1Device** device) noexcept override {
    if (!device) return E_POINTER;
    *device = nullptr;
    // The cast only checks that the device came from D3D11CreateDevice here. It is not stored, and
    // the new Device refers to the factory alone.
    if (!dxgi || !dynamic_cast<D3DDevice*>(dxgi)) return E_INVALIDARG;
    auto* d = new (std::nothrow) Device(this);
    if (!d) return E_OUTOFMEMORY;
    *device = d;
    return S_OK;
  }
};

}  // namespace

// Each output pointer may be null, and only the objects asked for are created. The device and
// context outputs are cleared before the checks, so a failed call leaves them null.
HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT,
                          const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                          ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                          ID3D11DeviceContext** immediateContext) {
  if (device) *device = nullptr;
  if (immediateContext) *immediateContext = nullptr;
  if (sdkVersion != D3D11_SDK_VERSION) return E_INVALIDARG;
  if (adapter || software || driverType != D3D_DRIVER_TYPE_HARDWARE) return DXGI_ERROR_UNSUPPORTED;
  if (featureLevels == nullptr && featureLevelCount != 0) return E_INVALIDARG;
  D3D_FEATURE_LEVEL level = D3D_FEATURE_LEVEL_11_0;
  if (featureLevels) {
    bool found = false;
    // Takes the first entry not above 11_1, in the caller's order: a list of 12_1, 11_1, 11_0
    // gives 11_1. Without a list the level is 11_0.
    for (UINT i = 0; i < featureLevelCount && !found; ++i)
      if (featureLevels[i] <= D3D_FEATURE_LEVEL_11_1) {
        level = featureLevels[i];
        found = true;
      }
    if (!found) return E_INVALIDARG;
  }
  if (featureLevel) *featureLevel = level;
  if (device) {
    auto* d = new (std::nothrow) D3DDevice(level);
    if (!d) return E_OUTOFMEMORY;
    *device = d;
  }
  if (immediateContext) {
    auto* c = new (std::nothrow) D3DContext;
    if (!c) {
      // Undoes the device made above, so that the caller gets both objects or neither.
      if (device && *device) {
        (*device)->Release();
        *device = nullptr;
      }
      return E_OUTOFMEMORY;
    }
    *immediateContext = c;
  }
  return S_OK;
}

HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE type, REFIID riid, const D2D1_FACTORY_OPTIONS*, void** factory) {
  if (!factory) return E_POINTER;
  *factory = nullptr;
  // Both types lead to the same kind of factory; the value is only checked.
  if (type != D2D1_FACTORY_TYPE_SINGLE_THREADED && type != D2D1_FACTORY_TYPE_MULTI_THREADED) return E_INVALIDARG;
  auto* f = new (std::nothrow) Factory;
  if (!f) return E_OUTOFMEMORY;
  // A successful query adds the caller's reference, and the Release then drops the one from
  // creation. If riid is not supported, that Release deletes the factory and the caller keeps the
  // null.
  HRESULT hr = f->QueryInterface(riid, factory);
  f->Release();
  return hr;
}

namespace pl {
// Affects later requests for ID2D1DeviceContext5; interfaces already handed out go on working.
void SetSvgDeviceContextSupport(bool supported) { g_svgSupported = supported; }
int GetD2DDeviceContextCount() { return g_contexts.load(); }
void PrepareSvgRendering() {
  // On a single processor the thread would only take turns with the caller.
  DWORD_PTR process = 0, system = 0;
  // An affinity mask with a single bit set, such as 4, means one processor, and loading is left to
  // the first use. If the mask cannot be read, the thread is started anyway.
  if (GetProcessAffinityMask(GetCurrentProcess(), &process, &system) && std::popcount(process) < 2) return;
  // The exception is caught inside the callable so that call_once counts the attempt as done. The
  // thread only calls Svg, so a first use that comes meanwhile waits for the same load.
  std::call_once(g_svgPreparation.once, [] {
    try {
      g_svgPreparation.thread = std::thread([] { Svg(); });
    } catch (const std::system_error&) {
      // No thread: the first use loads it.
    }
  });
}
}  // namespace pl
