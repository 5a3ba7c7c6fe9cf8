/*
 * Puts a COM face on a device::Sampler: calls are checked, translated and passed on, and
 * exceptions are turned into HRESULTs where texts, targets or lists are handled. The control keeps
 * the target's COM object alive in target_ while the sampler works with the bare SamplingTarget
 * pointer obtained from it, so the two are set and cleared together. A run goes through SetTarget,
 * PrepareSampling and BeginSampling, in that order.
 */
#include "device/control.h"

namespace quellmar {

namespace {

// An empty text is handed out as null, so callers must accept a null string as "no message".
// Otherwise the caller gets one reference to release.
HRESULT GiveText(const std::wstring& text, IORVString** out) {
  if (!out) return S_OK;
  *out = text.empty() ? nullptr : NewHostString(text);
  return S_OK;
}

}  // namespace

SamplingControl::SamplingControl(const device::WaveformConfig& device, std::function<uint64_t()> clockMs)
    : Tracked("SamplingControl"), sampler_(device, std::move(clockMs)) {}

// Goes through Untarget so that a run in progress ends, and the target hears of it, while the
// reference is still held.
void SamplingControl::Dispose() noexcept {
  if (target_) Untarget(target_.get());
}

HRESULT SamplingControl::Target(IUnknown* target) {
  if (!target) return E_POINTER;
  auto host = QueryAs<IHostSamplingTarget>(target);
  if (!host || !QueryAs<IKymarSamplingTarget>(target)) return E_INVALIDARG;
  // COM guarantees one IUnknown pointer per object, so comparing identities recognises the same
  // target whichever interface was passed in. Setting the current target again leaves its run
  // alone.
  Ref<IUnknown> identity = QueryAs<IUnknown>(target);
  if (identity.get() == target_.get()) return S_OK;
  // The old target hears the end of its run while the control still holds it.
  Ref<IUnknown> old = std::move(target_);
  target_ = std::move(identity);
  sampler_.SetTarget(host->GetSamplingTarget());
  return S_OK;
}

HRESULT SamplingControl::Untarget(IUnknown* target) {
  if (!target) return E_POINTER;
  Ref<IUnknown> identity = QueryAs<IUnknown>(target);
  if (!target_ || identity.get() != target_.get()) return S_FALSE;
  auto host = QueryAs<IHostSamplingTarget>(target);
  // The sampler lets go first, because ending the run calls into the target. The reference is
  // dropped when `old` goes out of scope, with target_ already null.
  if (host) sampler_.ReleaseTarget(host->GetSamplingTarget());
  Ref<IUnknown> old = std::move(target_);
  return S_OK;
}

HRESULT SamplingControl::GetSampler(ISamplingControl** sampler) noexcept {
  if (!sampler) return E_POINTER;
  AddRef();
  *sampler = this;
  return S_OK;
}

HRESULT SamplingControl::GetDeviceCount(LONG, LONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = 1;
  return S_OK;
}

HRESULT SamplingControl::IsSampling(LONG, VARIANT_BOOL* sampling) noexcept {
  if (!sampling) return E_POINTER;
  *sampling = sampler_.IsSampling() ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT SamplingControl::PrepareSampling(LONG, VARIANT_BOOL* goOn, IORVString** error) noexcept {
  if (goOn) *goOn = VARIANT_FALSE;
  if (error) *error = nullptr;
  try {
    bool go = false;
    std::wstring text;
    HRESULT hr = sampler_.Prepare(&go, &text);
    // A refusal of the target is the host's to show; the caller stays silent about it.
    if (hr == device::kSamplingRefused && report_)
      report_(text.empty() ? L"The data cannot be appended to this document." : text);
    if (goOn) *goOn = go ? VARIANT_TRUE : VARIANT_FALSE;
    GiveText(text, error);
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SamplingControl::BeginSampling(LONG, LONG, IORVString** error) noexcept {
  if (error) *error = nullptr;
  try {
    std::wstring text;
    HRESULT hr = sampler_.Begin(&text);
    GiveText(text, error);
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SamplingControl::StopSampling(LONG, LPARAM, LPARAM) noexcept {
  if (!sampler_.IsSampling()) return S_FALSE;
  sampler_.Stop();
  return S_OK;
}

HRESULT SamplingControl::SetSamplingMode(LONG, DWORD mode, LONG records) noexcept {
  if (sampler_.IsSampling()) return E_UNEXPECTED;
  if (records < 0) return E_INVALIDARG;
  // Starts from the current mode so that the block size and timer period survive. The flag bit of
  // `mode` picks the pacing and the remaining bits are the record length in samples; a mode of 0
  // means virtual pacing and records without a fixed length.
  device::SamplingMode m = sampler_.mode();
  m.pacing = (mode & KYMAR_SAMPLING_REAL_TIME) ? device::Pacing::RealTime : device::Pacing::Virtual;
  m.recordLength = static_cast<int64_t>(mode & ~KYMAR_SAMPLING_REAL_TIME);
  m.recordCount = records;
  return sampler_.SetMode(m) ? S_OK : E_INVALIDARG;
}

HRESULT SamplingControl::SetTarget(LONG, IUnknown* target) noexcept {
  try {
    return Target(target);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SamplingControl::ReleaseTarget(LONG, IUnknown* target) noexcept {
  try {
    return Untarget(target);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT SamplingControl::SelectChannels(LONG, DWORD channels) noexcept {
  if (sampler_.IsSampling()) return E_UNEXPECTED;
  std::vector<device::Channel> chosen;
  if (channels & KYMAR_ALL_CHANNELS) {
    // The all-channels flag must stand alone. It becomes one bit per channel: with 3 channels, (1
    // << 3) - 1 = 0b111. An empty mask gets as far as SetChannels, which refuses it.
    if (channels != KYMAR_ALL_CHANNELS) return E_INVALIDARG;
    channels = (1u << device::kChannelCount) - 1;
  }
  if (channels >> device::kChannelCount) return E_INVALIDARG;
  try {
    for (int c = 0; c < device::kChannelCount; ++c)
      if (channels & (1u << c)) chosen.push_back(static_cast<device::Channel>(c));
    return sampler_.SetChannels(chosen) ? S_OK : E_INVALIDARG;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

}  // namespace quellmar
