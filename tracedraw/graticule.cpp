/*
 * Paints the backdrop of one chart lane: background, level bands, time and value grid, level lines
 * and the axis or mark at a record's start. Placement, scaling and settings calls prepare the
 * state first: one-pixel-wide column bitmaps, tick rows, the level style and the transforms from
 * values to rows. Draw then reads that state strip by strip and refreshes the value axis when the
 * record changes. On screen the grid is blitted from the column bitmaps, which must match the lane
 * height. The metafile variant keeps the same control flow but draws the grid with pens and leaves
 * the background out.
 */
#include "tracedraw/graticule.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

#include "foundation/rational/rational.h"
#include "framework/services/host_services.h"
#include "graph/axis/axis_service.h"
#include "quellmar/display.h"
#include "quellmar/docstore.h"
#include "quellmar/levelitems.h"
#include "quellmar/services.h"
#include "ui/colour.h"

namespace KymarDraw {

namespace {

// The raster operation paints the destination's selected brush where the source is black and keeps
// the destination where it is white. It therefore depends on the brush and the text and background
// colours that DrawGrid sets.
constexpr DWORD kRopBrushWhereBlack = 0xB8074A;
// A level value that is not set: a quiet NaN with the payload the store's records carry.
double UnsetLevel() {
  const uint64_t bits = 0x7FF8700000000000ull;
  double d;
  std::memcpy(&d, &bits, sizeof d);
  return d;
}

// Right and bottom are exclusive. Empty or crossed ranges draw nothing, so callers can pass limits
// straight from clipping or from clamped level rows without checking them first.
void FillColumns(HDC dc, LONG left, LONG top, LONG right, LONG bottom, COLORREF colour) {
  if (left >= right || top >= bottom) return;
  RECT r{left, top, right, bottom};
  HBRUSH brush = ::CreateSolidBrush(colour);
  ::FillRect(dc, &r, brush);
  ::DeleteObject(brush);
}

// One bit per pixel lets the bitmap be selected into any memory DC. It also makes the blit take
// its colours from the target's text and background colours.
HBITMAP NewColumn(LONG height) { return height > 0 ? ::CreateBitmap(1, height, 1, 1, nullptr) : nullptr; }

// Fills a one-pixel column bitmap white, or black.
void PaintColumn(HDC blit, HBITMAP column, LONG height, bool black) {
  if (!column || !blit) return;
  // The old bitmap goes back straight after painting, because a bitmap still selected into a DC
  // cannot be deleted.
  HGDIOBJ old = ::SelectObject(blit, column);
  RECT r{0, 0, 1, height};
  ::FillRect(blit, &r, static_cast<HBRUSH>(::GetStockObject(black ? BLACK_BRUSH : WHITE_BRUSH)));
  ::SelectObject(blit, old);
}

// Halves go up for negative values too: 2.5 gives 3 and -2.5 gives -2. A plain cast would shift
// columns left of zero the other way.
LONG Round(double x) { return static_cast<LONG>(std::floor(x + 0.5)); }

// At most this many grid lines are visited in one call (a step of a fraction of a pixel
// otherwise makes a loop of no visible use).
constexpr long kMaxGridLines = 100000;

}  // namespace

// Turns a computed row into a drawable integer. NaN, which an unset level produces, becomes row 0;
// infinities and far values stop at 16000 either way, which keeps the cast defined. In between,
// the fraction is cut towards zero, so 40.9 gives 40.
LONG ClampRow(double row) {
  if (std::isnan(row)) return 0;
  if (row > 16000.0) return 16000;
  if (row < -16000.0) return -16000;
  return static_cast<LONG>(row);
}

// ---------------------------------------------------------------------------------------------
// GraticuleStyle

GraticuleStyle::GraticuleStyle()
    : Level1(UnsetLevel()),
      Level2(UnsetLevel()),
      Level1Colour(RGB(137, 137, 137)),
      Level2Colour(RGB(137, 137, 137)),
      AboveColour(RGB(254, 194, 194)),
      BetweenColour(RGB(177, 254, 197)),
      BelowColour(RGB(254, 194, 194)) {}

// Reads the level lines, values and fills for one channel from the store. A missing item or a
// record that cannot be read leaves the matching fields at their previous values. The result
// reports the most recent item lookup, not the record reads.
HRESULT GraticuleStyle::Load(IUnknown* settingsStore, LONG channel) {
  ComRef<IKymarSettingsStore> store = QueryFace<IKymarSettingsStore>(settingsStore);
  IZELObjectFactory* factory = GetObjectFactory();
  if (!store || !factory) return E_FAIL;
  HRESULT last = S_OK;
  // The item under (id, channel) as a settings item, null when there is none.
  auto item = [&](DWORD id) -> ComRef<IKymarSettingsItem> {
    ComRef<IUnknown> key;
    HRESULT hr = factory->CreateChannelKey(id, channel, nullptr, reinterpret_cast<void**>(key.Out()));
    if (FAILED(hr) || !key) {
      // A call that succeeds but yields no key is reported as E_FAIL, so the result does not read
      // as success.
      last = FAILED(hr) ? hr : E_FAIL;
      return {};
    }
    ComRef<IUnknown> object;
    last = store->GetItem(key.get(), object.Out());
    return QueryFace<IKymarSettingsItem>(object.get());
  };
  // Clears the bit as well as setting it, so that loading again can switch an option off.
  auto flag = [&](DWORD bit, LONG value) {
    if (value)
      StyleFlags |= bit;
    else
      StyleFlags &= ~bit;
  };
  if (auto lines = item(KYMAR_KEY_LEVEL_LINE)) {
    KymarLevelLineRecord r{};
    if (SUCCEEDED(lines->GetRecord(1, sizeof r, &r))) {
      flag(kLevel1On, r.levelOn);
      flag(kLevel1Line, r.lineOn);
      Level1Colour = r.lineColour;
    }
    if (SUCCEEDED(lines->GetRecord(2, sizeof r, &r))) {
      flag(kLevel2On, r.levelOn);
      flag(kLevel2Line, r.lineOn);
      Level2Colour = r.lineColour;
    }
  }
  if (auto values = item(KYMAR_KEY_LEVEL_VALUE)) {
    KymarLevelValueRecord r{};
    if (SUCCEEDED(values->GetRecord(1, sizeof r, &r))) {
      Level1 = r.value;
      Level1Text.AssignFrom(r.text);
      Level1Units.AssignFrom(r.units);
    }
    // Empties the record so that the read for level 2 does not start with the value, text and
    // units of level 1.
    r = {};
    if (SUCCEEDED(values->GetRecord(2, sizeof r, &r))) {
      Level2 = r.value;
      Level2Text.AssignFrom(r.text);
      Level2Units.AssignFrom(r.units);
    }
  }
  if (auto fills = item(KYMAR_KEY_LEVEL_FILLS)) {
    KymarLevelFillRecord r{};
    if (SUCCEEDED(fills->GetRecord(0, sizeof r, &r))) {
      flag(kFillAbove, r.aboveOn);
      AboveColour = r.above;
      flag(kFillBetween, r.betweenOn);
      BetweenColour = r.between;
      flag(kFillBelow, r.belowOn);
      BelowColour = r.below;
    }
  }
  return last;
}

// ---------------------------------------------------------------------------------------------
// GraticuleDrawer: set-up

GraticuleDrawer::GraticuleDrawer(LONG, LONGLONG channelKey, LONG, LONG, COLORREF background)
    : backgroundColour_(background) {
  ZOrder = 1;
  DataFlags = 0x1000;
  ChannelKey = channelKey;
  DrawerKey = kNoDrawerKey;
}

// Copies the display options and the tick state. Bitmaps, memory DC, tick list, scaling, level
// style and value axis are not copied: two drawers holding the same GDI handles would both delete
// them. The copy has to get these through its own placement, scaling and settings calls.
GraticuleDrawer::GraticuleDrawer(const GraticuleDrawer& other)
    : DrawerBase(static_cast<const DrawerBaseInit&>(other)),
      origin_(other.origin_),
      axisSide_(other.axisSide_),
      gridColour_(other.gridColour_),
      backgroundColour_(other.backgroundColour_),
      tickState_(other.tickState_),
      gridMode_(other.gridMode_),
      gridOn_(other.gridOn_),
      showAxisValues_(other.showAxisValues_) {}

GraticuleDrawer::~GraticuleDrawer() { DeleteColumns(); }

// Can be called repeatedly, since each handle is nulled after release. The bitmaps can be deleted
// before the DC because each use of them selects the previous bitmap back in.
void GraticuleDrawer::DeleteColumns() {
  for (HBITMAP* b : {&minorTickColumn_, &majorTickColumn_, &lineColumn_, &lineColumn2_}) {
    if (*b) ::DeleteObject(*b);
    *b = nullptr;
  }
  if (blitDC_) ::DeleteDC(blitDC_);
  blitDC_ = nullptr;
  columnsHeight_ = 0;
}

HRESULT GraticuleDrawer::AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept {
  DrawerBase::AttachPixMap(reserved, map);
  origin_ = 0;
  // The gaps need both the pane and the pixmap. This method and AttachDataPane each try the
  // update, and UpdateRecordGaps returns early while one is missing, so the two can be attached in
  // either order.
  if (Pane()) UpdateRecordGaps();
  return S_OK;
}

HRESULT GraticuleDrawer::SetPlacement(LONG position, const owl::TRect& rect) noexcept {
  DrawerBase::SetPlacement(position, rect);
  const LONG h = rect.Height();
  // The bitmaps are as tall as the lane, so they are rebuilt on a height change but not on a mere
  // move or width change. An empty height keeps the old ones.
  if (h > 0 && (!lineColumn_ || columnsHeight_ != h)) RebuildColumns();
  if (Pane()) UpdateRecordGaps();
  return S_OK;
}

HRESULT GraticuleDrawer::GetExtent(LONG, LONG* flags, LONG* leftMargin, LONG* rightMargin, owl::TDC*) noexcept {
  if (flags) *flags = kExtentFillsArea;
  if (leftMargin) *leftMargin = 0;
  if (rightMargin) *rightMargin = 0;
  return S_OK;
}

// Answers S_FALSE for the other axis side and changes nothing. The scaling must be stored before
// the ticks are rebuilt, because RebuildTicks uses it to place the out-of-range bands.
HRESULT GraticuleDrawer::SetScaling(LONG side, LONG, const ZELTransformPair* pair, IUnknown* axis) noexcept {
  if (side != axisSide_) return S_FALSE;
  // Forgetting the last record makes the next Draw recompute the value axis and the level
  // transform, which depend on the scaling.
  lastRecord_ = -1;
  if (pair) scaling_ = *pair;
  if (ComRef<IGraphAxisTicks> ticks = QueryFace<IGraphAxisTicks>(axis)) RebuildTicks(ticks.get());
  return S_OK;
}

HRESULT GraticuleDrawer::OnViewChanged(DWORD) noexcept {
  lastRecord_ = -1;
  if (IsLive && PixMap()) PixMap()->GetLiveOrigin(0, &origin_);
  return S_OK;
}

HRESULT GraticuleDrawer::OnSamplingStart(DWORD) noexcept {
  // The object is created at the first start and reused later. Its height is set on each start
  // here and again in RebuildColumns, so it follows the lane.
  if (!preTrigger_) {
    preTrigger_.reset(new (std::nothrow) DrawPreTriggerBackground());
    if (!preTrigger_) return E_OUTOFMEMORY;
  }
  preTrigger_->SetHeight(0, Height());
  return S_OK;
}

HRESULT GraticuleDrawer::OnRecordEnd(DWORD, LONGLONG) noexcept {
  IsLive = false;
  return S_OK;
}

HRESULT GraticuleDrawer::ApplySettings(IUnknown* displaySettings, IUnknown* settingsStore, LONG) noexcept {
  if (ComRef<ILaneDisplaySettings> lane = QueryFace<ILaneDisplaySettings>(displaySettings)) {
    VARIANT_BOOL on = VARIANT_TRUE;
    // The locals start with the current settings, so a value that the call leaves untouched stays
    // as it is.
    COLORREF colour = backgroundColour_;
    LONG mode = gridMode_;
    if (SUCCEEDED(lane->GetGrid(&on, &colour, &mode))) {
      backgroundColour_ = colour;
      gridOn_ = on != VARIANT_FALSE;
      gridMode_ = mode;
    }
    VARIANT_BOOL show = showAxisValues_ ? VARIANT_TRUE : VARIANT_FALSE;
    // The gaps depend on this option through the axis margin, so they are recalculated when it
    // really changes.
    if (SUCCEEDED(lane->GetShowAxisValues(&show)) && (show != VARIANT_FALSE) != showAxisValues_) {
      showAxisValues_ = show != VARIANT_FALSE;
      UpdateRecordGaps();
    }
  }
  if (settingsStore && QueryFace<IKymarSettingsStore>(settingsStore)) {
    // An exception must not leave this noexcept method, as that would end the process; it is
    // turned into an error code instead.
    try {
      style_.Load(settingsStore, KeyChannel(ChannelKey));
    } catch (...) {
      return E_OUTOFMEMORY;
    }
  }
  return S_OK;
}

HRESULT GraticuleDrawer::AttachDataPane(IDrawerDataPane* pane) noexcept {
  DrawerBase::AttachDataPane(pane);
  if (pane) UpdateRecordGaps();
  return S_OK;
}

// Gives the caller a new drawer with a reference already taken on it. The flag bit chooses the
// pen-drawing variant for metafiles. A null out pointer is accepted and creates nothing.
HRESULT GraticuleDrawer::Clone(LONG flags, IKymarRecordDrawer** out) noexcept {
  if (!out) return S_OK;
  *out = nullptr;
  GraticuleDrawer* copy = nullptr;
  if (flags & 0x40000000)
    copy = new (std::nothrow) MetafileGraticuleDrawer(*this);
  else
    copy = new (std::nothrow) GraticuleDrawer(*this);
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  *out = copy;
  return S_OK;
}

GraticuleStyle* GraticuleDrawer::GetStyle() noexcept { return &style_; }

// Zero stands for "no value axis" in the callers, so a missing pane or a failed query simply turns
// the axis off.
LONG GraticuleDrawer::LaneValue() const {
  LONG value = 0;
  if (!Pane() || FAILED(Pane()->GetLaneValue(PaneId, &value))) return 0;
  return value;
}

bool GraticuleDrawer::Printing() const {
  SHORT printing = 0;
  return Pane() && SUCCEEDED(Pane()->IsPrintMode(&printing)) && printing != 0;
}

double GraticuleDrawer::PixelsPerMmX(owl::TDC* dc) const {
  // Serves as the resolution when there is no pane to ask, so widths given in millimetres still
  // come out as usable pixel counts.
  double p = 3.7795276158179276;
  if (Pane()) Pane()->GetPixelsPerMmX(dc, &p);
  return p;
}

double GraticuleDrawer::PixelsPerMmY(owl::TDC* dc) const {
  double p = 3.7795276158179276;
  if (Pane()) Pane()->GetPixelsPerMmY(dc, &p);
  return p;
}

// Works out the space the pixmap leaves between records. Without a pane, a lane value or a pixmap
// it stops and the existing gaps stay in force.
void GraticuleDrawer::UpdateRecordGaps() {
  if (!Pane()) return;
  LONG laneValue = 0;
  if (FAILED(Pane()->GetLaneValue(PaneId, &laneValue))) return;
  UnitsMode = laneValue;
  IRecordDataPixMap* map = PixMap();
  if (!map) return;
  // This small margin is the fallback. A lane with a value axis replaces it with the measured
  // margin, but only if the measurement succeeds.
  axisMargin_ = showAxisValues_ ? 2 : 0;
  if (laneValue != 0) {
    if (!valueAxis_) MGraph1::CreateAxisObject(valueAxis_.Out(), 0, 0, MGraph1::kYAxisKind);
    if (valueAxis_) {
      owl::TDC* target = nullptr;
      Pane()->GetPrintTarget(&target);
      LONG margin = axisMargin_;
      if (SUCCEEDED(valueAxis_->MeasureMargin(10, target ? target->GetHDC() : nullptr, 0, &margin)))
        axisMargin_ = margin;
    }
  }
  double sx = 1.0, sy = 1.0;
  Pane()->GetPrintScale(&sx, &sy);
  // The record gaps: none before the first record, a print-scaled gap between records, and
  // room for the record-start axis as the alternative gap.
  map->SetGap(KYMAR_GAP_FIRST, 0);
  // The scaled gap is cut to whole columns: a print scale of 1.0 gives 7, and 2.5 gives 17.
  map->SetGap(KYMAR_GAP_BETWEEN, static_cast<LONG>(sx * 7));
  map->SetGap(KYMAR_GAP_ALTERNATIVE, axisMargin_ + 5);
  map->Reset(showAxisValues_ ? 4 : 3);
}

// ---------------------------------------------------------------------------------------------
// Column bitmaps and ticks

void GraticuleDrawer::RebuildColumns() {
  const LONG h = Height();
  if (h <= 0) return;
  if (!blitDC_) blitDC_ = ::CreateCompatibleDC(nullptr);
  for (HBITMAP* b : {&minorTickColumn_, &majorTickColumn_, &lineColumn_, &lineColumn2_}) {
    if (*b) ::DeleteObject(*b);
    *b = NewColumn(h);
  }
  // RebuildTicks repaints by this stored height, not by the current lane height, so it must match
  // the bitmaps just made.
  columnsHeight_ = h;
  PaintColumn(blitDC_, lineColumn_, h, true);
  PaintColumn(blitDC_, lineColumn2_, h, true);
  // The tick columns start white and get the ticks known so far.
  PaintColumn(blitDC_, minorTickColumn_, h, false);
  PaintColumn(blitDC_, majorTickColumn_, h, false);
  if (!(tickState_ & kNoTicks)) {
    for (const Tick& t : ticks_) {
      // The tick list can hold rows outside the lane, which have no pixel in the column.
      if (t.row < 0 || t.row >= h) continue;
      HGDIOBJ old = ::SelectObject(blitDC_, t.kind == ZEL_TICK_MAJOR ? majorTickColumn_ : minorTickColumn_);
      ::SetPixel(blitDC_, 0, t.row, RGB(0, 0, 0));
      ::SelectObject(blitDC_, old);
    }
  }
  if (preTrigger_) preTrigger_->SetHeight(0, h);
}

// Replaces the tick list, finds the out-of-range bands and repaints the tick columns.
// RebuildColumns paints the same ticks after a height change, so ticks and bitmaps may arrive in
// either order. An empty placement leaves everything as it was.
void GraticuleDrawer::RebuildTicks(IGraphAxisTicks* ticks) {
  if (Placement.IsEmpty() || !ticks) return;
  lowerBandOn_ = upperBandOn_ = 0;
  // The flag stays set unless the axis reports a tick count. Draw treats it as "no data", so an
  // axis with zero ticks still counts as known, while a failed query does not.
  tickState_ |= kNoTicks;
  LONG count = 0;
  if (SUCCEEDED(ticks->GetTickCount(&count)) && count >= 0) {
    tickState_ &= ~kNoTicks;
    std::vector<ZELAxisTick> got(static_cast<size_t>(std::min<LONG>(count, 100000)));
    LONG n = 0;
    if (!got.empty() && SUCCEEDED(ticks->GetTicks(static_cast<LONG>(got.size()), got.data(), &n)))
      got.resize(static_cast<size_t>(std::clamp<LONG>(n, 0, static_cast<LONG>(got.size()))));
    else
      got.clear();
    ticks_.clear();
    for (const ZELAxisTick& t : got) ticks_.push_back({t.offset, t.kind});
  }
  const LONG h = Height();
  if (ComRef<IGraphAxis> axis = QueryFace<IGraphAxis>(ticks)) {
    ZELAxisWindow w{0.0, 0.0};
    if (SUCCEEDED(axis->GetVisibleWindow(&w))) {
      // A row is (offset + value) * scale. With offset -12 and scale -20, a window from 0 to 10
      // gives row 240 for its lower end and row 40 for its upper end.
      double u = (scaling_.Offset + w.upper) * scaling_.Scale;
      double l = (scaling_.Offset + w.lower) * scaling_.Scale;
      // After the swap, l is the row nearer the top, whatever the direction of the axis. In the
      // example above l is 40 and u is 240, so Draw shades rows 0 to 40 and from 240 down.
      if (u < l) std::swap(u, l);
      // A window edge on or outside the lane border leaves nothing to shade, so its band stays
      // off.
      if (std::isfinite(l) && l > 0 && l < h) {
        lowerBandOn_ = -1;
        lowerBandRow_ = ClampRow(l);
      }
      if (std::isfinite(u) && u > 0 && u < h) {
        upperBandOn_ = -1;
        upperBandRow_ = ClampRow(u);
      }
    }
  }
  if (minorTickColumn_ && majorTickColumn_ && blitDC_) {
    PaintColumn(blitDC_, minorTickColumn_, columnsHeight_, false);
    PaintColumn(blitDC_, majorTickColumn_, columnsHeight_, false);
    if (!(tickState_ & kNoTicks)) {
      for (const Tick& t : ticks_) {
        if (t.row < 0 || t.row >= columnsHeight_) continue;
        HGDIOBJ old = ::SelectObject(blitDC_, t.kind == ZEL_TICK_MAJOR ? majorTickColumn_ : minorTickColumn_);
        ::SetPixel(blitDC_, 0, t.row, RGB(0, 0, 0));
        ::SelectObject(blitDC_, old);
      }
    }
  }
}

// ---------------------------------------------------------------------------------------------
// Drawing

HRESULT GraticuleDrawer::Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position,
                              LONG x, const owl::TRect& clip, LONG flags, const TimeTickInfo* tickInfo,
                              const KymarRecordTiming*) noexcept {
  // Later steps paint over earlier ones, so their order is the stacking order: background, level
  // bands, pre-trigger area, out-of-range shade, grid, level lines, record start. The value axis
  // is refreshed after the background because the bands and the grid need its new transform and
  // ticks.
  if (!dc) return E_POINTER;
  HDC h = dc->GetHDC();
  const LONG height = Height();

  bool noData = (tickState_ & kNoTicks) == kNoTicks;
  if (!noData && !(tickState_ & kSkipValidity) && Accessor()) {
    // The pane may name another channel for this lane; the drawer's own key is the fallback.
    LONGLONG laneKey = ChannelKey;
    if (Pane()) Pane()->GetLaneChannel(PaneId, &laneKey);
    // The low byte of the flags is replaced by the kind of the channel: flags 0x1000 with kind 3
    // ask for 0x1003.
    const DWORD f = (DataFlags & ~0xFFu) | KeyKind(laneKey);
    noData = Accessor()->HasChannelData(f, position.record, KeyChannel(laneKey)) != S_OK;
  }

  const LONGLONG span = endColumn - firstColumn;
  // The background of the first record starts at the clip edge even if x lies further right, so no
  // unpainted strip remains before it.
  const LONG left = position.record != 0 ? std::max<LONG>(clip.left, x) : clip.left;
  // position.column is the record column shown at pixel x and is negative in the gap before a
  // record. With x 100 and column -7, record data starts at pixel 107, and bands and grid must not
  // begin earlier.
  const LONG l = position.column < 0
                     ? static_cast<LONG>(std::max<LONGLONG>(clip.left, x - position.column))
                     : std::max<LONG>(clip.left, x);
  const LONG right = static_cast<LONG>(std::min<LONGLONG>(x + span, clip.right));

  if (!(tickState_ & kNoBackground)) {
    COLORREF fill;
    if (noData) {
      fill = ::GetSysColor(COLOR_3DLIGHT);
    } else if (IsLive && !LiveFlag && position.record == LiveRecord) {
      fill = kLiveRecordBackground;
    } else {
      fill = backgroundColour_;
      // The drawer's own colour is preset, so it is used if there is no pane or the pane leaves
      // the value alone.
      if (Pane()) Pane()->GetBackgroundColour(&fill);
    }
    FillColumns(h, left, 0, right, height, fill);
  }

  const LONG laneValue = LaneValue();
  // Units and conversion are asked for per record, so the axis is set up again only when the
  // record changes. SetScaling and OnViewChanged reset lastRecord_ to force this.
  if (laneValue != 0 && position.record != lastRecord_ && Pane()) {
    if (!valueAxis_) MGraph1::CreateAxisObject(valueAxis_.Out(), 0, 0, MGraph1::kYAxisKind);
    if (valueAxis_) {
      IORVString* unitsRaw = nullptr;
      ZELTransformPair conversion{1.0, 0.0};
      KymarValueRange range{0.0, 0.0};
      Pane()->GetLaneTextInfo(PaneId, axisSide_, laneValue, position.record, &unitsRaw, &conversion, &range);
      ORV::String units;
      units.Attach(unitsRaw);
      ComRef<IGraphAxisTicks> ticks = QueryFace<IGraphAxisTicks>(valueAxis_.get());
      if (ticks) ticks->SetValueMapping(laneValue, &scaling_, height);
      const double s = conversion.Scale;
      // Inverts the conversion to get from displayed units back to raw values. For scale 1000 and
      // offset 0 the inverse has scale 0.001. A zero scale has no inverse and is kept as zero to
      // avoid the division.
      axisScaling_ = s != 0.0 ? ZELTransformPair{1.0 / s, -s * conversion.Offset} : ZELTransformPair{0.0, conversion.Offset};
      // Chains the inverse with the lane scaling, so one transform leads from displayed units to
      // rows. With inverse scale 0.001 and lane scaling of offset -10 and scale -20, the result is
      // offset -10000 and scale -0.02: a level of 8000 lands on row 40. The offset must be
      // computed before the scale is multiplied.
      if (axisScaling_.Scale != 0.0) axisScaling_.Offset = scaling_.Offset / axisScaling_.Scale + axisScaling_.Offset;
      axisScaling_.Scale *= scaling_.Scale;
      valueAxis_->SetUnits(&conversion, units.Rep());
      if (ticks) {
        const double values[2] = {range.first, range.second};
        ticks->SetValueRange(values, laneValue);
        // The ticks are read back after the mapping, units and range are set, so they belong to
        // this record's axis.
        RebuildTicks(ticks.get());
      }
    }
  }

  DrawLevelBands(*dc, l, right);

  if (preTrigger_ && IsLive && LiveRecord < 0 && position.record == OnlineState)
    preTrigger_->Draw(*dc, position.column + (l - x), l, right);

  if (!(tickState_ & kNoTicksLines)) {
    if (lowerBandOn_) FillColumns(h, l, 0, right, lowerBandRow_, kOutOfRangeShade);
    if (upperBandOn_) FillColumns(h, l, upperBandRow_, right, height, kOutOfRangeShade);
  }

  if (firstColumn < endColumn) {
    // Column minus x is what must be added to a pixel to get its record column. For x 100 and
    // column -7 it is -107, so pixel 107 is column 0.
    DrawTimeGrid(*dc, l, right, static_cast<double>(position.column - x), tickInfo, noData);
    DrawLevelLines(*dc, l, right);
  }
  if (position.column < 0) DrawRecordStart(*dc, firstColumn, endColumn, position, x, flags);
  lastRecord_ = position.record;
  return S_OK;
}

// Gives the rows of the active levels, ordered from top to bottom when both are on. With one level
// on, both results are that level's row, so the areas above and below meet there.
void GraticuleDrawer::LevelRows(LONG* lo, LONG* hi) const {
  // A level typed in prefixed units (8000 mV) is brought back to base units; units that only
  // begin with a prefix letter (mmHg) are taken as they are.
  auto value = [](double v, const ORV::String& units) {
    return units.IsEmpty() ? v : v / ORV::SIUnitsPrefixMultiplier(units.c_str());
  };
  const bool on1 = style_.StyleFlags & kLevel1On;
  const bool on2 = style_.StyleFlags & kLevel2On;
  const LONG r1 = ClampRow((value(style_.Level1, style_.Level1Units) + axisScaling_.Offset) * axisScaling_.Scale);
  const LONG r2 = ClampRow((value(style_.Level2, style_.Level2Units) + axisScaling_.Offset) * axisScaling_.Scale);
  if (on1 && on2) {
    *lo = std::min(r1, r2);
    *hi = std::max(r1, r2);
  } else {
    *lo = *hi = on1 ? r1 : r2;
  }
}

// Fills the areas around the levels. The area between needs both levels switched on, while the
// outer two need just one.
void GraticuleDrawer::DrawLevelBands(owl::TDC& dc, LONG left, LONG right) {
  if (!(style_.StyleFlags & (kLevel1On | kLevel2On)) || left >= right) return;
  LONG lo = 0, hi = 0;
  LevelRows(&lo, &hi);
  HDC h = dc.GetHDC();
  const LONG height = Height();
  if ((style_.StyleFlags & (kFillBetween | kLevel1On | kLevel2On)) == (kFillBetween | kLevel1On | kLevel2On))
    FillColumns(h, left, lo, right, hi, style_.BetweenColour);
  // With a scale of zero or less, larger values lie higher up. Levels at rows 40 and 160 then put
  // "above" in rows 0 to 40 and "below" from 160 to the bottom; a positive scale exchanges the
  // two.
  if (axisScaling_.Scale <= 0) {
    if (style_.StyleFlags & kFillAbove) FillColumns(h, left, 0, right, lo, style_.AboveColour);
    if (style_.StyleFlags & kFillBelow) FillColumns(h, left, hi, right, height, style_.BelowColour);
  } else {
    if (style_.StyleFlags & kFillAbove) FillColumns(h, left, hi, right, height, style_.AboveColour);
    if (style_.StyleFlags & kFillBelow) FillColumns(h, left, 0, right, lo, style_.BelowColour);
  }
}

// Runs after the grid so that the one-pixel lines are not crossed by it. A line needs both its
// level and its line option switched on.
void GraticuleDrawer::DrawLevelLines(owl::TDC& dc, LONG left, LONG right) {
  if (left >= right) return;
  LONG lo = 0, hi = 0;
  LevelRows(&lo, &hi);
  HDC h = dc.GetHDC();
  if ((style_.StyleFlags & (kLevel1On | kLevel1Line)) == (kLevel1On | kLevel1Line))
    FillColumns(h, left, lo, right, lo + 1, style_.Level1Colour);
  if ((style_.StyleFlags & (kLevel2On | kLevel2Line)) == (kLevel2On | kLevel2Line))
    FillColumns(h, left, hi, right, hi + 1, style_.Level2Colour);
}

// Draws the grid in two passes, minor lines first, so that major lines cover the minor ones they
// coincide with. Nothing is drawn without tick data, with the grid off or where the record has no
// data.
void GraticuleDrawer::DrawTimeGrid(owl::TDC& dc, LONG left, LONG right, double xOffset, const TimeTickInfo* info,
                                   bool noData) {
  if (!info || !gridOn_ || noData) return;
  const double step = info->MinorStepColumns;
  // Written as a negated comparison so that NaN is rejected too; a zero step would never advance.
  if (!(step > 0.0) || !std::isfinite(step)) return;
  const LONG n = std::max<LONG>(1, info->MinorDivisions);
  double m = info->FirstTickColumn;
  double M = info->FirstMajorColumn;
  const double lc = left + xOffset;  // the record column of the first drawn pixel
  // Jumps by whole steps to the tick nearest the left edge, so a strip far into a record does not
  // walk through all the earlier lines. From 0 with step 50, an edge at 130 gives 150 and one at
  // 120 gives 100; the drawing loop skips the tick left of the edge.
  if (std::floor(m + 0.5) < lc) m += std::floor((lc - m) / step + 0.5) * step;
  if (std::floor(M + 0.5) < lc) M += std::floor((lc - M) / (n * step) + 0.5) * n * step;
  const owl::TColor c1 = ShadeColor(owl::TColor(backgroundColour_), gridMode_ == 1 ? -0.3 : 0.15);
  const double sat = HsvColor(c1).s;
  // The minor colour is derived from the major one, with a stronger shift for saturated colours:
  // saturation 0.4 gives 0.25, and 0.8 would give 0.5 but is held at 0.35.
  const owl::TColor c2 = ShadeColor(c1, std::min(sat / 1.6, 0.35));
  DrawGrid(dc, left, right, xOffset, m, step, AdjustColour(c2.GetValue()), false);
  DrawGrid(dc, left, right, xOffset, M, n * step, AdjustColour(c1.GetValue()), true);
}

void GraticuleDrawer::DrawGrid(owl::TDC& dc, LONG left, LONG right, double xOffset, double first, double step,
                               COLORREF colour, bool major) {
  if (left >= right || Height() <= 0) return;
  HDC h = dc.GetHDC();
  HBRUSH brush = ::CreateSolidBrush(colour);
  HGDIOBJ oldBrush = ::SelectObject(h, brush);
  // A monochrome source is expanded with the target's text colour for black pixels and its
  // background colour for white ones. Other values here would spoil the raster operation.
  const COLORREF oldText = ::SetTextColor(h, RGB(0, 0, 0));
  const COLORREF oldBack = ::SetBkColor(h, RGB(255, 255, 255));
  // In the other grid modes no separate horizontal lines appear; there the vertical pass draws
  // with the tick column instead.
  if (gridMode_ == 0 && !(tickState_ & kNoTicks)) DrawHorizontalLines(dc, left, right, 0, colour, major);
  bool drawn = false;
  if (!(tickState_ & kNoTicksLines)) DrawVerticalLines(dc, left, right, xOffset, first, step, colour, major, &drawn);
  ::SetBkColor(h, oldBack);
  ::SetTextColor(h, oldText);
  ::SelectObject(h, oldBrush);
  ::DeleteObject(brush);
}

// Stretches the one-pixel tick column across the strip, so all rows of one kind are drawn by a
// single blit. The colour comes from the brush DrawGrid has selected, not from the parameter.
void GraticuleDrawer::DrawHorizontalLines(owl::TDC& dc, LONG left, LONG right, LONG, COLORREF, bool major) {
  HBITMAP column = major ? majorTickColumn_ : minorTickColumn_;
  if (!column || !blitDC_ || left >= right) return;
  HDC h = dc.GetHDC();
  HGDIOBJ old = ::SelectObject(blitDC_, column);
  const int oldMode = ::SetStretchBltMode(h, COLORONCOLOR);
  ::StretchBlt(h, left, 0, right - left, columnsHeight_, blitDC_, 0, 0, 1, columnsHeight_, kRopBrushWhereBlack);
  ::SetStretchBltMode(h, oldMode);
  ::SelectObject(blitDC_, old);
}

void GraticuleDrawer::DrawVerticalLines(owl::TDC& dc, LONG left, LONG right, double xOffset, double first, double step,
                                        COLORREF, bool, bool* drawn) {
  // With the tick column, a vertical line becomes a row of dots at the minor tick rows; the line
  // column gives an unbroken line.
  HBITMAP column = gridMode_ != 0 ? minorTickColumn_ : lineColumn_;
  if (!column || !blitDC_ || !(step > 0.0)) return;
  HDC h = dc.GetHDC();
  HGDIOBJ old = ::SelectObject(blitDC_, column);
  long visited = 0;
  // The counter also ends the loop if the step is too small to change x at all. Lines left of the
  // strip count towards the limit as well.
  for (double x = first; Round(x) - xOffset < right && visited < kMaxGridLines; x += step, ++visited) {
    const double at = Round(x) - xOffset;
    if (at >= left) {
      ::BitBlt(h, static_cast<int>(at), 0, 1, columnsHeight_, blitDC_, 0, 0, kRopBrushWhereBlack);
      if (drawn) *drawn = true;
    }
  }
  ::SelectObject(blitDC_, old);
}

// Draws in the gap before column 0: either the value axis with a closing line or, failing that, a
// plain separator mark.
void GraticuleDrawer::DrawRecordStart(owl::TDC& dc, LONGLONG firstColumn, LONGLONG endColumn,
                                      const RecordPosition& position, LONG x, LONG flags) {
  // This is the pixel of record column 0: x 100 with column -7 gives 107. Positions too far right
  // are dropped before the value is narrowed to LONG.
  const LONGLONG xs64 = x - position.column;
  if (xs64 > INT_MAX / 2) return;
  const LONG xs = static_cast<LONG>(xs64);
  const LONG height = Height();
  HDC h = dc.GetHDC();
  const LONG laneValue = LaneValue();
  DWORD style = 0;
  LONG paneLaneValue = 0;
  if (Pane()) Pane()->GetStyle(&paneLaneValue, &style);
  bool axisDrawn = false;
  if (laneValue != 0 && !(style & 0x40000000u) && Accessor()) {
    LONGLONG laneKey = ChannelKey;
    if (Pane()) Pane()->GetLaneChannel(PaneId, &laneKey);
    const DWORD f = (DataFlags & ~0xFFu) | KeyKind(laneKey);
    if (Accessor()->HasChannelData(f, position.record, KeyChannel(laneKey)) == S_OK) {
      if (!valueAxis_) MGraph1::CreateAxisObject(valueAxis_.Out(), 0, 0, MGraph1::kYAxisKind);
      if (valueAxis_) {
        const RECT band{xs - axisMargin_, 0, xs - 2, height};
        valueAxis_->SetAxisRect(&band);
        valueAxis_->Draw(h, nullptr, 0);
      }
      // One pixel on screen, 0.3 mm in print: at 23.6 pixels per mm, 7.58 is cut to 7. The lower
      // limit keeps the line visible at coarse resolutions.
      const LONG width = Printing() ? std::max<LONG>(1, static_cast<LONG>(PixelsPerMmX(&dc) * 0.3 + 0.5)) : 1;
      FillColumns(h, xs - 2, 0, xs - 2 + width, height, RGB(0, 0, 0));
      axisDrawn = true;
    }
  }
  // The mark sits three columns before the record, so the strip has to reach that far. From column
  // -7, a strip 4 wide reaches -3 and draws it, while one 3 wide does not.
  if (!axisDrawn && !(flags & kPaintNoRecordMark) && showAxisValues_ && position.column < -1 &&
      position.column + (endColumn - firstColumn) >= -3) {
    if (!Printing()) {
      HPEN pen = ::CreatePen(PS_SOLID, 2, gridColour_);
      HGDIOBJ old = ::SelectObject(h, pen);
      ::MoveToEx(h, xs - 3, 2, nullptr);
      ::LineTo(h, xs - 3, height - 2);
      ::SelectObject(h, old);
      ::DeleteObject(pen);
    } else {
      double sx = 1.0, sy = 1.0;
      if (Pane()) Pane()->GetPrintScale(&sx, &sy);
      const LONG width = std::max<LONG>(1, static_cast<LONG>(PixelsPerMmX(&dc) * 0.4 + 0.5));
      // The distance grows with the print scale, as the gap itself does: a scale of 2.5 puts the
      // mark 7 pixels before the record.
      const LONG at = xs + static_cast<LONG>(sx * -3);
      HPEN pen = ::CreatePen(PS_SOLID, width, RGB(0, 0, 0));
      HGDIOBJ old = ::SelectObject(h, pen);
      ::MoveToEx(h, at, 2, nullptr);
      ::LineTo(h, at, height - 2);
      ::SelectObject(h, old);
      ::DeleteObject(pen);
    }
  }
}

// ---------------------------------------------------------------------------------------------
// MetafileGraticuleDrawer

MetafileGraticuleDrawer::MetafileGraticuleDrawer(const GraticuleDrawer& source) : GraticuleDrawer(source) {
  // Draw tests this flag, so the copy leaves out the background fill while the bands and grid are
  // still drawn.
  tickState_ |= kNoBackground;
}

// The pens work directly from the tick list, so no column bitmaps are created; RebuildTicks skips
// its painting step when they are missing.
void MetafileGraticuleDrawer::RebuildColumns() {}

void MetafileGraticuleDrawer::DrawHorizontalLines(owl::TDC& dc, LONG left, LONG right, LONG, COLORREF colour,
                                                  bool major) {
  if (left >= right) return;
  // The thickness of a horizontal line runs vertically, hence the Y resolution; the vertical lines
  // use X.
  const double ppm = PixelsPerMmY(&dc);
  const DWORD width = static_cast<DWORD>(std::max(1, static_cast<int>((major ? 0.3 : 0.2) * ppm + 0.5)));
  LOGBRUSH brush{BS_SOLID, colour, 0};
  HDC h = dc.GetHDC();
  // A geometric pen is needed because a simple dotted pen wider than one pixel would come out
  // solid.
  HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | PS_DOT, width, &brush, 0, nullptr);
  if (!pen) return;
  HGDIOBJ old = ::SelectObject(h, pen);
  for (const Tick& t : ticks_) {
    // Each pass draws just its own kind of tick, so the minor and major passes together do not
    // draw a row twice.
    if (t.row < 0 || (t.kind == ZEL_TICK_MAJOR) != major) continue;
    ::MoveToEx(h, left, t.row, nullptr);
    ::LineTo(h, right, t.row);
  }
  ::SelectObject(h, old);
  ::DeleteObject(pen);
}

void MetafileGraticuleDrawer::DrawVerticalLines(owl::TDC& dc, LONG left, LONG right, double xOffset, double first,
                                                double step, COLORREF colour, bool major, bool* drawn) {
  if (!(step > 0.0)) return;
  const double ppm = PixelsPerMmX(&dc);
  const DWORD width = static_cast<DWORD>(std::max(1, static_cast<int>((major ? 0.3 : 0.2) * ppm + 0.5)));
  LOGBRUSH brush{BS_SOLID, colour, 0};
  HDC h = dc.GetHDC();
  HPEN pen = ::ExtCreatePen(PS_GEOMETRIC | PS_DOT, width, &brush, 0, nullptr);
  if (!pen) return;
  HGDIOBJ old = ::SelectObject(h, pen);
  long visited = 0;
  // Uses the same rounding and limit as the bitmap version, so the lines fall on the same columns
  // in both outputs.
  for (double x = first; Round(x) - xOffset < right && visited < kMaxGridLines; x += step, ++visited) {
    const double at = Round(x) - xOffset;
    if (at >= left) {
      ::MoveToEx(h, static_cast<int>(at), 0, nullptr);
      ::LineTo(h, static_cast<int>(at), Height());
      if (drawn) *drawn = true;
    }
  }
  ::SelectObject(h, old);
  ::DeleteObject(pen);
}

}  // namespace KymarDraw
