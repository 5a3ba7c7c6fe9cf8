/*
 * Value types that add arithmetic, comparison and rectangle algebra to the platform structures
 * they derive from, with no data members of their own. Methods named in the past participle or
 * ending in By return a changed copy, while Offset, Inflate, MoveTo, Normalize and the compound
 * operators change the object and return it for chaining. A rectangle's right and bottom are
 * exclusive, so width is right minus left and neighbours can share an edge without overlapping.
 * Nothing reorders edges unless Normalized or Normalize is called, so inverted rectangles can
 * exist and count as empty.
 */
#pragma once
// Points, sizes and rectangles over the platform's POINT, SIZE and RECT.
#include <algorithm>

#include "owl/defs.h"

namespace owl {

class TSize;

class TPoint : public POINT {
 public:
  constexpr TPoint() : POINT{0, 0} {}
  constexpr TPoint(int x, int y) : POINT{x, y} {}
  constexpr TPoint(const POINT& p) : POINT(p) {}
  // Explicit, like the opposite conversion in TSize, so a size never silently becomes a position
  // and the two-argument TRect constructors stay distinct.
  explicit TPoint(const SIZE& s) : POINT{s.cx, s.cy} {}

  constexpr int X() const { return x; }
  constexpr int Y() const { return y; }
  constexpr TPoint OffsetBy(int dx, int dy) const { return TPoint(x + dx, y + dy); }
  TPoint& Offset(int dx, int dy) {
    x += dx;
    y += dy;
    return *this;
  }
  constexpr TPoint operator+(const TPoint& o) const { return TPoint(x + o.x, y + o.y); }
  constexpr TPoint operator-(const TPoint& o) const { return TPoint(x - o.x, y - o.y); }
  constexpr TPoint operator-() const { return TPoint(-x, -y); }
  // The shifts go to Offset by value, so p += p doubles both coordinates even though the operand
  // is the object being changed.
  TPoint& operator+=(const TPoint& o) { return Offset(o.x, o.y); }
  TPoint& operator-=(const TPoint& o) { return Offset(-o.x, -o.y); }
  constexpr bool operator==(const TPoint& o) const { return x == o.x && y == o.y; }
  constexpr bool operator!=(const TPoint& o) const { return !(*this == o); }
};

class TSize : public SIZE {
 public:
  constexpr TSize() : SIZE{0, 0} {}
  constexpr TSize(int dx, int dy) : SIZE{dx, dy} {}
  constexpr TSize(const SIZE& s) : SIZE(s) {}
  explicit constexpr TSize(const POINT& p) : SIZE{p.x, p.y} {}
  // Unpacks the width from the low word and the height from the high word. The casts to short keep
  // the sign: 0xFFFF0010 gives cx 16 and cy -1, not 65535.
  explicit TSize(DWORD packed) : SIZE{static_cast<short>(LOWORD(packed)), static_cast<short>(HIWORD(packed))} {}

  constexpr int X() const { return cx; }
  constexpr int Y() const { return cy; }
  constexpr TSize operator+(const TSize& o) const { return TSize(cx + o.cx, cy + o.cy); }
  constexpr TSize operator-(const TSize& o) const { return TSize(cx - o.cx, cy - o.cy); }
  constexpr bool operator==(const TSize& o) const { return cx == o.cx && cy == o.cy; }
  constexpr bool operator!=(const TSize& o) const { return !(*this == o); }
};

class TRect : public RECT {
 public:
  constexpr TRect() : RECT{0, 0, 0, 0} {}
  constexpr TRect(const RECT& r) : RECT(r) {}
  constexpr TRect(int l, int t, int r, int b) : RECT{l, t, r, b} {}
  constexpr TRect(const TPoint& topLeft, const TPoint& bottomRight)
      : RECT{topLeft.x, topLeft.y, bottomRight.x, bottomRight.y} {}
  // The second argument is an extent, not a corner: origin (10, 20) with size 30 x 40 gives the
  // edges 10, 20, 40, 60.
  constexpr TRect(const TPoint& origin, const TSize& extent)
      : RECT{origin.x, origin.y, origin.x + extent.cx, origin.y + extent.cy} {}

  void SetNull() { left = top = right = bottom = 0; }
  void SetEmpty() { SetNull(); }
  void Set(int l, int t, int r, int b) {
    left = l;
    top = t;
    right = r;
    bottom = b;
  }
  void SetWH(int l, int t, int w, int h) { Set(l, t, l + w, t + h); }

  constexpr int Left() const { return left; }
  constexpr int Top() const { return top; }
  constexpr int Right() const { return right; }
  constexpr int Bottom() const { return bottom; }
  constexpr int X() const { return left; }
  constexpr int Y() const { return top; }
  constexpr int Width() const { return right - left; }
  constexpr int Height() const { return bottom - top; }
  constexpr TSize Size() const { return TSize(Width(), Height()); }
  // A rectangle inverted on both axes yields a positive product, so use IsEmpty, not the area, to
  // test for emptiness.
  constexpr long Area() const { return static_cast<long>(Width()) * Height(); }
  constexpr TPoint TopLeft() const { return TPoint(left, top); }
  constexpr TPoint TopRight() const { return TPoint(right, top); }
  constexpr TPoint BottomLeft() const { return TPoint(left, bottom); }
  constexpr TPoint BottomRight() const { return TPoint(right, bottom); }

  constexpr bool IsEmpty() const { return left >= right || top >= bottom; }
  // Stricter than IsEmpty: (5, 5, 5, 9) is empty but not null.
  constexpr bool IsNull() const { return !left && !top && !right && !bottom; }
  // Half-open: the right and bottom edges are outside.
  constexpr bool Contains(const TPoint& p) const { return p.x >= left && p.x < right && p.y >= top && p.y < bottom; }
  // Edges may coincide, so a rectangle contains itself. Emptiness of r is not checked; only its
  // edges are compared.
  constexpr bool Contains(const TRect& r) const {
    return r.left >= left && r.right <= right && r.top >= top && r.bottom <= bottom;
  }
  // The strict comparisons demand a shared area: spans 0 to 10 and 10 to 20 meet at an edge and do
  // not touch.
  constexpr bool Touches(const TRect& r) const {
    return std::max(left, r.left) < std::min(right, r.right) && std::max(top, r.top) < std::min(bottom, r.bottom);
  }
  constexpr TRect Normalized() const {
    return TRect(std::min(left, right), std::min(top, bottom), std::max(left, right), std::max(top, bottom));
  }
  constexpr TRect OffsetBy(int dx, int dy) const { return TRect(left + dx, top + dy, right + dx, bottom + dy); }
  // Moves both opposite edges, so the width grows by twice dx. Negative values shrink, and
  // shrinking a width of 10 by 6 a side leaves it inverted at -2.
  constexpr TRect InflatedBy(int dx, int dy) const { return TRect(left - dx, top - dy, right + dx, bottom + dy); }
  constexpr TRect MovedTo(int x, int y) const { return TRect(x, y, x + Width(), y + Height()); }
  TRect& Offset(int dx, int dy) { return *this = OffsetBy(dx, dy); }
  TRect& Inflate(int dx, int dy) { return *this = InflatedBy(dx, dy); }
  TRect& Inflate(const TSize& d) { return Inflate(d.cx, d.cy); }
  TRect& MoveTo(int x, int y) { return *this = MovedTo(x, y); }
  TRect& Normalize() { return *this = Normalized(); }

  // Intersection and bounding union (an empty operand leaves the other unchanged).
  constexpr TRect operator&(const TRect& r) const {
    TRect i(std::max(left, r.left), std::max(top, r.top), std::min(right, r.right), std::min(bottom, r.bottom));
    // Disjoint operands produce crossed edges, such as left 20 and right 10; returning the null
    // rectangle keeps those from reaching the caller. An empty operand also ends here.
    return i.IsEmpty() ? TRect() : i;
  }
  constexpr TRect operator|(const TRect& r) const {
    // Without these two tests an empty rectangle's coordinates would stretch the union; a null one
    // would drag it to the origin. This lets a caller accumulate bounds starting from TRect().
    if (IsEmpty()) return r;
    if (r.IsEmpty()) return *this;
    return TRect(std::min(left, r.left), std::min(top, r.top), std::max(right, r.right), std::max(bottom, r.bottom));
  }
  TRect& operator&=(const TRect& r) { return *this = *this & r; }
  TRect& operator|=(const TRect& r) { return *this = *this | r; }
  // Adding a size shifts the rectangle; it does not enlarge it.
  constexpr TRect operator+(const TSize& d) const { return OffsetBy(d.cx, d.cy); }
  constexpr TRect operator-(const TSize& d) const { return OffsetBy(-d.cx, -d.cy); }
  constexpr bool operator==(const TRect& r) const {
    return left == r.left && top == r.top && right == r.right && bottom == r.bottom;
  }
  constexpr bool operator!=(const TRect& r) const { return !(*this == r); }

  // Lets a rectangle be passed directly where a RECT pointer is expected. The pointer refers to
  // this object, so writes through it change the rectangle.
  operator RECT*() { return this; }
  operator const RECT*() const { return this; }
};

inline TPoint operator+(const TPoint& p, const TSize& s) { return TPoint(p.x + s.cx, p.y + s.cy); }
inline TPoint operator-(const TPoint& p, const TSize& s) { return TPoint(p.x - s.cx, p.y - s.cy); }

}  // namespace owl
