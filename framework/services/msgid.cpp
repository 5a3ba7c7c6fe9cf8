/*
 * Asks the host's id registry for a GUID's 16-bit id, giving 0 on failure, and outdates cached ids
 * by advancing a shared counter.
 */
#include "framework/services/msgid.h"

#include "framework/services/host_services.h"

WORD QueryRegistryId(const GUID& guid) {
  IZELIdRegistry* registry = GetIdRegistry();
  if (!registry) return 0;
  WORD id = 0;
  if (FAILED(registry->GuidToId(&guid, &id))) return 0;
  return id;
}

DWORD MakeRegistryId(const GUID& guid, WORD subId) {
  WORD id = QueryRegistryId(guid);
  return id ? ZELMakeId(id, subId) : 0;
}

void ForgetRegistryIds() noexcept { gRegistryIdGeneration.fetch_add(1, std::memory_order_acq_rel); }
