// UxSizableButtonGadget and UxCustomButtonGadget in a UxGadgetWindow: the desired size at 96
// and 144 DPI from SVG, PNG and BITMAP images, the SVG rendered again when the DPI changes, the
// drawn states (normal, hot, pressed, checked with its second image, disabled, indeterminate),
// the pulse under the virtual clock, and the command enabler.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <owl/window.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/regional.h>
#include <pl/uxtheme.h>

#include "support/test_env.h"
#include "ui/gadgets/ux_button_gadget.h"
#include "ui/gadgets/ux_gadget_window.h"

namespace {

using namespace pl::automation;
using ORVControls::UxGadgetWindow;

constexpr int kSettings = 111;      // SVG and PNG, 32 x 32
constexpr int kClassifier = 112;    // PNG only, 32 x 32
constexpr int kHelpGlyph = 118;     // BITMAP only, 16 x 16 on light grey

// Pixels are stored row by row, three bytes each in the order red, green, blue, with no padding
// between rows. In a surface 10 wide, the pixel (2, 1) starts at byte (1 * 10 + 2) * 3 = 36.
// Coordinates are not checked, so callers have to stay inside the surface.
COLORREF At(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
  return RGB(p[0], p[1], p[2]);
}

// Writes to the test's temporary folder unless the environment variable names a folder to keep the
// pictures in. A failed capture is recorded without stopping the test.
void KeepCapture(HWND h, const std::string& name) {
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(pl::CaptureWindowPng(h, std::wstring(path.begin(), path.end()).c_str()));
}

// A frame with a gadget window at its top-left corner.
struct Bar {
  // The DPI is set before a window exists, so creation and the first measure already use it. The
  // gadget window is only constructed here; tests insert their gadgets and then call Open.
  explicit Bar(int dpi = 96) {
    pl::SetDisplayDpi(dpi, dpi);
    frame.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    frame.Attr.X = 200;
    frame.Attr.Y = 200;
    frame.Attr.W = 400;
    frame.Attr.H = 200;
    window = new UxGadgetWindow(&frame);
    window->Attr.W = 360;
  }
  ~Bar() {
    // The window goes before the DPI is restored, so this bar is not measured again at 96 DPI
    // during teardown. Restoring it matters because the display DPI is shared by the tests that
    // follow.
    frame.Destroy();
    pl::SetDisplayDpi(96, 96);
  }
  // Kept apart from the constructor so that gadgets can be inserted first, and because ASSERT_TRUE
  // returns from its function, which a constructor does not allow.
  void Open() {
    ASSERT_TRUE(frame.Create());
    RunUntilIdle();
  }
  // The gadget's pixels as the window shows them.
  pl::Surface Shot(owl::TGadget& g) {
    // Paints synchronously before capturing, so the picture reflects state changed a moment ago. A
    // test that wants to know whether something else caused a repaint must capture the window
    // directly instead.
    PaintNow(window->GetHandle(), true);
    pl::Surface all, part;
    EXPECT_TRUE(pl::CaptureWindow(window->GetHandle(), &all));
    // The capture holds the window's border: the client area starts at the border's width.
    RECT w;
    // The capture is measured from the window's corner and the gadget's bounds from the client
    // area's corner. The difference of the two screen positions is the shift: with a border one
    // pixel wide the bounds move by (1, 1).
    GetWindowRect(window->GetHandle(), &w);
    POINT origin{0, 0};
    ClientToScreen(window->GetHandle(), &origin);
    owl::TRect b = g.GetBounds();
    b.Offset(origin.x - w.left, origin.y - w.top);
    part.width = b.Width();
    part.height = b.Height();
    part.pixels.resize(static_cast<size_t>(part.width) * static_cast<size_t>(part.height) * 3);
    // Copies the gadget's rectangle out of the larger capture, byte by byte. The shifted bounds
    // must lie wholly inside the capture, as the source index is not clipped.
    for (int y = 0; y < part.height; ++y)
      for (int x = 0; x < part.width; ++x)
        for (int c = 0; c < 3; ++c)
          part.pixels[(static_cast<size_t>(y) * static_cast<size_t>(part.width) + static_cast<size_t>(x)) * 3 + c] =
              all.pixels[(static_cast<size_t>(y + b.top) * static_cast<size_t>(all.width) + static_cast<size_t>(x + b.left)) * 3 + c];
    return part;
  }
  // The result is in screen coordinates, which the mouse functions expect, while the gadget's
  // bounds are relative to the client area.
  POINT Centre(owl::TGadget& g) {
    const owl::TRect b = g.GetBounds();
    return ClientToScreenPoint(window->GetHandle(), POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  }
  owl::TWindow frame{nullptr, L"Gadgets"};
  // Constructed with the frame as parent, which owns it from then on, so the destructor here does
  // not delete it.
  UxGadgetWindow* window;
};

// Counts of the icon's blue (the Settings discs, #1F6FB2, and their anti-aliased edges) and of
// the disabled look's bluish grey.
struct Colours {
  int blue = 0;
  int bluishGrey = 0;
  int green = 0;
};
// Classifies by channel differences instead of exact colours, so blended edge pixels count too.
// The disc colour (31, 111, 178) is blue because 178 exceeds both 31 + 80 and 140. It is not
// green, since 111 is below 178 + 20.
Colours Count(const pl::Surface& s) {
  Colours c;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const COLORREF p = At(s, x, y);
      const int r = GetRValue(p), g = GetGValue(p), b = GetBValue(p);
      if (b > r + 80 && b > 140) ++c.blue;
      if (g > r + 40 && g > b + 20) ++c.green;
      // Red and green nearly equal, blue 1 to 12 above red, red from 151 to 199: a grey with a
      // slight blue tint. Neutral greys fail because blue must exceed red, and saturated blues
      // fail the limit of 12.
      if (std::abs(r - g) <= 2 && b > r && b - r <= 12 && r > 150 && r < 200) ++c.bluishGrey;
    }
  return c;
}

// The desired size less the framework's borders and margins.
owl::TSize ImagePart(UxSizableButtonGadget& g) {
  owl::TSize all, base;
  g.GetDesiredSize(all);
  // The qualified name bypasses the virtual call and runs the base class's measure on the same
  // object. Subtracting it leaves only what the button adds for its image.
  g.owl::TGadget::GetDesiredSize(base);
  return owl::TSize(all.cx - base.cx, all.cy - base.cy);
}

TEST(UxSizableButtonGadget, AnSvgIconIsRenderedAtTheMonitorsDpiAndAgainWhenItChanges) {
  for (int dpi : {96, 144}) {
    Bar bar(dpi);
    auto* g = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
    bar.window->Insert(*g);
    bar.Open();
    // 16 logical pixels times 144 / 96 make 24 device pixels.
    const int px = dpi == 96 ? 16 : 24;
    EXPECT_EQ(ImagePart(*g), owl::TSize(px, px)) << dpi;
    ASSERT_NE(g->MainImage(), nullptr);
    EXPECT_TRUE(g->MainIsSvg());
    EXPECT_EQ(static_cast<int>(g->MainImage()->GetWidth()), px);
    EXPECT_EQ(g->DisplaySize(), owl::TSize(16, 16)) << "logical pixels";
    EXPECT_EQ(g->ScaledGap(), owl::TSize(dpi == 96 ? 2 : 3, dpi == 96 ? 2 : 3));
    g->extraSize = owl::TSize(4, 4);
    // The extra 4 logical pixels are a quarter of 16, hence px / 4: the part grows from 16 to 20
    // at 96 DPI and from 24 to 30 at 144 DPI.
    EXPECT_EQ(ImagePart(*g), owl::TSize(px + px / 4, px + px / 4)) << "4 x 4 logical pixels more";
    KeepCapture(bar.window->GetHandle(), "gadget_svg" + std::to_string(dpi));
  }
  // Moving to a monitor of another DPI renders the icon again at the next measure.
  Bar bar(144);
  auto* g = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
  bar.window->Insert(*g);
  bar.Open();
  EXPECT_EQ(static_cast<int>(g->MainImage()->GetWidth()), 24);
  pl::SetDisplayDpi(96, 96);
  // ImagePart measures the gadget, and the bitmap's width is read only after that, so the pair
  // checks the reported size as well as the image behind it.
  EXPECT_EQ(ImagePart(*g), owl::TSize(16, 16));
  EXPECT_EQ(static_cast<int>(g->MainImage()->GetWidth()), 16);
}

TEST(UxSizableButtonGadget, WithoutALogicalSizeThePngOrTheBitmapGivesTheSize) {
  struct Case {
    int resource;
    owl::TSize logical;
    owl::TSize pixels;
  } cases[] = {
      {kSettings, owl::TSize(0, 0), owl::TSize(32, 32)},     // SVG never tried: the PNG
      {kClassifier, owl::TSize(16, 16), owl::TSize(32, 32)},  // no SVG: the PNG at its own size
      {kHelpGlyph, owl::TSize(0, 0), owl::TSize(16, 16)},     // neither: the BITMAP
  };
  for (const Case& c : cases) {
    // A DPI other than 96 is needed to tell the image's own pixels from its scaled size.
    Bar bar(144);
    auto* g = new UxSizableButtonGadget(200, c.resource, owl::TButtonGadget::Command, c.logical);
    bar.window->Insert(*g);
    bar.Open();
    ASSERT_NE(g->MainImage(), nullptr) << c.resource;
    EXPECT_FALSE(g->MainIsSvg());
    EXPECT_EQ(g->DisplaySize(), c.pixels) << c.resource;
    // Raster images keep their pixels and only the space reserved for them grows by 144 / 96: 32
    // becomes 48 and 16 becomes 24.
    EXPECT_EQ(ImagePart(*g), owl::TSize(c.pixels.cx * 3 / 2, c.pixels.cy * 3 / 2)) << "scaled while drawing";
  }
}

TEST(UxSizableButtonGadget, AMissingImageAndAnInvisibleGadget) {
  Bar bar;
  auto* missing = new UxSizableButtonGadget(200, 999, owl::TButtonGadget::Command, owl::TSize(16, 16));
  auto* hidden = new UxSizableButtonGadget(201, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
  bar.window->Insert(*missing);
  bar.window->Insert(*hidden);
  bar.Open();
  EXPECT_EQ(missing->MainImage(), nullptr);
  EXPECT_EQ(ImagePart(*missing), owl::TSize(0, 0)) << "measured without an image";
  hidden->SetVisible(false);
  owl::TSize s;
  hidden->GetDesiredSize(s);
  // An invisible gadget asks for no room at all, borders and margins included, although its image
  // exists. That is why the full size is compared here and not ImagePart.
  EXPECT_EQ(s, owl::TSize(0, 0));
  // The picture is not examined; the call is there to run the paint code with a null image.
  bar.Shot(*missing);  // paints without an image
}

TEST(UxSizableButtonGadget, ABitmapsLightGreyIsTransparentAndAPngKeepsItsPixels) {
  Bar bar;
  auto* g = new UxSizableButtonGadget(200, kHelpGlyph, owl::TButtonGadget::Command, owl::TSize(0, 0));
  bar.window->Insert(*g);
  bar.Open();
  const pl::Surface s = bar.Shot(*g);
  int grey = 0;
  // Counts exact matches of the light grey. If it were drawn as an ordinary colour, the background
  // of the glyph would appear here.
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x)
      if (At(s, x, y) == RGB(192, 192, 192)) ++grey;
  EXPECT_EQ(grey, 0) << "the glyph's silver shows the button face";
  int glyphBlue = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const COLORREF p = At(s, x, y);
      if (GetBValue(p) > GetRValue(p) + 80) ++glyphBlue;
    }
  // Guards the check above: a gadget that drew nothing would also show no grey, so the glyph
  // itself has to be found.
  EXPECT_GT(glyphBlue, 40) << "the glyph's disc";
}

TEST(UxSizableButtonGadgetLook, NormalHotPressedDisabledAndIndeterminate) {
  for (int dpi : {96, 144}) {
    Bar bar(dpi);
    auto* g = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
    bar.window->Insert(*g);
    bar.Open();
    ASSERT_NE(g->Theme(), nullptr);
    const std::string d = std::to_string(dpi);
    // One pixel in the middle column near the top stands for the button's face, so the states are
    // compared by their fill.
    auto face = [](const pl::Surface& s) { return At(s, s.width / 2, 3); };
    // Taken before the mouse moves over the gadget; from here on each picture depends on the input
    // sent before it.
    const pl::Surface normal = bar.Shot(*g);
    KeepCapture(bar.window->GetHandle(), "gadget_normal" + d);
    MouseMove(bar.Centre(*g));
    RunUntilIdle();
    EXPECT_TRUE(g->VisualState() & UxSizableButtonGadget::StateHot);
    const pl::Surface hot = bar.Shot(*g);
    KeepCapture(bar.window->GetHandle(), "gadget_hot" + d);
    MouseDown(Button::Left, bar.Centre(*g));
    RunUntilIdle();
    EXPECT_TRUE(g->VisualState() & UxSizableButtonGadget::StatePressed);
    // Pressed replaces hot even though the pointer is still over the gadget.
    EXPECT_FALSE(g->VisualState() & UxSizableButtonGadget::StateHot);
    const pl::Surface pressed = bar.Shot(*g);
    KeepCapture(bar.window->GetHandle(), "gadget_pressed" + d);
    MouseUp(Button::Left, bar.Centre(*g));
    RunUntilIdle();
    EXPECT_FALSE(g->VisualState() & UxSizableButtonGadget::StatePressed);
    // The pointer has not moved since the click, so the gadget is disabled while under the mouse.
    // The checks below show that disabled wins over hot.
    g->SetEnabled(false);
    const pl::Surface disabled = bar.Shot(*g);
    KeepCapture(bar.window->GetHandle(), "gadget_disabled" + d);
    EXPECT_TRUE(g->VisualState() & UxSizableButtonGadget::StateDisabled);
    EXPECT_FALSE(g->VisualState() & UxSizableButtonGadget::StateHot);

    // The lower limits differ because a 16 x 16 icon has 256 pixels and a 24 x 24 one has 576.
    for (const pl::Surface* s : {&normal, &hot, &pressed}) EXPECT_GT(Count(*s).blue, dpi == 96 ? 8 : 20);
    EXPECT_EQ(Count(disabled).blue, 0);
    EXPECT_GT(Count(disabled).bluishGrey, dpi == 96 ? 8 : 20) << "the bluish-grey matrix";
    EXPECT_NE(face(normal), face(hot));
    EXPECT_NE(face(hot), face(pressed));
    EXPECT_NE(face(normal), face(disabled));

    g->SetEnabled(true);
    // Enabled again first, so that the missing blue comes from the indeterminate state and not
    // from the disabled colours.
    g->SetButtonState(owl::TButtonGadget::Indeterminate);
    EXPECT_EQ(Count(bar.Shot(*g)).blue, 0) << "an indeterminate gadget draws no image";
  }
}

TEST(UxSizableButtonGadgetLook, ACheckedGadgetShowsItsSecondImageOverAFaintBlueFill) {
  Bar bar;
  // The last argument is the second image's resource, shown while the button is down. NonExclusive
  // lets the button stay down on its own.
  auto* g = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::NonExclusive, owl::TSize(16, 16), kClassifier);
  bar.window->Insert(*g);
  bar.Open();
  const pl::Surface up = bar.Shot(*g);
  ASSERT_NE(g->SecondImage(), nullptr);
  g->SetButtonState(owl::TButtonGadget::Down);
  const pl::Surface down = bar.Shot(*g);
  KeepCapture(bar.window->GetHandle(), "gadget_checked96");
  EXPECT_NE(up.pixels, down.pixels);
  // No green while up makes the count below meaningful: the green can only come with the change of
  // state.
  EXPECT_EQ(Count(up).green, 0);
  EXPECT_GT(Count(down).green, 20) << "the Classifier icon's green cycles, not the Settings discs";
  // The pressed fill (alpha 20 of 0, 126, 210) leaves the face a little bluer than unchecked.
  const COLORREF u = At(up, 3, up.height / 2), d = At(down, 3, down.height / 2);
  // The fill has no red, so blending it lowers red: with alpha 20, a red of 240 becomes 240 * 235
  // / 255, about 221. The pixel lies 3 from the left edge at half height, beside the image.
  EXPECT_LT(GetRValue(d), GetRValue(u));
}

TEST(UxSizableButtonGadgetPulse, TheAlphaFollowsTheClockAtPointSixHertz) {
  struct Case {
    WORD second, millisecond;
    // The values follow a sine around the middle of the range. One period is 1 / 0.6 = 1.667 s: a
    // quarter (0.417 s) reaches 255, half (0.833 s) is back at 128 and three quarters (1.25 s) is
    // at 0. A minute holds exactly 36 periods, so 59.999 s gives 127, next to the 128 of second 0,
    // and the pulse does not jump when the seconds wrap.
    int alpha;
  } cases[] = {{0, 0, 128}, {0, 100, 175}, {0, 417, 255}, {0, 833, 128}, {1, 250, 0}, {59, 999, 127}};
  for (const Case& c : cases) {
    SYSTEMTIME t{};
    t.wYear = 2024;
    t.wMonth = 1;
    t.wDay = 1;
    t.wSecond = c.second;
    t.wMilliseconds = c.millisecond;
    EXPECT_EQ(PulseAlpha(t), c.alpha) << c.second << "." << c.millisecond;
  }
}

// Counts the ticks of the gadget's low-priority timer.
struct TickingGadget : UxSizableButtonGadget {
  TickingGadget() : UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16)) {}
  // Counts and then passes the tick on, since the base class's handler does the repainting that
  // the test looks for.
  void OnTimer() override {
    ++ticks;
    UxSizableButtonGadget::OnTimer();
  }
  int ticks = 0;
};

TEST(UxSizableButtonGadgetPulse, ThePulseRepaintsOnItsTimerUnderTheVirtualClock) {
  // Switched on before the window and its timer exist and off only after the inner block has
  // destroyed them, so the timer lives under a single clock.
  pl::SetVirtualClock(true);
  {
    Bar bar;
    auto* g = new TickingGadget;
    bar.window->Insert(*g);
    bar.Open();
    const pl::Surface still = bar.Shot(*g);
    g->pulse = 3;
    ASSERT_TRUE(g->SetInterval(0.1));
    // 12:00:00.000 UTC: alpha 128; a quarter period later nearly opaque.
    const pl::Surface half = bar.Shot(*g);
    // 400 ms at an interval of 0.1 s make four ticks. At 0.4 s the sine has gone through 0.24 of a
    // period, so the alpha is close to its peak.
    pl::automation::AdvanceClock(400);
    EXPECT_EQ(g->ticks, 4);
    SYSTEMTIME now;
    GetSystemTime(&now);
    EXPECT_EQ(now.wMilliseconds, 400);
    pl::Surface window;
    // Captures without Shot on purpose: Shot paints first, which would show the new alpha even if
    // the timer had not repainted anything.
    ASSERT_TRUE(pl::CaptureWindow(bar.window->GetHandle(), &window));
    const owl::TRect b = g->GetBounds();
    const COLORREF ticked = At(window, b.left + 3, b.top + b.Height() / 2);
    const COLORREF s = At(still, 3, still.height / 2), h = At(half, 3, half.height / 2);
    EXPECT_NE(s, h) << "the pulse fills the face";
    EXPECT_NE(ticked, h) << "the timer repainted the face with a stronger alpha";
    EXPECT_GE(GetBValue(ticked), GetBValue(h));
    KeepCapture(bar.window->GetHandle(), "gadget_pulse96");
    g->pulse = 0;
  }
  pl::SetVirtualClock(false);
}

TEST(UxSizableButtonGadgetEnabler, EnablesChecksAndSetsTheTextUnlessTheGadgetIgnoresIt) {
  Bar bar;
  auto* plain = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::NonExclusive, owl::TSize(16, 16));
  // This constructor takes the resource before the identifier, the reverse of the one above. It
  // makes an exclusive button that ignores check requests from command enabling.
  auto* exclusive = new UxSizableButtonGadget(kSettings, 201, owl::TSize(16, 16), owl::TResId());
  bar.window->Insert(*plain);
  bar.window->Insert(*exclusive);
  bar.Open();
  EXPECT_EQ(exclusive->GetButtonType(), owl::TButtonGadget::Exclusive);
  EXPECT_TRUE(exclusive->IsIgnoreCommandEnableSetCheck());
  {
    UxSizableButtonGadgetEnabler e(bar.window->GetHandle(), plain);
    e.Enable(false);
    e.SetCheck(owl::TCommandEnabler::Checked);
    EXPECT_FALSE(plain->GetEnabled());
    EXPECT_EQ(plain->GetButtonState(), owl::TButtonGadget::Down);
  }
  {
    UxSizableButtonGadgetEnabler e(bar.window->GetHandle(), exclusive);
    e.SetCheck(owl::TCommandEnabler::Checked);
    // The same request that pressed the plain gadget leaves this one up.
    EXPECT_EQ(exclusive->GetButtonState(), owl::TButtonGadget::Up) << "its owner sets its state";
  }
  // A style with both bitmap and text is set before the enabler supplies a caption.
  plain->SetStyle(owl::TButtonTextGadget::sBitmapText);
  {
    UxSizableButtonGadgetEnabler e(bar.window->GetHandle(), plain);
    e.SetText(L"Zoom");
    EXPECT_EQ(plain->GetText(), L"Zoom");
  }
  plain->SetIgnoreCommandEnableSetText(true);
  {
    UxSizableButtonGadgetEnabler e(bar.window->GetHandle(), plain);
    e.SetText(L"Other");
    // The caption from the earlier enabler survives, so the request was dropped and the text was
    // not cleared.
    EXPECT_EQ(plain->GetText(), L"Zoom");
  }
}

TEST(UxSizableButtonGadget, ASystemColourChangeReopensTheThemeOnlyWhileVisualStylesAreOn) {
  Bar bar;
  auto* g = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
  bar.window->Insert(*g);
  bar.Open();
  g->SysColorChange();
  EXPECT_NE(g->Theme(), nullptr);
  // Turns visual styles off for the whole process, not just this window, so the test has to turn
  // them on again before it ends. The gadget drops its theme only once it hears of the change
  // through SysColorChange.
  pl::SetThemeActive(false);
  g->SysColorChange();
  EXPECT_EQ(g->Theme(), nullptr);
  // Without a theme the framework's border is drawn and the pressed fill is not.
  MouseDown(Button::Left, bar.Centre(*g));
  RunUntilIdle();
  const pl::Surface classic = bar.Shot(*g);
  // The button is still held down while the picture is taken; its top-left pixel belongs to the
  // border.
  EXPECT_EQ(At(classic, 0, 0), GetSysColor(COLOR_3DSHADOW)) << "the sunken border of a pressed button";
  MouseUp(Button::Left, bar.Centre(*g));
  RunUntilIdle();
  pl::SetThemeActive(true);
  g->SysColorChange();
  EXPECT_NE(g->Theme(), nullptr);
}

// The text formats: one line with an end ellipsis, not clipped (0x100), at its side, centred
// vertically.
TEST(UxSizableButtonGadget, TextFormatsByAlignment) {
  struct Case {
    owl::TButtonTextGadget::TAlign align;
    uint16_t format;
  };
  // The values combine DrawText flags: 0x8000 end ellipsis, 0x100 no clipping, 0x20 single line
  // and 0x4 vertical centring make 0x8124. The lowest bits hold the side: 0 left, 1 centre, 2
  // right.
  for (const Case& c : {Case{owl::TButtonTextGadget::aLeft, 0x8124}, Case{owl::TButtonTextGadget::aCenter, 0x8125},
                        Case{owl::TButtonTextGadget::aRight, 0x8126}}) {
    EXPECT_EQ(UxSizableButtonGadget::TextFormat(c.align), c.format) << c.align;
  }
}

TEST(UxSizableButtonGadget, SetImageHandsBackThePreviousImageAndTakesTheNewSize) {
  Bar bar;
  auto* g = new UxCustomButtonGadget(kSettings, owl::TSize(16, 16));
  bar.window->Insert(*g);
  bar.Open();
  EXPECT_EQ(g->GetId(), 1006);
  EXPECT_EQ(g->GetButtonType(), owl::TButtonGadget::NonExclusive);
  EXPECT_STREQ(g->ClassName(), L"UxCustomButtonGadget");
  ASSERT_TRUE(g->MainIsSvg());
  auto* replacement = new Gdiplus::Bitmap(10, 12, Gdiplus::PixelFormat32bppPARGB);
  // Ownership changes in both directions: the gadget keeps the new bitmap and the caller has to
  // delete the one returned. An empty size means the bitmap's own, here 10 x 12.
  Gdiplus::Bitmap* old = g->SetImage(0, replacement, owl::TSize(0, 0));
  ASSERT_NE(old, nullptr);
  delete old;
  EXPECT_FALSE(g->MainIsSvg());
  EXPECT_EQ(g->DisplaySize(), owl::TSize(10, 12));
  EXPECT_EQ(g->MainImage(), replacement) << "a set image is never reloaded";
  EXPECT_EQ(ImagePart(*g), owl::TSize(10, 12));
  // The bitmap returned and deleted here is the earlier replacement, so that pointer must not be
  // used afterwards. An explicit size takes precedence over the bitmap's own.
  delete g->SetImage(0, new Gdiplus::Bitmap(10, 12, Gdiplus::PixelFormat32bppPARGB), owl::TSize(20, 20));
  EXPECT_EQ(g->DisplaySize(), owl::TSize(20, 20));
}

}  // namespace
