// The module's static class objects. The calculation functions are the framework's class
// objects over their real descriptors and parameter tables, with stand-in enumerators until
// the functions' own enumerator classes take their place; the channel calculation's two class
// objects are the module document's; where the document is not linked, weak stand-ins that
// name themselves (id, name, category) and create nothing take their place.
#include "framework/calc/calc_class.h"
#include "framework/calc/function_tables.h"
#include "framework/calc/pending_functions.h"
#include "framework/com/handout.h"
#include "framework/entry/module_classes.h"
#include "framework/entry/module_ids.h"
#include "framework/messages/named_messages.h"
#include "analysis/align/bpalign.h"
#include "analysis/average/bpaverage.h"
#include "analysis/comments/comment_enum.h"
#include "analysis/measure/bpanalysis.h"
#include "analysis/showaverage/bpshowaverage.h"
#include "analysis/region/bpregion.h"
#include "framework/services/msgid.h"

namespace {

using namespace CalcEnums;
using namespace CalcEnums::Functions;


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

}  // namespace

namespace Pressora::Registration {

ZELClassObject& BPAlignClass() { return BPEnums::BPAlignClassObject(); }
ZELClassObject& BPAverageClass() { return BPEnums::BPAverageClassObject(); }
ZELClassObject& BPShowAverageClass() { return BPEnums::BPShowAverageClassObject(); }
ZELClassObject& BPRegionClass() { return BPEnums::BPRegionClassObject(); }
ZELClassObject& BPAnalysisClass() { return BPEnums::BPAnalysisClassObject(); }
ZELClassObject& CommentClass() { return Pressora::Comments::CommentEnumClassObject(); }
// The channel calculation's class objects are the module document's
// (document/chancalc/chancalc_classes.cpp); these name-only stand-ins are weak, so that they take
// part only where the document is not linked (the framework's own tests).
__attribute__((weak)) ZELClassObject& ChanCalcClass() { return gChanCalc; }
__attribute__((weak)) ZELClassObject& ChanCalcSettingsClass() { return gChanCalcSettings; }
ORV::LinkedClassObject& CopyToTabulonMessageClass() { return Pressora::Messages::CopyToTabulonMessage(); }
ORV::LinkedClassObject& ClearAnalysisMessageClass() { return Pressora::Messages::ClearAnalysisMessage(); }
ORV::LinkedClassObject& AnalyzeMessageClass() { return Pressora::Messages::AnalyzeMessage(); }

}  // namespace Pressora::Registration

// RegisterDocumentAndViewClasses and RegisterUnitTest are in framework/registration/.
