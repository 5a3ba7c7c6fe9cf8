#pragma once
// TScrollBar: a scroll bar control (SCROLLBAR class). Its WM_HSCROLL/WM_VSCROLL (sent to the
// parent, passed on to it by the parent's framework object) run the SB* handlers, which move
// the position by the line and page magnitudes.
#include "owl/control.h"
#include "pl/controls.h"

namespace owl {

class PLAPI TScrollBar : public TControl {
 public:
  TScrollBar(TWindow* parent, int id, int x, int y, int w, int h, bool isHScrollBar, TModule* module = nullptr);
  TScrollBar(TWindow* parent, int resourceId, TModule* module = nullptr);
  ~TScrollBar() override;
  int LineMagnitude = 1;
  int PageMagnitude = 10;
  int GetLineMagnitude() const { return LineMagnitude; }
  int GetPageMagnitude() const { return PageMagnitude; }
  void SetLineMagnitude(int m) { LineMagnitude = m; }
  void SetPageMagnitude(int m) { PageMagnitude = m; }
  void GetRange(int& minValue, int& maxValue) const;
  int GetRangeMin() const;
  int GetRangeMax() const;
  void SetRange(int minValue, int maxValue, bool redraw = true);
  int GetPosition() const;
  void SetPosition(int thumbPos, bool redraw = true);
  int GetPageSize() const;
  void SetPageSize(int pageSize, bool redraw = true);
  int DeltaPos(int delta);
  bool GetScrollInfo(SCROLLINFO* info) const { return ::GetScrollInfo(GetHandle(), SB_CTL, info) != FALSE; }
  int SetScrollInfo(SCROLLINFO* info, bool redraw = true) { return ::SetScrollInfo(GetHandle(), SB_CTL, info, redraw); }
  uint Transfer(void* buffer, TTransferDirection direction) override;

  virtual void SBLineUp();
  virtual void SBLineDown();
  virtual void SBPageUp();
  virtual void SBPageDown();
  virtual void SBThumbPosition(int thumbPos);
  virtual void SBThumbTrack(int thumbPos);
  virtual void SBTop();
  virtual void SBBottom();
  virtual void SBEndScroll();

  void EvHScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);
  void EvVScroll(uint scrollCode, uint thumbPos, HWND hWndCtl);

 protected:
  LPCWSTR GetWindowClassName() override;
  void SetupWindow() override;
  void Dispatch(uint scrollCode);
  DECLARE_RESPONSE_TABLE(TScrollBar);
};

}  // namespace owl
