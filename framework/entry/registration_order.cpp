#include "framework/entry/registration_order.h"

#include "framework/entry/module_classes.h"
#include "framework/services/host_services.h"

namespace {

void LinkInModuleOrder() {
  using namespace Pressora::Registration;
  // The class objects in the order the module builds them. Registration walks each list from
  // its head, so the class registry sees the comment function first and BPAlign last, and the
  // message factory "BP_Analyze", "BP_ClearAnalysis", "BP_TableView_CopyToTabulon".
  LinkClassObject(BPAlignClass());
  LinkClassObject(BPAverageClass());
  LinkClassObject(BPShowAverageClass());
  LinkClassObject(BPRegionClass());
  LinkClassObject(BPAnalysisClass());
  LinkClassObject(ChanCalcClass());
  LinkClassObject(ChanCalcSettingsClass());
  LinkClassObject(CommentClass());
  LinkMessageClass(CopyToTabulonMessageClass());
  LinkMessageClass(ClearAnalysisMessageClass());
  LinkMessageClass(AnalyzeMessageClass());
}

}  // namespace

void LinkRegistrationLists() {
  static const bool linked = (LinkInModuleOrder(), true);
  (void)linked;
}

HRESULT RegisterModuleClassObjects() {
  LinkRegistrationLists();

  // 1. The class objects of the class-object list.
  IZELClassRegistry* registry = GetClassRegistry();
  if (!registry) return E_FAIL;
  for (ZELClassObject* node = ClassObjectListHead(); node; node = node->next)
    registry->RegisterClassObject(node->GetClassObject());

  // 2. The document and view classes.
  RegisterDocumentAndViewClasses();

  // 3. The named message classes.
  IMessageFactory* factory = GetMessageFactory();
  if (!factory) return E_FAIL;
  for (ORV::LinkedClassObject* node = MessageClassListHead(); node; node = node->next)
    factory->RegisterMessageClass(0, node->GetMessageClass());

  // 4. The unit test.
  RegisterUnitTest();
  return S_OK;
}
