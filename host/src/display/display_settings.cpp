/*
 * Answers lane display queries from values guarded by one mutex and lets automation change them.
 * Each setter stores its value under the lock, releases it and then runs the change hook, so the
 * hook can read the new values back through the getters. Trace colours, line styles and line
 * widths sit in maps by channel, where key -1 serves channels that have no entry of their own.
 */
#include "display/display_settings.h"

#include "framework_object.h"

namespace quellmar::display {

HRESULT LaneDisplaySettings::GetColour(DWORD kind, LONGLONG key, COLORREF* colour) noexcept {
  if (!colour) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  if (kind == ZEL_COLOUR_BACKGROUND) {
    *colour = background_;
    return S_OK;
  }
  // Only the low 32 bits of the key select the channel, read as signed: 0x100000002 gives channel
  // 2, and 0xFFFFFFFF gives -1, the shared entry.
  if (kind == ZEL_COLOUR_TRACE) {
    *colour = PerChannel<COLORREF>(trace_colours_, static_cast<LONG>(key & 0xFFFFFFFF), 0);
    return S_OK;
  }
  return E_INVALIDARG;
}

HRESULT LaneDisplaySettings::GetChannelNumber(LONG kind, LONG channel, LONG* number) noexcept {
  if (!number) return E_POINTER;
  if (kind != ZEL_CHANNEL_NUMBER_SHOWN || channel < 0) return E_INVALIDARG;
  *number = channel + 1;
  return S_OK;
}

// Null outputs are skipped, and one lock covers all three reads, so they come from the same
// SetGrid or Reset.
HRESULT LaneDisplaySettings::GetGrid(VARIANT_BOOL* on, COLORREF* colour, LONG* mode) noexcept {
  std::lock_guard<std::mutex> lock(mutex_);
  if (on) *on = grid_on_ ? VARIANT_TRUE : VARIANT_FALSE;
  if (colour) *colour = grid_colour_;
  if (mode) *mode = grid_mode_;
  return S_OK;
}

HRESULT LaneDisplaySettings::GetShowAxisValues(VARIANT_BOOL* show) noexcept {
  if (!show) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *show = axis_values_ ? VARIANT_TRUE : VARIANT_FALSE;
  return S_OK;
}

HRESULT LaneDisplaySettings::GetCommentStyle(DWORD* style) noexcept {
  if (!style) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *style = comment_style_;
  return S_OK;
}

HRESULT LaneDisplaySettings::GetLineStyle(LONG kind, LONG channel, LONG* style) noexcept {
  if (!style) return E_POINTER;
  if (kind != ZEL_LINE_STYLE_EXCLUDED) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mutex_);
  *style = PerChannel<LONG>(line_styles_, channel, 0);
  return S_OK;
}

HRESULT LaneDisplaySettings::GetLineWidth(LONG channel, LONG* width) noexcept {
  if (!width) return E_POINTER;
  std::lock_guard<std::mutex> lock(mutex_);
  *width = PerChannel<LONG>(line_widths_, channel, 1);
  return S_OK;
}

void LaneDisplaySettings::SetBackground(COLORREF colour) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    background_ = colour & 0xFFFFFF;
  }
  // Called after the inner block ends, because Changed locks the same non-recursive mutex.
  Changed();
}

void LaneDisplaySettings::SetGrid(bool on, COLORREF colour, LONG mode) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    grid_on_ = on;
    grid_colour_ = colour & 0xFFFFFF;
    grid_mode_ = mode;
  }
  Changed();
}

void LaneDisplaySettings::SetShowAxisValues(bool show) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    axis_values_ = show;
  }
  Changed();
}

void LaneDisplaySettings::SetCommentStyle(DWORD style) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    comment_style_ = style;
  }
  Changed();
}

void LaneDisplaySettings::SetTraceColour(LONG channel, COLORREF colour) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Every negative channel maps to the shared key, and the mask keeps the low 24 bits: (-5,
    // 0xFF102030) stores 0x102030 under -1.
    trace_colours_[channel < 0 ? -1 : channel] = colour & 0xFFFFFF;
  }
  Changed();
}

void LaneDisplaySettings::SetLineStyle(LONG channel, LONG style) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    line_styles_[channel < 0 ? -1 : channel] = style;
  }
  Changed();
}

void LaneDisplaySettings::SetLineWidth(LONG channel, LONG width) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // Widths of 0 or below are stored as 1.
    line_widths_[channel < 0 ? -1 : channel] = width < 1 ? 1 : width;
  }
  Changed();
}

void LaneDisplaySettings::Reset() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    background_ = kBackground;
    grid_on_ = true;
    grid_colour_ = kGridColour;
    grid_mode_ = 0;
    axis_values_ = true;
    comment_style_ = kCommentStyle;
    // With the maps empty, lookups return the getters' fallbacks: colour 0, style 0, width 1. The
    // change hook stays installed.
    trace_colours_.clear();
    line_styles_.clear();
    line_widths_.clear();
  }
  Changed();
}

void LaneDisplaySettings::SetChangeHook(std::function<void()> hook) {
  std::lock_guard<std::mutex> lock(mutex_);
  change_hook_ = std::move(hook);
}

void LaneDisplaySettings::Changed() {
  std::function<void()> hook;
  {
    std::lock_guard<std::mutex> lock(mutex_);
    // The copy keeps the function alive while it runs unlocked, even if SetChangeHook replaces it
    // meanwhile; the old hook may then still run once.
    hook = change_hook_;
  }
  if (hook) hook();
}

void InstallDisplaySettings(Framework& framework, LaneDisplaySettings* settings) {
  framework.AddService(framework.MakeId(ZEL_DISPLAY_SETTINGS_SERVICE_GUID, ZEL_DISPLAY_SETTINGS_SUBID),
                       static_cast<ILaneDisplaySettings*>(settings));
}

}  // namespace quellmar::display
