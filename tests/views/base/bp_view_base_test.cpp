// The view base's command enabler and its print and preview answers follow the host site's
// content: a view without content has the view command disabled and prints nothing.
#include <gtest/gtest.h>

#include "framework/view/views_support.h"
#include "menus.h"
#include "views/base/bp_view_base.h"

namespace {

using quellmar::Ref;

// A view of the base alone, never created as a window.
class PlainView final : public Pressora::BPViewBase {
 public:
  explicit PlainView(IZELViewSite* site) : BPViewBase(nullptr, nullptr, nullptr, site, L"Plain View", nullptr) {}
  void GetCopyCommandText(ORV::String& text) override { text = L"Copy"; }
  void GetPrintCommandText(ORV::String& text) override { text = L"Print"; }
  ORV::String ViewDescription() const override { return ORV::String(L"Plain View"); }
};

class ViewBaseContent : public viewstest::WithModule {};

TEST_F(ViewBaseContent, TheViewCommandIsEnabledOnlyWhileTheSiteHasContent) {
  struct Case {
    const char* what;
    bool site, content;
    bool enabled;
  };
  const Case cases[] = {
      {"a site with content", true, true, true},
      {"a site without content", true, false, false},
      {"no site", false, false, false},
  };
  for (const Case& c : cases) {
    viewstest::FakeSite site;
    site.hasContent = c.content;
    {
      PlainView view(c.site ? static_cast<IZELViewSite*>(&site) : nullptr);
      auto enabler = Ref<quellmar::CommandEnabler>::Adopt(new quellmar::CommandEnabler);
      ZELCommandEnabler face(enabler.get());
      view.EnableCommand(face);
      EXPECT_EQ(enabler->enabled, std::optional<bool>(c.enabled)) << c.what;
      if (!c.enabled) {
        // Nothing to print: neither a printout nor a preview is handed on.
        EXPECT_EQ(view.Print(), S_FALSE) << c.what;
        EXPECT_EQ(view.PrintPreview(), S_FALSE) << c.what;
      }
    }
    EXPECT_EQ(site.refs, 0) << c.what;
  }
}

}  // namespace
