#pragma once
// The text form of a named message's parameters, and the help text and script text written
// from a message's name, description and parameter list through the host's script sink.
//
// Parameter list: elements separated by ",", read in threes (type, name, value). An element
// that begins with "{{" and ends with "}}" is a group and may hold commas: a group with inner
// commas becomes one element whose pieces are joined with ", " and whose markers are dropped;
// a group without one stays as written, markers included. Elements are not trimmed. In a name
// ";" stands for ","; in a value ";;" stands for "," (a single ";" stays). A list whose element
// count is not a multiple of three carries no parameters.
//
// Type words (compared in lower case): "string" 2, "safearray" 3, "rect" 4, "bool" 5, any
// other word 0; code 1 is a script variable, given by the writer itself. Arrays and rectangles
// need the block form, in which plain parameters are first assigned to script variables:
//
//   ' Begin NAME                  (unless ZEL_SCRIPT_NO_BLOCK_COMMENTS; flags | ZEL_SCRIPT_BLOCK_OPENING)
//   <assignments and array definitions, in parameter order>
//   <the call>
//   ' End NAME                    (followed by an empty line)
//
// The host's builders decide the statements' syntax; every other flag bit goes to the sink
// unchanged. Each writer answers with the HRESULT of the last sink or builder call it keeps;
// earlier failures do not stop the writing. The writers raise only what making a text raises
// (std::bad_alloc, xmsg for a text too long to hold).
#include <string>
#include <vector>

#include <windows.h>

#include "quellmar/script.h"

namespace ORV {

// What a message class tells the writers: its name (empty: nothing is written) and its
// one-sentence description.
struct MessageTexts {
  const WCHAR* name;
  const WCHAR* description;
};

// The elements of a parameter list, in order. Without groups every "," separates (used for the
// elements of an array value). A group still open at the end of the text is dropped.
std::vector<std::wstring> SplitParameterList(const std::wstring& text, bool groups = true);

// `text` with every occurrence of `search` (not empty) replaced, left to right, without overlap.
std::wstring ReplaceAll(const std::wstring& text, const std::wstring& search, const std::wstring& replacement);

// The code of a type word that is already in lower case.
LONG TypeCode(const std::wstring& lowerTypeWord);

// The help lines: "Name:        NAME", "Description: TEXT" (when there is one), and with a
// list of whole triples one line per parameter name, the first after "Parameters:  ", the
// others after 13 blanks, all but the last ending in ",". S_OK without writing when the name is
// empty or there is no sink.
HRESULT WriteHelpText(const MessageTexts& message, const std::wstring& parameters, IScriptSink* sink, LONG flags);

// The script call that sends the message: one call statement, or the block form when a
// parameter is an array or a rectangle.
HRESULT WriteMessageCall(const MessageTexts& message, const std::wstring& parameters, IScriptSink* sink,
                         LONG flags);

// The block form of the call.
HRESULT WriteMessageBlock(const MessageTexts& message, const std::wstring& parameters, IScriptSink* sink,
                          LONG flags);

// Writes the definition of an array parameter (its value split at every ",") and replaces
// `value` by the text that stands for the array in the call.
HRESULT WriteArrayParameter(IScriptSink* sink, const std::wstring& name, std::wstring& value, LONG flags);

}  // namespace ORV
