// Tick steps from the time per column, the first tick of a block and the tick walk with its
// major ticks and label texts.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/locale/localeinfo.h"
#include "tracedraw/time_ticks.h"
#include "tracedraw_support.h"

using KymarDraw::TimeTickInfo;

namespace {

constexpr double kScreenPixelsPerMm = 3.7795276158179276;
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
const KymarRecordTiming kNoTiming{0, kNaN, 0, kNaN, 0};

struct Tick {
  double column;
  bool major;
  std::wstring text;
  // Compares columns exactly, which works because Walk rounds them to tenths first.
  bool operator==(const Tick&) const = default;
};
// Found by GoogleTest through the argument's namespace, so a failed comparison prints readable
// ticks. Narrowing character by character is enough for the digits and separators of these labels.
void PrintTo(const Tick& t, std::ostream* os) {
  *os << "{" << t.column << ", " << t.major << ", \"" << std::string(t.text.begin(), t.text.end()) << "\"}";
}

// Takes the info by value: NextTick counts down in the copy, and the caller can still check or
// walk its own from the first tick.
std::vector<Tick> Walk(TimeTickInfo info, int count) {
  std::vector<Tick> ticks;
  // Index 0 is the first label, and the ticks before it have negative indices. With FirstTickIndex
  // 3, a step of 20 and the label at column 100, the walk starts at -3 * 20 + 100 = 40.
  for (int i = -info.FirstTickIndex; static_cast<int>(ticks.size()) < count; ++i) {
    ORV::String text;
    bool major = false;
    info.NextTick(text, major);
    ticks.push_back({std::round((i * info.MinorStepColumns + info.FirstLabelColumn) * 10) / 10, major, text.c_str()});
  }
  return ticks;
}

}  // namespace

TEST(TimeTicks, SetStepPicksRoundLabelSteps) {
  struct Case {
    double secondsPerColumn, step;
    int divisions;
    double columns;
  } cases[] = {
      {0.01, 1, 5, 20},       {0.003, 0.5, 5, 33.333},  {0.3, 30, 6, 16.667},     {1, 120, 4, 30},
      {20, 3600, 6, 30},      {100, 21600, 6, 36},      {1000, 86400, 6, 14.4},   {0.0001, 0.01, 5, 20},
      {0.02, 2, 4, 25},       {5, 600, 5, 24},          {10000, 864000, 5, 17.28},
  };
  // The columns follow from the other values: label step / divisions / seconds per column, for
  // example 30 / 6 / 0.3 = 16.667. The step's tolerance is relative because the steps run from
  // 0.01 s to 864000 s.
  for (const Case& c : cases) {
    TimeTickInfo info;
    info.Init();
    info.SetStep(c.secondsPerColumn, kScreenPixelsPerMm);
    EXPECT_NEAR(info.LabelStepSeconds, c.step, 1e-9 * c.step) << c.secondsPerColumn;
    EXPECT_EQ(info.MinorDivisions, c.divisions) << c.secondsPerColumn;
    EXPECT_NEAR(info.MinorStepColumns, c.columns, 1e-3) << c.secondsPerColumn;
    EXPECT_EQ(info.LabelMultiple, 1);
  }
}

TEST(TimeTicks, FirstTickAndTheTickWalk) {
  TimeTickInfo info;
  info.Init();
  info.SetStep(0.01, kScreenPixelsPerMm);  // 1 s labels, ticks every 20 columns
  // 0.37 s is column 37, so the first tick is at 40 and the first label at 100, three ticks later.
  // The fourth NextTick therefore reaches the major tick, hence MinorCountdown 4, and
  // MajorCountdown 1 gives that tick a text.
  info.FirstTick(0.37, kNoTiming, 0.01, nullptr);
  EXPECT_DOUBLE_EQ(info.FirstLabelTime, 1.0);
  EXPECT_EQ(info.FirstTickIndex, 3);
  EXPECT_DOUBLE_EQ(info.FirstLabelColumn, 100);
  EXPECT_DOUBLE_EQ(info.FirstTickColumn, 40);
  EXPECT_DOUBLE_EQ(info.FirstMajorColumn, 0);
  EXPECT_EQ(info.MinorCountdown, 4);
  EXPECT_EQ(info.MajorCountdown, 1);
  const std::vector<Tick> expected = {{40, false, L""}, {60, false, L""},  {80, false, L""},  {100, true, L"1"},
                                      {120, false, L""}, {140, false, L""}, {160, false, L""}, {180, false, L""},
                                      {200, true, L"2"}, {220, false, L""}};
  EXPECT_EQ(Walk(info, 10), expected);
}

TEST(TimeTicks, FirstTickOnALabelAndWithAZeroOffset) {
  TimeTickInfo info;
  info.Init();
  info.SetStep(1, kScreenPixelsPerMm);  // 120 s labels, 4 ticks of 30 columns
  // The record's time zero lies 30 s after its first sample: column 30 is 0:00.
  const KymarRecordTiming timing{0, kNaN, 0, kNaN, 30};
  // Column 30 shows time 0 and is itself a label, so no minor ticks come before it. The next label
  // is 4 * 30 columns on, at 150, where the time is 150 - 30 = 120 s.
  info.FirstTick(30, timing, 1, nullptr);
  EXPECT_DOUBLE_EQ(info.FirstLabelTime, 0);
  EXPECT_EQ(info.FirstTickIndex, 0);
  EXPECT_DOUBLE_EQ(info.FirstLabelColumn, 30);
  const std::vector<Tick> expected = {{30, true, L"0"},       {60, false, L""}, {90, false, L""},
                                      {120, false, L""},      {150, true, L"2:00"}, {180, false, L""}};
  EXPECT_EQ(Walk(info, 6), expected);
  // Negative times before the zero.
  info.SetStep(1, kScreenPixelsPerMm);
  // Column 0 is now -30 s, exactly one minor step before the zero. The walk starts on that tick,
  // and the first label remains 0.
  info.FirstTick(0, timing, 1, nullptr);
  EXPECT_DOUBLE_EQ(info.FirstLabelTime, 0);
  EXPECT_EQ(info.FirstTickIndex, 1);
  EXPECT_DOUBLE_EQ(info.FirstTickColumn, 0);
}

TEST(TimeTicks, ClockTimesAreLabelledFromTheRecordsStart) {
  struct Clock24 {
    // This initialiser runs before the constructor's body, so it keeps the setting from before the
    // change.
    bool saved = LocaleInfo::Instance().clock24;
    Clock24() { LocaleInfo::Instance().clock24 = true; }
    ~Clock24() { LocaleInfo::Instance().clock24 = saved; }
  } clock24;
  TimeTickInfo info;
  info.Init();
  info.FormatWord = KymarDraw::kTimeOfDay;
  info.SetStep(1, kScreenPixelsPerMm);  // 2 min
  const KymarRecordTiming timing{13 * 3600 + 59 * 60 + 10, kNaN, 0, kNaN, 0};  // starts 13:59:10
  info.FirstTick(0, timing, 1, nullptr);
  // Labels fall on round clock times, not on multiples of the step from the record's start.
  // 14:00:00 is 50 s after 13:59:10, which is column 50 at 1 s a column.
  EXPECT_DOUBLE_EQ(info.FirstLabelTime, 14 * 3600);
  EXPECT_DOUBLE_EQ(info.FirstLabelColumn, 50);
  const std::vector<Tick> ticks = Walk(info, info.FirstTickIndex + 5);
  // The walk begins at the first tick, so the first label is at position FirstTickIndex, and the
  // next one follows after 4 divisions of 30 s.
  EXPECT_EQ(ticks[info.FirstTickIndex].text, L"14:00:00");
  EXPECT_EQ(ticks[info.FirstTickIndex + 4].text, L"14:02:00");
}

TEST(TimeTicks, WideTextsGoToEverySecondMajorTick) {
  tracetest::Canvas canvas(50, 50);
  HDC dc = canvas.hdc();
  // A wide font: two texts do not fit on a major step of 100 columns.
  HFONT wide = CreateFontW(60, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg 2");
  HGDIOBJ old = SelectObject(dc, wide);
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  // The font mapper may choose another face, so this checks that a four-character text such as
  // 0.02, with two characters to spare, really exceeds the major step.
  ASSERT_GT((4 + 2) * tm.tmAveCharWidth, 100) << "the font must be wide";
  TimeTickInfo info;
  info.Init();
  info.SetStep(0.0001, kScreenPixelsPerMm);  // 0.01 s labels, 5 ticks of 20 columns
  info.FirstTick(0, kNoTiming, 0.0001, &canvas.dc());
  EXPECT_EQ(info.LabelMultiple, 2);
  EXPECT_DOUBLE_EQ(info.LabelStepSeconds, 0.02);
  std::vector<std::wstring> labels;
  // 25 ticks of 20 columns cover columns 0 to 480. The major ticks at 100 and 300 return an empty
  // text, which leaves the labels at 0, 200 and 400.
  for (const Tick& t : Walk(info, 25))
    if (!t.text.empty()) labels.push_back(t.text);
  EXPECT_EQ(labels, (std::vector<std::wstring>{L"0", L"0.02", L"0.04"}));
  // With the data pane's own next pass the multiple starts from 1 again and never exceeds 2.
  info.FirstTick(0, kNoTiming, 0.0001, &canvas.dc());
  // The doubling starts from the step SetStep chose. Applied to the already doubled step, it would
  // give 0.04 s.
  EXPECT_EQ(info.LabelMultiple, 2);
  EXPECT_DOUBLE_EQ(info.LabelStepSeconds, 0.02);
  // The font must be out of the device context before it is deleted, as GDI does not delete a
  // selected one.
  SelectObject(dc, old);
  DeleteObject(wide);

  // A narrow font keeps a label on every major tick.
  HFONT narrow = CreateFontW(8, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg 2");
  old = SelectObject(dc, narrow);
  info.Init();
  info.SetStep(0.0001, kScreenPixelsPerMm);
  info.FirstTick(0, kNoTiming, 0.0001, &canvas.dc());
  EXPECT_EQ(info.LabelMultiple, 1);
  SelectObject(dc, old);
  DeleteObject(narrow);
}

TEST(TimeTicks, NoStepGivesNoTicks) {
  TimeTickInfo info;
  info.Init();
  // An infinite or NaN first label column is the sign that there are no ticks, so test it before
  // using the column as a position.
  info.FirstTick(5, kNoTiming, 0.01, nullptr);  // SetStep never ran
  EXPECT_FALSE(std::isfinite(info.FirstLabelColumn));
  info.SetStep(0.01, kScreenPixelsPerMm);
  // A valid label step is not enough: with 0 seconds per column, no time can be turned into a
  // column.
  info.FirstTick(5, kNoTiming, 0, nullptr);  // no time per column
  EXPECT_FALSE(std::isfinite(info.FirstLabelColumn));
}
