#pragma once
// The framework's GDI objects: pens, brushes, fonts and bitmaps over their GDI handles. An object
// made by one of these classes owns its handle and deletes it when it goes; one that wraps an
// existing handle (NoAutoDelete) leaves it alone. Constructors that cannot make their object
// throw TXGdi.
#include "owl/color.h"
#include "owl/defs.h"
#include "owl/except.h"
#include "owl/geometry.h"
#include "pl/gdi.h"

namespace owl {

enum TAutoDelete { NoAutoDelete, AutoDelete };

class TDC;

// A GDI call that failed: an object or device context that could not be made.
class PLAPI TXGdi : public TXOwl {
 public:
  explicit TXGdi(uint resId = 0, HANDLE handle = nullptr);
  ~TXGdi() override;
  TXGdi* Clone() const override;
  [[noreturn]] void Throw() override;
};

class PLAPI TGdiObject {
 public:
  enum TType { None, Pen, Brush, Font, Palette, Bitmap, TextBrush };
  using THandle = HGDIOBJ;

  virtual ~TGdiObject();
  TGdiObject(const TGdiObject&) = delete;
  TGdiObject& operator=(const TGdiObject&) = delete;

  HGDIOBJ GetGdiHandle() const { return Handle; }
  operator HGDIOBJ() const { return Handle; }
  int GetObject(int count, void* object) const { return ::GetObjectW(Handle, count, object); }
  uint32 GetObjectType() const { return ::GetObjectType(Handle); }
  bool IsGDIObject() const { return GetObjectType() != 0; }
  bool operator==(const TGdiObject& other) const { return Handle == other.Handle; }
  bool operator!=(const TGdiObject& other) const { return Handle != other.Handle; }

 protected:
  TGdiObject() : Handle(nullptr), ShouldDelete(true) {}
  TGdiObject(HGDIOBJ handle, TAutoDelete autoDelete) : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}
  void CheckValid(uint resId = 0) { _CheckValid(Handle, resId); }
  static void _CheckValid(HANDLE handle, uint resId = 0);

  HGDIOBJ Handle;
  bool ShouldDelete;
};

class PLAPI TPen : public TGdiObject {
 public:
  using THandle = HPEN;

  TPen(HPEN handle, TAutoDelete autoDelete = NoAutoDelete);
  TPen(const TColor& color, int width = 1, int style = PS_SOLID);
  TPen(const LOGPEN& logPen);
  TPen(const TPen& src);  // a new pen like src
  ~TPen() override;

  HPEN GetHandle() const { return static_cast<HPEN>(Handle); }
  operator HPEN() const { return GetHandle(); }
  bool GetObject(LOGPEN& logPen) const;
};

class PLAPI TBrush : public TGdiObject {
 public:
  using THandle = HBRUSH;

  TBrush(HBRUSH handle, TAutoDelete autoDelete = NoAutoDelete);
  // A solid brush; a system colour gives the system's brush of that colour.
  TBrush(const TColor& color);
  TBrush(const LOGBRUSH& logBrush);
  TBrush(const TBrush& src);  // a new brush like src
  ~TBrush() override;

  HBRUSH GetHandle() const { return static_cast<HBRUSH>(Handle); }
  operator HBRUSH() const { return GetHandle(); }
  bool GetObject(LOGBRUSH& logBrush) const;
};

class PLAPI TFont : public TGdiObject {
 public:
  using THandle = HFONT;

  TFont(HFONT handle, TAutoDelete autoDelete = NoAutoDelete);
  TFont(const tstring& facename = tstring(), int height = 0, int width = 0, int escapement = 0, int orientation = 0,
        int weight = FW_NORMAL, uint8 pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE, uint8 italic = false,
        uint8 underline = false, uint8 strikeout = false, uint8 charSet = 1, uint8 outputPrecision = OUT_DEFAULT_PRECIS,
        uint8 clipPrecision = CLIP_DEFAULT_PRECIS, uint8 quality = DEFAULT_QUALITY);
  TFont(int height, int width, int escapement = 0, int orientation = 0, int weight = FW_NORMAL, uint8 italic = false,
        uint8 underline = false, uint8 strikeout = false, uint8 charSet = 1, uint8 outputPrecision = OUT_DEFAULT_PRECIS,
        uint8 clipPrecision = CLIP_DEFAULT_PRECIS, uint8 quality = DEFAULT_QUALITY,
        uint8 pitchAndFamily = DEFAULT_PITCH | FF_DONTCARE, const tstring& facename = tstring());
  TFont(const LOGFONTW& logFont);
  TFont(const TFont& src);  // a new font like src
  ~TFont() override;

  HFONT GetHandle() const { return static_cast<HFONT>(Handle); }
  operator HFONT() const { return GetHandle(); }
  bool GetObject(LOGFONTW& logFont) const;
  LOGFONTW GetObject() const;

  tstring GetFaceName() const;
  uint8 GetPitchAndFamily() const;
  // Metrics as the screen realises the font.
  bool GetTextMetrics(TEXTMETRICW& tm) const;
  TEXTMETRICW GetTextMetrics() const;
  int GetHeight() const { return GetTextMetrics().tmHeight; }
  int GetAveWidth() const { return GetTextMetrics().tmAveCharWidth; }
  int GetMaxWidth() const { return GetTextMetrics().tmMaxCharWidth; }
  TSize GetTextExtent(const tstring& text) const;
};

// The user interface's message font: "Segoe UI" at 9 points of the display's vertical DPI.
class PLAPI TDefaultGUIFont2 : public TFont {
 public:
  TDefaultGUIFont2();
  ~TDefaultGUIFont2() override;
};

class PLAPI TBitmap : public TGdiObject {
 public:
  using THandle = HBITMAP;

  TBitmap(HBITMAP handle, TAutoDelete autoDelete = NoAutoDelete);
  TBitmap(int width, int height, uint8 planes = 1, uint8 bitCount = 1, const void* bits = nullptr);
  TBitmap(const BITMAP& bitmap);
  // A bitmap in the format of dc (CreateCompatibleBitmap).
  TBitmap(const TDC& dc, int width, int height, bool discardable = false);
  TBitmap(const TBitmap& src);  // a new bitmap with src's pixels
  ~TBitmap() override;

  HBITMAP GetHandle() const { return static_cast<HBITMAP>(Handle); }
  operator HBITMAP() const { return GetHandle(); }
  bool GetObject(BITMAP& bm) const;
  int Width() const;
  int Height() const;
  TSize Size() const { return TSize(Width(), Height()); }
  int Planes() const;
  int BitsPixel() const;
};

}  // namespace owl
