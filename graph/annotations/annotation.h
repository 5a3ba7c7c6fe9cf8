#pragma once
// Overlays: drawers that react to the mouse and are painted over the engine's cached graph.
// BasicAnnotation marks the data point nearest the pointer (found by its source's readout) and
// offers the readout text as the hint.
#include <cfloat>
#include <cstdint>

#include <owl/dc.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "graph/drawer/graph_drawer.h"
#include "graph/messsys/graph_messages.h"
#include "graph/plotdata/plot_data.h"

namespace MGraph1 {

class Annotation : public GraphDrawer {
 public:
  ~Annotation() override;
  // A click (press and release close together); true when handled.
  virtual bool OnClick(const RECT& plot, UINT keys, POINT press, POINT point) = 0;
  // A pointer move (client pixels); true when the overlay changed.
  virtual bool OnMouseMove(int32_t x, int32_t y, const RECT& plot, const RECT& outer) = 0;
  virtual bool SetPosition(double x, double y, const RECT& plot) = 0;
  virtual bool GetHint(ORV::String* text) = 0;
  virtual void OnPaintBegin() = 0;
  // True when drawing the overlay again erases its last marker, so the engine may draw
  // overlays straight onto the window.
  virtual bool DrawsReversibly() = 0;
  virtual bool OnClickItem(int32_t item, const RECT& plot, UINT keys, POINT press, POINT point) = 0;
  virtual void SetSource(PlotDataBase* source, int32_t series, bool owned) = 0;
};

class BasicAnnotation : public Annotation {
 public:
  BasicAnnotation() = default;
  // Deletes an owned source.
  ~BasicAnnotation() override;

  bool OnClick(const RECT& plot, UINT keys, POINT press, POINT point) override;
  bool OnMouseMove(int32_t x, int32_t y, const RECT& plot, const RECT& outer) override;
  bool SetPosition(double x, double y, const RECT& plot) override;
  bool GetHint(ORV::String* text) override;
  void OnPaintBegin() override;
  bool DrawsReversibly() override;
  bool OnClickItem(int32_t item, const RECT& plot, UINT keys, POINT press, POINT point) override;
  void SetSource(PlotDataBase* source, int32_t series, bool owned) override;
  // The marker at the found point (see the README), drawn with RopMode and the DC's pen.
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;

  int32_t RopMode = R2_NOT;
  int32_t ArmLength = 3;
  int32_t MarkerKind = 1;
  DataPoint Position{-DBL_MAX, -DBL_MAX};
  ORV::String HintText;
  PlotDataBase* Source = nullptr;
  int32_t SourceSeries = 0;
  bool OwnsSource = false;
  bool Valid = false;
  bool Found = false;
  POINT LastDrawn{0, 0};
  bool Drawn = false;

 private:
  // Runs the source's readout over info; the lookup's result.
  bool Look(ReadoutInfo& info);
  void DrawMarker(HDC dc, const RECT& plot, int x, int y) const;
};

}  // namespace MGraph1
