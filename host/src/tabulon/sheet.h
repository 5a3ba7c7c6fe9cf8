#pragma once
// The Tabulon's cells without COM: a sparse grid of texts (some also numbers), its used range,
// its stream form in the document file and its CSV/TSV text.
#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quellmar/export.h"

namespace quellmar::tabulon {

constexpr int32_t kRows = 0x100000;
constexpr int32_t kColumns = 0x4000;

struct Cell {
  std::wstring text;
  bool number = false;  // the text reads as a number and was written as a value
  double value = 0;
};

struct Range {
  bool empty = true;
  int32_t firstRow = 0, firstColumn = 0, lastRow = -1, lastColumn = -1;
};

class QMAPI Sheet {
 public:
  static bool InSheet(int32_t row, int32_t column) {
    return row >= 0 && row < kRows && column >= 0 && column < kColumns;
  }
  // Writes a cell (an empty text empties it); false outside the sheet.
  bool Set(int32_t row, int32_t column, std::wstring text, bool asValue);
  // The cell, or null when it is empty.
  const Cell* Get(int32_t row, int32_t column) const;
  Range UsedRange() const;
  size_t size() const { return cells_.size(); }
  void Clear() { cells_.clear(); }
  const std::map<std::pair<int32_t, int32_t>, Cell>& cells() const { return cells_; }

 private:
  std::map<std::pair<int32_t, int32_t>, Cell> cells_;  // by (row, column)
};

// The whole text as a number in classic notation (leading and trailing blanks allowed).
QMAPI bool ParseNumber(const std::wstring& text, double* value);

// The stream form: "TBLN", version 1, the cell count, then per cell in (row, column) order the
// row, the column, the kind (0 text, 1 number) and the UTF-8 text with its byte count; all
// integers 32-bit little-endian. Decoding refuses anything else with a reason (and leaves *out
// alone); what it accepts encodes to the same bytes.
QMAPI std::vector<uint8_t> EncodeSheet(const Sheet& sheet);
QMAPI bool DecodeSheet(const uint8_t* data, size_t size, Sheet* out, std::string* error);

// The cells from row 0 and column 0 to the used range's last row and column as delimited text
// in UTF-8: `separator` between fields, CR LF after each row; a field with the separator, a
// quote or a line break is quoted, its quotes doubled.
QMAPI std::string DelimitedText(const Sheet& sheet, wchar_t separator);
// Writes DelimitedText to `path` all or nothing: a temporary file beside it, renamed into
// place when complete. False with *error when the file cannot be written.
QMAPI bool SaveDelimited(const Sheet& sheet, const std::string& path, wchar_t separator, std::string* error);
// Writes `text` to `path` in the same way.
QMAPI bool SaveText(const std::string& text, const std::string& path, std::string* error);

// UTF-8 of a text (code points above 0x10FFFF and surrogates become U+FFFD), and back
// (false for bytes that are not strict UTF-8).
QMAPI std::string ToUtf8(const std::wstring& text);
QMAPI bool FromUtf8(const char* data, size_t size, std::wstring* out);

}  // namespace quellmar::tabulon
