/*
 * Turns a formula text into a running channel calculation. InstallHostCalculations registers two
 * class objects as framework services: one creates calculations, the other the settings objects
 * that carry formula and units as text. CreateCalculation builds a FormulaCalc and runs Init,
 * which joins it to a host calculator; this must succeed before the other calls, since they use
 * list_ and calculator_ unchecked. Setup then copies the settings, binds an evaluator where
 * needed, hands over the expression and connects the calculator's output to the channel.
 */
#include "chancalc/formula.h"

#include <limits>

#include "chancalc/calculator.h"
#include "chancalc/definitions.h"
#include "engine/calc_service.h"
#include "engine/evaluator.h"
#include "framework_object.h"

namespace quellmar::chancalc {

namespace {

constexpr wchar_t kName[] = L"Formula";
constexpr wchar_t kSettingsName[] = L"FormulaSettings";
constexpr wchar_t kDescription[] = L"A channel computed from a formula over the time and other channels";

// The string already in *out is freed before the new one is stored, so the caller must pass null
// or a BSTR it owns, not an uninitialised variable.
HRESULT HandOutBstr(const wchar_t* text, BSTR* out) {
  if (!out) return E_POINTER;
  SysFreeString(*out);
  *out = SysAllocString(text);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT HandOutString(std::wstring_view text, IORVString** out) {
  if (!out) return E_POINTER;
  try {
    *out = NewHostString(text);
  } catch (...) {
    *out = nullptr;
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The arithmetic calculation on one channel. It aggregates the host calculator, which answers
// ICalculation, IKymarChannelCalculator and IKymarCalculatorOutput for it.
class FormulaCalc final : public IChannelCalc, public Tracked {
 public:
  FormulaCalc(Framework* framework, IUnknown* classObject, LONG channel, IUnknown* hostContext)
      : Tracked("FormulaCalculation"), framework_(framework), class_object_(classObject), channel_(channel),
        host_context_(hostContext) {}

  // Makes the aggregated calculator; false when the host context offers none.
  bool Init() {
    auto list = QueryAs<IKymarChannelList>(host_context_);
    if (!list) return false;
    // `list` gives up its reference when Init returns, so list_ is valid just as long as the host
    // context is kept alive elsewhere.
    list_ = list.get();  // borrowed, as the host context is
    // This object is passed as the outer unknown, and inner_ receives the calculator's own one.
    // Passing the interface that QueryInterface returns for IID_IUnknown keeps one COM identity
    // for the pair.
    if (FAILED(list_->CreateCalculator(static_cast<IChannelCalc*>(this), inner_.Out())) || !inner_) return false;
    calculator_ = HostCalculator::From(inner_.get());
    return calculator_ != nullptr;
  }

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown must be answered here and not by the calculator, or the aggregate would show two
    // identities. The remaining ids go to the inner unknown; with no inner_, before Init or after
    // Dispose, they end in E_NOINTERFACE.
    if (iid == IID_IUnknown || iid == iid_of<IChannelCalc>::value) {
      AddRef();
      *out = static_cast<IChannelCalc*>(this);
      return S_OK;
    }
    return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefTracked(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseTracked(); }

  // Each output is optional and gets a default first. The length stays 0 if the document offers no
  // IKymarRecordData, and that is no error; what can fail this call is the creation of the units
  // object.
  HRESULT STDMETHODCALLTYPE PrepareRecord(LONG record, LONG, IUnknown** units, CalcScaling* sampling, LONG* length,
                                          DWORD* flags) noexcept override {
    if (units) *units = nullptr;
    if (sampling) *sampling = CalcScaling{1, 1, 0.0};
    if (flags) *flags = 0;
    if (length) {
      *length = 0;
      if (auto data = DataDocument().As<IKymarRecordData>()) data->GetRecordLength(0, record, length);
    }
    if (units) {
      // The values are stored as computed: one raw step is one unit.
      const KymarOutputScaling scaling{1.0, 0.0, std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(), 6, 1, 0};
      try {
        return list_->CreateCalcUnits(&scaling, HostString(units_).get(), 0, 0, units);
      } catch (...) {
        return E_OUTOFMEMORY;
      }
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE Setup(IUnknown* settings, BOOL createEvaluator) noexcept override {
    try {
      return SetUp(settings, createEvaluator);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  // The order matters. Settings are checked first, so a wrong object leaves the calculator and the
  // channel output as they were; the output is bound last, so a refused expression returns before
  // that. After such a refusal formula_ and units_ already hold the new texts.
  HRESULT SetUp(IUnknown* settings, BOOL createEvaluator) {
    HRESULT hr = SetSettings(0, settings);
    if (FAILED(hr)) return hr;
    // With createEvaluator false and a calculator that is ready, the present binding is kept and
    // the expression alone is replaced. A calculator that is not ready gets an evaluator even if
    // the caller did not ask for one.
    if (createEvaluator || !calculator_->ready()) {
      auto service = engine::FindCalcService(*framework_);
      if (!service) return E_FAIL;
      auto evaluator = service->NewEvaluator(DataDocument().get());
      hr = calculator_->Bind(class_object_, channel_, host_context_, evaluator.get());
      if (FAILED(hr)) return hr;
    }
    calculator_->SetSources(0, nullptr, nullptr);
    hr = calculator_->SetExpression(HostString(formula_).get());
    if (FAILED(hr)) return hr;
    return list_->BindCalcOutput(channel_, KYMAR_CALC_OUTPUT_CHANNEL, static_cast<IKymarCalculatorOutput*>(calculator_));
  }

  // The texts are copied, so later changes to the settings object have no effect here until it is
  // passed in again. From gives null both for a null pointer and for an object of another kind,
  // hence the two error codes.
  HRESULT STDMETHODCALLTYPE SetSettings(LONG, IUnknown* settings) noexcept override {
    auto* s = FormulaSettings::From(settings);
    if (!s) return settings ? E_INVALIDARG : E_POINTER;
    try {
      formula_ = s->formula();
      units_ = s->units();
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  // Hands out a new settings object filled with copies, so a caller may change it without touching
  // this calculation. The reference from its creation passes to the caller, who must release it.
  HRESULT STDMETHODCALLTYPE GetSettings(IUnknown** settings) noexcept override {
    if (!settings) return E_POINTER;
    *settings = nullptr;
    try {
      auto* s = new FormulaSettings(framework_);
      *settings = static_cast<IPersistObject*>(s);
      s->Set(formula_, units_);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
    return S_OK;
  }

  HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept override {
    if (!flags) return E_POINTER;
    *flags = KYMAR_CALC_FLAGS_CHANNEL;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetValue(LONG, LONG* value) noexcept override {
    if (value) *value = 0;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE GetTitle(LONG, IORVString** title) noexcept override { return HandOutString(formula_, title); }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return S_OK; }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}

  std::string Describe() const override { return "FormulaCalculation \"" + Narrow(formula_) + "\""; }

 protected:
  // calculator_ points into the object that inner_ keeps alive, so it is cleared before that
  // reference goes. Afterwards QueryInterface can answer just IUnknown and IChannelCalc.
  void Dispose() noexcept override {
    calculator_ = nullptr;
    inner_.Reset();
  }

 private:
  Ref<IKymarDataDocument> DataDocument() const {
    Ref<IKymarDataDocument> data;
    list_->GetChannelDocument(channel_, data.Out());
    return data;
  }

  Framework* framework_;
  IUnknown* class_object_;  // the class object, a service of the framework
  LONG channel_;
  IUnknown* host_context_;  // borrowed: the channel list outlives its calculations
  IKymarChannelList* list_ = nullptr;
  Ref<IUnknown> inner_;     // the calculator's non-delegating unknown
  HostCalculator* calculator_ = nullptr;
  std::wstring formula_, units_;
};

class FormulaCalcClass final : public ICalculationClass, public Tracked {
 public:
  explicit FormulaCalcClass(Framework* framework) : Tracked("FormulaCalculationClass"), framework_(framework) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    if (!id) return E_POINTER;
    *id = static_cast<LONG>(FormulaCalculationClassId(*framework_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override {
    if (!category) return E_POINTER;
    *category = &ZEL_CATEGORY_CALCULATION_CLASS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override { return HandOutBstr(kName, name); }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override {
    return category && *category == ZEL_CATEGORY_CALCULATION_CLASS ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetName(IORVString** name) noexcept override { return HandOutString(kName, name); }
  HRESULT STDMETHODCALLTYPE GetDescription(IORVString** text) noexcept override {
    return HandOutString(kDescription, text);
  }
  HRESULT STDMETHODCALLTYPE GetFlags(LONG* flags) noexcept override {
    if (!flags) return E_POINTER;
    *flags = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE EditSettings(HWND, IUnknown*, IUnknown*, IUnknown*, LONG, IUnknown*,
                                         IUnknown** newSettings) noexcept override {
    if (newSettings) *newSettings = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE CreateCalculation(KymarChannelRef channel, IUnknown* hostContext,
                                              ICalculation** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (!hostContext) return E_FAIL;
    try {
      // `calc` owns the creation reference, so a failed Init or query destroys the new
      // calculation. On success the query has added the caller's reference before the local one
      // goes. FormulaCalc does not answer ICalculation itself, so the pointer returned comes from
      // the aggregated calculator.
      auto calc = Ref<FormulaCalc>::Adopt(
          new FormulaCalc(framework_, static_cast<ICalculationClass*>(this), KymarChannelRefIndex(channel), hostContext));
      if (!calc->Init()) return E_FAIL;
      return calc->QueryInterface(iid_of<ICalculation>::value, reinterpret_cast<void**>(out));
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  std::string Describe() const override { return "FormulaCalculationClass"; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalculationClass>::value)
      return static_cast<ICalculationClass*>(this);
    return nullptr;
  }
  Framework* framework_;
};

class FormulaSettingsClass final : public IPersistClassObject, public Tracked {
 public:
  explicit FormulaSettingsClass(Framework* framework) : Tracked("FormulaSettingsClass"), framework_(framework) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    if (!id) return E_POINTER;
    *id = static_cast<LONG>(FormulaSettingsClassId(*framework_));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override {
    if (!category) return E_POINTER;
    *category = &ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override { return HandOutBstr(kSettingsName, name); }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override {
    return category && *category == ZEL_CATEGORY_CALCULATION_SETTINGS_CLASS ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE CreateObject(IUnknown*, REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      // The query's reference is the one that outlives `s`, so the new object survives only if it
      // answers `iid`.
      auto s = Ref<FormulaSettings>::Adopt(new FormulaSettings(framework_));
      return s->QueryInterface(iid, out);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  HRESULT STDMETHODCALLTYPE CreateAndLoad(IUnknown*, IZELTextAccessor* source, IPersistObject** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    try {
      auto* s = new FormulaSettings(framework_);
      *out = s;
      return s->Load(source);
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  std::string Describe() const override { return "FormulaSettingsClass"; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<IGenericClassObject>::value ||
        iid == iid_of<IPersistClassObject>::value)
      return static_cast<IPersistClassObject*>(this);
    return nullptr;
  }
  Framework* framework_;
};

}  // namespace

DWORD FormulaCalculationClassId(Framework& framework) { return framework.MakeId(ZEL_FORMULA_CALC_GUID, ZEL_FORMULA_CALC_SUBID); }
DWORD FormulaSettingsClassId(Framework& framework) {
  return framework.MakeId(ZEL_FORMULA_CALC_GUID, ZEL_FORMULA_SETTINGS_SUBID);
}

void InstallHostCalculations(Framework& framework) {
  const DWORD id = FormulaCalculationClassId(framework);
  Ref<IUnknown> existing;
  // The calculation class alone is looked up, because the two services are added together below;
  // its presence stands for both.
  if (SUCCEEDED(framework.GetService(id, IID_IUnknown, reinterpret_cast<void**>(existing.Out()))) && existing) return;
  auto cls = Ref<FormulaCalcClass>::Adopt(new FormulaCalcClass(&framework));
  auto settings = Ref<FormulaSettingsClass>::Adopt(new FormulaSettingsClass(&framework));
  // The local references end with this function, so from then on the framework's registration
  // keeps the class objects alive. Calculations rely on this, as they store their class object as
  // a plain pointer.
  framework.AddService(id, static_cast<ICalculationClass*>(cls.get()));
  framework.AddService(FormulaSettingsClassId(framework), static_cast<IPersistClassObject*>(settings.get()));
}

// ---------------------------------------------------------------------------------------------
// Settings

FormulaSettings* FormulaSettings::From(IUnknown* object) {
  if (!object) return nullptr;
  IUnknown* self = nullptr;
  // The private id is answered with the IPersistObject face of the object. FormulaSettings has two
  // IUnknown bases, so the cast back has to go through the same face; through the other it would
  // give a wrong address.
  if (FAILED(object->QueryInterface(IID_FormulaSettingsSelf, reinterpret_cast<void**>(&self))) || !self) return nullptr;
  auto* s = static_cast<FormulaSettings*>(static_cast<IPersistObject*>(self));
  // The query's reference is dropped, so the result is borrowed and valid while the caller holds
  // `object`.
  self->Release();
  return s;
}

// Both texts are cleared before anything else, so a failed load leaves an empty settings object
// and not the previous content.
HRESULT FormulaSettings::Load(IZELTextAccessor* source) noexcept {
  formula_.clear();
  units_.clear();
  if (!source) return E_POINTER;
  try {
    IORVString* text = nullptr;
    HRESULT hr = source->GetText(&text);
    if (FAILED(hr)) return hr;
    // Decoding goes into locals, so text that is refused never reaches the members. For example,
    // the text 1, tab, Ch1 - Ch2, tab, mV, newline gives the formula Ch1 - Ch2 and the units mV.
    std::wstring f, u;
    if (!DecodeFormulaSettings(TakeString(text), &f, &u)) return E_FAIL;
    formula_ = std::move(f);
    units_ = std::move(u);
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// A tab inside either text is written as a backslash and a t, so Load cannot take it for a field
// separator when it reads the text back.
HRESULT FormulaSettings::Save(IZELTextAccessor* target) noexcept {
  if (!target) return E_POINTER;
  try {
    return target->SetText(HostString(EncodeFormulaSettings(formula_, units_)).get());
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT FormulaSettings::GetClassID(LONG* classId) noexcept {
  if (!classId) return E_POINTER;
  *classId = static_cast<LONG>(FormulaSettingsClassId(*framework_));
  return S_OK;
}

// The expression is stored without being parsed, so a faulty formula shows up later, when Setup
// passes it to SetExpression. The third argument is ignored.
HRESULT FormulaSettings::SetFormula(IORVString* expression, IORVString* units, LONG) noexcept {
  if (!expression) return E_POINTER;
  try {
    formula_ = ReadString(expression);
    units_ = ReadString(units);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace quellmar::chancalc
