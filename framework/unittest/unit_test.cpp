/*
 * Keeps a list of named test routines and runs them one at a time for the host. Collect has the
 * derived class register its tests, Run executes one by index and stores the outcome, and
 * GetResult reads that outcome until the next Run replaces it. Test failures travel as exceptions
 * and are turned into a flag and a message, so none of them shows in Run's return value.
 * Pressora_Document builds on this with a fixture that is remade before each run.
 */
#include "framework/unittest/unit_test.h"

#include <exception>
#include <new>
#include <string>

#include "foundation/xorv.h"
#include "framework/com/handout.h"
#include "framework/services/msgid.h"

namespace {

// The host calculation service's GUID (its service id: registry id << 16 | 0).
constexpr GUID kCalcServiceGuid = pl::guid("{88736FEF-F85F-4B09-862A-B4E59B348DE4}");

ORV::String IndexMessage(LONG index) {
  return ORV::String::StringFromWString(L"no test has the index " + std::to_wstring(index));
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// UnitTestBase

UnitTestBase::~UnitTestBase() = default;

HRESULT UnitTestBase::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  // Both ids lead to the same pointer, which keeps the object's COM identity stable.
  if (iid != IID_IUnknown && iid != iid_of<IUnitTest>::value) return E_NOINTERFACE;
  AddRef();
  *out = static_cast<IUnitTest*>(this);
  return S_OK;
}

ULONG UnitTestBase::AddRef() noexcept {
  // The count starts at 0, so a new object belongs to nobody until its first holder calls this.
  return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_acq_rel) + 1);
}

ULONG UnitTestBase::Release() noexcept {
  const LONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) Destroy();
  // The object may already be deleted at this point, so the answer comes from the local and not
  // from refs_.
  return static_cast<ULONG>(left);
}

void UnitTestBase::Destroy() noexcept { delete this; }

HRESULT UnitTestBase::GetCount(LONG* count) noexcept {
  if (!count) return E_FAIL;
  *count = TestCount();
  return S_OK;
}

HRESULT UnitTestBase::Run(LONG index) noexcept {
  passed_ = true;
  message_ = ORV::String();
  try {
    // Set-up comes before the index check: an index out of range still prepares the fixture, and
    // an exception thrown in set-up is recorded as a failed run.
    SetUp();
    if (index < 0 || index >= TestCount()) {
      passed_ = false;
      message_ = IndexMessage(index);
      return S_OK;
    }
    const TestRoutine& routine = tests_[static_cast<size_t>(index)];
    if (!routine) {
      passed_ = false;
      message_ = ORV::String(L"the test has no routine");
      return S_OK;
    }
    routine();
    // Skipped when the routine throws, so the next SetUp must not count on tear-down having run.
    // An exception from tear-down itself also fails the run.
    TearDown();
  } catch (const UnitTestException& e) {
    passed_ = false;
    message_ = e.Message();
  } catch (const XORV& e) {
    passed_ = false;
    // Building the message may throw as well, and an exception leaving this noexcept method would
    // end the process; an empty message is stored instead.
    try {
      message_ = e.Message();
    } catch (...) {
      message_ = ORV::String();
    }
  } catch (const std::exception& e) {
    passed_ = false;
    try {
      message_ = ORV::String::StringFromNarrow(e.what(), 0);
    } catch (...) {
      message_ = ORV::String();
    }
  } catch (...) {
    passed_ = false;
    message_ = ORV::String(L"the test raised an unknown exception");
  }
  return S_OK;
}

HRESULT UnitTestBase::GetName(LONG index, IORVString** name) noexcept {
  if (!name) return E_POINTER;
  *name = nullptr;
  if (index < 0 || index >= TestCount()) return E_INVALIDARG;
  return ORV::HandOutString(names_[static_cast<size_t>(index)], name);
}

HRESULT UnitTestBase::GetResult(VARIANT_BOOL* passed, IORVString** message) noexcept {
  // Either output may be null, and a null one is left out.
  if (passed) *passed = passed_ ? VARIANT_TRUE : VARIANT_FALSE;
  if (message) {
    *message = nullptr;
    return ORV::HandOutString(message_.c_str(), message);
  }
  return S_OK;
}

HRESULT UnitTestBase::Collect(LPARAM a, LPARAM b, LPARAM c) noexcept {
  try {
    // Registration appends, so a second Collect on Pressora_Document raises the count from 1 to 2.
    RegisterTests(a, b, c);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

HRESULT UnitTestBase::GetOwner(IORVString** owner) noexcept {
  if (!owner) return E_POINTER;
  *owner = nullptr;
  try {
    // Set anew on each call; until the first one, Owner() returns an empty text.
    SetOwner();
  } catch (...) {
    return E_FAIL;
  }
  return ORV::HandOutString(owner_, owner);
}

HRESULT UnitTestBase::GetValue(LONG index, double* value) noexcept {
  if (!value) return E_POINTER;
  if (index < 0 || index >= TestCount()) return E_INVALIDARG;
  *value = values_[static_cast<size_t>(index)];
  return S_OK;
}

void UnitTestBase::SetUp() {}

void UnitTestBase::TearDown() {}

// The three lists grow together, so one index names a test's routine, name and value, and
// TestCount can look at the first list alone.
void UnitTestBase::AddTest(TestRoutine routine, const ORV::String& name, double value) {
  tests_.push_back(std::move(routine));
  names_.push_back(name);
  values_.push_back(value);
}

// ---------------------------------------------------------------------------------------------
// DocTestFixture

DocTestFixture::DocTestFixture()
    : calcServiceId(MsgIdClass<kCalcServiceGuid, 0>::Id()),
      expression(L"NOT SET"),
      countA(26123),
      countB(0),
      countC(3) {}

DocTestFixture::~DocTestFixture() = default;

// ---------------------------------------------------------------------------------------------
// Pressora_Document

Pressora_Document::Pressora_Document() : ETB(L"Pressora") {}

void Pressora_Document::RegisterTests(LPARAM, LPARAM, LPARAM) {
  // Capturing this is sound because the routine is stored in the same object and goes away with
  // it.
  AddTest([this] { TestCalculations(); }, ORV::String::StringFromNarrow("Pressora_Document::TestCalculations", 0),
          60);
}

void Pressora_Document::SetUp() {
  // Replacing the whole fixture empties its lists; without this, each run would append one more
  // channel. It also asks again for a service id that was 0 before.
  fixture_ = DocTestFixture();
  fixture_.channelFormulas.push_back(L"5*sin(10*t)");
  fixture_.channelIntegers.push_back(0);
  fixture_.expression = L"BPRegion(Ch1, PeakCyc(Ch1,0.5),0,0,0,26123)";
  fixture_.countA = 26123;
  fixture_.countB = 0;
  fixture_.countC = 1;
  // Formula, integer and rate sit at the same index in their lists and describe one channel.
  fixture_.channelRates.push_back(1000.0);
}

void Pressora_Document::TestCalculations() {}
