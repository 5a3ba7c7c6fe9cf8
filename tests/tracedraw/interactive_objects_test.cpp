// The data pane's interactive objects: events to every object in key order, and drawing limited
// to one group while an object that may not mix with other groups is there.
#include <gtest/gtest.h>

#include <string>

#include "tracedraw/interactive_objects.h"
#include "tracedraw_support.h"

namespace {

using namespace KymarDraw;

class Mark final : public InteractiveObject {
 public:
  Mark(std::string* log, char name, LONG group, bool mixes) : log_(log), name_(name), group_(group), mixes_(mixes) {}
  void OnPaneEvent(LPARAM arg) override { *log_ += std::string(1, name_) + std::to_string(arg); }
  bool HasCapability(int c) const override { return c == kCapabilityMixedGroups ? mixes_ : false; }
  LONG Group() const override { return group_; }
  void Draw(owl::TDC&, const InteractiveDrawArgs& args) override {
    *log_ += name_;
    EXPECT_EQ(args.first, 7);
  }

 private:
  std::string* log_;
  char name_;
  LONG group_;
  bool mixes_;
};

struct Container : InteractiveObjectContainer {};

TEST(InteractiveObjects, EventsGoToEveryObjectAndDrawingKeepsToTheExclusiveGroup) {
  std::string log;
  Container c;
  c.Objects()[3] = std::make_unique<Mark>(&log, 'c', 1, true);
  c.Objects()[1] = std::make_unique<Mark>(&log, 'a', 2, true);
  c.Objects()[2] = std::make_unique<Mark>(&log, 'b', 1, true);
  c.ForEachObject(5);
  EXPECT_EQ(log, "a5b5c5");
  tracetest::Canvas canvas(2, 2);
  log.clear();
  c.DrawObjects(canvas.dc(), {7, 0});
  EXPECT_EQ(log, "abc") << "all may mix: all are drawn";
  c.Objects()[4] = std::make_unique<Mark>(&log, 'd', 1, false);
  log.clear();
  c.DrawObjects(canvas.dc(), {7, 0});
  EXPECT_EQ(log, "bcd") << "only group 1, that of the object that does not mix";
}

}  // namespace
