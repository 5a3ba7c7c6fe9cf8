// The host's own implementation of the string interface. Its representation is not the
// module's header layout (GetRepKind answers a kind other than ORVSTRING_REP_KIND), so the
// module copies the text through GetLengthAndKind and CopyTo instead of adopting it.
#include <cstdio>
#include <cstring>

#include "comutil.h"
#include "tracked.h"

namespace quellmar {

namespace {

// GetRepKind of host strings.
constexpr int32_t kHostRepKind = 1;

// Holds the text in one std::wstring and answers the whole string interface from it; text passed
// out as a BSTR or through CopyTo is a copy, and only TextPointer exposes the buffer itself. The
// reference count decides whether the text may still change, see SetText and IsShared.
class HostStringRep final : public IORVString, public Tracked {
 public:
  explicit HostStringRep(std::wstring text) : Tracked("HostString"), text_(std::move(text)) {}

  QM_IUNKNOWN_METHODS

  HRESULT STDMETHODCALLTYPE SetText(BSTR text) noexcept override {
    // Text can be replaced only while there is a single reference, so no other holder sees its
    // string change. This is the same test that IsShared reports.
    if (RefCount() > 1) return E_FAIL;
    text_ = BstrText(text);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetBSTR(BSTR* text) noexcept override {
    if (!text) return E_FAIL;
    // The old value is freed first, so the caller must pass in null or a BSTR it owns, not an
    // uninitialised variable. An empty string is returned as a null BSTR.
    SysFreeString(*text);
    *text = text_.empty() ? nullptr : SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsEmpty(VARIANT_BOOL* result) noexcept override {
    if (!result) return E_POINTER;
    *result = text_.empty() ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLength(int32_t* count) noexcept override {
    if (!count) return E_POINTER;
    *count = static_cast<int32_t>(text_.size());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsEqual(IORVString* other, VARIANT_BOOL* result) noexcept override {
    return Guarded([&]() -> HRESULT {
      if (!result) return E_POINTER;
      // The identity test comes first and saves copying the text. ReadString turns a null argument
      // into empty text, so null equals an empty host string.
      bool same = other == static_cast<IORVString*>(this) || ReadString(other) == text_;
      *result = same ? VARIANT_TRUE : VARIANT_FALSE;
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE IsShared(VARIANT_BOOL* result) noexcept override {
    if (!result) return E_POINTER;
    *result = RefCount() > 1 ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  int32_t STDMETHODCALLTYPE GetRepKind() noexcept override { return kHostRepKind; }
  HRESULT STDMETHODCALLTYPE CopyTo(int32_t bufferBytes, void* buffer) noexcept override {
    // The size is in bytes and includes the terminator, whereas GetLengthAndKind counts characters
    // without it. Three characters therefore need a buffer of 4 * sizeof(WCHAR) bytes; a smaller
    // one is refused rather than filled with cut text.
    size_t need = (text_.size() + 1) * sizeof(WCHAR);
    if (!buffer || bufferBytes < 0 || static_cast<size_t>(bufferBytes) < need) return E_FAIL;
    std::memcpy(buffer, text_.c_str(), need);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLengthAndKind(int32_t* count, int32_t* kind) noexcept override {
    if (!count || !kind) return E_POINTER;
    *count = static_cast<int32_t>(text_.size());
    *kind = ORVSTRING_TEXT_WCHAR;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCapacity(int32_t* capacity) noexcept override {
    if (!capacity) return E_POINTER;
    *capacity = static_cast<int32_t>(text_.capacity());
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CreateRep(uint32_t n, IORVString** out) noexcept override {
    return Guarded([&]() -> HRESULT {
      if (!out) return E_POINTER;
      std::wstring empty;
      // Only capacity is reserved: the new string has length 0, and nothing is taken from this
      // one.
      empty.reserve(n);
      *out = new HostStringRep(std::move(empty));
      return S_OK;
    });
  }
  HRESULT STDMETHODCALLTYPE GetVariant(VARIANT* out) noexcept override {
    if (!out) return E_POINTER;
    // VariantInit does not release earlier contents, so unlike GetBSTR the caller must clear a
    // used VARIANT beforehand.
    VariantInit(out);
    out->vt = VT_BSTR;
    out->bstrVal = text_.empty() ? nullptr : SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size()));
    return S_OK;
  }
  int32_t STDMETHODCALLTYPE Length() noexcept override { return static_cast<int32_t>(text_.size()); }
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override {
    // A host string is freed by its last Release; Destroy on a live one would be an error of
    // the caller, so it only counts as a release.
    ReleaseTracked();
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NullOperation() noexcept override { return S_OK; }
  // The pointer leads into text_ itself, so a later SetText or the string's destruction can leave
  // it dangling.
  WCHAR* STDMETHODCALLTYPE TextPointer() noexcept override { return text_.data(); }

  std::string Describe() const override { return std::string(ClassName()) + " \"" + Narrow(text_) + "\""; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    // All three ids give the same pointer, which keeps the COM rule that an object has one
    // IUnknown identity.
    if (iid == IID_IUnknown || iid == iid_of<IAutoORVString>::value || iid == iid_of<IORVString>::value)
      return static_cast<IORVString*>(this);
    return nullptr;
  }

  std::wstring text_;
};

}  // namespace

IORVString* NewHostString(std::wstring_view text) { return new HostStringRep(std::wstring(text)); }

// Works through the interface alone, so it reads any implementation. Null, a failed call and an
// empty string all give empty text, and the caller cannot tell them apart.
std::wstring ReadString(IORVString* s) {
  if (!s) return {};
  int32_t count = 0, kind = 0;
  if (FAILED(s->GetLengthAndKind(&count, &kind)) || count <= 0) return {};
  if (kind == ORVSTRING_TEXT_WCHAR) {
    // One extra element leaves room for the terminator that CopyTo writes.
    std::wstring text(static_cast<size_t>(count) + 1, L'\0');
    if (FAILED(s->CopyTo(static_cast<int32_t>(text.size() * sizeof(WCHAR)), text.data()))) return {};
    // The count serves as an upper limit: the text ends at the first NUL, if one comes earlier.
    text.resize(wcsnlen(text.c_str(), static_cast<size_t>(count)));
    return text;
  }
  // Narrow text in the ANSI code page.
  std::string bytes(static_cast<size_t>(count) + 1, '\0');
  if (FAILED(s->CopyTo(static_cast<int32_t>(bytes.size()), bytes.data()))) return {};
  bytes.resize(strnlen(bytes.c_str(), static_cast<size_t>(count)));
  // MultiByteToWideChar treats a length of zero as an error, so empty text returns before it.
  if (bytes.empty()) return {};
  // The first call only measures. With an explicit byte length the result n includes no
  // terminator, so it is exactly the size of the wide text.
  int n = MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
  if (n <= 0) return {};
  std::wstring text(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_ACP, 0, bytes.data(), static_cast<int>(bytes.size()), text.data(), n);
  return text;
}

// Consumes the caller's reference. The text is copied out before Release, which may destroy the
// string.
std::wstring TakeString(IORVString* s) {
  std::wstring text = ReadString(s);
  if (s) s->Release();
  return text;
}

// The length comes from SysStringLen, so embedded NULs are kept; a null BSTR is an empty string.
std::wstring BstrText(BSTR b) { return b ? std::wstring(b, SysStringLen(b)) : std::wstring(); }

std::wstring TakeBstr(BSTR b) {
  std::wstring text = BstrText(b);
  SysFreeString(b);
  return text;
}

std::string Narrow(std::wstring_view text) {
  std::string out;
  for (wchar_t wc : text) {
    auto c = static_cast<uint32_t>(wc);
    // Surrogate values and anything above the Unicode range have no UTF-8 form and become U+FFFD.
    // A negative wchar_t turns into a huge unsigned value and is caught here too.
    if (c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) c = 0xFFFD;
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      // For example, U+20AC gives E2 82 AC: the top 4 bits, then two groups of 6.
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::wstring Widen(std::string_view s) {
  std::wstring out;
  size_t i = 0;
  while (i < s.size()) {
    auto b = static_cast<unsigned char>(s[i]);
    // U+FFFD with length 1 stands unless a lead byte is recognised, so a stray continuation byte
    // yields one replacement character and decoding moves on.
    uint32_t c = 0xFFFD;
    size_t len = 1;
    if (b < 0x80) {
      c = b;
    } else if ((b & 0xE0) == 0xC0) {
      len = 2;
    } else if ((b & 0xF0) == 0xE0) {
      len = 3;
    } else if ((b & 0xF8) == 0xF0) {
      len = 4;
    }
    if (len > 1) {
      // Keeps s[i + k] below within the input when the last sequence is cut short.
      if (i + len > s.size()) {
        len = s.size() - i;
      } else {
        // The mask keeps the lead byte's payload bits: for length 3 it is 0x0F, so E2 gives 2, and
        // adding 82 and AC makes 0x20AC.
        c = b & (0x7F >> len);
        for (size_t k = 1; k < len; ++k) {
          auto cb = static_cast<unsigned char>(s[i + k]);
          if ((cb & 0xC0) != 0x80) {
            c = 0xFFFD;
            // Resumes at the byte that broke the sequence, so that it is decoded in its own right:
            // E2 41 41 gives U+FFFD, then "AA".
            len = k;
            break;
          }
          c = (c << 6) | (cb & 0x3F);
        }
      }
    }
    out += static_cast<wchar_t>(c);
    i += len;
  }
  return out;
}

std::string GuidText(const GUID& g) {
  // The braced form takes 38 characters and a terminator, so it fits.
  char buf[40];
  std::snprintf(buf, sizeof buf, "{%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X}", g.Data1, g.Data2, g.Data3,
                g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3], g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
  return buf;
}

std::string HexId(DWORD id) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", id);
  return buf;
}

}  // namespace quellmar
