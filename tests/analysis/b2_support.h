#pragma once
// Stand-ins for the analysis engine B2 tests: an evaluator handing out prepared alignment
// events, a comment list recording what is added and removed, and a detector host over both.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "analysis/align/bpalign.h"
#include "analysis/detector/cycle_detector.h"
#include "foundation/orvstring.h"
#include "quellmar/calc.h"
#include "quellmar/comments.h"

namespace b2test {

// A counted object whose last Release deletes it; tests check that nothing is left.
template <class Self>
struct Counted {
  ULONG refs = 1;
  ULONG AddRefImpl() { return ++refs; }
  ULONG ReleaseImpl() {
    ULONG r = --refs;
    if (r == 0) delete static_cast<Self*>(this);
    return r;
  }
};

// An evaluator answering ICalcEnum and IEnumEventEx over a list of alignment events. Next
// hands out at most one event before `end`; *reached is the next event's position (or `end`).
class FakeEvaluator final : public ICalcEnum, public IEnumEventEx, public Counted<FakeEvaluator> {
 public:
  explicit FakeEvaluator(int* live) : live_(live) { ++*live_; }
  ~FakeEvaluator() { --*live_; }

  std::vector<BPEnums::AlignRecord> events;
  size_t next = 0;
  std::wstring params;
  LONG beginRecord = -1;
  double beginInterval = 0.0;
  int restarts = 0;
  int endRecords = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == iid_of<IUnknown>::value || iid == iid_of<ICalcEnum>::value) {
      *out = static_cast<ICalcEnum*>(this);
    } else if (iid == iid_of<IEnumEventEx>::value) {
      *out = static_cast<IEnumEventEx*>(this);
    } else {
      *out = nullptr;
      return E_NOINTERFACE;
    }
    AddRefImpl();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefImpl(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseImpl(); }
  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD*) noexcept override {
    params = text ? ORVString::TextOf(text) : L"";
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum**) noexcept override { return E_NOTIMPL; }
  HRESULT beginResult = S_OK;  // what BeginRecord answers
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG, IUnknown* const*, IZELUnit* const*, double interval,
                                        LONG) noexcept override {
    beginRecord = record;
    beginInterval = interval;
    return beginResult;
  }
  HRESULT STDMETHODCALLTYPE Restart(LONG) noexcept override {
    ++restarts;
    next = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override {
    ++endRecords;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG, LONG, LONG, DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double*, IZELUnit**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling*) noexcept override { return E_NOTIMPL; }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}

  // Called at every Next (when set), before the event is handed out.
  std::function<void()> onNext;

  // The event Next fails at (out of memory, nothing handed out), when set.
  size_t failAt = SIZE_MAX;

  HRESULT STDMETHODCALLTYPE Next(LONG bytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override {
    if (onNext) onNext();
    *count = 0;
    if (next == failAt) {
      *reached = next < events.size() ? std::min(events[next].position, end) : end;
      return E_OUTOFMEMORY;
    }
    if (next < events.size() && events[next].position < end && bytes >= 32) {
      std::memcpy(buffer, &events[next], 32);
      ++next;
      *count = 1;
      *reached = next < events.size() ? std::min(events[next].position, end) : end;
      return S_OK;
    }
    *reached = end;
    return next < events.size() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG, LONG, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override {
    *bytes = 32;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG*) noexcept override { return E_NOTIMPL; }

 private:
  int* live_;
};

struct AddedComment {
  LONG channel;
  KymarRecordPosition position;
  DWORD owner;
  COLORREF colour;
  std::wstring text;
};

// A comment list that records the calls made to it. Not reference counted (owned by the test).
class FakeCommentList final : public IKymarCommentList {
 public:
  std::vector<AddedComment> added;
  int depth = 0;
  int updates = 0;
  int outsideUpdate = 0;  // comments added while no update was open
  struct Removal {
    LONG first, end, channel;
    DWORD owner;
  };
  std::vector<Removal> removals;  // RemoveByKind is recorded as first 0, end -1
  ULONG refs = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == iid_of<IUnknown>::value || iid == iid_of<IKymarCommentList>::value) {
      *out = static_cast<IKymarCommentList*>(this);
      ++refs;
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE BeginUpdate() noexcept override {
    ++depth;
    ++updates;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndUpdate() noexcept override {
    if (depth == 0) return E_UNEXPECTED;
    --depth;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RemoveByOwner(DWORD) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AddComment(LONG, LONG channel, KymarRecordPosition position, DWORD owner, LONG,
                                       COLORREF colour, IORVString* text) noexcept override {
    if (depth == 0) ++outsideUpdate;
    if (added.size() >= refuseFrom) return E_OUTOFMEMORY;
    added.push_back({channel, position, owner, colour, text ? ORVString::TextOf(text) : L""});
    if (keepTexts && text) {
      // A list that keeps the string it is handed (a reference of its own) instead of a copy.
      text->AddRef();
      kept.push_back(text);
    }
    return S_OK;
  }
  // Comments from this many on are refused (out of memory), when set.
  size_t refuseFrom = SIZE_MAX;
  // With keepTexts: the strings handed in, one reference each (given back by ReleaseKept).
  bool keepTexts = false;
  std::vector<IORVString*> kept;
  void ReleaseKept() {
    for (IORVString* t : kept) t->Release();
    kept.clear();
  }
  HRESULT STDMETHODCALLTYPE RemoveByKind(LONG channel, DWORD owner) noexcept override {
    removals.push_back({0, -1, channel, owner});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE FindAt(LONG, LONG, KymarRecordPosition, LONG, DWORD, IKymarCommentArray**) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE RemoveInRange(LONG first, LONG end, LONG channel, DWORD owner) noexcept override {
    removals.push_back({first, end, channel, owner});
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetComments(LONG, DWORD, IKymarCommentArray**) noexcept override { return E_NOTIMPL; }
};

// The module document as the detector sees it: data positions pack (record, sample), position
// texts are "T<sample>/<record>" (time) and "D<sample>/<record>" (date).
class FakeDetectorHost final : public Pressora::CycleDetectorHost {
 public:
  BPSettings settings;
  FakeCommentList comments;
  std::vector<BPEnums::AlignRecord> nextEvents;  // handed to the next evaluator
  HRESULT nextBeginResult = S_OK;                 // the next evaluator's BeginRecord answer
  FakeEvaluator* lastEvaluator = nullptr;        // not counted
  bool noService = false;
  bool showDates = false;
  int oomShown = 0;
  int liveEvaluators = 0;

  ~FakeDetectorHost() {
    EXPECT_EQ(liveEvaluators, 0) << "an evaluator was not released";
    EXPECT_EQ(holds, 0) << "a hold of the document was not released";
    comments.ReleaseKept();
  }

  static uint64_t Pack(LONG sample, LONG record) {
    return (static_cast<uint64_t>(static_cast<uint32_t>(record)) << 32) | static_cast<uint32_t>(sample);
  }
  // Any object serves as the source; the stand-in evaluator does not read it.
  IUnknown* Source() { return &comments; }

  const BPSettings& Settings() override { return settings; }
  ICalcEnum* CreateEvaluator() override {
    if (noService) return nullptr;
    auto* e = new FakeEvaluator(&liveEvaluators);
    e->events = nextEvents;
    e->beginResult = nextBeginResult;
    lastEvaluator = e;
    return e;
  }
  uint64_t ToDataPosition(LONG sample, LONG record) override {
    if (holds == 0) ++unheldConversions;
    return Pack(sample, record);
  }
  void FromDataPosition(uint64_t p, LONG* sample, LONG* record) override {
    if (holds == 0) ++unheldConversions;
    Unpack(p, sample, record);
  }
  static void Unpack(uint64_t p, LONG* sample, LONG* record) {
    *sample = static_cast<LONG>(static_cast<uint32_t>(p));
    *record = static_cast<LONG>(static_cast<uint32_t>(p >> 32));
  }
  void HoldDocument() override { ++holds; }
  void ReleaseDocument() noexcept override { --holds; }
  int holds = 0;              // open HoldDocument calls
  int unheldConversions = 0;  // conversions the detector asked for outside a hold
  std::wstring UnitText(int32_t) override { return L"mmHg"; }
  IKymarCommentList* CommentList() override {
    comments.AddRef();
    return &comments;
  }
  std::wstring PositionText(uint64_t p, DWORD flags) override {
    LONG s = 0, r = 0;
    Unpack(p, &s, &r);
    return (flags == 0xE00000 ? L"D" : L"T") + std::to_wstring(s) + L"/" + std::to_wstring(r);
  }
  bool ShowDates() override {
    ++showDatesAsked;
    return showDates;
  }
  DWORD CycleCommentId() override { return 0x12340001; }
  int showDatesAsked = 0;
  void ShowOutOfMemory() override { ++oomShown; }
};

}  // namespace b2test
