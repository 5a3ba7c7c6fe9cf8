/*
 * Checks and converts the numbers typed into dialog edits. IsValid applies the character filter,
 * then ParseWhole, which turns the user's decimal separator into a full stop and lets wcstod read
 * the text. Transfer uses the same parser to read and puts the separator back when it writes. The
 * edit classes only choose a validator and its bounds.
 */
#include "ui/edits/validating_edit.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cwchar>
#include <string>

#include "foundation/locale/localeinfo.h"
#include "foundation/resstring.h"
#include "foundation/streams.h"
#include "ui/device.h"

namespace {

constexpr UINT kRangeErrorString = 20001;  // the host's "%1 to %2" range message

// Only the first character of the locale's separator counts; an empty separator gives the full
// stop.
WCHAR UserDecimalSeparator() {
  const WCHAR c = LocaleInfo::Instance().decimalSeparator[0];
  return c ? c : L'.';
}

owl::TCharSet FilterSet() {
  owl::TCharSet set(L"-+eE0-9");
  set.Enable(UserDecimalSeparator());
  return set;
}

}  // namespace

// ---- FltRangeValidator --------------------------------------------------------------------------

FltRangeValidator::FltRangeValidator(double upper, double lower)
    : owl::TFilterValidator(FilterSet()), upper_(upper), lower_(lower) {}

FltRangeValidator::~FltRangeValidator() = default;

// *value is written only on success. With a decimal comma, "1,5" becomes "1.5" and gives 1.5,
// while a typed "1.5" is refused.
bool FltRangeValidator::ParseWhole(LPCWSTR text, double* value) {
  if (!text || !*text) return false;
  // The text in the classic form: the user's separator becomes the full stop; a full stop the
  // user's locale does not use is no separator.
  const WCHAR separator = UserDecimalSeparator();
  std::wstring classic;
  for (const WCHAR* p = text; *p; ++p) {
    if (*p == separator) classic += L'.';
    else if (*p == L'.') return false;
    else classic += *p;
  }
  // wcstod alone would also take leading blanks, hexadecimal such as 0x1F and words such as inf or
  // nan.
  if (classic.find_first_not_of(L"+-eE0123456789.") != std::wstring::npos) return false;
  // wcstod with the C library's classic numeric conventions (the module never sets LC_NUMERIC
  // to anything with another radix for these characters).
  wchar_t* end = nullptr;
  errno = 0;
  const double v = std::wcstod(classic.c_str(), &end);
  // An end at the start means no number, an end before the terminator means leftover text as in
  // "2-3", and an overflow such as 1e999 comes back infinite.
  if (end == classic.c_str() || *end != 0 || !std::isfinite(v)) return false;
  *value = v;
  return true;
}

bool FltRangeValidator::IsValid(LPCWSTR text) {
  if (!owl::TFilterValidator::IsValid(text)) return false;
  double x = 0;
  if (!ParseWhole(text, &x)) return false;
  return lower_ <= x && x <= upper_;
}

std::wstring FltRangeValidator::ErrorText(double lower, double upper) {
  static const ORV::String format = ORV::LoadResString(nullptr, kRangeErrorString, true);
  ORV::OFormatStringStream s(format);
  s << lower << upper;
  return s.str().c_str();
}

// The argument is not used: the box belongs to the main window's last active pop-up, so that it
// lies over an open dialog. Without a framework window there, a task-modal box takes its place.
void FltRangeValidator::Error(owl::TWindow*) {
  const std::wstring text = ErrorText(lower_, upper_);
  const LPCWSTR caption = GetApplicationName();
  owl::TApplication* app = owl::GetApplicationObject();
  owl::TWindow* main = app ? app->GetMainWindow() : nullptr;
  HWND popup = (main && main->GetHandle()) ? ::GetLastActivePopup(main->GetHandle()) : nullptr;
  owl::TWindow* owner = popup ? owl::GetWindowPtr(popup) : nullptr;
  if (owner) {
    owner->MessageBox(text.c_str(), caption, MB_ICONEXCLAMATION);
  } else {
    ::MessageBoxExW(::GetActiveWindow(), text.c_str(), caption, MB_TASKMODAL | MB_ICONEXCLAMATION, 0);
  }
}

owl::uint FltRangeValidator::Transfer(LPWSTR text, void* buffer, owl::TTransferDirection direction) {
  if (!HasOption(owl::voTransfer)) return 0;
  if (text && buffer) {
    if (direction == owl::tdGetData) {
      double v = 0;
      // Text that is no number is transferred as 0, so the buffer is written either way.
      if (!ParseWhole(text, &v)) v = 0;
      *static_cast<double*>(buffer) = v;
    } else if (direction == owl::tdSetData) {
      char narrow[64];
      // Six significant digits are kept: 1234567 is written as 1.23457e+06. No length is passed
      // in, so the caller's text must have room for the result.
      std::snprintf(narrow, sizeof narrow, "%lg", *static_cast<const double*>(buffer));
      const WCHAR separator = UserDecimalSeparator();
      WCHAR* out = text;
      for (const char* p = narrow; *p; ++p) *out++ = *p == '.' ? separator : static_cast<WCHAR>(*p);
      *out = 0;
    }
  }
  // The size is reported even when text or buffer is null and nothing moved.
  return sizeof(double);
}

namespace ORVControls {
ORVRangeValidator::~ORVRangeValidator() = default;
}  // namespace ORVControls

// ---- Edits ----------------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(ValidatingEdit, owl::TEdit)
  EV_WM_CHAR,
  EV_WM_CHILDINVALID,
END_RESPONSE_TABLE;

ValidatingEdit::ValidatingEdit(owl::TWindow* parent, int id) : owl::TEdit(parent, id, 255, nullptr) {}
ValidatingEdit::~ValidatingEdit() = default;

DoubleEdit::DoubleEdit(owl::TWindow* parent, int id, double lower, double upper) : ValidatingEdit(parent, id) {
  // The validator takes the upper bound first, the reverse of this constructor.
  SetValidator(new FltRangeValidator(upper, lower));
}
DoubleEdit::~DoubleEdit() = default;

IntEdit::IntEdit(owl::TWindow* parent, int id, int upper) : ValidatingEdit(parent, id) {
  SetValidator(new ORVControls::ORVRangeValidator(1, upper));
  Attr.Style |= ES_NUMBER;
}
IntEdit::~IntEdit() = default;

void IntEdit::SetupWindow() {
  ValidatingEdit::SetupWindow();
  // The style can be changed only once the window exists, hence after the base set-up.
  ModifyStyle(0, ES_NUMBER);
}
