#pragma once
// TEdit: an edit control (EDIT class) with an optional validator that filters typing and checks
// the text when the edit loses the focus or its dialog closes.
#include <memory>

#include "owl/static.h"
#include "owl/validate.h"

namespace owl {

class PLAPI TEdit : public TStatic {
 public:
  TEdit(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, uint textLimit = 0, bool multiline = false,
        TModule* module = nullptr);
  TEdit(TWindow* parent, int resourceId, uint textLimit = 0, TModule* module = nullptr);
  ~TEdit() override;

  void GetSelection(int& startPos, int& endPos) const;
  bool SetSelection(int startPos, int endPos);
  void Insert(LPCWSTR str) { SendMessage(EM_REPLACESEL, TRUE, reinterpret_cast<TParam2>(str)); }
  void DeleteSelection() { SendMessage(WM_CLEAR); }
  bool IsModified() const { return SendMessage(EM_GETMODIFY) != 0; }
  void ClearModify() { SendMessage(EM_SETMODIFY, FALSE); }
  void SetReadOnly(bool readOnly) { SendMessage(EM_SETREADONLY, readOnly); }
  void LimitText(uint limit) { SendMessage(EM_LIMITTEXT, limit); }
  void SetTextLimit(uint limit);

  // The validator (owned; replaced ones are deleted).
  void SetValidator(TValidator* validator);
  TValidator* GetValidator() { return Validator.get(); }
  // Whether the text satisfies the validator; with reportError, its Error is shown when not.
  bool IsValid(bool reportError = false);
  void ValidatorError();
  bool CanClose() override;
  uint Transfer(void* buffer, TTransferDirection direction) override;

  void EvChar(uint key, uint repeatCount, uint flags);

 protected:
  LPCWSTR GetWindowClassName() override;
  void SetupWindow() override;
  std::unique_ptr<TValidator> Validator;
  bool Validating = false;
  DECLARE_RESPONSE_TABLE(TEdit);
};

}  // namespace owl
