// The states the host's menu shows for the document's commands: enabled, checked and the
// Analyze command's text, as the document's flags and settings say.
#include "commands_support.h"
#include "quellmar/menus.h"
#include "menus.h"
#include <pl/automation_ui.h>

namespace commandstest {
namespace {

// Puts the document into chosen combinations of flags and settings and checks how its commands
// then appear and whether they run. Flags holds one such combination, Apply writes it to the open
// document, and State(n) reads back what the menu shows for command n. The later tests set the
// document's fields directly and go through Invoke, or through DispatchEnable and DispatchCommand
// for the commands without a menu item. OpenSynthetic has to succeed first, because the tests then
// work on doc_.
struct Flags {
  bool sampling = false;
  bool onlineRecordOpen = false;
  bool analyseWhileSampling = false;
  bool regionValid = false;
  bool showCycleMarkers = true;
  bool classifyAllGood = true;
  bool wholeChannel = true;
};

// Writes all seven fields, so nothing from an earlier case carries over to the next.
void Apply(Pressora::Doc& doc, const Flags& f) {
  doc.sampling = f.sampling;
  doc.onlineRecordOpen = f.onlineRecordOpen;
  BPSettings& s = doc.Settings();
  s.analyseWhileSampling = f.analyseWhileSampling;
  s.regionValid = f.regionValid;
  s.showCycleMarkers = f.showCycleMarkers;
  s.classifyAllGood = f.classifyAllGood;
  s.wholeChannel = f.wholeChannel;
}

// Enabled states of commands 2 and 6 to 11, in that order.
struct Enabled {
  bool settings, markers, allGood, whileSampling, reselect, clear, analyze;
};

TEST_F(DocCommands, EnabledStatesFollowSamplingTheOnlineRecordAndTheRegion) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  struct Case {
    const char* name;
    Flags flags;
    Enabled enabled;
  };
  // Markers, classify-all and whole-channel stay at their defaults here, so the cases vary just
  // the four inputs named in the parameters.
  auto flags = [](bool sampling, bool open, bool whileSampling, bool region) {
    Flags f;
    f.sampling = sampling;
    f.onlineRecordOpen = open;
    f.analyseWhileSampling = whileSampling;
    f.regionValid = region;
    return f;
  };
  // The rows follow these rules: Settings needs sampling off; 8 and 11 need no open online record;
  // 7 is off when sampling and the online option are both on, and 10 also needs a region; 9 needs
  // a region and is off when an online record is open with the option on. So "sampling with the
  // online option" disables 2, 7 and 10 but leaves 9 enabled.
  const Case cases[] = {
      {"idle, no region", flags(false, false, false, false), {true, true, true, true, false, false, true}},
      {"idle, region", flags(false, false, false, true), {true, true, true, true, true, true, true}},
      {"idle, region, online option on", flags(false, false, true, true), {true, true, true, true, true, true, true}},
      {"sampling, region", flags(true, false, false, true), {false, true, true, true, true, true, true}},
      {"sampling with the online option", flags(true, false, true, true), {false, true, false, true, true, false, true}},
      {"online record open", flags(true, true, false, true), {false, true, true, false, true, true, false}},
      {"online record open, online option", flags(true, true, true, true), {false, true, false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Apply(*doc_, c.flags);
    const std::pair<WORD, bool> expected[] = {
        {2, c.enabled.settings},   {6, c.enabled.markers}, {7, c.enabled.allGood},  {8, c.enabled.whileSampling},
        {9, c.enabled.reselect},   {10, c.enabled.clear},  {11, c.enabled.analyze},
    };
    for (auto [n, enabled] : expected) {
      auto state = State(n);
      // Checked apart from the enabled state, so that a command nobody answered for is not
      // mistaken for a disabled one.
      EXPECT_TRUE(state.answered) << n;
      EXPECT_EQ(state.enabled, enabled) << n;
    }
    // The view commands are always enabled.
    for (WORD n : {3, 4, 5}) EXPECT_TRUE(State(n).enabled) << n;
  }
}

TEST_F(DocCommands, TogglesShowTheirFlagsAndAnalyzeNamesWhatItAnalyses) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  for (bool on : {false, true}) {
    SCOPED_TRACE(on);
    Flags f;
    f.showCycleMarkers = on;
    // Set opposite to the other flags, so a toggle that showed its neighbour's flag would fail in
    // both rounds.
    f.classifyAllGood = !on;
    f.analyseWhileSampling = on;
    f.wholeChannel = on;
    Apply(*doc_, f);
    EXPECT_EQ(State(6).checked, on);
    EXPECT_EQ(State(7).checked, !on);
    EXPECT_EQ(State(8).checked, on);
    EXPECT_EQ(State(11).text, on ? L"A&nalyze Channel" : L"A&nalyze Selection");
    // Commands that are no toggles show no check.
    for (WORD n : {2, 3, 4, 5, 9, 10}) EXPECT_FALSE(State(n).checked) << n;
  }
}

TEST_F(DocCommands, CommandsDisabledByTheirRuleAreNotRun) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  doc_->sampling = true;
  // The refusal has to come before the handler runs, which the empty dialog list below confirms.
  EXPECT_EQ(Invoke(2), E_ACCESSDENIED);
  EXPECT_TRUE(pl::automation::ShownDialogs().empty()) << "the Settings dialog did not open";
  doc_->sampling = false;
  // The answer is queued before the command runs, because the dialog opens and ends inside Invoke.
  // Cancelling still counts as a successful run, hence S_OK.
  pl::automation::PushDialogAnswer(IDCANCEL, L"Pressora Settings");
  EXPECT_EQ(Invoke(2), S_OK);
  EXPECT_EQ(pl::automation::ShownDialogs().size(), 1u);
  // Sampling is off again here, so the open online record alone blocks command 8.
  doc_->onlineRecordOpen = true;
  const bool before = doc_->Settings().analyseWhileSampling;
  EXPECT_EQ(Invoke(8), E_ACCESSDENIED);
  EXPECT_EQ(doc_->Settings().analyseWhileSampling, before);
}

// Help and Table View Options have no menu item; their ids are in the document's table.
TEST_F(DocCommands, HelpAndTableViewOptionsAreAlwaysEnabledAndHelpOpensTheIntroduction) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  // These two flags disable other commands in the table of cases above, which makes them the state
  // to test "always enabled" in.
  doc_->sampling = true;
  doc_->onlineRecordOpen = true;
  for (WORD n : {12, 13}) {
    auto enabler = Ref<quellmar::CommandEnabler>::Adopt(new quellmar::CommandEnabler);
    EXPECT_EQ(doc_->DispatchEnable(Pressora::GetDocCommandId(n), enabler.get()), 0) << n;
    // The optional must hold true: an enabler left untouched would be empty and fail. The check
    // state, in contrast, must stay empty, as neither command is a toggle.
    EXPECT_EQ(enabler->enabled, std::optional<bool>(true)) << n;
    EXPECT_FALSE(enabler->checked.has_value()) << n;
  }
  EXPECT_EQ(doc_->DispatchCommand(Pressora::GetDocCommandId(12)), 0);
  auto help = host_.app().HelpTopics();
  ASSERT_EQ(help.size(), 1u);
  EXPECT_EQ(help[0].topic, L"bp_intro");
  EXPECT_EQ(help[0].file, L"PressoraHelp");
  // Table View Options is taken: its dialog opens, and ended with Cancel it changes nothing.
  doc_->persist.dirty = false;
  pl::automation::PushDialogAnswer(IDCANCEL, L"Table View Options");
  EXPECT_EQ(doc_->DispatchCommand(Pressora::GetDocCommandId(13)), 0);
  // A count of one also shows that the Help command before it opened no dialog.
  EXPECT_EQ(pl::automation::ShownDialogs().size(), 1u);
  EXPECT_FALSE(doc_->persist.dirty);
}

}  // namespace
}  // namespace commandstest
