// The grid's row-header column, column-header bar and scroll bars: geometry and state.
#include "tableview/grid/grid_children.h"

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

RowNumbersPane::RowNumbersPane(GridControl* owner) : owl::TWindow(owner, L""), grid(owner) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  SetBkgndColor(owl::TColor::SysBtnFace);
}
RowNumbersPane::~RowNumbersPane() = default;

bool RowNumbersPane::EvEraseBkgnd(HDC dc) { return owl::TWindow::EvEraseBkgnd(dc); }

DEFINE_RESPONSE_TABLE1(RowNumbersPane, owl::TWindow)
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

GridTitleBar::GridTitleBar(GridControl* owner) : owl::TWindow(owner, L""), grid(owner) {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  SetBkgndColor(owl::TColor::SysBtnFace);
}
GridTitleBar::~GridTitleBar() = default;

GridScrollBar::GridScrollBar(GridControl* owner, int id, bool vertical)
    : owl::TWindow(owner, L""), grid(owner), vertical_(vertical) {
  Attr.Style = WS_CHILD | WS_VISIBLE;  // no WS_TABSTOP
  Attr.Id = id;
  SetBkgndColor(owl::TColor::SysBtnFace);
}
GridScrollBar::~GridScrollBar() = default;

void GridScrollBar::SetRange(int32_t min, int32_t max, bool redraw) {
  rangeMin_ = min;
  rangeMax_ = max;
  if (position_ < min) position_ = min;
  if (position_ > max) position_ = max;
  if (redraw && GetHandle()) Invalidate();
}

void GridScrollBar::SetPosition(int32_t position, bool redraw) {
  if (position < rangeMin_) position = rangeMin_;
  if (position > rangeMax_) position = rangeMax_;
  position_ = position;
  if (redraw && GetHandle()) Invalidate();
}

void GridScrollBar::SetPageMagnitude(int32_t page) { page_ = page; }

}  // namespace TVF_Grid
