// VARIANT conversions in the 0x0409 locale, VariantCopy and VariantClear.
#include <gtest/gtest.h>

#include <atomic>
#include <cfloat>
#include <cmath>
#include <string>

#include "pl/com.h"
#include "pl/oleauto.h"

namespace {

// Converts VARIANTs from one type to another in a fixed US English locale and checks the value,
// the result code and who frees what. Small builders make a tagged value of each source type;
// ToText and FromText carry the text tables and free the text they work with, while the other
// tests call VariantChangeTypeEx directly. Three rules recur: ties round to the even neighbour, a
// result outside the target's range is an overflow, and text that cannot be read is a type
// mismatch. A destination must be initialised before a conversion, since the call replaces what it
// holds.
constexpr LCID kUS = 0x0409;

VARIANT I4(LONG v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_I4;
  r.lVal = v;
  return r;
}
VARIANT R8(double v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_R8;
  r.dblVal = v;
  return r;
}
VARIANT R4(float v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_R4;
  r.fltVal = v;
  return r;
}
// VARIANT_TRUE is -1, with all 16 bits set, not 1. Later cases depend on this when a boolean
// becomes a number.
VARIANT Bool(bool v) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BOOL;
  r.boolVal = v ? VARIANT_TRUE : VARIANT_FALSE;
  return r;
}
// Currency is a whole number of ten-thousandths: 15000 stands for 1.5 and -5 for -0.0005.
VARIANT Cy(int64_t scaled) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_CY;
  r.cyVal.int64 = scaled;
  return r;
}
// A date counts days from 30 December 1899, with the time of day as the fraction: 36526.5 is noon
// on 1 January 2000.
VARIANT Date(double d) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_DATE;
  r.date = d;
  return r;
}
// Owns its BSTR: clear it with VariantClear.
VARIANT Str(const wchar_t* text) {
  VARIANT r;
  VariantInit(&r);
  r.vt = VT_BSTR;
  r.bstrVal = SysAllocString(text);
  return r;
}

// Converts to text and returns it ("<hr>" on failure).
std::wstring ToText(VARIANT src, USHORT flags = 0) {
  VARIANT dst;
  VariantInit(&dst);
  HRESULT hr = VariantChangeTypeEx(&dst, &src, kUS, flags, VT_BSTR);
  // The parameter is a shallow copy, so clearing it frees any BSTR the caller's VARIANT also
  // points to. Pass a temporary, or a value that owns nothing.
  VariantClear(&src);
  if (FAILED(hr)) return L"<" + std::to_wstring(static_cast<uint32_t>(hr)) + L">";
  EXPECT_EQ(dst.vt, VT_BSTR);
  // Built from the stored length, so a NUL inside the text would not cut it short.
  std::wstring out(dst.bstrVal, SysStringLen(dst.bstrVal));
  VariantClear(&dst);
  return out;
}

// Initialises out without clearing it first, so a caller that reuses a VARIANT must make sure it
// owns nothing. After a failure out is still VT_EMPTY.
HRESULT FromText(const wchar_t* text, VARTYPE vt, VARIANT& out) {
  VARIANT src = Str(text);
  VariantInit(&out);
  HRESULT hr = VariantChangeTypeEx(&out, &src, kUS, 0, vt);
  VariantClear(&src);
  return hr;
}

TEST(VariantToText, NumbersUseTheRealPlatformsDigits) {
  struct Case {
    VARIANT v;
    const wchar_t* text;
  } cases[] = {
      {I4(123), L"123"},
      {I4(-5), L"-5"},
      {R8(0.1), L"0.1"},
      {R8(0.1 + 0.2), L"0.3"},  // 15 significant digits, not the shortest round trip
      {R8(1.0 / 3.0), L"0.333333333333333"},
      {R8(-2.5), L"-2.5"},
      {R8(1e20), L"1E+20"},
      {R8(1e-5), L"1E-05"},
      {R8(123456789012345.0), L"123456789012345"},
      {R8(1234567890123456.0), L"1.23456789012346E+15"},
      {R4(0.1f), L"0.1"},
      {R4(1.0f / 3.0f), L"0.3333333"},
      {R4(16777216.0f), L"1.677722E+07"},
      {Cy(15000), L"1.5"},
      {Cy(-5), L"-0.0005"},
      {Cy(20000), L"2"},
      {Bool(true), L"-1"},
      {Bool(false), L"0"},
  };
  // A double shows at most 15 significant digits and a float 7: 16777216 as a float becomes
  // 1.677722E+07, and a double with 16 digits moves to exponent form. Booleans come out as -1 and
  // 0.
  for (Case& c : cases) EXPECT_EQ(ToText(c.v), c.text);

  VARIANT empty;
  VariantInit(&empty);
  // An empty VARIANT converts to empty text; this is a success, not a mismatch.
  EXPECT_EQ(ToText(empty), L"");
}

TEST(VariantToText, BooleansAsWordsWithAlphaBool) {
  EXPECT_EQ(ToText(Bool(true), VARIANT_ALPHABOOL), L"True");
  EXPECT_EQ(ToText(Bool(false), VARIANT_ALPHABOOL), L"False");
  // The local form uses the locale's own word, which in US English is the same "True".
  EXPECT_EQ(ToText(Bool(true), VARIANT_LOCALBOOL), L"True");
}

TEST(VariantToText, DatesInUsEnglishForm) {
  struct Case {
    double date;
    const wchar_t* text;
  } cases[] = {
      {36526.0, L"1/1/2000"},
      {36526.5, L"1/1/2000 12:00:00 PM"},
      {0.0, L"12:00:00 AM"},
      {0.25, L"6:00:00 AM"},
      {2.0 + 13.5 / 24.0, L"1/1/1900 1:30:00 PM"},
      {-1.25, L"12/29/1899 6:00:00 AM"},
  };
  // A zero time is left out, and so is day zero, which is why 0.25 prints only a time. For
  // negative dates the whole part counts days back but the fraction still runs forward: -1.25 is
  // the day before day zero, at 6:00 AM.
  for (const Case& c : cases) EXPECT_EQ(ToText(Date(c.date)), c.text) << c.date;
}

TEST(VariantFromText, NumbersAcceptSeparatorsAndWhiteSpace) {
  struct Case {
    const wchar_t* text;
    double value;
  } cases[] = {
      {L"1,234.5", 1234.5}, {L"  42  ", 42.0}, {L"-0.25", -0.25}, {L"+7", 7.0},
      {L"1e3", 1000.0},     {L"2.5E-2", 0.025}, {L".5", 0.5},     {L"3.", 3.0},
  };
  // Group separators, blanks at either end, a leading plus and a missing digit on one side of the
  // point are all accepted.
  for (const Case& c : cases) {
    VARIANT v;
    ASSERT_EQ(FromText(c.text, VT_R8, v), S_OK) << c.text;
    EXPECT_EQ(v.vt, VT_R8);
    EXPECT_DOUBLE_EQ(v.dblVal, c.value) << c.text;
  }
}

TEST(VariantFromText, BadTextIsATypeMismatch) {
  const wchar_t* bad[] = {L"", L"   ", L"abc", L"1.2.3", L"12abc", L"1e", L",5", L"- 5", L"0x10", L"1 2"};
  // Blanks are fine around a number but not inside it, a separator needs digits before it, an
  // exponent needs digits after it, and hexadecimal is not read.
  for (const wchar_t* text : bad) {
    for (VARTYPE vt : {VT_I4, VT_R8, VT_CY, VT_UI1}) {
      VARIANT v;
      EXPECT_EQ(FromText(text, vt, v), DISP_E_TYPEMISMATCH) << text << " to " << vt;
      // The failed conversion wrote nothing, so the destination is as FromText initialised it.
      EXPECT_EQ(v.vt, VT_EMPTY);
    }
  }
  VARIANT n;
  VariantInit(&n);
  n.vt = VT_BSTR;
  n.bstrVal = nullptr;  // a null BSTR is the empty text
  VARIANT out;
  VariantInit(&out);
  EXPECT_EQ(VariantChangeTypeEx(&out, &n, kUS, 0, VT_I4), DISP_E_TYPEMISMATCH);
}

TEST(VariantFromText, TextToIntegersRoundsHalfToEvenAndChecksRange) {
  struct Case {
    const wchar_t* text;
    VARTYPE vt;
    HRESULT hr;
    long long value;
  } cases[] = {
      {L"2.5", VT_I4, S_OK, 2},
      {L"3.5", VT_I4, S_OK, 4},
      {L"-2.5", VT_I4, S_OK, -2},
      {L"2.5000001", VT_I4, S_OK, 3},
      {L"0.4999", VT_I2, S_OK, 0},
      {L"32767", VT_I2, S_OK, 32767},
      {L"32767.5", VT_I2, DISP_E_OVERFLOW, 0},
      {L"-32768.5", VT_I2, S_OK, -32768},
      {L"255", VT_UI1, S_OK, 255},
      {L"256", VT_UI1, DISP_E_OVERFLOW, 0},
      {L"-1", VT_UI4, DISP_E_OVERFLOW, 0},
      {L"9223372036854775807", VT_I8, S_OK, INT64_MAX},
      {L"9223372036854775808", VT_I8, DISP_E_OVERFLOW, 0},
      {L"1e100", VT_I4, DISP_E_OVERFLOW, 0},
      {L"1,000,000", VT_I4, S_OK, 1000000},
  };
  // Rounding comes before the range check: 32767.5 ties to 32768 and overflows VT_I2, while
  // -32768.5 ties to -32768 and fits. The largest VT_I8 value must not pass through a double,
  // which would round it up to 2^63 and out of range.
  for (const Case& c : cases) {
    VARIANT v;
    HRESULT hr = FromText(c.text, c.vt, v);
    EXPECT_EQ(hr, c.hr) << c.text;
    // Failed cases have no value to compare.
    if (hr != S_OK) continue;
    EXPECT_EQ(v.vt, c.vt);
    // Each type keeps its value in its own union member, so the member read has to follow the
    // requested type.
    long long got = c.vt == VT_I4 ? v.lVal : c.vt == VT_I2 ? v.iVal : c.vt == VT_UI1 ? v.bVal : v.llVal;
    EXPECT_EQ(got, c.value) << c.text;
  }
  VARIANT big;
  // Tested apart from the table because this value does not fit the table's signed long long.
  ASSERT_EQ(FromText(L"18446744073709551615", VT_UI8, big), S_OK);
  EXPECT_EQ(big.ullVal, UINT64_MAX);
}

TEST(VariantFromText, TextToCurrencyAndBoolean) {
  VARIANT v;
  ASSERT_EQ(FromText(L"1.23456", VT_CY, v), S_OK);
  // 1.23456 * 10000 is 12345.6, which rounds to 12346.
  EXPECT_EQ(v.cyVal.int64, 12346);
  ASSERT_EQ(FromText(L"0.00005", VT_CY, v), S_OK);
  EXPECT_EQ(v.cyVal.int64, 0);  // tie to even
  ASSERT_EQ(FromText(L"0.00015", VT_CY, v), S_OK);
  // 0.00015 is 1.5 ten-thousandths and ties up to 2, as 0.5 above tied down to 0; in both cases
  // the even neighbour wins.
  EXPECT_EQ(v.cyVal.int64, 2);

  struct Case {
    const wchar_t* text;
    HRESULT hr;
    VARIANT_BOOL value;
  } bools[] = {{L"True", S_OK, VARIANT_TRUE}, {L"false", S_OK, VARIANT_FALSE}, {L" TRUE ", S_OK, VARIANT_TRUE},
               {L"0", S_OK, VARIANT_FALSE},   {L"5", S_OK, VARIANT_TRUE},        {L"0.0", S_OK, VARIANT_FALSE},
               {L"yes", DISP_E_TYPEMISMATCH, 0}};
  // The words match in any case and with blanks around them. Numeric text is true when its value
  // is not zero, so "5" is true and "0.0" is false; other words such as "yes" are refused.
  for (const Case& c : bools) {
    EXPECT_EQ(FromText(c.text, VT_BOOL, v), c.hr) << c.text;
    if (c.hr == S_OK) {
      EXPECT_EQ(v.boolVal, c.value) << c.text;
    }
  }
}

TEST(VariantFromText, TextToDate) {
  struct Case {
    const wchar_t* text;
    HRESULT hr;
    double date;
  } cases[] = {
      {L"1/1/2000", S_OK, 36526.0},
      {L"2000-01-01", S_OK, 36526.0},
      {L"1/1/2000 12:00:00 PM", S_OK, 36526.5},
      {L"6:00 AM", S_OK, 0.25},
      {L"18:00", S_OK, 0.75},
      {L"12/29/1899 6:00 AM", S_OK, -1.25},
      {L"2/29/2001", DISP_E_TYPEMISMATCH, 0},
      {L"13/1/2000", DISP_E_TYPEMISMATCH, 0},
      {L"25:00", DISP_E_TYPEMISMATCH, 0},
      {L"soon", DISP_E_TYPEMISMATCH, 0},
  };
  // Text with only a time falls on day zero, so 18:00 is 0.75. Impossible dates are refused, not
  // adjusted: 2001 has no 29 February, and 13/1/2000 is not reread with the day first.
  for (const Case& c : cases) {
    VARIANT v;
    EXPECT_EQ(FromText(c.text, VT_DATE, v), c.hr) << c.text;
    if (c.hr == S_OK) {
      EXPECT_DOUBLE_EQ(v.date, c.date) << c.text;
    }
  }
}

TEST(VariantNumbers, RealToIntegerRoundsHalfToEven) {
  struct Case {
    double value;
    VARTYPE vt;
    HRESULT hr;
    long long result;
  } cases[] = {
      {2.5, VT_I2, S_OK, 2},          {3.5, VT_I2, S_OK, 4},
      {-0.5, VT_I4, S_OK, 0},         {-1.5, VT_I4, S_OK, -2},
      {2.4999999, VT_I4, S_OK, 2},    {32767.5, VT_I2, DISP_E_OVERFLOW, 0},
      {-32768.5, VT_I2, S_OK, -32768}, {255.5, VT_UI1, DISP_E_OVERFLOW, 0},
      {-0.4, VT_UI1, S_OK, 0},        {NAN, VT_I4, DISP_E_OVERFLOW, 0},
      {INFINITY, VT_I8, DISP_E_OVERFLOW, 0}, {4294967295.0, VT_UI4, S_OK, 4294967295LL},
      {9.3e18, VT_I8, DISP_E_OVERFLOW, 0},
  };
  // The rounded value is what must fit: -0.4 becomes 0 and is accepted by an unsigned byte, while
  // 255.5 becomes 256 and is not. NaN and infinity report overflow, not a type mismatch.
  for (const Case& c : cases) {
    VARIANT src = R8(c.value), dst;
    VariantInit(&dst);
    EXPECT_EQ(VariantChangeTypeEx(&dst, &src, kUS, 0, c.vt), c.hr) << c.value;
    if (c.hr != S_OK) {
      // An overflow leaves the destination empty, not holding a clamped value.
      EXPECT_EQ(dst.vt, VT_EMPTY);
      continue;
    }
    long long got = c.vt == VT_I2 ? dst.iVal : c.vt == VT_I4 ? dst.lVal : c.vt == VT_UI1 ? dst.bVal
                  : c.vt == VT_UI4 ? static_cast<long long>(dst.ulVal) : dst.llVal;
    EXPECT_EQ(got, c.result) << c.value;
  }
}

TEST(VariantNumbers, IntegerRangesAndBooleans) {
  struct Case {
    VARIANT v;
    VARTYPE vt;
    HRESULT hr;
  } cases[] = {
      {I4(70000), VT_I2, DISP_E_OVERFLOW}, {I4(-129), VT_I1, DISP_E_OVERFLOW}, {I4(-128), VT_I1, S_OK},
      {I4(-1), VT_UI2, DISP_E_OVERFLOW},    {I4(65535), VT_UI2, S_OK},          {I4(-1), VT_UINT, DISP_E_OVERFLOW},
      {Bool(true), VT_UI1, DISP_E_OVERFLOW},  // a boolean converts as the 16-bit -1 or 0
      {Bool(true), VT_I4, S_OK},              {Cy(25000), VT_I4, S_OK},
      {R8(1e39), VT_R4, DISP_E_OVERFLOW},     {R8(FLT_MAX), VT_R4, S_OK},
      {R8(1e16), VT_CY, DISP_E_OVERFLOW},     {R8(3e6), VT_DATE, DISP_E_OVERFLOW},
  };
  // True fails for VT_UI1 because -1 is below zero. 1e16 as currency would need 1e20
  // ten-thousandths, more than 64 bits hold, and day 3000000 falls after the year 9999, where
  // dates end.
  for (Case& c : cases) {
    VARIANT dst;
    VariantInit(&dst);
    EXPECT_EQ(VariantChangeTypeEx(&dst, &c.v, kUS, 0, c.vt), c.hr) << c.v.vt << " to " << c.vt;
  }

  VARIANT t = Bool(true), dst;
  VariantInit(&dst);
  ASSERT_EQ(VariantChangeTypeEx(&dst, &t, kUS, 0, VT_I4), S_OK);
  EXPECT_EQ(dst.lVal, -1);
  VARIANT cy = Cy(25000);  // 2.5 rounds to 2
  ASSERT_EQ(VariantChangeTypeEx(&dst, &cy, kUS, 0, VT_I4), S_OK);
  EXPECT_EQ(dst.lVal, 2);
  // Any value other than zero is true. Rounding to a whole number first would give 0 here, and so
  // false.
  VARIANT r = R8(-0.0001);
  ASSERT_EQ(VariantChangeTypeEx(&dst, &r, kUS, 0, VT_BOOL), S_OK);
  EXPECT_EQ(dst.boolVal, VARIANT_TRUE);
  VARIANT big = R8(1.23456);
  ASSERT_EQ(VariantChangeTypeEx(&dst, &big, kUS, 0, VT_CY), S_OK);
  EXPECT_EQ(dst.cyVal.int64, 12346);
}

TEST(VariantNumbers, EmptyNullAndError) {
  VARIANT empty, null, err, dst;
  VariantInit(&empty);
  VariantInit(&null);
  null.vt = VT_NULL;
  VariantInit(&err);
  err.vt = VT_ERROR;
  err.scode = DISP_E_PARAMNOTFOUND;
  VariantInit(&dst);

  // Empty stands for the zero of the target type: 0 as a number, false as a boolean.
  ASSERT_EQ(VariantChangeTypeEx(&dst, &empty, kUS, 0, VT_I4), S_OK);
  EXPECT_EQ(dst.lVal, 0);
  ASSERT_EQ(VariantChangeTypeEx(&dst, &empty, kUS, 0, VT_BOOL), S_OK);
  EXPECT_EQ(dst.boolVal, VARIANT_FALSE);
  ASSERT_EQ(VariantChangeTypeEx(&dst, &empty, kUS, 0, VT_NULL), S_OK);
  EXPECT_EQ(dst.vt, VT_NULL);
  // Null and error values carry nothing to convert, so unlike empty they are refused for all five
  // of these types.
  for (VARTYPE vt : {VT_I4, VT_R8, VT_BSTR, VT_BOOL, VT_DATE}) {
    EXPECT_EQ(VariantChangeTypeEx(&dst, &null, kUS, 0, vt), DISP_E_TYPEMISMATCH) << vt;
    EXPECT_EQ(VariantChangeTypeEx(&dst, &err, kUS, 0, vt), DISP_E_TYPEMISMATCH) << vt;
  }
  ASSERT_EQ(VariantChangeTypeEx(&dst, &err, kUS, 0, VT_ERROR), S_OK);
  EXPECT_EQ(dst.scode, DISP_E_PARAMNOTFOUND);
  // A target type the conversion does not support, or one with the by-reference flag, gets its own
  // error, distinct from a source that does not suit the target.
  EXPECT_EQ(VariantChangeTypeEx(&dst, &err, kUS, 0, VT_DECIMAL), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantChangeTypeEx(&dst, &err, kUS, 0, VT_I4 | VT_BYREF), DISP_E_BADVARTYPE);
}

TEST(VariantChange, InPlaceReplacesTheSourceAndFailureKeepsIt) {
  long before = pl::com::LiveBstrs();
  VARIANT v = Str(L"12.5");
  // Source and destination are the same VARIANT, so the number must be worked out before the text
  // is freed.
  ASSERT_EQ(VariantChangeTypeEx(&v, &v, kUS, 0, VT_R8), S_OK);
  EXPECT_EQ(v.vt, VT_R8);
  EXPECT_EQ(v.dblVal, 12.5);
  EXPECT_EQ(pl::com::LiveBstrs(), before);  // the text was freed

  VARIANT s = Str(L"nope");
  // A failure in place must leave the text intact and still owned by s, which serves as the source
  // below.
  EXPECT_EQ(VariantChangeTypeEx(&s, &s, kUS, 0, VT_I4), DISP_E_TYPEMISMATCH);
  ASSERT_EQ(s.vt, VT_BSTR);
  EXPECT_STREQ(s.bstrVal, L"nope");

  VARIANT dst = Str(L"old");
  EXPECT_EQ(VariantChangeTypeEx(&dst, &s, kUS, 0, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_STREQ(dst.bstrVal, L"old");  // a failed conversion leaves the destination alone
  // Success frees "old" and stores a copy of the text, not the same pointer, so both VARIANTs need
  // their own VariantClear.
  ASSERT_EQ(VariantChangeTypeEx(&dst, &s, kUS, 0, VT_BSTR), S_OK);
  EXPECT_STREQ(dst.bstrVal, L"nope");
  EXPECT_NE(dst.bstrVal, s.bstrVal);
  VariantClear(&dst);
  VariantClear(&s);
  // Back to the baseline: the replaced text, the copy and the source have all been freed exactly
  // once.
  EXPECT_EQ(pl::com::LiveBstrs(), before);
}

TEST(VariantChange, ByReferenceSourcesAreRead) {
  LONG value = 42;
  VARIANT ref;
  VariantInit(&ref);
  ref.vt = VT_BYREF | VT_I4;
  ref.plVal = &value;
  // ToText clears its copy of ref, but a by-reference VARIANT owns nothing, so value is left
  // alone.
  EXPECT_EQ(ToText(ref), L"42");

  VARIANT inner = R8(2.5);
  VARIANT outer;
  VariantInit(&outer);
  outer.vt = VT_BYREF | VT_VARIANT;
  outer.pvarVal = &inner;
  // The reference leads to another VARIANT, and it is the inner type, VT_R8, that decides how the
  // value is read.
  EXPECT_EQ(ToText(outer), L"2.5");
  EXPECT_EQ(inner.vt, VT_R8);  // untouched
}

TEST(VariantCopy, CopiesTextDeeplyWithEmbeddedNuls) {
  const wchar_t text[] = {L'x', 0, L'y'};
  VARIANT src;
  VariantInit(&src);
  src.vt = VT_BSTR;
  // Length 3 with a NUL in the middle: a copy that stopped at the first NUL would lose the 'y'.
  src.bstrVal = SysAllocStringLen(text, 3);
  VARIANT dst = I4(7);
  ASSERT_EQ(VariantCopy(&dst, &src), S_OK);
  ASSERT_EQ(dst.vt, VT_BSTR);
  EXPECT_NE(dst.bstrVal, src.bstrVal);
  EXPECT_EQ(SysStringLen(dst.bstrVal), 3u);
  EXPECT_EQ(dst.bstrVal[2], L'y');
  VariantClear(&src);
  VariantClear(&dst);

  VARIANT nullText;
  VariantInit(&nullText);
  nullText.vt = VT_BSTR;
  nullText.bstrVal = nullptr;
  ASSERT_EQ(VariantCopy(&dst, &nullText), S_OK);
  // A null BSTR stays null when copied and is not turned into an allocated empty string.
  EXPECT_EQ(dst.bstrVal, nullptr);

  VARIANT bad;
  VariantInit(&bad);
  bad.vt = 0x7F;
  // An unknown type tag is refused by both copy and clear, as neither can tell what the VARIANT
  // might own.
  EXPECT_EQ(VariantCopy(&dst, &bad), DISP_E_BADVARTYPE);
  EXPECT_EQ(VariantClear(&bad), DISP_E_BADVARTYPE);
}

// An object whose value property is 5, counting its references.
class Valued final : public IDispatch {
 public:
  // Starts at 1 for the test's stack object. Release never deletes, so the count can be read at
  // any point.
  std::atomic<ULONG> refs{1};
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override {
    if (riid == IID_IUnknown || riid == IID_IDispatch) {
      *ppv = static_cast<IDispatch*>(this);
      AddRef();
      return S_OK;
    }
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetTypeInfoCount(UINT* n) noexcept override {
    *n = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetTypeInfo(UINT, LCID, ITypeInfo**) noexcept override { return E_NOTIMPL; }
  // Names are never resolved, so a conversion has to ask for the value by DISPID_VALUE.
  HRESULT STDMETHODCALLTYPE GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT STDMETHODCALLTYPE Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS* params, VARIANT* result,
                                   EXCEPINFO*, UINT*) noexcept override {
    // Only a property read of the default member without arguments is answered; anything else
    // fails as an unknown member.
    if (id != DISPID_VALUE || !(flags & DISPATCH_PROPERTYGET) || params->cArgs != 0) return DISP_E_MEMBERNOTFOUND;
    result->vt = VT_I4;
    result->lVal = 5;
    return S_OK;
  }
};

TEST(VariantObjects, ValuePropertyAndInterfaceConversions) {
  Valued obj;
  VARIANT d;
  VariantInit(&d);
  d.vt = VT_DISPATCH;
  // The pointer is borrowed without AddRef, so d must not be cleared: that would release a
  // reference it never took.
  d.pdispVal = &obj;

  VARIANT dst;
  VariantInit(&dst);
  // Two steps: the value property yields the integer 5, which is then converted to text.
  ASSERT_EQ(VariantChangeTypeEx(&dst, &d, kUS, 0, VT_BSTR), S_OK);
  EXPECT_STREQ(dst.bstrVal, L"5");
  VariantClear(&dst);
  // With the value property ruled out, an object has no number to offer. The count of 1 below
  // shows that neither conversion kept a reference.
  EXPECT_EQ(VariantChangeTypeEx(&dst, &d, kUS, VARIANT_NOVALUEPROP, VT_I4), DISP_E_TYPEMISMATCH);
  EXPECT_EQ(obj.refs, 1u);

  // A conversion between interface types keeps the object and adds a reference for the
  // destination. The counts climb to 2 and 3, and each VariantClear gives one back.
  ASSERT_EQ(VariantChangeTypeEx(&dst, &d, kUS, 0, VT_UNKNOWN), S_OK);
  EXPECT_EQ(dst.vt, VT_UNKNOWN);
  EXPECT_EQ(dst.punkVal, static_cast<IUnknown*>(&obj));
  EXPECT_EQ(obj.refs, 2u);
  VARIANT back;
  VariantInit(&back);
  ASSERT_EQ(VariantChangeTypeEx(&back, &dst, kUS, 0, VT_DISPATCH), S_OK);
  EXPECT_EQ(obj.refs, 3u);
  VariantClear(&back);
  VariantClear(&dst);
  EXPECT_EQ(obj.refs, 1u);

  VARIANT copy;
  VariantInit(&copy);
  // Copying an object VARIANT shares the object and adds a reference; only text is duplicated.
  ASSERT_EQ(VariantCopy(&copy, &d), S_OK);
  EXPECT_EQ(obj.refs, 2u);
  VariantClear(&copy);
  EXPECT_EQ(obj.refs, 1u);

  EXPECT_EQ(VariantChangeTypeEx(&dst, &d, kUS, 0, VT_ERROR), DISP_E_TYPEMISMATCH);
  // The reverse does not work: a plain number cannot become an object.
  VARIANT n = I4(3);
  EXPECT_EQ(VariantChangeTypeEx(&dst, &n, kUS, 0, VT_UNKNOWN), DISP_E_TYPEMISMATCH);
}

}  // namespace
