// BPRegion: which events of which records pass, its numeric parameters, the cache erasing on a
// region change, and the function evaluated by the host's engine from an expression text.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

#include "analysis/coord/bpcoordinator.h"
#include "analysis/region/bpregion.h"
#include "tests/analysis/fixture.h"

namespace anatest {
namespace {

using BPEnums::BPCoordinator;
using BPEnums::CacheKind;

// Feeds BPRegion events from a fake source and checks which ones come out, how its parameters are
// rounded and what the stream answers at each limit. A run creates the enumerator and sets its
// parameter text, passes the source as the second input of BeginRecord, reads through the
// IEnumEventEx face and closes with EndRecord. The sources report to one shared log, whose live
// count has to be 0 once the enumerators are gone. Further tests mark cache entries through the
// document's coordinator and compare BPRegion with PeakCyc inside the host's engine.
struct MarkEntry {
  bool filled = false;
  // Lowering the mark is how an erased record shows: the test raises it in every entry and then
  // looks for entries where it is down again.
  void Reset() noexcept { filled = false; }
};
struct MarkCache : BPEnums::PerRecordCache<MarkEntry> {};

// The cast keeps one byte per character, which is enough for the digits and blanks of a parameter
// text. Copying ends at the first null character.
std::string Narrow(IORVString* s) {
  ORV::String t;
  t.AssignFrom(s);
  std::string out;
  for (const WCHAR* p = t.c_str(); *p; ++p) out += static_cast<char>(*p);
  return out;
}

class BPRegionTest : public HostTest {
 protected:
  // A recording of `records` records of `length` samples each.
  quellmar::RecordingDocument* Doc(int records, int length = 30000) {
    std::vector<std::vector<std::vector<float>>> r;
    // The nesting is record, channel, sample, so each record gets a single channel of zeros.
    for (int i = 0; i < records; ++i) r.push_back({std::vector<float>(static_cast<size_t>(length), 0.0f)});
    return MakeDocument(std::move(r));
  }
  // EXPECT is used because a function that returns a value cannot contain gtest's ASSERT. Even an
  // empty text has to be accepted here with S_OK and the numeric flag.
  Ref<ICalcEnum> Make(IUnknown* doc, const std::wstring& params) {
    Ref<ICalcEnum> e;
    EXPECT_EQ(BPEnums::BPRegionClass()->CreateEnum(doc, e.Out()), S_OK);
    DWORD flags = 0;
    EXPECT_EQ(e->SetNumericParams(quellmar::HostString(params).get(), &flags), S_OK);
    EXPECT_EQ(flags, CALC_PARAMS_NUMERIC);
    return e;
  }
  // The positions BPRegion passes in `record` of events at 0, 50, 100, ... 29950.
  std::vector<LONG> Passed(ICalcEnum* e, LONG record) {
    std::vector<CalcEvent> events;
    for (LONG p = 0; p < 30000; p += 50) events.push_back(Ev(p, 1.0));
    auto* src = FakeEvents::Plain(events, &log_);
    // The events travel in slot 1, matching the expression BPRegion(Ch1, events, ...), where they
    // are the second argument. Slot 0 may stay null.
    IUnknown* inputs[2] = {nullptr, static_cast<IEnumEventEx*>(src)};
    EXPECT_EQ(e->BeginRecord(record, 2, inputs, nullptr, 0.001, 0), S_OK);
    // This gives up the test's own reference before any event is read, so the enumerator must have
    // taken one in BeginRecord.
    src->Release();
    auto face = quellmar::QueryAs<IEnumEventEx>(e);
    std::vector<LONG> out;
    for (const CalcEvent& ev : ReadAll<CalcEvent>(face.get(), CALC_NO_LIMIT, 7)) out.push_back(ev.position);
    EXPECT_EQ(e->EndRecord(), S_OK);
    return out;
  }
  static std::vector<LONG> Every50(LONG from, LONG to) {
    std::vector<LONG> v;
    // The start is rounded up to the next multiple of 50 and `to` is exclusive: from 2 gives 51 /
    // 50 * 50 = 50, while from 500 stays 500.
    for (LONG p = (from + 49) / 50 * 50; p < to; p += 50) v.push_back(p);
    return v;
  }
  SourceLog log_;
};

// One enumerator is taken through all six records in turn, so its region has to survive EndRecord.
TEST_F(BPRegionTest, WhichEventsPass) {
  auto* doc = Doc(6);
  struct Case {
    const wchar_t* params;
    std::vector<std::vector<LONG>> perRecord;  // records 0 to 5
  };
  const std::vector<LONG> all = Every50(0, 30000), none;
  // Start and end samples count only in their own records. "2 500 4 100" passes 500 onwards in
  // record 2, all of record 3, and 0 and 50 in record 4. A negative start passes nothing in that
  // record ("1 -1 2 1000" begins with record 2) and a negative end sets no limit. "0 2.4 0 200.5"
  // becomes 2 to 201 with the end exclusive, so the event at 200 still passes; an end of 200 would
  // drop it.
  const Case cases[] = {
      {L"0 0 0 26123", {Every50(0, 26123), none, none, none, none, none}},
      {L"2 500 4 100", {none, none, Every50(500, 30000), all, Every50(0, 100), none}},
      {L"1 0 -1 -1", {none, all, all, all, all, all}},
      {L"1 0 3 -5", {none, all, all, all, none, none}},
      {L"1 -1 2 1000", {none, none, Every50(0, 1000), none, none, none}},
      {L"-1 0 4 1000", {none, none, none, none, none, none}},
      {L"0 2.4 0 200.5", {Every50(2, 201), none, none, none, none, none}},
      {L"", {none, none, none, none, none, none}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.params, c.params + wcslen(c.params)));
    auto e = Make(Unk(doc), c.params);
    for (LONG r = 0; r < 6; ++r) EXPECT_EQ(Passed(e.get(), r), c.perRecord[static_cast<size_t>(r)]) << "record " << r;
  }
  EXPECT_EQ(log_.live, 0);
}

TEST_F(BPRegionTest, NumericParameters) {
  auto* doc = Doc(1);
  auto e = Make(Unk(doc), L"0 0 0 26123");
  Ref<IORVString> text;
  ASSERT_EQ(e->GetNumericParams(text.Out()), S_OK);
  EXPECT_EQ(Narrow(text.get()), "0 0 0 26123") << "separated by blanks, so that it parses back";
  auto again = Make(Unk(doc), L"0 0 0 26123");
  DWORD flags = 0;
  ASSERT_EQ(again->SetNumericParams(text.get(), &flags), S_OK);
  // The cast is valid because Make creates the object from BPRegionClass; it gives access to the
  // parsed values, which ICalcEnum does not offer in this test.
  auto* r = static_cast<BPEnums::BPRegion*>(again.get());
  EXPECT_EQ(r->startRecord(), 0);
  EXPECT_EQ(r->startSample(), 0);
  EXPECT_EQ(r->endRecord(), 0);
  EXPECT_EQ(r->endSample(), 26123);

  // Rounding and the "none" of negative numbers.
  auto rounded = Make(Unk(doc), L"2.5 2.4 -3 -0.1");
  auto* g = static_cast<BPEnums::BPRegion*>(rounded.get());
  // A half rounds up, so 2.5 gives 3 while 2.4 gives 2. The sign counts before rounding: -0.1 has
  // to mean "no limit" and not sample 0.
  EXPECT_EQ(g->startRecord(), 3);
  EXPECT_EQ(g->startSample(), 2);
  EXPECT_EQ(g->endRecord(), CALC_NO_LIMIT);
  EXPECT_EQ(g->endSample(), CALC_NO_LIMIT);
  ASSERT_EQ(rounded->GetNumericParams(text.Out()), S_OK);
  EXPECT_EQ(Narrow(text.get()), "3 2 2147483647 2147483647");
  // 1e12 does not fit a LONG, and a NaN fails every comparison, so a plain test for negative
  // numbers would let both through to an undefined conversion.
  EXPECT_EQ(BPEnums::BPRegion::RegionValue(1e12), CALC_NO_LIMIT);
  EXPECT_EQ(BPEnums::BPRegion::RegionValue(std::nan("")), CALC_NO_LIMIT);
}

TEST_F(BPRegionTest, StreamAnswers) {
  auto* doc = Doc(1);
  auto e = Make(Unk(doc), L"0 500 0 2000");
  // The region covers samples 500 to 1999, so the events at 100 and 2500 lie outside it, one on
  // each side, and those at 600 and 1500 inside.
  std::vector<CalcEvent> events{Ev(100, 1), Ev(600, 2), Ev(1500, 3), Ev(2500, 4)};
  auto* src = FakeEvents::Plain(events, &log_);
  IUnknown* inputs[2] = {nullptr, static_cast<IEnumEventEx*>(src)};
  ASSERT_EQ(e->BeginRecord(0, 2, inputs, nullptr, 0.002, 0), S_OK);
  src->Release();
  auto face = e.As<IEnumEventEx>();
  CalcEvent buf[4];
  // The count starts at 9 so that a call which forgets to write it is noticed.
  ULONG n = 9;
  LONG reached = 0;
  // Nothing can lie in the region before 400.
  EXPECT_EQ(face->Next(sizeof buf, 400, buf, &n, &reached), S_OK);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(reached, 400);
  // Next takes the buffer size in bytes and an exclusive end position. There is room for four
  // events, but the end of 1000 holds back the one at 1500 for the next call.
  EXPECT_EQ(face->Next(sizeof buf, 1000, buf, &n, &reached), S_OK);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(buf[0].position, 600);
  EXPECT_EQ(buf[0].value, 2.0);
  EXPECT_EQ(reached, 1000);
  // The call that hands out the region's last event reports the region's end with it.
  EXPECT_EQ(face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_FALSE);
  ASSERT_EQ(n, 1u);
  EXPECT_EQ(buf[0].position, 1500);
  EXPECT_EQ(reached, CALC_NO_LIMIT);
  EXPECT_EQ(face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_FALSE) << "the region is done";
  EXPECT_EQ(n, 0u);

  LONG size = 0;
  DWORD kind = 1;
  EXPECT_EQ(face->GetRecordSize(&size), S_OK);
  EXPECT_EQ(size, 16);
  EXPECT_EQ(face->GetEventKind(&kind), S_OK);
  EXPECT_EQ(kind, 0u);
  // Both outputs start at 5 to prove that the unsupported calls still write 0 before answering
  // E_NOTIMPL.
  LONG skipped = 5, index = 5;
  EXPECT_EQ(face->Skip(1, &skipped), E_NOTIMPL);
  EXPECT_EQ(skipped, 0);
  EXPECT_EQ(face->GetIndex(&index), E_NOTIMPL);
  EXPECT_EQ(index, 0);
  DWORD flags = 1;
  EXPECT_EQ(e->GetParamFlags(0, 0, 2, &flags), S_OK);
  EXPECT_EQ(flags, 0x40000000u);
  EXPECT_EQ(e->GetParamFlags(0, 0, 0, &flags), S_OK);
  EXPECT_EQ(flags, 0u);
  EXPECT_EQ(e->ReservedQuery1(), S_FALSE);
  EXPECT_EQ(e->ReservedQuery2(), S_FALSE);
  EXPECT_EQ(e->GetOutputFlags(&flags), S_OK);
  EXPECT_EQ(flags, 0x20000000u);
  DWORD type = 0;
  EXPECT_EQ(e->GetTypeId(&type), S_OK);
  EXPECT_EQ(type, 0x801B0002u);
  double interval = 0;
  Ref<IZELUnit> unit;
  EXPECT_EQ(e->GetOutputUnits(&interval, unit.Out()), S_OK);
  // This is the sample interval handed to BeginRecord above, so the answer depends on the record
  // being open.
  EXPECT_EQ(interval, 0.002);
  EXPECT_TRUE(unit);

  // Seeking: the window is narrowed to the region.
  EXPECT_EQ(face->Seek(FALSE, 0, 0, CALC_NO_LIMIT), S_OK);
  EXPECT_EQ(face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_FALSE);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(buf[0].position, 600);
  // The window 2100 to 4000 begins after the region's end at 2000, so nothing is left after
  // narrowing.
  EXPECT_EQ(face->Seek(FALSE, 3000, 2100, 4000), S_FALSE) << "the window misses the region";
  EXPECT_EQ(e->EndRecord(), S_OK);
}

// A source that fails part way (with nothing handed out, at every call from then on): the
// events before it pass, then the region answers the failure instead of "nothing yet".
// A source that ends inside the region: the call that hands out its last events answers
// S_FALSE with them, and so does every call after it.
TEST_F(BPRegionTest, ASourceEndingInsideTheRegionEndsTheCallThatHandsOutItsLastEvents) {
  auto* doc = Doc(1);
  // The region runs on to 20000, far beyond the last event at 600, so the S_FALSE below comes from
  // the source's end and not from the region's.
  auto e = Make(Unk(doc), L"0 0 0 20000");
  auto* src = FakeEvents::Plain({Ev(100, 1), Ev(600, 2)}, &log_);
  IUnknown* inputs[2] = {nullptr, static_cast<IEnumEventEx*>(src)};
  ASSERT_EQ(e->BeginRecord(0, 2, inputs, nullptr, 0.001, 0), S_OK);
  src->Release();
  auto face = e.As<IEnumEventEx>();
  CalcEvent buf[4];
  ULONG n = 0;
  LONG reached = 0;
  EXPECT_EQ(face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_FALSE);
  ASSERT_EQ(n, 2u);
  EXPECT_EQ(buf[1].position, 600);
  EXPECT_EQ(face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_FALSE);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(e->EndRecord(), S_OK);
}

TEST_F(BPRegionTest, ASourceFailurePassesOnAfterTheEventsBeforeIt) {
  auto* doc = Doc(1);
  // Without an end limit, the failure alone can stop the reading.
  auto e = Make(Unk(doc), L"0 0 -1 -1");
  std::vector<CalcEvent> events;
  for (LONG p = 0; p < 1000; p += 50) events.push_back(Ev(p, 1.0));
  auto* src = FakeEvents::Plain(events, &log_);
  // Of the 20 events from 0 to 950, the first five (0 to 200) are handed out before the source
  // starts to fail.
  src->failFrom = 5;
  IUnknown* inputs[2] = {nullptr, static_cast<IEnumEventEx*>(src)};
  ASSERT_EQ(e->BeginRecord(0, 2, inputs, nullptr, 0.001, 0), S_OK);
  src->Release();
  auto face = e.As<IEnumEventEx>();
  std::vector<LONG> got;
  HRESULT hr = S_OK;
  // The limit of 50 calls ends the test even if the region kept answering S_OK with no events.
  for (int i = 0; i < 50 && hr == S_OK; ++i) {
    CalcEvent buf[3];
    ULONG n = 0;
    LONG reached = 0;
    hr = face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached);
    // Events are collected before the result is looked at, so those delivered along with a failure
    // count too. With three per call, the five events do not fill the second buffer.
    for (ULONG k = 0; k < n; ++k) got.push_back(buf[k].position);
  }
  EXPECT_EQ(hr, E_OUTOFMEMORY);
  EXPECT_EQ(got, (std::vector<LONG>{0, 50, 100, 150, 200}));
  CalcEvent one{};
  ULONG n = 9;
  LONG reached = 0;
  EXPECT_EQ(face->Next(sizeof one, CALC_NO_LIMIT, &one, &n, &reached), E_OUTOFMEMORY);
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(e->EndRecord(), S_OK);
  // The face also holds a reference to the enumerator, so both must go before the log can show
  // that the source was released.
  face.Reset();
  e.Reset();
  EXPECT_EQ(log_.live, 0);
}

TEST_F(BPRegionTest, CloneReadsAClone) {
  auto* doc = Doc(1);
  auto e = Make(Unk(doc), L"0 0 0 5000");
  std::vector<CalcEvent> events;
  for (LONG p = 100; p < 6000; p += 100) events.push_back(Ev(p, p));
  auto* src = FakeEvents::Plain(events, &log_);
  IUnknown* inputs[2] = {nullptr, static_cast<IEnumEventEx*>(src)};
  ASSERT_EQ(e->BeginRecord(0, 2, inputs, nullptr, 0.001, 0), S_OK);
  src->Release();
  auto face = e.As<IEnumEventEx>();
  CalcEvent buf[3];
  ULONG n = 0;
  LONG reached = 0;
  ASSERT_EQ(face->Next(sizeof buf, CALC_NO_LIMIT, buf, &n, &reached), S_OK);
  ASSERT_EQ(n, 3u);
  Ref<IEnumEventEx> copy;
  ASSERT_EQ(face->Clone(copy.Out()), S_OK);
  const auto rest = ReadAll<CalcEvent>(face.get());
  // The original is read to its end first. If the two shared one reading position, the copy would
  // have nothing left.
  const auto restOfCopy = ReadAll<CalcEvent>(copy.get());
  // Events lie at 100, 200, ... 4900 below the exclusive end of 5000, which makes 49, and three
  // were read before cloning.
  ASSERT_EQ(rest.size(), 46u);
  ASSERT_EQ(restOfCopy.size(), rest.size());
  for (size_t i = 0; i < rest.size(); ++i) EXPECT_EQ(restOfCopy[i].position, rest[i].position);
  e->EndRecord();
  copy.Reset();
  face.Reset();
  e.Reset();
  EXPECT_EQ(log_.live, 0);
}

TEST_F(BPRegionTest, ARegionChangeErasesTheChangedRecords) {
  // Record 0 holds 26123 samples.
  auto* doc = MakeDocument({{std::vector<float>(26123)}, {std::vector<float>(100)}, {std::vector<float>(100)},
                            {std::vector<float>(100)}, {std::vector<float>(100)}, {std::vector<float>(200)}});
  BPCoordinator* c = BPEnums::GetBPCoordinator(Unk(doc));
  ASSERT_NE(c, nullptr);
  auto fill = [&] {
    // Touch is called for every record in all three caches, so each later Find has an entry to
    // look at.
    for (CacheKind k : {CacheKind::Align, CacheKind::Average, CacheKind::Analysis})
      for (LONG r = 0; r < 6; ++r) c->Cache<MarkCache>(k).Touch(r).filled = true;
  };
  auto erased = [&](CacheKind k) {
    std::set<LONG> s;
    // The result of Find is used without a null check: erasing a record has to reset its entry,
    // not remove it.
    for (LONG r = 0; r < 6; ++r)
      if (!c->Cache<MarkCache>(k).Find(r)->filled) s.insert(r);
    return s;
  };
  // A change of region takes effect without any events, so both inputs are null and only record 0
  // is opened, whichever records are to be erased.
  auto begin = [&](const std::wstring& params) {
    auto e = Make(Unk(doc), params);
    IUnknown* inputs[2] = {nullptr, nullptr};
    EXPECT_EQ(e->BeginRecord(0, 2, inputs, nullptr, 0.001, 0), S_OK);
    e->EndRecord();
  };
  struct Case {
    BPEnums::StoredRegion stored;  // start sample, start record, end sample, end record
    const wchar_t* params;          // start record, start sample, end record, end sample
    std::set<LONG> erased;
  };
  // Only records whose covered part differs are erased. In the first case record 0 was already
  // covered to its last sample, 26122, so moving the end to record 2 adds records 1 and 2 only.
  // With "2 10 5 100" record 2 loses samples 0 to 9 and goes as well. With "0 0 3 50" the end
  // moves back from record 5, which changes 3, 4 and 5.
  const Case cases[] = {
      // The earlier end lay exactly at the end of record 0.
      {{0, 0, 26123, 0}, L"0 0 2 100", {1, 2}},
      // The later start lies at sample 0 of record 2, which stays cached.
      {{0, 0, 100, 5}, L"2 0 5 100", {0, 1}},
      {{0, 0, 100, 5}, L"2 10 5 100", {0, 1, 2}},
      {{0, 0, 100, 5}, L"0 0 3 50", {3, 4, 5}},
      {{0, 0, 100, 5}, L"0 0 5 100", {}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(std::string(k.params, k.params + wcslen(k.params)));
    // The earlier region is written straight into the coordinator, and the marks are raised after
    // it, so that what is found erased is the work of begin.
    c->region = k.stored;
    fill();
    begin(k.params);
    for (CacheKind kind : {CacheKind::Align, CacheKind::Average, CacheKind::Analysis}) EXPECT_EQ(erased(kind), k.erased);
    // The coordinator now holds this region: a second BPRegion with it erases nothing.
    fill();
    // Make builds a new enumerator here, so the comparison has to rest on the region kept in the
    // coordinator, not on the enumerator's own memory.
    begin(k.params);
    EXPECT_EQ(erased(CacheKind::Align), std::set<LONG>());
  }
}

// The engine evaluates the module's own function from an expression text.
class BPRegionByEngine : public HostTest {};

TEST_F(BPRegionByEngine, PassesExactlyThePeaksOfTheRegion) {
  // The class must be registered before Evaluate, since the expression refers to BPRegion by name.
  ASSERT_EQ(fw().RegisterClassObject(BPEnums::BPRegionClass()), S_OK);
  // Ch1 = 5 sin(10 t) at 1 kHz: record 0 of 30000 samples, record 1 of 5000.
  auto sine = [](int n) {
    std::vector<float> v(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) v[static_cast<size_t>(i)] = static_cast<float>(5.0 * std::sin(10.0 * i * 0.001));
    return v;
  };
  auto* doc = MakeDocument({{sine(30000)}, {sine(5000)}});
  auto region = Evaluate(doc, L"BPRegion(Ch1, PeakCyc(Ch1,0.5),0,0,0,26123)");
  auto peaks = Evaluate(doc, L"PeakCyc(Ch1,0.5)");
  ASSERT_TRUE(region && peaks);
  for (LONG record : {0, 1}) {
    SCOPED_TRACE(record);
    // No inputs are passed, unlike in the tests above: the evaluated expression supplies its own
    // channel and events.
    ASSERT_EQ(region->BeginRecord(record, 0, nullptr, nullptr, 0.001, 0), S_OK);
    ASSERT_EQ(peaks->BeginRecord(record, 0, nullptr, nullptr, 0.001, 0), S_OK);
    const auto got = ReadAll<CalcEvent>(region.As<IEnumEventEx>().get());
    const auto all = ReadAll<CalcEvent>(peaks.As<IEnumEventEx>().get());
    std::vector<CalcEvent> want;
    if (record == 0)
      for (const CalcEvent& e : all)
        if (e.position < 26123) want.push_back(e);
    // In record 1 the expected list is empty. Without this check the test would also pass if
    // PeakCyc found no peaks there at all.
    ASSERT_FALSE(all.empty());
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      EXPECT_EQ(got[i].position, want[i].position);
      EXPECT_EQ(got[i].fraction, want[i].fraction);
      EXPECT_EQ(got[i].value, want[i].value);
    }
    if (record == 0) {
      // The sine's period is 2 pi / 10 s, about 628.3 samples, with its first maximum near 157.
      // The 42nd lies near 25918 and the 43rd near 26546, beyond the region.
      EXPECT_EQ(got.size(), 42u) << "the peaks of samples 0 to 26122";
      EXPECT_GT(all.size(), got.size());
    }
    region->EndRecord();
    peaks->EndRecord();
  }
}

}  // namespace
}  // namespace anatest
