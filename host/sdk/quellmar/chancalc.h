#pragma once
// Channel calculations: a channel of a recording whose samples a calculation object computes
// from other channels, with settings the user edits and the host keeps with the channel.
//
// The pieces:
//   - a calculation class (ICalculationClass) creates calculations and runs their settings
//     dialog; a settings class (IPersistClassObject) creates the settings objects, empty or
//     loaded from the text the host stored;
//   - a calculation (IChannelCalc) aggregates the host's channel calculator
//     (IKymarChannelCalculator, made by the channel list's slot 3), which answers ICalculation
//     for it and computes the samples: the calculation hands it an evaluator of the host's
//     calculation service, the expression, the source channels and the scaling, and binds it to
//     its output channel (channel list slot 9);
//   - the settings persist themselves as one line of text (IPersistObject) through a host text
//     accessor (IZELTextAccessor);
//   - the host's own arithmetic calculation (class ZEL_FORMULA_CALC_GUID) computes formulas
//     over t and channels ("5*sin(10*t)", "Ch1 - Ch2") and carries an expression and a units
//     text as its settings (IKymarFormulaSettings).
//
// Samples are 16-bit steps of the output scaling: a raw sample s stands for the value
// (s + offset) x scale, and the calculator makes s = (value + offset') x factor' from the
// inverse scaling {1 / scale, -(scale x offset)} the calculation gives it, so that the output
// minimum and maximum lie at -32000 and +32000.
//
// Every interface is COM-style: QueryInterface, AddRef and Release are slots 0, 1 and 2; the
// other slots follow in the order the comments number them. Slots no caller uses are
// Reserved_NN.
#include "quellmar/calc.h"
#include "quellmar/channels.h"

// Categories of the two class objects (IZELClassObject slots 4 and 6).
inline constexpr GUID ZEL_CATEGORY_CALCULATION_CLASS = pl::guid("{5388E470-F2ED-11D2-809C-00A0C9E26433}");
inline constexpr GUID ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS = pl::guid("{E058F3B0-DCE3-11D3-80E8-00A0C9E26433}");

// The host's arithmetic channel calculation: calculation class ZELMakeId(id of the GUID, 0),
// settings class ZELMakeId(id of the GUID, 1). Both are host services (IZELClassRegistry
// slot 5).
inline constexpr GUID ZEL_FORMULA_CALC_GUID = pl::guid("{C3397303-5AAD-11D3-AB07-00A0CC40B4CE}");
constexpr WORD ZEL_FORMULA_CALC_SUBID = 0;
constexpr WORD ZEL_FORMULA_SETTINGS_SUBID = 1;

// ICalculation slot 3: every setting.
constexpr DWORD KYMAR_CALC_ALL_SETTINGS = 0xFFFF;
// Channel list slot 9: the kind of an output binding (a channel in a record).
constexpr DWORD KYMAR_CALC_OUTPUT_CHANNEL = 0x40000000;
// IChannelCalc slot 7 of a calculation of channel values.
constexpr DWORD KYMAR_CALC_FLAGS_CHANNEL = 0x10000000;

// One source of a calculation (IKymarChannelCalculator slot 3): {channel,
// KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL}.
struct CCalcEnumSourceInfo {
  LONG channel;
  DWORD kind;
  DWORD range;
};
static_assert(sizeof(CCalcEnumSourceInfo) == 12);
constexpr DWORD KYMAR_CALC_SOURCE_VALUES = 0xC0001000;
constexpr DWORD KYMAR_CALC_SOURCE_ALL = 0x80000000;

// The output scaling of a calculation (channel list slot 4), which the host keeps unchanged: a
// raw sample s means (s + offset) x scale; the limits, the decimal places of the channel, then
// the values 1 and 0.
struct KymarOutputScaling {
  double scale;
  double offset;
  float upper;
  float lower;
  LONG decimals;
  LONG reserved1;
  LONG reserved2;
};

// The inverse scaling a calculator applies to the values it computes (IKymarChannelCalculator
// slot 3): raw = (value + offset) x factor.
struct KymarInverseScaling {
  double factor;
  double offset;
};

// The host's text accessor: where a settings object reads and writes its text.
struct IZELTextAccessor : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  // 18: the stored text, as a new string (an empty one when nothing is stored).
  virtual HRESULT STDMETHODCALLTYPE GetText(IORVString** text) noexcept = 0;
  // 19: stores `text` (read at once; the object is not kept).
  virtual HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept = 0;

 protected:
  ~IZELTextAccessor() = default;
};
PL_INTERFACE_ID(IZELTextAccessor, "{20083D6E-CE44-432F-AE86-CD9CE911BA6A}");

// A settings object that persists itself as text.
struct IPersistObject : IUnknown {
  // 3: resets to the defaults, then reads the accessor's text: S_OK, or E_FAIL when the text is
  //    not a complete record of the object's.
  virtual HRESULT STDMETHODCALLTYPE Load(IZELTextAccessor* source) noexcept = 0;
  // 4: writes the object's text into the accessor.
  virtual HRESULT STDMETHODCALLTYPE Save(IZELTextAccessor* target) noexcept = 0;
  // 5: the id of the object's settings class (the class that loads it again).
  virtual HRESULT STDMETHODCALLTYPE GetClassID(LONG* classId) noexcept = 0;
  // 6: the object's destructor (with `freeMemory` it also frees the object); called by its own
  //    Release only, never by the host.
  virtual void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept = 0;

 protected:
  ~IPersistObject() = default;
};
PL_INTERFACE_ID(IPersistObject, "{7B3091F0-7395-11D2-81F7-00C0DFE13362}");

// A settings class: IGenericClassObject's slot 7 creates a default settings object (asked for
// the interface given); slot 8 creates one and loads it.
struct IPersistClassObject : IGenericClassObject {
  // 8: a new settings object loaded from `source` (IPersistObject slot 3); the object is handed
  //    out with one reference whatever the load answered, and the load's result is returned.
  virtual HRESULT STDMETHODCALLTYPE CreateAndLoad(IUnknown* reserved, IZELTextAccessor* source,
                                                  IPersistObject** out) noexcept = 0;

 protected:
  ~IPersistClassObject() = default;
};
PL_INTERFACE_ID(IPersistClassObject, "{3AAE4790-6DF9-11D2-81EF-00C0DFE13362}");

// A calculation as the host and the channel objects hand it around. The calculations the
// module makes answer it through the host calculator they aggregate; a channel object of the
// channel list (IKymarChannelList slot 10) answers it for the calculation on that channel.
struct ICalculation : IUnknown {
  // 3: sets the calculation up with a settings object of its class (`mask`
  //    KYMAR_CALC_ALL_SETTINGS) and puts it on its channel, whose samples are then computed:
  //    the answer of the calculation's set-up (IChannelCalc slot 4).
  virtual HRESULT STDMETHODCALLTYPE ApplySettings(IUnknown* settings, DWORD mask) noexcept = 0;
  // 4: takes the calculation off its channel: the channel keeps the samples it has and is no
  //    longer computed; the calculator lets go of its evaluator. S_FALSE when it was on none.
  virtual HRESULT STDMETHODCALLTYPE Detach() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  // 9: the id of the calculation's class (ICalculationClass slot 3); E_FAIL (0 stored) while it
  //    is not known.
  virtual HRESULT STDMETHODCALLTYPE GetClassId(LONG* classId) noexcept = 0;

 protected:
  ~ICalculation() = default;
};
PL_INTERFACE_ID(ICalculation, "{CA800C31-F889-11D3-80EE-00A0C9E26433}");

// A channel-calculation class object.
struct ICalculationClass : IZELClassObject {
  // 7: the name, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept = 0;
  // 8: one sentence describing the calculation, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetDescription(IORVString** description) noexcept = 0;
  // 9: the class's flags.
  virtual HRESULT STDMETHODCALLTYPE GetFlags(LONG* flags) noexcept = 0;
  // 10: lets the user edit the settings of the calculation on `channel`: the owner window, the
  //     host application (IZELHostApplication), the recording document (IKymarDocument), the
  //     time range the automatic scaling looks at (IKymarTimeRange, or null for the whole
  //     recording), the channel, the current settings (null: none yet) and the new settings
  //     with one reference. S_OK with new settings; S_FALSE (1) when the user cancelled or the
  //     class refused the channel, *newSettings null.
  virtual HRESULT STDMETHODCALLTYPE EditSettings(HWND parent, IUnknown* hostApplication, IUnknown* hostDocument,
                                                 IUnknown* timeRange, LONG channel, IUnknown* currentSettings,
                                                 IUnknown** newSettings) noexcept = 0;
  // 11: a new calculation on `channel` in the recording whose channel list is `hostContext`,
  //     with the default settings, as ICalculation with the caller's only reference. E_FAIL (null)
  //     without a host context.
  virtual HRESULT STDMETHODCALLTYPE CreateCalculation(KymarChannelRef channel, IUnknown* hostContext,
                                                      ICalculation** out) noexcept = 0;

 protected:
  ~ICalculationClass() = default;
};
PL_INTERFACE_ID(ICalculationClass, "{CA800C32-F889-11D3-80EE-00A0C9E26433}");

// A channel calculation, as the host drives it. The host calls slot 3 for every record it
// computes and slot 6 when it saves the document.
struct IChannelCalc : IUnknown {
  // 3: prepares a record: the units object for it (channel list slot 4; with a reference when
  //    `units` is given), the sampling of the output against the record's samples ({1, 1, 0}),
  //    the number of samples to compute and flags (0).
  virtual HRESULT STDMETHODCALLTYPE PrepareRecord(LONG record, LONG reserved, IUnknown** units, CalcScaling* sampling,
                                                  LONG* length, DWORD* flags) noexcept = 0;
  // 4: sets the calculation up from a settings object; with `createEvaluator` it first makes a
  //    new evaluator and binds the calculator to it. Answers what the output binding (channel
  //    list slot 9) answered.
  virtual HRESULT STDMETHODCALLTYPE Setup(IUnknown* settings, BOOL createEvaluator) noexcept = 0;
  // 5: copies the settings without setting the calculation up.
  virtual HRESULT STDMETHODCALLTYPE SetSettings(LONG reserved, IUnknown* settings) noexcept = 0;
  // 6: a copy of the settings (an IPersistObject) with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE GetSettings(IUnknown** settings) noexcept = 0;
  // 7: KYMAR_CALC_FLAGS_CHANNEL.
  virtual HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept = 0;
  // 8: not offered: 0 stored, E_NOTIMPL.
  virtual HRESULT STDMETHODCALLTYPE GetValue(LONG reserved, LONG* value) noexcept = 0;
  // 9: the title of the calculated channel, as a new string.
  virtual HRESULT STDMETHODCALLTYPE GetTitle(LONG reserved, IORVString** title) noexcept = 0;
  // 10: does nothing (S_OK).
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  // 11: the calculation's destructor; called by its own Release only, never by the host.
  virtual void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept = 0;

 protected:
  ~IChannelCalc() = default;
};
PL_INTERFACE_ID(IChannelCalc, "{8FC37F01-9357-11D4-8112-00A0C9E26433}");

// The host's channel calculator, aggregated by a calculation (channel list slot 3). It answers
// this face, ICalculation (for the calculation) and IKymarCalculatorOutput.
struct IKymarChannelCalculator : IUnknown {
  // 3: the channels the calculation reads (`count` entries; they make the calculated channel's
  //    dependencies) and the inverse scaling of its output (null: the values as computed).
  virtual HRESULT STDMETHODCALLTYPE SetSources(LONG count, const CCalcEnumSourceInfo* sources,
                                               const KymarInverseScaling* scaling) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the expression text; parsed by the evaluator when one is bound (E_INVALIDARG for a text
  //    it refuses).
  virtual HRESULT STDMETHODCALLTYPE SetExpression(IORVString* expression) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: binds the calculator: the calculation's class object (or null), the output channel, the
  //    host context (the channel list) and the evaluator of the calculation service that
  //    computes the expression (a reference is kept until Unbind).
  virtual HRESULT STDMETHODCALLTYPE Bind(IUnknown* classObject, LONG outputChannel, IUnknown* hostContext,
                                         ICalcEnum* evaluator) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  // 10: the largest and smallest finite output value (after the inverse scaling) over the
  //     absolute samples [start, end) of the recording document `hostDocument` (records one
  //     after the other; an end beyond the recording stops at its end). E_FAIL when no finite
  //     value came out (the out values unchanged). `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE GetRange(IUnknown* hostDocument, LONG start, LONG end, float* maximum,
                                             float* minimum, LONG reserved) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  // 13: lets go of the evaluator and of the output binding (the channel is no longer computed).
  virtual HRESULT STDMETHODCALLTYPE Unbind() noexcept = 0;

 protected:
  ~IKymarChannelCalculator() = default;
};
PL_INTERFACE_ID(IKymarChannelCalculator, "{4021A447-7899-11D4-8110-00A0C9E26433}");

// The face of a calculator that a calculation binds to its output channel (channel list
// slot 9).
struct IKymarCalculatorOutput : IUnknown {
  // 3: the output channel given to IKymarChannelCalculator slot 7 (-1 before that).
  virtual HRESULT STDMETHODCALLTYPE GetOutputChannel(LONG* channel) noexcept = 0;

 protected:
  ~IKymarCalculatorOutput() = default;
};
PL_INTERFACE_ID(IKymarCalculatorOutput, "{4021A446-7899-11D4-8110-00A0C9E26433}");

// A range of the recording in absolute samples (records one after the other), handed to
// ICalculationClass slot 10.
struct IKymarTimeRange : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: the first sample and one past the last.
  virtual HRESULT STDMETHODCALLTYPE GetRange(LONG* start, LONG* end) noexcept = 0;

 protected:
  ~IKymarTimeRange() = default;
};
PL_INTERFACE_ID(IKymarTimeRange, "{EA7BA37E-F50A-426C-87F6-7119773D1D9B}");

// The settings of the host's arithmetic calculation (its settings objects answer this and
// IPersistObject).
struct IKymarFormulaSettings : IUnknown {
  // 3: the formula and the units text of the channel. `reserved` is 0.
  virtual HRESULT STDMETHODCALLTYPE SetFormula(IORVString* expression, IORVString* units, LONG reserved) noexcept = 0;

 protected:
  ~IKymarFormulaSettings() = default;
};
PL_INTERFACE_ID(IKymarFormulaSettings, "{D78C7904-2F6F-4087-8543-8691558E2E22}");

// The host's channel-calculation message: what becomes of the calculation on one channel. Made
// through the class registry (IZELClassRegistry slot 3) for class ZELMakeId(id of
// ZEL_CHANCALC_MESSAGE_GUID, ZEL_CHANCALC_MESSAGE_SUBID); it answers this face and IMessage (its
// message id is that class id).
//   - With a calculation class id and settings it records new settings of a calculation; a
//     module keeps it in the recording's settings store (IKymarSettingsStore) under a key for
//     the channel.
//   - With class id 0 it switches the calculation off: delivered to a recording's host document
//     (IZELMessageRouter::Deliver, as ZELMessageSender sends), the calculation on the channel is
//     taken off (ICalculation::Detach: the channel keeps its samples and is no longer
//     computed). Delivered to a channel without a calculation it is not taken (S_FALSE).
inline constexpr GUID ZEL_CHANCALC_MESSAGE_GUID = pl::guid("{4B0E4BC0-0DBD-11D3-B870-008048C36FE8}");
constexpr WORD ZEL_CHANCALC_MESSAGE_SUBID = 11;

struct IKymarChanCalcMessage : IUnknown {
  // 3: the calculation class id (0: switch the calculation off), the channel and the settings
  //    (null with class id 0; a reference is kept).
  virtual HRESULT STDMETHODCALLTYPE SetContent(LONG classId, LONG channel, IUnknown* settings) noexcept = 0;
  // 4: what slot 3 set (settings with a reference, null when none); -1 for the channel and 0
  //    for the class id before that.
  virtual HRESULT STDMETHODCALLTYPE GetContent(LONG* classId, LONG* channel, IUnknown** settings) noexcept = 0;

 protected:
  ~IKymarChanCalcMessage() = default;
};
PL_INTERFACE_ID(IKymarChanCalcMessage, "{CECF0DF2-7925-488F-A01F-9CEF3DC92878}");
