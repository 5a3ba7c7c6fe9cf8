/*
 * Runs the simulated acquisition: Prepare asks the target whether it can take data, Begin starts
 * the run and opens the first record, and Pump, called by the host or a thread timer, generates
 * the samples that are due and hands them to the target block by block. Runs end through EndRun,
 * whatever the reason. The target's callbacks may stop the run from inside, so sampling_ is read
 * again after them, while ending_ and pumping_ keep nested calls out. Channels, mode and device
 * configuration stay fixed while sampling_ is set.
 */
#include "device/sampler.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <stdexcept>

#include "import/wfdb_import.h"
#include "pl/regional.h"

namespace quellmar::device {

namespace {

// The samplers whose thread timer runs, by timer id (timers carry no context of their own).
std::map<UINT_PTR, Sampler*>& Timers() {
  // Never freed, so a sampler destroyed during program exit can still take its timer out.
  static auto* timers = new std::map<UINT_PTR, Sampler*>();
  return *timers;
}

void Set(std::wstring* out, const std::wstring& text) {
  if (out) *out = text;
}

}  // namespace

Sampler::Sampler(const WaveformConfig& device, std::function<uint64_t()> clockMs)
    : clock_(clockMs ? std::move(clockMs) : std::function<uint64_t()>([] { return pl::ClockNowMs(); })),
      generator_(std::make_unique<WaveformGenerator>(device)) {}

Sampler::~Sampler() {
  // A target still set hears the end of its run.
  EndRun(StopReason::Requested);
  StopTimer();
}

std::string Sampler::Configure(const WaveformConfig& device) {
  if (sampling_) return "the device cannot be configured while sampling";
  std::string problem = WaveformGenerator::Validate(device);
  // The old generator stays in place when the new configuration is rejected.
  if (!problem.empty()) return problem;
  generator_ = std::make_unique<WaveformGenerator>(device);
  return "";
}

// Refuses an empty list, duplicates and unknown channels. The order given is kept, since it is the
// order in which OnData receives the channel pointers.
bool Sampler::SetChannels(const std::vector<Channel>& channels) {
  if (sampling_ || channels.empty() || channels.size() > static_cast<std::size_t>(kChannelCount)) return false;
  std::array<bool, kChannelCount> seen{};
  for (Channel c : channels) {
    const int i = static_cast<int>(c);
    if (i < 0 || i >= kChannelCount || seen[i]) return false;
    seen[i] = true;
  }
  channels_ = channels;
  return true;
}

void Sampler::SetTarget(SamplingTarget* target) {
  if (target == target_) return;
  // The run must end before target_ changes, because EndRun reports to target_. The preparation
  // goes too: it was the old target that answered the continuity check.
  EndRun(StopReason::TargetReleased);
  prepared_ = false;
  target_ = target;
}

void Sampler::ReleaseTarget(SamplingTarget* target) {
  if (!target || target != target_) return;
  EndRun(StopReason::TargetReleased);
  prepared_ = false;
  target_ = nullptr;
}

std::string RunMemoryProblem(std::uint64_t samples, std::size_t channels, std::uint64_t budget) {
  std::uint64_t total = 0, bytes = 0;
  // One million samples on 8 channels take 8,000,000 * 4 = 32,000,000 bytes. A product that
  // overflows counts as the largest size, so it cannot wrap around to a small number that fits the
  // budget.
  if (__builtin_mul_overflow(samples, static_cast<std::uint64_t>(channels), &total) ||
      __builtin_mul_overflow(total, std::uint64_t{sizeof(float)}, &bytes))
    bytes = UINT64_MAX;
  if (bytes <= budget) return "";
  return "the run asks for " + std::to_string(samples) + " samples on each of " + std::to_string(channels) +
         " channels, which would need " + import::SizeText(bytes) + " of samples, more than the " +
         import::SizeText(budget) + " of memory a recording may take";
}

bool Sampler::SetMode(const SamplingMode& mode) {
  if (sampling_ || mode.blockSize < 0 || mode.recordLength < 0 || mode.recordCount < 0) return false;
  mode_ = mode;
  return true;
}

int32_t Sampler::BlockSize() const {
  if (mode_.blockSize > 0) return mode_.blockSize;
  // Without a set size a block is a tenth of a second: 100 samples at 1000 Hz. At 4 Hz the
  // rounding gives 0, which is raised to 1 so that delivery still advances.
  return std::max<int32_t>(1, static_cast<int32_t>(std::lround(generator_->sample_rate() / 10.0)));
}

HRESULT Sampler::Prepare(bool* goOn, std::wstring* error) {
  if (goOn) *goOn = false;
  Set(error, L"");
  if (sampling_) {
    Set(error, L"Sampling is already running.");
    return E_UNEXPECTED;
  }
  if (!target_) {
    Set(error, L"There is no document to sample into.");
    return E_FAIL;
  }
  if (script_.prepare != S_OK) {
    last_error_ = script_.prepareText;
    Set(error, script_.prepareText);
    return script_.prepare;
  }
  std::wstring message;
  if (!target_->CheckContinuity(&message)) {
    Set(error, message);
    return kSamplingRefused;
  }
  prepared_ = true;
  if (goOn) *goOn = true;
  return S_OK;
}

HRESULT Sampler::Begin(std::wstring* error) {
  Set(error, L"");
  if (sampling_) {
    Set(error, L"Sampling is already running.");
    return E_UNEXPECTED;
  }
  if (!prepared_ || !target_) {
    Set(error, L"Sampling was not prepared.");
    return E_UNEXPECTED;
  }
  // A preparation is good for one attempt, even one that fails below.
  prepared_ = false;
  if (script_.begin != S_OK) {
    last_error_ = script_.beginText;
    Set(error, script_.beginText);
    return script_.begin;
  }

  last_error_.clear();
  last_stop_ = StopReason::None;
  run_samples_ = record_samples_ = 0;
  records_started_ = records_done_ = 0;
  const auto block = static_cast<std::size_t>(BlockSize());
  // Deliver generates at most BlockSize() samples at a time, and the mode is locked during the
  // run, so these buffers are large enough.
  for (auto& b : buffer_) b.assign(block, 0.0f);
  SamplingRun run;
  run.sampleRate = generator_->sample_rate();
  run.sampleInterval = 1.0 / run.sampleRate;
  run.channels = channels_;
  run.mode = mode_;

  // Set before the first callback, so that a Stop made from OnSamplingStart takes effect.
  sampling_ = true;
  start_ms_ = clock_();
  target_->OnSamplingStart(run);
  if (!sampling_) return S_OK;  // the target stopped it at once
  if (!OpenRecord()) {
    EndRun(StopReason::TargetRefused);
    Set(error, L"The document refused the new record.");
    return E_FAIL;
  }
  // The target may also have stopped the run from OnRecordStart; a timer started then would
  // outlive the run.
  if (sampling_) StartTimer();
  return S_OK;
}

void Sampler::Stop() { EndRun(StopReason::Requested); }

bool Sampler::OpenRecord() {
  record_.index = records_started_++;
  record_.deviceSample = generator_->position();
  // Start times follow the device's position, not the run's beginning: position 5000 at 1000 Hz
  // gives 5 s.
  record_.startTime = static_cast<double>(record_.deviceSample) / generator_->sample_rate();
  record_samples_ = 0;
  // Open before the callback, so that a stop from inside it also ends the record. A refused record
  // is marked closed again and gets no OnRecordEnd.
  record_open_ = true;
  if (target_->OnRecordStart(record_)) return true;
  record_open_ = false;
  return false;
}

void Sampler::CloseRecord() {
  if (!record_open_) return;
  record_open_ = false;
  ++records_done_;
  target_->OnRecordEnd(record_, record_samples_);
}

void Sampler::EndRun(StopReason reason) {
  if (!sampling_ || ending_) return;
  // Keeps a Stop made from OnRecordEnd from ending the run twice. OnSamplingStop comes last, when
  // the sampler's state is already that of a finished run.
  ending_ = true;
  CloseRecord();
  sampling_ = false;
  prepared_ = false;
  StopTimer();
  last_stop_ = reason;
  ending_ = false;
  target_->OnSamplingStop(reason);
}

int64_t Sampler::Pump() {
  // A callback may pump again, directly or by dispatching timer messages; the nested call delivers
  // nothing.
  if (!sampling_ || ending_ || pumping_) return 0;
  pumping_ = true;
  const int64_t delivered = Deliver();
  pumping_ = false;
  return delivered;
}

int64_t Sampler::Deliver() {
  const double rate = generator_->sample_rate();
  int64_t due;
  if (mode_.pacing == Pacing::RealTime) {
    const uint64_t now = clock_();
    const double elapsed = now > start_ms_ ? static_cast<double>(now - start_ms_) : 0.0;
    // What should exist by now less what was delivered, so a late tick catches up: after 250 ms at
    // 1000 Hz with 200 samples delivered, 50 are due. A clock that went backwards counts as no
    // time elapsed.
    due = static_cast<int64_t>(std::floor(elapsed * rate / 1000.0)) - run_samples_;
  } else {
    due = BlockSize();
  }

  int64_t delivered = 0;
  while (due > 0 && sampling_) {
    // The next record opens when there are samples for it, so a full record is not followed by an
    // empty one.
    if (!record_open_) {
      if (!OpenRecord()) {
        EndRun(StopReason::TargetRefused);
        break;
      }
      if (!sampling_) break;
    }
    int64_t n = std::min<int64_t>(due, BlockSize());
    // Blocks are cut at the record's end: with blocks of 100 and records of 250, the third block
    // gives 50 samples to this record and the other 50 to the next.
    if (mode_.recordLength > 0) n = std::min(n, mode_.recordLength - record_samples_);
    if (script_.failAfterSamples >= 0) n = std::min(n, script_.failAfterSamples - run_samples_);
    if (n > 0) {
      std::array<float*, kChannelCount> out{};
      std::array<const float*, kChannelCount> recorded{};
      // The generator's array is indexed by channel number, the target's by place in the
      // selection: if channel 2 is selected first, recorded[0] points to buffer_[2].
      for (std::size_t i = 0; i < channels_.size(); ++i) {
        const int c = static_cast<int>(channels_[i]);
        out[c] = buffer_[c].data();
        recorded[i] = buffer_[c].data();
      }
      generator_->Generate(static_cast<std::size_t>(n), out);
      run_samples_ += n;
      record_samples_ += n;
      due -= n;
      delivered += n;
      target_->OnData(recorded.data(), static_cast<int32_t>(n));
      if (!sampling_) break;
    }
    // A limit of 0 fails the run before any data, and a negative one turns the scripted failure
    // off.
    if (script_.failAfterSamples >= 0 && run_samples_ >= script_.failAfterSamples) {
      last_error_ = script_.failText.empty() ? L"The acquisition device stopped responding." : script_.failText;
      EndRun(StopReason::DeviceFailed);
      break;
    }
    if (mode_.recordLength > 0 && record_samples_ >= mode_.recordLength) {
      CloseRecord();
      if (!sampling_) break;
      // With a record count of 0, records follow one another until something stops the run.
      if (mode_.recordCount > 0 && records_done_ >= mode_.recordCount) {
        EndRun(StopReason::Completed);
        break;
      }
    }
  }
  return delivered;
}

bool Sampler::RunToCompletion() {
  // Other modes have no end of their own or wait for the clock, so the loop below is kept to
  // virtual runs of a fixed size.
  if (!sampling_ || mode_.pacing != Pacing::Virtual || mode_.recordLength <= 0 || mode_.recordCount <= 0)
    return false;
  while (sampling_) Pump();
  return true;
}

void Sampler::StartTimer() {
  // A period of 0 leaves the pumping to the host.
  if (mode_.timerPeriodMs == 0 || timer_) return;
  timer_ = SetTimer(nullptr, 0, mode_.timerPeriodMs, &Sampler::TimerProc);
  if (timer_) Timers()[timer_] = this;
}

void Sampler::StopTimer() {
  if (!timer_) return;
  KillTimer(nullptr, timer_);
  Timers().erase(timer_);
  timer_ = 0;
}

void CALLBACK Sampler::TimerProc(HWND, UINT, UINT_PTR id, DWORD) {
  // A timer message already queued can still arrive after KillTimer; its id is no longer in the
  // map, so it is ignored.
  auto it = Timers().find(id);
  if (it != Timers().end()) it->second->Pump();
}

}  // namespace quellmar::device
