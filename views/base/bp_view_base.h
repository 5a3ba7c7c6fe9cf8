#pragma once
// The common bases of the module's views.
//
//   BPViewBase   the window base of the Analysis, Classifier and Table views: binds the view to
//                the module document, answers the host's print, print-preview and copy
//                messages and the enabler of ZEL_CMD_VIEW_COMMAND, copies the view to the
//                clipboard as a picture (enhanced and Windows metafile), and declares the
//                operations through which the document refreshes the view and printing and
//                copying draw it.
//   GraphCore    the window base of the two graph panes: applies the host's graph display
//                settings to the pane's graph engine.
//
// Also the small helpers the view code shares: DeleteOwlObject, ReleaseInterfacePtr and the
// host clipboard preparation.
#include <owl/window.h>
#include <windows.h>

#include "foundation/orvstring.h"
#include "framework/events/message_handler.h"
#include "framework/view/view_base.h"
#include "quellmar/clipboard.h"
#include "quellmar/print.h"

namespace MGraph1 {
class Graph2DDrawer;
}

namespace Pressora {

class Doc;
// The Classifier view's graph pane (a GraphCore).
class ClassifierPlot;

// Deletes an OWLNext window object through its virtual destructor (which destroys the window);
// nothing for null.
void DeleteOwlObject(owl::TWindow* object);

// Releases the interface the variable holds, when it holds one; the variable keeps its value.
template <class I>
void ReleaseInterfacePtr(I* const& pointer) {
  if (pointer) pointer->Release();
}

// Before every copy: the host's clipboard service (class registry service 0x8000001A, fetched
// once per process under a lock of its own) is asked to make the clipboard ready (its slot 8
// with 0). The answer is not used.
void PrepareHostClipboard();

// The picture frame of a copy in 0.01 mm for a view of w x h screen pixels, with the screen's
// size in millimetres and pixels (integer arithmetic, multiplications first).
RECT CopyFrameOf(int w, int h, int horzSizeMm, int vertSizeMm, int horzRes, int vertRes);
// The drawing rectangle in pixels of a reference device for that frame.
RECT CopyDrawRectOf(const RECT& frame, int horzSizeMm, int vertSizeMm, int horzRes, int vertRes);

// (The message sender and the object root come with ViewBase.)
class BPViewBase : public ViewBase {
 public:
  // The ViewBase with its arguments; keeps the module's instance handle and finds the module
  // document behind the host document object (none when it is not the module's).
  BPViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site, LPCWSTR title,
             owl::TModule* module);
  ~BPViewBase() override;

  ZEL_DECLARE_EVENT_TABLE(BPViewBase, ViewBase)

  // The view as a picture: drawn into `dc` (reference device `reference`, or none: the
  // target) inside `rect`. Nothing here.
  virtual void DrawTo(HDC dc, HDC reference, const RECT& rect);
  // Before a copy is rendered: nothing.
  virtual void PrepareCopy(HWND clipboardOwner);
  // The view on the open clipboard as CF_ENHMETAFILE and CF_METAFILEPICT.
  virtual void RenderCopy(HWND clipboardOwner);
  // Document title, ": ", the view's description.
  ORV::String GetViewTitle() override;

  // The view's description (its view class's).
  virtual ORV::String ViewDescription() const = 0;

  Doc* GetDoc() const noexcept { return doc_; }
  HINSTANCE Instance() const noexcept { return instance_; }

  // The handlers of the table.
  void EnableCommand(ZELCommandEnabler& enabler);
  HRESULT Print();
  HRESULT PrintPreview();
  HRESULT CopyToClipboard();

 protected:
  // The window class adds CS_HREDRAW | CS_VREDRAW.
  void GetWindowClass(WNDCLASSEXW& wndClass) override;
  // The host document's site, asked of the host document now, with a reference; or none.
  IZELHostDocumentSite* HostDocumentSite();

 private:
  // The host document site's print service, with a reference, or none.
  IUnknown* PrintServiceOfDocument();
  HRESULT HandToPrintService(bool preview);

  HINSTANCE instance_ = nullptr;
  Doc* doc_ = nullptr;
};

class GraphCore : public owl::TWindow {
 public:
  GraphCore(owl::TWindow* parent, LPCWSTR title, owl::TModule* module);
  ~GraphCore() override;

  // Builds what the pane shows from the document.
  virtual void Rebuild() = 0;
  // The pane's graph engine, or none.
  virtual MGraph1::Graph2DDrawer* GetDrawer() = 0;
  virtual void Idle() {}

  // The host's graph display settings (grid colour, grid shown, grid mode) into the engine,
  // then Rebuild; only with an engine and a document.
  void ApplyHostSettings();

  Doc* doc = nullptr;

 protected:
  bool EvEraseBkgnd(HDC dc);

  DECLARE_RESPONSE_TABLE(GraphCore);
};

}  // namespace Pressora
