// The summary the main job prints.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "mainjob/mainjob.h"

namespace quellmar::mainjob {

namespace {

std::string Fixed(double v, int decimals) {
  // Infinities and NaN print as a dash, so the column stays filled.
  if (!std::isfinite(v)) return "-";
  char buf[48];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

// Decimals that show a measurement's values sensibly: tau and durations in seconds need more.
int DecimalsFor(const Measurement& m) {
  // The larger magnitude of the two extremes sets the precision for the whole row: -120 and 80
  // give 120, hence one decimal.
  double scale = std::max(std::fabs(m.minimum), std::fabs(m.maximum));
  // Zero is caught here because it would otherwise fall into the below-1 case and get four
  // decimals.
  if (!std::isfinite(scale) || scale == 0) return 2;
  if (scale < 1) return 4;
  if (scale < 100) return 2;
  return 1;
}

}  // namespace

// Builds the text in printing order. Each formatted piece is appended to s before buf is reused
// for the next one.
std::string FormatSummary(const Result& r) {
  std::string s;
  char buf[256];
  // A rate of zero or less prints a duration of 0.0 instead of dividing by it; 30000 samples at
  // 1000 Hz print 30.0 s.
  std::snprintf(buf, sizeof buf, "recording \"%s\": %ld record%s, %lld samples per channel at %g Hz (%.1f s)\n",
                Narrow(r.title).c_str(), static_cast<long>(r.records), r.records == 1 ? "" : "s",
                static_cast<long long>(r.samples), r.sampleRate,
                r.sampleRate > 0 ? static_cast<double>(r.samples) / r.sampleRate : 0.0);
  s += buf;
  // sourceChannel counts from 0, the printed channel from 1.
  std::snprintf(buf, sizeof buf, "analysis: channel %ld as %s pressure\n", static_cast<long>(r.sourceChannel + 1),
                r.pressure == PressureType::Arterial ? "arterial" : "ventricular");
  s += buf;
  std::snprintf(buf, sizeof buf, "cycles: %zu\ngroups: %zu\n", r.cycles, r.groups);
  s += buf;
  std::snprintf(buf, sizeof buf, "%-36s %8s %12s %12s %12s\n", "measurement", "groups", "mean", "minimum", "maximum");
  s += buf;
  for (const Measurement& m : r.measurements) {
    std::string label = Narrow(m.name);
    if (!m.unit.empty()) label += " (" + Narrow(m.unit) + ")";
    // Taken from the minimum and maximum but applied to the mean too, so the three columns share
    // one precision.
    const int d = DecimalsFor(m);
    std::snprintf(buf, sizeof buf, "%-36s %8zu %12s %12s %12s\n", label.c_str(), m.count, Fixed(m.mean, d).c_str(),
                  Fixed(m.minimum, d).c_str(), Fixed(m.maximum, d).c_str());
    s += buf;
  }
  // An empty path becomes a dash, which keeps the three outputs in their fixed places on the line.
  auto path = [](const std::filesystem::path& p) { return p.empty() ? std::string("-") : p.string(); };
  s += "written: " + path(r.commentsCsv) + ", " + path(r.channelsCsv) + ", " + path(r.document) + "\n";
  if (!r.viewOutputs.empty()) {
    s += "views written:";
    for (size_t i = 0; i < r.viewOutputs.size(); ++i) s += (i ? ", " : " ") + path(r.viewOutputs[i]);
    s += "\n";
  }
  // Left without a line end, since the views' time joins the same line when views were written;
  // the newline follows after that.
  std::snprintf(buf, sizeof buf, "time: %.3f s recording, %.3f s analysis, %.3f s channel calculations, %.3f s writing",
                r.acquireSeconds, r.analyseSeconds, r.calculateSeconds, r.writeSeconds);
  s += buf;
  if (!r.viewOutputs.empty()) {
    std::snprintf(buf, sizeof buf, ", %.3f s views", r.viewSeconds);
    s += buf;
  }
  s += "\n";
  // Per view: opening it, its pictures, its printout and its exports.
  for (const ViewTimes& v : r.viewTimes) {
    std::snprintf(buf, sizeof buf, "view time: %s %.3f s open, %.3f s picture, %.3f s printout, %.3f s exports\n",
                  ViewWord(v.view), v.open, v.picture, v.printout, v.exports);
    s += buf;
  }
  return s;
}

}  // namespace quellmar::mainjob
