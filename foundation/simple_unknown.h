#pragma once
// SimpleUnknownImp5: the COM base of an object with five interfaces. One reference count,
// interlocked AddRef and Release; the last Release deletes the object through its virtual
// destructor. QueryInterface answers IUnknown with the first face and each of the five
// interfaces with its own face, a reference added through the face handed out.
#include <atomic>

#include <pl/unknwn.h>

template <class I1, class I2, class I3, class I4, class I5>
class SimpleUnknownImp5 : public I1, public I2, public I3, public I4, public I5 {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    if (iid == IID_IUnknown || iid == iid_of<I1>::value) return Hand(static_cast<I1*>(this), out);
    if (iid == iid_of<I2>::value) return Hand(static_cast<I2*>(this), out);
    if (iid == iid_of<I3>::value) return Hand(static_cast<I3*>(this), out);
    if (iid == iid_of<I4>::value) return Hand(static_cast<I4*>(this), out);
    if (iid == iid_of<I5>::value) return Hand(static_cast<I5*>(this), out);
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override {
    return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_acq_rel) + 1);
  }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    const LONG n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
    if (n == 0) delete this;
    return static_cast<ULONG>(n);
  }
  LONG RefCount() const noexcept { return refs_.load(std::memory_order_acquire); }

  virtual ~SimpleUnknownImp5() = default;
  SimpleUnknownImp5(const SimpleUnknownImp5&) = delete;
  SimpleUnknownImp5& operator=(const SimpleUnknownImp5&) = delete;

 protected:
  // The count starts at 1: the creator's reference.
  SimpleUnknownImp5() noexcept = default;

 private:
  template <class F>
  static HRESULT Hand(F* face, void** out) noexcept {
    face->AddRef();
    *out = face;
    return S_OK;
  }
  std::atomic<LONG> refs_{1};
};
