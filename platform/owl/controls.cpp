// TControl and the standard controls' framework classes.
#include <algorithm>
#include <cstring>

#include "owl/button.h"
#include "owl/checkbox.h"
#include "owl/combobox.h"
#include "owl/edit.h"
#include "owl/groupbox.h"
#include "owl/listbox.h"
#include "owl/radiobut.h"
#include "owl/scrollba.h"
#include "owl/static.h"

namespace owl {

// ---- TControl -------------------------------------------------------------------------------------

// Predefined classes paint themselves: WM_PAINT and WM_ERASEBKGND go to the class's procedure
// (a derived class that paints through Paint puts EV_WM_PAINT in its own table).
DEFINE_RESPONSE_TABLE1(TControl, TWindow)
  EV_MESSAGE(WM_PAINT, EvControlPaint),
END_RESPONSE_TABLE;

TResult TControl::EvControlPaint(TParam1, TParam2) { return DefaultProcessing(); }

TControl::TControl() = default;

// The base is built with its default constructor, so the parent, title and module are attached
// through InitControl rather than through the initializer list.
TControl::TControl(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TModule* module) {
  InitControl(parent, id, title, x, y, w, h, module);
}

TControl::TControl(TWindow* parent, int resourceId, TModule* module) { InitResource(parent, resourceId, module); }

// Wraps a window that already exists. Neither InitControl nor InitResource runs, so this
// constructor fills in no creation attributes of its own.
TControl::TControl(HWND hWnd, TModule* module) : TWindow(hWnd, module) {}

TControl::~TControl() = default;

// Shared set-up for controls that are created from code. Constructors must call it before they
// adjust Attr.Style, because it assigns the whole style and would wipe out bits added earlier.
void TControl::InitControl(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TModule* module) {
  Init(parent, title, module);
  Attr.Id = id;
  Attr.X = x;
  Attr.Y = y;
  Attr.W = w;
  Attr.H = h;
  // The low, class-specific style bits are left at zero here, so a derived constructor can OR in
  // its own type or options afterwards.
  Attr.Style = WS_CHILD | WS_VISIBLE | WS_GROUP | WS_TABSTOP;
}

// Shared set-up for controls that come from a dialog resource. It records the id and the flag but
// no position, size or style, which is why later code asks the live window through GetStyle
// instead of reading Attr.Style.
void TControl::InitResource(TWindow* parent, int resourceId, TModule* module) {
  Init(parent, nullptr, module);
  Attr.Id = resourceId;
  SetFlag(wfFromResource);
}

// A size of 0 means the control takes no space in a transfer buffer. Controls that do carry data
// override this and return their byte count.
uint TControl::Transfer(void*, TTransferDirection) { return 0; }

// ---- Buttons ----------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TButton, TControl)
END_RESPONSE_TABLE;

TButton::TButton(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, bool isDefault, TModule* module)
    : IsDefPB(isDefault) {
  InitControl(parent, id, text, x, y, w, h, module);
  // Must follow InitControl, which overwrites the style.
  Attr.Style |= isDefault ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON;
}

TButton::TButton(TWindow* parent, int resourceId, TModule* module) { InitResource(parent, resourceId, module); }
TButton::~TButton() = default;
LPCWSTR TButton::GetWindowClassName() { return L"Button"; }

// A button from a resource is not told whether it is the default one, so the flag is picked up
// from the real window once that exists. The step can set IsDefPB but does not clear it.
void TButton::SetupWindow() {
  TControl::SetupWindow();
  // The button type is a number held in the low bits, not a set of flags, so the masked value is
  // compared whole. BS_AUTOCHECKBOX is 3 and would pass a plain test for the BS_DEFPUSHBUTTON bit,
  // which is 1.
  if ((GetStyle() & BS_TYPEMASK) == BS_DEFPUSHBUTTON) IsDefPB = true;
}

DEFINE_RESPONSE_TABLE1(TCheckBox, TButton)
END_RESPONSE_TABLE;

TCheckBox::TCheckBox(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TGroupBox* group,
                     TModule* module)
    : TButton(parent, id, title, x, y, w, h, false, module), Group(group) {
  // Replaces the push button type chosen by the TButton constructor and leaves the window style
  // bits alone.
  Attr.Style = (Attr.Style & ~BS_TYPEMASK) | BS_AUTOCHECKBOX;
}

TCheckBox::TCheckBox(TWindow* parent, int resourceId, TGroupBox* group, TModule* module)
    : TButton(parent, resourceId, module), Group(group) {}

TCheckBox::~TCheckBox() = default;

void TCheckBox::SetCheck(uint check) { SendMessage(BM_SETCHECK, check); }

// With a three-state style the check runs 0, 1, 2 and back to 0. With two states, a checked box
// becomes unchecked and any other state becomes checked.
void TCheckBox::Toggle() {
  uint style = GetStyle() & BS_TYPEMASK;
  bool three = style == BS_3STATE || style == BS_AUTO3STATE;
  SetCheck(three ? (GetCheck() + 1) % 3 : (GetCheck() == BST_CHECKED ? BST_UNCHECKED : BST_CHECKED));
}

// The click is passed on because the automatic button styles make Windows change the check mark
// itself. Calling Toggle here as well would undo that change.
void TCheckBox::BNClicked() { DefaultProcessing(); }

// The data is one 16-bit check state. A null buffer asks for the size, and the same size is
// returned whatever the direction, so a caller can step through a buffer shared by several
// controls.
uint TCheckBox::Transfer(void* buffer, TTransferDirection direction) {
  if (!buffer) return sizeof(uint16);
  if (direction == tdGetData) {
    uint16 v = static_cast<uint16>(GetCheck());
    // Copying bytes instead of casting the pointer keeps this valid when the field does not sit on
    // an aligned address.
    std::memcpy(buffer, &v, sizeof v);
  } else if (direction == tdSetData) {
    uint16 v;
    std::memcpy(&v, buffer, sizeof v);
    SetCheck(v);
  }
  return sizeof(uint16);
}

TRadioButton::TRadioButton(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TGroupBox* group,
                           TModule* module)
    : TCheckBox(parent, id, title, x, y, w, h, group, module) {
  // The old type has to be cleared first. The TCheckBox constructor left BS_AUTOCHECKBOX (3), and
  // ORing BS_AUTORADIOBUTTON (9) onto it would give 11, which is BS_OWNERDRAW. The tab stop goes
  // too.
  Attr.Style = (Attr.Style & ~(BS_TYPEMASK | WS_TABSTOP)) | BS_AUTORADIOBUTTON;
}

TRadioButton::TRadioButton(TWindow* parent, int resourceId, TGroupBox* group, TModule* module)
    : TCheckBox(parent, resourceId, group, module) {}

TRadioButton::~TRadioButton() = default;

TGroupBox::TGroupBox(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, TModule* module) {
  InitControl(parent, id, text, x, y, w, h, module);
  // A group box is a frame with a caption and takes no input, so it is removed from the tab order.
  Attr.Style = (Attr.Style & ~WS_TABSTOP) | BS_GROUPBOX;
}

TGroupBox::TGroupBox(TWindow* parent, int resourceId, TModule* module) { InitResource(parent, resourceId, module); }
TGroupBox::~TGroupBox() = default;
LPCWSTR TGroupBox::GetWindowClassName() { return L"Button"; }

// ---- TStatic ------------------------------------------------------------------------------------------

TStatic::TStatic() = default;

TStatic::TStatic(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, uint textLimit, TModule* module) {
  InitControl(parent, id, title, x, y, w, h, module);
  Attr.Style = (Attr.Style & ~WS_TABSTOP) | SS_LEFT;
  InitStatic(textLimit);
}

TStatic::TStatic(TWindow* parent, int resourceId, uint textLimit, TModule* module) {
  InitResource(parent, resourceId, module);
  InitStatic(textLimit);
}

TStatic::~TStatic() = default;
// TextLimit counts characters including the terminating zero. A limit of 0 means no limit was
// given, and it also keeps the text out of plain transfers.
void TStatic::InitStatic(uint textLimit) { TextLimit = textLimit; }
LPCWSTR TStatic::GetWindowClassName() { return L"Static"; }

// The field has a fixed width of TextLimit wide characters, however long the text is. With 2-byte
// characters, a limit of 20 takes 40 bytes.
uint TStatic::Transfer(void* buffer, TTransferDirection direction) {
  if (TextLimit == 0) return 0;
  uint size = TextLimit * static_cast<uint>(sizeof(WCHAR));
  if (!buffer) return size;
  auto* text = static_cast<WCHAR*>(buffer);
  if (direction == tdGetData) GetText(text, static_cast<int>(TextLimit));
  else if (direction == tdSetData) {
    // The search for the terminator stops at the end of the field, so a field filled to its last
    // character is still read within bounds. The copy then supplies the terminator that SetText
    // needs.
    std::wstring t(text, std::find(text, text + TextLimit, L'\0'));
    SetText(t.c_str());
  }
  return size;
}

// ---- TEdit ----------------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TEdit, TStatic)
  EV_WM_CHAR,
END_RESPONSE_TABLE;

// The TStatic base is default-constructed, so InitControl and InitStatic are called here. That
// keeps the tab stop, which the full TStatic constructor would remove.
TEdit::TEdit(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, uint textLimit, bool multiline,
             TModule* module) {
  InitControl(parent, id, text, x, y, w, h, module);
  InitStatic(textLimit);
  Attr.Style |= ES_LEFT | ES_AUTOHSCROLL | WS_BORDER;
  if (multiline) Attr.Style |= ES_MULTILINE | ES_AUTOVSCROLL;
}

TEdit::TEdit(TWindow* parent, int resourceId, uint textLimit, TModule* module) {
  InitResource(parent, resourceId, module);
  InitStatic(textLimit);
}

TEdit::~TEdit() = default;
LPCWSTR TEdit::GetWindowClassName() { return L"Edit"; }

void TEdit::SetupWindow() {
  TStatic::SetupWindow();
  // One place is kept for the terminator, so a TextLimit of 21 lets the user type 20 characters.
  // With 0, the control keeps its own built-in limit.
  if (TextLimit > 0) LimitText(TextLimit - 1);
}

// Can be called before the window exists. The value is then just stored, and SetupWindow applies
// it later.
void TEdit::SetTextLimit(uint limit) {
  TextLimit = limit;
  // The test for 0 prevents the unsigned subtraction from wrapping round to a huge number.
  if (GetHandle()) LimitText(limit ? limit - 1 : 0);
}

void TEdit::GetSelection(int& startPos, int& endPos) const {
  DWORD a = 0, b = 0;
  // The positions are fetched through 32-bit variables because the message's packed return value
  // has just 16 bits for each.
  SendMessage(EM_GETSEL, reinterpret_cast<TParam1>(&a), reinterpret_cast<TParam2>(&b));
  startPos = static_cast<int>(a);
  endPos = static_cast<int>(b);
}

// The result is true whatever the control does with the request. A start of 0 with an end of -1
// selects the whole text.
bool TEdit::SetSelection(int startPos, int endPos) {
  SendMessage(EM_SETSEL, static_cast<TParam1>(startPos), endPos);
  return true;
}

// The edit takes ownership of the validator and releases the previous one. Passing null removes
// validation.
void TEdit::SetValidator(TValidator* validator) { Validator.reset(validator); }

// Without a validator any text is valid. With reportError the check goes through Valid, which also
// receives this edit; otherwise the text alone is tested.
bool TEdit::IsValid(bool reportError) {
  if (!Validator) return true;
  tstring text = GetText();
  if (reportError) return Validator->Valid(text.c_str(), this);
  return Validator->IsValid(text.c_str());
}

void TEdit::ValidatorError() {
  if (Validator) Validator->Error(this);
}

bool TEdit::CanClose() {
  if (!TStatic::CanClose()) return false;
  // A disabled edit does not block closing, since the user could not go in and correct it.
  if (!IsWindowEnabled()) return true;
  if (!IsValid(true)) {
    // Focus returns to the rejected field so the user can correct it.
    SetFocus();
    return false;
  }
  return true;
}

// A character that would make the text something the validator cannot accept is refused before
// the edit changes.
void TEdit::EvChar(uint key, uint, uint) {
  // Control characters such as Backspace, and 0x7F, skip the check so that editing keys keep
  // working even when the current text is not acceptable.
  if (Validator && key >= 0x20 && key != 0x7F) {
    int a = 0, b = 0;
    GetSelection(a, b);
    tstring text = GetText();
    a = std::clamp(a, 0, static_cast<int>(text.size()));
    // The lower bound is a, not 0, so b - a below cannot be negative.
    b = std::clamp(b, a, static_cast<int>(text.size()));
    // Builds the text as it would be after the keystroke. With "1234", a selection from 1 to 3 and
    // the key '9', the result is "194". An empty selection simply inserts the character.
    text.replace(static_cast<size_t>(a), static_cast<size_t>(b - a), 1, static_cast<wchar_t>(key));
    std::vector<wchar_t> buf(text.begin(), text.end());
    // The validator receives a writable, zero-terminated buffer with spare room up to the text
    // limit. For two characters and a limit of 10 the size is max(3, 10) + 1 = 11. The buffer is a
    // scratch copy, so whatever is written to it does not reach the control.
    buf.resize(std::max<size_t>(buf.size() + 1, TextLimit ? TextLimit : 0) + 1, L'\0');
    if (!Validator->IsValidInput(buf.data(), false)) {
      ::MessageBeep(0);
      // Returning before DefaultProcessing is what keeps the character out of the control.
      return;
    }
  }
  DefaultProcessing();
}


// A validator with voTransfer decides the format and size of the data in the buffer. Otherwise the
// edit transfers plain text, as TStatic does.
uint TEdit::Transfer(void* buffer, TTransferDirection direction) {
  if (Validator && Validator->HasOption(voTransfer)) {
    // At least 64 characters are provided, so a TextLimit of 0 still gives the validator room to
    // work in.
    std::vector<wchar_t> text(std::max<uint>(TextLimit, 64), L'\0');
    if (direction == tdSetData) {
      // When setting, the validator first turns the buffer's data into text, and that text is then
      // shown.
      uint n = Validator->Transfer(text.data(), buffer, direction);
      SetText(text.data());
      return n;
    }
    tstring t = GetText();
    // Longer text is cut so that the last element stays zero and ends the string. A 64-element
    // buffer takes at most 63 characters.
    std::copy(t.begin(), t.begin() + std::min(t.size(), text.size() - 1), text.begin());
    return Validator->Transfer(text.data(), buffer, direction);
  }
  return TStatic::Transfer(buffer, direction);
}

// ---- TListBox, TComboBox ------------------------------------------------------------------------------------

TListBox::TListBox() = default;

TListBox::TListBox(TWindow* parent, int id, int x, int y, int w, int h, TModule* module) {
  InitControl(parent, id, nullptr, x, y, w, h, module);
  // LBS_STANDARD includes sorting, so AddString puts an item at its sorted place and returns that
  // index.
  Attr.Style |= LBS_STANDARD;
}

TListBox::TListBox(TWindow* parent, int resourceId, TModule* module) { InitResource(parent, resourceId, module); }
TListBox::~TListBox() = default;
LPCWSTR TListBox::GetWindowClassName() { return L"ListBox"; }

int TListBox::AddString(LPCWSTR str) { return static_cast<int>(SendMessage(LB_ADDSTRING, 0, reinterpret_cast<TParam2>(str))); }
// The item goes exactly where asked, even in a sorted list, and an index of -1 appends it. A
// negative result means failure.
int TListBox::InsertString(LPCWSTR str, int index) {
  return static_cast<int>(SendMessage(LB_INSERTSTRING, static_cast<TParam1>(index), reinterpret_cast<TParam2>(str)));
}
// Returns the number of items left, or a negative value if the index is invalid.
int TListBox::DeleteString(int index) { return static_cast<int>(SendMessage(LB_DELETESTRING, static_cast<TParam1>(index))); }
void TListBox::ClearList() { SendMessage(LB_RESETCONTENT); }
int TListBox::GetCount() const { return static_cast<int>(SendMessage(LB_GETCOUNT)); }
// Matches items that begin with the given text, ignoring case. The search starts after the start
// index and wraps round, so -1 covers the list from the top.
int TListBox::FindString(LPCWSTR find, int start) const {
  return static_cast<int>(SendMessage(LB_FINDSTRING, static_cast<TParam1>(start), reinterpret_cast<TParam2>(find)));
}
int TListBox::FindExactString(LPCWSTR find, int start) const {
  return static_cast<int>(SendMessage(LB_FINDSTRINGEXACT, static_cast<TParam1>(start), reinterpret_cast<TParam2>(find)));
}
int TListBox::GetStringLen(int index) const { return static_cast<int>(SendMessage(LB_GETTEXTLEN, static_cast<TParam1>(index))); }
// The caller's buffer must hold GetStringLen(index) + 1 characters, because the message carries no
// buffer size.
int TListBox::GetString(LPWSTR str, int index) const {
  return static_cast<int>(SendMessage(LB_GETTEXT, static_cast<TParam1>(index), reinterpret_cast<TParam2>(str)));
}
tstring TListBox::GetString(int index) const {
  int n = GetStringLen(index);
  // An invalid index gives a negative length. It is caught here, before the cast to size_t would
  // turn it into an enormous allocation.
  if (n < 0) return tstring();
  // The extra element receives the terminator that LB_GETTEXT writes, and the resize below drops
  // it again.
  tstring t(static_cast<size_t>(n) + 1, L'\0');
  GetString(t.data(), index);
  t.resize(static_cast<size_t>(n));
  return t;
}
// An invalid index yields -1, which looks the same as a stored value of -1.
LPARAM TListBox::GetItemData(int index) const { return SendMessage(LB_GETITEMDATA, static_cast<TParam1>(index)); }
int TListBox::SetItemData(int index, LPARAM data) {
  return static_cast<int>(SendMessage(LB_SETITEMDATA, static_cast<TParam1>(index), data));
}
int TListBox::GetSelIndex() const { return static_cast<int>(SendMessage(LB_GETCURSEL)); }
// An index of -1 clears the selection. The message returns -1 in that case too, so that result
// alone does not show a failure.
int TListBox::SetSelIndex(int index) { return static_cast<int>(SendMessage(LB_SETCURSEL, static_cast<TParam1>(index))); }

// Built on the default TListBox constructor, so LBS_STANDARD is not applied. The same bits mean
// other things to a combo box, whose style comes from the caller.
TComboBox::TComboBox(TWindow* parent, int id, int x, int y, int w, int h, uint32 style, uint textLimit, TModule* module)
    : TextLimit(textLimit) {
  InitControl(parent, id, nullptr, x, y, w, h, module);
  Attr.Style |= style;
}

TComboBox::TComboBox(TWindow* parent, int resourceId, uint textLimit, TModule* module) : TextLimit(textLimit) {
  InitResource(parent, resourceId, module);
}

TComboBox::~TComboBox() = default;
LPCWSTR TComboBox::GetWindowClassName() { return L"ComboBox"; }

void TComboBox::SetupWindow() {
  TListBox::SetupWindow();
  // The low two bits hold the combo type: simple is 1, drop-down is 2 and drop-down list is 3.
  // They must be compared as a whole, since 3 contains both other values. A drop-down list has no
  // edit part to limit.
  if (TextLimit > 0 && (GetStyle() & 0x3) != CBS_DROPDOWNLIST) SendMessage(CB_LIMITTEXT, TextLimit - 1);
}

void TComboBox::SetTextLimit(uint limit) {
  TextLimit = limit;
  if (GetHandle() && (GetStyle() & 0x3) != CBS_DROPDOWNLIST) SendMessage(CB_LIMITTEXT, limit ? limit - 1 : 0);
}

// The list operations are repeated here because combo boxes use CB_ messages, whose numbers differ
// from the LB_ ones that TListBox sends.
int TComboBox::AddString(LPCWSTR str) { return static_cast<int>(SendMessage(CB_ADDSTRING, 0, reinterpret_cast<TParam2>(str))); }
int TComboBox::InsertString(LPCWSTR str, int index) {
  return static_cast<int>(SendMessage(CB_INSERTSTRING, static_cast<TParam1>(index), reinterpret_cast<TParam2>(str)));
}
int TComboBox::DeleteString(int index) { return static_cast<int>(SendMessage(CB_DELETESTRING, static_cast<TParam1>(index))); }
void TComboBox::ClearList() { SendMessage(CB_RESETCONTENT); }
int TComboBox::GetCount() const { return static_cast<int>(SendMessage(CB_GETCOUNT)); }
int TComboBox::FindString(LPCWSTR find, int start) const {
  return static_cast<int>(SendMessage(CB_FINDSTRING, static_cast<TParam1>(start), reinterpret_cast<TParam2>(find)));
}
int TComboBox::FindExactString(LPCWSTR find, int start) const {
  return static_cast<int>(SendMessage(CB_FINDSTRINGEXACT, static_cast<TParam1>(start), reinterpret_cast<TParam2>(find)));
}
int TComboBox::GetStringLen(int index) const { return static_cast<int>(SendMessage(CB_GETLBTEXTLEN, static_cast<TParam1>(index))); }
int TComboBox::GetString(LPWSTR str, int index) const {
  return static_cast<int>(SendMessage(CB_GETLBTEXT, static_cast<TParam1>(index), reinterpret_cast<TParam2>(str)));
}
LPARAM TComboBox::GetItemData(int index) const { return SendMessage(CB_GETITEMDATA, static_cast<TParam1>(index)); }
int TComboBox::SetItemData(int index, LPARAM data) {
  return static_cast<int>(SendMessage(CB_SETITEMDATA, static_cast<TParam1>(index), data));
}
int TComboBox::GetSelIndex() const { return static_cast<int>(SendMessage(CB_GETCURSEL)); }
int TComboBox::SetSelIndex(int index) { return static_cast<int>(SendMessage(CB_SETCURSEL, static_cast<TParam1>(index))); }
// A drop-down list has no editable text, so the matching item is selected instead. If no item
// matches, FindExactString returns -1 and the selection is cleared.
void TComboBox::SetText(LPCWSTR str) {
  if ((GetStyle() & 0x3) == CBS_DROPDOWNLIST) {
    int i = FindExactString(str, -1);
    SetSelIndex(i);
    return;
  }
  SetWindowText(str);
}

// ---- TScrollBar ------------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(TScrollBar, TControl)
  EV_WM_HSCROLL,
  EV_WM_VSCROLL,
END_RESPONSE_TABLE;

TScrollBar::TScrollBar(TWindow* parent, int id, int x, int y, int w, int h, bool isHScrollBar, TModule* module) {
  InitControl(parent, id, nullptr, x, y, w, h, module);
  Attr.Style |= isHScrollBar ? SBS_HORZ : SBS_VERT;
  Attr.Style &= ~WS_TABSTOP;
}

TScrollBar::TScrollBar(TWindow* parent, int resourceId, TModule* module) { InitResource(parent, resourceId, module); }
TScrollBar::~TScrollBar() = default;
LPCWSTR TScrollBar::GetWindowClassName() { return L"ScrollBar"; }

void TScrollBar::SetupWindow() {
  TControl::SetupWindow();
  // A scroll bar created from code starts with the range 0 to 100. One from a resource is left as
  // it is.
  if (!IsFlagSet(wfFromResource)) SetRange(0, 100);
}

void TScrollBar::GetRange(int& minValue, int& maxValue) const { ::GetScrollRange(GetHandle(), SB_CTL, &minValue, &maxValue); }
int TScrollBar::GetRangeMin() const {
  int a = 0, b = 0;
  GetRange(a, b);
  return a;
}
int TScrollBar::GetRangeMax() const {
  int a = 0, b = 0;
  GetRange(a, b);
  return b;
}
void TScrollBar::SetRange(int minValue, int maxValue, bool redraw) { ::SetScrollRange(GetHandle(), SB_CTL, minValue, maxValue, redraw); }
int TScrollBar::GetPosition() const { return ::GetScrollPos(GetHandle(), SB_CTL); }
void TScrollBar::SetPosition(int thumbPos, bool redraw) {
  int a = 0, b = 0;
  GetRange(a, b);
  // std::clamp needs an upper bound that is not below the lower one, which the max guarantees.
  // With the range 0 to 100, a request for 130 becomes 100.
  thumbPos = std::clamp(thumbPos, a, std::max(a, b));
  // An unchanged position is skipped, which avoids a needless redraw.
  if (thumbPos != GetPosition()) ::SetScrollPos(GetHandle(), SB_CTL, thumbPos, redraw);
}
int TScrollBar::GetPageSize() const {
  // The structure starts zeroed, so the page size reads as 0 if the call fills nothing in.
  SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, 0, 0, 0};
  ::GetScrollInfo(GetHandle(), SB_CTL, &si);
  return static_cast<int>(si.nPage);
}
void TScrollBar::SetPageSize(int pageSize, bool redraw) {
  // The page field is unsigned, so a negative size is raised to 0 before the cast.
  SCROLLINFO si{sizeof si, SIF_PAGE, 0, 0, static_cast<UINT>(std::max(pageSize, 0)), 0, 0};
  ::SetScrollInfo(GetHandle(), SB_CTL, &si, redraw);
}
// Returns the distance really moved, not the one requested. At 95 in a range of 0 to 100 with no
// page size set, a delta of 10 returns 5. The position is read back because Windows may also stop
// the thumb early to allow for the page size.
int TScrollBar::DeltaPos(int delta) {
  int before = GetPosition();
  if (delta) SetPosition(before + delta);
  return GetPosition() - before;
}
uint TScrollBar::Transfer(void* buffer, TTransferDirection direction) {
  struct Data {
    int LowValue, HighValue, Position;
  };
  if (!buffer) return sizeof(Data);
  Data d{};
  if (direction == tdGetData) {
    GetRange(d.LowValue, d.HighValue);
    d.Position = GetPosition();
    std::memcpy(buffer, &d, sizeof d);
  } else if (direction == tdSetData) {
    std::memcpy(&d, buffer, sizeof d);
    // The range must be set before the position, because SetPosition clamps to the current range.
    // Going from 0..100 to 0..500 with position 300, the reverse order would stop the thumb at
    // 100.
    SetRange(d.LowValue, d.HighValue);
    SetPosition(d.Position);
  }
  return sizeof(Data);
}

// Moves by line and page go through DeltaPos, so they stop at the ends of the range.
void TScrollBar::SBLineUp() { DeltaPos(-LineMagnitude); }
void TScrollBar::SBLineDown() { DeltaPos(LineMagnitude); }
void TScrollBar::SBPageUp() { DeltaPos(-PageMagnitude); }
void TScrollBar::SBPageDown() { DeltaPos(PageMagnitude); }
void TScrollBar::SBThumbPosition(int thumbPos) { SetPosition(thumbPos); }
// Setting the position during the drag makes the thumb value follow the mouse instead of changing
// on release.
void TScrollBar::SBThumbTrack(int thumbPos) { SetPosition(thumbPos); }
void TScrollBar::SBTop() { SetPosition(GetRangeMin()); }
void TScrollBar::SBBottom() { SetPosition(GetRangeMax()); }
void TScrollBar::SBEndScroll() {}

// Turns a scroll code into the matching SB method, which then moves the thumb. A scroll bar
// control does not move its own thumb, so without these calls it would spring back after a drag.
void TScrollBar::Dispatch(uint code) {
  switch (code) {
    case SB_LINEUP: SBLineUp(); break;
    case SB_LINEDOWN: SBLineDown(); break;
    case SB_PAGEUP: SBPageUp(); break;
    case SB_PAGEDOWN: SBPageDown(); break;
    case SB_THUMBPOSITION: case SB_THUMBTRACK: {
      // The 32-bit position of the thumb (the message carries only 16 bits).
      SCROLLINFO si{sizeof si, SIF_TRACKPOS, 0, 0, 0, 0, 0};
      ::GetScrollInfo(GetHandle(), SB_CTL, &si);
      if (code == SB_THUMBPOSITION) SBThumbPosition(si.nTrackPos);
      else SBThumbTrack(si.nTrackPos);
      break;
    }
    case SB_TOP: SBTop(); break;
    case SB_BOTTOM: SBBottom(); break;
    case SB_ENDSCROLL: SBEndScroll(); break;
    default: break;
  }
}

// Both directions can share Dispatch because the horizontal codes have the same numbers as the
// vertical ones; SB_LINELEFT, for example, equals SB_LINEUP. The position argument is ignored, as
// Dispatch reads the thumb from the control.
void TScrollBar::EvHScroll(uint scrollCode, uint, HWND) { Dispatch(scrollCode); }
void TScrollBar::EvVScroll(uint scrollCode, uint, HWND) { Dispatch(scrollCode); }

}  // namespace owl
