/*
 * Supplies the reference counting, shared state and default answers that concrete drawers build
 * on. AttachPixMap stores the position map and gets the record accessor through it; channel
 * queries and record starts then use that accessor. Many defaults only store a value or report
 * that there is nothing to give, so a derived drawer overrides just what it supports. A small
 * separate class holds the printing target between BeginPrint and EndPrint.
 */
#include "tracedraw/drawer.h"

#include <atomic>

namespace KymarDraw {

DrawerBase::~DrawerBase() {
  if (accessor_) accessor_->Release();
  if (pixMap_) pixMap_->Release();
}

HRESULT DrawerBase::QueryInterface(REFIID iid, void** out) noexcept {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (iid != IID_IUnknown && iid != iid_of<IKymarRecordDrawer>::value) return E_NOINTERFACE;
  *out = static_cast<IKymarRecordDrawer*>(this);
  AddRef();
  return S_OK;
}

// The count starts at 0, so whoever creates a drawer must take the first reference; fetch_add
// returns the old value, hence the + 1.
ULONG DrawerBase::AddRef() noexcept {
  return static_cast<ULONG>(std::atomic_ref<LONG>(refs_).fetch_add(1) + 1);
}

ULONG DrawerBase::Release() noexcept {
  const LONG n = std::atomic_ref<LONG>(refs_).fetch_sub(1) - 1;
  if (n == 0) DeleteThis(1);
  // The object may be gone by now, so the result comes from the local copy and not from refs_.
  return static_cast<ULONG>(n);
}

// With bit 0 clear only the destructor runs and the memory stays with its owner. The destructor is
// virtual, so either way the derived part is destroyed too.
void DrawerBase::DeleteThis(LONG flags) noexcept {
  if (flags & 1)
    delete this;
  else
    this->~DrawerBase();
}

HRESULT DrawerBase::AttachPixMap(LONG, IRecordDataPixMap* map) noexcept {
  // The new map is counted before the old one is released, so attaching the same map again cannot
  // destroy it in between. A null map detaches the old one but leaves the accessor in place.
  if (map) map->AddRef();
  if (pixMap_) pixMap_->Release();
  pixMap_ = map;
  LiveFlag = false;
  IsLive = false;
  if (map) {
    if (accessor_) {
      accessor_->Release();
      accessor_ = nullptr;
    }
    IUnknown* source = nullptr;
    if (SUCCEEDED(map->GetDataSource(&source)) && source) {
      source->QueryInterface(iid_of<IKymarRecordData>::value, reinterpret_cast<void**>(&accessor_));
      // The accessor holds its own reference from QueryInterface, so the one from GetDataSource is
      // given back. If the source lacks the interface, accessor_ stays null and the result is
      // still S_OK.
      source->Release();
    }
  }
  return S_OK;
}

HRESULT DrawerBase::SetPlacement(LONG position, const owl::TRect& rect) noexcept {
  PanePosition = position;
  Placement = rect;
  return S_OK;
}

HRESULT DrawerBase::GetZOrder(LONG* key) noexcept {
  if (!key) return E_POINTER;
  *key = ZOrder;
  return S_OK;
}

HRESULT DrawerBase::GetChannelKey(LONGLONG* key) noexcept {
  if (!key) return E_POINTER;
  *key = ChannelKey;
  return S_OK;
}

HRESULT DrawerBase::GetUnits(LONG, LONG, ORV::String*, SHORT*) noexcept { return S_FALSE; }

HRESULT DrawerBase::QueryChannelInfo(DWORD which, IUnknown** info) noexcept {
  if (!info) return E_POINTER;
  *info = nullptr;
  if (KeyChannel(ChannelKey) < 0 || !accessor_) return S_FALSE;
  // The key's kind bits replace the low byte of DataFlags and are added above it: 0x1000 with kind
  // 0x40000000 gives 0x40001000.
  const DWORD flags = (DataFlags & ~0xFFu) | KeyKind(ChannelKey);
  return accessor_->GetChannelInfo(flags, static_cast<LONG>(which), KeyChannel(ChannelKey), info);
}

HRESULT DrawerBase::SetScaling(LONG, LONG, const ZELTransformPair*, IUnknown*) noexcept { return S_FALSE; }
HRESULT DrawerBase::OnViewChanged(DWORD) noexcept { return S_FALSE; }
HRESULT DrawerBase::OnSamplingStart(DWORD) noexcept { return S_OK; }

HRESULT DrawerBase::OnRecordStart(LONG record, SHORT flag, LONGLONG) noexcept {
  LiveRecord = record;
  IsLive = true;
  LiveFlag = flag != 0;
  if (accessor_) accessor_->GetOnlineState(0, &OnlineState);
  // A virtual call, made last so that an override already sees the new record, live flags and
  // online state.
  OnViewChanged(0xFF000000u);
  return S_OK;
}

HRESULT DrawerBase::GetValidEnd(LONGLONG, LONGLONG, LONGLONG*) noexcept { return S_FALSE; }

HRESULT DrawerBase::OnRecordEnd(DWORD, LONGLONG) noexcept {
  IsLive = false;
  return S_OK;
}

HRESULT DrawerBase::OnSamplingStop(DWORD) noexcept { return S_OK; }
HRESULT DrawerBase::OnSamplingEvent(DWORD, LONGLONG) noexcept { return S_OK; }
HRESULT DrawerBase::FindData(DWORD, LONG, LONGLONG, LONGLONG, double*) noexcept { return S_FALSE; }
HRESULT DrawerBase::GetAxisSide(LONG*) noexcept { return E_NOTIMPL; }
HRESULT DrawerBase::ReleasePaintCache() noexcept { return E_NOTIMPL; }

HRESULT DrawerBase::GetDrawerKey(LONGLONG* key) noexcept {
  if (!key) return E_POINTER;
  *key = DrawerKey == kNoDrawerKey ? ChannelKey : DrawerKey;
  return S_OK;
}

HRESULT DrawerBase::SetPaneId(LONG, LONG id) noexcept {
  PaneId = id;
  return S_OK;
}

HRESULT DrawerBase::ApplySettings(IUnknown*, IUnknown*, LONG) noexcept { return S_OK; }

HRESULT DrawerBase::GetUnitsAndRange(LONG side, LONG record, ORV::String* units, SHORT* valid, KymarValueRange*,
                                     KymarValueRange*, double*) noexcept {
  // Goes through the virtual GetUnits, so a drawer that overrides only that one answers here too;
  // range, extent and scale are left unwritten.
  return GetUnits(side, record, units, valid);
}

HRESULT DrawerBase::AttachDataPane(IDrawerDataPane* pane) noexcept {
  // No reference is taken, so the pane must outlive its use here or be replaced with null first.
  pane_ = pane;
  return S_OK;
}

HRESULT DrawerBase::Reserved_27() noexcept { return E_NOTIMPL; }
HRESULT DrawerBase::OnDisplayChanged(DWORD) noexcept { return E_NOTIMPL; }

HRESULT DrawerBase::SetUnitsMode(LONG mode) noexcept {
  UnitsMode = mode;
  return S_OK;
}

GraticuleStyle* DrawerBase::GetStyle() noexcept { return nullptr; }

COLORREF DrawerBase::AdjustColour(COLORREF colour) const noexcept {
  if (!pane_) return colour;
  COLORREF out = colour;
  // After a failure the original colour is returned, even if the pane had already written to out.
  if (FAILED(pane_->AdjustColour(colour, &out))) return colour;
  return out;
}

HRESULT DrawPrintableBase::BeginPrint(owl::TDC* target) noexcept {
  target_ = target;
  return S_OK;
}

HRESULT DrawPrintableBase::EndPrint() noexcept {
  target_ = nullptr;
  return S_OK;
}

HRESULT DrawPrintableBase::IsPrinting(SHORT* printing) noexcept {
  // The out-argument may be null, as the result alone also tells the state; -1 is the COM value
  // for true.
  if (printing) *printing = target_ ? -1 : 0;
  return target_ ? S_OK : S_FALSE;
}

}  // namespace KymarDraw
