// Sampling into a recording document: the document's records equal the same signal recorded
// offline; its online sinks hear every notification in order with the right record and sample
// counts; unregistration and closing stop them; the sampling control's face with scripted
// failures; the append-to-open-record path.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "device/control.h"
#include "device/waveform.h"
#include "fixture.h"

namespace {

using namespace rectest;
using quellmar::SamplingControl;
namespace device = quellmar::device;

// An online sink that writes down what it hears (into its own log, and into a shared one when
// given, prefixed with its name).
class LogSink final : public ModuleObject<LogSink, IOnlineDataSink> {
 public:
  // The sink starts with one reference, which belongs to its creator. The shared log is a plain
  // pointer, so the vector must outlive every notification.
  explicit LogSink(std::string name = "", std::vector<std::string>* shared = nullptr)
      : name_(std::move(name)), shared_(shared) {}
  // Only these two faces are answered. Tests also use the sink as an object that is no sampling
  // target and expect SetTarget to refuse it.
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IOnlineDataSink>::value) return E_NOINTERFACE;
    *out = static_cast<IOnlineDataSink*>(this);
    AddRef();
    return S_OK;
  }
  // With an empty refusal neither output is written, so whatever the caller put there beforehand
  // stands as the answer. A refusal sets both the text and the flag.
  HRESULT CheckOnlineContinuity(IORVString** message, VARIANT_BOOL* mayAppend) noexcept override {
    Write("check");
    if (!refusal.empty()) {
      *message = quellmar::NewHostString(refusal);
      *mayAppend = VARIANT_FALSE;
    }
    return S_OK;
  }
  HRESULT OnSamplingStart(LONG channels, LPARAM, LPARAM) noexcept override {
    Write("start " + std::to_string(channels));
    return 0;
  }
  // Times are cut to fixed decimals so that the lines compare as text: a start of 0.25 becomes
  // "0.250" and an interval of 0.001 becomes "0.0010". snprintf bounds the line to the buffer.
  HRESULT OnOnlineRecordStart(LONG record, LPARAM key, double start, const KymarOnlineRecordInfo* info,
                              LONGLONG absolute, LONG runRecord, VARIANT_BOOL analysable) noexcept override {
    char text[160];
    std::snprintf(text, sizeof text, "record %d key %ld start %.3f device %lld interval %.4f abs %lld run %d %s",
                  static_cast<int>(record), static_cast<long>(key), start, static_cast<long long>(info->deviceSample),
                  info->sampleInterval, static_cast<long long>(absolute), static_cast<int>(runRecord),
                  analysable == VARIANT_TRUE ? "analysable" : "not analysable");
    Write(text);
    // The hook runs after the line is written, inside the notification itself, so what it asks the
    // document shows the state at that very moment.
    if (onRecordStart) onRecordStart(record);
    return S_OK;
  }
  HRESULT OnOnlineData(LONG count) noexcept override {
    Write("data " + std::to_string(count));
    if (onData) onData(count);
    return 0;
  }
  // The samples figure is that of the ended record alone, while OnSamplingStop gives the total of
  // the run: two records of 250 log "end 0 250", "end 1 250" and then "stop 0 2 500".
  HRESULT OnOnlineRecordEnd(LONG record, LPARAM samples, LPARAM key) noexcept override {
    Write("end " + std::to_string(record) + " " + std::to_string(static_cast<long long>(samples)) + " key " +
          std::to_string(static_cast<long long>(key)));
    if (onRecordEnd) onRecordEnd(record);
    // The source is dropped only after the hook, so the hook can still use it. Keeping it longer
    // would hold a reference to the record's object beyond the record's end.
    source.Reset();
    return 0;
  }
  // The tests see three pairs of failed flag and reason: "0 2" when the planned records are
  // complete, "0 1" when closing the document ends the run, and "1 3" when the device fails.
  HRESULT OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept override {
    Write("stop " + std::to_string(failed) + " " + std::to_string(static_cast<long long>(reason)) + " " +
          std::to_string(static_cast<long long>(samples)));
    return 0;
  }
  HRESULT OnOnlineNotify(LONG, LPARAM, LPARAM) noexcept override { return 0; }
  HRESULT Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT Reserved_11() noexcept override { return E_NOTIMPL; }
  // "no source" is logged for null and also for an object that lacks IKymarRecordObject, so a
  // "source" line proves that the right kind of object came.
  HRESULT SetOnlineDataSource(IUnknown* s) noexcept override {
    Write(s && quellmar::QueryAs<IKymarRecordObject>(s) ? "source" : "no source");
    source = Ref<IUnknown>::Share(s);
    return 0;
  }
  HRESULT GetOnlineValue(LONG* v) noexcept override {
    *v = 200;
    return 0;
  }
  HRESULT GetOnlineValue2(LPARAM, LPARAM, LPARAM, LONG* v) noexcept override {
    *v = 0;
    return 0;
  }

  std::vector<std::string> log;
  std::wstring refusal;
  Ref<IUnknown> source;
  // Unset hooks are skipped. The tests' lambdas capture locals by reference, so no notification
  // may arrive after those locals are gone.
  std::function<void(LONG)> onRecordStart, onRecordEnd, onData;

 private:
  // Both logs get the line at the same point. The sink's own log gives its sequence, and the
  // shared one shows how the calls to several sinks interleave.
  void Write(const std::string& line) {
    log.push_back(line);
    if (shared_) shared_->push_back(name_ + " " + line);
  }
  std::string name_;
  std::vector<std::string>* shared_;
};

// The seed is fixed, so two generators with this configuration and the same rate give the same
// samples, noise and heart rate variation included. The comparison with an offline recording
// depends on it.
device::WaveformConfig Device(double rate = 1000) {
  device::WaveformConfig c;
  c.sampleRate = rate;
  c.heartRate = 72;
  c.heartRateVariability = 0.05;
  c.noise = {0.5, 0.5, 0.02};
  c.seed = 7;
  return c;
}

// The device advances when a test calls Pump or RunToCompletion, so no result hangs on the clock.
// Lengths and blocks are in samples; a length and count of 0 make a run that lasts until it is
// stopped.
device::SamplingMode Virtual(int64_t recordLength, int32_t records, int32_t block) {
  device::SamplingMode m;
  m.pacing = device::Pacing::Virtual;
  m.recordLength = recordLength;
  m.recordCount = records;
  m.blockSize = block;
  m.timerPeriodMs = 0;
  return m;
}

// Begin is called only when Prepare both succeeds and says go. If go stays false the result is
// still Prepare's, so S_OK alone does not show that a run began. The error text is that of the
// last step taken.
HRESULT Start(device::Sampler& s, std::wstring* error = nullptr) {
  bool go = false;
  std::wstring text;
  HRESULT hr = s.Prepare(&go, &text);
  if (hr == S_OK && go) hr = s.Begin(&text);
  if (error) *error = text;
  return hr;
}

// The slot of a virtual member function (the Itanium C++ ABI stores 1 + its byte offset in the
// interface table).
template <class C, class F>
size_t Slot(F C::*member) {
  // This mirrors the two words of a member function pointer. With 8-byte pointers, slot 3 lies at
  // byte offset 24 and is stored as 25, and (25 - 1) / 8 gives 3 back. The static_assert stops the
  // build where the sizes differ.
  struct {
    uintptr_t ptr;
    ptrdiff_t adjust;
  } raw;
  static_assert(sizeof raw == sizeof member);
  std::memcpy(&raw, &member, sizeof raw);
  return (raw.ptr - 1) / sizeof(void*);
}

// Slots 0 to 2 belong to IUnknown, so an interface's own methods begin at 3. Callers that go by
// slot number would reach the wrong function if a method were inserted, removed or moved; the two
// Reserved methods of the sink keep SetOnlineDataSource at 12.
TEST(OnlineInterfaces, SlotsAreNumberedAsTheirCallersNumberThem) {
  struct Case {
    size_t slot, want;
    const char* name;
  } cases[] = {
      {Slot(&IOnlineDataSink::CheckOnlineContinuity), 3, "CheckOnlineContinuity"},
      {Slot(&IOnlineDataSink::OnSamplingStart), 4, "OnSamplingStart"},
      {Slot(&IOnlineDataSink::OnOnlineRecordStart), 5, "OnOnlineRecordStart"},
      {Slot(&IOnlineDataSink::OnOnlineData), 6, "OnOnlineData"},
      {Slot(&IOnlineDataSink::OnOnlineRecordEnd), 7, "OnOnlineRecordEnd"},
      {Slot(&IOnlineDataSink::OnSamplingStop), 8, "OnSamplingStop"},
      {Slot(&IOnlineDataSink::OnOnlineNotify), 9, "OnOnlineNotify"},
      {Slot(&IOnlineDataSink::SetOnlineDataSource), 12, "SetOnlineDataSource"},
      {Slot(&IOnlineDataSink::GetOnlineValue2), 14, "GetOnlineValue2"},
      {Slot(&IKymarOnlineSource::RegisterSink), 3, "RegisterSink"},
      {Slot(&ISamplingControl::GetSampler), 3, "GetSampler"},
      {Slot(&ISamplingControl::GetDeviceCount), 6, "GetDeviceCount"},
      {Slot(&ISamplingControl::IsSampling), 15, "IsSampling"},
      {Slot(&ISamplingControl::PrepareSampling), 19, "PrepareSampling"},
      {Slot(&ISamplingControl::BeginSampling), 20, "BeginSampling"},
      {Slot(&ISamplingControl::StopSampling), 21, "StopSampling"},
      {Slot(&ISamplingControl::SetSamplingMode), 24, "SetSamplingMode"},
      {Slot(&ISamplingControl::SetTarget), 28, "SetTarget"},
      {Slot(&ISamplingControl::ReleaseTarget), 29, "ReleaseTarget"},
      {Slot(&ISamplingControl::SelectChannels), 34, "SelectChannels"},
  };
  for (auto& c : cases) EXPECT_EQ(c.slot, c.want) << c.name;
}

class OnlineTest : public RecordingTest {
 protected:
  // The checks are EXPECT because gtest's ASSERT macros return without a value and cannot be used
  // in a function that returns one. Afterwards the sink has two references, the returned one and
  // the document's.
  Ref<LogSink> Register(RecordingDocument* doc, DWORD* cookie = nullptr, std::string name = "",
                        std::vector<std::string>* shared = nullptr) {
    auto sink = Ref<LogSink>::Adopt(new LogSink(std::move(name), shared));
    auto source = As<IKymarOnlineSource>(static_cast<IKymarDocument*>(doc));
    EXPECT_TRUE(source);
    DWORD c = 0;
    EXPECT_EQ(source->RegisterSink(sink.get(), &c), S_OK);
    EXPECT_NE(c, 0u);
    if (cookie) *cookie = c;
    return sink;
  }
  // The document has several interfaces that each lead to IUnknown, so a direct conversion would
  // be ambiguous. The cast names the one path to take.
  static IUnknown* Target(RecordingDocument* doc) { return static_cast<IKymarSamplingTarget*>(doc); }
};

// The block sizes are chosen not to fit the records. 1700 is six blocks of 256 and 164 samples
// more, a block of 1000 is longer than a whole record of 600, and 5000 is no multiple of 333. The
// second case also picks the channels in another order than the first.
TEST_F(OnlineTest, SampledDocumentEqualsTheSameSignalRecordedOffline) {
  struct Case {
    double rate;
    int64_t length;
    int32_t records;
    int32_t block;
    std::vector<device::Channel> channels;
  } cases[] = {
      {1000, 1700, 2, 256, {device::Channel::Arterial, device::Channel::Ventricular, device::Channel::Ecg}},
      {250, 600, 3, 1000, {device::Channel::Ecg, device::Channel::Arterial}},
      {5000, 5000, 1, 333, {device::Channel::Ventricular}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rate);
    auto sampled = RecordingDocument::Create(fw(), L"Sampled");
    device::Sampler s(Device(c.rate));
    ASSERT_TRUE(s.SetChannels(c.channels));
    ASSERT_TRUE(s.SetMode(Virtual(c.length, c.records, c.block)));
    s.SetTarget(sampled.get());
    ASSERT_EQ(Start(s), S_OK);
    ASSERT_TRUE(s.RunToCompletion());
    s.ReleaseTarget(sampled.get());

    // The same signal recorded offline and built into a document record by record.
    device::WaveformGenerator g(Device(c.rate));
    // The whole run is generated in one go, because the sampled signal continues across record
    // ends instead of starting afresh. Record r is the slice from r * length to (r + 1) * length,
    // so record 1 of the first case is samples 1700 to 3399.
    auto all = g.Generate(static_cast<size_t>(c.length * c.records));
    auto offline = RecordingDocument::Create(fw(), L"Offline");
    for (auto ch : c.channels) {
      quellmar::ChannelSpec spec;
      spec.title = device::ChannelTitle(ch);
      spec.unit = device::ChannelUnit(ch);
      offline->AddChannel(spec);
    }
    for (int32_t r = 0; r < c.records; ++r) {
      // No start time is given here, so the check of start_s below also requires that sampling
      // places its records where AppendRecord puts records without one.
      quellmar::RecordSpec spec;
      spec.sample_interval_s = 1.0 / c.rate;
      for (auto ch : c.channels) {
        // The generator's result is indexed by the channel's own number, not by its position in
        // the chosen list, so the order of the choice shapes only the document.
        const auto& v = all[static_cast<size_t>(ch)];
        spec.channels.emplace_back(v.begin() + r * c.length, v.begin() + (r + 1) * c.length);
      }
      offline->AppendRecord(std::move(spec));
    }

    ASSERT_EQ(sampled->channel_count(), offline->channel_count());
    for (LONG ch = 0; ch < offline->channel_count(); ++ch) {
      EXPECT_EQ(sampled->channel(ch).title, offline->channel(ch).title);
      EXPECT_EQ(sampled->channel(ch).unit, offline->channel(ch).unit);
    }
    ASSERT_EQ(sampled->record_count(), offline->record_count());
    for (LONG r = 0; r < offline->record_count(); ++r) {
      EXPECT_DOUBLE_EQ(sampled->RecordAt(r)->interval, offline->RecordAt(r)->interval);
      EXPECT_DOUBLE_EQ(sampled->RecordAt(r)->start_s, offline->RecordAt(r)->start_s);
      EXPECT_FALSE(sampled->RecordAt(r)->live);
      for (LONG ch = 0; ch < offline->channel_count(); ++ch) {
        const auto& a = sampled->Samples(r, ch);
        const auto& b = offline->Samples(r, ch);
        // The sizes must agree before memcmp reads both arrays, or it could run past the shorter
        // one. Comparing bytes is stricter than comparing values: it tells 0 from -0 and accepts
        // equal NaNs.
        ASSERT_EQ(a.size(), b.size()) << r << " " << ch;
        EXPECT_EQ(0, std::memcmp(a.data(), b.data(), a.size() * sizeof(float))) << r << " " << ch;
      }
    }
    // TearDown closes only doc_, so documents held in locals have to be closed here.
    sampled->Close();
    offline->Close();
  }
}

TEST_F(OnlineTest, SinksHearEveryNotificationInOrderWithRecordAndSampleCounts) {
  doc_ = RecordingDocument::Create(fw(), L"Sampled");
  std::vector<std::string> shared;
  auto a = Register(doc_.get(), nullptr, "A", &shared);
  auto b = Register(doc_.get(), nullptr, "B", &shared);
  // While a record is open the data document names it, and a reader made at its start sees
  // every sample by its end.
  Ref<IEnumFloatEx> reader;
  std::vector<LONG> onlineIndex;
  std::vector<size_t> readAtEnd;
  // An ASSERT that fails in this lambda leaves only the lambda; the run goes on and the test is
  // still marked as failed.
  a->onRecordStart = [&](LONG record) {
    LONG key = -1;
    ASSERT_EQ(doc_->GetOnlineRecordKey(&key, 0, 0), S_OK);
    ASSERT_EQ(doc_->CreateReader(KYMAR_KIND_CHANNEL_VALUES, KymarMakeDataPos(key, 0), KymarLimits{-1, 0xFFFF}, 0, 0,
                                 reader.Out()),
              S_OK);
    LONG index = -1;
    doc_->GetOnlineRecordIndex(&index);
    EXPECT_EQ(index, record);
  };
  a->onData = [&](LONG) {
    LONG index = -1;
    doc_->GetOnlineRecordIndex(&index);
    onlineIndex.push_back(index);
  };
  a->onRecordEnd = [&](LONG record) {
    // The buffer is larger than a record of 250, so a reader that gave too many samples would be
    // noticed. The result of Next is not checked, since a short read is expected; n tells how much
    // came.
    std::vector<float> got(400);
    ULONG n = 0;
    reader->Next(static_cast<ULONG>(got.size()), got.data(), &n);
    readAtEnd.push_back(n);
    got.resize(n);
    EXPECT_EQ(got, doc_->Samples(record, 0));
    // The record is already closed in the document when the sinks are told of its end, yet its
    // samples can be read by index.
    LONG index = 0;
    EXPECT_EQ(doc_->GetOnlineRecordIndex(&index), E_FAIL);  // the record has ended
  };
  device::Sampler s(Device());
  // Blocks of 100 do not divide 250. The third block, samples 200 to 299, is split at the record
  // end, so record 0 gets 100, 100 and 50, and record 1 begins with the other 50 and then gets 100
  // and 100.
  ASSERT_TRUE(s.SetMode(Virtual(250, 2, 100)));
  s.SetTarget(doc_.get());
  ASSERT_EQ(Start(s), S_OK);
  ASSERT_TRUE(s.RunToCompletion());
  s.ReleaseTarget(doc_.get());

  // No channels were chosen, so the run starts with the device's default of three. Record 1 starts
  // at device sample 250, and 250 * 0.001 s gives its start of 0.250.
  const std::vector<std::string> expected = {
      "check", "start 3",
      "source", "record 0 key 0 start 0.000 device 0 interval 0.0010 abs 0 run 0 analysable",
      "data 100", "data 100", "data 50", "end 0 250 key 0",
      "source", "record 1 key 1 start 0.250 device 250 interval 0.0010 abs 250 run 1 analysable",
      "data 50", "data 100", "data 100", "end 1 250 key 1",  // the device's blocks run on
      "stop 0 2 500"};
  EXPECT_EQ(a->log, expected);
  EXPECT_EQ(b->log, expected);
  // Each notification goes to A, then to B; a record's source and start go together.
  std::vector<std::string> order;
  // A "source" line is taken together with the record line after it, giving A source, A record, B
  // source, B record. Any other line goes to A and then to B. The step by n - 1 skips the record
  // line already used.
  for (size_t i = 0; i < expected.size(); ++i) {
    size_t n = expected[i] == "source" ? 2 : 1;
    for (const char* who : {"A ", "B "})
      for (size_t k = 0; k < n; ++k) order.push_back(who + expected[i + k]);
    i += n - 1;
  }
  EXPECT_EQ(shared, order);
  EXPECT_EQ(onlineIndex, (std::vector<LONG>{0, 0, 0, 1, 1, 1}));
  EXPECT_EQ(readAtEnd, (std::vector<size_t>{250, 250}));
  EXPECT_FALSE(a->source);
  EXPECT_EQ(doc_->record_count(), 2);
  EXPECT_EQ(doc_->online_record(), -1);
}

TEST_F(OnlineTest, UnregistrationStopsNotificationsAndReleasesTheSink) {
  doc_ = RecordingDocument::Create(fw(), L"Sampled");
  auto source = As<IKymarOnlineSource>(Unk());
  DWORD ca = 0, cb = 0;
  auto a = Register(doc_.get(), &ca);
  auto b = Register(doc_.get(), &cb);
  EXPECT_EQ(a->refs(), 2);  // ours and the document's
  // Registering again keeps the cookie and takes no second reference.
  DWORD again = 0;
  EXPECT_EQ(source->RegisterSink(a.get(), &again), S_FALSE);
  EXPECT_EQ(again, ca);
  EXPECT_EQ(a->refs(), 2);
  // A unregisters itself during its second data notification: it hears nothing after it, and
  // the document's reference is gone after the call.
  int seen = 0;
  // The sink leaves while the document is in the middle of telling its sinks, so the list may
  // change during a call. B must still hear this notification and the ones after it.
  a->onData = [&](LONG) {
    if (++seen == 2) {
      EXPECT_EQ(source->UnregisterSink(ca), S_OK);
      EXPECT_EQ(a->refs(), 2);  // still held for the call
    }
  };
  device::Sampler s(Device());
  ASSERT_TRUE(s.SetMode(Virtual(300, 1, 100)));
  s.SetTarget(doc_.get());
  ASSERT_EQ(Start(s), S_OK);
  ASSERT_TRUE(s.RunToCompletion());
  // The run has three blocks of 100, but A hears only two, and neither the record's end nor the
  // stop.
  EXPECT_EQ(a->log.back(), "data 100");
  EXPECT_EQ(std::count(a->log.begin(), a->log.end(), "data 100"), 2);
  EXPECT_EQ(a->refs(), 1);
  EXPECT_EQ(b->log.back(), "stop 0 2 300");
  // B unregistered: a second run reaches nobody.
  EXPECT_EQ(source->UnregisterSink(cb), S_OK);
  EXPECT_EQ(b->refs(), 1);
  const size_t heard = b->log.size();
  // The target was not released, so the same sampler can be started again and appends a second
  // record to the same document.
  ASSERT_EQ(Start(s), S_OK);
  ASSERT_TRUE(s.RunToCompletion());
  EXPECT_EQ(b->log.size(), heard);
  EXPECT_EQ(doc_->record_count(), 2);
  // A cookie is spent once its sink is unregistered, and using it again is an error.
  EXPECT_EQ(source->UnregisterSink(cb), E_INVALIDARG);
  EXPECT_EQ(source->RegisterSink(nullptr, nullptr), E_POINTER);
  s.ReleaseTarget(doc_.get());
}

TEST_F(OnlineTest, ClosingEndsTheRunThenLetsGoOfSinksAndRefusesNewOnes) {
  doc_ = RecordingDocument::Create(fw(), L"Sampled");
  SamplingControl& control = host_.sampling();
  // The document is given the control so that its Close can end the run and free the target, which
  // the checks after Close look for.
  doc_->SetSamplingControl(&control);
  auto sink = Register(doc_.get());
  ASSERT_EQ(control.SetTarget(0, Target(doc_.get())), S_OK);
  ASSERT_TRUE(control.sampler().SetMode(Virtual(0, 0, 100)));  // until stopped
  ASSERT_EQ(Start(control.sampler()), S_OK);
  // Two pumps of one block each leave the record open with 200 samples.
  control.sampler().Pump();
  control.sampler().Pump();
  // TearDown closes doc_ again later, so Close has to bear a second call.
  doc_->Close();
  EXPECT_FALSE(control.sampler().IsSampling());
  EXPECT_EQ(control.target_object(), nullptr);
  ASSERT_GE(sink->log.size(), 2u);
  // The order matters: the record ends first, then the run stops, and only then does the document
  // give up its reference, so a sink hears the whole ending.
  EXPECT_EQ(sink->log[sink->log.size() - 2], "end 0 200 key 0");
  EXPECT_EQ(sink->log.back(), "stop 0 1 200");
  EXPECT_EQ(sink->refs(), 1);
  auto source = As<IKymarOnlineSource>(Unk());
  EXPECT_EQ(source->RegisterSink(sink.get(), nullptr), E_UNEXPECTED);
  EXPECT_EQ(sink->refs(), 1);
  // The closed record keeps what it received.
  EXPECT_EQ(doc_->RecordLength(0), 200);
  EXPECT_FALSE(doc_->RecordAt(0)->live);
}

TEST_F(OnlineTest, SamplingControlFaceRunsAndReportsScriptedFailures) {
  doc_ = RecordingDocument::Create(fw(), L"Sampled");
  SamplingControl& control = host_.sampling();
  doc_->SetSamplingControl(&control);
  auto sink = Register(doc_.get());
  Ref<IUnknown> object;
  ASSERT_EQ(doc_->GetSamplingObject(object.Out()), S_OK);
  auto face = object.As<ISamplingControl>();
  ASSERT_TRUE(face);
  Ref<ISamplingControl> sampler;
  ASSERT_EQ(face->GetSampler(sampler.Out()), S_OK);
  EXPECT_EQ(sampler.get(), face.get());

  // Without a target, and with an object that is no sampling target.
  VARIANT_BOOL go = VARIANT_TRUE;
  IORVString* error = nullptr;
  EXPECT_EQ(face->PrepareSampling(0, &go, &error), E_FAIL);
  EXPECT_EQ(go, VARIANT_FALSE);
  EXPECT_EQ(quellmar::TakeString(error), L"There is no document to sample into.");
  EXPECT_EQ(face->SetTarget(0, static_cast<IOnlineDataSink*>(sink.get())), E_INVALIDARG);
  ASSERT_EQ(face->SetTarget(0, Target(doc_.get())), S_OK);

  // Channel choice and mode.
  struct ChannelCase {
    // A mask of 0 chooses nothing, 0x8 names a fourth channel the device lacks, and the constant
    // for all channels may not be combined with a bit. The last row, 0x5, sets bits 0 and 2, which
    // leaves Arterial and Ecg chosen for the rest of the test.
    DWORD mask;
    HRESULT hr;
  } channelCases[] = {{0, E_INVALIDARG}, {0x8, E_INVALIDARG}, {KYMAR_ALL_CHANNELS | 1, E_INVALIDARG},
                      {KYMAR_ALL_CHANNELS, S_OK}, {0x5, S_OK}};
  for (auto& c : channelCases) EXPECT_EQ(face->SelectChannels(0, c.mask), c.hr) << std::hex << c.mask;
  EXPECT_EQ(control.sampler().channels(), (std::vector<device::Channel>{device::Channel::Arterial, device::Channel::Ecg}));
  // The real-time constant stands in the place of a record length, so the mode then holds a length
  // of 0. An ordinary length such as 400 switches to virtual pacing.
  EXPECT_EQ(face->SetSamplingMode(0, KYMAR_SAMPLING_REAL_TIME, 1), S_OK);
  EXPECT_EQ(control.sampler().mode().pacing, device::Pacing::RealTime);
  EXPECT_EQ(control.sampler().mode().recordLength, 0);
  EXPECT_EQ(face->SetSamplingMode(0, 400, 1), S_OK);
  EXPECT_EQ(control.sampler().mode().pacing, device::Pacing::Virtual);
  EXPECT_EQ(face->SetSamplingMode(0, 400, -1), E_INVALIDARG);
  // The accepted mode is kept, and only the timer and the block size change, so that the test can
  // pump blocks of 100 itself.
  device::SamplingMode m = control.sampler().mode();
  m.timerPeriodMs = 0;
  m.blockSize = 100;
  ASSERT_TRUE(control.sampler().SetMode(m));

  // Scripted failures of preparation and start give their result and text.
  struct FailCase {
    // A script holds the result and text of preparation, the result and text of the start, and
    // then the sample at which the running device fails, with its text; -1 there means no such
    // failure.
    device::FailureScript script;
    HRESULT prepare, begin;
    std::wstring text;
  } failCases[] = {
      {{E_ACCESSDENIED, L"The device is in use.", S_OK, L"", -1, L""}, E_ACCESSDENIED, S_OK, L"The device is in use."},
      {{S_OK, L"", E_FAIL, L"The device did not start.", -1, L""}, S_OK, E_FAIL, L"The device did not start."},
  };
  for (auto& c : failCases) {
    control.sampler().ScriptFailures(c.script);
    EXPECT_EQ(face->PrepareSampling(0, &go, &error), c.prepare);
    // The text is taken before BeginSampling writes to the same pointer. In the row where
    // preparation fails, the start is not tried, so that row's begin value is not used.
    std::wstring text = quellmar::TakeString(error);
    if (c.prepare == S_OK) {
      EXPECT_EQ(go, VARIANT_TRUE);
      EXPECT_EQ(face->BeginSampling(0, 0, &error), c.begin);
      text = quellmar::TakeString(error);
    }
    EXPECT_EQ(text, c.text);
    VARIANT_BOOL sampling = VARIANT_TRUE;
    face->IsSampling(0, &sampling);
    EXPECT_EQ(sampling, VARIANT_FALSE);
  }
  EXPECT_EQ(doc_->record_count(), 0);

  // A device failure after 250 samples: the open record ends with what it received, and the
  // sinks hear a failed stop.
  control.sampler().ScriptFailures({S_OK, L"", S_OK, L"", 250, L"The cable came loose."});
  // The earlier attempts may have left lines in the log, so it is emptied before the run that
  // counts.
  sink->log.clear();
  ASSERT_EQ(face->PrepareSampling(0, &go, nullptr), S_OK);
  ASSERT_EQ(face->BeginSampling(0, 0, nullptr), S_OK);
  VARIANT_BOOL sampling = VARIANT_FALSE;
  face->IsSampling(0, &sampling);
  EXPECT_EQ(sampling, VARIANT_TRUE);
  // Mode and channels are fixed while a run is going; the same calls succeeded before it.
  EXPECT_EQ(face->SetSamplingMode(0, 400, 1), E_UNEXPECTED);
  EXPECT_EQ(face->SelectChannels(0, KYMAR_ALL_CHANNELS), E_UNEXPECTED);
  while (control.sampler().IsSampling()) control.sampler().Pump();
  EXPECT_EQ(control.sampler().last_error(), L"The cable came loose.");
  // The failure at sample 250 falls within the third block, so 50 of its samples are still
  // delivered before the record ends. Only the tail is compared, because the opening lines come
  // before it.
  const std::vector<std::string> tail = {"data 100", "data 100", "data 50", "end 0 250 key 0", "stop 1 3 250"};
  ASSERT_GE(sink->log.size(), tail.size());
  EXPECT_EQ(std::vector<std::string>(sink->log.end() - tail.size(), sink->log.end()), tail);
  EXPECT_EQ(doc_->RecordLength(0), 250);
  EXPECT_EQ(doc_->channel_count(), 2);
  // The failure has already ended the run, so stopping finds nothing to do and says so with
  // S_FALSE, not an error.
  EXPECT_EQ(face->StopSampling(0, 0, 0), S_FALSE);
  // Releasing another object does nothing; releasing the document frees the device.
  EXPECT_EQ(face->ReleaseTarget(0, static_cast<IOnlineDataSink*>(sink.get())), S_FALSE);
  EXPECT_EQ(face->ReleaseTarget(0, Target(doc_.get())), S_OK);
  EXPECT_EQ(control.target_object(), nullptr);
}

TEST_F(OnlineTest, RefusedContinuityIsShownAndNothingIsSampled) {
  doc_ = RecordingDocument::Create(fw(), L"Sampled");
  auto sink = Register(doc_.get());
  auto second = Register(doc_.get());
  sink->refusal = L"There is a gap.";
  SamplingControl& control = host_.sampling();
  ASSERT_EQ(control.SetTarget(0, Target(doc_.get())), S_OK);
  VARIANT_BOOL go = VARIANT_TRUE;
  IORVString* error = nullptr;
  // Refusal has its own result code, apart from a device failure. The sink's text reaches the user
  // in a message box and the caller in the error string.
  EXPECT_EQ(control.PrepareSampling(0, &go, &error), KYMAR_E_SAMPLING_REFUSED);
  EXPECT_EQ(go, VARIANT_FALSE);
  EXPECT_EQ(quellmar::TakeString(error), L"There is a gap.");
  // The first refusal ends the question.
  EXPECT_TRUE(second->log.empty());
  auto boxes = host_.app().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, L"There is a gap.");
  // Beginning needs a preparation that succeeded; after a refusal it fails and no record is
  // opened.
  EXPECT_EQ(control.BeginSampling(0, 0, nullptr), E_UNEXPECTED);
  EXPECT_EQ(doc_->record_count(), 0);
  control.ReleaseTarget(0, Target(doc_.get()));
}

TEST_F(OnlineTest, OpenRecordGrowsAfterTheRecordingAndKeepsItsPlace) {
  doc_ = MakeDocument();  // two records of Pressure and ECG
  device::Sampler s(Device());
  ASSERT_TRUE(s.SetChannels({device::Channel::Arterial}));
  ASSERT_TRUE(s.SetMode(Virtual(0, 0, 100)));
  s.SetTarget(doc_.get());
  ASSERT_EQ(Start(s), S_OK);
  // The sampled record follows the recording; a new channel takes the device's data.
  ASSERT_EQ(doc_->record_count(), 3);
  EXPECT_EQ(doc_->online_record(), 2);
  // The last record starts at 5.0 s and its longest channel has 500 samples at 2 ms, so the new
  // one starts at 6.0 s. The ECG channel's 400 samples do not shorten it.
  EXPECT_DOUBLE_EQ(doc_->RecordAt(2)->start_s, 5.0 + 500 * 0.002);
  EXPECT_EQ(doc_->channel_count(), 3);
  // The recording's own channel is titled "Pressure", which does not match the device's title, so
  // a third channel is added.
  EXPECT_EQ(doc_->channel(2).title, L"Arterial Pressure");
  // Its empty channel has data (a reader of it), the others have none there.
  Ref<IUnknown> data;
  EXPECT_EQ(doc_->GetChannelData(KYMAR_CHANNEL_DATA, 2, 2, data.Out()), S_OK);
  EXPECT_EQ(doc_->GetChannelData(KYMAR_CHANNEL_DATA, 2, 0, data.Out()), S_FALSE);
  s.Pump();
  // A record inserted before it moves it; it cannot be removed while it is sampled.
  quellmar::RecordSpec spec;
  spec.channels = {Ramp(10, 0)};
  // The insertion at 0 moves the open record from index 2 to 3. Samples pumped afterwards must
  // still land in it, which the length of 200 from one pump before and one after confirms.
  doc_->InsertRecord(0, std::move(spec));
  LONG index = -1;
  ASSERT_EQ(doc_->GetOnlineRecordIndex(&index), S_OK);
  EXPECT_EQ(index, 3);
  EXPECT_THROW(doc_->RemoveRecords(3, 1), std::logic_error);
  // The interval and channel are valid here, so the exception comes from the record already open:
  // only one can be open at a time.
  EXPECT_THROW(doc_->BeginOnlineRecord(0.001, {0}), std::logic_error);
  s.Pump();
  s.Stop();
  EXPECT_EQ(doc_->RecordLength(3), 200);
  EXPECT_EQ(doc_->GetOnlineRecordIndex(&index), E_FAIL);
  s.ReleaseTarget(doc_.get());

  // The path without the device.
  struct Bad {
    // These are a zero interval, an empty channel list, a channel number beyond the three that
    // exist, and a channel named twice. Each is refused as an invalid argument.
    double interval;
    std::vector<LONG> channels;
  } bad[] = {{0, {0}}, {0.001, {}}, {0.001, {7}}, {0.001, {1, 1}}};
  for (auto& b : bad) EXPECT_THROW(doc_->BeginOnlineRecord(b.interval, b.channels), std::invalid_argument);
  const float one[] = {1, 2, 3};
  // One row is given for each channel of the open record. With no record open, appending is a
  // logic error, so BeginOnlineRecord has to come first.
  const float* rows[] = {one};
  EXPECT_THROW(doc_->AppendOnline(rows, 3), std::logic_error);
  LONG r = doc_->BeginOnlineRecord(0.01, {1});
  doc_->AppendOnline(rows, 3);
  doc_->EndOnlineRecord();
  EXPECT_EQ(doc_->Samples(r, 1), (std::vector<float>{1, 2, 3}));
  EXPECT_TRUE(doc_->Samples(r, 0).empty());
}

}  // namespace
