/*
 * Turns the raw parameter pair of a window message, command or notification into the typed
 * arguments of a member function. A response-table macro names a message and a method; it picks a
 * dispatcher type and stores the address of that dispatcher's Invoke, instantiated for TMyClass
 * and the method, in a table entry. When the entry fires, Invoke gets the object as void* with
 * both parameters, unpacks them and calls the method, mostly through detail::Call. Messages with
 * their own layout have a TDispatch specialization, while messages that share a layout name a
 * common dispatcher in their macro. The dispatchers hold no state.
 */
#pragma once
// Response-table entries for window messages, commands and notifications, and the message
// crackers behind them. EV_WM_XXX maps WM_XXX to the handler of the conventional name (EvXxx)
// with the signature given beside it; handlers may return a value where a message answers one.
#include "owl/eventhan.h"
#include "owl/geometry.h"

namespace owl {

// Declarations are enough here, because the dispatchers below only form references to these types
// and never look inside them.
class TCommandEnabler;
struct TNotify;

// Unpacks the parameters of message Msg for a handler. The generic form passes them raw.
template <TMsgId Msg>
struct TDispatch {
  // Invoke has the same plain function type for every T and M, which lets handlers of different
  // signatures sit in one table. Since o arrives as void*, it must hold the address of the T
  // object itself; a pointer to another base of the same object would not be adjusted.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, p1, p2);
  }
};

namespace detail {
// The coordinates are signed 16-bit halves. A low word of 0xFFF6 gives x = -10, as happens on a
// monitor left of the primary one; LOWORD would give 65526.
inline TPoint PointOf(TParam2 p2) { return TPoint(GET_X_LPARAM(p2), GET_Y_LPARAM(p2)); }
// Both halves come back unsigned: 0x00050003 gives Lo 3 and Hi 5. A caller that needs a signed
// half must cast it through short first, as the wheel dispatcher does.
inline uint Lo(TParam1 p) { return LOWORD(p); }
inline uint Hi(TParam1 p) { return HIWORD(p); }
}  // namespace detail

// void method()
struct TDispatchNoArgs {
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2) {
    return detail::Call<T, M>(o);
  }
};
// void method(uint modKeys, const TPoint& point)
struct TDispatchMouse {
  // The point is a local of Invoke, so a handler that wants it after returning must copy it rather
  // than keep the reference.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    const TPoint pt = detail::PointOf(p2);
    return detail::Call<T, M>(o, static_cast<uint>(p1), pt);
  }
};
// void method(uint key, uint repeatCount, uint flags)
struct TDispatchKey {
  // The low word of p2 is the repeat count and the high word carries the scan code and key state
  // bits. For p2 = 0xC01E0001 the handler sees repeatCount 1 and flags 0xC01E, where the top bit
  // marks a release.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, static_cast<uint>(p1), static_cast<uint>(LOWORD(static_cast<uintptr_t>(p2))),
                              static_cast<uint>(HIWORD(static_cast<uintptr_t>(p2))));
  }
};
// void method(HWND other)
struct TDispatchHwnd {
  // Used for both focus messages, where the other window can be null, so handlers must accept a
  // null handle.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2) {
    return detail::Call<T, M>(o, reinterpret_cast<HWND>(p1));
  }
};
// void method(uint scrollCode, uint thumbPos, HWND hWndCtl)
struct TDispatchScroll {
  // The position is only 16 bits wide and has meaning only for the thumb codes; longer ranges have
  // to be read from the scroll bar itself. The control handle is null when the window's own
  // standard scroll bar sent the message.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, detail::Lo(p1), detail::Hi(p1), reinterpret_cast<HWND>(p2));
  }
};
// HBRUSH method(HDC dc, HWND hWndChild, uint ctlType)
template <uint CtlType>
struct TDispatchCtlColor {
  // Invoke is not told which message fired, so the control type is fixed at compile time through
  // CtlType. That lets one handler serve every colour message and still tell them apart.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HDC>(p1), reinterpret_cast<HWND>(p2), CtlType);
  }
};

// bool/int method(CREATESTRUCTW&): true (or 0) lets creation go on; false (or -1) stops it.
template <>
struct TDispatch<WM_CREATE> {
  // The result is mapped here because a bool needs the reverse of its usual value: true must
  // answer 0 and false -1. The test is for exactly bool. A handler returning BOOL takes the other
  // branch, where FALSE becomes 0 and creation goes on.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    T* self = static_cast<T*>(o);
    auto& cs = *reinterpret_cast<CREATESTRUCTW*>(p2);
    using R = decltype((self->*M)(cs));
    if constexpr (std::is_same_v<R, bool>)
      return (self->*M)(cs) ? 0 : -1;
    else
      return static_cast<TResult>((self->*M)(cs));
  }
};
// void method(uint sizeType, const TSize& size)
template <>
struct TDispatch<WM_SIZE> {
  // Width and height are never negative, so the words are read unsigned, unlike a point: p2 =
  // 0x02580320 gives 800 by 600.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    const TSize size(LOWORD(static_cast<uintptr_t>(p2)), HIWORD(static_cast<uintptr_t>(p2)));
    return detail::Call<T, M>(o, static_cast<uint>(p1), size);
  }
};
// void method(const TPoint& clientOrigin)
template <>
struct TDispatch<WM_MOVE> {
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    const TPoint pt = detail::PointOf(p2);
    return detail::Call<T, M>(o, pt);
  }
};
// bool method(HDC dc): true when the background is erased
template <>
struct TDispatch<WM_ERASEBKGND> {
  // The device context is lent for the duration of the message; the handler draws on it but must
  // not release it.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2) {
    return detail::Call<T, M>(o, reinterpret_cast<HDC>(p1));
  }
};
// void method(uint timerId)
template <>
struct TDispatch<WM_TIMER> {
  // The id is narrowed to uint, so timers handled this way need ids that fit one.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2) {
    return detail::Call<T, M>(o, static_cast<uint>(p1));
  }
};
// void method(uint modKeys, int zDelta, const TPoint& screenPoint)
template <>
struct TDispatch<WM_MOUSEWHEEL> {
  // The delta is a signed high word: 0xFF88 is 65416 as unsigned, and the cast through short makes
  // it -120. The point is in screen coordinates, unlike that of the button messages, so it needs
  // converting before it is compared with client positions.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    const TPoint pt = detail::PointOf(p2);
    return detail::Call<T, M>(o, detail::Lo(p1), static_cast<int>(static_cast<short>(detail::Hi(p1))), pt);
  }
};
// bool method(HWND hWndCursor, uint codeHitTest, TMsgId mouseMsg)
template <>
struct TDispatch<WM_SETCURSOR> {
  // The hit-test code is sign-extended before it becomes uint, so that HTERROR (-2), which arrives
  // as 0xFFFE, equals static_cast<uint>(HTERROR) and not 65534.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HWND>(p1),
                              static_cast<uint>(static_cast<short>(LOWORD(static_cast<uintptr_t>(p2)))),
                              static_cast<TMsgId>(HIWORD(static_cast<uintptr_t>(p2))));
  }
};
// uint method(const TPoint& screenPoint)
template <>
struct TDispatch<WM_NCHITTEST> {
  // The handler's uint goes through int so that negative codes survive widening. HTTRANSPARENT is
  // 0xFFFFFFFF as uint; widened directly to a 64-bit result it would be 4294967295 instead of -1.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    const TPoint pt = detail::PointOf(p2);
    T* self = static_cast<T*>(o);
    return static_cast<TResult>(static_cast<int>((self->*M)(pt)));
  }
};
// uint method(HWND topParent, uint codeHitTest, TMsgId mouseMsg)
template <>
struct TDispatch<WM_MOUSEACTIVATE> {
  // The hit-test word is sign-extended as for WM_SETCURSOR; the handler's answer is one of the MA_
  // codes.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HWND>(p1),
                              static_cast<uint>(static_cast<short>(LOWORD(static_cast<uintptr_t>(p2)))),
                              static_cast<TMsgId>(HIWORD(static_cast<uintptr_t>(p2))));
  }
};
// void method(uint active, bool minimized, HWND hWndOther)
template <>
struct TDispatch<WM_ACTIVATE> {
  // The low word stays a number because it separates activation by click (WA_CLICKACTIVE) from
  // other activation. The other window may be null.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, detail::Lo(p1), detail::Hi(p1) != 0, reinterpret_cast<HWND>(p2));
  }
};
// void method(bool active, DWORD threadId)
template <>
struct TDispatch<WM_ACTIVATEAPP> {
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, p1 != 0, static_cast<DWORD>(p2));
  }
};
// void method(bool show, uint status)
template <>
struct TDispatch<WM_SHOWWINDOW> {
  // A status of 0 means the message comes from a ShowWindow call; other values give the system's
  // reason.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, p1 != 0, static_cast<uint>(p2));
  }
};
// void method(bool enabled)
template <>
struct TDispatch<WM_ENABLE> {
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2) {
    return detail::Call<T, M>(o, p1 != 0);
  }
};
// void method(const WINDOWPOS& windowPos)
template <>
struct TDispatch<WM_WINDOWPOSCHANGED> {
  // The structure is const because the change has already happened; it is valid only during the
  // call.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    return detail::Call<T, M>(o, *reinterpret_cast<const WINDOWPOS*>(p2));
  }
};
// bool method(WINDOWPOS& windowPos)
template <>
struct TDispatch<WM_WINDOWPOSCHANGING> {
  // The reference is to the sender's own structure, so what the handler writes alters the pending
  // move or resize.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    return detail::Call<T, M>(o, *reinterpret_cast<WINDOWPOS*>(p2));
  }
};
// void method(MINMAXINFO& info)
template <>
struct TDispatch<WM_GETMINMAXINFO> {
  // The system fills in defaults beforehand, so a handler changes only the limits it cares about,
  // in place.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    return detail::Call<T, M>(o, *reinterpret_cast<MINMAXINFO*>(p2));
  }
};
// void method(HWND hWndCapture)
template <>
struct TDispatch<WM_CAPTURECHANGED> {
  // The window gaining the capture is in p2; it is null when the capture is simply released.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HWND>(p2));
  }
};
// void method(HWND childHwnd, int x, int y)
template <>
struct TDispatch<WM_CONTEXTMENU> {
  // The position is in screen coordinates. When the menu is asked for from the keyboard p2 is -1,
  // so x and y are both -1 and the handler must choose a place itself.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HWND>(p1), GET_X_LPARAM(p2), GET_Y_LPARAM(p2));
  }
};
// void method(HMENU popupMenu, uint index, bool isSysMenu)
template <>
struct TDispatch<WM_INITMENUPOPUP> {
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HMENU>(p1), static_cast<uint>(LOWORD(static_cast<uintptr_t>(p2))),
                              HIWORD(static_cast<uintptr_t>(p2)) != 0);
  }
};
// void method(HMENU menu, uint flags)
template <>
struct TDispatch<WM_UNINITMENUPOPUP> {
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HMENU>(p1), static_cast<uint>(p2));
  }
};
// void method(uint menuItemId, uint flags, HMENU menu)
template <>
struct TDispatch<WM_MENUSELECT> {
  // For an item that opens a submenu the low word is its index, not an id. When the menu closes,
  // flags is 0xFFFF (not -1, since the word is unsigned) and the menu is null.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, detail::Lo(p1), detail::Hi(p1), reinterpret_cast<HMENU>(p2));
  }
};
// uint method(const MSG* msg)
template <>
struct TDispatch<WM_GETDLGCODE> {
  // Passed as a pointer because it can be null, when the system asks without a particular key
  // message in hand.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<const MSG*>(p2));
  }
};
// void method(HFONT font, bool redraw)
template <>
struct TDispatch<WM_SETFONT> {
  // A null font selects the system font. The sender keeps ownership of the handle, so the handler
  // must not delete it.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2 p2) {
    return detail::Call<T, M>(o, reinterpret_cast<HFONT>(p1), p2 != 0);
  }
};
// void method(HRGN region)
template <>
struct TDispatch<WM_NCPAINT> {
  // The value 1 stands for the whole window frame and is not a real region, so it must not be
  // handed to region functions.
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2) {
    return detail::Call<T, M>(o, reinterpret_cast<HRGN>(p1));
  }
};
// void method(HWND hWndChild) for the framework's child-invalid notification
template <>
struct TDispatch<WM_CHILDINVALID> {
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2) {
    return detail::Call<T, M>(o, reinterpret_cast<HWND>(p1));
  }
};

// Commands and notifications
struct TDispatchCommand {  // void method()
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2) {
    return detail::Call<T, M>(o);
  }
};
// Also serves EV_CHILD_NOTIFY_AND_CODE; the handler receives whatever number the dispatching code
// places in p1.
struct TDispatchCommandWithId {  // void method(uint id), id in p1
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1 p1, TParam2) {
    return detail::Call<T, M>(o, static_cast<uint>(p1));
  }
};
// The handler works on the caller's own enabler, so its changes are seen there. No check is made,
// so p2 must never be null.
struct TDispatchCommandEnable {  // void method(TCommandEnabler&), enabler in p2
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    return detail::Call<T, M>(o, *reinterpret_cast<TCommandEnabler*>(p2));
  }
};
// p2 is reinterpreted, not converted, so TNotify must match the layout of the notification header
// the control sent.
struct TDispatchNotify {  // void/bool/TResult method(TNotify&), header in p2
  template <class T, auto M>
  static TResult Invoke(void* o, TParam1, TParam2 p2) {
    return detail::Call<T, M>(o, *reinterpret_cast<TNotify*>(p2));
  }
};

}  // namespace owl

// The expansion relies on TMyClass being visible in the table. The parentheses around the address
// keep the comma between template arguments from splitting the macro's arguments. An overloaded
// method cannot be named here, because the auto parameter M could not be deduced from it.
#define OWL_EV_MSG_(msg, method, dispatcher) \
  OWL_EV_ENTRY_(Message, msg, 0, (&dispatcher::template Invoke<TMyClass, &TMyClass::method>))
// A message without a TDispatch specialization compiles to the raw form, so its handler must then
// take both parameters unchanged. EV_MESSAGE names message 0 to get that form even for messages
// that are specialized.
#define OWL_EV_(msg, method) OWL_EV_MSG_(msg, method, ::owl::TDispatch<msg>)

// Raw messages: TResult method(TParam1, TParam2)
#define EV_MESSAGE(msg, method) OWL_EV_MSG_(msg, method, ::owl::TDispatch<::owl::TMsgId(0)>)

// Commands
#define EV_COMMAND(id, method) \
  OWL_EV_ENTRY_(Command, WM_COMMAND, id, (&::owl::TDispatchCommand::Invoke<TMyClass, &TMyClass::method>))
// Lets several command ids share one method, which tells them apart by its argument.
#define EV_COMMAND_AND_ID(id, method) \
  OWL_EV_ENTRY_(Command, WM_COMMAND, id, (&::owl::TDispatchCommandWithId::Invoke<TMyClass, &TMyClass::method>))
#define EV_COMMAND_ENABLE(id, method) \
  OWL_EV_ENTRY_(CommandEnable, ::owl::WM_COMMAND_ENABLE, id, (&::owl::TDispatchCommandEnable::Invoke<TMyClass, &TMyClass::method>))
// Control notifications sent with WM_COMMAND: handled at the parent (by child id and code) or at
// the child itself (by code).
#define EV_CHILD_NOTIFY(id, notifyCode, method) \
  OWL_EV_ENTRY_(ChildNotify, notifyCode, id, (&::owl::TDispatchCommand::Invoke<TMyClass, &TMyClass::method>))
// The entry takes the notification code in the message position and the child id after it, the
// reverse of the order in this macro.
#define EV_CHILD_NOTIFY_AND_CODE(id, notifyCode, method) \
  OWL_EV_ENTRY_(ChildNotify, notifyCode, id, (&::owl::TDispatchCommandWithId::Invoke<TMyClass, &TMyClass::method>))
// The id is 0 because the child handles its own notification and needs no id to be found.
#define EV_NOTIFY_AT_CHILD(notifyCode, method) \
  OWL_EV_ENTRY_(NotifyAtChild, notifyCode, 0, (&::owl::TDispatchCommand::Invoke<TMyClass, &TMyClass::method>))
#define EV_BN_CLICKED(id, method) EV_CHILD_NOTIFY(id, BN_CLICKED, method)
// WM_NOTIFY from control `id` with code `notifyCode`: method(TNotify&)
#define EV_NOTIFY(id, notifyCode, method) \
  OWL_EV_ENTRY_(Notify, notifyCode, id, (&::owl::TDispatchNotify::Invoke<TMyClass, &TMyClass::method>))

// Window messages
#define EV_WM_CREATE OWL_EV_(WM_CREATE, EvCreate)
// Messages without a specialization name their dispatcher explicitly; through OWL_EV_ they would
// get the raw form, which does not fit a method without arguments.
#define EV_WM_DESTROY OWL_EV_MSG_(WM_DESTROY, EvDestroy, ::owl::TDispatchNoArgs)
#define EV_WM_NCDESTROY OWL_EV_MSG_(WM_NCDESTROY, EvNCDestroy, ::owl::TDispatchNoArgs)
#define EV_WM_CLOSE OWL_EV_MSG_(WM_CLOSE, EvClose, ::owl::TDispatchNoArgs)
#define EV_WM_PAINT OWL_EV_MSG_(WM_PAINT, EvPaint, ::owl::TDispatchNoArgs)
#define EV_WM_ERASEBKGND OWL_EV_(WM_ERASEBKGND, EvEraseBkgnd)
#define EV_WM_NCPAINT OWL_EV_(WM_NCPAINT, EvNCPaint)
#define EV_WM_SIZE OWL_EV_(WM_SIZE, EvSize)
#define EV_WM_MOVE OWL_EV_(WM_MOVE, EvMove)
#define EV_WM_TIMER OWL_EV_(WM_TIMER, EvTimer)
#define EV_WM_MOUSEMOVE OWL_EV_MSG_(WM_MOUSEMOVE, EvMouseMove, ::owl::TDispatchMouse)
#define EV_WM_LBUTTONDOWN OWL_EV_MSG_(WM_LBUTTONDOWN, EvLButtonDown, ::owl::TDispatchMouse)
#define EV_WM_LBUTTONUP OWL_EV_MSG_(WM_LBUTTONUP, EvLButtonUp, ::owl::TDispatchMouse)
#define EV_WM_LBUTTONDBLCLK OWL_EV_MSG_(WM_LBUTTONDBLCLK, EvLButtonDblClk, ::owl::TDispatchMouse)
#define EV_WM_RBUTTONDOWN OWL_EV_MSG_(WM_RBUTTONDOWN, EvRButtonDown, ::owl::TDispatchMouse)
#define EV_WM_RBUTTONUP OWL_EV_MSG_(WM_RBUTTONUP, EvRButtonUp, ::owl::TDispatchMouse)
#define EV_WM_RBUTTONDBLCLK OWL_EV_MSG_(WM_RBUTTONDBLCLK, EvRButtonDblClk, ::owl::TDispatchMouse)
#define EV_WM_MBUTTONDOWN OWL_EV_MSG_(WM_MBUTTONDOWN, EvMButtonDown, ::owl::TDispatchMouse)
#define EV_WM_MBUTTONUP OWL_EV_MSG_(WM_MBUTTONUP, EvMButtonUp, ::owl::TDispatchMouse)
#define EV_WM_MOUSEWHEEL OWL_EV_(WM_MOUSEWHEEL, EvMouseWheel)
// Leave and hover messages arrive only after the window has requested them with TrackMouseEvent,
// and each request must be renewed once it has fired.
#define EV_WM_MOUSELEAVE OWL_EV_MSG_(WM_MOUSELEAVE, EvMouseLeave, ::owl::TDispatchNoArgs)
#define EV_WM_MOUSEHOVER OWL_EV_MSG_(WM_MOUSEHOVER, EvMouseHover, ::owl::TDispatchMouse)
#define EV_WM_MOUSEACTIVATE OWL_EV_(WM_MOUSEACTIVATE, EvMouseActivate)
#define EV_WM_SETCURSOR OWL_EV_(WM_SETCURSOR, EvSetCursor)
#define EV_WM_NCHITTEST OWL_EV_(WM_NCHITTEST, EvNCHitTest)
#define EV_WM_KEYDOWN OWL_EV_MSG_(WM_KEYDOWN, EvKeyDown, ::owl::TDispatchKey)
#define EV_WM_KEYUP OWL_EV_MSG_(WM_KEYUP, EvKeyUp, ::owl::TDispatchKey)
// For the character messages the key argument is a character code, not a virtual key.
#define EV_WM_CHAR OWL_EV_MSG_(WM_CHAR, EvChar, ::owl::TDispatchKey)
#define EV_WM_SYSKEYDOWN OWL_EV_MSG_(WM_SYSKEYDOWN, EvSysKeyDown, ::owl::TDispatchKey)
#define EV_WM_SYSKEYUP OWL_EV_MSG_(WM_SYSKEYUP, EvSysKeyUp, ::owl::TDispatchKey)
#define EV_WM_SYSCHAR OWL_EV_MSG_(WM_SYSCHAR, EvSysChar, ::owl::TDispatchKey)
#define EV_WM_SETFOCUS OWL_EV_MSG_(WM_SETFOCUS, EvSetFocus, ::owl::TDispatchHwnd)
#define EV_WM_KILLFOCUS OWL_EV_MSG_(WM_KILLFOCUS, EvKillFocus, ::owl::TDispatchHwnd)
#define EV_WM_ACTIVATE OWL_EV_(WM_ACTIVATE, EvActivate)
#define EV_WM_ACTIVATEAPP OWL_EV_(WM_ACTIVATEAPP, EvActivateApp)
#define EV_WM_SHOWWINDOW OWL_EV_(WM_SHOWWINDOW, EvShowWindow)
#define EV_WM_ENABLE OWL_EV_(WM_ENABLE, EvEnable)
#define EV_WM_WINDOWPOSCHANGED OWL_EV_(WM_WINDOWPOSCHANGED, EvWindowPosChanged)
#define EV_WM_WINDOWPOSCHANGING OWL_EV_(WM_WINDOWPOSCHANGING, EvWindowPosChanging)
#define EV_WM_GETMINMAXINFO OWL_EV_(WM_GETMINMAXINFO, EvGetMinMaxInfo)
#define EV_WM_CAPTURECHANGED OWL_EV_(WM_CAPTURECHANGED, EvCaptureChanged)
#define EV_WM_CANCELMODE OWL_EV_MSG_(WM_CANCELMODE, EvCancelMode, ::owl::TDispatchNoArgs)
#define EV_WM_CONTEXTMENU OWL_EV_(WM_CONTEXTMENU, EvContextMenu)
#define EV_WM_INITMENUPOPUP OWL_EV_(WM_INITMENUPOPUP, EvInitMenuPopup)
#define EV_WM_UNINITMENUPOPUP OWL_EV_(WM_UNINITMENUPOPUP, EvUnInitMenuPopup)
#define EV_WM_MENUSELECT OWL_EV_(WM_MENUSELECT, EvMenuSelect)
#define EV_WM_HSCROLL OWL_EV_MSG_(WM_HSCROLL, EvHScroll, ::owl::TDispatchScroll)
#define EV_WM_VSCROLL OWL_EV_MSG_(WM_VSCROLL, EvVScroll, ::owl::TDispatchScroll)
#define EV_WM_GETDLGCODE OWL_EV_(WM_GETDLGCODE, EvGetDlgCode)
#define EV_WM_SETFONT OWL_EV_(WM_SETFONT, EvSetFont)
#define EV_WM_SYSCOLORCHANGE OWL_EV_MSG_(WM_SYSCOLORCHANGE, EvSysColorChange, ::owl::TDispatchNoArgs)
#define EV_WM_THEMECHANGED OWL_EV_MSG_(WM_THEMECHANGED, EvThemeChanged, ::owl::TDispatchNoArgs)
// The constant is qualified so that the macro also works in tables outside namespace owl.
#define EV_WM_CHILDINVALID OWL_EV_(::owl::WM_CHILDINVALID, EvChildInvalid)
// The type is the distance from WM_CTLCOLORMSGBOX, which matches the CTLCOLOR_ constants: 0x0138 -
// 0x0132 = 6, CTLCOLOR_STATIC. The other colour entries work the same way, for example 0x0133 -
// 0x0132 = 1 for an edit control. All of them call EvCtlColor, so a class that lists several must
// look at ctlType.
#define EV_WM_CTLCOLORSTATIC \
  OWL_EV_MSG_(WM_CTLCOLORSTATIC, EvCtlColor, ::owl::TDispatchCtlColor<WM_CTLCOLORSTATIC - WM_CTLCOLORMSGBOX>)
#define EV_WM_CTLCOLOREDIT \
  OWL_EV_MSG_(WM_CTLCOLOREDIT, EvCtlColor, ::owl::TDispatchCtlColor<WM_CTLCOLOREDIT - WM_CTLCOLORMSGBOX>)
#define EV_WM_CTLCOLORBTN \
  OWL_EV_MSG_(WM_CTLCOLORBTN, EvCtlColor, ::owl::TDispatchCtlColor<WM_CTLCOLORBTN - WM_CTLCOLORMSGBOX>)
#define EV_WM_CTLCOLORLISTBOX \
  OWL_EV_MSG_(WM_CTLCOLORLISTBOX, EvCtlColor, ::owl::TDispatchCtlColor<WM_CTLCOLORLISTBOX - WM_CTLCOLORMSGBOX>)
#define EV_WM_CTLCOLORDLG \
  OWL_EV_MSG_(WM_CTLCOLORDLG, EvCtlColor, ::owl::TDispatchCtlColor<WM_CTLCOLORDLG - WM_CTLCOLORMSGBOX>)
#define EV_WM_CTLCOLORSCROLLBAR \
  OWL_EV_MSG_(WM_CTLCOLORSCROLLBAR, EvCtlColor, ::owl::TDispatchCtlColor<WM_CTLCOLORSCROLLBAR - WM_CTLCOLORMSGBOX>)
