// quellmar: the host application's command line. Loads the extension module, lets it register
// its classes and runs the main job (the default) or the commands given: report, list, open a
// recording, sample from the device, send named messages, invoke menu commands, run the
// module's unit tests. At the end it shuts down explicitly and reports every object the module
// leaked or over-released.
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <strings.h>
#include <filesystem>
#include <string>
#include <vector>

#include <pl/capture.h>
#include <pl/svg_loading.h>

#include "datawindow/data_window_output.h"
#include "gui/gui.h"
#include "host.h"
#include "tabulon/tabulon.h"
#include "mainjob/dialog_command.h"
#include "mainjob/mainjob.h"
#include "report.h"
#include "viewframes.h"

// After the host's headers: it defines names (LOCK_WRITE) that they declare.
#include <fcntl.h>

namespace {

// Goes to standard output for --help and to standard error after an unknown option or command. The
// text is itself the format string, with no arguments behind it, so a percent sign added to it
// must be doubled.
void Usage(FILE* to) {
  std::fprintf(to,
               "usage: quellmar [options] [job options]\n"
               "       quellmar [options] [run] FILE [--signals LIST] [job options]\n"
               "       quellmar [options] command ...\n"
               "\n"
               "The main job (the default when no command is given): sample 60 s from the simulated\n"
               "device in virtual time (ventricular pressure as channel 1, ECG as channel 2), or import\n"
               "FILE (a WFDB header FILE.hea or a CSV table) with the chosen signals; let the module\n"
               "analyse it (\"BP_Analyze\"); put the module's channel calculations on new channels (heart\n"
               "rate, max pressure, max dP/dt, EDP and tau; arterial: heart rate, systolic, diastolic,\n"
               "mean and pulse pressure); write to the output folder comments.csv (one row per cycle\n"
               "comment with the cycle's measurements), channels.csv (the calculated channels: one row per\n"
               "run of samples over which every one keeps its value) and document.qmd (the saved\n"
               "document), a picture of the recording's data window with the cycle comments (data.png),\n"
               "the pictures of the module's views and their printouts (report.pdf); print a\n"
               "summary (cycles, groups, and per measurement the mean, minimum and maximum over the\n"
               "groups).\n"
               "job options:\n"
               "  --signals LIST  the signals of FILE to import, in order: numbers (from 1) or titles,\n"
               "                  separated by commas (default: all, in file order); the first is the\n"
               "                  pressure analysed\n"
               "  --output DIR    the output folder, made when missing (default: quellmar-output)\n"
               "  --seconds S     seconds to sample from the device (default 60)\n"
               "  --rate HZ       the device's samples per second (default 1000)\n"
               "  --seed N        the device's random seed (default 1)\n"
               "  --online        analyse the device's run while it is sampled (\"Analyze while\n"
               "                  sampling\" on, the Analysis, Classifier and Table views open while\n"
               "                  the data come in blocks of 50 ms); the outputs are those of the\n"
               "                  offline job on the same samples\n"
               "  --pressure TYPE ventricular (the module's default) or arterial\n"
               "  --min-peak-height H\n"
               "                  the smallest cycle height in the pressure's units (module default 20)\n"
               "  --set \"LABEL=VALUE\"\n"
               "                  type or choose VALUE in the module's Settings dialog, in the control\n"
               "                  the dialog labels LABEL (repeatable, in order; --pressure and\n"
               "                  --min-peak-height do the same for their fields); a radio button or\n"
               "                  check box takes on or off, a group of radio buttons the button's text.\n"
               "                  An unknown label or a value the dialog refuses ends the job with the\n"
               "                  dialog's message (status 2)\n"
               "  --channel-calc \"LABEL=VALUE\"\n"
               "                  the same in the channel-calculation dialog of every calculated channel\n"
               "  --channels-csv FORM\n"
               "                  runs (the default: record, first and last sample, start time and the\n"
               "                  values of each run) or samples (one row per sample)\n"
               "  --views LIST    what is drawn, separated by commas, or none (default:\n"
               "                  data,analysis,classifier,table): data, the data window over the recording's\n"
               "                  first seconds with the cycle comments (data.png); the module's views\n"
               "                  analysis, classifier and table, written as pictures, NAME.png (the\n"
               "                  window) and NAME.svg (the view as it copies itself), and printed one\n"
               "                  after the other into report.pdf; the table is also exported as\n"
               "                  table.txt (tab-separated) and table.csv, and copied to the worksheet,\n"
               "                  saved as tabulon.csv. View outputs an earlier run left that this run\n"
               "                  does not write are removed with the commit\n"
               "  --group N       the Analysis view also shows cycle group N (from 0):\n"
               "                  analysis-group-N.png and .svg, and its page in report.pdf\n"
               "  --verbose       report the loader and the module's progress texts on standard error\n"
               "                  (standard output carries the summary only)\n"
               "  --no-progress   draw no progress bar (it is drawn on standard error when that is a\n"
               "                  terminal)\n"
               "commands (run in order):\n"
               "  info            load the module and report what it registered\n"
               "  list            list the registered classes, documents, views, commands and\n"
               "                  named messages\n"
               "  open FILE [--signals LIST]\n"
               "                  open a recording (a WFDB header FILE.hea or a CSV table) as a\n"
               "                  document, or a saved document file; LIST chooses and orders\n"
               "                  signals by number (from 1) or title, separated by commas\n"
               "  save FILE       save the last opened document as a document file\n"
               "  tabulon FILE    save the last opened document's worksheet (CSV; TSV for .tsv, .txt)\n"
               "  window FILE     write a picture (PNG) of the main window with its open frames\n"
               "  sample [--seconds S] [--rate HZ] [--kind KINDS] [--seed N]\n"
               "                  sample S seconds (default 10) at HZ samples per second (default\n"
               "                  1000) from the simulated device into a new document, as fast as\n"
               "                  the machine allows; KINDS: arterial, ventricular, ecg or all\n"
               "                  (default), separated by commas\n"
               "  message NAME    send the named message NAME to the open document\n"
               "  command NAME    invoke a menu command by its name or id (0x... or decimal)\n"
               "  unittests       run the unit tests the module registered\n"
               "  gui [FILE] [--signals LIST] [--size WxH]\n"
               "                  the host on the screen (X11 or Wayland): the main window with the\n"
               "                  module, FILE (WFDB, CSV or a saved document) open with its data\n"
               "                  window, or without FILE a new document sampling from the device;\n"
               "                  the native window is W x H pixels (default 1280x800), the DPI the\n"
               "                  display's scale unless --dpi is given. Alone, not with other commands\n"
               "  view NAME [--capture FILE.png|FILE.svg] [--print FILE.pdf] [--group N] [--export FILE]\n"
               "            [--tabulon FILE.csv]\n"
               "                  open a view of the last opened document (NAME: the view class's name,\n"
               "                  its last word such as analysis, or its id), report its commands, write\n"
               "                  its picture (PNG: the window; SVG: the view as it copies itself), print\n"
               "                  it to a PDF file on the default printer, after stepping to cycle\n"
               "                  group N (from 0) with the keyboard, and close it; the Table view also\n"
               "                  [--export FILE.txt|FILE.csv] writes its table through its Export button\n"
               "                  and [--tabulon FILE.csv] copies it to the worksheet and saves that\n"
               "  dialog NAME [--capture FILE.png]\n"
               "                  open a dialog of the module over the last opened recording (NAME:\n"
               "                  settings, table-options or channel-calc), write its picture and\n"
               "                  close it with Cancel\n"
               "options:\n"
               "  --module PATH   the extension module (default: $QUELLMAR_MODULE or\n"
               "                  ../lib/libpressora.so beside this program)\n"
               "  --answer BUTTON answer the next message box with BUTTON (ok, cancel, yes, no,\n"
               "                  abort, retry, ignore, ...); repeatable, used in order. Boxes\n"
               "                  without a queued answer take their default button.\n"
               "  --cancel-progress PERCENT\n"
               "                  cancel progress indicators when they reach PERCENT\n"
               "  --language LANGID\n"
               "                  the user-interface language (a number, e.g. 0x0409)\n"
               "  --dpi DPI       the display's resolution every window is drawn at: 96 (the\n"
               "                  default), 144 or 192\n"
               "  --help, -h      show this text\n"
               "\n"
               "Exit status: 0 success; 1 the job or a command failed, the module could not be loaded\n"
               "or the shutdown audit found leaked or over-released objects; 2 a usage error, or an\n"
               "option a dialog refused.\n");
}

// One command from the argument list, stored while main parses and run after the module is loaded.
// The verb is compared twice, once when it is parsed and once when it is run, so a new command
// needs a branch in both loops.
struct Command {
  std::string verb;
  std::string argument;
  std::vector<std::wstring> signals;  // open
  quellmar::SampleOptions sample;     // sample
  // The dialog command borrows this as well, for its capture path.
  quellmar::ViewOptions view;         // view
};

// Splits a comma-separated list; false when an element is empty.
bool SplitList(const std::string& text, std::vector<std::string>* out) {
  size_t start = 0;
  for (;;) {
    size_t comma = text.find(',', start);
    std::string item = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    // Refuses a gap at either end or in the middle: "1,3" gives two items, while "1,,3" and "1,"
    // fail. Items before the gap are in the output by then, so the list counts only after a true
    // return.
    if (item.empty()) return false;
    out->push_back(item);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

// A number option: a plain decimal number (digits, a point, an exponent; no sign, no hex, no
// "inf"), positive and finite.
bool ParsePositive(const char* text, double* value) {
  const char* end = text + std::strlen(text);
  // The first character already rules out a sign, "inf" and "nan".
  if (text == end || !((*text >= '0' && *text <= '9') || *text == '.')) return false;
  // Signs pass here for the sake of exponents such as 1e-3. One in another place, as in 1-3, stops
  // the conversion early, and the end test below refuses the text.
  for (const char* c = text; c != end; ++c)
    if (!((*c >= '0' && *c <= '9') || *c == '.' || *c == 'e' || *c == 'E' || *c == '-' || *c == '+')) return false;
  double v = 0;
  // from_chars ignores the locale, so the decimal mark is a point whatever the user's settings
  // are.
  auto r = std::from_chars(text, end, v, std::chars_format::general);
  // 1e999 comes back as out of range and 0 fails as not positive. The output is written only after
  // this test, so a default the caller put there survives a refused value.
  if (r.ec != std::errc() || r.ptr != end || !std::isfinite(v) || v <= 0) return false;
  *value = v;
  return true;
}

// The device's sampling limits, checked before anything is loaded: a rate the simulated device
// offers, and a duration that gives between 1 and 2^31 - 1 samples.
constexpr double kDeviceMinRate = 100, kDeviceMaxRate = 10000;
// Why the main job's input cannot be read as a recording file ("" when it is a regular file):
// a missing path, and a folder, a FIFO or another special file, each named for what it is.
std::string InputFileProblem(const std::string& path) {
  namespace fs = std::filesystem;
  std::error_code ec;
  // Follows symbolic links, so a link to a regular file passes as one. The error_code form reports
  // a failure through ec instead of throwing.
  const fs::file_status st = fs::status(path, ec);
  switch (st.type()) {
    case fs::file_type::regular: return "";
    case fs::file_type::not_found: return "no recording file " + path;
    case fs::file_type::directory: return path + " is a folder, not a recording file";
    case fs::file_type::fifo: return path + " is a FIFO, not a recording file";
    case fs::file_type::socket: return path + " is a socket, not a recording file";
    case fs::file_type::block:
    case fs::file_type::character: return path + " is a device, not a recording file";
    // ec is set when the status itself could not be read, for example for want of permission;
    // otherwise the path has a type the cases above do not name.
    default: return "cannot read " + path + (ec ? ": " + ec.message() : std::string(": not a regular file"));
  }
}

std::string DeviceRunProblem(double seconds, double rate) {
  // Written as a negated range test so that a NaN fails too, since an ordered comparison with NaN
  // is false.
  if (!(rate >= kDeviceMinRate && rate <= kDeviceMaxRate)) return "--rate must lie between 100 and 10000 samples per second";
  // 60 s at 1000 per second gives 60000 samples. 0.001 s at 100 gives 0.1, which rounds to 0 and
  // is refused. The product stays a double, so a huge duration is compared with the limit before
  // it could overflow an integer.
  const double total = std::round(seconds * rate);
  if (!(total >= 1 && total <= 2147483647.0))
    return "--seconds at this rate must give between 1 and 2147483647 samples";
  return "";
}

bool ParseKinds(const std::string& text, std::vector<quellmar::device::Channel>* channels) {
  using quellmar::device::Channel;
  std::vector<std::string> items;
  if (!SplitList(text, &items)) return false;
  // The option replaces the channels already there, whether defaults or those of an earlier
  // --kind, instead of adding to them.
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
  // Looks for duplicates after "all" has been expanded, so "all,ecg" is refused just like
  // "ecg,ecg": either way Ecg would stand in the list twice.
  for (size_t i = 0; i < channels->size(); ++i)
    for (size_t j = i + 1; j < channels->size(); ++j)
      if ((*channels)[i] == (*channels)[j]) return false;
  return true;
}

// A seed: decimal digits only, at most 2^64 - 1.
bool ParseSeed(const char* v, uint64_t* seed) {
  const char* end = v + std::strlen(v);
  if (v == end) return false;
  for (const char* c = v; c != end; ++c)
    if (*c < '0' || *c > '9') return false;
  uint64_t n = 0;
  // The loop above leaves digits only, so the one failure still possible is overflow:
  // 18446744073709551615 passes and 18446744073709551616 does not.
  auto r = std::from_chars(v, end, n, 10);
  if (r.ec != std::errc() || r.ptr != end) return false;
  *seed = n;
  return true;
}

// A word that is no command is the job's recording when it names a file, or reads like a path
// (a folder or an extension); anything else is a mistyped command.
bool LooksLikeFile(const std::string& a) {
  std::error_code ec;
  // A path that does not exist still counts when it has a slash or a point, so "data/run1.csv" is
  // reported as a missing recording and not as an unknown command. The error_code form keeps the
  // lookup from throwing.
  return std::filesystem::exists(a, ec) || a.find('/') != std::string::npos || a.find('.') != std::string::npos;
}

// Standard input, output and error stay open for the whole run: one the caller closed would be
// the number the next file opened gets (the output folder's lock, an output, the document), and
// what is printed would go into that file. A closed one takes nothing and gives nothing instead.
// The output folder the arguments name with --output (the last one, as the job takes it), or
// none; the values of the other options and commands are passed over, so that a value that
// reads "--output" names nothing.
const char* NamedOutputFolder(int argc, char** argv) {
  static const char* const kTakeValue[] = {
      "--module", "--answer", "--cancel-progress", "--language", "--dpi", "--views", "--group", "--seconds",
      "--rate", "--seed", "--pressure", "--min-peak-height", "--set", "--channel-calc", "--channels-csv",
      "--signals", "--kind", "--capture", "--print", "--export", "--tabulon", "save", "tabulon", "window",
      "message", "command", "open", "dialog", "view"};
  const char* folder = nullptr;
  // Stops one short of the last argument, because an --output standing there has no value to take.
  for (int i = 1; i + 1 < argc; ++i) {
    if (std::strcmp(argv[i], "--output") == 0) {
      folder = argv[++i];
      continue;
    }
    for (const char* option : kTakeValue)
      if (std::strcmp(argv[i], option) == 0) {
        // Steps over the value as well. In "--module --output x" the second word is the module's
        // path, so it must not be read as an option that names the folder x.
        ++i;
        break;
      }
  }
  // An empty name counts as none here; the parser in main refuses it as a usage error.
  return folder && *folder ? folder : nullptr;
}

// A commit a killed job left in the output folder is finished before anything else, also by a
// run that then fails on its usage or its input: the folder never stays half one run's and
// half another's because the next run went no further.
void FinishInterruptedCommit(const std::filesystem::path& folder) {
  // A failure is printed and the run goes on; it does not change the exit status here.
  std::string why;
  if (!quellmar::mainjob::FinishInterruptedCommit(folder, &why)) std::fprintf(stderr, "quellmar: %s\n", why.c_str());
}

void KeepStandardStreamsOpen() {
  for (int fd = 0; fd <= 2; ++fd) {
    // F_GETFD only reads a flag, so an open descriptor is left as it was. EBADF is the error that
    // means the number is closed.
    if (::fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
    // open returns the lowest free number. Going upwards from 0, that is normally fd itself,
    // because the lower ones are open by then: with 0 and 2 closed, the first pass opens 0 and the
    // third opens 2. The branch below moves the descriptor when another number came back.
    const int null = ::open("/dev/null", O_RDWR);
    if (null >= 0 && null != fd) {
      ::dup2(null, fd);
      ::close(null);
    }
  }
}

}  // namespace

// Works in fixed stages: read all the arguments, check how they fit together, start the host and
// load the module, run the main job or the commands, then shut down and audit. Usage errors in the
// arguments return before a host exists, so those paths have nothing to shut down.
int main(int argc, char** argv) {
  KeepStandardStreamsOpen();
  quellmar::PrepareStandardStreams();
  const char* named_output = NamedOutputFolder(argc, argv);
  if (named_output) FinishInterruptedCommit(named_output);
  std::string module = quellmar::DefaultModulePath();
  std::vector<Command> commands;
  std::vector<int> answers;
  // -1 stands for "not given", here and for the language, because 0 is a value the user may pass
  // for either.
  long cancel_percent = -1;
  long language = -1;
  int dpi = 96;
  // Kept apart from dpi because the gui tells a missing option from an explicit 96: without --dpi
  // it is passed 0.
  bool dpi_given = false;
  bool gui = false;
  quellmar::gui::Options gui_options;
  // The main job and the options that were given for it.
  quellmar::mainjob::Options job;
  job.views = {quellmar::mainjob::JobView::kData, quellmar::mainjob::JobView::kAnalysis,
               quellmar::mainjob::JobView::kClassifier, quellmar::mainjob::JobView::kTable};
  job.dataWindow = quellmar::datawindow::WriteDataWindowPng;
  bool job_named = false;       // "run", a FILE or a job option was given
  bool no_progress = false;
  bool verbose = false;
  std::string job_option;       // the first job option seen (for the usage error)
  // Returns the usage status, so a caller can report and leave main in one statement. It prints a
  // short hint where an unknown option or command prints the full text.
  auto usage_error = [](const std::string& text) {
    std::fprintf(stderr, "quellmar: %s\n", text.c_str());
    std::fprintf(stderr, "(quellmar --help lists the commands and options)\n");
    return 2;
  };
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    // Takes the next argument whatever it looks like and moves i onto it, so "--output --seed"
    // names a folder called --seed. With nothing left it ends the process, so callers need no null
    // test; no host exists yet to be shut down. The message names a, which is why the sample and
    // view branches first set a to their own option.
    auto needs = [&](const char* what) -> const char* {
      if (i + 1 >= argc) {
        std::fprintf(stderr, "quellmar: %s needs %s\n", a.c_str(), what);
        std::exit(2);
      }
      return argv[++i];
    };
    // Marks the run as the main job. A command that comes before or after it is caught once the
    // loop is done.
    auto job_opt = [&] {
      job_named = true;
      if (job_option.empty()) job_option = a;
    };
    if (a == "--module") {
      module = needs("a path");
      // A path, never a name for the system's library search.
      if (module.find('/') == std::string::npos) module = "./" + module;
    } else if (a == "--answer") {
      std::string b = needs("a button");
      int id = quellmar::HostApplication::ButtonFromName(b);
      if (!id) return usage_error("unknown button " + b);
      answers.push_back(id);
    } else if (a == "--cancel-progress") {
      const char* v = needs("a percentage");
      char* end = nullptr;
      cancel_percent = std::strtol(v, &end, 10);
      // The end test refuses trailing text such as "50%". A number too large for long comes back
      // as the largest long, which the range test refuses.
      if (!end || *end || cancel_percent < 0 || cancel_percent > 100) return usage_error(std::string("bad percentage ") + v);
    } else if (a == "--language") {
      const char* v = needs("a language id");
      char* end = nullptr;
      // Base 0 takes the notation from the prefix: 0x0409 and 1033 give the same id, and a leading
      // 0 without the x means octal.
      language = std::strtol(v, &end, 0);
      if (!end || *end || language < 0 || language > 0xFFFF) return usage_error(std::string("bad language id ") + v);
    } else if (a == "--dpi") {
      const std::string v = needs("96, 144 or 192");
      if (v == "96") dpi = 96;
      else if (v == "144") dpi = 144;
      else if (v == "192") dpi = 192;
      else return usage_error("bad DPI " + v + " (96, 144 or 192)");
      dpi_given = true;
    } else if (a == "--views") {
      job_opt();
      std::string why;
      if (!quellmar::mainjob::ParseViewList(needs("none or a list of views"), &job.views, &why))
        return usage_error("--views: " + why);
    } else if (a == "--group") {
      job_opt();
      const char* v = needs("a group number");
      uint64_t n = 0;
      // The limit makes the value fit a signed 32-bit integer, so the cast to long loses nothing
      // even where long has 32 bits.
      if (!ParseSeed(v, &n) || n > 0x7FFFFFFF) return usage_error("bad group number " + std::string(v));
      job.group = static_cast<long>(n);
    } else if (a == "--help" || a == "-h") {
      // Takes effect when the loop reaches it, so an error in an earlier argument is reported
      // instead of the help text.
      Usage(stdout);
      return 0;
    } else if (a == "--output") {
      job_opt();
      job.output = needs("a folder");
      if (job.output.empty()) return usage_error("--output needs a folder (the name is empty)");
    } else if (a == "--seconds" || a == "--rate") {
      job_opt();
      const char* v = needs("a number");
      // Tests the number alone. Whether rate and duration fit together is settled after the loop,
      // because the two may come in either order.
      if (!ParsePositive(v, a == "--seconds" ? &job.seconds : &job.rate))
        return usage_error("bad value for " + a + ": " + v);
    } else if (a == "--online") {
      job_opt();
      job.online = true;
    } else if (a == "--seed") {
      job_opt();
      const char* v = needs("a number");
      if (!ParseSeed(v, &job.seed)) return usage_error("bad value for --seed: " + std::string(v));
    } else if (a == "--pressure") {
      job_opt();
      std::string v = needs("ventricular or arterial");
      if (v == "ventricular") job.pressure = quellmar::mainjob::PressureType::Ventricular;
      else if (v == "arterial") job.pressure = quellmar::mainjob::PressureType::Arterial;
      else return usage_error("bad pressure type " + v + " (ventricular or arterial)");
    } else if (a == "--min-peak-height") {
      job_opt();
      const char* v = needs("a number");
      double h = 0;
      if (!ParsePositive(v, &h)) return usage_error("bad value for --min-peak-height: " + std::string(v));
      job.minPeakHeight = h;
    } else if (a == "--set" || a == "--channel-calc") {
      job_opt();
      const std::string v = needs("LABEL=VALUE");
      quellmar::mainjob::DialogEntry entry;
      // Checks the form only. The dialog does not exist yet, so a label it lacks or a value it
      // refuses shows up when the job runs.
      if (!quellmar::mainjob::ParseDialogEntry(v, &entry)) return usage_error(a + " needs LABEL=VALUE: " + v);
      (a == "--set" ? job.settings : job.channelCalc).push_back(entry);
    } else if (a == "--channels-csv") {
      job_opt();
      std::string v = needs("runs or samples");
      if (v == "runs") job.channelsCsv = quellmar::mainjob::ChannelsCsvForm::kRuns;
      else if (v == "samples") job.channelsCsv = quellmar::mainjob::ChannelsCsvForm::kSamples;
      else return usage_error("bad channels.csv form " + v + " (runs or samples)");
    } else if (a == "--verbose") {
      // Unlike --no-progress, this does not mark the main job, so it may stand beside commands,
      // for which the module's report is printed anyway.
      verbose = true;
    } else if (a == "--no-progress") {
      job_opt();
      no_progress = true;
    } else if (a == "--signals") {
      // The signals of the job's FILE (an "open" command takes its own).
      job_opt();
      std::string list = needs("a list of signals");
      std::vector<std::string> items;
      if (!SplitList(list, &items)) return usage_error("bad signal list " + list);
      // A repeated --signals adds to the list, so the order on the command line is the order of
      // import.
      for (auto& item : items) job.signals.push_back(quellmar::Widen(item));
    } else if (!a.empty() && a[0] == '-') {
      // The known options were tested above, so a word with a dash that gets here is unknown. A
      // recording whose name begins with a dash can be given as ./-name.
      std::fprintf(stderr, "quellmar: unknown option %s\n", a.c_str());
      Usage(stderr);
      return 2;
    } else if (a == "run") {
      // Chooses the main job and takes no value; a FILE after it is picked up by the last file
      // branch as usual.
      job_named = true;
    } else if (a == "gui") {
      if (gui || !commands.empty() || job_named) return usage_error("gui runs alone, without other commands or the main job");
      gui = true;
      for (;;) {
        // Looks at the next argument without taking it, so a word that is not the gui's own stays
        // for the outer loop. General options such as --dpi can therefore follow the gui's.
        std::string o = i + 1 < argc ? argv[i + 1] : "";
        if (o == "--signals") {
          // needs reads the argument after i, so i must first stand on the option itself.
          ++i;
          std::string list = needs("a list of signals");
          std::vector<std::string> items;
          if (!SplitList(list, &items)) return usage_error("bad signal list " + list);
          for (auto& item : items) gui_options.signals.push_back(quellmar::Widen(item));
        } else if (o == "--size") {
          ++i;
          const std::string v = needs("WxH");
          int w = 0, h = 0;
          char extra = 0;
          // The third field catches trailing text: "1280x800" fills two fields and passes,
          // "1280x800px" fills three and is refused.
          if (std::sscanf(v.c_str(), "%dx%d%c", &w, &h, &extra) != 2 || w < 320 || h < 240 || w > 16384 || h > 16384)
            return usage_error("bad window size " + v + " (WxH, at least 320x240)");
          gui_options.width = w;
          gui_options.height = h;
        } else if (!o.empty() && o[0] != '-' && gui_options.file.empty()) {
          // Takes the first word without a dash as the file. A second one, say b.csv, ends this
          // loop and meets the usage error below.
          ++i;
          gui_options.file = o;
        } else {
          break;
        }
      }
      if (!gui_options.signals.empty() && gui_options.file.empty()) return usage_error("gui --signals needs a FILE");
    } else if (gui) {
      return usage_error("gui runs alone, without other commands or the main job");
    } else if (a == "info" || a == "list" || a == "unittests") {
      commands.push_back({a, {}, {}, {}});
    } else if (a == "save" || a == "tabulon" || a == "window") {
      commands.push_back({a, needs("a file"), {}, {}});
    } else if (a == "message" || a == "command") {
      commands.push_back({a, needs(a == "message" ? "a message name" : "a command name or id"), {}, {}});
    } else if (a == "open") {
      Command c{a, needs("a file"), {}, {}};
      // Only a --signals that directly follows the file belongs to this command. Anywhere else the
      // word is the main job's option, which cannot be combined with a command.
      while (i + 1 < argc && std::strcmp(argv[i + 1], "--signals") == 0) {
        ++i;
        std::string list = needs("a list of signals");
        std::vector<std::string> items;
        if (!SplitList(list, &items)) return usage_error("bad signal list " + list);
        for (auto& item : items) c.signals.push_back(quellmar::Widen(item));
      }
      commands.push_back(std::move(c));
    } else if (a == "sample") {
      Command c{a, {}, {}, {}};
      for (;;) {
        std::string o = i + 1 < argc ? argv[i + 1] : "";
        // The same words are job options outside this loop, so position decides: --rate after
        // sample sets the command's rate, and before it the job's.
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
          ok = ParseSeed(v, &c.sample.seed);
        }
        if (!ok) return usage_error("bad value for " + o + ": " + v);
      }
      // Runs once the command's options are in, so rate and duration are judged together, defaults
      // included. A combination the device cannot run fails before the module is loaded.
      if (std::string why = DeviceRunProblem(c.sample.seconds, c.sample.rate); !why.empty()) return usage_error(why);
      commands.push_back(std::move(c));
    } else if (a == "dialog") {
      Command c{a, needs("a dialog name"), {}, {}, {}};
      if (i + 1 < argc && std::strcmp(argv[i + 1], "--capture") == 0) {
        ++i;
        std::string v = needs("a file");
        // Asks for more than four characters, so a bare ".png" with no name before it is refused.
        // Upper and lower case count alike.
        if (v.size() <= 4 || strcasecmp(v.c_str() + v.size() - 4, ".png") != 0)
          return usage_error("dialog --capture needs a .png file: " + v);
        c.view.capture = quellmar::Widen(v);
      }
      commands.push_back(std::move(c));
    } else if (a == "view") {
      Command c{a, needs("a view name"), {}, {}, {}};
      for (;;) {
        std::string o = i + 1 < argc ? argv[i + 1] : "";
        if (o != "--capture" && o != "--print" && o != "--group" && o != "--export" && o != "--tabulon") break;
        ++i;
        a = o;
        std::string v = needs(o == "--group" ? "a group number" : "a file");
        auto ends = [&](const char* suffix) {
          const size_t n = std::strlen(suffix);
          if (v.size() <= n) return false;
          // Lowers the characters of the file name alone, so the suffix must be passed in lower
          // case. The cast keeps tolower defined for bytes above 127, as in UTF-8 names.
          for (size_t k = 0; k < n; ++k)
            if (std::tolower(static_cast<unsigned char>(v[v.size() - n + k])) != suffix[k]) return false;
          return true;
        };
        if (o == "--capture") {
          if (!ends(".png") && !ends(".svg")) return usage_error("--capture needs a .png or .svg file: " + v);
          c.view.capture = quellmar::Widen(v);
        } else if (o == "--print") {
          if (!ends(".pdf")) return usage_error("--print needs a .pdf file: " + v);
          c.view.print = quellmar::Widen(v);
        } else if (o == "--export") {
          if (!ends(".txt") && !ends(".csv")) return usage_error("--export needs a .txt or .csv file: " + v);
          c.view.exportPath = quellmar::Widen(v);
        } else if (o == "--tabulon") {
          if (!ends(".csv")) return usage_error("--tabulon needs a .csv file: " + v);
          c.view.tabulonPath = quellmar::Widen(v);
        } else {
          uint64_t n = 0;
          if (!ParseSeed(v.c_str(), &n) || n > 0x7FFFFFFF) return usage_error("bad group number " + v);
          c.view.group = static_cast<long>(n);
        }
      }
      commands.push_back(std::move(c));
    } else if (job.input.empty() && commands.empty() && LooksLikeFile(a)) {
      // Not a command: the recording the main job analyses.
      job_named = true;
      // One recording is taken, and only before the first command; a second file name falls
      // through to the unknown-command error.
      job.input = a;
    } else {
      std::fprintf(stderr, "quellmar: unknown command %s\n", a.c_str());
      Usage(stderr);
      return 2;
    }
  }
  if (gui) {
    if (!gui_options.file.empty()) {
      std::error_code ec;
      // Tested before the gui starts, so a wrong name is reported on the terminal with status 1
      // and no window opens.
      if (!std::filesystem::is_regular_file(gui_options.file, ec)) {
        std::fprintf(stderr, "quellmar: no recording file %s\n", gui_options.file.c_str());
        return 1;
      }
    }
    gui_options.module = module;
    gui_options.dpi = dpi_given ? dpi : 0;
    gui_options.language = language;
    return quellmar::gui::Run(gui_options);
  }
  // Tested after the loop because either side may come first. The message names the recording, or
  // else the first job option, or else "run", so the user sees which word clashed.
  if (job_named && !commands.empty())
    return usage_error("the main job (" + (job.input.empty() ? job_option.empty() ? std::string("run") : job_option
                                                              : job.input) +
                       ") cannot be combined with commands");
  if (!job.signals.empty() && job.input.empty()) return usage_error("--signals needs a recording FILE to import");
  if (job.online && !job.input.empty()) return usage_error("--online samples from the device (no recording FILE)");
  if (job.group >= 0 &&
      std::find(job.views.begin(), job.views.end(), quellmar::mainjob::JobView::kAnalysis) == job.views.end())
    return usage_error("--group needs the Analysis view (--views with analysis)");
  // Without commands the main job runs, also when there were no arguments at all.
  const bool run_job = commands.empty();
  if (run_job) {
    // The default folder, which the job names without --output.
    if (!named_output) FinishInterruptedCommit(job.output);
    // Only a device run has a rate and a duration to check; a recording is checked as a file
    // instead.
    if (job.input.empty())
      if (std::string why = DeviceRunProblem(job.seconds, job.rate); !why.empty()) return usage_error(why);
    if (!job.input.empty()) {
      if (std::string why = InputFileProblem(job.input); !why.empty()) {
        // An input that cannot be read is a failed job with status 1, while the rate and duration
        // errors above are usage errors with status 2.
        std::fprintf(stderr, "quellmar: %s\n", why.c_str());
        return 1;
      }
    }
    // The terminal test keeps the bar's redrawing out of a log file or pipe that standard error
    // was sent to.
    job.progressBar = !no_progress && isatty(STDERR_FILENO);
  }

  // The SVG renderer (the buttons' pictures in dialogs and views) loads on a thread of its own
  // while the host starts (the main window's first paint). The module's loading waits for what
  // is left of it (two libraries are not loaded at once), and the import then runs alone:
  // loaded beside the import, its mappings held up the import's threads.
  pl::PrepareSvgRendering();
  quellmar::Host host;
  // The main job's standard output is its summary: what the host and the module report while it
  // runs (the loader, progress texts, message boxes) goes to standard error with --verbose, and
  // nowhere without.
  if (run_job)
    host.SetOutput([verbose](const std::string& line) {
      if (verbose) std::fprintf(stderr, "%s\n", line.c_str());
    });
  // Answers, cancel point and language are set before Start, so they already hold for a message
  // box or progress indicator that comes up while the module loads.
  for (int b : answers) host.app().QueueAnswer(b);
  if (cancel_percent >= 0) host.progress().CancelAt(static_cast<LONG>(cancel_percent));
  if (language >= 0) host.app().SetUILanguage(static_cast<LANGID>(language));
  // Before the host's windows are made: they are laid out at the display's DPI.
  pl::SetDisplayDpi(dpi, dpi);
  if (FAILED(host.Start())) {
    std::fprintf(stderr, "quellmar: %s\n", host.error().c_str());
    return 1;
  }
  if (!host.LoadModule(module)) {
    std::fprintf(stderr, "quellmar: %s\n", host.error().c_str());
    // The host has started by now, so it is shut down before the return. The audit's findings are
    // not printed, since the load error has already settled the status.
    host.Shutdown();
    return 1;
  }
  if (!run_job || verbose) {
    // With commands this report belongs to the output asked for. With the main job, standard
    // output is kept for the summary, so it goes to standard error.
    FILE* to = run_job ? stderr : stdout;
    std::fprintf(to, "module: %s\n", host.loader().path().c_str());
    std::fprintf(to, "exports: DllMain DllRegisterClassObjects\n");
    std::fprintf(to, "DllRegisterClassObjects: 0x%08X\n", static_cast<unsigned>(host.registration_result()));
    std::fflush(to);
  }

  // A module that loaded but failed to register still gets this far. The main job is then refused,
  // while commands run all the same and the exit status stays 1 even if they succeed.
  int status = FAILED(host.registration_result()) ? 1 : 0;
  int stdout_error = 0;  // why the summary could not be written
  if (run_job) {
    quellmar::mainjob::Result result;
    std::string error;
    if (status != 0) {
      std::fprintf(stderr, "quellmar: the module's registration failed; the main job does not run\n");
    } else if (quellmar::mainjob::Run(host, job, &result, &error)) {
      std::fputs(quellmar::mainjob::FormatSummary(result).c_str(), stdout);
      // errno is saved at once, because later calls may change it; the message itself waits until
      // after the shutdown.
      if (std::fflush(stdout) != 0) stdout_error = errno;
    } else {
      std::fflush(stdout);
      std::fprintf(stderr, "quellmar: %s\n", error.c_str());
      // Tells a setting that a dialog refused, which counts like a usage error, from other
      // failures of the job.
      status = result.optionRefused ? 2 : 1;
    }
  }
  // The list is empty when the main job ran, so one of the two parts does the work. A command that
  // fails does not stop those after it.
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
    } else if (c.verb == "dialog") {
      ok = quellmar::RunDialogCommand(host, c.argument, c.view.capture);
    } else if (c.verb == "view") {
      ok = quellmar::RunView(host, c.argument, c.view);
    } else if (c.verb == "tabulon") {
      ok = quellmar::tabulon::RunTabulonSave(host, c.argument);
    } else if (c.verb == "window") {
      ok = quellmar::RunWindowPicture(host, c.argument);
    }
    // Remembers a failure without clearing an earlier one: if the first of three commands fails,
    // the exit status is 1 although the others succeed.
    if (!ok) status = 1;
  }

  // Called here and not left to the destructor, because the findings must be printed and can still
  // change the exit status.
  std::vector<quellmar::AuditFinding> findings = host.Shutdown();
  for (auto& f : findings) std::fprintf(stderr, "quellmar: audit: %s\n", quellmar::FormatFinding(f).c_str());
  if (!findings.empty()) status = 1;
  // What was printed (the job's summary, the commands' reports) must have reached standard
  // output: a write that failed (a full disk) fails the run, after the outputs are in place.
  if (std::fflush(stdout) != 0 && stdout_error == 0) stdout_error = errno;
  // A write may have failed earlier, when the buffer filled up, and left the last flush nothing to
  // report. The stream's error flag still shows it, but the errno of that moment is lost, so EIO
  // stands in.
  if (std::ferror(stdout) && stdout_error == 0) stdout_error = EIO;
  if (stdout_error != 0) {
    std::fprintf(stderr, "quellmar: cannot write to standard output: %s\n", std::strerror(stdout_error));
    // Leaves a status that is already set, so a refused option still ends with 2.
    if (status == 0) status = 1;
  }
  return status;
}
