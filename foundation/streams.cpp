/*
 * Provides wide string streams: a growing buffer over a String, a stream that fills numbered
 * placeholders in a format, and a read-only stream over a caller's text. The growing buffer starts
 * inactive, becomes active with a private text at the first write or seek, and is handed out by
 * str(); the next write, seek or lock then reopens it on a fresh copy. The format stream scans its
 * format when constructed, collects the arguments one after another in a capture buffer, and
 * writes the result once the highest numbered argument has arrived.
 */
#include "foundation/streams.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <cwchar>
#include <sstream>
#include <vector>

namespace ORV {

namespace {
constexpr size_t kMaxArea = 0x7FFFFFFF;  // units a put area may span
using traits = std::wstreambuf::traits_type;
}  // namespace

// ---------------------------------------------------------------------------------------------
// StringStreamBuf

StringStreamBuf::StringStreamBuf() : mode_(std::ios_base::in | std::ios_base::out) {}

StringStreamBuf::~StringStreamBuf() = default;

// Sets both areas anew over the current text. It must follow whatever may move or resize the text,
// since the old stream pointers then refer to the former block. Offsets are used because they
// survive such a move; the get offsets are cut to fit the area.
void StringStreamBuf::Rebase(size_t putOffset, size_t getOffset, size_t getEnd) {
  WCHAR* base = Base();
  const size_t area = std::min<size_t>(text_.F()->capacity, kMaxArea);
  setp(base, base + area);
  pbump(0);
  // pbump takes an int: move in steps that fit.
  for (size_t left = putOffset; left > 0;) {
    const int step = static_cast<int>(std::min<size_t>(left, INT_MAX));
    pbump(step);
    left -= static_cast<size_t>(step);
  }
  if (mode_ & std::ios_base::in) {
    getEnd = std::min(getEnd, area);
    getOffset = std::min(getOffset, getEnd);
    setg(base, base + getOffset, base + getEnd);
  } else {
    setg(nullptr, nullptr, nullptr);
  }
}

void StringStreamBuf::Activate() {
  // The text may be shared with another String, so it is made private before the stream pointers
  // allow writing into it.
  text_.MakeUnique();  // keeps the capacity
  active_ = true;
  // Writing continues after the text already there. The get area starts empty, and underflow
  // extends it up to the put position.
  Rebase(text_.Length(), 0, 0);
}

// Leaves the handed-out text to its holders and goes on with a copy. The read position is taken
// first, as an offset, because the assignment replaces the block it points into.
void StringStreamBuf::Reopen(bool forWrite) {
  const size_t chars = handedChars_;
  const size_t getOffset = eback() ? static_cast<size_t>(gptr() - eback()) : 0;
  size_t capacity = text_.F()->capacity;
  // For a write, fewer than 8 free units double the capacity, so the copy is not followed at once
  // by Grow: capacity 64 with 60 units leaves 4 and becomes 128. The inner min keeps the unsigned
  // subtraction from wrapping.
  if (forWrite && capacity - std::min(capacity, chars) < 8) capacity = std::min(capacity * 2, kMaxArea);
  text_ = String::WithText(text_.c_str(), chars, capacity);
  handedOut_ = false;
  active_ = true;
  // The next character replaces the terminator that str() added.
  Rebase(chars, getOffset, chars);
}

bool StringStreamBuf::Grow() {
  const size_t area = static_cast<size_t>(epptr() - pbase());
  if (area >= kMaxArea) return false;
  const size_t written = static_cast<size_t>(pptr() - pbase());
  const size_t getOffset = eback() ? static_cast<size_t>(gptr() - eback()) : 0;
  // The length is not kept up to date during writes, so it is set here for SetCapacity to know
  // what to preserve.
  text_.F()->length = static_cast<uint32_t>(written);  // the units to keep
  text_.SetCapacity(std::min(area * 2, kMaxArea));
  // The get area ends one unit beyond the put position: the unit about to be written.
  Rebase(written, getOffset, written + 1);
  return true;
}

// Reached when the put area is missing (before the first write), closed (after str()) or full. The
// first two cases are settled before the room check, because they set up the area that it looks
// at.
StringStreamBuf::int_type StringStreamBuf::overflow(int_type c) {
  if (!(mode_ & std::ios_base::out)) return traits::eof();
  if (traits::eq_int_type(c, traits::eof())) return traits::not_eof(c);
  if (handedOut_) {
    Reopen(true);
  } else if (!active_) {
    Activate();
  }
  if (pptr() == epptr() && !Grow()) return traits::eof();
  *pptr() = traits::to_char_type(c);
  pbump(1);
  return c;
}

StringStreamBuf::int_type StringStreamBuf::underflow() {
  if (!(mode_ & std::ios_base::in) || !eback()) return traits::eof();
  // Input may not pass the end of what was written.
  WCHAR* end = handedOut_ ? Base() + handedChars_ : pptr();
  // Writes move only the put pointer, so the end of the get area lags behind and is caught up
  // here. It is never pulled back, as the put pointer may have been moved to an earlier place. In
  // a handed-out text handedChars_ is used, since the put pointer there lies beyond the
  // terminator.
  if (end > egptr()) setg(eback(), gptr(), end);
  if (gptr() < egptr()) return traits::to_int_type(*gptr());
  return traits::eof();
}

StringStreamBuf::int_type StringStreamBuf::pbackfail(int_type c) {
  if (!eback() || gptr() <= eback()) return traits::eof();
  // An end-of-file argument asks only for a step back, without storing a character.
  if (traits::eq_int_type(c, traits::eof())) {
    gbump(-1);
    return traits::not_eof(c);
  }
  // Putting back the character that is already there changes nothing, so it is allowed in a shared
  // text as well.
  if (traits::eq(traits::to_char_type(c), gptr()[-1])) {
    gbump(-1);
    return c;
  }
  // Only a private text may be changed.
  if (!(mode_ & std::ios_base::out) || handedOut_) return traits::eof();
  gbump(-1);
  *gptr() = traits::to_char_type(c);
  return c;
}

StringStreamBuf::pos_type StringStreamBuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                   std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  // Moving the pointers needs a private text, so even asking for the current position reopens a
  // text that was handed out.
  if (handedOut_) {
    Reopen(false);
  } else if (!active_) {
    if (!(mode_ & std::ios_base::out)) return fail;
    Activate();
  }
  bool testin = (std::ios_base::in & mode_ & which) != 0;
  bool testout = (std::ios_base::out & mode_ & which) != 0;
  // Both positions move together only from the beginning or the end. A request for both relative
  // to the current position clears all three flags and fails, since the two positions may differ.
  const bool testboth = testin && testout && dir != std::ios_base::cur;
  testin &= !(which & std::ios_base::out);
  testout &= !(which & std::ios_base::in);
  if (!testin && !testout && !testboth) return fail;

  WCHAR* base = Base();
  // What was written so far is readable.
  if ((mode_ & std::ios_base::in) && pptr() > egptr()) setg(eback(), gptr(), pptr());
  const off_type high = (mode_ & std::ios_base::in) ? egptr() - base : pptr() - base;
  off_type newIn = off;
  off_type newOut = off;
  if (dir == std::ios_base::cur) {
    newIn += (mode_ & std::ios_base::in) ? gptr() - base : 0;
    newOut += pptr() - base;
  } else if (dir == std::ios_base::end) {
    newIn += high;
    newOut += high;
  }
  pos_type result = fail;
  // Positions from 0 to high inclusive are valid: with high 10, an offset of -3 from the end gives
  // 7, and an offset of 1 from the end fails.
  if ((testin || testboth) && newIn >= 0 && newIn <= high) {
    setg(eback(), eback() + newIn, egptr());
    result = pos_type(newIn);
  }
  if ((testout || testboth) && newOut >= 0 && newOut <= high) {
    // The put pointer cannot be set directly, so both areas are rebuilt, with the get area passed
    // through unchanged.
    Rebase(static_cast<size_t>(newOut), eback() ? static_cast<size_t>(gptr() - eback()) : 0,
           eback() ? static_cast<size_t>(egptr() - eback()) : 0);
    result = pos_type(newOut);
  }
  return result;
}

StringStreamBuf::pos_type StringStreamBuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

// Terminates the text, records its length and closes the put area. Calling it again without a
// write in between changes nothing and returns the same text.
String StringStreamBuf::str() {
  if (active_ && !handedOut_) {
    const size_t written = static_cast<size_t>(pptr() - pbase());
    // A text that already ends in a null is not terminated twice, and an empty one still gets its
    // terminator. The sputc may grow the buffer, so pointers must be read after it.
    if (written == 0 || pptr()[-1] != L'\0') {
      if (traits::eq_int_type(sputc(L'\0'), traits::eof())) {
        // No room left at all: the last unit becomes the terminator.
        pptr()[-1] = L'\0';
      }
    }
    const size_t units = static_cast<size_t>(pptr() - pbase());
    // The stored length includes the terminator, while handedChars_ does not: "abc" gives 4 and 3.
    text_.F()->length = static_cast<uint32_t>(units);
    handedChars_ = units - 1;
    // Close the put area here: the next write goes through overflow.
    WCHAR* at = pptr();
    WCHAR* gb = eback();
    WCHAR* gc = gptr();
    WCHAR* ge = egptr();
    // With begin and end equal there is no room, which forces the next character into overflow and
    // so into Reopen. The get area is trimmed to leave the terminator out.
    setp(at, at);
    if (gb) setg(gb, gc, std::min(ge, Base() + handedChars_));
    handedOut_ = true;
  } else if (!active_) {
    handedChars_ = text_.Length();
    handedOut_ = true;
  }
  return text_;
}

// Gives direct access to the private text; count is the put position. The pointer lasts only until
// the text is reallocated, as by Grow, Reopen or UnlockText.
WCHAR* StringStreamBuf::LockText(uint32_t* capacity, uint32_t* count) {
  if (handedOut_) {
    Reopen(false);
  } else if (!active_) {
    Activate();
  }
  if (capacity) *capacity = text_.F()->capacity;
  if (count) *count = static_cast<uint32_t>(pptr() - pbase());
  return Base();
}

// n is the new capacity, not a count of units written. The put position stays where the stream
// left it, unless the smaller text cuts it off.
WCHAR* StringStreamBuf::UnlockText(uint32_t n, uint32_t* capacity) {
  if (handedOut_) {
    Reopen(false);
  } else if (!active_) {
    Activate();
  }
  size_t written = static_cast<size_t>(pptr() - pbase());
  const size_t getOffset = eback() ? static_cast<size_t>(gptr() - eback()) : 0;
  text_.F()->length = static_cast<uint32_t>(written);
  text_.SetCapacity(n);
  // The length is read back because SetCapacity may have shortened the text.
  written = std::min<size_t>(written, text_.F()->length);
  Rebase(written, getOffset, written);
  if (capacity) *capacity = text_.F()->capacity;
  return Base();
}

void StringStreamBuf::NoOperation() {}

// ---------------------------------------------------------------------------------------------
// OStringStream

OStringStream::OStringStream() : std::wostream(&buffer_) {}
OStringStream::~OStringStream() = default;

// The classic locale keeps numbers independent of the global one: a point as decimal sign and no
// digit grouping.
Automation::ClassicOStringStream::ClassicOStringStream() { imbue(std::locale::classic()); }

// ---------------------------------------------------------------------------------------------
// OFormatStream

OFormatStream::OFormatStream(std::wstreambuf* output, const String& format)
    : std::wostream(output), format_(format), begin_(format_.c_str()), end_(format_.c_str() + format_.Length()) {
  // An argument left at length 0 adds nothing when the result is assembled.
  for (auto& a : arguments_) a = Argument{0, 0};
  Scan();
}

OFormatStream::~OFormatStream() = default;

// Records where each placeholder starts and ends, and whether the literal text before it contains
// "%%", so that Assemble need not parse again.
void OFormatStream::Scan() {
  bool percentNote = false;
  const WCHAR* p = begin_;
  while (p < end_) {
    const WCHAR* percent = std::find(p, end_, L'%');
    if (percent == end_) break;
    if (percent + 1 < end_ && percent[1] == L'%') {
      percentNote = true;
      // Both signs are passed over, so in "%%1" the 1 is ordinary text and not a placeholder.
      p = percent + 2;
      continue;
    }
    WCHAR* digitsEnd = nullptr;
    const long n = std::wcstol(percent + 1, &digitsEnd, 10);
    if (n == 0 || !digitsEnd || digitsEnd == percent + 1) {
      p = percent + 1;  // literal "%"
      continue;
    }
    const int32_t number = n > INT32_MAX ? INT32_MAX : (n < INT32_MIN ? INT32_MIN : static_cast<int32_t>(n));
    // Raised even when the placeholder is not recorded below, so the output waits for the highest
    // number in the format.
    if (number > expectedArguments_) expectedArguments_ = number;
    const bool recorded = number >= 1 && number <= kMaxPlaceholders && placeholderCount_ < kMaxPlaceholders;
    const WCHAR* after = digitsEnd;
    if (recorded) {
      // The backslash separates a number from a digit that follows: "%1\0" is argument 1 and then
      // "0", while "%10" is argument 10.
      if (after < end_ && *after == L'\\') ++after;  // the backslash ends the number and goes
      placeholders_[placeholderCount_++] = Placeholder{percent, after, number, percentNote};
      percentNote = false;
    }
    p = after;
  }
  trailingPercent_ = percentNote;
  // Without placeholders NextArgument returns at once and never assembles, so the format is
  // written now.
  if (placeholderCount_ == 0) write(begin_, end_ - begin_);
}

// Returns the stream that takes the next argument, with the formatting set on this one.
// NextArgument then marks where that argument ends.
std::wostream& OFormatStream::Capture() {
  std::wostream& c = capture_;
  c.flags(flags());
  c.precision(precision());
  c.fill(fill());
  c.width(width());
  // A width applies to one insertion only, so it moves to the capture stream and does not affect
  // later arguments or literal text.
  width(0);
  if (c.getloc() != getloc()) c.imbue(getloc());
  return c;
}

int32_t OFormatStream::CapturePosition() {
  const auto pos = capture_.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::out);
  const std::streamoff off = pos;
  // On failure the start of the current argument is returned, which makes that argument empty.
  if (off < 0) return captureStart_;
  return off > INT32_MAX ? INT32_MAX : static_cast<int32_t>(off);
}

void OFormatStream::NextArgument() {
  // Arguments beyond the highest number in the format are ignored.
  if (placeholderCount_ == 0 || argumentIndex_ >= expectedArguments_) return;
  const int32_t p = CapturePosition();
  if (argumentIndex_ < kMaxPlaceholders) {
    // Arguments lie end to end in the capture buffer: "42" and then "abc" are stored as offset 0,
    // length 2 and offset 2, length 3.
    arguments_[argumentIndex_].offset = captureStart_;
    arguments_[argumentIndex_].length = p - captureStart_;
  }
  ++argumentIndex_;
  if (argumentIndex_ == expectedArguments_) Assemble();
  captureStart_ = p;
}

void OFormatStream::WriteLiteral(const WCHAR* from, const WCHAR* to, bool percentNote) {
  if (from >= to) return;
  if (!percentNote) {
    write(from, to - from);
    return;
  }
  // "%%" becomes "%"; every other character, a single "%" included, stays.
  const WCHAR* run = from;
  for (const WCHAR* q = from; q < to; ++q) {
    if (*q == L'%' && q + 1 < to && q[1] == L'%') {
      // Writes up to and including the first sign and skips the second: "a%%b" goes out as "a%"
      // and then "b".
      write(run, q + 1 - run);
      ++q;
      run = q + 1;
    }
  }
  write(run, to - run);
}

void OFormatStream::Assemble() {
  // The pointer stays good for the whole loop, because write goes to the output and not to the
  // capture buffer.
  const WCHAR* captured = capture_.rdbuf()->Text();
  const WCHAR* from = begin_;
  for (int32_t i = 0; i < placeholderCount_; ++i) {
    const Placeholder& ph = placeholders_[i];
    WriteLiteral(from, ph.start, ph.percentBefore);
    // Only numbers from 1 to kMaxPlaceholders were recorded, so the index is in range. Arguments
    // may be reordered or repeated: "%2-%1" with "42" and "abc" gives "abc-42".
    const Argument& arg = arguments_[ph.number - 1];
    if (arg.length > 0) write(captured + arg.offset, arg.length);
    from = ph.end;
  }
  WriteLiteral(from, end_, trailingPercent_);
}

OFormatStringStream::OFormatStringStream(const String& format) : OFormatStream(&buffer_, format) {}
OFormatStringStream::~OFormatStringStream() = default;

// ---------------------------------------------------------------------------------------------
// basic_strstreambuf, basic_istrstream

basic_strstreambuf::basic_strstreambuf(const WCHAR* text, std::streamsize count) {
  if (text && count > 0) {
    auto* t = const_cast<WCHAR*>(text);  // never written: the buffer is read-only
    // The text is used in place and not copied, so it must outlive the buffer.
    setg(t, t, t + count);
  }
}

basic_strstreambuf::int_type basic_strstreambuf::overflow(int_type) { return traits::eof(); }

basic_strstreambuf::int_type basic_strstreambuf::pbackfail(int_type c) {
  // Only the character just read may be put back (sputbackc handles a match itself); the
  // text cannot be changed.
  if (eback() && gptr() > eback() && traits::eq_int_type(c, traits::eof())) {
    gbump(-1);
    return traits::not_eof(c);
  }
  return traits::eof();
}

basic_strstreambuf::pos_type basic_strstreambuf::seekoff(off_type off, std::ios_base::seekdir dir,
                                                         std::ios_base::openmode which) {
  const pos_type fail = pos_type(off_type(-1));
  // Only a request for input alone is served, as seekg makes it; the output position does not
  // exist here.
  if (!(which & std::ios_base::in) || (which & std::ios_base::out)) return fail;
  const off_type size = egptr() - eback();
  off_type target = off;
  if (dir == std::ios_base::cur) target += gptr() - eback();
  else if (dir == std::ios_base::end) target += size;
  if (target < 0 || target > size) return fail;
  // Without a text the size is 0, so only position 0 is accepted and there is no area to set.
  if (eback()) setg(eback(), eback() + target, egptr());
  return pos_type(target);
}

basic_strstreambuf::pos_type basic_strstreambuf::seekpos(pos_type pos, std::ios_base::openmode which) {
  return seekoff(off_type(pos), std::ios_base::beg, which);
}

detail::StrStreamBufHolder::StrStreamBufHolder(const WCHAR* text)
    : buffer_(text, text ? static_cast<std::streamsize>(std::wcslen(text)) : 0) {}

basic_istrstream::basic_istrstream(const WCHAR* text) : StrStreamBufHolder(text), std::wistream(&buffer_) {
  // A null text makes reads fail from the start, unlike an empty one, which is simply at its end.
  if (!text) setstate(std::ios_base::failbit);
}

basic_istrstream::~basic_istrstream() = default;

// ---------------------------------------------------------------------------------------------
// Free functions

std::wstring DoubleToString(double value, int precision) {
  // Fixed words are used for these values, as their spelling by a stream depends on the library.
  if (std::isnan(value)) return L"NaN";
  if (std::isinf(value)) return value > 0 ? L"infinity" : L"-infinity";
  std::wostringstream out;
  // In the default notation the precision counts significant digits, not decimals: 3.14159 with 3
  // gives "3.14".
  out.precision(precision);
  out << value;
  return out.str();
}

std::wostream& WriteNarrow(std::wostream& stream, const char* text) {
  if (!text) return stream;
  const size_t length = std::strlen(text);
  // The upper bound keeps length + 1 within the int that the conversion call takes.
  if (length == 0 || length >= 0x3FFFFFFF) return stream;
  std::vector<WCHAR> wide(length + 1, L'\0');
  const int n = MultiByteToWideChar(CP_THREAD_ACP, 0, text, static_cast<int>(length), wide.data(),
                                    static_cast<int>(length + 1));
  if (n <= 0) return stream;
  // With an explicit length that excludes the null, the conversion adds no terminator; the extra
  // unit in the vector holds it.
  wide[static_cast<size_t>(n)] = L'\0';
  stream << wide.data();
  return stream;
}

// Printing through c_str() stops at the first null, so a terminator counted in the length is not
// written.
std::wostream& operator<<(std::wostream& stream, const String& text) { return stream << text.c_str(); }

}  // namespace ORV
