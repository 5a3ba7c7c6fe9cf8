// The time scale over a host recording: ticks and texts per record, the record boxes and their
// thinning, the "(ms)" caption, copies of the scale and of its label drawer, stored state.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include <pl/automation.h>

#include "foundation/binstream/binstream.h"
#include "foundation/xorv.h"
#include "recording_fixture.h"
#include "tracedraw/comref.h"
#include "tracedraw/time_scale.h"
#include "tracedraw_support.h"

using namespace KymarDraw;

namespace {

constexpr COLORREF kBox = RGB(30, 30, 108);
constexpr COLORREF kBlack = RGB(0, 0, 0);

// Records of the given lengths (samples at `interval` s) in a map with gaps of `gap` columns.
class TimeScaleTest : public tracetest::RecordingTest {
 protected:
  void MakeRecords(const std::vector<int>& lengths, double interval, LONG gap, double pixelsPerSample = 1.0) {
    doc_ = quellmar::RecordingDocument::Create(&host_.framework(), L"Scale");
    doc_->AddChannel({L"Pressure", L"mmHg"});
    for (int n : lengths) {
      std::vector<float> samples(n);
      for (int i = 0; i < n; ++i) samples[i] = static_cast<float>(std::sin(i * 0.05) * 50 + 80);
      doc_->AppendRecord({interval, NAN, {samples}});
    }
    auto maps = quellmar::QueryAs<IKymarRecordMaps>(static_cast<IKymarDataDocument*>(doc_.get()));
    ASSERT_TRUE(maps);
    ASSERT_EQ(maps->CreatePixMap(0, map_.Out()), S_OK);
    map_->SetGap(KYMAR_GAP_FIRST, 0);
    map_->SetGap(KYMAR_GAP_BETWEEN, gap);
    const KymarRatio ratio{static_cast<LONGLONG>(std::lround(1000 / pixelsPerSample)), 1000};
    map_->SetRatio(&ratio);
    map_->Recompute();
    pane_.map = map_.get();
    pane_.caching = false;
  }

  ComRef<TimeScale> MakeScale(int width) {
    auto scale = ComRef<TimeScale>::Share(new TimeScale(&pane_));
    scale->EnsureLabelDrawer();
    scale->SetLayout(0, {0, 0}, owl::TRect(0, 0, width, scale->Height));
    return scale;
  }

  void Paint(TimeScale& scale, owl::TDC& dc, LONGLONG first, int width, DWORD format = 2) {
    tracetest::PaintTimeScale(scale, map_.get(), dc, first, width, pane_.pixelsPerMm, format);
  }

  // Left edges of the record boxes: columns with box colour in the top rows after one without.
  static std::vector<int> BoxStarts(const tracetest::Canvas& c) {
    auto boxed = [&](int x) {
      for (int y = 0; y < c.Height(); ++y)
        if (c.At(x, y) == kBox) return true;
      return false;
    };
    std::vector<int> starts;
    for (int x = 0; x < c.Width(); ++x)
      if (boxed(x) && (x == 0 || !boxed(x - 1))) starts.push_back(x);
    return starts;
  }

  tracetest::PaneStandIn pane_;
};

}  // namespace

TEST(TimeScaleLabels, RecordBoxesThinOutWithShortRecords) {
  const std::vector<LONG> numbers = {1, 2, 3, 4, 5, 7, 10, 12, 100, 200};
  struct Case {
    LONGLONG average;
    std::vector<LONG> shown;
  } cases[] = {
      {51, numbers},           {50, {2, 4, 10, 12, 100, 200}}, {26, {2, 4, 10, 12, 100, 200}},
      {25, {5, 10, 100, 200}}, {11, {5, 10, 100, 200}},        {10, {100, 200}},
      {5, {100, 200}},         {0, {100, 200}},
  };
  for (const Case& c : cases) {
    std::vector<LONG> shown;
    for (LONG n : numbers)
      if (ShowsRecordLabel(c.average, n)) shown.push_back(n);
    EXPECT_EQ(shown, c.shown) << c.average;
  }
}

TEST_F(TimeScaleTest, TwelveRecordsOfThirtyColumnsBoxOnlyEvenRecords) {
  MakeRecords(std::vector<int>(12, 30), 0.01, 0);
  auto scale = MakeScale(360);
  tracetest::Canvas canvas(360, scale->Height);
  Paint(*scale.get(), canvas.dc(), 0, 360);
  const std::vector<int> starts = BoxStarts(canvas);
  // Boxes of records 2, 4, ..., 12 at their starts (record r starts at column 30 (r - 1); the
  // box's fill reaches one column further left).
  ASSERT_EQ(starts.size(), 6u);
  for (size_t i = 0; i < starts.size(); ++i) EXPECT_EQ(starts[i], 30 * static_cast<int>(2 * i + 1) - 1) << i;
}

TEST_F(TimeScaleTest, NarrowRecordBoxIsCentredOnItsStartButNotTheLast) {
  // Records of 60 samples: average 60 > 50, every record is boxed. Record 7's number is 1
  // character wide; a record of 5 columns is too narrow for it.
  std::vector<int> lengths(6, 100);
  lengths.push_back(5);
  lengths.push_back(100);
  MakeRecords(lengths, 0.01, 0);
  auto scale = MakeScale(800);
  tracetest::Canvas canvas(800, scale->Height);
  Paint(*scale.get(), canvas.dc(), 0, 800);
  canvas.Save("timescale_narrow");
  const std::vector<int> starts = BoxStarts(canvas);
  ASSERT_EQ(starts.size(), 8u);
  for (int r = 0; r < 6; ++r) EXPECT_EQ(starts[r], 100 * r - (r == 0 ? 0 : 1)) << r;  // the box fill is 1 wider
  // Record 7 starts at 600; its box of width w starts w / 2 + 2 further left (and the fill 1 more).
  SIZE w{};
  {
    HGDIOBJ old = SelectObject(canvas.hdc(), scale->FontHandle());
    GetTextExtentPoint32W(canvas.hdc(), L"4", 1, &w);
    SelectObject(canvas.hdc(), old);
  }
  EXPECT_EQ(starts[6], 600 - w.cx / 2 - 2 - 1);
  // The last record (8) is narrow in no sense here; make the narrow record the last one.
  MakeRecords({100, 100, 100, 5}, 0.01, 0);
  auto last = MakeScale(400);
  tracetest::Canvas canvas2(400, last->Height);
  Paint(*last.get(), canvas2.dc(), 0, 400);
  const std::vector<int> starts2 = BoxStarts(canvas2);
  ASSERT_EQ(starts2.size(), 4u);
  EXPECT_EQ(starts2[3], 300 - 1);
}

TEST_F(TimeScaleTest, TicksAndTextsFollowTheRecordTime) {
  MakeRecords({300, 300}, 0.01, 20);
  auto scale = MakeScale(640);
  tracetest::Canvas canvas(640, scale->Height);
  Paint(*scale.get(), canvas.dc(), 0, 640);
  // 0.01 s a column: ticks every 20 columns, 1 s labels every 100. Major ticks are 2 pixels
  // long, minor ones 1: row 1 is black at the major ticks only.
  EXPECT_EQ(canvas.At(100, 0), kBlack);
  EXPECT_EQ(canvas.At(100, 1), kBlack);
  EXPECT_EQ(canvas.At(120, 0), kBlack);
  EXPECT_NE(canvas.At(120, 1), kBlack);
  EXPECT_NE(canvas.At(110, 0), kBlack);
  // The second record starts at 320 after a gap of 20: its ticks restart there (0 s at 320,
  // under its record box).
  EXPECT_EQ(BoxStarts(canvas), (std::vector<int>{0, 319}));
  EXPECT_EQ(canvas.At(340, 0), kBlack);
  EXPECT_NE(canvas.At(340, 1), kBlack);
  EXPECT_EQ(canvas.At(420, 1), kBlack);
  EXPECT_NE(canvas.At(310, 0), kBlack);  // nothing in the gap
  // Texts below the ticks: dark pixels under 100 ("1") and under 200 ("2").
  const RECT under1{90, 4, 111, scale->Height};
  EXPECT_GT(canvas.CountColour(kBlack, under1), 0);
  const RECT emptyBand{130, 4, 170, scale->Height};
  EXPECT_EQ(canvas.CountColour(kBlack, emptyBand), 0);
  canvas.Save("timescale_small");
}

// Dark grey or black pixels (text is smoothed) in a rectangle of a canvas; not the record box's
// blue.
int DarkIn(const tracetest::Canvas& c, RECT r) {
  int n = 0;
  for (int y = std::max<LONG>(r.top, 0); y < std::min<LONG>(r.bottom, c.Height()); ++y)
    for (int x = std::max<LONG>(r.left, 0); x < std::min<LONG>(r.right, c.Width()); ++x) {
      const COLORREF p = c.At(x, y);
      if (GetRValue(p) + GetGValue(p) + GetBValue(p) < 384 && GetBValue(p) < GetRValue(p) + 40) ++n;
    }
  return n;
}

// The dark pixels of `text` drawn whole in the scale's font, and its width.
std::pair<int, int> WholeText(TimeScale& scale, const wchar_t* text) {
  tracetest::Canvas c(100, scale.Height);
  HGDIOBJ old = SelectObject(c.hdc(), scale.FontHandle());
  SIZE size{};
  GetTextExtentPoint32W(c.hdc(), text, static_cast<int>(wcslen(text)), &size);
  TextOutW(c.hdc(), 10, 4, text, static_cast<int>(wcslen(text)));
  SelectObject(c.hdc(), old);
  return {DarkIn(c, {0, 0, 100, scale.Height}), size.cx};
}

// A label at an end of the strip is drawn whole: the "0" at the recording's start is shifted
// inside, clear of the record box over the start; the last label is shifted left of the right
// end; a label whose tick has scrolled off the strip is left out. Before, the "0" was centred
// on the strip's left edge, half of it cut off and the rest under the box, at 96 and 144 DPI.
TEST_F(TimeScaleTest, LabelsAtTheStripsEndsAreShiftedInsideOrLeftOutNeverCut) {
  for (int dpi : {96, 144}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    MakeRecords({310}, 0.01, 0);
    // 0.01 s a column: labels every second, 100 columns apart, at columns 0, 100, 200, 300.
    struct Case {
      LONGLONG first;
      int width;
      const wchar_t* label;  // the label at the end looked at
      bool atLeft;
      bool drawn;
    } cases[] = {
        {0, 250, L"0", true, true},     // the start of the recording, under the record box
        {0, 302, L"3", false, true},    // the 3 s tick two columns from the right end
    };
    for (const Case& c : cases) {
      SCOPED_TRACE(std::to_string(c.first) + " +" + std::to_string(c.width));
      auto scale = MakeScale(c.width);
      tracetest::Canvas canvas(c.width, scale->Height);
      Paint(*scale.get(), canvas.dc(), c.first, c.width);
      canvas.Save("timescale_ends_" + std::to_string(dpi) + "_" + std::to_string(c.first) + "_" +
                  std::to_string(c.width));
      const auto [whole, w] = WholeText(*scale.get(), c.label);
      ASSERT_GT(whole, 3);
      // Below the ticks (rows from 3) near the end: the label's text, whole, or nothing.
      const int reach = w + 30 * dpi / 96;
      const RECT end = c.atLeft ? RECT{0, 3, reach, scale->Height} : RECT{c.width - reach, 3, c.width, scale->Height};
      const std::vector<int> boxes = BoxStarts(canvas);
      if (c.drawn) {
        EXPECT_EQ(DarkIn(canvas, end), whole) << "the whole label";
      } else {
        EXPECT_EQ(DarkIn(canvas, end), 0) << "no part of a label";
      }
      if (c.first == 0 && c.atLeft) {
        EXPECT_EQ(boxes, std::vector<int>{0}) << "the record box at the start";
      }
    }
    // A block that starts left of the strip, as a pane draws one with room for the labels
    // that reach into view: the 1 s tick lies two columns left of the strip.
    auto scale = MakeScale(150);
    tracetest::Canvas canvas(150, scale->Height);
    auto* drawer = static_cast<TimeLabelDrawer*>(scale->DrawerAt(0));
    TimeTickInfo ticks;
    ticks.Init();
    ticks.SetStep(0.01, pane_.pixelsPerMm);
    HGDIOBJ old = SelectObject(canvas.hdc(), scale->FontHandle());
    const UINT align = SetTextAlign(canvas.hdc(), TA_CENTER);
    drawer->Draw(&canvas.dc(), 90, 250, {90, 0}, -12, owl::TRect(0, 0, 150, scale->Height), 0, &ticks, nullptr);
    SetTextAlign(canvas.hdc(), align);
    SelectObject(canvas.hdc(), old);
    canvas.Save("timescale_ends_" + std::to_string(dpi) + "_scrolled");
    EXPECT_EQ(DarkIn(canvas, {0, 3, 30 * dpi / 96, scale->Height}), 0) << "no part of the 1 s label";
    EXPECT_GT(DarkIn(canvas, {80, 3, 110, scale->Height}), 3) << "the 2 s label at 88";
    // While the pane follows the newest data (its layers a ring whose seam is no end of the
    // picture) the texts are drawn where they fall: the 1 s and 2 s texts are there.
    pane_.autoFollow = pane_.following = true;
    auto following = MakeScale(250);
    tracetest::Canvas ring(250, following->Height);
    Paint(*following.get(), ring.dc(), 0, 250);
    EXPECT_GT(DarkIn(ring, {90, 3, 111, following->Height}), 3) << "the 1 s text";
    EXPECT_GT(DarkIn(ring, {190, 3, 211, following->Height}), 3) << "the 2 s text";
    pane_.autoFollow = pane_.following = false;
  }
  pl::SetDisplayDpi(96, 96);
}

TEST_F(TimeScaleTest, ABlockOfALaterRecordKeepsWhatIsLeftOfIt) {
  MakeRecords({100, 100}, 0.01, 0);
  auto scale = MakeScale(200);
  tracetest::Canvas canvas(200, scale->Height, RGB(255, 0, 0));
  auto* drawer = static_cast<TimeLabelDrawer*>(scale->DrawerAt(0));
  TimeTickInfo ticks;
  ticks.Init();
  ticks.SetStep(0.01, pane_.pixelsPerMm);
  const owl::TRect clip(0, 0, 200, scale->Height);
  // The second record's block drawn at x 100: columns left of 100 stay red.
  drawer->Draw(&canvas.dc(), 100, 200, {0, 1}, 100, clip, 0, &ticks, nullptr);
  EXPECT_EQ(canvas.At(50, 5), RGB(255, 0, 0));
  EXPECT_EQ(canvas.At(150, 5), RGB(255, 255, 255));
  // The first record's block clears from the clip's left edge.
  canvas.Clear(RGB(255, 0, 0));
  drawer->Draw(&canvas.dc(), 50, 100, {50, 0}, 50, clip, 0, &ticks, nullptr);
  EXPECT_EQ(canvas.At(20, 5), RGB(255, 255, 255));
  EXPECT_EQ(canvas.At(150, 5), RGB(255, 0, 0));  // right of the block's end
}

TEST_F(TimeScaleTest, MillisecondCaptionOnlyForElapsedMilliseconds) {
  MakeRecords({400}, 0.001, 0);
  for (DWORD format : {0x20000002u, 0x20000003u, 2u}) {
    auto scale = MakeScale(400);
    tracetest::Canvas canvas(400, scale->Height);
    Paint(*scale.get(), canvas.dc(), 0, 400, format);
    if (format == 0x20000002u) canvas.Save("timescale_ms");
    EXPECT_EQ(scale->FormatWord, format);
    SIZE w{};
    HGDIOBJ old = SelectObject(canvas.hdc(), scale->FontHandle());
    GetTextExtentPoint32W(canvas.hdc(), L"(ms)", 4, &w);
    SelectObject(canvas.hdc(), old);
    // Right end of the strip; the caption box covers what the labels drew there.
    const RECT caption{400 - w.cx - 2, 3, 400, scale->Height};
    const int dark = canvas.CountColour(kBlack, caption);
    if (format == 0x20000002u)
      EXPECT_GT(dark, 0);
    else
      EXPECT_EQ(canvas.CountColour(kBlack, {400 - w.cx - 2, scale->Height - 3, 400, scale->Height}), 0);
  }
}

TEST_F(TimeScaleTest, MillisecondTextsOnTheScale) {
  MakeRecords({400}, 0.001, 0);
  auto scale = MakeScale(400);
  auto* drawer = static_cast<TimeLabelDrawer*>(scale->DrawerAt(0));
  tracetest::Canvas canvas(400, scale->Height);
  Paint(*scale.get(), canvas.dc(), 0, 400, 0x20000002u);
  // The label drawer's copy of the ticks has walked past the labels it drew: 0.1 s steps in
  // milliseconds ("100", "200", ...).
  TimeTickInfo walk = drawer->Ticks();
  EXPECT_EQ(walk.FormatWord, 0x20000002u);
  EXPECT_GT(walk.Text.GetSeconds(), 0.3);
  TimeText t = walk.Text;
  t.SetSeconds(0.2);
  EXPECT_EQ(std::wstring(t.GetText().c_str()), L"200");
}

// A copied label drawer keeps a scale to measure with; a copied scale points its drawers at
// itself. Before, the copy had none and its first GetExtent or Draw with a device context
// dereferenced null.
TEST_F(TimeScaleTest, CopiesOfTheLabelDrawerKeepTheirScale) {
  MakeRecords({300}, 0.01, 0);
  auto scale = MakeScale(300);
  auto* label = static_cast<TimeLabelDrawer*>(scale->DrawerAt(0));
  ComRef<IKymarRecordDrawer> clone;
  ASSERT_EQ(label->Clone(0x40000000, clone.Out()), S_OK);
  auto* copy = static_cast<TimeLabelDrawer*>(clone.get());
  EXPECT_EQ(copy->Scale(), scale.get());
  tracetest::Canvas canvas(300, 40);
  LONG flags = -1, l = -1, r = -1;
  scale->LabelWidth = 0;
  ASSERT_EQ(copy->GetExtent(0, &flags, &l, &r, &canvas.dc()), S_OK);
  EXPECT_GT(scale->LabelWidth, 0);
  EXPECT_EQ(l, scale->LabelWidth / 2);
  EXPECT_EQ(r, scale->LabelWidth / 2);
  EXPECT_EQ(flags, 0);

  // The printing copy of the scale.
  auto printed = ComRef<TimeScale>::Share(new TimeScale(*scale.get()));
  ASSERT_EQ(printed->DrawerCount(), 1u);
  auto* printedLabel = dynamic_cast<TimeLabelDrawer*>(printed->DrawerAt(0));
  ASSERT_NE(printedLabel, nullptr);
  EXPECT_EQ(printedLabel->Scale(), printed.get());
  printedLabel->AttachPixMap(0, map_.get());
  printed->SetLayout(0, {0, 0}, owl::TRect(0, 0, 300, printed->Height));
  ASSERT_EQ(printedLabel->GetExtent(0, &flags, &l, &r, &canvas.dc()), S_OK);
  EXPECT_EQ(l, printed->LabelWidth / 2);
  Paint(*printed.get(), canvas.dc(), 0, 300);
  EXPECT_EQ(canvas.At(100, 0), kBlack);
  // A label drawer whose scale is gone answers margins of 0.
  scale.Reset();
  ASSERT_EQ(copy->GetExtent(0, &flags, &l, &r, &canvas.dc()), S_OK);
  EXPECT_EQ(l, 0);
}

TEST_F(TimeScaleTest, RemovingDrawersKeepsALabelDrawer) {
  MakeRecords({100}, 0.01, 0);
  auto scale = MakeScale(100);
  ASSERT_EQ(scale->DrawerCount(), 1u);
  IKymarRecordDrawer* first = scale->DrawerAt(0);
  scale->RemoveDrawers(0, kNoDrawerKey);
  ASSERT_EQ(scale->DrawerCount(), 1u);
  EXPECT_NE(scale->DrawerAt(0), first);
  EXPECT_TRUE(scale->HasUnits());
  EXPECT_GT(scale->Height, 5);
}

TEST(TimeScaleState, VersionsUpToTwoLoad) {
  for (uint32_t version : {0u, 1u, 2u, 3u}) {
    std::stringbuf buffer;
    {
      ORV::BinOStream out(&buffer);
      out.WriteLong(static_cast<int32_t>(version));
    }
    ORV::BinIStream in(&buffer);
    TimeScale scale(nullptr);
    if (version <= 2) {
      EXPECT_NO_THROW(scale.LoadState(in)) << version;
    } else {
      try {
        scale.LoadState(in);
        ADD_FAILURE() << "version 3 loaded";
      } catch (const XORV& e) {
        EXPECT_EQ(e.Code(), static_cast<HRESULT>(0xA0048205u));
      }
    }
  }
  std::stringbuf buffer;
  {
    ORV::BinOStream out(&buffer);
    TimeScale(nullptr).SaveState(out);
  }
  ORV::BinIStream in(&buffer);
  int32_t version = 0;
  ASSERT_EQ(in.ReadLong(&version), S_OK);
  EXPECT_EQ(version, 2);
}
