// FindResourceW / FindResourceExW / LoadResource / SizeofResource: lookup by id, name, type and
// language with the fall-backs; binary files come back byte for byte.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <thread>

#include "tests/platform/resource/test_util.h"

using restest::Bytes;
using restest::DataFile;
using restest::ReadFile;
using restest::TestImage;
using restest::ThreadLanguage;

namespace {

// Looks up resources in a compiled test image and checks their sizes, bytes and error codes
// against known values. Lookups go by id, by name and by type, then by language, where an explicit
// request and the thread's language fall back along different paths. Binary resources are compared
// with the source files they came from, less the headers that the resource format drops, and
// structured ones are decoded by hand from little-endian words. The last tests cover handles that
// were never issued and the null module, which stands for the default image.
constexpr LANGID kEnUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);
constexpr LANGID kEnGb = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_UK);
// A neutral sublanguage is 0, so this is the bare primary language, 0x0009; with US English it
// would be 0x0409.
constexpr LANGID kEnNeutral = MAKELANGID(LANG_ENGLISH, SUBLANG_NEUTRAL);
constexpr LANGID kDeDe = MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT);
constexpr LANGID kFrFr = MAKELANGID(LANG_FRENCH, SUBLANG_DEFAULT);
constexpr LANGID kJaJp = MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT);

std::string Text(HRSRC r) {
  auto b = Bytes(TestImage(), r);
  return std::string(b.begin(), b.end());
}

// Loaded by a static constructor of this executable, before main.
std::wstring LoadEarly() {
  WCHAR buf[32];
  int n = LoadStringW(TestImage(), 1, buf, 32);
  return std::wstring(buf, static_cast<size_t>(n));
}
// Filled during static initialisation, whose order between source files is not fixed. The lookup
// must therefore not depend on another file's constructors having run first.
const std::wstring g_early = LoadEarly();

TEST(ResourceLookup, WorksFromStaticConstructors) { EXPECT_EQ(g_early, L"Hello"); }

TEST(ResourceLookup, FindsByIdNameAndType) {
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    DWORD size;  // 0: only that it is found
  };
  // An id may be given as an integer or as "#" and digits, and names and string types match in any
  // case. The sizes are worked out from the layout: six accelerators of 8 bytes give 48, and a 70
  // byte BMP without its 14 byte file header gives 56.
  const Case cases[] = {
      {MAKEINTRESOURCEW(102), RT_DIALOG, 0},
      {L"#102", RT_DIALOG, 0},
      {L"PLAIN", RT_DIALOG, 0},
      {L"plain", MAKEINTRESOURCEW(5), 0},
      {L"ZoomMenu", RT_MENU, 0},
      {L"TESTACCELS", RT_ACCELERATOR, 6 * 8},
      {MAKEINTRESOURCEW(116), RT_BITMAP, 70 - 14},
      {MAKEINTRESOURCEW(1005), L"PNG", 80},
      {MAKEINTRESOURCEW(1005), L"png", 80},
      {L"#1005", L"SVG", 219},
      {L"ARROW", RT_GROUP_CURSOR, 6 + 14},
      {MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION, 0},
  };
  for (const auto& c : cases) {
    HRSRC r = FindResourceW(TestImage(), c.name, c.type);
    // An integer id is not a pointer to text and must not be read as a string, so it is printed as
    // a number.
    ASSERT_NE(r, nullptr) << (IS_INTRESOURCE(c.name) ? std::to_string(reinterpret_cast<uintptr_t>(c.name)) : "name");
    if (c.size) {
      EXPECT_EQ(SizeofResource(TestImage(), r), c.size);
    }
    EXPECT_NE(LockResource(LoadResource(TestImage(), r)), nullptr);
  }
}

TEST(ResourceLookup, MissingResourcesFailWithTheWin32Error) {
  struct Case {
    HMODULE module;
    LPCWSTR name;
    LPCWSTR type;
    DWORD error;
  };
  // An absent type and an absent name give different errors: "GIF" fails on the type, while id 103
  // fails on the name because dialogs do exist. "#0" and "#12x" count as names that are not found.
  const Case cases[] = {
      {TestImage(), MAKEINTRESOURCEW(103), RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {TestImage(), L"NOSUCH", RT_MENU, ERROR_RESOURCE_NAME_NOT_FOUND},
      {TestImage(), L"#0", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {TestImage(), L"#12x", RT_DIALOG, ERROR_RESOURCE_NAME_NOT_FOUND},
      {TestImage(), MAKEINTRESOURCEW(1005), L"GIF", ERROR_RESOURCE_TYPE_NOT_FOUND},
      {TestImage(), MAKEINTRESOURCEW(1), RT_RCDATA, ERROR_RESOURCE_NAME_NOT_FOUND},
      {reinterpret_cast<HMODULE>(uintptr_t{0x10000}), MAKEINTRESOURCEW(102), RT_DIALOG, ERROR_RESOURCE_DATA_NOT_FOUND},
  };
  for (const auto& c : cases) {
    // Cleared so that an error left by the previous case cannot pass for this one.
    SetLastError(0);
    EXPECT_EQ(FindResourceW(c.module, c.name, c.type), nullptr);
    EXPECT_EQ(GetLastError(), c.error);
  }
}

TEST(ResourceLookup, FindResourceExFallsBackToPrimaryThenNeutralThenAny) {
  const std::string en = "Hello from the English resource\n";
  const std::string de = "Grüße aus der deutschen Ressource\n";
  const std::string any_en = "Hello in English of any country\n";
  struct Case {
    LANGID lang;
    // A reference to one of the strings above, which must outlive the table.
    const std::string& text;
  };
  const Case cases[] = {
      {kEnUs, en},        // exact
      {kDeDe, de},        // exact
      {kEnNeutral, any_en},
      {kEnGb, any_en},    // English of another country: the primary language
      {kJaJp, any_en},    // none of its own: the lowest language there is (0x0009)
  };
  for (const auto& c : cases)
    EXPECT_EQ(Text(FindResourceExW(TestImage(), RT_RCDATA, L"Greeting", c.lang)), c.text) << std::hex << c.lang;
}

// Differs from the explicit search for Japanese: FindResourceW ends at US English, whereas
// FindResourceExW with that language ends at the neutral English text.
TEST(ResourceLookup, FindResourceSearchesTheThreadLanguage) {
  struct Case {
    LANGID thread;
    const char* text;
  };
  const Case cases[] = {
      {kEnUs, "Hello from the English resource\n"},
      {kDeDe, "Grüße aus der deutschen Ressource\n"},
      {kEnGb, "Hello in English of any country\n"},
      {kJaJp, "Hello from the English resource\n"},  // English (United States) comes before "any"
  };
  for (const auto& c : cases) {
    // Made anew for each case, so that every lookup runs under the language of its own row.
    ThreadLanguage lang(c.thread);
    EXPECT_EQ(Text(FindResourceW(TestImage(), L"Greeting", RT_RCDATA)), c.text) << std::hex << c.thread;
    // Language 0 asks for the thread's language too.
    EXPECT_EQ(Text(FindResourceExW(TestImage(), RT_RCDATA, L"Greeting", 0)), c.text) << std::hex << c.thread;
  }
}

TEST(ResourceLookup, ThreadLanguageIsPerThread) {
  ThreadLanguage lang(kDeDe);
  EXPECT_EQ(GetThreadUILanguage(), kDeDe);
  LANGID other = 0;
  // A new thread starts with the default and does not inherit German. The join comes before the
  // result is read, so there is no race on it.
  std::thread([&] { other = GetThreadUILanguage(); }).join();
  EXPECT_EQ(other, kEnUs);
  // Zero drops the German setting, and the call returns the language now in force.
  EXPECT_EQ(SetThreadUILanguage(0), kEnUs);
}

TEST(ResourceLookup, BinaryFilesComeBackByteForByte) {
  struct Case {
    LPCWSTR name;
    LPCWSTR type;
    const char* file;
    size_t skip;  // the BMP file header is not part of a bitmap resource
  };
  const Case cases[] = {
      {MAKEINTRESOURCEW(1005), L"PNG", "icon.png", 0},
      {MAKEINTRESOURCEW(1005), L"SVG", "icon.svg", 0},
      {MAKEINTRESOURCEW(116), RT_BITMAP, "tiny.bmp", 14},
  };
  for (const auto& c : cases) {
    auto file = ReadFile(DataFile(c.file));
    // Guards the erase below, which would run past the end of a shorter file.
    ASSERT_GT(file.size(), c.skip) << c.file;
    file.erase(file.begin(), file.begin() + static_cast<ptrdiff_t>(c.skip));
    EXPECT_EQ(Bytes(TestImage(), FindResourceW(TestImage(), c.name, c.type)), file) << c.file;
  }
  // The bitmap starts with its BITMAPINFOHEADER.
  auto bmp = Bytes(TestImage(), FindResourceW(TestImage(), MAKEINTRESOURCEW(116), RT_BITMAP));
  uint32_t header;
  // Copied rather than cast, because a byte buffer promises no alignment for a 32-bit read.
  std::memcpy(&header, bmp.data(), 4);
  EXPECT_EQ(header, 40u);
}

TEST(ResourceLookup, CursorIsAGroupDirectoryAndItsImages) {
  auto group = Bytes(TestImage(), FindResourceW(TestImage(), L"ARROW", RT_GROUP_CURSOR));
  ASSERT_EQ(group.size(), 6u + 14u);
  // Joins two bytes with the low one first: 0x20 then 0x00 gives 32.
  auto word = [&](size_t at) { return static_cast<uint16_t>(group[at] | (group[at + 1] << 8)); };
  EXPECT_EQ(word(0), 0);  // reserved
  EXPECT_EQ(word(2), 2);  // cursors
  EXPECT_EQ(word(4), 1);  // one image
  EXPECT_EQ(word(6), 16);          // width
  // Twice the width of 16, because the two 16-row bitmaps are stacked in one image.
  EXPECT_EQ(word(8), 32);          // height of colour and mask bitmaps
  EXPECT_EQ(word(10), 1);          // planes
  EXPECT_EQ(word(12), 1);          // bits per pixel
  // The byte count is 32 bits wide and sits at offset 14, so it is put together from two words.
  // The word after it, at 18, is the id under which the image itself is stored.
  uint32_t bytes = word(14) | (static_cast<uint32_t>(word(16)) << 16);
  uint16_t ordinal = word(18);

  auto image = Bytes(TestImage(), FindResourceW(TestImage(), MAKEINTRESOURCEW(ordinal), RT_CURSOR));
  ASSERT_EQ(image.size(), bytes);
  EXPECT_EQ(image[0] | (image[1] << 8), 3);  // hot spot x
  EXPECT_EQ(image[2] | (image[3] << 8), 5);  // hot spot y
  auto file = ReadFile(DataFile("arrow.cur"));
  // The resource puts a 4 byte hot spot before the image, while the file has a 6 byte header and
  // one 16 byte directory entry, 22 in all. Past those the bytes must agree.
  EXPECT_EQ(std::vector<uint8_t>(image.begin() + 4, image.end()), std::vector<uint8_t>(file.begin() + 22, file.end()));
}

TEST(ResourceLookup, AcceleratorTableAsWindowsLaysItOut) {
  auto b = Bytes(TestImage(), FindResourceW(TestImage(), L"TestAccels", RT_ACCELERATOR));
  ASSERT_EQ(b.size(), 6u * 8u);
  struct Entry {
    uint16_t flags, key, id;
  };
  // Only the final entry carries 0x80, which marks the end of the table. A reader that relies on
  // it needs no separate count.
  const Entry expected[] = {
      {0x01, 0x25, 16802},               // VIRTKEY
      {0x01 | 0x04, 0x25, 16804},        // VIRTKEY, SHIFT
      {0x00, 3, 300},                    // "^C"
      {0x00, 'a', 301},                  // "a"
      {0x01 | 0x08 | 0x02, 'B', 302},    // VIRTKEY (letters upper case), CONTROL, NOINVERT
      {0x01 | 0x10 | 0x80, 0x70, 303},   // VIRTKEY, ALT, last entry
  };
  for (size_t i = 0; i < 6; ++i) {
    // Word k of entry i: for i = 1 and k = 2 it reads bytes 12 and 13, the id of the second entry.
    auto w = [&](size_t k) { return static_cast<uint16_t>(b[8 * i + 2 * k] | (b[8 * i + 2 * k + 1] << 8)); };
    EXPECT_EQ(w(0), expected[i].flags) << i;
    EXPECT_EQ(w(1), expected[i].key) << i;
    EXPECT_EQ(w(2), expected[i].id) << i;
    // The fourth word is padding that brings each entry to 8 bytes.
    EXPECT_EQ(w(3), 0) << i;
  }
}

TEST(ResourceLookup, BadHandles) {
  EXPECT_EQ(LoadResource(TestImage(), nullptr), nullptr);
  HRSRC good = FindResourceW(TestImage(), MAKEINTRESOURCEW(102), RT_DIALOG);
  ASSERT_NE(good, nullptr);
  // One byte past a real handle: a handle must match exactly, and pointing somewhere into the
  // table is not enough.
  auto* inside = reinterpret_cast<HRSRC>(reinterpret_cast<char*>(good) + 1);
  EXPECT_EQ(LoadResource(TestImage(), inside), nullptr);
  EXPECT_EQ(SizeofResource(TestImage(), inside), 0u);
  EXPECT_EQ(SizeofResource(TestImage(), reinterpret_cast<HRSRC>(&good)), 0u);
  // FALSE is the success result of FreeResource.
  EXPECT_EQ(FreeResource(LoadResource(TestImage(), good)), FALSE);
  EXPECT_EQ(FindResourceW(TestImage(), nullptr, RT_DIALOG), nullptr);
}

TEST(ResourceLookup, NullModuleMeansTheDefaultImage) {
  // The test script is compiled as the default image (as the host's is in the application).
  EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(102), RT_DIALOG), nullptr);
  WCHAR buf[16];
  // The count leaves out the terminator, which is still written to the buffer.
  EXPECT_EQ(LoadStringW(nullptr, 1, buf, 16), 5);
  EXPECT_STREQ(buf, L"Hello");
}

}  // namespace
