#pragma once
// Devices, windows and the application: the default printer as a device context, the window
// that owns the module's message boxes, the application's name and the metafile holder.
#include <cstdint>
#include <vector>

#include <owl/dc.h>

// ---- Host seam -------------------------------------------------------------------------------------
// The host's main window, as the host application object reports it (its operation 10). The
// framework's host services install the query once they hold the host application object;
// until then (and when it answers null) no host main window is known.
using HostMainWindowQuery = HWND (*)();
void SetHostMainWindowQuery(HostMainWindowQuery query);

// ---- Devices ---------------------------------------------------------------------------------------
// A new device context owned by the caller: the framework's printer DC for the printer the
// "device" entry of the profile's "windows" section names ("device,driver,port"), or a screen DC
// when the entry is empty. A printer the system does not know ends the call with the
// framework's owl::TXGdi.
owl::TDC* CreateDefaultPrinterDC();

// ---- Windows ---------------------------------------------------------------------------------------
// This process's top-level windows that are not child windows, in the order EnumWindows gives
// them.
class TopmostWindow {
 public:
  TopmostWindow();
  virtual ~TopmostWindow();
  TopmostWindow(const TopmostWindow&) = delete;
  TopmostWindow& operator=(const TopmostWindow&) = delete;

  // The last window kept, or null.
  HWND Last() const { return windows_.empty() ? nullptr : windows_.back(); }
  const std::vector<HWND>& Windows() const { return windows_; }

 private:
  static BOOL CALLBACK Keep(HWND window, LPARAM self);
  std::vector<HWND> windows_;
};

// The owner of the module's message boxes: the host's main window when there is one, else the
// last of TopmostWindow's windows, else null.
HWND GetTopmostWindow();

// The name of the process's framework application, or "" when there is none; the text stays
// owned by the application.
LPCWSTR GetApplicationName();

// ---- Metafiles -------------------------------------------------------------------------------------
// A flag byte followed by an old-style metafile handle; the handle is deleted when the holder
// goes, only when the flag is set.
struct HeldMetaFile {
  uint8_t held = 0;
  HMETAFILE handle = nullptr;
  ~HeldMetaFile();
};
// Deletes the held handle when the flag is set, then clears the flag and the handle (so that a
// second call, or the destructor after it, deletes nothing).
void DeleteHeldMetaFile(HeldMetaFile& metafile);
