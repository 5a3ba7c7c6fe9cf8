#pragma once
// Small host objects of the channel calculations: the text accessor through which settings
// objects read and write their text, the time range handed to a settings dialog, and the
// stream object that saves a document's calculated channels.
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/chancalc.h"
#include "tracked.h"

namespace quellmar::chancalc {

class ChannelCalculations;

// IZELTextAccessor over a text held in memory.
class QMAPI HostTextAccessor final : public IZELTextAccessor, public Tracked {
 public:
  explicit HostTextAccessor(std::wstring text = {}) : Tracked("TextAccessor"), text_(std::move(text)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetText(IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE SetText(IORVString* text) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07) QM_RESERVED(08)
  QM_RESERVED(09) QM_RESERVED(10) QM_RESERVED(11) QM_RESERVED(12) QM_RESERVED(13) QM_RESERVED(14)
  QM_RESERVED(15) QM_RESERVED(16) QM_RESERVED(17)
  const std::wstring& text() const { return text_; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IZELTextAccessor>::value) return static_cast<IZELTextAccessor*>(this);
    return nullptr;
  }
  std::wstring text_;
};

// IKymarTimeRange over two absolute samples.
class QMAPI HostTimeRange final : public IKymarTimeRange, public Tracked {
 public:
  HostTimeRange(LONG start, LONG end) : Tracked("TimeRange"), start_(start), end_(end) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetRange(LONG* start, LONG* end) noexcept override;
  QM_RESERVED(03) QM_RESERVED(04) QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07)

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarTimeRange>::value) return static_cast<IKymarTimeRange*>(this);
    return nullptr;
  }
  LONG start_, end_;
};

// The stream object of a document's calculated channels (attached to the document store under
// kCalculatedChannelsStream). It holds its table without a reference; the table lets go of it
// when the document closes.
class CalcPersistence final : public IPersistStreamInit, public Tracked {
 public:
  explicit CalcPersistence(ChannelCalculations* table) : Tracked("CalculatedChannelsStream"), table_(table) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetClassID(CLSID* id) noexcept override;
  HRESULT STDMETHODCALLTYPE IsDirty() noexcept override;
  HRESULT STDMETHODCALLTYPE Load(LPSTREAM stream) noexcept override;
  HRESULT STDMETHODCALLTYPE Save(LPSTREAM stream, BOOL clearDirty) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSizeMax(ULARGE_INTEGER* size) noexcept override;
  HRESULT STDMETHODCALLTYPE InitNew() noexcept override { return S_OK; }
  void Orphan() { table_ = nullptr; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IPersist || iid == iid_of<IPersistStreamInit>::value)
      return static_cast<IPersistStreamInit*>(this);
    return nullptr;
  }
  ChannelCalculations* table_;
};

}  // namespace quellmar::chancalc
