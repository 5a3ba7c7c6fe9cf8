#pragma once
// Position maps of a recording: the host record's CreatePixMap. Every recording document (and
// every preview or scratch record) answers this face; the map it makes lays that recording's
// records out (quellmar/pixmap.h). The interface id is the host's own.
#include "quellmar/pixmap.h"

struct IKymarRecordMaps : IUnknown {
  // 3: a new position map over this recording (one reference for the caller) at the ratio
  //    {1, 1} with no gaps; `flags` are kept.
  virtual HRESULT STDMETHODCALLTYPE CreatePixMap(DWORD flags, IRecordDataPixMap** map) noexcept = 0;

 protected:
  ~IKymarRecordMaps() = default;
};
PL_INTERFACE_ID(IKymarRecordMaps, "{3E0B5C71-2A9D-4F84-B6E3-7D15C8A90F26}");
