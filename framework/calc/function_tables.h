#pragma once
// The descriptors and parameter tables of the module's six calculation functions: their names
// and alternative names, descriptions, ids and parameters.
#include "framework/calc/calc_class.h"

namespace CalcEnums::Functions {

// The GUID whose registry id forms the high half of the BP functions' ids, and that of the
// comment function.
inline constexpr GUID kBPFunctionsGuid = pl::guid("{2385DF3E-D102-4DF6-AF33-387710F6A33D}");
inline constexpr GUID kCommentFunctionGuid = pl::guid("{F3E27A18-42E0-11DB-964F-00E08161165F}");

extern FunctionDescriptor BPAlignDescriptor;
extern FunctionDescriptor BPAnalysisDescriptor;
extern FunctionDescriptor BPAverageDescriptor;
extern FunctionDescriptor BPShowAverageDescriptor;
extern FunctionDescriptor BPRegionDescriptor;
extern FunctionDescriptor BPCommentDescriptor;

extern const ParamTable BPAlignParams;
extern const ParamTable BPAnalysisParams;
extern const ParamTable BPAverageParams;
extern const ParamTable BPShowAverageParams;
extern const ParamTable BPRegionParams;
extern const ParamTable BPCommentParams;

}  // namespace CalcEnums::Functions
