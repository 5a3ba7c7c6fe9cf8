#pragma once
// Calculation functions: the class objects through which a module offers functions to the
// host's calculation engine, the enumerators those class objects create, and the stream faces
// through which the engine (and other enumerators) read an enumerator's output.
//
// A function's class object is registered with the class registry (IZELClassRegistry slot 6)
// under the calculation-function category. The engine finds a function by its name or one of
// its alternative names, creates one enumerator per use in an expression (ICalcEnumClass2
// slot 11, or slot 12 when the engine aggregates it) and drives it record by record: numeric
// parameters (ICalcEnum slot 5), the inputs of a record (slot 8), output through the stream
// face, end of the record (slot 10).
//
// Every interface here is a COM-style interface: QueryInterface, AddRef and Release are slots
// 0, 1 and 2, the other slots follow in the order the comments number them.
#include "quellmar/classes.h"
#include "quellmar/services.h"

// The category of calculation-function class objects (IZELClassObject slots 4 and 6).
inline constexpr GUID ZEL_CATEGORY_CALC_FUNCTION = pl::guid("{8FC37F03-9357-11D4-8112-00A0C9E26433}");

// Kind bits of a parameter, an input or a proposed source: sample data (a channel) and events.
constexpr DWORD CALC_KIND_SAMPLES = 0x80000000;
constexpr DWORD CALC_KIND_EVENTS = 0x40000000;

// Output type ids (ICalcEnum slot 16).
constexpr DWORD CALC_TYPE_VALUES = 0x801B0001;  // sample values (IEnumFloatEx)
constexpr DWORD CALC_TYPE_EVENTS = 0x801B0002;  // events (IEnumEventEx) or event objects

// The flags SetNumericParams and GetParamFlags answer for "numeric parameters taken".
constexpr DWORD CALC_PARAMS_NUMERIC = 0x40000000;

// A position that means "no limit" or "the source is exhausted".
constexpr LONG CALC_NO_LIMIT = 0x7FFFFFFF;

// A plain event record (16 bytes): the sample index within its record, a sub-sample offset from
// that sample and the value the source attaches to the event. Every event record type starts
// with the position.
struct CalcEvent {
  LONG position;
  float fraction;
  double value;
};
static_assert(sizeof(CalcEvent) == 16);

// An event-object record (16 bytes): position, fraction and a counted event object (the
// receiver releases it).
struct CalcEventObjectRecord {
  LONG position;
  float fraction;
  IUnknown* object;
};
static_assert(sizeof(CalcEventObjectRecord) == 16);

// How an enumerator's positions map onto the record's sample positions: a reader maps position
// p to trunc((p - offset) / (numerator / denominator)).
struct CalcScaling {
  LONGLONG numerator;
  LONGLONG denominator;
  double offset;
};

struct ICalcEnum;

// A calculation function's class object.
struct ICalcEnumClass2 : IZELClassObject {
  // 7: the function's name in expressions, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept = 0;
  // 8: one sentence describing the function, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetDescription(IORVString** description) noexcept = 0;
  // 9: the function's flags.
  virtual HRESULT STDMETHODCALLTYPE GetFlags(LONG* flags) noexcept = 0;
  // 10: an extended creation the module's functions do not offer: E_NOTIMPL with *out null.
  virtual HRESULT STDMETHODCALLTYPE CreateEnumExtended(IUnknown* outer, IUnknown* hostDocument, LPARAM a, LPARAM b,
                                                       LPARAM c, LPARAM d, IUnknown** out) noexcept = 0;
  // 11: a new enumerator on `hostDocument` (the document the function runs on, held without a
  //     reference); the caller holds the only reference.
  virtual HRESULT STDMETHODCALLTYPE CreateEnum(IUnknown* hostDocument, ICalcEnum** out) noexcept = 0;
  // 12: a new enumerator aggregated by `outer`: *out is its inner (non-delegating) unknown,
  //     whose one reference belongs to the outer. Without an outer, the IUnknown of a plain
  //     enumerator with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateAggregatedEnum(IUnknown* outer, IUnknown* hostDocument,
                                                         IUnknown** out) noexcept = 0;

 protected:
  ~ICalcEnumClass2() = default;
};
PL_INTERFACE_ID(ICalcEnumClass2, "{48436189-60B9-47D1-A159-6BF8B43E294F}");

// The second face of a function's class object: alternative names and parameter information.
struct ICalcNumericParamsFuncClass : IUnknown {
  // 3: the number of alternative names.
  virtual HRESULT STDMETHODCALLTYPE GetAliasCount(LONG* count) noexcept = 0;
  // 4: alternative name `index` (0 to count - 1), as a new string; E_INVALIDARG (null stored)
  //    for an index out of range.
  virtual HRESULT STDMETHODCALLTYPE GetAlias(LONG index, IORVString** alias) noexcept = 0;
  // 5: the name, the function id (as IZELClassObject::GetId), the number of parameters, the
  //    number of inputs (the first parameters, which are sources) and two kind masks.
  virtual HRESULT STDMETHODCALLTYPE GetFunctionInfo(IORVString** name, LONG* id, LONG* paramCount, LONG* inputCount,
                                                    DWORD* firstKindMask, DWORD* secondKindMask) noexcept = 0;
  // 6: parameter `index`: its maximum, minimum, kind word and name (each out pointer may be
  //    null). E_INVALIDARG, nothing written, for an index at or beyond the parameter count
  //    (negative indices included).
  virtual HRESULT STDMETHODCALLTYPE GetParamInfo(LONG index, double* maximum, double* minimum, DWORD* kind,
                                                 IORVString** name) noexcept = 0;
  // 7: S_OK when input `index` takes a source of kind `kindFlags` (the flags hold the input's
  //    kind bit), S_FALSE when not, E_INVALIDARG for an index at or beyond the input count.
  virtual HRESULT STDMETHODCALLTYPE AcceptsInput(DWORD index, DWORD kindFlags) noexcept = 0;

 protected:
  ~ICalcNumericParamsFuncClass() = default;
};
PL_INTERFACE_ID(ICalcNumericParamsFuncClass, "{58ADE1E2-5A17-41B1-95DD-A899F8805F8A}");

// A function's enumerator: the first face of every enumerator.
struct ICalcEnum : IUnknown {
  // 3: the function id (as the class object's GetId); always S_OK.
  virtual HRESULT STDMETHODCALLTYPE GetFunctionId(LONG* id) noexcept = 0;
  // 4: the class object, with a reference (nothing for a null pointer).
  virtual HRESULT STDMETHODCALLTYPE GetFunctionClass(ICalcEnumClass2** cls) noexcept = 0;
  // 5: the function's numeric parameters as text (the numbers after the inputs, separated by
  //    white space, classic locale); *flags = CALC_PARAMS_NUMERIC.
  virtual HRESULT STDMETHODCALLTYPE SetNumericParams(IORVString* text, DWORD* flags) noexcept = 0;
  // 6: the numeric parameters written back as one new string.
  virtual HRESULT STDMETHODCALLTYPE GetNumericParams(IORVString** text) noexcept = 0;
  // 7: a copy of the enumerator. With an outer (an aggregated enumerator), *copy receives the
  //    copy's inner unknown, of which only the IUnknown slots may be called; without one, the
  //    copy's ICalcEnum face. The caller (or the outer) holds the only reference.
  virtual HRESULT STDMETHODCALLTYPE Clone(IUnknown* outer, ICalcEnum** copy) noexcept = 0;
  // 8: the inputs of one recording record: the input interfaces in parameter order, one host
  //    unit object per input and the record's sample interval in seconds. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE BeginRecord(LONG record, LONG inputCount, IUnknown* const* inputs,
                                                IZELUnit* const* units, double sampleInterval,
                                                LONG reserved) noexcept = 0;
  // 9: starts again at a sample position of the current record.
  virtual HRESULT STDMETHODCALLTYPE Restart(LONG position) noexcept = 0;
  // 10: the record's inputs are released.
  virtual HRESULT STDMETHODCALLTYPE EndRecord() noexcept = 0;
  // 11: parameter flags: CALC_PARAMS_NUMERIC when `c` is not 0, else 0.
  virtual HRESULT STDMETHODCALLTYPE GetParamFlags(LONG a, LONG b, LONG c, DWORD* flags) noexcept = 0;
  // 12, 13: queries the module's enumerators answer with fixed values (S_FALSE or E_NOTIMPL).
  virtual HRESULT STDMETHODCALLTYPE ReservedQuery1() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE ReservedQuery2() noexcept = 0;
  // 14: the output's sample interval and unit (a host unit object with a reference).
  virtual HRESULT STDMETHODCALLTYPE GetOutputUnits(double* sampleInterval, IZELUnit** unit) noexcept = 0;
  // 15: output flags.
  virtual HRESULT STDMETHODCALLTYPE GetOutputFlags(DWORD* flags) noexcept = 0;
  // 16: the output type: CALC_TYPE_VALUES or CALC_TYPE_EVENTS.
  virtual HRESULT STDMETHODCALLTYPE GetTypeId(DWORD* id) noexcept = 0;
  // 17: the scaling of the output positions against the record's sample positions.
  virtual HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept = 0;
  // 18: the enumerator's destructor (with `freeMemory` it also frees the object); called by its
  //     own Release only, never by the host.
  virtual void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept = 0;

 protected:
  ~ICalcEnum() = default;
};
PL_INTERFACE_ID(ICalcEnum, "{532954A4-1807-428B-8A2B-8BB7282E74A6}");

// The event stream of an enumerator.
struct IEnumEventEx : IUnknown {
  // 3: copies at most bufferBytes / record size whole records whose position lies before
  //    `end` into `buffer`; *count = records copied; *reached = the position of the next
  //    record not handed out (or the source's pending position), limited to `end`. S_OK while
  //    more may follow, S_FALSE when nothing was handed out and the source is exhausted.
  virtual HRESULT STDMETHODCALLTYPE Next(LONG bufferBytes, LONG end, void* buffer, ULONG* count,
                                         LONG* reached) noexcept = 0;
  // 4: positions the stream on the first record at or after `target` (forward) or on the record
  //    before it (backward); S_FALSE when that record does not exist or lies outside [from, to).
  virtual HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept = 0;
  // 5: the position reached.
  virtual HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept = 0;
  // 6: moves the index of the next record by n; *skipped = the actual move.
  virtual HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept = 0;
  // 7: a copy of the enumerator, as its event face.
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumEventEx** copy) noexcept = 0;
  // 8: bytes per record.
  virtual HRESULT STDMETHODCALLTYPE GetRecordSize(LONG* bytes) noexcept = 0;
  // 9: the record type's id: 0 for plain 16-byte events (CalcEvent).
  virtual HRESULT STDMETHODCALLTYPE GetEventKind(DWORD* kind) noexcept = 0;
  // 10: the index of the next record.
  virtual HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept = 0;
  // 11: as ICalcEnum slot 17.
  virtual HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept = 0;

 protected:
  ~IEnumEventEx() = default;
};
PL_INTERFACE_ID(IEnumEventEx, "{FCC78051-74C0-4E33-BDCA-8BDC0A6FCA9A}");

// The event-object stream of an enumerator: IEnumEventEx without the record size and kind; the
// records are CalcEventObjectRecord.
struct IEnumEventObjectEx : IUnknown {
  // 3: at most `maxObjects` records before `end`.
  virtual HRESULT STDMETHODCALLTYPE Next(LONG maxObjects, LONG end, CalcEventObjectRecord* records, ULONG* count,
                                         LONG* reached) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Seek(BOOL backward, LONG target, LONG from, LONG to) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumEventObjectEx** copy) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetIndex(LONG* index) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept = 0;

 protected:
  ~IEnumEventObjectEx() = default;
};
PL_INTERFACE_ID(IEnumEventObjectEx, "{7C74CAA2-55F5-4E73-A8C5-5CA8E9CA9FA8}");

// The value stream of an enumerator (float32 samples). It is also asked for under the id of its
// base, IID_IEnumExBase; both ids lead to the same face.
struct IEnumFloatEx : IUnknown {
  // 3: a copy of the enumerator, as its value face.
  virtual HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx** copy) noexcept = 0;
  // 4: skips n samples (n may be negative); *skipped = the samples actually skipped.
  virtual HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept = 0;
  // 5: the index of the next sample.
  virtual HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept = 0;
  // 6: *more = VARIANT_TRUE while samples may follow.
  virtual HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept = 0;
  // 7: as ICalcEnum slot 17.
  virtual HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept = 0;
  // 8: up to `maxValues` samples into `values`; *count = samples copied.
  virtual HRESULT STDMETHODCALLTYPE Next(ULONG maxValues, float* values, ULONG* count) noexcept = 0;

 protected:
  ~IEnumFloatEx() = default;
};
PL_INTERFACE_ID(IEnumFloatEx, "{4236EDC0-23A0-11D3-80CA-00A0C9E26433}");
inline constexpr IID IID_IEnumExBase = pl::guid("{F28FCF13-679E-444F-A6D2-F9BB2827B9F5}");

// Variables of a value enumerator: an object that answers the interfaces the enumerator does
// not know itself.
struct IORVSetCalcVariables : IUnknown {
  // 3: holds `variables` (a reference is taken; null clears) in place of the previous object.
  //    `reserved` is not used.
  virtual HRESULT STDMETHODCALLTYPE SetCalcVariables(LONG reserved, IUnknown* variables) noexcept = 0;

 protected:
  ~IORVSetCalcVariables() = default;
};
PL_INTERFACE_ID(IORVSetCalcVariables, "{0A191CD4-BA1C-4655-9EDA-297320E061CA}");
