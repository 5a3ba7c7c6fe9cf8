// The snap bar under the vertical scroll bar: its place, its follow-latest toggle button with
// the PNG image, the command it sends the grid and the client's notification.
#include <pl/gdiplus.h>

#include "support/test_env.h"
#include "tests/tableview/grid/grid_fixture.h"

namespace gridtest {
namespace {

namespace au = pl::automation;

COLORREF PixelAt(const pl::Surface& s, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3;
  return RGB(s.pixels[i], s.pixels[i + 1], s.pixels[i + 2]);
}

// The arrow's blue, RGB(20, 100, 200), also where the button's drawing blends it with the face
// at the arrow's edges: blue well above red (the grey and light-blue faces are not).
bool ArrowBlue(COLORREF c) { return GetBValue(c) > GetRValue(c) + 80; }

// The arrow pixels of a picture within a rectangle, and how many of them lie outside `inside`.
struct ArrowCount {
  int blue = 0;
  int exact = 0;  // of the arrow's own colour
  int outside = 0;
};
ArrowCount CountArrow(const pl::Surface& s, const owl::TRect& area, const owl::TRect& inside) {
  ArrowCount n;
  for (int y = std::max(0, static_cast<int>(area.top)); y < area.bottom && y < s.height; ++y)
    for (int x = std::max(0, static_cast<int>(area.left)); x < area.right && x < s.width; ++x) {
      const COLORREF c = PixelAt(s, x, y);
      if (!ArrowBlue(c)) continue;
      ++n.blue;
      if (c == RGB(20, 100, 200)) ++n.exact;
      if (!inside.Contains(owl::TPoint(x, y))) ++n.outside;
    }
  return n;
}

// Records what a command-enable query is told.
struct RecordingEnabler final : owl::TCommandEnabler {
  using owl::TCommandEnabler::TCommandEnabler;
  void SetText(LPCWSTR text) override {
    Handled = true;
    this->text = text ? text : L"";
  }
  void SetCheck(int) override {}
  std::wstring text;
};

class SnapBarTest : public GridFixture {
 protected:
  void SetUp() override {
    GridFixture::SetUp();
    Gdiplus::GdiplusStartupInput input;
    ASSERT_EQ(Gdiplus::GdiplusStartup(&token_, &input, nullptr), Gdiplus::Ok);
    wantSnapBar = true;
  }
  void TearDown() override {
    delete grid;  // before GDI+ goes: the button holds a GDI+ image
    grid = nullptr;
    Gdiplus::GdiplusShutdown(token_);
    GridFixture::TearDown();
  }
  owl::TRect RectOf(owl::TWindow* w) const {
    owl::TRect r = w->GetWindowRect();
    owl::TPoint tl = r.TopLeft();
    grid->ScreenToClient(tl);
    return owl::TRect(tl.x, tl.y, tl.x + r.Width(), tl.y + r.Height());
  }
  void ClickButton() {
    const owl::TRect b = grid->SnapBar()->Button()->GetBounds();
    au::AdvanceClock(1000);
    au::Click(grid->SnapBar()->GetHandle(), {b.left + b.Width() / 2, b.top + b.Height() / 2});
    au::RunUntilIdle();
  }

 private:
  ULONG_PTR token_ = 0;
};

TEST_F(SnapBarTest, TheBarSitsDirectlyUnderTheVerticalBar) {
  Build(3, 50, 100);
  Place(400, 300);
  SnapGadgetWindowBase* snap = grid->SnapBar();
  ASSERT_TRUE(snap && snap->GetHandle());
  ASSERT_TRUE(grid->VBarShown());
  const DWORD style = static_cast<DWORD>(::GetWindowLongW(snap->GetHandle(), GWL_STYLE));
  EXPECT_EQ(style & (WS_CHILD | WS_BORDER), static_cast<DWORD>(WS_CHILD));
  const int f = grid->HeaderFontHeight();
  const int vb = grid->VBarWidth();
  const int H = 300 - f - 4 - (grid->HBarShown() ? grid->HBarHeight() : 0);
  const owl::TRect s = RectOf(snap);
  const int height = s.Height();
  EXPECT_EQ(height, 10 + 3 + 4 + 3 + 3);  // the image, the button's margins and borders
  EXPECT_EQ(s, owl::TRect(400 - vb - 1, f + H - height + 5, 400 - 1, f + H + 5));
  const owl::TRect v = RectOf(grid->VScrollBar());
  EXPECT_EQ(v, owl::TRect(400 - vb, f + 4, 400, f + 4 + H - height + 2));
  EXPECT_EQ(s.top, v.bottom - 1);  // the bar shortened by the snap bar's height
  // The pane keeps its full height beside them.
  EXPECT_EQ(RectOf(pane()).bottom, f + 4 + H);
}

TEST_F(SnapBarTest, OnlyAWantedBarIsMade) {
  wantSnapBar = false;
  Build(3, 50, 100);
  Place(400, 300);
  EXPECT_EQ(grid->SnapBar(), nullptr);
  const owl::TRect v = RectOf(grid->VScrollBar());
  EXPECT_EQ(v.bottom, RectOf(pane()).bottom + 2);
}

TEST_F(SnapBarTest, TheButtonShowsThePngImage) {
  Build(3, 50, 100);
  Place(400, 300);
  UxCustomButtonGadget* button = grid->SnapBar()->Button();
  ASSERT_NE(button, nullptr);
  EXPECT_EQ(button->GetId(), kCmToggleFollowLatest);
  EXPECT_EQ(button->GetButtonType(), owl::TButtonGadget::NonExclusive);
  ASSERT_NE(grid->SnapBar()->ButtonImage(), nullptr);
  EXPECT_EQ(button->DisplaySize(), owl::TSize(9, 10));
  owl::TSize desired;
  button->GetDesiredSize(desired);
  EXPECT_EQ(desired, owl::TSize(9 + 1 + 1 + 3 + 3, 10 + 3 + 4 + 3 + 3));
  // The arrow's blue in the middle of the button, as painted on the grid, up and pressed. The
  // toolkit's button draws its image one pixel inside the image's place on every side (9 x 10
  // into 7 x 8 here), so the arrow's edges blend with the face.
  const owl::TRect b = button->GetBounds();
  const owl::TPoint at = b.TopLeft() + button->ImageOrigin();
  const owl::TRect inside(at.x + 1, at.y + 1, at.x + 9 - 1, at.y + 10 - 1);
  std::vector<COLORREF> faces;
  for (owl::TButtonGadget::TState state : {owl::TButtonGadget::Up, owl::TButtonGadget::Down}) {
    button->SetButtonState(state);
    grid->SnapBar()->UpdateWindow();
    pl::Surface picture;
    ASSERT_TRUE(pl::CaptureWindow(grid->SnapBar()->GetHandle(), &picture));
    // Within the face: the pressed theme frames the button in a dark blue.
    const ArrowCount n = CountArrow(picture, b.InflatedBy(-2, -2), inside);
    EXPECT_GE(n.blue, 15) << state;
    EXPECT_GT(n.exact, 0) << state;  // the stem keeps the arrow's own colour
    EXPECT_EQ(n.outside, 0) << state;
    faces.push_back(PixelAt(picture, b.left + 3, b.top + 3));
  }
  EXPECT_NE(faces[0], faces[1]);  // the pressed face is filled
}

TEST_F(SnapBarTest, ThePngResourceIsCopiedOrMissing) {
  struct Case {
    int id;
    bool found;
  };
  for (const Case& c : {Case{kSnapImageId, true}, Case{54321, false}}) {
    const std::unique_ptr<Gdiplus::Bitmap> image = LoadPngResourceCopy(::GetModuleHandleW(nullptr), c.id);
    EXPECT_EQ(image != nullptr, c.found) << c.id;
    if (!image) continue;
    EXPECT_EQ(image->GetWidth(), 9u);
    EXPECT_EQ(image->GetHeight(), 10u);
    Gdiplus::Color corner, arrow;
    ASSERT_EQ(image->GetPixel(0, 0, &corner), Gdiplus::Ok);
    ASSERT_EQ(image->GetPixel(4, 4, &arrow), Gdiplus::Ok);
    EXPECT_EQ(corner.GetA(), 0);  // transparent around the arrow
    EXPECT_EQ(arrow.GetA(), 255);
    EXPECT_EQ(arrow.GetB(), 200);
  }
}

TEST_F(SnapBarTest, TheButtonTogglesFollowLatestAndTellsTheClient) {
  Build(3, 50, 100);
  Place(400, 300);
  ClickButton();
  EXPECT_TRUE(grid->followLatest);
  EXPECT_EQ(grid->SnapBar()->Button()->GetButtonState(), owl::TButtonGadget::Down);
  ClickButton();
  EXPECT_FALSE(grid->followLatest);
  EXPECT_EQ(grid->SnapBar()->Button()->GetButtonState(), owl::TButtonGadget::Up);
  EXPECT_EQ(client.followLatest, (std::vector<VARIANT_BOOL>{VARIANT_TRUE, VARIANT_FALSE}));
  // Without data columns the flag still flips, but the client hears nothing.
  grid->SetColumnTotal({1, 1});
  ClickButton();
  EXPECT_TRUE(grid->followLatest);
  EXPECT_EQ(client.followLatest.size(), 2u);
}

TEST_F(SnapBarTest, TheManagerSetsTheButton) {
  Build(3, 50, 100);
  grid->SetFollowLatestButton(true);
  EXPECT_TRUE(grid->followLatest);
  EXPECT_EQ(grid->SnapBar()->Button()->GetButtonState(), owl::TButtonGadget::Down);
  grid->SetFollowLatestButton(false);
  EXPECT_FALSE(grid->followLatest);
  EXPECT_EQ(grid->SnapBar()->Button()->GetButtonState(), owl::TButtonGadget::Up);
  EXPECT_TRUE(client.followLatest.empty());  // the client changed it, so it is not told again
}

TEST_F(SnapBarTest, TheButtonIsEnabledWithItsTip) {
  Build(3, 50, 100);
  RecordingEnabler enabler(static_cast<owl::uint>(kCmToggleFollowLatest), grid->SnapBar()->GetHandle());
  enabler.Enable(false);
  ::SendMessageW(grid->SnapBar()->GetHandle(), owl::WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&enabler));
  EXPECT_TRUE(enabler.GetEnabled());
  EXPECT_EQ(enabler.text, L"Toggle 'always show latest row when sampling'");
}

TEST_F(SnapBarTest, TheBarGoesAndComesWithTheVerticalBar) {
  Build(3, 50, 100);
  Place(400, 300);
  ASSERT_TRUE(grid->SnapBar()->IsWindowVisible());
  grid->SetRowCount({5 + 1, 1});  // every row fits
  EXPECT_FALSE(grid->VBarShown());
  EXPECT_FALSE(grid->SnapBar()->IsWindowVisible());
  grid->SetRowCount({100 + 1, 1});
  EXPECT_TRUE(grid->VBarShown());
  EXPECT_TRUE(grid->SnapBar()->IsWindowVisible());
  EXPECT_EQ(RectOf(grid->SnapBar()).top, RectOf(grid->VScrollBar()).bottom - 1);
}

// The grid with both scroll bars and the snap bar at 96 and 144 DPI: the bars' arrow boxes and
// the button's image where they belong; the pictures are kept in the test's folder for a look.
TEST_F(SnapBarTest, CaptureAtTwoDpis) {
  for (int dpi : {96, 144}) {
    pl::SetDisplayDpi(dpi, dpi);
    Build(8, 70, 100);
    Place(400, 300);
    grid->ScrollToRow(GridIndex::FromIndex(30, 1));
    grid->SetFirstColumn({3, 1});
    grid->Invalidate(true);
    au::RunUntilIdle();
    ASSERT_TRUE(grid->VBarShown() && grid->HBarShown()) << dpi;
    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(grid->GetHandle(), &s));
    const owl::TRect v = RectOf(grid->VScrollBar());
    const owl::TRect h = RectOf(grid->HScrollBar());
    const owl::TRect snap = RectOf(grid->SnapBar());
    const COLORREF face = ::GetSysColor(COLOR_3DFACE);
    // The up and down arrow boxes of the vertical bar, the left arrow box of the horizontal one.
    EXPECT_EQ(PixelAt(s, v.left + 3, v.top + 3), face) << dpi;
    EXPECT_EQ(PixelAt(s, v.left + 3, v.bottom - 4), face) << dpi;
    EXPECT_EQ(PixelAt(s, h.left + 3, h.top + 3), face) << dpi;
    // The arrow, scaled with the display (9 x 10 at 96 DPI, 14 x 15 at 144), within the button.
    const owl::TRect b = grid->SnapBar()->Button()->GetBounds().OffsetBy(snap.left, snap.top);
    const ArrowCount n = CountArrow(s, snap, b.InflatedBy(-3, -3));
    EXPECT_GE(n.blue, dpi == 96 ? 15 : 35) << dpi;
    EXPECT_GT(n.exact, 0) << dpi;
    EXPECT_EQ(n.outside, 0) << dpi;
    std::wstring error;
    const std::string path = testenv::TempDir() + "/grid_bars_" + std::to_string(dpi) + ".png";
    EXPECT_TRUE(pl::WriteSurfacePng(s, std::wstring(path.begin(), path.end()).c_str(), &error));
    delete grid;
    grid = nullptr;
  }
  pl::SetDisplayDpi(96, 96);
}

}  // namespace
}  // namespace gridtest
