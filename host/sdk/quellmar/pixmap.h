#pragma once
// The record position map: an object that lays the records of a data source end to end in one
// continuous 64-bit coordinate, measured in display columns at a ratio (samples per column),
// with a gap before each record.
//
// Record i occupies [start(i), start(i + 1)): first the gap before it, then its length in columns
// at the current ratio. start(0) = 0. The gap before record 0 is the first gap; before every
// later record the between-records gap (or, where the data source marks it, the alternative
// gap). The total length is start(last) + gap(last) + length(last).
//
// The host creates maps over its records (IKymarRecord's CreatePixMap); the table framework has
// its own map over the rows of a grid. Every slot is numbered as its callers number it
// (QueryInterface, AddRef and Release are 0, 1 and 2); slots no caller names are Reserved_NN.
// Slot 42 is the deleting destructor the last Release calls. Results of 1 (S_FALSE) mean "no
// such position" where a slot says so.
//
// Placement of the slots whose numbers no caller states (chosen here, from the order in which
// the data pane lists them): 14 AppendData, 17 GetDataSource, 20 PositionAt, 22 CoordinateOf,
// 25 CoordinateOfSample, 26 GetRecordTiming, 27 GetRecordStart, 28 GetRecordRange,
// 35 CoordinateOfTime.
#include "quellmar/kymartypes.h"
#include "quellmar/online.h"

// A ratio: samples per display column, numerator / denominator.
struct KymarRatio {
  LONGLONG numerator;
  LONGLONG denominator;
};
static_assert(sizeof(KymarRatio) == 16);

// A located position: the offset from the start of the record's data (negative inside the gap
// before it) and the record.
struct KymarMapPosition {
  LONGLONG offset;
  LONG record;
};

// What a drawer reads of a record (GetRecordRange, handed on to the data accessor's
// GetColumns): the samples per column as `first` samples in `second` columns. Callers fill it
// with {0, 1} before they ask.
struct KymarRecordRange {
  LONGLONG first;
  LONGLONG second;
};
static_assert(sizeof(KymarRecordRange) == 16);

// The timing of a record (GetRecordTiming): five doubles (a value that is not finite is unknown).
struct KymarRecordTiming {
  double startTime;             // clock time of the record's start, seconds
  double startCorrection;       // seconds to add to startTime for universal time
  double firstStartTime;        // clock time of the start of the first record of the data
  double firstStartCorrection;  // the same correction for the first record
  double zeroOffset;            // seconds from the record's first sample to its time zero
};
static_assert(sizeof(KymarRecordTiming) == 40);

// Kinds of SetGap.
constexpr LONG KYMAR_GAP_FIRST = 0;
constexpr LONG KYMAR_GAP_BETWEEN = 1;
constexpr LONG KYMAR_GAP_ALTERNATIVE = 2;

// "No position": the value GetRecordExtent gives past the last record.
constexpr LONGLONG KYMAR_NO_MAP_POSITION = static_cast<LONGLONG>(0x8000000000000000ull);

// The flag of SetDataSource with which the data pane hands a map a new record.
constexpr DWORD KYMAR_PIXMAP_SOURCE_RECORD = 0x8000;

struct IRecordDataPixMap : IUnknown {
  // 3: the map recomputes before its next answer; `mode` is kept.
  virtual HRESULT STDMETHODCALLTYPE Reset(LONG mode) noexcept = 0;
  // 4: marks the map for recomputing.
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  // 6: the width in columns of a gap (KYMAR_GAP_...); E_INVALIDARG for another kind.
  virtual HRESULT STDMETHODCALLTYPE SetGap(LONG kind, LONG width) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: lays the coordinate out at `ratio`.
  virtual HRESULT STDMETHODCALLTYPE SetRatio(const KymarRatio* ratio) noexcept = 0;
  // 9: the ratio in use.
  virtual HRESULT STDMETHODCALLTYPE GetRatio(KymarRatio* ratio) noexcept = 0;
  // 10: marks the map for recomputing.
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  // 11: binds the map to a data source (an object answering IKymarRecordData); the data pane
  //     passes KYMAR_PIXMAP_SOURCE_RECORD and its record.
  virtual HRESULT STDMETHODCALLTYPE SetDataSource(DWORD flags, IUnknown* source) noexcept = 0;
  // 12: recomputes the record starts at once.
  virtual HRESULT STDMETHODCALLTYPE Recompute() noexcept = 0;
  // 13: a record is being appended at the end (an online record starts; the arguments of
  //     IOnlineDataSink::OnOnlineRecordStart).
  virtual HRESULT STDMETHODCALLTYPE BeginAppend(LONG record, LPARAM recordKey, double startTime,
                                                const KymarOnlineRecordInfo* info, LONGLONG absoluteStart,
                                                LONG runRecord, VARIANT_BOOL analysable) noexcept = 0;
  // 14: `count` new samples of the appended record; *length is the new total length.
  virtual HRESULT STDMETHODCALLTYPE AppendData(LONG reserved, LONG count, LONGLONG* length) noexcept = 0;
  // 15: the appended record ended (the arguments of IOnlineDataSink::OnOnlineRecordEnd).
  virtual HRESULT STDMETHODCALLTYPE EndAppend(LONG record, LPARAM samples, LPARAM recordKey) noexcept = 0;
  // 16: where appended data begins: while appending, the start of the appended record's data
  //     (S_OK); otherwise the end of the last record plus the next gap (S_FALSE).
  virtual HRESULT STDMETHODCALLTYPE GetLiveOrigin(LONG reserved, LONGLONG* position) noexcept = 0;
  // 17: the data source, with a reference (it answers IKymarRecordData).
  virtual HRESULT STDMETHODCALLTYPE GetDataSource(IUnknown** source) noexcept = 0;
  // 18: the total length; 0 without records.
  virtual HRESULT STDMETHODCALLTYPE GetLength(LONGLONG* length) noexcept = 0;
  // 19: the number of records.
  virtual HRESULT STDMETHODCALLTYPE GetRecordCount(LONG* count) noexcept = 0;
  // 20: the record position at a coordinate, packed (record in the high half, sample in the low
  //     half); S_OK when the coordinate lies in the data, else S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE PositionAt(LONGLONG position, LONGLONG* packed) noexcept = 0;
  // 21: record := the last record whose start <= position (0 for a negative position);
  //     offset := position - start(record) - gap(record); *end := the start of the next record
  //     (for the last record its start + gap + length); `end` may be null. S_FALSE when the
  //     position is negative or not below the end.
  virtual HRESULT STDMETHODCALLTYPE Locate(LONGLONG position, KymarMapPosition* located, LONGLONG* end) noexcept = 0;
  // 22: the coordinate of a located position at the current ratio.
  virtual HRESULT STDMETHODCALLTYPE CoordinateOf(const KymarMapPosition* located, LONGLONG* position) noexcept = 0;
  // 23: for a record below the count: *from := -gap(record), *to := the start of the next record
  //     (for the last record start + length + gap), S_OK; else both KYMAR_NO_MAP_POSITION and
  //     S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE GetRecordExtent(LONG record, LONGLONG* from, LONGLONG* to) noexcept = 0;
  // 24: the sample at a coordinate: as Locate; in the gap, sample 0 of the record, or with mode
  //     1 (mode 0: in the first half of the gap) the last sample of the previous record.
  virtual HRESULT STDMETHODCALLTYPE LocateSample(LONG mode, LONGLONG position, LONGLONG* offset,
                                                 KymarRecordPosition* sample) noexcept = 0;
  // 25: the coordinate of a record position; the sample may be fractional.
  virtual HRESULT STDMETHODCALLTYPE CoordinateOfSample(LONG reserved, LONG record, double sample,
                                                       double* position) noexcept = 0;
  // 26: the timing of the record of `located` (`size` is sizeof(KymarRecordTiming)), the seconds
  //     per column at the current ratio and the time of the located column in seconds from the
  //     record's first sample.
  virtual HRESULT STDMETHODCALLTYPE GetRecordTiming(LONG reserved, const KymarMapPosition* located, LONG size,
                                                    KymarRecordTiming* timing, double* secondsPerColumn,
                                                    double* timeOrigin) noexcept = 0;
  // 27: the start of a record's data in the coordinate; S_FALSE when there is no such record.
  virtual HRESULT STDMETHODCALLTYPE GetRecordStart(LONG reserved, LONG record, LONGLONG* start) noexcept = 0;
  // 28: what a drawer reads of a record (KymarRecordRange: the map's ratio); the caller fills
  //     *range with {0, 1} first. S_FALSE (unchanged) for a record the map lacks.
  virtual HRESULT STDMETHODCALLTYPE GetRecordRange(LONG reserved, LONG record, KymarRecordRange* range) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_29() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_30() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_31() noexcept = 0;
  // 32 to 34: the online notifications the data pane passes on (IOnlineDataSink's
  //     OnOnlineNotify, OnSamplingStart and OnSamplingStop, same arguments).
  virtual HRESULT STDMETHODCALLTYPE OnOnlineNotify(LONG record, LPARAM a, LPARAM b) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStart(LONG channelCount, LPARAM a, LPARAM b) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE OnSamplingStop(LONG failed, LPARAM reason, LPARAM samples) noexcept = 0;
  // 35: where a comment lies: its position, its values and its time in seconds.
  virtual HRESULT STDMETHODCALLTYPE CoordinateOfTime(LONG reserved, KymarRecordPosition position, LPARAM values,
                                                     double time, LONGLONG* coordinate) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_36() noexcept = 0;
  // 37: the changes noted since they were last cleared.
  virtual HRESULT STDMETHODCALLTYPE GetChangeFlags(DWORD* flags) noexcept = 0;
  // 38: clears the given change flags.
  virtual HRESULT STDMETHODCALLTYPE ClearChangeFlags(LONG a, LONG b, DWORD flags) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_39() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_40() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_41() noexcept = 0;
  // 42: the deleting destructor.
  virtual void STDMETHODCALLTYPE DeleteThis() noexcept = 0;

 protected:
  ~IRecordDataPixMap() = default;
};
PL_INTERFACE_ID(IRecordDataPixMap, "{49896434-BD68-40F9-AB75-7892BDE78CF3}");
