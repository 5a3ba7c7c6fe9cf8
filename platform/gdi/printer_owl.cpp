// The framework's printer device context.
#include "pl/gdiprint.h"

namespace owl {

// A creation that yields no usable handle surfaces through CheckValid here, so construction is
// where a bad driver, device or output name shows.
TPrintDC::TPrintDC(LPCWSTR driver, LPCWSTR device, LPCWSTR output, const DEVMODEW* initData) {
  Handle = pl::CreatePrinterDC(driver, device, output, initData);
  CheckValid();
}

TPrintDC::TPrintDC(HDC handle, TAutoDelete autoDelete) : TCreatedDC(handle, autoDelete) {}

TPrintDC::~TPrintDC() = default;

}  // namespace owl

namespace owl {

TPrintPreviewDC::TPrintPreviewDC(TDC& screen, TPrintDC& printer)
    : Screen(screen.GetHDC()), Printer(printer.GetHDC()), Client{0, 0, 0, 0}, Clip{0, 0, 0, 0} {
  ::GetClipBox(Screen, &Client);
  Clip = Client;
  Begin();
}

TPrintPreviewDC::TPrintPreviewDC(TDC& screen, TPrintDC& printer, const RECT& client, const RECT& clip)
    : Screen(screen.GetHDC()), Printer(printer.GetHDC()), Client(client), Clip(clip) {
  Begin();
}

void TPrintPreviewDC::Begin() {
  // The frame is the printer's printable area in 0.01 mm.
  RECT frame{0, 0, ::GetDeviceCaps(Printer, HORZSIZE) * 100, ::GetDeviceCaps(Printer, VERTSIZE) * 100};
  Handle = ::CreateEnhMetaFileW(Printer, nullptr, &frame, nullptr);
  // Show ends this metafile DC with CloseEnhMetaFile, so the handle is marked as not to be deleted
  // a second time.
  ShouldDelete = false;
  CheckValid();
}

void TPrintPreviewDC::Show() {
  HENHMETAFILE page = ::CloseEnhMetaFile(Handle);
  // A null Handle is what Flush and the destructor test, so a page already closed is not closed or
  // shown again.
  Handle = nullptr;
  if (!page) return;
  int saved = ::SaveDC(Screen);
  ::IntersectClipRect(Screen, Clip.left, Clip.top, Clip.right, Clip.bottom);
  // The paper is painted once: after a Flush the next piece is played over the earlier ones, and
  // another fill would wipe them.
  if (!PaperShown) {
    ::FillRect(Screen, &Client, static_cast<HBRUSH>(::GetStockObject(WHITE_BRUSH)));
    PaperShown = true;
  }
  ::PlayEnhMetaFile(Screen, page, &Client);
  ::RestoreDC(Screen, saved);
  ::DeleteEnhMetaFile(page);
}

void TPrintPreviewDC::Flush() {
  if (!Handle) return;
  Show();
  Begin();
}

TPrintPreviewDC::~TPrintPreviewDC() {
  // The objects must be restored while the metafile DC still exists, because Show closes it.
  RestoreObjects();
  if (Handle) Show();
}

}  // namespace owl
