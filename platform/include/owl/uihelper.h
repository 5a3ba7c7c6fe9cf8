#pragma once
// Drawing helpers of the framework: TUIBorder (the 3D frames of buttons, wells and windows) and
// TUIFace (a button face's text in the normal, pressed or disabled look, etched text).
#include "owl/color.h"
#include "owl/dc.h"
#include "owl/geometry.h"

namespace owl {

class PLAPI TUIBorder {
 public:
  // Frame styles; the button and window styles are two pixels wide, the others one or two.
  enum TStyle {
    None = 0,
    Plain = 1,        // one pixel of the window-frame colour
    Raised = 2,       // highlight top-left, shadow bottom-right
    Recessed = 3,     // shadow top-left, highlight bottom-right
    Embossed = 4,     // raised outside, recessed inside
    Grooved = 5,      // recessed outside, raised inside
    ButtonUp = 6,     // a raised push button
    ButtonDn = 7,     // a pushed (sunken) push button
    WndRaised = 8,    // as ButtonUp
    WndRecessed = 9,  // as ButtonDn
    WellSet = 10,     // as ButtonDn
  };

  TUIBorder(const TRect& frame, TStyle style, uint flags = 0);
  void Paint(TDC& dc) const;
  // The frame's inside: the frame rectangle shrunk by the border's width.
  TRect GetClientRect() const;
  TStyle GetStyle() const { return Style; }
  // The border's width in pixels on each side.
  static int Width(TStyle style);

 private:
  TRect Frame;
  TStyle Style;
  [[maybe_unused]] uint Flags;  // the constructor's flags, kept as given (no drawing uses them)
};

class PLAPI TUIFace {
 public:
  enum TState { Normal = 0, Down = 1, Indeterm = 2, Disabled = 3, Default = 4 };

  // A face of `faceRect` showing `text` drawn with DrawText and `format`.
  TUIFace(const TRect& faceRect, const tstring& text, const TColor& fillColor = TColor::Sys3dFace,
          uint format = DT_SINGLELINE | DT_CENTER | DT_VCENTER);
  // Paints the face moved to `dstPt` (the face's own origin is ignored): filled with the fill
  // colour when `fillFace` and the colour is not None; the text in the button-text colour,
  // moved by (1, 1) when `pressed`; Disabled draws etched text; Indeterm draws the text over a
  // dithered face.
  void Paint(TDC& dc, const TPoint& dstPt, TState state, bool pressed, bool fillFace = true) const;
  // Etched text: the 3D highlight colour one pixel down and right, then the 3D shadow colour,
  // over a transparent background; the DC's text colour and background mode are restored.
  static void DrawTextEtched(TDC& dc, const TRect& rect, const tstring& text, uint format);

 private:
  TRect Rect;
  tstring Text;
  TColor FillColor;
  uint Format;
};

}  // namespace owl
