// The dynamic comment generator: interval sets, the generator's answers to the host, and
// BPComment placing comments in a host recording that stay consistent when records change.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/comments/comment_enum.h"
#include "analysis/comments/comment_generator.h"
#include "foundation/bitset/bitset.h"
#include "foundation/orvstring.h"
#include "host.h"
#include "recording/recording_document.h"

namespace {

using Pressora::Comments::BPCoordinator;
using Pressora::Comments::CommentEnum;
using Pressora::Comments::IntervalSet;
using Pairs = std::vector<IntervalSet::Pair>;

// Adds the pairs one at a time through the same Insert that the tests examine, so a starting set
// keeps the listed shape only if its pairs neither overlap nor touch. The starting sets used here,
// such as {10, 30} with {40, 50}, meet that.
IntervalSet Make(const Pairs& pairs) {
  IntervalSet s;
  for (auto& p : pairs) s.Insert(p.first, p.second);
  return s;
}

TEST(IntervalSet, InsertMergesIntoTheFirstOverlapOnly) {
  struct Case {
    Pairs before;
    IntervalSet::Pair inserted;
    Pairs after;
  };
  // The third row shows the limit of merging. {25, 45} meets both pairs but only widens the first,
  // giving {10, 45} beside an untouched {40, 50}, so stored pairs may overlap afterwards. The
  // fourth row shows that a pair inserted late still ends up in order of its start.
  const Case cases[] = {
      {{}, {10, 20}, {{10, 20}}},
      {{{10, 20}}, {15, 30}, {{10, 30}}},
      {{{10, 30}, {40, 50}}, {25, 45}, {{10, 45}, {40, 50}}},
      {{{40, 50}}, {10, 20}, {{10, 20}, {40, 50}}},
      {{{10, 20}}, {30, 40}, {{10, 20}, {30, 40}}},
      {{{10, 20}}, {20, 25}, {{10, 25}}},  // touching pairs overlap
  };
  for (const Case& c : cases) {
    IntervalSet s = Make(c.before);
    s.Insert(c.inserted.first, c.inserted.second);
    EXPECT_EQ(s.Pairs(), c.after);
  }
}

TEST(IntervalSet, PointAndRangeTests) {
  // The pair is half-open: 10 is taken, 29 is the last taken point and 30 is free. Covers reads
  // its upper bound the same way, so (12, 30) lies inside while (12, 31) would need point 30 too.
  const IntervalSet s = Make({{10, 30}});
  EXPECT_TRUE(s.Taken(10));
  EXPECT_TRUE(s.Taken(29));
  EXPECT_FALSE(s.Taken(30));
  EXPECT_FALSE(s.Taken(9));
  EXPECT_TRUE(s.Covers(12, 30));
  EXPECT_FALSE(s.Covers(12, 31));
  EXPECT_FALSE(s.Covers(5, 20));
  EXPECT_FALSE(IntervalSet{}.Taken(0));
}

// A plain event source over 16-byte events; each Next hands out the next batch with its result.
class BatchSource final : public IEnumEventEx {
 public:
  struct Batch {
    std::vector<LONG> positions;
    HRESULT result;
  };
  std::vector<Batch> batches;
  size_t next = 0;
  // Starts at one for the test's own hold. Release only counts down and deletes nothing, which
  // lets the tests keep a source on the stack and pass its address as an input.
  ULONG refs = 1;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == iid_of<IUnknown>::value || iid == iid_of<IEnumEventEx>::value) {
      *out = static_cast<IEnumEventEx*>(this);
      ++refs;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  // Count and reached are written before anything else, so a call after the last batch still
  // leaves a defined, empty result with S_FALSE. A batch is used up by the call that returns it;
  // setting next back to 0 replays the list.
  HRESULT STDMETHODCALLTYPE Next(LONG bytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override {
    *count = 0;
    *reached = end;
    if (next >= batches.size()) return S_FALSE;
    const Batch& b = batches[next++];
    for (LONG p : b.positions) {
      // Checks that one more whole event fits before copying it. With a buffer of 8 events (128
      // bytes) a ninth would need 144, so the loop stops there; the events left over are lost,
      // because the batch index has already moved on.
      if (static_cast<LONG>((*count + 1) * sizeof(CalcEvent)) > bytes) break;
      CalcEvent e{p, 0.0f, 100.0};
      std::memcpy(static_cast<char*>(buffer) + *count * sizeof(CalcEvent), &e, sizeof e);
      ++*count;
    }
    return b.result;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override {
    *bytes = sizeof(CalcEvent);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* s) noexcept override {
    *s = CalcScaling{1, 1, 0.0};
    return S_OK;
  }
};

class CommentsTest : public ::testing::Test {
 protected:
  // The order matters: the host must have started before its framework can be given to the
  // document, and both channels exist before the records that carry one sample vector for each.
  // With 5000 samples in each record, all the event positions used below fall inside the data.
  void SetUp() override {
    host_.SetOutput([](const std::string&) {});
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Test recording");
    for (int c = 0; c < 2; ++c) {
      quellmar::ChannelSpec spec;
      spec.title = L"Ch" + std::to_wstring(c + 1);
      spec.unit = L"mmHg";
      doc_->AddChannel(spec);
    }
    for (int r = 0; r < 3; ++r) {
      quellmar::RecordSpec spec;
      spec.sample_interval_s = 0.001;
      spec.channels = {std::vector<float>(5000, 1.0f), std::vector<float>(5000, 2.0f)};
      doc_->AppendRecord(std::move(spec));
    }
  }
  // The document is closed and its reference dropped before the host shuts down, and each finding
  // that Shutdown returns is turned into a failure of the test that has just run.
  void TearDown() override {
    doc_->Close();
    doc_ = nullptr;
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  IUnknown* Doc() { return static_cast<IKymarDocument*>(doc_.get()); }
  // Returns an enumerator that already has its parameters, which is what gives it a generator. The
  // caller owns it: each test that calls this ends with one Release through ICalcEnum.
  CommentEnum* NewEnum(const wchar_t* params) {
    auto* e = new CommentEnum(Pressora::Comments::CommentEnumClass(), Doc());
    DWORD flags = 0;
    ORV::String text = ORV::String::StringFromWString(params);
    EXPECT_EQ(e->SetNumericParams(text.Rep(), &flags), S_OK);
    EXPECT_EQ(flags, 0x40000000u);
    return e;
  }
  // Runs one pass of `e` over `source` in `record` until the source ends.
  void Pass(CommentEnum* e, BatchSource& source, LONG record) {
    IUnknown* inputs[1] = {&source};
    ASSERT_EQ(e->BeginRecord(record, 1, inputs, nullptr, 0.001, 0), S_OK);
    CalcEvent buf[16];
    ULONG count = 0;
    LONG reached = 0;
    // The body is empty because the comments are placed as a side effect of Next. The limit of 20
    // calls keeps an enumerator that never stops answering S_OK from hanging the test.
    for (int i = 0; i < 20 && e->Next(sizeof buf, INT_MAX, buf, &count, &reached) == S_OK; ++i) {
    }
    e->Next(sizeof buf, INT_MAX, buf, &count, &reached);  // the empty call after the end
    e->EndRecord();
  }
  // (record, sample) of the generated comments in channel `channel`.
  std::vector<std::pair<LONG, LONG>> Generated(LONG channel) {
    // Picks out the generated comments by their owner id, so comments of another owner would not
    // count. The order is the document's own, and the tests compare it with lists sorted by record
    // and then sample.
    std::vector<std::pair<LONG, LONG>> out;
    for (auto& c : doc_->Comments())
      if (c.owner == Pressora::Comments::GetDynamicCommentMessageId() && c.channel == channel)
        out.push_back({c.position.record, c.position.sample});
    return out;
  }
  quellmar::Host host_;
  quellmar::Ref<quellmar::RecordingDocument> doc_;
};

TEST_F(CommentsTest, ParametersReadAndWrittenBack) {
  // Channels are numbered from 1 in the text and from 0 in the getters: "2 1" gives generating
  // channel 1 and comment channel 0. Writing the parameters back must add the 1 again to return
  // the same text.
  CommentEnum* e = NewEnum(L"2 1");
  EXPECT_EQ(e->generatingChannel(), 1);
  EXPECT_EQ(e->commentChannel(), 0);
  EXPECT_EQ(e->mark(), -1);
  ASSERT_NE(e->generator(), nullptr);
  EXPECT_TRUE(e->generator()->active());
  EXPECT_EQ(e->generator(), Pressora::Comments::GetCommentCoordinator(Doc())) << "shared by the document";
  ORV::String text;
  EXPECT_EQ(e->GetNumericParams(ORV::StringOutParam(text)), S_OK);
  EXPECT_EQ(std::wstring(text.c_str()), L"2 1");
  DWORD flags = 0;
  e->GetOutputFlags(&flags);
  EXPECT_EQ(flags, 0x10000000u);
  static_cast<ICalcEnum*>(e)->Release();
}

TEST_F(CommentsTest, HeldBackBatchIsCommentedOnTheNextEmptyCallOnce) {
  CommentEnum* e = NewEnum(L"2 1");
  BatchSource source;
  // The result of each batch decides when its comments appear. The S_OK batch is commented during
  // the call that delivers it; the S_FALSE batch is passed on but its positions wait in heldBack.
  source.batches = {{{100, 200}, S_OK}, {{300, 400, 500}, S_FALSE}};
  IUnknown* inputs[1] = {&source};
  ASSERT_EQ(e->BeginRecord(0, 1, inputs, nullptr, 0.001, 0), S_OK);
  CalcEvent buf[8];
  ULONG count = 0;
  LONG reached = 0;
  EXPECT_EQ(e->Next(sizeof buf, INT_MAX, buf, &count, &reached), S_OK);
  EXPECT_EQ(count, 2u);
  EXPECT_EQ(buf[1].position, 200) << "events pass through unchanged";
  EXPECT_EQ(Generated(0).size(), 2u);
  EXPECT_EQ(e->Next(sizeof buf, INT_MAX, buf, &count, &reached), S_FALSE);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(Generated(0).size(), 2u) << "the final batch is held back";
  e->Next(sizeof buf, INT_MAX, buf, &count, &reached);
  EXPECT_EQ(count, 0u);
  using P = std::pair<LONG, LONG>;
  // Of the held positions 300, 400 and 500, the last gets no comment. The list is emptied all the
  // same, so a further empty call does not add 500 either and the count stays at four.
  EXPECT_EQ(Generated(0), (std::vector<P>{{0, 100}, {0, 200}, {0, 300}, {0, 400}}));
  EXPECT_TRUE(e->heldBack().empty());
  e->Next(sizeof buf, INT_MAX, buf, &count, &reached);
  EXPECT_EQ(Generated(0).size(), 4u) << "nothing is placed twice";
  // A new record does not inherit positions held back in the old one.
  source.batches = {{{700}, S_FALSE}};
  source.next = 0;
  ASSERT_EQ(e->BeginRecord(1, 1, inputs, nullptr, 0.001, 0), S_OK);
  e->Next(sizeof buf, INT_MAX, buf, &count, &reached);
  ASSERT_EQ(e->heldBack().size(), 1u);
  // No EndRecord comes between the two BeginRecord calls, so it is BeginRecord itself that must
  // drop the held position 700. Otherwise it could be commented in record 2, where no such event
  // was delivered.
  ASSERT_EQ(e->BeginRecord(2, 1, inputs, nullptr, 0.001, 0), S_OK);
  EXPECT_TRUE(e->heldBack().empty());
  e->EndRecord();
  static_cast<ICalcEnum*>(e)->Release();
}

TEST_F(CommentsTest, CommentsStayConsistentWhenRecordsChange) {
  CommentEnum* e = NewEnum(L"2 1");  // generated by channel 1 (0-based), placed in channel 0
  BatchSource source;
  source.batches = {{{100, 200, 300}, S_OK}};
  for (LONG r : {0, 1}) {
    source.next = 0;
    Pass(e, source, r);
  }
  using P = std::pair<LONG, LONG>;
  EXPECT_EQ(Generated(0), (std::vector<P>{{0, 100}, {0, 200}, {0, 300}, {1, 100}, {1, 200}, {1, 300}}));
  // A second pass over a commented record adds nothing.
  source.next = 0;
  // The same three events arrive again, but record 0 already has its commented range, so the total
  // stays at 3 + 3 = 6.
  Pass(e, source, 0);
  EXPECT_EQ(Generated(0).size(), 6u);

  // The generating channel's data in record 1 changes: its comments go, and the next pass
  // places them again (at the new events).
  doc_->SetSamples(1, 1, std::vector<float>(5000, 3.0f));
  EXPECT_EQ(Generated(0), (std::vector<P>{{0, 100}, {0, 200}, {0, 300}}));
  // Different positions are used on purpose: finding 150 and 250 in record 1 proves that its range
  // was cleared and filled from new events, not that old comments came back.
  source.batches = {{{150, 250}, S_OK}};
  source.next = 0;
  Pass(e, source, 1);
  EXPECT_EQ(Generated(0), (std::vector<P>{{0, 100}, {0, 200}, {0, 300}, {1, 150}, {1, 250}}));

  // Another channel's data changing leaves them.
  doc_->SetSamples(0, 0, std::vector<float>(5000, 3.0f));
  EXPECT_EQ(Generated(0).size(), 5u);

  // A record inserted in front: the commented ranges follow their records.
  BPCoordinator* g = e->generator();
  quellmar::RecordSpec spec;
  spec.sample_interval_s = 0.001;
  spec.channels = {std::vector<float>(5000, 1.0f), std::vector<float>(5000, 2.0f)};
  doc_->InsertRecord(0, std::move(spec));
  // Guards the indexing that follows. The commented records 0 and 1 have become 1 and 2, so three
  // sets are needed, the first of them empty for the new record.
  ASSERT_GE(g->sets().size(), 3u);
  EXPECT_TRUE(g->sets()[0].Empty());
  EXPECT_FALSE(g->sets()[1].Empty());
  EXPECT_FALSE(g->sets()[2].Empty());

  // The generating channel removed: all its comments go and the generator goes quiet.
  EXPECT_EQ(static_cast<IDynamicCommentGenerator*>(g)->OnGeneratorRemoved(-1, 1), S_OK);
  EXPECT_TRUE(Generated(0).empty());
  EXPECT_FALSE(g->active());
  static_cast<ICalcEnum*>(e)->Release();
}

TEST_F(CommentsTest, GeneratorAnswersTheHost) {
  CommentEnum* e = NewEnum(L"2 1");
  BPCoordinator* g = e->generator();
  // Fills the interval set directly, without a comment in the document, so the answers below
  // depend on the stored range [10, 30) of record 0 alone.
  g->Insert(0, 10, 30);
  auto* dyn = static_cast<IDynamicCommentGenerator*>(g);
  struct Case {
    LONG kind, channel, generator, record, low, high;
    HRESULT answer;
  };
  // Answer 1 means that the range is covered or that the question does not concern this generator;
  // 0 means that it is not covered. Kind 2 is matched by the generator number and kind 0 by the
  // comment channel. Record 7 has no set at all and counts as uncovered.
  const Case cases[] = {
      {2, 0, 1, 0, 12, 30, 1},   {2, 0, 1, 0, 12, 31, 0},  {2, 0, 1, 1, 12, 30, 0},  // generating channel
      {2, 0, 5, 0, 12, 31, 1},                                                       // another generator
      {0, -1, 1, 0, 12, 31, 1},  {0, 3, 1, 0, 12, 31, 1},                            // not its channel
      {0, 0, 1, 0, 12, 30, 1},   {0, 0, 1, 0, 12, 31, 0},  {0, 0, 1, 7, 12, 30, 0},
  };
  for (const Case& c : cases)
    EXPECT_EQ(dyn->QueryRange(c.kind, c.channel, c.generator, c.record, c.low, c.high), c.answer)
        << c.kind << " " << c.channel << " " << c.generator << " " << c.record << " " << c.high;

  // OnRecordsShifted: (2, 5) inserts three empty sets at 2; (5, 2) removes sets 2 to 4.
  g->Insert(3, 1, 2);
  ASSERT_EQ(g->sets().size(), 4u);
  auto* child = static_cast<IKymarDataChildData*>(g);
  // The range stored for record 3 moves up by the three new sets to index 6, and the opposite
  // shift brings it back to 3.
  child->OnRecordsShifted(0, 2, 5);
  ASSERT_EQ(g->sets().size(), 7u);
  EXPECT_TRUE(g->sets()[2].Empty() && g->sets()[3].Empty() && g->sets()[4].Empty());
  EXPECT_FALSE(g->sets()[6].Empty());
  child->OnRecordsShifted(0, 5, 2);
  ASSERT_EQ(g->sets().size(), 4u);
  EXPECT_FALSE(g->sets()[3].Empty());
  child->OnRecordsShifted(0, 9, 12);  // both past the sets
  EXPECT_EQ(g->sets().size(), 4u);

  // OnRecordsChanged2 with flag 0x10000000 changes nothing.
  child->OnRecordsChanged2(0, 0x10000000, 1, 0, 0, 0, 0, 4);
  EXPECT_FALSE(g->sets()[0].Empty());
  // The same generating channel without the flag, over records 0 up to but not including 1, does
  // clear the set, so the flag alone made the difference above.
  child->OnRecordsChanged2(0, 0, 1, 0, 0, 0, 0, 1);
  EXPECT_TRUE(g->sets()[0].Empty());

  // CollectGenerators adds the generating channel's bit for its comment channel.
  IORVBitset* set = nullptr;
  // Given a null pointer, the call makes the bitset and the test must release it. For channel 1,
  // which is not the comment channel, the pointer stays null and nothing is left to release.
  EXPECT_EQ(dyn->CollectGenerators(0, 0, &set), S_OK);
  ASSERT_NE(set, nullptr);
  EXPECT_TRUE(ORV::Bitset(set).Test(1));
  IORVBitset* other = nullptr;
  dyn->CollectGenerators(0, 1, &other);
  EXPECT_EQ(other, nullptr);
  set->Release();
  static_cast<ICalcEnum*>(e)->Release();
}

}  // namespace
