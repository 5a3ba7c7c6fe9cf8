/*
 * Gives the framework's headers one vocabulary of integer, string and message types. They are
 * aliases, so values pass to and from the platform API without casts.
 */
#pragma once
// Basic types of the application framework (namespace owl).
#include <cstdint>
#include <string>

#include "pl/kernel.h"
#include "pl/user.h"
#include "pl/wintypes.h"

namespace owl {

using uint = unsigned int;
using uint8 = uint8_t;
using uint16 = uint16_t;
using uint32 = uint32_t;
using int8 = int8_t;
using int16 = int16_t;
using int32 = int32_t;
using tchar = wchar_t;
using tstring = std::wstring;

using TMsgId = UINT;
using TParam1 = WPARAM;
using TParam2 = LPARAM;
using TResult = LRESULT;
using TLangId = LANGID;

constexpr TLangId LangSysDefault = 0x0800;
constexpr TLangId LangUserDefault = 0x0400;
constexpr TLangId LangNeutral = 0x0000;

// Messages private to the framework.
constexpr TMsgId WM_COMMAND_ENABLE = 0x7FFF;
constexpr TMsgId WM_CHILDINVALID = 0x7FFE;

// Declared only, so headers can use pointers and references to these classes without including one
// another.
class TApplication;
class TDC;
class TEventHandler;
class TModule;
class TWindow;

}  // namespace owl
