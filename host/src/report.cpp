#include "report.h"

#include <codecvt>
#include <cstdio>
#include <iostream>
#include <locale>

#include "scriptsink.h"

namespace quellmar {

void PrepareStandardStreams() {
  // The C++ streams get buffers of their own, so a wide write does not fix the orientation of
  // the C streams; the wide ones convert to UTF-8 whatever global locale a module installs.
  std::ios_base::sync_with_stdio(false);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wdeprecated-declarations"
  std::locale utf8(std::locale::classic(), new std::codecvt_utf8<wchar_t>);
#pragma GCC diagnostic pop
  std::wcerr.imbue(utf8);
  std::wcout.imbue(utf8);
  std::wclog.imbue(utf8);
}

std::string CategoryName(const GUID& c) {
  struct Known {
    GUID guid;
    const char* name;
  };
  static const Known kKnown[] = {
      {ZEL_CATEGORY_DOCUMENT_CLASS, "document class"},
      {ZEL_CATEGORY_VIEW_CLASS, "view class"},
      {pl::guid("{8FC37F03-9357-11D4-8112-00A0C9E26433}"), "calculation function"},
      {pl::guid("{5388E470-F2ED-11D2-809C-00A0C9E26433}"), "channel calculation"},
      {pl::guid("{E058F3B0-DCE3-11D3-80E8-00A0C9E26433}"), "channel-calculation settings"},
  };
  for (auto& k : kKnown)
    if (k.guid == c) return k.name;
  return GuidText(c);
}

namespace {

void Print(Host& host, const std::string& line) { host.app().Print(line); }

std::string Quoted(const std::wstring& s) { return "\"" + Narrow(s) + "\""; }

}  // namespace

void PrintSummary(Host& host) {
  size_t docs = 0, views = 0, others = 0;
  for (auto& c : host.framework().Classes()) {
    if (c.object.As<ICustomDocClass>())
      ++docs;
    else if (c.object.As<IDocViewClass>())
      ++views;
    else
      ++others;
  }
  size_t commands = 0;
  for (auto& e : host.menus().Entries())
    if (e.command->kind == HostCommand::Kind::Item) ++commands;
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "registered: %zu classes (%zu document, %zu view, %zu other), %zu commands, %zu named messages, "
                "%zu unit-test objects",
                docs + views + others, docs, views, others, commands, host.framework().MessageClasses().size(),
                host.unit_tests().Count());
  Print(host, buf);
}

void EnsureDocument(Host& host) {
  if (!host.workspace().Documents().empty()) return;
  bool hasClass = false;
  for (auto& c : host.framework().Classes())
    if (c.object.As<ICustomDocClass>()) hasClass = true;
  if (!hasClass) return;
  std::wstring error;
  if (FAILED(host.workspace().NewDocument(L"", &error))) Print(host, "quellmar: " + Narrow(error));
}

void PrintList(Host& host) {
  auto classes = host.framework().Classes();
  Print(host, "classes:");
  for (auto& c : classes)
    Print(host, "  " + HexId(static_cast<DWORD>(c.id)) + " " + Quoted(c.name) + " (" + CategoryName(c.category) + ")");
  Print(host, "documents:");
  for (auto& c : classes)
    if (c.object.As<ICustomDocClass>()) Print(host, "  " + HexId(static_cast<DWORD>(c.id)) + " " + Quoted(c.name));
  for (auto& d : host.workspace().Documents())
    Print(host, "  open: " + Quoted(d.host_object->title()) + " of " + Quoted(d.class_name));
  Print(host, "views:");
  for (auto& c : classes)
    if (c.object.As<IDocViewClass>()) Print(host, "  " + HexId(static_cast<DWORD>(c.id)) + " " + Quoted(c.name));
  for (auto& v : host.workspace().Views()) Print(host, "  open: " + Quoted(v.class_name));

  Print(host, "commands:");
  for (auto& e : host.menus().Entries()) {
    const HostCommand& c = *e.command;
    switch (c.kind) {
      case HostCommand::Kind::Group:
        Print(host, "  group " + Quoted(c.name) + " key " + Narrow(c.key));
        break;
      case HostCommand::Kind::MenuRoot:
        Print(host, "  menu " + Quoted(c.label) + " (" + Narrow(c.menu) + ") under " + Narrow(c.anchor));
        break;
      case HostCommand::Kind::Separator:
        Print(host, "    ----");
        break;
      case HostCommand::Kind::Item: {
        CommandState s = MenuTree::QueryState(e);
        std::string line = "    " + HexId(c.id) + " " + Quoted(s.text) + " " +
                           (!s.answered ? "(no handler)" : s.enabled ? "enabled" : "disabled");
        if (s.checked) line += " checked";
        if (!c.help_key.empty()) line += " help " + Narrow(c.help_key);
        if (c.icon_id) line += " icon " + std::to_string(c.icon_id);
        Print(host, line);
        break;
      }
    }
  }

  Print(host, "named messages:");
  for (auto& m : host.framework().MessageClasses()) {
    Print(host, "  " + HexId(m.id) + " " + Narrow(m.name) + " group " + Quoted(m.group) + " " + Quoted(m.description));
    auto sink = Ref<ScriptSink>::Adopt(new ScriptSink);
    if (SUCCEEDED(m.object->WriteScriptText(0, sink.get(), 0)) && !sink->script().empty()) {
      std::wstring script = sink->script();
      while (!script.empty() && script.back() == L'\n') script.pop_back();
      Print(host, "    script: " + Narrow(script));
    }
  }
}

bool RunMessage(Host& host, const std::string& name) {
  EnsureDocument(host);
  std::wstring error;
  HRESULT hr = host.SendNamedMessage(Widen(name), nullptr, &error);
  if (FAILED(hr)) {
    Print(host, "quellmar: message " + name + ": " + Narrow(error));
    return false;
  }
  DWORD id = host.framework().IdOfName(Widen(name));
  Print(host, "message " + name + " (" + HexId(id) + "): " + (hr == S_OK ? "handled" : "not handled"));
  return hr == S_OK;
}

bool RunCommand(Host& host, const std::string& nameOrId) {
  EnsureDocument(host);
  auto found = host.menus().Find(nameOrId);
  if (found.empty()) {
    Print(host, "quellmar: command " + nameOrId + ": no such command");
    return false;
  }
  if (found.size() > 1) {
    std::string line = "quellmar: command " + nameOrId + " is ambiguous:";
    for (auto& e : found) line += " " + HexId(e.command->id);
    Print(host, line);
    return false;
  }
  const auto& e = found.front();
  HRESULT hr = MenuTree::Invoke(e);
  std::string what = "command " + Quoted(e.command->label) + " (" + HexId(e.command->id) + ")";
  if (hr == E_ACCESSDENIED) {
    Print(host, "quellmar: " + what + " is disabled");
    return false;
  }
  if (FAILED(hr)) {
    Print(host, "quellmar: " + what + " cannot be invoked");
    return false;
  }
  Print(host, what + ": " + (hr == S_OK ? "done" : "not handled"));
  return hr == S_OK;
}

bool RunUnitTests(Host& host) {
  auto results = host.unit_tests().RunAll();
  size_t failed = 0;
  for (auto& r : results) {
    char value[32];
    std::snprintf(value, sizeof value, "%g", r.value);
    std::string line = std::string(r.passed ? "PASS " : "FAIL ") + Narrow(r.owner) + " " + Narrow(r.name) + " (" +
                       value + ")";
    if (!r.message.empty()) line += ": " + Narrow(r.message);
    Print(host, line);
    if (!r.passed) ++failed;
  }
  Print(host, "unit tests: " + std::to_string(results.size() - failed) + " passed, " + std::to_string(failed) +
                  " failed");
  return failed == 0;
}

}  // namespace quellmar
