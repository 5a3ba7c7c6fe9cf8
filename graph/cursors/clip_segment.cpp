#include "graph/cursors/clip_segment.h"

namespace MGraph1 {

namespace {
int OutCode(float x, float y, const RECT& r) {
  int code = 0;
  if (x < static_cast<float>(r.left)) code |= 8;
  else if (x >= static_cast<float>(r.right)) code |= 4;
  if (y < static_cast<float>(r.top)) code |= 2;
  else if (y >= static_cast<float>(r.bottom)) code |= 1;
  return code;
}
}  // namespace

bool ClipSegment(float segment[4], const RECT& rect) {
  float& x1 = segment[0];
  float& y1 = segment[1];
  float& x2 = segment[2];
  float& y2 = segment[3];
  int c1 = OutCode(x1, y1, rect);
  int c2 = OutCode(x2, y2, rect);
  // Each round moves one end onto an edge line; an end leaves a code bit for good once it is
  // on that line, so at most four rounds per end are needed. The bound guards against
  // rounding that would put a moved end back outside.
  for (int round = 0; (c1 | c2) != 0; ++round) {
    if ((c1 & c2) != 0 || round >= 8) return false;
    const bool first = c1 != 0;
    const int code = first ? c1 : c2;
    float x = 0, y = 0;
    const float dx = x2 - x1, dy = y2 - y1;
    if (code & 8) {
      x = static_cast<float>(rect.left);
      y = y1 + dy * (x - x1) / dx;
    } else if (code & 4) {
      x = static_cast<float>(rect.right - 1);
      y = y1 + dy * (x - x1) / dx;
    } else if (code & 2) {
      y = static_cast<float>(rect.top);
      x = x1 + dx * (y - y1) / dy;
    } else {
      y = static_cast<float>(rect.bottom - 1);
      x = x1 + dx * (y - y1) / dy;
    }
    if (first) {
      x1 = x;
      y1 = y;
      c1 = OutCode(x1, y1, rect);
    } else {
      x2 = x;
      y2 = y;
      c2 = OutCode(x2, y2, rect);
    }
  }
  return true;
}

}  // namespace MGraph1
