#pragma once
// shlwapi: SHCreateMemStream, a stream over a private copy of some bytes.
#include "pl/objidl.h"
#include "pl/wintypes.h"

// A read-write IStream (reference count 1) over a copy of `init` (cbInit bytes; none when init
// is null). The stream grows when written past its end. Null when out of memory.
PLAPI IStream* SHCreateMemStream(const BYTE* init, UINT cbInit);
