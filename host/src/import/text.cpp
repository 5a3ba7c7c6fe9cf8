/*
 * Turns raw bytes of imported files into lines, fields, numbers and wide text, and formats values
 * for messages. Lines and fields are views into the caller's buffer, so that buffer must outlive
 * them. The number parsers share StripPlus and accept a text only when from_chars uses it up
 * entirely; they report failure by an empty optional and do not throw for bad text. Widen and
 * Narrow convert between bytes and wide characters.
 */
#include "import/text.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>

namespace quellmar::import::text {

std::vector<Line> SplitLines(std::string_view text) {
  if (text.size() >= 3 && static_cast<unsigned char>(text[0]) == 0xEF &&
      static_cast<unsigned char>(text[1]) == 0xBB && static_cast<unsigned char>(text[2]) == 0xBF)
    text.remove_prefix(3);
  std::vector<Line> lines;
  std::size_t number = 1;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back({line, number++});
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && IsBlank(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<Field> SplitFields(std::string_view line) {
  std::vector<Field> fields;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    // Only blanks were left, so no empty field is added for them.
    if (i == line.size()) break;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    // The offset lets a caller take the rest of a line from a field on, with its inner blanks: "
    // ab  c" gives "ab" at 1 and "c" at 5.
    fields.push_back({line.substr(start, i - start), start});
  }
  return fields;
}

namespace {

// Drops a leading '+' (from_chars takes only '-'); refuses "+-1" and a lone sign.
bool StripPlus(std::string_view& s) {
  if (!s.empty() && s.front() == '+') {
    s.remove_prefix(1);
    if (s.empty() || s.front() == '-' || s.front() == '+') return false;
  }
  return !s.empty();
}

}  // namespace

std::optional<std::int64_t> ParseInt(std::string_view s) {
  if (!StripPlus(s)) return std::nullopt;
  std::int64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  // Stopping early counts as failure, so "12x" is refused, as is a value too large for 64 bits.
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<std::uint64_t> ParseUnsigned(std::string_view s) {
  // StripPlus has to run first: its success means s is not empty, which front() needs.
  if (!StripPlus(s) || s.front() == '-') return std::nullopt;
  std::uint64_t v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return v;
}

std::optional<double> ParseReal(std::string_view s) {
  if (!StripPlus(s)) return std::nullopt;
  // from_chars also reads "inf", "nan" and (general format) nothing else; refuse any letter
  // but an exponent's 'e' up front so that those never count as numbers.
  for (char c : s) {
    bool ok = (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+' || c == 'e' || c == 'E';
    if (!ok) return std::nullopt;
  }
  double v = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, std::chars_format::general);
  // "1e999" fails by the range error, and "1-2" because reading stops at the second sign.
  if (ec != std::errc() || p != s.data() + s.size() || !std::isfinite(v)) return std::nullopt;
  return v;
}

// Works on the text, as the parsed number no longer shows its trailing zeros. "1.50e-3" has
// exponent -3 and two decimals, so the result is 10 to the power -5. The sign and the digits
// themselves play no part.
double LastDigitValue(std::string_view s) {
  std::size_t e = s.find_first_of("eE");
  std::string_view mantissa = s.substr(0, e);
  // The exponent and the count of decimals are held within +-2^40 (the result is clamped to
  // 1e+-300 anyway), so that an exponent such as "e-9223372036854775808" cannot overflow the
  // subtraction; an exponent beyond a long's range counts as that bound.
  constexpr long kBound = 1L << 40;
  long exponent = 0;
  if (e != std::string_view::npos) {
    std::string_view ex = s.substr(e + 1);
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    long v = 0;
    auto [p, ec] = std::from_chars(ex.data(), ex.data() + ex.size(), v);
    if (ec == std::errc()) exponent = v;
    // from_chars leaves v unchanged when the value is out of range, so the direction is taken from
    // the sign in the text.
    if (ec == std::errc::result_out_of_range) exponent = !ex.empty() && ex.front() == '-' ? -kBound : kBound;
    exponent = std::clamp(exponent, -kBound, kBound);
  }
  std::size_t dot = mantissa.find('.');
  std::size_t digits_after = dot == std::string_view::npos ? 0 : mantissa.size() - dot - 1;
  long decimals = static_cast<long>(std::min<std::size_t>(digits_after, kBound));
  long power = exponent - decimals;
  if (power < -300) power = -300;
  if (power > 300) power = 300;
  return std::pow(10.0, static_cast<double>(power));
}

namespace {

// Decodes one UTF-8 sequence at s[i]; false when it is not a valid, shortest-form encoding of
// a Unicode scalar value.
bool DecodeUtf8(std::string_view s, std::size_t& i, char32_t& out) {
  auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char b0 = byte(i);
  if (b0 < 0x80) {
    out = b0;
    ++i;
    return true;
  }
  int extra = 0;
  char32_t cp = 0, min = 0;
  if ((b0 & 0xE0) == 0xC0) {
    // `min` is the smallest code point that needs this length. The bytes C0 80 decode to 0, which
    // is below 0x80, and are refused as an overlong form.
    extra = 1, cp = b0 & 0x1F, min = 0x80;
  } else if ((b0 & 0xF0) == 0xE0) {
    extra = 2, cp = b0 & 0x0F, min = 0x800;
  } else if ((b0 & 0xF8) == 0xF0) {
    extra = 3, cp = b0 & 0x07, min = 0x10000;
  } else {
    return false;
  }
  // The last continuation byte sits at i + extra and must exist before the loop reads it.
  if (i + extra >= s.size()) return false;
  for (int k = 1; k <= extra; ++k) {
    unsigned char b = byte(i + k);
    if ((b & 0xC0) != 0x80) return false;
    cp = (cp << 6) | (b & 0x3F);
  }
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
  out = cp;
  // The index moves only on success; a failed call leaves it and `out` as they were.
  i += extra + 1;
  return true;
}

}  // namespace

std::wstring Widen(std::string_view bytes) {
  std::wstring out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  while (i < bytes.size()) {
    char32_t cp = 0;
    if (!DecodeUtf8(bytes, i, cp)) {
      // One bad sequence changes the reading of the whole text: what was decoded so far is dropped
      // and all bytes are taken singly, so the two encodings never mix. "caf" followed by byte E9
      // becomes four characters, the last U+00E9.
      out.clear();
      for (char c : bytes) out.push_back(static_cast<wchar_t>(static_cast<unsigned char>(c)));
      return out;
    }
    out.push_back(static_cast<wchar_t>(cp));
  }
  return out;
}

std::string Narrow(std::wstring_view textw) {
  std::string out;
  for (wchar_t wc : textw) {
    auto cp = static_cast<std::uint32_t>(wc);
    // Surrogates are replaced as well, since UTF-8 has no valid form for them.
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) cp = 0xFFFD;
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // U+20AC is split into 4, 6 and 6 bits and becomes E2 82 AC.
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

std::string Quote(std::string_view s) {
  constexpr std::size_t kMax = 40;
  std::string out = "\"";
  for (std::size_t i = 0; i < s.size() && i < kMax; ++i) {
    auto c = static_cast<unsigned char>(s[i]);
    out.push_back(c < 0x20 || c == 0x7F ? '?' : static_cast<char>(c));
  }
  // The dots go inside the closing quote, so the result is at most 45 bytes long.
  if (s.size() > kMax) out += "...";
  out += "\"";
  return out;
}

std::string FormatNumber(double v) {
  char buf[32];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  return r.ec == std::errc() ? std::string(buf, r.ptr) : std::string("?");
}

}  // namespace quellmar::import::text
