#pragma once
// The record-position face of a position map (interface {9BC31240-...}): how records are
// classed and offset for drawing. The trace drawers ask a position map for it and draw plainly
// when the map does not answer it (the host's own maps do not).
#include "quellmar/kymartypes.h"

// The selection a record-position face reports: a pair of 32-bit bounds, {-1, -1} for none.
struct IKymarSelectionBounds : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE GetBounds(LONG* first, LONG* last) noexcept = 0;

 protected:
  ~IKymarSelectionBounds() = default;
};
PL_INTERFACE_ID(IKymarSelectionBounds, "{6A0F3C52-8E17-4B9D-A3C4-51E7D90B2F68}");

// The offset of a record for drawing: an integer part and a fraction.
struct KymarRecordOffset {
  LONG whole;
  float fraction;
};

struct IRecordPositionMap : IUnknown {
  // 3: the kind of a record (2: drawn in grey, 3: excluded).
  virtual HRESULT STDMETHODCALLTYPE GetRecordKind(LONG reserved, LONG record, BYTE* kind) noexcept = 0;
  // 4: the record's offset and the divisor that turns a time offset into its units.
  virtual HRESULT STDMETHODCALLTYPE GetRecordOffset(LONG reserved, LONG record, KymarRecordOffset* offset,
                                                    double* divisor) noexcept = 0;
  // 5: the columns [first, end) of a record mapped into the record's positions.
  virtual HRESULT STDMETHODCALLTYPE MapColumns(LONG reserved, LONGLONG first, LONGLONG end, LONG record,
                                               double* range, double* extra) noexcept = 0;
  // 6: the selection (an IKymarSelectionBounds), with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetSelection(LONG reserved, IKymarSelectionBounds** selection) noexcept = 0;

 protected:
  ~IRecordPositionMap() = default;
};
PL_INTERFACE_ID(IRecordPositionMap, "{9BC31240-8993-40B9-B4A2-6D23DC5B68B5}");
