/*
 * Maps progress within a stage onto one position for the whole job and redraws a single terminal
 * line in place. Stage picks the slice, Set moves within it, and both go through Draw, which drops
 * repeats. open_ tells Finish and the destructor whether a line still needs its newline, so it is
 * ended once.
 */
#include "mainjob/progress_bar.h"

#include <algorithm>
#include <cmath>

namespace quellmar::mainjob {

ProgressBar::ProgressBar(FILE* to, int width) : to_(to), width_(std::max(width, 10)) {}

ProgressBar::~ProgressBar() {
  if (open_ && to_) {
    std::fputc('\n', to_);
    std::fflush(to_);
  }
}

void ProgressBar::Stage(const std::string& label, double from, double to) {
  label_ = label;
  from_ = std::clamp(from, 0.0, 1.0);
  // The clamped from_ is the lower bound, so a smaller `to` gives an empty slice, not one running
  // backwards.
  to_fraction_ = std::clamp(to, from_, 1.0);
  position_ = from_;
  Draw();
}

void ProgressBar::Set(double fraction) {
  // NaN would pass through the clamp and reach the integer conversions.
  if (!std::isfinite(fraction)) return;
  // A slice of 0.2 to 0.6 at fraction 0.5 gives 0.4.
  position_ = from_ + (to_fraction_ - from_) * std::clamp(fraction, 0.0, 1.0);
  Draw();
}

void ProgressBar::Finish() {
  position_ = 1.0;
  label_ = "done";
  Draw();
  if (open_ && to_) {
    std::fputc('\n', to_);
    std::fflush(to_);
  }
  open_ = false;
}

std::string ProgressBar::Line(const std::string& label, double position) const {
  // Rounding down keeps 100% for position 1.0: 0.999 shows 99%.
  const int percent = static_cast<int>(std::floor(std::clamp(position, 0.0, 1.0) * 100.0));
  const int filled = static_cast<int>(std::floor(std::clamp(position, 0.0, 1.0) * width_));
  std::string line = label;
  line.resize(std::max<size_t>(line.size(), 12), ' ');
  line += " [";
  line.append(static_cast<size_t>(filled), '#');
  line.append(static_cast<size_t>(width_ - filled), '.');
  line += "] ";
  std::string p = std::to_string(percent);
  line.append(3 - std::min<size_t>(3, p.size()), ' ');
  line += p + "%";
  return line;
}

void ProgressBar::Draw() {
  const int percent = static_cast<int>(std::floor(position_ * 100.0));
  if (percent == shown_percent_ && label_ == shown_label_) return;
  shown_percent_ = percent;
  shown_label_ = label_;
  ++draws_;
  if (!to_) return;
  // Pad so that a shorter line wipes the longer one before it.
  std::string line = Line(label_, position_);
  std::fprintf(to_, "\r%-*s", static_cast<int>(line.size()) + 2, line.c_str());
  std::fflush(to_);
  open_ = true;
}

}  // namespace quellmar::mainjob
