// The dialog manager: building dialogs from templates, the dialog procedure's default handling,
// modal loops, keyboard navigation and the dialog-item helpers.
#include <algorithm>
#include <cwctype>
#include <cwchar>
#include <string>
#include <unordered_map>
#include <vector>

#include "dialog_internal.h"
#include "pl/controls.h"
#include "pl/kernel.h"
#include "pl/menu.h"
#include "pl/resource.h"
#include "pl/restemplate.h"
#include "../user/user_internal.h"

namespace pl::dialog {

namespace {

// One entry for each dialog made by CreateFromTemplate, added once its window exists and erased on
// WM_NCDESTROY. Adding other dialogs does not move an entry, so a DialogData pointer stays good
// until its own dialog is destroyed.
std::unordered_map<HWND, DialogData>& Dialogs() {
  static auto* m = new std::unordered_map<HWND, DialogData>();
  return *m;
}

// The modal dialogs now running, the innermost at the back. RunModal pushes and pops in pairs, so
// the order follows the nesting of the calls.
std::vector<HWND>& ModalStack() {
  static auto* v = new std::vector<HWND>();
  return *v;
}

// RunModal installs this while a modal dialog runs. It offers messages to the innermost dialog
// only; true means that IsDialogMessageW has dealt with the message, dispatching included, and it
// must not be dispatched again.
bool ModalFilter(MSG* msg) {
  auto& stack = ModalStack();
  if (stack.empty()) return false;
  HWND top = stack.back();
  if (!IsWindow(top)) return false;
  return IsDialogMessageW(top, msg) != FALSE;
}

// With a message the control can decide by the key at hand; with null it describes itself in
// general.
LRESULT DlgCode(HWND hwnd, const MSG* msg) {
  return SendMessageW(hwnd, WM_GETDLGCODE, msg ? msg->wParam : 0, reinterpret_cast<LPARAM>(msg));
}

bool IsPushButton(HWND hwnd) {
  return hwnd && (DlgCode(hwnd, nullptr) & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) != 0;
}

// A control takes part in navigation by its own style bits (the dialog may still be hidden).
bool Navigable(HWND hwnd) {
  DWORD style = static_cast<DWORD>(GetWindowLongW(hwnd, GWL_STYLE));
  return (style & WS_VISIBLE) && !(style & WS_DISABLED);
}

// The direct child of `dialog` that holds `hwnd` (or null).
HWND ChildOf(HWND dialog, HWND hwnd) {
  // Climbs from a nested window to the control that the dialog knows: from the edit field inside a
  // combo box to the combo box. For a window that is not a child GetParent gives the owner, so the
  // style test stops the climb from leaving the dialog.
  while (hwnd && GetParent(hwnd) != dialog) {
    if (!(GetWindowLongW(hwnd, GWL_STYLE) & WS_CHILD)) return nullptr;
    hwnd = GetParent(hwnd);
  }
  return hwnd;
}

// Direct children in z-order, which is also the order of tabbing. The list is a snapshot, so
// messages sent while walking it may restack the controls without upsetting the loop.
std::vector<HWND> Children(HWND dialog) {
  std::vector<HWND> out;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) out.push_back(h);
  return out;
}

// The push button that shows the default look follows the focus: a focused push button is the
// default; otherwise the button of DM_GETDEFID is.
void UpdateDefaultButton(HWND dialog, HWND focus) {
  HWND target = nullptr;
  if (IsPushButton(focus) && GetParent(focus) == dialog) {
    target = focus;
  } else {
    LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
    // DM_GETDEFID answers with the id in the low word and DC_HASDEFID in the high word. An id that
    // belongs to something other than a push button is dropped below, since it has no default look
    // to show.
    if (HIWORD(def) == DC_HASDEFID) target = GetDlgItem(dialog, LOWORD(def));
    if (target && !IsPushButton(target)) target = nullptr;
  }
  for (HWND h : Children(dialog)) {
    LRESULT code = DlgCode(h, nullptr);
    // The old default loses its look before the new one gets it, so two buttons do not show it at
    // once. Testing the code first avoids redrawing buttons that are already right.
    if (h != target && (code & DLGC_DEFPUSHBUTTON)) SendMessageW(h, BM_SETSTYLE, BS_PUSHBUTTON, TRUE);
  }
  if (target && (DlgCode(target, nullptr) & DLGC_UNDEFPUSHBUTTON))
    SendMessageW(target, BM_SETSTYLE, BS_DEFPUSHBUTTON, TRUE);
}

void SetFocusTo(HWND dialog, HWND hwnd) {
  if (!hwnd) return;
  // Controls that support selection, such as edits, have their whole text selected, so typing
  // replaces it.
  if (DlgCode(hwnd, nullptr) & DLGC_HASSETSEL) SendMessageW(hwnd, EM_SETSEL, 0, -1);
  SetFocus(hwnd);
  // Asks for the focus again because a focus handler may have passed it on to another control.
  UpdateDefaultButton(dialog, GetFocus());
}

// Returns null when the template names no font. Callers then use DEFAULT_GUI_FONT, which is a
// stock object and is not deleted.
HFONT MakeTemplateFont(const pl::DialogTemplate& t) {
  if (!t.hasFont) return nullptr;
  int dpi = static_cast<int>(GetDpiForSystem());
  // A negative height asks for the character height without internal leading. 8 points at 96 dpi
  // give 8 * 96 / 72, rounded to 11, so -11.
  int height = -MulDiv(t.pointSize ? t.pointSize : 8, dpi, 72);
  return CreateFontW(height, 0, 0, 0, t.weight ? t.weight : FW_NORMAL, t.italic, 0, 0, t.charset, 0, 0, 0, 0,
                     t.typeface.c_str());
}

// Measures the pixels behind dialog units: the average width of the 52 letters, rounded, and the
// height of the font. A null font means DEFAULT_GUI_FONT.
SIZE BaseUnits(HFONT font) {
  HDC dc = GetDC(nullptr);
  HGDIOBJ old = SelectObject(dc, font ? static_cast<HGDIOBJ>(font) : GetStockObject(DEFAULT_GUI_FONT));
  TEXTMETRICW tm{};
  GetTextMetricsW(dc, &tm);
  static const wchar_t kAlphabet[] = L"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
  SIZE sz{};
  GetTextExtentPoint32W(dc, kAlphabet, 52, &sz);
  // The font must be out of the device context before the caller may delete it.
  SelectObject(dc, old);
  ReleaseDC(nullptr, dc);
  // Dividing by 26 gives twice the average width; adding 1 before halving rounds it. An alphabet
  // 338 pixels wide gives 13, then 14 / 2 = 7.
  return SIZE{(sz.cx / 26 + 1) / 2, tm.tmHeight};
}

// For a named class the pointer refers into the template, so it is good only as long as the
// template lives. An unknown ordinal gives null, and the caller leaves that item out.
LPCWSTR ItemClass(const pl::TemplateName& n) {
  if (!n.isOrdinal) return n.text.c_str();
  switch (n.ordinal) {
    case pl::kDialogClassButton: return WC_BUTTONW;
    case pl::kDialogClassEdit: return WC_EDITW;
    case pl::kDialogClassStatic: return WC_STATICW;
    case pl::kDialogClassListBox: return WC_LISTBOXW;
    case pl::kDialogClassScrollBar: return WC_SCROLLBARW;
    case pl::kDialogClassComboBox: return WC_COMBOBOXW;
    default: return nullptr;
  }
}

// For these messages the dialog procedure's return value is itself the result, a brush for the
// WM_CTLCOLOR group for instance. For others it only says whether the message was handled, and the
// result is in DWLP_MSGRESULT.
bool SpecialResult(UINT msg) {
  switch (msg) {
    case WM_CTLCOLORMSGBOX: case WM_CTLCOLOREDIT: case WM_CTLCOLORLISTBOX: case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG: case WM_CTLCOLORSCROLLBAR: case WM_CTLCOLORSTATIC: case WM_INITDIALOG:
    case 0x0039 /* WM_COMPAREITEM */: case 0x002E /* WM_VKEYTOITEM */: case 0x002F /* WM_CHARTOITEM */:
    case 0x0037 /* WM_QUERYDRAGICON */:
      return true;
    default:
      return false;
  }
}

// Where a dialog of `size` (window size) goes: at (x, y) in the owner's client coordinates, or
// centred on the owner (or the work area) for DS_CENTER and DS_CENTERMOUSE, kept on the screen.
POINT Placement(const pl::DialogTemplate& t, HWND owner, SIZE size, SIZE units, bool child) {
  // Template units are quarters of the base width and eighths of the base height. With base units
  // of 6 by 13 the position (10, 16) becomes (15, 26) pixels.
  POINT p{MulDiv(t.x, units.cx, 4), MulDiv(t.y, units.cy, 8)};
  // A child's position is relative to its parent's client area, so the screen limits below do not
  // apply.
  if (child) return p;
  RECT work{};
  SystemParametersInfoW(SPI_GETWORKAREA, 0, &work, 0);
  if (t.style & DS_CENTERMOUSE) {
    POINT c{};
    GetCursorPos(&c);
    p = POINT{c.x - size.cx / 2, c.y - size.cy / 2};
  } else if (t.style & DS_CENTER) {
    RECT r = work;
    // A hidden or minimized owner has no useful place on the screen, so the work area takes its
    // part.
    if (owner && IsWindowVisible(owner) && !IsIconic(owner)) GetWindowRect(owner, &r);
    p = POINT{r.left + (r.right - r.left - size.cx) / 2, r.top + (r.bottom - r.top - size.cy) / 2};
  } else if (owner && !(t.style & DS_ABSALIGN)) {
    // With DS_ABSALIGN the template's position is already in screen coordinates and is left alone.
    ClientToScreen(owner, &p);
  }
  // The right and bottom limits come first and the left and top last, so a dialog too large for
  // the screen keeps its upper left corner in view. With a work area from 0 to 1024 and a width of
  // 1200, x becomes -176 and then 0.
  if (p.x + size.cx > work.right) p.x = work.right - size.cx;
  if (p.y + size.cy > work.bottom) p.y = work.bottom - size.cy;
  p.x = std::max(p.x, work.left);
  p.y = std::max(p.y, work.top);
  return p;
}

// Builds the window hidden, registers it, creates the controls, sends WM_INITDIALOG, sets the
// focus and shows it last. Code called on the way may destroy the dialog, so IsWindow is tested
// after those steps and null returned if it is gone.
HWND CreateFromTemplate(HINSTANCE instance, const pl::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init,
                        bool modal) {
  bool child = (t.style & WS_CHILD) != 0;
  HFONT font = MakeTemplateFont(t);
  SIZE units = BaseUnits(font);
  RECT rc{0, 0, MulDiv(t.cx, units.cx, 4), MulDiv(t.cy, units.cy, 8)};
  // Kept hidden until the controls exist and WM_INITDIALOG has filled them; the template's wish is
  // carried out at the end.
  DWORD style = t.style & ~WS_VISIBLE;
  DWORD exStyle = t.exStyle;
  if (t.style & DS_MODALFRAME) exStyle |= WS_EX_DLGMODALFRAME;
  // A dialog meant to sit inside another one loses its caption and lets navigation reach its
  // controls.
  if (t.style & DS_CONTROL) {
    style &= ~(WS_CAPTION | WS_SYSMENU);
    exStyle |= WS_EX_CONTROLPARENT;
  }
  HMENU menu = nullptr;
  // In CreateWindowExW the menu argument is the control id for a child window, so a child dialog
  // gets no menu.
  if ((!t.menu.text.empty() || t.menu.isOrdinal) && !child) menu = LoadTemplateMenu(instance, t.menu);
  // The template gives the size of the client area. The frame, the caption and a menu bar are
  // added here, so the menu has to be loaded first.
  AdjustWindowRectEx(&rc, style, menu != nullptr, exStyle);
  SIZE size{rc.right - rc.left, rc.bottom - rc.top};
  HWND owner = parent;
  // A child window cannot own a top-level one, so the owner is the nearest ancestor that is not a
  // child.
  if (owner && !child) {
    while (owner && (GetWindowLongW(owner, GWL_STYLE) & WS_CHILD)) owner = GetParent(owner);
  }
  POINT at = Placement(t, owner, size, units, child);

  LPCWSTR cls = WC_DIALOG;
  if (t.windowClass.isOrdinal) cls = MAKEINTRESOURCEW(t.windowClass.ordinal);
  else if (!t.windowClass.text.empty()) cls = t.windowClass.text.c_str();

  DialogData data;
  data.proc = proc;
  data.font = font;
  data.ownFont = font != nullptr;
  data.modal = modal;
  data.caption = t.title;
  data.units = units;
  // Stands until a control created below turns out to be a default push button.
  data.defId = IDOK;
  // No owner is kept for a child dialog, so RunModal and EndDialog leave the parent's enabled
  // state alone.
  data.owner = child ? nullptr : owner;

  // Messages sent during this call find no entry in Dialogs and no dialog procedure yet, so
  // DefDlgProcW must cope with a null DialogData.
  HWND dlg = CreateWindowExW(exStyle, cls, t.title.c_str(), style, at.x, at.y, size.cx, size.cy, child ? parent : owner,
                             child ? nullptr : menu, instance, nullptr);
  // Font and menu still belong to this function here. Once the window exists, the menu goes with
  // the window and the font with the entry in Dialogs.
  if (!dlg) {
    if (font) DeleteObject(font);
    FreeTemplateMenu(menu);
    return nullptr;
  }
  // Registered before the dialog procedure is attached, so the first message that the procedure
  // gets already finds the entry.
  Dialogs()[dlg] = data;
  // The slot for the dialog procedure lies in the window's extra bytes, so it is written only when
  // DefDlgProcW is the procedure of the class or of this window.
  if (GetClassLongPtrW(dlg, GCLP_WNDPROC) == reinterpret_cast<ULONG_PTR>(&DefDlgProcW) ||
      GetWindowLongPtrW(dlg, GWLP_WNDPROC) == reinterpret_cast<LONG_PTR>(&DefDlgProcW))
    SetWindowLongPtrW(dlg, DWLP_DLGPROC, reinterpret_cast<LONG_PTR>(proc));

  HFONT itemFont = font ? font : static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (font) SendMessageW(dlg, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);

  HWND firstDefault = nullptr;
  // The controls are created in the template's order, which gives the order for Tab and for the
  // arrow keys.
  for (const auto& item : t.items) {
    LPCWSTR itemCls = ItemClass(item.windowClass);
    if (!itemCls) continue;
    LPCWSTR title = item.title.isOrdinal ? MAKEINTRESOURCEW(item.title.ordinal) : item.title.text.c_str();
    int x = MulDiv(item.x, units.cx, 4), y = MulDiv(item.y, units.cy, 8);
    int cx = MulDiv(item.cx, units.cx, 4), cy = MulDiv(item.cy, units.cy, 8);
    LPVOID create = item.creationData.empty() ? nullptr : const_cast<BYTE*>(item.creationData.data());
    // For a child window the menu argument carries the control id.
    HWND ctl = CreateWindowExW(item.exStyle | WS_EX_NOPARENTNOTIFY, itemCls, title, item.style | WS_CHILD, x, y, cx,
                               cy, dlg, reinterpret_cast<HMENU>(static_cast<uintptr_t>(item.id)), instance, create);
    if (!ctl) {
      // One control that fails takes the whole dialog with it, unless DS_NOFAILCREATE allows gaps.
      // Destroying the window also frees the font, through WM_NCDESTROY.
      if (!(t.style & DS_NOFAILCREATE)) {
        DestroyWindow(dlg);
        return nullptr;
      }
      continue;
    }
    SendMessageW(ctl, WM_SETFONT, reinterpret_cast<WPARAM>(itemFont), FALSE);
    if (!firstDefault && (DlgCode(ctl, nullptr) & DLGC_DEFPUSHBUTTON)) firstDefault = ctl;
  }
  // Tested before the map is indexed below, since indexing would add a new entry for a window that
  // is gone.
  if (!IsWindow(dlg)) return nullptr;
  if (firstDefault) Dialogs()[dlg].defId = GetDlgCtrlID(firstDefault);

  HWND first = GetNextDlgTabItem(dlg, nullptr, FALSE);
  LRESULT setFocus = SendMessageW(dlg, WM_INITDIALOG, reinterpret_cast<WPARAM>(first), init);
  if (!IsWindow(dlg)) return nullptr;
  // A zero answer to WM_INITDIALOG means that the procedure has placed the focus itself. An
  // embedded dialog that is not to be visible does not take the focus from its surroundings.
  if (setFocus && (!(t.style & DS_CONTROL) || (t.style & WS_VISIBLE))) {
    // Looked up afresh, because WM_INITDIALOG may have hidden, disabled or added controls.
    HWND f = GetNextDlgTabItem(dlg, nullptr, FALSE);
    if (f) SetFocusTo(dlg, f);
  }
  if ((t.style & WS_VISIBLE) && IsWindow(dlg) && !(GetWindowLongW(dlg, GWL_STYLE) & WS_VISIBLE)) {
    ShowWindow(dlg, SW_SHOWNORMAL);
  }
  return IsWindow(dlg) ? dlg : nullptr;
}

bool ReadTemplate(LPCDLGTEMPLATEW tmpl, size_t size, pl::DialogTemplate& out) {
  std::string error;
  if (!tmpl || !pl::ParseDialogTemplate(tmpl, size, out, &error)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  return true;
}

// A template's bytes reach as far as its own counts say; resources give their size.
constexpr size_t kUnknownTemplateSize = 0x100000;

// When the resource is not found, the error set by FindResourceW stands; a resource that cannot be
// parsed gets an error of its own.
bool LoadTemplate(HINSTANCE instance, LPCWSTR name, pl::DialogTemplate& out) {
  HRSRC r = FindResourceW(instance, name, RT_DIALOG);
  if (!r) return false;
  HGLOBAL g = LoadResource(instance, r);
  const void* p = LockResource(g);
  DWORD size = SizeofResource(instance, r);
  std::string error;
  if (!p || !pl::ParseDialogTemplate(p, size, out, &error)) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return false;
  }
  return true;
}

// Disables the owner, runs the dialog and undoes everything in reverse. The order at the end
// matters: the result is read and the owner enabled while the dialog still exists, and only then
// is the dialog destroyed.
INT_PTR RunModal(HWND dlg) {
  auto& stack = ModalStack();
  HWND owner = Dialogs().count(dlg) ? Dialogs()[dlg].owner : nullptr;
  bool disabledOwner = false;
  // An owner that was already disabled, by an outer dialog for instance, is not touched and so is
  // not enabled too early either.
  if (owner && IsWindowEnabled(owner)) {
    EnableWindow(owner, FALSE);
    disabledOwner = true;
  }
  // Kept in the entry so that EndDialog can enable the owner before the dialog disappears.
  if (Dialogs().count(dlg)) Dialogs()[dlg].disabledOwner = disabledOwner;
  // A dialog that called EndDialog during WM_INITDIALOG is not shown at all.
  if (!(GetWindowLongW(dlg, GWL_STYLE) & WS_VISIBLE) && !Dialogs()[dlg].ended) ShowWindow(dlg, SW_SHOWNORMAL);
  stack.push_back(dlg);
  pl::user::g_modalFilter = &ModalFilter;
  RunScriptedModal(dlg);
  stack.pop_back();
  // While an outer modal dialog is still running the filter stays and serves that one again.
  if (stack.empty()) pl::user::g_modalFilter = nullptr;
  INT_PTR result = -1;
  auto it = Dialogs().find(dlg);
  if (it != Dialogs().end()) {
    // Must be read before DestroyWindow, because WM_NCDESTROY erases the entry.
    result = it->second.ended ? it->second.result : -1;
    // Were the owner still disabled when the dialog is destroyed, the system would activate some
    // other window. After EndDialog has done this the flag is false and the step is skipped.
    if (it->second.disabledOwner && owner && IsWindow(owner)) EnableWindow(owner, TRUE);
  }
  if (IsWindow(dlg)) DestroyWindow(dlg);
  if (owner && IsWindow(owner) && IsWindowVisible(owner) && IsWindowEnabled(owner)) SetActiveWindow(owner);
  return result;
}

}  // namespace

// Null for a window that is not a dialog of this manager or is already destroyed. Call it again
// after sending messages, as they may have erased the entry.
DialogData* Find(HWND dialog) {
  auto it = Dialogs().find(dialog);
  return it == Dialogs().end() ? nullptr : &it->second;
}

void RegisterSystemClasses() {
  WNDCLASSEXW wc{};
  wc.cbSize = sizeof wc;
  wc.style = CS_DBLCLKS | CS_SAVEBITS;
  wc.lpfnWndProc = DefDlgProcW;
  // Room for the DWLP_ slots that DefDlgProcW reads and writes; without it the dialog procedure
  // could not be stored.
  wc.cbWndExtra = DLGWINDOWEXTRA;
  wc.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  wc.lpszClassName = L"#32770";
  // The name #32770 is the text form of an integer atom, and 0x8002 is the same number in
  // hexadecimal.
  pl::user::AddSystemClass(wc, 0x8002);
}

HWND Create(HINSTANCE instance, const pl::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init, bool modal) {
  return CreateFromTemplate(instance, t, parent, proc, init, modal);
}

// Returns -1 when the dialog cannot be created, the same value that RunModal gives for one that
// went away without EndDialog.
INT_PTR Modal(HINSTANCE instance, const pl::DialogTemplate& t, HWND parent, DLGPROC proc, LPARAM init) {
  HWND dlg = CreateFromTemplate(instance, t, parent, proc, init, true);
  if (!dlg) return -1;
  return RunModal(dlg);
}

}  // namespace pl::dialog

using namespace pl::dialog;

HWND CreateDialogIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM init) {
  pl::DialogTemplate t;
  if (!ReadTemplate(tmpl, kUnknownTemplateSize, t)) return nullptr;
  return CreateFromTemplate(instance, t, parent, proc, init, false);
}

HWND CreateDialogParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init) {
  pl::DialogTemplate t;
  if (!LoadTemplate(instance, name, t)) return nullptr;
  return CreateFromTemplate(instance, t, parent, proc, init, false);
}

INT_PTR DialogBoxIndirectParamW(HINSTANCE instance, LPCDLGTEMPLATEW tmpl, HWND parent, DLGPROC proc, LPARAM init) {
  pl::DialogTemplate t;
  if (!ReadTemplate(tmpl, kUnknownTemplateSize, t)) return -1;
  return Modal(instance, t, parent, proc, init);
}

INT_PTR DialogBoxParamW(HINSTANCE instance, LPCWSTR name, HWND parent, DLGPROC proc, LPARAM init) {
  pl::DialogTemplate t;
  if (!LoadTemplate(instance, name, t)) return -1;
  return Modal(instance, t, parent, proc, init);
}

// Only marks the dialog as ended; the window must outlive this call, which is usually made from
// its own dialog procedure. The modal loop notices the mark and RunModal destroys the window. A
// modeless dialog keeps its window, and its creator has to destroy it.
BOOL EndDialog(HWND dialog, INT_PTR result) {
  DialogData* d = Find(dialog);
  if (!d) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  d->ended = true;
  d->result = result;
  if (d->modal) {
    // Enabled before the dialog is hidden, so that activation can pass to the owner. Clearing the
    // flag keeps RunModal from enabling it a second time.
    if (d->disabledOwner && d->owner && IsWindow(d->owner)) {
      EnableWindow(d->owner, TRUE);
      d->disabledOwner = false;
    }
    ShowWindow(dialog, SW_HIDE);
  }
  return TRUE;
}

// The dialog procedure sees each message first, and the default handling below runs only for what
// it does not handle.
LRESULT DefDlgProcW(HWND dialog, UINT msg, WPARAM wParam, LPARAM lParam) {
  DialogData* d = Find(dialog);
  DLGPROC proc = reinterpret_cast<DLGPROC>(GetWindowLongPtrW(dialog, DWLP_DLGPROC));
  if (proc) {
    // Cleared so that a result left by an earlier message is not returned for this one.
    SetWindowLongPtrW(dialog, DWLP_MSGRESULT, 0);
    INT_PTR handled = proc(dialog, msg, wParam, lParam);
    // The procedure may have destroyed the window, and its slots can then no longer be read.
    if (!IsWindow(dialog)) return handled;
    if (handled || SpecialResult(msg)) {
      if (SpecialResult(msg)) return handled;
      return GetWindowLongPtrW(dialog, DWLP_MSGRESULT);
    }
    // Looked up again, as the procedure may have changed or erased the entry.
    d = Find(dialog);
  }
  switch (msg) {
    case WM_INITDIALOG:
      // Reached only without a dialog procedure, since the procedure's own answer is returned
      // above even when it is zero. TRUE lets the creation code set the first focus.
      return TRUE;
    case WM_ERASEBKGND: {
      HDC dc = reinterpret_cast<HDC>(wParam);
      // Sent to the dialog itself so that its procedure can supply the background brush.
      HBRUSH br = reinterpret_cast<HBRUSH>(SendMessageW(dialog, WM_CTLCOLORDLG, wParam, reinterpret_cast<LPARAM>(dialog)));
      if (!br) br = GetSysColorBrush(COLOR_3DFACE);
      RECT rc;
      GetClientRect(dialog, &rc);
      FillRect(dc, &rc, br);
      return TRUE;
    }
    case WM_GETFONT:
      return d ? reinterpret_cast<LRESULT>(d->font) : 0;
    case WM_SETFONT:
      if (d) {
        // A font made from the template is deleted when another replaces it. CreateFromTemplate
        // sends the very same handle, which must leave the ownership as it is. A font set from
        // outside belongs to its sender.
        if (d->ownFont && d->font && reinterpret_cast<HFONT>(wParam) != d->font) {
          DeleteObject(d->font);
          d->ownFont = false;
        }
        d->font = reinterpret_cast<HFONT>(wParam);
      }
      return 0;
    case DM_GETDEFID:
      if (d && d->defId) return MAKELONG(static_cast<WORD>(d->defId), DC_HASDEFID);
      return 0;
    case DM_SETDEFID:
      if (d) {
        d->defId = static_cast<int>(wParam);
        UpdateDefaultButton(dialog, GetFocus());
      }
      return TRUE;
    case DM_REPOSITION:
      return 0;
    case WM_NEXTDLGCTL: {
      HWND target;
      // The low word of lParam chooses the meaning of wParam: a window handle if it is set,
      // otherwise the direction, with nonzero for backwards.
      if (LOWORD(lParam)) target = reinterpret_cast<HWND>(wParam);
      else target = GetNextDlgTabItem(dialog, GetFocus(), wParam != 0);
      SetFocusTo(dialog, target);
      return 0;
    }
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) {
        HWND f = GetFocus();
        // Remembered so that the user returns to the same control when the dialog becomes active
        // again.
        if (d && f && IsChild(dialog, f)) d->savedFocus = f;
      } else if (d) {
        HWND f = d->savedFocus;
        // The saved control may have been destroyed, moved elsewhere, hidden or disabled in the
        // meantime; the first tab stop then takes its place.
        if (!f || !IsWindow(f) || !IsChild(dialog, f) || !Navigable(f)) f = GetNextDlgTabItem(dialog, nullptr, FALSE);
        if (f) SetFocusTo(dialog, f);
        else SetFocus(dialog);
      }
      return 0;
    case WM_SETFOCUS: {
      // The dialog does not keep the focus for itself but hands it to the control that had it
      // last, or to the first tab stop.
      HWND f = d ? d->savedFocus : nullptr;
      if (!f || !IsWindow(f) || !IsChild(dialog, f) || !Navigable(f)) f = GetNextDlgTabItem(dialog, nullptr, FALSE);
      if (f) SetFocusTo(dialog, f);
      return 0;
    }
    case WM_CLOSE: {
      // Closing is turned into the Cancel command and does not destroy the window. A disabled
      // Cancel button blocks it; with no such button the command is posted all the same, with a
      // null handle.
      HWND cancel = GetDlgItem(dialog, IDCANCEL);
      if (!cancel || IsWindowEnabled(cancel))
        PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
      return 0;
    }
    case WM_NCDESTROY: {
      // The last message a window gets. It frees the font if it is still owned and erases the
      // entry, so DialogData pointers to this dialog are dead from here on.
      auto it = Dialogs().find(dialog);
      if (it != Dialogs().end()) {
        if (it->second.ownFont && it->second.font) DeleteObject(it->second.font);
        Dialogs().erase(it);
      }
      return DefWindowProcW(dialog, msg, wParam, lParam);
    }
    case WM_SHOWWINDOW:
      // Saved while the dialog is being hidden, when the focus is still on one of its controls.
      if (!wParam && d) {
        HWND f = GetFocus();
        if (f && IsChild(dialog, f)) d->savedFocus = f;
      }
      return DefWindowProcW(dialog, msg, wParam, lParam);
    default:
      return DefWindowProcW(dialog, msg, wParam, lParam);
  }
}

namespace {

// The mnemonic of a control's text: the letter after a single '&', lower case; 0 for none.
wchar_t MnemonicOf(HWND hwnd) {
  wchar_t buf[256];
  const int n = GetWindowTextW(hwnd, buf, 256);
  for (int i = 0; i + 1 < n; ++i) {
    if (buf[i] != L'&') continue;
    // A doubled mark is a literal '&' and is stepped over as a pair: "Save && E&xit" gives 'x'.
    // The loop bound makes a mark at the very end count for nothing.
    if (buf[i + 1] == L'&') {
      ++i;
      continue;
    }
    return static_cast<wchar_t>(std::towlower(static_cast<wint_t>(buf[i + 1])));
  }
  return 0;
}

// A key's mnemonic: the first control whose text has it. A push button is pressed, a check box
// or radio button focused and clicked; a label or group box gives the focus to the next control
// that takes it. False when no control has the mnemonic.
bool RunMnemonic(HWND dialog, wchar_t ch) {
  ch = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(ch)));
  // Besides spaces and control characters this turns away 0, which MnemonicOf returns for a text
  // without a mnemonic and which would otherwise match such a control.
  if (ch <= L' ') return false;
  for (HWND h : Children(dialog)) {
    if (!Navigable(h)) continue;
    const DWORD style = static_cast<DWORD>(GetWindowLongW(h, GWL_STYLE));
    const LRESULT code = DlgCode(h, nullptr);
    const bool label = (code & DLGC_STATIC) != 0;
    // With SS_NOPREFIX the label shows '&' as it is, so the letter after it is no mnemonic.
    if (label && (style & SS_NOPREFIX)) continue;
    if (MnemonicOf(h) != ch) continue;
    const bool group = (code & DLGC_BUTTON) && (style & BS_TYPEMASK) == BS_GROUPBOX;
    if (label || group) {
      // The search starts behind the label, although the label itself is no tab stop.
      HWND next = GetNextDlgTabItem(dialog, h, FALSE);
      if (next) SetFocusTo(dialog, next);
      return true;
    }
    if (code & (DLGC_DEFPUSHBUTTON | DLGC_UNDEFPUSHBUTTON)) {
      SendMessageW(h, BM_CLICK, 0, 0);
      return true;
    }
    SetFocusTo(dialog, h);
    if (code & (DLGC_BUTTON | DLGC_RADIOBUTTON)) SendMessageW(h, BM_CLICK, 0, 0);
    return true;
  }
  return false;
}

}  // namespace

// TRUE means the message is finished, whether it served navigation or was dispatched at the end,
// so the caller must not dispatch it again. FALSE means that it does not belong to this dialog.
BOOL IsDialogMessageW(HWND dialog, LPMSG msg) {
  if (!dialog || !msg || !IsWindow(dialog)) return FALSE;
  if (msg->hwnd != dialog && !IsChild(dialog, msg->hwnd)) return FALSE;
  HWND target = msg->hwnd;
  switch (msg->message) {
    case WM_KEYDOWN: {
      LRESULT code = DlgCode(target, msg);
      // Leaving the switch sends the key on to the control through the dispatch at the end; the
      // other breaks for the DLGC_WANT codes do the same.
      if (code & DLGC_WANTMESSAGE) break;
      bool shift = (GetKeyState(VK_SHIFT) & 0x8000) != 0;
      switch (static_cast<int>(msg->wParam)) {
        case VK_TAB:
          if (code & DLGC_WANTTAB) break;
          SendMessageW(dialog, WM_NEXTDLGCTL, shift ? 1 : 0, 0);
          return TRUE;
        case VK_LEFT: case VK_RIGHT: case VK_UP: case VK_DOWN: {
          if (code & DLGC_WANTARROWS) break;
          bool back = msg->wParam == VK_LEFT || msg->wParam == VK_UP;
          HWND next = GetNextDlgGroupItem(dialog, GetFocus(), back);
          // Moves only within the group. An automatic radio button is clicked as well, so the
          // choice follows the focus.
          if (next && next != GetFocus()) {
            SetFocusTo(dialog, next);
            LRESULT ncode = DlgCode(next, nullptr);
            if ((ncode & DLGC_RADIOBUTTON) &&
                (GetWindowLongW(next, GWL_STYLE) & BS_TYPEMASK) == BS_AUTORADIOBUTTON)
              SendMessageW(next, BM_CLICK, 0, 0);
          }
          return TRUE;
        }
        case VK_ESCAPE: {
          HWND cancel = GetDlgItem(dialog, IDCANCEL);
          // A disabled Cancel button swallows Escape. Without a Cancel button the command is still
          // sent, so the dialog procedure can handle IDCANCEL by itself.
          if (cancel && !IsWindowEnabled(cancel)) return TRUE;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDCANCEL, BN_CLICKED), reinterpret_cast<LPARAM>(cancel));
          return TRUE;
        }
        case VK_RETURN: {
          HWND focus = GetFocus();
          // A control that wants all keys, such as a multiline edit that accepts returns, gets
          // Enter itself.
          if (focus && IsChild(dialog, focus) && (DlgCode(focus, msg) & (DLGC_WANTALLKEYS))) break;
          HWND button = nullptr;
          int id = 0;
          // A focused button with the default look wins. Otherwise the id from DM_GETDEFID is
          // used, and IDOK if there is none.
          if (focus && IsChild(dialog, focus) && (DlgCode(focus, nullptr) & DLGC_DEFPUSHBUTTON)) {
            button = focus;
            id = GetDlgCtrlID(focus);
          } else {
            LRESULT def = SendMessageW(dialog, DM_GETDEFID, 0, 0);
            id = HIWORD(def) == DC_HASDEFID ? LOWORD(def) : IDOK;
            button = GetDlgItem(dialog, id);
          }
          if (button && !IsWindowEnabled(button)) return TRUE;
          SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(button));
          return TRUE;
        }
        default:
          break;
      }
      break;
    }
    case WM_CHAR: {
      LRESULT code = DlgCode(target, msg);
      if (code & (DLGC_WANTCHARS | DLGC_WANTMESSAGE)) break;
      // Characters of keys that serve navigation are dropped here, so that they do not reach a
      // control that has not asked for them; 27 is Escape.
      if (msg->wParam == L'\t' && !(code & DLGC_WANTTAB)) return TRUE;
      if ((msg->wParam == L'\r' || msg->wParam == 27) && !(code & DLGC_WANTALLKEYS)) return TRUE;
      // A control that takes no characters lets a letter act as a mnemonic.
      if (RunMnemonic(dialog, static_cast<wchar_t>(msg->wParam))) return TRUE;
      break;
    }
    case WM_SYSCHAR:
      // Alt and a letter: the control with that mnemonic.
      if (RunMnemonic(dialog, static_cast<wchar_t>(msg->wParam))) return TRUE;
      break;
    default:
      break;
  }
  TranslateMessage(msg);
  DispatchMessageW(msg);
  return TRUE;
}

HWND GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> kids = Children(dialog);
  if (kids.empty()) return nullptr;
  // The focus may lie deep inside a control, so the search starts from the direct child that holds
  // it.
  HWND start = control ? ChildOf(dialog, control) : nullptr;
  int n = static_cast<int>(kids.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (kids[i] == start) at = i;
  // With no starting control the position is set so that the first step lands on the first child
  // going forward, or on the last going back.
  if (at < 0) at = previous ? 0 : n - 1;
  for (int step = 1; step <= n; ++step) {
    // Adding n * 2 keeps the dividend from going negative. With n = 4 and at = 1, going back
    // visits 0, 3, 2 and finally 1, so the starting control itself is tried last.
    int i = previous ? (at - step + n * 2) % n : (at + step) % n;
    HWND h = kids[i];
    if ((GetWindowLongW(h, GWL_STYLE) & WS_TABSTOP) && Navigable(h)) return h;
  }
  // With no tab stop to be found the caller gets back what it passed in, which may be null.
  return control;
}

HWND GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous) {
  std::vector<HWND> kids = Children(dialog);
  HWND start = control ? ChildOf(dialog, control) : nullptr;
  int n = static_cast<int>(kids.size());
  int at = -1;
  for (int i = 0; i < n; ++i)
    if (kids[i] == start) at = i;
  if (at < 0) return n ? kids[0] : nullptr;
  auto isGroup = [&](int i) { return (GetWindowLongW(kids[i], GWL_STYLE) & WS_GROUP) != 0; };
  // A group starts at a child with WS_GROUP and ends before the next such child. With marks at 1
  // and 4 and the start at 3, first is 1, last is 4 and size is 3, so going forward wraps to 1 and
  // going back gives 2.
  int first = at;
  while (first > 0 && !isGroup(first)) --first;
  int last = at + 1;
  while (last < n && !isGroup(last)) ++last;  // one past the group
  int size = last - first;
  // Stops short of size, so the starting control is not tried again. Tab stops play no part here,
  // only whether the control is visible and enabled.
  for (int step = 1; step < size; ++step) {
    int off = at - first;
    int i = first + (previous ? (off - step + size * 2) % size : (off + step) % size);
    if (Navigable(kids[i])) return kids[i];
  }
  return control;
}

BOOL MapDialogRect(HWND dialog, LPRECT rect) {
  DialogData* d = Find(dialog);
  if (!d || !rect) {
    SetLastError(ERROR_INVALID_WINDOW_HANDLE);
    return FALSE;
  }
  // The base units were measured when the dialog was created, and a later WM_SETFONT does not
  // change them. With units of 6 by 13 a right edge of 50 becomes 75 and a bottom edge of 8
  // becomes 13.
  rect->left = MulDiv(rect->left, d->units.cx, 4);
  rect->right = MulDiv(rect->right, d->units.cx, 4);
  rect->top = MulDiv(rect->top, d->units.cy, 8);
  rect->bottom = MulDiv(rect->bottom, d->units.cy, 8);
  return TRUE;
}

// Describes DEFAULT_GUI_FONT, with the width in the low word and the height in the high word. A
// dialog with a font of its own needs MapDialogRect instead.
LONG GetDialogBaseUnits() {
  SIZE u = BaseUnits(nullptr);
  return MAKELONG(static_cast<WORD>(u.cx), static_cast<WORD>(u.cy));
}

LRESULT SendDlgItemMessageW(HWND dialog, int id, UINT msg, WPARAM wParam, LPARAM lParam) {
  HWND h = GetDlgItem(dialog, id);
  return h ? SendMessageW(h, msg, wParam, lParam) : 0;
}

BOOL SetDlgItemTextW(HWND dialog, int id, LPCWSTR text) {
  HWND h = GetDlgItem(dialog, id);
  return h ? SetWindowTextW(h, text) : FALSE;
}

UINT GetDlgItemTextW(HWND dialog, int id, LPWSTR buffer, int maxCount) {
  HWND h = GetDlgItem(dialog, id);
  if (!h) {
    // Terminated even on failure, so the caller can read the buffer as an empty text.
    if (buffer && maxCount > 0) buffer[0] = 0;
    return 0;
  }
  return static_cast<UINT>(GetWindowTextW(h, buffer, maxCount));
}

BOOL SetDlgItemInt(HWND dialog, int id, UINT value, BOOL isSigned) {
  // The same bits give different texts: 0xFFFFFFFF is "-1" when signed and "4294967295" when not.
  std::wstring t = isSigned ? std::to_wstring(static_cast<int>(value)) : std::to_wstring(value);
  return SetDlgItemTextW(dialog, id, t.c_str());
}

UINT GetDlgItemInt(HWND dialog, int id, BOOL* translated, BOOL isSigned) {
  // Set to FALSE first, so that each early return reports failure. A caller needs the flag to tell
  // a field that holds 0 from one that cannot be read.
  if (translated) *translated = FALSE;
  HWND h = GetDlgItem(dialog, id);
  if (!h) return 0;
  int len = GetWindowTextLengthW(h);
  std::wstring text(static_cast<size_t>(len) + 1, L'\0');
  GetWindowTextW(h, text.data(), len + 1);
  text.resize(static_cast<size_t>(len));
  size_t i = 0;
  while (i < text.size() && text[i] == L' ') ++i;
  bool neg = false;
  // A sign is accepted only for signed reading; otherwise it stops the digit loop at once and the
  // text is refused. Signed " -12 " gives -12, and "12a" is refused for the letter left over.
  if (isSigned && i < text.size() && (text[i] == L'-' || text[i] == L'+')) neg = text[i++] == L'-';
  if (i >= text.size()) return 0;
  unsigned long long v = 0;
  for (; i < text.size() && text[i] >= L'0' && text[i] <= L'9'; ++i) {
    v = v * 10 + static_cast<unsigned>(text[i] - L'0');
    // Tested after each digit, so v is at most 32 bits wide before the next multiplication and
    // cannot overflow its 64 bits, however long the text is.
    if (v > 0xFFFFFFFFull) return 0;
  }
  while (i < text.size() && text[i] == L' ') ++i;
  if (i != text.size()) return 0;
  if (isSigned) {
    long long s = neg ? -static_cast<long long>(v) : static_cast<long long>(v);
    // -2147483648 still fits while 2147483648 does not, which is why the sign is applied in 64
    // bits before the test.
    if (s < INT32_MIN || s > INT32_MAX) return 0;
    if (translated) *translated = TRUE;
    return static_cast<UINT>(static_cast<int>(s));
  }
  if (translated) *translated = TRUE;
  return static_cast<UINT>(v);
}

BOOL CheckDlgButton(HWND dialog, int id, UINT check) {
  HWND h = GetDlgItem(dialog, id);
  if (!h) return FALSE;
  // BM_SETCHECK sends the dialog no click notification, unlike a click by the user.
  SendMessageW(h, BM_SETCHECK, check, 0);
  return TRUE;
}

UINT IsDlgButtonChecked(HWND dialog, int id) {
  HWND h = GetDlgItem(dialog, id);
  return h ? static_cast<UINT>(SendMessageW(h, BM_GETCHECK, 0, 0)) : 0;
}

// Checks one button and clears the others whose ids lie from first to last, both included. A check
// outside that range clears them all. The result tells whether there was a control in the range.
BOOL CheckRadioButton(HWND dialog, int first, int last, int check) {
  bool any = false;
  for (HWND h = GetWindow(dialog, GW_CHILD); h; h = GetWindow(h, GW_HWNDNEXT)) {
    int id = GetDlgCtrlID(h);
    if (id < first || id > last) continue;
    SendMessageW(h, BM_SETCHECK, id == check ? BST_CHECKED : BST_UNCHECKED, 0);
    any = true;
  }
  return any ? TRUE : FALSE;
}
