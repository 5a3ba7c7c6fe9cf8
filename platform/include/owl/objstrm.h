#pragma once
// The base of streamable framework classes (streaming itself is not part of this framework).
#include "owl/defs.h"

namespace owl {

class PLAPI TStreamableBase {
 public:
  virtual ~TStreamableBase();
};

}  // namespace owl
