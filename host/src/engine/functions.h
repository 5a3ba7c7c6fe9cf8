#pragma once
// The engine's own calculation functions and the base of their enumerators.
//
//   PeakCyc(source, minPeakHeight [, minPeakPeriod])  events: one per cardiac cycle at its peak
//   SmoothSec(source, seconds)                         values: centred moving average
//   EventInterp(events [, linear])                      values: a channel made from events
//
// plus the formula enumerator behind arithmetic in expressions ("5*sin(10*t)", "Ch1 - Ch2").
// The algorithms are those of host/src/builtins; this file puts them behind the enumerator
// protocol of quellmar/calc.h so that they and the module's functions can take each other as
// inputs. Each function has a class object (BuiltinClass) like a module's, with its name,
// parameters and kinds; the engine looks built-ins up before the registered functions.
//
// Every output is cached for the record from its first position on (value functions in a
// ValueBuffer, PeakCyc as its event list), so Restart, Seek and backward Skip only move the
// reader and never read an input twice; clones share the cache.
#include <memory>
#include <string>
#include <vector>

#include "comutil.h"
#include "engine/formula.h"
#include "engine/value_stream.h"
#include "quellmar/calc.h"
#include "quellmar/services.h"
#include "tracked.h"

namespace quellmar::engine {

class BuiltinClass;

// Parameters of a built-in, as GetParamInfo hands them out.
struct BuiltinParam {
  const wchar_t* name;
  double minimum;
  double maximum;
  DWORD kind;
};

struct BuiltinSpec {
  const wchar_t* name;
  const wchar_t* description;
  WORD subId;  // low half of the function id (high half: the calculation service's GUID)
  LONG inputCount;
  std::vector<BuiltinParam> params;
  ICalcEnum* (*create)(BuiltinClass* cls, IUnknown* hostDocument);  // one reference
};

// The specs of PeakCyc, SmoothSec and EventInterp.
const std::vector<BuiltinSpec>& BuiltinSpecs();

// The class object of a built-in function.
class QMAPI BuiltinClass final : public ICalcEnumClass2, public ICalcNumericParamsFuncClass, public Tracked {
 public:
  BuiltinClass(const BuiltinSpec& spec, LONG id);
  QM_IUNKNOWN_METHODS
  // IZELClassObject
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override;
  // ICalcEnumClass2
  HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDescription(IORVString** description) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateEnumExtended(IUnknown* outer, IUnknown* hostDocument, LPARAM a, LPARAM b, LPARAM c,
                                               LPARAM d, IUnknown** out) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateEnum(IUnknown* hostDocument, ICalcEnum** out) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateAggregatedEnum(IUnknown* outer, IUnknown* hostDocument,
                                                 IUnknown** out) noexcept override;
  // ICalcNumericParamsFuncClass
  HRESULT STDMETHODCALLTYPE GetAliasCount(LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetAlias(LONG index, IORVString** alias) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFunctionInfo(IORVString** name, LONG* id, LONG* paramCount, LONG* inputCount,
                                            DWORD* firstKindMask, DWORD* secondKindMask) noexcept override;
  HRESULT STDMETHODCALLTYPE GetParamInfo(LONG index, double* maximum, double* minimum, DWORD* kind,
                                         IORVString** name) noexcept override;
  HRESULT STDMETHODCALLTYPE AcceptsInput(DWORD index, DWORD kindFlags) noexcept override;

  const BuiltinSpec& spec() const { return spec_; }
  std::string Describe() const override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  const BuiltinSpec& spec_;
  LONG id_;
};

// The parts every engine enumerator shares: the ICalcEnum slots with fixed answers and the
// record's sample interval, record and first input unit.
class QMAPI FunctionEnum : public ICalcEnum, public Tracked {
 public:
  HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** cls) noexcept override;
  HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetParamFlags(LONG a, LONG b, LONG c, DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept override { return S_FALSE; }
  HRESULT STDMETHODCALLTYPE GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD* flags) noexcept override;
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}

  // The record's length in samples from the host document (IKymarRecordData), -1 unknown.
  LONG RecordLength(LONG record) const;

 protected:
  FunctionEnum(const char* className, ICalcEnumClass2* cls, IUnknown* hostDocument);
  FunctionEnum(const FunctionEnum& other);
  // Keeps the record, its sample interval and the first input's unit.
  void TakeRecord(LONG record, LONG inputCount, IZELUnit* const* units, double sampleInterval);
  void Dispose() noexcept override;

  Ref<ICalcEnumClass2> cls_;
  IUnknown* document_;  // the host document, borrowed: the engine keeps it alive
  std::wstring params_;
  LONG record_ = -1;
  double interval_ = 0.0;
  Ref<IZELUnit> unit_;
};

// A function whose output is a value stream, read through a cursor on its ValueBuffer.
class QMAPI ValueFunctionEnum : public FunctionEnum, public IEnumFloatEx {
 public:
  QM_IUNKNOWN_METHODS
  // ICalcEnum
  HRESULT STDMETHODCALLTYPE Clone(IUnknown* outer, ICalcEnum** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept override;
  HRESULT STDMETHODCALLTYPE EndRecord() noexcept override;
  HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept override;
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override;
  // IEnumFloatEx
  HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override;
  HRESULT STDMETHODCALLTYPE Next(ULONG maxValues, float* values, ULONG* count) noexcept override;

  // The output is read only by this stream, front to back (an expression's result read by the
  // channel calculator): what was read is let go of. A clone made of it ends that (it may
  // read behind), for both.
  void SetForwardOnly(bool on) { forward_only_ = on; }
  bool forward_only() const { return forward_only_; }
  // Next for a forward-only reader, the values handed to `sink` as runs of one value (a step
  // channel is not written out sample by sample): S_OK when all asked for came, S_FALSE when
  // fewer, E_NOTIMPL when this output is not read that way (not forward only, or its values
  // are not made by runs: read them with Next).
  HRESULT NextRuns(ULONG maxValues, ValueBuffer::RunSink sink, void* context, ULONG* count) noexcept;

 protected:
  using FunctionEnum::FunctionEnum;
  virtual ValueFunctionEnum* Copy() const = 0;
  void Dispose() noexcept override;
  ValueCursor cursor_;
  bool forward_only_ = false;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
};

// The formula enumerator: computes a compiled formula over its value inputs (the operands, in
// order). Its numeric parameters are the formula's text; SetNumericParams is not used.
class QMAPI FormulaEnum final : public ValueFunctionEnum {
 public:
  FormulaEnum(FormulaProgram program, std::wstring text, IUnknown* hostDocument);
  HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs, IZELUnit* const* units,
                                        double sampleInterval, LONG reserved) noexcept override;
  // Records without a known length (a host document that does not tell, no inputs) end here.
  void set_length(LONG length) { length_ = length; }

 protected:
  ValueFunctionEnum* Copy() const override { return new FormulaEnum(*this); }

 private:
  FormulaEnum(const FormulaEnum&) = default;
  std::shared_ptr<const FormulaProgram> program_;
  LONG length_ = -1;
};

}  // namespace quellmar::engine
