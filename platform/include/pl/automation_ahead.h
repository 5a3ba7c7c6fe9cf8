#pragma once
// Dialog answers typed ahead (see pl/automation_ui.h for scripted answers): the script's input
// is taken as keystrokes and clicks that wait in the queue when the dialog opens. The dialog
// handles them (and the messages they post) before it first paints, since a window paints only
// when no other message or input waits: while the script runs the loop paints no window and
// fires no timer, and a script that ends the dialog leaves it undrawn.
#include "pl/automation_ui.h"

namespace pl::automation {
PLAPI void PushDialogAnswerAhead(DialogScript script, const wchar_t* expectedCaption = nullptr);
}  // namespace pl::automation
