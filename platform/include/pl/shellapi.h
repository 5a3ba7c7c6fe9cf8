#pragma once
// shell32: the system's stock icons (SHGetStockIconInfo). The pictures are the platform's own
// drawings: information (a blue disc with "i"), warning (a yellow triangle with "!"), error (a
// red disc with a white cross), help (a blue disc with "?"), at the small (SM_CXSMICON) or
// large (SM_CXICON) icon size of the current DPI.
#include "pl/icon.h"
#include "pl/kernel.h"
#include "pl/wintypes.h"

enum SHSTOCKICONID {
  SIID_HELP = 23,
  SIID_WARNING = 78,
  SIID_INFO = 79,
  SIID_ERROR = 80,
};

constexpr UINT SHGSI_ICONLOCATION = 0;
constexpr UINT SHGSI_ICON = 0x000000100;
constexpr UINT SHGSI_SYSICONINDEX = 0x000004000;
constexpr UINT SHGSI_LINKOVERLAY = 0x000008000;
constexpr UINT SHGSI_SELECTED = 0x000010000;
constexpr UINT SHGSI_LARGEICON = 0x000000000;
constexpr UINT SHGSI_SMALLICON = 0x000000001;
constexpr UINT SHGSI_SHELLICONSIZE = 0x000000004;

struct SHSTOCKICONINFO {
  DWORD cbSize;
  HICON hIcon;
  int iSysImageIndex;
  int iIcon;
  WCHAR szPath[MAX_PATH];
};

// cbSize must be sizeof(SHSTOCKICONINFO). With SHGSI_ICON, hIcon is a new icon the caller
// destroys (DestroyIcon). E_INVALIDARG for an unknown id or a bad size.
PLAPI HRESULT SHGetStockIconInfo(SHSTOCKICONID siid, UINT flags, SHSTOCKICONINFO* info);
