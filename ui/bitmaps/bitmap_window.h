#pragma once
// ORVControls::BitmapWindow: a static control of a dialog that shows a GDI bitmap, with the
// colour of its top-left pixel transparent over the 3D-face colour.
#include <owl/dc.h>
#include <owl/static.h>

namespace ORVControls {

class BitmapWindow : public owl::TStatic {
 public:
  // Binds the dialog's static control `id`; the window owns `bitmap` (may be null).
  BitmapWindow(owl::TWindow* parent, int id, owl::TBitmap* bitmap);
  ~BitmapWindow() override;

  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  const owl::TBitmap* Bitmap() const noexcept { return bitmap_; }
  const RECT& SourceRect() const noexcept { return source_; }

 protected:
  void SetupWindow() override;

 private:
  owl::TResult EvPaintThroughPaint(owl::TParam1, owl::TParam2);
  owl::TBitmap* bitmap_;
  RECT source_{0, 0, 0, 0};
  DECLARE_RESPONSE_TABLE(BitmapWindow);
};

}  // namespace ORVControls

// The framework's standard paint handling (BeginPaint, Paint with a TDC over the paint DC,
// EndPaint) for a control bound from a dialog template: the framework's own WM_PAINT handler
// hands a predefined control class's paint to the class's procedure, so a control that paints
// itself routes WM_PAINT here.
void PaintThroughPaint(owl::TWindow& window);

// The window's size as the framework holds it; a control bound from a dialog template whose
// attributes were not filled from the window takes the window's own rectangle (in its parent's
// coordinates) into them first.
owl::TRect ControlRectInParent(owl::TWindow& window);
