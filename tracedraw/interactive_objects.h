#pragma once
// The interactive objects of a data pane (draggable marks and the like), kept in two ordered
// maps by key. The data pane derives from the container.
#include <map>
#include <memory>

#include <owl/dc.h>
#include <windows.h>

namespace KymarDraw {

// What a data pane hands its objects to draw with.
struct InteractiveDrawArgs {
  LONGLONG first;
  LONGLONG second;
};

class InteractiveObject {
 public:
  virtual ~InteractiveObject() = default;
  // The operation ForEachObject calls.
  virtual void OnPaneEvent(LPARAM arg) = 0;
  // Whether the object has a capability; capability 3: it may be drawn beside objects of
  // other groups.
  virtual bool HasCapability(int capability) const = 0;
  // The group the object belongs to.
  virtual LONG Group() const = 0;
  virtual void Draw(owl::TDC& dc, const InteractiveDrawArgs& args) = 0;
};

// Capability of an object that may be drawn beside objects of other groups.
constexpr int kCapabilityMixedGroups = 3;

class InteractiveObjectContainer {
 public:
  InteractiveObjectContainer() = default;
  InteractiveObjectContainer(const InteractiveObjectContainer&) = delete;
  InteractiveObjectContainer& operator=(const InteractiveObjectContainer&) = delete;

  // Calls OnPaneEvent of every object of the first map, in key order.
  void ForEachObject(LPARAM arg);
  // Draws the objects of the first map in key order. When some object (the first such in key
  // order) lacks kCapabilityMixedGroups, only the objects of its group are drawn.
  void DrawObjects(owl::TDC& dc, const InteractiveDrawArgs& args);

  std::map<LONG, std::unique_ptr<InteractiveObject>>& Objects() { return objects_; }
  std::map<LONG, std::unique_ptr<InteractiveObject>>& SecondObjects() { return second_; }

 protected:
  ~InteractiveObjectContainer() = default;

 private:
  std::map<LONG, std::unique_ptr<InteractiveObject>> objects_;
  std::map<LONG, std::unique_ptr<InteractiveObject>> second_;
};

}  // namespace KymarDraw
