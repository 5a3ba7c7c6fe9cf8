#pragma once
// TableView::SigFigDialog: the Format Column dialog (template 1004): how many significant
// figures (1 to 10) a table column shows, and whether the choice applies to every column.
#include <cstdint>

#include <owl/checkbox.h>
#include <owl/updown.h>

#include "ui/dialog/dialog_base.h"
#include "ui/edits/validating_edit.h"

namespace TableView {

class SigFigDialog : public ORV::DialogBase {
 public:
  static constexpr int kTemplate = 1004;
  explicit SigFigDialog(owl::TWindow* parent);
  ~SigFigDialog() override;

  int32_t significantFigures = 4;
  bool applyToAll = false;

 protected:
  void SetupWindow() override;

 private:
  void OkClicked();

  IntEdit* figures_;
  owl::TCheckBox* apply_;
  owl::TUpDown* spin_;
  DECLARE_RESPONSE_TABLE(SigFigDialog);
};

}  // namespace TableView
