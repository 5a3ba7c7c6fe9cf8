#pragma once
// The axis scale without windows: the tick steps over a visible window, the ticks' pixel
// offsets along a band, their labels with an SI prefix for the units, and the transform.
#include <string>
#include <vector>

#include "quellmar/axis.h"
#include "quellmar/export.h"

namespace quellmar::axis {

struct Tick {
  double value;   // displayed value
  double offset;  // pixels from the band's left (horizontal) or top (vertical) edge
  bool major;
  std::wstring label;  // major ticks only, in the prefixed unit
};

struct TickLayout {
  double step = 0;        // value step between major ticks (0: no ticks)
  int minorDivisions = 0; // minor intervals per major step
  double pixelStep = 0;   // pixels between major ticks
  int prefixExponent = 0; // the labels are value / 10^prefixExponent
  std::wstring units;     // the units text with its SI prefix
  std::vector<Tick> ticks;  // in band order (growing offset)
};

// The major step for `span` over `length` pixels when major ticks are at least `minSpacing`
// pixels apart: the least of 1, 2, 5 times a power of ten that keeps that distance; 0 for an
// empty or non-finite span or band.
QMAPI double ChooseStep(double span, double length, double minSpacing);

// The ticks of the window [lower, upper] along a band `length` pixels long. A vertical band
// has upper at offset 0; a horizontal one has lower there. Labels take an SI prefix when
// `units` are SI units (SplitSiUnits) and the largest value shown is below 1 or at least 1000;
// the prefix replaces the one the units carry.
QMAPI TickLayout LayOutTicks(double upper, double lower, double length, bool horizontal, double minSpacing,
                             const std::wstring& units);

// A label's stretch along a band, from `low` to `high` pixels, for the major tick `index`
// steps from zero (its value over the step).
struct LabelSpan {
  long long index;
  double low, high;
};

// Which labels a band has room for: the least stride of 1 (every label), 2, 5, 10, 20, 50, ...
// such that the labels whose index is a multiple of it lie at least `gap` pixels apart. The
// labelled values then keep an even step and include zero when it is shown. `spans` are in band
// order. (When no index is a multiple of the stride, the label in the middle is the one kept;
// see KeptLabels.)
QMAPI long long LabelStride(const std::vector<LabelSpan>& spans, double gap);
// The positions in `spans` of the labels kept with `stride`: those whose index is a multiple
// of it, less an end one that, shifted inside the band, comes closer than `gap` to its neighbour.
QMAPI std::vector<size_t> KeptLabels(const std::vector<LabelSpan>& spans, long long stride, double gap);

// The exponent of an SI prefix letter (a f p n u µ m k M G T P E; 0 for any other character).
QMAPI int PrefixExponent(wchar_t c);
// Whether `units` are SI units that take a prefix: a known symbol (V, A, W, Hz, Pa, s, g, ...),
// alone or after one prefix letter; then the prefix's exponent (0: none) and the symbol.
QMAPI bool SplitSiUnits(const std::wstring& units, int* exponent, std::wstring* symbol);

// A value in a label: `decimals` places, no "-0".
QMAPI std::wstring FormatLabel(double value, int decimals);
// The SI prefix character of 10^exponent (exponent a multiple of 3 in [-18, 18]; 0: none).
QMAPI const wchar_t* PrefixText(int exponent);

// The transform of base values: edge + (v + Offset) * Scale, for the window [lower, upper] in
// displayed units, the unit conversion (displayed = v * c.Scale + c.Offset) and the band length.
QMAPI ZELTransformPair MakeTransform(double upper, double lower, double length, bool horizontal,
                                     ZELTransformPair conversion);

}  // namespace quellmar::axis
