// The channel-calculation dialog: the measurement lists per pressure type, the units label,
// auto scale, the decimal places' spin and refusal, values the user did not edit kept exactly,
// and equal ends of a manual scale refused while an inverted range is allowed.
#include "dialogs/chancalc_dialog.h"
#include "dialogs_support.h"
#include "foundation/streams.h"

namespace dialogstest {
namespace {

using Pressora::ChanCalcDialog;
using Pressora::ChanCalcSettings;
namespace pa = pl::automation;
using C = ChanCalcDialog;

// Tests edit a local ChanCalcSettings through Run, which queues a script as the answer to the
// dialog and then opens it. The script works on the live window and has to end it with OK or
// Cancel; the settings and the recorded message boxes are checked after Run has returned.
class ChanCalcDialogTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    ASSERT_NE(OpenSynthetic(), nullptr);
  }
  // Runs the dialog on `settings` for a document of `pressureType`.
  bool Run(ChanCalcSettings& settings, int pressureType, const std::function<void(HWND)>& script) {
    // A copy, so the pressure type chosen here reaches the dialog without changing the document's
    // own settings.
    BPSettings s = doc_->Settings();
    s.pressureType = pressureType;
    // Queued before the dialog opens, because RunChanCalcDialog comes back only after the dialog
    // has ended. Capturing by reference is sound as both calls happen inside this frame.
    pa::PushDialogAnswer([&](HWND h) {
      WCHAR caption[64] = {};
      GetWindowTextW(h, caption, 64);
      EXPECT_STREQ(caption, L"Pressora - From Channel 1");
      script(h);
    });
    return Pressora::RunChanCalcDialog(nullptr, settings, s, static_cast<IKymarDocument*>(recording_.get()));
  }
  std::vector<std::wstring> Boxes() {
    std::vector<std::wstring> out;
    for (auto& b : host_.app().MessageBoxes()) out.push_back(b.caption + L": " + b.text);
    return out;
  }
};

TEST_F(ChanCalcDialogTest, ListsTheMeasurementsOfThePressureTypeAndTheirUnits) {
  ChanCalcSettings s;
  // One settings object serves both turns. The first turn is cancelled, so the second starts from
  // the same defaults.
  for (int type : {0, 1}) {
    Run(s, type, [&](HWND h) {
      HWND list = GetDlgItem(h, C::kMeasurement);
      EXPECT_EQ(SendMessageW(list, CB_GETCOUNT, 0, 0), type ? 11 : 15);
      EXPECT_EQ(Text(h, C::kMeasurement), L"Heart Rate");
      EXPECT_EQ(Text(h, C::kUnits), L"BPM");
      pa::SelectItemText(h, C::kMeasurement, type ? L"Systolic Pressure" : L"Max Pressure");
      EXPECT_EQ(Text(h, C::kUnits), L"mmHg");
      pa::PressButton(h, IDCANCEL);
    });
  }
  EXPECT_EQ(s.measurementType, ChanCalcSettings::kDefaultType) << "a cancelled dialog changes nothing";
}

TEST_F(ChanCalcDialogTest, AutoScaleDisablesTheRangeAndTheSpinStaysWithinZeroToSix) {
  ChanCalcSettings s;
  // Starting at the upper end lets the first click show the limit: one more step up must leave 6.
  s.decimalPlaces = 6;
  Run(s, 0, [&](HWND h) {
    for (int id : {C::kMinimum, C::kMaximum, C::kFromLabel, C::kToLabel, C::kUnits}) EXPECT_FALSE(Enabled(h, id)) << id;
    pa::SetChecked(h, C::kManualScale, true);
    for (int id : {C::kMinimum, C::kMaximum, C::kFromLabel, C::kToLabel, C::kUnits}) EXPECT_TRUE(Enabled(h, id)) << id;
    // Sends the notification an up-down control gives its parent before it moves. A negative delta
    // counts up, so spin(-1) turns "0" into "1".
    auto spin = [&](int delta) {
      NMUPDOWN n{};
      n.hdr.hwndFrom = GetDlgItem(h, C::kSpin);
      n.hdr.idFrom = C::kSpin;
      n.hdr.code = UDN_DELTAPOS;
      n.iDelta = delta;
      SendMessageW(h, WM_NOTIFY, C::kSpin, reinterpret_cast<LPARAM>(&n));
    };
    spin(-1);  // up
    EXPECT_EQ(Text(h, C::kDecimals), L"6");
    pa::SetEditText(h, C::kDecimals, L"0");
    spin(1);  // down
    EXPECT_EQ(Text(h, C::kDecimals), L"0");
    spin(-1);
    EXPECT_EQ(Text(h, C::kDecimals), L"1");
    pa::PressButton(h, IDCANCEL);
  });
}

TEST_F(ChanCalcDialogTest, DecimalPlacesOutsideZeroToSixAreRefusedOnOk) {
  ChanCalcSettings s;
  Run(s, 0, [&](HWND h) {
    for (const wchar_t* text : {L"7", L"-1"}) {
      // The text is set straight into the window, so "-1" reaches the check on OK whichever
      // characters the edit accepts from the keyboard.
      SetWindowTextW(GetDlgItem(h, C::kDecimals), text);
      pa::PressButton(h, IDOK);
      EXPECT_TRUE(IsWindow(h));
    }
    pa::PressButton(h, IDCANCEL);
  });
  const std::wstring refusal =
      L"Decimal Places Setting Invalid: The number of decimal places is not in the range 0 to 6.";
  EXPECT_EQ(Boxes(), (std::vector<std::wstring>{refusal, refusal}));
}

TEST_F(ChanCalcDialogTest, ValuesTheUserDidNotEditStayExact) {
  ChanCalcSettings s;
  s.autoScale = false;
  // More than four significant digits, so reading the shown text back on OK would lose the last
  // ones.
  s.outputMinimum = -0.123456;
  s.outputMaximum = 12345;
  ASSERT_TRUE(Run(s, 0, [&](HWND h) {
    // Shown at 4 significant digits (the C library rounds the exact tie 12345 to even).
    EXPECT_EQ(Text(h, C::kMaximum), ORV::DoubleToString(12345, 4));
    // Makes sure the shown text has lost digits; if it still read 12345, the exact value after OK
    // would prove nothing.
    EXPECT_NE(Text(h, C::kMaximum), L"12345");
    pa::PressButton(h, IDOK);
  }));
  EXPECT_EQ(s.outputMaximum, 12345.0);
  EXPECT_EQ(s.outputMinimum, -0.123456);
  // An edited value is read as typed.
  ASSERT_TRUE(Run(s, 0, [&](HWND h) {
    // Only the maximum is edited, so the minimum must keep its exact value: edits are told apart
    // per field.
    pa::SetEditText(h, C::kMaximum, L"250.5");
    pa::PressButton(h, IDOK);
  }));
  EXPECT_EQ(s.outputMaximum, 250.5);
  EXPECT_EQ(s.outputMinimum, -0.123456);
}

TEST_F(ChanCalcDialogTest, EqualEndsAreRefusedAndAnInvertedRangeIsAllowed) {
  ChanCalcSettings s;
  s.autoScale = false;
  Run(s, 0, [&](HWND h) {
    pa::SetEditText(h, C::kMinimum, L"50");
    pa::SetEditText(h, C::kMaximum, L"50");
    pa::PressButton(h, IDOK);
    EXPECT_TRUE(IsWindow(h));
    pa::SetEditText(h, C::kMaximum, L"10");
    pa::PressButton(h, IDOK);
  });
  // A single box for two presses of OK: the equal ends 50 and 50 were refused, while 50 to 10
  // closed the dialog without a message.
  EXPECT_EQ(Boxes(), std::vector<std::wstring>{L"Pressora: The From and to values of the scale must not be equal."});
  EXPECT_EQ(s.outputMinimum, 50.0);
  EXPECT_EQ(s.outputMaximum, 10.0);
}

TEST_F(ChanCalcDialogTest, HelpShowsTheChannelCalculationTopic) {
  ChanCalcSettings s;
  Run(s, 0, [&](HWND h) {
    pa::PressButton(h, 9);
    pa::PressButton(h, IDCANCEL);
  });
  auto help = host_.app().HelpTopics();
  // Fatal on failure, since the next line indexes the list.
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].topic, L"bp_chanfuncdlg");
}

class ChanCalcCapture : public ChanCalcDialogTest, public ::testing::WithParamInterface<int> {};

TEST_P(ChanCalcCapture, ManualScale) {
  const int dpi = GetParam();
  // Set before Run, so the dialog is created at this DPI.
  pl::SetDisplayDpi(dpi, dpi);
  ChanCalcSettings s;
  s.autoScale = false;
  Run(s, 0, [&](HWND h) {
    Keep(h, "chancalc" + std::to_string(dpi));
    pa::PressButton(h, IDCANCEL);
  });
}

INSTANTIATE_TEST_SUITE_P(Dpi, ChanCalcCapture, ::testing::Values(96, 144));

}  // namespace
}  // namespace dialogstest
