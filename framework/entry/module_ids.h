#pragma once
// Class ids of the module that several subsystems name.
#include "quellmar/classes.h"

// The module's class id: that of the module document and of the module itself.
inline constexpr GUID CVPDocGUID = pl::guid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
// The Table view's class GUID.
inline constexpr GUID GUID_BPTableViewEx = pl::guid("{49AB5317-8F0A-472A-918F-4E0B20AC2B80}");
