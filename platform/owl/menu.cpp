// TMenu and TPopupMenu.
#include "owl/menu.h"

#include <vector>

namespace owl {

TMenu::TMenu(TAutoDelete autoDelete) : Handle(::CreateMenu()), ShouldDelete(autoDelete == AutoDelete) {}
TMenu::TMenu(HMENU handle, TAutoDelete autoDelete) : Handle(handle), ShouldDelete(autoDelete == AutoDelete) {}

// A null or unloadable template still gives a usable menu, because an empty one is created in its
// place.
TMenu::TMenu(const void* menuTemplate) : ShouldDelete(true) {
  Handle = menuTemplate ? ::LoadMenuIndirectW(menuTemplate) : nullptr;
  if (!Handle) Handle = ::CreateMenu();
}

// A failed load leaves Handle null, unlike the template constructor, which falls back to an empty
// menu.
TMenu::TMenu(HINSTANCE instance, TResId resId) : Handle(::LoadMenuW(instance, resId)), ShouldDelete(true) {}

TMenu::TMenu(const TMenu& original, TAutoDelete autoDelete)
    : Handle(::CreateMenu()), ShouldDelete(autoDelete == AutoDelete) {
  DeepCopy(*this, original);
}

TMenu::~TMenu() {
  // Windows destroys a menu together with the window it is assigned to, so the handle may already
  // be dead here. IsMenu keeps DestroyMenu from being called on it.
  if (ShouldDelete && Handle && ::IsMenu(Handle)) ::DestroyMenu(Handle);
}

bool TMenu::AppendMenu(uint flags, UINT_PTR newItem, LPCWSTR newStr) {
  return ::AppendMenuW(Handle, flags, newItem, newStr) != FALSE;
}
bool TMenu::InsertMenu(uint item, uint flags, UINT_PTR newItem, LPCWSTR newStr) {
  return ::InsertMenuW(Handle, item, flags, newItem, newStr) != FALSE;
}
bool TMenu::ModifyMenu(uint item, uint flags, UINT_PTR newItem, LPCWSTR newStr) {
  return ::ModifyMenuW(Handle, item, flags, newItem, newStr) != FALSE;
}

tstring TMenu::GetMenuString(uint item, uint flags) const {
  // A first call without a buffer returns the length excluding the terminator. The string is given
  // one more character for the second call to write it, then cut back to n.
  int n = ::GetMenuStringW(Handle, item, nullptr, 0, flags);
  tstring t(static_cast<size_t>(n) + 1, L'\0');
  ::GetMenuStringW(Handle, item, t.data(), n + 1, flags);
  t.resize(static_cast<size_t>(n));
  return t;
}

void TMenu::DeepCopy(TMenu& dst, const TMenu& src, int srcOff, int count) {
  int n = src.GetMenuItemCount();
  // A negative count means everything from srcOff on, and a count that is too large is cut. With 5
  // items, srcOff 3 and count 4, 3 + 4 exceeds 5, so count becomes 2 and items 3 and 4 are copied.
  if (count < 0 || srcOff + count > n) count = n - srcOff;
  for (int i = srcOff; i < srcOff + count; ++i) {
    MENUITEMINFOW mii{};
    mii.cbSize = sizeof mii;
    mii.fMask = MIIM_FTYPE | MIIM_STATE | MIIM_ID | MIIM_SUBMENU | MIIM_DATA | MIIM_STRING | MIIM_BITMAP | MIIM_CHECKMARKS;
    // The buffer must outlive both calls: GetMenuItemInfoW fills it, and InsertMenuItemW reads the
    // text back through the same mii.
    std::vector<wchar_t> text(512, L'\0');
    mii.dwTypeData = text.data();
    mii.cch = static_cast<UINT>(text.size());
    if (!::GetMenuItemInfoW(src.GetHandle(), static_cast<UINT>(i), TRUE, &mii)) continue;
    if (mii.hSubMenu) {
      // A submenu handle belongs to one parent, so it is rebuilt recursively instead of shared.
      // Neither wrapper deletes its handle: the source submenu stays with its menu, and the new
      // one passes to dst, which destroys it along with itself.
      TMenu sub(::CreatePopupMenu(), NoAutoDelete);
      DeepCopy(sub, TMenu(mii.hSubMenu, NoAutoDelete));
      mii.hSubMenu = sub.GetHandle();
    }
    ::InsertMenuItemW(dst.GetHandle(), static_cast<UINT>(dst.GetMenuItemCount()), TRUE, &mii);
  }
}

TPopupMenu::TPopupMenu(TAutoDelete autoDelete) : TMenu(::CreatePopupMenu(), autoDelete) {}
TPopupMenu::TPopupMenu(HMENU handle, TAutoDelete autoDelete) : TMenu(handle, autoDelete) {}
// The base starts with an empty popup menu because CreateMenu, used by TMenu's own copy
// constructor, makes a menu bar, which cannot be tracked as a popup.
TPopupMenu::TPopupMenu(const TMenu& menu, TAutoDelete autoDelete) : TMenu(::CreatePopupMenu(), autoDelete) {
  DeepCopy(*this, menu);
}
TPopupMenu::~TPopupMenu() = default;

// The unnamed int is ignored. With TPM_RETURNCMD in flags the result is the chosen item's
// identifier, otherwise it only tells success from failure.
int TPopupMenu::TrackPopupMenu(uint flags, int x, int y, int, HWND wnd, const TRect* rect) {
  if (rect) {
    // The rectangle, in screen coordinates, is an area the menu should not cover, such as the
    // button that opened it.
    TPMPARAMS p{sizeof p, *rect};
    return ::TrackPopupMenuEx(Handle, flags, x, y, wnd, &p);
  }
  return ::TrackPopupMenuEx(Handle, flags, x, y, wnd, nullptr);
}

}  // namespace owl
