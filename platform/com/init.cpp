// COM and OLE initialisation, counted per thread.
#include "pl/com.h"

namespace {

// Keeps nested COM and OLE initialisation balanced for each thread. The first successful call
// fixes the threading model until the count returns to zero, and OLE calls also take and return a
// COM count.
struct ThreadState {
  int comCount = 0;
  DWORD model = 0;  // COINIT_APARTMENTTHREADED bit of the first successful call
  int oleCount = 0;
};

thread_local ThreadState t_state;

constexpr DWORD kKnownCoInitFlags =
    COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE | COINIT_SPEED_OVER_MEMORY;

}  // namespace

HRESULT CoInitializeEx(LPVOID pvReserved, DWORD dwCoInit) noexcept {
  if (pvReserved != nullptr || (dwCoInit & ~kKnownCoInitFlags) != 0) return E_INVALIDARG;
  DWORD model = dwCoInit & COINIT_APARTMENTTHREADED;
  ThreadState& s = t_state;
  // A refused call adds no count, so it must not be paired with CoUninitialize.
  if (s.comCount > 0 && s.model != model) return RPC_E_CHANGED_MODE;
  if (s.comCount == 0) s.model = model;
  ++s.comCount;
  return s.comCount == 1 ? S_OK : S_FALSE;
}

HRESULT CoInitialize(LPVOID pvReserved) noexcept { return CoInitializeEx(pvReserved, COINIT_APARTMENTTHREADED); }

void CoUninitialize() noexcept {
  ThreadState& s = t_state;
  if (s.comCount > 0) --s.comCount;
}

HRESULT OleInitialize(LPVOID pvReserved) noexcept {
  if (pvReserved != nullptr) return E_INVALIDARG;
  HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
  if (FAILED(hr)) return hr;
  ++t_state.oleCount;
  return hr;
}

void OleUninitialize() noexcept {
  ThreadState& s = t_state;
  // Stops an unmatched call from giving back a count that CoInitializeEx took.
  if (s.oleCount == 0) return;
  --s.oleCount;
  CoUninitialize();
}
