// Where the dialogs find their strings and bitmaps: the module's own instance, or the toolkit's
// when the module has none (the dialogs used outside the module, as in their tests).
#pragma once

#include "foundation/resstring.h"
#include "framework/entry/module_object.h"
#include "ui/module_instance.h"

namespace Pressora {

inline HMODULE DialogResourceInstance() {
  HMODULE m = OwnModuleInstance();
  return m ? m : ToolkitModuleInstance();
}

inline ORV::String DialogString(UINT id) { return ORV::LoadResString(DialogResourceInstance(), id, true); }

}  // namespace Pressora
