#pragma once
// TTextGadget: a text in a recessed box, NumChars average characters wide, aligned left,
// centred or right, drawn in the window's font (or its own) in the button-text colour on the
// 3D face colour.
#include <string>

#include "owl/gadget.h"
#include "owl/gdiobjec.h"

namespace owl {

class PLAPI TTextGadget : public TGadget {
 public:
  enum TAlign { Left, Center, Right };

  TTextGadget(int id = 0, TBorderStyle style = Recessed, TAlign align = Left, uint numChars = 10,
              LPCWSTR text = nullptr, TFont* font = nullptr);
  ~TTextGadget() override;

  LPCWSTR GetText() const { return Text.c_str(); }
  void SetText(LPCWSTR text);
  TAlign GetAlign() const { return Align; }
  void SetAlign(TAlign align);
  void SetTextColor(const TColor& color);
  void SetBkgndColor(const TColor& color);
  TFont* GetFont() const { return Font; }

  void GetDesiredSize(TSize& size) override;
  void Paint(TDC& dc) override;

 protected:
  tstring Text;
  TAlign Align;
  uint NumChars;
  TFont* Font;  // owned, may be null
  TColor TextColor = TColor::SysBtnText;
  TColor BkgndColor = TColor::Sys3dFace;
};

}  // namespace owl
