#pragma once
// Numeric entry fields of the module's dialogs: ValidatingEdit (an edit bound to a dialog's
// control, text limit 255), DoubleEdit (a floating-point number in a closed range, through
// FltRangeValidator) and IntEdit (a whole number from 1 to a maximum, through
// ORVControls::ORVRangeValidator and the numbers-only style).
//
// The edit consults its validator on every typed character (IsValidInput: characters outside
// the filter are refused) and when its value is checked with error reporting (IsValid, then
// Error). The whole-text check is true only when the whole text is a number in the range: a
// text that is empty, holds a second number or stops half-way ("1e", "--5", "2-3") is refused,
// never read as 0.
#include <owl/edit.h>
#include <owl/validate.h>

// A floating-point range [lower, upper] over the characters "-+eE0-9" and the user's decimal
// separator. The upper bound comes first.
class FltRangeValidator : public owl::TFilterValidator {
 public:
  FltRangeValidator(double upper, double lower);
  ~FltRangeValidator() override;

  // The message box of host string 20001 with %1 the lower and %2 the upper bound.
  void Error(owl::TWindow* owner) override;
  bool IsValid(LPCWSTR text) override;
  // With the transfer option: get data stores the text's number as a double, set data writes
  // the buffer's double with "%lg" (the user's decimal separator in place of the full stop);
  // both answer 8. Without the option nothing moves and the answer is 0.
  owl::uint Transfer(LPWSTR text, void* buffer, owl::TTransferDirection direction) override;

  double Upper() const noexcept { return upper_; }
  double Lower() const noexcept { return lower_; }

  // The whole text as a number written with the user's decimal separator; false for anything
  // else (empty, partly a number, not finite).
  static bool ParseWhole(LPCWSTR text, double* value);
  // The message the error box shows.
  static std::wstring ErrorText(double lower, double upper);

 private:
  double upper_;
  double lower_;
};

namespace ORVControls {
// The framework's whole-number range validator.
class ORVRangeValidator : public owl::TRangeValidator {
 public:
  ORVRangeValidator(long minValue, long maxValue) : owl::TRangeValidator(minValue, maxValue) {}
  ~ORVRangeValidator() override;
};
}  // namespace ORVControls

class ValidatingEdit : public owl::TEdit {
 public:
  ~ValidatingEdit() override;

 protected:
  ValidatingEdit(owl::TWindow* parent, int id);
  DECLARE_RESPONSE_TABLE(ValidatingEdit);
};

class DoubleEdit : public ValidatingEdit {
 public:
  DoubleEdit(owl::TWindow* parent, int id, double lower, double upper);
  ~DoubleEdit() override;
};

class IntEdit : public ValidatingEdit {
 public:
  IntEdit(owl::TWindow* parent, int id, int upper);
  ~IntEdit() override;

 protected:
  // A control of a dialog template takes its styles from the template: ES_NUMBER is added to
  // the window too.
  void SetupWindow() override;
};
