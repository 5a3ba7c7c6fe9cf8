#pragma once
// quellmar dialog NAME --capture FILE.png: opens one of the module's dialogs over the last opened
// recording as its command would, writes its picture and closes it with Cancel.
#include <string>

#include "host.h"

namespace quellmar {

// NAME: "settings" (the Settings command), "table-options" (the document's Table View Options
// command) or "channel-calc" (the channel-calculation dialog over the recording's last channel,
// which needs a channel besides the pressure source). False, with the reason printed, when the dialog did not open or the
// picture could not be written.
QMAPI bool RunDialogCommand(Host& host, const std::string& name, const std::wstring& capture);

}  // namespace quellmar
