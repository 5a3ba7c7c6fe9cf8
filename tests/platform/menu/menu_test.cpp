// Menus from templates and code, the item calls, tracked pop-up menus under a script (their
// messages in order, the returned command, placement) and accelerators.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pl/automation_ui.h"
#include "pl/menu.h"

namespace {

using namespace pl::automation;

struct Msg {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
std::vector<Msg>& Log() {
  static std::vector<Msg> v;
  return v;
}

LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ENTERMENULOOP: case WM_EXITMENULOOP: case WM_INITMENU: case WM_INITMENUPOPUP: case WM_MENUSELECT:
    case WM_UNINITMENUPOPUP: case WM_COMMAND:
      Log().push_back({msg, wParam, lParam});
      return 0;
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

std::vector<std::wstring>& Failures() {
  static std::vector<std::wstring> f;
  return f;
}

class MenuTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Failures().clear();
    SetFailureHandler([](const wchar_t* m) { Failures().push_back(m); });
    ClearMenuAnswers();
    ClearShownMenus();
    Log().clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"MenuOwner";
    RegisterClassExW(&wc);
    owner = CreateWindowExW(0, L"MenuOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400, nullptr,
                            nullptr, nullptr, nullptr);
    bar = LoadMenuW(nullptr, L"VIEWMENU");
    view = GetSubMenu(bar, 0);
  }
  void TearDown() override {
    DestroyMenu(bar);
    DestroyWindow(owner);
    SetFailureHandler(nullptr);
  }
  std::vector<UINT> Messages() {
    std::vector<UINT> out;
    for (const Msg& m : Log()) out.push_back(m.msg);
    return out;
  }
  HWND owner = nullptr;
  HMENU bar = nullptr, view = nullptr;
};

TEST_F(MenuTest, TemplateBuildsTheMenuWithItsStates) {
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(GetMenuItemCount(bar), 1);
  EXPECT_EQ(GetMenuItemCount(view), 5);
  EXPECT_EQ(GetMenuItemID(view, 0), 201u);
  EXPECT_EQ(GetMenuItemID(view, 4), static_cast<UINT>(-1));  // a pop-up
  EXPECT_EQ(GetMenuState(view, 202, MF_BYCOMMAND), MF_CHECKED);
  EXPECT_EQ(GetMenuState(view, 203, MF_BYCOMMAND), MF_GRAYED);
  EXPECT_EQ(GetMenuState(view, 2, MF_BYPOSITION), MF_SEPARATOR);
  EXPECT_EQ(GetMenuState(view, 4, MF_BYPOSITION), MF_POPUP | (1u << 8));  // one item in the submenu
  EXPECT_EQ(GetMenuState(bar, 204, MF_BYCOMMAND), 0u);                    // found in a submenu
  EXPECT_EQ(GetMenuState(view, 999, MF_BYCOMMAND), static_cast<UINT>(-1));
  wchar_t buf[32];
  EXPECT_EQ(GetMenuStringW(view, 201, buf, 32, MF_BYCOMMAND), 15);
  EXPECT_STREQ(buf, L"&Zoom in\tCtrl++");
  EXPECT_EQ(GetMenuStringW(view, 201, buf, 5, MF_BYCOMMAND), 4);
  EXPECT_STREQ(buf, L"&Zoo");
}

TEST_F(MenuTest, ItemCallsChangeAndReportTheirPreviousState) {
  EXPECT_EQ(CheckMenuItem(view, 201, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(view, 201, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(view, 999, MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(view, 203, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(view, 203, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  EXPECT_TRUE(ModifyMenuW(view, 201, MF_BYCOMMAND | MF_STRING, 211, L"Bigger"));
  EXPECT_EQ(GetMenuItemID(view, 0), 211u);
  EXPECT_TRUE(InsertMenuW(view, 0, MF_BYPOSITION | MF_STRING, 210, L"First"));
  EXPECT_EQ(GetMenuItemID(view, 0), 210u);
  EXPECT_TRUE(DeleteMenu(view, 210, MF_BYCOMMAND));
  EXPECT_FALSE(DeleteMenu(view, 210, MF_BYCOMMAND));
  MENUITEMINFOW mii{sizeof mii, MIIM_STRING | MIIM_STATE | MIIM_ID | MIIM_DATA};
  wchar_t text[16];
  mii.dwTypeData = text;
  mii.cch = 16;
  ASSERT_TRUE(GetMenuItemInfoW(view, 1, TRUE, &mii));
  EXPECT_STREQ(text, L"Zoom &out");
  EXPECT_EQ(mii.cch, 9u);
  EXPECT_EQ(mii.wID, 202u);
  EXPECT_EQ(mii.fState, MFS_CHECKED);
  mii.fMask = MIIM_DATA;
  mii.dwItemData = 77;
  EXPECT_TRUE(SetMenuItemInfoW(view, 202, FALSE, &mii));
  mii.dwItemData = 0;
  GetMenuItemInfoW(view, 202, FALSE, &mii);
  EXPECT_EQ(mii.dwItemData, 77u);
  HMENU sub = GetSubMenu(view, 4);
  EXPECT_TRUE(RemoveMenu(view, 4, MF_BYPOSITION));  // removing keeps the submenu alive
  EXPECT_TRUE(IsMenu(sub));
  DestroyMenu(sub);
  EXPECT_FALSE(IsMenu(sub));
}

TEST_F(MenuTest, ChosenCommandIsPostedAfterTheMenusMessagesInOrder) {
  PushMenuAnswerText(L"Zoom in");
  EXPECT_TRUE(TrackPopupMenuEx(view, TPM_RIGHTBUTTON, 200, 200, owner, nullptr));
  EXPECT_TRUE(Failures().empty());
  std::vector<UINT> before{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUSELECT,
                           WM_UNINITMENUPOPUP, WM_EXITMENULOOP};
  EXPECT_EQ(Messages(), before);
  EXPECT_EQ(Log()[2].wParam, reinterpret_cast<WPARAM>(view));
  EXPECT_EQ(LOWORD(Log()[3].wParam), 201);
  EXPECT_EQ(HIWORD(Log()[4].wParam), 0xFFFF);  // the menu closes
  RunUntilIdle();
  ASSERT_EQ(Log().size(), before.size() + 1);
  EXPECT_EQ(Log().back().msg, WM_COMMAND);
  EXPECT_EQ(Log().back().wParam, 201u);
}

TEST_F(MenuTest, ReturnCmdAndNoNotifyAnswerTheCommandWithoutMessages) {
  struct Case {
    UINT flags;
    std::function<void()> push;
    BOOL result;
    bool messages;
  } cases[] = {
      {TPM_RETURNCMD | TPM_NONOTIFY, [] { PushMenuAnswer(202); }, 202, false},
      {TPM_RETURNCMD, [] { PushMenuAnswerText(L"Fit"); }, 204, true},
      {TPM_RETURNCMD | TPM_NONOTIFY, [] { PushMenuCancel(); }, 0, false},
  };
  for (const Case& c : cases) {
    Log().clear();
    c.push();
    EXPECT_EQ(TrackPopupMenuEx(view, c.flags, 10, 10, owner, nullptr), c.result);
    RunUntilIdle();
    bool command = false;
    for (const Msg& m : Log()) command |= m.msg == WM_COMMAND;
    EXPECT_FALSE(command);
    EXPECT_EQ(!Log().empty(), c.messages);
  }
  // Choosing in a submenu initialises it between its parent's selection and the choice.
  Log().clear();
  PushMenuAnswer(204);
  TrackPopupMenuEx(view, TPM_RETURNCMD, 10, 10, owner, nullptr);
  std::vector<UINT> want{WM_ENTERMENULOOP, WM_INITMENU,       WM_INITMENUPOPUP,   WM_MENUSELECT,  WM_INITMENUPOPUP,
                         WM_MENUSELECT,    WM_MENUSELECT,     WM_UNINITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP};
  EXPECT_EQ(Messages(), want);
  EXPECT_EQ(Log()[4].wParam, reinterpret_cast<WPARAM>(GetSubMenu(view, 4)));
  EXPECT_TRUE(Failures().empty());
}

TEST_F(MenuTest, UnansweredOrImpossibleChoicesFailAndChooseNothing) {
  struct Case {
    std::function<void()> push;
    const wchar_t* message;
  } cases[] = {
      {[] {}, L"unanswered pop-up menu"},
      {[] { PushMenuAnswer(203); }, L"is disabled"},
      {[] { PushMenuAnswerText(L"Nothing"); }, L"has no item \"Nothing\""},
  };
  for (const Case& c : cases) {
    Failures().clear();
    c.push();
    EXPECT_EQ(TrackPopupMenuEx(view, TPM_RETURNCMD, 10, 10, owner, nullptr), 0);
    ASSERT_EQ(Failures().size(), 1u);
    EXPECT_NE(Failures()[0].find(c.message), std::wstring::npos) << testing::PrintToString(Failures()[0]);
    EXPECT_NE(Failures()[0].find(L"\"Zoom in\""), std::wstring::npos);  // the menu's items are quoted
  }
  EXPECT_EQ(pl::automation::LiveWindowCount(), 1);  // the menu windows are gone
}

TEST_F(MenuTest, PlacementFollowsAlignmentScreenEdgesAndTheExclusionRectangle) {
  PushMenuCancel();
  TrackPopupMenuEx(view, 0, 0, 0, owner, nullptr);
  POINT size = ShownMenus().back().at;
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 0);
  // Measure the menu once from a right-aligned opening at a known point.
  PushMenuCancel();
  TrackPopupMenuEx(view, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 800, 600, owner, nullptr);
  POINT rb = ShownMenus().back().at;
  int w = 800 - rb.x, h = 600 - rb.y;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  struct Case {
    UINT flags;
    POINT pt;
    bool exclude;
    RECT ex;
    POINT want;
  } cases[] = {
      {TPM_CENTERALIGN, {400, 300}, false, {}, {400 - w / 2, 300}},
      {0, {sw - 5, sh - 5}, false, {}, {sw - 5 - w, sh - 5 - h}},  // flipped at the screen's edge
      {0, {100, 100}, true, {90, 90, 300, 120}, {300, 100}},       // horizontal: right of the rectangle
      {TPM_VERTICAL, {100, 100}, true, {90, 90, 300, 120}, {100, 120}},  // vertical: below it
      {TPM_VERTICAL, {100, sh - 30}, true, {90, sh - 40, 300, sh - 10}, {100, sh - 40 - h}},  // no room below
  };
  for (const Case& c : cases) {
    PushMenuCancel();
    TPMPARAMS p{sizeof p, c.ex};
    TrackPopupMenuEx(view, c.flags, c.pt.x, c.pt.y, owner, c.exclude ? &p : nullptr);
    POINT at = ShownMenus().back().at;
    EXPECT_EQ(at.x, c.want.x) << c.flags << " at " << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(at.y, c.want.y) << c.flags << " at " << c.pt.x << "," << c.pt.y;
  }
  EXPECT_TRUE(Failures().empty());
}

TEST_F(MenuTest, AcceleratorsTranslateKeysIntoCommands) {
  HACCEL keys = LoadAcceleratorsW(nullptr, L"KEYS");
  ASSERT_NE(keys, nullptr);
  EXPECT_EQ(CopyAcceleratorTableW(keys, nullptr, 0), 3);
  struct Case {
    UINT msg;
    WPARAM key;
    bool ctrl;
    int command;  // 0: not translated
  } cases[] = {
      {WM_KEYDOWN, 'F', true, 204}, {WM_KEYDOWN, 'F', false, 0}, {WM_KEYDOWN, VK_F5, false, 201},
      {WM_KEYDOWN, VK_F5, true, 0}, {WM_CHAR, 'a', false, 202},  {WM_CHAR, 'A', false, 0},
      {WM_KEYUP, VK_F5, false, 0},
  };
  for (const Case& c : cases) {
    Log().clear();
    SetKeyState(VK_CONTROL, c.ctrl);
    MSG m{owner, c.msg, c.key, 0, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(owner, keys, &m), c.command ? 1 : 0) << c.key;
    if (c.command) {
      ASSERT_EQ(Log().size(), 1u);
      EXPECT_EQ(Log()[0].wParam, MAKEWPARAM(c.command, 1));
    }
  }
  SetKeyState(VK_CONTROL, false);
  EXPECT_TRUE(DestroyAcceleratorTable(keys));
}

}  // namespace
