#include "foundation/xorv.h"

#include <cwchar>
#include <iostream>
#include <new>

#include "foundation/resstring.h"

const char* xmsg::what() const noexcept { return message_.c_str(); }

XORV::XORV(HRESULT code) : code_(static_cast<uint32_t>(code)), message_(ORV::ErrorText(code)) { WriteBootLog(); }

XORV::XORV(const ORV::String& text, HRESULT code) : code_(static_cast<uint32_t>(code)), message_(text) {
  if (code != 0 && code != ORV::XORV_E_OWNTEXT && code != ORV::XORV_E_OWNTEXT2) {
    ORV::String extra = ORV::ErrorText(code);
    message_.AppendChar(L'\n');
    message_.AppendString(extra);
  }
  WriteBootLog();
}

XORV::~XORV() = default;

ORV::String XORV::Message() const { return message_; }

const char* XORV::what() const noexcept {
  try {
    {
      ORV::String m = Message();
      if (std::wcscmp(m.c_str(), message_.c_str()) != 0) message_.Assign(m);
    }
    // Once the message is unique its narrow copy stays put, so repeated calls return the
    // same pointer for the life of the exception.
    return message_.ToNarrow();
  } catch (...) {
    return "";
  }
}

void XORV::WriteBootLog() const noexcept {
  try {
    std::wostream& log = std::wcerr;
    if (!log.good()) log.clear();
    log << L"ORVBOOTLOG: " << L"XORV: " << message_.c_str() << log.widen('\n');
    log.flush();
  } catch (...) {
    // The boot log never turns an error into another one.
  }
}

namespace ORV {

XLockBytesCreate::XLockBytesCreate() : XORV(HRESULT_FROM_WIN32(GetLastError())) {}

namespace {

// Host string ids of the module's codes, indexed by the low word minus 0x8200 (0 = no text).
constexpr UINT kModuleErrorStringIds[31] = {
    0xE001, 0xE002, 0xE003, 0xE004, 0xE005, 0xE005, 0xE008, 0xE006,  // 0x8200 to 0x8207
    0xE007, 0xE00A, 0,      0,      0,      0,      0,      0,       // 0x8208 to 0x820F
    0,      0,      0xE00E, 0,      0,      0,      0,      0,       // 0x8210 to 0x8217
    0,      0,      0xE00F, 0xE010, 0,      0xE011, 0,               // 0x8218 to 0x821E
};

}  // namespace

String ModuleErrorText(HRESULT code) {
  if (code == XORV_E_OWNTEXT || code == XORV_E_OWNTEXT2 || code == XORV_E_REPORTED) return String();
  if (!IsModuleErrorCode(code)) return String();
  const int i = static_cast<int>(static_cast<uint32_t>(code) & 0xFFFF) - 0x8200;
  if (i < 0 || i >= 31 || kModuleErrorStringIds[i] == 0) return String();
  return LoadResString(nullptr, kModuleErrorStringIds[i], true);
}

String ErrorText(HRESULT code) {
  if (code == STG_E_OLDDLL_CODE) code = XORV_E_NEWERVERSION;
  if (IsModuleErrorCode(code)) return ModuleErrorText(code);

  const uint32_t c = static_cast<uint32_t>(code);
  const DWORD id = (c & 0x1FFF0000u) == 0x00070000u ? (c & 0xFFFFu) : c;
  WCHAR buffer[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id,
                           0x400, buffer, 510, nullptr);
  if (n > 510) n = 510;
  buffer[n] = L'\0';
  if (n > 1) {
    if (buffer[n - 2] == L'\r' && buffer[n - 1] == L'\n') {
      n -= 2;
      buffer[n] = L'\0';
    }
    if (buffer[n > 0 ? n - 1 : 0] != L'.') {
      buffer[n++] = L'.';
      buffer[n] = L'\0';
    }
  }
  if (n == 0) return String();
  return String(buffer);
}

}  // namespace ORV
