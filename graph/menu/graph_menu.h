#pragma once
// GraphMenu: a graph window's pop-up menu. Each item belongs to a receiver that sets the item's
// state (shown, enabled, checked) when the menu is about to show (PreDisplayMenuMessage) and
// hears the choice (OnMenuItemMessage). Item i gets the command id 100 + i, whether it is shown
// or not.
#include <cstdint>
#include <vector>

#include <pl/menu.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "graph/messsys/graph_messages.h"
#include "graph/messsys/messsys.h"

namespace MGraph1 {

class GraphMenu {
 public:
  struct MenuItem {
    int32_t Id = 0;                              // 0: a separator
    MessSys::MessageReceiver* Receiver = nullptr;  // not owned
    MenuItemState* State = nullptr;              // owned by the item's user
    ORV::String Text;
  };

  // The command id of the first item.
  static constexpr UINT kFirstCommand = 100;

  void AddItem(int32_t id, MessSys::MessageReceiver* receiver, MenuItemState* state, const wchar_t* text);
  void AddSeparator();
  // Shows the menu at (x, y) (screen) for `window` and waits for the choice: false when nothing
  // was chosen, else the chosen item's receiver hears OnMenuItemMessage and true is returned.
  bool Show(HWND window, int x, int y);

  std::vector<MenuItem> Items;
};

}  // namespace MGraph1
