/*
 * Turns script text into tokens one at a time, with one token of lookahead, and converts decoded
 * string values to UTF-8 or UTF-32. A token request skips blanks and comments, then picks a
 * scanner from the first character, and that scanner moves the shared read position past what it
 * consumed. The line counter and the line-start flag are updated while skipping, so they must be
 * read after the skip and before the token is scanned. Errors leave as exceptions carrying file
 * and line; there is no recovery or resynchronisation here.
 */
#include "lexer.h"

#include <cstdio>
#include <cstring>

#include "pl/utf16.h"

namespace plrc {

// Gives the form file:line: error: message, for example "a.rc:12: error: unterminated string".
std::string Error::Text() const {
  return where.file + ":" + std::to_string(where.line) + ": error: " + what();
}

// Tokens and errors use the file name through this pointer, so it must be non-null and outlive the
// lexer and its tokens. A UTF-8 byte order mark is skipped at offset 0 only; left in place, its
// 0xEF would be rejected as a non-ASCII character.
Lexer::Lexer(const std::string* file, std::string text) : file_(file), s_(std::move(text)) {
  if (s_.size() >= 3 && static_cast<unsigned char>(s_[0]) == 0xEF &&
      static_cast<unsigned char>(s_[1]) == 0xBB && static_cast<unsigned char>(s_[2]) == 0xBF)
    i_ = 3;
}

void Lexer::Fail(int line, const std::string& message) const { throw Error({*file_, line}, message); }

// Repeated calls return the same stored token without advancing. The reference is good only until
// the next call to Next, which moves the token out. If Scan throws, hasPeek_ stays false.
const Token& Lexer::Peek() {
  if (!hasPeek_) {
    peek_ = Scan();
    hasPeek_ = true;
  }
  return peek_;
}

Token Lexer::Next() {
  if (hasPeek_) {
    hasPeek_ = false;
    return std::move(peek_);
  }
  return Scan();
}

void Lexer::SkipSpace() {
  while (i_ < s_.size()) {
    char c = s_[i_];
    if (c == '\n') {
      ++line_;
      ++i_;
      // Blanks and comments leave this flag alone, so '#' may follow them on its line.
      lineStart_ = true;
    } else if (c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v') {
      ++i_;
    } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '/') {
      while (i_ < s_.size() && s_[i_] != '\n') ++i_;
    } else if (c == '/' && i_ + 1 < s_.size() && s_[i_ + 1] == '*') {
      // Kept because line_ advances inside the comment; the error then names the line where the
      // comment opened.
      int start = line_;
      i_ += 2;
      for (;;) {
        if (i_ + 1 >= s_.size()) Fail(start, "unterminated comment");
        if (s_[i_] == '*' && s_[i_ + 1] == '/') {
          i_ += 2;
          break;
        }
        // Only the count changes, not lineStart_: a '#' after a multi-line comment that began
        // behind other tokens is still not at a line start.
        if (s_[i_] == '\n') ++line_;
        ++i_;
      }
    } else {
      break;
    }
  }
}

static bool IsIdentStart(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
static bool IsIdentChar(char c) { return IsIdentStart(c) || (c >= '0' && c <= '9'); }

Token Lexer::Scan() {
  SkipSpace();
  Token t;
  t.file = file_;
  t.line = line_;
  t.lineStart = lineStart_;
  // Cleared once the token has taken its copy, so later tokens on the same line see false.
  lineStart_ = false;
  if (i_ >= s_.size()) {
    t.kind = Tok::End;
    return t;
  }
  char c = s_[i_];
  // Must come before the identifier test, which would otherwise take the L as a name. The prefix
  // is dropped, and both string forms give the same kind of token.
  if (c == 'L' && i_ + 1 < s_.size() && s_[i_ + 1] == '"') {
    ++i_;
    ScanString(t);
  } else if (c == '"') {
    ScanString(t);
  } else if (IsIdentStart(c)) {
    size_t b = i_;
    while (i_ < s_.size() && IsIdentChar(s_[i_])) ++i_;
    t.kind = Tok::Ident;
    t.text = s_.substr(b, i_ - b);
  } else if (c >= '0' && c <= '9') {
    ScanNumber(t);
  } else if (c == '#') {
    if (!t.lineStart) Fail(line_, "'#' must start a line");
    ++i_;
    t.kind = Tok::Hash;
    t.text.assign(1, '#');
  } else if (std::strchr(",|&+-~(){}*/<>", c) && c != '\0') {
    // strchr also matches the terminating zero of its list, hence the extra test that keeps a NUL
    // byte from becoming punctuation. A '/' that gets here does not open a comment, since
    // SkipSpace has consumed those.
    ++i_;
    t.kind = Tok::Punct;
    t.text = std::string(1, c);
  } else {
    unsigned char u = static_cast<unsigned char>(c);
    if (u >= 0x80) Fail(line_, "non-ASCII character outside a string");
    char buf[32];
    if (u < 0x20 || u == 0x7F)
      std::snprintf(buf, sizeof buf, "unexpected character 0x%02X", u);
    else
      std::snprintf(buf, sizeof buf, "unexpected character '%c'", c);
    Fail(line_, buf);
  }
  return t;
}

// Reads an unsigned 32-bit value; a minus sign is a separate punctuation token. The text keeps the
// source spelling, prefix and suffix included.
void Lexer::ScanNumber(Token& t) {
  t.kind = Tok::Number;
  uint64_t v = 0;
  size_t b = i_;
  auto overflow = [&] { Fail(line_, "number '" + s_.substr(b, i_ - b) + "' does not fit in 32 bits"); };
  if (s_[i_] == '0' && i_ + 1 < s_.size() && (s_[i_ + 1] == 'x' || s_[i_ + 1] == 'X')) {
    i_ += 2;
    size_t digits = 0;
    for (; i_ < s_.size(); ++i_, ++digits) {
      char c = s_[i_];
      int d;
      if (c >= '0' && c <= '9') d = c - '0';
      else if (c >= 'a' && c <= 'f') d = c - 'a' + 10;
      else if (c >= 'A' && c <= 'F') d = c - 'A' + 10;
      else break;
      v = v * 16 + static_cast<uint64_t>(d);
      // Checking after each digit keeps v within 32 bits before the next multiplication, so the
      // 64-bit value cannot wrap. 4294967295 passes and 4294967296 fails.
      if (v > 0xFFFFFFFFull) overflow();
    }
    if (digits == 0) Fail(line_, "hexadecimal number without digits");
  } else {
    // A leading 0 makes an octal number, as in the C headers that scripts share.
    bool octal = s_[i_] == '0';
    for (; i_ < s_.size() && s_[i_] >= '0' && s_[i_] <= '9'; ++i_) {
      int d = s_[i_] - '0';
      // So 010 yields 8, while 08 is an error rather than decimal 8.
      if (octal && d > 7) Fail(line_, "digit " + std::to_string(d) + " in an octal number");
      v = v * (octal ? 8 : 10) + static_cast<uint64_t>(d);
      if (v > 0xFFFFFFFFull) overflow();
    }
  }
  // Takes any run of L and U in either case; only L is recorded, and U has no effect on the token.
  while (i_ < s_.size() && (s_[i_] == 'L' || s_[i_] == 'l' || s_[i_] == 'U' || s_[i_] == 'u')) {
    if (s_[i_] == 'L' || s_[i_] == 'l') t.isLong = true;
    ++i_;
  }
  // Without this, 12abc would split silently into the number 12 and the identifier abc.
  if (i_ < s_.size() && IsIdentChar(s_[i_])) {
    size_t e = i_;
    while (e < s_.size() && IsIdentChar(s_[e])) ++e;
    Fail(line_, "malformed number '" + s_.substr(b, e - b) + "'");
  }
  t.number = static_cast<uint32_t>(v);
  t.text = s_.substr(b, i_ - b);
}

// Goes through a single wchar_t, so code points above 0xFFFF need a wchar_t wider than 16 bits.
static void AppendCodePoint(std::u16string& out, uint32_t cp) {
  wchar_t w = static_cast<wchar_t>(cp);
  pl::utf16::Append(out, std::wstring_view(&w, 1));
}

// Decodes a literal into UTF-16 in t.str, leaving t.text unset. A raw newline is an error, so a
// literal stays on one line.
void Lexer::ScanString(Token& t) {
  t.kind = Tok::String;
  int start = line_;
  ++i_;  // the opening quote
  for (;;) {
    if (i_ >= s_.size() || s_[i_] == '\n') Fail(start, "unterminated string");
    unsigned char c = static_cast<unsigned char>(s_[i_]);
    if (c == '"') {
      if (i_ + 1 < s_.size() && s_[i_ + 1] == '"') {  // "" is a quote inside the string
        // So "a""b" is one token with the value a"b, not two adjacent strings.
        t.str.push_back(u'"');
        i_ += 2;
        continue;
      }
      ++i_;
      break;
    }
    if (c == '\\') {
      if (i_ + 1 >= s_.size()) Fail(start, "unterminated string");
      char e = s_[i_ + 1];
      i_ += 2;
      switch (e) {
        case 'n': t.str.push_back(u'\n'); break;
        case 't': t.str.push_back(u'\t'); break;
        case 'r': t.str.push_back(u'\r'); break;
        // Takes the single digit only: \012 gives a NUL followed by the characters 12.
        case '0': t.str.push_back(u'\0'); break;
        case 'a': t.str.push_back(u'\b'); break;  // right-aligns the rest of a menu text
        case '\\': t.str.push_back(u'\\'); break;
        case '"': t.str.push_back(u'"'); break;
        case '\'': t.str.push_back(u'\''); break;
        case 'x': {
          uint32_t v = 0;
          int n = 0;
          // Stops after four digits so the value fits one UTF-16 unit: \x00412 gives 'A' and then
          // '2'. Surrogate values are accepted, so a string can hold an unpaired one.
          for (; n < 4 && i_ < s_.size(); ++n, ++i_) {
            char h = s_[i_];
            int d;
            if (h >= '0' && h <= '9') d = h - '0';
            else if (h >= 'a' && h <= 'f') d = h - 'a' + 10;
            else if (h >= 'A' && h <= 'F') d = h - 'A' + 10;
            else break;
            v = v * 16 + static_cast<uint32_t>(d);
          }
          if (n == 0) Fail(line_, "\\x without hexadecimal digits");
          t.str.push_back(static_cast<char16_t>(v));
          break;
        }
        default: {
          unsigned char ue = static_cast<unsigned char>(e);
          if (ue < 0x21 || ue >= 0x7F) Fail(line_, "unknown escape sequence in string");
          Fail(line_, std::string("unknown escape sequence '\\") + e + "'");
        }
      }
      continue;
    }
    if (c < 0x80) {
      t.str.push_back(static_cast<char16_t>(c));
      ++i_;
      continue;
    }
    // UTF-8 sequence.
    int len;
    uint32_t cp;
    // The lead byte gives the length and the top bits. 0xC0 and 0xC1 could only start overlong
    // forms, and bytes above 0xF4 would exceed 0x10FFFF. For C3 A9, cp starts at 3 and becomes (3
    // << 6) | 0x29 = 0xE9.
    if (c >= 0xC2 && c <= 0xDF) { len = 2; cp = c & 0x1F; }
    else if (c >= 0xE0 && c <= 0xEF) { len = 3; cp = c & 0x0F; }
    else if (c >= 0xF0 && c <= 0xF4) { len = 4; cp = c & 0x07; }
    else Fail(line_, "invalid UTF-8 in string");
    if (i_ + static_cast<size_t>(len) > s_.size()) Fail(line_, "invalid UTF-8 in string");
    for (int k = 1; k < len; ++k) {
      unsigned char cc = static_cast<unsigned char>(s_[i_ + static_cast<size_t>(k)]);
      if ((cc & 0xC0) != 0x80) Fail(line_, "invalid UTF-8 in string");
      cp = (cp << 6) | (cc & 0x3F);
    }
    // Rejects overlong three- and four-byte forms, values past 0x10FFFF and encoded surrogates.
    // Two-byte forms need no test, as a lead of 0xC2 already gives at least 0x80.
    if ((len == 3 && cp < 0x800) || (len == 4 && (cp < 0x10000 || cp > 0x10FFFF)) ||
        (cp >= 0xD800 && cp <= 0xDFFF))
      Fail(line_, "invalid UTF-8 in string");
    AppendCodePoint(t.str, cp);
    i_ += static_cast<size_t>(len);
  }
}

std::string ToUtf8(const std::u16string& s) {
  std::string out;
  for (wchar_t w : pl::utf16::Decode(s)) {
    uint32_t cp = static_cast<uint32_t>(w);
    if (cp >= 0xD800 && cp <= 0xDFFF) cp = 0xFFFD;  // a lone surrogate has no UTF-8 form
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // For example, 0x20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// Widens each decoded wchar_t unchanged; unlike ToUtf8, it does not substitute 0xFFFD for
// surrogates.
std::u32string ToUtf32(const std::u16string& s) {
  std::wstring w = pl::utf16::Decode(s);
  return std::u32string(w.begin(), w.end());
}

// Wording for messages. End and String need their own cases because Scan leaves their text empty;
// a string's value is in str.
std::string Describe(const Token& t) {
  switch (t.kind) {
    case Tok::End: return "end of file";
    case Tok::String: return "string \"" + ToUtf8(t.str) + "\"";
    default: return "'" + t.text + "'";
  }
}

}  // namespace plrc
