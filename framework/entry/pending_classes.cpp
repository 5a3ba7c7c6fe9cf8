// The module's static class objects. The calculation functions are the framework's class
// objects over their real descriptors and parameter tables, with stand-in enumerators until
// the functions' own enumerator classes take their place; the channel calculation's two class
// objects and the three named message classes are stand-ins that name themselves (id, name,
// category) and create nothing.
#include "framework/calc/calc_class.h"
#include "framework/calc/function_tables.h"
#include "framework/calc/pending_functions.h"
#include "framework/com/handout.h"
#include "framework/entry/module_classes.h"
#include "framework/entry/module_ids.h"
#include "framework/services/msgid.h"

namespace {

using namespace CalcEnums;
using namespace CalcEnums::Functions;

constinit CalcEnumNumericParamsClass<PendingEventFunction> gBPAlign{&BPAlignDescriptor, &BPAlignParams};
constinit CalcEnumNumericParamsClass<PendingEventObjectFunction> gBPAverage{&BPAverageDescriptor, &BPAverageParams};
constinit CalcEnumNumericParamsClass<PendingValueFunction> gBPShowAverage{&BPShowAverageDescriptor,
                                                                          &BPShowAverageParams};
constinit CalcEnumNumericParamsClass<PendingEventFunction> gBPRegion{&BPRegionDescriptor, &BPRegionParams};
constinit CalcEnumNumericParamsClass<PendingEventFunction> gBPAnalysis{&BPAnalysisDescriptor, &BPAnalysisParams};
constinit CalcEnumNumericParamsClass<PendingEventFunction> gComment{&BPCommentDescriptor, &BPCommentParams};

// A class object that only names itself.
class PendingClassObject final : public IZELClassObject, public ZELClassObject {
 public:
  constexpr PendingClassObject(FunctionDescriptor* descriptor, const GUID* category) noexcept
      : descriptor_(descriptor), category_(category) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value) {
      *out = static_cast<IZELClassObject*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override { return FunctionId(*descriptor_, id); }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override {
    if (!category) return E_POINTER;
    *category = category_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override {
    return ORV::HandOutBstr(descriptor_->name, name);
  }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override {
    return category == category_ || (category && *category == *category_) ? S_OK : S_FALSE;
  }
  IZELClassObject* GetClassObject() noexcept override { return this; }

 private:
  FunctionDescriptor* descriptor_;
  const GUID* category_;
};

constinit FunctionDescriptor gChanCalcDescriptor{
    L"Pressora", L"Show measurements from the Pressora extension in a channel", 0, &GUID_PressoraChanCalc, 0};
constinit FunctionDescriptor gChanCalcSettingsDescriptor{L"PressoraSettings", L"", 0, &GUID_PressoraChanCalc, 1};
constinit PendingClassObject gChanCalc{&gChanCalcDescriptor, &ZEL_CATEGORY_CHANNEL_CALC};
constinit PendingClassObject gChanCalcSettings{&gChanCalcSettingsDescriptor, &ZEL_CATEGORY_CHANNEL_CALC_SETTINGS};

// A named message class that names itself and makes no messages.
class PendingMessageClass final : public IMsgIdMessageClassObject, public ORV::LinkedClassObject {
 public:
  constexpr PendingMessageClass(const WCHAR* name, const WCHAR* description, DWORD (*id)()) noexcept
      : name_(name), description_(description), id_(id) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == iid_of<IMsgIdMessageClassObject>::value) {
      *out = static_cast<IMsgIdMessageClassObject*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE GetMessageId(LONG, LONG* id) noexcept override {
    if (!id) return E_POINTER;
    try {
      *id = static_cast<LONG>(id_());
    } catch (...) {
      *id = 0;
      return E_FAIL;
    }
    return *id ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(LONG, BSTR* name) noexcept override { return ORV::HandOutBstr(name_, name); }
  HRESULT STDMETHODCALLTYPE GetGroupBstr(LONG, BSTR* group) noexcept override {
    return ORV::HandOutBstr(L"Pressora", group);
  }
  HRESULT STDMETHODCALLTYPE GetDescription(LONG, IORVString** description) noexcept override {
    return ORV::HandOutString(description_, description);
  }
  HRESULT STDMETHODCALLTYPE GetBoolean1(LONG, VARIANT_BOOL* value) noexcept override {
    if (value) *value = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBoolean2(LONG, VARIANT_BOOL* value) noexcept override {
    if (value) *value = VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateMessage(LONG, DISPPARAMS*, IMessage** out) noexcept override {
    if (out) *out = nullptr;
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WriteScript(LONG, IZELScriptSource*, IScriptSink*, LONG) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE WriteScriptText(LONG, IScriptSink*, LONG) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE WriteHelp(LONG, IScriptSink*, LONG) noexcept override { return E_NOTIMPL; }
  IMsgIdMessageClassObject* GetMessageClass() noexcept override { return this; }

 private:
  const WCHAR* name_;
  const WCHAR* description_;
  DWORD (*id_)();
};

constinit PendingMessageClass gCopyToTabulon{
    L"BP_TableView_CopyToTabulon",
    L"Copies data from the selected rows in the Pressora Table View to the Tabulon.",
    &MsgIdClass<GUID_BPTableViewEx, 0>::Id};
constinit PendingMessageClass gClearAnalysis{L"BP_ClearAnalysis", L"Clears analysis of channel or selection",
                                             &MsgIdClass<CVPDocGUID, 1>::Id};
constinit PendingMessageClass gAnalyze{L"BP_Analyze", L"Analyze channel or selection", &MsgIdClass<CVPDocGUID, 2>::Id};

}  // namespace

namespace Pressora::Registration {

ZELClassObject& BPAlignClass() { return gBPAlign; }
ZELClassObject& BPAverageClass() { return gBPAverage; }
ZELClassObject& BPShowAverageClass() { return gBPShowAverage; }
ZELClassObject& BPRegionClass() { return gBPRegion; }
ZELClassObject& BPAnalysisClass() { return gBPAnalysis; }
ZELClassObject& CommentClass() { return gComment; }
ZELClassObject& ChanCalcClass() { return gChanCalc; }
ZELClassObject& ChanCalcSettingsClass() { return gChanCalcSettings; }
ORV::LinkedClassObject& CopyToTabulonMessageClass() { return gCopyToTabulon; }
ORV::LinkedClassObject& ClearAnalysisMessageClass() { return gClearAnalysis; }
ORV::LinkedClassObject& AnalyzeMessageClass() { return gAnalyze; }

}  // namespace Pressora::Registration

// The document, view and unit-test classes are made by their own subsystems; until they are
// built, registration registers only the class objects of its two lists.
void RegisterDocumentAndViewClasses() {}
void RegisterUnitTest() {}
