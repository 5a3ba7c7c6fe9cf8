/*
 * Draws toolbar buttons whose images follow the monitor's DPI, over a themed push button when a
 * theme is open and over the framework's border otherwise. UpdateImages loads resource images on
 * demand, both when the gadget is measured and when it is painted. SetBounds works out where the
 * image goes, and PaintImage relies on that position. Mouse handlers change the bits of
 * visualState_ and invalidate; Paint then composes border, text and image in memory. The command
 * enabler carries a command's enabled state, text and check mark to its gadget.
 */
#include "ui/gadgets/ux_button_gadget.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <owl/applicat.h>
#include <owl/system.h>

#include "ui/bitmaps/resource_bitmaps.h"
#include "ui/module_instance.h"
#include "ui/theme.h"
#include "ui/xptest.h"

using ORVLinkingUtils::UxThemeDLL;

namespace {

constexpr Gdiplus::ARGB kPressedFill = 0x14007ED2u;  // alpha 20, (0, 126, 210)
constexpr Gdiplus::ARGB kPulseColour = 0x00C8F0FFu;  // (200, 240, 255) under the pulse alpha
constexpr Gdiplus::ARGB kLightGrey = 0xFFC0C0C0u;
// In logical pixels at 96 DPI; ScaledGap converts it for the monitor.
constexpr int kGap = 2;

// A size with either side at zero or below counts as not given.
bool Positive(const owl::TSize& s) { return s.cx > 0 && s.cy > 0; }

// The name form is tested first, so GetInt is asked only of a numeric id; the number 0 means no
// image.
bool HasResource(const owl::TResId& id) { return id.IsString() || id.GetInt() != 0; }

// Whether the visual styles are active now: the entry is resolved once from uxtheme (the
// wrapper keeps it), the answer asked at every call, as styles go on and off while the module runs.
bool ThemeActive() {
  // An entry that cannot be reached is treated as styles being off.
  try {
    return UxThemeDLL::IsThemeActive() != FALSE;
  } catch (...) {
    return false;
  }
}

}  // namespace

// ---- Free functions -----------------------------------------------------------------------------

void DisabledGadgetColorMatrix(float m[5][5]) {
  const double scale = static_cast<double>(0.4f);
  const float a = static_cast<float>(scale * std::cos(0.6632251157578453) * std::cos(0.7853981633974483));
  const float c = static_cast<float>(scale * std::sin(0.6632251157578453));
  for (int r = 0; r < 5; ++r)
    for (int k = 0; k < 5; ++k) m[r][k] = 0.0f;
  // GDI+ multiplies a row of colour by this matrix, so red and green both become 0.223 * (R + G +
  // B) + 0.4, and blue becomes 0.246 * (R + G + B) + 0.4. Black turns into a 0.4 grey, a middle
  // grey of 0.5 into about (0.73, 0.73, 0.77), and white runs past 1 and is clipped to white.
  for (int r = 0; r < 3; ++r) {
    m[r][0] = a;
    m[r][1] = a;
    m[r][2] = c;
  }
  // Alpha passes through unchanged, which keeps the outline of the image.
  m[3][3] = 1.0f;
  m[4][0] = m[4][1] = m[4][2] = 0.4f;
  m[4][4] = 1.0f;
}

uint8_t PulseAlpha(const SYSTEMTIME& utc) {
  // The wave has a period of about 1.67 seconds: 0 ms gives 128 and 417 ms gives 255. Exactly 36
  // periods fit into a minute, so there is no jump when the seconds return to 0.
  const double t = utc.wSecond * 1000.0 + utc.wMilliseconds;
  const double v = std::trunc(std::sin(t * 3.7699111842 / 1000.0) * 128.0 + 128.0);
  return static_cast<uint8_t>(static_cast<int>(v) % 256);
}

// Tries an SVG, then a PNG resource, then a bitmap resource, and returns null when none can be
// used; the caller owns the result. Only an SVG is rendered at the scaled size. The other two keep
// their own pixel size, and isSvg tells the caller whether a change of scale calls for a new load.
Gdiplus::Bitmap* LoadGadgetImage(owl::TResId resource, HINSTANCE instance, owl::TSize logicalSize, double scaleX,
                                 double scaleY, bool* isSvg) {
  if (isSvg) *isSvg = false;
  // An SVG needs a size to be rendered at, so without a logical size this step is skipped. A
  // logical 24 at scale 1.25 is rendered 30 pixels wide.
  if (Positive(logicalSize)) {
    const long w = std::lround(logicalSize.cx * scaleX);
    const long h = std::lround(logicalSize.cy * scaleY);
    if (w > 0 && h > 0) {
      TGdiPlusBitmapSVGResource svg;
      if (svg.Load(resource, SIZE{static_cast<LONG>(w), static_cast<LONG>(h)}, instance)) {
        if (isSvg) *isSvg = true;
        return svg.Take();
      }
    }
  }
  TGdiPlusBitmapResource png;
  if (png.Load(resource, L"PNG", instance)) {
    Gdiplus::Bitmap* source = png.Get();
    const INT w = static_cast<INT>(source->GetWidth());
    const INT h = static_cast<INT>(source->GetHeight());
    // The copy outlives the resource object, which keeps its source. Its premultiplied format also
    // makes DrawGadgetImage leave light grey alone. On an early return the unique pointer frees
    // it.
    auto copy = std::make_unique<Gdiplus::Bitmap>(w, h, Gdiplus::PixelFormat32bppPARGB);
    if (copy->GetLastStatus() != Gdiplus::Ok) return nullptr;
    Gdiplus::Graphics g(copy.get());
    if (g.GetLastStatus() != Gdiplus::Ok) return nullptr;
    if (g.DrawImage(source, 0, 0, w, h) != Gdiplus::Ok) return nullptr;
    return copy.release();
  }
  // GDI+ can return an object that failed to load, so the status decides, and a failed object is
  // deleted here.
  Gdiplus::Bitmap* bitmap = Gdiplus::Bitmap::FromResource(instance, resource);
  if (bitmap && bitmap->GetLastStatus() == Gdiplus::Ok) return bitmap;
  delete bitmap;
  return nullptr;
}

void DrawGadgetImage(Gdiplus::Image* image, const RECT& source, const RECT& destination, HDC dc, const RECT& clip,
                     int kind, double scale) {
  if (!image) return;
  RECT d;
  // The whole source is later stretched into this intersection, so a tight clip squeezes the image
  // instead of cutting it. An empty intersection ends the drawing.
  if (!::IntersectRect(&d, &destination, &clip)) return;
  // The scale acts only as a switch: any positive value takes one pixel off each side, so 32 by 32
  // is drawn as 30 by 30.
  if (scale > 0) ::InflateRect(&d, -1, -1);
  if (d.right <= d.left || d.bottom <= d.top) return;
  Gdiplus::Graphics graphics(dc);
  Gdiplus::ImageAttributes attributes;
  // Bitmaps without premultiplied alpha use light grey (192, 192, 192) as their transparent
  // colour.
  if (image->GetPixelFormat() != Gdiplus::PixelFormat32bppPARGB) {
    Gdiplus::ColorMap map{Gdiplus::Color(kLightGrey), Gdiplus::Color(0u)};
    attributes.SetRemapTable(1, &map);
  }
  if (kind == kGadgetImageDisabled) {
    Gdiplus::ColorMatrix matrix;
    DisabledGadgetColorMatrix(matrix.m);
    attributes.SetColorMatrix(&matrix);
  }
  // An indeterminate button shows no image at all.
  if (kind == kGadgetImageIndeterminate) return;
  graphics.DrawImage(image, Gdiplus::Rect(d.left, d.top, d.right - d.left, d.bottom - d.top), source.left, source.top,
                     source.right - source.left, source.bottom - source.top, Gdiplus::UnitPixel, &attributes);
}

// ---- UxThemeUIFace ------------------------------------------------------------------------------

void UxThemeUIFace::TakeImageSize() {
  // Without an image the size stays as it was.
  if (image) imageSize = owl::TSize(static_cast<int>(image->GetWidth()), static_cast<int>(image->GetHeight()));
}

void UxThemeUIFace::PaintText(owl::TDC& dc, int state) const {
  // State 2 is the indeterminate button, whose caption is left out.
  if (kind != Text || state == 2) return;
  // DrawTextW takes a rectangle it may change, and this method is const, so it works on a copy.
  owl::TRect r = face;
  if (state == 3) {
    owl::TUIFace::DrawTextEtched(dc, r, text, format);
    return;
  }
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, format);
}

// ---- UxSizableButtonGadget ----------------------------------------------------------------------

UxSizableButtonGadget::UxSizableButtonGadget(int id, owl::TResId mainImage, TType type, owl::TSize logicalImageSize,
                                             owl::TResId secondImage)
    : owl::TButtonTextGadget(id, mainImage, sBitmap, type, true, Up, false, 4),
      ORV::LowPriorityTimer(0),
      logicalImageSize_(logicalImageSize),
      secondResource_(secondImage),
      hasSecond_(HasResource(secondImage)) {
  // The resource is not loaded yet. UpdateImages does that at the first measurement or painting,
  // with the scale found then.
  CommonSetup();
}

UxSizableButtonGadget::UxSizableButtonGadget(owl::TResId mainImage, int id, owl::TSize logicalImageSize,
                                             owl::TResId secondImage)
    : owl::TButtonTextGadget(id, mainImage, sBitmap, Exclusive, true, Up, false, 0),
      ORV::LowPriorityTimer(0),
      logicalImageSize_(logicalImageSize),
      secondResource_(secondImage),
      hasSecond_(HasResource(secondImage)) {
  CommonSetup();
  // The enabler's SetCheck then leaves this button's state alone.
  SetIgnoreCommandEnableSetCheck(true);
}

UxSizableButtonGadget::UxSizableButtonGadget(ImageGadgetTag, Gdiplus::Bitmap* image, owl::TSize size)
    : owl::TButtonTextGadget(UxCustomButtonGadget::kImageCommandId, owl::TResId(), sText, Command, true, Up, false, 4),
      ORV::LowPriorityTimer(0) {
  // The gadget owns the image from here on. It must be in place before CommonSetup, which takes
  // the display size from it; a positive size given by the caller then replaces that.
  mainImage_ = image;
  CommonSetup();
  if (Positive(size)) displaySize_ = size;
}

void UxSizableButtonGadget::CommonSetup() {
  themeClass_ = 1;
  // GDI+ has to be started before bitmaps can be loaded or drawn.
  GdiplusStarter::Ensure();
  if (PassesXpTest()) {
    owl::TApplication* app = owl::GetApplicationObject();
    owl::TWindow* main = app ? app->GetMainWindow() : nullptr;
    // Without a main window the theme stays closed until Created finds the gadget's own window.
    if (main) OpenTheme(main->GetHandle());
  }
  TakeImageSize();
}

UxSizableButtonGadget::~UxSizableButtonGadget() {
  CloseTheme();
  delete secondImage_;
  delete mainImage_;
  secondImage_ = mainImage_ = nullptr;
}

void UxSizableButtonGadget::OpenTheme(HWND window) {
  CloseTheme();
  // A null handle is a valid outcome: PaintBorder then draws the framework's border.
  theme_ = ORVLinkingUtils::OpenThemeOrNull(window, L"BUTTON");
}

void UxSizableButtonGadget::CloseTheme() {
  if (theme_) ORVLinkingUtils::CloseThemeOrIgnore(theme_);
}

HINSTANCE UxSizableButtonGadget::ImageInstance() const {
  // Resources come from the module of the gadget's window; a gadget that has no window or module
  // yet uses the toolkit's.
  if (Window && Window->GetModule() && Window->GetModule()->GetHandle()) return Window->GetModule()->GetHandle();
  return ToolkitModuleInstance();
}

void UxSizableButtonGadget::DpiScale(double& scaleX, double& scaleY) const {
  // 96 DPI is scale 1, so 144 DPI gives 1.5.
  const MonitorDpi dpi = GetMonitorDpi(Window ? Window->GetHandle() : nullptr);
  scaleX = dpi.x / 96.0;
  scaleY = dpi.y / 96.0;
}

owl::TSize UxSizableButtonGadget::ScaledImageSize() const {
  double sx, sy;
  DpiScale(sx, sy);
  return owl::TSize(static_cast<int>(std::lround(sx * displaySize_.cx)), static_cast<int>(std::lround(sy * displaySize_.cy)));
}

owl::TSize UxSizableButtonGadget::ScaledGap() const {
  double sx, sy;
  DpiScale(sx, sy);
  return owl::TSize(static_cast<int>(std::lround(sx * kGap)), static_cast<int>(std::lround(sy * kGap)));
}

// The pixel size of a raster image is taken as its logical size, so a 16-pixel bitmap is laid out
// 24 pixels wide at 144 DPI.
void UxSizableButtonGadget::TakeImageSize() {
  if (mainImage_)
    displaySize_ = owl::TSize(static_cast<int>(mainImage_->GetWidth()), static_cast<int>(mainImage_->GetHeight()));
}

bool UxSizableButtonGadget::UpdateImages() {
  double sx, sy;
  DpiScale(sx, sy);
  // A comparison with an unordered value counts as different.
  const bool mainScaleDiffers = !(sx == mainScaleX_ && sy == mainScaleY_);
  // A raster image is loaded once, an SVG again whenever the scale changes. An image without a
  // resource id is kept as it is, since there is nothing to reload it from.
  if ((!mainImage_ || (mainIsSvg_ && mainScaleDiffers)) && HasResource(ResId)) {
    bool svg = false;
    Gdiplus::Bitmap* image = LoadGadgetImage(ResId, ImageInstance(), logicalImageSize_, sx, sy, &svg);
    // The old image goes even when the load failed. mainImage_ is then null, and the next call
    // tries again.
    delete mainImage_;
    mainImage_ = image;
    mainIsSvg_ = svg;
    if (svg) {
      displaySize_ = logicalImageSize_;
      mainScaleX_ = sx;
      mainScaleY_ = sy;
    } else {
      mainScaleX_ = mainScaleY_ = 0;
      TakeImageSize();
    }
  }
  // The second image never changes displaySize_, because it is drawn at the size of the main one.
  // Its failure does not affect the result either.
  if (hasSecond_) {
    const bool secondScaleDiffers = !(sx == secondScaleX_ && sy == secondScaleY_);
    if (!secondImage_ || (secondIsSvg_ && secondScaleDiffers)) {
      bool svg = false;
      Gdiplus::Bitmap* image = LoadGadgetImage(secondResource_, ImageInstance(), logicalImageSize_, sx, sy, &svg);
      delete secondImage_;
      secondImage_ = image;
      secondIsSvg_ = svg;
      secondScaleX_ = svg ? sx : 0;
      secondScaleY_ = svg ? sy : 0;
    }
  }
  return mainImage_ != nullptr;
}

void UxSizableButtonGadget::GetImageDesiredSize(owl::TSize& size) {
  const bool image = UpdateImages();
  // The plain gadget's size, with borders and margins, is the base to which the image is added.
  owl::TGadget::GetDesiredSize(size);
  if (!image) return;
  const owl::TSize scaled = ScaledImageSize();
  if (ShrinkWrapWidth) size.cx += scaled.cx;
  if (ShrinkWrapHeight) size.cy += scaled.cy;
}

void UxSizableButtonGadget::GetDesiredSize(owl::TSize& size) {
  if (!IsVisible()) {
    size = owl::TSize(0, 0);
    return;
  }
  if (Style & sBitmap)
    GetImageDesiredSize(size);
  else
    owl::TGadget::GetDesiredSize(size);
  // Example at scale 1 with a base of 8 by 8, an image of 24 by 24 and text of 40 by 13. Side by
  // side the width is 8 + 24 + 2 + 40 = 74 and the height max(32, 21) = 32. One above the other,
  // the width is max(32, 48) = 48 and the height 32 + 13 + 2 = 47.
  if (Style & sText) {
    owl::TSize text;
    GetTextSize(text);
    owl::TSize base;
    owl::TGadget::GetDesiredSize(base);
    const owl::TSize gap = ScaledGap();
    if (LayoutStyle == lTextLeft || LayoutStyle == lTextRight) {
      if (ShrinkWrapWidth) size.cx += gap.cx + text.cx;
      if (ShrinkWrapHeight) size.cy = std::max(size.cy, base.cy + text.cy);
    } else {
      if (ShrinkWrapWidth) size.cx = std::max(size.cx, base.cx + text.cx);
      if (ShrinkWrapHeight) size.cy += text.cy + gap.cy;
    }
  }
  // extraSize is given in logical pixels and is added even where shrink-wrapping is off.
  double sx, sy;
  DpiScale(sx, sy);
  size.cx += static_cast<int>(std::lround(sx * extraSize.cx));
  size.cy += static_cast<int>(std::lround(sy * extraSize.cy));
}

void UxSizableButtonGadget::Layout(owl::TRect& face, owl::TRect& textRect, owl::TRect& imageRect) {
  textRect = imageRect = owl::TRect();
  // Equality, not a bit test: a button with both styles must go on to the split below.
  if (Style == sBitmap) {
    imageRect = face;
    return;
  }
  if (Style == sText) {
    textRect = face;
    return;
  }
  owl::TSize text;
  GetTextSize(text);
  const int w = ScaledImageSize().cx;
  const owl::TSize g = ScaledGap();
  // With the text on the right the image gets its own width and the text the rest. In the other
  // layouts the text gets its measured size and the image the rest. For a face from 0 to 100, text
  // of 40 and a gap of 2, lTextLeft gives the text 0 to 40 and the image 42 to 100.
  switch (LayoutStyle) {
    case lTextLeft:
      textRect = owl::TRect(face.left, face.top, face.left + text.cx, face.bottom);
      imageRect = owl::TRect(face.left + g.cx + text.cx, face.top, face.right, face.bottom);
      break;
    case lTextTop:
      textRect = owl::TRect(face.left, face.top, face.right, face.top + text.cy);
      imageRect = owl::TRect(face.left, face.top + g.cy + text.cy, face.right, face.bottom);
      break;
    case lTextRight:
      imageRect = owl::TRect(face.left, face.top, face.left + w, face.bottom);
      textRect = owl::TRect(imageRect.right + g.cx, face.top, face.right, face.bottom);
      break;
    case lTextBottom:
      textRect = owl::TRect(face.left, face.bottom - text.cy, face.right, face.bottom);
      imageRect = owl::TRect(face.left, face.top, face.right, face.bottom - g.cy - text.cy);
      break;
  }
}

void UxSizableButtonGadget::SetBounds(const owl::TRect& rect) {
  owl::TGadget::SetBounds(rect);
  owl::TRect inner;
  GetInnerRect(inner);
  owl::TRect area = inner;
  // With both styles the image is centred in its own part, with the image alone in the whole inner
  // rectangle; a pure text button needs no origin.
  if ((Style & sBitmap) && (Style & sText)) {
    owl::TRect textRect;
    Layout(inner, textRect, area);
  } else if (!(Style & sBitmap)) {
    return;
  }
  // An area from 10 to 51 and an image 24 wide give (51 - 24 - 10) / 2 + 10 = 18. An image larger
  // than the area starts before its edge.
  const owl::TSize size = ScaledImageSize();
  // Each division truncates toward zero.
  BitmapOrigin = owl::TPoint((area.right - size.cx - area.left) / 2 + area.left,
                             (area.bottom - size.cy - area.top) / 2 + area.top);
}

// The gadget takes over the new bitmap and the caller gets the old one back to delete. For any
// other value of which, null is returned and the new bitmap stays with the caller.
Gdiplus::Bitmap* UxSizableButtonGadget::SetImage(int which, Gdiplus::Bitmap* image, owl::TSize size) {
  Gdiplus::Bitmap* previous = nullptr;
  const owl::TSize before = displaySize_;
  if (which == 0) {
    previous = mainImage_;
    mainImage_ = image;
    // A bitmap handed in is not re-rendered when the scale changes. A null one makes UpdateImages
    // load the resource again.
    mainIsSvg_ = false;
    mainScaleX_ = mainScaleY_ = 0;
    if (Positive(size))
      displaySize_ = size;
    else
      TakeImageSize();
  } else if (which == 1) {
    previous = secondImage_;
    secondImage_ = image;
  } else {
    return nullptr;
  }
  if (Window && Window->GetHandle()) {
    // A new size moves BitmapOrigin, so the bounds are set again and the gadget is repainted; with
    // the same size the image is drawn directly.
    if (displaySize_ != before) {
      SetBounds(Bounds);
      Invalidate(true);
    } else if (Style & sBitmap) {
      owl::TRect inner, textRect, imageRect;
      GetInnerRect(inner);
      Layout(inner, textRect, imageRect);
      // The paint methods work in coordinates that start at the gadget's corner, so outside a
      // normal paint the viewport origin has to be moved there and put back.
      owl::TClientDC dc(Window->GetHandle());
      POINT old;
      ::SetViewportOrgEx(dc, Bounds.left, Bounds.top, &old);
      PaintImage(dc, imageRect);
      ::SetViewportOrgEx(dc, old.x, old.y, nullptr);
    }
  }
  return previous;
}

void UxSizableButtonGadget::Paint(owl::TDC& dc) {
  if (!IsVisible()) return;
  owl::TRect inner, textRect, imageRect;
  GetInnerRect(inner);
  Layout(inner, textRect, imageRect);
  const int w = Bounds.Width(), h = Bounds.Height();
  // An empty gadget needs no bitmap.
  if (w <= 0 || h <= 0) return;
  // The bitmap must match the target: a fresh memory device context holds a monochrome bitmap, and
  // one compatible with it would lose the colours.
  HBITMAP bitmap = ::CreateCompatibleBitmap(dc, w, h);
  HDC memory = ::CreateCompatibleDC(dc);
  HGDIOBJ oldBitmap = ::SelectObject(memory, bitmap);
  ::BitBlt(memory, 0, 0, w, h, dc, 0, 0, SRCCOPY);
  {
    // The inner scope ends the wrapper before the memory device context is deleted. The border
    // comes first, because it fills the area on which text and image lie.
    owl::TDC mem(memory);
    PaintBorder(mem);
    if (Style & sText) PaintText(mem, textRect, Text);
    if (Style & sBitmap) PaintImage(mem, imageRect);
  }
  ::BitBlt(dc, 0, 0, w, h, memory, 0, 0, SRCCOPY);
  ::SelectObject(memory, oldBitmap);
  ::DeleteDC(memory);
  ::DeleteObject(bitmap);
}

void UxSizableButtonGadget::PaintBorder(owl::TDC& dc) {
  if (theme_)
    PaintThemedBackground(dc, owl::TRect(0, 0, Bounds.Width(), Bounds.Height()));
  else
    owl::TButtonGadget::PaintBorder(dc);
}

int UxSizableButtonGadget::ThemeState() const {
  // The order is the priority: disabled hides pressed, and pressed hides hot.
  if (!GetEnabled()) return PBS_DISABLED;
  if (State == Down || (visualState_ & StatePressed)) return PBS_PRESSED;
  if (visualState_ & StateHot) return PBS_HOT;
  return PBS_NORMAL;
}

// True tells PaintThemedBackground that the button is held or latched down, and the pulse is then
// left out. The fill stays 2 pixels inside each edge, so 40 by 30 is filled as 36 by 26.
bool UxSizableButtonGadget::PaintPressedFill(owl::TDC& dc, const owl::TRect& rect) {
  if (!GetEnabled() || !(State == Down || Pressed)) return false;
  Gdiplus::Graphics graphics(dc.GetHDC());
  Gdiplus::SolidBrush brush{Gdiplus::Color(kPressedFill)};
  graphics.FillRectangle(&brush, rect.left + 2, rect.top + 2, rect.Width() - 4, rect.Height() - 4);
  return true;
}

void UxSizableButtonGadget::PaintThemedBackground(owl::TDC& dc, const owl::TRect& rect) {
  if (GetEnabled()) {
    visualState_ &= ~StateDisabled;
  } else {
    // MouseLeave ignores a disabled gadget, so a hot bit left set here would light the button
    // again once it is enabled.
    visualState_ &= ~StateHot;
    visualState_ |= StateDisabled;
  }
  const int state = ThemeState();
  try {
    if (Window) UxThemeDLL::DrawThemeParentBackground(Window->GetHandle(), dc, &rect);
  } catch (const owl::TXOwl&) {
    // Without the library the button's own background is all there is.
  }
  ORVLinkingUtils::DrawPartBackground(theme_, L"BUTTON", dc, BP_PUSHBUTTON, state, rect);
  if (PaintPressedFill(dc, rect)) return;
  // The alpha depends only on the clock, so buttons painted at the same moment pulse in step.
  if (pulse & 3) {
    SYSTEMTIME now;
    ::GetSystemTime(&now);
    // The constant's top byte is 0 and takes the alpha: 128 gives 0x80C8F0FF.
    const Gdiplus::ARGB colour = (static_cast<Gdiplus::ARGB>(PulseAlpha(now)) << 24) | kPulseColour;
    Gdiplus::Graphics graphics(dc.GetHDC());
    Gdiplus::SolidBrush brush{Gdiplus::Color(colour)};
    graphics.FillRectangle(&brush, rect.left + 2, rect.top + 2, rect.Width() - 4, rect.Height() - 4);
  }
}

void UxSizableButtonGadget::PaintImage(owl::TDC& dc, const owl::TRect& rect) {
  if (!UpdateImages()) return;
  const owl::TSize size = ScaledImageSize();
  // The origin dates from the last SetBounds or SetImage, while the size follows the scale of this
  // moment.
  RECT destination{BitmapOrigin.x, BitmapOrigin.y, BitmapOrigin.x + size.cx, BitmapOrigin.y + size.cy};
  // The second image stands for the button's down state; without one the main image serves both.
  Gdiplus::Bitmap* image = (secondImage_ && State == Down) ? secondImage_ : mainImage_;
  const RECT source{0, 0, static_cast<LONG>(image->GetWidth()), static_cast<LONG>(image->GetHeight())};
  int kind = kGadgetImageNormal;
  if (!GetEnabled()) {
    kind = kGadgetImageDisabled;
  } else if (State == Indeterminate) {
    kind = kGadgetImageIndeterminate;
  } else if (State == Down) {
    // DrawGadgetImage treats the normal and down kinds alike, so among flat buttons only the wide
    // one looks different, its image moved by (1, 1).
    if (owl::TGadgetWindow::GetFlatStyle() & owl::TGadgetWindow::FlatStandard) {
      if (WideAsPossible) {
        ::OffsetRect(&destination, 1, 1);
      } else {
        kind = (Window && Window->GetCapture() == this) ? kGadgetImageNormal : kGadgetImageDown;
      }
    } else {
      kind = Pressed ? kGadgetImageNormal : kGadgetImageDown;
    }
  }
  double sx, sy;
  DpiScale(sx, sy);
  DrawGadgetImage(image, source, destination, dc, rect, kind, sx);
}

// The highest flag used, DT_END_ELLIPSIS, is 0x8000, so the format fits into 16 bits.
uint16_t UxSizableButtonGadget::TextFormat(TAlign align) noexcept {
  const UINT side = align == aLeft ? DT_LEFT : align == aCenter ? DT_CENTER : DT_RIGHT;
  return static_cast<uint16_t>(DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOCLIP | side | DT_VCENTER);
}

void UxSizableButtonGadget::PaintText(owl::TDC& dc, owl::TRect& rect, const owl::tstring& text) {
  // The gadget's own font wins over the window's. With neither, the font already in the device
  // context is used.
  const owl::TFont* font = Font ? Font : (Window ? &Window->GetFont() : nullptr);
  HGDIOBJ oldFont = font ? ::SelectObject(dc, font->GetHandle()) : nullptr;
  COLORREF colour;
  if (GetEnabled())
    colour = ::GetSysColor(COLOR_BTNTEXT);
  else
    colour = owl::TSystem::Has3dUI() ? ::GetSysColor(COLOR_3DHIGHLIGHT) : ::GetSysColor(COLOR_GRAYTEXT);
  UxThemeUIFace face(UxThemeUIFace::Text, rect);
  face.format = TextFormat(Align);
  face.text = text;
  face.textColor = colour;
  // These numbers are the states of UxThemeUIFace::PaintText: 2 draws nothing, 3 draws etched
  // text, 0 and 1 draw plain text.
  int kind;
  if (GetEnabled())
    kind = State == Down ? 1 : State == Indeterminate ? 2 : 0;
  else
    kind = owl::TSystem::Has3dUI() ? 3 : 0;
  const COLORREF oldColour = ::SetTextColor(dc, colour);
  const int oldMode = ::SetBkMode(dc, TRANSPARENT);
  face.PaintText(dc, kind);
  ::SetBkMode(dc, oldMode);
  ::SetTextColor(dc, oldColour);
  if (oldFont) ::SelectObject(dc, oldFont);
}

void UxSizableButtonGadget::MouseEnter(owl::uint modKeys, const owl::TPoint& point) {
  owl::TButtonTextGadget::MouseEnter(modKeys, point);
  // A disabled button gets no hot look, though the framework is still told of the mouse.
  if (!GetEnabled()) return;
  visualState_ |= StateHot;
  Invalidate(true);
}

void UxSizableButtonGadget::MouseLeave(owl::uint modKeys, const owl::TPoint& point) {
  owl::TButtonTextGadget::MouseLeave(modKeys, point);
  if (!GetEnabled()) return;
  visualState_ &= ~StateHot;
  Invalidate(true);
}

void UxSizableButtonGadget::LButtonDown(owl::uint modKeys, const owl::TPoint& point) {
  owl::TButtonTextGadget::LButtonDown(modKeys, point);
  // Pressing ends the hot look, and LButtonUp does not restore it; it returns with the next
  // MouseEnter.
  visualState_ &= ~StateHot;
  visualState_ |= StatePressed;
  Invalidate(true);
}

void UxSizableButtonGadget::LButtonUp(owl::uint modKeys, const owl::TPoint& point) {
  owl::TButtonTextGadget::LButtonUp(modKeys, point);
  visualState_ &= ~StatePressed;
  Invalidate(true);
}

void UxSizableButtonGadget::CommandEnable() {
  if (!Window || !Window->GetHandle()) return;
  // The enabler lives on the stack, so the message must be sent, not posted: the handlers are done
  // with it before it goes away.
  UxSizableButtonGadgetEnabler enabler(Window->GetHandle(), this);
  ::SendMessageW(Window->GetHandle(), owl::WM_COMMAND_ENABLE, 0, reinterpret_cast<LPARAM>(&enabler));
}

void UxSizableButtonGadget::Created() {
  owl::TButtonTextGadget::Created();
  // The constructor may have opened the theme through the main window already.
  if (!theme_ && PassesXpTest() && Window && Window->GetHandle()) OpenTheme(Window->GetHandle());
}

void UxSizableButtonGadget::SysColorChange() {
  // The old handle belongs to the previous theme, so it is closed first. A new one is opened only
  // when both the application and the system use visual styles; otherwise the button falls back to
  // the framework's border.
  CloseTheme();
  bool themed = false;
  try {
    themed = UxThemeDLL::IsAppThemed() != FALSE;
  } catch (const owl::TXOwl&) {
    themed = false;
  }
  if (themed && ThemeActive()) OpenTheme(Window ? Window->GetHandle() : nullptr);
}

void UxSizableButtonGadget::OnTimer() {
  Invalidate(true);
  // Painting at once keeps the pulse moving, as a waiting paint message yields to other messages
  // in the queue.
  if (Window && Window->GetHandle()) ::UpdateWindow(Window->GetHandle());
}

// ---- UxCustomButtonGadget -----------------------------------------------------------------------

UxCustomButtonGadget::UxCustomButtonGadget(owl::TResId image, owl::TSize logicalImageSize, owl::TResId secondImage)
    : UxSizableButtonGadget(kCommandId, image, NonExclusive, logicalImageSize, secondImage) {}

UxCustomButtonGadget::UxCustomButtonGadget(Gdiplus::Bitmap* image, owl::TSize size)
    : UxSizableButtonGadget(ImageGadgetTag{}, image, size) {}

UxCustomButtonGadget::~UxCustomButtonGadget() = default;

// Differs from the base in that neither the parent's background nor the pulse is drawn, and the
// hot bit is kept while the gadget is disabled. Without a window nothing is painted.
void UxCustomButtonGadget::PaintThemedBackground(owl::TDC& dc, const owl::TRect& rect) {
  if (!Window) return;
  if (GetEnabled())
    visualState_ &= ~StateDisabled;
  else
    visualState_ |= StateDisabled;
  ORVLinkingUtils::DrawPartBackground(theme_, L"BUTTON", dc, BP_PUSHBUTTON, ThemeState(), rect);
  PaintPressedFill(dc, rect);
}

// ---- UxSizableButtonGadgetEnabler ---------------------------------------------------------------

UxSizableButtonGadgetEnabler::UxSizableButtonGadgetEnabler(HWND receiver, UxSizableButtonGadget* gadget)
    : owl::TCommandEnabler(static_cast<owl::uint>(gadget->GetId()), receiver), Gadget(gadget) {}

UxSizableButtonGadgetEnabler::~UxSizableButtonGadgetEnabler() = default;

void UxSizableButtonGadgetEnabler::Enable(bool enable) {
  owl::TCommandEnabler::Enable(enable);
  Gadget->SetEnabled(enable);
}

void UxSizableButtonGadgetEnabler::SetText(LPCWSTR text) {
  // Set even when the text is then ignored, since the command does have a handler.
  Handled = true;
  if (Gadget->IsIgnoreCommandEnableSetText()) return;
  const owl::tstring next = text ? text : L"";
  if (!(Gadget->GetStyle() & owl::TButtonTextGadget::sText)) return;
  // Only a changed text causes a repaint, as command enabling recurs and would otherwise redraw
  // the same caption.
  const bool changed = next != Gadget->GetText();
  Gadget->SetText(next, false);
  if (changed) Gadget->Invalidate(true);
}

void UxSizableButtonGadgetEnabler::SetCheck(int state) {
  Handled = true;
  if (Gadget->IsIgnoreCommandEnableSetCheck()) return;
  // Every value other than checked and indeterminate releases the button.
  Gadget->SetButtonState(state == Checked         ? owl::TButtonGadget::Down
                         : state == Indeterminate ? owl::TButtonGadget::Indeterminate
                                                  : owl::TButtonGadget::Up);
}
