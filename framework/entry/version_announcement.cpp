/*
 * Builds the text that tells the host which version of the module was loaded, and decides whether
 * it is sent at all. AnnounceModuleVersion drives the rest: it asks the host's version policy
 * first, finds the version resource, reads the fixed file version and two strings from it, and
 * hands them to AnnouncementText, which applies the number limit and the text test before
 * composing the line. A missing resource or a refused text ends the work silently. No state is
 * kept between calls.
 */
#include "framework/entry/version_announcement.h"

#include <cwchar>

#include "foundation/orvstring.h"
#include "framework/services/host_services.h"

bool IsAnnouncedVersionText(const WCHAR* v) noexcept {
  if (!v) return false;
  if (std::wcsstr(v, L"N/A")) return false;
  // The first letter is left out so that "Alpha" and "alpha" both match. Order matters: "Dev Beta"
  // holds "eta" and is accepted before the "ev" test can refuse it.
  if (std::wcsstr(v, L"lpha")) return true;
  if (std::wcsstr(v, L"eta")) return true;
  if (std::wcsstr(v, L"ev")) return false;
  if (std::wcsstr(v, L"inal")) return true;
  return false;
}

bool AnnouncementText(DWORD fileVersionLS, const WCHAR* description, const WCHAR* version,
                      WCHAR (&text)[256]) noexcept {
  text[0] = 0;
  if ((fileVersionLS & 0xFFFF) >= 1024) return false;
  // A missing version becomes "N/A", which the test below refuses, so only the description can be
  // filled in this way in a finished text.
  if (!version || !*version) version = L"N/A";
  if (!description || !*description) description = L"N/A";
  if (!IsAnnouncedVersionText(version)) return false;
  // "%s %s" into the 256-character buffer; a longer text is cut to it.
  size_t n = 0;
  auto append = [&](const WCHAR* s) {
    // Stops at 255 characters, which keeps the last cell for the terminator.
    for (; *s && n + 1 < std::size(text); ++s) text[n++] = *s;
  };
  append(description);
  append(L" ");
  append(version);
  text[n] = 0;
  return true;
}

namespace {

// A string value of the version block in its first translation (English, Unicode when the block
// lists none); null when there is none.
const WCHAR* VersionString(const void* block, const WCHAR* name) {
  WORD language = 0x0409, codePage = 1200;
  void* translation = nullptr;
  UINT length = 0;
  // Four bytes are one language and code page pair; further pairs are not read.
  if (VerQueryValueW(block, L"\\VarFileInfo\\Translation", &translation, &length) && translation && length >= 4) {
    const WORD* pair = static_cast<const WORD*>(translation);
    language = pair[0];
    codePage = pair[1];
  }
  WCHAR path[96];
  std::swprintf(path, std::size(path), L"\\StringFileInfo\\%04x%04x\\%ls", language, codePage, name);
  void* value = nullptr;
  if (!VerQueryValueW(block, path, &value, &length) || !value || length == 0) return nullptr;
  return static_cast<const WCHAR*>(value);
}

}  // namespace

void AnnounceModuleVersion(HINSTANCE instance) {
  IZELHostApplication* app = GetHostApplication();
  if (!app) return;
  DWORD skip = 0, second = 0;
  app->GetVersionPolicy(0, &skip, &second);
  if (skip) return;

  HRSRC resource = FindResourceW(instance, MAKEINTRESOURCEW(VS_VERSION_INFO), RT_VERSION);
  const void* block = resource ? LockResource(LoadResource(instance, resource)) : nullptr;
  if (!block) return;
  void* fixed = nullptr;
  UINT length = 0;
  if (!VerQueryValueW(block, L"\\", &fixed, &length) || !fixed || length < sizeof(VS_FIXEDFILEINFO)) return;
  DWORD fileVersionLS = static_cast<const VS_FIXEDFILEINFO*>(fixed)->dwFileVersionLS;

  WCHAR text[256];
  if (!AnnouncementText(fileVersionLS, VersionString(block, L"FileDescription"), VersionString(block, L"FileVersion"),
                        text))
    return;
  ORV::String announcement(text);
  app->AnnounceVersion(0, announcement.Rep());
}
