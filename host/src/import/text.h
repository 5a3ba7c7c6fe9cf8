#pragma once
// Machine text of imported files: lines, fields and numbers, always read the same way whatever
// locale the process runs under (std::from_chars, never iostreams or the C locale).
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quellmar::import::text {

// One line of a file: its text without the line end, and its number (from 1).
struct Line {
  std::string_view text;
  std::size_t number = 0;
};

// Splits at '\n'; a '\r' before it is dropped. A final line without '\n' counts; an empty
// text after the last '\n' does not. A leading UTF-8 byte order mark is skipped.
std::vector<Line> SplitLines(std::string_view text);

// Blanks are spaces and tabs.
inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
std::string_view Trim(std::string_view s);

// Whitespace-separated fields of a line, each with its offset in the line.
struct Field {
  std::string_view text;
  std::size_t offset = 0;
};
std::vector<Field> SplitFields(std::string_view line);

// The whole of s as a number, or nothing: an optional sign ('+' or '-') and digits for
// integers; decimal or exponent notation for reals (no hex, no "inf"/"nan", finite only).
std::optional<std::int64_t> ParseInt(std::string_view s);
std::optional<std::uint64_t> ParseUnsigned(std::string_view s);
std::optional<double> ParseReal(std::string_view s);

// The value of the last printed digit of a real number text ("0.002" -> 0.001, "12" -> 1,
// "1.5e-3" -> 1e-4): how precisely the text gives its value.
double LastDigitValue(std::string_view s);

// Bytes as WCHAR text: UTF-8 when the bytes are valid UTF-8, else one character per byte
// (ISO 8859-1).
std::wstring Widen(std::string_view bytes);
// WCHAR text as UTF-8 for messages (characters outside Unicode become U+FFFD).
std::string Narrow(std::wstring_view text);

// A short quotation of outside text for an error message: at most 40 bytes, control bytes
// shown as '?'.
std::string Quote(std::string_view s);

// A number in its shortest form that reads back the same (classic, no locale).
std::string FormatNumber(double v);

}  // namespace quellmar::import::text
