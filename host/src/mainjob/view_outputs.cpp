#include "mainjob/view_outputs.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <iterator>
#include <system_error>

#include <pl/automation.h>

#include "host.h"
#include "mainjob/output_folder.h"
#include "recording/recording_document.h"
#include "viewframes.h"

namespace quellmar::mainjob {

namespace {

namespace fs = std::filesystem;

struct ViewKind {
  JobView view;
  const char* word;        // in --views and in the file names
  const wchar_t* cls;      // the module's view class
  const char* title;       // in messages
  bool svg;                // copies itself as a picture (the Table view copies text)
};
constexpr ViewKind kKinds[] = {
    {JobView::kData, "data", nullptr, "data window", false},
    {JobView::kAnalysis, "analysis", L"Pressora Analysis View", "Analysis view", true},
    {JobView::kClassifier, "classifier", L"Pressora Classifier View", "Classifier view", true},
    {JobView::kTable, "table", L"Pressora Table View", "Table view", false},
};

// The Table view's files besides its pictures.
constexpr const char* kTableFiles[] = {"table.txt", "table.csv", "tabulon.csv"};

const ViewKind& KindOf(JobView view) {
  for (const ViewKind& k : kKinds)
    if (k.view == view) return k;
  return kKinds[0];
}

using Clock = std::chrono::steady_clock;

// Seconds since `t`, and `t` set to now.
double Lap(Clock::time_point& t) {
  const Clock::time_point now = Clock::now();
  const double s = std::chrono::duration<double>(now - t).count();
  t = now;
  return s;
}

std::string GroupStem(long group) { return "analysis-group-" + std::to_string(group); }

// The views of the list in the order they are written.
std::vector<JobView> Ordered(const std::vector<JobView>& views) {
  std::vector<JobView> out;
  for (const ViewKind& k : kKinds)
    if (std::find(views.begin(), views.end(), k.view) != views.end()) out.push_back(k.view);
  return out;
}

// An open view of the job; closed when it goes.
class OpenJobView {
 public:
  OpenJobView(Host& host) : host_(host) {}
  ~OpenJobView() { Close(); }
  OpenJobView(const OpenJobView&) = delete;
  OpenJobView& operator=(const OpenJobView&) = delete;

  bool Open(const ViewKind& kind, RecordingDocument& recording, std::string* error) {
    LONG id = 0;
    for (auto& c : host_.framework().Classes())
      if (c.object.As<IDocViewClass>() && c.name == kind.cls) id = c.id;
    if (!id) {
      *error = std::string("the module has no ") + kind.title;
      return false;
    }
    IUnknown* document = static_cast<IKymarDocument*>(&recording);
    if (FAILED(host_.workspace().OpenViewOf(id, document))) {
      *error = std::string("the ") + kind.title + " did not open";
      return false;
    }
    auto views = host_.workspace().Views();
    if (views.empty() || !views.back().frame || !views.back().frame->view_window()) {
      if (!views.empty()) view_ = views.back().view.get();
      *error = std::string("the ") + kind.title + " has no window";
      return false;
    }
    view_ = views.back().view.get();
    frame_ = views.back().frame;
    pl::automation::RunUntilIdle();
    return true;
  }
  void Close() {
    frame_.Reset();
    if (view_) host_.workspace().CloseView(view_);
    view_ = nullptr;
  }
  IDocView2* view() const { return view_; }
  const ViewFrame& frame() const { return *frame_; }

 private:
  Host& host_;
  IDocView2* view_ = nullptr;  // held by the workspace while open
  Ref<ViewFrame> frame_;
};

// A folder of the job's own in the output folder, named as its temporary files are, for writers
// that make a temporary file of their own beside the file they write (the Table view's export
// makes "~exp....tmp" and "~csv....tmp"): a job killed while they write leaves that file in this
// folder, which the next job's clean-up removes, not among the outputs. Removed when it goes.
class ScratchFolder {
 public:
  explicit ScratchFolder(const fs::path& folder) {
    std::string name = (folder / (std::string(OutputFolder::kTemporaryPrefix) + "XXXXXX")).string();
    if (::mkdtemp(name.data())) path_ = name;
  }
  ~ScratchFolder() {
    std::error_code ec;
    if (!path_.empty()) fs::remove_all(path_, ec);
  }
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Moves a file written in the scratch folder to the output's temporary file.
bool MoveInto(const fs::path& from, const fs::path& to, std::string* why) {
  std::error_code ec;
  fs::rename(from, to, ec);
  if (ec) *why = "cannot move " + from.string() + " to " + to.string() + ": " + ec.message();
  return !ec;
}

// The view's picture and copy as `stem`.png and `stem`.svg, and its printout into the report.
bool WriteView(Host& host, OpenJobView& open, const ViewKind& kind, const std::string& stem,
               const std::function<fs::path(const std::string&)>& temporary, bool report, std::string* error,
               ViewTimes& times) {
  Clock::time_point t = Clock::now();
  const std::string what = std::string("the ") + kind.title + (stem == kind.word ? "" : " (" + stem + ")");
  std::wstring why;
  if (!CaptureViewPng(open.frame(), temporary(stem + ".png").wstring(), &why)) {
    *error = what + ": no picture: " + Narrow(why);
    return false;
  }
  std::string reason;
  if (kind.svg && !CopyViewToSvg(host.framework(), open.view(), temporary(stem + ".svg").wstring(), &reason)) {
    *error = what + ": no SVG: " + reason;
    return false;
  }
  times.picture += Lap(t);
  if (report) {
    const int before = host.print_service().ReportPages();
    SendViewMessage(host.framework(), open.view(), ZEL_FRAMEWORK_MSG_PRINT);
    if (host.print_service().ReportPages() == before) {
      *error = what + " printed nothing";
      return false;
    }
    times.printout += Lap(t);
  }
  return true;
}

}  // namespace

const char* ViewWord(JobView view) { return KindOf(view).word; }

bool ParseViewList(const std::string& text, std::vector<JobView>* views, std::string* error) {
  views->clear();
  if (text == "none") return true;
  size_t start = 0;
  for (;;) {
    const size_t comma = text.find(',', start);
    const std::string word = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
    const ViewKind* found = nullptr;
    for (const ViewKind& k : kKinds)
      if (word == k.word) found = &k;
    if (!found) {
      std::string names;
      for (const ViewKind& k : kKinds) names += std::string(names.empty() ? "" : ", ") + k.word;
      *error = "unknown view \"" + word + "\" (none, or a list of " + names + ")";
      views->clear();
      return false;
    }
    if (std::find(views->begin(), views->end(), found->view) != views->end()) {
      *error = "the view " + word + " is listed twice";
      views->clear();
      return false;
    }
    views->push_back(found->view);
    if (comma == std::string::npos) return true;
    start = comma + 1;
  }
}

std::vector<std::string> ViewOutputNames(const std::vector<JobView>& views, long group) {
  std::vector<std::string> names;
  bool printed = false;
  for (JobView v : Ordered(views)) {
    if (v == JobView::kData) {
      names.push_back("data.png");
      continue;
    }
    printed = true;
    const std::string word = KindOf(v).word;
    names.push_back(word + ".png");
    if (KindOf(v).svg) names.push_back(word + ".svg");
    if (v == JobView::kAnalysis && group >= 0) {
      names.push_back(GroupStem(group) + ".png");
      names.push_back(GroupStem(group) + ".svg");
    }
    if (v == JobView::kTable) names.insert(names.end(), std::begin(kTableFiles), std::end(kTableFiles));
  }
  if (printed) names.push_back("report.pdf");
  return names;
}

bool IsViewOutputName(const std::string& name) {
  if (name == "report.pdf") return true;
  for (const char* file : kTableFiles)
    if (name == file) return true;
  for (const char* ext : {".png", ".svg"}) {
    if (name.size() <= 4 || name.compare(name.size() - 4, 4, ext) != 0) continue;
    const std::string stem = name.substr(0, name.size() - 4);
    for (const ViewKind& k : kKinds)
      if (stem == k.word && (k.svg || std::string(ext) == ".png")) return true;
    static constexpr char kGroup[] = "analysis-group-";
    if (stem.rfind(kGroup, 0) == 0) {
      const std::string digits = stem.substr(sizeof kGroup - 1);
      if (!digits.empty() && digits.size() <= 10 && digits.find_first_not_of("0123456789") == std::string::npos)
        return true;
    }
  }
  return false;
}

bool WriteViewOutputs(Host& host, RecordingDocument& recording, const std::vector<JobView>& views, long group,
                      const std::function<fs::path(const std::string&)>& temporary, const DataWindowWriter& dataWindow,
                      std::string* error, std::vector<ViewTimes>* times) {
  std::vector<ViewTimes> scratchTimes;
  std::vector<ViewTimes>& spent = times ? *times : scratchTimes;
  spent.clear();
  std::vector<JobView> ordered = Ordered(views);
  if (!ordered.empty() && ordered.front() == JobView::kData) {
    if (!dataWindow) {
      *error = "the data window: this program cannot draw it";
      return false;
    }
    Clock::time_point t = Clock::now();
    if (!dataWindow(host, recording, temporary("data.png"), error)) return false;
    spent.push_back({JobView::kData});
    spent.back().picture = Lap(t);
    ordered.erase(ordered.begin());
  }
  if (ordered.empty()) return true;
  print::PrintService& printer = host.print_service();
  std::wstring why;
  if (!printer.BeginReport(temporary("report.pdf").wstring(), &why)) {
    *error = "report.pdf: " + Narrow(why);
    return false;
  }
  // The views open in top-level frames of their own: a frame in the main window's workspace is
  // cut by the main window's edge and status line when the frame is larger than the workspace
  // (at 192 DPI), and the pictures are of the whole view.
  struct FrameArea {
    Workspace& workspace;
    HWND area;
    ~FrameArea() { workspace.SetFrameArea(area); }
  } restore{host.workspace(), host.workspace().frame_area()};
  host.workspace().SetFrameArea(nullptr);
  bool ok = true;
  for (JobView v : ordered) {
    const ViewKind& kind = KindOf(v);
    spent.push_back({v});
    ViewTimes& time = spent.back();
    Clock::time_point t = Clock::now();
    OpenJobView open(host);
    ok = open.Open(kind, recording, error);
    time.open += Lap(t);
    if (!ok) break;
    if (v == JobView::kTable) {
      // The table as a user exports it: tab-separated text, CSV (by the file's extension), and
      // the worksheet after "Add to Tabulon".
      std::string reason = "cannot make a folder in " + temporary("table.txt").parent_path().string();
      HWND window = open.frame().view_window();
      const ScratchFolder scratch(temporary("table.txt").parent_path());
      const fs::path& in = scratch.path();
      ok = !in.empty() && ExportTableView(window, (in / "table.txt").wstring(), &reason) &&
           ExportTableView(window, (in / "table.csv").wstring(), &reason) &&
           CopyTableViewToTabulon(host, window, (in / "tabulon.csv").wstring(), &reason);
      for (const char* name : kTableFiles)
        ok = ok && MoveInto(in / name, temporary(name), &reason);
      if (!ok) {
        *error = std::string("the ") + kind.title + ": " + reason;
        break;
      }
      time.exports += Lap(t);
    }
    if (v == JobView::kAnalysis) {
      // The first cycle group, as Home shows it.
      SetFocus(open.frame().view_window());
      pl::automation::KeyPress(VK_HOME);
      pl::automation::RunUntilIdle();
      time.open += Lap(t);
    }
    ok = WriteView(host, open, kind, kind.word, temporary, true, error, time);
    if (ok && v == JobView::kAnalysis && group >= 0) {
      std::string reason;
      t = Clock::now();
      ok = ChooseViewGroup(open.frame().view_window(), group, &reason);
      time.open += Lap(t);
      if (!ok) *error = std::string("the ") + kind.title + ": " + reason;
      else ok = WriteView(host, open, kind, GroupStem(group), temporary, true, error, time);
    }
    if (!ok) break;
  }
  Clock::time_point t = Clock::now();
  const bool ended = printer.EndReport(ok, &why);
  if (!spent.empty()) spent.back().printout += Lap(t);
  if (!ended && ok) {
    *error = "report.pdf: " + Narrow(why);
    ok = false;
  }
  return ok;
}

}  // namespace quellmar::mainjob
