// The grid control: children, fonts, layout, its frame, the default renderer operations and
// the notifications of the event grid.
#include "tableview/grid/grid_control.h"

#include <algorithm>

#include <pl/menu.h>

namespace TVF_Grid {

// Builds the grid window from its child windows, works out their rectangles from the client size,
// the header font's height and the scroll bar metrics, and paints the frame between them. A size
// change stores the new sizes, updates the scroll bars and then calls Layout; a DPI change takes
// the same path after renewing the fonts. Cell kinds and texts come from dataManager, asked with a
// packed column and row address. GridControl's notification hooks are empty; EventGridControl
// overrides several to notify observers or call actionHandler, in some cases only while
// HasDataColumns holds.
GridRenderer::~GridRenderer() = default;

GridControl::GridControl(owl::TWindow* parent) : owl::TWindow(parent, L"") {
  Attr.Style = WS_CHILD | WS_VISIBLE;
  pane_ = new GridPane(this);
  titleBar_ = new GridTitleBar(this);
  rowNumbers_ = new RowNumbersPane(this);
  vScroll_ = new GridVScrollBar(this, kVScrollId);
  hScroll_ = new GridHScrollBar(this, kHScrollId);
  vBarWidth_ = ::GetSystemMetrics(SM_CXVSCROLL);
  hBarHeight_ = ::GetSystemMetrics(SM_CYHSCROLL);
  {
    // The block gives the screen DC back as soon as both fonts and the DPI are taken. The DPI is
    // kept because DpiChanged scales by the ratio of new to old.
    owl::TScreenDC screen;
    MakeScaledGuiFont(cellFont_, screen, false);
    MakeScaledGuiFont(headerFont_, screen, false);
    dpi_ = ::GetDeviceCaps(screen.GetHDC(), LOGPIXELSY);
  }
  // Clipping keeps Paint, which draws on the grid's own client area, from painting over the child
  // windows.
  Attr.Style |= WS_CLIPCHILDREN | WS_TABSTOP;
}

GridControl::~GridControl() {
  // The snap bar goes first and its pointer is cleared, so a Layout that runs while Destroy takes
  // the window down finds HasSnapBar false.
  delete snapBar_;
  snapBar_ = nullptr;
  // The other children go with the window; the pane's columns and back buffer with the pane.
  Destroy();
}

void GridControl::SetupWindow() {
  owl::TWindow::SetupWindow();
  if (snapBarWanted) {
    // The bar needs this window as its created parent, so it is made after the base set-up.
    // Deleting first keeps a repeated set-up from leaving the earlier bar behind.
    delete snapBar_;
    snapBar_ = new SnapGadgetWindowBase(this, new owl::TGadgetWindowFont2());
    snapBar_->Create();
  }
  UpdateVScrollRange();
}

// Sets the flag even when there is no snap bar. Unlike OnToggleFollowLatest it does not call
// actionHandler, so a setting that came from the client is not sent back to it.
void GridControl::SetFollowLatestButton(bool down) {
  followLatest = down;
  if (snapBar_ && snapBar_->Button())
    snapBar_->Button()->SetButtonState(down ? owl::TButtonGadget::Down : owl::TButtonGadget::Up);
}

// ---------------------------------------------------------------------------------------------
// Default renderer operations

void GridControl::SetCellColors(owl::TDC& dc, const GridCell& cell, int32_t, const COLORREF* emphasis) {
  // Contains gets position numbers, not zero-based indexes; without a selection object no cell
  // counts as selected.
  const bool selected = selection_ && selection_->Range().Contains(cell.row.number, cell.column.number);
  const bool highlight = !noSelectionHighlight;
  if (highlight) {
    // With red as the emphasis, a selected cell gets a red background and the system's highlight
    // text colour, an unselected one red text on white. Under noSelectionHighlight the background
    // colour is left as the DC has it and red is the text colour in both cases.
    const COLORREF back = selected ? (emphasis ? *emphasis : ::GetSysColor(COLOR_HIGHLIGHT)) : RGB(255, 255, 255);
    dc.SetBkColor(owl::TColor(back));
  }
  COLORREF text = RGB(0, 0, 0);
  if (emphasis && (!selected || !highlight))
    text = *emphasis;
  else if (selected && highlight)
    text = ::GetSysColor(COLOR_HIGHLIGHTTEXT);
  dc.SetTextColor(owl::TColor(text));
}

// Leaves the stream as it is for a row past the end. With rowHeadersFromRenderer the text comes
// from the pane's renderer; the grid is itself a GridRenderer, so the comparison with this
// prevents endless recursion, and nothing is written in that case.
void GridControl::WriteRowHeader(const GridIndex& row, std::wostringstream& out) {
  if (row.Index() >= pane_->RowCount()) return;
  if (rowHeadersFromRenderer) {
    GridRenderer* renderer = pane_->Renderer();
    if (renderer && renderer != this) renderer->WriteRowHeader(row, out);
    return;
  }
  // Earlier text is dropped, so the stream holds just the number: index 0 gives 1, index 41 gives
  // 42, whatever the row origin is.
  out.str(std::wstring());
  out << (row.Index() + 1);
}

// The result is in characters, not pixels, and is 0 without rows. Every row's header is written
// once, so the cost grows with the row count. Each row needs its own stream because a renderer may
// append or write nothing.
int32_t GridControl::MaxRowHeaderLength() {
  size_t longest = 0;
  for (int32_t i = 0; i < pane_->RowCount(); ++i) {
    std::wostringstream out;
    WriteRowHeader(GridIndex::FromIndex(i, rowOrigin_), out);
    longest = std::max(longest, out.str().size());
  }
  return static_cast<int32_t>(longest);
}

// ---------------------------------------------------------------------------------------------
// The grid's own operations (defaults)

int32_t GridControl::GetColumnKind(const GridCell&) { return 0; }
void GridControl::OnColumnPaint(const GridIndex&) {}
void GridControl::OnFirstColumnChanged(const GridIndex&) {}
void GridControl::OnColumnResized(const GridIndex&, int32_t) {}
void GridControl::OnColumnMoved(const GridIndex&, const GridIndex&) {}
void GridControl::OnCellEdited(const GridCell&, const ORV::String&) {}
void GridControl::OnMenuCommand(int32_t, const GridCell&, int32_t) {}
void GridControl::ClearCell(int32_t, const GridCell&) {}
bool GridControl::OnKeyDown(owl::uint, owl::uint, owl::uint) { return false; }

// ---------------------------------------------------------------------------------------------
// Columns, cells, selection

void GridControl::AddColumn(UniformGridColumn* column) {
  pane_->AppendColumn(column);
  // The new column changes the total width, so the scroll bars are updated once the pane has it.
  UpdateScrollBars(true);
}

// Does nothing for an invalid position, before the pane's window exists, for a row above the top
// row, or when CellRect finds no rectangle. The rectangle is invalidated without erasing, so the
// pane has to repaint the whole cell itself.
void GridControl::InvalidateCell(const GridCell& cell) {
  if (!cell.row.IsValid() || !cell.column.IsValid() || !pane_ || !pane_->GetHandle()) return;
  const int32_t row = cell.row.Index();
  if (row < pane_->TopRow()) return;
  owl::TRect rect;
  if (pane_->CellRect(row, cell.column.Index(), rect)) pane_->InvalidateRect(rect, false);
}

// The grid clips its children, so invalidating it does not reach them and each one is invalidated
// by itself. Children without a window are passed over.
void GridControl::InvalidateAll() {
  if (!GetHandle()) return;
  Invalidate(true);
  if (rowNumbers_->GetHandle()) rowNumbers_->Invalidate(true);
  if (pane_->GetHandle()) pane_->Invalidate(true);
  if (titleBar_->GetHandle()) titleBar_->Invalidate(true);
}

DWORD GridControl::GetCellKind(const GridCell& cell) {
  // Zero means no kind bits are set; it is also the answer when there is no dataManager.
  DWORD kind = 0;
  if (dataManager)
    dataManager->GetCellKind(static_cast<DWORD>(dataKind), TableView::MakeCellAddress(cell.column.number, cell.row.number),
                             &kind);
  return kind;
}

// Replaces an earlier selection and destroys it, so pointers taken from Selection() before the
// call must not be used after it. rowSelection is passed as it stands now and has to be set first.
void GridControl::CreateSelection() { selection_ = std::make_unique<GridSelection>(this, rowSelection); }

// ---------------------------------------------------------------------------------------------
// Layout and frame

void GridControl::EvWindowPosChanged(const WINDOWPOS& windowPos) {
  // The default handling of this message is what sends WM_SIZE and WM_MOVE, so it must not be left
  // out.
  DefaultProcessing();
  const owl::TRect client = GetClientRect();
  clientWidth_ = client.Width();
  clientHeight_ = client.Height();
  // The header takes the font height plus 3, and the cells start one pixel below it. With a 400 by
  // 300 client, a font height of 13 and row numbers 40 wide, headerHeight_ is 16, cellsWidth_ 359
  // and cellsHeight_ 283, so the cells start at (41, 17). Scroll bars are not taken off here;
  // Layout does that.
  const int32_t f = HeaderFontHeight();
  headerHeight_ = f + 3;
  rowNumberWidth_ = rowNumbers_->preferredWidth;
  cellsWidth_ = clientWidth_ - rowNumberWidth_ - 1;
  cellsHeight_ = clientHeight_ - f - 4;
  // Layout places the children by vBarShown_ and hBarShown_, so the scroll bars are updated before
  // it.
  UpdateScrollBars(false);
  Layout();
  const int32_t w = windowPos.cx;
  const int32_t h = windowPos.cy;
  // These are the parts no child covers: the corner boxes Paint draws and the lines along the top
  // and left edges. Moving the children would not repaint them at their new places.
  InvalidateRect(owl::TRect(1, 1, rowNumberWidth_ + 1, headerHeight_ + 1), true);
  InvalidateRect(owl::TRect(clientWidth_ - vBarWidth_, 1, clientWidth_, headerHeight_ + 1), true);
  InvalidateRect(owl::TRect(1, clientHeight_ - hBarHeight_, rowNumberWidth_ + 1, clientHeight_), true);
  InvalidateRect(owl::TRect(clientWidth_ - vBarWidth_, clientHeight_ - hBarHeight_, clientWidth_, clientHeight_), true);
  InvalidateRect(owl::TRect(0, 0, w, 1), true);
  InvalidateRect(owl::TRect(0, 0, 1, h), true);
}

void GridControl::DpiChanged() {
  vBarWidth_ = ::GetSystemMetrics(SM_CXVSCROLL);
  hBarHeight_ = ::GetSystemMetrics(SM_CYHSCROLL);
  // The new DPI stays in a local until the row numbers' width is scaled, since that needs the old
  // dpi_ as divisor: 40 pixels at 96 become 60 at 144.
  int32_t dpi = dpi_;
  {
    owl::TScreenDC screen;
    MakeScaledGuiFont(cellFont_, screen, false);
    MakeScaledGuiFont(headerFont_, screen, false);
    dpi = ::GetDeviceCaps(screen.GetHDC(), LOGPIXELSY);
  }
  // The row numbers' width was given at the old DPI.
  if (rowNumbers_->preferredWidth > 0 && dpi > 0 && dpi_ > 0)
    rowNumbers_->preferredWidth = ::MulDiv(rowNumbers_->preferredWidth, dpi, dpi_);
  dpi_ = dpi;
  rowNumberWidth_ = rowNumbers_->preferredWidth;
  // The client size is the one stored by the last EvWindowPosChanged; only the shares within it
  // are computed again.
  cellsWidth_ = clientWidth_ - rowNumberWidth_ - 1;
  // The pane is told once both fonts are renewed, and before the header height and layout are
  // worked out.
  pane_->TakeDpi();
  const int32_t f = HeaderFontHeight();
  headerHeight_ = f + 3;
  cellsHeight_ = clientHeight_ - f - 4;
  UpdateScrollBars(false);
  Layout();
  InvalidateAll();
}

// Places the children from the stored sizes, so those must be current. With a 400 by 300 client, a
// font height of 13, row numbers 40 wide and both bars 17, the pane goes to (41, 17) with size 342
// by 266, and the horizontal bar to (41, 283) with width 342.
void GridControl::Layout() {
  const int32_t f = HeaderFontHeight();
  const int32_t vb = vBarShown_ ? vBarWidth_ : 0;
  const int32_t hb = hBarShown_ ? hBarHeight_ : 0;
  const int32_t W = cellsWidth_;
  const int32_t H = clientHeight_ - f - 4 - hb;
  if (vBarShown_) {
    // The snap bar takes its height s from the bottom of the vertical bar. With a font height of
    // 13, H of 266 and s of 20 it starts at y 264, while the scroll bar above ends at 265, so the
    // two overlap by one pixel.
    int32_t s = 0;
    if (HasSnapBar()) {
      s = snapBar_->GetWindowRect().Height();
      snapBar_->MoveWindow(clientWidth_ - vb - 1, f + H - s + 5, vb, s, true);
    }
    if (vScroll_->GetHandle()) vScroll_->MoveWindow(clientWidth_ - vb, headerHeight_ + 1, vb, H - s + 2, true);
  }
  if (hBarShown_ && hScroll_->GetHandle())
    hScroll_->MoveWindow(rowNumberWidth_ + 1, clientHeight_ - hb, W - vb, hb, true);
  if (pane_->GetHandle()) pane_->MoveWindow(rowNumberWidth_ + 1, headerHeight_ + 1, W - vb, H, true);
  // In a grid narrower than the row numbers the width is cut to what the vertical bar leaves, and
  // to 0 rather than below it.
  if (rowNumbers_->GetHandle())
    rowNumbers_->MoveWindow(1, headerHeight_ + 1, std::max(std::min(rowNumberWidth_, clientWidth_ - vb), 0), H, true);
  if (titleBar_->GetHandle()) titleBar_->MoveWindow(rowNumberWidth_ + 1, 1, W - vb, headerHeight_, true);
  // The ranges follow the moves, so they are worked out with the children at their new sizes.
  if (vBarShown_) UpdateVScrollRange();
  if (hBarShown_) UpdateHScrollRange();
}

namespace {

// Draws a raised edge just inside r, whose right and bottom are exclusive. LineTo leaves the pen
// position at the end point, so the shadow lines continue from the top right corner without a
// MoveTo.
void RaisedFrame(owl::TDC& dc, const owl::TRect& r) {
  owl::TPen light(owl::TColor(::GetSysColor(COLOR_BTNHIGHLIGHT)), 1);
  owl::TPen shadow(owl::TColor(::GetSysColor(COLOR_BTNSHADOW)), 1);
  dc.SelectObject(light);
  dc.MoveTo(r.left, r.bottom - 1);
  dc.LineTo(r.left, r.top);
  dc.LineTo(r.right - 1, r.top);
  dc.SelectObject(shadow);
  dc.LineTo(r.right - 1, r.bottom - 1);
  dc.LineTo(r.left, r.bottom - 1);
  // The pens are locals, so they have to leave the DC before they are destroyed.
  dc.RestorePen();
}

void FaceBox(owl::TDC& dc, const owl::TRect& r) {
  owl::TBrush face(owl::TColor(::GetSysColor(COLOR_BTNFACE)));
  dc.FillRect(r, face);
  RaisedFrame(dc, r);
}

}  // namespace

void GridControl::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  const int32_t vb = vBarShown_ ? vBarWidth_ : 0;
  const int32_t hb = hBarShown_ ? hBarHeight_ : 0;
  FaceBox(dc, owl::TRect(1, 1, rowNumberWidth_ + 1, headerHeight_ + 1));
  // The erase flag arrives set because EvEraseBkgnd refuses to erase, so the window colour is
  // filled here.
  if (erase) {
    owl::TBrush window(owl::TColor(::GetSysColor(COLOR_WINDOW)));
    dc.FillRect(owl::TRect(rowNumberWidth_ + 1, headerHeight_ + 1, rect.right - vb, rect.bottom - hb), window);
  }
  if (vBarShown_) {
    FaceBox(dc, owl::TRect(clientWidth_ - vBarWidth_, 1, clientWidth_, headerHeight_ + 1));
    // The bottom right box exists only where both bars meet.
    if (hBarShown_)
      FaceBox(dc, owl::TRect(clientWidth_ - vBarWidth_, clientHeight_ - hBarHeight_, clientWidth_, clientHeight_));
  }
  if (hBarShown_) FaceBox(dc, owl::TRect(1, clientHeight_ - hBarHeight_, rowNumberWidth_ + 1, clientHeight_));
  // Only the width and height of the screen rectangle are used; the lines start at the client's
  // own (0, 0).
  const owl::TRect window = GetWindowRect();
  owl::TPen shadow(owl::TColor(::GetSysColor(COLOR_BTNSHADOW)), 1);
  dc.SelectObject(shadow);
  dc.MoveTo(0, 0);
  dc.LineTo(window.Width(), 0);
  dc.MoveTo(0, 0);
  dc.LineTo(0, window.Height());
  dc.RestorePen();
}

// False leaves the background marked as not erased, and Paint then gets its erase argument set.
bool GridControl::EvEraseBkgnd(HDC) { return false; }

// Reached for clicks on the grid's own frame, since the child windows get their own mouse
// messages.
void GridControl::EvLButtonDown(owl::uint, const owl::TPoint&) { OnGridClicked(); }

// Without DefaultProcessing the message ends here instead of going on to the parent window.
void GridControl::EvContextMenu(HWND, int, int) {}

UINT TrackMenuSourceItems(ITableMenuSource& source, int64_t cell, HWND owner) {
  int32_t count = 0;
  if (FAILED(source.GetItemCount(0, cell, &count)) || count <= 0) return 0;
  const HMENU menu = ::CreatePopupMenu();
  if (!menu) return 0;
  for (int32_t i = 0; i < count; ++i) {
    ORV::String text;
    // The item is appended even if its text stays empty, so command id minus one remains the
    // source's item index.
    source.GetItemText(0, cell, i, &text);
    ::AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(i) + 1, text.c_str());
  }
  POINT at{0, 0};
  ::GetCursorPos(&at);
  // TPM_RETURNCMD makes the call wait and return the chosen id, with 0 for no choice; that is why
  // the ids start at 1. TPM_NONOTIFY keeps the owner from getting a command message as well.
  const UINT chosen = static_cast<UINT>(
      ::TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, owner, nullptr));
  ::DestroyMenu(menu);
  return chosen;
}

void GridControl::OnToggleFollowLatest() {
  // The flag flips even when there is no handler or no data column to report it for.
  followLatest = !followLatest;
  if (actionHandler && HasDataColumns())
    actionHandler->FollowLatestChanged(static_cast<DWORD>(actionKind), followLatest ? VARIANT_TRUE : VARIANT_FALSE);
}

void GridControl::ScrollPanePixels(owl::TWindow* window, int32_t dx, int32_t dy) {
  // An open in-place control moves with the cells; the uncovered band is painted again.
  if (window && window->GetHandle())
    ::ScrollWindowEx(window->GetHandle(), dx, dy, nullptr, nullptr, nullptr, nullptr,
                     SW_INVALIDATE | SW_ERASE | SW_SCROLLCHILDREN);
}

DEFINE_RESPONSE_TABLE1(GridControl, owl::TWindow)
  EV_WM_WINDOWPOSCHANGED,
  EV_WM_LBUTTONDOWN,
  EV_WM_ERASEBKGND,
  EV_WM_CONTEXTMENU,
  EV_COMMAND(kCmToggleFollowLatest, OnToggleFollowLatest),
END_RESPONSE_TABLE;

// ---------------------------------------------------------------------------------------------
// EventGridControl

EventGridControl::EventGridControl(owl::TWindow* parent) : GridControl(parent) {}

EventGridControl::~EventGridControl() = default;

HRESULT EventGridControl::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  // Both interfaces are answered with the same ISubject pointer, which keeps the object's COM
  // identity the same for each caller.
  if (iid == IID_IUnknown || iid == iid_of<ISubject>::value) {
    AddRef();
    *out = static_cast<ISubject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

// The count starts at 1 and is plain arithmetic, so calls belong on one thread. Release deletes
// nothing at 0; holding a reference does not keep the window object alive.
ULONG EventGridControl::AddRef() noexcept { return static_cast<ULONG>(++refs_); }
ULONG EventGridControl::Release() noexcept { return static_cast<ULONG>(--refs_); }

void EventGridControl::OnFirstColumnChanged(const GridIndex& column) {
  UpdateScrollBars(true);
  // The scroll bars are updated on each call, but observers hear of a column only when it differs
  // from the last one sent. That one is stored after sending, so a change that comes while there
  // are no data columns is still reported by a later call.
  const bool differs = !column.Same(lastNotifiedFirstColumn_);
  if (differs && HasDataColumns()) {
    const int32_t payload[1] = {column.number};
    Notify(kEventFirstColumn, payload);
    lastNotifiedFirstColumn_ = column;
  }
}

void EventGridControl::OnColumnResized(const GridIndex& column, int32_t width) {
  UpdateScrollBars(true);
  const int32_t payload[2] = {column.number, width};
  Notify(kEventColumnResized, payload);
}

void EventGridControl::OnColumnMoved(const GridIndex& from, const GridIndex& to) {
  // Only announces the move; the order of the pane's columns is not touched here.
  if (!HasDataColumns()) return;
  const int32_t payload[2] = {from.number, to.number};
  Notify(kEventColumnMoved, payload);
}

void EventGridControl::OnGridClicked() {
  const int32_t payload[2] = {0, 0};
  Notify(kEventGridClicked, payload);
}

void EventGridControl::OnCellEdited(const GridCell& cell, const ORV::String& text) {
  if (!actionHandler || !HasDataColumns()) return;
  actionHandler->CellEdited(static_cast<DWORD>(actionKind),
                            TableView::MakeCellAddress(cell.column.number, cell.row.number), &text);
}

void EventGridControl::OnMenuCommand(int32_t action, const GridCell& cell, int32_t item) {
  if (!actionHandler || !HasDataColumns()) return;
  actionHandler->ActionRequest(static_cast<DWORD>(actionKind), action,
                               TableView::MakeCellAddress(cell.column.number, cell.row.number), item);
}

void EventGridControl::ClearCell(int32_t flags, const GridCell& cell) {
  if (!actionHandler || !HasDataColumns()) return;
  const HRESULT answer = actionHandler->ActionRequest(
      static_cast<DWORD>(flags), 1, TableView::MakeCellAddress(cell.column.number, cell.row.number), 0);
  // Zero (S_OK) means the handler has dealt with the request. Any other answer, S_FALSE included,
  // turns the clearing into an edit with an empty text.
  if (answer != 0) OnCellEdited(cell, ORV::String());
}

}  // namespace TVF_Grid

namespace TVF_Grid {

// Without a dataManager the text stays empty and the kind is 0, so the result is an empty string
// value.
CellData* GridControl::CreateCellData(const GridCell& cell) {
  ORV::String text;
  if (dataManager)
    dataManager->GetCellText(static_cast<DWORD>(dataKind), TableView::MakeCellAddress(cell.column.number, cell.row.number),
                             &text);
  // Bit 0x8 of the kind picks the integer value: 0x9 has it set, 0x1 does not and gives a string.
  if (GetCellKind(cell) & 0x8) {
    auto* data = new TVF_CellUint32Data();
    data->SetValue(ParseCellInteger(text));
    return data;
  }
  return new TVF_CellStringData(text);
}

}  // namespace TVF_Grid
