/*
 * Files interactive objects under caller-given keys and fans pane events out to them. Each fan-out
 * copies the references from a map first and calls the copies, so a handler that adds an object
 * does not disturb the running loop. The boolean results gather the objects' answers over one
 * pass.
 */
#include "tracedraw/interactive_objects.h"

namespace KymarDraw {

HRESULT InteractiveObjectContainer::Add(IInteractiveObject* object, LONG key) {
  if (!object) return E_POINTER;
  // emplace leaves an existing entry alone, so without this test a second object under a used key
  // would be dropped while the caller got S_OK.
  if (objects_.count(key)) return E_INVALIDARG;
  auto geometry = QueryFace<IInteractiveLaneGeometry>(object);
  objects_.emplace(key, ComRef<IInteractiveObject>::Share(object));
  if (geometry) laneGeometry_.emplace(key, std::move(geometry));
  return S_OK;
}

std::vector<ComRef<IInteractiveObject>> InteractiveObjectContainer::Snapshot() const {
  std::vector<ComRef<IInteractiveObject>> objects;
  objects.reserve(objects_.size());
  for (const auto& [key, object] : objects_) objects.push_back(object);
  return objects;
}

void InteractiveObjectContainer::TellLaneRect(LONG lane, const RECT& rect) const {
  std::vector<ComRef<IInteractiveLaneGeometry>> objects;
  for (const auto& [key, object] : laneGeometry_) objects.push_back(object);
  for (const auto& object : objects) object->SetLaneRect(lane, &rect);
}

bool InteractiveObjectContainer::ObjectsSetCursor(HWND window, UINT hitTest, UINT mouseMessage) const {
  bool any = false;
  for (const auto& object : Snapshot()) {
    bool more = false;
    if (object->OnSetCursor(window, hitTest, mouseMessage, &more) != S_OK) continue;
    // An answer with more set is remembered and the search goes on, so a later object can still
    // replace that cursor.
    if (!more) return true;
    any = true;
  }
  return any;
}

bool InteractiveObjectContainer::ObjectsNotify(UINT id, const NMHDR* info) const {
  bool any = false;
  for (const auto& object : Snapshot())
    if (object->OnNotify(id, info) == S_OK) any = true;
  return any;
}

bool InteractiveObjectContainer::ObjectsSized(SIZE size) const {
  bool laidOut = false;
  // One flag serves the whole loop, so an object may only raise it; writing false would erase an
  // earlier object's true.
  for (const auto& object : Snapshot()) object->OnSize(size, &laidOut);
  return laidOut;
}

void InteractiveObjectContainer::DrawObjects(HDC dc, const RECT& paint) const {
  ForEachObjectOfGroup(kPassDraw, [&](IInteractiveObject* object) { object->Draw(dc, &paint); });
}

}  // namespace KymarDraw
