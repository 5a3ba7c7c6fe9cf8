#pragma once
// How the host application answers the module's message boxes: headless (the default) it
// answers at once with a queued answer or the box's default button; interactive (quellmar gui
// on a real screen) a box without a queued answer is shown and the user answers it.
#include "comutil.h"

namespace quellmar {

QMAPI void SetInteractiveMessageBoxes(bool interactive);

}  // namespace quellmar
