#pragma once
// TControl: the framework object of a standard control, made as a new child window or bound to
// a control of a dialog template (the resource-alias constructors).
#include "owl/window.h"

namespace owl {

enum TTransferDirection { tdGetData = 0, tdSetData = 1, tdSizeData = 2 };

class PLAPI TControl : virtual public TWindow {
 public:
  // A new child control with the given id, title, position and size.
  TControl(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TModule* module = nullptr);
  // The control with this id of the parent dialog's template (bound when the dialog is set up).
  TControl(TWindow* parent, int resourceId, TModule* module = nullptr);
  // An alias of an existing control window.
  TControl(HWND hWnd, TModule* module = nullptr);
  ~TControl() override;
  // Moves the control's data to or from a transfer buffer; answers its size in bytes.
  virtual uint Transfer(void* buffer, TTransferDirection direction);

 protected:
  TControl();
  // Controls do their own painting (the window class's procedure); the framework does not
  // erase or paint them.
  void InitControl(TWindow* parent, int id, LPCWSTR title, int x, int y, int w, int h, TModule* module);
  void InitResource(TWindow* parent, int resourceId, TModule* module);
  TResult EvControlPaint(TParam1, TParam2);
  DECLARE_RESPONSE_TABLE(TControl);
};

}  // namespace owl
