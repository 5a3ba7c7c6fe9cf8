#include "framework/registration/interim_document.h"

#include "framework/document/document_class.h"

namespace Pressora {

ZEL_EVENT_TABLE(InterimDocument){
    ZELEventTableHeader(),
    ZELEventTableEnd(),
};

}  // namespace Pressora

// The module's menu until the module document brings its own: no commands. The definition is
// weak so that the module document's (and a test's stand-in document's) takes its place.
__attribute__((weak)) void RegisterModuleCommands(CommandListBuilder&) {}
