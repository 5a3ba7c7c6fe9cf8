// The "Pressora" channel calculation: its base over the aggregated host calculator, the set-up
// that hands the host the expression, sources and scaling, the per-record units, and the
// operations the document uses on existing calculations.
#include "document/chancalc/chancalc.h"

#include <cfloat>
#include <cmath>
#include <limits>
#include <new>
#include <vector>

#include "analysis/coord/bpcoordinator.h"
#include "analysis/settings/bpsettings.h"
#include "foundation/bitset/bitset.h"
#include "foundation/resstring.h"
#include "foundation/streams.h"
#include "framework/com/handout.h"
#include "framework/com/object_root.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"

namespace Pressora {

namespace {

constexpr UINT kTitleFormatId = 2200;  // "Pressora, %1"

// The record of the calculator's output binding and of a calculation's sources.
constexpr DWORD kOutputKind = KYMAR_CALC_OUTPUT_CHANNEL;

// Returns a counted pointer that the caller must release or give to a COMPtr. A null object and a
// refused interface both give null, so callers need just one test.
template <class I>
I* QueryFace(IUnknown* object) noexcept {
  if (!object) return nullptr;
  void* face = nullptr;
  if (FAILED(object->QueryInterface(iid_of<I>::value, &face))) return nullptr;
  return static_cast<I*>(face);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Measurement types

void GetMeasurementUnits(IKymarDataDocument* data, LONG sourceChannel, bool arterial, int32_t type, ORV::String& out,
                         LONG record) {
  // Without a data document the source text stays empty, and the types built on it get an empty
  // text or the bare suffix.
  ORV::String source;
  if (data) GetPropertyStringWithFallback(data, sourceChannel, record, false, source);
  // Works on a copy, so the source text itself stays without the suffix. With a source in mmHg,
  // type 5 of the ventricular set gives "mmHg/s" and type 12 gives "mmHg.s".
  auto with = [&](const WCHAR* suffix) {
    ORV::String s = source;
    s.AppendText(suffix);
    return s;
  };
  if (arterial) {
    switch (type) {
      case 0: case 1: case 2: case 3: case 9: case 10: out = source; return;
      case 4: out = L"BPM"; return;
      case 5: case 6: case 7: case 8: out = L"s"; return;
      case 11: out = L" "; return;
      default: out = L"?"; return;
    }
  }
  switch (type) {
    case 0: case 1: case 2: case 3: case 7: out = source; return;
    case 4: out = L"BPM"; return;
    case 5: case 6: case 14: out = with(L"/s"); return;
    case 8: case 9: case 10: case 11: out = L"s"; return;
    case 12: out = with(L".s"); return;
    case 13: out = L"1/s"; return;
    case 16: out = L" "; return;
    default: out = L"?"; return;
  }
}

// Must name the same types for which GetMeasurementUnits builds on the source's units.
// PrepareRecord multiplies the scale by the unit factor for these alone; a type listed in one
// place but not the other would show numbers that do not fit its unit text.
bool IsPressureDerived(bool arterial, int32_t type) noexcept {
  if (arterial) return (type >= 0 && type <= 3) || type == 9 || type == 10;
  return (type >= 0 && type <= 3) || type == 5 || type == 6 || type == 7 || type == 12 || type == 14;
}

// Types 0 to 4 mean the same in both sets and pass through. The two switches are inverses:
// ventricular 10 becomes arterial 8, and arterial 8 becomes ventricular 10 again. The result -1
// means the other set has no counterpart, as for ventricular 11 or arterial 7, so callers must
// test for it before using the result as a type.
int32_t RemapMeasurementType(int32_t type, bool toArterial) noexcept {
  if (type >= 0 && type <= 4) return type;
  if (toArterial) {
    switch (type) {
      case 8: return 5;
      case 9: return 6;
      case 10: return 8;
      case 15: return 12;
      case 16: return 11;
      default: return -1;
    }
  }
  switch (type) {
    case 5: return 8;
    case 6: return 9;
    case 8: return 10;
    case 11: return 16;
    case 12: return 15;
    default: return -1;
  }
}

// Spreads the output range over the samples -32000 to 32000, where value = scale * (sample +
// offset). For 0 to 200 the scale is 200 / 64000 = 0.003125 and the offset 32000, so sample -32000
// shows 0, sample 0 shows 100 and sample 32000 shows 200.
KymarOutputScaling MakeOutputScaling(double minimum, double maximum, int32_t decimalPlaces) noexcept {
  // Limits both ends to a magnitude of 1e24, so that their difference still fits a float. NaN is
  // tested first because it fails both comparisons; it counts as 1e24.
  auto clamp = [](double v) {
    if (std::isnan(v)) return 1e24f;
    if (v > 1e24) return 1e24f;
    if (v < -1e24) return -1e24f;
    return static_cast<float>(v);
  };
  float lo = clamp(minimum);
  float hi = clamp(maximum);
  if (lo == hi) {
    // A range of zero width (auto scale over a constant measurement): the range is widened
    // around the value by its own size (by 1 around 0), so that the scale stays finite and the
    // value shows at the sample 0.
    const float d = lo != 0.0f ? std::fabs(lo) : 1.0f;
    // Keeps the value before lo is overwritten, since hi needs it too. A constant 120 gives 0 to
    // 240, and a constant -5 gives -10 to 0.
    const float v = lo;
    lo = v - d;
    hi = v + d;
  }
  float r = hi - lo;
  if (!std::isfinite(r)) r = FLT_MAX;
  KymarOutputScaling s{};
  s.scale = static_cast<double>(r) / 64000.0;
  if (!std::isfinite(s.scale)) s.scale = 3.4028234663852886e38;
  s.offset = 32000.0 + 64000.0 * static_cast<double>(lo) / static_cast<double>(r);
  s.upper = std::numeric_limits<float>::infinity();
  s.lower = -std::numeric_limits<float>::infinity();
  s.decimals = decimalPlaces;
  s.reserved1 = 1;
  s.reserved2 = 0;
  return s;
}

// ---------------------------------------------------------------------------------------------
// ChannelCalcBase

ChannelCalcBase::ChannelCalcBase(ICalculationClass* cls, IUnknown* context, KymarChannelRef channel) noexcept
    : classObject(cls), outputChannel(KymarChannelRefIndex(channel)) {
  // Construction cannot report failure. Each step that fails leaves its pointers unset, and the
  // methods test them: Setup, for instance, refuses to run without a calculator or host context.
  if (!context) return;
  // The host context is the channel list; it outlives the calculation.
  if (IKymarChannelList* list = QueryFace<IKymarChannelList>(context)) {
    hostContext = list;
    list->Release();
  }
  if (!hostContext) return;
  // The data document and its record interface are kept as uncounted pointers, like the channel
  // list. The destructor therefore releases just the inner calculator and the units.
  IKymarDataDocument* data = nullptr;
  if (SUCCEEDED(hostContext->GetChannelDocument(outputChannel, &data)) && data) {
    dataDocument = data;
    if (IKymarRecordData* records = QueryFace<IKymarRecordData>(data)) {
      recordData = records;
      records->Release();
    }
    data->Release();
  }
  // The aggregated calculator; its faces count on this object, so the reference its query
  // took is given back at once.
  IUnknown* inner = nullptr;
  // Passes this object as the outer one of the aggregate. What comes back is the calculator's own
  // inner unknown, which is held counted and through which QueryInterface reaches the calculator's
  // other interfaces.
  if (SUCCEEDED(hostContext->CreateCalculator(static_cast<IChannelCalc*>(this), &inner)) && inner) {
    calculatorInner = inner;
    void* face = nullptr;
    if (SUCCEEDED(inner->QueryInterface(iid_of<IKymarChannelCalculator>::value, &face)) && face) {
      calculator = static_cast<IKymarChannelCalculator*>(face);
      Release();
    }
  }
}

ChannelCalcBase::~ChannelCalcBase() {
  // A count that cannot reach 0 again while the held objects go.
  refs = 0x40000000;
  // Cleared without a release, because the constructor already gave back the reference behind it.
  // It goes before the inner object, which is what keeps the calculator alive.
  calculator = nullptr;
  if (IUnknown* inner = calculatorInner) {
    calculatorInner = nullptr;
    inner->Release();
  }
  if (IUnknown* u = units) {
    units = nullptr;
    u->Release();
  }
}

HRESULT ChannelCalcBase::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // IUnknown must be answered here and not by the calculator, so that the whole aggregate has one
  // identity. Other interfaces go to the inner unknown, whose faces count on this object.
  if (iid == IID_IUnknown || iid == iid_of<IChannelCalc>::value) {
    *out = static_cast<IChannelCalc*>(this);
    AddRef();
    return S_OK;
  }
  if (!calculatorInner) return E_NOINTERFACE;
  HRESULT hr = calculatorInner->QueryInterface(iid, out);
  if (FAILED(hr)) *out = nullptr;
  return hr;
}

ULONG ChannelCalcBase::AddRef() noexcept {
  // The count is a plain LONG reached through atomic_ref, and fetch_add returns the value before
  // the change, hence the + 1 for the new count.
  return static_cast<ULONG>(std::atomic_ref<LONG>(refs).fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG ChannelCalcBase::Release() noexcept {
  ULONG n = static_cast<ULONG>(std::atomic_ref<LONG>(refs).fetch_sub(1, std::memory_order_acq_rel) - 1);
  if (n == 0) Destroy(TRUE);
  return n;
}

// With FALSE only the destructor runs and the memory stays with whoever provided it. Release
// passes TRUE, so an object whose last reference goes through Release must come from new.
void ChannelCalcBase::Destroy(BOOL freeMemory) noexcept {
  if (freeMemory)
    delete this;
  else
    this->~ChannelCalcBase();
}

// ---------------------------------------------------------------------------------------------
// ChanCalc

ChanCalc::ChanCalc(ICalculationClass* cls, IUnknown* context, KymarChannelRef channel) noexcept
    : ChannelCalcBase(cls, context, channel) {}

// Returns a copy, so callers can set fields such as ecgValid or currentRecord for their own use
// without changing the document's settings. Without a document or coordinator the defaults stand.
BPSettings ChanCalc::DocumentSettings() const {
  BPSettings s;
  s.SetDefaults();
  if (dataDocument)
    if (BPEnums::BPCoordinator* coordinator = BPEnums::GetBPCoordinator(dataDocument)) s = coordinator->settings;
  return s;
}

// Only stores a copy. The calculator's expression, sources and scaling stay as they were until
// Setup runs, while GetTitle and PrepareRecord read the stored settings on their next call.
HRESULT ChanCalc::SetSettings(LONG, IUnknown* object) noexcept {
  if (!object) return E_POINTER;
  ChanCalcSettings* given = ChanCalcSettings::FromUnknown(object);
  if (!given) return E_INVALIDARG;
  settings = *given;
  return S_OK;
}

HRESULT ChanCalc::GetSettings(IUnknown** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto* copy = new (std::nothrow) ChanCalcSettings(settings);
  if (!copy) return E_OUTOFMEMORY;
  // This reference belongs to the caller, who gets a separate copy: changing it does not affect
  // the calculation until it is passed back in.
  copy->AddRef();
  *out = static_cast<IPersistObject*>(copy);
  return S_OK;
}

HRESULT ChanCalc::GetFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = KYMAR_CALC_FLAGS_CHANNEL;
  return S_OK;
}

HRESULT ChanCalc::GetValue(LONG, LONG* value) noexcept {
  if (value) *value = 0;
  return E_NOTIMPL;
}

HRESULT ChanCalc::GetTitle(LONG, IORVString** title) noexcept {
  if (!title) return E_POINTER;
  *title = nullptr;
  try {
    // The format is loaded once and kept for the life of the process. If loading throws, the
    // static stays uninitialized and the next call tries again.
    static const ORV::String* const format =
        new ORV::String(ORV::LoadResString(AnalysisModuleInstance(), kTitleFormatId, true));
    ORV::String name(L"?");
    if (dataDocument) name = DocumentSettings().GetMeasurementName(settings.measurementType);
    ORV::OFormatStringStream text(*format);
    text << name.c_str();
    return ORV::HandOutString(text.str(), title);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ECG counts only for ventricular pressure with the option on and a channel chosen. A single
// record with data on that channel is enough, since one source list and one expression serve all
// records. The search stops at the first hit.
bool CalcUsesEcg(const BPSettings& s, IKymarRecordData* records) {
  if (!s.edpFromEcg || s.pressureType != 0 || !records || s.ecgChannel < 0) return false;
  LONG count = 0;
  if (FAILED(records->GetRecordCount(0, &count))) return false;
  for (LONG r = 0; r < count; ++r) {
    ORV::COMPtr<IUnknown> data;
    records->GetChannelData(KYMAR_CHANNEL_DATA, r, s.ecgChannel, data.Out());
    if (data) return true;
  }
  return false;
}

// Order matters here: the type is brought into range before the units, title and expression depend
// on it, the evaluator is bound before sources and expression go to the calculator, and the output
// is bound to the host last. With createEvaluator false the existing binding is kept and the rest
// is renewed.
HRESULT ChanCalc::Setup(IUnknown* object, BOOL createEvaluator) noexcept {
  if (!object) return E_POINTER;
  ChanCalcSettings* given = ChanCalcSettings::FromUnknown(object);
  if (!given) return E_INVALIDARG;
  if (!calculator || !hostContext) return E_FAIL;
  try {
    settings = *given;
    BPSettings doc = DocumentSettings();
    // The ECG input (in the source list and in the expression) follows the recording, not the
    // document's run-time flag: that flag says only whether the record the document measured last
    // had ECG data, and it is still unset when the host sets calculations up right after an
    // analysis; a calculation covers every record, so with the flag it would measure EDP without
    // the ECG and disagree with the document's own measurement.
    doc.ecgValid = CalcUsesEcg(doc, recordData);
    const bool arterial = doc.pressureType != 0;
    const int32_t last = arterial ? BPSettings::kArterialTypeCount - 1 : BPSettings::kVentricularTypeCount - 1;
    // A type kept from the longer measurement list may not exist for the current pressure type, so
    // it falls back to type 0. The correction is stored, so later calls see it too.
    if (settings.measurementType > last) settings.measurementType = 0;
    // Units of record 0 serve as a start; PrepareRecord reads them again for each record it is
    // given.
    GetMeasurementUnits(dataDocument, doc.sourceChannel, arterial, settings.measurementType, unitsText, 0);

    if (createEvaluator) {
      calcServiceId = BPEnums::GetCalcServiceId();
      IZELClassRegistry* registry = GetClassRegistry();
      if (!registry) return E_FAIL;
      ORV::COMPtr<ICalcEnumClass2> service;
      HRESULT hr = registry->GetService(calcServiceId, iid_of<ICalcEnumClass2>::value, service.OutVoid());
      if (FAILED(hr) || !service) return FAILED(hr) ? hr : E_NOINTERFACE;
      ORV::COMPtr<ICalcEnum> evaluator;
      hr = service->CreateEnum(dataDocument, evaluator.Out());
      if (FAILED(hr) || !evaluator) return FAILED(hr) ? hr : E_FAIL;
      hr = calculator->Bind(static_cast<ICalculationClass*>(classObject), outputChannel, hostContext, evaluator.Get());
      if (FAILED(hr)) return hr;
    }

    scaling = MakeOutputScaling(settings.outputMinimum, settings.outputMaximum, settings.decimalPlaces);

    std::vector<CCalcEnumSourceInfo> sources;
    sources.push_back({doc.sourceChannel, KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL});
    // Must agree with the expression built below from the same doc, or the expression and the
    // source list would differ on whether there is an ECG input.
    if (doc.edpFromEcg && doc.ecgValid && !arterial)
      sources.push_back({doc.ecgChannel, KYMAR_CALC_SOURCE_VALUES, KYMAR_CALC_SOURCE_ALL});
    // The reverse of the output scaling, from value to sample: add the second number, then
    // multiply by the first. For 0 to 200 these are -100 and 320, so 200 becomes (200 - 100) * 320
    // = 32000.
    const KymarInverseScaling inverse{1.0 / scaling.scale, -(scaling.scale * scaling.offset)};
    calculator->SetSources(static_cast<LONG>(sources.size()), sources.data(), &inverse);

    ORV::String expression = doc.ChannelCalcExpr(settings.measurementType);
    calculator->SetExpression(expression.Rep());

    ORV::COMPtr<IKymarCalculatorOutput> output;
    if (calculatorInner)
      calculatorInner->QueryInterface(iid_of<IKymarCalculatorOutput>::value, output.OutVoid());
    return hostContext->BindCalcOutput(outputChannel, kOutputKind, output.Get());
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT ChanCalc::PrepareRecord(LONG record, LONG, IUnknown** unitsOut, CalcScaling* sampling, LONG* length,
                                DWORD* flags) noexcept {
  if (unitsOut) *unitsOut = nullptr;
  try {
    // A copy, because the unit factor below must not build up from record to record. With a scale
    // of 0.003125 and a factor of 10, each record gets 0.03125. The offset counts in samples and
    // needs no change.
    KymarOutputScaling recordScaling = scaling;
    if (dataDocument) {
      BPSettings doc = DocumentSettings();
      const bool arterial = doc.pressureType != 0;
      GetMeasurementUnits(dataDocument, doc.sourceChannel, arterial, settings.measurementType, unitsText, record);
      // Set before ReadChannelInfo, which is given no record number of its own.
      doc.currentRecord = record;
      doc.ReadChannelInfo(dataDocument);
      // Pressure measurements show in the source's display units for this record.
      if (IsPressureDerived(arterial, settings.measurementType)) recordScaling.scale *= doc.unitScale;
    }
    if (hostContext) {
      IUnknown* made = nullptr;
      if (SUCCEEDED(hostContext->CreateCalcUnits(&recordScaling, unitsText.Rep(), 0, 0, &made))) {
        // The new units go into the member before the old ones are released, so the member never
        // points to a released object.
        IUnknown* old = units;
        units = made;
        if (old) old->Release();
      }
    }
    if (unitsOut && units) {
      // The caller gets its own reference; the member keeps the other until the next record's
      // units replace it or the calculation is destroyed.
      units->AddRef();
      *unitsOut = units;
    }
    if (sampling) *sampling = CalcScaling{1, 1, 0.0};
    // The length is that of channel 0 in this record, or 0 when the recording's data interface
    // could not be had.
    if (length) {
      *length = 0;
      if (recordData) recordData->GetRecordLength(0, record, length);
    }
    if (flags) *flags = 0;
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---------------------------------------------------------------------------------------------
// Operations on the host's calculations

bool ChannelDependsOn(IKymarChannelList* channels, LONG a, LONG b) {
  // A channel counts as depending on itself, even without a channel list. Otherwise the answer is
  // whether a is in the set the host reports for b, and a failed query counts as no dependency.
  if (a == b) return true;
  if (!channels) return false;
  IORVBitset* users = nullptr;
  if (FAILED(channels->GetDependencies(0, KymarMakeChannelRef(b), 0xFFFF, &users, nullptr)) || !users) return false;
  ORV::Bitset set(users);
  users->Release();
  return set.Test(a);
}

// Finds the extremes of an expression between two positions with a temporary calculation. Setup is
// not called on it, so the evaluator, expression and sources are passed to the calculator here.
HRESULT ComputeChannelCalcRange(LONG sourceCount, const CCalcEnumSourceInfo* sources, ICalculationClass* classObject,
                                DWORD serviceId, const ChanCalcSettings& settings, const ORV::String& expression,
                                IUnknown* hostDocument, LONG channel, LONG start, LONG end, float* maximum,
                                float* minimum) {
  if (!classObject || !hostDocument || !maximum || !minimum) return E_POINTER;
  ORV::COMPtr<IKymarDocument> doc(QueryFace<IKymarDocument>(hostDocument));
  if (!doc) return E_NOINTERFACE;
  ORV::COMPtr<IKymarDataDocument> data;
  HRESULT hr = doc->GetDataDocument(data.Out());
  if (FAILED(hr) || !data) return FAILED(hr) ? hr : E_FAIL;
  ORV::COMPtr<IKymarChannelList> channels(QueryFace<IKymarChannelList>(data.Get()));
  if (!channels) return E_NOINTERFACE;

  // Declared after data and channels so that it is released before them: a ChanCalc holds both
  // without counting them.
  ORV::COMPtr<ICalculation> calc;
  hr = classObject->CreateCalculation(KymarMakeChannelRef(channel), channels.Get(), calc.Out());
  if (FAILED(hr) || !calc) return FAILED(hr) ? hr : E_FAIL;
  ORV::COMPtr<IChannelCalc> channelCalc(QueryFace<IChannelCalc>(calc.Get()));
  ORV::COMPtr<IKymarChannelCalculator> calculator(QueryFace<IKymarChannelCalculator>(calc.Get()));
  if (!channelCalc || !calculator) return E_NOINTERFACE;
  // The settings go in as a copy the calculation reads.
  ORV::COMPtr<ChanCalcSettings> copy(new ChanCalcSettings(settings));
  copy->AddRef();
  channelCalc->SetSettings(0, static_cast<IPersistObject*>(copy.Get()));

  IZELClassRegistry* registry = GetClassRegistry();
  if (!registry) return E_FAIL;
  ORV::COMPtr<ICalcEnumClass2> service;
  hr = registry->GetService(serviceId, iid_of<ICalcEnumClass2>::value, service.OutVoid());
  if (FAILED(hr) || !service) return E_FAIL;
  ORV::COMPtr<ICalcEnum> evaluator;
  hr = service->CreateEnum(data.Get(), evaluator.Out());
  if (FAILED(hr) || !evaluator) return FAILED(hr) ? hr : E_FAIL;
  hr = calculator->Bind(nullptr, channel, channels.Get(), evaluator.Get());
  if (SUCCEEDED(hr)) hr = calculator->SetExpression(expression.Rep());
  // No inverse scaling is passed, unlike in Setup, where the output has to fit the sample range.
  if (SUCCEEDED(hr)) hr = calculator->SetSources(sourceCount, sources, nullptr);
  if (SUCCEEDED(hr)) hr = calculator->GetRange(hostDocument, start, end, maximum, minimum, 0);
  // Runs after a failed step too, and before the evaluator's pointer goes out of scope. Its own
  // result is not looked at, so hr still tells which of the chained steps failed first.
  calculator->Unbind();
  return hr;
}

// On entry *calc must be null or a counted pointer. It is released and replaced only on success;
// on every failure it stays untouched. The caller owns the reference it then holds.
bool FindChanCalcOnChannel(LONG channel, IChannelCalc** calc, IUnknown* hostDocument) {
  if (!calc || !hostDocument) return false;
  ORV::COMPtr<IKymarDataDocument> data(QueryFace<IKymarDataDocument>(hostDocument));
  if (!data) return false;
  ORV::COMPtr<IKymarChannelList> channels(QueryFace<IKymarChannelList>(data.Get()));
  if (!channels) return false;
  ORV::COMPtr<IKymarChannel> object;
  if (FAILED(channels->GetChannel(KymarMakeChannelRef(channel), object.Out())) || !object) return false;
  ORV::COMPtr<ICalculation> calculation(QueryFace<ICalculation>(object.Get()));
  if (!calculation) return false;
  LONG classId = 0;
  if (FAILED(calculation->GetClassId(&classId))) return false;
  // An id of 0 is never accepted as a match, so a calculation reporting class 0 is not taken for
  // this module's own.
  const DWORD own = ChanCalcClassId();
  if (own == 0 || static_cast<DWORD>(classId) != own) return false;
  IChannelCalc* found = QueryFace<IChannelCalc>(object.Get());
  if (!found) return false;
  if (IChannelCalc* old = *calc) old->Release();
  *calc = found;
  return true;
}

}  // namespace Pressora
