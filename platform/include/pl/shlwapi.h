#pragma once
// shlwapi: SHCreateMemStream, a stream over a private copy of some bytes.
#include "pl/objidl.h"
#include "pl/wintypes.h"

// A read-write IStream (reference count 1) over a copy of `init` (cbInit bytes; none when init
// is null). The stream grows when written past its end. Null when out of memory.
PLAPI IStream* SHCreateMemStream(const BYTE* init, UINT cbInit);

// ole32: a read-write IStream over a global memory block. With a null block a new moveable
// block of size 0 is made. The stream's size starts as the block's size; writing past the end
// grows the block (GlobalReAlloc). With deleteOnRelease the block is freed with the stream's
// last reference; otherwise it stays the caller's. E_INVALIDARG for a handle that is no block.
PLAPI HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL deleteOnRelease, IStream** stream);
// The block under a stream made by CreateStreamOnHGlobal; E_INVALIDARG for other streams.
PLAPI HRESULT GetHGlobalFromStream(IStream* stream, HGLOBAL* hGlobal);
