#pragma once
// Handing text out across the host boundary.
#include <windows.h>

#include "foundation/orvstring.h"

namespace ORV {

// Stores a new reference to a representation of `text` in *out: E_POINTER for a null out,
// E_OUTOFMEMORY (null stored) when the text cannot be copied.
HRESULT HandOutString(const WCHAR* text, IORVString** out) noexcept;
HRESULT HandOutString(const String& text, IORVString** out) noexcept;

// Frees the BSTR in *slot and stores a new one with `text`; the empty text leaves a null BSTR.
// A null slot does nothing. E_OUTOFMEMORY when the BSTR cannot be made.
HRESULT HandOutBstr(const WCHAR* text, BSTR* slot) noexcept;

}  // namespace ORV
