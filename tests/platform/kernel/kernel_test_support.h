#pragma once
// Helpers shared by the kernel area's tests.
#include <string>

#include "pl/kernel.h"
#include "support/test_env.h"

namespace kt {

// ASCII/UTF-8 text to WCHAR and back through the platform's own conversion.
inline std::wstring W(const std::string& s) {
  if (s.empty()) return L"";
  int n = MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), nullptr, 0);
  std::wstring w(static_cast<size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, s.data(), static_cast<int>(s.size()), w.data(), n);
  return w;
}
inline std::string U8(const std::wstring& w) {
  if (w.empty()) return "";
  int n = WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), nullptr, 0, nullptr, nullptr);
  std::string s(static_cast<size_t>(n), '\0');
  WideCharToMultiByte(CP_UTF8, 0, w.data(), static_cast<int>(w.size()), s.data(), n, nullptr, nullptr);
  return s;
}
// A path in the test's temporary folder.
inline std::wstring TempPath(const std::string& name) { return W(testenv::TempDir() + "/" + name); }

}  // namespace kt
