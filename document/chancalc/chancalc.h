#pragma once
// The module's channel calculation: one per-cycle measurement of the pressure analysis (systolic
// pressure, heart rate, ...) offered as a host calculated channel of class "Pressora".
//
// The calculation computes no samples itself. It builds an expression text for the host's
// calculation engine (BPSettings::ChannelCalcExpr), hands it to the host channel calculator it
// aggregates, and tells the host how the values map to the channel's 16-bit samples: the
// output minimum is the sample -32000, the maximum +32000.
//
//   ChanCalcSettings   which measurement, auto scale, output range, decimal places; persists
//                      itself as one line of text (IPersistObject)
//   ChannelCalcBase    the IChannelCalc object over the aggregated host calculator
//   ChanCalc           the "Pressora" calculation
//   CalcClass<ChanCalc> and its SettingsClass: the two static class objects
//                      (framework/calc/chancalc_class.h), registered by the module
//
// FindChanCalcOnChannel, ChanCalcSettings::ApplyToChannel and ChanCalc::Setup are what the
// document uses to re-set the calculations after an analysis.
#include <cmath>
#include <cstdint>
#include <string>

#include <windows.h>

#include "foundation/orvstring.h"
#include "quellmar/chancalc.h"
#include "quellmar/channels.h"
#include "quellmar/kymartypes.h"
#include "quellmar/recording.h"

class BPSettings;
struct ICalculationClass;

namespace Pressora {

// The class GUID of the channel calculation; class id sub-id 0, settings class sub-id 1.
inline constexpr GUID GUID_ChanCalcClass = pl::guid("{CD055DCD-F991-4AC7-9A17-23528652002F}");
inline constexpr WORD kChanCalcSubId = 0;
inline constexpr WORD kChanCalcSettingsSubId = 1;

// The class id of the calculation: (registry id of GUID_ChanCalcClass << 16) | 0, worked out
// once (0 while the id registry gives none).
DWORD ChanCalcClassId();

// ---------------------------------------------------------------------------------------------
// The settings of one channel calculation.
//
// Text record, one line in the classic locale, fields separated by one tab:
//   1 <tab> type <tab> autoScale(1/0) <tab> minimum <tab> maximum <tab> decimals <tab> 918247 \n
// The numbers are written in the shortest text that reads back to the same double (the
// defaults give "1\t4\t1\t0\t500\t4\t918247\n").
class ChanCalcSettings final : public IPersistObject {
 public:
  static constexpr int32_t kVersion = 1;
  static constexpr int32_t kEndMarker = 918247;
  static constexpr int32_t kDefaultType = 4;  // heart rate
  static constexpr bool kDefaultAutoScale = true;
  static constexpr double kDefaultMinimum = 0.0;
  static constexpr double kDefaultMaximum = 500.0;
  static constexpr int32_t kDefaultDecimals = 4;

  // Defaults; the reference count starts at 0.
  ChanCalcSettings() noexcept = default;
  // Copies the five fields; the copy's count starts at 0.
  ChanCalcSettings(const ChanCalcSettings& other) noexcept;
  ChanCalcSettings& operator=(const ChanCalcSettings& other) noexcept;  // the fields only

  // IUnknown: IUnknown and IPersistObject; otherwise E_NOINTERFACE (null stored).
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;  // deletes at 0
  // IPersistObject
  HRESULT STDMETHODCALLTYPE Load(IZELTextAccessor* source) noexcept override;  // S_OK or E_FAIL
  HRESULT STDMETHODCALLTYPE Save(IZELTextAccessor* target) noexcept override;  // S_OK
  HRESULT STDMETHODCALLTYPE GetClassID(LONG* classId) noexcept override;        // settings class id
  void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept override;

  void SetDefaults() noexcept;
  // The text record (see above).
  ORV::String ToText() const;
  // Resets to the defaults, then reads a text record: S_OK when it ends with the end marker,
  // else E_FAIL (the fields read before the fault are kept). `error`, when given, receives why
  // a record was refused (empty on success).
  HRESULT FromText(const wchar_t* text, std::wstring* error = nullptr) noexcept;

  // This module's settings behind a host object (an IPersistObject that is a ChanCalcSettings),
  // without a reference; null for anything else (another class's settings, null).
  static ChanCalcSettings* FromUnknown(IUnknown* object) noexcept;

  // Records these settings as the new settings of the calculation on `channel` in the host
  // document's settings store (IKymarDocument slot 21): the host's channel-calculation
  // message object (class GetChanCalcSwitchOffObjectId's id, given the calculation class id,
  // the channel and a copy of the settings) under a key for the channel, and the settings copy
  // under a key for the class id and the channel. `hostDocument` is the recording document (or
  // any face that answers IKymarDocument). An HRESULT of the first step that failed.
  HRESULT ApplyToChannel(LONG channel, IUnknown* hostDocument) const noexcept;

  // Fields.
  int32_t measurementType = kDefaultType;
  bool autoScale = kDefaultAutoScale;
  double outputMinimum = kDefaultMinimum;
  double outputMaximum = kDefaultMaximum;
  int32_t decimalPlaces = kDefaultDecimals;

  // A heap object goes through its last Release; a value (embedded, on the stack) with its
  // owner.
  ~ChanCalcSettings() = default;

 private:
  LONG refs_ = 0;
};

// The units text of a measurement: the source channel's units text in `record` (falling back
// to the recording's), replaced or extended as the measurement type asks ("BPM", "s",
// source + "/s", ...); "?" for a type outside both lists.
void GetMeasurementUnits(IKymarDataDocument* data, LONG sourceChannel, bool arterial, int32_t type, ORV::String& out,
                         LONG record);

// True when the measurement type is in the source channel's pressure units or derived from
// them (its output scales with the source's display scale).
bool IsPressureDerived(bool arterial, int32_t type) noexcept;

// The counterpart of a measurement type when the document switches to the other pressure type
// (`toArterial`: the new type is arterial); -1 when it has none.
int32_t RemapMeasurementType(int32_t type, bool toArterial) noexcept;

// The output scaling for an output range: min at -32000, max at +32000, with the clamping of
// the limits to +-1e24; a range of zero width (min equal to max) gets the scale of a range of
// one unit around the value, so that the scale stays finite and the value shows at sample 0.
KymarOutputScaling MakeOutputScaling(double minimum, double maximum, int32_t decimalPlaces) noexcept;

// ---------------------------------------------------------------------------------------------
// The base of the module's channel calculations: IChannelCalc over an aggregated host channel
// calculator, which answers the interfaces the calculation does not know (ICalculation among
// them).
class ChannelCalcBase : public IChannelCalc {
 public:
  // `classObject` made it (no reference), `hostContext` the channel list of the recording (no
  // reference, not null), `channel` the output channel.
  ChannelCalcBase(ICalculationClass* classObject, IUnknown* hostContext, KymarChannelRef channel) noexcept;

  // IUnknown: IUnknown and IChannelCalc are the object; other ids go to the calculator.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;  // destroys at 0
  void STDMETHODCALLTYPE Destroy(BOOL freeMemory) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return S_OK; }

  // Fields (in order).
  LONG refs = 1;
  IUnknown* calculatorInner = nullptr;             // the calculator's non-delegating unknown
  IKymarChannelCalculator* calculator = nullptr;   // no reference (aggregation)
  IKymarDataDocument* dataDocument = nullptr;      // no reference
  IKymarRecordData* recordData = nullptr;          // no reference
  IKymarChannelList* hostContext = nullptr;        // no reference
  ICalculationClass* classObject = nullptr;        // no reference
  LONG outputChannel = -1;
  KymarOutputScaling scaling{1.0, 0.0, HUGE_VALF, -HUGE_VALF, 2, 1, 0};
  IUnknown* units = nullptr;                       // counted
  DWORD calcServiceId = 0;

 protected:
  virtual ~ChannelCalcBase();
};

// The "Pressora" channel calculation.
class ChanCalc final : public ChannelCalcBase {
 public:
  using Settings = ChanCalcSettings;  // what the settings class creates

  ChanCalc(ICalculationClass* classObject, IUnknown* hostContext, KymarChannelRef channel) noexcept;

  // IChannelCalc
  HRESULT STDMETHODCALLTYPE PrepareRecord(LONG record, LONG reserved, IUnknown** units, CalcScaling* sampling,
                                          LONG* length, DWORD* flags) noexcept override;
  // Copies the settings (a ChanCalcSettings, else E_INVALIDARG and nothing changes), sets the
  // calculation up and binds its output; with `createEvaluator` it first binds the calculator
  // to a new evaluator of the host's calculation service. The output binding's answer.
  HRESULT STDMETHODCALLTYPE Setup(IUnknown* settings, BOOL createEvaluator) noexcept override;
  // Copies the settings (a ChanCalcSettings, else E_INVALIDARG).
  HRESULT STDMETHODCALLTYPE SetSettings(LONG reserved, IUnknown* settings) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSettings(IUnknown** settings) noexcept override;
  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValue(LONG reserved, LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTitle(LONG reserved, IORVString** title) noexcept override;

  // ICalculationClass slot 10 of the calculation class: refuses a channel that the pressure
  // (or ECG) source depends on (message 2501, S_FALSE), runs the settings dialog on a copy of
  // the settings (S_FALSE when cancelled), tells the host document the new output range and,
  // with auto scale, computes the range from the data; S_OK with the new settings.
  static HRESULT EditSettings(HWND parent, IUnknown* hostApplication, IUnknown* hostDocument, IUnknown* timeRange,
                              LONG channel, IUnknown* currentSettings, IUnknown** newSettings) noexcept;

  // The document's analysis settings (defaults when it has no coordinator).
  BPSettings DocumentSettings() const;

  ChanCalcSettings settings;  // embedded; its count is not used
  ORV::String unitsText;

 private:
  ~ChanCalc() override = default;
};

// True when channel `a` cannot feed a calculation on channel `b`: a equals b, or a is computed
// from b (directly or through other channels).
bool ChannelDependsOn(IKymarChannelList* channels, LONG a, LONG b);

// Whether calculations of a document with analysis settings `s` take the ECG as their second
// input: EDP from ECG on, a ventricular analysis, and the ECG channel holding data in at least
// one record of `records`. The document's run-time ECG flag only tells whether the record it
// measured last had ECG data (and stays clear until it measures one), so a calculation, which
// covers every record, looks at the recording itself.
bool CalcUsesEcg(const BPSettings& s, IKymarRecordData* records);

// The output range of a calculation with `settings` over the absolute samples [start, end) of
// the recording: a temporary calculation on `channel` computes the expression over the sources
// and the calculator answers the largest and smallest value.
HRESULT ComputeChannelCalcRange(LONG sourceCount, const CCalcEnumSourceInfo* sources, ICalculationClass* classObject,
                                DWORD serviceId, const ChanCalcSettings& settings, const ORV::String& expression,
                                IUnknown* hostDocument, LONG channel, LONG start, LONG end, float* maximum,
                                float* minimum);

// The calculation class object (a static object: no reference is counted).
ICalculationClass* ChanCalcClassObject() noexcept;

// Runs the channel-calculation dialog (dialogs/chancalc_dialog) on `settings` for the recording
// document `hostDocument` with `documentSettings`: true when the user confirmed (the settings
// then hold the new values); a cancelled dialog leaves them as they were.
bool RunChanCalcDialog(HWND parent, ChanCalcSettings& settings, const BPSettings& documentSettings,
                       IUnknown* hostDocument);

// Looks up the module's calculation on `channel` of the recording document `hostDocument`:
// true when the channel carries a "Pressora" calculation; *calc then holds its IChannelCalc
// with one reference (what *calc held before is released). False leaves *calc unchanged.
bool FindChanCalcOnChannel(LONG channel, IChannelCalc** calc, IUnknown* hostDocument);

}  // namespace Pressora
