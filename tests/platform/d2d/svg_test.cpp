// The SVG path: a device context made as the toolkit makes it, an SVG resource rendered into a
// target bitmap at several pixel sizes, copied into a CPU-readable bitmap and mapped, and the
// result handed to GDI+ as premultiplied pixels. The PNG of the same icon is the reference.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "pl/capture.h"
#include "pl/d2d.h"
#include "pl/gdiplus.h"
#include "pl/resource.h"
#include "pl/shlwapi.h"
#include "pl/svg_loading.h"
#include "support/test_env.h"

namespace {

// Releases the one reference held, if there is one, and nulls the caller's own pointer through the
// reference parameter. Cleanup code can therefore run it over pointers that were never filled, and
// a second call does nothing.
template <class T>
void SafeRelease(T*& p) {
  if (p) p->Release();
  p = nullptr;
}

// Climbs from a D3D11 device through its DXGI device, a Direct2D factory and a Direct2D device to
// a context, then asks that context for its fifth interface. Each step runs only if the one before
// it succeeded, so hr keeps the first failure. On success the caller owns the single reference in
// *out; on failure *out stays null.
HRESULT MakeContext(ID2D1DeviceContext5** out) {
  *out = nullptr;
  ID3D11Device* d3d = nullptr;
  IDXGIDevice* dxgi = nullptr;
  ID2D1Factory1* factory = nullptr;
  ID2D1Device* device = nullptr;
  ID2D1DeviceContext* context = nullptr;
  // Direct2D can only share a D3D11 device that was created with BGRA support, so without this
  // flag the later steps have no usable device.
  HRESULT hr = D3D11CreateDevice(nullptr, D3D_DRIVER_TYPE_HARDWARE, nullptr, D3D11_CREATE_DEVICE_BGRA_SUPPORT,
                                 nullptr, 0, D3D11_SDK_VERSION, &d3d, nullptr, nullptr);
  if (SUCCEEDED(hr)) hr = d3d->QueryInterface(IID_PPV_ARGS(&dxgi));
  if (SUCCEEDED(hr)) hr = D2D1CreateFactory(D2D1_FACTORY_TYPE_SINGLE_THREADED, &factory);
  if (SUCCEEDED(hr)) hr = factory->CreateDevice(dxgi, &device);
  if (SUCCEEDED(hr)) hr = device->CreateDeviceContext(D2D1_DEVICE_CONTEXT_OPTIONS_NONE, &context);
  // A context without SVG support is fully made before it fails here with E_NOINTERFACE, which is
  // why the last test of the file can count a context for each failed attempt.
  if (SUCCEEDED(hr)) hr = context->QueryInterface(IID_PPV_ARGS(out));
  // The interface in *out holds its own reference, so the objects it was made from can be let go
  // here, on success and on failure alike.
  SafeRelease(context);
  SafeRelease(device);
  SafeRelease(factory);
  SafeRelease(dxgi);
  SafeRelease(d3d);
  return hr;
}

// Looks the resource up in the running executable, as the null module says. The caller must
// release the stream it gets; null means that no such resource was found.
IStream* ResourceStream(const wchar_t* type, int id) {
  HRSRC r = FindResourceW(nullptr, MAKEINTRESOURCEW(id), type);
  if (!r) return nullptr;
  const void* p = LockResource(LoadResource(nullptr, r));
  return SHCreateMemStream(static_cast<const BYTE*>(p), SizeofResource(nullptr, r));
}

// B8G8R8A8 premultiplied pixels of the SVG resource rendered at w x h, or empty.
std::vector<uint32_t> RenderSvg(ID2D1DeviceContext5* ctx, int id, UINT w, UINT h, HRESULT* result) {
  std::vector<uint32_t> pixels;
  IStream* stream = ResourceStream(L"SVG", id);
  ID2D1Bitmap1* target = nullptr;
  ID2D1Bitmap1* cpu = nullptr;
  ID2D1SvgDocument* doc = nullptr;
  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  // A missing resource is turned into E_FAIL before any Direct2D call, so the caller sees one kind
  // of result for every way this can go wrong.
  HRESULT hr = stream ? ctx->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, &props, &target) : E_FAIL;
  if (SUCCEEDED(hr)) {
    ctx->SetTarget(target);
    ctx->SetTransform(D2D1::Matrix3x2F::Identity());
    // The result is kept apart from hr so that a document that fails to parse still leaves
    // BeginDraw and EndDraw paired and the target unset.
    HRESULT created = ctx->CreateSvgDocument(stream, D2D1::SizeF(float(w), float(h)), &doc);
    ctx->BeginDraw();
    // A new bitmap has no defined content, so clearing to transparent is what makes pixels outside
    // the shapes read as 0.
    ctx->Clear(D2D1::ColorF(0, 0, 0, 0));
    if (SUCCEEDED(created)) ctx->DrawSvgDocument(doc);
    HRESULT ended = ctx->EndDraw();
    // The context holds a reference to its target; dropping it here lets the release at the end
    // free the bitmap and leaves the context ready for the next call.
    ctx->SetTarget(nullptr);
    // A failure to make the document comes first, since the drawing can end with success when
    // nothing was drawn.
    hr = FAILED(created) ? created : ended;
  }
  if (SUCCEEDED(hr)) {
    // Only the options change; size, format and alpha mode must match the target for the copy
    // below. CPU_READ has to come with CANNOT_DRAW, and the failure test checks that it is refused
    // alone.
    props.bitmapOptions = D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
    hr = ctx->CreateBitmap(D2D1::SizeU(w, h), nullptr, 0, &props, &cpu);
  }
  // A target bitmap cannot be mapped, so its pixels reach the CPU through this second bitmap.
  if (SUCCEEDED(hr)) hr = cpu->CopyFromBitmap(nullptr, target, nullptr);
  D2D1_MAPPED_RECT mapped{};
  if (SUCCEEDED(hr)) hr = cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped);
  if (SUCCEEDED(hr)) {
    for (UINT y = 0; y < h; ++y) {
      // The pitch is the byte distance between rows and may exceed the pixels' own w * 4 bytes,
      // for example 96 at w = 24. Copying row by row leaves any padding out, so the result has
      // exactly w * h entries.
      const auto* row = reinterpret_cast<const uint32_t*>(mapped.bits + static_cast<size_t>(y) * mapped.pitch);
      pixels.insert(pixels.end(), row, row + w);
    }
    cpu->Unmap();
  }
  SafeRelease(doc);
  SafeRelease(cpu);
  SafeRelease(target);
  SafeRelease(stream);
  *result = hr;
  return pixels;
}

// A variable that is set but empty counts as unset, and the pictures then go to the tests'
// temporary directory.
std::string CaptureDir() {
  const char* keep = std::getenv("PRESSORA_CAPTURE_DIR");
  return keep && *keep ? std::string(keep) : testenv::TempDir();
}

// Writes premultiplied pixels composed over white as a PNG, for looking at.
void WritePicture(const std::vector<uint32_t>& px, int w, int h, const std::string& name) {
  pl::Surface s;
  s.Resize(w, h);
  for (int i = 0; i < w * h; ++i) {
    // The alpha sits in the top byte of each pixel. The shifts 16, 8 and 0 below then take red,
    // green and blue in the order in which the surface stores its three bytes.
    uint32_t p = px[static_cast<size_t>(i)], a = p >> 24;
    for (int c = 0; c < 3; ++c) {
      uint32_t v = (p >> (16 - 8 * c)) & 0xFF;
      // The colour is already multiplied by its alpha, so only the white showing through is added.
      // With a = 128 that is 127, and a full channel of 128 becomes 255; a premultiplied channel
      // is at most a, so the sum fits a byte.
      s.pixels[static_cast<size_t>(i) * 3 + c] = static_cast<uint8_t>(v + (255 * (255 - a) + 127) / 255);
    }
  }
  std::string path = CaptureDir() + "/" + name;
  std::wstring wpath(path.begin(), path.end());
  ASSERT_TRUE(pl::WriteSurfacePng(s, wpath.c_str()));
}

TEST(SvgRender, IconAtThreeSizesPutsItsShapesWhereTheViewBoxSays) {
  ID2D1DeviceContext5* ctx = nullptr;
  ASSERT_EQ(MakeContext(&ctx), S_OK);
  // Probes in view-box units (the icon is 32 x 32): a filled dot centre, a bar, an empty corner.
  struct Probe {
    double x, y;
    // Blue comes first in memory, so a pixel read as a little-endian integer is 0xAARRGGBB. The
    // filled probes expect full opacity and the corners expect 0, colour and alpha both.
    uint32_t argb;
  } probes[] = {{11, 8, 0xFF1F6FB2u}, {21, 16, 0xFF1F6FB2u}, {14, 24, 0xFF1F6FB2u}, {1, 1, 0}, {30, 30, 0}};
  for (UINT size : {16u, 24u, 48u}) {
    // Starting from a failure means that S_OK below can only have been written by the call.
    HRESULT hr = E_FAIL;
    std::vector<uint32_t> px = RenderSvg(ctx, 1, size, size, &hr);
    ASSERT_EQ(hr, S_OK) << size;
    ASSERT_EQ(px.size(), size_t{size} * size);
    for (const Probe& p : probes) {
      // Scales a view-box point to the pixel that contains it by cutting off the fraction. At 24
      // px the probe 21,16 becomes 15.75,12 and so pixel 15,12; at 16 px it is 10,8.
      int x = static_cast<int>(p.x * size / 32), y = static_cast<int>(p.y * size / 32);
      EXPECT_EQ(px[static_cast<size_t>(y) * size + x], p.argb) << size << " px at " << x << "," << y;
    }
    // The middle bar runs from x = 5 to 27 at y = 16, left of its dot at x = 21.
    int row = 16 * static_cast<int>(size) / 32;
    // At 24 px this checks row 12 from x = 4 up to 11. Only the alpha has a lower bound, because a
    // thin bar may cover just part of a pixel row at the small sizes.
    for (int x = 6 * static_cast<int>(size) / 32; x < 16 * static_cast<int>(size) / 32; ++x)
      EXPECT_GT(px[static_cast<size_t>(row) * size + x] >> 24, 60u) << size << " px, bar at x " << x;
    WritePicture(px, static_cast<int>(size), static_cast<int>(size), "svg_" + std::to_string(size) + ".png");
  }
  ctx->Release();
}

// Compares a rendering that had to wait for the load with one made after it, pixel for pixel. At
// 32 x 32 a view-box unit is one pixel, so the two probes at the end index y * 32 + x directly.
TEST(SvgRender, AContextMadeWhileTheRendererLoadsAheadWaitsForItAndDrawsAsAfterwards) {
  // Each test runs in a process of its own: the renderer is not loaded yet, and its load starts
  // on a thread while the context is made at once.
  pl::PrepareSvgRendering();
  ID2D1DeviceContext5* ctx = nullptr;
  ASSERT_EQ(MakeContext(&ctx), S_OK);
  HRESULT hr = E_FAIL;
  const std::vector<uint32_t> first = RenderSvg(ctx, 1, 32, 32, &hr);
  ASSERT_EQ(hr, S_OK);
  pl::PrepareSvgRendering();  // once per process: nothing more
  const std::vector<uint32_t> again = RenderSvg(ctx, 1, 32, 32, &hr);
  ASSERT_EQ(hr, S_OK);
  EXPECT_EQ(first, again);
  EXPECT_EQ(first[8 * 32 + 11], 0xFF1F6FB2u);  // a filled dot
  EXPECT_EQ(first[1 * 32 + 1], 0u);            // the empty corner
  ctx->Release();
}

// Renders the icon at 32 x 32 with Direct2D, decodes the PNG with GDI+ and compares the two
// channel by channel, with room for differences in how the edges are smoothed.
TEST(SvgRender, MatchesThePngOfTheSameIconAtItsOwnSize) {
  ID2D1DeviceContext5* ctx = nullptr;
  ASSERT_EQ(MakeContext(&ctx), S_OK);
  HRESULT hr = E_FAIL;
  std::vector<uint32_t> svg = RenderSvg(ctx, 1, 32, 32, &hr);
  ASSERT_EQ(hr, S_OK);
  // The pixels are already copied into the vector, so the context is not needed for the
  // comparison.
  ctx->Release();
  Gdiplus::GdiplusStartupInput input;
  ULONG_PTR token = 0;
  ASSERT_EQ(Gdiplus::GdiplusStartup(&token, &input, nullptr), Gdiplus::Ok);
  {
    IStream* s = ResourceStream(L"PNG", 1);
    ASSERT_NE(s, nullptr);
    // The bitmap lives in an inner block so that its destructor runs before GdiplusShutdown, after
    // which no GDI+ object may be used. It holds its own reference to the stream, which is why s
    // can be released at once.
    Gdiplus::Bitmap png(s);
    s->Release();
    ASSERT_EQ(png.GetLastStatus(), Gdiplus::Ok);
    Gdiplus::BitmapData data;
    Gdiplus::Rect all(0, 0, 32, 32);
    // Asking for PARGB makes GDI+ hand out premultiplied pixels with the same byte order as the
    // SVG rendering; with plain ARGB the half-transparent edges would differ by design.
    ASSERT_EQ(png.LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data), Gdiplus::Ok);
    int far = 0;
    for (int y = 0; y < 32; ++y)
      for (int x = 0; x < 32; ++x) {
        // Stride counts bytes and the pointer counts pixels, hence the division by 4. A stride of
        // 128 gives 32 pixels for each row.
        uint32_t a = static_cast<const uint32_t*>(data.Scan0)[y * data.Stride / 4 + x];
        uint32_t b = svg[static_cast<size_t>(y) * 32 + x];
        // Counts channels and not pixels, so one pixel can add up to four. The limit below allows
        // fewer than 40 of the 32 * 32 * 4 = 4096 channels to be far off.
        for (int shift = 0; shift < 32; shift += 8)
          if (std::abs(int((a >> shift) & 0xFF) - int((b >> shift) & 0xFF)) > 48) ++far;
      }
    png.UnlockBits(&data);
    EXPECT_LT(far, 40) << "channels differing by more than 48 between the PNG and the SVG rendering";
  }
  Gdiplus::GdiplusShutdown(token);
}

TEST(SvgRender, FailuresAreReportedWhereTheToolkitLooksForThem) {
  ID2D1DeviceContext5* ctx = nullptr;
  ASSERT_EQ(MakeContext(&ctx), S_OK);
  ID2D1SvgDocument* doc = nullptr;
  const char notSvg[] = "this is not an svg document";
  // The length leaves out the terminating zero, so the stream holds just the text.
  IStream* bad = SHCreateMemStream(reinterpret_cast<const BYTE*>(notSvg), sizeof notSvg - 1);
  EXPECT_EQ(ctx->CreateSvgDocument(bad, D2D1::SizeF(16, 16), &doc), E_INVALIDARG);
  EXPECT_EQ(doc, nullptr);
  bad->Release();
  EXPECT_EQ(ctx->CreateSvgDocument(nullptr, D2D1::SizeF(16, 16), &doc), E_INVALIDARG);
  // Drawing without a target fails at EndDraw.
  ctx->BeginDraw();
  // Clear returns nothing; a drawing error is kept by the context and reported by EndDraw, which
  // is why only that result is checked.
  ctx->Clear(D2D1::ColorF(0, 0, 0, 0));
  EXPECT_EQ(ctx->EndDraw(), D2DERR_WRONG_STATE);
  // A CPU-readable bitmap cannot be a target and a target cannot be mapped.
  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  ID2D1Bitmap1* target = nullptr;
  ASSERT_EQ(ctx->CreateBitmap(D2D1::SizeU(4, 4), nullptr, 0, &props, &target), S_OK);
  D2D1_MAPPED_RECT mapped;
  EXPECT_EQ(target->Map(D2D1_MAP_OPTIONS_READ, &mapped), E_INVALIDARG);
  // CPU_READ without CANNOT_DRAW is refused even though nothing else changed since the bitmap
  // above was made.
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_CPU_READ;
  ID2D1Bitmap1* cpu = nullptr;
  EXPECT_EQ(ctx->CreateBitmap(D2D1::SizeU(4, 4), nullptr, 0, &props, &cpu), E_INVALIDARG);
  // Back to a plain target, so straight alpha is the only difference from the properties that
  // worked. Both refused calls leave cpu without a bitmap to release.
  props.pixelFormat.alphaMode = D2D1_ALPHA_MODE_STRAIGHT;
  props.bitmapOptions = D2D1_BITMAP_OPTIONS_TARGET;
  EXPECT_EQ(ctx->CreateBitmap(D2D1::SizeU(4, 4), nullptr, 0, &props, &cpu), E_INVALIDARG);
  target->Release();
  ctx->Release();
}

// A document made with an empty viewport (nothing of it can be seen) draws nothing, also when
// its shapes are filtered: the renderer is not asked to fill an empty viewport, where its
// filters would end the process. The same document with a viewport draws.
TEST(SvgRender, AnEmptyViewportDrawsNothingEvenThroughAFilter) {
  ID2D1DeviceContext5* ctx = nullptr;
  ASSERT_EQ(MakeContext(&ctx), S_OK);
  const char svg[] =
      "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"16\" height=\"16\"><defs><filter id=\"f\">"
      "<feGaussianBlur stdDeviation=\"1 3\"/><feMorphology radius=\"2\"/></filter></defs>"
      "<rect x=\"2\" y=\"2\" width=\"12\" height=\"12\" fill=\"red\" filter=\"url(#f)\"/></svg>";
  // A zero in one dimension is enough to make the viewport empty, so each is tried alone and both
  // together. The last case shows that the document itself draws and that the empty results come
  // from the viewport.
  const struct {
    D2D1_SIZE_F viewport;
    bool draws;
  } cases[] = {{{0, 0}, false}, {{0, 16}, false}, {{16, 0}, false}, {{16, 16}, true}};
  D2D1_BITMAP_PROPERTIES1 props = D2D1::BitmapProperties1(
      D2D1_BITMAP_OPTIONS_TARGET, D2D1::PixelFormat(DXGI_FORMAT_B8G8R8A8_UNORM, D2D1_ALPHA_MODE_PREMULTIPLIED));
  D2D1_BITMAP_PROPERTIES1 readable = props;
  readable.bitmapOptions = D2D1_BITMAP_OPTIONS_CPU_READ | D2D1_BITMAP_OPTIONS_CANNOT_DRAW;
  for (const auto& c : cases) {
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(svg), sizeof svg - 1);
    ID2D1Bitmap1 *target = nullptr, *cpu = nullptr;
    ID2D1SvgDocument* doc = nullptr;
    // The target stays 16 x 16 in every case, so the viewport given to the document is all that
    // varies.
    ASSERT_EQ(ctx->CreateBitmap(D2D1::SizeU(16, 16), nullptr, 0, &props, &target), S_OK);
    ASSERT_EQ(ctx->CreateSvgDocument(stream, c.viewport, &doc), S_OK);
    ctx->SetTarget(target);
    ctx->BeginDraw();
    ctx->Clear(D2D1::ColorF(0, 0, 0, 0));
    ctx->DrawSvgDocument(doc);
    EXPECT_EQ(ctx->EndDraw(), S_OK);
    ctx->SetTarget(nullptr);
    ASSERT_EQ(ctx->CreateBitmap(D2D1::SizeU(16, 16), nullptr, 0, &readable, &cpu), S_OK);
    ASSERT_EQ(cpu->CopyFromBitmap(nullptr, target, nullptr), S_OK);
    D2D1_MAPPED_RECT mapped{};
    ASSERT_EQ(cpu->Map(D2D1_MAP_OPTIONS_READ, &mapped), S_OK);
    // Counts pixels that are not fully zero. The filter decides how many there are and in what
    // shade, so only some or none is compared with the case.
    int inked = 0;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x)
        inked += reinterpret_cast<const uint32_t*>(mapped.bits + static_cast<size_t>(y) * mapped.pitch)[x] != 0;
    cpu->Unmap();
    EXPECT_EQ(inked > 0, c.draws) << c.viewport.width << " x " << c.viewport.height;
    SafeRelease(doc);
    SafeRelease(cpu);
    SafeRelease(target);
    SafeRelease(stream);
  }
  ctx->Release();
}

TEST(SvgRender, WithoutSvgSupportTheContextLacksTheFifthInterface) {
  // The switch affects contexts made later, so it must be off before MakeContext and is turned on
  // again below, where the same call then succeeds.
  pl::SetSvgDeviceContextSupport(false);
  ID2D1DeviceContext5* ctx = nullptr;
  int before = pl::GetD2DDeviceContextCount();
  EXPECT_EQ(MakeContext(&ctx), E_NOINTERFACE);
  EXPECT_EQ(ctx, nullptr);
  EXPECT_EQ(MakeContext(&ctx), E_NOINTERFACE);
  // Two more contexts after two failed calls show that the refusal is not remembered: both calls
  // went all the way to the interface query.
  EXPECT_EQ(pl::GetD2DDeviceContextCount(), before + 2) << "each attempt makes a context again";
  pl::SetSvgDeviceContextSupport(true);
  ASSERT_EQ(MakeContext(&ctx), S_OK);
  ctx->Release();
}

}  // namespace
