// The framework's device contexts.
#include <cwchar>

#include "owl/dc.h"
#include "owl/window.h"

namespace owl {

// ---- TDC --------------------------------------------------------------------------------------

TDC::TDC()
    : Handle(nullptr), ShouldDelete(false), OrgPen(nullptr), OrgBrush(nullptr), OrgFont(nullptr), OrgBitmap(nullptr) {}

// Wraps a handle the caller keeps: ShouldDelete stays false from the delegated constructor, so the
// destructor will not delete this DC.
TDC::TDC(HDC handle) : TDC() { Handle = handle; }

// Derived destructors that release the DC in another way set Handle to null first, which turns
// this one into a no-op. Otherwise the originals go back before DeleteDC, so that no pen, font or
// bitmap of the caller is still selected when the DC goes.
TDC::~TDC() {
  if (!Handle) return;
  RestoreObjects();
  if (ShouldDelete) ::DeleteDC(Handle);
  Handle = nullptr;
}

// Constructors call this right after asking Windows for a DC. When it throws from there, ~TDC
// still runs for the finished base but finds a null Handle and leaves.
void TDC::CheckValid(uint resId) {
  if (!Handle) throw TXGdi(resId, nullptr);
}

namespace {
// Selects obj and keeps what it replaced the first time an object of that kind is selected.
void SelectKeeping(HDC dc, HGDIOBJ obj, HGDIOBJ& original) {
  HGDIOBJ old = ::SelectObject(dc, obj);
  // With pen A and then pen B selected, the first call stores the DC's own pen and the second,
  // which replaces A, stores nothing. Restoring therefore skips A and goes straight back to the
  // DC's own pen. A failed selection returns null and stores nothing either.
  if (old && !original) original = old;
}
void PutBack(HDC dc, HGDIOBJ& original) {
  if (!original) return;
  ::SelectObject(dc, original);
  // Clearing the slot makes a second restore harmless and lets the next selection record an
  // original again.
  original = nullptr;
}
}  // namespace

void TDC::SelectObject(const TPen& pen) { SelectKeeping(Handle, pen.GetHandle(), OrgPen); }
void TDC::SelectObject(const TBrush& brush) { SelectKeeping(Handle, brush.GetHandle(), OrgBrush); }
void TDC::SelectObject(const TFont& font) { SelectKeeping(Handle, font.GetHandle(), OrgFont); }
void TDC::SelectObject(const TBitmap& bitmap) { SelectKeeping(Handle, bitmap.GetHandle(), OrgBitmap); }

void TDC::SelectStockObject(int index) {
  HGDIOBJ obj = ::GetStockObject(index);
  if (!obj) return;
  // Stock objects arrive as an untyped handle, so the kind is looked up to find the slot that its
  // typed SelectObject would use.
  switch (::GetObjectType(obj)) {
    case OBJ_PEN: SelectKeeping(Handle, obj, OrgPen); break;
    case OBJ_BRUSH: SelectKeeping(Handle, obj, OrgBrush); break;
    case OBJ_FONT: SelectKeeping(Handle, obj, OrgFont); break;
    default: ::SelectObject(Handle, obj); break;
  }
}

void TDC::RestorePen() { PutBack(Handle, OrgPen); }
void TDC::RestoreBrush() { PutBack(Handle, OrgBrush); }
void TDC::RestoreFont() { PutBack(Handle, OrgFont); }
void TDC::RestoreBitmap() { PutBack(Handle, OrgBitmap); }

void TDC::RestoreObjects() {
  RestorePen();
  RestoreBrush();
  RestoreFont();
  RestoreBitmap();
}

bool TDC::TextOut(int x, int y, LPCWSTR str, int count) {
  if (!str) return false;
  // A negative count means the string is null-terminated and is to be measured here.
  if (count < 0) count = static_cast<int>(std::wcslen(str));
  return ::TextOutW(Handle, x, y, str, count) != 0;
}

bool TDC::ExtTextOut(int x, int y, uint16 options, const TRect* rect, LPCWSTR str, int count, const int* dx) {
  // Must precede the length test: a null string with count -1 would otherwise reach wcslen. With a
  // count of 0 the call can still fill or clip to rect.
  if (!str) count = 0;
  if (count < 0) count = static_cast<int>(std::wcslen(str));
  return ::ExtTextOutW(Handle, x, y, options, rect, str, static_cast<UINT>(count), dx) != 0;
}

bool TDC::GetTextExtent(LPCWSTR str, int stringLen, TSize& size) const {
  if (!str) return false;
  if (stringLen < 0) stringLen = static_cast<int>(std::wcslen(str));
  return ::GetTextExtentPoint32W(Handle, str, stringLen, &size) != 0;
}

// ---- Window, screen and client DCs ------------------------------------------------------------------

TWindowDC::TWindowDC() : Wnd(nullptr) {}

TWindowDC::TWindowDC(HWND wnd) : Wnd(wnd) {
  Handle = ::GetWindowDC(wnd);
  CheckValid();
}

// A window DC has to be given back with ReleaseDC, not deleted. Nulling Handle keeps ~TDC from
// touching it again.
TWindowDC::~TWindowDC() {
  if (!Handle) return;
  RestoreObjects();
  ::ReleaseDC(Wnd, Handle);
  Handle = nullptr;
}

// A null window makes GetWindowDC return a DC for the whole screen, and ReleaseDC takes the same
// null.
TScreenDC::TScreenDC() : TWindowDC(nullptr) {}
TScreenDC::~TScreenDC() = default;

// Starts from the empty base and fills in Wnd and Handle itself, so ~TWindowDC can release the DC.
// ReleaseDC pairs with GetDC as well as with GetWindowDC.
TClientDC::TClientDC(HWND wnd) {
  Wnd = wnd;
  Handle = ::GetDC(wnd);
  CheckValid();
}
TClientDC::~TClientDC() = default;

// ---- Paint DC ------------------------------------------------------------------------------------------

TPaintDC::TPaintDC(HWND wnd) : Ps{}, Wnd(wnd) {
  Handle = ::BeginPaint(wnd, &Ps);
  CheckValid();
}

// EndPaint needs the same Ps that BeginPaint filled in, and it ends the DC's life, so the selected
// objects are put back before it.
TPaintDC::~TPaintDC() {
  if (!Handle) return;
  RestoreObjects();
  ::EndPaint(Wnd, &Ps);
  Handle = nullptr;
}

// ---- Created and memory DCs -----------------------------------------------------------------------------

TCreatedDC::TCreatedDC() { ShouldDelete = true; }

TCreatedDC::TCreatedDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const void* initData) {
  ShouldDelete = true;
  Handle = ::CreateDCW(driver, device, output, initData);
  CheckValid();
}

// Takes over an existing DC. Only AutoDelete passes ownership; with any other value the caller
// still has to delete it.
TCreatedDC::TCreatedDC(HDC handle, TAutoDelete autoDelete) {
  Handle = handle;
  ShouldDelete = autoDelete == AutoDelete;
  CheckValid();
}

TCreatedDC::~TCreatedDC() = default;

TMemoryDC::TMemoryDC() {
  Handle = ::CreateCompatibleDC(nullptr);
  CheckValid();
}

TMemoryDC::TMemoryDC(const TDC& dc) {
  Handle = ::CreateCompatibleDC(dc.GetHDC());
  CheckValid();
}

TMemoryDC::TMemoryDC(HDC handle, TAutoDelete autoDelete) : TCreatedDC(handle, autoDelete) {}

// The bitmap stays selected for the life of this DC unless it is restored earlier, and it must
// outlive that selection. Windows allows a bitmap in only one DC at a time.
TMemoryDC::TMemoryDC(TBitmap& bitmap) {
  Handle = ::CreateCompatibleDC(nullptr);
  CheckValid();
  SelectObject(bitmap);
}

TMemoryDC::~TMemoryDC() = default;

// ---- The window's painting path -------------------------------------------------------------------------

// EvPaint's BeginPaint DC, wrapped for the window's Paint; objects the window selected through
// the TDC are put back before EvPaint ends the paint.
void PaintWindowWithDC(TWindow& window, HDC dc, bool erase, TRect& rect) {
  // This wrapper does not own dc. Its destructor only restores the objects, also when Paint
  // throws.
  TDC tdc(dc);
  window.Paint(tdc, erase, rect);
}

}  // namespace owl
