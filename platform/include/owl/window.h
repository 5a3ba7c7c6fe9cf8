#pragma once
// TWindow: the framework's window object over an HWND, with static response tables.
//
// A TWindow is made with its attributes (Attr) and becomes a real window with Create, which
// registers its window class and calls CreateWindowExW; the HWND is bound to the object at its
// first message, so WM_CREATE already reaches the object (and runs SetupWindow). An alias
// TWindow (the HWND constructor) wraps a window made elsewhere: it subclasses the window so
// that its messages pass through the object's response table, and it never destroys the window.
// Messages are routed by WindowProc: WM_COMMAND to EvCommand, WM_NOTIFY to EvNotify, every other
// message through Find (the response tables) and else to DefaultProcessing, which hands the
// current message to the window's previous procedure (DefWindowProcW for framework classes).
#include <vector>

#include "owl/applicat.h"
#include "owl/color.h"
#include "owl/eventhan.h"
#include "owl/geometry.h"
#include "owl/module.h"
#include "owl/objstrm.h"
#include "owl/uimetric.h"
#include "owl/windowev.h"
#include "owl/wsyscls.h"

namespace owl {

class TDC;  // device contexts are defined with GDI (owl/dc.h)

// Bits of TWindow's flags (IsFlagSet, SetFlag, ClearFlag).
enum TWindowFlag : uint {
  wfAlias = 0x0001,
  wfAutoCreate = 0x0002,
  wfFromResource = 0x0004,
  wfShrinkToClient = 0x0008,
  wfMainWindow = 0x0010,
  wfFullyCreated = 0x0020,
  wfStreamTop = 0x0040,
  wfPredefinedClass = 0x0080,
  wfTransfer = 0x0100,
  wfUnHidden = 0x0200,
  wfUnDisabled = 0x0400,
  wfDeleteOnClose = 0x0800,
  wfPropagateIdle = 0x1000,
  wfModalWindow = 0x2000,
  wfDetached = 0x4000,
  wfInsertAtEdge = 0x8000,
};

// Attributes a window is created with.
struct TWindowAttr {
  uint32 Style = 0;
  uint32 ExStyle = 0;
  int X = 0;
  int Y = 0;
  int W = 0;
  int H = 0;
  TResId Menu;
  int Id = 0;
  LPVOID Param = nullptr;
  TResId AccelTable;
};

// WM_NOTIFY's header as handlers receive it.
struct TNotify : NMHDR {};

// A query whether a command is enabled (and its text and check state), answered by the
// EV_COMMAND_ENABLE handlers of the receiver.
class PLAPI TCommandEnabler {
 public:
  enum TCommandState { Unchecked = 0, Checked = 1, Indeterminate = 2 };
  TCommandEnabler(uint id, HWND hWndReceiver = nullptr);
  virtual ~TCommandEnabler();

  uint GetId() const { return Id; }
  HWND GetReceiver() const { return HWndReceiver; }
  bool IsReceiver(HWND hWnd) const { return hWnd == HWndReceiver; }

  virtual void Enable(bool enable = true);
  virtual void SetText(LPCWSTR text) = 0;
  virtual void SetCheck(int check) = 0;
  void SetCheck(bool checked) { SetCheck(checked ? Checked : Unchecked); }

  bool GetHandled() const { return Handled; }
  bool GetEnabled() const { return Enabled; }
  bool SendsCommand() const { return !NonSender; }

 protected:
  uint Id;
  HWND HWndReceiver;
  bool Handled = false;
  bool Enabled = true;
  bool NonSender = false;
};

class PLAPI TWindow : virtual public TEventHandler, virtual public TStreamableBase {
 public:
  using THandle = HWND;

  // A window with the given parent (its child list gets it, and it is created with the parent),
  // title and module; the default style is WS_CHILD | WS_VISIBLE.
  TWindow(TWindow* parent, LPCWSTR title = nullptr, TModule* module = nullptr);
  // An alias for an existing window (wfAlias).
  TWindow(HWND handle, TModule* module = nullptr);
  // Destroys the window (not an alias's) and deletes the child window objects (not an alias's).
  // By then the derived parts are gone, so a class whose CleanupWindow must run calls Destroy
  // in its own destructor.
  ~TWindow() override;

  TWindowAttr Attr;

  HWND GetHandle() const { return Handle; }
  operator HWND() const { return Handle; }
  bool IsWindow() const { return Handle && ::IsWindow(Handle); }

  TWindow* GetParentO() const { return Parent; }
  TWindow* GetParent() const { return Parent; }
  HWND GetParentH() const { return Handle ? ::GetParent(Handle) : (Parent ? Parent->GetHandle() : nullptr); }
  void SetParent(TWindow* newParent);
  TApplication* GetApplication() const;
  TModule* GetModule() const { return Module; }
  void SetModule(TModule* module) { Module = module; }
  TWindow* GetWindowPtr(HWND hWnd) const;

  bool IsFlagSet(uint mask) const { return (Flags & mask) != 0; }
  void SetFlag(uint mask) { Flags |= mask; }
  void ClearFlag(uint mask) { Flags &= ~mask; }
  void EnableAutoCreate() { SetFlag(wfAutoCreate); }
  void DisableAutoCreate() { ClearFlag(wfAutoCreate); }

  // Children (in the order they were added)
  TWindow* GetFirstChild() const { return Children.empty() ? nullptr : Children.front(); }
  TWindow* GetLastChild() const { return Children.empty() ? nullptr : Children.back(); }
  TWindow* Next() const;
  TWindow* Previous() const;
  uint NumChildren() const { return static_cast<uint>(Children.size()); }
  TWindow* ChildWithId(int id) const;
  bool CreateChildren();

  // Life cycle
  virtual bool Register();
  virtual bool Create();
  virtual void Destroy(int retVal = 0);
  virtual bool CanClose();
  virtual void CloseWindow(int retVal = 0);
  virtual bool PreProcessMsg(MSG& msg);
  virtual bool IdleAction(long idleCount);
  virtual LPCWSTR GetWindowClassName();
  virtual void GetWindowClass(WNDCLASSEXW& wndClass);

  // Message handling
  virtual TResult WindowProc(TMsgId msg, TParam1 p1, TParam2 p2);
  virtual TResult DefWindowProc(TMsgId msg, TParam1 p1, TParam2 p2);
  TResult DefaultProcessing();
  TResult HandleMessage(TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0);
  TResult SendMessage(TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0) const;
  bool PostMessage(TMsgId msg, TParam1 p1 = 0, TParam2 p2 = 0) const;
  // Called by the window procedure for every message of this window.
  TResult ReceiveMessage(HWND hwnd, TMsgId msg, TParam1 p1, TParam2 p2);
  virtual TResult EvCommand(uint id, HWND hWndCtl, uint notifyCode);
  virtual TResult EvNotify(uint id, TNotify& notifyInfo);
  virtual void EvCommandEnable(TCommandEnabler& commandEnabler);

  // Painting: EvPaint paints through Paint with a TDC over the paint DC.
  virtual void Paint(TDC& dc, bool erase, TRect& rect);
  void Invalidate(bool erase = true);
  void InvalidateRect(const TRect& rect, bool erase = true);
  void Validate();
  void ValidateRect(const TRect& rect);
  void UpdateWindow();
  bool GetUpdateRect(TRect& rect, bool erase = true) const;
  void SetBkgndColor(const TColor& color) { BkgndColor = color; }
  TColor GetBkgndColor() const { return BkgndColor; }

  // Geometry
  TRect GetClientRect() const;
  void GetClientRect(TRect& rect) const { rect = GetClientRect(); }
  TRect GetWindowRect() const;
  void GetWindowRect(TRect& rect) const { rect = GetWindowRect(); }
  void ClientToScreen(TPoint& point) const { ::ClientToScreen(Handle, &point); }
  void ScreenToClient(TPoint& point) const { ::ScreenToClient(Handle, &point); }
  void MapWindowPoints(HWND to, TPoint* points, int count) const;
  bool MoveWindow(int x, int y, int w, int h, bool repaint = false);
  bool MoveWindow(const TRect& rect, bool repaint = false) {
    return MoveWindow(rect.left, rect.top, rect.Width(), rect.Height(), repaint);
  }
  bool SetWindowPos(HWND insertAfter, int x, int y, int w, int h, uint flags);
  bool SetWindowPos(HWND insertAfter, const TRect& rect, uint flags) {
    return SetWindowPos(insertAfter, rect.left, rect.top, rect.Width(), rect.Height(), flags);
  }

  // State
  virtual bool ShowWindow(int cmdShow);
  virtual bool EnableWindow(bool enable);
  bool IsWindowEnabled() const { return ::IsWindowEnabled(Handle) != FALSE; }
  bool IsWindowVisible() const { return ::IsWindowVisible(Handle) != FALSE; }
  bool IsZoomed() const { return ::IsZoomed(Handle) != FALSE; }
  bool IsIconic() const { return ::IsIconic(Handle) != FALSE; }
  HWND SetFocus() { return ::SetFocus(Handle); }
  HWND SetCapture() { return ::SetCapture(Handle); }
  void ReleaseCapture() { ::ReleaseCapture(); }
  HWND GetLastActivePopup() const { return ::GetLastActivePopup(Handle); }
  bool IsChild(HWND hWnd) const { return ::IsChild(Handle, hWnd) != FALSE; }

  // Timers (WM_TIMER comes to EvTimer unless a procedure is given)
  UINT_PTR SetTimer(UINT_PTR timerId, uint timeout, TIMERPROC proc = nullptr);
  bool KillTimer(UINT_PTR timerId);

  // Text, styles, ids
  void SetCaption(LPCWSTR title);
  LPCWSTR GetCaption() const { return Title.c_str(); }
  int GetWindowText(LPWSTR text, int maxCount) const;
  tstring GetWindowText() const;
  int GetWindowTextLength() const;
  void SetWindowText(LPCWSTR text);
  uint32 GetStyle() const;
  uint32 SetStyle(uint32 style);
  uint32 GetExStyle() const;
  uint32 SetExStyle(uint32 style);
  bool ModifyStyle(uint32 remove, uint32 add, uint swpFlags = 0);
  bool ModifyExStyle(uint32 remove, uint32 add, uint swpFlags = 0);
  int GetId() const;
  HWND GetDlgItem(int childId) const { return ::GetDlgItem(Handle, childId); }
  LONG_PTR GetWindowLongPtr(int index) const { return ::GetWindowLongPtrW(Handle, index); }
  LONG_PTR SetWindowLongPtr(int index, LONG_PTR value) { return ::SetWindowLongPtrW(Handle, index, value); }

  // A message box owned by this window; the caption defaults to the application's name.
  int MessageBox(LPCWSTR text, LPCWSTR caption = nullptr, uint type = MB_OK) const;
  // The cursor shown over the client area (module null: a system cursor).
  bool SetCursor(TModule* module, TResId resId);

  // Default handlers: they pass the message on (DefaultProcessing) unless said otherwise.
  bool EvCreate(CREATESTRUCTW& createStruct);  // runs SetupWindow
  void EvDestroy();
  void EvNCDestroy();
  void EvClose();  // CloseWindow: Destroy when CanClose agrees
  void EvPaint();  // Paint through a TDC
  bool EvEraseBkgnd(HDC dc);  // fills with the background colour when one is set
  void EvNCPaint(HRGN region);
  void EvSize(uint sizeType, const TSize& size);
  void EvMove(const TPoint& clientOrigin);
  void EvTimer(uint timerId);
  void EvMouseMove(uint modKeys, const TPoint& point);
  void EvLButtonDown(uint modKeys, const TPoint& point);
  void EvLButtonUp(uint modKeys, const TPoint& point);
  void EvLButtonDblClk(uint modKeys, const TPoint& point);
  void EvRButtonDown(uint modKeys, const TPoint& point);
  void EvRButtonUp(uint modKeys, const TPoint& point);
  void EvRButtonDblClk(uint modKeys, const TPoint& point);
  void EvMButtonDown(uint modKeys, const TPoint& point);
  void EvMButtonUp(uint modKeys, const TPoint& point);
  void EvMouseWheel(uint modKeys, int zDelta, const TPoint& point);
  void EvMouseLeave();
  void EvMouseHover(uint modKeys, const TPoint& point);
  uint EvMouseActivate(HWND topParent, uint codeHitTest, TMsgId mouseMsg);
  bool EvSetCursor(HWND hWndCursor, uint codeHitTest, TMsgId mouseMsg);  // the window's cursor
  uint EvNCHitTest(const TPoint& point);
  void EvKeyDown(uint key, uint repeatCount, uint flags);
  void EvKeyUp(uint key, uint repeatCount, uint flags);
  void EvChar(uint key, uint repeatCount, uint flags);
  void EvSysKeyDown(uint key, uint repeatCount, uint flags);
  void EvSysKeyUp(uint key, uint repeatCount, uint flags);
  void EvSysChar(uint key, uint repeatCount, uint flags);
  void EvSetFocus(HWND hWndLostFocus);
  void EvKillFocus(HWND hWndGetFocus);
  void EvActivate(uint active, bool minimized, HWND hWndOther);
  void EvActivateApp(bool active, DWORD threadId);
  void EvShowWindow(bool show, uint status);
  void EvEnable(bool enabled);
  void EvWindowPosChanged(const WINDOWPOS& windowPos);
  bool EvWindowPosChanging(WINDOWPOS& windowPos);
  void EvGetMinMaxInfo(MINMAXINFO& info);
  void EvCaptureChanged(HWND hWndCapture);
  void EvCancelMode();
  void EvContextMenu(HWND childHwnd, int x, int y);
  void EvInitMenuPopup(HMENU popupMenu, uint index, bool isSysMenu);
  void EvUnInitMenuPopup(HMENU menu, uint flags);
  void EvMenuSelect(uint menuItemId, uint flags, HMENU menu);
  void EvHScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
  void EvVScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
  uint EvGetDlgCode(const MSG* msg);
  void EvSetFont(HFONT font, bool redraw);
  void EvSysColorChange();
  void EvThemeChanged();
  void EvChildInvalid(HWND hWndChild);
  HBRUSH EvCtlColor(HDC dc, HWND hWndChild, uint ctlType);

 protected:
  // For classes that have TWindow as a virtual base: the most derived class's constructor
  // default-constructs TWindow, and the direct derived class initialises it with Init.
  TWindow();
  void Init(TWindow* parent, LPCWSTR title, TModule* module);
  // Binds a window made elsewhere (a dialog, a control of a dialog template) to this object and
  // subclasses it; its previous procedure becomes the default processing.
  void AttachWindow(HWND hWnd);
  // Runs when the window has been created (during WM_CREATE); creates the auto-create children.
  virtual void SetupWindow();
  // Runs immediately before the window is destroyed (at WM_DESTROY).
  virtual void CleanupWindow();

  // The message being handled (what DefaultProcessing passes on).
  struct TCurrentEvent {
    TMsgId Message = 0;
    TParam1 Param1 = 0;
    TParam2 Param2 = 0;
  };
  TCurrentEvent CurrentEvent;

  tstring Title;
  WNDPROC DefaultProc = nullptr;
  TColor BkgndColor = TColor::None;
  HCURSOR HCursor = nullptr;
  TModule* CursorModule = nullptr;
  TResId CursorResId;

 private:
  friend struct TWindowAccess;
  TResult ForwardOwnerDraw(TMsgId msg, TParam1 p1, TParam2 p2);
  void AddChild(TWindow* child);
  void RemoveChild(TWindow* child);
  void Bind(HWND handle);
  void Unbind();

  HWND Handle = nullptr;
  TWindow* Parent = nullptr;
  TModule* Module = nullptr;
  uint Flags = 0;
  std::vector<TWindow*> Children;

  DECLARE_RESPONSE_TABLE(TWindow);
};

// The framework window object of hWnd, or null.
PLAPI TWindow* GetWindowPtr(HWND hWnd, const TApplication* app = nullptr);

// Paints `window` through a TDC over `dc` (window.Paint(tdc, erase, rect)). Defined with TDC
// (owl/dc.h, GDI); until it is linked in, EvPaint validates without calling Paint.
PLAPI void PaintWindowWithDC(TWindow& window, HDC dc, bool erase, TRect& rect);

// Thrown when a window cannot be created.
class PLAPI TXWindow : public TXOwl {
 public:
  TXWindow(TWindow* window, const tstring& message);
  ~TXWindow() override;
  TXWindow* Clone() const override;
  [[noreturn]] void Throw() override;
  TWindow* GetWindow() const { return Window; }

 private:
  TWindow* Window;
};

}  // namespace owl
