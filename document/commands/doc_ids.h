#pragma once
// The numeric ids of the module document: its commands, its named messages, the notifications
// it observes and the host objects it asks for. Each id is the id registry's 16-bit id of a GUID
// in the high half and a sub-id in the low half, worked out on first use and kept for the life of
// the process (MsgIdClass, a thread-safe cached value): the same answer on every call, from any
// thread. While the id registry gives no id for the GUID the answer is 0 and it is asked again
// on the next call instead of keeping a wrong value.
//
// The getters without arguments have the shape of an event table's id routine (DWORD (*)()), so
// the document's table can name them directly.
#include <windows.h>

#include "framework/entry/module_ids.h"
#include "framework/messages/message_ids.h"
#include "framework/services/msgid.h"
#include "framework/view/view_ids.h"

// The host document's notifications and the analysis manager's (the sub-id is the notification).
inline constexpr GUID GUID_HostDocNotifications = pl::guid("{3A7D80F0-59D6-11D3-80AE-005004AD3C53}");
inline constexpr GUID GUID_AnalysisManagerNotifications = pl::guid("{659C39BA-EB97-4486-842E-10E185D5C17A}");
// The host view-position object (sub-id 2).
inline constexpr GUID GUID_HostSelectionObject = pl::guid("{C203FC30-7AAA-11D3-80B9-005004AD3C53}");
// The host object that switches channel calculations off (sub-id 11).
inline constexpr GUID GUID_ChanCalcSwitchOff = pl::guid("{4B0E4BC0-0DBD-11D3-B870-008048C36FE8}");

namespace Pressora {

// The constant id of the host's first-update notification.
inline constexpr DWORD kFirstUpdateNotificationId = 0x80000000;
// The host message that opens a view of a class for the document, and its payload's first word.
inline constexpr DWORD kViewOpenMessageId = 0x80010000;
inline constexpr DWORD kViewOpenPayloadTag = 4;

// Sub-ids of the document's commands (command n is the document class's registry id << 16 | n).
enum DocCommand : WORD {
  kCmdSettings = 2,
  kCmdClassifierView = 3,
  kCmdAnalysisView = 4,
  kCmdTableView = 5,
  kCmdShowCycleMarkers = 6,
  kCmdClassifyAllGood = 7,
  kCmdAnalyzeWhileSampling = 8,
  kCmdReselectAnalyzedData = 9,
  kCmdClearAnalysis = 10,
  kCmdAnalyze = 11,
  kCmdHelp = 12,
  kCmdTableViewOptions = 13,
};

// Sub-ids of the host document's notifications that the document observes.
enum HostDocNotification : WORD {
  kNotifyIgnored4 = 4,
  kNotifyChannelsChanged = 6,
  kNotifyRefreshTableView = 8,
  kNotifyDataChangedAt = 14,
  kNotifyDataChangedAtRecomment = 16,
  kNotifyCommentsChanged = 18,
  kNotifyChannelDataChanged20 = 20,
  kNotifyChannelDataChanged22 = 22,
  kNotifyChannelsChangedRefresh = 34,
};

// Sub-ids of the analysis manager's notifications.
enum AnalysisManagerNotification : WORD {
  kNotifyClearRequest = 5,
  kNotifyReanalyseRequest = 6,
  kNotifyReportRegion = 7,
};

// View kinds of the view-open payload (the document's view slots).
enum ViewKind : int { kViewClassifier = 0, kViewAnalysis = 1, kViewTable = 2 };

// The named messages: "BP_ClearAnalysis" (document class | 1), "BP_Analyze" (document class | 2,
// the same value as command 2), "BP_TableView_CopyToTabulon" (Table view class | 0). They are the
// message classes' own getters.
using ::GetAnalyzeMsgId;
using ::GetClearAnalysisMsgId;
using ::GetCopyToTabulonMsgId;

// The host view-position object's id ({C203FC30-...} << 16 | 2).
DWORD GetSelectionObjectId();
// Command n (2 to 13) of the document: document class << 16 | n; 0 for any other n.
DWORD GetDocCommandId(WORD n);
// The owner id of the module's cycle comments (document class << 16 | 1).
DWORD GetModuleCommentOwnerId();
// The view-open payload's view class id (view class << 16 | 1) for kind 0 Classifier,
// 1 Analysis, 2 Table; 0 for any other kind.
DWORD GetViewOpenPayloadId(int viewKind);
// A host document notification ({3A7D80F0-...} << 16 | sub).
DWORD GetHostDocNotificationId(WORD sub);
// An analysis-manager notification ({659C39BA-...} << 16 | sub).
DWORD GetAnalysisManagerNotificationId(WORD sub);
// The channel-calculation switch-off object's id ({4B0E4BC0-...} << 16 | 11).
DWORD GetChanCalcSwitchOffObjectId();

}  // namespace Pressora
