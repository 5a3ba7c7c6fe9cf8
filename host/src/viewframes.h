#pragma once
// The host's view frames: each open view of a module view class lives in a frame of its own,
// a child window of the main window's workspace (or, without one, a top-level window) with a
// caption (the view's title) and a client area window that the view window is created in
// (IZELViewFrame slot 4) and that keeps the view window filling it. Closing the frame window
// (WM_CLOSE) closes the view. When the display's DPI changes, a frame takes its size at the new
// DPI (a child frame within the workspace) and its view lays itself out again.
//
// The host also routes the framework's commands and messages to an open view: enable queries
// and commands through the view's IZELCommandHandler (its proxy), messages through the router.
#include <functional>
#include <string>

#include "comutil.h"
#include "menus.h"
#include "quellmar/framework.h"
#include "tracked.h"

namespace quellmar {

class Framework;
class Host;

// Framework command and message ids a host sends to its views.
constexpr DWORD ZEL_FRAMEWORK_CMD_PRINT = 0x80170000;
constexpr DWORD ZEL_FRAMEWORK_CMD_VIEW = 0x80170001;
constexpr DWORD ZEL_FRAMEWORK_CMD_COPY = 0x80170004;
constexpr DWORD ZEL_FRAMEWORK_MSG_SITE_CHANGED = 0x8001000D;
constexpr DWORD ZEL_FRAMEWORK_MSG_COPY = 0x80010008;
constexpr DWORD ZEL_FRAMEWORK_MSG_PRINT = 0x8001000B;
constexpr DWORD ZEL_FRAMEWORK_MSG_PRINT_PREVIEW = 0x8001000C;

class QMAPI ViewFrame final : public IZELViewFrame, public Tracked {
 public:
  // Makes the frame window (a top-level window owned by `owner`, which may be null) and its
  // client area window, shown, at a position cascaded by `index`. Null when the windows cannot
  // be made.
  static Ref<ViewFrame> Make(HWND owner, const std::wstring& title, int index);
  // The same as a child frame of `area` (the main window's workspace), placed on top of the
  // other frames there.
  static Ref<ViewFrame> MakeChild(HWND area, const std::wstring& title, int index);
  // The frame's size before the DPI (the system's DPI scales it) and the cascade step.
  static constexpr int kWidth = 640;
  static constexpr int kHeight = 480;
  static constexpr int kCascadeStep = 30;
  static constexpr int kCascadeCount = 10;
  // Where frame `index` goes: cascaded from the top left corner.
  static POINT CascadePosition(int index);
  // The place of frame `index` (from the back, 0 in the corner) when `count` frames are cascaded
  // in a workspace whose client area is `area`: each frame keeps inside it. The frames are the
  // default size, made smaller where the cascade's steps would carry them out; the cascade has
  // fewer places (and starts again from the corner) where that would leave a frame less than
  // half the workspace.
  static RECT CascadePlace(int index, int count, SIZE area);

  QM_IUNKNOWN_METHODS
  QM_RESERVED(03)
  // 4: the client area window.
  HRESULT STDMETHODCALLTYPE GetParentWindow(HWND* parent) noexcept override;
  // 5: the view asks whether it may close: 0, or the answer set with SetCloseAnswer.
  HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept override;

  HWND frame_window() const { return frame_; }
  HWND client_window() const { return client_; }
  // The view window made in the client area (its first child), or null.
  HWND view_window() const;
  // Sets the caption.
  void SetTitle(const std::wstring& title);
  // Sizes the view window to the client area.
  void FitView();
  // What Close answers (tests use a nonzero answer to keep a view open).
  void SetCloseAnswer(HRESULT answer) { close_answer_ = answer; }
  int close_calls() const { return close_calls_; }
  // Called when the frame window is asked to close (WM_CLOSE); without one the frame stays.
  void SetCloseRequest(std::function<void()> request) { close_request_ = std::move(request); }
  // Destroys the frame window and its client area (and whatever is still in it).
  void DestroyWindows();
  std::string Describe() const override { return "ViewFrame \"" + Narrow(title_) + "\""; }

 protected:
  void Dispose() noexcept override;

 private:
  ViewFrame() : Tracked("ViewFrame") {}
  static Ref<ViewFrame> MakeIn(HWND parent, bool child, const std::wstring& title, int index);
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELViewFrame>::value) return static_cast<IZELViewFrame*>(this);
    return nullptr;
  }
  static LRESULT CALLBACK FrameProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK ClientProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static ViewFrame* FromWindow(HWND hwnd);

  HWND frame_ = nullptr;
  HWND client_ = nullptr;
  // The DPI the frame was last laid out at.
  int dpi_ = 96;
  std::wstring title_;
  HRESULT close_answer_ = S_OK;
  int close_calls_ = 0;
  std::function<void()> close_request_;
};

// Opens the window of `view` in a new frame when the view answers IClientWindow: the frame is
// made (a child frame of `area` when it is given, else a top-level frame owned by `owner`),
// the view creates its window in the frame's client area (IClientWindow slot 3), the window is
// sized to it and the frame takes the view's title. Null (and no frame) when the view has no
// client window or its window cannot be made; `error` says why.
QMAPI Ref<ViewFrame> OpenViewFrame(IDocView2* view, HWND owner, HWND area, int index, std::wstring* error);

// The framework's state query of command `id` to `view` (its IZELCommandHandler).
QMAPI CommandState QueryViewCommand(IDocView2* view, DWORD id);
// Runs command `id` of `view`: S_OK when a handler ran, S_FALSE when none exists.
QMAPI HRESULT InvokeViewCommand(IDocView2* view, DWORD id);
// Delivers a message (id and flags, no payload) to `view` through the framework's router:
// S_OK when the view took it, S_FALSE when not.
QMAPI HRESULT SendViewMessage(Framework& framework, IDocView2* view, DWORD id, DWORD flags = 0);

// The view window of an open frame as a PNG picture (frame and caption excluded).
QMAPI bool CaptureViewPng(const ViewFrame& frame, const std::wstring& path, std::wstring* error);

// What a command "view" of the command line does: opens a view of the view class named
// `nameOrId` (its name, or its id in hex or decimal) on the active document (opening a
// document first when none is open), prints the state of the framework's copy, print and view
// commands, writes the view's picture to `pngPath` (unless empty) and closes the view. False
// (with a message) when there is no such class or the view does not open, close or capture.
QMAPI bool RunView(Host& host, const std::string& nameOrId, const std::wstring& pngPath);

// The options of the command "view" beyond the class.
struct ViewOptions {
  // The view's picture: a PNG file of the window, or an SVG file of the view as it copies
  // itself to the clipboard (by the extension, .png or .svg); empty: none.
  std::wstring capture;
  // A PDF file the view prints itself to (its print command through the host's print service on
  // the default printer); empty: none.
  std::wstring print;
  // The cycle group shown first, chosen as a user does (Home, then Right N times with the
  // keyboard focus in the view); -1: the document's current one.
  long group = -1;
  // The Table view: a file its Export button writes (tab-separated text, or CSV for ".csv"),
  // and a CSV file the document's worksheet is saved to after its "Add to Tabulon" button;
  // empty: none.
  std::wstring exportPath;
  std::wstring tabulonPath;
};

// The Table view's Export as a user runs it: the Export button (id 1001) of the view window
// `view` is pressed and the save dialog is answered with `path` (made absolute; an existing
// file is replaced, as the user confirms). False, with `why`, when the view has no Export
// button or no table, or the file was not written.
QMAPI bool ExportTableView(HWND view, const std::wstring& path, std::string* why);
// The Table view's "Add to Tabulon" button (id 1003) pressed, then the last opened document's
// worksheet saved to `path` (quellmar::tabulon::RunTabulonSave). False, with `why`, when the
// view has no such button or the worksheet cannot be saved.
QMAPI bool CopyTableViewToTabulon(Host& host, HWND view, const std::wstring& path, std::string* why);
// The command "view" with its options; the view class may also be named by the last word of its
// name ("analysis" for "Pressora Analysis View"). False (with a message) as RunView, and when the
// group is not there, or the picture or the print cannot be made.
QMAPI bool RunView(Host& host, const std::string& nameOrId, const ViewOptions& options);

// Steps an open view window to cycle group `group` (from 0) as a user does: Home, then Right
// `group` times with the keyboard focus in the view. False (with `why`) when the view shows no
// groups or has no such group.
QMAPI bool ChooseViewGroup(HWND view, long group, std::string* why);
// The view's copy of itself (the enhanced metafile it puts on the clipboard) as an SVG file.
QMAPI bool CopyViewToSvg(Framework& framework, IDocView2* view, const std::wstring& path, std::string* why);

}  // namespace quellmar
