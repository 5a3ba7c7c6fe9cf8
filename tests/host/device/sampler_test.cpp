// The device's sampling control: runs into a document record by record, in virtual and real
// time; the notifications its online sinks get, and their unregistration; scripted failures.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "device/sampler.h"
#include "device/sink_list.h"
#include "pl/automation.h"
#include "pl/regional.h"

namespace {

using namespace quellmar::device;

// An online sink that writes down what it hears.
struct LogSink {
  std::vector<std::string> log;
  std::function<void(LogSink*)> onData;  // runs inside each data notification
  bool refuse = false;
  std::wstring refusal;
};

// A document being sampled into: it keeps the records' samples and passes every notification
// on to its registered sinks, the way the host document does.
class Document : public SamplingTarget {
 public:
  struct Record {
    RecordInfo info;
    std::vector<std::vector<float>> channels;
    bool ended = false;
  };

  bool CheckContinuity(std::wstring* message) override {
    return sinks.All([&](LogSink* s) {
      s->log.push_back("check");
      if (s->refuse) *message = s->refusal;
      return !s->refuse;
    });
  }
  void OnSamplingStart(const SamplingRun& r) override {
    run = r;
    sinks.ForEach([](LogSink* s) { s->log.push_back("start"); });
  }
  bool OnRecordStart(const RecordInfo& info) override {
    if (refuseRecord == info.index) return false;
    records.push_back({info, std::vector<std::vector<float>>(run.channels.size()), false});
    sinks.ForEach([&](LogSink* s) { s->log.push_back("record " + std::to_string(info.index)); });
    return true;
  }
  void OnData(const float* const* channels, int32_t count) override {
    auto& r = records.back();
    for (std::size_t c = 0; c < r.channels.size(); ++c) r.channels[c].insert(r.channels[c].end(), channels[c], channels[c] + count);
    sinks.ForEach([&](LogSink* s) {
      s->log.push_back("data " + std::to_string(count));
      if (s->onData) s->onData(s);
    });
    if (onData) onData();
  }
  void OnRecordEnd(const RecordInfo& info, int64_t samples) override {
    records.back().ended = true;
    EXPECT_EQ(info.index, records.back().info.index);
    sinks.ForEach([&](LogSink* s) {
      s->log.push_back("end " + std::to_string(info.index) + " " + std::to_string(samples));
    });
  }
  void OnSamplingStop(StopReason reason) override {
    stops.push_back(reason);
    sinks.ForEach([](LogSink* s) { s->log.push_back("stop"); });
  }

  // All samples of channel c (in the run's channel order) across the records.
  std::vector<float> Joined(std::size_t c) const {
    std::vector<float> all;
    for (const auto& r : records) all.insert(all.end(), r.channels[c].begin(), r.channels[c].end());
    return all;
  }

  SinkList<LogSink> sinks;
  SamplingRun run;
  std::vector<Record> records;
  std::vector<StopReason> stops;
  int refuseRecord = -1;
  std::function<void()> onData;
};

WaveformConfig Device() {
  WaveformConfig c;
  c.sampleRate = 1000;
  c.heartRate = 80;
  c.heartRateVariability = 0.05;
  c.noise = {0.5, 0.5, 0.02};
  c.drift = {1, 1, 0.05};
  c.seed = 21;
  return c;
}

SamplingMode Virtual(int64_t recordLength, int32_t records, int32_t block) {
  SamplingMode m;
  m.pacing = Pacing::Virtual;
  m.recordLength = recordLength;
  m.recordCount = records;
  m.blockSize = block;
  m.timerPeriodMs = 0;
  return m;
}

HRESULT Start(Sampler& s, std::wstring* error = nullptr) {
  bool go = false;
  std::wstring text;
  HRESULT hr = s.Prepare(&go, &text);
  if (hr == S_OK && go) hr = s.Begin(&text);
  if (error) *error = text;
  return hr;
}

// The order and counts of the notifications of a run of three records.
TEST(DeviceSampler, NotificationsComeInOrderWithRecordAndSampleCounts) {
  Sampler s(Device());
  Document doc;
  LogSink sink;
  doc.sinks.Add(&sink);
  s.SetTarget(&doc);
  ASSERT_TRUE(s.SetMode(Virtual(1000, 3, 300)));
  ASSERT_EQ(Start(s), S_OK);
  ASSERT_TRUE(s.RunToCompletion());

  const std::vector<std::string> expected = {
      "check", "start",
      "record 0", "data 300", "data 300", "data 300", "data 100", "end 0 1000",
      "record 1", "data 200", "data 300", "data 300", "data 200", "end 1 1000",
      "record 2", "data 100", "data 300", "data 300", "data 300", "end 2 1000",
      "stop"};
  EXPECT_EQ(sink.log, expected);
  EXPECT_EQ(doc.stops, std::vector<StopReason>{StopReason::Completed});
  EXPECT_FALSE(s.IsSampling());
  ASSERT_EQ(doc.records.size(), 3u);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(doc.records[i].info.index, i);
    EXPECT_EQ(doc.records[i].info.deviceSample, 1000 * i);
    EXPECT_DOUBLE_EQ(doc.records[i].info.startTime, i * 1.0);
    EXPECT_TRUE(doc.records[i].ended);
  }
  EXPECT_DOUBLE_EQ(doc.run.sampleInterval, 0.001);
  EXPECT_EQ(s.run_samples(), 3000);
}

// What two runs put into the document equals the device's signal generated offline in one go,
// for any choice and order of channels.
TEST(DeviceSampler, SampledDocumentEqualsTheSignalRecordedOffline) {
  const std::vector<std::vector<Channel>> choices = {
      {Channel::Arterial, Channel::Ventricular, Channel::Ecg}, {Channel::Ecg, Channel::Arterial}, {Channel::Ventricular}};
  for (const auto& channels : choices) {
    Sampler s(Device());
    ASSERT_TRUE(s.SetChannels(channels));
    Document doc;
    s.SetTarget(&doc);
    // A first run of two records, then a run stopped by hand in the middle of its record.
    ASSERT_TRUE(s.SetMode(Virtual(1700, 2, 256)));
    ASSERT_EQ(Start(s), S_OK);
    s.RunToCompletion();
    ASSERT_TRUE(s.SetMode(Virtual(0, 0, 333)));
    ASSERT_EQ(Start(s), S_OK);
    for (int i = 0; i < 5; ++i) s.Pump();
    s.Stop();
    ASSERT_EQ(doc.records.size(), 3u);
    EXPECT_EQ(doc.records[2].channels[0].size(), 5u * 333);

    const std::size_t total = 2 * 1700 + 5 * 333;
    WaveformGenerator offline(Device());
    const auto expected = offline.Generate(total);
    for (std::size_t c = 0; c < channels.size(); ++c) {
      const auto got = doc.Joined(c);
      ASSERT_EQ(got.size(), total);
      EXPECT_EQ(0, std::memcmp(got.data(), expected[static_cast<int>(channels[c])].data(), total * sizeof(float)))
          << "channel " << static_cast<int>(channels[c]);
    }
  }
}

// Real time: each pump delivers what the clock says is due since the start.
TEST(DeviceSampler, RealTimeFollowsTheClock) {
  uint64_t now = 5000;
  WaveformConfig c = Device();
  c.sampleRate = 250;
  Sampler s(c, [&] { return now; });
  Document doc;
  s.SetTarget(&doc);
  SamplingMode m;
  m.pacing = Pacing::RealTime;
  m.timerPeriodMs = 0;
  m.blockSize = 100;
  ASSERT_TRUE(s.SetMode(m));
  ASSERT_EQ(Start(s), S_OK);
  const struct {
    uint64_t advance;
    int64_t delivered;
  } steps[] = {{0, 0}, {10, 2}, {1, 0}, {3, 1}, {1000, 250}, {2, 1}};
  int64_t total = 0;
  for (const auto& step : steps) {
    now += step.advance;
    EXPECT_EQ(s.Pump(), step.delivered) << "after " << step.advance << " ms";
    total += step.delivered;
  }
  EXPECT_EQ(s.run_samples(), total);
  EXPECT_EQ(total, (1016 * 250) / 1000);
  ASSERT_EQ(doc.records.size(), 1u);
  EXPECT_EQ(doc.records[0].channels[0].size(), static_cast<std::size_t>(total));
  s.Stop();
}

// With its thread timer the sampler runs by itself as the platform clock moves.
TEST(DeviceSampler, TimerDrivenSamplingOnThePlatformClock) {
  pl::SetVirtualClock(true);
  Sampler s(Device());
  Document doc;
  LogSink sink;
  doc.sinks.Add(&sink);
  s.SetTarget(&doc);
  SamplingMode m;  // real time, pumped every 50 ms
  ASSERT_TRUE(s.SetMode(m));
  const int timersBefore = pl::automation::TimerCount();
  ASSERT_EQ(Start(s), S_OK);
  EXPECT_EQ(pl::automation::TimerCount(), timersBefore + 1);
  pl::automation::AdvanceClock(1000);
  EXPECT_EQ(s.run_samples(), 1000);
  EXPECT_EQ(std::count(sink.log.begin(), sink.log.end(), "data 50"), 20);
  s.Stop();
  EXPECT_EQ(pl::automation::TimerCount(), timersBefore);
  pl::automation::AdvanceClock(1000);
  EXPECT_EQ(s.run_samples(), 1000);
  EXPECT_EQ(sink.log.back(), "stop");
}

// An unregistered sink hears nothing more, whether another sink or the sink itself removes it
// in the middle of a notification round, while the others go on.
TEST(DeviceSampler, UnregisteredSinksStopHearing) {
  Sampler s(Device());
  Document doc;
  LogSink first, second, third;
  const uint32_t a = doc.sinks.Add(&first);
  const uint32_t b = doc.sinks.Add(&second);
  const uint32_t c = doc.sinks.Add(&third);
  EXPECT_EQ(doc.sinks.Add(&first), a);  // a second registration keeps the first cookie
  EXPECT_EQ(doc.sinks.Add(nullptr), 0u);
  int dataSeen = 0;
  // The first sink, at its second data block, unregisters the second and itself.
  first.onData = [&](LogSink*) {
    if (++dataSeen == 2) {
      EXPECT_TRUE(doc.sinks.Remove(b));
      EXPECT_TRUE(doc.sinks.Remove(a));
    }
  };
  s.SetTarget(&doc);
  ASSERT_TRUE(s.SetMode(Virtual(500, 1, 100)));
  ASSERT_EQ(Start(s), S_OK);
  s.RunToCompletion();
  const std::vector<std::string> head = {"check", "start", "record 0", "data 100", "data 100"};
  EXPECT_EQ(first.log, head);
  EXPECT_EQ(second.log, std::vector<std::string>(head.begin(), head.end() - 1));
  EXPECT_EQ(third.log, (std::vector<std::string>{"check", "start", "record 0", "data 100", "data 100", "data 100",
                                                  "data 100", "data 100", "end 0 500", "stop"}));
  EXPECT_FALSE(doc.sinks.Remove(a));
  EXPECT_EQ(doc.sinks.Find(c), &third);
  EXPECT_EQ(doc.sinks.size(), 1u);
}

// Refusals and failures, scripted or by the document.
TEST(DeviceSampler, PreparationAndStartFailures) {
  struct Case {
    const char* what;
    std::function<void(Sampler&, Document&, LogSink&)> arrange;
    HRESULT result;
    std::wstring text;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"scripted preparation failure",
       [](Sampler& s, Document&, LogSink&) {
         FailureScript f;
         f.prepare = E_FAIL;
         f.prepareText = L"The device is not connected.";
         s.ScriptFailures(f);
       },
       E_FAIL, L"The device is not connected.", {}},
      {"scripted start failure",
       [](Sampler& s, Document&, LogSink&) {
         FailureScript f;
         f.begin = static_cast<HRESULT>(0x80070015);
         f.beginText = L"The device is busy.";
         s.ScriptFailures(f);
       },
       static_cast<HRESULT>(0x80070015), L"The device is busy.", {"check"}},
      {"continuity refused",
       [](Sampler&, Document&, LogSink& sink) {
         sink.refuse = true;
         sink.refusal = L"There is a gap.";
       },
       kSamplingRefused, L"There is a gap.", {"check"}},
      {"first record refused",
       [](Sampler&, Document& doc, LogSink&) { doc.refuseRecord = 0; },
       E_FAIL, L"The document refused the new record.", {"check", "start", "stop"}},
      {"no target", [](Sampler& s, Document&, LogSink&) { s.SetTarget(nullptr); }, E_FAIL,
       L"There is no document to sample into.", {}},
  };
  for (const auto& k : cases) {
    Sampler s(Device());
    Document doc;
    LogSink sink;
    doc.sinks.Add(&sink);
    s.SetTarget(&doc);
    ASSERT_TRUE(s.SetMode(Virtual(0, 0, 100)));
    k.arrange(s, doc, sink);
    std::wstring text;
    EXPECT_EQ(Start(s, &text), k.result) << k.what;
    EXPECT_EQ(text, k.text) << k.what;
    EXPECT_EQ(sink.log, k.log) << k.what;
    EXPECT_FALSE(s.IsSampling()) << k.what;
    EXPECT_EQ(s.Pump(), 0) << k.what;
  }

  // Begin needs a successful Prepare; Prepare refuses while sampling.
  Sampler s(Device());
  Document doc;
  s.SetTarget(&doc);
  std::wstring text;
  EXPECT_EQ(s.Begin(&text), E_UNEXPECTED);
  EXPECT_EQ(text, L"Sampling was not prepared.");
  ASSERT_EQ(Start(s), S_OK);
  bool go = true;
  EXPECT_EQ(s.Prepare(&go, &text), E_UNEXPECTED);
  EXPECT_FALSE(go);
  EXPECT_FALSE(s.SetMode(Virtual(0, 0, 10)));
  EXPECT_FALSE(s.SetChannels({Channel::Ecg}));
  EXPECT_NE(s.Configure(Device()), "");
  s.Stop();
  EXPECT_FALSE(s.SetChannels({}));
  EXPECT_FALSE(s.SetChannels({Channel::Ecg, Channel::Ecg}));
  EXPECT_FALSE(s.SetMode(Virtual(-1, 0, 10)));
}

// Failures during a run: the device, a refused later record, the target's release, and a stop
// from inside a notification each end the run once, closing the open record first.
TEST(DeviceSampler, RunsEndingEarly) {
  struct Case {
    const char* what;
    std::function<void(Sampler&, Document&)> arrange;
    StopReason reason;
    std::vector<std::string> tail;
    int64_t samples;
  };
  Sampler* current = nullptr;
  Document* currentDoc = nullptr;
  const Case cases[] = {
      {"device fails",
       [](Sampler& s, Document&) {
         FailureScript f;
         f.failAfterSamples = 1250;
         s.ScriptFailures(f);
       },
       StopReason::DeviceFailed, {"record 1", "data 50", "end 1 50", "stop"}, 1250},
      {"second record refused", [](Sampler&, Document& d) { d.refuseRecord = 1; }, StopReason::TargetRefused,
       {"data 200", "end 0 1200", "stop"}, 1200},
      {"target released",
       [&](Sampler&, Document& d) {
         d.onData = [&] {
           if (current->run_samples() == 800) current->ReleaseTarget(currentDoc);
         };
       },
       StopReason::TargetReleased, {"data 200", "end 0 800", "stop"}, 800},
      {"stopped inside a notification",
       [&](Sampler&, Document& d) {
         d.onData = [&] {
           if (current->run_samples() == 600) current->Stop();
         };
       },
       StopReason::Requested, {"data 200", "end 0 600", "stop"}, 600},
  };
  for (const auto& k : cases) {
    Sampler s(Device());
    Document doc;
    LogSink sink;
    doc.sinks.Add(&sink);
    current = &s;
    currentDoc = &doc;
    s.SetTarget(&doc);
    ASSERT_TRUE(s.SetMode(Virtual(1200, 3, 200)));
    k.arrange(s, doc);
    ASSERT_EQ(Start(s), S_OK) << k.what;
    for (int i = 0; i < 50 && s.IsSampling(); ++i) s.Pump();
    EXPECT_FALSE(s.IsSampling()) << k.what;
    ASSERT_GE(sink.log.size(), k.tail.size()) << k.what;
    EXPECT_EQ(std::vector<std::string>(sink.log.end() - static_cast<long>(k.tail.size()), sink.log.end()), k.tail)
        << k.what;
    EXPECT_EQ(doc.stops, std::vector<StopReason>{k.reason}) << k.what;
    EXPECT_EQ(s.last_stop(), k.reason) << k.what;
    EXPECT_EQ(s.run_samples(), k.samples) << k.what;
    if (k.reason == StopReason::DeviceFailed)
      EXPECT_EQ(s.last_error(), L"The acquisition device stopped responding.");
    else
      EXPECT_EQ(s.last_error(), L"") << k.what;
  }
}

// Releasing someone else's target changes nothing; replacing the target ends the run in the
// old one before the new one is used.
TEST(DeviceSampler, TargetReplacement) {
  Sampler s(Device());
  Document first, second;
  LogSink a, b;
  first.sinks.Add(&a);
  second.sinks.Add(&b);
  s.SetTarget(&first);
  ASSERT_TRUE(s.SetMode(Virtual(0, 0, 100)));
  ASSERT_EQ(Start(s), S_OK);
  s.Pump();
  s.ReleaseTarget(&second);
  EXPECT_TRUE(s.IsSampling());
  s.SetTarget(&second);
  EXPECT_FALSE(s.IsSampling());
  EXPECT_EQ(first.stops, std::vector<StopReason>{StopReason::TargetReleased});
  EXPECT_EQ(a.log.back(), "stop");
  ASSERT_EQ(Start(s), S_OK);
  s.Pump();
  s.Stop();
  EXPECT_EQ(b.log, (std::vector<std::string>{"check", "start", "record 0", "data 100", "end 0 100", "stop"}));
  // The second run continued the device's signal.
  EXPECT_EQ(second.records[0].info.deviceSample, 100);
}

}  // namespace

namespace {

// A run's samples are checked against the memory a recording may take before it starts: the
// boundary itself fits, one sample more does not, and counts whose bytes overflow are refused.
TEST(RunMemory, ARunIsRefusedWhenItsSamplesWouldNotFitTheBudget) {
  struct Case {
    std::uint64_t samples;
    std::size_t channels;
    std::uint64_t budget;
    bool fits;
  } cases[] = {
      {1000, 2, 8000, true},
      {1001, 2, 8000, false},
      {1000, 3, 8000, false},
      {2147483647, 2, std::uint64_t{16} << 30, true},
      {2147483647, 2, std::uint64_t{8} << 30, false},
      {UINT64_MAX / 2, 3, std::uint64_t{1} << 62, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.samples) + " x " + std::to_string(c.channels));
    const std::string why = RunMemoryProblem(c.samples, c.channels, c.budget);
    EXPECT_EQ(why.empty(), c.fits) << why;
    if (!c.fits) {
      EXPECT_NE(why.find("the run asks for " + std::to_string(c.samples) + " samples on each of " +
                         std::to_string(c.channels) + " channels"),
                std::string::npos)
          << why;
      EXPECT_NE(why.find("of memory a recording may take"), std::string::npos) << why;
    }
  }
}

}  // namespace
