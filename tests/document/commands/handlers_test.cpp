// The document's command, message and notification handlers over a started host: the road of
// Analyze and Clear Analysis through their named messages, the toggles, the online-analysis
// warning, reselecting the analysed data, the view commands, and the reactions to the host's
// data, comment and channel notifications.
#include "commands_support.h"
#include "hostapp.h"
#include <pl/automation_ui.h>

namespace commandstest {
namespace {

// Sends a named message to the open document: S_OK when a handler took it.
HRESULT SendNamed(quellmar::Host& host, const wchar_t* name) {
  // The error text stays in this local and is dropped, so callers learn of a refusal from the
  // HRESULT alone.
  std::wstring error;
  return host.SendNamedMessage(name, nullptr, &error);
}

// With one number standing for two things, a dispatcher going by id alone could not tell them
// apart. The first two expectations establish that the ids are equal; the rest tells the two
// handlers apart by effect: a dialog and no region for the command, a valid region for the
// message.
TEST_F(DocCommands, CommandTwoAndBPAnalyzeShareTheirIdAndEachReachesItsOwnHandler) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  EXPECT_EQ(Item(2).command->id, Pressora::GetAnalyzeMsgId());
  EXPECT_EQ(host_.framework().IdOfName(L"BP_Analyze"), Pressora::GetAnalyzeMsgId());
  // The command reaches Settings: its dialog opens, and ended with Cancel no analysis runs.
  pl::automation::PushDialogAnswer(IDCANCEL, L"Pressora Settings");
  EXPECT_EQ(Invoke(2), S_OK);
  // SetUp empties the process-wide dialog record, so exactly one entry means this command opened
  // it.
  ASSERT_EQ(pl::automation::ShownDialogs().size(), 1u);
  EXPECT_FALSE(doc_->Settings().regionValid);
  EXPECT_FALSE(doc_->persist.dirty);
  // The message with the same id reaches the analysis.
  EXPECT_EQ(SendNamed(host_, L"BP_Analyze"), S_OK);
  EXPECT_TRUE(doc_->Settings().regionValid);
  // The recording holds 8000 samples at 1 kHz with a pulse every 0.8 s, so 8 s / 0.8 s = 10
  // pulses. The bound of 8 lets up to two go uncounted.
  EXPECT_GE(doc_->detector->CycleCount(), 8u);
  EXPECT_TRUE(doc_->persist.dirty);
}

TEST_F(DocCommands, AnalyzeAndClearAnalysisTakeTheRoadOfTheirMessages) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  EXPECT_EQ(Invoke(11), S_OK);
  // A reference, not a copy: the checks after the clear command read the live settings through it.
  const BPSettings& s = doc_->Settings();
  ASSERT_TRUE(s.regionValid);
  // The region end is 8000 while the last sample has index 7999, so a region over the whole record
  // ends one past its last sample.
  EXPECT_EQ(s.regionEndSample, kSamples);
  const size_t cycles = doc_->detector->CycleCount();
  EXPECT_GE(cycles, 8u);
  EXPECT_EQ(CycleComments(), cycles);

  // Set away from 0 so that the reset by the clear command can be seen.
  doc_->currentGroup = 2;
  EXPECT_EQ(Invoke(10), S_OK);
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(doc_->detector->CycleCount(), 0u);
  EXPECT_EQ(doc_->currentGroup, 0u);
  EXPECT_EQ(CycleComments(), 0u);
}

TEST_F(DocCommands, MessagesSentByAutomationTestTheirConditionsAgain) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  const BPSettings& s = doc_->Settings();
  // "BP_Analyze" while an online record is open does nothing (and is still taken).
  doc_->onlineRecordOpen = true;
  EXPECT_EQ(SendNamed(host_, L"BP_Analyze"), S_OK);
  EXPECT_FALSE(s.regionValid);
  EXPECT_FALSE(doc_->persist.dirty);
  doc_->onlineRecordOpen = false;
  ASSERT_EQ(SendNamed(host_, L"BP_Analyze"), S_OK);
  ASSERT_TRUE(s.regionValid);

  // "BP_ClearAnalysis" leaves an analysis that grows while sampling alone.
  doc_->sampling = true;
  doc_->Settings().analyseWhileSampling = true;
  EXPECT_EQ(SendNamed(host_, L"BP_ClearAnalysis"), S_OK);
  EXPECT_TRUE(s.regionValid);
  // Sampling stays on here and only the option goes off, yet the next message clears. Sampling by
  // itself therefore does not protect the analysis; the option has to be on as well.
  doc_->Settings().analyseWhileSampling = false;
  EXPECT_EQ(SendNamed(host_, L"BP_ClearAnalysis"), S_OK);
  EXPECT_FALSE(s.regionValid);
}

TEST_F(DocCommands, ShowCycleMarkersPutsAndTakesTheCommentsAndMarksTheSettingsChanged) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  ASSERT_EQ(SendNamed(host_, L"BP_Analyze"), S_OK);
  const size_t cycles = doc_->detector->CycleCount();
  ASSERT_GT(cycles, 0u);
  ASSERT_EQ(CycleComments(), cycles);
  // The analysis has already marked the document dirty. Without this reset the check after the
  // toggle would pass even if the toggle marked nothing.
  doc_->persist.dirty = false;

  EXPECT_EQ(Invoke(6), S_OK);
  EXPECT_FALSE(doc_->Settings().showCycleMarkers);
  EXPECT_EQ(CycleComments(), 0u);
  EXPECT_TRUE(doc_->persist.dirty);
  EXPECT_TRUE(doc_->persist.attached);

  EXPECT_EQ(Invoke(6), S_OK);
  EXPECT_TRUE(doc_->Settings().showCycleMarkers);
  // Compared with the count taken before the markers were hidden, so hiding and showing them again
  // must lose no cycle.
  EXPECT_EQ(CycleComments(), cycles);
}

TEST_F(DocCommands, ClassifyAllGoodOffKeepsTheLimitsAndOnReanalysesTheSavedRegion) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  ASSERT_EQ(SendNamed(host_, L"BP_Analyze"), S_OK);
  BPSettings& s = doc_->Settings();
  ASSERT_TRUE(s.classifyAllGood);
  // Copied by value because s refers to the live settings; comparing those with themselves would
  // prove nothing.
  const double limits[] = {s.minPeriod, s.maxPeriod, s.minHeight, s.maxHeight};

  EXPECT_EQ(Invoke(7), S_OK);
  EXPECT_FALSE(s.classifyAllGood);
  EXPECT_EQ((std::vector<double>{s.minPeriod, s.maxPeriod, s.minHeight, s.maxHeight}),
            (std::vector<double>(std::begin(limits), std::end(limits))));

  // Narrow limits, then on again: the saved region is analysed again and the limits take in
  // every observed cycle.
  s.minPeriod = s.maxPeriod = 0.5;
  // Both ranges now have zero width. The four comparisons at the end could hold with them only if
  // every observed cycle had exactly this duration and height, so in practice they pass only when
  // the limits were widened.
  s.minHeight = s.maxHeight = 1.0;
  const size_t cycles = doc_->detector->CycleCount();
  EXPECT_EQ(Invoke(7), S_OK);
  EXPECT_TRUE(s.classifyAllGood);
  EXPECT_TRUE(s.regionValid);
  EXPECT_EQ(doc_->detector->CycleCount(), cycles);
  const auto& d = *doc_->detector;
  // The detector's extremes are compared only once they are known to be valid, hence an assertion
  // that ends the test.
  ASSERT_TRUE(d.extremesValid);
  EXPECT_LE(s.minPeriod, d.minDuration);
  EXPECT_GE(s.maxPeriod, d.maxDuration);
  EXPECT_LE(s.minHeight, d.minHeight);
  EXPECT_GE(s.maxHeight, d.maxHeight);
}

// The warning depends on where the region ends relative to the data. With 8000 samples, a region
// ending at 8000 runs straight on into online data and draws no box, while one ending at 4000
// would leave a gap and does. Cancel keeps both region and option; OK clears the region and flips
// the option, except while an online record is open.
TEST_F(DocCommands, AnalyzeWhileSamplingWarnsWhenTheRegionWouldNotContinueIntoTheOnlineData) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  struct Case {
    const char* name;
    bool region;
    LONG regionEnd;
    bool optionBefore;
    bool onlineRecordOpen;
    int answer;  // 0: no box expected
    bool regionAfter;
    bool optionAfter;
  };
  const Case cases[] = {
      {"no region", false, 0, false, false, 0, false, true},
      {"region up to the data end", true, kSamples, false, false, 0, true, true},
      {"turning on, Cancel", true, 4000, false, false, IDCANCEL, true, false},
      {"turning off, Cancel", true, 4000, true, false, IDCANCEL, true, true},
      {"turning off, OK", true, 4000, true, false, IDOK, false, false},
      {"turning on, OK", true, 4000, false, false, IDOK, false, true},
      // The command is disabled then, but run anyway it still asks and clears; the option stays.
      {"online record open, OK", true, 4000, false, true, IDOK, false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BPSettings& s = doc_->Settings();
    // FakeRegion can only make a region valid, so a region left by the previous case must be
    // dropped here or the case without one would inherit it.
    s.regionValid = false;
    if (c.region) FakeRegion(0, c.regionEnd);
    s.analyseWhileSampling = c.optionBefore;
    doc_->onlineRecordOpen = c.onlineRecordOpen;
    // The host's list of boxes grows over the cases, so each case is judged by the increase.
    const size_t boxesBefore = host_.app().MessageBoxes().size();
    // Queued before the dispatch because the box is answered while the command runs.
    if (c.answer) host_.app().QueueAnswer(c.answer);

    // Dispatched by id straight to the document, not through the menu item, so the case with the
    // disabled command runs like the others.
    EXPECT_EQ(doc_->DispatchCommand(Pressora::GetDocCommandId(8)), 0);

    auto boxes = host_.app().MessageBoxes();
    ASSERT_EQ(boxes.size(), boxesBefore + (c.answer ? 1 : 0));
    if (c.answer) {
      const auto& box = boxes.back();
      EXPECT_EQ(box.text,
                L"Online data would be discontinuous with the existing analysis region.\n\n"
                L"To allow sampling, the existing analysis will be cleared.");
      EXPECT_EQ(box.caption, L"Pressora");
      EXPECT_EQ(box.style, static_cast<UINT>(MB_OKCANCEL | MB_ICONWARNING));
      EXPECT_EQ(box.answer, c.answer);
    }
    EXPECT_EQ(s.regionValid, c.regionAfter);
    EXPECT_EQ(s.analyseWhileSampling, c.optionAfter);
    // An answer still waiting would mean the expected box never took it, and it would leak into
    // the next case.
    EXPECT_EQ(host_.app().PendingAnswers(), 0u);
  }
}

TEST_F(DocCommands, ReselectAnalyzedDataSelectsTheSavedRegionAndTheSourceChannel) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  // Without a region nothing is selected.
  doc_->Settings().sourceChannel = kEcg;
  EXPECT_EQ(doc_->DispatchCommand(Pressora::GetDocCommandId(9)), 0);
  EXPECT_EQ(recording_->selection_start(), (KymarRecordPosition{0, 0}));
  EXPECT_EQ(recording_->selection_end(), (KymarRecordPosition{0, 0}));
  EXPECT_TRUE(recording_->selected_channels().empty());

  FakeRegion(1200, 6400);
  EXPECT_EQ(Invoke(9), S_OK);
  EXPECT_EQ(recording_->selection_start(), (KymarRecordPosition{1200, 0}));
  EXPECT_EQ(recording_->selection_end(), (KymarRecordPosition{6400, 0}));
  auto channels = recording_->selected_channels();
  ASSERT_EQ(channels.size(), 1u);
  EXPECT_EQ(channels[0].first, kEcg);
  // The selected range is given with its larger bound first. 32000 and -32000 are also the samples
  // at which the output scaling puts a calculated channel's maximum and minimum.
  EXPECT_EQ(channels[0].second.first, 32000.0);
  EXPECT_EQ(channels[0].second.second, -32000.0);
}

TEST_F(DocCommands, TheViewCommandsOpenTheRegisteredViewsOfTheDocument) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  const std::pair<WORD, const wchar_t*> cases[] = {
      {3, L"Pressora Classifier View"}, {4, L"Pressora Analysis View"}, {5, L"Pressora Table View"}};
  size_t open = 0;
  for (auto [n, name] : cases) {
    SCOPED_TRACE(quellmar::Narrow(name));
    EXPECT_EQ(Invoke(n), S_OK);
    auto views = host_.workspace().Views();
    // Views opened by earlier cases stay open, so the count rises by one per command and the
    // newest view is the last in the list.
    ASSERT_EQ(views.size(), ++open) << AllPrinted();
    EXPECT_EQ(views.back().class_name, name);
  }
}

TEST_F(DocCommands, ADataChangeAtOrBeforeTheRegionEndClearsTheAnalysis) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  // NotifyHost hands over just the address of this struct, so its layout is the contract with the
  // handler: the position must come first.
  struct Data {
    KymarRecordPosition position;
    LONGLONG ignored;
  };
  struct Case {
    KymarRecordPosition position;
    bool cleared;
  };
  // Positions compare by record first, then by sample. Against the region end {5000, 0}, {0, 1}
  // lies after it despite its smaller sample, and {9000, -1} lies before it despite its larger
  // one. The end itself counts as inside, so 5000 clears and 5001 does not.
  const Case cases[] = {
      {{5001, 0}, false}, {{0, 1}, false}, {{5000, 0}, true}, {{1000, 0}, true}, {{0, 0}, true}, {{9000, -1}, true},
  };
  for (WORD sub : {Pressora::kNotifyDataChangedAt, Pressora::kNotifyDataChangedAtRecomment}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(sub) + ": " + std::to_string(c.position.sample) + ", " +
                   std::to_string(c.position.record));
      // Marked anew for each case, since a case that clears leaves no region for the next.
      FakeRegion(1000, 5000);
      doc_->currentGroup = 3;
      NotifyHost(sub, Data{c.position, 77});
      EXPECT_EQ(doc_->Settings().regionValid, !c.cleared);
      EXPECT_EQ(doc_->currentGroup, c.cleared ? 0u : 3u);
    }
  }
  // Without a region nothing changes.
  doc_->Settings().regionValid = false;
  doc_->currentGroup = 3;
  NotifyHost(Pressora::kNotifyDataChangedAt, Data{{0, 0}, 0});
  EXPECT_EQ(doc_->currentGroup, 3u);
}

TEST_F(DocCommands, CommentNotificationsPutTheModulesCommentsBackAsTheMarkersFlagSays) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  ASSERT_EQ(SendNamed(host_, L"BP_Analyze"), S_OK);
  const size_t cycles = doc_->detector->CycleCount();
  ASSERT_EQ(CycleComments(), cycles);
  // A stray comment of the module's owner goes; the cycles' comments come back.
  recording_->AddComment(kPressure, {10, 0}, Pressora::GetModuleCommentOwnerId(), 0, L"stray");
  // Adding the comment does not remove it by itself, so its disappearance below is the work of the
  // notification.
  ASSERT_EQ(CycleComments(), cycles + 1);
  NotifyHost(Pressora::kNotifyCommentsChanged, LONG{0});
  EXPECT_EQ(CycleComments(), cycles);
  // With the markers hidden the module's comments go and none come back, also after a data
  // change past the region's end (which keeps the analysis).
  doc_->Settings().showCycleMarkers = false;
  struct Data {
    KymarRecordPosition position;
    LONGLONG ignored;
  };
  NotifyHost(Pressora::kNotifyDataChangedAtRecomment, Data{{0, 1}, 0});
  EXPECT_EQ(CycleComments(), 0u);
  EXPECT_TRUE(doc_->Settings().regionValid);
  doc_->Settings().showCycleMarkers = true;
  // The same notification as before with only the flag changed, so the flag alone decides whether
  // the comments return.
  NotifyHost(Pressora::kNotifyDataChangedAtRecomment, Data{{0, 1}, 0});
  EXPECT_EQ(CycleComments(), cycles);
}

TEST_F(DocCommands, ChannelDataChangesClearTheAnalysisOfTheSourceAndOfTheEcgWhenItIsUsed) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  struct Case {
    LONG channel;
    bool edpFromEcg;
    bool cleared;
  };
  // The ECG channel matters only while EDP is taken from it. The derived channel is computed from
  // the ECG, but dependence does not run backwards: changing the result leaves its input, and so
  // the analysis, untouched.
  const Case cases[] = {
      {kPressure, false, true}, {kEcg, true, true}, {kEcg, false, false}, {kOther, true, false}, {kDerived, true, false},
  };
  for (WORD sub : {Pressora::kNotifyChannelDataChanged20, Pressora::kNotifyChannelDataChanged22}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(sub) + ": channel " + std::to_string(c.channel) + (c.edpFromEcg ? " edp" : ""));
      BPSettings& s = doc_->Settings();
      s.sourceChannel = kPressure;
      s.ecgChannel = kEcg;
      s.edpFromEcg = c.edpFromEcg;
      FakeRegion(0, 4000);
      doc_->currentGroup = 1;
      // The payload of these two notifications is the bare channel number, with no struct around
      // it.
      NotifyHost(sub, c.channel);
      EXPECT_EQ(s.regionValid, !c.cleared);
      EXPECT_EQ(doc_->currentGroup, c.cleared ? 0u : 1u);
    }
  }
}

TEST_F(DocCommands, ChannelChangesReachTheAnalysisThroughTheChannelsComputedFromThem) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  struct Case {
    const char* name;
    LONG source;
    bool edpFromEcg;
    LONG ecg;
    LONG changed;
    bool reacts;
  };
  // Derived is computed from the ECG, so a change of the ECG reaches an analysis whose source is
  // Derived. With Derived as the ECG channel it arrives only when EDP from ECG is on; otherwise
  // nothing in the analysis reads that channel.
  const Case cases[] = {
      {"the source itself", kDerived, false, kEcg, kDerived, true},
      {"a channel the source is computed from", kDerived, false, kEcg, kEcg, true},
      {"an unrelated channel", kDerived, false, kEcg, kOther, false},
      {"a channel only an unused calculation reads", kPressure, false, kDerived, kEcg, false},
      {"the ECG's source with EDP from ECG", kPressure, true, kDerived, kEcg, true},
      {"the pressure when the source is derived", kDerived, true, kEcg, kPressure, false},
  };
  // While sampling the reaction clears the analysis.
  doc_->sampling = true;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BPSettings& s = doc_->Settings();
    s.sourceChannel = c.source;
    s.edpFromEcg = c.edpFromEcg;
    s.ecgChannel = c.ecg;
    FakeRegion(0, 4000);
    // The changed channel comes first. The two zeros equal the pressure channel's number, so the
    // case with pressure as source and no reaction also shows that they are not read as channels.
    const LONGLONG three[] = {c.changed, 0, 0};
    NotifyHost(Pressora::kNotifyChannelsChanged, three);
    // The flag can reveal a reaction only because sampling is on. Outside sampling the region is
    // analysed again and stays valid, which would look the same as no reaction.
    EXPECT_EQ(s.regionValid, !c.reacts);
    // The refreshing form carries the channel as its third value.
    FakeRegion(0, 4000);
    struct Refresh {
      LONG a;
      LONG b;
      LONGLONG channel;
    };
    // Nothing depends on the channel in the first two values, so a reaction can come only from the
    // third.
    NotifyHost(Pressora::kNotifyChannelsChangedRefresh, Refresh{kOther, kOther, c.changed});
    EXPECT_EQ(s.regionValid, !c.reacts);
  }
}

TEST_F(DocCommands, AChannelChangeOutsideSamplingAnalysesTheSavedRegionAgain) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  BPSettings& s = doc_->Settings();
  FakeRegion(0, kSamples);
  // FakeRegion fills in the settings without running the detector. Starting from zero cycles, the
  // count after the notification proves that an analysis really ran.
  ASSERT_EQ(doc_->detector->CycleCount(), 0u);
  const LONGLONG three[] = {kPressure, 0, 0};
  NotifyHost(Pressora::kNotifyChannelsChanged, three);
  EXPECT_TRUE(s.regionValid);
  EXPECT_GE(doc_->detector->CycleCount(), 8u);
  // Without a region nothing is analysed.
  ASSERT_EQ(SendNamed(host_, L"BP_ClearAnalysis"), S_OK);
  NotifyHost(Pressora::kNotifyChannelsChanged, three);
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(doc_->detector->CycleCount(), 0u);
}

TEST_F(DocCommands, CopyToTabulonWithoutATableViewCopiesNothingAndReportsNothing) {
  ASSERT_NE(OpenSynthetic(), nullptr);
  EXPECT_EQ(SendNamed(host_, L"BP_TableView_CopyToTabulon"), S_OK);
  EXPECT_TRUE(host_.app().MessageBoxes().empty()) << AllPrinted();
  // The message must not create the table view's manager merely to find that there is nothing to
  // copy.
  EXPECT_EQ(doc_->tableViewMgr, nullptr);
}

}  // namespace
}  // namespace commandstest
