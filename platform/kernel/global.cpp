// Global memory blocks: GlobalAlloc and the calls on its handles.
//
// Every block is one malloc'd area that never moves. A fixed block's handle is its address; a
// moveable block's handle has bit 47 and bit 2 set (no user-space address of this process looks
// like that) over a serial number that only grows, so a freed handle never names a later block.
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <unordered_map>

#include "pl/kernel.h"

namespace {

// Keeps a record for every live block in two process-wide maps under one mutex. Each call that
// takes a handle finds the record in byHandle and works on it while still holding the mutex.
// handleOfAddress is a reverse index with just the moveable blocks that own storage, so it must
// change together with the storage itself. Fixed blocks need no such entry, because their address
// is already their key in byHandle.
struct Block {
  void* data = nullptr;
  SIZE_T size = 0;
  bool moveable = false;
  UINT locks = 0;
};

struct Blocks {
  std::mutex mutex;
  std::unordered_map<uintptr_t, Block> byHandle;
  std::unordered_map<uintptr_t, uintptr_t> handleOfAddress;  // moveable blocks' addresses
  uintptr_t serial = 0;
};

// Allocated once and never destroyed, so calls made during static destruction at exit still find a
// live mutex and maps.
Blocks& blocks() {
  static auto* b = new Blocks;
  return *b;
}

constexpr uintptr_t kMoveableTag = (uintptr_t{1} << 47) | 0x4;
constexpr UINT kKnownFlags = GMEM_MOVEABLE | GMEM_NOCOMPACT | GMEM_NODISCARD | GMEM_ZEROINIT |
                             GMEM_DISCARDABLE | GMEM_NOT_BANKED | GMEM_SHARE;

void* Allocate(SIZE_T bytes, bool zero) {
  // A request for 0 bytes still gets one byte. That way null can only mean failure, and an empty
  // fixed block has an address to serve as its handle.
  SIZE_T n = bytes ? bytes : 1;
  return zero ? std::calloc(n, 1) : std::malloc(n);
}

// The caller must hold the mutex. The result points into the map, so it is good only until the
// mutex is released or the entry is erased.
Block* FindLocked(Blocks& b, HGLOBAL mem) {
  auto it = b.byHandle.find(reinterpret_cast<uintptr_t>(mem));
  if (it == b.byHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return &it->second;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT flags, SIZE_T bytes) {
  if ((flags & ~kKnownFlags) != 0) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  bool moveable = (flags & GMEM_MOVEABLE) != 0;
  Block block;
  block.moveable = moveable;
  block.size = bytes;
  // A moveable block of size 0 has no storage, since its handle does not depend on an address.
  if (!moveable || bytes > 0) {
    block.data = Allocate(bytes, (flags & GMEM_ZEROINIT) != 0);
    if (!block.data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
  }
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  uintptr_t handle = reinterpret_cast<uintptr_t>(block.data);
  if (moveable) {
    // The shift by 4 keeps the serial clear of the tag's low bit: serial 1 gives 0x800000000014,
    // serial 2 gives 0x800000000024.
    handle = kMoveableTag | (++b.serial << 4);
    if (block.data) b.handleOfAddress[reinterpret_cast<uintptr_t>(block.data)] = handle;
  }
  b.byHandle[handle] = block;
  return reinterpret_cast<HGLOBAL>(handle);
}

HGLOBAL GlobalReAlloc(HGLOBAL mem, SIZE_T bytes, UINT flags) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  Block* block = FindLocked(b, mem);
  if (!block) return nullptr;
  if (flags & GMEM_MODIFY) return mem;
  if (!block->moveable && !(flags & GMEM_MOVEABLE) && bytes > block->size) {
    // A fixed block may not move unless the caller allows it, and ours cannot grow in place.
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  if (!block->moveable && !(flags & GMEM_MOVEABLE)) {
    block->size = bytes;  // shrinks in place: the address stays the handle
    return mem;
  }
  void* data = nullptr;
  // Resizing a moveable block to 0 drops its storage but keeps its handle; a fixed block needs an
  // address even when empty.
  if (bytes > 0 || !block->moveable) {
    // The new area is obtained before the old one is touched, so a failure leaves the block and
    // its handle as they were.
    data = Allocate(bytes, false);
    if (!data) {
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return nullptr;
    }
    // Growing from 10 to 16 bytes copies 10 and, with GMEM_ZEROINIT, clears bytes 10 to 15.
    SIZE_T keep = bytes < block->size ? bytes : block->size;
    if (keep && block->data) std::memcpy(data, block->data, keep);
    if ((flags & GMEM_ZEROINIT) && bytes > keep) std::memset(static_cast<char*>(data) + keep, 0, bytes - keep);
  }
  // The copy carries moveable and locks over, and it outlives the entry that is erased below for a
  // fixed block.
  Block updated = *block;
  if (block->data) {
    if (block->moveable) b.handleOfAddress.erase(reinterpret_cast<uintptr_t>(block->data));
    std::free(block->data);
  }
  updated.data = data;
  updated.size = bytes;
  uintptr_t handle = reinterpret_cast<uintptr_t>(mem);
  if (updated.moveable) {
    if (data) b.handleOfAddress[reinterpret_cast<uintptr_t>(data)] = handle;
    b.byHandle[handle] = updated;
    return mem;
  }
  // A fixed block that moved has a new address and so a new handle; the old one stops working and
  // the caller must use the returned one.
  b.byHandle.erase(handle);
  b.byHandle[reinterpret_cast<uintptr_t>(data)] = updated;
  return data;
}

LPVOID GlobalLock(HGLOBAL mem) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  Block* block = FindLocked(b, mem);
  if (!block) return nullptr;
  if (!block->data) return nullptr;  // a moveable block of size 0
  // The count stops at GMEM_LOCKCOUNT, so it fits the field that GlobalFlags reports it in.
  if (block->moveable && block->locks < GMEM_LOCKCOUNT) ++block->locks;
  return block->data;
}

BOOL GlobalUnlock(HGLOBAL mem) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  Block* block = FindLocked(b, mem);
  if (!block) return FALSE;
  if (!block->moveable) return TRUE;
  if (block->locks == 0) {
    SetLastError(ERROR_NOT_LOCKED);
    return FALSE;
  }
  // After two locks the first unlock returns TRUE and the second FALSE. NO_ERROR tells that last
  // FALSE from a failure.
  if (--block->locks > 0) return TRUE;
  SetLastError(NO_ERROR);
  return FALSE;
}

SIZE_T GlobalSize(HGLOBAL mem) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  Block* block = FindLocked(b, mem);
  // An empty block and an unknown handle both give 0; only the unknown handle sets the last error.
  return block ? block->size : 0;
}

UINT GlobalFlags(HGLOBAL mem) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  Block* block = FindLocked(b, mem);
  if (!block) return GMEM_INVALID_HANDLE;
  return (block->moveable ? GMEM_MOVEABLE : GMEM_FIXED) | (block->locks & GMEM_LOCKCOUNT);
}

HGLOBAL GlobalHandle(LPCVOID mem) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  uintptr_t address = reinterpret_cast<uintptr_t>(mem);
  auto moved = b.handleOfAddress.find(address);
  if (moved != b.handleOfAddress.end()) return reinterpret_cast<HGLOBAL>(moved->second);
  auto fixed = b.byHandle.find(address);
  // byHandle also holds moveable handles, so the moveable test keeps such a handle from being
  // taken for an address.
  if (address != 0 && fixed != b.byHandle.end() && !fixed->second.moveable) return reinterpret_cast<HGLOBAL>(address);
  SetLastError(ERROR_INVALID_HANDLE);
  return nullptr;
}

HGLOBAL GlobalFree(HGLOBAL mem) {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  auto it = b.byHandle.find(reinterpret_cast<uintptr_t>(mem));
  if (it == b.byHandle.end()) {
    SetLastError(ERROR_INVALID_HANDLE);
    return mem;
  }
  if (it->second.data) {
    // The index entry must go with the storage, or a later block at the same address would be
    // traced to this dead handle.
    if (it->second.moveable) b.handleOfAddress.erase(reinterpret_cast<uintptr_t>(it->second.data));
    std::free(it->second.data);
  }
  b.byHandle.erase(it);
  return nullptr;
}

namespace pl {

size_t GetLiveGlobalBlockCount() {
  Blocks& b = blocks();
  std::lock_guard<std::mutex> lock(b.mutex);
  return b.byHandle.size();
}

}  // namespace pl
