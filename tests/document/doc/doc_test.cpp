// The module document over a started host: its faces, its online sink, the first update, the
// settings stream's attachment, the current cycle group and its comments, the analysis reset
// and KymarBuffer. Every test ends with the host's reference audit (TearDown).
#include <gtest/gtest.h>

#include <vector>

#include "doc_fixture.h"
#include "document/doc/doc.h"
#include "tableview/manager/table_view_mgr.h"
#include "views/tabledata/bp_table_view_data.h"

namespace {

using doctest::Ref;
using doctest::RecordingDocument;
using Pressora::Doc;

// Opens a document over a recording made in memory, then lets the tests drive it by writing its
// detector, settings and flags directly. No analysis runs in these tests; groups come from
// SetGroups instead.
class DocTest : public doctest::WithDocHost {
 protected:
  // Groups of the detector: {record, startSample} each.
  void SetGroups(Doc* doc, std::vector<std::pair<int32_t, int32_t>> groups) {
    // The list is replaced, not extended, so a test may call this repeatedly on one document, as
    // the StepCycle cases do.
    doc->detector->groups.clear();
    int64_t first = 0;
    for (auto [record, start] : groups) {
      Pressora::CycleGroup g;
      g.record = record;
      g.startSample = start;
      // Numbered as if each group held one cycle: three entries get 0, 1 and 2.
      g.firstCycle = first++;
      doc->detector->groups.push_back(g);
    }
  }
  // Converts through the recording itself, so that the result can be compared directly with
  // view_start(). The check is an EXPECT because ASSERT cannot be used in a function that returns
  // a value.
  KymarDataPos DataPos(RecordingDocument* r, LONG sample, LONG record) {
    KymarDataPos p = 0;
    EXPECT_EQ(r->ToDataPosition(KymarRecordPosition{sample, record}, &p), S_OK);
    return p;
  }
};

TEST_F(DocTest, AnswersItsFacesInOrderAndTheLookupByKind) {
  auto rec = MakeRecording(1, {100});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);

  // IUnknown is the IDocInterface face; the sink comes after the framework's map.
  IUnknown* unknown = nullptr;
  ASSERT_EQ(doc->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&unknown)), S_OK);
  // Doc reaches IUnknown through more than one base, so the cast goes by way of IDocInterface to
  // name the one that serves as the COM identity.
  EXPECT_EQ(unknown, static_cast<IUnknown*>(static_cast<Pressora::IDocInterface*>(doc)));
  unknown->Release();
  IOnlineDataSink* sink = nullptr;
  ASSERT_EQ(doc->QueryInterface(iid_of<IOnlineDataSink>::value, reinterpret_cast<void**>(&sink)), S_OK);
  EXPECT_EQ(sink, static_cast<IOnlineDataSink*>(doc));
  sink->Release();
  ICustomDocument2* custom = nullptr;
  ASSERT_EQ(doc->QueryInterface(iid_of<ICustomDocument2>::value, reinterpret_cast<void**>(&custom)), S_OK);
  custom->Release();
  // The stream object is not in the map.
  IPersistStreamInit* persist = nullptr;
  // The HRESULT is left unchecked on purpose: the query may succeed or fail, as long as the answer
  // is not the document's own stream object.
  doc->QueryInterface(iid_of<IPersistStreamInit>::value, reinterpret_cast<void**>(&persist));
  EXPECT_NE(persist, static_cast<IPersistStreamInit*>(&doc->persist));
  if (persist) persist->Release();

  struct Case {
    LONG first, kind;
    HRESULT answer;
    bool face;
  };
  // Only the pair 0/2 yields the interface. Changing either number gives 1 (S_FALSE) and a null
  // pointer.
  for (const Case& c : {Case{0, 2, S_OK, true}, Case{0, 1, 1, false}, Case{1, 2, 1, false}, Case{0, 0, 1, false}}) {
    // Starts as a non-null dummy, so that the null check below proves the call wrote the output
    // even when it found nothing.
    void* out = reinterpret_cast<void*>(1);
    EXPECT_EQ(doc->LookupInterface(c.first, c.kind, &out), c.answer) << c.first << "/" << c.kind;
    if (c.face) {
      EXPECT_EQ(out, static_cast<Pressora::IDocInterface*>(doc));
      // The returned face carries a reference. It has to be given back here, or the audit at the
      // end of the test would find it outstanding.
      static_cast<IUnknown*>(out)->Release();
    } else {
      EXPECT_EQ(out, nullptr);
    }
  }
}

TEST_F(DocTest, IsBuiltRegisteredWithTheManagerAndTheOnlineSource) {
  auto rec = MakeRecording(1, {100});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  EXPECT_EQ(rec->sink_count(), 1u);
  // The first update registered the client.
  EXPECT_NE(doc->analysisManager, nullptr);
  // Ids of registered clients are positive; -1 stands for not registered, as the first update test
  // sets it.
  EXPECT_GE(doc->clientId, 1);
  EXPECT_FALSE(doc->firstUpdatePending);
  EXPECT_EQ(doc->currentGroup, 0u);
  // Opening the document opens no view, so all slots must start closed and without a window.
  for (auto& slot : doc->views) {
    EXPECT_FALSE(slot.open);
    EXPECT_EQ(slot.window, nullptr);
  }
  ASSERT_NE(doc->coordinator, nullptr);
  // The coordinator belongs to the recording: looking it up by the recording's interface must give
  // the very object the document holds, not a second one.
  EXPECT_EQ(doc->coordinator, BPEnums::GetBPCoordinator(static_cast<IKymarDocument*>(rec.get())));
  EXPECT_DOUBLE_EQ(doc->Settings().minPeakHeight, 20.0);
  EXPECT_FALSE(doc->Settings().regionValid);
  EXPECT_TRUE(doc->detector->groups.empty());
  // The host took the settings stream at creation.
  EXPECT_TRUE(doc->persist.attached);
  EXPECT_FALSE(doc->persist.dirty);
}

TEST_F(DocTest, UnregistersItsOnlineSinkWhenItCloses) {
  auto rec = MakeRecording(1, {100});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  ASSERT_EQ(rec->sink_count(), 1u);
  // The module document closes first; the recording is still open and must not call it again.
  static_cast<ICustomDocument2*>(doc)->Close();
  // Checked before the recording is closed, so the drop from 1 to 0 can only come from the module
  // document's own Close.
  EXPECT_EQ(rec->sink_count(), 0u);
  // The workspace must still be able to close the recording after its module document was closed
  // ahead of it.
  EXPECT_EQ(host_.workspace().CloseDocument(rec.get()), S_OK);
}

TEST_F(DocTest, FirstUpdateActsOnlyWhenBothValuesAgree) {
  auto rec = MakeRecording(1, {100});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  // As before the first update.
  doc->analysisManager->Release();
  // The document's reference is released before the pointer is cleared; clearing alone would lose
  // it and upset the reference audit. The recording is not told, so it still knows the client by
  // name.
  doc->analysisManager = nullptr;
  doc->clientId = -1;
  doc->firstUpdatePending = true;

  // Unequal values make the call do nothing: no manager is fetched, no id is assigned and the
  // update stays pending.
  doc->OnInitialUpdate(1, 2);
  EXPECT_EQ(doc->analysisManager, nullptr);
  EXPECT_EQ(doc->clientId, -1);
  EXPECT_TRUE(doc->firstUpdatePending);

  // Only equality counts, not the value itself: 7/7 works here and 0/0 works below.
  doc->OnInitialUpdate(7, 7);
  EXPECT_NE(doc->analysisManager, nullptr);
  EXPECT_GE(doc->clientId, 1);
  EXPECT_FALSE(doc->firstUpdatePending);
  // The same name keeps its client id.
  const LONG id = doc->clientId;
  doc->OnInitialUpdate(0, 0);
  EXPECT_EQ(doc->clientId, id);
}

TEST_F(DocTest, SettingsStreamCountsAsAttachedOnlyWhenTheHostTookIt) {
  auto rec = MakeRecording(1, {100});
  // Has to come before Open, because the document offers its settings stream while it is being
  // created.
  rec->SetStreamsAccepted(false);
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  EXPECT_FALSE(doc->persist.attached);

  doc->NotifySettingsChanged();
  EXPECT_FALSE(doc->persist.attached);
  // A refused stream does not lose the change: dirty is set although attached stays false.
  EXPECT_TRUE(doc->persist.dirty);
  // Not attached: the manager's requests are not acted on (the saved region is not reported).
  doc->Settings().regionValid = true;
  // With the stream not attached, the request is ignored and the region set just above survives
  // it.
  doc->OnClearRequest(0);
  EXPECT_TRUE(doc->Settings().regionValid);

  // Once the host takes it, the next change attaches it.
  rec->SetStreamsAccepted(true);
  doc->NotifySettingsChanged();
  EXPECT_TRUE(doc->persist.attached);
  std::vector<quellmar::SavedStream> saved;
  ASSERT_EQ(rec->SaveStreams(&saved), S_OK);
  bool found = false;
  // The saved streams are told apart by class id; the document's settings are stored under
  // CVPDocGUID.
  for (auto& s : saved) found = found || s.class_id == CVPDocGUID;
  EXPECT_TRUE(found);
  // Now attached: a clear request clears.
  doc->OnClearRequest(0);
  EXPECT_FALSE(doc->Settings().regionValid);
}

TEST_F(DocTest, AnswersTheAnalysisManagersRequests) {
  auto rec = MakeRecording(1, {1000});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  // Looks the client up anew on each call and returns a copy, so a value kept from an earlier call
  // does not follow later changes. A missing client is reported as a failure and an empty one is
  // returned, which lets the test go on.
  auto client = [&] {
    for (auto& c : rec->analysis_clients())
      if (c.id == doc->clientId) return c;
    ADD_FAILURE() << "client " << doc->clientId << " not registered";
    return quellmar::AnalysisClient{};
  };
  EXPECT_EQ(client().name, L"Pressora");
  BPSettings& s = doc->Settings();
  s.regionStartSample = 10;
  s.regionStartRecord = 0;
  s.regionEndSample = 900;
  s.regionEndRecord = 0;
  s.regionValid = true;

  // The 42 is an arbitrary token that has to come back unchanged with the region. Positions are
  // written sample first, then record, so {900, 0} is sample 900 of record 0.
  rec->RequestRegionReport(42);
  auto c = client();
  EXPECT_TRUE(c.has_region);
  EXPECT_EQ(c.region_value, 42);
  EXPECT_EQ(c.region_start, (KymarRecordPosition{10, 0}));
  EXPECT_EQ(c.region_end, (KymarRecordPosition{900, 0}));

  // A manager that does not want the client to act: the clear request changes nothing.
  rec->SetClientActs(doc->clientId, false);
  rec->RequestClear(0);
  EXPECT_TRUE(s.regionValid);
  // Baseline taken after the refused clear, so that the comparisons below count only what follows:
  // still the same after the notification, one more after the accepted clear.
  const int changes = client().changes;
  doc->NotifySettingsChanged();
  EXPECT_EQ(client().changes, changes) << "no change reported to a manager that does not want it";

  rec->SetClientActs(doc->clientId, true);
  rec->RequestClear(0);
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(client().changes, changes + 1) << "the clear reported its change";
}

TEST_F(DocTest, StepCycleMovesWithinTheGroups) {
  auto rec = MakeRecording(1, {1000});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  struct Case {
    size_t groups;
    uint64_t current;
    int64_t step;
    uint64_t expected;
  };
  // Columns are groups, current, step and expected. The result is held within 0 and groups - 1: 3
  // - 5 gives 0, and 2 + 5 = 7 gives 3. A stale index is pulled back too: 9 - 1 = 8 gives 3. With
  // no groups the current index stays as it was, so 2 remains 2.
  const Case cases[] = {
      {4, 3, -5, 0}, {4, 2, 5, 3}, {0, 0, 1, 0}, {0, 2, -1, 2}, {4, 1, 0, 1},
      {4, 1, -1, 0}, {4, 0, -1, 0}, {4, 3, -3, 0}, {4, 0, 2, 2}, {4, 9, -1, 3},
  };
  for (const Case& c : cases) {
    std::vector<std::pair<int32_t, int32_t>> groups;
    for (size_t i = 0; i < c.groups; ++i) groups.push_back({0, static_cast<int32_t>(100 * i)});
    SetGroups(doc, groups);
    // Written directly, not through SetCurrentCycle, so that a case can start from an index the
    // list does not have. The field is unsigned, which is why stepping below zero needs its own
    // cases.
    doc->currentGroup = c.current;
    doc->StepCycle(c.step);
    EXPECT_EQ(doc->currentGroup, c.expected) << c.groups << " groups, " << c.current << " by " << c.step;
  }
}

TEST_F(DocTest, SetCurrentCycleBringsTheRecordingViewToTheGroup) {
  auto rec = MakeRecording(1, {1000, 1000});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  // Two groups in different records, then one marked with kNoRecord as having no data.
  SetGroups(doc, {{0, 10}, {1, 250}, {Doc::kNoRecord, 0}});
  doc->SetCurrentCycle(1, true);
  EXPECT_EQ(doc->currentGroup, 1u);
  EXPECT_EQ(rec->view_start(), DataPos(rec.get(), 250, 1));
  // A group without data, or an index past the list: current, but the view stays.
  doc->SetCurrentCycle(2, false);
  EXPECT_EQ(doc->currentGroup, 2u);
  // Still the position of group 1, which shows that the view was left alone and not sent to the
  // start of the recording.
  EXPECT_EQ(rec->view_start(), DataPos(rec.get(), 250, 1));
  doc->SetCurrentCycle(7, false);
  EXPECT_EQ(doc->currentGroup, 7u);
  EXPECT_EQ(rec->view_start(), DataPos(rec.get(), 250, 1));
}

TEST_F(DocTest, SelectCurrentCycleShowsTheGroupsModuleComment) {
  auto rec = MakeRecording(2, {1000, 1000});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  const DWORD owner = Doc::CycleCommentOwnerId();
  ASSERT_NE(owner, 0u);
  // Both comments sit at the same channel, record and sample and differ only in owner. The foreign
  // one is added first, so picking the first comment at that position without checking its owner
  // would fail the test.
  const LONG other = rec->AddComment(0, KymarRecordPosition{300, 1}, owner + 1, 0, L"not ours");
  const LONG ours = rec->AddComment(0, KymarRecordPosition{300, 1}, owner, 0, L"ours");
  ASSERT_GE(other, 0);
  ASSERT_GE(ours, 0);
  SetGroups(doc, {{0, 0}, {1, 300}, {Doc::kNoRecord, 300}});

  struct Case {
    const char* what;
    uint64_t group;
    bool markers;
    LONG source;
    bool shown;
  };
  // The first four cases each break one condition and must show nothing. For example, source
  // channel 1 fails because both comments are in channel 0. The last meets all conditions, and the
  // checks after the loop read its effect.
  const Case cases[] = {
      {"group past the list", 5, true, 0, false},
      {"group without data", 2, true, 0, false},
      {"markers hidden", 1, false, 0, false},
      {"no comment of ours in the source channel", 1, true, 1, false},
      {"group with our comment", 1, true, 0, true},
  };
  for (const Case& c : cases) {
    // The counter is read anew for each case, so an unwanted show is blamed on the case that
    // caused it.
    const int before = rec->show_comment_count();
    doc->currentGroup = c.group;
    doc->Settings().showCycleMarkers = c.markers;
    doc->Settings().sourceChannel = c.source;
    doc->SelectCurrentCycle();
    EXPECT_EQ(rec->show_comment_count(), before + (c.shown ? 1 : 0)) << c.what;
  }
  EXPECT_EQ(rec->shown_comment(), ours);
  EXPECT_EQ(rec->view_start(), DataPos(rec.get(), 300, 1));
}

TEST_F(DocTest, ResetAnalysisDropsResultsRegionAndOwnComments) {
  auto rec = MakeRecording(1, {1000});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  const DWORD owner = Doc::CycleCommentOwnerId();
  rec->AddComment(0, KymarRecordPosition{10, 0}, owner, 0, L"ours");
  rec->AddComment(0, KymarRecordPosition{20, 0}, owner, 0, L"ours too");
  // Belongs to another owner and must survive the reset, which may remove only the module's own
  // comments.
  const LONG kept = rec->AddComment(0, KymarRecordPosition{30, 0}, owner + 1, 0, L"another's");
  SetGroups(doc, {{0, 0}, {0, 500}});
  doc->detector->durations = {0.8f, 0.8f};
  BPSettings& s = doc->Settings();
  s.regionStartSample = 5;
  s.regionStartRecord = 0;
  s.regionEndSample = 900;
  s.regionEndRecord = 0;
  s.regionValid = true;
  // Not 0, so that the reset to the first group can be seen.
  doc->currentGroup = 1;

  doc->ClearAnalysis();
  EXPECT_EQ(doc->currentGroup, 0u);
  EXPECT_FALSE(s.regionValid);
  EXPECT_EQ(s.regionStartSample, 0);
  EXPECT_EQ(s.regionEndSample, 0);
  EXPECT_TRUE(doc->detector->groups.empty());
  EXPECT_TRUE(doc->detector->durations.empty());
  auto comments = rec->Comments();
  // An ASSERT, because the next line indexes the list and must not run if it is empty.
  ASSERT_EQ(comments.size(), 1u);
  EXPECT_EQ(comments[0].id, kept);
  // The change was reported and marked for saving.
  EXPECT_TRUE(doc->persist.dirty);
}

TEST_F(DocTest, TableRowInfoAndViewKindWithoutObjects) {
  auto rec = MakeRecording(1, {100});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  // A dummy value again, to show that the query writes null when there is no table data yet.
  ITableStoredRowInfo* info = reinterpret_cast<ITableStoredRowInfo*>(1);
  doc->GetTableRowInfo(&info);
  EXPECT_EQ(info, nullptr);
  EXPECT_EQ(doc->tableData, nullptr);  // not made by the query
  // A null output pointer has to be tolerated; the call only must not crash.
  doc->GetTableRowInfo(nullptr);
  EXPECT_EQ(doc->GetViewKind(nullptr), -1);
  ORV::String title;
  // The version with an output parameter must give the same text as Title(). The contents are
  // compared, not the pointers.
  doc->GetTitle(title);
  EXPECT_EQ(std::wstring(title.c_str()), std::wstring(doc->Title().c_str()));
}

TEST_F(DocTest, TableObjectsAreMadeOnceAndHandedOut) {
  auto rec = MakeRecording(1, {100});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  Pressora::BPTableViewData* data = doc->GetTableViewData();
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(doc->GetTableViewData(), data);
  TVF_TableViewMgr* manager = doc->GetTableViewMgr();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(doc->GetTableViewMgr(), manager);
  TVF_TableViewMgr* held = nullptr;
  // Unlike GetTableViewMgr, this hands out a counted reference, which the test keeps past the
  // document's Close and releases at the end.
  doc->GetTableViewMgrRef(&held);
  EXPECT_EQ(held, manager);
  doc->GetTableViewMgrRef(nullptr);

  ITableStoredRowInfo* info = nullptr;
  doc->GetTableRowInfo(&info);
  ASSERT_NE(info, nullptr);
  ITableStoredRowInfo* asked = nullptr;
  ASSERT_EQ(static_cast<ITableDataManager*>(data)->QueryInterface(iid_of<ITableStoredRowInfo>::value,
                                                                  reinterpret_cast<void**>(&asked)),
            S_OK);
  // The row info is the table data object's own interface, so asking that object directly must
  // give the same pointer. Both calls add a reference, hence the two releases.
  EXPECT_EQ(info, asked);
  asked->Release();
  info->Release();

  // Once the document closed (it has no recording document any more), no row info.
  static_cast<ICustomDocument2*>(doc)->Close();
  info = reinterpret_cast<ITableStoredRowInfo*>(1);
  doc->GetTableRowInfo(&info);
  EXPECT_EQ(info, nullptr);
  // The caller's reference goes; the document's own goes with it (the host's audit).
  held->Release();
}

TEST_F(DocTest, KymarBufferFillsWithZerosOutsideTheRecord) {
  auto rec = MakeRecording(2, {5});
  Doc* doc = Open(rec);
  ASSERT_NE(doc, nullptr);
  // Reads channel 1, whose sample i holds 1000 + i. A zero in the output is therefore always
  // padding and cannot be mistaken for data.
  Pressora::KymarBuffer buffer(doc->GetDataDocument(), 1);
  struct Case {
    LONG sample;
    size_t size;
    std::vector<float> expected;
  };
  // The record has samples 0 to 4. From -3 with size 8, samples -3 to -1 give three zeros and the
  // five values follow. From 2 with size 6, samples 2 to 4 come first, then three zeros for 5 to
  // 7. Ranges wholly before the record, and empty ones, are valid too.
  const Case cases[] = {
      {-3, 8, {0, 0, 0, 1000, 1001, 1002, 1003, 1004}},
      {2, 6, {1002, 1003, 1004, 0, 0, 0}},
      {0, 5, {1000, 1001, 1002, 1003, 1004}},
      {-10, 4, {0, 0, 0, 0}},
      {1, 0, {}},
  };
  for (const Case& c : cases) {
    // Filled with 42 beforehand, so that expected zeros prove Fill wrote them.
    std::vector<float> out(c.size, 42.0f);
    buffer.Fill(Pressora::RecordPosition{c.sample, 0}, out);
    EXPECT_EQ(out, c.expected) << "from " << c.sample;
    // Fill must not keep its reader after returning; a reader left here would hold on to the
    // recording between calls.
    EXPECT_EQ(buffer.reader, nullptr);
  }
}

}  // namespace
