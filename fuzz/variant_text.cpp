// Feeds arbitrary text to VariantChangeTypeEx from VT_BSTR to every scalar type, and converts
// each result back to text. Each input byte becomes one WCHAR (bytes 0xF0..0xFF spread over the
// wide range, so that embedded NULs and non-ASCII characters occur too).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "pl/oleauto.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::vector<WCHAR> text;
  text.reserve(size);
  for (size_t i = 0; i < size; ++i) {
    uint8_t b = data[i];
    text.push_back(b >= 0xF0 ? static_cast<WCHAR>(0x00A0 + (b - 0xF0) * 0x1111) : static_cast<WCHAR>(b));
  }
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  src.bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
  if (src.bstrVal == nullptr) return 0;
  static const VARTYPE kTargets[] = {VT_I1, VT_UI1, VT_I2, VT_UI2, VT_I4, VT_UI4, VT_INT, VT_UINT, VT_I8,
                                     VT_UI8, VT_R4, VT_R8, VT_CY, VT_DATE, VT_BOOL, VT_EMPTY, VT_NULL};
  for (VARTYPE vt : kTargets) {
    VARIANT dst;
    VariantInit(&dst);
    if (VariantChangeTypeEx(&dst, &src, 0x0409, 0, vt) == S_OK) {
      if (dst.vt != vt) __builtin_trap();
      VARIANT back;
      VariantInit(&back);
      if (VariantChangeTypeEx(&back, &dst, 0x0409, VARIANT_ALPHABOOL, VT_BSTR) == S_OK) {
        // The text of a number reads back as the same type.
        VARIANT again;
        VariantInit(&again);
        if (vt != VT_EMPTY && vt != VT_NULL && VariantChangeTypeEx(&again, &back, 0x0409, 0, vt) != S_OK)
          __builtin_trap();
        VariantClear(&again);
      }
      VariantClear(&back);
    }
    VariantClear(&dst);
  }
  VariantClear(&src);
  return 0;
}
