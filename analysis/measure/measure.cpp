// The measurements of one averaged cycle.
#include "analysis/measure/measure.h"

#include <algorithm>
#include <cmath>

#include "analysis/measure/no_value.h"
#include "analysis/measure/sample_scan.h"
#include "analysis/tau/tau_fit.h"

namespace BPEnums {

namespace {

int Clamp(int i, int n) { return std::clamp(i, 0, std::max(n - 1, 0)); }

// position + fraction of a stored triple, in double.
double TimeOf(std::int32_t pos, float frac) { return static_cast<double>(pos) + static_cast<double>(frac); }

// Output position x as (trunc(x + 0.5), x - that).
void PlaceEvent(BPAnalysisResult& r, double x) {
  double rounded = std::trunc(x + 0.5);
  r.position = static_cast<std::int32_t>(rounded);
  r.fraction = static_cast<float>(x - static_cast<double>(r.position));
}

// Calls step(j, s[j + 1] - s[j - 1]) (in double) for j from `from` to `to` - 1 in order, but
// passes over eight j at a time for which `misses` holds in every lane: misses(d, b) gets the
// differences taken in float and the step's best difference rounded to float, and is to hold
// only where the step's comparison of the double difference with its best cannot hold. Rounding
// to float keeps the order (a <= b gives float(a) <= float(b)), so "float(d) > float(best)"
// rules out "d < best" and "float(d) < float(best)" rules out "d > best"; a NaN never misses.
template <class Step, class Misses>
void ScanDifferences(const float* s, int from, int to, const double& best, Step step, Misses misses) {
  using namespace scan;
  int j = from;
  if (to - from >= kShortStretch) {
    while (j + 8 <= to) {
      const F4 b = Splat4(static_cast<float>(best));
      const F4 d0 = Load4(s + j + 1) - Load4(s + j - 1);
      const F4 d1 = Load4(s + j + 5) - Load4(s + j + 3);
      if (!Any(~(misses(d0, b) & misses(d1, b)))) {
        j += 8;
        continue;
      }
      for (const int stop = j + 8; j < stop; ++j) step(j, static_cast<double>(s[j + 1]) - s[j - 1]);
    }
  }
  for (; j < to; ++j) step(j, static_cast<double>(s[j + 1]) - s[j - 1]);
}

}  // namespace

bool BPAnalysisParams::Matches(const BPAnalysisParams& other) const {
  if (arterial != other.arterial || useB != other.useB || ecgMode != other.ecgMode) return false;
  float x = tauFitEnd, y = other.tauFitEnd;
  if (std::fabs(x) < 1e-10f && std::fabs(y) < 1e-10f) return true;
  float scale = std::max(std::fabs(x), std::fabs(y));
  return std::fabs(x - y) / scale < 1e-5f;
}

Refined RefinePeak(const float* s, int n, int i) {
  if (i <= 0 || i >= n - 1) return {static_cast<double>(i), i >= 0 && i < n ? static_cast<double>(s[i]) : 0.0};
  const double y0 = s[i - 1], y1 = s[i], y2 = s[i + 1];
  double d = 0.0;
  if (!((y1 - y2) * (y1 - y0) < 0.0)) {
    double den = 2.0 * y0 - 4.0 * y1 + 2.0 * y2;
    d = den == 0.0 ? 0.0 : (y0 - y2) / den;
  }
  double value = y0 * d * (d - 1.0) / 2.0 - y1 * (d + 1.0) * (d - 1.0) + y2 * d * (d + 1.0) / 2.0;
  return {i + d, value};
}

void StoreTriple(double index, int o, std::int32_t& pos, float& frac) {
  double x = index + o;
  double rounded = std::round(x);  // half away from zero
  pos = static_cast<std::int32_t>(rounded);
  frac = static_cast<float>(x - rounded);
}

void MeasureExtremes(const float* s, int n, int a, double dt, BPAnalysisResult& r) {
  using namespace scan;
  const int o = -a;
  // The largest rise before the alignment point: a running (maximum, minimum before it) pair
  // walked backwards from the alignment point.
  // A new maximum starts a pair of rise 0 (never more than the best, which is 0 or more, or not
  // a number); so only a new minimum can give a larger rise.
  // Eight samples at a time are passed over whole when none of them is a new maximum or a new
  // minimum (most of the cycle before the foot): they change nothing.
  float curMax = s[a], curMin = s[a];
  int bestMaxAt = a, bestMinAt = a, curMaxAt = a, curMinAt = a;
  double bestRise = static_cast<double>(s[a]) - s[a];
  const auto step = [&](int i) {
    const float v = s[i];
    if (v > curMax) {
      curMax = curMin = v;
      curMaxAt = curMinAt = i;
    } else if (v < curMin) {
      curMin = v;
      curMinAt = i;
      const double rise = static_cast<double>(curMax) - curMin;
      if (rise > bestRise) {
        bestRise = rise;
        bestMaxAt = curMaxAt;
        bestMinAt = curMinAt;
      }
    }
  };
  int i = a - 1;
  if (a >= kShortStretch) {
    while (i >= 7) {
      const F4 hi = Splat4(curMax), lo = Splat4(curMin);
      const F4 v0 = Load4(s + i - 3), v1 = Load4(s + i - 7);
      if (!Any((v0 > hi) | (v0 < lo) | (v1 > hi) | (v1 < lo))) {
        i -= 8;
        continue;
      }
      for (const int stop = i - 8; i > stop; --i) step(i);
    }
  }
  for (; i >= 0; --i) step(i);
  Refined peak = RefinePeak(s, n, bestMaxAt);
  StoreTriple(peak.index, o, r.maxPos, r.maxFrac);
  r.maxValue = static_cast<float>(peak.value);
  Refined foot = RefinePeak(s, n, bestMinAt);
  StoreTriple(foot.index, o, r.footPos, r.footFrac);
  r.footValue = static_cast<float>(foot.value);

  // The minimum at or after the alignment point (the first of equal lows).
  int minAt = a;
  if (const int below = FirstMinimumBelow(s, a + 1, n, a < n ? s[a] : 0.0f); below >= 0) minAt = below;
  Refined lowest = RefinePeak(s, n, minAt);
  StoreTriple(lowest.index, o, r.minPos, r.minFrac);
  r.minValue = static_cast<float>(lowest.value);

  // Steepest rise between foot and peak, steepest fall between peak and minimum, as central
  // differences; spans of fewer than three samples have none.
  const int F = Clamp(r.footPos - o, n), P = Clamp(r.maxPos - o, n), M = Clamp(r.minPos - o, n);
  if (P - F < 3) {
    r.maxDpDtPos = r.footPos;
    SetNoValue(r.maxDpDt);
  } else {
    int best = F + 1;
    double bestDiff = static_cast<double>(s[best + 1]) - s[best - 1];
    ScanDifferences(
        s, F + 2, P, bestDiff,
        [&](int j, double diff) {
          if (diff > bestDiff) {
            bestDiff = diff;
            best = j;
          }
        },
        [](F4 d, F4 b) { return d < b; });
    r.maxDpDtPos = best + o;
    r.maxDpDt = static_cast<float>(bestDiff / (2.0 * dt));
  }
  if (M - P < 3) {
    r.minDpDtPos = r.maxPos;
    SetNoValue(r.minDpDt);
  } else {
    int best = P + 1;
    double bestDiff = static_cast<double>(s[best + 1]) - s[best - 1];
    ScanDifferences(
        s, P + 2, M, bestDiff,
        [&](int j, double diff) {
          if (diff < bestDiff) {
            bestDiff = diff;
            best = j;
          }
        },
        [](F4 d, F4 b) { return d > b; });
    r.minDpDtPos = best + o;
    r.minDpDt = static_cast<float>(bestDiff / (2.0 * dt));
  }

  // Contractility: maximum dP/dt over the pressure at that sample; none at zero pressure.
  const double p = s[Clamp(r.maxDpDtPos - o, n)];
  if (IsFiniteBits(r.maxDpDt) && p != 0.0)
    r.contractilityIndex = static_cast<float>(r.maxDpDt / p);
  else
    SetNoValue(r.contractilityIndex);
}

void MeasureMeanPressure(const float* s, int n, int a, double dt, BPAnalysisResult& r) {
  const int o = -a;
  int c, d;
  if (r.arterial) {
    c = r.footPos - o;
    d = r.minPos - o;
  } else {
    c = r.pointPos - o;
    d = r.nextEdpPos - o;
    if (d > n - 1) d = n - 1;
  }
  c = std::clamp(c, 0, n);
  d = std::clamp(d, 0, n);
  double S = 0.0;
  int e = c;
  const bool hasFall = IsFiniteBits(r.minDpDt);
  if (hasFall) e = std::clamp(r.minDpDtPos - o, 0, n);
  // The samples [c, e) are added one at a time, then [e, d); eight at a time where no sum of
  // them rounds.
  const int lo = std::min({c, d, e}), hi = std::max({c, d, e});
  const bool exact = hi - lo >= scan::kShortStretch && scan::SumsAreExact(s, lo, hi);
  if (!hasFall) {
    SetNoValue(r.pressureTimeIndex);
  } else {
    if (exact)
      S = scan::SumExact(s, c, e);
    else
      for (int i = c; i < e; ++i) S += s[i];
    r.pressureTimeIndex = static_cast<float>(S * dt);
  }
  if (exact)
    S += scan::SumExact(s, e, d);
  else
    for (int i = e; i < d; ++i) S += s[i];
  // A mean over an empty span has no value.
  if (d - c > 0)
    r.meanPressure = static_cast<float>(S / (d - c));
  else
    SetNoValue(r.meanPressure);
}

void FindDicroticNotch(const float* s, int n, int a, double dicroticNotch, BPAnalysisResult& r) {
  const int o = -a;
  const int P = Clamp(r.maxPos - o, n), M = Clamp(r.minPos - o, n);
  bool found = false;
  int c = 0;
  if (M - P > 2) {
    const float R = r.maxValue - r.minValue;
    const double L = r.maxValue - 0.2 * R;
    // The fall from the peak down to 80 % of the range.
    int e = P + 1;
    if (s[e] > L)
      while (e < M - 1 && s[e] > L) ++e;
    // The largest rebound above a running minimum.
    double m = s[e];
    int k = e;
    double g = static_cast<double>(s[e + 1]) - s[e];
    c = e;
    for (int i = e + 1; i <= M; ++i) {
      if (s[i] - m > g) {
        g = s[i] - m;
        c = k;
      }
      if (s[i] < m) {
        m = s[i];
        k = i;
      }
    }
    found = g > static_cast<double>(R) * dicroticNotch;
  }
  r.fitOk = found ? 1 : 0;
  if (found) {
    Refined notch = RefinePeak(s, n, c);
    r.pointValue = s[Clamp(static_cast<int>(std::trunc(notch.index)), n)];
    StoreTriple(notch.index, o, r.pointPos, r.pointFrac);
  } else {
    StoreBits(r.pointValue, kNoNotchBits);
    r.pointPos = c + o;
    r.pointFrac = 0.0f;
  }
}

bool FitKneeLines(const float* s, int xa, int xb, double scale, KneeLines& lines) {
  const double ya = s[xa], yb = s[xb];
  const double chord = (yb - ya) / (xb - xa);
  // Line 2 through B, turned up until no sample between A and B lies below it.
  double m2 = chord, b2 = yb - m2 * xb;
  for (int x = xb - 1; x > xa; --x) {
    if (m2 * x + b2 > s[x]) {
      m2 = (yb - s[x]) / (xb - x);
      b2 = yb - m2 * xb;
    }
  }
  // Line 1 through A, turned down under the samples above a lower bound; first over the last
  // three quarters of the span, then over all of it.
  const double limit30 = 0.5235983333333333;
  const int bounds[2] = {static_cast<int>(std::trunc((3.0 * xa + xb) / 4.0)), xa};
  for (int bound : bounds) {
    double m1 = chord, b1 = ya - m1 * xa;
    for (int x = xb - 1; x > bound; --x) {
      if (m1 * x + b1 > s[x]) {
        m1 = (s[x] - ya) / (x - xa);
        b1 = ya - m1 * xa;
      }
    }
    if (std::atan(m2 * scale) - std::atan(m1 * scale) > limit30) {
      lines = {m1, b1, m2, b2};
      return true;
    }
  }
  return false;
}

void FindEdpFromPressure(const float* s, int n, int a, BPAnalysisResult& r) {
  const int o = -a;
  const int F = Clamp(r.footPos - o, n), P = Clamp(r.maxPos - o, n);
  const float H = r.maxValue - r.footValue;
  if (H == 0.0f) {
    r.pointPos = r.footPos;
    r.pointValue = s[F];
    r.pointFrac = 0.0f;
    return;
  }
  // The half-way index: the first index below the peak with a sample under half the rise.
  const double h = (static_cast<double>(s[P]) + s[F]) / 2.0;
  int K = P - 1;
  while (K >= F && s[K] >= h) --K;
  // Samples per unit of pressure that make the foot-to-peak rise a 45-degree line.
  const double k = (TimeOf(r.maxPos, r.maxFrac) - TimeOf(r.footPos, r.footFrac)) / H;

  KneeLines lines;
  bool accepted = false;
  int e = F;
  if (K != F && K != P && K >= 0) accepted = FitKneeLines(s, F, K, k, lines);
  if (accepted) {
    const double t1 = std::atan(lines.m1 * k), t2 = std::atan(lines.m2 * k);
    const double u = 0.4 * (3.141592654 - (t2 - t1)) - t1;
    const double m3 = -std::tan(u) / k;
    const double b3 = lines.b1 + (lines.m1 - m3) * (lines.b2 - lines.b1) / (lines.m1 - lines.m2);
    e = P - 1;
    while (e >= F && m3 * e + b3 < s[e]) --e;
  }
  if (e >= 0 && e + o > TimeOf(r.footPos, r.footFrac)) {
    r.pointPos = e + o;
    r.pointFrac = 0.0f;
    r.pointValue = s[e];
  } else {
    r.pointPos = r.footPos;
    r.pointValue = r.footValue;
    r.pointFrac = r.footFrac;
  }

  // Slope refinement: walk back from the EDP while the slope stays above 90 % of the way from
  // line 1's slope to line 2's and keeps falling.
  const int k0 = r.pointPos - o;
  if (!accepted || k0 <= 0 || k0 >= n - 1) return;
  const double T = 0.9 * lines.m1 + 0.1 * lines.m2;
  auto D = [s](int j) { return (static_cast<double>(s[j + 1]) - s[j - 1]) / 2.0; };
  if (!(D(k0) > T)) return;
  int j = k0;
  double next = D(k0);
  do {
    if (j <= 1 || next < D(j)) break;
    next = D(j);
    --j;
  } while (D(j) > T);
  if (j < k0) {
    r.pointPos = j + o;
    r.pointValue = s[j];
    r.pointFrac = 0.0f;
  }
}

void FindEdpFromEcg(const float* s, int n, int a, const AveragedCycle& cycle, int ecgMode, EcgReader* ecg,
                    BPAnalysisResult& r) {
  const int o = -a;
  auto atFoot = [&r] {
    r.pointPos = r.footPos;
    r.pointFrac = r.footFrac;
    SetNoValue(r.pointValue);
  };
  if (!ecg || cycle.used <= 0) {
    atFoot();
    return;
  }
  const double g = ecgMode == 1 ? 1.0 : -1.0;
  double sum = 0.0;
  std::vector<float> buffer;
  for (int i = 1; i < cycle.recordCount; ++i) {
    if (!cycle.accepted || !cycle.accepted[i]) continue;
    const AlignEntry& before = cycle.records[i - 1];
    std::int32_t v = before.trough;
    if (before.cycleEnd > before.trough) {
      buffer.assign(static_cast<std::size_t>(before.cycleEnd - before.trough), 0.0f);
      if (!ecg->Read(before.trough, before.cycleEnd, buffer)) {
        atFoot();
        return;
      }
      double best = g * buffer[0];
      for (std::size_t k = 1; k < buffer.size(); ++k) {
        if (g * buffer[k] > best) {
          best = g * buffer[k];
          v = before.trough + static_cast<std::int32_t>(k);
        }
      }
    }
    sum += v - cycle.records[i].Time();
  }
  double E = sum / cycle.used;
  if (E > TimeOf(r.maxPos, r.maxFrac)) E = TimeOf(r.footPos, r.footFrac);
  const int f = static_cast<int>(std::trunc(E - 0.5));
  int index = f - o;
  if (index > n - 1) index = n - 1;
  r.pointValue = s[std::max(index, 0)];
  r.pointFrac = 0.0f;
  if (index < 0)
    r.pointPos = o;
  else if (index == f - o)
    r.pointPos = f;
  else
    r.pointPos = n - 1 + o;
}

BPAnalysisResult AnalyzeCycle(const AveragedCycle& cycle, const BPAnalysisParams& params, double dt, EcgReader* ecg) {
  BPAnalysisResult r = BPAnalysisResult::Zero();
  r.arterial = params.arterial ? 1 : 0;
  r.used = cycle.used;
  r.firstCycle = cycle.firstIndexPlusOne - 1;
  r.lastCycle = r.firstCycle + cycle.recordCount - 1;
  if (cycle.recordCount > 0) {
    r.groupStart = cycle.records[0].cycleStart;
    r.groupEnd = cycle.records[cycle.recordCount - 1].cycleEnd;
  }
  // Without a second alignment record the output positions count from the group start.
  r.positionBase = cycle.recordCount >= 2 ? cycle.records[1].position : r.groupStart;
  r.cycleDuration = cycle.averagePeriod;

  const float* s = cycle.samples;
  const int n = cycle.count;
  const int a = cycle.pre;
  if (n < 2 || !s || a < 0 || a >= n) return r;

  MeasureExtremes(s, n, a, dt, r);
  if (r.cycleDuration > 1e-10f)
    r.heartRate = static_cast<float>(60.0 / r.cycleDuration);
  else
    SetNoValue(r.heartRate);

  if (params.arterial) {
    MeasureMeanPressure(s, n, a, dt, r);
    FindDicroticNotch(s, n, a, params.dicroticNotch, r);
    if (r.fitOk) {
      const double notch = TimeOf(r.pointPos, r.pointFrac);
      r.ejectionDuration() = static_cast<float>((notch - TimeOf(r.footPos, r.footFrac)) * dt);
      r.nonEjectionDuration() = static_cast<float>((TimeOf(r.minPos, r.minFrac) - notch) * dt);
      const int from = std::clamp(r.pointPos + a, 0, n), to = std::clamp(r.minPos + a, 0, n);
      if (r.minPos - r.pointPos > 0 && to > from) {
        double sum = 0.0;
        if (to - from >= scan::kShortStretch && scan::SumsAreExact(s, from, to))
          sum = scan::SumExact(s, from, to);
        else
          for (int i = from; i < to; ++i) sum += s[i];
        r.meanDiastolicPressure = static_cast<float>(sum / (r.minPos - r.pointPos));
      } else {
        SetNoValue(r.meanDiastolicPressure);
      }
    } else {
      SetNoValue(r.ejectionDuration());
      SetNoValue(r.nonEjectionDuration());
      SetNoValue(r.meanDiastolicPressure);
    }
    r.timeToPeak() = static_cast<float>((TimeOf(r.maxPos, r.maxFrac) - TimeOf(r.footPos, r.footFrac)) * dt);
  } else {
    if (params.ecgMode != 0)
      FindEdpFromEcg(s, n, a, cycle, params.ecgMode, ecg, r);
    else
      FindEdpFromPressure(s, n, a, r);
    r.nextEdpPos = static_cast<std::int32_t>(std::trunc(r.cycleDuration / dt + 0.5)) + r.pointPos;
    r.reserved = static_cast<float>((static_cast<double>(r.pointValue) - r.footValue) + 1e-20 + r.minValue);
    MeasureMeanPressure(s, n, a, dt, r);
    FitTau(s, n, -a, dt, params.useB != 0, params.tauFitEnd, r);
  }
  return r;
}

void SelectOutput(BPAnalysisResult& r, const BPAnalysisParams& params, double dt) {
  const double base = r.positionBase;
  auto at = [&](std::int32_t pos, float frac) { PlaceEvent(r, base + pos + static_cast<double>(frac)); };
  auto number = [&](float v) { r.value = WidenFloat(v); };
  bool isUsed = false;
  if (r.arterial) {
    switch (params.outParamNum) {
      case 0: number(r.maxValue); at(r.maxPos, r.maxFrac); break;
      case 1: number(r.footValue); at(r.footPos, r.footFrac); break;
      case 2: number(r.meanPressure); break;
      case 3: number(r.maxValue - r.footValue); break;
      case 4: number(r.heartRate); break;
      case 5: number(r.ejectionDuration()); break;
      case 6: number(r.nonEjectionDuration()); break;
      case 7: number(r.timeToPeak()); break;
      case 8: number(r.cycleDuration); break;
      case 9: number(r.pointValue); at(r.pointPos, r.pointFrac); break;
      case 10: number(r.meanDiastolicPressure); break;
      case 11: number(static_cast<float>(r.used)); isUsed = true; break;
      default: r.value = 0.0; break;
    }
  } else {
    // Systolic duration: from the EDP to the steepest fall, when that exists and is shorter
    // than the cycle.
    const double systolic = (r.minDpDtPos - (static_cast<double>(r.pointPos) + r.pointFrac)) * dt;
    const bool haveSystolic = IsFiniteBits(r.minDpDt) && r.cycleDuration > systolic;
    switch (params.outParamNum) {
      case 0: number(r.maxValue); at(r.maxPos, r.maxFrac); break;
      case 1: number(r.minValue); at(r.minPos, r.minFrac); break;
      case 2: number(r.meanPressure); break;
      case 3: number(r.maxValue - r.minValue); break;
      case 4: number(r.heartRate); break;
      case 5: number(r.maxDpDt); at(r.maxDpDtPos, 0.0f); break;
      case 6: number(r.minDpDt); at(r.minDpDtPos, 0.0f); break;
      case 7: number(r.pointValue); at(r.pointPos, r.pointFrac); break;
      case 8:
        if (haveSystolic) r.value = systolic; else SetNoValue(r.value);
        break;
      case 9:
        if (haveSystolic) r.value = r.cycleDuration - systolic; else SetNoValue(r.value);
        break;
      case 10: number(r.cycleDuration); break;
      case 11: number(r.tau); break;
      case 12: number(r.pressureTimeIndex); break;
      case 13: number(r.contractilityIndex); break;
      case 14: number(r.irpAvgDpDt); break;
      case 16: number(static_cast<float>(r.used)); isUsed = true; break;
      default: r.value = 0.0; break;  // 15 (the average waveform) and beyond
    }
  }
  if (r.used == 0 && !isUsed) SetNoValue(r.value);
  if (params.forceAtStart) {
    if (r.arterial)
      at(r.footPos, r.footFrac);
    else
      at(r.pointPos, r.pointFrac);
  }
}

BPAnalysisResult EndOfRecordResult(const BPAnalysisResult& last) {
  BPAnalysisResult r = BPAnalysisResult::Zero();
  r.endOfRecord = 1;
  SetNoValue(r.value);
  r.position = static_cast<std::int32_t>(std::trunc(last.groupEnd + 0.5));
  return r;
}

}  // namespace BPEnums
