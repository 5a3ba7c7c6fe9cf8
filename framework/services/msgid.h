#pragma once
// Numeric ids made from GUIDs: the id registry's 16-bit id of a GUID in the high half and a
// sub-id of the module's choosing in the low half (ZELMakeId). Each GUID's registry id, and
// each (GUID, sub-id) pair, is worked out on first use and kept for the life of the process.
// While the id registry cannot be reached the ids are 0 and are asked for again next time.
#include <atomic>

#include "quellmar/classes.h"

// The id registry's 16-bit id of *guid, asked for now; 0 when the registry does not answer.
WORD QueryRegistryId(const GUID& guid);

// The registry id of G, kept once known.
template <GUID G>
WORD RegistryIdOf() {
  static constinit std::atomic<WORD> cached{0};
  WORD id = cached.load(std::memory_order_acquire);
  if (!id) {
    id = QueryRegistryId(G);
    if (id) cached.store(id, std::memory_order_release);
  }
  return id;
}

// The id (registry id of G << 16) | Sub; 0 while the registry gives no id for G.
template <GUID G, WORD Sub>
struct MsgIdClass {
  static DWORD Id() {
    WORD registryId = RegistryIdOf<G>();
    return registryId ? ZELMakeId(registryId, Sub) : 0;
  }
};

// The id for a GUID known only at run time: (registry id << 16) | subId, 0 without an id.
DWORD MakeRegistryId(const GUID& guid, WORD subId);
