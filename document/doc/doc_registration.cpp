// The document class the module registers: the module document's.
#include "framework/document/document_class.h"
#include "framework/entry/module_ids.h"
#include "framework/registration/document_registration.h"
#include "framework/registration/registered_types.h"

IZELClassObject* NewModuleDocumentClass(LONG classIdValue) {
  auto* cls = new ZELDocumentClass<Pressora::Registration::RegisteredDocument>(
      L"Pressora Document", &CVPDocGUID, &ZEL_CATEGORY_DOCUMENT_CLASS, classIdValue, 1, 0);
  // The casts pick the path to the base: the caller gets the IZELClassObject inside
  // ICustomDocClass, whatever other bases the class has.
  return static_cast<IZELClassObject*>(static_cast<ICustomDocClass*>(cls));
}
