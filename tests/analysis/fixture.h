#pragma once
// A started host per test (its audit must find nothing at the end), recordings built in memory,
// and stand-in sources for the block readers and the enumerators: an event source over a list
// of records and a value source over a list of samples, both counting the calls made to them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc_service.h"
#include "host.h"
#include "support/host_test.h"
#include "quellmar/engine.h"
#include "recording/recording_document.h"

namespace anatest {

using quellmar::Ref;

class HostTest : public testsupport::HostTest {
 protected:
  void TearDown() override {
    for (auto& d : docs_) d->Close();
    docs_.clear();
    service_.Reset();
    testsupport::HostTest::TearDown();
  }
  quellmar::Framework& fw() { return host_.framework(); }

  // A recording with one channel per entry of `records[0]` (titles "Ch1", ...; unit mmHg), one
  // record per entry at `interval` seconds per sample.
  quellmar::RecordingDocument* MakeDocument(std::vector<std::vector<std::vector<float>>> records,
                                            double interval = 0.001) {
    auto doc = quellmar::RecordingDocument::Create(&fw(), L"Test recording");
    const size_t channels = records.empty() ? 1 : records[0].size();
    for (size_t c = 0; c < channels; ++c) {
      quellmar::ChannelSpec spec;
      spec.title = L"Ch" + std::to_wstring(c + 1);
      spec.unit = L"mmHg";
      doc->AddChannel(spec);
    }
    for (auto& r : records) {
      quellmar::RecordSpec spec;
      spec.sample_interval_s = interval;
      spec.channels = std::move(r);
      doc->AppendRecord(std::move(spec));
    }
    docs_.push_back(doc);
    return doc.get();
  }
  static IUnknown* Unk(quellmar::RecordingDocument* doc) { return static_cast<IKymarDocument*>(doc); }

  // The host's calculation service (installed on first use).
  quellmar::engine::CalcService* Service() {
    if (!service_) {
      service_ = quellmar::engine::FindCalcService(fw());
      if (!service_) service_ = quellmar::engine::InstallCalcService(fw());
    }
    return service_.get();
  }
  // A new evaluator of `text` on `doc`; null (with a failure) when the text is refused.
  Ref<ICalcEnum> Evaluate(quellmar::RecordingDocument* doc, const std::wstring& text) {
    Ref<ICalcEnum> e;
    EXPECT_EQ(Service()->CreateEnum(Unk(doc), e.Out()), S_OK);
    if (!e) return e;
    DWORD flags = 0;
    HRESULT hr = e->SetNumericParams(quellmar::HostString(text).get(), &flags);
    EXPECT_EQ(hr, S_OK) << "text: " << std::string(text.begin(), text.end());
    if (FAILED(hr)) return nullptr;
    return e;
  }

  std::vector<Ref<quellmar::RecordingDocument>> docs_;
  Ref<quellmar::engine::CalcService> service_;
};

// Counts its references; deletes itself at 0.
template <class Derived, class... Faces>
class Counted : public Faces... {
 public:
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }
  LONG refs() const { return refs_; }

 protected:
  virtual ~Counted() = default;
  std::atomic<LONG> refs_{1};
};

// Calls made to the stand-in sources, shared by a source and its clones.
struct SourceLog {
  int next = 0;
  int seek = 0;
  int skip = 0;
  int restart = 0;
  int clones = 0;
  int live = 0;
};

// An event source over a list of records of `recordSize` bytes (each starting with its int32
// position), in position order. Optionally also an ICalcEnum (only Restart is used).
class FakeEvents final : public Counted<FakeEvents, IEnumEventEx, ICalcEnum> {
 public:
  FakeEvents(std::vector<std::vector<uint8_t>> records, LONG recordSize, SourceLog* log, bool isCalcEnum = false)
      : records_(std::move(records)), size_(recordSize), log_(log), calc_(isCalcEnum) {
    ++log_->live;
  }
  // Plain 16-byte events.
  static FakeEvents* Plain(const std::vector<CalcEvent>& events, SourceLog* log, bool isCalcEnum = false) {
    std::vector<std::vector<uint8_t>> r;
    for (const CalcEvent& e : events) {
      std::vector<uint8_t> b(sizeof e);
      std::memcpy(b.data(), &e, sizeof e);
      r.push_back(std::move(b));
    }
    return new FakeEvents(std::move(r), 16, log, isCalcEnum);
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IEnumEventEx>::value)
      *out = static_cast<IEnumEventEx*>(this);
    else if (calc_ && iid == iid_of<ICalcEnum>::value)
      *out = static_cast<ICalcEnum*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  // IEnumEventEx
  HRESULT STDMETHODCALLTYPE Next(LONG bytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override {
    ++log_->next;
    ULONG n = 0;
    const ULONG most = bytes > 0 ? static_cast<ULONG>(bytes / size_) : 0;
    // From failFrom on the source fails (out of memory, nothing handed out) at every call, as a
    // detector whose step failed does; the records before it are handed out first.
    if (index_ >= failFrom) {
      *count = 0;
      return E_OUTOFMEMORY;
    }
    while (n < most && index_ < records_.size() && index_ < failFrom && Pos(index_) < end) {
      std::memcpy(static_cast<uint8_t*>(buffer) + n * size_, records_[index_].data(), size_);
      ++n;
      ++index_;
    }
    *count = n;
    reached_ = index_ < records_.size() ? std::min(Pos(index_), end) : end;
    *reached = reached_;
    return n == 0 && index_ >= records_.size() ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept override {
    ++log_->seek;
    size_t i = 0;
    while (i < records_.size() && Pos(i) < target) ++i;
    if (backward) {
      if (i == 0) return S_FALSE;
      --i;
    }
    index_ = i;
    reached_ = i < records_.size() ? std::min(Pos(i), to) : to;
    return i < records_.size() && Pos(i) >= from && Pos(i) < to ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = reached_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG, LONG* skipped) noexcept override {
    if (skipped) *skipped = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx** copy) noexcept override {
    ++log_->clones;
    auto* c = new FakeEvents(records_, size_, log_, calc_);
    c->index_ = index_;
    c->reached_ = reached_;
    *copy = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override {
    *bytes = size_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override {
    *kind = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override {
    *index = static_cast<LONG>(index_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* s) noexcept override {
    *s = CalcScaling{1, 1, 0.0};
    return S_OK;
  }
  // ICalcEnum: only Restart is called by the readers.
  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString*, DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG, LONG, IUnknown* const*, IZELUnit* const*, double, LONG) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override {
    ++log_->restart;
    index_ = 0;
    while (index_ < records_.size() && Pos(index_) < position) ++index_;
    reached_ = position;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG, LONG, LONG, DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double*, IZELUnit**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD*) noexcept override { return E_NOTIMPL; }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}

  size_t index() const { return index_; }
  size_t failFrom = SIZE_MAX;  // the record from which Next fails (see Next)

 public:
  ~FakeEvents() override { --log_->live; }

 private:
  LONG Pos(size_t i) const {
    LONG p = 0;
    std::memcpy(&p, records_[i].data(), sizeof p);
    return p;
  }
  std::vector<std::vector<uint8_t>> records_;
  LONG size_;
  SourceLog* log_;
  bool calc_;
  size_t index_ = 0;
  LONG reached_ = 0;
};

// A value source over a list of samples. It can refuse to skip backwards (as a forward-only
// stream does: it skips 0 samples and answers E_FAIL).
class FakeSamples final : public Counted<FakeSamples, IEnumFloatEx> {
 public:
  FakeSamples(std::vector<float> samples, SourceLog* log, bool backwards = true)
      : samples_(std::move(samples)), log_(log), backwards_(backwards) {
    ++log_->live;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IEnumFloatEx>::value) {
      *out = static_cast<IEnumFloatEx*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx** copy) noexcept override {
    ++log_->clones;
    auto* c = new FakeSamples(samples_, log_, backwards_);
    c->pos_ = pos_;
    *copy = c;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override {
    ++log_->skip;
    if (n < 0 && !backwards_) {
      *skipped = 0;
      return E_FAIL;
    }
    const LONG size = static_cast<LONG>(samples_.size());
    const LONG to = std::clamp<LONG>(pos_ + n, 0, size);
    *skipped = to - pos_;
    pos_ = to;
    return *skipped == n ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = pos_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override {
    *more = pos_ < static_cast<LONG>(samples_.size()) ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* s) noexcept override {
    *s = CalcScaling{1, 1, 0.0};
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Next(ULONG most, float* values, ULONG* count) noexcept override {
    ++log_->next;
    ULONG n = 0;
    while (n < most && pos_ < static_cast<LONG>(samples_.size())) values[n++] = samples_[static_cast<size_t>(pos_++)];
    *count = n;
    return n ? S_OK : S_FALSE;
  }
  LONG position() const { return pos_; }

 public:
  ~FakeSamples() override { --log_->live; }

 private:
  std::vector<float> samples_;
  SourceLog* log_;
  bool backwards_;
  LONG pos_ = 0;
};

inline CalcEvent Ev(LONG position, double value, float fraction = 0.0f) { return CalcEvent{position, fraction, value}; }

// Every event of a stream before `end`, read in blocks of `block` records.
template <class Record>
std::vector<Record> ReadAll(IEnumEventEx* e, LONG end = CALC_NO_LIMIT, ULONG block = 8) {
  std::vector<Record> out;
  std::vector<Record> buf(block);
  for (int guard = 0; guard < 1000000; ++guard) {
    ULONG n = 0;
    LONG reached = 0;
    HRESULT hr = e->Next(static_cast<LONG>(block * sizeof(Record)), end, buf.data(), &n, &reached);
    EXPECT_TRUE(SUCCEEDED(hr));
    out.insert(out.end(), buf.begin(), buf.begin() + n);
    if (hr != S_OK || FAILED(hr) || (n == 0 && reached >= end)) break;
  }
  return out;
}

}  // namespace anatest
