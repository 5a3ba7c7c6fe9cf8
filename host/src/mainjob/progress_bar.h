#pragma once
// A one-line progress bar on a terminal: "label [#####.....]  42%", redrawn in place with a
// carriage return, only when the shown percentage or label changes. The job's stages share
// the bar: each stage owns a slice of it (Stage), and a position within the stage is a
// fraction of that slice.
#include <cstdio>
#include <string>

#include "quellmar/export.h"

namespace quellmar::mainjob {

class QMAPI ProgressBar {
 public:
  // `to` null: nothing is drawn (the positions are still kept).
  explicit ProgressBar(FILE* to, int width = 40);
  ~ProgressBar();
  ProgressBar(const ProgressBar&) = delete;
  ProgressBar& operator=(const ProgressBar&) = delete;

  // The next stage covers [from, to) of the whole (fractions 0..1).
  void Stage(const std::string& label, double from, double to);
  // The position within the current stage (0..1; out-of-range values are clamped).
  void Set(double fraction);
  // Fills the bar and ends its line.
  void Finish();

  // The whole position (0..1) last set, and how often the line was drawn.
  double position() const { return position_; }
  int draws() const { return draws_; }
  // The bar's line for a label and a whole position, without the carriage return.
  std::string Line(const std::string& label, double position) const;

 private:
  void Draw();
  FILE* to_;
  int width_;
  std::string label_;
  double from_ = 0, to_fraction_ = 1, position_ = 0;
  int shown_percent_ = -1;
  std::string shown_label_;
  int draws_ = 0;
  bool open_ = false;  // a line is on the terminal without its line end
};

}  // namespace quellmar::mainjob
