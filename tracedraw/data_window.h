#pragma once
// The data window: the child window a data pane draws in. The pane owns no window; the data
// window is derived from both the window part (DataWinBase) and the pane, turns window
// messages into pane operations and implements the window services the pane asks for
// (invalidation, scrolling the client area, moving, timers, creating its controls). Its mouse,
// timer, cursor and notification messages also reach the pane's interactive objects.
//
// DataWinBase holds what does not depend on the pane: the keyboard accelerators
// "KYMARDRAWACCELS" (the arrow keys scroll), the thread keyboard hook that shows the size-all
// cursor while Ctrl is held over a data window (the wheel zooms then), and the response table.
// Every table entry calls a virtual handler, so DataWin<Pane> changes behaviour by overriding
// handlers, not the table.
#include <memory>

#include <owl/dc.h>
#include <owl/window.h>
#include <windows.h>

#include "tracedraw/controls.h"
#include "tracedraw/preview_pane.h"

namespace KymarDraw {

class DataPane;

// The commands of the keyboard accelerators and the scroll-bar action each one sends.
constexpr UINT kCmScrollLineLeft = 16802;
constexpr UINT kCmScrollLineRight = 16803;
constexpr UINT kCmScrollPageLeft = 16804;
constexpr UINT kCmScrollPageRight = 16805;
// The control id of a data window's scroll bar.
constexpr int kScrollBarControlId = 100;

// The scroll-bar action of a keyboard scroll command, or -1 for another id.
int ScrollCodeOfCommand(UINT id);

class DataWinBase : public owl::TWindow {
 public:
  explicit DataWinBase(owl::TWindow* parent);
  ~DataWinBase() override;
  DataWinBase(const DataWinBase&) = delete;
  DataWinBase& operator=(const DataWinBase&) = delete;

  // Controls made for the pane, children of this window's parent (none without a parent).
  virtual std::unique_ptr<ScrollBar> MakeScrollBarControl(DataPane* owner);
  virtual std::unique_ptr<ZoomControl> MakeZoomControl(DataPane* owner, DWORD style);
  // Thin window services; each does nothing before the window handle exists.
  virtual void MoveWindow(int x, int y, int width, int height, bool repaint);
  virtual void ScrollWindow(const owl::TRect& rect, int dx);
  virtual void Invalidate(bool erase = true);
  virtual void InvalidateRect(const owl::TRect& rect, bool erase);
  using owl::TWindow::GetClientRect;
  virtual void GetClientRect(owl::TRect& rect) const;

  // Handlers of the response table.
  virtual void EvMove(const owl::TPoint& position);
  virtual void EvSize(owl::uint sizeType, const owl::TSize& size);
  // Never erases: the pane paints every pixel.
  virtual bool EvEraseBkgnd(HDC dc);
  virtual void EvPaint() = 0;
  virtual void EvLButtonDown(owl::uint keys, const owl::TPoint& point);
  virtual void EvLButtonDblClk(owl::uint keys, const owl::TPoint& point);
  // Takes the keyboard focus first.
  virtual void EvLButtonUp(owl::uint keys, const owl::TPoint& point);
  virtual void EvRButtonDown(owl::uint keys, const owl::TPoint& point);
  virtual void EvRButtonUp(owl::uint keys, const owl::TPoint& point);
  virtual void EvTimer(owl::uint timerId);
  virtual bool EvMouseWheel(owl::uint keys, int delta, const owl::TPoint& point);
  // Sets the process-wide pointer-over-a-data-window flag; EvMouseLeave clears it.
  virtual void EvMouseMove(owl::uint keys, const owl::TPoint& point);
  virtual void EvMouseLeave();
  // The window's own cursor only for its own handle; true for any other window.
  virtual bool EvSetCursor(HWND window, owl::uint hitTest, owl::TMsgId mouseMessage);
  virtual void EvInitMenuPopup(HMENU popup, owl::uint index, bool isSysMenu);
  virtual void EvUnInitMenuPopup(HMENU menu, owl::uint flags);
  virtual void EvMenuSelect(owl::uint itemId, owl::uint flags, HMENU menu);

  // The accelerator table turns key messages of this window into its commands.
  bool PreProcessMsg(MSG& msg) override;

  // Process-wide state of the data windows (for the owner and for tests).
  static HHOOK KeyboardHook();
  static bool PointerOverDataWindow();
  static int LiveDataWindows();

 protected:
  static void SetPointerOverDataWindow(bool over);

 private:
  static LRESULT CALLBACK KeyboardHookProc(int code, WPARAM wParam, LPARAM lParam);
  HACCEL accelerators_ = nullptr;

  DECLARE_RESPONSE_TABLE(DataWinBase);
};

// The data window over a pane type. The pane is a base, so window and pane live and die
// together.
template <class Pane>
class DataWin : public DataWinBase, public Pane {
 public:
  template <class... Args>
  explicit DataWin(owl::TWindow* parent, Args&&... paneArgs)
      : DataWinBase(parent), Pane(static_cast<Args&&>(paneArgs)...) {}
  // CleanupWindow must run while the pane part is still there.
  ~DataWin() override {
    if (GetHandle()) Destroy();
    if (update_) ::DeleteObject(update_);
  }

  // Window services of the pane.
  void MoveWindow(int x, int y, int width, int height, bool repaint) override {
    DataWinBase::MoveWindow(x, y, width, height, repaint);
  }
  void ScrollWindow(const owl::TRect& rect, int dx) override { DataWinBase::ScrollWindow(rect, dx); }
  void InvalidateRect(const owl::TRect& rect, bool erase) override { DataWinBase::InvalidateRect(rect, erase); }
  void UpdateWindow() override {
    if (GetHandle()) owl::TWindow::UpdateWindow();
  }
  // A window timer without a callback: its WM_TIMER reaches the interactive objects.
  bool StartTimer(UINT id, UINT milliseconds) override {
    return GetHandle() && owl::TWindow::SetTimer(id, milliseconds) != 0;
  }
  bool StopTimer(UINT id) override { return GetHandle() && owl::TWindow::KillTimer(id); }
  std::unique_ptr<ScrollBar> CreateScrollBarControl() override { return MakeScrollBarControl(this); }
  std::unique_ptr<ZoomControl> CreateZoomControl(DWORD style) override { return MakeZoomControl(this, style); }
  // Every command is enabled while the window is.
  bool IsCommandEnabled(int) const override { return GetHandle() && owl::TWindow::IsWindowEnabled(); }

  // Keyboard scroll commands go to the scroll-bar window as WM_HSCROLL (0); without one they
  // do nothing (1).
  owl::TResult EvCommand(owl::uint id, HWND control, owl::uint notifyCode) override {
    const int code = ScrollCodeOfCommand(id);
    if (code < 0) return owl::TWindow::EvCommand(id, control, notifyCode);
    auto* bar = dynamic_cast<owl::TWindow*>(this->ScrollBarControl());
    if (!bar || !bar->GetHandle()) return 1;
    bar->SendMessage(WM_HSCROLL, static_cast<WPARAM>(code), reinterpret_cast<LPARAM>(bar->GetHandle()));
    return 0;
  }
  // The notification is offered to the interactive objects; handled or not, 0.
  owl::TResult EvNotify(owl::uint id, owl::TNotify& info) override {
    this->ObjectsNotify(id, &info);
    return 0;
  }

  // The pane's controls and its lanes' axes lie in the parent beside the window. A move that
  // keeps the size (no WM_SIZE follows) lays the pane out again at the new origin, so they
  // move with the window.
  void EvMove(const owl::TPoint& position) override {
    DataWinBase::EvMove(position);
    const POINT old = this->origin_;
    const bool moved = old.x != position.x || old.y != position.y;
    this->origin_ = POINT{position.x, position.y};
    if (!moved || this->Height() <= 0) return;
    owl::TRect client;
    GetClientRect(client);
    if (client.Width() != this->Width() || client.Height() != this->Height()) return;
    // Moved by someone other than the pane's placement: the rectangle it was placed in moves
    // with it (the preview bar lies at that rectangle's bottom).
    if (!this->placing_ && !this->outer_.IsEmpty()) this->outer_.Offset(position.x - old.x, position.y - old.y);
    Pane::Resize(owl::TSize(this->Width(), this->Height()));
  }
  // A minimised window (height 0) leaves the pane's layout as it is.
  void EvSize(owl::uint sizeType, const owl::TSize& size) override {
    DataWinBase::EvSize(sizeType, size);
    if (size.cx >= 0 && size.cy > 0) Pane::Resize(size);
  }
  void EvPaint() override {
    struct Held {
      Pane& pane;
      explicit Held(Pane& p) : pane(p) { pane.Lock(); }
      ~Held() { pane.Unlock(); }
    } held(*this);
    Pane::ApplyPendingChanges();
    if (!update_) update_ = ::CreateRectRgn(0, 0, 0, 0);
    const int kind = ::GetUpdateRgn(GetHandle(), update_, FALSE);
    hasUpdate_ = kind != ERROR && kind != NULLREGION;
    owl::TPaintDC dc(GetHandle());
    const owl::TRect paint(dc.Ps.rcPaint);
    Pane::Paint(dc, paint, hasUpdate_ ? update_ : nullptr);
  }
  void EvMouseMove(owl::uint keys, const owl::TPoint& point) override {
    if (tracking_ == 0) {
      TRACKMOUSEEVENT track{};
      track.cbSize = sizeof(track);
      track.dwFlags = TME_LEAVE;
      track.hwndTrack = GetHandle();
      ::TrackMouseEvent(&track);
      tracking_ = -1;
    }
    DataWinBase::EvMouseMove(keys, point);
    const POINT p{point.x, point.y};
    this->ForEachObjectOfGroup(kPassMove, [&](IInteractiveObject* o) { o->OnMouseMove(p, keys); });
  }
  void EvMouseLeave() override {
    tracking_ = 0;
    DataWinBase::EvMouseLeave();
    Pane::NotifyMouseLeave();
  }
  // The mouse buttons and the timers reach the interactive objects after the window's own
  // handling (a button release after the window took the focus).
  void EvLButtonDown(owl::uint keys, const owl::TPoint& point) override {
    DataWinBase::EvLButtonDown(keys, point);
    const POINT p{point.x, point.y};
    this->ForEachObjectOfGroup(kPassButton, [&](IInteractiveObject* o) { o->OnLButtonDown(p, keys); });
  }
  void EvLButtonDblClk(owl::uint keys, const owl::TPoint& point) override {
    DataWinBase::EvLButtonDblClk(keys, point);
    Pane::OnLButtonDblClk(keys, POINT{point.x, point.y});
  }
  void EvLButtonUp(owl::uint keys, const owl::TPoint& point) override {
    DataWinBase::EvLButtonUp(keys, point);
    const POINT p{point.x, point.y};
    this->ForEachObject([&](IInteractiveObject* o) { o->OnLButtonUp(p, keys); });
  }
  void EvRButtonDown(owl::uint keys, const owl::TPoint& point) override {
    DataWinBase::EvRButtonDown(keys, point);
    const POINT p{point.x, point.y};
    this->ForEachObject([&](IInteractiveObject* o) { o->OnRButtonDown(p, keys); });
  }
  void EvRButtonUp(owl::uint keys, const owl::TPoint& point) override {
    DataWinBase::EvRButtonUp(keys, point);
    const POINT p{point.x, point.y};
    this->ForEachObject([&](IInteractiveObject* o) { o->OnRButtonUp(p, keys); });
  }
  void EvTimer(owl::uint timerId) override {
    DataWinBase::EvTimer(timerId);
    this->ForEachObject([&](IInteractiveObject* o) { o->OnTimer(timerId); });
  }
  // The pane scrolls or zooms; the message is not marked as handled.
  bool EvMouseWheel(owl::uint keys, int delta, const owl::TPoint& point) override {
    Pane::OnMouseWheel(keys, delta, POINT{point.x, point.y});
    return false;
  }
  // The interactive objects are asked first: one that set the cursor ends the message.
  bool EvSetCursor(HWND window, owl::uint hitTest, owl::TMsgId mouseMessage) override {
    if (this->ObjectsSetCursor(window, hitTest, static_cast<UINT>(mouseMessage)) || window != GetHandle()) return true;
    return owl::TWindow::EvSetCursor(window, hitTest, mouseMessage);
  }

  bool Tracking() const { return tracking_ != 0; }
  bool HadUpdateRegion() const { return hasUpdate_; }

 protected:
  void SetupWindow() override {
    owl::TWindow::SetupWindow();
    SetFocus();
    Pane::Attach(GetParentH(), GetHandle());
  }
  void CleanupWindow() override {
    Pane::Detach();
    owl::TWindow::CleanupWindow();
  }

 private:
  HRGN update_ = nullptr;
  bool hasUpdate_ = false;
  LONG tracking_ = 0;
};

// The data window of the settings preview: a data window over the preview pane. The record
// may be null.
class PreviewDataWin : public DataWin<PreviewDataPane> {
 public:
  PreviewDataWin(owl::TWindow* parent, IUnknown* record) : DataWin<PreviewDataPane>(parent, record) {}

  std::unique_ptr<PreviewControl> CreatePreviewControl(DWORD style) override { return MakePreviewControl(this, style); }
  // The preview control bar, a child of this window's parent (none without a parent).
  virtual std::unique_ptr<PreviewControl> MakePreviewControl(PreviewDataPane* owner, DWORD style);
};

}  // namespace KymarDraw
