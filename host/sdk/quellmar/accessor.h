#pragma once
// The data accessor of a recording: what the trace drawers read through IKymarRecordData
// (slots 33 to 43, recording.h): min/max column buffers of a channel, channel information
// (range and extent), and the comment source with its enumerator and drawable comment marks.
//
// Every slot is numbered as its callers number it (QueryInterface, AddRef and Release are 0, 1
// and 2). The callers name these operations without numbers; the slots follow the order in
// which they list them. ICommentSource carries the id its callers give; the other ids are the
// host's own.
#include "quellmar/kymartypes.h"
#include "quellmar/pixmap.h"

// Where a column buffer starts: a column of a record, counted from the record's first sample at
// the buffer's samples per column.
struct KymarColumnStart {
  LONGLONG column;
  LONG record;
};

// The record range handed to GetColumns (IRecordDataPixMap's GetRecordRange fills it): the
// samples per column as a fraction, `first` samples in `second` columns. A range whose parts
// are not both positive (the callers' initial {0, 1}) means one sample per column.

// Request flags of the accessor (the callers OR the channel's kind bits into them).
constexpr DWORD KYMAR_ACCESS_RECORD_CHANNEL = 0x40000000;  // the channel is a channel of the record

// A buffer of pixel columns of one channel of one record, each column the smallest and the
// largest value of its samples, scaled to rows: row = (value + offset) x scale. A column covers
// the samples [floor(c x first / second), floor((c + 1) x first / second)) and, so that the
// trace stays joined, the last sample of the column before; a column without samples of its own
// (more columns than samples) shows the sample it lies on. The buffer is a cursor: its start is
// the next column it hands out. Columns are computed when asked from the samples there are
// then, so a buffer of a record being sampled grows; while the record is sampled only columns
// whose samples have all arrived count.
struct IColumnBuffer : IUnknown {
  // 3: the first column the buffer holds (its cursor).
  virtual HRESULT STDMETHODCALLTYPE GetStart(LONGLONG* start) noexcept = 0;
  // 4: moves the cursor by n columns (back for a negative n), no further than the buffer's
  //    first and last column; *moved is how far it moved (S_FALSE when that is not n).
  virtual HRESULT STDMETHODCALLTYPE Advance(LONGLONG n, LONGLONG* moved) noexcept = 0;
  // 5: puts the cursor at a column (clamped as Advance); *column is where it is now.
  virtual HRESULT STDMETHODCALLTYPE SeekTo(LONGLONG target, LONGLONG* column) noexcept = 0;
  // 6: up to `count` columns from the cursor as points (x, minimum row) and (x, maximum row),
  //    x advancing by one per column from `x`, at most maxPoints / 2 columns; the cursor moves
  //    past the columns used. S_FALSE when no column was left.
  virtual HRESULT STDMETHODCALLTYPE GetPoints(LONG x, LONG count, LONG maxPoints, POINT* points, LONG* pointCount,
                                              LONG* columnsUsed) noexcept = 0;
  // 7: the column that holds a sample position (fractional samples from the record's first
  //    sample); `reserved` and `reserved2` are 0, `hint` is not read.
  virtual HRESULT STDMETHODCALLTYPE Locate(LONG reserved, double position, LONG reserved2, LONG hint,
                                           LONGLONG* column) noexcept = 0;

 protected:
  ~IColumnBuffer() = default;
};
PL_INTERFACE_ID(IColumnBuffer, "{B7E1C5A2-48D3-4E6F-9A01-3C5D7E9F2B48}");

// What GetChannelInfo gives for a channel in a record.
struct IKymarChannelInfo : IUnknown {
  // 3: the channel's range {top, bottom}: the full raw range of -32000 to 32000 through the
  //    channel's scaling (its range, else the range of its samples). E_FAIL without one.
  virtual HRESULT STDMETHODCALLTYPE GetRange(KymarValueRange* range) noexcept = 0;
  // 4: the same for request flags (the range does not depend on them).
  virtual HRESULT STDMETHODCALLTYPE GetRangeFor(DWORD flags, KymarValueRange* range) noexcept = 0;
  // 5: the largest and the smallest finite sample of the channel in the record; S_FALSE (both
  //    unchanged) when there is none.
  virtual HRESULT STDMETHODCALLTYPE GetExtent(DWORD flags, double* largest, double* smallest) noexcept = 0;

 protected:
  ~IKymarChannelInfo() = default;
};
PL_INTERFACE_ID(IKymarChannelInfo, "{4D2A9E63-1B7C-4F05-8E3A-6C9B0D21F7E5}");

// How a comment mark is drawn (IKymarCommentMark::Draw). The caller fills it; `size` is not
// read. The mark is a line at x from row `top` to row `bottom`; the text stands beside it at the
// top. Drawing flags: KYMAR_MARK_OWN_CHANNEL marks a comment of the drawer's own channel,
// KYMAR_MARK_ON_BLACK a mark on a black background, KYMAR_MARK_NO_TEXT a mark drawn without its
// text (the drawer's other flags, 0x800000, 0x400000, 0x10000000, 0x20000000, 0x40000 and
// 0x1000000, are the drawer's to give; the host's marks do not read them).
struct KymarCommentDrawInfo {
  LONG size;
  LONG x;
  LONG top;
  LONG bottom;
  DWORD flags;
  LONG paneHeight;
  RECT lanes;
};
constexpr DWORD KYMAR_MARK_OWN_CHANNEL = 0x8000000;
constexpr DWORD KYMAR_MARK_ON_BLACK = 0x20000;
constexpr DWORD KYMAR_MARK_NO_TEXT = 0x1;

// A comment as the comment drawer sees it.
struct IKymarCommentMark : IUnknown {
  // 3 to 5: where it sits, its id, its channel (-1: all channels).
  virtual HRESULT STDMETHODCALLTYPE GetPosition(KymarRecordPosition* position) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetChannel(LONG* channel) noexcept = 0;
  // 6: its flags (0: the host's comments carry none).
  virtual HRESULT STDMETHODCALLTYPE GetFlags(DWORD* flags) noexcept = 0;
  // 7: draws the mark and its text into dc (attributeDc measures; null: dc).
  virtual HRESULT STDMETHODCALLTYPE Draw(HDC dc, HDC attributeDc, const KymarCommentDrawInfo* info,
                                         LONG reserved) noexcept = 0;

 protected:
  ~IKymarCommentMark() = default;
};
PL_INTERFACE_ID(IKymarCommentMark, "{8F3C6D14-9E2B-4A70-B5C8-1D4E7A03F962}");

// An enumeration of comment marks.
struct IKymarCommentEnum : IUnknown {
  // 3: up to `count` marks (each with a reference) into items; *fetched how many. `position` is
  //    not read. S_FALSE when fewer than count came.
  virtual HRESULT STDMETHODCALLTYPE Next(LONG count, LONG position, IKymarCommentMark** items,
                                         LONG* fetched) noexcept = 0;

 protected:
  ~IKymarCommentEnum() = default;
};
PL_INTERFACE_ID(IKymarCommentEnum, "{E4B17A5C-6F39-4D82-A0C6-2B8F5E1D7349}");

// The comment face of the data accessor.
struct ICommentSource : IUnknown {
  // 3: the comments of one record in [from.sample, endSample) of from.record (endSample
  //    INT_MAX: to the record's end) in the channel (and those for all channels; channel -1:
  //    every comment), in order of position. `kinds` and `messageId` are kept, not read.
  virtual HRESULT STDMETHODCALLTYPE CreateEnumerator(DWORD kinds, LONG channel, KymarRecordPosition from,
                                                     LONG endSample, DWORD messageId,
                                                     IKymarCommentEnum** enumerator) noexcept = 0;

 protected:
  ~ICommentSource() = default;
};
PL_INTERFACE_ID(ICommentSource, "{1BDB49D0-273D-4FAE-809F-1CAE9093DF05}");
