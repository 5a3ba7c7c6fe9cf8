// The channel-calculation settings: the text line they persist as, read back through the host's
// text accessor, and which settings objects count as this module's.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "chancalc_support.h"
#include "document/chancalc/chancalc.h"

namespace {

using Pressora::ChanCalcSettings;
using chancalctest::TextAccessor;

// The fields of a settings value, for comparisons.
struct Fields {
  int32_t type;
  bool autoScale;
  double minimum;
  double maximum;
  int32_t decimals;
};

Fields Of(const ChanCalcSettings& s) {
  return {s.measurementType, s.autoScale, s.outputMinimum, s.outputMaximum, s.decimalPlaces};
}

void ExpectFields(const ChanCalcSettings& s, const Fields& f) {
  EXPECT_EQ(s.measurementType, f.type);
  EXPECT_EQ(s.autoScale, f.autoScale);
  EXPECT_EQ(s.outputMinimum, f.minimum);
  EXPECT_EQ(s.outputMaximum, f.maximum);
  EXPECT_EQ(s.decimalPlaces, f.decimals);
}

constexpr Fields kDefaults{4, true, 0.0, 500.0, 4};

TEST(ChanCalcSettingsText, DefaultsGiveTheDefaultsLine) {
  ChanCalcSettings s;
  ExpectFields(s, kDefaults);
  EXPECT_STREQ(s.ToText().c_str(), L"1\t4\t1\t0\t500\t4\t918247\n");
  TextAccessor target;
  EXPECT_EQ(s.Save(&target), S_OK);
  EXPECT_EQ(target.text, L"1\t4\t1\t0\t500\t4\t918247\n");
}

// Each number is written in the shortest text that reads back to the same double.
TEST(ChanCalcSettingsText, NumbersAreShortestAndReadBackExactly) {
  const struct {
    double value;
    const wchar_t* text;
  } cases[] = {
      {1234567.0, L"1234567"},
      {0.1, L"0.1"},
      {1.0 / 3.0, L"0.3333333333333333"},
      {0.0078125, L"0.0078125"},
      {-2.5e-7, L"-2.5e-07"},
      {1e30, L"1e+30"},
      {123456.789, L"123456.789"},
      {-0.0, L"-0"},
      {std::numeric_limits<double>::infinity(), L"inf"},
      {std::numeric_limits<double>::denorm_min(), L"5e-324"},
  };
  for (const auto& c : cases) {
    ChanCalcSettings s;
    s.outputMaximum = c.value;
    const std::wstring line = s.ToText().c_str();
    EXPECT_EQ(line, std::wstring(L"1\t4\t1\t0\t") + c.text + L"\t4\t918247\n");
    TextAccessor source(line);
    ChanCalcSettings back;
    ASSERT_EQ(back.Load(&source), S_OK) << c.text;
    EXPECT_EQ(std::memcmp(&back.outputMaximum, &c.value, sizeof(double)), 0) << c.text;
  }
}

TEST(ChanCalcSettingsText, EveryFieldRoundTrips) {
  ChanCalcSettings s;
  s.measurementType = 13;
  s.autoScale = false;
  s.outputMinimum = -12.75;
  s.outputMaximum = 1e24;
  s.decimalPlaces = 6;
  TextAccessor store;
  ASSERT_EQ(s.Save(&store), S_OK);
  EXPECT_EQ(store.text, L"1\t13\t0\t-12.75\t1e+24\t6\t918247\n");
  ChanCalcSettings back;
  back.measurementType = 2;  // overwritten by the load
  ASSERT_EQ(back.Load(&store), S_OK);
  ExpectFields(back, Of(s));
}

// Lines written with six significant digits still load, with the value they hold.
TEST(ChanCalcSettingsText, SixDigitLinesLoad) {
  TextAccessor source(L"1\t4\t1\t0\t1.23457e+06\t4\t918247\n");
  ChanCalcSettings s;
  ASSERT_EQ(s.Load(&source), S_OK);
  EXPECT_EQ(s.outputMaximum, 1234570.0);
}

// A stored type of -1 is "none read": the default type stays, the other fields load; any other
// negative type is kept as it stands.
TEST(ChanCalcSettingsText, AStoredTypeOfMinusOneKeepsTheDefaultType) {
  const struct {
    const wchar_t* text;
    int32_t type;
  } cases[] = {
      {L"1\t-1\t0\t5\t90\t2\t918247\n", 4},
      {L"1\t-2\t0\t5\t90\t2\t918247\n", -2},
      {L"1\t0\t0\t5\t90\t2\t918247\n", 0},
  };
  for (const auto& c : cases) {
    TextAccessor source(c.text);
    ChanCalcSettings s;
    s.measurementType = 9;  // the load starts from the defaults
    ASSERT_EQ(s.Load(&source), S_OK) << c.text;
    ExpectFields(s, {c.type, false, 5.0, 90.0, 2});
  }
}

TEST(ChanCalcSettingsText, AnyWhitespaceSeparatesTheFields) {
  TextAccessor source(L"1 7  0\r\n-3.5 \t 80 2 918247");
  ChanCalcSettings s;
  ASSERT_EQ(s.Load(&source), S_OK);
  ExpectFields(s, {7, false, -3.5, 80.0, 2});
}

// A damaged line is refused with a reason; the fields read before the fault are kept, the
// faulty one is 0 and the later ones keep their defaults.
TEST(ChanCalcSettingsText, DamagedLinesAreRefusedWithAReason) {
  const struct {
    const wchar_t* text;
    Fields fields;
    const wchar_t* reason;
  } cases[] = {
      {L"", kDefaults, L"empty record"},
      {L" \t\n", kDefaults, L"empty record"},
      {L"1\t7\t0\t5\t90\t2\n", {7, false, 5.0, 90.0, 2}, L"field 7 (end marker): missing"},
      {L"1\t7\t0\t5\t90\t2\t918246\n", {7, false, 5.0, 90.0, 2}, L"field 7 (end marker): \"918246\" is not 918247"},
      {L"2\t7\t0\t5\t9\t2\t918247\n", kDefaults, L"version 2 is not read"},
      {L"x\t7\t0\t5\t9\t2\t918247\n", kDefaults, L"field 1 (version): \"x\" is not a valid value"},
      {L"1\t4.5\t0\t5\t9\t2\t918247\n", {0, true, 0.0, 500.0, 4}, L"field 2 (measurement type): \"4.5\""},
      {L"1\t99999999999\t1\t0\t500\t4\t918247\n", {0, true, 0.0, 500.0, 4}, L"field 2 (measurement type)"},
      {L"1\t7\t2\t5\t9\t2\t918247\n", {7, false, 0.0, 500.0, 4}, L"field 3 (auto scale): \"2\""},
      {L"1\t7\t0\tabc\t9\t2\t918247\n", {7, false, 0.0, 500.0, 4}, L"field 4 (output minimum): \"abc\""},
      {L"1\t7\t0\t5\t9e\t2\t918247\n", {7, false, 5.0, 0.0, 4}, L"field 5 (output maximum): \"9e\""},
      {L"1\t7\t0\t5\t9\t\u00e9\t918247\n", {7, false, 5.0, 9.0, 0}, L"field 6 (decimal places)"},
      {L"1\t7\t0\t5\t9", {7, false, 5.0, 9.0, 0}, L"field 6 (decimal places): missing"},
  };
  for (const auto& c : cases) {
    ChanCalcSettings s;
    std::wstring reason;
    EXPECT_EQ(s.FromText(c.text, &reason), E_FAIL) << c.text;
    ExpectFields(s, c.fields);
    EXPECT_NE(reason.find(c.reason), std::wstring::npos) << reason;

    TextAccessor source(c.text);
    ChanCalcSettings loaded;
    loaded.measurementType = 9;
    EXPECT_EQ(loaded.Load(&source), E_FAIL) << c.text;
    ExpectFields(loaded, c.fields);
  }
}

TEST(ChanCalcSettingsText, NullAccessors) {
  ChanCalcSettings s;
  s.measurementType = 9;
  EXPECT_EQ(s.Load(nullptr), E_POINTER);
  EXPECT_EQ(s.measurementType, 4);
  EXPECT_EQ(s.Save(nullptr), E_POINTER);
}

TEST(ChanCalcSettingsObject, InterfacesAndCounting) {
  auto* s = new ChanCalcSettings;
  EXPECT_EQ(s->AddRef(), 1u);
  void* face = reinterpret_cast<void*>(1);
  EXPECT_EQ(s->QueryInterface(iid_of<ICalculation>::value, &face), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
  ASSERT_EQ(s->QueryInterface(iid_of<IPersistObject>::value, &face), S_OK);
  EXPECT_EQ(face, static_cast<IPersistObject*>(s));
  EXPECT_EQ(s->Release(), 1u);
  // A copy has the fields and a count of its own.
  s->measurementType = 11;
  auto* copy = new ChanCalcSettings(*s);
  EXPECT_EQ(copy->AddRef(), 1u);
  EXPECT_EQ(copy->measurementType, 11);
  EXPECT_EQ(copy->Release(), 0u);
  EXPECT_EQ(s->Release(), 0u);
}

// Only this module's settings objects are taken; another class's settings (which answer
// IPersistObject as well) are not.
TEST(ChanCalcSettingsObject, FromUnknownTakesOnlyThisModulesSettings) {
  ChanCalcSettings own;
  own.AddRef();
  chancalctest::ForeignSettings foreign;
  EXPECT_EQ(ChanCalcSettings::FromUnknown(static_cast<IPersistObject*>(&own)), &own);
  EXPECT_EQ(ChanCalcSettings::FromUnknown(static_cast<IPersistObject*>(&foreign)), nullptr);
  EXPECT_EQ(ChanCalcSettings::FromUnknown(nullptr), nullptr);
}

}  // namespace
