/*
 * Holds the constant data that describes six calculation functions: a descriptor with name,
 * description and identity for each, and a table of its parameters. The names and ranges of a
 * table are parallel arrays matched by position, so a parameter must be added, moved or removed in
 * both at once. The tables refer to arrays with static storage, which stay valid for the whole
 * run. Since everything is constinit, other static objects can read it at any point of start-up.
 */
#include "framework/calc/function_tables.h"

#include <cfloat>

namespace CalcEnums::Functions {

namespace {
constexpr DWORD S = CALC_KIND_SAMPLES;
constexpr DWORD E = CALC_KIND_EVENTS;
// An empty span; in every table it stands on the leading parameters, the ones that name a source.
constexpr ParamRange kSource{0, 0};
constexpr ParamRange kFlag{0, 1};
// The lower end is -DBL_MAX because DBL_MIN is the smallest positive normal double, not the most
// negative one.
constexpr ParamRange kAny{-DBL_MAX, DBL_MAX};
constexpr ParamRange kPositive{0, DBL_MAX};
// Reaches below zero, unlike kPositive, so the two maximum parameters of BPAverage also admit a
// value such as -1.
constexpr ParamRange kNoLimitMax{-2, DBL_MAX};
constexpr ParamRange kIndex{-2147483648.0, 2147483647.0};

// "BPAlignV": the pressure channel and the events (cycle peaks) to align on.
constexpr const WCHAR* kAlignNames[] = {L"Source Channel", L"Events Channel"};
constexpr ParamRange kAlignRanges[] = {kSource, kSource};
constexpr const WCHAR* kAlignAliases[] = {L"BPAlignA"};

// "BPAnalysisV": the averaged cycles, the ECG channel and the measurement's options.
constexpr const WCHAR* kAnalysisNames[] = {L"SourceChannel", L"ECGSourceChannel", L"OutParamNum",
                                           L"ForceEventsAtAvgStart", L"UseB", L"TauFitEnd",
                                           L"ECGMode", L"UseEORNan", L"DicroticNotch"};
// Position decides the meaning: {0, 16} belongs to OutParamNum, the third name, and {0, 2} to
// ECGMode, the seventh.
constexpr ParamRange kAnalysisRanges[] = {kSource, kSource, {0, 16}, kFlag, kFlag, kAny, {0, 2}, kFlag, kFlag};
constexpr const WCHAR* kAnalysisAliases[] = {L"BPAnalysisA"};

// "BPAverage": the pressure channel, the alignment events and the grouping limits.
constexpr const WCHAR* kAverageNames[] = {L"SourceChannel",        L"AlignEvents",         L"NumToAvg",
                                          L"Min Height",           L"Max Height",          L"Min Period (seconds)",
                                          L"Max Period (seconds)"};
constexpr ParamRange kAverageRanges[] = {kSource, kSource, {0, 10000}, kPositive, kNoLimitMax, kPositive, kNoLimitMax};
constexpr const WCHAR* kAverageAliases[] = {L"BPAvg"};

// "BPShowAverage": the averaged waveforms laid back onto the time axis.
constexpr const WCHAR* kShowAverageNames[] = {L"BPAverageEvents"};
constexpr ParamRange kShowAverageRanges[] = {kSource};
constexpr const WCHAR* kShowAverageAliases[] = {L"BPShowAvg"};

// "BPRegion": the events of a source limited to a region of the recording.
constexpr const WCHAR* kRegionNames[] = {L"SourceChannel", L"EventSourceChannel", L"Start (record)",
                                         L"Start (sample)", L"End (record)",      L"End (sample)"};
constexpr ParamRange kRegionRanges[] = {kSource, kSource, kIndex, kIndex, kIndex, kIndex};
constexpr const WCHAR* kRegionAliases[] = {L"BPRgn"};

// "BPComment": comments generated from events.
constexpr const WCHAR* kCommentNames[] = {L"EventSource", L"CalcGenChan", L"CommentOutChan"};
constexpr ParamRange kCommentRanges[] = {kSource, {1, 32}, {1, 32}};
constexpr const WCHAR* kCommentAliases[] = {L"BPCom"};

// Takes the length from the array's type, so a count follows its array by itself; a plain pointer
// would not compile.
template <size_t N>
constexpr LONG Count(const WCHAR* const (&)[N]) {
  return static_cast<LONG>(N);
}
}  // namespace

// The five descriptors with this GUID carry the numbers 7 to 11, each used once, so a further one
// needs a number not yet taken. BPComment has a GUID of its own, which keeps its 0 apart from
// them.
constinit FunctionDescriptor BPAlignDescriptor{
    L"BPAlignV", L"Calculates the alignment points for the Pressora module.", 0, &kBPFunctionsGuid, 7};
constinit FunctionDescriptor BPAnalysisDescriptor{
    L"BPAnalysisV", L"Calculates the interesting quantities for the Pressora module.", 0, &kBPFunctionsGuid, 10};
constinit FunctionDescriptor BPAverageDescriptor{
    L"BPAverage", L"Calculates the averages for the Pressora module.", 0, &kBPFunctionsGuid, 8};
constinit FunctionDescriptor BPShowAverageDescriptor{
    L"BPShowAverage", L"Shows the averages for the Pressora module.", 0, &kBPFunctionsGuid, 9};
constinit FunctionDescriptor BPRegionDescriptor{
    L"BPRegion", L"Limits calculation to the given region.", 0, &kBPFunctionsGuid, 11};
constinit FunctionDescriptor BPCommentDescriptor{
    L"BPComment", L"BP Comment Adding Enumerator", 0, &kCommentFunctionGuid, 0};

// Kind masks and kind words (first, second): the masks agree with the kind words only for
// "BPAlignV" and "BPAverage".
constinit const ParamTable BPAlignParams{kAlignNames, kAlignRanges, kAlignAliases, Count(kAlignAliases),
                                         Count(kAlignNames), 2, S, E, S, E};
// The 2 after the counts matches the two leading kSource ranges, and the other tables agree in the
// same way. The masks run samples, events but the kind words events, samples, so neither pair can
// be derived from the other.
constinit const ParamTable BPAnalysisParams{kAnalysisNames, kAnalysisRanges, kAnalysisAliases, Count(kAnalysisAliases),
                                            Count(kAnalysisNames), 2, S, E, E, S};
constinit const ParamTable BPAverageParams{kAverageNames, kAverageRanges, kAverageAliases, Count(kAverageAliases),
                                           Count(kAverageNames), 2, S, E, S, E};
constinit const ParamTable BPShowAverageParams{kShowAverageNames, kShowAverageRanges, kShowAverageAliases,
                                               Count(kShowAverageAliases), Count(kShowAverageNames), 1, S, E, E, E};
constinit const ParamTable BPRegionParams{kRegionNames, kRegionRanges, kRegionAliases, Count(kRegionAliases),
                                          Count(kRegionNames), 2, 0, E, S, E};
constinit const ParamTable BPCommentParams{kCommentNames, kCommentRanges, kCommentAliases, Count(kCommentAliases),
                                           Count(kCommentNames), 1, 0, E, E, S};

// A table carries one parameter count, taken from the names, so a range array of another length
// would compile unnoticed without these checks.
static_assert(std::size(kAnalysisRanges) == std::size(kAnalysisNames));
static_assert(std::size(kAverageRanges) == std::size(kAverageNames));
static_assert(std::size(kRegionRanges) == std::size(kRegionNames));
static_assert(std::size(kCommentRanges) == std::size(kCommentNames));

}  // namespace CalcEnums::Functions
