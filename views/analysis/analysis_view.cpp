/*
 * Lays out the plot, a scroll bar and a line of text, and turns scrolling, keys and the mouse
 * wheel into the document's current cycle group. Movement has two stages: the group changes at
 * once with each step, and SelectCurrentCycle follows when the scrolling ends or the wheel has
 * rested. Keys are sent to the scroll bar as scroll messages, so they share its handlers, while
 * the wheel goes straight to the document. The view is entered in the document's view table while
 * its window exists, and Refresh brings plot and scroll bar up to date with the document.
 */
#include "views/analysis/analysis_view.h"

#include <algorithm>
#include <string>

#include <owl/uimetric.h>

#include "document/commands/doc_ids.h"
#include "document/doc/doc.h"
#include "foundation/resstring.h"
#include "framework/view/view_strings.h"

namespace Pressora {

namespace {

using E = ZELEvents<AnalysisView>;

// The host's display-settings notification ({3A7D80F0-...} << 16 | 8).
DWORD DisplaySettingsNotification() { return GetHostDocNotificationId(8); }

HMODULE InstanceOf(owl::TModule* module) { return module ? module->GetHandle() : nullptr; }

}  // namespace

// `first` counts cycles from 0 and the text from 1: first 4, used 4, perGroup 5 gives "Cycles 5 -
// 9 (using 4 of 5). " followed by the note. A perGroup of 0 gives an empty string, without the
// note.
ORV::String FormatCycleText(int64_t first, int32_t used, int32_t perGroup, const ORV::String& note) {
  if (perGroup == 0) return ORV::String();
  std::wstring text;
  if (perGroup == 1) {
    text = L"Cycle " + std::to_wstring(first + 1);
  } else {
    text = L"Cycles " + std::to_wstring(first + 1) + L" - " + std::to_wstring(first + perGroup);
  }
  text += L" (using " + std::to_wstring(used) + L" of " + std::to_wstring(perGroup) + L"). ";
  text += note.c_str();
  return ORV::String::StringFromWString(text);
}

// ---- AnalysisScrollBar -----------------------------------------------------------------------

AnalysisScrollBar::AnalysisScrollBar(owl::TWindow* parent)
    : owl::TScrollBar(parent, AnalysisView::kScrollBarId, 0, 0, 0, 0, true) {
  // Keeps the bar out of the Tab order; the view's PreProcessMsg brings it the keys instead.
  Attr.Style &= ~WS_TABSTOP;
}

// Without an AnalysisView as parent the answer is null and the count 0, so the handlers test both
// before they use them.
AnalysisView* AnalysisScrollBar::View(uint64_t* groups) const {
  auto* view = dynamic_cast<AnalysisView*>(GetParentO());
  *groups = view ? view->GroupCount() : 0;
  return view;
}

void AnalysisScrollBar::Choose(AnalysisView* view, uint64_t group) {
  if (Doc* doc = view->GetDoc()) doc->SetCurrentCycle(group, true);
}

void AnalysisScrollBar::SBLineUp() {
  uint64_t n = 0;
  AnalysisView* view = View(&n);
  if (!view || n == 0 || !view->GetDoc()) return;
  const uint64_t c = view->GetDoc()->currentGroup;
  // The index is unsigned, so 0 is kept from wrapping round. The upper bound brings back an index
  // left over from a longer list: with 3 groups and a current group of 7, the step goes to 2, not
  // 6.
  Choose(view, std::min<uint64_t>(c > 0 ? c - 1 : 0, n - 1));
}

void AnalysisScrollBar::SBLineDown() {
  uint64_t n = 0;
  AnalysisView* view = View(&n);
  if (!view || n == 0 || !view->GetDoc()) return;
  Choose(view, std::min<uint64_t>(view->GetDoc()->currentGroup + 1, n - 1));
}

void AnalysisScrollBar::SBPageUp() {
  uint64_t n = 0;
  AnalysisView* view = View(&n);
  if (!view || n == 0 || !view->GetDoc()) return;
  const uint64_t c = view->GetDoc()->currentGroup;
  // A page is two groups: 5 goes to 3, and both 1 and 0 go to 0.
  Choose(view, std::min<uint64_t>(c < 2 ? 0 : c - 2, n - 1));
}

void AnalysisScrollBar::SBPageDown() {
  uint64_t n = 0;
  AnalysisView* view = View(&n);
  if (!view || n == 0 || !view->GetDoc()) return;
  Choose(view, std::min<uint64_t>(view->GetDoc()->currentGroup + 2, n - 1));
}

void AnalysisScrollBar::SBTop() {
  uint64_t n = 0;
  AnalysisView* view = View(&n);
  if (!view || n == 0) return;
  Choose(view, 0);
}

void AnalysisScrollBar::SBBottom() {
  uint64_t n = 0;
  AnalysisView* view = View(&n);
  if (!view || n == 0) return;
  Choose(view, n - 1);
}

// Converts a scroll position to a group, one step being a group's share of the range. With step
// 800 and at least three groups, position 1700 is group 2; `snap` then puts the thumb at 1600,
// otherwise it stays at 1700 under the mouse. The document is called only when the group differs
// from the last one, not for every pixel of a drag.
void AnalysisScrollBar::Thumb(int position, bool snap) {
  uint64_t n = 0;
  AnalysisView* view = View(&n);
  if (!view || n == 0) return;
  const int step = view->ScrollStep();
  if (step <= 0) return;
  const int32_t group = static_cast<int32_t>(std::clamp<int64_t>(position / step, 0, static_cast<int64_t>(n) - 1));
  if (group != LastThumbGroup) {
    Choose(view, static_cast<uint64_t>(group));
    LastThumbGroup = group;
  }
  SetPosition(snap ? step * group : position);
}

void AnalysisScrollBar::SBThumbPosition(int) {
  // The position in the scroll message has just 16 bits, and 100 groups in a view 800 pixels wide
  // already need 80000, so the full value is fetched from the control.
  SCROLLINFO info{sizeof info, SIF_POS, 0, 0, 0, 0, 0};
  GetScrollInfo(&info);
  Thumb(info.nPos, true);
}

void AnalysisScrollBar::SBThumbTrack(int) {
  // Set before the group is chosen: a Refresh that follows from the choice then leaves the scroll
  // bar alone instead of pulling the thumb from under the mouse.
  Tracking = true;
  SCROLLINFO info{sizeof info, SIF_TRACKPOS, 0, 0, 0, 0, 0};
  GetScrollInfo(&info);
  Thumb(info.nTrackPos, false);
}

void AnalysisScrollBar::SBEndScroll() {
  uint64_t n = 0;
  // Tracking is still set during this call, so a Refresh made within it does not move a dragged
  // thumb.
  if (AnalysisView* view = View(&n))
    if (Doc* doc = view->GetDoc()) doc->SelectCurrentCycle();
  Tracking = false;
}

// ---- AnalysisView ----------------------------------------------------------------------------

ZEL_EVENT_TABLE(AnalysisView){
    ZELEventTableHeader(),
    E::Observer<&AnalysisView::OnDisplaySettingsChanged>(&DisplaySettingsNotification),
    ZELEventTableEnd(),
};

DEFINE_RESPONSE_TABLE1(AnalysisView, BPViewBase)
  EV_WM_SIZE,
  EV_WM_ERASEBKGND,
  EV_WM_MOUSEWHEEL,
  EV_WM_TIMER,
  EV_MESSAGE(WM_DPICHANGED_AFTERPARENT, EvDpiChangedAfterParent),
END_RESPONSE_TABLE;

const ORV::String& AnalysisView::Description() {
  // Allocated once and never deleted, so the reference stays good even while the process shuts
  // down.
  static const ORV::String* const text = new ORV::String(L"Pressora Analysis View");
  return *text;
}

AnalysisView::AnalysisView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                           owl::TModule* module, int)
    : BPViewBase(parent, viewClass, docView, site, Description().c_str(), module) {
  Attr.Style |= WS_CLIPCHILDREN;
  Gadgets = new owl::TGadgetWindow(this, owl::TGadgetWindow::Horizontal, nullptr, module);
  Gadgets->SetShrinkWrap(false, false);
  Text = new owl::TTextGadget(0, owl::TGadget::Recessed, owl::TTextGadget::Left, 10, L"");
  Text->SetShrinkWrap(true, false);
  Text->SetWideAsPossible(true);
  Gadgets->Insert(*Text);
  ScrollBar = new AnalysisScrollBar(this);
  Plot = new AnalysisPlot(this, GetDoc(), module);
}

AnalysisView::~AnalysisView() {
  // The children go with the window (ViewBase destroys it); the objects are deleted here.
  Destroy();
  DeleteOwlObject(Plot);
  DeleteOwlObject(ScrollBar);
  DeleteOwlObject(Gadgets);
  Plot = nullptr;
  ScrollBar = nullptr;
  Gadgets = nullptr;
  // The gadget was inserted into the gadget window, which deletes its gadgets itself; only the
  // pointer is cleared here.
  Text = nullptr;
}

LPCWSTR AnalysisView::GetWindowClassName() { return L"ORV::Pressora Analysis View"; }

void AnalysisView::GetCopyCommandText(ORV::String& text) {
  // Loaded on the first call from that view's module and kept for the process; later views get the
  // same text.
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_COPY_ANALYSIS_VIEW, false));
  text = *loaded;
}

void AnalysisView::GetPrintCommandText(ORV::String& text) {
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_PRINT_ANALYSIS_VIEW, false));
  text = *loaded;
}

void AnalysisView::SetupWindow() {
  BPViewBase::SetupWindow();
  // Must be withdrawn before the window goes, which CleanupWindow does.
  if (Doc* doc = GetDoc()) doc->views[Doc::kAnalysisView] = {true, this};
  Refresh();
  if (Gadgets) Gadgets->EnableTooltip(true);
  TakeDpi();
  UpdateScrollRange();
}

void AnalysisView::TakeDpi() {
  // The text line keeps its font's height at any DPI (20 pixels at 96 DPI).
  {
    HDC screen = ::GetDC(nullptr);
    // At 144 DPI the 20 pixels become 30; a screen reporting less than 96 counts as 96, so the
    // line never gets lower than 20.
    TextHeight = ::MulDiv(kTextHeight, std::max(::GetDeviceCaps(screen, LOGPIXELSY), 96), 96);
    ::ReleaseDC(nullptr, screen);
  }
  if (Text) Text->SetSize(owl::TSize(TextHeight, TextHeight));
  ScrollBarHeight = ::GetSystemMetrics(SM_CYHSCROLL);
}

owl::TResult AnalysisView::EvDpiChangedAfterParent(owl::TParam1, owl::TParam2) {
  // The text line takes the gadget font at the new DPI, it and the scroll bar their heights,
  // and they are placed again.
  if (Gadgets) Gadgets->SetFont(new owl::TGadgetWindowFont, true);
  // The heights must be renewed before Layout, which places the children by them.
  TakeDpi();
  if (GetHandle()) {
    const owl::TRect client = GetClientRect();
    if (client.Width() > 0 && client.Height() > 0) Layout(client.Width(), client.Height());
  }
  return 0;
}

void AnalysisView::CleanupWindow() {
  // The entry is cleared only while it still names this view, so that closing it does not remove
  // another view registered since.
  if (Doc* doc = GetDoc(); doc && doc->views[Doc::kAnalysisView].window == this)
    doc->views[Doc::kAnalysisView] = {false, nullptr};
  KillTimer(kCommentTimer);
  BPViewBase::CleanupWindow();
}

// Stacks the children from the bottom up: with a height of 600, a bar of 17 and a text line of 20,
// the text starts at 580, the bar at 563 and the plot takes the 563 above. In a very low view the
// plot's height stops at 0.
void AnalysisView::Layout(int w, int h) {
  const int s = ScrollBarHeight;
  const int t = TextHeight;
  if (ScrollBar && ScrollBar->GetHandle()) ScrollBar->MoveWindow(0, h - s - t, w, s, false);
  if (Gadgets && Gadgets->GetHandle()) Gadgets->MoveWindow(0, h - t, w, t, false);
  if (Plot && Plot->GetHandle()) Plot->MoveWindow(0, 0, w, std::max(h - s - t, 0), true);
  // The scroll bar and the text line moved without repainting: each is drawn again whole, its
  // frame (the text line's border) with its inside, or the frame keeps what lay there before.
  for (owl::TWindow* moved : {static_cast<owl::TWindow*>(ScrollBar), static_cast<owl::TWindow*>(Gadgets)})
    if (moved && moved->GetHandle())
      ::RedrawWindow(moved->GetHandle(), nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void AnalysisView::EvSize(owl::uint type, const owl::TSize& size) {
  BPViewBase::EvSize(type, size);
  // A minimized view reports size 0 and keeps its last layout. The scroll range is renewed because
  // its step is the view's width.
  if (size.cx > 0 && size.cy > 0) {
    Layout(size.cx, size.cy);
    UpdateScrollRange();
  }
}

bool AnalysisView::EvEraseBkgnd(HDC) { return true; }

void AnalysisView::Refresh() {
  if (Plot) {
    // Comes before Rebuild so that a changed number of cycles has its plotters when the pane is
    // drawn again.
    Plot->SetUpPlotters(nullptr, GetDoc() ? GetDoc()->Settings().numToAvg : 1);
    Plot->Rebuild();
  }
  if (!ScrollBar || !ScrollBar->Tracking) UpdateScrollRange();
}

void AnalysisView::DrawTo(HDC dc, HDC reference, const RECT& rect) {
  if (Plot) Plot->DrawTo(dc, reference, rect);
}

uint64_t AnalysisView::GroupCount() const {
  Doc* doc = GetDoc();
  return doc && doc->detector ? doc->detector->groups.size() : 0;
}

int AnalysisView::ScrollStep() const {
  const uint64_t n = GroupCount();
  if (n == 0) return 0;
  // Before the window exists its planned width is used. The answer is 0 without groups, and Thumb
  // checks for that before dividing by it.
  const double w = GetHandle() ? GetClientRect().Width() : Attr.W;
  // (w / n) x n in double precision: in effect the view's width.
  return static_cast<int>(std::clamp((w / static_cast<double>(n)) * static_cast<double>(n), 0.0, 2147483647.0));
}

void AnalysisView::UpdateScrollRange() {
  if (!ScrollBar || !ScrollBar->GetHandle()) return;
  const uint64_t n = GroupCount();
  if (n == 0) {
    ScrollBar->EnableWindow(false);
    return;
  }
  ScrollBar->EnableWindow(true);
  const int step = ScrollStep();
  // The range in int: a view cannot hold more groups than that many pixels of scrolling.
  const int64_t range = std::min<int64_t>(static_cast<int64_t>(n) * step, 2147483647);
  const uint64_t current = GetDoc() ? GetDoc()->currentGroup : 0;
  ScrollBar->SetRange(0, static_cast<int>(range), true);
  // The page equals one group's step, which makes the thumb one group wide. With 5 groups at 800
  // the range is 4000, and Windows stops the thumb at 4000 - 800 + 1 = 3201, just enough for the
  // last group at 3200.
  ScrollBar->SetPageSize(step, true);
  const int64_t position = std::min<int64_t>(static_cast<int64_t>(std::min<uint64_t>(current, n)) * step, range);
  ScrollBar->SetPosition(static_cast<int>(position), true);
  // Kept in step with the document, or a drag back to the last dragged group after a key or wheel
  // step would be taken for no change.
  ScrollBar->LastThumbGroup = static_cast<int32_t>(std::min<uint64_t>(current, 0x7FFFFFFF));
}

void AnalysisView::SetCycleText(int64_t first, int32_t used, int32_t perGroup, const ORV::String& note) {
  if (Text) Text->SetText(FormatCycleText(first, used, perGroup, note).c_str());
}

void AnalysisView::EvMouseWheel(owl::uint, int delta, const owl::TPoint&) {
  // A wheel notch is 120, positive when turned away from the user: 120 gives -1, one group back,
  // and -240 gives two forward.
  if (Doc* doc = GetDoc()) doc->StepCycle(delta / -120);
  // Starting the timer afresh on each wheel message puts the selection off until the wheel has
  // rested for the whole delay.
  KillTimer(kCommentTimer);
  SetTimer(kCommentTimer, kCommentDelayMs);
}

void AnalysisView::EvTimer(owl::uint) {
  // Windows timers repeat, so it is stopped here to fire once.
  KillTimer(kCommentTimer);
  if (Doc* doc = GetDoc()) doc->SelectCurrentCycle();
}

// Holding a key down repeats the step message, and releasing it sends the end of the scroll once,
// so the selection waits for the release. Keys outside the list go on to normal handling.
bool AnalysisView::PreProcessMsg(MSG& msg) {
  if (BPViewBase::PreProcessMsg(msg)) return true;
  if (msg.message != WM_KEYDOWN && msg.message != WM_KEYUP) return false;
  int code = -1;
  switch (msg.wParam) {
    case VK_PRIOR: code = SB_PAGELEFT; break;
    case VK_NEXT: code = SB_PAGERIGHT; break;
    case VK_END: code = SB_RIGHT; break;
    case VK_HOME: code = SB_LEFT; break;
    case VK_RIGHT:
    case VK_DOWN: code = SB_LINERIGHT; break;
    case VK_LEFT:
    case VK_UP: code = SB_LINELEFT; break;
    default: return false;
  }
  // The switch runs for releases too, so that only the release of a navigation key ends a scroll.
  if (msg.message == WM_KEYUP) code = SB_ENDSCROLL;
  if (ScrollBar && ScrollBar->GetHandle())
    ::SendMessageW(ScrollBar->GetHandle(), WM_HSCROLL, static_cast<WPARAM>(code),
                   reinterpret_cast<LPARAM>(ScrollBar->GetHandle()));
  return true;
}

void AnalysisView::OnDisplaySettingsChanged() {
  if (Plot) Plot->ApplyHostSettings();
}

}  // namespace Pressora
