// The handlers that bring an open Table view up to date: the host's refresh notification, the
// channel change that touched the analysis, the online toggle, and the Settings command after a
// change of pressure type (which also remaps the module's channel calculations).
#include "chancalc/table.h"
#include "commands_support.h"
#include "dialogs/settings_dialog.h"
#include "document/chancalc/chancalc.h"
#include "framework/view/view_base.h"

namespace commandstest {
namespace {

// A view window (never created on screen) that counts its refreshes.
class CountingView final : public ViewBase {
 public:
  CountingView() : ViewBase(nullptr, nullptr, nullptr, nullptr, L"Counting View", ModuleObject()) {}
  void GetCopyCommandText(ORV::String& text) override { text = L"Copy"; }
  void GetPrintCommandText(ORV::String& text) override { text = L"Print"; }
  void Refresh() override { ++refreshes; }
  int refreshes = 0;
};

class TableRefresh : public DocCommands {
 protected:
  void SetUp() override {
    DocCommands::SetUp();
    ASSERT_NE(OpenSynthetic(), nullptr);
    table_ = new CountingView;
  }
  void TearDown() override {
    if (doc_) doc_->views[Pressora::Doc::kTableView] = {};
    delete table_;
    DocCommands::TearDown();
  }
  void Show() { doc_->views[Pressora::Doc::kTableView] = {true, table_}; }
  int Refreshes() const { return table_->refreshes; }

  CountingView* table_ = nullptr;
};

TEST_F(TableRefresh, TheRefreshNotificationRefreshesAnOpenTableViewOnly) {
  NotifyHost(Pressora::kNotifyRefreshTableView, LONG{0});
  EXPECT_EQ(Refreshes(), 0);
  Show();
  NotifyHost(Pressora::kNotifyRefreshTableView, LONG{0});
  EXPECT_EQ(Refreshes(), 1);
  // The notification the document takes without acting on it.
  NotifyHost(Pressora::kNotifyIgnored4, LONG{0});
  EXPECT_EQ(Refreshes(), 1);
}

TEST_F(TableRefresh, TheRefreshingChannelChangeRefreshesOnlyWhenItTouchedTheAnalysis) {
  Show();
  doc_->sampling = true;
  struct Refresh {
    LONG a;
    LONG b;
    LONGLONG channel;
  };
  FakeRegion(0, 4000);
  NotifyHost(Pressora::kNotifyChannelsChangedRefresh, Refresh{0, 0, kOther});
  EXPECT_EQ(Refreshes(), 0);
  EXPECT_TRUE(doc_->Settings().regionValid);
  // A reacting change: the plain form refreshes as much as the analysis reset does, the
  // refreshing form once more.
  const LONGLONG three[] = {kPressure, 0, 0};
  NotifyHost(Pressora::kNotifyChannelsChanged, three);
  EXPECT_FALSE(doc_->Settings().regionValid);
  const int byReset = Refreshes();
  FakeRegion(0, 4000);
  NotifyHost(Pressora::kNotifyChannelsChangedRefresh, Refresh{0, 0, kPressure});
  EXPECT_FALSE(doc_->Settings().regionValid);
  EXPECT_EQ(Refreshes(), 2 * byReset + 1);
}

TEST_F(TableRefresh, TheOnlineToggleRefreshesTheTableViewAlsoWhenItCannotToggle) {
  Show();
  EXPECT_EQ(doc_->DispatchCommand(Pressora::GetDocCommandId(Pressora::kCmdAnalyzeWhileSampling)), 0);
  EXPECT_EQ(Refreshes(), 1);
  EXPECT_TRUE(doc_->Settings().analyseWhileSampling);
  doc_->onlineRecordOpen = true;
  EXPECT_EQ(doc_->DispatchCommand(Pressora::GetDocCommandId(Pressora::kCmdAnalyzeWhileSampling)), 0);
  EXPECT_EQ(Refreshes(), 2);
  EXPECT_TRUE(doc_->Settings().analyseWhileSampling);
}

// A module calculation of measurement `type` on a new channel of the recording; the channel.
LONG PutCalculation(quellmar::RecordingDocument* recording, int32_t type) {
  auto* settings = new Pressora::ChanCalcSettings;
  settings->measurementType = type;
  settings->outputMinimum = 0;
  settings->outputMaximum = 500;
  settings->AddRef();
  const LONG channel = recording->AddChannel({L"", L""});
  const HRESULT hr = recording->calculations().Set(channel, Pressora::ChanCalcClassId(), settings);
  settings->Release();
  return SUCCEEDED(hr) ? channel : -1;
}

// The measurement the calculation on `channel` now shows, or -1 without one.
int32_t MeasurementOn(IUnknown* recording, LONG channel) {
  IChannelCalc* calc = nullptr;
  if (!Pressora::FindChanCalcOnChannel(channel, &calc, recording) || !calc) return -1;
  IUnknown* current = nullptr;
  int32_t type = -1;
  if (SUCCEEDED(calc->GetSettings(&current)) && current) {
    if (auto* s = Pressora::ChanCalcSettings::FromUnknown(current)) type = s->measurementType;
    current->Release();
  }
  calc->Release();
  return type;
}

// Settings ended with OK: the analysis runs again either way (and refreshes the open views);
// only a change of pressure type remaps the calculations and refreshes the Table view once more.
TEST_F(TableRefresh, TheSettingsCommandAfterAPressureTypeChangeRemapsAndRefreshes) {
  struct Case {
    const char* what;
    bool toArterial;
    int extraRefreshes;
    int32_t endDiastolic;  // the measurement of the calculation that has a counterpart
    bool dpdtOn;           // the one that has none
  };
  const Case cases[] = {
      {"the same pressure type", false, 0, 8, true},
      {"ventricular to arterial", true, 1, 5, false},
  };
  // The module's channel calculation, as the module registers it.
  for (ZELClassObject* c : {&Pressora::Registration::ChanCalcClass(), &Pressora::Registration::ChanCalcSettingsClass()})
    ASSERT_EQ(host_.framework().RegisterClassObject(c->GetClassObject()), S_OK);
  IUnknown* recording = static_cast<IKymarDocument*>(recording_.get());
  std::vector<int> byAnalysis;
  for (const Case& c : cases) {
    ASSERT_EQ(doc_->Settings().pressureType, 0) << c.what;
    const LONG mapped = PutCalculation(recording_.get(), 8);
    const LONG dropped = PutCalculation(recording_.get(), 5);
    ASSERT_GE(mapped, 0);
    ASSERT_GE(dropped, 0);
    Show();
    const int before = Refreshes();
    pl::automation::PushDialogAnswer(
        [&](HWND h) {
          if (c.toArterial) pl::automation::SetChecked(h, Pressora::SettingsDialog::kArterial, true);
          pl::automation::PressButton(h, IDOK);
        },
        L"Pressora Settings");
    EXPECT_EQ(Invoke(2), S_OK) << c.what;
    EXPECT_EQ(doc_->Settings().pressureType, c.toArterial ? 1 : 0) << c.what;
    EXPECT_EQ(MeasurementOn(recording, mapped), c.endDiastolic) << c.what;
    EXPECT_EQ(static_cast<bool>(recording_->calculations().CalculationOn(dropped)), c.dpdtOn) << c.what;
    EXPECT_EQ(MeasurementOn(recording, dropped), c.dpdtOn ? 5 : -1) << c.what;
    byAnalysis.push_back(Refreshes() - before - c.extraRefreshes);
  }
  // Both runs refreshed the Table view as often through the analysis.
  ASSERT_EQ(byAnalysis.size(), 2u);
  EXPECT_GE(byAnalysis[0], 0);
  EXPECT_EQ(byAnalysis[0], byAnalysis[1]);
}

}  // namespace
}  // namespace commandstest
