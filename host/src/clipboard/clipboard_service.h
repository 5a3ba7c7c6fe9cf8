#pragma once
// The host's clipboard service (quellmar/clipboard.h) over the platform clipboard, opened for
// the host's main window.
#include "comutil.h"
#include "quellmar/clipboard.h"
#include "tracked.h"

namespace quellmar {
class Framework;
}

namespace quellmar::clipboard {

class QMAPI ClipboardService final : public IZELClipboardService, public Tracked {
 public:
  explicit ClipboardService(HWND owner) : Tracked("ClipboardService"), owner_(owner) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE PrepareClipboard(LONG reserved) noexcept override;
  HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetText(IORVString** text) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07)
  void SetOwner(HWND owner) { owner_ = owner; }
  // How many times a view prepared a copy.
  long prepared() const { return prepared_; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELClipboardService>::value)
      return static_cast<IZELClipboardService*>(this);
    return nullptr;
  }
  HWND owner_;
  long prepared_ = 0;
};

// Registers a clipboard service for `owner` (the main window) under ZEL_SERVICE_CLIPBOARD.
QMAPI void InstallClipboardService(Framework& framework, HWND owner);

}  // namespace quellmar::clipboard
