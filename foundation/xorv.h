#pragma once
// The module's exceptions and the texts of its error codes.
//
// XORV carries an HRESULT and a message. Every XORV built from a code or a text writes one
// boot-log line, "ORVBOOTLOG: XORV: <message>", to the wide error stream; copies write none.
// Interface methods that the host calls catch it and return the carried code.
//
// The module's family of codes: facility 4 with the customer bit 0x20000000 and bit 0x8000
// set; the module's own codes are 0xA004xxxx with a low half of 0x8200 + n, n below 31. Their
// texts come from the host's string table (loaded with a null module, branded).
#include <cstdint>
#include <exception>
#include <string>

#include <windows.h>

#include "foundation/orvstring.h"

// An exception with a narrow message.
class xmsg : public std::exception {
 public:
  explicit xmsg(std::string message) : message_(std::move(message)) {}
  const char* what() const noexcept override;

 private:
  std::string message_;
};

class XORV : public std::exception {
 public:
  // message = ErrorText(code).
  explicit XORV(HRESULT code);
  // message = text, followed by "\n" and ErrorText(code) unless the code is 0, 0xA0048210
  // or 0xA0048211.
  XORV(const ORV::String& text, HRESULT code);
  // The text constructor by its name: throw XORV::XORVWithText(text, code).
  static XORV XORVWithText(const ORV::String& text, HRESULT code) { return XORV(text, code); }
  XORV(const XORV& other) = default;  // shares the message, writes no log line
  XORV& operator=(const XORV& other) = default;
  ~XORV() override;

  // The message's narrow copy in the thread's ANSI code page; lives as long as the exception.
  const char* what() const noexcept override;
  virtual ORV::String Message() const;

  HRESULT Code() const noexcept { return static_cast<HRESULT>(code_); }

 private:
  void WriteBootLog() const noexcept;

  uint32_t code_;
  mutable ORV::String message_;
};

namespace ORV {

// Module error codes the foundation knows by name.
constexpr HRESULT XORV_E_BADSTRINGRECORD = PL_HR(0xA0048203);  // malformed string record
constexpr HRESULT XORV_E_NEWERVERSION = PL_HR(0xA0048205);     // record version too new
constexpr HRESULT XORV_E_REPORTED = PL_HR(0xA004820F);         // already reported to the user
constexpr HRESULT XORV_E_OWNTEXT = PL_HR(0xA0048210);          // the exception's text says all
constexpr HRESULT XORV_E_OWNTEXT2 = PL_HR(0xA0048211);         // treated like XORV_E_OWNTEXT
constexpr HRESULT STG_E_OLDDLL_CODE = PL_HR(0x80030105);

// Thrown when the scratch file cannot be created: the code is the calling thread's last
// Win32 error as an HRESULT.
class XLockBytesCreate : public XORV {
 public:
  XLockBytesCreate();
};

// True for the module's family of codes.
constexpr bool IsModuleErrorCode(HRESULT code) {
  const uint32_t c = static_cast<uint32_t>(code);
  return (c & 0x1FFF0000u) == 0x00040000u && (c & 0x20008000u) == 0x20008000u;
}

// A readable text for any code: the host's text for the module's family, the system's
// message text (ending in ".") for everything else, or the empty string.
String ErrorText(HRESULT code);
// The host string-table text of a code of the module's family, or the empty string.
String ModuleErrorText(HRESULT code);

}  // namespace ORV
