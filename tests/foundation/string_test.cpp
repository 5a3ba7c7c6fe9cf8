// ORV::String: header layout, sharing, copy-on-write, growth and the host boundary.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "foundation/orvstring.h"
#include "foundation/xorv.h"

namespace {

// Steps back ORVSTRING_HEADER_BYTES from the text to the header in front of it, so it suits only
// representations that keep header and text in one block. The pointer is good while the
// representation lives; with a temporary string that is until the end of the full expression.
const ORVStringHeader* H(const ORV::String& s) {
  return reinterpret_cast<const ORVStringHeader*>(reinterpret_cast<const char*>(s.c_str()) - ORVSTRING_HEADER_BYTES);
}
int32_t Refs(const ORV::String& s) { return H(s)->refCount; }
// EmptyRep hands over a counted reference, so the count read here includes this function's own;
// the 1 is subtracted and the reference given back, which leaves the figure unchanged by the
// measuring.
int32_t EmptyRefs() {
  IORVString* e = ORV::String::EmptyRep();
  const int32_t n = reinterpret_cast<const ORVStringHeader*>(e)->refCount - 1;
  ReleaseStringRep(e);
  return n;
}
// Returns the text address after giving its reference back. Callers compare it with c_str() to
// tell whether a string uses the shared empty representation.
const WCHAR* EmptyText() {
  IORVString* e = ORV::String::EmptyRep();
  const WCHAR* t = e->TextPointer();
  ReleaseStringRep(e);
  return t;
}

// A string implementation of another layout: text kept in a std::wstring (kind 2) or as
// ANSI bytes (kind 1); counts its releases.
class ForeignString final : public IORVString {
 public:
  // The text argument feeds GetBSTR, Length and TextPointer, whatever the kind; the narrow
  // argument is what CopyTo and GetLengthAndKind use when the kind is not ORVSTRING_TEXT_WCHAR.
  ForeignString(std::wstring text, int32_t kind, std::string narrow = {})
      : text_(std::move(text)), kind_(kind), narrow_(std::move(narrow)) {}
  // Counted apart from refs so that a test can tell a call that took over a reference (one
  // release) from one that merely read the text (none).
  int releases = 0;
  int32_t refs = 1;
  bool zeroLengthBstr = false;  // GetBSTR answers a non-null BSTR of length 0

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) noexcept override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  // Reaching zero does not delete the object, which lets the tests keep these on the stack and
  // look at releases afterwards. A heap object has to be deleted by whoever made it.
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    ++releases;
    return --refs;
  }
  HRESULT STDMETHODCALLTYPE SetText(BSTR) noexcept override { return E_NOTIMPL; }
  // The incoming value is freed first, so *b must be null or a valid BSTR on entry. Empty text is
  // answered with a null BSTR, or with an allocated one of length 0 when zeroLengthBstr is set;
  // the IsEqual test needs both forms.
  HRESULT STDMETHODCALLTYPE GetBSTR(BSTR* b) noexcept override {
    if (*b) SysFreeString(*b);
    *b = zeroLengthBstr ? SysAllocStringLen(L"", 0)
                        : (text_.empty() ? nullptr : SysAllocStringLen(text_.data(), static_cast<UINT>(text_.size())));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsEmpty(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLength(int32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsEqual(IORVString*, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsShared(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  // A fixed 3, where HostRep answers ORVSTRING_REP_KIND. There is no string header in front of
  // this text, so the object must not be adopted as if it had the shared layout.
  int32_t STDMETHODCALLTYPE GetRepKind() noexcept override { return 3; }
  // The size is in bytes and must cover the terminator; a buffer that is too small gets E_FAIL and
  // is left untouched.
  HRESULT STDMETHODCALLTYPE CopyTo(int32_t bytes, void* buffer) noexcept override {
    if (kind_ == ORVSTRING_TEXT_WCHAR) {
      // For L"foreign" that is 7 + 1 = 8 units, so 8 * sizeof(WCHAR) bytes.
      if (bytes < static_cast<int32_t>((text_.size() + 1) * sizeof(WCHAR))) return E_FAIL;
      std::memcpy(buffer, text_.c_str(), (text_.size() + 1) * sizeof(WCHAR));
    } else {
      // For the three bytes of "\xe9t\xe9" the smallest buffer accepted is 4 bytes.
      if (bytes < static_cast<int32_t>(narrow_.size() + 1)) return E_FAIL;
      std::memcpy(buffer, narrow_.c_str(), narrow_.size() + 1);
    }
    return S_OK;
  }
  // The length leaves out the terminator and counts units of the reported kind, characters or
  // bytes. A caller has to add one unit before sizing the buffer for CopyTo.
  HRESULT STDMETHODCALLTYPE GetLengthAndKind(int32_t* n, int32_t* kind) noexcept override {
    *n = static_cast<int32_t>(kind_ == ORVSTRING_TEXT_WCHAR ? text_.size() : narrow_.size());
    *kind = kind_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCapacity(int32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateRep(uint32_t, IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVariant(VARIANT*) noexcept override { return E_NOTIMPL; }
  int32_t STDMETHODCALLTYPE Length() noexcept override { return static_cast<int32_t>(text_.size()); }
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE NullOperation() noexcept override { return S_OK; }
  WCHAR* STDMETHODCALLTYPE TextPointer() noexcept override { return text_.data(); }

 private:
  std::wstring text_;
  int32_t kind_;
  std::string narrow_;
};

// A representation of the shared layout made by "the host": its own interface table, the
// 32-byte header and the text in one block. Destroy records that it ran.
int g_hostDestroyed = 0;
class HostRep final : public IORVString {
 public:
  // Builds the object and its text in one block and returns it with a count of 1, which the caller
  // owns. Length and capacity both count the terminator: L"from host" has 9 characters, so both
  // become 10.
  static HostRep* Make(const wchar_t* text) {
    const size_t n = std::wcslen(text);
    // At least 8 units, otherwise exactly what the text needs: 3 characters give 8, 9 characters
    // give 10.
    const uint32_t cap = static_cast<uint32_t>(n + 1 < 8 ? 8 : n + 1);
    // Raw memory, because the block is larger than the class: 32 bytes for the object, then the
    // text. Placement new fills just the first part, and Destroy has to undo both steps itself.
    void* block = ::operator new(32 + cap * sizeof(WCHAR));
    auto* r = new (block) HostRep();
    r->capacity_ = cap;
    r->length_ = static_cast<uint32_t>(n + 1);
    std::wmemcpy(r->TextPointer(), text, n + 1);
    return r;
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void** ppv) noexcept override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs_); }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The new count is kept in a local because Destroy frees this object; reading refs_ for the
    // return value would then touch freed memory.
    const int32_t left = --refs_;
    if (left == 0) Destroy();
    return static_cast<ULONG>(left);
  }
  HRESULT STDMETHODCALLTYPE SetText(BSTR) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetBSTR(BSTR*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsEmpty(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLength(int32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsEqual(IORVString*, VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE IsShared(VARIANT_BOOL*) noexcept override { return E_NOTIMPL; }
  int32_t STDMETHODCALLTYPE GetRepKind() noexcept override { return ORVSTRING_REP_KIND; }
  HRESULT STDMETHODCALLTYPE CopyTo(int32_t, void*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetLengthAndKind(int32_t*, int32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetCapacity(int32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE CreateRep(uint32_t, IORVString**) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE GetVariant(VARIANT*) noexcept override { return E_NOTIMPL; }
  int32_t STDMETHODCALLTYPE Length() noexcept override { return static_cast<int32_t>(length_ - 1); }
  // The object must not be used after this call. narrow_ goes through std::free, so a copy stored
  // there has to come from malloc; null is fine.
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override {
    ++g_hostDestroyed;
    std::free(narrow_);
    // Ends the object built by placement new; returning the raw block is a separate step and has
    // to come last.
    this->~HostRep();
    ::operator delete(static_cast<void*>(this));
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE NullOperation() noexcept override { return S_OK; }
  // The text starts right behind the 32-byte object, which is why H can find the header by
  // stepping back from c_str().
  WCHAR* STDMETHODCALLTYPE TextPointer() noexcept override {
    return reinterpret_cast<WCHAR*>(reinterpret_cast<char*>(this) + 32);
  }

 private:
  // Private, so that Make is the one way in: an object built anywhere else would have no room for
  // text behind it.
  HostRep() = default;
  // From here on, order and width of the fields are the header layout: together with the interface
  // table pointer in front they must line up with ORVStringHeader, through which H reads them.
  char* narrow_ = nullptr;
  int32_t narrowValid_ = 0;
  int32_t refs_ = 1;
  uint32_t capacity_ = 0;
  // Counts the terminator, so an empty text has length 1 and Length() answers 0.
  uint32_t length_ = 1;
};
// On a 64-bit target: 8 bytes of interface table pointer, 8 for narrow_ and four 4-byte fields.
// Make and TextPointer both write 32 out, so a new field would put the text on top of the object.
static_assert(sizeof(HostRep) == 32);

TEST(OrvString, HeaderLayoutIsTheSharedContract) {
  ORV::String s(L"abc");
  const auto* h = H(s);
  EXPECT_EQ(static_cast<const void*>(h), static_cast<const void*>(s.Rep()));
  // The first word of the object is its interface table pointer, so the header address and the
  // interface address are the same.
  EXPECT_EQ(*reinterpret_cast<void* const*>(h), h->interfaceTable);
  EXPECT_EQ(h->narrowCopy, nullptr);
  EXPECT_EQ(h->narrowValid, 0);
  EXPECT_EQ(h->refCount, 1);
  // Three characters and a terminator need 4 units; the capacity is raised to the minimum of 8.
  EXPECT_EQ(h->capacity, 8u);
  EXPECT_EQ(h->length, 4u);
  EXPECT_EQ(s.Rep()->TextPointer(), s.c_str());
  EXPECT_EQ(s.Rep()->GetRepKind(), ORVSTRING_REP_KIND);

  // The string is unshared, so ToNarrow fills the narrow fields of this same header and h stays
  // valid.
  const char* narrow = s.ToNarrow();
  EXPECT_STREQ(narrow, "abc");
  EXPECT_EQ(h->narrowCopy, narrow);
  EXPECT_EQ(h->narrowValid, 1);

  // Byte counts are sizeof(WCHAR) x units.
  std::vector<WCHAR> out(4);
  EXPECT_EQ(s.Rep()->CopyTo(static_cast<int32_t>(4 * sizeof(WCHAR) - 1), out.data()), E_FAIL);
  EXPECT_EQ(s.Rep()->CopyTo(static_cast<int32_t>(4 * sizeof(WCHAR)), out.data()), S_OK);
  EXPECT_STREQ(out.data(), L"abc");
  int32_t n = 0, kind = 0;
  EXPECT_EQ(s.Rep()->GetLengthAndKind(&n, &kind), S_OK);
  EXPECT_EQ(n, 3);
  EXPECT_EQ(kind, ORVSTRING_TEXT_WCHAR);
  EXPECT_EQ(s.Rep()->Length(), 3);
  int32_t cap = 0;
  s.Rep()->GetCapacity(&cap);
  // GetCapacity leaves out the terminator, unlike the header field: 8 units hold 7 characters.
  EXPECT_EQ(cap, 7);
}

TEST(OrvString, EmptyTextsShareOneRepresentation) {
  // The shared representation may have other holders, so the test compares against a starting
  // count instead of a fixed number.
  const int32_t before = EmptyRefs();
  {
    ORV::String a;
    ORV::String b(nullptr);
    ORV::String c(L"");
    ORV::String d = ORV::String::StringFromNarrow(nullptr, 1);
    ORV::String e = ORV::String::StringFromNarrow("", 0);
    ORV::String f = ORV::String::StringN(L"abc", 0);
    ORV::String g = ORV::String::StringN(nullptr, 5);
    for (const ORV::String* s : {&a, &b, &c, &d, &e, &f, &g}) {
      EXPECT_EQ(s->c_str(), EmptyText());
      EXPECT_EQ(s->Length(), 0u);
    }
    // One reference for each of the seven strings above, whichever way the empty text came about.
    EXPECT_EQ(EmptyRefs(), before + 7);
    const auto* h = H(a);
    EXPECT_EQ(h->capacity, 9u);
    EXPECT_EQ(h->length, 1u);
    for (int i = 0; i < 9; ++i) EXPECT_EQ(a.c_str()[i], L'\0');
  }
  EXPECT_EQ(EmptyRefs(), before);
}

TEST(OrvString, CapacityRules) {
  struct Case {
    const wchar_t* text;
    uint32_t length, capacity;
  };
  // Lengths include the terminator: L"abcdefg" needs exactly the minimum of 8, and L"abcdefgh"
  // needs 9 and gets 9, with no spare room added at creation.
  for (const Case& c : {Case{L"a", 2, 8}, Case{L"abcdefg", 8, 8}, Case{L"abcdefgh", 9, 9}}) {
    ORV::String s(c.text);
    EXPECT_EQ(H(s)->length, c.length) << c.text;
    EXPECT_EQ(H(s)->capacity, c.capacity) << c.text;
  }
  ORV::String w = ORV::String::StringFromWString(L"");
  EXPECT_NE(w.c_str(), EmptyText());  // a new representation even when empty
  EXPECT_EQ(H(w)->capacity, 8u);
}

TEST(OrvString, FillAndCountedCopies) {
  // Filling with NUL reserves room without producing text: 20 characters and a terminator make 21
  // units, while the length is that of an empty string.
  ORV::String nul = ORV::String::StringFill(20, L'\0');
  EXPECT_EQ(nul.Length(), 0u);
  EXPECT_EQ(H(nul)->capacity, 21u);
  ORV::String x = ORV::String::StringFill(3, L'x');
  EXPECT_STREQ(x.c_str(), L"xxx");
  EXPECT_EQ(H(x)->capacity, 8u);

  EXPECT_STREQ(ORV::String::StringN(L"abc", 2).c_str(), L"ab");
  EXPECT_STREQ(ORV::String::StringN(L"abc", 10).c_str(), L"abc");
  try {
    // The limit applies to the count asked for, not to the text: L"abc" has 3 characters, yet 2^31
    // throws where a count of 10 simply stops at the terminator.
    ORV::String::StringN(L"abc", size_t{1} << 31);
    FAIL() << "no exception";
  } catch (const xmsg& e) {
    EXPECT_STREQ(e.what(), "ORV::String size too big");
  }
}

TEST(OrvString, CopiesShareAndMutationDetaches) {
  ORV::String a(L"hello");
  ORV::String b(a);
  EXPECT_EQ(a.c_str(), b.c_str());
  EXPECT_EQ(Refs(a), 2);
  VARIANT_BOOL shared = 0;
  a.Rep()->IsShared(&shared);
  EXPECT_EQ(shared, VARIANT_TRUE);

  // The representation is shared at this point, so the append has to work on a copy. Both counts
  // drop to 1 afterwards, since b gives up its reference to the old one.
  b.AppendChar(L'!');
  EXPECT_NE(a.c_str(), b.c_str());
  EXPECT_STREQ(a.c_str(), L"hello");
  EXPECT_STREQ(b.c_str(), L"hello!");
  EXPECT_EQ(Refs(a), 1);
  EXPECT_EQ(Refs(b), 1);

  ORV::String c;
  c = a;
  c = c;  // self-assignment keeps the text
  EXPECT_STREQ(c.c_str(), L"hello");
  // Held by a and c; b left earlier, and the self-assignment must neither add nor lose a
  // reference.
  EXPECT_EQ(Refs(a), 2);
}

TEST(OrvString, AppendingToEmptyCopiesTheSharedRepresentation) {
  ORV::String s;
  s.AppendChar(L'z');
  EXPECT_STREQ(s.c_str(), L"z");
  EXPECT_NE(s.c_str(), EmptyText());
  EXPECT_EQ(H(s)->capacity, 9u);  // the copy keeps the shared representation's capacity
  // The shared text must still be empty after the append; a write in place would change every
  // other empty string.
  EXPECT_EQ(EmptyText()[0], L'\0');
  IORVString* e = ORV::String::EmptyRep();
  EXPECT_EQ(reinterpret_cast<const ORVStringHeader*>(e)->length, 1u);
  ReleaseStringRep(e);
}

TEST(OrvString, AppendGrowsByHalfAgain) {
  ORV::String s(L"1234567");  // length 8, capacity 8
  s.AppendChar(L'8');
  EXPECT_EQ(H(s)->capacity, 13u);  // 9 x 1.5 = 13.5
  // 8 + 4 characters and a terminator fill the 13 units exactly, so no growth happens.
  s.AppendText(L"9abc");           // 13 fits
  EXPECT_EQ(H(s)->capacity, 13u);
  // Source and target are the same buffer, and the append has to grow it: 12 + 12 characters and a
  // terminator need 25 units, more than the 13 there are.
  s.AppendString(s);  // a copy of the text as it was
  EXPECT_STREQ(s.c_str(), L"123456789abc123456789abc");
  EXPECT_EQ(H(s)->capacity, 37u);  // 25 x 1.5
  // Offset 21 of 24 characters points at the last L"abc". The result needs 28 units and fits in
  // 37, so the first character written lands on the source's own terminator; the source length has
  // to be known before copying.
  s.AppendText(s.c_str() + 21);    // text from its own buffer
  EXPECT_STREQ(s.c_str(), L"123456789abc123456789abcabc");
}

TEST(OrvString, Replace) {
  struct Case {
    const wchar_t* text;
    size_t p, k;
    const wchar_t* with;
    const wchar_t* expected;
  };
  const Case cases[] = {
      {L"abcdef", 6, 2, L"XY", L"abcdefXY"},   // at the end: append
      {L"abcdef", 2, 99, L"", L"ab"},          // count beyond the end, empty replacement
      {L"abcdef", 2, 99, L"Z", L"abZ"},
      {L"abcdef", 1, 2, L"", L"adef"},         // only removes
      {L"abcdef", 1, 2, L"123456789", L"a123456789def"},
      {L"abcdef", 0, 0, L"<", L"<abcdef"},
  };
  for (const Case& c : cases) {
    ORV::String s(c.text);
    // Shares the representation, so that each Replace starts from a shared text and must leave
    // this one as it was.
    ORV::String original(s);
    s.Replace(c.p, c.k, ORV::String(c.with));
    EXPECT_STREQ(s.c_str(), c.expected) << c.text << " " << c.p << " " << c.k;
    EXPECT_STREQ(original.c_str(), c.text);
  }
  ORV::String self(L"abc");
  // The replacement is the string being changed: L"b" gives way to the whole L"abc", between the
  // L"a" and L"c" that stay.
  self.Replace(1, 1, self);
  EXPECT_STREQ(self.c_str(), L"aabcc");
  ORV::String exact(L"abcdefg");  // capacity 8: growth is to exactly the needed length
  exact.Replace(1, 0, ORV::String(L"12"));
  // 7 + 2 characters and a terminator make 10; the half-again growth of the append calls does not
  // apply here.
  EXPECT_EQ(H(exact)->capacity, 10u);
}

TEST(OrvString, SetCapacityClearAndReserveAndBuffer) {
  ORV::String s(L"abcdefghij");
  // The 4 asked for is raised to the minimum of 8, which is still too small for 10 characters, so
  // the text is cut to 7.
  s.SetCapacity(4);
  EXPECT_EQ(H(s)->capacity, 8u);
  EXPECT_STREQ(s.c_str(), L"abcdefg");  // capacity - 1 characters and a terminator
  // Growing keeps the text as it is now; what the smaller capacity cut off does not come back.
  s.SetCapacity(100);
  EXPECT_EQ(H(s)->capacity, 100u);
  EXPECT_STREQ(s.c_str(), L"abcdefg");

  // The capacity falls from 100 to the minimum of 8, so the call does not hold on to the larger
  // room.
  s.ClearAndReserve(3);
  EXPECT_EQ(s.Length(), 0u);
  EXPECT_EQ(H(s)->capacity, 8u);

  ORV::String shared(L"keep");
  ORV::String t(shared);
  {
    // The inner block ends the buffer's life before t is read. No length is given here, so the
    // text ends at the NUL that wcscpy wrote.
    auto buf = t.GetBuffer(20);
    std::wcscpy(buf.get(), L"written");
  }
  EXPECT_STREQ(t.c_str(), L"written");
  EXPECT_EQ(t.Length(), 7u);
  EXPECT_STREQ(shared.c_str(), L"keep");
  {
    auto buf = t.GetBuffer(3);  // unique and large enough: written in place
    WCHAR* p = buf.get();
    for (uint32_t i = 0; i < H(t)->capacity; ++i) p[i] = L'q';  // no NUL at all
  }
  // With no NUL in the room, the last unit becomes the terminator: the length equals the capacity
  // and one L'q' is lost.
  EXPECT_EQ(H(t)->length, H(t)->capacity);
  EXPECT_EQ(t.c_str()[t.Length()], L'\0');
}

// A writer that gives the length it wrote gets exactly that text: cut where it says, NULs
// inside kept, never beyond the room; the next string written into the same room is as long as
// its own writer says, and a shared text is left alone.
TEST(OrvString, AWriteBufferGivenItsLengthKeepsThatManyCharacters) {
  struct Case {
    const char* what;
    std::wstring written;
    size_t length;
    std::wstring text;
  } cases[] = {
      {"cut before the rest of what was written", L"abcdefgh", 3, L"abc"},
      {"a NUL inside is part of it", std::wstring(L"ab\0cd", 5), 5, std::wstring(L"ab\0cd", 5)},
      {"nothing", L"xyz", 0, L""},
      {"no further than the room", L"0123456789ABCDEFGHIJ", 40, L"0123456789ABCDEFGHIJ"},
  };
  // Declared outside the loop on purpose: each case writes over the text and length the previous
  // one left.
  ORV::String s;
  for (const Case& c : cases) {
    // Holds the earlier text during the write, so GetBuffer has to give s a separate room.
    ORV::String shared(s);
    {
      auto buffer = s.GetBuffer(20);
      std::copy(c.written.begin(), c.written.end(), buffer.get());
      // Has to be called while the buffer object is alive. In the last case 40 is cut to the 20
      // characters that GetBuffer was asked for.
      buffer.SetLength(c.length);
    }
    EXPECT_EQ(s.Length(), c.text.size()) << c.what;
    // Compares by count, because a comparison of C strings would stop at the NUL inside L"ab\0cd".
    EXPECT_EQ(std::wstring(s.c_str(), s.Length()), c.text) << c.what;
    EXPECT_EQ(s.c_str()[s.Length()], L'\0') << c.what;
    EXPECT_LE(s.Length(), s.Capacity()) << c.what;
    EXPECT_NE(shared.c_str(), s.c_str()) << c.what;  // the earlier text went to a room of its own
  }
}

TEST(OrvString, NarrowCopies) {
  ORV::String s(L"caf\u00e9");
  const char* n1 = s.ToNarrow();
  EXPECT_STREQ(n1, "caf\xe9");  // code page 1252
  EXPECT_EQ(s.ToNarrow(), n1);  // unchanged text: the same copy

  ORV::String copy(s);
  const char* n2 = copy.ToNarrow();  // a shared representation is detached first
  EXPECT_NE(copy.c_str(), s.c_str());
  EXPECT_NE(n2, n1);
  EXPECT_STREQ(n2, "caf\xe9");
  EXPECT_EQ(H(s)->narrowCopy, n1);

  // Clearing the flag is enough: the text may be changed after this call, so the next ToNarrow has
  // to convert again.
  s.MakeUnique();  // unique: only the flag is cleared
  EXPECT_EQ(H(s)->narrowValid, 0);
  EXPECT_STREQ(s.ToNarrow(), "caf\xe9");

  // The second argument picks the encoding: with 1 the single byte e9 is the accented letter, with
  // 0 the UTF-8 pair c3 a9 is.
  EXPECT_STREQ(ORV::String::StringFromNarrow("caf\xe9", 1).c_str(), L"caf\u00e9");
  EXPECT_STREQ(ORV::String::StringFromNarrow("caf\xc3\xa9", 0).c_str(), L"caf\u00e9");
  EXPECT_EQ(H(ORV::String::StringFromNarrow("ab", 1))->length, 3u);
}

TEST(OrvString, InterfaceQueriesAndText) {
  ORV::String s(L"abc");
  // Each successful query adds a reference, hence the Release at the end of every pass; without it
  // the count of 2 would hold just for the first id.
  for (const GUID& iid : {IID_IUnknown, iid_of_v<IAutoORVString>, iid_of_v<IORVString>}) {
    void* p = nullptr;
    EXPECT_EQ(s.Rep()->QueryInterface(iid, &p), S_OK);
    EXPECT_EQ(p, static_cast<void*>(s.Rep()));
    EXPECT_EQ(Refs(s), 2);
    s.Rep()->Release();
  }
  // Starts out non-null so that the check below proves the failed query cleared it.
  void* p = reinterpret_cast<void*>(1);
  EXPECT_EQ(s.Rep()->QueryInterface(IID_IClassFactory, &p), E_NOINTERFACE);
  EXPECT_EQ(p, nullptr);

  IORVString* made = nullptr;
  // The argument counts characters, and one unit is added for the terminator: 20 gives a capacity
  // of 21.
  EXPECT_EQ(s.Rep()->CreateRep(20, &made), S_OK);
  EXPECT_EQ(reinterpret_cast<ORVStringHeader*>(made)->capacity, 21u);
  EXPECT_EQ(made->Length(), 0);
  EXPECT_EQ(made->Release(), 0u);
}

TEST(OrvString, SetTextRules) {
  ORV::String s(L"abcdef");
  BSTR b = SysAllocString(L"1234567");
  // SetText writes into the existing room and does not grow it. Seven characters and a terminator
  // fill the 8 units; the 8 characters tried next would need 9.
  EXPECT_EQ(s.Rep()->SetText(b), S_OK);  // 7 < capacity 8
  EXPECT_STREQ(s.c_str(), L"1234567");
  EXPECT_EQ(H(s)->length, 8u);
  SysFreeString(b);
  b = SysAllocString(L"12345678");
  EXPECT_EQ(s.Rep()->SetText(b), E_FAIL);  // does not fit
  EXPECT_STREQ(s.c_str(), L"1234567");
  {
    ORV::String other(s);
    EXPECT_EQ(s.Rep()->SetText(b), E_FAIL);  // shared
  }
  SysFreeString(b);
  EXPECT_EQ(s.Rep()->SetText(nullptr), S_OK);
  EXPECT_EQ(H(s)->length, 1u);
  EXPECT_EQ(s.Length(), 0u);
}

TEST(OrvString, BstrAndVariantExchange) {
  // Taken before the first allocation; the equal count at the end shows that each BSTR made in
  // between was freed, also the one GetBSTR replaced.
  const long live = pl::com::LiveBstrs();
  ORV::String empty;
  BSTR b = SysAllocString(L"old");
  EXPECT_EQ(empty.Rep()->GetBSTR(&b), S_OK);  // frees what was there
  EXPECT_EQ(b, nullptr);
  EXPECT_EQ(empty.Rep()->GetBSTR(nullptr), E_FAIL);

  ORV::String s(L"text");
  EXPECT_EQ(s.Rep()->GetBSTR(&b), S_OK);
  EXPECT_EQ(SysStringLen(b), 4u);
  EXPECT_STREQ(b, L"text");
  SysFreeString(b);

  VARIANT v;
  VariantInit(&v);
  EXPECT_EQ(s.Rep()->GetVariant(&v), S_OK);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_STREQ(v.bstrVal, L"text");
  VariantClear(&v);
  // An empty string still gives type VT_BSTR, with a null pointer as its value, so readers must
  // look at the pointer too.
  EXPECT_EQ(empty.Rep()->GetVariant(&v), S_OK);
  EXPECT_EQ(v.vt, VT_BSTR);
  EXPECT_EQ(v.bstrVal, nullptr);
  EXPECT_EQ(pl::com::LiveBstrs(), live);
}

TEST(OrvString, IsEqual) {
  ORV::String a(L"same"), b(L"same"), c(L"other"), e;
  auto eq = [](IORVString* x, IORVString* y) {
    // 1 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that leaves the result unset
    // fails the comparison.
    VARIANT_BOOL r = 1;
    EXPECT_EQ(x->IsEqual(y, &r), S_OK);
    return r;
  };
  EXPECT_EQ(eq(a.Rep(), a.Rep()), VARIANT_TRUE);
  EXPECT_EQ(eq(a.Rep(), b.Rep()), VARIANT_TRUE);
  EXPECT_EQ(eq(a.Rep(), c.Rep()), VARIANT_FALSE);

  ForeignString nullText(L"", 2);
  ForeignString zeroLength(L"", 2);
  zeroLength.zeroLengthBstr = true;
  // L"samer" begins with L"same", so a comparison that stopped at the end of the shorter text
  // would wrongly call them equal.
  ForeignString foreignSame(L"same", 2), foreignLonger(L"samer", 2);
  EXPECT_EQ(eq(e.Rep(), &nullText), VARIANT_TRUE);
  EXPECT_EQ(eq(e.Rep(), &zeroLength), VARIANT_TRUE);
  EXPECT_EQ(eq(a.Rep(), &zeroLength), VARIANT_FALSE);
  EXPECT_EQ(eq(a.Rep(), &foreignSame), VARIANT_TRUE);
  EXPECT_EQ(eq(a.Rep(), &foreignLonger), VARIANT_FALSE);
}

TEST(OrvString, AttachAdoptsTheSharedLayoutAndCopiesOthers) {
  g_hostDestroyed = 0;
  {
    // The reference from Make passes to the string in Attach, so the test does not release it
    // itself.
    HostRep* host = HostRep::Make(L"from host");
    ORV::String s(L"old");
    s.Attach(host);
    EXPECT_EQ(s.c_str(), host->TextPointer());  // the very object, no copy
    EXPECT_EQ(s.Length(), 9u);
    ORV::String copy(s);
    // Both strings hold the host's representation here; the append moves copy to a new one and
    // leaves the host's count with s.
    copy.AppendChar(L'!');  // copy-on-write leaves the host's text alone
    EXPECT_STREQ(s.c_str(), L"from host");
    EXPECT_STREQ(copy.c_str(), L"from host!");
  }
  EXPECT_EQ(g_hostDestroyed, 1);  // the last release went through Destroy

  ForeignString foreign(L"foreign", 2);
  ORV::String s;
  // Another layout is copied, and the reference that was handed over is then released, which
  // explains the single release.
  s.Attach(&foreign);
  EXPECT_STREQ(s.c_str(), L"foreign");
  EXPECT_EQ(foreign.releases, 1);

  // The wide text is empty, so the expected result can come only from the bytes that CopyTo
  // delivers, converted from the ANSI code page.
  ForeignString narrow(L"", 1, "\xe9t\xe9");
  s.AssignFrom(&narrow);
  EXPECT_STREQ(s.c_str(), L"\u00e9t\u00e9");
  EXPECT_EQ(narrow.releases, 0);  // AssignFrom leaves the source's count alone

  s.Attach(nullptr);
  EXPECT_EQ(s.c_str(), EmptyText());
}

// A host call with an IORVString** out-parameter.
HRESULT HostGetTitle(IORVString** out, bool foreign) {
  // Remembers the last foreign object because its Release does not delete it; the next foreign
  // call does.
  static ForeignString* foreignTitle = nullptr;
  if (foreign) {
    delete foreignTitle;
    foreignTitle = new ForeignString(L"foreign title", 2);
    *out = foreignTitle;
  } else {
    // The local string gives back its reference when this block ends, so AddRef has to run before
    // that or the caller would receive a freed object.
    ORV::String title(L"title");
    *out = title.Rep();
    (*out)->AddRef();
  }
  return S_OK;
}

// A host call with a BSTR* out-parameter.
HRESULT HostGetBstr(BSTR* out, const wchar_t* text, UINT len) {
  *out = text ? SysAllocStringLen(text, len) : nullptr;
  return S_OK;
}

TEST(OrvString, OutParameterAdapters) {
  ORV::String title(L"previous");
  // The adapter is a temporary that lives until the end of this statement, after the host call has
  // returned; title is read from the next statement on.
  HostGetTitle(ORV::StringOutParam(title), false);
  EXPECT_STREQ(title.c_str(), L"title");
  // The host's reference is taken over without adding one, so title is the sole owner.
  EXPECT_EQ(Refs(title), 1);
  HostGetTitle(ORV::StringOutParam(title), true);
  EXPECT_STREQ(title.c_str(), L"foreign title");

  const long live = pl::com::LiveBstrs();
  struct Case {
    const wchar_t* text;
    UINT len;
    const wchar_t* expected;
    uint32_t length;
  };
  const Case cases[] = {
      {nullptr, 0, L"", 1},
      {L"", 0, L"", 1},            // zero-length BSTR: an empty string of length 1
      {L"abc", 3, L"abc", 4},
      {L"ab\0", 3, L"ab", 3},      // last character already NUL: the length stays
  };
  for (const Case& c : cases) {
    ORV::String s(L"previous");
    HostGetBstr(ORV::StringBstrOutParam(s), c.text, c.len);
    EXPECT_STREQ(s.c_str(), c.expected);
    // The header length counts the terminator: L"abc" gives 3 + 1 = 4, while the three characters
    // of L"ab\0" already end in one and stay at 3.
    EXPECT_EQ(H(s)->length, c.length);
    EXPECT_GE(H(s)->capacity, 8u);
  }
  EXPECT_EQ(pl::com::LiveBstrs(), live);  // every BSTR was freed
}

TEST(OrvString, CopiesAcrossThreadsKeepTheCount) {
  ORV::String shared(L"shared text");
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&shared] {
      for (int i = 0; i < 20000; ++i) {
        ORV::String copy(shared);
        // Starts on the shared empty representation and leaves it with the assignment, so the
        // threads compete for that count as well as for the one of shared.
        ORV::String another;
        another = copy;
      }
    });
  }
  // The count is read after every thread has ended and dropped its copies; a lost update among the
  // 160,000 passes would leave it different from 1.
  for (auto& t : threads) t.join();
  EXPECT_EQ(Refs(shared), 1);
}

}  // namespace
