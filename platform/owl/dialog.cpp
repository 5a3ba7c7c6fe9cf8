// TDialog and TDialogRes.
#include "owl/dialog.h"

#include <cstring>

#include "pl/resource.h"

namespace owl {

namespace {

// Hands the dialog object from Execute or Create to StdDlgProc, which the system calls before the
// creation call has returned a handle. It is per thread because those callbacks run on the
// creating thread.
thread_local TDialog* t_creatingDialog = nullptr;

// The length of an extended dialog template in bytes, walking its variable fields; 0 when it is
// not one. Reading stops at `limit`.
size_t TemplateLength(const BYTE* p, size_t limit) {
  size_t at = 0;
  auto word = [&](size_t off) -> int {
    // The result is wider than a word so that -1 can mean past the limit without clashing with 0
    // to 0xFFFF.
    if (off + 2 > limit) return -1;
    return p[off] | (p[off + 1] << 8);
  };
  auto skipField = [&](size_t& off) -> bool {  // a name-or-ordinal field
    int w = word(off);
    if (w < 0) return false;
    // The first word picks the form: 0 is an empty field of 2 bytes, 0xFFFF introduces an ordinal
    // and takes 4 bytes in all, and anything else starts a null-terminated string. "OK" takes 6
    // bytes with its terminator.
    if (w == 0) { off += 2; return true; }
    if (w == 0xFFFF) { off += 4; return off <= limit; }
    while (true) {
      int c = word(off);
      if (c < 0) return false;
      off += 2;
      if (c == 0) return true;
    }
  };
  auto align4 = [](size_t off) { return (off + 3) & ~static_cast<size_t>(3); };
  // An extended template starts with version 1 and signature 0xFFFF. A classic template starts
  // with its style and is rejected here.
  if (word(0) != 1 || word(2) != 0xFFFF) return 0;
  if (26 > limit) return 0;
  int count = word(16);
  DWORD style = static_cast<DWORD>(p[12] | (p[13] << 8) | (p[14] << 16) | (static_cast<DWORD>(p[15]) << 24));
  // The fixed header is 26 bytes: the style is at 12, the control count at 16, and four position
  // and size words follow.
  at = 26;
  if (!skipField(at) || !skipField(at)) return 0;  // menu, class
  if (!skipField(at)) return 0;                    // title
  // The font block is present only if the style asks for it. Skipping it wrongly would shift every
  // control after it.
  if (style & (DS_SETFONT | DS_FIXEDSYS)) {
    at += 6;  // points, weight, italic, charset
    if (!skipField(at)) return 0;
  }
  for (int i = 0; i < count; ++i) {
    // Control entries start on 4-byte boundaries, so one following a field that ends at 30 begins
    // at 32.
    at = align4(at);
    at += 24;  // help id, ex style, style, x, y, cx, cy, id
    if (at > limit) return 0;
    if (!skipField(at) || !skipField(at)) return 0;  // class, title
    int extra = word(at);
    if (extra < 0) return 0;
    // The count word gives the bytes of creation data after it. A button starting at 32, with an
    // ordinal class, the title "OK" and no extra data, ends at 32 + 24 + 4 + 6 + 2 = 68.
    at += 2 + static_cast<size_t>(extra);
    if (at > limit) return 0;
  }
  return at;
}

}  // namespace

TDialogRes::TDialogRes(HINSTANCE instance, TResId id, LANGID language) {
  // A language of 0 leaves the choice to the system's usual search; otherwise only that language
  // is asked for.
  HRSRC r = language ? ::FindResourceExW(instance, RT_DIALOG, id, language) : ::FindResourceW(instance, id, RT_DIALOG);
  if (!r) return;
  // The locked memory belongs to the module, so the destructor has nothing to free, and Template
  // is valid only while the module stays loaded.
  Template = static_cast<DLGTEMPLATE*>(::LockResource(::LoadResource(instance, r)));
  Size = ::SizeofResource(instance, r);
}

TDialogRes::~TDialogRes() = default;

DEFINE_RESPONSE_TABLE1(TDialog, TWindow)
  EV_COMMAND(IDOK, CmOk),
  EV_COMMAND(IDCANCEL, CmCancel),
END_RESPONSE_TABLE;

TDialog::TDialog() = default;

TDialog::TDialog(TWindow* parent, TResId resId, TModule* module) { InitDialog(parent, resId, module); }

TDialog::TDialog(TWindow* parent, const DLGTEMPLATE& dlgTemplate, TAutoDelete, TModule* module) {
  InitDialog(parent, TResId(), module);
  const BYTE* p = reinterpret_cast<const BYTE*>(&dlgTemplate);
  size_t n = TemplateLength(p, 0x100000);
  // The bytes are copied, so the caller's template need not outlive this constructor. A filled
  // TemplateCopy makes Execute and Create use it instead of ResId.
  if (n) TemplateCopy.assign(p, p + n);
}

void TDialog::InitDialog(TWindow* parent, TResId resId, TModule* module) {
  Init(parent, nullptr, module);
  DisableAutoCreate();
  Attr.Style = WS_POPUP;
  ResId = resId;
}

TDialog::~TDialog() {
  // The handle may already be dead, hence the IsWindow test. Messages sent during this call reach
  // TDialog's overrides, since any derived part is already destroyed.
  if (GetHandle() && ::IsWindow(GetHandle())) ::DestroyWindow(GetHandle());
}

LPCWSTR TDialog::GetWindowClassName() { return L"#32770"; }

INT_PTR CALLBACK TDialog::StdDlgProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  // FALSE tells the system's dialog window procedure to carry on with its default handling.
  if (::owl::GetWindowPtr(hwnd)) return FALSE;  // bound: the object saw the message first
  TDialog* d = t_creatingDialog;
  if (!d) return FALSE;
  // Cleared before the object runs any code, so a dialog created while this message is handled
  // cannot bind to this object by mistake.
  t_creatingDialog = nullptr;
  d->AttachWindow(hwnd);
  // This message reached the dialog procedure before the object was bound: let the object
  // have it now (WM_INITDIALOG answers through the procedure's result).
  TResult r = d->ReceiveMessage(hwnd, msg, wParam, lParam);
  return msg == WM_INITDIALOG ? r : TRUE;
}

int TDialog::Execute() {
  // Set before the call because handlers run inside it, and Destroy checks Modal to choose how to
  // close.
  Modal = true;
  HWND parent = GetParentO() ? GetParentO()->GetHandle() : nullptr;
  HINSTANCE inst = GetModule() ? GetModule()->GetHandle() : nullptr;
  // The outer value is put back afterwards, so nested creation works and nothing stale remains if
  // the system failed before calling StdDlgProc.
  TDialog* outer = t_creatingDialog;
  t_creatingDialog = this;
  // Returns only when the dialog ends, with the value given to EndDialog. Pressing OK yields IDOK
  // through CmOk, CloseWindow and Destroy. A failed creation gives -1 here, whereas Create throws.
  INT_PTR r = TemplateCopy.empty()
                  ? ::DialogBoxParamW(inst, ResId, parent, &StdDlgProc, reinterpret_cast<LPARAM>(this))
                  : ::DialogBoxIndirectParamW(inst, reinterpret_cast<const DLGTEMPLATE*>(TemplateCopy.data()), parent,
                                              &StdDlgProc, reinterpret_cast<LPARAM>(this));
  t_creatingDialog = outer;
  Modal = false;
  return static_cast<int>(r);
}

bool TDialog::Create() {
  // A second call on an open dialog does nothing and succeeds.
  if (GetHandle()) return true;
  Modal = false;
  HWND parent = GetParentO() ? GetParentO()->GetHandle() : nullptr;
  HINSTANCE inst = GetModule() ? GetModule()->GetHandle() : nullptr;
  TDialog* outer = t_creatingDialog;
  t_creatingDialog = this;
  HWND h = TemplateCopy.empty()
               ? ::CreateDialogParamW(inst, ResId, parent, &StdDlgProc, reinterpret_cast<LPARAM>(this))
               : ::CreateDialogIndirectParamW(inst, reinterpret_cast<const DLGTEMPLATE*>(TemplateCopy.data()), parent,
                                              &StdDlgProc, reinterpret_cast<LPARAM>(this));
  t_creatingDialog = outer;
  if (!h) throw TXWindow(this, L"Dialog creation failed");
  SetFlag(wfFullyCreated);
  return true;
}

TResult TDialog::WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  // The result becomes the answer to WM_INITDIALOG; TRUE lets the system choose the first focus.
  if (msg == WM_INITDIALOG) return EvInitDialog(reinterpret_cast<HWND>(p1)) ? TRUE : FALSE;
  if (msg == WM_CLOSE) return DefaultProcessing();  // the dialog manager turns it into IDCANCEL
  // A nonzero p2 means the message came from a control. Menu and accelerator commands have p2 of 0
  // and go to the base class.
  if (msg == WM_COMMAND && p2 && HIWORD(p1) == BN_CLICKED) {
    // A button's click is a command when neither the button nor a child-notify entry takes it.
    HWND ctl = reinterpret_cast<HWND>(p2);
    uint id = LOWORD(p1);
    if (TWindow* child = GetWindowPtr(ctl); child && child != this) {
      TEventInfo at(TEntryKind::NotifyAtChild, BN_CLICKED);
      // The button object has the first say, then the dialog's child-notify entry for the id, then
      // its command entry. A plain OK button with neither of the first two falls through to CmOk.
      if (child->Find(at)) return child->Dispatch(at, BN_CLICKED, 0);
    }
    TEventInfo notify(TEntryKind::ChildNotify, BN_CLICKED, id);
    if (Find(notify)) return Dispatch(notify, BN_CLICKED, 0);
    TEventInfo command(TEntryKind::Command, WM_COMMAND, id);
    if (Find(command)) return Dispatch(command, id, 0);
    return DefaultProcessing();
  }
  return TWindow::WindowProc(msg, p1, p2);
}

bool TDialog::EvInitDialog(HWND) {
  // Setup runs here because by WM_INITDIALOG the system has created the template's controls.
  SetupWindow();
  return true;
}

void TDialog::SetupWindow() {
  TWindow::SetupWindow();
  TransferData(tdSetData);
}

void TDialog::TransferData(TTransferDirection direction) {
  if (!TransferBuffer) return;
  auto* p = static_cast<BYTE*>(TransferBuffer);
  // The buffer is packed in child order, each control moving p on by what its Transfer returns. If
  // the first two take 4 and 8 bytes, the second starts at offset 4 and a third at 12. Children
  // without the flag take no space, so changing child order or flags changes the layout.
  for (TWindow* c = GetFirstChild(); c; c = c->Next()) {
    if (!c->IsFlagSet(wfTransfer)) continue;
    if (auto* ctl = dynamic_cast<TControl*>(c)) p += ctl->Transfer(p, direction);
  }
}

void TDialog::CmOk() { CloseWindow(IDOK); }
// Cancel skips both the CanClose check and the transfer, so the buffer keeps its earlier contents.
void TDialog::CmCancel() { Destroy(IDCANCEL); }

void TDialog::CloseWindow(int retVal) {
  if (!CanClose()) return;
  // The data must be read while the controls still have windows, and only after CanClose has
  // accepted it.
  TransferData(tdGetData);
  Destroy(retVal);
}

void TDialog::Destroy(int retVal) {
  if (!GetHandle()) return;
  // EndDialog only marks the modal loop to finish. The system then destroys the window and Execute
  // gets retVal.
  if (Modal) {
    ::EndDialog(GetHandle(), retVal);
    return;
  }
  TWindow::Destroy(retVal);
}

bool TDialog::PreProcessMsg(MSG& msg) {
  // A modal dialog has the system's own loop, which already handles dialog keys.
  if (!GetHandle() || Modal) return false;
  // Gives a modeless dialog its Tab, Enter and Escape handling. TApplication::ProcessAppMsg gets
  // here by climbing from the focused control. A true result means the message was already
  // processed and must not be dispatched again.
  return ::IsDialogMessageW(GetHandle(), &msg) != FALSE;
}

}  // namespace owl
