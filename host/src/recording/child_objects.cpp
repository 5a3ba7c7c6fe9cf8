// The channel list's host child objects (IKymarChannelList slots 14 and 15). They are data
// children like the modules' own: the list keeps them in the recording's child-data store, so
// they hear the record changes and go when the recording closes, and a lookup by id through
// either face finds the same object.
#include "recording_document.h"

namespace quellmar {

HRESULT RecordingDocument::AttachChildObject(LONG reserved, IKymarDataChildData* child) noexcept {
  return AddChild(reserved, child);
}

HRESULT RecordingDocument::FindChildObject(LONG reserved, DWORD id, IUnknown** object) noexcept {
  return Guarded([&]() -> HRESULT {
    if (!object) return E_POINTER;
    *object = nullptr;
    IKymarDataChildData* found = nullptr;
    HRESULT hr = FindChild(reserved, id, &found);
    if (FAILED(hr) || !found) return FAILED(hr) ? hr : E_FAIL;
    // The object's IUnknown, so that callers may compare identities; the reference QueryInterface
    // adds replaces the one FindChild handed out.
    hr = found->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(object));
    found->Release();
    return hr;
  });
}

}  // namespace quellmar
