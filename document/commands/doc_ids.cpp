#include "document/commands/doc_ids.h"

namespace Pressora {

namespace {
// GUID's registry id << 16 | sub, 0 while the registry gives none. The registry id itself is
// kept per GUID by RegistryIdOf, so every sub-id of a GUID costs one registry question at most.
template <GUID G>
DWORD IdOf(WORD sub) {
  WORD registryId = RegistryIdOf<G>();
  return registryId ? ZELMakeId(registryId, sub) : 0;
}
}  // namespace

DWORD GetSelectionObjectId() { return MsgIdClass<GUID_HostSelectionObject, 2>::Id(); }

DWORD GetDocCommandId(WORD n) {
  if (n < kCmdSettings || n > kCmdTableViewOptions) return 0;
  return IdOf<CVPDocGUID>(n);
}

DWORD GetModuleCommentOwnerId() { return MsgIdClass<CVPDocGUID, 1>::Id(); }

DWORD GetViewOpenPayloadId(int viewKind) {
  switch (viewKind) {
    case kViewClassifier: return MsgIdClass<GUID_ClassifierView, kViewClassSubId>::Id();
    case kViewAnalysis: return MsgIdClass<GUID_AnalysisView, kViewClassSubId>::Id();
    case kViewTable: return MsgIdClass<GUID_BPTableViewEx, kViewClassSubId>::Id();
    default: return 0;
  }
}

DWORD GetHostDocNotificationId(WORD sub) { return IdOf<GUID_HostDocNotifications>(sub); }

DWORD GetAnalysisManagerNotificationId(WORD sub) { return IdOf<GUID_AnalysisManagerNotifications>(sub); }

DWORD GetChanCalcSwitchOffObjectId() { return MsgIdClass<GUID_ChanCalcSwitchOff, 11>::Id(); }

}  // namespace Pressora
