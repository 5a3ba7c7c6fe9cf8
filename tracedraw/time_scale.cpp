/*
 * Paints a time axis strip: tick marks, time texts and numbered record boxes. The pane chooses a
 * font in RebuildFont and derives the strip height from it. While painting, TimeScale::DrawBlock
 * selects that font and centred alignment before the base class runs, and TimeLabelDrawer::Draw
 * measures and places its texts relying on both. Draw copies the tick settings, fits them to the
 * record with FirstTick, then walks the ticks with NextTick. Pane and drawers are linked through a
 * shared slot which the pane's destructor clears, so a drawer must test Scale() for null.
 */
#include "tracedraw/time_scale.h"

#include <cmath>
#include <limits>
#include <string>

#include "foundation/xorv.h"

namespace KymarDraw {

namespace {

// The top bit is set, so FAILED() holds for this code.
constexpr HRESULT kNewerStateVersion = static_cast<HRESULT>(0xA0048205u);
// Bounds the tick loop in Draw, so that a very small tick spacing cannot keep it running.
constexpr LONG kMaxTicks = 1000000;

// Measures with whatever font is selected in dc; the size stays 0 by 0 if the call fails. The text
// must not be null.
SIZE TextExtent(HDC dc, const wchar_t* text) {
  SIZE size{0, 0};
  GetTextExtentPoint32W(dc, text, static_cast<int>(wcslen(text)), &size);
  return size;
}

// Falls back to 1.0 without a pane, on failure or for a scale that is not positive, so callers can
// multiply by the result unchecked.
double PrintScaleY(IDrawerDataPane* pane) {
  double x = 1.0, y = 1.0;
  if (pane && SUCCEEDED(pane->GetPrintScale(&x, &y)) && y > 0) return y;
  return 1.0;
}

}  // namespace

// With an average of 30 the boxes are 2, 4, 6 and so on; with 8, record 100 is the first to get
// one.
bool ShowsRecordLabel(LONGLONG average, LONG n) {
  if (average > 50) return true;
  if (average >= 26) return n % 2 == 0;
  if (average >= 11) return n % 5 == 0;
  return n % 100 == 0;
}

// --- TimeLabelDrawer ---

TimeLabelDrawer::TimeLabelDrawer(TimeScale* scale) {
  SetScale(scale);
  ZOrder = 1;
  DataFlags = 0;
  PaneId = -2;
  ChannelKey = MakeChannelKey(-1, 0xC0000000u);
  DrawerKey = kNoDrawerKey;
  OnlineState = -1;
  TickInfo.Init();
}

// A copy keeps the scale it measures its labels with; a time scale that copies its drawers
// points them at itself.
TimeLabelDrawer::TimeLabelDrawer(const TimeLabelDrawer& other)
    : DrawerBase(static_cast<const DrawerBaseInit&>(other)), TickInfo(other.TickInfo), scale_(other.scale_) {}

// Shares the scale's slot, not the scale itself: when the scale's destructor writes null into it,
// every drawer holding the slot sees that at once.
void TimeLabelDrawer::SetScale(TimeScale* scale) noexcept {
  if (scale)
    scale_ = scale->self_;
  else
    scale_.reset();
}

// The copy is handed out with one reference, which the caller must release. The non-throwing new
// lets a failed allocation come back as E_OUTOFMEMORY from this noexcept method.
HRESULT TimeLabelDrawer::Clone(LONG, IKymarRecordDrawer** out) noexcept {
  if (!out) return S_OK;
  *out = nullptr;
  auto* copy = new (std::nothrow) TimeLabelDrawer(*this);
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  *out = copy;
  return S_OK;
}

double TimeLabelDrawer::VerticalPrintScale() const { return PrintScaleY(Pane()); }

// Asks for half a label on each side because texts are centred on their ticks. The width is
// measured once and kept in the scale until RebuildFont zeroes it; with neither a stored width nor
// a dc the margins are 0.
HRESULT TimeLabelDrawer::GetExtent(LONG, LONG* flags, LONG* leftMargin, LONG* rightMargin, owl::TDC* dc) noexcept {
  LONG width = 0;
  if (TimeScale* scale = Scale()) {
    if (dc && scale->LabelWidth <= 0) {
      LONG height = 0;
      scale->MeasureLabel(&scale->LabelWidth, &height, dc);
    }
    width = scale->LabelWidth;
  }
  if (flags) *flags = 0;
  if (leftMargin) *leftMargin = width / 2;
  if (rightMargin) *rightMargin = width / 2;
  return S_OK;
}

HRESULT TimeLabelDrawer::Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position,
                              LONG x, const owl::TRect& clip, LONG, const TimeTickInfo* tickInfo,
                              const KymarRecordTiming*) noexcept {
  if (!dc) return E_POINTER;
  HDC hdc = dc->GetHDC();
  // One column takes one horizontal unit, so the block's width is its number of columns.
  const LONG right = static_cast<LONG>(x + (endColumn - firstColumn));
  // Only the first record's block clears left of its own first column.
  LONG left = clip.left;
  if (position.record != 0 && left < x) left = x;
  const LONG fillRight = std::min<LONG>(right, clip.right);
  if (left < fillRight) {
    RECT r{left, 0, fillRight, Placement.Height()};
    FillRect(hdc, &r, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
  }
  // Without tick settings or a pixmap the block stays plain white background.
  if (!tickInfo || !PixMap()) return S_OK;

  // Text, FirstTickIndex and FirstLabelColumn are not copied: FirstTick sets them below from this
  // record's timing.
  TickInfo.FirstLabelTime = tickInfo->FirstLabelTime;
  TickInfo.FirstTickColumn = tickInfo->FirstTickColumn;
  TickInfo.FirstMajorColumn = tickInfo->FirstMajorColumn;
  TickInfo.MinorCountdown = tickInfo->MinorCountdown;
  TickInfo.MajorCountdown = tickInfo->MajorCountdown;
  TickInfo.LabelStepSeconds = tickInfo->LabelStepSeconds;
  TickInfo.MinorStepColumns = tickInfo->MinorStepColumns;
  TickInfo.MinorDivisions = tickInfo->MinorDivisions;
  TickInfo.LabelMultiple = tickInfo->LabelMultiple;
  TickInfo.FormatWord = tickInfo->FormatWord;

  KymarMapPosition located{position.column, position.record};
  KymarRecordTiming timing{};
  double secondsPerColumn = 0.0, timeOrigin = 0.0;
  if (FAILED(PixMap()->GetRecordTiming(0, &located, sizeof timing, &timing, &secondsPerColumn, &timeOrigin)))
    return S_OK;
  // Passing dc lets FirstTick widen the label step according to the font now selected.
  TickInfo.FirstTick(timeOrigin, timing, secondsPerColumn, dc);

  // Counted from this record's first column, like c in the loop. With firstColumn 500,
  // position.column 100 and next 900, the record starts at 400 and nextStart is 500. Without a
  // next record it stays infinite and limits no text.
  double nextStart = std::numeric_limits<double>::infinity();
  LONGLONG next = 0;
  if (PixMap()->GetRecordStart(0, position.record + 1, &next) == S_OK)
    nextStart = static_cast<double>(next - (firstColumn - position.column));

  const double s = VerticalPrintScale();
  const int majorLength = static_cast<int>(2 * s);
  const int minorLength = majorLength / 2;
  // The y given to TextOutW. TA_CENTER implies top alignment, so this is the upper edge of the
  // text: at scale 1 it is 3, below major ticks of length 2.
  const int baseline = static_cast<int>(4 * s - 1);

  HPEN pen = CreatePen(PS_SOLID, 1, RGB(0, 0, 0));
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  const COLORREF oldText = SetTextColor(hdc, RGB(0, 0, 0));
  const COLORREF oldBack = SetBkColor(hdc, RGB(255, 255, 255));

  // The record's box, which the labels keep clear of, and the strip's ends, which they stay
  // inside: a label whose tick is on the strip is shifted inside it, one whose tick is off it
  // is left out, so that no label is cut.
  RECT box{0, 0, 0, 0};
  // Needed before the loop so that texts can avoid the box, although the box itself is painted
  // after them.
  const bool boxed = RecordLabelBox(*dc, position, x, &box);
  // While the pane follows the newest data its layers are a ring whose seam moves with the
  // data: there the strip's ends are not the picture's, and texts are drawn where they fall.
  TimeScale* scale = Scale();
  const bool ring = scale && scale->RingMode();
  // Half the LONG range lies far beyond real coordinates yet leaves room for sums such as
  // stripRight - w.
  const LONG stripLeft = ring ? std::numeric_limits<LONG>::min() / 2 : Placement.left;
  const LONG stripRight = ring ? std::numeric_limits<LONG>::max() / 2 : Placement.right;

  // FirstTick reports an unusable step by an infinite FirstLabelColumn.
  if (std::isfinite(TickInfo.FirstLabelColumn) && TickInfo.MinorStepColumns > 0) {
    ORV::String text;
    bool isMajor = false;
    // Index 0 is the first labelled tick, so the walk starts FirstTickIndex minor ticks before it,
    // in step with the countdowns FirstTick has set.
    LONG i = -TickInfo.FirstTickIndex;
    for (LONG n = 0; n < kMaxTicks; ++n, ++i) {
      // Multiplied out from the index rather than summed up, so rounding errors do not build up
      // along the record.
      const double c = i * TickInfo.MinorStepColumns + TickInfo.FirstLabelColumn;
      // x - position.column is where the record's column 0 falls. For c = 250.4, x = 40 and
      // position.column = 200 the tick lands at 250 + 40 - 200 = 90.
      const LONG X = static_cast<LONG>(static_cast<LONGLONG>(std::floor(c + 0.5)) + x - position.column);
      if (X >= right) break;
      // Has to run for skipped ticks too, since it moves the countdowns and the label time
      // forward.
      TickInfo.NextTick(text, isMajor);
      if (c < -0.5) continue;  // before the record's first column
      if (!text.IsEmpty()) {
        const LONG w = TextExtent(hdc, text.c_str()).cx;
        LONG from = X - w / 2;  // the text's left edge, centred on its tick
        bool shown = X >= stripLeft && X < stripRight;
        // Nothing lies left of the data's start: a text there begins at it.
        const LONG dataStart = static_cast<LONG>(x - position.column);
        if (shown && position.record == 0 && from < dataStart) from = dataStart;
        // The shifts run in order: data start, record box, left end, right end. A text too wide
        // for the strip is pushed past the left end by the last one, and the test after it drops
        // the text.
        if (shown && boxed && from < box.right + 2 && from + w > box.left - 1) from = box.right + 2;
        if (shown && from < stripLeft) from = stripLeft;
        if (shown && from + w > stripRight) from = stripRight - w;
        shown = shown && from >= stripLeft;
        // The text also needs its full width between its tick and the next record: with w = 60, a
        // tick at 450 and the next start at 500 it is left out. A text only partly within the
        // painted range is still drawn. Adding w / 2 turns the left edge back into the centre that
        // TA_CENTER expects.
        if (shown && nextStart - c > w && from + w >= left && from < fillRight)
          TextOutW(hdc, from + w / 2, baseline, text.c_str(), static_cast<int>(text.Length()));
      }
      if (X >= clip.left && X < clip.right) {
        MoveToEx(hdc, X, 0, nullptr);
        // LineTo leaves out its end point, so at scale 1 a major tick covers rows 0 and 1 and a
        // minor tick row 0.
        LineTo(hdc, X, isMajor ? majorLength : minorLength);
      }
    }
  }

  // Every pane class shows record labels.
  DrawRecordLabel(*dc, position, x);

  SetBkColor(hdc, oldBack);
  SetTextColor(hdc, oldText);
  // The pen must leave the context before it is deleted, as GDI does not delete a selected object.
  SelectObject(hdc, oldPen);
  DeleteObject(pen);
  return S_OK;
}

bool TimeLabelDrawer::RecordLabelBox(owl::TDC& dc, const RecordPosition& position, LONG x, RECT* out) {
  IRecordDataPixMap* map = PixMap();
  if (!map) return false;
  LONGLONG length = 0;
  LONG count = 0;
  // The count test also protects the division below.
  if (FAILED(map->GetLength(&length)) || FAILED(map->GetRecordCount(&count)) || count <= 0) return false;
  const LONGLONG average = length / count;
  const LONG n = position.record + 1;
  if (!ShowsRecordLabel(average, n)) return false;

  const std::wstring text = std::to_wstring(n);
  // One-digit numbers are all measured as "4", which gives their boxes the same width.
  const SIZE extent = TextExtent(dc.GetHDC(), text.size() == 1 ? L"4" : text.c_str());
  const LONG w = extent.cx;
  // The box would end left of coordinate 0, because x - position.column + w is negative.
  if (position.column > x + w) return false;

  const double s = VerticalPrintScale();
  LONGLONG from = 0, to = 0, start = 0;
  map->GetRecordExtent(position.record, &from, &to);
  map->GetRecordStart(0, position.record, &start);
  LONG L = static_cast<LONG>(x - position.column);
  const bool last = position.record == count - 1;
  // With w = 12 and s = 1 a record needs more than 17 columns to hold the box at its first column.
  // A shorter one has it moved left by 12 / 2 + 2 = 8, unless it is the last record.
  if (!((to - start) * s > w + 5 * s || last)) L = L - w / 2 - 2;
  *out = {L, 0, L + w, static_cast<LONG>(extent.cy * 0.6)};
  return true;
}

void TimeLabelDrawer::DrawRecordLabel(owl::TDC& dc, const RecordPosition& position, LONG x) {
  RECT box{};
  if (!RecordLabelBox(dc, position, x, &box)) return;
  DrawLabelBox(&dc, box, std::to_wstring(position.record + 1).c_str());
}

// A null dc means the screen; that context is fetched here and released at the end.
void TimeLabelDrawer::DrawLabelBox(owl::TDC* dc, const RECT& rect, const wchar_t* text) {
  HDC hdc = dc ? dc->GetHDC() : nullptr;
  const bool screen = hdc == nullptr;
  if (screen) hdc = GetDC(nullptr);
  if (!hdc) return;

  LOGFONTW lf{};
  lf.lfHeight = PointsToLogicalHeight(hdc, 8);
  lf.lfWeight = FW_NORMAL;
  lf.lfCharSet = DEFAULT_CHARSET;
  lf.lfPitchAndFamily = VARIABLE_PITCH | FF_SWISS;
  // Contexts other than a raster display, such as printers, are limited to TrueType fonts.
  lf.lfOutPrecision = GetDeviceCaps(hdc, TECHNOLOGY) == DT_RASDISPLAY ? OUT_DEFAULT_PRECIS : OUT_TT_ONLY_PRECIS;
  // lf is zeroed, so copying at most LF_FACESIZE - 1 characters keeps the terminator.
  wcsncpy(lf.lfFaceName, kDialogFontFace, LF_FACESIZE - 1);
  HFONT font = CreateFontIndirectW(&lf);
  HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
  // DrawTextW expects left and top alignment, whereas DrawBlock has set TA_CENTER.
  const UINT oldAlign = SetTextAlign(hdc, 0);
  const COLORREF boxColour = RGB(30, 30, 108);
  const COLORREF oldText = SetTextColor(hdc, RGB(255, 255, 255));
  const COLORREF oldBack = SetBkColor(hdc, boxColour);
  // One unit larger on each side than the rectangle the number is centred in.
  RECT fill{rect.left - 1, rect.top - 1, rect.right + 1, rect.bottom + 1};
  HBRUSH brush = CreateSolidBrush(boxColour);
  FillRect(hdc, &fill, brush);
  DeleteObject(brush);
  RECT r = rect;
  DrawTextW(hdc, text, -1, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  SetBkColor(hdc, oldBack);
  SetTextColor(hdc, oldText);
  SetTextAlign(hdc, oldAlign);
  if (font) {
    SelectObject(hdc, oldFont);
    DeleteObject(font);
  }
  if (screen) ReleaseDC(nullptr, hdc);
}

// --- TimeScale ---

TimeScale::TimeScale(ChildPaneOwner* owner) : ChildPaneBase(-1, owner) {
  LeftUnitsFound = true;
  RebuildFont();
}

// self_ is not copied, so the new scale gets a slot of its own, and the fonts are made anew.
// Redirecting the label drawers keeps them from measuring with the original's font and width.
TimeScale::TimeScale(const TimeScale& other)
    : ChildPaneBase(other), Height(other.Height), LabelWidth(other.LabelWidth), FormatWord(other.FormatWord) {
  RebuildFont();
  for (uint32_t i = 0; i < drawers_.Count(); ++i)
    if (auto* label = dynamic_cast<TimeLabelDrawer*>(drawers_[i])) label->SetScale(this);
}

TimeScale::~TimeScale() {
  // Label drawers (and their copies) that outlive the scale no longer reach it.
  *self_ = nullptr;
}

// The print font wins when present. The handle belongs to the scale and is valid only until the
// next RebuildFont.
HFONT TimeScale::FontHandle() const {
  if (printFont_) return static_cast<HFONT>(printFont_->font.GetHandle());
  if (dialogFont_) return static_cast<HFONT>(dialogFont_->GetHandle());
  return nullptr;
}

double TimeScale::VerticalPrintScale() const { return PrintScaleY(DataPane()); }

void TimeScale::RebuildFont() {
  owl::TDC* target = nullptr;
  if (IDrawerDataPane* pane = DataPane()) {
    if (FAILED(pane->GetPrintTarget(&target))) target = nullptr;
  }
  // Both are dropped first, so at most one font exists afterwards and FontHandle cannot return an
  // outdated print font.
  printFont_.reset();
  dialogFont_.reset();
  if (target) {
    MakeScaledGuiFont(printFont_, *target, false);
  } else if (HDC screen = GetDC(nullptr)) {
    {
      // The inner scope ends the wrapper's life before the screen context is released.
      owl::TDC dc(screen);
      MakeDialogFont(dialogFont_, dc, DefaultDialogPoints());
    }
    ReleaseDC(nullptr, screen);
  }
  // Without a font Height keeps its previous value.
  if (FontHandle()) {
    LONG width = 0;
    MeasureLabel(&width, &Height, nullptr);
  }
  // The width just measured is discarded on purpose: GetExtent measures again on the context it is
  // given.
  LabelWidth = 0;
}

// Leaves both outputs untouched when there is no font or no context.
void TimeScale::MeasureLabel(LONG* width, LONG* height, owl::TDC* dc) const {
  HFONT font = FontHandle();
  if (!font) return;
  HDC hdc = dc ? dc->GetHDC() : GetDC(nullptr);
  if (!hdc) return;
  HGDIOBJ old = SelectObject(hdc, font);
  const SIZE size = TextExtent(hdc, kTimeLabelSample);
  SelectObject(hdc, old);
  if (!dc) ReleaseDC(nullptr, hdc);
  if (width) *width = size.cx;
  // Five scaled units are added for the ticks and the gaps. At scale 1 a text 13 high gives 18: it
  // starts at y 3, ends at 16 and leaves 2 below.
  if (height) *height = static_cast<LONG>(VerticalPrintScale() * 5 + size.cy);
}

// The local reference keeps the drawer alive through the calls here and is dropped whether or not
// AddDrawer succeeded.
void TimeScale::EnsureLabelDrawer() {
  if (DrawerCount() != 0) return;
  auto* drawer = new TimeLabelDrawer(this);
  drawer->AddRef();
  if (SUCCEEDED(AddDrawer(0, drawer, 255))) drawer->AttachPixMap(0, owner_ ? owner_->PositionMap() : nullptr);
  drawer->Release();
}

// The base class goes first because the drawers receive its Position and Rect, which Draw later
// relies on for the strip's ends.
HRESULT TimeScale::SetLayout(LONG position, POINT origin, const owl::TRect& rect) {
  const HRESULT result = ChildPaneBase::SetLayout(position, origin, rect);
  for (uint32_t i = 0; i < drawers_.Count(); ++i) drawers_[i]->SetPlacement(Position, Rect);
  return result;
}

// The label drawer may be among those removed; if none is left, a new one is put in so that the
// strip keeps its ticks.
HRESULT TimeScale::RemoveDrawers(DWORD flagMask, LONGLONG key) {
  const HRESULT result = ChildPaneBase::RemoveDrawers(flagMask, key);
  EnsureLabelDrawer();
  return result;
}

HRESULT TimeScale::OnRecordStart(DWORD record, DWORD flag) {
  for (uint32_t i = 0; i < drawers_.Count(); ++i)
    drawers_[i]->OnRecordStart(static_cast<LONG>(record), static_cast<SHORT>(flag), 0);
  MarkAllLayersDirty();
  if (owner_) owner_->InvalidateRect(Rect, false);
  return S_OK;
}

void TimeScale::DrawBlock(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn, const RecordPosition& position,
                          LONG x, const owl::TRect& update, LONG flags, const TimeTickInfo* tickInfo,
                          const KymarRecordTiming* blockInfo, const ORV::Bitset& layers) {
  if (update.IsEmpty()) return;
  owl::TDC* target = dc;
  // While caching, drawing goes to the layer's own context, so the font and alignment must be set
  // there instead of on dc.
  if ((flags & kPaintCaching) && layers_[0].Cache) target = layers_[0].Cache.get();
  HDC hdc = target ? target->GetHDC() : nullptr;
  HFONT font = FontHandle();
  HGDIOBJ oldFont = hdc && font ? SelectObject(hdc, font) : nullptr;
  const UINT oldAlign = hdc ? SetTextAlign(hdc, TA_CENTER) : 0;
  ChildPaneBase::DrawBlock(dc, firstColumn, endColumn, position, x, update, flags, tickInfo, blockInfo, layers);
  if (hdc) {
    SetTextAlign(hdc, oldAlign);
    if (oldFont) SelectObject(hdc, oldFont);
  }
  // Remembered for BlitCachedLayers, which receives no tick settings but must decide about the
  // caption.
  if (tickInfo) FormatWord = tickInfo->FormatWord;
}

// The caption goes on top of the finished layers, so it stays at the right end and is not stored
// in them. Its condition matches the one under which TimeText::GetText writes milliseconds.
void TimeScale::BlitCachedLayers(owl::TDC& dc, int ringX, bool drawRingLine) {
  ChildPaneBase::BlitCachedLayers(dc, ringX, drawRingLine);
  if (!(FormatWord & kTimeMilliseconds) || TimeKind(FormatWord) == kTimeOfDay) return;
  HDC hdc = dc.GetHDC();
  HFONT font = FontHandle();
  HGDIOBJ oldFont = font ? SelectObject(hdc, font) : nullptr;
  const UINT oldAlign = SetTextAlign(hdc, TA_LEFT | TA_TOP);
  const wchar_t* caption = L"(ms)";
  const LONG w = TextExtent(hdc, caption).cx;
  // The opaque box starts 7 units before the caption, which blanks out any time text beneath it.
  const RECT box{Rect.right - w - 9, Rect.top + 2, Rect.right, Rect.bottom};
  COLORREF oldText = 0, oldBack = 0;
  if (owner_) {
    oldText = SetTextColor(hdc, RGB(0, 0, 0));
    oldBack = SetBkColor(hdc, RGB(255, 255, 255));
  }
  ExtTextOutW(hdc, Rect.right - w - 2, Rect.top + 3, ETO_OPAQUE, &box, caption, 4, nullptr);
  if (owner_) {
    SetTextColor(hdc, oldText);
    SetBkColor(hdc, oldBack);
  }
  SetTextAlign(hdc, oldAlign);
  if (oldFont) SelectObject(hdc, oldFont);
}

// Versions 0 to 2 are accepted and nothing after the version word is read. A number raised in
// SaveState must be raised here too.
void TimeScale::LoadState(IBinInStream& in) {
  uint32_t version = 0;
  const HRESULT hr = in.ReadULong(&version);
  if (FAILED(hr)) throw XORV(hr);
  if (version > 2) throw XORV(kNewerStateVersion);
}

void TimeScale::SaveState(IBinOutStream& out) const {
  const HRESULT hr = out.WriteLong(2);
  if (FAILED(hr)) throw XORV(hr);
}

// The argument is unused: RebuildFont asks the data pane for its print target, so the pane must
// already report it.
HRESULT TimeScale::OnBeginPrint(owl::TDC*) {
  RebuildFont();
  return S_OK;
}

HRESULT TimeScale::OnEndPrint() {
  RebuildFont();
  return S_OK;
}

}  // namespace KymarDraw
