#include "gui/gui.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <system_error>
#include <vector>

#include <pl/automation_gdi.h>
#include <pl/capture.h>
#include <pl/commdlg.h>
#include <pl/display.h>
#include <pl/gdiprint.h>
#include <pl/menu.h>
#include <pl/svg_loading.h>

#include "datawindow/data_window_output.h"
#include "device/waveform.h"
#include "docfile/docfile.h"
#include "host.h"
#include "message_boxes.h"
#include "recording/recording_document.h"
#include "report.h"
#include "viewframes.h"

namespace quellmar::gui {
namespace {

// The File menu's items of a session on the screen (the host's own are below 0x0200).
constexpr UINT kItemOpen = 0x0130;
constexpr UINT kItemSave = 0x0131;
constexpr UINT kItemSaveAs = 0x0132;
constexpr UINT kItemStartSampling = 0x0133;
constexpr UINT kItemStopSampling = 0x0134;
// The main window's timer that shows the samples as they come (the data window opened once there
// are some, then drawn again with the latest at its right edge).
constexpr UINT_PTR kFollowTimer = 0x5101;
constexpr UINT kFollowPeriodMs = 200;

class Session {
 public:
  explicit Session(Host& host) : host_(host) {}

  // Puts the session's items in the File menu and takes over the main window's messages.
  void Attach() {
    HWND main = host_.main_window();
    current_ = this;
    previous_ = reinterpret_cast<WNDPROC>(SetWindowLongPtrW(main, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Proc)));
    AddFileItems();
  }

  // Gives back what the session holds (before the host shuts down and audits).
  void Detach() {
    CloseDataFrame();
    sampling_ = nullptr;
    if (previous_ && IsWindow(host_.main_window()))
      SetWindowLongPtrW(host_.main_window(), GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(previous_));
    previous_ = nullptr;
    current_ = nullptr;
  }

  // Opens a recording (WFDB, CSV) or a saved document, with its data window in a frame.
  bool Open(const std::string& path, const std::vector<std::wstring>& signals) {
    if (!RunOpen(host_, path, signals)) return false;
    path_ = IsSaved(path) ? path : std::string();
    name_ = std::filesystem::path(path).filename().string();
    changed_ = false;
    OpenDataFrame();
    UpdateTitle();
    return true;
  }

  bool StartSampling() {
    SamplingControl& control = host_.sampling();
    device::Sampler& sampler = control.sampler();
    if (sampler.IsSampling()) return false;
    device::SamplingMode mode;
    mode.pacing = device::Pacing::RealTime;
    mode.recordLength = 0;
    mode.recordCount = 0;
    mode.timerPeriodMs = 50;
    if (!sampler.SetMode(mode)) return false;
    if (!sampling_) {
      sampling_ = host_.workspace().MakeRecording();
      std::wstring error;
      if (FAILED(host_.workspace().OpenRecording(L"", sampling_, nullptr, &error))) {
        Tell(L"The new document cannot be opened: " + error);
        sampling_ = nullptr;
        return false;
      }
      // The device's channels are the document's before the run (the run samples into the
      // channels of the same title and unit), with the converter's input range: the online
      // analysis finds its pressure channel and full scale when sampling begins.
      AddDeviceChannels(*sampling_, sampler);
      name_ = "Sampled";
      path_.clear();
      UpdateTitle();
    }
    IUnknown* target = static_cast<IKymarSamplingTarget*>(sampling_.get());
    if (FAILED(control.SetTarget(0, target))) return false;
    std::wstring why;
    if (const HRESULT hr = quellmar::StartSampling(control, target, &why); hr != S_OK) {
      if (hr != KYMAR_E_SAMPLING_REFUSED) Tell(why.empty() ? L"Sampling did not start." : why);
      return false;
    }
    changed_ = true;
    SetTimer(host_.main_window(), kFollowTimer, kFollowPeriodMs, nullptr);
    return true;
  }

  // While sampling: the data window shows the samples that came, the latest at its right edge.
  void FollowSampling() {
    if (!sampling_) return;
    if (!data_) {
      const RecordingDocument::Record* first = sampling_->RecordAt(0);
      if (first && first->Length() > 0) OpenDataFrame();
      return;
    }
    data_->ShowLatest();
  }

  // Stops sampling; with `show` what was sampled opens in a data window.
  void StopSampling(bool show = false) {
    SamplingControl& control = host_.sampling();
    if (!control.sampler().IsSampling()) return;
    KillTimer(host_.main_window(), kFollowTimer);
    control.sampler().Stop();
    if (sampling_) control.ReleaseTarget(0, static_cast<IKymarSamplingTarget*>(sampling_.get()));
    host_.app().Print("sampled: " + std::to_string(control.sampler().run_samples()) + " samples per channel");
    // What was sampled shows in a data window of its own.
    if (show && sampling_ && !data_) OpenDataFrame();
    if (data_) data_->ShowLatest();
  }

  // Asks to save a changed document; false when the user cancels (the program goes on).
  bool MayClose() {
    RecordingDocument* doc = Current();
    if (!doc) return true;
    if (!changed_ && doc->StreamsDirty() != S_OK) return true;
    const std::wstring text = L"Save the changes to " + Widen(name_.empty() ? std::string("the document") : name_) + L"?";
    const int answer = MessageBoxW(host_.main_window(), text.c_str(), L"Quellmar", MB_YESNOCANCEL | MB_ICONQUESTION);
    if (answer == IDCANCEL) return false;
    if (answer == IDYES) return Save(path_.empty());
    return true;
  }

  void Finish() { StopSampling(); }

 private:
  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    Session* s = current_;
    if (!s) return DefWindowProcW(hwnd, msg, wp, lp);
    switch (msg) {
      case WM_CLOSE:
        if (!s->MayClose()) return 0;
        s->StopSampling();
        break;
      case WM_TIMER:
        if (wp != kFollowTimer) break;
        s->FollowSampling();
        return 0;
      case WM_INITMENUPOPUP: {
        const LRESULT r = CallWindowProcW(s->previous_, hwnd, msg, wp, lp);
        s->UpdateItems(reinterpret_cast<HMENU>(wp));
        return r;
      }
      case WM_COMMAND: {
        if (lp == 0 && s->Command(LOWORD(wp))) return 0;
        if (lp == 0 && LOWORD(wp) == MainWindow::kItemPrint) return s->Print(hwnd, msg, wp, lp);
        if (lp != 0 || LOWORD(wp) < MainWindow::kFirstCommandItem) break;
        // A command of the module: the document changed when what it keeps did (a dialog
        // cancelled changes nothing), and the view it opens takes the keyboard as a frame that
        // comes to the front does.
        const DocumentState state = s->State();
        HWND before = s->host_.main_frame().ActiveFrame();
        const LRESULT r = CallWindowProcW(s->previous_, hwnd, msg, wp, lp);
        if (s->State() != state) s->changed_ = true;
        // What the command changed (the analysis's comments) shows in the data window.
        if (s->data_) s->data_->Refresh();
        HWND after = s->host_.main_frame().ActiveFrame();
        if (after && after != before) {
          HWND client = GetWindow(after, GW_CHILD);
          if (HWND view = client ? GetWindow(client, GW_CHILD) : nullptr) SetFocus(view);
        }
        return r;
      }
      default:
        break;
    }
    return CallWindowProcW(s->previous_, hwnd, msg, wp, lp);
  }

  // What a saved document keeps of the current one, as far as the module's commands change it:
  // its comments, channels and records, and the bytes of the module's streams.
  struct DocumentState {
    bool open = false;
    uint64_t comment_changes = 0;
    LONG channels = 0, records = 0;
    std::vector<std::vector<uint8_t>> streams;
    bool operator==(const DocumentState&) const = default;
  };
  DocumentState State() {
    DocumentState s;
    RecordingDocument* doc = Current();
    if (!doc) return s;
    s.open = true;
    s.comment_changes = doc->comment_changes();
    s.channels = doc->channel_count();
    s.records = doc->record_count();
    s.streams = doc->StreamBytes();
    return s;
  }

  bool Command(UINT id) {
    switch (id) {
      case kItemOpen: {
        if (host_.sampling().sampler().IsSampling()) return true;
        std::wstring path;
        if (!Pick(false, &path) || !MayClose()) return true;
        CloseCurrent();
        if (!Open(Narrow(path), {})) Tell(L"The file " + path + L" cannot be opened.");
        return true;
      }
      case kItemSave:
        Save(path_.empty());
        return true;
      case kItemSaveAs:
        Save(true);
        return true;
      case kItemStartSampling:
        if (!host_.sampling().sampler().IsSampling() && (sampling_ || !Current() || (MayClose() && (CloseCurrent(), true))))
          StartSampling();
        return true;
      case kItemStopSampling:
        StopSampling(true);
        return true;
      default:
        return false;
    }
  }

  // File > Print: the user picks the PDF file the printout goes to (the printer writes it under
  // the printout's name, then it is moved there); cancelling prints nothing.
  LRESULT Print(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
    const std::string stem = std::filesystem::path(name_.empty() ? std::string("Printout") : name_).stem().string();
    std::wstring picked;
    if (!PickFile(true, L"PDF files (*.pdf)\0*.pdf\0", L"pdf", Widen(stem + ".pdf"), &picked, L"Print to PDF File"))
      return 0;
    if (pl::automation::PendingPrintDialogAnswers() == 0) {
      pl::automation::PrintDialogAnswer a;
      a.ok = true;
      pl::automation::PushPrintDialogAnswer(a);
    }
    pl::automation::TakePrintedFiles();
    const LRESULT r = CallWindowProcW(previous_, hwnd, msg, wp, lp);
    const std::vector<std::wstring> printed = pl::automation::TakePrintedFiles();
    if (printed.empty()) return r;
    const std::filesystem::path from(printed.back()), to(picked);
    std::error_code ec;
    if (!std::filesystem::equivalent(from, to, ec)) {
      std::filesystem::rename(from, to, ec);
      if (ec) {
        // Another file system: copied, then the printer's file removed.
        ec.clear();
        std::filesystem::copy_file(from, to, std::filesystem::copy_options::overwrite_existing, ec);
        if (!ec) std::filesystem::remove(from, ec);
        else Tell(L"The printout cannot be written to " + picked + L": " + Widen(ec.message()));
      }
    }
    if (!ec) host_.app().Print("printed to: " + to.string());
    return r;
  }

  void AddFileItems() {
    HMENU file = GetSubMenu(GetMenu(host_.main_window()), 0);
    if (!file) return;
    InsertMenuW(file, 0, MF_BYPOSITION | MF_STRING, kItemOpen, L"&Open...");
    InsertMenuW(file, 1, MF_BYPOSITION | MF_STRING, kItemSave, L"&Save");
    InsertMenuW(file, 2, MF_BYPOSITION | MF_STRING, kItemSaveAs, L"Save &As...");
    InsertMenuW(file, 3, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
    InsertMenuW(file, 4, MF_BYPOSITION | MF_STRING, kItemStartSampling, L"Start Sa&mpling");
    InsertMenuW(file, 5, MF_BYPOSITION | MF_STRING, kItemStopSampling, L"S&top Sampling");
    InsertMenuW(file, 6, MF_BYPOSITION | MF_SEPARATOR, 0, nullptr);
  }

  void UpdateItems(HMENU popup) {
    const bool sampling = host_.sampling().sampler().IsSampling();
    auto set = [&](UINT id, bool on) { EnableMenuItem(popup, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED)); };
    set(kItemOpen, !sampling);
    set(kItemSave, Current() != nullptr && !sampling);
    set(kItemSaveAs, Current() != nullptr && !sampling);
    set(kItemStartSampling, !sampling && (sampling_ || !Current()));
    set(kItemStopSampling, sampling);
  }

  RecordingDocument* Current() {
    auto documents = host_.workspace().Documents();
    return documents.empty() ? nullptr : documents.back().host_object.get();
  }

  static bool IsSaved(const std::string& path) {
    std::string ext = std::filesystem::path(path).extension().string();
    for (char& c : ext) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
    return ext == ".qmd";
  }

  bool Pick(bool save, std::wstring* path) {
    if (save)
      return PickFile(true, L"Documents (*.qmd)\0*.qmd\0", L"qmd",
                      Widen(std::filesystem::path(name_).stem().string() + ".qmd"), path);
    return PickFile(false, L"Recordings and documents\0*.hea;*.csv;*.qmd\0All files\0*\0", nullptr, L"", path);
  }

  // The file picker: `initial` is the name offered (a save).
  bool PickFile(bool save, const wchar_t* filter, const wchar_t* defExt, const std::wstring& initial, std::wstring* path,
                const wchar_t* title = nullptr) {
    wchar_t buf[4096] = {};
    if (initial.size() < 4096) std::copy(initial.begin(), initial.end(), buf);
    OPENFILENAMEW o{};
    o.lStructSize = sizeof o;
    o.hwndOwner = host_.main_window();
    o.lpstrFilter = filter;
    o.lpstrFile = buf;
    o.nMaxFile = 4096;
    o.lpstrDefExt = defExt;
    o.lpstrTitle = title;
    o.Flags = save ? OFN_OVERWRITEPROMPT | OFN_PATHMUSTEXIST : OFN_FILEMUSTEXIST;
    if (!(save ? GetSaveFileNameW(&o) : GetOpenFileNameW(&o))) return false;
    *path = buf;
    return true;
  }

  bool Save(bool ask) {
    RecordingDocument* doc = Current();
    if (!doc) return false;
    std::string path = path_;
    if (ask || path.empty()) {
      std::wstring picked;
      if (!Pick(true, &picked)) return false;
      path = Narrow(picked);
    }
    docfile::Error err;
    if (!docfile::Save(*doc, path, &err)) {
      Tell(L"The document cannot be saved: " + Widen(err.message));
      return false;
    }
    path_ = path;
    name_ = std::filesystem::path(path).filename().string();
    changed_ = false;
    UpdateTitle();
    return true;
  }

  void CloseCurrent() {
    StopSampling();
    CloseDataFrame();
    if (RecordingDocument* doc = Current()) host_.workspace().CloseDocument(doc);
    sampling_ = nullptr;
    path_.clear();
    name_.clear();
    changed_ = false;
    UpdateTitle();
  }

  void OpenDataFrame() {
    RecordingDocument* doc = Current();
    if (!doc) return;
    const std::wstring title = Widen(std::filesystem::path(name_).stem().string());
    data_frame_ = ViewFrame::MakeChild(host_.main_frame().workspace_area(), title, 0);
    if (!data_frame_) return;
    std::string error;
    data_ = datawindow::LiveDataWindow::Open(host_, *doc, data_frame_->client_window(), &error);
    if (!data_) {
      Tell(L"The data window cannot be opened: " + Widen(error));
      CloseDataFrame();
      return;
    }
    // The frame fits the window.
    const SIZE size = data_->size();
    RECT client{}, frame{};
    GetClientRect(data_frame_->client_window(), &client);
    GetWindowRect(data_frame_->frame_window(), &frame);
    const int w = (frame.right - frame.left) + size.cx - client.right;
    const int h = (frame.bottom - frame.top) + size.cy - client.bottom;
    SetWindowPos(data_frame_->frame_window(), nullptr, 0, 0, w, h, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    // The frame's close box leaves the data window open: it goes with the document.
    data_frame_->SetCloseRequest([] {});
  }

  void CloseDataFrame() {
    data_.reset();
    if (data_frame_) data_frame_->DestroyWindows();
    data_frame_ = nullptr;
  }

  void UpdateTitle() {
    const std::wstring t = name_.empty() ? std::wstring(L"Quellmar") : L"Quellmar - " + Widen(name_);
    SetWindowTextW(host_.main_window(), t.c_str());
  }

  void Tell(const std::wstring& text) { MessageBoxW(host_.main_window(), text.c_str(), L"Quellmar", MB_OK | MB_ICONWARNING); }

  static Session* current_;
  Host& host_;
  WNDPROC previous_ = nullptr;
  std::string path_;  // the saved document's file, empty until saved
  std::string name_;
  bool changed_ = false;
  Ref<RecordingDocument> sampling_;
  Ref<ViewFrame> data_frame_;
  std::unique_ptr<datawindow::LiveDataWindow> data_;
};

Session* Session::current_ = nullptr;

}  // namespace

int Run(const Options& options) {
  pl::display::Options display;
  display.width = options.width;
  display.height = options.height;
  display.dpi = options.dpi;
  std::string error;
  if (!pl::display::Open(display, &error)) {
    std::fprintf(stderr, "quellmar: gui: %s\n", error.c_str());
    return 1;
  }
  int status = 0;
  {
    pl::PrepareSvgRendering();
    Host host;
    if (options.language >= 0) host.app().SetUILanguage(static_cast<LANGID>(options.language));
    SetInteractiveMessageBoxes(true);
    if (FAILED(host.Start())) {
      std::fprintf(stderr, "quellmar: %s\n", host.error().c_str());
      pl::display::Close();
      return 1;
    }
    if (!host.LoadModule(options.module)) {
      std::fprintf(stderr, "quellmar: %s\n", host.error().c_str());
      host.Shutdown();
      pl::display::Close();
      return 1;
    }
    if (FAILED(host.registration_result())) status = 1;
    HWND main = host.main_window();
    pl::display::SetMainWindow(main);
    ShowWindow(main, SW_SHOWMAXIMIZED);
    Session session(host);
    session.Attach();
    bool run = true;
    if (!options.file.empty() && !session.Open(options.file, options.signals)) {
      std::fprintf(stderr, "quellmar: gui: %s cannot be opened\n", options.file.c_str());
      status = 1;
      run = false;
    }
    if (run && options.file.empty()) session.StartSampling();
    if (run) pl::display::RunMessageLoop();
    session.Finish();
    session.Detach();
    pl::display::SetMainWindow(nullptr);
    std::vector<AuditFinding> findings = host.Shutdown();
    for (auto& f : findings) std::fprintf(stderr, "quellmar: audit: %s\n", FormatFinding(f).c_str());
    if (!findings.empty()) status = 1;
  }
  SetInteractiveMessageBoxes(false);
  pl::display::Close();
  return status;
}

}  // namespace quellmar::gui
