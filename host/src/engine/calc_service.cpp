/*
 * Resolves the function names of an expression to class objects, makes evaluators, and renders
 * plain formulas without one. The service builds its built-in classes once at construction;
 * FindFunction looks there first, then walks the classes registered with the framework, and fills
 * the FunctionInfo that an evaluator binds with. FindCalcService can give the service only after
 * InstallCalcService has registered it. RenderFormula uses neither: it compiles a text and
 * computes it block by block from sample vectors that the caller must keep alive during the call.
 */
#include "engine/calc_service.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "engine/evaluator.h"
#include "engine/formula.h"
#include "engine/parser.h"
#include "framework_object.h"

namespace quellmar::engine {

namespace {

template <class T>
HRESULT Store(T* out, T value) {
  if (!out) return E_POINTER;
  *out = value;
  return S_OK;
}

// Parameter and input counts a class may give and still be usable.
constexpr LONG kMaxParams = 256;

}  // namespace

std::wstring FunctionInfo::ParamName(LONG index) const {
  // Asks the class for the name and falls back to a one-based text, so index 0 gives "parameter
  // 1". A string that came back is taken even when the call failed, and only then is the result
  // looked at.
  if (params) {
    IORVString* s = nullptr;
    HRESULT hr = params->GetParamInfo(index, nullptr, nullptr, nullptr, &s);
    std::wstring text = s ? TakeString(s) : std::wstring();
    if (SUCCEEDED(hr) && !text.empty()) return text;
  }
  return L"parameter " + std::to_wstring(index + 1);
}

CalcService::CalcService(Framework* framework)
    : Tracked("CalcService"), framework_(framework), id_(framework->MakeId(ZEL_CALC_SERVICE_GUID, ZEL_CALC_SERVICE_SUBID)) {
  // Each built-in gets its own id from the service GUID and the sub id in its spec.
  for (const BuiltinSpec& spec : BuiltinSpecs())
    builtins_.push_back(Ref<BuiltinClass>::Adopt(
        new BuiltinClass(spec, static_cast<LONG>(framework->MakeId(ZEL_CALC_SERVICE_GUID, spec.subId)))));
}

IUnknown* CalcService::QueryInterfaceImpl(REFIID iid) {
  if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<ICalcEnumClass2>::value)
    return static_cast<ICalcEnumClass2*>(this);
  return nullptr;
}

HRESULT CalcService::GetId(LONG* id) noexcept { return Store<LONG>(id, static_cast<LONG>(id_)); }

HRESULT CalcService::GetCategory(const GUID** category) noexcept {
  return Store<const GUID*>(category, &ZEL_CATEGORY_CALC_FUNCTION);
}

HRESULT CalcService::GetNameBstr(BSTR* name) noexcept {
  // A null pointer is accepted here, unlike in GetName. The old string is freed first, so *name
  // must hold null or a valid BSTR on entry, not an uninitialised value.
  if (!name) return S_OK;
  SysFreeString(*name);
  *name = SysAllocString(L"Expression");
  return S_OK;
}

HRESULT CalcService::IsCategory(const GUID* category) noexcept {
  // S_FALSE is also a success code, so callers must compare with S_OK, as FindFunction does;
  // SUCCEEDED would accept each category.
  return category && *category == ZEL_CATEGORY_CALC_FUNCTION ? S_OK : S_FALSE;
}

HRESULT CalcService::GetName(IORVString** name) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!name) return E_POINTER;
    *name = NewHostString(L"Expression");
    return S_OK;
  });
}

HRESULT CalcService::GetDescription(IORVString** description) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!description) return E_POINTER;
    *description = NewHostString(L"Evaluates calculation expressions over the channels of a recording.");
    return S_OK;
  });
}

HRESULT CalcService::GetFlags(LONG* flags) noexcept { return Store<LONG>(flags, 0); }

HRESULT CalcService::CreateEnumExtended(IUnknown*, IUnknown*, LPARAM, LPARAM, LPARAM, LPARAM, IUnknown** out) noexcept {
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

Ref<Evaluator> CalcService::NewEvaluator(IUnknown* hostDocument) {
  return Ref<Evaluator>::Adopt(new Evaluator(this, hostDocument));
}

HRESULT CalcService::CreateEnum(IUnknown* hostDocument, ICalcEnum** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // No exception may cross the COM boundary. Whatever is thrown while the evaluator is made comes
  // back as E_OUTOFMEMORY, with *out still null.
  try {
    *out = NewEvaluator(hostDocument).Detach();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT CalcService::CreateAggregatedEnum(IUnknown* outer, IUnknown* hostDocument, IUnknown** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  // CreateEnum leaves e null when it fails, so *out is then null as well.
  ICalcEnum* e = nullptr;
  HRESULT hr = CreateEnum(hostDocument, &e);
  *out = e;
  return hr;
}

bool CalcService::FindFunction(std::wstring_view name, FunctionInfo* info) {
  // Built-ins win over a registered class of the same name, because the search ends here on a
  // match.
  for (const auto& b : builtins_) {
    if (!SameName(name, b->spec().name)) continue;
    info->cls = Ref<ICalcEnumClass2>::Share(b.get());
    info->params = Ref<ICalcNumericParamsFuncClass>::Share(b.get());
    info->name = b->spec().name;
    info->aliases.clear();
    info->paramCount = static_cast<LONG>(b->spec().params.size());
    info->inputCount = b->spec().inputCount;
    // Zero masks make takes_variant() false, so a built-in gets no leading variant number in its
    // numeric text.
    info->firstKindMask = info->secondKindMask = 0;
    info->variant = -1;
    return true;
  }
  if (!framework_) return false;
  // The registered calculation functions in registration order: main names first, then the
  // alternative names.
  std::vector<Ref<ICalcEnumClass2>> functions;
  for (auto& entry : framework_->Classes()) {
    if (!entry.object || entry.object->IsCategory(&ZEL_CATEGORY_CALC_FUNCTION) != S_OK) continue;
    if (auto cls = entry.object.As<ICalcEnumClass2>()) functions.push_back(std::move(cls));
  }
  // Fills info from a registered class. Each field is set before the first early return, so
  // nothing is left over from an earlier use of the same FunctionInfo.
  auto describe = [&](const Ref<ICalcEnumClass2>& cls, std::wstring main, int variant) {
    auto params = cls.As<ICalcNumericParamsFuncClass>();
    info->cls = cls;
    info->params = params;
    info->name = std::move(main);
    info->aliases.clear();
    info->variant = variant;
    info->paramCount = info->inputCount = 0;
    info->firstKindMask = info->secondKindMask = 0;
    // FindFunction still returns true in this case. The null params tells the caller that the
    // function exists but cannot be used, which gives a better message than "unknown function".
    if (!params) return;
    LONG count = 0;
    if (FAILED(params->GetAliasCount(&count))) count = 0;
    // The count comes from the class, so it is forced into 0..kMaxParams: -5 reads no names and
    // 1000 reads the first 256.
    for (LONG j = 0; j < std::clamp<LONG>(count, 0, kMaxParams); ++j) {
      IORVString* a = nullptr;
      HRESULT hr = params->GetAlias(j, &a);
      if (a) {
        std::wstring alias = TakeString(a);
        if (SUCCEEDED(hr)) info->aliases.push_back(std::move(alias));
      }
    }
    IORVString* n = nullptr;
    LONG id = 0, paramCount = 0, inputCount = 0;
    DWORD m1 = 0, m2 = 0;
    HRESULT hr = params->GetFunctionInfo(&n, &id, &paramCount, &inputCount, &m1, &m2);
    if (n) n->Release();
    // Inputs are the leading parameters, so there cannot be more of them than parameters: 2
    // parameters with 3 inputs is refused. Callers index argument lists with these counts and rely
    // on this check.
    if (FAILED(hr) || paramCount < 0 || paramCount > kMaxParams || inputCount < 0 || inputCount > paramCount) {
      info->params.Reset();  // it does not describe its parameters in a usable way
      return;
    }
    info->paramCount = paramCount;
    info->inputCount = inputCount;
    info->firstKindMask = m1;
    info->secondKindMask = m2;
  };
  // All main names are tried before any alternative name, so a later class whose main name matches
  // beats an earlier one that has it only as an alternative.
  for (auto& cls : functions) {
    IORVString* s = nullptr;
    HRESULT hr = cls->GetName(&s);
    std::wstring main = s ? TakeString(s) : std::wstring();
    if (SUCCEEDED(hr) && SameName(name, main)) {
      describe(cls, std::move(main), -1);
      return true;
    }
  }
  for (auto& cls : functions) {
    auto params = cls.As<ICalcNumericParamsFuncClass>();
    if (!params) continue;
    LONG count = 0;
    if (FAILED(params->GetAliasCount(&count))) continue;
    for (LONG j = 0; j < std::clamp<LONG>(count, 0, kMaxParams); ++j) {
      IORVString* a = nullptr;
      HRESULT hr = params->GetAlias(j, &a);
      std::wstring alias = a ? TakeString(a) : std::wstring();
      if (FAILED(hr) || !a || !SameName(name, alias)) continue;
      IORVString* s = nullptr;
      HRESULT named = cls->GetName(&s);
      std::wstring main = s ? TakeString(s) : std::wstring();
      // A class that gives no main name is listed under the name the expression used. The index j
      // becomes the variant, so the second alternative name gives variant 1.
      if (FAILED(named) || main.empty()) main = std::wstring(name);
      describe(cls, std::move(main), static_cast<int>(j));
      return true;
    }
  }
  return false;
}

Ref<CalcService> FindCalcService(Framework& framework) {
  DWORD id = framework.MakeId(ZEL_CALC_SERVICE_GUID, ZEL_CALC_SERVICE_SUBID);
  Ref<ICalcEnumClass2> cls;
  if (FAILED(framework.GetService(id, iid_of<ICalcEnumClass2>::value, reinterpret_cast<void**>(cls.Out()))) || !cls)
    return nullptr;
  // The registry gives only an interface. The cast yields null when the object under this id is
  // not a CalcService.
  auto* service = dynamic_cast<CalcService*>(cls.get());
  return Ref<CalcService>::Share(service);
}

Ref<CalcService> InstallCalcService(Framework& framework) {
  // A repeated call returns the service already there instead of registering a second one under
  // the same id.
  if (auto existing = FindCalcService(framework)) return existing;
  auto service = Ref<CalcService>::Adopt(new CalcService(&framework));
  framework.AddService(service->service_id(), static_cast<ICalcEnumClass2*>(service.get()));
  return service;
}

std::vector<float> RenderFormula(std::wstring_view formula, double sampleInterval, LONG length,
                                 const std::function<const std::vector<float>*(int)>& channel) {
  auto tree = ParseExpression(formula);
  std::vector<const std::vector<float>*> sources;
  // The callback turns each operand that the compiler cannot compute itself into an index in
  // sources. The rows and pointers below are built in the same order, so that index also picks the
  // right sample row. An empty channel function counts as having no channels.
  FormulaProgram program = CompileFormula(*tree, [&](const SyntaxNode& n) -> int {
    if (n.kind != SyntaxNode::Kind::Channel)
      throw ParseError(n.position, n.text + L" is a calculation function; a channel formula uses t, pi, channels and "
                                            L"the arithmetic functions only");
    const std::vector<float>* samples = channel ? channel(n.channel) : nullptr;
    if (!samples) throw ParseError(n.position, L"the recording has no channel " + n.text);
    sources.push_back(samples);
    return static_cast<int>(sources.size()) - 1;
  });
  // A zero or negative length gives an empty result, but the text has still been parsed and its
  // channels checked.
  std::vector<float> out(length > 0 ? static_cast<size_t>(length) : 0);
  constexpr size_t kBlock = 4096;
  std::vector<std::vector<float>> rows(sources.size(), std::vector<float>(kBlock));
  std::vector<const float*> pointers(sources.size());
  // Works through the record in blocks, so the row buffers stay small whatever the length: 10000
  // samples run as 4096, 4096 and 1808. Passing first gives each block its place in the record.
  for (size_t first = 0; first < out.size(); first += kBlock) {
    size_t n = std::min(kBlock, out.size() - first);
    for (size_t k = 0; k < sources.size(); ++k) {
      const std::vector<float>& s = *sources[k];
      // A channel may be shorter than the record. With 5000 samples, the second block copies i =
      // 0..903 and fills from i = 904 with NaN.
      for (size_t i = 0; i < n; ++i)
        rows[k][i] = first + i < s.size() ? s[first + i] : std::numeric_limits<float>::quiet_NaN();
      pointers[k] = rows[k].data();
    }
    program.Evaluate(n, static_cast<int64_t>(first), sampleInterval, pointers.data(), out.data() + first);
  }
  return out;
}

}  // namespace quellmar::engine
