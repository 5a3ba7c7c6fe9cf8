#pragma once
// The windows layer's hooks for a real screen (the display back end sets them; tests install
// their own to drive the real-time loop). Not for the module.
#include <cstdint>

#include "pl/export.h"
#include "pl/wintypes.h"

namespace pl::user {

// While the desktop is on a real screen: `wait` blocks until input, a posted message or
// timeoutMs (-1: no limit) and hands the display's input to the system input queue; `pump`
// takes the display's input without waiting; `wake` (any thread) ends a wait. `thread` is the
// user-interface thread they serve. Null while headless.
struct LiveDisplay {
  void (*wait)(int64_t timeoutMs);
  void (*pump)();
  void (*wake)();
  DWORD thread;
};
PLAPI void SetLiveDisplay(const LiveDisplay* live);
PLAPI const LiveDisplay* Live();

}  // namespace pl::user
