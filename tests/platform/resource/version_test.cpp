// The version resource and VerQueryValueW; the module's own version resource.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "tests/platform/resource/test_util.h"

using restest::Bytes;
using restest::TestImage;

namespace {

std::vector<uint8_t> VersionBlock(HMODULE m) {
  HRSRC r = FindResourceW(m, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  EXPECT_NE(r, nullptr);
  return Bytes(m, r);
}

std::wstring Text(const void* block, const wchar_t* path) {
  LPVOID p = nullptr;
  UINT n = 0;
  if (!VerQueryValueW(block, path, &p, &n)) return L"<none>";
  // The reported length counts characters and includes the terminator: "Test image" has 10
  // characters and must report 11.
  EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(p)).size() + 1, n);
  return static_cast<const wchar_t*>(p);
}

TEST(VersionResource, FixedInfoAndTranslations) {
  auto block = VersionBlock(TestImage());  // a copy, as callers make one
  // The UTF-16 block comes first, wLength bytes long, its key "VS_VERSION_INFO".
  ASSERT_GE(block.size(), 92u);
  // Puts the length together from two bytes, low byte first. It may be smaller than the resource,
  // which can hold more after the block.
  EXPECT_LE(static_cast<size_t>(block[0] | (block[1] << 8)), block.size());
  // The fixed info is thirteen 32-bit fields, 52 bytes. That also explains the minimum of 92
  // above: three header words (6), the key with its terminator in UTF-16 (32), 2 bytes of padding,
  // then 52.
  EXPECT_EQ(block[2] | (block[3] << 8), 52);  // the fixed info
  // The key follows the three header words, at offset 6; a zero byte after the V shows two bytes
  // per character, low byte first.
  EXPECT_EQ(block[6], 'V');
  EXPECT_EQ(block[7], 0);

  LPVOID p = nullptr;
  UINT n = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &p, &n));
  ASSERT_EQ(n, sizeof(VS_FIXEDFILEINFO));
  auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
  EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
  EXPECT_EQ(fixed->dwStrucVersion, VS_FFI_STRUCVERSION);
  // Two version numbers share a field, the higher one in the upper half: 0x00020001 is 2.1, and
  // 0x000003FF below it is 0.1023.
  EXPECT_EQ(fixed->dwFileVersionMS, 0x00020001u);
  EXPECT_EQ(fixed->dwFileVersionLS, 0x000003FFu);
  EXPECT_EQ(fixed->dwProductVersionMS, 0x00020001u);
  EXPECT_EQ(fixed->dwProductVersionLS, 0u);
  EXPECT_EQ(fixed->dwFileFlagsMask, 0x3Fu);
  EXPECT_EQ(fixed->dwFileFlags, VS_FF_PRERELEASE);
  EXPECT_EQ(fixed->dwFileOS, VOS_NT_WINDOWS32);
  EXPECT_EQ(fixed->dwFileType, VFT_DLL);

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &p, &n));
  // Eight bytes are two pairs of words, each a language followed by a code page.
  ASSERT_EQ(n, 8u);
  auto* w = static_cast<const uint8_t*>(p);
  // Reads word i from bytes 2i and 2i + 1, so the value needs no alignment; word(2) takes bytes 4
  // and 5.
  auto word = [&](int i) { return w[2 * i] | (w[2 * i + 1] << 8); };
  EXPECT_EQ(word(0), 0x0409);
  EXPECT_EQ(word(1), 1200);
  EXPECT_EQ(word(2), 0x0407);
  EXPECT_EQ(word(3), 1252);

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Long", &p, &n));
  ASSERT_EQ(n, 4u);
  EXPECT_EQ(*static_cast<const uint32_t*>(p), 0x12345678u);
}

TEST(VersionResource, StringValuesAsWideText) {
  auto block = VersionBlock(TestImage());
  struct Case {
    const wchar_t* path;
    const wchar_t* text;
  };
  // Names match without regard to case, and the leading backslash may be left out. The last three
  // rows must find nothing: an unknown key, a table that isn't there, and a path that goes on
  // below a string, which has no children.
  const Case cases[] = {
      {L"\\StringFileInfo\\040904b0\\FileVersion", L"2.1 beta"},
      {L"\\StringFileInfo\\040904b0\\FileDescription", L"Test image"},
      {L"\\stringfileinfo\\040904B0\\filedescription", L"Test image"},
      {L"StringFileInfo\\040904b0\\Comments", L"Grüße \U0001F600"},
      {L"\\StringFileInfo\\040904b0\\NoSuchKey", L"<none>"},
      {L"\\StringFileInfo\\040704b0\\FileVersion", L"<none>"},
      {L"\\StringFileInfo\\040904b0\\FileVersion\\Deeper", L"<none>"},
  };
  for (const auto& c : cases) EXPECT_EQ(Text(block.data(), c.path), c.text) << c.path;

  LPVOID p = nullptr;
  // Starts at 99 so that the 1 below has to come from the call. An empty string is found and has
  // length 1, unlike a missing key, where the query fails.
  UINT n = 99;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\StringFileInfo\\040904b0\\Empty", &p, &n));
  EXPECT_EQ(n, 1u);  // the terminator
  EXPECT_STREQ(static_cast<const wchar_t*>(p), L"");
}

// The module's script: the version announcement of the module entry needs a fourth file-version
// number below 1024 and a version text that tests as a final build.
TEST(VersionResource, ModuleScriptAnnouncesAFinalVersion) {
  // There is no dlclose, and RTLD_NODELETE would keep the library mapped even after one, so the
  // module handle taken below stays valid.
  void* lib = dlopen(MODULE_RESOURCES_LIB, RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  ASSERT_NE(lib, nullptr) << dlerror();
  // The function returns an address that dladdr turns into the load base of the image around it.
  // That base serves as the HMODULE, just as in TestImage().
  auto anchor = reinterpret_cast<const void* (*)()>(dlsym(lib, "ResourceFixtureAnchor"));
  ASSERT_NE(anchor, nullptr);
  Dl_info info{};
  ASSERT_NE(dladdr(anchor(), &info), 0);
  auto module = static_cast<HMODULE>(info.dli_fbase);

  auto block = VersionBlock(module);
  LPVOID p = nullptr;
  UINT n = 0;
  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &p, &n));
  auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(p);
  // The fourth number is the low half of this field. 1023, the test image's own, would be the
  // highest to pass.
  EXPECT_LT(fixed->dwFileVersionLS & 0xFFFF, 1024u);

  ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &p, &n));
  ASSERT_GE(n, 4u);
  auto* t = static_cast<const uint8_t*>(p);
  wchar_t key[64];
  // Builds the string table's name from the first translation pair, in four hex digits each:
  // 0x0409 and 1200 give \StringFileInfo\040904b0\, 25 characters, well within the 64.
  swprintf(key, 64, L"\\StringFileInfo\\%04x%04x\\", t[0] | (t[1] << 8), t[2] | (t[3] << 8));
  std::wstring version = Text(block.data(), (std::wstring(key) + L"FileVersion").c_str());
  std::wstring description = Text(block.data(), (std::wstring(key) + L"FileDescription").c_str());
  EXPECT_NE(description, L"<none>");
  EXPECT_FALSE(description.empty());
  // The first of the announcement's tests that holds must be the final-build one.
  for (const wchar_t* earlier : {L"N/A", L"lpha", L"eta", L"ev"})
    EXPECT_EQ(version.find(earlier), std::wstring::npos) << earlier;
  // The first letter is left out here and in the words above, so that "Final" and "final" both
  // match.
  EXPECT_NE(version.find(L"inal"), std::wstring::npos) << version;

  // The module's image is another image than the tests': a null handle finds the default one
  // unless the default is set to the module.
  HRSRC own = FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  pl::SetDefaultResourceModule(module);
  HRSRC moduleVersion = FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  // Set back before the checks, so that a failing one can't leave the module as the default; the
  // last check repeats the first lookup to show that the old default is in force again.
  pl::SetDefaultResourceModule(nullptr);
  EXPECT_NE(own, moduleVersion);
  EXPECT_EQ(moduleVersion, FindResourceW(module, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION));
  EXPECT_EQ(own, FindResourceW(nullptr, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION));
}

}  // namespace
