// The registration of the document class, the three view classes and the unit test, and the
// host's view frames around a module view class: opening a view on a document in a frame of its
// own, closing it from the host, from the frame window and from the view itself.
#include "framework/entry/module_classes.h"
#include "framework/entry/module_ids.h"
#include "report.h"
#include "viewframes.h"
#include "views_support.h"

namespace viewstest {
namespace {

using quellmar::Ref;

// The order of registration is part of what is checked: the code below takes the document class
// from index 0 and the analysis view from index 2.
TEST_F(WithModule, TheDocumentClassAndTheThreeViewClassesRegisterInOrder) {
  RegisterDocumentAndViewClasses();
  struct Expected {
    const wchar_t* name;
    GUID guid;
    WORD sub;
    GUID category;
  } expected[] = {
      {L"Pressora Document", CVPDocGUID, 0, ZEL_CATEGORY_DOCUMENT_CLASS},
      {L"Pressora Classifier View", GUID_ClassifierView, 1, ZEL_CATEGORY_VIEW_CLASS},
      {L"Pressora Analysis View", GUID_AnalysisView, 1, ZEL_CATEGORY_VIEW_CLASS},
      {L"Pressora Table View", GUID_BPTableViewEx, 1, ZEL_CATEGORY_VIEW_CLASS},
  };
  auto classes = host_.framework().Classes();
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(classes.size(), std::size(expected));
  for (size_t i = 0; i < classes.size(); ++i) {
    SCOPED_TRACE(quellmar::Narrow(expected[i].name));
    EXPECT_EQ(classes[i].name, expected[i].name);
    EXPECT_EQ(static_cast<DWORD>(classes[i].id), host_.framework().MakeId(expected[i].guid, expected[i].sub));
    EXPECT_EQ(classes[i].category, expected[i].category);
  }
  auto views = quellmar::QueryAs<IViewClass>(classes[2].object.get());
  ASSERT_TRUE(views);
  BSTR name = nullptr;
  views->GetName(&name);
  EXPECT_EQ(quellmar::TakeBstr(name), L"Pressora Analysis View") << "description and display text alike";
  LONG kind = 0;
  views->GetKind(&kind);
  EXPECT_EQ(kind, 1);
  auto doc = quellmar::QueryAs<ICustomDocClass>(classes[0].object.get());
  ASSERT_TRUE(doc);
  doc->GetKind(&kind);
  EXPECT_EQ(kind, 1);

  // Every class sets itself up; a document opens with the module document.
  host_.workspace().SetupClasses();
  std::wstring error;
  // The document is asked for by its class name, after SetupClasses has set the registered classes
  // up.
  ASSERT_EQ(host_.workspace().NewDocument(L"Pressora Document", &error), S_OK) << quellmar::Narrow(error);
}

TEST_F(WithModule, TheHostRunsTheRegisteredUnitTest) {
  RegisterUnitTest();
  // Registering only lists the test; it runs when RunAll is called.
  EXPECT_EQ(host_.unit_tests().Count(), 1u);
  auto results = host_.unit_tests().RunAll();
  ASSERT_EQ(results.size(), 1u);
  EXPECT_EQ(results[0].owner, L"Pressora");
  EXPECT_EQ(results[0].name, L"Pressora_Document::TestCalculations");
  EXPECT_EQ(results[0].value, 60);
  EXPECT_TRUE(results[0].passed);
  EXPECT_EQ(results[0].message, L"");
  // This runs the test a second time, now through the report, whose printed line gives the owner,
  // the name and the value in brackets.
  EXPECT_TRUE(quellmar::RunUnitTests(host_));
  EXPECT_NE(AllPrinted().find("PASS Pressora Pressora_Document::TestCalculations (60)"), std::string::npos)
      << AllPrinted();
}

// A document and a registered test view class the host opens views of.
class WithViewClass : public WithModule {
 protected:
  // The base set-up comes first because everything after it uses host_.
  void SetUp() override {
    WithModule::SetUp();
    auto* cls = new TestViewClass(L"Test View", &ZEL_CATEGORY_VIEW_CLASS, 1, nullptr, ModuleObject());
    IZELClassObject* face = static_cast<IDocViewClass*>(cls);
    // This reference keeps the new class alive during registration. It is released right after, so
    // the fixture holds none and the references taken by the host decide how long the class lives.
    face->AddRef();
    host_.framework().RegisterClassObject(face);
    face->Release();
    host_.workspace().SetupClasses();
    // A recording without a module document (no document class is registered).
    auto recording = host_.workspace().MakeRecording();
    std::wstring error;
    ASSERT_EQ(host_.workspace().OpenRecording(L"", recording, nullptr, &error), S_OK) << quellmar::Narrow(error);
    // This is a raw pointer, and the local reference ends with SetUp. It relies on the workspace
    // keeping the opened recording, so it must not be used after the document is closed.
    host_object_ = recording.get();
    // The id is built from the view class GUID and sub id 1, the same pair the class reports as
    // its own id.
    id_ = static_cast<LONG>(host_.framework().MakeId(TestView::kViewClassGuid, 1));
  }
  // Relies on the newest view being last in the workspace's list. The checks are EXPECT because
  // ASSERT cannot be used in a function that returns a value; on failure an empty OpenView comes
  // back, so callers test open.frame before using it.
  quellmar::Workspace::OpenView OpenOne() {
    EXPECT_EQ(host_.workspace().OpenViewOf(id_, static_cast<IKymarDocument*>(host_object_)), S_OK) << AllPrinted();
    auto views = host_.workspace().Views();
    EXPECT_FALSE(views.empty());
    return views.empty() ? quellmar::Workspace::OpenView{} : views.back();
  }
  quellmar::RecordingDocument* host_object_ = nullptr;
  LONG id_ = 0;
};

TEST_F(WithViewClass, AViewOpensInAFrameOfItsOwnAndClosesWithIt) {
  auto open = OpenOne();
  ASSERT_TRUE(open.frame);
  HWND view = open.frame->view_window();
  ASSERT_TRUE(IsWindow(view));
  EXPECT_EQ(GetParent(view), open.frame->client_window());
  EXPECT_EQ(GetParent(open.frame->client_window()), open.frame->frame_window()) << "the frame is the grandparent";
  EXPECT_EQ(GetAncestor(open.frame->frame_window(), GA_ROOT), host_.main_window()) << "the frame is in the main window";
  EXPECT_TRUE(IsWindowVisible(view));
  wchar_t caption[64] = {};
  GetWindowTextW(open.frame->frame_window(), caption, 64);
  EXPECT_STREQ(caption, L"Test View");
  RECT client{}, area{};
  GetClientRect(view, &client);
  GetClientRect(open.frame->client_window(), &area);
  // A client rectangle starts at 0,0, so equal right and bottom values mean equal sizes.
  EXPECT_EQ(client.right, area.right) << "the view fills the frame";
  EXPECT_EQ(client.bottom, area.bottom);
  auto* window = dynamic_cast<TestView*>(owl::GetWindowPtr(view));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(window->GetDocumentObject(), static_cast<IUnknown*>(static_cast<IKymarDocument*>(host_object_)))
      << "the site's document object";

  // The frame follows its size.
  MoveWindow(open.frame->frame_window(), 10, 10, 500, 400, TRUE);
  GetClientRect(view, &client);
  GetClientRect(open.frame->client_window(), &area);
  EXPECT_EQ(client.right, area.right);
  EXPECT_EQ(client.bottom, area.bottom);

  // The window refuses to close: the view stays.
  window->canClose = false;
  // The refusal comes back as S_FALSE and the view stays usable, as the second CloseView with the
  // same view shows.
  EXPECT_EQ(host_.workspace().CloseView(open.view.get()), S_FALSE);
  EXPECT_TRUE(IsWindow(view));
  window->canClose = true;
  // The handle and the raw view pointer are saved before open is cleared. The pointer stays valid
  // until the close because the host still holds its own reference.
  HWND frameWindow = open.frame->frame_window();
  IDocView2* closing = open.view.get();
  open = {};  // the host's own reference is the last
  EXPECT_EQ(host_.workspace().CloseView(closing), S_OK);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_FALSE(IsWindow(frameWindow));
  EXPECT_TRUE(host_.workspace().Views().empty());
  EXPECT_NE(AllPrinted().find("view closed: Test View"), std::string::npos) << AllPrinted();
  ExpectNothingLeft();
}

TEST_F(WithViewClass, ClosingTheFrameWindowClosesTheView) {
  auto open = OpenOne();
  ASSERT_TRUE(open.frame);
  HWND frameWindow = open.frame->frame_window();
  HWND view = open.frame->view_window();
  // The test gives up its references first, so that closing the frame window can free the view and
  // the frame completely.
  open = {};
  // SendMessageW returns only after the message is handled, so the results can be checked straight
  // away.
  SendMessageW(frameWindow, WM_CLOSE, 0, 0);
  EXPECT_FALSE(IsWindow(view));
  EXPECT_FALSE(IsWindow(frameWindow));
  EXPECT_TRUE(host_.workspace().Views().empty());
  ExpectNothingLeft();
}

TEST_F(WithViewClass, AViewThatClosesItselfTakesItsFrameWithIt) {
  auto open = OpenOne();
  ASSERT_TRUE(open.frame);
  HWND frameWindow = open.frame->frame_window();
  // open is kept during this close, unlike in the two tests above, because the frame's call count
  // is read afterwards.
  EXPECT_EQ(open.view->Close(0, 0), S_OK);
  EXPECT_EQ(open.frame->close_calls(), 1) << "the view asked its frame";
  EXPECT_FALSE(IsWindow(frameWindow));
  EXPECT_TRUE(host_.workspace().Views().empty()) << "a closed view is no longer listed";
  // The frame and view objects are still held by open and must be released before the check for
  // leftovers.
  open = {};
  ExpectNothingLeft();
}

TEST_F(WithViewClass, ViewsOfOneDocumentCascadeAndCloseWithTheDocument) {
  auto first = OpenOne();
  auto second = OpenOne();
  ASSERT_TRUE(first.frame && second.frame);
  RECT a{}, b{};
  GetWindowRect(first.frame->frame_window(), &a);
  GetWindowRect(second.frame->frame_window(), &b);
  // Two frames opened one after the other must not lie at the same left edge, or the second would
  // cover the first.
  EXPECT_NE(a.left, b.left);
  LONG count = 0;
  // The class is queried while first still holds its view. This reference of its own allows the
  // count to be read again after the views are gone.
  auto cls = quellmar::QueryAs<IDocViewClass>(first.view_class);
  cls->GetOpenViewCount(&count);
  EXPECT_EQ(count, 2);
  first = {};
  second = {};
  // Closing the document takes both views with it: the open count goes from 2 to 0 without a
  // CloseView call.
  EXPECT_EQ(host_.workspace().CloseDocument(host_object_), S_OK);
  EXPECT_TRUE(host_.workspace().Views().empty());
  cls->GetOpenViewCount(&count);
  EXPECT_EQ(count, 0);
  // The reference to the class is dropped before the check for leftovers, so the test itself holds
  // nothing then.
  cls.Reset();
  ExpectNothingLeft();
}

}  // namespace
}  // namespace viewstest
