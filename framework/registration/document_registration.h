#pragma once
// The class object of the document type the module registers under "Pressora Document".
#include "quellmar/framework.h"

// A new document class object ("Pressora Document", class id CVPDocGUID, the document-class
// category, `classIdValue`, 1, flag false) with a count of 0, as its class-object face. The
// module document's definition (document/doc) makes it for RegisteredDocument
// (registered_types.h).
IZELClassObject* NewModuleDocumentClass(LONG classIdValue);
