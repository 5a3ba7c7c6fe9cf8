// Shell scaling: the DPI of the display's one monitor.
#include "pl/capture.h"
#include "pl/shellscaling.h"
#include "pl/user.h"

// Checks the arguments and the monitor handle, then reports the display's DPI; kind is only
// range-checked and does not change the numbers. Each failure zeroes whichever outputs are
// non-null before returning E_INVALIDARG.
HRESULT GetDpiForMonitor(HMONITOR monitor, MONITOR_DPI_TYPE kind, UINT* dpiX, UINT* dpiY) {
  auto fail = [&] {
    if (dpiX) *dpiX = 0;
    if (dpiY) *dpiY = 0;
    return E_INVALIDARG;
  };
  if (!dpiX || !dpiY || kind < MDT_EFFECTIVE_DPI || kind > MDT_RAW_DPI) return fail();
  MONITORINFO info{};
  info.cbSize = sizeof(info);
  if (!monitor || !GetMonitorInfoW(monitor, &info)) return fail();
  pl::DisplayInfo display = pl::GetDisplayInfo();
  *dpiX = static_cast<UINT>(display.dpiX);
  *dpiY = static_cast<UINT>(display.dpiY);
  return S_OK;
}
