#pragma once
// The calculation function EventInterp(events [, flag]): a channel made from an event stream.
//
// Events are read from records of the source's record size (the plain 16-byte event or any
// larger record that starts with it); an event acts at its time, position + fraction.
//
// flag 0 or absent (Step): each sample holds the value of the last event at or before it, so a
// measurement stays on the channel until the next one replaces it.
// flag 1 (Linear): the channel runs in straight lines from one event's value to the next; after
// the last event it holds that event's value.
// In both modes the channel is NaN before the first event, and an invalid event (a value that is
// not finite) ends the value before it: the channel is NaN from the invalid event until the next
// valid one. So an end-of-record event with a NaN value closes the last measurement.
//
// Streaming: events come in time order (an event earlier than the one before it is taken as
// simultaneous with it); the output up to available() is final. In Step mode every sample before
// the source's reached position is final; in Linear mode a sample is final once the event after
// it is known. After EndOfEvents every sample is final.
#include <cstddef>
#include <cstdint>
#include <deque>
#include <vector>

#include "builtins/events.h"
#include "quellmar/export.h"

namespace quellmar::builtins {

enum class InterpMode { Step = 0, Linear = 1 };

// The mode an EventInterp flag asks for: Linear for a flag of 0.5 or more, else Step.
QMAPI InterpMode InterpModeFromFlag(double flag);

class QMAPI EventInterpolator {
 public:
  explicit EventInterpolator(InterpMode mode);

  InterpMode mode() const { return mode_; }
  // Starts a new record at sample 0 with no events.
  void Reset();

  void AddEvent(const EventRecord& event);
  // `count` records of `recordSize` bytes each; the head of each is read. Throws
  // std::invalid_argument when the record size is below the 16 bytes of an event head.
  void AddRecords(const void* records, std::size_t count, std::size_t recordSize);
  // The source will hand out no event before this sample.
  void SetSourceReached(int64_t position);
  // The source has no more events for this record.
  void EndOfEvents();

  // The next sample Produce writes.
  int64_t position() const { return position_; }
  // Samples before this are final (INT64_MAX after EndOfEvents).
  int64_t available() const;
  // Writes up to n samples from position() on, as far as they are final; returns how many.
  std::size_t Produce(float* out, std::size_t n);
  // The same samples as Produce, handed to `run` as runs of one value (a step holds over many
  // samples: nothing is written sample by sample); a line gives runs of one sample each.
  // Returns how many samples were handed out.
  using RunSink = void (*)(void* context, float value, std::size_t count);
  std::size_t ProduceRuns(std::size_t n, RunSink run, void* context);

  // The channel of `count` samples that a whole record's events give.
  static std::vector<float> Render(const std::vector<EventRecord>& events, int64_t count, InterpMode mode);

 private:
  struct Point {
    double time;
    double value;  // NaN for an invalid event
  };
  // The class is exported: its own per-event and per-run steps are hidden symbols, so that they
  // are called directly (and can be inlined) rather than through the procedure linkage table.
  [[gnu::visibility("hidden")]] float ValueAt(int64_t i) const;
  [[gnu::visibility("hidden")]] void Push(const EventRecord& event);
  [[gnu::visibility("hidden")]] int64_t Limit() const;
  // The loop of Produce and ProduceRuns: hold(at, count, value) for `count` samples of one value,
  // line(at, count, valueAt) for `count` samples on a line (valueAt(k) is the k-th one's value);
  // `at` counts the samples handed out before them in this call.
  template <class Hold, class Line>
  std::size_t ProduceWith(std::size_t n, Hold&& hold, Line&& line);

  InterpMode mode_;
  std::deque<Point> ahead_;  // events after position_ (time > position_ - 1), in order
  bool have_prev_ = false;   // the last event at or before the current sample
  Point prev_{0.0, 0.0};
  double last_time_ = -1e300;  // time of the last event added
  bool have_last_ = false;
  int64_t reached_ = 0;
  bool ended_ = false;
  int64_t position_ = 0;
};

}  // namespace quellmar::builtins
