#pragma once
// The ids of the module's three named messages. Each is the id registry's 16-bit id of a class
// GUID in the high half and a sub-id in the low half, worked out on first use and kept for the
// life of the process (MsgIdClass): the same value on every call, from any thread. While the
// id registry cannot be reached the answer is 0 and the registry is asked again next time.
//
// The functions have the shape of an event table's id routine, so the document's table names
// them directly.
#include <windows.h>

#include "framework/entry/module_ids.h"
#include "framework/services/msgid.h"

// The ids as MsgIdClass types, for the message classes.
using AnalyzeMsgIdClass = MsgIdClass<CVPDocGUID, 2>;
using ClearAnalysisMsgIdClass = MsgIdClass<CVPDocGUID, 1>;
using CopyToTabulonMsgIdClass = MsgIdClass<GUID_BPTableViewEx, 0>;

// "BP_Analyze": the module class's registry id << 16 | 2 (the same value as command 2; the
// two are matched in different kinds of table entry).
DWORD GetAnalyzeMsgId();
// "BP_ClearAnalysis": the module class's registry id << 16 | 1.
DWORD GetClearAnalysisMsgId();
// "BP_TableView_CopyToTabulon": the Table view class's registry id << 16.
DWORD GetCopyToTabulonMsgId();
