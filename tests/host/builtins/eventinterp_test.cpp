// EventInterp: events to a channel, in Step and Linear mode, from records of any size, streaming.
#include "builtins/eventinterp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

namespace quellmar::builtins {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// A NaN in the expected samples matches only a NaN, since NaN equals nothing, itself included. The
// size assertion comes first because the loop indexes both vectors by one counter; when it fails
// it returns from this helper only, so the calling test goes on.
void ExpectChannel(const std::vector<float>& got, const std::vector<double>& want) {
  ASSERT_EQ(got.size(), want.size());
  for (std::size_t i = 0; i < got.size(); ++i) {
    if (std::isnan(want[i])) {
      EXPECT_TRUE(std::isnan(got[i])) << "sample " << i << " is " << got[i];
    } else {
      // The tolerance absorbs the difference between float output and double expectations. A NaN
      // where a number is expected still fails, as its difference is not within any bound.
      EXPECT_NEAR(got[i], want[i], 1e-4) << "sample " << i;
    }
  }
}

// Both expected vectors must have as many samples as the test renders, or the size check in
// ExpectChannel fails.
struct Case {
  const char* what;
  std::vector<EventRecord> events;
  std::vector<double> step, linear;  // 8 samples each
};

// Renders each event list once per mode. In the "fractions" case the events lie at 2.4 and 4.6, so
// the line spans 2.2 samples: sample 3 is 0.6 past the first event and gets 10 + 10 * 0.6 / 2.2,
// about 12.73.
TEST(EventInterp, StepAndLinearChannels) {
  const double N = kNaN;
  const Case cases[] = {
      {"no events", {}, {N, N, N, N, N, N, N, N}, {N, N, N, N, N, N, N, N}},
      {"one event holds to the end", {{2, 0.0f, 5.0}}, {N, N, 5, 5, 5, 5, 5, 5}, {N, N, 5, 5, 5, 5, 5, 5}},
      {"two events",
       {{1, 0.0f, 10.0}, {5, 0.0f, 30.0}},
       {N, 10, 10, 10, 10, 30, 30, 30},
       {N, 10, 15, 20, 25, 30, 30, 30}},
      // An event acts from its time on: 2.4 from sample 3, 4.6 from sample 5.
      {"fractions",
       {{2, 0.4f, 10.0}, {5, -0.4f, 20.0}},
       {N, N, N, 10, 10, 20, 20, 20},
       {N, N, N, 10 + 10 * 0.6 / 2.2, 10 + 10 * 1.6 / 2.2, 20, 20, 20}},
      // A NaN event ends the value before it until the next valid one.
      {"invalid event ends the value",
       {{1, 0.0f, 10.0}, {3, 0.0f, kNaN}, {6, 0.0f, 40.0}},
       {N, 10, 10, N, N, N, 40, 40},
       {N, 10, 10, N, N, N, 40, 40}},
      {"infinite value is invalid",
       {{0, 0.0f, 1.0}, {4, 0.0f, std::numeric_limits<double>::infinity()}},
       {1, 1, 1, 1, N, N, N, N},
       {1, 1, 1, 1, N, N, N, N}},
      {"simultaneous events: the last wins",
       {{2, 0.0f, 1.0}, {2, 0.0f, 2.0}, {4, 0.0f, 4.0}},
       {N, N, 2, 2, 4, 4, 4, 4},
       {N, N, 2, 3, 4, 4, 4, 4}},
      {"an event out of order counts as simultaneous",
       {{4, 0.0f, 1.0}, {2, 0.0f, 2.0}},
       {N, N, N, N, 2, 2, 2, 2},
       {N, N, N, N, 2, 2, 2, 2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ExpectChannel(EventInterpolator::Render(c.events, 8, InterpMode::Step), c.step);
    ExpectChannel(EventInterpolator::Render(c.events, 8, InterpMode::Linear), c.linear);
  }
}

TEST(EventInterp, FlagChoosesTheMode) {
  EXPECT_EQ(InterpModeFromFlag(0), InterpMode::Step);
  EXPECT_EQ(InterpModeFromFlag(1), InterpMode::Linear);
  // 0.4 and NaN are both nonzero as conditions, so a plain truth test of the flag would wrongly
  // choose Linear for them.
  EXPECT_EQ(InterpModeFromFlag(0.4), InterpMode::Step);
  EXPECT_EQ(InterpModeFromFlag(kNaN), InterpMode::Step);
}

TEST(EventInterp, StepsThroughRecordsByTheirSize) {
  // 32-byte records (alignment records) carry the event head first; the rest is other data.
  const EventRecord heads[] = {{1, 0.0f, 10.0}, {3, 0.25f, 20.0}, {6, 0.0f, 5.0}};
  unsigned char records[3 * 32];
  // The filler makes a wrong stride visible: reading heads back to back would take these bytes for
  // an event.
  std::memset(records, 0xAB, sizeof(records));
  for (int i = 0; i < 3; ++i) std::memcpy(records + 32 * i, &heads[i], sizeof(EventRecord));
  EventInterpolator wide(InterpMode::Step);
  wide.AddRecords(records, 3, 32);
  wide.EndOfEvents();
  std::vector<float> got(8);
  ASSERT_EQ(wide.Produce(got.data(), got.size()), 8u);
  // The event at 3.25 acts from sample 4, so sample 3 still holds 10.
  ExpectChannel(got, {kNaN, 10, 10, 10, 20, 20, 5, 5});
  EventInterpolator narrow(InterpMode::Step);
  EXPECT_THROW(narrow.AddRecords(records, 3, 12), std::invalid_argument);
}

TEST(EventInterp, StreamsAsFarAsTheOutputIsFinal) {
  const std::vector<EventRecord> events = {{10, 0.0f, 1.0}, {20, 0.5f, 3.0}, {40, 0.0f, 2.0}};
  for (InterpMode mode : {InterpMode::Step, InterpMode::Linear}) {
    SCOPED_TRACE(mode == InterpMode::Step ? "step" : "linear");
    EventInterpolator interp(mode);
    std::vector<float> out(60), got;
    interp.SetSourceReached(5);
    EXPECT_EQ(interp.available(), 5);
    interp.AddEvent(events[0]);
    interp.SetSourceReached(15);
    // Step: nothing before 15 can change. Linear: samples after the event need the next one.
    EXPECT_EQ(interp.available(), mode == InterpMode::Step ? 15 : 10);
    // Asks for more than is final, so the count returned sets how much is kept.
    std::size_t n = interp.Produce(out.data(), 60);
    got.insert(got.end(), out.begin(), out.begin() + n);
    interp.AddEvent(events[1]);
    interp.AddEvent(events[2]);
    interp.SetSourceReached(41);
    EXPECT_EQ(interp.available(), mode == InterpMode::Step ? 41 : 40);
    n = interp.Produce(out.data(), 3);  // a short request is honoured
    EXPECT_EQ(n, 3u);
    got.insert(got.end(), out.begin(), out.begin() + n);
    n = interp.Produce(out.data(), 60);
    got.insert(got.end(), out.begin(), out.begin() + n);
    // The short request and the one after it together end exactly at the available bound.
    EXPECT_EQ(interp.position(), mode == InterpMode::Step ? 41 : 40);
    interp.EndOfEvents();
    // After the end of events the last value holds for as long as asked, so the request is cut to
    // what is left of 60: 19 samples in Step mode, 20 in Linear.
    n = interp.Produce(out.data(), 60 - got.size());
    got.insert(got.end(), out.begin(), out.begin() + n);
    const std::vector<float> whole = EventInterpolator::Render(events, 60, mode);
    ASSERT_EQ(got.size(), whole.size());
    // Comparing bytes demands identical floats however the output was split, and lets the leading
    // NaN samples match, which == would not.
    EXPECT_EQ(std::memcmp(got.data(), whole.data(), got.size() * sizeof(float)), 0);
  }
}

}  // namespace
}  // namespace quellmar::builtins
