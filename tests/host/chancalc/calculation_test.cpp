// Channel calculations as a module builds them: the host calculator aggregated by the
// calculation, the output scaling, the channel objects, the dependency sets, recomputing and
// the settings dialog's range request.
#include <bit>
#include <cmath>
#include <limits>

#include "chancalc/calculator.h"
#include "chancalc/chancalc.h"
#include "chancalc/definitions.h"
#include "chancalc/formula.h"
#include "fixture.h"
#include "quellmar/comments.h"
#include "recording/objects.h"

namespace cctest {
namespace {

using quellmar::chancalc::AddFormulaChannel;

std::vector<LONG> Members(IORVBitset* set) {
  auto m = quellmar::HostBitset::Members(set, 64);
  if (set) set->Release();
  return m;
}

TEST_F(ChanCalcTest, ACalculatedChannelHoldsItsExpressionsValuesWhateverItsOutputRange) {
  // In range, partly beyond the maximum, a range off zero, and a range so coarse that 16-bit
  // steps of it would fall far between the values: the channel holds each value as computed.
  const TestValues cases[] = {{2, 0, 500, 0}, {2, 0, 200, 0}, {3, -1000, 1000, 0}, {1, 50, 64050, 1}};
  for (auto& v : cases) {
    SCOPED_TRACE(::testing::Message() << "gain " << v.gain << " range " << v.minimum << " " << v.maximum);
    ASSERT_EQ(PutTestCalc(2, v), S_OK) << quellmar::Narrow(calcs().last_error());
    for (LONG r = 0; r < doc_->record_count(); ++r) {
      const auto& source = doc_->Samples(r, v.source);
      const auto& got = doc_->Samples(r, 2);
      ASSERT_EQ(got.size(), source.size()) << "record " << r;
      for (size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], Expected(v, source, i)) << "record " << r << " sample " << i;
    }
    // The channel's scaling: raw -32000 is the minimum, +32000 the maximum.
    KymarScaling s{};
    ASSERT_EQ(doc_->GetChannelScaling(KYMAR_KIND_SCALING, 0, 2, &s), S_OK);
    EXPECT_NEAR((-32000 + s.offset) * s.factor, v.minimum, 1e-6 * (v.maximum - v.minimum));
    EXPECT_NEAR((32000 + s.offset) * s.factor, v.maximum, 1e-6 * (v.maximum - v.minimum));
  }
  // Beyond the maximum the values go on: they do not stop where raw 32767 would.
  TestValues narrow{2, 0, 200, 0};
  ASSERT_EQ(PutTestCalc(2, narrow), S_OK);
  const auto& held = doc_->Samples(0, 2);
  const float top = *std::max_element(held.begin(), held.end());
  float want = -std::numeric_limits<float>::infinity();
  for (size_t i = 0; i < held.size(); ++i) want = std::max(want, Expected(narrow, doc_->Samples(0, 0), i));
  ASSERT_GT(want, (32767.0 + 32000.0) * 200.0 / 64000.0);
  EXPECT_FLOAT_EQ(top, want);
}

TEST_F(ChanCalcTest, AnOutputRangeOfZeroWidthShowsTheValuesAsComputed) {
  TestValues v{2, 100, 100, 0};
  ASSERT_EQ(PutTestCalc(2, v), S_OK);
  const auto& source = doc_->Samples(0, 0);
  const auto& got = doc_->Samples(0, 2);
  ASSERT_EQ(got.size(), source.size());
  for (size_t i = 0; i < got.size(); ++i) ASSERT_FLOAT_EQ(got[i], static_cast<float>(2.0 * source[i / 100 * 100])) << i;
  // The scaling then comes from the samples.
  KymarScaling s{};
  ASSERT_EQ(doc_->GetChannelScaling(KYMAR_KIND_SCALING, 0, 2, &s), S_OK);
  EXPECT_TRUE(std::isfinite(s.factor) && s.factor > 0);
}

TEST_F(ChanCalcTest, TheChannelTakesTheCalculationsTitleUnitsAndDisplayScale) {
  ASSERT_EQ(PutTestCalc(2, {4, 0, 500, 0}), S_OK);
  EXPECT_EQ(doc_->channel(2).title, L"Beats x4");
  EXPECT_EQ(doc_->channel(2).unit, L"beats");
  // The units object's scale is 1.5 times the samples' scale: the display scale.
  Ref<IKymarChannelUnits> units;
  ASSERT_EQ(doc_->GetChannelUnits(KYMAR_KIND_SCALING_UNITS, 0, 2, units.Out()), S_OK);
  double scale = 0;
  units->GetScale(&scale);
  EXPECT_NEAR(scale, 1.5, 1e-9);
  // A new measurement renames the channel it named; a channel the user titled keeps its title.
  ASSERT_EQ(PutTestCalc(2, {5, 0, 500, 0}), S_OK);
  EXPECT_EQ(doc_->channel(2).title, L"Beats x5");
  ASSERT_EQ(PutTestCalc(1, {5, 0, 500, 0}), S_OK);
  EXPECT_EQ(doc_->channel(1).title, L"Flow");
}

TEST_F(ChanCalcTest, ChannelObjectsAnswerTheirCalculationsClassId) {
  LONG formula = -1;
  ASSERT_EQ(PutTestCalc(2, {}), S_OK);
  ASSERT_EQ(AddFormulaChannel(*doc_, L"F", L"", L"Ch2 * 2", &formula), S_OK);
  struct Case {
    LONG channel;
    DWORD class_id;
  } cases[] = {{0, 0}, {1, 0}, {2, TestClassId()}, {formula, quellmar::chancalc::FormulaCalculationClassId(fw())}};
  for (auto& k : cases) {
    SCOPED_TRACE(k.channel);
    Ref<IKymarChannel> channel;
    ASSERT_EQ(list()->GetChannel(KymarMakeChannelRef(k.channel), channel.Out()), S_OK);
    auto calc = channel.As<ICalculation>();
    if (!k.class_id) {
      EXPECT_FALSE(calc);
      EXPECT_FALSE(channel.As<IChannelCalc>());
      continue;
    }
    ASSERT_TRUE(calc);
    LONG id = 0;
    EXPECT_EQ(calc->GetClassId(&id), S_OK);
    EXPECT_EQ(static_cast<DWORD>(id), k.class_id);
    // The module finds its calculation's own face through the channel.
    auto cc = channel.As<IChannelCalc>();
    ASSERT_TRUE(cc);
    DWORD flags = 0;
    EXPECT_EQ(cc->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, KYMAR_CALC_FLAGS_CHANNEL);
  }
}

TEST_F(ChanCalcTest, TheDependencySetsIncludeCalculatedChannels) {
  LONG twice = -1;
  ASSERT_EQ(PutTestCalc(2, {}), S_OK);                                           // reads Ch1
  ASSERT_EQ(AddFormulaChannel(*doc_, L"Twice", L"", L"Ch3 * 2 + Ch2", &twice), S_OK);  // reads channels 2 and 1
  struct Dep {
    LONG channel;
    std::vector<LONG> users, sources;
  } deps[] = {{0, {2, twice}, {}}, {1, {twice}, {}}, {2, {twice}, {0}}, {twice, {}, {0, 1, 2}}};
  for (auto& d : deps) {
    SCOPED_TRACE(d.channel);
    IORVBitset *users = nullptr, *sources = nullptr;
    ASSERT_EQ(list()->GetDependencies(0, KymarMakeChannelRef(d.channel), 0xFFFF, &users, &sources), S_OK);
    EXPECT_EQ(Members(users), d.users);
    EXPECT_EQ(Members(sources), d.sources);
  }
  // The channel object tells its direct sources.
  Ref<IKymarChannel> channel;
  ASSERT_EQ(list()->GetChannel(KymarMakeChannelRef(twice), channel.Out()), S_OK);
  IORVBitset* direct = nullptr;
  ASSERT_EQ(channel->GetSources(&direct), S_OK);
  EXPECT_EQ(Members(direct), (std::vector<LONG>{1, 2}));
}

// Child data that is also a comment generator, and writes down what it hears together with the
// length of a calculated channel's record 0 at that moment (how far it was computed).
class GeneratorLog final : public IKymarDataChildData, public IDynamicCommentGenerator {
 public:
  GeneratorLog(RecordingDocument& doc, LONG watched) : doc_(doc), watched_(watched) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IKymarDataChildData>::value)
      *out = static_cast<IKymarDataChildData*>(this);
    else if (iid == iid_of<IDynamicCommentGenerator>::value)
      *out = static_cast<IDynamicCommentGenerator*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetChildId(DWORD* id) noexcept override {
    *id = 0x7E570003;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData** child) noexcept override {
    *child = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG first, LONG) noexcept override {
    heard.push_back({-1, first, Computed(first)});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE OnRecordsShifted(LPARAM, LONG, LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE OnRecordsChanged2(LPARAM, DWORD, LONG channel, LPARAM, LPARAM, LPARAM, LONG first,
                                              LONG) noexcept override {
    heard.push_back({channel, first, Computed(first)});
    return S_OK;
  }
  void STDMETHODCALLTYPE DestroyChild(LONG) noexcept override {}
  HRESULT STDMETHODCALLTYPE CollectGenerators(LONG, LONG, IORVBitset**) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE QueryRange(LONG, LONG, LONG, LONG, LONG, LONG) noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE OnGeneratorRemoved(LONG, LONG) noexcept override { return S_OK; }

  struct Heard {
    LONG channel;  // -1: records changed
    LONG record;
    float value;   // the watched channel's first sample in that record then (NaN: none)
    bool operator==(const Heard&) const = default;
  };
  std::vector<Heard> heard;

 private:
  float Computed(LONG record) const {
    if (record < 0 || record >= doc_.record_count()) return NAN;
    const auto& v = doc_.Samples(record, watched_);
    return v.empty() ? NAN : v.front();
  }
  RecordingDocument& doc_;
  LONG watched_;
  std::atomic<ULONG> refs_{1};
};

TEST_F(ChanCalcTest, CommentGeneratorsHearOfAChangeBeforeTheChannelsAreComputedAgainTheOtherChildrenAfter) {
  // What a generator made from a calculated channel's old values must go before the computing
  // places it anew (a notice after the computing would take away what it had just placed);
  // the other children find the channels computed.
  LONG twice = -1;
  ASSERT_EQ(AddFormulaChannel(*doc_, L"Twice", L"", L"Ch1 * 2", &twice), S_OK);
  auto* generator = new GeneratorLog(*doc_, twice);
  ASSERT_TRUE(SUCCEEDED(doc_->AddChild(0, generator)));
  // A plain child (no generator face) beside it.
  auto* plain = new ChangeLog;
  ASSERT_TRUE(SUCCEEDED(doc_->AddChild(0, plain)));

  const float before = doc_->Samples(0, twice).front();
  std::vector<float> louder(1000);
  for (LONG i = 0; i < 1000; ++i) louder[static_cast<size_t>(i)] = 2 * Pressure(i);
  doc_->SetSamples(0, 0, louder);
  const float after = doc_->Samples(0, twice).front();
  ASSERT_NE(before, after);
  EXPECT_EQ(generator->heard, (std::vector<GeneratorLog::Heard>{{0, 0, before}, {twice, 0, before}}))
      << "the generator hears of the source and of the channel computed from it, before the computing";
  EXPECT_EQ(plain->changes, (std::vector<ChangeLog::Change>{{0, 0, 1}, {twice, 0, 1}})) << "the others, once each";

  // A new calculation on the channel: heard of before it is computed.
  generator->heard.clear();
  ASSERT_EQ(quellmar::chancalc::SetFormula(*doc_, twice, L"Ch1 * 3", L""), S_OK);
  ASSERT_EQ(generator->heard.size(), 1u);
  EXPECT_EQ(generator->heard[0].channel, twice);
  EXPECT_EQ(generator->heard[0].value, after);
  EXPECT_NE(doc_->Samples(0, twice).front(), after);

  // A record that comes: the generator hears of it before it is computed.
  generator->heard.clear();
  quellmar::RecordSpec r;
  r.sample_interval_s = 0.001;
  r.channels = {std::vector<float>(300, 50.0f), std::vector<float>(300, 1.0f)};
  const LONG added = doc_->AppendRecord(std::move(r));
  ASSERT_FALSE(generator->heard.empty());
  EXPECT_EQ(generator->heard.back().channel, -1);
  EXPECT_EQ(generator->heard.back().record, added);
  EXPECT_TRUE(std::isnan(generator->heard.back().value)) << "not computed yet when heard of";
  EXPECT_FLOAT_EQ(doc_->Samples(added, twice).front(), 150.0f);

  generator->Release();
  plain->Release();
}

TEST_F(ChanCalcTest, CalculatedChannelsAreComputedAgainWhenAChannelTheyReadChanges) {
  LONG twice = -1;
  TestValues v{2, 0, 500, 0};
  ASSERT_EQ(PutTestCalc(2, v), S_OK);
  ASSERT_EQ(AddFormulaChannel(*doc_, L"Twice", L"", L"Ch3 * 2", &twice), S_OK);
  auto* log = new ChangeLog;
  ASSERT_TRUE(SUCCEEDED(doc_->AddChild(0, log)));
  const auto record1 = doc_->Samples(1, 2);

  std::vector<float> louder(1000);
  for (LONG i = 0; i < 1000; ++i) louder[static_cast<size_t>(i)] = 2 * Pressure(i);
  doc_->SetSamples(0, 0, louder);
  for (size_t i = 0; i < 1000; ++i) {
    ASSERT_FLOAT_EQ(doc_->Samples(0, 2)[i], Expected(v, louder, i)) << i;
    ASSERT_FLOAT_EQ(doc_->Samples(0, twice)[i], 2 * doc_->Samples(0, 2)[i]) << i;
  }
  EXPECT_EQ(doc_->Samples(1, 2), record1) << "the other record stays";
  // The children hear of the channel that changed and then of the channels computed from it.
  EXPECT_EQ(log->changes, (std::vector<ChangeLog::Change>{{0, 0, 1}, {2, 0, 1}, {twice, 0, 1}}));

  // A record that comes is computed at once.
  quellmar::RecordSpec r;
  r.sample_interval_s = 0.001;
  std::vector<float> p(300, 50.0f);
  r.channels = {p, std::vector<float>(300, 1.0f)};
  LONG added = doc_->AppendRecord(std::move(r));
  ASSERT_EQ(doc_->Samples(added, 2).size(), 300u);
  EXPECT_FLOAT_EQ(doc_->Samples(added, 2)[250], Stored(v, 100.0));
  EXPECT_FLOAT_EQ(doc_->Samples(added, twice)[250], 2 * Stored(v, 100.0));
  doc_->RemoveChild(0, 0x7E570001);
  log->Release();
}

TEST_F(ChanCalcTest, ACalculationTakenOffItsChannelLeavesItsSamplesAndIsNoLongerComputed) {
  ASSERT_EQ(PutTestCalc(2, {}), S_OK);
  const auto kept = doc_->Samples(0, 2);
  {
    Ref<IKymarChannel> channel;
    ASSERT_EQ(list()->GetChannel(KymarMakeChannelRef(2), channel.Out()), S_OK);
    auto calc = channel.As<ICalculation>();
    ASSERT_TRUE(calc);
    EXPECT_EQ(calc->Detach(), S_OK);
    EXPECT_EQ(calc->Detach(), S_FALSE);
  }
  EXPECT_EQ(calcs().ClassOf(2), 0u);
  EXPECT_TRUE(doc_->SourcesOf(2).empty());
  doc_->SetSamples(0, 0, std::vector<float>(1000, 1.0f));
  EXPECT_EQ(doc_->Samples(0, 2), kept);
  Ref<IKymarChannel> channel;
  ASSERT_EQ(list()->GetChannel(KymarMakeChannelRef(2), channel.Out()), S_OK);
  EXPECT_FALSE(channel.As<ICalculation>());
}

TEST_F(ChanCalcTest, ACalculationSetUpAgainByItsModuleIsComputedAgain) {
  ASSERT_EQ(PutTestCalc(2, {2, 0, 500, 0}), S_OK);
  // As the module re-sets its calculations after an analysis: through the channel, without a
  // new evaluator.
  Ref<IKymarChannel> channel;
  ASSERT_EQ(list()->GetChannel(KymarMakeChannelRef(2), channel.Out()), S_OK);
  auto cc = channel.As<IChannelCalc>();
  ASSERT_TRUE(cc);
  TestValues v{5, -10, 1000, 1};
  EXPECT_EQ(cc->Setup(NewSettings(v).get(), FALSE), S_OK);
  for (LONG r = 0; r < 2; ++r)
    for (size_t i = 0; i < doc_->Samples(r, 2).size(); i += 37)
      ASSERT_FLOAT_EQ(doc_->Samples(r, 2)[i], Expected(v, doc_->Samples(r, 1), i)) << r << " " << i;
  EXPECT_EQ(doc_->SourcesOf(2), std::vector<LONG>{1});
  EXPECT_EQ(ValuesOf(calcs().SettingsOf(2).get()).gain, 5);
}

TEST_F(ChanCalcTest, TheFormulaClassesWorkThroughTheClassRegistryAsAModuleUsesThem) {
  const DWORD calcId = quellmar::chancalc::FormulaCalculationClassId(fw());
  const DWORD settingsId = quellmar::chancalc::FormulaSettingsClassId(fw());
  calcs();  // the document offers its calculations once asked
  Ref<IPersistClassObject> settingsClass;
  ASSERT_EQ(fw().GetService(settingsId, iid_of<IPersistClassObject>::value, reinterpret_cast<void**>(settingsClass.Out())),
            S_OK);
  Ref<IUnknown> settings;
  ASSERT_EQ(settingsClass->CreateObject(nullptr, iid_of<IPersistObject>::value, reinterpret_cast<void**>(settings.Out())),
            S_OK);
  auto formula = settings.As<IKymarFormulaSettings>();
  ASSERT_TRUE(formula);
  EXPECT_EQ(formula->SetFormula(quellmar::HostString(L"Ch2 * 4").get(), quellmar::HostString(L"ml").get(), 0), S_OK);
  Ref<ICalculationClass> cls;
  ASSERT_EQ(fw().GetService(calcId, iid_of<ICalculationClass>::value, reinterpret_cast<void**>(cls.Out())), S_OK);
  Ref<ICalculation> calc;
  EXPECT_EQ(cls->CreateCalculation(KymarMakeChannelRef(2), nullptr, calc.Out()), E_FAIL);
  EXPECT_FALSE(calc);
  ASSERT_EQ(cls->CreateCalculation(KymarMakeChannelRef(2), list(), calc.Out()), S_OK);
  ASSERT_EQ(calc->ApplySettings(settings.get(), KYMAR_CALC_ALL_SETTINGS), S_OK);
  calc.Reset();  // the channel keeps its calculation
  EXPECT_EQ(calcs().ClassOf(2), calcId);
  EXPECT_EQ(doc_->channel(2).unit, L"ml");
  for (size_t i = 0; i < 600; i += 50) EXPECT_FLOAT_EQ(doc_->Samples(1, 2)[i], 4 * Flow(static_cast<LONG>(i)));
  // Its settings load back from their own text; a text that is not one is refused.
  IPersistObject* loaded = nullptr;
  auto text = quellmar::chancalc::EncodeFormulaSettings(L"Ch1", L"V");
  struct Accessor final : IZELTextAccessor {
    std::wstring text;
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
    HRESULT STDMETHODCALLTYPE GetText(IORVString** t) noexcept override {
      *t = quellmar::NewHostString(text);
      return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetText(IORVString* t) noexcept override {
      text = quellmar::ReadString(t);
      return S_OK;
    }
#define R(n) \
  HRESULT STDMETHODCALLTYPE Reserved_##n() noexcept override { return E_NOTIMPL; }
    R(03) R(04) R(05) R(06) R(07) R(08) R(09) R(10) R(11) R(12) R(13) R(14) R(15) R(16) R(17)
#undef R
  } accessor;
  accessor.text = text;
  EXPECT_EQ(settingsClass->CreateAndLoad(nullptr, &accessor, &loaded), S_OK);
  ASSERT_TRUE(loaded);
  accessor.text.clear();
  EXPECT_EQ(loaded->Save(&accessor), S_OK);
  EXPECT_EQ(accessor.text, text);
  loaded->Release();
  accessor.text = L"1\tCh1";
  EXPECT_EQ(settingsClass->CreateAndLoad(nullptr, &accessor, &loaded), E_FAIL);
  ASSERT_TRUE(loaded) << "handed out whatever the load answered";
  loaded->Release();
}

TEST_F(ChanCalcTest, AChannelComputedAgainHoldsNoEarlierValuesMeanwhile) {
  TestValues v{2, 0, 500, 0};
  ASSERT_EQ(PutTestCalc(2, v), S_OK);
  ASSERT_TRUE(doc_->RecordAt(0)->HasData(2));
  std::vector<bool> held;
  OnPrepareRecord() = [&](LONG r) { held.push_back(doc_->RecordAt(r)->HasData(2)); };
  v.gain = 3;
  const HRESULT hr = PutTestCalc(2, v);
  OnPrepareRecord() = nullptr;
  ASSERT_EQ(hr, S_OK);
  ASSERT_FALSE(held.empty());
  for (bool h : held) EXPECT_FALSE(h) << "the earlier values were still held while the new ones were computed";
  for (LONG r = 0; r < doc_->record_count(); ++r)
    for (size_t i = 0; i < doc_->Samples(r, 2).size(); i += 50)
      ASSERT_FLOAT_EQ(doc_->Samples(r, 2)[i], Expected(v, doc_->Samples(r, 0), i)) << r << " " << i;
}

TEST_F(ChanCalcTest, ARecordBeingSampledIsComputedWhenItEnds) {
  TestValues v{2, 0, 500, 0};
  ASSERT_EQ(PutTestCalc(2, v), S_OK);
  LONG r = doc_->BeginOnlineRecord(0.001, {0, 1});
  std::vector<float> p(400, 60.0f), f(400, 1.0f);
  const float* data[] = {p.data(), f.data()};
  doc_->AppendOnline(data, 200);
  EXPECT_TRUE(doc_->Samples(r, 2).empty()) << "not while it is sampled";
  doc_->AppendOnline(data, 200);
  doc_->EndOnlineRecord();
  ASSERT_EQ(doc_->Samples(r, 2).size(), 400u);
  EXPECT_FLOAT_EQ(doc_->Samples(r, 2)[399], Stored(v, 120.0));
}

TEST_F(ChanCalcTest, TheSettingsDialogsRangeRequestComputesTheOutputRange) {
  SetEditAutoScale(true);
  // Over the first record only, then over the whole recording.
  struct Case {
    bool whole;
    LONG records;
  } cases[] = {{false, 1}, {true, 2}};
  for (auto& k : cases) {
    SCOPED_TRACE(k.records);
    const LONG range[2] = {0, 1000};
    ASSERT_EQ(calcs().Edit(2, TestClassId(), nullptr, nullptr, k.whole ? nullptr : range), S_OK);
    EXPECT_EQ(LastRangeResult(), S_OK);
    float hi = -1e30f, lo = 1e30f;
    for (LONG r = 0; r < k.records; ++r)
      for (size_t i = 0; i < doc_->Samples(r, 0).size(); i += 100) {
        hi = std::max(hi, 2 * doc_->Samples(r, 0)[i]);
        lo = std::min(lo, 2 * doc_->Samples(r, 0)[i]);
      }
    auto settings = calcs().SettingsOf(2);
    ASSERT_TRUE(settings);
    TestValues v = ValuesOf(settings.get());
    EXPECT_FLOAT_EQ(static_cast<float>(v.maximum), hi);
    EXPECT_FLOAT_EQ(static_cast<float>(v.minimum), lo);
    // The channel now spans exactly that range.
    KymarScaling s{};
    ASSERT_EQ(doc_->GetChannelScaling(KYMAR_KIND_SCALING, 0, 2, &s), S_OK);
    EXPECT_NEAR((32000 + s.offset) * s.factor, hi, 1e-3);
    EXPECT_NEAR((-32000 + s.offset) * s.factor, lo, 1e-3);
  }
}

TEST_F(ChanCalcTest, EachValueIsKeptBitForBitWhateverTheScaling) {
  // The channel holds the expression's value itself under every scaling: what would be ties of
  // 16-bit steps, zeros of either sign, the ends of the 16-bit range and far beyond them, the
  // smallest numbers, infinities and NaN.
  constexpr float kInf = std::numeric_limits<float>::infinity();
  const float values[] = {0.0f,     -0.0f,     0.3f,      -0.3f,    0.5f,     -0.5f,    1.5f,     -1.5f,
                          2.5f,     -2.5f,     0.49999997f, 1e-40f, -1e-40f,  7.25f,    -7.75f,   32766.5f,
                          32767.4f, 32767.5f,  32768.0f,  -32767.5f, -32768.5f, -32769.0f, 1e30f,  -1e30f,
                          kInf,     -kInf,     std::numeric_limits<float>::quiet_NaN()};
  const KymarInverseScaling scalings[] = {{1.0, 0.0}, {2.0, 0.25}, {-1.0, 0.0}, {320.0, -100.0}, {0.125, 3.5}, {1e-3, 0.0}};
  using Output = quellmar::chancalc::HostCalculator::Output;
  for (const KymarInverseScaling& scaling : scalings) {
    Ref<IUnknown> inner = Ref<IUnknown>::Adopt(quellmar::chancalc::HostCalculator::Create(nullptr));
    auto* calc = quellmar::chancalc::HostCalculator::From(inner.get());
    ASSERT_TRUE(calc);
    ASSERT_EQ(calc->SetSources(0, nullptr, &scaling), S_OK);
    ASSERT_TRUE(calc->has_scaling());
    for (float v : values) {
      const float got = calc->ScaleOne(Output::kChannel, v);
      EXPECT_EQ(std::bit_cast<uint32_t>(got), std::bit_cast<uint32_t>(v))
          << "factor " << scaling.factor << " offset " << scaling.offset << " value " << v << ": " << got;
    }
  }
}

TEST_F(ChanCalcTest, TheRangeOfAScaledChannelIsTheRangeOfTheSamplesItHolds) {
  // In range, partly beyond the maximum, a range around zero (its scaling's offset is
  // -0), a range off zero, values of both signs, an output range upside down (a negative factor).
  const TestValues cases[] = {{2, 0, 500, 0},   {2, 0, 200, 0},    {3, -1000, 1000, 0}, {1, 50, 64050, 1},
                              {-2, -500, 0, 0}, {-1, -90, 90, 0}, {2, 500, 0, 0}};
  for (auto& v : cases) {
    SCOPED_TRACE(::testing::Message() << "gain " << v.gain << " range " << v.minimum << " " << v.maximum);
    ASSERT_EQ(PutTestCalc(2, v), S_OK) << quellmar::Narrow(calcs().last_error());
    double lo = 0, hi = 0;
    ASSERT_EQ(calcs().ValueRange(2, &lo, &hi), S_OK);
    double a = std::numeric_limits<double>::infinity(), b = -a;
    for (LONG r = 0; r < doc_->record_count(); ++r)
      for (float x : doc_->Samples(r, 2))
        if (std::isfinite(x)) a = std::min<double>(a, x), b = std::max<double>(b, x);
    EXPECT_EQ(std::bit_cast<uint64_t>(lo), std::bit_cast<uint64_t>(a)) << lo << " for " << a;
    EXPECT_EQ(std::bit_cast<uint64_t>(hi), std::bit_cast<uint64_t>(b)) << hi << " for " << b;
  }
}

TEST_F(ChanCalcTest, TheSettingsDialogRefusingTheChannelChangesNothing) {
  // The calculation's source is Ch1: editing it on Ch1 itself is refused.
  EXPECT_EQ(calcs().Edit(0, TestClassId(), nullptr, nullptr, nullptr), S_FALSE);
  EXPECT_EQ(calcs().ClassOf(0), 0u);
  EXPECT_TRUE(calcs().Channels().empty());
}

}  // namespace
}  // namespace cctest
