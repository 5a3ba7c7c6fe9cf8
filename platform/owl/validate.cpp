// The validators of edit controls.
#include "owl/validate.h"

#include <cerrno>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "pl/user.h"

namespace owl {

// The base validator accepts everything and transfers nothing, so a derived class overrides only
// the checks it needs.
TValidator::TValidator() = default;
TValidator::~TValidator() = default;
void TValidator::Error(TWindow*) {}
bool TValidator::IsValidInput(LPWSTR, bool) { return true; }
bool TValidator::IsValid(LPCWSTR) { return true; }
uint TValidator::Transfer(LPWSTR, void*, TTransferDirection) { return 0; }
int TValidator::Adjust(tstring&, int&, int&, int) { return 0; }

// Joins the silent check with the message: IsValid decides, and Error is called only on refusal. A
// null string is checked as an empty one.
bool TValidator::Valid(LPCWSTR str, TWindow* owner) {
  if (IsValid(str ? str : L"")) return true;
  Error(owner);
  return false;
}

TCharSet::TCharSet(LPCWSTR chars) {
  if (!chars) return;
  for (const wchar_t* p = chars; *p; ++p) {
    // A dash forms a range only when a character follows it. In "0-9+-" the first dash gives 0 to
    // 9, while the last has nothing after it, so plus and dash are enabled as themselves. A
    // reversed range such as "9-0" enables nothing.
    if (p[1] == L'-' && p[2]) {
      for (wchar_t c = p[0]; c <= p[2]; ++c) Enable(c);
      p += 2;
    } else {
      Enable(*p);
    }
  }
}

namespace {
// The owner of a validator's message box: the window, else the active window.
int Report(TWindow* owner, LPCWSTR text) {
  // The null caption makes TWindow::MessageBox show the application's name as the title.
  if (owner && owner->GetHandle()) return owner->MessageBox(text, nullptr, MB_ICONEXCLAMATION | MB_OK);
  return ::MessageBoxW(::GetActiveWindow(), text, L"", MB_ICONEXCLAMATION | MB_OK | MB_TASKMODAL);
}
}  // namespace

TFilterValidator::TFilterValidator(const TCharSet& validChars) : ValidChars(validChars) {}
TFilterValidator::~TFilterValidator() = default;

void TFilterValidator::Error(TWindow* owner) { Report(owner, L"Invalid character in input"); }

// The bool argument is ignored. Null and empty strings pass, since they hold no forbidden
// character.
bool TFilterValidator::IsValidInput(LPWSTR str, bool) {
  if (!str) return true;
  for (const wchar_t* p = str; *p; ++p)
    if (!ValidChars.Has(*p)) return false;
  return true;
}

bool TFilterValidator::IsValid(LPCWSTR str) {
  if (!str) return true;
  for (const wchar_t* p = str; *p; ++p)
    if (!ValidChars.Has(*p)) return false;
  return true;
}

TRangeValidator::TRangeValidator(long minValue, long maxValue)
    : TFilterValidator(TCharSet(minValue >= 0 ? L"0-9+" : L"0-9+-")), Min(minValue), Max(maxValue) {
  // Reversed bounds are put in order: 100 and 1 become the range 1 to 100.
  if (Min > Max) std::swap(Min, Max);
}

TRangeValidator::~TRangeValidator() = default;

void TRangeValidator::Error(TWindow* owner) {
  std::wstring text = L"Value is not in the range " + std::to_wstring(Min) + L" to " + std::to_wstring(Max) + L".";
  Report(owner, text.c_str());
}

// A whole number (optionally signed, no other characters) within [Min, Max].
bool TRangeValidator::IsValid(LPCWSTR str) {
  // Unlike the filter, the range refuses null and empty text. The filter also rejects leading
  // spaces, which wcstoll would skip.
  if (!TFilterValidator::IsValid(str) || !str || !*str) return false;
  wchar_t* end = nullptr;
  // wcstoll sets errno on overflow but does not clear it on success, so an old ERANGE would reject
  // a good number.
  errno = 0;
  // long is 32 bits on Windows. The wider type lets 3000000000 be read exactly and then refused by
  // comparison with Max.
  long long v = std::wcstoll(str, &end, 10);
  // Text left over means it is not one whole number: "5-3" passes the filter but stops at the
  // dash, and a lone "+" is not consumed at all.
  if (errno == ERANGE || !end || *end) return false;
  return v >= Min && v <= Max;
}

uint TRangeValidator::Transfer(LPWSTR str, void* buffer, TTransferDirection direction) {
  if (!HasOption(voTransfer)) return 0;
  // With voTransfer set, the size is returned even when a pointer is null, so a caller can ask for
  // it without moving data.
  if (buffer && str) {
    if (direction == tdGetData) {
      long v = std::wcstol(str, nullptr, 10);
      *static_cast<long*>(buffer) = v;
    } else if (direction == tdSetData) {
      // str must have room for 32 wide characters, the limit given here.
      std::swprintf(str, 32, L"%ld", *static_cast<long*>(buffer));
    }
  }
  return sizeof(long);
}

}  // namespace owl
