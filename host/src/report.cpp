/*
 * Carries out single actions on the host and reports them as lines of text: listings, messages,
 * commands, unit tests, sampling, opening and saving. The lines go through Print to the host's
 * application object. Each Run function returns true only if its action succeeded, and an action
 * that merely found no handler counts as not succeeded. Messages and commands first try to make
 * sure that a document is open. Sampling and opening both put a recording into the workspace and
 * then print its contents, and saving takes the last document of the workspace's list.
 */
#include "report.h"

#include <cmath>
#include <codecvt>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <limits>
#include <locale>

#include "docfile/docfile.h"
#include "import/import.h"
#include "import/wfdb_import.h"
#include "scriptsink.h"

namespace quellmar {

// Must run before the first input or output on the standard streams: what sync_with_stdio(false)
// does later than that is left to the implementation.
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

// A category that is not in the table is shown as its GUID text.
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

std::string Quoted(const std::wstring& s) {
  std::string out(1, '"');
  out += Narrow(s);
  out += '"';
  return out;
}

}  // namespace

void PrintSummary(Host& host) {
  size_t docs = 0, views = 0, others = 0;
  // Each class is counted once: one that is both a document and a view class counts as a document
  // class, so the three numbers add up to the total.
  for (auto& c : host.framework().Classes()) {
    if (c.object.As<ICustomDocClass>())
      ++docs;
    else if (c.object.As<IDocViewClass>())
      ++views;
    else
      ++others;
  }
  size_t commands = 0;
  // Groups, menu roots and separators are entries as well but cannot be invoked, so they are left
  // out.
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

// Does nothing when a document is open or when no class could make one. A failure is printed but
// not returned, so the callers go on without a document.
void EnsureDocument(Host& host) {
  if (!host.workspace().Documents().empty()) return;
  bool hasClass = false;
  for (auto& c : host.framework().Classes())
    if (c.object.As<ICustomDocClass>()) hasClass = true;
  if (!hasClass) return;
  std::wstring error;
  if (FAILED(host.workspace().NewDocument(L"", &error))) Print(host, "quellmar: " + Narrow(error));
}

// One list of classes serves all three sections, so a document or view class appears again under
// its own heading.
void PrintList(Host& host) {
  auto classes = host.framework().Classes();
  Print(host, "classes:");
  for (auto& c : classes)
    Print(host, "  " + HexId(static_cast<DWORD>(c.id)) + " " + Quoted(c.name) + " (" + CategoryName(c.category) + ")");
  Print(host, "documents:");
  for (auto& c : classes)
    if (c.object.As<ICustomDocClass>()) Print(host, "  " + HexId(static_cast<DWORD>(c.id)) + " " + Quoted(c.name));
  // An open document can lack an object of a document class, as a recording may without a module;
  // it is then listed by its title alone.
  for (auto& d : host.workspace().Documents())
    Print(host, "  open: " + Quoted(d.host_object->title()) +
                    (d.document ? " of " + Quoted(d.class_name) : std::string(" (no document class)")));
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
        // The text and state are those the command reports now, not the registered label. A
        // command that nobody answers for is shown as "(no handler)" whatever its enabled flag
        // says.
        CommandState s = MenuTree::QueryState(e);
        std::string line = "    " + HexId(c.id) + " " + Quoted(s.text) + " " +
                           (!s.answered ? "(no handler)" : s.enabled ? "enabled" : "disabled");
        if (s.checked) line += " checked";
        if (!c.help_key.empty()) line += " help " + Narrow(c.help_key);
        // An icon id of 0 means no icon and is not printed.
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
    // A message that fails to write its script, or writes none, simply has no script line.
    if (SUCCEEDED(m.object->WriteScriptText(0, sink.get(), 0)) && !sink->script().empty()) {
      std::wstring script = sink->script();
      while (!script.empty() && script.back() == L'\n') script.pop_back();
      Print(host, "    script: " + Narrow(script));
    }
  }
}

// Three outcomes: a failure prints the error, S_OK is "handled", and any other success code is
// "not handled", which also returns false.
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
  // The text may be a name or an id, and a name can fit several commands.
  auto found = host.menus().Find(nameOrId);
  if (found.empty()) {
    Print(host, "quellmar: command " + nameOrId + ": no such command");
    return false;
  }
  // Nothing is invoked on an ambiguous name. The ids are printed so that the next call can pick
  // one of them.
  if (found.size() > 1) {
    std::string line = "quellmar: command " + nameOrId + " is ambiguous:";
    for (auto& e : found) {
      line += ' ';
      line += HexId(e.command->id);
    }
    Print(host, line);
    return false;
  }
  const auto& e = found.front();
  HRESULT hr = MenuTree::Invoke(e);
  std::string what = "command " + Quoted(e.command->label) + " (" + HexId(e.command->id) + ")";
  // Looked at before the general FAILED test, which would catch it too and hide that the command
  // is only disabled.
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

// With no tests registered nothing has failed, so the result is true.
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

void PrintRecording(Host& host, const RecordingDocument& rec) {
  char buf[256];
  std::snprintf(buf, sizeof buf, "recording %s: %d record%s, %d channel%s", Quoted(rec.title()).c_str(),
                static_cast<int>(rec.record_count()), rec.record_count() == 1 ? "" : "s",
                static_cast<int>(rec.channel_count()), rec.channel_count() == 1 ? "" : "s");
  Print(host, buf);
  // Only the list of records is cut short; the channel figures below cover all records.
  constexpr LONG kShown = 10;
  for (LONG r = 0; r < rec.record_count() && r < kShown; ++r) {
    const auto* record = rec.RecordAt(r);
    // The interval is in seconds, so 0.001 prints as 1000 Hz.
    std::snprintf(buf, sizeof buf, "  record %d: %d samples at %g Hz from %.3f s", static_cast<int>(r),
                  static_cast<int>(record->Length()), 1.0 / record->interval, record->start_s);
    Print(host, buf);
  }
  if (rec.record_count() > kShown) Print(host, "  ... and " + std::to_string(rec.record_count() - kShown) + " more records");
  for (LONG c = 0; c < rec.channel_count(); ++c) {
    // The bounds start at plus and minus infinity, so the first finite sample sets both. NaN and
    // infinite samples are left out of the count and the mean.
    double lo = std::numeric_limits<double>::infinity(), hi = -lo, sum = 0;
    int64_t n = 0;
    for (LONG r = 0; r < rec.record_count(); ++r)
      for (float v : rec.Samples(r, c))
        if (std::isfinite(v)) {
          lo = std::min<double>(lo, v);
          hi = std::max<double>(hi, v);
          sum += v;
          ++n;
        }
    const auto& spec = rec.channel(c);
    std::string line = "  channel " + std::to_string(c) + " " + Quoted(spec.title) + " (" + Narrow(spec.unit) + "): ";
    // Also keeps the mean from dividing by zero and the infinite starting bounds from being
    // printed.
    if (n == 0) {
      line += "no samples";
    } else {
      std::snprintf(buf, sizeof buf, "%lld samples, %.3f to %.3f, mean %.3f", static_cast<long long>(n), lo, hi,
                    sum / static_cast<double>(n));
      line += buf;
    }
    Print(host, line);
  }
}

// Preparing asks whether sampling may go ahead, beginning starts it. The caller must have set the
// target before. If either step fails, the target is released here, so the caller releases it only
// after S_OK.
HRESULT StartSampling(SamplingControl& control, IUnknown* target, std::wstring* why) {
  why->clear();
  VARIANT_BOOL go = VARIANT_FALSE;
  IORVString* text = nullptr;
  HRESULT hr = control.PrepareSampling(0, &go, &text);
  *why = TakeString(text);
  // Preparing can succeed and still say no through `go`; that is turned into E_FAIL below, with
  // the reason in *why.
  if (SUCCEEDED(hr) && go) {
    hr = control.BeginSampling(0, 0, &text);
    *why = TakeString(text);
  }
  if (FAILED(hr) || !go) {
    control.ReleaseTarget(0, target);
    return FAILED(hr) ? hr : E_FAIL;
  }
  return S_OK;
}

bool RunSample(Host& host, const SampleOptions& options) {
  SamplingControl& control = host.sampling();
  device::Sampler& sampler = control.sampler();
  auto fail = [&](const std::string& why) {
    Print(host, "quellmar: sample: " + why);
    return false;
  };
  // Checked first, because the steps below change the configuration, channels and mode of the
  // shared sampler.
  if (sampler.IsSampling()) return fail("the device is sampling already");
  // 2.5 s at 1000 Hz make 2500 samples.
  const double total = std::round(options.seconds * options.rate);
  // Written as !(x > 0) so that a NaN duration is refused too. The upper bound is the largest
  // LONG, the type that counts a record's samples.
  if (!(options.seconds > 0) || !std::isfinite(total) || total < 1 ||
      total > static_cast<double>(std::numeric_limits<LONG>::max()))
    return fail("the duration must give between 1 and 2147483647 samples");
  // Starts from the device's present configuration, so settings other than rate and seed stay as
  // they are.
  device::WaveformConfig config = sampler.device().config();
  config.sampleRate = options.rate;
  config.seed = options.seed;
  std::string problem = sampler.Configure(config);
  if (!problem.empty()) return fail(problem);
  if (!sampler.SetChannels(options.channels)) return fail("bad channel choice");
  device::SamplingMode mode;
  mode.pacing = device::Pacing::Virtual;
  mode.recordLength = static_cast<int64_t>(total);
  // One record of a fixed length, so the run has an end that RunToCompletion can reach.
  mode.recordCount = 1;
  mode.timerPeriodMs = 0;
  if (!sampler.SetMode(mode)) return fail("bad sampling mode");
  // The last check before a document is made: a run refused up to here leaves no empty recording
  // in the workspace.
  if (std::string why = device::RunMemoryProblem(static_cast<uint64_t>(total), sampler.channels().size(),
                                                 import::DefaultImportBudget());
      !why.empty())
    return fail(why);

  auto rec = host.workspace().MakeRecording();
  std::wstring error;
  if (FAILED(host.workspace().OpenRecording(L"", rec, nullptr, &error))) return fail(Narrow(error));
  // The cast goes through one named interface because the document has several COM bases, each
  // with an IUnknown of its own. The same pointer is used to release the target.
  IUnknown* target = static_cast<IKymarSamplingTarget*>(rec.get());
  if (FAILED(control.SetTarget(0, target))) return fail("the document cannot be sampled into");
  std::wstring why;
  if (const HRESULT hr = StartSampling(control, target, &why); hr != S_OK) {
    // A refusal of the document was shown already.
    return fail(hr == KYMAR_E_SAMPLING_REFUSED ? "the document refused the data"
                                               : (why.empty() ? "sampling did not start" : Narrow(why)));
  }
  sampler.RunToCompletion();
  const device::StopReason stop = sampler.last_stop();
  const int64_t samples = sampler.run_samples();
  const std::wstring lastError = sampler.last_error();
  // The document itself lives on: `rec` still holds it for the printout below.
  control.ReleaseTarget(0, target);
  char buf[160];
  std::snprintf(buf, sizeof buf, "sampled: %lld samples per channel at %g Hz (%g s)", static_cast<long long>(samples),
                options.rate, static_cast<double>(samples) / options.rate);
  Print(host, buf);
  PrintRecording(host, *rec);
  // A run that stopped early has its samples printed all the same, but counts as failed.
  if (stop != device::StopReason::Completed)
    return fail(lastError.empty() ? "sampling stopped early" : Narrow(lastError));
  return true;
}

namespace {

// A saved document: a ".qmd" path (any case; the document reader tells a missing, foreign or
// damaged file apart), or a file that begins as a SQLite database; anything else is a
// recording to import.
bool IsDocumentFile(const std::string& path) {
  std::string ext = std::filesystem::path(path).extension().string();
  // Lowers A to Z only, so the result does not depend on the locale: ".QMD" becomes ".qmd".
  for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  if (ext == ".qmd") return true;
  std::error_code ec;
  // A missing path or a directory is not taken for a document. The error code version does not
  // throw; the import then reports the problem.
  if (!std::filesystem::is_regular_file(path, ec)) return false;
  static constexpr char kMagic[] = "SQLite format 3";
  // The array includes the closing zero byte, so 16 bytes are compared, which is the full header
  // string of a SQLite file.
  char head[sizeof kMagic] = {};
  std::ifstream in(path, std::ios::binary);
  // A file shorter than that fails the read and so is not a document.
  return in.read(head, sizeof head) && std::equal(head, head + sizeof head, kMagic);
}

bool OpenDocumentFile(Host& host, const std::string& path) {
  docfile::Error err;
  auto rec = docfile::Open(&host.framework(), path, &err);
  if (!rec) {
    Print(host, "quellmar: open: " + err.message);
    return false;
  }
  std::wstring error;
  // The saved module streams are already in the recording; they reach the module when it attaches.
  if (FAILED(host.workspace().OpenRecording(L"", rec, nullptr, &error))) {
    Print(host, "quellmar: open " + path + ": " + Narrow(error));
    return false;
  }
  PrintRecording(host, *rec);
  return true;
}

}  // namespace

bool RunSave(Host& host, const std::string& path) {
  auto documents = host.workspace().Documents();
  // The entry can lack its host object, so both are tested before the last document is used.
  if (documents.empty() || !documents.back().host_object) {
    Print(host, "quellmar: save: no document is open");
    return false;
  }
  docfile::Error err;
  if (!docfile::Save(*documents.back().host_object, path, &err)) {
    Print(host, "quellmar: save: " + err.message);
    return false;
  }
  Print(host, "saved: " + path);
  return true;
}

bool RunOpen(Host& host, const std::string& path, const std::vector<std::wstring>& signals) {
  // Naming signals always means an import, even for a ".qmd" path, since a saved document is
  // opened whole.
  if (signals.empty() && IsDocumentFile(path)) return OpenDocumentFile(host, path);
  import::Selection selection;
  for (const auto& s : signals) {
    // Up to five digits are taken as a signal number, which keeps std::stoi within its range: "12"
    // is number 12, "123456" is looked up as a title.
    bool number = !s.empty() && s.size() < 6 && s.find_first_not_of(L"0123456789") == std::wstring::npos;
    selection.push_back(number ? import::SignalSelector::ByNumber(std::stoi(s)) : import::SignalSelector::ByTitle(s));
  }
  import::Recording recording;
  try {
    // The importer reports its failures as exceptions; they end here as a printed line, and no
    // document is opened.
    recording = import::ImportFile(std::filesystem::path(path), selection);
  } catch (const std::exception& e) {
    Print(host, std::string("quellmar: open: ") + e.what());
    return false;
  }
  // The title is the file name without folder and last extension: "data/rec01.dat" becomes
  // "rec01".
  std::wstring title = Widen(std::filesystem::path(path).stem().string());
  auto rec = DocumentFromImport(&host.framework(), title, std::move(recording));
  std::wstring error;
  if (FAILED(host.workspace().OpenRecording(L"", rec, nullptr, &error))) {
    Print(host, "quellmar: open " + path + ": " + Narrow(error));
    return false;
  }
  PrintRecording(host, *rec);
  return true;
}

}  // namespace quellmar
