#pragma once
// Stand-ins for the module's Classifier and Table view windows until the views themselves are
// built: empty ViewBase windows with each view's class description, class GUID and copy and
// print command texts. They are registered through framework/registration/registered_types.h, which the
// real views replace; nothing else names these classes.
#include "framework/view/view_base.h"

namespace Pressora::InterimViews {

// The common part: a ViewBase titled with the view's description, whose command texts are
// the view's string-table entries.
class InterimView : public ViewBase {
 public:
  InterimView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
              const ORV::String& description, owl::TModule* module)
      : ViewBase(parent, viewClass, docView, site, description.c_str(), module) {}
};

class ClassifierView final : public InterimView {
 public:
  static constexpr GUID kViewClassGuid = GUID_ClassifierView;
  // "Pressora Classifier View".
  static const ORV::String& Description();
  ClassifierView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                 owl::TModule* module, int);
  // "Copy Cycle Classification View" (string 103).
  void GetCopyCommandText(ORV::String& text) override;
  // "Print Classifier View..." (string 104).
  void GetPrintCommandText(ORV::String& text) override;
};

class BPTableViewEx final : public InterimView {
 public:
  static constexpr GUID kViewClassGuid = GUID_BPTableViewEx;
  // "Pressora Table View".
  static const ORV::String& Description();
  BPTableViewEx(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                owl::TModule* module, int);
  // Set while the table's selection is being changed for the view (the document sets it while
  // it selects a group's row), so that the view does not act on that change itself.
  bool selectionGuard = false;
  // "Copy Table View" (string 124).
  void GetCopyCommandText(ORV::String& text) override;
  // "Print Table View..." (string 125).
  void GetPrintCommandText(ORV::String& text) override;
};

}  // namespace Pressora::InterimViews
