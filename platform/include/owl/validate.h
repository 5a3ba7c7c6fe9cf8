#pragma once
// Validators of edit controls: TValidator (accepts everything), TFilterValidator (characters of
// a set), TRangeValidator (whole numbers in a range).
#include <bitset>

#include "owl/defs.h"
#include "owl/control.h"

namespace owl {

class TWindow;

// Options of a validator.
enum TValidatorOptions : uint16 { voFill = 0x0001, voTransfer = 0x0002, voOnAppend = 0x0004, voReserved = 0x00F8 };

class PLAPI TValidator {
 public:
  TValidator();
  virtual ~TValidator();
  // Shows what is wrong with the text (a message box owned by the edit's window).
  virtual void Error(TWindow* owner);
  // Whether a text being typed could still become valid.
  virtual bool IsValidInput(LPWSTR str, bool suppressFill);
  // Whether a complete text is valid.
  virtual bool IsValid(LPCWSTR str);
  // Moves a value between the text and a transfer buffer; 0 when the validator does not
  // transfer (the edit transfers its text then).
  virtual uint Transfer(LPWSTR str, void* buffer, TTransferDirection direction);
  virtual int Adjust(tstring& text, int& begPos, int& endPos, int amount);
  // IsValid, and Error when it fails.
  bool Valid(LPCWSTR str, TWindow* owner = nullptr);
  bool HasOption(int option) const { return (Options & option) != 0; }
  void SetOption(int option) { Options = static_cast<uint16>(Options | option); }
  void UnsetOption(int option) { Options = static_cast<uint16>(Options & ~option); }

 protected:
  uint16 Options = 0;
};

// Characters as a set of the 256 first code points.
class PLAPI TCharSet {
 public:
  TCharSet() = default;
  explicit TCharSet(LPCWSTR chars);  // ranges with '-': "0-9+-eE."
  bool Has(wchar_t c) const { return c < 256 && Bits.test(static_cast<size_t>(c)); }
  void Enable(wchar_t c) {
    if (c < 256) Bits.set(static_cast<size_t>(c));
  }
  void Disable(wchar_t c) {
    if (c < 256) Bits.reset(static_cast<size_t>(c));
  }

 private:
  std::bitset<256> Bits;
};

class PLAPI TFilterValidator : public TValidator {
 public:
  explicit TFilterValidator(const TCharSet& validChars);
  ~TFilterValidator() override;
  void Error(TWindow* owner) override;
  bool IsValidInput(LPWSTR str, bool suppressFill) override;
  bool IsValid(LPCWSTR str) override;

 protected:
  TCharSet ValidChars;
};

class PLAPI TRangeValidator : public TFilterValidator {
 public:
  TRangeValidator(long minValue, long maxValue);
  ~TRangeValidator() override;
  void Error(TWindow* owner) override;
  bool IsValid(LPCWSTR str) override;
  uint Transfer(LPWSTR str, void* buffer, TTransferDirection direction) override;
  long GetMin() const { return Min; }
  long GetMax() const { return Max; }
  void SetMin(long minValue) { Min = minValue; }
  void SetMax(long maxValue) { Max = maxValue; }

 protected:
  long Min;
  long Max;
};

}  // namespace owl
