#pragma once
// In-process support of the view tests: a started host with the module attached (its module
// object made by DllMain), a view window type of the tests' own, a scriptable host view site,
// and how much of the size grip a picture shows (the picture of an empty view window is
// testsupport::EmptyViewPicture, support/view_picture.h).
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include <pl/automation.h>
#include <pl/capture.h>

#include "framework/entry/module_object.h"
#include "framework/view/doc_view.h"
#include "framework/view/view_base.h"
#include "support/module_host.h"
#include "support/view_picture.h"

namespace viewstest {

// A started host and the attached module, nothing registered (tests/support/module_host.h).
// Windows and GDI objects alive at the start are counted, so that a test can check that it left
// none behind.
class WithModule : public testsupport::ModuleHost {
 protected:
  void Prepare() override {
    ASSERT_NO_FATAL_FAILURE(Attach());
    ASSERT_NE(ModuleObject(), nullptr);
    windows_ = pl::automation::LiveWindowCount();
    gdi_ = pl::GetLiveGdiObjectCount();
  }
  // No window and no GDI object is left of what the test made.
  void ExpectNothingLeft() {
    EXPECT_EQ(pl::automation::LiveWindowCount(), windows_);
    EXPECT_EQ(pl::GetLiveGdiObjectCount(), gdi_);
  }

  int windows_ = 0;
  size_t gdi_ = 0;
};

// A view window of the tests: texts with an ampersand (so that the print text's Spanish form
// shows), and switches for what ViewBase asks of a view.
class TestView final : public ViewBase {
 public:
  static constexpr GUID kViewClassGuid = pl::guid("{6C0B6D3E-25A4-4C1E-9E55-0F4C1B1D7A01}");
  static const ORV::String& Description() {
    static const ORV::String* const text = new ORV::String(L"Test View");
    return *text;
  }
  TestView(owl::TWindow* parent, IDocViewClass* viewClass, IDocView2* docView, IZELViewSite* site,
           owl::TModule* module, int)
      : ViewBase(parent, viewClass, docView, site, L"Test View", module) {
    Live()++;
  }
  ~TestView() override { Live()--; }
  void GetCopyCommandText(ORV::String& text) override { text = L"&Copy Test View"; }
  void GetPrintCommandText(ORV::String& text) override { text = printText.c_str(); }
  bool CanClose() override { return canClose; }
  bool IsViewCommandEnabled(ZELCommandEnabler&) override { return viewCommandEnabled; }

  static int& Live() {
    static int live = 0;
    return live;
  }
  std::wstring printText = L"&Print Test View...";
  bool canClose = true;
  bool viewCommandEnabled = false;
};

using TestViewObject = ZELOwlDocView<TestView>;
using TestViewClass = ZELOwlDocViewClass<TestViewObject>;

// A host view site that is also its container, its content and a frame, with counters and
// answers a test sets. It lives on the stack of the test (its count does not free it).
class FakeSite final : public IZELViewSite, public IZELViewContainer, public IZELViewContent, public IZELViewFrame {
 public:
  explicit FakeSite(HWND parent = nullptr, IUnknown* document = nullptr) : parent_(parent), document_(document) {}

  HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) noexcept override {
    if (!out) return E_POINTER;
    *out = nullptr;
    if (iid == IID_IUnknown || iid == iid_of<IZELViewSite>::value)
      *out = static_cast<IZELViewSite*>(this);
    else if (iid == iid_of<IZELViewContainer>::value)
      *out = static_cast<IZELViewContainer*>(this);
    else if (iid == iid_of<IZELViewContent>::value)
      *out = static_cast<IZELViewContent*>(this);
    else if (iid == iid_of<IZELViewFrame>::value)
      *out = static_cast<IZELViewFrame*>(this);
    else
      return E_NOINTERFACE;
    AddRef();
    return S_OK;
  }
  ULONG STDMETHODCALLTYPE AddRef() noexcept override { return static_cast<ULONG>(++refs); }
  ULONG STDMETHODCALLTYPE Release() noexcept override { return static_cast<ULONG>(--refs); }

  HRESULT STDMETHODCALLTYPE Reserved_03() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_04() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_05() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_06() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_07() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_08() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_09() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_10() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_11() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_12() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_13() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_14() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_15() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_16() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_17() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_18() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_19() noexcept override { return E_NOTIMPL; }
  HRESULT STDMETHODCALLTYPE Reserved_20() noexcept override { return E_NOTIMPL; }

  // IZELViewSite
  HRESULT STDMETHODCALLTYPE GetContainer(IZELViewContainer** container) noexcept override {
    AddRef();
    *container = this;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE GetDocumentObject(IUnknown** document) noexcept override {
    *document = document_;
    if (document_) document_->AddRef();
    return document_ ? S_OK : E_FAIL;
  }
  HRESULT STDMETHODCALLTYPE QueryClose(IDocView2*, VARIANT_BOOL* canClose) noexcept override {
    ++queryCloseCalls;
    *canClose = allowClose ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ViewClosed(IDocView2*) noexcept override {
    ++closedCalls;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ViewAttached(IDocView2*) noexcept override {
    ++attachedCalls;
    return S_OK;
  }
  // IZELViewContainer
  HRESULT STDMETHODCALLTYPE GetContent(IZELViewContent** content) noexcept override {
    AddRef();
    *content = this;
    return S_OK;
  }
  // IZELViewContent
  HRESULT STDMETHODCALLTYPE HasContent(VARIANT_BOOL* has) noexcept override {
    *has = hasContent ? VARIANT_TRUE : VARIANT_FALSE;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE ContentChanged() noexcept override {
    ++contentChangedCalls;
    return S_OK;
  }
  // IZELViewFrame
  HRESULT STDMETHODCALLTYPE GetParentWindow(HWND* parent) noexcept override {
    *parent = parent_;
    return S_OK;
  }
  HRESULT STDMETHODCALLTYPE Close(LPARAM a, LPARAM b) noexcept override {
    ++frameCloseCalls;
    lastCloseArgs = {a, b};
    return frameCloseAnswer;
  }

  IZELViewSite* site() { return this; }
  IZELViewFrame* frame() { return this; }

  LONG refs = 0;
  bool hasContent = true;
  bool allowClose = true;
  HRESULT frameCloseAnswer = S_OK;
  int queryCloseCalls = 0, closedCalls = 0, attachedCalls = 0, contentChangedCalls = 0, frameCloseCalls = 0;
  std::pair<LPARAM, LPARAM> lastCloseArgs{};

 private:
  HWND parent_;
  IUnknown* document_;
};

// A plain window to create views in: a top-level window without a framework object.
inline HWND MakeHostWindow(int width = 400, int height = 300) {
  static const bool registered = [] {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"ViewsTestHostWindow";
    return RegisterClassW(&wc) != 0;
  }();
  EXPECT_TRUE(registered);
  HWND hwnd = CreateWindowExW(0, L"ViewsTestHostWindow", L"host", WS_POPUP | WS_VISIBLE, 0, 0, width, height, nullptr,
                              nullptr, nullptr, nullptr);
  EXPECT_NE(hwnd, nullptr);
  return hwnd;
}

// How many pixels of the bottom right s x s corner differ from the window colour.
inline int GripInk(const pl::Surface& s) {
  const COLORREF window = GetSysColor(COLOR_WINDOW);
  const int size = std::max(GetSystemMetrics(SM_CYVSCROLL), GetSystemMetrics(SM_CXHSCROLL));
  int ink = 0;
  for (int y = std::max(0, s.height - size); y < s.height; ++y)
    for (int x = std::max(0, s.width - size); x < s.width; ++x) {
      const uint8_t* p = s.pixels.data() + (static_cast<size_t>(y) * s.width + x) * 3;
      if (RGB(p[0], p[1], p[2]) != window) ++ink;
    }
  return ink;
}

}  // namespace viewstest
