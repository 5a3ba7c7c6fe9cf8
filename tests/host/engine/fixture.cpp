/*
 * Gives the engine tests stub functions, a document of two channels and two records, and helpers
 * that drive an evaluator. SetUp registers one StubClass for each spec; when a text names that
 * function, the class makes a StubEnum, which writes the calls it receives to a shared journal
 * that the tests compare line by line. The journal and the list of made stubs are statics that
 * outlive a test, so SetUp empties both. A test has to let go of its evaluators before TearDown,
 * which expects no stub to be alive.
 */
#include "fixture.h"

#include <algorithm>

namespace enginetest {

namespace {
constexpr DWORD S = CALC_KIND_SAMPLES;
constexpr DWORD E = CALC_KIND_EVENTS;

std::string Utf8(const std::wstring& w) { return quellmar::Narrow(w); }
}  // namespace

// The number before the argument list says how many leading arguments are inputs; the others are
// numbers. BPRegion has 2 inputs and 4 numbers, hence the limit of 6 arguments in its refusal
// message. For functions that give events, the last number is the record size in bytes, which may
// not be less than sizeof(CalcEvent), because Next copies a whole CalcEvent into each record.
const std::vector<StubSpec>& ModuleLikeSpecs() {
  static const std::vector<StubSpec> specs = {
      {L"BPAlignV", L"BPAlignA", 7, 2, {{L"Source Channel", S}, {L"Events Channel", E}}, S, E,
       StubSpec::Output::Events, 32},
      {L"BPAnalysisV", L"BPAnalysisA", 10, 2,
       {{L"SourceChannel", E}, {L"ECGSourceChannel", S}, {L"OutParamNum", S}, {L"ForceEventsAtAvgStart", S},
        {L"UseB", S}, {L"TauFitEnd", S}, {L"ECGMode", S}, {L"UseEORNan", S}, {L"DicroticNotch", S}},
       S, E, StubSpec::Output::Events, 168},
      {L"BPAverage", L"BPAvg", 8, 2,
       {{L"SourceChannel", S}, {L"AlignEvents", E}, {L"NumToAvg", E}, {L"Min Height", E}, {L"Max Height", E},
        {L"Min Period (seconds)", E}, {L"Max Period (seconds)", E}},
       S, E, StubSpec::Output::Objects, 16},
      {L"BPShowAverage", L"BPShowAvg", 9, 1, {{L"BPAverageEvents", E}}, S, E, StubSpec::Output::Events, 16},
      {L"BPRegion", L"BPRgn", 11, 2,
       {{L"SourceChannel", S}, {L"EventSourceChannel", E}, {L"Start (record)", E}, {L"Start (sample)", E},
        {L"End (record)", E}, {L"End (sample)", E}},
       0, E, StubSpec::Output::Events, 16},
      {L"BPComment", L"BPCom", 0, 1, {{L"EventSource", E}, {L"CalcGenChan", S}, {L"CommentOutChan", S}}, 0, E,
       StubSpec::Output::Events, 16},
  };
  return specs;
}

std::vector<std::string>& Journal() {
  static std::vector<std::string> journal;
  return journal;
}

std::atomic<int>& LiveStubs() {
  static std::atomic<int> live{0};
  return live;
}

std::vector<StubEnum*>& StubEnum::Made() {
  static std::vector<StubEnum*> made;
  return made;
}

// Both spellings of a function are journaled under the spec's first name: BPAlignA appears as
// BPAlignV, and only the leading 0 instead of -1 in its params line tells them apart. The list of
// made stubs takes no reference of its own.
HRESULT StubClass::CreateEnum(IUnknown*, ICalcEnum** out) noexcept {
  auto* e = new StubEnum(this);
  StubEnum::Made().push_back(e);
  Journal().push_back("create " + Utf8(spec_.name));
  *out = e;
  return S_OK;
}

std::string StubEnum::Name() const { return Utf8(cls_->spec().name); }

// A stub offers only the stream face that its spec's output names, which lets a test see what the
// evaluator answers for the other one. IUnknown goes through ICalcEnum, so that identity is a
// single pointer that tests can compare with an input.
HRESULT StubEnum::QueryInterface(REFIID iid, void** out) noexcept {
  *out = nullptr;
  if (iid == IID_IUnknown || iid == iid_of<ICalcEnum>::value)
    *out = static_cast<ICalcEnum*>(this);
  else if (iid == iid_of<IEnumEventEx>::value && cls_->spec().output == StubSpec::Output::Events)
    *out = static_cast<IEnumEventEx*>(this);
  else if (iid == iid_of<IEnumEventObjectEx>::value && cls_->spec().output == StubSpec::Output::Objects)
    *out = static_cast<IEnumEventObjectEx*>(this);
  if (!*out) return E_NOINTERFACE;
  AddRef();
  return S_OK;
}

HRESULT StubEnum::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
  params_ = quellmar::ReadString(text);
  Journal().push_back("params " + Name() + " \"" + Utf8(params_) + "\"");
  *flags = CALC_PARAMS_NUMERIC;
  return S_OK;
}

namespace {
// How a stub sees one of its inputs: 0 (none), the name of the function behind it, or Ch@p for
// a value stream at position p.
std::string DescribeInput(IUnknown* input) {
  if (!input) return "0";
  // Asked before the value stream, so that an input offering both faces is shown by its function
  // name.
  Ref<ICalcEnum> e = quellmar::QueryAs<ICalcEnum>(input);
  if (e) {
    ICalcEnumClass2* cls = nullptr;
    e->GetFunctionClass(&cls);
    if (!cls) return "formula";
    IORVString* n = nullptr;
    cls->GetName(&n);
    cls->Release();
    return Utf8(quellmar::TakeString(n));
  }
  Ref<IEnumFloatEx> v = quellmar::QueryAs<IEnumFloatEx>(input);
  if (v) {
    LONG p = -1;
    v->GetPosition(&p);
    return "Ch@" + std::to_string(p);
  }
  return "?";
}
}  // namespace

HRESULT StubEnum::BeginRecord(LONG record, LONG n, IUnknown* const* inputs, IZELUnit* const* units, double interval,
                              LONG reserved) noexcept {
  // Drops what an earlier record left, in case no EndRecord came between.
  ReleaseInputs();
  std::string line = "begin " + Name() + " r=" + std::to_string(record) + " n=" + std::to_string(n) + " [";
  std::string us;
  for (LONG i = 0; i < n; ++i) {
    IUnknown* in = inputs[i];
    if (in) in->AddRef();
    // Null inputs are stored too, so that an index into inputs_ stays the argument's input number.
    inputs_.push_back(in);
    line += (i ? " " : "") + DescribeInput(in);
    std::string u = "0";
    if (units && units[i]) {
      IORVString* name = nullptr;
      units[i]->GetName(&name);
      u = Utf8(quellmar::TakeString(name));
    }
    us += (i ? " " : "") + u;
  }
  line += "] units=[" + us + "] reserved=" + std::to_string(reserved);
  Journal().push_back(line);
  // The unit of the first input is kept with a reference of its own until ReleaseInputs.
  if (n > 0 && units && units[0]) {
    unit_ = units[0];
    unit_->AddRef();
  }
  interval_ = interval;
  index_ = 0;
  reached_ = 0;
  return S_OK;
}

HRESULT StubEnum::Restart(LONG position) noexcept {
  // Written before the inputs are restarted, so the journal shows the outer function ahead of the
  // inner ones.
  Journal().push_back("restart " + Name() + " " + std::to_string(position));
  // As the module's functions do: restart what restarts, move value streams by skipping.
  for (IUnknown* in : inputs_) {
    if (!in) continue;
    if (auto e = quellmar::QueryAs<ICalcEnum>(in)) {
      e->Restart(position);
    } else if (auto v = quellmar::QueryAs<IEnumFloatEx>(in)) {
      LONG now = 0, skipped = 0;
      v->GetPosition(&now);
      // Skip takes a distance, not a target: a stream at 8000 that must restart at 5000 is moved
      // by -3000.
      v->Skip(position - now, &skipped);
    }
  }
  // Moves to the first event at or after the position. With events at 100, 200 and 300, a restart
  // at 250 leaves index_ at 2, and one at 200 leaves it at 1.
  index_ = 0;
  while (index_ < events_ && Position(index_) < position) ++index_;
  reached_ = position;
  return S_OK;
}

HRESULT StubEnum::EndRecord() noexcept {
  Journal().push_back("end " + Name());
  ReleaseInputs();
  return S_OK;
}

// Safe to repeat: the list is emptied and unit_ set to null, so a second call releases nothing
// twice.
void StubEnum::ReleaseInputs() {
  for (IUnknown* in : inputs_)
    if (in) in->Release();
  inputs_.clear();
  if (unit_) unit_->Release();
  unit_ = nullptr;
}

// Hands out whole records that fit the buffer and lie before end. With 96 bytes, records of 32 and
// end 250, the events at 100 and 200 are written; the one at 300 stops the loop, and reached
// becomes min(300, 250) = 250.
HRESULT StubEnum::Next(LONG bytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept {
  LONG size = cls_->spec().recordSize;
  ULONG n = 0;
  auto* out = static_cast<unsigned char*>(buffer);
  while (static_cast<LONG>((n + 1) * size) <= bytes && index_ < events_ && Position(index_) < end) {
    // Clears the whole record, since the CalcEvent may fill only its first part.
    std::memset(out + n * size, 0, static_cast<size_t>(size));
    CalcEvent e{Position(index_), 0.0f, static_cast<double>(index_)};
    std::memcpy(out + n * size, &e, sizeof e);
    ++index_;
    ++n;
  }
  *count = n;
  reached_ = std::min(index_ < events_ ? Position(index_) : CALC_NO_LIMIT, end);
  *reached = reached_;
  // S_FALSE means that nothing was written and no event is left. Stopping at end with events still
  // to come gives S_OK, even with a count of 0.
  return n == 0 && index_ >= events_ ? S_FALSE : S_OK;
}

// Same walk as the event face, but the limit counts records instead of bytes.
HRESULT StubEnum::Next(LONG maxObjects, LONG end, CalcEventObjectRecord* records, ULONG* count,
                       LONG* reached) noexcept {
  ULONG n = 0;
  while (static_cast<LONG>(n) < maxObjects && index_ < events_ && Position(index_) < end) {
    records[n] = CalcEventObjectRecord{Position(index_), 0.0f, nullptr};
    ++index_;
    ++n;
  }
  *count = n;
  reached_ = std::min(index_ < events_ ? Position(index_) : CALC_NO_LIMIT, end);
  *reached = reached_;
  return n == 0 && index_ >= events_ ? S_FALSE : S_OK;
}

void EngineTest::SetUp() {
  Journal().clear();
  StubEnum::Made().clear();
  // A fatal failure in the base SetUp only leaves that function; the macro makes this one stop as
  // well.
  ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
  service_ = quellmar::engine::InstallCalcService(fw());
  ASSERT_TRUE(service_);
  for (const StubSpec& spec : ModuleLikeSpecs()) {
    auto cls = std::make_unique<StubClass>(spec, static_cast<LONG>(fw().MakeId(kStubGuid, spec.subId)));
    ASSERT_TRUE(SUCCEEDED(fw().RegisterClassObject(cls.get())));
    // The registry was given a raw pointer, and classes_ is what owns the stub class.
    classes_.push_back(std::move(cls));
  }
  doc_ = quellmar::RecordingDocument::Create(&fw(), L"Engine test");
  quellmar::ChannelSpec p;
  p.title = L"Pressure";
  p.unit = L"mmHg";
  doc_->AddChannel(p);
  quellmar::ChannelSpec v;
  v.title = L"Index";
  v.unit = L"V";
  doc_->AddChannel(v);
  quellmar::RecordSpec r0;
  r0.sample_interval_s = 0.001;
  std::vector<float> sine(26123), index(26123);
  for (LONG i = 0; i < 26123; ++i) {
    sine[static_cast<size_t>(i)] = Sine(i);
    // Each value is its own sample number, so a value read from Ch2 tells where the stream stands.
    // Floats hold whole numbers of this size exactly.
    index[static_cast<size_t>(i)] = static_cast<float>(i);
  }
  r0.channels = {sine, index};
  doc_->AppendRecord(std::move(r0));
  quellmar::RecordSpec r1;
  r1.sample_interval_s = 0.002;
  // The second record differs in interval and length, and its two channels have unequal lengths.
  r1.channels = {std::vector<float>(1000, 1.5f), std::vector<float>(600, -2.0f)};
  doc_->AppendRecord(std::move(r1));
}

void EngineTest::TearDown() {
  EXPECT_EQ(LiveStubs().load(), 0) << "the engine kept stub enumerators";
  if (doc_) doc_->Close();
  doc_ = nullptr;
  service_ = nullptr;
  HostTest::TearDown();
}

// Uses EXPECT because ASSERT cannot return from a function that gives a value; if a step fails,
// the result may be a null Ref.
Ref<ICalcEnum> EngineTest::NewEvaluator() {
  Ref<ICalcEnumClass2> cls;
  auto* registry = static_cast<IZELClassRegistry*>(&fw());
  EXPECT_EQ(registry->GetService(service_->service_id(), iid_of<ICalcEnumClass2>::value,
                                 reinterpret_cast<void**>(cls.Out())),
            S_OK);
  Ref<ICalcEnum> e;
  if (cls) {
    EXPECT_EQ(cls->CreateEnum(doc(), e.Out()), S_OK);
  }
  return e;
}

HRESULT EngineTest::Prepare(ICalcEnum* e, const std::wstring& text) {
  DWORD flags = 0;
  return e->SetNumericParams(quellmar::HostString(text).get(), &flags);
}

// Passes no streams, so the evaluator takes its channels from the document.
HRESULT EngineTest::Begin(ICalcEnum* e, LONG record, double interval) {
  return e->BeginRecord(record, 0, nullptr, nullptr, interval, 0);
}

// Searches from the newest stub back. Inner functions are made first, so for a BPRegion inside a
// BPRegion this finds the outer one.
StubEnum* EngineTest::Stub(const std::string& name) {
  auto& made = StubEnum::Made();
  for (auto it = made.rbegin(); it != made.rend(); ++it)
    if (*it && (*it)->Name() == name) return *it;
  return nullptr;
}

std::vector<std::string> EngineTest::Entries(const std::string& prefix) {
  std::vector<std::string> out;
  for (auto& line : Journal())
    if (line.rfind(prefix, 0) == 0) out.push_back(line);
  return out;
}

}  // namespace enginetest
