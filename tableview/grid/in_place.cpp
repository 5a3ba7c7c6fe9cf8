// In-place cell controls.
#include "tableview/grid/in_place.h"

#include "tableview/grid/grid_control.h"

namespace TVF_Grid {

GridItemControl::~GridItemControl() = default;
GridControlClass::~GridControlClass() = default;

GridItemControl* GridText::CreateControl(GridPane*, CellData* data) { return new GridEditCtrl(data); }

GridStringList::GridStringList(const std::map<int32_t, ORV::String>& choices) {
  for (const auto& [key, text] : choices) choices_.push_back(text);
}

GridItemControl* GridStringList::CreateControl(GridPane*, CellData*) {
  // The drop-down list control is not made yet.
  return nullptr;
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

void ControlAlias::EvKeyDown(owl::uint key, owl::uint, owl::uint) {
  if (key == VK_TAB || key == VK_RETURN) {
    if (pane->IsEditing()) {
      pane->InPlaceControl()->Transfer(true);
      pane->CommitInPlace();
    }
    return;
  }
  if (key == VK_ESCAPE) {
    pane->CommitInPlace();
    return;
  }
  DefaultProcessing();
}

void ControlAlias::EvChar(owl::uint key, owl::uint, owl::uint) {
  if (key == L'\t') return;
  DefaultProcessing();
}

void ControlAlias::EvKillFocus(HWND) {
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
