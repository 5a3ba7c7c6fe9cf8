#pragma once
// Module views: view class objects, the view objects they make, the client window through
// which a view window is created in a host frame, and the host's objects around a view (the
// view-class site, the view site, its container and content, and the frame).
#include "quellmar/classes.h"

// Category of view class objects.
inline constexpr GUID ZEL_CATEGORY_VIEW_CLASS = pl::guid("{D6F52E80-B34D-11D3-80C7-005004AD3C53}");

struct IDocView2;
struct IDocViewClass;

// The part of a view's surroundings that tells whether it shows content.
struct IZELViewContent : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  // 6: *hasContent nonzero when the view shows something (printing is possible).
  virtual HRESULT STDMETHODCALLTYPE HasContent(VARIANT_BOOL* hasContent) noexcept = 0;
  // 7: the view's content changed.
  virtual HRESULT STDMETHODCALLTYPE ContentChanged() noexcept = 0;

 protected:
  ~IZELViewContent() = default;
};
PL_INTERFACE_ID(IZELViewContent, "{0D5C9714-53FC-425B-88D7-008AC61402A9}");

struct IZELViewContainer : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_07() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_13() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_15() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  // 20: the content object of the view (used without a reference by the view).
  virtual HRESULT STDMETHODCALLTYPE GetContent(IZELViewContent** content) noexcept = 0;

 protected:
  ~IZELViewContainer() = default;
};
PL_INTERFACE_ID(IZELViewContainer, "{43389C3D-59A6-4EA5-A1D9-4A13BE00D93B}");

// The host's site of one view object.
struct IZELViewSite : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the view's container, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetContainer(IZELViewContainer** container) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_06() noexcept = 0;
  // 7: the host document object the view shows, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentObject(IUnknown** document) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_08() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_09() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_10() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_11() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_12() noexcept = 0;
  // 13: whether the host lets the view close: VARIANT_TRUE or 0.
  virtual HRESULT STDMETHODCALLTYPE QueryClose(IDocView2* view, VARIANT_BOOL* canClose) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_14() noexcept = 0;
  // 15: the view has closed; the host forgets it.
  virtual HRESULT STDMETHODCALLTYPE ViewClosed(IDocView2* view) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_16() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_17() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_18() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_19() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_20() noexcept = 0;
  // 21: the view is attached to its class and document.
  virtual HRESULT STDMETHODCALLTYPE ViewAttached(IDocView2* view) noexcept = 0;

 protected:
  ~IZELViewSite() = default;
};
PL_INTERFACE_ID(IZELViewSite, "{2FB0B400-8B95-4C1C-9D40-0CC8FA951E55}");

// The host frame a view window lives in.
struct IZELViewFrame : IUnknown {
  virtual HRESULT STDMETHODCALLTYPE Reserved_03() noexcept = 0;
  // 4: the window the view window is created in (null when the host has no windows).
  virtual HRESULT STDMETHODCALLTYPE GetParentWindow(HWND* parent) noexcept = 0;
  // 5: the view is closing: 0 lets it close, nonzero keeps it open.
  virtual HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept = 0;

 protected:
  ~IZELViewFrame() = default;
};
PL_INTERFACE_ID(IZELViewFrame, "{E6B31D1F-8DEA-4B77-B307-584B04CDEA35}");

// The host's view-class object made for a module view class by the view-class registration
// service; the module view class passes to it every interface it does not answer itself.
struct IZELViewClassSite : IUnknown {
  // 3: a view of the class has been attached.
  virtual HRESULT STDMETHODCALLTYPE ViewAttached(IDocView2* view) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_04() noexcept = 0;
  // 5: the module view class is being set up.
  virtual HRESULT STDMETHODCALLTYPE Setup() noexcept = 0;

 protected:
  ~IZELViewClassSite() = default;
};
PL_INTERFACE_ID(IZELViewClassSite, "{165E5211-D987-11D1-B2F2-00600894D72A}");

struct IView : IUnknown {
  // 3: the view's title as a new BSTR.
  virtual HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept = 0;
  // 4: *canClose VARIANT_TRUE or 0; returns 0 when the view may close, else 1.
  virtual HRESULT STDMETHODCALLTYPE CanClose(VARIANT_BOOL* canClose) noexcept = 0;
  // 5: closes the view (its window goes; it tells its site).
  virtual HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept = 0;

 protected:
  ~IView() = default;
};
PL_INTERFACE_ID(IView, "{BB2BB384-D4ED-11D1-B2EF-00600894D72A}");

struct IDocView : IView {
  // 6, 7: value A of the view.
  virtual HRESULT STDMETHODCALLTYPE SetValueA(LONG value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetValueA(LONG* value) noexcept = 0;
  // 8: the 64-bit view key: low half the view class id, high half (B << 16) | (A & 0xFFFF).
  virtual HRESULT STDMETHODCALLTYPE GetViewKey(ULONGLONG* key) noexcept = 0;
  // 9: the host has set the view up; the view tells its class site and its site.
  virtual HRESULT STDMETHODCALLTYPE Attached() noexcept = 0;
  // 10, 11: the view's class and site, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetViewClass(IDocViewClass** viewClass) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetSite(IZELViewSite** site) noexcept = 0;
  // 12: a further object (the module answers null and 1).
  virtual HRESULT STDMETHODCALLTYPE GetExtra(IUnknown** object) noexcept = 0;

 protected:
  ~IDocView() = default;
};
PL_INTERFACE_ID(IDocView, "{CD8A64F2-48D2-11D1-8D03-00C0D1570D74}");

struct IDocView2 : IDocView {
  // 13, 14: value B of the view.
  virtual HRESULT STDMETHODCALLTYPE GetValueB(LONG* value) noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE SetValueB(LONG value) noexcept = 0;

 protected:
  ~IDocView2() = default;
};
PL_INTERFACE_ID(IDocView2, "{51EA15C1-D849-4601-9D9D-3783ABE89035}");

// The window side of a view object.
struct IClientWindow : IUnknown {
  // 3: creates the view window in `frame`'s parent window; E_FAIL when it exists already.
  virtual HRESULT STDMETHODCALLTYPE Create(IZELViewFrame* frame, HWND* window) noexcept = 0;
  // 4: destroys the view window.
  virtual HRESULT STDMETHODCALLTYPE Destroy() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE Reserved_05() noexcept = 0;
  // 6: the frame, with a reference.
  virtual HRESULT STDMETHODCALLTYPE GetFrame(IZELViewFrame** frame) noexcept = 0;
  // 7: destroys the object.
  virtual HRESULT STDMETHODCALLTYPE DestroyObject() noexcept = 0;
  // 8: the module's own step of Create: makes the view window over its framework parent window
  //    object and module object (the module's types; the host does not call it).
  virtual HRESULT STDMETHODCALLTYPE CreateViewWindow(void* parent, void* module) noexcept = 0;
  // 9: called after the view window was made.
  virtual HRESULT STDMETHODCALLTYPE AfterCreate() noexcept = 0;

 protected:
  ~IClientWindow() = default;
};
PL_INTERFACE_ID(IClientWindow, "{168D30B1-30B5-11D1-8CEB-00C0D1570D74}");

struct IViewClass : IZELClassObject {
  // 7: the class name as a new BSTR.
  virtual HRESULT STDMETHODCALLTYPE GetName(BSTR* name) noexcept = 0;
  // 8: the module instance whose resources the views use.
  virtual HRESULT STDMETHODCALLTYPE GetModule(HINSTANCE* module) noexcept = 0;
  // 9: a 32-bit value of the class (1 for an ordinary view class).
  virtual HRESULT STDMETHODCALLTYPE GetKind(LONG* kind) noexcept = 0;
  // 10: the host asks the class to set itself up (its commands included).
  virtual HRESULT STDMETHODCALLTYPE Setup() noexcept = 0;
  // 11: a new view object on host site `site`, with one reference for the caller.
  virtual HRESULT STDMETHODCALLTYPE CreateView(IZELViewSite* site, IDocView2** view) noexcept = 0;
  // 12: an enumerator of the ids of the document interfaces the views need.
  virtual HRESULT STDMETHODCALLTYPE GetDocumentInterfaces(IEnumInterface** ids) noexcept = 0;

 protected:
  ~IViewClass() = default;
};
PL_INTERFACE_ID(IViewClass, "{CD8A64F1-48D2-11D1-8D03-00C0D1570D74}");

struct IDocViewClass : IViewClass {
  // 13, 14, 15: the count of open views.
  virtual HRESULT STDMETHODCALLTYPE AddOpenView() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE RemoveOpenView() noexcept = 0;
  virtual HRESULT STDMETHODCALLTYPE GetOpenViewCount(LONG* count) noexcept = 0;
  // 16: registers the class's command set with the host's command handler `handler`.
  virtual HRESULT STDMETHODCALLTYPE RegisterCommandSet(IUnknown* handler) noexcept = 0;

 protected:
  ~IDocViewClass() = default;
};
PL_INTERFACE_ID(IDocViewClass, "{216EA591-42AF-11D2-B79C-008048C36FE8}");
