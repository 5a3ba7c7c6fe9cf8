/*
 * Keeps one wide string that GetText hands out as a counted host string and SetText replaces. A
 * test puts the starting text in, lets a settings object load or save through the interface, then
 * reads the public fields directly. The reserved methods answer E_NOTIMPL and change nothing.
 */
#pragma once
// The host's text accessor (IZELTextAccessor) over one text in memory, for tests and fuzz
// targets of settings objects that read and write their text through it. It lives where it is
// made (its count does not free it) and counts the writes.
#include <string>
#include <utility>

#include "foundation/orvstring.h"
#include "quellmar/chancalc.h"

namespace testsupport {

// Must outlive each object that holds a pointer to it, since holding a reference does not keep it.
class TextAccessor final : public IZELTextAccessor {
 public:
  explicit TextAccessor(std::wstring text = L"") : text(std::move(text)) {}
  std::wstring text;
  // Goes up on each SetText, even when the new text equals the old.
  int writes = 0;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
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
  HRESULT STDMETHODCALLTYPE GetText(IORVString** out) noexcept override {
    // The local string lets go of its representation on return, so the reference added below
    // belongs to the caller, who must release it. Only the text up to the first null character is
    // handed out.
    ORV::String s(text.c_str());
    *out = s.Rep();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetText(IORVString* in) noexcept override {
    ORV::String s;
    s.AssignFrom(in);
    // Copies the characters, so later changes to the caller's string do not show here.
    text = s.c_str();
    ++writes;
    return S_OK;
  }
};

}  // namespace testsupport
