#pragma once
// The host's record position map (IRecordDataPixMap of quellmar/pixmap.h) over a data source
// that answers IKymarRecordData: its records laid end to end, each record's length in columns
// at the ratio (samples per column, rounded up), a gap before each.
#include <mutex>
#include <vector>

#include "comutil.h"
#include "quellmar/pixmap.h"
#include "quellmar/recording.h"
#include "tracked.h"

namespace quellmar::recordmap {

// Change flags (GetChangeFlags): the host's own bits.
constexpr DWORD kChangedLayout = 0x1;     // the starts were recomputed to other values
constexpr DWORD kChangedAppended = 0x2;   // a record began to be appended
constexpr DWORD kChangedData = 0x4;       // samples were appended
constexpr DWORD kChangedSampling = 0x8;   // sampling started or stopped

class QMAPI HostPixMap final : public IRecordDataPixMap, public Tracked {
 public:
  HostPixMap(IUnknown* source, DWORD flags);
  QM_IUNKNOWN_METHODS

  HRESULT STDMETHODCALLTYPE Reset(LONG mode) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override;
  HRESULT STDMETHODCALLTYPE SetGap(LONG kind, LONG width) noexcept override;
  HRESULT STDMETHODCALLTYPE SetRatio(const KymarRatio* ratio) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRatio(KymarRatio* ratio) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override;
  HRESULT STDMETHODCALLTYPE SetDataSource(DWORD flags, IUnknown* source) noexcept override;
  HRESULT STDMETHODCALLTYPE Recompute() noexcept override;
  HRESULT STDMETHODCALLTYPE BeginAppend(LONG record, LPARAM recordKey, double startTime,
                                        const KymarOnlineRecordInfo* info, LONGLONG absoluteStart, LONG runRecord,
                                        VARIANT_BOOL analysable) noexcept override;
  HRESULT STDMETHODCALLTYPE AppendData(LONG reserved, LONG count, LONGLONG* length) noexcept override;
  HRESULT STDMETHODCALLTYPE EndAppend(LONG record, LPARAM samples, LPARAM recordKey) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLiveOrigin(LONG reserved, LONGLONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetDataSource(IUnknown** source) noexcept override;
  HRESULT STDMETHODCALLTYPE GetLength(LONGLONG* length) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordCount(LONG* count) noexcept override;
  HRESULT STDMETHODCALLTYPE PositionAt(LONGLONG position, LONGLONG* packed) noexcept override;
  HRESULT STDMETHODCALLTYPE Locate(LONGLONG position, KymarMapPosition* located, LONGLONG* end) noexcept override;
  HRESULT STDMETHODCALLTYPE CoordinateOf(const KymarMapPosition* located, LONGLONG* position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordExtent(LONG record, LONGLONG* from, LONGLONG* to) noexcept override;
  HRESULT STDMETHODCALLTYPE LocateSample(LONG mode, LONGLONG position, LONGLONG* offset,
                                         KymarRecordPosition* sample) noexcept override;
  HRESULT STDMETHODCALLTYPE CoordinateOfSample(LONG reserved, LONG record, double sample, double* position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordTiming(LONG reserved, const KymarMapPosition* located, LONG size,
                                            KymarRecordTiming* timing, double* secondsPerColumn,
                                            double* timeOrigin) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordStart(LONG reserved, LONG record, LONGLONG* start) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordRange(LONG reserved, LONG record, KymarRecordRange* range) noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineNotify(LONG record, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStart(LONG channelCount, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept override;
  HRESULT STDMETHODCALLTYPE CoordinateOfTime(LONG reserved, KymarRecordPosition position, LPARAM values, double time,
                                             LONGLONG* coordinate) noexcept override;
  HRESULT STDMETHODCALLTYPE GetChangeFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE ClearChangeFlags(LONG a, LONG b, DWORD flags) noexcept override;
  // The last Release frees the map; a call from outside changes nothing.
  void STDMETHODCALLTYPE DeleteThis() noexcept override {}
  QM_RESERVED(05) QM_RESERVED(07) QM_RESERVED(29) QM_RESERVED(30) QM_RESERVED(31) QM_RESERVED(36)
  QM_RESERVED(39) QM_RESERVED(40) QM_RESERVED(41)

 protected:
  void Dispose() noexcept override;

 private:
  IUnknown* QueryInterfaceImpl(REFIID iid) {
    if (iid == IID_IUnknown || iid == iid_of<IRecordDataPixMap>::value) return static_cast<IRecordDataPixMap*>(this);
    return nullptr;
  }
  // Recomputes when dirty (under the lock).
  void Update();
  LONGLONG Columns(LONG samples) const;
  LONG Gap(LONG record) const { return record == 0 ? first_gap_ : between_gap_; }
  LONGLONG RecordEnd(LONG record) const;  // the start of the next record, or the total length
  // Record and offset of a coordinate; false when it lies outside.
  bool LocateIn(LONGLONG position, KymarMapPosition* located, LONGLONG* end) const;

  std::recursive_mutex mutex_;
  Ref<IKymarRecordData> source_;
  [[maybe_unused]] DWORD flags_;  // the creation flags; no flag changes the map yet
  KymarRatio ratio_{1, 1};
  LONG first_gap_ = 0, between_gap_ = 0, alternative_gap_ = 0;
  LONG mode_ = 0;
  bool dirty_ = true;
  bool appending_ = false;
  LONG append_index_ = 0;
  DWORD changes_ = 0;
  std::vector<LONGLONG> starts_;
  std::vector<LONG> samples_;  // each record's length in samples
};

}  // namespace quellmar::recordmap
