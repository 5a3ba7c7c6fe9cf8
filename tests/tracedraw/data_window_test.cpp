// The data window in a frame: the arrow-key accelerators reaching the scroll bar as scroll
// actions, the keyboard hook and the size-all cursor over two windows and after the last has
// gone, the wheel reaching the pane, sizing (a minimised window keeps the layout), the focus on
// a button release, and a window over prime_lv painted through its pane (captured at 96 and
// 144 DPI with PRESSORA_TRACE_CAPTURES).
#include "tracedraw/data_window.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/capture.h>
#include <pl/menu.h>
#include <pl/regional.h>

#include "device/control.h"
#include "framework/entry/module_object.h"
#include "framework/services/msgid.h"
#include "import/import.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "support/test_env.h"
#include "interactive_support.h"
#include "tracedraw/data_pane.h"
#include "tracedraw/scroll_bar_window.h"
#include "tracedraw/graticule.h"
#include "tracedraw/preview_control.h"
#include "tracedraw/trace_drawer.h"
#include "tracedraw/zoom_control.h"

using namespace KymarDraw;
namespace automation = pl::automation;

namespace {

class Frame final : public owl::TWindow {
 public:
  Frame(int w, int h) : owl::TWindow(static_cast<owl::TWindow*>(nullptr), L"data frame") {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.W = w;
    Attr.H = h;
    SetBkgndColor(owl::TColor(RGB(255, 255, 255)));
  }
};

// The scroll bar's control face apart from the window (TWindow's EnableWindow answers bool):
// it keeps what the pane sets.
class ScrollBarFace : public ScrollBar {
 public:
  bool IsWindowEnabled() const override { return enabled; }
  void EnableWindow(bool on) override { enabled = on; }
  int GetPosition() const override { return info.nPos; }
  void SetPosition(int p, bool) override { info.nPos = info.nTrackPos = p; }
  void GetScrollInfo(SCROLLINFO* out) const override { *out = info; }
  void SetScrollInfo(const SCROLLINFO& in, bool) override { info = in; }
  int GetLineMagnitude() const override { return line; }
  int GetPageMagnitude() const override { return page; }
  void SetLineMagnitude(int s) override { line = s; }
  void SetPageMagnitude(int s) override { page = s; }
  void Invalidate() override {}
  SCROLLINFO info{};
  bool enabled = true;
  int line = 0, page = 0;
};

// A scroll-bar window that keeps the scroll actions it is sent and hands them to its pane, as
// the data window's scroll bar does.
class RecordingScrollBar final : public owl::TWindow, public ScrollBarFace {
 public:
  RecordingScrollBar(owl::TWindow* parent, DataPane* owner) : owl::TWindow(parent, L""), owner_(owner) {
    Attr.Style = WS_CHILD | WS_VISIBLE;
    Attr.Id = kScrollBarControlId;
  }
  void EvHScroll(owl::uint code, owl::uint position, HWND control) {
    codes.push_back(static_cast<int>(code));
    fromSelf = fromSelf && control == GetHandle();
    owner_->OnScroll(static_cast<int>(code), static_cast<int>(position));
  }
  void MoveTo(const owl::TRect& r) override { owl::TWindow::MoveWindow(r, false); }
  std::vector<int> codes;
  bool fromSelf = true;

 private:
  DataPane* owner_;
  DECLARE_RESPONSE_TABLE(RecordingScrollBar);
};

DEFINE_RESPONSE_TABLE1(RecordingScrollBar, owl::TWindow)
  EV_WM_HSCROLL,
END_RESPONSE_TABLE;

// A data window whose scroll bar is a RecordingScrollBar (when asked for one).
class TestDataWin final : public DataWin<DataPane> {
 public:
  TestDataWin(owl::TWindow* parent, IUnknown* record, bool withScrollBar)
      : DataWin<DataPane>(parent, record), withScrollBar_(withScrollBar) {}
  std::unique_ptr<ScrollBar> MakeScrollBarControl(DataPane* owner) override {
    if (!withScrollBar_) return nullptr;
    auto bar = std::make_unique<RecordingScrollBar>(GetParentO(), owner);
    bar->Create();
    scrollBar = bar.get();
    return bar;
  }
  void SizeTo(int w, int h) {
    DataWinBase::MoveWindow(0, 0, w, h, true);
    automation::RunUntilIdle();
  }
  RecordingScrollBar* scrollBar = nullptr;

 private:
  bool withScrollBar_;
};

COLORREF Pixel(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
  return RGB(p[0], p[1], p[2]);
}

class DataWindowTest : public testsupport::HostTest {
 protected:
  void SetUp() override {
    pl::SetVirtualClock(true);
    ASSERT_NO_FATAL_FAILURE(HostTest::SetUp());
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Long");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    std::vector<float> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(80 + 20 * std::sin(i / 100.0));
    doc_->AppendRecord({0.001, NAN, {samples}});
  }
  void TearDown() override {
    windows_.clear();
    delete frame_;
    frame_ = nullptr;
    automation::RunUntilIdle();
    doc_.Reset();
    pl::SetDisplayDpi(96, 96);
    HostTest::TearDown();
  }
  IUnknown* Record() const { return static_cast<IKymarDataDocument*>(doc_.get()); }
  void MakeFrame(int w = 500, int h = 300) {
    frame_ = new Frame(w, h);
    ASSERT_TRUE(frame_->Create());
  }
  // A data window in the frame, 400 x 200. The test deletes it before the frame, as its owner
  // does (its controls, children of the frame, go with it).
  TestDataWin* MakeWindow(bool withScrollBar = true, IUnknown* record = nullptr) {
    auto* win = new TestDataWin(frame_, record ? record : Record(), withScrollBar);
    windows_.emplace_back(win);
    win->Attr.W = 400;
    win->Attr.H = 200;
    EXPECT_TRUE(win->Create());
    automation::RunUntilIdle();
    return win;
  }

  quellmar::Ref<quellmar::RecordingDocument> doc_;
  Frame* frame_ = nullptr;
  std::vector<std::unique_ptr<TestDataWin>> windows_;
};

bool CursorIsSizeAll() {
  const automation::CursorInfo c = automation::CurrentCursor();
  return !c.isNull && !c.instance && c.id == reinterpret_cast<UINT_PTR>(IDC_SIZEALL);
}

}  // namespace

TEST(DataWindowResources, TheAcceleratorTableHasTheFourScrollKeys) {
  HACCEL table = ::LoadAcceleratorsW(OwnModuleInstance(), L"KYMARDRAWACCELS");
  ASSERT_TRUE(table);
  ACCEL entries[8] = {};
  ASSERT_EQ(::CopyAcceleratorTableW(table, entries, 8), 4);
  struct Want {
    WORD key;
    BYTE shift;
    WORD command;
  } want[] = {{VK_LEFT, 0, 16802}, {VK_RIGHT, 0, 16803}, {VK_LEFT, FSHIFT, 16804}, {VK_RIGHT, FSHIFT, 16805}};
  for (int i = 0; i < 4; ++i) {
    EXPECT_EQ(entries[i].key, want[i].key) << i;
    EXPECT_EQ(entries[i].cmd, want[i].command) << i;
    EXPECT_EQ(entries[i].fVirt & (FVIRTKEY | FSHIFT | FCONTROL | FALT), FVIRTKEY | want[i].shift) << i;
  }
  ::DestroyAcceleratorTable(table);
}

TEST_F(DataWindowTest, ArrowKeysScrollThroughTheScrollBarWindow) {
  MakeFrame();
  TestDataWin* win = MakeWindow();
  ASSERT_TRUE(win->scrollBar);
  EXPECT_EQ(win->ScrollBarControl(), static_cast<ScrollBar*>(win->scrollBar));
  EXPECT_EQ(::GetFocus(), win->GetHandle()) << "the window takes the focus when it is set up";
  struct Case {
    int key;
    bool shift;
    int code;
  } cases[] = {
      {VK_LEFT, false, SB_LINELEFT},
      {VK_RIGHT, false, SB_LINERIGHT},
      {VK_LEFT, true, SB_PAGELEFT},
      {VK_RIGHT, true, SB_PAGERIGHT},
  };
  win->ScrollTo(KymarRecordPosition{10000, 0}, 1);
  LONGLONG lineMove = 0, pageMove = 0;
  for (const Case& c : cases) {
    win->scrollBar->codes.clear();
    const LONGLONG before = win->Position();
    if (c.shift) automation::KeyDown(VK_SHIFT);
    automation::KeyPress(c.key);
    if (c.shift) automation::KeyUp(VK_SHIFT);
    automation::RunUntilIdle();
    EXPECT_EQ(win->scrollBar->codes, std::vector<int>{c.code}) << c.key << (c.shift ? " with Shift" : "");
    const LONGLONG moved = win->Position() - before;
    if (c.key == VK_LEFT) {
      EXPECT_LT(moved, 0) << c.shift;
    } else {
      EXPECT_GT(moved, 0) << c.shift;
    }
    (c.shift ? pageMove : lineMove) = std::abs(moved);
  }
  EXPECT_GT(pageMove, 5 * lineMove) << "Shift scrolls a page, the arrow alone a line";
  EXPECT_TRUE(win->scrollBar->fromSelf) << "lParam is the scroll bar's own handle";
  EXPECT_EQ(win->EvCommand(16805, nullptr, 1), 0);
}

TEST_F(DataWindowTest, AScrollCommandWithoutAScrollBarWindowDoesNothing) {
  MakeFrame();
  TestDataWin* win = MakeWindow(false);
  EXPECT_EQ(win->ScrollBarControl(), nullptr);
  for (UINT id : {16802u, 16803u, 16804u, 16805u}) EXPECT_EQ(win->EvCommand(id, nullptr, 1), 1) << id;
  const LONGLONG before = win->Position();
  automation::KeyPress(VK_RIGHT);
  automation::RunUntilIdle();
  EXPECT_EQ(win->Position(), before);
}

TEST_F(DataWindowTest, TheKeyboardHookLivesAsLongAsTheDataWindows) {
  ASSERT_EQ(DataWinBase::KeyboardHook(), nullptr);
  MakeFrame(900, 300);
  MakeWindow();
  const HHOOK hook = DataWinBase::KeyboardHook();
  ASSERT_NE(hook, nullptr);
  MakeWindow();
  windows_[1]->MoveWindow(450, 0, 400, 200, true);
  automation::RunUntilIdle();
  EXPECT_EQ(DataWinBase::KeyboardHook(), hook) << "one hook for both windows";
  EXPECT_EQ(DataWinBase::LiveDataWindows(), 2);

  // Ctrl over the second window: the size-all cursor, and the earlier one back on release.
  automation::MouseMove(automation::ClientToScreenPoint(windows_[1]->GetHandle(), {100, 100}));
  automation::RunUntilIdle();
  ASSERT_TRUE(DataWinBase::PointerOverDataWindow());
  ASSERT_FALSE(CursorIsSizeAll());
  automation::KeyDown(VK_CONTROL);
  automation::RunUntilIdle();
  EXPECT_TRUE(CursorIsSizeAll());
  automation::KeyUp(VK_CONTROL);
  automation::RunUntilIdle();
  EXPECT_FALSE(CursorIsSizeAll());

  // The first window goes: the hook stays for the second.
  windows_.erase(windows_.begin());
  automation::RunUntilIdle();
  EXPECT_EQ(DataWinBase::KeyboardHook(), hook);
  automation::KeyDown(VK_CONTROL);
  automation::RunUntilIdle();
  EXPECT_TRUE(CursorIsSizeAll());
  automation::KeyUp(VK_CONTROL);
  automation::RunUntilIdle();

  // The last one goes (the pointer still where it was): the hook goes with it, and Ctrl
  // changes nothing any more.
  windows_.clear();
  automation::RunUntilIdle();
  EXPECT_EQ(DataWinBase::KeyboardHook(), nullptr);
  EXPECT_EQ(DataWinBase::LiveDataWindows(), 0);
  EXPECT_FALSE(DataWinBase::PointerOverDataWindow());
  ::SetFocus(frame_->GetHandle());
  automation::KeyDown(VK_CONTROL);
  automation::RunUntilIdle();
  EXPECT_FALSE(CursorIsSizeAll());
  automation::KeyUp(VK_CONTROL);
  automation::RunUntilIdle();

  // A new data window installs a hook again.
  MakeWindow();
  EXPECT_NE(DataWinBase::KeyboardHook(), nullptr);
}

TEST_F(DataWindowTest, CtrlOutsideEveryDataWindowKeepsTheCursor) {
  MakeFrame(900, 300);
  MakeWindow();
  automation::MouseMove(automation::ClientToScreenPoint(frame_->GetHandle(), {600, 250}));
  automation::RunUntilIdle();
  EXPECT_FALSE(DataWinBase::PointerOverDataWindow());
  automation::KeyDown(VK_CONTROL);
  automation::RunUntilIdle();
  EXPECT_FALSE(CursorIsSizeAll());
  automation::KeyUp(VK_CONTROL);
  automation::RunUntilIdle();
}

TEST_F(DataWindowTest, TheWheelScrollsThePaneAndAMinimisedSizeKeepsTheLayout) {
  MakeFrame();
  TestDataWin* win = MakeWindow();
  EXPECT_EQ(win->Width(), 400);
  EXPECT_EQ(win->Height(), 200);
  const LONGLONG start = win->Position();
  automation::MouseWheel(-120, automation::ClientToScreenPoint(win->GetHandle(), {200, 100}));
  automation::RunUntilIdle();
  EXPECT_GT(win->Position(), start) << "wheeling down moves towards later data";
  const LONGLONG later = win->Position();
  automation::MouseWheel(120, automation::ClientToScreenPoint(win->GetHandle(), {200, 100}));
  automation::RunUntilIdle();
  EXPECT_LT(win->Position(), later);

  win->SizeTo(300, 0);
  EXPECT_EQ(win->Width(), 400) << "height 0: the pane keeps its layout";
  win->SizeTo(300, 150);
  EXPECT_EQ(win->Width(), 300);
  EXPECT_EQ(win->Height(), 150);
}

// The left axis column is measured when the window is placed, before the lane shows units or
// its final range; each later change of what the axis shows places the window again, so the
// column is as wide as a fresh placement makes it and the window starts right of it.
TEST_F(DataWindowTest, TheAxisColumnFollowsTheUnitsAndRangeShownAfterThePlacement) {
  MakeFrame(600, 300);
  auto* win = new TestDataWin(frame_, Record(), true);
  windows_.emplace_back(win);
  win->Attr.X = 20;
  win->Attr.Y = 20;
  win->Attr.W = 400;
  win->Attr.H = 200;
  ASSERT_TRUE(win->Create());
  automation::RunUntilIdle();
  auto trace = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
  ASSERT_EQ(win->AddDrawer(trace.get()), S_OK);
  const owl::TRect outer(20, 20, 560, 260);
  win->Place(outer);
  automation::RunUntilIdle();
  IGraphAxis* axis = win->Lane(0)->LeftAxis();
  ASSERT_TRUE(axis);
  const LONG placedWith = win->LeftColumnWidth();

  struct Step {
    const char* what;
    std::function<void()> change;
  } steps[] = {
      {"the lane's units", [&] { win->RefreshLaneTitles(); }},
      {"a range with wider labels",
       [&] {
         const ZELAxisWindow window{-10000, 10000};
         axis->SetWindow(&window);
       }},
      {"a prefix on the units", [&] { win->Lane(0)->SetUnitPrefix(9); }},
      {"a range with narrow labels",
       [&] {
         const ZELAxisWindow window{0, 5};
         axis->SetWindow(&window);
       }},
  };
  std::vector<LONG> widths;
  for (const Step& step : steps) {
    SCOPED_TRACE(step.what);
    step.change();
    automation::RunUntilIdle();
    const LONG followed = win->LeftColumnWidth();
    const owl::TRect at = win->GetWindowRect();
    POINT origin{at.left, at.top};
    ::ScreenToClient(frame_->GetHandle(), &origin);
    win->Place(outer);
    automation::RunUntilIdle();
    EXPECT_EQ(followed, win->LeftColumnWidth()) << "as wide as a fresh placement";
    EXPECT_EQ(origin.x, outer.left + win->LeftColumnWidth()) << "the window right of the column";
    widths.push_back(followed);
  }
  EXPECT_GT(widths[1], placedWith) << "the wide labels need more room than the first placement gave";
  EXPECT_LT(widths[3], widths[2]);
}

// Moved without a change of size, the window takes along every window of its pane in the
// frame: the lane's axis strip, the scroll bar and the zoom control.
TEST_F(DataWindowTest, AMovedWindowTakesItsControlsAndAxisAlong) {
  MakeFrame(700, 400);
  TestDataWin* win = MakeWindow();
  ASSERT_TRUE(win->scrollBar);
  ASSERT_TRUE(win->ZoomControlWindow());
  auto placeIn = [&](HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    POINT p{r.left, r.top};
    ::ScreenToClient(frame_->GetHandle(), &p);
    return owl::TRect(p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top);
  };
  // The frame's other children: the pane's windows.
  std::vector<HWND> others;
  for (HWND child = ::GetWindow(frame_->GetHandle(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT))
    if (child != win->GetHandle()) others.push_back(child);
  ASSERT_GE(others.size(), 3u) << "axis strip, scroll bar and zoom control";
  const owl::TRect window = placeIn(win->GetHandle());
  std::vector<owl::TRect> before;
  for (HWND w : others) before.push_back(placeIn(w));
  for (const POINT by : {POINT{70, 40}, POINT{-30, 15}}) {
    SCOPED_TRACE(by.x);
    const owl::TRect now = placeIn(win->GetHandle());
    ::MoveWindow(win->GetHandle(), now.left + by.x, now.top + by.y, now.Width(), now.Height(), TRUE);
    automation::RunUntilIdle();
    const owl::TRect moved = placeIn(win->GetHandle());
    ASSERT_EQ(moved.Width(), window.Width());
    for (size_t i = 0; i < others.size(); ++i)
      EXPECT_EQ(placeIn(others[i]), before[i].OffsetBy(moved.left - window.left, moved.top - window.top)) << i;
  }
}

// A window open while the display's DPI changes is laid out for the new DPI: the time scale
// takes the font and height a scale made at that DPI has, the zoom control the size of one
// made at that DPI, and the axis column the width a fresh placement measures; the lanes end
// above the new strip. Captured after each change.
TEST_F(DataWindowTest, AnOpenWindowIsLaidOutAgainWhenTheDpiChanges) {
  MakeFrame(700, 420);
  auto* win = new TestDataWin(frame_, Record(), false);
  windows_.emplace_back(win);
  win->Attr.X = 20;
  win->Attr.Y = 20;
  win->Attr.W = 400;
  win->Attr.H = 200;
  ASSERT_TRUE(win->Create());
  automation::RunUntilIdle();
  auto grid = ComRef<GraticuleDrawer>::Share(
      new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0, RGB(255, 255, 255)));
  ASSERT_EQ(win->AddDrawer(grid.get()), S_OK);
  auto trace = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
  ASSERT_EQ(win->AddDrawer(trace.get()), S_OK);
  const owl::TRect outer(20, 20, 620, 300);
  win->Place(outer);
  if (IGraphAxis* axis = win->Lane(0)->LeftAxis()) {
    const ZELAxisWindow window{110, 50};
    axis->SetWindow(&window);
  }
  automation::RunUntilIdle();
  const LONG heightAt96 = win->Scale()->Height;
  const LONG columnAt96 = win->LeftColumnWidth();
  for (int dpi : {144, 96}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    automation::RunUntilIdle();
    auto fresh = ComRef<TimeScale>::Share(new TimeScale(nullptr));
    EXPECT_EQ(win->Scale()->Height, fresh->Height) << "the strip of a scale made at this DPI";
    EXPECT_EQ(win->Lane(0)->Rect.bottom + 2 * win->GetBorderHeight(), win->Scale()->Rect.top);
    EXPECT_EQ(win->Scale()->Rect.bottom, win->Height() - win->GetBorderHeight());
    {
      // The zoom control below takes the size a control made at this DPI has.
      auto* zoom = dynamic_cast<ZoomControlWin*>(win->ZoomControlWindow());
      ASSERT_TRUE(zoom);
      auto fresh = ZoomControlWin::Make(*frame_, *win, 0);
      ASSERT_TRUE(fresh);
      owl::TSize want, got;
      fresh->GetSize(&want);
      zoom->GetSize(&got);
      EXPECT_EQ(got, want) << "the zoom control of a window made at this DPI";
      EXPECT_EQ(zoom->GetWindowRect().Size(), want);
    }
    const LONG followed = win->LeftColumnWidth();
    if (dpi == 144) {
      EXPECT_GT(win->Scale()->Height, heightAt96);
      EXPECT_GT(followed, columnAt96);
    } else {
      EXPECT_EQ(win->Scale()->Height, heightAt96);
      EXPECT_EQ(followed, columnAt96);
    }
    win->MarkAllLayersDirty();
    win->Invalidate(false);
    automation::RunUntilIdle();
    automation::PaintNow(frame_->GetHandle(), true);
    if (const char* dir = std::getenv("PRESSORA_TRACE_CAPTURES"); dir && *dir) {
      pl::Surface shot;
      ASSERT_TRUE(pl::CaptureWindow(frame_->GetHandle(), &shot));
      const std::string path = std::string(dir) + "/data_window_dpi_changed_to_" + std::to_string(dpi) + ".png";
      pl::WriteSurfacePng(shot, std::wstring(path.begin(), path.end()).c_str());
    }
    win->Place(outer);
    automation::RunUntilIdle();
    EXPECT_EQ(followed, win->LeftColumnWidth()) << "as wide as a fresh placement";
  }
}

// The owner frames the lanes with a group box made before the data window (as a dialog does):
// the lane's axis strip, a later and so lower sibling, still shows its labels, and keeps its
// place among the siblings (a dialog finds its OK button, id 1 like the strip's, by id).
TEST_F(DataWindowTest, TheAxisStripShowsInsideAGroupBoxMadeBeforeIt) {
  MakeFrame(600, 320);
  // Its id is the left strip's (1, also a dialog's OK button).
  HWND group = ::CreateWindowExW(0, L"BUTTON", L"Preview", WS_CHILD | WS_VISIBLE | BS_GROUPBOX, 5, 5, 590, 300,
                                 frame_->GetHandle(), reinterpret_cast<HMENU>(static_cast<INT_PTR>(1)), nullptr,
                                 nullptr);
  ASSERT_TRUE(group);
  auto* win = new TestDataWin(frame_, Record(), false);
  windows_.emplace_back(win);
  win->Attr.X = 80;
  win->Attr.Y = 30;
  win->Attr.W = 400;
  win->Attr.H = 200;
  ASSERT_TRUE(win->Create());
  automation::RunUntilIdle();
  auto trace = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
  ASSERT_EQ(win->AddDrawer(trace.get()), S_OK);
  if (IGraphAxis* axis = win->Lane(0)->LeftAxis()) {
    const ZELAxisWindow window{110, 50};
    axis->SetWindow(&window);
  }
  win->Place(owl::TRect(20, 30, 560, 280));
  automation::RunUntilIdle();
  automation::PaintNow(frame_->GetHandle(), true);
  pl::Surface shot;
  ASSERT_TRUE(pl::CaptureWindow(frame_->GetHandle(), &shot));
  // The band left of the window: dark label pixels.
  const owl::TRect lane = win->Lane(0)->Rect;
  int dark = 0;
  for (int y = 30 + lane.top; y < 30 + lane.bottom; ++y)
    for (int x = 20; x < 20 + win->LeftColumnWidth(); ++x) {
      const COLORREF c = Pixel(shot, x, y);
      if (GetRValue(c) < 100 && GetGValue(c) < 100 && GetBValue(c) < 100) ++dark;
    }
  EXPECT_GT(dark, 50) << "the axis's labels and units";
  EXPECT_EQ(::GetDlgItem(frame_->GetHandle(), 1), group) << "the strip keeps its place among the siblings";
}

TEST_F(DataWindowTest, AButtonReleaseGivesTheWindowTheFocus) {
  MakeFrame();
  TestDataWin* win = MakeWindow();
  ::SetFocus(frame_->GetHandle());
  ASSERT_NE(::GetFocus(), win->GetHandle());
  automation::Click(win->GetHandle(), {50, 50});
  automation::RunUntilIdle();
  EXPECT_EQ(::GetFocus(), win->GetHandle());
}

TEST_F(DataWindowTest, MouseTimerCursorAndNotificationsReachTheInteractiveObjects) {
  MakeFrame();
  TestDataWin* win = MakeWindow(false);
  HWND hwnd = win->GetHandle();
  std::vector<std::string> log;
  // o (group 1) and p (group 2, which keeps mouse moves to its group).
  tracetest::RecordingObject* o = tracetest::AddRecordingObject(*win, 1, "o", &log);
  tracetest::RecordingObject* p = tracetest::AddRecordingObject(*win, 2, "p", &log);
  ASSERT_TRUE(o && p);
  o->group = 1;
  p->group = 2;
  p->keepsMoves = true;
  bool focusedAtRelease = false;
  o->after = [&](const std::string& event) {
    if (event.rfind("lup", 0) == 0) focusedAtRelease = ::GetFocus() == hwnd;
    // The press starts a window timer of the pane.
    if (event.rfind("ldown", 0) == 0) {
      EXPECT_TRUE(win->StartTimer(33, 100));
    }
  };
  ::SetFocus(frame_->GetHandle());
  automation::Click(hwnd, {50, 60});
  automation::RunUntilIdle();
  EXPECT_EQ(tracetest::Only(log, {"o:move", "p:move", "o:ldown", "p:ldown", "o:lup", "p:lup"}),
            (std::vector<std::string>{"p:move(50,60,0)", "o:ldown(50,60,1)", "p:ldown(50,60,1)", "o:lup(50,60,0)",
                                      "p:lup(50,60,0)"}));
  EXPECT_TRUE(focusedAtRelease) << "the window takes the focus before the objects hear of the release";

  log.clear();
  automation::AdvanceClock(250);
  EXPECT_EQ(tracetest::Only(log, {"o:timer", "p:timer"}),
            (std::vector<std::string>{"o:timer(33)", "p:timer(33)", "o:timer(33)", "p:timer(33)"}));
  EXPECT_TRUE(win->StopTimer(33));
  log.clear();
  automation::AdvanceClock(300);
  EXPECT_TRUE(tracetest::Only(log, {"o:timer", "p:timer"}).empty());

  log.clear();
  automation::Click(hwnd, {20, 30}, automation::Button::Right);
  automation::RunUntilIdle();
  ::SendMessageW(hwnd, WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(7, 8));
  EXPECT_EQ(tracetest::Only(log, {"o:r", "p:r", "o:ldbl", "p:ldbl"}),
            (std::vector<std::string>{"o:rdown(20,30,2)", "p:rdown(20,30,2)", "o:rup(20,30,0)", "p:rup(20,30,0)",
                                      "o:ldbl(7,8,1)", "p:ldbl(7,8,1)"}));

  // The pointer leaves the window: one mouse-leave event for every object.
  log.clear();
  automation::MouseMove(automation::ClientToScreenPoint(frame_->GetHandle(), {450, 250}));
  automation::RunUntilIdle();
  EXPECT_EQ(tracetest::Only(log, {"o:leave", "p:leave"}), (std::vector<std::string>{"o:leave()", "p:leave()"}));

  // The cursor: the objects are asked first; one that sets it ends the message.
  log.clear();
  const LPARAM cursorAt = MAKELPARAM(HTCLIENT, WM_MOUSEMOVE);
  p->setsCursor = true;
  EXPECT_NE(::SendMessageW(hwnd, WM_SETCURSOR, reinterpret_cast<WPARAM>(hwnd), cursorAt), 0);
  EXPECT_EQ(tracetest::Only(log, {"o:cursor", "p:cursor"}),
            (std::vector<std::string>{"o:cursor(1,512)", "p:cursor(1,512)"}));
  // Notifications are offered to every object; the window answers 0 either way.
  log.clear();
  NMHDR info{nullptr, 5, 77};
  o->handlesNotify = true;
  EXPECT_EQ(::SendMessageW(hwnd, WM_NOTIFY, 5, reinterpret_cast<LPARAM>(&info)), 0);
  EXPECT_EQ(tracetest::Only(log, {"o:notify", "p:notify"}),
            (std::vector<std::string>{"o:notify(5,77)", "p:notify(5,77)"}));
}

TEST_F(DataWindowTest, PrimeLvPaintedThroughThePane) {
  REQUIRE_RECORDINGS();
  namespace imp = quellmar::import;
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    const int w = 420 * dpi / 96, h = 160 * dpi / 96;
    auto doc = quellmar::DocumentFromImport(
        &host_.framework(), L"prime_lv",
        imp::ImportWfdb(std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv.hea",
                        {imp::SignalSelector::ByTitle(L"LVP")}));
    ASSERT_TRUE(doc);
    MakeFrame(w + 40, h + 40 + 30 * dpi / 96);  // room for the zoom control under the window
    auto* win = new TestDataWin(frame_, static_cast<IKymarDataDocument*>(doc.get()), false);
    windows_.emplace_back(win);
    win->Attr.X = 20;
    win->Attr.Y = 20;
    win->Attr.W = w;
    win->Attr.H = h;
    ASSERT_TRUE(win->Create());
    automation::RunUntilIdle();
    auto grid = ComRef<GraticuleDrawer>::Share(
        new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0, RGB(255, 255, 255)));
    ASSERT_EQ(win->AddDrawer(grid.get()), S_OK);
    auto lvp = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    ASSERT_EQ(win->AddDrawer(lvp.get()), S_OK);
    // Placed by its owner in the frame, as the settings preview places its window.
    win->Place(owl::TRect(20, 20, 20 + w, 20 + h));
    automation::RunUntilIdle();
    const double laneHeight = win->Lane(0)->Rect.Height();
    const ZELTransformPair scaling{-laneHeight / 110.0, -100.0};
    win->Lane(0)->OnScalingChanged(1, 0, &scaling);
    grid->SetScaling(1, 0, &scaling, nullptr);
    grid->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
    if (IGraphAxis* axis = win->Lane(0)->LeftAxis()) {
      const ZELAxisWindow window{100, -10};
      axis->SetWindow(&window);
    }
    // Placed again with the axis's labels known, and the view at the recording's start.
    win->Place(owl::TRect(20, 20, 20 + w, 20 + h));
    win->ScrollTo(KymarRecordPosition{0, 0}, 2);
    win->MarkAllLayersDirty();
    win->Invalidate(false);
    automation::RunUntilIdle();
    automation::PaintNow(frame_->GetHandle(), true);
    EXPECT_TRUE(win->HadUpdateRegion());

    pl::Surface shot;
    ASSERT_TRUE(pl::CaptureWindow(frame_->GetHandle(), &shot));
    if (const char* dir = std::getenv("PRESSORA_TRACE_CAPTURES"); dir && *dir) {
      const std::string path = std::string(dir) + "/data_window_prime_lv_" + std::to_string(dpi) + ".png";
      pl::WriteSurfacePng(shot, std::wstring(path.begin(), path.end()).c_str());
    }
    const owl::TRect lane = win->Lane(0)->Rect;
    POINT origin{0, 0};
    ::MapWindowPoints(win->GetHandle(), frame_->GetHandle(), &origin, 1);
    int traced = 0;
    for (int y = lane.top; y < lane.bottom; ++y)
      for (int x = lane.left; x < lane.right; ++x)
        if (Pixel(shot, origin.x + x, origin.y + y) == lvp->Colour()) ++traced;
    EXPECT_GT(traced, lane.Width() / 2) << "the trace is in the lane";
    windows_.clear();
    delete frame_;
    frame_ = nullptr;
    automation::RunUntilIdle();
  }
}

TEST_F(DataWindowTest, LeavingTheWindowEndsTheSizeAllCursor) {
  MakeFrame(900, 300);
  TestDataWin* win = MakeWindow();
  automation::MouseMove(automation::ClientToScreenPoint(win->GetHandle(), {100, 100}));
  automation::RunUntilIdle();
  EXPECT_TRUE(win->Tracking()) << "a leave notification is armed";
  EXPECT_TRUE(DataWinBase::PointerOverDataWindow());
  automation::MouseMove(automation::ClientToScreenPoint(frame_->GetHandle(), {600, 250}));
  automation::RunUntilIdle();
  EXPECT_FALSE(win->Tracking());
  EXPECT_FALSE(DataWinBase::PointerOverDataWindow());
  automation::KeyDown(VK_CONTROL);
  automation::RunUntilIdle();
  EXPECT_FALSE(CursorIsSizeAll());
  automation::KeyUp(VK_CONTROL);
  automation::RunUntilIdle();
  // Back in: armed again.
  automation::MouseMove(automation::ClientToScreenPoint(win->GetHandle(), {50, 50}));
  automation::RunUntilIdle();
  EXPECT_TRUE(win->Tracking());
}

TEST_F(DataWindowTest, TheBackgroundIsNeverErased) {
  MakeFrame();
  TestDataWin* win = MakeWindow();
  HDC dc = ::GetDC(win->GetHandle());
  ::SetPixel(dc, 5, 5, RGB(1, 2, 3));
  EXPECT_NE(win->SendMessage(WM_ERASEBKGND, reinterpret_cast<WPARAM>(dc)), 0) << "answered as erased";
  EXPECT_EQ(::GetPixel(dc, 5, 5), RGB(1, 2, 3)) << "but nothing was painted over";
  ::ReleaseDC(win->GetHandle(), dc);
  // The cursor message of another window is answered without the window's own cursor.
  EXPECT_NE(win->SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(frame_->GetHandle()), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE)), 0);
}

namespace {

bool IsDown(PreviewControlWin* bar, UINT id) {
  return bar->Button(id)->GetButtonState() == owl::TButtonGadget::Down;
}

void ClickButton(PreviewControlWin* bar, UINT id) {
  const owl::TRect b = bar->Button(id)->GetBounds();
  const POINT at =
      automation::ClientToScreenPoint(bar->GetHandle(), POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
  automation::MouseDown(automation::Button::Left, at);
  automation::MouseUp(automation::Button::Left, at);
  automation::RunUntilIdle();
  bar->IdleAction(0);
}

// The settings preview's arrangement: a frame with a preview data window placed in an outer
// rectangle, its lanes over prime_lv (the trace scaled as the owner does), the bar under them.
class PreviewWindowTest : public DataWindowTest {
 protected:
  // Over prime_lv, or (deviceChannel) over a short record whose channel is the device's
  // ventricular pressure, so that what the device samples lands in the lane's channel.
  void Open(int dpi, bool deviceChannel = false) {
    pl::SetDisplayDpi(dpi, dpi);
    w_ = 420 * dpi / 96;
    h_ = 170 * dpi / 96;
    namespace imp = quellmar::import;
    if (deviceChannel) {
      doc_lv_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Stored");
      doc_lv_->AddChannel({L"Ventricular Pressure", L"mmHg"});
      doc_lv_->AppendRecord({0.001, NAN, {std::vector<float>(2000, 10.0f)}});
    } else {
      doc_lv_ = quellmar::DocumentFromImport(
          &host_.framework(), L"prime_lv",
          imp::ImportWfdb(std::filesystem::path(testenv::DataDir()) / "ventricular/prime_lv.hea",
                          {imp::SignalSelector::ByTitle(L"LVP")}));
    }
    ASSERT_TRUE(doc_lv_);
    MakeFrame(w_ + 40, h_ + 40);
    ::SetWindowPos(frame_->GetHandle(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    win_ = std::make_unique<PreviewDataWin>(frame_, static_cast<IKymarDataDocument*>(doc_lv_.get()));
    win_->SetSampler(&host_.sampling());
    win_->Attr.W = w_;
    win_->Attr.H = h_;
    ASSERT_TRUE(win_->Create());
    automation::RunUntilIdle();
    bar_ = dynamic_cast<PreviewControlWin*>(win_->PreviewBar());
    ASSERT_TRUE(bar_) << "the data window made the preview bar";
    grid_ = ComRef<GraticuleDrawer>::Share(
        new GraticuleDrawer(0, MakeChannelKey(0, kChannelOfRecord), 0, 0, RGB(255, 255, 255)));
    ASSERT_EQ(win_->AddDrawer(grid_.get()), S_OK);
    trace_ = ComRef<PolyLineTraceDrawer>::Share(new PolyLineTraceDrawer(0, MakeChannelKey(0, kChannelOfRecord), 1));
    ASSERT_EQ(win_->AddDrawer(trace_.get()), S_OK);
    win_->Place(owl::TRect(20, 20, 20 + w_, 20 + h_));
    automation::RunUntilIdle();
    Scale(-10, 130);
    // Placed again with the axis's labels known, as the owner does after scaling.
    win_->Place(owl::TRect(20, 20, 20 + w_, 20 + h_));
    automation::RunUntilIdle();
  }
  // The lane's scaling and its axis window: `low` to `high` mmHg, values upward.
  void Scale(double low, double high) {
    const double laneHeight = win_->Lane(0)->Rect.Height();
    const ZELTransformPair scaling{-laneHeight / (high - low), -high};
    win_->Lane(0)->OnScalingChanged(1, 0, &scaling);
    grid_->SetScaling(1, 0, &scaling, nullptr);
    grid_->ApplySettings(static_cast<ILaneDisplaySettings*>(&host_.display_settings()), nullptr, -1);
    if (IGraphAxis* axis = win_->Lane(0)->LeftAxis()) {
      const ZELAxisWindow window{high, low};
      axis->SetWindow(&window);
    }
  }
  pl::Surface Shot(const std::string& name) {
    win_->MarkAllLayersDirty();
    win_->Invalidate(false);
    automation::RunUntilIdle();
    automation::PaintNow(frame_->GetHandle(), true);
    pl::Surface shot;
    EXPECT_TRUE(pl::CaptureWindow(frame_->GetHandle(), &shot));
    if (const char* dir = std::getenv("PRESSORA_TRACE_CAPTURES"); dir && *dir) {
      const std::string path = std::string(dir) + "/" + name + ".png";
      pl::WriteSurfacePng(shot, std::wstring(path.begin(), path.end()).c_str());
    }
    return shot;
  }
  int TracePixels(const pl::Surface& shot) {
    const owl::TRect lane = win_->Lane(0)->Rect;
    const owl::TRect at = win_->GetWindowRect();
    POINT origin{at.left, at.top};
    ::ScreenToClient(frame_->GetHandle(), &origin);
    int n = 0;
    for (int y = lane.top; y < lane.bottom; ++y)
      for (int x = lane.left; x < lane.right; ++x)
        if (Pixel(shot, origin.x + x, origin.y + y) == trace_->Colour()) ++n;
    return n;
  }
  void Close() {
    host_.sampling().sampler().Stop();
    grid_.Reset();
    trace_.Reset();
    win_.reset();
    delete frame_;
    frame_ = nullptr;
    automation::RunUntilIdle();
    doc_lv_.Reset();
  }
  void TearDown() override {
    Close();
    DataWindowTest::TearDown();
  }

  int w_ = 0, h_ = 0;
  quellmar::Ref<quellmar::RecordingDocument> doc_lv_;
  std::unique_ptr<PreviewDataWin> win_;
  PreviewControlWin* bar_ = nullptr;
  ComRef<GraticuleDrawer> grid_;
  ComRef<PolyLineTraceDrawer> trace_;
};

}  // namespace

TEST_F(PreviewWindowTest, TheStoredRecordWithTheBarUnderTheLanes) {
  REQUIRE_RECORDINGS();
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    ASSERT_NO_FATAL_FAILURE(Open(dpi));
    EXPECT_TRUE(IsDown(bar_, kPreviewStoredRecord));
    const pl::Surface shot = Shot("preview_window_stored_" + std::to_string(dpi));
    EXPECT_GT(TracePixels(shot), w_ / 2);
    // The bar sits under the outer rectangle's left edge, 2 pixels in, below the pane's window.
    const owl::TRect bar = bar_->GetWindowRect(), pane = win_->GetWindowRect();
    EXPECT_GE(bar.top, pane.bottom);
    // The scroll bar beside it starts right of its last button (at 96 DPI the bar is wider
    // than the axis column, and the scroll bar's left arrow covered the Pause button).
    auto* scroll = dynamic_cast<ScrollBarWin*>(win_->ScrollBarControl());
    ASSERT_TRUE(scroll);
    const owl::TRect arrows = scroll->GetWindowRect();
    EXPECT_GE(arrows.left, bar.right) << "scroll bar " << arrows.left << ", bar ends " << bar.right;
    EXPECT_GT(arrows.Width(), 0);
    Close();
  }
}

// A start the device refuses leaves the start button up and the stored record on screen; the
// next start samples.
// Moved without a change of size, the preview window takes its bar along with the other controls.
TEST_F(PreviewWindowTest, AMovedWindowTakesItsBarAlong) {
  ASSERT_NO_FATAL_FAILURE(Open(96, true));
  auto placeIn = [&](HWND w) {
    RECT r{};
    ::GetWindowRect(w, &r);
    POINT p{r.left, r.top};
    ::ScreenToClient(frame_->GetHandle(), &p);
    return owl::TRect(p.x, p.y, p.x + r.right - r.left, p.y + r.bottom - r.top);
  };
  const owl::TRect window = placeIn(win_->GetHandle()), bar = placeIn(bar_->GetHandle());
  ::MoveWindow(win_->GetHandle(), window.left + 9, window.top + 6, window.Width(), window.Height(), TRUE);
  automation::RunUntilIdle();
  EXPECT_EQ(placeIn(bar_->GetHandle()), bar.OffsetBy(9, 6));
}

TEST_F(PreviewWindowTest, AFailedStartLeavesTheStartButtonUp) {
  REQUIRE_RECORDINGS();
  ASSERT_NO_FATAL_FAILURE(Open(96));
  host_.sampling().sampler().ScriptFailures({E_FAIL, L"The amplifier is not connected.", S_OK, L"", -1, L""});
  ClickButton(bar_, kPreviewStart);
  auto boxes = host_.app().MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(boxes.back().text, L"The amplifier is not connected.");
  EXPECT_EQ(boxes.back().caption, L"Quellmar");
  EXPECT_FALSE(host_.sampling().sampler().IsSampling());
  EXPECT_EQ(win_->State(), kPreviewStored);
  EXPECT_FALSE(IsDown(bar_, kPreviewStart)) << "nothing samples, so Start is not pressed";
  EXPECT_TRUE(IsDown(bar_, kPreviewStoredRecord));
  EXPECT_EQ(win_->ShownRecord(), static_cast<IUnknown*>(static_cast<IKymarDataDocument*>(doc_lv_.get())))
      << "the shown record's identity";

  host_.sampling().sampler().ScriptFailures({});
  ClickButton(bar_, kPreviewStart);
  EXPECT_TRUE(host_.sampling().sampler().IsSampling());
  EXPECT_EQ(win_->State(), kPreviewSampling);
  EXPECT_TRUE(IsDown(bar_, kPreviewStart));
  EXPECT_FALSE(IsDown(bar_, kPreviewStoredRecord));
  ClickButton(bar_, kPreviewPause);
  EXPECT_FALSE(host_.sampling().sampler().IsSampling());
  EXPECT_TRUE(IsDown(bar_, kPreviewPause));
  ClickButton(bar_, kPreviewStoredRecord);
  EXPECT_EQ(win_->State(), kPreviewStored);
  EXPECT_EQ(win_->ScratchRecord(), nullptr);
}

// The preview while the simulated device samples into its scratch record: the newest data at
// the right, the Start button pressed.
TEST_F(PreviewWindowTest, WhileTheDeviceSamples) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    ASSERT_NO_FATAL_FAILURE(Open(dpi, true));
    // The device records its left-ventricular pressure, the stored record's channel.
    ASSERT_TRUE(host_.sampling().sampler().SetChannels({quellmar::device::Channel::Ventricular}));
    ClickButton(bar_, kPreviewStart);
    ASSERT_TRUE(host_.sampling().sampler().IsSampling());
    EXPECT_TRUE(IsDown(bar_, kPreviewStart));
    automation::AdvanceClock(3000);
    const pl::Surface shot = Shot("preview_window_sampling_" + std::to_string(dpi));
    EXPECT_GT(TracePixels(shot), 100) << "three seconds of sampled pressure in the lane";
    ClickButton(bar_, kPreviewPause);
    EXPECT_FALSE(host_.sampling().sampler().IsSampling());
    Close();
  }
}

namespace {

// Writes down the preview notices the pane's subject tells it.
class NoticeWatcher final : public IObserver {
 public:
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    *out = nullptr;
    if (iid != IID_IUnknown && iid != iid_of<IObserver>::value) return E_NOINTERFACE;
    *out = static_cast<IObserver*>(this);
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return 1; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return 1; }
  HRESULT STDMETHODCALLTYPE Subscribe(ISubject*, LPARAM, LPARAM) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE Notify(ISubject*, DWORD id, LPARAM, const void* data) noexcept override {
    if (id == MakeRegistryId(kPreviewCommandNoticeGuid, 0)) {
      const auto* notice = static_cast<const PreviewCommandNotice*>(data);
      heard.push_back({notice->value, notice->record});
    }
    return S_OK;
  }
  std::vector<std::pair<LONG, IUnknown*>> heard;
};

}  // namespace

TEST_F(PreviewWindowTest, EachButtonTellsThePanesObserversTheRecordItChose) {
  ASSERT_NO_FATAL_FAILURE(Open(96, true));
  NoticeWatcher watcher;
  ISubject& subject = *win_;
  ASSERT_EQ(subject.Attach(&watcher), S_OK);
  ASSERT_NE(MakeRegistryId(kPreviewCommandNoticeGuid, 0) >> 16, 0u) << "the registry gives the kind an id";
  ClickButton(bar_, kPreviewStart);
  IUnknown* scratch = win_->ScratchRecord();
  ASSERT_TRUE(scratch);
  ClickButton(bar_, kPreviewPause);
  ClickButton(bar_, kPreviewStoredRecord);
  const IUnknown* stored = static_cast<IKymarDataDocument*>(doc_lv_.get());
  ASSERT_EQ(watcher.heard.size(), 3u);
  EXPECT_EQ(watcher.heard[0], (std::pair<LONG, IUnknown*>{1, scratch}));
  EXPECT_EQ(watcher.heard[1], (std::pair<LONG, IUnknown*>{1, scratch}));
  EXPECT_EQ(watcher.heard[2].first, 0);
  EXPECT_EQ(watcher.heard[2].second, stored);
  subject.Detach(&watcher);
}
