// TUpDown and TTooltip.
#include "owl/tooltip.h"
#include "owl/updown.h"

namespace owl {

// The stored Lower, Upper and Pos reach the control only in SetupWindow, because no window exists
// while the constructor runs. UDS_SETBUDDYINT makes the control write its position into the
// buddy's text.
TUpDown::TUpDown(TWindow* parent, int id, int x, int y, int w, int h, TWindow* buddy, int lower, int upper,
                 int startPos, TModule* module)
    : Buddy(buddy), Lower(lower), Upper(upper), Pos(startPos) {
  InitControl(parent, id, nullptr, x, y, w, h, module);
  Attr.Style = (Attr.Style & ~WS_TABSTOP) | UDS_ALIGNRIGHT | UDS_SETBUDDYINT;
}

TUpDown::TUpDown(TWindow* parent, int resourceId, TWindow* buddy, TModule* module) : Buddy(buddy) {
  InitResource(parent, resourceId, module);
}

TUpDown::~TUpDown() = default;
LPCWSTR TUpDown::GetWindowClassName() { return UPDOWN_CLASSW; }

void TUpDown::SetupWindow() {
  TControl::SetupWindow();
  // The buddy is attached only if its own window already exists, and before the position is sent,
  // so that the position can show in it.
  if (Buddy && Buddy->GetHandle()) SetBuddy(Buddy->GetHandle());
  // The range must precede the position, because the control clamps a position to its current
  // range. With the default range of 0 to 100, a Pos of 250 sent first would end as 100.
  SetRange(Lower, Upper);
  SetPos(Pos);
}

int TUpDown::GetPos() const { return static_cast<int>(SendMessage(UDM_GETPOS32)); }
int TUpDown::SetPos(int pos) {
  Pos = pos;
  // The message returns the previous position, not the new one. Pos keeps the requested value even
  // if the control clamps it.
  return static_cast<int>(SendMessage(UDM_SETPOS32, 0, pos));
}
void TUpDown::GetRange(int& lower, int& upper) const {
  SendMessage(UDM_GETRANGE32, reinterpret_cast<TParam1>(&lower), reinterpret_cast<TParam2>(&upper));
}
void TUpDown::SetRange(int lower, int upper) {
  Lower = lower;
  Upper = upper;
  SendMessage(UDM_SETRANGE32, static_cast<TParam1>(lower), upper);
}

TToolInfo::TToolInfo() : TTTOOLINFOW{} { cbSize = sizeof(TTTOOLINFOW); }

TToolInfo::TToolInfo(HWND window, const TRect& rect, uint toolId, LPCWSTR text, HINSTANCE inst) : TTTOOLINFOW{} {
  cbSize = sizeof(TTTOOLINFOW);
  hwnd = window;
  uId = toolId;
  this->rect = rect;
  hinst = inst;
  uFlags = TTF_SUBCLASS;
  SetText(text);
}

TToolInfo::TToolInfo(HWND window, HWND toolHwnd, LPCWSTR text, HINSTANCE inst) : TTTOOLINFOW{} {
  cbSize = sizeof(TTTOOLINFOW);
  hwnd = window;
  // With TTF_IDISHWND the tool is the whole child window, so its handle serves as the id and no
  // rectangle is needed.
  uId = reinterpret_cast<UINT_PTR>(toolHwnd);
  hinst = inst;
  uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  SetText(text);
}

TToolInfo::TToolInfo(const TToolInfo& other) : TTTOOLINFOW(other), Text(other.Text) {
  // A copied lpszText still points into the other object's Text, so it is moved to this object's
  // buffer. Callback and resource-id values are not pointers into Text and stay as copied.
  if (other.lpszText == other.Text.c_str()) lpszText = const_cast<LPWSTR>(Text.c_str());
}

TToolInfo& TToolInfo::operator=(const TToolInfo& other) {
  if (this == &other) return *this;
  static_cast<TTTOOLINFOW&>(*this) = other;
  Text = other.Text;
  if (other.lpszText == other.Text.c_str()) lpszText = const_cast<LPWSTR>(Text.c_str());
  return *this;
}

void TToolInfo::SetText(LPCWSTR text) {
  // Null means the same as the callback marker: the control asks for the text when it needs it.
  // The marker must be tested before the string branch, which would read it as an address.
  if (!text || text == LPSTR_TEXTCALLBACKW) {
    lpszText = LPSTR_TEXTCALLBACKW;
    Text.clear();
  } else if (IS_INTRESOURCE(text)) {
    // A resource id is passed on unchanged, and the control loads the string from hinst.
    lpszText = const_cast<LPWSTR>(text);
    Text.clear();
  } else {
    Text = text;
    lpszText = const_cast<LPWSTR>(Text.c_str());
  }
}

TTooltip::TTooltip(TWindow* parent, bool alwaysTip, TModule* module) {
  InitControl(parent, 0, nullptr, 0, 0, 0, 0, module);
  Attr.Style = WS_POPUP | TTS_NOPREFIX | (alwaysTip ? TTS_ALWAYSTIP : 0);
  Attr.ExStyle = WS_EX_TOOLWINDOW | WS_EX_TOPMOST;
}

TTooltip::~TTooltip() = default;
LPCWSTR TTooltip::GetWindowClassName() { return TOOLTIPS_CLASSW; }

TTooltipEnabler::TTooltipEnabler(uint toolId, HWND hWndReceiver, std::wstring& text)
    : TCommandEnabler(toolId, hWndReceiver), Text(text) {
  NonSender = true;  // asking for a tip's text never sends the command
}
TTooltipEnabler::~TTooltipEnabler() = default;

void TTooltipEnabler::SetText(LPCWSTR text) {
  Handled = true;
  Text = text ? text : L"";
}

// A tip has no check mark, so the call only records that a handler answered.
void TTooltipEnabler::SetCheck(int) { Handled = true; }

}  // namespace owl
