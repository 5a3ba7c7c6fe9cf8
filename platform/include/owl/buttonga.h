#pragma once
// TButtonGadget: a push button inside a gadget window, with a glyph from a BITMAP resource
// (light grey 192,192,192 pixels are transparent), a type (command, exclusive, non-exclusive,
// semi-exclusive, repeat), a state (up, down, indeterminate) and a pressed look while the left
// button is held on it. Releasing on the gadget activates it: exclusive buttons go down and
// release the exclusive buttons next to them, non-exclusive ones toggle, and the gadget window
// receives WM_COMMAND with the gadget's id. The gadget enables itself through a command
// enabler (CommandEnable, sent as WM_COMMAND_ENABLE to the window when it is idle).
#include "owl/gadget.h"
#include "owl/gdiobjec.h"
#include "owl/wsyscls.h"

namespace owl {

class TDib;
class TButtonGadget;

// The command enabler of a button gadget: Enable enables the gadget, SetCheck sets its state
// (unless the gadget ignores it), SetText does nothing for a plain button.
class PLAPI TButtonGadgetEnabler : public TCommandEnabler {
 public:
  TButtonGadgetEnabler(HWND hWndReceiver, TButtonGadget* gadget);
  ~TButtonGadgetEnabler() override;
  void Enable(bool enable = true) override;
  void SetText(LPCWSTR text) override;
  void SetCheck(int state) override;
  using TCommandEnabler::SetCheck;

 protected:
  TButtonGadget* Gadget;
};

class PLAPI TButtonGadget : public TGadget {
 public:
  enum TType { Command, Exclusive, NonExclusive, SemiExclusive, RepeatCmd };
  enum TState { Up, Down, Indeterminate };

  TButtonGadget(TResId glyphResIdOrIndex, int id, TType type = Command, bool enabled = false, TState state = Up,
                bool sharedGlyph = false);
  ~TButtonGadget() override;

  TState GetButtonState() const { return State; }
  void SetButtonState(TState state);
  TType GetButtonType() const { return Type; }
  void SetButtonType(TType type) { Type = type; }
  bool IsPressed() const { return Pressed; }
  TResId GetResId() const { return ResId; }
  // The size of the glyph (0 x 0 without one).
  TSize GetGlyphSize();

  void SetBounds(const TRect& rect) override;
  void GetDesiredSize(TSize& size) override;
  void CommandEnable() override;
  void SysColorChange() override;
  void Paint(TDC& dc) override;
  void PaintBorder(TDC& dc) override;
  void MouseMove(uint modKeys, const TPoint& point) override;
  void LButtonDown(uint modKeys, const TPoint& point) override;
  void LButtonUp(uint modKeys, const TPoint& point) override;

  // New virtual operations, in slot order.
  virtual void PaintImage(TDC& dc, const TRect& rect);
  virtual TDib* GetGlyphDib();
  virtual void ReleaseGlyphDib(TDib* glyph);
  virtual void BuildCelArray();
  virtual void BeginPressed(const TPoint& point);
  virtual void CancelPressed(const TPoint& point, bool mstate = false);
  virtual void Activate(const TPoint& point);

 protected:
  TResId ResId;
  TType Type;
  TState State;
  bool Pressed = false;
  bool SharedGlyph;
  TPoint BitmapOrigin;  // where the image is drawn, relative to the gadget
  HBITMAP Glyph = nullptr;
  TSize GlyphSize;
  bool GlyphBuilt = false;
};

}  // namespace owl
