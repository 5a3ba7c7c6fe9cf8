#pragma once
// GDI: device contexts, pens, brushes, fonts, bitmaps and the drawing calls over them
// (gdi32 and msimg32), plus the user32 calls that draw into a device context (FillRect,
// FrameRect, DrawTextW, DrawFrameControl, DrawFocusRect) and the system colours they use.
//
// Drawing happens in our own rasteriser over RGB24 pixel buffers; text is drawn with DejaVu
// Sans whatever face a LOGFONTW names. Coordinates are in MM_TEXT: one logical unit is one
// pixel, shifted by the window and viewport origins.
#include "pl/wintypes.h"

// ---- Object types (GetObjectType) ------------------------------------------------------
constexpr DWORD OBJ_PEN = 1;
constexpr DWORD OBJ_BRUSH = 2;
constexpr DWORD OBJ_DC = 3;
constexpr DWORD OBJ_FONT = 6;
constexpr DWORD OBJ_BITMAP = 7;
constexpr DWORD OBJ_REGION = 8;
constexpr DWORD OBJ_MEMDC = 10;

// ---- Stock objects (GetStockObject) ----------------------------------------------------
constexpr int WHITE_BRUSH = 0;
constexpr int LTGRAY_BRUSH = 1;
constexpr int GRAY_BRUSH = 2;
constexpr int DKGRAY_BRUSH = 3;
constexpr int BLACK_BRUSH = 4;
constexpr int NULL_BRUSH = 5;
constexpr int HOLLOW_BRUSH = NULL_BRUSH;
constexpr int WHITE_PEN = 6;
constexpr int BLACK_PEN = 7;
constexpr int NULL_PEN = 8;
constexpr int OEM_FIXED_FONT = 10;
constexpr int ANSI_FIXED_FONT = 11;
constexpr int ANSI_VAR_FONT = 12;
constexpr int SYSTEM_FONT = 13;
constexpr int DEVICE_DEFAULT_FONT = 14;
constexpr int SYSTEM_FIXED_FONT = 16;
constexpr int DEFAULT_GUI_FONT = 17;

// ---- Error values ----------------------------------------------------------------------
constexpr COLORREF CLR_INVALID = 0xFFFFFFFFu;
constexpr UINT GDI_ERROR = 0xFFFFFFFFu;

// ---- Pens ------------------------------------------------------------------------------
constexpr int PS_SOLID = 0;
constexpr int PS_DASH = 1;
constexpr int PS_DOT = 2;
constexpr int PS_DASHDOT = 3;
constexpr int PS_DASHDOTDOT = 4;
constexpr int PS_NULL = 5;
constexpr int PS_INSIDEFRAME = 6;
constexpr int PS_USERSTYLE = 7;
constexpr int PS_ALTERNATE = 8;
constexpr int PS_STYLE_MASK = 0x0000000F;
constexpr int PS_ENDCAP_ROUND = 0x00000000;
constexpr int PS_ENDCAP_SQUARE = 0x00000100;
constexpr int PS_ENDCAP_FLAT = 0x00000200;
constexpr int PS_ENDCAP_MASK = 0x00000F00;
constexpr int PS_JOIN_ROUND = 0x00000000;
constexpr int PS_JOIN_BEVEL = 0x00001000;
constexpr int PS_JOIN_MITER = 0x00002000;
constexpr int PS_JOIN_MASK = 0x0000F000;
constexpr int PS_COSMETIC = 0x00000000;
constexpr int PS_GEOMETRIC = 0x00010000;
constexpr int PS_TYPE_MASK = 0x000F0000;

struct LOGPEN {
  UINT lopnStyle;
  POINT lopnWidth;  // only x is used
  COLORREF lopnColor;
};

// ---- Brushes ---------------------------------------------------------------------------
constexpr UINT BS_SOLID = 0;
constexpr UINT BS_NULL = 1;
constexpr UINT BS_HOLLOW = BS_NULL;
constexpr UINT BS_HATCHED = 2;
constexpr UINT BS_PATTERN = 3;

constexpr int HS_HORIZONTAL = 0;
constexpr int HS_VERTICAL = 1;
constexpr int HS_FDIAGONAL = 2;
constexpr int HS_BDIAGONAL = 3;
constexpr int HS_CROSS = 4;
constexpr int HS_DIAGCROSS = 5;

struct LOGBRUSH {
  UINT lbStyle;
  COLORREF lbColor;
  ULONG_PTR lbHatch;
};

// ---- Fonts -----------------------------------------------------------------------------
constexpr int LF_FACESIZE = 32;

constexpr LONG FW_DONTCARE = 0;
constexpr LONG FW_THIN = 100;
constexpr LONG FW_EXTRALIGHT = 200;
constexpr LONG FW_LIGHT = 300;
constexpr LONG FW_NORMAL = 400;
constexpr LONG FW_REGULAR = 400;
constexpr LONG FW_MEDIUM = 500;
constexpr LONG FW_SEMIBOLD = 600;
constexpr LONG FW_BOLD = 700;
constexpr LONG FW_EXTRABOLD = 800;
constexpr LONG FW_HEAVY = 900;

constexpr BYTE ANSI_CHARSET = 0;
constexpr BYTE DEFAULT_CHARSET = 1;
constexpr BYTE SYMBOL_CHARSET = 2;

constexpr BYTE OUT_DEFAULT_PRECIS = 0;
constexpr BYTE OUT_STRING_PRECIS = 1;
constexpr BYTE OUT_CHARACTER_PRECIS = 2;
constexpr BYTE OUT_STROKE_PRECIS = 3;
constexpr BYTE OUT_TT_PRECIS = 4;
constexpr BYTE OUT_DEVICE_PRECIS = 5;
constexpr BYTE OUT_RASTER_PRECIS = 6;
constexpr BYTE OUT_TT_ONLY_PRECIS = 7;
constexpr BYTE OUT_OUTLINE_PRECIS = 8;

constexpr BYTE CLIP_DEFAULT_PRECIS = 0;
constexpr BYTE DEFAULT_QUALITY = 0;

constexpr BYTE DEFAULT_PITCH = 0;
constexpr BYTE FIXED_PITCH = 1;
constexpr BYTE VARIABLE_PITCH = 2;
constexpr BYTE FF_DONTCARE = 0x00;
constexpr BYTE FF_ROMAN = 0x10;
constexpr BYTE FF_SWISS = 0x20;
constexpr BYTE FF_MODERN = 0x30;
constexpr BYTE FF_SCRIPT = 0x40;
constexpr BYTE FF_DECORATIVE = 0x50;

// tmPitchAndFamily bits. TMPF_FIXED_PITCH set means a variable-pitch font.
constexpr BYTE TMPF_FIXED_PITCH = 0x01;
constexpr BYTE TMPF_VECTOR = 0x02;
constexpr BYTE TMPF_TRUETYPE = 0x04;
constexpr BYTE TMPF_DEVICE = 0x08;

struct LOGFONTW {
  LONG lfHeight;       // > 0: cell height; < 0: character (em) height; 0: default size
  LONG lfWidth;        // average width; 0 keeps the face's own proportions
  LONG lfEscapement;   // angle of the baseline, tenths of a degree counter-clockwise
  LONG lfOrientation;
  LONG lfWeight;
  BYTE lfItalic;
  BYTE lfUnderline;
  BYTE lfStrikeOut;
  BYTE lfCharSet;
  BYTE lfOutPrecision;
  BYTE lfClipPrecision;
  BYTE lfQuality;
  BYTE lfPitchAndFamily;
  WCHAR lfFaceName[LF_FACESIZE];
};
using LPLOGFONTW = LOGFONTW*;

struct TEXTMETRICW {
  LONG tmHeight;
  LONG tmAscent;
  LONG tmDescent;
  LONG tmInternalLeading;
  LONG tmExternalLeading;
  LONG tmAveCharWidth;
  LONG tmMaxCharWidth;
  LONG tmWeight;
  LONG tmOverhang;
  LONG tmDigitizedAspectX;
  LONG tmDigitizedAspectY;
  WCHAR tmFirstChar;
  WCHAR tmLastChar;
  WCHAR tmDefaultChar;
  WCHAR tmBreakChar;
  BYTE tmItalic;
  BYTE tmUnderlined;
  BYTE tmStruckOut;
  BYTE tmPitchAndFamily;
  BYTE tmCharSet;
};
using LPTEXTMETRICW = TEXTMETRICW*;

// ---- Bitmaps ---------------------------------------------------------------------------
struct BITMAP {
  LONG bmType;
  LONG bmWidth;
  LONG bmHeight;
  LONG bmWidthBytes;
  WORD bmPlanes;
  WORD bmBitsPixel;
  LPVOID bmBits;
};
using LPBITMAP = BITMAP*;

struct RGBQUAD {
  BYTE rgbBlue;
  BYTE rgbGreen;
  BYTE rgbRed;
  BYTE rgbReserved;
};

struct BITMAPINFOHEADER {
  DWORD biSize;
  LONG biWidth;
  LONG biHeight;
  WORD biPlanes;
  WORD biBitCount;
  DWORD biCompression;
  DWORD biSizeImage;
  LONG biXPelsPerMeter;
  LONG biYPelsPerMeter;
  DWORD biClrUsed;
  DWORD biClrImportant;
};

struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};

constexpr DWORD BI_RGB = 0;
constexpr DWORD BI_BITFIELDS = 3;

constexpr UINT DIB_RGB_COLORS = 0;
constexpr UINT DIB_PAL_COLORS = 1;

struct DIBSECTION {
  BITMAP dsBm;
  BITMAPINFOHEADER dsBmih;
  DWORD dsBitfields[3];
  HANDLE dshSection;
  DWORD dsOffset;
};

// ---- Background, text alignment, mixing and stretching modes ------------------------------
constexpr int TRANSPARENT = 1;
constexpr int OPAQUE = 2;

constexpr UINT TA_NOUPDATECP = 0;
constexpr UINT TA_UPDATECP = 1;
constexpr UINT TA_LEFT = 0;
constexpr UINT TA_RIGHT = 2;
constexpr UINT TA_CENTER = 6;
constexpr UINT TA_TOP = 0;
constexpr UINT TA_BOTTOM = 8;
constexpr UINT TA_BASELINE = 24;

constexpr UINT ETO_OPAQUE = 0x0002;
constexpr UINT ETO_CLIPPED = 0x0004;

// Binary raster operations of pens and brushes (SetROP2).
constexpr int R2_BLACK = 1;
constexpr int R2_NOTMERGEPEN = 2;
constexpr int R2_MASKNOTPEN = 3;
constexpr int R2_NOTCOPYPEN = 4;
constexpr int R2_MASKPENNOT = 5;
constexpr int R2_NOT = 6;
constexpr int R2_XORPEN = 7;
constexpr int R2_NOTMASKPEN = 8;
constexpr int R2_MASKPEN = 9;
constexpr int R2_NOTXORPEN = 10;
constexpr int R2_NOP = 11;
constexpr int R2_MERGENOTPEN = 12;
constexpr int R2_COPYPEN = 13;
constexpr int R2_MERGEPENNOT = 14;
constexpr int R2_MERGEPEN = 15;
constexpr int R2_WHITE = 16;

// Ternary raster operations of the blits: bits 16..23 are the truth table over
// (pattern, source, destination).
constexpr DWORD SRCCOPY = 0x00CC0020;
constexpr DWORD SRCPAINT = 0x00EE0086;
constexpr DWORD SRCAND = 0x008800C6;
constexpr DWORD SRCINVERT = 0x00660046;
constexpr DWORD SRCERASE = 0x00440328;
constexpr DWORD NOTSRCCOPY = 0x00330008;
constexpr DWORD NOTSRCERASE = 0x001100A6;
constexpr DWORD MERGECOPY = 0x00C000CA;
constexpr DWORD MERGEPAINT = 0x00BB0226;
constexpr DWORD PATCOPY = 0x00F00021;
constexpr DWORD PATPAINT = 0x00FB0A09;
constexpr DWORD PATINVERT = 0x005A0049;
constexpr DWORD DSTINVERT = 0x00550009;
constexpr DWORD BLACKNESS = 0x00000042;
constexpr DWORD WHITENESS = 0x00FF0062;

constexpr int BLACKONWHITE = 1;
constexpr int WHITEONBLACK = 2;
constexpr int COLORONCOLOR = 3;
constexpr int HALFTONE = 4;
constexpr int STRETCH_ANDSCANS = BLACKONWHITE;
constexpr int STRETCH_ORSCANS = WHITEONBLACK;
constexpr int STRETCH_DELETESCANS = COLORONCOLOR;
constexpr int STRETCH_HALFTONE = HALFTONE;

constexpr int MM_TEXT = 1;
constexpr int MM_LOMETRIC = 2;
constexpr int MM_HIMETRIC = 3;
constexpr int MM_LOENGLISH = 4;
constexpr int MM_HIENGLISH = 5;
constexpr int MM_TWIPS = 6;
constexpr int MM_ISOTROPIC = 7;
constexpr int MM_ANISOTROPIC = 8;

// Polygon fill modes and arc directions.
constexpr int ALTERNATE = 1;
constexpr int WINDING = 2;
constexpr int AD_COUNTERCLOCKWISE = 1;
constexpr int AD_CLOCKWISE = 2;

// CombineRgn and ExtSelectClipRgn modes.
constexpr int RGN_AND = 1;
constexpr int RGN_OR = 2;
constexpr int RGN_XOR = 3;
constexpr int RGN_DIFF = 4;
constexpr int RGN_COPY = 5;

constexpr DWORD RDH_RECTANGLES = 1;
struct RGNDATAHEADER {
  DWORD dwSize;
  DWORD iType;
  DWORD nCount;
  DWORD nRgnSize;
  RECT rcBound;
};
struct RGNDATA {
  RGNDATAHEADER rdh;
  char Buffer[1];
};
using LPRGNDATA = RGNDATA*;

// Region kinds returned by the clipping calls.
constexpr int ERROR = 0;
constexpr int NULLREGION = 1;
constexpr int SIMPLEREGION = 2;
constexpr int COMPLEXREGION = 3;

// ---- Device capabilities (GetDeviceCaps) ---------------------------------------------------
constexpr int TECHNOLOGY = 2;
constexpr int HORZSIZE = 4;
constexpr int VERTSIZE = 6;
constexpr int HORZRES = 8;
constexpr int VERTRES = 10;
constexpr int BITSPIXEL = 12;
constexpr int PLANES = 14;
constexpr int NUMCOLORS = 24;
constexpr int LOGPIXELSX = 88;
constexpr int LOGPIXELSY = 90;

constexpr int DT_PLOTTER = 0;
constexpr int DT_RASDISPLAY = 1;
constexpr int DT_RASPRINTER = 2;
constexpr int DT_METAFILE = 5;

// ---- DrawTextW formats ----------------------------------------------------------------------
constexpr UINT DT_TOP = 0x00000000;
constexpr UINT DT_LEFT = 0x00000000;
constexpr UINT DT_CENTER = 0x00000001;
constexpr UINT DT_RIGHT = 0x00000002;
constexpr UINT DT_VCENTER = 0x00000004;
constexpr UINT DT_BOTTOM = 0x00000008;
constexpr UINT DT_WORDBREAK = 0x00000010;
constexpr UINT DT_SINGLELINE = 0x00000020;
constexpr UINT DT_NOCLIP = 0x00000100;
constexpr UINT DT_EXTERNALLEADING = 0x00000200;
constexpr UINT DT_CALCRECT = 0x00000400;
constexpr UINT DT_NOPREFIX = 0x00000800;
constexpr UINT DT_END_ELLIPSIS = 0x00008000;

// ---- DrawFrameControl -------------------------------------------------------------------------
constexpr UINT DFC_SCROLL = 3;
constexpr UINT DFC_BUTTON = 4;
constexpr UINT DFCS_BUTTONCHECK = 0x0000;
constexpr UINT DFCS_SCROLLSIZEGRIP = 0x0008;
constexpr UINT DFCS_INACTIVE = 0x0100;
constexpr UINT DFCS_PUSHED = 0x0200;
constexpr UINT DFCS_CHECKED = 0x0400;
constexpr UINT DFCS_FLAT = 0x4000;

// ---- System colours ------------------------------------------------------------------------
// The colour scheme is fixed (the classic light scheme of current systems), so that drawings
// are the same on every machine.
constexpr int COLOR_SCROLLBAR = 0;
constexpr int COLOR_BACKGROUND = 1;
constexpr int COLOR_DESKTOP = COLOR_BACKGROUND;
constexpr int COLOR_ACTIVECAPTION = 2;
constexpr int COLOR_INACTIVECAPTION = 3;
constexpr int COLOR_MENU = 4;
constexpr int COLOR_WINDOW = 5;
constexpr int COLOR_WINDOWFRAME = 6;
constexpr int COLOR_MENUTEXT = 7;
constexpr int COLOR_WINDOWTEXT = 8;
constexpr int COLOR_CAPTIONTEXT = 9;
constexpr int COLOR_ACTIVEBORDER = 10;
constexpr int COLOR_INACTIVEBORDER = 11;
constexpr int COLOR_APPWORKSPACE = 12;
constexpr int COLOR_HIGHLIGHT = 13;
constexpr int COLOR_HIGHLIGHTTEXT = 14;
constexpr int COLOR_BTNFACE = 15;
constexpr int COLOR_3DFACE = COLOR_BTNFACE;
constexpr int COLOR_BTNSHADOW = 16;
constexpr int COLOR_3DSHADOW = COLOR_BTNSHADOW;
constexpr int COLOR_GRAYTEXT = 17;
constexpr int COLOR_BTNTEXT = 18;
constexpr int COLOR_INACTIVECAPTIONTEXT = 19;
constexpr int COLOR_BTNHIGHLIGHT = 20;
constexpr int COLOR_BTNHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHIGHLIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DHILIGHT = COLOR_BTNHIGHLIGHT;
constexpr int COLOR_3DDKSHADOW = 21;
constexpr int COLOR_3DLIGHT = 22;
constexpr int COLOR_INFOTEXT = 23;
constexpr int COLOR_INFOBK = 24;
constexpr int COLOR_HOTLIGHT = 26;
constexpr int COLOR_GRADIENTACTIVECAPTION = 27;
constexpr int COLOR_GRADIENTINACTIVECAPTION = 28;
constexpr int COLOR_MENUHILIGHT = 29;
constexpr int COLOR_MENUBAR = 30;

// ---- gdi32: objects ------------------------------------------------------------------------
PLAPI HGDIOBJ GetStockObject(int index);
// Frees a pen, brush, font or bitmap. A pen, brush or font still selected into a device context
// is freed when it is deselected; a bitmap selected into a memory DC is refused (FALSE).
PLAPI BOOL DeleteObject(HGDIOBJ obj);
// Selects a pen, brush, font or bitmap and returns the object it replaces (null on failure).
PLAPI HGDIOBJ SelectObject(HDC dc, HGDIOBJ obj);
PLAPI HGDIOBJ GetCurrentObject(HDC dc, UINT type);
PLAPI DWORD GetObjectType(HGDIOBJ obj);
// Copies the object's logical description (LOGPEN, LOGBRUSH, LOGFONTW, BITMAP) into buf; with
// a null buf it returns the size needed.
PLAPI int GetObjectW(HGDIOBJ obj, int size, LPVOID buf);

PLAPI HPEN CreatePen(int style, int width, COLORREF color);
PLAPI HPEN CreatePenIndirect(const LOGPEN* lp);
// Cosmetic pens (width 1; PS_SOLID, PS_DASH, PS_DOT, PS_DASHDOT, PS_DASHDOTDOT, PS_ALTERNATE,
// PS_NULL) and geometric pens of a solid brush (any width; the dashed styles in multiples of the
// width: dash 3 on 1 off, dot 1 on 1 off; end caps round, square or flat; joins round, bevel or
// miter). User styles and hatched or pattern brushes are refused.
PLAPI HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH* brush, DWORD styleCount, const DWORD* styles);
PLAPI HBRUSH CreateSolidBrush(COLORREF color);
PLAPI HBRUSH CreateBrushIndirect(const LOGBRUSH* lb);
PLAPI HBRUSH CreateHatchBrush(int hatch, COLORREF color);
// A brush repeating the bitmap's pixels (copied now; the bitmap may be deleted afterwards).
PLAPI HBRUSH CreatePatternBrush(HBITMAP bitmap);
PLAPI BOOL SetBrushOrgEx(HDC dc, int x, int y, LPPOINT old);
PLAPI BOOL GetBrushOrgEx(HDC dc, LPPOINT org);
PLAPI HFONT CreateFontIndirectW(const LOGFONTW* lf);
PLAPI HFONT CreateFontW(int height, int width, int escapement, int orientation, int weight, DWORD italic,
                        DWORD underline, DWORD strikeOut, DWORD charSet, DWORD outPrecision,
                        DWORD clipPrecision, DWORD quality, DWORD pitchAndFamily, LPCWSTR face);
// Planes x bits per pixel must be 1 (monochrome), 24 or 32. `bits` is optional initial
// content in GDI's device-dependent layout (rows top down, each padded to a 16-bit boundary).
PLAPI HBITMAP CreateBitmap(int width, int height, UINT planes, UINT bitsPerPixel, const void* bits);
// A bitmap in the format of `dc`: monochrome when dc is a memory DC holding a monochrome
// bitmap, otherwise in the display's format.
PLAPI HBITMAP CreateCompatibleBitmap(HDC dc, int width, int height);
// A device-independent bitmap whose pixels the caller reads and writes directly through *bits:
// 1, 8, 24 or 32 bits per pixel (BI_RGB, or BI_BITFIELDS with masks 0xFF0000, 0xFF00, 0xFF at
// 32 bpp), rows padded to 32 bits, bottom-up for a positive biHeight and top-down for a negative
// one; 1 and 8 bpp take biClrUsed colours (0: all 2 or 256) from bmiColors. The bits start zero.
// Only DIB_RGB_COLORS and no file-mapping section are supported (null otherwise; *bits null).
// GDI draws into the same memory at once (there is no batching, GdiFlush does nothing); writing
// sets the alpha byte of 32-bpp pixels to 0, and 1 and 8 bpp take the nearest table colour.
// GetObjectW fills a DIBSECTION (or a BITMAP with bmBits) for it.
PLAPI HBITMAP CreateDIBSection(HDC dc, const BITMAPINFO* bmi, UINT usage, void** bits, HANDLE section,
                               DWORD offset);
// Colour table of the DIB section selected into a memory DC (1 and 8 bpp); number of entries.
PLAPI UINT GetDIBColorTable(HDC dc, UINT start, UINT count, RGBQUAD* colors);
PLAPI UINT SetDIBColorTable(HDC dc, UINT start, UINT count, const RGBQUAD* colors);
PLAPI BOOL GdiFlush();

// ---- gdi32: device contexts -------------------------------------------------------------------
// A memory DC compatible with `dc` (or with the display when dc is null); it holds a 1 x 1
// monochrome bitmap until a bitmap is selected into it.
PLAPI HDC CreateCompatibleDC(HDC dc);
// Only the display is known: CreateDCW(L"DISPLAY", nullptr, nullptr, nullptr).
PLAPI HDC CreateDCW(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData);
PLAPI BOOL DeleteDC(HDC dc);
PLAPI int SaveDC(HDC dc);
PLAPI BOOL RestoreDC(HDC dc, int saved);
PLAPI int GetDeviceCaps(HDC dc, int index);
// The window a window, client or paint DC was made for; null for other DCs.
PLAPI HWND WindowFromDC(HDC dc);

PLAPI COLORREF SetTextColor(HDC dc, COLORREF color);
PLAPI COLORREF GetTextColor(HDC dc);
PLAPI COLORREF SetBkColor(HDC dc, COLORREF color);
PLAPI COLORREF GetBkColor(HDC dc);
PLAPI int SetBkMode(HDC dc, int mode);
PLAPI int GetBkMode(HDC dc);
PLAPI UINT SetTextAlign(HDC dc, UINT align);
PLAPI UINT GetTextAlign(HDC dc);
PLAPI int SetROP2(HDC dc, int rop2);
PLAPI int GetROP2(HDC dc);
PLAPI int SetStretchBltMode(HDC dc, int mode);
PLAPI int GetStretchBltMode(HDC dc);
PLAPI int GetMapMode(HDC dc);

PLAPI BOOL SetViewportOrgEx(HDC dc, int x, int y, LPPOINT old);
PLAPI BOOL GetViewportOrgEx(HDC dc, LPPOINT org);
PLAPI BOOL SetWindowOrgEx(HDC dc, int x, int y, LPPOINT old);
PLAPI BOOL GetWindowOrgEx(HDC dc, LPPOINT org);
PLAPI BOOL GetViewportExtEx(HDC dc, LPSIZE ext);
PLAPI BOOL GetWindowExtEx(HDC dc, LPSIZE ext);
// Mapping modes (mapping.cpp): MM_TEXT, the fixed modes at the device's DPI, MM_ISOTROPIC and
// MM_ANISOTROPIC. Extents are changed only in the last two (elsewhere the call is ignored).
PLAPI int SetMapMode(HDC dc, int mode);
PLAPI BOOL SetWindowExtEx(HDC dc, int x, int y, LPSIZE old);
PLAPI BOOL SetViewportExtEx(HDC dc, int x, int y, LPSIZE old);
PLAPI BOOL OffsetViewportOrgEx(HDC dc, int dx, int dy, LPPOINT old);
PLAPI BOOL OffsetWindowOrgEx(HDC dc, int dx, int dy, LPPOINT old);
PLAPI BOOL LPtoDP(HDC dc, LPPOINT points, int count);
PLAPI BOOL DPtoLP(HDC dc, LPPOINT points, int count);

// Regions (region.cpp): pixel sets in y-x bands; equal pixel sets are EqualRgn. Polygon, ellipse
// and round-rectangle regions hold the pixels whose centres lie inside the shape.
PLAPI HRGN CreateRectRgn(int left, int top, int right, int bottom);
PLAPI HRGN CreateRectRgnIndirect(const RECT* rect);
PLAPI HRGN CreateEllipticRgn(int left, int top, int right, int bottom);
PLAPI HRGN CreateEllipticRgnIndirect(const RECT* rect);
PLAPI HRGN CreateRoundRectRgn(int left, int top, int right, int bottom, int width, int height);
PLAPI HRGN CreatePolygonRgn(const POINT* points, int count, int fillMode);
PLAPI HRGN CreatePolyPolygonRgn(const POINT* points, const INT* counts, int polygons, int fillMode);
PLAPI BOOL SetRectRgn(HRGN rgn, int left, int top, int right, int bottom);
// dst := a op b (RGN_AND, RGN_OR, RGN_XOR, RGN_DIFF; RGN_COPY copies a); the kind of the result.
PLAPI int CombineRgn(HRGN dst, HRGN a, HRGN b, int mode);
PLAPI BOOL EqualRgn(HRGN a, HRGN b);
PLAPI int OffsetRgn(HRGN rgn, int dx, int dy);
PLAPI BOOL PtInRegion(HRGN rgn, int x, int y);
PLAPI BOOL RectInRegion(HRGN rgn, const RECT* rect);
PLAPI int GetRgnBox(HRGN rgn, LPRECT box);
PLAPI DWORD GetRegionData(HRGN rgn, DWORD size, LPRGNDATA data);
PLAPI BOOL FillRgn(HDC dc, HRGN rgn, HBRUSH brush);
// A frame of width x height units inside the region's edges.
PLAPI BOOL FrameRgn(HDC dc, HRGN rgn, HBRUSH brush, int width, int height);
PLAPI BOOL PaintRgn(HDC dc, HRGN rgn);
PLAPI BOOL InvertRgn(HDC dc, HRGN rgn);

// Clipping: the application's clip is a region in device space; drawing is also kept inside
// the DC's drawable area and the windows layer's system region (a paint's update region).
// Regions given to SelectClipRgn/ExtSelectClipRgn are in device units; a null region with
// RGN_COPY removes the clip.
PLAPI int SelectClipRgn(HDC dc, HRGN rgn);
PLAPI int ExtSelectClipRgn(HDC dc, HRGN rgn, int mode);
PLAPI int IntersectClipRect(HDC dc, int left, int top, int right, int bottom);
PLAPI int ExcludeClipRect(HDC dc, int left, int top, int right, int bottom);
PLAPI int OffsetClipRgn(HDC dc, int dx, int dy);
// 1 and a copy of the clip in rgn, 0 when there is no application clip, -1 on error.
PLAPI int GetClipRgn(HDC dc, HRGN rgn);
PLAPI int GetClipBox(HDC dc, LPRECT rect);
PLAPI BOOL PtVisible(HDC dc, int x, int y);
PLAPI BOOL RectVisible(HDC dc, const RECT* rect);

// ---- gdi32: drawing ---------------------------------------------------------------------------
PLAPI BOOL MoveToEx(HDC dc, int x, int y, LPPOINT old);
PLAPI BOOL GetCurrentPositionEx(HDC dc, LPPOINT pos);
// Draws from the current position up to, but not including, (x, y), and moves there.
PLAPI BOOL LineTo(HDC dc, int x, int y);
// Outline with the pen, interior with the brush; covers [left, right) x [top, bottom).
PLAPI BOOL Rectangle(HDC dc, int left, int top, int right, int bottom);
// Polylines draw each segment as LineTo does (cosmetic pens leave the last point out); a
// geometric pen strokes the whole polyline once, with its joins. Polygons fill the pixels whose
// centres are inside (by the polygon fill mode) with the brush, then outline with the pen.
PLAPI BOOL Polyline(HDC dc, const POINT* points, int count);
PLAPI BOOL PolylineTo(HDC dc, const POINT* points, DWORD count);
PLAPI BOOL PolyPolyline(HDC dc, const POINT* points, const DWORD* counts, DWORD lines);
PLAPI BOOL Polygon(HDC dc, const POINT* points, int count);
PLAPI BOOL PolyPolygon(HDC dc, const POINT* points, const INT* counts, int polygons);
PLAPI int SetPolyFillMode(HDC dc, int mode);
PLAPI int GetPolyFillMode(HDC dc);
// The ellipse inscribed in [left, right) x [top, bottom): outline with the pen, inside with the
// brush. RoundRect's corners are quarter ellipses of width x height.
PLAPI BOOL Ellipse(HDC dc, int left, int top, int right, int bottom);
PLAPI BOOL RoundRect(HDC dc, int left, int top, int right, int bottom, int width, int height);
PLAPI COLORREF SetPixel(HDC dc, int x, int y, COLORREF color);
PLAPI COLORREF GetPixel(HDC dc, int x, int y);
PLAPI BOOL BitBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, DWORD rop);
PLAPI BOOL StretchBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth,
                      int sheight, DWORD rop);
// Fills with the brush by a raster operation that uses no source (PATCOPY, PATINVERT, DSTINVERT,
// BLACKNESS, WHITENESS, ...); FALSE for one that needs a source.
PLAPI BOOL PatBlt(HDC dc, int x, int y, int width, int height, DWORD rop);

// ---- gdi32: text --------------------------------------------------------------------------------
PLAPI BOOL GetTextMetricsW(HDC dc, LPTEXTMETRICW tm);
PLAPI BOOL GetTextExtentPoint32W(HDC dc, LPCWSTR text, int count, LPSIZE size);
PLAPI BOOL TextOutW(HDC dc, int x, int y, LPCWSTR text, int count);
PLAPI BOOL ExtTextOutW(HDC dc, int x, int y, UINT options, const RECT* rect, LPCWSTR text, UINT count,
                       const INT* dx);

// ---- msimg32 ------------------------------------------------------------------------------------
// Copies (stretching when the sizes differ) every source pixel except those of colour
// `transparent`. Negative or zero sizes, and a source rectangle reaching outside the source's
// bitmap or surface, are refused (FALSE).
PLAPI BOOL TransparentBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth,
                          int sheight, UINT transparent);

// The pixels of the source over the destination (stretched when the sizes differ, sampled at
// pixel centres): dst = src x SourceConstantAlpha / 255 + dst x (255 - alpha) / 255, each
// product rounded to the nearest integer, alpha being SourceConstantAlpha or, with AC_SRC_ALPHA,
// the source pixel's premultiplied alpha x SourceConstantAlpha / 255 (only 32-bpp sources;
// 32-bpp DIB sections keep their alpha bytes, other 32-bpp bitmaps are opaque). FALSE for
// negative sizes, a source rectangle outside the source, overlapping rectangles in one DC, or
// AC_SRC_ALPHA with a source that is not 32 bpp.
constexpr BYTE AC_SRC_OVER = 0x00;
constexpr BYTE AC_SRC_ALPHA = 0x01;
struct BLENDFUNCTION {
  BYTE BlendOp;
  BYTE BlendFlags;
  BYTE SourceConstantAlpha;
  BYTE AlphaFormat;
};
PLAPI BOOL AlphaBlend(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, int swidth,
                      int sheight, BLENDFUNCTION blend);
// Like BitBlt, with the raster operation chosen per pixel by a monochrome mask: the foreground
// ROP (bits 0-23) where the mask is 1 (white), the background ROP (bits 24-31) where it is 0.
constexpr DWORD MAKEROP4(DWORD fore, DWORD back) { return ((back << 8) & 0xFF000000u) | fore; }
PLAPI BOOL MaskBlt(HDC dst, int x, int y, int width, int height, HDC src, int sx, int sy, HBITMAP mask, int mx,
                   int my, DWORD rop);

// ---- user32: drawing into a DC --------------------------------------------------------------------
PLAPI DWORD GetSysColor(int index);
// The brush of a system colour; owned by the system (DeleteObject does nothing to it).
PLAPI HBRUSH GetSysColorBrush(int index);
// Fills [left, right) x [top, bottom) with the brush, whatever the DC's mix mode. The brush may
// also be a system colour index plus one.
PLAPI int FillRect(HDC dc, const RECT* rect, HBRUSH brush);
// A one-unit frame just inside the rectangle, drawn with the brush.
PLAPI int FrameRect(HDC dc, const RECT* rect, HBRUSH brush);
// Inverts every pixel of the rectangle (twice restores).
PLAPI BOOL InvertRect(HDC dc, const RECT* rect);
// A dotted frame drawn by inverting; drawing it twice restores the pixels.
PLAPI BOOL DrawFocusRect(HDC dc, const RECT* rect);
// Size grip (DFC_SCROLL, DFCS_SCROLLSIZEGRIP) and check box (DFC_BUTTON, DFCS_BUTTONCHECK with
// DFCS_CHECKED, DFCS_INACTIVE, DFCS_PUSHED, DFCS_FLAT).
PLAPI BOOL DrawFrameControl(HDC dc, LPRECT rect, UINT type, UINT state);
// Formatted text in a rectangle; returns the height of the text (with DT_VCENTER or DT_BOTTOM,
// the offset from the rectangle's top to the bottom of the text), 0 on failure.
PLAPI int DrawTextW(HDC dc, LPCWSTR text, int count, LPRECT rect, UINT format);
