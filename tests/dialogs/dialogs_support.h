#pragma once
// The dialogs' tests: the document fixture of the command tests, and small helpers to read and
// drive a dialog's controls and to keep its picture.
#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include <pl/automation_ui.h>
#include <pl/capture.h>

#include "document/commands/commands_support.h"
#include "support/test_env.h"

namespace dialogstest {

using Fixture = commandstest::DocCommands;

inline std::wstring Text(HWND dialog, int id) { return pl::automation::ControlText(GetDlgItem(dialog, id)); }
inline bool Visible(HWND dialog, int id) { return (GetWindowLongPtrW(GetDlgItem(dialog, id), GWL_STYLE) & WS_VISIBLE) != 0; }
inline bool Enabled(HWND dialog, int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
inline bool Checked(HWND dialog, int id) { return IsDlgButtonChecked(dialog, id) == BST_CHECKED; }

// Writes the dialog's picture to $PRESSORA_DIALOG_CAPTURES/<name>.png when that is set, else into
// the test's folder; the picture must have been taken.
inline void Keep(HWND dialog, const std::string& name) {
  const char* dir = std::getenv("PRESSORA_DIALOG_CAPTURES");
  const std::string path = (dir && *dir ? std::string(dir) : testenv::TempDir()) + "/" + name + ".png";
  std::wstring error;
  EXPECT_TRUE(pl::CaptureWindowPng(dialog, std::wstring(path.begin(), path.end()).c_str(), &error))
      << std::string(error.begin(), error.end());
}

}  // namespace dialogstest
