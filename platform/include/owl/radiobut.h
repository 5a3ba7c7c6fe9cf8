#pragma once
// TRadioButton: an auto radio button (BUTTON class, BS_AUTORADIOBUTTON).
#include "owl/checkbox.h"

namespace owl {

class PLAPI TRadioButton : public TCheckBox {
 public:
  TRadioButton(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TGroupBox* group = nullptr,
               TModule* module = nullptr);
  TRadioButton(TWindow* parent, int resourceId, TGroupBox* group = nullptr, TModule* module = nullptr);
  ~TRadioButton() override;
};

}  // namespace owl
