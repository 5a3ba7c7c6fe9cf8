// The comment drawer: the batch buffer, comments of a host recording drawn by their own marks
// at their columns, the end of the drawn columns, repeated ids within one Draw, and what is kept
// for the live record.
#include <gtest/gtest.h>

#include <vector>

#include "quellmar/comments.h"
#include "recording_fixture.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/comref.h"
#include "tracedraw_support.h"

using namespace KymarDraw;

namespace {

template <class I>
class Counted : public I {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IUnknown || iid == iid_of<I>::value) {
      *out = static_cast<I*>(this);
      AddRef();
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const ULONG n = --refs_;
    if (!n) delete this;
    return n;
  }
  virtual ~Counted() = default;

 private:
  ULONG refs_ = 0;
};

struct MarkLog {
  std::vector<LONG> drawnIds, drawnX;
  std::vector<DWORD> flags;
  std::vector<HDC> dcs;
};

// What was drawn into `dc`: the drawer also lets marks draw into a scratch bitmap of its own,
// to measure their labels.
MarkLog On(const MarkLog& log, HDC dc) {
  MarkLog on;
  for (size_t i = 0; i < log.dcs.size(); ++i) {
    if (log.dcs[i] != dc) continue;
    on.drawnIds.push_back(log.drawnIds[i]);
    on.drawnX.push_back(log.drawnX[i]);
    on.flags.push_back(log.flags[i]);
    on.dcs.push_back(dc);
  }
  return on;
}

class FakeMark final : public Counted<IKymarCommentMark> {
 public:
  FakeMark(LONG id, KymarRecordPosition at, LONG channel, MarkLog* log) : id_(id), at_(at), channel_(channel), log_(log) {}
  HRESULT STDMETHODCALLTYPE GetPosition(KymarRecordPosition* p) noexcept override {
    *p = at_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetChannel(LONG* c) noexcept override {
    *c = channel_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* f) noexcept override {
    *f = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Draw(HDC dc, HDC, const KymarCommentDrawInfo* info, LONG) noexcept override {
    log_->dcs.push_back(dc);
    log_->drawnIds.push_back(id_);
    log_->drawnX.push_back(info->x);
    log_->flags.push_back(info->flags);
    return S_OK;
  }

 private:
  LONG id_;
  KymarRecordPosition at_;
  LONG channel_;
  MarkLog* log_;
};

struct Item {
  LONG id;
  KymarRecordPosition at;
  LONG channel;
};

class FakeEnum final : public Counted<IKymarCommentEnum> {
 public:
  FakeEnum(std::vector<Item> items, MarkLog* log, std::vector<LONG>* asked) : items_(std::move(items)), log_(log), asked_(asked) {}
  HRESULT STDMETHODCALLTYPE Next(LONG count, LONG, IKymarCommentMark** out, LONG* fetched) noexcept override {
    asked_->push_back(count);
    LONG n = 0;
    while (n < count && next_ < items_.size()) {
      const Item& i = items_[next_++];
      out[n] = new FakeMark(i.id, i.at, i.channel, log_);
      out[n]->AddRef();
      ++n;
    }
    *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  std::vector<Item> items_;
  size_t next_ = 0;
  MarkLog* log_;
  std::vector<LONG>* asked_;
};

class FakeSource final : public Counted<ICommentSource> {
 public:
  HRESULT STDMETHODCALLTYPE CreateEnumerator(DWORD kinds, LONG channel, KymarRecordPosition from, LONG end, DWORD,
                                             IKymarCommentEnum** out) noexcept override {
    requests.push_back({kinds, channel, from.sample, end});
    *out = new FakeEnum(items, &log, &asked);
    (*out)->AddRef();
    return S_OK;
  }
  struct Request {
    DWORD kinds;
    LONG channel, from, end;
  };
  std::vector<Item> items;
  std::vector<Request> requests;
  std::vector<LONG> asked;
  MarkLog log;
};

class CommentDrawerTest : public tracetest::RecordingTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(RecordingTest::SetUp());
    pane_.lanes = {0, 0, 60, 80};
    drawer_ = ComRef<EventCommentDrawer>::Share(new EventCommentDrawer(0, 0));
    drawer_->AttachDataPane(&pane_);
    drawer_->AttachPixMap(0, map_.get());
    drawer_->SetPlacement(0, owl::TRect(0, 0, 60, 40));
  }
  void TearDown() override {
    drawer_.Reset();
    RecordingTest::TearDown();
  }
  void AddComment(LONG channel, LONG sample, COLORREF colour, const wchar_t* text = L"") {
    auto list = quellmar::QueryAs<IKymarCommentList>(static_cast<IKymarDataDocument*>(doc_.get()));
    ASSERT_TRUE(list);
    ASSERT_EQ(list->AddComment(0, channel, {sample, 0}, 7, 0, colour, ORV::String(text).Rep()), S_OK);
  }

  tracetest::PaneStandIn pane_;
  ComRef<EventCommentDrawer> drawer_;
};

}  // namespace

TEST(CommentBuffer, FillAsksForABatchAtMost) {
  MarkLog log;
  std::vector<LONG> asked;
  std::vector<Item> items(40, Item{1, {0, 0}, 0});
  EventCommentBuffer buffer;
  EXPECT_FALSE(buffer.Fill(-1)) << "no enumerator";
  auto e = ComRef<IKymarCommentEnum>::Share(new FakeEnum(items, &log, &asked));
  buffer.SetEnumerator(e.get());
  EXPECT_TRUE(buffer.Fill(-1));
  EXPECT_EQ(buffer.Fetched, 16);
  EXPECT_TRUE(buffer.Fill(5));
  EXPECT_EQ(buffer.Fetched, 5);
  EXPECT_EQ(buffer.Total, 21);
  EXPECT_EQ(asked, (std::vector<LONG>{16, 5}));
  const SHORT raised = -1;
  buffer.Cancel = &raised;
  EXPECT_FALSE(buffer.Fill(-1));
  EXPECT_EQ(asked.size(), 2u) << "nothing asked while cancelled";
  buffer.Cancel = nullptr;
  buffer.Restart();
  EXPECT_EQ(buffer.Total, 16);
  // The walk goes on into the next batch and ends with the enumerator.
  int walked = 0;
  for (; buffer.HasItem(); buffer.Next()) ++walked;
  EXPECT_EQ(walked, 40 - 21);
}

TEST_F(CommentDrawerTest, HostCommentsAreDrawnAtTheirColumns) {
  AddComment(0, 1, RGB(255, 0, 0));
  AddComment(-1, 2, RGB(0, 0, 255));
  AddComment(1, 3, RGB(0, 255, 0));  // another channel: not in this lane
  AddComment(0, 4, RGB(255, 0, 0));
  tracetest::Canvas canvas(60, 80);
  const owl::TRect clip(0, 0, 60, 40);
  ASSERT_EQ(drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 10, clip, 0, nullptr, nullptr), S_OK);
  // Columns 1 and 4 at x 10 + column; the own channel's marks are two pixels wide.
  EXPECT_EQ(canvas.At(11, 20), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(14, 20), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(16, 20), RGB(255, 255, 255));
  // The comment for all channels reaches down to the bottom of the lanes.
  EXPECT_EQ(canvas.At(12, 20), RGB(0, 0, 255));
  EXPECT_EQ(canvas.At(12, 70), RGB(0, 0, 255));
  EXPECT_EQ(canvas.CountColour(RGB(0, 255, 0), {0, 0, 60, 80}), 0);
  EXPECT_EQ(drawer_->Positions().size(), 3u);
  canvas.Save("comments");

  // A comment on the block's end column is not drawn and ends the walk.
  canvas.Clear();
  ASSERT_EQ(drawer_->Draw(&canvas.dc(), 0, 4, {0, 0}, 10, clip, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(canvas.At(11, 20), RGB(255, 0, 0));
  EXPECT_EQ(canvas.CountColour(RGB(255, 0, 0), {13, 0, 20, 40}), 0);
  // A block of a later part of the record starts there.
  canvas.Clear();
  ASSERT_EQ(drawer_->Draw(&canvas.dc(), 3, 6, {3, 0}, 10, clip, 0, nullptr, nullptr), S_OK);
  EXPECT_EQ(canvas.At(11, 20), RGB(255, 0, 0));  // column 4 at x 10 + 4 - 3
  EXPECT_EQ(canvas.CountColour(RGB(0, 0, 255), {0, 0, 60, 80}), 0);
}

TEST_F(CommentDrawerTest, ALabelReachingIntoARedrawnPartFromTheLeftIsDrawnThereAndOnlyThere) {
  // The lane redraws its columns 20 to 40 (the clip), the drawer being asked 17 columns to
  // either side as its margins say. The comment at column 2 lies left of them, its label runs
  // to its right into the clip: that part is drawn again, nothing left of the clip is touched.
  AddComment(0, 2, RGB(255, 0, 0), L"WWWWWWWW");
  tracetest::Canvas canvas(60, 80);
  const owl::TRect clip(20, 0, 40, 40);
  const LONG x = clip.left - 17;
  ASSERT_EQ(drawer_->Draw(&canvas.dc(), x, 40 + 17, {x, 0}, x, clip, 0, nullptr, nullptr), S_OK);
  EXPECT_GT(canvas.CountColour(RGB(255, 0, 0), {20, 0, 40, 40}), 0) << "the label's part in the clip";
  EXPECT_EQ(canvas.CountColour(RGB(255, 0, 0), {0, 0, 20, 80}), 0) << "the mark and the rest are left alone";
  EXPECT_EQ(canvas.CountColour(RGB(255, 0, 0), {40, 0, 60, 80}), 0);
}

TEST_F(CommentDrawerTest, AnIdMetAgainAtTheSameColumnIsDrawnOnce) {
  auto source = ComRef<FakeSource>::Share(new FakeSource);
  source->items = {{1, {2, 0}, 0}, {1, {2, 0}, 0}, {1, {3, 0}, 0}, {2, {3, 0}, -1}};
  drawer_->SetCommentSource(source.get());
  tracetest::Canvas canvas(60, 80);
  const owl::TRect clip(0, 0, 60, 40);
  HDC target = canvas.dc().GetHDC();
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, 0, nullptr, nullptr);
  EXPECT_EQ(On(source->log, target).drawnIds, (std::vector<LONG>{1, 1, 2}));
  EXPECT_EQ(On(source->log, target).drawnX, (std::vector<LONG>{2, 3, 3}));
  EXPECT_EQ(drawer_->Positions(), (std::map<LONG, LONG>{{1, 3}, {2, 3}}));
  // The drawing flags: a lane of one channel with the preview's comment style (0xE0000000
  // adds 0x10000000 and 0x20000000); the own channel's comments are marked.
  constexpr DWORD base = kMarkLane | 0x10000000u | 0x20000000u;
  EXPECT_EQ(On(source->log, target).flags[0], base | KYMAR_MARK_OWN_CHANNEL);
  EXPECT_EQ(On(source->log, target).flags[2], base);
  // On a black background the marks are told so; their texts stay.
  pane_.background = RGB(0, 0, 0);
  source->log = {};
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, 0, nullptr, nullptr);
  EXPECT_EQ(On(source->log, target).flags[2], base | KYMAR_MARK_ON_BLACK);
  EXPECT_EQ(On(source->log, target).flags[0], base | KYMAR_MARK_ON_BLACK | KYMAR_MARK_OWN_CHANNEL);
  pane_.background = RGB(255, 255, 255);
  // The request: the drawer's kinds and channel, from sample 0 to the end sample + 1.
  ASSERT_EQ(source->requests.size(), 2u);
  EXPECT_EQ(source->requests[0].kinds, 0xC0000000u);
  EXPECT_EQ(source->requests[0].channel, 0);
  EXPECT_EQ(source->requests[0].from, 0);

  // Every Draw starts with an empty map: everything is drawn again.
  source->log = {};
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, 0, nullptr, nullptr);
  EXPECT_EQ(On(source->log, target).drawnIds, (std::vector<LONG>{1, 1, 2}));
  // With the always-draw flag no comment is skipped.
  source->log = {};
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, kPaintAlways, nullptr, nullptr);
  EXPECT_EQ(On(source->log, target).drawnIds, (std::vector<LONG>{1, 1, 1, 2}));
}

TEST_F(CommentDrawerTest, OnlyTheLiveRecordKeepsItsComments) {
  auto source = ComRef<FakeSource>::Share(new FakeSource);
  source->items = {{1, {2, 0}, 0}};
  drawer_->SetCommentSource(source.get());
  tracetest::Canvas canvas(60, 80);
  const owl::TRect clip(0, 0, 60, 40);
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, 0, nullptr, nullptr);
  EXPECT_FALSE(drawer_->Buffer().Enumerator);
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, kPaintLiveRecord, nullptr, nullptr);
  EXPECT_TRUE(drawer_->Buffer().Enumerator);
  drawer_->ReleasePaintCache();
  EXPECT_FALSE(drawer_->Buffer().Enumerator);
  // A copy shares the source and starts empty.
  ComRef<IKymarRecordDrawer> copy;
  ASSERT_EQ(drawer_->Clone(0, copy.Out()), S_OK);
  auto* c = static_cast<EventCommentDrawer*>(copy.get());
  EXPECT_TRUE(c->Positions().empty());
  EXPECT_EQ(c->CommentStyle, drawer_->CommentStyle);
  EXPECT_EQ(drawer_->Clone(0, nullptr), E_INVALIDARG);
  LONG flags = -1, l = 0, r = 0;
  drawer_->GetExtent(0, &flags, &l, &r, nullptr);
  EXPECT_EQ(flags, 0);
  EXPECT_EQ(l, 17);
  EXPECT_EQ(r, 17);
  LONG key = 0;
  drawer_->GetZOrder(&key);
  EXPECT_EQ(key, 0x401);
}

namespace {

// A mark whose label is a solid block `width` pixels wide right of its line (unless told to
// leave its text out), as the drawer's label rule sees any mark.
class BlockMark final : public Counted<IKymarCommentMark> {
 public:
  BlockMark(LONG id, LONG sample, LONG width, MarkLog* log) : id_(id), sample_(sample), width_(width), log_(log) {}
  HRESULT STDMETHODCALLTYPE GetPosition(KymarRecordPosition* p) noexcept override {
    *p = {sample_, 2};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetChannel(LONG* c) noexcept override {
    *c = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* f) noexcept override {
    *f = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Draw(HDC dc, HDC, const KymarCommentDrawInfo* info, LONG) noexcept override {
    log_->dcs.push_back(dc);
    log_->drawnIds.push_back(id_);
    log_->drawnX.push_back(info->x);
    log_->flags.push_back(info->flags);
    if (!(info->flags & KYMAR_MARK_NO_TEXT)) {
      const RECT block{info->x + 3, info->top + 1, info->x + 3 + width_, info->top + 9};
      FillRect(dc, &block, static_cast<HBRUSH>(GetStockObject(BLACK_BRUSH)));
    }
    return S_OK;
  }

 private:
  LONG id_, sample_, width_;
  MarkLog* log_;
};

class BlockEnum final : public Counted<IKymarCommentEnum> {
 public:
  BlockEnum(const std::vector<LONG>* samples, LONG from, LONG width, MarkLog* log)
      : samples_(samples), width_(width), log_(log) {
    while (next_ < samples_->size() && (*samples_)[next_] < from) ++next_;
  }
  HRESULT STDMETHODCALLTYPE Next(LONG count, LONG, IKymarCommentMark** out, LONG* fetched) noexcept override {
    LONG n = 0;
    for (; n < count && next_ < samples_->size(); ++n, ++next_) {
      out[n] = new BlockMark(static_cast<LONG>(next_), (*samples_)[next_], width_, log_);
      out[n]->AddRef();
    }
    *fetched = n;
    return n == count ? S_OK : S_FALSE;
  }

 private:
  const std::vector<LONG>* samples_;
  size_t next_ = 0;
  LONG width_;
  MarkLog* log_;
};

class BlockSource final : public Counted<ICommentSource> {
 public:
  HRESULT STDMETHODCALLTYPE CreateEnumerator(DWORD, LONG, KymarRecordPosition from, LONG, DWORD,
                                             IKymarCommentEnum** out) noexcept override {
    *out = new BlockEnum(&samples, from.sample, width, &log);
    (*out)->AddRef();
    return S_OK;
  }
  std::vector<LONG> samples;
  LONG width = 0;
  MarkLog log;
};

// A lane 400 pixels wide over a record of 3000 samples, one sample a column.
class CommentLabelTest : public CommentDrawerTest {
 protected:
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(CommentDrawerTest::SetUp());
    quellmar::RecordSpec spec{0.001, NAN, {std::vector<float>(3000, 1.0f), std::vector<float>(3000, 2.0f)}};
    ASSERT_EQ(doc_->AppendRecord(spec), 2);
    drawer_->SetPlacement(0, owl::TRect(0, 0, 400, 80));
    double c = 0;
    ASSERT_EQ(map_->CoordinateOfSample(0, 2, 0, &c), S_OK);
    origin_ = static_cast<LONGLONG>(c);
  }
  // Draws the lane with `first` (a sample of record 2) at its left edge, clipped to `clip`.
  void DrawFrom(tracetest::Canvas& canvas, LONG first, const owl::TRect& clip) {
    ASSERT_EQ(drawer_->Draw(&canvas.dc(), origin_ + first, origin_ + first + 400, {first, 2}, 0, clip, kPaintAlways,
                            nullptr, nullptr),
              S_OK);
  }
  LONGLONG origin_ = 0;
};

}  // namespace

TEST_F(CommentLabelTest, ALabelThatWouldRunIntoTheLastOneDrawnIsLeftOutItsMarkIsNot) {
  // Cases: label widths against the marks' spacing (in columns).
  struct Case {
    LONG width;
    LONG spacing;
  } cases[] = {{8, 40}, {25, 10}, {60, 7}, {100, 33}, {39, 40}};
  for (const Case& c : cases) {
    SCOPED_TRACE("label " + std::to_string(c.width) + " px, marks " + std::to_string(c.spacing) + " apart");
    auto source = ComRef<BlockSource>::Share(new BlockSource);
    source->width = c.width;
    for (LONG s = 5; s < 1200; s += c.spacing) source->samples.push_back(s);
    drawer_->SetCommentSource(source.get());
    tracetest::Canvas canvas(400, 80);
    DrawFrom(canvas, 0, owl::TRect(0, 0, 400, 80));
    const MarkLog drawn = On(source->log, canvas.hdc());
    // Every mark in the lane is drawn, in order.
    std::vector<LONG> expected;
    for (LONG s : source->samples)
      if (s < 400) expected.push_back(s);
    ASSERT_EQ(drawn.drawnX, expected);
    // No two labels drawn overlap; a label left out begins before the end of the last one
    // drawn (plus a gap of at most a character).
    LONG end = INT_MIN;
    int labelled = 0;
    for (size_t i = 0; i < drawn.drawnX.size(); ++i) {
      const LONG x = drawn.drawnX[i];
      if (drawn.flags[i] & KYMAR_MARK_NO_TEXT) {
        EXPECT_LT(x, end + 16) << "mark at " << x << " lost its label with room for it";
      } else {
        EXPECT_GE(x + 3, end) << "label at " << x << " overlaps the one before";
        end = x + 3 + c.width;
        ++labelled;
      }
    }
    EXPECT_GE(labelled, 1);
    if (c.width + 3 < c.spacing) {
      EXPECT_EQ(labelled, static_cast<int>(expected.size())) << "room for every label";
    } else {
      EXPECT_LT(labelled, static_cast<int>(expected.size()));
    }
  }
}

TEST_F(CommentLabelTest, AScrolledOrPartlyRedrawnLaneLeavesOutTheSameLabels) {
  auto source = ComRef<BlockSource>::Share(new BlockSource);
  source->width = 45;
  // Uneven spacing, so that a walk begun at another comment would choose other labels.
  for (LONG s = 3, k = 0; s < 2900; s += 11 + (k * 7) % 13, ++k) source->samples.push_back(s);
  drawer_->SetCommentSource(source.get());
  // Which comments have their labels, by id, over a wide view drawn whole.
  auto labels = [&](LONG first, const owl::TRect& clip) {
    source->log = {};
    tracetest::Canvas canvas(400, 80);
    DrawFrom(canvas, first, clip);
    std::map<LONG, bool> shown;
    const MarkLog drawn = On(source->log, canvas.hdc());
    for (size_t i = 0; i < drawn.drawnIds.size(); ++i)
      shown[drawn.drawnIds[i]] = !(drawn.flags[i] & KYMAR_MARK_NO_TEXT);
    return shown;
  };
  const std::map<LONG, bool> whole = labels(600, owl::TRect(0, 0, 400, 80));
  ASSERT_GT(whole.size(), 10u);
  for (LONG first : {601, 640, 777, 1000, 1023, 1024, 1100}) {
    SCOPED_TRACE("view from " + std::to_string(first));
    for (const owl::TRect& clip : {owl::TRect(0, 0, 400, 80), owl::TRect(300, 0, 400, 80)}) {
      for (const auto& [id, shown] : labels(first, clip)) {
        auto it = whole.find(id);
        if (it != whole.end()) {
          EXPECT_EQ(shown, it->second) << "comment " << id;
        }
      }
    }
  }
}

// The host's marks on the lane backgrounds a view can have: white and black (the marks are
// told of a black one and keep their texts).
class HostMarksOnBackground : public CommentLabelTest, public testing::WithParamInterface<COLORREF> {};

INSTANTIATE_TEST_SUITE_P(Backgrounds, HostMarksOnBackground, testing::Values(RGB(255, 255, 255), RGB(0, 0, 0)));

TEST_P(HostMarksOnBackground, TheHostsMarksKeepTheirLabelsApart) {
  pane_.background = GetParam();
  // Host comments: one whose mark lies inside the label of the one before, one far right. The
  // picture is that of the other two with the middle one's line only.
  const wchar_t* text = L"BP: Cycle 2; Cycle Height = 40.5 mmHg";
  auto list = quellmar::QueryAs<IKymarCommentList>(static_cast<IKymarDataDocument*>(doc_.get()));
  ASSERT_TRUE(list);
  auto add = [&](LONG sample) {
    ASSERT_EQ(list->AddComment(0, 0, {sample, 2}, 7, 0, RGB(0, 160, 0), ORV::String(text).Rep()), S_OK);
  };
  tracetest::Canvas apart(400, 80), together(400, 80);
  add(20);
  add(365);
  DrawFrom(apart, 0, owl::TRect(0, 0, 400, 80));
  add(60);
  DrawFrom(together, 0, owl::TRect(0, 0, 400, 80));
  together.Save("comment-labels");
  int differ = 0, outside = 0;
  for (int y = 0; y < 80; ++y)
    for (int x = 0; x < 400; ++x)
      if (together.At(x, y) != apart.At(x, y)) {
        ++differ;
        outside += x < 59 || x > 61;
      }
  EXPECT_GT(differ, 40) << "the middle comment's line";
  EXPECT_EQ(outside, 0) << "nothing but the middle comment's line: its label is left out";
  // The first and the last labels are drawn: ink right of their marks in the label's rows.
  for (int mark : {20, 365}) {
    int ink = 0;
    for (int y = 0; y < 20; ++y)
      for (int x = mark + 3; x < std::min(400, mark + 60); ++x) ink += apart.At(x, y) != RGB(255, 255, 255);
    EXPECT_GT(ink, 20) << "label of the mark at " << mark;
  }
}
