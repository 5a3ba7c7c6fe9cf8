/*
 * Edits the blood pressure analysis settings with a live preview. SetupWindow puts settings_ into
 * the controls; the change handlers check what is typed, show error marks and write some values
 * straight into settings_, which the preview holds by pointer. Preview rebuilds are gathered into
 * one posted message, some of them after a one second timer. While the dialog writes texts itself,
 * updating_ makes the handlers that test it return at once. On OK, ControlsToSettings reads all
 * the controls and CanClose decides whether the dialog may close.
 */
#include "dialogs/settings_dialog.h"

#include <algorithm>
#include <cmath>
#include <cwchar>
#include <cwctype>
#include <iomanip>

#include "document/chancalc/chancalc.h"
#include "document/doc/channel_titles.h"
#include "document/doc/doc.h"
#include "foundation/bitset/bitset.h"
#include "foundation/containers.h"
#include "foundation/resstring.h"
#include "foundation/streams.h"
#include "framework/com/object_root.h"
#include "framework/entry/module_object.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "quellmar/channels.h"
#include "quellmar/hostapp.h"
#include "ui/module_instance.h"
#include "dialogs/dialog_resources.h"

namespace Pressora {

namespace {

// Widens a one-line static to the width its text needs in its font, up to `limit` (dialog client
// x): at some sizes a font is wider than the dialog units the template gives the text, and the
// static wraps what does not fit out of sight.
void WidenToText(HWND dialog, int id, LONG limit) {
  HWND control = GetDlgItem(dialog, id);
  if (!control) return;
  wchar_t text[256] = {};
  const int length = GetWindowTextW(control, text, 256);
  if (length <= 0) return;
  RECT box{};
  GetWindowRect(control, &box);
  // A RECT is passed as its two corner points; the null source window means screen coordinates.
  MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&box), 2);
  HDC dc = GetDC(control);
  if (!dc) return;
  // A null font from WM_GETFONT means the system font. SelectObject then fails and the device
  // context keeps its default font, so the measurement still fits the control.
  HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(control, WM_GETFONT, 0, 0)));
  SIZE size{};
  const bool measured = GetTextExtentPoint32W(dc, text, length, &size) != 0;
  // The former font goes back before the device context is released, whether or not the
  // measurement worked.
  SelectObject(dc, old);
  ReleaseDC(control, dc);
  if (!measured) return;
  // Two pixels are added to the text, and the right edge is held at `limit`. With a box from 100
  // to 150 and text 70 wide, a limit of 200 gives a width of 72 and a limit of 160 gives 60. The
  // control is only ever widened.
  const LONG width = std::min<LONG>(size.cx + 2, limit - box.left);
  if (width > box.right - box.left)
    SetWindowPos(control, nullptr, 0, 0, width, box.bottom - box.top, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}


constexpr UINT kCaptionId = 100;
constexpr UINT kFitUnitsId = 128;
constexpr UINT kNotInRangeTitleId = 122;
constexpr UINT kRangeId = 136;
constexpr UINT kRangeUnitsId = 137;
constexpr UINT kSourceRefusedId = 2500;
constexpr UINT kEcgRefusedId = 2502;
constexpr UINT kEcgSameAsSourceId = 2503;
constexpr UINT kNoSourceId = 2504;
constexpr UINT kHelpHoverId = 3310;
constexpr UINT kHelpGlyphId = 118;
constexpr UINT kErrorMarkId = 116;
// The lowest peak height in base units, itself excluded by PeakHeightValid.
constexpr double kMinHeight = 1e-9;
// In seconds.
constexpr double kMaxPeriod = 10000.0;

owl::TModule* ResModule() { return ModuleObject(); }

// Texts the user types: the number at the start, as the C library's wide conversion reads it.
double LeadingNumber(const wchar_t* text) { return std::wcstod(text, nullptr); }

// One character more than maxChars is reserved for the terminating null; longer text is cut, and a
// failed read gives an empty string.
std::wstring ReadText(HWND control, int maxChars) {
  std::wstring buffer(static_cast<size_t>(maxChars) + 1, L'\0');
  const int n = GetWindowTextW(control, buffer.data(), maxChars + 1);
  buffer.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return buffer;
}

// The message of a range, numbers in the stream's default format (6 significant digits).
ORV::String RangeMessage(double lower, double upper) {
  ORV::OFormatStringStream s(DialogString(kRangeId));
  s << lower << upper;
  return s.str();
}
ORV::String RangeMessage(double lower, double upper, const ORV::String& units) {
  ORV::OFormatStringStream s(DialogString(kRangeUnitsId));
  s << lower << upper << units.c_str();
  return s.str();
}

// A bound of a range as a message writes it (6 significant digits), moved inward by steps of
// its last digit while that written number is not accepted: the range's own bound may lie
// outside it (a lower bound that is excluded) or be written as a number beyond it (rounded up
// past an upper bound), and a message must name only numbers that are taken. `inward` is +1
// for a lower bound, -1 for an upper one; the bound as it is when no nearby number is taken.
template <class Accepted>
double WrittenBoundInside(double bound, int inward, Accepted accepted) {
  // For an upper bound of 1234567, six digits give 1234570, which lies above the bound and is
  // refused. The unit of the last digit is then 10, and one step inward gives 1234560, which is
  // accepted.
  double v = LeadingNumber(ORV::DoubleToString(bound, 6).c_str());
  for (int step = 0; step < 4 && std::isfinite(v); ++step) {
    if (accepted(v)) return v;
    // The sixth significant digit has this weight. Zero has no logarithm, so there the bound
    // itself serves as the step.
    const double unit = v == 0 ? bound : std::pow(10.0, std::floor(std::log10(std::fabs(v))) - 5);
    v = LeadingNumber(ORV::DoubleToString(v + inward * unit, 6).c_str());
  }
  return bound;
}

// The mark draws only its icon; its window text carries the message for automation and screen
// readers. A bitmap static keeps no text of its own, so the text is stored past its procedure.
void SetMarkText(HWND mark, const wchar_t* text) {
  DefWindowProcW(mark, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// SettingsWarningDlg

SettingsWarningDlg::SettingsWarningDlg(owl::TWindow* parent) : ORV::DialogBase(parent, kTemplate, ResModule()) {
  icon_ = new owl::TStatic(this, 1054);
  // The TBitmap made with AutoDelete owns the bitmap handle and frees it. If the image cannot be
  // loaded, the mark is made without one.
  HBITMAP mark = static_cast<HBITMAP>(LoadImageW(DialogResourceInstance(), MAKEINTRESOURCEW(kErrorMarkId), IMAGE_BITMAP, 0, 0, 0));
  mark_ = new ORVControls::BitmapWindow(this, 1056, mark ? new owl::TBitmap(mark, owl::AutoDelete) : nullptr);
}

SettingsWarningDlg::~SettingsWarningDlg() = default;

void SettingsWarningDlg::SetupWindow() {
  ORV::DialogBase::SetupWindow();
  // The icon control has a window to receive the message only after the base SetupWindow. A stock
  // icon is shared by the system and must not be destroyed.
  if (HICON stop = LoadIconW(nullptr, IDI_HAND)) icon_->SendMessage(STM_SETICON, reinterpret_cast<owl::TParam1>(stop));
}

// ---------------------------------------------------------------------------------------------
// SettingsDialog

DEFINE_RESPONSE_TABLE1(SettingsDialog, ORV::DialogBase)
  EV_COMMAND(IDOK, CmOk),
  EV_BN_CLICKED(ORVControls::TBmpTxtButton::kHelpId, OnHelp),
  EV_CHILD_NOTIFY(kSourceList, CBN_SELCHANGE, OnSourceChannelChanged),
  EV_CHILD_NOTIFY(kEcgList, CBN_SELCHANGE, OnEcgChannelChanged),
  EV_CHILD_NOTIFY(kPeakHeight, EN_CHANGE, OnMinPeakHeightChanged),
  EV_CHILD_NOTIFY(kPeakHeight, EN_KILLFOCUS, OnMinPeakHeightKillFocus),
  EV_CHILD_NOTIFY(kPeriod, EN_CHANGE, OnMinPeriodChanged),
  EV_CHILD_NOTIFY(kPeriod, EN_KILLFOCUS, OnMinPeriodKillFocus),
  EV_CHILD_NOTIFY(kNotch, EN_CHANGE, OnNotchHeightChanged),
  EV_CHILD_NOTIFY(kNotch, EN_KILLFOCUS, OnNotchHeightKillFocus),
  EV_BN_CLICKED(kEdpFromPressure, UpdateControlStates),
  EV_BN_CLICKED(kEdpFromEcg, UpdateControlStates),
  EV_BN_CLICKED(kVentricular, UpdateControlStates),
  EV_BN_CLICKED(kArterial, UpdateControlStates),
  EV_WM_TIMER,
  EV_MESSAGE(kPreviewUpdateMessage, EvPreviewUpdate),
  EV_CHILD_NOTIFY(kCycles, EN_CHANGE, OnCyclesToAverageChanged),
  EV_CHILD_NOTIFY(kFitEnd, EN_CHANGE, OnFitRangeEndChanged),
END_RESPONSE_TABLE;

SettingsDialog::SettingsDialog(owl::TWindow* parent) : ORV::DialogBase(parent, kTemplate, ResModule()) {
  sourceList_ = new owl::TComboBox(this, kSourceList);
  ecgList_ = new owl::TComboBox(this, kEcgList);
  peakHeight_ = new owl::TEdit(this, kPeakHeight);
  period_ = new owl::TEdit(this, kPeriod);
  help_ = new ORVControls::TBmpTxtButton(this, ORV::String());
  // The limits given to these edits are written again in the range messages of their change
  // handlers, so both places must change together.
  cycles_ = new IntEdit(this, kCycles, 1000);
  fitEnd_ = new DoubleEdit(this, kFitEnd, -10000.0, 10000.0);
  notch_ = new DoubleEdit(this, kNotch, 0.0, 100.0);
  peakError_ = new ORVControls::ErrorProvider(this, kPeakError);
  periodError_ = new ORVControls::ErrorProvider(this, kPeriodError);
  cyclesError_ = new ORVControls::ErrorProvider(this, kCyclesError);
  fitError_ = new ORVControls::ErrorProvider(this, kFitError);
  notchError_ = new ORVControls::ErrorProvider(this, kNotchError);
  settings_.SetDefaults();
}

SettingsDialog::~SettingsDialog() = default;

const ORVControls::ErrorProvider* SettingsDialog::ErrorMark(int markId) const noexcept {
  switch (markId) {
    case kPeakError: return peakError_;
    case kPeriodError: return periodError_;
    case kCyclesError: return cyclesError_;
    case kFitError: return fitError_;
    case kNotchError: return notchError_;
    default: return nullptr;
  }
}

bool SettingsDialog::Checked(int id) const {
  return IsDlgButtonChecked(GetHandle(), id) == BST_CHECKED;
}
void SettingsDialog::SetChecked(int id, bool checked) {
  CheckDlgButton(GetHandle(), id, checked ? BST_CHECKED : BST_UNCHECKED);
}
void SettingsDialog::ShowControl(int id, bool show) {
  if (HWND h = GetDlgItem(id)) ::ShowWindow(h, show ? SW_SHOW : SW_HIDE);
}
void SettingsDialog::EnableControl(int id, bool enable) {
  if (HWND h = GetDlgItem(id)) ::EnableWindow(h, enable ? TRUE : FALSE);
}

// Reads only the number at the start: "12 mmHg" gives 12, and a text without a number gives 0.
double SettingsDialog::TypedNumber(int id, int maxChars) const {
  return LeadingNumber(ReadText(GetDlgItem(id), maxChars).c_str());
}

void SettingsDialog::SetupWindow() {
  IKymarDocument* host = doc_ ? doc_->GetKymarDocument() : nullptr;
  // Made before the controls are filled, because UpdateUnitsLabels takes the units text from it.
  preview_ = std::make_unique<SettingsPreview>(host, this, &settings_);
  ORV::DialogBase::SetupWindow();
  for (ORVControls::ErrorProvider* e : {peakError_, periodError_, cyclesError_, fitError_, notchError_}) ClearError(e);

  sourceList_->ClearList();
  ecgList_->ClearList();
  if (host) {
    // Positions in both lists are used as channel numbers: the selected index is stored directly
    // as sourceChannel or ecgChannel. Titles must therefore go in by channel order.
    const auto titles = GetChannelTitles(host, std::max(settings_.sourceChannel, settings_.ecgChannel));
    for (const auto& [index, title] : titles) sourceList_->AddString(title.c_str());
    for (const auto& [index, title] : titles) ecgList_->AddString(title.c_str());
  }
  SettingsToControls();

  // A placeholder control in the template marks where the preview goes; without it the rectangle
  // stays empty.
  RECT place{0, 0, 0, 0};
  if (HWND sizer = GetDlgItem(kPreviewPlace)) {
    ::GetWindowRect(sizer, &place);
    ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT*>(&place), 2);
  }
  preview_->Place(place);
  preview_->UpdateView(7);

  // From here on the handlers that test updating_ act on changes. The direct call checks the
  // height now in the edit, sets its mark and asks for a preview.
  updating_ = false;
  OnMinPeakHeightChanged();

  help_->SetGlyphResource(DialogResourceInstance(), kHelpGlyphId);
  help_->SetHoverText(DialogString(kHelpHoverId));

  // The stored channel, brought in as if the user had just chosen it.
  const int32_t stored = settings_.sourceChannel;
  // OnSourceChannelChanged returns at once when the selection equals the stored channel, so the
  // selection is cleared first. For a stored channel 2, the first call stores -1 and the second
  // sees 2 as new, tests it and reads its properties. If channel 2 is refused, the selection stays
  // at -1. SetSelIndex itself sends no CBN_SELCHANGE, hence the direct calls.
  sourceList_->SetSelIndex(-1);
  OnSourceChannelChanged();
  sourceList_->SetSelIndex(stored);
  OnSourceChannelChanged();
}

void SettingsDialog::SettingsToControls() {
  sourceList_->SetSelIndex(settings_.sourceChannel);
  SetChecked(kWholeChannel, settings_.wholeChannel);
  SetChecked(kSelection, !settings_.wholeChannel);
  // Type 0 is ventricular and 1 arterial; any other value leaves both buttons clear, and
  // ControlsToSettings then keeps that value.
  SetChecked(kVentricular, settings_.pressureType == 0);
  SetChecked(kArterial, settings_.pressureType == 1);
  SetChecked(kTauWithB, !settings_.tauWithoutB);
  SetChecked(kTauWithoutB, settings_.tauWithoutB);
  SetChecked(kEdpFromPressure, !settings_.edpFromEcg);
  SetChecked(kEdpFromEcg, settings_.edpFromEcg);
  SetChecked(kTriggerMax, settings_.ecgTriggerOnMax);
  SetChecked(kTriggerMin, !settings_.ecgTriggerOnMax);
  ecgList_->SetSelIndex(settings_.ecgChannel);
  SetDlgItemTextW(GetHandle(), kCycles, std::to_wstring(settings_.numToAvg).c_str());
  SetDlgItemTextW(GetHandle(), kFitEnd, ORV::DoubleToString(settings_.tauFitEnd, 6).c_str());
  // Stored as a fraction and shown in percent: 0.2 becomes 20.
  SetDlgItemTextW(GetHandle(), kNotch, ORV::DoubleToString(settings_.dicroticNotch * 100.0, 6).c_str());
  UpdateUnitsLabels();
  EnableControl(kPeriod, true);
  {
    // Without the guard, writing the text would raise EN_CHANGE, and OnMinPeriodChanged would
    // store the formatted text's value over the setting and start the preview timer.
    ORV::ReentryGuard guard(updating_);
    SetDlgItemTextW(GetHandle(), kPeriod, FormatPeriod(settings_.minPeakPeriod).c_str());
  }
  UpdateControlStates();
}

// Copies what the controls hold without checking it; the checks are in CanClose. On OK it can run
// twice, first from CmOk and then from CanClose, and the second run finds the pressure type
// already stored, so it does not reset the table again.
void SettingsDialog::ControlsToSettings() {
  settings_.sourceChannel = sourceList_->GetSelIndex();
  settings_.wholeChannel = !Checked(kSelection);
  const int32_t type = Checked(kVentricular) ? 0 : Checked(kArterial) ? 1 : settings_.pressureType;
  if (type != settings_.pressureType) {
    // The table's columns start over with the new pressure type's defaults.
    const bool ventricular = type == 0;
    for (int k = 0; k < BPSettings::kTableColumnCount; ++k) {
      const int column = k + 1;
      // The numbers count columns from 1, while tableColumns counts from 0. These four, at indexes
      // 6, 11, 12 and 14, are on for ventricular and off for arterial; the others are on for both.
      const bool typeDependent = column == 7 || column == 12 || column == 13 || column == 15;
      settings_.tableColumns[k] = typeDependent ? ventricular : true;
    }
    settings_.followLatestRow = false;
    settings_.showSummary = true;
  }
  settings_.pressureType = type;
  settings_.numToAvg = static_cast<int32_t>(std::wcstol(ReadText(GetDlgItem(kCycles), 29).c_str(), nullptr, 10));
  settings_.tauFitEnd = TypedNumber(kFitEnd, 29);
  settings_.dicroticNotch = TypedNumber(kNotch, 29) / 100.0;
  settings_.tauWithoutB = Checked(kTauWithoutB);
  settings_.edpFromEcg = !Checked(kEdpFromPressure);
  settings_.ecgTriggerOnMax = Checked(kTriggerMax);
  settings_.ecgChannel = ecgList_->GetSelIndex();
  // The edit shows the stored height times unitScale, so reading divides: 20 typed with a scale of
  // 0.5 is stored as 40.
  settings_.minPeakHeight = TypedNumber(kPeakHeight, 98) / settings_.unitScale;
  settings_.minPeakPeriod = GetMinPeriod();
}

// Takes its state from the buttons, not from settings_, so it can follow a click before anything
// is stored.
void SettingsDialog::UpdateControlStates() {
  const bool ventricular = Checked(kVentricular);
  for (int id : {kEcgList, kTriggerMax, kTriggerMin, kEdpFromPressure, kEdpFromEcg, kTauWithB, kFitEnd, kTauWithoutB,
                 kFitUnits, kFitLabel, kEdpGroup, kTauGroup})
    ShowControl(id, ventricular);
  for (int id : {kNotch, kNotchLabel, kNotchUnits, kNotchGroup}) ShowControl(id, !ventricular);
  // The ECG list and trigger buttons can be used only when the ventricular end-diastolic pressure
  // is taken from the ECG.
  const bool ecgMethod = ventricular && !Checked(kEdpFromPressure);
  for (int id : {kEcgList, kTriggerMax, kTriggerMin}) EnableControl(id, ecgMethod);
  // Arterial puts the choice back to pressure, so ControlsToSettings stores edpFromEcg as false.
  // Returning to ventricular does not bring the ECG choice back.
  if (!ventricular && !Checked(kEdpFromPressure)) {
    SetChecked(kEdpFromPressure, true);
    SetChecked(kEdpFromEcg, false);
  }
  for (int id : {kEdpFromPressure, kEdpFromEcg, kTauWithB, kFitEnd, kTauWithoutB, kFitUnits, kFitLabel})
    EnableControl(id, ventricular);
  for (int id : {kNotch, kNotchLabel, kNotchUnits}) EnableControl(id, !ventricular);
}

// ---- Texts and numbers

double SettingsDialog::ParsePeriod(const wchar_t* text) {
  // The first letter in the text decides the unit: "250 ms" gives 0.25, "0.25 s" gives 0.25, and
  // "2" without a letter is 2 seconds.
  const double value = LeadingNumber(text);
  for (const wchar_t* c = text; *c; ++c)
    if (std::iswalpha(static_cast<wint_t>(*c))) return (*c == L'm' || *c == L'M') ? value * 0.001 : value;
  return value;
}

// Rounds to steps of 0.1 ms: 0.12346 s becomes 1234.6, then 1235 after adding 0.5 and cutting, and
// so 0.1235 s. The cut goes towards zero, so this rounds to the nearest step only for values that
// are not negative. The longest period, 10000 s, makes 100,000,000 steps and fits the 32-bit
// integer.
double SettingsDialog::RoundPeriod(double seconds) {
  return static_cast<int32_t>(seconds * 10000.0 + 0.5) * 1e-4;
}

// The unit written here is what ParsePeriod reads back: 0.25 gives "250 ms" and 1.5 gives "1.5 s".
// Values below 1e-8, negative ones included, are shown as "0 ms".
ORV::String SettingsDialog::FormatPeriod(double seconds) {
  if (seconds < 1e-8) return ORV::String(L"0 ms");
  if (seconds < 1.0) return ORV::String((ORV::DoubleToString(seconds * 1000.0, 6) + L" ms").c_str());
  return ORV::String((ORV::DoubleToString(seconds, 6) + L" s").c_str());
}

double SettingsDialog::GetMinPeriod() const { return ParsePeriod(ReadText(GetDlgItem(kPeriod), 98).c_str()); }

// Takes the height in base units, after division by unitScale. The upper bound is included, and a
// NaN fails the comparison and so counts as invalid.
bool SettingsDialog::PeakHeightValid(double stored) const {
  return stored > kMinHeight && stored <= settings_.fullScaleRange;
}

ORV::String SettingsDialog::PeakHeightRangeMessage() const {
  // The range in the units the edit shows, its bounds the nearest numbers of the message's
  // format that the edit takes (the lower bound itself is excluded).
  const double scale = settings_.unitScale;
  auto taken = [&](double shown) { return PeakHeightValid(shown / scale); };
  // A negative scale reverses the order of the shown numbers, so the inward directions are
  // swapped. With a scale of -1 the lower bound appears as -1e-9, and the numbers the edit takes
  // lie below it.
  return RangeMessage(WrittenBoundInside(kMinHeight * scale, scale > 0 ? 1 : -1, taken),
                      WrittenBoundInside(settings_.fullScaleRange * scale, scale > 0 ? -1 : 1, taken),
                      preview_ ? preview_->UnitsText() : ORV::String());
}

// Does not set updating_ itself: each caller holds the guard, otherwise the write would come back
// as an edit by the user.
void SettingsDialog::SetMinPeakHeightText() {
  SetDlgItemTextW(GetHandle(), kPeakHeight,
                  ORV::DoubleToString(settings_.unitScale * settings_.minPeakHeight, 6).c_str());
}

void SettingsDialog::UpdateUnitsLabels() {
  // The texts set here are the dialog's own: their change notices are not the user's edits.
  ORV::ReentryGuard guard(updating_);
  SetMinPeakHeightText();
  const ORV::String units = preview_ ? preview_->UnitsText() : ORV::String();
  SetDlgItemTextW(GetHandle(), kUnits, units.c_str());
  ORV::OFormatStringStream fit(DialogString(kFitUnitsId));
  fit << units.c_str();
  SetDlgItemTextW(GetHandle(), kFitUnits, fit.str().c_str());
  // The label may grow up to the inside of its group box.
  RECT group{};
  ::GetWindowRect(::GetDlgItem(GetHandle(), kTauGroup), &group);
  ::MapWindowPoints(nullptr, GetHandle(), reinterpret_cast<POINT*>(&group), 2);
  // Must follow the new text, since the width is measured from what the control holds. The 4 keeps
  // the label off the frame of the group.
  WidenToText(GetHandle(), kFitUnits, group.right - 4);
}

void SettingsDialog::ClearError(ORVControls::ErrorProvider* error) {
  error->title = ORV::String();
  error->text = ORV::String();
  // The title and text are kept even when the mark has no window yet; only the drawing and the
  // window text need one.
  if (error->GetHandle()) {
    SetMarkText(error->GetHandle(), L"");
    error->ShowWindow(SW_HIDE);
  }
}

void SettingsDialog::ShowError(ORVControls::ErrorProvider* error, const ORV::String& message) {
  error->title = DialogString(kNotInRangeTitleId);
  error->text = message;
  if (error->GetHandle()) {
    SetMarkText(error->GetHandle(), message.c_str());
    error->ShowWindow(SW_SHOW);
  }
}

void SettingsDialog::RestartPreviewTimer() {
  // Each edit starts the wait again, so the timer fires one second after the last change and not
  // in the middle of typing.
  KillTimer(kPreviewTimer);
  SetTimer(kPreviewTimer, 1000);
}

// ---- Change and kill-focus handlers

void SettingsDialog::OnMinPeakHeightChanged() {
  if (updating_) return;
  ClearError(peakError_);
  const double typed = TypedNumber(kPeakHeight, 98);
  // The height is stored even when it is out of range; OnPreviewTimer tests it again before it
  // asks for a rebuild.
  settings_.minPeakHeight = typed / settings_.unitScale;
  // The typed height is in the channel's displayed units and the range in its base units: the
  // mark follows the same test as leaving the edit and OK (the stored value against the range),
  // and its message gives the range in the units the edit shows.
  if (!PeakHeightValid(settings_.minPeakHeight))
    ShowError(peakError_, PeakHeightRangeMessage());
  RequestPreviewUpdate();
  RestartPreviewTimer();
}

void SettingsDialog::OnMinPeakHeightKillFocus() {
  const double stored = TypedNumber(kPeakHeight, 98) / settings_.unitScale;
  // An unacceptable text is left as typed, together with its error mark, so that the user can
  // correct it.
  if (!PeakHeightValid(stored)) return;
  settings_.minPeakHeight = stored;
  {
    ORV::ReentryGuard guard(updating_);
    SetMinPeakHeightText();
  }
  // Leaving the edit does not wait for the second to pass: this stops the running timer and asks
  // for the preview directly.
  OnPreviewTimer();
}

void SettingsDialog::OnMinPeriodChanged() {
  if (updating_) return;
  ClearError(periodError_);
  const double period = GetMinPeriod();
  // Only a period in range is rounded to its stored 0.1 ms steps: the conversion to an integer
  // of 0.1 ms steps holds no more than that range.
  if (period >= 0.0 && period <= kMaxPeriod) {
    settings_.minPeakPeriod = RoundPeriod(period);
  } else {
    settings_.minPeakPeriod = period;
    ShowError(periodError_, RangeMessage(0.0, kMaxPeriod));
  }
  RestartPreviewTimer();
}

void SettingsDialog::OnMinPeriodKillFocus() {
  const double period = GetMinPeriod();
  // Written as a negated range so that a NaN, which the conversion returns for the text "nan", is
  // refused too.
  if (!(period >= 0.0 && period <= kMaxPeriod)) return;
  settings_.minPeakPeriod = RoundPeriod(period);
  {
    ORV::ReentryGuard guard(updating_);
    // Brings the text to its standard form: "0.25" is rewritten as "250 ms".
    SetDlgItemTextW(GetHandle(), kPeriod, FormatPeriod(settings_.minPeakPeriod).c_str());
  }
  OnPreviewTimer();
}

void SettingsDialog::OnNotchHeightChanged() {
  if (updating_) return;
  ClearError(notchError_);
  const double value = TypedNumber(kNotch, 29);
  // Out of range, the stored notch keeps its last accepted value and the timer is not restarted.
  // The edit is in percent, so 20 is stored as 0.2.
  if (value >= 0.0 && value <= 100.0) {
    settings_.dicroticNotch = value / 100.0;
    RestartPreviewTimer();
  } else {
    ShowError(notchError_, RangeMessage(0.0, 100.0, ORV::String(L"%")));
  }
}

void SettingsDialog::OnNotchHeightKillFocus() {
  const double value = TypedNumber(kNotch, 29);
  if (!(value >= 0.0 && value <= 100.0)) return;
  settings_.dicroticNotch = value / 100.0;
  {
    ORV::ReentryGuard guard(updating_);
    SetDlgItemTextW(GetHandle(), kNotch, ORV::DoubleToString(value, 6).c_str());
  }
  OnPreviewTimer();
}

void SettingsDialog::OnCyclesToAverageChanged() {
  // Only the mark follows the typing; the number reaches settings_ through ControlsToSettings, and
  // the preview is not asked to rebuild.
  ClearError(cyclesError_);
  if (!cycles_->IsValid(false)) ShowError(cyclesError_, RangeMessage(1.0, 1000.0));
}

void SettingsDialog::OnFitRangeEndChanged() {
  // As with the cycles, only the mark is updated here and the value is stored by
  // ControlsToSettings.
  ClearError(fitError_);
  if (!fitEnd_->IsValid(false)) ShowError(fitError_, RangeMessage(-10000.0, 10000.0));
}

void SettingsDialog::EvTimer(owl::uint timerId) {
  if (timerId == kPreviewTimer) OnPreviewTimer();
}

void SettingsDialog::OnPreviewTimer() {
  // A Windows timer repeats until it is killed, so this makes it fire once for each wait.
  KillTimer(kPreviewTimer);
  if (PeakHeightValid(settings_.minPeakHeight)) RequestPreviewUpdate();
}

void SettingsDialog::RequestPreviewUpdate(int viewFlags) {
  if (!preview_) return;
  // previewPending_ says that work is waiting, previewPosted_ that a message for it is already in
  // the queue. Requests made before the message arrives add their view flags together: 1 and then
  // 2 end as one rebuild with flags 3.
  previewPending_ = true;
  previewViewFlags_ |= viewFlags;
  if (previewPosted_) return;
  // Each rebuild for new settings computes the comment channel again: changes made in a row
  // get one.
  if (GetHandle() && ::PostMessageW(GetHandle(), kPreviewUpdateMessage, 0, 0)) {
    previewPosted_ = true;
    return;
  }
  // Without a window, or when posting fails, the work is done here at once so that the request is
  // not lost.
  EvPreviewUpdate(0, 0);
}

owl::TResult SettingsDialog::EvPreviewUpdate(owl::TParam1, owl::TParam2) {
  // All three marks are cleared before the rebuild starts, so a request made during it posts a new
  // message instead of being wiped out afterwards.
  previewPosted_ = false;
  if (!previewPending_ || !preview_) return 0;
  previewPending_ = false;
  const int flags = previewViewFlags_;
  previewViewFlags_ = 0;
  preview_->Rebuild();
  if (flags) preview_->UpdateView(flags);
  return 0;
}

// ---- Channels

bool SettingsDialog::IsChannelCalcSource(int32_t channel) {
  // Looks at every channel that carries a channel calculation. The given channel is refused if it
  // is one of these, or if it is in the users set that such a channel's dependencies report.
  // Without a document nothing is refused.
  IKymarDocument* host = doc_ ? doc_->GetKymarDocument() : nullptr;
  IKymarDataDocument* data = doc_ ? doc_->GetDataDocument() : nullptr;
  if (!host || !data) return false;
  ORV::COMPtr<IKymarChannelList> channels;
  if (FAILED(data->QueryInterface(iid_of<IKymarChannelList>::value, channels.OutVoid())) || !channels) return false;
  LONG a = 0, b = 0;
  host->GetChannelCount(0, &a);
  channels->GetChannelCount(KYMAR_CHANNEL_REF_DOCUMENT, &b);
  // The larger of the two counts is used, so channels that only one of them includes are also
  // looked at.
  const LONG count = std::max(a, b);
  for (LONG i = 0; i < count; ++i) {
    IChannelCalc* calc = nullptr;
    if (!FindChanCalcOnChannel(i, &calc, host)) continue;
    // Only the presence of a calculation matters here, so its reference is given back at once.
    if (calc) calc->Release();
    if (i == channel) return true;
    IORVBitset* users = nullptr;
    IORVBitset* sources = nullptr;
    channels->GetDependencies(0, KymarMakeChannelRef(i), 0xFFFF, &users, &sources);
    bool uses = false;
    if (users) {
      // The answer is kept in a variable so that both bit sets are released before the function
      // returns.
      uses = ORV::Bitset(users).Test(channel);
      users->Release();
    }
    if (sources) sources->Release();
    if (uses) return true;
  }
  return false;
}

void SettingsDialog::ShowStop(UINT textId) {
  HostMessageBox(GetHandle(), DialogString(textId).c_str(), DialogString(kCaptionId).c_str(), MB_OK | MB_ICONHAND, 0, S_OK);
}

void SettingsDialog::OnSourceChannelChanged() {
  if (updating_) return;
  const int32_t chosen = sourceList_->GetSelIndex();
  // Choosing the same channel again does nothing; SetupWindow relies on this test and clears the
  // selection before its second call.
  if (chosen == settings_.sourceChannel) return;
  // A refused channel is never stored: the list goes back to the channel in settings_, and the
  // remaining updates are skipped.
  if (chosen >= 0 && IsChannelCalcSource(chosen)) {
    ShowStop(kSourceRefusedId);
    sourceList_->SetSelIndex(settings_.sourceChannel);
    return;
  }
  settings_.sourceChannel = chosen;
  if (preview_) preview_->ReadChannelProperties();
  if (doc_ && chosen >= 0) settings_.ReadChannelInfo(doc_->GetDataDocument());
  // Runs before UpdateUnitsLabels rewrites the text, so the number in the edit is kept and read
  // with the current scale. With a unitScale of 2, a text of 10 is stored as 5 and then written
  // back as 10.
  OnMinPeakHeightChanged();
  UpdateUnitsLabels();
  {
    ORV::ReentryGuard guard(updating_);
    SetMinPeakHeightText();
  }
  RequestPreviewUpdate(3);
}

void SettingsDialog::OnEcgChannelChanged() {
  if (updating_) return;
  const int32_t chosen = ecgList_->GetSelIndex();
  // This handler only refuses; an accepted choice is stored by ControlsToSettings. A refusal
  // therefore returns to the ECG channel last stored, which may differ from the one selected just
  // before.
  if (chosen >= 0 && IsChannelCalcSource(chosen)) {
    ShowStop(kEcgRefusedId);
    ecgList_->SetSelIndex(settings_.ecgChannel);
  }
}

// ---- OK, Help

void SettingsDialog::CmOk() {
  ControlsToSettings();
  // The base version closes the dialog only if CanClose agrees, so the values just copied are
  // still checked.
  owl::TDialog::CmOk();
}

bool SettingsDialog::CanClose() {
  // The height and period are read from their edits, so the test applies to the text now on screen
  // and not to a value stored earlier.
  const double height = TypedNumber(kPeakHeight, 98) / settings_.unitScale;
  const double period = GetMinPeriod();
  // All five edits must hold accepted values whatever the pressure type, so a bad notch also stops
  // a ventricular setup. A period of 0 is accepted.
  const bool valid = cycles_->IsValid(false) && PeakHeightValid(height) && period >= 0.0 && period <= kMaxPeriod &&
                     fitEnd_->IsValid(false) && notch_->IsValid(false);
  if (!valid) {
    SettingsWarningDlg warning(this);
    warning.Execute();
    return false;
  }
  // The remaining tests read the channels from settings_, so the controls are stored first.
  ControlsToSettings();
  // A source channel must be chosen: -1 is no channel to analyse.
  if (settings_.sourceChannel < 0) {
    ShowStop(kNoSourceId);
    return false;
  }
  // The two channels may be the same unless the ECG is really used, which needs both the
  // ventricular type and the ECG method.
  if (Checked(kVentricular) && Checked(kEdpFromEcg) && settings_.ecgChannel == settings_.sourceChannel) {
    ShowStop(kEcgSameAsSourceId);
    return false;
  }
  return owl::TWindow::CanClose();
}

void SettingsDialog::OnHelp() {
  IZELHostApplication* app = GetHostApplication();
  if (!app) return;
  ORV::String topic(L"bp_analysissetup");
  ORV::String file(L"PressoraHelp");
  app->ShowHelpTopic(topic.Rep(), file.Rep());
}

}  // namespace Pressora
