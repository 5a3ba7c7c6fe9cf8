/*
 * Presents a list box control as an object whose rows are addressed by index. The inline members
 * each send one list box message and return the control's reply narrowed to int, so error replies
 * reach the caller unchanged.
 */
#pragma once
// TListBox: a list box (LISTBOX class).
#include "owl/control.h"
#include "pl/controls.h"

namespace owl {

class PLAPI TListBox : public TControl {
 public:
  TListBox(TWindow* parent, int id, int x, int y, int w, int h, TModule* module = nullptr);
  TListBox(TWindow* parent, int resourceId, TModule* module = nullptr);
  ~TListBox() override;
  virtual int AddString(LPCWSTR str);
  virtual int InsertString(LPCWSTR str, int index);
  virtual int DeleteString(int index);
  virtual void ClearList();
  virtual int GetCount() const;
  virtual int FindString(LPCWSTR find, int indexStart) const;
  virtual int FindExactString(LPCWSTR find, int indexStart) const;
  virtual int GetStringLen(int index) const;
  // No buffer size is passed, so the caller must provide room for the whole string and its
  // terminator; GetStringLen takes the same index.
  virtual int GetString(LPWSTR str, int index) const;
  tstring GetString(int index) const;
  virtual LPARAM GetItemData(int index) const;
  virtual int SetItemData(int index, LPARAM data);
  virtual int GetSelIndex() const;
  virtual int SetSelIndex(int index);
  int GetTopIndex() const { return static_cast<int>(SendMessage(LB_GETTOPINDEX)); }
  int SetTopIndex(int index) { return static_cast<int>(SendMessage(LB_SETTOPINDEX, static_cast<TParam1>(index))); }
  int GetItemHeight(int index) const { return static_cast<int>(SendMessage(LB_GETITEMHEIGHT, static_cast<TParam1>(index))); }
  int SetItemHeight(int index, int height) {
    // The height travels in the low word, so only its low 16 bits arrive: 65556 would be sent as
    // 20.
    return static_cast<int>(SendMessage(LB_SETITEMHEIGHT, static_cast<TParam1>(index), MAKELPARAM(height, 0)));
  }

 protected:
  // Protected, so only derived classes can start without giving a parent and an id.
  TListBox();
  LPCWSTR GetWindowClassName() override;
};

}  // namespace owl
