// TUIBorder, TUIFace and TCelArray: the framework's 3D frames, button faces and image strips.
#include <algorithm>

#include "owl/celarray.h"
#include "owl/uihelper.h"

namespace owl {

namespace {

// Draws a one-pixel frame inside r, with tl for the top and left and br for the bottom and right.
// An empty rectangle draws nothing, so a border too small for its inner ring just loses that ring.
void Edge(TDC& dc, const TRect& r, COLORREF tl, COLORREF br) {
  if (r.IsEmpty()) return;
  HBRUSH a = ::CreateSolidBrush(tl), b = ::CreateSolidBrush(br);
  // Top and left stop one pixel short, so the top-right and bottom-left corners take the br
  // colour. For a 10 by 10 rectangle at 0,0 the top covers x 0 to 8, while the right side covers y
  // 0 to 9 at x 9.
  RECT top{r.left, r.top, r.right - 1, r.top + 1}, left{r.left, r.top, r.left + 1, r.bottom - 1};
  RECT bottom{r.left, r.bottom - 1, r.right, r.bottom}, right{r.right - 1, r.top, r.right, r.bottom};
  ::FillRect(dc, &top, a);
  ::FillRect(dc, &left, a);
  ::FillRect(dc, &bottom, b);
  ::FillRect(dc, &right, b);
  ::DeleteObject(a);
  ::DeleteObject(b);
}

}  // namespace

// ---- TUIBorder -----------------------------------------------------------------------------------

TUIBorder::TUIBorder(const TRect& frame, TStyle style, uint flags) : Frame(frame), Style(style), Flags(flags) {}

// Must agree with Paint: styles that draw one ring return 1 and styles that draw two return 2.
// Otherwise GetClientRect would overlap the frame or leave a gap. A new style falls under 2 by
// default.
int TUIBorder::Width(TStyle style) {
  switch (style) {
    case None: return 0;
    case Plain:
    case Raised:
    case Recessed: return 1;
    default: return 2;
  }
}

TRect TUIBorder::GetClientRect() const {
  int w = Width(Style);
  TRect r = Frame.InflatedBy(-w, -w);
  // A frame smaller than its border would come out inverted. A 3-pixel-wide frame at 0 with a
  // 2-pixel border gives left 2 and right 1, so right is raised to 2 and the rectangle is empty.
  if (r.right < r.left) r.right = r.left;
  if (r.bottom < r.top) r.bottom = r.top;
  return r;
}

void TUIBorder::Paint(TDC& dc) const {
  COLORREF hi = ::GetSysColor(COLOR_3DHIGHLIGHT), sh = ::GetSysColor(COLOR_3DSHADOW);
  COLORREF dk = ::GetSysColor(COLOR_3DDKSHADOW), lt = ::GetSysColor(COLOR_3DLIGHT);
  // The second ring of the two-pixel styles lies one pixel inside the first.
  TRect in = Frame.InflatedBy(-1, -1);
  switch (Style) {
    case None: break;
    case Plain: Edge(dc, Frame, ::GetSysColor(COLOR_WINDOWFRAME), ::GetSysColor(COLOR_WINDOWFRAME)); break;
    case Raised: Edge(dc, Frame, hi, sh); break;
    case Recessed: Edge(dc, Frame, sh, hi); break;
    // Embossed and Grooved use the same two colours in opposite order: a raised ring around a
    // sunken one, and a sunken ring around a raised one.
    case Embossed:
      Edge(dc, Frame, hi, sh);
      Edge(dc, in, sh, hi);
      break;
    case Grooved:
      Edge(dc, Frame, sh, hi);
      Edge(dc, in, hi, sh);
      break;
    case ButtonUp:
    case WndRaised:
      Edge(dc, Frame, hi, dk);
      Edge(dc, in, lt, sh);
      break;
    case ButtonDn:
      // A pushed button: a dark frame with the shadow inside, no highlight.
      Edge(dc, Frame, dk, dk);
      Edge(dc, in, sh, sh);
      break;
    case WndRecessed:
    case WellSet:
      Edge(dc, Frame, sh, hi);
      Edge(dc, in, dk, lt);
      break;
  }
}

// ---- TUIFace -------------------------------------------------------------------------------------

TUIFace::TUIFace(const TRect& faceRect, const tstring& text, const TColor& fillColor, uint format)
    : Rect(faceRect), Text(text), FillColor(fillColor), Format(format) {}

void TUIFace::DrawTextEtched(TDC& dc, const TRect& rect, const tstring& text, uint format) {
  // The background must be transparent, or the second text pass would paint its box over the
  // highlight drawn by the first.
  int mode = dc.SetBkMode(TRANSPARENT);
  TColor old = dc.SetTextColor(TColor::Sys3dHilight);
  // The highlight copy goes one pixel down and right and is drawn first. The shadow copy then
  // covers it where they overlap, leaving a light rim that makes the text look engraved.
  TRect shifted = rect.OffsetBy(1, 1);
  dc.DrawText(text, -1, shifted, format);
  dc.SetTextColor(TColor::Sys3dShadow);
  TRect r = rect;
  dc.DrawText(text, -1, r, format);
  dc.SetTextColor(old);
  dc.SetBkMode(mode);
}

// Only the size of Rect is used; the position comes from dstPt. The order is fill, dither, text,
// so each later layer stays visible over the one before.
void TUIFace::Paint(TDC& dc, const TPoint& dstPt, TState state, bool pressed, bool fillFace) const {
  TRect r(dstPt, Rect.Size());
  if (fillFace && FillColor != TColor::None && FillColor != TColor::Transparent) {
    TBrush brush(FillColor);
    dc.FillRect(r, brush);
  }
  if (state == Indeterm) {
    // A dithered face: every other pixel in the highlight colour.
    COLORREF hi = ::GetSysColor(COLOR_3DHIGHLIGHT);
    // The starting x shifts by one on odd rows, which gives a checkerboard. Rows are counted from
    // r.top, so the pattern moves with the face: row 0 sets x 0, 2, 4 and row 1 sets x 1, 3, 5,
    // relative to r.left.
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left + ((y - r.top) & 1); x < r.right; x += 2) dc.SetPixel(x, y, TColor(hi));
  }
  if (Text.empty()) return;
  // A pressed face moves its text one pixel down and right, also when the text is etched; the fill
  // and dither stay in place.
  TRect textRect = pressed ? r.OffsetBy(1, 1) : r;
  if (state == Disabled) {
    DrawTextEtched(dc, textRect, Text, Format);
    return;
  }
  int mode = dc.SetBkMode(TRANSPARENT);
  TColor old = dc.SetTextColor(TColor::SysBtnText);
  dc.DrawText(Text, -1, textRect, Format);
  dc.SetTextColor(old);
  dc.SetBkMode(mode);
}

// ---- TCelArray -----------------------------------------------------------------------------------

TCelArray::TCelArray(TBitmap* bitmap, int numCels, TAutoDelete autoDelete)
    : Bitmap(bitmap), ShouldDelete(autoDelete == AutoDelete), Count(std::max(1, numCels)) {
  // Count is at least 1, so the division is defined even for numCels 0. The cels lie side by side:
  // a 160-pixel-wide strip of 10 gives 16 each. A remainder is left unused at the right. Without a
  // bitmap the size is 0 by 0.
  Size = TSize(bitmap ? bitmap->Width() / Count : 0, bitmap ? bitmap->Height() : 0);
}

TCelArray::TCelArray(const TSize& celSize, int numCels) : ShouldDelete(true), Count(std::max(1, numCels)), Size(celSize) {
  TScreenDC screen;
  // The strip is made compatible with the screen and is at least 1 by 1, even for an empty cel
  // size. This object owns it, so the destructor deletes it.
  Bitmap = new TBitmap(screen, std::max(1, celSize.cx * Count), std::max(1, celSize.cy));
}

TCelArray::~TCelArray() {
  if (ShouldDelete) delete Bitmap;
}

bool TCelArray::BitBlt(int cel, TDC& dstDC, int x, int y, uint32 rop) const {
  if (!Bitmap || cel < 0 || cel >= Count) return false;
  TMemoryDC mem(dstDC);
  mem.SelectObject(*Bitmap);
  TPoint at = CelOffset(cel);
  bool ok = dstDC.BitBlt(x, y, Size.cx, Size.cy, mem, at.x, at.y, rop);
  // A bitmap can be selected into only one device context at a time, so it is released here for
  // the next BitBlt or SetCel.
  mem.RestoreBitmap();
  return ok;
}

bool TCelArray::SetCel(int cel, const TBitmap& src) {
  if (!Bitmap || cel < 0 || cel >= Count) return false;
  TMemoryDC dst;
  dst.SelectObject(*Bitmap);
  TMemoryDC from;
  from.SelectObject(src);
  TPoint at = CelOffset(cel);
  // Copies only the area that both share. With a 16 by 16 cel and a 20 by 12 source, 16 by 12
  // pixels are copied and the cel's last 4 rows keep their old content. Nothing is scaled, and
  // neighbouring cels are not touched.
  int w = std::min(Size.cx, src.Width()), h = std::min(Size.cy, src.Height());
  bool ok = dst.BitBlt(at.x, at.y, w, h, from, 0, 0, SRCCOPY);
  from.RestoreBitmap();
  dst.RestoreBitmap();
  return ok;
}

}  // namespace owl
