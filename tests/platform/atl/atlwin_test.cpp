// CWindowImpl: a popup tool window of its own class whose messages go through its message map,
// unhandled ones to the default procedure, with the final-message hook after destruction (a
// window object that deletes itself there), and the extended map's saved handled flag.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl/atlwin.h"
#include "pl/automation.h"

namespace {

// Sends private messages to a small test window and checks which handlers ran, in what order and
// with what result. The window object logs each call in its own fields, and the tests read them
// after the synchronous sends. Destruction ends in OnFinalMessage, where the object either records
// the final state or deletes itself, so the owner must know which of the two applies before
// touching it again.
constexpr UINT kPing = WM_USER + 1;
constexpr UINT kPass = WM_USER + 2;
constexpr UINT kNested = WM_USER + 3;

class CBalloonLike : public ATL::CWindowImpl<CBalloonLike, ATL::CWindow, ATL::CNullTraits> {
 public:
  DECLARE_WND_CLASS(L"XPBalloonHelpTest")

  BEGIN_MSG_MAP_EX(CBalloonLike)
    MSG_HANDLER_EX(kPing, OnPing)
    MSG_HANDLER_EX(kPass, OnPassFirst)
    MSG_HANDLER_EX(kPass, OnPassSecond)
    MSG_HANDLER_EX(kNested, OnNested)
    MSG_HANDLER_EX(WM_MOUSEACTIVATE, OnMouseActivate)
  END_MSG_MAP()

  LRESULT OnPing(UINT, WPARAM w, LPARAM) {
    log.push_back("ping");
    return static_cast<LRESULT>(w * 2);
  }
  // Clearing the handled flag makes the map go on to its next entry for the same message. The 0
  // returned here is dropped, and the sender gets 7 from OnPassSecond.
  LRESULT OnPassFirst(UINT, WPARAM, LPARAM) {
    log.push_back("first");
    SetMsgHandled(FALSE);
    return 0;
  }
  LRESULT OnPassSecond(UINT, WPARAM, LPARAM) {
    log.push_back("second");
    return 7;
  }
  LRESULT OnNested(UINT, WPARAM, LPARAM) {
    // A message sent from inside a handler does not change this dispatch's handled flag.
    ::SendMessageW(m_hWnd, kPass, 0, 0);
    // SendMessageW returns only after both kPass handlers have run, so this reads the flag after
    // the nested dispatch is complete.
    handledAfterNested = IsMsgHandled();
    return 1;
  }
  LRESULT OnMouseActivate(UINT, WPARAM, LPARAM) { return MA_NOACTIVATE; }

  // The handle member is already null at this point, so the parameter is the only way to tell
  // which window went.
  void OnFinalMessage(HWND hWnd) override {
    finalHwnd = hWnd;
    handleAtFinal = m_hWnd;
    ++finals;
    if (deleteSelf) {
      // The counter lives outside the object and is reached through a member, so it must be raised
      // before the delete. Nothing may touch a member afterwards.
      ++*deleted;
      delete this;
    }
  }

  std::vector<std::string> log;
  bool handledAfterNested = false;
  HWND finalHwnd = nullptr;
  // Starts as a value that is not null, so finding null later proves that the hook ran and saw a
  // cleared handle.
  HWND handleAtFinal = reinterpret_cast<HWND>(1);
  int finals = 0;
  bool deleteSelf = false;
  // Must point to a live counter whenever deleteSelf is set.
  int* deleted = nullptr;
};

TEST(AtlWindow, MessagesGoThroughTheMapAndTheRestToTheDefaultProcedure) {
  // The object is on the stack, so deleteSelf stays false and its fields can still be read after
  // the window is destroyed.
  CBalloonLike w;
  RECT r{10, 20, 110, 70};
  HWND h = w.Create(nullptr, r, L"Title", WS_POPUP, WS_EX_TOOLWINDOW);
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(w.m_hWnd, h);
  WCHAR cls[64] = {};
  ::GetClassNameW(h, cls, 64);
  EXPECT_EQ(std::wstring(cls), L"XPBalloonHelpTest");
  EXPECT_EQ(w.GetStyle() & WS_POPUP, static_cast<DWORD>(WS_POPUP));
  EXPECT_TRUE(w.GetExStyle() & WS_EX_TOOLWINDOW);
  RECT wr;
  w.GetWindowRect(&wr);
  EXPECT_EQ(wr.left, 10);
  EXPECT_EQ(wr.right - wr.left, 100);

  EXPECT_EQ(::SendMessageW(h, kPing, 21, 0), 42);
  EXPECT_EQ(::SendMessageW(h, kPass, 0, 0), 7);
  EXPECT_EQ(w.log, (std::vector<std::string>{"ping", "first", "second"}));
  WCHAR text[16] = {};
  // The map has no entry for WM_GETTEXT; the result counts the characters of the title without the
  // terminator.
  EXPECT_EQ(::SendMessageW(h, WM_GETTEXT, 16, reinterpret_cast<LPARAM>(text)), 5) << "default processing";
  EXPECT_EQ(std::wstring(text), L"Title");
  EXPECT_EQ(::SendMessageW(h, WM_MOUSEACTIVATE, 0, 0), MA_NOACTIVATE);

  EXPECT_EQ(::SendMessageW(h, kNested, 0, 0), 1);
  EXPECT_TRUE(w.handledAfterNested);

  EXPECT_TRUE(w.DestroyWindow());
  EXPECT_EQ(w.finals, 1);
  EXPECT_EQ(w.finalHwnd, h);
  EXPECT_EQ(w.handleAtFinal, nullptr) << "the handle is let go before the final message";
  EXPECT_FALSE(::IsWindow(h));
}

TEST(AtlWindow, AWindowThatClosesItselfIsDeletedInItsFinalMessage) {
  int deleted = 0;
  auto* w = new CBalloonLike;
  w->deleteSelf = true;
  w->deleted = &deleted;
  HWND h = w->Create(nullptr, nullptr, L"", WS_POPUP, WS_EX_TOOLWINDOW);
  ASSERT_NE(h, nullptr);
  // Taken while the window exists, so its own thunk is included and the count must fall by exactly
  // one.
  size_t thunks = pl::atl::ThunksInUse();
  ::PostMessageW(h, WM_CLOSE, 0, 0);
  // Delivers the posted WM_CLOSE, which the map leaves to the default procedure, and that destroys
  // the window. Afterwards w dangles, so only h and the local counter are checked.
  pl::automation::RunUntilIdle();
  EXPECT_EQ(deleted, 1);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_EQ(pl::atl::ThunksInUse(), thunks - 1) << "the window procedure's thunk goes with the object";
}

TEST(AtlWindow, TwoWindowsOfOneClassKeepTheirOwnObjects) {
  CBalloonLike a, b;
  ASSERT_NE(a.Create(nullptr, nullptr, L"a", WS_POPUP), nullptr);
  ASSERT_NE(b.Create(nullptr, nullptr, L"b", WS_POPUP), nullptr);
  ::SendMessageW(b.m_hWnd, kPing, 1, 0);
  EXPECT_TRUE(a.log.empty());
  EXPECT_EQ(b.log.size(), 1u);
  // Both windows are destroyed while their objects still exist, since destruction sends them
  // further messages.
  a.DestroyWindow();
  b.DestroyWindow();
}

}  // namespace
