#pragma once
// The graph axis service and its axes: scales with ticks, labels, units and a title that draw
// their own band, either as child windows of their own (drag-scale strips the user drags to
// move or stretch the scale) or windowless (drawn by whoever holds them).
//
// The service is the class-registry service ZELMakeId(registry id of
// ZEL_AXIS_SERVICE_GUID, ZEL_AXIS_SERVICE_SUBID). Slots are numbered as the callers number them
// (QueryInterface, AddRef and Release are 0, 1 and 2); slots no caller uses are Reserved_NN.
//
// Coordinates. An axis shows the window {upper, lower} of values along its band (the rectangle
// of SetAxisRect): a horizontal axis (kind bit 0) from lower at the band's left to upper at its
// right, a vertical one from upper at the band's top to lower at its bottom. Window, extent and
// limits are in displayed units; the unit conversion {scale, offset} of SetUnits maps a value
// v in the data's base unit to the displayed value v * scale + offset. The transform
// (GetTransform) maps a base value v to the pixel edge + (v + offset) * scale, the edge being
// the band's left (horizontal) or top (vertical).
#include "quellmar/classes.h"
#include "quellmar/orvstring.h"

// The service's class: ZELMakeId(registry id of this GUID, 9).
inline constexpr GUID ZEL_AXIS_SERVICE_GUID = pl::guid("{C203FC30-7AAA-11D3-80B9-005004AD3C53}");
constexpr WORD ZEL_AXIS_SERVICE_SUBID = 9;

// Kind bits of the axis-creation operations (the axis keeps the kind as its style word).
constexpr DWORD ZEL_AXIS_HORIZONTAL = 0x1;  // an x axis; else a y axis
constexpr DWORD ZEL_AXIS_FAR_SIDE = 0x2;    // below the plot (x) or right of it (y): ticks on
                                            // the band's top or left edge, labels beyond them
constexpr DWORD ZEL_AXIS_PRINTING = 0x8;    // drawn for a printout: lines a device pixel wide
                                            // at 300 DPI and more become thicker
constexpr DWORD ZEL_AXIS_NO_FILL = 0x1;     // Draw flag: do not fill the band's background
constexpr DWORD ZEL_AXIS_REPAINTABLE = 0x8000;  // style: the band may be repainted alone

// The data-to-pixel mapping edge + (v + Offset) * Scale.
struct ZELTransformPair {
  double Scale;
  double Offset;
};

// A visible window or extent: upper first.
struct ZELAxisWindow {
  double upper;
  double lower;
};

// One tick of IGraphAxisTicks::GetTicks: the pixel offset from the band's left (horizontal) or
// top (vertical) edge, and its kind.
struct ZELAxisTick {
  LONG offset;
  LONG kind;  // ZEL_TICK_MAJOR or ZEL_TICK_MINOR
};
static_assert(sizeof(ZELAxisTick) == 8);
constexpr LONG ZEL_TICK_MINOR = 1;
constexpr LONG ZEL_TICK_MAJOR = 2;

// The OLE window face of an axis that is a window.
struct IOleWindow : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) noexcept = 0;

 protected:
  ~IOleWindow() = default;
};
PL_INTERFACE_ID(IOleWindow, "{00000114-0000-0000-C000-000000000046}");

// What a drag-scale strip tells the objects advised to it. `strip` is the control id the axis
// was made with (0 for a windowless axis).
struct IDragScaleObserver : IUnknown {
  // 3: the user starts dragging the band.
  virtual HRESULT STDMETHODCALLTYPE OnBeginDrag(LONG strip) noexcept = 0;
  // 4: the drag ended; a and b are 0.
  virtual HRESULT STDMETHODCALLTYPE OnEndDrag(LONG strip, LONGLONG a, LONGLONG b) noexcept = 0;
  // 5: the window changed (a drag, SetWindow, SetScale, an automatic scaling): the new
  //    transform; `value` is 0. The pair is valid during the call only.
  virtual HRESULT STDMETHODCALLTYPE OnScalingChanged(LONG strip, LONGLONG value, const ZELTransformPair* pair) noexcept = 0;
  // 6: the user asked for automatic scaling (a double click on the band).
  virtual HRESULT STDMETHODCALLTYPE OnAutoScale(LONG strip) noexcept = 0;
  // 7: the data range to scale to, {upper, lower} in base units; *identity (when given)
  //    VARIANT_TRUE when no conversion applies. S_OK when a range was given.
  virtual HRESULT STDMETHODCALLTYPE GetAutoScaleRange(LONG strip, double* range, VARIANT_BOOL* identity) noexcept = 0;
  // 8: the observer's destructor slot (the host never calls it).
  virtual void STDMETHODCALLTYPE DestroyObserver() noexcept = 0;

 protected:
  ~IDragScaleObserver() = default;
};
PL_INTERFACE_ID(IDragScaleObserver, "{EBAD47D0-A398-11D3-80C0-005004AD3C53}");

// An axis object. Texts are new host strings (out) or any string object (in).
struct IGraphAxis : IUnknown {
  // 3: the unit conversion (null: none, {1, 0}) and the units text (null keeps the text).
  virtual HRESULT STDMETHODCALLTYPE SetUnits(const ZELTransformPair* conversion, IORVString* units) noexcept = 0;
  // 4: the conversion (when `conversion` is given) and the units text (null when none).
  virtual HRESULT STDMETHODCALLTYPE GetUnits(ZELTransformPair* conversion, IORVString** units) noexcept = 0;
  // 5: the visible window, ordered so that upper >= lower, kept within the limits and the
  //    minimum span; the observers hear the new scaling.
  virtual HRESULT STDMETHODCALLTYPE SetWindow(const ZELAxisWindow* window) noexcept = 0;
  // 6: the visible window.
  virtual HRESULT STDMETHODCALLTYPE GetVisibleWindow(ZELAxisWindow* window) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: the band's rectangle (in the parent's client coordinates for a window axis, which moves
  //    there).
  virtual HRESULT STDMETHODCALLTYPE SetAxisRect(const RECT* rect) noexcept = 0;
  // 9: the transform into *pair; `reserved` may be null.
  virtual HRESULT STDMETHODCALLTYPE GetTransform(void* reserved, ZELTransformPair* pair) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  // 11: the band width (vertical axis) or height (horizontal axis) its ticks, labels, units
  //     and title need, plus `gap`, measured with the font of `dc` (null: the screen).
  virtual HRESULT STDMETHODCALLTYPE MeasureMargin(LONG gap, HDC dc, LONG reserved, LONG* pixels) noexcept = 0;
  // 12: the major ticks in pixels: *firstOffset the offset of the last major tick from the
  //     band's edge, *step the negative distance between two (so firstOffset, firstOffset +
  //     step, ... down to 0 reach every one). *spacing: in, the least distance wanted
  //     (0 or less: the axis's own); out, the value step between two major ticks.
  virtual HRESULT STDMETHODCALLTYPE GetTickSpacing(double* spacing, double* firstOffset, double* step) noexcept = 0;
  // 13: the title, drawn beside the labels (null: none).
  virtual HRESULT STDMETHODCALLTYPE SetTitle(IORVString* title) noexcept = 0;
  // 14: shows or hides the axis.
  virtual HRESULT STDMETHODCALLTYPE SetVisible(VARIANT_BOOL visible) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  // 19: draws the band into `dc` (ZEL_AXIS_NO_FILL in flags keeps the background);
  //     `reference` (may be null) is the DC the text is measured with.
  virtual HRESULT STDMETHODCALLTYPE Draw(HDC dc, HDC reference, DWORD flags) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_20() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_21() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_22() noexcept = 0;
  // 23: the full extent automatic scaling falls back to.
  virtual HRESULT STDMETHODCALLTYPE SetExtent(const ZELAxisWindow* extent) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_24() noexcept = 0;
  // 25: `observer` (an IDragScaleObserver; the axis holds a reference) hears the changes;
  //     `cookie` is kept for it. S_FALSE when it is advised already.
  virtual HRESULT STDMETHODCALLTYPE Advise(IUnknown* observer, LPARAM cookie) noexcept = 0;
  // 26: `observer` hears nothing more; S_FALSE when it was not advised.
  virtual HRESULT STDMETHODCALLTYPE Unadvise(IUnknown* observer, LPARAM cookie) noexcept = 0;
  // 27: the window never leaves [lower, upper] (upper == lower: no limits).
  virtual HRESULT STDMETHODCALLTYPE SetLimits(double upper, double lower) noexcept = 0;
  // 28: the window never spans less than `span`; `origin` is kept.
  virtual HRESULT STDMETHODCALLTYPE SetMinSpan(double span, double origin) noexcept = 0;
  // 29: automatic scaling: the first observer that gives a range (GetAutoScaleRange) sets the
  //     window (converted to displayed units); without one the window becomes the extent.
  //     S_FALSE when neither exists.
  virtual HRESULT STDMETHODCALLTYPE ApplyAutoScale(LONG kind, LONG flags, LONG value) noexcept = 0;
  // 30: a window axis takes mouse input when enabled (VARIANT_TRUE) and draws greyed when not.
  virtual HRESULT STDMETHODCALLTYPE EnableStrip(VARIANT_BOOL enable) noexcept = 0;
  // 31: nonzero shows the tick labels and units, 0 only the ticks.
  virtual HRESULT STDMETHODCALLTYPE SetLabelMask(DWORD mask) noexcept = 0;
  // 32, 33: the style word (the creation kind until set).
  virtual HRESULT STDMETHODCALLTYPE GetStyle(DWORD* flags) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetStyle(DWORD flags) noexcept = 0;
  // 34: a windowless copy with the same settings and no observers.
  virtual HRESULT STDMETHODCALLTYPE CloneAxis(LONG reserved, IGraphAxis** copy) noexcept = 0;

 protected:
  ~IGraphAxis() = default;
};
PL_INTERFACE_ID(IGraphAxis, "{EBAD47D1-A398-11D3-80C0-005004AD3C53}");

// The scale face of an axis.
struct IGraphAxisScale : IUnknown {
  // 3: the window {start + span, start}.
  virtual HRESULT STDMETHODCALLTYPE SetScale(double span, double start) noexcept = 0;

 protected:
  ~IGraphAxisScale() = default;
};
PL_INTERFACE_ID(IGraphAxisScale, "{9C765387-7BB5-4682-9487-92314C562C96}");

// The tick face of an axis: its ticks for drawing grid lines at them.
struct IGraphAxisTicks : IUnknown {
  // 3: the number of ticks (major and minor) in the band.
  virtual HRESULT STDMETHODCALLTYPE GetTickCount(LONG* count) noexcept = 0;
  // 4: up to `capacity` ticks, in band order; *count the number written.
  virtual HRESULT STDMETHODCALLTYPE GetTicks(LONG capacity, ZELAxisTick* ticks, LONG* count) noexcept = 0;
  // 5: the band's rectangle.
  virtual HRESULT STDMETHODCALLTYPE GetRect(RECT* rect) noexcept = 0;
  // 6: sets the window from a value-to-row mapping (row = (v + offset) * scale) over a band
  //    `height` rows high; `laneValue` is kept.
  virtual HRESULT STDMETHODCALLTYPE SetValueMapping(LONG laneValue, const ZELTransformPair* mapping, LONG height) noexcept = 0;
  // 7: the data's value range {upper, lower} in displayed units (becomes the extent when
  //    upper > lower); `laneValue` is kept.
  virtual HRESULT STDMETHODCALLTYPE SetValueRange(const double* range, LONG laneValue) noexcept = 0;
  // 8: the label of tick `index` (as GetTicks orders them): a new string, empty for a minor
  //    tick. E_INVALIDARG for an index out of range.
  virtual HRESULT STDMETHODCALLTYPE GetTickLabel(LONG index, IORVString** text) noexcept = 0;
  // 9: the units text as drawn, with the SI prefix the labels are given in (a new string).
  virtual HRESULT STDMETHODCALLTYPE GetShownUnits(IORVString** text) noexcept = 0;

 protected:
  ~IGraphAxisTicks() = default;
};
PL_INTERFACE_ID(IGraphAxisTicks, "{CDD20818-F236-4416-88AC-3631F931A539}");

// The axis service.
struct IGraphAxisService : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: an axis that is a child window of `parent` with control id `controlId`; it answers
  //    IOleWindow. `a` and `b` are kept. E_INVALIDARG without a parent window.
  virtual HRESULT STDMETHODCALLTYPE CreateAxisWindow(HWND parent, LONG a, LONG b, DWORD kind, LONG controlId,
                                                     IUnknown** axis) noexcept = 0;
  // 8: a windowless axis.
  virtual HRESULT STDMETHODCALLTYPE CreateAxis(LONG a, LONG b, DWORD kind, IUnknown** axis) noexcept = 0;

 protected:
  ~IGraphAxisService() = default;
};
PL_INTERFACE_ID(IGraphAxisService, "{EBAD47D2-A398-11D3-80C0-005004AD3C53}");
