/*
 * Connects the module's document views to the host. A view class registers itself with the host's
 * view class service, sets up its commands and counts its open views; a view object holds its
 * class and its site, and tells both when it is attached. Views with a window create it under the
 * host frame's window, wrapping that in an OWL alias when OWL does not know it. Closing runs in a
 * fixed order: the window and then the site are asked for consent, and in Close the frame answers
 * first, the window is deleted and the site is told last.
 */
#include "framework/view/doc_view.h"

// ---------------------------------------------------------------------------------------------
// OwlDocViewClassBase

OwlDocViewClassBase::OwlDocViewClassBase(const WCHAR* name, const GUID* category, LONG value,
                                         const WCHAR* displayText, owl::TModule* module)
    : name_(name), category_(category), value_(value), module_(module) {
  display_ = displayText && *displayText ? ORV::String(displayText) : name_;
  IZELClassRegistry* registry = nullptr;
  try {
    registry = GetClassRegistry();
  } catch (...) {
    registry = nullptr;
  }
  // Without the registry or its service the class is still constructed, just with no host object
  // behind it.
  if (!registry) return;
  IGenericClassObject* service = nullptr;
  if (FAILED(registry->GetService(ZEL_SERVICE_VIEW_CLASSES, iid_of<IGenericClassObject>::value,
                                  reinterpret_cast<void**>(&service))) ||
      !service)
    return;
  // The extra reference keeps the class alive while the host object takes its own; a
  // constructor cannot destroy its object, so it is dropped without the delete of Release.
  InternalAddRef();
  service->CreateObject(static_cast<IDocViewClass*>(this), IID_IUnknown, hostViewClass_.OutVoid());
  InternalRelease();
  service->Release();
}

OwlDocViewClassBase::~OwlDocViewClassBase() = default;

HRESULT OwlDocViewClassBase::GetCategory(const GUID** category) noexcept {
  if (!category) return E_POINTER;
  *category = category_;
  return S_OK;
}

HRESULT OwlDocViewClassBase::GetNameBstr(BSTR* name) noexcept {
  // This is the display text, unlike GetName, which gives the internal name.
  return ORV::HandOutBstr(display_.IsEmpty() ? name_.c_str() : display_.c_str(), name);
}

HRESULT OwlDocViewClassBase::IsCategory(const GUID* category) noexcept {
  // Equal pointers match without a look at the GUIDs, so two nulls also count as the same
  // category. One null against a real GUID gives S_FALSE.
  if (category == category_) return S_OK;
  return category && category_ && *category == *category_ ? S_OK : S_FALSE;
}

HRESULT OwlDocViewClassBase::GetName(BSTR* name) noexcept { return ORV::HandOutBstr(name_.c_str(), name); }

HRESULT OwlDocViewClassBase::GetModule(HINSTANCE* module) noexcept {
  if (!module) return E_POINTER;
  *module = module_ ? module_->GetHandle() : nullptr;
  return S_OK;
}

HRESULT OwlDocViewClassBase::GetKind(LONG* kind) noexcept {
  if (!kind) return E_POINTER;
  *kind = value_;
  return S_OK;
}

HRESULT OwlDocViewClassBase::Setup() noexcept {
  IZELViewClassSite* site = nullptr;
  // The object asks itself through QueryInterface, so a derived class takes part simply by
  // offering the interface. Each reference gained this way is released again.
  if (SUCCEEDED(QueryInterface(iid_of<IZELViewClassSite>::value, reinterpret_cast<void**>(&site))) && site) {
    site->Setup();
    site->Release();
  }
  IZELCommandHandler* handler = nullptr;
  if (SUCCEEDED(QueryInterface(iid_of<IZELCommandHandler>::value, reinterpret_cast<void**>(&handler))) && handler) {
    RegisterCommandSet(handler);
    handler->Release();
  }
  return S_OK;
}

HRESULT OwlDocViewClassBase::AddOpenView() noexcept {
  // The new count travels in the HRESULT and is no status code: the first open view returns 1.
  // RemoveOpenView works the same way and returns 0 for the last one.
  return static_cast<HRESULT>(openViews_.fetch_add(1, std::memory_order_acq_rel) + 1);
}

HRESULT OwlDocViewClassBase::RemoveOpenView() noexcept {
  return static_cast<HRESULT>(openViews_.fetch_sub(1, std::memory_order_acq_rel) - 1);
}

HRESULT OwlDocViewClassBase::GetOpenViewCount(LONG* count) noexcept {
  if (!count) return E_POINTER;
  *count = openViews_.load(std::memory_order_acquire);
  return S_OK;
}

HRESULT OwlDocViewClassBase::RegisterViewCommandSet(const GUID& viewGuid, LONG viewId, IUnknown* handler) noexcept {
  try {
    // The class GUID as the id registry names it for the view id.
    GUID guid = viewGuid;
    if (IZELIdRegistry* ids = GetIdRegistry()) {
      GUID named{};
      // The high half of the view id is the registry id: 0x00120034 asks for 0x0012. When the id
      // is 0 or the registry does not answer, the GUID passed in is used.
      if (viewId && SUCCEEDED(ids->IdToGuid(static_cast<WORD>(static_cast<DWORD>(viewId) >> 16), &named))) guid = named;
    }
    // The leading :: selects the free function rather than the member of that name which Setup
    // calls. The handler is passed first, so it is preferred over this class for handling
    // commands.
    commands_ = ::RegisterCommandSet(guid, handler, static_cast<IDocViewClass*>(this));
  } catch (const XORV& e) {
    // An exception that carries a success code is still reported as a failure.
    return FAILED(e.Code()) ? e.Code() : E_FAIL;
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// OwlExtClientWindowBase

HRESULT OwlExtClientWindowBase::Create(IZELViewFrame* frame, HWND* window) noexcept {
  if (window) *window = nullptr;
  // A second window is refused before anything changes: the view keeps its first frame.
  if (client_) return E_FAIL;
  frame_ = frame;
  HWND parentHandle = nullptr;
  if (frame_) frame_->GetParentWindow(&parentHandle);
  // Null when the frame's window was not made by OWL; an alias object then stands in for it, so
  // that the client can have an OWL parent.
  owl::TWindow* parent = parentHandle ? owl::GetWindowPtr(parentHandle) : nullptr;
  try {
    if (parentHandle && !parent) {
      aliasParent_ = new owl::TWindow(parentHandle, module_);
      parent = aliasParent_;
    }
    // CreateViewWindow has to set client_ as well as succeed; without a client its success counts
    // as failure.
    if (FAILED(CreateViewWindow(parent, module_)) || !client_) {
      DeleteClientWindow();
      return E_FAIL;
    }
    // The OWL object exists before its window does, so the handle is read after this call.
    client_->Create();
  } catch (...) {
    DeleteClientWindow();
    return E_FAIL;
  }
  if (window) *window = client_->GetHandle();
  return S_OK;
}

HRESULT OwlExtClientWindowBase::Destroy() noexcept {
  if (client_) {
    owl::TWindow* parent = client_->GetParentO();
    // An alias parent belongs to this view, so client and alias are deleted together here. In the
    // other case the pointer is merely dropped.
    if (parent && parent->IsFlagSet(owl::wfAlias)) {
      DeleteClientWindow();
    } else {
      // Its parent owns it.
      client_ = nullptr;
      ClientWindowGone();
    }
  }
  frame_ = nullptr;
  return S_OK;
}

HRESULT OwlExtClientWindowBase::GetFrame(IZELViewFrame** frame) noexcept {
  if (!frame) return E_POINTER;
  *frame = frame_;
  if (!frame_) return E_FAIL;
  frame_->AddRef();
  return S_OK;
}

HRESULT OwlExtClientWindowBase::DestroyObject() noexcept { return Destroy(); }

void OwlExtClientWindowBase::DeleteClientWindow() noexcept {
  // The members are cleared before anything is deleted, so a call that comes back in during the
  // deletion finds no window and deletes nothing twice.
  owl::TWindow* window = client_;
  owl::TWindow* alias = aliasParent_;
  client_ = nullptr;
  aliasParent_ = nullptr;
  ClientWindowGone();
  // The window first: it leaves its parent's child list, then the alias lets go of its window.
  delete window;
  delete alias;
}

// ---------------------------------------------------------------------------------------------
// DocViewBase

DocViewBase::DocViewBase(IDocViewClass* viewClass, IZELViewSite* site) noexcept {
  if (viewClass) viewClass->AddRef();
  viewClass_.Reset(viewClass);
  if (site) site->AddRef();
  site_.Reset(site);
  // The open view count follows the lifetime of the view object: raised here and lowered in the
  // destructor, not by Attached or Close.
  if (viewClass_) viewClass_->AddOpenView();
}

DocViewBase::~DocViewBase() {
  // Must come before viewClass_ is reset, as it needs the pointer.
  if (viewClass_) viewClass_->RemoveOpenView();
  site_.Reset();
  viewClass_.Reset();
}

HRESULT DocViewBase::GetTitle(BSTR*) noexcept { return S_FALSE; }

HRESULT DocViewBase::CanClose(VARIANT_BOOL* canClose) noexcept {
  // Starts as true, so a view without a site may close.
  VARIANT_BOOL allowed = VARIANT_TRUE;
  if (site_) site_->QueryClose(static_cast<IDocView2*>(this), &allowed);
  const bool can = allowed != 0;
  if (canClose) *canClose = can ? VARIANT_TRUE : VARIANT_FALSE;
  return can ? S_OK : S_FALSE;
}

HRESULT DocViewBase::Close(LPARAM, LPARAM) noexcept {
  ReleaseSiteAfterClose();
  return S_OK;
}

void DocViewBase::ReleaseSiteAfterClose() noexcept {
  // Detaching first empties site_, so a second close does not tell the site again. The local
  // pointer keeps the site alive during the call and releases it afterwards.
  ORV::COMPtr<IZELViewSite> site(site_.Detach());
  if (site) site->ViewClosed(static_cast<IDocView2*>(this));
}

HRESULT DocViewBase::SetValueA(LONG value) noexcept {
  a_ = value;
  return S_OK;
}

HRESULT DocViewBase::GetValueA(LONG* value) noexcept {
  if (!value) return E_POINTER;
  *value = a_;
  return S_OK;
}

HRESULT DocViewBase::GetViewKey(ULONGLONG* key) noexcept {
  if (!key) return E_POINTER;
  LONG id = 0;
  if (viewClass_) viewClass_->GetId(&id);
  // With b_ 2, a_ 3 and class id 0x00120034 the key is 0x0002000300120034. The low 16 bits of each
  // value are kept, and a view without a class has 0 in the lower half.
  const DWORD high = (static_cast<DWORD>(b_) << 16) | (static_cast<DWORD>(a_) & 0xFFFFu);
  *key = (static_cast<ULONGLONG>(high) << 32) | static_cast<DWORD>(id);
  return S_OK;
}

HRESULT DocViewBase::Attached() noexcept {
  // The class hears of the new view before the site does, provided it offers IZELViewClassSite.
  if (viewClass_) {
    IZELViewClassSite* classSite = nullptr;
    if (SUCCEEDED(viewClass_->QueryInterface(iid_of<IZELViewClassSite>::value, reinterpret_cast<void**>(&classSite))) &&
        classSite) {
      classSite->ViewAttached(static_cast<IDocView2*>(this));
      classSite->Release();
    }
  }
  if (site_) site_->ViewAttached(static_cast<IDocView2*>(this));
  return S_OK;
}

HRESULT DocViewBase::GetViewClass(IDocViewClass** viewClass) noexcept {
  if (!viewClass) return E_POINTER;
  *viewClass = viewClass_.Get();
  if (!*viewClass) return E_FAIL;
  (*viewClass)->AddRef();
  return S_OK;
}

HRESULT DocViewBase::GetSite(IZELViewSite** site) noexcept {
  if (!site) return E_POINTER;
  *site = site_.Get();
  if (!*site) return E_FAIL;
  (*site)->AddRef();
  return S_OK;
}

HRESULT DocViewBase::GetExtra(IUnknown** object) noexcept {
  if (object) *object = nullptr;
  return S_FALSE;
}

HRESULT DocViewBase::GetValueB(LONG* value) noexcept {
  if (!value) return E_POINTER;
  *value = b_;
  return S_OK;
}

HRESULT DocViewBase::SetValueB(LONG value) noexcept {
  b_ = value;
  return S_OK;
}

// ---------------------------------------------------------------------------------------------
// DocWindowViewBase

HRESULT DocWindowViewBase::CanClose(VARIANT_BOOL* canClose) noexcept {
  bool can = true;
  try {
    // The window is asked first; its refusal, or an exception while asking, settles the matter
    // without troubling the site.
    if (client_) can = client_->CanClose();
  } catch (...) {
    can = false;
  }
  if (!can) {
    if (canClose) *canClose = VARIANT_FALSE;
    return S_FALSE;
  }
  return DocViewBase::CanClose(canClose);
}

HRESULT DocWindowViewBase::Close(LPARAM a, LPARAM b) noexcept {
  // Makes a repeated Close harmless, including one that arrives while the window is being deleted,
  // because closed_ is set before that.
  if (closed_) return S_OK;
  if (frame_) {
    const HRESULT answer = frame_->Close(a, b);
    // Any nonzero answer stops the close, S_FALSE included. Nothing has been taken down here yet,
    // so Close can be called again later.
    if (answer != 0) return answer;
  }
  // Held while the window goes: the window's references on this object go with it.
  IDocView2* self = static_cast<IDocView2*>(this);
  self->AddRef();
  frame_ = nullptr;
  closed_ = 1;
  DeleteClientWindow();
  // Told after the window is gone, since the site may drop its hold on the view in response.
  ReleaseSiteAfterClose();
  // This may be the last reference, so no member may be touched after it.
  self->Release();
  return S_OK;
}
