// Menus: handles, items, templates, and the item calls.
#include <algorithm>
#include <unordered_map>

#include "menu_internal.h"
#include "pl/kernel.h"
#include "pl/resource.h"
#include "pl/restemplate.h"
#include "../user/user_internal.h"

namespace pl::menu {
namespace {

// Keeps menus in one table from numeric handle to owned Menu and implements the Win32 menu calls
// on it. Get resolves a handle and FindItem resolves an item id or position to a pointer into its
// menu's item vector, which the item calls then read or change in place. Flag-style calls shape an
// item with FromFlags and place it with Insert; resource templates go the same way, because Build
// appends through AppendMenuW. Items hold submenus by handle only, so Destroy walks the items to
// free a tree. A window's bar is the handle kept in its GWLP_ID slot.
struct Table {
  std::unordered_map<uintptr_t, std::unique_ptr<Menu>> menus;
  uintptr_t next = 0x10000;
};

Table& T() {
  // Allocated once and not deleted, so handles still resolve while other static objects are being
  // destroyed at exit.
  static auto* t = new Table();
  return *t;
}

HMENU New(bool popup) {
  Table& t = T();
  // Handles count up in steps of 4, the first being 0x10004, and are not handed out again. A
  // handle kept after its menu was destroyed therefore finds nothing instead of a newer menu.
  uintptr_t h = (t.next += 4);
  auto m = std::make_unique<Menu>();
  m->popup = popup;
  t.menus[h] = std::move(m);
  return reinterpret_cast<HMENU>(h);
}

// Returns false so that a failing call can set the error and return in one statement, whether it
// returns bool or BOOL.
bool Fail(DWORD error) {
  SetLastError(error);
  return false;
}

void Destroy(HMENU h) {
  Table& t = T();
  auto it = t.menus.find(reinterpret_cast<uintptr_t>(h));
  if (it == t.menus.end()) return;
  // The menu leaves the table before its submenus are visited. The recursion changes the table, so
  // no iterator may be held across it, and a submenu that leads back to this menu finds no entry
  // and stops there.
  std::unique_ptr<Menu> m = std::move(it->second);
  t.menus.erase(it);
  for (Item& i : m->items)
    if (i.sub) Destroy(i.sub);
}

// Item fields from the MF_ flags of AppendMenu/InsertMenu/ModifyMenu.
bool FromFlags(UINT flags, UINT_PTR idOrPopup, LPCWSTR text, Item& out) {
  // Starting from a blank item means that nothing the caller had in it survives, and that the
  // state bits below depend on the flags alone.
  out = Item{};
  if (flags & MF_POPUP) {
    out.sub = reinterpret_cast<HMENU>(idOrPopup);
    // The submenu must already be in the table; a dead or made-up handle fails here, before the
    // calling function has changed any menu.
    if (!Get(out.sub)) return Fail(ERROR_INVALID_MENU_HANDLE);
    // A menu made by CreateMenu becomes a pop-up once it is attached to an item.
    Get(out.sub)->popup = true;
    out.id = static_cast<UINT>(idOrPopup);
  } else {
    out.id = static_cast<UINT>(idOrPopup);
  }
  if (flags & MF_SEPARATOR) out.type = MFT_SEPARATOR;
  else if (flags & MF_BITMAP) {
    out.type = MFT_BITMAP;
    // For bitmap and owner-drawn items the text argument is not a string but a handle or a
    // caller's value, so it is stored as it comes and never read through.
    out.bitmap = reinterpret_cast<HBITMAP>(const_cast<wchar_t*>(text));
  } else if (flags & MF_OWNERDRAW) {
    out.type = MFT_OWNERDRAW;
    out.data = reinterpret_cast<ULONG_PTR>(text);
  } else {
    out.text = text ? text : L"";
  }
  // The break and right-justify bits have the same values as MF_ flags and as MFT_ types, so they
  // can be copied across without a table.
  out.type |= flags & (MF_MENUBARBREAK | MF_MENUBREAK | MF_RIGHTJUSTIFY);
  // Grayed and disabled are two separate bits, and MFS_GRAYED covers both. Only the ones passed
  // are kept: MF_DISABLED alone gives a state of 2, both together give 3.
  out.state = (flags & (MF_GRAYED | MF_DISABLED)) ? MFS_GRAYED & (flags & (MF_GRAYED | MF_DISABLED)) : 0;
  if (flags & MF_CHECKED) out.state |= MFS_CHECKED;
  if (flags & MF_HILITE) out.state |= MFS_HILITE;
  if (flags & MF_DEFAULT) out.state |= MFS_DEFAULT;
  return true;
}

HMENU Build(const std::vector<pl::MenuItemTemplate>& items, bool popup) {
  HMENU h = New(popup);
  for (const auto& t : items) {
    // Only bits that mean the same to AppendMenuW pass. In a template 0x80 marks the last item of
    // a menu, but as a menu flag it is MF_HILITE; a bitmap or owner-draw bit would make FromFlags
    // take the text pointer for something else. MF_HELP equals MF_RIGHTJUSTIFY, so such an item
    // moves to the right end of a bar.
    UINT flags = t.flags & (MF_GRAYED | MF_DISABLED | MF_CHECKED | MF_MENUBARBREAK | MF_MENUBREAK | MF_HELP);
    if (t.popup) {
      // The submenu is built first because FromFlags accepts only a handle that is already in the
      // table.
      HMENU sub = Build(t.items, true);
      AppendMenuW(h, flags | MF_POPUP | MF_STRING, reinterpret_cast<UINT_PTR>(sub), t.text.c_str());
    } else if (t.separator) {
      AppendMenuW(h, MF_SEPARATOR, 0, nullptr);
    } else {
      AppendMenuW(h, flags | MF_STRING, t.id, t.text.c_str());
    }
  }
  return h;
}

bool Insert(HMENU h, UINT position, UINT flags, const Item& item) {
  Menu* m = Get(h);
  if (!m) return Fail(ERROR_INVALID_MENU_HANDLE);
  size_t at = m->items.size();
  // A position of -1 appends, whichever way the flags say to address items.
  if (position != static_cast<UINT>(-1)) {
    if (flags & MF_BYPOSITION) {
      // A position past the end appends: position 9 in a menu of 3 items inserts at 3.
      at = std::min<size_t>(position, m->items.size());
    } else {
      HMENU owner = nullptr;
      int pos = -1;
      if (FindItem(h, position, MF_BYCOMMAND, &owner, &pos)) {
        // The item may sit in a submenu. The new one then goes in front of it there, not into the
        // menu the caller passed. When the id is not found, the new item is appended to the passed
        // menu.
        m = Get(owner);
        at = static_cast<size_t>(pos);
      }
    }
  }
  // Inserting can move the whole vector, so an Item pointer obtained from FindItem before this
  // must not be used after it.
  m->items.insert(m->items.begin() + static_cast<std::ptrdiff_t>(at), item);
  return true;
}

bool Remove(HMENU h, UINT position, UINT flags, bool destroy) {
  HMENU owner = nullptr;
  int pos = -1;
  if (!FindItem(h, position, flags, &owner, &pos)) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  Menu* m = Get(owner);
  // The submenu handle is read before the erase, which ends the life of the item that holds it.
  HMENU sub = m->items[static_cast<size_t>(pos)].sub;
  m->items.erase(m->items.begin() + pos);
  // DeleteMenu destroys the submenu with its item. RemoveMenu only detaches it, and the caller
  // then has to destroy it or attach it elsewhere.
  if (destroy && sub) Destroy(sub);
  return true;
}

// State and type bits can share one word here because their MF_ values do not overlap. MF_POPUP is
// derived from the submenu handle, as Item has no bit for it.
UINT StateFlags(const Item& i) {
  UINT f = i.state & (MFS_GRAYED | MFS_CHECKED | MFS_HILITE | MFS_DEFAULT);
  f |= i.type & (MFT_SEPARATOR | MFT_BITMAP | MFT_OWNERDRAW | MFT_MENUBARBREAK | MFT_MENUBREAK | MFT_RADIOCHECK);
  if (i.sub) f |= MF_POPUP;
  return f;
}

}  // namespace

Menu* Get(HMENU menu) {
  // Null, destroyed and unknown handles all end up as nullptr, which is how the other functions
  // test a handle. The pointer is good until that menu is destroyed.
  auto it = T().menus.find(reinterpret_cast<uintptr_t>(menu));
  return it == T().menus.end() ? nullptr : it->second.get();
}

Item* FindItem(HMENU h, UINT item, UINT flags, HMENU* owner, int* pos) {
  Menu* m = Get(h);
  if (!m) return nullptr;
  // A position counts within this menu only; submenus are searched for ids alone.
  if (flags & MF_BYPOSITION) {
    if (item >= m->items.size()) return nullptr;
    if (owner) *owner = h;
    if (pos) *pos = static_cast<int>(item);
    return &m->items[item];
  }
  for (size_t i = 0; i < m->items.size(); ++i) {
    Item& it = m->items[i];
    if (it.sub) {
      // An item with a submenu is not compared by its id in this pass, only searched. The search
      // is depth first, so an id inside an earlier submenu wins over the same id further down in
      // this menu.
      if (Item* found = FindItem(it.sub, item, flags, owner, pos)) return found;
      continue;
    }
    // Separators commonly carry id 0, so without this test a search for command 0 would stop at
    // one.
    if (it.id == item && !(it.type & MFT_SEPARATOR)) {
      if (owner) *owner = h;
      if (pos) *pos = static_cast<int>(i);
      return &it;
    }
  }
  // A pop-up item may be addressed by its submenu handle.
  for (size_t i = 0; i < m->items.size(); ++i) {
    if (m->items[i].sub && static_cast<UINT>(reinterpret_cast<uintptr_t>(m->items[i].sub)) == item) {
      if (owner) *owner = h;
      if (pos) *pos = static_cast<int>(i);
      return &m->items[i];
    }
  }
  return nullptr;
}

std::wstring PlainText(const std::wstring& text) {
  std::wstring out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == L'\t') break;
    if (text[i] == L'&') {
      // A doubled ampersand stands for one real character. "Save && E&xit\tAlt+F4" gives "Save &
      // Exit": the pair yields one "&", the single one is dropped, and the tab ends the text.
      if (i + 1 < text.size() && text[i + 1] == L'&') out += text[++i];
      continue;
    }
    out += text[i];
  }
  while (!out.empty() && out.front() == L' ') out.erase(out.begin());
  while (!out.empty() && out.back() == L' ') out.pop_back();
  return out;
}

}  // namespace pl::menu

namespace pl::dialog {
HMENU LoadTemplateMenu(HINSTANCE instance, const pl::TemplateName& name) {
  return LoadMenuW(instance, name.isOrdinal ? MAKEINTRESOURCEW(name.ordinal) : name.text.c_str());
}
void FreeTemplateMenu(HMENU menu) {
  // Null is skipped because DestroyMenu would fail on it and overwrite the last error.
  if (menu) DestroyMenu(menu);
}
}  // namespace pl::dialog

using namespace pl::menu;

HMENU CreateMenu() { return New(false); }
HMENU CreatePopupMenu() { return New(true); }

BOOL DestroyMenu(HMENU menu) {
  if (!Get(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  Destroy(menu);
  return TRUE;
}

BOOL IsMenu(HMENU menu) { return Get(menu) ? TRUE : FALSE; }

HMENU LoadMenuIndirectW(const void* data) {
  pl::MenuTemplate t;
  // The template is read as far as its own structure reaches.
  if (!data || !pl::ParseMenuTemplate(data, 0x100000, t)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Build(t.items, false);
}

HMENU LoadMenuW(HINSTANCE instance, LPCWSTR name) {
  HRSRC r = FindResourceW(instance, name, RT_MENU);
  // The last error is left as the resource lookup set it.
  if (!r) return nullptr;
  const void* p = LockResource(LoadResource(instance, r));
  pl::MenuTemplate t;
  if (!p || !pl::ParseMenuTemplate(p, SizeofResource(instance, r), t)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return nullptr;
  }
  // The top level is built as a bar and only the nested menus as pop-ups.
  return Build(t.items, false);
}

BOOL AppendMenuW(HMENU menu, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  Item item;
  // The item is complete before the menu is touched, so bad arguments leave the menu as it was.
  if (!FromFlags(flags, idOrPopup, text, item)) return FALSE;
  return Insert(menu, static_cast<UINT>(-1), MF_BYPOSITION, item);
}

BOOL InsertMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  Item item;
  if (!FromFlags(flags, idOrPopup, text, item)) return FALSE;
  return Insert(menu, position, flags, item);
}

BOOL ModifyMenuW(HMENU menu, UINT position, UINT flags, UINT_PTR idOrPopup, LPCWSTR text) {
  // The same flags word says how to find the old item and what the new one is to be.
  Item* it = FindItem(menu, position, flags);
  if (!it) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  Item next;
  if (!FromFlags(flags, idOrPopup, text, next)) return FALSE;
  // The old submenu would be unreachable through this menu after the replacement, so it is
  // destroyed, except when the caller passes the same handle again.
  if (it->sub && it->sub != next.sub) Destroy(it->sub);
  // The caller's item data outlives a change of text or state; only an owner-drawn item brings its
  // own value, through the text argument.
  next.data = (next.type & MFT_OWNERDRAW) ? next.data : it->data;
  *it = next;
  return TRUE;
}

BOOL DeleteMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, true); }
BOOL RemoveMenu(HMENU menu, UINT position, UINT flags) { return Remove(menu, position, flags, false); }

DWORD CheckMenuItem(HMENU menu, UINT item, UINT check) {
  // The argument carries both the MF_BYPOSITION choice and the new check state.
  Item* it = FindItem(menu, item, check);
  // The result is the previous state, and MF_UNCHECKED is 0, so a missing item needs -1 to be told
  // apart.
  if (!it) return static_cast<DWORD>(-1);
  DWORD old = (it->state & MFS_CHECKED) ? MF_CHECKED : MF_UNCHECKED;
  if (check & MF_CHECKED) it->state |= MFS_CHECKED;
  else it->state &= ~MFS_CHECKED;
  return old;
}

BOOL EnableMenuItem(HMENU menu, UINT item, UINT enable) {
  Item* it = FindItem(menu, item, enable);
  if (!it) return -1;
  UINT old = it->state & MFS_GRAYED;
  // MF_ENABLED is 0, so passing it clears both bits. The old bits returned can be passed back to
  // restore the item.
  it->state = (it->state & ~MFS_GRAYED) | (enable & (MF_GRAYED | MF_DISABLED));
  return static_cast<BOOL>(old);
}

BOOL CheckMenuRadioItem(HMENU menu, UINT first, UINT last, UINT check, UINT flags) {
  bool found = false;
  if (flags & MF_BYPOSITION) {
    Menu* m = Get(menu);
    if (!m) return FALSE;
    // The range is inclusive and is cut at the end of the menu. Items in it other than the chosen
    // one lose their mark, which leaves one marked item per group.
    for (UINT i = first; i <= last && i < m->items.size(); ++i) {
      Item& it = m->items[i];
      if (i == check) {
        it.state |= MFS_CHECKED;
        it.type |= MFT_RADIOCHECK;
        found = true;
      } else {
        it.state &= ~MFS_CHECKED;
      }
    }
    // False when the item to check lies outside the range, although the marks in the range were
    // still cleared.
    return found;
  }
  for (UINT id = first; id <= last; ++id) {
    Item* it = FindItem(menu, id, MF_BYCOMMAND);
    // Ids in a group may have gaps, and those that belong to no item are passed over.
    if (!it) continue;
    if (id == check) {
      it->state |= MFS_CHECKED;
      it->type |= MFT_RADIOCHECK;
      found = true;
    } else {
      it->state &= ~MFS_CHECKED;
    }
  }
  return found;
}

UINT GetMenuState(HMENU menu, UINT item, UINT flags) {
  Item* it = FindItem(menu, item, flags);
  if (!it) return static_cast<UINT>(-1);
  UINT f = StateFlags(*it);
  if (it->sub) {
    Menu* sub = Get(it->sub);
    // For a submenu the low byte holds the flags and the next byte the number of its items: a
    // checked pop-up (0x18) with 3 items gives 0x0318.
    return (f & 0xFF) | (static_cast<UINT>(sub ? sub->items.size() : 0) << 8);
  }
  return f;
}

int GetMenuStringW(HMENU menu, UINT item, LPWSTR buffer, int maxCount, UINT flags) {
  Item* it = FindItem(menu, item, flags);
  if (!it) {
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  int n = static_cast<int>(it->text.size());
  // Without a buffer the result is the full length, so a caller can size one; it does not count
  // the terminator.
  if (!buffer || maxCount <= 0) return n;
  // One place is kept for the terminator: "Open" with room for 3 copies "Op" and returns 2.
  int copy = std::min(n, maxCount - 1);
  it->text.copy(buffer, static_cast<size_t>(copy));
  buffer[copy] = 0;
  return copy;
}

BOOL GetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPMENUITEMINFOW info) {
  // A structure that ends before hbmpItem, its last member, is accepted too.
  if (!info || info->cbSize < sizeof(MENUITEMINFOW) - sizeof(HBITMAP)) return Fail(ERROR_INVALID_PARAMETER);
  Item* it = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  UINT mask = info->fMask;
  if (mask & (MIIM_FTYPE | MIIM_TYPE)) info->fType = it->type;
  if (mask & MIIM_STATE) info->fState = it->state;
  if (mask & MIIM_ID) info->wID = it->id;
  if (mask & MIIM_SUBMENU) info->hSubMenu = it->sub;
  if (mask & MIIM_CHECKMARKS) {
    info->hbmpChecked = it->checked;
    info->hbmpUnchecked = it->unchecked;
  }
  if (mask & MIIM_DATA) info->dwItemData = it->data;
  if (mask & MIIM_BITMAP) info->hbmpItem = it->bitmap;
  // MIIM_TYPE is the older request that asks for type and text together, so the text is returned
  // only when the item is a text item. MIIM_STRING asks for it whatever the type.
  if ((mask & MIIM_STRING) || ((mask & MIIM_TYPE) && !(it->type & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW)))) {
    UINT n = static_cast<UINT>(it->text.size());
    if (info->dwTypeData && info->cch > 0) {
      UINT copy = std::min(n, info->cch - 1);
      it->text.copy(info->dwTypeData, copy);
      info->dwTypeData[copy] = 0;
      // On return cch is the count copied without the terminator, or the full length when there
      // was no buffer. "Open" with cch 3 returns "Op" and 2.
      info->cch = copy;
    } else {
      info->cch = n;
    }
  }
  return TRUE;
}

BOOL SetMenuItemInfoW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!info || info->cbSize < sizeof(MENUITEMINFOW) - sizeof(HBITMAP)) return Fail(ERROR_INVALID_PARAMETER);
  Item* it = FindItem(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND);
  if (!it) return Fail(ERROR_MENU_ITEM_NOT_FOUND);
  UINT mask = info->fMask;
  if (mask & MIIM_FTYPE) it->type = info->fType;
  // With MIIM_TYPE a text item takes its text along with the type, while MIIM_FTYPE above changes
  // the type and keeps the text.
  if (mask & MIIM_TYPE) {
    it->type = info->fType;
    if (!(info->fType & (MFT_BITMAP | MFT_SEPARATOR | MFT_OWNERDRAW))) it->text = info->dwTypeData ? info->dwTypeData : L"";
  }
  if (mask & MIIM_STRING) it->text = info->dwTypeData ? info->dwTypeData : L"";
  if (mask & MIIM_STATE) it->state = info->fState;
  if (mask & MIIM_ID) it->id = info->wID;
  if (mask & MIIM_SUBMENU) {
    if (info->hSubMenu && !Get(info->hSubMenu)) return Fail(ERROR_INVALID_MENU_HANDLE);
    it->sub = info->hSubMenu;
    // Attaching marks the menu as a pop-up, as FromFlags does.
    if (it->sub) Get(it->sub)->popup = true;
  }
  if (mask & MIIM_CHECKMARKS) {
    it->checked = info->hbmpChecked;
    it->unchecked = info->hbmpUnchecked;
  }
  if (mask & MIIM_DATA) it->data = info->dwItemData;
  if (mask & MIIM_BITMAP) it->bitmap = info->hbmpItem;
  return TRUE;
}

BOOL InsertMenuItemW(HMENU menu, UINT item, BOOL byPosition, LPCMENUITEMINFOW info) {
  if (!info) return Fail(ERROR_INVALID_PARAMETER);
  Item fresh;
  if (!Insert(menu, item, byPosition ? MF_BYPOSITION : MF_BYCOMMAND, fresh)) return FALSE;
  // Find what was inserted: by position it is at `item` (or the end); by command it precedes the item.
  Menu* m = Get(menu);
  UINT pos;
  if (byPosition) {
    // Repeats the clamp in Insert, now that the menu is one longer. With 3 items before, inserting
    // at 9 or at -1 put the new one at 3, and the size of 4 less one gives 3.
    pos = std::min<UINT>(item, static_cast<UINT>(m->items.size() - 1));
  } else {
    HMENU owner = nullptr;
    int p = -1;
    if (FindItem(menu, item, MF_BYCOMMAND, &owner, &p) && owner == menu && p > 0) pos = static_cast<UINT>(p - 1);
    else pos = static_cast<UINT>(m->items.size() - 1);
  }
  return SetMenuItemInfoW(menu, pos, TRUE, info);
}

int GetMenuItemCount(HMENU menu) {
  Menu* m = Get(menu);
  if (!m) {
    SetLastError(ERROR_INVALID_MENU_HANDLE);
    return -1;
  }
  return static_cast<int>(m->items.size());
}

UINT GetMenuItemID(HMENU menu, int position) {
  Menu* m = Get(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return static_cast<UINT>(-1);
  const Item& it = m->items[static_cast<size_t>(position)];
  // An item that opens a submenu reports -1 instead of an id.
  return it.sub ? static_cast<UINT>(-1) : it.id;
}

HMENU GetSubMenu(HMENU menu, int position) {
  Menu* m = Get(menu);
  if (!m || position < 0 || static_cast<size_t>(position) >= m->items.size()) return nullptr;
  return m->items[static_cast<size_t>(position)].sub;
}

BOOL SetMenuDefaultItem(HMENU menu, UINT item, UINT byPosition) {
  Menu* m = Get(menu);
  if (!m) return FALSE;
  // Clearing the whole menu first keeps the default to one item at most; an item of -1 asks for
  // just the clearing.
  for (auto& it : m->items) it.state &= ~MFS_DEFAULT;
  if (item == static_cast<UINT>(-1)) return TRUE;
  Item* it = nullptr;
  if (byPosition) it = item < m->items.size() ? &m->items[item] : nullptr;
  else for (auto& i : m->items) if (!i.sub && i.id == item) it = &i;
  if (!it) return FALSE;
  it->state |= MFS_DEFAULT;
  return TRUE;
}

UINT GetMenuDefaultItem(HMENU menu, UINT byPosition, UINT) {
  Menu* m = Get(menu);
  if (!m) return static_cast<UINT>(-1);
  for (size_t i = 0; i < m->items.size(); ++i)
    if (m->items[i].state & MFS_DEFAULT) return byPosition ? static_cast<UINT>(i) : m->items[i].id;
  return static_cast<UINT>(-1);
}

HMENU GetMenu(HWND hwnd) {
  // In a child window the same slot holds the child's control id, which must not be taken for a
  // menu handle.
  if (!IsWindow(hwnd) || (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
  return reinterpret_cast<HMENU>(GetWindowLongPtrW(hwnd, GWLP_ID));
}

BOOL SetMenu(HWND hwnd, HMENU menu) {
  if (!IsWindow(hwnd) || (GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return Fail(ERROR_INVALID_WINDOW_HANDLE);
  if (menu && !Get(menu)) return Fail(ERROR_INVALID_MENU_HANDLE);
  SetWindowLongPtrW(hwnd, GWLP_ID, reinterpret_cast<LONG_PTR>(menu));
  // The bar belongs to the frame, so the frame has to be recalculated when it comes or goes. The
  // menu that was set before is not destroyed here.
  SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE | SWP_FRAMECHANGED);
  return TRUE;
}

BOOL DrawMenuBar(HWND hwnd) {
  if (!IsWindow(hwnd)) return FALSE;
  // The bar is painted with the frame, so invalidating the client area alone would not repaint it.
  RedrawWindow(hwnd, nullptr, nullptr, RDW_FRAME | RDW_INVALIDATE | RDW_NOCHILDREN);
  return TRUE;
}
