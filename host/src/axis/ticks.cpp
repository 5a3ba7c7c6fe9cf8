#include "axis/ticks.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace quellmar::axis {

double ChooseStep(double span, double length, double minSpacing) {
  if (!(span > 0) || !std::isfinite(span) || !(length > 0) || !std::isfinite(length)) return 0;
  if (!(minSpacing > 0)) minSpacing = 1;
  const double rough = span * minSpacing / length;
  if (!(rough > 0) || !std::isfinite(rough)) return 0;
  double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (int round = 0; round < 2; ++round) {
    for (double m : {1.0, 2.0, 5.0}) {
      // A tiny tolerance keeps a step that lands exactly on the spacing (rounding of pow).
      if (m * power >= rough * (1 - 1e-9)) return m * power;
    }
    power *= 10;
  }
  return 10 * power;
}

const wchar_t* PrefixText(int exponent) {
  switch (exponent) {
    case -18: return L"a";
    case -15: return L"f";
    case -12: return L"p";
    case -9: return L"n";
    case -6: return L"\u00B5";
    case -3: return L"m";
    case 3: return L"k";
    case 6: return L"M";
    case 9: return L"G";
    case 12: return L"T";
    case 15: return L"P";
    case 18: return L"E";
    default: return L"";
  }
}

int PrefixExponent(wchar_t c) {
  switch (c) {
    case L'a': return -18;
    case L'f': return -15;
    case L'p': return -12;
    case L'n': return -9;
    case L'u':
    case L'\u00B5': return -6;
    case L'm': return -3;
    case L'k': return 3;
    case L'M': return 6;
    case L'G': return 9;
    case L'T': return 12;
    case L'P': return 15;
    case L'E': return 18;
    default: return 0;
  }
}

bool SplitSiUnits(const std::wstring& units, int* exponent, std::wstring* symbol) {
  // The SI units (base and derived) a recording's channels carry and that take a prefix. A
  // text that is none of them (mmHg, BPM, %, mmHg/s, cmH2O, min) is taken as it is: read as a
  // prefix letter before other units it would give nonsense (milli-"mHg").
  static const wchar_t* const kSymbols[] = {L"V", L"A", L"W", L"Hz", L"Pa", L"s", L"g", L"N", L"J", L"C", L"F",
                                            L"H", L"S", L"T", L"K", L"L", L"l", L"m", L"mol", L"\u03A9", L"\u2126"};
  auto known = [](const std::wstring& text) {
    for (const wchar_t* symbol : kSymbols)
      if (text == symbol) return true;
    return false;
  };
  if (known(units)) {
    *exponent = 0;
    *symbol = units;
    return true;
  }
  if (units.size() >= 2 && PrefixExponent(units[0]) != 0 && known(units.substr(1))) {
    *exponent = PrefixExponent(units[0]);
    *symbol = units.substr(1);
    return true;
  }
  return false;
}

std::wstring FormatLabel(double value, int decimals) {
  if (decimals < 0) decimals = 0;
  if (decimals > 15) decimals = 15;
  char buf[64];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, value);
  std::string s = buf;
  // "-0", "-0.00": a zero has no sign.
  bool zero = true;
  for (char c : s)
    if (c >= '1' && c <= '9') zero = false;
  if (zero && !s.empty() && s[0] == '-') s.erase(0, 1);
  return std::wstring(s.begin(), s.end());
}

TickLayout LayOutTicks(double upper, double lower, double length, bool horizontal, double minSpacing,
                       const std::wstring& units) {
  TickLayout out;
  out.units = units;
  if (upper < lower) std::swap(upper, lower);
  const double span = upper - lower;
  const double step = ChooseStep(span, length, minSpacing);
  if (step == 0) return out;
  // Too many ticks for the band (a window far from zero with a tiny span): none.
  const double first = std::ceil(lower / step - 1e-9);
  const double last = std::floor(upper / step + 1e-9);
  if (!std::isfinite(first) || !std::isfinite(last) || last - first > length + 1) return out;

  const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
  const int divisions = (mantissa > 1.5 && mantissa < 2.5) ? 4 : 5;
  out.step = step;
  out.minorDivisions = divisions;
  out.pixelStep = step / span * length;

  // SI units take the prefix that brings the larger end of the window into [1, 1000), in
  // place of the one they carry (0.002 mV is 2 µV); other units are never prefixed.
  const double maxAbs = std::max(std::fabs(upper), std::fabs(lower));
  int exponent = 0;
  int carried = 0;
  std::wstring symbol;
  if (SplitSiUnits(units, &carried, &symbol) && maxAbs > 0 && std::isfinite(maxAbs)) {
    exponent = static_cast<int>(std::floor(std::log10(maxAbs) / 3 + 1e-9)) * 3;
    exponent = std::clamp(exponent, -18 - carried, 18 - carried);
  }
  out.prefixExponent = exponent;
  if (exponent != 0) out.units = PrefixText(carried + exponent) + symbol;
  const double factor = std::pow(10.0, -exponent);
  const int decimals = static_cast<int>(std::ceil(-std::log10(step * factor) - 1e-9));

  auto offsetOf = [&](double v) { return horizontal ? (v - lower) / span * length : (upper - v) / span * length; };
  const double minor = step / divisions;
  const double firstMinor = std::ceil(lower / minor - 1e-9);
  const double lastMinor = std::floor(upper / minor + 1e-9);
  if (lastMinor - firstMinor > 4 * (length + 1)) return out;
  for (double k = firstMinor; k <= lastMinor; k += 1) {
    const double v = k * minor;
    const long long ki = static_cast<long long>(k);
    const bool major = ki % divisions == 0;
    Tick t{std::fabs(v) < minor * 1e-9 ? 0.0 : v, offsetOf(v), major, {}};
    if (major) t.label = FormatLabel(t.value * factor, decimals);
    out.ticks.push_back(std::move(t));
  }
  if (!horizontal) std::reverse(out.ticks.begin(), out.ticks.end());
  return out;
}

namespace {

bool Apart(const LabelSpan& a, const LabelSpan& b, double gap) {
  return b.low >= a.high + gap || a.low >= b.high + gap;
}

}  // namespace

std::vector<size_t> KeptLabels(const std::vector<LabelSpan>& spans, long long stride, double gap) {
  std::vector<size_t> kept;
  if (stride < 1) stride = 1;
  for (size_t i = 0; i < spans.size(); ++i)
    if (spans[i].index % stride == 0) kept.push_back(i);
  if (kept.empty() && !spans.empty()) kept.push_back(spans.size() / 2);
  // A label at an end of the band is shifted inside it and may then meet its neighbour: that
  // end label goes, the step of the others stays.
  if (kept.size() >= 3 && !Apart(spans[kept[0]], spans[kept[1]], gap)) kept.erase(kept.begin());
  if (kept.size() >= 3 && !Apart(spans[kept[kept.size() - 2]], spans[kept.back()], gap)) kept.pop_back();
  return kept;
}

long long LabelStride(const std::vector<LabelSpan>& spans, double gap) {
  long long stride = 1;
  for (int round = 0; round < 19; ++round) {
    for (long long m : {1, 2, 5}) {
      const long long k = m * stride;
      const std::vector<size_t> kept = KeptLabels(spans, k, gap);
      bool clear = true;
      for (size_t i = 1; i < kept.size() && clear; ++i) clear = Apart(spans[kept[i - 1]], spans[kept[i]], gap);
      if (clear) return k;
    }
    stride *= 10;
  }
  return stride;
}

ZELTransformPair MakeTransform(double upper, double lower, double length, bool horizontal,
                               ZELTransformPair conversion) {
  if (upper < lower) std::swap(upper, lower);
  const double span = upper - lower;
  double c = conversion.Scale;
  if (c == 0 || !std::isfinite(c)) c = 1;
  if (!(span > 0) || !(length > 0)) return {0, 0};
  // pixel = (v * c + c0 - start) * px, start the window's value at the edge.
  const double px = horizontal ? length / span : -length / span;
  const double start = horizontal ? lower : upper;
  return {px * c, (conversion.Offset - start) / c};
}

}  // namespace quellmar::axis
