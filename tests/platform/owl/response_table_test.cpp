// Static response tables: dispatch by message, command and notification, and base fall-back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "owl/window.h"
#include "pl/automation.h"
#include "pl/regional.h"

using namespace owl;

namespace {

// Sends real window messages to a small class hierarchy and checks which response table entry
// handles each one. Handlers append a line with their class prefix to one shared log, so a single
// comparison shows both which class won and in what order. The fixture creates a top window with a
// derived child and then empties the log, so that only messages sent by the test itself are
// counted. A separate child class covers a control that handles its own click, and a small enabler
// records what a handler did to it.
std::vector<std::string> g_calls;

class TBaseWin : public TWindow {
 public:
  explicit TBaseWin(TWindow* parent) : TWindow(parent, L"base") {}
  void EvSize(uint type, const TSize& size) {
    g_calls.push_back("Base::EvSize " + std::to_string(size.cx) + "x" + std::to_string(size.cy));
    // Passing the message on lets TWindow see the new size too; a test below expects Attr.W to
    // follow the window.
    TWindow::EvSize(type, size);
  }
  void CmShared() { g_calls.push_back("Base::CmShared"); }
  void CmBaseOnly() { g_calls.push_back("Base::CmBaseOnly"); }
  TResult EvUser(TParam1 p1, TParam2 p2) {
    g_calls.push_back("Base::EvUser " + std::to_string(p1 + p2));
    // A distinctive value, so the test can tell that the handler's own result came back through
    // SendMessage.
    return 77;
  }
  DECLARE_RESPONSE_TABLE(TBaseWin);
};
DEFINE_RESPONSE_TABLE1(TBaseWin, TWindow)
  EV_WM_SIZE,
  EV_COMMAND(100, CmShared),
  EV_COMMAND(101, CmBaseOnly),
  EV_MESSAGE(WM_USER + 5, EvUser),
END_RESPONSE_TABLE;

class TEnabler : public TCommandEnabler {
 public:
  using TCommandEnabler::TCommandEnabler;
  void SetText(LPCWSTR text) override { Text = text; }
  void SetCheck(int check) override { Check = check; }
  std::wstring Text;
  int Check = -1;
};

class TDerivedWin : public TBaseWin {
 public:
  explicit TDerivedWin(TWindow* parent) : TBaseWin(parent) {}
  // Not virtual: it hides the base method, and each table binds the version of its own class.
  // Which one runs for command 100 therefore depends on the order in which the tables are
  // searched.
  void CmShared() { g_calls.push_back("Derived::CmShared"); }
  void CeShared(TCommandEnabler& ce) {
    ce.Enable(false);
    ce.SetText(L"Shared");
  }
  void BnClicked() { g_calls.push_back("Derived::BnClicked"); }
  void EvTimer(uint id) { g_calls.push_back("Derived::EvTimer " + std::to_string(id)); }
  void NmThing(TNotify& n) { g_calls.push_back("Derived::NmThing " + std::to_string(n.idFrom)); }
  DECLARE_RESPONSE_TABLE(TDerivedWin);
};
DEFINE_RESPONSE_TABLE1(TDerivedWin, TBaseWin)
  EV_COMMAND(100, CmShared),
  EV_COMMAND_ENABLE(100, CeShared),
  EV_BN_CLICKED(300, BnClicked),
  EV_WM_TIMER,
  EV_NOTIFY(301, 12345u, NmThing),
END_RESPONSE_TABLE;

class TButtonAlias : public TWindow {
 public:
  // TDerivedWin has a click entry for 300 but none for 302, so only the child itself can log this
  // click.
  explicit TButtonAlias(TWindow* parent) : TWindow(parent) { Attr.Id = 302; }
  void Clicked() { g_calls.push_back("Child::Clicked"); }
  DECLARE_RESPONSE_TABLE(TButtonAlias);
};
DEFINE_RESPONSE_TABLE1(TButtonAlias, TWindow)
  EV_NOTIFY_AT_CHILD(BN_CLICKED, Clicked),
END_RESPONSE_TABLE;

class OwlResponseTables : public ::testing::Test {
 protected:
  void SetUp() override {
    g_calls.clear();
    // TWindow can also be built from an HWND, so the cast picks the constructor that takes a
    // parent.
    top = new TWindow(static_cast<TWindow*>(nullptr), L"top");
    top->Attr.Style = WS_POPUP | WS_VISIBLE;
    top->Attr.W = 400;
    top->Attr.H = 300;
    win = new TDerivedWin(top);
    win->Attr.W = 200;
    win->Attr.H = 100;
    ASSERT_TRUE(top->Create());
    // Creating the windows can already log size messages, which would upset the exact comparisons.
    g_calls.clear();
  }
  // The child goes with its parent, so win must not be deleted separately.
  void TearDown() override { delete top; }
  TWindow* top = nullptr;
  TDerivedWin* win = nullptr;
};

}  // namespace

TEST_F(OwlResponseTables, TheDerivedTableIsSearchedFirstAndTheBaseAfter) {
  win->SendMessage(WM_COMMAND, 100, 0);
  win->SendMessage(WM_COMMAND, 101, 0);
  win->SendMessage(WM_COMMAND, 999, 0);  // nobody: default processing
  ::MoveWindow(win->GetHandle(), 0, 0, 120, 80, TRUE);
  EXPECT_EQ(win->SendMessage(WM_USER + 5, 3, 4), 77);
  std::vector<std::string> want = {"Derived::CmShared", "Base::CmBaseOnly", "Base::EvSize 120x80", "Base::EvUser 7"};
  EXPECT_EQ(g_calls, want);
  EXPECT_EQ(win->Attr.W, 120);  // the attributes follow the window
}

TEST_F(OwlResponseTables, CommandEnablersReachTheirHandler) {
  TEnabler ce(100);
  win->SendMessage(WM_COMMAND_ENABLE, 0, reinterpret_cast<TParam2>(&ce));
  EXPECT_TRUE(ce.GetHandled());
  EXPECT_FALSE(ce.GetEnabled());
  EXPECT_EQ(ce.Text, L"Shared");
  TEnabler other(555);
  // Calls the dispatcher directly with an id that neither table lists; the enabler must come back
  // unhandled.
  win->EvCommandEnable(other);
  EXPECT_FALSE(other.GetHandled());
}

TEST_F(OwlResponseTables, NotificationsGoToTheParentOrToTheChildItself) {
  HWND button = ::CreateWindowExW(0, L"OWL_Window", L"", WS_CHILD | WS_VISIBLE, 0, 0, 10, 10, win->GetHandle(),
                                  reinterpret_cast<HMENU>(300), win->GetModule() ? win->GetModule()->GetHandle() : nullptr,
                                  nullptr);
  ASSERT_TRUE(button);
  win->SendMessage(WM_COMMAND, MAKEWPARAM(300, BN_CLICKED), reinterpret_cast<TParam2>(button));
  auto* child = new TButtonAlias(win);
  ASSERT_TRUE(child->Create());
  // The message goes to the parent, as a real control would send it, and the handle in the last
  // parameter names the child that gets the click.
  win->SendMessage(WM_COMMAND, MAKEWPARAM(302, BN_CLICKED), reinterpret_cast<TParam2>(child->GetHandle()));
  TNotify n{};
  n.hwndFrom = button;
  n.idFrom = 301;
  n.code = 12345;
  win->SendMessage(WM_NOTIFY, 301, reinterpret_cast<TParam2>(&n));
  std::vector<std::string> want = {"Derived::BnClicked", "Child::Clicked", "Derived::NmThing 301"};
  EXPECT_EQ(g_calls, want);
}

TEST_F(OwlResponseTables, TimerMessagesReachTheHandlerThroughTheLoop) {
  pl::SetVirtualClock(true);
  win->SetTimer(4, 100);
  // With a period of 100, an advance of 250 passes 100 and 200 but not 300, hence exactly two
  // calls. The virtual clock keeps that count independent of real time.
  pl::automation::AdvanceClock(250);
  EXPECT_EQ(g_calls, (std::vector<std::string>{"Derived::EvTimer 4", "Derived::EvTimer 4"}));
  EXPECT_TRUE(win->KillTimer(4));
}
