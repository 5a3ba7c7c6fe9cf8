#pragma once
// A host object that aggregates a module enumerator, the way the host's calculation engine
// wraps the functions it creates: it answers IUnknown itself, passes every other interface
// request to the enumerator's inner unknown, and releases that when its own count ends. It is
// a counted host object, so the host's audit reports it leaked or over-released.
#include "calc/registry_lookup.h"
#include "tracked.h"

namespace gluetest {

class AggregatingOuter final : public IUnknown, public quellmar::Tracked {
 public:
  AggregatingOuter() : Tracked("AggregatingOuter") {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown) {
      AddRef();
      *out = static_cast<IUnknown*>(this);
      return S_OK;
    }
    return inner_ ? inner_->QueryInterface(iid, out) : E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefTracked(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseTracked(); }

  // Creates the aggregated enumerator of `function` on `hostDocument`.
  HRESULT Aggregate(ICalcEnumClass2* function, IUnknown* hostDocument) {
    return function->CreateAggregatedEnum(static_cast<IUnknown*>(this), hostDocument, &inner_);
  }
  IUnknown* inner() const { return inner_; }
  // What the inner unknown's last Release answered (0: the enumerator is gone).
  ULONG last_inner_release = 1;

 protected:
  void Dispose() noexcept override {
    IUnknown* i = inner_;
    inner_ = nullptr;
    if (i) last_inner_release = i->Release();
  }

 private:
  IUnknown* inner_ = nullptr;
};

}  // namespace gluetest
