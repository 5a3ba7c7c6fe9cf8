// BPShowAverage over a stand-in source of average events: the waveforms laid onto the time axis.
#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <vector>

#include "analysis/average/average_event.h"
#include "analysis/showaverage/bpshowaverage.h"

namespace {

using BPEnums::BPAverageEvent;
using BPEnums::BPShowAverage;

// Checks where BPShowAverage places averaged waveforms on a sample stream and what it delivers
// between them. Each test queues events in the fixture's EventSource, and Read runs a new
// enumerator over them and returns the samples for ExpectRun to compare. A waveform starts `pre`
// samples before the position of its group's record 1, and samples outside the waveforms carry one
// fixed bit pattern. The test owns both source and events, and TearDown checks that the enumerator
// has given back its event references.
bool IsNotComputed(float f) {
  uint32_t bits;
  // The bits are compared because this pattern is a NaN, which is unequal to everything, itself
  // included.
  std::memcpy(&bits, &f, sizeof bits);
  return bits == 0x7F886000u;
}

// An average event whose group's record 1 lies at `at`, with `pre` samples before it and a
// waveform of `length` samples valued base + index.
BPAverageEvent* MakeEvent(int32_t at, int32_t pre, int32_t length, float base) {
  auto* e = new BPAverageEvent();
  e->AddRef();
  BPEnums::AlignEntry r{};
  // Record 0 lies 500 samples earlier, so a waveform placed by the wrong record would be clearly
  // displaced.
  r.position = at - 500;
  e->records.push_back(r);
  r.position = at;
  e->records.push_back(r);
  e->pre = pre;
  for (int32_t i = 0; i < length; ++i) e->waveform.push_back(base + static_cast<float>(i));
  return e;
}

// Hands out the events as records at their positions; not counted (owned by the test).
class EventSource final : public IEnumEventObjectEx {
 public:
  struct Item {
    LONG position;
    BPAverageEvent* event;
  };
  std::vector<Item> items;
  size_t next = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == iid_of<IUnknown>::value || iid == iid_of<IEnumEventObjectEx>::value) {
      *out = static_cast<IEnumEventObjectEx*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constant because the source is a member of the fixture and must not be deleted
  // by a Release.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 2; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Next(LONG max, LONG end, CalcEventObjectRecord* records, ULONG* count,
                                 LONG* reached) noexcept override {
    *count = 0;
    while (static_cast<LONG>(*count) < max && next < items.size() && items[next].position < end) {
      // This reference passes to the caller, which has to release it; TearDown finds those that
      // were kept.
      items[next].event->AddRef();
      records[*count] = {items[next].position, 0.0f, static_cast<IEventObject*>(items[next].event)};
      ++*count;
      ++next;
    }
    *reached = next < items.size() ? items[next].position : end;
    // The last events are handed out with S_OK, and S_FALSE follows only when a call finds nothing
    // left.
    return *count == 0 && next >= items.size() ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG, LONG) noexcept override {
    size_t i = 0;
    while (i < items.size() && items[i].position < target) ++i;
    // A backward seek picks the last event strictly before the target: with events at 1000 and
    // 2000, target 2000 selects the one at 1000.
    if (backward) {
      if (i == 0) return S_FALSE;
      next = i - 1;
      return S_OK;
    }
    next = i;
    return i < items.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = next < items.size() ? items[next].position : INT_MAX;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventObjectEx**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling*) noexcept override { return E_NOTIMPL; }
};

class ShowAverageTest : public ::testing::Test {
 protected:
  void TearDown() override {
    for (auto& i : source_.items) {
      // One reference, the test's own from MakeEvent, should remain. It must be checked before the
      // Release below.
      EXPECT_EQ(i.event->RefCount(), 1) << "an event reference is held after the enumerator went";
      i.event->Release();
    }
  }
  // Events must be added in rising order of position, as the source walks its list from front to
  // back.
  void Add(int32_t at, int32_t pre, int32_t length, float base) {
    source_.items.push_back({at, MakeEvent(at, pre, length, base)});
  }
  // The stream's first `n` samples, read in chunks of `chunk`, starting at `start` (Skip).
  std::vector<float> Read(LONG n, ULONG chunk, LONG start = 0) {
    auto* e = new BPShowAverage(BPEnums::BPShowAverageClass(), nullptr);
    IUnknown* inputs[1] = {&source_};
    EXPECT_EQ(e->BeginRecord(0, 1, inputs, nullptr, 0.001, 0), S_OK);
    if (start) {
      LONG skipped = 0;
      e->Skip(start, &skipped);
    }
    std::vector<float> out;
    std::vector<float> buf(chunk);
    while (static_cast<LONG>(out.size()) < n) {
      ULONG count = 0;
      EXPECT_EQ(e->Next(chunk, buf.data(), &count), S_OK);
      // An empty delivery ends the loop, which would otherwise never reach `n` samples.
      if (count == 0) break;
      out.insert(out.end(), buf.begin(), buf.begin() + count);
    }
    e->EndRecord();
    static_cast<ICalcEnum*>(e)->Release();
    // The last chunk can overshoot: 3000 samples in chunks of 700 arrive as 3500 and are cut back.
    out.resize(std::min<size_t>(out.size(), static_cast<size_t>(n)));
    return out;
  }
  EventSource source_;
};

// Expects `v[from, to)` to be the waveform base + (i - start), or not computed when start < 0.
void ExpectRun(const std::vector<float>& v, LONG from, LONG to, LONG start, float base) {
  for (LONG i = from; i < to; ++i) {
    SCOPED_TRACE(i);
    ASSERT_LT(static_cast<size_t>(i), v.size());
    if (start < 0)
      ASSERT_TRUE(IsNotComputed(v[static_cast<size_t>(i)])) << v[static_cast<size_t>(i)];
    else
      ASSERT_EQ(v[static_cast<size_t>(i)], base + static_cast<float>(i - start));
  }
}

TEST_F(ShowAverageTest, TwoGroupsLaidOntoTheTimeAxis) {
  Add(1000, 100, 300, 10.0f);
  Add(2000, 50, 200, 500.0f);
  // With 700, a chunk border falls at 2100, inside the second waveform (1950 to 2149). With 1
  // every sample is a border, and with 4096 one call covers everything.
  for (ULONG chunk : {700u, 1u, 4096u}) {
    SCOPED_TRACE(chunk);
    auto v = Read(3000, chunk);
    ASSERT_EQ(v.size(), 3000u);
    ExpectRun(v, 0, 900, -1, 0);
    ExpectRun(v, 900, 1200, 900, 10.0f);
    ExpectRun(v, 1200, 1950, -1, 0);
    ExpectRun(v, 1950, 2150, 1950, 500.0f);
    ExpectRun(v, 2150, 3000, -1, 0);  // the source is exhausted
  }
}

TEST_F(ShowAverageTest, EmptyWaveformContributesNothing) {
  Add(1000, 100, 300, 10.0f);
  Add(1500, 0, 0, 0.0f);
  Add(2000, 50, 200, 500.0f);
  auto v = Read(2500, 333);
  // The empty event at 1500 lies in this stretch and must neither leave a sample nor stop the
  // search for the next one.
  ExpectRun(v, 1200, 1950, -1, 0);
  ExpectRun(v, 1950, 2150, 1950, 500.0f);
}

TEST_F(ShowAverageTest, OverlappingWaveformStartsWhereTheFirstEnded) {
  Add(1000, 100, 300, 10.0f);  // 900 to 1199
  Add(1150, 50, 300, 500.0f);  // 1100 to 1399
  auto v = Read(1600, 256);
  ExpectRun(v, 900, 1200, 900, 10.0f);
  // The second waveform keeps its own time axis: its first 100 samples are hidden, so sample 1200
  // shows index 100, value 600, and not 500.
  ExpectRun(v, 1200, 1400, 1100, 500.0f);
  ExpectRun(v, 1400, 1600, -1, 0);
}

TEST_F(ShowAverageTest, StreamStartingInsideAWaveform) {
  Add(1000, 100, 300, 10.0f);
  Add(2000, 50, 200, 500.0f);
  auto v = Read(1200, 100, 1000);  // samples 1000 onwards
  ASSERT_EQ(v.size(), 1200u);
  // Waveform sample 100 at stream sample 1000: v[i] holds sample 1000 + i.
  for (size_t i = 0; i < 200; ++i) ASSERT_EQ(v[i], 110.0f + static_cast<float>(i)) << i;
  ExpectRun(v, 200, 950, -1, 0);
  // Index 950 is stream sample 1950, where the second waveform begins (2000 - 50).
  EXPECT_EQ(v[950], 500.0f);
}

TEST(ShowAverage, WithoutEventInputNothingIsDelivered) {
  auto* e = new BPShowAverage(BPEnums::BPShowAverageClass(), nullptr);
  EXPECT_EQ(e->BeginRecord(0, 0, nullptr, nullptr, 0.001, 0), E_FAIL);
  float buf[8];
  ULONG count = 5;
  // Even after the failed BeginRecord, Next has to answer and set the count to 0, replacing the 5
  // put there before.
  EXPECT_EQ(e->Next(8, buf, &count), S_OK);
  EXPECT_EQ(count, 0u);
  DWORD id = 0;
  e->GetTypeId(&id);
  EXPECT_EQ(id, 0x801B0001u);
  static_cast<ICalcEnum*>(e)->Release();
}

}  // namespace
