#include "framework/messages/named_messages.h"

#include <type_traits>

#include "framework/messages/message_class.h"
#include "framework/messages/message_ids.h"

namespace {

constexpr WCHAR kGroup[] = L"Pressora";

constinit ORV::MsgIdMessageClassObject<CopyToTabulonMsgIdClass> gCopyToTabulon{
    L"BP_TableView_CopyToTabulon", kGroup,
    L"Copies data from the selected rows in the Pressora Table View to the Tabulon."};
constinit ORV::MsgIdMessageClassObject<ClearAnalysisMsgIdClass> gClearAnalysis{
    L"BP_ClearAnalysis", kGroup, L"Clears analysis of channel or selection"};
constinit ORV::MsgIdMessageClassObject<AnalyzeMsgIdClass> gAnalyze{L"BP_Analyze", kGroup,
                                                                   L"Analyze channel or selection"};

// Static class objects outlive every user and have nothing to release.
static_assert(std::is_trivially_destructible_v<decltype(gAnalyze)>);

}  // namespace

namespace Pressora::Messages {

ORV::LinkedClassObject& AnalyzeMessage() { return gAnalyze; }
ORV::LinkedClassObject& ClearAnalysisMessage() { return gClearAnalysis; }
ORV::LinkedClassObject& CopyToTabulonMessage() { return gCopyToTabulon; }

}  // namespace Pressora::Messages
