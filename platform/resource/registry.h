#pragma once
// The process's registry of resource images (one per library or executable that links a
// compiled resource script) and the lookups over it.
#include <string>

#include "pl/internal/resimage.h"
#include "pl/wintypes.h"

namespace pl::res {

using resimage::Entry;
using resimage::Image;

// The load base a module handle stands for: the handle itself, or for a null handle the
// process's main resource image (SetDefaultResourceModule, else the image registered with
// kDefaultImage). 0 when there is none.
uintptr_t ResolveModule(HMODULE module);

// A type or name as the resource functions take it.
struct Key {
  bool valid = false;
  bool isName = false;
  WORD id = 0;
  std::wstring name;  // upper case
};
Key MakeKey(LPCWSTR p);

// The resource of `type` and `name` in the image at `base`, in the first of `langs` it exists
// in, or (with `any`) in the lowest language it exists in. On failure `*why` (when given) is
// the Win32 error: ERROR_RESOURCE_DATA_NOT_FOUND (no resources at that base),
// ERROR_RESOURCE_TYPE_NOT_FOUND, ERROR_RESOURCE_NAME_NOT_FOUND or ERROR_RESOURCE_LANG_NOT_FOUND.
const Entry* Find(uintptr_t base, const Key& type, const Key& name, const LANGID* langs, int count, bool any,
                  DWORD* why = nullptr);

// The entry a resource handle stands for, when it is one of a registered image.
const Entry* EntryOf(HRSRC resource);

}  // namespace pl::res
