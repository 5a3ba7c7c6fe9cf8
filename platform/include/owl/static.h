#pragma once
// TStatic: a static text control (STATIC class) with a text limit and a text transfer.
#include "owl/control.h"
#include "pl/controls.h"

namespace owl {

class PLAPI TStatic : public TControl {
 public:
  TStatic(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, uint textLimit = 0,
          TModule* module = nullptr);
  TStatic(TWindow* parent, int resourceId, uint textLimit = 0, TModule* module = nullptr);
  ~TStatic() override;
  int GetTextLen() const { return GetWindowTextLength(); }
  int GetText(LPWSTR str, int maxChars) const { return GetWindowText(str, maxChars); }
  tstring GetText() const { return GetWindowText(); }
  void SetText(LPCWSTR str) { SetWindowText(str); }
  void Clear() { SetText(L""); }
  uint GetTextLimit() const { return TextLimit; }
  void SetTextLimit(uint limit) { TextLimit = limit; }
  // The text, at most TextLimit - 1 characters (TextLimit 0: any length; the buffer is a
  // tstring then).
  uint Transfer(void* buffer, TTransferDirection direction) override;

 protected:
  TStatic();
  void InitStatic(uint textLimit);
  LPCWSTR GetWindowClassName() override;
  uint TextLimit = 0;
};

}  // namespace owl
