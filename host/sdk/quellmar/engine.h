#pragma once
// The host's calculation engine as modules reach it: the calculation service and the
// expressions its evaluator reads.
//
// The service is found through the class registry (IZELClassRegistry slot 5) under the id
// ZELMakeId(id registry's id of ZEL_CALC_SERVICE_GUID, ZEL_CALC_SERVICE_SUBID), asked for
// ICalcEnumClass2 (calc.h). Its slot 11 (CreateEnum) makes an evaluator on a host document: an
// enumerator whose first face is ICalcEnum and which also answers IEnumEventEx,
// IEnumEventObjectEx and IEnumFloatEx (IID_IEnumExBase too).
//
// The evaluator's protocol:
//   slot 5  SetNumericParams(expression text): parses the text and creates the functions it
//           names, inner functions first; S_OK with flags CALC_PARAMS_NUMERIC, E_INVALIDARG for
//           a text that does not parse (nothing is created then).
//   slot 6  GetNumericParams: the expression text.
//   slot 8  BeginRecord(record, inputCount, inputs, units, sampleInterval, 0): the inputs are
//           value streams of the channels the text names, in the order the channels first
//           appear in it; a channel beyond the inputs given (or given as null) is read from
//           the host document. Every function begins the record, inner functions first, each
//           with its inputs being the inner enumerators themselves (or the channel streams).
//   slot 9  Restart(position): the outermost function restarts (it restarts its own inputs).
//   slot 10 EndRecord: every function ends the record, outermost first.
//   The stream faces pass Next, Seek, GetPosition, Skip, GetRecordSize, GetEventKind,
//   GetIndex and HasMore on to the outermost function's face of that kind.
//
// Expressions: calls with blanks anywhere, names in any case, "ChN" for channel N - 1 of the
// recording, numbers as the classic locale writes them, the literal 0 in an input slot for "no
// input", and arithmetic over t (seconds since the record's start) and value streams:
// "BPRegion( Ch1 , PeakCyc( Ch1 , 20) ,0 , 0 , 0 , 26123 )", "5*sin(10*t)".
//
// Built-in functions: PeakCyc(source, minPeakHeight [, minPeakPeriod seconds]) gives 16-byte
// events (CalcEvent) at the cycle peaks; SmoothSec(source, seconds) smooths a value stream;
// EventInterp(events [, linear]) makes a value stream of event values (held, or interpolated
// when linear is 1).
#include "quellmar/calc.h"

inline constexpr GUID ZEL_CALC_SERVICE_GUID = pl::guid("{88736FEF-F85F-4B09-862A-B4E59B348DE4}");
constexpr WORD ZEL_CALC_SERVICE_SUBID = 0;
