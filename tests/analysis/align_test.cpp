// BPAlign: alignment records of synthetic cycles with known peaks, troughs and crossings (both
// variants), invalid and missing data, the shared cache, the stream operations, and the function
// evaluated by the host's engine on synthetic signals and on real arterial recordings.
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/coord/bpcoordinator.h"
#include "analysis/region/bpregion.h"
#include "analysis/settings/bpsettings.h"
#include "tests/analysis/fixture.h"
#include "import/import.h"
#include "support/test_env.h"

namespace anatest {
namespace {

using BPEnums::AlignRecord;
using BPEnums::BPCoordinator;
using BPEnums::CacheKind;

// Straight lines between knots (sample, value), one sample per index from 0 to n - 1.
std::vector<float> Knots(const std::vector<std::pair<LONG, double>>& knots, LONG n) {
  std::vector<float> v(static_cast<size_t>(n));
  for (LONG i = 0; i < n; ++i) {
    size_t k = 0;
    while (k + 2 < knots.size() && knots[k + 1].first <= i) ++k;
    const auto [x0, y0] = knots[k];
    const auto [x1, y1] = knots[k + 1];
    const double f = x1 == x0 ? 0.0 : std::clamp((i - x0) / static_cast<double>(x1 - x0), 0.0, 1.0);
    v[static_cast<size_t>(i)] = static_cast<float>(y0 + f * (y1 - y0));
  }
  return v;
}

// Peaks of 100 at 100, 1100, 2100 with troughs of 20 at 600 and 1600: straight falls and rises.
std::vector<float> Sawtooth(LONG n = 2500) {
  return Knots({{0, 60}, {100, 100}, {600, 20}, {1100, 100}, {1600, 20}, {2100, 100}, {2500, 60}}, n);
}

struct MarkEntry {
  bool filled = false;
  void Reset() noexcept { filled = false; }
};
struct MarkCache : BPEnums::PerRecordCache<MarkEntry> {};

class BPAlignTest : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    doc_ = MakeDocument({{std::vector<float>(10)}});
  }
  // A BPAlign on the test document: "-1" BPAlignV, "0" BPAlignA.
  Ref<ICalcEnum> Make(const wchar_t* variant) {
    Ref<ICalcEnum> e;
    EXPECT_EQ(BPEnums::BPAlignClass()->CreateEnum(Unk(doc_), e.Out()), S_OK);
    DWORD flags = 0;
    EXPECT_EQ(e->SetNumericParams(quellmar::HostString(variant).get(), &flags), S_OK);
    EXPECT_EQ(flags, CALC_PARAMS_NUMERIC);
    return e;
  }
  // Begins `record` over stand-in sources of `samples` and `peaks`.
  void Begin(ICalcEnum* e, const std::vector<float>& samples, const std::vector<CalcEvent>& peaks, SourceLog* log,
             LONG record = 0) {
    auto* channel = new FakeSamples(samples, log);
    auto* events = FakeEvents::Plain(peaks, log);
    IUnknown* inputs[2] = {static_cast<IEnumFloatEx*>(channel), static_cast<IEnumEventEx*>(events)};
    EXPECT_EQ(e->BeginRecord(record, 2, inputs, nullptr, 0.001, 0), S_OK);
    channel->Release();
    events->Release();
  }
  static IEnumEventEx* Face(const Ref<ICalcEnum>& e) {
    IEnumEventEx* f = nullptr;
    e->QueryInterface(iid_of<IEnumEventEx>::value, reinterpret_cast<void**>(&f));
    f->Release();  // the enumerator holds it
    return f;
  }
  std::vector<AlignRecord> All(const Ref<ICalcEnum>& e, ULONG block = 3) { return ReadAll<AlignRecord>(Face(e), CALC_NO_LIMIT, block); }

  quellmar::RecordingDocument* doc_ = nullptr;
  SourceLog log_;
};

const std::vector<CalcEvent> kThreePeaks{Ev(100, 100.0, 0.25f), Ev(1100, 100.0, -0.125f), Ev(2100, 100.0, 0.0f)};

TEST_F(BPAlignTest, ArterialAlignsOnTheStartPeak) {
  auto e = Make(L"0");
  Begin(e.get(), Sawtooth(), kThreePeaks, &log_);
  const auto r = All(e);
  ASSERT_EQ(r.size(), 2u);
  const LONG starts[] = {100, 1100}, ends[] = {1100, 2100}, troughs[] = {600, 1600};
  const float fractions[] = {0.25f, -0.125f};
  for (size_t i = 0; i < 2; ++i) {
    EXPECT_EQ(r[i].position, starts[i]);
    EXPECT_EQ(r[i].fraction, fractions[i]);
    EXPECT_EQ(r[i].cycleStart, starts[i]);
    EXPECT_EQ(r[i].cycleEnd, ends[i]);
    EXPECT_EQ(r[i].trough, troughs[i]);
    EXPECT_EQ(r[i].peakValue, 100.0f);
    EXPECT_NEAR(r[i].value, 80.0, 1e-4);
  }
  e->EndRecord();
}

TEST_F(BPAlignTest, VentricularAlignsOnTheMeanOfFourCrossings) {
  // A straight fall from 100 at sample 100 to 20 at 600: levels 60, 52, 40 and 32 are crossed
  // at 350, 400, 475 and 525, whose mean is 437.5.
  auto e = Make(L"-1");
  Begin(e.get(), Sawtooth(), kThreePeaks, &log_);
  const auto r = All(e);
  ASSERT_EQ(r.size(), 2u);
  for (size_t i = 0; i < 2; ++i) {
    const double t = r[i].position + static_cast<double>(r[i].fraction);
    EXPECT_NEAR(t, 437.5 + 1000.0 * static_cast<double>(i), 1e-3);
    EXPECT_LE(std::fabs(r[i].fraction), 0.5f);
    EXPECT_EQ(r[i].trough, 600 + 1000 * static_cast<LONG>(i));
    EXPECT_NEAR(r[i].value, 80.0, 1e-4);
  }
  e->EndRecord();
}

TEST_F(BPAlignTest, InvalidPeakEventsAreSkipped) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  auto e = Make(L"0");
  Begin(e.get(), Sawtooth(), {Ev(100, 100.0), Ev(600, nan), Ev(800, inf), Ev(1100, 100.0)}, &log_);
  const auto r = All(e);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cycleStart, 100);
  EXPECT_EQ(r[0].cycleEnd, 1100);
  EXPECT_EQ(r[0].trough, 600);
  e->EndRecord();
}

TEST_F(BPAlignTest, ACycleBeyondTheSamplesGetsNoRecord) {
  // The samples end at 1500, inside the second cycle; the third lies wholly beyond them.
  for (const wchar_t* variant : {L"0", L"-1"}) {
    SCOPED_TRACE(variant[0] == L'0' ? "BPAlignA" : "BPAlignV");
    auto e = Make(variant);
    Begin(e.get(), Sawtooth(1500), {Ev(100, 100.0), Ev(1100, 100.0), Ev(2100, 100.0), Ev(3100, 100.0)}, &log_);
    const auto r = All(e);
    ASSERT_EQ(r.size(), 1u) << "no record with the fields of another cycle";
    EXPECT_EQ(r[0].cycleStart, 100);
    EXPECT_EQ(r[0].trough, 600);
    EXPECT_NEAR(r[0].value, 80.0, 1e-4);
    e->EndRecord();
    // Another record of the document, where the channel covers every cycle: the chain went
    // on past the failed cycles, and each cycle is measured on its own samples.
    auto f = Make(variant);
    Begin(f.get(), Sawtooth(3200), {Ev(100, 100.0), Ev(1100, 100.0), Ev(2100, 100.0), Ev(3100, 100.0)}, &log_, 1);
    EXPECT_EQ(All(f).size(), 3u);
    f->EndRecord();
  }
}

TEST_F(BPAlignTest, ACycleThatNeverFallsBelowItsLevelsGetsNoRecord) {
  // After the first cycle the pressure stays at its peak until the data end: the second cycle's
  // trough is its start peak, and none of its levels is ever crossed.
  const auto samples = Knots({{0, 60}, {100, 100}, {600, 20}, {1100, 100}, {2100, 100}}, 2100);
  auto e = Make(L"-1");
  Begin(e.get(), samples, {Ev(100, 100.0), Ev(1100, 100.0), Ev(2099, 100.0)}, &log_);
  const auto r = All(e);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].cycleStart, 100);
  EXPECT_EQ(r[0].cycleEnd, 1100);
  EXPECT_NEAR(r[0].position + static_cast<double>(r[0].fraction), 437.5, 1e-3);
  e->EndRecord();
}

// The crossing search walks on past the cycle's end while the pressure stays above a level:
// the second cycle (1100 to 2100) stays at its peak, so its crossings are those of the fall
// after it (to 20 at 2600), which the third cycle (2100 to 3100) crosses as well.
TEST_F(BPAlignTest, CrossingsAreSearchedPastTheCycleEnd) {
  const auto samples = Knots({{0, 60}, {100, 100}, {600, 20}, {1100, 100}, {2100, 100}, {2600, 20}, {3100, 100},
                              {3300, 80}},
                             3300);
  auto e = Make(L"-1");
  Begin(e.get(), samples, {Ev(100, 100.0), Ev(1100, 100.0), Ev(2100, 100.0), Ev(3100, 100.0)}, &log_);
  const auto r = All(e);
  ASSERT_EQ(r.size(), 3u);
  const LONG starts[] = {100, 1100, 2100};
  // The flat cycle's levels are all its peak: they are crossed where the fall after it begins.
  const double points[] = {437.5, 2100.0, 2437.5};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(r[i].cycleStart, starts[i]) << i;
    EXPECT_EQ(r[i].cycleEnd, starts[i] + 1000) << i;
    EXPECT_NEAR(r[i].position + static_cast<double>(r[i].fraction), points[i], 1e-3) << i;
  }
  EXPECT_EQ(r[1].trough, 1100) << "the flat cycle's lowest sample is its first";
  e->EndRecord();
}

// A cycle whose end peak lies at the first sample past the data fails its trough search (the
// reader moves on after the cycle's last sample and finds nothing): no record. A failed step
// keeps its start peak; with nothing beyond the data no later cycle gets a record either.
TEST_F(BPAlignTest, ACycleEndingRightAfterTheDataGetsNoRecord) {
  for (const wchar_t* variant : {L"0", L"-1"}) {
    SCOPED_TRACE(variant[0] == L'0' ? "BPAlignA" : "BPAlignV");
    auto e = Make(variant);
    Begin(e.get(), Sawtooth(2100), kThreePeaks, &log_);  // samples 0 to 2099, the last peak at 2100
    const auto r = All(e);
    ASSERT_EQ(r.size(), 1u);
    EXPECT_EQ(r[0].cycleStart, 100);
    EXPECT_EQ(r[0].cycleEnd, 1100);
    e->EndRecord();
    // One sample more and the second cycle is measured.
    auto f = Make(variant);
    Begin(f.get(), Sawtooth(2101), kThreePeaks, &log_, 1);
    EXPECT_EQ(All(f).size(), 2u);
    f->EndRecord();
  }
}

// A failed step keeps its start peak and has used its end peak: the next request pairs the
// start peak with the following event, and until a record is made the stream stands at the
// start peak. The samples end at 2100, inside the cycle from 1100.
TEST_F(BPAlignTest, AFailedStepKeepsItsStartPeak) {
  for (const wchar_t* variant : {L"0", L"-1"}) {
    SCOPED_TRACE(variant[0] == L'0' ? "BPAlignA" : "BPAlignV");
    auto e = Make(variant);
    Begin(e.get(), Sawtooth(2100),
          {Ev(100, 100.0), Ev(1100, 100.0), Ev(2100, 100.0), Ev(3100, 100.0), Ev(4100, 100.0)}, &log_);
    IEnumEventEx* face = Face(e);
    AlignRecord buf[4];
    ULONG n = 0;
    LONG reached = 0;
    EXPECT_EQ(face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_OK);
    ASSERT_EQ(n, 1u);
    EXPECT_EQ(buf[0].cycleStart, 100);
    EXPECT_EQ(reached, 1100) << "the failed cycle from 1100 keeps its start";
    // Later requests pair 1100 with 3100 and 4100, which fail as well: no record, and then the
    // end of the stream.
    HRESULT hr = S_OK;
    for (int i = 0; i < 4 && hr == S_OK; ++i) {
      hr = face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached);
      EXPECT_EQ(n, 0u) << i;
    }
    EXPECT_EQ(hr, S_FALSE);
    e->EndRecord();
  }
}

TEST_F(BPAlignTest, SharedCacheAndVariantChange) {
  auto first = Make(L"0");
  Begin(first.get(), Sawtooth(), kThreePeaks, &log_);
  const auto a = All(first);
  ASSERT_EQ(a.size(), 2u);
  first->EndRecord();

  // A second enumerator of the same document and variant hands out the cached records without
  // reading its inputs.
  SourceLog second;
  auto again = Make(L"0");
  Begin(again.get(), Sawtooth(), kThreePeaks, &second);
  const auto b = All(again);
  ASSERT_EQ(b.size(), 2u);
  for (size_t i = 0; i < 2; ++i) EXPECT_EQ(std::memcmp(&a[i], &b[i], sizeof(AlignRecord)), 0);
  EXPECT_EQ(second.next, 0);
  EXPECT_EQ(second.seek, 0);
  again->EndRecord();

  // One of the other variant erases the record from all three caches first.
  BPCoordinator* c = BPEnums::GetBPCoordinator(Unk(doc_));
  ASSERT_NE(c, nullptr);
  for (LONG r = 0; r < 3; ++r) {
    c->Cache<MarkCache>(CacheKind::Average).Touch(r).filled = true;
    c->Cache<MarkCache>(CacheKind::Analysis).Touch(r).filled = true;
  }
  SourceLog third;
  auto other = Make(L"-1");
  Begin(other.get(), Sawtooth(), kThreePeaks, &third);
  EXPECT_FALSE(c->Cache<MarkCache>(CacheKind::Average).Find(0)->filled);
  EXPECT_FALSE(c->Cache<MarkCache>(CacheKind::Analysis).Find(0)->filled);
  EXPECT_TRUE(c->Cache<MarkCache>(CacheKind::Average).Find(1)->filled) << "other records stay";
  const auto v = All(other);
  ASSERT_EQ(v.size(), 2u);
  EXPECT_GT(third.next, 0) << "computed anew";
  EXPECT_NEAR(v[0].position + static_cast<double>(v[0].fraction), 437.5, 1e-3);
  other->EndRecord();
}

TEST_F(BPAlignTest, StreamOperations) {
  std::vector<CalcEvent> peaks;
  for (LONG p = 100; p <= 9100; p += 1000) peaks.push_back(Ev(p, 100.0));
  std::vector<std::pair<LONG, double>> knots{{0, 60}};
  for (LONG p = 100; p <= 9100; p += 1000) {
    knots.push_back({p, 100});
    knots.push_back({p + 500, 20});
  }
  const auto samples = Knots(knots, 9700);
  auto e = Make(L"0");
  Begin(e.get(), samples, peaks, &log_);
  IEnumEventEx* f = Face(e);
  AlignRecord buf[4];
  ULONG n = 9;
  LONG reached = 0;
  // A buffer smaller than a record: nothing written, reached = the next record's position.
  EXPECT_EQ(f->Next(31, CALC_NO_LIMIT, buf, &n, &reached), S_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(reached, 100);
  EXPECT_EQ(f->Next(31, 50, buf, &n, &reached), S_OK);
  EXPECT_EQ(reached, 50);
  // Records before the end only.
  EXPECT_EQ(f->Next(sizeof buf, 2100, buf, &n, &reached), S_OK);
  EXPECT_EQ(n, 2u);
  EXPECT_EQ(reached, 2100);
  LONG index = 0;
  EXPECT_EQ(f->GetIndex(&index), S_OK);
  EXPECT_EQ(index, 2);
  // Seeking forward onto a record and backward before one.
  EXPECT_EQ(f->Seek(FALSE, 4000, 0, CALC_NO_LIMIT), S_OK);
  f->GetIndex(&index);
  EXPECT_EQ(index, 4) << "the record at 4100";
  EXPECT_EQ(f->Seek(TRUE, 4000, 0, CALC_NO_LIMIT), S_OK);
  f->GetIndex(&index);
  EXPECT_EQ(index, 3);
  EXPECT_EQ(f->Seek(FALSE, 4000, 0, 4000), S_FALSE) << "the record lies outside the window";
  EXPECT_EQ(f->Seek(FALSE, 20000, 0, CALC_NO_LIMIT), S_FALSE) << "beyond the last record";
  // Skipping clamps at the first record and at the records there are.
  EXPECT_EQ(f->Seek(FALSE, 0, 0, CALC_NO_LIMIT), S_OK);
  LONG skipped = 0;
  EXPECT_EQ(f->Skip(3, &skipped), S_OK);
  EXPECT_EQ(skipped, 3);
  EXPECT_EQ(f->Skip(-5, &skipped), S_OK);
  EXPECT_EQ(skipped, -3);
  EXPECT_EQ(f->Skip(100, &skipped), S_OK);
  EXPECT_EQ(skipped, 9) << "nine cycles";
  EXPECT_EQ(f->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_FALSE);
  EXPECT_EQ(n, 0u);
  // Restart puts the index at the first record at or after the position.
  EXPECT_EQ(e->Restart(3000), S_OK);
  f->GetIndex(&index);
  EXPECT_EQ(index, 3);
  LONG position = 0;
  f->GetPosition(&position);
  EXPECT_EQ(position, 3000);
  EXPECT_EQ(f->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_OK);
  ASSERT_GE(n, 1u);
  EXPECT_EQ(buf[0].position, 3100);

  LONG size = 0;
  EXPECT_EQ(f->GetRecordSize(&size), S_OK);
  EXPECT_EQ(size, 32);
  DWORD kind = 0;
  EXPECT_EQ(f->GetEventKind(&kind), S_OK);
  EXPECT_EQ(kind, fw().MakeId(pl::guid("{675DCBAA-9D20-4E6B-B408-D0301B535486}"), 2));
  e->EndRecord();
}

TEST_F(BPAlignTest, CloneHandsOutTheSameRest) {
  auto e = Make(L"-1");
  Begin(e.get(), Sawtooth(), kThreePeaks, &log_);
  IEnumEventEx* f = Face(e);
  AlignRecord one;
  ULONG n = 0;
  LONG reached = 0;
  ASSERT_EQ(f->Next(sizeof one, CALC_NO_LIMIT, &one, &n, &reached), S_OK);
  ASSERT_EQ(n, 1u);
  Ref<IEnumEventEx> copy;
  ASSERT_EQ(f->Clone(copy.Out()), S_OK);
  const auto rest = ReadAll<AlignRecord>(f);
  const auto restOfCopy = ReadAll<AlignRecord>(copy.get());
  ASSERT_EQ(rest.size(), 1u);
  ASSERT_EQ(restOfCopy.size(), 1u);
  EXPECT_EQ(rest[0].position, restOfCopy[0].position);
  copy.Reset();
  e->EndRecord();
}

TEST_F(BPAlignTest, NumericParametersParseBack) {
  for (const wchar_t* variant : {L"-1", L"0", L"3", L"-0.5", L"-0.4"}) {
    auto e = Make(variant);
    Ref<IORVString> text;
    ASSERT_EQ(e->GetNumericParams(text.Out()), S_OK);
    ORV::String t;
    t.AssignFrom(text.get());
    const bool arterial = static_cast<BPEnums::BPAlign*>(e.get())->arterial();
    EXPECT_STREQ(t.c_str(), arterial ? L"0" : L"-1");
    auto back = Make(t.c_str());
    EXPECT_EQ(static_cast<BPEnums::BPAlign*>(back.get())->arterial(), arterial);
  }
  EXPECT_TRUE(static_cast<BPEnums::BPAlign*>(Make(L"-0.4").get())->arterial());
  EXPECT_FALSE(static_cast<BPEnums::BPAlign*>(Make(L"-0.5").get())->arterial());
}

// ---- Through the host's engine ----------------------------------------------------------------

class BPAlignByEngine : public HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    ASSERT_EQ(fw().RegisterClassObject(BPEnums::BPRegionClass()), S_OK);
    ASSERT_EQ(fw().RegisterClassObject(BPEnums::BPAlignClass()), S_OK);
  }
  std::vector<AlignRecord> Records(quellmar::RecordingDocument* doc, const ORV::String& text, double interval) {
    auto e = Evaluate(doc, text.c_str());
    if (!e) return {};
    EXPECT_EQ(e->BeginRecord(0, 0, nullptr, nullptr, interval, 0), S_OK);
    auto r = ReadAll<AlignRecord>(e.As<IEnumEventEx>().get());
    e->EndRecord();
    return r;
  }
  std::vector<CalcEvent> Peaks(quellmar::RecordingDocument* doc, const ORV::String& text, double interval) {
    auto e = Evaluate(doc, text.c_str());
    if (!e) return {};
    EXPECT_EQ(e->BeginRecord(0, 0, nullptr, nullptr, interval, 0), S_OK);
    auto r = ReadAll<CalcEvent>(e.As<IEnumEventEx>().get());
    e->EndRecord();
    return r;
  }
};

TEST_F(BPAlignByEngine, SyntheticCyclesOfBothPressureTypes) {
  // 100 + 40 sin(2 pi t / 0.8) at 1 kHz: peaks of 140 at 200 + 800 k, troughs of 60 at
  // 600 + 800 k. The fall is a half cosine: the four levels are crossed 200, 225.65, 266.67
  // and 298.73 samples after the peak, 247.76 on average.
  const LONG n = 8000;
  std::vector<float> v(static_cast<size_t>(n));
  for (LONG i = 0; i < n; ++i)
    v[static_cast<size_t>(i)] = static_cast<float>(100.0 + 40.0 * std::sin(2.0 * M_PI * i * 0.001 / 0.8));
  auto* doc = MakeDocument({{v}});
  for (int pressureType : {1, 0}) {
    SCOPED_TRACE(pressureType ? "arterial" : "ventricular");
    BPSettings s;
    s.pressureType = pressureType;
    s.regionEndSample = n;
    const auto r = Records(doc, s.AlignExpr(), 0.001);
    ASSERT_EQ(r.size(), 9u) << "ten peaks";
    for (size_t k = 0; k < r.size(); ++k) {
      const double peak = 200.0 + 800.0 * static_cast<double>(k);
      EXPECT_EQ(r[k].cycleStart, static_cast<LONG>(peak));
      EXPECT_EQ(r[k].cycleEnd, static_cast<LONG>(peak + 800));
      EXPECT_EQ(r[k].trough, static_cast<LONG>(peak + 400));
      EXPECT_NEAR(r[k].value, 80.0, 0.05);
      EXPECT_NEAR(r[k].peakValue, 140.0, 0.05);
      const double t = r[k].position + static_cast<double>(r[k].fraction);
      EXPECT_NEAR(t, pressureType ? peak : peak + 247.76, pressureType ? 0.5 : 0.25);
    }
  }
}

// A careful reading of one cycle: the highest sample around its first peak minus the lowest
// sample between its two peaks.
struct Reading {
  double height;
  LONG trough;
};
Reading Read(const std::vector<float>& s, LONG start, LONG end, LONG around) {
  float top = -1e30f, low = 1e30f;
  LONG at = start;
  for (LONG i = std::max<LONG>(0, start - around); i <= std::min<LONG>(static_cast<LONG>(s.size()) - 1, start + around); ++i)
    top = std::max(top, s[static_cast<size_t>(i)]);
  for (LONG i = start; i < end; ++i)
    if (s[static_cast<size_t>(i)] < low) {
      low = s[static_cast<size_t>(i)];
      at = i;
    }
  return {static_cast<double>(top) - low, at};
}

struct RealCase {
  const char* record;
  const wchar_t* signal;
  double minPeakHeight;
  int pressureType;
  size_t minCycles, maxCycles;
  double minHeight, maxHeight;  // the careful reading's range of pulse heights
};

void PrintTo(const RealCase& c, std::ostream* os) { *os << c.record; }

class BPAlignOnRecordings : public BPAlignByEngine, public ::testing::WithParamInterface<RealCase> {};

TEST_P(BPAlignOnRecordings, HeightsWithinOneMmHgOfACarefulReading) {
  REQUIRE_RECORDINGS();
  const RealCase& c = GetParam();
  auto recording = quellmar::import::ImportWfdb(std::filesystem::path(testenv::DataDir()) / c.record,
                                                {quellmar::import::SignalSelector::ByTitle(c.signal)});
  ASSERT_EQ(recording.records.size(), 1u);
  const std::vector<float> samples = recording.records[0].channels[0].samples;
  const double interval = recording.records[0].sample_interval_s;
  auto doc = quellmar::DocumentFromImport(&fw(), L"recording", std::move(recording));
  docs_.push_back(doc);

  BPSettings s;
  s.pressureType = c.pressureType;
  s.minPeakHeight = c.minPeakHeight;
  s.regionEndSample = static_cast<int32_t>(samples.size());
  const auto peaks = Peaks(doc.get(), s.PeakCycExpr(), interval);
  const auto r = Records(doc.get(), s.AlignExpr(), interval);
  ASSERT_GE(peaks.size(), 2u);
  ASSERT_EQ(r.size(), peaks.size() - 1) << "one record per pair of peaks";
  EXPECT_GE(r.size(), c.minCycles);
  EXPECT_LE(r.size(), c.maxCycles);
  const LONG around = static_cast<LONG>(0.05 / interval + 0.5);
  for (size_t k = 0; k < r.size(); ++k) {
    SCOPED_TRACE(k);
    EXPECT_EQ(r[k].cycleStart, peaks[k].position);
    EXPECT_EQ(r[k].cycleEnd, peaks[k + 1].position);
    const Reading reading = Read(samples, r[k].cycleStart, r[k].cycleEnd, around);
    EXPECT_NEAR(r[k].value, reading.height, 1.0);
    EXPECT_EQ(r[k].trough, reading.trough);
    EXPECT_GE(reading.height, c.minHeight);
    EXPECT_LE(reading.height, c.maxHeight);
    if (c.pressureType) {
      EXPECT_EQ(r[k].position, peaks[k].position);
    } else {
      // The mean crossing time lies on the fall after the peak, before the trough.
      EXPECT_GT(r[k].position, r[k].cycleStart);
      EXPECT_LT(r[k].position, r[k].trough);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(
    Recordings, BPAlignOnRecordings,
    ::testing::Values(RealCase{"arterial/041s01", L"ABP", 20.0, 1, 12, 12, 35.0, 50.0},
                      RealCase{"arterial/041s02", L"ABP", 20.0, 1, 12, 12, 35.0, 50.0},
                      RealCase{"arterial/03700181", L"ABP", 8.0, 1, 1200, 1232, 3.0, 40.0},
                      RealCase{"ventricular/prime_lv", L"LVP", 20.0, 0, 56, 56, 30.0, 75.0}),
    [](const ::testing::TestParamInfo<RealCase>& info) {
      std::string n = info.param.record;
      for (char& ch : n)
        if (!std::isalnum(static_cast<unsigned char>(ch))) ch = '_';
      return n;
    });

}  // namespace
}  // namespace anatest

namespace anatest {
namespace {

// Two equal lowest samples in the first cycle (peaks at 100 and 1100), at every offset around
// the reader's block boundaries (blocks of 32) and with the second one in the same block, the
// next block or one block on: the trough is the first of them. A third, lower sample after
// them, when there is one, is the trough instead.
TEST_F(BPAlignTest, TheTroughIsTheFirstOfEqualLowsAcrossBlocks) {
  LONG record = 0;  // a record of its own for each case: the records found are kept per record
  for (bool lowerLater : {false, true})
    for (LONG first = 124; first < 166; ++first)
      for (LONG gap : {1, 31, 32, 33}) {
        SCOPED_TRACE(testing::Message() << "first " << first << ", gap " << gap << (lowerLater ? ", lower later" : ""));
        std::vector<float> x = Sawtooth();
        x[static_cast<size_t>(first)] = x[static_cast<size_t>(first + gap)] = 5.0f;
        if (lowerLater) x[static_cast<size_t>(first + gap + 1)] = 4.0f;
        SourceLog log;
        auto e = Make(L"0");
        Begin(e.get(), x, kThreePeaks, &log, record++);
        const auto r = All(e);
        ASSERT_EQ(r.size(), 2u);
        EXPECT_GT(log.next, 0) << "computed anew";
        EXPECT_EQ(r[0].trough, lowerLater ? first + gap + 1 : first);
        EXPECT_NEAR(r[0].value, 100.0 - (lowerLater ? 4.0 : 5.0), 1e-4);
        EXPECT_EQ(r[1].trough, 1600) << "the next cycle is unchanged";
        e->EndRecord();
      }
}

}  // namespace
}  // namespace anatest

namespace anatest {
namespace {

// Samples that are not numbers are never the trough, wherever they fall against the reader's
// blocks: the trough is the first lowest of the numbers, and a cycle of nothing but NaNs keeps
// the start peak as its trough.
TEST_F(BPAlignTest, NaNSamplesAreNeverTheTrough) {
  struct Case {
    const char* what;
    LONG nanFrom, nanTo;  // samples [nanFrom, nanTo) of the first cycle are NaN
    LONG keptAt;          // a sample kept as a number (-1: none), set to 50
    LONG trough;
    double value;
  };
  const float at599 = Sawtooth()[599];
  const Case cases[] = {
      {"the lowest sample", 600, 601, -1, 599, 100.0 - at599},
      {"the first block of the cycle", 100, 132, -1, 600, 80.0},
      {"a block around the lowest", 590, 622, -1, 589, 100.0 - Sawtooth()[589]},
      {"every sample but one", 100, 1100, 700, 700, 50.0},
      {"every sample", 100, 1100, -1, 100, 0.0},
  };
  LONG record = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<float> x = Sawtooth();
    for (LONG i = c.nanFrom; i < c.nanTo; ++i) x[static_cast<size_t>(i)] = std::numeric_limits<float>::quiet_NaN();
    if (c.keptAt >= 0) x[static_cast<size_t>(c.keptAt)] = 50.0f;
    SourceLog log;
    auto e = Make(L"0");
    Begin(e.get(), x, kThreePeaks, &log, record++);
    const auto r = All(e);
    ASSERT_EQ(r.size(), 2u);
    EXPECT_EQ(r[0].trough, c.trough);
    EXPECT_NEAR(r[0].value, c.value, 1e-4);
    EXPECT_EQ(r[1].trough, 1600) << "the next cycle is unchanged";
    e->EndRecord();
  }
}

}  // namespace
}  // namespace anatest

namespace anatest {
namespace {

// ---- Computed ahead on a thread of its own -----------------------------------------------------

// What one call of the stream answered.
struct Answer {
  std::string call;
  HRESULT hr = S_OK;
  LONG count = 0, reached = 0, index = 0;
  std::vector<AlignRecord> records;
};

bool operator==(const Answer& a, const Answer& b) {
  return a.call == b.call && a.hr == b.hr && a.count == b.count && a.reached == b.reached && a.index == b.index &&
         a.records.size() == b.records.size() &&
         (a.records.empty() || std::memcmp(a.records.data(), b.records.data(), a.records.size() * sizeof(AlignRecord)) == 0);
}

void PrintTo(const Answer& a, std::ostream* os) {
  *os << a.call << ": hr " << a.hr << ", count " << a.count << ", reached " << a.reached << ", index " << a.index;
}

// 3000 cycles of 37 to 43 samples (peaks of 100, troughs of 20); every 37th cycle stays at its
// peak (its levels are never crossed: BPAlignV gives it no record), every 53rd peak is followed
// by an event without a value, and the last two peaks lie beyond the samples.
struct LongRecord {
  std::vector<float> samples;
  std::vector<CalcEvent> peaks;
};

LongRecord MakeLongRecord() {
  LongRecord r;
  r.samples.assign(10, 60.0f);
  LONG p = 10;
  for (int k = 0; k < 3000; ++k) {
    const LONG length = 37 + k % 7, half = length / 2;
    const float low = k % 37 == 5 ? 100.0f : 20.0f;
    for (LONG i = 0; i < length; ++i) {
      const float f = i < half ? static_cast<float>(i) / static_cast<float>(half)
                               : static_cast<float>(length - i) / static_cast<float>(length - half);
      r.samples.push_back(100.0f + f * (low - 100.0f));
    }
    r.peaks.push_back(Ev(p, 100.0, 0.125f * static_cast<float>(k % 3)));
    if (k % 53 == 7) r.peaks.push_back(Ev(p + 3, std::numeric_limits<double>::quiet_NaN()));
    p += length;
  }
  r.samples.push_back(100.0f);
  r.peaks.push_back(Ev(p, 100.0));
  r.peaks.push_back(Ev(p + 50, 100.0));
  r.peaks.push_back(Ev(p + 90, 100.0));
  return r;
}

class BPAlignAhead : public BPAlignTest {
 protected:
  void TearDown() override {
    BPEnums::BPAlign::SetAheadMinimum(BPEnums::BPAlign::kDefaultAheadMinimum);
    BPAlignTest::TearDown();
  }

  // One reading of the long record, computed ahead or in place, on a document of its own: every
  // answer of the stream in order.
  struct Reading {
    explicit Reading(BPAlignAhead& t, const wchar_t* variant, bool ahead) : test(t), variant(variant) {
      BPEnums::BPAlign::SetAheadMinimum(ahead ? 0 : -1);
      doc = t.MakeDocument({{std::vector<float>(10)}});
      e = Open(&log);
    }
    Ref<ICalcEnum> Open(SourceLog* sources) {
      Ref<ICalcEnum> made;
      EXPECT_EQ(BPEnums::BPAlignClass()->CreateEnum(Unk(doc), made.Out()), S_OK);
      DWORD flags = 0;
      made->SetNumericParams(quellmar::HostString(variant).get(), &flags);
      static const LongRecord kRecord = MakeLongRecord();
      test.Begin(made.get(), kRecord.samples, kRecord.peaks, sources);
      return made;
    }
    BPEnums::BPAlign* align() { return static_cast<BPEnums::BPAlign*>(e.get()); }
    // Next with room for `most` records before `end`.
    Answer Next(ULONG most, LONG end, IEnumEventEx* face = nullptr) {
      if (!face) face = Face(e);
      Answer a;
      a.call = "Next " + std::to_string(most) + " " + std::to_string(end);
      std::vector<AlignRecord> buf(most);
      ULONG n = 0;
      a.hr = face->Next(static_cast<LONG>(most * sizeof(AlignRecord)), end, buf.data(), &n, &a.reached);
      a.count = static_cast<LONG>(n);
      a.records.assign(buf.begin(), buf.begin() + n);
      face->GetIndex(&a.index);
      sawAhead = sawAhead || align()->computingAhead();
      answers.push_back(a);
      return a;
    }
    void Note(const std::string& call, HRESULT hr, IEnumEventEx* face = nullptr) {
      if (!face) face = Face(e);
      Answer a;
      a.call = call;
      a.hr = hr;
      face->GetIndex(&a.index);
      face->GetPosition(&a.reached);
      answers.push_back(a);
    }
    // Records one at a time until the stream says it has no more (or `calls` calls).
    void Drain(int calls, IEnumEventEx* face = nullptr) {
      for (int i = 0; i < calls && Next(1, CALC_NO_LIMIT, face).hr == S_OK; ++i) {
      }
    }

    BPAlignAhead& test;
    const wchar_t* variant;
    quellmar::RecordingDocument* doc = nullptr;
    SourceLog log;
    Ref<ICalcEnum> e;
    std::vector<Answer> answers;
    bool sawAhead = false;
  };
};

// Every way of reading, with the other operations of the stream and of the document between the
// reads, answers exactly what computing in place answers, record for record and call for call,
// including the calls that meet a cycle without a record.
TEST_F(BPAlignAhead, AnswersAsComputingInPlaceDoes) {
  struct Case {
    const char* what;
    void (*read)(Reading& r);
  };
  const Case cases[] = {
      {"one record a call, as the cycle detector reads", [](Reading& r) { r.Drain(10000); }},
      {"eight a call up to ends that move on",
       [](Reading& r) {
         for (LONG end = 500; end < 200000 && r.Next(8, end).hr == S_OK; end += r.answers.back().count ? 0 : 997) {
         }
       }},
      {"seeks, skips and a restart on the way",
       [](Reading& r) {
         r.Drain(300);
         IEnumEventEx* f = Face(r.e);
         r.Note("seek forward", f->Seek(FALSE, 40000, 0, CALC_NO_LIMIT));
         r.Drain(200);
         r.Note("seek backward", f->Seek(TRUE, 20000, 0, CALC_NO_LIMIT));
         LONG skipped = 0;
         r.Note("skip", f->Skip(40, &skipped));
         r.Drain(100);
         r.Note("restart", r.e->Restart(5000));
         r.Drain(10000);
       }},
      {"a clone read beside the original",
       [](Reading& r) {
         r.Drain(500);
         Ref<IEnumEventEx> copy;
         r.Note("clone", Face(r.e)->Clone(copy.Out()));
         for (int i = 0; i < 5000; ++i) {
           const bool a = r.Next(3, CALC_NO_LIMIT).hr == S_OK;
           const bool b = r.Next(2, CALC_NO_LIMIT, copy.get()).hr == S_OK;
           if (!a && !b) break;
         }
       }},
      {"the alignment cache reset on the way",
       [](Reading& r) {
         r.Drain(700);
         BPEnums::GetBPCoordinator(Unk(r.doc))->InvalidateRange(BPEnums::kInvalidateAlign, 0, 0);
         r.Drain(10000);
       }},
      {"another enumerator of the document reading the record on the way",
       [](Reading& r) {
         r.Drain(900);
         SourceLog other;
         auto second = r.Open(&other);
         r.Drain(50, Face(second));
         second->EndRecord();
         r.Drain(10000);
       }},
      {"its finished records asked for on the way",
       [](Reading& r) {
         r.Drain(1000);
         (void)r.align()->CompleteRecords();
         r.Drain(10000);
       }},
  };
  for (const wchar_t* variant : {L"0", L"-1"})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (variant[0] == L'0' ? "BPAlignA: " : "BPAlignV: ") << c.what);
      Reading inPlace(*this, variant, false);
      c.read(inPlace);
      Reading ahead(*this, variant, true);
      c.read(ahead);
      EXPECT_FALSE(inPlace.sawAhead);
      EXPECT_TRUE(ahead.sawAhead) << "the records were computed ahead";
      ASSERT_GT(inPlace.answers.size(), 100u);
      ASSERT_EQ(ahead.answers.size(), inPlace.answers.size());
      for (size_t i = 0; i < inPlace.answers.size(); ++i) ASSERT_EQ(ahead.answers[i], inPlace.answers[i]) << "call " << i;
      inPlace.e->EndRecord();
      ahead.e->EndRecord();
      EXPECT_EQ(ahead.log.live, 0) << "the sources are let go of";
    }
}

}  // namespace
}  // namespace anatest

namespace anatest {
namespace {

// A pressure record at 125 Hz just long enough to be computed ahead: cycles of 0.7 to 0.9 s.
constexpr double kLongInterval = 0.008;
std::vector<float> LongPressureRecord() {
  const LONG n = BPEnums::BPAlign::kDefaultAheadMinimum + 5000;
  std::vector<float> v(static_cast<size_t>(n));
  double phase = 0.0;
  for (LONG i = 0; i < n; ++i) {
    phase += kLongInterval / (0.8 + 0.1 * std::sin(i * 1e-4));
    v[static_cast<size_t>(i)] = static_cast<float>(100.0 + 40.0 * std::sin(2.0 * M_PI * phase) + 3.0 * std::sin(i * 0.37));
  }
  return v;
}

// A long record through the host's engine, where the peak detector runs ahead on threads of its
// own and the alignment records are computed ahead on another: the records are those computed
// in place, for both pressure types.
TEST_F(BPAlignByEngine, ALongRecordComputedAheadGivesTheRecordsComputedInPlace) {
  const double interval = kLongInterval;
  const std::vector<float> v = LongPressureRecord();
  const LONG n = static_cast<LONG>(v.size());
  for (int pressureType : {1, 0}) {
    SCOPED_TRACE(pressureType ? "arterial" : "ventricular");
    BPSettings s;
    s.pressureType = pressureType;
    s.regionEndSample = n;
    std::vector<AlignRecord> got[2];
    for (bool ahead : {false, true}) {
      BPEnums::BPAlign::SetAheadMinimum(ahead ? BPEnums::BPAlign::kDefaultAheadMinimum : -1);
      auto* doc = MakeDocument({{v}}, interval);
      auto e = Evaluate(doc, s.AlignExpr().c_str());
      ASSERT_TRUE(e);
      ASSERT_EQ(e->BeginRecord(0, 0, nullptr, nullptr, interval, 0), S_OK);
      auto face = e.As<IEnumEventEx>();
      AlignRecord first;
      ULONG count = 0;
      LONG reached = 0;
      ASSERT_EQ(face->Next(sizeof first, CALC_NO_LIMIT, &first, &count, &reached), S_OK);
      ASSERT_EQ(count, 1u);
      EXPECT_EQ(BPEnums::GetBPCoordinator(Unk(doc))->AheadRegistered(), ahead) << "the records are computed ahead";
      got[ahead] = ReadAll<AlignRecord>(face.get(), CALC_NO_LIMIT, 1);
      got[ahead].insert(got[ahead].begin(), first);
      e->EndRecord();
    }
    BPEnums::BPAlign::SetAheadMinimum(BPEnums::BPAlign::kDefaultAheadMinimum);
    ASSERT_GT(got[0].size(), 2500u);
    ASSERT_EQ(got[1].size(), got[0].size());
    EXPECT_EQ(std::memcmp(got[1].data(), got[0].data(), got[0].size() * sizeof(AlignRecord)), 0);
  }
}

// A copy of the alignment restarted while the alignment it was copied from computes ahead: the
// copy's event reader shares the peak detector (and its samples' buffer) with the original's,
// which its restart moves on; the original's work stops before. Both then hand out the records
// computed in place, the copy from its restart's position on. (With the work not stopped, the two
// readers of the peak detector take each other's steps: the original's thread waits for ever, or
// records are wrong.)
TEST_F(BPAlignByEngine, ACopyRestartedWhileTheOriginalComputesAheadReadsAsInPlace) {
  const std::vector<float> v = LongPressureRecord();
  for (int pressureType : {1, 0}) {
    SCOPED_TRACE(pressureType ? "arterial" : "ventricular");
    BPSettings s;
    s.pressureType = pressureType;
    s.regionEndSample = static_cast<LONG>(v.size());
    BPEnums::BPAlign::SetAheadMinimum(-1);
    const std::vector<AlignRecord> inPlace = Records(MakeDocument({{v}}, kLongInterval), s.AlignExpr(), kLongInterval);
    BPEnums::BPAlign::SetAheadMinimum(BPEnums::BPAlign::kDefaultAheadMinimum);
    ASSERT_GT(inPlace.size(), 2500u);

    auto* doc = MakeDocument({{v}}, kLongInterval);
    auto e = Evaluate(doc, s.AlignExpr().c_str());
    ASSERT_TRUE(e);
    ASSERT_EQ(e->BeginRecord(0, 0, nullptr, nullptr, kLongInterval, 0), S_OK);
    auto face = e.As<IEnumEventEx>();
    Ref<IEnumEventEx> copy;
    ASSERT_EQ(face->Clone(copy.Out()), S_OK);
    // The original reads its first records: its work starts and runs on ahead of it.
    std::vector<AlignRecord> original = ReadAll<AlignRecord>(face.get(), inPlace[300].position, 100);
    ASSERT_TRUE(BPEnums::GetBPCoordinator(Unk(doc))->AheadRegistered()) << "the original computes ahead";
    // The copy restarts near the record's end, beyond anything detected yet.
    const LONG at = inPlace[inPlace.size() - 200].position - 1;
    ASSERT_EQ(copy.As<ICalcEnum>()->Restart(at), S_OK);
    const std::vector<AlignRecord> fromCopy = ReadAll<AlignRecord>(copy.get(), CALC_NO_LIMIT, 7);
    const std::vector<AlignRecord> more = ReadAll<AlignRecord>(face.get(), CALC_NO_LIMIT, 100);
    original.insert(original.end(), more.begin(), more.end());
    copy.As<ICalcEnum>()->EndRecord();
    e->EndRecord();

    ASSERT_EQ(original.size(), inPlace.size());
    EXPECT_EQ(std::memcmp(original.data(), inPlace.data(), inPlace.size() * sizeof(AlignRecord)), 0);
    ASSERT_EQ(fromCopy.size(), 200u);
    EXPECT_EQ(std::memcmp(fromCopy.data(), inPlace.data() + (inPlace.size() - 200), 200 * sizeof(AlignRecord)), 0);
  }
}

// Peaks read through the region as the alignment expression reads them, from a peak source that
// fails part way (as a detection step that runs out of memory): the alignment answers the
// failure once the records of the cycles before it are out, computed in place or ahead; a
// source that ends normally still ends with S_FALSE.
TEST_F(BPAlignAhead, AFailedPeakSourceFailsTheAlignmentAfterTheCyclesBeforeIt) {
  const std::vector<float> samples = Knots({{0, 60}, {100, 100}, {600, 20}, {1100, 100}, {1600, 20}, {2100, 100},
                                            {2600, 20}, {3100, 100}, {3600, 20}, {4100, 100}, {5000, 60}},
                                           5000);
  const std::vector<CalcEvent> peaks{Ev(100, 100.0), Ev(1100, 100.0), Ev(2100, 100.0), Ev(3100, 100.0),
                                     Ev(4100, 100.0)};
  struct Case {
    size_t failFrom;
    bool ahead;
    HRESULT last;
    std::vector<LONG> records;
  };
  const Case cases[] = {
      {3, false, E_OUTOFMEMORY, {100, 1100}},
      {3, true, E_OUTOFMEMORY, {100, 1100}},
      {0, false, E_OUTOFMEMORY, {}},
      {SIZE_MAX, false, S_FALSE, {100, 1100, 2100, 3100}},
      {SIZE_MAX, true, S_FALSE, {100, 1100, 2100, 3100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("fail from " + std::to_string(c.failFrom) + (c.ahead ? " ahead" : " in place"));
    BPEnums::BPAlign::SetAheadMinimum(c.ahead ? 0 : -1);
    auto* doc = MakeDocument({{std::vector<float>(5000)}});
    SourceLog log;
    Ref<ICalcEnum> region;
    ASSERT_EQ(BPEnums::BPRegionClass()->CreateEnum(Unk(doc), region.Out()), S_OK);
    DWORD flags = 0;
    ASSERT_EQ(region->SetNumericParams(quellmar::HostString(L"0 0 -1 -1").get(), &flags), S_OK);
    auto* src = FakeEvents::Plain(peaks, &log);
    src->failFrom = c.failFrom;
    IUnknown* regionInputs[2] = {nullptr, static_cast<IEnumEventEx*>(src)};
    ASSERT_EQ(region->BeginRecord(0, 2, regionInputs, nullptr, 0.001, 0), S_OK);
    src->Release();

    Ref<ICalcEnum> align;
    ASSERT_EQ(BPEnums::BPAlignClass()->CreateEnum(Unk(doc), align.Out()), S_OK);
    ASSERT_EQ(align->SetNumericParams(quellmar::HostString(L"0").get(), &flags), S_OK);
    auto* channel = new FakeSamples(samples, &log);
    auto regionFace = region.As<IEnumEventEx>();
    IUnknown* alignInputs[2] = {static_cast<IEnumFloatEx*>(channel), static_cast<IEnumEventEx*>(regionFace.get())};
    ASSERT_EQ(align->BeginRecord(0, 2, alignInputs, nullptr, 0.001, 0), S_OK);
    channel->Release();

    // One record a call, as the cycle detector reads; a source that only waited would answer
    // S_OK with nothing at every call.
    IEnumEventEx* face = Face(align);
    std::vector<LONG> got;
    HRESULT hr = S_OK;
    for (int i = 0; i < 50 && hr == S_OK; ++i) {
      AlignRecord rec{};
      ULONG n = 0;
      LONG reached = 0;
      hr = face->Next(sizeof rec, CALC_NO_LIMIT, &rec, &n, &reached);
      if (n) got.push_back(rec.position);
    }
    EXPECT_EQ(hr, c.last);
    EXPECT_EQ(got, c.records);
    if (FAILED(c.last)) {
      // The source stays failed: asked again, the alignment fails again rather than end.
      AlignRecord rec{};
      ULONG n = 0;
      LONG reached = 0;
      EXPECT_EQ(face->Next(sizeof rec, CALC_NO_LIMIT, &rec, &n, &reached), c.last);
      EXPECT_EQ(n, 0u);
    }
    align->EndRecord();
    region->EndRecord();
  }
}

}  // namespace
}  // namespace anatest
