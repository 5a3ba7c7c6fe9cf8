// quellmar: the host application's command line. Loads the extension module, lets it register
// its classes and runs the commands given: report, list, send named messages, invoke menu
// commands, run the module's unit tests. At the end it shuts down explicitly and reports every
// object the module leaked or over-released.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "host.h"
#include "report.h"

namespace {

void Usage(FILE* to) {
  std::fprintf(to,
               "usage: quellmar [options] [command ...]\n"
               "commands (run in order; the default is info):\n"
               "  info            load the module and report what it registered\n"
               "  list            list the registered classes, documents, views, commands and\n"
               "                  named messages\n"
               "  message NAME    send the named message NAME to the open document\n"
               "  command NAME    invoke a menu command by its name or id (0x... or decimal)\n"
               "  unittests       run the unit tests the module registered\n"
               "options:\n"
               "  --module PATH   the extension module (default: $QUELLMAR_MODULE or\n"
               "                  ../lib/libpressora.so beside this program)\n"
               "  --answer BUTTON answer the next message box with BUTTON (ok, cancel, yes, no,\n"
               "                  abort, retry, ignore, ...); repeatable, used in order. Boxes\n"
               "                  without a queued answer take their default button.\n"
               "  --cancel-progress PERCENT\n"
               "                  cancel progress indicators when they reach PERCENT\n"
               "  --language LANGID\n"
               "                  the user-interface language (a number, e.g. 0x0409)\n");
}

struct Command {
  std::string verb;
  std::string argument;
};

}  // namespace

int main(int argc, char** argv) {
  quellmar::PrepareStandardStreams();
  std::string module = quellmar::DefaultModulePath();
  std::vector<Command> commands;
  std::vector<int> answers;
  long cancel_percent = -1;
  long language = -1;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    auto needs = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quellmar: %s needs %s\n", a.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    if (a == "--module") {
      module = needs("a path");
    } else if (a == "--answer") {
      std::string b = needs("a button");
      int id = quellmar::HostApplication::ButtonFromName(b);
      if (!id) {
        std::fprintf(stderr, "quellmar: unknown button %s\n", b.c_str());
        return 2;
      }
      answers.push_back(id);
    } else if (a == "--cancel-progress") {
      const char* v = needs("a percentage");
      char* end = nullptr;
      cancel_percent = std::strtol(v, &end, 10);
      if (!end || *end || cancel_percent < 0 || cancel_percent > 100) {
        std::fprintf(stderr, "quellmar: bad percentage %s\n", v);
        return 2;
      }
    } else if (a == "--language") {
      const char* v = needs("a language id");
      char* end = nullptr;
      language = std::strtol(v, &end, 0);
      if (!end || *end || language < 0 || language > 0xFFFF) {
        std::fprintf(stderr, "quellmar: bad language id %s\n", v);
        return 2;
      }
    } else if (a == "--help" || a == "-h") {
      Usage(stdout);
      return 0;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "quellmar: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (a == "info" || a == "list" || a == "unittests") {
      commands.push_back({a, {}});
    } else if (a == "message" || a == "command") {
      commands.push_back({a, needs(a == "message" ? "a message name" : "a command name or id")});
    } else {
      std::fprintf(stderr, "quellmar: unknown command %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (commands.empty()) commands.push_back({"info", {}});

  quellmar::Host host;
  for (int b : answers) host.app().QueueAnswer(b);
  if (cancel_percent >= 0) host.progress().CancelAt(static_cast<LONG>(cancel_percent));
  if (language >= 0) host.app().SetUILanguage(static_cast<LANGID>(language));
  if (FAILED(host.Start())) {
    std::fprintf(stderr, "quellmar: %s\n", host.error().c_str());
    return 1;
  }
  if (!host.LoadModule(module)) {
    std::fprintf(stderr, "quellmar: %s\n", host.error().c_str());
    host.Shutdown();
    return 1;
  }
  std::printf("module: %s\n", host.loader().path().c_str());
  std::printf("exports: DllMain DllRegisterClassObjects\n");
  std::printf("DllRegisterClassObjects: 0x%08X\n", static_cast<unsigned>(host.registration_result()));
  std::fflush(stdout);

  int status = FAILED(host.registration_result()) ? 1 : 0;
  for (const Command& c : commands) {
    bool ok = true;
    if (c.verb == "info") {
      quellmar::PrintSummary(host);
    } else if (c.verb == "list") {
      quellmar::EnsureDocument(host);
      quellmar::PrintList(host);
    } else if (c.verb == "message") {
      ok = quellmar::RunMessage(host, c.argument);
    } else if (c.verb == "command") {
      ok = quellmar::RunCommand(host, c.argument);
    } else if (c.verb == "unittests") {
      ok = quellmar::RunUnitTests(host);
    }
    if (!ok) status = 1;
  }

  std::vector<quellmar::AuditFinding> findings = host.Shutdown();
  for (auto& f : findings) std::fprintf(stderr, "quellmar: audit: %s\n", quellmar::FormatFinding(f).c_str());
  if (!findings.empty()) status = 1;
  return status;
}
