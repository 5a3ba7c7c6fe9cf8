#pragma once
// Owner-drawn lists of the toolkit.
//
// CheckListComboBox: a drop-down list whose items carry check boxes (drawn with the "Button"
// theme, or the classic frame-control check box without one), with separator items, two command
// items without check boxes, and a summary text that the control answers to WM_GETTEXT and
// WM_GETTEXTLENGTH. An item's check state is kept in its item data (bit 0).
//
// BitsetComboBox: a CheckListComboBox over a set of channels. Each check-box item from
// FirstBitItem on stands for one bit; a channel list typed into the edit field (numbers and
// ranges such as 1-3,5) is parsed into the set 2 s after the last keystroke, or at once when
// the list drops down or the control loses the focus, and the parent is told with notification
// 0x300. Its summary is the set's channel-list text.
//
// SectionedOwnerDrawList: an owner-drawn list box of plain (indented) items, section titles
// (bold and underlined) and separators.
//
// The lists draw their items when WM_DRAWITEM and WM_MEASUREITEM reach the control itself: the
// owner-drawn control's parent hands them on to the control with that id.
#include <cstdint>
#include <optional>
#include <vector>

#include <owl/combobox.h>
#include <owl/gdiobjec.h>
#include <owl/listbox.h>
#include <pl/uxtheme.h>

#include "foundation/bitset/bitset.h"
#include "foundation/orvstring.h"

namespace ORVControls {

class CheckListComboBox : public owl::TComboBox {
 public:
  // A new drop-down combo box (CBS_DROPDOWN, owner-drawn fixed, with strings).
  CheckListComboBox(owl::TWindow* parent, int id, int x, int y, int w, int h, owl::TModule* module = nullptr);
  // The combo box of a dialog resource.
  CheckListComboBox(owl::TWindow* parent, int resourceId, owl::TModule* module = nullptr);
  ~CheckListComboBox() override;

  // Rebuilds the summary: the texts of the checked items joined by ", ".
  virtual void UpdateSummary();
  virtual bool IsChecked(int index) const;
  virtual void SetChecked(int index, bool checked, bool redraw);
  int GetStringLen(int index) const override;
  int GetString(LPWSTR str, int index) const override;
  using owl::TComboBox::GetString;
  int GetCount() const override;

  // Items drawn as separators.
  void AddSpecialId(int index) { specialIds_.push_back(index); }
  bool IsSpecial(int index) const;
  // Two items drawn as plain text without a check box (-1: none).
  void SetCommandItems(int first, int second) {
    commandItem1_ = first;
    commandItem2_ = second;
  }
  bool IsCommandItem(int index) const { return index >= 0 && (index == commandItem1_ || index == commandItem2_); }

  const ORV::String& Summary() const { return summary_; }
  HTHEME Theme() const { return theme_; }
  // The combo box's edit field (null for a drop-down list).
  HWND EditField() const;

  owl::TResult EvGetText(owl::TParam1 maximum, owl::TParam2 buffer);
  owl::TResult EvGetTextLength(owl::TParam1, owl::TParam2);
  owl::TResult EvDrawItem(owl::TParam1, owl::TParam2 item);
  owl::TResult EvMeasureItem(owl::TParam1, owl::TParam2 item);
  void EvSysColorChange();
  owl::TResult EvThemeChanged(owl::TParam1, owl::TParam2);

 protected:
  void SetupWindow() override;
  void CleanupWindow() override;
  void OpenTheme();

  std::vector<int32_t> specialIds_;
  bool itemHeightSet_ = false;
  ORV::String summary_;
  int32_t commandItem1_ = -1;
  int32_t commandItem2_ = -1;
  HTHEME theme_ = nullptr;

 private:
  DECLARE_RESPONSE_TABLE(CheckListComboBox);
};

class BitsetComboBox : public CheckListComboBox {
 public:
  BitsetComboBox(owl::TWindow* parent, int id, int x, int y, int w, int h, owl::TModule* module = nullptr);
  BitsetComboBox(owl::TWindow* parent, int resourceId, owl::TModule* module = nullptr);
  ~BitsetComboBox() override;

  enum : int { kEditTimer = 1, kEditDelayMs = 2000, kMaxEditChars = 300, kAppliedNotification = 0x300 };

  // Keeps a copy of the set, rebuilds the summary and checks the bit items to match (a bit
  // beyond the set's words takes its fill value).
  void SetBits(const ORV::Bitset& set);
  const ORV::Bitset& GetBits() const { return bits_; }
  // Parses the edit text (at most 300 characters) into the set and tells the parent (0x300).
  void ApplyText();

  void SetFirstBitItem(int index) { firstBitItem_ = index; }
  int FirstBitItem() const { return firstBitItem_; }
  int PendingTimer() const { return pendingTimer_; }
  bool Edited() const { return edited_; }

  // The set's channel-list text: ranges of the checked bit items (bit b is channel b + 1)
  // joined by the user's list separator; the all-keyword when the set is full.
  void UpdateSummary() override;

  void CbnEditChange();
  void CbnDropDown();
  void CbnKillFocus();
  void EvTimer(owl::uint timerId);

 private:
  void ApplyPending();

  int32_t firstBitItem_ = 0;
  ORV::Bitset bits_;
  int32_t pendingTimer_ = -1;
  bool edited_ = false;

  DECLARE_RESPONSE_TABLE(BitsetComboBox);
};

class SectionedOwnerDrawList : public owl::TListBox {
 public:
  SectionedOwnerDrawList(owl::TWindow* parent, int id, int x, int y, int w, int h, owl::TModule* module = nullptr);
  SectionedOwnerDrawList(owl::TWindow* parent, int resourceId, owl::TModule* module = nullptr);
  ~SectionedOwnerDrawList() override;

  // Items that are section titles (with text) or separators (without).
  void AddTitleId(int index) { titleIds_.push_back(index); }
  bool IsTitle(int index) const;

  owl::TResult EvDrawItem(owl::TParam1, owl::TParam2 item);
  owl::TResult EvMeasureItem(owl::TParam1, owl::TParam2 item);

 private:
  std::vector<int32_t> titleIds_;
  bool itemHeightSet_ = false;

  DECLARE_RESPONSE_TABLE(SectionedOwnerDrawList);
};

// The item height of the lists for a DC: trunc((text height + external leading) x 1.25 + 0.5)
// in the toolkit's dialog font.
int ToolkitListItemHeight(HDC dc);

}  // namespace ORVControls
