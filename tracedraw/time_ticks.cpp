/*
 * Chooses a round time step for the axis and steps through its ticks. SetStep derives the step and
 * its subdivision from the column scale, FirstTick aligns them to a record and may double the step
 * so that the texts fit, and NextTick then delivers one minor tick per call. NextTick depends on
 * the countdowns and the Text left by FirstTick, so that order is required.
 */
#include "tracedraw/time_ticks.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace KymarDraw {

void TimeTickInfo::Init() { *this = TimeTickInfo{}; }

namespace {

// The first of 1, 2, 5, 10 that is at least n; 10 when none is.
double Nice(double n) {
  for (double e : {1.0, 2.0, 5.0})
    if (e >= n) return e;
  return 10.0;
}

// h modulo step for any sign of h, in [0, step].
double Remainder(double h, double step) {
  // For h = -3 and step 5 this gives 2. A negative multiple such as -5 gives 5, not 0, which still
  // makes the callers advance by nothing.
  if (h >= 0) return std::fmod(h, step);
  return step - std::fmod(-h, step);
}

}  // namespace

void TimeTickInfo::SetStep(double a, double b) {
  // a is the number of seconds per column, and d the least time between labels, about 18 * b
  // columns; it must be above zero for the logarithms. With a = 0.01 and b = 8, d is 1.44,
  // Nice(1.94) picks 2 and the step is 2 s.
  const double d = static_cast<int>(b * 18.001) * a;
  double step = 0.0, e = 1.0;
  bool six = false;
  if (d < 15) {
    const double k = std::floor(std::log10(d));
    e = Nice(d / std::pow(10.0, k) + 0.5);
    step = e * std::pow(10.0, k);
  } else if (d < 900) {
    const double k = std::floor(std::log10(d / 60));
    e = Nice(d / 60 / std::pow(10.0, k) + 0.5);
    step = e * std::pow(10.0, k) * 60;
    six = step < 61;
  } else if (d < 64800) {
    if (d < 3601) {
      step = 3600, e = 1, six = true;
    } else {
      const double k = std::floor(std::log10(d / 3600));
      const double n = d / 3600 / std::pow(10.0, k) + 0.5;
      e = 24;
      for (double c : {1.0, 2.0, 6.0, 12.0})
        if (c >= n) {
          e = c;
          break;
        }
      step = e * std::pow(10.0, k) * 3600;
      six = e >= 6;
    }
  } else {
    if (d < 86401) {
      step = 86400, e = 1, six = true;
    } else {
      const double k = std::floor(std::log10(d / 86400));
      e = Nice(d / 86400 / std::pow(10.0, k) + 0.5);
      step = e * std::pow(10.0, k) * 86400;
    }
  }
  // Steps starting with 2 split into quarters. If minor ticks would stand closer than 3 * b
  // columns, only halves remain.
  LONG divisions = six ? 6 : (e == 2 ? 4 : 5);
  if (step / a / divisions < static_cast<int>(3 * b)) divisions = 2;
  MinorDivisions = divisions;
  MinorStepColumns = step / a / divisions;
  LabelStepSeconds = step;
  LabelMultiple = 1;
}

void TimeTickInfo::FirstTick(double timeOrigin, const KymarRecordTiming& timing, double secondsPerColumn,
                             owl::TDC* dc) {
  Text.SetDisplayTime(FormatWord, timing, timeOrigin - timing.zeroOffset);
  const double h = Text.GetSeconds();
  if (LabelMultiple < 1) LabelMultiple = 1;
  // Undoes the multiple of an earlier call, so repeated calls do not widen the step further.
  const double step = LabelStepSeconds / LabelMultiple;
  LabelStepSeconds = step;
  LabelMultiple = 1;
  if (!(step > 0) || !std::isfinite(step) || !(secondsPerColumn > 0) || MinorDivisions < 1) {
    // No usable step: no ticks and no texts.
    FirstLabelTime = h;
    FirstTickIndex = 0;
    FirstLabelColumn = std::numeric_limits<double>::infinity();
    return;
  }

  if (dc) {
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc->GetHDC(), &metrics);
    // The second pass always stops, so the step is at most doubled. With 100 columns per label, 15
    // characters and an average width of 6, 102 are needed and the multiple becomes 2.
    for (int pass = 0; pass < 2; ++pass) {
      const double r = Remainder(h, LabelStepSeconds);
      TimeText copy = Text;
      // Moves up to the next multiple of the step: 7.3 with step 5 has remainder 2.3 and advances
      // 2.7 to 10.
      copy.Advance(r > 0 ? LabelStepSeconds - r : -r);
      const ORV::String first = copy.GetText();
      copy.Advance(LabelStepSeconds);
      const ORV::String second = copy.GetText();
      const double n = std::max(first.Length(), second.Length());
      if (MinorDivisions * MinorStepColumns * LabelMultiple > (n + 2) * metrics.tmAveCharWidth || pass == 1) break;
      LabelMultiple += 1;
      LabelStepSeconds = LabelMultiple * step;
    }
  }

  const double r = Remainder(h, LabelStepSeconds);
  Text.Advance(r > 0 ? LabelStepSeconds - r : -r);
  FirstLabelTime = Text.GetSeconds();
  // Minor ticks before the first label, rounded: 2.7 s at 1 s each gives 3.
  const LONG t = static_cast<LONG>(
      std::floor((FirstLabelTime - h) / (LabelStepSeconds / (LabelMultiple * MinorDivisions)) + 0.5));
  FirstTickIndex = t;
  FirstLabelColumn =
      (FirstLabelTime - (TimeText::ReferenceTime(FormatWord, timing) - timing.zeroOffset)) / secondsPerColumn;
  FirstTickColumn = FirstLabelColumn - t * MinorStepColumns;
  MajorCountdown = (t / MinorDivisions) % LabelMultiple + 1;
  FirstMajorColumn = FirstLabelColumn - MinorDivisions * MinorStepColumns * MajorCountdown;
  // A whole label step lies ahead of the label, which the modulo above has reduced to none.
  if (t == MinorDivisions * LabelMultiple) MajorCountdown += LabelMultiple;
  MinorCountdown = t % MinorDivisions + 1;
}

void TimeTickInfo::NextTick(ORV::String& text, bool& isMajor) {
  text = ORV::String();
  isMajor = false;
  // The countdown reaches zero on the major tick itself: starting at 4, three minor ticks come
  // first.
  if (--MinorCountdown > 0) return;
  isMajor = true;
  MinorCountdown = MinorDivisions;
  if (--MajorCountdown > 0) return;
  text = Text.GetText();
  Text.Advance(LabelStepSeconds);
  MajorCountdown = LabelMultiple;
}

}  // namespace KymarDraw
