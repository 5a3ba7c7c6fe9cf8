#pragma once
// The host's main window: the application's frame with its menu bar, a workspace that holds
// the view frames of the open documents (child frames that cascade, overlap and come to the
// front when clicked), and a status line at the bottom. The module's dialogs and message boxes
// are owned by it (IZELHostApplication slot 10), and its workspace is the parent of every view
// frame.
//
// The menu bar holds the host's menus and, at the extension place, the module's menus built
// from the commands it registered: "&File" (print, print preview, exit), "&Edit" (copy), the
// module's menus, "&Window" (the Tabulon worksheet, cascade, the open frames). Before a menu
// opens, each item takes the state its owner reports; while an item is highlighted the status
// line shows its status text.
#include <string>
#include <vector>

#include "comutil.h"
#include "menus.h"
#include "viewframes.h"

namespace quellmar {

class Framework;
class Workspace;
class RecordingDocument;

class QMAPI MainWindow {
 public:
  MainWindow(Framework* framework, MenuTree* menus, Workspace* workspace);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  // Makes the window (sized by the system's DPI, within the screen's work area), its
  // workspace, status line and menu bar, and shows it. False when a window cannot be made.
  bool Create();
  // Closes the worksheet frames and destroys the window and everything in it.
  void Destroy();

  HWND window() const { return window_; }
  HWND workspace_area() const { return area_; }
  HWND status_line() const { return status_; }
  HMENU menu_bar() const { return bar_; }

  // Menu item ids of the host's own items; the module's commands get ids from kFirstCommandItem
  // on, the open frames in the Window menu from kFirstFrameItem on.
  static constexpr UINT kItemPrint = 0x0100;
  static constexpr UINT kItemPrintPreview = 0x0101;
  static constexpr UINT kItemExit = 0x0102;
  static constexpr UINT kItemCopy = 0x0110;
  static constexpr UINT kItemTabulon = 0x0120;
  static constexpr UINT kItemCascade = 0x0121;
  static constexpr UINT kFirstFrameItem = 0x0200;
  static constexpr UINT kMaxFrameItems = 9;
  static constexpr UINT kFirstCommandItem = 0x1000;

  // Builds the menu bar again from the commands the module registered (the host does it once
  // the module has loaded and set its classes up).
  void RebuildMenuBar();
  // The menu item of the module's command `commandId`, 0 when it has none.
  UINT ItemOfCommand(DWORD commandId) const;
  // Runs a menu item as a click on it would (WM_COMMAND): false when the item is unknown or
  // disabled.
  bool RunItem(UINT item);

  // The status line's text ("Ready" when no menu item is highlighted).
  void SetStatusText(const std::wstring& text);
  std::wstring status_text() const;
  static constexpr const wchar_t* kReady = L"Ready";

  // The frames in the workspace, the front one first.
  std::vector<HWND> Frames() const;
  // The front frame, or null.
  HWND ActiveFrame() const;
  // Brings a frame to the front.
  void ActivateFrame(HWND frame);
  // Puts the frames in a cascade from the top left corner, the front one last.
  void Cascade();

  // Opens the worksheet of `document` (of the active view's document, else of the last opened
  // document, when null) in a frame, or brings its frame to the front. The frame's window, or
  // null (with a message in *error) when no document is open.
  HWND OpenTabulon(RecordingDocument* document, std::wstring* error);
  // The worksheet frame of `document`, or null.
  HWND TabulonFrame(RecordingDocument* document) const;
  // Closes the windows the main window opened on `document` (it is closing).
  void CloseWindowsOf(RecordingDocument* document);

  // The whole main window, or one of its frames, as a PNG picture.
  bool CapturePng(const std::wstring& path, std::wstring* error) const;

 private:
  struct SheetFrame {
    Ref<ViewFrame> frame;
    RecordingDocument* document = nullptr;
  };

  static LRESULT CALLBACK Proc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK AreaProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  static LRESULT CALLBACK StatusProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp);
  LRESULT Handle(UINT msg, WPARAM wp, LPARAM lp);
  void Layout();
  int StatusHeight() const;
  void UpdatePopup(HMENU popup);
  void UpdateWindowMenu(HMENU popup);
  void ShowItemStatus(UINT item, UINT flags);
  bool ItemEnabled(UINT item);
  Ref<IDocView2> ActiveView() const;
  bool SendToActiveView(DWORD messageId);
  void CloseSheet(HWND frameWindow);

  Framework* framework_;
  MenuTree* menus_;
  Workspace* workspace_;
  HWND window_ = nullptr;
  HWND area_ = nullptr;
  HWND status_ = nullptr;
  HMENU bar_ = nullptr;
  HMENU window_menu_ = nullptr;
  UINT window_menu_fixed_ = 0;        // items of the Window menu before the frame list
  std::vector<DWORD> command_items_;  // command id of menu item kFirstCommandItem + i
  std::vector<HWND> frame_items_;     // frame of menu item kFirstFrameItem + i
  std::vector<SheetFrame> sheets_;
};

class Host;
// The command "window FILE": writes the main window's picture (PNG) to FILE; false, with the
// reason printed, when it cannot be written.
QMAPI bool RunWindowPicture(Host& host, const std::string& path);

}  // namespace quellmar
