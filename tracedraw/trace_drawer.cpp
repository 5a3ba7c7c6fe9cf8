/*
 * Paints one channel's samples by asking the data accessor for a column buffer and sending the
 * point pairs it returns to GDI. Without a position map, Draw continues a buffer kept from the
 * previous paint; otherwise it works out the place in the record, fetches a buffer where needed
 * and seeks in it. Calls that change what a fetch asks for, such as SetScaling and ApplySettings,
 * go through ReleasePaintCache so that the next Draw fetches again. Subclasses alter the result
 * through the virtual hooks around DrawColumns.
 */
#include "tracedraw/trace_drawer.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <new>

#include "quellmar/display.h"
#include "tracedraw/palette.h"

namespace KymarDraw {

namespace {

// One segment is two points: the counts of every PolyPolyline call.
struct SegmentCounts {
  // The 128 entries match the 256 points of kMaxPoints; a larger point batch needs a longer array,
  // or PolyPolyline reads past its end.
  DWORD counts[128];
  constexpr SegmentCounts() : counts() {
    for (DWORD& c : counts) c = 2;
  }
};
constexpr SegmentCounts kSegmentCounts;

constexpr LONG kMaxPoints = 256;

bool Printing(IDrawerDataPane* pane) {
  if (!pane) return false;
  SHORT printing = 0;
  return SUCCEEDED(pane->IsPrintMode(&printing)) && printing != 0;
}

}  // namespace

PolyLineTraceDrawer::PolyLineTraceDrawer(LONG, LONGLONG channelKey, LONG side, COLORREF colour, LONGLONG drawerKey) {
  ZOrder = 0x201;
  DataFlags = 0x1000;
  ChannelKey = channelKey;
  DrawerKey = drawerKey;
  axisSide_ = side;
  if (colour != kPaletteColour) {
    colour_ = colour;
  } else {
    if (!TracePaletteSelected()) SelectTraceColorPalette(false);
    colour_ = DefaultTraceColor(KeyChannel(channelKey)).GetValue();
  }
}

DWORD PolyLineTraceDrawer::RequestFlags() const {
  DWORD flags = DataFlags;
  // Units mode strips both 0x1000 and 0x2000: DataFlags 0x1000 with a channel kind of 4 gives
  // 0x1004 normally and 0x0004 in units mode.
  if (UnitsMode != 0) flags &= ~0x3000u;
  return (flags & ~0xFFu) | KeyKind(ChannelKey);
}

// The buffer and the origin belong to the previous map, so both are dropped. Whether the new map
// offers IRecordPositionMap decides which path Draw takes.
HRESULT PolyLineTraceDrawer::AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept {
  DrawerBase::AttachPixMap(reserved, map);
  positionMap_ = QueryFace<IRecordPositionMap>(map);
  ReleasePaintCache();
  origin_ = 0;
  return S_OK;
}

HRESULT PolyLineTraceDrawer::GetExtent(LONG, LONG* flags, LONG* leftMargin, LONG* rightMargin, owl::TDC*) noexcept {
  if (flags) *flags = kExtentSkippable | kExtentNeedsClip;
  if (leftMargin) *leftMargin = 1;
  if (rightMargin) *rightMargin = 0;
  return S_OK;
}

// For another axis side, a negative channel or no accessor, the text is emptied and valid stays
// untouched. Unlike RequestFlags, the flags here keep the 0x3000 bits in units mode.
HRESULT PolyLineTraceDrawer::GetUnits(LONG side, LONG record, ORV::String* units, SHORT* valid) noexcept {
  if (KeyChannel(ChannelKey) < 0 || side != axisSide_ || !Accessor()) {
    if (units) *units = ORV::String();
    return S_FALSE;
  }
  const DWORD f = (DataFlags & ~0xFFu) | KeyKind(ChannelKey);
  if (valid) {
    *valid = 0;
    Accessor()->IsUnitsValid(f, record, KeyChannel(ChannelKey), valid);
  }
  if (!units) return S_OK;
  try {
    ORV::String text;
    HRESULT hr;
    {
      ORV::StringOutParam out(text);
      hr = Accessor()->GetUnitsText(f, record, KeyChannel(ChannelKey), out);
    }
    *units = text;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// All outputs are optional, but scale is written only when range is read successfully, and that
// happens only if range or extent was asked for too.
HRESULT PolyLineTraceDrawer::GetUnitsAndRange(LONG side, LONG record, ORV::String* units, SHORT* valid,
                                              KymarValueRange* range, KymarValueRange* extent, double* scale) noexcept {
  if (KeyChannel(ChannelKey) < 0 || side != axisSide_ || !Accessor()) {
    if (units) *units = ORV::String();
    return S_FALSE;
  }
  const LONG channel = KeyChannel(ChannelKey);
  const DWORD e = RequestFlags();
  // f swaps 0x1000 for 0x2000 in either units mode, while e follows RequestFlags. The extent is
  // therefore asked for with 0x2000 when UnitsMode is 0, and with neither bit in units mode.
  const DWORD f = (e & ~0x1000u) | 0x2000u;
  const DWORD g = UnitsMode == 0 ? f : e;
  if (valid) {
    *valid = 0;
    Accessor()->IsUnitsValid(f, record, channel, valid);
  }
  if (range || extent) {
    IUnknown* object = nullptr;
    if (SUCCEEDED(Accessor()->GetChannelInfo(f, record, channel, &object)) && object) {
      ComRef<IKymarChannelInfo> info = QueryFace<IKymarChannelInfo>(object);
      object->Release();
      if (info) {
        KymarValueRange r{0.0, 0.0};
        const HRESULT hr = UnitsMode == 0 ? info->GetRange(&r) : info->GetRangeFor(f, &r);
        // A range from 10 down to -10 gives a scale of 20 / 64000 = 0.0003125 per raw unit.
        if (SUCCEEDED(hr)) {
          if (range) *range = r;
          // The raw range is -32000..32000; its scale is the range's span over that.
          if (scale) *scale = (r.first - r.second) / 64000.0;
        }
        if (extent) info->GetExtent(g, &extent->first, &extent->second);
      }
    }
  }
  if (!units) return S_OK;
  try {
    ORV::String text;
    HRESULT hr;
    {
      ORV::StringOutParam out(text);
      hr = Accessor()->GetUnitsText(f, record, channel, out);
    }
    *units = text;
    return hr;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// The scaling is passed along when a buffer is fetched, so a kept buffer would go on giving points
// in the old one.
HRESULT PolyLineTraceDrawer::SetScaling(LONG side, LONG, const ZELTransformPair* pair, IUnknown*) noexcept {
  if (side != axisSide_) return S_FALSE;
  if (pair) scaling_ = *pair;
  ReleasePaintCache();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::OnViewChanged(DWORD) noexcept {
  if (IsLive) {
    if (PixMap()) PixMap()->GetLiveOrigin(0, &origin_);
    ReleasePaintCache();
  }
  return S_OK;
}

// The end is the buffer's cursor in pane columns: origin_ 100 and a cursor at 50 give 150. Without
// a buffer only the origin is stored.
HRESULT PolyLineTraceDrawer::GetValidEnd(LONGLONG, LONGLONG, LONGLONG* end) noexcept {
  if (!end) return E_POINTER;
  LONGLONG start = 0;
  if (columns_) columns_->GetStart(&start);
  *end = origin_ + start;
  return columns_ ? S_OK : S_FALSE;
}

HRESULT PolyLineTraceDrawer::OnRecordEnd(DWORD, LONGLONG) noexcept {
  IsLive = false;
  ReleasePaintCache();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::FindData(DWORD flags, LONG side, LONGLONG from, LONGLONG to, double* found) noexcept {
  if (side != axisSide_ || !Accessor()) return S_FALSE;
  DWORD data = DataFlags;
  if (UnitsMode != 0) data &= ~0x3000u;
  const DWORD f = ((flags | data) & ~0xFFu) | KeyKind(ChannelKey) | 0x82000100u;
  return Accessor()->Find(f, KeyChannel(ChannelKey), from, to, 0, 0, 0, found);
}

HRESULT PolyLineTraceDrawer::GetAxisSide(LONG* side) noexcept {
  if (!side) return E_POINTER;
  *side = axisSide_;
  return S_OK;
}

HRESULT PolyLineTraceDrawer::ReleasePaintCache() noexcept {
  columns_.Reset();
  return S_OK;
}

HRESULT PolyLineTraceDrawer::ApplySettings(IUnknown* displaySettings, IUnknown*, LONG channel) noexcept {
  // Drawers of kind 4 look up their settings under DrawerKey if they have one, so the channel
  // filter below must use the same key.
  const bool useDrawerKey = (KeyKind(ChannelKey) & 0xFFu) == 4 && DrawerKey != kNoDrawerKey;
  const LONGLONG key = useDrawerKey ? DrawerKey : ChannelKey;
  // A channel of -1 addresses every drawer, any other value only those whose key holds it.
  if (!displaySettings || (channel != -1 && channel != KeyChannel(key))) return S_OK;
  ComRef<ILaneDisplaySettings> settings = QueryFace<ILaneDisplaySettings>(displaySettings);
  if (!settings) return S_OK;
  const LONG own = KeyChannel(key);
  // Each setting is read into a copy and stored only on success, so a failed query leaves the
  // present value in force.
  LONG style = lineStyle_;
  if (SUCCEEDED(settings->GetLineStyle(ZEL_LINE_STYLE_EXCLUDED, own, &style))) lineStyle_ = style;
  COLORREF colour = colour_;
  if (SUCCEEDED(settings->GetColour(ZEL_COLOUR_TRACE, key, &colour))) colour_ = colour;
  LONG width = lineWidth_;
  if (SUCCEEDED(settings->GetLineWidth(own, &width))) lineWidth_ = width;
  ReleasePaintCache();
  return S_OK;
}

// The copy gets the base state, keys, colour, style and width, but not the origin, scaling,
// position map or buffer; it needs its own AttachPixMap and SetScaling before it can draw the same
// trace.
HRESULT PolyLineTraceDrawer::Clone(LONG, IKymarRecordDrawer** out) noexcept {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* copy = new (std::nothrow) PolyLineTraceDrawer(0, ChannelKey, axisSide_, colour_, DrawerKey);
  if (!copy) return E_OUTOFMEMORY;
  static_cast<DrawerBaseInit&>(*copy) = static_cast<const DrawerBaseInit&>(*this);
  copy->lineStyle_ = lineStyle_;
  copy->lineWidth_ = lineWidth_;
  copy->AddRef();
  *out = copy;
  return S_OK;
}

// GetColumnShift writes nothing by default, which means no shift because Draw presets the value to
// 0.
void PolyLineTraceDrawer::BeginColumns(owl::TDC*, const RecordPosition&) {}
void PolyLineTraceDrawer::EndColumns(owl::TDC*) {}
void PolyLineTraceDrawer::GetColumnShift(const RecordPosition&, LONGLONG*) {}
void PolyLineTraceDrawer::MapRecordColour(COLORREF* out, LONG, COLORREF colour) { *out = colour; }
bool PolyLineTraceDrawer::DrawExcluded() { return false; }

HRESULT PolyLineTraceDrawer::Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn,
                                  const RecordPosition& position, LONG x, const owl::TRect& clip, LONG flags,
                                  const TimeTickInfo*, const KymarRecordTiming* blockInfo) noexcept {
  if (!dc) return E_POINTER;
  traceEnd_ = 0;
  if (flags & kPaintRefetch) columns_.Reset();
  HDC h = dc->GetHDC();
  bool clipped = false;
  RecordPosition at = position;

  // Kept buffer of the live record: only the columns from its cursor on are drawn.
  if (columns_ && !positionMap_) {
    LONGLONG start = 0;
    columns_->GetStart(&start);
    // d is the distance from the buffer's cursor to the wanted column. With origin_ 100 and the
    // cursor at 50, firstColumn 150 gives 0 and drawing simply goes on; 149 gives -1, so that
    // column is left out and drawing starts at 150 and x + 1. Any other distance is covered by
    // Advance, and if that falls short the buffer is dropped and the code below fetches a new one.
    const LONGLONG d = firstColumn - origin_ - start;
    LONGLONG first = firstColumn;
    LONG xStart = x;
    bool drawHere = true;
    if (d == -1) {
      first = firstColumn + 1;
      xStart = x + 1;
    } else if (d != 0) {
      LONGLONG moved = 0;
      columns_->Advance(d, &moved);
      if (moved != d) {
        columns_.Reset();
        drawHere = false;
      }
    }
    // This path passes kind 0 and calls neither GetColumnShift, BeginColumns nor EndColumns, so a
    // variant gets those hooks only on the path below.
    if (drawHere) {
      const LONGLONG count = endColumn - first;
      if (count > 0)
        traceEnd_ = xStart + DrawColumns(dc, static_cast<LONG>(std::min<LONGLONG>(count, INT_MAX)), xStart, 0,
                                         position.record);
      if (!(flags & kPaintLiveRecord)) columns_.Reset();
      return S_OK;
    }
  }

  // Columns before the record's start (in the gap before it) are cut off.
  if (at.column < 0) {
    const LONGLONG cut = -at.column;
    firstColumn += cut;
    x += static_cast<LONG>(std::min<LONGLONG>(cut, INT_MAX));
    at.column = 0;
    ::SaveDC(h);
    clipped = true;
    ::IntersectClipRect(h, std::max<LONG>(clip.left, x), clip.top, clip.right, clip.bottom);
    if (firstColumn >= endColumn) {
      ::RestoreDC(h, -1);
      return S_OK;
    }
  }

  LONG boundsFirst = -1, boundsLast = -1;
  if (positionMap_) {
    ComRef<IKymarSelectionBounds> selection;
    if (SUCCEEDED(positionMap_->GetSelection(0, selection.Out())) && selection)
      selection->GetBounds(&boundsFirst, &boundsLast);
  }
  const bool noSelection = boundsFirst == -1 && boundsLast == -1;
  // A buffer is reused only with a position map and no selection, since SeekTo below can then move
  // it. Otherwise a new one is fetched, from at.column, or from 0 if a map reports a selection.
  if (!(columns_ && positionMap_ && noSelection) && Accessor()) {
    KymarRecordRange range{0, 1};
    if (PixMap()) PixMap()->GetRecordRange(0, at.record, &range);
    DWORD request = (RequestFlags() & ~0x80000000u) | 0x02000000u;
    columns_.Reset();
    const KymarColumnStart start{(noSelection || !positionMap_) ? at.column : 0, at.record};
    const KymarScaling scaling{scaling_.Scale, scaling_.Offset};
    Accessor()->GetColumns(request, KeyChannel(ChannelKey), &range, &start, std::numeric_limits<LONGLONG>::max(),
                           &scaling, lineStyle_, columns_.Out());
  }

  LONGLONG count = endColumn - firstColumn;
  LONG kind = 0;
  bool drawing = static_cast<bool>(columns_);
  if (drawing && positionMap_) {
    BYTE k = 0;
    positionMap_->GetRecordKind(0, at.record, &k);
    kind = k;
    // This return bypasses the common end of the method, so the narrowed clip region has to be
    // undone here.
    if (kind == 3 && !DrawExcluded()) {
      if (clipped) ::RestoreDC(h, -1);
      return S_OK;  // the buffer is kept
    }
    LONGLONG shift = 0;
    GetColumnShift(at, &shift);
    at.column += shift;
    KymarRecordOffset offset{0, 0.0f};
    double q = 1.0;
    positionMap_->GetRecordOffset(0, at.record, &offset, &q);
    const double v = blockInfo ? blockInfo->zeroOffset : 0.0;
    // The record's offset less the zero offset divided by q; a q of 0 drops the correction instead
    // of dividing by it. An offset of 100 + 0.5 with v 10 and q 2 gives 95.5.
    const double p = offset.fraction + offset.whole - (q != 0.0 ? v / q : 0.0);
    double mapped[2] = {0.0, 0.0}, extra[2] = {0.0, 0.0};
    positionMap_->MapColumns(0, at.column, at.column + count, at.record, mapped, extra);
    if (noSelection) {
      LONGLONG located = at.column;
      columns_->Locate(0, p, 0, static_cast<LONG>(mapped[0] + 1.0), &located);
      // Columns before the located one are skipped: column 100 with count 50 and a located column
      // of 103 leaves column 103, count 47 and x + 3.
      if (located > at.column) {
        const LONGLONG e = located - at.column;
        at.column = located;
        count -= e;
        x += static_cast<LONG>(e);
      }
      if (count > 0) {
        LONGLONG now = 0;
        columns_->SeekTo(at.column, &now);
        // The buffer could not reach the wanted column; drawing now would put earlier columns at
        // x.
        if (now < at.column) drawing = false;
      }
    }
  }
  if (drawing && count > 0) {
    BeginColumns(dc, at);
    traceEnd_ = x + DrawColumns(dc, static_cast<LONG>(std::min<LONGLONG>(count, INT_MAX)), x, kind, at.record);
    EndColumns(dc);
  }
  if (!(flags & kPaintLiveRecord)) columns_.Reset();
  if (clipped) ::RestoreDC(h, -1);
  return S_OK;
}

LONG PolyLineTraceDrawer::DrawColumns(owl::TDC* dc, LONG count, LONG x, LONG kind, LONG record) {
  if (!columns_ || count <= 0) return 0;
  const bool printing = Printing(Pane());
  double scaleX = 1.0, scaleY = 1.0;
  if (printing && Pane()) Pane()->GetPrintScale(&scaleX, &scaleY);
  // On screen the pen is one pixel wide whatever lineWidth_ says. In print a width of 1 at scaleY
  // 6.25 becomes 6, and the minimum of 1 catches scales that truncate to 0.
  const LONG width = printing ? std::max<LONG>(1, static_cast<LONG>(lineWidth_ * scaleY)) : 1;

  COLORREF colour = colour_;
  if (positionMap_) {
    if (kind == 3) {
      MapRecordColour(&colour, record, colour_);
    } else if (kind == 2) {
      // Kind 2 ignores the trace colour. In line style 1, o is 720 x 5 / 18 / 3, truncated to 66,
      // so black becomes RGB(66, 66, 66) before AdjustColour.
      colour = RGB(0, 0, 0);
      if ((lineStyle_ & 0xFFFF) == 1) {
        // Black lightened: each component raised by a third of (720 - R - G - B) x 5 / 18.
        const int r = GetRValue(colour), g = GetGValue(colour), b = GetBValue(colour);
        const int o = static_cast<int>((720 - r - g - b) * 0.2777777777777778 / 3);
        colour = RGB(std::clamp(r + o, 0, 240), std::clamp(g + o, 0, 240), std::clamp(b + o, 0, 240));
      }
      colour = AdjustColour(colour);
    }
  }

  HDC h = dc->GetHDC();
  LOGBRUSH brush{BS_SOLID, colour, 0};
  // Print widths above 1 need a geometric pen, as a cosmetic one is limited to 1; flat caps keep
  // segments from growing past their ends. If no pen can be made, the DC's current pen draws the
  // lines.
  HPEN pen = ::ExtCreatePen(printing ? static_cast<DWORD>(PS_GEOMETRIC | PS_ENDCAP_FLAT) : PS_SOLID,
                            static_cast<DWORD>(width), &brush, 0, nullptr);
  HGDIOBJ old = pen ? ::SelectObject(h, pen) : nullptr;
  POINT points[kMaxPoints];
  LONG remaining = count;
  LONG drawn = 0;
  while (remaining > 0) {
    LONG n = 0, used = 0;
    const LONG asked = remaining;
    columns_->GetPoints(x, asked, kMaxPoints, points, &n, &used);
    // Keeps the count within the array and even, because each segment takes two points.
    n = std::clamp<LONG>(n, 0, kMaxPoints) & ~1;
    // In print, vertical segments are lengthened by scaleY - 1: at scaleY 6, one from 100 to 100,
    // which has no length, ends at 105.
    if (printing && lineStyle_ != 1 && n > 1) {
      for (LONG k = 0; k + 1 < n; k += 2)
        if (points[k].x == points[k + 1].x)
          points[k + 1].y = static_cast<LONG>(scaleY - 1 + points[k + 1].y);
    }
    if (n >= 2) ::PolyPolyline(h, points, kSegmentCounts.counts, static_cast<DWORD>(n / 2));
    // Without progress the loop would never end.
    if (used <= 0) break;
    x += used;
    drawn += used;
    remaining -= used;
    // The buffer ran out: it gave fewer columns than asked without filling the points.
    if (used < asked && n < kMaxPoints) break;
  }
  if (old) ::SelectObject(h, old);
  if (pen) ::DeleteObject(pen);
  return drawn;
}

HRESULT IgnoreUnitsPolyLineTraceDrawer::GetUnits(LONG, LONG, ORV::String* units, SHORT*) noexcept {
  if (units) *units = ORV::String();
  return S_FALSE;
}

HRESULT NullTraceDrawer::GetExtent(LONG, LONG* flags, LONG* leftMargin, LONG* rightMargin, owl::TDC*) noexcept {
  if (flags) *flags = kExtentSkippable | kExtentNeedsClip;
  if (leftMargin) *leftMargin = 0;
  if (rightMargin) *rightMargin = 0;
  return S_OK;
}

HRESULT NullTraceDrawer::GetUnits(LONG, LONG, ORV::String* units, SHORT*) noexcept {
  if (units) *units = ORV::String();
  return S_FALSE;
}

// Lag pulls the end back: origin_ 100, cursor 50 and Lag 8 give 142. S_OK is returned even without
// a buffer, unlike in the base method.
HRESULT NullTraceDrawer::GetValidEnd(LONGLONG, LONGLONG, LONGLONG* end) noexcept {
  if (!end) return E_POINTER;
  LONGLONG start = 0;
  if (columns_) columns_->GetStart(&start);
  *end = origin_ + start - Lag;
  return S_OK;
}

HRESULT NullTraceDrawer::FindData(DWORD, LONG, LONGLONG, LONGLONG, double*) noexcept { return S_FALSE; }

// Fetches points only to move through the buffer and discards them. x wraps at columnLimit_: with
// a limit of 500, x 480 and 50 columns left, it asks for 20, sets x to 0 and asks for the other
// 30. The result is 1 when the whole count was walked and 0 otherwise, not a number of columns.
LONG NullTraceDrawer::DrawColumns(owl::TDC*, LONG count, LONG x, LONG, LONG) {
  if (count <= 0) return count == 0 ? 1 : 0;
  if (!columns_) return 0;
  POINT points[kMaxPoints];
  LONG remaining = count;
  while (remaining > 0) {
    LONG n = 0, used = 0;
    const LONG ask = std::max<LONG>(1, std::min<LONG>(columnLimit_ - x, remaining));
    columns_->GetPoints(x, ask, kMaxPoints, points, &n, &used);
    if (n <= 0 && used <= 0) break;
    if (used <= 0) break;
    remaining -= used;
    x += used;
    if (x >= columnLimit_) x -= columnLimit_;
  }
  return remaining <= 0 ? 1 : 0;
}

}  // namespace KymarDraw
