// ViewBase: the enable queries of the copy, print and view commands (with the print text's
// Spanish form), the site-object message, the title from the view class, the view state, and
// the size grip's picture and hit test.
#include "viewframes.h"
#include "views_support.h"

namespace viewstest {
namespace {

using quellmar::Ref;

// A test view class and one view object with its window in `parent`, through `site`.
class WithTestView : public WithModule {
 protected:
  // Builds the chain in its required order: class object, view object, window, then the TestView
  // behind the window handle. A failed ASSERT leaves just this helper, not the calling test. The
  // view works with `site`, which sits on the test's stack, so Close has to come before the site
  // ends.
  void Open(FakeSite& site, const WCHAR* className = L"Test View") {
    // The host's view-class object holds the class; the test takes a reference of its own.
    cls_ = Ref<IDocViewClass>::Share(new TestViewClass(className, &ZEL_CATEGORY_VIEW_CLASS, 1, className, ModuleObject()));
    ASSERT_EQ(cls_->CreateView(site.site(), view_.Out()), S_OK);
    client_ = view_.As<IClientWindow>();
    ASSERT_TRUE(client_);
    ASSERT_EQ(client_->Create(site.frame(), &hwnd_), S_OK);
    ASSERT_NE(hwnd_, nullptr);
    // The handle is mapped back to its framework window object; the dynamic_cast yields null if
    // that is not a TestView, which the next check catches.
    window_ = dynamic_cast<TestView*>(owl::GetWindowPtr(hwnd_));
    ASSERT_NE(window_, nullptr);
  }
  // client_ is a second reference to the same view object, so it must go before view_ for the
  // count of 0 to hold. window_ is a bare pointer to a window that closing ends, so it is cleared
  // too.
  void Close() {
    if (view_) {
      EXPECT_EQ(view_->Close(0, 0), S_OK);
    }
    client_.Reset();
    EXPECT_EQ(view_.Reset(), 0u) << "the test held the last reference";
    cls_.Reset();
    window_ = nullptr;
  }
  // After a normal Close these are already empty. They matter when a failed ASSERT ended the test
  // early: the references must be dropped before the base class takes the module and host down.
  void TearDown() override {
    client_.Reset();
    view_.Reset();
    cls_.Reset();
    WithModule::TearDown();
  }

  Ref<IDocViewClass> cls_;
  Ref<IDocView2> view_;
  Ref<IClientWindow> client_;
  HWND hwnd_ = nullptr;
  TestView* window_ = nullptr;
};

TEST_F(WithTestView, CopyPrintAndViewCommandsAnswerTheirEnableQueries) {
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  Open(site);

  auto copy = quellmar::QueryViewCommand(view_.get(), ZEL_CMD_COPY);
  EXPECT_TRUE(copy.answered);
  EXPECT_TRUE(copy.enabled);
  EXPECT_EQ(copy.text, L"&Copy Test View");

  auto print = quellmar::QueryViewCommand(view_.get(), ZEL_CMD_PRINT);
  EXPECT_TRUE(print.answered);
  EXPECT_TRUE(print.enabled) << "the site has content";
  EXPECT_EQ(print.text, L"&Print Test View...") << "an English host keeps the text";
  // The fake site's HasContent reports this flag, so the changed answer shows that the site is
  // asked on each query and an earlier answer is not kept.
  site.hasContent = false;
  EXPECT_FALSE(quellmar::QueryViewCommand(view_.get(), ZEL_CMD_PRINT).enabled);

  auto viewCommand = quellmar::QueryViewCommand(view_.get(), ZEL_CMD_VIEW_COMMAND);
  EXPECT_TRUE(viewCommand.answered);
  EXPECT_FALSE(viewCommand.enabled);
  window_->viewCommandEnabled = true;
  EXPECT_TRUE(quellmar::QueryViewCommand(view_.get(), ZEL_CMD_VIEW_COMMAND).enabled);

  EXPECT_FALSE(quellmar::QueryViewCommand(view_.get(), 0x80170002).answered) << "no entry for other commands";
  EXPECT_EQ(quellmar::InvokeViewCommand(view_.get(), ZEL_CMD_COPY), S_FALSE) << "the view has no command handler";
  Close();
  DestroyWindow(parent);
  // The fake's count starts at 0 and moves with AddRef and Release alone, so 0 means the view
  // returned each reference it took. The site lives on the stack, and a reference kept longer
  // would dangle.
  EXPECT_EQ(site.refs, 0);
  // The host window made by this test counts as a live window, so it has to be destroyed before
  // this comparison with the numbers taken at the start.
  ExpectNothingLeft();
}

TEST_F(WithTestView, ASpanishHostGetsImprimirInPlaceOfALeadingAmpersandPrint) {
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  Open(site);
  // The language changes after the window exists, so the text must be translated when it is
  // queried, not when the view is created.
  host_.app().SetUILanguage(0x0C0A);
  EXPECT_EQ(quellmar::QueryViewCommand(view_.get(), ZEL_CMD_PRINT).text, L"&Imprimir Test View...");
  EXPECT_EQ(quellmar::QueryViewCommand(view_.get(), ZEL_CMD_COPY).text, L"&Copy Test View") << "only the print text";
  window_->printText = L"Print Test View...";
  EXPECT_EQ(quellmar::QueryViewCommand(view_.get(), ZEL_CMD_PRINT).text, L"Print Test View...")
      << "the module's own texts have no ampersand";
  Close();
  DestroyWindow(parent);
}

TEST_F(WithModule, ThePrintTextIsRenamedOnlyForSpanishAndOnlyAtItsStart) {
  struct Case {
    // The low ten bits of a LANGID are the primary language: 0x0C0A and 0x040A both give 0x0A,
    // Spanish, and are translated, while 0x0409 gives 0x09 and 0x040B gives 0x0B, so their text
    // stays.
    LANGID language;
    // The match is on the exact, case-sensitive start "&Print"; whatever follows is kept. "&Prin"
    // is one letter short, and a leading space or "Re" moves the match off the start.
    const wchar_t* text;
    const wchar_t* expected;
  } cases[] = {
      {0x0C0A, L"&Print...", L"&Imprimir..."},
      {0x040A, L"&Print Analysis View", L"&Imprimir Analysis View"},
      {0x0C0A, L"&Print", L"&Imprimir"},
      {0x0C0A, L"Print...", L"Print..."},
      {0x0C0A, L"Re&Print", L"Re&Print"},
      {0x0C0A, L" &Print", L" &Print"},
      {0x0C0A, L"&Prin", L"&Prin"},
      {0x0C0A, L"&print", L"&print"},
      {0x0C0A, L"", L""},
      {0x0409, L"&Print...", L"&Print..."},
      {0x040B, L"&Print...", L"&Print..."},
  };
  for (const Case& c : cases) {
    host_.app().SetUILanguage(c.language);
    EXPECT_STREQ(LocalizePrintCommandText(ORV::String(c.text)).c_str(), c.expected)
        << quellmar::Narrow(c.text) << " in language " << c.language;
  }
}

TEST_F(WithTestView, TheSiteObjectMessageReachesTheSiteAndIsNotTaken) {
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  Open(site);
  EXPECT_EQ(quellmar::SendViewMessage(host_.framework(), view_.get(), ZEL_MSG_SITE_OBJECT_CHANGED), S_FALSE);
  // The site is told although the answer is S_FALSE: the view acts on the message and still leaves
  // it open to others.
  EXPECT_EQ(site.contentChangedCalls, 1);
  EXPECT_EQ(quellmar::SendViewMessage(host_.framework(), view_.get(), 0x8001000E), S_FALSE);
  EXPECT_EQ(site.contentChangedCalls, 1) << "only the exact id";
  Close();
  DestroyWindow(parent);
}

TEST_F(WithTestView, TheTitleIsTheViewClassNameAndTheDescriptionBeforeTheWindow) {
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  // Open is not used, because the title has to be read between CreateView and Create. The class
  // name differs from the description, so that the two sources can be told apart.
  cls_ = Ref<IDocViewClass>::Share(new TestViewClass(L"Named Class", &ZEL_CATEGORY_VIEW_CLASS, 1, nullptr, ModuleObject()));
  ASSERT_EQ(cls_->CreateView(site.site(), view_.Out()), S_OK);
  BSTR title = nullptr;
  EXPECT_EQ(view_->GetTitle(&title), S_OK);
  EXPECT_EQ(quellmar::TakeBstr(title), L"Test View") << "no window yet: the class description";
  client_ = view_.As<IClientWindow>();
  ASSERT_EQ(client_->Create(site.frame(), &hwnd_), S_OK);
  // Starts from a live string instead of null, to cover a caller whose slot is already filled.
  title = SysAllocString(L"old");
  EXPECT_EQ(view_->GetTitle(&title), S_OK);
  EXPECT_EQ(quellmar::TakeBstr(title), L"Named Class");
  Close();

  // A class whose name is empty gives an empty title.
  Open(site, L"");
  EXPECT_TRUE(window_->GetTitleField().IsEmpty());
  Close();
  DestroyWindow(parent);
}

TEST_F(WithTestView, TheViewStatePacksTheClassIdAndValuesAAndB) {
  HWND parent = MakeHostWindow();
  FakeSite site(parent);
  Open(site);
  view_->SetValueA(0x12345);
  view_->SetValueB(2);
  LONG id = 0;
  ASSERT_EQ(cls_->GetId(&id), S_OK);
  EXPECT_EQ(static_cast<DWORD>(id), host_.framework().MakeId(TestView::kViewClassGuid, 1));
  ULONGLONG key = 0;
  ASSERT_EQ(view_->GetViewKey(&key), S_OK);
  // The key holds the class id in its low 32 bits, the low word of A above it and B above that.
  // For A = 0x12345 and B = 2 the upper half is (2 << 16) | 0x2345 = 0x00022345; the leading 1 of
  // A is cut off so that it cannot run into B.
  EXPECT_EQ(key >> 32, 0x00022345u) << "only the low 16 bits of A";
  EXPECT_EQ(static_cast<DWORD>(key), static_cast<DWORD>(id));
  EXPECT_EQ(window_->GetViewState(), key);
  Close();
  DestroyWindow(parent);
}

TEST_F(WithTestView, TheSizeGripIsDrawnAndHitTestedUnlessTheFrameIsMaximised) {
  // The frame structure of the host: a frame, its client area, the view in it.
  Ref<quellmar::ViewFrame> frame = quellmar::ViewFrame::Make(nullptr, L"frame", 0);
  ASSERT_TRUE(frame);
  FakeSite site(frame->client_window());
  Open(site);
  frame->FitView();
  RECT client{};
  GetClientRect(hwnd_, &client);
  const int w = client.right, h = client.bottom;
  ASSERT_GT(w, 100);
  ASSERT_GT(h, 100);
  // The same measure as in GripInk, so the hit-test points and the counted corner describe one
  // square.
  const int s = std::max(GetSystemMetrics(SM_CYVSCROLL), GetSystemMetrics(SM_CXHSCROLL));

  // Drawing and hit testing are separate. Maximised, the corner still has ink but hits as plain
  // client area; with drawing off the ink is gone, yet the corner of a normal frame still answers
  // HTBOTTOMRIGHT.
  struct State {
    bool maximised;
    bool draw;
  } states[] = {{false, true}, {true, true}, {false, false}};
  for (const State& state : states) {
    SCOPED_TRACE(std::string(state.maximised ? "maximised" : "normal") + (state.draw ? "" : ", grip off"));
    ShowWindow(frame->frame_window(), state.maximised ? SW_SHOWMAXIMIZED : SW_RESTORE);
    window_->SetDrawSizeGrip(state.draw);
    // ShowWindow may have resized the view, so the size from before the loop no longer serves for
    // the picture or the points.
    GetClientRect(hwnd_, &client);
    pl::automation::PaintNow(hwnd_, true);
    pl::Surface picture;
    ASSERT_TRUE(pl::CaptureWindow(hwnd_, &picture));
    ASSERT_EQ(picture.width, client.right);
    ASSERT_EQ(picture.height, client.bottom);
    if (state.draw) {
      pl::Surface expected = testsupport::EmptyViewPicture(client.right, client.bottom, state.maximised);
      EXPECT_EQ(picture.pixels, expected.pixels);
      // Equality alone would also pass if both pictures were blank; this asks for real ink in the
      // corner.
      EXPECT_GT(GripInk(picture), s) << "the grip shows";
    } else {
      EXPECT_EQ(GripInk(picture), 0);
    }

    const POINT inside = pl::automation::ClientToScreenPoint(hwnd_, POINT{client.right - 2, client.bottom - 2});
    // One pixel left of the grip square. With s = 17 and a width of 400 the square starts at x =
    // 383, this point is at 382 and the inside one at 398.
    const POINT outside = pl::automation::ClientToScreenPoint(hwnd_, POINT{client.right - s - 1, client.bottom - 2});
    // WM_NCHITTEST carries screen coordinates, which is why both points were converted from client
    // ones.
    auto hit = [&](POINT p) { return SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(p.x, p.y)); };
    EXPECT_EQ(hit(inside), state.maximised ? HTCLIENT : HTBOTTOMRIGHT);
    EXPECT_EQ(hit(outside), HTCLIENT);
  }
  window_->SetSizeGripHitTest(false);
  // In a normal frame this corner answered HTBOTTOMRIGHT in the loop, so HTCLIENT below is due to
  // the hit-test switch.
  ShowWindow(frame->frame_window(), SW_RESTORE);
  GetClientRect(hwnd_, &client);
  const POINT inside = pl::automation::ClientToScreenPoint(hwnd_, POINT{client.right - 2, client.bottom - 2});
  EXPECT_EQ(SendMessageW(hwnd_, WM_NCHITTEST, 0, MAKELPARAM(inside.x, inside.y)), HTCLIENT);
  // The view's window is a child of the frame's client window, so the view closes first; the frame
  // must be gone as well before the leftovers are counted.
  Close();
  frame->DestroyWindows();
  frame.Reset();
  ExpectNothingLeft();
}

}  // namespace
}  // namespace viewstest
