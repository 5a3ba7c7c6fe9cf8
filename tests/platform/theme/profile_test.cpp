// The user's profile: values, defaults, lists and cut buffers.
#include <gtest/gtest.h>

#include <string>

#include "pl/profile.h"

namespace {

// Reads the user's profile through GetProfileStringW and checks the text, the returned count and
// how far the buffer was written. Read() makes a buffer four characters longer than the size it
// passes on and fills it with '#', so a write past the end shows. Tests change values with
// pl::SetProfileValue, and the fixture brings the default profile back after each of them. The
// count leaves out the final terminator, both for single values and for lists.
std::wstring Read(const wchar_t* section, const wchar_t* key, const wchar_t* fallback, DWORD size, DWORD* count) {
  std::wstring buffer(size + 4, L'#');
  *count = GetProfileStringW(section, key, fallback, buffer.data(), size);
  return buffer;
}

// Each test leaves the profile as it found it: the next one in the same process starts from the
// default profile.
class Profile : public ::testing::Test {
 protected:
  // GoogleTest runs this even when an ASSERT_ has ended the test early, so changed values can't
  // leak into the next test.
  void TearDown() override { pl::ResetProfile(); }
};

TEST_F(Profile, TheDefaultPrinterIsNamedAtStart) {
  WCHAR device[255];
  DWORD n = GetProfileStringW(L"windows", L"device", L"", device, 255);
  EXPECT_EQ(std::wstring(device), L"PDF Printer,winspool,PDF:");
  // The name has 11 characters, the driver 8, the port 4, and two commas join them: 25, without
  // the terminator.
  EXPECT_EQ(n, 25u);
  // Names are found without regard to case.
  n = GetProfileStringW(L"WINDOWS", L"Device", L"", device, 255);
  EXPECT_EQ(n, 25u);
}

TEST_F(Profile, ValuesDefaultsAndCutBuffers) {
  pl::SetProfileValue(L"windows", L"device", L"Other,drv,LPT1:");
  pl::SetProfileValue(L"extra", L"empty", L"");
  struct Case {
    const wchar_t* section;
    const wchar_t* key;
    const wchar_t* fallback;
    DWORD size;
    const wchar_t* text;
    DWORD count;
  };
  // The size includes the terminator: 6 leaves room for the five letters of "Other", and 1 for the
  // terminator alone. A null fallback acts like an empty one. "fallback" followed by two blanks
  // comes back as 8 characters.
  const Case cases[] = {
      {L"windows", L"device", L"", 255, L"Other,drv,LPT1:", 15},
      {L"windows", L"device", L"", 6, L"Other", 5},  // cut: size - 1
      {L"windows", L"device", L"", 1, L"", 0},
      {L"windows", L"missing", L"fallback  ", 255, L"fallback", 8},  // trailing blanks go
      {L"windows", L"missing", nullptr, 255, L"", 0},
      {L"nosuch", L"device", L"x", 255, L"x", 1},
      {L"extra", L"empty", L"x", 255, L"", 0},  // an empty value is a value
  };
  for (const Case& c : cases) {
    DWORD count = 99;
    std::wstring got = Read(c.section, c.key, c.fallback, c.size, &count);
    EXPECT_EQ(count, c.count) << c.key << " " << c.size;
    EXPECT_EQ(std::wstring(got.c_str()), c.text) << c.key << " " << c.size;
    // The index equal to the size is the first character that the call was not given.
    EXPECT_EQ(got[c.size], L'#') << "wrote past the buffer";
  }
  DWORD count = 99;
  // Neither a null buffer nor a size of 0 can take any text, and both return 0.
  EXPECT_EQ(GetProfileStringW(L"windows", L"device", L"", nullptr, 10), 0u);
  Read(L"windows", L"device", L"", 0, &count);
  EXPECT_EQ(count, 0u);
}

TEST_F(Profile, NullKeysListNamesAndRemovalWorks) {
  pl::SetProfileValue(L"windows", L"spooler", L"yes");
  DWORD count = 0;
  std::wstring keys = Read(L"windows", nullptr, L"", 100, &count);
  // A null key lists the section's keys, each with its terminator and one more at the end: 7 + 8 =
  // 15 characters counted, and the 16th closes the list.
  EXPECT_EQ(keys.substr(0, count + 1), std::wstring(L"device\0spooler\0\0", 16));
  EXPECT_EQ(count, 15u);
  std::wstring cut = Read(L"windows", nullptr, L"", 10, &count);
  // A cut list still ends in two terminators, so a size of 10 leaves 8 characters: "device", its
  // terminator and the "s" of "spooler".
  EXPECT_EQ(count, 8u);
  EXPECT_EQ(cut.substr(0, 10), std::wstring(L"device\0s\0\0", 10));
  // With the section null as well, the section names are listed in the same form.
  std::wstring sections = Read(nullptr, nullptr, L"", 100, &count);
  EXPECT_EQ(sections.substr(0, count + 1), std::wstring(L"windows\0\0", 9));

  // A null value removes the key, so the next read falls back to "none", 4 characters.
  pl::SetProfileValue(L"windows", L"device", nullptr);
  WCHAR buffer[50];
  EXPECT_EQ(GetProfileStringW(L"windows", L"device", L"none", buffer, 50), 4u);
  // The reset works both ways: it drops the added key and brings back the removed one.
  pl::ResetProfile();
  EXPECT_EQ(GetProfileStringW(L"windows", L"spooler", L"", buffer, 50), 0u);
  EXPECT_EQ(GetProfileStringW(L"windows", L"device", L"", buffer, 50), 25u);
}

}  // namespace
