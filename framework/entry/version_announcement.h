#pragma once
// The module's version announcement: at load the module tells the host its file description
// and version text ("%s %s") from its version resource, for alpha, beta and final versions.
#include <windows.h>

// Whether a version text is announced: the first of these case-sensitive substring tests that
// holds decides: "N/A" (no), "lpha" (alpha, yes), "eta" (beta, yes), "ev" (development, no),
// "inal" (final, yes); none of them: no.
bool IsAnnouncedVersionText(const WCHAR* versionText) noexcept;

// The announcement text for a version resource: false when the fourth number of the file
// version (the low 16 bits of its less significant half) is 1024 or more, or the version text
// is not announced; else `text` (256 characters) holds "<description> <version>", a missing
// text taken as "N/A".
bool AnnouncementText(DWORD fileVersionLS, const WCHAR* description, const WCHAR* version, WCHAR (&text)[256]) noexcept;

// Tells the host application (slots 51 and 57) the module's description and version, read from
// the version resource of `instance`. Nothing happens without a host application, when the
// host asks modules to skip it, or without a version resource.
void AnnounceModuleVersion(HINSTANCE instance);
