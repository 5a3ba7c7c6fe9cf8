#pragma once
// ATL windows: CWindow (a window handle with member calls), CWinTraits, and CWindowImpl, a
// window class of our own whose messages go through the class's message map
// (BEGIN_MSG_MAP ... END_MSG_MAP, or BEGIN_MSG_MAP_EX with the member handled flag that is
// saved before and restored after each dispatch). The window procedure is a thunk bound to the
// object at the window's first message; after WM_NCDESTROY the object lets go of the handle
// and OnFinalMessage runs (where an object that owns itself may delete itself).
#include "pl/atl.h"
#include "pl/user.h"

namespace ATL {

class CWindow {
 public:
  CWindow(HWND hWnd = nullptr) noexcept : m_hWnd(hWnd) {}  // NOLINT: converts like the real one
  CWindow& operator=(HWND hWnd) noexcept {
    m_hWnd = hWnd;
    return *this;
  }
  operator HWND() const noexcept { return m_hWnd; }
  HWND m_hWnd;

  BOOL IsWindow() const noexcept { return ::IsWindow(m_hWnd); }
  BOOL DestroyWindow() noexcept {
    if (!::DestroyWindow(m_hWnd)) return FALSE;
    m_hWnd = nullptr;
    return TRUE;
  }
  BOOL ShowWindow(int cmdShow) noexcept { return ::ShowWindow(m_hWnd, cmdShow); }
  BOOL UpdateWindow() noexcept { return ::UpdateWindow(m_hWnd); }
  BOOL Invalidate(BOOL erase = TRUE) noexcept { return ::InvalidateRect(m_hWnd, nullptr, erase); }
  BOOL GetClientRect(LPRECT rect) const noexcept { return ::GetClientRect(m_hWnd, rect); }
  BOOL GetWindowRect(LPRECT rect) const noexcept { return ::GetWindowRect(m_hWnd, rect); }
  BOOL MoveWindow(int x, int y, int w, int h, BOOL repaint = TRUE) noexcept {
    return ::MoveWindow(m_hWnd, x, y, w, h, repaint);
  }
  BOOL SetWindowPos(HWND insertAfter, int x, int y, int w, int h, UINT flags) noexcept {
    return ::SetWindowPos(m_hWnd, insertAfter, x, y, w, h, flags);
  }
  BOOL SetWindowTextW(LPCWSTR text) noexcept { return ::SetWindowTextW(m_hWnd, text); }
  int GetWindowTextW(LPWSTR text, int max) const noexcept { return ::GetWindowTextW(m_hWnd, text, max); }
  LRESULT SendMessageW(UINT msg, WPARAM w = 0, LPARAM l = 0) noexcept { return ::SendMessageW(m_hWnd, msg, w, l); }
  BOOL PostMessageW(UINT msg, WPARAM w = 0, LPARAM l = 0) noexcept { return ::PostMessageW(m_hWnd, msg, w, l); }
  HWND GetParent() const noexcept { return ::GetParent(m_hWnd); }
  HWND SetCapture() noexcept { return ::SetCapture(m_hWnd); }
  HDC GetDC() noexcept { return ::GetDC(m_hWnd); }
  int ReleaseDC(HDC dc) noexcept { return ::ReleaseDC(m_hWnd, dc); }
  BOOL ScreenToClient(LPPOINT p) const noexcept { return ::ScreenToClient(m_hWnd, p); }
  BOOL ClientToScreen(LPPOINT p) const noexcept { return ::ClientToScreen(m_hWnd, p); }
  LONG_PTR GetWindowLongPtrW(int index) const noexcept { return ::GetWindowLongPtrW(m_hWnd, index); }
  DWORD GetStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_STYLE)); }
  DWORD GetExStyle() const noexcept { return static_cast<DWORD>(::GetWindowLongPtrW(m_hWnd, GWL_EXSTYLE)); }
  UINT_PTR SetTimer(UINT_PTR id, UINT elapse, TIMERPROC proc = nullptr) noexcept {
    return ::SetTimer(m_hWnd, id, elapse, proc);
  }
  BOOL KillTimer(UINT_PTR id) noexcept { return ::KillTimer(m_hWnd, id); }
  LRESULT DefWindowProcW(UINT msg, WPARAM w, LPARAM l) noexcept { return ::DefWindowProcW(m_hWnd, msg, w, l); }
};

template <DWORD t_dwStyle = 0, DWORD t_dwExStyle = 0>
class CWinTraits {
 public:
  static DWORD GetWndStyle(DWORD style) noexcept { return style == 0 ? t_dwStyle : style; }
  static DWORD GetWndExStyle(DWORD exStyle) noexcept { return exStyle == 0 ? t_dwExStyle : exStyle; }
};
using CControlWinTraits = CWinTraits<WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0>;
using CFrameWinTraits = CWinTraits<WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE>;
using CNullTraits = CWinTraits<0, 0>;

// The class a CWindowImpl registers (once per process and name).
struct CWndClassInfo {
  LPCWSTR name;
  UINT style;
  HBRUSH background;
};

// A message map: the one virtual of every class that has one.
class CMessageMap {
 public:
  virtual BOOL ProcessWindowMessage(HWND hWnd, UINT msg, WPARAM wParam, LPARAM lParam, LRESULT& lResult,
                                    DWORD msgMapID) = 0;

 protected:
  ~CMessageMap() = default;
};

// Shared non-template part of the window implementation (in libplatform).
namespace detail {
// Registers the class `info` with `startProc` unless a class of that name exists.
PLAPI bool RegisterWindowImplClass(const CWndClassInfo& info, WNDPROC startProc) noexcept;
// The object being created on this thread (set by Create, taken by the first message).
PLAPI void SetCreatingWindowImpl(void* object) noexcept;
PLAPI void* TakeCreatingWindowImpl() noexcept;
}  // namespace detail

template <class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImplBaseT : public TBase, public CMessageMap {
 public:
  CWindowImplBaseT() noexcept = default;
  virtual ~CWindowImplBaseT() {
    if (m_thunk) AtlThunk_FreeData(m_thunk);
  }
  CWindowImplBaseT(const CWindowImplBaseT&) = delete;
  CWindowImplBaseT& operator=(const CWindowImplBaseT&) = delete;

  virtual WNDPROC GetWindowProc() noexcept { return &WindowProc; }
  // Runs after the window's last message (WM_NCDESTROY), when m_hWnd is already null.
  virtual void OnFinalMessage(HWND /*hWnd*/) {}

  static DWORD GetWndStyle(DWORD style) noexcept { return TWinTraits::GetWndStyle(style); }
  static DWORD GetWndExStyle(DWORD exStyle) noexcept { return TWinTraits::GetWndExStyle(exStyle); }

  // The message being handled, for DefWindowProc().
  const MSG* GetCurrentMessage() const noexcept { return m_pCurrentMsg; }
  LRESULT DefWindowProc(UINT msg, WPARAM w, LPARAM l) noexcept {
    return ::CallWindowProcW(m_pfnSuperWindowProc, this->m_hWnd, msg, w, l);
  }
  LRESULT DefWindowProc() noexcept {
    const MSG* m = m_pCurrentMsg;
    return m ? DefWindowProc(m->message, m->wParam, m->lParam) : 0;
  }

  static LRESULT CALLBACK StartWindowProc(HWND hWnd, UINT msg, WPARAM w, LPARAM l) noexcept {
    auto* self = static_cast<CWindowImplBaseT*>(detail::TakeCreatingWindowImpl());
    if (!self) return ::DefWindowProcW(hWnd, msg, w, l);
    self->m_hWnd = hWnd;
    self->m_thunk = AtlThunk_AllocateData();
    if (!self->m_thunk) return 0;
    AtlThunk_InitData(self->m_thunk, reinterpret_cast<void*>(self->GetWindowProc()),
                      reinterpret_cast<size_t>(self));
    WNDPROC code = AtlThunk_DataToCode(self->m_thunk);
    ::SetWindowLongPtrW(hWnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(code));
    return code(hWnd, msg, w, l);
  }

  static LRESULT CALLBACK WindowProc(HWND bound, UINT msg, WPARAM w, LPARAM l) noexcept {
    auto* self = reinterpret_cast<CWindowImplBaseT*>(bound);
    HWND hWnd = self->m_hWnd;
    MSG current{hWnd, msg, w, l, 0, {0, 0}};
    const MSG* saved = self->m_pCurrentMsg;
    self->m_pCurrentMsg = &current;
    LRESULT result = 0;
    BOOL handled = self->ProcessWindowMessage(hWnd, msg, w, l, result, 0);
    // Default processing runs as part of this message, so that a window destroyed inside it
    // (WM_CLOSE) gets its final message only when this message is done.
    if (!handled) result = self->DefWindowProc(msg, w, l);
    self->m_pCurrentMsg = saved;
    if (msg == WM_NCDESTROY) self->m_destroyed = true;
    // The final message runs when the outermost message of a destroyed window is done (the
    // object may delete itself there, so it is not touched afterwards).
    if (self->m_destroyed && saved == nullptr) {
      self->m_destroyed = false;
      self->m_hWnd = nullptr;
      self->OnFinalMessage(hWnd);
    }
    return result;
  }

 protected:
  HWND CreateImpl(const CWndClassInfo& info, HWND parent, const RECT* rect, LPCWSTR name, DWORD style,
                  DWORD exStyle, UINT_PTR id, LPVOID param) noexcept {
    if (this->m_hWnd || !detail::RegisterWindowImplClass(info, &StartWindowProc)) return nullptr;
    RECT r = rect ? *rect : RECT{0, 0, 0, 0};
    detail::SetCreatingWindowImpl(this);
    HWND h = ::CreateWindowExW(exStyle, info.name, name, style, r.left, r.top, r.right - r.left, r.bottom - r.top,
                               parent, reinterpret_cast<HMENU>(id), nullptr, param);
    detail::SetCreatingWindowImpl(nullptr);
    if (!h) this->m_hWnd = nullptr;
    return h;
  }

  WNDPROC m_pfnSuperWindowProc = &::DefWindowProcW;
  const MSG* m_pCurrentMsg = nullptr;
  AtlThunkData_t* m_thunk = nullptr;
  bool m_destroyed = false;
};

template <class T, class TBase = CWindow, class TWinTraits = CControlWinTraits>
class CWindowImpl : public CWindowImplBaseT<TBase, TWinTraits> {
 public:
  // The class's name and style come from T::GetWndClassInfo() (DECLARE_WND_CLASS).
  HWND Create(HWND parent, const RECT* rect = nullptr, LPCWSTR windowName = nullptr, DWORD style = 0,
              DWORD exStyle = 0, UINT_PTR id = 0, LPVOID createParam = nullptr) noexcept {
    return this->CreateImpl(T::GetWndClassInfo(), parent, rect, windowName, T::GetWndStyle(style),
                            T::GetWndExStyle(exStyle), id, createParam);
  }
  HWND Create(HWND parent, const RECT& rect, LPCWSTR windowName = nullptr, DWORD style = 0, DWORD exStyle = 0,
              UINT_PTR id = 0, LPVOID createParam = nullptr) noexcept {
    return Create(parent, &rect, windowName, style, exStyle, id, createParam);
  }
};

}  // namespace ATL

// Window class declarations (inside the class).
#define DECLARE_WND_CLASS_EX(WndClassName, style, bkgnd)                                     \
  static ::ATL::CWndClassInfo& GetWndClassInfo() {                                          \
    static ::ATL::CWndClassInfo wc{WndClassName, static_cast<UINT>(style),                  \
                                   reinterpret_cast<HBRUSH>(static_cast<INT_PTR>(bkgnd) + 1)}; \
    return wc;                                                                              \
  }
#define DECLARE_WND_CLASS(WndClassName) DECLARE_WND_CLASS_EX(WndClassName, CS_HREDRAW | CS_VREDRAW | CS_DBLCLKS, COLOR_WINDOW)

// Message maps. Handlers: LRESULT Handler(UINT msg, WPARAM wParam, LPARAM lParam, BOOL& bHandled);
// bHandled starts TRUE; a handler that clears it lets the search go on.
#define BEGIN_MSG_MAP(theClass)                                                                 \
 public:                                                                                        \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) override {                                    \
    BOOL bHandled = TRUE;                                                                       \
    (void)hWnd;                                                                                 \
    (void)bHandled;                                                                             \
    switch (dwMsgMapID) {                                                                       \
      case 0:

#define MESSAGE_HANDLER(msg, func)                        \
  if (uMsg == (msg)) {                                    \
    bHandled = TRUE;                                      \
    lResult = func(uMsg, wParam, lParam, bHandled);       \
    if (bHandled) return TRUE;                            \
  }
#define MESSAGE_RANGE_HANDLER(msgFirst, msgLast, func)    \
  if (uMsg >= (msgFirst) && uMsg <= (msgLast)) {          \
    bHandled = TRUE;                                      \
    lResult = func(uMsg, wParam, lParam, bHandled);       \
    if (bHandled) return TRUE;                            \
  }
#define CHAIN_MSG_MAP(theChainClass)                                                        \
  if (theChainClass::ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult)) return TRUE;

#define END_MSG_MAP() \
  break;              \
  default:            \
    break;            \
    }                 \
    return FALSE;     \
    }

// The extended map keeps the handled flag in a member (m_bMsgHandled, read and written with
// IsMsgHandled/SetMsgHandled), saved before and restored after each dispatch, so that nested
// messages do not disturb it.
#define BEGIN_MSG_MAP_EX(theClass)                                                              \
 public:                                                                                        \
  BOOL m_bMsgHandled = FALSE;                                                                   \
  BOOL IsMsgHandled() const { return m_bMsgHandled; }                                           \
  void SetMsgHandled(BOOL handled) { m_bMsgHandled = handled; }                                 \
  BOOL ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                            DWORD dwMsgMapID = 0) override {                                    \
    BOOL saved = m_bMsgHandled;                                                                 \
    BOOL result = _ProcessWindowMessage(hWnd, uMsg, wParam, lParam, lResult, dwMsgMapID);      \
    m_bMsgHandled = saved;                                                                      \
    return result;                                                                              \
  }                                                                                             \
  BOOL _ProcessWindowMessage(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam, LRESULT& lResult, \
                             DWORD dwMsgMapID) {                                                \
    BOOL bHandled = TRUE;                                                                       \
    (void)hWnd;                                                                                 \
    (void)bHandled;                                                                             \
    switch (dwMsgMapID) {                                                                       \
      case 0:

// In an extended map: LRESULT Handler(UINT msg, WPARAM, LPARAM), which may call
// SetMsgHandled(FALSE) to let the search go on.
#define MSG_HANDLER_EX(msg, func)              \
  if (uMsg == (msg)) {                         \
    SetMsgHandled(TRUE);                       \
    lResult = func(uMsg, wParam, lParam);      \
    if (IsMsgHandled()) return TRUE;           \
  }
