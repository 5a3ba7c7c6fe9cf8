// The printout the views hand to the host's print service, driven through its two faces as the
// host drives it; the copy picture's frame and drawing rectangle; the two small helpers.
#include <gtest/gtest.h>

#include <owl/window.h>
#include <pl/capture.h>
#include <pl/gdiprint.h>
#include <pl/oleauto.h>

#include "foundation/bitset/bitset.h"
#include "views/base/bp_printout.h"
#include "views/base/bp_view_base.h"

namespace {

using Pressora::ZELPrintout;

// A printout that counts its pages and records what it was asked to draw on.
class CountingPrintout final : public ZELPrintout {
 public:
  CountingPrintout(const ORV::String& title, const ORV::Bitset& pages, LONG count)
      : ZELPrintout(nullptr, title, nullptr, pages), count_(count) {}
  // Leaves its pen selected on purpose, so that the caller has something to undo. No one here
  // deletes the pen: the test that prints does so, and must before printing a second page, since
  // each call overwrites the handle.
  void DoPrintPage(LONG page, owl::TDC& dc, const RECT*) override {
    lastPage = page;
    lastDC = dc.GetHDC();
    // A pen selected while drawing; the printout puts the DC's own back afterwards.
    pen = ::CreatePen(PS_SOLID, 1, 0x0000FF);
    ::SelectObject(dc.GetHDC(), pen);
  }
  // With a count of 1, page 0 is the sole page and page 1 is already past the end, as page numbers
  // start at zero.
  LONG DoCountPages() override { return count_; }
  // Starts at -1, which is no page number, so a page 0 that was drawn can be told from none drawn.
  LONG lastPage = -1;
  HDC lastDC = nullptr;
  HPEN pen = nullptr;

 private:
  LONG count_;
};

// Takes the first reference, because a new printout starts at a count of zero. Each test balances
// it with one Release, which destroys the object.
template <class P>
P* Make(P* p) {
  p->AddRef();
  return p;
}

TEST(Printout, FacesModeAndReferenceCount) {
  auto* p = Make(new CountingPrintout(ORV::String(L"Doc: View"), ORV::Bitset(), 1));
  for (const IID& iid : {IID_IUnknown, iid_of<IZELPrintout>::value, iid_of<IZELPrintoutEx>::value,
                         iid_of<IZELPrintoutType>::value}) {
    IUnknown* face = nullptr;
    // A failed assertion leaves the test at once, so the Release below never runs on a null face.
    ASSERT_EQ(p->QueryInterface(iid, reinterpret_cast<void**>(&face)), S_OK);
    face->Release();
  }
  // Starts non-null so that the check below proves the refused query wrote null, rather than left
  // the variable alone.
  IUnknown* none = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(p->QueryInterface(iid_of<IORVBitset>::value, reinterpret_cast<void**>(&none)), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
  LONG mode = 0;
  EXPECT_EQ(p->GetMode(&mode), S_OK);
  EXPECT_EQ(mode, 3);
  IUnknown* document = reinterpret_cast<IUnknown*>(1);
  EXPECT_EQ(p->GetDocument(&document), S_OK);
  EXPECT_EQ(document, nullptr) << "a printout without a host document hands out none";
  EXPECT_EQ(p->Reserved_13(), E_NOTIMPL);
  // Each face gave back the reference its query took, so only the one from Make is left and the
  // count falls to zero. A face that counted wrongly would show here.
  EXPECT_EQ(p->Release(), 0u);
}

// The argument of GetTitle goes both ways: the BSTR passed in is freed and replaced, so it must be
// null or a real BSTR, and the caller owns what comes back.
TEST(Printout, TitleIsANewBstrOrNoneAndThePassedOneIsFreed) {
  struct Case {
    const wchar_t* title;
    const wchar_t* expected;  // null: no BSTR
  } cases[] = {{L"prime_lv: Pressora Analysis View", L"prime_lv: Pressora Analysis View"}, {L"", nullptr}};
  for (const Case& c : cases) {
    auto* p = Make(new CountingPrintout(ORV::String(c.title), ORV::Bitset(), 1));
    BSTR title = SysAllocString(L"old title");  // freed by GetTitle (ASan would report a leak)
    EXPECT_EQ(p->GetTitle(&title), S_OK);
    if (c.expected) {
      ASSERT_NE(title, nullptr);
      EXPECT_STREQ(title, c.expected);
    } else {
      EXPECT_EQ(title, nullptr);
    }
    // SysFreeString accepts null, so both cases can end the same way.
    SysFreeString(title);
    p->Release();
  }
}

// The end of the document and the page set are judged apart: with a count of 1, page 2 is past the
// end, yet IsPageSkipped answers 0 for it while the set is empty or holds 2.
TEST(Printout, PagesEndAtTheCountAndPageSetsSkipTheOthers) {
  ORV::Bitset two;
  two.Set(2, true);
  auto* p = Make(new CountingPrintout(ORV::String(L"t"), ORV::Bitset(), 1));
  LONG count = 0;
  EXPECT_EQ(p->CountPages(&count, 0, 0), S_OK);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(p->IsPastEnd(0), 0);
  EXPECT_EQ(p->IsPastEnd(1), 1);
  // An empty set prints every page; the set {2} skips all but page 2.
  for (LONG page : {0, 1, 2, 40}) EXPECT_EQ(p->IsPageSkipped(page), 0) << page;
  EXPECT_EQ(p->SetPageSet(two.Rep()), S_OK);
  EXPECT_EQ(p->IsPageSkipped(0), 1);
  EXPECT_EQ(p->IsPageSkipped(2), 0);
  EXPECT_EQ(p->IsPageSkipped(3), 1);
  EXPECT_EQ(p->IsPageSkipped(500), 1) << "beyond the stored words: the fill (clear)";
  two.Set(2, false);
  EXPECT_EQ(p->IsPageSkipped(2), 0) << "the printout keeps a copy of the set it was given";
  p->Release();
}

// Bits outside the mask stay and bits inside it come from the value. From 0x3, value 0x4 with mask
// 0x6 keeps bit 0, clears bit 1 and sets bit 2, giving 0x5.
TEST(Printout, FlagsKeepWhatTheMaskLeaves) {
  struct Case {
    DWORD value, mask, expected;
  } cases[] = {{0, 0x1, 0x2}, {0x4, 0x6, 0x5}, {0x3, 0x0, 0x3}, {0, 0xFFFFFFFF, 0}};
  for (const Case& c : cases) {
    auto* p = Make(new CountingPrintout(ORV::String(L"t"), ORV::Bitset(), 1));
    // The full mask fixes the starting flags at 0x3, whatever the printout was constructed with.
    p->SetFlags(0x3, 0xFFFFFFFF);
    EXPECT_EQ(p->SetFlags(c.value, c.mask), S_OK);
    DWORD flags = 0;
    EXPECT_EQ(p->GetFlags(&flags), S_OK);
    EXPECT_EQ(flags, c.expected) << c.value << " " << c.mask;
    p->Release();
  }
}

TEST(Printout, SetDeviceReplacesBothDeviceContextsAndPagesDrawOnTheLatest) {
  // Counted before anything is created. The inner block then ends the life of the printer DC and
  // the other GDI objects, so that the closing comparison sees only what the printout failed to
  // delete.
  const size_t gdiBefore = pl::GetLiveGdiObjectCount();
  auto* p = Make(new CountingPrintout(ORV::String(L"t"), ORV::Bitset(), 2));
  {
    HDC screen = ::GetDC(nullptr);
    HDC target = ::CreateCompatibleDC(screen);
    HBITMAP bitmap = ::CreateCompatibleBitmap(screen, 200, 200);
    ::SelectObject(target, bitmap);
    owl::TPrintDC printer(L"winspool", L"PDF Printer", nullptr, nullptr);
    const RECT page{0, 0, 5100, 6600};
    // First a printer page through a preview DC, then the target alone.
    EXPECT_EQ(p->SetDevice(&page, target, printer.GetHDC()), S_OK);
    ASSERT_NE(p->PrintDC(), nullptr);
    EXPECT_EQ(p->PrintDC()->GetHDC(), printer.GetHDC());
    ASSERT_NE(p->DrawingDC(), nullptr);
    EXPECT_NE(p->DrawingDC()->GetHDC(), target) << "a preview DC over the target";
    // Without a printer there is nothing to preview, so the drawing DC sits directly on the
    // target.
    EXPECT_EQ(p->SetDevice(&page, target, nullptr), S_OK);
    EXPECT_EQ(p->PrintDC(), nullptr);
    ASSERT_NE(p->DrawingDC(), nullptr);
    EXPECT_EQ(p->DrawingDC()->GetHDC(), target);
    EXPECT_EQ(p->PageRect().right, 5100);
    const HGDIOBJ penBefore = ::GetCurrentObject(target, OBJ_PEN);
    RECT clip{0, 0, 100, 100};
    // PrintPage reaches the DoPrintPage override above, which records the page and DC and leaves
    // its pen selected.
    EXPECT_EQ(p->PrintPage(1, &clip), S_OK);
    EXPECT_EQ(p->lastPage, 1);
    EXPECT_EQ(p->lastDC, target);
    EXPECT_EQ(::GetCurrentObject(target, OBJ_PEN), penBefore) << "the objects of before the page are back";
    // GDI refuses to delete a pen that is still selected into a DC, so success confirms the
    // restore as well as freeing the pen.
    EXPECT_TRUE(::DeleteObject(p->pen)) << "no longer selected";
    // Released while the target still exists, because the printout's drawing DC refers to it until
    // then.
    p->Release();
    ::DeleteDC(target);
    ::DeleteObject(bitmap);
    ::ReleaseDC(nullptr, screen);
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(), gdiBefore) << "the printout deleted its device contexts";
}

TEST(CopyPicture, FrameAndDrawingRectangle) {
  struct Case {
    int w, h, mmX, mmY, resX, resY;
    LONG frameW, frameH;
  } cases[] = {
      {800, 600, 400, 300, 1600, 1200, 20000, 15000},  // 0.25 mm a pixel
      {640, 480, 508, 285, 1920, 1080, 16933, 12666},  // truncated
      {0, 0, 400, 300, 1600, 1200, 0, 0},
  };
  for (const Case& c : cases) {
    // The frame is in hundredths of a millimetre: pixels x device millimetres x 100 / device
    // pixels. 800 x 400 x 100 / 1600 gives 20000, and 640 x 508 x 100 / 1920 gives 16933.33, cut
    // to 16933.
    const RECT frame = Pressora::CopyFrameOf(c.w, c.h, c.mmX, c.mmY, c.resX, c.resY);
    EXPECT_EQ(frame.right, c.frameW) << c.w;
    EXPECT_EQ(frame.bottom, c.frameH) << c.h;
    // On a 600 DPI printer of 216 x 279 mm (5100 x 6600 pixels) the frame is drawn in its pixels.
    const RECT rect = Pressora::CopyDrawRectOf(frame, 216, 279, 5100, 6600);
    // 216 mm is 21600 hundredths, so a frame 20000 wide becomes 20000 x 5100 / 21600 = 4722
    // printer pixels. The product is formed in 64 bits so that it cannot overflow before the
    // division.
    EXPECT_EQ(rect.right, static_cast<LONG>(int64_t{frame.right} * 5100 / 21600));
    EXPECT_EQ(rect.bottom, static_cast<LONG>(int64_t{frame.bottom} * 6600 / 27900));
  }
  // A device that reports no size gives an empty rectangle, never a division by zero.
  EXPECT_EQ(Pressora::CopyDrawRectOf({0, 0, 100, 100}, 0, 0, 600, 600).right, 0);
  EXPECT_EQ(Pressora::CopyFrameOf(10, 10, 100, 100, 0, 0).right, 0);
}

TEST(ViewHelpers, DeleteOwlObjectAndReleaseInterfacePtr) {
  struct Counted final : IUnknown {
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID, void**) noexcept override { return E_NOINTERFACE; }
    ULONG STDMETHODCALLTYPE AddRef() noexcept override { return ++refs; }
    ULONG STDMETHODCALLTYPE Release() noexcept override { return --refs; }
    // Two references, so that one release leaves a count of 1. The object lives on the stack, and
    // its Release only counts and deletes nothing.
    ULONG refs = 2;
  } counted;
  IUnknown* held = &counted;
  Pressora::ReleaseInterfacePtr(held);
  EXPECT_EQ(counted.refs, 1u);
  EXPECT_EQ(held, &counted) << "the variable keeps its value";
  IUnknown* none = nullptr;
  Pressora::ReleaseInterfacePtr(none);

  // Static because a member function of a local class cannot use an automatic variable of the
  // function around it.
  static int destroyed = 0;
  struct Window final : owl::TWindow {
    Window() : owl::TWindow(static_cast<owl::TWindow*>(nullptr), L"w") {}
    ~Window() override { ++destroyed; }
  };
  Pressora::DeleteOwlObject(new Window);
  EXPECT_EQ(destroyed, 1);
  // Null is accepted and runs no destructor, so the count stays at 1.
  Pressora::DeleteOwlObject(nullptr);
  EXPECT_EQ(destroyed, 1);
}

}  // namespace
