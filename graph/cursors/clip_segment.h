#pragma once
// Cohen-Sutherland clipping of a segment to a pixel rectangle, as the plotters use it.
#include <windows.h>

namespace MGraph1 {

// segment: x1, y1, x2, y2. Outcodes 8 (x < left), 4 (x >= right), 2 (y < top), 1 (y >= bottom).
// An end outside moves to x = left, x = right - 1, y = top or y = bottom - 1 (in that
// priority), the other coordinate interpolated. False when the segment lies wholly outside
// (both ends share an outcode bit); otherwise true with the clipped ends written back.
bool ClipSegment(float segment[4], const RECT& rect);

}  // namespace MGraph1
