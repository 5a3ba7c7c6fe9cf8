/*
 * Edits the option bytes of the pressure table through check boxes. The caller sets the options
 * and the pressure type first; SetupWindow then captions and checks the boxes, and
 * TransferFromBoxes copies their states back on OK and whenever CanClose is asked. Box order and
 * byte order differ, so both directions go through OptionOfKind.
 */
#include "dialogs/table_options_dialog.h"

#include "framework/entry/module_object.h"

namespace Pressora {

namespace {

// Column kind k (1 to 15) -> its option byte (0-based flag index).
constexpr int kOptionByKind[15] = {0, 1, 7, 2, 3, 8, 9, 10, 4, 5, 13, 6, 14, 11, 12};

const wchar_t* const kArterialNames[11] = {
    L"Systolic Pressure", L"Diastolic Pressure", L"Dicrotic Notch Pressure", L"Mean Pressure",
    L"Pulse Pressure",    L"Ejection Duration",  L"Non-Ejection Duration",   L"Cycle Duration",
    L"Heart Rate",        L"Time to Peak",       L"Mean Diastolic Pressure"};
const wchar_t* const kVentricularNames[15] = {
    L"Max Pressure",       L"Min Pressure", L"EDP",           L"Mean Pressure",       L"Max-Min Pressure",
    L"Systolic Duration",  L"Diastolic Duration", L"Cycle Duration", L"Heart Rate", L"Max dP/dt",
    L"Contractility Index", L"Min dP/dt",   L"IRP Average dP/dt", L"Tau",            L"Pressure Time Index"};

}  // namespace

DEFINE_RESPONSE_TABLE1(TableViewOptionsDialog, ORV::DialogBase)
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;

TableViewOptionsDialog::TableViewOptionsDialog(owl::TWindow* parent)
    : ORV::DialogBase(parent, kTemplate, ModuleObject()) {
  for (int k = 0; k < 15; ++k) boxes_[k] = new owl::TCheckBox(this, kFirstBox + k);
  boxes_[15] = new owl::TCheckBox(this, kSummaryBox);
}

TableViewOptionsDialog::~TableViewOptionsDialog() = default;

// The kind must be 1 to 15, as it indexes the table without a check. Kind 3, for example, reads
// entry 2 and gives byte 7. The table holds 0 to 14 once each, so no two boxes share a byte.
int TableViewOptionsDialog::OptionOfKind(int kind) { return kOptionByKind[kind - 1]; }

void TableViewOptionsDialog::SetupWindow() {
  ORV::DialogBase::SetupWindow();
  if (pressureType != 0) {
    for (int k = 0; k < 11; ++k) boxes_[k]->SetWindowText(kArterialNames[k]);
    for (int k = 11; k < 15; ++k) boxes_[k]->ShowWindow(SW_HIDE);
  } else {
    for (int k = 0; k < 15; ++k) boxes_[k]->SetWindowText(kVentricularNames[k]);
  }
  for (int k = 0; k < 15; ++k) boxes_[k]->SetCheck(options[OptionOfKind(k + 1)] ? BST_CHECKED : BST_UNCHECKED);
  boxes_[15]->SetCheck(options[16] ? BST_CHECKED : BST_UNCHECKED);
}

void TableViewOptionsDialog::TransferFromBoxes() {
  // Hidden boxes are read like the others: their flags keep the state they were opened with.
  for (int k = 0; k < 15; ++k) options[OptionOfKind(k + 1)] = boxes_[k]->GetCheck() == BST_CHECKED ? 1 : 0;
  // Byte 16 is the summary flag. Byte 15 has no box and is not written here, so it leaves the
  // dialog as it came in.
  options[16] = boxes_[15]->GetCheck() == BST_CHECKED ? 1 : 0;
}

void TableViewOptionsDialog::CmOk() {
  TransferFromBoxes();
  owl::TDialog::CmOk();
}

bool TableViewOptionsDialog::CanClose() {
  TransferFromBoxes();
  return ORV::DialogBase::CanClose();
}

}  // namespace Pressora
