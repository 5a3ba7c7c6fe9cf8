#pragma once
// Themed, DPI-aware button gadgets for the framework's gadget windows.
//
// UxSizableButtonGadget draws itself with the visual-styles "BUTTON" class and takes its image
// from the resources of its gadget window's module as a GDI+ bitmap: an "SVG" icon rendered at
// the monitor's DPI, else a "PNG", else a BITMAP (whose light grey 192,192,192 is transparent).
// It tracks the mouse (hot look), fills its face faintly while pressed or checked, can pulse
// its face, and draws a bluish-grey image and etched text when disabled. A second image, when
// given, is shown while the button is Down. Each paint is double-buffered.
//
// UxCustomButtonGadget is the variant with a fixed command id and a simpler themed background
// (no parent background, no pulse).
#include <cstdint>

#include <owl/btntextg.h>
#include <owl/gadgetwi.h>
#include <owl/uihelper.h>
#include <pl/gdiplus.h>
#include <pl/uxtheme.h>

#include "foundation/timer/lowprioritytimer.h"

// How DrawGadgetImage draws an image: normal, down, indeterminate (nothing) or disabled (the
// bluish-grey colour matrix).
enum GadgetImageKind : int { kGadgetImageNormal = 0, kGadgetImageDown = 1, kGadgetImageIndeterminate = 2, kGadgetImageDisabled = 3 };

// The disabled look's GDI+ colour matrix: red, green and blue rows (A, A, C, 0, 0), alpha row
// (0, 0, 0, 1, 0), constant row (0.4, 0.4, 0.4, 0, 1).
void DisabledGadgetColorMatrix(float m[5][5]);

// The pulse's alpha for a UTC time: t = milliseconds within the minute,
// trunc(sin(t x 3.7699111842 / 1000) x 128 + 128) modulo 256 (0.6 Hz, 36 periods a minute).
uint8_t PulseAlpha(const SYSTEMTIME& utc);

// The image of `resource` in `instance`: the SVG rendered at logical size x scale when both
// parts of the logical size and of the scaled size are positive (isSvg then true); else the PNG
// redrawn into a free-standing 32-bpp premultiplied bitmap (null when the redraw fails, without
// trying BITMAP); else the BITMAP resource. Null when there is none.
Gdiplus::Bitmap* LoadGadgetImage(owl::TResId resource, HINSTANCE instance, owl::TSize logicalSize, double scaleX,
                                 double scaleY, bool* isSvg);

// Draws `source` of `image` into `destination` clipped to `clip`, shrunk by one pixel on every
// side when a scale above 0 is given. Images that are not 32-bpp premultiplied show opaque light
// grey as transparent. Kind 2 draws nothing; kind 3 applies the disabled colour matrix.
void DrawGadgetImage(Gdiplus::Image* image, const RECT& source, const RECT& destination, HDC dc, const RECT& clip,
                     int kind, double scale);

// A face record: a text or an image in a face rectangle with two colours and a DrawText format.
struct UxThemeUIFace {
  enum TKind : int32_t { Text = 0, Image = 1 };
  UxThemeUIFace(TKind kind, const owl::TRect& face) : kind(kind), face(face) {}
  virtual ~UxThemeUIFace() = default;
  // Copies the image's pixel size into imageSize.
  virtual void TakeImageSize();
  // Draws the text: kind 3 etched, kinds 0, 1 and 4 plain DrawText, kind 2 nothing.
  void PaintText(owl::TDC& dc, int state) const;

  TKind kind;
  owl::TRect face;
  COLORREF textColor = CLR_INVALID;
  COLORREF backColor = CLR_INVALID;
  uint16_t format = 0;
  owl::tstring text;
  Gdiplus::Image* image = nullptr;
  owl::TSize imageSize;
};

class UxSizableButtonGadget : public owl::TButtonTextGadget, public ORV::LowPriorityTimer {
 public:
  // visualState bits
  enum : uint32_t { StatePressed = 1, StateHot = 2, StateDisabled = 8 };

  // Image only, enabled, Up, 4 characters.
  UxSizableButtonGadget(int id, owl::TResId mainImage, TType type, owl::TSize logicalImageSize,
                        owl::TResId secondImage = owl::TResId());
  // Image only, Exclusive, 0 characters; the command enabler's checks leave its state alone.
  UxSizableButtonGadget(owl::TResId mainImage, int id, owl::TSize logicalImageSize, owl::TResId secondImage);
  ~UxSizableButtonGadget() override;

  // TGadget
  void GetDesiredSize(owl::TSize& size) override;
  void SetBounds(const owl::TRect& rect) override;
  void CommandEnable() override;
  void SysColorChange() override;
  void Created() override;
  void Paint(owl::TDC& dc) override;
  void PaintBorder(owl::TDC& dc) override;
  void MouseEnter(owl::uint modKeys, const owl::TPoint& point) override;
  void MouseLeave(owl::uint modKeys, const owl::TPoint& point) override;
  void LButtonDown(owl::uint modKeys, const owl::TPoint& point) override;
  void LButtonUp(owl::uint modKeys, const owl::TPoint& point) override;
  // TButtonGadget
  void PaintImage(owl::TDC& dc, const owl::TRect& rect) override;
  owl::TDib* GetGlyphDib() override { return nullptr; }
  // TButtonTextGadget
  void Layout(owl::TRect& face, owl::TRect& textRect, owl::TRect& imageRect) override;
  void PaintText(owl::TDC& dc, owl::TRect& rect, const owl::tstring& text) override;
  // The DrawText format of the gadget's text: one line, an ellipsis at its end, unclipped, at the
  // alignment's side and centred vertically (0x8124, 0x8125, 0x8126).
  static uint16_t TextFormat(TAlign align) noexcept;

  // Replaces the main (which 0) or the second (which 1) image and returns the previous one (the
  // caller owns it). A new main image is not an SVG; displaySize becomes `size` when both parts
  // are positive, else the image's size.
  virtual Gdiplus::Bitmap* SetImage(int which, Gdiplus::Bitmap* image, owl::TSize size);
  virtual const wchar_t* ClassName() const { return L"UxSizableButtonGadget"; }
  // Borders and margins plus the scaled image size in the shrink-wrapped directions.
  virtual void GetImageDesiredSize(owl::TSize& size);
  // displaySize = the main image's pixel size (when there is one).
  virtual void TakeImageSize();
  virtual void PaintThemedBackground(owl::TDC& dc, const owl::TRect& rect);

  // The monitor's DPI over 96 for the gadget window (or for no window).
  void DpiScale(double& scaleX, double& scaleY) const;
  owl::TSize ScaledImageSize() const;
  owl::TSize ScaledGap() const;

  uint32_t VisualState() const { return visualState_; }
  HTHEME Theme() const { return theme_; }
  Gdiplus::Bitmap* MainImage() const { return mainImage_; }
  Gdiplus::Bitmap* SecondImage() const { return secondImage_; }
  owl::TSize DisplaySize() const { return displaySize_; }
  bool MainIsSvg() const { return mainIsSvg_; }
  owl::TPoint ImageOrigin() const { return BitmapOrigin; }

  // Set by the owner: 3 makes the face pulse (painting tests the two low bits); the extra size
  // in logical pixels is added to the desired size. The pulse repaints on the gadget's
  // low-priority timer, which the owner starts (SetInterval) and stops.
  int32_t pulse = 0;
  owl::TSize extraSize;

 protected:
  // For UxCustomButtonGadget's image constructor: a text-style command gadget.
  struct ImageGadgetTag {};
  UxSizableButtonGadget(ImageGadgetTag, Gdiplus::Bitmap* image, owl::TSize size);

  void OnTimer() override;
  // Reloads the images that are missing or SVGs rendered at another scale; true when a main
  // image exists.
  bool UpdateImages();
  void OpenTheme(HWND window);
  void CloseTheme();
  HINSTANCE ImageInstance() const;
  // The theme state of the push button: 4 disabled, 3 down or pressed, 2 hot, 1 normal.
  int ThemeState() const;
  // The pressed fill (down or pressed and enabled) over the face inset by 2; true when drawn.
  bool PaintPressedFill(owl::TDC& dc, const owl::TRect& rect);

  HTHEME theme_ = nullptr;
  uint32_t visualState_ = 0;
  uint32_t themeClass_ = 1;
  Gdiplus::Bitmap* mainImage_ = nullptr;
  Gdiplus::Bitmap* secondImage_ = nullptr;
  owl::TSize displaySize_;
  owl::TSize logicalImageSize_;
  bool mainIsSvg_ = false;
  double mainScaleX_ = 0, mainScaleY_ = 0;
  owl::TResId secondResource_;
  bool hasSecond_ = false;
  bool secondIsSvg_ = false;
  double secondScaleX_ = 0, secondScaleY_ = 0;

 private:
  void CommonSetup();
};

class UxCustomButtonGadget : public UxSizableButtonGadget {
 public:
  enum : int { kCommandId = 1006, kImageCommandId = 214 };
  // Command id 1006, NonExclusive.
  UxCustomButtonGadget(owl::TResId image, owl::TSize logicalImageSize, owl::TResId secondImage = owl::TResId());
  // Command id 214, no glyph, text only, Command type; the image's ownership passes to the
  // gadget (never reloaded); `size`, when both parts are positive, is its display size.
  UxCustomButtonGadget(Gdiplus::Bitmap* image, owl::TSize size);
  ~UxCustomButtonGadget() override;

  const wchar_t* ClassName() const override { return L"UxCustomButtonGadget"; }
  void PaintThemedBackground(owl::TDC& dc, const owl::TRect& rect) override;
};

// The command enabler of the Ux gadgets.
class UxSizableButtonGadgetEnabler : public owl::TCommandEnabler {
 public:
  UxSizableButtonGadgetEnabler(HWND receiver, UxSizableButtonGadget* gadget);
  ~UxSizableButtonGadgetEnabler() override;
  void Enable(bool enable = true) override;
  void SetText(LPCWSTR text) override;
  void SetCheck(int state) override;
  using owl::TCommandEnabler::SetCheck;

 protected:
  UxSizableButtonGadget* Gadget;
};
