#pragma once
// ORV::String: the module's one text type. A wide, reference-counted, copy-on-write string
// that is a single pointer in size: it points at the first WCHAR of its text, and the 32-byte
// representation header (an IORVString object, see quellmar/orvstring.h) lies right before
// it. Copies share the representation; every mutation first gives the string a
// representation of its own. A live string never holds a null pointer: the empty string
// shares one process-wide representation.
//
// Sizes: capacity and length count WCHAR units and include the terminating NUL, so the empty
// text has length 1; the character count is length - 1. Every representation the module
// allocates has a capacity of at least 8 and occupies 32 + capacity x sizeof(WCHAR) bytes.
#include <cstddef>
#include <cstdint>
#include <string>

#include <windows.h>

#include "quellmar/orvstring.h"

namespace ORV {
class String;
class StringBstrOutParam;
class StringStreamBuf;
}  // namespace ORV

namespace ORVString {

// The header fields after the interface table (offsets 8 to 31). Every representation of
// the shared layout (GetRepKind 9), the module's own or another's, is read and changed through
// this one view; the module never treats another implementation's object as its own class.
struct RepFields {
  char* narrowCopy;
  int32_t narrowValid;
  int32_t refCount;  // only touched atomically
  uint32_t capacity;
  uint32_t length;
};
inline RepFields* FieldsOf(IORVString* rep) noexcept {
  return reinterpret_cast<RepFields*>(reinterpret_cast<char*>(rep) + sizeof(void*));
}
inline WCHAR* TextOf(IORVString* rep) noexcept {
  return reinterpret_cast<WCHAR*>(reinterpret_cast<char*>(rep) + ORVSTRING_HEADER_BYTES);
}

// The representation classes. StringRepBase carries the header fields and a virtual
// destructor (after the interface slots) that frees the narrow copy; StringRep implements
// the interface over them. Representations are destroyed through Destroy, never with delete.
class StringRepBase : public IORVString {
 public:
  virtual ~StringRepBase();

  WCHAR* Text() noexcept { return TextOf(this); }

  RepFields f{nullptr, 0, 1, 0, 1};

 protected:
  StringRepBase() = default;
};

class StringRep final : public StringRepBase {
 public:
  // A new representation with one reference, capacity max(8, capacity), empty text.
  static StringRep* Allocate(uint32_t capacity);
  // The process-wide shared empty representation (capacity 9, length 1); no reference added.
  static StringRep* Empty() noexcept;

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID riid, void** ppv) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;
  HRESULT STDMETHODCALLTYPE SetText(BSTR text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetBSTR(BSTR* text) noexcept override;
  HRESULT STDMETHODCALLTYPE IsEmpty(VARIANT_BOOL* result) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLength(int32_t* count) noexcept override;
  HRESULT STDMETHODCALLTYPE IsEqual(IORVString* other, VARIANT_BOOL* result) noexcept override;
  HRESULT STDMETHODCALLTYPE IsShared(VARIANT_BOOL* result) noexcept override;
  int32_t STDMETHODCALLTYPE GetRepKind() noexcept override;
  HRESULT STDMETHODCALLTYPE CopyTo(int32_t bufferBytes, void* buffer) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLengthAndKind(int32_t* count, int32_t* kind) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCapacity(int32_t* capacity) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateRep(uint32_t n, IORVString** out) noexcept override;
  HRESULT STDMETHODCALLTYPE GetVariant(VARIANT* out) noexcept override;
  int32_t STDMETHODCALLTYPE Length() noexcept override;
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override;
  HRESULT STDMETHODCALLTYPE NullOperation() noexcept override;
  WCHAR* STDMETHODCALLTYPE TextPointer() noexcept override;

 private:
  StringRep() = default;
};

}  // namespace ORVString

// Drops one reference of a representation of the shared layout (kind 9); at zero it is
// destroyed through Destroy. Returns its argument.
IORVString* ReleaseStringRep(IORVString* rep) noexcept;

namespace ORV {

class String {
 public:
  // The shared empty string.
  String() noexcept;
  // A copy of a NUL-terminated text; null or empty gives the shared empty string.
  String(const WCHAR* text);
  String(const String& other) noexcept;
  String(String&& other) noexcept;
  ~String();
  String& operator=(const String& other) noexcept { Assign(other); return *this; }
  String& operator=(String&& other) noexcept;
  String& operator=(const WCHAR* text) { AssignText(text); return *this; }

  // Narrow text: selector 1 converts from the ANSI code page, anything else from UTF-8. A null
  // text or one that converts to fewer than 2 units (terminator included) gives the empty string.
  static String StringFromNarrow(const char* text, int selector);
  // Always a new representation, also for an empty input.
  static String StringFromWString(const std::wstring& text);
  // At most n units of text, stopping at its first NUL. n >= 2^31 throws xmsg.
  static String StringN(const WCHAR* text, size_t n);
  // n copies of c; a NUL c gives the empty text with the same capacity.
  static String StringFill(size_t n, WCHAR c);
  // The shared empty representation with one reference for the caller.
  static IORVString* EmptyRep() noexcept;

  // Shares the other's representation (its count is raised before the old one is dropped).
  void Assign(const String& other) noexcept;
  void AssignText(const WCHAR* text);
  // Copies the text of any string implementation; the source's count is not changed.
  void AssignFrom(IORVString* source);
  // Takes over a reference: a representation of the shared layout is adopted as it is,
  // anything else is copied and released. Null gives the empty string.
  void Attach(IORVString* received);

  const WCHAR* c_str() const noexcept { return text_; }
  // Characters, without the terminator.
  uint32_t Length() const noexcept { return F()->length - 1; }
  bool IsEmpty() const noexcept { return F()->length < 2; }
  // Characters that fit without growing.
  uint32_t Capacity() const noexcept { return F()->capacity - 1; }
  // The representation, to hand to the host as an IORVString argument (no reference added).
  IORVString* Rep() const noexcept { return Header(); }

  // A narrow copy in the thread's ANSI code page, owned by the representation; valid until
  // the text changes or the string is released.
  const char* ToNarrow();

  // Copy-on-write detach; invalidates the narrow copy.
  void MakeUnique();
  // Releases the text and installs a new empty one of capacity max(8, n).
  void ClearAndReserve(size_t n);
  // Reallocates to capacity max(8, n), keeping as much text as fits.
  void SetCapacity(size_t n);
  void AppendString(const String& other);
  void AppendChar(WCHAR c);
  void AppendText(const WCHAR* text);
  // Replaces k characters at p by the other text; p at the end appends.
  void Replace(size_t p, size_t k, const String& other);

  // Direct write access for up to n characters; the old text is discarded. When the buffer
  // object goes away the length is taken from the first NUL, unless the writer gave it.
  class WriteBuffer {
   public:
    ~WriteBuffer();
    WriteBuffer(const WriteBuffer&) = delete;
    WriteBuffer& operator=(const WriteBuffer&) = delete;
    WCHAR* get() const noexcept { return owner_.text_; }
    operator WCHAR*() const noexcept { return owner_.text_; }
    // The text is the first n characters written (at most the room asked for; a NUL among them
    // stays part of it): the terminator goes after them, and no NUL is looked for at the end.
    // For a writer that knows how much it wrote.
    void SetLength(size_t n) noexcept;

   private:
    friend class String;
    explicit WriteBuffer(String& owner) noexcept : owner_(owner) {}
    String& owner_;
    bool lengthGiven_ = false;
  };
  WriteBuffer GetBuffer(size_t n);

  // Drops the reference; the string is the empty string afterwards.
  void Release() noexcept;
  // Drops the reference held by a bare text pointer of a string.
  static void ReleaseRef(const WCHAR* text) noexcept;

 private:
  friend class StringBstrOutParam;
  friend class StringStreamBuf;
  // The representation (of the shared layout) and its header fields.
  IORVString* Header() const noexcept {
    return reinterpret_cast<IORVString*>(reinterpret_cast<char*>(text_) - ORVSTRING_HEADER_BYTES);
  }
  ORVString::RepFields* F() const noexcept { return ORVString::FieldsOf(Header()); }
  void Install(IORVString* rep) noexcept;     // takes over one reference
  void ReplaceRep(IORVString* rep) noexcept;  // installs rep, then drops the old one
  void AppendUnits(const WCHAR* units, size_t n);
  static ORVString::StringRep* NewRep(size_t capacity);  // checks the size, then allocates
  // A new string of capacity max(8, capacity) holding n units of text and a terminator.
  static String WithText(const WCHAR* units, size_t n, size_t capacity);

  WCHAR* text_;
};

// Adapter for IORVString** out-arguments: pass it where the call expects the pointer's
// address; when it goes away the received reference is attached to the target string.
class StringOutParam {
 public:
  explicit StringOutParam(String& target) noexcept : target_(target) {}
  ~StringOutParam() { target_.Attach(received_); }
  StringOutParam(const StringOutParam&) = delete;
  StringOutParam& operator=(const StringOutParam&) = delete;
  operator IORVString**() noexcept { return &received_; }

 private:
  String& target_;
  IORVString* received_ = nullptr;
};

// Adapter for BSTR* out-arguments: the target's text is released and its own pointer slot,
// set to null, receives the BSTR; when the adapter goes away the BSTR's text becomes the
// target's text (a null BSTR the empty string) and the BSTR is freed.
class StringBstrOutParam {
 public:
  explicit StringBstrOutParam(String& target) noexcept;
  ~StringBstrOutParam();
  StringBstrOutParam(const StringBstrOutParam&) = delete;
  StringBstrOutParam& operator=(const StringBstrOutParam&) = delete;
  operator BSTR*() noexcept { return &target_.text_; }

 private:
  String& target_;
};

}  // namespace ORV
