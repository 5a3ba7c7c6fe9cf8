#pragma once
// The system test for visual styles: the system record (ORV::SystemInfo::Get) reports the NT
// platform and a major version above 5, or exactly version 5.1 (5.2 fails it).
bool PassesXpTest();
// The major version of the system record.
unsigned SystemMajorVersion();
