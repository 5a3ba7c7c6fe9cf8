/*
 * Walks a range of interface id pointers for COM callers. Each enumerator has its own cursor,
 * while a clone shares the array and the owner that keeps it alive. Init must run before the
 * object is handed out, because it sets the range that the other methods read.
 */
#include "framework/calc/iter_enum.h"

namespace ORVCOM {

using Object = ATL::CComObject<IterAtlEnum>;

void IterAtlEnum::Init(const Item* first, const Item* end, const Item* cursor, IUnknown* owner) noexcept {
  first_ = first;
  end_ = end;
  cursor_ = cursor;
  // The new owner is referenced before the old one is released, so passing the same owner again
  // cannot destroy it in between.
  if (owner) owner->AddRef();
  IUnknown* old = owner_;
  owner_ = owner;
  if (old) old->Release();
}

void IterAtlEnum::FinalRelease() noexcept {
  IUnknown* o = owner_;
  owner_ = nullptr;
  if (o) o->Release();
}

HRESULT IterAtlEnum::Next(ULONG count, const IID** ids, ULONG* fetched) noexcept {
  // The count may go unreported only when one item is asked for, since the result code then tells
  // it.
  if (!ids || (!fetched && count != 1)) return E_POINTER;
  ULONG n = 0;
  while (n < count && !TestAgainstLast::AtEnd(cursor_, end_)) {
    MemCopy::Copy(ids + n, cursor_);
    ++cursor_;
    ++n;
  }
  if (fetched) *fetched = n;
  // With 3 items left and 5 asked for, 3 are copied and S_FALSE is returned.
  return n == count ? S_OK : S_FALSE;
}

HRESULT IterAtlEnum::Skip(ULONG count) noexcept {
  ULONG n = 0;
  while (n < count && !TestAgainstLast::AtEnd(cursor_, end_)) {
    ++cursor_;
    ++n;
  }
  return n == count ? S_OK : S_FALSE;
}

HRESULT IterAtlEnum::Reset() noexcept {
  cursor_ = first_;
  return S_OK;
}

HRESULT IterAtlEnum::Clone(IEnumInterface** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  Object* copy = nullptr;
  if (FAILED(Object::CreateInstance(&copy)) || !copy) return E_OUTOFMEMORY;
  copy->Init(first_, end_, cursor_, owner_);
  HRESULT hr = copy->QueryInterface(iid_of<IEnumInterface>::value, reinterpret_cast<void**>(out));
  if (FAILED(hr)) {
    // No reference was handed out, so the object is deleted directly.
    delete copy;
    *out = nullptr;
  }
  return hr;
}

HRESULT CreateInterfaceIdEnum(const IID* const* ids, ULONG count, IEnumInterface** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  Object* e = nullptr;
  HRESULT hr = Object::CreateInstance(&e);
  if (FAILED(hr) || !e) return FAILED(hr) ? hr : E_OUTOFMEMORY;
  e->Init(ids, ids + count, ids, nullptr);
  e->AddRef();
  *out = e;
  return S_OK;
}

}  // namespace ORVCOM
