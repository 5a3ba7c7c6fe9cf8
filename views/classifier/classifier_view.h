#pragma once
// ClassifierView: the cycles by duration and height with the classifier limits. The Classifier
// plot fills the view.
#include "framework/view/view_ids.h"
#include "views/base/bp_view_base.h"
#include "views/classifier/classifier_plot.h"

namespace Pressora {

class ClassifierView final : public BPViewBase {
 public:
  static constexpr GUID kViewClassGuid = GUID_ClassifierView;

  // "Pressora Classifier View".
  static const ORV::String& Description();
  ClassifierView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                 owl::TModule* module, int);
  ~ClassifierView() override;

  ZEL_DECLARE_EVENT_TABLE(ClassifierView, BPViewBase)

  // "Copy Cycle Classification View" (string 103).
  void GetCopyCommandText(ORV::String& text) override;
  // "Print Classifier View..." (string 104).
  void GetPrintCommandText(ORV::String& text) override;
  ORV::String ViewDescription() const override { return Description(); }
  // The plot's Rebuild.
  void Refresh() override;
  void DrawTo(HDC dc, HDC reference, const RECT& rect) override;

  // The host's display-settings notification.
  void OnDisplaySettingsChanged();

  ClassifierPlot* Plot = nullptr;

 protected:
  LPCWSTR GetWindowClassName() override;
  void SetupWindow() override;
  void CleanupWindow() override;
  void EvSize(owl::uint type, const owl::TSize& size);
  bool EvEraseBkgnd(HDC dc);

  DECLARE_RESPONSE_TABLE(ClassifierView);
};

}  // namespace Pressora
