#pragma once
// The messages of the graph library (all in MGraph1), the records they point to, and which
// object sends each one:
//
//   message                                   sender (list)                     SourceId
//   MsgGraph2DDrawerNotifyBeginRedraw         Graph2DDrawer (redraw)            window id
//   MsgGraph2DDrawerNotifyEndRedraw           Graph2DDrawer (redraw)            window id
//   MsgGraph2DDrawerOnDomainChanged           Graph2DDrawer (scale)             window id
//   MsgGraph2DDrawerOnRangeChanged            Graph2DDrawer (scale)             window id
//   MouseTrackHintMsg                         Graph2DDrawer (mouse)             window id
//   MouseLeaveMsg                             Graph2DDrawer, window (mouse)     window id
//   MessageQueenTrackEnd                      a cursor (its own)                cursor id
//   MessageQueenChanged                       a cursor while dragged            cursor id
//   MessageQueenControllerTrackBegin          QueenController (its own)         0
//   MessageQueenControllerTrackEnd            QueenController (via the drawer)  0
//   MsgBeginDrag, MsgEndDrag, MsgAutoScale    GraphDragScale                    0
//   MsgScalingChanged                         GraphDragScale                    0
//   PreDisplayMenuMessage, OnMenuItemMessage  GraphMenu, to one item's receiver menu item id
//
// The window id is the integer identifier of the graph window that owns the drawer (0 without
// one). Positions and ranges are in data units unless said otherwise. Pointers in a message
// are valid only during the broadcast.
#include <cstdint>
#include <vector>

#include <windows.h>

#include "foundation/orvstring.h"
#include "graph/drawer/transform.h"
#include "graph/messsys/messsys.h"

namespace MGraph1 {

// What a redraw paints: the area's size, the inner plot rectangle (pixels) and the visible
// windows (lower, upper).
struct RedrawInfo {
  int32_t Width = 0;
  int32_t Height = 0;
  RECT Plot{};
  double XLower = 0, XUpper = 0;
  double YLower = 0, YUpper = 0;
};

// One drawer's answer to a mouse-track hint.
struct HitInfo {
  int32_t X = 0;  // pointer, client pixels
  int32_t Y = 0;
  RECT Plot{};    // inner plot rectangle
  RECT Whole{};   // the drawer's whole rectangle
  ORV::String Hint;     // filled by the answering drawer
  uint64_t Value = 0;   // opaque, filled by the answering drawer (0 otherwise)
};
using HitList = std::vector<HitInfo>;

// A graph menu item's state, owned by the item's user and set by its receiver before each
// showing.
struct MenuItemState {
  bool Shown = true;
  bool Enabled = true;
  bool Checked = false;
};

// A point in data units.
struct DataPoint {
  double x = 0;
  double y = 0;
  friend bool operator==(const DataPoint&, const DataPoint&) = default;
};

class MsgGraph2DDrawerNotifyBeginRedraw : public MessSys::Message {
 public:
  MsgGraph2DDrawerNotifyBeginRedraw(int32_t windowId, RedrawInfo* info) noexcept
      : Message(windowId), Info(info) {}
  ~MsgGraph2DDrawerNotifyBeginRedraw() override;
  RedrawInfo* Info;
};

class MsgGraph2DDrawerNotifyEndRedraw : public MessSys::Message {
 public:
  explicit MsgGraph2DDrawerNotifyEndRedraw(int32_t windowId) noexcept : Message(windowId) {}
  ~MsgGraph2DDrawerNotifyEndRedraw() override;
};

// Receivers read the new visible x window from the drawer.
class MsgGraph2DDrawerOnDomainChanged : public MessSys::Message {
 public:
  explicit MsgGraph2DDrawerOnDomainChanged(int32_t windowId) noexcept : Message(windowId) {}
  ~MsgGraph2DDrawerOnDomainChanged() override;
};

// Receivers read the new visible y window from the drawer.
class MsgGraph2DDrawerOnRangeChanged : public MessSys::Message {
 public:
  explicit MsgGraph2DDrawerOnRangeChanged(int32_t windowId) noexcept : Message(windowId) {}
  ~MsgGraph2DDrawerOnRangeChanged() override;
};

class MouseTrackHintMsg : public MessSys::Message {
 public:
  MouseTrackHintMsg(int32_t windowId, HitList* hits, int64_t value = -1) noexcept
      : Message(windowId), Hits(hits), Value(value) {}
  ~MouseTrackHintMsg() override;
  HitList* Hits;
  int64_t Value;  // always -1
};

class MouseLeaveMsg : public MessSys::Message {
 public:
  explicit MouseLeaveMsg(int32_t windowId) noexcept : Message(windowId) {}
  ~MouseLeaveMsg() override;
};

// The common base of the two cursor messages; never sent by itself. The committed and the
// current position are equal when the message is sent; receivers read the second pair.
class MessageTrackMessage : public MessSys::Message {
 public:
  MessageTrackMessage(int32_t cursorId, DataPoint committed1, DataPoint committed2, DataPoint current1,
                      DataPoint current2) noexcept
      : Message(cursorId), Committed(committed1), Committed2(committed2), Current(current1), Current2(current2) {}
  ~MessageTrackMessage() override;
  DataPoint Committed;
  DataPoint Committed2;
  DataPoint Current;
  DataPoint Current2;
};

class MessageQueenTrackEnd : public MessageTrackMessage {
 public:
  using MessageTrackMessage::MessageTrackMessage;
  ~MessageQueenTrackEnd() override;
};

class MessageQueenChanged : public MessageTrackMessage {
 public:
  using MessageTrackMessage::MessageTrackMessage;
  ~MessageQueenChanged() override;
};

class MessageQueenControllerTrackBegin : public MessSys::Message {
 public:
  MessageQueenControllerTrackBegin() noexcept : Message(0) {}
  ~MessageQueenControllerTrackBegin() override;
};

class MessageQueenControllerTrackEnd : public MessSys::Message {
 public:
  MessageQueenControllerTrackEnd() noexcept : Message(0) {}
  ~MessageQueenControllerTrackEnd() override;
};

// Drag-scale strip ids.
inline constexpr int32_t kXStripId = 100;
inline constexpr int32_t kYStripId = 101;

class MsgBeginDrag : public MessSys::Message {
 public:
  explicit MsgBeginDrag(int32_t stripId) noexcept : Message(0), StripId(stripId) {}
  ~MsgBeginDrag() override;
  int32_t StripId;
};

class MsgEndDrag : public MessSys::Message {
 public:
  explicit MsgEndDrag(int32_t stripId) noexcept : Message(0), StripId(stripId) {}
  ~MsgEndDrag() override;
  int32_t StripId;
};

class MsgScalingChanged : public MessSys::Message {
 public:
  MsgScalingChanged(TransformPair* transform, TransformPair* secondary, int32_t stripId) noexcept
      : Message(0), Transform(transform), Secondary(secondary), StripId(stripId) {}
  ~MsgScalingChanged() override;
  TransformPair* Transform;   // the new data-to-pixel pair
  TransformPair* Secondary;   // the new secondary pair
  int32_t StripId;
};

class MsgAutoScale : public MessSys::Message {
 public:
  explicit MsgAutoScale(int32_t stripId) noexcept : Message(0), StripId(stripId) {}
  ~MsgAutoScale() override;
  int32_t StripId;
};

class PreDisplayMenuMessage : public MessSys::Message {
 public:
  PreDisplayMenuMessage(int32_t itemId, MenuItemState* state) noexcept : Message(itemId), State(state) {}
  ~PreDisplayMenuMessage() override;
  MenuItemState* State;
};

class OnMenuItemMessage : public MessSys::Message {
 public:
  explicit OnMenuItemMessage(int32_t itemId) noexcept : Message(itemId) {}
  ~OnMenuItemMessage() override;
};

}  // namespace MGraph1
