// The quellmar command "window FILE": a picture of the main window as it stands.
#include "host.h"
#include "mainwindow/main_window.h"

namespace quellmar {

bool RunWindowPicture(Host& host, const std::string& path) {
  std::wstring error;
  if (!host.main_frame().CapturePng(Widen(path), &error)) {
    host.app().Print("quellmar: window: " + Narrow(error));
    return false;
  }
  host.app().Print("window picture: " + path);
  return true;
}

}  // namespace quellmar
