// VARIANT functions: VariantInit, VariantClear, VariantCopy and VariantChangeType(Ex).
#include <cfloat>
#include <cmath>
#include <cstring>
#include <string>

#include "pl/com.h"
#include "pl/oleauto.h"
#include "varconv.h"

namespace vc = pl::com::varconv;

namespace {

using i128 = __int128;

// The value types this platform supports.
bool IsValueType(VARTYPE vt) {
  switch (vt) {
    case VT_EMPTY: case VT_NULL: case VT_I2: case VT_I4: case VT_R4: case VT_R8: case VT_CY:
    case VT_DATE: case VT_BSTR: case VT_DISPATCH: case VT_ERROR: case VT_BOOL: case VT_UNKNOWN:
    case VT_I1: case VT_UI1: case VT_UI2: case VT_UI4: case VT_I8: case VT_UI8: case VT_INT:
    case VT_UINT:
      return true;
    default:
      return false;
  }
}

// VT_VARIANT is accepted only behind VT_BYREF, while VT_EMPTY and VT_NULL are accepted only by
// value because they have no data to point at.
bool IsValidType(VARTYPE vt) {
  if (vt & VT_BYREF) {
    VARTYPE base = static_cast<VARTYPE>(vt & ~VT_BYREF);
    if (base == VT_VARIANT) return true;
    return base != VT_EMPTY && base != VT_NULL && IsValueType(base);
  }
  return IsValueType(vt);
}

bool IsObject(VARTYPE vt) { return vt == VT_UNKNOWN || vt == VT_DISPATCH; }

// Callers check IsObject first, since any other type would have its bits read as an interface
// pointer. No reference is added.
IUnknown* ObjectOf(const VARIANT& v) {
  return v.vt == VT_DISPATCH ? static_cast<IUnknown*>(v.pdispVal) : v.punkVal;
}

// A by-value, non-owning view of `in`: by-reference variants are read through their pointer.
HRESULT Dereference(const VARIANT& in, VARIANT& out) {
  // A bitwise copy adds no reference and duplicates no string, so the result borrows from the
  // source and must not be cleared.
  out = in;
  if (!(in.vt & VT_BYREF)) return S_OK;
  VARTYPE base = static_cast<VARTYPE>(in.vt & ~VT_BYREF);
  if (in.byref == nullptr) return E_INVALIDARG;
  if (base == VT_VARIANT) {
    const VARIANT& inner = *in.pvarVal;
    // A reference to a variant that itself refers to a variant is refused, so the recursion below
    // goes one level at most.
    if (inner.vt == (VT_BYREF | VT_VARIANT) || !IsValidType(inner.vt)) return E_INVALIDARG;
    return Dereference(inner, out);
  }
  out.vt = base;
  // The values are read through `in` because the union members share storage, and writing to `out`
  // replaces its copy of the pointer.
  switch (base) {
    case VT_I2: out.iVal = *in.piVal; break;
    case VT_I4: out.lVal = *in.plVal; break;
    case VT_R4: out.fltVal = *in.pfltVal; break;
    case VT_R8: out.dblVal = *in.pdblVal; break;
    case VT_CY: out.cyVal = *in.pcyVal; break;
    case VT_DATE: out.date = *in.pdate; break;
    case VT_BSTR: out.bstrVal = *in.pbstrVal; break;
    case VT_DISPATCH: out.pdispVal = *in.ppdispVal; break;
    case VT_ERROR: out.scode = *in.pscode; break;
    case VT_BOOL: out.boolVal = *in.pboolVal; break;
    case VT_UNKNOWN: out.punkVal = *in.ppunkVal; break;
    case VT_I1: out.cVal = *in.pcVal; break;
    case VT_UI1: out.bVal = *in.pbVal; break;
    case VT_UI2: out.uiVal = *in.puiVal; break;
    case VT_UI4: out.ulVal = *in.pulVal; break;
    case VT_I8: out.llVal = *in.pllVal; break;
    case VT_UI8: out.ullVal = *in.pullVal; break;
    case VT_INT: out.intVal = *in.pintVal; break;
    case VT_UINT: out.uintVal = *in.puintVal; break;
    default: return DISP_E_BADVARTYPE;
  }
  return S_OK;
}

// VT_BOOL, VT_CY and VT_ERROR are left out although they are stored as integers; the conversions
// treat them separately.
bool IsIntegerType(VARTYPE vt) {
  switch (vt) {
    case VT_I1: case VT_UI1: case VT_I2: case VT_UI2: case VT_I4: case VT_UI4: case VT_INT:
    case VT_UINT: case VT_I8: case VT_UI8:
      return true;
    default:
      return false;
  }
}

// Widens to 128 bits so that signed and unsigned 64-bit values share one type and range checks
// need no mixed-sign comparison.
i128 IntegerOf(const VARIANT& v) {
  switch (v.vt) {
    case VT_I1: return static_cast<signed char>(v.cVal);
    case VT_UI1: return v.bVal;
    case VT_I2: return v.iVal;
    case VT_UI2: return v.uiVal;
    case VT_I4: return v.lVal;
    case VT_UI4: return v.ulVal;
    case VT_INT: return v.intVal;
    case VT_UINT: return v.uintVal;
    case VT_I8: return v.llVal;
    case VT_UI8: return v.ullVal;
    default: return 0;
  }
}

void RangeOf(VARTYPE vt, i128& lo, i128& hi) {
  switch (vt) {
    case VT_I1: lo = INT8_MIN, hi = INT8_MAX; break;
    case VT_UI1: lo = 0, hi = UINT8_MAX; break;
    case VT_I2: lo = INT16_MIN, hi = INT16_MAX; break;
    case VT_UI2: lo = 0, hi = UINT16_MAX; break;
    case VT_I4: case VT_INT: lo = INT32_MIN, hi = INT32_MAX; break;
    case VT_UI4: case VT_UINT: lo = 0, hi = UINT32_MAX; break;
    case VT_I8: lo = INT64_MIN, hi = INT64_MAX; break;
    default: lo = 0, hi = UINT64_MAX; break;  // VT_UI8
  }
}

// Narrows without checking, so the value must already lie within RangeOf for this type.
void StoreInteger(VARIANT& out, VARTYPE vt, i128 v) {
  out.vt = vt;
  switch (vt) {
    case VT_I1: out.cVal = static_cast<CHAR>(static_cast<int8_t>(v)); break;
    case VT_UI1: out.bVal = static_cast<BYTE>(v); break;
    case VT_I2: out.iVal = static_cast<SHORT>(v); break;
    case VT_UI2: out.uiVal = static_cast<USHORT>(v); break;
    case VT_I4: out.lVal = static_cast<LONG>(v); break;
    case VT_UI4: out.ulVal = static_cast<ULONG>(v); break;
    case VT_INT: out.intVal = static_cast<INT>(v); break;
    case VT_UINT: out.uintVal = static_cast<UINT>(v); break;
    case VT_I8: out.llVal = static_cast<LONGLONG>(v); break;
    default: out.ullVal = static_cast<ULONGLONG>(v); break;
  }
}

// A real number rounded half to even, as an integer; false for NaN, infinities and magnitudes
// no integer type holds.
bool RealToInteger(double x, i128& out) {
  // Casting a double outside the target range to an integer is undefined, so the bound is tested
  // first. 2^126 stays well inside the signed 128-bit range.
  if (!std::isfinite(x) || std::fabs(x) >= 0x1p126) return false;
  out = static_cast<i128>(vc::RoundHalfEven(x));
  return true;
}

// Currency (scaled by 10000) rounded half to even to an integer.
i128 CurrencyToInteger(int64_t cy) {
  // Division truncates toward zero, so a negative remainder is moved to the floor form before the
  // tie test. For -25000 (-2.5), q = -2 and r = -5000 become -3 and 5000; -3 is odd, so the result
  // is -2.
  i128 q = cy / 10000;
  i128 r = cy % 10000;
  if (r < 0) {  // floor division
    q -= 1;
    r += 10000;
  }
  if (r > 5000 || (r == 5000 && (q & 1) != 0)) q += 1;
  return q;
}

// A null BSTR has length 0 and so reads as empty text, which the number and date parsers reject.
BSTR Text(const VARIANT& v, UINT& length) {
  length = SysStringLen(v.bstrVal);
  return v.bstrVal;
}

// Brings the source to one 128-bit value first, so a single range check at the end serves every
// target type. The text "70000" parses well, but as a VT_I2 it exceeds 32767 and gives
// DISP_E_OVERFLOW.
HRESULT ToInteger(const VARIANT& v, VARTYPE vt, VARIANT& out) {
  i128 value = 0;
  switch (v.vt) {
    case VT_EMPTY: value = 0; break;
    case VT_BOOL: value = v.boolVal; break;  // VARIANT_TRUE counts as -1 (an I2)
    case VT_R4:
      if (!RealToInteger(v.fltVal, value)) return DISP_E_OVERFLOW;
      break;
    case VT_R8:
      if (!RealToInteger(v.dblVal, value)) return DISP_E_OVERFLOW;
      break;
    case VT_DATE:
      if (!RealToInteger(v.date, value)) return DISP_E_OVERFLOW;
      break;
    case VT_CY: value = CurrencyToInteger(v.cyVal.int64); break;
    case VT_BSTR: {
      UINT n;
      BSTR s = Text(v, n);
      vc::Decimal d;
      if (!vc::ParseDecimal(s, n, d)) return DISP_E_TYPEMISMATCH;
      // Rounds from the decimal digits and not through a double, so large 64-bit values in text
      // stay exact.
      if (!vc::RoundDecimal(d, 0, value)) return DISP_E_OVERFLOW;
      break;
    }
    default:
      if (!IsIntegerType(v.vt)) return DISP_E_TYPEMISMATCH;
      value = IntegerOf(v);
      break;
  }
  i128 lo, hi;
  RangeOf(vt, lo, hi);
  if (value < lo || value > hi) return DISP_E_OVERFLOW;
  StoreInteger(out, vt, value);
  return S_OK;
}

HRESULT ToDouble(const VARIANT& v, double& out) {
  switch (v.vt) {
    case VT_EMPTY: out = 0.0; return S_OK;
    case VT_BOOL: out = v.boolVal; return S_OK;
    case VT_R4: out = v.fltVal; return S_OK;
    case VT_R8: out = v.dblVal; return S_OK;
    case VT_DATE: out = v.date; return S_OK;
    case VT_CY: out = static_cast<double>(v.cyVal.int64) / 10000.0; return S_OK;
    case VT_BSTR: {
      UINT n;
      BSTR s = Text(v, n);
      vc::Decimal d;
      if (!vc::ParseDecimal(s, n, d)) return DISP_E_TYPEMISMATCH;
      if (!vc::DecimalToDouble(d, out)) return DISP_E_OVERFLOW;
      return S_OK;
    }
    default:
      if (!IsIntegerType(v.vt)) return DISP_E_TYPEMISMATCH;
      out = static_cast<double>(IntegerOf(v));
      return S_OK;
  }
}

// Works in units of 1/10000 and checks the 64-bit range once at the end. There is no VT_CY case
// because Convert copies a source that already has the target type.
HRESULT ToCurrency(const VARIANT& v, int64_t& out) {
  i128 value = 0;
  switch (v.vt) {
    case VT_EMPTY: value = 0; break;
    case VT_BOOL: value = static_cast<i128>(v.boolVal) * 10000; break;
    case VT_R4: case VT_R8: case VT_DATE: {
      double x = v.vt == VT_R4 ? v.fltVal : v.vt == VT_R8 ? v.dblVal : v.date;
      // Scaling comes before rounding so that four decimals survive: 1.5 becomes 15000. A product
      // that overflows to infinity is refused by RealToInteger.
      if (!RealToInteger(x * 10000.0, value)) return DISP_E_OVERFLOW;
      break;
    }
    case VT_BSTR: {
      UINT n;
      BSTR s = Text(v, n);
      vc::Decimal d;
      if (!vc::ParseDecimal(s, n, d)) return DISP_E_TYPEMISMATCH;
      if (!vc::RoundDecimal(d, 4, value)) return DISP_E_OVERFLOW;
      break;
    }
    default:
      if (!IsIntegerType(v.vt)) return DISP_E_TYPEMISMATCH;
      // The product is formed in 128 bits, so even the largest VT_UI8 cannot overflow before the
      // range check.
      value = IntegerOf(v) * 10000;
      break;
  }
  if (value < INT64_MIN || value > INT64_MAX) return DISP_E_OVERFLOW;
  out = static_cast<int64_t>(value);
  return S_OK;
}

HRESULT ToBool(const VARIANT& v, VARIANT_BOOL& out) {
  bool b = false;
  switch (v.vt) {
    case VT_EMPTY: b = false; break;
    case VT_BOOL: b = v.boolVal != 0; break;
    case VT_R4: b = v.fltVal != 0.0f; break;
    case VT_R8: b = v.dblVal != 0.0; break;
    case VT_DATE: b = v.date != 0.0; break;
    case VT_CY: b = v.cyVal.int64 != 0; break;
    case VT_BSTR: {
      UINT n;
      BSTR s = Text(v, n);
      if (vc::ParseBoolName(s, n, b)) break;
      vc::Decimal d;
      if (!vc::ParseDecimal(s, n, d)) return DISP_E_TYPEMISMATCH;
      // ParseDecimal stores no digits for zero, so "0.00" is false, while "1e-400" is true
      // although it would be 0 as a double.
      b = !d.digits.empty();
      break;
    }
    default:
      if (!IsIntegerType(v.vt)) return DISP_E_TYPEMISMATCH;
      b = IntegerOf(v) != 0;
      break;
  }
  out = b ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT ToDate(const VARIANT& v, double& out) {
  // Text must have a date form, so a number such as "1.5" is a type mismatch. Other sources are
  // taken as a count of days and range-checked below; ParseDate has already limited the year
  // itself.
  if (v.vt == VT_BSTR) {
    UINT n;
    BSTR s = Text(v, n);
    if (!vc::ParseDate(s, n, out)) return DISP_E_TYPEMISMATCH;
    return S_OK;
  }
  HRESULT hr = ToDouble(v, out);
  if (FAILED(hr)) return hr;
  if (!vc::IsValidDate(out)) return DISP_E_OVERFLOW;
  return S_OK;
}

// Has no VT_BSTR case because Convert copies strings directly. Building the text may throw
// std::bad_alloc, which Convert catches.
HRESULT ToText(const VARIANT& v, USHORT flags, std::wstring& out) {
  switch (v.vt) {
    case VT_EMPTY: out.clear(); return S_OK;
    case VT_BOOL:
      if (flags & (VARIANT_ALPHABOOL | VARIANT_LOCALBOOL)) out = v.boolVal ? L"True" : L"False";
      else out = v.boolVal ? L"-1" : L"0";
      return S_OK;
    case VT_R4: out = vc::FormatFloat(v.fltVal); return S_OK;
    case VT_R8: out = vc::FormatDouble(v.dblVal); return S_OK;
    case VT_CY: out = vc::FormatCurrency(v.cyVal.int64); return S_OK;
    case VT_DATE: return vc::FormatDate(v.date, out) ? S_OK : DISP_E_OVERFLOW;
    default:
      if (!IsIntegerType(v.vt)) return DISP_E_TYPEMISMATCH;
      out = vc::FormatInteger(IntegerOf(v));
      return S_OK;
  }
}

// The value of an object: its IDispatch's value property (DISPID_VALUE), which must be a
// plain value. `value` is owned by the caller when this succeeds.
HRESULT ValueProperty(const VARIANT& v, LCID lcid, USHORT flags, VARIANT& value) {
  VariantInit(&value);
  if (flags & VARIANT_NOVALUEPROP) return DISP_E_TYPEMISMATCH;
  IUnknown* object = ObjectOf(v);
  if (object == nullptr) return DISP_E_TYPEMISMATCH;
  IDispatch* disp = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&disp))) || disp == nullptr)
    return DISP_E_TYPEMISMATCH;
  DISPPARAMS none{nullptr, nullptr, 0, 0};
  HRESULT hr = disp->Invoke(DISPID_VALUE, IID_NULL, lcid, DISPATCH_PROPERTYGET, &none, &value, nullptr, nullptr);
  disp->Release();
  // An object as the value is refused, so Convert, which calls itself on this value, cannot be led
  // on from one object to another.
  if (FAILED(hr) || !IsValueType(value.vt) || IsObject(value.vt)) {
    VariantClear(&value);
    return DISP_E_TYPEMISMATCH;
  }
  return S_OK;
}

// Converts the by-value variant `v` to `vt` into the empty `out`, which then owns the result.
HRESULT Convert(const VARIANT& v, LCID lcid, USHORT flags, VARTYPE vt, VARIANT& out) {
  VariantInit(&out);
  // Comes before the refusal of VT_NULL and VT_ERROR, so these types still convert to themselves.
  // VariantCopy gives `out` its own string or object reference.
  if (v.vt == vt) return VariantCopy(&out, &v);
  if (vt == VT_EMPTY) return S_OK;
  if (v.vt == VT_NULL || v.vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  if (IsObject(vt)) {
    if (v.vt == VT_EMPTY) {
      out.vt = vt;
      out.punkVal = nullptr;
      return S_OK;
    }
    if (!IsObject(v.vt)) return DISP_E_TYPEMISMATCH;
    IUnknown* object = ObjectOf(v);
    void* p = nullptr;
    // A null object stays null in the new type. Otherwise QueryInterface returns a counted
    // reference, which passes to `out`.
    if (object != nullptr) {
      HRESULT hr = object->QueryInterface(vt == VT_DISPATCH ? IID_IDispatch : IID_IUnknown, &p);
      if (FAILED(hr)) return hr;
    }
    out.vt = vt;
    if (vt == VT_DISPATCH) out.pdispVal = static_cast<IDispatch*>(p);
    else out.punkVal = static_cast<IUnknown*>(p);
    return S_OK;
  }
  if (vt == VT_NULL) {
    if (v.vt != VT_EMPTY) return DISP_E_TYPEMISMATCH;
    out.vt = VT_NULL;
    return S_OK;
  }
  if (vt == VT_ERROR) return DISP_E_TYPEMISMATCH;

  if (IsObject(v.vt)) {
    VARIANT value;
    HRESULT hr = ValueProperty(v, lcid, flags, value);
    if (FAILED(hr)) return hr;
    hr = Convert(value, lcid, flags, vt, out);
    // `out` holds its own result by now, so the property value is freed on success and failure
    // alike.
    VariantClear(&value);
    return hr;
  }

  if (IsIntegerType(vt)) return ToInteger(v, vt, out);
  switch (vt) {
    case VT_R8: {
      double d;
      HRESULT hr = ToDouble(v, d);
      if (FAILED(hr)) return hr;
      out.vt = VT_R8;
      out.dblVal = d;
      return S_OK;
    }
    case VT_R4: {
      double d;
      HRESULT hr = ToDouble(v, d);
      if (FAILED(hr)) return hr;
      // Tested before narrowing, because converting a double beyond the float range is undefined.
      // Infinity fails the test; NaN passes and stays NaN.
      if (d < -FLT_MAX || d > FLT_MAX) return DISP_E_OVERFLOW;
      out.vt = VT_R4;
      out.fltVal = static_cast<float>(d);
      return S_OK;
    }
    case VT_CY: {
      int64_t cy;
      HRESULT hr = ToCurrency(v, cy);
      if (FAILED(hr)) return hr;
      out.vt = VT_CY;
      out.cyVal.int64 = cy;
      return S_OK;
    }
    case VT_DATE: {
      double d;
      HRESULT hr = ToDate(v, d);
      if (FAILED(hr)) return hr;
      out.vt = VT_DATE;
      out.date = d;
      return S_OK;
    }
    case VT_BOOL: {
      VARIANT_BOOL b;
      HRESULT hr = ToBool(v, b);
      if (FAILED(hr)) return hr;
      out.vt = VT_BOOL;
      out.boolVal = b;
      return S_OK;
    }
    case VT_BSTR: {
      std::wstring text;
      HRESULT hr;
      // The public conversion functions are noexcept, so an exception escaping from here would end
      // the process.
      try {
        hr = ToText(v, flags, text);
      } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
      }
      if (FAILED(hr)) return hr;
      BSTR b = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
      if (b == nullptr) return E_OUTOFMEMORY;
      out.vt = VT_BSTR;
      out.bstrVal = b;
      return S_OK;
    }
    default:
      return DISP_E_BADVARTYPE;
  }
}

}  // namespace

// Overwrites the variant without releasing anything, so it is meant for new or already emptied
// ones. On a variant that owns a string or object it would leak.
void VariantInit(VARIANTARG* pvarg) noexcept {
  if (pvarg == nullptr) return;
  pvarg->vt = VT_EMPTY;
  pvarg->wReserved1 = pvarg->wReserved2 = pvarg->wReserved3 = 0;
  pvarg->llVal = 0;
}

// Releases only what is held by value. By-reference types match none of the branches, so the data
// they point at is left to its owner. An unsupported type is refused with the variant untouched.
HRESULT VariantClear(VARIANTARG* pvarg) noexcept {
  if (pvarg == nullptr) return E_INVALIDARG;
  if (!IsValidType(pvarg->vt)) return DISP_E_BADVARTYPE;
  const VARTYPE vt = pvarg->vt;
  pvarg->vt = VT_EMPTY;
  // The variant is empty before anything it owned is released, so that a Release that
  // reaches this variant again finds nothing to free.
  if (vt == VT_BSTR) {
    SysFreeString(pvarg->bstrVal);
  } else if (vt == VT_UNKNOWN || vt == VT_DISPATCH) {
    IUnknown* p = vt == VT_DISPATCH ? static_cast<IUnknown*>(pvarg->pdispVal) : pvarg->punkVal;
    if (p != nullptr) p->Release();
  }
  return S_OK;
}

HRESULT VariantCopy(VARIANTARG* pvargDest, const VARIANTARG* pvargSrc) noexcept {
  if (pvargDest == nullptr || pvargSrc == nullptr) return E_INVALIDARG;
  // Copying a variant onto itself must stop here, since clearing the destination would release the
  // source.
  if (pvargDest == pvargSrc) return S_OK;
  // Checked before the destination is cleared, so a bad source type leaves it intact.
  if (!IsValidType(pvargSrc->vt)) return DISP_E_BADVARTYPE;
  HRESULT hr = VariantClear(pvargDest);
  if (FAILED(hr)) return hr;
  // Starts from a bitwise copy, then gives owned types their own string or reference. By-reference
  // types keep sharing the pointer.
  VARIANT copy = *pvargSrc;
  if (copy.vt == VT_BSTR) {
    if (pvargSrc->bstrVal != nullptr) {
      // Copies by byte length, so embedded NULs and an odd trailing byte survive. If this fails,
      // the destination has already been emptied.
      copy.bstrVal = SysAllocStringByteLen(reinterpret_cast<LPCSTR>(pvargSrc->bstrVal),
                                           SysStringByteLen(pvargSrc->bstrVal));
      if (copy.bstrVal == nullptr) return E_OUTOFMEMORY;
    }
  } else if (IsObject(copy.vt)) {
    IUnknown* p = ObjectOf(copy);
    if (p != nullptr) p->AddRef();
  }
  *pvargDest = copy;
  return S_OK;
}

HRESULT VariantChangeTypeEx(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, LCID lcid, USHORT wFlags,
                            VARTYPE vt) noexcept {
  if (pvargDest == nullptr || pvarSrc == nullptr) return E_INVALIDARG;
  if (!IsValueType(vt) || !IsValidType(pvarSrc->vt)) return DISP_E_BADVARTYPE;
  VARIANT value;
  HRESULT hr = Dereference(*pvarSrc, value);
  if (FAILED(hr)) return hr;
  VARIANT result;
  // The result is built apart from the destination, so both arguments may be the same variant: the
  // source is fully read before anything is cleared.
  hr = Convert(value, lcid, wFlags, vt, result);
  if (FAILED(hr)) return hr;  // the destination is left as it was
  hr = VariantClear(pvargDest);
  if (FAILED(hr)) {
    // The destination had an unsupported type and could not be cleared, so the finished result is
    // freed here instead of leaking.
    VariantClear(&result);
    return hr;
  }
  *pvargDest = result;
  return S_OK;
}

HRESULT VariantChangeType(VARIANTARG* pvargDest, const VARIANTARG* pvarSrc, USHORT wFlags, VARTYPE vt) noexcept {
  // The locale only reaches the Invoke call that reads an object's value; the text forms do not
  // depend on it.
  return VariantChangeTypeEx(pvargDest, pvarSrc, LOCALE_USER_DEFAULT, wFlags, vt);
}
