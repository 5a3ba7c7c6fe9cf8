/*
 * Implements a copy-on-write wide string held as a bare text pointer, with its reference-counted
 * header in the 32 bytes before the text. String methods step back from the pointer to that
 * header, build a replacement block where one is needed, and let ReplaceRep swap it in before the
 * old reference is dropped. Text is changed in place only while the count is 1; otherwise the
 * mutators copy first. The same header is also an interface object, through which a host reads the
 * text. Header lengths and capacities include the terminator, while the figures reported to
 * callers leave it out.
 */
#include "foundation/orvstring.h"

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <wchar.h>
#include <functional>
#include <new>

#include "foundation/xorv.h"

namespace ORVString {

// TextOf adds this constant to the object and Header subtracts it from the text, so a new member
// would make the text overlap the header.
static_assert(sizeof(StringRep) == ORVSTRING_HEADER_BYTES, "the string header is 32 bytes");
// FieldsOf skips exactly one pointer, so the fields must fill the remaining 24 bytes without
// padding.
static_assert(sizeof(RepFields) == ORVSTRING_HEADER_BYTES - sizeof(void*));

namespace {

constexpr uint32_t kMinCapacity = 8;
constexpr size_t kMaxUnits = 0x7FFFFFFF;  // longest text, terminator included

// Allocate sets only the first unit; here all nine are cleared, so the shared block has defined
// content throughout.
StringRep* MakeEmptyRep() {
  StringRep* r = StringRep::Allocate(9);
  std::fill_n(r->Text(), 9, L'\0');
  return r;
}

}  // namespace

// Relaxed order is enough because the caller already holds a reference, so the object cannot
// disappear during the increment.
int32_t AddRefCount(IORVString* rep) noexcept {
  return std::atomic_ref<int32_t>(FieldsOf(rep)->refCount).fetch_add(1, std::memory_order_relaxed) + 1;
}
// The thread that reaches zero must see what the other holders did before they dropped their
// references, hence acquire and release together.
int32_t DropCount(IORVString* rep) noexcept {
  return std::atomic_ref<int32_t>(FieldsOf(rep)->refCount).fetch_sub(1, std::memory_order_acq_rel) - 1;
}
// Acquire pairs with the release in DropCount: whoever reads 1 here also sees the finished work of
// former sharers and may write in place.
int32_t CountOf(IORVString* rep) noexcept {
  return std::atomic_ref<int32_t>(FieldsOf(rep)->refCount).load(std::memory_order_acquire);
}

// ToNarrow obtains the narrow copy from malloc, so it goes back through free; null is harmless.
StringRepBase::~StringRepBase() { std::free(f.narrowCopy); }

// Header and text share one block: a request for 10 units takes 32 + 10 x 2 = 52 bytes. The text
// beyond the first unit is left unset, and the single reference belongs to the caller.
StringRep* StringRep::Allocate(uint32_t cap) {
  cap = std::max(cap, kMinCapacity);
  void* block = ::operator new(ORVSTRING_HEADER_BYTES + size_t{cap} * sizeof(WCHAR));
  auto* r = new (block) StringRep();
  r->f.capacity = cap;
  r->f.length = 1;
  r->Text()[0] = L'\0';
  return r;
}

// As the function is noexcept, a failed allocation on first use terminates the process.
StringRep* StringRep::Empty() noexcept {
  // Created once; the process keeps its own reference for good (the module is never
  // unloaded), so the count stays above 1 while any string uses it.
  static StringRep* const empty = MakeEmptyRep();
  return empty;
}

HRESULT StringRep::QueryInterface(REFIID riid, void** ppv) noexcept {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (riid == IID_IUnknown || riid == iid_of_v<IAutoORVString> || riid == iid_of_v<IORVString>) {
    *ppv = static_cast<IORVString*>(this);
    AddRef();
    return S_OK;
  }
  return E_NOINTERFACE;
}

ULONG StringRep::AddRef() noexcept { return static_cast<ULONG>(AddRefCount(this)); }

ULONG StringRep::Release() noexcept {
  // The count is kept in a local because the object may no longer exist when it is returned.
  const int32_t left = DropCount(this);
  if (left == 0) Destroy();
  return static_cast<ULONG>(left);
}

// Writes in place and never reallocates: a shared representation or a text that does not fit gives
// E_FAIL with the old text intact. Capacity 8 takes at most 7 characters. Clearing narrowValid
// makes the next ToNarrow convert again.
HRESULT StringRep::SetText(BSTR text) noexcept {
  if (CountOf(this) > 1) return E_FAIL;
  if (!text) {
    f.narrowValid = 0;
    f.length = 1;
    Text()[0] = L'\0';
    return S_OK;
  }
  const UINT n = SysStringLen(text);
  if (n >= f.capacity) return E_FAIL;
  f.narrowValid = 0;
  std::copy_n(text, n, Text());
  Text()[n] = L'\0';
  f.length = n + 1;
  return S_OK;
}

// The argument is in and out: a BSTR already in it is freed, so the caller must pass null or a
// BSTR it owns. Empty text comes back as a null BSTR with S_OK.
HRESULT StringRep::GetBSTR(BSTR* text) noexcept {
  if (!text) return E_FAIL;
  if (*text) SysFreeString(*text);
  *text = nullptr;
  if (f.length > 1) {
    *text = SysAllocStringLen(Text(), f.length - 1);
    if (!*text) return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT StringRep::IsEmpty(VARIANT_BOOL* result) noexcept {
  if (!result) return E_POINTER;
  *result = f.length < 2 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT StringRep::GetLength(int32_t* count) noexcept {
  if (!count) return E_POINTER;
  *count = static_cast<int32_t>(f.length - 1);
  return S_OK;
}

HRESULT StringRep::IsEqual(IORVString* other, VARIANT_BOOL* result) noexcept {
  if (!result) return E_POINTER;
  bool equal = false;
  if (other == static_cast<IORVString*>(this)) {
    equal = true;
  } else if (!other) {
    equal = false;
  } else if (other->GetRepKind() == ORVSTRING_REP_KIND) {
    // Same layout: compare the texts up to their first NUL.
    const WCHAR* a = Text();
    const WCHAR* b = TextOf(other);
    while (*a && *a == *b) ++a, ++b;
    equal = *a == *b;
  } else {
    // Another layout cannot be read through TextOf, so its text is fetched as a BSTR and compared
    // by length and content; a null BSTR counts as empty.
    BSTR b = nullptr;
    other->GetBSTR(&b);
    const UINT blen = b ? SysStringLen(b) : 0;
    const uint32_t count = f.length - 1;
    if (count == 0) {
      equal = blen == 0;
    } else if (blen == 0) {
      equal = false;
    } else {
      const uint32_t n = std::min<uint32_t>(count, blen);
      equal = count == blen && std::equal(Text(), Text() + n, b);
    }
    if (b) SysFreeString(b);
  }
  *result = equal ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT StringRep::IsShared(VARIANT_BOOL* result) noexcept {
  if (!result) return E_POINTER;
  *result = CountOf(this) > 1 ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

int32_t StringRep::GetRepKind() noexcept { return ORVSTRING_REP_KIND; }

HRESULT StringRep::CopyTo(int32_t bufferBytes, void* buffer) noexcept {
  // The size is in bytes and must cover the terminator: 3 characters need 8 bytes. The product is
  // formed in 64 bits so that a long text cannot wrap it.
  if (bufferBytes < 0 || static_cast<uint64_t>(bufferBytes) < uint64_t{sizeof(WCHAR)} * f.length) return E_FAIL;
  if (!buffer) return E_POINTER;
  std::memcpy(buffer, Text(), size_t{f.length} * sizeof(WCHAR));
  return S_OK;
}

HRESULT StringRep::GetLengthAndKind(int32_t* count, int32_t* kind) noexcept {
  if (!count || !kind) return E_POINTER;
  *count = static_cast<int32_t>(f.length - 1);
  *kind = ORVSTRING_TEXT_WCHAR;
  return S_OK;
}

HRESULT StringRep::GetCapacity(int32_t* cap) noexcept {
  if (!cap) return E_POINTER;
  *cap = static_cast<int32_t>(f.capacity - 1);
  return S_OK;
}

// Independent of this object's own text. n counts characters, so one unit is added for the
// terminator, and an allocation failure becomes a result code because no exception may leave a
// noexcept method.
HRESULT StringRep::CreateRep(uint32_t n, IORVString** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (n >= kMaxUnits) return E_INVALIDARG;
  try {
    *out = Allocate(n + 1);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

// The VARIANT is overwritten without being cleared, so it must not own anything on entry.
HRESULT StringRep::GetVariant(VARIANT* out) noexcept {
  if (!out) return E_POINTER;
  out->vt = VT_BSTR;
  out->bstrVal = nullptr;
  if (f.length > 1) {
    out->bstrVal = SysAllocStringLen(Text(), f.length - 1);
    if (!out->bstrVal) return E_OUTOFMEMORY;
  }
  return S_OK;
}

int32_t StringRep::Length() noexcept { return static_cast<int32_t>(f.length - 1); }

// Does not look at the count: it is for a representation whose count has reached zero, or a new
// one that no string has taken over yet.
HRESULT StringRep::Destroy() noexcept {
  // The block was allocated with its text: destructor plus unsized delete.
  this->~StringRep();
  ::operator delete(static_cast<void*>(this));
  return S_OK;
}

HRESULT StringRep::NullOperation() noexcept { return S_OK; }

WCHAR* StringRep::TextPointer() noexcept { return Text(); }

}  // namespace ORVString

// The returned pointer may refer to an object that has just been destroyed, so it serves only as
// an address.
IORVString* ReleaseStringRep(IORVString* rep) noexcept {
  if (rep && ORVString::DropCount(rep) == 0) rep->Destroy();
  return rep;
}

namespace ORV {

using ORVString::FieldsOf;
using ORVString::RepFields;
using ORVString::StringRep;
using ORVString::TextOf;

namespace {
constexpr size_t kMaxUnits = 0x7FFFFFFF;
[[noreturn]] void TooBig() { throw xmsg("ORV::String size too big"); }

// Adds a reference for the caller, so an empty string is released like any other and needs no
// special case.
IORVString* SharedEmpty() noexcept {
  StringRep* e = StringRep::Empty();
  ORVString::AddRefCount(e);
  return e;
}
WCHAR* SharedEmptyText() noexcept { return TextOf(SharedEmpty()); }

size_t Grow(size_t needed) {
  // Appends grow by half again (integer part of needed x 1.5).
  const double grown = static_cast<double>(needed) * 1.5;
  // Capped rather than refused: callers have already checked that needed itself is within the
  // limit.
  if (grown > static_cast<double>(kMaxUnits)) return kMaxUnits;
  return static_cast<size_t>(grown);
}

// A new representation holding a copy of `n` units of text (terminated), capacity max(8, cap).
StringRep* CopyRep(const WCHAR* units, size_t n, size_t capacity) {
  if (n >= kMaxUnits || capacity > kMaxUnits) TooBig();
  // The capacity is a lower bound: n = 3 with capacity 0 asks for 4 units, which Allocate raises
  // to 8.
  StringRep* r = StringRep::Allocate(static_cast<uint32_t>(std::max(capacity, n + 1)));
  std::copy_n(units, n, r->Text());
  r->Text()[n] = L'\0';
  r->f.length = static_cast<uint32_t>(n + 1);
  return r;
}
}  // namespace

StringRep* String::NewRep(size_t capacity) {
  if (capacity > kMaxUnits) TooBig();
  return StringRep::Allocate(static_cast<uint32_t>(capacity));
}

String String::WithText(const WCHAR* units, size_t n, size_t capacity) {
  String s;
  s.ReplaceRep(CopyRep(units, n, capacity));
  return s;
}

// Does not release the previous text, so it is only for a string that holds none or whose old
// header has been saved.
void String::Install(IORVString* rep) noexcept { text_ = TextOf(rep); }

void String::ReplaceRep(IORVString* rep) noexcept {
  IORVString* old = Header();
  Install(rep);
  ReleaseStringRep(old);
}

String::String() noexcept : text_(SharedEmptyText()) {}

String::String(const WCHAR* text) : text_(nullptr) {
  const size_t n = text ? std::wcslen(text) : 0;
  if (n == 0) {
    text_ = SharedEmptyText();
    return;
  }
  // If CopyRep throws, the destructor does not run for the unfinished object, so the null pointer
  // is never released.
  Install(CopyRep(text, n, 0));
}

String::String(const String& other) noexcept : text_(other.text_) { ORVString::AddRefCount(Header()); }

// The source gets its own reference to the shared empty text, which keeps it usable and
// destructible.
String::String(String&& other) noexcept : text_(other.text_) { other.text_ = SharedEmptyText(); }

String::~String() { ReleaseStringRep(Header()); }

String& String::operator=(String&& other) noexcept {
  // Without this test a self-move would replace the text by the empty one and then release it.
  if (this != &other) {
    WCHAR* old = text_;
    text_ = other.text_;
    other.text_ = SharedEmptyText();
    ReleaseRef(old);
  }
  return *this;
}

String String::StringFromNarrow(const char* text, int selector) {
  String s;
  if (!text) return s;
  const UINT cp = selector == 1 ? CP_ACP : CP_UTF8;
  // With -1 the count includes the terminator: "abc" measures 4, an empty text 1 and a failure 0.
  const int units = MultiByteToWideChar(cp, 0, text, -1, nullptr, 0);
  if (units < 2) return s;
  StringRep* r = NewRep(static_cast<size_t>(units));
  const int got = MultiByteToWideChar(cp, 0, text, -1, r->Text(), units);
  if (got < 2) {
    // No string owns the new block yet, so it must be destroyed here.
    r->Destroy();
    return s;
  }
  r->Text()[got - 1] = L'\0';
  r->f.length = static_cast<uint32_t>(got);
  s.ReplaceRep(r);
  return s;
}

String String::StringFromWString(const std::wstring& text) {
  String s;
  s.ReplaceRep(CopyRep(text.data(), text.size(), 0));
  return s;
}

String String::StringN(const WCHAR* text, size_t n) {
  if (n >= 0x80000000u) TooBig();
  String s;
  if (!text || n == 0 || text[0] == L'\0') return s;
  // The scan is bounded by n, so the text needs no terminator within its first n units.
  size_t copied = 0;
  while (copied < n && text[copied] != L'\0') ++copied;
  s.ReplaceRep(CopyRep(text, copied, 0));
  return s;
}

String String::StringFill(size_t n, WCHAR c) {
  if (n >= kMaxUnits) TooBig();
  String s;
  StringRep* r = NewRep(n + 1);
  if (c == L'\0') {
    r->Text()[0] = L'\0';
    r->f.length = 1;
  } else {
    std::fill_n(r->Text(), n, c);
    r->Text()[n] = L'\0';
    r->f.length = static_cast<uint32_t>(n + 1);
  }
  s.ReplaceRep(r);
  return s;
}

IORVString* String::EmptyRep() noexcept { return SharedEmpty(); }

void String::Assign(const String& other) noexcept {
  IORVString* incoming = other.Header();
  ORVString::AddRefCount(incoming);  // first, so that assigning to itself is safe
  ReplaceRep(incoming);
}

void String::AssignText(const WCHAR* text) { Assign(String(text)); }

void String::AssignFrom(IORVString* source) {
  if (!source) {
    ReplaceRep(SharedEmpty());
    return;
  }
  int32_t n = 0;
  int32_t kind = 0;
  if (FAILED(source->GetLengthAndKind(&n, &kind)) || n < 0) n = 0;
  const size_t units = static_cast<size_t>(n) + 1;
  if (units * sizeof(WCHAR) > kMaxUnits) TooBig();  // CopyTo takes the byte size as an int32
  if (kind == ORVSTRING_TEXT_WCHAR) {
    StringRep* r = NewRep(units);
    // A failed copy sets n to 0, so the terminator below turns the new block into an empty text.
    if (FAILED(source->CopyTo(static_cast<int32_t>(units * sizeof(WCHAR)), r->Text()))) n = 0;
    r->Text()[n] = L'\0';
    r->f.length = static_cast<uint32_t>(n + 1);
    ReplaceRep(r);
    return;
  }
  // Narrow text in the ANSI code page.
  std::string bytes(units, '\0');
  // A failed copy leaves a single NUL, which converts to one unit and so ends as the shared empty
  // string.
  if (FAILED(source->CopyTo(static_cast<int32_t>(units), bytes.data()))) bytes.assign(1, '\0');
  bytes.back() = '\0';
  const int wide = MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, nullptr, 0);
  StringRep* r = wide >= 2 ? NewRep(static_cast<size_t>(wide)) : nullptr;
  const int got = r ? MultiByteToWideChar(CP_ACP, 0, bytes.c_str(), -1, r->Text(), wide) : 0;
  if (got < 2) {
    if (r) r->Destroy();
    ReplaceRep(SharedEmpty());
    return;
  }
  r->Text()[got - 1] = L'\0';
  r->f.length = static_cast<uint32_t>(got);
  ReplaceRep(r);
}

void String::Attach(IORVString* received) {
  if (!received) {
    ReplaceRep(SharedEmpty());
    return;
  }
  if (received->GetRepKind() == ORVSTRING_REP_KIND) {
    ReplaceRep(received);  // adopt the reference as it is
    return;
  }
  // The reference was handed over to this call, so it must be dropped even when the copy throws.
  try {
    AssignFrom(received);
  } catch (...) {
    received->Release();
    throw;
  }
  received->Release();
}

const char* String::ToNarrow() {
  if (ORVString::CountOf(Header()) > 1) {
    // A representation of its own, without touching anyone else's narrow copy.
    const RepFields* old = F();
    ReplaceRep(CopyRep(text_, old->length - 1, old->capacity));
  }
  RepFields* r = F();
  if (r->narrowValid == 1 && r->narrowCopy) return r->narrowCopy;
  std::free(r->narrowCopy);
  r->narrowCopy = nullptr;
  r->narrowValid = 0;
  // The length includes the terminator, so the converted byte count does too.
  const int units = static_cast<int>(r->length);
  int bytes = WideCharToMultiByte(CP_THREAD_ACP, 0, text_, units, nullptr, 0, nullptr, nullptr);
  char* buffer = static_cast<char*>(std::malloc(bytes > 0 ? static_cast<size_t>(bytes) : 1));
  if (!buffer) throw std::bad_alloc();
  if (bytes <= 0 || WideCharToMultiByte(CP_THREAD_ACP, 0, text_, units, buffer, bytes, nullptr, nullptr) <= 0) {
    // A failed conversion yields an empty narrow text, which is cached like a successful one.
    bytes = 1;
  }
  buffer[bytes - 1] = '\0';
  r->narrowCopy = buffer;
  r->narrowValid = 1;
  return buffer;
}

// Afterwards the count is 1 and the text may be written. The block may have moved, so callers must
// fetch text_ and F() again.
void String::MakeUnique() {
  RepFields* r = F();
  if (ORVString::CountOf(Header()) == 1) {
    r->narrowValid = 0;
    return;
  }
  StringRep* copy = NewRep(r->capacity);
  const uint32_t n = std::min(r->length, copy->f.capacity);
  std::copy_n(text_, n, copy->Text());
  copy->f.length = n;
  ReplaceRep(copy);
}

void String::ClearAndReserve(size_t n) { ReplaceRep(NewRep(n)); }

void String::SetCapacity(size_t n) {
  RepFields* r = F();
  if (ORVString::CountOf(Header()) == 1) {
    r->narrowValid = 0;
    if (r->capacity == n) return;
  }
  StringRep* next = NewRep(n);
  const uint32_t c = next->f.capacity;
  // Text that does not fit is cut: 20 characters with n = 3 get a block of 8 units, keeping 7
  // characters and length 8.
  if (r->length <= c) {
    std::copy_n(text_, r->length, next->Text());
    next->f.length = r->length;
  } else {
    std::copy_n(text_, c - 1, next->Text());
    next->Text()[c - 1] = L'\0';
    next->f.length = c;
  }
  ReplaceRep(next);
}

void String::AppendUnits(const WCHAR* units, size_t n) {
  // When the appended text lies in this string's own buffer, keep that buffer alive (and
  // shared, so that the detach below copies) until the copy is done.
  String keep;
  // std::less orders pointers into unrelated blocks, which the built-in comparison does not
  // guarantee.
  const std::less<const WCHAR*> before;
  if (!before(units, text_) && before(units, text_ + F()->capacity)) keep.Assign(*this);
  MakeUnique();
  // The old length already counts the terminator: "abc" plus 5 characters needs 4 + 5 = 9 units,
  // and a block of 8 then grows to 13.
  const size_t total = size_t{F()->length} + n;
  if (total > kMaxUnits) TooBig();
  if (F()->capacity < total) SetCapacity(Grow(total));
  RepFields* r = F();
  // Points at the old terminator, which the first appended unit overwrites.
  WCHAR* end = text_ + r->length - 1;
  std::copy_n(units, n, end);
  end[n] = L'\0';
  r->length = static_cast<uint32_t>(total);
}

void String::AppendString(const String& other) {
  String keep(other);
  AppendUnits(keep.c_str(), keep.Length());
}

void String::AppendChar(WCHAR c) { AppendUnits(&c, 1); }

void String::AppendText(const WCHAR* text) {
  if (!text) return;
  AppendUnits(text, std::wcslen(text));
}

// Works in two steps, removal and then insertion. Replacing 3 characters at 2 of "abcdef" by "XY"
// first closes the gap to "abf" (length 7 to 4), then moves "f" and the terminator up by 2 and
// fills in "XY", giving "abXYf" with length 6.
void String::Replace(size_t p, size_t k, const String& other) {
  String keep(other);  // the other text as it was before the call, also when it is this string
  const size_t count = Length();
  if (p > count) p = count;
  if (p == count) {
    AppendUnits(keep.c_str(), keep.Length());
    return;
  }
  // Comparing k with what is left avoids adding p + k, which could wrap for a huge k.
  const size_t m = std::min(k, count - p);
  if (m > 0) {
    MakeUnique();
    RepFields* r = F();
    if (p + m < count) {
      std::memmove(text_ + p, text_ + p + m, (r->length - p - m) * sizeof(WCHAR));
      r->length -= static_cast<uint32_t>(m);
    } else {
      text_[p] = L'\0';
      r->length = static_cast<uint32_t>(p + 1);
    }
  }
  const size_t j = keep.Length();
  if (j == 0) return;
  const size_t total = size_t{F()->length} + j;
  if (total > kMaxUnits) TooBig();
  if (F()->capacity < total) SetCapacity(total);
  // A pure insertion has not detached yet when the capacity already sufficed, so it must happen
  // before the text is moved.
  MakeUnique();
  RepFields* r = F();
  std::memmove(text_ + p + j, text_ + p, (r->length - p) * sizeof(WCHAR));
  std::copy_n(keep.c_str(), j, text_ + p);
  r->length += static_cast<uint32_t>(j);
}

String::WriteBuffer String::GetBuffer(size_t n) {
  if (n >= kMaxUnits) TooBig();
  RepFields* r = F();
  // The block is reused only when nobody shares it and it has room for n characters and a
  // terminator; otherwise a new one replaces it.
  if (ORVString::CountOf(Header()) == 1 && r->capacity >= n + 1) {
    r->narrowValid = 0;
    std::free(r->narrowCopy);
    r->narrowCopy = nullptr;
    r->length = 1;
    text_[0] = L'\0';
  } else {
    ReplaceRep(NewRep(n + 1));
  }
  text_[n] = L'\0';
  return WriteBuffer(*this);
}

void String::WriteBuffer::SetLength(size_t n) noexcept {
  RepFields* r = owner_.F();
  // The block may be larger than the room asked for, so the limit is its capacity: n = 12 in a
  // block of 8 becomes 7.
  if (n >= r->capacity) n = r->capacity - 1;
  owner_.text_[n] = L'\0';
  r->length = static_cast<uint32_t>(n) + 1;
  lengthGiven_ = true;
}

String::WriteBuffer::~WriteBuffer() {
  if (lengthGiven_) return;
  RepFields* r = owner_.F();
  // The length of what was written: up to the first NUL, looked for no further than the
  // room (the library's scan reads the text a block at a time).
  const uint32_t i = static_cast<uint32_t>(wcsnlen(owner_.text_, r->capacity));
  // If the writer left no NUL in the whole block, the last unit is sacrificed for the terminator.
  if (i < r->capacity) {
    r->length = i + 1;
  } else {
    r->length = r->capacity;
    owner_.text_[r->capacity - 1] = L'\0';
  }
}

void String::Release() noexcept {
  WCHAR* old = text_;
  text_ = SharedEmptyText();
  ReleaseRef(old);
}

void String::ReleaseRef(const WCHAR* text) noexcept {
  if (!text) return;
  ReleaseStringRep(reinterpret_cast<IORVString*>(const_cast<char*>(reinterpret_cast<const char*>(text)) -
                                                 ORVSTRING_HEADER_BYTES));
}

// Until the adapter is gone the target holds null or a BSTR, neither with a header before it, so
// the string must not be used meanwhile.
StringBstrOutParam::StringBstrOutParam(String& target) noexcept : target_(target) {
  String::ReleaseRef(target_.text_);
  target_.text_ = nullptr;
}

StringBstrOutParam::~StringBstrOutParam() {
  BSTR b = target_.text_;
  if (!b) {
    target_.text_ = SharedEmptyText();
    return;
  }
  size_t c = SysStringLen(b);
  // c becomes the unit count with terminator: a BSTR "abc" of length 3 gives 4, while one of
  // length 4 that already ends in NUL stays 4.
  if (!(c > 0 && b[c - 1] == L'\0')) c += 1;
  try {
    // c units of which the last becomes the terminator (a BSTR is NUL-terminated after its
    // length, so the units are there to read).
    target_.text_ = TextOf(CopyRep(b, c - 1, c));
  } catch (...) {
    // Out of memory in a destructor: the target is left empty rather than unusable.
    target_.text_ = SharedEmptyText();
  }
  // The text has been copied or given up by now, so the BSTR is freed on both paths.
  SysFreeString(b);
}

}  // namespace ORV
