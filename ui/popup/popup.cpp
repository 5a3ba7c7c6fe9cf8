/*
 * Measures, creates, places and paints a small text window, and adds stock icons to image lists.
 * The constructor runs the whole sequence: it measures the text, sets size and position and calls
 * Create, during which OWL calls SetupWindow to fit the window to its monitor's work area. Paint
 * repeats the font and word-wrap flag of the measurement, so the two must change together.
 */
#include "ui/popup/popup.h"

#include <algorithm>

#include "ui/host_seam.h"

namespace ORV {

namespace {

constexpr uint32_t kPopupStyle = WS_POPUP | WS_DISABLED | WS_BORDER;  // 0x88800000

// The host's option store, obtained once: held without a reference (the reference handed out
// is released at once; the host keeps the store alive).
IZELOptionStore* OptionStore() {
  // The first answer, null included, is kept for the life of the process, so the host accessor has
  // to be installed before the first popup is made.
  static IZELOptionStore* const store = []() -> IZELOptionStore* {
    IZELHostApplication* app = ToolkitHostApplication();
    IZELOptionStore* s = nullptr;
    if (!app || FAILED(app->GetOptionStore(&s)) || !s) return nullptr;
    s->Release();
    return s;
  }();
  return store;
}

}  // namespace

const owl::TColor& Popup::Background() {
  static const owl::TColor colour(255, 255, 225);
  return colour;
}

bool PopupsVisible() {
  IZELOptionStore* store = OptionStore();
  if (!store) return true;
  // Preset to true, so a lookup that leaves it alone counts as visible.
  VARIANT_BOOL visible = VARIANT_TRUE;
  ORV::String path(L"orv\\application\\visible");
  store->GetBoolean(path.Rep(), &visible);
  return visible != VARIANT_FALSE;
}

Popup::Popup(owl::TWindow* parent, const owl::TPoint& point, const ORV::String& text)
    : owl::TWindow(parent, nullptr, nullptr), text_(text), font_(new owl::TGadgetWindowFont2()) {
  position_ = owl::TPoint(point.x + 2, point.y + 2);
  Attr.Style = kPopupStyle;
  SetBkgndColor(Background());
  {
    owl::TScreenDC dc;
    dc.SelectObject(*font_);
    owl::TRect measured(0, 0, 300, 0);
    dc.DrawText(text_.c_str(), -1, measured, DT_CALCRECT | DT_WORDBREAK);
    dc.RestoreFont();
    // The extra pixels leave room for the border and a small margin: a text measured as 120 by 16
    // gets a window of 125 by 18.
    Attr.W = measured.Width() + 5;
    Attr.H = measured.Height() + 2;
  }
  Attr.X = position_.x;
  Attr.Y = position_.y;
  Create();
}

Popup::~Popup() {
  delete font_;
  font_ = nullptr;
  Destroy();
}

bool Popup::Create() {
  const bool created = owl::TWindow::Create();
  if (PopupsVisible()) ShowWindow(SW_SHOWNOACTIVATE);
  return created;
}

void Popup::SetupWindow() {
  owl::TWindow::SetupWindow();
  const owl::TRect r = GetWindowRect();
  const int w = r.Width();
  const int h = r.Height();
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  GetMonitorInfoW(MonitorFromPoint(position_, MONITOR_DEFAULTTONEAREST), &info);
  const RECT& work = info.rcWork;
  // Only the right and bottom edges are checked. With a work area of 1920 by 1040 and a window of
  // 125 by 18, x is at most 1785, and a y of 1030 flips the window above the point, to 1009.
  const int x = std::min(position_.x, static_cast<int>(work.right) - w - 10);
  int y = position_.y;
  if (position_.y + h > work.bottom) y = position_.y - h - 3;
  MoveWindow(x, y, w, h, true);
}

void Popup::Paint(owl::TDC& dc, bool, owl::TRect&) {
  owl::TRect r = GetClientRect();
  // Moving both sides shifts the text one pixel right and keeps the full wrapping width.
  r.left += 1;
  r.right += 1;
  dc.SelectObject(*font_);
  dc.SetBkColor(Background());
  dc.SetTextColor(owl::TColor(0, 0, 0));
  dc.SetTextAlign(TA_LEFT | TA_TOP);
  dc.DrawText(text_.c_str(), -1, r, DT_WORDBREAK);
  dc.RestoreFont();
}

}  // namespace ORV

bool AddStockIcon(HIMAGELIST list, SHSTOCKICONID id) {
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof(info);
  if (FAILED(SHGetStockIconInfo(id, SHGSI_ICON | SHGSI_SMALLICON, &info)) || !info.hIcon) return false;
  // The list stores its own copy of the picture, so the handle can be destroyed next. A null list
  // counts as a refusal.
  const int index = list ? ImageList_AddIcon(list, info.hIcon) : -1;
  DestroyIcon(info.hIcon);
  return index != -1;
}
