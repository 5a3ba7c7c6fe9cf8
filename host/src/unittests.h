#pragma once
// The host's unit-test registry (class CLSID_ZELUnitTestRegistry) and the runner behind the
// quellmar command "unittests".
#include <mutex>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

class QMAPI UnitTestRegistry final : public IZELUnitTestRegistry, public Tracked {
 public:
  UnitTestRegistry() : Tracked("UnitTestRegistry") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE RegisterTest(IUnitTest* test) noexcept override;

  struct Result {
    std::wstring owner, name, message;
    double value = 0;
    bool passed = false;
  };
  // Runs every test of every registered test object, in registration order. A test object's
  // tests are collected (IUnitTest slot 7) once, before its first run.
  std::vector<Result> RunAll();
  size_t Count();
  // Shutdown: releases the test objects.
  void Clear();

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELUnitTestRegistry>::value)
      return static_cast<IZELUnitTestRegistry*>(this);
    return nullptr;
  }
  struct Entry {
    Ref<IUnitTest> test;
    bool collected = false;
  };
  std::mutex mutex_;
  std::vector<Entry> tests_;
};

}  // namespace quellmar
