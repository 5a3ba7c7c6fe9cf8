// A recording document's position maps.
#include "recording/recording_document.h"
#include "recordmap/pixmap.h"

namespace quellmar {

// The new map takes this document as its source and reads the records at its first query. A closed
// document gives no map.
HRESULT RecordingDocument::CreatePixMap(DWORD flags, IRecordDataPixMap** map) noexcept {
  if (!map) return E_POINTER;
  *map = nullptr;
  if (closed_) return E_UNEXPECTED;
  try {
    *map = new recordmap::HostPixMap(static_cast<IKymarRecordData*>(this), flags);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

}  // namespace quellmar
