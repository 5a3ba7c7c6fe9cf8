#pragma once
// The statistics of one table column that the summary rows show.
#include <cstdint>

#include <windows.h>

namespace Pressora {

struct SummaryStats {
  double average;
  double maximum;
  double minimum;
  int32_t count;  // 0: the three values are NaN
};

// Collects the cells of one column, top to bottom.
class SummaryAccumulator {
 public:
  // Takes one cell text: " " (a value that is not finite) and the empty text (no value) are
  // left out; any other text counts with the number at its start, as wcstod reads it, when that
  // number is finite. The extremes are kept in single precision.
  void Add(const WCHAR* text);
  // Takes the number a cell's text reads as (CellValue): counted when it is finite, as Add
  // counts the text.
  void AddValue(double value);
  SummaryStats Result() const;

 private:
  int32_t n_ = 0;
  double sum_ = 0.0;
  float max_ = -3.4028235e38f;
  float min_ = 3.4028235e38f;
};

}  // namespace Pressora
