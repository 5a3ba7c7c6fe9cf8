#pragma once
// In-place cell controls: the factory of a control kind (GridControlClass), the mix-in of the
// control windows (GridItemControl), the edit control of text cells and the alias window object
// through which the pane hears the control's Tab, Enter, Esc and loss of focus.
//
// The control windows are made from the platform's window classes; where a class is not there,
// the control cannot be made and the pane stays idle.
#include <cstdint>
#include <map>
#include <vector>

#include <owl/window.h>
#include <pl/controls.h>

#include "foundation/orvstring.h"
#include "tableview/grid/cell_data.h"

namespace TVF_Grid {

class GridPane;

// The control id of every in-place control.
constexpr int kInPlaceControlId = 100;

class GridItemControl {
 public:
  explicit GridItemControl(CellData* data) : cellData(data) {}
  virtual ~GridItemControl();
  // True: the control's value into the cell data; false: the cell data into the control.
  virtual void Transfer(bool toCellData) = 0;
  // Makes the control's window; false when it cannot be made.
  virtual bool CreateWindowFor(HWND parent) = 0;
  // The control's window, or null.
  virtual HWND Handle() const = 0;
  virtual bool IsEdit() const { return false; }
  virtual bool IsComboBox() const { return false; }

  CellData* cellData;  // the pane's
};

class GridControlClass {
 public:
  virtual ~GridControlClass();
  // Draws the value's text at the rectangle's left and top, clipped to the rectangle, on the
  // device context's background colour (ExtTextOut with ETO_CLIPPED | ETO_OPAQUE).
  virtual void DrawValue(const CellData& data, HDC dc, const RECT& rect);
  // A new control window over the pane (owned by the pane), or null.
  virtual GridItemControl* CreateControl(GridPane* pane, CellData* data) = 0;
};

// The factory of controls that show their value as text.
class GridStaticText : public GridControlClass {};

// Text cells: an edit control.
class GridText final : public GridStaticText {
 public:
  GridItemControl* CreateControl(GridPane* pane, CellData* data) override;
};

// Drop-down cells: the choices in key order and a drop-down list control of the platform's
// combo-box class that borrows them.
class GridStringList final : public GridControlClass {
 public:
  explicit GridStringList(const std::map<int32_t, ORV::String>& choices);
  // Draws the choice at the value's index (the first choice when the index is out of range;
  // nothing without choices or for a value that is not a list index).
  void DrawValue(const CellData& data, HDC dc, const RECT& rect) override;
  GridItemControl* CreateControl(GridPane* pane, CellData* data) override;
  const std::vector<ORV::String>& Choices() const { return choices_; }

 private:
  std::vector<ORV::String> choices_;
};

// The edit control of text cells: a window of the platform's edit class. Its messages reach
// the pane through the ControlAlias, the one framework object over the window.
class GridEditCtrl final : public GridItemControl {
 public:
  explicit GridEditCtrl(CellData* data) : GridItemControl(data) {}
  ~GridEditCtrl() override;
  bool CreateWindowFor(HWND parent) override;
  HWND Handle() const override { return handle_; }
  void Transfer(bool toCellData) override;
  bool IsEdit() const override { return true; }

 private:
  HWND handle_ = nullptr;
};

// The drop-down list control of choice cells: a window of the platform's combo-box class
// (CBS_DROPDOWNLIST) holding the choices in order; its value is the selected index.
class StringComboBox final : public GridItemControl {
 public:
  StringComboBox(CellData* data, const std::vector<ORV::String>* choices) : GridItemControl(data), choices_(choices) {}
  ~StringComboBox() override;
  bool CreateWindowFor(HWND parent) override;
  HWND Handle() const override { return handle_; }
  // True: the selected index (-1 when none) into the cell data; false: selects the item at the
  // cell data's value. Nothing when the cell data is not a list index.
  void Transfer(bool toCellData) override;
  bool IsComboBox() const override { return true; }

 private:
  const std::vector<ORV::String>* choices_;  // the factory's; read while the window is made
  HWND handle_ = nullptr;
};

// The alias over the control's window.
class ControlAlias final : public owl::TWindow {
 public:
  ControlAlias(GridPane* pane, HWND control, int32_t column, int32_t row);
  ~ControlAlias() override;

  GridPane* pane;
  int32_t column;
  int32_t row;

  // Every message runs with the pane told that an alias is handling one, so that the pane
  // deletes no closed alias (this one among them) before the handler and the message routing
  // after it are done with it.
  owl::TResult WindowProc(owl::TMsgId msg, owl::TParam1 p1, owl::TParam2 p2) override;

 protected:
  void EvKeyDown(owl::uint key, owl::uint repeatCount, owl::uint flags);
  void EvChar(owl::uint key, owl::uint repeatCount, owl::uint flags);
  void EvKillFocus(HWND hWndGetFocus);
  void EvLButtonDblClk(owl::uint modKeys, const owl::TPoint& point);
  DECLARE_RESPONSE_TABLE(ControlAlias);
};

// The text an edit starts with when it is opened by a key (0: the key starts none): digits,
// letters in lower case, keypad digits, '-' for 0x6D and 0xBD, '.' for 0x6E and 0xBE, ',' for
// 0xBC, and space.
wchar_t InPlaceStartChar(unsigned key);

}  // namespace TVF_Grid
