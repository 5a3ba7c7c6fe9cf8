#include "mainjob/mainjob.h"

#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <utility>
#include <sstream>
#include <system_error>
#include <thread>

#include "chancalc/objects.h"
#include "chancalc/table.h"
#include "docfile/docfile.h"
#include "import/import.h"
#include "import/wfdb_import.h"
#include "mainjob/dialog_driver.h"
#include "menus.h"
#include <pl/automation_ahead.h>
#include "mainjob/output_folder.h"
#include "mainjob/outputs.h"
#include "mainjob/progress_bar.h"
#include "mainjob/view_outputs.h"
#include "recording/recording_document.h"

namespace quellmar::mainjob {

namespace {

// The module's published ids: its document class (the class id of its document stream; its
// cycle comments are owned by sub-id 1) and its channel calculation class "Pressora"
// (calculation sub-id 0, settings sub-id 1).
constexpr GUID kModuleDocument = pl::guid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
constexpr WORD kCycleCommentSubId = 1;
constexpr GUID kChannelCalculation = pl::guid("{CD055DCD-F991-4AC7-9A17-23528652002F}");
constexpr int32_t kChanCalcEndMarker = 918247;

using Clock = std::chrono::steady_clock;
double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

// The analysis progress the module reports ("Block N" per record) moves the bar.
class ProgressFeed {
 public:
  ProgressFeed(Host& host, ProgressBar* bar, LONG records) : host_(host), bar_(bar), records_(std::max<LONG>(records, 1)) {
    host_.progress().SetOutput([this](const std::string& line) { OnLine(line); });
  }
  ~ProgressFeed() {
    HostApplication* app = &host_.app();
    host_.progress().SetOutput([app](const std::string& line) { app->Print(line); });
  }

 private:
  void OnLine(const std::string& line) {
    static constexpr char kBlock[] = "progress: Block ";
    if (line.rfind(kBlock, 0) == 0 && bar_) {
      long block = std::strtol(line.c_str() + sizeof kBlock - 1, nullptr, 10);
      bar_->Set(static_cast<double>(block - 1) / static_cast<double>(records_));
      return;
    }
    if (line == "progress: Updating Views" && bar_) {
      bar_->Set(1.0);
      return;
    }
    // Without a bar the module's progress texts are shown as the host shows them.
    if (!bar_) host_.app().Print(line);
  }
  Host& host_;
  ProgressBar* bar_;
  LONG records_;
};

// Samples from the simulated device into a new document, in virtual time: ventricular
// pressure (channel 1) and ECG (channel 2). `prepare` runs on the opened document before the
// run begins (false: the job fails with its error); `online` sets the run up as the online job
// samples it (blocks of 50 ms, the message queue served after each one, Options::onlineBlock
// told).
Ref<RecordingDocument> SampleRecording(Host& host, const Options& o, ProgressBar& bar, std::string* error,
                                       const std::function<bool(RecordingDocument&)>& prepare = {}) {
  auto fail = [&](const std::string& why) {
    *error = "sample: " + why;
    return Ref<RecordingDocument>();
  };
  SamplingControl& control = host.sampling();
  device::Sampler& sampler = control.sampler();
  if (sampler.IsSampling()) return fail("the device is sampling already");
  const double total = std::round(o.seconds * o.rate);
  if (!(o.seconds > 0) || !(o.rate > 0) || !std::isfinite(total) || total < 1 ||
      total > static_cast<double>(std::numeric_limits<LONG>::max()))
    return fail("the duration must give between 1 and 2147483647 samples");
  device::WaveformConfig config = sampler.device().config();
  config.sampleRate = o.rate;
  config.seed = o.seed;
  std::string problem = sampler.Configure(config);
  if (!problem.empty()) return fail(problem);
  if (!sampler.SetChannels({device::Channel::Ventricular, device::Channel::Ecg})) return fail("bad channel choice");
  device::SamplingMode mode;
  mode.pacing = device::Pacing::Virtual;
  mode.recordLength = static_cast<int64_t>(total);
  mode.recordCount = 1;
  mode.timerPeriodMs = 0;
  // Online, the data come as the device's timer would bring them: every 50 ms.
  if (o.online) mode.blockSize = static_cast<int32_t>(std::clamp(std::round(o.rate * 0.05), 1.0, 1.0e6));
  if (!sampler.SetMode(mode)) return fail("bad sampling mode");
  if (std::string why = device::RunMemoryProblem(static_cast<uint64_t>(total), sampler.channels().size(),
                                                 import::DefaultImportBudget());
      !why.empty())
    return fail(why);

  auto rec = host.workspace().MakeRecording();
  std::wstring why;
  if (FAILED(host.workspace().OpenRecording(L"", rec, nullptr, &why))) return fail(Narrow(why));
  if (o.online) {
    // The device's channels are the document's before the run, as an acquisition set-up has them
    // (the run samples into the channels of the same title and unit): with the converter's input
    // range, the Settings dialog given the options before the run knows the pressure's full scale.
    AddDeviceChannels(*rec, sampler);
  }
  if (prepare && !prepare(*rec)) return Ref<RecordingDocument>();
  IUnknown* target = static_cast<IKymarSamplingTarget*>(rec.get());
  if (FAILED(control.SetTarget(0, target))) return fail("the document cannot be sampled into");
  VARIANT_BOOL go = VARIANT_FALSE;
  IORVString* text = nullptr;
  HRESULT hr = control.PrepareSampling(0, &go, &text);
  why = TakeString(text);
  if (SUCCEEDED(hr) && go) {
    hr = control.BeginSampling(0, 0, &text);
    why = TakeString(text);
  }
  if (FAILED(hr) || !go) {
    control.ReleaseTarget(0, target);
    return fail(why.empty() ? "sampling did not start" : Narrow(why));
  }
  while (sampler.IsSampling()) {
    if (sampler.Pump() <= 0 && sampler.IsSampling()) break;
    if (o.online) {
      // What the views were asked to show is drawn before the next block comes.
      pl::automation::RunUntilIdle();
      if (o.onlineBlock) o.onlineBlock(sampler.run_samples());
    }
    bar.Set(static_cast<double>(sampler.run_samples()) / total);
  }
  const device::StopReason stop = sampler.last_stop();
  const std::wstring lastError = sampler.last_error();
  if (sampler.IsSampling()) sampler.Stop();
  control.ReleaseTarget(0, target);
  if (stop != device::StopReason::Completed)
    return fail(lastError.empty() ? "sampling stopped early" : Narrow(lastError));
  return rec;
}

}  // namespace

// The file is looked at without waiting on it (a FIFO is not a document).
bool IsDocumentFile(const std::string& path) {
  const std::string ext = std::filesystem::path(path).extension().string();
  if (ext.size() == 4 && ext[0] == '.' && (ext[1] | 0x20) == 'q' && (ext[2] | 0x20) == 'm' && (ext[3] | 0x20) == 'd')
    return true;
  static constexpr char kMagic[] = "SQLite format 3";
  char head[sizeof kMagic] = {};
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return false;
  struct stat st {};
  const bool regular = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
  const bool whole = regular && ::read(fd, head, sizeof head) == static_cast<ssize_t>(sizeof head);
  ::close(fd);
  return whole && std::equal(head, head + sizeof head, kMagic);
}

import::Selection SignalSelection(const std::vector<std::wstring>& signals) {
  import::Selection selection;
  for (const auto& s : signals) {
    bool number = !s.empty() && s.size() < 6 && s.find_first_not_of(L"0123456789") == std::wstring::npos;
    selection.push_back(number ? import::SignalSelector::ByNumber(std::stoi(s)) : import::SignalSelector::ByTitle(s));
  }
  return selection;
}

namespace {

// A saved document, opened as the open command opens it.
Ref<RecordingDocument> OpenDocument(Host& host, const Options& o, std::string* error) {
  if (!o.signals.empty()) {
    *error = "open " + o.input + ": a saved document has no signals to choose (--signals is for a recording to import)";
    return {};
  }
  docfile::Error err;
  auto rec = docfile::Open(&host.framework(), o.input, &err);
  if (!rec) {
    *error = "open: " + err.message;
    return {};
  }
  std::wstring why;
  if (FAILED(host.workspace().OpenRecording(L"", rec, nullptr, &why))) {
    *error = "open " + o.input + ": " + Narrow(why);
    return {};
  }
  return rec;
}

Ref<RecordingDocument> ImportRecording(Host& host, const Options& o, std::string* error) {
  if (IsDocumentFile(o.input)) return OpenDocument(host, o, error);
  const import::Selection selection = SignalSelection(o.signals);
  import::Recording recording;
  try {
    recording = import::ImportFile(std::filesystem::path(o.input), selection);
  } catch (const std::exception& e) {
    *error = std::string("import: ") + e.what();
    return {};
  }
  if (recording.records.empty()) {
    *error = "import: " + o.input + " holds no samples";
    return {};
  }
  std::wstring title = Widen(std::filesystem::path(o.input).stem().string());
  auto rec = DocumentFromImport(&host.framework(), title, std::move(recording));
  std::wstring why;
  if (FAILED(host.workspace().OpenRecording(L"", rec, nullptr, &why))) {
    *error = "open " + o.input + ": " + Narrow(why);
    return {};
  }
  return rec;
}

// The texts of the host's message boxes shown after the first `skip`.
struct BoxesSince {
  Host* host;
  size_t skip;
};
std::vector<std::wstring> NewBoxTexts(void* context) {
  auto* c = static_cast<BoxesSince*>(context);
  std::vector<std::wstring> out;
  auto boxes = c->host->app().MessageBoxes();
  for (size_t i = c->skip; i < boxes.size(); ++i) out.push_back(boxes[i].text);
  return out;
}

// Hands the analysis options to the module through its Settings dialog, filled in as a user
// would: the module's Settings command opens it over the recording, and OK applies them and
// analyses (`*analysed`). The pressure type the dialog ends with is the job's.
bool ApplyAnalysisOptions(Host& host, const Options& o, Result* r, std::string* error, bool* analysed) {
  *analysed = false;
  std::vector<DialogEntry> entries;
  if (o.pressure)
    entries.push_back({L"Pressure signal", *o.pressure == PressureType::Arterial ? L"Arterial" : L"Ventricular"});
  if (o.minPeakHeight) {
    // The shortest text that reads back as the same number, as a user would type it.
    char text[64];
    auto end = std::to_chars(text, text + sizeof text, *o.minPeakHeight).ptr;
    entries.push_back({L"Minimum peak height", Widen(std::string(text, end))});
  }
  entries.insert(entries.end(), o.settings.begin(), o.settings.end());
  if (entries.empty()) return true;
  auto found = host.menus().Find("Settings");
  if (found.size() != 1) {
    *error = "the module offers no Settings command";
    return false;
  }
  BoxesSince boxes{&host, host.app().MessageBoxes().size()};
  DialogOutcome outcome;
  const int pending = pl::automation::PendingDialogAnswers();
  // The job's entries are typed ahead: the dialog takes them before it would first be drawn, and
  // its OK closes it undrawn (no one looks at it).
  pl::automation::PushDialogAnswerAhead(
      [&](HWND dialog) { FillAndConfirm(dialog, entries, &NewBoxTexts, &boxes, &outcome); }, L"Pressora Settings");
  const HRESULT hr = MenuTree::Invoke(found.front());
  if (pl::automation::PendingDialogAnswers() > pending) pl::automation::ClearDialogAnswers();
  if (FAILED(hr) || !outcome.opened) {
    *error = "the module's Settings dialog did not open";
    return false;
  }
  if (outcome.refused) {
    r->optionRefused = true;
    *error = "Settings: " + outcome.message;
    return false;
  }
  for (std::wstring t : outcome.checked) {
    std::erase(t, L'&');
    if (t == L"Ventricular") r->pressure = PressureType::Ventricular;
    if (t == L"Arterial") r->pressure = PressureType::Arterial;
  }
  *analysed = outcome.accepted;
  return true;
}

// The online job's set-up of the new document before the run: the analysis options through the
// Settings dialog, "Analyze while sampling" on, and the Analysis, Classifier and Table views open
// (closed when the object goes), as a user watching the run would have them.
class OnlineWatch {
 public:
  explicit OnlineWatch(Host& host) : host_(host) {}
  ~OnlineWatch() { Close(); }
  OnlineWatch(const OnlineWatch&) = delete;
  OnlineWatch& operator=(const OnlineWatch&) = delete;

  bool Prepare(RecordingDocument& rec, const Options& o, Result* r, std::string* error) {
    bool analysed = false;
    if (!ApplyAnalysisOptions(host_, o, r, error, &analysed)) return false;
    auto found = host_.menus().Find("Analyze while sampling");
    if (found.size() != 1) {
      *error = "the module offers no \"Analyze while sampling\" command";
      return false;
    }
    if (!MenuTree::QueryState(found.front()).checked && MenuTree::Invoke(found.front()) != S_OK) {
      *error = "the module's \"Analyze while sampling\" command did not run";
      return false;
    }
    if (!MenuTree::QueryState(found.front()).checked) {
      *error = "\"Analyze while sampling\" did not turn on";
      return false;
    }
    static constexpr std::pair<const wchar_t*, const char*> kViews[] = {
        {L"Pressora Analysis View", "Analysis view"},
        {L"Pressora Classifier View", "Classifier view"},
        {L"Pressora Table View", "Table view"}};
    for (const auto& [cls, title] : kViews) {
      LONG id = 0;
      for (auto& c : host_.framework().Classes())
        if (c.object.As<IDocViewClass>() && c.name == cls) id = c.id;
      const size_t before = host_.workspace().Views().size();
      if (!id || FAILED(host_.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(&rec)))) {
        *error = std::string("the ") + title + " did not open";
        return false;
      }
      auto views = host_.workspace().Views();
      if (views.size() > before) views_.push_back(views.back().view.get());
    }
    pl::automation::RunUntilIdle();
    return true;
  }
  void Close() {
    for (IDocView2* v : views_) host_.workspace().CloseView(v);
    views_.clear();
  }

 private:
  Host& host_;
  std::vector<IDocView2*> views_;  // held by the workspace while open
};

// Opens the channel-calculation dialog of the calculation on `channel`, as a user editing it
// would, fills in `entries` and confirms; the calculation then has the new settings.
bool EditCalculation(Host& host, RecordingDocument& rec, LONG channel, const std::vector<DialogEntry>& entries,
                     Result* r, std::string* error) {
  const DWORD calcId = host.framework().MakeId(kChannelCalculation, 0);
  BoxesSince boxes{&host, host.app().MessageBoxes().size()};
  DialogOutcome outcome;
  const int pending = pl::automation::PendingDialogAnswers();
  pl::automation::PushDialogAnswerAhead(
      [&](HWND dialog) { FillAndConfirm(dialog, entries, &NewBoxTexts, &boxes, &outcome); });
  const HRESULT hr = rec.calculations().Edit(channel, calcId, nullptr, static_cast<IZELHostApplication*>(&host.app()),
                                             nullptr);
  if (pl::automation::PendingDialogAnswers() > pending) pl::automation::ClearDialogAnswers();
  if (outcome.refused) {
    r->optionRefused = true;
    *error = "channel calculation: " + outcome.message;
    return false;
  }
  if (!outcome.opened || hr != S_OK) {
    std::vector<std::wstring> texts = NewBoxTexts(&boxes);
    *error = "the channel-calculation dialog of channel " + std::to_string(channel + 1) + " did not apply" +
             (texts.empty() ? std::string() : ": " + Narrow(texts.front()));
    return false;
  }
  return true;
}

// The settings text of a "Pressora" channel calculation: version 1, type, auto scale (off:
// the range is given), output minimum and maximum, decimal places, end marker.
std::wstring CalcSettingsText(int32_t type, double minimum, double maximum, int32_t decimals) {
  std::wostringstream s;
  s.imbue(std::locale::classic());
  s.precision(17);
  s << 1 << L'\t' << type << L'\t' << 0 << L'\t' << minimum << L'\t' << maximum << L'\t' << decimals << L'\t'
    << kChanCalcEndMarker << L'\n';
  return s.str();
}

// Puts a "Pressora" calculation of `type` on `channel` with the output range [minimum,
// maximum]; the table's answer.
HRESULT SetCalculation(Host& host, RecordingDocument& rec, LONG channel, int32_t type, double minimum, double maximum,
                       std::string* error) {
  Framework& fw = host.framework();
  const DWORD calcId = fw.MakeId(kChannelCalculation, 0);
  const DWORD settingsId = fw.MakeId(kChannelCalculation, 1);
  Ref<IPersistClassObject> settingsClass;
  if (FAILED(fw.GetService(settingsId, iid_of<IPersistClassObject>::value, reinterpret_cast<void**>(settingsClass.Out()))) ||
      !settingsClass) {
    *error = "the module offers no \"Pressora\" channel calculation";
    return REGDB_E_CLASSNOTREG;
  }
  auto text = Ref<chancalc::HostTextAccessor>::Adopt(
      new chancalc::HostTextAccessor(CalcSettingsText(type, minimum, maximum, 4)));
  Ref<IPersistObject> settings;
  HRESULT hr = settingsClass->CreateAndLoad(nullptr, text.get(), settings.Out());
  if (FAILED(hr) || !settings) {
    *error = "the channel calculation refused its settings";
    return FAILED(hr) ? hr : E_FAIL;
  }
  hr = rec.calculations().Set(channel, calcId, settings.get());
  if (FAILED(hr)) {
    std::wstring why = rec.calculations().last_error();
    if (why.empty()) why = rec.calculations().ErrorOf(channel);
    *error = "the channel calculation could not be set up" + (why.empty() ? std::string() : ": " + Narrow(why));
  }
  return hr;
}

// Runs `work` on a thread of its own, or here when no thread can be started; Join (or the end of
// the object) waits for it.
class Beside {
 public:
  explicit Beside(const std::function<void()>& work) {
    try {
      thread_ = std::thread(work);
    } catch (const std::system_error&) {
      work();
    }
  }
  ~Beside() { Join(); }
  Beside(const Beside&) = delete;
  Beside& operator=(const Beside&) = delete;
  void Join() {
    if (thread_.joinable()) thread_.join();
  }

 private:
  std::thread thread_;
};

// Runs the writing of an output on its thread: an exception (running out of memory, say) is the
// output's failure, as it would be the job's without the thread.
void Guarded(std::string* error, const std::filesystem::path& path, const std::function<void()>& write) {
  try {
    write();
  } catch (const std::bad_alloc&) {
    *error = "cannot write " + path.string() + ": out of memory";
  } catch (const std::exception& e) {
    *error = "cannot write " + path.string() + ": " + e.what();
  }
}

// The job's failure with `message`, naming the file the user knows instead of its temporary.
bool Fail(std::string* error, std::string message, const std::filesystem::path& temporary,
          const std::filesystem::path& final) {
  for (size_t at; (at = message.find(temporary.string())) != std::string::npos;)
    message.replace(at, temporary.string().size(), final.string());
  *error = std::move(message);
  return false;
}

// What the module reported while the job had it work, read back afterwards: the job runs with
// nobody to see a box or press Cancel. A progress indicator that was cancelled means that the
// work stopped short, and an error box (the stop icon) that it failed part way (memory ran out,
// say); either way what it made is incomplete, and the job fails with it rather than write it.
// Warnings and notes (calculations turned off as the pressure type changes) leave the results
// whole and are only shown (--verbose).
class ModuleReports {
 public:
  explicit ModuleReports(Host& host)
      : host_(host), progress_(host.progress().Records().size()), boxes_(host.app().MessageBoxes().size()) {}
  // Empty when nothing stopped the work since the object was made; else what did.
  std::string Failure() const {
    const auto records = host_.progress().Records();
    for (size_t i = progress_; i < records.size(); ++i)
      if (records[i].cancelled) return "\"" + Narrow(records[i].caption) + "\" was cancelled";
    const auto boxes = host_.app().MessageBoxes();
    for (size_t i = boxes_; i < boxes.size(); ++i)
      if ((boxes[i].style & MB_ICONMASK) == MB_ICONHAND) return "the module reported: " + Narrow(boxes[i].text);
    return "";
  }

 private:
  Host& host_;
  size_t progress_, boxes_;
};

// The first output range of every calculation: wide enough for any measurement, so that none
// is clamped before the automatic range is known.
constexpr double kFirstRange = 1.0e5;

}  // namespace

std::vector<MeasurementChoice> MeasurementsFor(PressureType pressure) {
  if (pressure == PressureType::Arterial)
    return {{4, L"Heart Rate"}, {0, L"Systolic Pressure"}, {1, L"Diastolic Pressure"}, {2, L"Mean Pressure"},
            {3, L"Pulse Pressure"}};
  return {{4, L"Heart Rate"}, {0, L"Max Pressure"}, {5, L"Max dP/dt"}, {7, L"EDP"}, {11, L"Tau"}};
}

bool FinishInterruptedCommit(const std::filesystem::path& folder, std::string* error) {
  return OutputFolder::FinishInterrupted(folder, {"comments.csv", "channels.csv", "document.qmd"}, error,
                                         &IsViewOutputName);
}

bool Run(Host& host, const Options& o, Result* result, std::string* errorOut) {
  Result local;
  Result& r = result ? *result : local;
  std::string scratch;
  std::string& error = errorOut ? *errorOut : scratch;
  error.clear();
  r = Result{};

  // The output folder first: a job that cannot write its results, or whose folder another job
  // is writing, does not run. The outputs go to temporary files there and replace the previous
  // run's as a set once every one is complete.
  // The document is renamed into place last.
  std::vector<std::string> outputs = {"comments.csv", "channels.csv"};
  const std::vector<std::string> viewOutputs = ViewOutputNames(o.views, o.group);
  outputs.insert(outputs.end(), viewOutputs.begin(), viewOutputs.end());
  outputs.push_back("document.qmd");
  OutputFolder folder;
  if (!folder.Open(o.output, outputs, &error, &IsViewOutputName)) return false;

  ProgressBar bar(o.progressBar ? stderr : nullptr);
  auto t0 = Clock::now();
  Ref<RecordingDocument> rec;
  // Online, the analysis is made while the data come: what the module reports meanwhile counts.
  const ModuleReports onlineReports(host);
  const bool online = o.online && o.input.empty();
  if (online) {
    bar.Stage("sampling", 0.0, 0.55);
    OnlineWatch watch(host);
    rec = SampleRecording(host, o, bar, &error,
                          [&](RecordingDocument& opened) { return watch.Prepare(opened, o, &r, &error); });
    if (rec && !onlineReports.Failure().empty()) {
      error = "online analysis: " + onlineReports.Failure();
      return false;
    }
  } else if (o.input.empty()) {
    bar.Stage("sampling", 0.0, 0.25);
    rec = SampleRecording(host, o, bar, &error);
  } else {
    bar.Stage("importing", 0.0, 0.25);
    rec = ImportRecording(host, o, &error);
  }
  if (!rec) return false;
  r.acquireSeconds = Since(t0);
  r.title = rec->title();
  r.records = rec->record_count();
  for (LONG k = 0; k < rec->record_count(); ++k) r.samples += rec->RecordLength(k);
  double interval = 0;
  if (rec->record_count() > 0 && SUCCEEDED(rec->GetSampleInterval(0, &interval)) && interval > 0)
    r.sampleRate = 1.0 / interval;

  // The module document of the recording.
  auto documents = host.workspace().Documents();
  if (documents.empty() || documents.back().host_object.get() != rec.get() || !documents.back().document) {
    error = "the module made no document for the recording (no document class registered)";
    return false;
  }
  // Online, the Settings dialog has set the pressure type before the run.
  if (!online) r.pressure = o.pressure.value_or(PressureType::Ventricular);
  r.sourceChannel = 0;
  if (rec->channel_count() < 1) {
    error = "the recording has no channel to analyse";
    return false;
  }
  // The recorded samples, most of the document, are complete: they go into the document's file
  // on a thread of their own while the analysis and the calculations run. The thread reads only
  // the sample vectors taken here (shared with the recording, which never changes a vector it
  // has handed out). The analysis' comments follow on the same thread while the calculations
  // run (a change of the comments in between stops them first, and the save writes them again);
  // the rest of the document is written after the calculations.
  const auto documentTmp = folder.Temporary("document.qmd");
  docfile::NewFileSave save(*rec, documentTmp.string());
  const std::thread::id jobThread = std::this_thread::get_id();
  Beside document([&] {
    if (save.WriteSamples()) OutputFolder::SyncAhead(documentTmp);
    // WriteComments waits for the comments the job hands over after the analysis: when no
    // thread could be started this runs on the job's own thread, and Finish writes them instead.
    if (std::this_thread::get_id() != jobThread && save.WriteComments()) OutputFolder::SyncAhead(documentTmp);
    folder.PrepareCommit();
  });
  // A job that ends before the comments are handed over lets the thread go before it is joined.
  struct LetGo {
    docfile::NewFileSave& save;
    ~LetGo() { save.DropComments(); }
  } letGo{save};
  // Analyze, as the menu command does it: the Settings dialog's OK has analysed with the options
  // already, so the job analyses only when it had no options to give.
  bar.Stage("analysing", 0.25, 0.55);
  auto t1 = Clock::now();
  const ModuleReports reports(host);
  // Online, the run has been analysed as it came.
  bool analysed = online;
  if (!online) {
    ProgressFeed feed(host, o.progressBar ? &bar : nullptr, rec->record_count());
    if (!ApplyAnalysisOptions(host, o, &r, &error, &analysed)) return false;
  }
  // The document must hold the calculated channels too.
  if (static_cast<size_t>(rec->channel_count()) + MeasurementsFor(r.pressure).size() >
      static_cast<size_t>(docfile::kMaxChannels)) {
    error = "the recording has " + std::to_string(rec->channel_count()) + " channels; with the " +
            std::to_string(MeasurementsFor(r.pressure).size()) + " calculated ones a document holds at most " +
            std::to_string(docfile::kMaxChannels);
    return false;
  }

  if (!analysed) {
    ProgressFeed feed(host, o.progressBar ? &bar : nullptr, rec->record_count());
    std::wstring why;
    HRESULT hr = host.SendNamedMessage(L"BP_Analyze", nullptr, &why);
    if (hr != S_OK) {
      error = "BP_Analyze: " + (why.empty() ? std::string("no handler took the message") : Narrow(why));
      return false;
    }
  }
  if (std::string why = reports.Failure(); !why.empty()) {
    error = "analysis: " + why;
    return false;
  }
  r.analyseSeconds = Since(t1);
  save.TakeComments(*rec);

  // One calculated channel per measurement.
  bar.Stage("calculating", 0.55, 0.85);
  auto t2 = Clock::now();
  const auto choices = MeasurementsFor(r.pressure);
  {
    // The calculations are set up under one hold: each channel is computed once, after the
    // last set-up, and the module's analysis serves all of them from its caches.
    chancalc::ChannelCalculations::Hold hold(rec->calculations());
    for (size_t i = 0; i < choices.size(); ++i) {
      Measurement m;
      m.type = choices[i].type;
      m.channel = rec->AddChannel(ChannelSpec{});
      if (FAILED(SetCalculation(host, *rec, m.channel, m.type, -kFirstRange, kFirstRange, &error))) return false;
      // The automatic output range: the values' own range, which the channel's scaling (its
      // display range) then spans; the values themselves are kept whatever the range.
      double a, b;
      if (rec->calculations().ValueRange(m.channel, &a, &b) == S_OK) {
        double pad = (b - a) * 0.05;
        if (!(pad > 0)) pad = std::max(std::fabs(a) * 0.05, 1.0);
        if (FAILED(SetCalculation(host, *rec, m.channel, m.type, a - pad, b + pad, &error))) return false;
      }
      if (!o.channelCalc.empty() && !EditCalculation(host, *rec, m.channel, o.channelCalc, &r, &error)) return false;
      r.measurements.push_back(std::move(m));
      bar.Set(static_cast<double>(i + 1) / static_cast<double>(choices.size()) * 0.5);
    }
  }
  for (size_t i = 0; i < r.measurements.size(); ++i) {
    Measurement& m = r.measurements[i];
    m.name = rec->channel(m.channel).title;
    m.unit = rec->channel(m.channel).unit;
    if (m.name.empty()) m.name = choices[i].name;
  }
  if (std::string why = reports.Failure(); !why.empty()) {
    error = "channel calculations: " + why;
    return false;
  }
  bar.Set(1.0);
  r.calculateSeconds = Since(t2);

  // The analysis and the calculations have freed much that the allocator keeps for reuse: give
  // it back before the cycle rows and the outputs' buffers are taken (large blocks the allocator
  // maps afresh), so that they do not add to the peak.
#if defined(__GLIBC__)
  malloc_trim(0);
#endif

  // The outputs.
  bar.Stage("writing", 0.85, 1.0);
  auto t3 = Clock::now();
  const auto commentsTmp = folder.Temporary("comments.csv"), channelsTmp = folder.Temporary("channels.csv");
  const DWORD cycleOwner = host.framework().MakeId(kModuleDocument, kCycleCommentSubId);
  // The three outputs are independent reads of the finished analysis: the two tables are written
  // on threads of their own while the rest of the document is saved here. Nothing changes the
  // recording meanwhile. The comments thread first collects the cycle rows (CollectCycles: one
  // per cycle comment of the analysis, the module's owner id, with each measurement's value; the
  // rows read the comments' texts where the recording keeps them), which only it looks at until
  // it is joined; the channels thread looks at the calculated channels' values taken from the
  // recording before the threads start (ChannelColumns) and at the measurements' names. Until
  // both threads are joined only the channels thread moves the bar.
  ChannelColumns columns(*rec, r);
  struct Output {
    bool ok = false;
    std::string error;
  };
  Output commentsOut, channelsOut;
  {
    Beside comments([&] {
      Guarded(&commentsOut.error, commentsTmp, [&] {
        CollectCycles(*rec, cycleOwner, &r);
        commentsOut.ok = WriteCommentsCsv(r, commentsTmp, &commentsOut.error);
        if (commentsOut.ok) OutputFolder::SyncAhead(commentsTmp);
      });
    });
    Beside channels([&] {
      Guarded(&channelsOut.error, channelsTmp, [&] {
        channelsOut.ok = WriteChannelsCsv(columns, r, channelsTmp, o.channelsCsv, [&](double f) { bar.Set(0.8 * f); },
                                          &channelsOut.error);
        if (channelsOut.ok) OutputFolder::SyncAhead(channelsTmp);
      });
    });
    docfile::Error saveError;
    document.Join();
    const bool saved = save.Finish(*rec, &saveError);
    if (saved) OutputFolder::SyncAhead(documentTmp);
    comments.Join();
    channels.Join();
    // The first output that failed, in the order of the files, is the one reported.
    if (!commentsOut.ok) return Fail(&error, commentsOut.error, commentsTmp, folder.Final("comments.csv"));
    if (!channelsOut.ok) return Fail(&error, channelsOut.error, channelsTmp, folder.Final("channels.csv"));
    if (!saved)
      return Fail(&error, "save " + folder.Final("document.qmd").string() + ": " + saveError.message, documentTmp,
                  folder.Final("document.qmd"));
  }
  bar.Set(1.0);
  r.writeSeconds = Since(t3);
  // The views on the analysed document, after its save (they do not change what is saved).
  auto t4 = Clock::now();
  if (!viewOutputs.empty()) bar.Stage("views", 1.0, 1.0);
  if (!WriteViewOutputs(host, *rec, o.views, o.group, [&](const std::string& name) { return folder.Temporary(name); },
                        o.dataWindow, &error, &r.viewTimes)) {
    // The writers name the file they were given: the message names the output instead.
    for (const std::string& name : viewOutputs)
      if (!folder.Temporary(name).empty()) Fail(&error, error, folder.Temporary(name), folder.Final(name));
    return false;
  }
  if (std::string why = reports.Failure(); !why.empty()) {
    error = "views: " + why;
    return false;
  }
  r.viewSeconds = Since(t4);
  auto t5 = Clock::now();
  if (!folder.Commit(&error)) return false;
  for (const std::string& name : viewOutputs) r.viewOutputs.push_back(folder.Final(name));
  r.commentsCsv = folder.Final("comments.csv");
  r.channelsCsv = folder.Final("channels.csv");
  r.document = folder.Final("document.qmd");
  r.writeSeconds += Since(t5);
  bar.Finish();
  return true;
}

}  // namespace quellmar::mainjob
