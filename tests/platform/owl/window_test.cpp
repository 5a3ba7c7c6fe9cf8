// TWindow life cycle: creation, set-up and clean-up, children, aliases and closing.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "owl/combobox.h"
#include "owl/window.h"
#include "pl/automation.h"

using namespace owl;

namespace {

// Follows window objects from creation to deletion, mostly by comparing a shared event log that
// traced windows write from their virtual methods. The tests keep object and HWND apart: either
// may go first, and an alias object attaches to a window it did not create and must hand it back
// unchanged. Later tests check painting, where owner-draw messages pass from the parent to the
// control object and an alias leaves WM_PAINT to the original procedure. Tests clear the log after
// set-up when only later events matter, and several expect no live windows at the end.
std::vector<std::string> g_events;

class TTraced : public TWindow {
 public:
  TTraced(TWindow* parent, const char* name, bool canClose = true)
      : TWindow(parent, L"traced"), Name(name), AllowClose(canClose) {}
  // As with any framework window, destroying here lets this class's CleanupWindow run.
  ~TTraced() override {
    Destroy();
    // Logged before the TWindow destructor runs, which is where the children are deleted. That is
    // why "top deleted" comes ahead of "child deleted".
    g_events.push_back(Name + " deleted");
  }
  bool CanClose() override {
    g_events.push_back(Name + " CanClose");
    // A refusal here stops before the base is asked, so with AllowClose false this window's own
    // children are not consulted.
    return AllowClose && TWindow::CanClose();
  }
  std::string Name;
  bool AllowClose;
  bool HadHandleInSetup = false;

 protected:
  void SetupWindow() override {
    // Taken before the base call, to show that the handle is already valid on entry.
    HadHandleInSetup = ::IsWindow(GetHandle());
    g_events.push_back(Name + " SetupWindow");
    TWindow::SetupWindow();
  }
  void CleanupWindow() override {
    // Records whether the HWND still exists, since clean-up code may need to talk to it.
    g_events.push_back(Name + " CleanupWindow " + (::IsWindow(GetHandle()) ? "live" : "dead"));
    TWindow::CleanupWindow();
  }
};

// The caller owns the result and must delete it. The popup style is needed because there is no
// parent; a child style would make Create fail.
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
  // This flag, set on construction with a parent, is why the test never calls Create on the child.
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
  // Destroy in the top's destructor takes down both windows first, so both clean-ups precede both
  // deletions. The child's own Destroy then finds nothing left and logs no second clean-up.
  EXPECT_EQ(g_events, (std::vector<std::string>{"top CleanupWindow live", "child CleanupWindow live", "top deleted",
                                                "child deleted"}));
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

// A child that owns a sibling (as a view owns the controls it made in its parent): deleting it
// deletes the sibling too.
class TOwner : public TTraced {
 public:
  TOwner(TWindow* parent, TWindow* owned) : TTraced(parent, "owner"), Owned(owned) {}
  // Runs before the base destructors, while the parent may be in the middle of deleting its
  // children. The parent's list therefore changes under it.
  ~TOwner() override { delete Owned; }
  TWindow* Owned;
};

TEST(OwlWindow, AChildThatDeletesASiblingIsNotFollowedByASecondDeleteOfIt) {
  g_events.clear();
  TWindow* top = MakeTop();
  new TTraced(top, "first");
  auto* owned = new TTraced(top, "owned");
  new TOwner(top, owned);
  // Construction order is first, owned, owner. Detaching and adding again moves "owned" behind its
  // owner, so a forward walk loses a sibling that it has not reached yet.
  owned->SetParent(nullptr);
  owned->SetParent(top);  // order now: first, owner, owned
  ASSERT_TRUE(top->Create());
  ASSERT_EQ(top->NumChildren(), 3u);
  g_events.clear();
  delete top;  // ASan reports a second delete of "owned"
  // Counts instead of comparing the whole log, because the test is about one deletion each and not
  // about their order.
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "owned deleted"), 1);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "owner deleted"), 1);
  EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "first deleted"), 1);
  EXPECT_EQ(pl::automation::LiveWindowCount(), 0);
}

TEST(OwlWindow, CloseAsksCanCloseOfTheWindowAndItsChildren) {
  g_events.clear();
  TWindow* top = MakeTop();
  auto* child = new TTraced(top, "child", false);
  ASSERT_TRUE(top->Create());
  // Kept in a local because the object's handle becomes null once the close succeeds.
  HWND h = top->GetHandle();
  g_events.clear();
  ::SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_TRUE(::IsWindow(h));
  // The top agrees and the question passes to the child, whose refusal keeps the whole window
  // open.
  EXPECT_EQ(g_events, (std::vector<std::string>{"top CanClose", "child CanClose"}));
  child->AllowClose = true;
  ::SendMessageW(h, WM_CLOSE, 0, 0);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(top->GetHandle(), nullptr);
  EXPECT_EQ(child->GetHandle(), nullptr);
  // Closing destroyed only the HWNDs; both objects still exist, and deleting the top frees the
  // child as well.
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
  // The alias works by replacing the window procedure, so the one registered with the class must
  // no longer be in place.
  EXPECT_NE(GetWindowLongPtrW(foreign, GWLP_WNDPROC), reinterpret_cast<LONG_PTR>(&DefWindowProcW));

  // A view window created inside the alias; the alias does not own it.
  g_events.clear();
  auto* view = new TTraced(alias, "view");
  view->Attr.W = 100;
  view->Attr.H = 100;
  ASSERT_TRUE(view->Create());
  EXPECT_EQ(::GetParent(view->GetHandle()), foreign);
  // Deleting the alias has to undo the replacement, drop the handle-to-object link and detach the
  // view without deleting it. The checks below take these one by one, and the view is still
  // deleted by hand afterwards.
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
  // The object outlives its window, and its destructor must cope with a handle that is already
  // null.
  delete top;
}

TEST(OwlWindow, CreationFailureThrows) {
  TWindow orphan(static_cast<TWindow*>(nullptr));  // WS_CHILD without a parent
  EXPECT_THROW(orphan.Create(), TXWindow);
  EXPECT_EQ(orphan.GetHandle(), nullptr);
}

namespace {

constexpr int kOwnerCombo = 40;

// An owner-drawn combo box whose object draws and measures its own items.
class TOwnerCombo : public TComboBox {
 public:
  // The variable style makes the control ask its parent for item heights, and CBS_HASSTRINGS lets
  // it keep the text given to AddString.
  static constexpr uint32 kStyle = WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST | CBS_OWNERDRAWVARIABLE | CBS_HASSTRINGS;
  explicit TOwnerCombo(TWindow* parent) : TComboBox(parent, kOwnerCombo, 10, 10, 150, 120, kStyle, 0) {}
  TResult EvMeasure(TParam1, TParam2 p2) {
    // The test reads this height back with CB_GETITEMHEIGHT, which proves that the answer reached
    // the control and not just that the handler ran.
    reinterpret_cast<MEASUREITEMSTRUCT*>(p2)->itemHeight = 23;
    ++Measured;
    return TRUE;
  }
  TResult EvDraw(TParam1, TParam2 p2) {
    Drawn.push_back(reinterpret_cast<DRAWITEMSTRUCT*>(p2)->hwndItem);
    return TRUE;
  }
  int Measured = 0;
  std::vector<HWND> Drawn;
  DECLARE_RESPONSE_TABLE(TOwnerCombo);
};

DEFINE_RESPONSE_TABLE1(TOwnerCombo, TComboBox)
  EV_MESSAGE(WM_MEASUREITEM, EvMeasure),
  EV_MESSAGE(WM_DRAWITEM, EvDraw),
END_RESPONSE_TABLE;

// A parent that may draw its controls' items itself.
class TOwnerParent : public TWindow {
 public:
  explicit TOwnerParent(bool drawsItself) : TWindow(nullptr, L"owner"), DrawsItself(drawsItself) {
    Attr.Style = WS_POPUP | WS_VISIBLE;
    Attr.W = 300;
    Attr.H = 200;
  }
  TResult EvDraw(TParam1, TParam2) {
    ++ParentDrew;
    return TRUE;
  }
  // Catches only WM_DRAWITEM, ahead of the normal dispatch. WM_MEASUREITEM still goes through
  // TWindow, so the control measures its items even when the parent draws them.
  TResult WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) override {
    if (DrawsItself && msg == WM_DRAWITEM) return EvDraw(p1, p2);
    return TWindow::WindowProc(msg, p1, p2);
  }
  bool DrawsItself;
  int ParentDrew = 0;
};

}  // namespace

TEST(OwlWindow, TheParentHandsOwnerDrawMessagesToTheControlObject) {
  struct Case {
    const char* name;
    bool parentDraws;
    bool controlHandles;
  };
  const Case cases[] = {
      {"the control draws", false, true},
      {"the parent draws itself", true, true},
      {"nobody handles them", false, false},
  };
  for (const Case& c : cases) {
    auto* parent = new TOwnerParent(c.parentDraws);
    // A plain combo box object has no handlers for its items.
    TComboBox* plain = nullptr;
    TOwnerCombo* combo = nullptr;
    if (c.controlHandles)
      combo = new TOwnerCombo(parent);
    else
      plain = new TComboBox(parent, kOwnerCombo, 10, 10, 150, 120, TOwnerCombo::kStyle, 0);
    // Exactly one of the two pointers is set, so the steps below can treat both kinds of control
    // alike.
    TComboBox* box = combo ? static_cast<TComboBox*>(combo) : plain;
    ASSERT_TRUE(parent->Create()) << c.name;
    // Has to follow Create, as the item goes into the live control.
    box->AddString(L"first");
    box->SetSelIndex(0);
    ::InvalidateRect(box->GetHandle(), nullptr, TRUE);
    ::UpdateWindow(box->GetHandle());
    pl::automation::RunUntilIdle();
    if (combo) {
      EXPECT_GE(combo->Measured, 1) << c.name;
      EXPECT_EQ(::SendMessageW(combo->GetHandle(), CB_GETITEMHEIGHT, 0, 0), 23) << c.name;
      if (c.parentDraws) {
        EXPECT_TRUE(combo->Drawn.empty()) << c.name;
      } else {
        ASSERT_FALSE(combo->Drawn.empty()) << c.name;
        EXPECT_EQ(combo->Drawn[0], combo->GetHandle()) << c.name;
      }
    }
    // The parent's own handler comes first; without handlers the messages end at the parent.
    EXPECT_EQ(parent->ParentDrew > 0, c.parentDraws) << c.name;
    EXPECT_TRUE(::IsWindow(box->GetHandle())) << c.name;
    delete parent;
  }
}

TEST(OwlWindow, AnAliasLeavesPaintingToTheWindowsOwnProcedure) {
  // Static so that the window procedure can reach it: only a lambda without captures converts to a
  // plain function pointer.
  static int paints = 0;
  WNDCLASSEXW wc{sizeof wc};
  wc.lpfnWndProc = [](HWND h, UINT m, WPARAM w, LPARAM l) -> LRESULT {
    if (m == WM_PAINT) {
      ++paints;
      PAINTSTRUCT ps;
      // BeginPaint validates the update region. Without it the window would stay dirty and
      // WM_PAINT would keep coming.
      BeginPaint(h, &ps);
      EndPaint(h, &ps);
      return 0;
    }
    return DefWindowProcW(h, m, w, l);
  };
  wc.lpszClassName = L"SelfPainting";
  ASSERT_TRUE(RegisterClassExW(&wc));
  HWND foreign = CreateWindowExW(0, L"SelfPainting", L"", WS_POPUP | WS_VISIBLE, 0, 0, 100, 80, nullptr, nullptr,
                                 nullptr, nullptr);
  ASSERT_TRUE(foreign);
  auto* alias = new TWindow(foreign);
  // Discards paints from before the alias was in place or while it was attached.
  paints = 0;
  ::InvalidateRect(foreign, nullptr, TRUE);
  ::UpdateWindow(foreign);
  // Zero would mean that the alias swallowed the message, and two that the window was painted
  // again.
  EXPECT_EQ(paints, 1);
  RECT dirty;
  // FALSE means that no update region is left, so the window's own BeginPaint did its work.
  EXPECT_FALSE(::GetUpdateRect(foreign, &dirty, FALSE));
  delete alias;
  DestroyWindow(foreign);
}
