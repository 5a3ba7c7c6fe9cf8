// Host documents with a loaded module: the recording is the module document's host object,
// reached through the registration; a saved document's streams reach the module before its
// first update; closing lets go of everything in an order the module's objects survive;
// sampling through the host's device reaches the module's online sink.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "host_fixture.h"
#include "report.h"

namespace {

using hosttest::HostTest;
using quellmar::Ref;
using quellmar::RecordingDocument;

constexpr GUID kStreamClass = pl::guid("{A7E3C5D2-6B1F-4E8A-9C0D-3F2B1A4E5D6C}");

template <class F>
F Fixture(const char* name) {
  void* h = dlopen(FIXTURE_MODULE, RTLD_NOW | RTLD_LOCAL | RTLD_NOLOAD);
  EXPECT_NE(h, nullptr);
  auto f = reinterpret_cast<F>(dlsym(h, name));
  EXPECT_NE(f, nullptr) << name;
  if (h) dlclose(h);
  return f;
}
std::string FixtureLog() { return Fixture<const char* (*)()>("FixtureLog")(); }
int FixtureLive() { return Fixture<int (*)()>("FixtureLiveObjects")(); }

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t nl; (nl = text.find('\n', start)) != std::string::npos; start = nl + 1)
    lines.push_back(text.substr(start, nl - start));
  return lines;
}

class DocumentTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_TRUE(host_.LoadModule(FIXTURE_MODULE)) << host_.error();
  }
  RecordingDocument* Open(const std::vector<quellmar::SavedStream>* saved = nullptr) {
    auto rec = host_.workspace().MakeRecording(L"Sampled");
    std::wstring error;
    EXPECT_EQ(host_.workspace().OpenRecording(L"", rec, saved, &error), S_OK) << quellmar::Narrow(error);
    return rec.get();
  }
};

TEST_F(DocumentTest, ModuleDocumentGetsTheRecordingAndOneFirstUpdate) {
  quellmar::EnsureDocument(host_);
  auto docs = host_.workspace().Documents();
  ASSERT_EQ(docs.size(), 1u);
  ASSERT_TRUE(docs[0].document);
  EXPECT_EQ(docs[0].host_object->title(), L"Document 1");
  // Through the registration the module found the recording itself; it attached its stream,
  // registered its sink and heard the first update {0, 0} once.
  EXPECT_EQ(Lines(FixtureLog()), (std::vector<std::string>{"host document is the recording", "first update 0 0"}));
  EXPECT_EQ(docs[0].host_object->attached_stream_count(), 1u);
  EXPECT_EQ(docs[0].host_object->sink_count(), 1u);
  EXPECT_EQ(Printed("document opened: Fixture Document \"Document 1\""), 1u) << AllPrinted();
}

TEST_F(DocumentTest, RecordingHandsOutTheHostsSettingsAndSamplingControl) {
  RecordingDocument* rec = Open();
  // Slot 21: one object for the graph display settings and the recording's own store.
  Ref<IUnknown> store;
  ASSERT_EQ(rec->GetSettingsStore(store.Out()), S_OK);
  auto graph = store.As<IZELSettingsStore>();
  auto own = store.As<IKymarSettingsStore>();
  ASSERT_TRUE(graph);
  ASSERT_TRUE(own);
  Ref<IZELObjectFactory> factory;
  host_.framework().GetService(ZEL_SERVICE_OBJECT_FACTORY, iid_of<IZELObjectFactory>::value,
                               reinterpret_cast<void**>(factory.Out()));
  Ref<IUnknown> count, visible;
  factory->CreateKey(ZEL_KEY_GRAPH_TRACE_COUNT, 0, count.Out());
  factory->CreateKey(ZEL_KEY_GRAPH_GRID_VISIBLE, 0, visible.Out());
  LONG v = 0;
  EXPECT_EQ(graph->GetInteger(count.get(), &v), S_OK);
  EXPECT_EQ(v, 8);
  EXPECT_EQ(graph->GetBoolean(visible.get(), &v), S_OK);
  EXPECT_EQ(v, 1);
  // The recording's own value comes first.
  ASSERT_EQ(own->SetInteger(count.get(), 3), S_OK);
  EXPECT_EQ(graph->GetInteger(count.get(), &v), S_OK);
  EXPECT_EQ(v, 3);
  // Slot 50: the host's sampling control.
  Ref<IUnknown> sampler;
  ASSERT_EQ(rec->GetSamplingObject(sampler.Out()), S_OK);
  auto control = sampler.As<ISamplingControl>();
  ASSERT_TRUE(control);
  EXPECT_EQ(control.get(), static_cast<ISamplingControl*>(&host_.sampling()));
  LONG devices = 0;
  control->GetDeviceCount(0, &devices);
  EXPECT_EQ(devices, 1);
}

TEST_F(DocumentTest, SavedStreamsReachTheModuleBeforeItsFirstUpdate) {
  std::vector<quellmar::SavedStream> saved{{kStreamClass, {'k', 'e', 'p', 't'}}};
  RecordingDocument* rec = Open(&saved);
  EXPECT_EQ(Lines(FixtureLog()),
            (std::vector<std::string>{"host document is the recording", "stream loaded \"kept\"", "first update 0 0"}));
  std::vector<quellmar::SavedStream> out;
  ASSERT_EQ(rec->SaveStreams(&out), S_OK);
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(std::string(out[0].bytes.begin(), out[0].bytes.end()), "fixture settings");
}

TEST_F(DocumentTest, ClosingLetsGoOfTheModuleDocumentAfterTheRecordingReleasedItsObjects) {
  const int live = FixtureLive();
  RecordingDocument* rec = Open();
  EXPECT_EQ(FixtureLive(), live + 1);
  Ref<RecordingDocument> kept = Ref<RecordingDocument>::Share(rec);
  ASSERT_EQ(host_.workspace().CloseDocument(rec), S_OK);
  // The module document went with the host's last reference (its sink and stream were let go
  // of before); the recording keeps nothing of the module.
  EXPECT_EQ(FixtureLive(), live);
  auto log = Lines(FixtureLog());
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "document closed");
  EXPECT_EQ(log.back(), "document destroyed");
  EXPECT_EQ(rec->sink_count(), 0u);
  EXPECT_EQ(rec->attached_stream_count(), 0u);
  EXPECT_TRUE(host_.workspace().Documents().empty());
  EXPECT_EQ(host_.workspace().CloseDocument(rec), S_FALSE);
  kept.Reset();
  EXPECT_TRUE(host_.Shutdown().empty());
}

TEST_F(DocumentTest, SamplingReachesTheModulesSinkRecordByRecord) {
  RecordingDocument* rec = Open();
  quellmar::SamplingControl& control = host_.sampling();
  ASSERT_EQ(control.SetTarget(0, static_cast<IKymarSamplingTarget*>(rec)), S_OK);
  ASSERT_EQ(control.SetSamplingMode(0, 250, 2), S_OK);  // as fast as pumped: 2 records of 250
  quellmar::device::SamplingMode mode = control.sampler().mode();
  mode.timerPeriodMs = 0;
  mode.blockSize = 100;
  ASSERT_TRUE(control.sampler().SetMode(mode));
  VARIANT_BOOL go = VARIANT_FALSE;
  IORVString* error = nullptr;
  ASSERT_EQ(control.PrepareSampling(0, &go, &error), S_OK);
  EXPECT_EQ(go, VARIANT_TRUE);
  EXPECT_EQ(error, nullptr);
  ASSERT_EQ(control.BeginSampling(0, 0, &error), S_OK);
  ASSERT_TRUE(control.sampler().RunToCompletion());
  EXPECT_EQ(Lines(FixtureLog()),
            (std::vector<std::string>{"host document is the recording", "first update 0 0", "online check",
                                      "online start 3", "online record 0 (online 0)", "online end 0 250 (250 in data)",
                                      "online record 1 (online 1)", "online end 1 250 (250 in data)",
                                      "online stop 0 2"}));
  EXPECT_EQ(rec->record_count(), 2);
  EXPECT_EQ(rec->channel_count(), 3);
  // Closing the document while it is still the target takes it back from the device.
  EXPECT_EQ(control.target_object(), static_cast<IUnknown*>(static_cast<IKymarDocument*>(rec)));
  host_.workspace().CloseDocument(rec);
  EXPECT_EQ(control.target_object(), nullptr);
}

TEST_F(DocumentTest, RefusedContinuityIsShownByTheHostAndAnsweredSilently) {
  setenv("FIXTURE_REFUSE_ONLINE", "1", 1);
  RecordingDocument* rec = Open();
  quellmar::SamplingControl& control = host_.sampling();
  ASSERT_EQ(control.SetTarget(0, static_cast<IKymarSamplingTarget*>(rec)), S_OK);
  VARIANT_BOOL go = VARIANT_TRUE;
  IORVString* error = nullptr;
  EXPECT_EQ(control.PrepareSampling(0, &go, &error), KYMAR_E_SAMPLING_REFUSED);
  unsetenv("FIXTURE_REFUSE_ONLINE");
  EXPECT_EQ(go, VARIANT_FALSE);
  EXPECT_EQ(quellmar::TakeString(error), L"The fixture cannot append here.");
  auto boxes = host_.app().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"The fixture cannot append here.");
  // Nothing was sampled.
  EXPECT_EQ(rec->record_count(), 0);
  EXPECT_EQ(control.BeginSampling(0, 0, nullptr), E_UNEXPECTED);
}

}  // namespace
