/*
 * Computes the samples of a calculated channel by driving a bound evaluator over one record at a
 * time, and exposes this as a COM object that another object may aggregate. The expression and the
 * evaluator can arrive in either order; once both are present, Parse hands the text over and
 * ready() turns true. Range requests go through Compute, which is Evaluate followed by Scale, and
 * Evaluate itself collects what EvaluateBlocks streams out. Failures leave their text in error_,
 * which a later successful parse or record clears. Unbind and Detach drop the evaluator, so a new
 * Bind is needed before values can be computed again.
 */
#include "chancalc/calculator.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "chancalc/table.h"
#include "engine/evaluator.h"
#include "engine/parser.h"

namespace quellmar::chancalc {

namespace {

// Marks a sample position that has no value; scaling passes it through and the range search skips
// it.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
// The most samples one sink call gets, and the size of the stack buffer in EvaluateBlocks (8192
// floats, 32 KB).
constexpr ULONG kBlock = 8192;

// The channels an expression names (ChN), each once.
void CollectChannels(const engine::SyntaxNode& node, std::vector<LONG>* out) {
  // Every mention is pushed, so "Ch1+Ch1" adds the channel twice; SourceChannels removes the
  // duplicates after sorting.
  if (node.kind == engine::SyntaxNode::Kind::Channel) out->push_back(node.channel);
  for (auto& a : node.args) CollectChannels(*a, out);
}

// The record data face of a host document given as any of its faces.
Ref<IKymarRecordData> RecordDataOf(IUnknown* document) {
  // The direct face is tried first; a document that lacks it is asked for its data document, and
  // that one for the face.
  if (auto data = QueryAs<IKymarRecordData>(document)) return data;
  if (auto doc = QueryAs<IKymarDocument>(document)) {
    Ref<IKymarDataDocument> dd;
    if (SUCCEEDED(doc->GetDataDocument(dd.Out())) && dd) return dd.As<IKymarRecordData>();
  }
  return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Units objects

HostCalcUnits* HostCalcUnits::From(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* self = nullptr;
  // The private IID serves as a type test: HostCalcUnits answers it with its own pointer, which
  // makes the downcast below valid.
  if (FAILED(object->QueryInterface(IID_HostCalcUnitsSelf, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  auto* u = static_cast<HostCalcUnits*>(self);
  // The reference from the query is given back at once, so the result is borrowed and lasts only
  // as long as the caller's own hold on the object.
  self->Release();
  return u;
}

// ---------------------------------------------------------------------------------------------
// Creation and the unknowns

HostCalculator::HostCalculator(IUnknown* outer) : Tracked("ChannelCalculator"), inner_(this), outer_(outer ? outer : &inner_) {}

// The caller gets the inner unknown, not one of the faces: its count is the object's own, while
// the faces count on the outer.
IUnknown* HostCalculator::Create(IUnknown* outer) { return &(new HostCalculator(outer))->inner_; }

HostCalculator* HostCalculator::From(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* self = nullptr;
  if (FAILED(object->QueryInterface(IID_HostCalculatorSelf, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  // The cast goes back through IKymarChannelCalculator because that is the face the query handed
  // out. The class has an IUnknown base under each of its three interfaces, so a direct cast from
  // IUnknown would be ambiguous.
  auto* c = static_cast<HostCalculator*>(static_cast<IKymarChannelCalculator*>(self));
  self->Release();
  return c;
}

// Answers for the calculator itself and never forwards to the outer, so an outer can pass on
// queries for these faces without looping.
HRESULT HostCalculator::Inner::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown* p = nullptr;
  // This is the one case counted on the inner unknown; an outer that holds this pointer keeps the
  // calculator alive without holding a reference to itself.
  if (iid == IID_IUnknown) {
    // The non-delegating unknown itself: what the outer holds.
    AddRef();
    *out = static_cast<IUnknown*>(this);
    return S_OK;
  }
  // The self IID also works through an aggregating object that forwards unknown IIDs here, which
  // is how From finds the calculator behind it.
  if (iid == iid_of<IKymarChannelCalculator>::value || iid == IID_HostCalculatorSelf)
    p = static_cast<IKymarChannelCalculator*>(self_);
  else if (iid == iid_of<ICalculation>::value)
    p = static_cast<ICalculation*>(self_);
  else if (iid == iid_of<IKymarCalculatorOutput>::value)
    p = static_cast<IKymarCalculatorOutput*>(self_);
  if (!p) return E_NOINTERFACE;
  // The faces count on the outer.
  p->AddRef();
  *out = p;
  return S_OK;
}

// Without aggregation outer_ points at inner_, so these three calls end in Inner; with it they go
// to the aggregating object, which gives all faces one identity and one count.
HRESULT HostCalculator::QueryInterface(REFIID iid, void** out) noexcept { return outer_->QueryInterface(iid, out); }
ULONG HostCalculator::AddRef() noexcept { return outer_->AddRef(); }
ULONG HostCalculator::Release() noexcept { return outer_->Release(); }

// The table is told first, while the evaluator is still held; table_ is a bare pointer, so this
// side needs no release.
void HostCalculator::Dispose() noexcept {
  if (table_) table_->Unbind(this);
  table_ = nullptr;
  evaluator_.Reset();
}

std::string HostCalculator::Describe() const {
  return "ChannelCalculator (channel " + std::to_string(output_) + ", \"" + Narrow(expression_) + "\")";
}

// ---------------------------------------------------------------------------------------------
// IKymarChannelCalculator

HRESULT HostCalculator::SetSources(LONG count, const CCalcEnumSourceInfo* sources, const KymarInverseScaling* scaling) noexcept {
  // A null array is accepted only together with a count of zero.
  if (count < 0 || (count > 0 && !sources)) return E_INVALIDARG;
  try {
    sources_.assign(sources, sources + count);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // Without a scaling the identity is stored, but usable_ stays false, so has_scaling() tells
  // "none given" apart from a given factor of 1 and offset of 0.
  scaling_ = scaling ? *scaling : KymarInverseScaling{1.0, 0.0};
  // A zero factor would map every value to 0, and a non-finite factor or offset would spoil every
  // result, so such a scaling is kept but not applied.
  usable_ = scaling != nullptr && std::isfinite(scaling_.factor) && scaling_.factor != 0 && std::isfinite(scaling_.offset);
  return S_OK;
}

HRESULT HostCalculator::SetExpression(IORVString* expression) noexcept {
  if (!expression) return E_POINTER;
  try {
    expression_ = ReadString(expression);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // The old parse no longer matches the text. With no evaluator bound yet the expression just
  // waits, and Bind parses it.
  parsed_ = false;
  return evaluator_ ? Parse() : S_OK;
}

// Gives the stored expression to the bound evaluator, which must be present. parsed_ is set only
// at the very end, so a refusal or an exception leaves the calculator not ready.
HRESULT HostCalculator::Parse() {
  parsed_ = false;
  try {
    error_.clear();
    DWORD flags = 0;
    HRESULT hr = evaluator_->SetNumericParams(HostString(expression_).get(), &flags);
    if (FAILED(hr)) {
      // Only the host's own evaluator can say why it refused; for another implementation the
      // general text is used.
      auto* e = engine::Evaluator::From(evaluator_.get());
      error_ = e && !e->error().empty() ? e->error() : L"the evaluator refused the expression";
      return hr;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  parsed_ = true;
  return S_OK;
}

HRESULT HostCalculator::Bind(IUnknown* classObject, LONG outputChannel, IUnknown* hostContext, ICalcEnum* evaluator) noexcept {
  if (!evaluator) return E_POINTER;
  // The class object is optional: when it is missing or gives an id of 0, the class id set earlier
  // stays.
  if (auto cls = QueryAs<IZELClassObject>(classObject)) {
    LONG id = 0;
    if (SUCCEEDED(cls->GetId(&id)) && id) class_id_ = static_cast<DWORD>(id);
  }
  output_ = outputChannel;
  host_context_ = hostContext;
  evaluator_ = Ref<ICalcEnum>::Share(evaluator);
  // An expression that came before the evaluator is parsed now; otherwise SetExpression does it
  // later.
  return expression_.empty() ? S_OK : Parse();
}

// Finds the extremes of the scaled values over samples start up to but not including end, counted
// across all records as if they were joined. The outputs are written only on success.
HRESULT HostCalculator::GetRange(IUnknown* hostDocument, LONG start, LONG end, float* maximum, float* minimum,
                                 LONG) noexcept {
  if (!maximum || !minimum) return E_POINTER;
  if (!ready()) return E_UNEXPECTED;
  auto data = RecordDataOf(hostDocument ? hostDocument : host_context_);
  if (!data) return E_INVALIDARG;
  if (start < 0) start = 0;
  LONG records = 0;
  data->GetRecordCount(0, &records);
  double hi = -std::numeric_limits<double>::infinity(), lo = std::numeric_limits<double>::infinity();
  try {
    std::vector<float> values;
    int64_t first = 0;  // absolute sample of the record's start
    for (LONG r = 0; r < records && first < end; ++r) {
      LONG length = 0;
      // Without this record's length the absolute start of the following ones is unknown, so the
      // search ends here.
      if (FAILED(data->GetRecordLength(0, r, &length))) break;
      const int64_t last = first + length;
      // Records wholly before the range are not computed, and one that fails to compute is skipped
      // rather than failing the request.
      if (last > start && length > 0 && SUCCEEDED(Compute(data.get(), r, length, Output::kScaled, &values))) {
        // The range is clipped to the record and made relative to it. With records of 100 samples
        // and a range of 150 to 250, the second record gives 50 to 100 and the third 0 to 50.
        const int64_t from = std::max<int64_t>(start, first) - first;
        const int64_t to = std::min<int64_t>(end, last) - first;
        for (int64_t i = from; i < to; ++i) {
          // The index stays inside the vector because Evaluate pads a short result with NaN up to
          // length.
          float v = values[static_cast<size_t>(i)];
          if (!std::isfinite(v)) continue;
          hi = std::max<double>(hi, v);
          lo = std::min<double>(lo, v);
        }
      }
      first = last;
    }
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  // With no finite value seen, hi is still minus infinity and lo plus infinity, so the comparison
  // fails. A reason already left by a record is kept in preference to the general one.
  if (!(hi >= lo)) {
    if (error_.empty()) error_ = L"the expression gave no finite value in the range";
    return E_FAIL;
  }
  *maximum = static_cast<float>(hi);
  *minimum = static_cast<float>(lo);
  return S_OK;
}

// Also forgets the host context, which Detach keeps. The expression stays, so a later Bind parses
// it again.
HRESULT HostCalculator::Unbind() noexcept {
  evaluator_.Reset();
  parsed_ = false;
  if (table_) table_->Unbind(this);
  host_context_ = nullptr;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// ICalculation

HRESULT HostCalculator::ApplySettings(IUnknown* settings, DWORD) noexcept {
  if (!settings) return E_POINTER;
  // The calculation that aggregates the calculator sets itself up (with a new evaluator).
  auto calc = QueryAs<IChannelCalc>(outer_);
  // A calculator that is not aggregated has itself as outer_ and does not answer IChannelCalc, so
  // it ends here.
  if (!calc) return E_NOTIMPL;
  return calc->Setup(settings, TRUE);
}

HRESULT HostCalculator::Detach() noexcept {
  // S_FALSE says there was no table to be taken off; otherwise the table's own answer is returned
  // after the evaluator is dropped.
  HRESULT hr = table_ ? table_->Detach(this) : S_FALSE;
  evaluator_.Reset();
  parsed_ = false;
  return hr;
}

HRESULT HostCalculator::GetClassId(LONG* classId) noexcept {
  if (!classId) return E_POINTER;
  *classId = static_cast<LONG>(class_id_);
  // An id of 0 means none is known; it is still written, but the call reports failure.
  return class_id_ ? S_OK : E_FAIL;
}

// ---------------------------------------------------------------------------------------------
// IKymarCalculatorOutput

HRESULT HostCalculator::GetOutputChannel(LONG* channel) noexcept {
  if (!channel) return E_POINTER;
  *channel = output_;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// The host's side

std::vector<LONG> HostCalculator::SourceChannels() const {
  std::vector<LONG> out;
  for (auto& s : sources_) out.push_back(s.channel);
  try {
    auto tree = engine::ParseExpression(expression_);
    CollectChannels(*tree, &out);
  } catch (const engine::ParseError&) {
    // A text the evaluator refused names no channels that could be read.
  }
  // unique removes only neighbouring duplicates, so the sort has to come first.
  std::sort(out.begin(), out.end());
  out.erase(std::unique(out.begin(), out.end()), out.end());
  return out;
}

LONG HostCalculator::CopiedChannel() const {
  // Any declared source, usable scaling or foreign evaluator rules out a plain copy, even if the
  // expression is a single channel.
  if (!ready() || !sources_.empty() || has_scaling() || !engine::Evaluator::From(evaluator_.get())) return -1;
  try {
    auto tree = engine::ParseExpression(expression_);
    // The root of the tree must itself be the channel; a channel nested in an operation does not
    // count.
    return tree && tree->kind == engine::SyntaxNode::Kind::Channel ? static_cast<LONG>(tree->channel) : -1;
  } catch (const engine::ParseError&) {
    return -1;
  }
}

HRESULT HostCalculator::Evaluate(IKymarRecordData* data, LONG record, LONG length, std::vector<float>* values) {
  if (!values) return E_INVALIDARG;
  values->clear();
  if (length > 0) values->reserve(static_cast<size_t>(length));
  // The lambda captures nothing so that it converts to the plain function pointer BlockSink; the
  // vector travels as the context.
  auto append = [](void* context, const float* v, size_t n) {
    static_cast<std::vector<float>*>(context)->insert(static_cast<std::vector<float>*>(context)->end(), v, v + n);
  };
  return EvaluateBlocks(data, record, length, append, values);
}

// Brackets one record between BeginRecord and EndRecord and delivers exactly length values on
// success, either as runs or as blocks but never a mix. Values already handed out before a failure
// are not taken back.
HRESULT HostCalculator::EvaluateBlocks(IKymarRecordData* data, LONG record, LONG length, BlockSink sink, void* context,
                                       RunSink runs) {
  if (!ready()) {
    if (error_.empty()) error_ = L"the calculation has no evaluator or no expression";
    return E_UNEXPECTED;
  }
  if (!data || !sink || length < 0) return E_INVALIDARG;
  double interval = 0;
  if (FAILED(data->GetRecordValue(KYMAR_KIND_CHANNEL_VALUES, record, &interval))) {
    error_ = L"record " + std::to_wstring(record) + L" is not in the recording";
    return E_INVALIDARG;
  }
  float block[kBlock];
  // The result is read here once, front to back: the engine need not keep what was read.
  auto* values = engine::Evaluator::From(evaluator_.get());
  if (values) values->set_forward_only_output(true);
  // Every channel the expression names is read from the document.
  HRESULT hr = evaluator_->BeginRecord(record, 0, nullptr, nullptr, interval, 0);
  ULONG got = 0;
  // Runs while the result gives them (it does from the start or not at all).
  bool byRuns = runs != nullptr && values != nullptr && SUCCEEDED(hr);
  while (byRuns && got < static_cast<ULONG>(length)) {
    ULONG n = 0;
    const ULONG want = std::min<ULONG>(1u << 20, static_cast<ULONG>(length) - got);
    const HRESULT step = values->NextRuns(want, runs, context, &n);
    // Runs can be declined only before the first one is delivered; hr still holds BeginRecord's
    // success, so the block loop below takes over from sample 0.
    if (step == E_NOTIMPL && got == 0) {
      byRuns = false;
      break;
    }
    hr = step;
    if (FAILED(hr)) break;
    got += std::min(n, want);
    // An empty step or a success code other than S_OK marks the end of the output; the rest is
    // padded further down.
    if (n == 0 || hr != S_OK) break;
  }
  if (SUCCEEDED(hr) && !byRuns) {
    auto stream = QueryAs<IEnumFloatEx>(evaluator_.get());
    while (stream && got < static_cast<ULONG>(length)) {
      ULONG n = 0;
      // The last request is cut to what remains: 20000 samples are asked for as 8192, 8192 and
      // 3616.
      const ULONG want = std::min<ULONG>(kBlock, static_cast<ULONG>(length) - got);
      hr = stream->Next(want, block, &n);
      if (FAILED(hr)) break;
      n = std::min(n, want);
      if (n > 0) sink(context, block, n);
      got += n;
      if (n == 0 || hr != S_OK) break;
    }
    // A success code that only signalled the end of the stream is turned into S_OK.
    if (SUCCEEDED(hr)) hr = S_OK;
  }
  if (FAILED(hr)) {
    // The evaluator's error text is copied before EndRecord is called on it.
    auto* e = values;
    error_ = e && !e->error().empty() ? e->error()
             : hr == E_NOTIMPL        ? L"the expression gives no channel values"
                                      : L"the expression cannot be computed in record " + std::to_wstring(record);
  }
  // Reached on success and failure alike, so the record is closed and the forward-only mode
  // switched off before any return.
  evaluator_->EndRecord();
  if (values) values->set_forward_only_output(false);
  if (FAILED(hr)) return hr;
  // Positions past the end of the expression's output have no value.
  if (byRuns) {
    // The whole missing tail goes out as a single run of NaN.
    if (got < static_cast<ULONG>(length)) runs(context, kNaN, static_cast<size_t>(static_cast<ULONG>(length) - got));
    error_.clear();
    return S_OK;
  }
  std::fill(block, block + kBlock, kNaN);
  // With 5000 of 20000 samples delivered, the sink gets two more blocks, of 8192 and 6808 NaN.
  while (got < static_cast<ULONG>(length)) {
    const ULONG n = std::min<ULONG>(kBlock, static_cast<ULONG>(length) - got);
    sink(context, block, n);
    got += n;
  }
  error_.clear();
  return S_OK;
}

HRESULT HostCalculator::Compute(IKymarRecordData* data, LONG record, LONG length, Output mode, std::vector<float>* values) {
  HRESULT hr = Evaluate(data, record, length, values);
  if (FAILED(hr)) return hr;
  Scale(mode, values);
  return S_OK;
}

void HostCalculator::Scale(Output mode, std::vector<float>* values) const { Scale(mode, values->data(), values->size()); }

void HostCalculator::Scale(Output mode, float* values, size_t count) const {
  // Channel output must stay bit for bit as the expression gave it, so the values are not touched.
  if (mode == Output::kChannel || !has_scaling()) return;
  // Channels of measurements hold each value over a run of samples: a value equal to the one
  // before gets the same result without computing it again.
  float lastIn = kNaN, lastOut = kNaN;
  for (size_t i = 0; i < count; ++i) {
    float& v = values[i];
    if (std::isnan(v)) continue;
    // Zero and minus zero compare equal, so the sign is checked too. lastIn starts as NaN, which
    // equals nothing, so the first value is always computed.
    if (v == lastIn && std::signbit(v) == std::signbit(lastIn)) {
      v = lastOut;
      continue;
    }
    lastIn = v;
    // With offset 10 and factor 0.5, the values 4, 4, 6 become 7, 7, 8, and the second 7 is taken
    // from lastOut.
    v = lastOut = ScaleOne(mode, v);
  }
}

}  // namespace quellmar::chancalc
