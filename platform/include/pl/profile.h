#pragma once
// The user's profile (the "win.ini" of the system): sections of key = value entries, read with
// GetProfileStringW. The profile starts with one entry, the default printer of the "windows"
// section: device = "PDF Printer,winspool,PDF:" (device name, driver and port), the printer of
// pl/gdiprint.h's printer table.
#include "pl/export.h"
#include "pl/wintypes.h"

// Copies the value of `key` in `section` (both without regard to case) into buffer, or the
// default (trailing blanks removed; null means "") when there is none. A null key gives the
// section's key names, a null section the section names, each list as NUL-terminated names
// followed by one more NUL. Returns the count of units copied, without the final NUL. When the
// buffer is too small the text is cut and terminated, and the result is size - 1 (size - 2 for
// the lists).
PLAPI DWORD GetProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR defaultValue, LPWSTR buffer, DWORD size);

namespace pl {

// Automation: sets an entry of the profile (a null value removes it).
PLAPI void SetProfileValue(const wchar_t* section, const wchar_t* key, const wchar_t* value);
// Back to the profile the process starts with.
PLAPI void ResetProfile();

}  // namespace pl
