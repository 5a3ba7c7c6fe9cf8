/*
 * Turns one measurement record into labelled plot points, a sampled exponential curve and a note.
 * Build picks the points by the record's arterial flag, PointTime and Add make the markers, and
 * LoadedTexts supplies the labels. Build appends to the marker and curve vectors without clearing
 * them, so the caller empties them first; only the note is reset here.
 */
#include "document/run/analysis_markers.h"

#include <cmath>
#include <cstdint>

#include "analysis/settings/bpsettings.h"
#include "foundation/resstring.h"

namespace Pressora::AnalysisMarkers {

namespace {

// A null c_str() becomes an empty string, since std::wstring must not be built from a null
// pointer.
std::wstring Load(UINT id) {
  ORV::String text = ORV::LoadResString(AnalysisModuleInstance(), id, true);
  return text.c_str() ? std::wstring(text.c_str()) : std::wstring();
}

void Add(std::vector<Doc::Marker>& markers, double x, double y, const std::wstring& label) {
  Doc::Marker m;
  m.x = x;
  m.y = y;
  m.colour = kMarkerColour;
  m.label = label;
  markers.push_back(std::move(m));
}

// A point given as rounded sample, value and sub-sample fraction.
double PointTime(std::int32_t sample, float fraction, double interval) {
  // The fraction is added before scaling: sample 200, fraction 0.25 and interval 0.005 give
  // 1.00125.
  return (static_cast<double>(sample) + static_cast<double>(fraction)) * interval;
}

}  // namespace

// The ids fill Texts by position, so their order must follow its field order.
const Texts& LoadedTexts() {
  static const Texts* const texts = new Texts{Load(111), Load(112), Load(113), Load(114), Load(115),
                                              Load(116), Load(117), Load(118), Load(134), Load(135)};
  return *texts;
}

void Build(const BPEnums::BPAnalysisResult& e, double interval, const Texts& texts, std::vector<Doc::Marker>& markers,
           std::vector<float>& tauX, std::vector<float>& tauY, std::wstring& note) {
  note.clear();
  if (e.used <= 0) return;
  const bool arterial = e.arterial != 0;
  // One field, two meanings: notch found in an arterial record, tau fit accepted in a ventricular
  // one.
  const bool secondFound = e.fitOk != 0;

  // The end-diastolic point, or the dicrotic notch when it was found.
  if (!arterial)
    Add(markers, PointTime(e.pointPos, e.pointFrac, interval), e.pointValue, texts.edp);
  else if (secondFound)
    Add(markers, PointTime(e.pointPos, e.pointFrac, interval), e.pointValue, texts.notch);
  else
    note = texts.notchNotFound;

  if (!arterial) {
    Add(markers, static_cast<double>(e.maxDpDtPos) * interval, e.maxDpDt, texts.maxDpDt);
    Add(markers, static_cast<double>(e.minDpDtPos) * interval, e.minDpDt, texts.minDpDt);
    if (secondFound) {
      // Ten points per sample from the minimum dP/dt to the end of the fit range.
      const std::int64_t n = (static_cast<std::int64_t>(e.tauFitEndPos) - e.minDpDtPos) * 10;
      const double start = static_cast<double>(e.minDpDtPos) * interval;
      const double step = interval / 10.0;
      // A fit end before the minimum makes n negative: the cast would then ask for a huge size,
      // and the loop below adds nothing.
      if (n >= 0) {
        tauX.reserve(static_cast<size_t>(n) + 1);
        tauY.reserve(static_cast<size_t>(n) + 1);
      }
      double t = 0.0;
      // Counting on the integer l keeps rounding in t from dropping the last point: 12 samples
      // give n = 120 and 121 points.
      for (std::int64_t l = 0; l <= n; ++l, t += step) {
        tauX.push_back(static_cast<float>(t + start));
        tauY.push_back(static_cast<float>(static_cast<double>(e.tauA) * std::exp(-t / e.tau) + e.tauB));
      }
    } else {
      note = texts.tauFitFailed;
    }
  }

  Add(markers, PointTime(e.maxPos, e.maxFrac, interval), e.maxValue, arterial ? texts.systolic : texts.maxPressure);
  if (arterial)
    Add(markers, PointTime(e.footPos, e.footFrac, interval), e.footValue, texts.diastolic);
  else
    Add(markers, PointTime(e.minPos, e.minFrac, interval), e.minValue, texts.minPressure);
}

}  // namespace Pressora::AnalysisMarkers
