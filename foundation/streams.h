#pragma once
// Text streams over ORV::String.
//
// OStringStream writes straight into an ORV::String (no copy when the text is handed out).
// Automation::ClassicOStringStream is the same stream in the classic locale, for machine text.
// OFormatStringStream fills a format text with numbered placeholders %1 to %20:
//
//   ORV::OFormatStringStream f(L"Value must be in the range %1 to %2.");
//   f << 10 << 20;          // each insertion is one argument
//   ORV::String text = f.str();
//
// Arguments are formatted with the stream's state (precision, flags, width, fill, locale: set
// them on the format stream or with manipulators), captured one after another and placed
// where their numbers stand in the format once the last expected argument has arrived.
// Format rules:
//   - "%" followed by a number N read as wcstol reads it (blanks and a sign allowed) is
//     placeholder N when 1 <= N <= 20 and fewer than 20 placeholders came before; a backslash
//     right after the digits ends the number and is dropped ("%1\2" is argument 1, then "2").
//   - The output is complete after max(N) arguments, counting every N found, also those above
//     20 that stay literal; with fewer arguments there is no output.
//   - A number that occurs more than once fills every occurrence.
//   - "%%" is a single "%" in the output; in a format without placeholders the format is
//     written as it is at construction ("%%" stays doubled). "%0", "%" before a letter, and
//     numbers outside 1 to 20 stay literal text.
// Each insertion into the format stream is one argument: do not call NextArgument after an
// insertion; it is for text written into Capture() directly.
#include <cstdint>
#include <iomanip>
#include <ios>
#include <istream>
#include <ostream>
#include <streambuf>
#include <string>

#include "foundation/orvstring.h"

namespace ORV {

// A wide stream buffer whose put area is the text area of an ORV::String. While writing, the
// string's length field is not kept up to date; str() settles it.
class StringStreamBuf : public std::wstreambuf {
 public:
  StringStreamBuf();
  StringStreamBuf(const StringStreamBuf&) = delete;
  StringStreamBuf& operator=(const StringStreamBuf&) = delete;
  ~StringStreamBuf() override;

  // The text written so far as a shared string; the handed-out string never changes, the next
  // write or positioning works on a private copy.
  String str();

  // Makes the string unique; returns the text address, its capacity and the characters written.
  virtual WCHAR* LockText(uint32_t* capacity, uint32_t* count);
  // Settles the length at the put position and sets the capacity to max(8, n).
  virtual WCHAR* UnlockText(uint32_t n, uint32_t* capacity);
  virtual void NoOperation();

  // The start of the text being written (valid until the next write grows it).
  const WCHAR* Text() const noexcept { return text_.c_str(); }

 protected:
  int_type overflow(int_type c) override;
  int_type underflow() override;
  int_type pbackfail(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;

 private:
  void Activate();                 // first write or positioning: the put area over the text
  void Reopen(bool forWrite);      // after str(): continue on a private copy
  void Rebase(size_t putOffset, size_t getOffset, size_t getEnd);
  bool Grow();                     // full put area: twice the size
  WCHAR* Base() noexcept { return text_.text_; }

  std::ios_base::openmode mode_;
  String text_;
  bool active_ = false;
  bool handedOut_ = false;
  size_t handedChars_ = 0;  // characters before the terminator that str() added
};

namespace detail {
struct StringStreamBufHolder {
  StringStreamBuf buffer_;
};
}  // namespace detail

class OStringStream : private detail::StringStreamBufHolder, public std::wostream {
 public:
  OStringStream();
  ~OStringStream() override;
  String str() { return buffer_.str(); }
  StringStreamBuf* rdbuf() noexcept { return &buffer_; }
};

namespace Automation {
// An OStringStream in the classic locale: numbers with "." and no grouping.
class ClassicOStringStream : public OStringStream {
 public:
  ClassicOStringStream();
};
}  // namespace Automation

// The format-filling part, over any output buffer.
class OFormatStream : public std::wostream {
 public:
  static constexpr int kMaxPlaceholders = 20;

  OFormatStream(std::wstreambuf* output, const String& format);
  OFormatStream(const OFormatStream&) = delete;
  OFormatStream& operator=(const OFormatStream&) = delete;
  ~OFormatStream() override;

  // The stream that receives the current argument's text, with this stream's formatting
  // state (the width is passed on once).
  std::wostream& Capture();
  // Ends the current argument; after the last expected one the output is assembled.
  void NextArgument();

 private:
  struct Placeholder {
    const WCHAR* start;   // the "%"
    const WCHAR* end;     // after the digits and a dropped backslash
    int32_t number;       // 1 to 20
    bool percentBefore;   // the literal text before it holds "%%"
  };
  struct Argument {
    int32_t offset;  // in the capture text
    int32_t length;
  };

  void Scan();
  void Assemble();
  void WriteLiteral(const WCHAR* from, const WCHAR* to, bool percentNote);
  int32_t CapturePosition();

  String format_;
  const WCHAR* begin_;
  const WCHAR* end_;
  OStringStream capture_;
  int32_t captureStart_ = 0;
  int32_t argumentIndex_ = 0;
  int32_t expectedArguments_ = 0;
  int32_t placeholderCount_ = 0;
  Placeholder placeholders_[kMaxPlaceholders];
  Argument arguments_[kMaxPlaceholders];  // by argument number - 1
  bool trailingPercent_ = false;
};

class OFormatStringStream : private detail::StringStreamBufHolder, public OFormatStream {
 public:
  explicit OFormatStringStream(const String& format);
  ~OFormatStringStream() override;
  // The filled text (empty until every expected argument has arrived).
  String str() { return buffer_.str(); }
  StringStreamBuf* rdbuf() noexcept { return &buffer_; }
};

// One argument: written into the capture with ordinary stream insertion, then ended.
template <class T>
OFormatStream& operator<<(OFormatStream& s, const T& value) {
  s.Capture() << value;
  s.NextArgument();
  return s;
}
// Manipulators change the formatting state and are no arguments.
inline OFormatStream& operator<<(OFormatStream& s, std::ios_base& (*manip)(std::ios_base&)) {
  manip(s);
  return s;
}
#define ORV_FORMAT_MANIPULATOR(expr)                                                   \
  inline OFormatStream& operator<<(OFormatStream& s, decltype(expr) manip) {           \
    static_cast<std::wostream&>(s) << manip;                                           \
    return s;                                                                          \
  }
ORV_FORMAT_MANIPULATOR(std::setprecision(0))
ORV_FORMAT_MANIPULATOR(std::setw(0))
ORV_FORMAT_MANIPULATOR(std::setbase(0))
ORV_FORMAT_MANIPULATOR(std::setfill(L' '))
ORV_FORMAT_MANIPULATOR(std::setiosflags(std::ios_base::fmtflags{}))
ORV_FORMAT_MANIPULATOR(std::resetiosflags(std::ios_base::fmtflags{}))
#undef ORV_FORMAT_MANIPULATOR
// endl, ends and flush would bypass the argument capture.
OFormatStream& operator<<(OFormatStream& s, std::wostream& (*manip)(std::wostream&)) = delete;

// Read-only wide character-array stream buffer over a caller's text (no copy).
class basic_strstreambuf : public std::wstreambuf {
 public:
  basic_strstreambuf(const WCHAR* text, std::streamsize count);

 protected:
  int_type overflow(int_type c) override;
  int_type pbackfail(int_type c) override;
  pos_type seekoff(off_type off, std::ios_base::seekdir dir, std::ios_base::openmode which) override;
  pos_type seekpos(pos_type pos, std::ios_base::openmode which) override;
};

namespace detail {
struct StrStreamBufHolder {
  explicit StrStreamBufHolder(const WCHAR* text);
  basic_strstreambuf buffer_;
};
}  // namespace detail

// A wide input stream over a caller's NUL-terminated text, which must outlive the stream.
// A null text reads as an empty text, and the stream starts failed.
class basic_istrstream : private detail::StrStreamBufHolder, public std::wistream {
 public:
  explicit basic_istrstream(const WCHAR* text);
  ~basic_istrstream() override;
  basic_strstreambuf* rdbuf() noexcept { return &buffer_; }
};

// The value with `precision` significant digits in the stream's default notation and the
// global locale; "infinity", "-infinity" and "NaN" for the non-finite values.
std::wstring DoubleToString(double value, int precision);

// Inserts a narrow text converted from the thread's ANSI code page. A null text, one of
// 0x3FFFFFFF bytes or more, or one the conversion rejects inserts nothing (the stream's state
// is left as it is).
std::wostream& WriteNarrow(std::wostream& stream, const char* text);

// Inserts the text of a string.
std::wostream& operator<<(std::wostream& stream, const String& text);

}  // namespace ORV
