/*
 * Implements the reference-counted event that carries one averaged waveform with its records and
 * flags. Each holder takes a reference through AddRef, and the Release that brings the count to
 * zero destroys the object. Readers turn a host pointer back into the event with From, then take
 * the data through View, which copies no samples.
 */
#include "analysis/average/average_event.h"

#include <new>

#include "framework/services/msgid.h"

namespace BPEnums {

// The count is left out on purpose: a copy starts at 0 whatever the source's holders, so Clone
// must add the caller's reference itself.
BPAverageEvent::BPAverageEvent(const BPAverageEvent& other)
    : IEventObject(),
      waveform(other.waveform),
      records(other.records),
      accepted(other.accepted),
      firstIndexPlusOne(other.firstIndexPlusOne),
      pre(other.pre),
      averagePeriod(other.averagePeriod),
      groupIndex(other.groupIndex) {}

HRESULT BPAverageEvent::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  if (iid == IID_IUnknown || iid == iid_of<IEventObject>::value) {
    AddRef();
    *out = static_cast<IEventObject*>(this);
    return S_OK;
  }
  *out = nullptr;
  return E_NOINTERFACE;
}

ULONG BPAverageEvent::AddRef() noexcept { return static_cast<ULONG>(refs_.fetch_add(1, std::memory_order_acq_rel) + 1); }

ULONG BPAverageEvent::Release() noexcept {
  // The new count stays in a local because the object may already be gone when it is returned.
  LONG n = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (n == 0) Destroy(TRUE);
  return static_cast<ULONG>(n);
}

HRESULT BPAverageEvent::GetTypeId(LONG* id) noexcept {
  if (!id) return E_POINTER;
  *id = static_cast<LONG>(MsgIdClass<kBPFunctionsClassGuid, kBPAverageSubId>::Id());
  return S_OK;
}

HRESULT BPAverageEvent::GetValue(LONG, LONG, double* value) noexcept {
  if (!value) return E_POINTER;
  *value = !waveform.empty() && records.size() >= 2 ? static_cast<double>(firstIndexPlusOne) : 0.0;
  return S_OK;
}

HRESULT BPAverageEvent::Clone(IEventObject** copy) noexcept {
  if (!copy) return E_POINTER;
  *copy = nullptr;
  try {
    // If copying a vector runs out of memory, the new expression frees the partial object and
    // *copy stays null.
    auto* e = new BPAverageEvent(*this);
    e->AddRef();
    *copy = e;
    return S_OK;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  }
}

void BPAverageEvent::Destroy(BOOL freeMemory) noexcept {
  if (freeMemory)
    delete this;
  else
    this->~BPAverageEvent();
}

BPAverageEvent* BPAverageEvent::From(IUnknown* object) noexcept {
  if (!object) return nullptr;
  IEventObject* face = nullptr;
  if (FAILED(object->QueryInterface(iid_of<IEventObject>::value, reinterpret_cast<void**>(&face))) || !face)
    return nullptr;
  auto* e = dynamic_cast<BPAverageEvent*>(face);
  // Gives back the reference QueryInterface took, so the result is borrowed and lasts only while
  // the caller's object is held.
  face->Release();
  return e;
}

int BPAverageEvent::AcceptedCount() const noexcept {
  int n = 0;
  for (std::uint8_t f : accepted)
    if (f) ++n;
  return n;
}

std::int32_t BPAverageEvent::WaveformEnd() const noexcept {
  // Sample pre lies on record 1's position, so with position 1000, 300 samples and pre 100 the
  // waveform covers 900 to 1199 and the end is 1200, exclusive.
  std::int32_t base = records.size() >= 2 ? records[1].position : records.empty() ? 0 : records[0].cycleStart;
  return base + static_cast<std::int32_t>(waveform.size()) - pre;
}

AveragedCycle BPAverageEvent::View() const noexcept {
  AveragedCycle c;
  c.samples = waveform.data();
  c.count = static_cast<int>(waveform.size());
  c.pre = pre;
  c.records = records.data();
  c.recordCount = static_cast<int>(records.size());
  // Flags are passed on only when they match the records one to one; otherwise an index valid for
  // records could run past them.
  c.accepted = accepted.size() == records.size() ? accepted.data() : nullptr;
  c.firstIndexPlusOne = firstIndexPlusOne;
  c.averagePeriod = averagePeriod;
  c.used = AcceptedCount();
  return c;
}

void ReleaseAverageEventRef(BPAverageEvent* const& held) noexcept {
  if (held) held->Release();
}

}  // namespace BPEnums
