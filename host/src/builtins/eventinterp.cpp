/*
 * Turns a queue of timed events into samples, each computed once as position_ moves forward. Push
 * appends events to ahead_ in time order, and ProduceWith moves those that have acted into prev_
 * and works out whole runs between events. Limit() is where it must stop, because later input
 * could still change what follows. Produce and ProduceRuns share that loop and position_, so a
 * sample taken through one is not given again by the other.
 */
#include "builtins/eventinterp.h"

#include <algorithm>

#include <cmath>
#include <limits>
#include <stdexcept>

namespace quellmar::builtins {
namespace {

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr int64_t kForever = std::numeric_limits<int64_t>::max();

// The first sample at or after time t.
int64_t FirstSampleAtOrAfter(double t) {
  // Casting a double outside the int64 range is undefined, so times near its ends (about 9.22e18)
  // are clamped first.
  const double c = std::ceil(t);
  if (c <= -9.2e18) return std::numeric_limits<int64_t>::min();
  if (c >= 9.2e18) return kForever;
  return static_cast<int64_t>(c);
}

}  // namespace

// A NaN flag fails the comparison and gives Step.
InterpMode InterpModeFromFlag(double flag) { return flag >= 0.5 ? InterpMode::Linear : InterpMode::Step; }

EventInterpolator::EventInterpolator(InterpMode mode) : mode_(mode) {}

void EventInterpolator::Reset() {
  ahead_.clear();
  have_prev_ = false;
  prev_ = Point{0.0, 0.0};
  last_time_ = -1e300;
  have_last_ = false;
  reached_ = 0;
  ended_ = false;
  position_ = 0;
}

void EventInterpolator::AddEvent(const EventRecord& event) { Push(event); }

void EventInterpolator::Push(const EventRecord& event) {
  double time = static_cast<double>(event.position);
  // A fraction that is not finite is dropped, so the event acts at its whole position.
  if (std::isfinite(event.fraction)) time += event.fraction;
  // Keeps ahead_ sorted, since ProduceWith looks only at its front: an event at 4.5 after one at
  // 7.25 is queued at 7.25.
  if (have_last_ && time < last_time_) time = last_time_;
  // Infinities become NaN too, so the later steps need only test for NaN.
  const double value = std::isfinite(event.value) ? event.value : std::numeric_limits<double>::quiet_NaN();
  ahead_.push_back(Point{time, value});
  last_time_ = time;
  have_last_ = true;
}

void EventInterpolator::AddRecords(const void* records, std::size_t count, std::size_t recordSize) {
  // Checked before anything is queued: with a shorter record, reading the last head would run past
  // the buffer.
  if (recordSize < kEventHeadSize) throw std::invalid_argument("EventInterp: event records are shorter than 16 bytes");
  const auto* bytes = static_cast<const unsigned char*>(records);
  for (std::size_t i = 0; i < count; ++i) Push(ReadEventHead(bytes + i * recordSize));
}

void EventInterpolator::SetSourceReached(int64_t position) {
  // A lower position is ignored, so the limit never moves back.
  if (position > reached_) reached_ = position;
}

void EventInterpolator::EndOfEvents() { ended_ = true; }

int64_t EventInterpolator::available() const { return Limit(); }

int64_t EventInterpolator::Limit() const {
  if (ended_) return kForever;
  if (!have_last_) return reached_;
  // With the last event at 7.25 and the source at 20, Step may go up to 20 but Linear only to 8,
  // as the slope after 7.25 is still open. The last event is the back of ahead_, or prev_ once the
  // queue is used up.
  const int64_t after_last = FirstSampleAtOrAfter(last_time_);
  // In Step mode nothing before the source's position can change; in Linear mode only the
  // samples that have their next event (or lie after an invalid one) are known.
  if (mode_ == InterpMode::Step || std::isnan(ahead_.empty() ? prev_.value : ahead_.back().value))
    return after_last > reached_ ? after_last : reached_;
  return after_last;
}

float EventInterpolator::ValueAt(int64_t i) const {
  if (!have_prev_ || std::isnan(prev_.value)) return kNaN;
  if (mode_ == InterpMode::Step || ahead_.empty()) return static_cast<float>(prev_.value);
  const Point& next = ahead_.front();
  if (std::isnan(next.value)) return static_cast<float>(prev_.value);
  const double span = next.time - prev_.time;  // positive: prev <= i < next
  const double w = (static_cast<double>(i) - prev_.time) / span;
  return static_cast<float>(prev_.value + (next.value - prev_.value) * w);
}

template <class Hold, class Line>
std::size_t EventInterpolator::ProduceWith(std::size_t n, Hold&& hold, Line&& line) {
  const int64_t limit = Limit();
  std::size_t written = 0;
  while (written < n && position_ < limit) {
    const int64_t i = position_;
    // Of several events between two samples only the last survives: 3.2 and 3.9 both act at sample
    // 4, which sees the second. Afterwards the front lies after i, so each run below has at least
    // one sample and the loop advances.
    while (!ahead_.empty() && ahead_.front().time <= static_cast<double>(i)) {
      prev_ = ahead_.front();
      have_prev_ = true;
      ahead_.pop_front();
    }
    // Until the next event acts the value holds (a step, no value, or nothing to run towards):
    // the whole run is filled at once.
    const bool holds = mode_ == InterpMode::Step || !have_prev_ || std::isnan(prev_.value) || ahead_.empty() ||
                       std::isnan(ahead_.front().value);
    if (!holds) {
      // On the line to the next event: every sample before it, with the segment's ends read
      // once (each value computed exactly as ValueAt computes it).
      const Point& next = ahead_.front();
      int64_t end = limit;
      const double t = std::ceil(next.time);
      if (t < static_cast<double>(end)) end = static_cast<int64_t>(t);
      const auto run = static_cast<std::size_t>(std::min<int64_t>(end - i, static_cast<int64_t>(n - written)));
      const double from = prev_.time, base = prev_.value, span = next.time - prev_.time, rise = next.value - prev_.value;
      line(written, run, [&](std::size_t k) {
        // Computed from the sample's index, not by adding up increments, so the split into calls
        // does not alter the result. From 10 at 2.5 to 20 at 6.5, sample 4 has w = 0.375 and value
        // 13.75.
        const double w = (static_cast<double>(i + static_cast<int64_t>(k)) - from) / span;
        return static_cast<float>(base + rise * w);
      });
      written += run;
      position_ += static_cast<int64_t>(run);
      continue;
    }
    int64_t end = limit;
    if (!ahead_.empty()) {
      // The first sample the next event acts at: the smallest integer at or after its time.
      const double t = std::ceil(ahead_.front().time);
      if (t < static_cast<double>(end)) end = static_cast<int64_t>(t);
    }
    const auto run = static_cast<std::size_t>(std::min<int64_t>(end - i, static_cast<int64_t>(n - written)));
    // One value serves the run, since no event acts inside it.
    hold(written, run, ValueAt(i));
    written += run;
    position_ += static_cast<int64_t>(run);
  }
  return written;
}

std::size_t EventInterpolator::Produce(float* out, std::size_t n) {
  return ProduceWith(
      n, [&](std::size_t at, std::size_t run, float v) { std::fill_n(out + at, run, v); },
      [&](std::size_t at, std::size_t run, auto&& valueAt) {
        for (std::size_t k = 0; k < run; ++k) out[at + k] = valueAt(k);
      });
}

// Neighbouring runs are not merged, even when their values are equal.
std::size_t EventInterpolator::ProduceRuns(std::size_t n, RunSink sink, void* context) {
  return ProduceWith(
      n, [&](std::size_t, std::size_t run, float v) { sink(context, v, run); },
      [&](std::size_t, std::size_t run, auto&& valueAt) {
        for (std::size_t k = 0; k < run; ++k) sink(context, valueAt(k), 1);
      });
}

std::vector<float> EventInterpolator::Render(const std::vector<EventRecord>& events, int64_t count, InterpMode mode) {
  EventInterpolator interp(mode);
  for (const EventRecord& e : events) interp.AddEvent(e);
  // Without this, Produce could stop at the last event and leave the rest of the output at zero.
  interp.EndOfEvents();
  std::vector<float> out(count > 0 ? static_cast<std::size_t>(count) : 0);
  interp.Produce(out.data(), out.size());
  return out;
}

}  // namespace quellmar::builtins
