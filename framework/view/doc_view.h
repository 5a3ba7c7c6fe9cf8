#pragma once
// The view framework: the view classes the module registers and the view objects they make.
//
//   OwlDocViewClassBase         a view class object (IDocViewClass): name, display text,
//                               category, the host's view-class object it passes every other
//                               interface to, the open-view count and its command set
//   ZELOwlDocViewClass<View>    the class of one view kind (View = ZELOwlDocView<V>): its id,
//                               the view objects it makes, the document interfaces the views
//                               need, its command set
//   OwlExtClientWindowBase      the IClientWindow side of a view object: creates the OWLNext
//                               view window in the host frame's window and destroys it
//   DocViewBase                 the IDocView2 side: values A and B, the view class and host
//                               site, and the proxy through which the host reaches the window's
//                               event handler
//   ZELOwlDocView<V>            the view object of view window V (a ViewBase)
//
// A view window type V provides
//   V(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
//     owl::TModule* module, int)                       (failures are raised as exceptions)
//   static constexpr GUID kViewClassGuid;               the view class GUID (id: sub-id 1)
//   static const ORV::String& Description();            the class description
//
// Lifetime: the host holds the view object; the view window holds references on it through
// the attached proxy (and the window's message sender), so the object outlives its window.
// Closing the view (IView slot 5) deletes the window; the host's last release then destroys
// the object.
#include <atomic>
#include <new>

#include <owl/window.h>
#include <pl/atl.h>

#include "foundation/orvstring.h"
#include "foundation/xorv.h"
#include "framework/calc/iter_enum.h"
#include "framework/com/handout.h"
#include "framework/com/object_root.h"
#include "framework/events/event_handlers.h"
#include "framework/services/host_services.h"
#include "framework/services/host_wrappers.h"
#include "framework/services/msgid.h"
#include "framework/view/view_base.h"
#include "framework/view/view_ids.h"
#include "quellmar/framework.h"
#include "quellmar/recording.h"

class OwlDocViewClassBase : public IDocViewClass, public ORV::CComObjectRoot {
 public:
  // Count 0; the display text is `displayText`, or the name when none is given. Asks the
  // host's view-class registration (service 0x8000000F, slot 7 with this class) for the host's
  // view-class object while holding one extra reference; without the service there is none.
  OwlDocViewClassBase(const WCHAR* name, const GUID* category, LONG value, const WCHAR* displayText,
                      owl::TModule* module);
  virtual ~OwlDocViewClassBase();

  BEGIN_COM_MAP(OwlDocViewClassBase)
  COM_INTERFACE_ENTRY2(IZELClassObject, IDocViewClass)
  COM_INTERFACE_ENTRY2(IViewClass, IDocViewClass)
  COM_INTERFACE_ENTRY(IDocViewClass)
  COM_INTERFACE_ENTRY_AGGREGATE_BLIND(HostViewClass())
  END_COM_MAP()

  ZEL_COM_OBJECT_IUNKNOWN()

  // IZELClassObject (GetId is the view kind's)
  HRESULT STDMETHODCALLTYPE GetCategory(const GUID** category) noexcept override;
  // The display text, or the name when the display text is empty, as a new BSTR.
  HRESULT STDMETHODCALLTYPE GetNameBstr(BSTR* name) noexcept override;
  // S_OK for the category's address or an equal GUID, else S_FALSE.
  HRESULT STDMETHODCALLTYPE IsCategory(const GUID* category) noexcept override;
  // IViewClass (CreateView and GetDocumentInterfaces are the view kind's)
  HRESULT STDMETHODCALLTYPE GetName(BSTR* name) noexcept override;
  // The module's instance handle.
  HRESULT STDMETHODCALLTYPE GetModule(HINSTANCE* module) noexcept override;
  HRESULT STDMETHODCALLTYPE GetKind(LONG* kind) noexcept override;
  // The host view-class object's IZELViewClassSite is set up (slot 5), then the class
  // registers its command set with the host object's IZELCommandHandler (slot 16); 0.
  HRESULT STDMETHODCALLTYPE Setup() noexcept override;
  // IDocViewClass (RegisterCommandSet is the view kind's)
  HRESULT STDMETHODCALLTYPE AddOpenView() noexcept override;
  HRESULT STDMETHODCALLTYPE RemoveOpenView() noexcept override;
  HRESULT STDMETHODCALLTYPE GetOpenViewCount(LONG* count) noexcept override;

  IUnknown* HostViewClass() const noexcept { return hostViewClass_.Get(); }
  owl::TModule* Module() const noexcept { return module_; }
  CommandListBuilder& Commands() noexcept { return commands_; }
  const ORV::String& Name() const noexcept { return name_; }
  const ORV::String& DisplayText() const noexcept { return display_; }
  LONG OpenViewCount() const noexcept { return openViews_.load(); }

 protected:
  // The command set of the view kind `viewGuid` with `handler` and this class (slot 16).
  HRESULT RegisterViewCommandSet(const GUID& viewGuid, LONG viewId, IUnknown* handler) noexcept;

 private:
  // Declared in the order they are released last to first.
  CommandListBuilder commands_;
  ORV::String name_;
  ORV::String display_;
  ORV::COMPtr<IUnknown> hostViewClass_;
  const GUID* category_;
  LONG value_;
  std::atomic<LONG> openViews_{0};
  owl::TModule* module_;
};

// The IClientWindow side of a view object.
class OwlExtClientWindowBase : public IClientWindow {
 public:
  explicit OwlExtClientWindowBase(owl::TModule* module) noexcept : module_(module) {}

  // 3: creates the view window in the frame's parent window (slot 4 of the frame): E_FAIL when
  //    a window exists already (nothing changes then) or the window cannot be made; a parent
  //    window without an OWLNext object gets an alias for the time of the view window.
  HRESULT STDMETHODCALLTYPE Create(IZELViewFrame* frame, HWND* window) noexcept override;
  // 4: a view window whose parent object is an alias is deleted (the alias does not own it),
  //    one whose parent owns it is left to the parent; the window and the frame are forgotten.
  HRESULT STDMETHODCALLTYPE Destroy() noexcept override;
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return S_OK; }
  // 6: the frame with a reference; E_FAIL (null) when there is none.
  HRESULT STDMETHODCALLTYPE GetFrame(IZELViewFrame** frame) noexcept override;
  // 7: ends the view window as slot 4 does; the object itself goes with its last reference.
  HRESULT STDMETHODCALLTYPE DestroyObject() noexcept override;
  // 9: nothing.
  HRESULT STDMETHODCALLTYPE AfterCreate() noexcept override { return S_OK; }

  owl::TWindow* ClientWindow() const noexcept { return client_; }
  IZELViewFrame* Frame() const noexcept { return frame_; }
  bool IsClosed() const noexcept { return closed_ != 0; }

 protected:
  ~OwlExtClientWindowBase() = default;

  // Slot 8 stores the window it made here.
  void SetClientWindow(owl::TWindow* window) noexcept { client_ = window; }
  // Deletes the view window, then the alias parent made for it; forgets both.
  void DeleteClientWindow() noexcept;
  // Called when the view window has been deleted or forgotten.
  virtual void ClientWindowGone() noexcept {}

  owl::TModule* module_;
  IZELViewFrame* frame_ = nullptr;
  owl::TWindow* client_ = nullptr;
  LONG closed_ = 0;

 private:
  owl::TWindow* aliasParent_ = nullptr;
};

// The IDocView2 side of a view object and its proxy event handler.
class DocViewBase : public IDocView2, public ZELProxyEventHandlerBase, public ORV::CComObjectRoot {
 public:
  // Holds the view class and the host site and tells the class (slot 13).
  DocViewBase(IDocViewClass* viewClass, IZELViewSite* site) noexcept;
  // Tells the class (slot 14), releases the site and the class.
  ~DocViewBase() override;

  BEGIN_COM_MAP(DocViewBase)
  COM_INTERFACE_ENTRY2(IView, IDocView2)
  COM_INTERFACE_ENTRY2(IDocView, IDocView2)
  COM_INTERFACE_ENTRY(IDocView2)
  COM_INTERFACE_ENTRY(IObserver)
  COM_INTERFACE_ENTRY(IZELCommandHandler)
  COM_INTERFACE_ENTRY(IMessageHandler)
  END_COM_MAP()

  // IView: the plain forms (a view object with a window overrides them).
  // 3: 1 (no title).
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept override;
  // 4: the site's answer (slot 13): 0 when the view may close, else 1.
  HRESULT STDMETHODCALLTYPE CanClose(VARIANT_BOOL* canClose) noexcept override;
  // 5: the site hears of it (slot 15) and is let go; 0.
  HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept override;
  // IDocView
  HRESULT STDMETHODCALLTYPE SetValueA(LONG value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetValueA(LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE GetViewKey(ULONGLONG* key) noexcept override;
  // 9: the host view-class object's IZELViewClassSite hears of this view (slot 3), then the
  //    site (slot 21).
  HRESULT STDMETHODCALLTYPE Attached() noexcept override;
  HRESULT STDMETHODCALLTYPE GetViewClass(IDocViewClass** viewClass) noexcept override;
  HRESULT STDMETHODCALLTYPE GetSite(IZELViewSite** site) noexcept override;
  // 12: null and 1.
  HRESULT STDMETHODCALLTYPE GetExtra(IUnknown** object) noexcept override;
  // IDocView2
  HRESULT STDMETHODCALLTYPE GetValueB(LONG* value) noexcept override;
  HRESULT STDMETHODCALLTYPE SetValueB(LONG value) noexcept override;

  IDocViewClass* ViewClass() const noexcept { return viewClass_.Get(); }
  IZELViewSite* Site() const noexcept { return site_.Get(); }

 protected:
  // Tells the site the view closed (slot 15) and lets it go.
  void ReleaseSiteAfterClose() noexcept;

 private:
  LONG a_ = 0;
  LONG b_ = 0;
  ORV::COMPtr<IDocViewClass> viewClass_;
  ORV::COMPtr<IZELViewSite> site_;
};

// A view object with a view window: IClientWindow and IDocView2.
class DocWindowViewBase : public OwlExtClientWindowBase, public DocViewBase {
 public:
  DocWindowViewBase(IDocViewClass* viewClass, IZELViewSite* site, owl::TModule* module) noexcept
      : OwlExtClientWindowBase(module), DocViewBase(viewClass, site) {}

  // 4: the window's CanClose; when it agrees, the site's answer (slot 13).
  HRESULT STDMETHODCALLTYPE CanClose(VARIANT_BOOL* canClose) noexcept override;
  // 5: once: the frame may refuse (slot 5: its nonzero answer is returned and the view stays
  //    open); else the frame is forgotten, the window deleted, the site told (slot 15) and let
  //    go; 0.
  HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept override;
};

// The view object of view window V.
template <class V>
class ZELOwlDocView final : public DocWindowViewBase {
 public:
  using Window = V;

  ZELOwlDocView(IDocViewClass* viewClass, IZELViewSite* site, owl::TModule* module) noexcept
      : DocWindowViewBase(viewClass, site, module) {}

  BEGIN_COM_MAP(ZELOwlDocView)
  COM_INTERFACE_ENTRY(IClientWindow)
  COM_INTERFACE_ENTRY_CHAIN(DocViewBase)
  END_COM_MAP()

  ZEL_COM_OBJECT_IUNKNOWN()

  // 3: the window's title when the window exists, else the class description.
  HRESULT STDMETHODCALLTYPE GetTitle(BSTR* title) noexcept override {
    try {
      const ORV::String text = view_ ? view_->GetViewTitle() : V::Description();
      return ORV::HandOutBstr(text.c_str(), title);
    } catch (...) {
      return E_FAIL;
    }
  }

  // 8: makes V over `parent` (an owl::TWindow) with `module` (an owl::TModule), runs the
  //    after-create step and attaches this object's proxy to the window's event handler.
  HRESULT STDMETHODCALLTYPE CreateViewWindow(void* parent, void* module) noexcept override {
    if (view_) return E_FAIL;
    V* window = nullptr;
    try {
      window = new V(static_cast<owl::TWindow*>(parent), ViewClass(), static_cast<IDocView2*>(this), Site(),
                     static_cast<owl::TModule*>(module), 0);
    } catch (const XORV& e) {
      return FAILED(e.Code()) ? e.Code() : E_FAIL;
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    view_ = window;
    SetClientWindow(window);
    AfterCreate();
    window->AttachProxy(static_cast<ZELProxyEventHandlerBase*>(this));
    return S_OK;
  }

  V* ViewWindow() const noexcept { return view_; }

 private:
  ~ZELOwlDocView() override = default;
  void ClientWindowGone() noexcept override { view_ = nullptr; }

  V* view_ = nullptr;
};

// The class object of one view kind; View is ZELOwlDocView<V>.
template <class View>
class ZELOwlDocViewClass final : public OwlDocViewClassBase {
 public:
  using Window = typename View::Window;

  ZELOwlDocViewClass(const WCHAR* name, const GUID* category, LONG value, const WCHAR* displayText,
                     owl::TModule* module)
      : OwlDocViewClassBase(name, category, value, displayText, module) {}

  // 3: the view id, the registry id of the view GUID << 16 | 1 (kept once known); E_FAIL (0)
  //    while the registry gives none.
  HRESULT STDMETHODCALLTYPE GetId(LONG* id) noexcept override {
    if (!id) return E_POINTER;
    *id = static_cast<LONG>(ViewId());
    return *id ? S_OK : E_FAIL;
  }

  // 11: a new view object on `site` with one reference for the caller.
  HRESULT STDMETHODCALLTYPE CreateView(IZELViewSite* site, IDocView2** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    View* view = nullptr;
    try {
      view = new View(static_cast<IDocViewClass*>(this), site, Module());
    } catch (const std::bad_alloc&) {
      return E_OUTOFMEMORY;
    } catch (...) {
      return E_FAIL;
    }
    IDocView2* face = static_cast<IDocView2*>(view);
    face->AddRef();
    *out = face;
    return S_OK;
  }

  // 12: the host document interface and the module document's interface.
  HRESULT STDMETHODCALLTYPE GetDocumentInterfaces(IEnumInterface** ids) noexcept override {
    static constexpr const IID* kIds[] = {&iid_of<IZELHostDocument>::value, &IID_PressoraDocInterface};
    return ORVCOM::CreateInterfaceIdEnum(kIds, 2, ids);
  }

  // 16: the command set of the view GUID with `handler` and this class.
  HRESULT STDMETHODCALLTYPE RegisterCommandSet(IUnknown* handler) noexcept override {
    return RegisterViewCommandSet(Window::kViewClassGuid, static_cast<LONG>(ViewId()), handler);
  }

 private:
  ~ZELOwlDocViewClass() override = default;
  static DWORD ViewId() { return MsgIdClass<Window::kViewClassGuid, kViewClassSubId>::Id(); }
};
