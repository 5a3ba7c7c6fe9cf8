// TImageList and TIcon: images added from bitmaps, masks, mask colours and icons; drawing with
// no background colour (TColor::None) keeps what is below the transparent pixels; the objects
// free what they own and leave what they wrap.
#include <gtest/gtest.h>

#include "owl/imagelst.h"
#include "pl/capture.h"

using namespace owl;

namespace {

// A 32-bpp bitmap of w x h: `fill` with a `dot` square of 4 x 4 at (6, 6).
HBITMAP Picture(int w, int h, COLORREF fill, COLORREF dot) {
  HDC screen = GetDC(nullptr);
  HBITMAP b = CreateCompatibleBitmap(screen, w, h);
  ReleaseDC(nullptr, screen);
  HDC dc = CreateCompatibleDC(nullptr);
  HGDIOBJ old = SelectObject(dc, b);
  HBRUSH f = CreateSolidBrush(fill), d = CreateSolidBrush(dot);
  RECT all{0, 0, w, h}, sq{6, 6, 10, 10};
  FillRect(dc, &all, f);
  FillRect(dc, &sq, d);
  DeleteObject(f);
  DeleteObject(d);
  SelectObject(dc, old);
  DeleteDC(dc);
  return b;
}

TEST(TImageListTest, AddsDrawsWithoutBackgroundAndFreesWhatItOwns) {
  size_t lists = pl::GetLiveImageListCount(), icons = pl::GetLiveIconCount();
  {
    TImageList list(TSize(16, 16), ILC_COLOR32 | ILC_MASK, 3, 1);
    EXPECT_EQ(list.GetImageSize(), TSize(16, 16));
    TBitmap plain(Picture(16, 16, RGB(0, 128, 0), RGB(0, 0, 255)), AutoDelete);
    TBitmap keyed(Picture(16, 16, RGB(255, 0, 255), RGB(255, 0, 0)), AutoDelete);
    EXPECT_EQ(list.Add(plain), 0);
    EXPECT_EQ(list.Add(keyed, TColor(255, 0, 255)), 1);  // magenta is transparent
    {
      TIcon stop(LoadIconW(nullptr, IDI_HAND));  // wrapped: not destroyed here
      EXPECT_EQ(stop.GetSize(), TSize(GetSystemMetrics(SM_CXICON), GetSystemMetrics(SM_CYICON)));
      EXPECT_EQ(list.Add(stop), 2);
    }
    EXPECT_NE(LoadIconW(nullptr, IDI_HAND), nullptr);
    EXPECT_EQ(list.GetImageCount(), 3);
    EXPECT_EQ(list.SetBkColor(TColor::None), TColor::None);
    EXPECT_EQ(list.GetBkColor(), TColor::None);

    TBitmap canvas(Picture(40, 20, RGB(255, 255, 255), RGB(255, 255, 255)), AutoDelete);
    TMemoryDC dc(canvas);
    EXPECT_TRUE(list.Draw(0, dc, 0, 0));
    EXPECT_TRUE(list.Draw(1, dc, 20, 0, 0, 0, TColor::None, TColor::None, ILD_NORMAL));
    EXPECT_EQ(dc.GetPixel(1, 1), TColor(0, 128, 0));
    EXPECT_EQ(dc.GetPixel(7, 7), TColor(0, 0, 255));
    EXPECT_EQ(dc.GetPixel(21, 1), TColor(255, 255, 255));  // the masked colour shows the canvas
    EXPECT_EQ(dc.GetPixel(27, 7), TColor(255, 0, 0));
    EXPECT_FALSE(list.Draw(5, dc, 0, 0));

    HICON copy = list.GetIcon(1, ILD_NORMAL);
    ASSERT_NE(copy, nullptr);
    {
      TIcon owned(copy, AutoDelete);
      EXPECT_EQ(owned.GetSize(), TSize(16, 16));
    }
    EXPECT_FALSE(DestroyIcon(copy));  // the owning TIcon destroyed it
    EXPECT_TRUE(list.Remove(0));
    EXPECT_EQ(list.GetImageCount(), 2);
    EXPECT_EQ(pl::GetLiveImageListCount(), lists + 1);
    // A wrapped list stays when its wrapper goes.
    { TImageList alias(list.GetHandle()); }
    EXPECT_EQ(list.GetImageCount(), 2);
  }
  EXPECT_EQ(pl::GetLiveImageListCount(), lists);
  EXPECT_EQ(pl::GetLiveIconCount(), icons + 1);  // only the shared stop icon stays, as the system's do
}

}  // namespace
