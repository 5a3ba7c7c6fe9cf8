// Hue/saturation/value arithmetic.
#include "ui/colour.h"

#include <algorithm>
#include <cmath>

HsvColor::HsvColor(const owl::TColor& colour) {
  COLORREF value = colour.GetValue();
  r = GetRValue(value) / 256.0;
  g = GetGValue(value) / 256.0;
  b = GetBValue(value) / 256.0;
  top = value & 0xFF000000u;
  h = s = v = 0;
  UpdateHsv();
}

void HsvColor::UpdateHsv() {
  v = std::max({r, g, b});
  double low = std::min({r, g, b});
  // Black is handled before the division by v. Its zero saturation later sends UpdateRgb down the
  // grey branch, so the -1 hue is not used there.
  if (v == 0) {
    s = 0;
    h = -1;
    return;
  }
  double d = v - low;
  s = d / v;
  // Comparing doubles for equality works here because v is an exact copy of one component.
  if (d == 0)
    h = 0;
  else if (r == v)
    h = 60 * (g - b) / d;
  else if (g == v)
    h = 60 * ((b - r) / d + 2);
  else
    h = 60 * ((r - g) / d + 4);
  // With r 0.5, g 0 and b 0.25, the red case gives 60 * -0.25 / 0.5 = -30, which becomes 330.
  if (h < 0) h += 360;
}

void HsvColor::UpdateRgb() {
  if (s == 0) {
    r = g = b = v;
    return;
  }
  // The whole part of h / 60 picks the sector, the rest blends within it. Hue 30 with s 1 and v
  // 0.5 gives i 0, f 0.5, and r 0.5, g 0.25, b 0.
  double e = h / 60;
  double i = std::floor(e);
  double f = e - i;
  double p = v * (1 - s), q = v * (1 - s * f), t = v * (1 - s * (1 - f));
  // Compared as a double: a hue of -1 (black) or beyond 360 falls to the last case.
  if (i == 0) r = v, g = t, b = p;
  else if (i == 1) r = q, g = v, b = p;
  else if (i == 2) r = p, g = v, b = t;
  else if (i == 3) r = p, g = q, b = v;
  else if (i == 4) r = t, g = p, b = v;
  else r = v, g = p, b = q;
}

owl::TColor& ShadeColor(owl::TColor& out, const owl::TColor& in, double amount) {
  HsvColor hsv(in);
  if (amount < -1 || amount > 1) amount = 1;
  double saturation = std::clamp(hsv.s - amount, 0.0, 1.0);
  double k = amount + (hsv.s - saturation);
  if (std::fabs(k) > 0.01) {
    double value = k > 0 ? hsv.v + k * (1 - hsv.v) : hsv.v + k * hsv.v;
    hsv.v = std::clamp(value, 0.0, 1.0);
  }
  hsv.s = saturation;
  hsv.UpdateRgb();
  out = owl::TColor(static_cast<int>(hsv.r * 255), static_cast<int>(hsv.g * 255), static_cast<int>(hsv.b * 255));
  return out;
}
