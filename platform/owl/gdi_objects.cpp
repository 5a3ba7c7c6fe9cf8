// The framework's GDI objects: TPen, TBrush, TFont, TDefaultGUIFont2, TBitmap and TXGdi.
#include <cwchar>

#include "owl/dc.h"
#include "owl/gdiobjec.h"

namespace owl {

// ---- TXGdi -----------------------------------------------------------------------------------

TXGdi::TXGdi(uint resId, HANDLE) : TXOwl(L"GDI failure", resId) {}
TXGdi::~TXGdi() = default;
// The caller owns the returned copy.
TXGdi* TXGdi::Clone() const { return new TXGdi(*this); }
// Throws a copy typed as TXGdi, so handlers for TXGdi and for its base TXOwl can both catch it.
void TXGdi::Throw() { throw *this; }

// ---- TGdiObject -----------------------------------------------------------------------------

TGdiObject::~TGdiObject() {
  // Objects built on a borrowed or shared handle have ShouldDelete false and leave the handle
  // alone.
  if (ShouldDelete && Handle) ::DeleteObject(Handle);
}

void TGdiObject::_CheckValid(HANDLE handle, uint resId) {
  if (!handle) throw TXGdi(resId, handle);
}

// ---- TPen -------------------------------------------------------------------------------------

TPen::TPen(HPEN handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TPen::TPen(const TColor& color, int width, int style) {
  Handle = ::CreatePen(style, width, color.GetValue());
  CheckValid();
}

TPen::TPen(const LOGPEN& logPen) {
  Handle = ::CreatePenIndirect(&logPen);
  CheckValid();
}

// The base is default-constructed rather than copied, because two objects holding one handle could
// both delete it. The copy gets a new pen made from the source's description.
TPen::TPen(const TPen& src) : TGdiObject() {
  LOGPEN lp{};
  src.GetObject(lp);
  Handle = ::CreatePenIndirect(&lp);
  CheckValid();
}

TPen::~TPen() = default;

// GetObject returns the number of bytes written, so only a completely filled structure counts as
// success.
bool TPen::GetObject(LOGPEN& logPen) const {
  return TGdiObject::GetObject(sizeof logPen, &logPen) == static_cast<int>(sizeof logPen);
}

// ---- TBrush -------------------------------------------------------------------------------------

TBrush::TBrush(HBRUSH handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TBrush::TBrush(const TColor& color) {
  // System colours use the brush Windows keeps for that index. It is shared and must not be
  // deleted, hence ShouldDelete is switched off.
  if (color.IsSysColor()) {
    Handle = ::GetSysColorBrush(color.Index());
    ShouldDelete = false;
  } else {
    // Keeps only the blue, green and red bytes: 0x02C08040 becomes 0x00C08040, so flag bits in the
    // top byte do not reach GDI.
    Handle = ::CreateSolidBrush(color.GetValue() & 0x00FFFFFFu);
  }
  CheckValid();
}

TBrush::TBrush(const LOGBRUSH& logBrush) {
  Handle = ::CreateBrushIndirect(&logBrush);
  CheckValid();
}

// As with TPen, the copy makes its own brush from the source's LOGBRUSH instead of sharing the
// handle. That holds for a copy of a system colour brush too.
TBrush::TBrush(const TBrush& src) : TGdiObject() {
  LOGBRUSH lb{};
  src.GetObject(lb);
  Handle = ::CreateBrushIndirect(&lb);
  CheckValid();
}

TBrush::~TBrush() = default;

bool TBrush::GetObject(LOGBRUSH& logBrush) const {
  return TGdiObject::GetObject(sizeof logBrush, &logBrush) == static_cast<int>(sizeof logBrush);
}

// ---- TFont ----------------------------------------------------------------------------------------

namespace {
// Common ground of the two long TFont constructors, which take the same values in different
// orders.
LOGFONTW MakeLogFont(const tstring& face, int height, int width, int escapement, int orientation, int weight,
                     uint8 pitchAndFamily, uint8 italic, uint8 underline, uint8 strikeout, uint8 charSet,
                     uint8 outputPrecision, uint8 clipPrecision, uint8 quality) {
  LOGFONTW lf{};
  lf.lfHeight = height;
  lf.lfWidth = width;
  lf.lfEscapement = escapement;
  lf.lfOrientation = orientation;
  lf.lfWeight = weight;
  lf.lfItalic = italic;
  lf.lfUnderline = underline;
  lf.lfStrikeOut = strikeout;
  lf.lfCharSet = charSet;
  lf.lfOutPrecision = outputPrecision;
  lf.lfClipPrecision = clipPrecision;
  lf.lfQuality = quality;
  lf.lfPitchAndFamily = pitchAndFamily;
  // Copies at most LF_FACESIZE - 1 characters. The zeroed structure supplies the terminator, so a
  // longer face name is cut short but still ends properly.
  std::wcsncpy(lf.lfFaceName, face.c_str(), LF_FACESIZE - 1);
  return lf;
}

LOGFONTW MessageLogFont() {
  LOGFONTW lf{};
  HDC screen = ::CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr);
  // Without a screen DC the size is worked out for 96 dpi, the standard density.
  int dpi = screen ? ::GetDeviceCaps(screen, LOGPIXELSY) : 96;
  if (screen) ::DeleteDC(screen);
  // Nine points in pixels, where 36 is half of 72 and rounds to the nearest. At 96 dpi it is (864
  // + 36) / 72 = 12, at 100 dpi (900 + 36) / 72 = 13. The minus sign asks for character height,
  // without the internal leading, rather than cell height.
  lf.lfHeight = -((9 * dpi + 36) / 72);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfQuality = DEFAULT_QUALITY;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  std::wcsncpy(lf.lfFaceName, L"Segoe UI", LF_FACESIZE - 1);
  return lf;
}
}  // namespace

TFont::TFont(HFONT handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TFont::TFont(const tstring& facename, int height, int width, int escapement, int orientation, int weight,
             uint8 pitchAndFamily, uint8 italic, uint8 underline, uint8 strikeout, uint8 charSet,
             uint8 outputPrecision, uint8 clipPrecision, uint8 quality) {
  LOGFONTW lf = MakeLogFont(facename, height, width, escapement, orientation, weight, pitchAndFamily, italic,
                            underline, strikeout, charSet, outputPrecision, clipPrecision, quality);
  Handle = ::CreateFontIndirectW(&lf);
  CheckValid();
}

// Same result as the constructor above, but facename and pitchAndFamily come last here, in the
// order of the Win32 CreateFont call. The arguments are regrouped for MakeLogFont, so keep the two
// lists in step when changing either.
TFont::TFont(int height, int width, int escapement, int orientation, int weight, uint8 italic, uint8 underline,
             uint8 strikeout, uint8 charSet, uint8 outputPrecision, uint8 clipPrecision, uint8 quality,
             uint8 pitchAndFamily, const tstring& facename) {
  LOGFONTW lf = MakeLogFont(facename, height, width, escapement, orientation, weight, pitchAndFamily, italic,
                            underline, strikeout, charSet, outputPrecision, clipPrecision, quality);
  Handle = ::CreateFontIndirectW(&lf);
  CheckValid();
}

TFont::TFont(const LOGFONTW& logFont) {
  Handle = ::CreateFontIndirectW(&logFont);
  CheckValid();
}

// Builds an independent font from the source's LOGFONT, so either object can be destroyed first.
TFont::TFont(const TFont& src) : TGdiObject() {
  LOGFONTW lf = src.GetObject();
  Handle = ::CreateFontIndirectW(&lf);
  CheckValid();
}

TFont::~TFont() = default;

bool TFont::GetObject(LOGFONTW& logFont) const {
  return TGdiObject::GetObject(sizeof logFont, &logFont) == static_cast<int>(sizeof logFont);
}

// If the query fails, the zeroed structure comes back. GetFaceName then yields an empty name and
// GetPitchAndFamily 0.
LOGFONTW TFont::GetObject() const {
  LOGFONTW lf{};
  GetObject(lf);
  return lf;
}

tstring TFont::GetFaceName() const { return tstring(GetObject().lfFaceName); }

uint8 TFont::GetPitchAndFamily() const { return GetObject().lfPitchAndFamily; }

// Metrics exist only for a font selected into a DC, so a screen DC is borrowed for the call. Its
// destructor puts the old font back before releasing it. The numbers are therefore those for the
// screen, not for a printer.
bool TFont::GetTextMetrics(TEXTMETRICW& tm) const {
  TScreenDC dc;
  dc.SelectObject(*this);
  return dc.GetTextMetrics(tm);
}

TEXTMETRICW TFont::GetTextMetrics() const {
  TEXTMETRICW tm{};
  GetTextMetrics(tm);
  return tm;
}

TSize TFont::GetTextExtent(const tstring& text) const {
  TScreenDC dc;
  dc.SelectObject(*this);
  return dc.GetTextExtent(text, -1);
}

TDefaultGUIFont2::TDefaultGUIFont2() : TFont(MessageLogFont()) {}
TDefaultGUIFont2::~TDefaultGUIFont2() = default;

// ---- TBitmap ----------------------------------------------------------------------------------------

TBitmap::TBitmap(HBITMAP handle, TAutoDelete autoDelete) : TGdiObject(handle, autoDelete) {}

TBitmap::TBitmap(int width, int height, uint8 planes, uint8 bitCount, const void* bits) {
  Handle = ::CreateBitmap(width, height, planes, bitCount, bits);
  CheckValid();
}

// Takes the initial pixels from bmBits. When that is null, the bitmap is created with undefined
// contents.
TBitmap::TBitmap(const BITMAP& bitmap) {
  Handle = ::CreateBitmap(bitmap.bmWidth, bitmap.bmHeight, bitmap.bmPlanes, bitmap.bmBitsPixel, bitmap.bmBits);
  CheckValid();
}

// The colour format follows dc. A memory DC that still holds its initial one-pixel monochrome
// bitmap would give a monochrome result, so pass a window or screen DC for a colour bitmap.
TBitmap::TBitmap(const TDC& dc, int width, int height, bool) {
  Handle = ::CreateCompatibleBitmap(dc.GetHDC(), width, height);
  CheckValid();
}

TBitmap::TBitmap(const TBitmap& src) : TGdiObject() {
  BITMAP bm{};
  src.GetObject(bm);
  // Only the dimensions and colour format carry over here; the pixels are undefined until the
  // BitBlt below fills them.
  Handle = ::CreateBitmap(bm.bmWidth, bm.bmHeight, bm.bmPlanes, bm.bmBitsPixel, nullptr);
  CheckValid();
  HDC from = ::CreateCompatibleDC(nullptr);
  HDC to = ::CreateCompatibleDC(nullptr);
  // The source may sit in a memory DC of its own; its pixels are then read from there.
  HGDIOBJ oldFrom = ::SelectObject(from, src.GetHandle());
  HGDIOBJ oldTo = ::SelectObject(to, Handle);
  if (oldFrom && oldTo) ::BitBlt(to, 0, 0, bm.bmWidth, bm.bmHeight, from, 0, 0, SRCCOPY);
  // Both bitmaps must leave the temporary DCs before these are deleted, so that they can be
  // selected elsewhere afterwards.
  if (oldFrom) ::SelectObject(from, oldFrom);
  if (oldTo) ::SelectObject(to, oldTo);
  ::DeleteDC(from);
  ::DeleteDC(to);
}

TBitmap::~TBitmap() = default;

bool TBitmap::GetObject(BITMAP& bm) const {
  return TGdiObject::GetObject(sizeof bm, &bm) == static_cast<int>(sizeof bm);
}

// Asks GDI on each call instead of caching. The zeroed BITMAP makes the answer 0 when the query
// fails, as in the three getters below.
int TBitmap::Width() const {
  BITMAP bm{};
  GetObject(bm);
  return bm.bmWidth;
}

int TBitmap::Height() const {
  BITMAP bm{};
  GetObject(bm);
  return bm.bmHeight;
}

int TBitmap::Planes() const {
  BITMAP bm{};
  GetObject(bm);
  return bm.bmPlanes;
}

int TBitmap::BitsPixel() const {
  BITMAP bm{};
  GetObject(bm);
  return bm.bmBitsPixel;
}

}  // namespace owl
