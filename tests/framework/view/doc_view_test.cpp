// The view framework: view class objects (their interfaces, texts, ids, document interfaces,
// open-view count and set-up) and view objects (window creation in a host frame, the proxy
// binding, closing, destroying, can-close and the values of the view key).
#include "views_support.h"

namespace viewstest {
namespace {

using quellmar::Ref;

// With a null or empty display text the class shows its name instead, which the first test below
// checks.
Ref<IDocViewClass> NewTestClass(const WCHAR* name, const WCHAR* display) {
  // The host's view-class object holds the class; the caller's reference is its own.
  return Ref<IDocViewClass>::Share(new TestViewClass(name, &ZEL_CATEGORY_VIEW_CLASS, 1, display, ModuleObject()));
}

// The out value starts as a real string, so a call that leaves it untouched shows up as "stale".
std::wstring NameBstr(IDocViewClass* cls) {
  BSTR name = SysAllocString(L"stale");
  cls->GetNameBstr(&name);
  return quellmar::TakeBstr(name);
}

TEST_F(WithModule, AViewClassAnswersItsOwnFacesAndPassesTheRestToTheHostObject) {
  auto cls = NewTestClass(L"Test View", L"Shown Name");
  // The temporary reference is gone after this statement. The raw pointer is only compared, and
  // cls keeps the object alive meanwhile. In COM the IUnknown pointer is the one that identifies
  // an object; other interface pointers to it may differ.
  IUnknown* identity = quellmar::QueryAs<IUnknown>(cls.get()).get();
  for (const IID* iid : {&iid_of<IZELClassObject>::value, &iid_of<IViewClass>::value, &iid_of<IDocViewClass>::value}) {
    Ref<IUnknown> face;
    ASSERT_EQ(cls->QueryInterface(*iid, reinterpret_cast<void**>(face.Out())), S_OK);
    EXPECT_EQ(quellmar::QueryAs<IUnknown>(face.get()).get(), identity);
  }
  // The host's view-class object answers the rest; its faces lead to its own identity.
  auto classSite = quellmar::QueryAs<IZELViewClassSite>(cls.get());
  auto handler = quellmar::QueryAs<IZELCommandHandler>(cls.get());
  ASSERT_TRUE(classSite);
  ASSERT_TRUE(handler);
  EXPECT_NE(quellmar::QueryAs<IUnknown>(classSite.get()).get(), identity);
  EXPECT_FALSE(quellmar::QueryAs<IDocView2>(cls.get())) << "neither the class nor its host object";

  EXPECT_EQ(NameBstr(cls.get()), L"Shown Name");
  BSTR name = nullptr;
  cls->GetName(&name);
  EXPECT_EQ(quellmar::TakeBstr(name), L"Test View");
  EXPECT_EQ(NameBstr(NewTestClass(L"Only Name", L"").get()), L"Only Name") << "an empty display text gives the name";
  EXPECT_EQ(NameBstr(NewTestClass(L"Only Name", nullptr).get()), L"Only Name");

  LONG kind = 0, id = 0;
  EXPECT_EQ(cls->GetKind(&kind), S_OK);
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(cls->GetId(&id), S_OK);
  EXPECT_EQ(static_cast<DWORD>(id), host_.framework().MakeId(TestView::kViewClassGuid, 1));
  HINSTANCE module = nullptr;
  EXPECT_EQ(cls->GetModule(&module), S_OK);
  EXPECT_EQ(module, GetModuleHandleW(nullptr));

  const GUID* category = nullptr;
  cls->GetCategory(&category);
  // The address is compared and not the contents: the class hands back the very pointer it was
  // constructed with.
  EXPECT_EQ(category, &ZEL_CATEGORY_VIEW_CLASS);
  // The copy has equal bytes at another address, so a category check that compared pointers would
  // answer S_FALSE for it.
  const GUID copy = ZEL_CATEGORY_VIEW_CLASS;
  EXPECT_EQ(cls->IsCategory(&ZEL_CATEGORY_VIEW_CLASS), S_OK);
  EXPECT_EQ(cls->IsCategory(&copy), S_OK) << "an equal GUID elsewhere";
  EXPECT_EQ(cls->IsCategory(&ZEL_CATEGORY_DOCUMENT_CLASS), S_FALSE);
  EXPECT_EQ(cls->IsCategory(nullptr), S_FALSE);

  Ref<IEnumInterface> ids;
  ASSERT_EQ(cls->GetDocumentInterfaces(ids.Out()), S_OK);
  const IID* got[3] = {};
  ULONG fetched = 0;
  // Three are asked for where two exist, so S_FALSE with 2 fetched shows that the list ends there.
  EXPECT_EQ(ids->Next(3, got, &fetched), S_FALSE);
  ASSERT_EQ(fetched, 2u);
  EXPECT_EQ(*got[0], iid_of<IZELHostDocument>::value);
  EXPECT_EQ(*got[1], IID_PressoraDocInterface);
}

TEST_F(WithModule, SetupSetsTheHostObjectUpAndRegistersTheCommandSet) {
  auto cls = NewTestClass(L"Test View", nullptr);
  IUnknown* identity = quellmar::QueryAs<IUnknown>(cls.get()).get();
  quellmar::ViewClassRecord* record = nullptr;
  // The record is found by comparing IUnknown pointers, because two different interface pointers
  // can belong to the same class object.
  for (auto* r : host_.workspace().ViewClassRecords())
    if (quellmar::QueryAs<IUnknown>(r->view_class()).get() == identity) record = r;
  ASSERT_NE(record, nullptr) << "the class made its host object at construction";
  EXPECT_FALSE(record->set_up());
  EXPECT_EQ(cls->Setup(), S_OK);
  EXPECT_TRUE(record->set_up());
  // This downcast is valid only because NewTestClass makes a TestViewClass.
  auto* object = static_cast<TestViewClass*>(static_cast<IDocViewClass*>(cls.get()));
  ASSERT_TRUE(object->Commands().commandSet) << "the command set of the view GUID";
}

TEST_F(WithModule, AViewObjectOpensItsWindowInTheFrameAndClosesOnce) {
  auto cls = NewTestClass(L"Test View", nullptr);
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  Ref<IDocView2> view;
  ASSERT_EQ(cls->CreateView(site.site(), view.Out()), S_OK);
  LONG open = 0;
  cls->GetOpenViewCount(&open);
  // The view counts as open from CreateView on, before it has a window.
  EXPECT_EQ(open, 1);
  auto client = view.As<IClientWindow>();
  ASSERT_TRUE(client);
  EXPECT_EQ(quellmar::QueryAs<IUnknown>(view.get()).get(), quellmar::QueryAs<IUnknown>(client.get()).get());
  for (const IID* iid : {&iid_of<IView>::value, &iid_of<IDocView>::value, &iid_of<IObserver>::value,
                         &iid_of<IZELCommandHandler>::value, &iid_of<IMessageHandler>::value}) {
    Ref<IUnknown> face;
    EXPECT_EQ(view->QueryInterface(*iid, reinterpret_cast<void**>(face.Out())), S_OK);
  }

  HWND hwnd = nullptr;
  ASSERT_EQ(client->Create(site.frame(), &hwnd), S_OK);
  ASSERT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(GetParent(hwnd), parent);
  // The window object is looked up from the handle; the cast gives null if the handle belongs to
  // another window class.
  auto* window = dynamic_cast<TestView*>(owl::GetWindowPtr(hwnd));
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(TestView::Live(), 1);
  // The window's handler is reached through the view object's proxy.
  auto* object = static_cast<TestViewObject*>(view.get());
  EXPECT_EQ(window->Proxy(), static_cast<ZELProxyEventHandlerBase*>(object));
  EXPECT_EQ(window->GetDocView(), view.get());
  EXPECT_EQ(object->ViewWindow(), window);

  // A second window is refused and changes nothing.
  FakeSite other(parent);
  // The value starts non-null, so the refused Create has to clear it itself.
  HWND second = reinterpret_cast<HWND>(1);
  EXPECT_EQ(client->Create(other.frame(), &second), E_FAIL);
  EXPECT_EQ(second, nullptr);
  EXPECT_EQ(TestView::Live(), 1);
  Ref<IZELViewFrame> frame;
  ASSERT_EQ(client->GetFrame(frame.Out()), S_OK);
  EXPECT_EQ(frame.get(), site.frame()) << "the view keeps its first frame";
  // A reference held on here would outlive the close and could upset the zero counts checked at
  // the end.
  frame.Reset();

  EXPECT_EQ(view->Attached(), S_OK);
  EXPECT_EQ(site.attachedCalls, 1);

  // Closing: the frame is asked, the window goes, the site hears of it once.
  EXPECT_EQ(view->Close(3, 4), S_OK);
  EXPECT_EQ(site.frameCloseCalls, 1);
  EXPECT_EQ(site.lastCloseArgs, (std::pair<LPARAM, LPARAM>{3, 4}));
  EXPECT_EQ(site.closedCalls, 1);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(TestView::Live(), 0);
  EXPECT_EQ(other.frameCloseCalls, 0);
  EXPECT_EQ(view->Close(0, 0), S_OK) << "a second close does nothing";
  EXPECT_EQ(site.frameCloseCalls, 1);
  EXPECT_EQ(site.closedCalls, 1);
  Ref<IZELViewSite> gone;
  EXPECT_EQ(view->GetSite(gone.Out()), E_FAIL) << "the site was let go";

  // client and view are two references to one object. This one has to go first, or the Reset of
  // view, which returns the count left, could not give 0.
  client.Reset();
  EXPECT_EQ(view.Reset(), 0u) << "the window's references went with it";
  cls->GetOpenViewCount(&open);
  EXPECT_EQ(open, 0);
  EXPECT_EQ(site.refs, 0);
  EXPECT_EQ(other.refs, 0);
  EXPECT_EQ(owl::GetWindowPtr(parent), nullptr) << "the alias of the parent went with the window";
  // The parent was made without a framework object, so once its alias is deleted it must be back
  // on its plain window procedure; otherwise its messages would still go to the alias's handling.
  EXPECT_EQ(reinterpret_cast<WNDPROC>(GetWindowLongPtrW(parent, GWLP_WNDPROC)), &DefWindowProcW);
  DestroyWindow(parent);
  ExpectNothingLeft();
}

TEST_F(WithModule, AFrameThatRefusesKeepsTheViewOpen) {
  auto cls = NewTestClass(L"Test View", nullptr);
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  Ref<IDocView2> view;
  ASSERT_EQ(cls->CreateView(site.site(), view.Out()), S_OK);
  HWND hwnd = nullptr;
  ASSERT_EQ(view.As<IClientWindow>()->Create(site.frame(), &hwnd), S_OK);
  // As an HRESULT, 7 counts as success, so this also requires the view to compare the frame's
  // answer with S_OK. A check with SUCCEEDED would take 7 as consent and close the window.
  site.frameCloseAnswer = 7;
  EXPECT_EQ(view->Close(0, 0), 7) << "the frame's answer unchanged";
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(site.closedCalls, 0);
  site.frameCloseAnswer = S_OK;
  // A refusal is not remembered: the same view closes fully once the frame agrees.
  EXPECT_EQ(view->Close(0, 0), S_OK);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(site.closedCalls, 1);
  EXPECT_EQ(view.Reset(), 0u);
  DestroyWindow(parent);
}

TEST_F(WithModule, CanCloseAsksTheWindowThenTheSite) {
  auto cls = NewTestClass(L"Test View", nullptr);
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  Ref<IDocView2> view;
  ASSERT_EQ(cls->CreateView(site.site(), view.Out()), S_OK);
  HWND hwnd = nullptr;
  ASSERT_EQ(view.As<IClientWindow>()->Create(site.frame(), &hwnd), S_OK);
  auto* window = dynamic_cast<TestView*>(owl::GetWindowPtr(hwnd));
  ASSERT_NE(window, nullptr);
  // The last column shows the order: a window that refuses settles the answer, and the site is
  // then asked 0 times. With a willing window the site is asked once and its answer decides.
  struct Case {
    bool window;
    bool site;
    HRESULT answer;
    VARIANT_BOOL out;
    int siteAsked;
  } cases[] = {
      {true, true, S_OK, VARIANT_TRUE, 1},
      {true, false, S_FALSE, VARIANT_FALSE, 1},
      {false, true, S_FALSE, VARIANT_FALSE, 0},
  };
  for (const Case& c : cases) {
    window->canClose = c.window;
    site.allowClose = c.site;
    site.queryCloseCalls = 0;
    // 5 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so an out value left unwritten fails
    // each case.
    VARIANT_BOOL out = 5;
    EXPECT_EQ(view->CanClose(&out), c.answer) << c.window << c.site;
    EXPECT_EQ(out, c.out) << c.window << c.site;
    EXPECT_EQ(site.queryCloseCalls, c.siteAsked) << c.window << c.site;
  }
  // The last case left the window refusing, yet Close succeeds. Close asks only the frame, so a
  // caller that wants the window's consent has to call CanClose first.
  EXPECT_EQ(view->Close(0, 0), S_OK);
  EXPECT_EQ(view.Reset(), 0u);
  DestroyWindow(parent);
}

TEST_F(WithModule, DestroyDeletesAWindowUnderAnAliasAndLeavesOneItsParentOwns) {
  auto cls = NewTestClass(L"Test View", nullptr);

  // A parent without a framework object: the view object makes an alias, and Destroy deletes
  // the window (and the alias).
  HWND plain = MakeHostWindow();
  FakeSite site(plain);
  Ref<IDocView2> view;
  ASSERT_EQ(cls->CreateView(site.site(), view.Out()), S_OK);
  auto client = view.As<IClientWindow>();
  HWND hwnd = nullptr;
  ASSERT_EQ(client->Create(site.frame(), &hwnd), S_OK);
  EXPECT_TRUE(owl::GetWindowPtr(plain)->IsFlagSet(owl::wfAlias));
  EXPECT_EQ(client->Destroy(), S_OK);
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(TestView::Live(), 0);
  EXPECT_EQ(owl::GetWindowPtr(plain), nullptr);
  Ref<IZELViewFrame> frame;
  EXPECT_EQ(client->GetFrame(frame.Out()), E_FAIL) << "the frame is forgotten";
  EXPECT_EQ(site.closedCalls, 0) << "destroying is not closing";
  // Both references are emptied here, and the variables are then used again for the second half
  // with another parent.
  client.Reset();
  EXPECT_EQ(view.Reset(), 0u);

  // A framework window as parent owns the view window: Destroy forgets it, the parent deletes
  // it.
  auto* owner = new owl::TWindow(static_cast<owl::TWindow*>(nullptr), L"owner", ModuleObject());
  owner->Attr.Style = WS_POPUP | WS_VISIBLE;
  owner->Attr.W = 300;
  owner->Attr.H = 200;
  ASSERT_TRUE(owner->Create());
  FakeSite owned(owner->GetHandle());
  ASSERT_EQ(cls->CreateView(owned.site(), view.Out()), S_OK);
  client = view.As<IClientWindow>();
  ASSERT_EQ(client->Create(owned.frame(), &hwnd), S_OK);
  // No alias is made this time: the view window's parent object is the owner itself.
  EXPECT_EQ(owl::GetWindowPtr(hwnd)->GetParentO(), owner);
  EXPECT_EQ(client->Destroy(), S_OK);
  EXPECT_TRUE(IsWindow(hwnd));
  EXPECT_EQ(TestView::Live(), 1);
  client.Reset();
  // Here the count left is above 0, unlike in the first half, because Destroy did not delete the
  // window. From now on only the window keeps the view object alive.
  EXPECT_GT(view.Reset(), 0u) << "the window still holds its view object";
  // Deleting the owner deletes the view window, which then lets go of its view object, so the open
  // count below can fall to 0.
  delete owner;
  EXPECT_FALSE(IsWindow(hwnd));
  EXPECT_EQ(TestView::Live(), 0);
  // The count starts at -1, so a call that writes nothing cannot pass for 0.
  LONG open = -1;
  cls->GetOpenViewCount(&open);
  EXPECT_EQ(open, 0) << "the view object went with the window";
  DestroyWindow(plain);
  EXPECT_EQ(site.refs, 0);
  EXPECT_EQ(owned.refs, 0);
  ExpectNothingLeft();
}

TEST_F(WithModule, AViewWithoutAParentWindowGetsNoWindow) {
  auto cls = NewTestClass(L"Test View", nullptr);
  FakeSite site(nullptr);
  Ref<IDocView2> view;
  ASSERT_EQ(cls->CreateView(site.site(), view.Out()), S_OK);
  HWND hwnd = reinterpret_cast<HWND>(1);
  EXPECT_EQ(view.As<IClientWindow>()->Create(site.frame(), &hwnd), E_FAIL);
  EXPECT_EQ(hwnd, nullptr);
  EXPECT_EQ(TestView::Live(), 0);
  // Closing works without a window too, so a view whose Create failed can still be ended in the
  // usual way.
  EXPECT_EQ(view->Close(0, 0), S_OK);
  EXPECT_EQ(view.Reset(), 0u);
  ExpectNothingLeft();
}

TEST_F(WithModule, ValuesAAndBMakeTheViewKeyAndTheRestAnswersPlainly) {
  auto cls = NewTestClass(L"Test View", nullptr);
  FakeSite site;
  Ref<IDocView2> view;
  ASSERT_EQ(cls->CreateView(site.site(), view.Out()), S_OK);
  struct Case {
    LONG a, b;
    // The high half of the key joins the low words of both values, B above A. For A 0x12345 and B
    // 2 the low words are 0x2345 and 0x0002, giving 0x00022345; for A -1 and B 1 they are 0xFFFF
    // and 0x0001, giving 0x0001FFFF.
    DWORD high;
  } cases[] = {{0x12345, 2, 0x00022345}, {0, 0, 0}, {-1, 1, 0x0001FFFF}, {0xFFFF, 0x7FFF, 0x7FFFFFFF}};
  LONG id = 0;
  cls->GetId(&id);
  for (const Case& c : cases) {
    view->SetValueA(c.a);
    view->SetValueB(c.b);
    LONG a = 0, b = 0;
    view->GetValueA(&a);
    view->GetValueB(&b);
    // The getters return the values whole; only the key cuts them to 16 bits.
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
    ULONGLONG key = 0;
    view->GetViewKey(&key);
    EXPECT_EQ(static_cast<DWORD>(key >> 32), c.high) << c.a << " " << c.b;
    // The low half of the key is the id of the view's class, so views of one class differ only in
    // the high half.
    EXPECT_EQ(static_cast<DWORD>(key), static_cast<DWORD>(id));
  }
  // The pointer starts as a non-null dummy, so GetExtra has to set it to null although it has
  // nothing to give.
  IUnknown* extra = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(view->GetExtra(&extra), S_FALSE);
  EXPECT_EQ(extra, nullptr);
  Ref<IDocViewClass> back;
  EXPECT_EQ(view->GetViewClass(back.Out()), S_OK);
  EXPECT_EQ(quellmar::QueryAs<IUnknown>(back.get()).get(), quellmar::QueryAs<IUnknown>(cls.get()).get());
  back.Reset();
  Ref<IZELViewSite> s;
  EXPECT_EQ(view->GetSite(s.Out()), S_OK);
  EXPECT_EQ(s.get(), site.site());
  // This is a counted reference to the site and has to go before site.refs is expected to be 0.
  s.Reset();
  EXPECT_EQ(view->Close(0, 0), S_OK);
  EXPECT_EQ(view.Reset(), 0u);
  EXPECT_EQ(site.refs, 0);
}

}  // namespace
}  // namespace viewstest
