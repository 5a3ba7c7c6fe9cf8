// Time texts in the host's forms: elapsed time, the clock in 24-hour, twelve-hour and universal
// forms, milliseconds and plain seconds; the split value, its carry at a full minute and
// stepping across zero and minute boundaries.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "foundation/locale/localeinfo.h"
#include "tracedraw/time_text.h"

using KymarDraw::TimeText;

namespace {

// Fixes the separators, the 12/24-hour convention and the designators for one test.
class LocaleScope {
 public:
  // Members are initialised in declaration order, so info_ is bound and saved_ holds the old
  // settings before the body overwrites the shared instance.
  explicit LocaleScope(bool clock24) : info_(LocaleInfo::Instance()), saved_(Save(info_)) {
    wcscpy(info_.timeSeparator, L":");
    wcscpy(info_.decimalSeparator, L".");
    wcscpy(info_.amDesignator, L"AM");
    wcscpy(info_.pmDesignator, L"PM");
    info_.clock24 = clock24;
  }
  // Puts the old settings back when the test body ends, also after a failed ASSERT, so later tests
  // see what was there before. This also undoes separators that a test changed itself inside the
  // scope.
  ~LocaleScope() {
    wcscpy(info_.timeSeparator, saved_.time);
    wcscpy(info_.decimalSeparator, saved_.decimal);
    wcscpy(info_.amDesignator, saved_.am);
    wcscpy(info_.pmDesignator, saved_.pm);
    info_.clock24 = saved_.clock24;
  }

 private:
  // The buffers are filled with wcscpy, so each setting must fit with its terminator: up to 7
  // characters for a separator and 15 for a designator.
  struct Saved {
    WCHAR time[8], decimal[8], am[16], pm[16];
    bool clock24;
  };
  static Saved Save(const LocaleInfo& i) {
    Saved s{};
    wcscpy(s.time, i.timeSeparator);
    wcscpy(s.decimal, i.decimalSeparator);
    wcscpy(s.am, i.amDesignator);
    wcscpy(s.pm, i.pmDesignator);
    s.clock24 = i.clock24;
    return s;
  }
  // Must stay declared before saved_, whose initialiser reads through this reference.
  LocaleInfo& info_;
  Saved saved_;
};

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Start times of 0 and corrections of NaN, which count as not given. The reference time is then 0,
// and a text depends on the seconds alone.
const KymarRecordTiming kNoTiming{0, kNaN, 0, kNaN, 0};

// Uses a new TimeText for each call, so no split value or carry passes from one case to the next.
// The characters are copied into the returned string before the temporary from GetText is
// destroyed.
std::wstring Text(DWORD word, double seconds, const KymarRecordTiming& timing = kNoTiming) {
  TimeText t;
  t.Init();
  t.SetDisplayTime(word, timing, seconds);
  return t.GetText().c_str();
}

struct Case {
  DWORD word;
  double seconds;
  const wchar_t* text;
};

}  // namespace

TEST(TimeText, ElapsedTextsOfTheHostsForms) {
  LocaleScope locale(true);
  // Hours appear only when needed and do not wrap at a day: 90000 s is 25 hours. A value is
  // rounded before it is split, so 59.9999999 becomes a full minute, and -0.0000004 becomes 0
  // without a minus sign.
  const Case cases[] = {
      {2, 0, L"0"},          {2, 0.5, L"0.5"},        {2, 5.25, L"5.25"},      {2, 59.9999999, L"1:00"},
      {2, 65.5, L"1:05.5"},  {2, 600, L"10:00"},      {2, 3725, L"1:02:05"},   {2, 90000, L"25:00:00"},
      {2, -2.5, L"-2.5"},    {2, -65, L"-1:05"},      {1, 3725, L"1:02:05"},   {2, 3605, L"1:00:05"},
      {2, 12.0, L"12"},      {2, 12.5, L"12.5"},      {2, -0.0000004, L"0"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.word, c.seconds), c.text) << c.word << " " << c.seconds;
}

TEST(TimeText, ClockTexts) {
  {
    LocaleScope locale(true);
    // Clock texts have all three fields even at 0, and wrap at a day: 90000 - 86400 = 3600 s,
    // which is 1:00:00.
    const Case cases[] = {{3, 47107.25, L"13:05:07.25"}, {3, 0, L"0:00:00"}, {3, 90000, L"1:00:00"},
                          {3, 32709.5, L"9:05:09.5"},    {3, 5, L"0:00:05"}};
    for (const Case& c : cases) EXPECT_EQ(Text(c.word, c.seconds), c.text) << c.seconds;
  }
  {
    // 47107.25 s is 13:05:07.25, so the hour becomes 1 PM. 1800 s falls in hour 0, which is
    // written as 12 AM.
    LocaleScope locale(false);
    EXPECT_EQ(Text(3, 47107.25), L"1:05:07.25 PM");
    EXPECT_EQ(Text(3, 1800), L"12:30:00 AM");
    // Universal time has no designator and adds the record's correction.
    const KymarRecordTiming utc{0, 3600, 0, 3600, 0};
    // 47107.25 + 3600 = 50707.25 s, which is 14:05:07.25, in 24-hour form although the locale asks
    // for twelve. Without the universal bit the same timing leaves the text unshifted.
    EXPECT_EQ(Text(3 | KymarDraw::kTimeUniversal, 47107.25, utc), L"14:05:07.25");
    EXPECT_EQ(Text(3, 47107.25, utc), L"1:05:07.25 PM");
  }
}

TEST(TimeText, MillisecondsAndPlainSeconds) {
  LocaleScope locale(true);
  EXPECT_EQ(Text(2 | KymarDraw::kTimeMilliseconds, 1.5), L"1500");
  EXPECT_EQ(Text(2 | KymarDraw::kTimeMilliseconds, 0.0125), L"12.5");
  EXPECT_EQ(Text(2 | KymarDraw::kTimePlainSeconds, 65.5), L"65.5");
  // Plain seconds of a clock time wrap at a day.
  EXPECT_EQ(Text(3 | KymarDraw::kTimePlainSeconds, 86400 + 65.5), L"65.5");
}

TEST(TimeText, UsesTheUsersSeparators) {
  LocaleScope locale(true);
  LocaleInfo& info = LocaleInfo::Instance();
  // Written to the shared instance after the scope has saved it, so the scope's destructor removes
  // these values as well.
  wcscpy(info.timeSeparator, L".");
  wcscpy(info.decimalSeparator, L",");
  EXPECT_EQ(Text(2, 65.5), L"1.05,5");
  EXPECT_EQ(Text(2, 3725.25), L"1.02.05,25");
  EXPECT_EQ(Text(2, 12.0), L"12");
}

// Seconds that stay below 10 once rounded keep their leading zero after minutes; from
// 9.9999995 the field is written 10.
TEST(TimeText, SecondsFieldAfterMinutesRoundsWithItsLeadingZero) {
  LocaleScope locale(true);
  // The field is rounded to six decimals: 9.9999994 gives 9.999999, while 9.9999995 gives 10. The
  // leading zero has to be chosen from the rounded value. Chosen from the raw one, which is still
  // below 10, it would give 1:010.
  const Case cases[] = {
      {2, 69.9999992, L"1:09.999999"}, {2, 69.9999994, L"1:09.999999"}, {2, 69.9999995, L"1:10"},
      {2, 69.9999996, L"1:10"},        {2, 60 + 9.5, L"1:09.5"},         {3, 69.9999992, L"0:01:09.999999"},
      {3, 69.9999996, L"0:01:10"},
  };
  for (const Case& c : cases) EXPECT_EQ(Text(c.word, c.seconds), c.text) << c.seconds;
}

TEST(TimeText, FullMinuteIsCarriedAndReadsBack) {
  TimeText t;
  t.Init();
  // Stored as 1 minute and 0 seconds, with the 0.0000001 s gained by rounding kept in Carry.
  // GetSeconds takes it off again, so the text can show 1:00 while the exact value survives.
  t.SetSeconds(59.9999999);
  EXPECT_EQ(t.Minutes, 1);
  EXPECT_EQ(t.Seconds, 0.0);
  EXPECT_NEAR(t.Carry, 1e-7, 1e-12);
  EXPECT_DOUBLE_EQ(t.GetSeconds(), 59.9999999);
  t.SetSeconds(-59.9999999);
  EXPECT_TRUE(t.Negative);
  EXPECT_DOUBLE_EQ(t.GetSeconds(), -59.9999999);
  // The carry runs through two fields: 59 minutes become 60, which turn into hour 1 and minute 0.
  t.SetSeconds(3599.9999999);
  EXPECT_EQ(t.Hours, 1);
  EXPECT_EQ(t.Minutes, 0);
  EXPECT_DOUBLE_EQ(t.GetSeconds(), 3599.9999999);
}

TEST(TimeText, AdvanceStepsAcrossZeroMinutesAndHours) {
  struct Step {
    double from, by;
  } steps[] = {{-90, 100}, {3600, -1800}, {59, 2}, {0.5, -1}, {-0.5, 1}, {3599, 1}, {7200, -7200.5},
               {59.9999999, 0.1}, {-59.9999999, 120}, {100, -0.0000001}};
  for (const Step& s : steps) {
    TimeText t;
    t.Init();
    t.SetSeconds(s.from);
    t.Advance(s.by);
    // The tolerance is far below the 1e-7 s carry of the 59.9999999 cases, so a step that dropped
    // the carry would fail here.
    EXPECT_NEAR(t.GetSeconds(), s.from + s.by, 1e-9) << s.from << " + " << s.by;
    // The sign lives in Negative alone. The fields hold the magnitude and stay in range even when
    // a step crosses zero, as in -90 + 100.
    EXPECT_GE(t.Minutes, 0);
    EXPECT_LT(t.Minutes, 60);
    EXPECT_GE(t.Seconds, 0.0);
    EXPECT_LT(t.Seconds, 60.0);
    EXPECT_GE(t.Hours, 0);
  }
  TimeText t;
  t.Init();
  t.SetSeconds(-90);
  t.Advance(100);
  EXPECT_FALSE(t.Negative);
  EXPECT_EQ(t.Seconds, 10.0);
  t.SetSeconds(3600);
  t.Advance(-1800);
  EXPECT_EQ(t.Hours, 0);
  EXPECT_EQ(t.Minutes, 30);
  EXPECT_EQ(t.Seconds, 0.0);
}

TEST(TimeText, ReferenceTimeOfEachKind) {
  const KymarRecordTiming timing{1000, 7200, 400, 3600, 0.25};
  // Kind 1 measures from another start, each side with its own correction: 8200 - 4000 = 4200. If
  // one correction is NaN, both are dropped: 1000 - 400 = 600. Kind 3 adds the correction only
  // with the universal bit. The last timing value, 0.25, enters none of these results.
  EXPECT_EQ(TimeText::ReferenceTime(1, timing), (1000 + 7200) - (400 + 3600));
  EXPECT_EQ(TimeText::ReferenceTime(1, {1000, kNaN, 400, 3600, 0}), 600);
  EXPECT_EQ(TimeText::ReferenceTime(2, timing), 0);
  EXPECT_EQ(TimeText::ReferenceTime(3, timing), 1000);
  EXPECT_EQ(TimeText::ReferenceTime(3 | KymarDraw::kTimeUniversal, timing), 8200);
  EXPECT_EQ(TimeText::ReferenceTime(3 | KymarDraw::kTimeUniversal, {1000, kNaN, 0, 0, 0}), 1000);
  // A word of no known kind changes only the word and the form.
  TimeText t;
  t.Init();
  t.SetSeconds(42);
  t.SetDisplayTime(7, timing, 5);
  EXPECT_EQ(t.Word, 7u);
  EXPECT_DOUBLE_EQ(t.GetSeconds(), 42);
}
