/*
 * Adds to the push button a check state that the control itself holds: the queries ask the window
 * with BM_GETCHECK each time, and Check and Uncheck both go through SetCheck.
 */
#pragma once
// TCheckBox: a check box (BUTTON class, BS_AUTOCHECKBOX), with a check state transfer.
#include "owl/button.h"

namespace owl {

class TGroupBox;

class PLAPI TCheckBox : public TButton {
 public:
  TCheckBox(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TGroupBox* group = nullptr,
            TModule* module = nullptr);
  TCheckBox(TWindow* parent, int resourceId, TGroupBox* group = nullptr, TModule* module = nullptr);
  ~TCheckBox() override;
  void Check() { SetCheck(BST_CHECKED); }
  void Uncheck() { SetCheck(BST_UNCHECKED); }
  void Toggle();
  uint GetCheck() const { return static_cast<uint>(SendMessage(BM_GETCHECK)); }
  void SetCheck(uint check);
  // Compares with BST_CHECKED instead of testing for nonzero, because BST_INDETERMINATE is 2 and
  // would otherwise count as checked.
  bool IsChecked() const { return GetCheck() == BST_CHECKED; }
  bool IsIndeterminate() const { return GetCheck() == BST_INDETERMINATE; }
  TGroupBox* GetGroup() const { return Group; }
  uint Transfer(void* buffer, TTransferDirection direction) override;

 protected:
  void BNClicked();
  TGroupBox* Group = nullptr;
  DECLARE_RESPONSE_TABLE(TCheckBox);
};

}  // namespace owl
