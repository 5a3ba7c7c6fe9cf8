// Reads the channel-calculation settings line from arbitrary text (each byte one character) and
// checks what a reader may rely on: the answer is S_OK or E_FAIL, a refusal names its reason,
// the host's text accessor gives the same answer and fields, and whatever was read writes back
// as a line that reads again, without a refusal, into the same fields and the same line.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>

#include "document/chancalc/chancalc.h"
#include "foundation/orvstring.h"

namespace {

void Check(bool ok) {
  if (!ok) __builtin_trap();
}

bool SameNumber(double a, double b) {
  if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  return std::memcmp(&a, &b, sizeof a) == 0;
}

bool SameFields(const Pressora::ChanCalcSettings& a, const Pressora::ChanCalcSettings& b) {
  return a.measurementType == b.measurementType && a.autoScale == b.autoScale &&
         SameNumber(a.outputMinimum, b.outputMinimum) && SameNumber(a.outputMaximum, b.outputMaximum) &&
         a.decimalPlaces == b.decimalPlaces;
}

// The host's text accessor over one text.
class Accessor final : public IZELTextAccessor {
 public:
  explicit Accessor(const std::wstring& text) : text_(text.c_str()) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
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
    *out = text_.Rep();
    (*out)->AddRef();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetText(IORVString*) noexcept override { return E_NOTIMPL; }

 private:
  ORV::String text_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Each byte one character; a NUL ends the text, as it ends the host's string.
  std::wstring text;
  for (size_t i = 0; i < size && data[i] != 0; ++i) text.push_back(static_cast<wchar_t>(data[i]));

  Pressora::ChanCalcSettings s;
  std::wstring reason;
  const HRESULT hr = s.FromText(text.c_str(), &reason);
  Check(hr == S_OK || hr == E_FAIL);
  Check((hr == S_OK) == reason.empty());

  Accessor source(text);
  Pressora::ChanCalcSettings loaded;
  loaded.measurementType = 12345;
  Check(loaded.Load(&source) == hr);
  Check(SameFields(loaded, s));

  const ORV::String line = s.ToText();
  Pressora::ChanCalcSettings again;
  std::wstring none;
  Check(again.FromText(line.c_str(), &none) == S_OK);
  Check(none.empty());
  Check(SameFields(again, s));
  Check(std::wcscmp(again.ToText().c_str(), line.c_str()) == 0);
  return 0;
}
