#pragma once
// The platform's own modal windows on a real screen, where headless runs take a scripted
// answer: a message box and a file picker over the real file system. Not for the module.
#include <string>

#include "pl/wintypes.h"

namespace pl::dialog {

// True while the desktop is shown on a real screen (the display back end is open).
bool LiveScreen();

// Shows a message box of `type` (MB_OK ... MB_CANCELTRYCONTINUE, MB_DEFBUTTONn) owned by
// `owner` and runs it until a button is pressed; the button's id (IDCANCEL when the loop ends
// by a quit).
int LiveMessageBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type);

// Shows a file picker titled `title` over `folder`, listing its folders and the files that
// match one of the ';'-separated patterns (`*.ext`, `*.*`, `*`), its name field holding `name`
// (selected, so that typing replaces it), and runs it until the user chooses a name (true,
// `path` the folder and the typed or chosen name joined) or cancels.
bool LivePickFile(HWND owner, const std::wstring& title, const std::wstring& folder, const std::wstring& patterns,
                  const std::wstring& name, bool save, std::wstring* path);

}  // namespace pl::dialog
