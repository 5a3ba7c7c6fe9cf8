// The Table View Options dialog and its command: captions and hidden boxes per pressure type,
// flags of hidden boxes kept, the summary flag, and the document marked changed only when a flag
// changed.
#include "dialogs/table_options_dialog.h"
#include "dialogs_support.h"

namespace dialogstest {
namespace {

using Pressora::TableViewOptionsDialog;
namespace pa = pl::automation;

class TableOptionsTest : public Fixture {
 protected:
  void SetUp() override {
    Fixture::SetUp();
    ASSERT_NE(OpenSynthetic(), nullptr);
  }
};

TEST_F(TableOptionsTest, VentricularShowsAllFifteenNamedBoxes) {
  TableViewOptionsDialog d(nullptr);
  d.options.fill(1);
  d.pressureType = 0;
  pa::PushDialogAnswer([](HWND h) {
    const wchar_t* names[15] = {L"Max Pressure", L"Min Pressure", L"EDP", L"Mean Pressure", L"Max-Min Pressure",
                                L"Systolic Duration", L"Diastolic Duration", L"Cycle Duration", L"Heart Rate",
                                L"Max dP/dt", L"Contractility Index", L"Min dP/dt", L"IRP Average dP/dt", L"Tau",
                                L"Pressure Time Index"};
    for (int k = 0; k < 15; ++k) {
      EXPECT_EQ(Text(h, 1035 + k), names[k]);
      EXPECT_TRUE(Visible(h, 1035 + k));
      EXPECT_TRUE(Checked(h, 1035 + k));
    }
    pa::PressButton(h, IDCANCEL);
  }, L"Table View Options");
  EXPECT_EQ(d.Execute(), IDCANCEL);
}

TEST_F(TableOptionsTest, ArterialHidesFourBoxesAndKeepsTheirFlags) {
  TableViewOptionsDialog d(nullptr);
  d.options.fill(1);
  d.options[15] = 1;  // follow latest: carried through
  d.pressureType = 1;
  pa::PushDialogAnswer([](HWND h) {
    EXPECT_EQ(Text(h, 1035), L"Systolic Pressure");
    EXPECT_EQ(Text(h, 1037), L"Dicrotic Notch Pressure");
    EXPECT_EQ(Text(h, 1045), L"Mean Diastolic Pressure");
    for (int id = 1046; id <= 1049; ++id) EXPECT_FALSE(Visible(h, id)) << id;
    pa::SetChecked(h, 1035, false);   // kind 1: byte 0
    pa::SetChecked(h, 1071, false);   // summary
    pa::PressButton(h, IDOK);
  });
  ASSERT_EQ(d.Execute(), IDOK);
  EXPECT_EQ(d.options[0], 0);
  EXPECT_EQ(d.options[16], 0);
  EXPECT_EQ(d.options[15], 1);
  for (int kind = 12; kind <= 15; ++kind) EXPECT_EQ(d.options[TableViewOptionsDialog::OptionOfKind(kind)], 1) << kind;
}

TEST_F(TableOptionsTest, TheCommandStoresChangedFlagsAndMarksTheDocumentOnlyThen) {
  // Command 13 comes from the Table view's Options button, not from the menu.
  // OK without a change: nothing is marked.
  pa::PushDialogAnswer(IDOK, L"Table View Options");
  doc_->OnTableViewOptions();
  EXPECT_FALSE(doc_->persist.dirty);
  // Cancel after a change: nothing either.
  pa::PushDialogAnswer([](HWND h) {
    pa::SetChecked(h, 1071, false);
    pa::PressButton(h, IDCANCEL);
  });
  doc_->OnTableViewOptions();
  EXPECT_TRUE(doc_->Settings().showSummary);
  EXPECT_FALSE(doc_->persist.dirty);
  // OK after unchecking the summary and EDP (kind 3: flag 8).
  pa::PushDialogAnswer([](HWND h) {
    pa::SetChecked(h, 1071, false);
    pa::SetChecked(h, 1037, false);
    pa::PressButton(h, IDOK);
  });
  doc_->OnTableViewOptions();
  EXPECT_FALSE(doc_->Settings().showSummary);
  EXPECT_FALSE(doc_->Settings().tableColumns[7]);
  EXPECT_TRUE(doc_->Settings().tableColumns[2]);
  EXPECT_TRUE(doc_->persist.dirty);
}

class TableOptionsCapture : public TableOptionsTest, public ::testing::WithParamInterface<int> {};

TEST_P(TableOptionsCapture, BothPressureTypes) {
  const int dpi = GetParam();
  pl::SetDisplayDpi(dpi, dpi);
  for (int type : {0, 1}) {
    TableViewOptionsDialog d(nullptr);
    d.options.fill(1);
    d.options[6] = 0;
    d.pressureType = type;
    pa::PushDialogAnswer([&](HWND h) {
      Keep(h, std::string("table_options_") + (type ? "arterial" : "ventricular") + std::to_string(dpi));
      pa::PressButton(h, IDCANCEL);
    });
    d.Execute();
  }
}

INSTANTIATE_TEST_SUITE_P(Dpi, TableOptionsCapture, ::testing::Values(96, 144));

}  // namespace
}  // namespace dialogstest
