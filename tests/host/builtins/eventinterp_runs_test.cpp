// EventInterp fills the samples between two events a run at a time: whatever the pieces the
// output is asked for in, and however the events arrive, every sample is the value the
// channel's definition gives it (Step: the last event at or before it; Linear: the line between
// the events around it; NaN before the first event and from an invalid event to the next
// valid one). Handed out as runs of one value, the samples are the same.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "builtins/eventinterp.h"

namespace {

using quellmar::builtins::EventInterpolator;
using quellmar::builtins::EventRecord;
using quellmar::builtins::InterpMode;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The channel's value at sample i, from its definition (events in time order).
float Defined(const std::vector<EventRecord>& events, int64_t i, InterpMode mode) {
  const EventRecord* prev = nullptr;
  const EventRecord* next = nullptr;
  auto time = [](const EventRecord& e) { return e.position + static_cast<double>(e.fraction); };
  for (const EventRecord& e : events) {
    if (time(e) <= static_cast<double>(i)) {
      prev = &e;
    } else {
      next = &e;
      break;
    }
  }
  if (!prev || !std::isfinite(prev->value)) return std::numeric_limits<float>::quiet_NaN();
  if (mode == InterpMode::Step || !next || !std::isfinite(next->value)) return static_cast<float>(prev->value);
  const double w = (static_cast<double>(i) - time(*prev)) / (time(*next) - time(*prev));
  return static_cast<float>(prev->value + (next->value - prev->value) * w);
}

bool Same(float a, float b) { return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0; }

struct Case {
  const char* what;
  std::vector<EventRecord> events;
  int64_t length;
};

const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      {"steps on whole samples", {{10, 0, 1.5}, {40, 0, 2.5}, {41, 0, -3}, {90, 0, 7}}, 120},
      {"events between samples", {{0, 0.25f, 4}, {17, 0.5f, 5}, {17, 0.75f, 6}, {60, 0.999f, 8}}, 100},
      {"an invalid event ends the value before it", {{5, 0, 1}, {20, 0, kNaN}, {35, 0, 2}, {70, 0, kNaN}}, 90},
      {"simultaneous events: the last one counts", {{12, 0, 1}, {12, 0, 2}, {12, 0, 3}, {30, 0, 4}}, 50},
      {"no event", {}, 25},
      {"the first event after the end", {{500, 0, 9}}, 60},
      {"a value on every sample", {{0, 0, 1}, {1, 0, 2}, {2, 0, 3}, {3, 0, 4}, {4, 0, 5}, {5, 0, 6}}, 9},
  };
  return cases;
}

TEST(EventInterpRuns, EverySampleIsItsDefinedValueWhateverThePiecesAskedFor) {
  for (InterpMode mode : {InterpMode::Step, InterpMode::Linear})
    for (const Case& c : Cases())
      for (size_t piece : {size_t{1}, size_t{3}, size_t{16}, size_t{1000}}) {
        EventInterpolator interp(mode);
        for (const EventRecord& e : c.events) interp.AddEvent(e);
        interp.EndOfEvents();
        std::vector<float> out(static_cast<size_t>(c.length));
        size_t at = 0;
        while (at < out.size()) {
          size_t n = interp.Produce(out.data() + at, std::min(piece, out.size() - at));
          ASSERT_GT(n, 0u);
          at += n;
        }
        for (int64_t i = 0; i < c.length; ++i)
          ASSERT_TRUE(Same(out[static_cast<size_t>(i)], Defined(c.events, i, mode)))
              << c.what << ", mode " << static_cast<int>(mode) << ", pieces of " << piece << ", sample " << i << ": "
              << out[static_cast<size_t>(i)] << " against " << Defined(c.events, i, mode);
      }
}

TEST(EventInterpRuns, EventsArrivingOneByOneGiveTheSameChannel) {
  for (InterpMode mode : {InterpMode::Step, InterpMode::Linear})
    for (const Case& c : Cases()) {
      EventInterpolator interp(mode);
      std::vector<float> out;
      auto take = [&] {
        float buf[7];
        for (;;) {
          size_t n = interp.Produce(buf, std::min<size_t>(7, static_cast<size_t>(c.length) - std::min(out.size(), static_cast<size_t>(c.length))));
          if (n == 0) break;
          out.insert(out.end(), buf, buf + n);
        }
      };
      for (const EventRecord& e : c.events) {
        interp.AddEvent(e);
        interp.SetSourceReached(e.position);
        take();
      }
      interp.EndOfEvents();
      take();
      ASSERT_EQ(out.size(), static_cast<size_t>(c.length)) << c.what;
      for (int64_t i = 0; i < c.length; ++i)
        ASSERT_TRUE(Same(out[static_cast<size_t>(i)], Defined(c.events, i, mode)))
            << c.what << ", mode " << static_cast<int>(mode) << ", sample " << i;
    }
}

TEST(EventInterpRuns, RunsExpandToTheSamplesProduceWrites) {
  struct Expand {
    std::vector<float> values;
    size_t runs = 0;
    static void Run(void* context, float v, size_t n) {
      auto* e = static_cast<Expand*>(context);
      EXPECT_GT(n, 0u);
      e->values.insert(e->values.end(), n, v);
      ++e->runs;
    }
  };
  for (InterpMode mode : {InterpMode::Step, InterpMode::Linear})
    for (const Case& c : Cases())
      for (size_t piece : {size_t{1}, size_t{3}, size_t{1000}}) {
        EventInterpolator interp(mode);
        for (const EventRecord& e : c.events) interp.AddEvent(e);
        interp.EndOfEvents();
        Expand got;
        while (got.values.size() < static_cast<size_t>(c.length)) {
          const size_t before = got.values.size();
          const size_t n =
              interp.ProduceRuns(std::min(piece, static_cast<size_t>(c.length) - before), &Expand::Run, &got);
          ASSERT_GT(n, 0u);
          ASSERT_EQ(got.values.size(), before + n) << c.what;
        }
        for (int64_t i = 0; i < c.length; ++i)
          ASSERT_TRUE(Same(got.values[static_cast<size_t>(i)], Defined(c.events, i, mode)))
              << c.what << ", mode " << static_cast<int>(mode) << ", pieces of " << piece << ", sample " << i;
        // A step over whole pieces is one run per value, not one per sample.
        if (mode == InterpMode::Step && piece == 1000) {
          EXPECT_LE(got.runs, c.events.size() + 1) << c.what;
        }
      }
}

}  // namespace
