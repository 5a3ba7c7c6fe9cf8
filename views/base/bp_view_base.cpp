/*
 * Gives the module's views their shared behaviour: a link to the document, printing, and copying
 * as a picture. Host messages arrive through the event table. Print and preview wrap the view in a
 * BPPrintout and pass it to the host's print service; a copy opens the clipboard and records the
 * view into metafiles. Both paths end in the derived view's DrawTo, which therefore has to work on
 * a foreign device context and rectangle. The graph pane base at the end carries host settings
 * into the pane's engine and then rebuilds the pane.
 */
#include "views/base/bp_view_base.h"

#include <memory>
#include <vector>

#include <owl/dc.h>
#include <pl/clipboard.h>
#include <pl/gdiprint.h>
#include <pl/kernel.h>

#include "document/doc/doc.h"
#include "foundation/resstring.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "graph/graph2d/graph2d_drawer.h"
#include "quellmar/hostapp.h"
#include "quellmar/services.h"
#include "ui/device.h"
#include "views/base/bp_printout.h"

namespace Pressora {

namespace {

using E = ZELEvents<BPViewBase>;

constexpr DWORD kMsgPrint = 0x8001000B;
constexpr DWORD kMsgCopy = 0x80010008;
constexpr DWORD kMsgPrintPreview = 0x8001000C;

constexpr UINT IDS_CAPTION = 100;       // "Pressora"
constexpr UINT IDS_CLIPBOARD_BUSY = 101;  // "Unable to copy to the clipboard"

// A face of `object` with a reference, or null.
template <class I>
I* QueryFace(IUnknown* object) {
  // A face that is returned carries the reference of the query, which the caller has to release.
  if (!object) return nullptr;
  I* face = nullptr;
  if (FAILED(object->QueryInterface(iid_of<I>::value, reinterpret_cast<void**>(&face)))) return nullptr;
  return face;
}

// Texts that are loaded once per process and kept (never destroyed: the module's statics stay
// trivial).
const ORV::String& CaptionText(HINSTANCE instance) {
  // The first call decides which module the text comes from; later calls ignore the argument.
  static const ORV::String* const text = new ORV::String(ORV::LoadResString(instance, IDS_CAPTION, false));
  return *text;
}
const ORV::String& ClipboardBusyText(HINSTANCE instance) {
  static const ORV::String* const text = new ORV::String(ORV::LoadResString(instance, IDS_CLIPBOARD_BUSY, false));
  return *text;
}

}  // namespace

void DeleteOwlObject(owl::TWindow* object) { delete object; }

void PrepareHostClipboard() {
  static constinit InterfaceCache<IZELClipboardService> cache;
  if (IZELClipboardService* service = CachedServiceInterface(cache, ZEL_SERVICE_CLIPBOARD)) service->PrepareClipboard(0);
}

// A view 960 pixels wide on a screen of 480 mm and 1920 pixels gives 960 * 480 * 100 / 1920 =
// 24000, which is 240 mm. The products are made in 64 bits because they can exceed an int; a
// resolution of 0 leaves that side at 0.
RECT CopyFrameOf(int w, int h, int horzSizeMm, int vertSizeMm, int horzRes, int vertRes) {
  RECT frame{0, 0, 0, 0};
  if (horzRes > 0) frame.right = static_cast<LONG>(static_cast<int64_t>(w) * horzSizeMm * 100 / horzRes);
  if (vertRes > 0) frame.bottom = static_cast<LONG>(static_cast<int64_t>(h) * vertSizeMm * 100 / vertRes);
  return frame;
}

// The reverse step for another device: a frame 24000 wide on a device of 300 mm and 7200 pixels
// gives 24000 * 7200 / 30000 = 5760 pixels, again 240 mm.
RECT CopyDrawRectOf(const RECT& frame, int horzSizeMm, int vertSizeMm, int horzRes, int vertRes) {
  RECT rect{0, 0, 0, 0};
  if (horzSizeMm > 0)
    rect.right = static_cast<LONG>(static_cast<int64_t>(frame.right - frame.left) * horzRes / (int64_t{horzSizeMm} * 100));
  if (vertSizeMm > 0)
    rect.bottom = static_cast<LONG>(static_cast<int64_t>(frame.bottom - frame.top) * vertRes / (int64_t{vertSizeMm} * 100));
  return rect;
}

// ---- BPViewBase ------------------------------------------------------------------------------

ZEL_EVENT_TABLE(BPViewBase){
    ZELEventTableHeader(),
    E::Enabler<&BPViewBase::EnableCommand>(&ZELConstId<ZEL_CMD_VIEW_COMMAND>),
    E::Message<&BPViewBase::Print>(&ZELConstId<kMsgPrint>),
    E::Message<&BPViewBase::CopyToClipboard>(&ZELConstId<kMsgCopy>),
    E::Message<&BPViewBase::PrintPreview>(&ZELConstId<kMsgPrintPreview>),
    ZELEventTableEnd(),
};

BPViewBase::BPViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                       LPCWSTR title, owl::TModule* module)
    : ViewBase(parent, viewClass, docView, site, title, module), instance_(module ? module->GetHandle() : nullptr) {
  // The host keeps its document alive while the view exists: the reference of the query goes
  // at once.
  if (IDocInterface* face = QueryFace<IDocInterface>(GetDocumentObject())) {
    // A plain pointer without a reference. It stays null when the cast fails, so code that uses it
    // has to test it.
    doc_ = dynamic_cast<Doc*>(face);
    face->Release();
  }
}

BPViewBase::~BPViewBase() = default;

void BPViewBase::GetWindowClass(WNDCLASSEXW& wndClass) {
  ViewBase::GetWindowClass(wndClass);
  // A change of either dimension then invalidates the whole client area, not just the uncovered
  // strip.
  wndClass.style |= CS_HREDRAW | CS_VREDRAW;
}

void BPViewBase::DrawTo(HDC, HDC, const RECT&) {}

void BPViewBase::PrepareCopy(HWND) {}

ORV::String BPViewBase::GetViewTitle() {
  ORV::String title;
  if (doc_) doc_->GetTitle(title);
  // A document the host has not titled gives the description alone.
  if (title.Length() == 0) return ViewDescription();
  title.AppendText(L": ");
  title.AppendText(ViewDescription().c_str());
  return title;
}

void BPViewBase::EnableCommand(ZELCommandEnabler& enabler) { enabler.Enable(HasContent()); }

IZELHostDocumentSite* BPViewBase::HostDocumentSite() {
  if (!doc_) return nullptr;
  // The site is asked of the host document for each use and held while it is used: the host
  // makes a new site object for every request, which lives only as long as it is referenced.
  IZELHostDocument* host = doc_->GetHostDocument();
  if (!host) return nullptr;
  IUnknown* object = nullptr;
  // After a failed call the pointer is set to null, so nothing left in it is queried or released
  // below.
  if (FAILED(host->GetDocumentSite(&object))) object = nullptr;
  IZELHostDocumentSite* site = QueryFace<IZELHostDocumentSite>(object);
  if (object) object->Release();
  return site;
}

IUnknown* BPViewBase::PrintServiceOfDocument() {
  IZELHostDocumentSite* site = HostDocumentSite();
  if (!site) return nullptr;
  IUnknown* service = nullptr;
  if (FAILED(site->GetPrintService(&service))) service = nullptr;
  site->Release();
  return service;
}

// Without content, a document, a site or a print service nothing is printed, and the answer is the
// same S_FALSE.
HRESULT BPViewBase::HandToPrintService(bool preview) {
  if (!HasContent()) return S_FALSE;
  auto* printout = new BPPrintout(this, GetViewTitle());
  // This reference keeps the printout alive during the service's call; the Release at the end
  // balances it.
  printout->AddRef();
  if (IUnknown* object = PrintServiceOfDocument()) {
    if (IZELPrintService* service = QueryFace<IZELPrintService>(object)) {
      IUnknown* face = static_cast<IZELPrintoutEx*>(printout);
      if (preview)
        service->PrintPreview(face);
      else
        service->Print(face, 1);
      service->Release();
    }
    object->Release();
  }
  printout->Release();
  // Done; the framework answers the host as for a message without a handler.
  return S_FALSE;
}

HRESULT BPViewBase::Print() { return HandToPrintService(false); }

HRESULT BPViewBase::PrintPreview() { return HandToPrintService(true); }

HRESULT BPViewBase::CopyToClipboard() {
  PrepareHostClipboard();
  // Opening fails while another window holds the clipboard open; the user is then told and nothing
  // is rendered or closed.
  if (OpenClipboard(GetHandle())) {
    PrepareCopy(GetHandle());
    RenderCopy(GetHandle());
    CloseClipboard();
    Refresh();
  } else {
    MessageBox(ClipboardBusyText(instance_).c_str(), CaptionText(instance_).c_str(), MB_OK);
  }
  return S_FALSE;
}

// Needs the clipboard open already, as SetClipboardData does. The view's size goes from screen
// pixels to 0.01 mm and from there to pixels of the reference device, so the picture keeps its
// physical size.
void BPViewBase::RenderCopy(HWND) {
  // 1. The frame in 0.01 mm: the view's size on the screen.
  const owl::TRect client = GetHandle() ? GetClientRect() : owl::TRect(0, 0, Attr.W, Attr.H);
  RECT frame{};
  {
    HDC screen = ::GetDC(nullptr);
    frame = CopyFrameOf(client.Width(), client.Height(), ::GetDeviceCaps(screen, HORZSIZE),
                        ::GetDeviceCaps(screen, VERTSIZE), ::GetDeviceCaps(screen, HORZRES),
                        ::GetDeviceCaps(screen, VERTRES));
    ::ReleaseDC(nullptr, screen);
  }
  // 2. Referenced to the default printer, or the screen without one.
  std::unique_ptr<owl::TDC> reference;
  // An exception while the printer's DC is made counts as having no printer.
  try {
    reference.reset(CreateDefaultPrinterDC());
  } catch (...) {
    reference.reset();
  }
  if (!reference) reference = std::make_unique<owl::TScreenDC>();
  HDC ref = reference->GetHDC();
  // Without a file name the metafile is kept in memory.
  HDC meta = CreateEnhMetaFileW(ref, nullptr, &frame, nullptr);
  if (!meta) return;
  // 3 and 4. Drawn at the reference device's resolution.
  const RECT rect = CopyDrawRectOf(frame, ::GetDeviceCaps(ref, HORZSIZE), ::GetDeviceCaps(ref, VERTSIZE),
                                   ::GetDeviceCaps(ref, HORZRES), ::GetDeviceCaps(ref, VERTRES));
  DrawTo(meta, meta, rect);
  // Closing ends the recording and makes `meta` invalid; `picture` now has to be handed over or
  // deleted.
  HENHMETAFILE picture = CloseEnhMetaFile(meta);
  if (!picture) return;
  // 6 (made before the enhanced metafile belongs to the clipboard). The Windows metafile with
  // its extents: the frame's right and bottom.
  ENHMETAHEADER header{};
  GetEnhMetaFileHeader(picture, sizeof header, &header);
  HGLOBAL pictBlock = nullptr;
  // The first call, without a buffer, gives the size needed; the second fills the buffer and has
  // to return the same size.
  if (UINT size = GetWinMetaFileBits(picture, 0, nullptr, MM_ANISOTROPIC, ref)) {
    std::vector<BYTE> bits(size);
    if (GetWinMetaFileBits(picture, size, bits.data(), MM_ANISOTROPIC, ref) == size) {
      if (HMETAFILE old = SetMetaFileBitsEx(size, bits.data())) {
        pictBlock = GlobalAlloc(GMEM_MOVEABLE, sizeof(METAFILEPICT));
        if (auto* pict = pictBlock ? static_cast<METAFILEPICT*>(GlobalLock(pictBlock)) : nullptr) {
          pict->mm = MM_ANISOTROPIC;
          // For MM_ANISOTROPIC the extents are in 0.01 mm, the unit of rclFrame. The frame starts
          // at 0, so right and bottom are width and height.
          pict->xExt = header.rclFrame.right;
          pict->yExt = header.rclFrame.bottom;
          pict->hMF = old;
          GlobalUnlock(pictBlock);
        } else {
          // The metafile has not been put into the block yet, so each is freed by itself.
          if (pictBlock) GlobalFree(pictBlock);
          pictBlock = nullptr;
          DeleteMetaFile(old);
        }
      }
    }
  }
  // 5 and 6: the clipboard takes both.
  if (!SetClipboardData(CF_ENHMETAFILE, picture)) DeleteEnhMetaFile(picture);
  // Freeing the block does not free the metafile whose handle it holds, so that one is deleted
  // first.
  if (pictBlock && !SetClipboardData(CF_METAFILEPICT, pictBlock)) {
    if (auto* pict = static_cast<METAFILEPICT*>(GlobalLock(pictBlock))) {
      DeleteMetaFile(pict->hMF);
      GlobalUnlock(pictBlock);
    }
    GlobalFree(pictBlock);
  }
}

// ---- GraphCore -------------------------------------------------------------------------------

DEFINE_RESPONSE_TABLE1(GraphCore, owl::TWindow)
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

GraphCore::GraphCore(owl::TWindow* parent, LPCWSTR title, owl::TModule* module) : owl::TWindow(parent, title, module) {
  Attr.Style |= WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
}

GraphCore::~GraphCore() = default;

// Reports the background as erased without painting it, so the pane's own drawing has to cover the
// whole area.
bool GraphCore::EvEraseBkgnd(HDC) { return true; }

void GraphCore::ApplyHostSettings() {
  MGraph1::Graph2DDrawer* engine = GetDrawer();
  if (!engine || !doc) return;
  IZELColorProvider* colors = nullptr;
  try {
    // An exception here counts as having no colour provider; the store is still asked and the
    // settings are still loaded.
    colors = QueryFace<IZELColorProvider>(GetHostApplication());
  } catch (...) {
    colors = nullptr;
  }
  IZELSettingsStore* store = QueryFace<IZELSettingsStore>(doc->GetKymarDocument());
  HostGraphSettings settings;
  settings.Load(store, colors);
  if (store) store->Release();
  if (colors) colors->Release();
  MGraph1::GraphDisplayInfo info;
  info.Colour = settings.colourA;
  info.Visible = settings.value9 != 0;
  info.DrawMode = settings.valueE;
  engine->SetDisplayInfo(info);
  // Comes last, so the pane is rebuilt with the new display settings already in the engine.
  Rebuild();
}

}  // namespace Pressora
