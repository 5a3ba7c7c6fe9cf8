// Row-position cursors.
#include "tableview/grid/grid_types.h"

namespace TVF_Grid {

// Steps through rows of equal height, each top being the bottom of the row before.
RowPosCursor::~RowPosCursor() = default;

UniformRowPosCursor::UniformRowPosCursor(int32_t topY, GridIndex from, GridIndex to, int32_t height) noexcept
    : rowHeight(height) {
  top = topY;
  bottom = topY + height;
  row = from;
  end = to;
}

void UniformRowPosCursor::Next() {
  top = bottom;
  bottom = top + rowHeight;
  ++row.number;
}

// With height 20, three rows move both edges by 60, and 60 is returned.
int32_t UniformRowPosCursor::Advance(int32_t n) {
  top += n * rowHeight;
  bottom += n * rowHeight;
  row.number += n;
  return n * rowHeight;
}

}  // namespace TVF_Grid
