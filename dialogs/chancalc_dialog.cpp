/*
 * Lets the user edit a calculated channel's settings in a modal dialog, working on a copy that
 * reaches the caller only on OK. RunChanCalcDialog makes the copy, SetupWindow fills the controls
 * from it, and CmOk checks the texts and writes them back into it. The measurement is the
 * exception: a new choice goes into the copy at once, because the units label is worked out from
 * it.
 */
#include "dialogs/chancalc_dialog.h"

#include <algorithm>
#include <cwchar>

#include "foundation/resstring.h"
#include "foundation/streams.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "quellmar/hostapp.h"
#include "ui/module_instance.h"
#include "dialogs/dialog_resources.h"

namespace Pressora {

namespace {

constexpr UINT kCaptionId = 100;
constexpr UINT kCaptionFormatId = 121;
constexpr UINT kDecimalsRangeId = 2510;
constexpr UINT kDecimalsCaptionId = 2511;
constexpr UINT kEqualRangeId = 2512;
constexpr UINT kHelpHoverId = 3310;
constexpr UINT kHelpGlyphId = 118;

// The buffer has one more character than maxChars because the count given to GetWindowTextW
// includes the terminating null. Longer text is cut to maxChars, and an empty or unreadable
// control gives an empty string.
std::wstring ReadText(HWND control, int maxChars) {
  std::wstring buffer(static_cast<size_t>(maxChars) + 1, L'\0');
  const int n = GetWindowTextW(control, buffer.data(), maxChars + 1);
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

}  // namespace

DEFINE_RESPONSE_TABLE1(ChanCalcDialog, ORV::DialogBase)
  EV_BN_CLICKED(ORVControls::TBmpTxtButton::kHelpId, OnHelp),
  EV_CHILD_NOTIFY(kMeasurement, CBN_SELCHANGE, OnMeasurementChanged),
  EV_BN_CLICKED(kAutoScale, OnAutoScale),
  EV_BN_CLICKED(kManualScale, OnManualScale),
  EV_NOTIFY(kSpin, UDN_DELTAPOS, OnDecimalsSpin),
  EV_COMMAND(IDOK, CmOk),
END_RESPONSE_TABLE;

// A null host document, or one that does not answer IKymarDocument, leaves hostDocument_ and data_
// null. The settings object is shared and counted, while the document's settings are held by
// value.
ChanCalcDialog::ChanCalcDialog(owl::TWindow* parent, IUnknown* hostDocument, ChanCalcSettings* settings,
                               const BPSettings& documentSettings)
    : ORV::DialogBase(parent, kTemplate, ModuleObject()), settings_(settings), documentSettings_(documentSettings) {
  if (hostDocument &&
      SUCCEEDED(hostDocument->QueryInterface(iid_of<IKymarDocument>::value, reinterpret_cast<void**>(&hostDocument_))) &&
      hostDocument_)
    hostDocument_->GetDataDocument(&data_);
  if (settings_) settings_->AddRef();
  measurement_ = new owl::TComboBox(this, kMeasurement);
  decimals_ = new owl::TEdit(this, kDecimals);
  minimum_ = new owl::TEdit(this, kMinimum);
  maximum_ = new owl::TEdit(this, kMaximum);
  spin_ = new owl::TUpDown(this, kSpin);
  help_ = new ORVControls::TBmpTxtButton(this, ORV::String());
}

// Gives back the references held since the constructor. The controls are not deleted here, since
// an OWL parent window owns its children.
ChanCalcDialog::~ChanCalcDialog() {
  if (settings_) settings_->Release();
  if (data_) data_->Release();
  if (hostDocument_) hostDocument_->Release();
}

void ChanCalcDialog::SetupWindow() {
  ORV::DialogBase::SetupWindow();
  {
    ORV::OFormatStringStream caption(DialogString(kCaptionFormatId));
    // Channels count from 0 inside and from 1 on screen: source channel 0 appears as 1.
    caption << documentSettings_.sourceChannel + 1;
    SetWindowText(caption.str().c_str());
  }
  const bool arterial = documentSettings_.pressureType != 0;
  const int32_t count = arterial ? BPSettings::kArterialTypeCount : BPSettings::kVentricularTypeCount;
  measurement_->ClearList();
  // Names go in by type number, so a list position is also the measurementType stored later; a
  // list in another order would store the wrong type.
  for (int32_t i = 0; i < count; ++i) measurement_->AddString(documentSettings_.GetMeasurementName(i).c_str());
  measurement_->SetSelIndex(settings_->measurementType);
  decimals_->SetWindowText(ORV::DoubleToString(settings_->decimalPlaces, 4).c_str());
  // Both texts are kept as written, so that ReadValue can tell an untouched edit from a changed
  // one.
  shownMinimum_ = ORV::DoubleToString(settings_->outputMinimum, 4);
  shownMaximum_ = ORV::DoubleToString(settings_->outputMaximum, 4);
  minimum_->SetWindowText(shownMinimum_.c_str());
  maximum_->SetWindowText(shownMaximum_.c_str());
  CheckDlgButton(GetHandle(), kAutoScale, settings_->autoScale ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(GetHandle(), kManualScale, settings_->autoScale ? BST_UNCHECKED : BST_CHECKED);
  const struct {
    int id;
    UINT text;
  } texts[] = {{1027, 3301}, {1028, 3309}, {1030, 3300}, {1029, 3302}, {kAutoScale, 3305}, {kManualScale, 3306},
               {kFromLabel, 3303}, {kToLabel, 3304}, {IDOK, 3307}, {IDCANCEL, 3308}};
  for (const auto& t : texts) SetDlgItemTextW(GetHandle(), t.id, DialogString(t.text).c_str());
  help_->SetGlyphResource(DialogResourceInstance(), kHelpGlyphId);
  help_->SetHoverText(DialogString(kHelpHoverId));
  // CheckDlgButton sends no BN_CLICKED, so the handler is called directly to bring the range
  // controls in line with the button.
  if (settings_->autoScale) OnAutoScale();
  else OnManualScale();
  UpdateUnits();
  RECT r;
  ::GetWindowRect(GetHandle(), &r);
  const int w = r.right - r.left, h = r.bottom - r.top;
  // With a parent the dialog is centred on the desktop, not on the parent: 400 x 300 on a 1920 x
  // 1080 desktop goes to (760, 390).
  if (GetParentO()) {
    RECT desk;
    ::GetWindowRect(GetDesktopWindow(), &desk);
    ::SetWindowPos(GetHandle(), nullptr, (desk.right - desk.left - w) / 2, (desk.bottom - desk.top - h) / 2, 0, 0,
                   SWP_NOSIZE | SWP_NOZORDER);
  } else {
    ::SetWindowPos(GetHandle(), nullptr, 100, 100, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
  }
}

// Works from settings_->measurementType, not from the list, so a new choice must be stored before
// this is called.
void ChanCalcDialog::UpdateUnits() {
  ORV::String units;
  GetMeasurementUnits(data_, documentSettings_.sourceChannel, documentSettings_.pressureType != 0,
                      settings_->measurementType, units, 0);
  SetDlgItemTextW(GetHandle(), kUnits, units.c_str());
}

void ChanCalcDialog::OnMeasurementChanged() {
  settings_->measurementType = measurement_->GetSelIndex();
  UpdateUnits();
}

// Only greys the range controls; their texts stay, and CmOk stores both ends even with automatic
// scale.
void ChanCalcDialog::SetScaleEnabled(bool enabled) {
  for (int id : {kMinimum, kMaximum, kFromLabel, kToLabel, kUnits})
    if (HWND h = GetDlgItem(id)) ::EnableWindow(h, enabled ? TRUE : FALSE);
}

void ChanCalcDialog::OnAutoScale() { SetScaleEnabled(false); }
void ChanCalcDialog::OnManualScale() { SetScaleEnabled(true); }

bool ChanCalcDialog::OnDecimalsSpin(owl::TNotify& notify) {
  const auto& updown = reinterpret_cast<const NMUPDOWN&>(notify);
  // The number comes from the edit, not from the spin control's own position, so a typed value
  // counts. The delta is subtracted: from 3, an iDelta of 1 gives 2 and -1 gives 4, while 6 with
  // -1 stays 6 after the clamp. Text without a number counts as 0.
  long value = std::wcstol(ReadText(decimals_->GetHandle(), 98).c_str(), nullptr, 10) - updown.iDelta;
  value = std::clamp(value, 0L, 6L);
  decimals_->SetWindowText(ORV::DoubleToString(static_cast<double>(value), 4).c_str());
  // For UDN_DELTAPOS a zero result lets the control go on with its own position change.
  return false;
}

// For example, 123.456 is shown as 123.5; if that text is untouched, OK keeps 123.456 instead of
// storing 123.5. Changed text with no number at its start gives 0.
double ChanCalcDialog::ReadValue(int id, const std::wstring& shown, double original) const {
  const std::wstring text = ReadText(GetDlgItem(id), 98);
  // The edit shows the value rounded to 4 significant digits: a text the user left alone keeps
  // the value it stands for.
  if (text == shown) return original;
  return std::wcstod(text.c_str(), nullptr);
}

void ChanCalcDialog::CmOk() {
  // Both refusals come before the first write below, so a refused OK leaves the scale and decimals
  // in settings_ as they were. The conversion stops at the first character that is not part of a
  // whole number: "2.7" gives 2, and an empty edit gives 0.
  const long d = std::wcstol(ReadText(decimals_->GetHandle(), 98).c_str(), nullptr, 10);
  if (d < 0 || d > 6) {
    HostMessageBox(GetHandle(), DialogString(kDecimalsRangeId).c_str(), DialogString(kDecimalsCaptionId).c_str(), MB_OK | MB_ICONHAND,
                   0, S_OK);
    return;
  }
  const bool autoScale = IsDlgButtonChecked(GetHandle(), kAutoScale) == BST_CHECKED;
  const double minimum = ReadValue(kMinimum, shownMinimum_, settings_->outputMinimum);
  const double maximum = ReadValue(kMaximum, shownMaximum_, settings_->outputMaximum);
  // Equal ends give a zero output range; an inverted range is allowed.
  if (!autoScale && minimum == maximum) {
    HostMessageBox(GetHandle(), DialogString(kEqualRangeId).c_str(), DialogString(kCaptionId).c_str(),
                   MB_OK | MB_ICONHAND, 0, S_OK);
    return;
  }
  settings_->measurementType = measurement_->GetSelIndex();
  settings_->autoScale = autoScale;
  settings_->outputMinimum = minimum;
  settings_->outputMaximum = maximum;
  settings_->decimalPlaces = static_cast<int32_t>(d);
  owl::TDialog::CmOk();
}

void ChanCalcDialog::OnHelp() {
  IZELHostApplication* app = GetHostApplication();
  if (!app) return;
  ORV::String topic(L"bp_chanfuncdlg");
  ORV::String file(L"PressoraHelp");
  app->ShowHelpTopic(topic.Rep(), file.Rep());
}

bool RunChanCalcDialog(HWND parent, ChanCalcSettings& settings, const BPSettings& documentSettings,
                       IUnknown* hostDocument) {
  // The parent handle is wrapped in a temporary OWL window, which this function owns and deletes
  // at the end.
  owl::TWindow* owner = parent ? new owl::TWindow(parent) : nullptr;
  ChanCalcSettings* edited = new ChanCalcSettings(settings);
  // This reference keeps the copy alive after the dialog's destructor has released its own, so it
  // can still be read below.
  edited->AddRef();
  bool ok = false;
  {
    // The block destroys the dialog before its owner window is deleted.
    ChanCalcDialog dialog(owner, hostDocument, edited, documentSettings);
    ok = dialog.Execute() == IDOK;
  }
  // On Cancel the copy is dropped, including a measurement chosen meanwhile.
  if (ok) settings = *edited;
  edited->Release();
  delete owner;
  return ok;
}

}  // namespace Pressora
