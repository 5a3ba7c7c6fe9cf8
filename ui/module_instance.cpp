/*
 * Finds the image this code is linked into by the address of one of its own variables.
 */
#include "ui/module_instance.h"

HINSTANCE ToolkitModuleInstance() noexcept {
  static const int anchor = 0;
  HMODULE m = nullptr;
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&anchor), &m))
    return nullptr;
  return m;
}
