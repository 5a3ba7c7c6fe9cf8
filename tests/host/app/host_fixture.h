#pragma once
// A started host for each test, with its printed lines captured, and small module-side objects
// for driving the registries directly.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "host.h"

namespace hosttest {

class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    host_.SetOutput([this](const std::string& line) { lines_.push_back(line); });
    ASSERT_EQ(host_.Start(), S_OK) << host_.error();
  }
  void TearDown() override {
    if (!host_.shut_down()) {
      auto findings = host_.Shutdown();
      for (auto& f : findings) ADD_FAILURE() << quellmar::FormatFinding(f);
    }
  }
  // Printed lines that contain `text`.
  size_t Printed(const std::string& text) const {
    size_t n = 0;
    for (auto& l : lines_)
      if (l.find(text) != std::string::npos) ++n;
    return n;
  }
  std::string AllPrinted() const {
    std::string all;
    for (auto& l : lines_) all += l + "\n";
    return all;
  }

  quellmar::Host host_;
  std::vector<std::string> lines_;
};

// A module-side class object with a real count (starting at 0, as the module's do).
class CountingClass final : public IZELClassObject {
 public:
  CountingClass(LONG id, const wchar_t* name, GUID category) : id_(id), name_(name), category_(category) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value) {
      *out = static_cast<IZELClassObject*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** c) noexcept override {
    *c = &category_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* n) noexcept override {
    SysFreeString(*n);
    *n = SysAllocString(name_);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* c) noexcept override {
    return c && *c == category_ ? S_OK : S_FALSE;
  }
  std::atomic<LONG> refs{0};

 private:
  LONG id_;
  const wchar_t* name_;
  GUID category_;
};

}  // namespace hosttest
