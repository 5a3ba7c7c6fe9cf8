#include "datawindow/data_window_output.h"

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/capture.h>

#include "host.h"
#include "recording/recording_document.h"
#include "tracedraw/comment_drawer.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/data_window.h"
#include "tracedraw/graticule.h"
#include "tracedraw/trace_drawer.h"

namespace quellmar::datawindow {

namespace {

using KymarDraw::ComRef;

int Scaled(int pixels, UINT dpi) { return static_cast<int>(std::lround(pixels * static_cast<double>(dpi) / 96.0)); }

// The channel titles' font: the dialog face at 8 points, bold, for the DPI; the caller deletes it.
HFONT TitleFont(UINT dpi) {
  return CreateFontW(-Scaled(11, dpi), 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, L"MS Shell Dlg 2");
}

constexpr UINT kTitleFormat = DT_LEFT | DT_WORDBREAK | DT_END_ELLIPSIS | DT_NOPREFIX;

// The data window's own top-level frame: its parent, which the window's scroll bar and zoom
// control are children of as well. It shows each lane's channel title in a column of its own
// left of the lanes' axes, in the lane's row, as a recording application's channel titles.
class Frame final : public owl::TWindow {
 public:
  Frame(owl::TWindow* parent, int width, int height, UINT dpi) : owl::TWindow(parent, L"Recording"), dpi_(dpi) {
    // Shown once the window is laid out, scaled and at the recording's start: it is painted once.
    Attr.Style = parent ? WS_CHILD | WS_CLIPCHILDREN : WS_POPUP;
    Attr.W = width;
    Attr.H = height;
    SetBkgndColor(owl::TColor(RGB(255, 255, 255)));
  }

  struct Title {
    std::wstring text;
    RECT row;  // the lane's rows, the title column's columns (frame coordinates)
  };
  void SetTitles(std::vector<Title> titles) {
    titles_ = std::move(titles);
    if (GetHandle()) ::InvalidateRect(GetHandle(), nullptr, TRUE);
  }

  // The width the titles ask for: the widest word of any title and a margin on each side, at
  // most `most` pixels (a longer title is broken into lines, a longer word cut with "...").
  int MeasureTitles(const std::vector<std::wstring>& titles, int most) const {
    HDC dc = CreateCompatibleDC(nullptr);
    HFONT font = TitleFont(dpi_);
    HGDIOBJ old = SelectObject(dc, font);
    int widest = 0;
    for (const std::wstring& t : titles) {
      size_t from = 0;
      while (from < t.size()) {
        size_t to = t.find(L' ', from);
        if (to == std::wstring::npos) to = t.size();
        SIZE size{0, 0};
        if (to > from) GetTextExtentPoint32W(dc, t.c_str() + from, static_cast<int>(to - from), &size);
        widest = std::max<int>(widest, size.cx);
        from = to + 1;
      }
    }
    SelectObject(dc, old);
    DeleteObject(font);
    DeleteDC(dc);
    return widest > 0 ? std::min(most, widest + 2 * Scaled(kTitlePad, dpi_)) : 0;
  }

 protected:
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override {
    owl::TWindow::Paint(dc, erase, rect);
    if (titles_.empty()) return;
    HDC hdc = dc.GetHDC();
    HFONT font = TitleFont(dpi_);
    HGDIOBJ old = SelectObject(hdc, font);
    const int mode = SetBkMode(hdc, TRANSPARENT);
    const COLORREF colour = SetTextColor(hdc, RGB(0, 0, 0));
    const int pad = Scaled(kTitlePad, dpi_);
    for (const Title& t : titles_) {
      // Centred on the lane's height, cut at the lane's rows when it is taller.
      RECT box{t.row.left + pad, t.row.top, t.row.right - pad, t.row.bottom};
      if (box.right <= box.left || box.bottom <= box.top) continue;
      RECT measure = box;
      const int height = DrawTextW(hdc, t.text.c_str(), static_cast<int>(t.text.size()), &measure, kTitleFormat | DT_CALCRECT);
      if (height < box.bottom - box.top) box.top += (box.bottom - box.top - height) / 2;
      const int saved = SaveDC(hdc);
      IntersectClipRect(hdc, t.row.left, t.row.top, t.row.right, t.row.bottom);
      DrawTextW(hdc, t.text.c_str(), static_cast<int>(t.text.size()), &box, kTitleFormat);
      RestoreDC(hdc, saved);
    }
    SetTextColor(hdc, colour);
    SetBkMode(hdc, mode);
    SelectObject(hdc, old);
    DeleteObject(font);
  }

 private:
  static constexpr int kTitlePad = 4;
  UINT dpi_;
  std::vector<Title> titles_;
};

using Window = KymarDraw::DataWin<KymarDraw::DataPane>;

// Each lane's drawers: grid, trace, comments.
struct LaneDrawers {
  ComRef<KymarDraw::GraticuleDrawer> grid;
  ComRef<KymarDraw::PolyLineTraceDrawer> trace;
  ComRef<KymarDraw::EventCommentDrawer> comments;
};

// The window and its frame, deleted in that order (the window's controls are children of the
// frame and go with the window).
struct Opened {
  std::unique_ptr<owl::TWindow> parent;  // the window the frame is made in, when it is a child
  std::unique_ptr<Window> window;
  std::unique_ptr<Frame> frame;
  std::vector<LaneDrawers> drawers;
  ~Opened() {
    window.reset();
    frame.reset();
    drawers.clear();
    parent.reset();
    pl::automation::RunUntilIdle();
  }
};

// The channel's range in the recording's first record, a little wider so that the trace does
// not touch the lane's edges; false when the channel has no finite sample there.
bool ValueWindow(const RecordingDocument& recording, LONG channel, double* low, double* high) {
  const RecordingDocument::Record* record = recording.RecordAt(0);
  if (!record || !record->FiniteExtremes(channel, low, high)) return false;
  double margin = (*high - *low) * 0.05;
  if (!(margin > 0)) margin = std::max(1.0, std::fabs(*high) * 0.05);
  *low -= margin;
  *high += margin;
  return std::isfinite(*low) && std::isfinite(*high);
}

// Each lane's scale: the channel's values upward over the lane's height.
void ScaleLanes(Host& host, const RecordingDocument& recording, Opened& opened) {
  Window& win = *opened.window;
  for (LONG c = 0; c < static_cast<LONG>(opened.drawers.size()); ++c) {
    KymarDraw::ChannelPane* lane = win.Lane(c);
    LaneDrawers& d = opened.drawers[static_cast<size_t>(c)];
    double low = 0, high = 0;
    if (!ValueWindow(recording, c, &low, &high)) continue;
    const ZELTransformPair scaling{-lane->Rect.Height() / (high - low), -high};
    lane->OnScalingChanged(1, 0, &scaling);
    d.grid->SetScaling(1, 0, &scaling, nullptr);
    d.grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host.display_settings()), nullptr, -1);
    if (IGraphAxis* axis = lane->LeftAxis()) {
      const ZELAxisWindow window{high, low};
      axis->SetWindow(&window);
    }
  }
}

// Makes the window over the recording, laid out, scaled and at the recording's start, and
// shows it: a top-level frame, or a child of `parent` (its top left corner).
bool Build(Host& host, RecordingDocument& recording, HWND parent, Opened& opened, std::string* error) {
  // Lane i shows channel i: the first channels, as many as a screen's height takes.
  const LONG channels = std::min<LONG>(recording.channel_count(), kMostLanes);
  const RecordingDocument::Record* first = recording.RecordAt(0);
  if (channels <= 0 || !first || first->Length() <= 0) {
    *error = "the data window: the recording has no data";
    return false;
  }
  const UINT dpi = ::GetDpiForSystem();
  const int margin = Scaled(8, dpi);
  const int width = Scaled(820, dpi);
  const int laneHeight = Scaled(channels > 4 ? 80 : 110, dpi);
  // The lanes, the time scale under them and the controls' row under that.
  const int height = channels * laneHeight + Scaled(60, dpi);

  if (parent) opened.parent = std::make_unique<owl::TWindow>(parent);
  opened.frame = std::make_unique<Frame>(opened.parent.get(), width + 2 * margin, height + 2 * margin, dpi);
  if (!opened.frame->Create()) {
    *error = "the data window: its frame cannot be made";
    return false;
  }
  IUnknown* record = static_cast<IKymarDataDocument*>(&recording);
  opened.window = std::make_unique<Window>(opened.frame.get(), record);
  Window& win = *opened.window;
  win.SetLaneCount(channels);
  win.Attr.X = margin;
  win.Attr.Y = margin;
  win.Attr.W = width;
  win.Attr.H = height;
  if (!win.Create()) {
    *error = "the data window cannot be made";
    return false;
  }
  pl::automation::RunUntilIdle();
  win.SetSource(static_cast<ILaneDisplaySettings*>(&host.display_settings()), nullptr, -1);

  // The lanes' channel titles, as the lanes give them, in a column left of the axes: the lanes
  // and their axes take the rest of the width.
  std::vector<std::wstring> titles(static_cast<size_t>(channels));
  for (LONG c = 0; c < channels; ++c) {
    ORV::String title;
    if (SUCCEEDED(win.Lane(c)->GetTitle(0, &title, 0))) titles[static_cast<size_t>(c)] = title.c_str();
  }
  const int titleColumn = opened.frame->MeasureTitles(titles, Scaled(110, dpi));
  const owl::TRect outer(margin + titleColumn, margin, margin + width, margin + height);
  win.Place(outer);
  pl::automation::RunUntilIdle();

  IRecordDataPixMap* map = win.PositionMap();
  opened.drawers.resize(static_cast<size_t>(channels));
  for (LONG c = 0; c < channels; ++c) {
    KymarDraw::ChannelPane* lane = win.Lane(c);
    const LONGLONG key = KymarDraw::MakeChannelKey(c, KymarDraw::kChannelOfRecord);
    LaneDrawers& d = opened.drawers[static_cast<size_t>(c)];
    d.grid = ComRef<KymarDraw::GraticuleDrawer>::Share(new KymarDraw::GraticuleDrawer(0, key, 0, 0, RGB(255, 255, 255)));
    d.trace = ComRef<KymarDraw::PolyLineTraceDrawer>::Share(new KymarDraw::PolyLineTraceDrawer(0, key, 1));
    d.comments = ComRef<KymarDraw::EventCommentDrawer>::Share(new KymarDraw::EventCommentDrawer(c, 0));
    for (KymarDraw::IKymarRecordDrawer* drawer :
         {static_cast<KymarDraw::IKymarRecordDrawer*>(d.grid.get()), static_cast<KymarDraw::IKymarRecordDrawer*>(d.trace.get()),
          static_cast<KymarDraw::IKymarRecordDrawer*>(d.comments.get())}) {
      drawer->AttachPixMap(0, map);
      if (FAILED(lane->AddDrawer(0, drawer, 255))) {
        *error = "the data window: a lane refused its drawers";
        return false;
      }
    }
  }
  win.InvalidateLayers(KymarDraw::kPendingAllLayers);
  win.Place(outer);
  pl::automation::RunUntilIdle();

  auto scale = [&] { ScaleLanes(host, recording, opened); };
  scale();
  win.RefreshLaneTitles();
  // Placed again with the axes' labels and units known (the axis column takes their width),
  // scaled again for the lanes' new heights, and the view at the recording's start.
  win.Place(outer);
  pl::automation::RunUntilIdle();
  scale();
  // The ratio that shows about the first seconds of the recording in the plot, now that the
  // plot's width is known.
  const double samples = kShownSeconds / first->interval;
  const LONG ratio = static_cast<LONG>(std::clamp(std::round(samples / std::max(1, win.PlotWidth())), 1.0, 1e6));
  win.SetRatio(KymarRatio{ratio, 1}, nullptr, false);
  win.ScrollTo(KymarRecordPosition{0, 0}, 2);
  win.MarkAllLayersDirty();
  // Each title in its lane's rows (the lanes' rectangles are the window's).
  std::vector<Frame::Title> placed;
  for (LONG c = 0; titleColumn > 0 && c < channels; ++c) {
    const owl::TRect& lane = win.Lane(c)->Rect;
    POINT corners[2] = {{lane.left, lane.top}, {lane.right, lane.bottom}};
    MapWindowPoints(win.GetHandle(), opened.frame->GetHandle(), corners, 2);
    placed.push_back({titles[static_cast<size_t>(c)], {margin, corners[0].y, margin + titleColumn, corners[1].y}});
  }
  opened.frame->SetTitles(std::move(placed));
  opened.frame->ShowWindow(SW_SHOWNA);
  pl::automation::RunUntilIdle();
  pl::automation::PaintNow(opened.frame->GetHandle(), false);
  return true;
}

}  // namespace

bool WriteDataWindowPng(Host& host, RecordingDocument& recording, const std::filesystem::path& png,
                        std::string* error) {
  Opened opened;
  if (!Build(host, recording, nullptr, opened, error)) return false;
  std::wstring why;
  if (!pl::CaptureWindowPng(opened.frame->GetHandle(), png.wstring().c_str(), &why)) {
    *error = "the data window: no picture: " + Narrow(why);
    return false;
  }
  return true;
}

struct LiveDataWindow::Parts {
  Host* host = nullptr;
  RecordingDocument* recording = nullptr;
  Opened opened;
};

std::unique_ptr<LiveDataWindow> LiveDataWindow::Open(Host& host, RecordingDocument& recording, HWND parent,
                                                     std::string* error) {
  std::unique_ptr<LiveDataWindow> live(new LiveDataWindow);
  live->parts_ = std::make_unique<Parts>();
  live->parts_->host = &host;
  live->parts_->recording = &recording;
  if (!Build(host, recording, parent, live->parts_->opened, error)) return nullptr;
  return live;
}

LiveDataWindow::~LiveDataWindow() = default;

void LiveDataWindow::Refresh() {
  if (!parts_ || !parts_->opened.window || !parts_->opened.window->GetHandle()) return;
  Window& win = *parts_->opened.window;
  win.InvalidateLayers(KymarDraw::kPendingAllLayers);
  win.MarkAllLayersDirty();
  ::InvalidateRect(win.GetHandle(), nullptr, TRUE);
}

void LiveDataWindow::ShowLatest() {
  if (!parts_ || !parts_->opened.window || !parts_->opened.window->GetHandle()) return;
  // The lanes' scales take the values that came since.
  ScaleLanes(*parts_->host, *parts_->recording, parts_->opened);
  parts_->opened.window->ShowLatest();
  Refresh();
}

HWND LiveDataWindow::window() const { return parts_ && parts_->opened.frame ? parts_->opened.frame->GetHandle() : nullptr; }

SIZE LiveDataWindow::size() const {
  RECT r{};
  if (HWND h = window()) ::GetWindowRect(h, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

}  // namespace quellmar::datawindow
