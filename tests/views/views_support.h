#pragma once
// What the tests of the module's views over a started host share: probes of a captured
// picture's pixels, keeping a picture when PRESSORA_VIEW_CAPTURES names a folder, and the
// fixture base that runs the host on the virtual clock and, after each test, lets go of the
// view and puts the display resolution and the clipboard back.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include <owl/window.h>
#include <pl/automation.h>
#include <pl/automation_gdi.h>
#include <pl/capture.h>
#include <pl/regional.h>

#include "support/module_host.h"

namespace testsupport {

inline COLORREF Pixel(const pl::Surface& s, int x, int y) {
  const uint8_t* p = &s.pixels[(static_cast<size_t>(y) * s.width + x) * 3];
  return RGB(p[0], p[1], p[2]);
}

// Pixels of `colour` inside `r` (inside: true) or in the rest of the surface.
inline int Count(const pl::Surface& s, COLORREF colour, const RECT& r, bool inside) {
  int n = 0;
  for (int y = 0; y < s.height; ++y)
    for (int x = 0; x < s.width; ++x) {
      const bool in = x >= r.left && x < r.right && y >= r.top && y < r.bottom;
      if (in == inside && Pixel(s, x, y) == colour) ++n;
    }
  return n;
}

inline void Keep(const pl::Surface& s, const std::string& name) {
  if (const char* dir = std::getenv("PRESSORA_VIEW_CAPTURES"))
    pl::WriteSurfacePng(s, quellmar::Widen(std::string(dir) + "/" + name + ".png").c_str());
}

// The module over a started host with one view of type `View` under test in `view_` (its host
// view in `docView_`).
template <class View>
class ViewHost : public ModuleHost {
 protected:
  void SetUp() override {
    pl::SetVirtualClock(true);
    ModuleHost::SetUp();
  }
  void TearDown() override {
    view_ = nullptr;
    ModuleHost::TearDown();
    pl::SetDisplayDpi(96, 96);
    pl::automation::ResetClipboard();
  }

  // Opens the view of class `viewClass` on the open recording and runs until idle; the view, or
  // null when none opened.
  View* OpenViewOf(const GUID& viewClass) {
    const LONG id = static_cast<LONG>(host_.framework().MakeId(viewClass, 1));
    EXPECT_EQ(host_.workspace().OpenViewOf(id, static_cast<IKymarDocument*>(recording_.get())), S_OK);
    auto views = host_.workspace().Views();
    if (views.empty() || !views.back().frame) return nullptr;
    docView_ = views.back().view.get();
    pl::automation::RunUntilIdle();
    view_ = dynamic_cast<View*>(owl::GetWindowPtr(views.back().frame->view_window()));
    return view_;
  }

  View* view_ = nullptr;
  IDocView2* docView_ = nullptr;
};

}  // namespace testsupport
