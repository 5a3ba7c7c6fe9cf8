#pragma once
// SettingsPreview: the Settings dialog's preview of the detected cycles. This is the seam the
// trace-drawing library's preview window fills: for now it keeps the preview's place and the
// source channel's units text and availability, and draws nothing, so the dialog's preview area
// stays empty.
//
// GetSelectionForSettingsPreview: the record, start, end and horizontal compression the preview
// starts with, from the host's selection (or the range the recording view shows).
#include <cstdint>

#include <owl/window.h>

#include "analysis/settings/bpsettings.h"
#include "foundation/orvstring.h"
#include "quellmar/recording.h"

namespace Pressora {

class SettingsPreview {
 public:
  // Over the host document, inside the dialog window `parent`, reading the dialog's settings
  // copy (which the dialog changes between calls).
  SettingsPreview(IKymarDocument* hostDocument, owl::TWindow* parent, const BPSettings* settings);
  ~SettingsPreview();
  SettingsPreview(const SettingsPreview&) = delete;
  SettingsPreview& operator=(const SettingsPreview&) = delete;

  // The outer rectangle of the preview pane, in the dialog's client coordinates.
  void Place(const RECT& outer) noexcept { outer_ = outer; }
  const RECT& Outer() const noexcept { return outer_; }
  // Rebuilds the preview's traces for the current settings.
  void Rebuild() noexcept { ++rebuilds_; }
  // Brings the shown range up to date (flags: 1 range, 2 vertical scale, 4 time format).
  void UpdateView(int flags) noexcept;
  // Reads the source channel's units text and whether it has data in the preview's record.
  void ReadChannelProperties();

  const ORV::String& UnitsText() const noexcept { return units_; }
  bool ChannelAvailable() const noexcept { return available_; }
  int Rebuilds() const noexcept { return rebuilds_; }

 private:
  IKymarDocument* hostDocument_ = nullptr;  // counted
  IKymarDataDocument* data_ = nullptr;      // counted
  // The dialog the live preview's window will be made in; the empty seam does not draw yet.
  [[maybe_unused]] owl::TWindow* parent_;
  const BPSettings* settings_;
  RECT outer_{0, 0, 0, 0};
  ORV::String units_;
  bool available_ = false;
  int rebuilds_ = 0;
};

// The preview's start: from the host's selection when there is one, else from the range the
// recording view shows. `record` is the start's record, `start` and `end` data positions, and
// `compression` the samples per pixel (1 when nothing better is known).
void GetSelectionForSettingsPreview(IKymarDocument* hostDocument, int32_t* record, int64_t* start, int64_t* end,
                                    double* compression);

}  // namespace Pressora
