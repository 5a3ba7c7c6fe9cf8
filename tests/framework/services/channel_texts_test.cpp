// Channel text attributes read through a data document (GetPropertyStringWithFallback,
// GetPropertyStringAt), over the host's recording document.
#include "framework/services/host_wrappers.h"
#include "services_b_support.h"

namespace {

using servicesbtest::WithRecording;

// Two channels; record 0 holds both, record 1 only the flow (no pressure data).
class ChannelTexts : public WithRecording {
 protected:
  void SetUp() override {
    WithRecording::SetUp();
    doc_->AddChannel({L"Pressure", L"mmHg"});
    doc_->AddChannel({L"Flow", L"ml/s"});
    doc_->AppendRecord({0.001, NAN, {{1.0f, 2.0f}, {3.0f, 4.0f}}});
    doc_->AppendRecord({0.001, NAN, {{}, {5.0f, 6.0f}}});
  }
  IKymarDataDocument* Data() { return static_cast<IKymarDataDocument*>(doc_.get()); }
};

TEST_F(ChannelTexts, TitlesAndUnitsOfARecordFallBackToTheRecordingsOwn) {
  struct Case {
    LONG channel, record;
    bool title;
    bool ok;
    const wchar_t* text;  // expected; on failure the text held before stays
  } cases[] = {
      {0, 0, false, true, L"mmHg"},
      {0, 0, true, true, L"Pressure"},
      {1, 0, false, true, L"ml/s"},
      {1, 1, true, true, L"Flow"},
      {0, 1, false, true, L"mmHg"},      // no pressure data in record 1: the recording's setting
      {0, 1, true, true, L"Pressure"},
      {1, 7, false, true, L"ml/s"},      // no such record
      {1, KYMAR_RECORD_DEFAULT, true, true, L"Flow"},
      {2, 0, false, false, L"before"},   // no such channel
      {-1, 0, true, false, L"before"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "channel " << c.channel << " record " << c.record << " title " << c.title);
    ORV::String text(L"before");
    EXPECT_EQ(GetPropertyStringWithFallback(Data(), c.channel, c.record, c.title, text), c.ok);
    EXPECT_EQ(std::wstring(text.c_str()), c.text);
  }
}

TEST_F(ChannelTexts, UnitsAtTheFirstRecordFallBackToTheRecordingsOwn) {
  struct Case {
    LONG channel;
    bool ok;
    const wchar_t* text;
  } cases[] = {{0, true, L"mmHg"}, {1, true, L"ml/s"}, {2, false, L"before"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.channel);
    ORV::String text(L"before");
    EXPECT_EQ(GetPropertyStringAt(Data(), c.channel, text), c.ok);
    EXPECT_EQ(std::wstring(text.c_str()), c.text);
  }
  // Record 0 without data of the channel: the recording's setting answers.
  doc_->InsertRecord(0, {0.001, NAN, {{}, {7.0f}}});
  ORV::String text;
  EXPECT_TRUE(GetPropertyStringAt(Data(), 0, text));
  EXPECT_EQ(std::wstring(text.c_str()), L"mmHg");
}

TEST_F(ChannelTexts, WithoutADocumentNothingIsRead) {
  ORV::String text(L"before");
  EXPECT_FALSE(GetPropertyStringWithFallback(nullptr, 0, 0, false, text));
  EXPECT_FALSE(GetPropertyStringAt(nullptr, 0, text));
  EXPECT_EQ(std::wstring(text.c_str()), L"before");
}

}  // namespace
