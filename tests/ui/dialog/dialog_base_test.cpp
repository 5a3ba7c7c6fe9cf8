// ORV::DialogBase: the template in the language of the parent's application, else the host's
// user-interface language, else any; a missing template.
#include <gtest/gtest.h>

#include <string>

#include <owl/applicat.h>
#include <pl/automation_ui.h>

#include "hostapp.h"
#include "ui/dialog/dialog_base.h"
#include "ui/host_seam.h"

namespace {

using quellmar::HostApplication;

// 600 gives an English or a German caption by the host's language; 601 gives the same English one
// even under German, which exercises the fallback.
constexpr int kTwoLanguages = 600;
constexpr int kEnglishOnly = 601;
// MAKELANGID puts the sublanguage above the ten bits of the primary language, so German is (1 <<
// 10) | 0x07 = 0x0407.
constexpr LANGID kGerman = MAKELANGID(LANG_GERMAN, 1);   // SUBLANG_GERMAN
constexpr LANGID kFrench = MAKELANGID(LANG_FRENCH, 1);   // SUBLANG_FRENCH
constexpr LANGID kEnglish = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);

// The host query is a plain function pointer and cannot reach the fixture, so the host passes
// through this global; app_ holds the reference.
HostApplication* g_app = nullptr;
IZELHostApplication* TestHost() { return g_app; }

class WithHost : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = quellmar::Ref<HostApplication>::Adopt(new HostApplication);
    g_app = app_.get();
    SetHostApplicationQuery(&TestHost);
  }
  void TearDown() override {
    // The query goes before the pointer, so no caller meets a null host through TestHost. Both are
    // process-wide, and the tests without a host need them gone.
    SetHostApplicationQuery(nullptr);
    g_app = nullptr;
  }
  // Joins the caption and control 9's text with a bar, so that one comparison checks both. A
  // template without control 9 leaves the part after the bar empty, as in "Significant Figures|".
  // The texts are read before Destroy, while the windows still exist.
  std::wstring CaptionOf(int id, owl::TWindow* parent = nullptr) {
    ORV::DialogBase dlg(parent, owl::TResId(id));
    EXPECT_TRUE(dlg.Create());
    std::wstring caption = dlg.GetWindowText();
    std::wstring help = GetDlgItem(dlg.GetHandle(), 9) ? pl::automation::ControlText(GetDlgItem(dlg.GetHandle(), 9)) : L"";
    dlg.Destroy();
    return caption + L"|" + help;
  }
  quellmar::Ref<HostApplication> app_;
};

TEST_F(WithHost, TheHostsLanguageChoosesTheTemplateAndAMissingOneFallsBack) {
  struct Case {
    LANGID language;
    int id;
    const wchar_t* expected;
  } cases[] = {
      {kEnglish, kTwoLanguages, L"Channel Calculation|&Help"},
      {kGerman, kTwoLanguages, L"Kanalberechnung|&Hilfe"},
      {kGerman, kEnglishOnly, L"Significant Figures|"},
  };
  for (const Case& c : cases) {
    app_->SetUILanguage(c.language);
    EXPECT_EQ(ORV::DialogBase::LanguageFor(nullptr), c.language);
    EXPECT_EQ(CaptionOf(c.id), c.expected) << std::hex << c.language;
  }
  // No template in French: one of the others serves.
  app_->SetUILanguage(kFrench);
  const std::wstring french = CaptionOf(kTwoLanguages);
  // Either language passes: that a template is found is the rule, not which one.
  EXPECT_TRUE(french == L"Channel Calculation|&Help" || french == L"Kanalberechnung|&Hilfe") << french;
}

TEST_F(WithHost, AModalDialogRunsInTheChosenLanguage) {
  app_->SetUILanguage(kGerman);
  ORV::DialogBase dlg(nullptr, owl::TResId(kTwoLanguages));
  // Queued first, because Execute does not return until the modal dialog is closed.
  pl::automation::PushDialogAnswer(IDCANCEL, L"Kanalberechnung");
  EXPECT_EQ(dlg.Execute(), IDCANCEL);
  const auto shown = pl::automation::ShownDialogs();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].caption, L"Kanalberechnung");
}

TEST_F(WithHost, AParentUnderAFrameworkApplicationTakesTheApplicationsLanguage) {
  // Host and application get different languages, so the result tells which of them was asked.
  app_->SetUILanguage(kEnglish);
  owl::TApplication owlApp(L"Pressora Test");
  owlApp.SetLangId(kGerman);
  owl::TWindow parent(nullptr, L"Parent", &owlApp);
  parent.Attr.Style = WS_OVERLAPPEDWINDOW;
  ASSERT_TRUE(parent.Create());
  EXPECT_EQ(ORV::DialogBase::LanguageFor(&parent), kGerman);
  EXPECT_EQ(CaptionOf(kTwoLanguages, &parent), L"Kanalberechnung|&Hilfe");
  EXPECT_EQ(ORV::DialogBase::LanguageFor(nullptr), kEnglish) << "without a parent: the host's";
}

TEST(DialogBase, WithoutAHostTheLanguageIsZeroAndAnyTemplateServes) {
  EXPECT_EQ(ORV::DialogBase::LanguageFor(nullptr), 0);
  ORV::DialogBase dlg(nullptr, owl::TResId(kTwoLanguages));
  ASSERT_TRUE(dlg.Create());
  EXPECT_EQ(dlg.GetWindowText(), L"Channel Calculation");
  dlg.Destroy();
}

TEST(DialogBase, AMissingTemplateIsAnErrorNotACrash) {
  // The constructor itself throws, so a bad id shows up before any Create.
  EXPECT_THROW(ORV::DialogBase(nullptr, owl::TResId(999)), owl::TXWindow);
}

}  // namespace
