#pragma once
// A started host per test (its audit must find nothing at the end), a small recording built
// in memory, and module-side objects with real reference counts that stand for what a module
// puts into a recording: an observer, child data, a comment generator and a stream object.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "support/host_test.h"
#include "recording/recording_document.h"

namespace rectest {

using quellmar::Ref;
using quellmar::RecordingDocument;

class RecordingTest : public testsupport::HostTest {
 protected:
  RecordingTest() : HostTest(false) {}
  void TearDown() override {
    if (doc_) doc_->Close();
    doc_ = nullptr;
    HostTest::TearDown();
  }
  quellmar::Framework* fw() { return &host_.framework(); }

  // Two channels ("Pressure" mmHg 0..300, "ECG" mV without a range, computed from nothing);
  // record 0: 1000 samples at 1 ms, record 1: 500 samples at 2 ms (ECG only 400), starting
  // at 1.0 s and 5.0 s.
  Ref<RecordingDocument> MakeDocument() {
    auto doc = RecordingDocument::Create(fw(), L"Test recording");
    quellmar::ChannelSpec p;
    p.title = L"Pressure";
    p.unit = L"mmHg";
    p.has_range = true;
    p.range_min = 0;
    p.range_max = 300;
    doc->AddChannel(p);
    quellmar::ChannelSpec e;
    e.title = L"ECG";
    e.unit = L"mV";
    doc->AddChannel(e);
    quellmar::RecordSpec r0;
    r0.sample_interval_s = 0.001;
    r0.start_time_s = 1.0;
    r0.channels = {Ramp(1000, 0.0f), Ramp(1000, -1.0f, 0.002f)};
    doc->AppendRecord(std::move(r0));
    quellmar::RecordSpec r1;
    r1.sample_interval_s = 0.002;
    r1.start_time_s = 5.0;
    r1.channels = {Ramp(500, 1000.0f), Ramp(400, 0.5f, 0.0f)};
    doc->AppendRecord(std::move(r1));
    return doc;
  }
  static std::vector<float> Ramp(size_t n, float start, float step = 1.0f) {
    std::vector<float> v(n);
    for (size_t i = 0; i < n; ++i) v[i] = start + step * static_cast<float>(i);
    return v;
  }
  template <class I>
  Ref<I> As(IUnknown* p) {
    return quellmar::QueryAs<I>(p);
  }
  IUnknown* Unk() { return static_cast<IKymarDocument*>(doc_.get()); }

  Ref<RecordingDocument> doc_;
};

// Counts its references as module objects do; deletes itself at 0.
template <class Derived, class... Faces>
class ModuleObject : public Faces... {
 public:
  ULONG AddRef() noexcept override { return ++refs_; }
  ULONG Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete static_cast<Derived*>(this);
    return n;
  }
  LONG refs() const { return refs_; }

 protected:
  virtual ~ModuleObject() = default;
  std::atomic<LONG> refs_{1};
};

// An observer that subscribes to the values it is given when the host subscribes it, and
// records what it is told.
class TestObserver final : public ModuleObject<TestObserver, IObserver> {
 public:
  explicit TestObserver(std::vector<DWORD> values) : values_(std::move(values)) {}
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IObserver>::value) {
      *out = static_cast<IObserver*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT Subscribe(ISubject* subject, LPARAM, LPARAM) noexcept override {
    for (DWORD v : values_) subject->SubscribeEvent(this, v, 0);
    return S_OK;
  }
  struct Event {
    DWORD value;
    std::vector<uint8_t> data;
  };
  HRESULT Notify(ISubject*, DWORD value, LPARAM, const void* data) noexcept override {
    size_t bytes = value == KYMAR_NOTIFY_FIRST_UPDATE ? sizeof(KymarFirstUpdate) : sizeof(LONG);
    const auto* p = static_cast<const uint8_t*>(data);
    events.push_back({value, p ? std::vector<uint8_t>(p, p + bytes) : std::vector<uint8_t>()});
    return S_OK;
  }
  std::vector<Event> events;

 private:
  std::vector<DWORD> values_;
};

// Child data that records the host's calls; optionally a comment generator for one channel
// whose commented range of record 0 is [0, commented_to).
class TestChild final : public ModuleObject<TestChild, IKymarDataChildData, IDynamicCommentGenerator> {
 public:
  TestChild(DWORD id, bool generator, LONG generating = -1) : id_(id), generator_(generator), generating_(generating) {}
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IKymarDataChildData>::value)
      *out = static_cast<IKymarDataChildData*>(this);
    else if (generator_ && iid == iid_of<IDynamicCommentGenerator>::value)
      *out = static_cast<IDynamicCommentGenerator*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  HRESULT GetChildId(DWORD* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT CreateChild(LPARAM, LPARAM, LPARAM, IUnknown*, IKymarDataChildData**) noexcept override { return E_NOTIMPL; }
  HRESULT OnRecordsChanged(LPARAM, LPARAM, LPARAM, LONG first, LONG end) noexcept override {
    calls.push_back("changed " + std::to_string(first) + " " + std::to_string(end));
    return S_OK;
  }
  HRESULT OnRecordsShifted(LPARAM, LONG a, LONG b) noexcept override {
    calls.push_back("shifted " + std::to_string(a) + " " + std::to_string(b));
    return S_OK;
  }
  HRESULT OnRecordsChanged2(LPARAM, DWORD, LONG channel, LPARAM, LPARAM, LPARAM, LONG first, LONG end) noexcept override {
    calls.push_back("channel " + std::to_string(channel) + " " + std::to_string(first) + " " + std::to_string(end));
    return S_OK;
  }
  void DestroyChild(LONG) noexcept override {}
  // The generator face.
  HRESULT CollectGenerators(LONG kind, LONG channel, IORVBitset** set) noexcept override;
  HRESULT QueryRange(LONG, LONG, LONG generator, LONG record, LONG low, LONG high) noexcept override {
    if (generator != generating_) return 1;
    return record == 0 && low >= 0 && high <= commented_to ? 1 : 0;
  }
  HRESULT OnGeneratorRemoved(LONG a, LONG channel) noexcept override {
    if (a < 0 && channel == generating_) generating_ = -1;
    return S_OK;
  }
  std::vector<std::string> calls;
  LONG commented_to = 0;
  LONG generating() const { return generating_; }

 private:
  DWORD id_;
  bool generator_;
  LONG generating_;
};

// A module stream object: its state is a text; Save writes it, Load reads it.
class TestStream final : public ModuleObject<TestStream, IPersistStreamInit> {
 public:
  TestStream(GUID clsid, std::string initial) : state(std::move(initial)), clsid_(clsid) {}
  HRESULT QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == IID_IPersistStreamInit) {
      *out = static_cast<IPersistStreamInit*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  HRESULT GetClassID(CLSID* clsid) noexcept override {
    *clsid = clsid_;
    return S_OK;
  }
  HRESULT IsDirty() noexcept override { return dirty ? S_OK : S_FALSE; }
  HRESULT Load(IStream* stream) noexcept override {
    ++loads;
    state.clear();
    char buf[16];
    ULONG n = 0;
    while (stream->Read(buf, sizeof buf, &n) == S_OK || n > 0) {
      state.append(buf, n);
      if (n < sizeof buf) break;
    }
    return S_OK;
  }
  HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override {
    ULONG n = 0;
    stream->Write(state.data(), static_cast<ULONG>(state.size()), &n);
    if (clearDirty) dirty = false;
    return fail_save ? E_FAIL : S_OK;
  }
  HRESULT GetSizeMax(ULARGE_INTEGER*) noexcept override { return E_NOTIMPL; }
  HRESULT InitNew() noexcept override { return S_OK; }

  std::string state;
  bool dirty = true;
  bool fail_save = false;
  int loads = 0;

 private:
  GUID clsid_;
};

}  // namespace rectest
