#pragma once
// TButtonTextGadget: a button gadget that shows a text, its glyph, or both, laid out with the
// text left of, above, right of or below the image (2 pixels apart), in its own font or the
// window's. The text's size is its extent, at least NumChars average characters wide. Gadgets
// that show text have margins of 3 pixels left and right and 1 pixel above and below.
#include <string>

#include "owl/buttonga.h"

namespace owl {

class PLAPI TButtonTextGadget : public TButtonGadget {
 public:
  enum TStyle { sBitmap = 0x001, sText = 0x002, sBitmapText = 0x003 };
  enum TLayoutStyle { lTextLeft, lTextTop, lTextRight, lTextBottom };
  enum TAlign { aLeft, aCenter, aRight };

  TButtonTextGadget(int id, TResId glyph, TStyle style = sBitmapText, TType type = Command, bool enabled = false,
                    TState state = Up, bool sharedGlyph = false, uint numChars = 4);
  ~TButtonTextGadget() override;

  const tstring& GetText() const { return Text; }
  void SetText(const tstring& text, bool repaint = true);
  TStyle GetStyle() const { return Style; }
  void SetStyle(TStyle style, bool repaint = true);
  TLayoutStyle GetLayoutStyle() const { return LayoutStyle; }
  void SetLayoutStyle(TLayoutStyle style, bool repaint = true);
  TAlign GetAlign() const { return Align; }
  void SetAlign(TAlign align, bool repaint = true);
  uint GetNumChars() const { return NumChars; }
  void SetNumChars(uint numChars) { NumChars = numChars; }
  // The gadget's own font (owned), or null for the window's.
  TFont* GetFont() const { return Font; }
  void SetFont(TFont* font, bool repaint = true);
  // The text's extent in the gadget's font, at least NumChars average characters wide.
  void GetTextSize(TSize& size);

  void GetDesiredSize(TSize& size) override;
  void SetBounds(const TRect& rect) override;
  void Paint(TDC& dc) override;
  void CommandEnable() override;

  // New virtual operations, in slot order.
  virtual void Layout(TRect& faceRect, TRect& textRect, TRect& btnRect);
  virtual void PaintText(TDC& dc, TRect& rect, const tstring& text);

 protected:
  tstring Text;
  TStyle Style;
  TLayoutStyle LayoutStyle = lTextBottom;
  TAlign Align = aCenter;
  uint NumChars;
  TFont* Font = nullptr;
};

// The enabler of a text button: SetText also sets the text (unless the gadget ignores it).
class PLAPI TButtonTextGadgetEnabler : public TButtonGadgetEnabler {
 public:
  TButtonTextGadgetEnabler(HWND hWndReceiver, TButtonTextGadget* gadget);
  ~TButtonTextGadgetEnabler() override;
  void SetText(LPCWSTR text) override;
};

}  // namespace owl
