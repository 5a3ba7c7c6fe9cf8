#pragma once
// The small objects a recording document hands out: comments and comment arrays, data
// readers, channel and units objects, record objects, bit sets and memory streams.
#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "comutil.h"
#include "quellmar/chancalc.h"
#include "quellmar/recording.h"
#include "tracked.h"
#include "quellmar/orvbitset.h"

namespace quellmar {

class RecordingDocument;

class HostComment final : public IKymarComment, public Tracked {
 public:
  HostComment(LONG id, LONG channel, KymarRecordPosition position, DWORD owner, COLORREF color, std::wstring text)
      : Tracked("Comment"), id_(id), channel_(channel), position_(position), owner_(owner), color_(color),
        text_(std::move(text)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetPosition(KymarRecordPosition* position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannel(LONG* channel) noexcept override;
  HRESULT STDMETHODCALLTYPE GetOwner(DWORD* owner) noexcept override;
  HRESULT STDMETHODCALLTYPE GetColor(COLORREF* color) noexcept override;
  HRESULT STDMETHODCALLTYPE GetText(IORVString** text) noexcept override;
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override;
  std::string Describe() const override { return "Comment \"" + Narrow(text_) + "\""; }

  LONG id() const { return id_; }
  LONG channel() const { return channel_; }
  KymarRecordPosition position() const { return position_; }
  void set_record(LONG record) { position_.record = record; }
  DWORD owner() const { return owner_; }
  COLORREF color() const { return color_; }
  const std::wstring& text() const { return text_; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarComment>::value) return static_cast<IKymarComment*>(this);
    return nullptr;
  }
  LONG id_;
  LONG channel_;
  KymarRecordPosition position_;
  DWORD owner_;
  COLORREF color_;
  std::wstring text_;
};

class HostCommentArray final : public IKymarCommentArray, public Tracked {
 public:
  explicit HostCommentArray(std::vector<Ref<HostComment>> items) : Tracked("CommentArray"), items_(std::move(items)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetCount(LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetItem(LONG index, IKymarComment** comment) noexcept override;

 protected:
  void Dispose() noexcept override { items_.clear(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarCommentArray>::value) return static_cast<IKymarCommentArray*>(this);
    return nullptr;
  }
  std::vector<Ref<HostComment>> items_;
};

// A value stream over samples [position, stop) of one channel's sample vector (shared with
// the document, so the stream stays valid when the record changes or goes). A stream of the
// record being sampled shares the record's "growing" flag: while it is set, HasMore answers
// VARIANT_TRUE at the samples' end (more may follow), up to `stop`.
class QMAPI HostDataReader final : public IEnumFloatEx, public Tracked {
 public:
  HostDataReader(std::shared_ptr<const std::vector<float>> samples, LONG next, LONG stop,
                 std::shared_ptr<const bool> growing = nullptr)
      : Tracked("DataReader"), samples_(std::move(samples)), next_(next), stop_(stop), growing_(std::move(growing)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE Clone(IEnumFloatEx** copy) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(LONG n, LONG* skipped) noexcept override;
  HRESULT STDMETHODCALLTYPE GetPosition(LONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE HasMore(VARIANT_BOOL* more) noexcept override;
  HRESULT STDMETHODCALLTYPE GetScaling(CalcScaling* scaling) noexcept override;
  HRESULT STDMETHODCALLTYPE Next(ULONG maxValues, float* values, ULONG* count) noexcept override;

  // For the host's own readers of the samples in place (the calculation engine): the samples
  // (position p is (*samples())[p]; only ever appended to), one past the last position
  // readable now, and whether more may follow beyond the samples there are.
  const std::shared_ptr<const std::vector<float>>& samples() const { return samples_; }
  LONG ReadableEnd() const { return End(); }
  bool MayGrow() const { return growing_ && *growing_ && samples_ && stop_ > static_cast<LONG>(samples_->size()); }
  // Whether the record is being sampled (its samples may still be appended to, and move).
  bool Growing() const { return growing_ && *growing_; }

 protected:
  void Dispose() noexcept override { samples_.reset(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IEnumFloatEx>::value || iid == IID_IEnumExBase)
      return static_cast<IEnumFloatEx*>(this);
    return nullptr;
  }
  LONG End() const { return samples_ ? std::min<LONG>(stop_, static_cast<LONG>(samples_->size())) : 0; }
  std::shared_ptr<const std::vector<float>> samples_;
  LONG next_;
  LONG stop_;
  std::shared_ptr<const bool> growing_;
};

class HostChannelUnits final : public IKymarChannelUnits, public Tracked {
 public:
  HostChannelUnits(std::wstring text, double scale, LONG prefix)
      : Tracked("ChannelUnits"), text_(std::move(text)), scale_(scale), prefix_(prefix) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetScale(double* scale) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnitInfo(IORVString** text, KymarUnitInfo* info) noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarChannelUnits>::value) return static_cast<IKymarChannelUnits*>(this);
    return nullptr;
  }
  std::wstring text_;
  double scale_;
  LONG prefix_;
};

// A set of non-negative integers in the host's own representation (kind ORVBITSET_KIND_HOST).
constexpr int32_t ORVBITSET_KIND_HOST = 2;
class QMAPI HostBitset final : public IORVBitset, public Tracked {
 public:
  explicit HostBitset(std::vector<uint32_t> words = {}, uint32_t fill = 0);
  static Ref<HostBitset> Of(const std::vector<LONG>& members);
  // The members of any set below `limit` (an unbounded set's fill stops there).
  static std::vector<LONG> Members(IORVBitset* set, LONG limit);
  QM_IUNKNOWN_METHODS
  int32_t STDMETHODCALLTYPE GetKind() noexcept override { return ORVBITSET_KIND_HOST; }
  HRESULT STDMETHODCALLTYPE DeleteIfUnshared() noexcept override;
  HRESULT STDMETHODCALLTYPE GetWordCount(uint32_t* count) noexcept override;
  HRESULT STDMETHODCALLTYPE GetWords(uint32_t maximum, uint32_t* words, uint32_t* fill) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IORVBitset** out) noexcept override;
  void STDMETHODCALLTYPE Destroy() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == IID_IORVBitset) return static_cast<IORVBitset*>(this);
    return nullptr;
  }
  std::vector<uint32_t> words_;
  uint32_t fill_;
};

// A channel object. A calculated channel's object also answers ICalculation and IChannelCalc:
// those are the faces of the calculation on the channel.
class HostChannel final : public IKymarChannel, public Tracked {
 public:
  HostChannel(LONG index, std::wstring title, std::wstring units, std::vector<LONG> sources,
              Ref<ICalculation> calculation = nullptr)
      : Tracked("Channel"), index_(index), title_(std::move(title)), units_(std::move(units)), sources_(std::move(sources)),
        calculation_(std::move(calculation)) {}
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (calculation_ && (iid == iid_of<ICalculation>::value || iid == iid_of<IChannelCalc>::value))
      return calculation_->QueryInterface(iid, out);
    IUnknown* p = QueryInterfaceImpl(iid);
    if (!p) return E_NOINTERFACE;
    p->AddRef();
    *out = p;
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return AddRefTracked(); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return ReleaseTracked(); }
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* channel) noexcept override;
  HRESULT STDMETHODCALLTYPE GetTitle(IORVString** title) noexcept override;
  HRESULT STDMETHODCALLTYPE GetUnitsText(IORVString** units) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSources(IORVBitset** sources) noexcept override;

 protected:
  void Dispose() noexcept override { calculation_.Reset(); }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarChannel>::value) return static_cast<IKymarChannel*>(this);
    return nullptr;
  }
  LONG index_;
  std::wstring title_, units_;
  std::vector<LONG> sources_;
  Ref<ICalculation> calculation_;
};

// A record object. The document keeps it while the record exists and the document is open;
// afterwards it answers E_UNEXPECTED.
class HostRecordObject final : public IKymarRecordObject, public Tracked {
 public:
  HostRecordObject(RecordingDocument* document, LONG key) : Tracked("RecordObject"), document_(document), key_(key) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE GetIndex(LONG* record) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLength(LONG* samples) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChannelExtremes(LONG reserved, LONG channel, LONG kind, KymarValueRange* range) noexcept override;
  QM_RESERVED(05) QM_RESERVED(06) QM_RESERVED(07)
  void Orphan() { document_ = nullptr; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IKymarRecordObject>::value) return static_cast<IKymarRecordObject*>(this);
    return nullptr;
  }
  RecordingDocument* document_;
  LONG key_;
};

// An IStream over bytes in memory (the document's module streams are saved into one).
class QMAPI MemoryStream final : public IStream, public Tracked {
 public:
  explicit MemoryStream(std::vector<uint8_t> bytes = {}) : Tracked("MemoryStream"), bytes_(std::move(bytes)) {}
  QM_IUNKNOWN_METHODS
  HRESULT STDMETHODCALLTYPE Read(void* pv, ULONG cb, ULONG* pcbRead) noexcept override;
  HRESULT STDMETHODCALLTYPE Write(const void* pv, ULONG cb, ULONG* pcbWritten) noexcept override;
  HRESULT STDMETHODCALLTYPE Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER* position) noexcept override;
  HRESULT STDMETHODCALLTYPE SetSize(ULARGE_INTEGER size) noexcept override;
  HRESULT STDMETHODCALLTYPE CopyTo(IStream* stream, ULARGE_INTEGER cb, ULARGE_INTEGER* read,
                                   ULARGE_INTEGER* written) noexcept override;
  HRESULT STDMETHODCALLTYPE Commit(DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE Revert() noexcept override;
  HRESULT STDMETHODCALLTYPE LockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
  HRESULT STDMETHODCALLTYPE UnlockRegion(ULARGE_INTEGER offset, ULARGE_INTEGER cb, DWORD type) noexcept override;
  HRESULT STDMETHODCALLTYPE Stat(STATSTG* stat, DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IStream** out) noexcept override;

  const std::vector<uint8_t>& bytes() const { return bytes_; }

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid);
  std::vector<uint8_t> bytes_;
  uint64_t position_ = 0;
};

}  // namespace quellmar
