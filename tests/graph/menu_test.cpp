// The graph menu: which items show, their command ids (100 + index, hidden items counted),
// the receivers' state decisions, the chosen item's message, and a cancelled menu.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/automation_ui.h>

#include "graph/menu/graph_menu.h"

namespace {

using namespace MGraph1;

// Sets the state it was given for each showing and records what it hears.
class ItemOwner : public MessSys::MessageReceiver {
 public:
  // The braces at each owner below fill Shown, Enabled and Checked in that order, so {false, true,
  // false} hides an item and {true, false, false} greys it.
  explicit ItemOwner(MenuItemState decide) : decide_(decide) {}
  bool Receive(MessSys::Message* m) override {
    // Writing through pre->State changes the record registered with AddItem, which is how a
    // decision made here is still readable in states_ after the menu closes.
    if (auto* pre = dynamic_cast<PreDisplayMenuMessage*>(m)) {
      heard.push_back("show " + std::to_string(pre->SourceId));
      *pre->State = decide_;
      return true;
    }
    if (auto* chosen = dynamic_cast<OnMenuItemMessage*>(m)) {
      heard.push_back("chosen " + std::to_string(chosen->SourceId));
      return true;
    }
    // Messages of other types are left unrecorded and reported as unknown.
    return false;
  }
  std::vector<std::string> heard;

 private:
  MenuItemState decide_;
};

class GraphMenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Queued answers and the record of shown menus live outside the fixture, so leftovers from an
    // earlier test would answer or be counted in this one.
    pl::automation::ClearMenuAnswers();
    pl::automation::ClearShownMenus();
    window_ = CreateWindowExW(0, L"STATIC", L"graph", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100, nullptr, nullptr,
                              nullptr, nullptr);
    ASSERT_NE(window_, nullptr);
    // Items: 0 "Zoom" (shown), 1 separator, 2 "Hidden" (its owner hides it), 3 "Grid" (checked),
    // 4 "Greyed" (disabled).
    menu_.AddItem(11, &zoom_, &states_[0], L"Zoom");
    // The separator takes index 1 as well, which puts "Grid" at index 3 and command 103, and
    // "Greyed" at 104.
    menu_.AddSeparator();
    menu_.AddItem(12, &hidden_, &states_[1], L"Hidden");
    menu_.AddItem(13, &grid_, &states_[2], L"Grid");
    menu_.AddItem(14, &greyed_, &states_[3], L"Greyed");
  }
  void TearDown() override {
    // TearDown also runs after the ASSERT in SetUp has failed, when there is no window to destroy.
    if (window_) DestroyWindow(window_);
    pl::automation::ClearMenuAnswers();
  }

  HWND window_ = nullptr;
  // The menu is handed the addresses of these records and of the owners, so they are declared
  // before menu_ and outlive it on destruction.
  MenuItemState states_[4];
  ItemOwner zoom_{{true, true, false}};
  ItemOwner hidden_{{false, true, false}};
  ItemOwner grid_{{true, true, true}};
  ItemOwner greyed_{{true, false, false}};
  GraphMenu menu_;
};

TEST_F(GraphMenuTest, ShownItemsKeepCommandIdsByTheirIndex) {
  struct Case {
    UINT command;
    ItemOwner* owner;
    int id;
  };
  const Case cases[] = {
      {100, &zoom_, 11},  // index 0
      {103, &grid_, 13},  // index 3: the hidden item at 2 still counts
  };
  for (const Case& c : cases) {
    pl::automation::PushMenuAnswer(c.command);
    EXPECT_TRUE(menu_.Show(window_, 40, 30)) << c.command;
    // The choice is the last thing heard because the owner is asked for its state before the menu
    // opens.
    EXPECT_EQ(c.owner->heard.back(), "chosen " + std::to_string(c.id)) << c.command;
  }
  // Every showing asked each item's owner alone, in order.
  EXPECT_EQ(hidden_.heard, (std::vector<std::string>{"show 12", "show 12"}));
  // The second showing chose "Grid", so "Zoom" was only asked for its state that time.
  EXPECT_EQ(zoom_.heard, (std::vector<std::string>{"show 11", "chosen 11", "show 11"}));
  const auto shown = pl::automation::ShownMenus();
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_EQ(shown[0].items, (std::vector<std::wstring>{L"Zoom", L"-", L"Grid", L"Greyed"}));
  EXPECT_EQ(shown[0].chosen, 100u);
  EXPECT_EQ(shown[1].chosen, 103u);
  EXPECT_EQ(shown[0].at.x, 40);
  EXPECT_EQ(shown[0].at.y, 30);
  // The owners' decisions stay in the state records.
  EXPECT_FALSE(states_[1].Shown);
  EXPECT_TRUE(states_[2].Checked);
  EXPECT_FALSE(states_[3].Enabled);
}

TEST_F(GraphMenuTest, ChoosingByTextFindsTheSameItem) {
  pl::automation::PushMenuAnswerText(L"Grid");
  EXPECT_TRUE(menu_.Show(window_, 0, 0));
  EXPECT_EQ(grid_.heard.back(), "chosen 13");
  EXPECT_EQ(pl::automation::ShownMenus().back().chosen, 103u);
}

TEST_F(GraphMenuTest, ACancelledMenuSendsNoChoice) {
  pl::automation::PushMenuCancel();
  EXPECT_FALSE(menu_.Show(window_, 10, 10));
  // rfind with position 0 can match only at the start of the line, which makes this a prefix test.
  for (const ItemOwner* owner : {&zoom_, &hidden_, &grid_, &greyed_})
    for (const std::string& line : owner->heard) EXPECT_EQ(line.rfind("chosen", 0), std::string::npos) << line;
  // Commands start at 100, so 0 cannot be mistaken for an item.
  EXPECT_EQ(pl::automation::ShownMenus().back().chosen, 0u);
}

TEST_F(GraphMenuTest, AnItemWithoutStateOrReceiverIsShownAndChosenQuietly) {
  GraphMenu menu;
  // With no receiver there is nobody to ask or tell, and with no state record the item counts as
  // shown and enabled.
  menu.AddItem(21, nullptr, nullptr, L"Plain");
  pl::automation::PushMenuAnswer(100);
  EXPECT_TRUE(menu.Show(window_, 0, 0));
  EXPECT_EQ(pl::automation::ShownMenus().back().items, (std::vector<std::wstring>{L"Plain"}));
}

}  // namespace

namespace {

// The failure handler is a plain function pointer that cannot capture anything, so the message
// goes through a global.
std::wstring g_failure;
void RecordFailure(const wchar_t* message) { g_failure = message; }

TEST_F(GraphMenuTest, AGreyedItemCannotBeChosen) {
  g_failure.clear();
  auto previous = pl::automation::SetFailureHandler(&RecordFailure);
  pl::automation::PushMenuAnswer(104);  // "Greyed", disabled by its owner
  EXPECT_FALSE(menu_.Show(window_, 0, 0));
  // The previous handler goes back before the checks, so that later failures are not swallowed by
  // RecordFailure.
  pl::automation::SetFailureHandler(previous);
  EXPECT_NE(g_failure.find(L"Greyed"), std::wstring::npos) << g_failure;
  // The owner was asked for its state once, and no choice followed.
  EXPECT_EQ(greyed_.heard, (std::vector<std::string>{"show 14"}));
}

}  // namespace
