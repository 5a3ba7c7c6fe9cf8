#pragma once
// SettingsPreview: the Settings dialog's live picture of what the current settings do to the
// pressure source channel. It takes a preview record of the recording from the host, adds two
// channels to it and puts host arithmetic calculations on them: channel A carries the source
// expression (the source, or its smoothed form), channel B the comment expression, whose
// evaluation makes the module's comment generator place comments at the detected cycles. A
// preview pane shows the record with a grid, the source trace, the smoothed trace, the comments
// and a null trace over channel B (which keeps channel B, and so the comments, computed).
//
// A key of what the drawers and calculations depend on makes rebuilding idempotent: Rebuild
// touches nothing while source channel, smoothing, expressions and units stay the same, and
// replaces only the calculation whose expression or units changed. The calculations of the
// preview record are compared with the key they were made for, which a pass through a channel
// without data does not change: coming back to the same settings computes nothing again.
//
// The preview record computes its channels only as far into each record as the preview can
// show: up to the end of the shown range and as far again (before the pane is placed: 8192
// columns at the settings' compression from the preview's start). Before the pane paints a
// range beyond that, the length at least doubles and both calculations are made again; the
// detected cycles are those of the whole record, since the detection reads the whole source.
//
// GetSelectionForSettingsPreview: the record, start, end and horizontal compression the preview
// starts with, from the host's selection (or the range the recording view shows).
// GetChannelValueRange: the channel's extremes in a record, in the channel's units.
#include <cstdint>
#include <memory>

#include <owl/window.h>

#include "analysis/settings/bpsettings.h"
#include "foundation/orvstring.h"
#include "quellmar/online.h"
#include "quellmar/recording.h"
#include "tracedraw/data_pane.h"

namespace Pressora {

// What the preview needs of its pane besides the data pane's own operations: the preview
// pane's scratch record, its sampler and its start of sampling, and the pane's window.
class PreviewPaneAccess {
 public:
  virtual ~PreviewPaneAccess() = default;
  virtual KymarDraw::DataPane* Pane() = 0;
  // The record sampling writes into; null until sampling first started.
  virtual IUnknown* ScratchRecord() = 0;
  // The record the pane shows: the stored record or the scratch record.
  virtual IUnknown* ShownRecord() = 0;
  // The pane's sampler (not counted for the caller); null when it has none.
  virtual ISamplingControl* Sampler() = 0;
  // The pane takes `sampler` (null: none) over: a scratch record it has leaves the old
  // sampler's target for the new one's, and the control bar is enabled when it has a sampler.
  virtual void SetSampler(ISamplingControl* sampler) = 0;
  virtual HRESULT StartSampling() = 0;
  // The time-format flags word the pane's time texts follow.
  virtual void SetTimeFormatFlags(DWORD flags) = 0;
};

class SettingsPreview {
 public:
  // What the drawers and calculations were last built for.
  struct Key {
    bool valid = false;
    bool smoothingOn = false;
    int32_t sourceChannel = 0;
    ORV::String sourceExpr;
    ORV::String commentExpr;
    ORV::String units;
    // Field by field: valid, source channel, smoothing, source expression, comment expression,
    // units (texts character by character).
    bool operator==(const Key& other) const;
  };

  // Over the host document, inside the dialog window `parent`, reading the dialog's settings
  // copy (which the dialog changes between calls). Builds the preview record, its channels, the
  // pane and its drawers.
  SettingsPreview(IKymarDocument* hostDocument, owl::TWindow* parent, const BPSettings* settings);
  ~SettingsPreview();
  SettingsPreview(const SettingsPreview&) = delete;
  SettingsPreview& operator=(const SettingsPreview&) = delete;

  // The outer rectangle of the preview pane, in the dialog's client coordinates.
  void Place(const RECT& outer);
  const RECT& Outer() const noexcept { return outer_; }
  // Brings drawers and calculations up to date with the settings; nothing when the key is
  // unchanged.
  void Rebuild();
  // Flag 4: the horizontal ratio and the start position; flag 1: the vertical range and the
  // unit prefix. Nothing while the channel is not available.
  void UpdateView(int flags);
  // Reads the source channel's units text and whether it has data in the current record.
  void ReadChannelProperties();

  const ORV::String& UnitsText() const noexcept { return units_; }
  bool ChannelAvailable() const noexcept { return available_; }
  const Key& CachedKey() const noexcept { return key_; }
  // What the preview record's calculations were last made for (not valid before the first).
  const Key& CalculationKey() const noexcept { return calcKey_; }
  // The preview's channels in the preview record (host channel references).
  KymarChannelRef ChannelA() const noexcept { return channelA_; }
  KymarChannelRef ChannelB() const noexcept { return channelB_; }
  IUnknown* PreviewRecord() const noexcept { return record_; }
  KymarDraw::DataPane* Pane() const noexcept { return face_ ? face_->Pane() : nullptr; }
  PreviewPaneAccess* PaneAccess() const noexcept { return face_.get(); }

  // Gives the pane the host's sampling control when the host has a device that is not
  // sampling (called at construction).
  void TakeSampler();
  // Sampling made a new scratch record: it gets the calculations of channels A and B.
  void ScratchRecordMade();
  // Sampled data came: while they are shown, the vertical window widens to take them in.
  void ShownDataGrew();
  // The pane is about to paint: a shown range beyond what the preview record's channels are
  // computed over has them computed further first.
  void CoverShownRange();
  // How many samples of each record the preview record's channels are computed over (-1 before
  // the first computing).
  LONG CalculatedLength() const noexcept { return calculatedLength_; }

 private:
  Key MakeKey() const;
  // Puts the calculations that `key` changes against `made`, what the record's calculations were
  // made for (not valid, or with `all`: both), on the channels of one record.
  void UpdatePreviewChannels(IUnknown* record, const Key& key, const Key& made, bool all = false);
  // How many samples of each record the preview must compute to show what it shows, with room
  // to scroll.
  LONG NeededLength() const;
  // Raises the preview record's calculated length to cover NeededLength (at least doubling it);
  // true when it grew from a length the channels were computed over (they need computing again).
  bool GrowCalculatedLength();
  // The source channel's extremes in the record shown, in the lane's prefix; false when there
  // are none usable (none, not finite, or one value).
  bool ShownRange(double* largest, double* smallest) const;

  IKymarDocument* hostDocument_ = nullptr;  // counted
  IKymarDataDocument* data_ = nullptr;      // counted
  IUnknown* record_ = nullptr;              // counted: the preview record
  owl::TWindow* parent_;  // the dialog the preview window is made in
  const BPSettings* settings_;
  std::unique_ptr<PreviewPaneAccess> face_;
  Key key_;
  Key calcKey_;
  LONG calculatedLength_ = -1;
  RECT outer_{0, 0, 0, 0};
  ORV::String units_{L"?"};
  bool available_ = false;
  KymarChannelRef channelA_;
  KymarChannelRef channelB_;
};

// Puts a host arithmetic calculation with `expression` and `units` on `channel` of `record`
// (an object answering IKymarDataDocument), taking off the calculation it had. False when the
// host's arithmetic calculation or its settings cannot be had (the channel then keeps the
// calculation it had), or the calculation is refused.
bool CreateChannelCalc(IUnknown* record, const ORV::String& expression, const ORV::String& units,
                       KymarChannelRef channel);

// The preview's start: from the host's selection when there is one, else from the range the
// recording view shows. `record` is the start's record index, `start` and `end` record
// positions packed as 64-bit values (record high, sample low), and `compression` the samples
// per pixel (1 when nothing better is known).
void GetSelectionForSettingsPreview(IKymarDocument* hostDocument, int32_t* record, int64_t* start, int64_t* end,
                                    double* compression);

// The largest and smallest value of `channel` in `record`, through the channel's scaling in that
// record (or the recording's own). False when the host has no data document, no extremes for the
// channel there (an empty or missing record), or no scaling; the values are written whenever
// there is a data document.
bool GetChannelValueRange(IKymarDocument* hostDocument, int32_t channel, int32_t record, double* largest,
                          double* smallest);

}  // namespace Pressora
