/*
 * Implements the window base that answers the framework's command queries and draws a resize grip.
 * The event table routes enable queries to the Update methods, which ask virtual methods for text
 * and state, so a concrete view changes the outcome by overriding those. Content is looked up
 * afresh through the site on each use, whereas the title and the document object are read once in
 * the constructor. The site, view class and view object are borrowed pointers and must stay valid
 * while the window uses them.
 */
#include "framework/view/view_base.h"

#include <algorithm>
#include <cwchar>

#include <owl/gdiobjec.h>
#include <owl/uimetric.h>

#include "framework/services/host_services.h"

namespace {

using E = ZELEvents<ViewBase>;

// The view class's name BSTR as a string: its characters, a trailing NUL not counted twice.
ORV::String TitleFromBstr(BSTR name) {
  if (!name) return ORV::String();
  // SysStringLen reads the stored length, so a terminator counted in it would become part of the
  // title: a length of 6 for "Table" plus NUL gives 5. Only one trailing NUL is dropped.
  UINT n = SysStringLen(name);
  if (n > 0 && name[n - 1] == L'\0') --n;
  return ORV::String::StringN(name, n);
}

constexpr WCHAR kPrintPrefix[] = L"&Print";
constexpr size_t kPrintPrefixLength = 6;
constexpr WCHAR kSpanishPrint[] = L"&Imprimir";
constexpr WORD kLangSpanish = 10;

}  // namespace

ZEL_EVENT_TABLE(ViewBase){
    ZELEventTableHeader(),
    E::Enabler<&ViewBase::UpdateCopyCommand>(&ZELConstId<ZEL_CMD_COPY>),
    E::Enabler<&ViewBase::UpdatePrintCommand>(&ZELConstId<ZEL_CMD_PRINT>),
    E::Enabler<&ViewBase::UpdateViewCommand>(&ZELConstId<ZEL_CMD_VIEW_COMMAND>),
    E::Message<&ViewBase::OnSiteObjectChanged>(&ZELConstId<ZEL_MSG_SITE_OBJECT_CHANGED>),
    ZELEventTableEnd(),
};

DEFINE_RESPONSE_TABLE1(ViewBase, owl::TWindow)
  EV_WM_NCHITTEST,
END_RESPONSE_TABLE;

ViewBase::ViewBase(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
                   LPCWSTR title, owl::TModule* module)
    : owl::TWindow(parent, title, module), module_(module), site_(site), viewClass_(viewClass), docView_(docView) {
  if (viewClass_) {
    BSTR name = nullptr;
    viewClass_->GetName(&name);
    title_ = TitleFromBstr(name);
    SysFreeString(name);
  }
  if (site_) {
    IUnknown* object = nullptr;
    if (SUCCEEDED(site_->GetDocumentObject(&object)) && object) {
      documentObject_ = object;
      object->Release();
    }
  }
}

ViewBase::~ViewBase() { Destroy(); }

bool ViewBase::HasContent() {
  IZELViewContent* content = GetSiteObject();
  if (!content) return false;
  VARIANT_BOOL has = 0;
  if (FAILED(content->HasContent(&has))) return false;
  return has != 0;
}

bool ViewBase::IsCopyCommandEnabled() { return true; }

bool ViewBase::IsViewCommandEnabled(ZELCommandEnabler&) { return false; }

void ViewBase::Refresh() {}

ORV::String ViewBase::GetViewTitle() { return title_; }

IZELViewContent* ViewBase::GetSiteObject() {
  if (!site_) return nullptr;
  IZELViewContainer* container = nullptr;
  if (FAILED(site_->GetContainer(&container)) || !container) return nullptr;
  IZELViewContent* content = nullptr;
  if (FAILED(container->GetContent(&content))) content = nullptr;
  container->Release();
  // The site keeps its content object alive for the life of the view.
  if (content) content->Release();
  return content;
}

ULONGLONG ViewBase::GetViewState() {
  if (!viewClass_) return 0;
  LONG id = 0;
  viewClass_->GetId(&id);
  LONG a = 0, b = 0;
  if (docView_) {
    docView_->GetValueB(&b);
    docView_->GetValueA(&a);
  }
  // The casts to DWORD stop a negative value from spreading into the neighbouring fields. With B =
  // 2, A = -1 and id 0x50001, high is 0x0002FFFF and the key is 0x0002FFFF00050001.
  const DWORD high = (static_cast<DWORD>(b) << 16) | (static_cast<DWORD>(a) & 0xFFFFu);
  return (static_cast<ULONGLONG>(high) << 32) | static_cast<DWORD>(id);
}

owl::TRect ViewBase::GetSizeGripRect() const {
  // With a larger metric of 17 and a 400 by 300 window, the grip is the square from (383, 283) to
  // (400, 300).
  const int s = std::max<int>(owl::TUIMetric::CyVScroll, owl::TUIMetric::CxHScroll);
  return owl::TRect(Attr.W - s, Attr.H - s, Attr.W, Attr.H);
}

bool ViewBase::IsGrandparentMaximized() const {
  HWND self = GetHandle();
  if (!self) return false;
  HWND parent = ::GetParent(self);
  HWND grandparent = parent ? ::GetParent(parent) : nullptr;
  return grandparent && ::IsZoomed(grandparent);
}

void ViewBase::Paint(owl::TDC& dc, bool erase, owl::TRect& rect) {
  if (drawSizeGrip_) {
    const owl::TRect grip = GetSizeGripRect();
    if (IsGrandparentMaximized())
      dc.FillRect(grip, owl::TBrush(owl::TColor::SysBtnFace));
    else
      dc.DrawFrameControl(grip, DFC_SCROLL, DFCS_SCROLLSIZEGRIP);
  }
  owl::TWindow::Paint(dc, erase, rect);
}

owl::uint ViewBase::EvNCHitTest(const owl::TPoint& screenPoint) {
  if (!IsGrandparentMaximized() && sizeGripHitTest_) {
    owl::TPoint client = screenPoint;
    // WM_NCHITTEST carries screen coordinates while the grip rectangle is in client ones, so the
    // point is converted before the test.
    ScreenToClient(client);
    if (GetSizeGripRect().Contains(client)) return static_cast<owl::uint>(HTBOTTOMRIGHT);
  }
  return static_cast<owl::uint>(DefaultProcessing());
}

void ViewBase::UpdateCopyCommand(ZELCommandEnabler& enabler) {
  ORV::String text;
  GetCopyCommandText(text);
  enabler.SetText(text);
  enabler.Enable(IsCopyCommandEnabled());
}

void ViewBase::UpdatePrintCommand(ZELCommandEnabler& enabler) {
  ORV::String text;
  GetPrintCommandText(text);
  enabler.SetText(LocalizePrintCommandText(text));
  enabler.Enable(HasContent());
}

void ViewBase::UpdateViewCommand(ZELCommandEnabler& enabler) { enabler.Enable(IsViewCommandEnabled(enabler)); }

HRESULT ViewBase::OnSiteObjectChanged() {
  if (IZELViewContent* content = GetSiteObject()) content->ContentChanged();
  // Not taken: the message goes on to the other handlers.
  return S_FALSE;
}

ORV::String LocalizePrintCommandText(const ORV::String& text) {
  IZELHostApplication* app = nullptr;
  // A failed lookup of the host must not cost the command its text, so an exception counts as no
  // host and the text comes back unchanged.
  try {
    app = GetHostApplication();
  } catch (...) {
    app = nullptr;
  }
  if (!app) return text;
  LANGID language = 0;
  // The low byte leaves out the regional part: 0x040A and 0x0C0A both give 10.
  if (FAILED(app->GetUILanguage(&language)) || (language & 0xFF) != kLangSpanish) return text;
  // The length test comes first so that the comparison never reads past a short text.
  if (text.Length() < kPrintPrefixLength || std::wmemcmp(text.c_str(), kPrintPrefix, kPrintPrefixLength) != 0)
    return text;
  ORV::String localized(kSpanishPrint);
  // "&Print Table" keeps what follows the prefix, " Table", and becomes "&Imprimir Table".
  localized.AppendText(text.c_str() + kPrintPrefixLength);
  return localized;
}
