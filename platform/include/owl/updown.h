/*
 * Wraps the up-down control, keeping start values in fields until the window exists and talking to
 * the control by messages afterwards.
 */
#pragma once
// TUpDown: an up-down control (msctls_updown32) with its range, position and buddy, which it
// sets when the window is set up.
#include "owl/control.h"
#include "pl/controls.h"

namespace owl {

class PLAPI TUpDown : public TControl {
 public:
  TUpDown(TWindow* parent, int id, int x, int y, int w, int h, TWindow* buddy = nullptr, int lower = 0, int upper = 100,
          int startPos = 0, TModule* module = nullptr);
  TUpDown(TWindow* parent, int resourceId, TWindow* buddy = nullptr, TModule* module = nullptr);
  ~TUpDown() override;
  int GetPos() const;
  int SetPos(int pos);
  void GetRange(int& lower, int& upper) const;
  void SetRange(int lower, int upper);
  HWND GetBuddy() const { return reinterpret_cast<HWND>(SendMessage(UDM_GETBUDDY)); }
  // Returns the previous buddy's handle. The Buddy field is not updated, so it can differ from
  // what GetBuddy reads from the control.
  HWND SetBuddy(HWND buddy) { return reinterpret_cast<HWND>(SendMessage(UDM_SETBUDDY, reinterpret_cast<TParam1>(buddy))); }
  int GetBase() const { return static_cast<int>(SendMessage(UDM_GETBASE)); }
  // Returns the previous base, or 0 when the control rejects the new one; it accepts 10 and 16.
  int SetBase(int base) { return static_cast<int>(SendMessage(UDM_SETBASE, static_cast<TParam1>(base))); }

 protected:
  LPCWSTR GetWindowClassName() override;
  void SetupWindow() override;
  TWindow* Buddy = nullptr;
  int Lower = 0, Upper = 100, Pos = 0;
};

}  // namespace owl
