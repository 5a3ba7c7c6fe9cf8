// The host's string objects and how the host reads strings handed to it.
#include <gtest/gtest.h>

#include <cstring>

#include "host_fixture.h"

namespace {

using quellmar::Ref;

TEST(HostStrings, AreCopiedNotAdoptedAndCopyWithTheirTerminator) {
  auto s = quellmar::HostString(L"mmHg");
  // A host string must not report this kind, so that its text is copied out through CopyTo instead
  // of its representation being taken over.
  EXPECT_NE(s->GetRepKind(), ORVSTRING_REP_KIND);
  int32_t count = 0, kind = 0;
  ASSERT_EQ(s->GetLengthAndKind(&count, &kind), S_OK);
  // The length is in characters and leaves out the terminator, while CopyTo below takes its size
  // in bytes.
  EXPECT_EQ(count, 4);
  EXPECT_EQ(kind, ORVSTRING_TEXT_WCHAR);
  wchar_t buf[5] = {L'x', L'x', L'x', L'x', L'x'};
  // With 2-byte characters this offers 8 bytes where "mmHg" and its terminator need 10. The
  // untouched first element shows that a refused copy writes nothing, not even a part.
  EXPECT_EQ(s->CopyTo(static_cast<int32_t>(4 * sizeof(WCHAR)), buf), E_FAIL);  // no room for the NUL
  EXPECT_EQ(buf[0], L'x');
  ASSERT_EQ(s->CopyTo(static_cast<int32_t>(sizeof buf), buf), S_OK);
  EXPECT_STREQ(buf, L"mmHg");

  BSTR b = SysAllocString(L"old");
  ASSERT_EQ(s->GetBSTR(&b), S_OK);  // the old BSTR is freed
  EXPECT_EQ(quellmar::TakeBstr(b), L"mmHg");
  auto empty = quellmar::HostString(L"");
  // TakeBstr was given the old value, and GetBSTR frees what it finds in its argument, so a stale
  // pointer here would be freed twice.
  b = nullptr;
  empty->GetBSTR(&b);
  // An empty text comes back as a null BSTR, which by convention means the same as an empty one.
  EXPECT_EQ(b, nullptr);

  // Text changes only while unshared.
  BSTR t = SysAllocString(L"kPa");
  EXPECT_EQ(s->SetText(t), S_OK);
  EXPECT_EQ(quellmar::ReadString(s.get()), L"kPa");
  // A second reference is all it takes to make the string shared, so the same SetText that just
  // worked now fails.
  Ref<IORVString> second = s;
  EXPECT_EQ(s->SetText(t), E_FAIL);
  // SetText copies its argument, so the BSTR still belongs to the caller.
  SysFreeString(t);
  VARIANT_BOOL equal = 0;
  // The other string is a separate object, so equality goes by text and not by address.
  s->IsEqual(quellmar::HostString(L"kPa").get(), &equal);
  EXPECT_EQ(equal, VARIANT_TRUE);
}

// A foreign string of narrow text (any kind but 2 is text in the ANSI code page).
class NarrowString final : public IORVString {
 public:
  explicit NarrowString(const char* t) : text_(t) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** out) noexcept override {
    *out = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE SetText(BSTR) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetBSTR(BSTR*) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE IsEmpty(VARIANT_BOOL*) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetLength(int32_t*) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE IsEqual(IORVString*, VARIANT_BOOL*) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE IsShared(VARIANT_BOOL*) noexcept override { return E_FAIL; }
  int32_t STDMETHODCALLTYPE GetRepKind() noexcept override { return 0; }
  // This and GetLengthAndKind are the only ways to get at the text; the others fail or return
  // nothing. The size must cover the terminator: the 7 bytes used below need a buffer of 8.
  HRESULT STDMETHODCALLTYPE CopyTo(int32_t bytes, void* buffer) noexcept override {
    if (bytes < static_cast<int32_t>(std::strlen(text_) + 1)) return E_FAIL;
    std::memcpy(buffer, text_, std::strlen(text_) + 1);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetLengthAndKind(int32_t* n, int32_t* kind) noexcept override {
    *n = static_cast<int32_t>(std::strlen(text_));
    *kind = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCapacity(int32_t*) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE CreateRep(uint32_t, IORVString**) noexcept override { return E_FAIL; }
  HRESULT STDMETHODCALLTYPE GetVariant(VARIANT*) noexcept override { return E_FAIL; }
  int32_t STDMETHODCALLTYPE Length() noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NullOperation() noexcept override { return S_OK; }
  WCHAR* STDMETHODCALLTYPE TextPointer() noexcept override { return nullptr; }
  // Starts at 1 for the test's own reference.
  int refs = 1;

 private:
  const char* text_;
};

TEST(HostStrings, ReadsNarrowForeignStringsInTheAnsiCodePage) {
  // The expected text holds only where the system's ANSI code page is 1252; elsewhere these bytes
  // decode differently.
  NarrowString s("\xB5V caf\xE9");  // µ and é in code page 1252
  EXPECT_EQ(quellmar::ReadString(&s), L"\u00B5V caf\u00E9");
  // Back at 1, so reading leaves no reference behind.
  EXPECT_EQ(s.refs, 1);
  EXPECT_EQ(quellmar::ReadString(nullptr), L"");
}

}  // namespace
