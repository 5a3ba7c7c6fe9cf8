// Unit-test support: the IUnitTest object the host runs (count, run, names, values, results,
// owner), failures raised by tests, and the module's own test with its fixture.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "framework/unittest/unit_test.h"
#include "host.h"

namespace {

using quellmar::Ref;

// A test object with three tests: one passes, one fails with a message, one throws something
// else; set-up and tear-down are counted.
class ScriptedTests final : public ETB {
 public:
  // The name passed to ETB here is what GetOwner hands back near the end of the first test.
  ScriptedTests() : ETB(L"Scripted") {}
  void RegisterTests(LPARAM, LPARAM, LPARAM) override {
    AddTest([this] { ++ran; }, ORV::String(L"passes"), 1);
    AddTest([] { throw UnitTestException(ORV::String(L"it broke")); }, ORV::String(L"fails"), 2.5);
    AddTest([] { throw std::runtime_error("not a test failure"); }, ORV::String(L"throws"), 3);
    // A default-made TestRoutine holds nothing to call. AddTest still takes it, so the lack of a
    // routine shows up as a failed result when the test is run, not while collecting.
    AddTest(TestRoutine(), ORV::String(L"empty"), 4);
  }
  void SetUp() override { ++setUps; }
  void TearDown() override { ++tearDowns; }
  int ran = 0, setUps = 0, tearDowns = 0;
  // The count is a function-local static because it is read after the last release, when the
  // object and its other counters are gone.
  static int& Destroyed() {
    static int n = 0;
    return n;
  }

 private:
  // Being private, the destructor rules out stack objects and a plain delete from the tests;
  // destruction has to go through the reference count and the base's virtual destructor.
  ~ScriptedTests() override { ++Destroyed(); }
};

struct RunResult {
  bool passed;
  std::wstring message;
};

// Runs one test and reads its outcome at once, since a later run replaces the stored result. Run
// answers S_OK even for a failing test or a bad index, so the verdict comes from GetResult.
RunResult RunAt(IUnitTest* test, LONG index) {
  EXPECT_EQ(test->Run(index), S_OK) << "a run always answers 0";
  // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a GetResult that leaves the value
  // unwritten fails the check below.
  VARIANT_BOOL passed = 7;
  IORVString* message = nullptr;
  EXPECT_EQ(test->GetResult(&passed, &message), S_OK);
  EXPECT_TRUE(passed == VARIANT_TRUE || passed == VARIANT_FALSE);
  return {passed == VARIANT_TRUE, quellmar::TakeString(message)};
}

TEST(UnitTestBase, RunsEachTestRecordingPassAndMessage) {
  // The raw pointer gives access to the counters, which the interface lacks. It holds no reference
  // and must not be used after test.Reset().
  auto* raw = new ScriptedTests;
  Ref<IUnitTest> test = Ref<IUnitTest>::Share(raw);
  EXPECT_EQ(test->GetCount(nullptr), E_FAIL);
  LONG count = -1;
  EXPECT_EQ(test->GetCount(&count), S_OK);
  EXPECT_EQ(count, 0) << "no tests before collect";
  EXPECT_EQ(test->Collect(0, 0, 0), S_OK);
  test->GetCount(&count);
  ASSERT_EQ(count, 4);

  // The rows follow the order of the AddTest calls, because the index is the position in that
  // list: index 1 is the second test added, with value 2.5.
  struct Case {
    LONG index;
    const wchar_t* name;
    double value;
    bool passed;
    const wchar_t* message;
  } cases[] = {
      {0, L"passes", 1, true, L""},
      {1, L"fails", 2.5, false, L"it broke"},
      {2, L"throws", 3, false, L"not a test failure"},
      {3, L"empty", 4, false, L"the test has no routine"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(quellmar::Narrow(c.name));
    IORVString* name = nullptr;
    ASSERT_EQ(test->GetName(c.index, &name), S_OK);
    EXPECT_EQ(quellmar::TakeString(name), c.name);
    double value = 0;
    ASSERT_EQ(test->GetValue(c.index, &value), S_OK);
    EXPECT_EQ(value, c.value);
    // The counter adds up over all runs, so the difference is taken for each run: 1 for "passes",
    // 0 for the three that fail.
    const int tearDownsBefore = raw->tearDowns;
    RunResult r = RunAt(test.get(), c.index);
    EXPECT_EQ(r.passed, c.passed);
    EXPECT_EQ(r.message, c.message);
    EXPECT_EQ(raw->tearDowns - tearDownsBefore, c.passed ? 1 : 0) << "tear-down only after a completed test";
  }
  EXPECT_EQ(raw->ran, 1);
  // Four runs give four set-ups: set-up comes before the routine, and takes place even when the
  // routine is empty.
  EXPECT_EQ(raw->setUps, 4);

  // A passing run after a failing one starts clean.
  RunResult again = RunAt(test.get(), 0);
  EXPECT_TRUE(again.passed);
  EXPECT_EQ(again.message, L"");

  // Indexes out of range.
  for (LONG bad : {-1, 4, 1000}) {
    RunResult r = RunAt(test.get(), bad);
    EXPECT_FALSE(r.passed) << bad;
    EXPECT_FALSE(r.message.empty()) << bad;
    IORVString* name = nullptr;
    EXPECT_EQ(test->GetName(bad, &name), E_INVALIDARG);
    EXPECT_EQ(name, nullptr);
    double value = 0;
    EXPECT_EQ(test->GetValue(bad, &value), E_INVALIDARG);
  }

  // Each collect appends the tests again.
  test->Collect(0, 0, 0);
  test->GetCount(&count);
  EXPECT_EQ(count, 8);

  IORVString* owner = nullptr;
  EXPECT_EQ(test->GetOwner(&owner), S_OK);
  EXPECT_EQ(quellmar::TakeString(owner), L"Scripted") << "set before it is handed out";

  Ref<IUnknown> other;
  EXPECT_EQ(test->QueryInterface(iid_of<IUnitTest>::value, reinterpret_cast<void**>(other.Out())), S_OK);
  // Gives back the reference QueryInterface added; while it was held, test.Reset() below could not
  // answer 0.
  other.Reset();
  // Starts non-null to show that a refused QueryInterface clears the out pointer, as COM requires.
  void* none = reinterpret_cast<void*>(1);
  EXPECT_EQ(test->QueryInterface(iid_of<IMessage>::value, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  EXPECT_EQ(test.Reset(), 0u);
  // The static count is not reset anywhere, so 1 presumes that no other ScriptedTests object has
  // been destroyed in this process.
  EXPECT_EQ(ScriptedTests::Destroyed(), 1) << "the last release destroys the object";
}

class WithHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([](const std::string&) {});
    // A fatal failure here makes gtest skip the test body but still call TearDown, so Shutdown
    // also runs after a failed start.
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
  }
  void TearDown() override {
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }
  quellmar::Host host_;
};

TEST_F(WithHost, TheModulesTestCollectsOnceAndPassesWithItsFixture) {
  auto* raw = new Pressora_Document;
  Ref<IUnitTest> test = Ref<IUnitTest>::Share(raw);
  LONG count = -1;
  test->GetCount(&count);
  EXPECT_EQ(count, 0);
  test->Collect(0, 0, 0);
  test->GetCount(&count);
  ASSERT_EQ(count, 1);
  IORVString* name = nullptr;
  test->GetName(0, &name);
  EXPECT_EQ(quellmar::TakeString(name), L"Pressora_Document::TestCalculations");
  double value = 0;
  test->GetValue(0, &value);
  EXPECT_EQ(value, 60);
  IORVString* owner = nullptr;
  test->GetOwner(&owner);
  EXPECT_EQ(quellmar::TakeString(owner), L"Pressora");

  // The default fixture, then the run's.
  const DWORD calcService = host_.framework().MakeId(pl::guid("{88736FEF-F85F-4B09-862A-B4E59B348DE4}"), 0);
  EXPECT_EQ(raw->Fixture().calcServiceId, calcService);
  EXPECT_EQ(raw->Fixture().expression, L"NOT SET");
  EXPECT_EQ(raw->Fixture().countC, 3);
  EXPECT_TRUE(raw->Fixture().channelFormulas.empty());

  for (int run = 0; run < 2; ++run) {
    RunResult r = RunAt(test.get(), 0);
    EXPECT_TRUE(r.passed);
    EXPECT_EQ(r.message, L"");
    // Fetched after each run, because the run replaces the default contents checked above: countC
    // goes from 3 to 1. Formulas left over from the first run would make the list two long in the
    // second.
    const DocTestFixture& f = raw->Fixture();
    EXPECT_EQ(f.calcServiceId, calcService);
    EXPECT_EQ(f.channelFormulas, std::vector<std::wstring>{L"5*sin(10*t)"}) << "a fresh fixture every run";
    EXPECT_EQ(f.channelIntegers, std::vector<LONG>{0});
    EXPECT_EQ(f.expression, L"BPRegion(Ch1, PeakCyc(Ch1,0.5),0,0,0,26123)");
    EXPECT_EQ(f.countA, 26123);
    EXPECT_EQ(f.countB, 0);
    EXPECT_EQ(f.countC, 1);
    EXPECT_TRUE(f.texts.empty());
    EXPECT_EQ(f.channelRates, std::vector<double>{1000.0});
  }
  // The object has to go while the host is still up; TearDown shuts the host down next.
  EXPECT_EQ(test.Reset(), 0u);
}

}  // namespace
