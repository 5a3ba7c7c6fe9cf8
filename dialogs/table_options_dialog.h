#pragma once
// TableViewOptionsDialog: the Table View Options dialog (template 9). It edits a copy of the
// seventeen table-option bytes of the settings: the fifteen column flags in record order, the
// follow-latest-row flag (carried through) and the show-summary flag. The box captions name the
// measurements of the pressure type.
#include <array>
#include <cstdint>

#include <owl/checkbox.h>

#include "ui/dialog/dialog_base.h"

namespace Pressora {

class TableViewOptionsDialog : public ORV::DialogBase {
 public:
  static constexpr int kTemplate = 9;
  static constexpr int kFirstBox = 1035;   // boxes 1035 to 1049: column kinds 1 to 15
  static constexpr int kSummaryBox = 1071;
  static constexpr int kOptionCount = 17;

  explicit TableViewOptionsDialog(owl::TWindow* parent);
  ~TableViewOptionsDialog() override;

  std::array<uint8_t, kOptionCount> options{};  // the transfer data
  int32_t pressureType = 0;                     // 0 ventricular, 1 arterial

  // The option byte box 1034 + kind shows (kind 1 to 15).
  static int OptionOfKind(int kind);

  bool CanClose() override;

 protected:
  void SetupWindow() override;

 private:
  void CmOk();
  void TransferFromBoxes();

  owl::TCheckBox* boxes_[16];
  DECLARE_RESPONSE_TABLE(TableViewOptionsDialog);
};

}  // namespace Pressora
