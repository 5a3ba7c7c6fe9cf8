#pragma once
// Small scoped helpers of the graph library's drawing code.
#include <windows.h>

namespace MGraph1 {

// A pen made and selected for the scope; the previous pen is put back and the new one deleted.
class ScopedPen {
 public:
  ScopedPen(HDC dc, int style, int width, COLORREF colour) noexcept
      : dc_(dc), pen_(CreatePen(style, width, colour)), previous_(pen_ ? SelectObject(dc, pen_) : nullptr) {}
  ~ScopedPen() {
    if (previous_) SelectObject(dc_, previous_);
    if (pen_) DeleteObject(pen_);
  }
  ScopedPen(const ScopedPen&) = delete;
  ScopedPen& operator=(const ScopedPen&) = delete;

 private:
  HDC dc_;
  HPEN pen_;
  HGDIOBJ previous_;
};

// A font, text colour, background mode and alignment set for the scope, then put back.
class ScopedText {
 public:
  ScopedText(HDC dc, HFONT font, COLORREF colour, UINT align) noexcept
      : dc_(dc),
        previousFont_(font ? SelectObject(dc, font) : nullptr),
        previousColour_(SetTextColor(dc, colour)),
        previousMode_(SetBkMode(dc, TRANSPARENT)),
        previousAlign_(SetTextAlign(dc, align)) {}
  ~ScopedText() {
    SetTextAlign(dc_, previousAlign_);
    SetBkMode(dc_, previousMode_);
    SetTextColor(dc_, previousColour_);
    if (previousFont_) SelectObject(dc_, previousFont_);
  }
  ScopedText(const ScopedText&) = delete;
  ScopedText& operator=(const ScopedText&) = delete;

 private:
  HDC dc_;
  HGDIOBJ previousFont_;
  COLORREF previousColour_;
  int previousMode_;
  UINT previousAlign_;
};

// A straight line from (x1, y1) up to, not including, (x2, y2) with the current pen.
inline void Line(HDC dc, int x1, int y1, int x2, int y2) noexcept {
  MoveToEx(dc, x1, y1, nullptr);
  LineTo(dc, x2, y2);
}

}  // namespace MGraph1
