// The two registration steps of DllRegisterClassObjects that make class objects at registration
// time: the document class and the three view classes (step 2), and the unit test (step 4).
// The module keeps no reference of its own to what it makes here: the registrations keep the
// objects alive, and an object nobody took goes at once.
#include "framework/document/document_class.h"
#include "framework/entry/module_classes.h"
#include "framework/entry/module_ids.h"
#include "framework/entry/module_object.h"
#include "framework/registration/document_registration.h"
#include "framework/registration/registered_types.h"
#include "framework/services/host_services.h"
#include "framework/services/msgid.h"
#include "framework/unittest/unit_test.h"
#include "framework/view/doc_view.h"

namespace {

using namespace Pressora::Registration;

// Offers a new class object (count 0) to the class registry; the registry's answer is not
// examined.
void RegisterNewClass(IZELClassRegistry* registry, IZELClassObject* face) {
  face->AddRef();
  registry->RegisterClassObject(face);
  face->Release();
}

// The document-class id value: the registry id of the module class id << 16, worked out once
// (MsgIdClass keeps it once the registry has given it).
LONG DocumentClassIdValue() { return static_cast<LONG>(MsgIdClass<CVPDocGUID, 0>::Id()); }

void RegisterDocumentClass(IZELClassRegistry* registry) {
  RegisterNewClass(registry, NewModuleDocumentClass(DocumentClassIdValue()));
}

template <class V>
void RegisterViewClass(IZELClassRegistry* registry) {
  const ORV::String& description = V::Description();
  auto* cls = new ZELOwlDocViewClass<ZELOwlDocView<V>>(description.c_str(), &ZEL_CATEGORY_VIEW_CLASS, 1,
                                                       description.c_str(), ModuleObject());
  RegisterNewClass(registry, static_cast<IZELClassObject*>(static_cast<IDocViewClass*>(cls)));
}

// One step that fails (an exception) does not keep the next from running.
template <class F>
void Attempt(F&& step) noexcept {
  try {
    step();
  } catch (...) {
  }
}

}  // namespace

void RegisterDocumentAndViewClasses() {
  IZELClassRegistry* registry = nullptr;
  Attempt([&] { registry = GetClassRegistry(); });
  if (!registry) return;
  Attempt([&] { RegisterDocumentClass(registry); });
  Attempt([&] { RegisterViewClass<RegisteredClassifierView>(registry); });
  Attempt([&] { RegisterViewClass<RegisteredAnalysisView>(registry); });
  Attempt([&] { RegisterViewClass<RegisteredTableView>(registry); });
}

void RegisterUnitTest() {
  IZELUnitTestRegistry* tests = nullptr;
  Attempt([&] { tests = GetUnitTestRegistry(); });
  if (!tests) return;
  Attempt([&] {
    auto* test = new Pressora_Document();
    IUnitTest* face = test;
    face->AddRef();
    tests->RegisterTest(face);
    face->Release();
  });
}
