#pragma once
// SettingsDialog: the Settings dialog (template 102) over a copy of the document's analysis
// settings, and SettingsWarningDlg (template 117), the note it shows when OK is pressed with
// invalid values. The caller fills the copy, runs the dialog and takes the copy back on OK.
#include <memory>

#include <owl/checkbox.h>
#include <owl/combobox.h>
#include <owl/edit.h>
#include <owl/groupbox.h>
#include <owl/radiobut.h>
#include <owl/static.h>

#include "analysis/settings/bpsettings.h"
#include "dialogs/settings_preview.h"
#include "foundation/orvstring.h"
#include "ui/bitmaps/bitmap_window.h"
#include "ui/dialog/bmp_txt_button.h"
#include "ui/dialog/dialog_base.h"
#include "ui/edits/validating_edit.h"
#include "ui/errorprovider/error_provider.h"

namespace Pressora {

class Doc;

class SettingsWarningDlg : public ORV::DialogBase {
 public:
  static constexpr int kTemplate = 117;
  explicit SettingsWarningDlg(owl::TWindow* parent);
  ~SettingsWarningDlg() override;

 protected:
  void SetupWindow() override;

 private:
  owl::TStatic* icon_;
  ORVControls::BitmapWindow* mark_;
};

class SettingsDialog : public ORV::DialogBase {
 public:
  static constexpr int kTemplate = 102;
  static constexpr UINT kPreviewTimer = 100;
  // Posted to the dialog when its settings changed: the preview follows them once the changes
  // made in a row (the characters of a typed value, a channel chosen in two steps) are in.
  static constexpr UINT kPreviewUpdateMessage = WM_APP + 100;
  // Control ids.
  enum : int {
    kSourceList = 1001, kWholeChannel = 1002, kSelection = 1003, kPreviewPlace = 1004, kPeakHeight = 1005,
    kPeriod = 1006, kCycles = 1007, kUnits = 1008, kVentricular = 1009, kArterial = 1010, kEdpFromPressure = 1011,
    kEdpFromEcg = 1012, kEcgList = 1014, kTauWithB = 1015, kTauWithoutB = 1016, kFitEnd = 1017,
    kTriggerMax = 1034, kTriggerMin = 1035, kFitUnits = 1051, kFitLabel = 1052, kPeakError = 1054,
    kCyclesError = 1056, kNotch = 1057, kFitError = 1058, kPeriodError = 1059, kNotchError = 1060,
    kNotchUnits = 3311, kNotchLabel = 3312, kEdpGroup = 3314, kTauGroup = 3315, kNotchGroup = 3316,
  };

  explicit SettingsDialog(owl::TWindow* parent);
  ~SettingsDialog() override;

  // The document the dialog reads the channels of (set before Execute).
  void SetDocument(Doc* doc) noexcept { doc_ = doc; }
  BPSettings& Settings() noexcept { return settings_; }
  const SettingsPreview* Preview() const noexcept { return preview_.get(); }
  // The error provider on mark `markId` (1054, 1056, 1058, 1059 or 1060); null for another id.
  const ORVControls::ErrorProvider* ErrorMark(int markId) const noexcept;

  // The period in seconds the text means: the number at its start, in milliseconds when the
  // text's first letter is m or M, else seconds.
  static double ParsePeriod(const wchar_t* text);
  // "0 ms" below 1e-8 s, milliseconds below 1 s, else seconds; 6 significant figures.
  static ORV::String FormatPeriod(double seconds);
  // The period rounded to 0.1 ms; only for a period in 0 to 10000 s.
  static double RoundPeriod(double seconds);

  bool CanClose() override;

 protected:
  void SetupWindow() override;

 private:
  void CmOk();
  void OnHelp();
  void OnSourceChannelChanged();
  void OnEcgChannelChanged();
  void OnMinPeakHeightChanged();
  void OnMinPeakHeightKillFocus();
  void OnMinPeriodChanged();
  void OnMinPeriodKillFocus();
  void OnNotchHeightChanged();
  void OnNotchHeightKillFocus();
  void UpdateControlStates();
  void EvTimer(owl::uint timerId);
  void OnPreviewTimer();
  // Asks for the preview to be brought up to date (and its view updated with `viewFlags`,
  // SettingsPreview::UpdateView's flags) when the dialog next takes its posted messages; asks
  // made before then are done together.
  void RequestPreviewUpdate(int viewFlags = 0);
  owl::TResult EvPreviewUpdate(owl::TParam1, owl::TParam2);
  void OnCyclesToAverageChanged();
  void OnFitRangeEndChanged();

  void SettingsToControls();
  void ControlsToSettings();
  void UpdateUnitsLabels();
  void SetMinPeakHeightText();
  double TypedNumber(int id, int maxChars) const;
  double GetMinPeriod() const;
  bool PeakHeightValid(double stored) const;
  // The message of a minimum peak height out of range: the range it accepts, as the edit shows it.
  ORV::String PeakHeightRangeMessage() const;
  void RestartPreviewTimer();
  void ClearError(ORVControls::ErrorProvider* error);
  void ShowError(ORVControls::ErrorProvider* error, const ORV::String& message);
  bool IsChannelCalcSource(int32_t channel);
  void ShowStop(UINT textId);
  bool Checked(int id) const;
  void SetChecked(int id, bool checked);
  void ShowControl(int id, bool show);
  void EnableControl(int id, bool enable);

  owl::TComboBox* sourceList_;
  owl::TComboBox* ecgList_;
  owl::TEdit* peakHeight_;
  owl::TEdit* period_;
  ORVControls::TBmpTxtButton* help_;
  std::unique_ptr<SettingsPreview> preview_;
  IntEdit* cycles_;
  DoubleEdit* fitEnd_;
  DoubleEdit* notch_;
  ORVControls::ErrorProvider* peakError_;
  ORVControls::ErrorProvider* periodError_;
  ORVControls::ErrorProvider* cyclesError_;
  ORVControls::ErrorProvider* fitError_;
  ORVControls::ErrorProvider* notchError_;
  BPSettings settings_;
  Doc* doc_ = nullptr;
  bool updating_ = true;
  bool previewPending_ = false;  // a preview update was asked for
  bool previewPosted_ = false;   // and its message is on its way
  int previewViewFlags_ = 0;

  DECLARE_RESPONSE_TABLE(SettingsDialog);
};

}  // namespace Pressora
