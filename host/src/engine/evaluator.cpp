/*
 * Turns an expression text into a graph of channels, formulas and functions, runs it over one
 * record at a time and passes the root's output on. Prepare parses the text and appends nodes with
 * inner ones first; BeginRecord walks them in that order, handing streams and units from node to
 * node; the stream methods then forward to the out_ members until CloseRecord drops them.
 * BeginRecord binds the text again when there is no graph. A clone taken within a record with
 * output holds just a clone of that output and no graph, so several methods check both the graph
 * and the out_ members.
 */
#include "engine/evaluator.h"

#include <algorithm>
#include <charconv>
#include <cmath>

#include "engine/formula.h"
#include "engine/functions.h"
#include "quellmar/recording.h"
#include "services.h"

namespace quellmar::engine {

namespace {

template <class T>
HRESULT Store(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

std::wstring Hex(HRESULT hr) { return Widen(HexId(static_cast<DWORD>(hr))); }

// A double written the shortest way that reads back the same (classic form, no locale).
std::wstring NumberText(double v) {
  // The shortest form of a double needs at most 24 characters, so the buffer cannot be too small
  // and the result code need not be checked.
  char buf[64];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return std::wstring(buf, r.ptr);
}

// Anything other than the events bit reads as sample data.
const wchar_t* KindWord(DWORD kindBit) { return kindBit == CALC_KIND_EVENTS ? L"events" : L"sample data"; }

// True when the node computes a number without t, channels or calculation functions.
bool IsConstant(const SyntaxNode& n) {
  // Decides by the shape of the tree without computing anything: "2*pi" is constant, while
  // "sin(t)" is not because the name t fails. A calculation function is not constant even when all
  // its arguments are.
  switch (n.kind) {
    case SyntaxNode::Kind::Number:
      return true;
    case SyntaxNode::Kind::Name:
      return SameName(n.text, L"pi");
    case SyntaxNode::Kind::Channel:
      return false;
    case SyntaxNode::Kind::Call:
      if (!IsMathFunction(n.text)) return false;
      // A math function is constant exactly when its arguments are, so it shares the loop with the
      // operators.
      [[fallthrough]];
    case SyntaxNode::Kind::Negate:
    case SyntaxNode::Kind::Binary:
      for (const auto& a : n.args)
        if (!IsConstant(*a)) return false;
      return true;
  }
  return false;
}

}  // namespace

Evaluator::Evaluator(CalcService* service, IUnknown* hostDocument)
    : Tracked("CalcEvaluator"), service_(Ref<CalcService>::Share(service)), document_(Ref<IUnknown>::Share(hostDocument)) {}

Evaluator::Evaluator(const Evaluator& o, Ref<ICalcEnum> outer, Ref<IEnumFloatEx> values)
    : ICalcEnum(),
      IEnumEventEx(),
      IEnumEventObjectEx(),
      IEnumFloatEx(),
      Tracked("CalcEvaluator"),
      service_(o.service_),
      document_(o.document_),
      text_(o.text_),
      default_length_(o.default_length_) {
  // With an output given, the copy starts inside the record and reads from that output. Without
  // one it starts idle. The nodes are not copied in either case, so bound_ stays false until
  // Prepare runs.
  if (outer || values) {
    in_record_ = true;
    record_ = o.record_;
    interval_ = o.interval_;
    out_unit_ = o.out_unit_;
    out_ = std::move(outer);
    if (out_) TakeOutputFaces(out_.get());
    // Assigned only when given, since TakeOutputFaces may just have set out_values_ from the outer
    // function.
    if (values) out_values_ = std::move(values);
  }
}

std::string Evaluator::Describe() const { return "CalcEvaluator \"" + Narrow(text_) + "\""; }

IUnknown* Evaluator::QueryInterfaceImpl(REFIID iid) {
  // COM needs the same IUnknown pointer from each query, and this object has several interface
  // bases, so IUnknown is answered through the ICalcEnum base each time.
  if (iid == IID_IUnknown || iid == iid_of<ICalcEnum>::value) return static_cast<ICalcEnum*>(this);
  if (iid == iid_of<IEnumEventEx>::value) return static_cast<IEnumEventEx*>(this);
  if (iid == iid_of<IEnumEventObjectEx>::value) return static_cast<IEnumEventObjectEx*>(this);
  if (iid == iid_of<IEnumFloatEx>::value || iid == IID_IEnumExBase) return static_cast<IEnumFloatEx*>(this);
  return nullptr;
}

Evaluator* Evaluator::From(IUnknown* object) {
  // Gives null for an ICalcEnum of another class. The pointer returned carries no reference of its
  // own, so the caller must keep object alive while using it.
  auto e = QueryAs<ICalcEnum>(object);
  return e ? dynamic_cast<Evaluator*>(e.get()) : nullptr;
}

void Evaluator::Dispose() noexcept {
  // The open record is closed first, while the functions still exist to receive EndRecord.
  CloseRecord();
  ClearGraph();
  out_.Reset();
  out_values_.Reset();
  out_unit_.Reset();
  document_.Reset();
  service_.Reset();
}

// ---------------------------------------------------------------------------------------------
// Binding

HRESULT Evaluator::Prepare(const std::wstring& text) {
  // An open record ends and the old graph goes before the new text is parsed, so a text that fails
  // leaves no earlier expression usable.
  CloseRecord();
  ClearGraph();
  out_.Reset();
  out_values_.Reset();
  // BeginRecord passes text_ itself, which makes this a self-assignment; std::wstring allows that.
  // The text is kept even when binding fails.
  text_ = text;
  error_.clear();
  // -1 stands for an error without a place in the text.
  error_position_ = -1;
  try {
    auto tree = ParseExpression(text_);
    root_ = BindOperand(*tree);
    bound_ = true;
    return S_OK;
  } catch (const ParseError& e) {
    // Nodes bound before the error are dropped, so bound_ is true only for a complete graph.
    ClearGraph();
    error_ = e.Describe();
    error_position_ = static_cast<long>(e.position());
    return E_INVALIDARG;
  } catch (const std::bad_alloc&) {
    ClearGraph();
    error_ = L"out of memory";
    return E_OUTOFMEMORY;
  }
}

void Evaluator::ClearGraph() {
  // Outer functions go first: they may hold references to the inner ones.
  for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it) {
    it->stream.Reset();
    it->unit.Reset();
    it->function.Reset();
  }
  nodes_.clear();
  channels_.clear();
  root_ = -1;
  bound_ = false;
}

// Returns the index of the operand's node or throws ParseError. It recurses through BindCall and
// BindFormula, and both append their own node after those of their operands. A math function such
// as sin counts as part of a formula, not as a call.
int Evaluator::BindOperand(const SyntaxNode& node) {
  if (node.kind == SyntaxNode::Kind::Channel) return AddChannel(node);
  if (node.kind == SyntaxNode::Kind::Call && !IsMathFunction(node.text)) return BindCall(node);
  return BindFormula(node);
}

int Evaluator::AddChannel(const SyntaxNode& node) {
  Node n;
  n.kind = Node::Kind::Channel;
  n.channel = node.channel;
  n.position = node.position;
  n.name = node.text;
  // channels_ lists each channel once, in order of first appearance, while each call here adds a
  // node of its own. For "Ch2 - Ch1" the list is Ch2, Ch1, and BeginRecord matches the caller's
  // inputs to that order.
  if (std::find(channels_.begin(), channels_.end(), node.channel) == channels_.end())
    channels_.push_back(node.channel);
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

std::wstring Evaluator::NumericText(const SyntaxNode& a, const FunctionInfo& info, LONG index) {
  // Literals go through as written, with or without a minus sign, so their digits are not changed
  // by a conversion. Other constants are computed first: "2*5" becomes "10".
  if (a.kind == SyntaxNode::Kind::Number) return a.text;
  if (a.kind == SyntaxNode::Kind::Negate && a.args[0]->kind == SyntaxNode::Kind::Number)
    return L"-" + a.args[0]->text;
  if (IsConstant(a)) {
    FormulaProgram p = CompileFormula(a, [](const SyntaxNode& n) -> int {
      // IsConstant has already ruled out operands, so the compiler should have none to ask for; if
      // it does ask, the text is refused.
      throw ParseError(n.position, L"a number is expected here");
    });
    return NumberText(p.Constant());
  }
  throw ParseError(a.position, L"argument " + std::to_wstring(index + 1) + L" of " + info.name + L" (" +
                                   info.ParamName(index) + L") must be a number");
}

int Evaluator::BindCall(const SyntaxNode& node) {
  FunctionInfo info;
  if (!service_ || !service_->FindFunction(node.text, &info))
    throw ParseError(node.position, L"unknown function " + node.text);
  if (!info.params)
    throw ParseError(node.position, node.text + L" does not describe its parameters and cannot be used");
  const LONG given = static_cast<LONG>(node.args.size());
  // Reports the place of the first surplus argument: with 2 parameters and 3 arguments that is
  // args[2], which exists because given is larger than paramCount.
  if (given > info.paramCount)
    throw ParseError(node.args[static_cast<size_t>(info.paramCount)]->position,
                     node.text + L" takes at most " + std::to_wstring(info.paramCount) + L" arguments");
  // Each input must be written out, while numeric parameters at the end may be left off.
  if (given < info.inputCount)
    throw ParseError(node.position, node.text + L" needs " + std::to_wstring(info.inputCount) +
                                        (info.inputCount == 1 ? L" input" : L" inputs") + L", the expression gives " +
                                        std::to_wstring(given));

  // Inputs first: they are bound (and their functions made) before this function.
  std::vector<int> inputs;
  for (LONG i = 0; i < info.inputCount; ++i) {
    const SyntaxNode& a = *node.args[static_cast<size_t>(i)];
    // -1 marks an input deliberately left empty. Only a literal zero does this: "1-1" also
    // computes to 0 but is not a Number node, so the next check refuses it.
    if (a.kind == SyntaxNode::Kind::Number && a.number == 0.0) {
      inputs.push_back(-1);
      continue;
    }
    if (IsConstant(a))
      throw ParseError(a.position, L"input " + std::to_wstring(i + 1) + L" of " + node.text + L" (" +
                                       info.ParamName(i) +
                                       L") must be a channel or a function; only the number 0 stands for no input");
    inputs.push_back(BindOperand(a));
  }
  std::wstring params;
  // The variant leads the numeric text. With one further parameter 5, the main name gives "-1 5"
  // and the second alternative name gives "1 5".
  if (info.takes_variant()) params = std::to_wstring(info.variant);
  for (LONG i = info.inputCount; i < given; ++i) {
    if (!params.empty()) params += L' ';
    params += NumericText(*node.args[static_cast<size_t>(i)], info, i);
  }

  Ref<ICalcEnum> function;
  HRESULT hr = info.cls->CreateEnum(document_.get(), function.Out());
  // A call that succeeds but gives no object is treated as a failure and shown as E_POINTER.
  if (FAILED(hr) || !function)
    throw ParseError(node.position, node.text + L" could not be created (" + Hex(FAILED(hr) ? hr : E_POINTER) + L")");
  for (LONG i = 0; i < info.inputCount; ++i) {
    int idx = inputs[static_cast<size_t>(i)];
    if (idx < 0) continue;
    DWORD kind = nodes_[static_cast<size_t>(idx)].kind_bit;
    // Only an explicit S_FALSE refuses the input. Any other result, error codes included, lets it
    // through.
    if (info.params->AcceptsInput(static_cast<DWORD>(i), kind) == S_FALSE)
      throw ParseError(node.args[static_cast<size_t>(i)]->position,
                       L"input " + std::to_wstring(i + 1) + L" of " + node.text + L" (" + info.ParamName(i) +
                           L") does not take " + KindWord(kind));
  }
  DWORD flags = 0;
  hr = function->SetNumericParams(HostString(params).get(), &flags);
  if (FAILED(hr))
    throw ParseError(node.position, node.text + L" does not accept the parameters \"" + params + L"\" (" + Hex(hr) + L")");

  Node n;
  n.kind = Node::Kind::Function;
  n.position = node.position;
  n.name = node.text;
  n.inputs = std::move(inputs);
  // Asked after the parameters are set. A function that reports neither known type is judged by
  // whether it has a value stream face. The result decides whether outer formulas and functions
  // may take this one as an operand.
  DWORD type = 0;
  if (SUCCEEDED(function->GetTypeId(&type)) && (type == CALC_TYPE_VALUES || type == CALC_TYPE_EVENTS))
    n.kind_bit = type == CALC_TYPE_VALUES ? CALC_KIND_SAMPLES : CALC_KIND_EVENTS;
  else
    n.kind_bit = QueryAs<IEnumFloatEx>(function.get()) ? CALC_KIND_SAMPLES : CALC_KIND_EVENTS;
  n.function = std::move(function);
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

int Evaluator::BindFormula(const SyntaxNode& node) {
  std::vector<int> operands;
  FormulaProgram program = CompileFormula(node, [&](const SyntaxNode& op) -> int {
    int idx = BindOperand(op);
    // The reference is taken after BindOperand returns, because binding can grow nodes_ and move
    // its elements.
    const Node& n = nodes_[static_cast<size_t>(idx)];
    if (n.kind_bit != CALC_KIND_SAMPLES)
      throw ParseError(op.position, n.name + L" gives events, and a formula computes with sample data only");
    // The program numbers its operands by their place in this list, not by node index. BeginRecord
    // passes the inputs in the same order.
    operands.push_back(idx);
    return static_cast<int>(operands.size()) - 1;
  });
  // A formula that only passes its operand on needs no node, so the operand's own node is used
  // directly.
  if (program.identity()) return operands[0];
  auto* formula = new FormulaEnum(std::move(program), FormatTree(node), document_.get());
  formula->set_length(default_length_);
  Node n;
  n.kind = Node::Kind::Formula;
  n.position = node.position;
  n.name = L"formula";
  n.inputs = std::move(operands);
  n.kind_bit = CALC_KIND_SAMPLES;
  n.function = Ref<ICalcEnum>::Adopt(static_cast<ICalcEnum*>(formula));
  nodes_.push_back(std::move(n));
  return static_cast<int>(nodes_.size()) - 1;
}

// ---------------------------------------------------------------------------------------------
// Records

Ref<IEnumFloatEx> Evaluator::DocumentChannel(LONG record, int channel) {
  auto data = QueryAs<IKymarRecordData>(document_.get());
  if (!data) return nullptr;
  Ref<IUnknown> object;
  // Only S_OK counts as data; S_FALSE is handled like a failure, even though it is a success code.
  if (data->GetChannelData(KYMAR_CHANNEL_DATA, record, channel, object.Out()) != S_OK || !object) return nullptr;
  return object.As<IEnumFloatEx>();
}

Ref<IZELUnit> Evaluator::DocumentUnit(LONG record, int channel) {
  auto data = QueryAs<IKymarDataDocument>(document_.get());
  std::wstring text = L"?";
  if (data) {
    // The record's own unit text is preferred, then the default for all records. When neither can
    // be read the unit is "?", so the caller gets a unit object in each case.
    IORVString* s = nullptr;
    if (SUCCEEDED(data->GetChannelText(KYMAR_TEXT_UNITS, record, channel, &s)) ||
        SUCCEEDED(data->GetChannelText(KYMAR_TEXT_UNITS, KYMAR_RECORD_DEFAULT, channel, &s)))
      text = TakeString(s);
  }
  return Ref<IZELUnit>::Adopt(new HostUnit(ZEL_PREFIX_NONE, text));
}

void Evaluator::TakeOutputFaces(IUnknown* outer) {
  // A face that the function lacks stays null, and the stream methods test for that before they
  // forward.
  out_events_ = QueryAs<IEnumEventEx>(outer);
  out_objects_ = QueryAs<IEnumEventObjectEx>(outer);
  out_values_ = QueryAs<IEnumFloatEx>(outer);
}

HRESULT Evaluator::BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                               double sampleInterval, LONG) noexcept {
  try {
    CloseRecord();
    // Reached after a failed Prepare, or in a clone made during a record, which has the text but
    // no graph. Prepare runs here while no record is open, so its own CloseRecord does nothing.
    if (!bound_) {
      if (text_.empty()) {
        error_ = L"no expression has been set";
        return E_UNEXPECTED;
      }
      HRESULT hr = Prepare(text_);
      if (FAILED(hr)) return hr;
    }
    error_.clear();
    if (inputCount < 0) inputCount = 0;
    if (!inputs) inputCount = 0;
    record_ = record;
    interval_ = sampleInterval;
    // Set before any function is begun, so that after a failure halfway CloseRecord still ends the
    // ones already started.
    in_record_ = true;
    HRESULT result = S_OK;
    // Keeps the first failure and lets the loops go on. The later nodes are still begun, and the
    // caller gets the error that came first.
    auto fail = [&](HRESULT hr, const std::wstring& why) {
      if (SUCCEEDED(result)) {
        result = hr;
        error_ = why;
      }
    };

    // The channels: the caller's streams in the order the channels first appear, the others
    // from the host document. Each is read through a buffer that every occurrence shares.
    buffers_.assign(channels_.size(), nullptr);
    std::vector<Ref<IZELUnit>> channelUnits(channels_.size());
    for (size_t k = 0; k < channels_.size(); ++k) {
      const int ch = channels_[k];
      Ref<IEnumFloatEx> source;
      // With channels_ holding Ch3, Ch1 and one input given, inputs[0] feeds Ch3 and Ch1 comes
      // from the document. A null entry falls back to the document too.
      if (static_cast<LONG>(k) < inputCount && inputs[k]) {
        auto given = QueryAs<IEnumFloatEx>(inputs[k]);
        if (!given) {
          fail(E_INVALIDARG, L"input " + std::to_wstring(k + 1) + L" (for Ch" + std::to_wstring(ch + 1) +
                                 L") is not a value stream");
        } else {
          // Read a copy so that the caller's stream stays where it is.
          Ref<IEnumFloatEx> copy;
          // When the stream cannot be cloned, the caller's own is read instead, and its position
          // then moves.
          if (SUCCEEDED(given->Clone(copy.Out())) && copy) source = std::move(copy);
          else source = std::move(given);
        }
      } else {
        source = DocumentChannel(record, ch);
        if (!source)
          fail(E_INVALIDARG, L"Ch" + std::to_wstring(ch + 1) + L" has no data in record " + std::to_wstring(record));
      }
      if (source) buffers_[k] = SourceBuffer::Over(std::move(source));
      // Units are chosen apart from streams: a null unit is looked up in the document even when
      // the caller gave the stream.
      if (static_cast<LONG>(k) < inputCount && units && units[k])
        channelUnits[k] = Ref<IZELUnit>::Share(units[k]);
      else
        channelUnits[k] = DocumentUnit(record, ch);
    }

    // Every node, inner nodes first.
    for (Node& n : nodes_) {
      if (n.kind == Node::Kind::Channel) {
        // The search always finds the channel, because AddChannel enters it in channels_ before it
        // adds the node.
        size_t k = static_cast<size_t>(std::find(channels_.begin(), channels_.end(), n.channel) - channels_.begin());
        if (buffers_[k]) {
          // Each node gets its own stream over the shared buffer, so two uses of a channel read at
          // independent positions.
          auto* stream = new ValueStream(buffers_[k], buffers_[k]->base());
          n.stream = Ref<IUnknown>::Adopt(static_cast<IEnumFloatEx*>(stream));
        }
        n.unit = channelUnits[k];
        continue;
      }
      if (n.kind != Node::Kind::Function && n.kind != Node::Kind::Formula) continue;
      // Only the root takes the forward-only setting, since its reader is the user of this
      // evaluator; inner functions are left as they are. It is set before BeginRecord.
      if (root_ >= 0 && &n == &nodes_[static_cast<size_t>(root_)])
        if (auto* values = dynamic_cast<ValueFunctionEnum*>(n.function.get())) values->SetForwardOnly(forward_only_output_);
      std::vector<IUnknown*> ins;
      std::vector<IZELUnit*> us;
      for (int idx : n.inputs) {
        // The empty input keeps its slot, so the inputs after it stay at the positions the
        // function expects.
        if (idx < 0) {
          ins.push_back(nullptr);
          us.push_back(nullptr);
          continue;
        }
        Node& c = nodes_[static_cast<size_t>(idx)];
        // These pointers are borrowed: the nodes hold the references during the call. Inner nodes
        // come first in nodes_, so c has already been begun and its unit is known.
        ins.push_back(c.kind == Node::Kind::Channel ? c.stream.get() : static_cast<IUnknown*>(c.function.get()));
        us.push_back(c.unit.get());
      }
      HRESULT hr = n.function->BeginRecord(record, static_cast<LONG>(ins.size()), ins.empty() ? nullptr : ins.data(),
                                           us.empty() ? nullptr : us.data(), sampleInterval, 0);
      if (FAILED(hr))
        fail(hr, n.name + L" could not begin record " + std::to_wstring(record) + L" (" + Hex(hr) + L")");
      double interval = 0;
      Ref<IZELUnit> unit;
      // Stored for the outer nodes, which receive it as their input unit. The interval is ignored,
      // because each node is begun with the same sampleInterval.
      if (SUCCEEDED(n.function->GetOutputUnits(&interval, unit.Out()))) n.unit = std::move(unit);
    }

    Node& root = nodes_[static_cast<size_t>(root_)];
    // A bare channel has no function behind it, so out_ stays null and only the value face is set.
    // Methods that use out_ therefore need a separate branch for this case.
    if (root.kind == Node::Kind::Channel) {
      out_values_ = QueryAs<IEnumFloatEx>(root.stream.get());
    } else {
      out_ = root.function;
      TakeOutputFaces(out_.get());
    }
    out_unit_ = root.unit;
    // The outputs are set even after a failure, and the record counts as open until it is closed.
    return result;
  } catch (const std::bad_alloc&) {
    error_ = L"out of memory";
    return E_OUTOFMEMORY;
  } catch (...) {
    error_ = L"the record could not be begun";
    return E_FAIL;
  }
}

void Evaluator::CloseRecord() {
  // Clearing the flag first makes repeated calls harmless; Prepare, BeginRecord, EndRecord and
  // Dispose all call this without checking.
  if (!in_record_) return;
  in_record_ = false;
  if (bound_) {
    // Outer functions end before the inner ones whose output they read. The functions themselves
    // stay, so the next BeginRecord can reuse the graph.
    for (auto it = nodes_.rbegin(); it != nodes_.rend(); ++it)
      if (it->function) it->function->EndRecord();
  } else if (out_) {
    out_->EndRecord();  // a clone: its outer function holds the rest
  }
  out_events_.Reset();
  out_objects_.Reset();
  out_values_.Reset();
  out_unit_.Reset();
  out_.Reset();
  for (Node& n : nodes_) {
    n.stream.Reset();
    n.unit.Reset();
  }
  buffers_.clear();
}

// ---------------------------------------------------------------------------------------------
// ICalcEnum

HRESULT Evaluator::GetFunctionId(LONG* id) noexcept {
  return Store<LONG>(id, service_ ? static_cast<LONG>(service_->service_id()) : 0);
}

HRESULT Evaluator::GetFunctionClass(ICalcEnumClass2** cls) noexcept {
  if (!cls) return S_OK;
  *cls = service_.get();
  // The caller receives its own reference and must release it.
  if (*cls) (*cls)->AddRef();
  return S_OK;
}

HRESULT Evaluator::SetNumericParams(IORVString* text, DWORD* flags) noexcept {
  if (flags) *flags = 0;
  if (!text) return E_POINTER;
  try {
    // The expression text is what this object takes as its numeric parameters, so setting them
    // binds a new graph and ends any open record.
    HRESULT hr = Prepare(ReadString(text));
    if (SUCCEEDED(hr) && flags) *flags = CALC_PARAMS_NUMERIC;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Evaluator::GetNumericParams(IORVString** text) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = NewHostString(text_);
    return S_OK;
  });
}

HRESULT Evaluator::CloneInto(Evaluator** copy) {
  *copy = nullptr;
  Ref<ICalcEnum> outer;
  Ref<IEnumFloatEx> values;
  if (in_record_) {
    // Within a record only the output is cloned: the function when there is one, otherwise the
    // bare channel's stream.
    if (out_) {
      HRESULT hr = out_->Clone(nullptr, outer.Out());
      if (FAILED(hr) || !outer) return FAILED(hr) ? hr : E_FAIL;
    } else if (out_values_) {
      HRESULT hr = out_values_->Clone(values.Out());
      if (FAILED(hr) || !values) return FAILED(hr) ? hr : E_FAIL;
    }
  }
  auto* e = new Evaluator(*this, std::move(outer), std::move(values));
  // An idle copy builds its own graph, so the two share no functions. The result is not passed on:
  // if binding fails here, bound_ stays false and the copy's BeginRecord tries the text again.
  if (!e->in_record_ && bound_) e->Prepare(text_);
  *copy = e;
  return S_OK;
}

HRESULT Evaluator::Clone(IUnknown*, ICalcEnum** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    // Starts as null, so a failed CloneInto gives the caller null. The first argument is ignored:
    // the copy stays on the same document.
    Evaluator* e = nullptr;
    HRESULT hr = CloneInto(&e);
    *copy = e;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Evaluator::Restart(LONG position) noexcept {
  if (!in_record_) return E_UNEXPECTED;
  if (out_) return out_->Restart(position);
  if (out_values_) {
    // A value stream can only move relatively, so the absolute position becomes a difference: from
    // 300 to 100 it skips -200. The outcome of the skip is not reported.
    LONG now = 0, skipped = 0;
    out_values_->GetPosition(&now);
    out_values_->Skip(position - now, &skipped);
    return S_OK;
  }
  return E_UNEXPECTED;
}

HRESULT Evaluator::EndRecord() noexcept {
  CloseRecord();
  return S_OK;
}

HRESULT Evaluator::GetParamFlags(LONG, LONG, LONG c, DWORD* flags) noexcept {
  return Store<DWORD>(flags, c != 0 ? CALC_PARAMS_NUMERIC : 0);
}

HRESULT Evaluator::GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept {
  // Outside a record this still gives the last interval, with a null unit; S_FALSE tells the two
  // states apart.
  if (sampleInterval) *sampleInterval = interval_;
  if (unit) {
    *unit = out_unit_.get();
    if (*unit) (*unit)->AddRef();
  }
  return in_record_ ? S_OK : S_FALSE;
}

HRESULT Evaluator::GetOutputFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = 0;
  if (out_) return out_->GetOutputFlags(flags);
  return S_OK;
}

HRESULT Evaluator::GetTypeId(DWORD* id) noexcept {
  if (!id) return E_POINTER;
  *id = 0;
  // Within a record the live output answers. Before one, the bound root does, so the type is known
  // as soon as the text is set; a bare channel gives values.
  if (out_) return out_->GetTypeId(id);
  if (out_values_) return Store<DWORD>(id, CALC_TYPE_VALUES);
  if (!bound_ || root_ < 0) return E_UNEXPECTED;
  const Node& root = nodes_[static_cast<size_t>(root_)];
  if (root.function) return root.function->GetTypeId(id);
  return Store<DWORD>(id, CALC_TYPE_VALUES);
}

HRESULT Evaluator::GetScaling(CalcScaling* scaling) noexcept { return Store(scaling, kRecordScaling); }

// ---------------------------------------------------------------------------------------------
// Stream faces

HRESULT Evaluator::Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept {
  if (out_events_) return out_events_->Next(bufferBytes, end, buffer, count, reached);
  if (count) *count = 0;
  // Without an event face the whole range up to end is reported as covered and empty, along with
  // the error code.
  if (reached) *reached = end;
  return E_NOTIMPL;
}

HRESULT Evaluator::Next(LONG maxObjects, LONG end, CalcEventObjectRecord* records, ULONG* count, LONG* reached) noexcept {
  if (out_objects_) return out_objects_->Next(maxObjects, end, records, count, reached);
  if (count) *count = 0;
  if (reached) *reached = end;
  return E_NOTIMPL;
}

HRESULT Evaluator::Next(ULONG maxValues, float* values, ULONG* count) noexcept {
  if (out_values_) return out_values_->Next(maxValues, values, count);
  if (count) *count = 0;
  return E_NOTIMPL;
}

HRESULT Evaluator::NextRuns(ULONG maxValues, ValueBuffer::RunSink sink, void* context, ULONG* count) noexcept {
  if (count) *count = 0;
  // Works only when the output is the host's own ValueFunctionEnum. For any other value stream the
  // caller must fall back to Next.
  auto* values = out_values_ ? dynamic_cast<ValueFunctionEnum*>(out_values_.get()) : nullptr;
  if (!values) return E_NOTIMPL;
  return values->NextRuns(maxValues, sink, context, count);
}

HRESULT Evaluator::Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept {
  // Where several faces exist, the event face is asked first, then the object face. Values have no
  // Seek here; they move through Skip or Restart.
  if (out_events_) return out_events_->Seek(backward, target, from, to);
  if (out_objects_) return out_objects_->Seek(backward, target, from, to);
  return E_NOTIMPL;
}

HRESULT Evaluator::GetPosition(LONG* position) noexcept {
  // Uses the same order of faces as Skip, so the position read and the position moved belong to
  // the same stream.
  if (out_events_) return out_events_->GetPosition(position);
  if (out_objects_) return out_objects_->GetPosition(position);
  if (out_values_) return out_values_->GetPosition(position);
  if (position) *position = 0;
  return E_NOTIMPL;
}

HRESULT Evaluator::Skip(LONG n, LONG* skipped) noexcept {
  if (out_events_) return out_events_->Skip(n, skipped);
  if (out_objects_) return out_objects_->Skip(n, skipped);
  if (out_values_) return out_values_->Skip(n, skipped);
  if (skipped) *skipped = 0;
  return E_NOTIMPL;
}

HRESULT Evaluator::GetIndex(LONG* index) noexcept {
  if (out_events_) return out_events_->GetIndex(index);
  if (out_objects_) return out_objects_->GetIndex(index);
  if (index) *index = 0;
  return E_NOTIMPL;
}

HRESULT Evaluator::GetRecordSize(LONG* bytes) noexcept {
  if (out_events_) return out_events_->GetRecordSize(bytes);
  // Object records have one fixed size, so it is answered here without asking the function.
  if (out_objects_) return Store<LONG>(bytes, static_cast<LONG>(sizeof(CalcEventObjectRecord)));
  if (bytes) *bytes = 0;
  return E_NOTIMPL;
}

HRESULT Evaluator::GetEventKind(DWORD* kind) noexcept {
  if (out_events_) return out_events_->GetEventKind(kind);
  if (kind) *kind = 0;
  return E_NOTIMPL;
}

HRESULT Evaluator::HasMore(VARIANT_BOOL* more) noexcept {
  if (out_values_) return out_values_->HasMore(more);
  if (more) *more = VARIANT_FALSE;
  return E_NOTIMPL;
}

HRESULT Evaluator::Clone(IEnumEventEx** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    // The overloads differ only in the face they return: assigning e converts it to the interface
    // asked for, and a null e stays null.
    Evaluator* e = nullptr;
    HRESULT hr = CloneInto(&e);
    *copy = e;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Evaluator::Clone(IEnumEventObjectEx** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    Evaluator* e = nullptr;
    HRESULT hr = CloneInto(&e);
    *copy = e;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT Evaluator::Clone(IEnumFloatEx** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    Evaluator* e = nullptr;
    HRESULT hr = CloneInto(&e);
    *copy = e;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar::engine
