#pragma once
// The table's column kinds: which kinds the settings show, their header strings and the
// measurement (the BPAnalysis OutParamNum) each kind reads, for both pressure types.
//
// Nineteen kinds, 0 to 18, always in kind order: 0 TimeDate, 1 to 15 the measurements (each
// behind one table-column flag of the settings), 16 First Cycle, 17 Last Cycle, 18 Used.
// Kinds 0, 16, 17 and 18 are always shown. Kind 20 means "no column" (the row-header column).
#include <cstdint>
#include <vector>

#include <windows.h>

#include "analysis/settings/bpsettings.h"
#include "foundation/orvstring.h"

namespace Pressora::TableColumns {

constexpr int32_t kTimeDate = 0;
constexpr int32_t kFirstMeasurement = 1;
constexpr int32_t kLastMeasurement = 15;
constexpr int32_t kFirstCycle = 16;
constexpr int32_t kLastCycle = 17;
constexpr int32_t kUsed = 18;
constexpr int32_t kKindCount = 19;
constexpr int32_t kNoKind = 20;
// The OutParamNum of a kind that reads no measurement.
constexpr int32_t kNoMeasurement = 17;

// String ids of the always-shown kinds.
constexpr UINT kUsedNameId = 129;
constexpr UINT kFirstCycleNameId = 130;
constexpr UINT kLastCycleNameId = 131;
constexpr UINT kTimeDateNameId = 132;

constexpr bool IsMeasurement(int32_t kind) noexcept { return kind >= kFirstMeasurement && kind <= kLastMeasurement; }
// Kinds whose values are written as whole numbers whatever their significant figures.
constexpr bool IsIntegerKind(int32_t kind) noexcept { return kind == kFirstCycle || kind == kLastCycle || kind == kUsed; }

// Whether the settings show `kind`: the always-shown kinds, and a measurement kind whose
// table-column flag (1 to 15, the settings' tableColumns[flag - 1]) is set; no kind outside
// 0..18.
bool IsShown(const BPSettings& settings, int32_t kind) noexcept;
// The shown kinds in kind order.
void VisibleKinds(const BPSettings& settings, std::vector<int32_t>& out);

// The header string id of a kind for a pressure type; 0 for an empty header (arterial kinds 12
// to 15, kinds outside 0..18).
UINT NameId(int32_t kind, bool arterial) noexcept;
// The OutParamNum a kind reads for a pressure type; kNoMeasurement for kinds 0, 16 and 17.
// Arterial kinds 12 to 15 fall back to 0.
int32_t OutParamNum(int32_t kind, bool arterial) noexcept;

// The header text of a kind (loaded once per process from the module's string table).
const ORV::String& Name(int32_t kind, bool arterial);

}  // namespace Pressora::TableColumns
