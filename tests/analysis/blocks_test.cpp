// The block readers over stand-in sources: blocks, pending positions, exhaustion, restarts,
// copies, moves of the channel reader inside and outside its block, and runs read against single steps.
#include <gtest/gtest.h>

#include <numeric>
#include <utility>
#include <vector>

#include "analysis/blocks/blockreaders.h"
#include "tests/analysis/fixture.h"

namespace anatest {
namespace {

using BPEnums::ChannelBlockReader;
using BPEnums::EventBlockBuffer;

// Positions are first, first + step and so on, so with the defaults Events(10) covers 100 to 1000
// and no event lies at 0.
std::vector<CalcEvent> Events(int n, LONG first = 100, LONG step = 100) {
  std::vector<CalcEvent> e;
  for (int i = 0; i < n; ++i) e.push_back(Ev(first + step * i, 10.0 * i));
  return e;
}

// Each sample's value is its own index, so a test can tell from the value alone which sample a
// reader stands on.
std::vector<float> Ramp(int n) {
  std::vector<float> v(static_cast<size_t>(n));
  std::iota(v.begin(), v.end(), 0.0f);
  return v;
}

// A block is eight records whatever their size: 256 bytes for records of 32, 128 for records of
// 16.
TEST(EventBlockBuffer, BlockSizeFollowsTheRecordSize) {
  SourceLog log;
  for (LONG size : {32, 16}) {
    auto* src = new FakeEvents({}, size, &log);
    EventBlockBuffer r;
    r.Attach(src);
    // The reader took a reference of its own in Attach, so the test gives up the one it got from
    // creating the source. From here the source lives only as long as the reader holds it.
    src->Release();
    EXPECT_EQ(r.recordSize(), size);
    EXPECT_EQ(r.blockSize(), size * 8);
    EXPECT_EQ(r.limit(), CALC_NO_LIMIT);
    EXPECT_FALSE(r.HasRecord());
  }
  // A record size too small to hold a position: no block, nothing asked of the source, and the
  // reader is exhausted at once.
  auto* odd = new FakeEvents({{1, 2}}, 2, &log);
  EventBlockBuffer r;
  r.Attach(odd);
  odd->Release();
  EXPECT_EQ(r.blockSize(), 0);
  EXPECT_FALSE(r.Refill());
  EXPECT_TRUE(r.Exhausted());
  // The log is shared by all three sources, and the two in the loop were never refilled, so the
  // count must still be zero.
  EXPECT_EQ(log.next, 0);
  // Free has to come before the check of live: this reader is still in scope and holds the last
  // reference to its source.
  r.Free();
  EXPECT_EQ(log.live, 0);
}

TEST(EventBlockBuffer, EmptySourceReportsItsPositionAndIsExhausted) {
  SourceLog log;
  auto* src = FakeEvents::Plain({}, &log);
  EventBlockBuffer r;
  r.Attach(src);
  src->Release();
  // With no event to hand out, the source reports the limit as the position it reached, which is
  // where the 700 below comes from.
  r.SetLimit(700);
  EXPECT_FALSE(r.Refill());
  EXPECT_EQ(r.count(), 0u);
  EXPECT_EQ(r.PendingPosition(), 700) << "the position the source reported";
  EXPECT_TRUE(r.UsedUp());
  EXPECT_TRUE(r.Exhausted()) << "the source answered S_FALSE";
}

TEST(EventBlockBuffer, ReadsBlocksOfEightAndAdvancesAcrossThem) {
  SourceLog log;
  auto* src = FakeEvents::Plain(Events(20), &log);
  EventBlockBuffer r;
  r.Attach(src);
  src->Release();
  ASSERT_TRUE(r.Refill());
  EXPECT_EQ(r.count(), 8u);
  std::vector<LONG> seen;
  // Nothing in the loop calls Refill: Advance itself must fetch the next block when it uses up the
  // last record.
  while (r.HasRecord()) {
    seen.push_back(r.PendingPosition());
    r.Advance();
  }
  ASSERT_EQ(seen.size(), 20u);
  for (int i = 0; i < 20; ++i) EXPECT_EQ(seen[static_cast<size_t>(i)], 100 + 100 * i);
  // The 20 events arrive as 8, 8 and 4. The short third block does not end the reading; only the
  // fourth call, which brings nothing, does.
  EXPECT_EQ(log.next, 4) << "three blocks and the empty answer";
  EXPECT_TRUE(r.Exhausted());
}

TEST(EventBlockBuffer, LimitBoundsWhatTheSourceHandsOut) {
  SourceLog log;
  auto* src = FakeEvents::Plain(Events(10), &log);
  EventBlockBuffer r;
  r.Attach(src);
  src->Release();
  // The limit is exclusive and must be set before the block is read. Events at 100 to 400 lie
  // below 450, so the block holds four records instead of eight.
  r.SetLimit(450);
  ASSERT_TRUE(r.Refill());
  EXPECT_EQ(r.count(), 4u);
  for (int i = 0; i < 4; ++i) r.Advance();
  EXPECT_FALSE(r.HasRecord());
  // With nothing buffered, the pending position is how far the source has searched, not the
  // position of a record.
  EXPECT_EQ(r.PendingPosition(), 450);
  EXPECT_FALSE(r.Exhausted()) << "more may follow past the limit";
}

TEST(EventBlockBuffer, SeekRefillsFromTheTarget) {
  SourceLog log;
  auto* src = FakeEvents::Plain(Events(10), &log);
  EventBlockBuffer r;
  r.Attach(src);
  src->Release();
  // Seek fills the block itself, so a record is there without a Refill. The first event at or
  // after 350 is the one at 400.
  EXPECT_EQ(r.Seek(FALSE, 350, 0, 800), S_OK);
  ASSERT_TRUE(r.HasRecord());
  EXPECT_EQ(r.PendingPosition(), 400);
  EXPECT_EQ(r.limit(), 800);
  EXPECT_EQ(r.count(), 4u) << "400 to 700, before the window's end";
  // The last event is at 1000, so this window is empty. S_FALSE reports that, and the records
  // buffered by the earlier seek must be gone.
  EXPECT_EQ(r.Seek(FALSE, 5000, 0, 6000), S_FALSE);
  EXPECT_FALSE(r.HasRecord());
}

TEST(EventBlockBuffer, RestartOfAnEnumeratorRestartsIt) {
  SourceLog log;
  auto* src = FakeEvents::Plain(Events(10), &log, /*isCalcEnum=*/true);
  EventBlockBuffer r;
  r.Attach(src);
  // Fills the block so that Restart has buffered records to discard; otherwise the HasRecord check
  // below would prove nothing.
  r.Refill();
  EXPECT_EQ(r.Restart(250), S_OK);
  EXPECT_EQ(log.restart, 1);
  EXPECT_EQ(log.seek, 0);
  EXPECT_FALSE(r.HasRecord());
  // Until the next Refill the restart position stands in as the pending one; afterwards it is the
  // first event from there on, 300.
  EXPECT_EQ(r.PendingPosition(), 250);
  r.Refill();
  EXPECT_EQ(r.PendingPosition(), 300);
  src->Release();
}

TEST(EventBlockBuffer, RestartOfAPlainSourceSeeksOnlyWhenItStandsElsewhere) {
  SourceLog log;
  auto* src = FakeEvents::Plain(Events(10), &log);
  EventBlockBuffer r;
  r.Attach(src);
  // The source stands at 0.
  EXPECT_EQ(r.Restart(0), S_OK);
  EXPECT_EQ(log.seek, 0) << "a source already at the position is left alone";
  // The source stands at 0, so moving to 420 takes one real seek, and the next event after it is
  // 500.
  EXPECT_EQ(r.Restart(420), S_OK);
  EXPECT_EQ(log.seek, 1);
  r.Refill();
  EXPECT_EQ(r.PendingPosition(), 500);
  src->Release();
}

TEST(EventBlockBuffer, CopyHandsOutTheSameBufferedRecordsFromItsOwnBlock) {
  SourceLog log;
  auto* src = FakeEvents::Plain(Events(11), &log);
  EventBlockBuffer r;
  r.Attach(src);
  src->Release();
  r.Refill();  // 100..800
  for (int i = 0; i < 5; ++i) r.Advance();  // three left: 600, 700, 800
  ASSERT_EQ(r.Buffered(), 3u);

  // The original's source already stands behind the first block. The clone must stand there too,
  // or the copy would repeat or miss events after 800.
  EventBlockBuffer copy(r);
  EXPECT_EQ(log.clones, 1);
  EXPECT_NE(copy.source(), r.source());
  EXPECT_NE(copy.Record(), r.Record()) << "its own block";
  EXPECT_EQ(copy.Buffered(), 3u);
  EXPECT_EQ(copy.count(), r.count());
  EXPECT_EQ(copy.limit(), r.limit());
  std::vector<LONG> a, b;
  // The original is drained completely before the copy is touched. If they shared a block or a
  // source, the copy would have nothing left to give.
  while (r.HasRecord()) {
    a.push_back(r.PendingPosition());
    r.Advance();
  }
  while (copy.HasRecord()) {
    b.push_back(copy.PendingPosition());
    copy.Advance();
  }
  EXPECT_EQ(a, b);
  // Comparing with the written-out list catches the case where both readers lose the same records
  // and so still agree.
  EXPECT_EQ(a, (std::vector<LONG>{600, 700, 800, 900, 1000, 1100}));

  EventBlockBuffer empty;
  EventBlockBuffer emptyCopy(empty);
  EXPECT_EQ(emptyCopy.source(), nullptr);
  EXPECT_EQ(emptyCopy.limit(), CALC_NO_LIMIT);
}

TEST(EventBlockBuffer, FreeReleasesTheSource) {
  SourceLog log;
  auto* src = FakeEvents::Plain(Events(3), &log);
  {
    EventBlockBuffer r;
    r.Attach(src);
    // One reference belongs to the test and one to the reader.
    EXPECT_EQ(src->refs(), 2);
    r.Free();
    EXPECT_EQ(src->refs(), 1);
    EXPECT_EQ(r.source(), nullptr);
  }
  // The reader's destructor has run by now, after Free. It must not release a second time, since
  // the test's reference is the one given back here.
  src->Release();
  EXPECT_EQ(log.live, 0);
}

class ChannelBlockReaderTest : public ::testing::Test {
 protected:
  // May be called again within a test to start over with a new source. The log is not cleared, so
  // counts keep adding up across calls.
  void Attach(int n, bool backwards = true) {
    src_ = new FakeSamples(Ramp(n), &log_, backwards);
    r_.Attach(src_);
    src_->Release();
  }
  // Declared before the reader because members are destroyed in reverse order: the source, which
  // was given a pointer to this log, is let go first.
  SourceLog log_;
  // Borrowed: the reader holds the only counted reference, so this is valid only while the source
  // stays attached.
  FakeSamples* src_ = nullptr;
  ChannelBlockReader r_;
};

TEST_F(ChannelBlockReaderTest, AttachReadsTheSourcePosition) {
  Attach(100);
  EXPECT_EQ(r_.total(), 0);
  EXPECT_FALSE(r_.HasSample());
  ASSERT_TRUE(r_.Refill());
  EXPECT_EQ(r_.count(), 32u);
  // total() is where the source stands, behind the block just read, while CurrentIndex() is where
  // the reader stands: 32 against 0.
  EXPECT_EQ(r_.total(), 32);
  EXPECT_EQ(r_.CurrentIndex(), 0);
  EXPECT_EQ(r_.Current(), 0.0f);
}

TEST_F(ChannelBlockReaderTest, MovesInsideAndOutsideTheBlock) {
  struct Case {
    const char* what;
    LONG start;  // index to stand on first (from a fresh block at 0)
    LONG n;
    LONG moved;
    LONG index;  // where the reader stands then
    HRESULT result;
    int skips;   // Skip calls the move makes
  };
  // The first block holds 0 to 31. Standing on 5 leaves 27 samples, so a move of 20 stays inside,
  // while 27 lands on 32 and needs the source. Starting at 40 leaves the first block, so the
  // reader then holds 40 to 71 and index 10 lies before it. From 5, a move of 200 stops at the
  // end, 100, having covered 95.
  const Case cases[] = {
      {"nothing on a block that holds samples", 5, 0, 0, 5, S_OK, 0},
      {"forward inside the block", 5, 20, 20, 25, S_OK, 0},
      {"back inside the block", 20, -15, -15, 5, S_OK, 0},
      {"back to the block's first sample", 20, -20, -20, 0, S_OK, 0},
      {"exactly the samples left: skip 0 and read the next block", 5, 27, 27, 32, S_OK, 1},
      {"forward past the block", 5, 60, 60, 65, S_OK, 1},
      {"back before the block", 40, -30, -30, 10, S_OK, 1},
      {"forward past the data's end", 5, 200, 95, 100, S_FALSE, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Attach(100);
    r_.Refill();
    LONG moved = 0;
    ASSERT_EQ(r_.MoveBy(c.start, &moved), S_OK);
    ASSERT_EQ(r_.CurrentIndex(), c.start);
    // Taken after the move to the start, because reaching 40 already costs a skip and earlier
    // cases have left theirs in the log.
    const int skipsBefore = log_.skip;
    EXPECT_EQ(r_.MoveBy(c.n, &moved), c.result);
    EXPECT_EQ(moved, c.moved);
    EXPECT_EQ(r_.CurrentIndex(), c.index);
    EXPECT_EQ(log_.skip - skipsBefore, c.skips);
    // The case that runs past the end stands at 100, where there is no sample to compare.
    if (r_.HasSample()) {
      EXPECT_EQ(r_.Current(), static_cast<float>(c.index)) << "the sample at the index";
    }
  }
}

TEST_F(ChannelBlockReaderTest, BackwardMoveThatFallsShortStandsWhereTheSourceStands) {
  // A forward-only source cannot skip back.
  Attach(200, /*backwards=*/false);
  r_.Refill();
  LONG moved = 0;
  ASSERT_EQ(r_.MoveBy(100, &moved), S_OK);  // block 100..131, source at 132
  ASSERT_EQ(r_.CurrentIndex(), 100);
  const HRESULT hr = r_.MoveBy(-80, &moved);
  EXPECT_TRUE(FAILED(hr) || hr == S_FALSE) << "the reader says the move fell short";
  EXPECT_NE(hr, S_OK);
  // It stands where the source stands, with nothing buffered, and moved tells how far.
  EXPECT_FALSE(r_.HasSample());
  EXPECT_EQ(r_.CurrentIndex(), src_->position());
  // The distance counts from index 100, not from the source's position. If the source stays at
  // 132, moved is +32 although -80 was asked for.
  EXPECT_EQ(moved, r_.CurrentIndex() - 100);
  // Reading on gives the samples from there.
  ASSERT_TRUE(r_.Refill());
  EXPECT_EQ(r_.Current(), static_cast<float>(r_.CurrentIndex()));
}

TEST_F(ChannelBlockReaderTest, RestartSkipsAPlainSourceThere) {
  Attach(100);
  r_.Refill();
  EXPECT_EQ(r_.Restart(50), S_OK);
  EXPECT_FALSE(r_.HasSample());
  // Restart moves the source but reads nothing; the sample at 50 is available only after the
  // Refill.
  EXPECT_EQ(r_.total(), 50);
  ASSERT_TRUE(r_.Refill());
  EXPECT_EQ(r_.Current(), 50.0f);
  EXPECT_EQ(r_.CurrentIndex(), 50);
}

TEST(ChannelBlockReaderNoSource, RestartFails) {
  ChannelBlockReader r;
  EXPECT_EQ(r.Restart(10), E_FAIL);
}

TEST_F(ChannelBlockReaderTest, CopyReadsAClone) {
  Attach(100);
  r_.Refill();
  LONG moved = 0;
  r_.MoveBy(10, &moved);
  ChannelBlockReader copy(r_);
  EXPECT_EQ(log_.clones, 1);
  EXPECT_NE(copy.source(), r_.source());
  EXPECT_EQ(copy.CurrentIndex(), 10);
  // Both read on independently: the copy's source stands where the original's did.
  for (int i = 0; i < 50; ++i) {
    // The 50 samples run from 10 to 59 and cross the block end at 32, so the clone must stand at
    // 32 like the original's source, and Advance must fetch the next block.
    ASSERT_TRUE(copy.HasSample());
    EXPECT_EQ(copy.Current(), static_cast<float>(10 + i));
    copy.Advance();
  }
  // The copy has replaced its block by now; the original must still hold its own.
  EXPECT_EQ(r_.CurrentIndex(), 10);
  EXPECT_EQ(r_.Current(), 10.0f);
}

}  // namespace
}  // namespace anatest

namespace anatest {
namespace {

// Reading a run must be the same as taking the samples one at a time (Current, refilling an
// empty block first, then Advance): the same values, the same count, the same position after,
// and the same calls to the source (a block is refilled exactly when single steps refill it).
TEST(ChannelBlockReaderRun, SameAsOneSampleAtATime) {
  struct Case {
    const char* what;
    int samples;  // in the source (blocks of 32)
    LONG start;   // index to stand on first; -1: a fresh reader with no block read yet
    LONG n;       // samples asked for
  };
  // Starting at 7 and reading 150 takes 25 samples from the first block, three full blocks and 29
  // of a fifth. Starting at 10 of 100 and asking for 200 yields 90, and the exhausted reader
  // yields none.
  const Case cases[] = {
      {"fresh reader, inside the first block", 100, -1, 10},
      {"fresh reader, exactly one block", 100, -1, 32},
      {"inside a block", 100, 3, 20},
      {"up to the block's last sample", 100, 5, 27},
      {"across one block boundary", 100, 30, 5},
      {"across several blocks", 200, 7, 150},
      {"up to the data's end exactly", 100, 10, 90},
      {"past the data's end", 100, 10, 200},
      {"data ending on a block boundary, past its end", 96, 40, 100},
      {"on an exhausted reader", 50, 50, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SourceLog fastLog, slowLog;
    ChannelBlockReader fast, slow;
    // Both readers get equal but separate sources, logs and starting moves, so any later
    // difference comes from how the samples are read.
    for (auto [reader, log] : {std::pair{&fast, &fastLog}, std::pair{&slow, &slowLog}}) {
      std::vector<float> values = Ramp(c.samples);
      // Keeps every sample different from the -1 used as filler below, which would need an index
      // of about 10.8.
      for (float& v : values) v = v * 0.37f - 5.0f;
      auto* src = new FakeSamples(std::move(values), log);
      reader->Attach(src);
      src->Release();
      // A start of -1 leaves the block unread, so ReadRun has to fetch the first one itself.
      if (c.start >= 0) {
        reader->Refill();
        LONG moved = 0;
        reader->MoveBy(c.start, &moved);
        ASSERT_EQ(moved, c.start);
      }
    }
    // The filler lets the comparison of whole vectors also show that ReadRun writes nothing beyond
    // the count it returns.
    std::vector<float> got(static_cast<size_t>(c.n), -1.0f), want(static_cast<size_t>(c.n), -1.0f);
    const int nextBefore = fastLog.next;
    ASSERT_EQ(slowLog.next, nextBefore);
    const LONG count = fast.ReadRun(got.data(), c.n);
    LONG wantCount = 0;
    for (; wantCount < c.n; ++wantCount) {
      // Refill is tried only on an empty block; when it fails the data has ended, and wantCount
      // holds the samples taken so far.
      if (!slow.HasSample() && !slow.Refill()) break;
      want[static_cast<size_t>(wantCount)] = slow.Current();
      slow.Advance();
    }
    EXPECT_EQ(count, wantCount);
    EXPECT_EQ(got, want);
    // Advance reads the next block as soon as the last sample is used, so a run ending exactly
    // there, such as 32 from a fresh reader, must do so as well.
    EXPECT_EQ(fastLog.next, slowLog.next) << "Next calls";
    EXPECT_EQ(fastLog.skip, slowLog.skip);
    EXPECT_EQ(fast.CurrentIndex(), slow.CurrentIndex());
    EXPECT_EQ(fast.HasSample(), slow.HasSample());
    EXPECT_EQ(fast.total(), slow.total());
    if (fast.HasSample() && slow.HasSample()) {
      EXPECT_EQ(fast.Current(), slow.Current());
    }
  }
}

}  // namespace
}  // namespace anatest
