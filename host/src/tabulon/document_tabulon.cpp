// The recording document's Tabulon: made on first use, kept with the document's streams.
#include "recording/recording_document.h"
#include "tabulon/tabulon.h"

namespace quellmar {

tabulon::Tabulon* RecordingDocument::GetTabulon(bool create) {
  if (!tabulon_) {
    if (!create || closed_) return nullptr;
    auto made = Ref<tabulon::Tabulon>::Adopt(new tabulon::Tabulon);
    // The document store keeps the worksheet's stream with the document; a document opened
    // with one loads it into the worksheet now.
    AttachStream(nullptr, 0, static_cast<IPersistStreamInit*>(made.get()), 0, 0, nullptr);
    tabulon_ = Ref<IUnknown>::Share(static_cast<IKymarTabulon*>(made.get()));
  }
  return static_cast<tabulon::Tabulon*>(static_cast<IKymarTabulon*>(tabulon_.get()));
}

HRESULT RecordingDocument::TabulonObject(bool create, IUnknown** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  tabulon::Tabulon* t = GetTabulon(create);
  if (!t) return S_FALSE;
  *object = static_cast<IKymarTabulon*>(t);
  (*object)->AddRef();
  return S_OK;
}

}  // namespace quellmar
