// BPAverage and BPAnalysis as the host's engine drives them: expressions as the settings write
// them, over simulated recordings with known beats and over the real recordings; the shared
// caches and their parameter comparisons; the numeric texts; the end-of-record event; an
// analysis without an ECG input.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "analysis/measure/measure_ahead.h"
#include "analysis/measure/no_value.h"
#include "device/waveform.h"
#include "support/test_env.h"
#include "tests/analysis/b1_support.h"
#include "tests/analysis/host_fixture.h"

namespace {

using namespace BPEnums;
using b1::HostFixture;
using quellmar::Ref;
using quellmar::device::Beat;
using quellmar::device::Channel;
using quellmar::device::WaveformConfig;
using quellmar::device::WaveformGenerator;

constexpr std::uint64_t kWidenedNoValue = 0x7FF90C0000000000ull;

struct Generated {
  std::vector<float> ap, lv, ecg;
  std::vector<Beat> beats;
  double dt;
};

Generated Generate(WaveformConfig c, double seconds, Channel beatsOf) {
  WaveformGenerator gen(c);
  const auto n = static_cast<std::size_t>(seconds * c.sampleRate);
  auto x = gen.Generate(n);
  Generated g{std::move(x[0]), std::move(x[1]), std::move(x[2]), {}, 1.0 / c.sampleRate};
  g.beats = gen.BeatsWithin(beatsOf, 0, static_cast<int64_t>(n));
  return g;
}

std::vector<AlignEntry> AsEntries(const std::vector<AlignRecord>& records) {
  std::vector<AlignEntry> out(records.size());
  if (!records.empty()) std::memcpy(static_cast<void*>(out.data()), records.data(), records.size() * sizeof(AlignEntry));
  return out;
}

class Pipeline : public HostFixture {};

TEST_F(Pipeline, TheAveragingStreamIsTheAveragingOfTheAlignmentRecords) {
  WaveformConfig c;
  c.sampleRate = 500;
  c.heartRateVariability = 0.05;
  c.noise = {0.3, 0, 0};
  Generated g = Generate(c, 20, Channel::Arterial);
  IUnknown* doc = MakeDocument({g.ap}, g.dt);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  s.numToAvg = 3;
  std::vector<AlignEntry> align = AsEntries(Events<AlignRecord>(doc, b1::Text(s.AlignExpr()), g.dt));
  ASSERT_GE(align.size(), 20u);
  std::vector<Average> stream = Averages(doc, b1::Text(s.AverageExpr()), g.dt);
  // "0 , -1 , 0 , 600": no height limits, periods up to 600 s.
  AverageParams p{0, 600, 0, -1, 3};
  b1::Averaged core = b1::AverageRecord(g.ap, align, p, g.dt);
  ASSERT_EQ(stream.size(), core.events.size());
  ASSERT_GE(stream.size(), 5u);
  for (std::size_t i = 0; i < stream.size(); ++i) {
    SCOPED_TRACE(testing::Message() << "group " << i);
    const BPAverageEvent& a = *stream[i].event;
    const BPAverageEvent& b = *core.events[i];
    EXPECT_EQ(stream[i].position, a.records.front().cycleStart);
    EXPECT_EQ(a.waveform, b.waveform);
    EXPECT_EQ(a.pre, b.pre);
    EXPECT_EQ(a.accepted, b.accepted);
    EXPECT_EQ(a.averagePeriod, b.averagePeriod);
    EXPECT_EQ(a.firstIndexPlusOne, static_cast<int>(3 * i + 1));
    EXPECT_EQ(a.groupIndex, static_cast<int>(i));
  }
}

TEST_F(Pipeline, ArterialMeasurementsOfSimulatedBeats) {
  WaveformConfig c;
  c.sampleRate = 500;
  c.heartRate = 70;
  c.systolic = 128;
  c.diastolic = 76;
  Generated g = Generate(c, 20, Channel::Arterial);
  IUnknown* doc = MakeDocument({g.ap}, g.dt);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  s.numToAvg = 2;
  const double want[] = {c.systolic, c.diastolic, 0, c.systolic - c.diastolic, c.heartRate};
  for (int type : {0, 1, 3, 4}) {
    SCOPED_TRACE(testing::Message() << "OutParamNum " << type);
    std::vector<BPAnalysisResult> r = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(type, 0)), g.dt);
    ASSERT_GE(r.size(), 8u);
    for (const BPAnalysisResult& m : r) {
      EXPECT_EQ(m.arterial, 1);
      EXPECT_EQ(m.used, 2);
      EXPECT_NEAR(m.value, want[type], 0.5);
      // ForceEventsAtAvgStart: every event at the foot.
      EXPECT_NEAR(m.position + m.fraction, m.positionBase + m.footPos + m.footFrac, 1e-3);
    }
  }
}

TEST_F(Pipeline, VentricularMeasurementsWithAndWithoutTheEcg) {
  WaveformConfig c;
  c.sampleRate = 1000;
  c.heartRate = 72;
  c.lvEdp = 11;
  c.tau = 0.045;
  c.tauAsymptote = 2;
  Generated g = Generate(c, 16, Channel::Ventricular);
  IUnknown* doc = MakeDocument({g.lv, g.ecg}, g.dt);
  BPSettings s = b1::Settings(false, static_cast<LONG>(g.lv.size()));
  s.numToAvg = 2;

  // EDP from the pressure, tau with B.
  std::vector<BPAnalysisResult> tau = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(11, 0)), g.dt);
  ASSERT_GE(tau.size(), 5u);
  for (const BPAnalysisResult& m : tau) {
    ASSERT_TRUE(m.fitOk);
    EXPECT_NEAR(m.value, c.tau, c.tau * 0.02);
    EXPECT_NEAR(m.tauB, c.tauAsymptote, 0.3);
    EXPECT_NEAR(m.pointValue, c.lvEdp, 1.0);
  }
  // EDP from the ECG maximum on channel 2.
  s.edpFromEcg = true;
  s.ecgValid = true;
  s.ecgChannel = 1;
  std::vector<BPAnalysisResult> edp = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(7, 0)), g.dt);
  ASSERT_EQ(edp.size(), tau.size());
  for (const BPAnalysisResult& m : edp) {
    EXPECT_NEAR(m.value, c.lvEdp, 0.3);
    // The event sits at the EDP, at the R peak of the cycle's beat.
    bool nearR = false;
    for (const Beat& b : g.beats)
      nearR = nearR || std::fabs(m.position + m.fraction - static_cast<double>(b.rPeak.sample)) < 2.5;
    EXPECT_TRUE(nearR) << m.position;
  }
  // The ECG asked for but not valid: the expression's literal 0 is no input at all. The EDP
  // lies at the foot without a value, and so does everything that needs it.
  s.ecgValid = false;
  std::vector<BPAnalysisResult> none = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(7, 0)), g.dt);
  ASSERT_EQ(none.size(), tau.size());
  for (const BPAnalysisResult& m : none) {
    EXPECT_EQ(BitsOf(m.value), kWidenedNoValue);
    EXPECT_EQ(m.pointPos, m.footPos);
    EXPECT_EQ(BitsOf(m.pointValue), kNoValueBits);
    EXPECT_FALSE(m.fitOk);
    EXPECT_TRUE(IsFiniteBits(m.maxDpDt));
  }
}

TEST_F(Pipeline, ArterialResultsDoNotDependOnAnEcgModeWithoutEcg) {
  WaveformConfig c;
  c.sampleRate = 500;
  Generated g = Generate(c, 12, Channel::Arterial);
  IUnknown* doc = MakeDocument({g.ap}, g.dt);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  std::vector<BPAnalysisResult> plain = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), g.dt);
  s.edpFromEcg = true;  // ECG mode 1 with the literal 0 as the ECG input
  std::vector<BPAnalysisResult> withMode = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), g.dt);
  ASSERT_EQ(plain.size(), withMode.size());
  ASSERT_GE(plain.size(), 8u);
  for (std::size_t i = 0; i < plain.size(); ++i)
    EXPECT_EQ(std::memcmp(&plain[i], &withMode[i], sizeof(BPAnalysisResult)), 0) << i;
}

TEST_F(Pipeline, TheEndOfRecordEventOnlyWhenAskedFor) {
  WaveformConfig c;
  c.sampleRate = 500;
  Generated g = Generate(c, 10, Channel::Arterial);
  IUnknown* doc = MakeDocument({g.ap}, g.dt);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  std::vector<BPAnalysisResult> without = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(2, 0)), g.dt);
  std::vector<BPAnalysisResult> with = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(2, 1)), g.dt);
  ASSERT_GE(without.size(), 5u);
  ASSERT_EQ(with.size(), without.size() + 1);
  for (const BPAnalysisResult& m : without) EXPECT_EQ(m.endOfRecord, 0);
  const BPAnalysisResult& eor = with.back();
  EXPECT_EQ(eor.endOfRecord, 1);
  EXPECT_EQ(BitsOf(eor.value), kNoValueDoubleBits);
  EXPECT_EQ(eor.position, without.back().groupEnd);
  EXPECT_EQ(eor.used, 0);
}

// Measuring ahead on threads of its own is limited to `most` threads while this lives.
struct AheadThreads {
  explicit AheadThreads(int most) { MeasureAhead::LimitThreads(most); }
  ~AheadThreads() { MeasureAhead::LimitThreads(-1); }
};

bool SameBytes(const std::vector<BPAnalysisResult>& a, const std::vector<BPAnalysisResult>& b) {
  return a.size() == b.size() && (a.empty() || std::memcmp(a.data(), b.data(), a.size() * sizeof(a[0])) == 0);
}

// A long record read through the measurement stream gives the same results, bit for bit, whether
// its averages are measured in place (no threads) or ahead on one, two or three threads; and
// the work ahead really ran (it is registered with the coordinator while the stream is read),
// except over short averages (125 Hz), which are measured in place whatever the threads.
TEST_F(Pipeline, MeasuringAheadGivesWhatMeasuringInPlaceGives) {
  struct Case {
    const char* name;
    bool arterial;
    double rate;
    int numToAvg;
    int type;
    int endOfRecordNan;
    bool ahead;
  };
  const Case cases[] = {
      {"arterial, one cycle a group", true, 500, 1, 0, 0, true},
      {"arterial, two cycles a group, end-of-record record", true, 500, 2, 4, 1, true},
      {"ventricular tau, three cycles a group", false, 1000, 3, 11, 0, true},
      {"arterial at 125 Hz", true, 125, 1, 1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WaveformConfig c;
    c.sampleRate = k.rate;
    c.heartRateVariability = 0.05;
    c.noise = {0.3, 0.3, 0};
    Generated g = Generate(c, 400, k.arterial ? Channel::Arterial : Channel::Ventricular);
    const std::vector<float>& samples = k.arterial ? g.ap : g.lv;
    BPSettings s = b1::Settings(k.arterial, static_cast<LONG>(samples.size()));
    s.numToAvg = k.numToAvg;
    const std::wstring text = b1::Text(s.AnalysisExpr(k.type, k.endOfRecordNan));
    std::vector<BPAnalysisResult> inPlace;
    {
      AheadThreads none(0);
      inPlace = Events<BPAnalysisResult>(MakeDocument({samples}, g.dt), text, g.dt);
    }
    ASSERT_GE(inPlace.size(), 200u / static_cast<unsigned>(k.numToAvg));
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      AheadThreads limit(threads);
      IUnknown* doc = MakeDocument({samples}, g.dt);
      // Read part of the stream: the work ahead runs once more than a few averages are read.
      Ref<ICalcEnum> e = Begin(doc, text, g.dt);
      ASSERT_TRUE(e);
      Ref<IEnumEventEx> events = quellmar::QueryAs<IEnumEventEx>(e.get());
      ASSERT_TRUE(events);
      std::vector<BPAnalysisResult> ahead(150);
      ULONG count = 0;
      LONG reached = 0;
      ASSERT_EQ(events->Next(static_cast<LONG>(ahead.size() * sizeof(BPAnalysisResult)), CALC_NO_LIMIT, ahead.data(),
                             &count, &reached),
                S_OK);
      ASSERT_EQ(count, ahead.size());
      EXPECT_EQ(GetBPCoordinator(doc)->AheadRegistered(), k.ahead);
      e->EndRecord();
      EXPECT_FALSE(GetBPCoordinator(doc)->AheadRegistered());
      EXPECT_EQ(std::memcmp(ahead.data(), inPlace.data(), ahead.size() * sizeof(BPAnalysisResult)), 0);
      // The whole stream, read again (from the cache up to where the last read took results,
      // then measured ahead again).
      EXPECT_TRUE(SameBytes(Events<BPAnalysisResult>(doc, text, g.dt), inPlace));
      // And over a fresh document, read in blocks of three.
      EXPECT_TRUE(SameBytes(Events<BPAnalysisResult>(MakeDocument({samples}, g.dt), text, g.dt), inPlace));
    }
  }
}

// Reads the rest of a stream of results in blocks of seven after the `count` already in `got`,
// which ends as the results read.
void ReadOn(IEnumEventEx* events, ULONG count, std::vector<BPAnalysisResult>& got) {
  for (int guard = 0; guard < 100000 && count < got.size(); ++guard) {
    ULONG n = 0;
    LONG reached = 0;
    const HRESULT hr =
        events->Next(static_cast<LONG>(7 * sizeof(BPAnalysisResult)), CALC_NO_LIMIT, got.data() + count, &n, &reached);
    count += n;
    if (hr != S_OK || n == 0) break;
  }
  got.resize(count);
}

// The work ahead stops whenever anything else is about to use what it reads: another stream
// over the alignment or averaging caches on this thread, or the caches being reset. The stream
// being read goes on by itself and gives the same results.
TEST_F(Pipeline, MeasuringAheadStopsForAnyOtherUseOfTheCaches) {
  WaveformConfig c;
  c.sampleRate = 500;
  c.heartRateVariability = 0.05;
  Generated g = Generate(c, 400, Channel::Arterial);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  const std::wstring text = b1::Text(s.AnalysisExpr(0, 0));
  std::vector<BPAnalysisResult> inPlace;
  {
    AheadThreads none(0);
    inPlace = Events<BPAnalysisResult>(MakeDocument({g.ap}, g.dt), text, g.dt);
  }
  ASSERT_GE(inPlace.size(), 300u);
  enum class Other { kAveragingStream, kAlignmentStream, kResetAll, kResetAnalysis };
  for (Other other : {Other::kAveragingStream, Other::kAlignmentStream, Other::kResetAll, Other::kResetAnalysis}) {
    SCOPED_TRACE(static_cast<int>(other));
    AheadThreads limit(3);
    IUnknown* doc = MakeDocument({g.ap}, g.dt);
    Ref<ICalcEnum> e = Begin(doc, text, g.dt);
    ASSERT_TRUE(e);
    Ref<IEnumEventEx> events = quellmar::QueryAs<IEnumEventEx>(e.get());
    ASSERT_TRUE(events);
    std::vector<BPAnalysisResult> got(inPlace.size() + 4);
    ULONG count = 0;
    LONG reached = 0;
    ASSERT_EQ(events->Next(100 * sizeof(BPAnalysisResult), CALC_NO_LIMIT, got.data(), &count, &reached), S_OK);
    ASSERT_EQ(count, 100u);
    BPCoordinator* co = GetBPCoordinator(doc);
    ASSERT_TRUE(co->AheadRegistered());
    switch (other) {
      case Other::kAveragingStream:
        EXPECT_GE(Averages(doc, b1::Text(s.AverageExpr()), g.dt).size(), 300u);
        break;
      case Other::kAlignmentStream:
        EXPECT_GE(Events<AlignRecord>(doc, b1::Text(s.AlignExpr()), g.dt).size(), 300u);
        break;
      case Other::kResetAll:
        co->InvalidateRange(kInvalidateAll, 0, -1);
        break;
      case Other::kResetAnalysis:
        co->InvalidateRange(kInvalidateAnalysis, 0, -1);
        break;
    }
    EXPECT_FALSE(co->AheadRegistered());
    ReadOn(events.get(), count, got);
    e->EndRecord();
    EXPECT_TRUE(SameBytes(got, inPlace));
  }
}

// Whether two averaging streams hand out the same averages, bit for bit.
template <class Averages>
bool SameAverages(const Averages& a, const Averages& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const BPAverageEvent& x = *a[i].event;
    const BPAverageEvent& y = *b[i].event;
    if (a[i].position != b[i].position || x.pre != y.pre || x.firstIndexPlusOne != y.firstIndexPlusOne ||
        x.groupIndex != y.groupIndex || x.accepted != y.accepted || x.waveform.size() != y.waveform.size() ||
        x.records.size() != y.records.size() ||
        std::memcmp(&x.averagePeriod, &y.averagePeriod, sizeof x.averagePeriod) != 0 ||
        (!x.waveform.empty() &&
         std::memcmp(x.waveform.data(), y.waveform.data(), x.waveform.size() * sizeof(float)) != 0) ||
        (!x.records.empty() && std::memcmp(x.records.data(), y.records.data(), x.records.size() * sizeof(AlignEntry)) != 0))
      return false;
  }
  return true;
}

// A value stream over samples that hands out copies of them, as any source but the host's own
// channel reader does: the engine cannot read it in place, so its buffer over the stream makes
// the values as they are read, growing (and moving) while its readers read.
class CopiedSamples final : public IEnumFloatEx {
 public:
  explicit CopiedSamples(std::shared_ptr<const std::vector<float>> samples) : samples_(std::move(samples)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IEnumFloatEx>::value) return E_NOINTERFACE;
    *out = static_cast<IEnumFloatEx*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx** copy) noexcept override {
    auto* c = new CopiedSamples(samples_);
    c->at_ = at_;
    *copy = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override {
    const LONG to = std::clamp<LONG>(at_ + n, 0, static_cast<LONG>(samples_->size()));
    *skipped = to - at_;
    at_ = to;
    return *skipped == n ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = at_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override {
    *more = at_ < static_cast<LONG>(samples_->size()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override {
    *scaling = CalcScaling{1, 1, 0.0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG most, float* values, ULONG* count) noexcept override {
    const ULONG n = std::min<ULONG>(most, static_cast<ULONG>(samples_->size() - static_cast<std::size_t>(at_)));
    std::memcpy(values, samples_->data() + at_, n * sizeof(float));
    at_ += static_cast<LONG>(n);
    *count = n;
    return n == most ? S_OK : S_FALSE;
  }

 private:
  ~CopiedSamples() = default;
  std::shared_ptr<const std::vector<float>> samples_;
  LONG at_ = 0;
  std::atomic<ULONG> refs_{1};
};

// The averaging of a record long enough for its alignment to be computed ahead, over a channel
// given as a stream that the engine's buffer produces as it is read. The alignment beneath the
// averaging reads that same buffer, so it computes in place, on the averaging's thread: no work
// ahead runs while the averaging reads, and the averages are those of the document's channel
// read with no work ahead at all. (Work ahead reading the buffer beside the averaging would read
// values that move under it: freed memory to the address sanitizer, a race to the thread
// sanitizer.)
TEST_F(Pipeline, TheAveragingOfALongRecordReadsItsChannelOnOneThread) {
  WaveformConfig c;
  c.sampleRate = 125;
  c.heartRateVariability = 0.05;
  c.noise = {0.3, 0.3, 0};
  Generated g = Generate(c, BPAlign::kDefaultAheadMinimum / c.sampleRate + 60.0, Channel::Arterial);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  const std::wstring text = b1::Text(s.AverageExpr());
  BPAlign::SetAheadMinimum(-1);
  const std::vector<Average> inPlace = Averages(MakeDocument({g.ap}, g.dt), text, g.dt);
  BPAlign::SetAheadMinimum(BPAlign::kDefaultAheadMinimum);
  ASSERT_GT(inPlace.size(), 1000u);

  IUnknown* doc = MakeDocument({g.ap}, g.dt);
  Ref<ICalcEnum> e;
  ASSERT_EQ(Service()->CreateEnum(doc, e.Out()), S_OK);
  DWORD flags = 0;
  ASSERT_EQ(e->SetNumericParams(quellmar::HostString(text).get(), &flags), S_OK);
  auto* channel = new CopiedSamples(std::make_shared<const std::vector<float>>(g.ap));
  IUnknown* inputs[1] = {static_cast<IEnumFloatEx*>(channel)};
  ASSERT_EQ(e->BeginRecord(0, 1, inputs, nullptr, g.dt, 0), S_OK);
  channel->Release();
  Ref<IEnumEventObjectEx> objects = quellmar::QueryAs<IEnumEventObjectEx>(e.get());
  ASSERT_TRUE(objects);
  std::vector<Average> got;
  bool ahead = false;
  for (int guard = 0; guard < 100000; ++guard) {
    CalcEventObjectRecord block[2];
    ULONG count = 0;
    LONG reached = 0;
    const HRESULT hr = objects->Next(2, CALC_NO_LIMIT, block, &count, &reached);
    ahead = ahead || GetBPCoordinator(doc)->AheadRegistered();
    for (ULONG i = 0; i < count; ++i) {
      got.push_back({block[i].position, AverageEventRef(BPAverageEvent::From(block[i].object))});
      block[i].object->Release();
    }
    if (hr != S_OK || count == 0) break;
  }
  e->EndRecord();
  EXPECT_FALSE(ahead) << "work ahead ran beside the averaging";
  EXPECT_TRUE(SameAverages(got, inPlace));
}

// Averages are averaged and measured by stretches of groups on threads of their own once the
// alignment records are all computed (as the main job's analysis leaves them before its channels
// are calculated). The results are those read in place, bit for bit, on one, two or three
// threads; and the averaging stream read afterwards hands out the averages it hands out after
// reading in place (its groups were formed as reading in place forms them). The 1 kHz case has
// stretches of fewer, longer groups. The last case averages a second channel that ends before the
// alignment's: the work ends where a stretch would read past the channel's end, and the rest is
// read in place.
TEST_F(Pipeline, AveragingByStretchesGivesWhatReadingInPlaceGives) {
  struct Case {
    const char* name;
    bool arterial;
    int numToAvg;
    int type;
    int endOfRecordNan;
    bool shortChannel;
    double rate;
    unsigned groups;  // at least
  };
  const Case cases[] = {
      {"arterial, one cycle a group", true, 1, 0, 0, false, 125, 600},
      {"arterial, two cycles a group, end-of-record record", true, 2, 4, 1, false, 125, 600},
      {"ventricular tau, three cycles a group", false, 3, 11, 0, false, 125, 600},
      {"ventricular tau at 1 kHz", false, 1, 11, 0, false, 1000, 150},
      {"arterial, the averaged channel ends early", true, 1, 2, 1, true, 125, 600},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    WaveformConfig c;
    c.sampleRate = k.rate;
    c.heartRateVariability = 0.05;
    c.noise = {0.3, 0.3, 0};
    const double seconds = (k.groups * 0.85 + 10.0) * k.numToAvg;
    Generated g = Generate(c, seconds, k.arterial ? Channel::Arterial : Channel::Ventricular);
    const std::vector<float>& samples = k.arterial ? g.ap : g.lv;
    std::vector<std::vector<float>> channels{samples};
    if (k.shortChannel) channels.emplace_back(samples.begin(), samples.begin() + static_cast<std::ptrdiff_t>(samples.size() * 3 / 4));
    BPSettings s = b1::Settings(k.arterial, static_cast<LONG>(samples.size()));
    s.numToAvg = k.numToAvg;
    std::wstring text = b1::Text(s.AnalysisExpr(k.type, k.endOfRecordNan));
    std::wstring averageText = b1::Text(s.AverageExpr());
    if (k.shortChannel) {
      for (std::wstring* t : {&text, &averageText}) {
        const std::size_t at = t->find(L"BPAverage( Ch1 ,");
        ASSERT_NE(at, std::wstring::npos);
        t->replace(at, 16, L"BPAverage( Ch2 ,");
      }
    }
    const std::wstring alignText = b1::Text(s.AlignExpr());
    const auto alignedDocument = [&] {
      IUnknown* doc = MakeDocument(channels, g.dt);
      EXPECT_GE(Events<AlignRecord>(doc, alignText, g.dt).size(), k.groups * static_cast<unsigned>(k.numToAvg));
      return doc;
    };
    std::vector<BPAnalysisResult> inPlace;
    std::vector<Average> averagesInPlace;
    {
      AheadThreads none(0);
      IUnknown* doc = alignedDocument();
      inPlace = Events<BPAnalysisResult>(doc, text, g.dt);
      averagesInPlace = Averages(doc, averageText, g.dt);
    }
    ASSERT_GE(inPlace.size(), k.groups);
    for (int threads : {1, 2, 3}) {
      SCOPED_TRACE(testing::Message() << threads << " threads");
      AheadThreads limit(threads);
      IUnknown* doc = alignedDocument();
      Ref<ICalcEnum> e = Begin(doc, text, g.dt);
      ASSERT_TRUE(e);
      Ref<IEnumEventEx> events = quellmar::QueryAs<IEnumEventEx>(e.get());
      ASSERT_TRUE(events);
      std::vector<BPAnalysisResult> got(150);
      ULONG count = 0;
      LONG reached = 0;
      ASSERT_EQ(events->Next(static_cast<LONG>(got.size() * sizeof(BPAnalysisResult)), CALC_NO_LIMIT, got.data(),
                             &count, &reached),
                S_OK);
      ASSERT_EQ(count, got.size());
      EXPECT_TRUE(GetBPCoordinator(doc)->AheadRegistered());
      got.resize(inPlace.size() + 4);
      for (int guard = 0; guard < 100000 && count < got.size(); ++guard) {
        ULONG n = 0;
        const HRESULT hr = events->Next(static_cast<LONG>(7 * sizeof(BPAnalysisResult)), CALC_NO_LIMIT,
                                        got.data() + count, &n, &reached);
        count += n;
        if (hr != S_OK || n == 0) break;
      }
      got.resize(count);
      e->EndRecord();
      EXPECT_FALSE(GetBPCoordinator(doc)->AheadRegistered());
      EXPECT_TRUE(SameBytes(got, inPlace));
      EXPECT_TRUE(SameAverages(Averages(doc, averageText, g.dt), averagesInPlace));
      EXPECT_TRUE(SameBytes(Events<BPAnalysisResult>(doc, text, g.dt), inPlace));
    }
  }
}

// The work by stretches stops whenever anything else is about to use what it reads (another
// stream over the alignment or averaging caches, the caches being reset) or the enumerator is
// placed anew or ends its record; the stream being read goes on by itself and gives the same
// results.
TEST_F(Pipeline, AveragingByStretchesStopsForAnyOtherUseOfTheCaches) {
  WaveformConfig c;
  c.sampleRate = 125;
  c.heartRateVariability = 0.05;
  Generated g = Generate(c, 700, Channel::Arterial);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  const std::wstring text = b1::Text(s.AnalysisExpr(0, 0));
  const std::wstring alignText = b1::Text(s.AlignExpr());
  std::vector<BPAnalysisResult> inPlace;
  {
    AheadThreads none(0);
    IUnknown* doc = MakeDocument({g.ap}, g.dt);
    Events<AlignRecord>(doc, alignText, g.dt);
    inPlace = Events<BPAnalysisResult>(doc, text, g.dt);
  }
  ASSERT_GE(inPlace.size(), 800u);
  enum class Other { kAveragingStream, kAlignmentStream, kResetAll, kResetAnalysis, kRestart };
  for (Other other : {Other::kAveragingStream, Other::kAlignmentStream, Other::kResetAll, Other::kResetAnalysis,
                      Other::kRestart}) {
    SCOPED_TRACE(static_cast<int>(other));
    AheadThreads limit(3);
    IUnknown* doc = MakeDocument({g.ap}, g.dt);
    Events<AlignRecord>(doc, alignText, g.dt);
    Ref<ICalcEnum> e = Begin(doc, text, g.dt);
    ASSERT_TRUE(e);
    Ref<IEnumEventEx> events = quellmar::QueryAs<IEnumEventEx>(e.get());
    ASSERT_TRUE(events);
    std::vector<BPAnalysisResult> got(inPlace.size() + 4);
    ULONG count = 0;
    LONG reached = 0;
    ASSERT_EQ(events->Next(400 * sizeof(BPAnalysisResult), CALC_NO_LIMIT, got.data(), &count, &reached), S_OK);
    ASSERT_EQ(count, 400u);
    BPCoordinator* co = GetBPCoordinator(doc);
    ASSERT_TRUE(co->AheadRegistered());
    switch (other) {
      case Other::kAveragingStream:
        EXPECT_GE(Averages(doc, b1::Text(s.AverageExpr()), g.dt).size(), 800u);
        break;
      case Other::kAlignmentStream:
        EXPECT_GE(Events<AlignRecord>(doc, alignText, g.dt).size(), 800u);
        break;
      case Other::kResetAll:
        co->InvalidateRange(kInvalidateAll, 0, -1);
        break;
      case Other::kResetAnalysis:
        co->InvalidateRange(kInvalidateAnalysis, 0, -1);
        break;
      case Other::kRestart: {
        // Placed anew where it stands: it reads on from there.
        EXPECT_EQ(e->Restart(got[count - 1].position + 1), S_OK);
        break;
      }
    }
    EXPECT_FALSE(co->AheadRegistered());
    ReadOn(events.get(), count, got);
    e->EndRecord();
    EXPECT_TRUE(SameBytes(got, inPlace));
  }
}

// The measurement cache entry of record 0 of the document's coordinator.
BPAnalysisCacheEntry& AnalysisEntry(IUnknown* doc) {
  BPCoordinator* co = GetBPCoordinator(doc);
  EXPECT_TRUE(co);
  return co->Cache<BPAnalysisCache>(CacheKind::Analysis).Touch(0);
}

// Marks the first cached result with a maximum only a reuse of the cache can hand out.
void MarkFirstResult(IUnknown* doc) {
  BPAnalysisResult r;
  AnalysisEntry(doc).results.Get(0, r);
  r.maxValue = 12345.0f;
  AnalysisEntry(doc).results.Replace(0, r);
}

// Results already measured, read again by other measurement streams (as the later calculated
// channels of an analysis read them), are handed out as the first reading of each stream on a
// document of its own hands them out: in pieces of any size, up to a limit in the middle and
// on from there, with and without the end-of-record event, for measurements whose events sit at
// the cycle's start and elsewhere.
TEST_F(Pipeline, MeasuredResultsReadAgainAreTheResultsInAnyPieces) {
  WaveformConfig c;
  c.sampleRate = 125;
  c.heartRateVariability = 0.05;
  Generated g = Generate(c, 900, Channel::Arterial);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  IUnknown* doc = MakeDocument({g.ap}, g.dt);
  ASSERT_GE(Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(4, 1)), g.dt).size(), 800u);
  for (int eorNan : {0, 1})
    for (int type : {0, 2, 1}) {
      SCOPED_TRACE(testing::Message() << "OutParamNum " << type << ", end-of-record event " << eorNan);
      const std::wstring text = b1::Text(s.AnalysisExpr(type, eorNan));
      const std::vector<BPAnalysisResult> first = Events<BPAnalysisResult>(MakeDocument({g.ap}, g.dt), text, g.dt);
      ASSERT_GE(first.size(), 800u);
      const LONG limit = first[first.size() / 2].position;
      for (ULONG piece : {1u, 7u, 64u, 5000u}) {
        SCOPED_TRACE(testing::Message() << "pieces of " << piece);
        Ref<ICalcEnum> e = Begin(doc, text, g.dt);
        ASSERT_TRUE(e);
        Ref<IEnumEventEx> events = quellmar::QueryAs<IEnumEventEx>(e.get());
        ASSERT_TRUE(events);
        std::vector<BPAnalysisResult> got(first.size() + 8);
        ULONG count = 0;
        bool limited = true;
        for (int guard = 0; guard < 100000 && count < got.size(); ++guard) {
          ULONG n = 0;
          LONG reached = 0;
          const ULONG want = std::min<ULONG>(piece, static_cast<ULONG>(got.size()) - count);
          const HRESULT hr = events->Next(static_cast<LONG>(want * sizeof(BPAnalysisResult)),
                                          limited ? limit : CALC_NO_LIMIT, got.data() + count, &n, &reached);
          count += n;
          if (limited && n < want) {
            // Every result before the limit, and the limit reached.
            EXPECT_EQ(reached, limit);
            EXPECT_EQ(count, first.size() / 2);
            limited = false;
            continue;
          }
          if (hr != S_OK || n == 0) break;
        }
        e->EndRecord();
        got.resize(count);
        EXPECT_TRUE(SameBytes(got, first));
      }
    }
}

TEST_F(Pipeline, MeasurementsAreSharedUntilTheirParametersChangeTheResults) {
  WaveformConfig c;
  c.sampleRate = 1000;
  Generated g = Generate(c, 10, Channel::Ventricular);
  IUnknown* doc = MakeDocument({g.lv}, g.dt);
  BPSettings s = b1::Settings(false, static_cast<LONG>(g.lv.size()));
  std::vector<BPAnalysisResult> first = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), g.dt);
  ASSERT_GE(first.size(), 5u);
  // A mark in the cache that only a reuse of the cached records can hand out.
  MarkFirstResult(doc);
  struct Case {
    const char* name;
    double tauFitEnd;
    int type;
    bool reused;
  };
  const Case cases[] = {
      {"another OutParamNum", 5.0, 3, true},
      {"TauFitEnd within 1e-5", 5.00001, 0, true},
      {"TauFitEnd 5.1", 5.1, 0, false},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    s.tauFitEnd = k.tauFitEnd;
    std::vector<BPAnalysisResult> r = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(k.type, 0)), g.dt);
    ASSERT_EQ(r.size(), first.size());
    EXPECT_EQ(r[0].maxValue == 12345.0f, k.reused);
    EXPECT_EQ(r[1].maxValue, first[1].maxValue);
  }
}

TEST(ResultsMatch, TheNotchThresholdMattersForArterialResultsOnly) {
  BPAnalysisParams a;
  BPAnalysisParams b = a;
  b.dicroticNotch = 0.2;
  EXPECT_TRUE(ResultsMatch(a, b));  // ventricular results do not look for a notch
  a.arterial = b.arterial = 1;
  EXPECT_FALSE(ResultsMatch(a, b));
  b.dicroticNotch = 0.05 * (1 + 1e-7);
  EXPECT_TRUE(ResultsMatch(a, b));
  b.outParamNum = 9;
  EXPECT_TRUE(ResultsMatch(a, b));
}

TEST_F(Pipeline, ChangingMinHeightErasesTheRecordsAveragesAndMeasurements) {
  WaveformConfig c;
  c.sampleRate = 500;
  Generated g = Generate(c, 10, Channel::Arterial);
  IUnknown* doc = MakeDocument({g.ap}, g.dt);
  BPSettings s = b1::Settings(true, static_cast<LONG>(g.ap.size()));
  s.classifyAllGood = false;
  s.minHeight = 0;
  s.maxHeight = 1000;
  s.minPeriod = 0;
  s.maxPeriod = 600;
  std::vector<BPAnalysisResult> first = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), g.dt);
  ASSERT_GE(first.size(), 5u);
  MarkFirstResult(doc);
  // The same parameters reuse the marked record; another Min Height erases it.
  std::vector<BPAnalysisResult> same = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), g.dt);
  EXPECT_EQ(same[0].maxValue, 12345.0f);
  s.minHeight = 1;
  std::vector<BPAnalysisResult> changed = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), g.dt);
  ASSERT_EQ(changed.size(), first.size());
  EXPECT_EQ(changed[0].maxValue, first[0].maxValue);
  // Heights all below a Min Height of 100: no cycle is accepted, every value is the code.
  s.minHeight = 100;
  std::vector<BPAnalysisResult> none = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), g.dt);
  ASSERT_EQ(none.size(), first.size());
  for (const BPAnalysisResult& m : none) {
    EXPECT_EQ(m.used, 0);
    EXPECT_EQ(BitsOf(m.value), kNoValueDoubleBits);
  }
}

// The numeric text handed back parses to the same parameters: every number, separated by
// blanks, in the order they are read, the name number included.
TEST_F(Pipeline, NumericTextsParseBack) {
  IUnknown* doc = MakeDocument({std::vector<float>(100, 0.0f)}, 0.001);
  auto roundTrip = [&](ICalcEnumClass2* cls, const std::wstring& text) {
    Ref<ICalcEnum> e;
    EXPECT_EQ(cls->CreateEnum(doc, e.Out()), S_OK);
    DWORD flags = 0;
    EXPECT_EQ(e->SetNumericParams(quellmar::HostString(text).get(), &flags), S_OK);
    EXPECT_EQ(flags, CALC_PARAMS_NUMERIC);
    IORVString* out = nullptr;
    EXPECT_EQ(e->GetNumericParams(&out), S_OK);
    ORV::String s;
    s.AssignFrom(out);
    if (out) out->Release();
    std::wstring written = s.c_str();
    // Read back by a second enumerator, written again: the same text.
    Ref<ICalcEnum> f;
    EXPECT_EQ(cls->CreateEnum(doc, f.Out()), S_OK);
    EXPECT_EQ(f->SetNumericParams(quellmar::HostString(written).get(), &flags), S_OK);
    IORVString* again = nullptr;
    EXPECT_EQ(f->GetNumericParams(&again), S_OK);
    ORV::String t;
    t.AssignFrom(again);
    if (again) again->Release();
    EXPECT_EQ(std::wstring(t.c_str()), written);
    return written;
  };
  EXPECT_EQ(roundTrip(BPAverageClass(), L"0 3 2.5 -1 0.3 1.25"), L"0 3 2.5 -1 0.3 1.25");
  EXPECT_EQ(roundTrip(BPAverageClass(), L"-1 2.4"), L"-1 2 0 -1 0 -1");   // defaults for the rest
  EXPECT_EQ(roundTrip(BPAverageClass(), L"-1 -3 1 2 3 4"), L"-1 1 1 2 3 4");  // NumToAvg at least 1
  EXPECT_EQ(roundTrip(BPAnalysisClass(), L"0 9 1 0 5.5 2 1 0.07"), L"0 9 1 0 5.5 2 1 0.07");
  EXPECT_EQ(roundTrip(BPAnalysisClass(), L"-1 7"), L"-1 7 1 1 5 0 0 0.05");  // presets for the rest
}

TEST_F(Pipeline, EnumeratorFaces) {
  IUnknown* doc = MakeDocument({std::vector<float>(100, 0.0f)}, 0.001);
  Ref<ICalcEnum> a, m;
  ASSERT_EQ(BPAverageClass()->CreateEnum(doc, a.Out()), S_OK);
  ASSERT_EQ(BPAnalysisClass()->CreateEnum(doc, m.Out()), S_OK);
  DWORD type = 0;
  EXPECT_EQ(a->GetTypeId(&type), S_OK);
  EXPECT_EQ(type, CALC_TYPE_EVENTS);
  IEnumEventEx* events = nullptr;
  ASSERT_EQ(m->QueryInterface(iid_of<IEnumEventEx>::value, reinterpret_cast<void**>(&events)), S_OK);
  LONG size = 0;
  events->GetRecordSize(&size);
  EXPECT_EQ(size, 168);
  DWORD kind = 0;
  events->GetEventKind(&kind);
  EXPECT_EQ(kind & 0xFFFF, 4u);
  EXPECT_NE(kind >> 16, 0u);
  IEnumEventEx* copy = nullptr;
  EXPECT_EQ(events->Clone(&copy), S_OK);
  ASSERT_TRUE(copy);
  copy->Release();
  events->Release();
  IEnumEventObjectEx* objects = nullptr;
  EXPECT_EQ(a->QueryInterface(iid_of<IEnumEventObjectEx>::value, reinterpret_cast<void**>(&objects)), S_OK);
  ASSERT_TRUE(objects);
  // Not begun on a record: nothing to hand out.
  CalcEventObjectRecord rec{};
  ULONG count = 9;
  LONG reached = -1;
  objects->Next(1, CALC_NO_LIMIT, &rec, &count, &reached);
  EXPECT_EQ(count, 0u);
  objects->Release();
}

// ---- The real recordings, through the whole chain of expressions.

float MaxOver(const std::vector<float>& x, std::int32_t from, std::int32_t to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<std::int32_t>(x.size()));
  return *std::max_element(x.begin() + from, x.begin() + to);
}
float MinOver(const std::vector<float>& x, std::int32_t from, std::int32_t to) {
  from = std::max(from, 0);
  to = std::min(to, static_cast<std::int32_t>(x.size()));
  return *std::min_element(x.begin() + from, x.begin() + to);
}

class ArterialPipeline : public HostFixture, public testing::WithParamInterface<const char*> {};

TEST_P(ArterialPipeline, SystolicDiastolicAndHeartRatePerGroup) {
  REQUIRE_RECORDINGS();
  const auto header = std::filesystem::path(testenv::DataDir()) / "arterial" / GetParam();
  auto rec = quellmar::import::ImportWfdb(header, {quellmar::import::SignalSelector::ByTitle(L"ABP")});
  const std::vector<float> x = rec.records[0].channels[0].samples;
  const double dt = rec.records[0].sample_interval_s;
  IUnknown* doc = ImportDocument(header, {quellmar::import::SignalSelector::ByTitle(L"ABP")});
  BPSettings s = b1::Settings(true, static_cast<LONG>(x.size()));  // PeakCyc( Ch1 , 20), one cycle per group
  std::vector<AlignRecord> align = Events<AlignRecord>(doc, b1::Text(s.AlignExpr()), dt);
  std::vector<BPAnalysisResult> sys = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(0, 0)), dt);
  std::vector<BPAnalysisResult> dia = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(1, 0)), dt);
  std::vector<BPAnalysisResult> rate = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(4, 0)), dt);
  ASSERT_GE(sys.size(), 9u);
  ASSERT_EQ(dia.size(), sys.size());
  ASSERT_EQ(rate.size(), sys.size());
  double worstSys = 0, worstDia = 0, worstRate = 0, sysLo = 1e9, sysHi = 0, diaLo = 1e9, diaHi = 0;
  for (std::size_t i = 0; i < sys.size(); ++i) {
    // Group i is the cycle of alignment record i + 1 (with record i's cycle before it).
    ASSERT_EQ(sys[i].firstCycle, static_cast<int>(i));
    const AlignRecord& before = align.at(i);
    const AlignRecord& own = align.at(i + 1);
    const double beatMax = MaxOver(x, own.cycleStart - 3, own.cycleStart + 4);
    const double beatMin = MinOver(x, before.cycleStart, own.cycleStart + 1);
    const double beatRate = 60.0 / ((own.cycleEnd - own.cycleStart) * dt);
    EXPECT_NEAR(sys[i].value, beatMax, 2.0) << "group " << i;
    EXPECT_NEAR(dia[i].value, beatMin, 2.0) << "group " << i;
    EXPECT_NEAR(rate[i].value, beatRate, 2.0) << "group " << i;
    worstSys = std::max(worstSys, std::fabs(sys[i].value - beatMax));
    worstDia = std::max(worstDia, std::fabs(dia[i].value - beatMin));
    worstRate = std::max(worstRate, std::fabs(rate[i].value - beatRate));
    sysLo = std::min(sysLo, sys[i].value);
    sysHi = std::max(sysHi, sys[i].value);
    diaLo = std::min(diaLo, dia[i].value);
    diaHi = std::max(diaHi, dia[i].value);
  }
  std::printf("[measured] %s through the engine: %zu groups, systolic %.1f-%.1f mmHg (largest difference from "
              "the beat maximum %.2f), diastolic %.1f-%.1f (from the beat minimum %.2f), heart rate within %.2f "
              "per minute of 60 / beat interval\n",
              GetParam(), sys.size(), sysLo, sysHi, worstSys, diaLo, diaHi, worstDia, worstRate);
}

INSTANTIATE_TEST_SUITE_P(Mimic041, ArterialPipeline, testing::Values("041s01", "041s02"));

class VentricularPipeline : public HostFixture {};

TEST_F(VentricularPipeline, PrimeLvDpDtEdpAndTau) {
  REQUIRE_RECORDINGS();
  const auto header = std::filesystem::path(testenv::DataDir()) / "ventricular" / "prime_lv";
  IUnknown* doc = ImportDocument(header, {quellmar::import::SignalSelector::ByTitle(L"LVP")});
  const double dt = 0.001;
  BPSettings s = b1::Settings(false, 64600);
  for (bool withoutB : {true, false}) {
    s.tauWithoutB = withoutB;
    std::vector<BPAnalysisResult> r = Events<BPAnalysisResult>(doc, b1::Text(s.AnalysisExpr(11, 0)), dt);
    ASSERT_GE(r.size(), 50u);
    int finite = 0, inRange = 0, fitted = 0;
    double lo = 1e9, hi = 0;
    for (const BPAnalysisResult& m : r) {
      if (IsFiniteBits(m.maxDpDt) && IsFiniteBits(m.pointValue)) ++finite;
      if (!m.fitOk) continue;
      ++fitted;
      lo = std::min<double>(lo, m.tau);
      hi = std::max<double>(hi, m.tau);
      if (m.value > 0.020 && m.value < 0.120) ++inRange;
    }
    std::printf("[measured] prime_lv through the engine, tau %s: %zu groups, max dP/dt and EDP finite in %d, "
                "tau fitted in %d, in 20-120 ms in %d (%.1f to %.1f ms)\n",
                withoutB ? "without B" : "with B", r.size(), finite, fitted, inRange, lo * 1e3, hi * 1e3);
    EXPECT_GE(finite, static_cast<int>(r.size()) * 9 / 10);
    // With B free most fit windows of this recording have no least-squares optimum (see
    // recordings_test.cpp, PrimeLvTauWithFreeBIsTheWindowsLeastSquaresOptimum).
    if (withoutB) {
      EXPECT_GE(inRange, static_cast<int>(r.size()) * 8 / 10);
    }
  }
}

}  // namespace
