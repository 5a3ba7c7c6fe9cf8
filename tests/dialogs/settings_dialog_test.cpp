// The Settings dialog driven by script over a synthetic recording: the period's reading and
// forms, every validation message, control states per pressure type, the refusals on OK (the
// warning note, no source channel, the ECG channel equal to the source), the table-column reset
// when the pressure type changes, and the Settings command's OK and Cancel effects.
#include <cmath>
#include <functional>
#include <limits>
#include <cwchar>

#include "dialogs/settings_dialog.h"
#include "chancalc/table.h"
#include "document/chancalc/chancalc.h"
#include "foundation/streams.h"
#include "dialogs_support.h"
#include "hostapp.h"

namespace dialogstest {
namespace {

using Pressora::SettingsDialog;
namespace pa = pl::automation;
using D = SettingsDialog;

// The first letter after the number decides the unit: m or M means milliseconds, another letter or
// none means seconds. No range is applied here, so a negative period passes through and is left to
// the dialog's check.
TEST(SettingsPeriod, TextsAreReadAsSecondsOrMillisecondsByTheirFirstLetter) {
  // "2 min" gives 2 / 1000 = 0.002, because the rest of the word after the m is not looked at. A
  // text without a number reads as 0.
  const struct {
    const wchar_t* text;
    double seconds;
  } cases[] = {
      {L"20", 20.0},     {L"20 ms", 0.02}, {L"20ms", 0.02},  {L"20 s", 20.0},  {L"2 min", 0.002},
      {L"2 M", 0.002},   {L"1e-3", 0.001}, {L"0.5", 0.5},    {L"abc", 0.0},    {L"-3 ms", -0.003},
  };
  for (const auto& c : cases) EXPECT_DOUBLE_EQ(D::ParsePeriod(c.text), c.seconds) << std::wstring(c.text);
}

// Periods are rounded to steps of 0.1 ms. 0.00001 s is a tenth of a step and becomes 0; 0.12344 s
// is 1234.4 steps and becomes 1234, which is 0.1234 s. Half a second is still written in
// milliseconds, 20 s in seconds.
TEST(SettingsPeriod, FormsAndRounding) {
  EXPECT_EQ(std::wstring(D::FormatPeriod(D::RoundPeriod(0.00001)).c_str()), L"0 ms");
  EXPECT_EQ(std::wstring(D::FormatPeriod(0.5).c_str()), L"500 ms");
  EXPECT_EQ(std::wstring(D::FormatPeriod(0.02).c_str()), L"20 ms");
  EXPECT_EQ(std::wstring(D::FormatPeriod(20).c_str()), L"20 s");
  EXPECT_DOUBLE_EQ(D::RoundPeriod(0.12344), 0.1234);
  // The longest period allowed is 100,000,000 steps, which still fits a 32-bit integer and comes
  // back unchanged.
  EXPECT_DOUBLE_EQ(D::RoundPeriod(10000), 10000);
}

// Run gives the dialog a copy of the document's settings and plays a script on it, so a test
// prepares the document first, checks the live controls in the script and reads the edited copy
// afterwards. The error marks are named by control id: 1054 peak height, 1056 cycles, 1058 fit
// end, 1059 period, 1060 notch height.
class SettingsDialogTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    ASSERT_NE(OpenSynthetic(), nullptr);
    // Needs the open recording. It fills in what the settings know of the source channel, such as
    // the full-scale range that limits the peak height.
    doc_->Settings().ReadChannelInfo(doc_->GetDataDocument());
  }
  // Runs the dialog over the document's settings; `script` sees the dialog object and its window
  // and must end it. Answers the dialog's result; the edited copy is left in `edited`.
  int Run(const std::function<void(SettingsDialog&, HWND)>& script, BPSettings* edited = nullptr) {
    SettingsDialog dialog(nullptr);
    dialog.SetDocument(doc_);
    // The dialog edits its own copy. Run does not write it back, so the document keeps its
    // settings even when the dialog ends with OK.
    dialog.Settings() = doc_->Settings();
    // Queued before Execute, which returns only when the script has ended the dialog. The title
    // keeps this answer apart from one pushed for the warning note, which has another title.
    pa::PushDialogAnswer([&](HWND h) { script(dialog, h); }, L"Pressora Settings");
    const int result = dialog.Execute();
    // Taken after Cancel as well as OK, so a test can see what the controls had written into the
    // copy.
    if (edited) *edited = dialog.Settings();
    return result;
  }
  // The mark is dereferenced unchecked, so the id must be that of an error mark.
  static std::wstring Message(SettingsDialog& d, int mark) { return d.ErrorMark(mark)->text.c_str(); }
  // IsWindowVisible also asks the parents, unlike the helper Visible, which reads the control's
  // own style bit.
  static bool Shown(HWND h, int mark) { return IsWindowVisible(GetDlgItem(h, mark)) != 0; }
  std::vector<std::wstring> BoxTexts() {
    std::vector<std::wstring> out;
    for (auto& b : host_.app().MessageBoxes()) out.push_back(b.text);
    return out;
  }
};

TEST_F(SettingsDialogTest, OpensWithTheDocumentsSettingsInItsControls) {
  // A reference into the document: the values must be set before Run, which copies them when it
  // starts.
  BPSettings& s = doc_->Settings();
  s.minPeakHeight = 20.0;
  s.minPeakPeriod = 0.25;
  s.numToAvg = 3;
  s.tauFitEnd = 5.0;
  EXPECT_EQ(Run([](SettingsDialog&, HWND h) {
              EXPECT_EQ(Text(h, D::kSourceList), L"LVP");
              EXPECT_EQ(Text(h, D::kPeakHeight), L"20");
              EXPECT_EQ(Text(h, D::kPeriod), L"250 ms");
              EXPECT_EQ(Text(h, D::kCycles), L"3");
              EXPECT_EQ(Text(h, D::kFitEnd), L"5");
              EXPECT_EQ(Text(h, D::kUnits), L"mmHg");
              EXPECT_EQ(Text(h, D::kFitUnits), L"mmHg change from EDP");
              EXPECT_TRUE(Checked(h, D::kVentricular));
              EXPECT_TRUE(Checked(h, D::kWholeChannel));
              for (int mark : {1054, 1056, 1058, 1059, 1060}) EXPECT_FALSE(Shown(h, mark)) << mark;
              SendMessageW(GetDlgItem(h, D::kSourceList), CB_GETCOUNT, 0, 0);
              EXPECT_EQ(SendMessageW(GetDlgItem(h, D::kEcgList), CB_GETCOUNT, 0, 0), 4);
              pa::PressButton(h, IDCANCEL);
            }),
            IDCANCEL);
}

// The range a minimum peak height out of range is told is the range the edit takes: both of its
// numbers are taken as typed (the lower end of the range itself is not), and the next number of
// the message's six digits beyond either is refused.
TEST_F(SettingsDialogTest, ThePeakHeightsRangeMessageNamesNumbersThatAreTaken) {
  Run([&](SettingsDialog& d, HWND h) {
    // Zero lies below the range, so this brings up the message whose numbers are read back.
    SetDlgItemTextW(h, D::kPeakHeight, L"0");
    pa::RunUntilIdle();
    const std::wstring message = Message(d, 1054);
    double lo = 0, hi = 0;
    wchar_t units[16] = {};
    // The width 15 leaves room for the terminator in units[16]. The conversion stops at white
    // space only, so the sentence's full stop stays with the unit.
    ASSERT_EQ(std::swscanf(message.c_str(), L"Value must be in the range %lf to %lf %15ls", &lo, &hi, units), 3) << message;
    EXPECT_EQ(std::wstring(units), L"mmHg.");
    EXPECT_EQ(lo, 1.00001e-9) << message;
    // Six significant digits each, as the message writes them.
    auto next = [](double v, int direction) {
      // One unit in the sixth significant digit. For 1.00001e-9 the exponent is -9 and the step
      // 1e-14, so the next number down is 1e-9, the excluded lower end. The value must be positive
      // for the logarithm.
      return v + direction * std::pow(10.0, std::floor(std::log10(v)) - 5);
    };
    const struct {
      double value;
      bool taken;
    } cases[] = {{lo, true}, {hi, true}, {next(lo, -1), false}, {next(hi, +1), false}};
    for (const auto& c : cases) {
      // Written with the six digits the message uses, so the edit gets the number just as a user
      // would copy it.
      SetDlgItemTextW(h, D::kPeakHeight, ORV::DoubleToString(c.value, 6).c_str());
      pa::RunUntilIdle();
      EXPECT_EQ(Shown(h, 1054), !c.taken) << c.value << " in " << message;
    }
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_F(SettingsDialogTest, EveryValidationMessageVerbatim) {
  const double range = doc_->Settings().fullScaleRange;
  // The upper end is the channel's own range, known only once the recording is open, so the text
  // is put together here.
  const std::wstring peakMessage =
      L"Value must be in the range 1.00001e-09 to " + ORV::DoubleToString(range, 6) + L" mmHg.";
  // Valid texts follow invalid ones for the same edit, which shows that a mark goes away again.
  // "12x" is refused as a fit end, while letters after a period are read as its unit.
  const struct {
    int edit, mark;
    const wchar_t* text;
    std::wstring message;  // empty: valid
  } cases[] = {
      {D::kPeakHeight, 1054, L"0", peakMessage},
      {D::kPeakHeight, 1054, L"-5", peakMessage},
      {D::kPeakHeight, 1054, L"20", L""},
      {D::kPeriod, 1059, L"-1", L"Value must be in the range 0 to 10000."},
      {D::kPeriod, 1059, L"10000.1", L"Value must be in the range 0 to 10000."},
      {D::kPeriod, 1059, L"10000", L""},
      {D::kPeriod, 1059, L"20 ms", L""},
      {D::kCycles, 1056, L"0", L"Value must be in the range 1 to 1000."},
      {D::kCycles, 1056, L"1001", L"Value must be in the range 1 to 1000."},
      {D::kCycles, 1056, L"1", L""},
      {D::kCycles, 1056, L"1000", L""},
      {D::kFitEnd, 1058, L"-10000.5", L"Value must be in the range -10000 to 10000."},
      {D::kFitEnd, 1058, L"12x", L"Value must be in the range -10000 to 10000."},
      {D::kFitEnd, 1058, L"-10000", L""},
  };
  Run([&](SettingsDialog& d, HWND h) {
    for (const auto& c : cases) {
      SetDlgItemTextW(h, c.edit, c.text);
      pa::RunUntilIdle();
      EXPECT_EQ(Message(d, c.mark), c.message) << std::wstring(c.text);
      EXPECT_EQ(Shown(h, c.mark), !c.message.empty()) << std::wstring(c.text);
      if (!c.message.empty()) {
        EXPECT_EQ(std::wstring(d.ErrorMark(c.mark)->title.c_str()), L"Value not in range");
      }
      // The mark's window text carries the message for automation.
      EXPECT_EQ(pa::ControlText(GetDlgItem(h, c.mark)), c.message) << std::wstring(c.text);
      // Without SS_NOTIFY a static control lets the mouse through to its parent, and pointing at
      // the mark could not open its balloon.
      EXPECT_NE(GetWindowLongPtrW(GetDlgItem(h, c.mark), GWL_STYLE) & SS_NOTIFY, 0);
    }
    // Cycles typed as 1.5: the edit takes digits only, so the text is set straight.
    SetWindowTextW(GetDlgItem(h, D::kCycles), L"1.5");
    pa::RunUntilIdle();
    // The text is refused as a whole; it is not cut down to the valid 1.
    EXPECT_EQ(Message(d, 1056), L"Value must be in the range 1 to 1000.");
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_F(SettingsDialogTest, NotchHeightIsArterialAndKeepsItsLastValidValue) {
  doc_->Settings().pressureType = 1;
  BPSettings edited;
  Run(
      [&](SettingsDialog& d, HWND h) {
        EXPECT_TRUE(Visible(h, D::kNotch));
        EXPECT_TRUE(pa::SetEditText(h, D::kNotch, L"100"));
        // Typed in percent, stored as a fraction: 100 becomes 1.0.
        EXPECT_DOUBLE_EQ(d.Settings().dicroticNotch, 1.0);
        EXPECT_TRUE(pa::SetEditText(h, D::kNotch, L"100.1"));
        EXPECT_EQ(Message(d, 1060), L"Value must be in the range 0 to 100 %.");
        // The refused 100.1 does not reach the settings. The period behaves differently: there an
        // invalid number is stored as typed.
        EXPECT_DOUBLE_EQ(d.Settings().dicroticNotch, 1.0);
        pa::PressButton(h, IDCANCEL);
      },
      &edited);
}

TEST_F(SettingsDialogTest, ControlStatesFollowThePressureType) {
  // Starts with the ECG method, so its list and the triggers are enabled and the later switches
  // have something to change.
  doc_->Settings().edpFromEcg = true;
  doc_->Settings().ecgChannel = 1;
  Run([](SettingsDialog&, HWND h) {
    const int ventricularOnly[] = {D::kEcgList, D::kTriggerMax, D::kTriggerMin, D::kEdpFromPressure, D::kEdpFromEcg,
                                   D::kTauWithB, D::kFitEnd, D::kTauWithoutB, D::kFitUnits, D::kFitLabel,
                                   D::kEdpGroup, D::kTauGroup};
    const int arterialOnly[] = {D::kNotch, D::kNotchLabel, D::kNotchUnits, D::kNotchGroup};
    for (int id : ventricularOnly) EXPECT_TRUE(Visible(h, id)) << id;
    for (int id : arterialOnly) EXPECT_FALSE(Visible(h, id)) << id;
    EXPECT_TRUE(Checked(h, D::kEdpFromEcg));
    EXPECT_TRUE(Enabled(h, D::kEcgList));
    EXPECT_TRUE(Enabled(h, D::kTriggerMax));
    // Pressure method: the ECG list and the trigger are disabled.
    pa::SetChecked(h, D::kEdpFromPressure, true);
    EXPECT_FALSE(Enabled(h, D::kEcgList));
    EXPECT_FALSE(Enabled(h, D::kTriggerMin));
    // The ECG method is chosen again so that the change to arterial meets it checked.
    pa::SetChecked(h, D::kEdpFromEcg, true);
    // Arterial with the ECG method checked: the pressure method is checked instead.
    pa::SetChecked(h, D::kArterial, true);
    for (int id : ventricularOnly) EXPECT_FALSE(Visible(h, id)) << id;
    for (int id : arterialOnly) EXPECT_TRUE(Visible(h, id)) << id;
    EXPECT_TRUE(Enabled(h, D::kNotch));
    EXPECT_TRUE(Checked(h, D::kEdpFromPressure));
    EXPECT_FALSE(Checked(h, D::kEdpFromEcg));
    // Back to ventricular: the pressure method stays.
    pa::SetChecked(h, D::kVentricular, true);
    // The earlier ECG choice is not remembered across the two changes of type, so its list stays
    // disabled too.
    EXPECT_TRUE(Checked(h, D::kEdpFromPressure));
    EXPECT_FALSE(Enabled(h, D::kEcgList));
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_F(SettingsDialogTest, InvalidValuesOnOkShowTheWarningNoteAndKeepTheDialogOpen) {
  std::vector<std::wstring> texts;
  const int result = Run([&](SettingsDialog&, HWND h) {
    pa::SetEditText(h, D::kCycles, L"0");
    // Must be queued before OK is pressed: the note opens while that press is being handled, and
    // the script goes on only after the note is closed.
    pa::PushDialogAnswer(
        [&](HWND note) {
          // Walks the note's child windows in order and collects their texts, so the test needs
          // none of their ids.
          for (HWND c = GetWindow(note, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT)) texts.push_back(pa::ControlText(c));
          pa::PressButton(note, IDOK);
        },
        L"Pressora");
    pa::PressButton(h, IDOK);
    EXPECT_TRUE(IsWindow(h)) << "still open";
    // With the value corrected, the same dialog accepts OK. No second answer is queued, as no note
    // is expected this time.
    pa::SetEditText(h, D::kCycles, L"2");
    pa::PressButton(h, IDOK);
  });
  EXPECT_EQ(result, IDOK);
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"One or more settings are invalid and need correcting."),
            texts.end());
  EXPECT_NE(std::find(texts.begin(), texts.end(), L"Please correct these settings before continuing."), texts.end());
}

TEST_F(SettingsDialogTest, OkWithoutASourceChannelIsRefusedNamingTheField) {
  BPSettings edited;
  const int result = Run(
      [&](SettingsDialog&, HWND h) {
        // CB_SETCURSEL with -1 clears the selection, and a selection set by message sends no
        // CBN_SELCHANGE. The dialog therefore meets the empty list only when OK is pressed.
        SendMessageW(GetDlgItem(h, D::kSourceList), CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
        pa::PressButton(h, IDOK);
        EXPECT_TRUE(IsWindow(h));
        pa::PressButton(h, IDCANCEL);
      },
      &edited);
  EXPECT_EQ(result, IDCANCEL);
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{
                            L"No source channel is selected. Please choose a channel in the Channel field."});
  EXPECT_EQ(doc_->Settings().sourceChannel, 0);
}

TEST_F(SettingsDialogTest, OkWithTheEcgOnTheSourceChannelIsRefused) {
  Run([&](SettingsDialog&, HWND h) {
    // The ECG channel matters only under this method, so it is checked before the two channels are
    // made equal.
    pa::SetChecked(h, D::kEdpFromEcg, true);
    pa::SelectItemText(h, D::kEcgList, L"LVP");
    pa::PressButton(h, IDOK);
    EXPECT_TRUE(IsWindow(h));
    // Another channel lifts the refusal: the second OK ends the dialog, and the list below holds
    // one message only.
    pa::SelectItemText(h, D::kEcgList, L"ECG");
    pa::PressButton(h, IDOK);
  });
  EXPECT_EQ(BoxTexts(), std::vector<std::wstring>{L"The channel selected for the ECG signal must\nnot be the same as "
                                                   L"the data source channel."});
}

TEST_F(SettingsDialogTest, AnOutOfRangePeriodIsNeverConvertedToItsStep) {
  // A period far beyond the 0.1 ms steps' integer range: checked first, kept as typed, and
  // refused; the sanitizer would stop a conversion of it.
  BPSettings edited;
  Run(
      [&](SettingsDialog& d, HWND h) {
        // 300000 s would be 3,000,000,000 steps of 0.1 ms, more than a 32-bit integer holds. NaN
        // compares false with both ends of the range and must still be refused.
        for (const wchar_t* text : {L"1e300", L"-1e300", L"300000", L"nan"}) {
          EXPECT_TRUE(pa::SetEditText(h, D::kPeriod, text));
          EXPECT_EQ(Message(d, 1059), L"Value must be in the range 0 to 10000.") << std::wstring(text);
        }
        EXPECT_TRUE(pa::SetEditText(h, D::kPeriod, L"300000"));
        // The settings take the number although it is out of range; the mark, not the stored
        // value, tells that it is invalid.
        EXPECT_DOUBLE_EQ(d.Settings().minPeakPeriod, 300000.0);
        // Leaving the edit leaves an invalid text as typed.
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(D::kPeriod, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(h, D::kPeriod)));
        EXPECT_EQ(Text(h, D::kPeriod), L"300000");
        EXPECT_TRUE(pa::SetEditText(h, D::kPeriod, L"0.5"));
        // The script does not move the focus, so the notification for leaving the edit is sent by
        // hand. A valid text is then rewritten in its standard form: 0.5 becomes "500 ms".
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(D::kPeriod, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(h, D::kPeriod)));
        EXPECT_EQ(Text(h, D::kPeriod), L"500 ms");
        EXPECT_TRUE(pa::SetEditText(h, D::kPeriod, L"0.00001"));
        SendMessageW(h, WM_COMMAND, MAKEWPARAM(D::kPeriod, EN_KILLFOCUS), reinterpret_cast<LPARAM>(GetDlgItem(h, D::kPeriod)));
        EXPECT_EQ(Text(h, D::kPeriod), L"0 ms");
        // The rounding reaches the stored value as well as the text: a tenth of a step is kept as
        // 0.
        EXPECT_DOUBLE_EQ(d.Settings().minPeakPeriod, 0.0);
        pa::PressButton(h, IDCANCEL);
      },
      &edited);
}

TEST_F(SettingsDialogTest, ThePressureTypeChangeResetsTheTableColumnsOnlyWhenItChanges) {
  BPSettings& s = doc_->Settings();
  // The columns, the summary and the following of the latest row are set to values a reset would
  // change, so it can be told whether one took place.
  for (bool& c : s.tableColumns) c = false;
  s.showSummary = false;
  s.followLatestRow = true;
  BPSettings edited;
  // There and back before OK: nothing changes.
  Run(
      [](SettingsDialog&, HWND h) {
        pa::SetChecked(h, D::kArterial, true);
        pa::SetChecked(h, D::kVentricular, true);
        pa::PressButton(h, IDOK);
      },
      &edited);
  // The type at OK is compared with the type at opening. Resetting on each click would have lost
  // the user's columns here.
  for (bool c : edited.tableColumns) EXPECT_FALSE(c);
  EXPECT_TRUE(edited.followLatestRow);
  // To arterial: the arterial defaults.
  Run(
      [](SettingsDialog&, HWND h) {
        pa::SetChecked(h, D::kArterial, true);
        pa::PressButton(h, IDOK);
      },
      &edited);
  // Run left the document untouched, so this second dialog also started from ventricular with all
  // columns off.
  EXPECT_EQ(edited.pressureType, 1);
  for (int column = 1; column <= 15; ++column) {
    // Columns count from 1 and the array from 0, so column 7 is tableColumns[6]. These four stay
    // off for arterial pressure and the other eleven are switched on.
    const bool ventricularOnly = column == 7 || column == 12 || column == 13 || column == 15;
    EXPECT_EQ(edited.tableColumns[column - 1], !ventricularOnly) << column;
  }
  EXPECT_FALSE(edited.followLatestRow);
  EXPECT_TRUE(edited.showSummary);
}

TEST_F(SettingsDialogTest, TheCommandAppliesTheCopyOnOkAndReanalyses) {
  EXPECT_EQ(doc_->Settings().pressureType, 0);
  // The command creates its own dialog, so the answer is queued directly and Run is not used.
  pa::PushDialogAnswer(
      [](HWND h) {
        pa::SetChecked(h, D::kArterial, true);
        pa::SetEditText(h, D::kPeakHeight, L"15");
        pa::PressButton(h, IDOK);
      },
      L"Pressora Settings");
  EXPECT_EQ(Invoke(2), S_OK);
  const BPSettings& s = doc_->Settings();
  EXPECT_EQ(s.pressureType, 1);
  // The height is stored in base units; multiplied by unitScale it is the 15 that was typed.
  EXPECT_DOUBLE_EQ(s.minPeakHeight * s.unitScale, 15.0);
  EXPECT_TRUE(s.regionValid) << "analysed";
  EXPECT_GE(doc_->detector->CycleCount(), 8u);
  EXPECT_TRUE(doc_->persist.dirty);
}

TEST_F(SettingsDialogTest, TheCommandEndedWithCancelChangesNothing) {
  // Makes a change before cancelling, so the checks below show that it was dropped: the type is
  // unchanged, no region was analysed and the document is not marked as modified.
  pa::PushDialogAnswer(
      [](HWND h) {
        pa::SetChecked(h, D::kArterial, true);
        pa::PressButton(h, IDCANCEL);
      },
      L"Pressora Settings");
  EXPECT_EQ(Invoke(2), S_OK);
  EXPECT_EQ(doc_->Settings().pressureType, 0);
  EXPECT_FALSE(doc_->Settings().regionValid);
  EXPECT_FALSE(doc_->persist.dirty);
}

// A channel shown in other units than it is stored in: values of 0.005 to 0.065 base units,
// shown 1000 times larger (5 to 65 mV).
class ScaledChannelSettingsTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    auto rec = quellmar::RecordingDocument::Create(&host_.framework(), L"scaled");
    quellmar::ChannelSpec spec;
    spec.title = L"Pressure";
    spec.unit = L"mV";
    spec.display_scale = 1000.0;
    rec->AddChannel(spec);
    quellmar::RecordSpec record;
    record.sample_interval_s = 0.001;
    record.channels.assign(1, std::vector<float>(4000, 0.005f));
    // A square wave with a period of 800 samples, high for the first 300, gives five pulses in
    // 4000 samples. Its span is 0.065 - 0.005 = 0.06 base units, the full-scale range expected
    // below.
    for (size_t i = 0; i < record.channels[0].size(); ++i)
      if (i % 800 < 300) record.channels[0][i] = 0.065f;
    rec->AppendRecord(std::move(record));
    ASSERT_NE(Open(rec), nullptr);
    // Channel and record are chosen before ReadChannelInfo, so that it reads the range and unit
    // scale of this channel.
    doc_->Settings().sourceChannel = 0;
    doc_->Settings().currentRecord = 0;
    doc_->Settings().ReadChannelInfo(doc_->GetDataDocument());
  }
};

TEST_F(ScaledChannelSettingsTest, TheHeightIsCheckedInTheUnitsTheEditShowsWhileTyping) {
  ASSERT_DOUBLE_EQ(doc_->Settings().unitScale, 1000.0);
  // The samples are floats, so their span is only close to 0.06.
  ASSERT_NEAR(doc_->Settings().fullScaleRange, 0.06, 1e-6);
  doc_->Settings().minPeakHeight = 0.02;  // 20 mV
  // Set up by hand in the same order as in the other fixture's Run, which this class does not
  // inherit.
  SettingsDialog dialog(nullptr);
  dialog.SetDocument(doc_);
  dialog.Settings() = doc_->Settings();
  pa::PushDialogAnswer(
      [&](HWND h) {
        pa::RunUntilIdle();
        EXPECT_EQ(Text(h, D::kPeakHeight), L"20");
        // The range is held in base units and shown times 1000, so its lower number 1.00001e-9
        // reads 1.00001e-06. As floats, 0.065 - 0.005 falls just short of 0.06, about 59.999998
        // mV; 60 would be too much, and the largest six-digit number taken is 59.9999. The last
        // text is valid because OK follows.
        const struct {
          const wchar_t* text;
          bool marked;
        } cases[] = {{L"20", false}, {L"59", false}, {L"61", true}, {L"0", true},
                     {L"59.9999", false}, {L"1.00001e-06", false}, {L"35", false}};
        for (const auto& c : cases) {
          pa::SetEditText(h, D::kPeakHeight, c.text);
          pa::RunUntilIdle();
          EXPECT_EQ(IsWindowVisible(GetDlgItem(h, 1054)) != 0, c.marked) << std::wstring(c.text);
          EXPECT_EQ(std::wstring(dialog.ErrorMark(1054)->text.c_str()),
                    c.marked ? std::wstring(L"Value must be in the range 1.00001e-06 to 59.9999 mV.") : std::wstring())
              << std::wstring(c.text);
        }
        // OK agrees with the mark: 35 mV is taken, as 0.035 base units.
        pa::PressButton(h, IDOK);
      },
      L"Pressora Settings");
  EXPECT_EQ(dialog.Execute(), IDOK);
  EXPECT_NEAR(dialog.Settings().minPeakHeight, 0.035, 1e-9);
}

// The parameter is the display DPI. It also goes into the picture names, so the two runs do not
// overwrite each other.
class SettingsCapture : public SettingsDialogTest, public ::testing::WithParamInterface<int> {};

// A stored height beyond the new source channel's whole range (the ECG channel spans 0 to 1) is
// marked, and the mark says why: pointing at it opens the balloon with the title and the range.
TEST_P(SettingsCapture, AHeightBeyondTheChannelsRangeIsMarkedAndPointingAtTheMarkSaysWhy) {
  const int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  doc_->Settings().minPeakHeight = 20.0;
  doc_->Settings().currentRecord = 0;  // as the Settings command sets it
  Run([&](SettingsDialog& d, HWND h) {
    // Choosing another source checks the height again against the new channel's range, though its
    // text has not been edited.
    pa::SelectItemText(h, D::kSourceList, L"ECG");
    pa::RunUntilIdle();
    EXPECT_EQ(Text(h, D::kPeakHeight), L"20");
    ASSERT_TRUE(Shown(h, 1054));
    EXPECT_EQ(Message(d, 1054), L"Value must be in the range 1.00001e-09 to 1 mmHg.");
    HWND mark = GetDlgItem(h, 1054);
    RECT icon{};
    GetWindowRect(mark, &icon);
    pa::MouseMove(POINT{(icon.left + icon.right) / 2, (icon.top + icon.bottom) / 2});
    pa::RunUntilIdle();
    HWND balloon = nullptr;
    // The balloon is a top-level window of its own and not a child of the dialog, so it is looked
    // for by its class name.
    for (HWND w : pa::TopLevelWindows()) {
      wchar_t cls[64] = {};
      GetClassNameW(w, cls, 64);
      if (std::wstring(cls) == L"XPBalloonHelp") balloon = w;
    }
    ASSERT_NE(balloon, nullptr) << "a balloon over the mark";
    EXPECT_EQ(pa::ControlText(balloon), L"Value not in range");
    RECT b{};
    GetWindowRect(balloon, &b);
    EXPECT_GT(b.right - b.left, 2 * (icon.right - icon.left)) << "room for the message";
    Keep(h, "settings_height_mark" + std::to_string(dpi));
    Keep(balloon, "settings_height_balloon" + std::to_string(dpi));
    pa::MouseMove(POINT{icon.right + 40, icon.bottom + 40});  // off the mark: the balloon goes
    pa::RunUntilIdle();
    // The balloon must be destroyed, not just hidden.
    EXPECT_FALSE(IsWindow(balloon));
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_P(SettingsCapture, BothPressureTypes) {
  const int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  for (int type : {0, 1}) {
    doc_->Settings().pressureType = type;
    Run([&](SettingsDialog&, HWND h) {
      pa::SetEditText(h, D::kCycles, L"0");  // one error mark shown
      pa::RunUntilIdle();
      // Gives names such as settings_ventricular96 and settings_arterial144.
      Keep(h, std::string("settings_") + (type ? "arterial" : "ventricular") + std::to_string(dpi));
      if (type == 0) {
        // The fit range's units label holds its whole text on its one line (at 144 DPI the
        // template's width wrapped "EDP" out of sight).
        HWND label = GetDlgItem(h, D::kFitUnits);
        wchar_t text[128] = {};
        const int n = GetWindowTextW(label, text, 128);
        ASSERT_GT(n, 0);
        EXPECT_NE(std::wstring(text).find(L"EDP"), std::wstring::npos);
        HDC dc = GetDC(label);
        // A fresh device context holds the system font. The label's own font has to be selected,
        // or the width measured would not be that of the text on screen.
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HGDIOBJ>(SendMessageW(label, WM_GETFONT, 0, 0)));
        SIZE size{};
        GetTextExtentPoint32W(dc, text, n, &size);
        // The old font goes back in before the context is released, so the label's font is not
        // left selected in it.
        SelectObject(dc, old);
        ReleaseDC(label, dc);
        RECT client{};
        GetClientRect(label, &client);
        // A client rectangle starts at 0, so its right edge is the width available to the text.
        EXPECT_GE(client.right, size.cx) << "at " << dpi << " DPI";
      }
      pa::PressButton(h, IDCANCEL);
    });
  }
  // The warning note is opened by itself; it needs no settings dialog behind it.
  Pressora::SettingsWarningDlg note(nullptr);
  pa::PushDialogAnswer([&](HWND h) {
    Keep(h, "settings_warning" + std::to_string(dpi));
    pa::PressButton(h, IDOK);
  });
  note.Execute();
}

INSTANTIATE_TEST_SUITE_P(Dpi, SettingsCapture, ::testing::Values(96, 144));

}  // namespace
}  // namespace dialogstest

namespace dialogstest {
namespace {

class PreviewSelection : public Fixture {};

TEST_F(PreviewSelection, ASelectionGivesItsEndsAndTheCompressionStepOfItsSpan) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  IKymarDocument* host = doc_->GetKymarDocument();
  // A span of 400 samples gives 1.0 exactly, while 401 gives 1.0025 and moves up to 2. The last
  // case, 4400 / 400 = 11, skips 10 and takes 20.
  const struct {
    LONG start, end;
    double compression;  // first of 1, 2, 5, 10, ... not below (end - start) / 400
  } cases[] = {{0, 400, 1.0}, {0, 401, 2.0}, {100, 2100, 5.0}, {0, 8000, 20.0}, {1000, 5400, 20.0}};
  for (const auto& c : cases) {
    IKymarSelection* selection = nullptr;
    ASSERT_EQ(host->GetSelection(&selection), S_OK);
    selection->SetSelection(0, KymarRecordPosition{c.start, 0}, KymarRecordPosition{c.end, 0});
    // GetSelection handed out a reference, which is given back here. The selection itself stays
    // with the document, where the call below finds it.
    selection->Release();
    // Starts at a value no record has, so an output left unwritten is noticed.
    int32_t record = -1;
    int64_t start = 0, end = 0;
    double compression = 0;
    Pressora::GetSelectionForSettingsPreview(host, &record, &start, &end, &compression);
    EXPECT_EQ(record, 0);
    EXPECT_DOUBLE_EQ(compression, c.compression) << c.start << ".." << c.end;
    // Record positions packed as 64-bit values: record 0 in the high half, the sample low.
    EXPECT_EQ(start, static_cast<int64_t>(c.start));
    EXPECT_EQ(end, static_cast<int64_t>(c.end));
  }
}

TEST_F(PreviewSelection, WithoutASelectionTheViewsRangeAndCompression) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  IKymarDocument* host = doc_->GetKymarDocument();
  int32_t record = -1;
  int64_t start = 0, end = 0;
  double compression = 0;
  Pressora::GetSelectionForSettingsPreview(host, &record, &start, &end, &compression);
  // The expected values come from the host's own view, so the test does not depend on the size or
  // zoom the view opens with.
  IKymarViewPosition* view = nullptr;
  ASSERT_EQ(host->GetViewPosition(0, &view), S_OK);
  double shown = 0;
  view->GetCompression(&shown);
  KymarDataPos a = 0, b = 0;
  view->GetShownRange(&a, &b);
  view->Release();
  EXPECT_EQ(record, 0);
  // A compression below -0.5 is not taken as a usable value, and 1.0 is expected in its place.
  EXPECT_DOUBLE_EQ(compression, shown >= -0.5 ? shown : 1.0);
  KymarRecordPosition first{};
  ASSERT_EQ(doc_->GetDataDocument()->ToRecordPosition(a, &first), S_OK);
  // The cast to an unsigned 32-bit value keeps a sample's sign from spreading into the record's
  // half. Record 1, sample 5 would pack to 4294967301.
  EXPECT_EQ(start, (static_cast<int64_t>(first.record) << 32) | static_cast<uint32_t>(first.sample));
}

}  // namespace
}  // namespace dialogstest

namespace dialogstest {
namespace {

// The module registered whole (its calculation classes too), as the host loads it.
class SettingsWithCalculations : public SettingsDialogTest {
 protected:
  // The qualified name picks the module host's own Prepare, whatever a fixture in between does in
  // its override.
  void Prepare() override { testsupport::ModuleHost::Prepare(); }
};

TEST_F(SettingsWithCalculations, AChannelCarryingAPressoraCalculationCannotBeASource) {
  auto* s = new Pressora::ChanCalcSettings;
  // The test holds its own reference while the calculation is attached and drops it afterwards;
  // from then on it must not use the pointer.
  s->AddRef();
  const LONG calc = recording_->AddChannel({L"Calc", L""});
  ASSERT_TRUE(SUCCEEDED(recording_->calculations().Set(calc, Pressora::ChanCalcClassId(), s)));
  s->Release();
  BPSettings edited;
  Run(
      [&](SettingsDialog& d, HWND h) {
        // The new channel's number is also used as its place in the list, so the list has to be
        // long enough to contain it.
        ASSERT_GT(SendMessageW(GetDlgItem(h, D::kSourceList), CB_GETCOUNT, 0, 0), calc);
        EXPECT_TRUE(pa::SelectItem(GetDlgItem(h, D::kSourceList), calc));
        EXPECT_EQ(Text(h, D::kSourceList), L"LVP") << "back to the stored channel";
        EXPECT_EQ(d.Settings().sourceChannel, 0);
        pa::SetChecked(h, D::kEdpFromEcg, true);
        EXPECT_TRUE(pa::SelectItem(GetDlgItem(h, D::kEcgList), calc));
        // The ECG list also returns to the choice it had, its first entry.
        EXPECT_EQ(SendMessageW(GetDlgItem(h, D::kEcgList), CB_GETCURSEL, 0, 0), 0);
        pa::PressButton(h, IDCANCEL);
      },
      &edited);
  // Two separate messages, in the order of the two attempts; the undone selections themselves add
  // no further box.
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::wstring>{L"A Pressora channel calculation depends on that channel, so it can not be used "
                                       L"as the pressure source.",
                                       L"A Pressora channel calculation depends on that channel, so it can not be used "
                                       L"as the ECG source."}));
}

}  // namespace
}  // namespace dialogstest

namespace dialogstest {
namespace {

TEST_F(SettingsDialogTest, HelpShowsTheSettingsTopic) {
  Run([](SettingsDialog&, HWND h) {
    pa::PressButton(h, 9);
    // Asking for help does not end the dialog, so the script still has to.
    pa::PressButton(h, IDCANCEL);
  });
  auto help = host_.app().HelpTopics();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].topic, L"bp_analysissetup");
  EXPECT_EQ(help[0].file, L"PressoraHelp");
}

}  // namespace
}  // namespace dialogstest
