#pragma once
// ORVCOM::IterAtlEnum: a COM enumerator (IEnumInterface) over a caller's array of pointers to
// interface ids, as an ATL object CComObject<IterAtlEnum>. The view classes list the document
// interfaces their views need through one. The array is not copied: it must outlive the
// enumerator (the callers pass static arrays) or belong to the owner object the enumerator
// holds a reference on.
#include <pl/atl.h>

#include "quellmar/classes.h"

namespace ORVCOM {

// Copy policy: one id pointer.
struct MemCopy {
  static void Copy(const IID** to, const IID* const* from) noexcept { *to = *from; }
};
// End test: the cursor has reached the end position.
struct TestAgainstLast {
  static bool AtEnd(const IID* const* cursor, const IID* const* end) noexcept { return cursor == end; }
};

class IterAtlEnum : public IEnumInterface, public ATL::CComObjectRootEx<ATL::CComMultiThreadModel> {
 public:
  using Item = const IID*;

  BEGIN_COM_MAP(IterAtlEnum)
  COM_INTERFACE_ENTRY(IEnumInterface)
  END_COM_MAP()

  // Sets the range, the cursor and the owner (a reference is taken on it when set).
  void Init(const Item* first, const Item* end, const Item* cursor, IUnknown* owner) noexcept;
  // Releases the owner; run by CComObject when the object goes away.
  void FinalRelease() noexcept;

  HRESULT STDMETHODCALLTYPE Next(ULONG count, const IID** ids, ULONG* fetched) noexcept override;
  HRESULT STDMETHODCALLTYPE Skip(ULONG count) noexcept override;
  HRESULT STDMETHODCALLTYPE Reset() noexcept override;
  HRESULT STDMETHODCALLTYPE Clone(IEnumInterface** out) noexcept override;

 private:
  const Item* cursor_ = nullptr;
  IUnknown* owner_ = nullptr;
  const Item* first_ = nullptr;
  const Item* end_ = nullptr;
};

// A new enumerator over ids[0 .. count) with one reference in *out.
HRESULT CreateInterfaceIdEnum(const IID* const* ids, ULONG count, IEnumInterface** out) noexcept;

}  // namespace ORVCOM
