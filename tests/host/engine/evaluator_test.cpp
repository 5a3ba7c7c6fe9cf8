// The evaluator over stub functions registered like the module's: which functions the texts of
// the module's settings create, in which order, with which numeric-parameter texts, how their
// inputs are wired (the inner enumerators themselves, channel streams, null for 0), how Restart
// and EndRecord travel, what the stream faces forward, and how bad texts are refused.
#include <gtest/gtest.h>

#include "fixture.h"

namespace {

using namespace enginetest;
using quellmar::engine::Evaluator;

// The module's texts (as its settings write them, default settings, region end 26123).
const std::wstring kPeak = L"PeakCyc( Ch1 , 20)";
const std::wstring kAlign = L"BPAlignV(Ch1 ,  BPRegion( Ch1 , " + kPeak + L" ,0 , 0 , 0 , 26123 ) )";
const std::wstring kAverage = L"BPAverage( Ch1 , " + kAlign + L" , 1 , 0 , -1 , 0 , 600 )";
const std::wstring kAnalysis = L"BPAnalysisV( " + kAverage + L" ,  0 , 7 , 1 , 1 , 5 , 0, 0, 0.05 )";
// The alignment text with the peak height the module's test fixture uses on the 5 sin(10 t)
// channel (a height of 20 finds no peak on it).
const std::wstring kAlignFixture = L"BPAlignV(Ch1 ,  BPRegion( Ch1 , PeakCyc(Ch1,0.5) ,0 , 0 , 0 , 26123 ) )";

TEST_F(EngineTest, CreatesInnerFunctionsFirstWithTheirNumericTexts) {
  auto e = NewEvaluator();
  ASSERT_EQ(Prepare(e.get(), kAnalysis), S_OK) << quellmar::Narrow(Evaluator::From(e.get())->error());
  std::vector<std::string> expected = {
      "create BPRegion",    "params BPRegion \"0 0 0 26123\"",
      "create BPAlignV",    "params BPAlignV \"-1\"",
      "create BPAverage",   "params BPAverage \"-1 1 0 -1 0 600\"",
      "create BPAnalysisV", "params BPAnalysisV \"-1 7 1 1 5 0 0 0.05\"",
  };
  EXPECT_EQ(Journal(), expected);
}

TEST_F(EngineTest, WritesTheNameVariantAndTheNumbersAsTheTextHasThem) {
  struct Case {
    std::wstring text;
    std::string stub;
    std::string params;
  } cases[] = {
      {kAlign, "BPAlignV", "-1"},
      {L"BPAlignA(Ch1 ,  BPRegion( Ch1 , " + kPeak + L" ,0 , 0 , 0 , 26123 ) )", "BPAlignV", "0"},
      {L"bpalignv(ch1, bprgn(CH1, peakcyc(ch1,20),0,0,0,1))", "BPAlignV", "-1"},
      {L"bprgn(CH1, peakcyc(ch1,20),0,0,0,1)", "BPRegion", "0 0 0 1"},
      {L"BPAvg( Ch1 , " + kAlign + L" , 3 , 0.5 , 1e+06 , 0.25 , 2.5 )", "BPAverage", "0 3 0.5 1e+06 0.25 2.5"},
      {L"BPAnalysisA( " + kAverage + L" ,  0 , 7 , 1 , 1 , 5 , 1, 1, 0.05 )", "BPAnalysisV", "0 7 1 1 5 1 1 0.05"},
      // A number missing at the end is simply not written.
      {L"BPAnalysisV( " + kAverage + L" , 0 , 3)", "BPAnalysisV", "-1 3"},
      {L"EventInterp(BPCom(peakcyc( Ch1 , 20), 4, 1 ),1)", "BPComment", "4 1"},
      {L"BPShowAverage( " + kAverage + L" )", "BPShowAverage", "-1"},
      // Numbers exactly as written; signs kept; constant arithmetic folded.
      {L"BPRegion(Ch1, PeakCyc(Ch1, 1e-05), 1.23457e+06, 2e-10, -1, 600)", "BPRegion", "1.23457e+06 2e-10 -1 600"},
      {L"BPRegion(Ch1, PeakCyc(Ch1, 20), 2*3, -(1), 1/4, 26123 + 1)", "BPRegion", "6 -1 0.25 26124"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.text));
    Journal().clear();
    auto e = NewEvaluator();
    ASSERT_EQ(Prepare(e.get(), c.text), S_OK) << quellmar::Narrow(Evaluator::From(e.get())->error());
    auto lines = Entries("params " + c.stub + " ");
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], "params " + c.stub + " \"" + c.params + "\"");
  }
}

TEST_F(EngineTest, BeginsInnerFunctionsFirstWithTheInnerEnumeratorsAsInputs) {
  auto e = NewEvaluator();
  ASSERT_EQ(Prepare(e.get(), kAlignFixture), S_OK);
  Journal().clear();
  ASSERT_EQ(Begin(e.get(), 0), S_OK) << quellmar::Narrow(Evaluator::From(e.get())->error());
  std::vector<std::string> expected = {
      "begin BPRegion r=0 n=2 [Ch@0 PeakCyc] units=[mmHg mmHg] reserved=0",
      "begin BPAlignV r=0 n=2 [Ch@0 BPRegion] units=[mmHg mmHg] reserved=0",
  };
  EXPECT_EQ(Journal(), expected);
  StubEnum* align = Stub("BPAlignV");
  StubEnum* region = Stub("BPRegion");
  ASSERT_TRUE(align && region);
  // BPAlignV's events input is the BPRegion enumerator itself, its first face.
  EXPECT_EQ(align->inputs()[1], static_cast<IUnknown*>(static_cast<ICalcEnum*>(region)));
  // Every occurrence of Ch1 is a stream of its own.
  EXPECT_NE(align->inputs()[0], region->inputs()[0]);
  // The peak detector reads its own Ch1: its events are those of the sine's peaks.
  auto peaks = quellmar::QueryAs<IEnumEventEx>(region->inputs()[1]);
  ASSERT_TRUE(peaks);
  CalcEvent first{};
  ULONG count = 0;
  LONG reached = 0;
  EXPECT_EQ(peaks->Next(sizeof first, CALC_NO_LIMIT, &first, &count, &reached), S_OK);
  ASSERT_EQ(count, 1u);
  EXPECT_NEAR(first.position + first.fraction, 157.08, 1.0);
  EXPECT_NEAR(first.value, 5.0, 0.01);
  e->EndRecord();
}

TEST_F(EngineTest, TheLiteralZeroInAnInputSlotIsANullInput) {
  struct Case {
    std::wstring text;
    std::string begin;
  } cases[] = {
      {kAnalysis, "begin BPAnalysisV r=0 n=2 [BPAverage 0] units=[mmHg 0] reserved=0"},
      {L"BPAnalysisV( " + kAverage + L" ,  Ch2 , 7 , 1 , 1 , 5 , 1, 0, 0.05 )",
       "begin BPAnalysisV r=0 n=2 [BPAverage Ch@0] units=[mmHg V] reserved=0"},
      {L"BPRegion(0, BPCom(0, 2, 1), 0, 0, 0, 1)", "begin BPRegion r=0 n=2 [0 BPComment] units=[0 0] reserved=0"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.text));
    Journal().clear();
    auto e = NewEvaluator();
    ASSERT_EQ(Prepare(e.get(), c.text), S_OK) << quellmar::Narrow(Evaluator::From(e.get())->error());
    ASSERT_EQ(Begin(e.get(), 0), S_OK);
    auto lines = Entries(c.begin.substr(0, c.begin.find(" r=")));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], c.begin);
    e->EndRecord();
  }
  auto e = NewEvaluator();
  ASSERT_EQ(Prepare(e.get(), kAnalysis), S_OK);
  ASSERT_EQ(Begin(e.get(), 0), S_OK);
  StubEnum* analysis = Stub("BPAnalysisV");
  ASSERT_TRUE(analysis);
  ASSERT_EQ(analysis->inputs().size(), 2u);
  EXPECT_EQ(analysis->inputs()[1], nullptr);
}

TEST_F(EngineTest, RestartGoesToTheOutermostFunctionWhichRestartsItsInputs) {
  auto e = NewEvaluator();
  ASSERT_EQ(Prepare(e.get(), kAlignFixture), S_OK);
  ASSERT_EQ(Begin(e.get(), 0), S_OK);
  StubEnum* align = Stub("BPAlignV");
  StubEnum* region = Stub("BPRegion");
  // Read ahead on the channel streams first, so that the restart has to move them back.
  for (IUnknown* in : {align->inputs()[0], region->inputs()[0]}) {
    auto v = quellmar::QueryAs<IEnumFloatEx>(in);
    std::vector<float> buf(8000);
    ULONG n = 0;
    ASSERT_EQ(v->Next(8000, buf.data(), &n), S_OK);
  }
  Journal().clear();
  ASSERT_EQ(e->Restart(5000), S_OK);
  std::vector<std::string> expected = {"restart BPAlignV 5000", "restart BPRegion 5000"};
  EXPECT_EQ(Journal(), expected);
  for (IUnknown* in : {align->inputs()[0], region->inputs()[0], region->inputs()[1]}) {
    LONG p = -1;
    if (auto v = quellmar::QueryAs<IEnumFloatEx>(in)) v->GetPosition(&p);
    if (auto ev = quellmar::QueryAs<IEnumEventEx>(in)) ev->GetPosition(&p);
    EXPECT_EQ(p, 5000);
  }
  // The channel stream went back: it hands out sample 5000 next.
  auto v = quellmar::QueryAs<IEnumFloatEx>(align->inputs()[0]);
  float x = 0;
  ULONG n = 0;
  EXPECT_EQ(v->Next(1, &x, &n), S_OK);
  EXPECT_EQ(x, Sine(5000));
  // The peak detector continues from the first peak at or after 5000.
  auto peaks = quellmar::QueryAs<IEnumEventEx>(region->inputs()[1]);
  CalcEvent ev{};
  LONG reached = 0;
  EXPECT_EQ(peaks->Next(sizeof ev, CALC_NO_LIMIT, &ev, &n, &reached), S_OK);
  EXPECT_NEAR(ev.position, 157.08 + 8 * 628.32, 1.0);

  Journal().clear();
  EXPECT_EQ(e->EndRecord(), S_OK);
  std::vector<std::string> ends = {"end BPAlignV", "end BPRegion"};
  EXPECT_EQ(Journal(), ends);
  EXPECT_TRUE(align->inputs().empty());
  // The same functions begin the next record.
  Journal().clear();
  ASSERT_EQ(Begin(e.get(), 1, 0.002), S_OK);
  EXPECT_EQ(Entries("create").size(), 0u);
  EXPECT_EQ(Entries("begin").size(), 2u);
  EXPECT_EQ(Entries("begin BPAlignV r=1").size(), 1u);
}

TEST_F(EngineTest, ChannelsTakeTheCallersStreamsInTheOrderTheyFirstAppear) {
  auto e = NewEvaluator();
  ASSERT_EQ(Prepare(e.get(), L"BPRegion(Ch2, BPRegion(Ch1, PeakCyc(Ch1, 1), 0,0,0,1), 0,0,0,1)"), S_OK);
  // One input: it is Ch2's (the first channel named). A source over the index channel from
  // sample 10, so that its values tell where it stands. Ch1 comes from the document.
  auto data = quellmar::QueryAs<IKymarRecordData>(doc());
  Ref<IUnknown> source;
  ASSERT_EQ(data->CreateDataSource(KYMAR_KIND_CHANNEL_VALUES, 1, {10, 0}, 100, 0, source.Out()), S_OK);
  auto unit = Ref<IZELUnit>::Adopt(new quellmar::HostUnit(ZEL_PREFIX_NONE, L"Given"));
  IUnknown* inputs[] = {source.get()};
  IZELUnit* units[] = {unit.get()};
  Journal().clear();
  ASSERT_EQ(e->BeginRecord(0, 1, inputs, units, 0.001, 0), S_OK);
  std::vector<std::string> expected = {
      "begin BPRegion r=0 n=2 [Ch@0 PeakCyc] units=[mmHg mmHg] reserved=0",
      "begin BPRegion r=0 n=2 [Ch@10 BPRegion] units=[Given mmHg] reserved=0",
  };
  EXPECT_EQ(Journal(), expected);
  StubEnum* outer = Stub("BPRegion");
  auto v = quellmar::QueryAs<IEnumFloatEx>(outer->inputs()[0]);
  float x[3] = {};
  ULONG n = 0;
  EXPECT_EQ(v->Next(3, x, &n), S_OK);
  EXPECT_EQ(x[0], 10.0f);
  EXPECT_EQ(x[2], 12.0f);
  // The caller's own stream was not read.
  LONG p = -1;
  quellmar::QueryAs<IEnumFloatEx>(source.get())->GetPosition(&p);
  EXPECT_EQ(p, 10);
  e->EndRecord();
}

TEST_F(EngineTest, StreamFacesForwardToTheOutermostFunction) {
  auto e = NewEvaluator();
  ASSERT_EQ(Prepare(e.get(), kAlign), S_OK);
  ASSERT_EQ(Begin(e.get(), 0), S_OK);
  auto events = quellmar::QueryAs<IEnumEventEx>(e.get());
  ASSERT_TRUE(events);
  LONG size = 0;
  EXPECT_EQ(events->GetRecordSize(&size), S_OK);
  EXPECT_EQ(size, 32);
  DWORD kind = 0;
  events->GetEventKind(&kind);
  EXPECT_EQ(kind, 0x12340007u);
  unsigned char buf[3 * 32];
  ULONG count = 0;
  LONG reached = 0;
  EXPECT_EQ(events->Next(sizeof buf, 250, buf, &count, &reached), S_OK);
  EXPECT_EQ(count, 2u);  // records at 100 and 200 lie before 250
  EXPECT_EQ(reached, 250);
  LONG index = -1, skipped = 0;
  events->GetIndex(&index);
  EXPECT_EQ(index, 2);
  EXPECT_EQ(events->Skip(-2, &skipped), S_OK);
  EXPECT_EQ(skipped, -2);
  events->GetIndex(&index);
  EXPECT_EQ(index, 0);
  EXPECT_EQ(Entries("skip BPAlignV -2").size(), 1u);
  // The stub's other face is not there: the evaluator's says so.
  auto objects = quellmar::QueryAs<IEnumEventObjectEx>(e.get());
  CalcEventObjectRecord rec{};
  EXPECT_EQ(objects->Next(1, CALC_NO_LIMIT, &rec, &count, &reached), E_NOTIMPL);
  EXPECT_EQ(count, 0u);
  e->EndRecord();

  // An event-object function outermost: the event-object face forwards.
  auto avg = NewEvaluator();
  ASSERT_EQ(Prepare(avg.get(), kAverage), S_OK);
  ASSERT_EQ(Begin(avg.get(), 0), S_OK);
  auto objs = quellmar::QueryAs<IEnumEventObjectEx>(avg.get());
  CalcEventObjectRecord recs[4] = {};
  EXPECT_EQ(objs->Skip(3, &skipped), S_OK);
  EXPECT_EQ(skipped, 3);
  EXPECT_EQ(objs->Next(4, CALC_NO_LIMIT, recs, &count, &reached), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(recs[0].position, 400);
  objs->GetIndex(&index);
  EXPECT_EQ(index, 5);
  EXPECT_EQ(objs->Skip(-1, &skipped), S_OK);
  objs->GetIndex(&index);
  EXPECT_EQ(index, 4);
  DWORD type = 0;
  avg->GetTypeId(&type);
  EXPECT_EQ(type, CALC_TYPE_EVENTS);
  avg->EndRecord();
}

TEST_F(EngineTest, RefusesTextsThatDoNotParseOrBindWithTheirPosition) {
  struct Case {
    std::wstring text;
    long position;
    const wchar_t* says;
  } cases[] = {
      {L"", 0, L"empty"},
      {L"BPAlignV(Ch1, BPRegion(Ch1, PeakCyc(Ch1, 20), 0, 0, 0, 1)", 8, L"not closed"},
      {L"Nope(Ch1)", 0, L"unknown function Nope"},
      {L"BPAlignV(Ch1)", 0, L"needs 2 inputs"},
      {L"BPRegion(Ch1, PeakCyc(Ch1,20), 0,0,0,1, 7)", 40, L"at most 6 arguments"},
      {L"BPRegion(PeakCyc(Ch1,20), Ch1, 0,0,0,1)", 9, L"input 1 of BPRegion (SourceChannel) does not take events"},
      {L"BPRegion(Ch1, Ch1, 0,0,0,1)", 14, L"(EventSourceChannel) does not take sample data"},
      {L"BPRegion(Ch1, 5, 0,0,0,1)", 14, L"must be a channel or a function"},
      {L"BPRegion(Ch1, PeakCyc(Ch1,20), Ch1, 0,0,1)", 31, L"argument 3 of BPRegion (Start (record)) must be a number"},
      {L"BPRegion(Ch1, PeakCyc(Ch1, -5), 0,0,0,1)", 14, L"PeakCyc does not accept the parameters \"-5\""},
      {L"2 * BPRegion(Ch1, PeakCyc(Ch1,20), 0,0,0,1)", 4, L"gives events"},
      {L"PeakCyc(Ch1, 20) + 1", 0, L"gives events"},
      {L"sin(Ch1, 2)", 0, L"takes 1 argument"},
      {L"PeakCyc(PeakCyc(Ch1,1),1)", 8, L"input 1 of PeakCyc (Source) does not take events"},
      {L"EventInterp(Ch1)", 12, L"input 1 of EventInterp (Events) does not take sample data"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.text));
    auto e = NewEvaluator();
    EXPECT_EQ(Prepare(e.get(), c.text), E_INVALIDARG);
    Evaluator* ev = Evaluator::From(e.get());
    ASSERT_TRUE(ev);
    EXPECT_EQ(ev->error_position(), c.position) << quellmar::Narrow(ev->error());
    EXPECT_NE(ev->error().find(c.says), std::wstring::npos) << quellmar::Narrow(ev->error());
    EXPECT_EQ(ev->error().rfind(L"column " + std::to_wstring(c.position + 1) + L": ", 0), 0u);
    // Nothing stays made, and a record cannot begin.
    EXPECT_EQ(LiveStubs().load(), 0);
    EXPECT_TRUE(FAILED(Begin(e.get(), 0)));
  }
}

TEST_F(EngineTest, TheServiceIsFoundByItsIdAndMakesEvaluators) {
  auto* registry = static_cast<IZELClassRegistry*>(&fw());
  DWORD id = ZELMakeId(fw().IdOf(ZEL_CALC_SERVICE_GUID), ZEL_CALC_SERVICE_SUBID);
  Ref<ICalcEnumClass2> cls;
  ASSERT_EQ(registry->GetService(id, iid_of<ICalcEnumClass2>::value, reinterpret_cast<void**>(cls.Out())), S_OK);
  Ref<IUnknown> agg;
  IUnknown* outer = doc();
  EXPECT_EQ(cls->CreateAggregatedEnum(outer, doc(), agg.Out()), CLASS_E_NOAGGREGATION);
  EXPECT_FALSE(agg);
  ASSERT_EQ(cls->CreateAggregatedEnum(nullptr, doc(), agg.Out()), S_OK);
  auto e = agg.As<ICalcEnum>();
  ASSERT_TRUE(e);
  ICalcEnumClass2* back = nullptr;
  e->GetFunctionClass(&back);
  EXPECT_EQ(back, cls.get());
  back->Release();
  ASSERT_EQ(Prepare(e.get(), L"Ch1"), S_OK);
  IORVString* text = nullptr;
  e->GetNumericParams(&text);
  EXPECT_EQ(quellmar::TakeString(text), L"Ch1");
  Ref<IUnknown> extended;
  EXPECT_EQ(cls->CreateEnumExtended(nullptr, doc(), 0, 0, 0, 0, extended.Out()), E_NOTIMPL);
}

}  // namespace
