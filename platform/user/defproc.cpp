// The default window procedure.
#include <algorithm>
#include <cwchar>

#include "pl/gdi.h"
#include "user_internal.h"

using namespace pl::user;

namespace {

// Takes pt in screen coordinates and returns the first area that contains it: client area, scroll
// bars, sizing frame, caption, menu bar. The order settles overlaps, so a point in the top sizing
// strip is HTTOP and not HTCAPTION.
LRESULT HitTest(Window& w, POINT pt) {
  RECT wr = ScreenWindowRect(w);
  if (!PtInRect(&wr, pt)) return HTNOWHERE;
  RECT cr = ScreenClientRect(w);
  if (PtInRect(&cr, pt)) return HTCLIENT;
  if (w.style & WS_VSCROLL) {
    // The bar occupies the strip just right of the client area, which WM_NCCALCSIZE below has
    // taken off the client width. The horizontal bar likewise lies just below.
    RECT sb{cr.right, cr.top, cr.right + Metric(SM_CXVSCROLL), cr.bottom};
    if (PtInRect(&sb, pt)) return HTVSCROLL;
  }
  if (w.style & WS_HSCROLL) {
    RECT sb{cr.left, cr.bottom, cr.right, cr.bottom + Metric(SM_CYHSCROLL)};
    if (PtInRect(&sb, pt)) return HTHSCROLL;
  }
  if (w.style & WS_THICKFRAME) {
    int f = Metric(SM_CXFRAME) + Metric(SM_CXPADDEDBORDER);
    bool left = pt.x < wr.left + f, right = pt.x >= wr.right - f;
    bool top = pt.y < wr.top + f, bottom = pt.y >= wr.bottom - f;
    // Corners come before sides, since a corner point satisfies two side tests. With f = 8, a
    // point 3 pixels from both the left and the top edge is HTTOPLEFT; tested for sides first, it
    // would be HTLEFT.
    if (top && left) return HTTOPLEFT;
    if (top && right) return HTTOPRIGHT;
    if (bottom && left) return HTBOTTOMLEFT;
    if (bottom && right) return HTBOTTOMRIGHT;
    if (left) return HTLEFT;
    if (right) return HTRIGHT;
    if (top) return HTTOP;
    if (bottom) return HTBOTTOM;
  }
  if ((w.style & WS_CAPTION) == WS_CAPTION) {
    // The caption lies inside the frame (a caption's window always has one: WS_CAPTION takes
    // WS_DLGFRAME along), so its top is the frame's inset less the caption's own height.
    RECT in = NcInsets(w.style, w.exStyle & ~(WS_EX_CLIENTEDGE | WS_EX_STATICEDGE), false);
    // With a top inset of 31 and a caption height of 23, for example, the caption would start 8
    // pixels below the window's top edge. Client and static edges are masked out of the inset
    // because they lie below the caption.
    int ch = (w.exStyle & WS_EX_TOOLWINDOW) ? Metric(SM_CYSMCAPTION) : Metric(SM_CYCAPTION);
    int top = wr.top + in.top - ch;
    if (pt.y >= top && pt.y < top + ch) {
      CaptionButton boxes[3];
      const int count = CaptionButtons(w, boxes);
      // CaptionButtons gives its boxes relative to the window's corner, so the screen point is
      // shifted to match. A disabled box still reports its own hit code; WM_NCLBUTTONUP checks
      // whether it is enabled.
      const POINT at{pt.x - wr.left, pt.y - wr.top};
      for (int i = 0; i < count; ++i)
        if (PtInRect(&boxes[i].rect, at)) return boxes[i].hit;
      return HTCAPTION;
    }
  }
  RECT bar;
  if (MenuBarRect(w, &bar)) {
    // MenuBarRect also answers in window coordinates, but here the rectangle is moved to the
    // screen instead of the point.
    OffsetRect(&bar, wr.left, wr.top);
    if (PtInRect(&bar, pt)) return HTMENU;
  }
  // What is left inside the window is border, edges or the corner between two scroll bars.
  return HTBORDER;
}

// Opposite corners share a diagonal cursor. Hit codes that don't resize, such as the caption or
// the menu bar, get the arrow.
LPCWSTR SizingCursor(LRESULT hit) {
  switch (hit) {
    case HTLEFT: case HTRIGHT: return IDC_SIZEWE;
    case HTTOP: case HTBOTTOM: return IDC_SIZENS;
    case HTTOPLEFT: case HTBOTTOMRIGHT: return IDC_SIZENWSE;
    case HTTOPRIGHT: case HTBOTTOMLEFT: return IDC_SIZENESW;
    default: return IDC_ARROW;
  }
}

}  // namespace

// Handles each message from the window's own record and passes follow-up work on as further
// messages, so a window procedure can step in at each stage. Send runs arbitrary handlers that may
// destroy the window, so code that needs the window afterwards must look it up again. An unknown
// handle gives 0.
LRESULT DefWindowProcW(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  WindowPtr w = Get(hwnd, false);
  if (!w) return 0;
  switch (msg) {
    case WM_NCCREATE: {
      auto* cs = reinterpret_cast<CREATESTRUCTW*>(lParam);
      // lpszName can be a small integer resource identifier instead of a string pointer, and such
      // a value must not be read as text.
      if (cs && cs->lpszName && !IS_INTRESOURCE(cs->lpszName)) w->text = cs->lpszName;
      return TRUE;
    }
    case WM_NCCALCSIZE: {
      RECT* r = reinterpret_cast<RECT*>(lParam);  // rgrc[0] comes first in either form
      if (!r) return 0;
      // The last argument says whether there is a menu bar. A child window is excluded because its
      // id is a control identifier, not a menu.
      RECT in = NcInsets(w->style, w->exStyle, !(w->style & WS_CHILD) && w->id != 0);
      r->left += in.left;
      r->top += in.top;
      r->right -= in.right;
      r->bottom -= in.bottom;
      if (w->style & WS_VSCROLL) r->right -= Metric(SM_CXVSCROLL);
      if (w->style & WS_HSCROLL) r->bottom -= Metric(SM_CYHSCROLL);
      // Insets larger than the window collapse the client area to zero size instead of turning it
      // inside out: a width of 10 less 8 on each side gives right = left.
      r->right = std::max(r->right, r->left);
      r->bottom = std::max(r->bottom, r->top);
      return 0;
    }
    case WM_NCHITTEST:
      return HitTest(*w, POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
    case WM_NCPAINT:
      PaintNonClient(*w);
      return 0;
    case WM_NCACTIVATE:
      // Only marks the caption for repainting; BeginPaint later turns the mark into WM_NCPAINT.
      // WM_SETTEXT does the same for a changed title.
      if ((w->style & WS_CAPTION) == WS_CAPTION && IsVisibleTree(w.get())) w->ncPaint = true;
      return TRUE;
    case WM_SETTEXT: {
      auto* t = reinterpret_cast<LPCWSTR>(lParam);
      w->text = t ? t : L"";
      if ((w->style & WS_CAPTION) == WS_CAPTION && IsVisibleTree(w.get())) w->ncPaint = true;
      return TRUE;
    }
    case WM_GETTEXT: {
      auto* buf = reinterpret_cast<LPWSTR>(lParam);
      if (!buf || wParam == 0) return 0;
      // wParam counts the terminator too: a buffer of 5 characters receives "wind" of "window"
      // plus the null, and 4 is returned. The zero check above keeps wParam - 1 from wrapping
      // round to a huge size.
      size_t n = std::min(w->text.size(), static_cast<size_t>(wParam - 1));
      std::wmemcpy(buf, w->text.data(), n);
      buf[n] = 0;
      return static_cast<LRESULT>(n);
    }
    case WM_GETTEXTLENGTH:
      return static_cast<LRESULT>(w->text.size());
    case WM_PAINT: {
      PAINTSTRUCT ps;
      // BeginPaint clears the update region even though nothing is drawn. Without the pair the
      // window would still need painting and WM_PAINT would keep coming.
      BeginPaint(hwnd, &ps);
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND: {
      HBRUSH br = w->cls->background;
      // Returning 0 makes BeginPaint set fErase, which tells the painter that the background is
      // still to be drawn.
      if (!br || !wParam) return 0;
      RECT rc;
      GetClientRect(hwnd, &rc);
      FillRect(reinterpret_cast<HDC>(wParam), &rc, br);
      return 1;
    }
    case WM_WINDOWPOSCHANGED: {
      auto* wp = reinterpret_cast<WINDOWPOS*>(lParam);
      if (!wp) return 0;
      if (!(wp->flags & SWP_NOMOVE)) {
        // Reports the client area's corner, not the window's: rect places the window and client is
        // relative to it.
        Send(hwnd, WM_MOVE, 0,
             MAKELPARAM(static_cast<WORD>(w->rect.left + w->client.left), static_cast<WORD>(w->rect.top + w->client.top)));
        // The WM_MOVE handler may have destroyed the window, so it is looked up again before its
        // size is read.
        if (!(w = Get(hwnd, false))) return 0;
      }
      // A frame change can alter the client size while the outer size stays the same, so it sends
      // WM_SIZE as well.
      if (!(wp->flags & SWP_NOSIZE) || (wp->flags & SWP_FRAMECHANGED)) {
        WPARAM kind = (w->style & WS_MAXIMIZE) ? SIZE_MAXIMIZED : (w->style & WS_MINIMIZE) ? SIZE_MINIMIZED : SIZE_RESTORED;
        int cw = (w->style & WS_MINIMIZE) ? 0 : w->client.right - w->client.left;
        int ch = (w->style & WS_MINIMIZE) ? 0 : w->client.bottom - w->client.top;
        Send(hwnd, WM_SIZE, kind, MAKELPARAM(static_cast<WORD>(cw), static_cast<WORD>(ch)));
      }
      return 0;
    }
    case WM_SETCURSOR: {
      HWND under = reinterpret_cast<HWND>(wParam);
      if ((w->style & WS_CHILD) && w->parent != S().desktop) {
        // The parent is asked first and can settle the cursor by returning nonzero. The desktop is
        // not asked, so the climb ends at the top-level window.
        if (Send(w->parent, WM_SETCURSOR, wParam, lParam)) return TRUE;
      }
      // The hit code is signed: HTERROR is -2, which would read as 65534 without the cast to
      // short.
      LRESULT hit = static_cast<short>(LOWORD(static_cast<uintptr_t>(lParam)));
      if (hit == HTERROR) {
        WORD mouse = HIWORD(static_cast<uintptr_t>(lParam));
        if (mouse == WM_LBUTTONDOWN || mouse == WM_RBUTTONDOWN || mouse == WM_MBUTTONDOWN) MessageBeep(0);
        return FALSE;
      }
      // A parent asked on behalf of a child stops here, so it does not replace the child's cursor
      // with its own.
      if (under != hwnd) return FALSE;
      if (hit == HTCLIENT) {
        if (w->cls->cursor) {
          SetCursor(w->cls->cursor);
          return TRUE;
        }
        return FALSE;
      }
      SetCursor(LoadCursorW(nullptr, SizingCursor(hit)));
      return TRUE;
    }
    case WM_MOUSEACTIVATE:
      if ((w->style & WS_CHILD) && w->parent != S().desktop) {
        // A nonzero answer from the parent decides; 0 falls through to plain activation.
        LRESULT r = Send(w->parent, WM_MOUSEACTIVATE, wParam, lParam);
        if (r) return r;
      }
      return MA_ACTIVATE;
    case WM_ACTIVATE:
      if (LOWORD(wParam) != WA_INACTIVE && !(w->style & WS_MINIMIZE)) SetFocus(hwnd);
      return 0;
    case WM_RBUTTONUP: {
      // A right click asks for the context menu, at the cursor in screen coordinates.
      POINT pt{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)};
      ClientToScreen(hwnd, &pt);
      Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd),
           MAKELPARAM(static_cast<WORD>(pt.x), static_cast<WORD>(pt.y)));
      return 0;
    }
    case WM_NCRBUTTONUP:
      // Non-client positions are already in screen coordinates.
      Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), lParam);
      return 0;
    case WM_CONTEXTMENU:
      // A child that shows no menu of its own leaves the request to its parent; wParam still
      // names the window that was clicked.
      if ((w->style & WS_CHILD) && w->parent != S().desktop) Send(w->parent, WM_CONTEXTMENU, wParam, lParam);
      return 0;
    case WM_KEYUP:
      // The applications key asks for the context menu from the keyboard: the position is -1,-1.
      if (wParam == static_cast<WPARAM>(VK_APPS)) Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
      return 0;
    case WM_SYSKEYDOWN:
      // Shift+F10 is the keyboard's context-menu request (F10 comes as a system key).
      if (wParam == static_cast<WPARAM>(VK_F10) && (GetKeyState(VK_SHIFT) & 0x8000))
        Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
      return 0;
    case WM_MOUSEWHEEL:
      // The parent's result is returned, so the sender learns what the window that handled the
      // wheel answered.
      if ((w->style & WS_CHILD) && w->parent != S().desktop) return Send(w->parent, msg, wParam, lParam);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hwnd);
      return 0;
    case WM_CANCELMODE:
      // Capture held by another window is left alone.
      if (S().capture == hwnd) ReleaseCapture();
      return 0;
    case WM_SYSCOMMAND:
      // The low four bits carry extra detail and are masked off. The menu click below sends
      // SC_MOUSEMENU | HTMENU, 0xF095, which matches SC_MOUSEMENU, 0xF090, here; the full wParam
      // still goes to the menu code.
      switch (wParam & 0xFFF0) {
        case SC_CLOSE: Send(hwnd, WM_CLOSE, 0, 0); break;
        case SC_MAXIMIZE: ShowWindow(hwnd, SW_MAXIMIZE); break;
        case SC_MINIMIZE: ShowWindow(hwnd, SW_MINIMIZE); break;
        case SC_RESTORE: ShowWindow(hwnd, SW_RESTORE); break;
        case SC_MOUSEMENU: case SC_KEYMENU: pl::menu::MenuBarSysCommand(hwnd, wParam, lParam); break;
        default: break;
      }
      return 0;
    case WM_NCLBUTTONDBLCLK:
      // Needs a maximise box, so double-clicking the caption of a fixed window does nothing.
      if (wParam == static_cast<WPARAM>(HTCAPTION) && (w->style & WS_MAXIMIZEBOX) && !(w->style & WS_CHILD))
        ShowWindow(hwnd, (w->style & WS_MAXIMIZE) ? SW_RESTORE : SW_MAXIMIZE);
      return 0;
    case WM_NCLBUTTONDOWN:
      if (wParam == static_cast<WPARAM>(HTMENU)) {
        // The bar's menu loop runs from the system command, as the platform does it.
        Send(hwnd, WM_SYSCOMMAND, SC_MOUSEMENU | HTMENU, lParam);
        return 0;
      }
      if (wParam == static_cast<WPARAM>(HTVSCROLL) || wParam == static_cast<WPARAM>(HTHSCROLL))
        pl::controls::ScrollBarMouse(hwnd, msg, static_cast<LRESULT>(wParam),
                                     POINT{GET_X_LPARAM(lParam), GET_Y_LPARAM(lParam)});
      return 0;
    case WM_NCLBUTTONUP: {
      // A click on a caption box: close, or maximise and minimise (restore when the window is
      // so already); a disabled box does nothing.
      CaptionButton boxes[3];
      const int count = CaptionButtons(*w, boxes);
      for (int i = 0; i < count; ++i) {
        // wParam is the hit code where the button was released, and it must name one of the boxes
        // on this window's caption.
        if (static_cast<WPARAM>(boxes[i].hit) != wParam || !boxes[i].enabled) continue;
        WPARAM command = SC_CLOSE;
        if (boxes[i].hit == HTMAXBUTTON) command = (w->style & WS_MAXIMIZE) ? SC_RESTORE : SC_MAXIMIZE;
        if (boxes[i].hit == HTMINBUTTON) command = (w->style & WS_MINIMIZE) ? SC_RESTORE : SC_MINIMIZE;
        Send(hwnd, WM_SYSCOMMAND, command, lParam);
        break;
      }
      return 0;
    }
    case WM_SYSCHAR: {
      // Alt with a character opens the top-level window's bar menu of that mnemonic.
      if (!(lParam & (LPARAM{1} << 29))) return 0;
      // The menu bar belongs to the top-level window, so a key pressed in a child control is sent
      // up to its root.
      Window* root = RootOf(w.get());
      if (root) Send(root->hwnd, WM_SYSCOMMAND, SC_KEYMENU, static_cast<LPARAM>(wParam));
      return 0;
    }
    case WM_SYSKEYUP:
      if (wParam == static_cast<WPARAM>(VK_APPS)) {
        Send(hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd), -1);
        return 0;
      }
      // F10 alone opens the menu bar; Shift+F10 asked for the context menu instead.
      if (wParam == VK_F10 && !(GetKeyState(VK_SHIFT) & 0x8000)) {
        Window* root = RootOf(w.get());
        if (root) Send(root->hwnd, WM_SYSCOMMAND, SC_KEYMENU, 0);
      }
      return 0;
    case WM_QUERYENDSESSION:
      return TRUE;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC: {
      auto dc = reinterpret_cast<HDC>(wParam);
      // Edit and list box controls get the window colour and the others the button face. The text
      // background and the returned brush use the same colour, so text doesn't stand out in a box
      // of another shade.
      bool window = msg == WM_CTLCOLOREDIT || msg == WM_CTLCOLORLISTBOX;
      if (dc) {
        SetTextColor(dc, GetSysColor(COLOR_WINDOWTEXT));
        SetBkColor(dc, GetSysColor(window ? COLOR_WINDOW : COLOR_BTNFACE));
      }
      return reinterpret_cast<LRESULT>(GetSysColorBrush(window ? COLOR_WINDOW : COLOR_BTNFACE));
    }
    case WM_GETMINMAXINFO:
    case WM_WINDOWPOSCHANGING:
    case WM_SHOWWINDOW:
    default:
      return 0;
  }
}
