#pragma once
// A started host with the calculation service installed and a recording, plus stub calculation
// functions registered the way the module registers its own: static class objects (their
// AddRef and Release do not count) in the calculation-function category with the module's
// names, alternative names, input counts, kind words and kind masks. Their enumerators count
// their references, hold their inputs from BeginRecord to EndRecord, restart their inputs as
// the module's do (an input that is an ICalcEnum is restarted, a value stream skipped to the
// position) and write every call the engine makes into a journal.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "engine/calc_service.h"
#include "engine/evaluator.h"
#include "host.h"
#include "support/host_test.h"
#include "support/stub_function_class.h"
#include "quellmar/engine.h"
#include "recording/recording_document.h"

namespace enginetest {

using quellmar::Ref;

// The GUID of the stub functions' ids (the module's BP functions use their own).
inline constexpr GUID kStubGuid = pl::guid("{5B0C3E11-2A47-4C1D-9E55-0A1B2C3D4E5F}");

struct StubSpec {
  const wchar_t* name;
  const wchar_t* alias;
  WORD subId;
  LONG inputCount;
  std::vector<std::pair<const wchar_t*, DWORD>> params;  // name, kind word
  DWORD firstMask, secondMask;
  enum class Output { Events, Objects } output = Output::Events;
  LONG recordSize = 16;  // event records
};

// The module's six functions as they register (names, alternative names, inputs, kinds).
const std::vector<StubSpec>& ModuleLikeSpecs();

// The journal every stub writes to, in call order.
std::vector<std::string>& Journal();
// Stub enumerators alive now.
std::atomic<int>& LiveStubs();

class StubEnum;

class StubClass final : public testsupport::StubFunctionClass {
 public:
  StubClass(const StubSpec& spec, LONG id) : StubFunctionClass(spec.name), spec_(spec), id_(id) {}
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateEnum(IUnknown* doc, ICalcEnum** out) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAliasCount(LONG* count) noexcept override {
    *count = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAlias(LONG, IORVString** alias) noexcept override {
    *alias = quellmar::NewHostString(spec_.alias);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFunctionInfo(IORVString** name, LONG* id, LONG* paramCount, LONG* inputCount,
                                            DWORD* m1, DWORD* m2) noexcept override {
    *name = quellmar::NewHostString(spec_.name);
    *id = id_;
    *paramCount = static_cast<LONG>(spec_.params.size());
    *inputCount = spec_.inputCount;
    *m1 = spec_.firstMask;
    *m2 = spec_.secondMask;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetParamInfo(LONG index, double* max, double* min, DWORD* kind,
                                         IORVString** name) noexcept override {
    if (static_cast<ULONG>(index) >= spec_.params.size()) return E_INVALIDARG;
    if (max) *max = 0;
    if (min) *min = 0;
    if (kind) *kind = spec_.params[static_cast<size_t>(index)].second;
    if (name) *name = quellmar::NewHostString(spec_.params[static_cast<size_t>(index)].first);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AcceptsInput(DWORD index, DWORD flags) noexcept override {
    if (index >= static_cast<DWORD>(spec_.inputCount)) return E_INVALIDARG;
    return (flags & spec_.params[index].second) ? S_OK : S_FALSE;
  }
  const StubSpec& spec() const { return spec_; }

 private:
  const StubSpec& spec_;
  LONG id_;
};

// A stub enumerator: hands out `events` records (positions 100, 200, ...) of the module's record
// size through IEnumEventEx, or event-object records through IEnumEventObjectEx.
class StubEnum final : public ICalcEnum, public IEnumEventEx, public IEnumEventObjectEx {
 public:
  StubEnum(StubClass* cls) : cls_(cls) { ++LiveStubs(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept override { return cls_->GetId(id); }
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** c) noexcept override {
    if (c) *c = cls_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override {
    *text = quellmar::NewHostString(params_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum** copy) noexcept override {
    *copy = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG n, IUnknown* const* inputs, IZELUnit* const* units,
                                        double interval, LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG, LONG, LONG c, DWORD* flags) noexcept override {
    *flags = c ? CALC_PARAMS_NUMERIC : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double* interval, IZELUnit** unit) noexcept override {
    if (interval) *interval = interval_;
    if (unit) {
      *unit = unit_;
      if (unit_) unit_->AddRef();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD* flags) noexcept override {
    *flags = 0x20000000;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override {
    *id = CALC_TYPE_EVENTS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* s) noexcept override {
    *s = CalcScaling{1, 1, 0.0};
    return S_OK;
  }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}
  // IEnumEventEx
  HRESULT STDMETHODCALLTYPE Next(LONG bytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG target, LONG, LONG) noexcept override {
    index_ = 0;
    while (index_ < events_ && Position(index_) < target) ++index_;
    reached_ = target;
    return index_ < events_ ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = reached_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override {
    LONG old = index_;
    index_ = std::clamp<LONG>(index_ + n, 0, events_);
    if (skipped) *skipped = index_ - old;
    Journal().push_back("skip " + Name() + " " + std::to_string(n));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx** copy) noexcept override {
    *copy = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override {
    *bytes = cls_->spec().recordSize;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override {
    *kind = 0x12340000 | cls_->spec().subId;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override {
    *index = index_;
    return S_OK;
  }
  // IEnumEventObjectEx
  HRESULT STDMETHODCALLTYPE Next(LONG maxObjects, LONG end, CalcEventObjectRecord* records, ULONG* count,
                                 LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventObjectEx** copy) noexcept override {
    *copy = nullptr;
    return E_NOTIMPL;
  }

  std::string Name() const;
  LONG refs() const { return refs_; }
  const std::vector<IUnknown*>& inputs() const { return inputs_; }
  static LONG Position(LONG i) { return 100 * (i + 1); }

  // Every stub enumerator made since the test began (valid while it lives).
  static std::vector<StubEnum*>& Made();

 private:
  ~StubEnum() {
    ReleaseInputs();
    --LiveStubs();
    auto& made = Made();
    for (auto& p : made)
      if (p == this) p = nullptr;
  }
  void ReleaseInputs();
  StubClass* cls_;
  std::atomic<ULONG> refs_{1};
  std::wstring params_;
  std::vector<IUnknown*> inputs_;  // held from BeginRecord to EndRecord
  IZELUnit* unit_ = nullptr;
  double interval_ = 0;
  LONG events_ = 5;
  LONG index_ = 0;
  LONG reached_ = 0;
};

class EngineTest : public testsupport::HostTest {
 protected:
  EngineTest() : HostTest(false) {}
  void SetUp() override;
  void TearDown() override;

  quellmar::Framework& fw() { return host_.framework(); }
  // The recording: Ch1 = 5 sin(10 t) ("mmHg"), Ch2 = the sample index ("V"); record 0 holds
  // 26123 samples at 1 ms, record 1 holds 1000 samples at 2 ms (Ch2 only 600).
  IUnknown* doc() { return static_cast<IKymarDocument*>(doc_.get()); }
  // A new evaluator from the service, as a module gets one.
  Ref<ICalcEnum> NewEvaluator();
  // SetNumericParams with `text`; the evaluator's error text on failure.
  HRESULT Prepare(ICalcEnum* e, const std::wstring& text);
  // BeginRecord with no inputs: every channel from the document.
  HRESULT Begin(ICalcEnum* e, LONG record, double interval = 0.001);
  // The stub enumerator made for `name` (the last one), or null.
  StubEnum* Stub(const std::string& name);
  // The journal entries that start with `prefix`.
  std::vector<std::string> Entries(const std::string& prefix);

  // As the formula 5*sin(10*t) computes it: t = i x 0.001 first.
  static float Sine(LONG i) { return static_cast<float>(5.0 * std::sin(10.0 * (i * 0.001))); }

  Ref<quellmar::RecordingDocument> doc_;
  Ref<quellmar::engine::CalcService> service_;
  std::vector<std::unique_ptr<StubClass>> classes_;
};

}  // namespace enginetest
