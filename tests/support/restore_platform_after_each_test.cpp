// Compiled into the test programs whose tests change the platform's process-wide settings
// (add it to the program's SOURCES). So that such a program passes run whole in one process,
// each test leaves the settings as it found them: the display's DPI, the theme switch, the
// virtual clock, the regional settings, the stand-in libraries' switches, the C runtime's
// locale failure switch, the profile and the printers.
#include <gtest/gtest.h>

#include <vector>

#include "pl/capture.h"
#include "pl/gdiprint.h"
#include "pl/profile.h"
#include "pl/regional.h"
#include "pl/uxtheme.h"

namespace {

class RestorePlatformAfterEachTest final : public ::testing::EmptyTestEventListener {
 public:
  void OnTestStart(const ::testing::TestInfo&) override {
    display_ = pl::GetDisplayInfo();
    themed_ = IsThemeActive() != FALSE;
    virtualClock_ = pl::IsVirtualClock();
    regional_ = pl::GetRegionalSettings();
    printers_ = pl::GetPrinters();
  }
  void OnTestEnd(const ::testing::TestInfo&) override {
    const pl::DisplayInfo now = pl::GetDisplayInfo();
    if (now.dpiX != display_.dpiX || now.dpiY != display_.dpiY) pl::SetDisplayDpi(display_.dpiX, display_.dpiY);
    if ((IsThemeActive() != FALSE) != themed_) pl::SetThemeActive(themed_);
    if (pl::IsVirtualClock() != virtualClock_) pl::SetVirtualClock(virtualClock_);
    pl::SetRegionalSettings(regional_);
    pl::ResetSystemLibrarySwitches();
    pl::SetCrtLocaleFailure(0);
    pl::ResetProfile();
    pl::SetPrinters(printers_);
  }

 private:
  pl::DisplayInfo display_{};
  bool themed_ = true;
  bool virtualClock_ = false;
  pl::RegionalSettings regional_;
  std::vector<pl::PrinterInfo> printers_;
};

[[maybe_unused]] const bool kRestoredAfterEachTest =
    (::testing::UnitTest::GetInstance()->listeners().Append(new RestorePlatformAfterEachTest), true);

}  // namespace
