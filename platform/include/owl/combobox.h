/*
 * Lets code written against the list box interface drive a combo box unchanged, since the virtual
 * list calls are overridden with the same signatures. What only a combo box has, such as its
 * drop-down list and item heights, is sent straight to the control as a message by the inline
 * methods. Those need an existing window, whereas TextLimit is kept in the object and can be read
 * without one.
 */
#pragma once
// TComboBox: a combo box (COMBOBOX class); its list calls are TListBox's, sent as CB_ messages.
#include "owl/listbox.h"

namespace owl {

class PLAPI TComboBox : public TListBox {
 public:
  TComboBox(TWindow* parent, int id, int x, int y, int w, int h, uint32 style, uint textLimit, TModule* module = nullptr);
  TComboBox(TWindow* parent, int resourceId, uint textLimit = 0, TModule* module = nullptr);
  ~TComboBox() override;
  int AddString(LPCWSTR str) override;
  int InsertString(LPCWSTR str, int index) override;
  int DeleteString(int index) override;
  void ClearList() override;
  int GetCount() const override;
  int FindString(LPCWSTR find, int indexStart) const override;
  int FindExactString(LPCWSTR find, int indexStart) const override;
  int GetStringLen(int index) const override;
  // This override alone would hide the base's other GetString overloads, so the using declaration
  // below brings them back.
  int GetString(LPWSTR str, int index) const override;
  using TListBox::GetString;
  LPARAM GetItemData(int index) const override;
  int SetItemData(int index, LPARAM data) override;
  int GetSelIndex() const override;
  int SetSelIndex(int index) override;
  int GetTextLen() const { return GetWindowTextLength(); }
  tstring GetText() const { return GetWindowText(); }
  void SetText(LPCWSTR str);
  void ShowList(bool show = true) { SendMessage(CB_SHOWDROPDOWN, show); }
  void HideList() { ShowList(false); }
  bool GetDroppedState() const { return SendMessage(CB_GETDROPPEDSTATE) != 0; }
  // The control fills rect, in screen coordinates, before SendMessage returns.
  void GetDroppedControlRect(TRect& rect) const { SendMessage(CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<TParam2>(&rect)); }
  // An index of -1 asks for the height of the selection field instead of a list item.
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(CB_GETITEMHEIGHT, static_cast<TParam1>(index))); }
  int SetItemHeight(int index, int height) {
    return static_cast<int>(SendMessage(CB_SETITEMHEIGHT, static_cast<TParam1>(index), height));
  }
  int SetDroppedWidth(int width) { return static_cast<int>(SendMessage(CB_SETDROPPEDWIDTH, static_cast<TParam1>(width))); }
  void SetExtendedUI(bool extended) { SendMessage(CB_SETEXTENDEDUI, extended); }
  uint GetTextLimit() const { return TextLimit; }
  void SetTextLimit(uint limit);

 protected:
  LPCWSTR GetWindowClassName() override;
  void SetupWindow() override;
  uint TextLimit = 0;
};

}  // namespace owl
