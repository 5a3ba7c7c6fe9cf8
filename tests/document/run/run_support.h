#pragma once
// The module over a started host (tests/support/module_host.h) with real recordings opened as
// host documents, and the module's cycle comments in the open recording.
#include <vector>

#include "support/module_host.h"

namespace runtest {

using quellmar::RecordingDocument;
using quellmar::Ref;

class WithDocument : public testsupport::ModuleHost {
 protected:
  // The module's cycle comments in the open recording.
  std::vector<RecordingDocument::CommentView> CycleComments() const {
    std::vector<RecordingDocument::CommentView> out;
    for (auto& c : recording_->Comments())
      if (c.owner == MsgIdClass<CVPDocGUID, 1>::Id()) out.push_back(c);
    return out;
  }
};

}  // namespace runtest
