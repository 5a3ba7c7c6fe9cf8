#pragma once
// The sampling control of the simulated acquisition device as the module sees it
// (ISamplingControl of quellmar/online.h): a COM object over a device::Sampler. It is what a
// recording document hands out as its sampling object (IKymarDocument slot 50), and it samples
// into whatever sampling target it is given: an object that answers IKymarSamplingTarget and,
// on the host's side, IHostSamplingTarget (the recording document does).
//
// The control holds a reference to its target until the target is released or replaced; a
// document that closes takes itself back (ReleaseTarget), which ends a running run first.
#include <functional>
#include <string>

#include "comutil.h"
#include "device/sampler.h"
#include "quellmar/online.h"
#include "tracked.h"

// The host's side of a sampling target: the device's SamplingTarget behind a COM object.
struct IHostSamplingTarget : IUnknown {
  virtual quellmar::device::SamplingTarget* STDMETHODCALLTYPE GetSamplingTarget() noexcept = 0;

 protected:
  ~IHostSamplingTarget() = default;
};
PL_INTERFACE_ID(IHostSamplingTarget, "{2F0B7E5C-91A4-4E3B-8C6D-5A1E9F3B7D24}");

namespace quellmar {

class QMAPI SamplingControl final : public ISamplingControl, public Tracked {
 public:
  // `device`: the simulated device's signal (by default the device as it comes); `clockMs` as
  // for device::Sampler.
  explicit SamplingControl(const device::WaveformConfig& device = device::DefaultDevice(),
                           std::function<uint64_t()> clockMs = {});
  QM_IUNKNOWN_METHODS

  // The host's own handle on the device (configuration, channels, mode, pumping, scripted
  // failures).
  device::Sampler& sampler() { return sampler_; }
  // The target's COM object, or null.
  IUnknown* target_object() const { return target_.get(); }
  // How a refused preparation is shown (the host's message box); without it nothing is shown.
  void SetReporter(std::function<void(const std::wstring&)> report) { report_ = std::move(report); }

  // Host-side forms of SetTarget and ReleaseTarget.
  HRESULT Target(IUnknown* target);
  HRESULT Untarget(IUnknown* target);

  // --- ISamplingControl ---
  HRESULT STDMETHODCALLTYPE GetSampler(ISamplingControl** sampler) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDeviceCount(LONG reserved, LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE IsSampling(LONG reserved, VARIANT_BOOL* sampling) noexcept override;
  HRESULT STDMETHODCALLTYPE PrepareSampling(LONG reserved, VARIANT_BOOL* goOn, IORVString** error) noexcept override;
  HRESULT STDMETHODCALLTYPE BeginSampling(LONG reserved, LONG reserved2, IORVString** error) noexcept override;
  HRESULT STDMETHODCALLTYPE StopSampling(LONG reserved, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSamplingMode(LONG reserved, DWORD mode, LONG records) noexcept override;
  HRESULT STDMETHODCALLTYPE SetTarget(LONG reserved, IUnknown* target) noexcept override;
  HRESULT STDMETHODCALLTYPE ReleaseTarget(LONG reserved, IUnknown* target) noexcept override;
  HRESULT STDMETHODCALLTYPE SelectChannels(LONG reserved, DWORD channels) noexcept override;
  QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(07) QM_RESERVED(08) QM_RESERVED(09) QM_RESERVED(10)
  QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14) QM_RESERVED(16) QM_RESERVED(17)
  QM_RESERVED(18) QM_RESERVED(22) QM_RESERVED(23) QM_RESERVED(25) QM_RESERVED(26) QM_RESERVED(27)
  QM_RESERVED(30) QM_RESERVED(31) QM_RESERVED(32) QM_RESERVED(33)

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<ISamplingControl>::value) return static_cast<ISamplingControl*>(this);
    return nullptr;
  }
  device::Sampler sampler_;
  Ref<IUnknown> target_;  // identity of the target's object
  std::function<void(const std::wstring&)> report_;
};

}  // namespace quellmar
