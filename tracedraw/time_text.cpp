/*
 * Converts times between plain seconds and a split form of hours, minutes and seconds, and writes
 * them as text. SetDisplayTime fixes the format and the starting value, Advance then moves the
 * value from label to label, and GetText reads it without changing it. Sign and magnitude are held
 * apart, so the splitting code works on magnitudes, while Carry bears the sign of the value.
 * Whatever changes Seconds must keep it below 60 and settle Carry, or GetSeconds no longer returns
 * the exact time.
 */
#include "tracedraw/time_text.h"

#include <cmath>
#include <iomanip>
#include <sstream>
#include <string>

#include "foundation/locale/localeinfo.h"

namespace KymarDraw {

// Precision and Epsilon return to their defaults as well.
void TimeText::Init() { *this = TimeText{}; }

double TimeText::ReferenceTime(DWORD word, const KymarRecordTiming& timing) {
  switch (TimeKind(word)) {
    case kTimeSinceDataStart:
      // Corrections count only when both are finite; using just one would shift the difference by
      // its whole amount. Start times of 100 and 40 without corrections give 60.
      if (std::isfinite(timing.startCorrection) && std::isfinite(timing.firstStartCorrection))
        return (timing.startTime + timing.startCorrection) - (timing.firstStartTime + timing.firstStartCorrection);
      return timing.startTime - timing.firstStartTime;
    case kTimeOfDay:
      if ((word & kTimeUniversal) && std::isfinite(timing.startCorrection))
        return timing.startTime + timing.startCorrection;
      return timing.startTime;
    default:
      return 0.0;
  }
}

void TimeText::SetDisplayTime(DWORD word, const KymarRecordTiming& timing, double seconds) {
  Word = word;
  Flags = 0;
  const DWORD kind = TimeKind(word);
  if (kind == kTimeSinceDataStart || kind == kTimeSinceRecordStart) {
    Flags = kTimeFormElapsed;
  } else if (kind == kTimeOfDay) {
    // The twelve-hour form needs a locale without a 24-hour clock and a word that does not ask for
    // universal time.
    if (!LocaleInfo::Instance().clock24 && !(word & kTimeUniversal)) Flags = kTimeFormTwelveHour;
  } else {
    return;
  }
  SetSeconds(seconds + ReferenceTime(word, timing));
}

// Clears only the seconds; the caller must count the minute up itself.
void TimeText::CarryFullMinute() {
  Carry = 60.0 - Seconds;
  if (Negative) Carry = -Carry;
  Seconds = 0.0;
}

// m must not be negative, and Negative must already be set, because CarryFullMinute reads it.
void TimeText::SplitMagnitude(double m) {
  Seconds = std::fmod(m, 60.0);
  Carry = 0.0;
  if (Epsilon > 60.0 - Seconds) {
    CarryFullMinute();
    // 0.75 s exceeds the default Epsilon but is far below a minute. 3599.9999999 becomes 3600.75,
    // which gives hour 1, minute 0.
    m += 0.75;  // the minute and hour counts roll over
  }
  Minutes = static_cast<LONG>(std::floor(std::fmod(m / 60.0, 60.0)));
  Hours = static_cast<LONG>(std::floor(m / 3600.0));
}

void TimeText::SetSeconds(double x) {
  Negative = x < 0;
  SplitMagnitude(std::fabs(x));
}

double TimeText::GetSeconds() const {
  const double magnitude = static_cast<double>(Hours) * 3600.0 + Minutes * 60.0 + Seconds;
  // Carry is subtracted after the sign is applied: -59.9999999 is held as minus one minute with a
  // Carry of -0.0000001.
  return (Negative ? -magnitude : magnitude) - Carry;
}

void TimeText::Advance(double x) {
  // Work on the magnitude; Carry is signed like the value.
  Seconds -= Negative ? -Carry : Carry;
  Carry = 0.0;
  // Adding time to a negative value shrinks its magnitude.
  Seconds += Negative ? -x : x;
  if (Seconds >= 60.0) {
    // 0:59:50 plus 25 s has 75 in Seconds; one whole minute moves over, then a full hour, giving
    // 1:00:15.
    const double whole = std::trunc(Seconds / 60.0);
    Seconds -= whole * 60.0;
    const double minutes = Minutes + whole;
    Hours += static_cast<LONG>(std::trunc(minutes / 60.0));
    Minutes = static_cast<LONG>(std::fmod(minutes, 60.0));
  } else if (Seconds < 0.0) {
    // Borrows enough minutes to lift Seconds to zero or above: -70 borrows 2 and leaves 50.
    const double borrow = std::ceil(-Seconds / 60.0);
    Seconds += borrow * 60.0;
    if (Seconds >= 60.0) Seconds -= 60.0;  // -Seconds was a whole number of minutes
    double minutes = Minutes - borrow;
    double hours = Hours;
    if (minutes < 0) {
      const double hourBorrow = std::ceil(-minutes / 60.0);
      minutes += hourBorrow * 60.0;
      hours -= hourBorrow;
    }
    if (hours < 0) {
      // The magnitude fell below zero: the value crosses zero.
      const double magnitude = hours * 3600.0 + minutes * 60.0 + Seconds;
      // 5 s less 8 s arrives here as hour -1, minute 59, second 57, which is -3. The sign flips
      // first, since SplitMagnitude(3) may need it for Carry.
      Negative = !Negative;
      SplitMagnitude(-magnitude);
      return;
    }
    Minutes = static_cast<LONG>(minutes);
    Hours = static_cast<LONG>(hours);
  }
  if (Epsilon > 60.0 - Seconds) {
    CarryFullMinute();
    if (++Minutes == 60) {
      Minutes = 0;
      ++Hours;
    }
  }
}

namespace {

// A number in fixed notation with `precision` decimals and the user's decimal separator (the
// one the module's stream locale carries), no digit grouping, trimmed: trailing zeros go but one
// digit after the separator stays, then a final separator-and-zero goes too.
std::wstring NumberText(double value, int precision, wchar_t separator) {
  std::wostringstream out;
  // The classic locale guarantees a plain point to search for and no grouping.
  out.imbue(std::locale::classic());
  out << std::fixed << std::setprecision(precision) << value;
  std::wstring text = out.str();
  const size_t sep = text.find(L'.');
  if (sep != std::wstring::npos) text[sep] = separator;
  if (sep == std::wstring::npos) return text;
  while (text.size() > sep + 2 && text.back() == L'0') text.pop_back();
  // 10.000000 has been cut to 10.0 by now and ends as 10, while 12.500000 stays at 12.5.
  if (text.size() == sep + 2 && text.back() == L'0' && sep >= 1) text.erase(sep);
  return text;
}

// Rounded to the decimals that are written, so that the two-digit seconds field and the
// number agree (9.9999995 is written 10, not 9.999999).
double RoundToDecimals(double value, int precision) {
  // Outside 0 to 15 decimals the value passes unrounded.
  if (precision < 0 || precision > 15) return value;
  const double scale = std::pow(10.0, precision);
  const double rounded = std::floor(value * scale + 0.5) / scale;
  return std::isfinite(rounded) ? rounded : value;
}

}  // namespace

ORV::String TimeText::GetText() const {
  LocaleInfo& locale = LocaleInfo::Instance();
  const wchar_t timeSep = locale.timeSeparator[0] ? locale.timeSeparator[0] : L':';
  const wchar_t decimalSep = locale.decimalSeparator[0] ? locale.decimalSeparator[0] : L'.';
  const bool clock = !(Flags & kTimeFormElapsed);
  // Clock hours wrap at midnight, so hour 49 is written as 1; elapsed hours run on.
  const LONG hours = clock ? Hours % 24 : Hours;
  std::wstring text;

  // Milliseconds take precedence over plain seconds, but never apply to the time of day.
  if ((Word & kTimeMilliseconds) && TimeKind(Word) != kTimeOfDay) {
    text = NumberText(GetSeconds() * 1000.0, Precision, decimalSep);
  } else if (Word & kTimePlainSeconds) {
    const double magnitude = static_cast<double>(hours) * 3600.0 + Minutes * 60.0 + Seconds;
    text = NumberText((Negative ? -magnitude : magnitude) - Carry, Precision, decimalSep);
  } else {
    // Suppresses the minus for a value that would be written as zero.
    if (Negative && (Seconds > 1e-6 || Minutes != 0 || Hours != 0)) text += L'-';
    LONG h = hours;
    if (Flags & kTimeFormTwelveHour) {
      if (h == 0)
        h = 12;
      else if (h > 12)
        h -= 12;
    }
    bool minutesWritten = false;
    // The clock form writes all its fields. Elapsed time drops leading empty ones: 5 s is 5, 65 s
    // is 1:05 and 3605 s is 1:00:05.
    if (clock) {
      text += std::to_wstring(h);
      text += timeSep;
      if (Minutes < 10) text += L'0';
      text += std::to_wstring(Minutes);
      text += timeSep;
      minutesWritten = true;
    } else {
      if (Hours != 0) {
        text += std::to_wstring(h);
        text += timeSep;
        if (Minutes < 10) text += L'0';
      }
      if (Minutes != 0 || Hours != 0) {
        text += std::to_wstring(Minutes);
        text += timeSep;
        minutesWritten = true;
      }
    }
    // Rounding comes before the padding test, or a value rounded up to 10 would get a zero in
    // front.
    const double seconds = Seconds <= 1e-6 ? 0.0 : RoundToDecimals(Seconds, Precision);
    if (minutesWritten && seconds < 10.0) text += L'0';
    text += NumberText(seconds, Precision, decimalSep);
  }
  if (Flags & kTimeFormTwelveHour) {
    text += L' ';
    // The double modulo yields 0 to 23 for either sign.
    text += (((Hours % 24) + 24) % 24) < 12 ? locale.amDesignator : locale.pmDesignator;
  }
  return ORV::String::StringFromWString(text);
}

}  // namespace KymarDraw
