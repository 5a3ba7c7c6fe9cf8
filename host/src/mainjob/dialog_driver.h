#pragma once
// Fills a module's dialog as a user would, through the platform's automation: each entry names
// a control by the text of its label (or its own text, for a button) and gives the value as a
// user would type or choose it. Used by the main job to hand its options to the module's
// Settings and channel-calculation dialogs.
#include <string>
#include <vector>

#include <windows.h>

#include "quellmar/export.h"

namespace quellmar::mainjob {

struct DialogEntry {
  std::wstring label;
  std::wstring value;
};

// "LABEL=VALUE" split at the first "="; false when there is no "=" or the label is empty.
QMAPI bool ParseDialogEntry(const std::string& text, DialogEntry* entry);

// The outcome of one dialog run.
struct DialogOutcome {
  bool opened = false;     // the dialog came up
  bool accepted = false;   // it ended with OK
  bool refused = false;    // an entry or OK was refused: `message` says why
  std::string message;     // the dialog's own message (or what could not be found)
  std::vector<std::wstring> checked;  // texts of the radio buttons and check boxes checked at OK
};

// Sets the entries into `dialog`, then presses OK. A label no control has, a value the control
// does not take, or an OK the dialog refuses (its warning, an error mark's message, a message
// box of the module given in `boxTexts` since the dialog opened) ends the dialog with Cancel and
// a refused outcome. `newBoxes` answers the texts of the host's message boxes shown since the
// dialog opened.
QMAPI void FillAndConfirm(HWND dialog, const std::vector<DialogEntry>& entries,
                          std::vector<std::wstring> (*newBoxes)(void*), void* context, DialogOutcome* outcome);

}  // namespace quellmar::mainjob
