#pragma once
// Unit tests the host runs: UnitTestBase, an IUnitTest object holding named test routines that
// the host runs one at a time by index; ETB, which adds the owner text; and the module's own
// test object Pressora_Document, which prepares a calculation-test fixture before each run.
#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include <windows.h>

#include "foundation/orvstring.h"
#include "quellmar/framework.h"

// What a test raises to fail, with the message the host shows.
class UnitTestException {
 public:
  explicit UnitTestException(ORV::String message) noexcept : message_(std::move(message)) {}
  const ORV::String& Message() const noexcept { return message_; }

 private:
  ORV::String message_;
};

class UnitTestBase : public IUnitTest {
 public:
  using TestRoutine = std::function<void()>;

  // No tests; passed, empty message and owner; a count of 0.
  UnitTestBase() noexcept = default;

  // IUnknown and IUnitTest only.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  // At 0 the object destroys itself through slot 10.
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // 3: the number of tests; E_FAIL for a null out.
  HRESULT STDMETHODCALLTYPE GetCount(LONG* count) noexcept override;
  // 4: runs test `index`: passed and message are reset, then set-up, the routine and
  //    tear-down run; a UnitTestException ends the run with passed false and its message.
  //    Any other failure (another exception, an index out of range, an empty routine) is
  //    recorded as a failed run with a message saying what happened. Always 0.
  HRESULT STDMETHODCALLTYPE Run(LONG index) noexcept override;
  // 5: the test's name, with a reference; E_INVALIDARG for an index out of range.
  HRESULT STDMETHODCALLTYPE GetName(LONG index, IORVString** name) noexcept override;
  // 6: the last run's pass flag (VARIANT_TRUE or 0) and a copy of its message.
  HRESULT STDMETHODCALLTYPE GetResult(VARIANT_BOOL* passed, IORVString** message) noexcept override;
  // 7: registers the tests (RegisterTests with the same arguments); 0.
  HRESULT STDMETHODCALLTYPE Collect(LPARAM a, LPARAM b, LPARAM c) noexcept override;
  // 8: sets the owner (SetOwner), then hands out its text with a reference; 0.
  HRESULT STDMETHODCALLTYPE GetOwner(IORVString** owner) noexcept override;
  // 9: the test's value; E_INVALIDARG for an index out of range.
  HRESULT STDMETHODCALLTYPE GetValue(LONG index, double* value) noexcept override;
  // 10: deletes the object (its last Release).
  void STDMETHODCALLTYPE Destroy() noexcept override;

  virtual ~UnitTestBase();
  // 11: appends the class's tests (AddTest).
  virtual void RegisterTests(LPARAM a, LPARAM b, LPARAM c) = 0;
  // 12: sets the owner text.
  virtual void SetOwner() = 0;
  // 13: runs before each test: nothing here.
  virtual void SetUp();
  // 14: runs after each test that completed: nothing here.
  virtual void TearDown();

  LONG TestCount() const noexcept { return static_cast<LONG>(tests_.size()); }
  bool Passed() const noexcept { return passed_; }
  const ORV::String& Message() const noexcept { return message_; }
  const ORV::String& Owner() const noexcept { return owner_; }

 protected:
  void AddTest(TestRoutine routine, const ORV::String& name, double value);
  ORV::String owner_;

 private:
  std::atomic<LONG> refs_{0};
  std::vector<TestRoutine> tests_;
  std::vector<ORV::String> names_;
  std::vector<double> values_;
  bool passed_ = true;
  ORV::String message_;
};

// A UnitTestBase whose owner is a fixed text.
class ETB : public UnitTestBase {
 public:
  explicit ETB(const WCHAR* ownerText) : ownerText_(ownerText) {}
  void SetOwner() override { owner_ = ownerText_; }

 private:
  ORV::String ownerText_;
};

// The calculation-test fixture of the module's unit test.
struct DocTestFixture {
  // The defaults: the host calculation service's id, no channels, expression "NOT SET",
  // counts 26123, 0 and 3.
  DocTestFixture();
  ~DocTestFixture();

  DWORD calcServiceId;
  std::vector<std::wstring> channelFormulas;
  std::vector<LONG> channelIntegers;
  std::wstring expression;
  LONG countA;
  LONG countB;
  LONG countC;
  std::vector<std::wstring> texts;
  std::vector<double> channelRates;  // samples per second
};

// The module's unit test object: one test, "Pressora_Document::TestCalculations", owned by
// "Pressora".
class Pressora_Document final : public ETB {
 public:
  Pressora_Document();

  // Appends TestCalculations (value 60) once per call.
  void RegisterTests(LPARAM a, LPARAM b, LPARAM c) override;
  // A fresh default fixture with one channel "5*sin(10*t)" (integer 0, 1000 samples per
  // second), count C 1 and the region expression over the peak cycles of channel 1.
  void SetUp() override;

  // The test: the fixture is prepared by SetUp; the expression is not evaluated here.
  void TestCalculations();

  const DocTestFixture& Fixture() const noexcept { return fixture_; }

 private:
  ~Pressora_Document() override = default;
  DocTestFixture fixture_;
};
