/*
 * Wraps a Windows push button: clicking, reading or setting its state and changing its style go to
 * the control as BM_ messages, while the default-button flag is kept in the object.
 */
#pragma once
// TButton: a push button (BUTTON class).
#include "owl/control.h"
#include "pl/controls.h"

namespace owl {

class PLAPI TButton : public TControl {
 public:
  TButton(TWindow* parent, int id, LPCWSTR text, int x, int y, int w, int h, bool isDefault = false,
          TModule* module = nullptr);
  TButton(TWindow* parent, int resourceId, TModule* module = nullptr);
  ~TButton() override;
  bool GetIsDefPB() const { return IsDefPB; }
  // Only records the flag and sends no message, so by itself it leaves an existing control's look
  // unchanged.
  void SetIsDefPB(bool isDefPB) { IsDefPB = isDefPB; }
  void Click() { SendMessage(BM_CLICK); }
  uint GetState() const { return static_cast<uint>(SendMessage(BM_GETSTATE)); }
  void SetState(uint state) { SendMessage(BM_SETSTATE, state); }
  void SetStyle(uint style, bool redraw) { SendMessage(BM_SETSTYLE, style, redraw); }

 protected:
  LPCWSTR GetWindowClassName() override;
  void SetupWindow() override;
  bool IsDefPB = false;
  DECLARE_RESPONSE_TABLE(TButton);
};

}  // namespace owl
