#pragma once
// Icons (user32): icons made from a colour and a mask bitmap (CreateIconIndirect), drawn at
// any size (DrawIconEx), asked for their bitmaps (GetIconInfo) and destroyed (DestroyIcon).
// An icon keeps premultiplied 32-bit pixels: a 32-bpp DIB section colour bitmap with alpha
// gives its alpha; otherwise mask bits that are set are transparent. These icon handles are
// distinct from the cursor and system-icon handles of LoadCursorW/LoadIconW.
#include "pl/gdi.h"
#include "pl/wintypes.h"

struct ICONINFO {
  BOOL fIcon;
  DWORD xHotspot;
  DWORD yHotspot;
  HBITMAP hbmMask;
  HBITMAP hbmColor;
};
using PICONINFO = ICONINFO*;

constexpr UINT DI_MASK = 0x0001;
constexpr UINT DI_IMAGE = 0x0002;
constexpr UINT DI_NORMAL = 0x0003;
constexpr UINT DI_COMPAT = 0x0004;
constexpr UINT DI_DEFAULTSIZE = 0x0008;
constexpr UINT DI_NOMIRROR = 0x0010;

PLAPI HICON CreateIconIndirect(PICONINFO iconInfo);
// A new colour bitmap (32 bpp) and mask bitmap (1 bpp) of the icon; the caller deletes them.
PLAPI BOOL GetIconInfo(HICON icon, PICONINFO iconInfo);
PLAPI BOOL DestroyIcon(HICON icon);
PLAPI HICON CopyIcon(HICON icon);
// Width 0: the icon's own size, or SM_CXICON with DI_DEFAULTSIZE (likewise the height). A
// flicker-free brush fills the rectangle first. DI_NORMAL composes the icon over the DC;
// DI_IMAGE draws its colour opaque; DI_MASK its mask (black where the icon is opaque).
PLAPI BOOL DrawIconEx(HDC dc, int x, int y, HICON icon, int cx, int cy, UINT stepIfAniCur, HBRUSH flickerFreeDraw,
                      UINT flags);
PLAPI BOOL DrawIcon(HDC dc, int x, int y, HICON icon);

namespace pl {
// Live icons made by CreateIconIndirect, CopyIcon, the image lists and the stock icons.
PLAPI size_t GetLiveIconCount();
}  // namespace pl
