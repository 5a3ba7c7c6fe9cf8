// The platform's visual styles: theme handles and the switch, the stand-in library table, part
// drawing pixel by pixel for every part and state, sizes at 96, 144 and 192 DPI, text and the
// parent background.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl/capture.h"
#include "pl/kernel.h"
#include "pl/automation.h"
#include "pl/regional.h"
#include "pl/shellscaling.h"
#include "pl/user.h"
#include "pl/uxtheme.h"
#include "tests/platform/theme/theme_test_util.h"

using themetest::Canvas;
using themetest::kBackground;
using themetest::Near;
using themetest::Rgb;

namespace {

// Runs the visual-style functions against real windows and device contexts: opening and closing
// handles, switching themes off and on, drawing parts, measuring them, drawing text, regions and
// parent backgrounds. A Theme object opens a handle for a class name and closes it when it leaves
// scope. Drawing tests paint one part on a Canvas and let ExpectProbes() compare chosen pixels,
// where kBackground stands for a pixel the part must leave alone. The theme switch, the display
// DPI and the library switches are global to the process, so a test that changes one affects what
// runs after it. DPI is set before a Canvas is made, as drawing and sizes follow the device.
class Theme {
 public:
  explicit Theme(const wchar_t* cls) : h_(OpenThemeData(nullptr, cls)) {}
  ~Theme() {
    // OpenThemeData returns null for an unknown class, and there is then nothing to close.
    if (h_) CloseThemeData(h_);
  }
  // A copy would close the same handle a second time, so copying is ruled out.
  Theme(const Theme&) = delete;
  Theme& operator=(const Theme&) = delete;
  HTHEME get() const { return h_; }

 private:
  HTHEME h_;
};

// One pixel to look at, in canvas coordinates, and the colour it should have.
struct Probe {
  int x, y;
  COLORREF colour;  // kBackground: left alone
};

// Uses EXPECT_, so one run reports all the wrong pixels of a part; what names the part and state
// in the message.
void ExpectProbes(const Canvas& c, const std::vector<Probe>& probes, const std::string& what) {
  for (const Probe& p : probes)
    EXPECT_TRUE(Near(c.At(p.x, p.y), p.colour))
        << what << " at (" << p.x << ", " << p.y << "): " << Rgb{c.At(p.x, p.y)} << ", expected " << Rgb{p.colour};
}

// ---- Handles --------------------------------------------------------------------------------------

TEST(ThemeHandles, OpenTakesTheFirstKnownClassOfTheList) {
  struct Case {
    const wchar_t* list;
    bool opens;
  };
  // The list is split at semicolons, blanks around a name are dropped and case is ignored.
  // "Edit;Button" opens because the unknown first name is passed over. "BUTTONS" must fail: a name
  // has to match as a whole, not by its beginning.
  const Case cases[] = {
      {L"BUTTON", true},     {L"Button", true},         {L"tooltip", true},   {L"TEXTSTYLE", true},
      {L"Edit;Button", true}, {L" ToolTip ;Edit", true}, {L"EDIT", false},     {L"", false},
      {L";;", false},         {L"BUTTONS", false},
  };
  for (const Case& c : cases) {
    SetLastError(0);
    HTHEME h = OpenThemeData(nullptr, c.list);
    // Printed as an address, since a narrow stream can't write a wide string as text.
    EXPECT_EQ(h != nullptr, c.opens) << static_cast<const void*>(c.list);
    if (h)
      EXPECT_EQ(CloseThemeData(h), S_OK);
    else
      EXPECT_EQ(GetLastError(), 0x80070490u);
  }
  EXPECT_EQ(OpenThemeData(nullptr, nullptr), nullptr);
  // Zero shows both that the opened handles were closed and that failed opens left none behind.
  EXPECT_EQ(pl::LiveThemeHandleCount(), 0);
}

TEST(ThemeHandles, ClosedOrForgedHandlesAreRefused) {
  HTHEME h = OpenThemeData(nullptr, L"BUTTON");
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(pl::LiveThemeHandleCount(), 1);
  EXPECT_EQ(CloseThemeData(h), S_OK);
  // A second close of the same handle is refused, as are a null handle and a number that was never
  // a handle.
  EXPECT_EQ(CloseThemeData(h), E_HANDLE);
  EXPECT_EQ(CloseThemeData(nullptr), E_HANDLE);
  EXPECT_EQ(CloseThemeData(reinterpret_cast<HTHEME>(uintptr_t{0x12345})), E_HANDLE);
  // The slot of a closed handle is used again only under a new generation.
  HTHEME again = OpenThemeData(nullptr, L"BUTTON");
  EXPECT_NE(again, h);
  Canvas c(20, 20);
  RECT r{0, 0, 20, 20};
  // The closed handle stays refused although the same class is open again, so an old copy can't
  // reach the new theme.
  EXPECT_EQ(DrawThemeBackground(h, c.dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, nullptr), E_HANDLE);
  EXPECT_EQ(CloseThemeData(again), S_OK);
  EXPECT_EQ(pl::LiveThemeHandleCount(), 0);
}

// Global because a window procedure has no other link to the test; it starts at 0 and is never set
// back, so the expected counts below add up.
int g_themeChanged = 0;
// Counts the message and still passes it on, so the windows otherwise behave as default ones do.
LRESULT CountThemeChanges(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_THEMECHANGED) ++g_themeChanged;
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(ThemeSwitch, OffClosesTheThemeToEveryWindowAndStalesOpenHandles) {
  WNDCLASSW wc{};
  wc.lpfnWndProc = CountThemeChanges;
  wc.lpszClassName = L"ThemeCounter";
  ASSERT_NE(RegisterClassW(&wc), 0);
  HWND top = CreateWindowW(L"ThemeCounter", L"top", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr, nullptr,
                           nullptr);
  HWND child = CreateWindowW(L"ThemeCounter", L"child", WS_CHILD, 0, 0, 50, 50, top, nullptr, nullptr, nullptr);
  CreateWindowW(L"ThemeCounter", L"grandchild", WS_CHILD, 0, 0, 10, 10, child, nullptr, nullptr, nullptr);
  // Opened while the theme is on, so that it can go stale below.
  HTHEME before = OpenThemeData(top, L"BUTTON");
  ASSERT_NE(before, nullptr);
  EXPECT_TRUE(IsAppThemed());
  EXPECT_TRUE(IsThemeActive());

  pl::SetThemeActive(false);
  // Three windows, one message each: the top window, its child and the grandchild. The count is
  // read straight after the call with no message loop between, so the messages must be sent and
  // not posted.
  EXPECT_EQ(g_themeChanged, 3);
  EXPECT_FALSE(IsAppThemed());
  EXPECT_FALSE(IsThemeActive());
  EXPECT_EQ(OpenThemeData(top, L"BUTTON"), nullptr);
  Canvas c(20, 20);
  RECT r{0, 0, 20, 20};
  SIZE s{};
  EXPECT_EQ(DrawThemeBackground(before, c.dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, nullptr), E_HANDLE);
  EXPECT_EQ(GetThemePartSize(before, c.dc(), BP_CHECKBOX, 1, nullptr, TS_TRUE, &s), E_HANDLE);
  // The refused drawing call must not have touched the canvas.
  EXPECT_EQ(c.At(5, 5), kBackground);

  pl::SetThemeActive(false);  // no change, no message
  EXPECT_EQ(g_themeChanged, 3);
  pl::SetThemeActive(true);
  // Switching on again reaches the three windows once more, 3 + 3 = 6; the repeated switch-off in
  // between added nothing.
  EXPECT_EQ(g_themeChanged, 6);
  // Still stale: it was opened under the earlier theme.
  EXPECT_EQ(DrawThemeBackground(before, c.dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, nullptr), E_HANDLE);
  // A stale handle can't draw, but it still counts as live and has to be closed by its owner.
  EXPECT_EQ(CloseThemeData(before), S_OK);
  EXPECT_EQ(pl::LiveThemeHandleCount(), 0);
  // Destroying the top window takes the child and the grandchild with it.
  DestroyWindow(top);
}

TEST(ThemeLibrary, TheStandInLibrariesAnswerEveryEntryByName) {
  HMODULE ux = LoadLibraryW(L"uxtheme.dll");
  ASSERT_NE(ux, nullptr);
  struct Entry {
    const char* name;
    FARPROC expected;
  };
  // Goes by way of void (*)() so that functions of different signatures can all be compared with
  // what GetProcAddress returns.
  auto fp = [](auto* f) { return reinterpret_cast<FARPROC>(reinterpret_cast<void (*)()>(f)); };
  const Entry entries[] = {
      {"OpenThemeData", fp(&OpenThemeData)},
      {"CloseThemeData", fp(&CloseThemeData)},
      {"DrawThemeBackground", fp(&DrawThemeBackground)},
      {"DrawThemeParentBackground", fp(&DrawThemeParentBackground)},
      {"GetThemePartSize", fp(&GetThemePartSize)},
      {"GetThemeBackgroundRegion", fp(&GetThemeBackgroundRegion)},
      {"DrawThemeText", fp(&DrawThemeText)},
      {"GetThemeTextExtent", fp(&GetThemeTextExtent)},
      {"IsAppThemed", fp(&IsAppThemed)},
      {"IsThemeActive", fp(&IsThemeActive)},
  };
  // Compares addresses: a function found by name must be the very one that a direct call reaches.
  for (const Entry& e : entries) EXPECT_EQ(GetProcAddress(ux, e.name), e.expected) << e.name;
  // The library is found in capitals and without its extension.
  HMODULE shcore = LoadLibraryW(L"SHCORE");
  ASSERT_NE(shcore, nullptr);
  EXPECT_EQ(GetProcAddress(shcore, "GetDpiForMonitor"), fp(&GetDpiForMonitor));

  // From here the load must fail, even though the same library was loaded above. The reset at the
  // end makes it available again for later tests.
  pl::SetSystemLibraryAvailable(L"uxtheme.dll", false);
  SetLastError(0);
  EXPECT_EQ(LoadLibraryW(L"uxtheme.dll"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  pl::ResetSystemLibrarySwitches();
}

// ---- Part drawing ----------------------------------------------------------------------------------

constexpr COLORREF kInk = RGB(51, 51, 51), kHotInk = RGB(0, 120, 215), kPressedInk = RGB(0, 84, 153),
                   kDisabledInk = RGB(204, 204, 204), kWhite = RGB(255, 255, 255), kPressedFill = RGB(204, 228, 247);

TEST(ThemeDrawing, PushButtonStates) {
  struct Case {
    int state;
    COLORREF border, face;
    bool wideBorder;
  };
  // A state picks the border and face colours; the two defaulted states also have a border two
  // pixels wide instead of one.
  const Case cases[] = {
      {0, RGB(173, 173, 173), RGB(225, 225, 225), false},  // state 0 is the first state
      {PBS_NORMAL, RGB(173, 173, 173), RGB(225, 225, 225), false},
      {PBS_HOT, kHotInk, RGB(229, 241, 251), false},
      {PBS_PRESSED, kPressedInk, kPressedFill, false},
      {PBS_DISABLED, RGB(191, 191, 191), RGB(204, 204, 204), false},
      {PBS_DEFAULTED, kHotInk, RGB(225, 225, 225), true},
      {PBS_DEFAULTED_ANIMATING, kHotInk, RGB(225, 225, 225), true},
  };
  Theme t(L"BUTTON");
  for (const Case& k : cases) {
    Canvas c(50, 30);
    // Set in by 5 pixels so that the surroundings can be checked too. Right and bottom are
    // exclusive: (44, 24) is the last pixel of the button and (45, 25) already lies outside. (6,
    // 6) tells a border of two pixels from one of a single pixel.
    RECT r{5, 5, 45, 25};
    ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), BP_PUSHBUTTON, k.state, &r, nullptr), S_OK);
    ExpectProbes(c,
                 {{5, 5, k.border},
                  {44, 24, k.border},
                  {6, 6, k.wideBorder ? k.border : k.face},
                  {7, 7, k.face},
                  {25, 15, k.face},
                  {4, 4, kBackground},
                  {45, 25, kBackground}},
                 "push state " + std::to_string(k.state));
  }
}

TEST(ThemeDrawing, RadioButtonStates) {
  struct Case {
    int state;
    COLORREF ink, interior;
    bool checked;
  };
  const Case cases[] = {
      {RBS_UNCHECKEDNORMAL, kInk, kWhite, false},         {RBS_UNCHECKEDHOT, kHotInk, kWhite, false},
      {RBS_UNCHECKEDPRESSED, kPressedInk, kPressedFill, false}, {RBS_UNCHECKEDDISABLED, kDisabledInk, kWhite, false},
      {RBS_CHECKEDNORMAL, kInk, kWhite, true},             {RBS_CHECKEDHOT, kHotInk, kWhite, true},
      {RBS_CHECKEDPRESSED, kPressedInk, kPressedFill, true},  {RBS_CHECKEDDISABLED, kDisabledInk, kWhite, true},
  };
  Theme t(L"BUTTON");
  for (const Case& k : cases) {
    Canvas c(13, 13);
    // At 13 pixels the ring touches the middle of the sides, (6, 0), (0, 6) and (12, 6), and
    // leaves the corners free. (6, 2) lies between ring and dot, and the centre (6, 6) has the
    // ring's colour only when checked.
    RECT r{0, 0, 13, 13};
    ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), BP_RADIOBUTTON, k.state, &r, nullptr), S_OK);
    ExpectProbes(c,
                 {{6, 0, k.ink},
                  {0, 6, k.ink},
                  {12, 6, k.ink},
                  {6, 2, k.interior},
                  {6, 6, k.checked ? k.ink : k.interior},
                  {0, 0, kBackground},
                  {12, 12, kBackground}},
                 "radio state " + std::to_string(k.state));
  }
}

TEST(ThemeDrawing, CheckBoxStates) {
  Theme t(L"BUTTON");
  for (int state = CBS_UNCHECKEDNORMAL; state <= CBS_MIXEDDISABLED; ++state) {
    // The twelve states run in three groups of four: unchecked, checked, mixed, each as normal,
    // hot, pressed, disabled. State 7 gives kind 6 / 4 = 1 and variant 6 % 4 = 2: a pressed,
    // checked box with kPressedInk on kPressedFill.
    int kind = (state - 1) / 4, variant = (state - 1) % 4;
    const COLORREF inks[4] = {kInk, kHotInk, kPressedInk, kDisabledInk};
    COLORREF ink = inks[variant], interior = variant == 2 ? kPressedFill : kWhite;
    Canvas c(17, 17);
    // A 13-pixel box with a margin of two pixels around it, so that drawing outside the rectangle
    // shows.
    RECT r{2, 2, 15, 15};
    ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), BP_CHECKBOX, state, &r, nullptr), S_OK);
    // (7, 10) lies on the tick and inside the mixed square; (5, 5) only inside the square.
    ExpectProbes(c,
                 {{2, 2, ink},
                  {14, 14, ink},
                  {3, 3, interior},
                  {7, 10, kind == 0 ? interior : ink},
                  {5, 5, kind == 2 ? ink : interior},
                  {1, 1, kBackground},
                  {15, 15, kBackground}},
                 "check box state " + std::to_string(state));
  }
}

TEST(ThemeDrawing, GroupBoxStatesDrawOnlyTheFrame) {
  Theme t(L"BUTTON");
  const std::pair<int, COLORREF> cases[] = {{GBS_NORMAL, RGB(220, 220, 220)}, {GBS_DISABLED, RGB(204, 204, 204)}};
  for (auto [state, frame] : cases) {
    Canvas c(40, 30);
    RECT r{0, 0, 40, 30};
    ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), BP_GROUPBOX, state, &r, nullptr), S_OK);
    // The frame is one pixel wide. (1, 1) and the centre keep the background, so whatever the
    // caller painted inside a group box survives.
    ExpectProbes(c, {{0, 0, frame}, {39, 29, frame}, {20, 0, frame}, {1, 1, kBackground}, {20, 15, kBackground}},
                 "group box state " + std::to_string(state));
  }
}

constexpr COLORREF kTipBorder = RGB(118, 118, 118);

TEST(ThemeDrawing, TooltipStandardAndBalloon) {
  Theme t(L"TOOLTIP");
  // States 1 and 2 must look alike, for the standard tip here and for the balloon below.
  for (int state : {1, 2}) {
    Canvas c(40, 20);
    RECT r{0, 0, 40, 20};
    ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), TTP_STANDARD, state, &r, nullptr), S_OK);
    ExpectProbes(c, {{0, 0, kTipBorder}, {39, 19, kTipBorder}, {1, 1, kWhite}, {20, 10, kWhite}}, "standard");
  }
  // Unlike the standard tip, which fills its corner pixels with the border, the balloon leaves
  // them free; its border passes through (1, 1), and (2, 2) is already inside.
  for (int state : {1, 2}) {
    Canvas c(40, 20);
    RECT r{0, 0, 40, 20};
    ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), TTP_BALLOON, state, &r, nullptr), S_OK);
    // Corners rounded with a radius of 3.
    ExpectProbes(c,
                 {{0, 0, kBackground},
                  {39, 19, kBackground},
                  {39, 0, kBackground},
                  {1, 1, kTipBorder},
                  {3, 0, kTipBorder},
                  {0, 10, kTipBorder},
                  {2, 2, kWhite},
                  {20, 10, kWhite}},
                 "balloon");
  }
}

TEST(ThemeDrawing, TitlesAndTextStylesHaveNoBackground) {
  struct Case {
    const wchar_t* cls;
    int part;
  };
  // These parts have text but nothing to paint. Drawing succeeds and leaves all 20 * 20 = 400
  // pixels alone, while asking for their size is an error.
  const Case cases[] = {{L"TOOLTIP", TTP_STANDARDTITLE}, {L"TOOLTIP", TTP_BALLOONTITLE},
                        {L"TEXTSTYLE", TEXT_MAININSTRUCTION}, {L"TEXTSTYLE", TEXT_BODYTEXT}};
  for (const Case& k : cases) {
    Theme t(k.cls);
    Canvas c(20, 20);
    RECT r{0, 0, 20, 20};
    EXPECT_EQ(DrawThemeBackground(t.get(), c.dc(), k.part, 0, &r, nullptr), S_OK);
    EXPECT_EQ(c.Count(r, kBackground, 0), 400);
    SIZE s{};
    EXPECT_EQ(GetThemePartSize(t.get(), c.dc(), k.part, 0, nullptr, TS_TRUE, &s), E_INVALIDARG);
  }
}

TEST(ThemeDrawing, BalloonStemPointsFromItsTip) {
  struct Case {
    int state;
    Probe wall;  // a pixel of the border along a side from the tip
    Probe inside;
    Probe outside;
  };
  // The tip is at the top for the up states and at the bottom for the down states, so the inside
  // probe sits low (y = 9) or high (y = 2), where the stem is wide. In the centred stems the side
  // runs from the middle, x = 8, to the edge, x = 0, over 12 rows; halfway, at y = 6, it crosses x
  // = 4. The wall states have one upright side, at x = 0 or x = 15.
  const Case cases[] = {
      {TTBSS_POINTINGUPLEFTWALL, {0, 6, kTipBorder}, {3, 9, kWhite}, {14, 1, kBackground}},
      {TTBSS_POINTINGUPCENTERED, {4, 6, kTipBorder}, {8, 9, kWhite}, {0, 0, kBackground}},
      {TTBSS_POINTINGUPRIGHTWALL, {15, 6, kTipBorder}, {12, 9, kWhite}, {1, 1, kBackground}},
      {TTBSS_POINTINGDOWNRIGHTWALL, {15, 6, kTipBorder}, {12, 2, kWhite}, {1, 10, kBackground}},
      {TTBSS_POINTINGDOWNCENTERED, {4, 6, kTipBorder}, {8, 2, kWhite}, {0, 11, kBackground}},
      {TTBSS_POINTINGDOWNLEFTWALL, {0, 6, kTipBorder}, {3, 2, kWhite}, {14, 10, kBackground}},
  };
  Theme t(L"TOOLTIP");
  for (const Case& k : cases) {
    Canvas c(16, 12);
    SIZE s{};
    // The stem has a size of its own, which the canvas and the rectangle below are made to match.
    ASSERT_EQ(GetThemePartSize(t.get(), c.dc(), TTP_BALLOONSTEM, k.state, nullptr, TS_DRAW, &s), S_OK);
    EXPECT_EQ(s.cx, 16);
    EXPECT_EQ(s.cy, 12);
    RECT r{0, 0, 16, 12};
    ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), TTP_BALLOONSTEM, k.state, &r, nullptr), S_OK);
    ExpectProbes(c, {k.wall, k.inside, k.outside}, "stem state " + std::to_string(k.state));
  }
}

TEST(ThemeDrawing, UnknownPartsStatesAndArgumentsFail) {
  Theme button(L"BUTTON"), tip(L"TOOLTIP"), text(L"TEXTSTYLE");
  Canvas c(20, 20);
  RECT r{0, 0, 20, 20};
  struct Case {
    HTHEME theme;
    int part, state;
  };
  // Mostly values just past the end of a range: push buttons and stems have six states, so 7
  // fails; check boxes end at CBS_MIXEDDISABLED, 12, so 13 fails. A negative state fails too,
  // whereas 0 is accepted elsewhere as the first state.
  const Case bad[] = {{button.get(), 0, 1},  {button.get(), 5, 1},  {button.get(), BP_PUSHBUTTON, 7},
                      {button.get(), BP_CHECKBOX, 13}, {button.get(), BP_RADIOBUTTON, -1}, {tip.get(), 5, 1},
                      {tip.get(), TTP_BALLOONSTEM, 7}, {text.get(), 10, 1}, {text.get(), TEXT_HYPERLINKTEXT, 5}};
  for (const Case& k : bad)
    EXPECT_EQ(DrawThemeBackground(k.theme, c.dc(), k.part, k.state, &r, nullptr), E_INVALIDARG)
        << k.part << "/" << k.state;
  // Different mistakes have different codes: a missing rectangle or result pointer gives
  // E_POINTER, a missing DC gives E_HANDLE, and an unknown part, state or size kind gives
  // E_INVALIDARG.
  EXPECT_EQ(DrawThemeBackground(button.get(), c.dc(), BP_PUSHBUTTON, 1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(DrawThemeBackground(button.get(), nullptr, BP_PUSHBUTTON, 1, &r, nullptr), E_HANDLE);
  SIZE s{};
  EXPECT_EQ(GetThemePartSize(button.get(), c.dc(), BP_CHECKBOX, 1, nullptr, static_cast<THEMESIZE>(3), &s),
            E_INVALIDARG);
  EXPECT_EQ(GetThemePartSize(button.get(), c.dc(), BP_CHECKBOX, 1, nullptr, TS_TRUE, nullptr), E_POINTER);
  // None of the failed calls may have drawn anything: all 400 pixels are still background.
  EXPECT_EQ(c.Count(r, kBackground, 0), 400);
}

TEST(ThemeDrawing, TheClipRectangleLimitsTheDrawing) {
  Theme t(L"BUTTON");
  Canvas c(40, 20);
  RECT r{0, 0, 40, 20}, clip{0, 0, 20, 20};
  // The clip covers the left half of the button, so the right half, 20 * 20 = 400 pixels, must
  // stay untouched.
  ASSERT_EQ(DrawThemeBackground(t.get(), c.dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, &clip), S_OK);
  EXPECT_TRUE(Near(c.At(10, 10), RGB(225, 225, 225)));
  EXPECT_EQ(c.Count(RECT{20, 0, 40, 20}, kBackground, 0), 400);
  // The DC's own clip is back afterwards.
  HBRUSH b = CreateSolidBrush(RGB(1, 2, 3));
  FillRect(c.dc(), &r, b);
  DeleteObject(b);
  // This pixel lies outside the clip passed above, so the fill reaches it only if that clip did
  // not stay in the DC.
  EXPECT_EQ(c.At(39, 19), RGB(1, 2, 3));
}

// ---- DPI -----------------------------------------------------------------------------------------------

TEST(ThemeDpi, SizesAndStrokesScaleWithTheDevice) {
  struct Case {
    int dpi;
    int glyph, stroke, stemW, stemH;
  };
  // Sizes grow by dpi / 96 and halves are rounded up: at 144 the 13-pixel glyph would be 19.5 and
  // becomes 20, and the stroke of 1.5 becomes 2. The stem scales evenly, 16 by 12 to 24 by 18. At
  // 192 all values double.
  const Case cases[] = {{96, 13, 1, 16, 12}, {144, 20, 2, 24, 18}, {192, 26, 2, 32, 24}};
  Theme button(L"BUTTON"), tip(L"TOOLTIP");
  for (const Case& k : cases) {
    // The handles were opened before this change and stay in use, so sizes must follow the current
    // DPI, not that of the time of opening.
    pl::SetDisplayDpi(k.dpi, k.dpi);
    Canvas c(60, 40);
    SIZE s{};
    ASSERT_EQ(GetThemePartSize(button.get(), c.dc(), BP_CHECKBOX, 1, nullptr, TS_TRUE, &s), S_OK);
    EXPECT_EQ(s.cx, k.glyph);
    EXPECT_EQ(s.cy, k.glyph);
    // Without a DC the size still has to follow the display's DPI.
    ASSERT_EQ(GetThemePartSize(button.get(), nullptr, BP_RADIOBUTTON, 5, nullptr, TS_MIN, &s), S_OK);
    EXPECT_EQ(s.cx, k.glyph);
    ASSERT_EQ(GetThemePartSize(tip.get(), c.dc(), TTP_BALLOONSTEM, 1, nullptr, TS_TRUE, &s), S_OK);
    EXPECT_EQ(s.cx, k.stemW);
    EXPECT_EQ(s.cy, k.stemH);
    RECT r{0, 0, 60, 40};
    // A push button has no fixed size when drawn: it fills the rectangle, so TS_DRAW gives the
    // rectangle's 60 by 40 back.
    ASSERT_EQ(GetThemePartSize(button.get(), c.dc(), BP_PUSHBUTTON, 1, &r, TS_DRAW, &s), S_OK);
    EXPECT_EQ(s.cx, 60);
    EXPECT_EQ(s.cy, 40);

    ASSERT_EQ(DrawThemeBackground(button.get(), c.dc(), BP_PUSHBUTTON, PBS_HOT, &r, nullptr), S_OK);
    // Checks both sides of the border's inner edge: at 144 DPI the stroke is 2, so x = 1 is still
    // border and x = 2 is already face.
    EXPECT_TRUE(Near(c.At(k.stroke - 1, 20), kHotInk)) << k.dpi;
    EXPECT_TRUE(Near(c.At(k.stroke, 20), RGB(229, 241, 251))) << k.dpi;

    // A canvas of exactly the glyph's size, so its last pixel must belong to the border.
    Canvas g(k.glyph, k.glyph);
    RECT gr{0, 0, k.glyph, k.glyph};
    ASSERT_EQ(DrawThemeBackground(button.get(), g.dc(), BP_CHECKBOX, CBS_UNCHECKEDNORMAL, &gr, nullptr), S_OK);
    EXPECT_TRUE(Near(g.At(k.stroke - 1, k.glyph / 2), kInk)) << k.dpi;
    EXPECT_TRUE(Near(g.At(k.stroke, k.glyph / 2), kWhite)) << k.dpi;
    EXPECT_TRUE(Near(g.At(k.glyph - 1, k.glyph - 1), kInk)) << k.dpi;
  }
}

// ---- Text ----------------------------------------------------------------------------------------------

TEST(ThemeText, PartsDrawInTheirColoursOverTheBackground) {
  struct Case {
    const wchar_t* cls;
    int part, state;
    DWORD flags2;
    COLORREF colour;
  };
  // Part and state together choose the colour; a part can have a colour of its own per state, as
  // the balloon's link does. DTT_GRAYED gives a normal push button the same grey as the disabled
  // state.
  const Case cases[] = {
      {L"TOOLTIP", TTP_BALLOONTITLE, 0, 0, RGB(0, 0, 0)},
      {L"TOOLTIP", TTP_BALLOON, 1, 0, RGB(87, 87, 87)},
      {L"TOOLTIP", TTP_BALLOON, TTBS_LINK, 0, RGB(0, 102, 204)},
      {L"TEXTSTYLE", TEXT_MAININSTRUCTION, 0, 0, RGB(0, 51, 153)},
      {L"TEXTSTYLE", TEXT_HYPERLINKTEXT, TS_HYPERLINK_HOT, 0, RGB(51, 153, 255)},
      {L"TEXTSTYLE", TEXT_CONTROLLABEL, TS_CONTROLLABEL_DISABLED, 0, RGB(131, 131, 131)},
      {L"BUTTON", BP_PUSHBUTTON, PBS_DISABLED, 0, RGB(131, 131, 131)},
      {L"BUTTON", BP_PUSHBUTTON, PBS_NORMAL, DTT_GRAYED, RGB(131, 131, 131)},
  };
  for (const Case& k : cases) {
    Theme t(k.cls);
    Canvas c(120, 60);
    LOGFONTW lf{};
    lf.lfHeight = -40;  // wide strokes: fully covered pixels show the colour itself
    HFONT font = CreateFontIndirectW(&lf);
    HGDIOBJ old = SelectObject(c.dc(), font);
    // Red text and an opaque background are set as traps: the theme has to use its own colour and
    // a transparent mode for drawing, and then put both settings back.
    SetTextColor(c.dc(), RGB(255, 0, 0));
    SetBkMode(c.dc(), OPAQUE);
    RECT r{0, 0, 120, 60};
    ASSERT_EQ(DrawThemeText(t.get(), c.dc(), k.part, k.state, L"HI", -1, DT_LEFT | DT_TOP | DT_SINGLELINE, k.flags2, &r),
              S_OK);
    // Counts pixels instead of probing fixed ones, since where the letters fall depends on the
    // font.
    EXPECT_GT(c.Count(r, k.colour), 20) << k.part << "/" << k.state;
    EXPECT_EQ(c.Count(r, RGB(255, 0, 0), 60), 0);
    EXPECT_EQ(c.At(119, 59), kBackground);  // transparent: no text cell filled
    EXPECT_EQ(GetTextColor(c.dc()), RGB(255, 0, 0));
    EXPECT_EQ(GetBkMode(c.dc()), OPAQUE);

    RECT extent{}, expected{5, 7, 5, 7};
    // Here expected is the bounding rectangle, empty and placed at (5, 7); DrawTextW then grows
    // the same rectangle in place with DT_CALCRECT. The order matters: afterwards it would no
    // longer be the empty one. The extent must start at the given corner and agree with plain text
    // measuring.
    ASSERT_EQ(GetThemeTextExtent(t.get(), c.dc(), k.part, k.state, L"HI", 2, DT_SINGLELINE, &expected, &extent), S_OK);
    DrawTextW(c.dc(), L"HI", 2, &expected, DT_SINGLELINE | DT_CALCRECT);
    EXPECT_EQ(extent.left, 5);
    EXPECT_EQ(extent.top, 7);
    EXPECT_EQ(extent.right, expected.right);
    EXPECT_EQ(extent.bottom, expected.bottom);
    // The font must be out of the DC before it is deleted.
    SelectObject(c.dc(), old);
    DeleteObject(font);
  }
}

// The background region is where the part paints: the balloon's body without its rounded
// corners, the stem's triangle from its tip, the whole rectangle of a push button; in the
// rectangle's coordinates and at the DC's DPI.
TEST(ThemeRegions, EachPartsRegionIsWhereItPaints) {
  Theme tip(L"TOOLTIP"), button(L"BUTTON");
  Canvas c(20, 20);
  struct Case {
    const char* what;
    HTHEME theme;
    int part, state;
    RECT rect;
    std::vector<POINT> in, out;
  };
  // Points are in the coordinates of the rectangle, not relative to its corner: the balloon spans
  // 10 to 109 and 20 to 69, so (13, 20) lies on its top edge just after the corner of radius 3,
  // while (10, 20) is cut away. Points one past the right or bottom edge must be outside.
  const Case cases[] = {
      {"balloon", tip.get(), TTP_BALLOON, 1, {10, 20, 110, 70}, {{60, 45}, {10, 45}, {60, 20}, {109, 45}, {60, 69}, {13, 20}},
       {{10, 20}, {109, 20}, {10, 69}, {109, 69}, {110, 45}, {9, 45}, {60, 70}}},
      {"stem up-left", tip.get(), TTP_BALLOONSTEM, TTBSS_POINTINGUPLEFTWALL, {0, 0, 16, 12}, {{0, 1}, {3, 9}, {14, 11}},
       {{14, 1}, {15, 0}}},
      {"stem up-right", tip.get(), TTP_BALLOONSTEM, TTBSS_POINTINGUPRIGHTWALL, {5, 5, 21, 17}, {{20, 6}, {17, 14}},
       {{6, 6}, {5, 5}}},
      {"stem down-left", tip.get(), TTP_BALLOONSTEM, TTBSS_POINTINGDOWNLEFTWALL, {0, 0, 16, 12}, {{0, 10}, {3, 2}},
       {{14, 10}, {15, 11}}},
      {"stem down-right", tip.get(), TTP_BALLOONSTEM, TTBSS_POINTINGDOWNRIGHTWALL, {0, 0, 16, 12}, {{15, 10}, {12, 2}},
       {{1, 10}, {0, 11}}},
      {"push button", button.get(), BP_PUSHBUTTON, PBS_NORMAL, {3, 4, 43, 24}, {{3, 4}, {42, 23}, {20, 10}},
       {{2, 4}, {43, 23}, {20, 24}}},
  };
  for (const Case& k : cases) {
    HRGN region = nullptr;
    ASSERT_EQ(GetThemeBackgroundRegion(k.theme, c.dc(), k.part, k.state, &k.rect, &region), S_OK) << k.what;
    ASSERT_NE(region, nullptr) << k.what;
    RECT box{};
    GetRgnBox(region, &box);
    // The bounding box catches a region that sticks out in a place that none of the listed points
    // covers.
    EXPECT_GE(box.left, k.rect.left) << k.what;
    EXPECT_GE(box.top, k.rect.top) << k.what;
    EXPECT_LE(box.right, k.rect.right) << k.what;
    EXPECT_LE(box.bottom, k.rect.bottom) << k.what;
    for (const POINT& p : k.in) EXPECT_TRUE(PtInRegion(region, p.x, p.y)) << k.what << " (" << p.x << ", " << p.y << ")";
    for (const POINT& p : k.out) EXPECT_FALSE(PtInRegion(region, p.x, p.y)) << k.what << " (" << p.x << ", " << p.y << ")";
    // The function creates the region, and the caller has to delete it.
    DeleteObject(region);
  }
  // The push button covers its rectangle exactly.
  HRGN region = nullptr;
  const RECT r{3, 4, 43, 24};
  ASSERT_EQ(GetThemeBackgroundRegion(button.get(), c.dc(), BP_PUSHBUTTON, PBS_NORMAL, &r, &region), S_OK);
  HRGN whole = CreateRectRgn(3, 4, 43, 24);
  // Single points can't prove equality, so the push button's region is compared as a whole with a
  // plain rectangle.
  EXPECT_TRUE(EqualRgn(region, whole));
  DeleteObject(whole);
  DeleteObject(region);
}

TEST(ThemeRegions, TheBalloonsCornersFollowTheDpi) {
  Theme tip(L"TOOLTIP");
  const RECT r{0, 0, 100, 50};
  for (int dpi : {96, 192}) {
    pl::SetDisplayDpi(dpi, dpi);
    Canvas c(20, 20);
    HRGN region = nullptr;
    ASSERT_EQ(GetThemeBackgroundRegion(tip.get(), c.dc(), TTP_BALLOON, 1, &r, &region), S_OK) << dpi;
    // Radius 3 at 96 DPI, 6 at 192: (0, 0) is cut at both, (1, 1) only at 192.
    EXPECT_FALSE(PtInRegion(region, 0, 0)) << dpi;
    // Turns the BOOL into a true bool before comparing: the pixel must be inside at 96 DPI and
    // outside at 192.
    EXPECT_EQ(PtInRegion(region, 1, 1) != FALSE, dpi == 96) << dpi;
    EXPECT_TRUE(PtInRegion(region, 50, 0)) << dpi;
    DeleteObject(region);
  }
  // The display DPI outlives the test, so it is set back to 96 for those that follow.
  pl::SetDisplayDpi(96, 96);
}

TEST(ThemeRegions, EmptyRectanglesTextPartsAndBadArguments) {
  Theme tip(L"TOOLTIP");
  Canvas c(20, 20);
  RECT r{0, 0, 20, 20}, empty{5, 5, 5, 9};
  // Starts as a made-up handle, so that a call which doesn't write its result is noticed.
  HRGN region = reinterpret_cast<HRGN>(uintptr_t{1});
  ASSERT_EQ(GetThemeBackgroundRegion(tip.get(), c.dc(), TTP_BALLOON, 1, &empty, &region), S_OK);
  RECT box{1, 1, 1, 1};
  // A rectangle without width is no error: the call gives a real region that is empty and still
  // has to be deleted.
  EXPECT_EQ(GetRgnBox(region, &box), NULLREGION);
  DeleteObject(region);
  region = reinterpret_cast<HRGN>(uintptr_t{1});
  EXPECT_EQ(GetThemeBackgroundRegion(tip.get(), c.dc(), TTP_BALLOONTITLE, 1, &r, &region), E_INVALIDARG);
  // A failed call must put null in place of the made-up value, so the caller has no handle to
  // delete by mistake.
  EXPECT_EQ(region, nullptr);
  EXPECT_EQ(GetThemeBackgroundRegion(tip.get(), c.dc(), TTP_BALLOONSTEM, 7, &r, &region), E_INVALIDARG);
  EXPECT_EQ(GetThemeBackgroundRegion(tip.get(), c.dc(), TTP_BALLOON, 1, nullptr, &region), E_POINTER);
  EXPECT_EQ(GetThemeBackgroundRegion(tip.get(), c.dc(), TTP_BALLOON, 1, &r, nullptr), E_POINTER);
  EXPECT_EQ(GetThemeBackgroundRegion(nullptr, c.dc(), TTP_BALLOON, 1, &r, &region), E_HANDLE);
}

// ---- Parent background ------------------------------------------------------------------------------

UINT g_printFlags = 0;
// Stands in for a parent that paints its client area on request. WM_PRINTCLIENT brings the DC in
// wp and the flags in lp, which are kept for the test to check. The square is drawn in the
// parent's own coordinates, so it lands correctly in the child only if the DC's origin has been
// shifted. Other messages go to DefWindowProcW, which erases with the class brush.
LRESULT ParentProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  if (msg == WM_PRINTCLIENT) {
    g_printFlags = static_cast<UINT>(lp);
    // A blue square at (50, 50)-(60, 60) of the parent's client area.
    HBRUSH b = CreateSolidBrush(RGB(0, 0, 255));
    RECT r{50, 50, 60, 60};
    FillRect(reinterpret_cast<HDC>(wp), &r, b);
    DeleteObject(b);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

TEST(ThemeParentBackground, TheParentPaintsIntoTheChildAtTheChildsPlace) {
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  WNDCLASSW wc{};
  wc.lpfnWndProc = ParentProc;
  // The red class brush is the sign that the parent's background was erased into the child's DC,
  // since ParentProc itself paints blue alone.
  wc.hbrBackground = red;
  wc.lpszClassName = L"ThemeParent";
  ASSERT_NE(RegisterClassW(&wc), 0);
  WNDCLASSW cc{};
  cc.lpfnWndProc = DefWindowProcW;
  cc.lpszClassName = L"ThemeChild";
  ASSERT_NE(RegisterClassW(&cc), 0);
  HWND parent = CreateWindowW(L"ThemeParent", L"", WS_POPUP | WS_VISIBLE, 0, 0, 200, 200, nullptr, nullptr,
                              nullptr, nullptr);
  HWND child = CreateWindowW(L"ThemeChild", L"", WS_CHILD | WS_VISIBLE, 40, 40, 40, 40, parent, nullptr, nullptr,
                             nullptr);
  // Lets the new windows handle their waiting messages before the test starts to draw.
  pl::automation::RunUntilIdle();
  HDC dc = GetDC(child);
  RECT white{0, 0, 40, 40};
  // White occurs in neither the parent's brush nor its square, so untouched pixels can be told
  // from painted ones.
  FillRect(dc, &white, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  // Ten columns narrower than the child, so x = 30 to 39 must stay white.
  RECT part{0, 0, 30, 40};
  ASSERT_EQ(DrawThemeParentBackground(child, dc, &part), S_OK);
  EXPECT_EQ(g_printFlags, 4u);  // PRF_CLIENT
  EXPECT_EQ(GetPixel(dc, 2, 2), RGB(255, 0, 0));     // the parent's class background
  // The child sits at (40, 40) in the parent, so the square from (50, 50) to (60, 60) appears from
  // (10, 10) to (20, 20) here, and (8, 8) is just before it.
  EXPECT_EQ(GetPixel(dc, 12, 12), RGB(0, 0, 255));   // parent (52, 52)
  EXPECT_EQ(GetPixel(dc, 8, 8), RGB(255, 0, 0));     // parent (48, 48)
  EXPECT_EQ(GetPixel(dc, 35, 5), RGB(255, 255, 255));  // outside the rectangle
  POINT vp{};
  GetViewportOrgEx(dc, &vp);
  // The origin moved for the parent's drawing has to be back at 0, or the caller's next drawing
  // would be displaced.
  EXPECT_EQ(vp.x, 0);
  EXPECT_EQ(DrawThemeParentBackground(parent, dc, nullptr), S_OK);  // not a child: nothing
  EXPECT_EQ(GetPixel(dc, 35, 5), RGB(255, 255, 255));
  EXPECT_EQ(DrawThemeParentBackground(nullptr, dc, nullptr), E_HANDLE);
  ReleaseDC(child, dc);
  DestroyWindow(parent);
  // The brush is deleted after the window whose class paints with it.
  DeleteObject(red);
}

// ---- Shell scaling ------------------------------------------------------------------------------------

TEST(ShellScaling, TheMonitorAnswersTheDisplaysDpi) {
  // MONITOR_DEFAULTTONULL allows no fallback, so a handle here means that the point really lies on
  // a monitor.
  HMONITOR monitor = MonitorFromPoint(POINT{10, 10}, MONITOR_DEFAULTTONULL);
  ASSERT_NE(monitor, nullptr);
  for (int dpi : {96, 144, 192}) {
    pl::SetDisplayDpi(dpi, dpi);
    // The three kinds of DPI must agree. x and y start at 0 in each round, so an earlier answer
    // can't pass for a new one.
    for (MONITOR_DPI_TYPE kind : {MDT_EFFECTIVE_DPI, MDT_ANGULAR_DPI, MDT_RAW_DPI}) {
      UINT x = 0, y = 0;
      ASSERT_EQ(GetDpiForMonitor(monitor, kind, &x, &y), S_OK);
      EXPECT_EQ(x, static_cast<UINT>(dpi));
      EXPECT_EQ(y, static_cast<UINT>(dpi));
    }
  }
  // Starts at 7 so that the zeros below prove that a failed call clears both results.
  UINT x = 7, y = 7;
  EXPECT_EQ(GetDpiForMonitor(nullptr, MDT_EFFECTIVE_DPI, &x, &y), E_INVALIDARG);
  EXPECT_EQ(x, 0u);
  EXPECT_EQ(y, 0u);
  // 3 is one past the last kind, MDT_RAW_DPI.
  EXPECT_EQ(GetDpiForMonitor(monitor, static_cast<MONITOR_DPI_TYPE>(3), &x, &y), E_INVALIDARG);
  // Both result pointers are required; one alone is an error.
  EXPECT_EQ(GetDpiForMonitor(monitor, MDT_EFFECTIVE_DPI, &x, nullptr), E_INVALIDARG);
}

}  // namespace
