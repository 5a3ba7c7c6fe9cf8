/*
 * Both answers come from the one system record; version 5.0 fails on its minor number, 6.0 passes
 * on its major.
 */
#include "ui/xptest.h"

#include "foundation/locale/clock.h"

bool PassesXpTest() {
  const OSVERSIONINFOW& v = ORV::SystemInfo::Get().version;
  if (v.dwPlatformId != VER_PLATFORM_WIN32_NT) return false;
  return v.dwMajorVersion > 5 || (v.dwMajorVersion == 5 && v.dwMinorVersion == 1);
}

unsigned SystemMajorVersion() { return ORV::SystemInfo::Get().version.dwMajorVersion; }
