#pragma once
// The host's recording documents: the recording document a module document is made for
// (IKymarDocument), the host document face of the framework (IZELHostDocument), the data
// document with its positions, channel texts, units, scaling and readers (IKymarDataDocument),
// the record information (IKymarRecordData), the selection and the recording view's position.
//
// A recording holds records; a record holds channels that share one sample interval; samples
// are float32 in the channel's base units. Positions:
//   - a record position (KymarRecordPosition) is {sample, record}, both signed 32-bit; as a
//     64-bit value the sample is the low half and the record the high half;
//   - a data position (KymarDataPos) is the host's own 64-bit address of a sample: the record's
//     key in the low half and the sample in the high half. Keys stay with their record when
//     records are inserted or removed; IKymarDataDocument slots 34, 60 and 61 convert.
// Every slot is numbered as its callers number it (QueryInterface, AddRef and Release are 0, 1
// and 2); slots no caller uses are Reserved_NN. Interfaces whose ids no caller names carry ids
// of the host's own choosing.
#include "quellmar/accessor.h"
#include "quellmar/calc.h"
#include "quellmar/channels.h"
#include "quellmar/comments.h"
#include "quellmar/docstore.h"

// Data kind of channel values: the sample interval (IKymarRecordData slot 19), data sources and
// readers (IKymarRecordData slot 32, IKymarDataDocument slot 62). Readers and data sources are
// value streams of one channel (IEnumFloatEx, calc.h): slot 8 (Next) copies consecutive samples
// from their position on and stops at the end of that position's record (or after the count
// of a data source).
constexpr DWORD KYMAR_KIND_CHANNEL_VALUES = 0xC0001100;
// IKymarRecordData slot 10: the end of the recorded data (one past the last sample of the last
// record). Slot 9 accepts it, and 0, as its first argument.
constexpr DWORD KYMAR_END_OF_DATA = 0x80000000;
// IKymarRecordData slot 17: the channel's data object in a record.
constexpr DWORD KYMAR_CHANNEL_DATA = 0x40000000;
// IKymarDataDocument slot 80: a time text (the time of day of the sample: the recording's start
// clock plus the elapsed time), and a date text (any of the bits 0xC00000 set).
constexpr DWORD KYMAR_FORMAT_TIME = 0x200000;
constexpr DWORD KYMAR_FORMAT_DATE = 0xE00000;

struct IKymarDocument;
struct IKymarDataDocument;
struct IKymarRecordData;
struct IKymarSelection;
struct IKymarViewPosition;

// IKymarRecordObject slot 8: extremes in raw steps of the channel's scaling.
constexpr LONG KYMAR_EXTREMES_RAW = 2;

// One record of a recording (IKymarDocument slot 51).
struct IKymarRecordObject : IUnknown {
  // 3: the record's index now.
  virtual HRESULT STDMETHODCALLTYPE GetIndex(LONG* record) noexcept = 0;
  // 4: the record's length in samples.
  virtual HRESULT STDMETHODCALLTYPE GetLength(LONG* samples) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: the largest (first) and smallest (second) finite sample of a channel in the record:
  //     with `kind` KYMAR_EXTREMES_RAW in the channel's raw steps (its scaling {factor, offset}
  //     gives the value (s + offset) x factor; values when the channel has no scaling), else in
  //     its base units. S_FALSE and *range unchanged when the channel has no finite sample.
  virtual HRESULT STDMETHODCALLTYPE GetChannelExtremes(LONG reserved, LONG channel, LONG kind, KymarValueRange* range) noexcept = 0;

 protected:
  ~IKymarRecordObject() = default;
};
PL_INTERFACE_ID(IKymarRecordObject, "{44FC9241-DEE5-470F-9E74-D6E396B8E9DD}");

// The selection of a recording: a range of record positions and the channels selected with a
// value range each. IKymarDocument slot 8 hands out this face.
struct IKymarSelection : IUnknown {
  // 3: the selected range [start, end); both {0, 0} when nothing is selected.
  virtual HRESULT STDMETHODCALLTYPE GetSelection(LONG reserved, KymarRecordPosition* start, KymarRecordPosition* end) noexcept = 0;
  // 4: selects [start, end) (the ends are swapped when end lies before start). E_INVALIDARG
  //     for a position outside the recording.
  virtual HRESULT STDMETHODCALLTYPE SetSelection(LONG reserved, KymarRecordPosition start, KymarRecordPosition end) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: the same range as slot 3.
  virtual HRESULT STDMETHODCALLTYPE GetRange(KymarRecordPosition* start, KymarRecordPosition* end) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  // 10: VARIANT_TRUE when the range is not empty.
  virtual HRESULT STDMETHODCALLTYPE HasSelection(VARIANT_BOOL* selected) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  // 12: empties the range and the selected channels.
  virtual HRESULT STDMETHODCALLTYPE Clear() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  // 16: adds a channel with a value range (first, second) to the selection, or replaces the
  //     range of a channel selected already. E_INVALIDARG for a channel the recording lacks.
  virtual HRESULT STDMETHODCALLTYPE AddChannel(LONG reserved, LONG channel, KymarValueRange range) noexcept = 0;

 protected:
  ~IKymarSelection() = default;
};
PL_INTERFACE_ID(IKymarSelection, "{30720619-2F9C-4A61-AB1F-EBE679C9321F}");

// The position of the recording view: the range it shows and its compression. Made by
// IZELHostDocument slot 19 with the id of {C203FC30-7AAA-11D3-80B9-005004AD3C53} sub-id 2.
struct IKymarViewPosition : IUnknown {
  // 3: the data positions of the first shown sample and one past the last.
  virtual HRESULT STDMETHODCALLTYPE GetShownRange(KymarDataPos* start, KymarDataPos* end) noexcept = 0;
  // 4: brings the view to *position (it becomes the start of the shown range, which keeps its
  //     length). `flag` is 1. E_INVALIDARG for a position that is not valid.
  virtual HRESULT STDMETHODCALLTYPE ShowPosition(const KymarDataPos* position, LONG flag) noexcept = 0;
  // 5: samples per pixel of the view.
  virtual HRESULT STDMETHODCALLTYPE GetCompression(double* compression) noexcept = 0;

 protected:
  ~IKymarViewPosition() = default;
};
PL_INTERFACE_ID(IKymarViewPosition, "{E99E1950-6188-11D3-80B1-005004AD3C53}");

// Record information and data of a recording (also named IKymarRecordInfo); answered by the
// data document.
struct IKymarRecordData : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: the number of records.
  virtual HRESULT STDMETHODCALLTYPE GetRecordCount(LONG reserved, LONG* count) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  // 9: the record's length in samples (its longest channel). `flags` is 0 or
  //     KYMAR_END_OF_DATA. E_INVALIDARG (0 stored) for a record the recording lacks.
  virtual HRESULT STDMETHODCALLTYPE GetRecordLength(DWORD flags, LONG record, LONG* samples) noexcept = 0;
  // 10: with KYMAR_END_OF_DATA: the end of the recorded data, {length of the last record, last
  //     record}; {0, 0} for a recording without records. E_INVALIDARG for another `which`.
  virtual HRESULT STDMETHODCALLTYPE GetDataPosition(DWORD which, KymarRecordPosition* position) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  // 17: with KYMAR_CHANNEL_DATA: an object for the channel's samples in the record (a
  //     reader at sample 0) when the channel has data there; S_FALSE and null when not.
  virtual HRESULT STDMETHODCALLTYPE GetChannelData(DWORD flags, LONG record, LONG channel, IUnknown** data) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  // 19: with KYMAR_KIND_CHANNEL_VALUES: the record's sample interval in seconds.
  virtual HRESULT STDMETHODCALLTYPE GetRecordValue(DWORD kind, LONG record, double* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_20() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_21() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_22() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_23() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_24() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_25() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_26() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_27() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_28() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_29() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_30() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_31() noexcept = 0;
  // 32: with KYMAR_KIND_CHANNEL_VALUES: a source of `count` samples of the channel from
  //     `position` on (a value stream that stops after them or at the record's end).
  //     S_FALSE and null when the channel has no data in that record.
  virtual HRESULT STDMETHODCALLTYPE CreateDataSource(DWORD kind, LONG channel, KymarRecordPosition position, LONG count, LONG reserved, IUnknown** source) noexcept = 0;
  // 33 to 43: the data accessor of the trace drawers (accessor.h). `flags` are request flags
  //     with the channel's kind bits; the host reads none of them but KYMAR_ACCESS_RECORD_CHANNEL
  //     where a slot says so. A record or channel the recording lacks gives E_INVALIDARG.
  // 33: a column buffer (IColumnBuffer, one reference) of the channel in start.record from
  //     start.column on, at most maxColumns columns, at the samples per column of `range` (null
  //     or not positive: one), rows scaled by {scale, offset} (null: {1, 0}); `lineStyle` is not
  //     read. S_FALSE and null when the channel has no data in that record.
  virtual HRESULT STDMETHODCALLTYPE GetColumns(DWORD flags, LONG channel, const KymarRecordRange* range,
                                               const KymarColumnStart* start, LONGLONG maxColumns,
                                               const KymarScaling* scaling, LONG lineStyle,
                                               IColumnBuffer** columns) noexcept = 0;
  // 34: the channel's units text in the record (the units of a channel with data there).
  virtual HRESULT STDMETHODCALLTYPE GetUnitsText(DWORD flags, LONG record, LONG channel, IORVString** units) noexcept = 0;
  // 35: VARIANT_TRUE when the channel has data and a units text in the record, else
  //     VARIANT_FALSE (S_FALSE).
  virtual HRESULT STDMETHODCALLTYPE IsUnitsValid(DWORD flags, LONG record, LONG channel, SHORT* valid) noexcept = 0;
  // 36: an object answering IKymarChannelInfo for the channel in the record (one reference).
  virtual HRESULT STDMETHODCALLTYPE GetChannelInfo(DWORD flags, LONG record, LONG channel, IUnknown** info) noexcept = 0;
  // 37: the largest and the smallest finite sample of the channel between two record positions
  //     packed as 64-bit values (record high, sample low), [from, to) in either order, across
  //     records: found[0] the largest, found[1] the smallest. S_FALSE (found unchanged) when
  //     there is no sample there.
  virtual HRESULT STDMETHODCALLTYPE Find(DWORD flags, LONG channel, LONGLONG from, LONGLONG to, LONG reserved1,
                                         LONG reserved2, LONG reserved3, double* found) noexcept = 0;
  // 38: the index of the record being sampled, -1 when none is (S_FALSE).
  virtual HRESULT STDMETHODCALLTYPE GetOnlineState(LONG reserved, LONG* state) noexcept = 0;
  // 39: the channel's title.
  virtual HRESULT STDMETHODCALLTYPE GetTitleText(LONG reserved, LONG channel, IORVString** title) noexcept = 0;
  // 40: the channel's scaling {factor, offset} (a raw value s in -32000..32000 stands for
  //     (s + offset) x factor): the same slot as IKymarDataDocument's 42, which also takes kinds
  //     with KYMAR_ACCESS_RECORD_CHANNEL and the units bits 0x1000 or 0x2000.
  virtual HRESULT STDMETHODCALLTYPE GetChannelScaling(DWORD kind, LONG record, LONG channel, KymarScaling* scaling) noexcept = 0;
  // 41: S_OK when the channel has samples in the record, S_FALSE when not (the record's set of
  //     channels with data).
  virtual HRESULT STDMETHODCALLTYPE HasChannelData(DWORD flags, LONG record, LONG channel) noexcept = 0;
  // 42: the record's length in samples (as slot 9).
  virtual HRESULT STDMETHODCALLTYPE GetLength(LONG reserved, LONG record, LONG* samples) noexcept = 0;
  // 43: the clock time of the record's first sample in seconds since 1970-01-01 00:00 UTC: the
  //     recording's start time plus the record's start. S_FALSE and NaN when the recording has
  //     no start time.
  virtual HRESULT STDMETHODCALLTYPE GetRecordClock(LONG reserved, LONG record, double* seconds) noexcept = 0;

 protected:
  ~IKymarRecordData() = default;
};
PL_INTERFACE_ID(IKymarRecordData, "{AD6CD303-7868-4A12-B4AE-97C02EE8F5E3}");

// The data document of a recording (IKymarDocument slot 16). It also answers IKymarRecordData,
// IKymarChannelList (the channels of the recording), IKymarCommentList and IKymarDocument.
struct IKymarDataDocument : IUnknown {
  // 3: the key of the record being sampled; E_FAIL while none is. `a` and `b` are not read.
  virtual HRESULT STDMETHODCALLTYPE GetOnlineRecordKey(LONG* key, LPARAM a, LPARAM b) noexcept = 0;
  // 4: the index of the record being sampled; E_FAIL while none is.
  virtual HRESULT STDMETHODCALLTYPE GetOnlineRecordIndex(LONG* record) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  // 10: S_OK when the position names a sample of a record (or its end), else S_FALSE.
  virtual HRESULT STDMETHODCALLTYPE IsValidPosition(KymarDataPos position) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  // 16: a text of a channel: KYMAR_TEXT_UNITS or KYMAR_TEXT_UNITS_AT the units text,
  //     KYMAR_TEXT_TITLE the title. `record` -2 asks the recording's own setting; a record the
  //     recording lacks gives E_INVALIDARG, as does a channel without data in that record.
  virtual HRESULT STDMETHODCALLTYPE GetChannelText(DWORD property, LONG record, LONG channel, IORVString** text) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  // 19: the record's sample interval in seconds; record -2: the record being sampled, else
  //     the last record (E_FAIL without records).
  virtual HRESULT STDMETHODCALLTYPE GetSampleInterval(LONG record, double* seconds) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_20() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_21() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_22() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_23() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_24() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_25() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_26() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_27() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_28() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_29() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_30() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_31() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_32() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_33() noexcept = 0;
  // 34: the key of a record (E_INVALIDARG for a record the recording lacks).
  virtual HRESULT STDMETHODCALLTYPE GetRecordKey(LONG record, LONG* key) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_35() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_36() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_37() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_38() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_39() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_40() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_41() noexcept = 0;
  // 42: the channel's scaling {factor, offset} (KYMAR_KIND_SCALING or KYMAR_KIND_SCALING_UNITS):
  //     a raw value s in -32000..32000 stands for (s + offset) x factor. Record -2: the recording's
  //     own setting. E_FAIL (unchanged) when the channel has no range; E_INVALIDARG as slot 16.
  virtual HRESULT STDMETHODCALLTYPE GetChannelScaling(DWORD kind, LONG record, LONG channel, KymarScaling* scaling) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_43() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_44() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_45() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_46() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_47() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_48() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_49() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_50() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_51() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_52() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_53() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_54() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_55() noexcept = 0;
  // 56: the number of samples of a channel in the record with that key (0 without data).
  //     `flags` is KYMAR_END_OF_DATA.
  virtual HRESULT STDMETHODCALLTYPE GetSampleCount(DWORD flags, LONG recordKey, LONG channel, LONG* count) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_57() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_58() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_59() noexcept = 0;
  // 60: the data position of a record position (sample 0 to the record's length).
  //     E_INVALIDARG for one outside the recording.
  virtual HRESULT STDMETHODCALLTYPE ToDataPosition(KymarRecordPosition position, KymarDataPos* dataPosition) noexcept = 0;
  // 61: back: E_INVALIDARG, *position unchanged, for a position that is not valid.
  virtual HRESULT STDMETHODCALLTYPE ToRecordPosition(KymarDataPos dataPosition, KymarRecordPosition* position) noexcept = 0;
  // 62: with KYMAR_KIND_CHANNEL_VALUES: a reader of the channel from `position` on (to its
  //     record's end); `limits` is {-1, 0xFFFF}. E_INVALIDARG for a position that is not valid;
  //     S_FALSE and null when the channel has no data in that record.
  virtual HRESULT STDMETHODCALLTYPE CreateReader(DWORD kind, KymarDataPos position, KymarLimits limits, LONG channel, LONG reserved, IEnumFloatEx** reader) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_63() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_64() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_65() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_66() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_67() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_68() noexcept = 0;
  // 69: the channel's title (both flags KYMAR_CHANNEL_REF_DOCUMENT); *title is overwritten
  //     without being read. E_INVALIDARG for a channel the recording lacks.
  virtual HRESULT STDMETHODCALLTYPE GetChannelTitle(DWORD flags, LONG channel, DWORD flags2, IORVString** title) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_70() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_71() noexcept = 0;
  // 72: the recording document, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetRecordingDocument(IKymarDocument** document) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_73() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_74() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_75() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_76() noexcept = 0;
  // 77: the number of samples of all records together (record lengths).
  virtual HRESULT STDMETHODCALLTYPE GetTotalSamples(LONG reserved, LONGLONG* samples) noexcept = 0;
  // 78: the data position of the absolute sample (records one after the other; the total
  //     names the end of the last record). E_INVALIDARG beyond that.
  virtual HRESULT STDMETHODCALLTYPE AbsoluteToDataPosition(LONGLONG absolute, KymarDataPos* dataPosition) noexcept = 0;
  // 79: back: E_INVALIDARG for a position that is not valid.
  virtual HRESULT STDMETHODCALLTYPE ToAbsoluteSample(KymarDataPos dataPosition, LONGLONG* absolute) noexcept = 0;
  // 80: the time text (KYMAR_FORMAT_TIME: "H:MM:SS.mmm") or the date text (KYMAR_FORMAT_DATE:
  //     "YYYY-MM-DD") of a position, as a new string. E_INVALIDARG for a position that is not
  //     valid or flags that ask for neither.
  virtual HRESULT STDMETHODCALLTYPE FormatPosition(KymarDataPos dataPosition, DWORD flags, IORVString** text) noexcept = 0;
  // 81: the units object of a channel in a record (KYMAR_KIND_SCALING_UNITS); record -2: the
  //     recording's own setting. E_INVALIDARG as slot 16.
  virtual HRESULT STDMETHODCALLTYPE GetChannelUnits(DWORD kind, LONG record, LONG channel, IKymarChannelUnits** units) noexcept = 0;
  // 82: the recording's child-data store, with a reference (the same as IKymarDocument slot 52).
  virtual HRESULT STDMETHODCALLTYPE GetChildDataStore(IKymarChildDataStore** store) noexcept = 0;
  // 83: the data position of the start (sample 0) of a record. E_INVALIDARG for a record the
  //     recording lacks.
  virtual HRESULT STDMETHODCALLTYPE GetRecordStart(LONG record, KymarDataPos* start) noexcept = 0;
  // 84: with KYMAR_CHANNEL_REF_DOCUMENT: the sample index within its record of a data position,
  //     the position a record's value stream has there. E_INVALIDARG for a position that is not
  //     valid.
  virtual HRESULT STDMETHODCALLTYPE ToStreamPosition(KymarDataPos position, DWORD flags, LONG* sample) noexcept = 0;

 protected:
  ~IKymarDataDocument() = default;
};
PL_INTERFACE_ID(IKymarDataDocument, "{2BC6F321-B62F-11D2-8227-00C0DFE13362}");

// The recording document: the host object of a module document. The objects it hands out live
// as long as the recording document (callers may keep them without a reference while they hold
// the document).
struct IKymarDocument : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  // 8: the selection, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetSelection(IKymarSelection** selection) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  // 12: the number of channels of the recording.
  virtual HRESULT STDMETHODCALLTYPE GetChannelCount(LONG reserved, LONG* count) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  // 14: the recording view's time-format flags (2: elapsed time).
  virtual HRESULT STDMETHODCALLTYPE GetTimeFormatFlags(DWORD* flags) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  // 16: the data document, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetDataDocument(IKymarDataDocument** data) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_20() noexcept = 0;
  // 21: the recording's settings store, with a reference: an object that answers
  //     IKymarSettingsStore.
  virtual HRESULT STDMETHODCALLTYPE GetSettingsStore(IUnknown** store) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_22() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_23() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_24() noexcept = 0;
  // 25: the recording's framework object of a class (registry id of its GUID << 16): the
  //     analysis manager for {659C39BA-EB97-4486-842E-10E185D5C17A}. E_INVALIDARG (null) for other
  //     ids.
  virtual HRESULT STDMETHODCALLTYPE GetFrameworkObject(DWORD classId, LONG reserved, IUnknown** object) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_26() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_27() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_28() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_29() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_30() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_31() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_32() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_33() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_34() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_35() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_36() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_37() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_38() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_39() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_40() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_41() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_42() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_43() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_44() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_45() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_46() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_47() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_48() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_49() noexcept = 0;
  // 50: the sampling control; S_FALSE and null while no acquisition device is present.
  virtual HRESULT STDMETHODCALLTYPE GetSamplingObject(IUnknown** sampler) noexcept = 0;
  // 51: the record object (IKymarRecordObject) of a record; S_FALSE and null for a record the
  //     recording lacks.
  virtual HRESULT STDMETHODCALLTYPE GetRecordObject(LONG record, IUnknown** object) noexcept = 0;
  // 52: the child-data store, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetChildDataStore(IKymarChildDataStore** store) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_53() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_54() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_55() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_56() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_57() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_58() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_59() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_60() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_61() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_62() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_63() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_64() noexcept = 0;
  // 65: the position of the recording view, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetViewPosition(LONG reserved, IKymarViewPosition** position) noexcept = 0;

 protected:
  ~IKymarDocument() = default;
};
PL_INTERFACE_ID(IKymarDocument, "{864B2DE1-3F7F-11D1-9981-00C0DF492697}");

// The framework's face of a host document, answered by the recording document. It also answers
// IZELDocumentStore.
struct IZELHostDocument : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the document's site in the host's frame (IZELHostDocumentSite, print.h), a new object
  //    with one reference; E_NOTIMPL (null) when the host has no print service.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentSite(IUnknown** site) noexcept = 0;
  // 6: the object that contains this document; S_FALSE and null (a recording is not contained).
  virtual HRESULT STDMETHODCALLTYPE GetParentObject(IUnknown** parent) noexcept = 0;
  // 7: the recording document, with a reference. `a` and `b` are not read.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentObject(IKymarDocument** document, LPARAM a, LPARAM b) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  // 19: a new host object of a class (registry id of its GUID << 16 | sub-id): the view position
  //     (IKymarViewPosition) for {C203FC30-7AAA-11D3-80B9-005004AD3C53} sub-id 2. E_INVALIDARG
  //     (null) for other ids.
  virtual HRESULT STDMETHODCALLTYPE CreateHostObject(DWORD classId, IUnknown** object) noexcept = 0;

 protected:
  ~IZELHostDocument() = default;
};
PL_INTERFACE_ID(IZELHostDocument, "{CD8A64F4-48D2-11D1-8D03-00C0D1570D74}");
