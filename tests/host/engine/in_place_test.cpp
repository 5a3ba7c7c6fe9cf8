// Channel streams over the document's own readers read the record's samples in place: the
// same values, positions and HasMore answers as any other source, also while the record is
// still being sampled (its samples move as they grow), and PeakCyc over such a record gives
// the events it gives over the finished one. PeakCyc over a long complete record is detected
// ahead on a thread of its own and gives, call by call, what detecting it as it is read gives.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "builtins/peakcyc_ahead.h"
#include "device/waveform.h"
#include "engine/value_stream.h"
#include "fixture.h"

namespace {

using namespace enginetest;

class InPlaceTest : public EngineTest {
 public:
  Ref<ICalcEnum> Evaluator() { return NewEvaluator(); }
  HRESULT PrepareText(ICalcEnum* e, const std::wstring& text) { return Prepare(e, text); }
  HRESULT BeginAt(ICalcEnum* e, LONG record) { return Begin(e, record); }

 protected:
  // A stream over a record's channel the way the evaluator makes one, and its buffer.
  Ref<IEnumFloatEx> Over(LONG record, LONG channel, std::shared_ptr<quellmar::engine::SourceBuffer>* buffer) {
    auto data = quellmar::QueryAs<IKymarRecordData>(doc());
    Ref<IUnknown> object;
    EXPECT_EQ(data->GetChannelData(KYMAR_CHANNEL_DATA, record, channel, object.Out()), S_OK);
    *buffer = quellmar::engine::SourceBuffer::Over(object.As<IEnumFloatEx>());
    return Ref<IEnumFloatEx>::Adopt(new quellmar::engine::ValueStream(*buffer, (*buffer)->base()));
  }
  static bool More(IEnumFloatEx* s) {
    VARIANT_BOOL more = VARIANT_FALSE;
    EXPECT_EQ(s->HasMore(&more), S_OK);
    return more != VARIANT_FALSE;
  }
};

TEST_F(InPlaceTest, AStreamOverARecordBeingSampledReadsWhatHasComeAndWaitsAtItsEdge) {
  const LONG r = doc_->BeginOnlineRecord(0.001, {0});
  std::shared_ptr<quellmar::engine::SourceBuffer> buffer;
  auto s = Over(r, 0, &buffer);
  EXPECT_TRUE(buffer->in_place());
  EXPECT_TRUE(More(s.get())) << "nothing yet, but more to come";
  std::vector<float> all, expected;
  float buf[300];
  // Chunks that make the samples move as they grow; reads of other sizes in between.
  for (LONG k = 0; k < 40; ++k) {
    std::vector<float> chunk(997);
    for (size_t i = 0; i < chunk.size(); ++i) chunk[i] = static_cast<float>(expected.size() + i);
    const float* data[] = {chunk.data()};
    doc_->AppendOnline(data, static_cast<int32_t>(chunk.size()));
    expected.insert(expected.end(), chunk.begin(), chunk.end());
    for (;;) {
      ULONG n = 0;
      const HRESULT hr = s->Next(300, buf, &n);
      all.insert(all.end(), buf, buf + n);
      if (hr != S_OK) break;
    }
    ASSERT_EQ(all, expected);
    EXPECT_TRUE(More(s.get())) << "at the edge of a record that is still sampled";
    LONG skipped = 0;
    EXPECT_EQ(s->Skip(1, &skipped), S_FALSE);
    EXPECT_EQ(skipped, 0);
  }
  // Back over what has come, then to the end of the finished record.
  LONG skipped = 0;
  EXPECT_EQ(s->Skip(-5000, &skipped), S_OK);
  ULONG n = 0;
  ASSERT_EQ(s->Next(3, buf, &n), S_OK);
  EXPECT_EQ(buf[0], expected[expected.size() - 5000]);
  doc_->EndOnlineRecord();
  EXPECT_EQ(s->Skip(4997, &skipped), S_OK);
  EXPECT_FALSE(More(s.get())) << "the record has ended";
}

TEST_F(InPlaceTest, PeakCycOverARecordBeingSampledFindsTheEventsOfTheFinishedRecord) {
  auto events = [&](LONG record, const std::vector<float>* grow) {
    auto e = NewEvaluator();
    EXPECT_EQ(Prepare(e.get(), L"PeakCyc(Ch1, 0.5)"), S_OK);
    EXPECT_EQ(Begin(e.get(), record), S_OK);
    e->Restart(0);
    auto ev = quellmar::QueryAs<IEnumEventEx>(e.get());
    std::vector<LONG> positions;
    CalcEvent buf[8];
    size_t given = 0;
    for (;;) {
      if (grow && given < grow->size()) {
        const int32_t count = static_cast<int32_t>(std::min<size_t>(700, grow->size() - given));
        const float* data[] = {grow->data() + given};
        doc_->AppendOnline(data, count);
        given += static_cast<size_t>(count);
        if (given == grow->size()) doc_->EndOnlineRecord();
      }
      for (;;) {
        ULONG n = 0;
        LONG reached = 0;
        const HRESULT hr = ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached);
        for (ULONG i = 0; i < n; ++i) positions.push_back(buf[i].position);
        if (hr == S_FALSE) {
          EXPECT_TRUE(!grow || given == grow->size()) << "the stream ended while the record grew";
          e->EndRecord();
          return positions;
        }
        if (n == 0) break;
      }
    }
  };
  const std::vector<LONG> expected = events(0, nullptr);
  ASSERT_GE(expected.size(), 40u);
  std::vector<float> sine(26123);
  for (LONG i = 0; i < 26123; ++i) sine[static_cast<size_t>(i)] = Sine(i);
  const LONG r = doc_->BeginOnlineRecord(0.001, {0});
  EXPECT_EQ(events(r, &sine), expected);
}


// The threads of this process.
int Threads() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("Threads:", 0) == 0) return std::stoi(line.substr(8));
  return -1;
}

// What a reader of PeakCyc sees, call by call: results, events bit for bit and reached positions.
// `threads`: the most threads the reading added at any call.
std::string Transcript(IEnumEventEx* ev, ICalcEnum* e, int pattern, int* threads) {
  const int before = Threads();
  *threads = 0;
  std::ostringstream out;
  CalcEvent buf[8];
  auto next = [&](LONG bytes, LONG end) {
    ULONG n = 0;
    LONG reached = -1;
    const HRESULT hr = ev->Next(bytes, end, buf, &n, &reached);
    out << "next " << hr << " " << n << " " << reached << ":";
    for (ULONG i = 0; i < n; ++i) {
      uint32_t f = 0;
      uint64_t v = 0;
      std::memcpy(&f, &buf[i].fraction, sizeof f);
      std::memcpy(&v, &buf[i].value, sizeof v);
      out << " " << buf[i].position << "/" << f << "/" << v;
    }
    out << "\n";
    *threads = std::max(*threads, Threads() - before);
    return hr;
  };
  switch (pattern) {
    case 0:  // everything, three events at a time
      while (next(3 * sizeof(CalcEvent), CALC_NO_LIMIT) == S_OK) {
      }
      break;
    case 1:  // up to a limit that moves on by 2500 samples
      for (LONG end = 0; end < 330000; end += 2500) next(sizeof buf, end);
      break;
    case 2: {  // back and forth: restarts, seeks and skips
      for (LONG end = 0; end < 120000; end += 40000) next(sizeof buf, end);
      e->Restart(50000);
      next(sizeof buf, 90000);
      out << "seek " << ev->Seek(FALSE, 200000, 0, 400000) << "\n";
      next(2 * sizeof(CalcEvent), 260000);
      out << "seek " << ev->Seek(TRUE, 100000, 0, 400000) << "\n";
      LONG skipped = 0;
      out << "skip " << ev->Skip(40, &skipped) << " " << skipped << "\n";
      next(sizeof buf, 310000);
      e->Restart(0);
      while (next(sizeof buf, CALC_NO_LIMIT) == S_OK) {
      }
      break;
    }
  }
  return out.str();
}

// 20 minutes of arterial pressure at 1 kHz: long enough to be detected ahead on threads of their
// own (which start with the first read and wait, a few blocks ahead, until the end).
std::vector<float> LongPressure() {
  quellmar::device::WaveformConfig c;
  c.sampleRate = 1000;
  c.heartRate = 80;
  c.seed = 3;
  c.heartRateVariability = 0.05;
  c.noise[0] = 0.5;
  quellmar::device::WaveformGenerator generator(c);
  return std::move(generator.Generate(1200000)[0]);
}

// The events of PeakCyc over `record`, read 8 at a time to the end; `between` runs after the
// first `at` events have been read; `threads` is the most threads the reading added.
std::vector<std::string> PeakEvents(InPlaceTest* t, LONG record, size_t at, const std::function<void()>& between,
                                    int* threads);

TEST_F(InPlaceTest, PeakCycOverALongResidentRecordGivesWhatReadingItHereGives) {
  const std::vector<float> pressure = LongPressure();
  quellmar::RecordSpec r2;
  r2.sample_interval_s = 0.001;
  r2.channels = {pressure, std::vector<float>(pressure.size(), 0.0f)};
  doc_->AppendRecord(std::move(r2));
  for (int pattern = 0; pattern < 3; ++pattern) {
    SCOPED_TRACE(pattern);
    std::string transcripts[3];
    int threads[3] = {0, 0, 0};
    // The channel itself is resident; the same values through a formula are read here; the
    // resident channel again where only one thread can start (the smoothing's, then the fitting's
    // fails): it is then detected here as well.
    const wchar_t* texts[3] = {L"PeakCyc(Ch1, 20)", L"PeakCyc(Ch1 + 0, 20)", L"PeakCyc(Ch1, 20)"};
    for (int k = 0; k < 3; ++k) {
      quellmar::builtins::PeakCycAhead::LimitThreadStarts(k == 2 ? 1 : -1);
      auto e = NewEvaluator();
      ASSERT_EQ(Prepare(e.get(), texts[k]), S_OK);
      ASSERT_EQ(Begin(e.get(), 2), S_OK);
      e->Restart(0);
      transcripts[k] = Transcript(quellmar::QueryAs<IEnumEventEx>(e.get()).get(), e.get(), pattern, &threads[k]);
      e->EndRecord();
      quellmar::builtins::PeakCycAhead::LimitThreadStarts(-1);
    }
    EXPECT_GE(threads[0], 1) << "the resident channel is detected ahead";
    EXPECT_EQ(threads[1], 0) << "the formula's values are detected here";
    EXPECT_GT(transcripts[0].size(), 2000u);
    EXPECT_EQ(transcripts[0], transcripts[1]);
    EXPECT_EQ(transcripts[0], transcripts[2]);
  }
}

std::vector<std::string> PeakEvents(InPlaceTest* t, LONG record, size_t at, const std::function<void()>& between,
                                    int* threads) {
  auto e = t->Evaluator();
  EXPECT_EQ(t->PrepareText(e.get(), L"PeakCyc(Ch1, 20)"), S_OK);
  EXPECT_EQ(t->BeginAt(e.get(), record), S_OK);
  e->Restart(0);
  auto ev = quellmar::QueryAs<IEnumEventEx>(e.get());
  const int before = Threads();
  *threads = 0;
  std::vector<std::string> out;
  CalcEvent buf[8];
  bool done = false;
  for (;;) {
    ULONG n = 0;
    LONG reached = 0;
    const HRESULT hr = ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached);
    *threads = std::max(*threads, Threads() - before);
    for (ULONG i = 0; i < n; ++i) {
      uint32_t f = 0;
      uint64_t v = 0;
      std::memcpy(&f, &buf[i].fraction, sizeof f);
      std::memcpy(&v, &buf[i].value, sizeof v);
      out.push_back(std::to_string(buf[i].position) + "/" + std::to_string(f) + "/" + std::to_string(v));
    }
    if (!done && out.size() >= at) {
      done = true;
      between();
    }
    if (hr == S_FALSE || (hr == S_OK && n == 0)) break;
  }
  e->EndRecord();
  return out;
}

TEST_F(InPlaceTest, ALongRecordChangedOrRemovedWhileDetectedAheadStillGivesItsOwnPeaks) {
  // The samples a stream reads are the record's as they were when it began (as reading them in
  // place gives): replaced, or gone with their record or the document's close, they stay held
  // until the stream lets go, and the threads read nothing else.
  const std::vector<float> pressure = LongPressure();
  quellmar::RecordSpec r2;
  r2.sample_interval_s = 0.001;
  r2.channels = {pressure, std::vector<float>(pressure.size(), 0.0f)};
  doc_->AppendRecord(std::move(r2));
  int threads = 0;
  const std::vector<std::string> whole = PeakEvents(this, 2, 0, [] {}, &threads);
  ASSERT_GT(whole.size(), 1000u);
  EXPECT_GE(threads, 1);
  struct Case {
    const char* what;
    std::function<void()> change;
  };
  const Case cases[] = {
      {"samples replaced", [&] { doc_->SetSamples(2, 0, std::vector<float>(pressure.size(), 1.0f)); }},
      {"record removed", [&] { doc_->RemoveRecords(2, 1); }},
      {"document closed", [&] { doc_->Close(); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(PeakEvents(this, 2, 200, c.change, &threads), whole);
    EXPECT_GE(threads, 1);
    if (doc_->record_count() < 3 || std::string(c.what) == "samples replaced") {
      quellmar::RecordSpec again;
      again.sample_interval_s = 0.001;
      again.channels = {pressure, std::vector<float>(pressure.size(), 0.0f)};
      if (doc_->record_count() >= 3) doc_->RemoveRecords(2, doc_->record_count() - 2);
      doc_->AppendRecord(std::move(again));
    }
  }
}

TEST_F(InPlaceTest, ALongRecordBeingSampledIsNotDetectedAhead) {
  // Its samples move as they grow: PeakCyc reads them here, as they come.
  const std::vector<float> pressure = LongPressure();
  const LONG r = doc_->BeginOnlineRecord(0.001, {0, 1});
  const std::vector<float> zeros(pressure.size(), 0.0f);
  const float* data[] = {pressure.data(), zeros.data()};
  doc_->AppendOnline(data, static_cast<int32_t>(pressure.size()));
  int threads = 0;
  const std::vector<std::string> growing = PeakEvents(this, r, 100, [&] {
    doc_->AppendOnline(data, 1000);  // more samples move the vector
    doc_->EndOnlineRecord();
  }, &threads);
  EXPECT_EQ(threads, 0);
  EXPECT_GT(growing.size(), 1000u);
}

}  // namespace
