#include "framework/registration/interim_document.h"

#include "framework/document/document_class.h"

namespace Pressora {

ZEL_EVENT_TABLE(InterimDocument){
    ZELEventTableHeader(),
    ZELEventTableEnd(),
};

}  // namespace Pressora

// No commands: the stand-in menu of builds without the module document (the framework's own
// tests). The module's menu is defined with the module document (document/commands); that
// definition, or a test's stand-in document's, takes the place of this weak one.
__attribute__((weak)) void RegisterModuleCommands(CommandListBuilder&) {}
