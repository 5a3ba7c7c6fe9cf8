#pragma once
// AnalysisView: one cycle group at a time. The Analysis plot fills the view; below it a
// horizontal scroll bar steps through the groups (one page per group) and a text gadget names
// the group ("Cycles 4 - 6 (using 2 of 3). "). The wheel and the keys step as well; each step
// makes the group current in the document, and a pause of 400 ms after the wheel (or the end
// of a scroll) shows the group's comment in the recording view.
#include <cstdint>

#include <owl/gadgetwi.h>
#include <owl/scrollba.h>
#include <owl/textgadg.h>

#include "framework/view/view_ids.h"
#include "views/analysis/analysis_plot.h"
#include "views/base/bp_view_base.h"

namespace Pressora {

class AnalysisView;

// The scroll bar of the Analysis view (control id 100).
class AnalysisScrollBar final : public owl::TScrollBar {
 public:
  explicit AnalysisScrollBar(owl::TWindow* parent);

  void SBLineUp() override;
  void SBLineDown() override;
  void SBPageUp() override;
  void SBPageDown() override;
  void SBThumbPosition(int thumbPos) override;
  void SBThumbTrack(int thumbPos) override;
  void SBTop() override;
  void SBBottom() override;
  void SBEndScroll() override;

  int32_t LastThumbGroup = 0;
  bool Tracking = false;

 private:
  // The parent Analysis view and its number of groups; null when the parent is none.
  AnalysisView* View(uint64_t* groups) const;
  // Makes `group` current (the Table view's selection follows).
  void Choose(AnalysisView* view, uint64_t group);
  // The thumb operations: group p / step, remembered; with `snap` the thumb goes to it.
  void Thumb(int position, bool snap);
};

class AnalysisView final : public BPViewBase {
 public:
  static constexpr GUID kViewClassGuid = GUID_AnalysisView;
  static constexpr int kScrollBarId = 100;
  static constexpr UINT_PTR kCommentTimer = 101;
  static constexpr UINT kCommentDelayMs = 400;
  // The text line's height at 96 DPI (scaled with the screen's DPI).
  static constexpr int kTextHeight = 20;

  // "Pressora Analysis View".
  static const ORV::String& Description();
  AnalysisView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
               owl::TModule* module, int);
  ~AnalysisView() override;

  ZEL_DECLARE_EVENT_TABLE(AnalysisView, BPViewBase)

  // "Copy Analysis View" (string 108).
  void GetCopyCommandText(ORV::String& text) override;
  // "Print Analysis View..." (string 109).
  void GetPrintCommandText(ORV::String& text) override;
  ORV::String ViewDescription() const override { return Description(); }
  // The plot's plotters for NumToAvg and Rebuild; the scroll range unless the thumb is dragged.
  void Refresh() override;
  void DrawTo(HDC dc, HDC reference, const RECT& rect) override;

  // The text gadget: "Cycle n" or "Cycles a - b", " (using u of N). " and the note.
  void SetCycleText(int64_t first, int32_t used, int32_t perGroup, const ORV::String& note);
  // The scroll bar over the document's groups: one group per page, the view's width a page.
  void UpdateScrollRange();
  // The scroll step: the view's width in pixels (0 without groups).
  int ScrollStep() const;
  // The number of cycle groups, 0 without a document.
  uint64_t GroupCount() const;

  // The host's display-settings notification.
  void OnDisplaySettingsChanged();

  bool PreProcessMsg(MSG& msg) override;

  AnalysisScrollBar* ScrollBar = nullptr;
  int ScrollBarHeight = 0;
  int TextHeight = kTextHeight;
  owl::TGadgetWindow* Gadgets = nullptr;
  owl::TTextGadget* Text = nullptr;
  AnalysisPlot* Plot = nullptr;

 protected:
  LPCWSTR GetWindowClassName() override;
  void SetupWindow() override;
  void CleanupWindow() override;
  void EvSize(owl::uint type, const owl::TSize& size);
  // The display's DPI changed: the text line's and the scroll bar's heights, and the layout.
  owl::TResult EvDpiChangedAfterParent(owl::TParam1, owl::TParam2);
  // The text line's and the scroll bar's heights at the screen's DPI.
  void TakeDpi();
  bool EvEraseBkgnd(HDC dc);
  void EvMouseWheel(owl::uint keys, int delta, const owl::TPoint& point);
  void EvTimer(owl::uint id);

  DECLARE_RESPONSE_TABLE(AnalysisView);

 private:
  // Places the plot, the scroll bar and the gadget window in a w x h client area.
  void Layout(int w, int h);
};

// The text of the cycle gadget.
ORV::String FormatCycleText(int64_t first, int32_t used, int32_t perGroup, const ORV::String& note);

}  // namespace Pressora
