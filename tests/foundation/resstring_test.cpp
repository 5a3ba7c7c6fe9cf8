// String-table lookups, the application language and the branding substitution.
#include <gtest/gtest.h>

#include <string>

#include "foundation/resstring.h"
#include "foundation/xorv.h"

namespace {

HMODULE Self() { return GetModuleHandleW(nullptr); }

// The characters are copied into a std::wstring while the temporary ORV::String is still alive;
// returning its c_str() pointer would leave it dangling.
std::wstring Load(UINT id, bool brand = false, HMODULE module = Self()) {
  return ORV::LoadResString(module, id, brand).c_str();
}

// Loaded by a static constructor, before main.
const ORV::String g_loadedAtStart = ORV::LoadResString(GetModuleHandleW(nullptr), 17, false);

// The language source is a plain function without a context argument, so the value it reports has
// to sit in a global.
LANGID g_appLanguage = 0;
bool AppLanguage(LANGID* language) {
  *language = g_appLanguage;
  return true;
}
// Leaves the output untouched and reports failure. The tests expect the same lookups as with no
// source installed.
bool NoApplication(LANGID*) { return false; }

// Installs a process-wide source for one scope. The destructor sets null instead of restoring an
// earlier source, so these objects must not be nested.
class WithApplication {
 public:
  explicit WithApplication(LANGID language) {
    g_appLanguage = language;
    ORV::SetApplicationLanguageSource(&AppLanguage);
  }
  ~WithApplication() { ORV::SetApplicationLanguageSource(nullptr); }
};

// The header lies directly in front of the characters, so stepping back from c_str() reaches it.
// The pointer holds only while the string lives unchanged.
const ORVStringHeader* H(const ORV::String& s) {
  return reinterpret_cast<const ORVStringHeader*>(reinterpret_cast<const char*>(s.c_str()) - ORVSTRING_HEADER_BYTES);
}

TEST(LoadResString, EntriesAndBlocks) {
  EXPECT_EQ(Load(0), L"");
  ORV::String abc = ORV::LoadResString(Self(), 1, false);
  EXPECT_STREQ(abc.c_str(), L"abc");
  // The length includes the terminator: 3 characters give 4. The capacity is max(8, 4) = 8.
  EXPECT_EQ(H(abc)->length, 4u);
  EXPECT_EQ(H(abc)->capacity, 8u);
  ORV::String longer = ORV::LoadResString(Self(), 23, false);
  EXPECT_EQ(H(longer)->capacity, H(longer)->length);  // max(8, c + 1)
  EXPECT_EQ(Load(17), L"block two entry one");  // id 17: entry 1 of block 2
  EXPECT_EQ(Load(2), L"");                      // no such entry in a block that exists
  // String tables hold 16 entries per block, and block = id / 16 + 1. Id 2 falls in block 1 beside
  // "abc", while id 4000 would need block 251.
  EXPECT_EQ(Load(4000), L"");                   // no such block
  EXPECT_EQ(Load(50), L"\U0001F600 smile");     // a surrogate pair is one character
  EXPECT_STREQ(g_loadedAtStart.c_str(), L"block two entry one");
  EXPECT_EQ(Load(1, false, reinterpret_cast<HMODULE>(0x10000)), L"");  // not a module
}

TEST(LoadResString, HostTableWithANullModule) {
  const std::wstring e005 = Load(0xE005, true, nullptr);
  EXPECT_EQ(e005, L"The data was saved by a newer version of Quellmar and cannot be read by this version.");
  // Three different error codes lead to this one text, through two lookup functions.
  EXPECT_EQ(std::wstring(ORV::ErrorText(ORV::XORV_E_NEWERVERSION).c_str()), e005);
  EXPECT_EQ(std::wstring(ORV::ModuleErrorText(PL_HR(0xA0048204)).c_str()), e005);
  EXPECT_EQ(std::wstring(ORV::ErrorText(ORV::STG_E_OLDDLL_CODE).c_str()), e005);
  // The ids do not follow the codes arithmetically: 0xA0048206 maps to 0xE008 but 0xA0048207 to
  // 0xE006. Each pair is therefore listed.
  struct Case {
    uint32_t code;
    UINT id;
  };
  for (const Case& c : {Case{0xA0048200, 0xE001}, Case{0xA0048203, 0xE004}, Case{0xA0048206, 0xE008},
                        Case{0xA0048207, 0xE006}, Case{0xA0048208, 0xE007}, Case{0xA0048209, 0xE00A},
                        Case{0xA0048212, 0xE00E}, Case{0xA004821A, 0xE00F}, Case{0xA004821B, 0xE010},
                        Case{0xA004821D, 0xE011}}) {
    const std::wstring text = ORV::ModuleErrorText(PL_HR(c.code)).c_str();
    // Without this check a missing entry would pass, because both sides would be empty strings and
    // compare equal.
    EXPECT_FALSE(text.empty()) << std::hex << c.code;
    EXPECT_EQ(text, Load(c.id, true, nullptr)) << std::hex << c.code;
  }
}

TEST(LoadResString, ApplicationLanguage) {
  EXPECT_EQ(Load(33), L"english 33");  // no application: any language, the thread's first
  {
    // The inner blocks matter: each destructor removes its source before the next one is
    // installed.
    WithApplication german(MAKELANGID(LANG_GERMAN, SUBLANG_DEFAULT));
    EXPECT_EQ(Load(33), L"deutsch 33");
    EXPECT_EQ(Load(34), L"english 34");  // not in the German block: the lookup in any language
    EXPECT_EQ(Load(100), L"nur deutsch");
  }
  {
    WithApplication english(MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US));
    EXPECT_EQ(Load(33), L"english 33");
    EXPECT_EQ(Load(100), L"nur deutsch");  // only in another language: still found
  }
  ORV::SetApplicationLanguageSource(&NoApplication);
  EXPECT_EQ(Load(33), L"english 33");
  EXPECT_EQ(Load(100), L"nur deutsch");
  ORV::SetApplicationLanguageSource(nullptr);
}

TEST(LoadResString, BrandingInTableOrder) {
  struct Case {
    UINT id;
    const wchar_t* branded;
  };
  // Pairs are applied one after another over the whole text, so an earlier replacement can destroy
  // a later match, as id 22 shows. Reordering the table would change that result.
  const Case cases[] = {
      {18, L"Quellmar and Quellmar by Orvendaltrics for Vantrock"},
      {19, L"Quellmar, then Quellmar"},                  // every occurrence
      {20, L"kymar Kymar Vevizidazizorav oem"},         // case-sensitive
      {21, L"QuellmarQuellmar"},
      {22, L"QuellmarANTROCK"},  // the first pair takes its "V" before "VANTROCK" is searched
      {1, L"abc"},
  };
  for (const Case& c : cases) EXPECT_EQ(Load(c.id, true), c.branded) << c.id;
  // Shows the stored text behind the first case: both VEVIZIDAZIZORAV and KYMAR turn into
  // Quellmar, and OEM into Orvendaltrics.
  EXPECT_EQ(Load(18, false), L"VEVIZIDAZIZORAV and KYMAR by OEM for VANTROCK");  // without the flag
}

TEST(BrandingTable, HoldsThePairsInOrder) {
  const BrandingTable& t = BrandingTable::Instance();
  ASSERT_EQ(t.Count(), 4u);
  const wchar_t* patterns[] = {L"VEVIZIDAZIZORAV", L"KYMAR", L"VANTROCK", L"OEM"};
  const wchar_t* replacements[] = {L"Quellmar", L"Quellmar", L"Vantrock", L"Orvendaltrics"};
  for (uint32_t i = 0; i < 4; ++i) {
    EXPECT_STREQ(t[i].pattern.c_str(), patterns[i]);
    EXPECT_STREQ(t[i].replacement.c_str(), replacements[i]);
  }
  // Repeated calls must return the same object, not an equal copy.
  EXPECT_EQ(&BrandingTable::Instance(), &t);
}

}  // namespace
