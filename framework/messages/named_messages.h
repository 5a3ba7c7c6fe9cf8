#pragma once
// The module's three named messages, all sent to the module document and listed by the host
// under the group "Pressora":
//   "BP_Analyze"                   analyse the channel or the selection
//   "BP_ClearAnalysis"             clear the analysis of the channel or the selection
//   "BP_TableView_CopyToTabulon"   copy the Table view's selected rows to the Tabulon
// Their class objects are static (message_class.h); these accessors give their registration
// nodes, which the module links on its message-class list in the order CopyToTabulon,
// ClearAnalysis, Analyze (so that the factory sees "BP_Analyze" first).
#include "framework/entry/registration_nodes.h"

namespace Pressora::Messages {

ORV::LinkedClassObject& AnalyzeMessage();
ORV::LinkedClassObject& ClearAnalysisMessage();
ORV::LinkedClassObject& CopyToTabulonMessage();

}  // namespace Pressora::Messages
