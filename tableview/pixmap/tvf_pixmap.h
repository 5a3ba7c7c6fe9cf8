#pragma once
// TVF_PixMap: the position map of a table renderer. It lays the data rows of one grid out as a
// single record of a continuous coordinate (one column per row at ratio 1/1), so that the
// renderer can take the grid's row count from it and walk row ranges through Locate and
// GetRecordExtent.
//
// The record's length is asked of the client each time: GetRowCount(grid id) - row origin (the
// number of data rows, never below 0). The record starts at 0; the first gap lies before it.
// Slots the table framework has no use for answer E_NOTIMPL (4, 10 and 11 still mark the map
// for recomputing); the online notifications 32 to 34 answer S_OK.
#include <cstdint>
#include <vector>

#include <windows.h>

#include "quellmar/pixmap.h"
#include "tableview/manager/table_interfaces.h"

class TVF_PixMap final : public IRecordDataPixMap {
 public:
  // A new map with one reference in *out, over `rowInfo` (asked for ITableStoredRowInfo, which
  // is held; without it the record is empty). Ratio 1/1, gaps 0, dirty.
  static HRESULT Create(IUnknown* rowInfo, int32_t rowOrigin, int32_t columnOrigin, DWORD gridId,
                        TVF_PixMap** out) noexcept;

  // IUnknown
  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override;
  ULONG STDMETHODCALLTYPE AddRef() noexcept override;
  ULONG STDMETHODCALLTYPE Release() noexcept override;

  // IRecordDataPixMap
  HRESULT STDMETHODCALLTYPE Reset(LONG mode) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override;
  HRESULT STDMETHODCALLTYPE SetGap(LONG kind, LONG width) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override;
  HRESULT STDMETHODCALLTYPE SetRatio(const KymarRatio* ratio) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRatio(KymarRatio* ratio) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override;
  HRESULT STDMETHODCALLTYPE SetDataSource(DWORD flags, IUnknown* source) noexcept override;
  HRESULT STDMETHODCALLTYPE Recompute() noexcept override;
  HRESULT STDMETHODCALLTYPE BeginAppend(LONG record, LPARAM recordKey, double startTime,
                                        const KymarOnlineRecordInfo* info, LONGLONG absoluteStart,
                                        LONG runRecord, VARIANT_BOOL analysable) noexcept override;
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
  HRESULT STDMETHODCALLTYPE CoordinateOfSample(LONG reserved, LONG record, double sample,
                                               double* position) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordTiming(LONG reserved, const KymarMapPosition* located, LONG size,
                                            KymarRecordTiming* timing, double* secondsPerColumn,
                                            double* timeOrigin) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordStart(LONG reserved, LONG record, LONGLONG* start) noexcept override;
  HRESULT STDMETHODCALLTYPE GetRecordRange(LONG reserved, LONG record, KymarRecordRange* range) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_29() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_30() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_31() noexcept override;
  HRESULT STDMETHODCALLTYPE OnOnlineNotify(LONG record, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStart(LONG channelCount, LPARAM a, LPARAM b) noexcept override;
  HRESULT STDMETHODCALLTYPE OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept override;
  HRESULT STDMETHODCALLTYPE CoordinateOfTime(LONG reserved, KymarRecordPosition position, LPARAM values,
                                             double time, LONGLONG* coordinate) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_36() noexcept override;
  HRESULT STDMETHODCALLTYPE GetChangeFlags(DWORD* flags) noexcept override;
  HRESULT STDMETHODCALLTYPE ClearChangeFlags(LONG a, LONG b, DWORD flags) noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_39() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_40() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_41() noexcept override;
  void STDMETHODCALLTYPE DeleteThis() noexcept override;

  // State for tests and the renderer.
  bool IsDirty() const noexcept { return dirty_; }
  bool IsAppending() const noexcept { return appending_; }
  double RatioValue() const noexcept { return ratioValue_; }
  LONG Mode() const noexcept { return mode_; }
  int32_t AlternativeGap() const noexcept { return alternativeGap_; }
  int32_t ColumnOrigin() const noexcept { return columnOrigin_; }

 private:
  TVF_PixMap(ITableStoredRowInfo* rowInfo, int32_t rowOrigin, int32_t columnOrigin, DWORD gridId) noexcept;
  ~TVF_PixMap();

  void ComputeIfDirty() noexcept;
  int64_t RowCount() const noexcept;          // the client's count for the grid (header row included)
  int64_t RecordLength() const noexcept;      // data rows
  int64_t Gap(size_t record) const noexcept;
  int64_t RecordEnd(size_t record) const noexcept;  // start of the next record, or the end of the last
  // Record and offset of a position; the result of Locate.
  HRESULT Find(int64_t position, size_t* record, int64_t* offset, int64_t* end) noexcept;

  ITableStoredRowInfo* rowInfo_;
  double ratioValue_ = 1.0;
  KymarRatio ratio_{1, 1};
  std::vector<int64_t> starts_;
  int32_t firstGap_ = 0;
  int32_t betweenGap_ = 0;
  int32_t alternativeGap_ = 0;
  int32_t appendIndex_ = 0;
  LONG mode_ = 0;
  bool appending_ = false;
  bool dirty_ = true;
  int32_t rowOrigin_;
  int32_t columnOrigin_;
  DWORD gridId_;
  LONG refs_ = 0;
};
