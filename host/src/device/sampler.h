#pragma once
// The sampling control of the simulated acquisition unit: it pulls blocks from the waveform
// generator and delivers them to a sampling target (the host document being recorded into),
// record by record, in real time (paced by the platform clock) or in virtual time (as fast as
// the caller pumps).
//
// Everything runs on the caller's thread (the user-interface thread): a run is driven by
// Pump(), called by the sampler's own thread timer while sampling (SamplingMode::timerPeriodMs)
// or by the caller. The target's notifications come in this order:
//
//   CheckContinuity                      (Prepare; a refusal ends there)
//   OnSamplingStart                      (Begin)
//   { OnRecordStart  OnData*  OnRecordEnd }*
//   OnSamplingStop                       (Stop, the last record of the mode, a failure,
//                                         or the target's release)
//
// Records of one run are contiguous: the next record starts with the sample after the previous
// record's last. Between runs the device signal pauses and continues where it stopped, so the
// concatenated records of every run equal one offline Generate of the same configuration.
//
// Tests script failures of preparation, start and the device itself (FailureScript).
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <windows.h>

#include "device/waveform.h"
#include "quellmar/export.h"

namespace quellmar::device {

// Why a run of `samples` samples on each of `channels` channels cannot be sampled into a
// document: their samples would take more than `budget` bytes (callers give what an import may
// take, half the machine's memory, so that a recording sampled can be analysed as one imported).
// "" when they fit. Asked before a run of a known length starts.
QMAPI std::string RunMemoryProblem(std::uint64_t samples, std::size_t channels, std::uint64_t budget);

// The result of a preparation the target refused (its continuity check): the caller has the
// reason in the error text and reports it itself; callers treat this result as "already told
// the user" and stay silent.
constexpr HRESULT kSamplingRefused = static_cast<HRESULT>(0xA004820Fu);

enum class Pacing {
  RealTime,  // each Pump delivers the samples the clock says are due since Begin
  Virtual,   // each Pump delivers one block, whatever the clock
};

struct SamplingMode {
  Pacing pacing = Pacing::RealTime;
  // Samples per record; 0: one record until sampling stops.
  int64_t recordLength = 0;
  // Records per run (with recordLength); 0: records follow each other until sampling stops.
  int32_t recordCount = 0;
  // Samples per data notification at most; 0: a tenth of a second of samples.
  int32_t blockSize = 0;
  // Period of the thread timer that pumps while sampling, milliseconds; 0: no timer (the
  // caller pumps).
  uint32_t timerPeriodMs = 50;
};

enum class StopReason {
  None,            // no run has ended yet
  Requested,       // Stop()
  Completed,       // the mode's last record is full
  DeviceFailed,    // the device failed during the run (last_error() says why)
  TargetRefused,   // the target refused a record
  TargetReleased,  // the target was released or replaced while sampling
};

// What a run records.
struct SamplingRun {
  double sampleRate = 0;      // samples per second
  double sampleInterval = 0;  // seconds
  std::vector<Channel> channels;  // the order of the channel arrays in OnData
  SamplingMode mode;
};

struct RecordInfo {
  int32_t index = 0;         // record of the run, from 0
  int64_t deviceSample = 0;  // device position of the record's first sample
  double startTime = 0;      // seconds: deviceSample / sample rate
};

// What the sampler writes into. The host document implements it: it appends the data to its
// record and passes the notifications on to its online sinks.
class SamplingTarget {
 public:
  // Asked by Prepare: may the coming data be appended? False refuses, with the reason.
  virtual bool CheckContinuity(std::wstring* message) = 0;
  virtual void OnSamplingStart(const SamplingRun& run) = 0;
  // False refuses the record: sampling stops (StopReason::TargetRefused) without OnRecordEnd.
  virtual bool OnRecordStart(const RecordInfo& record) = 0;
  // `count` new samples of the open record; channels[i] holds run.channels[i].
  virtual void OnData(const float* const* channels, int32_t count) = 0;
  // `samples`: the number of samples the record received.
  virtual void OnRecordEnd(const RecordInfo& record, int64_t samples) = 0;
  virtual void OnSamplingStop(StopReason reason) = 0;

 protected:
  ~SamplingTarget() = default;
};

// Failures a test makes the device report. A result other than S_OK makes that step fail with
// it and the text; the script stays until replaced.
struct FailureScript {
  HRESULT prepare = S_OK;
  std::wstring prepareText;
  HRESULT begin = S_OK;
  std::wstring beginText;
  // The device fails after delivering this many samples of a run (-1: never).
  int64_t failAfterSamples = -1;
  std::wstring failText;
};

class QMAPI Sampler {
 public:
  // The clock gives milliseconds (the platform's clock when none is given).
  explicit Sampler(const WaveformConfig& device, std::function<uint64_t()> clockMs = {});
  ~Sampler();
  Sampler(const Sampler&) = delete;
  Sampler& operator=(const Sampler&) = delete;

  // A new device configuration; the signal restarts at sample 0. Refused (with the reason)
  // while sampling or when the configuration is invalid.
  std::string Configure(const WaveformConfig& device);
  const WaveformGenerator& device() const { return *generator_; }
  // The channels a run records, in order (all three by default). Refused while sampling or
  // when empty or repeating a channel.
  bool SetChannels(const std::vector<Channel>& channels);
  const std::vector<Channel>& channels() const { return channels_; }

  bool IsSampling() const { return sampling_; }
  // The target of the next run. Replacing or releasing the target of a running run stops it
  // first (StopReason::TargetReleased). ReleaseTarget of another target does nothing.
  void SetTarget(SamplingTarget* target);
  void ReleaseTarget(SamplingTarget* target);
  SamplingTarget* target() const { return target_; }
  // Refused (false) while sampling or for a mode without a positive block or with a negative
  // record length or count.
  bool SetMode(const SamplingMode& mode);
  const SamplingMode& mode() const { return mode_; }

  // Checks that a run can start and asks the target's continuity. S_OK with goOn true: call
  // Begin. kSamplingRefused: the target refused (error holds its reason). Any other failure:
  // error holds the reason. The error text is empty when there is nothing to say.
  HRESULT Prepare(bool* goOn, std::wstring* error);
  // Starts the prepared run: OnSamplingStart, then the first record's OnRecordStart.
  HRESULT Begin(std::wstring* error);
  // Ends the run: OnRecordEnd of an open record, then OnSamplingStop. Nothing when not sampling.
  void Stop();

  // Delivers what is due (see Pacing); returns the number of samples delivered.
  int64_t Pump();
  // Pumps until the run ends; only for a run with an end (virtual pacing, record length and
  // count set). Returns false without pumping otherwise.
  bool RunToCompletion();

  void ScriptFailures(const FailureScript& script) { script_ = script; }

  // The reason of the last failure (preparation, start or device), empty after a clean run.
  const std::wstring& last_error() const { return last_error_; }
  StopReason last_stop() const { return last_stop_; }
  // Samples delivered in the current (or last) run, and in its open (or last) record.
  int64_t run_samples() const { return run_samples_; }
  int64_t record_samples() const { return record_samples_; }
  // Records started in the current (or last) run.
  int32_t records_started() const { return records_started_; }

 private:
  int32_t BlockSize() const;
  int64_t Deliver();
  bool OpenRecord();
  void CloseRecord();
  void EndRun(StopReason reason);
  void StartTimer();
  void StopTimer();
  static void CALLBACK TimerProc(HWND, UINT, UINT_PTR id, DWORD);

  std::function<uint64_t()> clock_;
  std::unique_ptr<WaveformGenerator> generator_;
  std::vector<Channel> channels_{Channel::Arterial, Channel::Ventricular, Channel::Ecg};
  SamplingTarget* target_ = nullptr;
  SamplingMode mode_;
  FailureScript script_;
  bool prepared_ = false;
  bool sampling_ = false;
  bool record_open_ = false;
  bool ending_ = false;   // EndRun is notifying
  bool pumping_ = false;  // Pump is delivering (a target's nested Pump does nothing)
  RecordInfo record_;
  uint64_t start_ms_ = 0;
  int64_t run_samples_ = 0;
  int64_t record_samples_ = 0;
  int32_t records_started_ = 0;
  int32_t records_done_ = 0;
  StopReason last_stop_ = StopReason::None;
  std::wstring last_error_;
  UINT_PTR timer_ = 0;
  std::array<std::vector<float>, kChannelCount> buffer_;
};

}  // namespace quellmar::device
