#pragma once
// Where the time ticks of a block fall, in record columns: the record the data pane keeps for
// each painting pass and hands to every drawer. The grid draws its vertical lines from it.
#include <windows.h>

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
};

}  // namespace KymarDraw
