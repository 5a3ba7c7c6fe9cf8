// In-place cell controls.
#include "tableview/grid/in_place.h"

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

// Draws cell values and supplies the controls that edit them in place. A column class creates an
// edit field or a combo box around a cell's data; CreateWindowFor makes the window, and Transfer
// copies the value in either direction. ControlAlias sits on the control's window, catches the
// keys and the focus loss that end an edit, and has the pane commit it.
GridItemControl::~GridItemControl() = default;
GridControlClass::~GridControlClass() = default;

namespace {

void DrawTextValue(const ORV::String& text, HDC dc, const RECT& rect) {
  ::ExtTextOutW(dc, rect.left, rect.top, ETO_CLIPPED | ETO_OPAQUE, &rect, text.c_str(),
                static_cast<UINT>(text.Length()), nullptr);
}

}  // namespace

void GridControlClass::DrawValue(const CellData& data, HDC dc, const RECT& rect) { DrawTextValue(data.GetText(), dc, rect); }

GridItemControl* GridText::CreateControl(GridPane*, CellData* data) { return new GridEditCtrl(data); }

// The texts are kept in ascending key order and the keys are dropped. Keys 10 and 20 become
// positions 0 and 1, and cell values are read as such positions.
GridStringList::GridStringList(const std::map<int32_t, ORV::String>& choices) {
  for (const auto& [key, text] : choices) choices_.push_back(text);
}

void GridStringList::DrawValue(const CellData& data, HDC dc, const RECT& rect) {
  const auto* index = dynamic_cast<const CellUint32Data*>(&data);
  if (!index || choices_.empty()) return;
  const int32_t value = index->GetValue();
  // A value outside the list shows the first choice: 7 with five choices gives 0.
  const size_t at = value >= 0 && static_cast<size_t>(value) < choices_.size() ? static_cast<size_t>(value) : 0;
  DrawTextValue(choices_[at], dc, rect);
}

// The control gets a pointer to this list, not a copy, and reads it when its window is created, so
// the list must still exist then.
GridItemControl* GridStringList::CreateControl(GridPane*, CellData* data) { return new StringComboBox(data, &choices_); }

StringComboBox::~StringComboBox() {
  // The window may already have been destroyed along with its parent, hence the IsWindow test.
  if (handle_ && ::IsWindow(handle_)) ::DestroyWindow(handle_);
}

bool StringComboBox::CreateWindowFor(HWND parent) {
  if (handle_) return true;
  handle_ = ::CreateWindowExW(0, WC_COMBOBOXW, L"", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kInPlaceControlId)), nullptr, nullptr);
  if (!handle_) return false;
  ::SendMessageW(handle_, CB_LIMITTEXT, 32, 0);
  ::SetWindowLongW(handle_, GWL_STYLE, static_cast<LONG>(0x50230043));
  ::SetWindowLongW(handle_, GWL_EXSTYLE,
                   static_cast<LONG>(static_cast<DWORD>(::GetWindowLongW(handle_, GWL_EXSTYLE)) & ~WS_EX_CLIENTEDGE));
  // The box is created without CBS_SORT, so the strings keep their order and the selected index
  // equals the cell value.
  if (choices_)
    for (const ORV::String& choice : *choices_)
      ::SendMessageW(handle_, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(choice.c_str()));
  return true;
}

void StringComboBox::Transfer(bool toCellData) {
  // Data of another type is left untouched, as is everything before the window exists.
  auto* index = dynamic_cast<CellUint32Data*>(cellData);
  if (!index || !handle_) return;
  if (toCellData)
    index->SetValue(static_cast<int32_t>(::SendMessageW(handle_, CB_GETCURSEL, 0, 0)));
  else
    ::SendMessageW(handle_, CB_SETCURSEL, static_cast<WPARAM>(index->GetValue()), 0);
}

GridEditCtrl::~GridEditCtrl() {
  if (handle_ && ::IsWindow(handle_)) ::DestroyWindow(handle_);
}

bool GridEditCtrl::CreateWindowFor(HWND parent) {
  if (handle_) return true;
  handle_ = ::CreateWindowExW(0, WC_EDITW, L"", WS_CHILD | WS_VISIBLE | WS_BORDER | ES_AUTOHSCROLL, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(kInPlaceControlId)), nullptr, nullptr);
  return handle_ != nullptr;
}

void GridEditCtrl::Transfer(bool toCellData) {
  auto* text = dynamic_cast<CellStringData*>(cellData);
  if (!text || !handle_) return;
  if (toCellData) {
    // Holds up to 511 characters and the closing null; longer text is cut.
    wchar_t buffer[512] = {};
    ::GetWindowTextW(handle_, buffer, 512);
    text->SetText(ORV::String(buffer));
  } else {
    ::SetWindowTextW(handle_, text->GetText().c_str());
  }
}

ControlAlias::ControlAlias(GridPane* owner, HWND control, int32_t columnPosition, int32_t rowIndex)
    : owl::TWindow(control), pane(owner), column(columnPosition), row(rowIndex) {}

ControlAlias::~ControlAlias() = default;

owl::TResult ControlAlias::WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) {
  GridPane* const owner = pane;  // the alias may be closed by the handler; the pane stays
  // Enter and Leave bracket each message, so the pane can tell that one of the alias's handlers is
  // still running. The destructor of the local struct makes the Leave call on every way out,
  // including an exception, and uses its own pointer instead of a member of the alias.
  owner->EnterAliasMessage();
  struct Leave {
    GridPane* pane;
    ~Leave() { pane->LeaveAliasMessage(); }
  } leave{owner};
  return owl::TWindow::WindowProc(msg, p1, p2);
}

void ControlAlias::EvKeyDown(owl::uint key, owl::uint, owl::uint) {
  // The control's value has to reach the cell data before the commit. The key is swallowed even
  // when no edit is going on.
  if (key == VK_TAB || key == VK_RETURN) {
    if (pane->IsEditing()) {
      pane->InPlaceControl()->Transfer(true);
      pane->CommitInPlace();
    }
    return;
  }
  // Escape goes to the commit without a Transfer, so what was typed is not copied into the cell
  // data here.
  if (key == VK_ESCAPE) {
    pane->CommitInPlace();
    return;
  }
  DefaultProcessing();
}

void ControlAlias::EvChar(owl::uint key, owl::uint, owl::uint) {
  // Tab also arrives as a WM_CHAR of its own after the key-down, so it has to be swallowed here as
  // well.
  if (key == L'\t') return;
  DefaultProcessing();
}

void ControlAlias::EvKillFocus(HWND) {
  // The control finishes its own focus handling first, because the commit may close it.
  DefaultProcessing();
  if (pane->IsEditing()) {
    pane->InPlaceControl()->Transfer(true);
    pane->CommitInPlace();
  }
}

void ControlAlias::EvLButtonDblClk(owl::uint, const owl::TPoint&) { pane->StartEditAt(row, column); }

DEFINE_RESPONSE_TABLE1(ControlAlias, owl::TWindow)
  EV_WM_KEYDOWN,
  EV_WM_CHAR,
  EV_WM_KILLFOCUS,
  EV_WM_LBUTTONDBLCLK,
END_RESPONSE_TABLE;

// Maps a virtual key code to the character that starts an edit, or 0 when the key starts none.
// Letters come out in lower case, whatever the Shift state: 0x42 gives b. The number pad gives
// plain digits: 0x62 gives 2.
wchar_t InPlaceStartChar(unsigned key) {
  if (key >= 0x30 && key <= 0x39) return static_cast<wchar_t>(key);
  if (key >= 0x41 && key <= 0x5A) return static_cast<wchar_t>(key - 0x41 + L'a');
  if (key >= 0x60 && key <= 0x69) return static_cast<wchar_t>(key - 0x60 + L'0');
  switch (key) {
    case 0x6D: case 0xBD: return L'-';
    case 0x6E: case 0xBE: return L'.';
    case 0xBC: return L',';
    case 0x20: return L' ';
    default: return 0;
  }
}

}  // namespace TVF_Grid
