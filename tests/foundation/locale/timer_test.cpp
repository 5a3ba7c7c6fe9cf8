// The low-priority timer over the platform's thread timers, under the virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/timer/lowprioritytimer.h"
#include "pl/atl.h"
#include "pl/automation.h"
#include "pl/regional.h"

namespace {

namespace automation = pl::automation;

// The defaulted equality compares name and time, so one comparison of two vectors checks the order
// of ticks as well as their moments.
struct Tick {
  std::string name;
  ULONGLONG at;
  bool operator==(const Tick&) const = default;
};

class Recorder : public ORV::LowPriorityTimer {
 public:
  // The log is borrowed and must outlive the recorder, so the tests declare it first. The base
  // constructor starts a timer for a nonzero period before name_ and log_ are set.
  Recorder(std::string name, double seconds, std::vector<Tick>* log)
      : LowPriorityTimer(seconds), name_(std::move(name)), log_(log) {}

 protected:
  void OnTimer() override { log_->push_back({name_, automation::Now()}); }

 private:
  std::string name_;
  std::vector<Tick>* log_;
};

class LowPriorityTimerTest : public testing::Test {
 protected:
  void SetUp() override { pl::SetVirtualClock(true); }
};

TEST(LowPriorityTimerPeriod, SecondsBecomeWholeMilliseconds) {
  struct Case {
    double seconds;
    UINT ms;
  };
  // 0.0004 s is 0.4 ms and rounds to 0, while 0.0005 s is 0.5 ms and rounds up to 1. 3000000 s
  // would be 3000000000 ms, above the cap of 2147483647, which infinity and NaN also receive.
  // Negative periods become 0.
  const Case cases[] = {
      {0.1, 100}, {0.0004, 0}, {0.0005, 1}, {0.5, 500}, {3000000.0, 2147483647u},
      {std::numeric_limits<double>::infinity(), 2147483647u}, {std::nan(""), 2147483647u}, {-2.0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.seconds);
    EXPECT_EQ(ORV::LowPriorityTimer::PeriodMs(c.seconds), c.ms);
  }
}

TEST_F(LowPriorityTimerTest, TimersFireInDueOrderOnTheVirtualClock) {
  std::vector<Tick> log;
  const ULONGLONG start = automation::Now();
  Recorder a("a", 0.1, &log);
  Recorder b("b", 0.25, &log);
  EXPECT_NE(a.TimerId(), 0u);
  EXPECT_NE(b.TimerId(), a.TimerId());
  EXPECT_EQ(automation::TimerCount(), 2);
  // One advance delivers every tick due on the way, each stamped with its own due time and not
  // with start + 450. The next ticks of both timers, at start + 500, stay outside.
  automation::AdvanceClock(450);
  const std::vector<Tick> expected{
      {"a", start + 100}, {"a", start + 200}, {"b", start + 250}, {"a", start + 300}, {"a", start + 400},
  };
  EXPECT_EQ(log, expected);
}

TEST_F(LowPriorityTimerTest, ZeroStartsNothingAndSetIntervalStartsOrReplaces) {
  std::vector<Tick> log;
  const ULONGLONG start = automation::Now();
  {
    Recorder r("r", 0.0, &log);
    EXPECT_EQ(r.TimerId(), 0u);
    EXPECT_EQ(automation::TimerCount(), 0);
    automation::AdvanceClock(1000);
    EXPECT_TRUE(log.empty());
    ASSERT_TRUE(r.SetInterval(0.5));
    const UINT_PTR id = r.TimerId();
    automation::AdvanceClock(500);  // start + 1500
    // The new period counts from this call at start + 1500, so ticks follow at 1700 and 1900.
    ASSERT_TRUE(r.SetInterval(0.2));
    EXPECT_EQ(r.TimerId(), id);
    EXPECT_EQ(automation::TimerCount(), 1);
    automation::AdvanceClock(400);  // start + 1900
    const std::vector<Tick> expected{{"r", start + 1500}, {"r", start + 1700}, {"r", start + 1900}};
    EXPECT_EQ(log, expected);
  }
  EXPECT_EQ(automation::TimerCount(), 0);
  // The log lives outside the block, so it can still show that the destroyed recorder adds
  // nothing.
  const size_t ticks = log.size();
  automation::AdvanceClock(1000);
  EXPECT_EQ(log.size(), ticks);
}

TEST_F(LowPriorityTimerTest, StopKillsTheTimerAndForgetsItsId) {
  std::vector<Tick> log;
  const ULONGLONG start = automation::Now();
  Recorder r("r", 0.1, &log);
  automation::AdvanceClock(100);
  r.Stop();
  EXPECT_EQ(r.TimerId(), 0u);
  EXPECT_EQ(automation::TimerCount(), 0);
  automation::AdvanceClock(300);
  EXPECT_EQ(log.size(), 1u) << "no tick after the stop";
  r.Stop();  // a stopped timer stops again without harm
  // A timer started after the stop is not the forgotten one: stopping or destroying the first
  // object later leaves it running.
  Recorder other("o", 0.1, &log);
  // Both timers start at start + 400: "o" is due at 500 and "r" at 600, so stopping "r" must leave
  // just the tick of "o".
  ASSERT_TRUE(r.SetInterval(0.2));
  EXPECT_NE(r.TimerId(), 0u);
  EXPECT_EQ(automation::TimerCount(), 2);
  r.Stop();
  EXPECT_EQ(automation::TimerCount(), 1);
  automation::AdvanceClock(100);  // start + 500
  const std::vector<Tick> expected{{"r", start + 100}, {"o", start + 500}};
  EXPECT_EQ(log, expected);
}

TEST_F(LowPriorityTimerTest, DestructionFreesTheThunk) {
  const size_t before = pl::atl::ThunksInUse();
  {
    // A zero period starts no timer, yet a thunk is in use: it belongs to the object's lifetime,
    // not to a running timer.
    std::vector<Tick> log;
    Recorder r("r", 0.0, &log);
    EXPECT_EQ(pl::atl::ThunksInUse(), before + 1);
  }
  EXPECT_EQ(pl::atl::ThunksInUse(), before);
  EXPECT_EQ(automation::TimerCount(), 0);
}

TEST_F(LowPriorityTimerTest, WithoutAThunkNoTimerIsStarted) {
  std::vector<AtlThunkData_t*> taken;
  // Allocates until the pool gives null. The pointers are kept because the loop at the end must
  // return them, or later tests would find no thunk.
  for (AtlThunkData_t* t; (t = AtlThunk_AllocateData()) != nullptr;) taken.push_back(t);
  {
    std::vector<Tick> log;
    Recorder r("r", 0.1, &log);
    EXPECT_EQ(r.TimerId(), 0u);
    EXPECT_FALSE(r.SetInterval(0.1));
    EXPECT_EQ(automation::TimerCount(), 0);
  }
  for (AtlThunkData_t* t : taken) AtlThunk_FreeData(t);
}

}  // namespace
