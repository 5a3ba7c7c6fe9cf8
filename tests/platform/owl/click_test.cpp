// A framework window driven by injected input: it takes a click, captures the mouse, repaints
// and shows its cursor.
#include <gtest/gtest.h>

#include <vector>

#include "owl/window.h"
#include "pl/automation.h"

using namespace owl;
namespace au = pl::automation;

namespace {

// Only records what arrives, so a test reads the public fields after au::RunUntilIdle has
// delivered the injected input.
class TClickWindow : public TWindow {
 public:
  explicit TClickWindow(TWindow* parent) : TWindow(parent, L"clicks") {
    Attr.X = 20;
    Attr.Y = 30;
    Attr.W = 200;
    Attr.H = 100;
  }
  std::vector<TPoint> Downs;
  std::vector<TPoint> Moves;
  int Ups = 0;
  int Paints = 0;
  bool Pressed = false;

  void EvLButtonDown(uint modKeys, const TPoint& p) {
    EXPECT_TRUE(modKeys & MK_LBUTTON);
    Downs.push_back(p);
    Pressed = true;
    // With the capture set, moves and the release still arrive here after the pointer leaves the
    // view, which the drag test relies on.
    SetCapture();
    Invalidate(false);
  }
  void EvMouseMove(uint, const TPoint& p) {
    // Moves before the press are dropped, so the drag test's first move to the start point leaves
    // no entry.
    if (Pressed) Moves.push_back(p);
  }
  void EvLButtonUp(uint, const TPoint&) {
    ++Ups;
    Pressed = false;
    ReleaseCapture();
  }
  void EvPaint() {
    ++Paints;
    // The base handler must still run: an update region that is never validated brings WM_PAINT
    // again, and the count would not settle.
    TWindow::EvPaint();
  }
  DECLARE_RESPONSE_TABLE(TClickWindow);
};
// A handler without an entry in this table is not called for its message.
DEFINE_RESPONSE_TABLE1(TClickWindow, TWindow)
  EV_WM_LBUTTONDOWN,
  EV_WM_LBUTTONUP,
  EV_WM_MOUSEMOVE,
  EV_WM_PAINT,
END_RESPONSE_TABLE;

class TFrame : public TWindow {
 public:
  TFrame() : TWindow(static_cast<TWindow*>(nullptr), L"frame") {
    Attr.Style = WS_OVERLAPPEDWINDOW | WS_VISIBLE;
    Attr.X = 100;
    Attr.Y = 100;
    Attr.W = 500;
    Attr.H = 400;
  }
  bool PreProcessMsg(MSG& msg) override {
    if (msg.message == WM_KEYDOWN && msg.wParam == VK_F5) {
      ++F5;
      // Returning true ends the handling of the key here; other messages go on to the base class.
      return true;
    }
    return TWindow::PreProcessMsg(msg);
  }
  int F5 = 0;
};

}  // namespace

TEST(OwlClickWindow, TakesAClickAndReacts) {
  TFrame frame;
  auto* view = new TClickWindow(&frame);
  ASSERT_TRUE(frame.Create());
  au::RunUntilIdle();
  // Creating the window may already have painted it, so the test compares with this count and not
  // with a fixed number.
  int paintsBefore = view->Paints;
  au::Click(view->GetHandle(), POINT{15, 25});
  au::RunUntilIdle();
  ASSERT_EQ(view->Downs.size(), 1u);
  EXPECT_EQ(view->Downs[0], TPoint(15, 25));
  EXPECT_EQ(view->Ups, 1);
  EXPECT_EQ(GetCapture(), nullptr);
  EXPECT_EQ(view->Paints, paintsBefore + 1);  // the click invalidated the view
}

TEST(OwlClickWindow, DragsKeepTheMouseCaptured) {
  TFrame frame;
  auto* view = new TClickWindow(&frame);
  ASSERT_TRUE(frame.Create());
  POINT start = au::ClientToScreenPoint(view->GetHandle(), POINT{10, 10});
  au::MouseMove(start);
  au::MouseDown(au::Button::Left, start);
  // Client point (10, 10) moved by (300, 200) becomes (310, 210), still relative to the view's
  // origin although the view is only 200 x 100.
  au::MouseMove(POINT{start.x + 300, start.y + 200});  // far outside the view
  au::RunUntilIdle();
  EXPECT_EQ(GetCapture(), view->GetHandle());
  ASSERT_EQ(view->Moves.size(), 1u);
  EXPECT_EQ(view->Moves[0], TPoint(310, 210));
  au::MouseUp(au::Button::Left, POINT{start.x + 300, start.y + 200});
  au::RunUntilIdle();
  EXPECT_EQ(view->Ups, 1);
  EXPECT_EQ(GetCapture(), nullptr);
}

TEST(OwlClickWindow, ShowsItsCursorOverItsClientArea) {
  TFrame frame;
  auto* view = new TClickWindow(&frame);
  ASSERT_TRUE(frame.Create());
  EXPECT_TRUE(view->SetCursor(nullptr, TResId(IDC_HAND)));
  au::MouseMove(au::ClientToScreenPoint(view->GetHandle(), POINT{50, 50}));
  au::RunUntilIdle();
  EXPECT_EQ(au::CurrentCursor().id, 32649u);
  // The view covers x 20 to 220 and y 30 to 130 of the frame, so (400, 300) is over the frame
  // alone.
  au::MouseMove(au::ClientToScreenPoint(frame.GetHandle(), POINT{400, 300}));
  au::RunUntilIdle();
  EXPECT_EQ(au::CurrentCursor().id, 32512u);  // the class cursor of the frame
}

TEST(OwlClickWindow, PreProcessMsgOfAParentSeesKeysFirst) {
  TFrame frame;
  auto* view = new TClickWindow(&frame);
  ASSERT_TRUE(frame.Create());
  // The focus is on the child, so the keys are addressed to the view, yet the frame must count F5
  // on the message's way through its parents.
  view->SetFocus();
  int keyDowns = 0;
  (void)keyDowns;
  au::KeyPress(VK_F5);
  au::KeyPress(VK_F6);
  au::RunUntilIdle();
  EXPECT_EQ(frame.F5, 1);
}
