#pragma once
// The process-wide default trace colour palette. Its selection depends on the screen's colour
// depth: a screen of 8 bits per pixel or fewer gets a 12-colour palette; a deeper screen gets a
// 37-colour palette (18 trace colours and a second range of 19 from entry 18) or, on request,
// a 20-colour palette. The module selects it with the request flag false when it loads; the
// host's trace display settings select it again and take colours from its second range.
#include <owl/color.h>

namespace KymarDraw {

// What the palette holds: the colours, their number, the second range, and the order and count
// of the default trace colours.
struct TracePaletteInfo {
  const owl::TColor* colors = nullptr;
  int size = 0;
  int secondStart = 0;
  int secondSize = 0;
  const int* order = nullptr;
  int traceCount = 0;
  int traceBase = 0;
};

// Selects the palette for the screen's colour depth (a screen device context's BITSPIXEL) when
// none has been selected yet or when `extended` differs from the flag recorded with the last
// selection; otherwise nothing changes. After a selection for 8 bits per pixel or fewer the
// recorded flag is true, whatever was asked.
void SelectTraceColorPalette(bool extended);
// The same for a given colour depth (the screen's, or a test's).
void SelectTraceColorPaletteForDepth(bool extended, int bitsPerPixel);

// True once a palette has been selected.
bool TracePaletteSelected();
// The palette selected now (empty before the first selection).
TracePaletteInfo CurrentTracePalette();
// The default trace colour of channel n: with c the trace count and b the trace base,
// colour = colors[(order[(n mod c) + b] mod c) + b]. Black before the first selection.
owl::TColor DefaultTraceColor(int channel);

}  // namespace KymarDraw
