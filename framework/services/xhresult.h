#pragma once
// XHResult: an exception that carries a failing HRESULT and nothing else (no boot-log line, no
// text lookup). The framework loader raises it for failures of the calls it makes.
#include <exception>

#include <windows.h>

class XHResult : public std::exception {
 public:
  explicit XHResult(HRESULT code) noexcept;
  HRESULT Code() const noexcept { return code_; }
  // "HRESULT 0x%08X"
  const char* what() const noexcept override { return text_; }

 private:
  HRESULT code_;
  char text_[24];
};
