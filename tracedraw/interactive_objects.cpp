#include "tracedraw/interactive_objects.h"

namespace KymarDraw {

void InteractiveObjectContainer::ForEachObject(LPARAM arg) {
  for (auto& [key, object] : objects_)
    if (object) object->OnPaneEvent(arg);
}

void InteractiveObjectContainer::DrawObjects(owl::TDC& dc, const InteractiveDrawArgs& args) {
  const InteractiveObject* exclusive = nullptr;
  for (auto& [key, object] : objects_) {
    if (object && !object->HasCapability(kCapabilityMixedGroups)) {
      exclusive = object.get();
      break;
    }
  }
  for (auto& [key, object] : objects_) {
    if (!object) continue;
    if (exclusive && exclusive->Group() != object->Group()) continue;
    object->Draw(dc, args);
  }
}

}  // namespace KymarDraw
