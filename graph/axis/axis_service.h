#pragma once
// The host's graph axis service as the graph library uses it: the service pointer, looked up
// once per process and cached, and windowless axes made through it.
#include <windows.h>

#include "quellmar/axis.h"

namespace MGraph1 {

// The class-registry service ZELMakeId(registry id of ZEL_AXIS_SERVICE_GUID, 9) for
// IGraphAxisService, or null. The pointer holds no reference of its own (the host keeps the
// service alive); callers hold one around each use. A lookup that finds nothing is tried again
// by the next call.
IGraphAxisService* GetAxisService();

// A windowless axis (service operation 8 with a, b and kind) as IGraphAxis in *out, with one
// reference for the caller. The service is held with a reference during the call. E_POINTER
// for a null out, E_FAIL without a service or an axis.
HRESULT CreateAxisObject(IGraphAxis** out, LONG a, LONG b, DWORD kind);

// The kinds the graph engine makes its axes with.
inline constexpr DWORD kXAxisKind = 67;  // horizontal, below the plot, 0x40
inline constexpr DWORD kYAxisKind = 64;

}  // namespace MGraph1
