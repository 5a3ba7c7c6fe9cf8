// The default printer DC, the message-box owner, the application's name and metafile holders.
#include "ui/device.h"

#include <owl/applicat.h>
#include <pl/gdiprint.h>
#include <pl/kernel.h>
#include <pl/profile.h>
#include <pl/user.h>

#include "foundation/orvstring.h"

namespace {

// Set once by the framework on the user-interface thread; plain data.
HostMainWindowQuery g_hostMainWindow = nullptr;

}  // namespace

void SetHostMainWindowQuery(HostMainWindowQuery query) { g_hostMainWindow = query; }

owl::TDC* CreateDefaultPrinterDC() {
  WCHAR device[255] = {};
  GetProfileStringW(L"windows", L"device", L"", device, 255);
  if (!device[0]) return new owl::TScreenDC;
  // "device,driver,port"; missing parts are empty.
  ORV::String parts[3];
  const WCHAR* start = device;
  for (int i = 0; i < 3; ++i) {
    const WCHAR* end = start;
    while (*end && *end != L',') ++end;
    // With "Office,winspool,Ne01:" the parts become "Office", "winspool" and "Ne01:"; a bare
    // "Office" leaves the driver and the port empty.
    parts[i] = ORV::String::StringN(start, static_cast<size_t>(end - start));
    // Staying on the terminator keeps the later passes inside the buffer: they copy zero
    // characters instead of reading past the end.
    start = *end ? end + 1 : end;
  }
  const ORV::String& name = parts[0];
  const ORV::String& driver = parts[1];
  // The driver comes before the device here, the reverse of the profile entry; the port is split
  // off but not passed on.
  return new owl::TPrintDC(driver.c_str(), name.c_str(), nullptr, nullptr);
}

TopmostWindow::TopmostWindow() { EnumWindows(&TopmostWindow::Keep, reinterpret_cast<LPARAM>(this)); }

TopmostWindow::~TopmostWindow() = default;

BOOL CALLBACK TopmostWindow::Keep(HWND window, LPARAM self) {
  DWORD process = 0;
  GetWindowThreadProcessId(window, &process);
  // Hidden windows are kept as well, since only the process and the WS_CHILD style are tested.
  if (process == GetCurrentProcessId() && !(static_cast<DWORD>(GetWindowLongW(window, GWL_STYLE)) & WS_CHILD))
    reinterpret_cast<TopmostWindow*>(self)->windows_.push_back(window);
  return TRUE;  // the enumeration never stops early
}

HWND GetTopmostWindow() {
  if (g_hostMainWindow)
    if (HWND main = g_hostMainWindow()) return main;
  // The list is built anew on each call that gets here, so it carries no window handles over from
  // an earlier call.
  TopmostWindow list;
  return list.Last();
}

LPCWSTR GetApplicationName() {
  owl::TApplication* app = owl::GetApplicationObject();
  return app ? app->GetName() : L"";
}

HeldMetaFile::~HeldMetaFile() { DeleteHeldMetaFile(*this); }

void DeleteHeldMetaFile(HeldMetaFile& metafile) {
  if (metafile.held && metafile.handle) DeleteMetaFile(metafile.handle);
  metafile.held = 0;
  metafile.handle = nullptr;
}
