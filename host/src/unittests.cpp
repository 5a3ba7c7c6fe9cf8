/*
 * Keeps a list of test objects under a mutex and runs them from a copy of it. The tests therefore
 * run unlocked and may call the registry; one registered meanwhile waits for the next RunAll.
 */
#include "unittests.h"

namespace quellmar {

HRESULT UnitTestRegistry::RegisterTest(IUnitTest* test) noexcept {
  if (!test) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  // The same pointer is kept once; a repeat gets S_FALSE, which still passes SUCCEEDED.
  for (auto& e : tests_)
    if (e.test.get() == test) return S_FALSE;
  tests_.push_back({Ref<IUnitTest>::Share(test), false});
  return S_OK;
}

size_t UnitTestRegistry::Count() {
  std::lock_guard<std::mutex> lock(mutex_);
  return tests_.size();
}

std::vector<UnitTestRegistry::Result> UnitTestRegistry::RunAll() {
  std::vector<Entry> tests;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    for (auto& e : tests_) {
      // Copied before the flag is set: the copy still says false on the first run, which makes the
      // loop below call Collect, and true on later ones.
      tests.push_back(e);
      e.collected = true;
    }
  }
  std::vector<Result> results;
  for (auto& e : tests) {
    if (!e.collected) e.test->Collect(0, 0, 0);
    IORVString* owner = nullptr;
    e.test->GetOwner(&owner);
    std::wstring ownerText = TakeString(owner);
    LONG count = 0;
    // A failed or negative count becomes 0, so that object adds no results.
    if (FAILED(e.test->GetCount(&count)) || count < 0) count = 0;
    for (LONG i = 0; i < count; ++i) {
      Result r;
      r.owner = ownerText;
      IORVString* name = nullptr;
      e.test->GetName(i, &name);
      r.name = TakeString(name);
      e.test->GetValue(i, &r.value);
      e.test->Run(i);
      VARIANT_BOOL passed = VARIANT_FALSE;
      IORVString* message = nullptr;
      e.test->GetResult(&passed, &message);
      r.passed = passed != VARIANT_FALSE;
      r.message = TakeString(message);
      results.push_back(std::move(r));
    }
  }
  return results;
}

void UnitTestRegistry::Clear() {
  std::vector<Entry> tests;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Taken out under the lock but released after it, last registered first.
    tests.swap(tests_);
  }
  while (!tests.empty()) tests.pop_back();
}

}  // namespace quellmar
