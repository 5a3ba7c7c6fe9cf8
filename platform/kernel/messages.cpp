// FormatMessageW and the system's message texts (English).
#include <cstdio>
#include <cstring>
#include <cwchar>
#include <string>
#include <vector>

#include "kernel_internal.h"

namespace {

// Turns a message id or a caller's template into finished text. FormatMessageW picks the
// definition, either the caller's string or an entry found by FindSystemText in two constant
// tables, and hands it to Expand. Expand walks the definition once, resolves the percent escapes
// and, for each numbered insert, fetches a value through Arguments and renders it with
// FormatInsert. The helpers report failure by false or null and leave the last error alone;
// FormatMessageW sets it. The result is built in a std::wstring and reaches the caller's memory
// only after every step has succeeded.
struct SystemText {
  DWORD id;
  const wchar_t* text;  // without the final line break
};

// Win32 error codes.
constexpr SystemText kWin32Texts[] = {
    {ERROR_SUCCESS, L"The operation completed successfully."},
    {ERROR_INVALID_FUNCTION, L"Incorrect function."},
    {ERROR_FILE_NOT_FOUND, L"The system cannot find the file specified."},
    {ERROR_PATH_NOT_FOUND, L"The system cannot find the path specified."},
    {ERROR_TOO_MANY_OPEN_FILES, L"The system cannot open the file."},
    {ERROR_ACCESS_DENIED, L"Access is denied."},
    {ERROR_INVALID_HANDLE, L"The handle is invalid."},
    {ERROR_NOT_ENOUGH_MEMORY, L"Not enough memory resources are available to process this command."},
    {ERROR_INVALID_DATA, L"The data is invalid."},
    {ERROR_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {ERROR_NO_MORE_FILES, L"There are no more files."},
    {ERROR_WRITE_FAULT, L"The system cannot write to the specified device."},
    {ERROR_READ_FAULT, L"The system cannot read from the specified device."},
    {ERROR_SHARING_VIOLATION, L"The process cannot access the file because it is being used by another process."},
    {ERROR_LOCK_VIOLATION,
     L"The process cannot access the file because another process has locked a portion of the file."},
    {ERROR_HANDLE_EOF, L"Reached the end of the file."},
    {ERROR_NOT_SUPPORTED, L"The request is not supported."},
    {ERROR_FILE_EXISTS, L"The file exists."},
    {ERROR_INVALID_PARAMETER, L"The parameter is incorrect."},
    {ERROR_BUFFER_OVERFLOW, L"The file name is too long."},
    {ERROR_DISK_FULL, L"There is not enough space on the disk."},
    {ERROR_CALL_NOT_IMPLEMENTED, L"This function is not supported on this system."},
    {ERROR_INSUFFICIENT_BUFFER, L"The data area passed to a system call is too small."},
    {ERROR_INVALID_NAME, L"The filename, directory name, or volume label syntax is incorrect."},
    {ERROR_MOD_NOT_FOUND, L"The specified module could not be found."},
    {ERROR_PROC_NOT_FOUND, L"The specified procedure could not be found."},
    {ERROR_NEGATIVE_SEEK, L"An attempt was made to move the file pointer before the beginning of the file."},
    {ERROR_NOT_LOCKED, L"The segment is already unlocked."},
    {ERROR_BAD_ARGUMENTS, L"One or more arguments are not correct."},
    {ERROR_ALREADY_EXISTS, L"Cannot create a file when that file already exists."},
    {ERROR_BAD_EXE_FORMAT, L"%1 is not a valid Win32 application."},
    {ERROR_FILENAME_EXCED_RANGE, L"The filename or extension is too long."},
    {ERROR_MORE_DATA, L"More data is available."},
    {ERROR_DIRECTORY, L"The directory name is invalid."},
    {ERROR_MR_MID_NOT_FOUND, L"The system cannot find message text for message number 0x%1 in the message file for %2."},
    {ERROR_NOACCESS, L"Invalid access to memory location."},
    {ERROR_INVALID_FLAGS, L"Invalid flags."},
    {ERROR_NO_UNICODE_TRANSLATION, L"No mapping for the Unicode character exists in the target multi-byte code page."},
    {ERROR_OLD_WIN_VERSION, L"The specified program requires a newer version of Windows."},
    {ERROR_INVALID_WINDOW_HANDLE, L"Invalid window handle."},
    {ERROR_CANNOT_FIND_WND_CLASS, L"Cannot find window class."},
    {ERROR_CLASS_ALREADY_EXISTS, L"Class already exists."},
    {ERROR_CLASS_DOES_NOT_EXIST, L"Class does not exist."},
    {ERROR_TIMEOUT, L"This operation returned because the timeout period expired."},
    {ERROR_RESOURCE_DATA_NOT_FOUND, L"The specified image file did not contain a resource section."},
    {ERROR_RESOURCE_TYPE_NOT_FOUND, L"The specified resource type cannot be found in the image file."},
    {ERROR_RESOURCE_NAME_NOT_FOUND, L"The specified resource name cannot be found in the image file."},
    {ERROR_RESOURCE_LANG_NOT_FOUND, L"The specified resource language ID cannot be found in the image file."},
};

// HRESULTs that are not Win32 errors (those of facility 7 take the text of their Win32 code).
constexpr SystemText kHresultTexts[] = {
    {0x8000FFFFu, L"Catastrophic failure"},
    {0x80004001u, L"Not implemented"},
    {0x80004002u, L"No such interface supported"},
    {0x80004003u, L"Invalid pointer"},
    {0x80004004u, L"Operation aborted"},
    {0x80004005u, L"Unspecified error"},
    {0x8000000Au, L"The data necessary to complete this operation is not yet available."},
    {0x8000000Bu, L"The operation attempted to access data outside the valid range"},
    {0x80040110u, L"Class does not support aggregation (or class object is remote)"},
    {0x80040111u, L"ClassFactory cannot supply requested class"},
    {0x80040154u, L"Class not registered"},
    {0x800401F0u, L"CoInitialize has not been called."},
    {0x800401F3u, L"Invalid class string"},
    {0x800401FBu, L"Object is already registered"},
    {0x800401FCu, L"Object is not registered"},
    {0x80010106u, L"Cannot change thread mode after it is set."},
    {0x80040007u, L"Uninitialized object"},
    {0x80020003u, L"Member not found."},
    {0x80020004u, L"Parameter not found."},
    {0x80020005u, L"Type mismatch."},
    {0x80020008u, L"Bad variable type."},
    {0x8002000Au, L"Out of present range."},
    {0x8002000Du, L"Memory is locked."},
    {0x8002000Eu, L"Invalid number of parameters."},
    {0x80030001u, L"Unable to perform requested operation."},
    {0x80030002u, L"%1 could not be found."},
    {0x80030003u, L"The path %1 could not be found."},
    {0x80030004u, L"There are insufficient resources to open another file."},
    {0x80030005u, L"Access Denied."},
    {0x80030006u, L"Attempted an operation on an invalid object."},
    {0x80030008u, L"There is insufficient memory available to complete operation."},
    {0x80030009u, L"Invalid pointer error."},
    {0x80030012u, L"There are no more entries to return."},
    {0x80030019u, L"An error occurred during a seek operation."},
    {0x8003001Du, L"A disk error occurred during a write operation."},
    {0x8003001Eu, L"A disk error occurred during a read operation."},
    {0x80030020u, L"A share violation has occurred."},
    {0x80030021u, L"A lock violation has occurred."},
    {0x80030050u, L"%1 already exists."},
    {0x80030057u, L"Invalid parameter error."},
    {0x80030070u, L"There is insufficient disk space to complete operation."},
    {0x800300FBu, L"The file %1 is not a valid compound file."},
    {0x800300FCu, L"The name %1 is not valid."},
    {0x800300FDu, L"An unexpected error occurred."},
    {0x800300FEu, L"That function is not implemented."},
    {0x800300FFu, L"Invalid flag error."},
    {0x80030102u, L"Attempted to use an object that has ceased to exist."},
    {0x80030103u, L"Can't save."},
    {0x80030104u, L"The compound file %1 was produced with an incompatible version of storage."},
    {0x80030105u, L"The compound file %1 was produced with a newer version of storage."},
    {0x80030109u, L"The compound file %1 is corrupt."},
};

// Returns a pointer to a constant literal, which the caller must not free, or null when neither
// table has the id.
const wchar_t* FindSystemText(DWORD id) {
  // Facility 7 wraps a Win32 code in the low 16 bits: 0x80070005 becomes 5, which is
  // ERROR_ACCESS_DENIED and yields "Access is denied."
  if ((id & 0xFFFF0000u) == 0x80070000u) id &= 0xFFFF;  // an HRESULT of a Win32 error
  for (const SystemText& t : kWin32Texts)
    if (t.id == id) return t.text;
  // An id reduced above is at most 0xFFFF and so cannot match here, where every id has its top bit
  // set.
  for (const SystemText& t : kHresultTexts)
    if (t.id == id) return t.text;
  return nullptr;
}

// Accepts a language by its primary part, whatever the sublanguage: 0 (neutral), 0x0409 and 0x0809
// pass, while 0x0407 has primary part 7 and is refused.
bool EnglishAccepted(DWORD language) {
  WORD primary = PRIMARYLANGID(static_cast<LANGID>(language));
  // The cast to LANGID drops the upper 16 bits, so they are tested separately; otherwise
  // 0x00010409 would pass as 0x0409.
  return (language >> 16) == 0 && (primary == LANG_NEUTRAL || primary == LANG_ENGLISH);
}

// One argument, taken in order from a va_list or by number from an array.
class Arguments {
 public:
  // With array set, the pointer is really the address of a DWORD_PTR array that was passed under
  // the va_list type. The caller keeps ownership of either form.
  Arguments(va_list* list, bool array) : list_(list), array_(array) {}
  // Arguments of a va_list must be consumed in order; inserts refer to them by number, so the
  // values seen so far are kept.
  bool Get(int number, DWORD_PTR& out) {
    // A message with inserts but no arguments fails here, and FormatMessageW then reports
    // ERROR_INVALID_PARAMETER.
    if (!list_) return false;
    if (array_) {
      // Insert numbers start at 1, so %1 reads element 0. The array carries no length; the caller
      // must supply as many elements as the highest number used.
      out = reinterpret_cast<DWORD_PTR*>(list_)[number - 1];
      return true;
    }
    // If %3 comes first in the text, three values are read and kept; a later %1 then takes
    // seen_[0] without touching the list. Reading through the pointer moves the caller's own
    // va_list forward.
    while (static_cast<int>(seen_.size()) < number) {
      // Every insert argument of a va_list is pointer-sized or an int promoted to it; the
      // platform reads them with the type of the insert's format, and on this ABI both kinds
      // take one slot.
      seen_.push_back(va_arg(*list_, DWORD_PTR));
    }
    out = seen_[static_cast<size_t>(number - 1)];
    return true;
  }

 private:
  va_list* list_;
  bool array_;
  std::vector<DWORD_PTR> seen_;
};

// Formats one insert with a printf format of the platform's dialect.
bool FormatInsert(const std::wstring& spec, DWORD_PTR arg, std::wstring& out) {
  // spec: flags, width, precision, size prefix, conversion (without '%').
  if (spec.empty()) return false;
  // The last character is the conversion and the rest is peeled from the right. For "08I64x" conv
  // is 'x', the size becomes "I64" and head is left as "08".
  wchar_t conv = spec.back();
  std::wstring head = spec.substr(0, spec.size() - 1);
  std::wstring size;
  // The double letters must precede the single ones: if "l" were tried first on "ll", one 'l'
  // would stay in head and the check below would reject the insert.
  for (const wchar_t* prefix : {L"I64", L"I32", L"ll", L"hh", L"h", L"l", L"w", L"I"}) {
    size_t n = std::wcslen(prefix);
    if (head.size() >= n && head.compare(head.size() - n, n, prefix) == 0) {
      size = prefix;
      head.resize(head.size() - n);
      break;
    }
  }
  // Only flags, width and precision may remain. This keeps a stray percent sign or a second
  // conversion out of the format given to swprintf, which would then read arguments that were not
  // passed.
  if (head.find_first_not_of(L"-+ #0123456789.") != std::wstring::npos) return false;
  wchar_t buf[512];
  int n = -1;
  switch (conv) {
    case L's':
    case L'S': {
      // Here a plain 's' means wide text and a plain 'S' narrow text, as in the platform's wide
      // printf functions, so "hs" is narrow too.
      bool narrow = (conv == L'S') != (size == L"h");
      if (size == L"l" || size == L"w") narrow = false;
      // The C library's own swprintf takes "%s" as narrow text, so wide text has to be asked for
      // as "%ls".
      std::wstring fmt = L"%" + head + (narrow ? L"s" : L"ls");
      // A null string prints as "(null)", with width and precision ignored, rather than being
      // dereferenced below.
      if (!arg) {
        out += L"(null)";
        return true;
      }
      if (narrow) {
        // Narrow text in the ANSI code page.
        const char* s = reinterpret_cast<const char*>(arg);
        // The length -1 makes the count include the terminator; a result of 0 means the conversion
        // failed, and the insert then comes out as an empty string.
        int len = MultiByteToWideChar(CP_ACP, 0, s, -1, nullptr, 0);
        std::wstring w(static_cast<size_t>(len > 0 ? len : 1), L'\0');
        if (len > 0) MultiByteToWideChar(CP_ACP, 0, s, -1, w.data(), len);
        // Cuts off the terminator that the conversion wrote into the string.
        w.resize(std::wcslen(w.c_str()));
        // The text is wide by now, so the format must ask for wide text as well.
        fmt = L"%" + head + L"ls";
        // The 600 extra units leave room for padding. A field width that does not fit makes
        // swprintf return a negative value, and the insert fails instead of being cut.
        std::wstring tmp(w.size() + 600, L'\0');
        n = std::swprintf(tmp.data(), tmp.size(), fmt.c_str(), w.c_str());
        if (n < 0) return false;
        out.append(tmp.c_str(), static_cast<size_t>(n));
        return true;
      }
      const wchar_t* s = reinterpret_cast<const wchar_t*>(arg);
      // Same sizing as for narrow text: a string of 3 units gets a buffer of 603.
      std::wstring tmp(std::wcslen(s) + 600, L'\0');
      n = std::swprintf(tmp.data(), tmp.size(), fmt.c_str(), s);
      if (n < 0) return false;
      out.append(tmp.c_str(), static_cast<size_t>(n));
      return true;
    }
    case L'c':
    case L'C': {
      // A narrow character keeps only its low byte; a wide one keeps the whole value before the
      // cast to wchar_t.
      wchar_t c = static_cast<wchar_t>(arg & ((conv == L'C') != (size == L"h") ? 0xFF : 0xFFFFFFFFu));
      std::wstring fmt = L"%" + head + L"lc";
      n = std::swprintf(buf, 512, fmt.c_str(), static_cast<wint_t>(c));
      break;
    }
    case L'd':
    case L'i':
    case L'u':
    case L'x':
    case L'X':
    case L'o': {
      // The prefix "l" is absent on purpose: long has 32 bits in the platform's dialect, whereas
      // "I" alone means pointer-sized, which is 64 bits here.
      bool is64 = size == L"I64" || size == L"ll" || size == L"I";
      // Each integer is printed through "ll", so the value must first be cut to its true width and
      // then widened with the right sign.
      std::wstring fmt = L"%" + head + L"ll" + std::wstring(1, conv);
      bool isSigned = conv == L'd' || conv == L'i';
      if (is64) {
        n = isSigned ? std::swprintf(buf, 512, fmt.c_str(), static_cast<long long>(arg))
                     : std::swprintf(buf, 512, fmt.c_str(), static_cast<unsigned long long>(arg));
      } else if (size == L"h") {
        // The cast to 16 bits drops the upper part: 0x12345 with "hu" becomes 0x2345 and prints as
        // 9029.
        n = isSigned ? std::swprintf(buf, 512, fmt.c_str(), static_cast<long long>(static_cast<int16_t>(arg)))
                     : std::swprintf(buf, 512, fmt.c_str(), static_cast<unsigned long long>(static_cast<uint16_t>(arg)));
      } else {
        // The upper half of the slot is not part of a 32-bit argument. 0xFFFFFFFF prints as -1
        // with 'd' and as 4294967295 with 'u'; without the inner cast 'd' would give 4294967295
        // too.
        n = isSigned ? std::swprintf(buf, 512, fmt.c_str(), static_cast<long long>(static_cast<int32_t>(arg)))
                     : std::swprintf(buf, 512, fmt.c_str(), static_cast<unsigned long long>(static_cast<uint32_t>(arg)));
      }
      break;
    }
    case L'p': {
      // Pointers have a fixed form of 16 upper-case digits without a prefix, whatever flags or
      // width the spec holds: 0x1234 gives 0000000000001234.
      n = std::swprintf(buf, 512, L"%016llX", static_cast<unsigned long long>(arg));
      break;
    }
    default:
      return false;
  }
  // Reached when the result does not fit in the 512 units of buf, for example with a field width
  // of 600.
  if (n < 0) return false;
  out.append(buf, static_cast<size_t>(n));
  return true;
}

// Expands a message definition into its output text.
bool Expand(const wchar_t* text, bool ignoreInserts, Arguments& args, DWORD width, std::wstring& out) {
  // Only the full mask value asks for joining; with any other width, line breaks in the definition
  // stay line breaks.
  const bool joinLines = width == FORMAT_MESSAGE_MAX_WIDTH_MASK;
  for (const wchar_t* p = text; *p;) {
    wchar_t c = *p;
    if (c == L'\r' || c == L'\n') {
      // A line break of the definition text itself.
      if (c == L'\r' && p[1] == L'\n') ++p;
      ++p;
      // A single CR or LF is normalised to CR LF here. Breaks written as %n do not pass this
      // branch and survive joining.
      out += joinLines ? L" " : L"\r\n";
      continue;
    }
    if (c != L'%') {
      out += c;
      ++p;
      continue;
    }
    wchar_t d = p[1];
    if (d == 0) {
      // A lone '%' at the end is dropped.
      ++p;
      continue;
    }
    if (d >= L'1' && d <= L'9') {
      // The first digit is 1 to 9 and at most one more is taken, so numbers run from 1 to 99;
      // "%123" is insert 12 followed by a literal 3.
      int number = d - L'0';
      const wchar_t* q = p + 2;
      if (*q >= L'0' && *q <= L'9') number = number * 10 + (*q++ - L'0');
      // An insert without a spec between exclamation marks is a wide string.
      std::wstring spec = L"s";
      const wchar_t* afterSpec = q;
      if (*q == L'!') {
        // For "%1!08X!" the spec is "08X" and afterSpec points behind the second mark; the
        // argument 0x1F then prints as 0000001F.
        const wchar_t* end = std::wcschr(q + 1, L'!');
        // An opening mark needs a closing one, even when inserts are ignored. Text that wants a
        // plain exclamation mark after an insert writes it as "%1%!".
        if (!end) return false;
        spec.assign(q + 1, end);
        afterSpec = end + 1;
      }
      // The insert is copied unchanged, spec included, and no argument is read, so a null argument
      // list is fine. The other escapes, such as %n and %%, are still expanded.
      if (ignoreInserts) {
        out.append(p, afterSpec);
        p = afterSpec;
        continue;
      }
      // A star would take its width from a further argument, which this one-value path cannot
      // supply. Testing here refuses it before an argument is fetched.
      if (spec.find(L'*') != std::wstring::npos) return false;
      DWORD_PTR arg = 0;
      if (!args.Get(number, arg)) return false;
      if (!FormatInsert(spec, arg, out)) return false;
      p = afterSpec;
      continue;
    }
    switch (d) {
      // Everything behind %0 is left out, not just the line break.
      case L'0': return true;  // end of the message, no final line break
      case L'n': out += L"\r\n"; break;
      case L't': out += L'\t'; break;
      case L'r': out += L'\r'; break;
      case L'b': out += L' '; break;
      default: out += d; break;  // "%%", "%.", "%!", "% "
    }
    // Steps over the percent sign and the character that followed it.
    p += 2;
  }
  return true;
}

}  // namespace

// Returns the length in UTF-16 units without the terminator, or 0 on failure with the last error
// set. A message that expands to nothing also returns 0, but leaves the last error as it was.
DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD messageId, DWORD languageId, LPWSTR buffer, DWORD size,
                     va_list* arguments) {
  const bool fromString = (flags & FORMAT_MESSAGE_FROM_STRING) != 0;
  const bool fromSystem = (flags & FORMAT_MESSAGE_FROM_SYSTEM) != 0;
  const bool fromModule = (flags & FORMAT_MESSAGE_FROM_HMODULE) != 0;
  const bool allocate = (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) != 0;
  const bool ignoreInserts = (flags & FORMAT_MESSAGE_IGNORE_INSERTS) != 0;
  if (!buffer) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // With ALLOCATE_BUFFER the argument is really the address of a pointer. Clearing it first means
  // that every later failure leaves the caller with null instead of a stale pointer.
  if (allocate) *reinterpret_cast<LPWSTR*>(buffer) = nullptr;

  std::wstring definition;
  if (fromString) {
    // A caller's string excludes both other sources, and it must not be null.
    if (fromSystem || fromModule || !source) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return 0;
    }
    definition = static_cast<const wchar_t*>(source);
  } else if (fromSystem || fromModule) {
    // Modules carry no message tables here; FROM_HMODULE | FROM_SYSTEM falls back to the
    // system's table, FROM_HMODULE alone finds nothing.
    if (!EnglishAccepted(languageId)) {
      SetLastError(ERROR_RESOURCE_LANG_NOT_FOUND);
      return 0;
    }
    const wchar_t* text = fromSystem ? FindSystemText(messageId) : nullptr;
    if (!text) {
      SetLastError(ERROR_MR_MID_NOT_FOUND);
      return 0;
    }
    definition = text;
    // The tables hold their texts without a break. Adding it before Expand lets line joining treat
    // it like any other, so "Access is denied." then ends in a space.
    definition += L"\r\n";
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }

  Arguments args(arguments, (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0);
  std::wstring out;
  // The mask selects the low byte of the flags, which carries the width.
  if (!Expand(definition.c_str(), ignoreInserts, args, flags & FORMAT_MESSAGE_MAX_WIDTH_MASK, out)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  // The platform's limit on a formatted message: 64 KiB of UTF-16.
  if (out.size() >= 32768) {
    SetLastError(ERROR_MORE_DATA);
    return 0;
  }
  if (allocate) {
    // When allocating, size is a minimum in characters, not a limit: a text of 5 units with size
    // 100 gets 100 units, and with size 0 it gets 6.
    size_t units = out.size() + 1 > size ? out.size() + 1 : size;
    auto* mem = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (!mem) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return 0;
    }
    std::memcpy(mem, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
    *reinterpret_cast<LPWSTR*>(buffer) = mem;
    // The block now belongs to the caller, who releases it with LocalFree.
    return static_cast<DWORD>(out.size());
  }
  // The terminator needs room as well: 5 units fit only if size is at least 6. A buffer that is
  // too small is left untouched.
  if (out.size() + 1 > size) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  std::memcpy(buffer, out.c_str(), (out.size() + 1) * sizeof(WCHAR));
  return static_cast<DWORD>(out.size());
}
