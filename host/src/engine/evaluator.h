#pragma once
// The expression evaluator: the enumerator the calculation service creates on a host document
// (see quellmar/engine.h for its protocol).
//
// SetNumericParams parses the text and binds it into a graph of nodes, inner nodes first:
//   - a channel reference (each occurrence gets its own stream at BeginRecord);
//   - "no input" (the literal 0 in an input slot);
//   - a function: its enumerator, made by its class object on the host document, with the
//     numeric-parameter text made from the numeric arguments (numbers as written, a leading
//     name-variant number for functions with name variants: -1 for the main name, the index of
//     the alternative name otherwise);
//   - a formula: arithmetic over t and value operands, computed by a FormulaEnum.
// BeginRecord hands each function its inputs (the inner enumerators themselves, channel
// streams, or null) with their units, inner functions first; the stream faces then forward to
// the outermost node.
#include <memory>
#include <string>
#include <vector>

#include "comutil.h"
#include "engine/calc_service.h"
#include "engine/parser.h"
#include "engine/value_stream.h"
#include "quellmar/calc.h"
#include "tracked.h"

namespace quellmar::engine {

class QMAPI Evaluator final : public ICalcEnum,
                              public IEnumEventEx,
                              public IEnumEventObjectEx,
                              public IEnumFloatEx,
                              public Tracked {
 public:
  Evaluator(CalcService* service, IUnknown* hostDocument);
  QM_IUNKNOWN_METHODS

  // ICalcEnum
  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** cls) noexcept override;
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IUnknown* outer, ICalcEnum** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG a, LONG b, LONG c, DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override;
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}

  // IEnumEventEx (Seek, GetPosition, Skip and GetIndex also serve the other stream faces:
  // they go to the outermost node's event face, else its event-object face, else its value
  // face)
  HRESULT STDMETHODCALLTYPE Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count, LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept override;
  HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept override;
  // IEnumEventObjectEx
  HRESULT STDMETHODCALLTYPE Next(LONG maxObjects, LONG end, CalcEventObjectRecord* records, ULONG* count,
                                 LONG* reached) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumEventObjectEx** copy) noexcept override;
  // IEnumFloatEx
  HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override;
  HRESULT STDMETHODCALLTYPE Next(ULONG maxValues, float* values, ULONG* count) noexcept override;

  // The host's side.
  // Parses and binds `text`: S_OK, or E_INVALIDARG with error() set.
  HRESULT Prepare(const std::wstring& text);
  // Why the last SetNumericParams or BeginRecord failed ("column N: ..." for a parse error);
  // empty after a success.
  const std::wstring& error() const { return error_; }
  // The column (0-based index into the text) of the last parse error, or -1.
  long error_position() const { return error_position_; }
  const std::wstring& text() const { return text_; }
  // For a formula, the record length to use when the host document does not tell it.
  void set_default_length(LONG length) { default_length_ = length; }
  // The result is read once, front to back, by its only reader (the channel calculator): a
  // result function's buffer lets go of what was read, so a record's output is never held whole.
  void set_forward_only_output(bool on) { forward_only_output_ = on; }
  // The result's next values as runs of one value (see ValueFunctionEnum::NextRuns): for the
  // forward-only result of a function that makes them by runs; E_NOTIMPL otherwise (read with
  // Next). One way of reading per record.
  HRESULT NextRuns(ULONG maxValues, ValueBuffer::RunSink sink, void* context, ULONG* count) noexcept;

  // The evaluator behind an interface the calculation service handed out, or null.
  static Evaluator* From(IUnknown* object);

  std::string Describe() const override;

 protected:
  void Dispose() noexcept override;

 private:
  struct Node {
    enum class Kind { Channel, Null, Function, Formula };
    Kind kind = Kind::Null;
    int channel = -1;             // Channel
    std::size_t position = 0;     // where the node starts in the text
    std::wstring name;            // the function's name as the text wrote it
    Ref<ICalcEnum> function;      // Function, Formula
    std::vector<int> inputs;      // node indices, -1 for "no input"
    DWORD kind_bit = CALC_KIND_SAMPLES;  // what the node gives: samples or events
    // The record being evaluated.
    Ref<IUnknown> stream;         // Channel: its stream
    Ref<IZELUnit> unit;           // the unit handed to whoever reads the node
  };

  IUnknown* QueryInterfaceImpl(REFIID iid);
  Evaluator(const Evaluator& other, Ref<ICalcEnum> outer, Ref<IEnumFloatEx> values);

  // Binding (evaluator.cpp).
  int BindOperand(const SyntaxNode& node);
  int BindCall(const SyntaxNode& node);
  int BindFormula(const SyntaxNode& node);
  int AddChannel(const SyntaxNode& node);
  std::wstring NumericText(const SyntaxNode& node, const FunctionInfo& info, LONG index);
  void ClearGraph();
  void CloseRecord();
  // The channel's source and unit when the caller gave none.
  Ref<IEnumFloatEx> DocumentChannel(LONG record, int channel);
  Ref<IZELUnit> DocumentUnit(LONG record, int channel);
  // The stream faces of the outermost node.
  void TakeOutputFaces(IUnknown* outer);
  HRESULT CloneInto(Evaluator** copy);

  Ref<CalcService> service_;
  Ref<IUnknown> document_;
  std::wstring text_;
  std::wstring error_;
  long error_position_ = -1;
  LONG default_length_ = -1;
  bool forward_only_output_ = false;
  bool bound_ = false;
  std::vector<Node> nodes_;       // inner nodes before the nodes that read them
  int root_ = -1;
  std::vector<int> channels_;     // distinct channels in the order they first appear
  // The record.
  bool in_record_ = false;
  LONG record_ = -1;
  double interval_ = 0.0;
  std::vector<std::shared_ptr<ValueBuffer>> buffers_;  // per entry of channels_
  Ref<ICalcEnum> out_;            // the outermost function (or its clone)
  Ref<IEnumEventEx> out_events_;
  Ref<IEnumEventObjectEx> out_objects_;
  Ref<IEnumFloatEx> out_values_;
  Ref<IZELUnit> out_unit_;
};

}  // namespace quellmar::engine
