// Exceptions, error texts and the boot-log lines on the wide error stream.
#include <gtest/gtest.h>

#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/xorv.h"

namespace {

// Captures what is written to the wide error stream while it lives.
class BootLogCapture {
 public:
  // Swapping the buffer needs buffer_ to be constructed already, which the declaration order of
  // the two members ensures. The destructor puts the old buffer back, so later output does not go
  // to a destroyed one.
  BootLogCapture() : old_(std::wcerr.rdbuf(&buffer_)) {}
  ~BootLogCapture() { std::wcerr.rdbuf(old_); }
  std::wstring Text() const { return buffer_.str(); }
  // The boot-log lines (a line that starts with the marker begins an entry).
  int Entries() const {
    // Counts entries, not lines: the second line of "Could not open\n<code text>" has no marker,
    // so such a message adds 1.
    int n = 0;
    std::wistringstream in(buffer_.str());
    for (std::wstring line; std::getline(in, line);)
      if (line.rfind(L"ORVBOOTLOG: XORV: ", 0) == 0) ++n;
    return n;
  }

 private:
  std::wstringbuf buffer_;
  std::wstreambuf* old_;
};

// Gives the system's text unaltered, with its trailing line break, for comparison with what
// ErrorText makes of it. FORMAT_MESSAGE_IGNORE_INSERTS is needed because no arguments are passed
// for placeholders such as %1. A failed lookup leaves n at 0 and gives an empty string.
std::wstring SystemText(DWORD id) {
  WCHAR buffer[512] = {};
  DWORD n = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, id, 0x400, buffer,
                           510, nullptr);
  return std::wstring(buffer, n);
}

TEST(Xorv, EveryNewExceptionWritesOneLineAndCopiesNone) {
  BootLogCapture log;
  {
    XORV a(E_FAIL);
    XORV b(ORV::String(L"own words"), ORV::XORV_E_OWNTEXT);
    // Copy construction, copy assignment and the copy made from a caught exception below must stay
    // silent. An entry stands for a new error, not for an object that carries it along.
    XORV copy(a);
    XORV assigned = b;
    assigned = a;
    try {
      throw XORV::XORVWithText(ORV::String(L"named"), 0);
    } catch (const XORV& caught) {
      EXPECT_STREQ(caught.Message().c_str(), L"named");
    }
    try {
      throw XORV(E_INVALIDARG);
    } catch (const XORV& caught) {
      XORV rethrown(caught);
      (void)rethrown;
    }
  }
  // The four are a, b, the thrown "named" and the thrown E_INVALIDARG, which the expected text
  // below lists in the order of construction.
  EXPECT_EQ(log.Entries(), 4);
  const std::wstring expected = L"ORVBOOTLOG: XORV: " + std::wstring(ORV::ErrorText(E_FAIL).c_str()) +
                                L"\nORVBOOTLOG: XORV: own words\nORVBOOTLOG: XORV: named\nORVBOOTLOG: XORV: " +
                                std::wstring(ORV::ErrorText(E_INVALIDARG).c_str()) + L"\n";
  EXPECT_EQ(log.Text(), expected);
}

TEST(Xorv, TextConstructorAppendsTheCodeText) {
  BootLogCapture log;
  struct Case {
    HRESULT code;
    bool appended;
  };
  // Code 0 and the two own-text codes leave the message as given. E_FAIL adds a line break and the
  // system text.
  for (const Case& c : {Case{0, false}, Case{ORV::XORV_E_OWNTEXT, false}, Case{ORV::XORV_E_OWNTEXT2, false},
                        Case{E_FAIL, true}}) {
    XORV e(ORV::String(L"Could not open"), c.code);
    EXPECT_EQ(e.Code(), c.code);
    std::wstring message = e.Message().c_str();
    if (!c.appended) {
      EXPECT_EQ(message, L"Could not open");
    } else {
      const std::wstring system = ORV::ErrorText(E_FAIL).c_str();
      EXPECT_FALSE(system.empty());
      EXPECT_EQ(message, L"Could not open\n" + system);
      EXPECT_EQ(message.back(), L'.');
    }
  }
  // A message with an appended code text spans two lines of the log.
  EXPECT_NE(log.Text().find(L"ORVBOOTLOG: XORV: Could not open\n" + std::wstring(ORV::ErrorText(E_FAIL).c_str()) +
                            L"\n"),
            std::wstring::npos);
}

TEST(Xorv, SystemTextsAreTrimmedAndEndInAStop) {
  // A Win32 HRESULT asks for the Win32 message, not for the HRESULT.
  std::wstring raw = SystemText(2);
  // Three characters at least leave one after the line break is cut off, so trimmed.back() has
  // something to read.
  ASSERT_GE(raw.size(), 3u);
  ASSERT_EQ(raw.substr(raw.size() - 2), L"\r\n");
  std::wstring trimmed = raw.substr(0, raw.size() - 2);
  if (trimmed.back() != L'.') trimmed += L'.';
  EXPECT_EQ(std::wstring(ORV::ErrorText(HRESULT_FROM_WIN32(2)).c_str()), trimmed);

  for (HRESULT code : {E_FAIL, E_OUTOFMEMORY, E_INVALIDARG, HRESULT_FROM_WIN32(ERROR_ACCESS_DENIED)}) {
    const std::wstring text = ORV::ErrorText(code).c_str();
    // The substr below throws when the text is shorter than two characters, so this has to be an
    // assertion that ends the test.
    ASSERT_GE(text.size(), 2u) << std::hex << code;
    EXPECT_EQ(text.back(), L'.');
    EXPECT_NE(text.substr(text.size() - 2), L"..");  // a text that had its stop gets no second one
    EXPECT_EQ(text.find(L"\r\n"), std::wstring::npos);
  }
  // A code without a system text gives the empty string.
  EXPECT_STREQ(ORV::ErrorText(PL_HR(0x8123ABCD)).c_str(), L"");
}

TEST(Xorv, ModuleFamilyAndOldDll) {
  // Both 0x20000000 and 0x8000 must be set. 0x20048000 passes without the severity bit, while
  // 0x80048203 and 0xA0040203 each lack one of the two.
  EXPECT_TRUE(ORV::IsModuleErrorCode(PL_HR(0xA0048203)));
  EXPECT_TRUE(ORV::IsModuleErrorCode(PL_HR(0x20048000)));
  EXPECT_FALSE(ORV::IsModuleErrorCode(PL_HR(0x80048203)));  // no customer bit
  EXPECT_FALSE(ORV::IsModuleErrorCode(PL_HR(0xA0040203)));  // no 0x8000
  EXPECT_FALSE(ORV::IsModuleErrorCode(E_FAIL));

  for (HRESULT code : {PL_HR(0xA0048210), PL_HR(0xA0048211), PL_HR(0xA004820F), PL_HR(0xA004820A),
                       PL_HR(0xA004821F), PL_HR(0xA0048100)}) {
    EXPECT_STREQ(ORV::ModuleErrorText(code).c_str(), L"") << std::hex << code;
  }
  EXPECT_EQ(std::wstring(ORV::ModuleErrorText(PL_HR(0xA0048204)).c_str()),
            std::wstring(ORV::ModuleErrorText(PL_HR(0xA0048205)).c_str()));
  EXPECT_EQ(std::wstring(ORV::ErrorText(ORV::STG_E_OLDDLL_CODE).c_str()),
            std::wstring(ORV::ErrorText(ORV::XORV_E_NEWERVERSION).c_str()));
}

TEST(Xorv, WhatIsTheNarrowMessage) {
  BootLogCapture log;
  XORV e(ORV::String(L"Fehler: \u00fcberlauf"), 0);
  const char* w = e.what();
  // The literal is split because b and e are hex digits and would otherwise be read as part of the
  // \xfc escape.
  EXPECT_STREQ(w, "Fehler: \xfc" "berlauf");  // code page 1252
  // This compares addresses, not characters: a second call must return the same pointer.
  EXPECT_EQ(e.what(), w);  // the pointer lives as long as the exception
  XORV copy(e);
  EXPECT_STREQ(copy.what(), w);
  EXPECT_STREQ(e.what(), w);
}

TEST(Xorv, LockBytesCreateCarriesTheLastError) {
  BootLogCapture log;
  struct Case {
    DWORD error;
    HRESULT code;
  };
  for (const Case& c : {Case{ERROR_ACCESS_DENIED, PL_HR(0x80070005)}, Case{0, 0},
                        Case{ERROR_DISK_FULL, PL_HR(0x80070070)}}) {
    // The constructor takes its code from the thread's last error, so nothing that could change
    // that value may come between these two lines. Error 112 (0x70) becomes 0x80070070, while 0
    // stays 0 and is still logged.
    SetLastError(c.error);
    ORV::XLockBytesCreate e;
    EXPECT_EQ(e.Code(), c.code);
    EXPECT_EQ(std::wstring(e.Message().c_str()), std::wstring(ORV::ErrorText(c.code).c_str()));
  }
  EXPECT_EQ(log.Entries(), 3);
}

TEST(Xmsg, CarriesItsMessage) {
  xmsg m("something failed");
  xmsg copy(m);
  EXPECT_STREQ(copy.what(), "something failed");
  // Reading through the base shows that what() is overridden, not merely hidden.
  const std::exception& base = m;
  EXPECT_STREQ(base.what(), "something failed");
}

}  // namespace
