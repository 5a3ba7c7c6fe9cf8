/*
 * Builds a pop-up menu from Items each time it is shown, letting each item's receiver update the
 * state first, and sends the choice back to the chosen item's receiver. Receivers and state
 * records are only pointed to, so they must outlive their use in Show.
 */
#include "graph/menu/graph_menu.h"

namespace MGraph1 {

void GraphMenu::AddItem(int32_t id, MessSys::MessageReceiver* receiver, MenuItemState* state, const wchar_t* text) {
  MenuItem item;
  item.Id = id;
  item.Receiver = receiver;
  item.State = state;
  item.Text = text;
  Items.push_back(item);
}

void GraphMenu::AddSeparator() { Items.push_back(MenuItem{}); }

bool GraphMenu::Show(HWND window, int x, int y) {
  HMENU menu = CreatePopupMenu();
  if (!menu) return false;
  for (size_t i = 0; i < Items.size(); ++i) {
    MenuItem& item = Items[i];
    if (item.Id == 0) {
      AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
      continue;
    }
    // An item without a state record is shown, enabled and not checked.
    MenuItemState fallback;
    // The fallback lasts for this pass only, so a receiver must not keep the pointer.
    MenuItemState* state = item.State ? item.State : &fallback;
    if (item.Receiver) {
      PreDisplayMenuMessage message(item.Id, state);
      item.Receiver->Receive(&message);
    }
    if (!state->Shown) continue;
    UINT flags = MF_STRING;
    if (state->Checked) flags |= MF_CHECKED;
    if (!state->Enabled) flags |= MF_GRAYED;
    // The id comes from the index in Items, so hidden items and separators leave gaps: Items[2] is
    // always 102, and 102 - 100 finds it again.
    AppendMenuW(menu, flags, kFirstCommand + i, item.Text.c_str());
  }
  // TPM_RETURNCMD makes the call return the chosen id, or 0 when the menu is dismissed.
  const int result = static_cast<int>(TrackPopupMenuEx(menu, TPM_RETURNCMD | TPM_NONOTIFY, x, y, window, nullptr));
  DestroyMenu(menu);
  if (result < 1) return false;
  // A command that names no item (the menu offers none) is no choice.
  if (result < static_cast<int>(kFirstCommand) || static_cast<size_t>(result - kFirstCommand) >= Items.size())
    return false;
  MenuItem& chosen = Items[static_cast<size_t>(result) - kFirstCommand];
  if (chosen.Receiver) {
    OnMenuItemMessage message(chosen.Id);
    chosen.Receiver->Receive(&message);
  }
  return true;
}

}  // namespace MGraph1
