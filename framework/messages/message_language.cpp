#include "framework/messages/message_language.h"

#include <algorithm>

#include "foundation/orvstring.h"
#include "framework/com/object_root.h"

namespace ORV {

namespace {

constexpr size_t npos = std::wstring::npos;
constexpr WCHAR kOpen[] = L"{{";
constexpr WCHAR kClose[] = L"}}";
constexpr size_t kMarker = 2;

// The label of every help line is 13 characters long.
constexpr WCHAR kNameLabel[] = L"Name:        ";
constexpr WCHAR kDescriptionLabel[] = L"Description: ";
constexpr WCHAR kParametersLabel[] = L"Parameters:  ";
constexpr WCHAR kContinuationLabel[] = L"             ";

// Whether a comma lies inside a group. From the start of the text the opening and the closing
// markers are searched for alternately; a comma lies inside when an opening marker comes
// before it and the closing marker that follows it does not. The pairs of markers found that
// way do not depend on the comma, so one cursor serves every comma of the text, which are
// asked for in increasing order (npos, "no further comma", last).
class GroupScan {
 public:
  GroupScan(const std::wstring& text, bool groups) : text_(text) {
    open_ = groups ? text_.find(kOpen) : npos;
    close_ = open_ == npos ? npos : text_.find(kClose, open_);
  }

  bool Inside(size_t comma) {
    if (open_ == npos) return false;
    while (close_ != npos && close_ < comma) {
      open_ = text_.find(kOpen, close_);
      if (open_ == npos) return false;
      close_ = text_.find(kClose, open_);
    }
    return open_ < comma;
  }

 private:
  const std::wstring& text_;
  size_t open_, close_;
};

ORV::String Text(const std::wstring& text) { return ORV::String::StringN(text.c_str(), text.size()); }

std::wstring WideOf(const ORV::String& text) { return std::wstring(text.c_str(), text.Length()); }

// A triple with the name's ";" and the value's ";;" turned into ",", and its type code.
struct Parameter {
  std::wstring name;
  std::wstring value;
  LONG code;
};

LONG CodeOfWord(std::wstring word) {
  // The type words are ASCII; mapping only ASCII letters keeps every other word at code 0.
  for (WCHAR& c : word)
    if (c >= L'A' && c <= L'Z') c = static_cast<WCHAR>(c - L'A' + L'a');
  return TypeCode(word);
}

Parameter ParameterAt(const std::vector<std::wstring>& elements, size_t i) {
  return {ReplaceAll(elements[i + 1], L";", L","), ReplaceAll(elements[i + 2], L";;", L","), CodeOfWord(elements[i])};
}

bool IsArrayCode(LONG code) { return code == ZEL_SCRIPT_ARRAY || code == ZEL_SCRIPT_RECT; }

// The receiver's name from the sink; `hr` is the sink's answer.
ORV::String ReceiverName(IScriptSink* sink, HRESULT& hr) {
  ORV::String receiver;
  hr = sink->GetReceiverName(0, ORV::StringOutParam(receiver));
  return receiver;
}

HRESULT AppendScript(IScriptSink* sink, const std::wstring& text, LONG flags) {
  return sink->AppendScript(text.c_str(), flags);
}

// The call's text, appended to the script; the sink's answer.
HRESULT AppendCallText(IScriptSink* sink, IZELCallBuilder* call, LONG flags) {
  ORV::String text;
  call->GetCallText(ORV::StringOutParam(text));
  return sink->AppendScript(text.c_str(), flags);
}

}  // namespace

std::vector<std::wstring> SplitParameterList(const std::wstring& text, bool groups) {
  std::vector<std::wstring> elements;
  if (text.empty()) return elements;
  const size_t n = text.size();
  GroupScan scan(text, groups);
  size_t position = 0;
  std::wstring current;
  bool open = false;
  for (;;) {
    const size_t comma = position < n ? text.find(L',', position) : npos;
    const size_t end = comma == npos ? n : comma;
    if (scan.Inside(comma)) {
      if (!open) {
        // The group's first piece, without its opening marker.
        const size_t from = std::min(position + kMarker, end);
        current.assign(text, from, end - from);
        open = true;
      } else {
        current += L", ";
        current.append(text, position, end - position);
      }
    } else if (open) {
      // The group's last piece, without its closing marker.
      const std::wstring_view piece(text.data() + position, end - position);
      if (piece.find(kClose) != npos) current += L", ";
      current.append(text, position, end - position >= kMarker ? end - position - kMarker : 0);
      elements.push_back(std::move(current));
      current.clear();
      open = false;
    } else {
      elements.emplace_back(text, position, end - position);
    }
    if (comma == npos) break;
    position = comma + 1;
  }
  return elements;
}

std::wstring ReplaceAll(const std::wstring& text, const std::wstring& search, const std::wstring& replacement) {
  if (search.empty()) return text;
  std::wstring result;
  result.reserve(text.size());
  size_t from = 0;
  for (size_t at = text.find(search); at != npos; at = text.find(search, from)) {
    result.append(text, from, at - from);
    result += replacement;
    from = at + search.size();
  }
  result.append(text, from, npos);
  return result;
}

LONG TypeCode(const std::wstring& lowerTypeWord) {
  if (lowerTypeWord == L"string") return ZEL_SCRIPT_STRING;
  if (lowerTypeWord == L"safearray") return ZEL_SCRIPT_ARRAY;
  if (lowerTypeWord == L"rect") return ZEL_SCRIPT_RECT;
  if (lowerTypeWord == L"bool") return ZEL_SCRIPT_BOOL;
  return ZEL_SCRIPT_PLAIN;
}

HRESULT WriteHelpText(const MessageTexts& message, const std::wstring& parameters, IScriptSink* sink, LONG flags) {
  if (!sink || !message.name || !*message.name) return S_OK;
  HRESULT last = sink->AppendHelp((std::wstring(kNameLabel) + message.name).c_str(), flags);
  if (message.description && *message.description)
    last = sink->AppendHelp((std::wstring(kDescriptionLabel) + message.description).c_str(), flags);
  if (!parameters.empty()) {
    const std::vector<std::wstring> elements = SplitParameterList(parameters);
    if (!elements.empty() && elements.size() % 3 == 0) {
      for (size_t i = 0; i < elements.size(); i += 3) {
        std::wstring line = i == 0 ? kParametersLabel : kContinuationLabel;
        line += ReplaceAll(elements[i + 1], L";", L",");
        if (i + 3 < elements.size()) line += L",";
        last = sink->AppendHelp(line.c_str(), flags);
      }
    }
  }
  return last;
}

HRESULT WriteMessageCall(const MessageTexts& message, const std::wstring& parameters, IScriptSink* sink,
                         LONG flags) {
  if (!sink) return E_POINTER;
  HRESULT hr = S_OK;
  const ORV::String receiver = ReceiverName(sink, hr);
  if (!message.name || !*message.name || receiver.IsEmpty()) return hr;

  COMPtr<IZELCallBuilder> call;
  hr = sink->NewCallBuilder(0, call.Out());
  if (!call) return hr;
  const ORV::String name(message.name);
  hr = call->BeginCall(receiver.Rep(), name.Rep());

  const std::vector<std::wstring> elements = SplitParameterList(parameters);
  if (elements.size() % 3 != 0) return hr;
  for (size_t i = 0; i < elements.size(); i += 3) {
    const Parameter p = ParameterAt(elements, i);
    if (IsArrayCode(p.code)) {
      // An array or a rectangle needs the block form; this call is dropped and the whole list
      // written again in that form.
      call.Reset();
      return WriteMessageBlock(message, parameters, sink, flags);
    }
    call->AddArgument(Text(p.name).Rep(), Text(p.value).Rep(), p.code);
  }
  return AppendCallText(sink, call.Get(), flags);
}

HRESULT WriteMessageBlock(const MessageTexts& message, const std::wstring& parameters, IScriptSink* sink,
                          LONG flags) {
  if (!sink) return E_POINTER;
  HRESULT hr = S_OK;
  const ORV::String receiver = ReceiverName(sink, hr);
  if (!message.name || !*message.name || receiver.IsEmpty()) return hr;
  const bool comments = (flags & ZEL_SCRIPT_NO_BLOCK_COMMENTS) == 0;
  const std::wstring closing = std::wstring(L"' End ") + message.name + L"\n\n";
  if (comments) AppendScript(sink, std::wstring(L"' Begin ") + message.name + L"\n", flags | ZEL_SCRIPT_BLOCK_OPENING);

  COMPtr<IZELCallBuilder> call;
  hr = sink->NewCallBuilder(0, call.Out());
  if (!call) {
    // Without a call builder there is no call to write: the block is closed as it is.
    if (SUCCEEDED(hr)) hr = E_FAIL;
    if (comments) AppendScript(sink, closing, flags);
    return hr;
  }
  const ORV::String name(message.name);
  hr = call->BeginCall(receiver.Rep(), name.Rep());

  const std::vector<std::wstring> elements = SplitParameterList(parameters);
  if (elements.size() % 3 == 0) {
    for (size_t i = 0; i < elements.size(); i += 3) {
      Parameter p = ParameterAt(elements, i);
      if (IsArrayCode(p.code)) {
        p.value = ReplaceAll(ReplaceAll(p.value, kOpen, L""), kClose, L"");
        hr = WriteArrayParameter(sink, p.name, p.value, flags);
        call->AddArgument(Text(p.name).Rep(), Text(p.value).Rep(), p.code);
        continue;
      }
      COMPtr<IZELAssignmentBuilder> assignment;
      sink->NewAssignmentBuilder(0, assignment.Out());
      if (!assignment) continue;
      // The variable is named by the parameter name up to its first blank.
      const std::wstring variable = p.name.substr(0, p.name.find(L' '));
      const ORV::String variableText = Text(variable);
      assignment->SetVariable(0, variableText.Rep());
      assignment->SetValue(0, Text(p.value).Rep(), p.code);
      ORV::String statement;
      assignment->GetAssignmentText(0, ORV::StringOutParam(statement));
      sink->AppendScript(statement.c_str(), flags);
      call->AddArgument(Text(p.name).Rep(), variableText.Rep(), ZEL_SCRIPT_VARIABLE);
    }
  }
  hr = AppendCallText(sink, call.Get(), flags);
  if (comments) hr = AppendScript(sink, closing, flags);
  return hr;
}

HRESULT WriteArrayParameter(IScriptSink* sink, const std::wstring& name, std::wstring& value, LONG flags) {
  if (!sink) return E_POINTER;
  COMPtr<IZELArrayBuilder> array;
  HRESULT hr = sink->NewArrayBuilder(0, array.Out());
  if (!array) return hr;
  array->SetArrayName(Text(name).Rep());
  for (const std::wstring& element : SplitParameterList(value, false)) hr = array->AddElement(Text(element).Rep());
  ORV::String definition;
  array->GetDefinitionText(ORV::StringOutParam(definition));
  sink->AppendScript(definition.c_str(), flags);
  ORV::String replacement;
  if (SUCCEEDED(array->GetValueText(ORV::StringOutParam(replacement)))) value = WideOf(replacement);
  return hr;
}

}  // namespace ORV
