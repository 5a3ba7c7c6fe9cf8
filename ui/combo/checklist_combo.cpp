/*
 * Draws combo and list boxes whose rows carry check boxes, titles or separators. The check marks
 * live in bit 0 of the combo's item data, and the text of the closed field is a summary rebuilt
 * from them whenever it is asked for or drawn. BitsetComboBox ties the rows to a bit set in both
 * directions: SetBits checks the rows, and typed text is parsed back into bits after a pause, on
 * opening the list or on losing the focus. SectionedOwnerDrawList shares the font, row height and
 * text helpers but has no check boxes.
 */
#include "ui/combo/checklist_combo.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "foundation/locale/localeinfo.h"
#include "foundation/resstring.h"
#include "ui/fonts.h"
#include "ui/theme.h"
#include "ui/xptest.h"

namespace ORVControls {

namespace {

constexpr UINT kCheckedFrame = 0xD400;    // DFCS_BUTTONCHECK | DFCS_CHECKED | 0xD000
constexpr UINT kUncheckedFrame = 0xD000;
constexpr int kCheckedState = 5;          // CBS_CHECKEDNORMAL of the theme's check box
constexpr int kUncheckedState = 1;
// DT_VCENTER takes effect only together with DT_SINGLELINE.
constexpr UINT kItemFormat = DT_END_ELLIPSIS | DT_SINGLELINE | DT_VCENTER;
constexpr COLORREF kSeparatorGrey = RGB(192, 192, 192);
constexpr UINT kAllWordString = 22033;

const wchar_t kOneBlank[] = L" ";
const wchar_t kTwoBlanks[] = L"  ";

// The host's all-channels word, loaded once and kept.
const ORV::String& AllWord() {
  static const ORV::String word = ORV::LoadResString(nullptr, kAllWordString, false);
  return word;
}

bool Contains(const std::vector<int32_t>& ids, int index) {
  return std::find(ids.begin(), ids.end(), index) != ids.end();
}

// The toolkit's dialog font at the language's default size.
void ItemFont(std::optional<owl::TFont>& font, HDC dc, bool titled) { MakeStyledDialogFont(font, dc, 0, titled, titled); }

// Draws the line at half the row's height, two pixels in from each side; a row from 0 to 20 gets
// it at y 10. The pen is taken out of the DC before it is deleted, because a selected pen must not
// be deleted.
void DrawSeparator(HDC dc, const RECT& r) {
  HPEN pen = ::CreatePen(PS_SOLID, 1, kSeparatorGrey);
  HGDIOBJ old = ::SelectObject(dc, pen);
  const int y = (r.top + r.bottom) / 2;
  ::MoveToEx(dc, r.left + 2, y, nullptr);
  ::LineTo(dc, r.right - 2, y);
  ::SelectObject(dc, old);
  ::DeleteObject(pen);
}

// Fills `r` with the background colour and draws the text in the text colour.
void DrawItemText(HDC dc, const RECT& r, const std::wstring& text, COLORREF back, COLORREF fore) {
  // The fill comes from ETO_OPAQUE with a text length of 0, which paints the rectangle in the
  // background colour and draws no characters. Both old colours are put back at the end, since the
  // DC belongs to the caller.
  const COLORREF oldBack = ::SetBkColor(dc, back);
  const COLORREF oldFore = ::SetTextColor(dc, fore);
  ::ExtTextOutW(dc, r.left, r.top, ETO_OPAQUE, &r, L"", 0, nullptr);
  RECT t = r;
  ::DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &t, kItemFormat);
  ::SetTextColor(dc, oldFore);
  ::SetBkColor(dc, oldBack);
}

// Reads through the list-box interface, so it serves the combo as well as the list. The buffer has
// one extra character for the terminator, and the string is then cut to the length really copied.
// An error or an empty item gives an empty string.
std::wstring ItemString(const owl::TListBox& list, int index) {
  const int n = list.GetStringLen(index);
  if (n <= 0) return std::wstring();
  std::wstring s(static_cast<size_t>(n) + 1, L'\0');
  const int got = list.GetString(s.data(), index);
  s.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return s;
}

}  // namespace

// Takes the font's line height times 1.25, rounded to the nearest pixel: 18 gives 22.5 + 0.5 = 23,
// and 16 gives 20.5, cut to 20. The old font goes back into the DC before the temporary one is
// destroyed at the end of the function.
int ToolkitListItemHeight(HDC dc) {
  std::optional<owl::TFont> font;
  ItemFont(font, dc, false);
  HGDIOBJ old = ::SelectObject(dc, font->GetHandle());
  TEXTMETRICW tm{};
  ::GetTextMetricsW(dc, &tm);
  ::SelectObject(dc, old);
  return static_cast<int>(std::trunc((tm.tmHeight + tm.tmExternalLeading) * 1.25 + 0.5));
}

// ---- CheckListComboBox ---------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(CheckListComboBox, owl::TComboBox)
  EV_MESSAGE(WM_GETTEXT, EvGetText),
  EV_MESSAGE(WM_GETTEXTLENGTH, EvGetTextLength),
  EV_MESSAGE(WM_DRAWITEM, EvDrawItem),
  EV_MESSAGE(WM_MEASUREITEM, EvMeasureItem),
  EV_WM_SYSCOLORCHANGE,
  EV_MESSAGE(WM_THEMECHANGED, EvThemeChanged),
END_RESPONSE_TABLE;

// CBS_HASSTRINGS makes the combo keep the item strings itself, which ItemString relies on, and
// leaves the item data free for the check marks.
CheckListComboBox::CheckListComboBox(owl::TWindow* parent, int id, int x, int y, int w, int h, owl::TModule* module)
    : owl::TComboBox(parent, id, x, y, w, h, CBS_DROPDOWN | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS | WS_VSCROLL, 0,
                     module) {}

// No style is passed here, so the dialog template has to ask for owner drawing and stored strings
// itself.
CheckListComboBox::CheckListComboBox(owl::TWindow* parent, int resourceId, owl::TModule* module)
    : owl::TComboBox(parent, resourceId, 0, module) {}

CheckListComboBox::~CheckListComboBox() {
  if (theme_) ORVLinkingUtils::CloseThemeOrIgnore(theme_);
}

void CheckListComboBox::SetupWindow() {
  // The base call comes first because OpenTheme needs the window handle.
  owl::TComboBox::SetupWindow();
  OpenTheme();
}

void CheckListComboBox::CleanupWindow() {
  if (theme_) ORVLinkingUtils::CloseThemeOrIgnore(theme_);
  owl::TComboBox::CleanupWindow();
}

// A handle that is already open is closed first, so a repeated call does not leak it. Where the XP
// test fails no theme is opened, and EvDrawItem uses the classic frame.
void CheckListComboBox::OpenTheme() {
  if (theme_) ORVLinkingUtils::CloseThemeOrIgnore(theme_);
  if (PassesXpTest()) theme_ = ORVLinkingUtils::OpenThemeOrNull(GetHandle(), L"Button");
}

// ItemString sees this combo as a TListBox, so the text and length it reads have to come from the
// combo's versions of these calls.
int CheckListComboBox::GetStringLen(int index) const { return owl::TComboBox::GetStringLen(index); }
int CheckListComboBox::GetString(LPWSTR str, int index) const { return owl::TComboBox::GetString(str, index); }
int CheckListComboBox::GetCount() const { return owl::TComboBox::GetCount(); }

bool CheckListComboBox::IsSpecial(int index) const { return Contains(specialIds_, index); }

bool CheckListComboBox::IsChecked(int index) const {
  if (index < 0 || index >= GetCount()) return false;
  const LPARAM data = GetItemData(index);
  // CB_ERR is -1 and has bit 0 set, so without the first test a failed read would count as
  // checked.
  return data != CB_ERR && (data & 1) != 0;
}

// Replaces the whole item data with 1 or 0, so nothing else can be stored there. Callers that
// change many items pass redraw as false and refresh once at the end, as SetBits does.
void CheckListComboBox::SetChecked(int index, bool checked, bool redraw) {
  if (index < 0 || index >= GetCount()) return;
  SetItemData(index, checked ? 1 : 0);
  if (redraw) {
    UpdateSummary();
    Invalidate(true);
  }
}

// Joins the texts of the checked rows in list order, with a comma and a blank between them.
// Separators and command rows are left out even if their item data is odd.
void CheckListComboBox::UpdateSummary() {
  std::wstring s;
  const int n = GetCount();
  for (int i = 0; i < n; ++i) {
    if (IsSpecial(i) || IsCommandItem(i) || !IsChecked(i)) continue;
    if (!s.empty()) s += L", ";
    s += ItemString(*this, i);
  }
  summary_ = ORV::String(s.c_str());
}

// GetComboBoxInfo fails unless cbSize is filled in first. Null means that there is no separate
// edit window, and callers then have to use the combo itself.
HWND CheckListComboBox::EditField() const {
  COMBOBOXINFO info{};
  info.cbSize = sizeof(info);
  if (!::GetComboBoxInfo(GetHandle(), &info)) return nullptr;
  return info.hwndItem != GetHandle() ? info.hwndItem : nullptr;
}

// Windows asks for the combo's text here and gets the summary, rebuilt first so that it matches
// the current checks. The maximum includes the terminator: with room for 4, "1-3,7" is cut to
// "1-3" and the answer is 3.
owl::TResult CheckListComboBox::EvGetText(owl::TParam1 maximum, owl::TParam2 buffer) {
  UpdateSummary();
  auto* out = reinterpret_cast<LPWSTR>(buffer);
  if (!out || maximum == 0) return 0;
  ::lstrcpynW(out, summary_.c_str(), static_cast<int>(maximum));
  // The number of characters copied (the text may have been cut to the buffer).
  return static_cast<owl::TResult>(std::wcslen(out));
}

// The length is taken from a fresh summary too, so a caller that sizes its buffer by it and then
// asks for the text gets matching answers.
owl::TResult CheckListComboBox::EvGetTextLength(owl::TParam1, owl::TParam2) {
  UpdateSummary();
  return static_cast<owl::TResult>(summary_.Length());
}

owl::TResult CheckListComboBox::EvMeasureItem(owl::TParam1, owl::TParam2 item) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(item);
  if (!mis) return FALSE;
  HDC dc = ::GetDC(GetHandle());
  const int h = ToolkitListItemHeight(dc);
  ::ReleaseDC(GetHandle(), dc);
  mis->itemHeight = static_cast<UINT>(h);
  // Item -1 stands for the combo's selection field, which has a height of its own. The flag is set
  // before the call, so a measure request arriving during it does not set the height again.
  if (!itemHeightSet_) {
    itemHeightSet_ = true;
    SetItemHeight(-1, h);
  }
  return TRUE;
}

owl::TResult CheckListComboBox::EvDrawItem(owl::TParam1, owl::TParam2 item) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(item);
  if (!dis) return FALSE;
  HDC dc = dis->hDC;
  const int index = static_cast<int>(dis->itemID);
  // An item id of -1 means no item, as when nothing is selected. That case and the closed field
  // both show the summary instead of a row's text.
  const bool field = index < 0 || (dis->itemState & ODS_COMBOBOXEDIT);
  const bool special = !field && IsSpecial(index);
  // Declared outside the branches so that the font outlives all the drawing; the old font is
  // selected back before this one is destroyed.
  std::optional<owl::TFont> font;
  ItemFont(font, dc, special);
  HGDIOBJ oldFont = ::SelectObject(dc, font->GetHandle());
  RECT r = dis->rcItem;
  if (special) {
    HBRUSH back = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
    ::FillRect(dc, &r, back);
    ::DeleteObject(back);
    DrawSeparator(dc, r);
  } else {
    UpdateSummary();
    std::wstring text;
    bool box = false;
    if (field) {
      text = summary_.c_str();
    } else {
      text = ItemString(*this, index);
      // Command rows get their text but no check box, matching UpdateSummary, which never counts
      // them.
      box = !IsCommandItem(index);
    }
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    const COLORREF back = ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW);
    const COLORREF fore = ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT);
    RECT textRect = r;
    if (box) {
      TEXTMETRICW tm{};
      ::GetTextMetricsW(dc, &tm);
      // The box cell is as wide as the text line plus 6 pixels, so it grows with the font: a
      // height of 16 with no external leading gives 22. The text then starts at that same x.
      const int h = tm.tmHeight + tm.tmExternalLeading + 6;
      RECT cell{0, r.top + 1, h, r.bottom - 1};
      // The area behind the box keeps the window colour even in a selected row; the highlight
      // covers just the text part.
      HBRUSH window = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
      RECT boxArea{r.left, r.top, std::min<LONG>(r.right, h), r.bottom};
      ::FillRect(dc, &boxArea, window);
      ::DeleteObject(window);
      const bool checked = IsChecked(index);
      bool drawn = false;
      if (theme_) {
        // A theme call that throws is treated like one that fails: drawn stays false, and
        // DrawFrameControl paints a classic check box.
        try {
          drawn = SUCCEEDED(ORVLinkingUtils::UxThemeDLL::DrawThemeBackground(
              theme_, dc, BP_CHECKBOX, checked ? kCheckedState : kUncheckedState, &cell));
        } catch (const owl::TXOwl&) {
          drawn = false;
        }
      }
      if (!drawn) ::DrawFrameControl(dc, &cell, DFC_BUTTON, checked ? kCheckedFrame : kUncheckedFrame);
      textRect.left = h;
    }
    DrawItemText(dc, textRect, kOneBlank + text, back, fore);
    if (selected && (dis->itemState & ODS_FOCUS)) ::DrawFocusRect(dc, &textRect);
  }
  ::SelectObject(dc, oldFont);
  return TRUE;
}

void CheckListComboBox::EvSysColorChange() { owl::TComboBox::EvSysColorChange(); }

// The open theme handle belongs to the previous visual style, so it is closed and a new one is
// requested. The base colour-change handler then runs as it does for a system colour change.
owl::TResult CheckListComboBox::EvThemeChanged(owl::TParam1, owl::TParam2) {
  if (theme_) ORVLinkingUtils::CloseThemeOrIgnore(theme_);
  if (PassesXpTest()) theme_ = ORVLinkingUtils::OpenThemeOrNull(GetHandle(), L"Button");
  owl::TComboBox::EvSysColorChange();
  return 0;
}

// ---- BitsetComboBox ------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(BitsetComboBox, CheckListComboBox)
  EV_NOTIFY_AT_CHILD(CBN_EDITCHANGE, CbnEditChange),
  EV_NOTIFY_AT_CHILD(CBN_DROPDOWN, CbnDropDown),
  EV_NOTIFY_AT_CHILD(CBN_KILLFOCUS, CbnKillFocus),
  EV_WM_TIMER,
END_RESPONSE_TABLE;

BitsetComboBox::BitsetComboBox(owl::TWindow* parent, int id, int x, int y, int w, int h, owl::TModule* module)
    : CheckListComboBox(parent, id, x, y, w, h, module) {}

BitsetComboBox::BitsetComboBox(owl::TWindow* parent, int resourceId, owl::TModule* module)
    : CheckListComboBox(parent, resourceId, module) {}

BitsetComboBox::~BitsetComboBox() = default;

void BitsetComboBox::SetBits(const ORV::Bitset& set) {
  bits_ = set;
  UpdateSummary();
  const int n = GetCount();
  // Row firstBitItem_ + k stands for bit k; earlier rows are left alone. Passing false avoids
  // rebuilding the summary and repainting for each row.
  for (int i = firstBitItem_; i < n; ++i) SetChecked(i, bits_.Test(i - firstBitItem_), false);
  UpdateSummary();
}

void BitsetComboBox::UpdateSummary() {
  // Without a window there are no rows to read, so the summary is left as it was.
  if (!GetHandle()) return;
  const int n = GetCount();
  // A full set that every bit item shows reads as the all-keyword.
  if (bits_.Fill() && n > firstBitItem_) {
    bool all = true;
    for (int i = firstBitItem_; i < n && all; ++i) all = IsChecked(i);
    if (all) {
      summary_ = AllWord();
      return;
    }
  }
  // Runs of checked rows are written as ranges of numbers counted from 1. With firstBitItem_ 2 and
  // rows 2, 3, 4 and 8 checked, the first run goes from 2 to 4 and gives "1-3"; row 8 then adds
  // the locale's list separator and "7".
  const WCHAR* separator = LocaleInfo::Instance().listSeparator;
  std::wstring s;
  int i = firstBitItem_;
  while (i < n) {
    if (!IsChecked(i)) {
      ++i;
      continue;
    }
    int j = i;
    while (j + 1 < n && IsChecked(j + 1)) ++j;
    if (!s.empty()) s += separator;
    s += std::to_wstring(i - firstBitItem_ + 1);
    // A run of one row is written as a single number, a run of two already as a range such as
    // "1-2".
    if (j > i) s += L"-" + std::to_wstring(j - firstBitItem_ + 1);
    i = j + 1;
  }
  summary_ = ORV::String(s.c_str());
}

void BitsetComboBox::ApplyText() {
  WCHAR text[kMaxEditChars + 1] = {};
  // The typed text is read from the edit window. Asking the combo itself would reach EvGetText,
  // which answers with the summary of the old checks rather than what was typed.
  HWND edit = EditField();
  ::GetWindowTextW(edit ? edit : GetHandle(), text, kMaxEditChars + 1);
  text[kMaxEditChars] = L'\0';
  // The all-word is passed in so that text written by UpdateSummary for a full set can be parsed
  // back.
  SetBits(ORV::Bitset::Parse(text, AllWord()));
  edited_ = false;
  Invalidate(true);
  // The parent is told last and synchronously, so its handler already finds the new bits, checks
  // and summary in place.
  if (HWND parent = ::GetParent(GetHandle()))
    ::SendMessageW(parent, WM_COMMAND, MAKEWPARAM(static_cast<WORD>(::GetDlgCtrlID(GetHandle())), kAppliedNotification),
                   reinterpret_cast<LPARAM>(GetHandle()));
}

// Each edit restarts the timer, so the text is parsed once typing has paused for kEditDelayMs and
// not on each half-written number.
void BitsetComboBox::CbnEditChange() {
  ::KillTimer(GetHandle(), kEditTimer);
  pendingTimer_ = static_cast<int32_t>(::SetTimer(GetHandle(), kEditTimer, kEditDelayMs, nullptr));
  edited_ = true;
}

// Applies a waiting edit at once instead of leaving it to the timer; -1 means that nothing waits.
// The mark is cleared before ApplyText because that sends a message to the parent. If the parent's
// handler moves the focus, CbnKillFocus comes back here and finds nothing left to do.
void BitsetComboBox::ApplyPending() {
  if (pendingTimer_ == -1) return;
  const int32_t was = pendingTimer_;
  pendingTimer_ = -1;
  if (was == kEditTimer) {
    ::KillTimer(GetHandle(), kEditTimer);
    ApplyText();
  }
}

// The typed text is applied as the list opens, so its check boxes agree with the text.
void BitsetComboBox::CbnDropDown() { ApplyPending(); }
void BitsetComboBox::CbnKillFocus() { ApplyPending(); }

// A window timer keeps firing until it is killed, so it is stopped before ApplyText; one pause in
// typing then leads to one update of the bits and one notification.
void BitsetComboBox::EvTimer(owl::uint timerId) {
  pendingTimer_ = -1;
  if (timerId != kEditTimer) return;
  ::KillTimer(GetHandle(), kEditTimer);
  ApplyText();
}

// ---- SectionedOwnerDrawList ----------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(SectionedOwnerDrawList, owl::TListBox)
  EV_MESSAGE(WM_DRAWITEM, EvDrawItem),
  EV_MESSAGE(WM_MEASUREITEM, EvMeasureItem),
END_RESPONSE_TABLE;

SectionedOwnerDrawList::SectionedOwnerDrawList(owl::TWindow* parent, int id, int x, int y, int w, int h,
                                               owl::TModule* module)
    : owl::TListBox(parent, id, x, y, w, h, module) {
  // The items keep the order they were added in: titles and separators are known by index.
  Attr.Style = (Attr.Style & ~static_cast<DWORD>(LBS_SORT)) | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS;
}

// The style is left as the template gives it. Unsorted order, owner drawing and stored strings,
// which the other constructor sets, have to be chosen there.
SectionedOwnerDrawList::SectionedOwnerDrawList(owl::TWindow* parent, int resourceId, owl::TModule* module)
    : owl::TListBox(parent, resourceId, module) {}

SectionedOwnerDrawList::~SectionedOwnerDrawList() = default;

bool SectionedOwnerDrawList::IsTitle(int index) const { return Contains(titleIds_, index); }

owl::TResult SectionedOwnerDrawList::EvMeasureItem(owl::TParam1, owl::TParam2 item) {
  auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(item);
  if (!mis) return FALSE;
  // No DC comes with a measure request, so one is borrowed from the window for the font metrics
  // and released again.
  HDC dc = ::GetDC(GetHandle());
  mis->itemHeight = static_cast<UINT>(ToolkitListItemHeight(dc));
  ::ReleaseDC(GetHandle(), dc);
  itemHeightSet_ = true;
  return TRUE;
}

owl::TResult SectionedOwnerDrawList::EvDrawItem(owl::TParam1, owl::TParam2 item) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(item);
  // An empty list can ask for item -1 to be drawn, for instance to show the focus. There is no row
  // to read then, so the message is reported as not handled.
  if (!dis || static_cast<int>(dis->itemID) < 0) return FALSE;
  HDC dc = dis->hDC;
  const int index = static_cast<int>(dis->itemID);
  const bool title = IsTitle(index);
  std::optional<owl::TFont> font;
  ItemFont(font, dc, title);
  HGDIOBJ oldFont = ::SelectObject(dc, font->GetHandle());
  const std::wstring text = ItemString(*this, index);
  RECT r = dis->rcItem;
  // A title with no text serves as a separator line between sections.
  if (title && text.empty()) {
    HBRUSH back = ::CreateSolidBrush(::GetSysColor(COLOR_WINDOW));
    ::FillRect(dc, &r, back);
    ::DeleteObject(back);
    DrawSeparator(dc, r);
  } else if (title) {
    // Titles ignore the selected state and keep the window colours, so they do not look like a
    // choice.
    DrawItemText(dc, r, kOneBlank + text, ::GetSysColor(COLOR_WINDOW), ::GetSysColor(COLOR_WINDOWTEXT));
  } else {
    const bool selected = (dis->itemState & ODS_SELECTED) != 0;
    // Two leading blanks, against one for titles, indent the rows beneath their section's title.
    DrawItemText(dc, r, kTwoBlanks + text, ::GetSysColor(selected ? COLOR_HIGHLIGHT : COLOR_WINDOW),
                 ::GetSysColor(selected ? COLOR_HIGHLIGHTTEXT : COLOR_WINDOWTEXT));
    if (selected && (dis->itemState & ODS_FOCUS)) ::DrawFocusRect(dc, &r);
  }
  ::SelectObject(dc, oldFont);
  return TRUE;
}

}  // namespace ORVControls
