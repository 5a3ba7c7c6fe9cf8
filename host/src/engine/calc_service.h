#pragma once
// The host's calculation service: the ICalcEnumClass2 that the class registry hands out under
// the service id of ZEL_CALC_SERVICE_GUID (quellmar/engine.h). Its CreateEnum makes an
// expression evaluator (evaluator.h) on a host document.
//
// It also finds the functions an expression names: the engine's built-ins (functions.h) first,
// then the class objects registered with the class registry under the calculation-function
// category, by their name or an alternative name, without regard to ASCII case.
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "comutil.h"
#include "engine/functions.h"
#include "quellmar/calc.h"
#include "quellmar/engine.h"
#include "tracked.h"

namespace quellmar {
class Framework;
}

namespace quellmar::engine {

class Evaluator;

// A function as an expression uses it.
struct FunctionInfo {
  Ref<ICalcEnumClass2> cls;
  Ref<ICalcNumericParamsFuncClass> params;  // its parameter face (every usable function has one)
  std::wstring name;                       // the main name
  std::vector<std::wstring> aliases;
  LONG paramCount = 0;
  LONG inputCount = 0;
  DWORD firstKindMask = 0;
  DWORD secondKindMask = 0;
  // Which name the expression used: -1 the main name, else the index of the alternative name.
  int variant = -1;

  // Functions with name variants read a leading variant number in their numeric text: those
  // whose first kind mask has the sample-data bit.
  bool takes_variant() const { return (firstKindMask & CALC_KIND_SAMPLES) != 0; }
  // The name of parameter `index` ("parameter N" when the class gives none).
  std::wstring ParamName(LONG index) const;
};

class QMAPI CalcService final : public ICalcEnumClass2, public Tracked {
 public:
  // `framework` is borrowed: the framework holds the service.
  explicit CalcService(Framework* framework);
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
  // A new evaluator on `hostDocument` (the recording document or any face of it).
  HRESULT STDMETHODCALLTYPE CreateEnum(IUnknown* hostDocument, ICalcEnum** out) noexcept override;
  // No aggregation (CLASS_E_NOAGGREGATION); without an outer, a plain evaluator's IUnknown.
  HRESULT STDMETHODCALLTYPE CreateAggregatedEnum(IUnknown* outer, IUnknown* hostDocument,
                                                 IUnknown** out) noexcept override;

  // The host's side.
  Ref<Evaluator> NewEvaluator(IUnknown* hostDocument);
  // The function named `name` (main or alternative name, any case); false when there is none.
  bool FindFunction(std::wstring_view name, FunctionInfo* info);
  DWORD service_id() const { return id_; }
  Framework* framework() const { return framework_; }
  std::string Describe() const override { return "CalcService"; }

 protected:
  void Dispose() noexcept override { builtins_.clear(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  Framework* framework_;
  DWORD id_;
  std::vector<Ref<BuiltinClass>> builtins_;
};

// Makes the calculation service available from the framework's class registry under its
// service id (the framework holds it until shutdown). Returns the service. The host calls this
// once when it starts.
QMAPI Ref<CalcService> InstallCalcService(Framework& framework);
// The service installed in `framework`, or null.
QMAPI Ref<CalcService> FindCalcService(Framework& framework);

// The values of a formula over t and channels ("5*sin(10*t)", "Ch1 - Ch2") for a record of
// `length` samples at `sampleInterval` seconds; `channel(i)` gives the samples of channel i
// (null: the recording has no such channel). Samples a channel lacks are NaN. Throws
// ParseError for a text that does not parse or is not a formula (calls of calculation
// functions need an evaluator).
QMAPI std::vector<float> RenderFormula(std::wstring_view formula, double sampleInterval, LONG length,
                                       const std::function<const std::vector<float>*(int)>& channel);

}  // namespace quellmar::engine
