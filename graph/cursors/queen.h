#pragma once
// Cursors ("queens"): draggable markers on a graph. Every kind is a GraphDrawer that is also a
// message sender (it reports its moves on its own list):
//
//   Queen                       position, limits and relations, drag protocol
//   QueenBlob                   a point (11 x 11 squares)
//   QueenLineV / QueenLineH     full-height / full-width lines with a name
//   QueenLineVLabelled / ...H   lines that show their value in display units
//   QueenLineVBoxSide / ...H    line pieces between two partner cursors, the sides of a box
//
// Positions are in data units; pixels come from the drawer's primary transforms (relative to
// the plot rectangle), display values from its secondary transforms.
#include <cstdint>
#include <string>
#include <vector>

#include <owl/dc.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "graph/drawer/graph_drawer.h"
#include "graph/messsys/graph_messages.h"
#include "graph/messsys/messsys.h"

namespace MGraph1 {

class Queen;

// One limit or relation: the other cursor (may be null), a value and the flags.
struct ConstraintEntry {
  Queen* Other = nullptr;
  double Value = 0;
  uint32_t Flags = 0;
};

// Constraint flags. In Limits (on the cursor's own position): 0x1..0x8 bound x or y by Value,
// 0x1000..0x8000 bound them by the entry cursor's current position. In Relations (when a leader
// moves): 0x1..0x8 bound the copy of the leader's position, 0x10 on apply only to entries whose
// cursor is the leader and make this cursor follow or push it.
enum ConstraintFlag : uint32_t {
  kXAtLeastValue = 0x1,
  kYAtLeastValue = 0x2,
  kXAtMostValue = 0x4,
  kYAtMostValue = 0x8,
  kXFollowSmaller = 0x10,
  kYFollowSmaller = 0x20,
  kXFollowLarger = 0x40,
  kYFollowLarger = 0x80,
  kXFromLeaderY = 0x100,
  kYFromLeaderX = 0x200,
  kXFromLeaderX = 0x400,
  kYFromLeaderY = 0x800,
  kXAtLeastOther = 0x1000,
  kXAtMostOther = 0x2000,
  kYAtLeastOther = 0x4000,
  kYAtMostOther = 0x8000,
};

class Queen : public GraphDrawer, public MessSys::MessageSender {
 public:
  Queen() = default;
  ~Queen() override;

  // Re-creates the label font on the screen device context and measures it (labelled kinds).
  virtual void RefreshFont();
  // Squared pixel distance from (x, y), given relative to the plot rectangle, to the committed
  // position.
  virtual double Distance(double x, double y) = 0;
  // Draws the committed position (nothing in Queen and QueenBlob).
  virtual void DrawCommitted(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update);
  virtual void OnDragStart();
  virtual void OnDragStep();
  virtual void OnMoved(double oldX, double oldY);
  // Re-creates the fonts for a device context.
  virtual void UpdateFonts(HDC dc);

  // Applies Limits to Current; true when it changed anything.
  bool ApplyLimits();
  // Applies Relations for a move of `leader`; true when it changed anything (also when only
  // the copy of the leader's position was bounded).
  bool ApplyRelations(const Queen* leader);
  // The end of a drag (pointer in data units): see the README.
  void MoveTo(Queen* dragged, double x, double y);

  void AddLimit(Queen* other, double value, uint32_t flags) { Limits.push_back({other, value, flags}); }
  void AddRelation(Queen* other, double value, uint32_t flags) { Relations.push_back({other, value, flags}); }
  // Puts both the committed and the current position at (x, y).
  void SetPosition(double x, double y) {
    Committed = {x, y};
    Current = {x, y};
  }

  int32_t Id = 0;
  std::vector<ConstraintEntry> Limits;
  std::vector<ConstraintEntry> Relations;
  int32_t FontSize = 8;
  DataPoint Committed;
  DataPoint Current;
  DataPoint DragOffset;
  bool Pending = false;
  bool InDrag = false;
  bool Draggable = true;

 protected:
  // Pixels relative to the plot from the primary transforms (0 without them).
  double PixelX(double v) const { return XTransform ? XTransform->Apply(v) : 0.0; }
  double PixelY(double v) const { return YTransform ? YTransform->Apply(v) : 0.0; }
};

class QueenBlob : public Queen {
 public:
  QueenBlob();
  ~QueenBlob() override;
  double Distance(double x, double y) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;

  COLORREF Colour = 0x0000FF;
  COLORREF CommittedColour = 0xDCDCDC;
  ORV::String Name;
};

class QueenLineV : public QueenBlob {
 public:
  ~QueenLineV() override;
  double Distance(double x, double y) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void DrawCommitted(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void UpdateFonts(HDC dc) override;

  HFONT NameFont = nullptr;  // text running upwards

 protected:
  // The line at value x in colour, when its pixel lies in the plot.
  void DrawLine(owl::TDC& dc, const RECT& plot, double x, COLORREF colour);
};

class QueenLineH : public QueenBlob {
 public:
  ~QueenLineH() override;
  double Distance(double x, double y) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void DrawCommitted(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void UpdateFonts(HDC dc) override;

  HFONT NameFont = nullptr;

 protected:
  void DrawLine(owl::TDC& dc, const RECT& plot, double y, COLORREF colour);
};

// The label text of a value: the secondary transform applied (when there is one), written with
// `precision` significant digits in the general number format.
std::wstring FormatCursorLabel(double value, const TransformPair* secondary, int32_t precision);

class QueenLineVLabelled : public QueenLineV {
 public:
  ~QueenLineVLabelled() override;
  void RefreshFont() override;
  void UpdateFonts(HDC dc) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;

  int32_t Precision = 4;
  int32_t LabelTextHeight = 0;
  HFONT LabelFont = nullptr;

 protected:
  // The current value centred on the baseline at (px, plot top - 2).
  void DrawLabel(owl::TDC& dc, const RECT& plot, int px);
};

class QueenLineHLabelled : public QueenLineH {
 public:
  ~QueenLineHLabelled() override;
  void RefreshFont() override;
  void UpdateFonts(HDC dc) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;

  int32_t Precision = 4;
  int32_t LabelTextHeight = 0;
  int32_t LabelCharWidth = 0;
  HFONT LabelFont = nullptr;

 protected:
  // The current value left-aligned at (plot right + 2, py - text height / 2).
  void DrawLabel(owl::TDC& dc, const RECT& plot, int py);
};

class QueenLineVBoxSide : public QueenLineVLabelled {
 public:
  ~QueenLineVBoxSide() override;
  double Distance(double x, double y) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void DrawCommitted(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;

  bool FullLength = false;
  // The span last drawn with FullLength, pixels relative to the plot's top.
  double SpanTop = 0;
  double SpanBottom = 0;
  Queen* Partners[2] = {nullptr, nullptr};  // the two horizontal sides
  COLORREF LeaderColour = 0xDCDCFF;
};

class QueenLineHBoxSide : public QueenLineHLabelled {
 public:
  ~QueenLineHBoxSide() override;
  double Distance(double x, double y) override;
  void OnDraw(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;
  void DrawCommitted(owl::TDC& dc, owl::TDC& reference, RECT& plot, RECT& update) override;

  Queen* Partners[2] = {nullptr, nullptr};  // the two vertical sides
  COLORREF LeaderColour = 0xDCDCFF;
};

}  // namespace MGraph1
