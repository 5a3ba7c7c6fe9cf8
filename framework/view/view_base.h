#pragma once
// ViewBase: the OWLNext window base of the module's view windows.
//
// A view window is an OWLNext child window that takes part in the framework's event handling:
// its ZELCppEventHandler is reached through the proxy of its view object (doc_view.h), which
// the host asks for commands, enable queries and messages. The window knows its view class,
// view object and host view site, takes its title from the view class, draws a size grip in
// its bottom right corner (and answers the grip's hit test), and answers the enable queries of
// the framework's copy, print and view commands.
//
// The window's framework tables are searched from the concrete view class to ViewBase; its
// OWLNext response table has one entry (WM_NCHITTEST) and goes on to TWindow's.
#include <owl/dc.h>
#include <owl/window.h>

#include "foundation/orvstring.h"
#include "framework/com/object_root.h"
#include "framework/events/event_handlers.h"
#include "framework/view/view_ids.h"
#include "quellmar/framework.h"

class ViewBase : public owl::TWindow, public ZELCppEventHandler, public ORV::CComObjectRoot {
 public:
  // Builds the OWLNext window (parent, title, module) and the event handler with its own proxy;
  // keeps the view class, view object and host view site without references. The title field
  // is the view class's name (IViewClass slot 7); the host view site's document object (slot 7)
  // is kept without a reference.
  ViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site, LPCWSTR title,
           owl::TModule* module);
  // Destroys the window while the object is whole (the OWLNext base would do it after the
  // derived parts are gone).
  ~ViewBase() override;

  ZEL_DECLARE_EVENT_TABLE(ViewBase, ZELCppEventHandler)

  // The operations a view class gives, in their order.
  // The text of the copy command (ZEL_CMD_COPY).
  virtual void GetCopyCommandText(ORV::String& text) = 0;
  // The text of the print command (ZEL_CMD_PRINT), without an ampersand.
  virtual void GetPrintCommandText(ORV::String& text) = 0;
  // Whether the print command is enabled: the site object reports content (its slot 6).
  virtual bool HasContent();
  // Whether the copy command is enabled: true.
  virtual bool IsCopyCommandEnabled();
  // Whether ZEL_CMD_VIEW_COMMAND is enabled: false.
  virtual bool IsViewCommandEnabled(ZELCommandEnabler& enabler);
  // Brings the view up to date with its document: nothing here.
  virtual void Refresh();
  // The title the view object gives the host: the title field.
  virtual ORV::String GetViewTitle();

  // The site object: the host view site's container (slot 5) asked for its content object
  // (slot 20). Used without a reference (the site keeps it alive); null when there is none.
  IZELViewContent* GetSiteObject();
  // The 64-bit view key: the view class's id in the low half, (value B << 16) | (value A &
  // 0xFFFF) of the view object in the high half; 0 without a view class.
  ULONGLONG GetViewState();

  IDocViewClass* GetViewClass() const noexcept { return viewClass_; }
  IDocView2* GetDocView() const noexcept { return docView_; }
  IZELViewSite* GetViewSite() const noexcept { return site_; }
  IUnknown* GetDocumentObject() const noexcept { return documentObject_; }
  owl::TModule* GetViewModule() const noexcept { return module_; }
  const ORV::String& GetTitleField() const noexcept { return title_; }

  // The size grip: drawn and hit-tested unless switched off.
  void SetDrawSizeGrip(bool draw) noexcept { drawSizeGrip_ = draw; }
  void SetSizeGripHitTest(bool hitTest) noexcept { sizeGripHitTest_ = hitTest; }
  bool DrawsSizeGrip() const noexcept { return drawSizeGrip_; }
  bool HitTestsSizeGrip() const noexcept { return sizeGripHitTest_; }
  // (W - s, H - s, W, H) with s the larger of the vertical scroll bar's height and the
  // horizontal scroll bar's width, W and H the window's attribute size.
  owl::TRect GetSizeGripRect() const;
  // Whether the parent of the window's parent is maximised.
  bool IsGrandparentMaximized() const;

  // OWLNext: the grip (flat when the grandparent is maximised), then TWindow's paint.
  void Paint(owl::TDC& dc, bool erase, owl::TRect& rect) override;
  // WM_NCHITTEST: HTBOTTOMRIGHT inside the grip, else TWindow's answer.
  owl::uint EvNCHitTest(const owl::TPoint& screenPoint);

  DECLARE_RESPONSE_TABLE(ViewBase);

 private:
  // The handlers of the framework table's entries.
  void UpdateCopyCommand(ZELCommandEnabler& enabler);
  void UpdatePrintCommand(ZELCommandEnabler& enabler);
  void UpdateViewCommand(ZELCommandEnabler& enabler);
  HRESULT OnSiteObjectChanged();

  owl::TModule* module_;
  IZELViewSite* site_;
  IDocViewClass* viewClass_;
  IDocView2* docView_;
  IUnknown* documentObject_ = nullptr;
  bool drawSizeGrip_ = true;
  bool sizeGripHitTest_ = true;
  ORV::String title_;
};

// The print command's text for the user-interface language: with a Spanish host (the low byte
// of the host application's language is 10), a text that begins with "&Print" gets
// "&Imprimir" in place of those six characters; any other text, and any text when the host
// application or its language is missing, stays as it is.
ORV::String LocalizePrintCommandText(const ORV::String& text);
