#pragma once
// comctl32 image lists: equal-sized images (from bitmaps, masked bitmaps or icons) kept as
// premultiplied pixels, drawn transparently, over a background colour, blended, or as masks.
// ILC_COLOR32 lists keep alpha; other lists keep a one-bit mask (alpha at least 128 is opaque)
// when made with ILC_MASK, and no transparency without it.
#include "pl/icon.h"
#include "pl/wintypes.h"

struct _IMAGELIST;
using HIMAGELIST = _IMAGELIST*;

constexpr UINT ILC_MASK = 0x00000001;
constexpr UINT ILC_COLOR = 0x00000000;
constexpr UINT ILC_COLORDDB = 0x000000FE;
constexpr UINT ILC_COLOR4 = 0x00000004;
constexpr UINT ILC_COLOR8 = 0x00000008;
constexpr UINT ILC_COLOR16 = 0x00000010;
constexpr UINT ILC_COLOR24 = 0x00000018;
constexpr UINT ILC_COLOR32 = 0x00000020;

constexpr UINT ILD_NORMAL = 0x00000000;
constexpr UINT ILD_TRANSPARENT = 0x00000001;
constexpr UINT ILD_BLEND25 = 0x00000002;
constexpr UINT ILD_FOCUS = ILD_BLEND25;
constexpr UINT ILD_BLEND50 = 0x00000004;
constexpr UINT ILD_SELECTED = ILD_BLEND50;
constexpr UINT ILD_BLEND = ILD_BLEND50;
constexpr UINT ILD_MASK = 0x00000010;
constexpr UINT ILD_IMAGE = 0x00000020;

constexpr COLORREF CLR_NONE = 0xFFFFFFFFu;
constexpr COLORREF CLR_DEFAULT = 0xFF000000u;

// Sizes must be positive; cInitial and cGrow are accepted and only hint at capacity.
PLAPI HIMAGELIST ImageList_Create(int cx, int cy, UINT flags, int cInitial, int cGrow);
PLAPI BOOL ImageList_Destroy(HIMAGELIST list);
PLAPI int ImageList_GetImageCount(HIMAGELIST list);
PLAPI BOOL ImageList_GetIconSize(HIMAGELIST list, int* cx, int* cy);
// Adds one image per cx-wide strip of the bitmap (at least one); the mask's set bits are
// transparent. Answers the index of the first image added, -1 on failure.
PLAPI int ImageList_Add(HIMAGELIST list, HBITMAP image, HBITMAP mask);
// As ImageList_Add with the pixels of colour `mask` transparent (in a list with ILC_MASK).
PLAPI int ImageList_AddMasked(HIMAGELIST list, HBITMAP image, COLORREF mask);
// Replaces image i with the icon (scaled to the list's size), or adds it with i = -1.
PLAPI int ImageList_ReplaceIcon(HIMAGELIST list, int i, HICON icon);
inline int ImageList_AddIcon(HIMAGELIST list, HICON icon) { return ImageList_ReplaceIcon(list, -1, icon); }
// Removes image i, or every image with i = -1.
PLAPI BOOL ImageList_Remove(HIMAGELIST list, int i);
PLAPI COLORREF ImageList_SetBkColor(HIMAGELIST list, COLORREF color);
PLAPI COLORREF ImageList_GetBkColor(HIMAGELIST list);
PLAPI BOOL ImageList_Draw(HIMAGELIST list, int i, HDC dc, int x, int y, UINT style);
// dx, dy: the part of the image drawn from its top-left corner (0: all). rgbBk: CLR_NONE draws
// transparently, CLR_DEFAULT uses the list's colour, else that colour under the transparent
// pixels (ILD_NORMAL). rgbFg: the colour of ILD_BLEND25/50 (CLR_DEFAULT: the highlight colour).
PLAPI BOOL ImageList_DrawEx(HIMAGELIST list, int i, HDC dc, int x, int y, int dx, int dy, COLORREF rgbBk,
                            COLORREF rgbFg, UINT style);
// A new icon of image i (the caller destroys it).
PLAPI HICON ImageList_GetIcon(HIMAGELIST list, int i, UINT flags);

namespace pl {
PLAPI size_t GetLiveImageListCount();
}  // namespace pl
