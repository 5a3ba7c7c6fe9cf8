/*
 * Runs the drag of a graph's cursors from press to release and paints them in two layers.
 * StartDrag picks the nearest cursor, puts it first in Order and resets every cursor; DragTo moves
 * it and lets the others react; FinishDrag commits all of them. Order decides hit priority and
 * stacking, while Held decides which cursors are deleted at the end.
 */
#include "graph/cursors/queen_controller.h"

#include <algorithm>

namespace MGraph1 {

QueenController::~QueenController() {
  for (const HeldCursor& held : Held)
    if (held.owned) delete held.cursor;
  Held.clear();
  Order.clear();
  Dragged = nullptr;
}

void QueenController::OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) {
  for (auto it = Order.rbegin(); it != Order.rend(); ++it) {
    if (!*it || !(*it)->Visible) continue;
    // Each cursor gets fresh copies, so a change to the rectangles cannot reach the next cursor.
    RECT p = plot, u = update;
    (*it)->DrawCommitted(dc, reference, p, u);
  }
  for (auto it = Order.rbegin(); it != Order.rend(); ++it) {
    if (!*it || !(*it)->Visible) continue;
    (*it)->ChainDraw(dc, reference, plot, update);
  }
}

void QueenController::OnXWindowChanged() {
  for (Queen* q : Order)
    if (q) q->SetXWindow(XWindow.Lower, XWindow.Upper);
}

void QueenController::OnYWindowChanged() {
  for (Queen* q : Order)
    if (q) q->SetYWindow(YWindow.Lower, YWindow.Upper);
}

// A cursor may be held as owned only once, because the destructor deletes each owned entry.
void QueenController::Hold(Queen* cursor, bool owned) {
  if (!cursor) return;
  Held.push_back({cursor, owned});
  Order.insert(Order.begin(), cursor);
}

void QueenController::RemoveFromOrder(Queen* cursor) {
  auto it = std::find(Order.begin(), Order.end(), cursor);
  if (it == Order.end()) return;
  Order.erase(it);
  // Without this, DragTo would go on moving a cursor that is no longer in Order.
  if (Dragged == cursor) Dragged = nullptr;
}

Queen* QueenController::HitTest(double x, double y, int32_t* index) {
  Queen* best = nullptr;
  double bestDistance = 0;
  int32_t bestIndex = -1;
  for (size_t i = 0; i < Order.size(); ++i) {
    Queen* q = Order[i];
    if (!q || !q->Visible || !q->Draggable) continue;
    const double d = q->Distance(x, y);
    if (!best || d < bestDistance) {
      best = q;
      bestDistance = d;
      bestIndex = static_cast<int32_t>(i);
    }
  }
  // HitLimit is squared, so 25 means a radius of 5 pixels. The strict comparison also rejects
  // cursors without transforms, whose distance is DBL_MAX.
  if (!best || !(bestDistance < HitLimit)) {
    if (index) *index = -1;
    return nullptr;
  }
  if (index) *index = bestIndex;
  return best;
}

DataPoint QueenController::PointerToData(int32_t x, int32_t y, const RECT& plot) const {
  DataPoint p;
  if (XTransform) p.x = XTransform->ToData(x, plot.left);
  if (YTransform) p.y = YTransform->ToData(y, plot.top);
  return p;
}

bool QueenController::StartDrag(int32_t x, int32_t y, const RECT& plot) {
  MessageQueenControllerTrackBegin begin;
  Broadcast(&begin);
  int32_t index = -1;
  Queen* hit = HitTest(static_cast<double>(x) - plot.left, static_cast<double>(y) - plot.top, &index);
  // A miss leaves an earlier drag as it was.
  if (!hit) return Dragged != nullptr;
  Order.erase(Order.begin() + index);
  Order.insert(Order.begin(), hit);
  Dragged = hit;
  const DataPoint pointer = PointerToData(x, y, plot);
  for (Queen* q : Order) {
    if (!q) continue;
    // All cursors are reset, not just the one hit, so no follower starts with leftovers of an
    // earlier drag.
    q->Pending = false;
    q->InDrag = true;
    q->DragOffset = {q->Committed.x - pointer.x, q->Committed.y - pointer.y};
    q->Current = q->Committed;
    q->OnDragStart();
  }
  return true;
}

bool QueenController::DragTo(int32_t x, int32_t y, const RECT& plot) {
  if (!Dragged) return false;
  bool changed = false;
  const DataPoint pointer = PointerToData(x, y, plot);
  Queen* lead = Dragged;
  {
    const DataPoint before = lead->Current;
    // Computed from the pointer each time, not added up, so a cursor held back by a limit rejoins
    // the pointer when it returns.
    lead->Current = {pointer.x + lead->DragOffset.x, pointer.y + lead->DragOffset.y};
    lead->ApplyLimits();
    if (!(lead->Current == before)) {
      changed = true;
      MessageQueenChanged message(lead->Id, lead->Committed, lead->Committed, lead->Current, lead->Current);
      lead->Broadcast(&message);
    }
    lead->OnDragStep();
  }
  // The leader has moved already, so relations see its new position. Cursors related only to
  // another follower do not move.
  for (size_t i = 1; i < Order.size(); ++i) {
    Queen* q = Order[i];
    if (!q || q == lead) continue;
    const DataPoint before = q->Current;
    if (q->ApplyRelations(lead)) {
      // Tells MoveTo to commit this follower at the release.
      q->Pending = true;
      q->ApplyLimits();
    }
    if (!(q->Current == before)) {
      changed = true;
      q->DragOffset = {0, 0};
      MessageQueenChanged message(q->Id, q->Committed, q->Committed, q->Current, q->Current);
      q->Broadcast(&message);
    }
    q->OnDragStep();
  }
  return changed;
}

void QueenController::FinishDrag(double x, double y) {
  Queen* dragged = Dragged;
  if (dragged) {
    // Order may not change while the cursors move; walk a copy all the same.
    const std::vector<Queen*> order = Order;
    // StartDrag put the dragged cursor first, so it settles before the others read it.
    for (Queen* q : order)
      if (q) q->MoveTo(dragged, x, y);
  }
  Dragged = nullptr;
  MessageQueenControllerTrackEnd end;
  Broadcast(&end);
}

}  // namespace MGraph1
