#pragma once
// Hue/saturation/value colour arithmetic and the lighten/darken operation the toolkit and the
// trace drawing (graticule colours) use.
#include <cstdint>

#include <owl/color.h>

// A colour in hue/saturation/value form. The components are the colour's bytes divided by 256
// (not 255), so they run from 0 to 255/256.
struct HsvColor {
  // From a framework colour (red in the low byte), with UpdateHsv.
  explicit HsvColor(const owl::TColor& colour);

  // h, s and v from r, g and b.
  void UpdateHsv();
  // r, g and b from h, s and v.
  void UpdateRgb();

  double r;
  double g;
  double b;
  uint32_t top;  // the colour value's top byte, in place; carried, never used
  double h;      // degrees, 0 up to 360; -1 when v is 0
  double s;      // 0 to 1
  double v;      // the largest of r, g and b
};

// Lightens the colour for a positive amount, darkens it for a negative one (the saturation moves
// first, what is left of the amount moves the value toward 1 or 0). An amount outside -1 to 1
// counts as +1. The result's components are truncated from x 255, so a component of 255 comes
// back as 254; the top byte is not carried. Stores the result in `out` and returns it.
owl::TColor& ShadeColor(owl::TColor& out, const owl::TColor& in, double amount);
inline owl::TColor ShadeColor(const owl::TColor& in, double amount) {
  owl::TColor out;
  ShadeColor(out, in, amount);
  return out;
}
