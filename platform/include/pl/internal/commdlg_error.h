#pragma once
// The common dialogs' last error, shared by the file dialogs and the print dialogs so that
// CommDlgExtendedError reports whichever dialog ran last on this thread.
#include "pl/wintypes.h"

namespace pl::internal {
void SetCommonDialogError(DWORD error);
}  // namespace pl::internal
