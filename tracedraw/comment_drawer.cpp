#include "tracedraw/comment_drawer.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <cmath>
#include <new>

#include "quellmar/display.h"

namespace KymarDraw {

namespace {

// Measures how far right of its mark a comment draws: the mark draws itself into a white
// scratch bitmap with the lane's font, at column 0 with a line of no length, and the rightmost
// column it inked is where its label ends. The comments draw their own text, so this is the
// one way to know their labels' widths whatever they look like.
class LabelGauge {
 public:
  LabelGauge(HDC reference, LONG width, LONG height) : reference_(reference), width_(width), height_(height) {}
  ~LabelGauge() {
    if (dc_) {
      SelectObject(dc_, oldBitmap_);
      SelectObject(dc_, oldFont_);
      DeleteDC(dc_);
    }
    if (bitmap_) DeleteObject(bitmap_);
  }
  LabelGauge(const LabelGauge&) = delete;
  LabelGauge& operator=(const LabelGauge&) = delete;

  // Pixels from the mark's column to the end of what it draws beside it; 0 when it draws
  // nothing there (or nothing can be measured).
  LONG Measure(IKymarCommentMark* comment, const KymarCommentDrawInfo& mark) {
    if (!Ready()) return 0;
    const size_t count = static_cast<size_t>(width_) * static_cast<size_t>(height_);
    std::fill(bits_, bits_ + count, 0x00FFFFFFu);
    KymarCommentDrawInfo scratch = mark;
    scratch.x = 0;
    scratch.bottom = scratch.top;
    comment->Draw(dc_, reference_, &scratch, 0);
    LONG right = -1;
    for (LONG y = 0; y < height_; ++y) {
      const uint32_t* row = bits_ + static_cast<size_t>(y) * static_cast<size_t>(width_);
      for (LONG x = width_ - 1; x > right; --x)
        if ((row[x] & 0x00FFFFFFu) != 0x00FFFFFFu) {
          right = x;
          break;
        }
    }
    return right + 1;
  }

 private:
  bool Ready() {
    if (dc_) return bits_ != nullptr;
    if (width_ <= 0 || height_ <= 0) return false;
    dc_ = CreateCompatibleDC(reference_);
    if (!dc_) return false;
    BITMAPINFO info{};
    info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    info.bmiHeader.biWidth = width_;
    info.bmiHeader.biHeight = -height_;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    bitmap_ = CreateDIBSection(dc_, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    if (!bitmap_ || !bits) return false;
    bits_ = static_cast<uint32_t*>(bits);
    oldBitmap_ = SelectObject(dc_, bitmap_);
    oldFont_ = SelectObject(dc_, GetCurrentObject(reference_, OBJ_FONT));
    SetTextAlign(dc_, GetTextAlign(reference_));
    return true;
  }

  HDC reference_;
  LONG width_, height_;
  HDC dc_ = nullptr;
  HBITMAP bitmap_ = nullptr;
  HGDIOBJ oldBitmap_ = nullptr;
  HGDIOBJ oldFont_ = nullptr;
  uint32_t* bits_ = nullptr;
};

LONGLONG FloorDiv(LONGLONG a, LONGLONG b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0)) ? 1 : 0); }

}  // namespace

// --- EventCommentBuffer ---

EventCommentBuffer::~EventCommentBuffer() { ReleaseItems(); }

void EventCommentBuffer::ReleaseItems() {
  for (IKymarCommentMark** p = First; p && p < Last; ++p) {
    if (*p) (*p)->Release();
    *p = nullptr;
  }
  First = Last = Current = nullptr;
}

bool EventCommentBuffer::Fill(LONG n) {
  ReleaseItems();
  Fetched = 0;
  if (Enumerator && !(Cancel && *Cancel)) {
    const LONG count = static_cast<LONG>(std::min<unsigned long>(static_cast<unsigned long>(static_cast<ULONG>(n)),
                                                                 static_cast<unsigned long>(kCommentBatch)));
    LONG fetched = 0;
    LastResult = Enumerator->Next(count, Position, Items, &fetched);
    Fetched = std::clamp<LONG>(fetched, 0, count);
  }
  Total += Fetched;
  First = Current = Items;
  Last = Items + Fetched;
  return Fetched > 0;
}

void EventCommentBuffer::Restart() {
  if (!Enumerator) return;
  ReleaseItems();
  Fetched = Total = 0;
  LastResult = S_OK;
  Fill(-1);
}

void EventCommentBuffer::Reset() {
  ReleaseItems();
  Enumerator.Reset();
  Fetched = 0;
}

void EventCommentBuffer::Next() {
  if (!Current) return;
  if (++Current >= Last) Fill(-1);
}

// --- EventCommentDrawer ---

EventCommentDrawer::EventCommentDrawer(LONG channel, DWORD messageId) : MessageId(messageId) {
  ZOrder = 0x401;
  DataFlags = 0x1000;
  ChannelKey = MakeChannelKey(channel, kChannelOfRecord);
}

EventCommentDrawer::EventCommentDrawer(const EventCommentDrawer& other)
    : DrawerBase(static_cast<const DrawerBaseInit&>(other)),
      CommentKinds(other.CommentKinds),
      CommentStyle(other.CommentStyle),
      MessageId(other.MessageId),
      commentSource_(other.commentSource_) {}

EventCommentDrawer::~EventCommentDrawer() {
  positions_.clear();
  buffer_.Reset();
}

HRESULT EventCommentDrawer::AttachPixMap(LONG reserved, IRecordDataPixMap* map) noexcept {
  const HRESULT hr = DrawerBase::AttachPixMap(reserved, map);
  commentSource_ = QueryFace<ICommentSource>(Accessor());
  positionMap_ = QueryFace<IRecordPositionMap>(map);
  buffer_.Reset();
  return hr;
}

HRESULT EventCommentDrawer::GetExtent(LONG, LONG* flags, LONG* leftMargin, LONG* rightMargin, owl::TDC*) noexcept {
  if (flags) *flags = 0;
  if (leftMargin) *leftMargin = 17;
  if (rightMargin) *rightMargin = 17;
  return S_OK;
}

HRESULT EventCommentDrawer::QueryChannelInfo(DWORD, IUnknown** info) noexcept {
  if (info) *info = nullptr;
  return S_FALSE;
}

HRESULT EventCommentDrawer::OnViewChanged(DWORD) noexcept {
  if (IsLive && PixMap()) PixMap()->GetLiveOrigin(0, &Origin);
  return S_OK;
}

HRESULT EventCommentDrawer::ReleasePaintCache() noexcept {
  buffer_.Reset();
  return S_OK;
}

HRESULT EventCommentDrawer::ApplySettings(IUnknown* displaySettings, IUnknown*, LONG) noexcept {
  if (auto lane = QueryFace<ILaneDisplaySettings>(displaySettings)) {
    DWORD style = CommentStyle;
    if (SUCCEEDED(lane->GetCommentStyle(&style))) CommentStyle = style;
  }
  return S_OK;
}

HRESULT EventCommentDrawer::Clone(LONG, IKymarRecordDrawer** out) noexcept {
  if (!out) return E_INVALIDARG;
  *out = nullptr;
  auto* copy = new (std::nothrow) EventCommentDrawer(*this);
  if (!copy) return E_OUTOFMEMORY;
  copy->AddRef();
  *out = copy;
  return S_OK;
}

bool EventCommentDrawer::ColumnOf(const KymarRecordPosition& p, double* column) const {
  return PixMap() && SUCCEEDED(PixMap()->CoordinateOfSample(0, p.record, p.sample, column)) && std::isfinite(*column);
}

HRESULT EventCommentDrawer::Draw(owl::TDC* dc, LONGLONG firstColumn, LONGLONG endColumn,
                                 const RecordPosition& position, LONG x, const owl::TRect& clip, LONG flags,
                                 const TimeTickInfo*, const KymarRecordTiming*) noexcept {
  if (!commentSource_ || !dc || !PixMap()) return S_FALSE;
  if (flags & kPaintRefetch) buffer_.Reset();

  // The record positions of the drawn columns. The comments are asked for from well left of
  // the lane's edge: a comment left of the columns has its label to its right, which may reach
  // into them (drawn only where the clip lets it, below), and a label that would run into the
  // label before it is left out, so which labels are drawn depends on the comments before.
  // The walk starts at a column fixed in the map's coordinate (a multiple of the lane's width,
  // at least one width left of its edge), so that a partial redraw or a scrolled view decides
  // the same labels as the picture it adds to.
  const LONGLONG laneLeft = firstColumn - std::max<LONG>(0, x);
  const LONGLONG span = std::max<LONGLONG>(512, Placement.Width());
  constexpr LONGLONG kFar = 1LL << 60;  // beyond any map's columns: start at the lane's edge
  const LONGLONG startColumn = laneLeft > -kFar && laneLeft < kFar ? FloorDiv(laneLeft, span) * span - span : laneLeft;
  KymarRecordPosition from{0, position.record};
  LONG endSample = 0;
  if (positionMap_) {
    double range[2] = {0, 0};
    double extra = 0;
    if (FAILED(positionMap_->MapColumns(0, startColumn, endColumn, position.record, range, &extra)) &&
        FAILED(positionMap_->MapColumns(0, laneLeft, endColumn, position.record, range, &extra)))
      return S_FALSE;
    from.sample = std::max<LONG>(0, static_cast<LONG>(std::trunc(range[0])));
    endSample = static_cast<LONG>(std::clamp<double>(std::round(range[1]), 0, INT_MAX));
  } else {
    LONGLONG offset = 0;
    KymarRecordPosition first{0, 0};
    if (FAILED(PixMap()->LocateSample(0, startColumn, &offset, &first)) &&
        FAILED(PixMap()->LocateSample(0, laneLeft, &offset, &first)) &&
        FAILED(PixMap()->LocateSample(0, firstColumn, &offset, &first)))
      return S_FALSE;
    if (first.record > position.record) return S_FALSE;
    if (first.record == position.record) from.sample = std::max<LONG>(0, first.sample);
    KymarRecordPosition last{0, 0};
    const HRESULT located = PixMap()->LocateSample(0, endColumn, &offset, &last);
    if (FAILED(located)) return S_FALSE;
    if (located != S_OK) last = {INT_MAX, position.record};  // past the map's end: the rest of the record
    if (last.record < from.record) return S_FALSE;
    LONG length = INT_MAX;
    if (Accessor() && SUCCEEDED(Accessor()->GetRecordLength(0, position.record, &length)))
      last.sample = std::min(last.sample, length);
    endSample = last.record > from.record ? INT_MAX : last.sample;
  }

  // What every comment is told.
  const LONG height = Placement.Height();
  KymarCommentDrawInfo info{24, 0, 0, height, 0, height, {0, 0, 0, 0}};
  if (Pane()) Pane()->GetLaneRect(-1, &info.lanes);
  COLORREF background = RGB(255, 255, 255);
  if (Pane()) Pane()->GetBackgroundColour(&background);
  const bool black = background == RGB(0, 0, 0);
  const LONG channel = KeyChannel(ChannelKey);
  DWORD base;
  if (channel == -1) {
    base = black ? kMarkAllChannelsLane | KYMAR_MARK_ON_BLACK : kMarkAllChannelsLane;
  } else {
    base = kMarkLane;
    if (CommentStyle & 0x20000000u) base |= 0x10000000u;
    if (black) base |= KYMAR_MARK_ON_BLACK;
    if (CommentStyle & 0x40000000u) base |= 0x20000000u;
  }

  positions_.clear();
  buffer_.Position = endSample;
  DWORD kinds = CommentKinds;
  if (!(CommentStyle & 0x80000000u)) kinds |= 0x40000000u;
  const LONG enumEnd = endSample > 0 && endSample != INT_MAX ? endSample + 1 : endSample;
  ComRef<IKymarCommentEnum> enumerator;
  commentSource_->CreateEnumerator(kinds, channel, from, enumEnd, MessageId, enumerator.Out());
  buffer_.Reset();
  buffer_.SetEnumerator(enumerator.get());
  if (enumerator) buffer_.Restart();

  HDC hdc = dc->GetHDC();
  // Only the clip's columns, from the drawn columns' start on, are drawn: what lies left of them
  // belongs to the block before or was kept (a label reaching in from there is drawn here).
  const int saved = SaveDC(hdc);
  const LONG clipLeft = clip.right > clip.left ? std::max<LONG>(clip.left, x) : INT_MIN;
  if (clip.right > clip.left) IntersectClipRect(hdc, clipLeft, -32768, clip.right, 32767);
  HPEN pen = CreatePen(PS_SOLID, 1, AdjustColour(RGB(0, 0, 0)));
  HGDIOBJ oldPen = SelectObject(hdc, pen);
  HPEN markPen = nullptr;
  // Labels side by side along the lane's top: one that would begin before the end of the last
  // label drawn (and a small gap) is left out, its mark still drawn. The gauge spans the lane's
  // width and the rows of a few text lines at its top, where the labels stand.
  TEXTMETRICW metrics{};
  const bool measured = GetTextMetricsW(hdc, &metrics) != 0;
  const LONG gap = measured ? std::max<LONG>(2, metrics.tmAveCharWidth) : 4;
  const LONG rows = measured ? 4 * std::max<LONG>(1, metrics.tmHeight) + 8 : 128;
  LabelGauge gauge(hdc, std::clamp<LONG>(Placement.Width(), 1, 8192), std::clamp<LONG>(std::min(rows, Placement.Height()), 1, 512));
  LONG labelEnd = INT_MIN;
  for (; buffer_.HasItem(); buffer_.Next()) {
    IKymarCommentMark* comment = buffer_.Item();
    if (!comment) continue;
    KymarRecordPosition where{0, 0};
    double column = 0;
    if (FAILED(comment->GetPosition(&where)) || !ColumnOf(where, &column)) continue;
    if (column >= static_cast<double>(endColumn)) break;
    const LONG px = static_cast<LONG>(std::floor(column + 0.5) + x - firstColumn);

    if (!(flags & kPaintAlways)) {
      LONG id = 0;
      comment->GetId(&id);
      auto [it, added] = positions_.emplace(id, px);
      if (!added) {
        if (it->second == px) continue;  // already drawn here
        it->second = px;
      }
    }

    LONG commentChannel = -1;
    comment->GetChannel(&commentChannel);
    KymarCommentDrawInfo mark = info;
    mark.x = px;
    mark.flags = base;
    if (commentChannel == channel) mark.flags |= KYMAR_MARK_OWN_CHANNEL;
    if (commentChannel == -1 && channel != -1 && info.lanes.bottom > mark.bottom) mark.bottom = info.lanes.bottom;

    LONG reach = px;
    if (!(mark.flags & KYMAR_MARK_NO_TEXT)) {
      if (px < labelEnd) {
        mark.flags |= KYMAR_MARK_NO_TEXT;
      } else if (const LONG width = gauge.Measure(comment, mark); width > 0) {
        reach = px + width;
        labelEnd = reach + gap;
      }
    }
    // A mark whose drawing ends left of the clip was walked only for the labels' order.
    if (reach < clipLeft) continue;

    if (!markPen) markPen = CreatePen(PS_SOLID, 1, AdjustColour(background));
    SelectObject(hdc, markPen);
    comment->Draw(hdc, hdc, &mark, 0);
  }
  SelectObject(hdc, oldPen);
  RestoreDC(hdc, saved);
  DeleteObject(pen);
  if (markPen) DeleteObject(markPen);

  if (!(flags & kPaintLiveRecord)) buffer_.Reset();
  return S_OK;
}

}  // namespace KymarDraw
