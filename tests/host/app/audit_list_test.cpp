// The audit's list of live objects: burying objects in any order leaves the others reported
// in the order they were made, with the counts they hold, and the count of live objects right.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tracked.h"

namespace {

class Probe final : public quellmar::Tracked {
 public:
  explicit Probe(std::string name) : Tracked("Probe"), name_(std::move(name)) {}
  std::string Describe() const override { return "Probe " + name_; }

 private:
  std::string name_;
};

std::vector<std::string> LeakedIn(uint64_t epoch) {
  std::vector<std::string> out;
  for (const auto& f : quellmar::Audit::Instance().Findings(epoch))
    if (f.kind == quellmar::AuditFinding::Kind::Leaked) out.push_back(f.object + "/" + std::to_string(f.references));
  return out;
}

TEST(AuditList, BuryingInAnyOrderKeepsTheOthersInTheOrderTheyWereMade) {
  auto& audit = quellmar::Audit::Instance();
  const uint64_t epoch = audit.NewEpoch();
  const size_t before = audit.LiveCount();
  std::vector<Probe*> p;
  for (int i = 0; i < 6; ++i) p.push_back(new Probe(std::to_string(i)));
  p[2]->AddRefTracked();
  EXPECT_EQ(audit.LiveCount(), before + 6);
  // The first, a middle one and the last go (the list's ends and its inside).
  for (int i : {0, 3, 5}) p[static_cast<size_t>(i)]->ReleaseTracked();
  EXPECT_EQ(audit.LiveCount(), before + 3);
  EXPECT_EQ(LeakedIn(epoch), (std::vector<std::string>{"Probe 1/1", "Probe 2/2", "Probe 4/1"}));
  // A made-again object goes to the end; an over-release is reported after the live ones.
  auto* late = new Probe("late");
  p[3]->ReleaseTracked();
  auto all = audit.Findings(epoch);
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[3].object, "Probe late");
  EXPECT_EQ(all[4].kind, quellmar::AuditFinding::Kind::OverReleased);
  EXPECT_EQ(all[4].object, "Probe 3");
  for (Probe* q : {p[1], p[2], p[2], p[4], late}) q->ReleaseTracked();
  EXPECT_EQ(audit.LiveCount(), before);
  EXPECT_TRUE(LeakedIn(epoch).empty());
  audit.Reset(epoch);
  EXPECT_TRUE(audit.Findings(epoch).empty());
}

TEST(AuditList, ManyObjectsComeAndGoInAnyOrder) {
  auto& audit = quellmar::Audit::Instance();
  const uint64_t epoch = audit.NewEpoch();
  std::vector<Probe*> p;
  for (int i = 0; i < 20000; ++i) p.push_back(new Probe(std::to_string(i)));
  // Every other one from the back, then the rest from the front except the last three.
  for (size_t i = p.size(); i-- > 0;)
    if (i % 2) p[i]->ReleaseTracked();
  for (size_t i = 0; i + 6 < p.size(); i += 2) p[i]->ReleaseTracked();
  EXPECT_EQ(LeakedIn(epoch), (std::vector<std::string>{"Probe 19994/1", "Probe 19996/1", "Probe 19998/1"}));
  for (size_t i = p.size() - 6; i < p.size(); i += 2) p[i]->ReleaseTracked();
  EXPECT_TRUE(LeakedIn(epoch).empty());
  audit.Reset(epoch);
}

}  // namespace
