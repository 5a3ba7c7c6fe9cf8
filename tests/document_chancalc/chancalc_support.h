/*
 * Implements two COM interfaces with just enough behaviour for tests that create the objects
 * directly. One keeps its text in a plain member that a test can set and inspect, while strings
 * cross the interface as IORVString; the other reports success for Load and Save and identifies
 * itself by a fixed class id. Neither counts references: AddRef and Release return 1 and free
 * nothing, so the test must keep the object alive for as long as the code under test may use it.
 */
#pragma once
// Small stand-ins for the channel-calculation tests: a host text accessor and a settings object
// of another class.
#include <string>

#include "foundation/orvstring.h"
#include "quellmar/chancalc.h"

namespace chancalctest {

// A text accessor holding one text.
class TextAccessor final : public IZELTextAccessor {
 public:
  explicit TextAccessor(std::wstring text = L"") : text(std::move(text)) {}
  std::wstring text;
  // Counts SetText calls, so a test can tell a rewrite with the same text from no write at all.
  int writes = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    // Takes no reference on success, since lifetime is not counted here; an unknown interface id
    // clears out and gives E_NOINTERFACE.
    if (iid == IID_IUnknown || iid == iid_of<IZELTextAccessor>::value) {
      *out = static_cast<IZELTextAccessor*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_08() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_09() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_13() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override { return E_NOTIMPL; }
  // Hands the caller a reference of its own, taken before the local s goes out of scope, so the
  // caller must release it.
  HRESULT STDMETHODCALLTYPE GetText(IORVString** out) noexcept override {
    ORV::String s(text.c_str());
    *out = s.Rep();
    (*out)->AddRef();
    return S_OK;
  }
  // Copies the characters into text, so nothing of in needs to outlive the call.
  HRESULT STDMETHODCALLTYPE SetText(IORVString* in) noexcept override {
    ORV::String s;
    s.AssignFrom(in);
    text = s.c_str();
    ++writes;
    return S_OK;
  }
};

// A settings object of another calculation class: it answers IPersistObject too.
class ForeignSettings final : public IPersistObject {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (iid == IID_IUnknown || iid == iid_of<IPersistObject>::value) {
      *out = static_cast<IPersistObject*>(this);
      return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  // Load and Save succeed without touching the accessor, so a TextAccessor passed to them keeps
  // its text and its count of writes.
  HRESULT STDMETHODCALLTYPE Load(IZELTextAccessor*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Save(IZELTextAccessor*) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetClassID(LONG* id) noexcept override {
    *id = 0x00010001;
    return S_OK;
  }
  void STDMETHODCALLTYPE Destroy(BOOL) noexcept override {}
};

}  // namespace chancalctest
