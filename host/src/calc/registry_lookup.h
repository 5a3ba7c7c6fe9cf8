#pragma once
// The calculation engine's lookup of a function by the name an expression uses: the registered
// calculation-function class objects (category ZEL_CATEGORY_CALC_FUNCTION, answering
// ICalcEnumClass2) are searched by their name, then by their alternative names
// (ICalcNumericParamsFuncClass), in registration order; names are compared exactly.
#include <string>
#include <string_view>
#include <vector>

#include "comutil.h"
#include "framework_object.h"
#include "quellmar/calc.h"

namespace quellmar {

struct CalcFunctionMatch {
  Ref<ICalcEnumClass2> function;  // null when no function has the name
  bool byAlias = false;           // the name is one of its alternative names
};

// The registered function named `name`.
QMAPI CalcFunctionMatch FindCalcFunction(Framework& framework, std::wstring_view name);

// Creates an enumerator of the function named `name` on `hostDocument` into *out (the caller
// holds the only reference). E_INVALIDARG (null stored) when no function has the name;
// otherwise what the class object's CreateEnum answers.
QMAPI HRESULT CreateCalcEnum(Framework& framework, std::wstring_view name, IUnknown* hostDocument, ICalcEnum** out);

}  // namespace quellmar
