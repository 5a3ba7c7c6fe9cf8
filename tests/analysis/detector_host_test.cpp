// The one way the module makes an evaluator of the host's calculation service, which the
// detector's services and the document's analysis run share: over a started host, with and
// without a document.
#include <gtest/gtest.h>

#include <string>

#include "analysis/detector/detector_host.h"
#include "fixture.h"
#include "foundation/orvstring.h"

namespace {

using anatest::HostTest;

class CalcEvaluator : public HostTest {};

TEST_F(CalcEvaluator, MadeOnADocumentOnceTheServiceIsThere) {
  auto* doc = MakeDocument({{{1.0f, 2.0f, 3.0f, 4.0f}}});
  ASSERT_NE(Service(), nullptr);
  ICalcEnum* evaluator = Pressora::CreateCalcEvaluator(Unk(doc));
  ASSERT_NE(evaluator, nullptr);
  // An evaluator of the service: it takes an expression over the document's channels and reads
  // the channel's samples.
  DWORD flags = 0;
  ORV::String text(L"Ch1");
  EXPECT_EQ(evaluator->SetNumericParams(text.Rep(), &flags), S_OK);
  EXPECT_EQ(evaluator->BeginRecord(0, 0, nullptr, nullptr, 0.001, 0), S_OK);
  IEnumFloatEx* values = nullptr;
  ASSERT_EQ(evaluator->QueryInterface(iid_of<IEnumFloatEx>::value, reinterpret_cast<void**>(&values)), S_OK);
  float read[4] = {};
  ULONG count = 0;
  values->Next(4, read, &count);
  EXPECT_EQ(count, 4u);
  EXPECT_EQ(read[3], 4.0f);
  values->Release();
  evaluator->EndRecord();
  // The caller holds the one reference.
  EXPECT_EQ(evaluator->Release(), 0u);

  // The detector's services make theirs the same way.
  BPSettings settings;
  settings.SetDefaults();
  Pressora::HostDetectorServices services(Unk(doc), &settings);
  ICalcEnum* detectors = services.CreateEvaluator();
  ASSERT_NE(detectors, nullptr);
  detectors->Release();
}

TEST_F(CalcEvaluator, NoneWithoutADocument) {
  ASSERT_NE(Service(), nullptr);
  EXPECT_EQ(Pressora::CreateCalcEvaluator(nullptr), nullptr);
  BPSettings settings;
  settings.SetDefaults();
  Pressora::HostDetectorServices services(nullptr, &settings);
  EXPECT_EQ(services.CreateEvaluator(), nullptr);
}

// The references the document has (probed by one more and one less).
ULONG References(IUnknown* unknown) {
  unknown->AddRef();
  return unknown->Release();
}

// While the detector converts positions the services keep the document's data face (one
// reference, however deeply the holds nest) and convert as without it; the last release, or the
// services' end, gives the reference back, so that the document owning the detector is not kept.
TEST_F(CalcEvaluator, DataFaceHeldOnlyBetweenHoldAndRelease) {
  auto* doc = MakeDocument({{{1.0f, 2.0f, 3.0f, 4.0f, 5.0f, 6.0f}}, {{7.0f, 8.0f, 9.0f}}});
  IUnknown* unknown = Unk(doc);
  BPSettings settings;
  settings.SetDefaults();
  const ULONG before = References(unknown);
  {
    Pressora::HostDetectorServices services(unknown, &settings);
    const uint64_t unheld = services.ToDataPosition(2, 1);
    services.ReleaseDocument();  // without a hold: nothing to give back
    EXPECT_EQ(References(unknown), before);

    services.HoldDocument();
    services.HoldDocument();
    EXPECT_EQ(References(unknown), before + 1);
    EXPECT_EQ(services.ToDataPosition(2, 1), unheld);
    LONG sample = -1, record = -1;
    services.FromDataPosition(unheld, &sample, &record);
    EXPECT_EQ(sample, 2);
    EXPECT_EQ(record, 1);
    services.ReleaseDocument();
    EXPECT_EQ(References(unknown), before + 1);
    services.ReleaseDocument();
    EXPECT_EQ(References(unknown), before);
    EXPECT_EQ(services.ToDataPosition(2, 1), unheld);

    services.HoldDocument();  // left held: the services' end releases it
    EXPECT_EQ(References(unknown), before + 1);
  }
  EXPECT_EQ(References(unknown), before);
}

}  // namespace
