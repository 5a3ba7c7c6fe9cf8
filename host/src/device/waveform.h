#pragma once
// The simulated data-acquisition unit's signal source: arterial pressure, left-ventricular
// pressure and ECG from a physiological beat model, sampled at 100 Hz to 10 kHz.
//
// The signal is a pure function of the configuration and its seed. It is produced in chunks
// (Generate continues exactly where the previous call stopped), so any split of a run into
// blocks gives the same samples as one call. Every beat's true landmarks (R peak, ventricular
// onset/peak/steepest fall/minimum, arterial foot/peak/notch) and values are kept, so that
// analysis tests can compare what they find with what was generated.
//
// The model is described in README.md beside this file.
#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "device/random.h"
#include "quellmar/export.h"

namespace quellmar::device {

namespace detail {
struct BeatModel;  // a beat's shape parameters (waveform.cpp)
}

enum class Channel : int { Arterial = 0, Ventricular = 1, Ecg = 2 };
constexpr int kChannelCount = 3;

// The channel's title and unit as the device reports them ("Arterial Pressure", "mmHg", ...).
QMAPI const wchar_t* ChannelTitle(Channel channel);
QMAPI const wchar_t* ChannelUnit(Channel channel);

enum class ArtefactKind {
  // The catheter is flushed: the pressure reads `level` (the flush pressure) for the span.
  Flush,
  // The amplifier overloads: the channel reads its upper range limit for the span.
  Saturation,
};

struct Artefact {
  ArtefactKind kind = ArtefactKind::Flush;
  Channel channel = Channel::Arterial;
  double start = 0.0;     // seconds from the start of the signal
  double duration = 0.0;  // seconds
  double level = 300.0;   // flush pressure (channel units); unused for saturation
};

// The input range of a channel's converter. Every sample is clipped to it (saturation).
struct ChannelRange {
  double low = -50.0;
  double high = 300.0;
};

struct WaveformConfig {
  double sampleRate = 1000.0;  // samples per second, 100 to 10000
  uint64_t seed = 1;

  double heartRate = 75.0;  // mean beats per minute, 30 to 600
  // Standard deviation of each beat interval as a fraction of the mean interval (0 to 0.2);
  // each interval is drawn independently and kept within three deviations.
  double heartRateVariability = 0.0;
  // Standard deviation of the beats' pressure level as a fraction (0 to 0.05). The level moves
  // slowly from beat to beat (first-order autoregressive, correlation 0.9) and scales systolic,
  // diastolic, ventricular peak and end-diastolic pressure together.
  double pressureVariability = 0.0;

  // Arterial pressure (mmHg).
  double systolic = 120.0;
  double diastolic = 80.0;
  // Level of the dicrotic notch as a fraction of the pulse pressure above diastolic (0.1-0.9).
  double notchLevel = 0.5;
  // Rise of the dicrotic wave after the notch as a fraction of the pulse pressure (0 to 0.3);
  // 0 gives a waveform without a notch.
  double dicroticWave = 0.05;
  // Delay from the start of ejection to the arterial foot (pulse transit time), seconds (0-0.3).
  double pulseDelay = 0.0;

  // Left-ventricular pressure (mmHg).
  double lvPeak = 120.0;
  double lvEdp = 10.0;        // end-diastolic pressure, at the start of contraction
  double lvMinimum = 4.0;     // lowest early-diastolic pressure
  double tau = 0.040;         // relaxation time constant, seconds (0.001 to 0.2)
  double tauAsymptote = 0.0;  // B of the relaxation P = A exp(-t/tau) + B; below lvMinimum

  // ECG (mV).
  double ecgAmplitude = 1.0;  // R wave
  // Delay from the R peak to the start of ventricular contraction at rates up to 75 per minute,
  // seconds (0 to 0.1); shorter in proportion at higher rates.
  double rToOnset = 0.030;

  // Per channel (indexed by Channel): white Gaussian noise (standard deviation), baseline drift
  // (amplitude of a slow sine of period driftPeriod with a phase drawn from the seed) and the
  // converter's range.
  std::array<double, kChannelCount> noise{0.0, 0.0, 0.0};
  std::array<double, kChannelCount> drift{0.0, 0.0, 0.0};
  double driftPeriod = 20.0;  // seconds
  std::array<ChannelRange, kChannelCount> range{ChannelRange{-50.0, 300.0}, ChannelRange{-50.0, 300.0},
                                                ChannelRange{-5.0, 5.0}};
  std::vector<Artefact> artefacts;
};

// The device as the host presents it: the model's values with a small beat-to-beat variability
// (beat intervals 3 %, pressure level 2 %) and measurement noise (0.02 mmHg on both pressures,
// 0.01 mV on the ECG), so that each seed gives a recording of its own and one seed always the
// same one. A default WaveformConfig is the clean model without either.
QMAPI WaveformConfig DefaultDevice();

// One landmark of a beat: its time, the nearest sample and the model's value there (the clean
// waveform: without noise, drift, artefacts or clipping).
struct Landmark {
  double time = 0.0;    // seconds
  int64_t sample = -1;  // nearest sample; -1 when the beat has no such landmark
  double value = 0.0;
};

// The truth about one generated beat. Beats are numbered from 0; the signal starts half a beat
// interval before the R peak of beat 0, inside the diastole of a preceding beat that is not listed.
struct Beat {
  int64_t index = 0;
  double interval = 0.0;  // seconds from this R peak to the next
  double level = 1.0;     // pressure scale factor of the beat (1 without pressure variability)

  Landmark rPeak;  // ECG R wave maximum (value: the R wave amplitude, mV)

  // Ventricular pressure.
  Landmark lvOnset;     // end of diastole, start of contraction (value = end-diastolic pressure)
  Landmark lvPeak;      // maximum
  Landmark lvMinDpDt;   // steepest fall, start of the exponential relaxation (value = pressure)
  double minDpDt = 0.0; // slope there, mmHg/s (negative)
  Landmark lvRelaxEnd;  // end of the exact exponential (pressure still above lvMinimum)
  Landmark lvMinimum;   // lowest early-diastolic pressure
  // From lvMinDpDt to lvRelaxEnd the pressure is exactly tauB + tauA exp(-(t - t0) / tau).
  double tau = 0.0, tauA = 0.0, tauB = 0.0;

  // Arterial pressure.
  Landmark foot;      // diastolic pressure, start of the upstroke
  Landmark systolic;  // maximum
  Landmark notch;     // dicrotic notch (local minimum); sample -1 without a notch
};

// The generator. Construct it with a valid configuration (Validate gives the reason when a
// configuration cannot be generated; the constructor throws std::invalid_argument with it).
class QMAPI WaveformGenerator {
 public:
  explicit WaveformGenerator(const WaveformConfig& config);
  ~WaveformGenerator();
  WaveformGenerator(const WaveformGenerator&) = delete;
  WaveformGenerator& operator=(const WaveformGenerator&) = delete;

  // Empty when the configuration is usable, else what is wrong with it.
  static std::string Validate(const WaveformConfig& config);

  // The next `count` samples of every channel. out[c] receives channel c; a null pointer skips
  // the channel (it is still computed, so the other channels do not depend on what is skipped).
  void Generate(std::size_t count, const std::array<float*, kChannelCount>& out);
  // The same, returning the samples per channel.
  std::array<std::vector<float>, kChannelCount> Generate(std::size_t count);

  // Samples generated so far (the position of the next sample).
  int64_t position() const { return position_; }
  const WaveformConfig& config() const { return config_; }
  double sample_rate() const { return config_.sampleRate; }

  // Every beat generated so far, in order. The generator works a few beats ahead of position(),
  // so the list may hold beats whose landmarks lie beyond the generated samples.
  const std::vector<Beat>& beats() const { return beats_; }
  // The beats whose landmarks of `channel` all lie in [from, to) samples (for the ECG its R
  // peak; ventricular: onset to minimum; arterial: foot to notch or peak).
  std::vector<Beat> BeatsWithin(Channel channel, int64_t from, int64_t to) const;

 private:
  void EnsureBeats(double untilTime);
  void AppendBeat();
  double Arterial(double t);
  double Ventricular(double t);
  double Ecg(double t);

  WaveformConfig config_;
  Random beat_random_;
  std::array<Random, kChannelCount> noise_random_;
  std::array<double, kChannelCount> drift_phase_{};
  double mean_interval_ = 1.0;
  double level_state_ = 0.0;  // autoregressive pressure level
  int64_t lead_ = 1;  // unlisted beats before beat 0
  std::vector<detail::BeatModel> models_;  // models_[i] is beat dropped_ + i - lead_
  int64_t dropped_ = 0;                    // shapes of passed beats let go
  double ensured_until_ = -1.0;  // samples before this time have their beats joined
  std::vector<Beat> beats_;
  std::size_t arterial_cursor_ = 0;
  std::size_t ventricular_cursor_ = 0;
  std::size_t ecg_cursor_ = 0;
  int64_t position_ = 0;
};

}  // namespace quellmar::device
