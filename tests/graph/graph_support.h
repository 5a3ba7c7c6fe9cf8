#pragma once
// A white canvas (memory DC with a 24-bit bitmap) to draw graph drawers into and read pixels
// back from, plus helpers to give drawers transforms.
#include <cstdlib>
#include <string>

#include <owl/dc.h>
#include <pl/capture.h>
#include <windows.h>

#include "graph/drawer/graph_drawer.h"

namespace graphtest {

class Canvas {
 public:
  Canvas(int width, int height)
      : dc_(CreateCompatibleDC(nullptr)), bitmap_(CreateBitmap(width, height, 1, 24, nullptr)), width_(width),
        height_(height) {
    previous_ = SelectObject(dc_, bitmap_);
    tdc_ = new owl::TDC(dc_);
    Clear();
  }
  ~Canvas() {
    delete tdc_;
    SelectObject(dc_, previous_);
    DeleteObject(bitmap_);
    DeleteDC(dc_);
  }
  Canvas(const Canvas&) = delete;
  Canvas& operator=(const Canvas&) = delete;

  void Clear(COLORREF colour = 0xFFFFFF) {
    HBRUSH brush = CreateSolidBrush(colour);
    RECT r{0, 0, width_, height_};
    FillRect(dc_, &r, brush);
    DeleteObject(brush);
  }
  HDC hdc() const { return dc_; }
  owl::TDC& dc() { return *tdc_; }
  COLORREF At(int x, int y) const { return GetPixel(dc_, x, y); }
  // Pixels in the rectangle that are not `background`.
  int CountNot(COLORREF background, RECT r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) != background) ++n;
    return n;
  }
  int CountNot(COLORREF background = 0xFFFFFF) const { return CountNot(background, {0, 0, width_, height_}); }
  int CountColour(COLORREF colour, RECT r) const {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < r.right; ++x)
        if (At(x, y) == colour) ++n;
    return n;
  }
  // Writes the canvas as <name>.png into the folder named by PRESSORA_GRAPH_CAPTURES, for
  // looking at it; true when the variable is not set.
  bool Save(const std::string& name) const {
    const char* dir = std::getenv("PRESSORA_GRAPH_CAPTURES");
    if (!dir || !*dir) return true;
    pl::Surface surface;
    std::string path = std::string(dir) + "/" + name + ".png";
    return pl::CopyDCPixels(dc_, &surface) &&
           pl::WriteSurfacePng(surface, std::wstring(path.begin(), path.end()).c_str());
  }

 private:
  HDC dc_;
  HBITMAP bitmap_;
  HGDIOBJ previous_;
  owl::TDC* tdc_;
  int width_, height_;
};

// Transforms for a plot of width x height pixels showing x in [x0, x1] and y in [y0, y1]
// upwards, kept by the test and handed to drawers without ownership.
struct Transforms {
  MGraph1::TransformPair x, y, xs{1.0, 0.0}, ys{1.0, 0.0};
  Transforms(int width, int height, double x0, double x1, double y0, double y1) {
    x = {width / (x1 - x0), -x0};
    y = {-height / (y1 - y0), -y1};
  }
  void Give(MGraph1::GraphDrawer& d) {
    d.SetXTransform(&x);
    d.SetYTransform(&y);
    d.SetXSecondary(&xs);
    d.SetYSecondary(&ys);
  }
};

}  // namespace graphtest
