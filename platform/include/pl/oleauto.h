#pragma once
// OLE automation basics: BSTR, VARIANT and the Variant* functions.
//
// BSTR layout here: a BSTR points at WCHAR text (WCHAR is the 32-bit wchar_t). The four bytes
// immediately before the text hold the length in BYTES as an unsigned 32-bit value, which for
// strings made from characters is sizeof(WCHAR) x length (4 x length). The text is always
// followed by one NUL WCHAR that the length does not count, and it may contain embedded NULs:
// SysStringLen, not wcslen, gives its length. A null BSTR is a valid empty string everywhere
// (SysStringLen(nullptr) == 0). BSTRs are made and freed only by the Sys* functions below.
//
// VARIANT: vt, three reserved words and a 64-bit value union, as the real structure without the
// DECIMAL overlay and the record member (neither VT_DECIMAL nor VT_RECORD is supported).
#include "pl/unknwn.h"
#include "pl/winerror.h"
#include "pl/wintypes.h"

struct IDispatch;

using BSTR = OLECHAR*;
using LPBSTR = BSTR*;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using DATE = double;

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

// Currency: a 64-bit integer scaled by 10000.
union CY {
  struct {
    ULONG Lo;
    LONG Hi;
  } s;
  LONGLONG int64;
};

// Variant types.
constexpr VARTYPE VT_EMPTY = 0;
constexpr VARTYPE VT_NULL = 1;
constexpr VARTYPE VT_I2 = 2;
constexpr VARTYPE VT_I4 = 3;
constexpr VARTYPE VT_R4 = 4;
constexpr VARTYPE VT_R8 = 5;
constexpr VARTYPE VT_CY = 6;
constexpr VARTYPE VT_DATE = 7;
constexpr VARTYPE VT_BSTR = 8;
constexpr VARTYPE VT_DISPATCH = 9;
constexpr VARTYPE VT_ERROR = 10;
constexpr VARTYPE VT_BOOL = 11;
constexpr VARTYPE VT_VARIANT = 12;
constexpr VARTYPE VT_UNKNOWN = 13;
constexpr VARTYPE VT_DECIMAL = 14;
constexpr VARTYPE VT_I1 = 16;
constexpr VARTYPE VT_UI1 = 17;
constexpr VARTYPE VT_UI2 = 18;
constexpr VARTYPE VT_UI4 = 19;
constexpr VARTYPE VT_I8 = 20;
constexpr VARTYPE VT_UI8 = 21;
constexpr VARTYPE VT_INT = 22;
constexpr VARTYPE VT_UINT = 23;
constexpr VARTYPE VT_ARRAY = 0x2000;
constexpr VARTYPE VT_BYREF = 0x4000;
constexpr VARTYPE VT_TYPEMASK = 0x0FFF;

struct VARIANT;
using VARIANTARG = VARIANT;
using LPVARIANT = VARIANT*;
using LPVARIANTARG = VARIANT*;

struct VARIANT {
  VARTYPE vt;
  WORD wReserved1;
  WORD wReserved2;
  WORD wReserved3;
  union {
    LONGLONG llVal;
    LONG lVal;
    BYTE bVal;
    SHORT iVal;
    FLOAT fltVal;
    DOUBLE dblVal;
    VARIANT_BOOL boolVal;
    SCODE scode;
    CY cyVal;
    DATE date;
    BSTR bstrVal;
    IUnknown* punkVal;
    IDispatch* pdispVal;
    CHAR cVal;
    USHORT uiVal;
    ULONG ulVal;
    ULONGLONG ullVal;
    INT intVal;
    UINT uintVal;
    // VT_BYREF forms: a pointer to a value of the base type.
    BYTE* pbVal;
    SHORT* piVal;
    LONG* plVal;
    LONGLONG* pllVal;
    FLOAT* pfltVal;
    DOUBLE* pdblVal;
    VARIANT_BOOL* pboolVal;
    SCODE* pscode;
    CY* pcyVal;
    DATE* pdate;
    BSTR* pbstrVal;
    IUnknown** ppunkVal;
    IDispatch** ppdispVal;
    VARIANT* pvarVal;
    CHAR* pcVal;
    USHORT* puiVal;
    ULONG* pulVal;
    ULONGLONG* pullVal;
    INT* pintVal;
    UINT* puintVal;
    PVOID byref;
  };
};

// Flags of VariantChangeType(Ex).
constexpr USHORT VARIANT_NOVALUEPROP = 0x01;
constexpr USHORT VARIANT_ALPHABOOL = 0x02;
constexpr USHORT VARIANT_NOUSEROVERRIDE = 0x04;
constexpr USHORT VARIANT_CALENDAR_HIJRI = 0x08;
constexpr USHORT VARIANT_LOCALBOOL = 0x10;

// BSTRs. A null text gives a null BSTR from SysAllocString; SysAllocStringLen with a null text
// gives `len` NUL characters. Allocation failure (or a length whose byte count does not fit
// the 32-bit prefix) gives null.
PLAPI BSTR SysAllocString(const OLECHAR* psz) noexcept;
PLAPI BSTR SysAllocStringLen(const OLECHAR* strIn, UINT ui) noexcept;
PLAPI BSTR SysAllocStringByteLen(LPCSTR psz, UINT len) noexcept;
PLAPI void SysFreeString(BSTR bstrString) noexcept;
PLAPI UINT SysStringLen(BSTR pbstr) noexcept;
PLAPI UINT SysStringByteLen(BSTR bstr) noexcept;

// Variants. VariantClear frees what the variant owns (a BSTR, an interface reference) and
// leaves VT_EMPTY; a by-reference variant owns nothing. VariantCopy makes a deep copy of a
// BSTR (length and embedded NULs kept) and adds a reference to an interface.
// VariantChangeTypeEx converts between the scalar types, BSTR, VT_UNKNOWN, VT_DISPATCH and
// VT_ERROR as described in platform/com/README.md; text is read and written with the 0x0409
// conventions ('.' decimal separator, ',' thousands separator accepted on input) whatever the
// locale id.
PLAPI void VariantInit(VARIANTARG* pvarg) noexcept;
PLAPI HRESULT VariantClear(VARIANTARG* pvarg) noexcept;
PLAPI HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept;
PLAPI HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags,
                                VARTYPE vt) noexcept;
PLAPI HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid,
                                  USHORT wFlags, VARTYPE vt) noexcept;

namespace pl::com {
// Test hook: BSTRs allocated and not yet freed, process-wide.
PLAPI long LiveBstrs() noexcept;
}  // namespace pl::com
