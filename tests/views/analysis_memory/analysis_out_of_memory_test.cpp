// The Analysis plot on prime_lv when the allocation of a waveform plotter fails: the message of
// string 139 with the caption "Pressora" and the hand icon, the plot left with its event and tau
// plotters only, and the next set-up making every plotter again. The allocation fails here on
// demand (support/failing_new.h).
#include <gtest/gtest.h>

#include <pl/automation.h>

#include "framework/view/view_ids.h"
#include "graph/graph2d/graph2d_drawer.h"
#include "support/failing_new.h"
#include "support/module_host.h"
#include "views/analysis/analysis_view.h"
#include "views/views_support.h"

namespace {

using Pressora::AnalysisView;
namespace automation = pl::automation;

class AnalysisOutOfMemory : public testsupport::ViewHost<AnalysisView> {};

TEST_F(AnalysisOutOfMemory, AFailedPlotterIsToldAndThePlotGoesOnWithoutTheWaveforms) {
  REQUIRE_RECORDINGS();
  Pressora::Doc* doc = Open(PrimeLv());
  ASSERT_NE(doc, nullptr);
  doc->RunAnalysis(false);
  ASSERT_NE(OpenViewOf(GUID_AnalysisView), nullptr);
  MGraph1::Graph2DDrawer* engine = view_->Plot->GetDrawer();
  ASSERT_NE(engine, nullptr);
  ASSERT_EQ(engine->PlotterCount(), 4);  // one cycle a group: average, cycle, events, tau

  automation::ClearMessageBoxes();
  automation::PushMessageBoxAnswer(IDOK, L"Not enough memory");
  failing_new::countdown = 0;  // the first waveform plotter
  view_->Plot->SetUpPlotters(engine, 2);
  failing_new::countdown = -1;
  ASSERT_EQ(automation::MessageBoxCount(), 1);
  const auto box = automation::MessageBoxAt(0);
  EXPECT_STREQ(box.text, L"Not enough memory for the whole analysis. Please choose a smaller selection to analyze.");
  EXPECT_STREQ(box.caption, L"Pressora");
  EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONHAND));
  EXPECT_EQ(engine->PlotterCount(), 2) << "the events and the tau curve";
  automation::RunUntilIdle();  // paints without the waveforms

  view_->Plot->SetUpPlotters(engine, 2);
  EXPECT_EQ(engine->PlotterCount(), 5);
  EXPECT_EQ(automation::MessageBoxCount(), 1);
}

}  // namespace
