#pragma once
// String-table entries of the module or of the host, in the user-interface language, with
// the branding words optionally replaced.
//
// Branding pairs, applied in this order (case-sensitive, every occurrence):
//   "VEVIZIDAZIZORAV" -> "Quellmar", "KYMAR" -> "Quellmar", "VANTROCK" -> "Vantrock",
//   "OEM" -> "Orvendaltrics".
#include <windows.h>

#include "foundation/orvstring.h"

namespace ORV {

// Entry `id` of the string table of `module`; a null module means the host application's own
// table. The lookup uses the running application's language when there is an application
// (see SetApplicationLanguageSource), else any language. A missing module, block or entry,
// an empty entry and id 0 give the empty string.
String LoadResString(HMODULE module, UINT id, bool brand);

// The language of the running application object. The code that runs the module's
// application object installs this answer; it returns false while there is no application.
// Without it (or while it answers false) strings are looked up in any language.
using ApplicationLanguageSource = bool (*)(LANGID* language);
void SetApplicationLanguageSource(ApplicationLanguageSource source) noexcept;

// Replaces the branding words of `text` in table order.
void ApplyBranding(String& text);

}  // namespace ORV

// The process-wide ordered list of branding pairs, built on the first branded load.
class BrandingTable {
 public:
  struct Pair {
    ORV::String pattern;
    ORV::String replacement;
  };

  // The table, built once under a thread-safe one-time initialisation.
  static const BrandingTable& Instance();

  uint32_t Count() const noexcept { return count_; }
  const Pair& operator[](uint32_t i) const noexcept { return pairs_[i]; }

 private:
  BrandingTable() = default;
  void Build(HMODULE module);
  // Appends one pair; the table grows by half again when full.
  void Add(const ORV::String& pattern, const ORV::String& replacement);

  Pair* pairs_ = nullptr;
  uint32_t count_ = 0;
  uint32_t capacity_ = 0;
};
