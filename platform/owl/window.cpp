// TWindow: binding HWNDs to objects, creation and destruction, message routing and the default
// handlers.
#include "owl/window.h"

#include <algorithm>
#include <mutex>
#include <unordered_map>

#include "pl/automation.h"
#include "pl/controls.h"
#include "pl/gdi.h"

namespace owl {

namespace {

// Maps each bound HWND to its object. Bind adds entries, Unbind removes them and GetWindowPtr
// looks them up, which is how a window procedure that receives only a handle finds its TWindow.
struct Registry {
  // Held only during a single map operation and never while a handler runs. The mutex is not
  // recursive, so a handler that looked up a window under it would deadlock.
  std::mutex lock;
  std::unordered_map<HWND, TWindow*> windows;
};
Registry& Reg() {
  // Created at first use and never deleted, so windows of static objects can still unbind while
  // the program shuts down.
  static auto* r = new Registry();
  return *r;
}

// The object whose Create is inside CreateWindowExW on this thread. The window's first messages
// arrive before that call returns a handle, so InitWndProc takes the object from here. It is per
// thread because those messages come on the creating thread.
thread_local TWindow* t_creating = nullptr;

LRESULT StdWndProc(HWND hwnd, UINT msg, WPARAM p1, LPARAM p2) {
  TWindow* w = GetWindowPtr(hwnd);
  // A message that arrives after Unbind, or for a handle without an object, still gets the
  // system's default handling.
  if (!w) return ::DefWindowProcW(hwnd, msg, p1, p2);
  return w->ReceiveMessage(hwnd, msg, p1, p2);
}

}  // namespace

// Lets the window procedures reach the private binding.
struct TWindowAccess {
  static void Bind(TWindow& w, HWND h) { w.Bind(h); }
  static void SetDefaultProc(TWindow& w, WNDPROC p) { w.DefaultProc = p; }
};

namespace {

// The class procedure of framework window classes: binds a window being created by Create to
// its object at its first message, then subclasses it with StdWndProc.
LRESULT InitWndProc(HWND hwnd, UINT msg, WPARAM p1, LPARAM p2) {
  TWindow* w = t_creating;
  // Nothing waits to be bound, or the waiting object already has its window. The message is then
  // for some other window, which is served by its own object if it has one.
  if (!w || w->GetHandle()) {
    if (TWindow* bound = GetWindowPtr(hwnd)) return bound->ReceiveMessage(hwnd, msg, p1, p2);
    return ::DefWindowProcW(hwnd, msg, p1, p2);
  }
  // Cleared before any handler runs; otherwise another window of a framework class made inside a
  // handler could be taken for this object's window.
  t_creating = nullptr;
  // Binding comes before ReceiveMessage, so even the handler of the first message finds Handle set
  // and can use default processing.
  TWindowAccess::Bind(*w, hwnd);
  // The replaced class procedure is InitWndProc itself, which must not serve as the default, so
  // unhandled messages go to the system's procedure.
  TWindowAccess::SetDefaultProc(*w, ::DefWindowProcW);
  ::SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc));
  // The message that caused the binding is delivered too, or the object would miss it.
  return w->ReceiveMessage(hwnd, msg, p1, p2);
}

// The application's message pre-processing, for loops run by the automation API.
bool PreDispatch(MSG* msg) {
  // Messages posted to the thread have no window and are left alone.
  if (!msg || !msg->hwnd) return false;
  // With an application object its answer is final, and the walk below is not made.
  if (TApplication* app = GetApplicationObject()) return app->ProcessAppMsg(*msg);
  // Climbs from the target through its parents and stops after the first window that is not a
  // child. For an edit control in a dialog it asks the edit, then the dialog, and never the
  // dialog's owner. Windows without an object are passed over.
  for (HWND h = msg->hwnd; h; h = (::GetWindowLongPtrW(h, GWL_STYLE) & WS_CHILD) ? ::GetParent(h) : nullptr)
    if (TWindow* w = GetWindowPtr(h))
      if (w->PreProcessMsg(*msg)) return true;
  return false;
}

// The constructor of the one static instance installs the hook during static initialisation, so no
// call from elsewhere is needed.
struct InstallPreDispatch {
  InstallPreDispatch() { pl::automation::SetPreDispatchHook(&PreDispatch); }
} g_installPreDispatch;

}  // namespace

// The application argument is ignored. Null means that the handle is null or has no object bound
// to it, which is normal for windows made outside the framework.
TWindow* GetWindowPtr(HWND hWnd, const TApplication*) {
  if (!hWnd) return nullptr;
  Registry& r = Reg();
  std::lock_guard<std::mutex> l(r.lock);
  auto it = r.windows.find(hWnd);
  return it == r.windows.end() ? nullptr : it->second;
}

// The messages that TWindow itself handles through Find and Dispatch. Handlers without an entry,
// such as EvMouseMove, are not reached through this table. WM_COMMAND, WM_NOTIFY and
// WM_COMMAND_ENABLE need no entry because WindowProc routes them before the lookup.
DEFINE_RESPONSE_TABLE(TWindow)
  EV_WM_CREATE,
  EV_WM_DESTROY,
  EV_WM_NCDESTROY,
  EV_WM_CLOSE,
  EV_WM_PAINT,
  EV_WM_ERASEBKGND,
  EV_WM_SIZE,
  EV_WM_MOVE,
  EV_WM_SETCURSOR,
  EV_WM_KILLFOCUS,
  EV_WM_HSCROLL,
  EV_WM_VSCROLL,
  EV_WM_SYSCOLORCHANGE,
  EV_WM_CHILDINVALID,
END_RESPONSE_TABLE;

TWindow::TWindow(TWindow* parent, LPCWSTR title, TModule* module) { Init(parent, title, module); }

// Sets only the style. Parent, title and module are filled in when Init is called.
TWindow::TWindow() { Attr.Style = WS_CHILD | WS_VISIBLE; }

void TWindow::AttachWindow(HWND h) {
  // The object is registered before the procedure is replaced, so StdWndProc finds it from its
  // first message on.
  Bind(h);
  WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc)));
  // If StdWndProc was already installed it must not become DefaultProc: an unhandled message would
  // go from it to ReceiveMessage, to DefWindowProc and back to it without end.
  DefaultProc = (old && old != &StdWndProc) ? old : ::DefWindowProcW;
}

// Makes an alias of a window created elsewhere. Its attributes are read from the live window.
// wfAlias then keeps SetupWindow, CleanupWindow and Paint from running for it, and makes the
// destructor let go of the window instead of destroying it.
TWindow::TWindow(HWND handle, TModule* module) {
  Module = module ? module : GetApplicationObject();
  SetFlag(wfAlias | wfFullyCreated);
  Bind(handle);
  wchar_t buf[512];
  int n = ::GetWindowTextW(handle, buf, 512);
  Title.assign(buf, static_cast<size_t>(std::max(n, 0)));
  Attr.Style = static_cast<uint32>(::GetWindowLongPtrW(handle, GWL_STYLE));
  Attr.ExStyle = static_cast<uint32>(::GetWindowLongPtrW(handle, GWL_EXSTYLE));
  Attr.Id = static_cast<int>(::GetWindowLongPtrW(handle, GWLP_ID));
  RECT r;
  ::GetWindowRect(handle, &r);
  HWND parentH = (Attr.Style & WS_CHILD) ? ::GetParent(handle) : nullptr;
  // GetWindowRect gives screen coordinates, but a child's position is relative to its parent's
  // client area. With the window at 110,220 and the client origin at 100,200, X and Y become 10
  // and 20. Width and height do not change.
  if (parentH) ::MapWindowPoints(nullptr, parentH, reinterpret_cast<POINT*>(&r), 2);
  Attr.X = r.left;
  Attr.Y = r.top;
  Attr.W = r.right - r.left;
  Attr.H = r.bottom - r.top;
  // Parent stays null when the parent window has no object. The alias is not entered in the
  // parent's Children, so the parent's destructor does not delete it.
  Parent = parentH ? GetWindowPtr(parentH) : nullptr;
  WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc)));
  DefaultProc = (old && old != &StdWndProc) ? old : ::DefWindowProcW;
}

void TWindow::Init(TWindow* parent, LPCWSTR title, TModule* module) {
  Title = title ? title : L"";
  Attr.Style = WS_CHILD | WS_VISIBLE;
  Parent = parent;
  // The module is the one given, else the parent's, else the application object.
  Module = module ? module : (parent ? parent->GetModule() : GetApplicationObject());
  if (parent) {
    // Joining the parent hands it ownership: its destructor deletes this object. The auto-create
    // flag makes the parent's CreateChildren build this window as well.
    parent->AddChild(this);
    EnableAutoCreate();
  }
}

// Lets go of the window first, then the children, then the parent's list. Derived parts are
// already gone, so virtual calls made from here on reach TWindow's own versions.
TWindow::~TWindow() {
  if (Handle) {
    if (IsFlagSet(wfAlias)) {
      // The old procedure is put back only while StdWndProc is still on top. If something else has
      // subclassed the window since, restoring would cut that code out of the chain.
      if (reinterpret_cast<WNDPROC>(::GetWindowLongPtrW(Handle, GWLP_WNDPROC)) == &StdWndProc)
        ::SetWindowLongPtrW(Handle, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(DefaultProc));
      Unbind();
    } else {
      Destroy();
    }
  }
  if (IsFlagSet(wfAlias)) {
    // An alias does not delete its children. Clearing their Parent keeps their destructors from
    // calling RemoveChild on a dead object.
    for (TWindow* c : Children) c->Parent = nullptr;
  } else {
    // One child at a time from the live list: a child's destructor may delete a sibling (a
    // window that owns controls in its parent), which then leaves the list and is not deleted
    // twice.
    while (!Children.empty()) {
      TWindow* c = Children.front();
      delete c;
      // A child normally leaves the list through its destructor's RemoveChild. One whose Parent is
      // not this window does not, and without this line the loop would delete it again.
      if (!Children.empty() && Children.front() == c) Children.erase(Children.begin());
    }
  }
  Children.clear();
  if (Parent) Parent->RemoveChild(this);
  // An object that dies while it waits for its first message must not be bound by InitWndProc
  // afterwards.
  if (t_creating == this) t_creating = nullptr;
}

void TWindow::Bind(HWND handle) {
  Handle = handle;
  if (!handle) return;
  Registry& r = Reg();
  std::lock_guard<std::mutex> l(r.lock);
  // The latest binding of a handle wins; an earlier object then no longer receives its messages.
  r.windows[handle] = this;
}

void TWindow::Unbind() {
  if (Handle) {
    Registry& r = Reg();
    std::lock_guard<std::mutex> l(r.lock);
    auto it = r.windows.find(Handle);
    // Erases only its own entry. If another object has since been bound to the same handle, that
    // binding must survive.
    if (it != r.windows.end() && it->second == this) r.windows.erase(it);
  }
  Handle = nullptr;
}

void TWindow::AddChild(TWindow* child) {
  // Adding a child twice has no effect, so Next and Previous find each child at a single place in
  // the list.
  if (child && std::find(Children.begin(), Children.end(), child) == Children.end()) Children.push_back(child);
}

void TWindow::RemoveChild(TWindow* child) { Children.erase(std::remove(Children.begin(), Children.end(), child), Children.end()); }

void TWindow::SetParent(TWindow* newParent) {
  if (newParent == Parent) return;
  if (Parent) Parent->RemoveChild(this);
  Parent = newParent;
  if (Parent) Parent->AddChild(this);
  // The lists are updated even without a window, and Create later uses the new Parent. A null
  // parent handle moves an existing window to the desktop; its style bits are left as they are.
  if (Handle) ::SetParent(Handle, Parent ? Parent->GetHandle() : nullptr);
}

TApplication* TWindow::GetApplication() const {
  // The module may itself be the application; if not, the global application object is used.
  if (auto* app = dynamic_cast<TApplication*>(Module)) return app;
  return GetApplicationObject();
}

TWindow* TWindow::GetWindowPtr(HWND hWnd) const { return ::owl::GetWindowPtr(hWnd); }

// Sibling order is the order in which children joined the parent, not the Z order on screen.
TWindow* TWindow::Next() const {
  if (!Parent) return nullptr;
  auto& v = Parent->Children;
  auto it = std::find(v.begin(), v.end(), this);
  return (it == v.end() || it + 1 == v.end()) ? nullptr : *(it + 1);
}

TWindow* TWindow::Previous() const {
  if (!Parent) return nullptr;
  auto& v = Parent->Children;
  auto it = std::find(v.begin(), v.end(), this);
  return (it == v.end() || it == v.begin()) ? nullptr : *(it - 1);
}

// Looks at direct children only. The stored id also finds children without a window, and the live
// id finds controls whose number differs from Attr.Id.
TWindow* TWindow::ChildWithId(int id) const {
  for (TWindow* c : Children)
    if (c->Attr.Id == id || (c->Handle && ::GetDlgCtrlID(c->Handle) == id)) return c;
  return nullptr;
}

bool TWindow::CreateChildren() {
  // Works on a copy, because creating a child may add or remove children and invalidate the
  // iteration.
  std::vector<TWindow*> kids = Children;
  // Children that already have a window or lack the auto-create flag are skipped. The first
  // refusal stops the loop, leaving later children without windows.
  for (TWindow* c : kids)
    if (c->IsFlagSet(wfAutoCreate) && !c->GetHandle() && !c->Create()) return false;
  return true;
}

// ---- Life cycle -------------------------------------------------------------------------------------

LPCWSTR TWindow::GetWindowClassName() { return L"OWL_Window"; }

void TWindow::GetWindowClass(WNDCLASSEXW& wc) {
  wc = WNDCLASSEXW{};
  wc.cbSize = sizeof(WNDCLASSEXW);
  wc.style = CS_DBLCLKS;
  // Register recognises framework classes by this procedure, and Create relies on it to bind the
  // object. An override that changes it makes the class count as predefined.
  wc.lpfnWndProc = &InitWndProc;
  wc.hInstance = Module ? Module->GetHandle() : nullptr;
  wc.hCursor = ::LoadCursorW(nullptr, IDC_ARROW);
  // Windows takes a system colour number plus one in place of a brush handle.
  wc.hbrBackground = reinterpret_cast<HBRUSH>(static_cast<uintptr_t>(COLOR_WINDOW + 1));
  wc.lpszClassName = GetWindowClassName();
}

bool TWindow::Register() {
  LPCWSTR name = GetWindowClassName();
  HINSTANCE inst = Module ? Module->GetHandle() : nullptr;
  WNDCLASSEXW existing{};
  if (::GetClassInfoExW(inst, name, &existing)) {
    // The class exists but belongs to other code, such as a system control. The flag makes EvPaint
    // leave the drawing to that class's procedure.
    if (existing.lpfnWndProc != &InitWndProc) SetFlag(wfPredefinedClass);
    return true;
  }
  WNDCLASSEXW wc;
  GetWindowClass(wc);
  return ::RegisterClassExW(&wc) != 0;
}

// Ends with the window bound and SetupWindow run, by one of three ways: attaching to a dialog
// control, binding in InitWndProc during creation, or subclassing a foreign class afterwards.
// Failures to find, register or create throw TXWindow. A second call does nothing.
bool TWindow::Create() {
  if (Handle) return true;
  if (IsFlagSet(wfFromResource)) {
    // A control of a dialog template: bind the dialog's window of that id and subclass it.
    HWND h = ::GetDlgItem(Parent ? Parent->GetHandle() : nullptr, Attr.Id);
    if (!h) throw TXWindow(this, L"No control with id " + std::to_wstring(Attr.Id) + L" in the dialog");
    AttachWindow(h);
    // The dialog template decided the control's styles, so Attr is filled from the window rather
    // than applied to it.
    Attr.Style = static_cast<uint32>(::GetWindowLongPtrW(h, GWL_STYLE));
    Attr.ExStyle = static_cast<uint32>(::GetWindowLongPtrW(h, GWL_EXSTYLE));
    SetFlag(wfPredefinedClass);
    // The control existed before it was attached, so no WM_CREATE will come to trigger
    // SetupWindow.
    SetupWindow();
    SetFlag(wfFullyCreated);
    return true;
  }
  if (!Register()) throw TXWindow(this, L"Window class registration failed: " + tstring(GetWindowClassName()));
  HWND parentH = Parent ? Parent->GetHandle() : nullptr;
  // For a child window this parameter carries the control id; for other windows it would be a menu
  // handle, and none is given.
  HMENU menu = (Attr.Style & WS_CHILD) ? reinterpret_cast<HMENU>(static_cast<intptr_t>(Attr.Id)) : nullptr;
  TWindow* outer = t_creating;
  t_creating = this;
  HWND h = ::CreateWindowExW(Attr.ExStyle, GetWindowClassName(), Title.c_str(), Attr.Style, Attr.X, Attr.Y, Attr.W,
                             Attr.H, parentH, menu, Module ? Module->GetHandle() : nullptr, Attr.Param);
  // InitWndProc clears the pointer when it binds. A class with another procedure never goes
  // through it, so the pointer is still set and the previous one is put back.
  if (t_creating == this) t_creating = outer;
  if (!h) throw TXWindow(this, L"Window creation failed: " + tstring(GetWindowClassName()));
  // For a framework class InitWndProc has set Handle by now, and EvCreate has already run
  // SetupWindow. Only a foreign class gets here; its WM_CREATE passed before subclassing, so setup
  // is called directly.
  if (!Handle) {
    // A window of a class not made by the framework: subclass it now.
    Bind(h);
    WNDPROC old = reinterpret_cast<WNDPROC>(::SetWindowLongPtrW(h, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&StdWndProc)));
    DefaultProc = old ? old : ::DefWindowProcW;
    SetFlag(wfPredefinedClass);
    SetupWindow();
    SetFlag(wfFullyCreated);
  }
  return true;
}

// The argument is ignored. DestroyWindow sends WM_DESTROY and WM_NCDESTROY before it returns, and
// ReceiveMessage answers them with CleanupWindow and Unbind. It must be called on the thread that
// created the window.
void TWindow::Destroy(int) {
  if (!Handle) return;
  if (::IsWindow(Handle)) ::DestroyWindow(Handle);
  if (Handle) Unbind();
}

// Asks the whole tree of children that have windows and stops at the first refusal. The copy
// allows a child to change the list while it answers, for instance by showing a message.
bool TWindow::CanClose() {
  std::vector<TWindow*> kids = Children;
  for (TWindow* c : kids)
    if (c->GetHandle() && !c->CanClose()) return false;
  return true;
}

void TWindow::CloseWindow(int retVal) {
  if (CanClose()) Destroy(retVal);
}

// False means not consumed, so PreDispatch goes on to the next parent.
bool TWindow::PreProcessMsg(MSG&) { return false; }
bool TWindow::IdleAction(long) { return false; }

// An override that does not call this version leaves the auto-create children without windows.
void TWindow::SetupWindow() { CreateChildren(); }
void TWindow::CleanupWindow() {}

// ---- Message routing ---------------------------------------------------------------------------------

TResult TWindow::ReceiveMessage(HWND hwnd, TMsgId msg, TParam1 p1, TParam2 p2) {
  // Handlers may send messages to their own window and so re-enter this method. Restoring the
  // outer event afterwards lets a later DefaultProcessing call in the outer handler use the right
  // message.
  TCurrentEvent saved = CurrentEvent;
  CurrentEvent = TCurrentEvent{msg, p1, p2};
  // Runs before the WM_DESTROY handlers, while the window and its children still exist. An alias
  // did not set the window up, so it does not clean up either.
  if (msg == WM_DESTROY && !IsFlagSet(wfAlias)) CleanupWindow();
  if (msg == WM_WINDOWPOSCHANGED && p2) {
    // Keep the attributes in step with the window (W and H are the window's outer size).
    const auto& wp = *reinterpret_cast<const WINDOWPOS*>(p2);
    // Updated before dispatch, so handlers already see the new values. With SWP_NOMOVE or
    // SWP_NOSIZE the matching fields of the structure are not meaningful and are skipped.
    if (!(wp.flags & SWP_NOMOVE)) {
      Attr.X = wp.x;
      Attr.Y = wp.y;
    }
    if (!(wp.flags & SWP_NOSIZE)) {
      Attr.W = wp.cx;
      Attr.H = wp.cy;
    }
  }
  TResult result = WindowProc(msg, p1, p2);
  if (msg == WM_NCDESTROY) {
    // A handler may have unbound the object or bound another one to the handle, so the final steps
    // run only while this binding stands.
    if (GetWindowPtr(hwnd) == this) {
      // Must come before the delete: with Handle null, the destructor does not try to destroy the
      // window a second time.
      Unbind();
      ClearFlag(wfFullyCreated);
      if (IsFlagSet(wfDeleteOnClose)) delete this;
    }
    // Returns without restoring CurrentEvent, because the object may just have been deleted. Only
    // the local result may be used from here on.
    return result;
  }
  CurrentEvent = saved;
  return result;
}

// Commands, notifications and command enabling are routed first, then the response table is
// searched, then owner-draw messages are forwarded. What remains goes to the window's previous
// procedure.
TResult TWindow::WindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  // The low word of p1 is the id and the high word the notification code: 0x01000065 gives id 101
  // and code 256. p2 is the control's handle, or null for menus and accelerators.
  if (msg == WM_COMMAND) return EvCommand(LOWORD(p1), reinterpret_cast<HWND>(p2), HIWORD(p1));
  if (msg == WM_NOTIFY && p2) {
    auto* n = reinterpret_cast<TNotify*>(p2);
    return EvNotify(static_cast<uint>(n->idFrom), *n);
  }
  if (msg == WM_COMMAND_ENABLE && p2) {
    EvCommandEnable(*reinterpret_cast<TCommandEnabler*>(p2));
    return 0;
  }
  TEventInfo info(TEntryKind::Message, msg);
  if (Find(info)) return Dispatch(info, p1, p2);
  if ((msg == WM_DRAWITEM || msg == WM_MEASUREITEM) && p2) return ForwardOwnerDraw(msg, p1, p2);
  return DefaultProcessing();
}

// An owner-drawn control's item messages come to its parent; unless the parent handles them
// itself, they go on to the control's framework object. A control object that has no handler
// for them leaves them to the parent's default processing (never back to the control's own
// procedure, which would hand them to the parent again).
TResult TWindow::ForwardOwnerDraw(TMsgId msg, TParam1 p1, TParam2 p2) {
  // The item's window is named by the message (a combo box's drop-down list names the list);
  // without an object of its own, the parent's control of that id takes the message.
  HWND item = nullptr;
  UINT id = 0;
  if (msg == WM_DRAWITEM) {
    const auto& dis = *reinterpret_cast<const DRAWITEMSTRUCT*>(p2);
    // Menu items have no control behind them, so no child could take the message.
    if (dis.CtlType == ODT_MENU) return DefaultProcessing();
    item = dis.hwndItem;
    id = dis.CtlID;
  } else {
    // This structure carries no window handle, so the control can be found only by its id.
    const auto& mis = *reinterpret_cast<const MEASUREITEMSTRUCT*>(p2);
    if (mis.CtlType == ODT_MENU) return DefaultProcessing();
    id = mis.CtlID;
  }
  TWindow* child = item && item != Handle ? GetWindowPtr(item) : nullptr;
  if (!child && Handle) {
    HWND byId = ::GetDlgItem(Handle, static_cast<int>(id));
    if (byId && byId != Handle) child = GetWindowPtr(byId);
  }
  if (child && child != this) {
    TEventInfo at(TEntryKind::Message, msg);
    // HandleMessage is used instead of Dispatch so that the child's CurrentEvent holds this
    // message while its handler runs.
    if (child->Find(at)) return child->HandleMessage(msg, p1, p2);
  }
  return DefaultProcessing();
}

TResult TWindow::DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2) {
  if (!Handle) return 0;
  // Windows may return a replaced procedure as a special handle rather than a plain address, so it
  // has to be called through CallWindowProcW.
  return ::CallWindowProcW(DefaultProc ? DefaultProc : ::DefWindowProcW, Handle, msg, p1, p2);
}

// Passes on the message as it arrived. Changing a handler's decoded arguments has no effect on it,
// but changes made in a structure that the message points to are seen.
TResult TWindow::DefaultProcessing() { return DefWindowProc(CurrentEvent.Message, CurrentEvent.Param1, CurrentEvent.Param2); }

// Delivers a message to this object without going through the window procedure. CurrentEvent is
// set for the call, but the bookkeeping of ReceiveMessage for position and destruction does not
// run.
TResult TWindow::HandleMessage(TMsgId msg, TParam1 p1, TParam2 p2) {
  TCurrentEvent saved = CurrentEvent;
  CurrentEvent = TCurrentEvent{msg, p1, p2};
  TResult r = WindowProc(msg, p1, p2);
  CurrentEvent = saved;
  return r;
}

TResult TWindow::SendMessage(TMsgId msg, TParam1 p1, TParam2 p2) const { return ::SendMessageW(Handle, msg, p1, p2); }
bool TWindow::PostMessage(TMsgId msg, TParam1 p1, TParam2 p2) const {
  return ::PostMessageW(Handle, msg, p1, p2) != FALSE;
}

// A message from a control is offered first to the control's own object, then to this window's
// entries for that id and code. Command entries are not tried for it; they serve menus and
// accelerators, which arrive without a control handle.
TResult TWindow::EvCommand(uint id, HWND hWndCtl, uint notifyCode) {
  if (hWndCtl) {
    // Excluding this window itself keeps it from being treated as its own child.
    if (TWindow* child = GetWindowPtr(hWndCtl); child && child != this) {
      TEventInfo at(TEntryKind::NotifyAtChild, notifyCode);
      if (child->Find(at)) return child->Dispatch(at, notifyCode, 0);
    }
    TEventInfo info(TEntryKind::ChildNotify, notifyCode, id);
    if (Find(info)) return Dispatch(info, notifyCode, 0);
    return DefaultProcessing();
  }
  TEventInfo info(TEntryKind::Command, WM_COMMAND, id);
  if (Find(info)) return Dispatch(info, id, 0);
  return DefaultProcessing();
}

// Same order as EvCommand: the sending control's object first, then this window's entry for the id
// and code. The structure is passed by address, so values a handler writes into it reach the
// sender.
TResult TWindow::EvNotify(uint id, TNotify& notifyInfo) {
  if (TWindow* child = GetWindowPtr(notifyInfo.hwndFrom); child && child != this) {
    TEventInfo at(TEntryKind::NotifyAtChild, notifyInfo.code);
    if (child->Find(at)) return child->Dispatch(at, 0, reinterpret_cast<TParam2>(&notifyInfo));
  }
  TEventInfo info(TEntryKind::Notify, notifyInfo.code, id);
  if (Find(info)) return Dispatch(info, 0, reinterpret_cast<TParam2>(&notifyInfo));
  return DefaultProcessing();
}

void TWindow::EvCommandEnable(TCommandEnabler& ce) {
  TEventInfo info(TEntryKind::CommandEnable, WM_COMMAND_ENABLE, ce.GetId());
  // Without a matching entry the enabler is left untouched, and the request is not passed on to a
  // parent here.
  if (Find(info)) Dispatch(info, 0, reinterpret_cast<TParam2>(&ce));
}

// ---- Painting and geometry ----------------------------------------------------------------------------

void TWindow::Paint(TDC&, bool, TRect&) {}

void TWindow::Invalidate(bool erase) { ::InvalidateRect(Handle, nullptr, erase); }
void TWindow::InvalidateRect(const TRect& rect, bool erase) { ::InvalidateRect(Handle, &rect, erase); }
void TWindow::Validate() { ::ValidateRect(Handle, nullptr); }
void TWindow::ValidateRect(const TRect& rect) { ::ValidateRect(Handle, &rect); }
void TWindow::UpdateWindow() { ::UpdateWindow(Handle); }
bool TWindow::GetUpdateRect(TRect& rect, bool erase) const { return ::GetUpdateRect(Handle, &rect, erase) != FALSE; }

// Relative to the window itself, so left and top are 0; GetWindowRect gives screen coordinates and
// includes the frame.
TRect TWindow::GetClientRect() const {
  TRect r;
  ::GetClientRect(Handle, &r);
  return r;
}

TRect TWindow::GetWindowRect() const {
  TRect r;
  ::GetWindowRect(Handle, &r);
  return r;
}

// The points are converted in place. A null target means screen coordinates.
void TWindow::MapWindowPoints(HWND to, TPoint* points, int count) const {
  ::MapWindowPoints(Handle, to, points, static_cast<UINT>(count));
}

bool TWindow::MoveWindow(int x, int y, int w, int h, bool repaint) {
  // Before creation the values are only stored, and Create uses them. Afterwards Attr is updated
  // by WM_WINDOWPOSCHANGED in ReceiveMessage, so it also follows moves made by the user.
  if (!Handle) {
    Attr.X = x;
    Attr.Y = y;
    Attr.W = w;
    Attr.H = h;
    return true;
  }
  return ::MoveWindow(Handle, x, y, w, h, repaint) != FALSE;
}

bool TWindow::SetWindowPos(HWND insertAfter, int x, int y, int w, int h, uint flags) {
  return ::SetWindowPos(Handle, insertAfter, x, y, w, h, flags) != FALSE;
}

bool TWindow::ShowWindow(int cmdShow) {
  // Without a window only the visible bit is remembered for Create; a command such as
  // SW_SHOWMAXIMIZED is reduced to plain visible. Once the window exists, the result tells whether
  // it was visible before, not whether the call succeeded.
  if (!Handle) {
    if (cmdShow == SW_HIDE)
      Attr.Style &= ~WS_VISIBLE;
    else
      Attr.Style |= WS_VISIBLE;
    return false;
  }
  return ::ShowWindow(Handle, cmdShow) != FALSE;
}

bool TWindow::EnableWindow(bool enable) {
  // Before creation the state goes into the style. Later the result is true if the window was
  // disabled before the call.
  if (!Handle) {
    if (enable)
      Attr.Style &= ~WS_DISABLED;
    else
      Attr.Style |= WS_DISABLED;
    return false;
  }
  return ::EnableWindow(Handle, enable) != FALSE;
}

// Without a callback the timer arrives as WM_TIMER messages.
UINT_PTR TWindow::SetTimer(UINT_PTR timerId, uint timeout, TIMERPROC proc) {
  return ::SetTimer(Handle, timerId, timeout, proc);
}
bool TWindow::KillTimer(UINT_PTR timerId) { return ::KillTimer(Handle, timerId) != FALSE; }

void TWindow::SetCaption(LPCWSTR title) {
  // The title is kept even without a window, because Create passes it to CreateWindowExW.
  Title = title ? title : L"";
  if (Handle) ::SetWindowTextW(Handle, Title.c_str());
}

int TWindow::GetWindowText(LPWSTR text, int maxCount) const { return ::GetWindowTextW(Handle, text, maxCount); }

tstring TWindow::GetWindowText() const {
  // Before creation the stored title is the answer. Later the live window is asked, since its text
  // may have changed without going through SetCaption.
  if (!Handle) return Title;
  int n = ::GetWindowTextLengthW(Handle);
  tstring s(static_cast<size_t>(n) + 1, L'\0');
  int got = ::GetWindowTextW(Handle, s.data(), n + 1);
  // The reported length can be larger than the text really is, so the string is cut to the number
  // of characters actually copied.
  s.resize(static_cast<size_t>(std::max(got, 0)));
  return s;
}

int TWindow::GetWindowTextLength() const { return ::GetWindowTextLengthW(Handle); }
void TWindow::SetWindowText(LPCWSTR text) { SetCaption(text); }

uint32 TWindow::GetStyle() const {
  return Handle ? static_cast<uint32>(::GetWindowLongPtrW(Handle, GWL_STYLE)) : Attr.Style;
}
uint32 TWindow::SetStyle(uint32 style) {
  uint32 old = GetStyle();
  // Attr is changed as well, so the style set before creation is the one Create uses.
  Attr.Style = style;
  if (Handle) ::SetWindowLongPtrW(Handle, GWL_STYLE, static_cast<LONG>(style));
  return old;
}
uint32 TWindow::GetExStyle() const {
  return Handle ? static_cast<uint32>(::GetWindowLongPtrW(Handle, GWL_EXSTYLE)) : Attr.ExStyle;
}
uint32 TWindow::SetExStyle(uint32 style) {
  uint32 old = GetExStyle();
  Attr.ExStyle = style;
  if (Handle) ::SetWindowLongPtrW(Handle, GWL_EXSTYLE, static_cast<LONG>(style));
  return old;
}
bool TWindow::ModifyStyle(uint32 remove, uint32 add, uint swpFlags) {
  uint32 old = GetStyle();
  // Bits are removed before others are added, so a bit named in both ends up set. With old 5,
  // remove 4 and add 2 the result is 3.
  uint32 style = (old & ~remove) | add;
  // False means nothing changed, not that the call failed.
  if (style == old) return false;
  SetStyle(style);
  // A changed frame style may not show until SetWindowPos is called with SWP_FRAMECHANGED, which
  // the caller asks for through swpFlags. The added flags keep size, position, Z order and
  // activation as they are; zero skips the call.
  if (swpFlags && Handle)
    ::SetWindowPos(Handle, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}
bool TWindow::ModifyExStyle(uint32 remove, uint32 add, uint swpFlags) {
  uint32 old = GetExStyle();
  // Works as in ModifyStyle: a bit that is in both remove and add stays set.
  uint32 style = (old & ~remove) | add;
  if (style == old) return false;
  SetExStyle(style);
  if (swpFlags && Handle)
    ::SetWindowPos(Handle, nullptr, 0, 0, 0, 0, swpFlags | SWP_NOSIZE | SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  return true;
}

int TWindow::GetId() const { return Handle ? ::GetDlgCtrlID(Handle) : Attr.Id; }

int TWindow::MessageBox(LPCWSTR text, LPCWSTR caption, uint type) const {
  tstring cap;
  // A null caption becomes the application's name, or an empty title when there is no application.
  // An empty caption given by the caller is kept.
  if (caption) {
    cap = caption;
  } else if (TApplication* app = GetApplication()) {
    cap = app->GetName();
  }
  return ::MessageBoxW(Handle, text, cap.c_str(), type);
}

bool TWindow::SetCursor(TModule* module, TResId resId) {
  // Nothing to do when the same cursor is already loaded. If the last load failed, HCursor is null
  // and the same request is tried again.
  if (module == CursorModule && resId == CursorResId && HCursor) return false;
  CursorModule = module;
  CursorResId = resId;
  // Id 0 clears the cursor, and EvSetCursor then falls back to default processing. With an id but
  // no module, a system cursor is loaded.
  HCursor = resId.IsString() || resId.GetInt() ? (module ? module->LoadCursor(resId) : ::LoadCursorW(nullptr, resId))
                                               : nullptr;
  if (HCursor && Handle) {
    POINT p;
    ::GetCursorPos(&p);
    // WM_SETCURSOR normally comes only when the mouse moves, so a pointer already resting on this
    // window is changed at once. Over a child window nothing is changed.
    if (::WindowFromPoint(p) == Handle) ::SetCursor(HCursor);
  }
  return true;
}

// ---- Default handlers -----------------------------------------------------------------------------------

bool TWindow::EvCreate(CREATESTRUCTW&) {
  // An alias skips setup. For other windows wfFullyCreated is set only after SetupWindow, so code
  // running inside it can still see that creation is unfinished.
  if (!IsFlagSet(wfAlias)) {
    SetupWindow();
    SetFlag(wfFullyCreated);
  }
  return true;
}

void TWindow::EvDestroy() {
  // Destroying the main window ends the thread's message loop.
  if (IsFlagSet(wfMainWindow)) ::PostQuitMessage(0);
  DefaultProcessing();
}

void TWindow::EvNCDestroy() { DefaultProcessing(); }

void TWindow::EvClose() {
  // An alias does not decide about closing; the window's original procedure does.
  if (IsFlagSet(wfAlias)) {
    DefaultProcessing();
    return;
  }
  if (IsFlagSet(wfMainWindow)) {
    TApplication* app = GetApplication();
    // For the main window the application is asked instead of CloseWindow. Without an application
    // object the window closes unasked.
    if (!app || app->CanClose()) Destroy();
    return;
  }
  CloseWindow();
}

void TWindow::EvPaint() {
  // A control's object and an alias of a window made elsewhere leave painting to the window's
  // own procedure.
  if (IsFlagSet(wfPredefinedClass) || IsFlagSet(wfAlias)) {
    DefaultProcessing();
    return;
  }
  PAINTSTRUCT ps;
  // BeginPaint also validates the update region; if it were skipped, Windows would keep sending
  // WM_PAINT. EndPaint is called even when no device context was obtained.
  HDC dc = ::BeginPaint(Handle, &ps);
  TRect rect(ps.rcPaint);
  if (dc) PaintWindowWithDC(*this, dc, ps.fErase != FALSE, rect);
  ::EndPaint(Handle, &ps);
}

// None leaves erasing to default processing, which uses the class brush. Transparent reports the
// background as erased without drawing. Any other colour fills the client area here.
bool TWindow::EvEraseBkgnd(HDC dc) {
  if (BkgndColor == TColor::None) return DefaultProcessing() != 0;
  if (BkgndColor == TColor::Transparent) return true;
  if (dc) {
    HBRUSH brush = ::CreateSolidBrush(BkgndColor.GetValue());
    TRect r = GetClientRect();
    ::FillRect(dc, &r, brush);
    ::DeleteObject(brush);
  }
  return true;
}

// This and the similar handlers ignore their decoded arguments and pass on the original message
// kept in CurrentEvent. An override that still wants the standard behaviour can call them.
void TWindow::EvNCPaint(HRGN) { DefaultProcessing(); }
void TWindow::EvSize(uint, const TSize&) { DefaultProcessing(); }
void TWindow::EvMove(const TPoint&) { DefaultProcessing(); }
void TWindow::EvTimer(uint) { DefaultProcessing(); }
void TWindow::EvMouseMove(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonDown(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonUp(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvLButtonDblClk(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonDown(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonUp(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvRButtonDblClk(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvMButtonDown(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvMButtonUp(uint, const TPoint&) { DefaultProcessing(); }
void TWindow::EvMouseWheel(uint, int, const TPoint&) { DefaultProcessing(); }
void TWindow::EvMouseLeave() { DefaultProcessing(); }
void TWindow::EvMouseHover(uint, const TPoint&) { DefaultProcessing(); }
uint TWindow::EvMouseActivate(HWND, uint, TMsgId) { return static_cast<uint>(DefaultProcessing()); }

bool TWindow::EvSetCursor(HWND hWndCursor, uint codeHitTest, TMsgId) {
  // Applies only to the client area of this very window. Borders and child windows go to default
  // processing, which supplies the sizing arrows and lets the children decide.
  if (hWndCursor == Handle && codeHitTest == static_cast<uint>(HTCLIENT) && HCursor) {
    ::SetCursor(HCursor);
    return true;
  }
  return DefaultProcessing() != 0;
}

uint TWindow::EvNCHitTest(const TPoint&) { return static_cast<uint>(DefaultProcessing()); }
void TWindow::EvKeyDown(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvKeyUp(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvChar(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvSysKeyDown(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvSysKeyUp(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvSysChar(uint, uint, uint) { DefaultProcessing(); }
void TWindow::EvSetFocus(HWND) { DefaultProcessing(); }
void TWindow::EvKillFocus(HWND) { DefaultProcessing(); }
void TWindow::EvActivate(uint, bool, HWND) { DefaultProcessing(); }
void TWindow::EvActivateApp(bool, DWORD) { DefaultProcessing(); }
void TWindow::EvShowWindow(bool, uint) { DefaultProcessing(); }
void TWindow::EvEnable(bool) { DefaultProcessing(); }
void TWindow::EvWindowPosChanged(const WINDOWPOS&) { DefaultProcessing(); }
bool TWindow::EvWindowPosChanging(WINDOWPOS&) { return DefaultProcessing() != 0; }
void TWindow::EvGetMinMaxInfo(MINMAXINFO&) { DefaultProcessing(); }
void TWindow::EvCaptureChanged(HWND) { DefaultProcessing(); }
void TWindow::EvCancelMode() { DefaultProcessing(); }
void TWindow::EvContextMenu(HWND, int, int) { DefaultProcessing(); }
void TWindow::EvInitMenuPopup(HMENU, uint, bool) { DefaultProcessing(); }
void TWindow::EvUnInitMenuPopup(HMENU, uint) { DefaultProcessing(); }
void TWindow::EvMenuSelect(uint, uint, HMENU) { DefaultProcessing(); }
// A scroll bar control's scroll messages go on to its framework object, which handles them.
void TWindow::EvHScroll(uint, uint, HWND hWndCtl) {
  // A null handle means the window's own scroll bar, which gets default processing. The control's
  // TWindow base lists this message too and arrives here with its own handle; the test against
  // this then ends the forwarding instead of calling itself forever.
  if (TWindow* child = hWndCtl ? GetWindowPtr(hWndCtl) : nullptr; child && child != this) {
    child->HandleMessage(WM_HSCROLL, CurrentEvent.Param1, CurrentEvent.Param2);
    return;
  }
  DefaultProcessing();
}
void TWindow::EvVScroll(uint, uint, HWND hWndCtl) {
  if (TWindow* child = hWndCtl ? GetWindowPtr(hWndCtl) : nullptr; child && child != this) {
    // The raw parameters are passed on, so the child decodes the scroll code and position from the
    // original message.
    child->HandleMessage(WM_VSCROLL, CurrentEvent.Param1, CurrentEvent.Param2);
    return;
  }
  DefaultProcessing();
}
uint TWindow::EvGetDlgCode(const MSG*) { return static_cast<uint>(DefaultProcessing()); }
void TWindow::EvSetFont(HFONT, bool) { DefaultProcessing(); }
void TWindow::EvSysColorChange() { DefaultProcessing(); }
void TWindow::EvThemeChanged() { DefaultProcessing(); }
void TWindow::EvChildInvalid(HWND) {}
// The default procedure's result is the brush for the control's background, so it has to be
// returned rather than dropped.
HBRUSH TWindow::EvCtlColor(HDC, HWND, uint) { return reinterpret_cast<HBRUSH>(DefaultProcessing()); }

}  // namespace owl
