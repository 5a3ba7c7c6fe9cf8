#pragma once
// Icons (user32): icons made from a colour and a mask bitmap (CreateIconIndirect), drawn at
// any size (DrawIconEx), asked for their bitmaps (GetIconInfo) and destroyed (DestroyIcon).
// An icon keeps premultiplied 32-bit pixels: a 32-bpp DIB section colour bitmap with alpha
// gives its alpha; otherwise mask bits that are set are transparent. These icon handles are
// distinct from the cursor handles of LoadCursorW.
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

// LoadImageW: IMAGE_BITMAP loads a BITMAP resource as a 32-bpp bitmap; IMAGE_ICON with a null
// instance and an OIC_ id gives the platform's own drawing of that system icon (error, question,
// warning, information, application) at cx x cy (0 with LR_DEFAULTSIZE: SM_CXICON; 0 without:
// the same). LoadIconW(nullptr, IDI_*) gives the same drawings as shared icons of SM_CXICON.
// With a module, IMAGE_ICON reads the ICON resource (RT_GROUP_ICON directory): the image nearest
// the asked size (ties: more colour bits), scaled to it. LR_SHARED icons are kept per module,
// name and size; DestroyIcon leaves them alone.
constexpr UINT IMAGE_BITMAP = 0;
constexpr UINT IMAGE_ICON = 1;
constexpr UINT IMAGE_CURSOR = 2;
constexpr UINT LR_DEFAULTCOLOR = 0x00000000;
constexpr UINT LR_DEFAULTSIZE = 0x00000040;
constexpr UINT LR_SHARED = 0x00008000;
constexpr WORD OIC_SAMPLE = 32512;
constexpr WORD OIC_HAND = 32513;
constexpr WORD OIC_ERROR = OIC_HAND;
constexpr WORD OIC_QUES = 32514;
constexpr WORD OIC_BANG = 32515;
constexpr WORD OIC_WARNING = OIC_BANG;
constexpr WORD OIC_NOTE = 32516;
constexpr WORD OIC_INFORMATION = OIC_NOTE;
constexpr WORD OIC_WINLOGO = 32517;
PLAPI HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags);
// An icon from the bytes of one RT_ICON image: a PNG, or a DIB (BITMAPINFOHEADER, its height
// twice the icon's) of 1, 4, 8, 24 or 32 bits with the AND mask after the colour bits; 32-bit
// images with alpha use it, others the mask. Scaled to cx x cy (0: the image's own size, or
// SM_CXICON x SM_CYICON with LR_DEFAULTSIZE). Null (ERROR_INVALID_DATA) for damaged bytes.
PLAPI HICON CreateIconFromResourceEx(const BYTE* bits, DWORD size, BOOL icon, DWORD version, int cx, int cy, UINT flags);

namespace pl {
// Live icons made by CreateIconIndirect, CopyIcon, the image lists and the stock icons.
PLAPI size_t GetLiveIconCount();
}  // namespace pl
