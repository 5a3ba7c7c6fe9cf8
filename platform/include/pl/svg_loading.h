#pragma once
// The library that renders Direct2D's SVG documents (pl/d2d.h) is loaded at the first SVG
// document, not with the process. PrepareSvgRendering starts that load on a thread of its own,
// so that the first document does not wait for it; the first use waits for a load under way.
// Once per process; nothing on a single processor.
#include "pl/export.h"

namespace pl {
PLAPI void PrepareSvgRendering();
}  // namespace pl
