#pragma once
// The host's lane display settings (quellmar/display.h) with their defaults, and the setters
// automation changes them with.
#include <functional>
#include <map>
#include <mutex>

#include "comutil.h"
#include "quellmar/display.h"
#include "tracked.h"

namespace quellmar {
class Framework;
}

namespace quellmar::display {

class QMAPI LaneDisplaySettings final : public ILaneDisplaySettings, public Tracked {
 public:
  LaneDisplaySettings() : Tracked("LaneDisplaySettings") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetColour(DWORD kind, LONGLONG key, COLORREF* colour) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelNumber(LONG kind, LONG channel, LONG* number) noexcept override;
  HRESULT STDMETHODCALLTYPE GetGrid(VARIANT_BOOL* on, COLORREF* colour, LONG* mode) noexcept override;
  HRESULT STDMETHODCALLTYPE GetShowAxisValues(VARIANT_BOOL* show) noexcept override;
  HRESULT STDMETHODCALLTYPE GetCommentStyle(DWORD* style) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLineStyle(LONG kind, LONG channel, LONG* style) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLineWidth(LONG channel, LONG* width) noexcept override;

  // Defaults: white background; grid shown in light grey (192, 192, 192), mode 0; axis values
  // shown; comment style 0xE0000000; channel numbers channel + 1; every trace black, excluded
  // records in the normal grey (style 0), pens 1 pixel wide.
  static constexpr COLORREF kBackground = 0xFFFFFF;
  static constexpr COLORREF kGridColour = 0xC0C0C0;
  static constexpr DWORD kCommentStyle = 0xE0000000;

  // Automation.
  void SetBackground(COLORREF colour);
  void SetGrid(bool on, COLORREF colour, LONG mode);
  void SetShowAxisValues(bool show);
  void SetCommentStyle(DWORD style);
  void SetTraceColour(LONG channel, COLORREF colour);    // -1: every channel without its own
  void SetLineStyle(LONG channel, LONG style);           // -1: every channel
  void SetLineWidth(LONG channel, LONG width);           // -1: every channel; at least 1
  void Reset();
  // Called after each automation change above (the host tells the open documents and views).
  void SetChangeHook(std::function<void()> hook);

 private:
  void Changed();
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<ILaneDisplaySettings>::value) return static_cast<ILaneDisplaySettings*>(this);
    return nullptr;
  }
  template <class T>
  static T PerChannel(const std::map<LONG, T>& values, LONG channel, T fallback) {
    auto it = values.find(channel);
    if (it != values.end()) return it->second;
    it = values.find(-1);
    return it != values.end() ? it->second : fallback;
  }
  std::mutex mutex_;
  COLORREF background_ = kBackground;
  bool grid_on_ = true;
  COLORREF grid_colour_ = kGridColour;
  LONG grid_mode_ = 0;
  bool axis_values_ = true;
  DWORD comment_style_ = kCommentStyle;
  std::map<LONG, COLORREF> trace_colours_;
  std::map<LONG, LONG> line_styles_;
  std::map<LONG, LONG> line_widths_;
  std::function<void()> change_hook_;
};

// Registers `settings` as the display-settings service (quellmar/display.h).
QMAPI void InstallDisplaySettings(Framework& framework, LaneDisplaySettings* settings);

}  // namespace quellmar::display
