#pragma once
// One time value of the time axis and its label text.
//
// The value is held split into hours, minutes and seconds. A seconds part within Epsilon of a
// full minute counts as the full minute; the amount it was rounded up by is kept in Carry, so
// that 59.9999999 s is written 1:00 and still reads back exactly. What the value means (time
// since the start of the data, since the start of the record, or the clock time of day) and how
// it is written (hours:minutes:seconds, milliseconds, plain seconds, twelve-hour clock) follow
// the time-format flags word of the host document.
#include <windows.h>

#include "foundation/orvstring.h"
#include "quellmar/pixmap.h"

namespace KymarDraw {

// The time-format flags word: the kind in the low byte and option bits.
constexpr DWORD kTimeSinceDataStart = 1;
constexpr DWORD kTimeSinceRecordStart = 2;
constexpr DWORD kTimeOfDay = 3;
constexpr DWORD kTimeMilliseconds = 0x20000000;  // kinds 1 and 2: texts in milliseconds
constexpr DWORD kTimeUniversal = 0x40000000;     // kind 3: universal time, no AM/PM
constexpr DWORD kTimePlainSeconds = 0x80000000;  // texts in plain seconds
constexpr DWORD TimeKind(DWORD word) { return word & 0xFF; }

// Forms of TimeText::Flags.
constexpr DWORD kTimeFormElapsed = 0x20000000;
constexpr DWORD kTimeFormTwelveHour = 0x4000000;

struct TimeText {
  double Seconds = 0.0;  // seconds within the minute, [0, 60)
  DWORD Word = 2;
  DWORD Flags = 0;
  LONG Minutes = 0;
  LONG Hours = 0;  // not limited to 24
  LONG Precision = 6;
  double Epsilon = 0.51e-6;
  double Carry = 0.0;  // what Seconds was rounded up by (negative for a negative value)
  bool Negative = false;

  void Init();
  // What a time since the record's time zero is shifted by to become a display time.
  static double ReferenceTime(DWORD word, const KymarRecordTiming& timing);
  // Takes the format word and sets the value to seconds + ReferenceTime(word, timing). A word
  // of no known kind changes only Word and Flags.
  void SetDisplayTime(DWORD word, const KymarRecordTiming& timing, double seconds);
  void SetSeconds(double x);
  double GetSeconds() const;
  // Adds x seconds, keeping the split form.
  void Advance(double x);
  ORV::String GetText() const;

 private:
  void SplitMagnitude(double m);
  void CarryFullMinute();
};

}  // namespace KymarDraw
