/*
 * Lets the user pick the significant figures of a table column: the caller fills the public
 * fields, SetupWindow copies them into the controls, and OkClicked writes them back before
 * closing.
 */
#include "dialogs/sigfig_dialog.h"

#include <cwchar>
#include <string>

#include "framework/entry/module_object.h"

namespace TableView {

DEFINE_RESPONSE_TABLE1(SigFigDialog, ORV::DialogBase)
  EV_COMMAND(IDOK, OkClicked),
END_RESPONSE_TABLE;

SigFigDialog::SigFigDialog(owl::TWindow* parent) : ORV::DialogBase(parent, kTemplate, ModuleObject()) {
  figures_ = new IntEdit(this, 1001, 10);
  apply_ = new owl::TCheckBox(this, 1002);
  spin_ = new owl::TUpDown(this, 1003);
}

SigFigDialog::~SigFigDialog() = default;

void SigFigDialog::SetupWindow() {
  // The base call comes first because the controls have no windows to write to before it.
  ORV::DialogBase::SetupWindow();
  spin_->SetRange(1, 10);
  figures_->SetWindowText(std::to_wstring(significantFigures).c_str());
  apply_->SetCheck(applyToAll ? BST_CHECKED : BST_UNCHECKED);
}

void SigFigDialog::OkClicked() {
  wchar_t text[31] = {};
  figures_->GetWindowText(text, 31);
  significantFigures = static_cast<int32_t>(std::wcstol(text, nullptr, 10));
  applyToAll = apply_->SendMessage(BM_GETCHECK) == BST_CHECKED;
  CmOk();
}

}  // namespace TableView
