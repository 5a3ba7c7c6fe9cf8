// The clipboard service through the SDK: found by its service id, a text round trip, the
// preparation every copy starts with empties the clipboard, and a busy clipboard is reported.
#include <gtest/gtest.h>

#include <pl/automation_gdi.h>
#include <pl/clipboard.h>

#include "host/app/host_fixture.h"
#include "quellmar/clipboard.h"

using quellmar::Ref;

namespace {

// Each test takes the service from the host's class registry and drives it against the platform
// clipboard, while pl::automation plays the outside world: it reads, writes and empties the
// clipboard and makes it busy without going through the service. That state lives outside the
// fixture, so it is reset before each test and the busy mark is lifted after it.
class ClipboardTest : public hosttest::HostTest {
 protected:
  void SetUp() override {
    HostTest::SetUp();
    pl::automation::ResetClipboard();
    static_cast<IZELClassRegistry&>(host_.framework())
        .GetService(ZEL_SERVICE_CLIPBOARD, iid_of<IZELClipboardService>::value, reinterpret_cast<void**>(service_.Out()));
    // The result of GetService is dropped above, so a failed lookup shows only as a null pointer
    // here.
    ASSERT_TRUE(service_);
  }
  void TearDown() override {
    // The reference goes before the base class tears down the host that supplied the service.
    service_.Reset();
    // A failed ASSERT leaves a test body early, but TearDown still runs, so a busy mark cannot
    // reach the next test.
    pl::automation::SetClipboardBusy(false);
    HostTest::TearDown();
  }
  Ref<IZELClipboardService> service_;
};

TEST_F(ClipboardTest, TextsMakeTheRoundTripThroughThePlatformClipboard) {
  // Tabs and line ends, a character beyond 16 bits, and an empty text, which must answer S_OK,
  // unlike a clipboard without text.
  const wchar_t* texts[] = {L"Cycle\tSystolic\r\n1\t121.5\r\n", L"\u00B5V \U0001F600", L""};
  for (const wchar_t* t : texts) {
    ASSERT_EQ(service_->SetText(quellmar::HostString(t).get()), S_OK);
    std::wstring seen;
    ASSERT_TRUE(pl::automation::ReadClipboardText(&seen));
    EXPECT_EQ(seen, t) << "what the platform's clipboard holds";
    IORVString* back = nullptr;
    ASSERT_EQ(service_->GetText(&back), S_OK);
    EXPECT_EQ(quellmar::TakeString(back), t);
  }
  // A text another program put there.
  ASSERT_TRUE(pl::automation::WriteClipboardText(L"from elsewhere"));
  IORVString* back = nullptr;
  ASSERT_EQ(service_->GetText(&back), S_OK);
  EXPECT_EQ(quellmar::TakeString(back), L"from elsewhere");
}

TEST_F(ClipboardTest, PreparingACopyEmptiesTheClipboard) {
  ASSERT_TRUE(pl::automation::WriteClipboardText(L"old"));
  ASSERT_EQ(service_->PrepareClipboard(0), S_OK);
  EXPECT_TRUE(pl::automation::ClipboardFormats().empty());
  IORVString* none = nullptr;
  // S_FALSE passes SUCCEEDED, so a caller must compare with S_OK or test the pointer.
  EXPECT_EQ(service_->GetText(&none), S_FALSE);
  EXPECT_EQ(none, nullptr);
}

TEST_F(ClipboardTest, ABusyClipboardIsReportedAndKeepsItsData) {
  ASSERT_TRUE(pl::automation::WriteClipboardText(L"kept"));
  pl::automation::SetClipboardBusy(true);
  EXPECT_EQ(service_->PrepareClipboard(0), E_ACCESSDENIED);
  EXPECT_EQ(service_->SetText(quellmar::HostString(L"new").get()), E_ACCESSDENIED);
  IORVString* text = nullptr;
  EXPECT_EQ(service_->GetText(&text), E_ACCESSDENIED);
  pl::automation::SetClipboardBusy(false);
  std::wstring seen;
  ASSERT_TRUE(pl::automation::ReadClipboardText(&seen));
  // Neither the refused preparation emptied the clipboard nor the refused SetText replaced its
  // text.
  EXPECT_EQ(seen, L"kept");
}

}  // namespace
