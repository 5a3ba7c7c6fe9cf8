// A gadget window with text buttons, a glyph button, exclusive buttons, a separator and a text
// gadget, inside a frame that receives its commands and answers its command enablers: layout
// at 96 and 144 DPI, hit testing, clicks and presses that are cancelled, exclusive groups,
// enter and leave, command enabling, tooltips whose texts come from the command enablers, and a
// picture of the window.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "owl/btntextg.h"
#include "owl/buttonga.h"
#include "owl/controlg.h"
#include "owl/gadgetwi.h"
#include "owl/separatr.h"
#include "owl/textgadg.h"
#include "pl/automation.h"
#include "pl/capture.h"
#include "pl/regional.h"
#include "support/test_env.h"

using namespace owl;
namespace au = pl::automation;

namespace {

enum { CmOpen = 101, CmBold = 102, CmLeft = 103, CmRight = 104, CmPlay = 105 };

class TFrame : public TWindow {
 public:
  TFrame() : TWindow(static_cast<TWindow*>(nullptr), L"frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.X = 50;
    Attr.Y = 60;
    Attr.W = 420;
    Attr.H = 120;
    SetBkgndColor(TColor(255, 255, 255));
  }
  TResult EvCommand(uint id, HWND ctl, uint code) override {
    if (!ctl) commands.push_back(static_cast<int>(id));
    return TWindow::EvCommand(id, ctl, code);
  }
  void CeBold(TCommandEnabler& ce) {
    ++boldQueries;
    ce.Enable(boldEnabled);
    ce.SetCheck(boldChecked ? TCommandEnabler::Checked : TCommandEnabler::Unchecked);
  }
  void CeOpen(TCommandEnabler& ce) {
    ce.Enable(true);
    ce.SetText(L"Open...");
  }
  void CeAny(TCommandEnabler& ce) { ce.Enable(true); }

  std::vector<int> commands;
  int boldQueries = 0;
  bool boldEnabled = true;
  bool boldChecked = false;
  DECLARE_RESPONSE_TABLE(TFrame);
};
DEFINE_RESPONSE_TABLE1(TFrame, TWindow)
  EV_COMMAND_ENABLE(CmOpen, CeOpen),
  EV_COMMAND_ENABLE(CmBold, CeBold),
  EV_COMMAND_ENABLE(CmLeft, CeAny),
  EV_COMMAND_ENABLE(CmRight, CeAny),
  EV_COMMAND_ENABLE(CmPlay, CeAny),
END_RESPONSE_TABLE;

// A text button that records the mouse hooks the window calls.
class TRecordingGadget : public TButtonTextGadget {
 public:
  TRecordingGadget(int id, LPCWSTR text) : TButtonTextGadget(id, TResId(), sText, Command, true) { SetText(text); }
  void MouseEnter(uint modKeys, const TPoint& p) override {
    events.push_back("enter");
    TButtonTextGadget::MouseEnter(modKeys, p);
  }
  void MouseLeave(uint modKeys, const TPoint& p) override {
    events.push_back("leave");
    TButtonTextGadget::MouseLeave(modKeys, p);
  }
  std::vector<std::string> events;
};

struct Bar {
  explicit Bar(int dpi) {
    pl::SetDisplayDpi(dpi, dpi);
    frame = new TFrame;
    window = new TGadgetWindow(frame);
    window->Attr.W = 400;
    open = new TRecordingGadget(CmOpen, L"Open");
    bold = new TButtonTextGadget(CmBold, TResId(), TButtonTextGadget::sText, TButtonGadget::NonExclusive);
    bold->SetText(L"Bold");
    left = new TButtonTextGadget(CmLeft, TResId(), TButtonTextGadget::sText, TButtonGadget::Exclusive, true,
                                 TButtonGadget::Down);
    left->SetText(L"L");
    right = new TButtonTextGadget(CmRight, TResId(), TButtonTextGadget::sText, TButtonGadget::Exclusive, true);
    right->SetText(L"R");
    play = new TButtonGadget(TResId(10), CmPlay, TButtonGadget::Command, true);
    status = new TTextGadget(0, TGadget::Recessed, TTextGadget::Left, 8, L"Ready");
    window->Insert(*open);
    window->Insert(*bold);
    window->Insert(*new TSeparatorGadget(8));
    window->Insert(*left);
    window->Insert(*right);
    window->Insert(*play);
    window->Insert(*status);
    frame->Create();
    au::RunUntilIdle();
  }
  ~Bar() {
    delete frame;
    pl::SetDisplayDpi(96, 96);
  }
  // Client point of a gadget's centre.
  static TPoint Centre(const TGadget& g) {
    const TRect& b = g.GetBounds();
    return TPoint((b.left + b.right) / 2, (b.top + b.bottom) / 2);
  }
  void Click(const TGadget& g) {
    au::Click(window->GetHandle(), Centre(g));
    au::RunUntilIdle();
  }

  TFrame* frame;
  TGadgetWindow* window;
  TRecordingGadget* open;
  TButtonTextGadget* bold;
  TButtonTextGadget* left;
  TButtonTextGadget* right;
  TButtonGadget* play;
  TTextGadget* status;
};

std::string CaptureDir() {
  const char* keep = std::getenv("PRESSORA_CAPTURE_DIR");
  return keep && *keep ? std::string(keep) : testenv::TempDir();
}

class GadgetWindowAtDpi : public ::testing::TestWithParam<int> {};

TEST_P(GadgetWindowAtDpi, TilesGadgetsLeftToRightAndShrinkWrapsItsHeight) {
  const int dpi = GetParam();
  Bar bar(dpi);
  TGadgetWindow& w = *bar.window;
  ASSERT_TRUE(w.GetHandle());
  TEXTMETRICW tm = w.GetFont().GetTextMetrics();
  // The font follows the DPI: 9 points.
  EXPECT_NEAR(tm.tmHeight, 15.0 * dpi / 96, 2.0);

  // Each gadget starts where the one before ends, all in one row of the same height.
  TGadget* prev = nullptr;
  int rowTop = -1, rowHeight = -1;
  for (TGadget* g = w.FirstGadget(); g; g = g->NextGadget()) {
    const TRect& b = g->GetBounds();
    if (prev) {
      EXPECT_EQ(b.left, prev->GetBounds().right);
    } else {
      EXPECT_EQ(b.left, w.LayoutUnitsToPixels(0));
    }
    if (rowTop < 0) {
      rowTop = b.top;
      rowHeight = b.Height();
    }
    EXPECT_EQ(b.top, rowTop);
    EXPECT_EQ(b.Height(), rowHeight);
    prev = g;
  }
  // The row is as tall as the tallest gadget: a text button (text height, 1-pixel margins and
  // 2-pixel borders) or the glyph button (16 pixels and borders).
  int border = GetSystemMetrics(SM_CXBORDER);
  EXPECT_EQ(rowHeight, std::max(tm.tmHeight + 2 + 4 * border, 16 + 4 * border)) << "text or glyph plus borders";
  // The window's height fits the row plus its frame; its width is the parent's business.
  TRect client = w.GetClientRect();
  EXPECT_EQ(client.Height(), rowHeight);
  TRect windowRect = w.GetWindowRect();
  EXPECT_EQ(windowRect.Height(), rowHeight + 2 * border) << "WS_BORDER frame";

  // Widths: a text button is its text (at least four average characters) plus borders; the
  // text gadget is eight average characters plus its border and 2-pixel margins.
  TSize ext = w.GetFont().GetTextExtent(L"Bold");
  EXPECT_EQ(bar.bold->GetBounds().Width(), std::max(static_cast<int>(ext.cx), 4 * tm.tmAveCharWidth) + 6 + 4 * border);
  EXPECT_EQ(bar.status->GetBounds().Width(), 8 * tm.tmAveCharWidth + 2 * border + 4);
  EXPECT_EQ(bar.play->GetBounds().Width(), 16 + 4 * border) << "glyph plus borders";
  EXPECT_EQ(bar.play->GetGlyphSize(), TSize(16, 16));

  std::string name = CaptureDir() + "/gadgets_" + std::to_string(dpi) + ".png";
  std::wstring path(name.begin(), name.end());
  ASSERT_TRUE(pl::CaptureWindowPng(bar.frame->GetHandle(), path.c_str()));
  pl::Surface shot;
  ASSERT_TRUE(pl::CaptureWindow(w.GetHandle(), &shot));
  // The window's face is the 3D face colour; the Down exclusive button is sunken (shadow on
  // its top-left edge), the Up one raised (highlight there).
  TRect l = bar.left->GetBounds(), r = bar.right->GetBounds();
  auto at = [&](int x, int y) {  // client point to the capture (one frame pixel in)
    const uint8_t* p = &shot.pixels[static_cast<size_t>((y + border) * shot.width + x + border) * 3];
    return RGB(p[0], p[1], p[2]);
  };
  EXPECT_EQ(at(l.left, l.top), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(at(r.left, r.top), GetSysColor(COLOR_3DHIGHLIGHT));
  EXPECT_EQ(at(r.left + 3, r.top + 3), GetSysColor(COLOR_3DFACE));
  // The glyph's grey background is transparent; its blue triangle is drawn.
  TRect p = bar.play->GetBounds();
  EXPECT_EQ(at(p.left + 2 + 1, p.top + 2 + 1), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(at(p.left + 2 + 8, p.top + 2 + 7), RGB(20, 60, 160));
}

INSTANTIATE_TEST_SUITE_P(Dpi, GadgetWindowAtDpi, ::testing::Values(96, 144));

TEST(GadgetWindow, HitTestingFindsTheGadgetUnderAPoint) {
  Bar bar(96);
  TGadgetWindow& w = *bar.window;
  for (TGadget* g : std::vector<TGadget*>{bar.open, bar.bold, bar.left, bar.right, bar.play, bar.status}) {
    EXPECT_EQ(w.GadgetFromPoint(Bar::Centre(*g)), g);
    const TRect& b = g->GetBounds();
    EXPECT_EQ(w.GadgetFromPoint(b.TopLeft()), g) << "top-left corner is inside";
    EXPECT_NE(w.GadgetFromPoint(TPoint(b.right - 1, b.bottom)), g) << "bottom edge is outside";
  }
  TRect last = bar.status->GetBounds();
  EXPECT_EQ(w.GadgetFromPoint(TPoint(last.right + 5, last.top + 2)), nullptr);
  bar.status->SetVisible(false);
  EXPECT_EQ(w.GadgetFromPoint(Bar::Centre(*bar.status)), nullptr) << "hidden gadgets are not hit";
}

TEST(GadgetWindow, ClickSendsTheCommandToTheParentOnceAndOnlyWhenReleasedInside) {
  Bar bar(96);
  bar.Click(*bar.open);
  EXPECT_EQ(bar.frame->commands, std::vector<int>{CmOpen});
  EXPECT_FALSE(bar.open->IsPressed());

  // Press, drag off the gadget, release: no command, no pressed look left behind.
  HWND h = bar.window->GetHandle();
  TPoint c = Bar::Centre(*bar.open);
  au::MouseMove(au::ClientToScreenPoint(h, c));
  au::MouseDown(au::Button::Left, au::ClientToScreenPoint(h, c));
  au::RunUntilIdle();
  EXPECT_TRUE(bar.open->IsPressed());
  EXPECT_EQ(bar.window->GetCapture(), bar.open);
  POINT outside = au::ClientToScreenPoint(h, POINT{c.x, c.y + 200});
  au::MouseMove(outside);
  au::RunUntilIdle();
  EXPECT_FALSE(bar.open->IsPressed());
  au::MouseUp(au::Button::Left, outside);
  au::RunUntilIdle();
  EXPECT_EQ(bar.frame->commands.size(), 1u);
  EXPECT_EQ(bar.window->GetCapture(), nullptr);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(GadgetWindow, ExclusiveButtonsReleaseEachOtherAndNonExclusiveOnesToggle) {
  Bar bar(96);
  bar.window->IdleAction(0);  // enables the buttons through the frame's enablers
  ASSERT_TRUE(bar.bold->GetEnabled());
  EXPECT_EQ(bar.left->GetButtonState(), TButtonGadget::Down);
  bar.Click(*bar.right);
  EXPECT_EQ(bar.right->GetButtonState(), TButtonGadget::Down);
  EXPECT_EQ(bar.left->GetButtonState(), TButtonGadget::Up);
  bar.Click(*bar.right);
  EXPECT_EQ(bar.right->GetButtonState(), TButtonGadget::Down) << "an exclusive button stays down";
  bar.Click(*bar.left);
  EXPECT_EQ(bar.left->GetButtonState(), TButtonGadget::Down);
  EXPECT_EQ(bar.right->GetButtonState(), TButtonGadget::Up);

  bar.frame->boldChecked = false;
  bar.Click(*bar.bold);
  EXPECT_EQ(bar.bold->GetButtonState(), TButtonGadget::Down);
  bar.Click(*bar.bold);
  EXPECT_EQ(bar.bold->GetButtonState(), TButtonGadget::Up);
  EXPECT_EQ(bar.frame->commands, (std::vector<int>{CmRight, CmRight, CmLeft, CmBold, CmBold}));
}

TEST(GadgetWindow, CommandEnablingEnablesChecksAndRetitlesGadgets) {
  Bar bar(96);
  EXPECT_FALSE(bar.bold->GetEnabled()) << "buttons start disabled until enabled";
  bar.frame->boldEnabled = true;
  bar.frame->boldChecked = true;
  bar.window->IdleAction(0);
  EXPECT_EQ(bar.frame->boldQueries, 1);
  EXPECT_TRUE(bar.bold->GetEnabled());
  EXPECT_EQ(bar.bold->GetButtonState(), TButtonGadget::Down);
  EXPECT_EQ(bar.open->GetText(), L"Open...");
  TSize ext = bar.window->GetFont().GetTextExtent(L"Open...");
  EXPECT_GE(bar.open->GetBounds().Width(), ext.cx) << "the new text gets its room";

  // Only the first idle round enables.
  bar.window->IdleAction(1);
  EXPECT_EQ(bar.frame->boldQueries, 1);

  // Disabled: clicks do nothing; a gadget that ignores the check keeps its state.
  bar.frame->boldEnabled = false;
  bar.frame->boldChecked = false;
  bar.bold->SetIgnoreCommandEnableSetCheck(true);
  bar.window->IdleAction(0);
  EXPECT_FALSE(bar.bold->GetEnabled());
  EXPECT_EQ(bar.bold->GetButtonState(), TButtonGadget::Down);
  bar.Click(*bar.bold);
  EXPECT_TRUE(bar.frame->commands.empty());
}

TEST(GadgetWindow, MouseEntersAndLeavesGadgetsAsItMoves) {
  Bar bar(96);
  bar.window->IdleAction(0);
  HWND h = bar.window->GetHandle();
  au::MouseMove(au::ClientToScreenPoint(h, Bar::Centre(*bar.open)));
  au::RunUntilIdle();
  EXPECT_EQ(bar.window->GetGadgetAtMouse(), bar.open);
  au::MouseMove(au::ClientToScreenPoint(h, Bar::Centre(*bar.bold)));
  au::RunUntilIdle();
  EXPECT_EQ(bar.window->GetGadgetAtMouse(), bar.bold);
  au::MouseMove(au::ClientToScreenPoint(h, Bar::Centre(*bar.open)));
  au::RunUntilIdle();
  EXPECT_EQ(bar.open->events, (std::vector<std::string>{"enter", "leave", "enter"}));
}

TEST(GadgetWindow, VerticalTilingStacksGadgetsAndShrinkWrapsItsWidth) {
  pl::SetDisplayDpi(96, 96);
  TFrame frame;
  auto* w = new TGadgetWindow(&frame, TGadgetWindow::Vertical);
  w->Attr.H = 100;
  auto* a = new TButtonTextGadget(1, TResId(), TButtonTextGadget::sText, TButtonGadget::Command, true);
  a->SetText(L"Short");
  auto* b = new TButtonTextGadget(2, TResId(), TButtonTextGadget::sText, TButtonGadget::Command, true);
  b->SetText(L"A longer caption");
  w->Insert(*a);
  w->Insert(*b);
  w->SetMargins(TMargins(TMargins::Pixels, 3, 3, 2, 2));
  frame.Create();
  au::RunUntilIdle();
  EXPECT_EQ(a->GetBounds().left, 3);
  EXPECT_EQ(a->GetBounds().top, 2);
  EXPECT_EQ(b->GetBounds().top, a->GetBounds().bottom);
  EXPECT_EQ(a->GetBounds().Width(), b->GetBounds().Width()) << "as wide as the widest";
  TSize ext = w->GetFont().GetTextExtent(L"A longer caption");
  EXPECT_EQ(w->GetClientRect().Width(), ext.cx + 6 + 4 + 6) << "text, margins, borders, window margins";
}

TEST(GadgetWindow, ControlGadgetPlacesItsWindow) {
  pl::SetDisplayDpi(96, 96);
  TFrame frame;
  auto* w = new TGadgetWindow(&frame);
  auto* edit = new TWindow(static_cast<TWindow*>(nullptr), L"control");
  edit->Attr.W = 40;
  edit->Attr.H = 18;
  auto* text = new TTextGadget(0, TGadget::Recessed, TTextGadget::Left, 4, L"x");
  w->Insert(*text);
  w->Insert(*new TControlGadget(*edit));
  frame.Create();
  au::RunUntilIdle();
  ASSERT_TRUE(edit->GetHandle());
  TRect r = edit->GetWindowRect();
  TPoint origin = r.TopLeft();
  w->ScreenToClient(origin);
  EXPECT_EQ(origin.x, text->GetBounds().right);
  EXPECT_EQ(r.Width(), 40);
  EXPECT_EQ(w->GadgetFromPoint(TPoint(origin.x + 5, origin.y + 5))->GetId(), edit->Attr.Id);
}

// A gadget that counts the window's calls to Created.
class TCountingGadget : public TGadget {
 public:
  TCountingGadget() : TGadget(7, Raised) { SetShrinkWrap(true, true); }
  void Created() override { ++created; }
  int created = 0;
};

// A bar that inserts its gadget in its own set-up, before the gadget window's set-up runs.
class TSelfFillingBar : public TGadgetWindow {
 public:
  explicit TSelfFillingBar(TWindow* parent) : TGadgetWindow(parent) { Attr.W = 100; }
  TCountingGadget* early = new TCountingGadget;

 protected:
  void SetupWindow() override {
    Insert(*early);
    TGadgetWindow::SetupWindow();
  }
};

TEST(GadgetWindow, EveryGadgetHearsOnceThatTheWindowWasCreated) {
  pl::SetDisplayDpi(96, 96);
  TFrame frame;
  auto* bar = new TSelfFillingBar(&frame);
  auto* before = new TCountingGadget;
  bar->Insert(*before);
  EXPECT_EQ(before->created, 0) << "no window yet";
  frame.Create();
  au::RunUntilIdle();
  EXPECT_EQ(before->created, 1);
  EXPECT_EQ(bar->early->created, 1);
  auto* after = new TCountingGadget;
  bar->Insert(*after, TGadgetWindow::Before, bar->early);
  EXPECT_EQ(after->created, 1);
  EXPECT_EQ(bar->FirstGadget(), before);
  EXPECT_EQ(before->NextGadget(), after);
  EXPECT_EQ(after->NextGadget(), bar->early);
}

TEST(GadgetWindow, LeavesNoGdiObjectsOrWindowsBehind) {
  pl::SetDisplayDpi(96, 96);
  size_t objects = pl::GetLiveGdiObjectCount();
  int windows = au::LiveWindowCount();
  {
    Bar bar(96);
    bar.window->IdleAction(0);
    bar.Click(*bar.play);
    au::PaintNow(bar.frame->GetHandle(), true);
    EXPECT_GT(pl::GetLiveGdiObjectCount(), objects) << "fonts and the glyph while the bar lives";
  }
  au::RunUntilIdle();
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), objects);
  EXPECT_EQ(au::LiveWindowCount(), windows);
}

TEST(GadgetWindow, DeletingAGadgetTakesItOutOfTheWindow) {
  Bar bar(96);
  TRect statusBefore = bar.status->GetBounds();
  int playWidth = bar.play->GetBounds().Width();
  delete bar.play;
  EXPECT_EQ(bar.window->GadgetWithId(CmPlay), nullptr);
  EXPECT_EQ(bar.status->GetBounds().left, statusBefore.left - playWidth);
}

TEST(GadgetWindow, TooltipTextsComeFromTheCommandEnablersOfTheGadgetUnderTheMouse) {
  pl::SetVirtualClock(true);  // the tip's delays run on the test's clock
  Bar bar(96);
  TGadgetWindow& w = *bar.window;
  EXPECT_EQ(w.GetTooltip(), nullptr);
  w.EnableTooltip();
  TTooltip* tip = w.GetTooltip();
  ASSERT_NE(tip, nullptr);
  ASSERT_TRUE(tip->GetHandle());
  // A tool over each gadget with an id: open, bold, left, right, play (not the separator and the
  // status text, whose ids are 0).
  EXPECT_EQ(tip->GetToolCount(), 5u);
  HWND h = w.GetHandle();
  auto hover = [&](const TGadget& g) {
    au::MouseMove(au::ClientToScreenPoint(h, Bar::Centre(g)));
    au::RunUntilIdle();
    au::AdvanceClock(GetDoubleClickTime() + 1);
    au::RunUntilIdle();
  };
  auto tipText = [&](const TGadget& g) {
    wchar_t buf[80] = L"";
    TToolInfo info(h, g.GetBounds(), static_cast<uint>(g.GetId()));
    info.lpszText = buf;
    tip->SendMessage(TTM_GETTEXTW, 80, reinterpret_cast<TParam2>(&info));
    return std::wstring(buf);
  };
  // The frame's enabler for Open sets the text "Open..."; the one for Left only enables.
  hover(*bar.open);
  EXPECT_TRUE(IsWindowVisible(tip->GetHandle()));
  EXPECT_EQ(tipText(*bar.open), L"Open...");
  std::string name = CaptureDir() + "/gadget_tooltip.png";
  EXPECT_TRUE(pl::CaptureWindowPng(tip->GetHandle(), std::wstring(name.begin(), name.end()).c_str()));
  EXPECT_EQ(bar.open->GetText(), std::wstring(L"Open")) << "asking for a tip retitles nothing";
  hover(*bar.left);
  EXPECT_FALSE(IsWindowVisible(tip->GetHandle())) << "no text, no tip";
  EXPECT_EQ(tipText(*bar.left), L"");
  // A press hides a showing tip; no command is sent by asking for texts.
  hover(*bar.open);
  ASSERT_TRUE(IsWindowVisible(tip->GetHandle()));
  bar.Click(*bar.open);
  EXPECT_FALSE(IsWindowVisible(tip->GetHandle()));
  EXPECT_EQ(bar.frame->commands, std::vector<int>{CmOpen});
  // The tools follow the layout.
  delete bar.bold;
  EXPECT_EQ(tip->GetToolCount(), 4u);
  TToolInfo info;
  ASSERT_TRUE(tip->EnumTools(0, info));
  EXPECT_EQ(TRect(info.rect), bar.open->GetBounds());
  w.EnableTooltip(false);
  EXPECT_EQ(w.GetTooltip(), nullptr);
}

}  // namespace
