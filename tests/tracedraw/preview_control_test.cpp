// The preview control bar over a scripted preview pane: its buttons and their starting states,
// clicks reaching the pane and the observers' notice with the right record, the start and
// pause buttons' enabled states with and without a sampler, the tooltips (the missing hardware
// named), the pane's state mirrored, enabling, and the bar captured at 96 and 144 DPI.
#include "tracedraw/preview_control.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include <owl/tooltip.h>
#include <pl/automation_ui.h>
#include <pl/capture.h>

#include "pane_window.h"
#include "tracedraw_support.h"

using namespace KymarDraw;
using namespace pl::automation;

namespace {

// A preview pane as the bar sees it: keeps the commands and notices it gets and follows the
// state rules of the preview (a command equal to the state does nothing; nothing without a
// sampler).
class ScriptedOwner final : public PreviewControlOwner {
 public:
  // The command is logged before the sampler is looked at, so commands shows what the bar sent
  // even where state stays as it was. A test can therefore tell a click the bar held back from one
  // the pane ignored.
  void OnPreviewCommand(UINT command) override {
    commands.push_back(command);
    if (sampler) state = command;
  }
  bool HasSampler() const override { return sampler; }
  IUnknown* StoredRecord() const override { return stored; }
  IUnknown* ScratchRecord() const override { return scratch; }
  void NotifyPreviewObservers(LONG value, IUnknown* record) override { notices.push_back({value, record}); }
  void PreviewControlGone(const PreviewControl*) override { gone = true; }

  struct Notice {
    LONG value;
    IUnknown* record;
    // Compares both fields, the record by its address, so a test can check a whole sequence of
    // notices with one EXPECT_EQ.
    bool operator==(const Notice&) const = default;
  };
  bool sampler = true;
  UINT state = kPreviewStoredRecord;
  // Made-up addresses that serve only as two distinct identities. Nothing stands behind them, so a
  // bar that called through either pointer, even to count a reference, would crash the test.
  IUnknown* stored = reinterpret_cast<IUnknown*>(0x1000);
  IUnknown* scratch = reinterpret_cast<IUnknown*>(0x2000);
  std::vector<UINT> commands;
  std::vector<Notice> notices;
  bool gone = false;
};

// Asks the bar for a button's tooltip without hovering: the enabler holds a reference to text, and
// passing it straight to EvCommandEnable lets the bar write the tip into it. The text starts
// empty, so a bar that sets no tip yields an empty string.
std::wstring TipOf(PreviewControlWin& bar, UINT id) {
  std::wstring text;
  owl::TTooltipEnabler tip(id, bar.GetHandle(), text);
  bar.EvCommandEnable(tip);
  return text;
}

// The id must belong to a button the bar has: Button gives null for one left out by the style, and
// the result is dereferenced unchecked.
bool IsDown(const PreviewControlWin& bar, UINT id) {
  return bar.Button(id)->GetButtonState() == owl::TButtonGadget::Down;
}

class PreviewControlTest : public ::testing::Test {
 protected:
  void SetUp() override { Open(0); }
  // The window, and the bar with it, goes before the display is set back to 96 DPI. The setting
  // outlives the fixture, so without this a test that ends at 144 DPI would pass it on to the next
  // one.
  void TearDown() override {
    window_.reset();
    pl::SetDisplayDpi(96, 96);
  }
  // Builds the host window and the bar for a style. SetUp has already run it with style 0, so a
  // test wanting another style or DPI resets window_ first and calls it again. A failed ASSERT
  // here leaves only this function; a test calling it directly carries on.
  void Open(DWORD style) {
    window_ = std::make_unique<tracetest::HostWindow>(300, 120);
    ASSERT_TRUE(window_->Create());
    bar_ = new PreviewControlWin(window_.get(), &owner_, style);
    ASSERT_TRUE(bar_->Create());
    owl::TSize size;
    bar_->GetSize(&size);
    bar_->MoveTo(owl::TRect(owl::TPoint(4, 4), size));
    RunUntilIdle();
    // Running the idle pass by hand brings the buttons' enabled states up to date with the owner,
    // so the checks that follow do not depend on when the message loop would get to it.
    bar_->IdleAction(0);
  }
  // Presses and releases the left button at the centre of the gadget. Its bounds are relative to
  // the bar, hence the conversion to screen coordinates. The input goes by position and not to the
  // gadget itself, so a disabled button can be clicked too.
  void Click(UINT id) {
    const owl::TRect b = bar_->Button(id)->GetBounds();
    const POINT at = ClientToScreenPoint(bar_->GetHandle(), POINT{(b.left + b.right) / 2, (b.top + b.bottom) / 2});
    MouseDown(Button::Left, at);
    MouseUp(Button::Left, at);
    RunUntilIdle();
    bar_->IdleAction(0);
  }

  // Declared before window_ and so destroyed after it: the bar calls PreviewControlGone on the
  // owner when the window deletes it, and the owner must still exist then.
  ScriptedOwner owner_;
  std::unique_ptr<tracetest::HostWindow> window_;
  // Dangles as soon as window_ is reset, until Open stores the next bar.
  PreviewControlWin* bar_ = nullptr;  // a child of window_
};

}  // namespace

TEST_F(PreviewControlTest, ThreeButtonsWithTheStoredRecordPressed) {
  std::vector<int> ids;
  for (owl::TGadget* g = bar_->FirstGadget(); g; g = bar_->NextGadget(*g)) ids.push_back(g->GetId());
  // The vectors are compared in order, so this fixes the sequence of the gadgets as well as their
  // ids; 100 is the one missing under kStyleNoStoredRecord.
  EXPECT_EQ(ids, (std::vector<int>{100, 101, 102}));
  EXPECT_TRUE(IsDown(*bar_, kPreviewStoredRecord));
  EXPECT_FALSE(IsDown(*bar_, kPreviewStart));
  EXPECT_FALSE(IsDown(*bar_, kPreviewPause));
  EXPECT_FALSE(bar_->GetStyle() & WS_BORDER);
  for (UINT id : {kPreviewStoredRecord, kPreviewStart, kPreviewPause}) {
    ASSERT_TRUE(bar_->Button(id)->MainImage()) << id;
    EXPECT_TRUE(bar_->Button(id)->MainIsSvg()) << id;
  }
  EXPECT_TRUE(bar_->Button(kPreviewStart)->GetEnabled());
  EXPECT_FALSE(bar_->Button(kPreviewPause)->GetEnabled()) << "no pause while the stored record shows";
}

TEST_F(PreviewControlTest, WithoutTheStoredRecordButtonStartIsPressed) {
  window_.reset();
  Open(PreviewControlWin::kStyleNoStoredRecord);
  std::vector<int> ids;
  for (owl::TGadget* g = bar_->FirstGadget(); g; g = bar_->NextGadget(*g)) ids.push_back(g->GetId());
  EXPECT_EQ(ids, (std::vector<int>{101, 102}));
  EXPECT_EQ(bar_->Button(kPreviewStoredRecord), nullptr);
  // The scripted owner's state is still kPreviewStoredRecord here, so the pressed button follows
  // from the style and not from the owner.
  EXPECT_TRUE(IsDown(*bar_, kPreviewStart));
}

TEST_F(PreviewControlTest, ClicksGoToThePaneAndTellTheObserversTheRecord) {
  using Notice = ScriptedOwner::Notice;
  Click(kPreviewStart);
  EXPECT_EQ(owner_.commands, std::vector<UINT>{kPreviewStart});
  EXPECT_TRUE(IsDown(*bar_, kPreviewStart));
  EXPECT_FALSE(IsDown(*bar_, kPreviewStoredRecord)) << "exclusive";
  EXPECT_TRUE(bar_->Button(kPreviewPause)->GetEnabled()) << "pause once sampling";
  Click(kPreviewPause);
  EXPECT_TRUE(IsDown(*bar_, kPreviewPause));
  EXPECT_FALSE(IsDown(*bar_, kPreviewStart));
  Click(kPreviewStoredRecord);
  EXPECT_EQ(owner_.commands, (std::vector<UINT>{kPreviewStart, kPreviewPause, kPreviewStoredRecord}));
  // Start and pause both report value 1 with the scratch record, since either way that record is
  // on screen; only the return to the stored record reports 0 with the stored one.
  EXPECT_EQ(owner_.notices, (std::vector<Notice>{{1, owner_.scratch}, {1, owner_.scratch}, {0, owner_.stored}}));
  EXPECT_EQ(owner_.state, kPreviewStoredRecord);
  EXPECT_FALSE(bar_->Button(kPreviewPause)->GetEnabled());
}

TEST_F(PreviewControlTest, WithoutASamplerStartAndPauseAreDisabledAndTheTipSaysWhy) {
  owner_.sampler = false;
  // The owner does not tell the bar that its sampler went away; the bar finds out when the idle
  // pass asks HasSampler.
  bar_->IdleAction(0);
  EXPECT_FALSE(bar_->Button(kPreviewStart)->GetEnabled());
  EXPECT_FALSE(bar_->Button(kPreviewPause)->GetEnabled());
  EXPECT_TRUE(bar_->Button(kPreviewStoredRecord)->GetEnabled());
  EXPECT_EQ(TipOf(*bar_, kPreviewStart), L"No Vantrock available - sampling is disabled");
  Click(kPreviewStart);
  // ScriptedOwner logs commands even without a sampler, so an empty list proves that the bar
  // itself held the click back.
  EXPECT_TRUE(owner_.commands.empty()) << "a disabled button sends nothing";
  EXPECT_TRUE(IsDown(*bar_, kPreviewStoredRecord));
}

TEST_F(PreviewControlTest, TooltipsNameTheButtons) {
  EXPECT_EQ(TipOf(*bar_, kPreviewStoredRecord), L"Kymar View");
  EXPECT_EQ(TipOf(*bar_, kPreviewStart), L"Start Sampling");
  EXPECT_EQ(TipOf(*bar_, kPreviewPause), L"Pause Sampling");
  ASSERT_TRUE(bar_->GetTooltip());
  EXPECT_EQ(bar_->GetTooltip()->GetToolCount(), 3u);
}

TEST_F(PreviewControlTest, ThePanesStateIsMirroredAndShowStoredRecordRunsItsCommand) {
  bar_->ShowState(kPreviewStart);
  EXPECT_TRUE(IsDown(*bar_, kPreviewStart));
  EXPECT_FALSE(IsDown(*bar_, kPreviewStoredRecord));
  EXPECT_TRUE(owner_.commands.empty()) << "mirroring runs no command";
  // Unlike ShowState, this acts as a click on the button would: it presses it, sends the command
  // and notifies the observers, each once.
  bar_->ShowStoredRecord();
  EXPECT_TRUE(IsDown(*bar_, kPreviewStoredRecord));
  EXPECT_FALSE(IsDown(*bar_, kPreviewStart));
  EXPECT_EQ(owner_.commands, std::vector<UINT>{kPreviewStoredRecord});
  ASSERT_EQ(owner_.notices.size(), 1u);
  EXPECT_EQ(owner_.notices[0].value, 0);
}

TEST_F(PreviewControlTest, DisablingTheBarDisablesEveryButton) {
  bar_->Enable(false);
  EXPECT_FALSE(bar_->IsEnabled());
  for (UINT id : {kPreviewStoredRecord, kPreviewStart, kPreviewPause}) EXPECT_FALSE(bar_->Button(id)->GetEnabled()) << id;
  bar_->Enable(true);
  EXPECT_TRUE(bar_->IsEnabled());
  // Only this button is checked after enabling, as it is the one that needs neither a sampler nor
  // a running preview.
  EXPECT_TRUE(bar_->Button(kPreviewStoredRecord)->GetEnabled());
}

TEST_F(PreviewControlTest, TheOwnerIsToldWhenTheParentDeletesTheBar) {
  // Destroying the parent deletes the bar, so only owner_ may be looked at afterwards.
  window_.reset();
  EXPECT_TRUE(owner_.gone);
}

TEST_F(PreviewControlTest, TheBarAt96And144Dpi) {
  int widths[2] = {};
  int i = 0;
  for (int dpi : {96, 144}) {
    // The old window goes before the DPI changes, so that the new window and bar are built
    // entirely at the new setting.
    window_.reset();
    pl::SetDisplayDpi(dpi, dpi);
    Open(0);
    bar_->ShowState(kPreviewStart);
    bar_->IdleAction(0);  // pause is enabled while sampling
    owl::TSize size;
    bar_->GetSize(&size);
    widths[i++] = size.cx;
    EXPECT_EQ(bar_->GetWindowRect().Size(), size) << dpi;
    // Three buttons side by side, each at least the image's scaled size.
    const int image = 18 * dpi / 96;
    // The scaled image is 18 * 96 / 96 = 18 pixels wide at 96 DPI and 18 * 144 / 96 = 27 at 144.
    for (UINT id : {kPreviewStoredRecord, kPreviewStart, kPreviewPause})
      EXPECT_GE(bar_->Button(id)->GetBounds().Width(), image) << dpi;
    // Painting is forced before the capture so that the picture holds the state just shown and not
    // an earlier or blank one.
    PaintNow(bar_->GetHandle(), true);
    pl::Surface picture;
    ASSERT_TRUE(pl::CaptureWindow(bar_->GetHandle(), &picture));
    // Writes a PNG for viewing only when the variable names a directory; the pixel checks below
    // use the picture in memory and run either way.
    if (const char* dir = std::getenv("PRESSORA_TRACE_CAPTURES")) {
      const std::string path = std::string(dir) + "/preview_control_" + std::to_string(dpi) + ".png";
      EXPECT_TRUE(pl::CaptureWindowPng(bar_->GetHandle(), std::wstring(path.begin(), path.end()).c_str()));
    }
    // The start triangle's green is drawn in its button.
    const owl::TRect b = bar_->Button(kPreviewStart)->GetBounds();
    int green = 0;
    for (int y = b.top; y < b.bottom; ++y)
      for (int x = b.left; x < b.right; ++x) {
        // Pixels are three bytes each, row after row without padding: in a picture 100 wide, x = 5
        // and y = 2 start at byte (2 * 100 + 5) * 3 = 615.
        const uint8_t* p = &picture.pixels[(static_cast<size_t>(y) * picture.width + x) * 3];
        // The middle byte must be high while both others are low, so greys and white, whose three
        // bytes are about equal, are not counted.
        if (p[1] > 120 && p[0] < 90 && p[2] < 110) ++green;
      }
    EXPECT_GT(green, 10) << dpi;
  }
  // Full scaling would give 1.5 times the width; 1.3 leaves room for parts that grow less. From 60
  // pixels at 96 DPI the bar must exceed 60 * 13 / 10 = 78, where full scaling gives 90.
  EXPECT_GT(widths[1], widths[0] * 13 / 10);
}
