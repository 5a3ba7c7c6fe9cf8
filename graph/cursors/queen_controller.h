#pragma once
// QueenController: holds a graph's cursors, draws them, hit-tests them and drives the drag
// protocol. Order[0] is hit-tested first and drawn last. It is a drawer (the engine gives it
// the windows, transforms and plot size) and a message sender (drag begin and end).
#include <cfloat>
#include <cstdint>
#include <vector>

#include "graph/cursors/queen.h"
#include "graph/drawer/graph_drawer.h"
#include "graph/messsys/messsys.h"

namespace MGraph1 {

class QueenController : public GraphDrawer, public MessSys::MessageSender {
 public:
  struct HeldCursor {
    Queen* cursor;
    bool owned;
  };

  QueenController() = default;
  // Deletes the owned cursors.
  ~QueenController() override;

  // Every visible cursor's DrawCommitted, then every visible cursor's OnDraw with its chain and
  // OnDrawAfter; both passes from the last cursor of Order to the first.
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  // Pass the controller's window to every cursor of Order.
  void OnXWindowChanged() override;
  void OnYWindowChanged() override;

  // Keeps the cursor (deleted with the controller when owned) and puts it first in Order.
  void Hold(Queen* cursor, bool owned);
  // Takes the first occurrence out of Order (the held list keeps it).
  void RemoveFromOrder(Queen* cursor);

  // Among the visible, draggable cursors of Order the one with the smallest Distance from
  // (x, y) relative to the plot (the first on ties), when that distance is below HitLimit.
  Queen* HitTest(double x, double y, int32_t* index = nullptr);
  // The press (client pixels): see the README. True when a cursor is being dragged.
  bool StartDrag(int32_t x, int32_t y, const RECT& plot);
  // A move during the drag; true when a cursor's position changed.
  bool DragTo(int32_t x, int32_t y, const RECT& plot);
  // The release at (x, y) in data units: MoveTo for every cursor of Order, no cursor dragged
  // any more, MessageQueenControllerTrackEnd broadcast.
  void FinishDrag(double x, double y);

  // The pointer in data units from client pixels through the primary transforms.
  DataPoint PointerToData(int32_t x, int32_t y, const RECT& plot) const;

  Queen* Dragged = nullptr;
  std::vector<Queen*> Order;
  std::vector<HeldCursor> Held;
  int32_t FontSize = 8;
  double HitLimit = DBL_MAX;  // compared with squared pixel distances
};

}  // namespace MGraph1
