#pragma once
// The clipboard (user32's clipboard calls), process-wide.
//
// Data handed to SetClipboardData belongs to the clipboard: CF_ENHMETAFILE takes an enhanced
// metafile handle, CF_METAFILEPICT a GlobalAlloc block holding a METAFILEPICT (its metafile is
// freed with it), every other format (CF_UNICODETEXT, CF_TEXT, registered formats) a GlobalAlloc
// block. CF_UNICODETEXT is WCHAR text with its terminating 0; CF_TEXT is code page 1252. Asking
// for CF_TEXT when only CF_UNICODETEXT is there (or the other way round) converts and keeps the
// converted block. Emptying or replacing frees the blocks. OpenClipboard fails while another
// window (or the automation's busy owner, pl/automation_gdi.h) holds it open.
#include "pl/export.h"
#include "pl/wintypes.h"

constexpr UINT CF_TEXT = 1;
constexpr UINT CF_BITMAP = 2;
constexpr UINT CF_METAFILEPICT = 3;
constexpr UINT CF_OEMTEXT = 7;
constexpr UINT CF_UNICODETEXT = 13;
constexpr UINT CF_ENHMETAFILE = 14;

PLAPI BOOL OpenClipboard(HWND owner);
PLAPI BOOL CloseClipboard();
// Frees the data and makes the window that opened the clipboard its owner.
PLAPI BOOL EmptyClipboard();
// Null on failure (not open, no data, or a null handle: delayed rendering is not supported).
PLAPI HANDLE SetClipboardData(UINT format, HANDLE data);
PLAPI HANDLE GetClipboardData(UINT format);
PLAPI BOOL IsClipboardFormatAvailable(UINT format);
// The formats in the order they were set, 0 after the last (the clipboard must be open).
PLAPI UINT EnumClipboardFormats(UINT format);
PLAPI int CountClipboardFormats();
// Ids from 0xC000 up; the same name (without regard to case) gives the same id.
PLAPI UINT RegisterClipboardFormatW(LPCWSTR name);
PLAPI int GetClipboardFormatNameW(UINT format, LPWSTR name, int size);
PLAPI HWND GetClipboardOwner();
PLAPI HWND GetOpenClipboardWindow();
