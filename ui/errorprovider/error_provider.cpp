/*
 * Puts an error icon where a dialog has a static control and opens balloons from it. The
 * constructor builds the icon list, SetupWindow shrinks the window to the icon's size, and Paint
 * draws the first image. Mouse movement and button presses lead to LaunchBalloon, which makes a
 * new balloon with the title and text of that moment.
 */
#include "ui/errorprovider/error_provider.h"

#include <cmath>

#include "ui/balloon/balloon_help.h"
#include "ui/bitmaps/bitmap_window.h"
#include "ui/popup/popup.h"
#include "ui/theme.h"

namespace ORVControls {

namespace {
// Twelve pixels at 96 DPI, with the fraction dropped: 120 DPI gives 15 and 144 DPI gives 18.
int Scaled12(int dpi) { return static_cast<int>(static_cast<double>(dpi) / 96.0 * 12.0); }
}  // namespace

DEFINE_RESPONSE_TABLE1(ErrorProvider, owl::TStatic)
  EV_MESSAGE(WM_PAINT, EvPaintThroughPaint),
  EV_WM_MOUSEMOVE,
  EV_WM_LBUTTONDOWN,
  EV_WM_MBUTTONDOWN,
  EV_WM_RBUTTONDOWN,
  EV_WM_MOUSELEAVE,
  EV_WM_TIMER,
END_RESPONSE_TABLE;

ErrorProvider::ErrorProvider(owl::TWindow* parent, int id) : owl::TStatic(parent, id, 0, nullptr) {
  const MonitorDpi dpi = GetMonitorDpi(GetHandle());
  const int s = Scaled12(dpi.x);
  images_ = ImageList_Create(s, s, ILC_COLOR32 | ILC_MASK, 3, 1);
  // The error icon goes in first because Paint draws index 0. The chain stops at the first
  // failure, and a partial list is destroyed, so images_ is either complete or null.
  const bool all = images_ && AddStockIcon(images_, SIID_ERROR) && AddStockIcon(images_, SIID_WARNING) &&
                   AddStockIcon(images_, SIID_INFO);
  if (!all && images_) {
    ImageList_Destroy(images_);
    images_ = nullptr;
  }
  Attr.Style &= ~WS_VISIBLE;
  Attr.ExStyle |= WS_EX_TRANSPARENT;
}

ErrorProvider::~ErrorProvider() {
  if (images_) ImageList_Destroy(images_);
  images_ = nullptr;
}

void ErrorProvider::SetupWindow() {
  owl::TWindow::SetupWindow();
  // Without SS_NOTIFY a static control lets mouse messages through to the window beneath.
  ModifyStyle(0, SS_NOTIFY);
  // A control of a dialog template takes its styles from the template: the provider starts
  // hidden and transparent all the same.
  ModifyExStyle(0, WS_EX_TRANSPARENT);
  const MonitorDpi dpi = GetMonitorDpi(GetHandle());
  size_ = SIZE{Scaled12(dpi.x), Scaled12(dpi.y)};
  const owl::TRect r = ControlRectInParent(*this);
  ::ShowWindow(GetHandle(), SW_HIDE);
  // The icon keeps the control's lower left corner: top 40, height 20 and an icon of 12 give y =
  // 48.
  const int y = r.top + r.Height() - size_.cy;
  MoveWindow(r.left, y, size_.cx, size_.cy, true);
  // The attributes follow the window (the balloon's stay rectangle is read from them).
  Attr.X = r.left;
  Attr.Y = y;
  Attr.W = size_.cx;
  Attr.H = size_.cy;
}

owl::TResult ErrorProvider::EvPaintThroughPaint(owl::TParam1, owl::TParam2) {
  PaintThroughPaint(*this);
  return 0;
}

void ErrorProvider::Paint(owl::TDC& dc, bool, owl::TRect&) {
  if (!images_) return;
  ImageList_DrawEx(images_, 0, dc, 0, 0, size_.cx, size_.cy, CLR_NONE, CLR_NONE, ILD_NORMAL);
}

void ErrorProvider::EvMouseMove(owl::uint modKeys, const owl::TPoint& point) {
  // A leave request ends once WM_MOUSELEAVE arrives, so EvMouseLeave clears the flag and the next
  // move asks again.
  if (!tracking_) {
    TRACKMOUSEEVENT track{};
    track.cbSize = sizeof(track);
    track.dwFlags = TME_LEAVE;
    track.hwndTrack = GetHandle();
    TrackMouseEvent(&track);
    tracking_ = true;
  }
  const double dx = point.x - lastLaunch_.x, dy = point.y - lastLaunch_.y;
  // Small jitters open nothing: from (0, 0) a move to (2, 2) is 2.83 away and is ignored, while
  // (3, 2) is 3.61 away and launches.
  if (std::sqrt(dx * dx + dy * dy) > 3.0) {
    lastLaunch_ = point;
    LaunchBalloon();
  }
  owl::TWindow::EvMouseMove(modKeys, point);
}

void ErrorProvider::EvLButtonDown(owl::uint, const owl::TPoint&) { LaunchBalloon(); }
void ErrorProvider::EvMButtonDown(owl::uint, const owl::TPoint&) { LaunchBalloon(); }
void ErrorProvider::EvRButtonDown(owl::uint, const owl::TPoint&) { LaunchBalloon(); }

void ErrorProvider::EvMouseLeave() { tracking_ = false; }

void ErrorProvider::LaunchBalloon() {
  auto* balloon = new WTL::CBalloonHelp;
  if (GetHandle()) {
    const owl::TRect r = GetWindowRect();
    balloon->SetAnchor(POINT{(r.left + r.right) / 2, (r.top + r.bottom) / 2});
  }
  balloon->SetStockIcon(SIID_ERROR);
  if (!balloon->Create(GetHandle(), title.c_str(), text.c_str(), 0x87E00, 0x2111)) {
    delete balloon;  // no window: nothing will delete it
    return;
  }
  owl::TPoint origin(0, 0);
  ClientToScreen(origin);
  balloon->SetStayRect(RECT{origin.x, origin.y, origin.x + Attr.W, origin.y + Attr.H});
}

}  // namespace ORVControls
