// quellmar: the host application's command line. Loads the extension module, lets it register
// its classes and runs the commands given: report, list, open a recording, sample from the
// device, send named messages, invoke menu commands, run the module's unit tests. At the end
// it shuts down explicitly and reports every object the module leaked or over-released.
#include <cmath>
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
               "  open FILE [--signals LIST]\n"
               "                  open a recording (a WFDB header FILE.hea or a CSV table) as a\n"
               "                  document, or a saved document file; LIST chooses and orders\n"
               "                  signals by number (from 1) or title, separated by commas\n"
               "  save FILE       save the last opened document as a document file\n"
               "  sample [--seconds S] [--rate HZ] [--kind KINDS] [--seed N]\n"
               "                  sample S seconds (default 10) at HZ samples per second (default\n"
               "                  1000) from the simulated device into a new document, as fast as\n"
               "                  the machine allows; KINDS: arterial, ventricular, ecg or all\n"
               "                  (default), separated by commas\n"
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
  std::vector<std::wstring> signals;  // open
  quellmar::SampleOptions sample;     // sample
};

// Splits a comma-separated list; false when an element is empty.
bool SplitList(const std::string& text, std::vector<std::string>* out) {
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    if (item.empty()) return false;
    out->push_back(item);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

bool ParsePositive(const char* text, double* value) {
  char* end = nullptr;
  double v = std::strtod(text, &end);
  if (!end || end == text || *end || !std::isfinite(v) || v <= 0) return false;
  *value = v;
  return true;
}

bool ParseKinds(const std::string& text, std::vector<quellmar::device::Channel>* channels) {
  using quellmar::device::Channel;
  std::vector<std::string> items;
  if (!SplitList(text, &items)) return false;
  channels->clear();
  for (const auto& k : items) {
    if (k == "all") {
      for (Channel c : {Channel::Arterial, Channel::Ventricular, Channel::Ecg}) channels->push_back(c);
    } else if (k == "arterial") {
      channels->push_back(Channel::Arterial);
    } else if (k == "ventricular") {
      channels->push_back(Channel::Ventricular);
    } else if (k == "ecg") {
      channels->push_back(Channel::Ecg);
    } else {
      return false;
    }
  }
  for (size_t i = 0; i < channels->size(); ++i)
    for (size_t j = i + 1; j < channels->size(); ++j)
      if ((*channels)[i] == (*channels)[j]) return false;
  return true;
}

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
      commands.push_back({a, {}, {}, {}});
    } else if (a == "save") {
      commands.push_back({a, needs("a file"), {}, {}});
    } else if (a == "message" || a == "command") {
      commands.push_back({a, needs(a == "message" ? "a message name" : "a command name or id"), {}, {}});
    } else if (a == "open") {
      Command c{a, needs("a file"), {}, {}};
      while (i + 1 < argc && std::strcmp(argv[i + 1], "--signals") == 0) {
        ++i;
        std::string list = needs("a list of signals");
        std::vector<std::string> items;
        if (!SplitList(list, &items)) {
          std::fprintf(stderr, "quellmar: bad signal list %s\n", list.c_str());
          return 2;
        }
        for (auto& item : items) c.signals.push_back(quellmar::Widen(item));
      }
      commands.push_back(std::move(c));
    } else if (a == "sample") {
      Command c{a, {}, {}, {}};
      for (;;) {
        std::string o = i + 1 < argc ? argv[i + 1] : "";
        if (o != "--seconds" && o != "--rate" && o != "--kind" && o != "--seed") break;
        ++i;
        a = o;
        const char* v = needs(o == "--kind" ? "a list of kinds" : "a number");
        bool ok = true;
        if (o == "--seconds") {
          ok = ParsePositive(v, &c.sample.seconds);
        } else if (o == "--rate") {
          ok = ParsePositive(v, &c.sample.rate);
        } else if (o == "--kind") {
          ok = ParseKinds(v, &c.sample.channels);
        } else {
          char* end = nullptr;
          unsigned long long seed = std::strtoull(v, &end, 10);
          ok = end && end != v && !*end && v[0] != '-';
          c.sample.seed = seed;
        }
        if (!ok) {
          std::fprintf(stderr, "quellmar: bad value for %s: %s\n", o.c_str(), v);
          return 2;
        }
      }
      commands.push_back(std::move(c));
    } else {
      std::fprintf(stderr, "quellmar: unknown command %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (commands.empty()) commands.push_back({"info", {}, {}, {}});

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
    } else if (c.verb == "open") {
      ok = quellmar::RunOpen(host, c.argument, c.signals);
    } else if (c.verb == "sample") {
      ok = quellmar::RunSample(host, c.sample);
    } else if (c.verb == "save") {
      ok = quellmar::RunSave(host, c.argument);
    }
    if (!ok) status = 1;
  }

  std::vector<quellmar::AuditFinding> findings = host.Shutdown();
  for (auto& f : findings) std::fprintf(stderr, "quellmar: audit: %s\n", quellmar::FormatFinding(f).c_str());
  if (!findings.empty()) status = 1;
  return status;
}
