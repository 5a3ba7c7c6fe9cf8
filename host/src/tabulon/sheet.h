#pragma once
// The Tabulon's cells without COM: a sparse grid of texts (some also numbers), its used range,
// its stream form in the document file and its CSV/TSV text. The cells are kept by row, each row's
// cells by column with their texts in one pool per row (no node or string per cell).
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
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

class Sheet;
QMAPI std::vector<uint8_t> EncodeSheet(const Sheet& sheet);
QMAPI std::string DelimitedText(const Sheet& sheet, wchar_t separator);

class QMAPI Sheet {
 public:
  static bool InSheet(int32_t row, int32_t column) {
    return row >= 0 && row < kRows && column >= 0 && column < kColumns;
  }
  // Writes a cell (an empty text empties it); false outside the sheet.
  bool Set(int32_t row, int32_t column, std::wstring text, bool asValue);
  // A copy of the cell, or nothing when it is empty.
  std::optional<Cell> Get(int32_t row, int32_t column) const;
  bool Has(int32_t row, int32_t column) const { return Find(row, column) != nullptr; }
  Range UsedRange() const;
  size_t size() const { return size_; }
  void Clear() {
    rows_.clear();
    size_ = 0;
  }
  // Calls visit(row, column, cell) for every cell in (row, column) order until it returns false.
  template <class Visit>
  void ForEach(Visit visit) const {
    for (const Row& r : rows_)
      for (const Entry& e : r.entries)
        if (!visit(r.index, e.column, CellOf(r, e))) return;
  }

 private:
  // A cell in its row: the text in the row's pool, one byte a character when every character is
  // ASCII (most cells: numbers and names), else the wide characters' bytes.
  struct Entry {
    int32_t column = 0;
    uint32_t offset = 0;  // in the row's pool
    uint32_t length = 0;  // characters
    bool number = false;
    bool wide = false;
    double value = 0;
  };
  struct Row {
    int32_t index = 0;
    std::vector<Entry> entries;  // by column
    std::string pool;
    size_t unused = 0;  // pool bytes of texts written over or emptied
  };
  friend std::vector<uint8_t> EncodeSheet(const Sheet& sheet);
  friend std::string DelimitedText(const Sheet& sheet, wchar_t separator);

  static std::wstring TextOf(const Row& r, const Entry& e);
  static Cell CellOf(const Row& r, const Entry& e) { return Cell{TextOf(r, e), e.number, e.value}; }
  static void Store(Row& r, Entry& e, const std::wstring& text);
  const Entry* Find(int32_t row, int32_t column, const Row** in = nullptr) const;

  std::vector<Row> rows_;  // the rows with cells, by index
  size_t size_ = 0;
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
