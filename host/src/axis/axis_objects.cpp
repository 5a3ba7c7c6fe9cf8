/*
 * Keeps the value range of a graph axis and draws its band of ticks, labels and caption, either in
 * a child window or on a caller's device context. Ranges from callers, drags and auto scaling pass
 * through ApplyWindow, which corrects them, repaints the strip and tells the observers. DrawBand
 * serves both Draw and WM_PAINT and stores the DPI scale, so that tick queries made afterwards
 * match what was drawn. A recursive mutex guards the range, rectangle and observer list; observers
 * are called from a copy of the list after it is released. The service at the end creates the
 * axes.
 */
#include "axis/axis_objects.h"

#include <algorithm>
#include <cmath>

#include "framework_object.h"

namespace quellmar::axis {

namespace {

constexpr wchar_t kStripClass[] = L"QuellmarAxisStrip";

LRESULT CALLBACK StripProc(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  // The pointer is null until CreateWindowIn stores it and again once Dispose clears it, so
  // messages sent during creation and destruction get the default handling.
  auto* axis = reinterpret_cast<AxisObject*>(GetWindowLongPtrW(hwnd, GWLP_USERDATA));
  if (axis) return axis->OnMessage(hwnd, msg, wp, lp);
  return DefWindowProcW(hwnd, msg, wp, lp);
}

bool RegisterStripClass() {
  // The static initialiser runs once, even with several threads. A class that is already
  // registered counts as success, since the window can then be created just the same.
  static const bool registered = [] {
    WNDCLASSW wc{};
    // Without this style Windows sends no WM_LBUTTONDBLCLK, which OnMessage uses for auto scaling.
    wc.style = CS_DBLCLKS;
    wc.lpfnWndProc = StripProc;
    wc.lpszClassName = kStripClass;
    return RegisterClassW(&wc) != 0 || GetLastError() == ERROR_CLASS_ALREADY_EXISTS;
  }();
  return registered;
}

double DpiScale(HDC dc) {
  // 96 DPI is a scale of 1, so 144 DPI gives 1.5. A missing device context or a failed query falls
  // back to 1.
  const int dpi = dc ? GetDeviceCaps(dc, LOGPIXELSY) : 96;
  return dpi > 0 ? dpi / 96.0 : 1.0;
}

int Px(double v) { return static_cast<int>(std::lround(v)); }

// The axis font (8 points) for the DPI of `scale`, turned by `escapement` tenths of a degree
// counter-clockwise; the caller deletes it.
HFONT MakeFont(double scale, int escapement = 0) {
  // A negative height asks for the character height without the internal leading. Eight points are
  // 8 * 96 / 72, about 11 pixels at 96 DPI.
  return CreateFontW(-Px(11 * scale), 0, escapement, escapement, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0,
                     L"MS Shell Dlg 2");
}

// What a band shows as its caption: the title, the units, or "Title (units)".
std::wstring CaptionText(const std::wstring& title, const std::wstring& units) {
  if (units.empty()) return title;
  return title.empty() ? units : title + L" (" + units + L")";
}

SIZE TextSize(HDC dc, const std::wstring& text) {
  SIZE s{0, 0};
  if (!text.empty()) GetTextExtentPoint32W(dc, text.c_str(), static_cast<int>(text.size()), &s);
  return s;
}

// Pixels that the least distance between major ticks takes on a band.
double MinSpacing(bool horizontal, double scale) { return (horizontal ? 60 : 25) * scale; }

}  // namespace

AxisObject::AxisObject(LONG a, LONG b, DWORD kind, LONG controlId)
    : Tracked("Axis"), a_(a), b_(b), style_(kind), control_id_(controlId) {}

bool AxisObject::CreateWindowIn(HWND parent) {
  if (!RegisterStripClass()) return false;
  // The strip starts with no size and gets its place from SetAxisRect. For a child window the menu
  // argument carries the control id.
  HWND hwnd = CreateWindowExW(0, kStripClass, L"", WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS, 0, 0, 0, 0, parent,
                              reinterpret_cast<HMENU>(static_cast<intptr_t>(control_id_)), nullptr, nullptr);
  if (!hwnd) return false;
  SetWindowLongPtrW(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  hwnd_ = hwnd;
  return true;
}

HRESULT AxisObject::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  IUnknown* p = nullptr;
  // IUnknown is answered with the IGraphAxis pointer each time, as COM compares that pointer to
  // tell whether two interfaces belong to one object. IOleWindow is offered while the axis has a
  // window.
  if (iid == IID_IUnknown || iid == iid_of<IGraphAxis>::value)
    p = static_cast<IGraphAxis*>(this);
  else if (iid == iid_of<IGraphAxisScale>::value)
    p = static_cast<IGraphAxisScale*>(this);
  else if (iid == iid_of<IGraphAxisTicks>::value)
    p = static_cast<IGraphAxisTicks*>(this);
  else if (iid == iid_of<IOleWindow>::value && hwnd_)
    p = static_cast<IOleWindow*>(this);
  if (!p) return E_NOINTERFACE;
  p->AddRef();
  *out = p;
  return S_OK;
}

void AxisObject::Dispose() noexcept {
  std::vector<Observer> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The observers are swapped into a local list that outlives the lock, so their references are
    // released after the mutex is free and not while it is held.
    gone.swap(observers_);
  }
  if (hwnd_) {
    HWND h = hwnd_;
    // Cleared before DestroyWindow, which sends its messages at once; they would otherwise reach
    // an object that is being disposed.
    SetWindowLongPtrW(h, GWLP_USERDATA, 0);
    hwnd_ = nullptr;
    DestroyWindow(h);
  }
}

double AxisObject::length() const {
  return horizontal() ? rect_.right - rect_.left : rect_.bottom - rect_.top;
}

TickLayout AxisObject::Layout(double len, double dpiScale) const {
  return LayOutTicks(upper_, lower_, len, horizontal(), MinSpacing(horizontal(), dpiScale),
                     has_units_ && label_mask_ ? units_ : std::wstring());
}

std::vector<AxisObject::Observer> AxisObject::Observers() {
  // Returns a copy, whose references keep the observers alive during the calls. A callback may
  // therefore call Advise or Unadvise without disturbing the caller's loop.
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  return observers_;
}

// Puts the ends in order, widens the range to the minimum span and then fits it to the limits.
// With `always` set, the observers are told even if the range stays the same. A range that is not
// finite is ignored.
void AxisObject::ApplyWindow(double upper, double lower, bool always) {
  if (!std::isfinite(upper) || !std::isfinite(lower)) return;
  bool changed;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (upper < lower) std::swap(upper, lower);
    // The lower end stays where it is: with a minimum span of 10, the range 5 to 8 becomes 5 to
    // 15. The limits come afterwards, so they win when they are narrower than the minimum span.
    if (min_span_ > 0 && upper - lower < min_span_) upper = lower + min_span_;
    if (has_limits_) {
      const double span = upper - lower;
      // A range at least as wide as the limits becomes the limits. A narrower one is shifted back
      // inside with its span kept: with limits 0 to 100, the range 90 to 120 becomes 70 to 100.
      if (span >= limit_upper_ - limit_lower_) {
        upper = limit_upper_;
        lower = limit_lower_;
      } else if (lower < limit_lower_) {
        lower = limit_lower_;
        upper = lower + span;
      } else if (upper > limit_upper_) {
        upper = limit_upper_;
        lower = upper - span;
      }
    }
    changed = upper != upper_ || lower != lower_;
    upper_ = upper;
    lower_ = lower;
  }
  // Repainting and notifying wait until the lock is released, because observers may call back into
  // the axis.
  if (hwnd_ && changed) InvalidateRect(hwnd_, nullptr, TRUE);
  if (changed || always) NotifyScaling();
}

void AxisObject::NotifyScaling() {
  ZELTransformPair pair;
  GetTransform(nullptr, &pair);
  for (auto& o : Observers()) o.observer->OnScalingChanged(control_id_, 0, &pair);
}

// --- IGraphAxis ---

HRESULT AxisObject::SetUnits(const ZELTransformPair* conversion, IORVString* units) noexcept {
  return Guarded([&]() -> HRESULT {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      // No conversion, a zero scale or a value that is not finite gives the identity, scale 1 and
      // offset 0. A null units string, in contrast, keeps the text set before.
      conversion_ = conversion ? *conversion : ZELTransformPair{1, 0};
      if (conversion_.Scale == 0 || !std::isfinite(conversion_.Scale) || !std::isfinite(conversion_.Offset))
        conversion_ = {1, 0};
      if (units) {
        units_ = ReadString(units);
        has_units_ = true;
      }
    }
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
    return S_OK;
  });
}

HRESULT AxisObject::GetUnits(ZELTransformPair* conversion, IORVString** units) noexcept {
  return Guarded([&]() -> HRESULT {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (conversion) *conversion = conversion_;
    // Null tells the caller that units were never set, as distinct from an empty text that was
    // set.
    if (units) *units = has_units_ ? NewHostString(units_) : nullptr;
    return S_OK;
  });
}

HRESULT AxisObject::SetWindow(const ZELAxisWindow* window) noexcept {
  if (!window) return E_POINTER;
  if (!std::isfinite(window->upper) || !std::isfinite(window->lower)) return E_INVALIDARG;
  ApplyWindow(window->upper, window->lower, true);
  return S_OK;
}

HRESULT AxisObject::GetVisibleWindow(ZELAxisWindow* window) noexcept {
  if (!window) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *window = {upper_, lower_};
  return S_OK;
}

HRESULT AxisObject::SetAxisRect(const RECT* rect) noexcept {
  if (!rect) return E_POINTER;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    rect_ = *rect;
    // Reversed edges collapse to a size of zero, so lengths taken from rect_ are not negative.
    if (rect_.right < rect_.left) rect_.right = rect_.left;
    if (rect_.bottom < rect_.top) rect_.bottom = rect_.top;
  }
  if (hwnd_) MoveWindow(hwnd_, rect_.left, rect_.top, rect_.right - rect_.left, rect_.bottom - rect_.top, TRUE);
  return S_OK;
}

HRESULT AxisObject::GetTransform(void*, ZELTransformPair* pair) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!pair) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *pair = MakeTransform(upper_, lower_, length(), horizontal(), conversion_);
    return S_OK;
  });
}

// Finds how much room the band needs across its direction: the height of a horizontal axis or the
// width of a vertical one. It follows the arrangement in DrawBand, so a change to the spacing
// there has to be made here too.
HRESULT AxisObject::MeasureMargin(LONG gap, HDC dc, LONG, LONG* pixels) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!pixels) return E_POINTER;
    HDC own = dc ? nullptr : CreateCompatibleDC(nullptr);
    HDC use = dc ? dc : own;
    const double s = DpiScale(use);
    HFONT font = MakeFont(s);
    HGDIOBJ old = SelectObject(use, font);
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Stored so that the tick queries use the spacing measured here, even before the band has been
    // drawn.
    dpi_scale_ = s;
    // An axis without a size yet is measured as if it were 300 pixels long at 96 DPI, so that
    // there are labels to measure.
    const double len = length() > 0 ? length() : 300 * s;
    TickLayout layout = Layout(len, s);
    const int tick = Px(5 * s), pad = Px(3 * s);
    const int textHeight = TextSize(use, L"0").cy;
    // The caption as the band draws it ("Title (units)").
    const std::wstring caption = CaptionText(title_, label_mask_ ? layout.units : std::wstring());
    LONG result;
    if (horizontal()) {
      // At 96 DPI with text 13 pixels high this gives 5 + 3 + 13 = 21; a caption adds 13 + 3 to
      // make 37.
      result = tick + pad + (label_mask_ ? textHeight : 0);
      if (!caption.empty()) result += textHeight + pad;
    } else {
      int widest = 0;
      if (label_mask_)
        for (auto& t : layout.ticks) widest = std::max<int>(widest, TextSize(use, t.label).cx);
      // With a widest label of 30 pixels at 96 DPI this is 5 + 3 + 30 + 3 = 41. The turned caption
      // then adds its text height, not its length.
      result = tick + pad + widest + pad;
      // The caption turned along the outer edge in a column of its own, beside the labels.
      if (!caption.empty()) result += TextSize(use, caption).cy + pad;
    }
    *pixels = result + std::max<LONG>(gap, 0);
    // The font must be deselected before it is deleted, and the axis's own device context goes
    // last because the font was selected into it.
    SelectObject(use, old);
    DeleteObject(font);
    if (own) DeleteDC(own);
    return S_OK;
  });
}

// Describes the major ticks as a start and a step for drawing grid lines. On entry spacing is the
// least distance wanted in pixels; on return it is the step in axis values.
HRESULT AxisObject::GetTickSpacing(double* spacing, double* firstOffset, double* step) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!firstOffset || !step) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    const double wanted = spacing && *spacing > 0 ? *spacing : MinSpacing(horizontal(), dpi_scale_);
    TickLayout layout = LayOutTicks(upper_, lower_, length(), horizontal(), wanted, std::wstring());
    double last = -1;
    // The start is the major tick with the greatest offset, and the step is negative to walk back
    // from it. Ticks at 20, 70 and 120 give a first offset of 120 and a step of -50.
    for (auto& t : layout.ticks)
      if (t.major) last = std::max(last, t.offset);
    if (layout.step == 0 || last < 0) {
      *firstOffset = 0;
      *step = 0;
      if (spacing) *spacing = 0;
      return S_FALSE;
    }
    *firstOffset = last;
    *step = -layout.pixelStep;
    if (spacing) *spacing = layout.step;
    return S_OK;
  });
}

HRESULT AxisObject::SetTitle(IORVString* title) noexcept {
  return Guarded([&]() -> HRESULT {
    {
      std::lock_guard<std::recursive_mutex> lock(mutex_);
      title_ = title ? ReadString(title) : std::wstring();
    }
    if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
    return S_OK;
  });
}

HRESULT AxisObject::SetVisible(VARIANT_BOOL visible) noexcept {
  visible_ = visible != VARIANT_FALSE;
  // SW_SHOWNA shows the strip without taking the activation from the window in use.
  if (hwnd_) ShowWindow(hwnd_, visible_ ? SW_SHOWNA : SW_HIDE);
  return S_OK;
}

HRESULT AxisObject::Draw(HDC dc, HDC reference, DWORD flags) noexcept {
  if (!dc) return E_INVALIDARG;
  if (!visible_) return S_FALSE;
  RECT band;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    band = rect_;
  }
  // The reference device context, when there is one, sets the DPI in place of the drawing one, so
  // text and ticks are sized for the device it describes.
  DrawBand(dc, band, flags, DpiScale(reference ? reference : dc));
  return S_OK;
}

void AxisObject::DrawBand(HDC dc, RECT band, DWORD flags, double s) {
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The ticks the grid asks for afterwards are the ones drawn here.
  dpi_scale_ = s;
  const int width = band.right - band.left, height = band.bottom - band.top;
  if (width <= 0 || height <= 0) return;
  if (!(flags & ZEL_AXIS_NO_FILL)) {
    FillRect(dc, &band, GetSysColorBrush(hwnd_ ? COLOR_3DFACE : COLOR_WINDOW));
  }
  const bool h = horizontal();
  const bool far = (style_ & ZEL_AXIS_FAR_SIDE) != 0;
  TickLayout layout = Layout(h ? width : height, s);
  const COLORREF ink = GetSysColor(enabled_ ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT);
  // Printing and scales from 2 up get a thicker line, so that it does not become a hairline: a
  // scale of 2 gives 2 pixels, and 600 DPI, a scale of 6.25, gives 5.
  const int penWidth = ((style_ & ZEL_AXIS_PRINTING) || s >= 2) ? std::max(1, Px(s * 0.75)) : 1;
  HPEN pen = CreatePen(PS_SOLID, penWidth, ink);
  HFONT font = MakeFont(s);
  HGDIOBJ oldPen = SelectObject(dc, pen);
  HGDIOBJ oldFont = SelectObject(dc, font);
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  const COLORREF oldColor = SetTextColor(dc, ink);
  const int major = Px(5 * s), minor = Px(3 * s), pad = Px(2 * s);
  const bool labels = label_mask_ != 0;
  const std::wstring caption = CaptionText(title_, labels ? layout.units : std::wstring());
  // Nothing the band draws reaches past it into the plot beside it.
  const int saved = SaveDC(dc);
  IntersectClipRect(dc, band.left, band.top, band.right, band.bottom);

  auto text = [&](int x, int y, const std::wstring& t) { TextOutW(dc, x, y, t.c_str(), static_cast<int>(t.size())); };
  if (h) {
    // The axis line runs along the top edge for a far-side axis and along the bottom edge
    // otherwise; dir makes the ticks point from it into the band.
    const int y = far ? band.top : band.bottom - 1;
    const int dir = far ? 1 : -1;
    MoveToEx(dc, band.left, y, nullptr);
    LineTo(dc, band.right, y);
    const int textHeight = TextSize(dc, L"0").cy;
    // Labels centred under their ticks, shifted inside the band at its ends; where they do not
    // all fit, every second, fifth, tenth, ... of them.
    std::vector<LabelSpan> spans;
    std::vector<POINT> at;
    std::vector<const std::wstring*> texts;
    for (auto& t : layout.ticks) {
      // A tick at the very end would fall one pixel outside: offset 200 in a band from 0 to 200 is
      // drawn at 199.
      const int x = std::min<int>(band.left + Px(t.offset), band.right - 1);
      const int len = t.major ? major : minor;
      MoveToEx(dc, x, y, nullptr);
      // LineTo leaves out its end pixel, hence the extra one.
      LineTo(dc, x, y + dir * (len + 1));
      if (!t.major || !labels) continue;
      SIZE sz = TextSize(dc, t.label);
      // The inner max keeps the clamp's bounds in order when a label is wider than the band. In a
      // band from 0 to 200, a label 30 wide at tick 199 moves from 184 to 170.
      const int lx = std::clamp<int>(x - sz.cx / 2, band.left, std::max<int>(band.left, band.right - sz.cx));
      const int ly = far ? y + major + pad : y - major - pad - sz.cy;
      // The first member is the tick's number counted in steps: value 0.3 at step 0.1 is 3, the
      // rounding removing floating-point residue. spans, at and texts are filled together, as the
      // indexes from KeptLabels are used on all three.
      spans.push_back({std::llround(t.value / layout.step), double(lx), double(lx + sz.cx)});
      at.push_back({lx, ly});
      texts.push_back(&t.label);
    }
    for (size_t i : KeptLabels(spans, LabelStride(spans, pad * 2), pad * 2)) text(at[i].x, at[i].y, *texts[i]);
    if (!caption.empty()) {
      SIZE sz = TextSize(dc, caption);
      // The caption lies beyond the labels. For a far-side axis at 96 DPI with text 13 high, it
      // starts 5 + 2 + 13 + 2 = 22 pixels below the line; without labels the 13 falls away.
      const int cy = far ? y + major + pad + (labels ? textHeight : 0) + pad
                         : y - major - pad - (labels ? textHeight : 0) - pad - sz.cy;
      text(band.left + std::max<int>(0, (width - sz.cx) / 2), cy, caption);
    }
  } else {
    // The vertical band works like the horizontal one with the axes exchanged, but it also keeps
    // the label boxes, because here the caption may compete with the labels for room.
    const int x = far ? band.left : band.right - 1;
    const int dir = far ? 1 : -1;
    MoveToEx(dc, x, band.top, nullptr);
    LineTo(dc, x, band.bottom);
    // The labels: one per major tick, beside its tick, shifted inside the band at its ends.
    std::vector<LabelSpan> spans;
    std::vector<RECT> boxes;
    std::vector<const std::wstring*> texts;
    for (auto& t : layout.ticks) {
      const int y = std::min<int>(band.top + Px(t.offset), band.bottom - 1);
      const int len = t.major ? major : minor;
      MoveToEx(dc, x, y, nullptr);
      LineTo(dc, x + dir * (len + 1), y);
      if (!t.major || !labels) continue;
      SIZE sz = TextSize(dc, t.label);
      const int ly = std::clamp<int>(y - sz.cy / 2, band.top, std::max<int>(band.top, band.bottom - sz.cy));
      const int lx = far ? x + major + pad : x - major - pad - sz.cx;
      spans.push_back({std::llround(t.value / layout.step), double(ly), double(ly + sz.cy)});
      boxes.push_back({lx, ly, lx + sz.cx, ly + sz.cy});
      texts.push_back(&t.label);
    }
    const long long stride = LabelStride(spans, 0);
    std::vector<size_t> kept = KeptLabels(spans, stride, 0);
    // True when none of the chosen label boxes overlaps the area; `which` holds indexes into
    // boxes.
    auto clearOf = [&](const std::vector<size_t>& which, const RECT& area) {
      for (size_t i : which) {
        RECT overlap;
        if (IntersectRect(&overlap, &boxes[i], &area)) return false;
      }
      return true;
    };

    bool across = false, turned = false;
    RECT turnedBox{0, 0, 0, 0};
    SIZE sz{0, 0};
    if (!caption.empty()) {
      sz = TextSize(dc, caption);
      // The width left beside the ticks, which a caption written across must fit into.
      const int room = far ? band.right - (x + major + pad) : x - major - pad - band.left;
      const int cx = far ? x + major + pad : x - major - pad - sz.cx;
      const RECT acrossBox{cx, band.top + 1, cx + sz.cx, band.top + 1 + sz.cy};
      // Turned to read upwards along the band's outer edge, centred on the band's height (or
      // from its bottom when it is longer than the band).
      const int left = far ? band.right - pad - sz.cy : band.left + pad;
      // A caption 80 long in a band from 0 to 200 leaves 120 free, so its bottom is at 140 and its
      // box runs from 60 to 140. When it is longer than the band, the free part counts as 0 and
      // clipping cuts it at the top.
      const int bottom = band.bottom - std::max(0, (height - static_cast<int>(sz.cx)) / 2);
      turnedBox = {left, bottom - sz.cx, left + sz.cy, bottom};
      // Turned in its own column first, as every band of a column of lanes measured alike
      // shows it (a short caption across the top of one lane and turned in the others reads
      // as a fault); across the top beside the ticks where it takes no label's place when it
      // has no column.
      if (clearOf(kept, turnedBox)) {
        turned = true;
      } else if (sz.cx <= room && clearOf(kept, acrossBox)) {
        across = true;
      } else if (sz.cx <= room) {
        // Across the top over the topmost labels: the others keep their step.
        across = true;
        std::vector<size_t> below;
        for (size_t i : kept)
          if (clearOf({i}, acrossBox)) below.push_back(i);
        kept.swap(below);
      } else {
        // The band is too narrow for a column of its own beside the labels: labels at a wider
        // step, the caption in the gap between two of them nearest the band's middle.
        const int length = static_cast<int>(sz.cx);
        const int middle = (band.top + band.bottom) / 2;
        // Starts from the stride the labels have without a caption and widens it until some gap is
        // long enough, so no more labels are given up than this series of strides requires.
        long long k = stride;
        for (int round = 0; round < 40 && !turned; ++round) {
          std::vector<size_t> step = KeptLabels(spans, k, 0);
          // Gaps between kept labels (in band order) and the band's ends.
          std::vector<std::pair<int, int>> gaps;
          int from = band.top;
          for (size_t i : step) {
            gaps.push_back({from, boxes[i].top});
            from = boxes[i].bottom;
          }
          gaps.push_back({from, band.bottom});
          int best = -1, bestDistance = 0;
          for (auto [top, end] : gaps) {
            if (end - top < length + 2 * pad) continue;
            // Puts the centre as near the band's middle as the gap allows. For a gap from 40 to
            // 140, a length of 60 and padding of 2, the centre may lie from 72 to 108, so a middle
            // of 100 is kept.
            const int centre = std::clamp(middle, top + pad + length / 2, end - pad - (length - length / 2));
            const int distance = std::abs(centre - middle);
            if (best < 0 || distance < bestDistance) {
              best = centre;
              bestDistance = distance;
            }
          }
          if (best >= 0) {
            // An odd length is split without losing a pixel: 61 gives 30 above the centre and 31
            // below.
            const int b = best + (length - length / 2);
            turnedBox = {left, b - length, left + sz.cy, b};
            kept.swap(step);
            turned = true;
            break;
          }
          // With one label or none left, a wider stride has nothing useful to remove, so the
          // search ends and the caption is not drawn.
          if (step.size() <= 1) break;
          // The next stride of 1, 2, 5, 10, 20, 50, ...
          long long decade = 1;
          while (decade * 10 <= k) decade *= 10;
          // The leading digit picks the next stride: 1 goes to 2, 2 to 5 and 5 to 10; 20, with a
          // decade of 10, goes to 50.
          k = k / decade == 1 ? 2 * decade : k / decade == 2 ? 5 * decade : 10 * decade;
        }
        // No gap holds it: the labels go before the caption.
      }
      if (across) text(cx, band.top + 1, caption);
      if (turned) {
        HFONT turnedFont = MakeFont(s, 900);
        HGDIOBJ plain = SelectObject(dc, turnedFont);
        // The font is turned by 900 tenths of a degree, so the text runs upwards and the top-left
        // corner that TextOutW positions becomes the bottom-left corner of the box.
        text(turnedBox.left, turnedBox.bottom, caption);
        SelectObject(dc, plain);
        DeleteObject(turnedFont);
      }
    }
    for (size_t i : kept) text(boxes[i].left, boxes[i].top, *texts[i]);
  }
  // This has to come before the old objects are selected: the state was saved with the new pen and
  // font in place, so restoring it later would select them again and keep them from being deleted.
  RestoreDC(dc, saved);
  SetTextColor(dc, oldColor);
  SetBkMode(dc, oldMode);
  SelectObject(dc, oldFont);
  SelectObject(dc, oldPen);
  DeleteObject(font);
  DeleteObject(pen);
}

HRESULT AxisObject::SetExtent(const ZELAxisWindow* extent) noexcept {
  if (!extent) return E_POINTER;
  if (!std::isfinite(extent->upper) || !std::isfinite(extent->lower)) return E_INVALIDARG;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  // The extent is just remembered for ApplyAutoScale; the visible range does not change here.
  extent_upper_ = std::max(extent->upper, extent->lower);
  extent_lower_ = std::min(extent->upper, extent->lower);
  has_extent_ = true;
  return S_OK;
}

HRESULT AxisObject::Advise(IUnknown* observer, LPARAM cookie) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!observer) return E_POINTER;
    auto face = QueryAs<IDragScaleObserver>(observer);
    if (!face) return E_NOINTERFACE;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // An observer counts as known if either the pointer passed in or its IDragScaleObserver
    // interface matches, so registering it twice does not bring it two calls per event.
    for (auto& o : observers_)
      if (o.identity == observer || o.observer.get() == face.get()) return S_FALSE;
    observers_.push_back({face, observer, cookie});
    return S_OK;
  });
}

HRESULT AxisObject::Unadvise(IUnknown* observer, LPARAM) noexcept {
  if (!observer) return E_POINTER;
  Ref<IDragScaleObserver> gone;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    auto face = QueryAs<IDragScaleObserver>(observer);
    for (auto it = observers_.begin(); it != observers_.end(); ++it) {
      if (it->identity == observer || (face && it->observer.get() == face.get())) {
        // Holding the reference in a variable outside the locked block delays the final release
        // until the mutex is free.
        gone = it->observer;
        observers_.erase(it);
        break;
      }
    }
  }
  return gone ? S_OK : S_FALSE;
}

HRESULT AxisObject::SetLimits(double upper, double lower) noexcept {
  if (!std::isfinite(upper) || !std::isfinite(lower)) return E_INVALIDARG;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Equal values switch the limits off. The present range is then applied again, so new limits
    // take effect at once.
    has_limits_ = upper != lower;
    limit_upper_ = std::max(upper, lower);
    limit_lower_ = std::min(upper, lower);
  }
  ApplyWindow(upper_, lower_, false);
  return S_OK;
}

HRESULT AxisObject::SetMinSpan(double span, double origin) noexcept {
  if (!std::isfinite(span) || !std::isfinite(origin)) return E_INVALIDARG;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The sign of the span is dropped, and 0 switches the minimum off, as ApplyWindow tests for a
    // value above 0.
    min_span_ = std::fabs(span);
    min_span_origin_ = origin;
  }
  ApplyWindow(upper_, lower_, false);
  return S_OK;
}

HRESULT AxisObject::ApplyAutoScale(LONG, LONG, LONG) noexcept {
  // The first observer that returns S_OK with two different finite values decides the range. If
  // none does, the extent from SetExtent is used, and without one the result is S_FALSE.
  for (auto& o : Observers()) {
    double range[2] = {0, 0};
    VARIANT_BOOL identity = VARIANT_TRUE;
    if (o.observer->GetAutoScaleRange(control_id_, range, &identity) == S_OK && std::isfinite(range[0]) &&
        std::isfinite(range[1]) && range[0] != range[1]) {
      ZELTransformPair c;
      {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        c = conversion_;
      }
      // The observer's values are converted before use: with scale 1000 and offset 0, the range
      // 0.5 to -0.5 becomes 500 to -500. Their order does not matter, since ApplyWindow sorts
      // them.
      ApplyWindow(range[0] * c.Scale + c.Offset, range[1] * c.Scale + c.Offset, true);
      return S_OK;
    }
  }
  double upper, lower;
  {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!has_extent_) return S_FALSE;
    upper = extent_upper_;
    lower = extent_lower_;
  }
  ApplyWindow(upper, lower, true);
  return S_OK;
}

HRESULT AxisObject::EnableStrip(VARIANT_BOOL enable) noexcept {
  // A disabled strip draws in grey and ignores button presses and double clicks.
  enabled_ = enable != VARIANT_FALSE;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

HRESULT AxisObject::SetLabelMask(DWORD mask) noexcept {
  label_mask_ = mask;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

HRESULT AxisObject::GetStyle(DWORD* flags) noexcept {
  if (!flags) return E_POINTER;
  *flags = style_;
  return S_OK;
}

HRESULT AxisObject::SetStyle(DWORD flags) noexcept {
  style_ = flags;
  if (hwnd_) InvalidateRect(hwnd_, nullptr, TRUE);
  return S_OK;
}

HRESULT AxisObject::CloneAxis(LONG, IGraphAxis** copy) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!copy) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // The copy has no window, observers or drag in progress. New state that affects drawing or
    // scaling has to be added to this list, or clones will lose it.
    auto* c = new AxisObject(a_, b_, style_, control_id_);
    c->rect_ = rect_;
    c->upper_ = upper_;
    c->lower_ = lower_;
    c->has_extent_ = has_extent_;
    c->extent_upper_ = extent_upper_;
    c->extent_lower_ = extent_lower_;
    c->has_limits_ = has_limits_;
    c->limit_upper_ = limit_upper_;
    c->limit_lower_ = limit_lower_;
    c->min_span_ = min_span_;
    c->min_span_origin_ = min_span_origin_;
    c->conversion_ = conversion_;
    c->units_ = units_;
    c->has_units_ = has_units_;
    c->title_ = title_;
    c->visible_ = visible_;
    c->enabled_ = enabled_;
    c->label_mask_ = label_mask_;
    c->lane_value_ = lane_value_;
    c->dpi_scale_ = dpi_scale_;
    *copy = static_cast<IGraphAxis*>(c);
    return S_OK;
  });
}

// --- IGraphAxisScale ---

HRESULT AxisObject::SetScale(double span, double start) noexcept {
  if (!std::isfinite(span) || !std::isfinite(start)) return E_INVALIDARG;
  // A negative span is accepted: start 10 with span -4 gives 6 and 10, which ApplyWindow puts in
  // order.
  ApplyWindow(start + span, start, true);
  return S_OK;
}

// --- IGraphAxisTicks ---

HRESULT AxisObject::GetTickCount(LONG* count) noexcept {
  if (!count) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *count = static_cast<LONG>(Layout(length(), dpi_scale_).ticks.size());
  return S_OK;
}

HRESULT AxisObject::GetTicks(LONG capacity, ZELAxisTick* ticks, LONG* count) noexcept {
  if (!ticks && capacity > 0) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  TickLayout layout = Layout(length(), dpi_scale_);
  LONG n = 0;
  for (auto& t : layout.ticks) {
    if (n >= capacity) break;
    ticks[n++] = {Px(t.offset), t.major ? ZEL_TICK_MAJOR : ZEL_TICK_MINOR};
  }
  // This is the number of ticks written, not the number that exist; GetTickCount gives the size
  // needed for the whole list.
  if (count) *count = n;
  return S_OK;
}

HRESULT AxisObject::GetRect(RECT* rect) noexcept {
  if (!rect) return E_POINTER;
  std::lock_guard<std::recursive_mutex> lock(mutex_);
  *rect = rect_;
  return S_OK;
}

HRESULT AxisObject::SetValueMapping(LONG laneValue, const ZELTransformPair* mapping, LONG height) noexcept {
  if (!mapping) return E_POINTER;
  lane_value_ = laneValue;
  if (mapping->Scale == 0 || !std::isfinite(mapping->Scale) || height <= 0) return E_INVALIDARG;
  // Inverts pixel = (value + offset) * scale at pixel 0 and at the height. Scale -2, offset -50
  // and height 100 give 50 at the top and 100 / -2 + 50 = 0 at the bottom.
  const double top = -mapping->Offset, bottom = height / mapping->Scale - mapping->Offset;
  ApplyWindow(std::max(top, bottom), std::min(top, bottom), false);
  return S_OK;
}

HRESULT AxisObject::SetValueRange(const double* range, LONG laneValue) noexcept {
  lane_value_ = laneValue;
  if (!range) return S_FALSE;
  // Written as a negated comparison so that NaN is refused too. An empty or reversed range leaves
  // the earlier extent in place.
  if (!(range[0] > range[1]) || !std::isfinite(range[0]) || !std::isfinite(range[1])) return S_FALSE;
  const ZELAxisWindow extent{range[0], range[1]};
  return SetExtent(&extent);
}

HRESULT AxisObject::GetTickLabel(LONG index, IORVString** text) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    *text = nullptr;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    TickLayout layout = Layout(length(), dpi_scale_);
    // The index counts minor ticks as well as major ones, in the order GetTicks returns them.
    if (index < 0 || static_cast<size_t>(index) >= layout.ticks.size()) return E_INVALIDARG;
    *text = NewHostString(layout.ticks[index].label);
    return S_OK;
  });
}

HRESULT AxisObject::GetShownUnits(IORVString** text) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!text) return E_POINTER;
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    *text = NewHostString(Layout(length(), dpi_scale_).units);
    return S_OK;
  });
}

// --- IOleWindow ---

HRESULT AxisObject::GetWindow(HWND* window) noexcept {
  if (!window) return E_POINTER;
  *window = hwnd_;
  return hwnd_ ? S_OK : E_FAIL;
}

HRESULT AxisObject::ContextSensitiveHelp(BOOL) noexcept { return E_NOTIMPL; }

// --- the strip window ---

LRESULT AxisObject::OnMessage(HWND hwnd, UINT msg, WPARAM wp, LPARAM lp) {
  switch (msg) {
    case WM_PAINT: {
      PAINTSTRUCT ps;
      HDC dc = BeginPaint(hwnd, &ps);
      RECT client;
      GetClientRect(hwnd, &client);
      // The strip paints in its own client coordinates, which start at 0, whereas Draw uses rect_
      // as it stands.
      DrawBand(dc, client, 0, DpiScale(dc));
      EndPaint(hwnd, &ps);
      return 0;
    }
    case WM_ERASEBKGND:
      // Reports the background as erased; DrawBand fills it while painting, so erasing it first
      // would only cause flicker.
      return 1;
    case WM_LBUTTONDOWN:
    case WM_RBUTTONDOWN: {
      // A second button pressed during a drag is ignored, so the starting point and range remain
      // those of the first.
      if (!enabled_ || dragging_) return 0;
      {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        dragging_ = true;
        // The right button, or Ctrl with the left one, stretches the range; the left button alone
        // shifts it.
        stretching_ = msg == WM_RBUTTONDOWN || (wp & MK_CONTROL) != 0;
        drag_start_ = {GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
        drag_upper_ = upper_;
        drag_lower_ = lower_;
      }
      // With the mouse captured, moves and the button release still arrive when the pointer leaves
      // the strip.
      SetCapture(hwnd);
      for (auto& o : Observers()) o.observer->OnBeginDrag(control_id_);
      return 0;
    }
    case WM_MOUSEMOVE: {
      if (!dragging_) return 0;
      const POINT p{GET_X_LPARAM(lp), GET_Y_LPARAM(lp)};
      double upper, lower;
      {
        std::lock_guard<std::recursive_mutex> lock(mutex_);
        const double len = length();
        if (len <= 0) return 0;
        // Each move is worked out from the range at the start of the drag, not from the last one,
        // so rounding and limits do not add up along the way.
        const double span = drag_upper_ - drag_lower_;
        // Pixels moved in the direction values grow: right, or up.
        const double moved = horizontal() ? p.x - drag_start_.x : drag_start_.y - p.y;
        if (!stretching_) {
          // The value under the pointer moves along with it: 20 pixels on a 200-pixel axis showing
          // 0 to 100 shift the range by -10, to -10 to 90.
          const double shift = -moved * span / len;
          upper = drag_upper_ + shift;
          lower = drag_lower_ + shift;
        } else {
          // Stretch about the value under the point where the drag began.
          const double at = horizontal() ? drag_lower_ + drag_start_.x * span / len
                                         : drag_upper_ - drag_start_.y * span / len;
          // A move of 100 pixels shrinks the range to about 0.37 of its span, and the opposite
          // move enlarges it about 2.7 times; back at the start the factor is 1. For 0 to 100 held
          // at 50, the former gives about 31.6 to 68.4.
          const double f = std::exp(-moved / 100.0);
          upper = at + (drag_upper_ - at) * f;
          lower = at + (drag_lower_ - at) * f;
        }
      }
      ApplyWindow(upper, lower, false);
      return 0;
    }
    case WM_LBUTTONUP:
    case WM_RBUTTONUP:
    case WM_CAPTURECHANGED: {
      if (!dragging_) return 0;
      // Cleared before ReleaseCapture, which sends WM_CAPTURECHANGED straight away. That message
      // then stops at the check above, and the observers hear of the end of the drag once.
      dragging_ = false;
      if (msg != WM_CAPTURECHANGED) ReleaseCapture();
      for (auto& o : Observers()) o.observer->OnEndDrag(control_id_, 0, 0);
      return 0;
    }
    case WM_LBUTTONDBLCLK: {
      if (!enabled_) return 0;
      auto observers = Observers();
      // With observers present the scaling is left to them; otherwise the axis scales itself to
      // its extent.
      if (observers.empty()) {
        ApplyAutoScale(0, 0, 0);
      } else {
        for (auto& o : observers) o.observer->OnAutoScale(control_id_);
      }
      return 0;
    }
    case WM_NCDESTROY:
      SetWindowLongPtrW(hwnd, GWLP_USERDATA, 0);
      // The parent may destroy the strip before the axis is released. Forgetting the handle keeps
      // later calls from using a window that is gone.
      hwnd_ = nullptr;
      break;
    default:
      break;
  }
  return DefWindowProcW(hwnd, msg, wp, lp);
}

// --- the service ---

HRESULT AxisService::CreateAxisWindow(HWND parent, LONG a, LONG b, DWORD kind, LONG controlId,
                                      IUnknown** axis) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!axis) return E_POINTER;
    *axis = nullptr;
    if (!parent || !IsWindow(parent)) return E_INVALIDARG;
    // The Ref releases the new axis if creating the window fails or throws; on success Detach
    // passes its reference to the caller.
    auto object = Ref<AxisObject>::Adopt(new AxisObject(a, b, kind, controlId));
    if (!object->CreateWindowIn(parent)) return E_FAIL;
    *axis = static_cast<IGraphAxis*>(object.Detach());
    return S_OK;
  });
}

HRESULT AxisService::CreateAxis(LONG a, LONG b, DWORD kind, IUnknown** axis) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!axis) return E_POINTER;
    *axis = static_cast<IGraphAxis*>(new AxisObject(a, b, kind, 0));
    return S_OK;
  });
}

void InstallAxisService(Framework& framework) {
  auto service = Ref<AxisService>::Adopt(new AxisService);
  framework.AddService(framework.MakeId(ZEL_AXIS_SERVICE_GUID, ZEL_AXIS_SERVICE_SUBID),
                       static_cast<IGraphAxisService*>(service.get()));
}

}  // namespace quellmar::axis
