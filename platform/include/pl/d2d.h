#pragma once
// The Direct3D 11, DXGI and Direct2D calls through which SVG documents are rendered into
// bitmaps: a device (D3D11CreateDevice), its DXGI device, a Direct2D factory, device and
// device context, bitmaps (target and CPU-readable), and the device context's SVG documents
// (ID2D1DeviceContext5::CreateSvgDocument / DrawSvgDocument). SVG is rendered by librsvg; the
// document's view box is scaled to its viewport. Bitmaps hold B8G8R8A8 premultiplied pixels.
//
// Only what the SVG path uses is declared: the interfaces keep the real names and the order
// of inheritance, but hold only these methods (slot order is shared by platform and module,
// which compile this one header).
#include "pl/objidl.h"
#include "pl/unknwn.h"
#include "pl/wintypes.h"

// ---- Direct3D 11 and DXGI ----------------------------------------------------------------------
enum D3D_DRIVER_TYPE {
  D3D_DRIVER_TYPE_UNKNOWN = 0,
  D3D_DRIVER_TYPE_HARDWARE = 1,
  D3D_DRIVER_TYPE_REFERENCE = 2,
  D3D_DRIVER_TYPE_NULL = 3,
  D3D_DRIVER_TYPE_SOFTWARE = 4,
  D3D_DRIVER_TYPE_WARP = 5,
};
enum D3D_FEATURE_LEVEL {
  D3D_FEATURE_LEVEL_9_1 = 0x9100,
  D3D_FEATURE_LEVEL_9_2 = 0x9200,
  D3D_FEATURE_LEVEL_9_3 = 0x9300,
  D3D_FEATURE_LEVEL_10_0 = 0xa000,
  D3D_FEATURE_LEVEL_10_1 = 0xa100,
  D3D_FEATURE_LEVEL_11_0 = 0xb000,
  D3D_FEATURE_LEVEL_11_1 = 0xb100,
};
constexpr UINT D3D11_CREATE_DEVICE_BGRA_SUPPORT = 0x20;
constexpr UINT D3D11_SDK_VERSION = 7;
constexpr HRESULT DXGI_ERROR_UNSUPPORTED = static_cast<HRESULT>(0x887A0004u);

struct IDXGIAdapter : IUnknown {
 protected:
  ~IDXGIAdapter() = default;
};
PL_INTERFACE_ID(IDXGIAdapter, "{2411e7e1-12ac-4ccf-bd14-9798e8534dc0}");

struct IDXGIObject : IUnknown {
 protected:
  ~IDXGIObject() = default;
};
PL_INTERFACE_ID(IDXGIObject, "{aec22fb8-76f3-4639-9be0-28eb43a67a2e}");

struct IDXGIDevice : IDXGIObject {
 protected:
  ~IDXGIDevice() = default;
};
PL_INTERFACE_ID(IDXGIDevice, "{54ec77fa-1377-44e6-8c32-88fd5f44c84c}");

struct ID3D11DeviceContext : IUnknown {
 protected:
  ~ID3D11DeviceContext() = default;
};
PL_INTERFACE_ID(ID3D11DeviceContext, "{c0bfa96c-e089-44fb-8eaf-26f8796190da}");

struct ID3D11Device : IUnknown {
  virtual D3D_FEATURE_LEVEL STDMETHODCALLTYPE GetFeatureLevel() noexcept = 0;

 protected:
  ~ID3D11Device() = default;
};
PL_INTERFACE_ID(ID3D11Device, "{db6f6ddb-ac77-4e88-8253-819df9bbf140}");

// Only the hardware driver on the default adapter (null) is known; it supports BGRA.
PLAPI HRESULT D3D11CreateDevice(IDXGIAdapter* adapter, D3D_DRIVER_TYPE driverType, HMODULE software, UINT flags,
                                const D3D_FEATURE_LEVEL* featureLevels, UINT featureLevelCount, UINT sdkVersion,
                                ID3D11Device** device, D3D_FEATURE_LEVEL* featureLevel,
                                ID3D11DeviceContext** immediateContext);

// ---- Direct2D types ------------------------------------------------------------------------------
enum DXGI_FORMAT { DXGI_FORMAT_UNKNOWN = 0, DXGI_FORMAT_B8G8R8A8_UNORM = 87 };
enum D2D1_ALPHA_MODE {
  D2D1_ALPHA_MODE_UNKNOWN = 0,
  D2D1_ALPHA_MODE_PREMULTIPLIED = 1,
  D2D1_ALPHA_MODE_STRAIGHT = 2,
  D2D1_ALPHA_MODE_IGNORE = 3,
};
enum D2D1_FACTORY_TYPE { D2D1_FACTORY_TYPE_SINGLE_THREADED = 0, D2D1_FACTORY_TYPE_MULTI_THREADED = 1 };
enum D2D1_DEBUG_LEVEL { D2D1_DEBUG_LEVEL_NONE = 0 };
enum D2D1_DEVICE_CONTEXT_OPTIONS { D2D1_DEVICE_CONTEXT_OPTIONS_NONE = 0 };
enum D2D1_BITMAP_OPTIONS : UINT {
  D2D1_BITMAP_OPTIONS_NONE = 0,
  D2D1_BITMAP_OPTIONS_TARGET = 1,
  D2D1_BITMAP_OPTIONS_CANNOT_DRAW = 2,
  D2D1_BITMAP_OPTIONS_CPU_READ = 4,
  D2D1_BITMAP_OPTIONS_GDI_COMPATIBLE = 8,
};
constexpr D2D1_BITMAP_OPTIONS operator|(D2D1_BITMAP_OPTIONS a, D2D1_BITMAP_OPTIONS b) {
  return static_cast<D2D1_BITMAP_OPTIONS>(static_cast<UINT>(a) | static_cast<UINT>(b));
}
enum D2D1_MAP_OPTIONS : UINT {
  D2D1_MAP_OPTIONS_NONE = 0,
  D2D1_MAP_OPTIONS_READ = 1,
  D2D1_MAP_OPTIONS_WRITE = 2,
  D2D1_MAP_OPTIONS_DISCARD = 4,
};

struct D2D1_SIZE_U {
  UINT width;
  UINT height;
};
struct D2D1_SIZE_F {
  float width;
  float height;
};
struct D2D1_POINT_2U {
  UINT x;
  UINT y;
};
struct D2D1_RECT_U {
  UINT left;
  UINT top;
  UINT right;
  UINT bottom;
};
struct D2D1_COLOR_F {
  float r;
  float g;
  float b;
  float a;
};
struct D2D1_MATRIX_3X2_F {
  float _11, _12, _21, _22, _31, _32;
};
struct D2D1_PIXEL_FORMAT {
  DXGI_FORMAT format;
  D2D1_ALPHA_MODE alphaMode;
};
struct ID2D1ColorContext;
struct D2D1_BITMAP_PROPERTIES1 {
  D2D1_PIXEL_FORMAT pixelFormat;
  float dpiX;
  float dpiY;
  D2D1_BITMAP_OPTIONS bitmapOptions;
  ID2D1ColorContext* colorContext;
};
struct D2D1_MAPPED_RECT {
  UINT pitch;
  BYTE* bits;
};
struct D2D1_FACTORY_OPTIONS {
  D2D1_DEBUG_LEVEL debugLevel;
};
using D2D1_TAG = uint64_t;

constexpr HRESULT D2DERR_WRONG_STATE = static_cast<HRESULT>(0x88990001u);
constexpr HRESULT D2DERR_NOT_INITIALIZED = static_cast<HRESULT>(0x88990002u);
constexpr HRESULT D2DERR_UNSUPPORTED_OPERATION = static_cast<HRESULT>(0x88990003u);

namespace D2D1 {
inline D2D1_SIZE_U SizeU(UINT width = 0, UINT height = 0) { return D2D1_SIZE_U{width, height}; }
inline D2D1_SIZE_F SizeF(float width = 0, float height = 0) { return D2D1_SIZE_F{width, height}; }
inline D2D1_PIXEL_FORMAT PixelFormat(DXGI_FORMAT format = DXGI_FORMAT_UNKNOWN,
                                     D2D1_ALPHA_MODE alphaMode = D2D1_ALPHA_MODE_UNKNOWN) {
  return D2D1_PIXEL_FORMAT{format, alphaMode};
}
inline D2D1_BITMAP_PROPERTIES1 BitmapProperties1(D2D1_BITMAP_OPTIONS options = D2D1_BITMAP_OPTIONS_NONE,
                                                 D2D1_PIXEL_FORMAT pixelFormat = PixelFormat(), float dpiX = 96.0f,
                                                 float dpiY = 96.0f, ID2D1ColorContext* colorContext = nullptr) {
  return D2D1_BITMAP_PROPERTIES1{pixelFormat, dpiX, dpiY, options, colorContext};
}
struct ColorF : D2D1_COLOR_F {
  ColorF(float red, float green, float blue, float alpha = 1.0f) : D2D1_COLOR_F{red, green, blue, alpha} {}
};
struct Matrix3x2F : D2D1_MATRIX_3X2_F {
  Matrix3x2F() : D2D1_MATRIX_3X2_F{1, 0, 0, 1, 0, 0} {}
  Matrix3x2F(float m11, float m12, float m21, float m22, float dx, float dy)
      : D2D1_MATRIX_3X2_F{m11, m12, m21, m22, dx, dy} {}
  static Matrix3x2F Identity() { return Matrix3x2F(); }
  static Matrix3x2F Scale(float x, float y) { return Matrix3x2F(x, 0, 0, y, 0, 0); }
  static Matrix3x2F Translation(float x, float y) { return Matrix3x2F(1, 0, 0, 1, x, y); }
};
}  // namespace D2D1

// ---- Direct2D interfaces -------------------------------------------------------------------------
struct ID2D1Factory;

struct ID2D1Resource : IUnknown {
  virtual void STDMETHODCALLTYPE GetFactory(ID2D1Factory** factory) noexcept = 0;

 protected:
  ~ID2D1Resource() = default;
};
PL_INTERFACE_ID(ID2D1Resource, "{2cd90691-12e2-11dc-9fed-001143a055f9}");

struct ID2D1Image : ID2D1Resource {
 protected:
  ~ID2D1Image() = default;
};
PL_INTERFACE_ID(ID2D1Image, "{65019f75-8da2-497c-b32c-dfa34e48ede6}");

struct ID2D1Bitmap : ID2D1Image {
  virtual D2D1_SIZE_U STDMETHODCALLTYPE GetPixelSize() noexcept = 0;
  virtual D2D1_PIXEL_FORMAT STDMETHODCALLTYPE GetPixelFormat() noexcept = 0;
  // Copies srcRect (or all) of `bitmap` to destPoint (or the origin) of this bitmap.
  virtual HRESULT STDMETHODCALLTYPE CopyFromBitmap(const D2D1_POINT_2U* destPoint, ID2D1Bitmap* bitmap,
                                                   const D2D1_RECT_U* srcRect) noexcept = 0;

 protected:
  ~ID2D1Bitmap() = default;
};
PL_INTERFACE_ID(ID2D1Bitmap, "{a2296057-ea42-4099-983b-539fb6505426}");

struct ID2D1Bitmap1 : ID2D1Bitmap {
  virtual D2D1_BITMAP_OPTIONS STDMETHODCALLTYPE GetOptions() noexcept = 0;
  // Only bitmaps made with D2D1_BITMAP_OPTIONS_CPU_READ map, for reading.
  virtual HRESULT STDMETHODCALLTYPE Map(D2D1_MAP_OPTIONS options, D2D1_MAPPED_RECT* mappedRect) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Unmap() noexcept = 0;

 protected:
  ~ID2D1Bitmap1() = default;
};
PL_INTERFACE_ID(ID2D1Bitmap1, "{a898a84c-3873-4588-b08b-ebbf978df041}");

struct ID2D1SvgDocument : ID2D1Resource {
  virtual HRESULT STDMETHODCALLTYPE SetViewportSize(D2D1_SIZE_F viewportSize) noexcept = 0;
  virtual D2D1_SIZE_F STDMETHODCALLTYPE GetViewportSize() noexcept = 0;

 protected:
  ~ID2D1SvgDocument() = default;
};
PL_INTERFACE_ID(ID2D1SvgDocument, "{86b88e4d-afa4-4d7b-88e4-68a51c4a0aec}");

struct ID2D1RenderTarget : ID2D1Resource {
  virtual void STDMETHODCALLTYPE SetTransform(const D2D1_MATRIX_3X2_F* transform) noexcept = 0;
  virtual void STDMETHODCALLTYPE GetTransform(D2D1_MATRIX_3X2_F* transform) noexcept = 0;
  virtual void STDMETHODCALLTYPE Clear(const D2D1_COLOR_F* clearColor) noexcept = 0;
  virtual void STDMETHODCALLTYPE BeginDraw() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE EndDraw(D2D1_TAG* tag1, D2D1_TAG* tag2) noexcept = 0;

  void SetTransform(const D2D1_MATRIX_3X2_F& transform) noexcept { SetTransform(&transform); }
  void Clear(const D2D1_COLOR_F& clearColor) noexcept { Clear(&clearColor); }
  HRESULT EndDraw() noexcept { return EndDraw(nullptr, nullptr); }

 protected:
  ~ID2D1RenderTarget() = default;
};
PL_INTERFACE_ID(ID2D1RenderTarget, "{2cd90694-12e2-11dc-9fed-001143a055f9}");

struct ID2D1DeviceContext : ID2D1RenderTarget {
  // A bitmap of `size` with the given properties (B8G8R8A8 premultiplied only); `sourceData`
  // (rows `pitch` bytes apart) fills it, else it starts transparent black.
  virtual HRESULT STDMETHODCALLTYPE CreateBitmap(D2D1_SIZE_U size, const void* sourceData, UINT pitch,
                                                 const D2D1_BITMAP_PROPERTIES1* properties,
                                                 ID2D1Bitmap1** bitmap) noexcept = 0;
  // The target must be a bitmap made with D2D1_BITMAP_OPTIONS_TARGET, or null.
  virtual void STDMETHODCALLTYPE SetTarget(ID2D1Image* image) noexcept = 0;
  virtual void STDMETHODCALLTYPE GetTarget(ID2D1Image** image) noexcept = 0;

 protected:
  ~ID2D1DeviceContext() = default;
};
PL_INTERFACE_ID(ID2D1DeviceContext, "{e8f7fe7a-191c-466d-ad95-975678bda998}");

struct ID2D1DeviceContext1 : ID2D1DeviceContext {
 protected:
  ~ID2D1DeviceContext1() = default;
};
PL_INTERFACE_ID(ID2D1DeviceContext1, "{d37f57e4-6908-459f-a199-e72f24f79987}");

struct ID2D1DeviceContext2 : ID2D1DeviceContext1 {
 protected:
  ~ID2D1DeviceContext2() = default;
};
PL_INTERFACE_ID(ID2D1DeviceContext2, "{394ea6a3-0c34-4321-950b-6ca20f0be6c7}");

struct ID2D1DeviceContext3 : ID2D1DeviceContext2 {
 protected:
  ~ID2D1DeviceContext3() = default;
};
PL_INTERFACE_ID(ID2D1DeviceContext3, "{235a7496-8351-414c-bcd4-6672ab2d8e00}");

struct ID2D1DeviceContext4 : ID2D1DeviceContext3 {
 protected:
  ~ID2D1DeviceContext4() = default;
};
PL_INTERFACE_ID(ID2D1DeviceContext4, "{8c427831-3d90-4476-b647-c4fae349e4db}");

struct ID2D1DeviceContext5 : ID2D1DeviceContext4 {
  // Parses the SVG in the stream (read to its end). E_INVALIDARG for a null stream or
  // text that is not an SVG document.
  virtual HRESULT STDMETHODCALLTYPE CreateSvgDocument(IStream* inputXmlStream, D2D1_SIZE_F viewportSize,
                                                      ID2D1SvgDocument** svgDocument) noexcept = 0;
  // Between BeginDraw and EndDraw: renders the document's view box into (0, 0) - viewport
  // under the current transform. Failures are reported by EndDraw.
  virtual void STDMETHODCALLTYPE DrawSvgDocument(ID2D1SvgDocument* svgDocument) noexcept = 0;

 protected:
  ~ID2D1DeviceContext5() = default;
};
PL_INTERFACE_ID(ID2D1DeviceContext5, "{7836d248-68cc-4df6-b9e8-de991bf62eb7}");

struct ID2D1Device : ID2D1Resource {
  virtual HRESULT STDMETHODCALLTYPE CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS options,
                                                        ID2D1DeviceContext** deviceContext) noexcept = 0;

 protected:
  ~ID2D1Device() = default;
};
PL_INTERFACE_ID(ID2D1Device, "{47dd575d-ac05-4cdd-8049-9b02cd16f44c}");

struct ID2D1Factory : IUnknown {
 protected:
  ~ID2D1Factory() = default;
};
PL_INTERFACE_ID(ID2D1Factory, "{06152247-6f50-465a-9245-118bfd3b6007}");

struct ID2D1Factory1 : ID2D1Factory {
  virtual HRESULT STDMETHODCALLTYPE CreateDevice(IDXGIDevice* dxgiDevice, ID2D1Device** d2dDevice) noexcept = 0;

 protected:
  ~ID2D1Factory1() = default;
};
PL_INTERFACE_ID(ID2D1Factory1, "{bb12d362-daee-4b9a-aa1d-14ba401cfa1f}");

// Makes a factory answering `riid` (ID2D1Factory or ID2D1Factory1).
PLAPI HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, REFIID riid, const D2D1_FACTORY_OPTIONS* options,
                                void** factory);
template <class Factory>
HRESULT D2D1CreateFactory(D2D1_FACTORY_TYPE factoryType, Factory** factory) {
  return D2D1CreateFactory(factoryType, iid_of<Factory>::value, nullptr, reinterpret_cast<void**>(factory));
}

namespace pl {
// Test switch: with false, device contexts do not answer ID2D1DeviceContext5 (a system
// without SVG support). True at start.
PLAPI void SetSvgDeviceContextSupport(bool supported);
// How many Direct2D device contexts have been made so far.
PLAPI int GetD2DDeviceContextCount();
}  // namespace pl
