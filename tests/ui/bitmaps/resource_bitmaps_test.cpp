// PNG and SVG resources into GDI+ bitmaps: sizes, premultiplied pixels, the shared SVG device
// context, and every failing load leaving nothing held.
#include <gtest/gtest.h>

#include <cstring>

#include <pl/kernel.h>

#include "ui/bitmaps/resource_bitmaps.h"
#include "support/own_process.h"

namespace {

// The test executable is the image that holds data/bitmaps_test.rc.
HINSTANCE Self() { return GetModuleHandleW(nullptr); }

constexpr UINT kSettingsIcon = 111;  // SVG and PNG, view box 0 0 32 32
constexpr UINT kNotAPicture = 200;   // PNG resource of text bytes
constexpr UINT kEmpty = 201;         // PNG resource of 0 bytes
constexpr UINT kNotSvg = 202;        // SVG resource of text bytes
constexpr UINT kMissing = 999;

// The icon's top slider knob: a #1F6FB2 disc of radius 3.6 at (11, 8) of the 32-unit view box.
constexpr Gdiplus::ARGB kKnob = 0xFF1F6FB2u;

// GDI+ has to be running before a test builds any Gdiplus object, and one test here shuts it down,
// so SetUp calls Ensure each time and doesn't rely on the test before it. TearDown switches SVG
// support back on because that setting outlives the test object; it also runs when an ASSERT
// leaves a test early.
class ResourceBitmaps : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_TRUE(GdiplusStarter::Ensure().Started()); }
  void TearDown() override { pl::SetSvgDeviceContextSupport(true); }

  // The pixel at (x, y) of a bitmap as premultiplied 0xAARRGGBB.
  static Gdiplus::ARGB PixelOf(Gdiplus::Bitmap* bitmap, int x, int y) {
    Gdiplus::Rect all(0, 0, static_cast<INT>(bitmap->GetWidth()), static_cast<INT>(bitmap->GetHeight()));
    Gdiplus::BitmapData data;
    EXPECT_EQ(bitmap->LockBits(&all, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat32bppPARGB, &data), Gdiplus::Ok);
    // Stride is the signed byte distance between rows and can be larger than 4 x width, or
    // negative for a bottom-up bitmap. The row offset is therefore computed in ptrdiff_t and not
    // from the width.
    const auto* row = static_cast<const BYTE*>(data.Scan0) + static_cast<ptrdiff_t>(y) * data.Stride;
    Gdiplus::ARGB v = 0;
    // The four bytes lie in memory as blue, green, red, alpha, which a little-endian read turns
    // into 0xAARRGGBB. They are copied before UnlockBits, after which Scan0 may no longer be read.
    std::memcpy(&v, row + 4 * x, 4);
    bitmap->UnlockBits(&data);
    return v;
  }
};

// The module's GDI+ holder shuts GDI+ down when it goes (the module's detach) and a later Ensure
// starts it again.
TEST_F(ResourceBitmaps, TheStarterShutsGdiplusDownAndAnotherStartsItAgain) {
  // A new bitmap is built on each call, so its status tells whether GDI+ is running at that
  // moment.
  auto bitmapStatus = [] {
    Gdiplus::Bitmap bitmap(2, 2, Gdiplus::PixelFormat32bppPARGB);
    return bitmap.GetLastStatus();
  };
  ASSERT_NE(GdiplusStarter::Current(), nullptr);
  EXPECT_EQ(bitmapStatus(), Gdiplus::Ok);
  GdiplusStarter::ShutDown();
  EXPECT_EQ(GdiplusStarter::Current(), nullptr);
  EXPECT_EQ(bitmapStatus(), Gdiplus::GdiplusNotInitialized);
  GdiplusStarter::ShutDown();  // none held: nothing happens
  // The restart is part of the check, and it also leaves GDI+ running for whatever this process
  // does next.
  ASSERT_TRUE(GdiplusStarter::Ensure().Started());
  EXPECT_EQ(bitmapStatus(), Gdiplus::Ok);
}

TEST_F(ResourceBitmaps, SvgRendersAtTheAskedPixelSizeWithTheViewBoxScaledToIt) {
  struct Case {
    SIZE size;
  } cases[] = {{{16, 16}}, {{24, 24}}, {{48, 48}}, {{64, 32}}, {{7, 9}}};
  for (const Case& c : cases) {
    TGdiPlusBitmapSVGResource holder;
    ASSERT_TRUE(holder.Load(kSettingsIcon, c.size, Self())) << c.size.cx << "x" << c.size.cy;
    Gdiplus::Bitmap* b = holder.Get();
    ASSERT_NE(b, nullptr);
    EXPECT_EQ(b->GetWidth(), static_cast<UINT>(c.size.cx));
    EXPECT_EQ(b->GetHeight(), static_cast<UINT>(c.size.cy));
    EXPECT_EQ(b->GetPixelFormat(), Gdiplus::PixelFormat32bppPARGB);
    EXPECT_EQ(PixelOf(b, 0, 0), 0u) << "the corner is transparent black";
    // The knob is only looked up in square pictures of 16 pixels or more. There one factor scales
    // both axes, and the disc is large enough to cover the sampled pixel completely: at 16 its
    // radius is 1.8 pixels.
    if (c.size.cx >= 16 && c.size.cx == c.size.cy) {
      // Scales the knob's centre (11, 8) from 32 units to the picture, rounding down: (5, 4) at
      // 16, (8, 6) at 24 and (16, 12) at 48.
      const int x = c.size.cx * 11 / 32, y = c.size.cy * 8 / 32;
      EXPECT_EQ(PixelOf(b, x, y), kKnob) << c.size.cx;
    }
  }
}

TEST_F(ResourceBitmaps, OneDeviceContextServesEverySvgLoad) {
  TGdiPlusBitmapSVGResource a, b;
  ASSERT_TRUE(a.Load(kSettingsIcon, SIZE{16, 16}, Self()));
  // Read after the first load, which may itself have made the context. From here on the count must
  // stand still, whatever sizes or holders follow.
  const int made = pl::GetD2DDeviceContextCount();
  ASSERT_NE(SharedSvgDeviceContext(), nullptr);
  ASSERT_TRUE(b.Load(kSettingsIcon, SIZE{32, 32}, Self()));
  ASSERT_TRUE(a.Load(kSettingsIcon, SIZE{20, 20}, Self()));  // a second load on one holder
  EXPECT_EQ(pl::GetD2DDeviceContextCount(), made);
  EXPECT_EQ(a.Get()->GetWidth(), 20u);
}

TEST_F(ResourceBitmaps, SvgLoadsThatFailHoldNothing) {
  RUN_IN_OWN_PROCESS();  // the shared device context is made once
  // In a process of its own no earlier test has made the shared context, so the unchanged count
  // and the null pointer below really describe these failing loads.
  const int before = pl::GetD2DDeviceContextCount();
  struct Case {
    const char* what;
    UINT id;
    SIZE size;
  } cases[] = {
      {"zero width", kSettingsIcon, {0, 16}}, {"zero height", kSettingsIcon, {16, 0}},
      {"negative size", kSettingsIcon, {-4, 16}}, {"missing resource", kMissing, {16, 16}},
  };
  for (const Case& c : cases) {
    TGdiPlusBitmapSVGResource holder;
    EXPECT_FALSE(holder.Load(c.id, c.size, Self())) << c.what;
    EXPECT_EQ(holder.Get(), nullptr) << c.what;
  }
  // None of these needed the device context, so none was made.
  EXPECT_EQ(pl::GetD2DDeviceContextCount(), before);
  EXPECT_EQ(SharedSvgDeviceContext(), nullptr);

  // Kept out of the table because the resource exists and the size is valid: the expectation that
  // no context is made covers only the cases above.
  TGdiPlusBitmapSVGResource holder;
  EXPECT_FALSE(holder.Load(kNotSvg, SIZE{16, 16}, Self())) << "text that is no SVG";
  EXPECT_EQ(holder.Get(), nullptr);
}

TEST_F(ResourceBitmaps, WithoutSvgSupportEveryLoadFailsAndTriesTheContextAgain) {
  RUN_IN_OWN_PROCESS();  // the shared device context is made once
  // Support must go before the first load of this process. A context that had already been made
  // would be shared, and the load would succeed.
  pl::SetSvgDeviceContextSupport(false);
  TGdiPlusBitmapSVGResource holder;
  const int before = pl::GetD2DDeviceContextCount();
  EXPECT_FALSE(holder.Load(kSettingsIcon, SIZE{16, 16}, Self()));
  const int afterFirst = pl::GetD2DDeviceContextCount();
  // The counter goes up although the load fails, so it can show a further attempt by the second
  // load.
  EXPECT_GT(afterFirst, before);
  EXPECT_FALSE(holder.Load(kSettingsIcon, SIZE{16, 16}, Self()));
  EXPECT_GT(pl::GetD2DDeviceContextCount(), afterFirst) << "a failed creation is not remembered";
  EXPECT_EQ(SharedSvgDeviceContext(), nullptr);
  pl::SetSvgDeviceContextSupport(true);
  // The same holder recovers once support is back, so a failed load leaves no lasting state in it.
  EXPECT_TRUE(holder.Load(kSettingsIcon, SIZE{16, 16}, Self()));
}

TEST_F(ResourceBitmaps, PngDecodesAndDrawsAtSeveralSizes) {
  TGdiPlusBitmapResource holder;
  ASSERT_TRUE(holder.Load(kSettingsIcon, L"PNG", Self()));
  ASSERT_NE(holder.Block(), nullptr);
  Gdiplus::Bitmap* png = holder.Get();
  ASSERT_EQ(png->GetWidth(), 32u);
  ASSERT_EQ(png->GetHeight(), 32u);
  EXPECT_EQ(PixelOf(png, 11, 8), kKnob);
  for (int size : {16, 24, 48}) {
    Gdiplus::Bitmap target(size, size, Gdiplus::PixelFormat32bppPARGB);
    {
      // The inner scope ends the Graphics before the target's pixels are locked and read, so the
      // drawing is complete and the bitmap is no longer in use.
      Gdiplus::Graphics g(&target);
      ASSERT_EQ(g.DrawImage(png, 0, 0, size, size), Gdiplus::Ok);
    }
    EXPECT_EQ(PixelOf(&target, size * 11 / 32, size * 8 / 32), kKnob) << size;
    EXPECT_EQ(PixelOf(&target, 0, 0) >> 24, 0u) << size;
  }
}

TEST_F(ResourceBitmaps, PngLoadsThatFailHoldNoMemoryBlock) {
  // A baseline and not zero, because other blocks may be alive in the process.
  const size_t blocks = pl::GetLiveGlobalBlockCount();
  struct Case {
    const char* what;
    UINT id;
    const wchar_t* type;
  } cases[] = {
      {"missing", kMissing, L"PNG"},
      {"empty", kEmpty, L"PNG"},
      {"not a picture", kNotAPicture, L"PNG"},
      {"wrong type", kSettingsIcon, L"GIF"},
  };
  // The checks run while the holder is still alive. A block left behind by a failed load would
  // show here, before the destructor could release it.
  for (const Case& c : cases) {
    TGdiPlusBitmapResource holder;
    EXPECT_FALSE(holder.Load(c.id, c.type, Self())) << c.what;
    EXPECT_EQ(holder.Block(), nullptr) << c.what;
    EXPECT_EQ(pl::GetLiveGlobalBlockCount(), blocks) << c.what;
  }
}

TEST_F(ResourceBitmaps, ASecondPngLoadFreesTheFirstBlockAndTheDestructorTheLast) {
  const size_t blocks = pl::GetLiveGlobalBlockCount();
  {
    TGdiPlusBitmapResource holder;
    ASSERT_TRUE(holder.Load(kSettingsIcon, L"PNG", Self()));
    const HGLOBAL first = holder.Block();
    // GlobalFlags keeps the lock count in its low byte, which GMEM_LOCKCOUNT masks out.
    EXPECT_GE(GlobalFlags(first) & GMEM_LOCKCOUNT, 1u) << "the block stays locked for the bitmap";
    ASSERT_TRUE(holder.Load(kSettingsIcon, L"PNG", Self()));
    EXPECT_NE(holder.Block(), first);
    // GlobalFlags answers GMEM_INVALID_HANDLE for a handle that has been freed, which shows that
    // the second load released the first block.
    EXPECT_EQ(GlobalFlags(first), GMEM_INVALID_HANDLE);
    EXPECT_EQ(pl::GetLiveGlobalBlockCount(), blocks + 1);
    // A failing load also gives up what the holder had: the count falls from blocks + 1 to blocks,
    // and the earlier picture is not kept.
    EXPECT_FALSE(holder.Load(kMissing, L"PNG", Self()));
    EXPECT_EQ(pl::GetLiveGlobalBlockCount(), blocks);
    ASSERT_TRUE(holder.Load(MAKEINTRESOURCEW(kSettingsIcon), L"png", Self())) << "types match without case";
  }
  EXPECT_EQ(pl::GetLiveGlobalBlockCount(), blocks);
}

TEST_F(ResourceBitmaps, ATakenBitmapBelongsToTheCaller) {
  TGdiPlusBitmapSVGResource holder;
  ASSERT_TRUE(holder.Load(kSettingsIcon, SIZE{12, 12}, Self()));
  // Take empties the holder, so the bitmap has one owner and the delete below cannot collide with
  // the holder's destructor.
  Gdiplus::Bitmap* taken = holder.Take();
  EXPECT_EQ(holder.Get(), nullptr);
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->GetWidth(), 12u);
  delete taken;
}

}  // namespace
