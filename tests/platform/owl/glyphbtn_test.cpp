// TGlyphButton: clicks by mouse, space bar and BM_CLICK; the painting virtuals in their order
// and with their rectangles; the classic look in each state (normal, pushed, default with
// focus, disabled) checked by pixels and captured at 96 and 144 DPI; the layout of glyph and
// caption; TBtnBitmap's face colour.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

#include "owl/dc.h"
#include "owl/glyphbtn.h"
#include "owl/uihelper.h"
#include "pl/automation.h"
#include "pl/capture.h"
#include "support/test_env.h"

using namespace owl;
namespace au = pl::automation;

namespace {

// The light grey stands for the glyph's background: the button has to draw it transparent, and
// TBtnBitmap has to replace it when told that the face is TColor::LtGray.
constexpr COLORREF kGlyphBack = RGB(192, 192, 192);
constexpr COLORREF kGlyphInk = RGB(200, 30, 30);

// A 16 x 16 glyph: light grey with a red 8 x 8 square in the middle.
TBitmap* MakeGlyph() {
  TScreenDC screen;
  auto* bmp = new TBitmap(screen, 16, 16);
  TMemoryDC mem(screen);
  mem.SelectObject(*bmp);
  mem.FillRect(TRect(0, 0, 16, 16), TBrush(TColor(kGlyphBack)));
  // Leaves a margin of 4 pixels on each side and 8 x 8 = 64 red pixels, the number that the
  // classic look test counts.
  mem.FillRect(TRect(4, 4, 12, 12), TBrush(TColor(kGlyphInk)));
  // Takes the bitmap out of the DC before it is handed on, since GDI lets a bitmap be selected
  // into only one DC at a time.
  mem.RestoreBitmap();
  return bmp;
}

class TFrame : public TWindow {
 public:
  TFrame() : TWindow(static_cast<TWindow*>(nullptr), L"glyph buttons") {
    // A popup without border or caption keeps the client area the same size as the window.
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = 40;
    Attr.Y = 40;
    Attr.W = 460;
    Attr.H = 70;
    SetBkgndColor(TColor(255, 255, 255));
  }
  TResult EvCommand(uint id, HWND ctl, uint code) override {
    // Only commands from controls carry a window handle; those from menus and accelerators come
    // with null and are not counted.
    if (ctl) clicks.emplace_back(static_cast<int>(id), static_cast<int>(code));
    return TWindow::EvCommand(id, ctl, code);
  }
  std::vector<std::pair<int, int>> clicks;
};

// Records the painting virtuals it is asked to run, with their rectangles.
class TRecordingButton : public TGlyphButton {
 public:
  using TGlyphButton::TGlyphButton;
  std::vector<std::pair<std::string, TRect>> calls;

 protected:
  void PaintDefaultRect(TDC& dc, TRect& rect) override {
    // The rectangle is stored before the base call because that call may shrink it in place for
    // the next step. For a default button, (0, 0, 100, 30) reaches PaintFrame as (1, 1, 99, 29).
    calls.emplace_back("default", rect);
    TGlyphButton::PaintDefaultRect(dc, rect);
  }
  void PaintFrame(TDC& dc, TRect& rect) override {
    // The entry likewise holds the rectangle before the frame's own 2 pixels are taken off;
    // PaintFace then gets what is left.
    calls.emplace_back("frame", rect);
    TGlyphButton::PaintFrame(dc, rect);
  }
  void PaintFace(TDC& dc, const TRect& rect) override {
    calls.emplace_back("face", rect);
    TGlyphButton::PaintFace(dc, rect);
  }
  void PaintFocusRect(TDC& dc, const TRect& rect) override {
    calls.emplace_back("focus", rect);
    TGlyphButton::PaintFocusRect(dc, rect);
  }

 public:
  // LayoutTextGlyph is protected; the layout test calls it through here.
  void Layout(const TRect& face, TRect& text, TRect& glyph) { LayoutTextGlyph(face, text, glyph); }
};

std::string CaptureDir() {
  const char* keep = std::getenv("PRESSORA_CAPTURE_DIR");
  // A variable that is set but empty counts as not set, so the pictures then go to the temporary
  // directory.
  return keep && *keep ? std::string(keep) : testenv::TempDir();
}

COLORREF PixelOf(const pl::Surface& s, int x, int y) {
  // Pixels lie row after row without padding, three bytes each in the order red, green, blue. In a
  // surface 100 wide, (99, 29) starts at byte (29 * 100 + 99) * 3 = 8997. The caller must keep x
  // and y inside the surface.
  const uint8_t* p = &s.pixels[static_cast<size_t>(y * s.width + x) * 3];
  return RGB(p[0], p[1], p[2]);
}

// Sets up one frame with one recording button for a test. The display DPI is process-wide state,
// so it is set before the windows exist and put back to 96 after they are gone, or later tests
// would inherit it.
struct Bench {
  explicit Bench(int dpi = 96) {
    pl::SetDisplayDpi(dpi, dpi);
    frame = new TFrame;
    button = new TRecordingButton(frame, 9, L"&Help", 10, 10, 100, 30);
    button->SetGlyph(MakeGlyph());
    EXPECT_TRUE(frame->Create());
    au::RunUntilIdle();
  }
  ~Bench() {
    // Deleting the frame also deletes the button, its child, so neither pointer may be used
    // afterwards.
    delete frame;
    pl::SetDisplayDpi(96, 96);
  }
  pl::Surface Shot() const {
    // Forces the paint first, so the captured surface shows the state just set and not an earlier
    // one.
    au::PaintNow(button->GetHandle(), true);
    pl::Surface s;
    EXPECT_TRUE(pl::CaptureWindow(button->GetHandle(), &s));
    return s;
  }
  TPoint Centre() const { return TPoint(50, 15); }
  TFrame* frame;
  TRecordingButton* button;
};

}  // namespace

TEST(GlyphButton, ClickInsideSendsOneBnClickedAndReleasingOutsideSendsNone) {
  Bench b;
  HWND h = b.button->GetHandle();
  au::Click(h, POINT{50, 15});
  au::RunUntilIdle();
  ASSERT_EQ(b.frame->clicks.size(), 1u);
  // The 9 is the id that Bench gives the button.
  EXPECT_EQ(b.frame->clicks[0], std::make_pair(9, static_cast<int>(BN_CLICKED)));
  EXPECT_FALSE(b.button->IsSet(TGlyphButton::biPushed));
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(GetFocus(), h) << "a click takes the focus";

  // Press, drag out (the button pops up), back in (down again), out, release: nothing.
  POINT in = au::ClientToScreenPoint(h, POINT{50, 15});
  // 200 to the right and 100 down from the middle is well outside the 100 x 30 button.
  POINT out{in.x + 200, in.y + 100};
  au::MouseMove(in);
  au::MouseDown(au::Button::Left, in);
  au::RunUntilIdle();
  EXPECT_TRUE(b.button->IsSet(TGlyphButton::biPushed));
  au::MouseMove(out);
  au::RunUntilIdle();
  EXPECT_FALSE(b.button->IsSet(TGlyphButton::biPushed));
  au::MouseMove(in);
  au::RunUntilIdle();
  EXPECT_TRUE(b.button->IsSet(TGlyphButton::biPushed));
  au::MouseMove(out);
  au::MouseUp(au::Button::Left, out);
  au::RunUntilIdle();
  // Still the one click from the start of the test: where the button is released decides, not
  // where it was pressed.
  EXPECT_EQ(b.frame->clicks.size(), 1u);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(GlyphButton, SpaceBarAndBmClickPressTheButton) {
  Bench b;
  HWND h = b.button->GetHandle();
  // Injected keys go to the window with the focus, so the button needs it before the space bar can
  // press it.
  SetFocus(h);
  au::KeyDown(VK_SPACE);
  au::RunUntilIdle();
  EXPECT_TRUE(b.button->IsSet(TGlyphButton::biPushed));
  EXPECT_EQ(SendMessageW(h, BM_GETSTATE, 0, 0), static_cast<LRESULT>(BST_PUSHED | BST_FOCUS));
  EXPECT_TRUE(b.frame->clicks.empty()) << "the click comes with the key's release";
  au::KeyUp(VK_SPACE);
  au::RunUntilIdle();
  EXPECT_EQ(b.frame->clicks.size(), 1u);
  SendMessageW(h, BM_CLICK, 0, 0);
  au::RunUntilIdle();
  EXPECT_EQ(b.frame->clicks.size(), 2u);
  // Disabled buttons take no clicks.
  EnableWindow(h, FALSE);
  EXPECT_TRUE(b.button->IsSet(TGlyphButton::biDisabled));
  // The count stays at 2, one from the space bar and one from BM_CLICK.
  au::Click(h, POINT{50, 15});
  au::RunUntilIdle();
  EXPECT_EQ(b.frame->clicks.size(), 2u);
}

TEST(GlyphButton, DefaultStyleAndDialogCode) {
  Bench b;
  HWND h = b.button->GetHandle();
  // The dialog manager reads this code to find the default push button, so it has to follow
  // BM_SETSTYLE in both directions.
  EXPECT_EQ(SendMessageW(h, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_UNDEFPUSHBUTTON);
  SendMessageW(h, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  EXPECT_TRUE(b.button->IsSet(TGlyphButton::biDefault));
  EXPECT_EQ(SendMessageW(h, WM_GETDLGCODE, 0, 0), DLGC_BUTTON | DLGC_DEFPUSHBUTTON);
  SendMessageW(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  EXPECT_FALSE(b.button->IsSet(TGlyphButton::biDefault));
}

TEST(GlyphButton, PaintsThroughItsVirtualsInOrder) {
  Bench b;
  HWND h = b.button->GetHandle();
  struct Case {
    const char* what;
    bool isDefault;
    bool focus;
    std::vector<std::pair<std::string, TRect>> calls;
  };
  // The 3D frame takes 2 pixels from each side, so a plain face is (2, 2, 98, 28). The default
  // border takes one more, which gives (3, 3, 97, 27). The focus rectangle gets the same bounds as
  // the face.
  const std::vector<Case> cases = {
      {"plain", false, false,
       {{"default", TRect(0, 0, 100, 30)}, {"frame", TRect(0, 0, 100, 30)}, {"face", TRect(2, 2, 98, 28)}}},
      {"default", true, false,
       {{"default", TRect(0, 0, 100, 30)}, {"frame", TRect(1, 1, 99, 29)}, {"face", TRect(3, 3, 97, 27)}}},
      {"focused", false, true,
       {{"default", TRect(0, 0, 100, 30)},
        {"frame", TRect(0, 0, 100, 30)},
        {"face", TRect(2, 2, 98, 28)},
        {"focus", TRect(2, 2, 98, 28)}}},
  };
  // Each round sets both the style and the focus, so nothing carries over from the case before.
  for (const Case& c : cases) {
    SendMessageW(h, BM_SETSTYLE, c.isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON, FALSE);
    SetFocus(c.focus ? h : b.frame->GetHandle());
    au::RunUntilIdle();
    // Cleared only once the queue is idle, so paints caused by the style and focus changes are not
    // mixed with the one forced below.
    b.button->calls.clear();
    au::PaintNow(h, true);
    EXPECT_EQ(b.button->calls, c.calls) << c.what;
  }
}

TEST(GlyphButton, ClassicLookInEachState) {
  Bench b;
  HWND h = b.button->GetHandle();
  // Glyph and caption side by side, centred: the glyph's middle is left of the button's centre.
  pl::Surface up = b.Shot();
  // Light at the top left and dark at the bottom right makes the button look raised; (99, 29) is
  // the last pixel inside it.
  EXPECT_EQ(PixelOf(up, 0, 0), GetSysColor(COLOR_3DHIGHLIGHT));
  EXPECT_EQ(PixelOf(up, 99, 29), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(PixelOf(up, 1, 1), GetSysColor(COLOR_3DLIGHT));
  // Find the glyph's red square: 8 x 8 pixels, its background transparent (face colour).
  int redLeft = -1, redTop = -1, reds = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x)
      if (PixelOf(up, x, y) == kGlyphInk) {
        if (redLeft < 0 || x < redLeft) redLeft = x;
        if (redTop < 0 || y < redTop) redTop = y;
        ++reds;
      }
  // An assertion that stops the test, because the checks below compute their pixels from the
  // position found here.
  ASSERT_EQ(reds, 64);
  // The square is 8 wide and centred in the glyph, so redLeft + 4 is the middle of both.
  EXPECT_LT(redLeft + 4, 50) << "the glyph sits left of the caption";
  // Two pixels up and left of the square is still inside the glyph's 4 pixel margin, so this reads
  // the glyph's background and not the bare face.
  EXPECT_EQ(PixelOf(up, redLeft - 2, redTop - 2), GetSysColor(COLOR_3DFACE)) << "glyph background transparent";

  // Pushed: sunken frame, glyph moved by (1, 1).
  SendMessageW(h, BM_SETSTATE, TRUE, 0);
  pl::Surface down = b.Shot();
  EXPECT_EQ(PixelOf(down, 0, 0), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(PixelOf(down, 1, 1), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(PixelOf(down, redLeft + 1, redTop + 1), kGlyphInk);
  // The old corner must have lost its red; together with the line above, this shows a move and not
  // a larger square.
  EXPECT_NE(PixelOf(down, redLeft, redTop), kGlyphInk);
  // Releases the button again, so that the default look below is taken in the raised state.
  SendMessageW(h, BM_SETSTATE, FALSE, 0);

  // Default: a frame of the window-frame colour outside the 3D border.
  SendMessageW(h, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
  pl::Surface def = b.Shot();
  EXPECT_EQ(PixelOf(def, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  // The extra border is one pixel wide, so the highlight seen at (0, 0) before now starts at (1,
  // 1).
  EXPECT_EQ(PixelOf(def, 1, 1), GetSysColor(COLOR_3DHIGHLIGHT));
  SendMessageW(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);

  // Disabled: no red left (the glyph is a grey silhouette).
  EnableWindow(h, FALSE);
  pl::Surface off = b.Shot();
  int redsOff = 0;
  for (int y = 0; y < 30; ++y)
    for (int x = 0; x < 100; ++x) redsOff += PixelOf(off, x, y) == kGlyphInk;
  EXPECT_EQ(redsOff, 0);
  // The middle of the former red square, which the disabled look draws in the shadow colour.
  EXPECT_EQ(PixelOf(off, redLeft + 4, redTop + 4), GetSysColor(COLOR_3DSHADOW));
}

// Glyph, gap and text are centred as one block. In the first case 16 + 4 + 30 = 50, so the block
// starts at 50 - 25 = 25: the glyph spans 25 to 41 and the text 45 to 75. Stacked, 16 + 4 + 10 =
// 30 starts at 20 - 15 = 5. When one part is empty the gap goes too, and the other is centred
// alone.
TEST(GlyphButton, LayoutPlacesGlyphAndTextAroundTheCentre) {
  Bench b;
  const TRect face(0, 0, 100, 40);
  struct Case {
    TGlyphButton::TLayoutStyle style;
    TSize text, glyph;
    TRect wantText, wantGlyph;
  };
  // Centre (50, 20); a gap of 4 between glyph and text.
  const std::vector<Case> cases = {
      {TGlyphButton::lsH_GSST, TSize(30, 10), TSize(16, 16), TRect(45, 15, 75, 25), TRect(25, 12, 41, 28)},
      {TGlyphButton::lsH_SGST, TSize(30, 10), TSize(16, 16), TRect(25, 15, 55, 25), TRect(59, 12, 75, 28)},
      {TGlyphButton::lsV_GSST, TSize(30, 10), TSize(16, 16), TRect(35, 25, 65, 35), TRect(42, 5, 58, 21)},
      {TGlyphButton::lsH_GSST, TSize(0, 0), TSize(16, 16), TRect(50, 20, 50, 20), TRect(42, 12, 58, 28)},
      {TGlyphButton::lsH_GSST, TSize(30, 10), TSize(0, 0), TRect(35, 15, 65, 25), TRect(50, 20, 50, 20)},
  };
  for (const Case& c : cases) {
    b.button->SetLayoutStyle(c.style);
    // Only the sizes matter on the way in; Layout moves both rectangles from the origin to their
    // places.
    TRect text(TPoint(0, 0), c.text), glyph(TPoint(0, 0), c.glyph);
    b.button->Layout(face, text, glyph);
    // An empty rectangle stays empty wherever it is put.
    if (c.wantText.IsEmpty()) EXPECT_TRUE(text.IsEmpty()); else EXPECT_EQ(text, c.wantText) << c.style;
    if (c.wantGlyph.IsEmpty()) EXPECT_TRUE(glyph.IsEmpty()); else EXPECT_EQ(glyph, c.wantGlyph) << c.style;
  }
}

TEST(GlyphButton, BtnBitmapDrawsItsFaceColourInTheSystemFaceColour) {
  TScreenDC screen;
  HBITMAP raw = CreateCompatibleBitmap(screen, 4, 1);
  {
    TMemoryDC mem(screen);
    HGDIOBJ old = SelectObject(mem, raw);
    SetPixel(mem, 0, 0, kGlyphBack);
    SetPixel(mem, 1, 0, kGlyphInk);
    SetPixel(mem, 2, 0, kGlyphBack);
    // This pixel already has the system face colour and must come out the same in both cases.
    SetPixel(mem, 3, 0, GetSysColor(COLOR_3DFACE));
    SelectObject(mem, old);
  }
  struct Case {
    TColor face;
    COLORREF want[4];
  };
  const COLORREF sys = GetSysColor(COLOR_3DFACE);
  const std::vector<Case> cases = {
      {TColor::LtGray, {sys, kGlyphInk, sys, sys}},
      {TColor::Sys3dFace, {kGlyphBack, kGlyphInk, kGlyphBack, sys}},  // the default: unchanged
  };
  for (const Case& c : cases) {
    // Every case works on its own copy of the raw bitmap, so a recolouring in one cannot reach the
    // next.
    TBitmap copy(screen, 4, 1);
    TMemoryDC a(screen), from(screen);
    a.SelectObject(copy);
    HGDIOBJ old = SelectObject(from, raw);
    a.BitBlt(0, 0, 4, 1, from, 0, 0);
    SelectObject(from, old);
    // The copy has to leave this DC before TBtnBitmap works on its handle, as it cannot be
    // selected into a second DC meanwhile.
    a.RestoreBitmap();
    TBtnBitmap btn(copy.GetHandle(), c.face);
    a.SelectObject(btn);
    for (int x = 0; x < 4; ++x) EXPECT_EQ(a.GetPixel(x, 0).GetValue(), c.want[x]) << x;
    a.RestoreBitmap();
  }
  // A bare GDI handle that no object owns, so it is deleted by hand once the cases are done.
  DeleteObject(raw);
  EXPECT_THROW(TBtnBitmap(GetModuleHandleW(nullptr), TResId(4321)), TXGdi) << "no such bitmap";
}

// The parameter is the display DPI.
class GlyphButtonAtDpi : public ::testing::TestWithParam<int> {};

// Four buttons (normal, pushed, default with the focus, disabled) captured for a look.
TEST_P(GlyphButtonAtDpi, CapturesEachState) {
  const int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  {
    TFrame frame;
    // Sizes scale in whole numbers, multiplying before dividing: at 144 DPI the width 460 becomes
    // 690 and the height 60 becomes 90.
    frame.Attr.W = 460 * dpi / 96;
    frame.Attr.H = 60 * dpi / 96;
    int w = 100 * dpi / 96, hgt = 30 * dpi / 96, gap = 110 * dpi / 96;
    const wchar_t* names[] = {L"&Help", L"Pushed", L"Default", L"Disabled"};
    TGlyphButton* buttons[4];
    for (int i = 0; i < 4; ++i) {
      // The ids run from 20 to 23, and the last argument makes only the third button the default
      // one.
      buttons[i] = new TGlyphButton(&frame, 20 + i, names[i], 10 + i * gap, 10, w, hgt, TGlyphButton::btCustom, i == 2);
      buttons[i]->SetGlyph(MakeGlyph());
    }
    ASSERT_TRUE(frame.Create());
    // WM_SETFONT does not hand over the font, so the object has to live until the captures below
    // are done.
    TDefaultGUIFont2 font;
    for (TGlyphButton* b : buttons) b->SendMessage(WM_SETFONT, reinterpret_cast<TParam1>(font.GetHandle()), TRUE);
    buttons[1]->SendMessage(BM_SETSTATE, TRUE);
    buttons[2]->SetFocus();
    buttons[3]->EnableWindow(false);
    au::RunUntilIdle();
    std::string name = CaptureDir() + "/glyphbtn_" + std::to_string(dpi) + ".png";
    // Widens the path char by char, which is right only for ASCII characters.
    std::wstring path(name.begin(), name.end());
    ASSERT_TRUE(pl::CaptureWindowPng(frame.GetHandle(), path.c_str()));
    pl::Surface s;
    ASSERT_TRUE(pl::CaptureWindow(buttons[2]->GetHandle(), &s));
    EXPECT_EQ(PixelOf(s, 0, 0), GetSysColor(COLOR_WINDOWFRAME));
  }
  // Reset after the block above has ended, so the frame and its buttons are destroyed before the
  // DPI changes.
  pl::SetDisplayDpi(96, 96);
}

INSTANTIATE_TEST_SUITE_P(Dpi, GlyphButtonAtDpi, ::testing::Values(96, 144));
