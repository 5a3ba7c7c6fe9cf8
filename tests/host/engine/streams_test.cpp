// The engine's streams: channel streams (record-relative positions, forward and backward Skip,
// Clone, HasMore, GetScaling, what Next hands out), the built-in functions' event and value
// streams under the contracts the module relies on, and formula channels.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "builtins/eventinterp.h"
#include "builtins/peakcyc.h"
#include "builtins/smooth.h"
#include "engine/value_stream.h"
#include "fixture.h"

namespace {

using namespace enginetest;
using quellmar::engine::Evaluator;

class StreamTest : public EngineTest {
 protected:
  // A channel stream as the engine hands it to a function, over the document's reader.
  Ref<IEnumFloatEx> ChannelStream(LONG channel, LONG record, LONG from = 0, LONG count = 0x7FFFFFFF) {
    auto data = quellmar::QueryAs<IKymarRecordData>(doc());
    Ref<IUnknown> source;
    EXPECT_EQ(data->CreateDataSource(KYMAR_KIND_CHANNEL_VALUES, channel, {from, record}, count, 0, source.Out()), S_OK);
    auto buffer = quellmar::engine::SourceBuffer::Over(source.As<IEnumFloatEx>());
    return Ref<IEnumFloatEx>::Adopt(new quellmar::engine::ValueStream(buffer, buffer->base()));
  }
  // An evaluator of `text` begun on `record`.
  Ref<ICalcEnum> Evaluate(const std::wstring& text, LONG record = 0, double interval = 0.001) {
    auto e = NewEvaluator();
    EXPECT_EQ(Prepare(e.get(), text), S_OK) << quellmar::Narrow(Evaluator::From(e.get())->error());
    EXPECT_EQ(Begin(e.get(), record, interval), S_OK) << quellmar::Narrow(Evaluator::From(e.get())->error());
    return e;
  }
  // Everything a value stream still hands out.
  static std::vector<float> ReadAll(IEnumFloatEx* s) {
    std::vector<float> all;
    float buf[1000];
    for (;;) {
      ULONG n = 0;
      HRESULT hr = s->Next(1000, buf, &n);
      all.insert(all.end(), buf, buf + n);
      if (hr != S_OK) break;
    }
    return all;
  }
  std::vector<float> SineSamples() const {
    std::vector<float> v(26123);
    for (LONG i = 0; i < 26123; ++i) v[static_cast<size_t>(i)] = Sine(i);
    return v;
  }
  static void ExpectSameSamples(const std::vector<float>& a, const std::vector<float>& b) {
    ASSERT_EQ(a.size(), b.size());
    for (size_t i = 0; i < a.size(); ++i) {
      if (std::isnan(b[i])) {
        ASSERT_TRUE(std::isnan(a[i])) << "sample " << i;
      } else {
        ASSERT_EQ(a[i], b[i]) << "sample " << i;
      }
    }
  }
};

TEST_F(StreamTest, ChannelStreamsHandOutSkipAndReportAsTheContractSays) {
  // The index channel: each value is its own position.
  auto s = ChannelStream(1, 0);
  struct Step {
    enum Op { Next, Skip, HasMore } op;
    LONG arg;
    HRESULT hr;
    LONG got;       // values handed out, samples skipped, or the HasMore flag (1/0)
    LONG position;  // afterwards
  } steps[] = {
      {Step::Next, 10, S_OK, 10, 10},
      {Step::Skip, -5, S_OK, -5, 5},
      {Step::Skip, -10, S_FALSE, -5, 0},  // not before the first sample
      {Step::Next, 3, S_OK, 3, 3},
      {Step::Skip, 26000, S_OK, 26000, 26003},
      {Step::Next, 200, S_FALSE, 120, 26123},  // fewer than asked: the rest of the record
      {Step::Next, 1, S_FALSE, 0, 26123},
      {Step::HasMore, 0, S_OK, 0, 26123},
      {Step::Skip, 5, S_FALSE, 0, 26123},  // not past the last sample
      {Step::Skip, -26123, S_OK, -26123, 0},
      {Step::HasMore, 0, S_OK, 1, 0},
      {Step::Next, 0, S_OK, 0, 0},
  };
  for (const auto& st : steps) {
    SCOPED_TRACE(testing::Message() << "op " << st.op << " " << st.arg);
    LONG before = 0;
    s->GetPosition(&before);
    if (st.op == Step::Next) {
      std::vector<float> buf(static_cast<size_t>(std::max<LONG>(st.arg, 1)));
      ULONG n = 99;
      EXPECT_EQ(s->Next(static_cast<ULONG>(st.arg), buf.data(), &n), st.hr);
      EXPECT_EQ(static_cast<LONG>(n), st.got);
      for (ULONG i = 0; i < n; ++i) EXPECT_EQ(buf[i], static_cast<float>(before + static_cast<LONG>(i)));
    } else if (st.op == Step::Skip) {
      LONG skipped = 99;
      EXPECT_EQ(s->Skip(st.arg, &skipped), st.hr);
      EXPECT_EQ(skipped, st.got);
    } else {
      VARIANT_BOOL more = 7;
      EXPECT_EQ(s->HasMore(&more), st.hr);
      EXPECT_EQ(more, st.got ? VARIANT_TRUE : VARIANT_FALSE);
    }
    LONG after = -1;
    s->GetPosition(&after);
    EXPECT_EQ(after, st.position);
  }
  CalcScaling scaling{};
  EXPECT_EQ(s->GetScaling(&scaling), S_OK);
  EXPECT_EQ(scaling.numerator, 1);
  EXPECT_EQ(scaling.denominator, 1);
  EXPECT_EQ(scaling.offset, 0.0);
}

TEST_F(StreamTest, ChannelStreamsKeepRecordPositionsAndCloneIndependently) {
  // A source from sample 100 of record 1's index channel (600 samples).
  auto s = ChannelStream(1, 1, 100, 50);
  LONG p = -1, skipped = 9;
  s->GetPosition(&p);
  EXPECT_EQ(p, 100);
  EXPECT_EQ(s->Skip(-1, &skipped), S_FALSE);  // nothing before the stream's first sample
  EXPECT_EQ(skipped, 0);
  float v[20];
  ULONG n = 0;
  ASSERT_EQ(s->Next(20, v, &n), S_OK);
  Ref<IEnumFloatEx> copy;
  ASSERT_EQ(s->Clone(copy.Out()), S_OK);
  copy->GetPosition(&p);
  EXPECT_EQ(p, 120);
  // The copy goes back on its own; the original stays.
  EXPECT_EQ(copy->Skip(-20, &skipped), S_OK);
  ASSERT_EQ(copy->Next(1, v, &n), S_OK);
  EXPECT_EQ(v[0], -2.0f);
  s->GetPosition(&p);
  EXPECT_EQ(p, 120);
  EXPECT_EQ(ReadAll(s.get()).size(), 30u);  // the source's 50 samples end at 150
  EXPECT_EQ(ReadAll(copy.get()).size(), 49u);
}

TEST_F(StreamTest, PeakCycEventsFollowTheEventStreamContract) {
  auto sine = SineSamples();
  auto expected = quellmar::builtins::PeakDetector::Detect(sine.data(), sine.size(), 0.001, {0.5, 0.0});
  ASSERT_GE(expected.size(), 40u);
  auto at = [&](size_t i) { return static_cast<LONG>(expected[i].position); };
  auto e = Evaluate(L"PeakCyc(Ch1, 0.5)");
  auto ev = quellmar::QueryAs<IEnumEventEx>(e.get());
  ASSERT_TRUE(ev);
  LONG size = 0, index = -1, skipped = 0, reached = 0, pos = 0;
  DWORD kind = 1;
  EXPECT_EQ(ev->GetRecordSize(&size), S_OK);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(ev->GetEventKind(&kind), S_OK);
  EXPECT_EQ(kind, 0u);

  CalcEvent buf[100];
  ULONG count = 0;
  // Only events before `end`; reached is limited to end.
  EXPECT_EQ(ev->Next(sizeof buf, 1000, buf, &count, &reached), S_OK);
  ASSERT_EQ(count, 2u);
  for (ULONG i = 0; i < count; ++i) {
    EXPECT_EQ(buf[i].position, at(i));
    EXPECT_EQ(buf[i].fraction, expected[i].fraction);
    EXPECT_EQ(buf[i].value, expected[i].value);
  }
  EXPECT_EQ(reached, 1000);
  // One record fits: reached is the next event's position.
  EXPECT_EQ(ev->Next(16, CALC_NO_LIMIT, buf, &count, &reached), S_OK);
  EXPECT_EQ(count, 1u);
  EXPECT_EQ(buf[0].position, at(2));
  EXPECT_EQ(reached, at(3));
  ev->GetIndex(&index);
  EXPECT_EQ(index, 3);
  // Back by two.
  EXPECT_EQ(ev->Skip(-2, &skipped), S_OK);
  EXPECT_EQ(skipped, -2);
  ev->GetIndex(&index);
  EXPECT_EQ(index, 1);
  // A buffer smaller than a record takes nothing but tells where the next event is.
  EXPECT_EQ(ev->Next(8, CALC_NO_LIMIT, buf, &count, &reached), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reached, at(1));

  size_t first5000 = 0;
  while (at(first5000) < 5000) ++first5000;
  EXPECT_EQ(ev->Seek(FALSE, 5000, 0, 6000), S_OK);
  ev->GetPosition(&pos);
  EXPECT_EQ(pos, std::min(6000, at(first5000)));
  ev->GetIndex(&index);
  EXPECT_EQ(index, static_cast<LONG>(first5000));
  EXPECT_EQ(ev->Seek(TRUE, 5000, 0, 6000), S_OK);
  EXPECT_EQ(ev->Next(16, CALC_NO_LIMIT, buf, &count, &reached), S_OK);
  EXPECT_EQ(buf[0].position, at(first5000 - 1));
  // The event at or after 5000 lies outside [0, 5100): S_FALSE.
  EXPECT_EQ(ev->Seek(FALSE, 5000, 0, 5100), S_FALSE);

  // Skipping past the end stops at the last event; then the stream is exhausted.
  ev->GetIndex(&index);
  EXPECT_EQ(ev->Skip(1000, &skipped), S_OK);
  EXPECT_EQ(skipped, static_cast<LONG>(expected.size()) - index);
  EXPECT_EQ(ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &count, &reached), S_FALSE);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(reached, CALC_NO_LIMIT);

  // Restart through the evaluator: the first event at or after the position comes next.
  ASSERT_EQ(e->Restart(2000), S_OK);
  ev->GetPosition(&pos);
  EXPECT_EQ(pos, 2000);
  EXPECT_EQ(ev->Next(16, CALC_NO_LIMIT, buf, &count, &reached), S_OK);
  size_t first2000 = 0;
  while (at(first2000) < 2000) ++first2000;
  EXPECT_EQ(buf[0].position, at(first2000));
  e->EndRecord();
}

TEST_F(StreamTest, AFormulaChannelComputesTheRecordFromTimeAndChannels) {
  auto e = Evaluate(L"5*sin(10*t)");
  DWORD type = 0;
  e->GetTypeId(&type);
  EXPECT_EQ(type, CALC_TYPE_VALUES);
  auto values = quellmar::QueryAs<IEnumFloatEx>(e.get());
  ExpectSameSamples(ReadAll(values.get()), SineSamples());
  VARIANT_BOOL more = VARIANT_TRUE;
  values->HasMore(&more);
  EXPECT_EQ(more, VARIANT_FALSE);
  // Backwards, and again.
  LONG skipped = 0;
  EXPECT_EQ(values->Skip(-3, &skipped), S_OK);
  float x = 0;
  ULONG n = 0;
  EXPECT_EQ(values->Next(1, &x, &n), S_OK);
  EXPECT_EQ(x, Sine(26120));
  e->EndRecord();

  // Over a channel of record 1 (600 samples in a record of 1000 at 2 ms): the channel ends it.
  auto f = Evaluate(L"Ch2 * 2 + t", 1, 0.002);
  auto all = ReadAll(quellmar::QueryAs<IEnumFloatEx>(f.get()).get());
  ASSERT_EQ(all.size(), 600u);
  for (size_t i = 0; i < all.size(); i += 50)
    EXPECT_EQ(all[i], static_cast<float>(-2.0 * 2 + static_cast<double>(i) * 0.002));
  f->EndRecord();

  // A formula as a function's input: the function gets the formula enumerator.
  Journal().clear();
  auto g = Evaluate(L"BPRegion(Ch1 - Ch2 / 2, PeakCyc(Ch1, 1), 0, 0, 0, 1)");
  EXPECT_EQ(Entries("begin BPRegion"),
            std::vector<std::string>{"begin BPRegion r=0 n=2 [formula PeakCyc] units=[mmHg mmHg] reserved=0"});
  StubEnum* region = Stub("BPRegion");
  auto in = quellmar::QueryAs<IEnumFloatEx>(region->inputs()[0]);
  float y[3];
  ASSERT_EQ(in->Next(3, y, &n), S_OK);
  EXPECT_EQ(y[2], static_cast<float>(static_cast<double>(Sine(2)) - 2.0 / 2));
  g->EndRecord();
}

TEST_F(StreamTest, SmoothSecAndEventInterpGiveWhatTheirAlgorithmsGive) {
  auto sine = SineSamples();
  auto e = Evaluate(L"SmoothSec(Ch1, 0.01)");
  auto smooth = quellmar::QueryAs<IEnumFloatEx>(e.get());
  // Read a little, clone, and let both read on: the clone shares the values, not the position.
  float head[100];
  ULONG n = 0;
  ASSERT_EQ(smooth->Next(100, head, &n), S_OK);
  Ref<IEnumFloatEx> copy;
  ASSERT_EQ(smooth->Clone(copy.Out()), S_OK);
  auto expected = quellmar::builtins::CentredMean::Apply(sine.data(), sine.size(),
                                                         quellmar::builtins::SmoothHalfWidth(0.01, 0.001));
  auto rest = ReadAll(smooth.get());
  rest.insert(rest.begin(), head, head + 100);
  ExpectSameSamples(rest, expected);
  auto fromCopy = ReadAll(copy.get());
  ExpectSameSamples(fromCopy, std::vector<float>(expected.begin() + 100, expected.end()));
  e->EndRecord();

  auto peaks = quellmar::builtins::PeakDetector::Detect(sine.data(), sine.size(), 0.001, {0.5, 0.0});
  std::vector<quellmar::builtins::EventRecord> records;
  for (const auto& p : peaks) records.push_back(p.ToRecord());
  for (int linear = 0; linear < 2; ++linear) {
    SCOPED_TRACE(linear);
    auto f = Evaluate(L"EventInterp(PeakCyc(Ch1, 0.5), " + std::to_wstring(linear) + L")");
    auto interp = ReadAll(quellmar::QueryAs<IEnumFloatEx>(f.get()).get());
    ExpectSameSamples(interp, quellmar::builtins::EventInterpolator::Render(
                                  records, 26123, linear ? quellmar::builtins::InterpMode::Linear
                                                         : quellmar::builtins::InterpMode::Step));
    f->EndRecord();
  }
  // A value function feeds the peak detector.
  auto g = Evaluate(L"PeakCyc(SmoothSec(Ch1, 0.01), 0.5)");
  auto ev = quellmar::QueryAs<IEnumEventEx>(g.get());
  CalcEvent buf[64];
  LONG reached = 0;
  ASSERT_EQ(ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_OK);
  auto smoothPeaks = quellmar::builtins::PeakDetector::Detect(expected.data(), expected.size(), 0.001, {0.5, 0.0});
  ASSERT_EQ(n, smoothPeaks.size());
  EXPECT_EQ(buf[5].position, static_cast<LONG>(smoothPeaks[5].position));
  g->EndRecord();
}

// The forward-only result of a stepped EventInterp read as runs: expanded, the runs are the
// samples Next hands out, whatever the pieces asked for and after values read with Next; a
// result that is not made by runs (a line, a smoothed channel, a formula, a channel), or not
// read forward only, is not read that way.
TEST_F(StreamTest, EventInterpReadByRunsGivesTheSamplesNextGives) {
  auto sine = SineSamples();
  auto peaks = quellmar::builtins::PeakDetector::Detect(sine.data(), sine.size(), 0.001, {0.5, 0.0});
  std::vector<quellmar::builtins::EventRecord> records;
  for (const auto& p : peaks) records.push_back(p.ToRecord());
  struct Collect {
    std::vector<float> values;
    size_t calls = 0;
    static void Run(void* context, float v, size_t n) {
      auto* c = static_cast<Collect*>(context);
      c->values.insert(c->values.end(), n, v);
      ++c->calls;
    }
  };
  for (ULONG piece : {1u, 777u, 1u << 20})
    for (ULONG firstByNext : {0u, 250u}) {
      SCOPED_TRACE(testing::Message() << "pieces of " << piece << ", " << firstByNext << " read by Next first");
      auto e = NewEvaluator();
      ASSERT_EQ(Prepare(e.get(), L"EventInterp(PeakCyc(Ch1, 0.5))"), S_OK);
      Evaluator::From(e.get())->set_forward_only_output(true);
      ASSERT_EQ(Begin(e.get(), 0, 0.001), S_OK);
      Collect got;
      got.values.resize(firstByNext);
      ULONG n = 0;
      if (firstByNext) {
        ASSERT_EQ(quellmar::QueryAs<IEnumFloatEx>(e.get())->Next(firstByNext, got.values.data(), &n), S_OK);
      }
      HRESULT hr = S_OK;
      while (hr == S_OK) {
        hr = Evaluator::From(e.get())->NextRuns(piece, &Collect::Run, &got, &n);
        ASSERT_TRUE(hr == S_OK || hr == S_FALSE) << std::hex << hr;
        ASSERT_LE(n, piece);
      }
      ExpectSameSamples(got.values,
                        quellmar::builtins::EventInterpolator::Render(records, 26123, quellmar::builtins::InterpMode::Step));
      // A step channel comes a run per cycle, not a sample at a time.
      if (piece > 1) {
        EXPECT_LT(got.calls, peaks.size() + 100);
      }
      e->EndRecord();
    }
  // Not forward only, or values not made by runs: read with Next.
  auto shared = Evaluate(L"EventInterp(PeakCyc(Ch1, 0.5))");
  auto noop = [](void*, float, size_t) { ADD_FAILURE() << "a run was handed out"; };
  ULONG n = 0;
  EXPECT_EQ(Evaluator::From(shared.get())->NextRuns(100, noop, nullptr, &n), E_NOTIMPL);
  shared->EndRecord();
  for (const wchar_t* text : {L"EventInterp(PeakCyc(Ch1, 0.5), 1)", L"SmoothSec(Ch1, 0.01)", L"Ch1", L"Ch1 * 2"}) {
    auto e = NewEvaluator();
    ASSERT_EQ(Prepare(e.get(), text), S_OK);
    Evaluator::From(e.get())->set_forward_only_output(true);
    ASSERT_EQ(Begin(e.get(), 0, 0.001), S_OK);
    EXPECT_EQ(Evaluator::From(e.get())->NextRuns(100, noop, nullptr, &n), E_NOTIMPL) << quellmar::Narrow(text);
    EXPECT_EQ(n, 0u);
    e->EndRecord();
  }
}

TEST_F(StreamTest, AClonedEvaluatorGoesOnFromWhereItWasOnItsOwn) {
  auto e = Evaluate(L"PeakCyc(Ch1, 0.5)");
  auto ev = quellmar::QueryAs<IEnumEventEx>(e.get());
  CalcEvent buf[3];
  ULONG n = 0;
  LONG reached = 0;
  ASSERT_EQ(ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_OK);
  Ref<IEnumEventEx> copy;
  ASSERT_EQ(ev->Clone(copy.Out()), S_OK);
  CalcEvent a{}, b{};
  ASSERT_EQ(ev->Next(sizeof a, CALC_NO_LIMIT, &a, &n, &reached), S_OK);
  ASSERT_EQ(ev->Next(sizeof a, CALC_NO_LIMIT, &a, &n, &reached), S_OK);
  ASSERT_EQ(copy->Next(sizeof b, CALC_NO_LIMIT, &b, &n, &reached), S_OK);
  EXPECT_NEAR(b.position, 157.08 + 3 * 628.32, 1.0);  // the fourth peak: where the original stood
  EXPECT_NEAR(a.position, 157.08 + 4 * 628.32, 1.0);
  // Ending the copy's record leaves the original reading.
  quellmar::QueryAs<ICalcEnum>(copy.get())->EndRecord();
  EXPECT_EQ(ev->Next(sizeof a, CALC_NO_LIMIT, &a, &n, &reached), S_OK);
  EXPECT_EQ(n, 1u);
  e->EndRecord();
  // Before a record, a clone is an evaluator of the same text.
  Ref<ICalcEnum> fresh;
  ASSERT_EQ(e->Clone(nullptr, fresh.Out()), S_OK);
  IORVString* text = nullptr;
  fresh->GetNumericParams(&text);
  EXPECT_EQ(quellmar::TakeString(text), L"PeakCyc(Ch1, 0.5)");
  ASSERT_EQ(Begin(fresh.get(), 0), S_OK);
  ASSERT_EQ(quellmar::QueryAs<IEnumEventEx>(fresh.get())->Next(sizeof a, CALC_NO_LIMIT, &a, &n, &reached), S_OK);
  EXPECT_NEAR(a.position, 157.08, 1.0);
}

TEST_F(StreamTest, AChannelTheRecordLacksFailsTheRecordWithAReason) {
  auto e = NewEvaluator();
  ASSERT_EQ(Prepare(e.get(), L"PeakCyc(Ch5, 1)"), S_OK);
  EXPECT_EQ(Begin(e.get(), 0), E_INVALIDARG);
  EXPECT_NE(Evaluator::From(e.get())->error().find(L"Ch5 has no data in record 0"), std::wstring::npos);
  // The stream faces then hand out nothing.
  auto ev = quellmar::QueryAs<IEnumEventEx>(e.get());
  CalcEvent buf[4];
  ULONG n = 9;
  LONG reached = 0;
  EXPECT_EQ(ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_FALSE);
  EXPECT_EQ(n, 0u);
  e->EndRecord();
}

}  // namespace

namespace {

// A channel of a record being sampled: it hands out the samples that have come so far, and
// while it grows HasMore says that more may follow at its end.
class GrowingSource final : public IEnumFloatEx {
 public:
  explicit GrowingSource(std::vector<float> samples) : samples_(std::move(samples)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IEnumFloatEx>::value && iid != IID_IEnumExBase) return E_NOINTERFACE;
    *out = static_cast<IEnumFloatEx*>(this);
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs_; }  // lives on the test's stack
  HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override {
    *position = next_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override {
    *more = next_ < available_ || growing ? VARIANT_TRUE : static_cast<VARIANT_BOOL>(VARIANT_FALSE);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override {
    *scaling = CalcScaling{1, 1, 0.0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG maxValues, float* values, ULONG* count) noexcept override {
    const ULONG n = std::min<ULONG>(maxValues, static_cast<ULONG>(available_ - next_));
    std::memcpy(values, samples_.data() + next_, n * sizeof(float));
    next_ += static_cast<LONG>(n);
    *count = n;
    return n == maxValues ? S_OK : S_FALSE;
  }
  // More samples have come (up to the whole signal).
  void Grow(LONG n) { available_ = std::min<LONG>(available_ + n, static_cast<LONG>(samples_.size())); }
  LONG available() const { return available_; }
  bool growing = true;

 private:
  std::vector<float> samples_;
  LONG available_ = 0;
  LONG next_ = 0;
  ULONG refs_ = 1;
};

// A record that is still being sampled is not at its end when its samples run out: the peak
// detector (also over a smoothed channel) waits for more and, read as the record grows, gives
// exactly the events of the whole record.
TEST_F(StreamTest, PeakCycWaitsForARecordThatIsStillGrowing) {
  const std::vector<float> sine = SineSamples();
  for (const wchar_t* text : {L"PeakCyc(Ch1, 0.5)", L"PeakCyc(SmoothSec(Ch1, 0.01), 0.5)"}) {
    SCOPED_TRACE(quellmar::Narrow(text));
    auto events = [&](GrowingSource& source, LONG step) {
      auto e = NewEvaluator();
      EXPECT_EQ(Prepare(e.get(), text), S_OK);
      IUnknown* inputs[1] = {static_cast<IEnumFloatEx*>(&source)};
      IZELUnit* units[1] = {nullptr};
      EXPECT_EQ(e->BeginRecord(0, 1, inputs, units, 0.001, 0), S_OK);
      e->Restart(0);
      auto ev = quellmar::QueryAs<IEnumEventEx>(e.get());
      std::vector<LONG> positions;
      CalcEvent buf[8];
      for (;;) {
        source.Grow(step);
        if (source.available() == static_cast<LONG>(sine.size())) source.growing = false;
        for (;;) {
          ULONG n = 0;
          LONG reached = 0;
          const HRESULT hr = ev->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached);
          for (ULONG i = 0; i < n; ++i) positions.push_back(buf[i].position);
          if (hr == S_FALSE) {
            EXPECT_FALSE(source.growing) << "the stream ended while the record grew";
            e->EndRecord();
            return positions;
          }
          if (n == 0) break;
        }
      }
    };
    GrowingSource whole(sine);
    whole.growing = false;
    const std::vector<LONG> expected = events(whole, static_cast<LONG>(sine.size()));
    ASSERT_GE(expected.size(), 40u);
    GrowingSource growing(sine);
    EXPECT_EQ(events(growing, 700), expected);
  }
}

}  // namespace
