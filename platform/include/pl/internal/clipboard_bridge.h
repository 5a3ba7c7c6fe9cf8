#pragma once
// The bridge between the platform's clipboard and the desktop's (the display back end sets it
// while a real screen is shown). Not for the module.
#include <string>

#include "pl/export.h"

namespace pl::clipboard {

struct Bridge {
  // Offers text the platform's clipboard now holds to the desktop's clipboard.
  void (*offer)(const std::wstring& text);
  // Text the desktop's clipboard holds that came from elsewhere since the last offer or take:
  // true with the text, false when there is none or it is what was offered.
  bool (*take)(std::wstring* text);
};

// Null to disconnect.
PLAPI void SetBridge(const Bridge* bridge);

}  // namespace pl::clipboard
