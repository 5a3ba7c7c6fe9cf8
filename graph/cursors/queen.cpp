/*
 * Moves, measures and paints the cursors of a graph. Each cursor keeps two positions in data
 * units: Current follows a running drag, Committed is the last settled one, and MoveTo copies the
 * first to the second at the end. ApplyRelations makes a cursor react to a leader, after which
 * ApplyLimits has the last word on Current. Distance works from Committed in pixels relative to
 * the plot, while the drawing methods add the plot's corner. The line kinds build on one another,
 * from named line to labelled line to box side, which takes its extent from two partner cursors.
 */
#include "graph/cursors/queen.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include "foundation/streams.h"
#include "graph/cursors/draw_tools.h"
#include "ui/fonts.h"

namespace MGraph1 {

namespace {

// The right and bottom edges are exclusive: with left 10 and right 110, px 109 is inside and 110
// is not. The box sides therefore use right - 1 and bottom - 1 as their last pixels.
bool InsideX(const RECT& plot, int px) { return px >= plot.left && px < plot.right; }
bool InsideY(const RECT& plot, int py) { return py >= plot.top && py < plot.bottom; }

// Clearing the caller's handle makes a second call harmless and lets the null checks before
// drawing see that a font has to be made again.
void DeleteFont(HFONT& font) {
  if (font) DeleteObject(font);
  font = nullptr;
}

// A horizontal dialog font of `points` for dc, with its text height and average width.
HFONT MakeLabelFont(HDC dc, int points, int32_t* height, int32_t* averageWidth) {
  // The caller owns the returned font. The outputs are written only when the metrics could be
  // read; otherwise they keep their former values.
  HFONT font = nullptr;
  if (!CreateDialogFontHandle(dc, &font, points, 0) || !font) return nullptr;
  // Text metrics describe the font selected in dc, so the new one goes in for the measurement. It
  // must come out again before the handle is passed on, because a GDI font may not be deleted
  // while it is selected.
  HGDIOBJ previous = SelectObject(dc, font);
  TEXTMETRICW tm{};
  if (GetTextMetricsW(dc, &tm)) {
    if (height) *height = tm.tmHeight;
    if (averageWidth) *averageWidth = tm.tmAveCharWidth;
  }
  if (previous) SelectObject(dc, previous);
  return font;
}

void Text(HDC dc, int x, int y, const std::wstring& text) {
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.size()));
}

void Text(HDC dc, int x, int y, const ORV::String& text) {
  TextOutW(dc, x, y, text.c_str(), static_cast<int>(text.Length()));
}

// One value of a relation copy, bounded: true when it changed.
bool AtLeast(double& v, double bound) {
  if (v < bound) {
    v = bound;
    return true;
  }
  return false;
}
bool AtMost(double& v, double bound) {
  if (v > bound) {
    v = bound;
    return true;
  }
  return false;
}
// An equal value reports no change. A follower already placed during the drag can therefore get
// false from ApplyRelations at the release, and MoveTo then relies on Pending to commit it.
bool Assign(double& v, double value) {
  if (v != value) {
    v = value;
    return true;
  }
  return false;
}

}  // namespace

// ---- Queen ------------------------------------------------------------------------------------

Queen::~Queen() = default;

void Queen::RefreshFont() {}

void Queen::DrawCommitted(owl::TDC&, owl::TDC&, RECT&, RECT&) {}

void Queen::OnDragStart() {}

// Called for the leader and the followers at every pointer move, even when the cursor itself
// stayed where it was.
void Queen::OnDragStep() {}

// Receives the committed position from before the move. MoveTo calls it last, whether or not the
// position changed.
void Queen::OnMoved(double, double) {}

void Queen::UpdateFonts(HDC) {}

// Entries apply in list order and each sees the result of the one before, so on a conflict the
// later bound wins. Within one entry the upper bound wins over the lower.
bool Queen::ApplyLimits() {
  bool changed = false;
  double& x = Current.x;
  double& y = Current.y;
  for (const ConstraintEntry& e : Limits) {
    const uint32_t f = e.Flags;
    // The |= form evaluates its right side every time; a short-circuiting || would skip the
    // remaining bounds after the first change.
    if (f & kXAtLeastValue) changed |= AtLeast(x, e.Value);
    if (f & kXAtMostValue) changed |= AtMost(x, e.Value);
    if (f & kYAtLeastValue) changed |= AtLeast(y, e.Value);
    if (f & kYAtMostValue) changed |= AtMost(y, e.Value);
    // Bounds by Value need no other cursor, so an entry with a null Other ends here.
    if (!e.Other) continue;
    if (f & kXAtLeastOther) changed |= AtLeast(x, e.Other->Current.x);
    if (f & kXAtMostOther) changed |= AtMost(x, e.Other->Current.x);
    if (f & kYAtLeastOther) changed |= AtLeast(y, e.Other->Current.y);
    if (f & kYAtMostOther) changed |= AtMost(y, e.Other->Current.y);
  }
  return changed;
}

// The leader itself is never altered: lx and ly are copies that the entries may bound before this
// cursor follows them.
bool Queen::ApplyRelations(const Queen* leader) {
  if (!leader) return false;
  bool changed = false;
  double lx = leader->Current.x;
  double ly = leader->Current.y;
  double& x = Current.x;
  double& y = Current.y;
  for (const ConstraintEntry& e : Relations) {
    const uint32_t f = e.Flags;
    // The bounded copy carries over to later entries, so their order matters. With the leader at
    // 12, an upper bound of 10 followed by kXFromLeaderX puts x at 10.
    if (f & kXAtLeastValue) changed |= AtLeast(lx, e.Value);
    if (f & kXAtMostValue) changed |= AtMost(lx, e.Value);
    if (f & kYAtLeastValue) changed |= AtLeast(ly, e.Value);
    if (f & kYAtMostValue) changed |= AtMost(ly, e.Value);
    // This check comes after the bounds, so an entry that only bounds the copy may name any cursor
    // or none.
    if (e.Other != leader) continue;
    // These four push in one direction only. With kXFollowLarger, a leader at 12 takes x from 10
    // to 12 but leaves an x of 15 alone; both x flags together make x equal to lx.
    if ((f & kXFollowSmaller) && lx < x) changed |= Assign(x, lx);
    if ((f & kXFollowLarger) && lx > x) changed |= Assign(x, lx);
    if ((f & kYFollowSmaller) && ly < y) changed |= Assign(y, ly);
    if ((f & kYFollowLarger) && ly > y) changed |= Assign(y, ly);
    bool swapped = false;
    if (f & kXFromLeaderY) swapped = Assign(x, ly);
    changed |= swapped;
    if ((f & kYFromLeaderX) && !swapped) changed |= Assign(y, lx);
    if (f & kXFromLeaderX) changed |= Assign(x, lx);
    if (f & kYFromLeaderY) changed |= Assign(y, ly);
    // These bounds use the leader's real position, not the bounded copy.
    if (f & kXAtLeastOther) changed |= AtLeast(x, leader->Current.x);
    if (f & kXAtMostOther) changed |= AtMost(x, leader->Current.x);
    if (f & kYAtLeastOther) changed |= AtLeast(y, leader->Current.y);
    if (f & kYAtMostOther) changed |= AtMost(y, leader->Current.y);
  }
  return changed;
}

// Runs for every cursor when a drag ends. The dragged cursor has to be handled before the others,
// because their relations and limits read its Current.
void Queen::MoveTo(Queen* dragged, double x, double y) {
  const DataPoint previous = Committed;
  if (dragged == this) {
    // DragOffset is the distance from the pointer to the cursor at the press. Pressed at 498 with
    // the cursor at 500, the offset is 2, so a release at 510 gives 512 before the limits.
    Current = {x + DragOffset.x, y + DragOffset.y};
    ApplyLimits();
    Committed = Current;
  } else if (dragged && ApplyRelations(dragged)) {
    ApplyLimits();
    Committed = Current;
  } else if (Pending) {
    // The follower moved during the drag and the release added nothing new, so its Current still
    // has to be settled.
    ApplyLimits();
    Committed = Current;
  }
  Pending = false;
  // Listeners hear only of a real change, and at that time Committed is already the new position
  // while InDrag is not yet cleared.
  if (!(Committed == previous)) {
    MessageQueenTrackEnd message(Id, Committed, Committed, Committed, Committed);
    Broadcast(&message);
  }
  InDrag = false;
  OnMoved(previous.x, previous.y);
}

// ---- QueenBlob --------------------------------------------------------------------------------

QueenBlob::QueenBlob() { SetPosition(500.0, 500.0); }

QueenBlob::~QueenBlob() = default;

// The result stays squared, which is enough for comparing. Without transforms there is no pixel
// position, and DBL_MAX keeps the cursor from being hit.
double QueenBlob::Distance(double x, double y) {
  if (!HasTransforms()) return DBL_MAX;
  const double dx = x - PixelX(Committed.x);
  const double dy = y - PixelY(Committed.y);
  return dx * dx + dy * dy;
}

void QueenBlob::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms()) return;
  auto square = [&](const DataPoint& p, COLORREF colour) {
    const int px = SaturatedInt(plot.left + PixelX(p.x));
    const int py = SaturatedInt(plot.top + PixelY(p.y));
    // Only the centre is tested, so a square near an edge can reach up to 5 pixels past the plot.
    if (!InsideX(plot, px) || !InsideY(plot, py)) return;
    HBRUSH brush = CreateSolidBrush(colour);
    // FillRect leaves out the right and bottom edges, so px - 5 to px + 6 covers 11 pixels with px
    // in the middle.
    RECT r{px - 5, py - 5, px + 6, py + 6};
    FillRect(dc, &r, brush);
    DeleteObject(brush);
  };
  // The committed square goes first so that the current one covers it when both are at the same
  // place.
  square(Committed, CommittedColour);
  square(Current, Colour);
}

// ---- QueenLineV -------------------------------------------------------------------------------

QueenLineV::~QueenLineV() { DeleteFont(NameFont); }

// The line spans the plot's full height, so y plays no part.
double QueenLineV::Distance(double x, double) {
  if (!HasTransforms()) return DBL_MAX;
  const double dx = x - PixelX(Committed.x);
  return dx * dx;
}

// The angle argument 900 gives text running upwards; QueenLineH passes 0 for level text.
void QueenLineV::UpdateFonts(HDC dc) {
  DeleteFont(NameFont);
  CreateDialogFontHandle(dc, &NameFont, FontSize, 900);
}

void QueenLineV::DrawLine(owl::TDC& dc, const RECT& plot, double x, COLORREF colour) {
  const int px = SaturatedInt(plot.left + PixelX(x));
  if (!InsideX(plot, px)) return;
  ScopedPen pen(dc, PS_SOLID, 1, colour);
  // Line leaves out its end point, so the last pixel drawn is plot.bottom - 1.
  Line(dc, px, plot.top, px, plot.bottom);
}

void QueenLineV::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms()) return;
  const int px = SaturatedInt(plot.left + PixelX(Current.x));
  if (!InsideX(plot, px)) return;
  DrawLine(dc, plot, Current.x, Colour);
  if (Name.IsEmpty()) return;
  // The font is made for the first dc drawn on and then reused. A dc of another resolution needs
  // an UpdateFonts call first.
  if (!NameFont) UpdateFonts(dc);
  ScopedText text(dc, NameFont, Colour, TA_BOTTOM);
  Text(dc, px - 2, plot.bottom - 5, Name);
}

void QueenLineV::DrawCommitted(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (HasTransforms()) DrawLine(dc, plot, Committed.x, CommittedColour);
}

// ---- QueenLineH -------------------------------------------------------------------------------

QueenLineH::~QueenLineH() { DeleteFont(NameFont); }

double QueenLineH::Distance(double, double y) {
  if (!HasTransforms()) return DBL_MAX;
  const double dy = y - PixelY(Committed.y);
  return dy * dy;
}

void QueenLineH::UpdateFonts(HDC dc) {
  DeleteFont(NameFont);
  CreateDialogFontHandle(dc, &NameFont, FontSize, 0);
}

void QueenLineH::DrawLine(owl::TDC& dc, const RECT& plot, double y, COLORREF colour) {
  const int py = SaturatedInt(plot.top + PixelY(y));
  if (!InsideY(plot, py)) return;
  ScopedPen pen(dc, PS_SOLID, 1, colour);
  Line(dc, plot.left, py, plot.right, py);
}

void QueenLineH::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms()) return;
  const int py = SaturatedInt(plot.top + PixelY(Current.y));
  if (!InsideY(plot, py)) return;
  DrawLine(dc, plot, Current.y, Colour);
  if (Name.IsEmpty()) return;
  if (!NameFont) UpdateFonts(dc);
  ScopedText text(dc, NameFont, Colour, TA_BOTTOM);
  Text(dc, plot.left + 2, py, Name);
}

void QueenLineH::DrawCommitted(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (HasTransforms()) DrawLine(dc, plot, Committed.y, CommittedColour);
}

// ---- Labels -----------------------------------------------------------------------------------

std::wstring FormatCursorLabel(double value, const TransformPair* secondary, int32_t precision) {
  // The transform changes only the text; the cursor's own value stays in primary data units.
  const double shown = secondary ? secondary->Apply(value) : value;
  ORV::OStringStream out;
  // Precision counts significant digits, not decimals: 1234.56 with precision 4 reads 1235.
  out.precision(precision);
  out << shown;
  return out.str().c_str();
}

QueenLineVLabelled::~QueenLineVLabelled() { DeleteFont(LabelFont); }

// Only the label font is rebuilt here, measured on the screen; the name font is left as it is. The
// device context from GetDC must be released again.
void QueenLineVLabelled::RefreshFont() {
  HDC screen = GetDC(nullptr);
  DeleteFont(LabelFont);
  LabelFont = MakeLabelFont(screen, FontSize, &LabelTextHeight, nullptr);
  ReleaseDC(nullptr, screen);
}

// The base call renews the name font, which this class does not otherwise touch.
void QueenLineVLabelled::UpdateFonts(HDC dc) {
  QueenLineV::UpdateFonts(dc);
  DeleteFont(LabelFont);
  LabelFont = MakeLabelFont(dc, FontSize, &LabelTextHeight, nullptr);
}

void QueenLineVLabelled::DrawLabel(owl::TDC& dc, const RECT& plot, int px) {
  if (!LabelFont) UpdateFonts(dc);
  ScopedText text(dc, LabelFont, Colour, TA_CENTER | TA_BASELINE);
  Text(dc, px, plot.top - 2, FormatCursorLabel(Current.x, XSecondary, Precision));
}

// Replaces the base drawing as a whole, so the value is shown and Name is not.
void QueenLineVLabelled::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms()) return;
  const int px = SaturatedInt(plot.left + PixelX(Current.x));
  if (!InsideX(plot, px)) return;
  DrawLine(dc, plot, Current.x, Colour);
  DrawLabel(dc, plot, px);
}

QueenLineHLabelled::~QueenLineHLabelled() { DeleteFont(LabelFont); }

void QueenLineHLabelled::RefreshFont() {
  HDC screen = GetDC(nullptr);
  DeleteFont(LabelFont);
  LabelFont = MakeLabelFont(screen, FontSize, &LabelTextHeight, &LabelCharWidth);
  ReleaseDC(nullptr, screen);
}

void QueenLineHLabelled::UpdateFonts(HDC dc) {
  QueenLineH::UpdateFonts(dc);
  DeleteFont(LabelFont);
  LabelFont = MakeLabelFont(dc, FontSize, &LabelTextHeight, &LabelCharWidth);
}

void QueenLineHLabelled::DrawLabel(owl::TDC& dc, const RECT& plot, int py) {
  if (!LabelFont) UpdateFonts(dc);
  ScopedText text(dc, LabelFont, Colour, TA_LEFT | TA_TOP);
  // TA_TOP places the upper edge of the text, so half its height is subtracted to centre it on the
  // line: a height of 13 moves it up by 6.
  Text(dc, plot.right + 2, py - LabelTextHeight / 2, FormatCursorLabel(Current.y, YSecondary, Precision));
}

void QueenLineHLabelled::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms()) return;
  const int py = SaturatedInt(plot.top + PixelY(Current.y));
  if (!InsideY(plot, py)) return;
  DrawLine(dc, plot, Current.y, Colour);
  DrawLabel(dc, plot, py);
}

// ---- Box sides --------------------------------------------------------------------------------

namespace {

// The pixel span [low, high] between two partner values, in absolute pixels.
struct Span {
  double low;
  double high;
};

// Squared distance of v to the span (0 inside).
double OutsideSquared(double v, double low, double high) {
  // For a span of 10 to 20, v = 7 gives 9 and v = 23 gives 9 as well.
  if (v < low) return (low - v) * (low - v);
  if (v > high) return (v - high) * (v - high);
  return 0.0;
}

}  // namespace

QueenLineVBoxSide::~QueenLineVBoxSide() = default;

double QueenLineVBoxSide::Distance(double x, double y) {
  if (!HasTransforms()) return DBL_MAX;
  const double dx = x - PixelX(Committed.x);
  double d = dx * dx;
  if (FullLength) {
    // The span comes from the last OnDraw, so a full-length side must have been drawn before it is
    // measured. The 10 pixels extend it above the plot, where the label stands.
    d += OutsideSquared(y, SpanTop - 10, SpanBottom);
  } else if (Partners[0] && Partners[1]) {
    const double a = PixelY(Partners[0]->Committed.y);
    const double b = PixelY(Partners[1]->Committed.y);
    // The partners may lie in either order, hence min and max. Adding the squares gives the
    // squared distance to the line piece, not to an endless line.
    d += OutsideSquared(y, std::min(a, b), std::max(a, b));
  }
  return d;
}

void QueenLineVBoxSide::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms()) return;
  const int px = SaturatedInt(plot.left + PixelX(Current.x));
  if (!InsideX(plot, px)) return;
  // Both ends are inclusive pixels here. With top 20 and bottom 220, high is 219 and SpanBottom
  // becomes 199.
  int low = plot.top, high = plot.bottom - 1;
  if (FullLength) {
    SpanTop = 0;
    SpanBottom = high - plot.top;
  } else {
    if (!Partners[0] || !Partners[1]) return;
    const int a = SaturatedInt(plot.top + PixelY(Partners[0]->Current.y));
    const int b = SaturatedInt(plot.top + PixelY(Partners[1]->Current.y));
    // The box is wholly above or below the plot, so no piece of the side shows, but its value is
    // still labelled.
    if (std::max(a, b) < plot.top || std::min(a, b) > plot.bottom - 1) {
      DrawLabel(dc, plot, px);
      return;
    }
    low = std::max<int>(std::min(a, b), plot.top);
    high = std::min<int>(std::max(a, b), plot.bottom - 1);
  }
  {
    ScopedPen pen(dc, PS_SOLID, 1, Colour);
    // high is the last pixel to draw, and Line stops one short of its end, hence the + 1.
    Line(dc, px, low, px, high + 1);
  }
  DrawLabel(dc, plot, px);
}

void QueenLineVBoxSide::DrawCommitted(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  // A full-length side already reaches the plot's top, so it needs neither a leader nor a
  // committed piece.
  if (FullLength || !HasTransforms() || !Partners[0] || !Partners[1]) return;
  const int cx = SaturatedInt(plot.left + PixelX(Committed.x));
  if (InsideX(plot, cx)) {
    const int a = SaturatedInt(plot.top + PixelY(Partners[0]->Committed.y));
    const int b = SaturatedInt(plot.top + PixelY(Partners[1]->Committed.y));
    if (std::max(a, b) >= plot.top && std::min(a, b) <= plot.bottom - 1) {
      ScopedPen pen(dc, PS_SOLID, 1, CommittedColour);
      Line(dc, cx, std::max<int>(std::min(a, b), plot.top), cx, std::min<int>(std::max(a, b), plot.bottom - 1) + 1);
    }
  }
  // The leader: from just above the box up to the plot's top edge, where the label is.
  const int px = SaturatedInt(plot.left + PixelX(Current.x));
  if (!InsideX(plot, px)) return;
  // The leader belongs to the box being dragged and so uses Current, unlike the committed piece
  // above.
  const int a = SaturatedInt(plot.top + PixelY(Partners[0]->Current.y));
  const int b = SaturatedInt(plot.top + PixelY(Partners[1]->Current.y));
  // The width has to stay 1, as CreatePen draws the dashed styles solid when the pen is wider.
  ScopedPen pen(dc, PS_DASHDOT, 1, LeaderColour);
  if (std::max(a, b) < plot.top || std::min(a, b) > plot.bottom - 1) {
    Line(dc, px, plot.top, px, plot.bottom);
  } else if (std::min(a, b) > plot.top) {
    // Drawn upwards, so the end point left out is plot.top - 1. With the box top at 100 and the
    // plot top at 20, pixels 99 to 20 are drawn. A box touching the top edge gets no leader.
    Line(dc, px, std::min(a, b) - 1, px, plot.top - 1);
  }
}

QueenLineHBoxSide::~QueenLineHBoxSide() = default;

double QueenLineHBoxSide::Distance(double x, double y) {
  if (!HasTransforms()) return DBL_MAX;
  const double dy = y - PixelY(Committed.y);
  double d = dy * dy;
  // Without both partners the side is measured as a line of unlimited width.
  if (Partners[0] && Partners[1]) {
    const double a = PixelX(Partners[0]->Committed.x);
    const double b = PixelX(Partners[1]->Committed.x);
    d += OutsideSquared(x, std::min(a, b), std::max(a, b));
  }
  return d;
}

void QueenLineHBoxSide::OnDraw(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms() || !Partners[0] || !Partners[1]) return;
  const int py = SaturatedInt(plot.top + PixelY(Current.y));
  if (!InsideY(plot, py)) return;
  const int a = SaturatedInt(plot.left + PixelX(Partners[0]->Current.x));
  const int b = SaturatedInt(plot.left + PixelX(Partners[1]->Current.x));
  // Only the line depends on the box being in view horizontally; the label is drawn either way.
  if (std::max(a, b) >= plot.left && std::min(a, b) <= plot.right - 1) {
    ScopedPen pen(dc, PS_SOLID, 1, Colour);
    Line(dc, std::max<int>(std::min(a, b), plot.left), py, std::min<int>(std::max(a, b), plot.right - 1) + 1, py);
  }
  DrawLabel(dc, plot, py);
}

void QueenLineHBoxSide::DrawCommitted(owl::TDC& dc, owl::TDC&, RECT& plot, RECT&) {
  if (!HasTransforms() || !Partners[0] || !Partners[1]) return;
  const int cy = SaturatedInt(plot.top + PixelY(Committed.y));
  if (InsideY(plot, cy)) {
    const int a = SaturatedInt(plot.left + PixelX(Partners[0]->Committed.x));
    const int b = SaturatedInt(plot.left + PixelX(Partners[1]->Committed.x));
    if (std::max(a, b) >= plot.left && std::min(a, b) <= plot.right - 1) {
      ScopedPen pen(dc, PS_SOLID, 1, CommittedColour);
      Line(dc, std::max<int>(std::min(a, b), plot.left), cy, std::min<int>(std::max(a, b), plot.right - 1) + 1, cy);
    }
  }
  // The leader: from just right of the box to the plot's right edge, where the label is.
  const int py = SaturatedInt(plot.top + PixelY(Current.y));
  if (!InsideY(plot, py)) return;
  const int a = SaturatedInt(plot.left + PixelX(Partners[0]->Current.x));
  const int b = SaturatedInt(plot.left + PixelX(Partners[1]->Current.x));
  ScopedPen pen(dc, PS_DASHDOT, 1, LeaderColour);
  if (std::max(a, b) < plot.left || std::min(a, b) > plot.right - 1) {
    Line(dc, plot.left, py, plot.right, py);
  } else if (std::max(a, b) < plot.right - 1) {
    // With the box's right side at 250 and plot.right at 300, this covers pixels 251 to 299.
    Line(dc, std::max(a, b) + 1, py, plot.right, py);
  }
}

}  // namespace MGraph1
