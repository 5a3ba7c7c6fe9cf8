/*
 * Gives the calculation enumerators fixed answers to parameter, scaling and output-flag queries,
 * and turns numeric parameters into text and back. HandOutNumbers passes on what NumbersText
 * builds, and ReadNumbers reads that same form. Both are noexcept, so exceptions end in them as a
 * count or an HRESULT.
 */
#include "analysis/coord/bpenum_common.h"

#include <charconv>
#include <cmath>
#include <locale>

#include "foundation/streams.h"
#include "framework/com/handout.h"

#include "framework/services/msgid.h"

namespace BPEnums {

namespace {
inline constexpr GUID kBPEventFamilyGuid = pl::guid("{675DCBAA-9D20-4E6B-B408-D0301B535486}");
}  // namespace

DWORD BPEventKind(WORD subId) {
  const WORD id = RegistryIdOf<kBPEventFamilyGuid>();
  return id ? ZELMakeId(id, subId) : 0;
}

HRESULT SharedGetParamFlags(LONG c, DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = c != 0 ? CALC_PARAMS_NUMERIC : 0;
  return S_OK;
}

HRESULT SharedGetScaling(CalcScaling* scaling) noexcept {
  if (!scaling) return E_POINTER;
  *scaling = CalcScaling{1, 1, 0.0};
  return S_OK;
}

HRESULT SharedGetOutputFlags(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = kBPOutputFlags;
  return S_OK;
}

int ReadNumbers(IORVString* text, double* values, int max) noexcept {
  if (!text || !values || max <= 0) return 0;
  try {
    ORV::String s;
    s.AssignFrom(text);
    ORV::basic_istrstream in(s.c_str());
    in.imbue(std::locale::classic());
    int n = 0;
    while (n < max) {
      double v = 0.0;
      // With max at 4, "0 2.5 x 7" gives 2, and the later slots keep what the caller put there.
      if (!(in >> v)) break;
      values[n++] = v;
    }
    return n;
  } catch (...) {
    // Slots filled before the exception stay written, though none is counted.
    return 0;
  }
}

ORV::String NumbersText(std::initializer_list<double> values) {
  std::wstring out;
  for (double v : values) {
    if (!out.empty()) out += L' ';
    // A double's shortest form needs at most 24 characters, so the conversion cannot run out of
    // room.
    char buf[64];
    // Shortest form that reads back to the same value; the classic locale's form.
    auto r = std::to_chars(buf, buf + sizeof buf, v);
    for (const char* p = buf; p != r.ptr; ++p) out += static_cast<WCHAR>(*p);
  }
  return ORV::String::StringFromWString(out);
}

HRESULT HandOutNumbers(std::initializer_list<double> values, IORVString** text) noexcept {
  if (!text) return E_POINTER;
  *text = nullptr;
  try {
    return ORV::HandOutString(NumbersText(values), text);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace BPEnums
