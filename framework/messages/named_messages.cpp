#include "framework/messages/named_messages.h"

#include <type_traits>

#include "framework/messages/message_class.h"
#include "framework/messages/message_ids.h"

namespace {

constexpr WCHAR kGroup[] = L"Pressora";

// The three message classes: a message-class object over each message's id class.
using BPCopyToTabulonMessageClass = ORV::MsgIdMessageClassObject<CopyToTabulonMsgIdClass>;
using BPClearAnalysisMessageClass = ORV::MsgIdMessageClassObject<ClearAnalysisMsgIdClass>;
using BPAnalyzeMessageClass = ORV::MsgIdMessageClassObject<AnalyzeMsgIdClass>;

constinit BPCopyToTabulonMessageClass gCopyToTabulon{
    L"BP_TableView_CopyToTabulon", kGroup,
    L"Copies data from the selected rows in the Pressora Table View to the Tabulon."};
constinit BPClearAnalysisMessageClass gClearAnalysis{L"BP_ClearAnalysis", kGroup,
                                                     L"Clears analysis of channel or selection"};
constinit BPAnalyzeMessageClass gAnalyze{L"BP_Analyze", kGroup, L"Analyze channel or selection"};

// Static class objects outlive every user and have nothing to release.
static_assert(std::is_trivially_destructible_v<decltype(gAnalyze)>);

}  // namespace

namespace Pressora::Messages {

ORV::LinkedClassObject& AnalyzeMessage() { return gAnalyze; }
ORV::LinkedClassObject& ClearAnalysisMessage() { return gClearAnalysis; }
ORV::LinkedClassObject& CopyToTabulonMessage() { return gCopyToTabulon; }

}  // namespace Pressora::Messages
