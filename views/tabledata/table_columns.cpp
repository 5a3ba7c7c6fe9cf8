#include "views/tabledata/table_columns.h"

#include <array>

#include "foundation/resstring.h"

namespace Pressora::TableColumns {

namespace {

struct KindRow {
  int32_t flag;  // 0: always shown
  UINT arterialName;
  int32_t arterialParam;
  UINT ventricularName;
  int32_t ventricularParam;
};

// Indexed by kind.
constexpr std::array<KindRow, kKindCount> kRows = {{
    {0, kTimeDateNameId, kNoMeasurement, kTimeDateNameId, kNoMeasurement},  // 0 TimeDate
    {1, 3000, 0, 3050, 0},                                                 // 1 Systolic / Max Pressure
    {2, 3001, 1, 3051, 1},                                                 // 2 Diastolic / Min Pressure
    {8, 3009, 9, 3057, 7},                                                 // 3 Dicrotic Notch Pressure / EDP
    {3, 3002, 2, 3052, 2},                                                 // 4 Mean Pressure
    {4, 3003, 3, 3053, 3},                                                 // 5 Pulse / Max-Min Pressure
    {9, 3005, 5, 3058, 8},                                                 // 6 Ejection / Systolic Duration
    {10, 3006, 6, 3059, 9},                                                // 7 Non-Ejection / Diastolic Duration
    {11, 3008, 8, 3060, 10},                                               // 8 Cycle Duration
    {5, 3004, 4, 3054, 4},                                                 // 9 Heart Rate
    {6, 3007, 7, 3055, 5},                                                 // 10 Time to Peak / Max dP/dt
    {14, 3011, 10, 3063, 13},                                              // 11 Mean Diastolic / Contractility Index
    {7, 0, 0, 3056, 6},                                                    // 12 Min dP/dt
    {15, 0, 0, 3064, 14},                                                  // 13 IRP Average dP/dt
    {12, 0, 0, 3061, 11},                                                  // 14 Tau
    {13, 0, 0, 3062, 12},                                                  // 15 Pressure Time Index
    {0, kFirstCycleNameId, kNoMeasurement, kFirstCycleNameId, kNoMeasurement},  // 16 First Cycle
    {0, kLastCycleNameId, kNoMeasurement, kLastCycleNameId, kNoMeasurement},    // 17 Last Cycle
    {0, kUsedNameId, 11, kUsedNameId, 16},                                       // 18 Used
}};

constexpr bool InRange(int32_t kind) noexcept { return kind >= 0 && kind < kKindCount; }

// The module's own image, whose string table holds the headers.
HMODULE ModuleInstance() noexcept { return AnalysisModuleInstance(); }

}  // namespace

bool IsShown(const BPSettings& settings, int32_t kind) noexcept {
  if (!InRange(kind)) return false;
  const int32_t flag = kRows[kind].flag;
  return flag == 0 || settings.tableColumns[flag - 1];
}

void VisibleKinds(const BPSettings& settings, std::vector<int32_t>& out) {
  out.clear();
  for (int32_t kind = 0; kind < kKindCount; ++kind)
    if (IsShown(settings, kind)) out.push_back(kind);
}

UINT NameId(int32_t kind, bool arterial) noexcept {
  if (!InRange(kind)) return 0;
  return arterial ? kRows[kind].arterialName : kRows[kind].ventricularName;
}

int32_t OutParamNum(int32_t kind, bool arterial) noexcept {
  if (!InRange(kind)) return kNoMeasurement;
  return arterial ? kRows[kind].arterialParam : kRows[kind].ventricularParam;
}

const ORV::String& Name(int32_t kind, bool arterial) {
  // Every header of both pressure types, loaded together on first use and kept for the process
  // (never destroyed: the module's statics have trivial destructors).
  struct Names {
    ORV::String arterial[kKindCount];
    ORV::String ventricular[kKindCount];
  };
  static const Names* const names = [] {
    auto* n = new Names;
    for (int32_t k = 0; k < kKindCount; ++k) {
      if (kRows[k].arterialName) n->arterial[k] = ORV::LoadResString(ModuleInstance(), kRows[k].arterialName, true);
      if (kRows[k].ventricularName)
        n->ventricular[k] = ORV::LoadResString(ModuleInstance(), kRows[k].ventricularName, true);
    }
    return n;
  }();
  static const ORV::String* const empty = new ORV::String;
  if (!InRange(kind)) return *empty;
  return arterial ? names->arterial[kind] : names->ventricular[kind];
}

}  // namespace Pressora::TableColumns
