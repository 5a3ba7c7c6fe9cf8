#pragma once
// Shell scaling (shcore): the DPI of a monitor. The program binds GetDpiForMonitor by name from
// LoadLibraryW(L"shcore.dll"), so that an absent library can be tested with the switches of
// pl/regional.h.
#include "pl/export.h"
#include "pl/wintypes.h"
#include "pl/winerror.h"

enum MONITOR_DPI_TYPE {
  MDT_EFFECTIVE_DPI = 0,  // the DPI the user interface is scaled for
  MDT_ANGULAR_DPI = 1,
  MDT_RAW_DPI = 2,
  MDT_DEFAULT = MDT_EFFECTIVE_DPI,
};

// The display has one monitor, whose DPI is the display's (pl::SetDisplayDpi) for every kind.
// A monitor handle that is not a monitor, an unknown kind or a null out-pointer fails with
// E_INVALIDARG and sets both outputs that were given to 0.
PLAPI HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE kind, UINT* dpiX, UINT* dpiY);
