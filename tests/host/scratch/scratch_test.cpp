// The record factory through the SDK: a preview record that shows the document's records, a
// scratch record the sampling control samples into (started, paused, failed by script and
// released) and records that go with the document that made them.
#include <gtest/gtest.h>

#include <pl/automation.h>
#include <pl/regional.h>

#include "host/app/host_fixture.h"
#include "quellmar/online.h"
#include "chancalc/chancalc.h"
#include "quellmar/scratch.h"
#include "recording/recording_document.h"

using quellmar::Ref;
using quellmar::RecordingDocument;

namespace {

// Runs a stored document's record factory and checks what the records it makes share with that
// document and what they keep apart. Each test builds the document with NewDocument, asks it for a
// record through Make, then works through the record's COM interfaces while Doc gives a view of
// the object behind them. The document and its records share the fixture's sampling control, so a
// target set through a record shows up in host_.sampling(). The records depend on their maker: it
// counts them while they live, and closing it makes them refuse further calls.
class ScratchTest : public hosttest::HostTest {
 protected:
  Ref<RecordingDocument> NewDocument() {
    auto doc = RecordingDocument::Create(&host_.framework(), L"Stored");
    doc->AddChannel({L"Pressure", L"mmHg"});
    // The two records differ in length, four samples and two, so a limit of three samples cuts the
    // first and leaves the second whole.
    doc->AppendRecord({0.001, NAN, {{80, 90, 100, 110}}});
    doc->AppendRecord({0.001, NAN, {{120, 110}}});
    doc->SetSamplingControl(static_cast<ISamplingControl*>(&host_.sampling()));
    return doc;
  }
  // Flags of 0 ask for an empty scratch record and KYMAR_RECORD_PREVIEW for one filled with the
  // maker's records. The returned reference keeps the record alive, and the maker's count falls
  // when the last such reference goes.
  static Ref<IUnknown> Make(IUnknown* maker, DWORD flags) {
    auto factory = quellmar::QueryAs<IKymarRecordFactory>(maker);
    EXPECT_TRUE(factory);
    Ref<IUnknown> record;
    EXPECT_EQ(factory->CreateRecord(flags, record.Out()), S_OK);
    return record;
  }
  // The downcast holds only for objects that really are RecordingDocument, as the factory's
  // records are. The reference from QueryAs ends with the statement, so the returned pointer is
  // not counted and the caller must keep its own reference to the record.
  static RecordingDocument* Doc(IUnknown* record) {
    return static_cast<RecordingDocument*>(quellmar::QueryAs<IKymarDocument>(record).get());
  }
  static LONG Records(IUnknown* record) {
    // Starting at -1 keeps a call that writes nothing from passing as a record with a count of
    // zero.
    LONG count = -1;
    quellmar::QueryAs<IKymarRecordData>(record)->GetRecordCount(0, &count);
    return count;
  }
  static std::wstring Take(IORVString* s) { return quellmar::TakeString(s); }
};

TEST_F(ScratchTest, APreviewRecordShowsTheRecordsAndAScratchRecordStartsEmpty) {
  auto doc = NewDocument();
  // The document has several interface bases, so the cast goes through one of them to settle which
  // IUnknown is meant.
  IUnknown* maker = static_cast<IKymarDataDocument*>(doc.get());
  auto preview = Make(maker, KYMAR_RECORD_PREVIEW);
  auto scratch = Make(maker, 0);
  ASSERT_TRUE(preview && scratch);
  EXPECT_EQ(Records(preview.get()), 2);
  EXPECT_EQ(Doc(preview.get())->Samples(0, 0), doc->Samples(0, 0));
  EXPECT_EQ(Doc(preview.get())->Samples(1, 0), doc->Samples(1, 0));
  EXPECT_EQ(Records(scratch.get()), 0);
  // The channel layout comes along in both cases, even for the scratch record that has no samples
  // yet.
  for (IUnknown* r : {preview.get(), scratch.get()}) {
    EXPECT_EQ(Doc(r)->channel_count(), 1);
    EXPECT_EQ(Doc(r)->channel(0).unit, L"mmHg");
    EXPECT_TRUE(quellmar::QueryAs<IKymarSamplingTarget>(r));
    EXPECT_TRUE(quellmar::QueryAs<IKymarRecordFactory>(r));
    EXPECT_NE(r, static_cast<IUnknown*>(static_cast<IKymarDocument*>(doc.get())));
  }
  EXPECT_EQ(doc->scratch_record_count(), 2u);
  // A change of the preview's records leaves the stored ones alone.
  Doc(preview.get())->SetSamples(0, 0, {1, 2});
  // The preview's first record now has two samples, so a size of four here shows that the write
  // did not reach the maker.
  EXPECT_EQ(doc->Samples(0, 0).size(), 4u);

  auto factory = quellmar::QueryAs<IKymarRecordFactory>(scratch.get());
  EXPECT_EQ(factory->SetStorage(0, nullptr), S_OK);
  EXPECT_EQ(Doc(scratch.get())->storage(), nullptr);
  // The factory pointer is also a reference to the scratch record. It must go too, or the count
  // below would stay at 1.
  factory.Reset();
  preview.Reset();
  scratch.Reset();
  EXPECT_EQ(doc->scratch_record_count(), 0u) << "each record goes with its last reference";
}

TEST_F(ScratchTest, APreviewRecordTakesChannelsOfItsOwnForItsCalculations) {
  auto doc = NewDocument();
  auto preview = Make(static_cast<IKymarDataDocument*>(doc.get()), KYMAR_RECORD_PREVIEW);
  // As the preview asks: the record's data document, then its channel face.
  auto data = quellmar::QueryAs<IKymarDataDocument>(preview.get());
  auto channels = quellmar::QueryAs<IKymarPreviewChannels>(data.get());
  ASSERT_TRUE(channels);
  KymarChannelRef a = 0, b = 0;
  ASSERT_EQ(channels->AddChannel(0, 0, 0, quellmar::HostString(L"").get(), &a), S_OK);
  ASSERT_EQ(channels->AddChannel(0, 0, 0, quellmar::HostString(L"Comments").get(), &b), S_OK);
  // Index 0 is the pressure channel taken over from the maker, so the added channels get 1 and 2,
  // and their references are built from those indexes.
  EXPECT_EQ(a, KymarMakeChannelRef(1, KYMAR_CHANNEL_REF_RECORD));
  EXPECT_EQ(b, KymarMakeChannelRef(2, KYMAR_CHANNEL_REF_RECORD));
  EXPECT_EQ(Doc(preview.get())->channel_count(), 3);
  EXPECT_EQ(Doc(preview.get())->channel(1).title, L"Preview 2");
  EXPECT_EQ(Doc(preview.get())->channel(2).title, L"Comments");
  EXPECT_EQ(doc->channel_count(), 1) << "the stored record keeps its channels";
  // The channel list finds them by their references.
  Ref<IKymarChannel> channel;
  ASSERT_EQ(quellmar::QueryAs<IKymarChannelList>(preview.get())->GetChannel(b, channel.Out()), S_OK);
  IORVString* title = nullptr;
  channel->GetTitle(&title);
  EXPECT_EQ(Take(title), L"Comments");
  Doc(preview.get())->Close();
  // The interface pointer still keeps the closed record in memory, so the call is valid and gets
  // an error instead of reaching a freed object.
  EXPECT_EQ(channels->AddChannel(0, 0, 0, nullptr, &a), E_UNEXPECTED);
}

TEST_F(ScratchTest, APreviewRecordComputesItsCalculatedChannelsOverTheLengthItIsGiven) {
  auto doc = NewDocument();
  auto preview = Make(static_cast<IKymarDataDocument*>(doc.get()), KYMAR_RECORD_PREVIEW);
  auto channels = quellmar::QueryAs<IKymarPreviewChannels>(quellmar::QueryAs<IKymarDataDocument>(preview.get()).get());
  ASSERT_TRUE(channels);
  RecordingDocument& shown = *Doc(preview.get());
  EXPECT_EQ(shown.calculated_length(), -1) << "a new record computes whole records";
  // The limit is only stored here. It takes effect when a formula is computed, which is why it is
  // set before the channel is added.
  ASSERT_EQ(channels->SetCalculatedLength(0, 3), S_OK);
  LONG twice = -1;
  std::wstring error;
  ASSERT_EQ(quellmar::chancalc::AddFormulaChannel(shown, L"Twice", L"mmHg", L"2*Ch1", &twice, &error), S_OK) << error;
  // The first three samples of the four-sample record; the two-sample record whole.
  EXPECT_EQ(shown.Samples(0, twice), (std::vector<float>{160, 180, 200}));
  EXPECT_EQ(shown.Samples(1, twice), (std::vector<float>{240, 220}));
  // The limit shortens the calculated channel alone: Twice has three samples while the record
  // still has four.
  EXPECT_EQ(shown.RecordLength(0), 4) << "the record keeps its length";
  EXPECT_EQ(shown.Samples(0, 0), doc->Samples(0, 0));
  // A new length counts from the next computing on.
  ASSERT_EQ(channels->SetCalculatedLength(0, -5), S_OK);
  // A negative length means no limit and reads back as -1, whatever negative number was given.
  EXPECT_EQ(shown.calculated_length(), -1);
  EXPECT_EQ(shown.Samples(0, twice).size(), 3u);
  // Setting the same formula again forces a new computing, now without a limit, so the fourth
  // sample appears as 2 * 110 = 220.
  ASSERT_EQ(quellmar::chancalc::SetFormula(shown, twice, L"2*Ch1", L"mmHg", &error), S_OK) << error;
  EXPECT_EQ(shown.Samples(0, twice), (std::vector<float>{160, 180, 200, 220}));
  // Zero is a real limit and not another way to say whole records, so the next computing yields no
  // samples.
  ASSERT_EQ(channels->SetCalculatedLength(0, 0), S_OK);
  ASSERT_EQ(quellmar::chancalc::SetFormula(shown, twice, L"3*Ch1", L"mmHg", &error), S_OK) << error;
  EXPECT_TRUE(shown.Samples(0, twice).empty());
  EXPECT_EQ(doc->calculated_length(), -1) << "the maker computes whole records";
  shown.Close();
  EXPECT_EQ(channels->SetCalculatedLength(0, 10), E_UNEXPECTED);
}

TEST_F(ScratchTest, AScratchRecordIsSampledPausedFailedAndReleased) {
  // With the virtual clock, sampling time moves by the AdvanceClock calls below, so the test need
  // not wait in real time.
  pl::SetVirtualClock(true);
  auto doc = NewDocument();
  auto scratch = Make(static_cast<IKymarDataDocument*>(doc.get()), 0);
  // The sampler as the preview gets it: the stored record's sampling object.
  Ref<IUnknown> object;
  ASSERT_EQ(static_cast<IKymarDocument*>(Doc(scratch.get()))->GetSamplingObject(object.Out()), S_OK);
  auto sampler = object.As<ISamplingControl>();
  ASSERT_TRUE(sampler);
  ASSERT_EQ(sampler->SetTarget(0, quellmar::QueryAs<IKymarSamplingTarget>(scratch.get()).get()), S_OK);

  // Runs the preparation and, if it agrees, the start. The return value and text come from the
  // last step reached, while prepared keeps the preparation's own result. A preparation that
  // returns S_OK but leaves go false also yields S_OK without a start, so callers check sampling()
  // as well.
  auto start = [&](HRESULT* prepared, std::wstring* text) {
    EXPECT_EQ(sampler->SetSamplingMode(0, KYMAR_SAMPLING_REAL_TIME, 1), S_OK);
    VARIANT_BOOL go = VARIANT_FALSE;
    IORVString* error = nullptr;
    HRESULT hr = sampler->PrepareSampling(0, &go, &error);
    *prepared = hr;
    *text = Take(error);
    if (hr == S_OK && go) {
      // The earlier text has already been handed to Take, so the pointer is cleared before the
      // next call may fill it.
      error = nullptr;
      hr = sampler->BeginSampling(0, 0, &error);
      *text = Take(error);
    }
    return hr;
  };
  auto sampling = [&] {
    VARIANT_BOOL on = VARIANT_FALSE;
    sampler->IsSampling(0, &on);
    return on == VARIANT_TRUE;
  };

  HRESULT prepared;
  std::wstring text;
  ASSERT_EQ(start(&prepared, &text), S_OK) << quellmar::Narrow(text);
  EXPECT_TRUE(sampling());
  pl::automation::AdvanceClock(500);
  RecordingDocument* rec = Doc(scratch.get());
  ASSERT_EQ(rec->record_count(), 1);
  const LONG first = rec->RecordLength(0);
  EXPECT_GT(first, 0);
  EXPECT_EQ(doc->record_count(), 2) << "the stored record gets nothing";

  // Pause: the data stay; nothing more arrives.
  EXPECT_EQ(sampler->StopSampling(0, 0, 0), S_OK);
  EXPECT_FALSE(sampling());
  pl::automation::AdvanceClock(500);
  // Looks at the last record, whose length must still equal the one measured before the pause.
  EXPECT_EQ(rec->RecordLength(rec->record_count() - 1), first);

  // A failure the script injects: the preparation refuses with its text.
  auto& device = host_.sampling().sampler();
  quellmar::device::FailureScript script;
  // The failure comes from the preparation, so BeginSampling is not reached and the text stays the
  // one PrepareSampling gave.
  script.prepare = E_FAIL;
  script.prepareText = L"No amplifier";
  device.ScriptFailures(script);
  EXPECT_EQ(start(&prepared, &text), E_FAIL);
  EXPECT_EQ(text, L"No amplifier");
  EXPECT_FALSE(sampling());
  // The device failing during a run ends it.
  script = {};
  // The script was emptied first, so the preparation succeeds again and the failure comes only
  // after 50 samples, within the clock advance below.
  script.failAfterSamples = 50;
  script.failText = L"Lead off";
  device.ScriptFailures(script);
  ASSERT_EQ(start(&prepared, &text), S_OK);
  pl::automation::AdvanceClock(500);
  EXPECT_FALSE(sampling());
  EXPECT_EQ(device.last_stop(), quellmar::device::StopReason::DeviceFailed);
  device.ScriptFailures({});

  // Released: the sampler lets go of it, then the last reference goes.
  EXPECT_EQ(sampler->ReleaseTarget(0, quellmar::QueryAs<IKymarSamplingTarget>(scratch.get()).get()), S_OK);
  EXPECT_EQ(host_.sampling().target_object(), nullptr);
  // From here on rec points to a destroyed record and must not be used, because it never held a
  // reference.
  scratch.Reset();
  EXPECT_EQ(doc->scratch_record_count(), 0u);
}

TEST_F(ScratchTest, RecordsGoWithTheDocumentThatMadeThem) {
  auto doc = NewDocument();
  auto scratch = Make(static_cast<IKymarDataDocument*>(doc.get()), 0);
  auto target = quellmar::QueryAs<IKymarSamplingTarget>(scratch.get());
  ASSERT_EQ(host_.sampling().SetTarget(0, target.get()), S_OK);
  // Drops the test's extra reference to the target; scratch still keeps the record alive through
  // the close below.
  target.Reset();
  // Closing the maker closes its records too, and a closed record is withdrawn from the sampling
  // control without a ReleaseTarget call.
  doc->Close();
  EXPECT_EQ(host_.sampling().target_object(), nullptr) << "a closed scratch record is no target";
  Ref<IUnknown> more;
  EXPECT_EQ(quellmar::QueryAs<IKymarRecordFactory>(scratch.get())->CreateRecord(0, more.Out()), E_UNEXPECTED);
  EXPECT_EQ(quellmar::QueryAs<IKymarRecordFactory>(static_cast<IKymarDataDocument*>(doc.get()))
                ->CreateRecord(0, more.Out()),
            E_UNEXPECTED);
  // Neither refused call may leave an object in the out pointer.
  EXPECT_FALSE(more);
}

}  // namespace
