// The stores of the recording document (child data and its record-change notifications, the
// comment generators, module streams, the analysis manager), the notifications of its subject
// and the faces a module document keeps at construction.
#include <cmath>

#include "fixture.h"
#include "recording/objects.h"

namespace rectest {

// Adds this child's generated channel to the caller's set: the members already there are read, its
// own is appended, and a new bitset replaces the old one in the same pointer. With members {1} and
// generating_ 3 the caller gets {1, 3}.
HRESULT TestChild::CollectGenerators(LONG kind, LONG channel, IORVBitset** set) noexcept {
  // S_OK with the set untouched means nothing to add. The calculated kind is answered for every
  // channel, other kinds for channel 0 alone, so kind 0 with channel 1 adds nothing.
  if (generating_ < 0 || !(kind == KYMAR_GENERATOR_KIND_CALCULATED || channel == 0)) return S_OK;
  auto members = quellmar::HostBitset::Members(*set, 64);
  members.push_back(generating_);
  // The members were copied out above, so the old set can go now. The caller's pointer owned a
  // reference to it and gets the one that Detach gives up for the new set; without this Release
  // the old set would leak.
  if (*set) (*set)->Release();
  *set = quellmar::HostBitset::Of(members).Detach();
  return S_OK;
}

}  // namespace rectest

namespace {

using namespace rectest;
using quellmar::Ref;

constexpr GUID kModuleClass = pl::guid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
constexpr GUID kOtherClass = pl::guid("{11111111-2222-3333-4444-555555555555}");

// Each test starts with a document of two records, and the record numbers expected below count on
// that.
class StoreTest : public RecordingTest {
 protected:
  void SetUp() override {
    RecordingTest::SetUp();
    doc_ = MakeDocument();
  }
  Ref<IKymarChildDataStore> Store() {
    Ref<IKymarChildDataStore> s;
    EXPECT_EQ(doc_->GetChildDataStore(s.Out()), S_OK);
    return s;
  }
};

// Both children carry one id, so the second takes the first one's place. Each is created with one
// reference, held by the test; a count above 1 means someone else holds it too.
TEST_F(StoreTest, ChildDataIsKeptByIdAndReplaced) {
  auto store = Store();
  auto* a = new TestChild(0x00050000, false);
  auto* b = new TestChild(0x00050000, false);
  EXPECT_EQ(store->AddChild(0, a), S_OK);
  Ref<IKymarDataChildData> found;
  EXPECT_EQ(store->FindChild(0, 0x00050000, found.Out()), S_OK);
  EXPECT_EQ(found.get(), static_cast<IKymarDataChildData*>(a));
  // The failed lookup leaves found empty, which also drops the reference to a from the lookup
  // before. The count of 1 for a below depends on it.
  EXPECT_EQ(store->FindChild(0, 0x00060000, found.Out()), E_FAIL);
  EXPECT_FALSE(found);
  EXPECT_EQ(store->AddChild(0, b), S_FALSE);  // a is released by the store
  EXPECT_EQ(a->refs(), 1);
  EXPECT_EQ(b->refs(), 2);
  // The data document hands out the same store.
  auto data = As<IKymarDataDocument>(Unk());
  Ref<IKymarChildDataStore> again;
  EXPECT_EQ(data->GetChildDataStore(again.Out()), S_OK);
  EXPECT_EQ(again->FindChild(0, 0x00050000, found.Out()), S_OK);
  EXPECT_EQ(found.get(), static_cast<IKymarDataChildData*>(b));
  // found still holds b; without this the count after the removal would be 2.
  found = nullptr;
  EXPECT_EQ(store->RemoveChild(0, 0x00050000), S_OK);
  EXPECT_EQ(store->RemoveChild(0, 0x00050000), S_FALSE);
  EXPECT_EQ(b->refs(), 1);
  a->Release();
  b->Release();
}

TEST_F(StoreTest, ChildDataHearOfRecordChanges) {
  auto* child = new TestChild(0x00050000, false);
  ASSERT_EQ(Store()->AddChild(0, child), S_OK);
  struct Case {
    const char* what;
    void (*change)(RecordingDocument*);
    // Trace for two records: inserting at 1 moves old record 1 to 2, giving "shifted 1 2", and the
    // new record fills the range from 1 up to 2, giving "changed 1 2". Removing the last record
    // moves only the end, from 2 to 1, and no record is left there to report as changed.
    std::vector<std::string> calls;
  } cases[] = {
      {"append", [](RecordingDocument* d) { d->AppendRecord({0.001, NAN, {{1, 2, 3}}}); }, {"shifted 2 3", "changed 2 3"}},
      {"insert at 1", [](RecordingDocument* d) { d->InsertRecord(1, {0.001, NAN, {{1}}}); }, {"shifted 1 2", "changed 1 2"}},
      {"remove the first", [](RecordingDocument* d) { d->RemoveRecords(0, 1); }, {"shifted 1 0", "changed 0 1"}},
      {"remove the last", [](RecordingDocument* d) { d->RemoveRecords(1, 1); }, {"shifted 2 1"}},
      {"samples of channel 1 in record 0", [](RecordingDocument* d) { d->SetSamples(0, 1, {5, 6}); }, {"channel 1 0 1"}},
  };
  for (auto& c : cases) {
    // The record count is brought back to two after each case, and those appends and removals can
    // notify the child too. Clearing here keeps them out of the next comparison.
    child->calls.clear();
    c.change(doc_.get());
    EXPECT_EQ(child->calls, c.calls) << c.what;
    while (doc_->record_count() < 2) doc_->AppendRecord({0.001, NAN, {{1}}});
    while (doc_->record_count() > 2) doc_->RemoveRecords(2, 1);
  }
  // Closing the document lets go of its child data.
  doc_->Close();
  EXPECT_EQ(child->refs(), 1);
  child->Release();
}

TEST_F(StoreTest, CommentGeneratorsAnswerForTheirChannels) {
  auto* gen = new TestChild(0x00070000, true, 3);
  auto* plain = new TestChild(0x00080000, false);
  // The end up to which gen has commented its channel: below, a range ending at 100 passes and one
  // ending at 101 doesn't.
  gen->commented_to = 100;
  ASSERT_EQ(Store()->AddChild(0, gen), S_OK);
  ASSERT_EQ(Store()->AddChild(0, plain), S_OK);
  EXPECT_EQ(doc_->CommentGenerators(0, 0), (std::vector<LONG>{3}));
  EXPECT_EQ(doc_->CommentGenerators(KYMAR_GENERATOR_KIND_CALCULATED, 1), (std::vector<LONG>{3}));
  EXPECT_TRUE(doc_->CommentGenerators(0, 1).empty());
  EXPECT_TRUE(doc_->RangeCommented(KYMAR_GENERATOR_KIND_CALCULATED, -1, 3, 0, 10, 100));
  EXPECT_FALSE(doc_->RangeCommented(KYMAR_GENERATOR_KIND_CALCULATED, -1, 3, 0, 10, 101));
  EXPECT_TRUE(doc_->RangeCommented(KYMAR_GENERATOR_KIND_CALCULATED, -1, 2, 0, 10, 101));  // not its channel
  // The child hears of the removal and sets its generated channel to -1, which makes
  // CollectGenerators return early; the set for channel 0 then comes out empty.
  doc_->CalculatedChannelRemoved(3);
  EXPECT_EQ(gen->generating(), -1);
  EXPECT_TRUE(doc_->CommentGenerators(0, 0).empty());
  doc_->Close();
  gen->Release();
  plain->Release();
}

TEST_F(StoreTest, AttachedStreamsAreSavedAndHandedBackToANewDocument) {
  auto hostDoc = As<IZELHostDocument>(Unk());
  auto docStore = As<IZELDocumentStore>(hostDoc.get());
  ASSERT_TRUE(docStore);
  auto* stream = new TestStream(kModuleClass, "settings v3");
  auto* other = new TestStream(kOtherClass, "other module");
  IORVString* name = nullptr;
  // The stream is named by its object's class id in braces. The saved entry carries the same class
  // id, and by it the bytes find their object again after reopening.
  EXPECT_EQ(docStore->AttachStream(hostDoc.get(), 0, stream, 0, 0, &name), S_OK);
  EXPECT_EQ(quellmar::TakeString(name), L"{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
  EXPECT_EQ(docStore->AttachStream(hostDoc.get(), 0, stream, 0, 0, nullptr), S_FALSE);
  EXPECT_EQ(docStore->AttachStream(hostDoc.get(), 0, other, 0, 0, nullptr), S_OK);
  // S_OK stands for yes and S_FALSE for no; both are success codes, so SUCCEEDED can't tell them
  // apart.
  EXPECT_EQ(doc_->StreamsDirty(), S_OK);
  std::vector<quellmar::SavedStream> saved;
  ASSERT_EQ(doc_->SaveStreams(&saved), S_OK);
  ASSERT_EQ(saved.size(), 2u);
  EXPECT_EQ(saved[0].class_id, kModuleClass);
  EXPECT_EQ(std::string(saved[0].bytes.begin(), saved[0].bytes.end()), "settings v3");
  EXPECT_FALSE(stream->dirty);  // the save cleared it
  EXPECT_EQ(doc_->StreamsDirty(), S_FALSE);

  // A reopened document: one stream loads when its object attaches, the other one, which
  // no object claims, is saved again unchanged.
  auto reopened = RecordingDocument::Create(fw(), L"reopened");
  // Bytes loaded before their object exists wait in the document. fresh has the class id of the
  // first stream, so attaching it loads "settings v3" over its "defaults".
  ASSERT_EQ(reopened->LoadStreams(saved), S_OK);
  auto* fresh = new TestStream(kModuleClass, "defaults");
  EXPECT_EQ(reopened->AttachStream(nullptr, 0, fresh, 0, 0, nullptr), S_OK);
  EXPECT_EQ(fresh->loads, 1);
  EXPECT_EQ(fresh->state, "settings v3");
  fresh->state = "settings v4";
  std::vector<quellmar::SavedStream> again;
  ASSERT_EQ(reopened->SaveStreams(&again), S_OK);
  ASSERT_EQ(again.size(), 2u);
  // The order differs from the first save: here the bytes that no object has claimed come first
  // and the attached object's after them.
  EXPECT_EQ(std::string(again[0].bytes.begin(), again[0].bytes.end()), "other module");
  EXPECT_EQ(std::string(again[1].bytes.begin(), again[1].bytes.end()), "settings v4");
  // Loading into an attached object hands the bytes to it at once.
  ASSERT_EQ(reopened->LoadStreams(saved), S_OK);
  EXPECT_EQ(fresh->loads, 2);
  EXPECT_EQ(fresh->state, "settings v3");
  // A failing save keeps the earlier bytes and reports the failure.
  fresh->fail_save = true;
  // The bytes expected after the failure are "settings v3" from the second LoadStreams, not the
  // "settings v4" of the last good save, because loading replaced the kept bytes as well. The
  // vector is still filled with both streams although the call returns E_FAIL.
  fresh->state = "half written";
  EXPECT_EQ(reopened->SaveStreams(&again), E_FAIL);
  ASSERT_EQ(again.size(), 2u);
  EXPECT_EQ(std::string(again[1].bytes.begin(), again[1].bytes.end()), "settings v3");
  reopened->Close();
  EXPECT_EQ(fresh->refs(), 1);
  reopened = nullptr;
  doc_->Close();
  EXPECT_EQ(stream->refs(), 1);
  stream->Release();
  other->Release();
  fresh->Release();
}

TEST_F(StoreTest, TheAnalysisManagerIsFoundAsTheModuleLooksForItAndTakesClients) {
  // host document slot 7, then the document object's slot 25 with the manager's class id.
  auto hostDoc = As<IZELHostDocument>(Unk());
  Ref<IKymarDocument> docObject;
  ASSERT_EQ(hostDoc->GetDocumentObject(docObject.Out(), 0, 0), S_OK);
  Ref<IUnknown> object;
  EXPECT_EQ(docObject->GetFrameworkObject(fw()->MakeId(KYMAR_ANALYSIS_MANAGER_GUID, 0) + 1, 0, object.Out()), E_INVALIDARG);
  ASSERT_EQ(docObject->GetFrameworkObject(fw()->MakeId(KYMAR_ANALYSIS_MANAGER_GUID, 0), 0, object.Out()), S_OK);
  auto manager = object.As<IAnalysisManager>();
  ASSERT_TRUE(manager);

  LONG id = -1, again = -1, other = -1;
  auto caption = quellmar::HostString(L"Pressora");
  ASSERT_EQ(manager->RegisterClient(caption.get(), caption.get(), &id), S_OK);
  // The same names give the same client: the id is repeated and no entry is added, so the other
  // name gets 2 and analysis_clients() holds two.
  ASSERT_EQ(manager->RegisterClient(caption.get(), caption.get(), &again), S_OK);
  auto otherName = quellmar::HostString(L"Other");
  ASSERT_EQ(manager->RegisterClient(otherName.get(), otherName.get(), &other), S_OK);
  EXPECT_EQ(id, 1);
  EXPECT_EQ(again, id);
  EXPECT_EQ(other, 2);
  auto* persist = new TestStream(kModuleClass, "");
  EXPECT_EQ(manager->RegisterPersistence(id, 0, persist, VARIANT_TRUE), S_OK);
  EXPECT_EQ(manager->ReportChange(id), S_OK);
  EXPECT_EQ(manager->ReportChange(9), E_INVALIDARG);
  // Zero is VARIANT_FALSE, so the first answer has to be written by the call. A client acts until
  // SetClientActs turns it off.
  VARIANT_BOOL act = 0;
  EXPECT_EQ(manager->WantsAction(id, &act), S_OK);
  EXPECT_EQ(act, VARIANT_TRUE);
  doc_->SetClientActs(id, false);
  EXPECT_EQ(manager->WantsAction(id, &act), S_OK);
  EXPECT_EQ(act, VARIANT_FALSE);
  EXPECT_EQ(manager->ReportRegion(id, 42, {10, 0}, {500, 1}), S_OK);
  auto clients = doc_->analysis_clients();
  ASSERT_EQ(clients.size(), 2u);
  EXPECT_TRUE(clients[0].loaded);
  EXPECT_EQ(clients[0].changes, 1);
  EXPECT_EQ(clients[0].region_value, 42);
  EXPECT_EQ(clients[0].region_end, (KymarRecordPosition{500, 1}));
  doc_->Close();
  EXPECT_EQ(persist->refs(), 1);
  persist->Release();
}

TEST_F(StoreTest, AnnouncingAModuleDocumentSendsTheFirstUpdateAndRequestsReachIt) {
  DWORD clear = doc_->NotificationId(KYMAR_NOTIFY_CLEAR_REQUEST);
  DWORD report = doc_->NotificationId(KYMAR_NOTIFY_REPORT_REGION);
  EXPECT_EQ(clear, fw()->MakeId(KYMAR_ANALYSIS_MANAGER_GUID, 5));
  auto* observer = new TestObserver({KYMAR_NOTIFY_FIRST_UPDATE, clear, report});
  ASSERT_EQ(doc_->Announce(observer), S_OK);
  ASSERT_EQ(observer->events.size(), 1u);
  EXPECT_EQ(observer->events[0].value, KYMAR_NOTIFY_FIRST_UPDATE);
  // Two different values to begin with, so equal ones can only come from the event's data. The
  // size check before the copy keeps memcpy inside that data.
  KymarFirstUpdate fu{1, 2};
  ASSERT_EQ(observer->events[0].data.size(), sizeof fu);
  std::memcpy(&fu, observer->events[0].data.data(), sizeof fu);
  EXPECT_EQ(fu.first, fu.second);
  doc_->RequestClear(3);
  doc_->RequestReanalyse(4);  // not subscribed
  doc_->RequestRegionReport(5);
  ASSERT_EQ(observer->events.size(), 3u);
  EXPECT_EQ(observer->events[1].value, clear);
  LONG v = 0;
  std::memcpy(&v, observer->events[1].data.data(), sizeof v);
  EXPECT_EQ(v, 3);
  EXPECT_EQ(observer->events[2].value, report);
  // After closing, the document's subject has no observers.
  doc_->Close();
  doc_->SendFirstUpdate();
  EXPECT_EQ(observer->events.size(), 3u);
  observer->Release();
}

TEST_F(StoreTest, TheFacesAModuleDocumentKeepsAtConstructionStayValidWithoutReferences) {
  // The framework's child document keeps these as plain pointers after releasing them.
  Ref<IKymarDocument> recording = As<IKymarDocument>(Unk());
  ASSERT_TRUE(recording);
  // Plain pointers, which take no reference: once the Refs below are cleared, these objects live
  // only as long as the document's side holds them.
  IUnknown* kept[9] = {};
  Ref<IKymarDataDocument> b;
  ASSERT_EQ(recording->GetDataDocument(b.Out()), S_OK);
  Ref<IUnknown> settings, sampler, recordObject;
  ASSERT_EQ(recording->GetSettingsStore(settings.Out()), S_OK);
  auto i = settings.As<IKymarSettingsStore>();
  ASSERT_TRUE(i);
  Ref<IKymarChildDataStore> h;
  ASSERT_EQ(recording->GetChildDataStore(h.Out()), S_OK);
  EXPECT_EQ(recording->GetSamplingObject(sampler.Out()), S_FALSE);  // no acquisition device
  EXPECT_FALSE(sampler);
  ASSERT_EQ(recording->GetRecordObject(0, recordObject.Out()), S_OK);
  Ref<IKymarSelection> c;
  ASSERT_EQ(recording->GetSelection(c.Out()), S_OK);
  Ref<IKymarViewPosition> d;
  ASSERT_EQ(recording->GetViewPosition(0, d.Out()), S_OK);
  auto e = c.As<IKymarSelection>();
  auto a = b.As<IKymarRecordData>();
  ASSERT_TRUE(e && a);
  kept[0] = b.get();
  kept[1] = i.get();
  kept[2] = h.get();
  kept[3] = recordObject.get();
  kept[4] = c.get();
  kept[5] = d.get();
  kept[6] = e.get();
  kept[7] = a.get();
  kept[8] = settings.get();
  // Every filled Ref behind kept has to be cleared. One left over would hold its object alive and
  // hide a face the document had let go.
  b = nullptr;
  i = nullptr;
  h = nullptr;
  recordObject = nullptr;
  c = nullptr;
  d = nullptr;
  e = nullptr;
  a = nullptr;
  settings = nullptr;
  // Each is still a live object: a further reference can be taken and given back.
  for (IUnknown* p : kept) {
    // Release returns the count that is left. At least 1 means another owner remains; 0 would mean
    // this pair had just destroyed the object.
    p->AddRef();
    EXPECT_GE(p->Release(), 1u);
  }
  LONG count = 0;
  auto info = As<IKymarRecordData>(Unk());
  EXPECT_EQ(info->GetRecordCount(0, &count), S_OK);
  EXPECT_EQ(count, 2);
}

}  // namespace
