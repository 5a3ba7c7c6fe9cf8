// The handlers that bring an open Table view up to date: the host's refresh notification, the
// channel change that touched the analysis, and the online toggle.
#include "commands_support.h"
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

}  // namespace
}  // namespace commandstest
