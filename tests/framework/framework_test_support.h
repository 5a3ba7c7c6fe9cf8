#pragma once
// In-process tests of the module's framework glue. Each test runs in its own process, so the
// module's process-wide caches (service pointers, ids, the palette) start empty in every test.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host.h"

namespace frameworktest {

// A started host (its class objects in the platform's class table), its printed lines kept,
// and its audit checked at the end.
class WithHost : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
  }
  void TearDown() override {
    for (auto& f : host_.Shutdown()) ADD_FAILURE() << quellmar::FormatFinding(f);
  }

  quellmar::Host host_;
  std::vector<std::string> lines_;
};

// An object whose reference count the test watches; it answers IUnknown only and is never
// freed by its count.
class CountedObject final : public IUnknown {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid != IID_IUnknown) return E_NOINTERFACE;
    AddRef();
    *out = this;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }
  LONG refs = 0;
};

}  // namespace frameworktest
