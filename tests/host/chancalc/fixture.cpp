/*
 * Supplies the calculated-channel tests with a small calculation of their own and a document to
 * run it on. Settings values become an expression text, which the host's evaluator resolves to the
 * stub beat function; that turns samples into events, and the calculation around it scales the
 * result into the channel. The calculation aggregates the host's calculator, so the two share one
 * identity and one reference count. The class objects take their ids from a framework pointer that
 * SetUp must fill first, and TearDown checks that the counted calculations and settings are gone
 * once the document is closed.
 */
#include "fixture.h"

#include <algorithm>
#include <cfloat>
#include <cwchar>
#include <limits>
#include <locale>
#include <sstream>

#include "recording/objects.h"
#include "support/stub_function_class.h"

namespace cctest {

using quellmar::HostString;
using quellmar::NewHostString;
using quellmar::QueryAs;
using quellmar::ReadString;

// Raised in the constructors of TestSettings and TestChanCalc and lowered in their destructors, so
// a leaked reference to either shows as a count above zero in TearDown.
std::atomic<int>& LiveTestObjects() {
  static std::atomic<int> live{0};
  return live;
}

// Empty by default, which PrepareRecord takes as no hook. The function object lives as long as the
// process, so a test that sets it has to clear it for the tests that follow.
std::function<void(LONG record)>& OnPrepareRecord() {
  static std::function<void(LONG)> hook;
  return hook;
}

namespace {

// Borrowed, and set only between SetUp and TearDown. The GetId methods below use it without a null
// check, so ids can be asked for only in that span.
quellmar::Framework* g_framework = nullptr;

// Hands a newly made object to a caller. The object arrives with one reference, QueryInterface
// adds the caller's and Release drops the first; if the interface is refused, that Release deletes
// the object, so it must not be touched afterwards.
template <class T>
HRESULT Give(T* object, REFIID iid, void** out) {
  HRESULT hr = object->QueryInterface(iid, out);
  object->Release();
  return hr;
}

// ---------------------------------------------------------------------------------------------
// StubBeats(source, gain)

class StubBeatsClass;
// Declared early because the evaluator returns its class object while the class object creates
// evaluators.
StubBeatsClass& BeatsClass();

// One object serves as both the function's evaluator and the reader of its events. BeginRecord
// reads the whole source and stores the events; Next, Seek, Skip and Restart then just move index_
// over them until EndRecord clears the list.
class StubBeatsEnum final : public ICalcEnum, public IEnumEventEx {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    // IUnknown is answered from the ICalcEnum base whichever face is asked, since COM compares
    // identity by that pointer.
    if (iid == IID_IUnknown || iid == iid_of<ICalcEnum>::value)
      *out = static_cast<ICalcEnum*>(this);
    else if (iid == iid_of<IEnumEventEx>::value)
      *out = static_cast<IEnumEventEx*>(this);
    if (!*out) return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) {
      // Gives back the unit reference that BeginRecord may have taken.
      EndRecord();
      delete this;
    }
    return n;
  }
  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** cls) noexcept override;
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override {
    std::wstring t = ReadString(text);
    // Text without a leading number gives a gain of 0 rather than an error.
    gain_ = std::wcstod(t.c_str(), nullptr);
    if (flags) *flags = CALC_PARAMS_NUMERIC;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override {
    *text = NewHostString(std::to_wstring(gain_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IUnknown*, ICalcEnum** copy) noexcept override {
    *copy = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG, LONG count, IUnknown* const* inputs, IZELUnit* const* units, double,
                                        LONG) noexcept override {
    // Drops the events and unit of an earlier record first, so one evaluator can go through
    // several records in turn.
    EndRecord();
    if (count < 1 || !inputs || !inputs[0]) return E_INVALIDARG;
    auto source = QueryAs<IEnumFloatEx>(inputs[0]);
    if (!source) return E_INVALIDARG;
    std::vector<float> values;
    float block[512];
    for (;;) {
      ULONG n = 0;
      HRESULT hr = source->Next(512, block, &n);
      // Samples are kept before the status is looked at, because the last block may arrive
      // together with an end status. A source of 1000 samples can come as 512 and then 488.
      values.insert(values.end(), block, block + n);
      if (hr != S_OK || n == 0) break;
    }
    // One beat per 100 samples, valued at gain times the sample there: 1000 samples give ten
    // events at 0, 100 and so on to 900, and 600 samples give six.
    for (size_t p = 0; p < values.size(); p += 100)
      events_.push_back({static_cast<LONG>(p), 0.0f, gain_ * static_cast<double>(values[p])});
    if (units && units[0]) {
      unit_ = units[0];
      // unit_ is a raw pointer that owns this reference; EndRecord releases it.
      unit_->AddRef();
    }
    index_ = 0;
    return S_OK;
  }
  // Searches from the start, so it can also move backwards. It stops at the first event at or
  // after the position: 150 leads to the event at 200, while 200 itself stays on that event.
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override {
    index_ = 0;
    while (index_ < Count() && events_[static_cast<size_t>(index_)].position < position) ++index_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override {
    events_.clear();
    index_ = 0;
    if (unit_) unit_->Release();
    // Cleared so that a second EndRecord, such as the one at the top of BeginRecord, does not
    // release the unit again.
    unit_ = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG, LONG, LONG c, DWORD* flags) noexcept override {
    *flags = c ? CALC_PARAMS_NUMERIC : 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double* interval, IZELUnit** unit) noexcept override {
    if (interval) *interval = 0;
    if (unit) {
      *unit = unit_;
      // The caller receives a reference of its own, or a null unit if the input came without one.
      if (unit_) unit_->AddRef();
    }
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD* flags) noexcept override {
    *flags = 0;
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
  HRESULT STDMETHODCALLTYPE Next(LONG bytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override {
    ULONG n = 0;
    auto* out = static_cast<CalcEvent*>(buffer);
    // The size comes in bytes, not events; a remainder too small for a whole event is left unused.
    const LONG room = bytes / static_cast<LONG>(sizeof(CalcEvent));
    // The end is exclusive: an event at 200 is not delivered for an end of 200 and stays next in
    // line.
    while (index_ < Count() && static_cast<LONG>(n) < room && events_[static_cast<size_t>(index_)].position < end)
      out[n++] = events_[static_cast<size_t>(index_++)];
    if (count) *count = n;
    // Reports how far the caller may consider the events complete. With events every 100 and an
    // end of 250, reading from 0 delivers 0, 100 and 200 and reports 250; with room for two it
    // reports 200, where the undelivered event waits.
    LONG next = index_ < Count() ? events_[static_cast<size_t>(index_)].position : CALC_NO_LIMIT;
    if (reached) *reached = std::min(next, end);
    // S_FALSE means the list is used up and nothing was delivered. An empty range with later
    // events still to come returns S_OK with a count of 0.
    return n == 0 && index_ >= Count() ? S_FALSE : S_OK;
  }
  HRESULT STDMETHODCALLTYPE Seek(BOOL, LONG target, LONG, LONG) noexcept override {
    Restart(target);
    return index_ < Count() ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* p) noexcept override {
    *p = index_ < Count() ? events_[static_cast<size_t>(index_)].position : CALC_NO_LIMIT;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override {
    LONG old = index_;
    // A negative count moves back, and the index stays within the list. At index 8 of ten events,
    // skipping 5 ends at 10 and reports 2.
    index_ = std::clamp<LONG>(index_ + n, 0, Count());
    if (skipped) *skipped = index_ - old;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx** copy) noexcept override {
    *copy = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override {
    *bytes = sizeof(CalcEvent);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override {
    *kind = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override {
    *index = index_;
    return S_OK;
  }

 private:
  LONG Count() const { return static_cast<LONG>(events_.size()); }
  // Starts at one, the reference that belongs to whoever created the object.
  std::atomic<ULONG> refs_{1};
  double gain_ = 1;
  std::vector<CalcEvent> events_;
  // Runs from 0 to Count(); the value Count() means there is no further event, so it is tested
  // before events_ is indexed.
  LONG index_ = 0;
  IZELUnit* unit_ = nullptr;
};

// Describes the function to the host as two parameters, of which the first is the sample input and
// the second a plain number, and creates its evaluators.
class StubBeatsClass final : public testsupport::StubFunctionClass {
 public:
  StubBeatsClass() : StubFunctionClass(L"StubBeats") {}
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = static_cast<LONG>(g_framework->MakeId(kStubFunctionGuid, 0));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateEnum(IUnknown*, ICalcEnum** out) noexcept override {
    *out = new StubBeatsEnum;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAliasCount(LONG* count) noexcept override {
    *count = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetAlias(LONG, IORVString** alias) noexcept override {
    *alias = nullptr;
    return E_INVALIDARG;
  }
  HRESULT STDMETHODCALLTYPE GetFunctionInfo(IORVString** name, LONG* id, LONG* paramCount, LONG* inputCount, DWORD* m1,
                                            DWORD* m2) noexcept override {
    *name = NewHostString(L"StubBeats");
    GetId(id);
    *paramCount = 2;
    *inputCount = 1;
    *m1 = 0;
    *m2 = CALC_KIND_EVENTS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetParamInfo(LONG index, double* max, double* min, DWORD* kind,
                                         IORVString** name) noexcept override {
    if (index < 0 || index >= 2) return E_INVALIDARG;
    if (max) *max = 1000;
    if (min) *min = -1000;
    if (kind) *kind = index == 0 ? CALC_KIND_SAMPLES : 0;
    if (name) *name = NewHostString(index == 0 ? L"Source" : L"Gain");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE AcceptsInput(DWORD index, DWORD flags) noexcept override {
    if (index >= 1) return E_INVALIDARG;
    // S_FALSE is a success code too, so a caller has to compare with S_OK to learn that the input
    // kind is refused.
    return (flags & CALC_KIND_SAMPLES) ? S_OK : S_FALSE;
  }
};

StubBeatsClass& BeatsClass() {
  static StubBeatsClass cls;
  return cls;
}

HRESULT StubBeatsEnum::GetFunctionId(LONG* id) noexcept { return BeatsClass().GetId(id); }
HRESULT StubBeatsEnum::GetFunctionClass(ICalcEnumClass2** cls) noexcept {
  if (cls) *cls = &BeatsClass();
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The test calculation's settings: one text line "1 gain minimum maximum source auto 918247".

inline constexpr IID IID_TestSettingsSelf = pl::guid("{0B5D7E31-6F2A-4C8B-9D3E-1A2B3C4D5E6F}");

// The destructor is private, so an instance can go away only through Release and cannot be placed
// on the stack.
class TestSettings final : public IPersistObject {
 public:
  explicit TestSettings(TestValues v = {}) : values(v) { ++LiveTestObjects(); }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    // The private id is answered by this class alone, which lets From recognise its own objects
    // behind an IUnknown.
    if (iid == IID_IUnknown || iid == iid_of<IPersistObject>::value || iid == IID_TestSettingsSelf) {
      AddRef();
      *out = static_cast<IPersistObject*>(this);
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HRESULT STDMETHODCALLTYPE Load(IZELTextAccessor* source) noexcept override {
    // Starts from the defaults so that nothing of the earlier values survives a load, even one
    // that fails.
    values = TestValues{};
    IORVString* s = nullptr;
    if (FAILED(source->GetText(&s))) return E_FAIL;
    std::wistringstream in(quellmar::TakeString(s));
    // The classic locale fixes the point as decimal sign and leaves out digit grouping, whatever
    // the global locale is; Save does the same.
    in.imbue(std::locale::classic());
    LONG version = 0, marker = 0;
    int autoScale = 0;
    in >> version;
    // The value fields are read for version 1 alone. A line with another version and the marker
    // straight after it, such as "2 918247", loads successfully with the default values.
    if (version == 1) in >> values.gain >> values.minimum >> values.maximum >> values.source >> autoScale;
    values.auto_scale = autoScale != 0;
    in >> marker;
    // One test covers the whole line: once a field fails to parse, the stream skips the later
    // reads and marker stays 0. For "1 x" the gain fails and the load is refused.
    return marker == 918247 ? S_OK : E_FAIL;
  }
  // A gain of 2, range 0 to 500, source 0 and automatic scaling give the fields 1, 2, 0, 500, 0, 1
  // and 918247. The stream's default precision keeps six significant digits, so 0.1234567 is saved
  // as 0.123457.
  HRESULT STDMETHODCALLTYPE Save(IZELTextAccessor* target) noexcept override {
    std::wostringstream out;
    out.imbue(std::locale::classic());
    out << 1 << L'\t' << values.gain << L'\t' << values.minimum << L'\t' << values.maximum << L'\t' << values.source
        << L'\t' << (values.auto_scale ? 1 : 0) << L'\t' << 918247 << L'\n';
    return target->SetText(HostString(out.str()).get());
  }
  HRESULT STDMETHODCALLTYPE GetClassID(LONG* id) noexcept override {
    *id = static_cast<LONG>(g_framework->MakeId(kTestCalcGuid, 1));
    return S_OK;
  }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}

  // Returns null for a null or foreign object. The result is borrowed, as the reference from
  // QueryInterface is dropped at once, so the caller must keep the object alive while using it.
  static TestSettings* From(IUnknown* object) {
    IUnknown* self = nullptr;
    if (!object || FAILED(object->QueryInterface(IID_TestSettingsSelf, reinterpret_cast<void**>(&self)))) return nullptr;
    self->Release();
    // Retraces the cast made in QueryInterface, where the pointer handed out was the
    // IPersistObject base.
    return static_cast<TestSettings*>(static_cast<IPersistObject*>(self));
  }

  TestValues values;

 private:
  ~TestSettings() { --LiveTestObjects(); }
  std::atomic<ULONG> refs_{1};
};

// Channels count from 0 in the values but from 1 in the text, and to_wstring writes six decimals:
// source 0 with gain 2 gives "EventInterp( StubBeats( Ch1 , 2.000000 ) )".
std::wstring ExpressionOf(const TestValues& v) {
  return L"EventInterp( StubBeats( Ch" + std::to_wstring(v.source + 1) + L" , " + std::to_wstring(v.gain) + L" ) )";
}

// The status is dropped, so callers judge success by whether the result is null.
Ref<IUnknown> ServiceOf(DWORD id, REFIID iid) {
  Ref<IUnknown> out;
  g_framework->GetService(id, iid, reinterpret_cast<void**>(out.Out()));
  return out;
}

// An evaluator of the calculation service for `document`, as a module gets one.
Ref<ICalcEnum> NewEvaluator(IUnknown* document) {
  auto service = ServiceOf(g_framework->MakeId(ZEL_CALC_SERVICE_GUID, ZEL_CALC_SERVICE_SUBID),
                           iid_of<ICalcEnumClass2>::value)
                     .As<ICalcEnumClass2>();
  Ref<ICalcEnum> e;
  // Without the service the result stays null, which Setup turns into E_FAIL.
  if (service) service->CreateEnum(document, e.Out());
  return e;
}

// ---------------------------------------------------------------------------------------------
// The test calculation

class TestChanCalc final : public IChannelCalc {
 public:
  // Neither pointer gets a reference here, so the host context has to outlive the calculation.
  // Nothing else is set up until Init has succeeded.
  TestChanCalc(IUnknown* classObject, LONG channel, IUnknown* hostContext)
      : class_object_(classObject), channel_(channel), context_(hostContext) {
    ++LiveTestObjects();
  }
  bool Init() {
    auto list = QueryAs<IKymarChannelList>(context_);
    if (!list) return false;
    // Outlives the local reference it is taken from, so the list is kept alive by the host context
    // and not by this object.
    list_ = list.get();
    // Passing this object as the outer one makes the calculator an aggregated part of it. inner_
    // is the calculator's own unknown and the one reference held on it.
    if (FAILED(list_->CreateCalculator(static_cast<IChannelCalc*>(this), &inner_)) || !inner_) return false;
    // Aggregation: the faces are kept without a reference (each QueryInterface counted on us).
    if (FAILED(inner_->QueryInterface(iid_of<IKymarChannelCalculator>::value, reinterpret_cast<void**>(&calc_))))
      return false;
    // Takes the count from 2 back to 1. Left in place, that reference would make the object keep
    // itself alive for good.
    Release();
    if (FAILED(inner_->QueryInterface(iid_of<IKymarCalculatorOutput>::value, reinterpret_cast<void**>(&output_))))
      return false;
    Release();
    return true;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IChannelCalc>::value) {
      AddRef();
      *out = static_cast<IChannelCalc*>(this);
      return S_OK;
    }
    // Interfaces not implemented here come from the aggregated calculator, so a caller sees one
    // object. Before Init has created it, they are refused.
    return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ULONG n = --refs_;
    if (n == 0) {
      // With the count at 1, an AddRef and Release from the inner object go 1, 2, 1; starting from
      // 0 they would reach 0 again and delete the object twice.
      refs_ = 1;  // the inner's release may reach us through the faces
      if (inner_) inner_->Release();
      delete this;
    }
    return n;
  }

  HRESULT STDMETHODCALLTYPE PrepareRecord(LONG record, LONG, IUnknown** units, CalcScaling* sampling, LONG* length,
                                          DWORD* flags) noexcept override {
    // Runs before any output is written, so a test can act at the very moment the record is being
    // prepared.
    if (OnPrepareRecord()) OnPrepareRecord()(record);
    if (sampling) *sampling = CalcScaling{1, 1, 0.0};
    if (flags) *flags = 0;
    if (length) {
      *length = 0;
      Ref<IKymarDataDocument> data;
      list_->GetChannelDocument(channel_, data.Out());
      // The length is that of the record on this channel, and stays 0 when the document offers no
      // record data.
      if (auto rd = data.As<IKymarRecordData>()) rd->GetRecordLength(0, record, length);
    }
    KymarOutputScaling s{scale_ * 1.5, offset_, std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity(), 3, 1, 0};
    Ref<IUnknown> made;
    HRESULT hr = list_->CreateCalcUnits(&s, HostString(L"beats").get(), 0, 0, made.Out());
    // Detach passes the reference on to the caller; if no units are wanted, the Ref releases them
    // on return.
    if (units) *units = made.Detach();
    return hr;
  }
  // Works in a fixed order: values first, since the range, sources and expression derive from
  // them, then the evaluator if one is asked for, and last the binding of the output to the
  // channel.
  HRESULT STDMETHODCALLTYPE Setup(IUnknown* settings, BOOL createEvaluator) noexcept override {
    HRESULT hr = SetSettings(0, settings);
    if (FAILED(hr)) return hr;
    if (createEvaluator) {
      Ref<IKymarDataDocument> data;
      list_->GetChannelDocument(channel_, data.Out());
      auto evaluator = NewEvaluator(data.get());
      if (!evaluator) return E_FAIL;
      hr = calc_->Bind(class_object_, channel_, context_, evaluator.get());
      if (FAILED(hr)) return hr;
    }
    // The output range [minimum, maximum] lies at raw -32000 to +32000.
    float lo = static_cast<float>(std::clamp(values_.minimum, -1e24, 1e24));
    // Clamping in double keeps the value within what a float can hold before it is narrowed.
    float hi = static_cast<float>(std::clamp(values_.maximum, -1e24, 1e24));
    float r = hi - lo;
    // A NaN limit passes through std::clamp, because its comparisons are false, so the difference
    // has to be tested as well.
    if (!std::isfinite(r)) r = FLT_MAX;
    scale_ = r / 64000.0;
    if (!std::isfinite(scale_)) scale_ = 3.4028234663852886e38;
    // A value is (raw + offset_) * scale_. For 0 to 500, scale_ is 500 / 64000 = 0.0078125 and
    // offset_ is 32000, so raw -32000 gives 0 and raw 32000 gives 500. For 100 to 500 the offset
    // becomes 32000 + 16000 = 48000.
    offset_ = 32000.0 + 64000.0 * lo / r;
    CCalcEnumSourceInfo source{values_.source, KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL};
    // The way back is (value + second) * first. For 0 to 500 the pair is 128 and -250, so 500
    // becomes 250 * 128 = 32000.
    KymarInverseScaling inverse{1.0 / scale_, -(scale_ * offset_)};
    calc_->SetSources(1, &source, &inverse);
    calc_->SetExpression(HostString(ExpressionOf(values_)).get());
    return list_->BindCalcOutput(channel_, KYMAR_CALC_OUTPUT_CHANNEL, output_);
  }
  HRESULT STDMETHODCALLTYPE SetSettings(LONG, IUnknown* settings) noexcept override {
    auto* s = TestSettings::From(settings);
    if (!s) return E_INVALIDARG;
    // Copies the values and keeps no reference to the settings object. The scaling is left as it
    // was; it is Setup that derives it anew.
    values_ = s->values;
    return S_OK;
  }
  // The caller gets a new object with its own reference, and changing it does not reach this
  // calculation.
  HRESULT STDMETHODCALLTYPE GetSettings(IUnknown** settings) noexcept override {
    *settings = static_cast<IPersistObject*>(new TestSettings(values_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override {
    *flags = KYMAR_CALC_FLAGS_CHANNEL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValue(LONG, LONG* value) noexcept override {
    *value = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTitle(LONG, IORVString** title) noexcept override {
    *title = NewHostString(L"Beats x" + std::to_wstring(values_.gain));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return S_OK; }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}

 private:
  ~TestChanCalc() { --LiveTestObjects(); }
  std::atomic<ULONG> refs_{1};
  IUnknown* class_object_;
  LONG channel_;
  IUnknown* context_;
  IKymarChannelList* list_ = nullptr;
  // Released in the last Release; the other raw pointers of this class are borrowed.
  IUnknown* inner_ = nullptr;
  IKymarChannelCalculator* calc_ = nullptr;
  IKymarCalculatorOutput* output_ = nullptr;
  TestValues values_;
  // Identity scaling until Setup has computed the real one, which PrepareRecord then hands to the
  // units.
  double scale_ = 1, offset_ = 0;
};

// A single static instance stands for the class, so the reference count is a constant and
// QueryInterface need not add to it.
class TestSettingsClass final : public IPersistClassObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<IGenericClassObject>::value ||
        iid == iid_of<IPersistClassObject>::value)
      *out = static_cast<IPersistClassObject*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = static_cast<LONG>(g_framework->MakeId(kTestCalcGuid, 1));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** c) noexcept override {
    *c = &ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* n) noexcept override {
    // The caller's old string is freed first, so the variable must hold a valid BSTR or null on
    // entry.
    SysFreeString(*n);
    *n = SysAllocString(L"TestCalcSettings");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* c) noexcept override {
    return c && *c == ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE CreateObject(IUnknown*, REFIID iid, void** out) noexcept override {
    return Give(new TestSettings, iid, out);
  }
  HRESULT STDMETHODCALLTYPE CreateAndLoad(IUnknown*, IZELTextAccessor* source, IPersistObject** out) noexcept override {
    auto* s = new TestSettings;
    *out = s;
    // The object has already been handed out at this point, so a caller holds a reference to
    // release even if the load fails.
    return s->Load(source);
  }
};

// Creates the calculations and plays the part of their settings dialog. It is a static instance
// with a constant reference count, like the settings class.
class TestCalcClass final : public ICalculationClass {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalculationClass>::value)
      *out = static_cast<ICalculationClass*>(this);
    return *out ? S_OK : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = static_cast<LONG>(g_framework->MakeId(kTestCalcGuid, 0));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** c) noexcept override {
    *c = &ZEL_CATEGORY_CALCULATION_CLASS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* n) noexcept override {
    SysFreeString(*n);
    *n = SysAllocString(L"TestCalc");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* c) noexcept override {
    return c && *c == ZEL_CATEGORY_CALCULATION_CLASS ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetName(IORVString** n) noexcept override {
    *n = NewHostString(L"TestCalc");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDescription(IORVString** d) noexcept override {
    *d = NewHostString(L"beats of a channel");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* f) noexcept override {
    *f = 0;
    return S_OK;
  }

  // As the module's dialog path: refuse a channel the source depends on, take the current
  // settings (or the defaults), and with automatic scaling have a temporary calculation on the
  // channel compute the output range over the time range.
  HRESULT STDMETHODCALLTYPE EditSettings(HWND, IUnknown*, IUnknown* hostDocument, IUnknown* timeRange, LONG channel,
                                         IUnknown* current, IUnknown** out) noexcept override {
    *out = nullptr;
    auto doc = QueryAs<IKymarDocument>(hostDocument);
    Ref<IKymarDataDocument> data;
    if (!doc || FAILED(doc->GetDataDocument(data.Out()))) return E_FAIL;
    auto list = data.As<IKymarChannelList>();
    TestValues values = current ? TestSettings::From(current)->values : TestValues{};
    // The test's switch stands in for the user's choice and overrides what the current settings
    // hold.
    values.auto_scale = edit_auto_scale;
    // A channel computed from itself is refused. S_FALSE counts as success, so a caller must also
    // look at the output, which is still null.
    if (values.source == channel) return S_FALSE;
    IORVBitset* users = nullptr;
    // Catches the indirect loop: a source found in this set would make the channel feed itself by
    // way of other channels.
    list->GetDependencies(0, KymarMakeChannelRef(channel), 0xFFFF, &users, nullptr);
    auto members = quellmar::HostBitset::Members(users, 64);
    // Released by hand before the next test can return, since this is a raw pointer.
    if (users) users->Release();
    if (std::find(members.begin(), members.end(), values.source) != members.end()) return S_FALSE;
    if (values.auto_scale) {
      // Without a time range object, the whole span from 0 is searched.
      LONG start = 0, end = 0x7FFFFFFF;
      if (auto range = QueryAs<IKymarTimeRange>(timeRange)) range->GetRange(&start, &end);
      Ref<ICalculation> temp;
      // If no temporary calculation can be made, the edit still succeeds and keeps the limits it
      // started with.
      if (SUCCEEDED(CreateCalculation(KymarMakeChannelRef(channel), list.get(), temp.Out()))) {
        auto calc = temp.As<IChannelCalc>();
        auto settings = Ref<IUnknown>::Adopt(static_cast<IPersistObject*>(new TestSettings(values)));
        calc->SetSettings(0, settings.get());
        auto calculator = temp.As<IKymarChannelCalculator>();
        auto evaluator = NewEvaluator(data.get());
        calculator->Bind(nullptr, channel, list.get(), evaluator.get());
        calculator->SetExpression(HostString(ExpressionOf(values)).get());
        CCalcEnumSourceInfo source{channel, KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL};
        calculator->SetSources(1, &source, nullptr);
        float hi = 0, lo = 0;
        range_result = calculator->GetRange(hostDocument, start, end, &hi, &lo, 0);
        // Exactly S_OK is needed; another status, including a success code such as S_FALSE, leaves
        // both limits alone.
        if (range_result == S_OK) {
          values.maximum = hi;
          values.minimum = lo;
        }
        // Undoes Bind while the evaluator and the calculation are still held by the references of
        // this block.
        calculator->Unbind();
      }
    }
    *out = static_cast<IPersistObject*>(new TestSettings(values));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateCalculation(KymarChannelRef channel, IUnknown* hostContext,
                                              ICalculation** out) noexcept override {
    *out = nullptr;
    if (!hostContext) return E_FAIL;
    auto* c = new TestChanCalc(static_cast<ICalculationClass*>(this), KymarChannelRefIndex(channel), hostContext);
    if (!c->Init()) {
      // Drops the creation reference, which deletes the half-built calculation along with an inner
      // calculator it may already have.
      c->Release();
      return E_FAIL;
    }
    return Give(c, iid_of<ICalculation>::value, reinterpret_cast<void**>(out));
  }

  bool edit_auto_scale = false;
  // Stays E_UNEXPECTED until an edit with automatic scaling has asked for a range. As the class
  // object is static, both members carry over from one test to the next.
  HRESULT range_result = E_UNEXPECTED;
};

TestCalcClass& CalcClass() {
  static TestCalcClass cls;
  return cls;
}
TestSettingsClass& SettingsClass() {
  static TestSettingsClass cls;
  return cls;
}

}  // namespace

// ---------------------------------------------------------------------------------------------

void ChanCalcTest::SetUp() {
  // Returns from SetUp if the base fixture failed, before its framework is used below.
  ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
  // Must come before the registrations, because GetId of these class objects reads the pointer.
  g_framework = &fw();
  fw().RegisterClassObject(&BeatsClass());
  fw().RegisterClassObject(&SettingsClass());
  fw().RegisterClassObject(&CalcClass());
  doc_ = RecordingDocument::Create(&fw(), L"Calculated channels");
  doc_->AddChannel({L"Pressure", L"mmHg"});
  doc_->AddChannel({L"Flow", L"ml/s"});
  // The records below carry samples for two channels, so this third one, index 2, has none of its
  // own.
  doc_->AddChannel({L"", L""});
  // Lasts 1000 * 0.001 = 1 s and 600 * 0.002 = 1.2 s. Length and interval both differ, so a
  // calculation using the wrong record's figures gives a visible difference.
  for (auto [length, interval] : {std::pair<LONG, double>{1000, 0.001}, {600, 0.002}}) {
    quellmar::RecordSpec r;
    r.sample_interval_s = interval;
    std::vector<float> p(static_cast<size_t>(length)), f(static_cast<size_t>(length));
    for (LONG i = 0; i < length; ++i) {
      p[static_cast<size_t>(i)] = Pressure(i);
      f[static_cast<size_t>(i)] = Flow(i);
    }
    r.channels = {std::move(p), std::move(f)};
    doc_->AppendRecord(std::move(r));
  }
}

void ChanCalcTest::TearDown() {
  // The document goes before the base fixture tears down the framework it was created with, and
  // the count of live objects is read after both.
  if (doc_) doc_->Close();
  doc_ = nullptr;
  HostTest::TearDown();
  EXPECT_EQ(LiveTestObjects().load(), 0) << "test calculations or settings left alive";
  g_framework = nullptr;
}

// Adopt takes over the reference the new object starts with, so none is added.
Ref<IUnknown> ChanCalcTest::NewSettings(const TestValues& values) {
  return Ref<IUnknown>::Adopt(static_cast<IPersistObject*>(new TestSettings(values)));
}

// A null or foreign object yields the default values, which a test cannot tell apart from real
// default settings.
TestValues ChanCalcTest::ValuesOf(IUnknown* settings) {
  auto* s = TestSettings::From(settings);
  return s ? s->values : TestValues{};
}

HRESULT ChanCalcTest::PutTestCalc(LONG channel, const TestValues& values) {
  // The temporary settings reference lasts until Set has returned.
  return calcs().Set(channel, TestClassId(), NewSettings(values).get());
}

// Narrows to float, the precision in which samples are compared.
float ChanCalcTest::Stored(const TestValues&, double value) { return static_cast<float>(value); }

// Integer division finds the latest beat: sample 257 gives 257 / 100 * 100 = 200, so the expected
// output holds gain times source[200] until the beat at 300.
float ChanCalcTest::Expected(const TestValues& v, const std::vector<float>& source, size_t i) {
  return Stored(v, v.gain * static_cast<double>(source[i / 100 * 100]));
}

// The dialog's switches, for the tests that edit.
void SetEditAutoScale(bool on) { CalcClass().edit_auto_scale = on; }
// Reports the status of the latest automatic range search, not of the edit as a whole, which can
// succeed without one.
HRESULT LastRangeResult() { return CalcClass().range_result; }

}  // namespace cctest

namespace cctest {
// Answers for two interfaces and clears the output first, so a refused caller is left with null.
HRESULT ChangeLog::QueryInterface(REFIID iid, void** out) noexcept {
  *out = nullptr;
  if (iid == IID_IUnknown || iid == iid_of<IKymarDataChildData>::value) {
    AddRef();
    *out = static_cast<IKymarDataChildData*>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}
}  // namespace cctest
