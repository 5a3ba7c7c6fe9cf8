#pragma once
// TSystem: what the framework knows of the system it runs on.
#include "owl/defs.h"

namespace owl {

class PLAPI TSystem {
 public:
  // The system draws controls in the 3D look (always, on every system this platform stands for).
  static bool Has3dUI() { return true; }
  static bool IsNT() { return true; }
};

}  // namespace owl
