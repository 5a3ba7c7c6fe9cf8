#pragma once
// The value of a cell being edited: a text (CellStringData) or a list index (CellUint32Data).
#include <cstdint>

#include "foundation/orvstring.h"

namespace TVF_Grid {

class CellData {
 public:
  virtual ~CellData();
  virtual void Reserved1() {}
  virtual void Reserved2() {}
  virtual ORV::String GetText() const = 0;
};

class CellStringData : public CellData {
 public:
  virtual void SetText(const ORV::String& text) = 0;
};

class CellUint32Data : public CellData {
 public:
  virtual void SetValue(int32_t value) = 0;
  virtual int32_t GetValue() const = 0;
};

class TVF_CellStringData final : public CellStringData {
 public:
  explicit TVF_CellStringData(const ORV::String& text = ORV::String()) : text_(text) {}
  ORV::String GetText() const override { return text_; }
  void SetText(const ORV::String& text) override { text_ = text; }

 private:
  ORV::String text_;
};

// A list index; its text is the index written as a signed decimal number.
class TVF_CellUint32Data final : public CellUint32Data {
 public:
  void SetValue(int32_t value) override;
  int32_t GetValue() const override { return value_; }
  ORV::String GetText() const override { return text_; }

 private:
  int32_t value_ = 0;
  ORV::String text_;
};

// A cell text read as a 32-bit integer through the thread's ANSI code page and the classic
// locale; what the extraction leaves in a value that starts as 0x80000001 (an empty text leaves
// it unchanged).
int32_t ParseCellInteger(const ORV::String& text);

}  // namespace TVF_Grid
