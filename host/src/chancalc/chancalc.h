#pragma once
// The host's side of calculated channels, for the host application and tests: putting a
// formula or a module's channel calculation on a channel, editing it through its class's
// dialog, taking it off. The document's table (table.h) does the work; see README.md in this
// folder.
#include <string>

#include "comutil.h"
#include "quellmar/chancalc.h"

namespace quellmar {
class RecordingDocument;
}

namespace quellmar::chancalc {

// Puts the host's arithmetic calculation on `channel`: the channel is computed from `formula`
// (any expression of the calculation engine whose output is a value stream) and shows `units`.
// E_INVALIDARG with `error` set for a formula the engine refuses, or one that reads the channel
// itself (directly or through other calculated channels); the channel then carries no
// calculation.
QMAPI HRESULT SetFormula(RecordingDocument& doc, LONG channel, const std::wstring& formula, const std::wstring& units,
                         std::wstring* error = nullptr);
// Adds a channel computed from `formula` (as SetFormula); its index in *channel. Nothing is
// added when the engine refuses the formula or it names a channel the recording lacks.
QMAPI HRESULT AddFormulaChannel(RecordingDocument& doc, const std::wstring& title, const std::wstring& units,
                                const std::wstring& formula, LONG* channel, std::wstring* error = nullptr);

}  // namespace quellmar::chancalc
