/*
 * Gives system metrics names that read like integers. Each constant stores just a GetSystemMetrics
 * index, fixed at compile time, and the number itself is fetched whenever the constant is
 * converted to int. Nothing is cached, so code that uses a constant directly follows a change of
 * the system settings, while an int copied from it keeps the old value. The class declares the
 * constants first and the list after it ties them to their SM_ indexes.
 */
#pragma once
// System metrics by name: a TUIMetric converts to the current value of its GetSystemMetrics
// index.
#include "owl/defs.h"

namespace owl {

class TUIMetric {
 public:
  // Explicit, so a plain int such as a width is not silently taken for a metric index.
  constexpr explicit TUIMetric(int index) : I(index) {}
  // Runs at each use: CxEdge * 2 calls GetSystemMetrics(SM_CXEDGE) and doubles the result. With
  // auto the variable holds the metric and not its number, so name the type int to keep a value.
  // An index the system does not know gives 0.
  operator int() const { return ::GetSystemMetrics(I); }
  constexpr int GetIndex() const { return I; }

  // Declared const and not constexpr because the class is still incomplete here. Not all are pixel
  // sizes: MousePresent and SwapButton are yes/no values, CMouseButtons and CMonitors are counts.
  static const TUIMetric CxScreen, CyScreen, CxVScroll, CyHScroll, CyCaption, CxBorder, CyBorder, CxFixedFrame,
      CyFixedFrame, CyVThumb, CxHThumb, CxIcon, CyIcon, CxCursor, CyCursor, CyMenu, CxFullScreen, CyFullScreen,
      CyKanjiWindow, MousePresent, CyVScroll, CxHScroll, Debug, SwapButton, CxMin, CyMin, CxSize, CySize,
      CxSizeFrame, CySizeFrame, CxMinTrack, CyMinTrack, CxDoubleClk, CyDoubleClk, CxIconSpacing, CyIconSpacing,
      MenuDropAlignment, CMouseButtons, CxEdge, CyEdge, CxMinSpacing, CyMinSpacing, CxSmIcon, CySmIcon, CySmCaption,
      CxSmSize, CySmSize, CxMenuSize, CyMenuSize, Arrange, CxMinimized, CyMinimized, CxMaxTrack, CyMaxTrack,
      CxMaximized, CyMaximized, CxDrag, CyDrag, CxMenuCheck, CyMenuCheck, MouseWheelPresent, CMonitors,
      CxPaddedBorder;

 private:
  int I;
};

// The class is complete here, so the constants can be built at compile time and are ready before
// any dynamic initialisation. Being inline lets several source files include the header without
// duplicate definitions. A new metric needs an entry both here and in the class.
inline constexpr TUIMetric TUIMetric::CxScreen{SM_CXSCREEN}, TUIMetric::CyScreen{SM_CYSCREEN},
    TUIMetric::CxVScroll{SM_CXVSCROLL}, TUIMetric::CyHScroll{SM_CYHSCROLL}, TUIMetric::CyCaption{SM_CYCAPTION},
    TUIMetric::CxBorder{SM_CXBORDER}, TUIMetric::CyBorder{SM_CYBORDER}, TUIMetric::CxFixedFrame{SM_CXFIXEDFRAME},
    TUIMetric::CyFixedFrame{SM_CYFIXEDFRAME}, TUIMetric::CyVThumb{SM_CYVTHUMB}, TUIMetric::CxHThumb{SM_CXHTHUMB},
    TUIMetric::CxIcon{SM_CXICON}, TUIMetric::CyIcon{SM_CYICON}, TUIMetric::CxCursor{SM_CXCURSOR},
    TUIMetric::CyCursor{SM_CYCURSOR}, TUIMetric::CyMenu{SM_CYMENU}, TUIMetric::CxFullScreen{SM_CXFULLSCREEN},
    TUIMetric::CyFullScreen{SM_CYFULLSCREEN}, TUIMetric::CyKanjiWindow{SM_CYKANJIWINDOW},
    TUIMetric::MousePresent{SM_MOUSEPRESENT}, TUIMetric::CyVScroll{SM_CYVSCROLL}, TUIMetric::CxHScroll{SM_CXHSCROLL},
    TUIMetric::Debug{SM_DEBUG}, TUIMetric::SwapButton{SM_SWAPBUTTON}, TUIMetric::CxMin{SM_CXMIN},
    TUIMetric::CyMin{SM_CYMIN}, TUIMetric::CxSize{SM_CXSIZE}, TUIMetric::CySize{SM_CYSIZE},
    TUIMetric::CxSizeFrame{SM_CXSIZEFRAME}, TUIMetric::CySizeFrame{SM_CYSIZEFRAME},
    TUIMetric::CxMinTrack{SM_CXMINTRACK}, TUIMetric::CyMinTrack{SM_CYMINTRACK},
    TUIMetric::CxDoubleClk{SM_CXDOUBLECLK}, TUIMetric::CyDoubleClk{SM_CYDOUBLECLK},
    TUIMetric::CxIconSpacing{SM_CXICONSPACING}, TUIMetric::CyIconSpacing{SM_CYICONSPACING},
    TUIMetric::MenuDropAlignment{SM_MENUDROPALIGNMENT}, TUIMetric::CMouseButtons{SM_CMOUSEBUTTONS},
    TUIMetric::CxEdge{SM_CXEDGE}, TUIMetric::CyEdge{SM_CYEDGE}, TUIMetric::CxMinSpacing{SM_CXMINSPACING},
    TUIMetric::CyMinSpacing{SM_CYMINSPACING}, TUIMetric::CxSmIcon{SM_CXSMICON}, TUIMetric::CySmIcon{SM_CYSMICON},
    TUIMetric::CySmCaption{SM_CYSMCAPTION}, TUIMetric::CxSmSize{SM_CXSMSIZE}, TUIMetric::CySmSize{SM_CYSMSIZE},
    TUIMetric::CxMenuSize{SM_CXMENUSIZE}, TUIMetric::CyMenuSize{SM_CYMENUSIZE}, TUIMetric::Arrange{SM_ARRANGE},
    TUIMetric::CxMinimized{SM_CXMINIMIZED}, TUIMetric::CyMinimized{SM_CYMINIMIZED},
    TUIMetric::CxMaxTrack{SM_CXMAXTRACK}, TUIMetric::CyMaxTrack{SM_CYMAXTRACK},
    TUIMetric::CxMaximized{SM_CXMAXIMIZED}, TUIMetric::CyMaximized{SM_CYMAXIMIZED}, TUIMetric::CxDrag{SM_CXDRAG},
    TUIMetric::CyDrag{SM_CYDRAG}, TUIMetric::CxMenuCheck{SM_CXMENUCHECK}, TUIMetric::CyMenuCheck{SM_CYMENUCHECK},
    TUIMetric::MouseWheelPresent{SM_MOUSEWHEELPRESENT}, TUIMetric::CMonitors{SM_CMONITORS},
    TUIMetric::CxPaddedBorder{SM_CXPADDEDBORDER};

}  // namespace owl
