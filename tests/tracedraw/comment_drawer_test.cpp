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
};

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
  HRESULT STDMETHODCALLTYPE Draw(HDC, HDC, const KymarCommentDrawInfo* info, LONG) noexcept override {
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
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, 0, nullptr, nullptr);
  EXPECT_EQ(source->log.drawnIds, (std::vector<LONG>{1, 1, 2}));
  EXPECT_EQ(source->log.drawnX, (std::vector<LONG>{2, 3, 3}));
  EXPECT_EQ(drawer_->Positions(), (std::map<LONG, LONG>{{1, 3}, {2, 3}}));
  // The drawing flags: a lane of one channel with the preview's comment style (0xE0000000
  // adds 0x10000000 and 0x20000000); the own channel's comments are marked.
  constexpr DWORD base = kMarkLane | 0x10000000u | 0x20000000u;
  EXPECT_EQ(source->log.flags[0], base | KYMAR_MARK_OWN_CHANNEL);
  EXPECT_EQ(source->log.flags[2], base);
  // On a black background the texts are left out.
  pane_.background = RGB(0, 0, 0);
  source->log = {};
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, 0, nullptr, nullptr);
  EXPECT_EQ(source->log.flags[2], base | KYMAR_MARK_NO_TEXT);
  pane_.background = RGB(255, 255, 255);
  // The request: the drawer's kinds and channel, from sample 0 to the end sample + 1.
  ASSERT_EQ(source->requests.size(), 2u);
  EXPECT_EQ(source->requests[0].kinds, 0xC0000000u);
  EXPECT_EQ(source->requests[0].channel, 0);
  EXPECT_EQ(source->requests[0].from, 0);

  // Every Draw starts with an empty map: everything is drawn again.
  source->log = {};
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, 0, nullptr, nullptr);
  EXPECT_EQ(source->log.drawnIds, (std::vector<LONG>{1, 1, 2}));
  // With the always-draw flag no comment is skipped.
  source->log = {};
  drawer_->Draw(&canvas.dc(), 0, 6, {0, 0}, 0, clip, kPaintAlways, nullptr, nullptr);
  EXPECT_EQ(source->log.drawnIds, (std::vector<LONG>{1, 1, 1, 2}));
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
