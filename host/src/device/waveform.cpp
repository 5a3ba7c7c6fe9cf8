#include "device/waveform.h"

#include <algorithm>
#include <cmath>
#include <sstream>
#include <stdexcept>

namespace quellmar::device {

namespace {

constexpr double kTwoPi = 6.283185307179586;

// Durations of the beat's phases scale with the beat interval below this interval (75 per
// minute) and stay fixed above it.
constexpr double kReferenceInterval = 0.8;
constexpr double kIsovolumicContraction = 0.050;  // seconds at the reference interval
constexpr double kAtrialWave = 0.080;             // seconds at the reference interval
constexpr double kDicroticWave = 0.050;           // seconds at the reference interval
constexpr double kWindkessel = 0.5;               // arterial diastolic decay time constant, s
constexpr double kLevelCorrelation = 0.9;         // beat-to-beat correlation of the pressure level

double Clamp3(double z) { return std::clamp(z, -3.0, 3.0); }

// Cubic Hermite from (t0, p0, slope m0) to (t1, p1, slope m1), at t in [t0, t1).
double Hermite(double t0, double p0, double m0, double t1, double p1, double m1, double t) {
  const double h = t1 - t0;
  const double u = (t - t0) / h;
  const double u2 = u * u, u3 = u2 * u;
  return (2 * u3 - 3 * u2 + 1) * p0 + (u3 - 2 * u2 + u) * h * m0 + (-2 * u3 + 3 * u2) * p1 +
         (u3 - u2) * h * m1;
}

bool Finite(double v) { return std::isfinite(v); }

int64_t SampleAt(double t, double rate) { return std::llround(t * rate); }

// The ECG of one beat: P, Q, R, S and T waves as Gaussians (offset from the R peak and width
// in seconds at the reference interval, amplitude as a fraction of the R wave). Q and S are
// placed symmetrically so that the R peak stays the exact maximum.
struct EcgWave {
  double offset, width, amplitude;
};
constexpr EcgWave kEcgWaves[] = {
    {-0.200, 0.025, 0.15}, {-0.030, 0.008, -0.12}, {0.0, 0.010, 1.0},
    {0.030, 0.008, -0.12}, {0.300, 0.050, 0.30},
};

}  // namespace

const wchar_t* ChannelTitle(Channel channel) {
  switch (channel) {
    case Channel::Arterial: return L"Arterial Pressure";
    case Channel::Ventricular: return L"Ventricular Pressure";
    case Channel::Ecg: return L"ECG";
  }
  return L"";
}

const wchar_t* ChannelUnit(Channel channel) {
  return channel == Channel::Ecg ? L"mV" : L"mmHg";
}

WaveformConfig DefaultDevice() {
  WaveformConfig c;
  c.heartRateVariability = 0.03;
  c.pressureVariability = 0.02;
  c.noise = {0.02, 0.02, 0.01};
  return c;
}

// The shape of one beat in absolute times (seconds). The systolic part depends only on the beat
// itself; the diastolic end (filling, atrial wave, arterial decay) joins the next beat and is
// filled in when that beat is drawn (Join).
struct detail::BeatModel {
  double r = 0, interval = 0, level = 1, scale = 1;
  // Ventricular.
  double onset = 0, edp = 0;
  double peakTime = 0, peak = 0;
  double joinTime = 0, join = 0, power = 2;  // fall from the peak: peak - (peak - join) u^power
  double tau = 0, a = 0, b = 0;
  double relaxEnd = 0, relaxEndValue = 0, relaxEndSlope = 0;
  double minimumTime = 0, minimum = 0;
  double atrialStart = 0, preAtrial = 0;  // set by Join
  double nextR = 0, nextEdp = 0, nextOnset = 0;
  // Arterial.
  double foot = 0, diastolic = 0;
  double systolicTime = 0, systolic = 0;
  double notchTime = 0, notch = 0;
  bool hasNotch = false;
  double waveTime = 0, wave = 0;  // end of the dicrotic wave, start of the diastolic decay
  double nextFoot = 0, nextDiastolic = 0, decayK = 0, decaySlope = 0;  // set by Join
};

namespace {

using Model = detail::BeatModel;

// The systolic part of a beat whose R peak is at `r`.
void Systole(const WaveformConfig& c, double r, double interval, double level,
             Model* mp) {
  auto& m = *mp;
  m.r = r;
  m.interval = interval;
  m.level = level;
  m.scale = std::min(1.0, interval / kReferenceInterval);
  const double ejection = std::min(0.4 * interval, 0.3 * std::sqrt(interval));
  const double ivc = kIsovolumicContraction * m.scale;

  // Ventricle: contraction from the end-diastolic pressure to the peak, a fall that steepens
  // until it meets the exponential relaxation with the same slope (so that the steepest fall,
  // the minimum dP/dt, is where the exponential begins), the exponential down to just above the
  // minimum, and a smooth turn into the minimum.
  m.onset = r + c.rToOnset * m.scale;
  m.edp = c.lvEdp * level;
  m.peak = c.lvPeak * level;
  m.peakTime = m.onset + ivc + 0.35 * ejection;
  m.joinTime = m.onset + ivc + ejection;
  m.tau = c.tau;
  m.b = c.tauAsymptote;
  const double h = m.joinTime - m.peakTime;
  double join = m.edp + 0.5 * (m.peak - m.edp);
  double power = (join - m.b) * h / (m.tau * (m.peak - join));
  const double bounded = std::clamp(power, 2.0, 40.0);
  if (bounded != power) {
    // The slope at the join, power * (peak - join) / h, must equal (join - b) / tau.
    power = bounded;
    join = (power * m.tau * m.peak + m.b * h) / (power * m.tau + h);
  }
  m.join = join;
  m.power = power;
  m.a = join - m.b;
  m.minimum = c.lvMinimum;
  m.relaxEndValue = m.minimum + 0.25 * (m.edp - m.minimum);
  m.relaxEnd = m.joinTime + m.tau * std::log(m.a / (m.relaxEndValue - m.b));
  m.relaxEndSlope = -(m.relaxEndValue - m.b) / m.tau;
  // A cubic whose start slope is twice the mean slope falls monotonically into the minimum.
  m.minimumTime = m.relaxEnd + 2.0 * (m.relaxEndValue - m.minimum) / -m.relaxEndSlope;

  // Artery: upstroke from the foot to the systolic peak, fall to the dicrotic notch at the end
  // of ejection, the dicrotic wave, then the diastolic decay to the next foot.
  m.foot = m.onset + ivc + c.pulseDelay;
  m.diastolic = c.diastolic * level;
  m.systolic = c.systolic * level;
  m.systolicTime = m.foot + 0.4 * ejection;
  m.notchTime = m.foot + ejection;
  const double pulse = m.systolic - m.diastolic;
  m.notch = m.diastolic + c.notchLevel * pulse;
  m.hasNotch = c.dicroticWave > 0;
  if (m.hasNotch) {
    m.waveTime = m.notchTime + kDicroticWave * m.scale;
    m.wave = m.notch + c.dicroticWave * pulse;
  } else {
    m.waveTime = m.notchTime;
    m.wave = m.notch;
  }
}

// Joins beat `m` to the next beat `n`: the ventricular filling and atrial wave end at the next
// end-diastolic pressure at the next R peak (held until the next contraction), and the
// arterial decay ends at the next foot's diastolic pressure.
void Join(Model* mp, const Model& n) {
  auto& m = *mp;
  m.nextR = std::max(n.r, m.minimumTime);
  m.nextEdp = n.edp;
  m.nextOnset = std::max(n.onset, m.nextR);
  m.atrialStart = std::max(m.nextR - kAtrialWave * m.scale, m.minimumTime);
  m.preAtrial = m.minimum + 0.6 * (n.edp - m.minimum);

  m.nextFoot = std::max(n.foot, m.waveTime);
  m.nextDiastolic = n.diastolic;
  const double span = m.nextFoot - m.waveTime;
  m.decayK = span / kWindkessel;
  const double g0 = m.decayK > 1e-9 ? -m.decayK / (1.0 - std::exp(-m.decayK)) : -1.0;
  m.decaySlope = span > 0 ? (m.wave - m.nextDiastolic) * g0 / span : 0.0;
}

}  // namespace

std::string WaveformGenerator::Validate(const WaveformConfig& c) {
  std::ostringstream e;
  auto in = [](double v, double lo, double hi) { return Finite(v) && v >= lo && v <= hi; };
  if (!in(c.sampleRate, 100.0, 10000.0)) return "the sample rate must lie between 100 Hz and 10 kHz";
  if (!in(c.heartRate, 30.0, 600.0)) return "the heart rate must lie between 30 and 600 per minute";
  if (!in(c.heartRateVariability, 0.0, 0.2)) return "the heart rate variability must lie between 0 and 0.2";
  if (!in(c.pressureVariability, 0.0, 0.05)) return "the pressure variability must lie between 0 and 0.05";
  for (double v : {c.systolic, c.diastolic, c.lvPeak, c.lvEdp, c.lvMinimum, c.tauAsymptote, c.ecgAmplitude})
    if (!Finite(v)) return "every pressure and amplitude must be a finite number";
  if (!(c.systolic > c.diastolic)) return "the systolic pressure must be above the diastolic pressure";
  if (!in(c.notchLevel, 0.1, 0.9)) return "the notch level must lie between 0.1 and 0.9";
  if (!in(c.dicroticWave, 0.0, 0.3)) return "the dicrotic wave must lie between 0 and 0.3";
  if (c.notchLevel + c.dicroticWave > 0.95) return "the dicrotic wave must stay below the systolic pressure";
  if (!in(c.pulseDelay, 0.0, 0.3)) return "the pulse delay must lie between 0 and 0.3 s";
  if (!(c.lvPeak > c.lvEdp && c.lvEdp > c.lvMinimum && c.lvMinimum > c.tauAsymptote))
    return "the ventricular pressures must satisfy peak > end-diastolic > minimum > relaxation asymptote";
  if (!in(c.tau, 0.001, 0.2)) return "the relaxation time constant must lie between 0.001 and 0.2 s";
  if (!(c.ecgAmplitude > 0 && c.ecgAmplitude <= 10)) return "the ECG amplitude must lie above 0 and up to 10 mV";
  if (!in(c.rToOnset, 0.0, 0.1)) return "the R-to-onset delay must lie between 0 and 0.1 s";
  for (int i = 0; i < kChannelCount; ++i) {
    if (!in(c.noise[i], 0.0, 1e6) || !in(c.drift[i], 0.0, 1e6)) return "noise and drift must be finite and not negative";
    if (!(Finite(c.range[i].low) && Finite(c.range[i].high) && c.range[i].low < c.range[i].high))
      return "every channel's range must have its low limit below its high limit";
  }
  if (!in(c.driftPeriod, 0.1, 1e6)) return "the drift period must be at least 0.1 s";
  for (const auto& a : c.artefacts) {
    if (!in(a.start, 0.0, 1e9) || !in(a.duration, 0.0, 1e9) || !Finite(a.level))
      return "artefacts need a start and a duration that are finite and not negative, and a finite level";
    if (static_cast<int>(a.channel) < 0 || static_cast<int>(a.channel) >= kChannelCount)
      return "an artefact names an unknown channel";
  }

  // The shortest interval that variability can produce must still hold every phase of the beat,
  // at the lowest and the highest pressure level.
  const double mean = 60.0 / c.heartRate;
  const double shortest = mean * (1.0 - 3.0 * c.heartRateVariability);
  for (double level : {1.0 - 3.0 * c.pressureVariability, 1.0 + 3.0 * c.pressureVariability}) {
    Model m, n;
    Systole(c, 0.0, shortest, level, &m);
    Systole(c, shortest, shortest, level, &n);
    if (!(m.join > m.edp)) return "the relaxation time constant is too short for the ejection at this heart rate";
    if (m.minimumTime > n.r - kAtrialWave * m.scale)
      return "the ventricular relaxation does not fit the beat interval: lower the heart rate or tau";
    if (m.waveTime - m.foot > 0.9 * (n.foot - m.foot))
      return "the arterial ejection does not fit the beat interval: lower the heart rate";
    if (!(m.wave > n.diastolic))
      return "the dicrotic wave must stay above the next diastolic pressure";
  }
  return "";
}

WaveformGenerator::WaveformGenerator(const WaveformConfig& config)
    : config_(config),
      beat_random_(config.seed, 0),
      noise_random_{Random(config.seed, 1), Random(config.seed, 2), Random(config.seed, 3)} {
  const std::string problem = Validate(config_);
  if (!problem.empty()) throw std::invalid_argument(problem);
  mean_interval_ = 60.0 / config_.heartRate;
  Random phases(config_.seed, 4);
  for (auto& p : drift_phase_) p = kTwoPi * phases.Uniform();
  // Beats before beat 0 (interval exactly the mean) cover the first samples of every channel:
  // the last of them must have its R peak, ventricular onset and arterial foot before time 0.
  const double reach = (config_.rToOnset + kIsovolumicContraction) + config_.pulseDelay;
  lead_ = std::max<int64_t>(1, static_cast<int64_t>(std::ceil(0.5 + reach / mean_interval_)));
  level_state_ = Clamp3(beat_random_.Gaussian());
  EnsureBeats(0.0);
}

WaveformGenerator::~WaveformGenerator() = default;

void WaveformGenerator::AppendBeat() {
  const double zInterval = beat_random_.Gaussian();
  const double zLevel = beat_random_.Gaussian();
  const int64_t index = dropped_ + static_cast<int64_t>(models_.size()) - lead_;
  double r, interval;
  if (models_.empty()) {
    r = 0.5 * mean_interval_ - static_cast<double>(lead_) * mean_interval_;
  } else {
    r = models_.back().r + models_.back().interval;
    level_state_ = kLevelCorrelation * level_state_ +
                   std::sqrt(1.0 - kLevelCorrelation * kLevelCorrelation) * zLevel;
  }
  if (index < 0)
    interval = mean_interval_;
  else
    interval = mean_interval_ * (1.0 + config_.heartRateVariability * Clamp3(zInterval));
  const double level = 1.0 + config_.pressureVariability * Clamp3(level_state_);

  Model m;
  Systole(config_, r, interval, level, &m);
  if (!models_.empty()) Join(&models_.back(), m);
  models_.push_back(m);
  if (index < 0) return;

  const double rate = config_.sampleRate;
  auto mark = [rate](double t, double v) { return Landmark{t, SampleAt(t, rate), v}; };
  Beat b;
  b.index = index;
  b.interval = interval;
  b.level = level;
  b.rPeak = mark(m.r, config_.ecgAmplitude);
  b.lvOnset = mark(m.onset, m.edp);
  b.lvPeak = mark(m.peakTime, m.peak);
  b.lvMinDpDt = mark(m.joinTime, m.join);
  b.minDpDt = -(m.join - m.b) / m.tau;
  b.lvRelaxEnd = mark(m.relaxEnd, m.relaxEndValue);
  b.lvMinimum = mark(m.minimumTime, m.minimum);
  b.tau = m.tau;
  b.tauA = m.a;
  b.tauB = m.b;
  b.foot = mark(m.foot, m.diastolic);
  b.systolic = mark(m.systolicTime, m.systolic);
  if (m.hasNotch) b.notch = mark(m.notchTime, m.notch);
  beats_.push_back(b);
}

void WaveformGenerator::EnsureBeats(double t) {
  // The beat before the last is joined to its successor; once its R peak lies well beyond t
  // (half a second covers the largest delay from R peak to arterial foot), every channel's
  // segment at t is complete.
  while (models_.size() < 3 || models_[models_.size() - 2].r <= t + 0.5) AppendBeat();
  ensured_until_ = models_[models_.size() - 2].r - 0.5;
  // Shapes of beats that every channel has passed are no longer needed (the ECG sums the beat
  // before its current one too); the ground truth stays.
  const std::size_t passed = std::min({arterial_cursor_, ventricular_cursor_, ecg_cursor_});
  if (passed > 256) {
    const std::size_t drop = passed - 1;
    models_.erase(models_.begin(), models_.begin() + static_cast<std::ptrdiff_t>(drop));
    arterial_cursor_ -= drop;
    ventricular_cursor_ -= drop;
    ecg_cursor_ -= drop;
    dropped_ += static_cast<int64_t>(drop);
  }
}

double WaveformGenerator::Ventricular(double t) {
  while (models_[ventricular_cursor_ + 1].onset <= t) ++ventricular_cursor_;
  const Model& m = models_[ventricular_cursor_];
  if (t < m.peakTime) return Hermite(m.onset, m.edp, 0, m.peakTime, m.peak, 0, t);
  if (t < m.joinTime) {
    const double u = (t - m.peakTime) / (m.joinTime - m.peakTime);
    return m.peak - (m.peak - m.join) * std::pow(u, m.power);
  }
  if (t < m.relaxEnd) return m.b + m.a * std::exp(-(t - m.joinTime) / m.tau);
  if (t < m.minimumTime)
    return Hermite(m.relaxEnd, m.relaxEndValue, m.relaxEndSlope, m.minimumTime, m.minimum, 0, t);
  if (t < m.atrialStart) return Hermite(m.minimumTime, m.minimum, 0, m.atrialStart, m.preAtrial, 0, t);
  if (t < m.nextR) return Hermite(m.atrialStart, m.preAtrial, 0, m.nextR, m.nextEdp, 0, t);
  return m.nextEdp;
}

double WaveformGenerator::Arterial(double t) {
  while (models_[arterial_cursor_ + 1].foot <= t) ++arterial_cursor_;
  const Model& m = models_[arterial_cursor_];
  if (t < m.systolicTime) return Hermite(m.foot, m.diastolic, 0, m.systolicTime, m.systolic, 0, t);
  if (m.hasNotch) {
    if (t < m.notchTime) return Hermite(m.systolicTime, m.systolic, 0, m.notchTime, m.notch, 0, t);
    if (t < m.waveTime) return Hermite(m.notchTime, m.notch, 0, m.waveTime, m.wave, m.decaySlope, t);
  } else if (t < m.notchTime) {
    return Hermite(m.systolicTime, m.systolic, 0, m.notchTime, m.notch, m.decaySlope, t);
  }
  // Diastolic decay: an exponential towards an asymptote below the next diastolic pressure,
  // scaled to end exactly there.
  const double span = m.nextFoot - m.waveTime;
  if (span <= 0) return m.nextDiastolic;
  const double v = (t - m.waveTime) / span;
  double g;
  if (m.decayK > 1e-9) {
    const double e = std::exp(-m.decayK);
    g = (std::exp(-m.decayK * v) - e) / (1.0 - e);
  } else {
    g = 1.0 - v;
  }
  return m.nextDiastolic + (m.wave - m.nextDiastolic) * g;
}

double WaveformGenerator::Ecg(double t) {
  while (models_[ecg_cursor_ + 1].r <= t) ++ecg_cursor_;
  double v = 0;
  const std::size_t first = ecg_cursor_ > 0 ? ecg_cursor_ - 1 : 0;
  const std::size_t last = std::min(ecg_cursor_ + 2, models_.size() - 1);
  for (std::size_t i = first; i <= last; ++i) {
    const Model& m = models_[i];
    for (const auto& w : kEcgWaves) {
      const double width = w.width * m.scale;
      const double d = (t - (m.r + w.offset * m.scale)) / width;
      if (std::fabs(d) < 8.0) v += w.amplitude * std::exp(-0.5 * d * d);
    }
  }
  return v * config_.ecgAmplitude;
}

void WaveformGenerator::Generate(std::size_t count, const std::array<float*, kChannelCount>& out) {
  const double rate = config_.sampleRate;
  for (std::size_t s = 0; s < count; ++s) {
    const int64_t n = position_ + static_cast<int64_t>(s);
    const double t = static_cast<double>(n) / rate;
    if (t >= ensured_until_) EnsureBeats(t);
    double v[kChannelCount] = {Arterial(t), Ventricular(t), Ecg(t)};
    for (int c = 0; c < kChannelCount; ++c) {
      double x = v[c];
      if (config_.drift[c] > 0)
        x += config_.drift[c] * std::sin(kTwoPi * t / config_.driftPeriod + drift_phase_[c]);
      const double noise = config_.noise[c] > 0 ? config_.noise[c] * noise_random_[c].Gaussian() : 0.0;
      x += noise;
      for (const auto& a : config_.artefacts) {
        if (static_cast<int>(a.channel) != c) continue;
        if (n < SampleAt(a.start, rate) || n >= SampleAt(a.start + a.duration, rate)) continue;
        x = a.kind == ArtefactKind::Flush ? a.level + noise : config_.range[c].high;
      }
      x = std::clamp(x, config_.range[c].low, config_.range[c].high);
      if (out[c]) out[c][s] = static_cast<float>(x);
    }
  }
  position_ += static_cast<int64_t>(count);
}

std::array<std::vector<float>, kChannelCount> WaveformGenerator::Generate(std::size_t count) {
  std::array<std::vector<float>, kChannelCount> result;
  std::array<float*, kChannelCount> out{};
  for (int c = 0; c < kChannelCount; ++c) {
    result[c].resize(count);
    out[c] = result[c].data();
  }
  Generate(count, out);
  return result;
}

std::vector<Beat> WaveformGenerator::BeatsWithin(Channel channel, int64_t from, int64_t to) const {
  std::vector<Beat> result;
  auto inside = [from, to](const Landmark& l) { return l.sample >= from && l.sample < to; };
  for (const auto& b : beats_) {
    bool ok = false;
    switch (channel) {
      case Channel::Ecg: ok = inside(b.rPeak); break;
      case Channel::Ventricular: ok = inside(b.lvOnset) && inside(b.lvMinimum); break;
      case Channel::Arterial:
        ok = inside(b.foot) && inside(b.systolic) && (b.notch.sample < 0 || inside(b.notch));
        break;
    }
    if (ok) result.push_back(b);
  }
  return result;
}

}  // namespace quellmar::device
