/*
 * Declares an axis that callers drive through COM, and the service that creates such axes. The
 * four interfaces of an axis work on one set of fields: the visible window, its extent and limits,
 * the unit conversion, the units text and the drag state. ApplyWindow is the step that changes the
 * visible window and reports it to observers, while Layout turns a length and a DPI scale into the
 * ticks of the band.
 */
#pragma once
// The host's axis objects and the axis service (quellmar/axis.h). An axis is windowless or a
// child window of its own (a drag-scale strip); both draw the same band.
#include <mutex>
#include <vector>

#include "axis/ticks.h"
#include "comutil.h"
#include "quellmar/axis.h"
#include "tracked.h"

namespace quellmar {
// A forward declaration is enough, since the class is used here just by reference.
class Framework;
}

namespace quellmar::axis {

// Each interface base brings its own IUnknown, so a plain cast of an axis to IUnknown is ambiguous
// and has to go through one chosen base. The single AddRef and Release overrides serve all the
// bases, so they share one count.
class QMAPI AxisObject final : public IGraphAxis,
                               public IGraphAxisScale,
                               public IGraphAxisTicks,
                               public IOleWindow,
                               public Tracked {
 public:
  AxisObject(LONG a, LONG b, DWORD kind, LONG controlId);
  // Makes the axis a child window of `parent`; false when the window cannot be made.
  bool CreateWindowIn(HWND parent);
  // COM identity needs the same pointer for IID_IUnknown whichever interface is asked.
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefTracked(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseTracked(); }

  // --- IGraphAxis ---
  HRESULT STDMETHODCALLTYPE SetUnits(const ZELTransformPair* conversion, IORVString* units) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnits(ZELTransformPair* conversion, IORVString** units) noexcept override;
  HRESULT STDMETHODCALLTYPE SetWindow(const ZELAxisWindow* window) noexcept override;
  HRESULT STDMETHODCALLTYPE GetVisibleWindow(ZELAxisWindow* window) noexcept override;
  HRESULT STDMETHODCALLTYPE SetAxisRect(const RECT* rect) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTransform(void* reserved, ZELTransformPair* pair) noexcept override;
  HRESULT STDMETHODCALLTYPE MeasureMargin(LONG gap, HDC dc, LONG reserved, LONG* pixels) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTickSpacing(double* spacing, double* firstOffset, double* step) noexcept override;
  HRESULT STDMETHODCALLTYPE SetTitle(IORVString* title) noexcept override;
  HRESULT STDMETHODCALLTYPE SetVisible(VARIANT_BOOL visible) noexcept override;
  HRESULT STDMETHODCALLTYPE Draw(HDC dc, HDC reference, DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE SetExtent(const ZELAxisWindow* extent) noexcept override;
  HRESULT STDMETHODCALLTYPE Advise(IUnknown* observer, LPARAM cookie) noexcept override;
  HRESULT STDMETHODCALLTYPE Unadvise(IUnknown* observer, LPARAM cookie) noexcept override;
  HRESULT STDMETHODCALLTYPE SetLimits(double upper, double lower) noexcept override;
  HRESULT STDMETHODCALLTYPE SetMinSpan(double span, double origin) noexcept override;
  HRESULT STDMETHODCALLTYPE ApplyAutoScale(LONG kind, LONG flags, LONG value) noexcept override;
  HRESULT STDMETHODCALLTYPE EnableStrip(VARIANT_BOOL enable) noexcept override;
  HRESULT STDMETHODCALLTYPE SetLabelMask(DWORD mask) noexcept override;
  HRESULT STDMETHODCALLTYPE GetStyle(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE SetStyle(DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE CloneAxis(LONG reserved, IGraphAxis** copy) noexcept override;
  QM_RESERVED(07) QM_RESERVED(10) QM_RESERVED(15) QM_RESERVED(16) QM_RESERVED(17) QM_RESERVED(18)
  QM_RESERVED(20) QM_RESERVED(21) QM_RESERVED(22) QM_RESERVED(24)

  // --- IGraphAxisScale ---
  HRESULT STDMETHODCALLTYPE SetScale(double span, double start) noexcept override;

  // --- IGraphAxisTicks ---
  HRESULT STDMETHODCALLTYPE GetTickCount(LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTicks(LONG capacity, ZELAxisTick* ticks, LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRect(RECT* rect) noexcept override;
  HRESULT STDMETHODCALLTYPE SetValueMapping(LONG laneValue, const ZELTransformPair* mapping, LONG height) noexcept override;
  HRESULT STDMETHODCALLTYPE SetValueRange(const double* range, LONG laneValue) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTickLabel(LONG index, IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetShownUnits(IORVString** text) noexcept override;

  // --- IOleWindow (window axes only) ---
  HRESULT STDMETHODCALLTYPE GetWindow(HWND* window) noexcept override;
  HRESULT STDMETHODCALLTYPE ContextSensitiveHelp(BOOL enterMode) noexcept override;

  HWND hwnd() const { return hwnd_; }
  // The window procedure's work (window axes).
  LRESULT OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);

 protected:
  void Dispose() noexcept override;

 private:
  struct Observer {
    Ref<IDragScaleObserver> observer;
    IUnknown* identity;
    LPARAM cookie;
  };
  // Read from style_ on each call, so a style change counts at once. The direction flips offsets
  // in LayOutTicks: with a window of 0 to 10 over 100 pixels, value 2 lies at 20 when horizontal
  // and at 80 when vertical, where the upper value is at offset 0.
  bool horizontal() const { return (style_ & ZEL_AXIS_HORIZONTAL) != 0; }
  double length() const;
  // LayOutTicks shows how a TickLayout is filled. For a window of 0 to 10, length 100 and minimum
  // spacing 15, the rough step 1.5 rounds up to 2, split into 4 minor divisions of 0.5, with 20
  // pixels between major ticks. A zero span or length gives step 0 and no ticks.
  TickLayout Layout(double length, double dpiScale) const;
  // Sets the window (clamped) and tells the observers when it changed or `always`.
  void ApplyWindow(double upper, double lower, bool always);
  void NotifyScaling();
  void DrawBand(HDC dc, RECT band, DWORD flags, double dpiScale);
  // Returns a vector by value, so an observer that subscribes or leaves during a loop over it
  // cannot invalidate the loop's iterators.
  std::vector<Observer> Observers();

  // Recursive, so a thread that already holds it can enter another method that locks it.
  std::recursive_mutex mutex_;
  LONG a_, b_;
  DWORD style_;
  LONG control_id_;
  HWND hwnd_ = nullptr;
  RECT rect_{0, 0, 0, 0};
  double upper_ = 1, lower_ = 0;
  bool has_extent_ = false;
  double extent_upper_ = 1, extent_lower_ = 0;
  bool has_limits_ = false;
  double limit_upper_ = 0, limit_lower_ = 0;
  double min_span_ = 0, min_span_origin_ = 0;
  // Starts as the identity. MakeTransform applies a conversion as v * Scale + Offset, but the pair
  // it returns means (v + Offset) * Scale. With Scale 2, Offset 0 and a horizontal window of 10 to
  // 60 over 100 pixels it returns {4, -5}, so v = 10 lands on pixel 20.
  ZELTransformPair conversion_{1, 0};
  // The text shown can differ from this one: LayOutTicks turns a window of 0 to 5000 mV into V and
  // labels its top 5.
  std::wstring units_;
  bool has_units_ = false;
  std::wstring title_;
  bool visible_ = true;
  bool enabled_ = true;
  DWORD label_mask_ = 0xFFFF;
  LONG lane_value_ = 0;
  // The DPI of the last DC the axis drew or measured with, over 96: the ticks' spacing.
  double dpi_scale_ = 1.0;
  std::vector<Observer> observers_;
  // A drag in progress (window axes).
  bool dragging_ = false;
  bool stretching_ = false;
  POINT drag_start_{0, 0};
  double drag_upper_ = 0, drag_lower_ = 0;
};

class QMAPI AxisService final : public IGraphAxisService, public Tracked {
 public:
  AxisService() : Tracked("AxisService") {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE CreateAxisWindow(HWND parent, LONG a, LONG b, DWORD kind, LONG controlId,
                                             IUnknown** axis) noexcept override;
  HRESULT STDMETHODCALLTYPE CreateAxis(LONG a, LONG b, DWORD kind, IUnknown** axis) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    // Both ids give the same pointer, which keeps COM identity. No reference is added here.
    if (iid == IID_IUnknown || iid == iid_of<IGraphAxisService>::value) return static_cast<IGraphAxisService*>(this);
    return nullptr;
  }
};

// Registers the axis service with the framework under its service id.
QMAPI void InstallAxisService(Framework& framework);

}  // namespace quellmar::axis
