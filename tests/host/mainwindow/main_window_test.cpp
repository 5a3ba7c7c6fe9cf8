// The host's main window through the host SDK: its menu bar with the module's menu (the test
// module of tests/host/app/fixtures), the states and commands of its items, the status line,
// view frames of a view class with a window inside its workspace, the Tabulon worksheet from
// the Window menu, message boxes owned by it, and its picture at 96 and 144 DPI.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/capture.h>
#include <pl/menu.h>

#include "host.h"
#include "mainwindow/main_window.h"
#include "mainwindow/sheet_window.h"
#include "recording/recording_document.h"
#include "support/host_test.h"
#include "support/test_env.h"
#include "tabulon/tabulon.h"

namespace {

using quellmar::MainWindow;
using quellmar::Ref;

// Goes with the number 1 into the framework's MakeId, and the id that comes back is both what the
// class reports from GetId and what the tests open views by.
constexpr GUID kPaintedViewGuid = pl::guid("{0C7B8E52-41D9-4A3B-9E60-6A1F2D3C4B5E}");
constexpr GUID kViewCategory = pl::guid("{7A1D7E43-3F7C-4E8C-8A55-0E9D2B6C1F01}");
// The tests compare pixels with this colour exactly, so a view has to be filled with it flat. Its
// parts add up to 40 + 120 + 200 = 360, well over the limit of Dark, so a view's surface does not
// count as ink.
constexpr COLORREF kViewColour = RGB(40, 120, 200);

// --- a view class whose views have a window painted in one colour -------------------------

LRESULT CALLBACK PaintedProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // Claims the background as erased. The window class has no background brush, and the WM_PAINT
  // branch covers the whole client area, so nothing is left unpainted and there is no flash of
  // another colour.
  if (msg == WM_ERASEBKGND) return 1;
  if (msg == WM_PAINT) {
    PAINTSTRUCT ps;
    HDC dc = BeginPaint(hwnd, &ps);
    RECT r{};
    GetClientRect(hwnd, &r);
    HBRUSH brush = CreateSolidBrush(kViewColour);
    // The fill is always the full client rectangle, whatever part was invalid. What keeps it off
    // windows lying in front is the clipping of the DC from BeginPaint, and the covered-frame test
    // at the end of the file relies on that.
    FillRect(dc, &r, brush);
    DeleteObject(brush);
    EndPaint(hwnd, &ps);
    return 0;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

class PaintedViewClass;

// A view that is its own client window. It counts references from zero, so its creator must take
// the first one. It owns references on its class and its site, while the frame is a borrowed
// pointer. A view is open as long as site_ is set: Close clears it for good, whereas Destroy drops
// just the window and the frame, after which Create works again.
class PaintedView final : public IDocView2, public IClientWindow {
 public:
  // Both pointers are used without a test, so neither may be null. Later methods do test site_,
  // because Close sets it to null.
  PaintedView(IDocViewClass* cls, IZELViewSite* site) : cls_(cls), site_(site) {
    cls_->AddRef();
    site_->AddRef();
  }
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // IUnknown is answered through the IDocView2 base whichever interface the question came in by,
    // so the object has one identity. The casts matter: the class has two COM bases, and
    // IClientWindow lies at another address than IDocView2.
    if (iid == IID_IUnknown || iid == iid_of<IView>::value || iid == iid_of<IDocView>::value ||
        iid == iid_of<IDocView2>::value)
      *out = static_cast<IDocView2*>(this);
    else if (iid == iid_of<IClientWindow>::value)
      *out = static_cast<IClientWindow*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs_; }
  ULONG STDMETHODCALLTYPE Release() noexcept override {
    // The count is kept in a local because the members are gone once the object deletes itself;
    // returning refs_ would read freed memory.
    const ULONG n = --refs_;
    if (n == 0) {
      // A view released without Close still has its window and its site, and both go here. After
      // Close the two are null and just the class reference is left to give back. The class is
      // released last, before the object itself.
      if (window_) DestroyWindow(window_);
      if (site_) site_->Release();
      cls_->Release();
      delete this;
    }
    return n;
  }
  // IView, IDocView, IDocView2
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR* t) noexcept override {
    *t = SysAllocString(L"Painted View");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE CanClose(VARIANT_BOOL* c) noexcept override {
    *c = VARIANT_TRUE;
    return 0;
  }
  HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept override {
    // A second Close finds no site and reports success without doing anything, so the site hears
    // of the closing once.
    if (!site_) return 0;
    if (frame_) {
      // The frame is asked first, and any result other than zero stops the close with the view's
      // members untouched here, so that it can be tried again later.
      if (HRESULT r = frame_->Close(a, b)) return r;
    }
    frame_ = nullptr;
    // Tested at this point and not before the frame was asked: if the frame's Close comes back
    // through Destroy, the window is gone already and window_ is null.
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    // The site is told while the view still holds its reference; the release and the clearing of
    // site_ must come after this call.
    site_->ViewClosed(this);
    site_->Release();
    site_ = nullptr;
    return 0;
  }
  HRESULT STDMETHODCALLTYPE SetValueA(LONG) noexcept override { return S_OK; }
  HRESULT STDMETHODCALLTYPE GetValueA(LONG* v) noexcept override {
    *v = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetViewKey(ULONGLONG* k) noexcept override {
    *k = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Attached() noexcept override {
    // A view that was closed has no site to tell, and the call still succeeds.
    if (site_) site_->ViewAttached(this);
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetViewClass(IDocViewClass** c) noexcept override {
    // The caller gets a reference of its own and has to release it. GetSite and GetFrame follow
    // the same rule.
    cls_->AddRef();
    *c = cls_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetSite(IZELViewSite** s) noexcept override {
    // Once the view is closed the answer is a null site together with S_OK, so a caller must test
    // the pointer and not just the result.
    if (site_) site_->AddRef();
    *s = site_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetExtra(IUnknown** o) noexcept override {
    *o = nullptr;
    // The value 1 is S_FALSE: a success code that goes with the null pointer, so a caller testing
    // with FAILED does not take it for an error.
    return 1;
  }
  HRESULT STDMETHODCALLTYPE GetValueB(LONG* v) noexcept override {
    *v = 0;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE SetValueB(LONG) noexcept override { return S_OK; }
  // IClientWindow
  HRESULT STDMETHODCALLTYPE Create(IZELViewFrame* frame, HWND* window) noexcept override {
    // One window at a time. Destroy or Close has to run before another can be made, or the handle
    // of the first would be lost.
    if (window_) return E_FAIL;
    // Kept without AddRef, so the view does not keep its frame alive. Close and Destroy clear it,
    // and GetFrame adds a reference just for the caller.
    frame_ = frame;
    HWND parent = nullptr;
    if (frame) frame->GetParentWindow(&parent);
    // The static initialiser registers the window class once for the process, however many views
    // are made. A second RegisterClassW under the same name would fail, so the first result is
    // remembered and serves later views too.
    static const bool registered = [] {
      WNDCLASSW wc{};
      wc.lpfnWndProc = PaintedProc;
      wc.lpszClassName = L"MainWindowTestPaintedView";
      return RegisterClassW(&wc) != 0;
    }();
    if (!registered) return E_FAIL;
    // The size of 100 by 100 is a start value; WS_VISIBLE lets the view show as soon as its
    // parents do, without a ShowWindow call here.
    window_ = CreateWindowExW(0, L"MainWindowTestPaintedView", L"Painted View", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100,
                              parent, nullptr, nullptr, nullptr);
    *window = window_;
    return window_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override {
    // Safe to repeat: the handle is cleared below, so a second call skips DestroyWindow. The site
    // stays, which is why the view can still be closed properly afterwards.
    if (window_) DestroyWindow(window_);
    window_ = nullptr;
    frame_ = nullptr;
    return 0;
  }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE GetFrame(IZELViewFrame** frame) noexcept override {
    if (frame_) frame_->AddRef();
    *frame = frame_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE DestroyObject() noexcept override { return Destroy(); }
  HRESULT STDMETHODCALLTYPE CreateViewWindow(void*, void*) noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE AfterCreate() noexcept override { return 0; }

 private:
  std::atomic<ULONG> refs_{0};
  IDocViewClass* cls_;
  IZELViewSite* site_;
  IZELViewFrame* frame_ = nullptr;
  HWND window_ = nullptr;
};

// Makes the painted views and describes them to the host. Unlike a view it does not delete itself
// when its count reaches zero: the fixture owns it through a unique_ptr, and the count is
// bookkeeping. The object therefore has to outlive whatever references the host holds.
class PaintedViewClass final : public IDocViewClass {
 public:
  explicit PaintedViewClass(LONG id) : id_(id) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IZELClassObject>::value || iid == iid_of<IViewClass>::value ||
        iid == iid_of<IDocViewClass>::value) {
      *out = static_cast<IDocViewClass*>(this);
      AddRef();
      return S_OK;
    }
    return E_NOINTERFACE;
  }
  // Static: the host's registry keeps a reference until it shuts down.
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    *id = id_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** c) noexcept override {
    *c = &kViewCategory;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* n) noexcept override {
    // The string passed in is freed first, so *n must be null or a valid BSTR; an uninitialised
    // pointer would be handed to SysFreeString. GetName, in contrast, overwrites its argument
    // without looking at it.
    SysFreeString(*n);
    *n = SysAllocString(L"Painted View");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* c) noexcept override {
    // A null category counts as no match and gives S_FALSE, which is still a success code: callers
    // must compare with S_OK.
    return c && *c == kViewCategory ? S_OK : S_FALSE;
  }
  HRESULT STDMETHODCALLTYPE GetName(BSTR* n) noexcept override {
    *n = SysAllocString(L"Painted View");
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetModule(HINSTANCE* m) noexcept override {
    *m = nullptr;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetKind(LONG* k) noexcept override {
    *k = 1;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Setup() noexcept override { return 0; }
  HRESULT STDMETHODCALLTYPE CreateView(IZELViewSite* site, IDocView2** out) noexcept override {
    auto* view = new PaintedView(this, site);
    // The view starts at a count of zero, so this makes it 1, and that reference belongs to the
    // caller. Without it the first AddRef and Release pair would delete the view.
    view->AddRef();
    *out = view;
    return 0;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentInterfaces(IEnumInterface** ids) noexcept override {
    *ids = nullptr;
    return E_NOTIMPL;
  }
  // The new count is returned as the result itself: the first open view gives 1, the second 2.
  // Positive values are success codes, but not S_OK. Closing the last view gives 0, and a removal
  // without a matching add would give -1, which reads as a failure.
  HRESULT STDMETHODCALLTYPE AddOpenView() noexcept override { return ++open; }
  HRESULT STDMETHODCALLTYPE RemoveOpenView() noexcept override { return --open; }
  HRESULT STDMETHODCALLTYPE GetOpenViewCount(LONG* c) noexcept override {
    *c = open;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE RegisterCommandSet(IUnknown*) noexcept override { return 0; }

  std::atomic<ULONG> refs{0};
  LONG open = 0;

 private:
  LONG id_;
};

// --- pixels and menus ---------------------------------------------------------------------

struct Rgb {
  // Plain ints rather than bytes, so that the three parts can be added up without overflow, and
  // compared as one value in the expectations.
  int r, g, b;
  bool operator==(const Rgb&) const = default;
};
// The surface holds three bytes a pixel in the order red, green, blue, row after row from the top
// without padding. In a surface 100 wide, the pixel at x = 5, y = 2 starts at byte (2 * 100 + 5) *
// 3 = 615. There is no range check, so the point must lie inside the surface.
Rgb PixelAt(const pl::Surface& s, int x, int y) {
  const size_t i = (static_cast<size_t>(y) * s.width + x) * 3;
  return {s.pixels[i], s.pixels[i + 1], s.pixels[i + 2]};
}
Rgb Of(COLORREF c) { return {GetRValue(c), GetGValue(c), GetBValue(c)}; }
// What the tests count as ink. A grey of 66 adds up to 198 and is dark, one of 67 adds up to 201
// and is not, so the pale edge pixels of smoothed text are left out of the count.
bool Dark(Rgb p) { return p.r + p.g + p.b < 200; }

// The buffer takes 127 characters and the terminator; longer texts are cut. The result is empty
// for a position without text, since the buffer starts zeroed.
std::wstring MenuText(HMENU menu, int position) {
  wchar_t text[128] = {};
  GetMenuStringW(menu, static_cast<UINT>(position), text, 128, MF_BYPOSITION);
  return text;
}
std::vector<std::wstring> MenuTexts(HMENU menu) {
  // A separator is recognised by its id of 0 together with having no submenu, and appears as "-".
  // Items that open a submenu are named by their text, as on the menu bar, since GetMenuItemID
  // gives -1 for them.
  std::vector<std::wstring> texts;
  for (int i = 0; i < GetMenuItemCount(menu); ++i)
    texts.push_back(GetMenuItemID(menu, i) == 0 && !GetSubMenu(menu, i) ? L"-" : MenuText(menu, i));
  return texts;
}
HMENU BarMenu(HWND window, const std::wstring& text) {
  // The text is compared as stored, with its ampersand: "&Window" finds a menu and "Window" does
  // not. Null means either that no item has the text or that the item opens no popup.
  HMENU bar = GetMenu(window);
  for (int i = 0; i < GetMenuItemCount(bar); ++i)
    if (MenuText(bar, i) == text) return GetSubMenu(bar, i);
  return nullptr;
}
// The result counts from the corner of the root's whole window, borders and caption included, and
// not from its client area. That is how a captured picture of the root is laid out, so the values
// serve directly as pixel positions. With the root at (100, 50), a window at (110, 90) comes out
// at (10, 40).
RECT RectIn(HWND window, HWND root) {
  RECT r{};
  GetWindowRect(window, &r);
  RECT base{};
  GetWindowRect(root, &base);
  OffsetRect(&r, -base.left, -base.top);
  return r;
}

class MainWindowTest : public testsupport::HostTest {
 protected:
  void TearDown() override {
    views_.clear();
    HostTest::TearDown();
  }
  MainWindow& main() { return host_.main_frame(); }
  HWND window() { return host_.main_window(); }

  // A new empty document (of the module's document class when one is registered); its
  // recording.
  quellmar::RecordingDocument* NewDocument() {
    // The checks here are EXPECT because an ASSERT cannot return from a function with a value. A
    // failure shows up as null or, if other documents are open, as an older one. The pointer is
    // not owned by the caller, and tests assert that it is not null.
    std::wstring error;
    EXPECT_EQ(host_.workspace().OpenRecording(L"", host_.workspace().MakeRecording(), nullptr, &error), S_OK)
        << quellmar::Narrow(error);
    auto docs = host_.workspace().Documents();
    return docs.empty() ? nullptr : docs.back().host_object.get();
  }
  // Registers the painted view class; its id.
  LONG RegisterPaintedViews() {
    const LONG id = static_cast<LONG>(host_.framework().MakeId(kPaintedViewGuid, 1));
    // To be called once in a test: a second call would destroy the class object the framework
    // still has registered.
    painted_ = std::make_unique<PaintedViewClass>(id);
    EXPECT_EQ(host_.framework().RegisterClassObject(painted_.get()), S_OK);
    return id;
  }
  // Opens a painted view on `document`; its frame.
  Ref<quellmar::ViewFrame> OpenPainted(LONG id, quellmar::RecordingDocument* document) {
    // The view opened last is taken from the end of the workspace's list. The Ref returned keeps
    // the frame object alive, so tests reset it before they close the frame or end.
    EXPECT_EQ(host_.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(document)), S_OK) << AllPrinted();
    auto views = host_.workspace().Views();
    return views.empty() ? nullptr : views.back().frame;
  }
  // Opens the popup the way the menu loop does before it shows it.
  void InitPopup(HMENU popup) { SendMessageW(window(), WM_INITMENUPOPUP, reinterpret_cast<WPARAM>(popup), 0); }

  std::unique_ptr<PaintedViewClass> painted_;
  std::vector<quellmar::Workspace::OpenView> views_;
};

TEST_F(MainWindowTest, HoldsItsWorkspaceAndStatusLineAndOwnsWhatTheHostShows) {
  ASSERT_TRUE(IsWindow(window()));
  EXPECT_TRUE(IsWindowVisible(window()));
  HWND reported = nullptr;
  ASSERT_EQ(host_.app().GetMainWindow(&reported), S_OK);
  EXPECT_EQ(reported, window());
  EXPECT_EQ(GetParent(main().workspace_area()), window());
  EXPECT_EQ(GetParent(main().status_line()), window());
  EXPECT_EQ(GetMenu(window()), main().menu_bar());
  EXPECT_EQ(MenuTexts(main().menu_bar()), (std::vector<std::wstring>{L"&File", L"&Edit", L"&Window"}));

  // The workspace fills the client area above the status line.
  RECT client{}, area{}, status{};
  // A client rectangle starts at (0, 0), so client.right and client.bottom are its width and
  // height. The other two rectangles are in screen coordinates, which is why just their
  // differences are compared with it.
  GetClientRect(window(), &client);
  GetWindowRect(main().workspace_area(), &area);
  GetWindowRect(main().status_line(), &status);
  EXPECT_EQ(area.right - area.left, client.right);
  EXPECT_EQ(status.right - status.left, client.right);
  // Meeting edges and heights that add up to the client height prove together that there is
  // neither a gap nor an overlap between the two windows.
  EXPECT_EQ(area.bottom, status.top);
  EXPECT_EQ((area.bottom - area.top) + (status.bottom - status.top), client.bottom);
  EXPECT_GT(status.bottom - status.top, 10);
  EXPECT_EQ(main().status_text(), L"Ready");

  // The layout follows a new size.
  MoveWindow(window(), 0, 0, 800, 600, TRUE);
  GetClientRect(window(), &client);
  GetWindowRect(main().workspace_area(), &area);
  GetWindowRect(main().status_line(), &status);
  EXPECT_EQ(status.bottom - area.top, client.bottom);

  // A message box without an owner of its own belongs to the main window.
  INT answer = 0;
  // The first call passes no owner and the second names one, so the recorded boxes show both that
  // the main window steps in and that a given owner is respected.
  host_.app().MessageBox(nullptr, L"Text", L"Caption", MB_OK, 0, &answer, 0, 0, S_OK);
  host_.app().MessageBox(main().status_line(), L"Text", L"Caption", MB_OK, 0, &answer, 0, 0, S_OK);
  auto boxes = host_.app().MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].owner, window());
  EXPECT_EQ(boxes[1].owner, main().status_line());

  // Closing the main window ends the host's run; the window stays until the host shuts down.
  SendMessageW(window(), WM_CLOSE, 0, 0);
  // Messages posted while closing are worked off before the quit is looked for. The exit code is
  // taken but not compared, as the test is about the quit being there at all.
  pl::automation::RunUntilIdle();
  int code = -1;
  EXPECT_TRUE(pl::automation::TakeQuit(&code));
  EXPECT_TRUE(IsWindow(window()));
}

class WithFixtureModule : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The module has to be loaded before the document is made, so that NewDocument can use the
    // module's document class, and before the menu is looked up on the bar. menu_ is a plain
    // handle that belongs to the menu bar.
    ASSERT_TRUE(host_.LoadModule(FIXTURE_MODULE)) << host_.error();
    document_ = NewDocument();
    ASSERT_NE(document_, nullptr);
    menu_ = BarMenu(window(), L"Fixture");
    ASSERT_NE(menu_, nullptr) << "the module's menu is on the bar";
  }
  UINT ItemNamed(const std::wstring& text) {
    for (int i = 0; i < GetMenuItemCount(menu_); ++i)
      if (MenuText(menu_, i) == text) return GetMenuItemID(menu_, i);
    // Records the failure and lets the test go on with id 0, so a wrong text shows up by name and
    // not just through the expectations that follow from it.
    ADD_FAILURE() << "no item " << quellmar::Narrow(text);
    return 0;
  }
  quellmar::RecordingDocument* document_ = nullptr;
  HMENU menu_ = nullptr;
};

TEST_F(WithFixtureModule, TheModulesMenuJoinsTheBarAtTheExtensionPlace) {
  EXPECT_EQ(MenuTexts(main().menu_bar()), (std::vector<std::wstring>{L"&File", L"&Edit", L"Fixture", L"&Window"}));
  EXPECT_EQ(MenuTexts(menu_), (std::vector<std::wstring>{L"&Settings...", L"-", L"&Open View", L"Show &Markers",
                                                          L"&Disabled", L"A&nalyze", L"&Help"}));
  // Each item is the command with its id.
  for (auto& e : host_.menus().Entries())
    if (e.command->kind == quellmar::HostCommand::Kind::Item) {
      const UINT item = main().ItemOfCommand(e.command->id);
      EXPECT_NE(item, 0u) << quellmar::Narrow(e.command->path);
      // This also catches an id missing from the menu: GetMenuState then returns -1, in which
      // every bit is set, the separator bit included, so the comparison with 0 fails.
      EXPECT_EQ(GetMenuState(menu_, item, MF_BYCOMMAND) & MF_SEPARATOR, 0u);
    }
}

TEST_F(WithFixtureModule, ItemsTakeTheirOwnersStateAndRunTheirCommands) {
  const UINT markers = ItemNamed(L"Show &Markers");
  const UINT disabled = ItemNamed(L"&Disabled");
  const UINT settings = ItemNamed(L"&Settings...");
  const UINT help = ItemNamed(L"&Help");
  // Grey and check marks are brought up to date when a popup is about to open, so the states are
  // read after this call. The same call is repeated after the click below before the new check
  // mark is looked for.
  InitPopup(menu_);
  EXPECT_TRUE(GetMenuState(menu_, disabled, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(menu_, settings, MF_BYCOMMAND) & MF_GRAYED);
  EXPECT_FALSE(GetMenuState(menu_, markers, MF_BYCOMMAND) & MF_CHECKED);

  // A click on an item is the command; the owner's new state shows the next time.
  SendMessageW(window(), WM_COMMAND, MAKEWPARAM(markers, 0), 0);
  InitPopup(menu_);
  EXPECT_TRUE(GetMenuState(menu_, markers, MF_BYCOMMAND) & MF_CHECKED);

  // The settings command's message box is the main window's; help records its key.
  SendMessageW(window(), WM_COMMAND, MAKEWPARAM(settings, 0), 0);
  auto boxes = host_.app().MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u) << AllPrinted();
  EXPECT_EQ(boxes[0].text, L"Apply the fixture settings?");
  EXPECT_EQ(boxes[0].owner, window());
  // RunItem takes the same path without a message and tells whether the command ran, which
  // WM_COMMAND does not. That is what makes the refusals at the end of the test visible.
  EXPECT_TRUE(main().RunItem(help));
  auto topics = host_.app().HelpTopics();
  ASSERT_EQ(topics.size(), 1u);
  EXPECT_EQ(topics[0].topic, L"fixture_intro");

  // A disabled item does nothing.
  EXPECT_FALSE(main().RunItem(disabled));
  EXPECT_FALSE(main().RunItem(0x7777));
}

TEST_F(WithFixtureModule, TheStatusLineShowsTheHighlightedItemsText) {
  // The last argument stands where the menu handle would be. Any value but null will do here,
  // because null together with the flags 0xFFFF is the form that says the menu has closed.
  SendMessageW(window(), WM_MENUSELECT, MAKEWPARAM(MainWindow::kItemTabulon, MF_STRING), 1);
  EXPECT_EQ(main().status_text(), L"Show the Tabulon worksheet of the active document");
  SendMessageW(window(), WM_MENUSELECT, MAKEWPARAM(MainWindow::kItemPrint, MF_STRING), 1);
  EXPECT_EQ(main().status_text(), L"Print the active view");
  // A module item shows its status text (the test module's string table has none).
  SendMessageW(window(), WM_MENUSELECT, MAKEWPARAM(ItemNamed(L"A&nalyze"), MF_STRING), 1);
  EXPECT_EQ(main().status_text(), L"");
  // The menu closes.
  SendMessageW(window(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);
  EXPECT_EQ(main().status_text(), L"Ready");
}

TEST_F(MainWindowTest, ViewFramesOpenInTheWorkspaceCascadeAndComeToTheFront) {
  const LONG id = RegisterPaintedViews();
  quellmar::RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  // Taken after the document exists and before the first frame, so the comparison at the end is
  // about the windows that the two views and their frames brought with them.
  const int windowsBefore = pl::automation::LiveWindowCount();
  auto first = OpenPainted(id, document);
  auto second = OpenPainted(id, document);
  ASSERT_TRUE(first && second);
  // The plain handles stay usable for messages after the two Refs are reset near the end of the
  // test.
  HWND a = first->frame_window(), b = second->frame_window();
  // The view's parents: its frame's client area, the frame, the workspace, the main window.
  EXPECT_EQ(GetParent(first->view_window()), first->client_window());
  EXPECT_EQ(GetParent(a), main().workspace_area());
  EXPECT_EQ(GetAncestor(first->view_window(), GA_ROOT), window());
  EXPECT_TRUE(IsWindowVisible(first->view_window()));
  EXPECT_EQ(main().Frames(), (std::vector<HWND>{b, a})) << "the newest frame is in front";
  RECT ra = RectIn(a, main().workspace_area()), rb = RectIn(b, main().workspace_area());
  EXPECT_LT(ra.left, rb.left);
  EXPECT_LT(ra.top, rb.top);

  // The Window menu lists the frames, the front one checked; choosing one brings it forward.
  HMENU windows = BarMenu(window(), L"&Window");
  ASSERT_NE(windows, nullptr);
  InitPopup(windows);
  EXPECT_EQ(MenuTexts(windows), (std::vector<std::wstring>{L"&Tabulon", L"&Cascade", L"-", L"&1 Painted View",
                                                           L"&2 Painted View"}));
  EXPECT_TRUE(GetMenuState(windows, MainWindow::kFirstFrameItem, MF_BYCOMMAND) & MF_CHECKED);
  // The entries follow the order of the frames, front first: the first entry is b and the one
  // after it is a. Choosing a changes that order, so the same id would mean b the next time the
  // menu is filled.
  SendMessageW(window(), WM_COMMAND, MAKEWPARAM(MainWindow::kFirstFrameItem + 1, 0), 0);
  EXPECT_EQ(main().ActiveFrame(), a);
  // So does a click on a frame's caption (where the front frame leaves it uncovered).
  MoveWindow(a, 200, 200, 600, 400, TRUE);
  RECT caption{};
  GetWindowRect(b, &caption);
  // A point 40 pixels in from the left, below the sizing border and half way down the caption. The
  // system metrics keep it on the caption whatever the sizes are.
  const POINT onCaption{caption.left + 40, caption.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2};
  // Makes sure the point is on the caption before it is clicked. Otherwise a click that landed
  // elsewhere on the frame could bring it forward as well and the test would prove something else.
  ASSERT_EQ(SendMessageW(b, WM_NCHITTEST, 0, MAKELPARAM(onCaption.x, onCaption.y)), HTCAPTION);
  pl::automation::MouseDown(pl::automation::Button::Left, onCaption);
  pl::automation::MouseUp(pl::automation::Button::Left, onCaption);
  pl::automation::RunUntilIdle();
  EXPECT_EQ(main().ActiveFrame(), b);

  // And a click in a view where it shows.
  RECT backView{};
  GetWindowRect(first->view_window(), &backView);
  // The bottom right corner is chosen because the moved frame reaches out from under the front one
  // there; ten pixels in keeps the click inside the view.
  const POINT inView{backView.right - 10, backView.bottom - 10};
  ASSERT_EQ(main().ActiveFrame(), b);
  pl::automation::MouseDown(pl::automation::Button::Left, inView);
  pl::automation::MouseUp(pl::automation::Button::Left, inView);
  pl::automation::RunUntilIdle();
  EXPECT_EQ(main().ActiveFrame(), a);

  // A maximised frame fills the workspace below its caption, and keeps filling it.
  ShowWindow(b, SW_SHOWMAXIMIZED);
  // Resizing after maximising is the point: the frame has to follow the workspace, not just fill
  // the size it found.
  MoveWindow(window(), 0, 0, 900, 700, TRUE);
  RECT area{}, client{};
  GetClientRect(main().workspace_area(), &area);
  // Turns the client rectangle into screen coordinates, as GetWindowRect gives them for the other
  // side. A RECT is passed as two points, hence the count of 2.
  MapWindowPoints(main().workspace_area(), nullptr, reinterpret_cast<POINT*>(&area), 2);
  GetWindowRect(second->client_window(), &client);
  EXPECT_EQ(client.left, area.left);
  EXPECT_EQ(client.right, area.right);
  EXPECT_EQ(client.bottom, area.bottom);
  // Just the caption height is added, without the sizing border, so a maximised frame must show no
  // border inside the workspace.
  EXPECT_EQ(client.top, area.top + GetSystemMetrics(SM_CYCAPTION));

  // Closing the frames closes the views and leaves no window behind.
  first.Reset();
  second.Reset();
  SendMessageW(a, WM_CLOSE, 0, 0);
  SendMessageW(b, WM_CLOSE, 0, 0);
  EXPECT_TRUE(host_.workspace().Views().empty());
  EXPECT_TRUE(main().Frames().empty());
  EXPECT_EQ(pl::automation::LiveWindowCount(), windowsBefore);
}

TEST_F(MainWindowTest, TheWindowMenuOpensTheDocumentsWorksheet) {
  EXPECT_EQ(main().OpenTabulon(nullptr, nullptr), nullptr) << "no document is open";
  quellmar::RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  quellmar::tabulon::Tabulon* sheet = document->GetTabulon(true);
  ASSERT_NE(sheet, nullptr);
  // The last argument is true for the two texts that are numbers. The ink checks below depend on
  // it, since a number is expected at the right of its cell and a text at the left.
  ASSERT_TRUE(sheet->Write(0, 0, L"Beat", false));
  ASSERT_TRUE(sheet->Write(1, 0, L"1", true));
  ASSERT_TRUE(sheet->Write(1, 1, L"118.5", true));

  ASSERT_TRUE(main().RunItem(MainWindow::kItemTabulon));
  HWND frame = main().TabulonFrame(document);
  ASSERT_TRUE(frame);
  EXPECT_EQ(main().ActiveFrame(), frame);
  wchar_t caption[64] = {};
  GetWindowTextW(frame, caption, 64);
  EXPECT_EQ(std::wstring(caption), L"Tabulon - " + document->title());
  // The frame is already open at this point, so a second request has to hand back the same handle
  // and not make another.
  EXPECT_EQ(main().OpenTabulon(document, nullptr), frame) << "one worksheet frame per document";

  // The cells show: ink in A1, B2 right-aligned, nothing in C3; a new cell shows at once.
  HWND client = GetWindow(frame, GW_CHILD);
  HWND grid = GetWindow(client, GW_CHILD);
  ASSERT_TRUE(grid);
  const quellmar::mainwindow::SheetMetrics m = quellmar::mainwindow::SheetWindowMetrics(grid);
  // Counts the dark pixels in one half of a cell. The window is captured anew on each call, so a
  // cell written just before is seen.
  auto inkIn = [&](int row, int column, bool rightHalf) {
    pl::Surface s;
    EXPECT_TRUE(pl::CaptureWindow(grid, &s));
    int ink = 0;
    // Rows are as high as the header, hence row + 1. With a header 40 wide and 20 high and columns
    // 64 wide, the right half of B2 starts at x0 = 40 + 64 + 32 = 136 and y0 = 20 * 2 = 40. The
    // loops then cover x 137 to 166 and y 41 to 58; the pixel left out on each side keeps the grid
    // lines from counting as ink.
    const int x0 = m.header_width + column * m.column_width + (rightHalf ? m.column_width / 2 : 0);
    const int y0 = m.header_height * (row + 1);
    for (int y = y0 + 1; y < y0 + m.header_height - 1; ++y)
      for (int x = x0 + 1; x < x0 + m.column_width / 2 - 1; ++x) ink += Dark(PixelAt(s, x, y));
    return ink;
  };
  EXPECT_GT(inkIn(0, 0, false), 0);
  EXPECT_GT(inkIn(1, 1, true), 0) << "a number is right-aligned";
  EXPECT_EQ(inkIn(1, 1, false), 0);
  EXPECT_EQ(inkIn(2, 2, false), 0);
  ASSERT_TRUE(sheet->Write(2, 2, L"x", false));
  EXPECT_GT(inkIn(2, 2, false), 0);

  // The worksheet window goes with its document.
  EXPECT_EQ(host_.workspace().CloseDocument(document), S_OK);
  EXPECT_FALSE(IsWindow(frame));
  EXPECT_EQ(main().TabulonFrame(document), nullptr);
}

TEST(SheetWindow, ColumnsAreNamedByLetters) {
  // The names have no digit for zero, so each length starts over: 26 names of one letter end at
  // 25, and 26 * 26 = 676 of two letters end at 26 + 676 - 1 = 701, which is ZZ. XFD is 24 * 676 +
  // 6 * 26 + 4 = 16384 counted from one, so 16383 from zero.
  const std::pair<int, const wchar_t*> cases[] = {{0, L"A"}, {25, L"Z"}, {26, L"AA"}, {51, L"AZ"}, {52, L"BA"},
                                                  {701, L"ZZ"}, {702, L"AAA"}, {16383, L"XFD"}};
  for (auto& [column, name] : cases) EXPECT_EQ(quellmar::mainwindow::ColumnName(column), name) << column;
}

// The picture of the main window with a view frame in it, at 96 and 144 DPI.
class MainWindowPicture : public MainWindowTest, public ::testing::WithParamInterface<int> {
 protected:
  // Set in the constructor because that runs before SetUp, so the DPI is in force for everything
  // SetUp does. The destructor puts 96 back, as the setting would otherwise carry over into the
  // tests that follow in the same process.
  MainWindowPicture() { pl::SetDisplayDpi(GetParam(), GetParam()); }
  ~MainWindowPicture() override { pl::SetDisplayDpi(96, 96); }
};

TEST_P(MainWindowPicture, ShowsTheFrameInTheWorkspaceAndTheStatusLine) {
  const int dpi = GetParam();
  const LONG id = RegisterPaintedViews();
  quellmar::RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  auto frame = OpenPainted(id, document);
  ASSERT_TRUE(frame);

  // The DPI is part of the name, so the two runs of this test do not overwrite each other's
  // picture.
  const std::string path = testenv::TempDir() + "/main-" + std::to_string(dpi) + ".png";
  std::wstring error;
  ASSERT_TRUE(main().CapturePng(quellmar::Widen(path), &error)) << quellmar::Narrow(error);
  pl::Surface picture;
  ASSERT_TRUE(pl::ReadPngFile(quellmar::Widen(path).c_str(), &picture, &error)) << quellmar::Narrow(error);
  RECT whole{};
  GetWindowRect(window(), &whole);
  ASSERT_EQ(picture.width, whole.right - whole.left);
  ASSERT_EQ(picture.height, whole.bottom - whole.top);
  // The window and the frames are sized for the DPI (within the screen's work area).
  EXPECT_EQ(picture.width, std::min(MulDiv(1024, dpi, 96), GetSystemMetrics(SM_CXSCREEN)));
  RECT f = RectIn(frame->frame_window(), window());
  EXPECT_EQ(f.right - f.left, MulDiv(quellmar::ViewFrame::kWidth, dpi, 96));

  // The view's colour inside the frame, the frame's caption above it, the workspace around it.
  RECT view = RectIn(frame->view_window(), window());
  EXPECT_EQ(PixelAt(picture, (view.left + view.right) / 2, (view.top + view.bottom) / 2), Of(kViewColour));
  RECT area = RectIn(main().workspace_area(), window());
  // Taken ten pixels in from the far corner of the workspace, which the one frame opened here does
  // not reach.
  EXPECT_EQ(PixelAt(picture, area.right - 10, area.bottom - 10), Of(GetSysColor(COLOR_APPWORKSPACE)));
  // Measured at the middle of the caption, away from the title text at its left and the boxes at
  // its right. Either caption colour is accepted below, since the test does not depend on whether
  // the frame counts as active.
  const Rgb caption = PixelAt(picture, (f.left + f.right) / 2, f.top + GetSystemMetrics(SM_CYFRAME) +
                                                                     GetSystemMetrics(SM_CYCAPTION) / 2);
  EXPECT_TRUE(caption == Of(GetSysColor(COLOR_GRADIENTACTIVECAPTION)) ||
              caption == Of(GetSysColor(COLOR_GRADIENTINACTIVECAPTION)));
  // "Ready" in the status line: ink at its left, none at its right.
  RECT status = RectIn(main().status_line(), window());
  int left = 0, right = 0;
  // The first two rows and the last one are left out, so that lines along the edges of the status
  // line are not counted as text.
  for (int y = status.top + 2; y < status.bottom - 1; ++y) {
    // Both strips are 60 pixels wide at 96 DPI and 90 at 144, so they cover the same share of the
    // text at either DPI.
    for (int x = status.left; x < status.left + MulDiv(60, dpi, 96); ++x) left += Dark(PixelAt(picture, x, y));
    for (int x = status.right - MulDiv(60, dpi, 96); x < status.right; ++x) right += Dark(PixelAt(picture, x, y));
  }
  EXPECT_GT(left, 10);
  EXPECT_EQ(right, 0);
  EXPECT_EQ(PixelAt(picture, status.right - 5, status.bottom - 3), Of(GetSysColor(COLOR_BTNFACE)));

  // A frame alone.
  pl::Surface framePicture;
  ASSERT_TRUE(pl::CaptureWindow(frame->frame_window(), &framePicture));
  EXPECT_EQ(framePicture.width, f.right - f.left);
  frame.Reset();
}

INSTANTIATE_TEST_SUITE_P(Dpi, MainWindowPicture, ::testing::Values(96, 144));

// The display's DPI changes while the host runs: the main window takes its size scaled to the
// new DPI (within the work area), and its workspace and status line are laid out again, the
// status line as high as its text at that DPI and at the bottom, so that a frame opened then
// fits above it; the frame's caption boxes are drawn at the new size. And so back at 96 DPI.
TEST_F(MainWindowTest, ADpiChangeSizesTheWindowAgainAndLaysItOutAgain) {
  // Puts the display back to 96 DPI when the test leaves by any path. An ASSERT that fails returns
  // at once, so a plain call at the end would be skipped.
  struct Reset {
    ~Reset() { pl::SetDisplayDpi(96, 96); }
  } reset;
  const LONG id = RegisterPaintedViews();
  quellmar::RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  RECT previous{};
  GetWindowRect(window(), &previous);
  int previousDpi = 96;
  // Each turn starts from the size measured in the turn before, not from the first one. A width of
  // 1024 becomes 1536 and then 1024 again. If the work area cut it to 1280 at 144 DPI, the way
  // back would give 1280 * 96 / 144 = 853, and this is what is expected then.
  for (int dpi : {144, 96}) {
    SCOPED_TRACE(dpi);
    pl::SetDisplayDpi(dpi, dpi);
    // The window must have handled the change before it is measured.
    pl::automation::RunUntilIdle();
    RECT work{};
    SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
    RECT whole{};
    GetWindowRect(window(), &whole);
    EXPECT_EQ(whole.right - whole.left,
              std::min<LONG>(MulDiv(previous.right - previous.left, dpi, previousDpi), work.right - work.left));
    EXPECT_EQ(whole.bottom - whole.top,
              std::min<LONG>(MulDiv(previous.bottom - previous.top, dpi, previousDpi), work.bottom - work.top));
    EXPECT_GE(whole.top, work.top);
    EXPECT_LE(whole.bottom, work.bottom);
    previous = whole;
    previousDpi = dpi;

    RECT client{};
    GetClientRect(window(), &client);
    POINT origin{0, 0};
    ClientToScreen(window(), &origin);
    // Unlike RectIn, this counts from the client area's corner, so the results can be compared
    // with the client rectangle. Pictures need RectIn, because they include the caption and
    // borders.
    auto inClient = [&](HWND h) {
      RECT r{};
      GetWindowRect(h, &r);
      OffsetRect(&r, -origin.x, -origin.y);
      return r;
    };
    const RECT area = inClient(main().workspace_area()), status = inClient(main().status_line());
    HDC dc = GetDC(main().status_line());
    // The height of the text is measured with the same DC and DPI as the status line has now. The
    // old font goes back into the DC before it is released.
    HGDIOBJ old = SelectObject(dc, GetStockObject(DEFAULT_GUI_FONT));
    TEXTMETRICW tm{};
    GetTextMetricsW(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(main().status_line(), dc);
    // The text height, a margin above and below, and one more pixel. The margin is rounded before
    // it is doubled: at 96 DPI it is 3, so 6 in all, while at 144 DPI 3 * 144 / 96 = 4.5 is
    // rounded up to 5, so 10 in all and not 9.
    EXPECT_EQ(status.bottom - status.top, tm.tmHeight + 2 * MulDiv(3, dpi, 96) + 1);
    EXPECT_EQ(status.bottom, client.bottom);
    EXPECT_EQ(status.right, client.right);
    EXPECT_EQ(area.bottom, status.top);
    EXPECT_EQ(area.right, client.right);

    auto frame = OpenPainted(id, document);
    ASSERT_TRUE(frame);
    const RECT f = inClient(frame->frame_window());
    EXPECT_LE(f.bottom, area.bottom) << "the frame fits in the workspace, above the status line";
    EXPECT_LE(f.right, area.right);
    pl::Surface picture;
    ASSERT_TRUE(pl::CaptureWindow(window(), &picture));
    // The frame's close box: a cross of 10 pixels at 96 DPI in the caption's text colour.
    const RECT fw = RectIn(frame->frame_window(), window());
    // The distance from the frame's outer edge to its caption; the loops start from it both at the
    // top and at the right.
    const int inset = GetSystemMetrics(SM_CXFRAME) + GetSystemMetrics(SM_CXPADDEDBORDER);
    int ink = 0;
    // Searches the rightmost box of the caption: one caption height down and one box width in from
    // the right border. Pixels must have the exact caption text colour to count.
    for (int y = fw.top + inset; y < fw.top + inset + GetSystemMetrics(SM_CYCAPTION); ++y)
      for (int x = fw.right - inset - GetSystemMetrics(SM_CXSIZE); x < fw.right - inset; ++x)
        ink += PixelAt(picture, x, y) == Of(GetSysColor(COLOR_CAPTIONTEXT));
    // Two diagonals of equal length share at most one pixel, so a cross of 10 has at least 2 * 10
    // - 1 = 19 pixels. At 144 DPI the size is 15 and the least count 29.
    EXPECT_GE(ink, 2 * MulDiv(10, dpi, 96) - 1);
    // "Ready" shows in the status line.
    const RECT sw = RectIn(main().status_line(), window());
    int dark = 0;
    for (int y = sw.top + 1; y < sw.bottom; ++y)
      for (int x = sw.left; x < sw.left + MulDiv(60, dpi, 96); ++x) dark += Dark(PixelAt(picture, x, y));
    EXPECT_GT(dark, 10);
    // Saves the picture for looking at when the variable names a folder. The result of the writing
    // is not part of the test.
    if (const char* dir = std::getenv("PRESSORA_VIEW_CAPTURES"))
      pl::WriteSurfacePng(picture, quellmar::Widen(std::string(dir) + "/main_dpi_change_" + std::to_string(dpi) + ".png").c_str());
    // Drops the test's reference and does not close the frame, so the second turn opens its frame
    // beside the first.
    frame.Reset();
  }
}

// Window > Cascade puts the frames in steps from the workspace's corner, the front one furthest
// in, each inside the workspace: in a small main window, with more frames than the cascade has
// places, and at 192 DPI, where a frame's default size is larger than the workspace.
TEST_F(MainWindowTest, CascadeKeepsEveryFrameInsideTheWorkspace) {
  struct Reset {
    ~Reset() { pl::SetDisplayDpi(96, 96); }
  } reset;
  const LONG id = RegisterPaintedViews();
  quellmar::RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  struct Case {
    int dpi;
    int width, height;  // of the main window, at 96 DPI
    int frames;
  };
  // The sizes are scaled by the DPI before use: the last case makes the main window 2048 x 1536
  // pixels at 192 DPI. Every case has at least three frames, which the disturbance of the first
  // two below needs.
  const Case cases[] = {{96, 1024, 768, 3},  {96, 700, 500, 4},  {96, 1024, 768, 12},
                        {144, 1024, 768, 5}, {192, 1024, 768, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi << " DPI, " << c.width << " x " << c.height << ", " << c.frames);
    pl::SetDisplayDpi(c.dpi, c.dpi);
    // The main window resizes itself on a DPI change. That has to be over before MoveWindow sets
    // the size of the case, or it would be changed again afterwards.
    pl::automation::RunUntilIdle();
    MoveWindow(window(), 0, 0, MulDiv(c.width, c.dpi, 96), MulDiv(c.height, c.dpi, 96), TRUE);
    std::vector<Ref<quellmar::ViewFrame>> frames;
    for (int i = 0; i < c.frames; ++i) frames.push_back(OpenPainted(id, document));
    for (auto& f : frames) ASSERT_TRUE(f);
    // Puts the frames in disorder first: one is maximised, another is pushed past the left edge
    // and made larger than the workspace. Cascading has to restore the one and bring the other
    // back in.
    ShowWindow(frames[1]->frame_window(), SW_SHOWMAXIMIZED);
    MoveWindow(frames[0]->frame_window(), -50, 300, 2000, 2000, TRUE);
    ASSERT_TRUE(main().RunItem(MainWindow::kItemCascade));

    HWND area = main().workspace_area();
    RECT client{};
    GetClientRect(area, &client);
    const std::vector<HWND> order = main().Frames();  // front first
    ASSERT_EQ(order.size(), static_cast<size_t>(c.frames));
    // The step is scaled the same way as the frames, and has to match to the pixel in the
    // comparison below.
    const LONG step = MulDiv(quellmar::ViewFrame::kCascadeStep, c.dpi, 96);
    RECT previous{};
    for (size_t i = 0; i < order.size(); ++i) {
      // Frames lists the front frame first, while the cascade starts with the one at the back.
      // With three frames, i = 0, 1, 2 picks the entries 2, 1, 0.
      HWND frame = order[order.size() - 1 - i];  // from the back
      EXPECT_FALSE(IsZoomed(frame));
      RECT r{};
      GetWindowRect(frame, &r);
      // Brings the frame from screen coordinates into those of the workspace, where its corner is
      // (0, 0) and can be compared with the client rectangle.
      MapWindowPoints(nullptr, area, reinterpret_cast<POINT*>(&r), 2);
      EXPECT_GE(r.left, 0) << "frame " << i;
      EXPECT_GE(r.top, 0) << "frame " << i;
      EXPECT_LE(r.right, client.right) << "frame " << i;
      EXPECT_LE(r.bottom, client.bottom) << "frame " << i;
      // The lower bound of half the workspace keeps a cascade from passing by shrinking its frames
      // until they fit.
      EXPECT_GE(r.right - r.left, client.right / 2) << "frame " << i;
      EXPECT_GE(r.bottom - r.top, client.bottom / 2) << "frame " << i;
      EXPECT_LE(r.right - r.left, MulDiv(quellmar::ViewFrame::kWidth, c.dpi, 96));
      if (i == 0) {
        EXPECT_EQ(r.left, 0);
        EXPECT_EQ(r.top, 0);
      } else {
        // Each frame is compared with the one behind it, which by way of the chain makes all of
        // them equal in size.
        EXPECT_EQ(r.right - r.left, previous.right - previous.left) << "all of one size";
        // When another step would not fit, the cascade starts again in the corner. The case with
        // twelve frames is there to reach this.
        EXPECT_TRUE((r.left == previous.left + step && r.top == previous.top + step) || (r.left == 0 && r.top == 0))
            << "frame " << i << " one step further in, or back in the corner";
      }
      previous = r;
    }
    if (const char* dir = std::getenv("PRESSORA_VIEW_CAPTURES")) {
      pl::Surface picture;
      ASSERT_TRUE(pl::CaptureWindow(window(), &picture));
      pl::WriteSurfacePng(picture, quellmar::Widen(std::string(dir) + "/main_cascade_" + std::to_string(c.dpi) + "_" +
                                                   std::to_string(c.frames) + ".png").c_str());
    }
    // The references are still needed here to ask for the window handles, so they are cleared
    // after the messages are sent. The next case then starts with an empty workspace.
    for (auto& f : frames) SendMessageW(f->frame_window(), WM_CLOSE, 0, 0);
    frames.clear();
    ASSERT_TRUE(main().Frames().empty());
  }
}

TEST_F(MainWindowTest, TheWindowCommandWritesThePicture) {
  const std::string path = testenv::TempDir() + "/window.png";
  EXPECT_TRUE(quellmar::RunWindowPicture(host_, path));
  pl::Surface picture;
  EXPECT_TRUE(pl::ReadPngFile(quellmar::Widen(path).c_str(), &picture));
  EXPECT_GT(picture.width, 0);
  // The folder does not exist, so the file cannot be written and the command has to report it.
  EXPECT_FALSE(quellmar::RunWindowPicture(host_, testenv::TempDir() + "/no/such/folder/window.png"));
  // Exactly one line for the two runs: the failing one prints its reason and the successful one
  // must print nothing with this prefix.
  EXPECT_EQ(Printed("quellmar: window: "), 1u) << AllPrinted();
}

}  // namespace

namespace {

// The module's own menu and views in the main window.
class WithPressora : public MainWindowTest {
 protected:
  void SetUp() override {
    MainWindowTest::SetUp();
    // The order matters to the menu as well as to the document: both are looked at by the test as
    // the loaded module leaves them.
    ASSERT_TRUE(host_.LoadModule(PRESSORA_MODULE)) << host_.error();
    std::wstring error;
    ASSERT_EQ(host_.workspace().NewDocument(L"Pressora Document", &error), S_OK) << quellmar::Narrow(error);
  }
};

TEST_F(WithPressora, TheModulesMenuShowsItsTextsAndOpensItsViewsInFrames) {
  EXPECT_EQ(MenuTexts(main().menu_bar()), (std::vector<std::wstring>{L"&File", L"&Edit", L"Pressora", L"&Window"}));
  HMENU menu = BarMenu(window(), L"Pressora");
  ASSERT_NE(menu, nullptr);
  EXPECT_EQ(MenuTexts(menu),
            (std::vector<std::wstring>{L"&Settings...", L"-", L"&Classifier View", L"&Analysis View", L"&Table View",
                                       L"-", L"Show Cycle &Markers", L"Classify All Cycles as &Good ",
                                       L"Analy&ze while sampling", L"-", L"&Reselect Analyzed Data",
                                       L"C&lear Analysis", L"A&nalyze"}));
  // The status line shows the command's status text from the module's string table.
  const UINT analyze = GetMenuItemID(menu, GetMenuItemCount(menu) - 1);
  SendMessageW(window(), WM_MENUSELECT, MAKEWPARAM(analyze, MF_STRING), reinterpret_cast<LPARAM>(menu));
  EXPECT_EQ(main().status_text(), L"Perform analysis");
  SendMessageW(window(), WM_MENUSELECT, MAKEWPARAM(0, 0xFFFF), 0);

  // Table View opens the module's view in a frame of the workspace; Edit and File act on it.
  SendMessageW(window(), WM_COMMAND, MAKEWPARAM(GetMenuItemID(menu, 4), 0), 0);
  auto views = host_.workspace().Views();
  ASSERT_EQ(views.size(), 1u) << AllPrinted();
  ASSERT_TRUE(views[0].frame);
  EXPECT_EQ(GetParent(views[0].frame->frame_window()), main().workspace_area());
  EXPECT_EQ(main().ActiveFrame(), views[0].frame->frame_window());
  HMENU edit = BarMenu(window(), L"&Edit");
  // The first entry takes its text from the active view when the popup is about to open, so it is
  // read after this call. The File menu works the same way.
  InitPopup(edit);
  EXPECT_EQ(MenuText(edit, 0), L"Copy Table View") << "the view names what it copies";
  HMENU file = BarMenu(window(), L"&File");
  InitPopup(file);
  EXPECT_EQ(MenuText(file, 0), L"Print Table View...");

  std::wstring error;
  const std::string path = testenv::TempDir() + "/pressora.png";
  ASSERT_TRUE(main().CapturePng(quellmar::Widen(path), &error)) << quellmar::Narrow(error);
  pl::Surface picture;
  ASSERT_TRUE(pl::ReadPngFile(quellmar::Widen(path).c_str(), &picture, &error));
  RECT f = RectIn(views[0].frame->frame_window(), window());
  RECT v = RectIn(views[0].frame->view_window(), window());
  EXPECT_GT(v.right - v.left, 500);
  EXPECT_GE(v.left, f.left);
  EXPECT_LE(v.right, f.right);
  // The copies of the open views hold references to their frames; they are dropped before the
  // fixture shuts the host down.
  views.clear();
}

}  // namespace

namespace {

TEST_F(MainWindowTest, AViewInACoveredFrameRepaintsUnderTheFramesInFront) {
  const LONG id = RegisterPaintedViews();
  quellmar::RecordingDocument* document = NewDocument();
  ASSERT_NE(document, nullptr);
  auto back = OpenPainted(id, document);
  auto front = OpenPainted(id, document);
  ASSERT_TRUE(back && front);
  // Brings the whole window up to date first. The pass after the invalidation then has just the
  // covered view to draw, and the front frame is not repainted to hide a mistake.
  pl::automation::PaintNow(window(), true);
  // Only the covered view draws again.
  InvalidateRect(back->view_window(), nullptr, TRUE);
  pl::automation::PaintNow(window());
  pl::Surface picture;
  ASSERT_TRUE(pl::CaptureWindow(window(), &picture));
  // The front frame's caption where it lies over the back view keeps its colour.
  const RECT f = RectIn(front->frame_window(), window());
  const RECT v = RectIn(back->view_window(), window());
  // Makes sure that the two overlap by more than 20 pixels in width. The point taken below, half
  // way between the front frame's left edge and the back view's right edge, then lies within both
  // horizontally.
  ASSERT_LT(f.left + 20, v.right);
  const Rgb caption = PixelAt(picture, (f.left + v.right) / 2,
                              f.top + GetSystemMetrics(SM_CYFRAME) + GetSystemMetrics(SM_CYCAPTION) / 2);
  // If the back view's fill were not cut off by the frame in front, its colour would show at this
  // point.
  EXPECT_NE(caption, Of(kViewColour));
  EXPECT_TRUE(caption == Of(GetSysColor(COLOR_GRADIENTACTIVECAPTION)) ||
              caption == Of(GetSysColor(COLOR_GRADIENTINACTIVECAPTION)));
  back.Reset();
  front.Reset();
}

}  // namespace
