// The main job's own parts: the settings fields it writes into the module's stream, the
// progress bar and the CSV fields.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "mainjob/module_settings.h"
#include "mainjob/outputs.h"
#include "mainjob/progress_bar.h"

namespace {

using quellmar::mainjob::ApplySettingsChanges;
using quellmar::mainjob::SettingsChanges;

// Stores the word least significant byte first whatever the host's byte order, so 0x5515AAAA
// becomes AA AA 15 55. There is no bounds check: at + 3 must lie inside b.
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<uint8_t>(v >> (8 * i));
}
// The inverse of Put32. The top byte is widened to unsigned before its shift, because a byte of
// 0x80 or more shifted by 24 as an int would run into the sign bit.
uint32_t Get32(const std::vector<uint8_t>& b, size_t at) {
  return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}
// Collects the eight little-endian bytes in an integer, then copies the bits into a double; memcpy
// avoids reading the integer through a pointer of another type.
double GetDouble(const std::vector<uint8_t>& b, size_t at) {
  uint64_t bits = 0;
  for (int i = 0; i < 8; ++i) bits |= static_cast<uint64_t>(b[at + i]) << (8 * i);
  double v;
  std::memcpy(&v, &bits, sizeof v);
  return v;
}

// A stream as the module writes it: header word, a version-3 settings record of 276 bytes with
// its end marker, then the table block (here a few filler bytes).
std::vector<uint8_t> ModuleStream() {
  std::vector<uint8_t> b(4 + 276 + 12, 0xCD);
  Put32(b, 0, 0x5515AAAA);
  // Zeroes the record's 69 words, bytes 4 to 279, so the 0xCD filler stays only in the 12 bytes
  // after it.
  for (size_t at = 4; at < 4 + 276; at += 4) Put32(b, at, 0);
  Put32(b, 4, 3);
  Put32(b, 4 + 272, 29347);
  return b;
}

TEST(ModuleSettings, WritesOnlyTheChosenFieldsAtTheirPlaces) {
  std::vector<uint8_t> b = ModuleStream();
  const std::vector<uint8_t> before = b;
  SettingsChanges c;
  c.pressureType = 1;
  c.minPeakHeight = 8.5;
  std::string error;
  ASSERT_TRUE(ApplySettingsChanges(b, c, &error)) << error;
  EXPECT_EQ(Get32(b, 4 + 36), 1u);  // pressure type
  EXPECT_EQ(GetDouble(b, 4 + 44), 8.5);
  size_t changed = 0;
  // Each comparison adds 0 or 1. 8.5 is 0x4021000000000000, so over the zeroed record only its top
  // two bytes change, at 4 + 50 and 4 + 51.
  for (size_t i = 0; i < b.size(); ++i) changed += b[i] != before[i];
  // 1 and 8.5 (two non-zero bytes): three bytes differ, nothing else.
  EXPECT_EQ(changed, 3u);
}

TEST(ModuleSettings, RefusesStreamsItDoesNotKnowAndLeavesThemAlone) {
  struct Case {
    const char* what;
    // A plain function pointer is enough, since the lambdas in the table capture nothing.
    void (*damage)(std::vector<uint8_t>&);
    const char* message;
  };
  const Case cases[] = {
      {"short", [](std::vector<uint8_t>& b) { b.resize(100); }, "too short"},
      {"no header", [](std::vector<uint8_t>& b) { Put32(b, 0, 3); }, "no header word"},
      {"version 2", [](std::vector<uint8_t>& b) { Put32(b, 4, 2); }, "another settings version"},
      {"marker moved", [](std::vector<uint8_t>& b) { Put32(b, 4 + 272, 0); }, "no end marker"},
  };
  SettingsChanges c;
  // A real change is requested, so an untouched stream shows a refusal and not merely that there
  // was nothing to write.
  c.pressureType = 1;
  for (const Case& k : cases) {
    std::vector<uint8_t> b = ModuleStream();
    k.damage(b);
    // Copied after the damage, so the last comparison sees only what ApplySettingsChanges did.
    const std::vector<uint8_t> before = b;
    std::string error;
    EXPECT_FALSE(ApplySettingsChanges(b, c, &error)) << k.what;
    EXPECT_NE(error.find(k.message), std::string::npos) << k.what << ": " << error;
    EXPECT_EQ(b, before) << k.what;
  }
}

TEST(ProgressBar, DrawsOnlyWhenThePercentageOrLabelChanges) {
  quellmar::mainjob::ProgressBar bar(nullptr, 20);
  bar.Stage("analysing", 0.5, 1.0);
  const int afterStage = bar.draws();
  bar.Set(0.001);
  // Within the stage from 0.5 to 1.0 these two calls mean 0.5005 and 0.501, still 50 percent, so
  // neither may draw.
  bar.Set(0.002);
  EXPECT_EQ(bar.draws(), afterStage);
  bar.Set(0.5);
  // Set takes a fraction of the stage: 0.5 + 0.5 * (1.0 - 0.5) = 0.75.
  EXPECT_DOUBLE_EQ(bar.position(), 0.75);
  EXPECT_EQ(bar.draws(), afterStage + 1);
  bar.Set(7.0);  // clamped to the stage's end
  EXPECT_DOUBLE_EQ(bar.position(), 1.0);
  bar.Set(NAN);
  EXPECT_DOUBLE_EQ(bar.position(), 1.0);
  // 0.42 of 20 cells is 8.4, drawn as 8 filled cells. The label is padded to 13 columns and the
  // number to three.
  EXPECT_EQ(bar.Line("analysing", 0.42), "analysing    [########............]  42%");
  EXPECT_EQ(bar.Line("x", 1.0), "x            [####################] 100%");
  EXPECT_EQ(bar.Line("x", -3), "x            [....................]   0%");
}

TEST(ProgressBar, RedrawsInPlaceAndEndsItsLine) {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  ASSERT_TRUE(f);
  {
    quellmar::mainjob::ProgressBar bar(f, 10);
    bar.Stage("a", 0, 1);
    bar.Set(0.5);
    bar.Finish();
  }
  // The buffer and its size are dependable only after a flush or close, so the text is read after
  // this; the caller must free it.
  std::fclose(f);
  std::string out(text, size);
  std::free(text);
  // The first line feed is also the last character, so redraws add no lines of their own.
  EXPECT_EQ(out.find('\n'), out.size() - 1) << out;
  EXPECT_NE(out.find("\ra "), std::string::npos) << out;
  EXPECT_NE(out.find("100%"), std::string::npos) << out;
}

TEST(Outputs, CsvFieldsAndCycleValues) {
  using quellmar::mainjob::CsvField;
  EXPECT_EQ(CsvField("plain (BPM)"), "plain (BPM)");
  EXPECT_EQ(CsvField("Pressora, Tau (s)"), "\"Pressora, Tau (s)\"");
  // A quote inside the field is doubled and the whole field is then quoted.
  EXPECT_EQ(CsvField("a \"b\""), "\"a \"\"b\"\"\"");
  using quellmar::mainjob::ValueAtCycle;
  const std::vector<float> step = {NAN, NAN, 1, 1, 1, 2, 2, NAN};
  EXPECT_EQ(ValueAtCycle(step, 3), 1.0);  // the value the channel holds at the cycle's peak
  EXPECT_EQ(ValueAtCycle(step, 5), 2.0);
  EXPECT_TRUE(std::isnan(ValueAtCycle(step, 7)));
  EXPECT_TRUE(std::isnan(ValueAtCycle(step, -1)));
  EXPECT_TRUE(std::isnan(ValueAtCycle(step, 100)));  // past the samples there are
}

}  // namespace
