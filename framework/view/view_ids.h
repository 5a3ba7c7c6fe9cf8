#pragma once
// Ids the module's views answer and the class GUIDs of its three views.
#include "framework/entry/module_ids.h"
#include "quellmar/classes.h"

// The host framework's command ids the view windows answer enable queries for.
constexpr DWORD ZEL_CMD_PRINT = 0x80170000;       // print the view
constexpr DWORD ZEL_CMD_VIEW_COMMAND = 0x80170001;  // enabled by the views when they show content
constexpr DWORD ZEL_CMD_COPY = 0x80170004;        // copy the view
// The host framework's message that the view's site object has news for the view.
constexpr DWORD ZEL_MSG_SITE_OBJECT_CHANGED = 0x8001000D;

// View class GUIDs (the view class id is the registry id of the GUID << 16 | 1).
inline constexpr GUID GUID_ClassifierView = pl::guid("{4E7CA327-2709-40F9-A04B-941EDACD881E}");
inline constexpr GUID GUID_AnalysisView = pl::guid("{913A1B9E-F2C1-49B2-BBD2-5D5558317F53}");
// GUID_BPTableViewEx is in framework/entry/module_ids.h (the table's named message uses it).
constexpr WORD kViewClassSubId = 1;

// The module document's own interface, which the views need of their document.
inline constexpr IID IID_PressoraDocInterface = pl::guid("{E0A83356-0AE2-4786-9A55-490C88332AD1}");
