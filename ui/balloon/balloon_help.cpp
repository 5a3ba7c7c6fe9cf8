/*
 * Lays out, shapes and paints a speech-balloon window whose tail points at a screen anchor.
 * PositionWindow measures the header and text with the routines that later paint them, picks the
 * quadrant, derives the tail points, moves the window and sets its region; painting then works
 * from that stored quadrant, region and themed shape, so a layout has to come first. Themed
 * drawing and shaping run through a wrapper that turns a failure into false, and plain GDI takes
 * over. The anchor and stay rectangle are read during layout, so set them before Create. Closing
 * is posted, and the object may delete itself at the final message.
 */
#include "ui/balloon/balloon_help.h"

#include <algorithm>
#include <cmath>

#include "foundation/xorv.h"
#include "ui/theme.h"
#include "ui/xptest.h"

namespace WTL {

namespace {

// Shared by failures to open and to close a theme, so the message text is what tells them apart.
constexpr HRESULT kThemeError = static_cast<HRESULT>(0xA0048210u);

// DrawText's tab expansion and WM_PRINT's parts, by their values.
constexpr UINT kExpandTabs = 0x40;
constexpr LPARAM kPrintNonClient = 2, kPrintClient = 4, kPrintEraseBackground = 8;
// The formats of the title (0x860) and the text (0x850).
constexpr UINT kTitleFormat = DT_SINGLELINE | kExpandTabs | DT_NOPREFIX;
constexpr UINT kTextFormat = DT_WORDBREAK | kExpandTabs | DT_NOPREFIX;

// A high byte of 0x80 marks a system colour whose index is in the low byte: 0x80000018 asks
// GetSysColor for 24, COLOR_INFOBK. Other values are taken as a plain colour with the high byte
// cleared.
COLORREF FromOleColour(DWORD c) {
  if ((c & 0xFF000000u) == 0x80000000u) return GetSysColor(static_cast<int>(c & 0xFFu));
  return c & 0x00FFFFFFu;
}

// The stem's state for each quadrant (0 upper right, 1 upper left, 2 lower left, 3 lower right).
constexpr int kStemState[4] = {TTBSS_POINTINGUPRIGHTWALL, TTBSS_POINTINGUPLEFTWALL, TTBSS_POINTINGDOWNLEFTWALL,
                               TTBSS_POINTINGDOWNRIGHTWALL};

// Runs a themed step; its XORV is caught at once (its boot-log line was written) and false
// answered, so the caller takes the classic path for that call.
template <class F>
bool Themed(F&& f) {
  // The two try blocks are nested on purpose: the XORV raised while translating a TXOwl is thrown
  // inside the outer block and caught there, together with an XORV thrown by f itself.
  try {
    try {
      f();
    } catch (const owl::TXOwl& x) {
      ORVLinkingUtils::RaiseThemeError(L"Error calling UxThemeDLL: " + x.why());
    }
    return true;
  } catch (const XORV&) {
    return false;
  }
}

}  // namespace

// Asked afresh at each call, so a theme switched on or off takes effect without a restart. An
// exception from the theme DLL wrapper counts as not themed.
bool BalloonThemedText() {
  if (!PassesXpTest()) return false;
  bool themed = false;
  try {
    themed = ORVLinkingUtils::UxThemeDLL::IsAppThemed() != FALSE;
  } catch (const owl::TXOwl&) {
    themed = false;
  }
  return themed;
}

// On system 5.1 the text can thus be themed inside a classic shape; a themed shape without themed
// text cannot occur.
bool BalloonThemedShape() { return BalloonThemedText() && SystemMajorVersion() >= 6; }

// ---- BalloonTheme -------------------------------------------------------------------------------

BalloonTheme::BalloonTheme(HWND window, const wchar_t* themeClass) : window_(window), class_(themeClass) {}

BalloonTheme::~BalloonTheme() {
  // Close can throw, and an exception leaving a destructor would end the program.
  try {
    Close();
  } catch (...) {
    handle_ = nullptr;  // a failed close has been logged; nothing more to do
  }
}

HTHEME BalloonTheme::Open() {
  if (handle_) return handle_;
  try {
    handle_ = ORVLinkingUtils::UxThemeDLL::OpenThemeData(window_, class_.c_str());
  } catch (const owl::TXOwl&) {
    handle_ = nullptr;
  }
  // A null result and a caught exception meet here. handle_ stays null, so the next call tries to
  // open the theme again.
  if (!handle_) {
    std::wstring text = L"Could not open theme data for the given class: ";
    text += class_.c_str();
    text += L".";
    throw XORV(text.c_str(), kThemeError);
  }
  return handle_;
}

void BalloonTheme::Close() {
  if (!handle_) return;
  HTHEME h = handle_;
  // Cleared before the call, so that a failing close is not repeated on the same handle and a
  // later Open fetches a new one.
  handle_ = nullptr;
  HRESULT hr = E_FAIL;
  try {
    hr = ORVLinkingUtils::UxThemeDLL::CloseThemeData(h);
  } catch (const owl::TXOwl&) {
    hr = E_FAIL;
  }
  if (FAILED(hr)) throw XORV(L"Failed to close theme data.", kThemeError);
}

// ---- CBalloonHelp -------------------------------------------------------------------------------

CBalloonHelp::CBalloonHelp() {
  const MonitorDpi dpi = GetMonitorDpi(nullptr);
  // The larger of the two axis scales serves both measures, rounded up: at 120 DPI s is 1.25,
  // giving a margin of 10 and a tail of 25. Both are fixed here for the object's lifetime.
  const float s = std::max(static_cast<float>(dpi.x) / 96.0f, static_cast<float>(dpi.y) / 96.0f);
  margin_ = static_cast<int>(std::ceil(8.0f * s));
  tail_ = static_cast<int>(std::ceil(20.0f * s));
}

CBalloonHelp::~CBalloonHelp() {
  DestroyIcon();
  shape_.reset();
  tooltipTheme_.reset();
  textTheme_.reset();
  // This is the object's own copy; the region given to SetWindowRgn belongs to the window and is
  // not freed here.
  if (region_) DeleteObject(region_);
  region_ = nullptr;
  if (titleFont_) DeleteObject(titleFont_);
  titleFont_ = nullptr;
  textFont_ = nullptr;  // the stock font is never deleted
  if (m_hWnd && ::IsWindow(m_hWnd)) {
    HWND h = m_hWnd;
    m_hWnd = nullptr;
    ::DestroyWindow(h);
  }
}

// This member hides the Win32 function of the same name inside the class, so an HICON has to be
// released with the :: prefix, as SetStockIcon does.
void CBalloonHelp::DestroyIcon() noexcept {
  if (icon_) ImageList_Destroy(icon_);
  icon_ = nullptr;
}

// The centre lines count as right and lower: in a work area of 1920 by 1080 at the origin, the
// anchor (960, 540) gives 3. The upper quadrants put the tail above the body and the lower ones
// below it, so the balloon extends towards the middle of the screen.
int CBalloonHelp::QuadrantOf(POINT anchor, const RECT& work) noexcept {
  const int cx = work.left + (work.right - work.left) / 2;
  const int cy = work.top + (work.bottom - work.top) / 2;
  if (anchor.y < cy) return anchor.x < cx ? 1 : 0;
  return anchor.x < cx ? 2 : 3;
}

COLORREF CBalloonHelp::Background() const { return FromOleColour(backColour_); }
COLORREF CBalloonHelp::Frame() const { return FromOleColour(frameColour_); }

const RECT& CBalloonHelp::WorkArea() {
  // An empty rectangle means "not looked up yet". PositionWindow empties it so that a changed
  // anchor finds its monitor again; painting reuses the stored value.
  if (IsRectEmpty(&work_)) {
    MONITORINFO info{};
    info.cbSize = sizeof(info);
    if (GetMonitorInfoW(MonitorFromPoint(anchor_, MONITOR_DEFAULTTONEAREST), &info)) work_ = info.rcWork;
  }
  return work_;
}

void CBalloonHelp::SetStockIcon(SHSTOCKICONID id) {
  DestroyIcon();
  SHSTOCKICONINFO info{};
  info.cbSize = sizeof(info);
  if (FAILED(SHGetStockIconInfo(id, SHGSI_ICON, &info)) || !info.hIcon) return;
  const MonitorDpi dpi = GetMonitorDpi(m_hWnd);
  // Rounded down: 120 DPI gives 20 pixels.
  const int w = static_cast<int>(std::floor(static_cast<double>(dpi.x) / 96.0 * 16.0));
  const int h = static_cast<int>(std::floor(static_cast<double>(dpi.y) / 96.0 * 16.0));
  // The balloon's background serves as both the fill behind the icon and the mask colour below.
  // Pixels the icon leaves untouched become transparent, and edges blended by the scaling fade
  // into the colour the classic balloon is filled with.
  const COLORREF bg = Background();
  HDC screen = ::GetDC(nullptr);
  HDC big = CreateCompatibleDC(screen);
  HDC small = CreateCompatibleDC(screen);
  HBITMAP bigBitmap = CreateCompatibleBitmap(screen, 32, 32);
  HBITMAP smallBitmap = CreateCompatibleBitmap(screen, w, h);
  HGDIOBJ oldBig = SelectObject(big, bigBitmap);
  HGDIOBJ oldSmall = SelectObject(small, smallBitmap);
  RECT all{0, 0, 32, 32};
  HBRUSH brush = CreateSolidBrush(bg);
  FillRect(big, &all, brush);
  DeleteObject(brush);
  DrawIconEx(big, 0, 0, info.hIcon, 32, 32, 0, nullptr, DI_NORMAL);
  SetStretchBltMode(small, HALFTONE);
  StretchBlt(small, 0, 0, w, h, big, 0, 0, 32, 32, SRCCOPY);
  // A bitmap can be selected into one DC at a time and cannot be deleted while selected, so both
  // are released before the image list takes one and before the clean-up.
  SelectObject(big, oldBig);
  SelectObject(small, oldSmall);
  icon_ = ImageList_Create(w, h, ILC_COLOR24 | ILC_MASK, 1, 1);
  // The image list copies the pixels, so the bitmap can go afterwards. A list that refused the
  // image is destroyed, leaving icon_ null rather than an empty list.
  if (icon_ && ImageList_AddMasked(icon_, smallBitmap, bg) < 0) DestroyIcon();
  ::DestroyIcon(info.hIcon);
  DeleteObject(bigBitmap);
  DeleteObject(smallBitmap);
  DeleteDC(big);
  DeleteDC(small);
  ::ReleaseDC(nullptr, screen);
  // The icon changes the header's size, so the balloon is laid out again; before Create this does
  // nothing.
  PositionWindow();
}

bool CBalloonHelp::Create(HWND parent, LPCWSTR title, LPCWSTR text, DWORD options, DWORD layout) {
  text_ = text ? text : L"";
  options_ = options;
  layout_ = layout;
  if (!textFont_) textFont_ = static_cast<HFONT>(GetStockObject(DEFAULT_GUI_FONT));
  if (!titleFont_) {
    LOGFONTW lf{};
    GetObjectW(textFont_, sizeof(lf), &lf);
    lf.lfWeight = FW_BOLD;
    titleFont_ = CreateFontIndirectW(&lf);
  }
  // A repeated call keeps the window and its fonts. The title is stored solely as the window text,
  // from which Header reads it back.
  if (m_hWnd) {
    ::SetWindowTextW(m_hWnd, title ? title : L"");
  } else {
    // The empty rectangle is a placeholder; PositionWindow gives the window its real size before
    // it is shown.
    RECT none{0, 0, 0, 0};
    if (!ATL::CWindowImpl<CBalloonHelp, ATL::CWindow, ATL::CNullTraits>::Create(parent, &none, title ? title : L"",
                                                                               WS_POPUP, WS_EX_TOOLWINDOW))
      return false;
  }
  // Made before the layout, because measuring the text already uses the tooltip theme. On a
  // repeated call the old objects close their handles as they are replaced.
  tooltipTheme_ = std::make_unique<BalloonTheme>(m_hWnd, L"TOOLTIP");
  textTheme_ = std::make_unique<BalloonTheme>(m_hWnd, L"TEXTSTYLE");
  PositionWindow();
  ::SetCapture(m_hWnd);
  ::ShowWindow(m_hWnd, SW_SHOWNA);  // no fade-in (option 0x2000)
  ::UpdateWindow(m_hWnd);
  return true;
}

SIZE CBalloonHelp::GetSize() const {
  RECT r{0, 0, 0, 0};
  if (m_hWnd) ::GetWindowRect(m_hWnd, &r);
  return SIZE{r.right - r.left, r.bottom - r.top};
}

bool CBalloonHelp::IsInStayArea(POINT screen) const { return PtInRect(&stay_, screen) != FALSE; }

// When measuring, rect is replaced by the resulting extent, so callers measure first and hand the
// same rectangle back for drawing.
void CBalloonHelp::DrawString(HDC dc, const std::wstring& text, RECT& rect, UINT format, bool title, bool measure) {
  const int part = title ? TTP_BALLOONTITLE : TTP_BALLOON;
  const int state = title ? 0 : 1;
  const UINT f = measure ? (format | DT_CALCRECT) : format;
  if (BalloonThemedText() && tooltipTheme_) {
    bool done = Themed([&] {
      HTHEME theme = tooltipTheme_->Open();
      if (measure) {
        RECT extent{};
        ORVLinkingUtils::CheckThemeCall(
            ORVLinkingUtils::UxThemeDLL::GetThemeTextExtent(theme, dc, part, state, text.c_str(),
                                                            static_cast<int>(text.size()), f, &rect, &extent),
            ORVLinkingUtils::ThemeCallError(L"GetThemeTextExtent"));
        // Assigned after the check, so a failed call leaves the caller's rectangle intact for the
        // DrawTextW fallback.
        rect = extent;
      } else {
        ORVLinkingUtils::CheckThemeCall(
            ORVLinkingUtils::UxThemeDLL::DrawThemeText(theme, dc, part, state, text.c_str(),
                                                       static_cast<int>(text.size()), f, 0, &rect),
            ORVLinkingUtils::ThemeCallError(L"DrawThemeText"));
      }
    });
    if (done) return;
  }
  // Keeps the glyph cells from being filled over the balloon's background.
  const int oldMode = SetBkMode(dc, TRANSPARENT);
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &rect, f);
  SetBkMode(dc, oldMode);
}

// Measuring and drawing share this code so that their sizes agree. With a 16 by 16 icon, a margin
// of 8 and a title of 100 by 13, the title starts 24 to the right of the origin and the result is
// 124 by 16.
SIZE CBalloonHelp::Header(HDC dc, bool draw, POINT origin) {
  SIZE size{0, 0};
  int titleLeft = origin.x;
  if (icon_) {
    int w = 0, h = 0;
    ImageList_GetIconSize(icon_, &w, &h);
    titleLeft += w + margin_;
    size.cx += w;
    size.cy = std::max<LONG>(size.cy, h);
    if (draw) {
      const MonitorDpi dpi = GetMonitorDpi(m_hWnd);
      ImageList_SetBkColor(icon_, Background());
      ImageList_Draw(icon_, 0, dc, origin.x, origin.y + static_cast<int>(static_cast<double>(dpi.y) / 96.0 * 2.0),
                     ILD_NORMAL);
    }
  }
  // Room for 255 characters and the terminator; a longer title is cut, both in the measured size
  // and on screen.
  WCHAR buffer[256] = {};
  const int n = m_hWnd ? ::GetWindowTextW(m_hWnd, buffer, 256) : 0;
  const std::wstring title(buffer, static_cast<size_t>(std::max(n, 0)));
  if (!title.empty()) {
    HGDIOBJ old = SelectObject(dc, titleFont_);
    // The gap is counted only when an icon stands before the title.
    if (size.cx > 0) size.cx += margin_;
    const RECT& work = WorkArea();
    RECT r{titleLeft, origin.y, titleLeft + (work.right - work.left), origin.y + (work.bottom - work.top)};
    RECT measured = r;
    DrawString(dc, title, measured, kTitleFormat, true, true);
    size.cx += measured.right - measured.left;
    size.cy = std::max<LONG>(size.cy, measured.bottom - measured.top);
    if (draw) DrawString(dc, title, measured, kTitleFormat, true, false);
    SelectObject(dc, old);
  }
  return size;
}

SIZE CBalloonHelp::Text(HDC dc, bool draw, int top) {
  const RECT& work = WorkArea();
  const int width = work.right - work.left;
  // The text wraps at half the work area's width, rounded up: 1920 gives 960 and 1367 gives 684.
  // Measuring and painting use the same limit, so the line breaks match.
  RECT r{0, top, width - width / 2, top + (work.bottom - work.top)};
  HGDIOBJ old = SelectObject(dc, textFont_);
  SIZE size{0, 0};
  if (!text_.empty()) {
    DrawString(dc, text_, r, kTextFormat, false, true);
    size = SIZE{r.right - r.left, r.bottom - r.top};
    if (draw) DrawString(dc, text_, r, kTextFormat, false, false);
  }
  SelectObject(dc, old);
  return size;
}

// Joins the tail triangle and the rounded body. tail3_ and quadrant_ must already be set, and the
// caller owns the result.
HRGN CBalloonHelp::ClassicShape(int w, int h) const {
  HRGN shape = CreatePolygonRgn(tail3_, 3, ALTERNATE);
  const int top = (quadrant_ == 0 || quadrant_ == 1) ? tail_ : 0;
  const int bottom = (quadrant_ == 0 || quadrant_ == 1) ? h : h - tail_;
  // The last two arguments are the diameters of the corner ellipses: a margin of 8 gives 24, a
  // corner radius of 12.
  HRGN body = CreateRoundRectRgn(0, top, w, bottom, 3 * margin_, 3 * margin_);
  CombineRgn(shape, shape, body, RGN_OR);
  DeleteObject(body);
  return shape;
}

// Stores the stem and body rectangles in shape_ for painting and returns their joined region,
// which the caller owns. It throws when the theme gives no region, and the caller then has to
// reset shape_, already filled by that time.
HRGN CBalloonHelp::ThemedShape(HDC dc, int w, int h) {
  POINT tip = tail3_[1];
  // The stem's rectangle is built downwards from this point. For a tail below the body the tip is
  // at the bottom, so the start moves up by the tail's height.
  if (quadrant_ == 2 || quadrant_ == 3) tip.y -= tail_;
  const int stemState = kStemState[quadrant_];
  HTHEME theme = tooltipTheme_->Open();
  // Used when the theme reports no size for the stem.
  SIZE stem{21, 21};
  SIZE asked{};
  RECT whole{0, 0, w, h};
  if (SUCCEEDED(ORVLinkingUtils::UxThemeDLL::GetThemePartSize(theme, dc, TTP_BALLOONSTEM, stemState, &whole, TS_DRAW,
                                                              &asked)))
    stem = asked;
  auto s = std::make_unique<Shape>();
  s->quadrant = quadrant_;
  s->stem = RECT{tip.x, tip.y, tip.x + stem.cx, tip.y + stem.cy};
  // In the right-hand quadrants the tip is at the stem's right edge, so the rectangle is moved to
  // lie left of it.
  if (quadrant_ == 0 || quadrant_ == 3) OffsetRect(&s->stem, -stem.cx, 0);
  s->body = whole;
  if (quadrant_ == 0 || quadrant_ == 1) s->body.top += stem.cy;
  else s->body.bottom -= stem.cy;
  shape_ = std::move(s);
  HRGN body = nullptr, stemRegion = nullptr;
  const std::wstring error = L"Error calling UxThemeDLL::GetThemeBackgroundRegion().";
  HRESULT hr = ORVLinkingUtils::UxThemeDLL::GetThemeBackgroundRegion(theme, dc, TTP_BALLOON, 1, &shape_->body, &body);
  if (FAILED(hr) || !body) ORVLinkingUtils::RaiseThemeError(error);
  hr = ORVLinkingUtils::UxThemeDLL::GetThemeBackgroundRegion(theme, dc, TTP_BALLOONSTEM, stemState, &shape_->stem,
                                                            &stemRegion);
  if (FAILED(hr) || !stemRegion) {
    // The raise below leaves the function, so the body region has to be freed first.
    DeleteObject(body);
    ORVLinkingUtils::RaiseThemeError(error);
  }
  CombineRgn(body, body, stemRegion, RGN_OR);
  DeleteObject(stemRegion);
  return body;
}

void CBalloonHelp::PositionWindow() {
  if (!m_hWnd) return;
  // Forces WorkArea to look up the monitor nearest the current anchor.
  work_ = RECT{0, 0, 0, 0};
  HDC dc = ::GetDC(m_hWnd);
  const SIZE header = Header(dc, false, POINT{0, 0});
  const SIZE text = Text(dc, false, 0);
  ::ReleaseDC(m_hWnd, dc);
  const RECT work = WorkArea();

  // The three margins in the height lie above the header, between header and text, and below the
  // text. With a margin of 8, a tail of 20, a header of 124 by 16 and a text of 200 by 26, W is
  // 216, H is 86 and q is 49.
  const int W = std::max(header.cx, text.cx) + 2 * margin_;
  const int H = 3 * margin_ + header.cy + text.cy + tail_;
  const int T = tail_;
  const int q = (W - T) / 4;
  // Has to be set before MoveWindow: the resize sends WM_NCCALCSIZE, whose handler reads the
  // quadrant to decide where the tail's strip goes.
  quadrant_ = QuadrantOf(anchor_, work);
  // Index 1 is the tip; the other two points form the base, set slightly inside the body so that
  // the classic shape joins without a gap. For W 216 and T 20, case 0 puts the base at x 147 and
  // 167 and the tip at (167, 1).
  switch (quadrant_) {
    case 0:
      tail3_[0] = {3 * q, T + 1}, tail3_[1] = {3 * q + T, 1}, tail3_[2] = {3 * q + T, T + 1};
      break;
    case 1:
      tail3_[0] = {q + T, T + 1}, tail3_[1] = {q, 1}, tail3_[2] = {q, T + 1};
      break;
    case 2:
      tail3_[0] = {q + T, H - T - 2}, tail3_[1] = {q, H - 2}, tail3_[2] = {q, H - T - 2};
      break;
    default:
      tail3_[0] = {3 * q, H - T - 2}, tail3_[1] = {3 * q + T, H - 2}, tail3_[2] = {3 * q + T, H - T - 2};
      break;
  }
  // Keeps a narrow balloon's tail off its sides: with W 30, T 20 and a margin of 8, q is 2, and
  // case 1's x values 22, 2, 2 become 22, 8, 8.
  for (POINT& p : tail3_) p.x = std::clamp<LONG>(p.x, margin_, std::max(margin_, W - margin_));

  int x = anchor_.x - tail3_[1].x;
  int y = anchor_.y - tail3_[1].y;
  // When the balloon would cross a side of the work area, the window slides back and the tip moves
  // the opposite way by the same amount, so it stays on the anchor and the tail leans. With the
  // anchor at x 1900, a tip at 167, W 216 and a right edge of 1920, x goes from 1733 to 1704 and
  // the tip to 196.
  if (x < work.left) {
    const int shift = work.left - x;
    x += shift;
    tail3_[1].x -= shift;
  } else if (x + W >= work.right) {
    const int shift = x + W - work.right;
    x -= shift;
    tail3_[1].x += shift;
  }
  if (y + T < work.top) y += work.top - T - y;
  else if (y + H - T >= work.bottom) y += work.bottom - (y + H - T);
  ::MoveWindow(m_hWnd, x, y, W, H, TRUE);

  // Without a stay rectangle from the caller, the window's place at the first layout becomes it,
  // and later layouts keep it.
  if (stay_.right - stay_.left == 0) ::GetWindowRect(m_hWnd, &stay_);

  HRGN shape = nullptr;
  if (BalloonThemedShape() && tooltipTheme_) {
    HDC wdc = ::GetWindowDC(m_hWnd);
    // When the theme gives no shape, the balloon is classic throughout: its frame and fill are
    // painted to the classic shape rather than the theme's body and stem over it.
    if (!Themed([&] { shape = ThemedShape(wdc, W, H); })) shape_.reset();
    ::ReleaseDC(m_hWnd, wdc);
  }
  // Reached with null both when the shape is not themed and when the theme failed.
  if (!shape) shape = ClassicShape(W, H);
  // region_ is a separate copy because SetWindowRgn takes ownership of the handle it gets. The
  // copy allows this comparison, which spares an unchanged window a new region and redraw, and
  // supplies the classic frame's outline.
  if (!region_ || !EqualRgn(region_, shape)) {
    // CombineRgn needs an existing region as its destination.
    if (!region_) region_ = CreateRectRgn(0, 0, 0, 0);
    CombineRgn(region_, shape, nullptr, RGN_COPY);
    ::SetWindowRgn(m_hWnd, shape, TRUE);  // the window owns the region now
  } else {
    // Not handed to the window on this path, so it is freed here.
    DeleteObject(shape);
  }
  ::UpdateWindow(m_hWnd);
}

// Repeats the arithmetic of OnNcCalcSize in window coordinates; the two must change together, or
// the frame is painted over the client area or leaves a strip unpainted.
RECT CBalloonHelp::ClientInWindow() const {
  RECT r{0, 0, 0, 0};
  ::GetWindowRect(m_hWnd, &r);
  OffsetRect(&r, -r.left, -r.top);
  InflateRect(&r, -margin_, -margin_);
  if (quadrant_ == 0 || quadrant_ == 1) r.top += tail_;
  else r.bottom -= tail_;
  r.right = std::max(r.right, r.left);
  r.bottom = std::max(r.bottom, r.top);
  return r;
}

LRESULT CBalloonHelp::OnNcCalcSize(UINT, WPARAM wParam, LPARAM lParam) {
  // Both message forms pass the proposed window rectangle and expect the client rectangle in its
  // place. A window of 216 by 86 with its tail on top, margin 8 and tail 20, gets a client area of
  // 200 by 50 at (8, 28).
  RECT* r = wParam ? &reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0] : reinterpret_cast<RECT*>(lParam);
  if (!r) return 0;
  InflateRect(r, -margin_, -margin_);
  if (quadrant_ == 0 || quadrant_ == 1) r->top += tail_;
  else r->bottom -= tail_;
  // A window smaller than its margins, such as the empty one made in Create, gets an empty client
  // area rather than an inverted one.
  r->right = std::max(r->right, r->left);
  r->bottom = std::max(r->bottom, r->top);
  return 0;
}

// Null pointers are skipped, and nothing is written when the answer is false.
bool CBalloonHelp::ThemedShapeOf(RECT* stem, RECT* body, int* stemState) const noexcept {
  if (!shape_) return false;
  if (stem) *stem = shape_->stem;
  if (body) *body = shape_->body;
  if (stemState) *stemState = kStemState[shape_->quadrant];
  return true;
}

// The theme is asked again besides shape_, since it may have been switched off after the last
// layout.
bool CBalloonHelp::ThemedLook() const { return BalloonThemedShape() && shape_ && tooltipTheme_; }

void CBalloonHelp::PaintNonClient(HDC dc, const RECT& windowRect) {
  // The themed body is drawn across the client area too, which is why PaintClient fills no
  // background in this look.
  if (ThemedLook()) {
    const bool done = Themed([&] {
      HTHEME theme = tooltipTheme_->Open();
      const std::wstring error = L"Error calling UxThemeDLL::DrawThemeBackground()";
      ORVLinkingUtils::CheckThemeCall(
          ORVLinkingUtils::UxThemeDLL::DrawThemeBackground(theme, dc, TTP_BALLOON, 1, &shape_->body), error);
      ORVLinkingUtils::CheckThemeCall(ORVLinkingUtils::UxThemeDLL::DrawThemeBackground(
                                          theme, dc, TTP_BALLOONSTEM, kStemState[shape_->quadrant], &shape_->stem),
                                      error);
    });
    if (done) return;
  }
  const RECT client = ClientInWindow();
  const int saved = SaveDC(dc);
  // The classic fill leaves the client area out, since PaintClient fills that itself.
  ExcludeClipRect(dc, client.left, client.top, client.right, client.bottom);
  HBRUSH back = CreateSolidBrush(Background());
  FillRect(dc, &windowRect, back);
  DeleteObject(back);
  if (region_) {
    HBRUSH frame = CreateSolidBrush(Frame());
    FrameRgn(dc, region_, frame, 1, 1);
    DeleteObject(frame);
  }
  RestoreDC(dc, saved);
}

void CBalloonHelp::PaintClient(HDC dc) {
  RECT client;
  ::GetClientRect(m_hWnd, &client);
  if (!ThemedLook()) {
    HBRUSH back = CreateSolidBrush(Background());
    FillRect(dc, &client, back);
    DeleteObject(back);
  }
  SetTextColor(dc, GetSysColor(COLOR_INFOTEXT));
  const SIZE header = Header(dc, true, POINT{0, 0});
  // The text starts one margin under the header, matching the middle margin in PositionWindow's
  // height.
  Text(dc, true, header.cy + margin_);
}

LRESULT CBalloonHelp::OnNcPaint(UINT, WPARAM, LPARAM) {
  HDC dc = ::GetWindowDC(m_hWnd);
  RECT r;
  ::GetWindowRect(m_hWnd, &r);
  // A window DC has its origin at the window's corner, so the screen rectangle is moved to (0, 0).
  OffsetRect(&r, -r.left, -r.top);
  PaintNonClient(dc, r);
  ::ReleaseDC(m_hWnd, dc);
  return 0;
}

LRESULT CBalloonHelp::OnPaint(UINT, WPARAM, LPARAM) {
  PAINTSTRUCT ps;
  HDC dc = ::BeginPaint(m_hWnd, &ps);
  if (dc) {
    // Painted directly, because the background is already on screen from the non-client pass;
    // copying a bitmap over it would wipe it out.
    if (ThemedLook()) {
      PaintClient(dc);
    } else {
      // Off screen, then copied back.
      RECT client;
      ::GetClientRect(m_hWnd, &client);
      HDC memory = CreateCompatibleDC(dc);
      // At least 1 by 1, so that an empty client area still gets a usable bitmap.
      HBITMAP bitmap = CreateCompatibleBitmap(dc, std::max<LONG>(client.right, 1), std::max<LONG>(client.bottom, 1));
      HGDIOBJ old = SelectObject(memory, bitmap);
      PaintClient(memory);
      BitBlt(dc, 0, 0, client.right, client.bottom, memory, 0, 0, SRCCOPY);
      SelectObject(memory, old);
      DeleteObject(bitmap);
      DeleteDC(memory);
    }
  }
  ::EndPaint(m_hWnd, &ps);
  return 0;
}

LRESULT CBalloonHelp::OnPrint(UINT, WPARAM wParam, LPARAM lParam) {
  HDC dc = reinterpret_cast<HDC>(wParam);
  POINT old{0, 0};
  GetViewportOrgEx(dc, &old);
  if (lParam & kPrintNonClient) {
    RECT r;
    ::GetWindowRect(m_hWnd, &r);
    OffsetRect(&r, -r.left, -r.top);
    PaintNonClient(dc, r);
    const RECT client = ClientInWindow();
    // The non-client part is drawn from the window's corner; the origin then moves to the client
    // area's corner for the parts below. Without the non-client flag, the DC is taken to start at
    // the client area already.
    OffsetViewportOrgEx(dc, client.left, client.top, nullptr);
  }
  if (lParam & kPrintClient) {
    PaintClient(dc);
  } else if (lParam & kPrintEraseBackground) {
    RECT client;
    ::GetClientRect(m_hWnd, &client);
    HBRUSH back = CreateSolidBrush(Background());
    FillRect(dc, &client, back);
    DeleteObject(back);
  }
  SetViewportOrgEx(dc, old.x, old.y, nullptr);
  return 0;
}

LRESULT CBalloonHelp::OnMouseMove(UINT, WPARAM, LPARAM) {
  // Both options are needed. The capture taken in Create brings in moves from outside the window,
  // and the cursor is read in screen coordinates because stay_ is kept in them. An empty stay
  // rectangle closes the balloon at the first move.
  if ((options_ & kBalloonCloseOnMouseLeave) && (options_ & kBalloonStayInRect)) {
    POINT cursor{0, 0};
    GetCursorPos(&cursor);
    if (IsRectEmpty(&stay_) || !PtInRect(&stay_, cursor)) Hide();
  }
  return 0;
}

LRESULT CBalloonHelp::OnActivateApp(UINT, WPARAM wParam, LPARAM) {
  // A zero wParam means the application is losing activation.
  if (!wParam && (options_ & kBalloonCloseOnDeactivate)) Hide();
  return 0;
}

LRESULT CBalloonHelp::OnThemeChange(UINT, WPARAM, LPARAM) {
  // A failure while closing or reopening must not leave the window procedure.
  try {
    // Closed in a try block of its own, so that a failure here does not stop the reopening below.
    // Closing drops the cached handle, which belongs to the previous theme.
    if (tooltipTheme_) tooltipTheme_->Close();
  } catch (const XORV&) {
  }
  try {
    if (BalloonThemedShape()) {
      if (tooltipTheme_) tooltipTheme_->Open();
      if (textTheme_) {
        textTheme_->Close();
        textTheme_->Open();
      }
    } else if (textTheme_) {
      textTheme_->Close();
    }
  } catch (const XORV&) {
  }
  return 0;
}

LRESULT CBalloonHelp::OnDestroy(UINT, WPARAM, LPARAM) {
  if (::GetCapture() == m_hWnd) ::ReleaseCapture();
  // Marks the message as unhandled so that the default processing of WM_DESTROY still takes place.
  SetMsgHandled(FALSE);
  return 0;
}

// WM_CLOSE is posted rather than sent, so the calling handler finishes before the window, and
// possibly this object, is destroyed.
void CBalloonHelp::Hide() {
  if (!m_hWnd) return;
  ::ShowWindow(m_hWnd, SW_HIDE);  // at once: no fade-out (option 0x4000)
  ::PostMessageW(m_hWnd, WM_CLOSE, 0, 0);
}

void CBalloonHelp::OnFinalMessage(HWND) {
  // With this option the object must have been made with new, and nothing may use it after this
  // call.
  if (options_ & kBalloonDeleteThisOnClose) delete this;
}

}  // namespace WTL
