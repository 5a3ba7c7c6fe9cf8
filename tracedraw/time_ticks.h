#pragma once
// Where the time ticks of a block fall, in record columns: the record the data pane keeps for
// each painting pass and hands to every drawer. The grid draws its vertical lines from it; the
// time scale's label drawer works on a copy of it and takes the label texts from its TimeText.
//
// For every record it draws, the data pane sets the tick step from the record's time per column
// (SetStep) and places the first tick (FirstTick). Ticks are MinorStepColumns apart;
// MinorDivisions of them make a major step, and every LabelMultiple-th major tick is labelled.
#include <owl/dc.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "quellmar/pixmap.h"
#include "tracedraw/time_text.h"

namespace KymarDraw {

struct TimeTickInfo {
  double FirstLabelTime = 0.0;    // display time of the first labelled tick
  double FirstTickColumn = 0.0;   // record column of the first tick
  double FirstMajorColumn = 0.0;  // record column of a major tick at or before the first tick
  LONG MinorCountdown = 0;        // ticks still to come before the next major tick
  LONG MajorCountdown = 0;        // major ticks still to come before the next labelled tick
  double LabelStepSeconds = 0.0;  // seconds between two labelled ticks
  double MinorStepColumns = 0.0;  // columns between two ticks
  LONG MinorDivisions = 0;        // ticks per major step
  LONG LabelMultiple = 0;         // major steps per labelled step
  DWORD FormatWord = 2;           // time-format flags
  double FirstLabelColumn = -1.0; // record column of the first labelled tick
  TimeText Text;                  // the display time of the next label
  LONG FirstTickIndex = -1;       // ticks from the first tick to the first labelled tick
  LONG Reserved = 0;

  void Init();
  // The label step for a record shown at secondsPerColumn on a device of pixelsPerMm: labels
  // about 18 mm apart, rounded to 1, 2 or 5 (seconds and minutes), 1, 2, 6, 12 or 24 (hours)
  // or 1, 2, 5 (days) times a power of ten.
  void SetStep(double secondsPerColumn, double pixelsPerMm);
  // Places the first tick of a block whose first column lies at timeOrigin seconds from the
  // record's first sample. With a device context (label drawing), labels go to every second
  // major tick when two neighbouring texts would not fit on one major step.
  void FirstTick(double timeOrigin, const KymarRecordTiming& timing, double secondsPerColumn, owl::TDC* dc);
  // Called once per tick from the first tick on: whether it is a major tick, and the label text
  // of a labelled tick (empty otherwise).
  void NextTick(ORV::String& text, bool& isMajor);
};

}  // namespace KymarDraw
