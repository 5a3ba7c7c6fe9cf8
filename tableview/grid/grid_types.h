#pragma once
// Positions of the grid: GridIndex (a number with its origin), GridCell, GridRange, and the
// row-position cursors through which painting walks the rows of a column.
//
// The grid's origins are 1 for rows and columns: row number 0 is the column-header row, column
// number 0 the row-header column. The zero-based index of a position is number - origin; a
// position is valid when number and origin are both >= 0.
#include <cstdint>

namespace TVF_Grid {

struct GridIndex {
  int32_t number = -1;
  int32_t origin = -1;

  constexpr bool IsValid() const noexcept { return number >= 0 && origin >= 0; }
  constexpr int32_t Index() const noexcept { return number - origin; }
  // Both invalid, or both valid with equal numbers (origins are not compared).
  constexpr bool Same(const GridIndex& other) const noexcept {
    if (!IsValid() || !other.IsValid()) return IsValid() == other.IsValid();
    return number == other.number;
  }
  static constexpr GridIndex FromIndex(int32_t index, int32_t origin) noexcept { return {index + origin, origin}; }
};

struct GridCell {
  GridIndex row;
  GridIndex column;
};

// Rows [rowStart, rowEnd) x columns [columnStart, columnEnd); all -1 when empty.
struct GridRange {
  GridIndex rowStart;
  GridIndex rowEnd;
  GridIndex columnStart;
  GridIndex columnEnd;

  constexpr bool IsValid() const noexcept {
    return rowStart.IsValid() && rowEnd.IsValid() && columnStart.IsValid() && columnEnd.IsValid() &&
           rowStart.number < rowEnd.number && columnStart.number < columnEnd.number;
  }
  constexpr bool IsSingleCell() const noexcept {
    return IsValid() && rowEnd.number - rowStart.number == 1 && columnEnd.number - columnStart.number == 1;
  }
  constexpr bool Equals(const GridRange& o) const noexcept {
    return rowStart.Same(o.rowStart) && rowEnd.Same(o.rowEnd) && columnStart.Same(o.columnStart) &&
           columnEnd.Same(o.columnEnd);
  }
  constexpr bool Contains(int32_t rowNumber, int32_t columnNumber) const noexcept {
    return IsValid() && rowNumber >= rowStart.number && rowNumber < rowEnd.number &&
           columnNumber >= columnStart.number && columnNumber < columnEnd.number;
  }
  // Grows the row span to include a row (nothing on an invalid range).
  constexpr void IncludeRow(const GridIndex& row) noexcept {
    if (!IsValid() || !row.IsValid()) return;
    if (row.number < rowStart.number) rowStart = row;
    if (row.number >= rowEnd.number) rowEnd = {row.number + 1, row.origin};
  }
  // Grows the column span to include a column (nothing on an invalid range).
  constexpr void IncludeColumn(const GridIndex& column) noexcept {
    if (!IsValid() || !column.IsValid()) return;
    if (column.number < columnStart.number) columnStart = column;
    if (column.number >= columnEnd.number) columnEnd = {column.number + 1, column.origin};
  }
  // Grows to include a cell; an invalid range becomes that single cell.
  constexpr void Extend(const GridCell& cell) noexcept {
    if (!cell.row.IsValid() || !cell.column.IsValid()) return;
    if (!IsValid()) {
      *this = Single(cell);
      return;
    }
    IncludeRow(cell.row);
    IncludeColumn(cell.column);
  }
  static constexpr GridRange Empty() noexcept { return {}; }
  static constexpr GridRange Single(const GridCell& cell) noexcept {
    return {cell.row, {cell.row.number + 1, cell.row.origin}, cell.column, {cell.column.number + 1, cell.column.origin}};
  }
};

// A walk over the rows of a column: the current row's top and bottom y in pane coordinates.
class RowPosCursor {
 public:
  virtual ~RowPosCursor();
  virtual void Next() = 0;
  // Moves n rows on; the pixels moved.
  virtual int32_t Advance(int32_t n) = 0;
  virtual bool HasMore() const { return row.number < end.number; }

  int32_t top = 0;
  int32_t bottom = 0;
  GridIndex row;
  GridIndex end;  // exclusive
};

// Rows of one height.
class UniformRowPosCursor final : public RowPosCursor {
 public:
  UniformRowPosCursor(int32_t topY, GridIndex from, GridIndex to, int32_t height) noexcept;
  void Next() override;
  int32_t Advance(int32_t n) override;

  int32_t rowHeight;
};

}  // namespace TVF_Grid
