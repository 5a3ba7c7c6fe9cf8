#pragma once
// The host's clipboard service: the class-registry service ZEL_SERVICE_CLIPBOARD. Views call
// slot 8 before every copy; the host's own texts go through slots 9 and 10. Texts are WCHAR
// (CF_UNICODETEXT).
#include "quellmar/classes.h"
#include "quellmar/orvstring.h"

constexpr DWORD ZEL_SERVICE_CLIPBOARD = 0x8000001A;

struct IZELClipboardService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: makes the clipboard ready for a copy: empties it, so that what the copy puts there is
  //    all it holds. E_ACCESSDENIED when another window holds it open.
  virtual HRESULT STDMETHODCALLTYPE PrepareClipboard(LONG reserved) noexcept = 0;
  // 9: puts a text on the clipboard (its only content). E_ACCESSDENIED when it is busy.
  virtual HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept = 0;
  // 10: the clipboard's text as a new string; S_FALSE (null) when it holds none,
  //     E_ACCESSDENIED when it is busy.
  virtual HRESULT STDMETHODCALLTYPE GetText(IORVString** text) noexcept = 0;

 protected:
  ~IZELClipboardService() = default;
};
PL_INTERFACE_ID(IZELClipboardService, "{9CDD1CAA-22E0-4468-9026-A92EE8B4844E}");
