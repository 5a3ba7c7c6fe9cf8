/*
 * Keeps one selected palette in mutex-guarded shared state and derives default trace colours from
 * it. Selecting copies one of three constant descriptions into that state; readers copy the
 * description out under the lock and work on their copy. The copies point into constant tables
 * that live as long as the module, so a later selection does not invalidate them.
 */
#include "tracedraw/palette.h"

#include <mutex>

#include <windows.h>

namespace KymarDraw {

namespace {

// Table A: the 12- and 20-colour palettes use its first entries.
constexpr owl::TColor kTableA[] = {
    {255, 0, 0},   {0, 0, 255},   {0, 128, 0},   {255, 0, 255},   {0, 0, 128},    {128, 0, 0},   {128, 128, 0},
    {128, 0, 128}, {0, 128, 128}, {0, 0, 0},     {0, 255, 0},     {0, 255, 255},  {255, 128, 0}, {255, 0, 128},
    {128, 0, 255}, {128, 64, 0},  {0, 128, 192}, {224, 160, 0},   {0, 128, 255},  {128, 128, 192}, {255, 255, 0},
};
// Table B: the 37-colour palette.
constexpr owl::TColor kTableB[] = {
    {213, 0, 0},     {234, 88, 0},    {170, 128, 0},   {168, 191, 0},   {85, 170, 0},    {14, 106, 0},
    {0, 128, 32},    {0, 170, 106},   {0, 170, 170},   {0, 147, 234},   {0, 64, 255},    {19, 0, 149},
    {106, 0, 213},   {168, 0, 191},   {213, 0, 159},   {234, 0, 88},    {106, 106, 106}, {0, 0, 0},
    {234, 85, 255},  {255, 106, 218}, {255, 128, 175}, {255, 106, 106}, {255, 163, 106}, {255, 213, 85},
    {237, 255, 106}, {170, 255, 85},  {69, 255, 43},   {64, 255, 112},  {85, 255, 191},  {64, 255, 255},
    {106, 200, 255}, {106, 143, 255}, {125, 106, 255}, {181, 106, 255}, {181, 181, 181}, {138, 138, 138},
    {85, 85, 85},
};
static_assert(std::size(kTableB) == 37);
static_assert(std::size(kTableA) >= 20);

// The order of the default trace colours: identity for table A, order B for table B.
constexpr int kIdentityOrder[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19};
// A permutation of 0 to 17, so trace colours stay out of the second range that starts at entry 18.
// Channel 1, for example, takes entry 10, {0, 64, 255}.
constexpr int kOrderB[] = {0, 10, 5, 14, 11, 7, 2, 12, 6, 1, 9, 4, 15, 13, 8, 16, 3, 17};

constexpr TracePaletteInfo kLowDepth{kTableA, 12, 0, 12, kIdentityOrder, 12, 0};
constexpr TracePaletteInfo kExtended{kTableA, 20, 0, 20, kIdentityOrder, 20, 0};
constexpr TracePaletteInfo kDefault{kTableB, 37, 18, 19, kOrderB, 18, 0};

struct PaletteState {
  std::mutex mutex;
  bool selected = false;
  bool flag = false;  // the request flag recorded with the last selection
  TracePaletteInfo palette;
};

PaletteState& State() {
  // Constant initialisation makes the state usable even from another file's static initialiser.
  static constinit PaletteState state;
  return state;
}

}  // namespace

void SelectTraceColorPaletteForDepth(bool extended, int bitsPerPixel) {
  PaletteState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  // Only the flag is compared, not the depth. After an 8-bit selection the flag is true, so a
  // request with true returns here while one with false selects again.
  if (s.selected && s.flag == extended) return;
  if (bitsPerPixel <= 8) {
    s.palette = kLowDepth;
    s.flag = true;
  } else {
    s.palette = extended ? kExtended : kDefault;
    s.flag = extended;
  }
  s.selected = true;
}

void SelectTraceColorPalette(bool extended) {
  {
    PaletteState& s = State();
    std::lock_guard<std::mutex> lock(s.mutex);
    // Spares the screen query when nothing would change. The lock ends with this block because
    // SelectTraceColorPaletteForDepth takes the same non-recursive mutex, and it repeats the test
    // there.
    if (s.selected && s.flag == extended) return;
  }
  // Stands when no screen device context is available, which leads to a palette for deeper
  // screens.
  int bits = 24;
  if (HDC screen = GetDC(nullptr)) {
    bits = GetDeviceCaps(screen, BITSPIXEL);
    ReleaseDC(nullptr, screen);
  }
  SelectTraceColorPaletteForDepth(extended, bits);
}

bool TracePaletteSelected() {
  PaletteState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.selected;
}

TracePaletteInfo CurrentTracePalette() {
  PaletteState& s = State();
  std::lock_guard<std::mutex> lock(s.mutex);
  return s.palette;
}

owl::TColor DefaultTraceColor(int channel) {
  TracePaletteInfo p = CurrentTracePalette();
  // Also keeps the modulo below from dividing by zero.
  if (p.traceCount <= 0) return owl::TColor(0, 0, 0);
  int c = p.traceCount;
  // The remainder takes the sign of channel, so c is added back: with c = 18, channel -1 gives 17
  // and channel 18 gives 0.
  int n = ((channel % c) + c) % c;
  int i = p.order[n + p.traceBase];
  return p.colors[(i % c) + p.traceBase];
}

}  // namespace KymarDraw
