// The document and the module's registered view windows: the view kind by the window's class,
// and the refresh of the open views.
#include <gtest/gtest.h>

#include <owl/window.h>

#include "document/doc/doc.h"
#include "framework/entry/module_classes.h"
#include "framework/entry/module_object.h"
#include "framework/view/view_base.h"
#include "framework/view/view_ids.h"
#include "support/module_host.h"
#include "viewframes.h"

namespace {

using Pressora::Doc;

// Hosts the document together with the module's view classes, so that real windows can be opened
// on it. Each test starts with one open recording and its document in doc_.
class DocViewsTest : public testsupport::ModuleHost {
 protected:
  void Prepare() override {
    ASSERT_NO_FATAL_FAILURE(Attach());
    RegisterDocumentAndViewClasses();
    host_.workspace().SetupClasses();
  }
  void SetUp() override {
    ASSERT_NO_FATAL_FAILURE(ModuleHost::SetUp());
    recording_ = host_.workspace().MakeRecording();
    recording_->AddChannel(quellmar::ChannelSpec{L"P", L"mmHg"});
    quellmar::RecordSpec rec;
    // One channel with 100 equal samples; the tests look at windows, not at data.
    rec.channels.push_back(std::vector<float>(100, 1.0f));
    recording_->AppendRecord(std::move(rec));
    std::wstring error;
    ASSERT_EQ(host_.workspace().OpenRecording(L"", recording_, nullptr, &error), S_OK);
    auto docs = host_.workspace().Documents();
    ASSERT_FALSE(docs.empty());
    Pressora::IDocInterface* face = nullptr;
    ASSERT_EQ(docs.back().document->QueryInterface(iid_of<Pressora::IDocInterface>::value,
                                                   reinterpret_cast<void**>(&face)),
              S_OK);
    // doc_ is a plain pointer without a reference; it stays valid as long as the workspace keeps
    // the document open.
    face->Release();
    doc_ = static_cast<Doc*>(face);
  }
  // Opens a view of the module's view class `guid` on the document; its window.
  ViewBase* OpenView(const GUID& guid) {
    // The host knows views by a numeric id, which the framework derives from the class GUID. The
    // newest view is taken as the one just opened. Null is returned if there is no view or frame,
    // or if the window is not a ViewBase.
    const LONG id = static_cast<LONG>(host_.framework().MakeId(guid, 1));
    EXPECT_EQ(host_.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(recording_.get())), S_OK);
    auto views = host_.workspace().Views();
    if (views.empty() || !views.back().frame) return nullptr;
    return dynamic_cast<ViewBase*>(owl::GetWindowPtr(views.back().frame->view_window()));
  }
};

TEST_F(DocViewsTest, ViewKindFollowsTheWindowsClass) {
  ASSERT_NE(doc_, nullptr);
  struct Case {
    GUID guid;
    int kind;
  };
  // Three windows of different classes open one after another on the same document, each of which
  // must map to its own kind.
  for (const Case& c : {Case{GUID_ClassifierView, Doc::kClassifierView}, Case{GUID_AnalysisView, Doc::kAnalysisView},
                        Case{GUID_BPTableViewEx, Doc::kTableView}}) {
    ViewBase* window = OpenView(c.guid);
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(doc_->GetViewKind(window), c.kind);
  }
  EXPECT_EQ(doc_->GetViewKind(nullptr), -1);
}

TEST_F(DocViewsTest, RefreshViewsTouchesOnlyOpenSlotsWithAWindow) {
  ASSERT_NE(doc_, nullptr);
  ViewBase* analysis = OpenView(GUID_AnalysisView);
  ASSERT_NE(analysis, nullptr);
  // The slots are filled by hand to cover the combinations: open with a window, open without one,
  // and closed with one. The second must be skipped without touching its null pointer.
  doc_->views[Doc::kAnalysisView] = {true, analysis};
  doc_->views[Doc::kClassifierView] = {true, nullptr};
  doc_->views[Doc::kTableView] = {false, analysis};
  // Empties the window's update region, so that what GetUpdateRect finds afterwards comes from
  // RefreshViews and not from opening the window.
  ValidateRect(analysis->GetHandle(), nullptr);
  doc_->RefreshViews();
  RECT dirty{};
  EXPECT_TRUE(GetUpdateRect(analysis->GetHandle(), &dirty, FALSE)) << "the open view was invalidated";
  // Takes out the pointers the test put in, so that the document does not meet them during
  // teardown.
  for (auto& slot : doc_->views) slot = {};
}

}  // namespace
