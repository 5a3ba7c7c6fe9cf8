#pragma once
// The document registered under "Pressora Document" in builds without the module document
// (the framework's own tests): a KymarChildDocument with an empty event table. It is named
// only by the weak NewModuleDocumentClass of registration.cpp, which the module document's
// definition replaces.
#include "framework/document/document.h"
#include "framework/events/event_table.h"

namespace Pressora {

class InterimDocument final : public KymarChildDocument {
 public:
  InterimDocument(WORD reserved, IUnknown* hostObject, ICustomDocClass* docClass, DWORD flags)
      : KymarChildDocument(reserved, hostObject, docClass, flags) {}

  ZEL_DECLARE_EVENT_TABLE(InterimDocument, KymarChildDocument)

 private:
  ~InterimDocument() override = default;
};

}  // namespace Pressora
