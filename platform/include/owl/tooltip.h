#pragma once
// TTooltip: a tooltip control (tooltips_class32) owned by a window, and TToolInfo, the
// description of one tool (a rectangle of a window, or a whole window) with its text.
#include <string>

#include "owl/control.h"
#include "owl/window.h"
#include "pl/controls.h"

namespace owl {

class PLAPI TToolInfo : public TTTOOLINFOW {
 public:
  TToolInfo();
  // A rectangle of `window` (client coordinates) with the id `toolId`; the text null or
  // LPSTR_TEXTCALLBACKW asks the window (TTN_GETDISPINFO).
  TToolInfo(HWND window, const TRect& rect, uint toolId, LPCWSTR text = LPSTR_TEXTCALLBACKW, HINSTANCE inst = nullptr);
  // The whole window `toolHwnd`, a child of `window`.
  TToolInfo(HWND window, HWND toolHwnd, LPCWSTR text = LPSTR_TEXTCALLBACKW, HINSTANCE inst = nullptr);
  TToolInfo(const TToolInfo& other);
  TToolInfo& operator=(const TToolInfo& other);
  void SetText(LPCWSTR text);
  LPCWSTR GetText() const { return lpszText; }

 private:
  std::wstring Text;  // the text lpszText points at (unless a callback or a resource id)
};

class PLAPI TTooltip : public TControl {
 public:
  explicit TTooltip(TWindow* parent, bool alwaysTip = true, TModule* module = nullptr);
  ~TTooltip() override;
  void Activate(bool activate = true) { SendMessage(TTM_ACTIVATE, activate); }
  bool AddTool(const TToolInfo& info) { return SendMessage(TTM_ADDTOOLW, 0, reinterpret_cast<TParam2>(&info)) != 0; }
  void DeleteTool(const TToolInfo& info) { SendMessage(TTM_DELTOOLW, 0, reinterpret_cast<TParam2>(&info)); }
  bool GetToolInfo(TToolInfo& info) const { return SendMessage(TTM_GETTOOLINFOW, 0, reinterpret_cast<TParam2>(&info)) != 0; }
  void SetToolInfo(const TToolInfo& info) { SendMessage(TTM_SETTOOLINFOW, 0, reinterpret_cast<TParam2>(&info)); }
  void UpdateTipText(const TToolInfo& info) { SendMessage(TTM_UPDATETIPTEXTW, 0, reinterpret_cast<TParam2>(&info)); }
  void NewToolRect(const TToolInfo& info) { SendMessage(TTM_NEWTOOLRECTW, 0, reinterpret_cast<TParam2>(&info)); }
  uint GetToolCount() const { return static_cast<uint>(SendMessage(TTM_GETTOOLCOUNT)); }
  bool EnumTools(uint index, TToolInfo& info) const {
    return SendMessage(TTM_ENUMTOOLSW, index, reinterpret_cast<TParam2>(&info)) != 0;
  }
  void RelayEvent(MSG& msg) { SendMessage(TTM_RELAYEVENT, 0, reinterpret_cast<TParam2>(&msg)); }
  void SetDelayTime(WPARAM kind, int delay) { SendMessage(TTM_SETDELAYTIME, kind, MAKELPARAM(delay, 0)); }
  int GetDelayTime(WPARAM kind) const { return static_cast<int>(SendMessage(TTM_GETDELAYTIME, kind)); }
  int SetMaxTipWidth(int width) { return static_cast<int>(SendMessage(TTM_SETMAXTIPWIDTH, 0, width)); }
  void TrackActivate(const TToolInfo& info, bool activate) {
    SendMessage(TTM_TRACKACTIVATE, activate, reinterpret_cast<TParam2>(&info));
  }
  void TrackPosition(const TPoint& pos) { SendMessage(TTM_TRACKPOSITION, 0, MAKELPARAM(pos.x, pos.y)); }
  void Pop() { SendMessage(TTM_POP); }
  void Popup() { SendMessage(TTM_POPUP); }

 protected:
  LPCWSTR GetWindowClassName() override;
};

// The command enabler a window routes to ask for the text of a tool's tip (the tool id is the
// command id): the handler's SetText gives the tip its text (into `text`); Enable and SetCheck
// change nothing of the tip.
class PLAPI TTooltipEnabler : public TCommandEnabler {
 public:
  TTooltipEnabler(uint toolId, HWND hWndReceiver, std::wstring& text);
  ~TTooltipEnabler() override;
  void SetText(LPCWSTR text) override;
  void SetCheck(int check) override;
  using TCommandEnabler::SetCheck;

 private:
  std::wstring& Text;
};

}  // namespace owl
