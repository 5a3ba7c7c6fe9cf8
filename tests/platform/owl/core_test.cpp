// Geometry, colours, metrics, modules and the application object.
#include <gtest/gtest.h>

#include "owl/applicat.h"
#include "owl/color.h"
#include "owl/geometry.h"
#include "owl/module.h"
#include "owl/uimetric.h"
#include "pl/regional.h"

using namespace owl;

// Rectangles are half open: left and top belong to them, right and bottom do not, so width is 110
// - 10 = 100.
TEST(OwlGeometry, RectangleOperations) {
  TRect a(10, 20, 110, 70);
  EXPECT_EQ(a.Width(), 100);
  EXPECT_EQ(a.Height(), 50);
  EXPECT_EQ(a.Size(), TSize(100, 50));
  EXPECT_TRUE(a.Contains(TPoint(10, 20)));
  EXPECT_FALSE(a.Contains(TPoint(110, 20)));  // right edge is outside
  // The intersection takes the larger left and top and the smaller right and bottom: (100, 60) and
  // (110, 70).
  EXPECT_EQ(a & TRect(100, 60, 200, 200), TRect(100, 60, 110, 70));
  EXPECT_TRUE((a & TRect(200, 200, 300, 300)).IsEmpty());
  EXPECT_EQ(a | TRect(0, 0, 5, 5), TRect(0, 0, 110, 70));
  // An empty rectangle adds nothing to a union; counting its (0, 0) corner would stretch the
  // result to the origin.
  EXPECT_EQ(a | TRect(), a);
  EXPECT_EQ(a.OffsetBy(5, -5), TRect(15, 15, 115, 65));
  // Starts again from (10, 20, 110, 70), which shows that OffsetBy above returned a new rectangle
  // and left `a` alone.
  EXPECT_EQ(a.InflatedBy(1, 2), TRect(9, 18, 111, 72));
  EXPECT_EQ(TRect(5, 5, 0, 0).Normalized(), TRect(0, 0, 5, 5));
  EXPECT_EQ(TRect(TPoint(1, 2), TSize(3, 4)), TRect(1, 2, 4, 6));
  EXPECT_EQ(TPoint(1, 2) + TSize(3, 4), TPoint(4, 6));
}

TEST(OwlColor, SystemColoursResolveWhenAsked) {
  EXPECT_TRUE(TColor::Sys3dFace.IsSysColor());
  // Compared with GetSysColor and not with a fixed RGB, because the system colours depend on the
  // desktop's settings.
  EXPECT_EQ(TColor::Sys3dFace.GetValue(), GetSysColor(COLOR_3DFACE));
  EXPECT_EQ(static_cast<COLORREF>(TColor::SysBtnText), GetSysColor(COLOR_BTNTEXT));
  EXPECT_EQ(TColor(1, 2, 3).GetValue(), RGB(1, 2, 3));
  EXPECT_EQ(TColor(1, 2, 3).Green(), 2);
  EXPECT_FALSE(TColor::White.IsSysColor());
  EXPECT_TRUE(TColor::None.IsSpecialColor());
  EXPECT_NE(TColor::None, TColor::Black);
}

TEST(OwlUIMetric, NamesSystemMetrics) {
  EXPECT_EQ(static_cast<int>(TUIMetric::CyVScroll), GetSystemMetrics(SM_CYVSCROLL));
  EXPECT_EQ(static_cast<int>(TUIMetric::CxHScroll), 17);
  // The explicit int converts both metrics before std::max compares them.
  EXPECT_EQ(std::max<int>(TUIMetric::CyVScroll, TUIMetric::CxHScroll), 17);
  EXPECT_EQ(static_cast<int>(TUIMetric::CxEdge), 2);
}

TEST(OwlModule, SystemLibrariesAndTheirProceduresBindByName) {
  // Static, so the lambda below can count without a capture; only a captureless lambda converts to
  // a plain function pointer.
  static int calls = 0;
  pl::RegisterSystemProc(L"shcore.dll", "GetDpiForMonitor",
                         +[](HMONITOR, int kind, UINT* x, UINT* y) -> HRESULT {
                           ++calls;
                           *x = *y = kind == 0 ? 120 : 0;
                           return S_OK;
                         });
  TModule shcore(L"shcore.dll", true, true, false);
  EXPECT_TRUE(shcore.IsLoaded());
  TModuleProc4<HRESULT, HMONITOR, int, UINT*, UINT*> getDpi(shcore, "GetDpiForMonitor");
  UINT x = 0, y = 0;
  EXPECT_EQ(getDpi(nullptr, 0, &x, &y), S_OK);
  // 120 is returned only for kind 0, so this also shows that the arguments arrive in their places.
  EXPECT_EQ(x, 120u);
  EXPECT_EQ(calls, 1);
  EXPECT_THROW((TModuleProc0<BOOL>(shcore, "NoSuchEntry")), TXInvalidModule);
  EXPECT_THROW(TModule(L"no-such-library.dll", true, true, false), TXInvalidModule);
  // The third argument decides what a missing library does: true throws, as above, and false
  // leaves an unloaded module to ask with IsLoaded.
  TModule optional(L"no-such-library.dll", true, false, false);
  EXPECT_FALSE(optional.IsLoaded());
}

TEST(OwlApplication, TheNewestApplicationIsTheProcesssAndCarriesItsLanguage) {
  EXPECT_EQ(GetApplicationObject(), nullptr);
  {
    // The inner block ends the application's life before the last check, which expects the process
    // to have no application object again.
    TApplication app(L"Quellmar");
    EXPECT_EQ(GetApplicationObject(), &app);
    EXPECT_STREQ(app.GetName(), L"Quellmar");
    EXPECT_EQ(app.GetLangId(), GetUserDefaultLangID());
    app.SetLangId(MAKELANGID(LANG_JAPANESE, SUBLANG_DEFAULT));
    EXPECT_EQ(PRIMARYLANGID(GetApplicationObject()->LangId), LANG_JAPANESE);
  }
  EXPECT_EQ(GetApplicationObject(), nullptr);
}

TEST(OwlResId, NumbersAndNames) {
  TResId n(42);
  EXPECT_FALSE(n.IsString());
  EXPECT_EQ(n.GetInt(), 42);
  // A numeric id travels as a pointer whose value is the number itself, so it must not be read as
  // a string.
  EXPECT_TRUE(IS_INTRESOURCE(static_cast<LPCWSTR>(n)));
  TResId s(L"NAME");
  EXPECT_TRUE(s.IsString());
  EXPECT_TRUE(s == TResId(L"NAME"));
  EXPECT_TRUE(TResId(MAKEINTRESOURCEW(42)) == n);
}
