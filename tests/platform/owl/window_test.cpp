// TWindow life cycle: creation, set-up and clean-up, children, aliases and closing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owl/window.h"
#include "pl/automation.h"

using namespace owl;

namespace {

std::vector<std::string> g_events;

class TTraced : public TWindow {
 public:
  TTraced(TWindow* parent, const char* name, bool canClose = true)
      : TWindow(parent, L"traced"), Name(name), AllowClose(canClose) {}
  // As with any framework window, destroying here lets this class's CleanupWindow run.
  ~TTraced() override {
    Destroy();
    g_events.push_back(Name + " deleted");
  }
  bool CanClose() override {
    g_events.push_back(Name + " CanClose");
    return AllowClose && TWindow::CanClose();
  }
  std::string Name;
  bool AllowClose;
  bool HadHandleInSetup = false;

 protected:
  void SetupWindow() override {
    HadHandleInSetup = ::IsWindow(GetHandle());
    g_events.push_back(Name + " SetupWindow");
    TWindow::SetupWindow();
  }
  void CleanupWindow() override {
    g_events.push_back(Name + " CleanupWindow " + (::IsWindow(GetHandle()) ? "live" : "dead"));
    TWindow::CleanupWindow();
  }
};

TWindow* MakeTop() {
  auto* top = new TTraced(nullptr, "top");
  top->Attr.Style = WS_POPUP | WS_VISIBLE;
  top->Attr.X = 10;
  top->Attr.Y = 20;
  top->Attr.W = 300;
  top->Attr.H = 200;
  return top;
}

}  // namespace

TEST(OwlWindow, CreateRunsSetupWindowWithTheHandleAndCreatesChildren) {
  g_events.clear();
  TWindow* top = MakeTop();
  auto* child = new TTraced(top, "child");
  child->Attr.W = 50;
  child->Attr.H = 40;
  EXPECT_TRUE(child->IsFlagSet(wfAutoCreate));
  EXPECT_FALSE(top->GetHandle());
  ASSERT_TRUE(top->Create());
  EXPECT_EQ(g_events, (std::vector<std::string>{"top SetupWindow", "child SetupWindow"}));
  EXPECT_TRUE(child->HadHandleInSetup);
  EXPECT_EQ(::GetParent(child->GetHandle()), top->GetHandle());
  EXPECT_EQ(GetWindowPtr(child->GetHandle()), child);
  EXPECT_EQ(top->GetFirstChild(), child);
  EXPECT_EQ(top->NumChildren(), 1u);
  EXPECT_TRUE(child->IsFlagSet(wfFullyCreated));
  EXPECT_EQ(pl::automation::LiveWindowCount(), 2);
  g_events.clear();
  delete top;
  EXPECT_EQ(g_events, (std::vector<std::string>{"top CleanupWindow live", "child CleanupWindow live", "top deleted",
                                                "child deleted"}));
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

TEST(OwlWindow, CloseAsksCanCloseOfTheWindowAndItsChildren) {
  g_events.clear();
  TWindow* top = MakeTop();
  auto* child = new TTraced(top, "child", false);
  ASSERT_TRUE(top->Create());
  HWND h = top->GetHandle();
  g_events.clear();
  ::SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(h));
  EXPECT_EQ(g_events, (std::vector<std::string>{"top CanClose", "child CanClose"}));
  child->AllowClose = true;
  ::SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(top->GetHandle(), nullptr);
  EXPECT_EQ(child->GetHandle(), nullptr);
  delete top;
}

TEST(OwlWindow, AnAliasReceivesTheMessagesOfAForeignWindowAndLeavesItAlive) {
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = DefWindowProcW;
  wc.lpszClassName = L"Foreign";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND foreign = CreateWindowExW(0, L"Foreign", L"host frame", WS_POPUP | WS_VISIBLE, 5, 6, 320, 240, nullptr,
                                 nullptr, nullptr, nullptr);
  ASSERT_TRUE(foreign);
  auto* alias = new TWindow(foreign);
  EXPECT_TRUE(alias->IsFlagSet(wfAlias));
  EXPECT_EQ(alias->GetHandle(), foreign);
  EXPECT_EQ(GetWindowPtr(foreign), alias);
  EXPECT_EQ(alias->Attr.W, 320);
  EXPECT_EQ(alias->GetWindowText(), L"host frame");
  EXPECT_NE(GetWindowLongPtrW(foreign, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));

  // A view window created inside the alias; the alias does not own it.
  g_events.clear();
  auto* view = new TTraced(alias, "view");
  view->Attr.W = 100;
  view->Attr.H = 100;
  ASSERT_TRUE(view->Create());
  EXPECT_EQ(::GetParent(view->GetHandle()), foreign);
  delete alias;
  EXPECT_TRUE(::IsWindow(foreign));
  EXPECT_TRUE(::IsWindow(view->GetHandle()));
  EXPECT_EQ(GetWindowLongPtrW(foreign, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));
  EXPECT_EQ(GetWindowPtr(foreign), nullptr);
  EXPECT_EQ(view->GetParentO(), nullptr);
  delete view;
  EXPECT_TRUE(::IsWindow(foreign));
  DestroyWindow(foreign);
}

TEST(OwlWindow, DestroyingTheHwndDetachesTheObject) {
  TWindow* top = MakeTop();
  ASSERT_TRUE(top->Create());
  HWND h = top->GetHandle();
  ::DestroyWindow(h);
  EXPECT_EQ(top->GetHandle(), nullptr);
  EXPECT_EQ(GetWindowPtr(h), nullptr);
  delete top;
}

TEST(OwlWindow, CreationFailureThrows) {
  TWindow orphan(static_cast<TWindow*>(nullptr));  // WS_CHILD without a parent
  EXPECT_THROW(orphan.Create(), TXWindow);
  EXPECT_EQ(orphan.GetHandle(), nullptr);
}
