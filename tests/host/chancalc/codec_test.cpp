// The saved forms of calculated channels: the stream of a document's calculations and the
// formula settings text, read back exactly, and refused when they are not whole.
#include <gtest/gtest.h>

#include "chancalc/definitions.h"

namespace {

using quellmar::chancalc::DecodeCalculations;
using quellmar::chancalc::DecodeFormulaSettings;
using quellmar::chancalc::EncodeCalculations;
using quellmar::chancalc::EncodeFormulaSettings;
using quellmar::chancalc::StoredCalculation;

// Two records that differ in channel, calculation sub id and text, so a decoder that mixed them up
// or repeated the first would show.
std::vector<StoredCalculation> Sample() {
  StoredCalculation a;
  a.channel = 2;
  // The comma joins two assignments into one loop body: i = 3 stores 0x03 in one class id and 0xF3
  // in the other, so swapped ids or reordered bytes fail the comparison.
  for (uint8_t i = 0; i < 16; ++i) a.calculation_class[i] = i, a.settings_class[i] = static_cast<uint8_t>(0xF0 | i);
  a.calculation_sub = 0;
  a.settings_sub = 1;
  a.settings = L"1\t4\t1\t0\t500\t4\t918247\n";
  StoredCalculation b = a;
  // 40000 is above 32767, so a channel squeezed through a signed 16-bit field would not come back
  // equal.
  b.channel = 40000;
  b.calculation_sub = 7;
  // A character beyond the BMP and a lone surrogate come back as they were.
  b.settings = std::wstring(L"x") + static_cast<wchar_t>(0x1F600) + static_cast<wchar_t>(0xD800);
  return {a, b};
}

bool Same(const StoredCalculation& x, const StoredCalculation& y) {
  return x.channel == y.channel && x.calculation_class == y.calculation_class && x.calculation_sub == y.calculation_sub &&
         x.settings_class == y.settings_class && x.settings_sub == y.settings_sub && x.settings == y.settings;
}

TEST(ChanCalcCodec, TheStreamReadsBackWhatWasWritten) {
  auto list = Sample();
  auto bytes = EncodeCalculations(list);
  std::vector<StoredCalculation> back;
  std::string error;
  ASSERT_TRUE(DecodeCalculations(bytes.data(), bytes.size(), &back, &error)) << error;
  ASSERT_EQ(back.size(), 2u);
  EXPECT_TRUE(Same(back[0], list[0]));
  EXPECT_TRUE(Same(back[1], list[1]));
  // The vector still holds the two records decoded above; finding it empty shows that decoding
  // replaces the output instead of appending to it.
  auto empty = EncodeCalculations({});
  EXPECT_TRUE(DecodeCalculations(empty.data(), empty.size(), &back, &error));
  EXPECT_TRUE(back.empty());
}

TEST(ChanCalcCodec, AStreamThatIsNotWholeIsRefusedWithAReason) {
  const auto good = EncodeCalculations(Sample());
  // Overwrites bytes of a copy in place, so the length stays that of the good stream. The header
  // takes 12 bytes, with the version at 4 and the count at 8; the first record then starts at 12
  // and its text length lies at 12 + 4 + 16 + 2 + 16 + 2 = 52.
  auto with = [&](size_t at, std::vector<uint8_t> bytes) {
    auto b = good;
    for (size_t i = 0; i < bytes.size(); ++i) b[at + i] = bytes[i];
    return b;
  };
  auto dup = Sample();
  dup[1].channel = dup[0].channel;
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    const char* reason;
  } cases[] = {
      {"empty", {}, "not a stream"},
      {"wrong magic", with(0, {'X'}), "not a stream"},
      {"newer version", with(4, {2}), "version"},
      {"count beyond the bytes", with(8, {0xFF, 0xFF, 0xFF, 0x7F}), "count"},
      {"count beyond a short stream", std::vector<uint8_t>(good.begin(), good.begin() + 30), "count"},
      // The second record stops inside its fixed fields (the first one holds 24 characters).
      {"cut in a record", std::vector<uint8_t>(good.begin(), good.begin() + 12 + 92 + 10), "cut short"},
      {"negative channel", with(12, {0xFF, 0xFF, 0xFF, 0xFF}), "negative"},
      {"text beyond the end", with(12 + 4 + 16 + 2 + 16 + 2, {0xFF, 0xFF, 0xFF, 0x0F}), "past the end"},
      {"two on one channel", EncodeCalculations(dup), "two calculations"},
      {"trailing bytes", [&] { auto b = good; b.push_back(0); return b; }(), "follow"},
  };
  for (auto& k : cases) {
    SCOPED_TRACE(k.what);
    // Starts with one element so that a refusal which clears or partly fills the output is
    // noticed.
    std::vector<StoredCalculation> out(1);
    std::string error;
    EXPECT_FALSE(DecodeCalculations(k.bytes.data(), k.bytes.size(), &out, &error));
    EXPECT_NE(error.find(k.reason), std::string::npos) << error;
    EXPECT_EQ(out.size(), 1u) << "the output is left alone";
  }
}

TEST(ChanCalcCodec, FormulaSettingsReadBackEvenWithTabsAndBackslashes) {
  // The last units text is a backslash followed by the letter t; it must return as those two
  // characters and not as a tab.
  const std::pair<std::wstring, std::wstring> cases[] = {
      {L"5*sin(10*t)", L"mmHg"}, {L"", L""}, {L"a\tb\\c\nd\re", L"\\t"}};
  for (auto& [formula, units] : cases) {
    // The placeholders make the pair of empty strings meaningful: they must be overwritten with
    // nothing.
    std::wstring f = L"?", u = L"?";
    auto text = EncodeFormulaSettings(formula, units);
    ASSERT_TRUE(DecodeFormulaSettings(text, &f, &u));
    EXPECT_EQ(f, formula);
    EXPECT_EQ(u, units);
  }
  // Pins the exact text, which a round trip alone would not: version, formula and units parted by
  // tabs, with a closing newline.
  EXPECT_EQ(EncodeFormulaSettings(L"Ch1 - Ch2", L"V"), L"1\tCh1 - Ch2\tV\n");
}

TEST(ChanCalcCodec, FormulaSettingsThatAreNotWholeAreRefused) {
  // Among these are a missing closing newline, text after it, a field too few or too many, an
  // unknown escape, an escape cut off at the end and a bare carriage return.
  const wchar_t* bad[] = {L"",           L"1",          L"2\tx\tV\n",    L"1\tx\tV",        L"1\tx\n",
                          L"1\tx\tV\nmore", L"1\tx\\q\tV\n", L"1\tx\\", L"1\tx\ty\tV\n", L"1\tx\rz\tV\n"};
  for (const wchar_t* text : bad) {
    std::wstring f = L"kept", u = L"kept";
    EXPECT_FALSE(DecodeFormulaSettings(text, &f, &u));
    EXPECT_EQ(f, L"kept");
    EXPECT_EQ(u, L"kept");
  }
}

}  // namespace
