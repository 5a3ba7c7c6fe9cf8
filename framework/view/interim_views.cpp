/*
 * Supplies the class description and the copy and print command texts of a table view built on
 * ViewBase. The command texts come from the module's string table on first use and are then kept
 * for the process, so later queries only copy a string.
 */
#include "framework/view/interim_views.h"

#include "foundation/resstring.h"
#include "framework/view/view_strings.h"

namespace Pressora::InterimViews {

namespace {

// Texts are built once per process and never destroyed (the module's statics stay trivial).
HMODULE InstanceOf(owl::TModule* module) { return module ? module->GetHandle() : nullptr; }

}  // namespace

const ORV::String& BPTableViewEx::Description() {
  static const ORV::String* const text = new ORV::String(L"Pressora Table View");
  return *text;
}

BPTableViewEx::BPTableViewEx(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                             owl::TModule* module, int)
    : InterimView(parent, viewClass, docView, site, Description(), module) {}

void BPTableViewEx::GetCopyCommandText(ORV::String& text) {
  // The first call fixes the text for all later windows; if loading throws, the next call tries
  // again.
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_COPY_TABLE_VIEW, false));
  text = *loaded;
}

void BPTableViewEx::GetPrintCommandText(ORV::String& text) {
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_PRINT_TABLE_VIEW, false));
  text = *loaded;
}

}  // namespace Pressora::InterimViews
