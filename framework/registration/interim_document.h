#pragma once
// The document registered under "Pressora Document" until the module document is built: a
// KymarChildDocument with the module's event table (empty here). It is named only by
// registered_types.h, which the module document replaces.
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
