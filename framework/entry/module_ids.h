#pragma once
// Class ids of the module that several subsystems name.
#include "quellmar/classes.h"

// The module's class id: that of the module document and of the module itself.
inline constexpr GUID CVPDocGUID = pl::guid("{753DD95A-5486-4953-BBD0-F0EBD1A5DB77}");
// The Table view's class GUID.
inline constexpr GUID GUID_BPTableViewEx = pl::guid("{49AB5317-8F0A-472A-918F-4E0B20AC2B80}");
// The channel calculation's class GUID ("Pressora").
inline constexpr GUID GUID_PressoraChanCalc = pl::guid("{CD055DCD-F991-4AC7-9A17-23528652002F}");
// Categories of the channel-calculation class objects.
inline constexpr GUID ZEL_CATEGORY_CHANNEL_CALC = pl::guid("{5388E470-F2ED-11D2-809C-00A0C9E26433}");
inline constexpr GUID ZEL_CATEGORY_CHANNEL_CALC_SETTINGS = pl::guid("{E058F3B0-DCE3-11D3-80E8-00A0C9E26433}");
