#pragma once
// WTL::CBalloonHelp: a tooltip-like pop-up in the shape of a speech balloon: a rounded body
// with a bold title next to an icon, a word-wrapped text below, and a tail whose tip points at
// an anchor on the screen. With visual styles on a system of version 6 or later it takes its
// shape and look from the theme's "TOOLTIP" class; otherwise it is a rounded rectangle plus a
// triangle in the tooltip background colour with a one-pixel frame in the tooltip text colour.
//
// An ATL window of the class "XPBalloonHelp" (WS_POPUP, WS_EX_TOOLWINDOW) whose messages go
// through an extended message map. It captures the mouse while shown; under the options the
// error provider passes (0x87E00) it closes when the cursor leaves the stay rectangle or the
// application is deactivated, and deletes itself when its window is gone.
#include <memory>
#include <string>

#include <pl/atlwin.h>
#include <pl/imagelist.h>
#include <pl/shellapi.h>
#include <pl/uxtheme.h>

#include "foundation/orvstring.h"

namespace WTL {

// A lazily opened theme handle of one window and class.
class BalloonTheme {
 public:
  BalloonTheme(HWND window, const wchar_t* themeClass);
  ~BalloonTheme();
  BalloonTheme(const BalloonTheme&) = delete;
  BalloonTheme& operator=(const BalloonTheme&) = delete;

  // The handle, opened on first use; a theme that cannot be opened raises XORV 0xA0048210
  // "Could not open theme data for the given class: <class>.".
  HTHEME Open();
  // Closes an open handle (a failing close raises XORV 0xA0048210 "Failed to close theme
  // data."; the handle is null afterwards either way).
  void Close();
  HTHEME Handle() const noexcept { return handle_; }

 private:
  HWND window_;
  ORV::String class_;
  HTHEME handle_ = nullptr;
};

// Option bits.
constexpr DWORD kBalloonCloseOnMouseLeave = 0x200;
constexpr DWORD kBalloonCloseOnDeactivate = 0x800;
constexpr DWORD kBalloonDeleteThisOnClose = 0x1000;
constexpr DWORD kBalloonNoFadeIn = 0x2000;
constexpr DWORD kBalloonNoFadeOut = 0x4000;
constexpr DWORD kBalloonStayInRect = 0x80000;
// Layout flag: the icon at the left of the title row.
constexpr DWORD kBalloonIconLeftOfTitle = 0x1;

class CBalloonHelp : public ATL::CWindowImpl<CBalloonHelp, ATL::CWindow, ATL::CNullTraits> {
 public:
  DECLARE_WND_CLASS_EX(L"XPBalloonHelp", CS_DBLCLKS, COLOR_INFOBK)

  CBalloonHelp();
  ~CBalloonHelp() override;

  // Replaces the icon by the shell's stock icon, drawn at 32 x 32 and scaled to 16 x 16 at
  // 96 DPI; without such an icon the balloon has none.
  void SetStockIcon(SHSTOCKICONID id);
  // Stores the texts, options and layout flags, makes the fonts, creates (or retitles) the
  // window, lays it out, captures the mouse and shows it without activating it. False when the
  // window cannot be created.
  virtual bool Create(HWND parent, LPCWSTR title, LPCWSTR text, DWORD options, DWORD layout);
  // The window's size.
  virtual SIZE GetSize() const;
  // Whether a screen point is inside the stay rectangle.
  virtual bool IsInStayArea(POINT screen) const;

  // Measures, places and shapes the window (nothing without a window).
  void PositionWindow();
  // Hides the window at once and posts it WM_CLOSE.
  void Hide();

  void SetAnchor(POINT screen) noexcept { anchor_ = screen; }
  void SetStayRect(const RECT& screen) noexcept { stay_ = screen; }

  // What tests read.
  int Margin() const noexcept { return margin_; }
  int TailHeight() const noexcept { return tail_; }
  POINT Anchor() const noexcept { return anchor_; }
  const RECT& StayRect() const noexcept { return stay_; }
  HIMAGELIST Icon() const noexcept { return icon_; }
  HRGN Region() const noexcept { return region_; }
  int Quadrant() const noexcept { return quadrant_; }
  // The tail's points in window coordinates after the last layout.
  POINT TailPoint(int i) const noexcept { return tail3_[i]; }
  DWORD Options() const noexcept { return options_; }
  // The themed shape of the last layout (window coordinates): the stem's and the body's
  // rectangles and the stem's theme state. False when the balloon took the classic shape.
  bool ThemedShapeOf(RECT* stem, RECT* body, int* stemState) const noexcept;

  // The quadrant of `anchor` in `work`: 0 upper right, 1 upper left, 2 lower left, 3 lower right.
  static int QuadrantOf(POINT anchor, const RECT& work) noexcept;

  BEGIN_MSG_MAP_EX(CBalloonHelp)
    MSG_HANDLER_EX(WM_NCCALCSIZE, OnNcCalcSize)
    MSG_HANDLER_EX(WM_NCPAINT, OnNcPaint)
    MSG_HANDLER_EX(WM_ERASEBKGND, OnEraseBkgnd)
    MSG_HANDLER_EX(WM_PAINT, OnPaint)
    MSG_HANDLER_EX(WM_PRINT, OnPrint)
    MSG_HANDLER_EX(WM_MOUSEMOVE, OnMouseMove)
    MSG_HANDLER_EX(WM_MOUSEACTIVATE, OnMouseActivate)
    MSG_HANDLER_EX(WM_ACTIVATEAPP, OnActivateApp)
    MSG_HANDLER_EX(WM_SYSCOLORCHANGE, OnThemeChange)
    MSG_HANDLER_EX(WM_THEMECHANGED, OnThemeChange)
    MSG_HANDLER_EX(WM_DESTROY, OnDestroy)
  END_MSG_MAP()

 protected:
  void OnFinalMessage(HWND hWnd) override;

 private:
  struct Shape {
    RECT stem;
    RECT body;
    int quadrant;
  };

  LRESULT OnNcCalcSize(UINT, WPARAM, LPARAM);
  LRESULT OnNcPaint(UINT, WPARAM, LPARAM);
  LRESULT OnEraseBkgnd(UINT, WPARAM, LPARAM) { return 1; }
  LRESULT OnPaint(UINT, WPARAM, LPARAM);
  LRESULT OnPrint(UINT, WPARAM, LPARAM);
  LRESULT OnMouseMove(UINT, WPARAM, LPARAM);
  LRESULT OnMouseActivate(UINT, WPARAM, LPARAM) { return MA_NOACTIVATE; }
  LRESULT OnActivateApp(UINT, WPARAM, LPARAM);
  LRESULT OnThemeChange(UINT, WPARAM, LPARAM);
  LRESULT OnDestroy(UINT, WPARAM, LPARAM);

  const RECT& WorkArea();
  COLORREF Background() const;
  COLORREF Frame() const;
  // The header (icon and title) and the text measured, or drawn from `origin`.
  SIZE Header(HDC dc, bool draw, POINT origin);
  SIZE Text(HDC dc, bool draw, int top);
  // A string measured (DT_CALCRECT added) or drawn, themed or plain.
  void DrawString(HDC dc, const std::wstring& text, RECT& rect, UINT format, bool title, bool measure);
  HRGN ClassicShape(int w, int h) const;
  HRGN ThemedShape(HDC dc, int w, int h);
  void PaintClient(HDC dc);
  void PaintNonClient(HDC dc, const RECT& windowRect);
  RECT ClientInWindow() const;
  // The theme's look: themed shape, and the theme gave the shape of the last layout.
  bool ThemedLook() const;
  void DestroyIcon() noexcept;

  int margin_;
  int tail_;
  DWORD options_ = 3;
  HFONT titleFont_ = nullptr;
  HFONT textFont_ = nullptr;
  DWORD frameColour_ = 0x80000017;
  DWORD backColour_ = 0x80000018;
  std::wstring text_;
  POINT anchor_{0, 0};
  RECT work_{0, 0, 0, 0};
  HIMAGELIST icon_ = nullptr;
  HRGN region_ = nullptr;
  DWORD layout_ = 0x2111;
  std::unique_ptr<BalloonTheme> tooltipTheme_;
  std::unique_ptr<BalloonTheme> textTheme_;
  std::unique_ptr<Shape> shape_;
  RECT stay_{0, 0, 0, 0};
  int quadrant_ = 0;
  POINT tail3_[3] = {{0, 0}, {0, 0}, {0, 0}};
};

// Themed text: the NT platform with a major version above 5 or exactly 5.1, and the
// application themed. Themed shape: themed text and a major version of at least 6.
bool BalloonThemedText();
bool BalloonThemedShape();

}  // namespace WTL
