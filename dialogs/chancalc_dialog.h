#pragma once
// Pressora::ChanCalcDialog: the channel-calculation dialog (template 104): the measurement a
// calculated channel shows, automatic or manual output scale and the decimal places. On OK it
// writes the choices into the settings it was given.
#include <string>

#include <owl/combobox.h>
#include <owl/edit.h>
#include <owl/radiobut.h>
#include <owl/static.h>
#include <owl/updown.h>

#include "analysis/settings/bpsettings.h"
#include "document/chancalc/chancalc.h"
#include "quellmar/recording.h"
#include "ui/dialog/bmp_txt_button.h"
#include "ui/dialog/dialog_base.h"

namespace Pressora {

class ChanCalcDialog : public ORV::DialogBase {
 public:
  static constexpr int kTemplate = 104;
  enum : int {
    kMeasurement = 1020, kSpin = 1022, kAutoScale = 1023, kManualScale = 1024, kMinimum = 1025, kDecimals = 1026,
    kMaximum = 1007, kUnits = 1031, kFromLabel = 1032, kToLabel = 1033,
  };

  // Over the host document (any face answering IKymarDocument) and the settings to edit; the
  // document's analysis settings give the source channel and the pressure type.
  ChanCalcDialog(owl::TWindow* parent, IUnknown* hostDocument, ChanCalcSettings* settings,
                 const BPSettings& documentSettings);
  ~ChanCalcDialog() override;

 protected:
  void SetupWindow() override;

 private:
  void OnHelp();
  void OnMeasurementChanged();
  void OnAutoScale();
  void OnManualScale();
  bool OnDecimalsSpin(owl::TNotify& notify);
  void CmOk();
  void UpdateUnits();
  void SetScaleEnabled(bool enabled);
  // An edit's value: the number it shows unless the user changed its text since SetupWindow.
  double ReadValue(int id, const std::wstring& shown, double original) const;

  owl::TComboBox* measurement_;
  owl::TEdit* decimals_;
  owl::TEdit* minimum_;
  owl::TEdit* maximum_;
  owl::TUpDown* spin_;
  ORVControls::TBmpTxtButton* help_;
  IKymarDocument* hostDocument_ = nullptr;  // counted
  IKymarDataDocument* data_ = nullptr;      // counted
  ChanCalcSettings* settings_;              // counted
  BPSettings documentSettings_;
  std::wstring shownMinimum_, shownMaximum_;  // the texts SetupWindow wrote

  DECLARE_RESPONSE_TABLE(ChanCalcDialog);
};

}  // namespace Pressora
