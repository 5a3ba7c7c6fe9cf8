#pragma once
// TGroupBox: a group frame (BUTTON class, BS_GROUPBOX).
#include "owl/control.h"
#include "pl/controls.h"

namespace owl {

class PLAPI TGroupBox : public TControl {
 public:
  TGroupBox(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, TModule* module = nullptr);
  TGroupBox(TWindow* parent, int resourceId, TModule* module = nullptr);
  ~TGroupBox() override;

 protected:
  LPCWSTR GetWindowClassName() override;
};

}  // namespace owl
