#pragma once
// The platform's Win32/COM surface in one include. Each area of the platform has its own
// header under pl/; this file pulls in the ones that exist.
#include <type_traits>

#include "pl/wintypes.h"
#include "pl/winerror.h"
#include "pl/unknwn.h"
#if __has_include("pl/kernel.h")
#include "pl/kernel.h"
#endif
#if __has_include("pl/utf16.h")
#include "pl/utf16.h"
#endif
#if __has_include("pl/com.h")
#include "pl/com.h"
#endif
#if __has_include("pl/oleauto.h")
#include "pl/oleauto.h"
#endif
#if __has_include("pl/objidl.h")
#include "pl/objidl.h"
#endif
#if __has_include("pl/resource.h")
#include "pl/resource.h"
#endif
#if __has_include("pl/user.h")
#include "pl/user.h"
#endif
#if __has_include("pl/gdi.h")
#include "pl/gdi.h"
#endif
