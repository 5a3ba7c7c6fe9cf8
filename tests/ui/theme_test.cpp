// Themed drawing through the late-bound uxtheme entries, and the classic look it falls back to:
// when the theme is off, when a theme call fails (raised and caught as the module's exception,
// whose line reaches the boot log), and when uxtheme.dll or one of its entries is absent.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include <pl/capture.h>
#include <pl/regional.h>

#include "tests/platform/theme/theme_test_util.h"
#include "ui/theme.h"
#include "support/own_process.h"

using ORVLinkingUtils::DrawClassicPart;
using ORVLinkingUtils::DrawPartBackground;
using ORVLinkingUtils::UxThemeDLL;
using themetest::Canvas;
using themetest::kBackground;
using themetest::Near;
using themetest::Rgb;

namespace {

// Draws button and tooltip parts on a canvas and compares single pixels with the colours expected
// of the themed or the classic look. PartCases supplies one table for both: with a theme handle a
// part is held against its themed probes, with a null handle against its classic ones. The failure
// tests switch off the theme, the library or one entry, then use BootLog to count the lines the
// fallback wrote to wcerr. These switches outlast a single call, so the tests turn them back, and
// those that depend on the first lookup run in a process of their own.
class BootLog {
 public:
  // Redirects wcerr and keeps its former buffer. buffer_ is declared before old_, so it is already
  // constructed when wcerr receives its address.
  BootLog() : old_(std::wcerr.rdbuf(&buffer_)) {}
  // Runs before buffer_ is destroyed, so wcerr is not left pointing at a dead buffer.
  ~BootLog() { std::wcerr.rdbuf(old_); }
  std::wstring Text() const { return buffer_.str(); }
  // Counts only lines that begin with the log prefix; rfind with position 0 can match nowhere but
  // at the start. Other text sent to wcerr is therefore ignored.
  int Lines() const {
    int n = 0;
    std::wistringstream in(buffer_.str());
    for (std::wstring line; std::getline(in, line);)
      if (line.rfind(L"ORVBOOTLOG: XORV: ", 0) == 0) ++n;
    return n;
  }

 private:
  std::wstringbuf buffer_;
  std::wstreambuf* old_;
};

COLORREF Sys(int index) { return GetSysColor(index); }

// One pixel in canvas coordinates and the colour expected there.
struct Probe {
  int x, y;
  COLORREF colour;
};

// Uses EXPECT, so a wrong pixel does not hide the ones after it; `what` names the case in the
// message.
void ExpectProbes(const Canvas& c, const std::vector<Probe>& probes, const std::string& what) {
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(c.At(p.x, p.y), p.colour))
        << what << " at (" << p.x << ", " << p.y << "): " << Rgb{c.At(p.x, p.y)} << ", expected " << Rgb{p.colour};
}

// The wrappers hand back HRESULTs unchanged, failures included, and do not throw for them. Turning
// a failure into an exception is left to CheckThemeCall.
TEST(UxTheme, TheWrappersPassTheSystemsResultsThrough) {
  EXPECT_TRUE(UxThemeDLL::IsAppThemed());
  EXPECT_TRUE(UxThemeDLL::IsThemeActive());
  HTHEME theme = UxThemeDLL::OpenThemeData(nullptr, L"BUTTON");
  ASSERT_NE(theme, nullptr);
  Canvas c(13, 13);
  SIZE s{};
  EXPECT_EQ(UxThemeDLL::GetThemePartSize(theme, c.dc(), BP_CHECKBOX, 1, nullptr, TS_TRUE, &s), S_OK);
  EXPECT_EQ(s.cx, 13);
  RECT r{0, 0, 13, 13};
  // No button part has the number 99, so this shows an error code coming through as a plain return
  // value.
  EXPECT_EQ(UxThemeDLL::DrawThemeBackground(theme, c.dc(), 99, 1, &r), E_INVALIDARG);
  EXPECT_EQ(UxThemeDLL::DrawThemeBackground(theme, c.dc(), BP_CHECKBOX, CBS_CHECKEDNORMAL, &r), S_OK);
  RECT extent{};
  EXPECT_EQ(UxThemeDLL::GetThemeTextExtent(theme, c.dc(), BP_PUSHBUTTON, 1, L"ab", 2, DT_SINGLELINE, nullptr, &extent),
            S_OK);
  EXPECT_GT(extent.right, 0);
  // The call creates the region and the caller owns it, hence the DeleteObject below.
  HRGN region = nullptr;
  EXPECT_EQ(UxThemeDLL::GetThemeBackgroundRegion(theme, c.dc(), BP_PUSHBUTTON, 1, &r, &region), S_OK);
  // The right edge is exclusive: a rectangle from 0 to 13 contains x = 12 but not x = 13.
  EXPECT_TRUE(PtInRegion(region, 12, 12));
  EXPECT_FALSE(PtInRegion(region, 13, 12));
  DeleteObject(region);
  EXPECT_EQ(UxThemeDLL::CloseThemeData(theme), S_OK);
  // The second close of the same handle must fail, and must not disturb the live handle count
  // checked next.
  EXPECT_EQ(UxThemeDLL::CloseThemeData(theme), E_HANDLE);
  EXPECT_EQ(pl::LiveThemeHandleCount(), 0);
}

// ---- Themed and classic drawing of each part ------------------------------------------------------

struct PartCase {
  const wchar_t* cls;
  int part, state;
  RECT rect;
  // Both probe lists apply to the same part, state and rect; only the way of drawing differs.
  std::vector<Probe> themed;
  std::vector<Probe> classic;
};

// System colours are read when the table is built, for the classic probes, while the themed probes
// use fixed RGB values. Each rect starts at (0, 0), because the tests use its right and bottom as
// the canvas size.
std::vector<PartCase> PartCases() {
  const COLORREF face = Sys(COLOR_BTNFACE), light = Sys(COLOR_BTNHIGHLIGHT), dark = Sys(COLOR_3DDKSHADOW),
                 shadow = Sys(COLOR_BTNSHADOW), frame = Sys(COLOR_WINDOWFRAME), window = Sys(COLOR_WINDOW),
                 text = Sys(COLOR_WINDOWTEXT), grey = Sys(COLOR_GRAYTEXT), info = Sys(COLOR_INFOBK),
                 infoText = Sys(COLOR_INFOTEXT);
  const COLORREF white = RGB(255, 255, 255), ink = RGB(51, 51, 51), tip = RGB(118, 118, 118);
  // Right and bottom are exclusive, so the button's last pixel is (39, 19) and the glyph's is (12,
  // 12), with its centre at (6, 6).
  const RECT button{0, 0, 40, 20}, glyph{0, 0, 13, 13};
  // Corner probes tell the classic edges apart. A normal button is light at (0, 0) and dark at
  // (39, 19); a pressed one is dark at both. A defaulted button has a frame on the outermost
  // pixels, which pushes the light edge in to (1, 1) and the dark one to (38, 18). Probes
  // expecting kBackground mark places the part must leave unpainted.
  return {
      {L"BUTTON", BP_PUSHBUTTON, PBS_NORMAL, button,
       {{0, 0, RGB(173, 173, 173)}, {20, 10, RGB(225, 225, 225)}},
       {{0, 0, light}, {39, 19, dark}, {1, 1, Sys(COLOR_3DLIGHT)}, {38, 18, shadow}, {20, 10, face}}},
      {L"BUTTON", BP_PUSHBUTTON, PBS_HOT, button,
       {{0, 0, RGB(0, 120, 215)}, {20, 10, RGB(229, 241, 251)}},
       {{0, 0, light}, {39, 19, dark}, {20, 10, face}}},
      {L"BUTTON", BP_PUSHBUTTON, PBS_PRESSED, button,
       {{0, 0, RGB(0, 84, 153)}, {20, 10, RGB(204, 228, 247)}},
       {{0, 0, dark}, {39, 19, dark}, {1, 1, shadow}, {20, 10, face}}},
      {L"BUTTON", BP_PUSHBUTTON, PBS_DISABLED, button,
       {{0, 0, RGB(191, 191, 191)}, {20, 10, RGB(204, 204, 204)}},
       {{0, 0, light}, {39, 19, dark}, {20, 10, face}}},
      {L"BUTTON", BP_PUSHBUTTON, PBS_DEFAULTED, button,
       {{1, 1, RGB(0, 120, 215)}, {20, 10, RGB(225, 225, 225)}},
       {{0, 0, frame}, {39, 19, frame}, {1, 1, light}, {38, 18, dark}, {20, 10, face}}},
      {L"BUTTON", BP_RADIOBUTTON, RBS_UNCHECKEDNORMAL, glyph,
       {{6, 0, ink}, {6, 6, white}, {0, 0, kBackground}},
       {{6, 0, shadow}, {6, 12, light}, {6, 6, window}, {0, 0, kBackground}}},
      {L"BUTTON", BP_RADIOBUTTON, RBS_CHECKEDNORMAL, glyph,
       {{6, 0, ink}, {6, 6, ink}, {6, 2, white}},
       {{6, 0, shadow}, {6, 6, text}, {6, 2, window}}},
      {L"BUTTON", BP_RADIOBUTTON, RBS_CHECKEDDISABLED, glyph,
       {{6, 0, RGB(204, 204, 204)}, {6, 6, RGB(204, 204, 204)}},
       {{6, 6, grey}, {6, 2, face}}},
      {L"BUTTON", BP_CHECKBOX, CBS_UNCHECKEDNORMAL, glyph,
       {{0, 0, ink}, {6, 6, white}},
       {{0, 0, shadow}, {12, 12, light}, {6, 6, window}}},
      {L"BUTTON", BP_CHECKBOX, CBS_CHECKEDNORMAL, glyph,
       {{0, 0, ink}, {5, 8, ink}, {3, 3, white}},
       {{0, 0, shadow}, {6, 6, text}, {3, 3, window}}},
      {L"BUTTON", BP_CHECKBOX, CBS_CHECKEDPRESSED, glyph,
       {{0, 0, RGB(0, 84, 153)}, {5, 8, RGB(0, 84, 153)}, {3, 3, RGB(204, 228, 247)}},
       {{6, 6, text}, {3, 3, face}}},
      {L"BUTTON", BP_CHECKBOX, CBS_MIXEDNORMAL, glyph,
       {{3, 3, ink}, {6, 6, ink}},
       {{6, 6, grey}, {3, 3, face}}},
      {L"BUTTON", BP_GROUPBOX, GBS_NORMAL, button,
       {{0, 0, RGB(220, 220, 220)}, {20, 10, kBackground}},
       {{0, 0, shadow}, {1, 1, light}, {39, 19, light}, {38, 18, shadow}, {20, 10, kBackground}}},
      {L"TOOLTIP", TTP_STANDARD, TTSS_NORMAL, button,
       {{0, 0, tip}, {20, 10, white}},
       {{0, 0, infoText}, {20, 10, info}}},
      {L"TOOLTIP", TTP_BALLOON, TTBS_NORMAL, button,
       {{0, 0, kBackground}, {0, 10, tip}, {20, 10, white}},
       {{0, 0, infoText}, {20, 10, info}}},
      {L"TOOLTIP", TTP_BALLOONSTEM, TTBSS_POINTINGUPLEFTWALL, RECT{0, 0, 16, 12},
       {{0, 6, tip}, {3, 9, white}, {14, 1, kBackground}},
       {{0, 6, infoText}, {3, 9, info}, {14, 1, kBackground}}},
      {L"TOOLTIP", TTP_BALLOONSTEM, TTBSS_POINTINGDOWNRIGHTWALL, RECT{0, 0, 16, 12},
       {{15, 6, tip}, {12, 2, white}, {1, 10, kBackground}},
       {{15, 6, infoText}, {12, 2, info}, {1, 10, kBackground}}},
  };
}

// Comparing with a std::wstring compares the characters, not the pointers. Anything but BUTTON is
// called TOOLTIP, so a new class in the table needs a branch here.
std::string Name(const PartCase& k) {
  return std::string(k.cls == std::wstring(L"BUTTON") ? "BUTTON" : "TOOLTIP") + " part " + std::to_string(k.part) +
         " state " + std::to_string(k.state);
}

TEST(ThemedOrClassic, EachPartIsDrawnThroughTheTheme) {
  for (const PartCase& k : PartCases()) {
    HTHEME theme = ORVLinkingUtils::OpenThemeOrNull(nullptr, k.cls);
    ASSERT_NE(theme, nullptr);
    Canvas c(k.rect.right, k.rect.bottom);
    // True means the theme drew the part; false means the classic drawing took over.
    EXPECT_TRUE(DrawPartBackground(theme, k.cls, c.dc(), k.part, k.state, k.rect)) << Name(k);
    ExpectProbes(c, k.themed, "themed " + Name(k));
    // Takes the handle by reference and nulls it, which the next check relies on.
    ORVLinkingUtils::CloseThemeOrIgnore(theme);
    EXPECT_EQ(theme, nullptr);
  }
  EXPECT_EQ(pl::LiveThemeHandleCount(), 0);
}

// With themes off no handle is opened, and the null handle alone sends DrawPartBackground to the
// classic drawing.
TEST(ThemedOrClassic, WithThemesOffEachPartIsDrawnClassic) {
  pl::SetThemeActive(false);
  for (const PartCase& k : PartCases()) {
    HTHEME theme = ORVLinkingUtils::OpenThemeOrNull(nullptr, k.cls);
    EXPECT_EQ(theme, nullptr);
    Canvas c(k.rect.right, k.rect.bottom);
    EXPECT_FALSE(DrawPartBackground(theme, k.cls, c.dc(), k.part, k.state, k.rect)) << Name(k);
    ExpectProbes(c, k.classic, "classic " + Name(k));
  }
  // Only EXPECT checks stand between the two switches, so a wrong pixel cannot end the test early
  // with themes still off.
  pl::SetThemeActive(true);
}

// Unlike the null handle above, a stale handle gets as far as the theme call. Its failure is
// raised, logged and caught inside DrawPartBackground, which then draws the classic part and
// returns false.
TEST(ThemedOrClassic, AFailingThemeCallIsRaisedCaughtAndDrawnClassic) {
  HTHEME theme = UxThemeDLL::OpenThemeData(nullptr, L"BUTTON");
  ASSERT_NE(theme, nullptr);
  pl::SetThemeActive(false);  // the handle goes stale: drawing through it fails
  BootLog log;
  Canvas c(40, 20);
  RECT r{0, 0, 40, 20};
  EXPECT_FALSE(DrawPartBackground(theme, L"BUTTON", c.dc(), BP_PUSHBUTTON, PBS_NORMAL, r));
  EXPECT_EQ(log.Lines(), 1);
  EXPECT_NE(log.Text().find(L"Error calling UxThemeDLL::DrawThemeBackground()"), std::wstring::npos) << log.Text();
  EXPECT_TRUE(Near(c.At(0, 0), Sys(COLOR_BTNHIGHLIGHT)));
  EXPECT_TRUE(Near(c.At(20, 10), Sys(COLOR_BTNFACE)));
  // A stale handle still has to be closed, and closing it succeeds although drawing with it
  // failed.
  EXPECT_EQ(UxThemeDLL::CloseThemeData(theme), S_OK);
  pl::SetThemeActive(true);
}

TEST(ThemedOrClassic, RaisedExceptionsCarryTheCodeAndTheirWholeText) {
  BootLog log;
  try {
    ORVLinkingUtils::CheckThemeCall(E_FAIL, ORVLinkingUtils::ThemeCallError(L"DrawThemeText"));
    // Reached only if nothing was thrown; FAIL then ends the test.
    FAIL() << "no exception";
  } catch (const XORV& x) {
    // The constant has its top bit set, so the code is compared as an unsigned value.
    EXPECT_EQ(static_cast<uint32_t>(x.Code()), 0xA0048210u);
    EXPECT_EQ(std::wstring(x.Message().c_str()), L"Error calling UxThemeDLL::DrawThemeText().");
  }
  ORVLinkingUtils::CheckThemeCall(S_OK, L"not raised");
  // S_FALSE is not S_OK but is still a success code, so a check for S_OK alone would wrongly raise
  // here.
  ORVLinkingUtils::CheckThemeCall(S_FALSE, L"not raised either");
  // The handler above writes no log line, so the one counted comes from raising the exception, and
  // the two successful checks add none.
  EXPECT_EQ(log.Lines(), 1);
}

TEST(ThemedOrClassic, AnAbsentLibraryFallsBackToClassic) {
  RUN_IN_OWN_PROCESS();  // the library is looked for once
  // Has to come before the first wrapper call in this process, or the library would already have
  // been found.
  pl::SetSystemLibraryAvailable(L"uxtheme.dll", false);
  // The wrapper itself ends as the framework reports a missing library.
  EXPECT_THROW(UxThemeDLL::IsAppThemed(), owl::TXInvalidModule);
  // Starts after the direct wrapper call, so only lines from the fallback functions are counted.
  BootLog log;
  EXPECT_EQ(ORVLinkingUtils::OpenThemeOrNull(nullptr, L"BUTTON"), nullptr);
  EXPECT_EQ(log.Lines(), 1);
  EXPECT_NE(log.Text().find(L"uxtheme.dll"), std::wstring::npos) << log.Text();

  bool classicRan = false;
  // The first callable throws because the library is absent, so the second runs and the result is
  // false.
  EXPECT_FALSE(ORVLinkingUtils::ThemedOrClassic([] { UxThemeDLL::IsThemeActive(); }, [&] { classicRan = true; }));
  EXPECT_TRUE(classicRan);
  // The count is cumulative: one line from OpenThemeOrNull and one from ThemedOrClassic.
  EXPECT_EQ(log.Lines(), 2);

  // Once the library is there again, the next call loads it.
  pl::ResetSystemLibrarySwitches();
  EXPECT_TRUE(UxThemeDLL::IsAppThemed());
  HTHEME theme = ORVLinkingUtils::OpenThemeOrNull(nullptr, L"BUTTON");
  EXPECT_NE(theme, nullptr);
  ORVLinkingUtils::CloseThemeOrIgnore(theme);
}

TEST(ThemedOrClassic, AnAbsentEntryFallsBackToClassic) {
  RUN_IN_OWN_PROCESS();  // the entries are looked for once
  // Only the drawing entry is missing, so opening the theme still works and the failure first
  // appears when the part is drawn.
  pl::SetSystemProcAvailable(L"uxtheme.dll", "DrawThemeBackground", false);
  HTHEME theme = ORVLinkingUtils::OpenThemeOrNull(nullptr, L"BUTTON");
  ASSERT_NE(theme, nullptr);
  BootLog log;
  Canvas c(13, 13);
  RECT r{0, 0, 13, 13};
  EXPECT_FALSE(DrawPartBackground(theme, L"BUTTON", c.dc(), BP_CHECKBOX, CBS_CHECKEDNORMAL, r));
  EXPECT_EQ(log.Lines(), 1);
  EXPECT_NE(log.Text().find(L"DrawThemeBackground"), std::wstring::npos) << log.Text();
  EXPECT_TRUE(Near(c.At(6, 6), Sys(COLOR_WINDOWTEXT)));  // the classic check mark
  EXPECT_TRUE(Near(c.At(0, 0), Sys(COLOR_BTNSHADOW)));
  ORVLinkingUtils::CloseThemeOrIgnore(theme);
  pl::ResetSystemLibrarySwitches();
}

// Works out the expected colours from the state number, and so covers states that the PartCases
// table leaves out.
TEST(ThemedOrClassic, TheClassicLookOfEveryState) {
  const COLORREF face = Sys(COLOR_BTNFACE), window = Sys(COLOR_WINDOW), shadow = Sys(COLOR_BTNSHADOW),
                 light = Sys(COLOR_BTNHIGHLIGHT), dark = Sys(COLOR_3DDKSHADOW), text = Sys(COLOR_WINDOWTEXT),
                 grey = Sys(COLOR_GRAYTEXT);
  for (int state = PBS_NORMAL; state <= PBS_DEFAULTED_ANIMATING; ++state) {
    Canvas c(40, 20);
    DrawClassicPart(c.dc(), L"BUTTON", BP_PUSHBUTTON, state, RECT{0, 0, 40, 20});
    // Covers the last two states, PBS_DEFAULTED and PBS_DEFAULTED_ANIMATING, which share the
    // framed look.
    bool defaulted = state >= PBS_DEFAULTED;
    COLORREF corner = defaulted ? Sys(COLOR_WINDOWFRAME) : state == PBS_PRESSED ? dark : light;
    ExpectProbes(c, {{0, 0, corner}, {39, 19, defaulted ? Sys(COLOR_WINDOWFRAME) : dark}, {20, 10, face}},
                 "classic push state " + std::to_string(state));
  }
  for (int state = RBS_UNCHECKEDNORMAL; state <= RBS_CHECKEDDISABLED; ++state) {
    // Radio states run in two groups of four: normal, hot, pressed, disabled, first unchecked and
    // then checked. State 8 gives variant 3 and checked, so a grey dot on the face colour; state 7
    // gives variant 2, a dot in the text colour on the face.
    int variant = (state - 1) % 4;
    bool checked = state >= RBS_CHECKEDNORMAL;
    Canvas c(13, 13);
    DrawClassicPart(c.dc(), L"BUTTON", BP_RADIOBUTTON, state, RECT{0, 0, 13, 13});
    COLORREF inside = variant >= 2 ? face : window;
    ExpectProbes(c,
                 {{6, 0, shadow},
                  {6, 12, light},
                  {6, 2, inside},
                  {6, 6, checked ? (variant == 3 ? grey : text) : inside},
                  {0, 0, kBackground}},
                 "classic radio state " + std::to_string(state));
  }
  for (int state = CBS_UNCHECKEDNORMAL; state <= CBS_MIXEDDISABLED; ++state) {
    // Check boxes add a third group: kind 0 is unchecked, 1 checked, 2 mixed. State 6 gives kind 1
    // and variant 1, so a text-coloured mark on the window colour.
    int kind = (state - 1) / 4, variant = (state - 1) % 4;
    // A mixed box looks disabled even when it is not: state 9 has kind 2 and variant 0, yet shows
    // a grey mark on the face colour.
    bool inactive = variant == 3 || kind == 2;
    Canvas c(13, 13);
    DrawClassicPart(c.dc(), L"BUTTON", BP_CHECKBOX, state, RECT{0, 0, 13, 13});
    COLORREF inside = variant >= 2 || inactive ? face : window;
    ExpectProbes(c,
                 {{0, 0, shadow}, {12, 12, light}, {3, 3, inside}, {6, 6, kind == 0 ? inside : inactive ? grey : text}},
                 "classic check box state " + std::to_string(state));
  }
  for (int state : {GBS_NORMAL, GBS_DISABLED}) {
    Canvas c(40, 20);
    DrawClassicPart(c.dc(), L"BUTTON", BP_GROUPBOX, state, RECT{0, 0, 40, 20});
    ExpectProbes(c, {{0, 0, shadow}, {39, 19, light}, {20, 10, kBackground}}, "classic group box");
  }
  // Classic balloons are plain rectangles like standard tips, so (0, 0) has the border ink, where
  // the themed balloon leaves its corner unpainted.
  for (int part : {TTP_STANDARD, TTP_BALLOON})
    for (int state : {1, 2}) {
      Canvas c(40, 20);
      DrawClassicPart(c.dc(), L"TOOLTIP", part, state, RECT{0, 0, 40, 20});
      ExpectProbes(c, {{0, 0, Sys(COLOR_INFOTEXT)}, {20, 10, Sys(COLOR_INFOBK)}}, "classic tip");
    }
  // The stem: ink at its tip (one row in for a centred tip); the far corners of that edge are left alone.
  const Probe tips[6][2] = {{{0, 0, Sys(COLOR_INFOTEXT)}, {15, 0, kBackground}},
                            {{8, 1, Sys(COLOR_INFOTEXT)}, {0, 0, kBackground}},
                            {{15, 0, Sys(COLOR_INFOTEXT)}, {0, 0, kBackground}},
                            {{15, 11, Sys(COLOR_INFOTEXT)}, {0, 11, kBackground}},
                            {{8, 10, Sys(COLOR_INFOTEXT)}, {0, 11, kBackground}},
                            {{0, 11, Sys(COLOR_INFOTEXT)}, {15, 11, kBackground}}};
  // The states number from 1 and `tips` follows their order, hence state - 1. State 4, pointing
  // down at the right wall, uses tips[3]: ink at (15, 11) and untouched background at (0, 11).
  for (int state = TTBSS_POINTINGUPLEFTWALL; state <= TTBSS_POINTINGDOWNLEFTWALL; ++state) {
    Canvas c(16, 12);
    DrawClassicPart(c.dc(), L"TOOLTIP", TTP_BALLOONSTEM, state, RECT{0, 0, 16, 12});
    ExpectProbes(c, {tips[state - 1][0], tips[state - 1][1]}, "classic stem state " + std::to_string(state));
  }
}

TEST(ThemedOrClassic, TheClassicLookScalesWithTheDpi) {
  struct Case {
    int dpi, glyph, stroke;
  };
  // Sizes scale from 96 DPI and round: at 144 DPI the glyph is 13 * 1.5 = 19.5, so 20, and the
  // stroke 1.5, so 2.
  for (Case k : {Case{96, 13, 1}, Case{144, 20, 2}, Case{192, 26, 2}}) {
    pl::SetDisplayDpi(k.dpi, k.dpi);
    Canvas c(60, 40);
    DrawClassicPart(c.dc(), L"BUTTON", BP_PUSHBUTTON, PBS_NORMAL, RECT{0, 0, 60, 40});
    // Walks inwards from the left edge at mid-height. With a stroke of 2, x = 1 is the last
    // highlight pixel, x = 2 the first of the inner light line and x = 4 the first of the face.
    EXPECT_TRUE(Near(c.At(k.stroke - 1, 20), Sys(COLOR_BTNHIGHLIGHT))) << k.dpi;
    EXPECT_TRUE(Near(c.At(k.stroke, 20), Sys(COLOR_3DLIGHT))) << k.dpi;
    EXPECT_TRUE(Near(c.At(2 * k.stroke, 20), Sys(COLOR_BTNFACE))) << k.dpi;
    // Leaves a margin of one pixel around the glyph, so that drawing past its rect would show at x
    // = 0.
    Canvas g(k.glyph + 2, k.glyph + 2);
    // The class is spelt "Button" here and "BUTTON" elsewhere; the classic drawing must accept
    // both.
    DrawClassicPart(g.dc(), L"Button", BP_RADIOBUTTON, RBS_UNCHECKEDNORMAL, RECT{1, 1, k.glyph + 1, k.glyph + 1});
    EXPECT_EQ(g.At(0, k.glyph / 2 + 1), kBackground) << k.dpi;
    EXPECT_TRUE(Near(g.At(k.glyph / 2 + 1, 1), Sys(COLOR_BTNSHADOW))) << k.dpi;
    EXPECT_TRUE(Near(g.At(k.glyph / 2 + 1, k.glyph / 2 + 1), Sys(COLOR_WINDOW))) << k.dpi;
  }
}

TEST(ThemedOrClassic, TextPartsHaveNoClassicBackground) {
  Canvas c(20, 20);
  RECT r{0, 0, 20, 20};
  DrawClassicPart(c.dc(), L"TOOLTIP", TTP_BALLOONTITLE, 0, r);
  DrawClassicPart(c.dc(), L"TEXTSTYLE", TEXT_MAININSTRUCTION, 0, r);
  DrawClassicPart(c.dc(), L"EDIT", 1, 1, r);
  // The canvas has 20 * 20 = 400 pixels, so even one painted pixel fails the test. It covers two
  // text parts and a class with no classic drawing.
  EXPECT_EQ(c.Count(r, kBackground, 0), 400);
}

}  // namespace
