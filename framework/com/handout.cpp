/*
 * Gives callers their own hold on a text, either as a counted string representation or as a BSTR.
 */
#include "framework/com/handout.h"

#include <new>

namespace ORV {

HRESULT HandOutString(const String& text, IORVString** out) noexcept {
  if (!out) return E_POINTER;
  IORVString* rep = text.Rep();
  rep->AddRef();
  *out = rep;
  return S_OK;
}

HRESULT HandOutString(const WCHAR* text, IORVString** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  try {
    // The reference added for *out outlives the temporary String made here.
    return HandOutString(String(text), out);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT HandOutBstr(const WCHAR* text, BSTR* slot) noexcept {
  if (!slot) return S_OK;
  // The slot must hold null or a valid BSTR on entry, since its content is freed.
  SysFreeString(*slot);
  *slot = nullptr;
  if (!text || !*text) return S_OK;
  *slot = SysAllocString(text);
  return *slot ? S_OK : E_OUTOFMEMORY;
}

}  // namespace ORV
