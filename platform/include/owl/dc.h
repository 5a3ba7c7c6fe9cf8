/*
 * Gives painting code a typed layer over GDI in which most calls pass straight through to Handle
 * and turn the API's result into a bool or a framework type. Overloads taking points, rectangles
 * or strings reduce to one basic call, so a change there reaches them all. The derived classes
 * differ in how they obtain and give up the handle, and inherit the drawing calls. The state kept
 * beside the handle is the set of original objects, so an object selected here has to stay alive
 * until it is replaced or restored.
 */
#pragma once
// Device contexts of the framework. TDC wraps an HDC and remembers the objects that were in it
// before the first SelectObject of each kind, so that RestoreObjects (and the destructor) put
// them back. TWindowDC, TClientDC and TScreenDC get a DC from the windows layer and release
// it; TPaintDC brackets BeginPaint/EndPaint; TCreatedDC and TMemoryDC make a DC and delete it.
#include "owl/color.h"
#include "owl/defs.h"
#include "owl/gdiobjec.h"
#include "owl/geometry.h"
#include "pl/gdi.h"
#include "pl/user.h"

namespace owl {

class PLAPI TDC {
 public:
  using THandle = HDC;

  // Wraps an existing DC; it is neither released nor deleted here.
  explicit TDC(HDC handle);
  virtual ~TDC();
  // A copy would share the handle and the saved originals, so two destructors would restore, and
  // in derived classes release, the same DC.
  TDC(const TDC&) = delete;
  TDC& operator=(const TDC&) = delete;

  HDC GetHDC() const { return Handle; }
  operator HDC() const { return Handle; }
  // Tests only for a null handle; a DC that was deleted elsewhere still passes.
  bool IsDC() const { return Handle != nullptr; }

  int SaveDC() const { return ::SaveDC(Handle); }
  // The default of -1 goes back to the most recent SaveDC. The saved originals in this object are
  // not touched, although GDI brings back the objects selected at the time of the save.
  virtual bool RestoreDC(int savedIndex = -1) { return ::RestoreDC(Handle, savedIndex) != 0; }
  int GetDeviceCaps(int index) const { return ::GetDeviceCaps(Handle, index); }

  // ---- Objects ----
  void SelectObject(const TPen& pen);
  void SelectObject(const TBrush& brush);
  void SelectObject(const TFont& font);
  // GDI accepts a bitmap only in a memory DC, and in one DC at a time, so restore it here before
  // selecting it elsewhere.
  void SelectObject(const TBitmap& bitmap);
  void SelectStockObject(int index);
  // Restoring a single kind lets its object be deleted while the DC stays in use; GDI objects
  // should not be deleted while selected.
  virtual void RestorePen();
  virtual void RestoreBrush();
  virtual void RestoreFont();
  virtual void RestoreBitmap();
  virtual void RestoreObjects();
  HGDIOBJ GetCurrentObject(uint objectType) const { return ::GetCurrentObject(Handle, objectType); }

  // ---- Attributes ----
  TColor GetBkColor() const { return TColor(::GetBkColor(Handle)); }
  // Answers the previous colour. No field remembers it, so a caller that wants it back must keep
  // the result; the other attribute setters work alike.
  TColor SetBkColor(const TColor& color) { return TColor(::SetBkColor(Handle, color.GetValue())); }
  int GetBkMode() const { return ::GetBkMode(Handle); }
  int SetBkMode(int mode) { return ::SetBkMode(Handle, mode); }
  TColor GetTextColor() const { return TColor(::GetTextColor(Handle)); }
  TColor SetTextColor(const TColor& color) { return TColor(::SetTextColor(Handle, color.GetValue())); }
  uint GetTextAlign() const { return ::GetTextAlign(Handle); }
  uint SetTextAlign(uint flags) { return ::SetTextAlign(Handle, flags); }
  int GetROP2() const { return ::GetROP2(Handle); }
  int SetROP2(int mode) { return ::SetROP2(Handle, mode); }
  int GetStretchBltMode() const { return ::GetStretchBltMode(Handle); }
  int SetStretchBltMode(int mode) { return ::SetStretchBltMode(Handle, mode); }
  int GetMapMode() const { return ::GetMapMode(Handle); }

  // ---- Coordinates ----
  bool SetViewportOrg(const TPoint& origin, TPoint* oldOrg = nullptr) {
    // GDI takes a null oldOrg to mean that the previous origin is not wanted.
    return ::SetViewportOrgEx(Handle, origin.x, origin.y, oldOrg) != 0;
  }
  bool GetViewportOrg(TPoint& point) const { return ::GetViewportOrgEx(Handle, &point) != 0; }
  TPoint GetViewportOrg() const {
    TPoint p;
    // The success flag is dropped here, as in the other getters that answer by value; use the
    // reference overload where failure matters.
    GetViewportOrg(p);
    return p;
  }
  bool SetWindowOrg(const TPoint& origin, TPoint* oldOrg = nullptr) {
    return ::SetWindowOrgEx(Handle, origin.x, origin.y, oldOrg) != 0;
  }
  bool GetWindowOrg(TPoint& point) const { return ::GetWindowOrgEx(Handle, &point) != 0; }
  TPoint GetWindowOrg() const {
    TPoint p;
    GetWindowOrg(p);
    return p;
  }
  bool GetViewportExt(TSize& extent) const { return ::GetViewportExtEx(Handle, &extent) != 0; }
  TSize GetViewportExt() const {
    TSize s;
    GetViewportExt(s);
    return s;
  }
  bool GetWindowExt(TSize& extent) const { return ::GetWindowExtEx(Handle, &extent) != 0; }
  TSize GetWindowExt() const {
    TSize s;
    GetWindowExt(s);
    return s;
  }

  // ---- Clipping ----
  int GetClipBox(TRect& rect) const { return ::GetClipBox(Handle, &rect); }
  TRect GetClipBox() const {
    TRect r;
    GetClipBox(r);
    return r;
  }
  // Can only shrink the clip region. To widen it again, call SaveDC before and RestoreDC after.
  int IntersectClipRect(const TRect& rect) {
    return ::IntersectClipRect(Handle, rect.left, rect.top, rect.right, rect.bottom);
  }

  // ---- Lines and shapes ----
  bool MoveTo(int x, int y) { return ::MoveToEx(Handle, x, y, nullptr) != 0; }
  bool MoveTo(const TPoint& point) { return MoveTo(point.x, point.y); }
  bool MoveTo(const TPoint& point, TPoint& oldPoint) { return ::MoveToEx(Handle, point.x, point.y, &oldPoint) != 0; }
  TPoint GetCurrentPosition() const {
    TPoint p;
    ::GetCurrentPositionEx(Handle, &p);
    return p;
  }
  // Draws from the current position and moves it to the end point, which is itself not drawn: with
  // a one-pixel pen, (0,0) to (5,0) covers x 0 to 4.
  bool LineTo(int x, int y) { return ::LineTo(Handle, x, y) != 0; }
  bool LineTo(const TPoint& point) { return LineTo(point.x, point.y); }
  bool Rectangle(int x1, int y1, int x2, int y2) { return ::Rectangle(Handle, x1, y1, x2, y2) != 0; }
  bool Rectangle(const TPoint& p1, const TPoint& p2) { return Rectangle(p1.x, p1.y, p2.x, p2.y); }
  bool Rectangle(const TPoint& point, const TSize& size) {
    // Turns a size into the far corner: point (10,20) with size (30,40) becomes 10, 20, 40, 60.
    // GDI leaves the right and bottom edges out.
    return Rectangle(point.x, point.y, point.x + size.cx, point.y + size.cy);
  }
  bool Rectangle(const TRect& rect) { return Rectangle(rect.left, rect.top, rect.right, rect.bottom); }
  bool FillRect(int x1, int y1, int x2, int y2, const TBrush& brush) { return FillRect(TRect(x1, y1, x2, y2), brush); }
  // The brush is passed directly and never selected, so the DC's current brush and OrgBrush stay
  // as they are.
  bool FillRect(const TRect& rect, const TBrush& brush) { return ::FillRect(Handle, &rect, brush) != 0; }
  bool FrameRect(int x1, int y1, int x2, int y2, const TBrush& brush) {
    return FrameRect(TRect(x1, y1, x2, y2), brush);
  }
  bool FrameRect(const TRect& rect, const TBrush& brush) { return ::FrameRect(Handle, &rect, brush) != 0; }
  bool DrawFocusRect(int x1, int y1, int x2, int y2) { return DrawFocusRect(TRect(x1, y1, x2, y2)); }
  // Drawn by XOR, so a second call with the same rectangle erases the first.
  bool DrawFocusRect(const TRect& rect) { return ::DrawFocusRect(Handle, &rect) != 0; }
  bool DrawFrameControl(const TRect& rect, uint type, uint state) {
    // The API wants a modifiable rectangle, so it gets a copy and the caller's stays const.
    TRect r = rect;
    return ::DrawFrameControl(Handle, &r, type, state) != 0;
  }
  // A point outside the clip region yields CLR_INVALID, which is wrapped in a TColor without a
  // check.
  TColor GetPixel(int x, int y) const { return TColor(::GetPixel(Handle, x, y)); }
  TColor GetPixel(const TPoint& point) const { return GetPixel(point.x, point.y); }
  TColor SetPixel(int x, int y, const TColor& color) { return TColor(::SetPixel(Handle, x, y, color.GetValue())); }
  TColor SetPixel(const TPoint& point, const TColor& color) { return SetPixel(point.x, point.y, color); }

  // ---- Blits ----
  bool BitBlt(int dstX, int dstY, int w, int h, const TDC& srcDC, int srcX, int srcY, uint32 rop = SRCCOPY) {
    return ::BitBlt(Handle, dstX, dstY, w, h, srcDC.GetHDC(), srcX, srcY, rop) != 0;
  }
  bool BitBlt(const TRect& dst, const TDC& srcDC, const TPoint& src, uint32 rop = SRCCOPY) {
    // The size comes from dst alone: a dst of (10,10)-(50,30) copies 40 by 20 pixels starting at
    // src.
    return BitBlt(dst.left, dst.top, dst.Width(), dst.Height(), srcDC, src.x, src.y, rop);
  }
  bool StretchBlt(int dstX, int dstY, int dstW, int dstH, const TDC& srcDC, int srcX, int srcY, int srcW, int srcH,
                  uint32 rop = SRCCOPY) {
    return ::StretchBlt(Handle, dstX, dstY, dstW, dstH, srcDC.GetHDC(), srcX, srcY, srcW, srcH, rop) != 0;
  }
  bool StretchBlt(const TRect& dst, const TDC& srcDC, const TRect& src, uint32 rop = SRCCOPY) {
    return StretchBlt(dst.left, dst.top, dst.Width(), dst.Height(), srcDC, src.left, src.top, src.Width(),
                      src.Height(), rop);
  }
  bool TransparentBlt(int dstX, int dstY, int dstW, int dstH, const TDC& srcDC, int srcX, int srcY, int srcW,
                      int srcH, const TColor& transparent) {
    // Source pixels of the transparent colour are skipped, leaving the destination visible there.
    return ::TransparentBlt(Handle, dstX, dstY, dstW, dstH, srcDC.GetHDC(), srcX, srcY, srcW, srcH,
                            transparent.GetValue()) != 0;
  }
  bool TransparentBlt(const TRect& dst, const TDC& srcDC, const TRect& src, const TColor& transparent) {
    return TransparentBlt(dst.left, dst.top, dst.Width(), dst.Height(), srcDC, src.left, src.top, src.Width(),
                          src.Height(), transparent);
  }

  // ---- Text ----
  // A count of -1 means the whole (NUL-terminated) text.
  bool TextOut(int x, int y, LPCWSTR str, int count = -1);
  bool TextOut(const TPoint& point, LPCWSTR str, int count = -1) { return TextOut(point.x, point.y, str, count); }
  bool TextOut(int x, int y, const tstring& str, int count = -1) { return TextOut(x, y, str.c_str(), Count(str, count)); }
  bool TextOut(const TPoint& point, const tstring& str, int count = -1) {
    return TextOut(point.x, point.y, str.c_str(), Count(str, count));
  }
  bool ExtTextOut(int x, int y, uint16 options, const TRect* rect, LPCWSTR str, int count = -1,
                  const int* dx = nullptr);
  bool ExtTextOut(const TPoint& point, uint16 options, const TRect* rect, LPCWSTR str, int count = -1,
                  const int* dx = nullptr) {
    return ExtTextOut(point.x, point.y, options, rect, str, count, dx);
  }
  bool ExtTextOut(int x, int y, uint16 options, const TRect* rect, const tstring& str, int count = -1,
                  const int* dx = nullptr) {
    return ExtTextOut(x, y, options, rect, str.c_str(), Count(str, count), dx);
  }
  // With DT_CALCRECT a modifiable rectangle receives the measured size.
  int DrawText(LPCWSTR str, int count, TRect& rect, uint format = 0) {
    return ::DrawTextW(Handle, str, count, &rect, format);
  }
  // Chosen for const and temporary rectangles. The call works on a copy, so with DT_CALCRECT the
  // measured rectangle is lost and only the returned height remains.
  int DrawText(LPCWSTR str, int count, const TRect& rect, uint format = 0) {
    TRect r = rect;
    return ::DrawTextW(Handle, str, count, &r, format);
  }
  int DrawText(const tstring& str, int count, TRect& rect, uint format = 0) {
    return DrawText(str.c_str(), Count(str, count), rect, format);
  }
  int DrawText(const tstring& str, int count, const TRect& rect, uint format = 0) {
    return DrawText(str.c_str(), Count(str, count), rect, format);
  }
  bool GetTextMetrics(TEXTMETRICW& metrics) const { return ::GetTextMetricsW(Handle, &metrics) != 0; }
  TEXTMETRICW GetTextMetrics() const {
    // Zeroed first, so a failed call answers all zeros instead of stack contents.
    TEXTMETRICW tm{};
    GetTextMetrics(tm);
    return tm;
  }
  bool GetTextExtent(LPCWSTR str, int stringLen, TSize& size) const;
  TSize GetTextExtent(LPCWSTR str, int stringLen) const {
    TSize s;
    GetTextExtent(str, stringLen, s);
    return s;
  }
  bool GetTextExtent(const tstring& str, int stringLen, TSize& size) const {
    return GetTextExtent(str.c_str(), Count(str, stringLen), size);
  }
  TSize GetTextExtent(const tstring& str, int stringLen) const {
    TSize s;
    GetTextExtent(str, stringLen, s);
    return s;
  }

 protected:
  // For derived classes that get their handle themselves.
  TDC();
  void CheckValid(uint resId = 0);
  // Keeps a count within the string so that GDI never reads past its end. For "abc", -1 and 10
  // both give 3, while 2 stays 2 and 0 stays 0. A string with embedded NULs is passed at its full
  // size.
  static int Count(const tstring& str, int count) {
    return count < 0 || count > static_cast<int>(str.size()) ? static_cast<int>(str.size()) : count;
  }

  // Null when no DC could be had, which is what IsDC tests.
  HDC Handle;
  bool ShouldDelete;
  // Set by the first selection of a pen only: after selecting A and then B, the pen from before A
  // must still be the one restored. The three fields below follow the same rule.
  HGDIOBJ OrgPen;
  HGDIOBJ OrgBrush;
  HGDIOBJ OrgFont;
  HGDIOBJ OrgBitmap;
};

// The whole window (non-client area included); the screen for a null window.
class PLAPI TWindowDC : public TDC {
 public:
  explicit TWindowDC(HWND wnd);
  ~TWindowDC() override;

 protected:
  // Lets derived classes get a different kind of DC while sharing Wnd.
  TWindowDC();
  // Kept because ReleaseDC needs the window as well as the DC.
  HWND Wnd;
};

class PLAPI TScreenDC : public TWindowDC {
 public:
  TScreenDC();
  ~TScreenDC() override;
};

// Origin and clipping are those of the client area; the DC is given back the same way as a window
// DC, hence the base class.
class PLAPI TClientDC : public TWindowDC {
 public:
  explicit TClientDC(HWND wnd);
  ~TClientDC() override;
};

// For use while handling WM_PAINT, as a local object whose scope spans the painting. It derives
// from TDC directly because its handle is ended with EndPaint, not released.
class PLAPI TPaintDC : public TDC {
 public:
  explicit TPaintDC(HWND wnd);
  ~TPaintDC() override;

  // Filled by BeginPaint; rcPaint bounds the area that needs painting. EndPaint needs the same
  // structure, so read it but leave it unchanged.
  PAINTSTRUCT Ps;

 protected:
  HWND Wnd;
};

class PLAPI TCreatedDC : public TDC {
 public:
  TCreatedDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData = nullptr);
  // Adopts an existing handle; autoDelete says whether this object is to delete it.
  TCreatedDC(HDC handle, TAutoDelete autoDelete);
  ~TCreatedDC() override;

 protected:
  TCreatedDC();
};

// A new memory DC holds a one-by-one monochrome bitmap, so select a bitmap of the needed size
// before drawing. Create that bitmap compatible with the target DC, since one made from a fresh
// memory DC would be monochrome.
class PLAPI TMemoryDC : public TCreatedDC {
 public:
  // Compatible with the display.
  TMemoryDC();
  explicit TMemoryDC(const TDC& dc);
  // With the default the handle remains the caller's to delete.
  TMemoryDC(HDC handle, TAutoDelete autoDelete = NoAutoDelete);
  // Compatible with the display, with `bitmap` selected.
  explicit TMemoryDC(TBitmap& bitmap);
  ~TMemoryDC() override;
};

}  // namespace owl
