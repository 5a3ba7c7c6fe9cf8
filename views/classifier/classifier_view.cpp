/*
 * Wraps one child plot in a document view: sizing, refreshing, drawing and display-setting changes
 * all end in a call on Plot. SetupWindow enters the window in the document's slot for this view
 * kind, and CleanupWindow empties that slot again.
 */
#include "views/classifier/classifier_view.h"

#include "document/commands/doc_ids.h"
#include "document/doc/doc.h"
#include "foundation/resstring.h"
#include "framework/view/view_strings.h"

namespace Pressora {

namespace {

using E = ZELEvents<ClassifierView>;

// The host's display-settings notification ({3A7D80F0-...} << 16 | 8).
DWORD DisplaySettingsNotification() { return GetHostDocNotificationId(8); }

HMODULE InstanceOf(owl::TModule* module) { return module ? module->GetHandle() : nullptr; }

}  // namespace

ZEL_EVENT_TABLE(ClassifierView){
    ZELEventTableHeader(),
    E::Observer<&ClassifierView::OnDisplaySettingsChanged>(&DisplaySettingsNotification),
    ZELEventTableEnd(),
};

DEFINE_RESPONSE_TABLE1(ClassifierView, BPViewBase)
  EV_WM_SIZE,
  EV_WM_ERASEBKGND,
END_RESPONSE_TABLE;

const ORV::String& ClassifierView::Description() {
  static const ORV::String* const text = new ORV::String(L"Pressora Classifier View");
  return *text;
}

ClassifierView::ClassifierView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView,
                               IZELViewSite* site, owl::TModule* module, int)
    : BPViewBase(parent, viewClass, docView, site, Description().c_str(), module) {
  Attr.Style |= WS_CLIPCHILDREN;
  Plot = new ClassifierPlot(this, module);
  Plot->doc = GetDoc();
}

// Destroy has to be called here, because a virtual call made from a base destructor would no
// longer reach this class's CleanupWindow. It also comes before the plot object is deleted.
ClassifierView::~ClassifierView() {
  Destroy();
  DeleteOwlObject(Plot);
  Plot = nullptr;
}

LPCWSTR ClassifierView::GetWindowClassName() { return L"ORV::Pressora Classifier View"; }

void ClassifierView::GetCopyCommandText(ORV::String& text) {
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_COPY_CLASSIFIER_VIEW, false));
  text = *loaded;
}

void ClassifierView::GetPrintCommandText(ORV::String& text) {
  static const ORV::String* const loaded =
      new ORV::String(ORV::LoadResString(InstanceOf(GetViewModule()), IDS_PRINT_CLASSIFIER_VIEW, false));
  text = *loaded;
}

void ClassifierView::SetupWindow() {
  BPViewBase::SetupWindow();
  if (Doc* doc = GetDoc(); doc && doc->GetViewKind(this) == Doc::kClassifierView)
    doc->views[Doc::kClassifierView] = {true, this};
  Refresh();
}

void ClassifierView::CleanupWindow() {
  // The slot is emptied only if it still names this window, so another view that has taken it over
  // keeps its entry.
  if (Doc* doc = GetDoc(); doc && doc->views[Doc::kClassifierView].window == this)
    doc->views[Doc::kClassifierView] = {false, nullptr};
  BPViewBase::CleanupWindow();
}

void ClassifierView::EvSize(owl::uint type, const owl::TSize& size) {
  BPViewBase::EvSize(type, size);
  // A size of zero leaves the plot as it was, and the handle test covers a size message that comes
  // before the plot has its window.
  if (size.cx > 0 && size.cy > 0 && Plot && Plot->GetHandle()) {
    const owl::TRect client = GetClientRect();
    Plot->MoveWindow(client.left, client.top, client.Width(), client.Height(), true);
  }
}

// Returning true tells Windows that the background is done. The plot covers the client area, so
// erasing beneath it would only add flicker.
bool ClassifierView::EvEraseBkgnd(HDC) { return true; }

void ClassifierView::Refresh() {
  if (Plot) Plot->Rebuild();
}

void ClassifierView::DrawTo(HDC dc, HDC reference, const RECT& rect) {
  if (Plot) Plot->DrawTo(dc, reference, rect);
}

void ClassifierView::OnDisplaySettingsChanged() {
  if (Plot) Plot->ApplyHostSettings();
}

}  // namespace Pressora
