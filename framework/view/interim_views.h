#pragma once
// The stand-in for the module's Table view window until the view itself is built: an empty
// ViewBase window with the view's class description, class GUID and copy and print command
// texts. They are registered through framework/registration/registered_types.h, which the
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
