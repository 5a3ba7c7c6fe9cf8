#pragma once
// Numeric ids made from GUIDs: the id registry's 16-bit id of a GUID in the high half and a
// sub-id of the module's choosing in the low half (ZELMakeId). Each GUID's registry id, and
// each (GUID, sub-id) pair, is worked out on first use and kept while the module stays attached
// to the host that gave it. While the id registry cannot be reached the ids are 0 and are asked
// for again next time.
#include <atomic>
#include <cstdint>

#include "quellmar/classes.h"

// The id registry's 16-bit id of *guid, asked for now; 0 when the registry does not answer.
WORD QueryRegistryId(const GUID& guid);

// The attachment the cached ids belong to. ForgetRegistryIds moves it on when the module is
// detached: the next host's registry may hand out other ids for the same GUIDs, so every id
// kept before is asked for again.
inline constinit std::atomic<uint32_t> gRegistryIdGeneration{0};
void ForgetRegistryIds() noexcept;

// One cached id (a registry id or a whole class id), with the attachment it was asked for in;
// an id of an earlier attachment reads as none. Two first callers store the same value.
class RegistryIdCache {
 public:
  constexpr RegistryIdCache() noexcept = default;
  RegistryIdCache(const RegistryIdCache&) = delete;
  RegistryIdCache& operator=(const RegistryIdCache&) = delete;

  // The attachment to pass to Store for a value about to be asked for.
  static uint32_t Generation() noexcept { return gRegistryIdGeneration.load(std::memory_order_acquire); }
  // The value kept for the current attachment, 0 when none.
  uint32_t Load() const noexcept {
    const uint64_t packed = packed_.load(std::memory_order_acquire);
    return static_cast<uint32_t>(packed >> 32) == Generation() ? static_cast<uint32_t>(packed) : 0;
  }
  // Keeps `value`, asked for in attachment `generation`.
  void Store(uint32_t generation, uint32_t value) noexcept {
    packed_.store((uint64_t{generation} << 32) | value, std::memory_order_release);
  }

 private:
  std::atomic<uint64_t> packed_{0};
};

// The registry id of G, kept once known.
template <GUID G>
WORD RegistryIdOf() {
  static constinit RegistryIdCache cached;
  WORD id = static_cast<WORD>(cached.Load());
  if (!id) {
    const uint32_t generation = RegistryIdCache::Generation();
    id = QueryRegistryId(G);
    if (id) cached.Store(generation, id);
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
