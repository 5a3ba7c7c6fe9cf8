// The STATIC class: text, frames and rectangles, images.
#include <unordered_map>

#include "../comctl/icon_internal.h"
#include "controls_internal.h"

namespace pl::controls {
namespace {

// Keeps one record of font and image per window and draws the control from that record and the
// window's style bits. StaticProc creates the record in WM_NCCREATE, where an image may be loaded
// from the title, and erases it in WM_NCDESTROY; the handlers in between reach it through St.
// Setting an image runs FitImage, which may resize the window, and a later WM_PAINT has Paint
// choose the drawing by the SS_TYPEMASK bits. Click and enable notifications are sent only with
// SS_NOTIFY.
struct Static {
  HFONT font = nullptr;
  HANDLE image = nullptr;  // SS_ICON: an icon; SS_BITMAP: a bitmap
  bool owned = false;      // loaded by the control from its resource name: it deletes it
};

// The map is allocated once and never freed, so it stays usable for windows that still get
// messages while static objects are being destroyed at exit.
std::unordered_map<HWND, Static>& Statics() {
  static auto* m = new std::unordered_map<HWND, Static>();
  return *m;
}

// Looking up an unknown window adds an empty record for it, so code that must not create one, such
// as WM_NCDESTROY, uses find instead.
Static& St(HWND h) { return Statics()[h]; }
DWORD Type(HWND h) { return Style(h) & SS_TYPEMASK; }

void Paint(HWND hwnd, HDC dc) {
  Static& s = St(hwnd);
  DWORD style = Style(hwnd), type = style & SS_TYPEMASK;
  RECT rc;
  GetClientRect(hwnd, &rc);
  // The font stays selected until the last line of the function, so every case leaves the switch
  // with break and not return; otherwise dc would keep the control's font.
  HGDIOBJ oldFont = SelectObject(dc, FontOr(s.font));
  HBRUSH br = ParentBrush(hwnd, dc, WM_CTLCOLORSTATIC);
  switch (type) {
    case SS_LEFT: case SS_CENTER: case SS_RIGHT: case SS_SIMPLE: case SS_LEFTNOWORDWRAP: {
      if (!(GetWindowLongW(hwnd, GWL_EXSTYLE) & WS_EX_TRANSPARENT)) FillRect(dc, &rc, br);
      UINT fmt = 0;
      if (type == SS_CENTER) fmt |= DT_CENTER | DT_WORDBREAK;
      else if (type == SS_RIGHT) fmt |= DT_RIGHT | DT_WORDBREAK;
      else if (type == SS_LEFT) fmt |= DT_LEFT | DT_WORDBREAK;
      else fmt |= DT_LEFT | DT_SINGLELINE;
      if (style & SS_NOPREFIX) fmt |= DT_NOPREFIX;
      // DT_VCENTER works only together with DT_SINGLELINE, so centring drops word wrap: an
      // SS_CENTER text goes from DT_CENTER | DT_WORDBREAK to DT_CENTER | DT_SINGLELINE |
      // DT_VCENTER.
      if (style & SS_CENTERIMAGE) fmt = (fmt & ~DT_WORDBREAK) | DT_SINGLELINE | DT_VCENTER;
      if (style & SS_ENDELLIPSIS) fmt |= DT_END_ELLIPSIS;
      SetBkMode(dc, TRANSPARENT);
      // Set after the ParentBrush call, so grey wins over a text colour put on dc during it.
      if (!IsWindowEnabled(hwnd)) SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
      std::wstring text = WindowText(hwnd);
      DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rc, fmt);
      break;
    }
    case SS_BLACKRECT: FillSolid(dc, rc, GetSysColor(COLOR_WINDOWFRAME)); break;
    case SS_GRAYRECT: FillSolid(dc, rc, GetSysColor(COLOR_BACKGROUND)); break;
    case SS_WHITERECT: FillSolid(dc, rc, GetSysColor(COLOR_WINDOW)); break;
    case SS_BLACKFRAME: FrameSolid(dc, rc, GetSysColor(COLOR_WINDOWFRAME)); break;
    case SS_GRAYFRAME: FrameSolid(dc, rc, GetSysColor(COLOR_BACKGROUND)); break;
    case SS_WHITEFRAME: FrameSolid(dc, rc, GetSysColor(COLOR_WINDOW)); break;
    case SS_ETCHEDHORZ:
      FillSolid(dc, RECT{rc.left, rc.top, rc.right, rc.top + 1}, GetSysColor(COLOR_3DSHADOW));
      FillSolid(dc, RECT{rc.left, rc.top + 1, rc.right, rc.top + 2}, GetSysColor(COLOR_3DHIGHLIGHT));
      break;
    case SS_ETCHEDVERT:
      FillSolid(dc, RECT{rc.left, rc.top, rc.left + 1, rc.bottom}, GetSysColor(COLOR_3DSHADOW));
      FillSolid(dc, RECT{rc.left + 1, rc.top, rc.left + 2, rc.bottom}, GetSysColor(COLOR_3DHIGHLIGHT));
      break;
    case SS_ETCHEDFRAME: {
      RECT o = rc;
      o.right -= 1;
      o.bottom -= 1;
      // The highlight frame lies one pixel right of and below the shadow frame. For a 100 by 50
      // client area the highlight covers (1,1)-(100,50) and the shadow (0,0)-(99,49); the shadow
      // is drawn second, so it wins where the two cross.
      FrameSolid(dc, RECT{o.left + 1, o.top + 1, o.right + 1, o.bottom + 1}, GetSysColor(COLOR_3DHIGHLIGHT));
      FrameSolid(dc, o, GetSysColor(COLOR_3DSHADOW));
      break;
    }
    case SS_BITMAP: {
      FillRect(dc, &rc, br);
      BITMAP bm{};
      if (s.image && GetObjectW(s.image, sizeof bm, &bm)) {
        HDC mem = CreateCompatibleDC(dc);
        HGDIOBJ old = SelectObject(mem, s.image);
        int x = 0, y = 0;
        if (style & SS_CENTERIMAGE) {
          // A 40 pixel wide bitmap in a 100 pixel wide control starts at 30. One of 140 pixels
          // starts at -20, so it is cut off equally on both sides.
          x = (rc.right - bm.bmWidth) / 2;
          y = (rc.bottom - bm.bmHeight) / 2;
        }
        BitBlt(dc, x, y, bm.bmWidth, bm.bmHeight, mem, 0, 0, SRCCOPY);
        // The bitmap must leave the memory DC before that DC is deleted: a bitmap can be selected
        // into only one DC at a time, and cannot be deleted while selected.
        SelectObject(mem, old);
        DeleteDC(mem);
      }
      break;
    }
    case SS_OWNERDRAW: {
      // The parent draws the whole control during this synchronous call; nothing is filled here
      // first. The structure lives on the stack, so its pointer is valid only until SendMessageW
      // returns.
      DRAWITEMSTRUCT dis{ODT_STATIC, static_cast<UINT>(GetDlgCtrlID(hwnd)), 0, ODA_DRAWENTIRE, 0, hwnd, dc, rc, 0};
      if (!IsWindowEnabled(hwnd)) dis.itemState |= ODS_DISABLED;
      SendMessageW(GetParent(hwnd), WM_DRAWITEM, dis.CtlID, reinterpret_cast<LPARAM>(&dis));
      break;
    }
    case SS_ICON: {
      // At its own size in the top-left corner, centred with SS_CENTERIMAGE, or stretched over
      // the control with SS_REALSIZECONTROL.
      FillRect(dc, &rc, br);
      pl::icons::Icon icon;
      if (!s.image || !pl::icons::Lookup(static_cast<HICON>(s.image), &icon)) break;
      int x = 0, y = 0, cx = icon.width, cy = icon.height;
      if (style & SS_REALSIZECONTROL) {
        cx = rc.right;
        cy = rc.bottom;
      } else if (style & SS_CENTERIMAGE) {
        x = (rc.right - cx) / 2;
        y = (rc.bottom - cy) / 2;
      }
      DrawIconEx(dc, x, y, static_cast<HICON>(s.image), cx, cy, 0, nullptr, DI_NORMAL);
      break;
    }
    default:
      FillRect(dc, &rc, br);
      break;
  }
  SelectObject(dc, oldFont);
}

// An image static takes the size of its image, unless it centres it (SS_CENTERIMAGE) or fits the
// image to itself (SS_REALSIZECONTROL).
void FitImage(HWND hwnd) {
  // Runs after the image is set, from WM_CREATE and from STM_SETIMAGE or STM_SETICON. With no
  // image, or one whose size cannot be read, the window keeps its size.
  Static& s = St(hwnd);
  DWORD style = Style(hwnd), type = style & SS_TYPEMASK;
  if (!s.image || (style & (SS_CENTERIMAGE | SS_REALSIZECONTROL))) return;
  SIZE size{};
  if (type == SS_BITMAP) {
    BITMAP bm{};
    if (!GetObjectW(s.image, sizeof bm, &bm)) return;
    size = SIZE{bm.bmWidth, bm.bmHeight};
  } else if (type == SS_ICON) {
    pl::icons::Icon icon;
    if (!pl::icons::Lookup(static_cast<HICON>(s.image), &icon)) return;
    size = SIZE{icon.width, icon.height};
  } else {
    return;
  }
  SetWindowPos(hwnd, nullptr, 0, 0, size.cx, size.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
}

LRESULT CALLBACK StaticProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_NCCREATE: {
      Statics()[hwnd] = Static{};
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // The type is taken from the creation data handed over with the message. The null test and
      // IS_INTRESOURCE come before *cs->lpszName below, because an ordinal is a number in pointer
      // form and must not be dereferenced.
      DWORD type = static_cast<DWORD>(cs->style) & SS_TYPEMASK;
      // An image static's title names its icon or bitmap resource (a template ordinal or a name).
      if ((type == SS_ICON || type == SS_BITMAP) && cs->lpszName && (IS_INTRESOURCE(cs->lpszName) || *cs->lpszName)) {
        Static& st = St(hwnd);
        if (type == SS_ICON) {
          st.image = LoadIconW(cs->hInstance, cs->lpszName);  // shared: never deleted
        } else {
          st.image = LoadImageW(cs->hInstance, cs->lpszName, IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
          // Only a bitmap that did load is marked as owned, so the DeleteObject in WM_NCDESTROY
          // never meets an icon or a null handle.
          st.owned = st.image != nullptr;
        }
      }
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_CREATE:
      FitImage(hwnd);
      return 0;
    case WM_NCDESTROY: {
      auto it = Statics().find(hwnd);
      if (it != Statics().end() && it->second.owned) DeleteObject(it->second.image);
      Statics().erase(hwnd);
      return DefWindowProcW(hwnd, msg, wParam, lParam);
    }
    case WM_NCHITTEST:
      // HTTRANSPARENT passes the mouse on to the window beneath, so without SS_NOTIFY a click on a
      // label lands on what lies under it, usually the parent dialog.
      return (Style(hwnd) & SS_NOTIFY) ? HTCLIENT : HTTRANSPARENT;
    case WM_GETDLGCODE:
      return DLGC_STATIC;
    case WM_ERASEBKGND:
      // Reports the background as erased, since Paint does its own filling; erasing here as well
      // would flicker.
      return TRUE;
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      Paint(hwnd, dc);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_LBUTTONDOWN:
      if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_CLICKED);
      return 0;
    case WM_LBUTTONDBLCLK:
      if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, STN_DBLCLK);
      return 0;
    case WM_ENABLE:
      if (Style(hwnd) & SS_NOTIFY) NotifyParent(hwnd, wParam ? STN_ENABLE : STN_DISABLE);
      // Paint greys the text of a disabled window, so a change of state needs a repaint.
      InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_SETTEXT: {
      DWORD type = Type(hwnd);
      // The title of an image static is a resource name and not text to show, so a new text is
      // accepted but neither stored nor drawn.
      if (type == SS_ICON || type == SS_BITMAP) return TRUE;
      LRESULT r = DefWindowProcW(hwnd, msg, wParam, lParam);
      InvalidateRect(hwnd, nullptr, FALSE);
      return r;
    }
    case WM_SETFONT:
      St(hwnd).font = reinterpret_cast<HFONT>(wParam);
      if (LOWORD(lParam)) InvalidateRect(hwnd, nullptr, FALSE);
      return 0;
    case WM_GETFONT:
      return reinterpret_cast<LRESULT>(St(hwnd).font);
    case STM_SETICON:
    case STM_SETIMAGE: {
      DWORD type = Type(hwnd);
      UINT kind = msg == STM_SETICON ? IMAGE_ICON : static_cast<UINT>(wParam);
      // The two messages carry the handle in different places: STM_SETICON in wParam, STM_SETIMAGE
      // in lParam, with the image kind in wParam.
      HANDLE h = reinterpret_cast<HANDLE>(msg == STM_SETICON ? wParam : static_cast<WPARAM>(lParam));
      // An SS_BITMAP control takes bitmaps only, and the other types take anything but a bitmap.
      // On a mismatch the current image stays and 0 is returned.
      if ((kind == IMAGE_BITMAP) != (type == SS_BITMAP)) return 0;
      // The previous image goes back to the caller, who deletes it (also one the control loaded).
      HANDLE old = St(hwnd).image;
      St(hwnd).image = h;
      // The new handle belongs to the caller, so the control must not delete it in WM_NCDESTROY.
      St(hwnd).owned = false;
      FitImage(hwnd);
      InvalidateRect(hwnd, nullptr, FALSE);
      return reinterpret_cast<LRESULT>(old);
    }
    case STM_GETICON:
      return Type(hwnd) == SS_ICON ? reinterpret_cast<LRESULT>(St(hwnd).image) : 0;
    case STM_GETIMAGE:
      return reinterpret_cast<LRESULT>(St(hwnd).image);
    default:
      return DefWindowProcW(hwnd, msg, wParam, lParam);
  }
}

}  // namespace

// Without CS_DBLCLKS the window would get no WM_LBUTTONDBLCLK and STN_DBLCLK would never be sent.
// The two redraw styles repaint the whole control on a size change, which centred content and
// frames depend on.
void RegisterStatic() { RegisterClass(WC_STATICW, StaticProc, CS_DBLCLKS | CS_HREDRAW | CS_VREDRAW); }

}  // namespace pl::controls
