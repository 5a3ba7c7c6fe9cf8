// Child panes: drawers sorted into eight layers by z-order key, the dirty rectangles as layout,
// invalidation, new data and scrolling change them, what DrawBlock hands each drawer, cached
// layers composed onto layer 0 and blitted to the screen (as pixels), the ring of a pane that
// follows live data, scrolling of the cached bitmaps, a cache bitmap that cannot be made, and
// the frame.
#include <gtest/gtest.h>

#include "foundation/xorv.h"
#include "tracedraw/comref.h"
#include "tracedraw/graticule.h"
#include "tracedraw_support.h"

namespace {

using namespace KymarDraw;
using tracetest::Canvas;
using tracetest::PaintDrawer;
using tracetest::PaneStandIn;

constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kBlue = RGB(0, 0, 255);
constexpr COLORREF kGreen = RGB(0, 160, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);

class ChildPaneTest : public ::testing::Test {
 protected:
  void SetUp() override { pane_ = ComRef<ChildPaneBase>::Share(new ChildPaneBase(0, &owner_)); }
  // A drawer made for the test and added to the pane (the pane takes its reference).
  PaintDrawer* Add(LONG key, COLORREF colour, DWORD flags = 0, LONG extent = 0) {
    auto* d = new PaintDrawer(key, colour, extent);
    d->AddRef();
    pane_->AddDrawer(flags, d, 255);
    d->Release();
    return d;
  }
  void Layout(const owl::TRect& rect) { ASSERT_EQ(pane_->SetLayout(0, {0, 0}, rect), S_OK); }
  // One full paint of the block [first, first + width) at the pane's left, as the data pane does it.
  void Paint(Canvas& canvas, LONGLONG first = 0, LONG flags = kPaintCaching | kPaintAlways) {
    const owl::TRect& r = pane_->Rect;
    int left = 0, right = 0;
    pane_->UpdateColumns(nullptr, flags, left, right, &canvas.dc());
    pane_->DrawBlock(&canvas.dc(), first, first + r.Width(), {first, 1}, r.left, r, flags, nullptr, nullptr,
                     tracetest::AllLayers());
    pane_->EndPaint(0);
    pane_->BlitCachedLayers(canvas.dc(), owner_.ringOffset, false);
  }

  PaneStandIn owner_;
  ComRef<ChildPaneBase> pane_;
};

TEST_F(ChildPaneTest, DrawersLandInTheLayerOfTheirKeyAndEqualKeysKeepTheirOrder) {
  Layout({0, 0, 50, 20});
  const LONG keys[] = {0x401, 0x201, 1, 0xFF, 0x201, 0, 0x7FF};
  std::vector<PaintDrawer*> added;
  for (LONG k : keys) added.push_back(Add(k, kRed));
  // Sorted by key, the two 0x201 drawers in the order they came.
  const PaintDrawer* expected[] = {added[5], added[2], added[3], added[1], added[4], added[0], added[6]};
  ASSERT_EQ(pane_->DrawerCount(), 7u);
  for (uint32_t i = 0; i < 7; ++i) EXPECT_EQ(pane_->DrawerAt(i), expected[i]) << i;
  struct Range {
    int layer;
    LONG first, end;
  } ranges[] = {{0, 0, 3}, {1, -1, -1}, {2, 3, 5}, {3, -1, -1}, {4, 5, 6}, {5, -1, -1}, {6, -1, -1}, {7, 6, 7}};
  for (const Range& r : ranges) {
    EXPECT_EQ(pane_->Layer(r.layer).FirstDrawer, r.first) << "layer " << r.layer;
    EXPECT_EQ(pane_->Layer(r.layer).EndDrawer, r.end) << "layer " << r.layer;
  }
  // Removing by drawer key, then by extent flag, keeps the ranges in step.
  const LONGLONG key = MakeChannelKey(3, kChannelOfRecord);
  added[1]->SetDrawerKey(key);
  pane_->RemoveDrawers(0, key);
  EXPECT_EQ(pane_->DrawerCount(), 6u);
  EXPECT_EQ(pane_->Layer(2).FirstDrawer, 3);
  EXPECT_EQ(pane_->Layer(2).EndDrawer, 4);
  pane_->RemoveDrawers(0, kNoDrawerKey);
  EXPECT_EQ(pane_->DrawerCount(), 0u);
  EXPECT_EQ(pane_->Layer(0).FirstDrawer, -1);
}

TEST_F(ChildPaneTest, OnlyDrawersAddedWithTheCacheFlagMakeTheirLayerCached) {
  Add(0x201, kRed);
  Add(0x401, kRed, 0x80000000u);
  Add(0x701, kRed, 0x80000000u | 0x08000000u);
  Layout({0, 0, 40, 10});
  EXPECT_TRUE(pane_->Layer(0).Flags & kLayerCached) << "layer 0 follows the owner's caching";
  EXPECT_FALSE(pane_->Layer(0).Flags & kLayerTransparent);
  EXPECT_FALSE(pane_->Layer(2).Flags & kLayerCached);
  EXPECT_TRUE(pane_->Layer(4).Flags & kLayerCached);
  EXPECT_TRUE(pane_->Layer(4).Flags & kLayerTransparent);
  EXPECT_TRUE(pane_->Layer(7).Flags & kLayerOverlay);
  ASSERT_TRUE(pane_->Layer(4).Cache);
  EXPECT_EQ(pane_->Layer(4).Cache->Width(), 40);
  EXPECT_FALSE(pane_->Layer(2).Cache);
}

TEST_F(ChildPaneTest, DirtyRectanglesGrowAndClearAsThePaneIsUsed) {
  Add(1, kRed);
  Add(0x201, kRed);
  Layout({10, 5, 110, 25});
  for (int i = 0; i < kLayerCount; ++i) {
    EXPECT_EQ(pane_->Layer(i).DirtyRect, owl::TRect(10, 5, 110, 25)) << "after layout, layer " << i;
    EXPECT_TRUE(pane_->Layer(i).Flags & kLayerDirty);
  }
  auto dirty = [&](int i) { return (pane_->Layer(i).Flags & kLayerDirty) != 0; };
  pane_->EndPaint(0x40000000u);
  for (int i = 0; i < kLayerCount; ++i) {
    EXPECT_TRUE(pane_->Layer(i).DirtyRect.IsNull()) << i;
    EXPECT_FALSE(dirty(i)) << i;
  }
  // Columns invalidated by the data pane: layers 0 and 5 dirty, every layer's rectangle grows.
  owner_.invalidated.clear();
  pane_->InvalidateColumns(20, 30);
  ASSERT_EQ(owner_.invalidated.size(), 1u);
  EXPECT_EQ(owner_.invalidated[0], owl::TRect(20, 5, 30, 25));
  for (int i = 0; i < kLayerCount; ++i) {
    EXPECT_EQ(pane_->Layer(i).DirtyRect, owl::TRect(20, 5, 30, 25)) << i;
    EXPECT_EQ(dirty(i), i == 0 || i == 5) << i;
  }
  // New data dirty layers 0, 2 and 3 and widen everything to the union.
  pane_->MarkLayersDirty(40, 50, 2, 4, true);
  for (int i = 0; i < kLayerCount; ++i) {
    EXPECT_EQ(pane_->Layer(i).DirtyRect, owl::TRect(20, 5, 50, 25)) << i;
    EXPECT_EQ(dirty(i), i == 0 || i == 2 || i == 3 || i == 5) << i;
  }
  // An empty column range changes nothing but the flags.
  pane_->MarkLayersDirty(60, 60, 6, 7, false);
  EXPECT_EQ(pane_->Layer(6).DirtyRect, owl::TRect(20, 5, 50, 25));
  EXPECT_TRUE(dirty(6));
  // Scrolling by 15 moves the dirty part and adds the uncovered strip at the left.
  pane_->EndPaint(0x40000000u);
  pane_->InvalidateColumns(90, 100);
  pane_->ScrollCached(15, true);
  EXPECT_EQ(pane_->Layer(0).DirtyRect, owl::TRect(10, 5, 110, 25)) << "[10, 25) joined with [105, 110) spans all";
  pane_->EndPaint(0x40000000u);
  pane_->InvalidateColumns(90, 100);
  pane_->ScrollCached(-15, true);
  EXPECT_EQ(pane_->Layer(0).DirtyRect, owl::TRect(75, 5, 110, 25)) << "moved to [75, 85) and the strip [95, 110)";
  // A layout pending at the data pane is handed back to it.
  owner_.layoutPending = true;
  pane_->MarkAllLayersDirty();
  EXPECT_EQ(owner_.childrenInvalidated, 1);
  EXPECT_FALSE(owner_.layoutPending);
}

TEST_F(ChildPaneTest, NewDataDirtyTheColumnsFromTheValidEndAndScrollWhenFollowing) {
  Add(1, kRed);
  Layout({0, 0, 100, 20});
  pane_->EndPaint(0x40000000u);
  owner_.columnOrigin = 10;
  owner_.firstVisible = 0;
  owner_.invalidated.clear();
  // No drawer knows a valid end: the new columns end at x = 60 + 10 - 1 = 69, from where
  // layers 0, 2 and 3 are dirty; with caching the pane is invalidated.
  pane_->OnNewData(50, 10, 0);
  for (int i = 0; i < kLayerCount; ++i) EXPECT_EQ(pane_->Layer(i).DirtyRect, owl::TRect(69, 0, 100, 20)) << i;
  EXPECT_TRUE(pane_->Layer(2).Flags & kLayerDirty);
  EXPECT_FALSE(pane_->Layer(1).Flags & kLayerDirty);
  ASSERT_EQ(owner_.invalidated.size(), 1u);
  EXPECT_EQ(owner_.invalidated.back(), owl::TRect(0, 0, 100, 20));
  // Following the latest data the cached layers scroll by the new count (not the window).
  pane_->EndPaint(0x40000000u);
  owner_.following = true;
  pane_->OnNewData(50, 10, 0);
  EXPECT_EQ(pane_->Layer(0).DirtyRect, owl::TRect(0, 0, 100, 20)) << "[79, 100) and the strip [0, 10)";
  EXPECT_EQ(pane_->Layer(2).DirtyRect, owl::TRect(69, 0, 100, 20)) << "a layer without drawers does not scroll";
  EXPECT_TRUE(owner_.scrolled.empty());
  // Without caching the window scrolls and the part left of the new data is invalidated.
  owner_.caching = false;
  owner_.invalidated.clear();
  pane_->OnNewData(60, 5, 0);
  ASSERT_EQ(owner_.scrolled.size(), 1u);
  EXPECT_EQ(owner_.scrolled[0].dx, 5);
  ASSERT_EQ(owner_.invalidated.size(), 1u);
  EXPECT_EQ(owner_.invalidated[0], owl::TRect(0, 0, 74, 20));
}

TEST_F(ChildPaneTest, DrawBlockHandsTheDrawersTheirClipAndSkipsWhatNeedsNoDrawing) {
  owner_.caching = false;
  Layout({0, 10, 100, 30});
  PaintDrawer* any = Add(0x201, kRed);
  PaintDrawer* needsClip = Add(0x202, kBlue, kExtentNeedsClip);
  PaintDrawer* upper = Add(0x401, kGreen);
  upper->bottom = 5;
  any->leftMargin = 1;
  Canvas canvas(120, 40);
  pane_->EndPaint(0x40000000u);
  pane_->MarkLayersDirty(20, 40, 2, 3, false);  // layers 1 to 7 grow, only layer 2 is dirty
  // An update wholly right of the dirty columns: a zero-width clip at their right edge.
  pane_->DrawBlock(&canvas.dc(), 0, 100, {0, 1}, 0, owl::TRect(60, 10, 80, 30), kPaintAlways, nullptr, nullptr,
                   tracetest::AllLayers());
  ASSERT_EQ(any->calls.size(), 1u) << "its left margin gives it one column to draw";
  EXPECT_EQ(any->calls[0].clip, owl::TRect(40, 0, 40, 20)) << "y relative to the pane's top";
  EXPECT_EQ(any->calls[0].x, 39);
  EXPECT_TRUE(needsClip->calls.empty()) << "a drawer that needs a clip is skipped";
  EXPECT_TRUE(upper->calls.empty()) << "no margin: nothing to draw in a zero-width clip";
  // A layer whose dirty rectangle is empty is not drawn and its flag goes.
  pane_->EndPaint(0x40000000u);
  pane_->Layer(2).Flags |= kLayerDirty;
  pane_->DrawBlock(&canvas.dc(), 0, 100, {0, 1}, 0, owl::TRect(0, 10, 100, 30), kPaintAlways, nullptr, nullptr,
                   tracetest::AllLayers());
  EXPECT_EQ(any->calls.size(), 1u);
  EXPECT_FALSE(pane_->Layer(2).Flags & kLayerDirty);
  // A drawer with a left margin sees its columns from further left, its block shifted alike.
  pane_->MarkLayersDirty(30, 50, 2, 3, true);
  pane_->DrawBlock(&canvas.dc(), 100, 200, {5, 1}, 0, owl::TRect(0, 10, 100, 30), kPaintAlways, nullptr, nullptr,
                   tracetest::AllLayers());
  ASSERT_EQ(any->calls.size(), 2u);
  EXPECT_EQ(any->calls[1].first, 129);
  EXPECT_EQ(any->calls[1].end, 150);
  EXPECT_EQ(any->calls[1].position.column, 34);
  EXPECT_EQ(any->calls[1].x, 29);
  // Drawn straight to the window at the pane's rows over the clip [30, 50): the second drawer
  // of layer 2 over the first, layer 4's green over the top five rows.
  EXPECT_EQ(canvas.At(30, 20), kBlue);
  EXPECT_EQ(canvas.At(49, 29), kBlue);
  EXPECT_EQ(canvas.At(30, 12), kGreen);
  EXPECT_EQ(canvas.At(29, 20), kWhite);
  EXPECT_EQ(canvas.At(50, 20), kWhite);
  EXPECT_EQ(canvas.At(35, 9), kWhite) << "nothing above the pane";
}

TEST_F(ChildPaneTest, CachedLayersAreComposedOntoLayerZeroAndBlittedAsOnePicture) {
  Layout({10, 4, 70, 24});
  Add(1, kBlue);                                        // layer 0, cached with the pane
  PaintDrawer* stripe = Add(0x401, kRed, 0x80000000u);  // layer 4, cached and transparent
  stripe->top = 5;
  stripe->bottom = 8;
  PaintDrawer* trace = Add(0x201, kGreen);              // layer 2, drawn into layer 0's bitmap
  trace->top = 12;
  trace->bottom = 14;
  Layout({10, 4, 70, 24});  // the cached layer gets its bitmap
  Canvas canvas(80, 30);
  Paint(canvas);
  EXPECT_EQ(canvas.At(10, 4), kBlue);
  EXPECT_EQ(canvas.At(69, 23), kBlue);
  EXPECT_EQ(canvas.At(30, 4 + 6), kRed) << "the cached layer's stripe";
  EXPECT_EQ(canvas.At(30, 4 + 12), kGreen) << "the uncached layer";
  EXPECT_EQ(canvas.At(30, 4 + 9), kBlue) << "white in the transparent layer lets layer 0 through";
  EXPECT_EQ(canvas.At(9, 10), kWhite);
  EXPECT_EQ(canvas.At(70, 10), kWhite);
  EXPECT_EQ(canvas.At(40, 3), kWhite);
  // Only dirty columns are drawn again; the rest comes from the bitmaps.
  const size_t calls = stripe->calls.size();
  pane_->InvalidateColumns(20, 30);
  canvas.Clear();
  Paint(canvas);
  EXPECT_EQ(stripe->calls.size(), calls) << "layer 4 was not marked dirty: it is composed, not drawn";
  EXPECT_EQ(canvas.At(25, 4 + 6), kRed);
  EXPECT_EQ(canvas.At(60, 4 + 6), kRed);
  EXPECT_EQ(canvas.At(60, 4 + 12), kGreen);
  canvas.Save("composition");
}

TEST_F(ChildPaneTest, AFollowingPaneDrawsIntoItsBitmapsAsARing) {
  // Pane width 40, ring offset 15: column c of the block lies at (c - first + 15) mod 40.
  Layout({0, 0, 40, 10});
  PaintDrawer* d = Add(1, kBlue);
  d->columnColours = true;
  PaintDrawer* marks = Add(0x401, kRed, 0x80000000u);  // a cached layer over the bottom rows
  marks->top = 8;
  Layout({0, 0, 40, 10});
  owner_.autoFollow = owner_.following = true;
  owner_.ringOffset = 15;
  Canvas canvas(40, 10);
  Paint(canvas, 100);
  ASSERT_EQ(d->calls.size(), 2u) << "the block is split at the ring's end";
  EXPECT_EQ(d->calls[0].x, 15);
  EXPECT_EQ(d->calls[0].clip, owl::TRect(15, 0, 40, 10));
  EXPECT_EQ(d->calls[1].x, 0);
  EXPECT_EQ(d->calls[1].position.column, 125);
  ASSERT_EQ(marks->calls.size(), 2u) << "the cached layer is split the same way";
  for (int c = 100; c < 140; ++c) {
    const int x = (c - 100 + 15) % 40;
    EXPECT_EQ(canvas.At(x, 5), RGB(c % 256, 100, 50)) << "column " << c << " at x " << x;
    EXPECT_EQ(canvas.At(x, 9), kRed) << "composed at the same place, x " << x;
  }
  // The ring line goes into the bitmap at the ring offset.
  pane_->BlitCachedLayers(canvas.dc(), 15, true);
  EXPECT_EQ(canvas.At(15, 3), RGB(0, 0, 0));
  canvas.Save("ring");
}

TEST_F(ChildPaneTest, AnOverlayLayerIsBlendedOverThePictureInsideItsRectangle) {
  Layout({0, 0, 40, 10});
  Add(1, RGB(0, 0, 200));
  auto* overlay = new PaintDrawer(0x701, RGB(200, 0, 0));
  overlay->AddRef();
  pane_->AddDrawer(0x80000000u | 0x08000000u, overlay, 128);
  overlay->Release();
  Layout({0, 0, 40, 10});
  pane_->Layer(7).OverlayRect = std::make_unique<owl::TRect>(10, 0, 20, 10);
  Canvas canvas(40, 10);
  Paint(canvas);
  const COLORREF mixed = canvas.At(15, 5);
  EXPECT_NEAR(GetRValue(mixed), 100, 2) << "half of the overlay's red";
  EXPECT_NEAR(GetBValue(mixed), 100, 2) << "half of layer 0's blue";
  EXPECT_EQ(canvas.At(5, 5), RGB(0, 0, 200)) << "outside the overlay's rectangle";
  EXPECT_EQ(canvas.At(25, 5), RGB(0, 0, 200));
}

TEST_F(ChildPaneTest, ScrollingMovesTheCachedBitmapAndRedrawsTheUncoveredStrip) {
  Layout({0, 0, 30, 6});
  PaintDrawer* d = Add(1, kBlue);
  d->columnColours = true;
  Canvas canvas(30, 6);
  Paint(canvas, 0);
  pane_->ScrollCached(10, true);
  EXPECT_EQ(pane_->Layer(0).DirtyRect, owl::TRect(0, 0, 10, 6));
  d->calls.clear();
  Paint(canvas, 0);
  ASSERT_EQ(d->calls.size(), 1u);
  EXPECT_EQ(d->calls[0].clip, owl::TRect(0, 0, 10, 6)) << "only the strip is drawn";
  for (int x = 10; x < 30; ++x) EXPECT_EQ(canvas.At(x, 2), RGB(x - 10, 100, 50)) << "moved right by 10, x " << x;
  for (int x = 0; x < 10; ++x) EXPECT_EQ(canvas.At(x, 2), RGB(x, 100, 50));
}

TEST_F(ChildPaneTest, AScreenBitmapThatCannotBeMadeIsReportedAndThePaneDrawsWithoutCaches) {
  // 9000 x 8000 pixels is more than the display allows for one bitmap.
  HRESULT hr = S_OK;
  EXPECT_NO_THROW(hr = pane_->SetLayout(0, {0, 0}, owl::TRect(0, 0, 9000, 8000)));
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_FALSE(pane_->Layer(0).Flags & kLayerCached);
  EXPECT_FALSE(pane_->Layer(0).Cache);
  EXPECT_THROW(ScreenBitMapDC(9000, 8000), XORV);
  // A later layout of a size that fits caches again.
  EXPECT_EQ(pane_->SetLayout(0, {0, 0}, owl::TRect(0, 0, 20, 10)), S_OK);
  EXPECT_TRUE(pane_->Layer(0).Cache);
  // Drawing after the failed layout goes straight to the window.
  pane_->SetLayout(0, {0, 0}, owl::TRect(0, 0, 9000, 8000));
  Add(1, kBlue);  // placed in the pane as it is now
  Canvas canvas(30, 12);
  pane_->DrawBlock(&canvas.dc(), 0, 9000, {0, 1}, 0, owl::TRect(0, 0, 30, 12), kPaintCaching | kPaintAlways, nullptr,
                   nullptr, tracetest::AllLayers());
  EXPECT_EQ(canvas.At(5, 5), kBlue);
}

TEST_F(ChildPaneTest, APaneWithoutWidthMakesNoBitmapAndBlitsNothing) {
  Add(1, kBlue);
  Layout({10, 0, 10, 20});
  ASSERT_TRUE(pane_->Layer(0).Cache);
  EXPECT_EQ(pane_->Layer(0).Cache->Bitmap(), nullptr);
  Canvas canvas(20, 20, kGreen);
  pane_->EndPaint(0x40000000u);
  pane_->BlitCachedLayers(canvas.dc(), 0, true);
  EXPECT_EQ(canvas.CountColour(kGreen, {0, 0, 20, 20}), 400);
}

TEST_F(ChildPaneTest, TheFrameIsAOnePixelGreyRingOutsideThePane) {
  Layout({5, 5, 15, 10});
  Canvas canvas(20, 16);
  pane_->DrawFrame(canvas.dc());
  const COLORREF grey = RGB(195, 195, 195);
  EXPECT_EQ(canvas.At(4, 4), grey);
  EXPECT_EQ(canvas.At(15, 10), grey);
  EXPECT_EQ(canvas.At(10, 4), grey);
  EXPECT_EQ(canvas.At(4, 8), grey);
  EXPECT_EQ(canvas.CountColour(grey, {0, 0, 20, 16}), 2 * 12 + 2 * 5);
  EXPECT_EQ(canvas.At(5, 5), kWhite);
}

TEST_F(ChildPaneTest, APrintedFrameIsALeftAndABottomEdgeOutsideTheBorders) {
  Layout({5, 5, 15, 10});
  owner_.style = kPanePrinting;
  Canvas canvas(20, 16);
  pane_->DrawFrame(canvas.dc());
  EXPECT_EQ(canvas.At(4, 8), RGB(0, 0, 0)) << "the left edge, one border out";
  EXPECT_EQ(canvas.At(10, 11), RGB(0, 0, 0)) << "the bottom edge";
  EXPECT_EQ(canvas.At(10, 4), kWhite) << "no top edge";
  EXPECT_EQ(canvas.At(16, 8), kWhite) << "no right edge";
  // A pane without a channel prints no frame.
  auto scale = ComRef<ChildPaneBase>::Share(new ChildPaneBase(-1, &owner_));
  scale->SetLayout(0, {0, 0}, owl::TRect(5, 5, 15, 10));
  canvas.Clear();
  scale->DrawFrame(canvas.dc());
  EXPECT_EQ(canvas.CountColour(RGB(0, 0, 0), {0, 0, 20, 16}), 0);
}

TEST_F(ChildPaneTest, ACopyHoldsClonesOfTheDrawersForPrinting) {
  auto* grid = new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0, kWhite);
  grid->AddRef();
  pane_->AddDrawer(0, grid, 255);
  grid->Release();
  Add(0x201, kRed);
  Layout({0, 0, 40, 20});
  auto copy = ComRef<ChildPaneBase>::Share(new ChildPaneBase(*pane_.get()));
  EXPECT_EQ(copy->Owner(), nullptr);
  ASSERT_EQ(copy->DrawerCount(), 2u);
  EXPECT_NE(copy->DrawerAt(0), pane_->DrawerAt(0));
  EXPECT_NE(dynamic_cast<MetafileGraticuleDrawer*>(copy->DrawerAt(0)), nullptr)
      << "the grid's copy for printing draws with pens";
  EXPECT_TRUE(copy->CacheRect().IsNull());
  EXPECT_EQ(copy->Rect, owl::TRect(0, 0, 40, 20));
}

}  // namespace

namespace {

TEST(ChildPaneObjects, APaneAndItsDrawersLeaveNoGdiObjectsBehind) {
  using namespace KymarDraw;
  tracetest::Canvas canvas(60, 30);
  PaneStandIn owner;
  const size_t before = pl::GetLiveGdiObjectCount();
  {
    auto pane = ComRef<ChildPaneBase>::Share(new ChildPaneBase(0, &owner));
    pane->SetLayout(0, {0, 0}, owl::TRect(0, 0, 60, 30));
    auto* grid = new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0, RGB(255, 255, 255));
    grid->AddRef();
    pane->AddDrawer(0, grid, 255);
    grid->OnSamplingStart(0);
    grid->Release();
    auto* cached = new PaintDrawer(0x401, RGB(1, 2, 3));
    cached->AddRef();
    pane->AddDrawer(0x80000000u, cached, 255);
    cached->Release();
    pane->SetLayout(0, {0, 0}, owl::TRect(0, 0, 60, 30));
    int l = 0, r = 0;
    pane->UpdateColumns(nullptr, kPaintCaching, l, r, &canvas.dc());
    pane->DrawBlock(&canvas.dc(), 0, 60, {0, 0}, 0, owl::TRect(0, 0, 60, 30), kPaintCaching, nullptr, nullptr,
                    tracetest::AllLayers());
    pane->EndPaint(0);
    pane->BlitCachedLayers(canvas.dc(), 0, true);
    EXPECT_GT(pl::GetLiveGdiObjectCount(), before);
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), before);
}

}  // namespace
