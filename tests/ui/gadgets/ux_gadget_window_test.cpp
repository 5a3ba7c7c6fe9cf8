// The gadget windows (the hot look across leaving and re-entering, the theme change, the
// borderless and no-erase forms) and the menu gadgets (a drop-down menu from a button returning
// the scripted command, placed below the button or above it at the screen's bottom; a right
// click does nothing); a captured gadget window at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include <owl/window.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>

#include "support/test_env.h"
#include "ui/gadgets/ux_gadget_window.h"

namespace {

using namespace pl::automation;
using ORVControls::UxBorderlessGadgetWindow;
using ORVControls::UxGadgetWindow;
using ORVControls::UxNoEraseGadgetWindow;

constexpr int kSettings = 111;
constexpr int kClassifier = 112;
constexpr UINT kZoomIn = 301, kZoomOut = 302, kFit = 303;

// The owner of the menus: records the commands it receives.
struct Owner : owl::TWindow {
  Owner() : owl::TWindow(nullptr, L"Zoom owner") {
    Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    Attr.X = 100;
    Attr.Y = 100;
    Attr.W = 500;
    Attr.H = 200;
  }
  owl::TResult EvCommand(owl::uint id, HWND ctl, owl::uint code) override {
    // Windows passes no control handle for a command from a menu, so commands sent by child
    // controls are left out of the record. The base class still handles the command either way.
    if (!ctl) commands.push_back(id);
    return owl::TWindow::EvCommand(id, ctl, code);
  }
  std::vector<owl::uint> commands;
};

// The order matters to the tests: the first item supplies the caption of a button created with an
// empty one.
owl::TPopupMenu ZoomMenu() {
  owl::TPopupMenu m(owl::AutoDelete);
  m.AppendMenu(MF_STRING, kZoomIn, L"Zoom In");
  m.AppendMenu(MF_STRING, kZoomOut, L"Zoom Out");
  m.AppendMenu(MF_SEPARATOR);
  m.AppendMenu(MF_STRING, kFit, L"Fit");
  return m;
}

void KeepCapture(HWND h, const std::string& name) {
  std::string dir = testenv::TempDir();
  if (const char* keep = std::getenv("PRESSORA_KEEP_CAPTURES")) dir = keep;
  const std::string path = dir + "/" + name + ".png";
  EXPECT_TRUE(pl::CaptureWindowPng(h, std::wstring(path.begin(), path.end()).c_str()));
}

// Turns the gadget's client bounds into a screen point, as the simulated mouse works in screen
// coordinates.
POINT CentreOf(HWND window, const owl::TGadget& g) {
  const owl::TRect b = g.GetBounds();
  return ClientToScreenPoint(window, POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
}

TEST(UxButtonMenuGadget, TheMenuDropsBelowTheButtonAndItsChoiceGoesToTheOwner) {
  Owner owner;
  auto* bar = new UxBorderlessGadgetWindow(&owner);
  bar->Attr.W = 360;
  auto* g = new ORV::UxButtonMenuGadget(ZoomMenu(), &owner, ORV::String(L""), nullptr);
  // Fixes the width at 80. The height of 0 is not a real height: the gadget still shrink-wraps
  // vertically, as checked below, so the height follows its content.
  g->SetSize(owl::TSize(80, 0));
  bar->Insert(*g);
  ASSERT_TRUE(owner.Create());
  RunUntilIdle();
  EXPECT_STREQ(g->ClassName(), L"UxButtonMenuGadget");
  EXPECT_EQ(g->GetId(), 214);
  EXPECT_EQ(g->GetText(), L"Zoom In") << "an empty caption shows the first item";
  EXPECT_EQ(g->GetAlign(), owl::TButtonTextGadget::aCenter);
  // Seven is the length of "Zoom In", the caption taken from the menu.
  EXPECT_EQ(g->GetNumChars(), 7u);
  EXPECT_FALSE(g->GetShrinkWrapWidth());
  EXPECT_TRUE(g->GetShrinkWrapHeight());
  EXPECT_FALSE(GetWindowLongW(bar->GetHandle(), GWL_STYLE) & WS_BORDER);

  ClearShownMenus();
  // The answer has to be queued before the press, because the menu opens and waits for a choice
  // while the press is being handled.
  PushMenuAnswer(kZoomOut);
  MouseDown(Button::Left, CentreOf(bar->GetHandle(), *g));
  MouseUp(Button::Left, CentreOf(bar->GetHandle(), *g));
  RunUntilIdle();
  EXPECT_EQ(owner.commands, std::vector<owl::uint>{kZoomOut});
  ASSERT_EQ(ShownMenus().size(), 1u);
  // A separator is recorded as a dash, so the list shows its position too.
  EXPECT_EQ(ShownMenus()[0].items, (std::vector<std::wstring>{L"Zoom In", L"Zoom Out", L"-", L"Fit"}));
  // The menu's corner is the button's bottom-left corner: it never covers the button.
  RECT bounds = g->GetBounds();
  // Passing a count of 2 converts both corners of the rectangle. The recorded menu position is in
  // screen coordinates, so the bounds must be as well.
  MapWindowPoints(bar->GetHandle(), nullptr, reinterpret_cast<POINT*>(&bounds), 2);
  EXPECT_EQ(ShownMenus()[0].at.x, bounds.left);
  EXPECT_GE(ShownMenus()[0].at.y, bounds.bottom);
  EXPECT_FALSE(g->IsPressed()) << "the pressed look ends with the menu";

  // A right click shows nothing; a caption replaces the first item's text.
  ClearShownMenus();
  // No answer is queued for this click, since no menu is expected to ask for one.
  MouseDown(Button::Right, CentreOf(bar->GetHandle(), *g));
  MouseUp(Button::Right, CentreOf(bar->GetHandle(), *g));
  RunUntilIdle();
  EXPECT_TRUE(ShownMenus().empty());
  // Still the one command from the left click.
  EXPECT_EQ(owner.commands.size(), 1u);
  owner.Destroy();
}

TEST(UxButtonMenuGadget, AtTheBottomOfTheScreenTheMenuOpensAboveTheButton) {
  Owner owner;
  const int screenH = GetSystemMetrics(SM_CYSCREEN);
  // The owner's top is only 60 pixels above the screen's bottom edge, which leaves too little room
  // for the menu's four entries under the button.
  owner.Attr.Y = screenH - 60;
  auto* bar = new UxBorderlessGadgetWindow(&owner);
  bar->Attr.W = 360;
  auto* g = new ORV::UxButtonMenuGadget(ZoomMenu(), &owner, ORV::String(L"Zoom"), nullptr);
  g->SetSize(owl::TSize(80, 0));
  bar->Insert(*g);
  ASSERT_TRUE(owner.Create());
  RunUntilIdle();
  EXPECT_EQ(g->GetText(), L"Zoom");
  ClearShownMenus();
  PushMenuAnswer(kFit);
  // Pressing alone opens the menu and delivers the choice; the test never releases the button.
  MouseDown(Button::Left, CentreOf(bar->GetHandle(), *g));
  RunUntilIdle();
  EXPECT_EQ(owner.commands, std::vector<owl::uint>{kFit});
  ASSERT_EQ(ShownMenus().size(), 1u);
  RECT bounds = g->GetBounds();
  MapWindowPoints(bar->GetHandle(), nullptr, reinterpret_cast<POINT*>(&bounds), 2);
  EXPECT_LT(ShownMenus()[0].at.y, bounds.top) << "above the button";
  owner.Destroy();
}

TEST(UxButtonMenuGadget, AClickThatClosesTheMenuOnTheButtonDoesNotOpenItAgain) {
  Owner owner;
  auto* bar = new UxBorderlessGadgetWindow(&owner);
  bar->Attr.W = 360;
  auto* g = new ORV::UxButtonMenuGadget(ZoomMenu(), &owner, ORV::String(L""), nullptr);
  g->SetSize(owl::TSize(80, 0));
  bar->Insert(*g);
  ASSERT_TRUE(owner.Create());
  RunUntilIdle();
  const owl::TRect b = g->GetBounds();
  // The first click lies inside the button and must be taken out of the queue, or it would open
  // the menu again. The second lies 5 pixels to the right of it and must stay, because it is meant
  // for something else.
  struct Case {
    POINT click;  // client point of the click that closed the menu
    bool left;    // still waiting afterwards
  } cases[] = {{POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2}, false}, {POINT{b.right + 5, b.top + 1}, true}};
  for (const Case& c : cases) {
    ClearShownMenus();
    PushMenuCancel();
    // The click that closed the menu waits in the queue when the menu returns.
    PostMessageW(bar->GetHandle(), WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(c.click.x, c.click.y));
    // Called directly so that the posted click is still unread when the menu closes. Sending the
    // press through the message queue would mix it with the click under test.
    g->LButtonDown(0, owl::TPoint(2, 2));
    MSG msg;
    // PeekMessageW reports whether the click survived and also removes it, so that RunUntilIdle
    // below does not dispatch it.
    EXPECT_EQ(PeekMessageW(&msg, bar->GetHandle(), WM_LBUTTONDOWN, WM_LBUTTONDOWN, PM_REMOVE) != FALSE, c.left);
    RunUntilIdle();
    EXPECT_EQ(ShownMenus().size(), 1u) << "the menu is not opened again";
    EXPECT_FALSE(g->IsPressed());
  }
  // Both menus were cancelled, so no command may reach the owner.
  EXPECT_TRUE(owner.commands.empty());
  owner.Destroy();
}

TEST(UxGadgetWindow, LeavingTheWindowClearsTheHotLookAndComingBackRestoresIt) {
  Owner owner;
  auto* bar = new UxGadgetWindow(&owner);
  bar->Attr.W = 360;
  auto* a = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
  auto* b = new UxSizableButtonGadget(201, kClassifier, owl::TButtonGadget::Command, owl::TSize(16, 16));
  bar->Insert(*a);
  bar->Insert(*b);
  ASSERT_TRUE(owner.Create());
  RunUntilIdle();
  EXPECT_STREQ(bar->GetWindowClassName(), L"UxGadgetWindow");
  MouseMove(CentreOf(bar->GetHandle(), *a));
  RunUntilIdle();
  EXPECT_TRUE(bar->Tracking());
  EXPECT_TRUE(a->VisualState() & UxSizableButtonGadget::StateHot);
  RECT r;
  GetWindowRect(owner.GetHandle(), &r);
  // The point is 20 pixels above the owner's bottom edge: still inside the owner, but below the
  // bar. The bar therefore has to notice the leaving itself.
  MouseMove(POINT{r.left + 200, r.bottom - 20});  // out of the gadget window
  RunUntilIdle();
  EXPECT_FALSE(a->VisualState() & UxSizableButtonGadget::StateHot);
  // Tracking ends with the leave, so the bar has to start it again on the next mouse move; without
  // that, a second leave would go unnoticed.
  EXPECT_FALSE(bar->Tracking());
  MouseMove(CentreOf(bar->GetHandle(), *a));
  RunUntilIdle();
  EXPECT_TRUE(a->VisualState() & UxSizableButtonGadget::StateHot) << "hot again";
  // Moves from one gadget to the other without leaving the bar, so the first must lose its hot
  // look by the change of gadget alone.
  MouseMove(CentreOf(bar->GetHandle(), *b));
  RunUntilIdle();
  EXPECT_FALSE(a->VisualState() & UxSizableButtonGadget::StateHot);
  EXPECT_TRUE(b->VisualState() & UxSizableButtonGadget::StateHot);
  // A theme change reopens the theme and answers 1.
  EXPECT_EQ(SendMessageW(bar->GetHandle(), WM_THEMECHANGED, 0, 0), 1);
  EXPECT_NE(bar->Theme(), nullptr);
  owner.Destroy();
}

// An owner that disables command 200 and checks command 201 when asked.
struct EnablingOwner : Owner {
  // The handlers receive the gadget's enabler as the base type; its virtual methods carry the
  // request back to the gadget.
  void CeFirst(owl::TCommandEnabler& ce) { ce.Enable(false); }
  void CeSecond(owl::TCommandEnabler& ce) { ce.SetCheck(owl::TCommandEnabler::Checked); }
  DECLARE_RESPONSE_TABLE(EnablingOwner);
};
// The table names Owner as the base, so messages without an entry here go on to its handling. The
// identifiers have to match those given to the gadgets in the test below.
DEFINE_RESPONSE_TABLE1(EnablingOwner, Owner)
  EV_COMMAND_ENABLE(200, CeFirst),
  EV_COMMAND_ENABLE(201, CeSecond),
END_RESPONSE_TABLE;

TEST(UxGadgetWindow, WhenIdleTheGadgetsAskTheirOwnerThroughTheirEnabler) {
  EnablingOwner owner;
  auto* bar = new UxGadgetWindow(&owner);
  bar->Attr.W = 360;
  auto* first = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
  auto* second = new UxSizableButtonGadget(201, kClassifier, owl::TButtonGadget::NonExclusive, owl::TSize(16, 16));
  bar->Insert(*first);
  bar->Insert(*second);
  ASSERT_TRUE(owner.Create());
  RunUntilIdle();
  // Runs the first idle pass by hand, so the result does not depend on whether the message loop
  // already had one.
  bar->IdleAction(0);
  EXPECT_FALSE(first->GetEnabled());
  // The second handler only sets the check, so that gadget stays enabled.
  EXPECT_TRUE(second->GetEnabled());
  EXPECT_EQ(second->GetButtonState(), owl::TButtonGadget::Down);
  owner.Destroy();
}

TEST(UxNoEraseGadgetWindow, AnswersEraseWithOneAndLeavesTheBackgroundToPainting) {
  Owner owner;
  auto* bar = new UxNoEraseGadgetWindow(&owner);
  bar->Attr.W = 360;
  auto* g = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
  bar->Insert(*g);
  ASSERT_TRUE(owner.Create());
  RunUntilIdle();
  HDC dc = GetDC(bar->GetHandle());
  RECT all;
  GetClientRect(bar->GetHandle(), &all);
  HBRUSH red = CreateSolidBrush(RGB(255, 0, 0));
  // Fills the client area with a colour the window would not paint itself, so that an erase would
  // be visible. The brush was never selected into the DC and can be deleted at once.
  FillRect(dc, &all, red);
  DeleteObject(red);
  // A nonzero answer tells Windows that the background is taken care of. The pixels are read from
  // the same DC straight afterwards, before a paint can cover them.
  EXPECT_EQ(SendMessageW(bar->GetHandle(), WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc), 0), 1);
  pl::Surface s;
  ASSERT_TRUE(pl::CopyDCPixels(dc, &s));
  ReleaseDC(bar->GetHandle(), dc);
  const uint8_t* p = &s.pixels[0];
  EXPECT_EQ(RGB(p[0], p[1], p[2]), RGB(255, 0, 0)) << "nothing erased";
  owner.Destroy();
}

TEST(UxGadgetWindowLook, ABarOfGadgetsAt96And144Dpi) {
  for (int dpi : {96, 144}) {
    // Set before the owner and its gadgets are created, so that they are laid out at this DPI from
    // the start.
    pl::SetDisplayDpi(dpi, dpi);
    Owner owner;
    auto* bar = new UxGadgetWindow(&owner);
    bar->Attr.W = 360;
  bar->Attr.W = 360;
    auto* settings = new UxSizableButtonGadget(200, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
    auto* checked = new UxSizableButtonGadget(201, kClassifier, owl::TButtonGadget::NonExclusive, owl::TSize(16, 16));
    auto* disabled = new UxSizableButtonGadget(202, kSettings, owl::TButtonGadget::Command, owl::TSize(16, 16));
    auto* menu = new ORV::UxButtonMenuGadget(ZoomMenu(), &owner, ORV::String(L""), nullptr);
    menu->SetSize(owl::TSize(80, 0));
    bar->Insert(*settings);
    bar->Insert(*checked);
    bar->Insert(*disabled);
    bar->Insert(*menu);
    ASSERT_TRUE(owner.Create());
    RunUntilIdle();
    // The states are set after creation, and the pointer is then moved onto the first gadget, so
    // one picture shows hot, checked, disabled and menu buttons side by side.
    checked->SetButtonState(owl::TButtonGadget::Down);
    disabled->SetEnabled(false);
    MouseMove(CentreOf(bar->GetHandle(), *settings));
    RunUntilIdle();
    PaintNow(bar->GetHandle(), true);
    KeepCapture(bar->GetHandle(), "gadget_window" + std::to_string(dpi));
    // The SVG gadgets scale with the DPI: 16 logical pixels are 24 at 144 DPI.
    const owl::TRect b = settings->GetBounds();
    owl::TSize base;
    settings->owl::TGadget::GetDesiredSize(base);
    // The base class's size covers borders and margins; what is left of the width is the image.
    EXPECT_EQ(b.Width() - base.cx, dpi == 96 ? 16 : 24);
    // The two were inserted one after the other, so the left edge of one is the right edge of the
    // other, with no gap.
    EXPECT_EQ(menu->GetBounds().left, disabled->GetBounds().right) << "tiled left to right";
    owner.Destroy();
  }
  // Reached after both passes, when their windows are gone; later tests expect 96 DPI.
  pl::SetDisplayDpi(96, 96);
}

}  // namespace
