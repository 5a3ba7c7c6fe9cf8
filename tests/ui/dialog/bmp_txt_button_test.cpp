// ORVControls::TBmpTxtButton on a dialog's Help control: clicks, the hover pop-up's timing and
// place, and the pixels of its states in the classic and the themed look.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

#include <owl/dialog.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>
#include <pl/regional.h>
#include <pl/uxtheme.h>

#include "support/test_env.h"
#include "ui/dialog/bmp_txt_button.h"
#include "ui/dialog/dialog_base.h"
#include "ui/popup/popup.h"

namespace {

using namespace pl::automation;
using ORVControls::TBmpTxtButton;

constexpr int kDialog = 600;
constexpr UINT kHelpGlyph = 118;

// The dialog as the module's dialogs have it: a DialogBase (its template from this program's
// image) with the Help button bound to control 9.
struct HelpDialog : ORV::DialogBase {
  explicit HelpDialog(const wchar_t* hover = L"Opens the help topic of this dialog")
      : ORV::DialogBase(nullptr, owl::TResId(kDialog)) {
    help = new TBmpTxtButton(this, ORV::String(hover));
  }
  // The Help button's clicks, as the dialog's table receives them.
  void CmHelp() { commands.push_back(BN_CLICKED); }
  void Open() {
    pl::SetVirtualClock(true);
    ASSERT_TRUE(Create());
    ::SetWindowPos(GetHandle(), nullptr, 300, 300, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    ::ShowWindow(GetHandle(), SW_SHOW);
    help->SetGlyphResource(GetModuleHandleW(nullptr), kHelpGlyph);
    RunUntilIdle();
  }
  POINT Centre() const {
    RECT r;
    ::GetWindowRect(help->GetHandle(), &r);
    return POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
  }
  RECT Rect() const {
    RECT r;
    ::GetWindowRect(help->GetHandle(), &r);
    return r;
  }
  TBmpTxtButton* help;
  std::vector<owl::uint> commands;
  DECLARE_RESPONSE_TABLE(HelpDialog);
};
DEFINE_RESPONSE_TABLE1(HelpDialog, ORV::DialogBase)
  EV_COMMAND(TBmpTxtButton::kHelpId, CmHelp),
END_RESPONSE_TABLE;

COLORREF At(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * static_cast<size_t>(s.width) + static_cast<size_t>(x)) * 3];
  return RGB(p[0], p[1], p[2]);
}

void KeepCapture(HWND h, const std::string& name) {
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(pl::CaptureWindowPng(h, std::wstring(path.begin(), path.end()).c_str()));
}

TEST(BmpTxtButton, PressedAndReleasedInsideSendsExactlyOneClick) {
  HelpDialog dlg;
  dlg.Open();
  const POINT c = dlg.Centre();
  const RECT r = dlg.Rect();
  struct Case {
    const char* what;
    POINT release;
    size_t clicks;
  } cases[] = {
      {"released inside", c, 1},
      {"released outside", {r.right + 20, c.y}, 0},
  };
  for (const Case& k : cases) {
    dlg.commands.clear();
    AdvanceClock(2000);  // no double click with the case before
    MouseMove(c);
    MouseDown(Button::Left, c);
    RunUntilIdle();
    EXPECT_EQ(GetCapture(), dlg.help->GetHandle()) << k.what;
    MouseMove(k.release);
    MouseUp(Button::Left, k.release);
    RunUntilIdle();
    EXPECT_EQ(dlg.commands.size(), k.clicks) << k.what;
    EXPECT_EQ(GetCapture(), nullptr) << k.what;
  }
  // A double click whose first click released the capture sends nothing more.
  dlg.commands.clear();
  SendMessageW(dlg.help->GetHandle(), WM_LBUTTONDBLCLK, 0, MAKELPARAM(5, 5));
  EXPECT_TRUE(dlg.commands.empty());
  dlg.Destroy();
}

TEST(BmpTxtButton, ThePopupComesHalfASecondAfterTheMouseRestsAndGoesAfterFiveSeconds) {
  HelpDialog dlg;
  dlg.Open();
  const POINT c = dlg.Centre();
  MouseMove(POINT{c.x - 5, c.y});
  MouseMove(c);
  RunUntilIdle();
  AdvanceClock(499);
  EXPECT_EQ(dlg.help->Popup(), nullptr) << "not before 500 ms";
  AdvanceClock(1);
  ASSERT_NE(dlg.help->Popup(), nullptr);
  RECT p;
  GetWindowRect(dlg.help->Popup()->GetHandle(), &p);
  // The cursor moved by (-3, +19), and the popup's own (2, 2).
  EXPECT_EQ(p.left, c.x - 3 + 2);
  EXPECT_EQ(p.top, c.y + 19 + 2);
  EXPECT_STREQ(dlg.help->Popup()->Text().c_str(), L"Opens the help topic of this dialog");
  EXPECT_TRUE(IsWindowVisible(dlg.help->Popup()->GetHandle()));
  AdvanceClock(4500);  // elapsed 5000: still shown
  EXPECT_NE(dlg.help->Popup(), nullptr);
  AdvanceClock(500);  // elapsed passes 5000
  EXPECT_EQ(dlg.help->Popup(), nullptr);
  AdvanceClock(2000);
  EXPECT_EQ(dlg.help->Popup(), nullptr) << "it does not come back during the same hover";
  dlg.Destroy();
}

TEST(BmpTxtButton, LeavingRemovesThePopupAndAClickSuppressesItUntilTheMouseComesBack) {
  HelpDialog dlg;
  dlg.Open();
  const POINT c = dlg.Centre();
  const RECT r = dlg.Rect();
  MouseMove(c);
  RunUntilIdle();
  AdvanceClock(500);
  ASSERT_NE(dlg.help->Popup(), nullptr);
  MouseMove(POINT{r.left - 20, c.y});  // onto the dialog beside the button
  RunUntilIdle();
  EXPECT_EQ(dlg.help->Popup(), nullptr) << "removed at once";

  // Back on the button: a click, then no pop-up while the mouse stays.
  MouseMove(c);
  MouseDown(Button::Left, c);
  MouseUp(Button::Left, c);
  RunUntilIdle();
  EXPECT_TRUE(dlg.help->Clicked());
  MouseMove(POINT{c.x + 1, c.y});
  RunUntilIdle();
  AdvanceClock(1500);
  EXPECT_EQ(dlg.help->Popup(), nullptr);
  // Out and in again: the pop-up comes back.
  MouseMove(POINT{r.left - 20, c.y});  // onto the dialog beside the button
  RunUntilIdle();
  EXPECT_FALSE(dlg.help->Clicked());
  MouseMove(c);
  RunUntilIdle();
  AdvanceClock(500);
  EXPECT_NE(dlg.help->Popup(), nullptr);
  dlg.Destroy();
}

TEST(BmpTxtButton, AnEmptyHoverTextStartsNoTimerAndShowsNothingButClicks) {
  HelpDialog dlg(L"");
  dlg.Open();
  const int timers = TimerCount();
  const POINT c = dlg.Centre();
  MouseMove(c);
  RunUntilIdle();
  EXPECT_EQ(TimerCount(), timers);
  AdvanceClock(1000);
  EXPECT_EQ(dlg.help->Popup(), nullptr);
  MouseDown(Button::Left, c);
  MouseUp(Button::Left, c);
  RunUntilIdle();
  EXPECT_EQ(dlg.commands.size(), 1u);
  dlg.Destroy();
}

// The button's pixels in a state: how many pixels have the glyph's blue and how many its
// disabled silhouette's grey-blue (0.4 + (r + g + b) x (L, M, N) of that blue, about
// (174, 174, 182)), the box around the glyph's blue, and the top-left pixel.
struct Look {
  pl::Surface s;
  int blue = 0;
  int silhouette = 0;
  RECT disc{1 << 20, 1 << 20, -1, -1};
  COLORREF topLeft = 0;
};

constexpr COLORREF kGlyphBlue = RGB(0x1F, 0x6F, 0xB2);

Look Capture(HelpDialog& dlg, const std::string& name) {
  Look l;
  PaintNow(dlg.help->GetHandle(), true);
  EXPECT_TRUE(pl::CaptureWindow(dlg.help->GetHandle(), &l.s));
  KeepCapture(dlg.help->GetHandle(), name);
  for (int y = 0; y < l.s.height; ++y)
    for (int x = 0; x < l.s.width; ++x) {
      const COLORREF c = At(l.s, x, y);
      if (c == kGlyphBlue) {
        ++l.blue;
        l.disc = RECT{std::min<LONG>(l.disc.left, x), std::min<LONG>(l.disc.top, y), std::max<LONG>(l.disc.right, x),
                      std::max<LONG>(l.disc.bottom, y)};
      }
      if (std::abs(GetRValue(c) - 174) <= 3 && std::abs(GetGValue(c) - 174) <= 3 && std::abs(GetBValue(c) - 182) <= 3)
        ++l.silhouette;
    }
  l.topLeft = At(l.s, 0, 0);
  return l;
}

TEST(BmpTxtButtonLook, ClassicStatesAt96144And192Dpi) {
  pl::SetThemeActive(false);
  LONG disc96 = 0;
  for (int dpi : {96, 144, 192}) {
    pl::SetDisplayDpi(dpi, dpi);
    HelpDialog dlg;
    dlg.Open();
    EXPECT_TRUE(dlg.help->Unthemed());
    const std::string d = std::to_string(dpi);
    const Look normal = Capture(dlg, "help_classic_normal" + d);
    EXPECT_GT(normal.blue, 60) << "the glyph's disc";
    EXPECT_EQ(normal.topLeft, GetSysColor(COLOR_3DHILIGHT)) << "raised";
    // The glyph's silver is transparent: the corners of its 16 x 16 square show the face.
    const COLORREF face = GetSysColor(COLOR_3DFACE);
    EXPECT_EQ(At(normal.s, normal.disc.left - 1, normal.disc.top - 1), face);
    EXPECT_EQ(At(normal.s, normal.disc.right + 1, normal.disc.bottom + 1), face);
    // The glyph grows with the DPI, as the caption's font does.
    const LONG disc = normal.disc.right - normal.disc.left + 1;
    if (dpi == 96) disc96 = disc;
    EXPECT_NEAR(disc, disc96 * dpi / 96, 1) << "the disc's width at " << dpi << " DPI";
    EXPECT_NEAR(normal.disc.bottom - normal.disc.top + 1, disc * 1.0, 1) << "round";

    SendMessageW(dlg.help->GetHandle(), BM_SETSTATE, TRUE, 0);
    const Look pushed = Capture(dlg, "help_classic_pushed" + d);
    EXPECT_EQ(pushed.topLeft, GetSysColor(COLOR_3DDKSHADOW)) << "sunken";
    EXPECT_EQ(pushed.disc.left, normal.disc.left + 1) << "the glyph moves by (1, 1)";
    EXPECT_EQ(pushed.disc.top, normal.disc.top + 1);
    SendMessageW(dlg.help->GetHandle(), BM_SETSTATE, FALSE, 0);

    EnableWindow(dlg.help->GetHandle(), FALSE);
    const Look disabled = Capture(dlg, "help_classic_disabled" + d);
    EXPECT_EQ(disabled.blue, 0);
    EXPECT_GT(disabled.silhouette, 60) << "a light grey-blue silhouette";
    dlg.Destroy();
  }
  pl::SetDisplayDpi(96, 96);
  pl::SetThemeActive(true);
}

TEST(BmpTxtButtonLook, ThemedNormalHotPressedAndDisabledDiffer) {
  HelpDialog dlg;
  dlg.Open();
  ASSERT_FALSE(dlg.help->Unthemed());
  const Look normal = Capture(dlg, "help_themed_normal96");
  const POINT c = dlg.Centre();
  MouseMove(c);
  RunUntilIdle();
  EXPECT_TRUE(dlg.help->Hot());
  const Look hot = Capture(dlg, "help_themed_hot96");
  MouseDown(Button::Left, c);
  RunUntilIdle();
  const Look pressed = Capture(dlg, "help_themed_pressed96");
  MouseUp(Button::Left, c);
  RunUntilIdle();
  EnableWindow(dlg.help->GetHandle(), FALSE);
  const Look disabled = Capture(dlg, "help_themed_disabled96");
  for (const Look* l : {&normal, &hot, &pressed}) EXPECT_GT(l->blue, 60);
  EXPECT_EQ(pressed.disc.left, normal.disc.left) << "the themed look has no pushed offset";
  EXPECT_EQ(disabled.blue, 0);
  EXPECT_GT(disabled.silhouette, 60);
  // The face beside the glyph shows each state's own colour.
  auto face = [](const Look& l) { return At(l.s, l.s.width / 2, 3); };
  EXPECT_NE(face(normal), face(hot));
  EXPECT_NE(face(hot), face(pressed));
  EXPECT_NE(face(normal), face(disabled));
  dlg.Destroy();
}

TEST(BmpTxtButtonLook, AnAmpersandIsNeitherDrawnNorUnderlined) {
  pl::SetThemeActive(false);
  struct Case {
    const wchar_t* caption;
    const wchar_t* plain;
  } cases[] = {{L"&Help", L"Help"}, {L"A&&B", L"AB"}};
  for (const Case& c : cases) {
    HelpDialog a, b;
    a.Open();
    b.Open();
    SetWindowTextW(a.help->GetHandle(), c.caption);
    SetWindowTextW(b.help->GetHandle(), c.plain);
    const Look la = Capture(a, "amp_a"), lb = Capture(b, "amp_b");
    ASSERT_EQ(la.s.width, lb.s.width);
    EXPECT_EQ(la.s.pixels, lb.s.pixels) << testing::PrintToString(std::wstring(c.caption));
    a.Destroy();
    b.Destroy();
  }
  pl::SetThemeActive(true);
}

TEST(BmpTxtButton, ANewChildButtonHasIdNineAndNoSize) {
  owl::TWindow parent(nullptr, L"Table");
  parent.Attr.Style = WS_OVERLAPPEDWINDOW;
  auto* button = new TBmpTxtButton(&parent, ORV::String(L"Help"));
  ASSERT_TRUE(parent.Create());
  ASSERT_NE(button->GetHandle(), nullptr);
  EXPECT_EQ(GetDlgCtrlID(button->GetHandle()), 9);
  RECT r;
  GetWindowRect(button->GetHandle(), &r);
  EXPECT_EQ(r.right - r.left, 0);
  EXPECT_STREQ(button->HoverText().c_str(), L"Help");
  button->SetHoverText(ORV::String(L"Other"));
  EXPECT_STREQ(button->HoverText().c_str(), L"Other");
}

}  // namespace

// A child button as the Table view makes it, painted in every look and state and hovered until
// its pop-up shows, leaves no GDI object of any kind once it is gone.
// A theme change closes the button's theme and opens it again: none while styles are off (the
// button still counts as themed, as the system passes the version test), one again after.
TEST(BmpTxtButton, AThemeChangeReopensItsTheme) {
  pl::SetThemeActive(true);
  const int before = pl::LiveThemeHandleCount();
  {
    owl::TWindow parent(nullptr, L"Table");
    parent.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    parent.Attr.W = 300;
    parent.Attr.H = 200;
    auto* button = new TBmpTxtButton(&parent, ORV::String(L"Get help"));
    ASSERT_TRUE(parent.Create());
    RunUntilIdle();
    EXPECT_EQ(pl::LiveThemeHandleCount(), before + 1);
    pl::SetThemeActive(false);
    SendMessageW(button->GetHandle(), WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(pl::LiveThemeHandleCount(), before);
    EXPECT_FALSE(button->Unthemed());
    pl::SetThemeActive(true);
    SendMessageW(button->GetHandle(), WM_THEMECHANGED, 0, 0);
    EXPECT_EQ(pl::LiveThemeHandleCount(), before + 1);
    EXPECT_FALSE(button->Unthemed());
    parent.Destroy();
  }
  RunUntilIdle();
  EXPECT_EQ(pl::LiveThemeHandleCount(), before);
}

TEST(BmpTxtButton, AButtonLeavesNoGdiObjectBehind) {
  pl::SetVirtualClock(true);
  struct Case {
    const char* what;
    bool themed;
  } cases[] = {{"themed", true}, {"classic", false}};
  const DWORD kinds[] = {0, OBJ_BITMAP, OBJ_FONT, OBJ_BRUSH, OBJ_PEN, OBJ_DC, OBJ_MEMDC, OBJ_REGION};
  for (const Case& k : cases) {
    pl::SetThemeActive(k.themed);
    std::vector<size_t> before;
    for (DWORD kind : kinds) before.push_back(pl::GetLiveGdiObjectCount(kind));
    {
      owl::TWindow parent(nullptr, L"Table");
      parent.Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
      parent.Attr.X = 200;
      parent.Attr.Y = 200;
      parent.Attr.W = 300;
      parent.Attr.H = 200;
      auto* button = new TBmpTxtButton(&parent, ORV::String(L"Get help"));
      ASSERT_TRUE(parent.Create());
      button->SetGlyphResource(GetModuleHandleW(nullptr), kHelpGlyph);
      ::MoveWindow(button->GetHandle(), 8, 8, 30, 23, TRUE);
      ::SetWindowTextW(button->GetHandle(), L"Help");
      RunUntilIdle();
      EXPECT_EQ(button->Unthemed(), !k.themed) << k.what;
      PaintNow(button->GetHandle(), true);
      SendMessageW(button->GetHandle(), BM_SETSTATE, TRUE, 0);
      PaintNow(button->GetHandle(), true);
      SendMessageW(button->GetHandle(), BM_SETSTATE, FALSE, 0);
      EnableWindow(button->GetHandle(), FALSE);
      PaintNow(button->GetHandle(), true);
      EnableWindow(button->GetHandle(), TRUE);
      RECT r;
      ::GetWindowRect(button->GetHandle(), &r);
      const POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
      MouseMove(c);
      RunUntilIdle();
      AdvanceClock(500);
      EXPECT_NE(button->Popup(), nullptr) << k.what;
      PaintNow(button->GetHandle(), true);
      parent.Destroy();
    }
    RunUntilIdle();
    for (size_t i = 0; i < std::size(kinds); ++i)
      EXPECT_EQ(pl::GetLiveGdiObjectCount(kinds[i]), before[i]) << k.what << ", object type " << kinds[i];
  }
  pl::SetThemeActive(true);
}
