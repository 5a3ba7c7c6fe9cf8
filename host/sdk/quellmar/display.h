#pragma once
// The display settings the trace lanes read: grid, axis values, comment style, background,
// trace colours, line styles and widths. The host's object is the class-registry service
// ZELMakeId(registry id of ZEL_DISPLAY_SETTINGS_SERVICE_GUID, ZEL_DISPLAY_SETTINGS_SUBID); each
// value has the host's default until automation changes it. (Unit names are IZELUnit objects
// of the units service.)
#include "quellmar/classes.h"

inline constexpr GUID ZEL_DISPLAY_SETTINGS_SERVICE_GUID = pl::guid("{C203FC30-7AAA-11D3-80B9-005004AD3C53}");
constexpr WORD ZEL_DISPLAY_SETTINGS_SUBID = 20;

// GetColour kinds.
constexpr DWORD ZEL_COLOUR_BACKGROUND = 0;          // key 0: the lanes' background
constexpr DWORD ZEL_COLOUR_TRACE = 0x80000000;      // key: a channel reference (channel in the
                                                    // low 32 bits): its trace colour
// GetChannelNumber kind: the number shown for a channel (1-based).
constexpr LONG ZEL_CHANNEL_NUMBER_SHOWN = 1;
// GetLineStyle kind: the style of excluded records' traces (0 normal grey, 1 lighter grey).
constexpr LONG ZEL_LINE_STYLE_EXCLUDED = 2;

struct ILaneDisplaySettings : IUnknown {
  // 3: a colour (see ZEL_COLOUR_*). E_INVALIDARG for an unknown kind.
  virtual HRESULT STDMETHODCALLTYPE GetColour(DWORD kind, LONGLONG key, COLORREF* colour) noexcept = 0;
  // 4: the number shown for `channel`.
  virtual HRESULT STDMETHODCALLTYPE GetChannelNumber(LONG kind, LONG channel, LONG* number) noexcept = 0;
  // 5: whether the grid is shown, its colour and its mode (0 lines, else dots at crossings;
  //    1 darkens instead of lightening).
  virtual HRESULT STDMETHODCALLTYPE GetGrid(VARIANT_BOOL* on, COLORREF* colour, LONG* mode) noexcept = 0;
  // 6: whether the value axis is drawn at record starts.
  virtual HRESULT STDMETHODCALLTYPE GetShowAxisValues(VARIANT_BOOL* show) noexcept = 0;
  // 7: the comment style bits (bit 31: all comment kinds; 0x40000000, 0x20000000: drawing
  //    flags).
  virtual HRESULT STDMETHODCALLTYPE GetCommentStyle(DWORD* style) noexcept = 0;
  // 8: a line style for `channel` (see ZEL_LINE_STYLE_*). E_INVALIDARG for an unknown kind.
  virtual HRESULT STDMETHODCALLTYPE GetLineStyle(LONG kind, LONG channel, LONG* style) noexcept = 0;
  // 9: the trace pen width for `channel` in pixels.
  virtual HRESULT STDMETHODCALLTYPE GetLineWidth(LONG channel, LONG* width) noexcept = 0;

 protected:
  ~ILaneDisplaySettings() = default;
};
PL_INTERFACE_ID(ILaneDisplaySettings, "{B43836B3-BDA6-4F14-8DB2-754731A027BE}");
