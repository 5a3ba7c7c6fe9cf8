#pragma once
// The preview data pane: a data pane that shows a host record and, through a small control
// bar of three buttons (show the stored record, start sampling, pause), samples from the
// host's acquisition device into a scratch record of its own. The scratch record is a new
// record made by the stored record's factory, kept in a scratch compound file that goes away
// with it; it is shown while it fills and while sampling is paused. Showing the stored record
// again stops sampling and returns to the position the stored record had.
#include <memory>

#include <windows.h>

#include "quellmar/online.h"
#include "tracedraw/comref.h"
#include "tracedraw/controls.h"
#include "tracedraw/data_pane.h"

namespace KymarDraw {

// The preview pane's states, also the commands of the control bar's buttons, and the command
// that repeats the current state's command.
constexpr LONG kPreviewStored = static_cast<LONG>(kPreviewStoredRecord);   // showing the stored record
constexpr LONG kPreviewSampling = static_cast<LONG>(kPreviewStart);       // sampling into the scratch record
constexpr LONG kPreviewPaused = static_cast<LONG>(kPreviewPause);         // paused, the scratch record shown
constexpr LONG kPreviewRepeat = 103;

// The kind of the notice the pane's observers get after a command of the bar, and its payload.
inline constexpr GUID kPreviewCommandNoticeGuid = pl::guid("{F525785A-CA60-4A47-89A3-97D42CBA98E9}");
struct PreviewCommandNotice {
  LONG value;        // 0: the stored record is shown, 1: the scratch record
  IUnknown* record;  // that record, referenced for the duration of the notice
};

class PreviewDataPane : public DataPane, public PreviewControlOwner {
 public:
  // The record shown (may be null): the pane's record and the stored record.
  explicit PreviewDataPane(IUnknown* record = nullptr);
  ~PreviewDataPane() override;

  // The control bar's commands (100 show the stored record, 101 start, 102 pause, 103 the
  // current state's again). Nothing happens without a sampler. A start that does not leave
  // the device sampling (a refusal, a failure, a scratch record that cannot be made) keeps
  // the state it came from: the stored record stays shown, or the paused scratch record.
  virtual void OnPreviewCommand(LONG command, LPARAM a, LPARAM b);
  // PreviewControlOwner: a button of the bar.
  void OnPreviewCommand(UINT command) override { OnPreviewCommand(static_cast<LONG>(command), 0, 0); }
  bool HasSampler() const override { return static_cast<bool>(sampler_); }
  // Tells the pane's observers (its subject) what a command chose.
  void NotifyPreviewObservers(LONG value, IUnknown* record) override;
  void PreviewControlGone(const PreviewControl* bar) override;
  // Rescales lane 0. Kind 2: its strips scale automatically, then the left axis's window is
  // widened downwards and the right axis's upwards by their own spans, so that two overlaid
  // traces share the lane without overlapping. Kind 4: only the strips. Kind 8: flags bit 0
  // the left strip with a notification 0, bit 1 a notification 1 alone, each followed by a
  // full redraw. Other kinds do nothing.
  virtual void AutoscaleCommand(LONG kind, LONG flags, LONG value);
  // A notification of the owner (nothing here).
  virtual void OnPreviewNotify(LONG) {}
  // The window services of the preview: the control bar, and a second control (none).
  virtual std::unique_ptr<PreviewControl> CreatePreviewControl(DWORD style) = 0;
  virtual std::unique_ptr<ControlBase> CreateSecondControl(DWORD) { return nullptr; }

  // Starts sampling into the existing scratch record without any message: E_FAIL without a
  // scratch record or a sampler, S_FALSE while sampling, else the device's result.
  HRESULT StartSampling();

  using DataPane::Attach;
  using DataPane::Detach;
  HRESULT Attach(HWND parent, HWND own) override;
  // Stops sampling, then detaches the lanes.
  HRESULT Detach() override;
  HRESULT Place(const owl::TRect& outer) override;
  // Lays the pane out and puts the control bar under the lanes (nothing without a bar).
  HRESULT Resize(const owl::TSize& size) override;
  // A new stored record: a scratch record is released from the sampler and dropped, and the
  // stored record is what is shown.
  HRESULT SetRecord(DWORD flags, IUnknown* record, const LONGLONG* start) override;

  // The sampling control of the preview (null: no acquisition device), set by the owner. A
  // scratch record is released from the old control and made the new one's target; the bar is
  // enabled with a control and disabled without.
  void SetSampler(ISamplingControl* sampler);
  ISamplingControl* Sampler() const { return sampler_.get(); }
  LONG State() const { return state_; }
  IUnknown* StoredRecord() const override { return stored_.get(); }
  IUnknown* ScratchRecord() const override { return scratch_.get(); }
  IUnknown* ShownRecord() const { return record_.get(); }
  PreviewControl* PreviewBar() const { return preview_.get(); }
  LONGLONG SavedPosition() const { return savedPosition_; }

 protected:
  // Makes the scratch record (when there is none), points the sampler at it and shows it;
  // false when no scratch record can be made (the reason in *error).
  bool PrepareScratchRecord(HRESULT* error);
  // Stops sampling, drops the scratch record and shows the stored record where it was.
  void ReturnToStoredRecord();
  // Mode, preparation and start; the error text of the device in *text.
  HRESULT BeginDeviceRun(ORV::String* text);
  bool DeviceSampling() const;
  void ReportStartFailure(HRESULT result, const ORV::String& text);

  LONGLONG savedPosition_ = 0;
  std::unique_ptr<PreviewControl> preview_;
  std::unique_ptr<ControlBase> second_;
  ComRef<IUnknown> stored_;
  ComRef<IUnknown> scratch_;
  ComRef<ISamplingControl> sampler_;
  LONG state_ = kPreviewStored;
  DWORD options_ = 0;
};

}  // namespace KymarDraw
