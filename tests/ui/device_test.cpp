// The default printer DC, the owner of message boxes over a window tree, the application's name
// and the metafile holder.
#include <gtest/gtest.h>

#include <memory>

#include <owl/applicat.h>
#include <pl/capture.h>
#include <pl/gdiprint.h>
#include <pl/profile.h>
#include <pl/user.h>

#include "ui/device.h"

namespace {

// Runs the device helpers against real windows, profile entries and GDI objects, and judges the
// results by window handles, DC types and counts of live objects. GetTopmostWindow looks at the
// windows that exist at that moment, so the window tests destroy what they make. The host query
// and the profile's device entry also outlast a single call, which makes the order of steps in a
// test matter. Make registers its window class on the first call only, because registering the
// same name twice fails.
HWND Make(DWORD style, HWND parent, const wchar_t* title = L"") {
  static bool registered = false;
  if (!registered) {
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = L"TopmostTest";
    RegisterClassW(&wc);
    registered = true;
  }
  return CreateWindowW(L"TopmostTest", title, style, 0, 0, 100, 100, parent, nullptr, nullptr, nullptr);
}

// The query is a plain function pointer, so its answer comes from this variable. A test can change
// the answer without registering the query again.
HWND g_hostWindow = nullptr;
HWND HostWindow() { return g_hostWindow; }

TEST(TopmostWindow, NoWindowGivesNull) {
  EXPECT_EQ(GetTopmostWindow(), nullptr);
  TopmostWindow list;
  EXPECT_TRUE(list.Windows().empty());
}

TEST(TopmostWindow, TheLastTopLevelWindowInEnumerationOrderOwnsTheBoxes) {
  HWND a = Make(WS_OVERLAPPEDWINDOW, nullptr, L"a");
  Make(WS_CHILD | WS_VISIBLE, a);  // children are never candidates
  HWND b = Make(WS_POPUP, nullptr, L"b");
  HWND owned = Make(WS_POPUP, b, L"owned by b");  // an owned pop-up is a top-level window
  // New top-level windows go to the top of the z-order: EnumWindows gives owned, b, a.
  {
    TopmostWindow list;
    ASSERT_EQ(list.Windows().size(), 3u);
    EXPECT_EQ(list.Windows()[0], owned);
    EXPECT_EQ(list.Last(), a);
  }
  EXPECT_EQ(GetTopmostWindow(), a);
  // Raising a changes the order from owned, b, a to a, owned, b, so b is now the last one.
  BringWindowToTop(a);
  EXPECT_EQ(GetTopmostWindow(), b);
  DestroyWindow(b);  // takes its owned pop-up along
  EXPECT_EQ(GetTopmostWindow(), a);
  DestroyWindow(a);
  EXPECT_EQ(GetTopmostWindow(), nullptr);
}

TEST(TopmostWindow, TheHostsMainWindowComesFirst) {
  HWND mine = Make(WS_OVERLAPPEDWINDOW, nullptr);
  HWND host = Make(WS_OVERLAPPEDWINDOW, nullptr);
  SetHostMainWindowQuery(&HostWindow);
  g_hostWindow = host;
  // With host on top the enumeration ends at mine. Getting host back therefore proves that the
  // query is asked first.
  BringWindowToTop(host);
  EXPECT_EQ(GetTopmostWindow(), host);
  g_hostWindow = nullptr;  // the host has no main window: the enumeration decides
  EXPECT_EQ(GetTopmostWindow(), mine);
  // Clears the query so that later callers go back to the enumeration.
  SetHostMainWindowQuery(nullptr);
  DestroyWindow(mine);
  DestroyWindow(host);
}

TEST(DefaultPrinter, TheProfilesDeviceGivesAPrinterDC) {
  // Compared at the end, when both unique_ptrs are gone, to show that deleting the returned object
  // also deletes its DC.
  size_t before = pl::GetLiveGdiObjectCount(OBJ_DC);
  {
    std::unique_ptr<owl::TDC> dc(CreateDefaultPrinterDC());
    ASSERT_NE(dc, nullptr);
    EXPECT_NE(dynamic_cast<owl::TPrintDC*>(dc.get()), nullptr);
    EXPECT_EQ(GetObjectType(dc->GetHDC()), OBJ_DC);
  }
  // A device entry without driver and port still names the printer.
  pl::SetProfileValue(L"windows", L"device", L"PDF Printer");
  {
    std::unique_ptr<owl::TDC> dc(CreateDefaultPrinterDC());
    EXPECT_NE(dynamic_cast<owl::TPrintDC*>(dc.get()), nullptr);
  }
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_DC), before);
}

TEST(DefaultPrinter, NoDefaultPrinterGivesAScreenDC) {
  pl::SetProfileValue(L"windows", L"device", L"");
  std::unique_ptr<owl::TDC> dc(CreateDefaultPrinterDC());
  ASSERT_NE(dc, nullptr);
  EXPECT_NE(dynamic_cast<owl::TScreenDC*>(dc.get()), nullptr);
  EXPECT_EQ(GetDeviceCaps(dc->GetHDC(), TECHNOLOGY), DT_RASDISPLAY);
  // A null value removes the entry, whereas the empty string above leaves it present but blank.
  // Both must lead to the screen.
  pl::SetProfileValue(L"windows", L"device", nullptr);  // no entry at all: the same
  std::unique_ptr<owl::TDC> again(CreateDefaultPrinterDC());
  EXPECT_NE(dynamic_cast<owl::TScreenDC*>(again.get()), nullptr);
}

TEST(DefaultPrinter, APrinterTheSystemDoesNotKnowEndsInTheFrameworksError) {
  pl::SetProfileValue(L"windows", L"device", L"Gone Printer,winspool,LPT1:");
  // The call is expected to throw before delete gets a pointer. The delete only matters if a DC is
  // returned after all, which then does not leak.
  EXPECT_THROW(delete CreateDefaultPrinterDC(), owl::TXGdi);
}

TEST(Application, TheNameIsTheFrameworkApplications) {
  EXPECT_EQ(std::wstring(GetApplicationName()), L"");
  {
    owl::TApplication app(L"Test Application");
    EXPECT_EQ(std::wstring(GetApplicationName()), L"Test Application");
    EXPECT_EQ(GetApplicationName(), app.GetName());
  }
  EXPECT_EQ(std::wstring(GetApplicationName()), L"");
}

// With a null name the metafile lives in memory and no file is written. The caller owns the
// handle.
HMETAFILE NewMetaFile() { return CloseMetaFile(CreateMetaFileW(nullptr)); }

TEST(HeldMetaFile, TheHandleGoesOnlyWhenItIsHeld) {
  HMETAFILE kept = NewMetaFile();
  {
    HeldMetaFile notHeld;
    // The held flag is left at its default here, so the destructor must leave this handle alone;
    // kept is used again after the block.
    notHeld.handle = kept;
    HeldMetaFile held;
    held.held = 1;
    held.handle = NewMetaFile();
    EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_METAFILE), 2u);
  }
  // Of the two metafiles only the held one went with its holder.
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_METAFILE), 1u);
  EXPECT_EQ(GetObjectType(kept), OBJ_METAFILE);

  HeldMetaFile twice;
  twice.held = 1;
  twice.handle = kept;
  // Deletes the handle and clears both fields, so neither the second call nor the destructor of
  // twice can delete it again.
  DeleteHeldMetaFile(twice);
  EXPECT_EQ(twice.held, 0);
  EXPECT_EQ(twice.handle, nullptr);
  DeleteHeldMetaFile(twice);  // nothing left to delete
  EXPECT_EQ(pl::GetLiveGdiObjectCount(OBJ_METAFILE), 0u);
}

}  // namespace
