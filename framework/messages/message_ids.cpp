/*
 * Wraps the id classes in plain functions; MsgIdClass computes each id.
 */
#include "framework/messages/message_ids.h"

DWORD GetAnalyzeMsgId() { return AnalyzeMsgIdClass::Id(); }
DWORD GetClearAnalysisMsgId() { return ClearAnalysisMsgIdClass::Id(); }
DWORD GetCopyToTabulonMsgId() { return CopyToTabulonMsgIdClass::Id(); }
