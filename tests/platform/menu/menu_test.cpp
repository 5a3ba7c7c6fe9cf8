// Menus from templates and code, the item calls, tracked pop-up menus under a script (their
// messages in order, the returned command, placement), accelerators, and a window's menu bar
// (drawn in its frame, opened by clicks, mnemonics and F10, its messages in order).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "pl/automation_ui.h"
#include "pl/capture.h"
#include "pl/kernel.h"
#include "pl/menu.h"
#include "support/test_env.h"

namespace {

using namespace pl::automation;

// Runs menus without a user and checks what the owner window is told. A test queues its answer
// first, then opens a menu by call, click or key; the menu's own loop takes the answer, and the
// owner's window procedure appends each menu message to a shared log. The test then compares that
// log, the recorded placement of the menu and the collected failure texts with what it expects.
// Chosen commands are posted, so the queue must be run until idle before they reach the log. The
// log, failures and answers outlive a test, so the fixtures clear them.
struct Msg {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};
// A static, because the window procedure is a plain callback with no access to the fixture.
std::vector<Msg>& Log() {
  static std::vector<Msg> v;
  return v;
}
// Called for each logged message (after logging it), when set.
std::function<void(UINT)>& OnLogged() {
  static std::function<void(UINT)> f;
  return f;
}

// The menu messages are answered here with 0. WM_SYSCOMMAND is logged and also passed on, because
// the default procedure is what starts the menu bar's loop from it.
LRESULT CALLBACK OwnerProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_ENTERMENULOOP: case WM_EXITMENULOOP: case WM_INITMENU: case WM_INITMENUPOPUP: case WM_MENUSELECT:
    case WM_UNINITMENUPOPUP: case WM_COMMAND:
      Log().push_back({msg, wParam, lParam});
      if (OnLogged()) OnLogged()(msg);
      return 0;
    case WM_SYSCOMMAND:
      Log().push_back({msg, wParam, lParam});
      return DefWindowProcW(hwnd, msg, wParam, lParam);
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
    // Collects failure texts instead of letting them fail the test, so tests can provoke them on
    // purpose. A test that expects none has to check that the list is empty. The lambda captures
    // nothing and reaches the list through the static.
    SetFailureHandler([](const wchar_t* m) { Failures().push_back(m); });
    ClearMenuAnswers();
    ClearShownMenus();
    Log().clear();
    WNDCLASSEXW wc{};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = OwnerProc;
    wc.lpszClassName = L"MenuOwner";
    // Runs again for each test and its result is not checked; the window below just needs the
    // class to exist.
    RegisterClassExW(&wc);
    owner = CreateWindowExW(0, L"MenuOwner", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 500, 400, nullptr,
                            nullptr, nullptr, nullptr);
    bar = LoadMenuW(nullptr, L"VIEWMENU");
    // The pop-up belongs to the bar and goes away with it, so TearDown destroys the bar alone.
    view = GetSubMenu(bar, 0);
  }
  void TearDown() override {
    DestroyMenu(bar);
    DestroyWindow(owner);
    SetFailureHandler(nullptr);
  }
  // Drops the parameters, so a whole sequence can be compared in one expectation.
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
  // The text comes back raw, with the mnemonic mark, the tab and the shortcut: 8 + 1 + 6
  // characters. With room for 5, four characters and the terminator fit.
  EXPECT_EQ(GetMenuStringW(view, 201, buf, 32, MF_BYCOMMAND), 15);
  EXPECT_STREQ(buf, L"&Zoom in\tCtrl++");
  EXPECT_EQ(GetMenuStringW(view, 201, buf, 5, MF_BYCOMMAND), 4);
  EXPECT_STREQ(buf, L"&Zoo");
}

TEST_F(MenuTest, ItemCallsChangeAndReportTheirPreviousState) {
  // The result is the state before the call, so each pair of calls also confirms that the previous
  // one took effect.
  EXPECT_EQ(CheckMenuItem(view, 201, MF_BYCOMMAND | MF_CHECKED), MF_UNCHECKED);
  EXPECT_EQ(CheckMenuItem(view, 201, MF_BYCOMMAND | MF_UNCHECKED), MF_CHECKED);
  EXPECT_EQ(CheckMenuItem(view, 999, MF_CHECKED), static_cast<DWORD>(-1));
  EXPECT_EQ(EnableMenuItem(view, 203, MF_BYCOMMAND | MF_ENABLED), static_cast<BOOL>(MF_GRAYED));
  EXPECT_EQ(EnableMenuItem(view, 203, MF_BYCOMMAND | MF_GRAYED), static_cast<BOOL>(MF_ENABLED));
  // Replaces the item in place, identifier included: 201 becomes 211 and keeps position 0.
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
  // TRUE means by position. Item 210 has come and gone, so position 1 is 202 again. The cch field
  // goes in as the buffer size and comes back as the length, 9 for "Zoom &out".
  ASSERT_TRUE(GetMenuItemInfoW(view, 1, TRUE, &mii));
  EXPECT_STREQ(text, L"Zoom &out");
  EXPECT_EQ(mii.cch, 9u);
  EXPECT_EQ(mii.wID, 202u);
  EXPECT_EQ(mii.fState, MFS_CHECKED);
  // With the mask narrowed, the set call changes the data value alone and leaves the item's text
  // and state.
  mii.fMask = MIIM_DATA;
  mii.dwItemData = 77;
  EXPECT_TRUE(SetMenuItemInfoW(view, 202, FALSE, &mii));
  // Cleared so that the 77 read back must come from the menu.
  mii.dwItemData = 0;
  GetMenuItemInfoW(view, 202, FALSE, &mii);
  EXPECT_EQ(mii.dwItemData, 77u);
  // Fetched before the removal, because afterwards the parent no longer leads to it. Once removed
  // it is not destroyed with the bar, so the test destroys it itself.
  HMENU sub = GetSubMenu(view, 4);
  EXPECT_TRUE(RemoveMenu(view, 4, MF_BYPOSITION));  // removing keeps the submenu alive
  EXPECT_TRUE(IsMenu(sub));
  DestroyMenu(sub);
  EXPECT_FALSE(IsMenu(sub));
}

TEST_F(MenuTest, ChosenCommandIsPostedAfterTheMenusMessagesInOrder) {
  // The answer has to be queued first, since the next call runs the menu's loop and returns after
  // it has closed. The text is matched without the mnemonic mark and the shortcut.
  PushMenuAnswerText(L"Zoom in");
  EXPECT_TRUE(TrackPopupMenuEx(view, TPM_RIGHTBUTTON, 200, 200, owner, nullptr));
  EXPECT_TRUE(Failures().empty());
  std::vector<UINT> before{WM_ENTERMENULOOP, WM_INITMENU, WM_INITMENUPOPUP, WM_MENUSELECT, WM_MENUSELECT,
                           WM_UNINITMENUPOPUP, WM_EXITMENULOOP};
  // There are two selections, one for the chosen item and one for the closing of the menu.
  // WM_COMMAND is still missing because it sits in the queue until RunUntilIdle.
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
    // A function rather than a value, so that each answer is queued just before its own menu
    // opens.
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
    // A command posted by mistake would turn up here; without this step it would stay in the queue
    // unseen.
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
  // Both menus are initialised, the submenu after its parent item is selected. Then come the
  // choice, the closing selection and one WM_UNINITMENUPOPUP for each of the two menus.
  std::vector<UINT> want{WM_ENTERMENULOOP, WM_INITMENU,       WM_INITMENUPOPUP,   WM_MENUSELECT,  WM_INITMENUPOPUP,
                         WM_MENUSELECT,    WM_MENUSELECT,     WM_UNINITMENUPOPUP, WM_UNINITMENUPOPUP, WM_EXITMENULOOP};
  EXPECT_EQ(Messages(), want);
  EXPECT_EQ(Log()[4].wParam, reinterpret_cast<WPARAM>(GetSubMenu(view, 4)));
  EXPECT_TRUE(Failures().empty());
}

// A bad script must not hang or choose something: the call returns 0 and reports exactly one
// failure. The report lists the menu's items, so whoever reads it can see what could have been
// chosen.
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
  // A cancel closes the menu straight away; its position is recorded all the same.
  PushMenuCancel();
  TrackPopupMenuEx(view, 0, 0, 0, owner, nullptr);
  POINT size = ShownMenus().back().at;
  EXPECT_EQ(size.x, 0);
  EXPECT_EQ(size.y, 0);
  // Measure the menu once from a right-aligned opening at a known point.
  PushMenuCancel();
  // With the bottom right corner pinned to (800, 600), the recorded top left corner is that point
  // minus the menu's size, which gives w and h without knowing the font.
  TrackPopupMenuEx(view, TPM_RIGHTALIGN | TPM_BOTTOMALIGN, 800, 600, owner, nullptr);
  POINT rb = ShownMenus().back().at;
  int w = 800 - rb.x, h = 600 - rb.y;
  ASSERT_GT(w, 0);
  ASSERT_GT(h, 0);
  int sw = GetSystemMetrics(SM_CXSCREEN), sh = GetSystemMetrics(SM_CYSCREEN);
  // The expected points follow from w and h. Near the screen's corner the menu flips to the other
  // side of the point on both axes. With an exclusion rectangle of 90..300 by 90..120 it moves to
  // x = 300, or with TPM_VERTICAL to y = 120. When there is no room below, it ends at the
  // rectangle's top, sh - 40, so it starts at sh - 40 - h.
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
    // The rectangle is filled in for each row, but the pointer is passed just for those that
    // exclude something.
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
  // A null buffer asks for the number of entries.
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
    // The message carries no modifiers, so Ctrl has to be set in the key state. It must match
    // exactly: F5 with Ctrl held is not translated, and neither is F without it.
    SetKeyState(VK_CONTROL, c.ctrl);
    MSG m{owner, c.msg, c.key, 0, 0, {}};
    EXPECT_EQ(TranslateAcceleratorW(owner, keys, &m), c.command ? 1 : 0) << c.key;
    if (c.command) {
      // The command is in the log without running the queue, so it was sent and not posted as a
      // menu choice is. The 1 in the high word marks an accelerator; a menu choice has 0 there.
      ASSERT_EQ(Log().size(), 1u);
      EXPECT_EQ(Log()[0].wParam, MAKEWPARAM(c.command, 1));
    }
  }
  // Key state is shared, so Ctrl is released for the tests that follow.
  SetKeyState(VK_CONTROL, false);
  EXPECT_TRUE(DestroyAcceleratorTable(keys));
}

// ---- Menu bars -----------------------------------------------------------------------------------

std::string CaptureDir() {
  const char* keep = std::getenv("PRESSORA_CAPTURE_DIR");
  // An empty variable counts as unset. A directory given there keeps the pictures for a person to
  // look at.
  return keep && *keep ? std::string(keep) : testenv::TempDir();
}

class MenuBarTest : public MenuTest {
 protected:
  void SetUp() override {
    // Has to come first: it creates the owner window that the bar is attached to.
    MenuTest::SetUp();
    main = LoadMenuW(nullptr, L"MAINBAR");
    ASSERT_NE(main, nullptr);
    RECT before{};
    GetClientRect(owner, &before);
    ASSERT_TRUE(SetMenu(owner, main));
    RECT after{};
    GetClientRect(owner, &after);
    // The client height lost by attaching the bar, measured on a live window and not taken from
    // the metrics it is compared with.
    barShrink = (before.bottom - before.top) - (after.bottom - after.top);
    // Attaching the bar may leave messages behind. Run them now and clear the log, so each test
    // starts with an empty one.
    RunUntilIdle();
    Log().clear();
  }
  void TearDown() override {
    // A hook may refer to locals of the finished test, so it is dropped before the calls below can
    // send messages.
    OnLogged() = nullptr;
    // The bar is detached before it is destroyed, so the window does not keep a dead handle. This
    // needs the owner alive, so the base TearDown comes last.
    SetMenu(owner, nullptr);
    DestroyMenu(main);
    pl::SetDisplayDpi(96, 96);
    MenuTest::TearDown();
  }
  // Gives the item's rectangle in screen coordinates, as the mouse calls need them.
  RECT Item(int pos) {
    RECT r{};
    EXPECT_TRUE(GetMenuItemRect(owner, main, static_cast<UINT>(pos), &r));
    return r;
  }
  // Clicks the centre of the item and then runs the queue, which opens the menu and also delivers
  // the posted command. The answer must therefore be queued before the click.
  void ClickItem(int pos) {
    RECT r = Item(pos);
    POINT c{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
    MouseDown(Button::Left, c);
    MouseUp(Button::Left, c);
    RunUntilIdle();
  }
  HMENU main = nullptr;
  int barShrink = 0;
};

TEST_F(MenuBarTest, BarTakesItsRowBelowTheCaptionAndLaysItsItemsOutLeftToRight) {
  EXPECT_EQ(barShrink, GetSystemMetrics(SM_CYMENU));
  EXPECT_EQ(GetMenu(owner), main);
  RECT wr{}, client{};
  GetWindowRect(owner, &wr);
  GetClientRect(owner, &client);
  POINT origin{0, 0};
  ClientToScreen(owner, &origin);
  RECT file = Item(0), view = Item(1), help = Item(3);
  // The row lies between the caption and the client area.
  EXPECT_EQ(file.bottom, origin.y);
  EXPECT_EQ(file.bottom - file.top, GetSystemMetrics(SM_CYMENU));
  // Allows for a frame of any width above the caption: the row must start at least a caption's
  // height below the window's top.
  EXPECT_GT(file.top, wr.top + GetSystemMetrics(SM_CYCAPTION) - 1);
  EXPECT_EQ(file.left, origin.x);
  EXPECT_EQ(view.left, file.right);
  EXPECT_GT(file.right - file.left, 10);
  // The HELP (right-justified) item sits against the right end of the bar.
  EXPECT_EQ(help.right, origin.x + client.right);
  // The bar has positions 0 to 3, so 4 is the first one past the end.
  EXPECT_FALSE(GetMenuItemRect(owner, main, 4, &file));
  EXPECT_FALSE(GetMenuItemRect(owner, GetSubMenu(main, 0), 0, &file));  // not a bar
  // Hit testing names the bar.
  POINT in{(help.left + help.right) / 2, (help.top + help.bottom) / 2};
  EXPECT_EQ(SendMessageW(owner, WM_NCHITTEST, 0, MAKELPARAM(in.x, in.y)), HTMENU);
}

TEST_F(MenuBarTest, ClickOpensTheItemsMenuBelowItAndPostsTheChosenCommand) {
  // While its menu is open the bar item is drawn highlighted.
  int lit = -1;
  // The click does not return until the menu has closed, so the open state can be seen just from
  // inside a message. WM_INITMENUPOPUP is sent after the bar item has been selected.
  OnLogged() = [&](UINT msg) {
    if (msg != WM_INITMENUPOPUP) return;
    std::string name = CaptureDir() + "/menu_bar_open.png";
    EXPECT_TRUE(pl::CaptureWindowPng(owner, std::wstring(name.begin(), name.end()).c_str()));
    pl::Surface shot;
    ASSERT_TRUE(pl::CaptureWindow(owner, &shot));
    RECT wr{}, r = Item(0);
    GetWindowRect(owner, &wr);
    // The capture holds three bytes per pixel with its origin at the window's corner, so screen
    // coordinates lose wr first. One pixel in from the item's corner is inside the highlight and
    // clear of the text.
    const uint8_t* p = &shot.pixels[static_cast<size_t>((r.top + 1 - wr.top) * shot.width + (r.left + 1 - wr.left)) * 3];
    lit = RGB(p[0], p[1], p[2]) == GetSysColor(COLOR_HIGHLIGHT);
  };
  PushMenuAnswerText(L"Exit");
  ClickItem(0);
  OnLogged() = nullptr;
  EXPECT_EQ(lit, 1);
  EXPECT_TRUE(Failures().empty());
  HMENU file = GetSubMenu(main, 0);
  // Unlike a pop-up opened by call, the loop starts from WM_SYSCOMMAND, and the bar item is
  // selected before its menu is initialised. WM_COMMAND is already here because ClickItem runs the
  // queue.
  std::vector<UINT> want{WM_SYSCOMMAND,    WM_ENTERMENULOOP, WM_INITMENU,        WM_MENUSELECT,   WM_INITMENUPOPUP,
                         WM_MENUSELECT,    WM_MENUSELECT,    WM_UNINITMENUPOPUP, WM_EXITMENULOOP, WM_COMMAND};
  ASSERT_EQ(Messages(), want);
  EXPECT_EQ(Log()[0].wParam, SC_MOUSEMENU | HTMENU);
  EXPECT_EQ(Log()[1].wParam, static_cast<WPARAM>(FALSE));  // not a pop-up menu's loop
  EXPECT_EQ(Log()[2].wParam, reinterpret_cast<WPARAM>(main));
  EXPECT_EQ(LOWORD(Log()[3].wParam), 0);  // the bar item by position, as a pop-up, by the mouse
  EXPECT_EQ(HIWORD(Log()[3].wParam) & (MF_POPUP | MF_MOUSESELECT), MF_POPUP | MF_MOUSESELECT);
  EXPECT_EQ(Log()[3].lParam, reinterpret_cast<LPARAM>(main));
  EXPECT_EQ(Log()[4].wParam, reinterpret_cast<WPARAM>(file));
  EXPECT_EQ(LOWORD(Log()[5].wParam), 302);
  EXPECT_EQ(HIWORD(Log()[6].wParam), 0xFFFF);
  EXPECT_EQ(Log()[7].wParam, reinterpret_cast<WPARAM>(file));
  EXPECT_EQ(Log()[9].wParam, MAKEWPARAM(302, 0));
  // The menu opened under its bar item.
  ASSERT_FALSE(ShownMenus().empty());
  MenuRecord shown = ShownMenus().back();
  RECT item = Item(0);
  EXPECT_EQ(shown.at.x, item.left);
  EXPECT_EQ(shown.at.y, item.bottom);
  // The separator counts as an item, between "Open..." and "Exit".
  EXPECT_EQ(shown.items.size(), 3u);
  EXPECT_EQ(shown.chosen, 302u);
  EXPECT_EQ(LiveWindowCount(), 1);
}

// The number of pop-ups shows the way taken: 312 lies in a nested submenu and opens two, while
// Help is a command on the bar itself and opens none. After F10 the answer is looked up in the
// whole bar, after a mnemonic in the menu that it opened.
TEST_F(MenuBarTest, KeyboardOpensMenusByMnemonicAndF10) {
  struct Case {
    std::vector<int> keys;  // pressed in order with Alt held when the first is VK_MENU
    std::function<void()> push;
    UINT command;           // posted; 0: none
    int popups;             // WM_INITMENUPOPUP count
  } cases[] = {
      {{VK_MENU, 'V'}, [] { PushMenuAnswerText(L"Large"); }, 312, 2},  // a nested submenu
      {{VK_MENU, 'F'}, [] { PushMenuAnswer(301); }, 301, 1},
      {{VK_F10}, [] { PushMenuAnswer(312); }, 312, 2},                 // the whole bar answers
      {{VK_F10}, [] { PushMenuAnswerText(L"Help"); }, 330, 0},         // a command on the bar
      {{VK_MENU, 'V'}, [] { PushMenuCancel(); }, 0, 1},
      {{VK_MENU, 'Q'}, [] {}, 0, 0},                                   // no such mnemonic: a beep
  };
  // Keys go to the window with the focus.
  SetFocus(owner);
  for (const Case& c : cases) {
    Log().clear();
    c.push();
    bool alt = c.keys[0] == VK_MENU;  // the keys are queued at once and taken afterwards
    // Alt is held around the letter, while F10 is pressed alone, so the loop starts at 1 or 0.
    // Nothing is handled until RunUntilIdle.
    if (alt) KeyDown(VK_MENU);
    for (size_t i = alt ? 1 : 0; i < c.keys.size(); ++i) KeyPress(c.keys[i]);
    if (alt) KeyUp(VK_MENU);
    RunUntilIdle();
    UINT command = 0;
    int popups = 0;
    for (const Msg& m : Log()) {
      if (m.msg == WM_COMMAND) command = LOWORD(m.wParam);
      popups += m.msg == WM_INITMENUPOPUP;
    }
    EXPECT_EQ(command, c.command) << c.keys.back();
    EXPECT_EQ(popups, c.popups) << c.keys.back();
    // An answer left in the queue would be taken by the next row's menu and blur its result.
    EXPECT_EQ(PendingMenuAnswers(), 0);
  }
  EXPECT_TRUE(Failures().empty());
}

TEST_F(MenuBarTest, UnansweredDisabledOrMissingChoicesFailAndPostNothing) {
  // Item 302 belongs to the first menu, so the second one cannot supply it; the menu still opens,
  // hence one pop-up. The last row queues nothing, and a menu asking for an answer would show up
  // as a failure.
  struct Case {
    int item;
    std::function<void()> push;
    const wchar_t* failure;  // null: no failure
    int popups;
  } cases[] = {
      {0, [] {}, L"unanswered menu \"File\" [\"Open...\", -, \"Exit\"]", 1},
      {1, [] { PushMenuAnswer(302); }, L"has no item 302", 1},
      {2, [] {}, nullptr, 0},  // a disabled bar item opens nothing and asks for no answer
  };
  for (const Case& c : cases) {
    Failures().clear();
    Log().clear();
    c.push();
    ClickItem(c.item);
    int popups = 0;
    for (const Msg& m : Log()) {
      EXPECT_NE(m.msg, static_cast<UINT>(WM_COMMAND));
      popups += m.msg == WM_INITMENUPOPUP;
    }
    EXPECT_EQ(popups, c.popups) << c.item;
    if (c.failure) {
      ASSERT_EQ(Failures().size(), 1u) << c.item;
      EXPECT_NE(Failures()[0].find(c.failure), std::wstring::npos) << testing::PrintToString(Failures()[0]);
    } else {
      EXPECT_TRUE(Failures().empty()) << c.item;
    }
  }
  EXPECT_EQ(LiveWindowCount(), 1);
}

// Repeats the bar at several display resolutions, with the resolution in dots per inch as the
// parameter.
class MenuBarAtDpi : public MenuBarTest, public ::testing::WithParamInterface<int> {
 protected:
  void SetUp() override {
    // Set before the base SetUp creates the window, so the frame and the bar are laid out at this
    // resolution. The base TearDown returns to 96.
    pl::SetDisplayDpi(GetParam(), GetParam());
    MenuBarTest::SetUp();
  }
};

TEST_P(MenuBarAtDpi, CapturedFrameShowsTheBarsTexts) {
  const int dpi = GetParam();
  EnableMenuItem(main, 1, MF_BYPOSITION | MF_GRAYED);
  // Greying the item changes its state; this call redraws the bar so that the capture shows it.
  DrawMenuBar(owner);
  std::string name = CaptureDir() + "/menu_bar_" + std::to_string(dpi) + ".png";
  ASSERT_TRUE(pl::CaptureWindowPng(owner, std::wstring(name.begin(), name.end()).c_str()));
  pl::Surface shot;
  ASSERT_TRUE(pl::CaptureWindow(owner, &shot));
  RECT wr{};
  GetWindowRect(owner, &wr);
  struct Ink {
    // With no ink at all, darkest stays at 255. That would satisfy the test for grey text, so the
    // number of inked pixels is checked as well.
    int inked = 0;     // pixels that are not the bar's face
    int darkest = 255; // the darkest channel sum / 3 among them
  };
  // Scans a screen rectangle of the capture, skips pixels in the bar's face colour and averages
  // the channels of the rest, so it measures text without knowing its shape.
  auto ink = [&](RECT r) {  // screen rectangle
    Ink k;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x) {
        const uint8_t* p = &shot.pixels[static_cast<size_t>((y - wr.top) * shot.width + (x - wr.left)) * 3];
        if (RGB(p[0], p[1], p[2]) == GetSysColor(COLOR_MENU)) continue;
        ++k.inked;
        k.darkest = std::min(k.darkest, (p[0] + p[1] + p[2]) / 3);
      }
    return k;
  };
  RECT file = Item(0), view = Item(1), help = Item(3);
  const int grey = (GetRValue(GetSysColor(COLOR_GRAYTEXT)) + GetGValue(GetSysColor(COLOR_GRAYTEXT)) +
                    GetBValue(GetSysColor(COLOR_GRAYTEXT))) / 3;
  // "File" and "Help" in the (black) menu text colour, "View" greyed: no pixel darker than grey.
  EXPECT_GT(ink(file).inked, 15);
  EXPECT_LT(ink(file).darkest, 40);
  EXPECT_GT(ink(help).inked, 15);
  EXPECT_LT(ink(help).darkest, 40);
  EXPECT_GT(ink(view).inked, 15);
  // Antialiasing blends the text with the lighter face, so its pixels should not fall below the
  // pure grey. The 2 leaves room for rounding.
  EXPECT_GE(ink(view).darkest, grey - 2);
  // Kept two pixels clear of the neighbouring items. The gap exists because Help is pushed to the
  // right end.
  RECT gap{Item(2).right + 2, file.top, help.left - 2, file.bottom};  // between the items: the bar's face
  EXPECT_EQ(ink(gap).inked, 0);
  // The row is 20 pixels high at 96 dpi and scales with it: 20 x 144 / 96 = 30.
  EXPECT_EQ(file.bottom - file.top, MulDiv(20, dpi, 96));
}

INSTANTIATE_TEST_SUITE_P(Dpi, MenuBarAtDpi, ::testing::Values(96, 144));

}  // namespace
