#pragma once
// TMenu and TPopupMenu: menu handles with ownership (AutoDelete destroys the menu with the
// object), item calls, deep copies, and tracking a pop-up menu.
#include "owl/gdiobjec.h"
#include "owl/geometry.h"
#include "owl/wsyscls.h"
#include "pl/menu.h"

namespace owl {

class PLAPI TMenu {
 public:
  explicit TMenu(TAutoDelete autoDelete = AutoDelete);  // a new empty menu bar
  TMenu(HMENU handle, TAutoDelete autoDelete = NoAutoDelete);
  // From a menu template in memory; a null template gives an empty menu.
  explicit TMenu(const void* menuTemplate);
  TMenu(HINSTANCE instance, TResId resId);
  // A deep copy of `original` (its items and submenus), owned as `autoDelete` says.
  TMenu(const TMenu& original, TAutoDelete autoDelete = AutoDelete);
  TMenu& operator=(const TMenu&) = delete;
  virtual ~TMenu();

  HMENU GetHandle() const { return Handle; }
  operator HMENU() const { return Handle; }
  bool IsOK() const { return Handle && ::IsMenu(Handle); }

  bool AppendMenu(uint flags, UINT_PTR newItem = static_cast<UINT_PTR>(-1), LPCWSTR newStr = nullptr);
  bool InsertMenu(uint item, uint flags, UINT_PTR newItem = static_cast<UINT_PTR>(-1), LPCWSTR newStr = nullptr);
  bool ModifyMenu(uint item, uint flags, UINT_PTR newItem = static_cast<UINT_PTR>(-1), LPCWSTR newStr = nullptr);
  bool DeleteMenu(uint item, uint flags) { return ::DeleteMenu(Handle, item, flags) != FALSE; }
  bool RemoveMenu(uint item, uint flags) { return ::RemoveMenu(Handle, item, flags) != FALSE; }
  uint CheckMenuItem(uint item, uint check) { return ::CheckMenuItem(Handle, item, check); }
  uint EnableMenuItem(uint item, uint enable) { return static_cast<uint>(::EnableMenuItem(Handle, item, enable)); }
  int GetMenuItemCount() const { return ::GetMenuItemCount(Handle); }
  uint GetMenuItemID(int pos) const { return ::GetMenuItemID(Handle, pos); }
  uint GetMenuState(uint item, uint flags) const { return ::GetMenuState(Handle, item, flags); }
  int GetMenuString(uint item, LPWSTR str, int count, uint flags) const {
    return ::GetMenuStringW(Handle, item, str, count, flags);
  }
  tstring GetMenuString(uint item, uint flags) const;
  HMENU GetSubMenu(int pos) const { return ::GetSubMenu(Handle, pos); }
  bool GetMenuItemInfo(uint item, bool byPos, MENUITEMINFOW& info) const {
    return ::GetMenuItemInfoW(Handle, item, byPos, &info) != FALSE;
  }
  bool SetMenuItemInfo(uint item, bool byPos, MENUITEMINFOW& info) {
    return ::SetMenuItemInfoW(Handle, item, byPos, &info) != FALSE;
  }
  bool InsertMenuItem(uint item, bool byPos, MENUITEMINFOW& info) {
    return ::InsertMenuItemW(Handle, item, byPos, &info) != FALSE;
  }
  bool SetDefaultItem(uint item, bool byPos) { return ::SetMenuDefaultItem(Handle, item, byPos) != FALSE; }
  uint GetDefaultItem(bool byPos, uint flags) const { return ::GetMenuDefaultItem(Handle, byPos, flags); }

  // Appends a deep copy of every item of `src` to `dst`.
  static void DeepCopy(TMenu& dst, const TMenu& src, int srcOff = 0, int count = -1);

 protected:
  HMENU Handle = nullptr;
  bool ShouldDelete = false;
};

class PLAPI TPopupMenu : public TMenu {
 public:
  explicit TPopupMenu(TAutoDelete autoDelete = AutoDelete);
  TPopupMenu(HMENU handle, TAutoDelete autoDelete = NoAutoDelete);
  TPopupMenu(const TMenu& menu, TAutoDelete autoDelete = AutoDelete);
  ~TPopupMenu() override;
  int TrackPopupMenu(uint flags, int x, int y, int reserved, HWND wnd, const TRect* rect = nullptr);
  int TrackPopupMenu(uint flags, const TPoint& point, int reserved, HWND wnd, const TRect* rect = nullptr) {
    return TrackPopupMenu(flags, point.x, point.y, reserved, wnd, rect);
  }
};

}  // namespace owl
