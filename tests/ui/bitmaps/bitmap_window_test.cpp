// The bitmap window on a dialog's static control: its source rectangle, the transparent
// top-left colour over the 3D face, and a window without a bitmap.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include <owl/dialog.h>
#include <pl/automation.h>
#include <pl/capture.h>

#include "ui/bitmaps/bitmap_window.h"

namespace {

constexpr int kPictureDialog = 300;
constexpr int kPicture = 1056;

// A w x h picture: magenta (the colour to drop) with a dark-blue square from (2, 2) to (5, 5).
owl::TBitmap* MakePicture(int w = 4, int h = 4) {
  std::vector<uint32_t> px(static_cast<size_t>(w * h), 0x00FF00FFu);
  for (int y = 2; y < 6 && y < h; ++y)
    for (int x = 2; x < 6 && x < w; ++x) px[static_cast<size_t>(y * w + x)] = 0x00102080u;
  return new owl::TBitmap(w, h, 1, 32, px.data());
}

// The client size of the picture control as the dialog lays it out.
SIZE ControlSize();

COLORREF At(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
  return RGB(p[0], p[1], p[2]);
}

struct PictureDialog : owl::TDialog {
  explicit PictureDialog(owl::TBitmap* bitmap) : owl::TDialog(nullptr, owl::TResId(kPictureDialog)) {
    picture = new ORVControls::BitmapWindow(this, kPicture, bitmap);
  }
  ORVControls::BitmapWindow* picture;
};

SIZE ControlSize() {
  PictureDialog probe(nullptr);
  EXPECT_TRUE(probe.Create());
  RECT r{};
  GetClientRect(probe.picture->GetHandle(), &r);
  probe.Destroy();
  return SIZE{r.right, r.bottom};
}

TEST(BitmapWindow, ThePictureFillsTheControlWithItsTopLeftColourTransparent) {
  const SIZE size = ControlSize();
  ASSERT_GT(size.cx, 8);
  PictureDialog dlg(MakePicture(size.cx, size.cy));
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  HWND h = dlg.picture->GetHandle();
  ASSERT_NE(h, nullptr);
  RECT client;
  GetClientRect(h, &client);
  ASSERT_GT(client.right, 8);
  EXPECT_EQ(dlg.picture->SourceRect().right, client.right);
  EXPECT_EQ(dlg.picture->SourceRect().bottom, client.bottom);
  EXPECT_NE(GetWindowLongPtrW(h, GWL_STYLE) & SS_NOTIFY, 0);

  pl::Surface s;
  ASSERT_TRUE(pl::CaptureWindow(h, &s));
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  // The control-sized region at the bitmap's origin fills the control; the magenta of its
  // top-left pixel is transparent wherever it is.
  EXPECT_EQ(At(s, 0, 0), face);
  EXPECT_EQ(At(s, 1, 1), face);
  EXPECT_EQ(At(s, 2, 2), RGB(0x10, 0x20, 0x80));
  EXPECT_EQ(At(s, 5, 5), RGB(0x10, 0x20, 0x80));
  EXPECT_EQ(At(s, 6, 6), face);
  EXPECT_EQ(At(s, client.right - 1, client.bottom - 1), face);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) ASSERT_NE(At(s, x, y), RGB(255, 0, 255)) << x << "," << y;
  dlg.Destroy();
}

TEST(BitmapWindow, WithoutABitmapOnlyTheFaceIsPainted) {
  PictureDialog dlg(nullptr);
  ASSERT_TRUE(dlg.Create());
  ShowWindow(dlg.GetHandle(), SW_SHOW);
  pl::Surface s;
  ASSERT_TRUE(pl::CaptureWindow(dlg.picture->GetHandle(), &s));
  ASSERT_GT(s.width, 0);
  const COLORREF face = GetSysColor(COLOR_3DFACE);
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) ASSERT_EQ(At(s, x, y), face) << x << "," << y;
  dlg.Destroy();
}

TEST(BitmapWindow, TheWindowDeletesItsBitmap) {
  const size_t before = pl::GetLiveGdiObjectCount(OBJ_BITMAP);
  {
    PictureDialog dlg(MakePicture());
    EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_BITMAP), before + 1);
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_BITMAP), before);
}

}  // namespace
