#pragma once
// Internal state of menus, shared with their automation.
#include <memory>
#include <string>
#include <vector>

#include "pl/menu.h"

namespace pl::menu {

struct Item {
  UINT type = MFT_STRING;  // MFT_*
  UINT state = 0;          // MFS_*
  UINT id = 0;
  HMENU sub = nullptr;
  std::wstring text;
  ULONG_PTR data = 0;
  HBITMAP checked = nullptr, unchecked = nullptr, bitmap = nullptr;
};

struct Menu {
  bool popup = false;
  std::vector<Item> items;
  UINT defaultItem = static_cast<UINT>(-1);
};

Menu* Get(HMENU menu);
// The item by command (searching submenus; `owner` gets the menu that holds it) or position.
Item* FindItem(HMENU menu, UINT item, UINT flags, HMENU* owner = nullptr, int* pos = nullptr);
// The text of an item as a user reads it: without "&" and without what follows a tab.
std::wstring PlainText(const std::wstring& text);

}  // namespace pl::menu
